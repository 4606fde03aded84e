// The exceptions of the Python module: one class per kind of file failure, each naming the file
// and the problem.
#pragma once

#include <filesystem>
#include <pybind11/pybind11.h>

namespace mvl
{
namespace python
{

/// What kind of file a failure code came from: the codes mean different things for each.
enum class FileKind
{
    Character,
    Mapping,
    Associations,
};

/// What the loader knew when it failed, beyond its code.
struct LoadFailure
{
    int code = 0;
    /// The version the file holds, or -1 when it was not read.
    int version = -1;
    /// For code 4 of a character: the file holds no skeleton at all (rather than a bad one).
    bool missingSkeleton = false;
};

/// Creates the exception classes in the module.
void bindErrors(pybind11::module_& module);

/// Raises the exception of a loader's failure code (not 0) for `path`.
[[noreturn]] void raiseLoadError(FileKind kind, const std::filesystem::path& path,
                                 const LoadFailure& failure);
/// Raises the exception of a saver's failure code (not 0) for `path`.
[[noreturn]] void raiseSaveError(FileKind kind, const std::filesystem::path& path, int code);

} // namespace python
} // namespace mvl
