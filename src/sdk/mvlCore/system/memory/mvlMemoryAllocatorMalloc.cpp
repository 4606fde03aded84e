// The library's heap allocator: C heap blocks with a header that identifies and accounts them.
#include "mvlCore/system/memory/mvlMemoryAllocatorMalloc.h"

#include "mvlCore/system/memory/mvlMemoryTracker.h"
#include "mvlCore/system/thread/mvlThreadSlotPrivate.h"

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

// Third header word of a block reported to a tracker that keeps no record of it (otherwise the
// word holds the record's node, or 0 for a block no tracker saw). Both leave the top 16 bits 0,
// so the word still ends the backward scan over the padding.
constexpr uint64_t kTrackedWithoutNode = 1;

uint64_t readHeaderWord(const unsigned char* h, size_t index)
{
    uint64_t value;
    memcpy(&value, h + index * sizeof(uint64_t), sizeof(value));
    return value;
}

void writeHeaderWord(unsigned char* h, size_t index, uint64_t value)
{
    memcpy(h + index * sizeof(uint64_t), &value, sizeof(value));
}

} // namespace

MemoryAllocatorMalloc::MemoryAllocatorMalloc() = default;
MemoryAllocatorMalloc::~MemoryAllocatorMalloc() = default;

void MemoryAllocatorMalloc::setMemoryTracker(MemoryTracker* tracker, bool keepLiveBlocks)
{
    uintptr_t tracking = reinterpret_cast<uintptr_t>(tracker);
    if (tracker != nullptr && keepLiveBlocks)
        tracking |= kKeepLiveBlocks;
    _tracking.store(tracking, std::memory_order_relaxed);
}

uint64_t MemoryAllocatorMalloc::getNextAllocationId()
{
    return takeAllocationId(threadslot::current());
}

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

    const unsigned int slot = threadslot::current();
    const uint64_t allocationId = takeAllocationId(slot);
    _memoryStats.update(slot, statId, static_cast<int64_t>(allocatedSize), 1);

    // Three 8-byte stores: building the header on the stack and copying it costs a 16-byte
    // load of two fresh 8-byte stores, which cannot be forwarded.
    writeHeaderWord(h, 0, allocatedSize);
    writeHeaderWord(h, 1, allocationId);
    uint64_t trackingWord = 0;
    const uintptr_t tracking = _tracking.load(std::memory_order_relaxed);
    if (__builtin_expect(tracking != 0, 0))
    {
        MemoryTracker* tracker = reinterpret_cast<MemoryTracker*>(tracking & ~kKeepLiveBlocks);
        void* node = nullptr;
        tracker->trackMemoryAllocation(allocationId, allocatedSize, h, size, p, statId,
                                       (tracking & kKeepLiveBlocks) != 0 ? &node : nullptr);
        trackingWord = node != nullptr ? reinterpret_cast<uintptr_t>(node) : kTrackedWithoutNode;
        MVL_ASSERT((trackingWord >> 48) == 0);
    }
    writeHeaderWord(h, 2, trackingWord);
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
    const uint64_t allocatedSize = readHeaderWord(h, 0);
    const uint64_t trackingWord = readHeaderWord(h, 2);
    if (__builtin_expect(trackingWord != 0, 0))
    {
        MemoryTracker* tracker = getMemoryTracker();
        if (tracker != nullptr)
            tracker->trackMemoryDeallocation(readHeaderWord(h, 1), allocatedSize, h, p,
                                             trackingWord == kTrackedWithoutNode
                                                 ? nullptr
                                                 : reinterpret_cast<void*>(trackingWord));
    }
    _memoryStats.update(threadslot::current(), statId, -static_cast<int64_t>(allocatedSize), -1);
    free(h);
}

bool MemoryAllocatorMalloc::isValidAlloc(void* p) const
{
    return p != nullptr &&
           readWord(static_cast<const unsigned char*>(p) - sizeof(uint16_t)) == kPaddingWord;
}

} // namespace mvl
