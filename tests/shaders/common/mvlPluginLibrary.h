// Test helpers for shading plug-ins: loading a library as a renderer does and reading its ELF
// tables.
#pragma once

#include <dlfcn.h>
#include <string>
#include <vector>

namespace mvl
{
namespace test
{

/// A plug-in library opened with dlopen(RTLD_NOW | RTLD_LOCAL), closed on destruction.
class PluginLibrary
{
public:
    explicit PluginLibrary(const std::string& path)
        : _path(path), _handle(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL))
    {
        if (_handle == nullptr)
        {
            const char* message = dlerror();
            _error = message != nullptr ? message : "dlopen failed";
        }
    }
    ~PluginLibrary()
    {
        if (_handle != nullptr)
        {
            dlclose(_handle);
        }
    }
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    bool isLoaded() const { return _handle != nullptr; }
    const std::string& error() const { return _error; }
    const std::string& path() const { return _path; }

    /// Address of the exported symbol `name`, or null.
    void* address(const char* name) const
    {
        return _handle != nullptr ? dlsym(_handle, name) : nullptr;
    }

    /// The exported function `name` as a pointer of type F, or null.
    template <class F> F function(const char* name) const
    {
        return reinterpret_cast<F>(address(name));
    }

private:
    std::string _path;
    void* _handle;
    std::string _error;
};

/// One defined symbol of a library's dynamic symbol table.
struct DynamicSymbol
{
    std::string name;     ///< as stored (mangled for C++)
    std::string readable; ///< demangled when it is a C++ name, else the stored name
};

/// Global and weak symbols the ELF file `path` defines in its dynamic symbol table. Fails the
/// calling test (and returns what it read) when the file is not a readable 64-bit ELF file.
std::vector<DynamicSymbol> definedDynamicSymbols(const std::string& path);

/// DT_NEEDED entries (shared libraries the file depends on) of the ELF file `path`.
std::vector<std::string> neededLibraries(const std::string& path);

/// Stored (mangled) name of the defined dynamic symbol whose readable form is `readable`, or "".
std::string findSymbol(const std::string& path, const std::string& readable);

} // namespace test
} // namespace mvl
