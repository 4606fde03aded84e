// Shared sizing rules of the lock-free ring buffers.
#pragma once

#include "mvlCore/mvlExport.h"

#include <cstddef>

namespace mvl
{

/// Size of a cache line on the supported processors; members written by different threads are
/// placed this far apart so that they never share a line.
constexpr size_t kCacheLineSize = 64;

/// Byte size of a ring of elementCountMax cells of cellSize bytes, or 0 when the count is not a
/// power of two or is above 0xFFFFFFFE. A count below 2 is a fatal assertion.
MVL_API size_t getRingBufferSizeToAllocate(size_t elementCountMax, size_t cellSize);

} // namespace mvl
