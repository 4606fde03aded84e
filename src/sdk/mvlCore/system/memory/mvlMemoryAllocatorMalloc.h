// The library's heap allocator: C heap blocks with a header that identifies and accounts them.
#pragma once

#include "mvlCore/system/memory/mvlMemoryAllocator.h"

namespace mvl
{

class MemoryTracker;

/// Allocates from the C heap. Each block starts with its malloc size, an allocation id and a zero
/// word, then 0xFADE padding words up to the caller's pointer (see README.md of this folder).
/// Thread-safe. Statistics count whole blocks, header and padding included.
class MVL_API MemoryAllocatorMalloc : public MemoryAllocator
{
public:
    /// Bytes of the header before the padding.
    static constexpr size_t kHeaderSize = 24;
    /// The 16-bit word that fills the padding.
    static constexpr uint16_t kPaddingWord = 0xFADE;

    MemoryAllocatorMalloc();
    ~MemoryAllocatorMalloc() override;

    /// `align` must be 1 or even (fatal assertion otherwise). Returns null, counting nothing and
    /// using no id, when the C heap has no block of the needed size.
    void* allocate(size_t size, size_t align, unsigned int statId) override;
    /// `p` must be a block of this allocator (fatal assertion when null).
    void deallocate(void* p, unsigned int statId) override;
    /// True when the 16-bit word before `p` is 0xFADE: a quick check that other memory may pass.
    bool isValidAlloc(void* p) const override;

    /// A fresh allocation id: unique for this allocator, the first one 1. Each thread takes its
    /// ids from a block of kAllocationIdBlockSize consecutive ids reserved for it, so ids follow
    /// the order of allocation within a thread but not across threads.
    uint64_t getNextAllocationId();
    static constexpr size_t getMinimumAlignSupported() { return 2; }

    /// Reports every block allocated from now on to `tracker` (null: stop), and its deallocation
    /// whenever it comes, to the tracker attached then. With keepLiveBlocks the tracker also
    /// keeps a record of each live block; its node is kept in the block's header (the word that
    /// is otherwise 0). Call while no other thread allocates from this allocator.
    void setMemoryTracker(MemoryTracker* tracker, bool keepLiveBlocks);
    MemoryTracker* getMemoryTracker() const
    {
        return reinterpret_cast<MemoryTracker*>(_tracking.load(std::memory_order_relaxed) &
                                                ~kKeepLiveBlocks);
    }

    /// Ids a thread reserves at once.
    static constexpr uint64_t kAllocationIdBlockSize = 1024;

private:
    // The ids left to the holder of one thread slot: [next, end). Written by that thread only.
    struct alignas(64) IdBlock
    {
        std::atomic<uint64_t> next{0};
        std::atomic<uint64_t> end{0};
    };

    /// An id of the block of the thread in `slot` (the caller's own), which takes a new block
    /// when its own is used up. Inline: it is on the path of every allocation.
    uint64_t takeAllocationId(unsigned int slot)
    {
        if (slot >= kThreadSlotCount)
            return _nextAllocationId.fetch_add(1, std::memory_order_relaxed);
        IdBlock& block = _idBlocks[slot];
        uint64_t id = block.next.load(std::memory_order_relaxed);
        if (__builtin_expect(id == block.end.load(std::memory_order_relaxed), 0))
        {
            id = _nextAllocationId.fetch_add(kAllocationIdBlockSize, std::memory_order_relaxed);
            block.end.store(id + kAllocationIdBlockSize, std::memory_order_relaxed);
        }
        block.next.store(id + 1, std::memory_order_relaxed);
        return id;
    }

    // The tracker's address, with kKeepLiveBlocks set when it keeps live records.
    static constexpr uintptr_t kKeepLiveBlocks = 1;
    std::atomic<uintptr_t> _tracking{0};
    // Start of the next block (or next single id, for threads without a slot of their own).
    alignas(64) std::atomic<uint64_t> _nextAllocationId{1};
    IdBlock _idBlocks[kThreadSlotCount];
};

} // namespace mvl
