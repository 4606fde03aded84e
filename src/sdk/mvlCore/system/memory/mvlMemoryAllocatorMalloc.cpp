// The library's heap allocator: C heap blocks with a header that identifies and accounts them.
#include "mvlCore/system/memory/mvlMemoryAllocatorMalloc.h"

#include <cstdlib>
#include <cstring>

namespace mvl
{
namespace
{

uint16_t readWord(const unsigned char* at)
{
    uint16_t word;
    memcpy(&word, at, sizeof(word));
    return word;
}

} // namespace

MemoryAllocatorMalloc::MemoryAllocatorMalloc() = default;
MemoryAllocatorMalloc::~MemoryAllocatorMalloc() = default;

void* MemoryAllocatorMalloc::allocate(size_t size, size_t align, unsigned int statId)
{
    const size_t minAlign = getMinimumAlignSupported();
    const size_t internalAlign = align > minAlign ? align : minAlign;
    MVL_ASSERT(internalAlign % minAlign == 0);
    MVL_ASSERT(align != 0); // keeps the next check from dividing by zero
    MVL_ASSERT(internalAlign % align == 0);

    // A size so large that the block size wraps around is refused like a failed malloc.
    if (size > SIZE_MAX - internalAlign - kHeaderSize)
        return nullptr;
    const size_t allocatedSize = size + internalAlign + kHeaderSize;
    unsigned char* h = static_cast<unsigned char*>(malloc(allocatedSize));
    if (h == nullptr)
        return nullptr;

    const uintptr_t p0 = reinterpret_cast<uintptr_t>(h) + kHeaderSize;
    uintptr_t rounded;
    if ((internalAlign & (internalAlign - 1)) == 0)
        rounded = (p0 + internalAlign) & ~static_cast<uintptr_t>(internalAlign - 1);
    else
        rounded = (p0 / internalAlign + 1) * internalAlign;
    // Rounding up from p0 + 1 keeps at least one padding word even when p0 is already aligned.
    unsigned char* p = reinterpret_cast<unsigned char*>(rounded);
    MVL_ASSERT(reinterpret_cast<uintptr_t>(p) - reinterpret_cast<uintptr_t>(h) + size <=
               allocatedSize);
    MVL_ASSERT(reinterpret_cast<uintptr_t>(p) % internalAlign == 0);

    const uint64_t header[3] = {allocatedSize, getNextAllocationId(), 0};
    memcpy(h, header, sizeof(header));
    for (unsigned char* word = h + kHeaderSize; word < p; word += sizeof(uint16_t))
        memcpy(word, &kPaddingWord, sizeof(uint16_t));

    _memoryStats.addMemoryAllocation(statId, allocatedSize);
    return p;
}

void MemoryAllocatorMalloc::deallocate(void* p, unsigned int statId)
{
    MVL_ASSERT(p != NULL);
    // The padding words end at the header's zero word.
    const unsigned char* word = static_cast<const unsigned char*>(p) - sizeof(uint16_t);
    while (readWord(word) == kPaddingWord)
        word -= sizeof(uint16_t);
    unsigned char* h = const_cast<unsigned char*>(word) + sizeof(uint16_t) - kHeaderSize;
    uint64_t allocatedSize;
    memcpy(&allocatedSize, h, sizeof(allocatedSize));
    _memoryStats.removeMemoryAllocation(statId, allocatedSize);
    free(h);
}

bool MemoryAllocatorMalloc::isValidAlloc(void* p) const
{
    return p != nullptr &&
           readWord(static_cast<const unsigned char*>(p) - sizeof(uint16_t)) == kPaddingWord;
}

} // namespace mvl
