// The Python Mapping object: a converter mapping of its own (loaded from a mapping file) or the
// read-only mapping of a character, kept alive by the object that owns it.
#pragma once

#include "mvlCore/animation/mvlGenericSpecificConverterMapping.h"
#include "mvlPySession.h"

#include <memory>
#include <mutex>

namespace mvl
{
namespace python
{

/// A mapping and the mutex of the object that owns it (the standalone mapping or a character).
struct MappingHandle
{
    /// Keeps the owner (and with it the library) alive.
    std::shared_ptr<void> owner;
    std::mutex* mutex = nullptr;
    GenericSpecificConverterMapping* mapping = nullptr;
    /// False for a character's mapping, which is shown, not changed.
    bool editable = false;
};

/// A mapping that Python owns alone.
struct MappingBox
{
    std::shared_ptr<Session> session = getSession();
    std::mutex mutex;
    GenericSpecificConverterMapping mapping;
};

/// A handle on a new, empty mapping of its own.
MappingHandle makeOwnedMapping();

/// A Python Skeleton holding a copy of the skeleton's bones (empty for null).
pybind11::object makeSkeletonView(const HierarchicalSkeletonDescription* skeleton);

} // namespace python
} // namespace mvl
