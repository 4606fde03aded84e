// The library's heap allocator: C heap blocks with a header that identifies and accounts them.
#pragma once

#include "mvlCore/system/memory/mvlMemoryAllocator.h"

namespace mvl
{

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

    /// The next allocation id (the first block gets 1).
    uint64_t getNextAllocationId()
    {
        return _nextAllocationId.fetch_add(1, std::memory_order_relaxed);
    }
    static constexpr size_t getMinimumAlignSupported() { return 2; }

private:
    alignas(64) std::atomic<uint64_t> _nextAllocationId{1};
};

} // namespace mvl
