// The fatal stop of containers and strings whose storage cannot be obtained.
#include "mvlCore/system/containers/mvlContainerMemory.h"

#include "mvlCore/system/debug/mvlAssert.h"

namespace mvl
{

void containerAllocationFailed(size_t count, size_t elementSize)
{
    MVL_EXIT("out of memory: %zu elements of %zu bytes could not be allocated", count, elementSize);
}

} // namespace mvl
