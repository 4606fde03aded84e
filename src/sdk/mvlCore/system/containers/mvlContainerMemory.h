// Heap blocks for containers and strings: malloc/free with a fatal stop when memory runs out.
#pragma once

#include "mvlCore/mvlExport.h"

#include <cstddef>
#include <cstdlib>

namespace mvl
{

class MemoryAllocator;

/// Ends the process with an "out of memory" report naming the size that could not be obtained.
/// A container or string that cannot get its storage cannot keep its contents, so it stops here
/// rather than write through a null block.
[[noreturn]] MVL_API void containerAllocationFailed(size_t count, size_t elementSize);

/// malloc of count elements of elementSize bytes; never returns null (see
/// containerAllocationFailed, also used when count * elementSize does not fit in a size_t).
inline void* containerAllocate(size_t count, size_t elementSize)
{
    size_t bytes;
    if (__builtin_mul_overflow(count, elementSize, &bytes))
        containerAllocationFailed(count, elementSize);
    void* block = malloc(bytes);
    if (__builtin_expect(block == nullptr && bytes != 0, 0))
        containerAllocationFailed(count, elementSize);
    return block;
}

/// Returns a block obtained from containerAllocate (null is allowed).
inline void containerFree(void* block)
{
    free(block);
}

/// The growth rule of arrays and strings: room for at least `needed`, and at least twice the
/// current capacity plus 8, so that repeated appends reallocate a logarithmic number of times.
inline size_t containerGrowthCapacity(size_t capacity, size_t needed)
{
    size_t doubled = capacity * 2 + 8;
    return needed > doubled ? needed : doubled;
}

} // namespace mvl
