// Shared sizing rules of the lock-free ring buffers.
#include "mvlCore/system/containers/mvlConcurrentDataStructures.h"

#include "mvlCore/system/debug/mvlAssert.h"

namespace mvl
{

size_t getRingBufferSizeToAllocate(size_t elementCountMax, size_t cellSize)
{
    MVL_ASSERT(elementCountMax >= 2);
    // Positions are 32-bit and compared by signed difference, so the count must fit in 32 bits
    // and divide 2^32 for the index mask to stay valid across wrap-around.
    if (elementCountMax > 0xFFFFFFFEu || (elementCountMax & (elementCountMax - 1)) != 0)
        return 0;
    return elementCountMax * cellSize;
}

} // namespace mvl
