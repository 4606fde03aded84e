// The allocator interface, per-identifier memory statistics, the default, core, string and RTTI
// allocators, and the registry that finds the allocator of a pointer.
#pragma once

#include "mvlCore/mvlExport.h"
#include "mvlCore/system/debug/mvlAssert.h"
#include "mvlCore/system/thread/mvlThreadSlot.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace mvl
{

/// Number of statistics identifiers; every identifier must be below it.
constexpr unsigned int kMemoryStatCount = 882;
/// Statistics identifier of the RTTI allocator's blocks.
constexpr unsigned int kRTTIAllocatorStatId = 12;
/// Statistics identifier of the string allocator's blocks.
constexpr unsigned int kStringAllocatorStatId = 15;

/// Bytes and blocks currently held, per statistics identifier. Any thread may update them. Each
/// thread adds into counters of its own (see getCurrentThreadSlot) and the getters add those up,
/// so updates never contend; a getter is exact whenever no update is in flight, and a snapshot
/// otherwise.
class MVL_API MemoryStats
{
public:
    MemoryStats();
    ~MemoryStats();
    MemoryStats(const MemoryStats&) = delete;
    MemoryStats& operator=(const MemoryStats&) = delete;

    /// Adds one block of `size` bytes under `statId` (fatal assertion when statId >= 882).
    void addMemoryAllocation(unsigned int statId, size_t size);
    /// Removes one block of `size` bytes from `statId` (fatal assertion when statId >= 882).
    void removeMemoryAllocation(unsigned int statId, size_t size);

    /// Bytes currently held under `statId`.
    int64_t getAllocatedBytes(unsigned int statId) const;
    /// Blocks currently held under `statId`.
    int64_t getAllocationCount(unsigned int statId) const;

private:
    friend class MemoryAllocatorMalloc;

    struct alignas(16) Counters
    {
        std::atomic<int64_t> allocatedBytes;
        std::atomic<int64_t> allocationCount;
    };
    // The counters of one thread slot: written by the slot's holder only.
    struct Shard
    {
        Counters counters[kMemoryStatCount];
    };

    /// Adds bytes and count under statId for the thread in `slot` (the caller's own slot).
    void update(unsigned int slot, unsigned int statId, int64_t bytes, int64_t count)
    {
        MVL_ASSERT(statId < kMemoryStatCount);
        Shard* shard =
            slot < kThreadSlotCount ? _shards[slot].load(std::memory_order_acquire) : nullptr;
        if (__builtin_expect(shard == nullptr, 0))
            shard = createShard(slot);
        if (shard == nullptr)
        {
            // Shared by several threads: read-modify-writes.
            _shared[statId].allocatedBytes.fetch_add(bytes, std::memory_order_relaxed);
            _shared[statId].allocationCount.fetch_add(count, std::memory_order_relaxed);
            return;
        }
        // One writer: a plain load and store, no locked instruction.
        Counters& counters = shard->counters[statId];
        counters.allocatedBytes.store(counters.allocatedBytes.load(std::memory_order_relaxed) +
                                          bytes,
                                      std::memory_order_relaxed);
        counters.allocationCount.store(counters.allocationCount.load(std::memory_order_relaxed) +
                                           count,
                                       std::memory_order_relaxed);
    }
    /// The shard of `slot`, made on first use; null for the shared slot or when no memory is left
    /// for it (the shared counters then serve).
    Shard* createShard(unsigned int slot);
    /// One member of statId's counters added up over the shared counters and every shard.
    int64_t sum(unsigned int statId, std::atomic<int64_t> Counters::*member) const;

    std::atomic<Shard*> _shards[kThreadSlotCount];
    Counters _shared[kMemoryStatCount];
};

/// Source of memory blocks. Implementations are called from any thread.
class MVL_API MemoryAllocator
{
public:
    MemoryAllocator();
    virtual ~MemoryAllocator();
    MemoryAllocator(const MemoryAllocator&) = delete;
    MemoryAllocator& operator=(const MemoryAllocator&) = delete;

    /// A block of `size` bytes aligned to `align`, accounted under `statId`; null when no memory
    /// could be had.
    virtual void* allocate(size_t size, size_t align, unsigned int statId) = 0;
    /// Returns a block of this allocator; `statId` must be the one it was allocated with.
    virtual void deallocate(void* p, unsigned int statId) = 0;
    /// Whether `p` looks like a block of this allocator. Must not take the registry lock.
    virtual bool isValidAlloc(void* p) const = 0;

    const MemoryStats& getMemoryStats() const { return _memoryStats; }

protected:
    MemoryStats _memoryStats;
};

/// The host's default allocator (null until set).
MVL_API MemoryAllocator* getDefaultAllocator();
/// Replaces the default allocator. Set it before `initCore`, while no other thread uses it.
MVL_API void setDefaultAllocator(MemoryAllocator* allocator);
/// The library's own heap allocator (a `MemoryAllocatorMalloc`), built on first call; it lives
/// until the process ends. Safe from any thread.
MVL_API MemoryAllocator* getCoreDefaultAllocator();
/// Makes the core default allocator the default allocator and returns it.
MVL_API MemoryAllocator* useCoreDefaultAllocator();

/// Creates the string allocator: a proxy of `target` under statistics identifier 15.
MVL_API void initializeStringAllocator(MemoryAllocator* target);
/// Deletes the string allocator (blocks it handed out stay with the target).
MVL_API void uninitializeStringAllocator();
/// The string allocator; null outside `initCore` / `finishCore`.
MVL_API MemoryAllocator* getStringAllocator();

/// Creates the RTTI allocator: a proxy of `target` under statistics identifier 12.
MVL_API void initializeRTTIAllocator(MemoryAllocator* target);
/// Deletes the RTTI allocator (blocks it handed out stay with the target).
MVL_API void uninitializeRTTIAllocator();
/// The RTTI allocator; null outside `initCore` / `finishCore`.
MVL_API MemoryAllocator* getRTTIAllocator();

/// Number of slots of the allocator registry.
constexpr unsigned int kAllocatorRegistrySize = 16;
/// Puts the allocator into the first empty registry slot; false when all 16 are taken.
MVL_API bool registerAllocator(MemoryAllocator* allocator);
/// Empties the first slot holding the allocator; false when it is not registered.
MVL_API bool unregisterAllocator(MemoryAllocator* allocator);
/// The first registered allocator, in slot order, whose `isValidAlloc(p)` holds; null if none.
MVL_API MemoryAllocator* findAllocator(void* p);

} // namespace mvl
