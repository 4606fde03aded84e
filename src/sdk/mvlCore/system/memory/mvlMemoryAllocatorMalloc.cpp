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
    MVL_ASSERT(align != 0);
    const size_t minAlign = getMinimumAlignSupported();
    const size_t internalAlign = align > minAlign ? align : minAlign;
    // Power-of-two alignments (the usual ones) pass the divisibility checks by construction; the
    // checks, and the divisions they cost, are kept for the others.
    const bool powerOfTwo = (internalAlign & (internalAlign - 1)) == 0;
    if (!powerOfTwo)
    {
        MVL_ASSERT(internalAlign % minAlign == 0);
        MVL_ASSERT(internalAlign % align == 0);
    }

    // A size so large that the block size wraps around is refused like a failed malloc.
    if (size > SIZE_MAX - internalAlign - kHeaderSize)
        return nullptr;
    const size_t allocatedSize = size + internalAlign + kHeaderSize;
    unsigned char* h = static_cast<unsigned char*>(malloc(allocatedSize));
    if (h == nullptr)
        return nullptr;

    // Rounding up from p0 + 1 keeps at least one padding word even when p0 is already aligned.
    const uintptr_t p0 = reinterpret_cast<uintptr_t>(h) + kHeaderSize;
    unsigned char* p;
    if (powerOfTwo)
    {
        p = reinterpret_cast<unsigned char*>((p0 + internalAlign) &
                                             ~static_cast<uintptr_t>(internalAlign - 1));
    }
    else
    {
        p = reinterpret_cast<unsigned char*>((p0 / internalAlign + 1) * internalAlign);
        MVL_ASSERT(reinterpret_cast<uintptr_t>(p) % internalAlign == 0);
    }
    MVL_ASSERT(reinterpret_cast<uintptr_t>(p) - reinterpret_cast<uintptr_t>(h) + size <=
               allocatedSize);

    // The three atomic operations run back to back, before the header stores: each locked
    // instruction waits for the stores before it, so none are left pending between them.
    const uint64_t allocationId = getNextAllocationId();
    _memoryStats.addMemoryAllocation(statId, allocatedSize);

    const uint64_t header[3] = {allocatedSize, allocationId, 0};
    memcpy(h, header, sizeof(header));
    for (unsigned char* word = h + kHeaderSize; word < p; word += sizeof(uint16_t))
        memcpy(word, &kPaddingWord, sizeof(uint16_t));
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
