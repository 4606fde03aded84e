// The allocator interface, per-identifier memory statistics, the default, core, string and RTTI
// allocators, and the registry that finds the allocator of a pointer.
#pragma once

#include "mvlCore/mvlExport.h"
#include "mvlCore/system/debug/mvlAssert.h"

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

/// Bytes and blocks currently held, per statistics identifier. Updated atomically by any thread.
class MVL_API MemoryStats
{
public:
    MemoryStats();
    MemoryStats(const MemoryStats&) = delete;
    MemoryStats& operator=(const MemoryStats&) = delete;

    /// Adds one block of `size` bytes under `statId` (fatal assertion when statId >= 882).
    void addMemoryAllocation(unsigned int statId, size_t size)
    {
        MVL_ASSERT(statId < kMemoryStatCount);
        Counters& counters = _counters[statId];
        counters.allocatedBytes.fetch_add(static_cast<int64_t>(size), std::memory_order_relaxed);
        counters.allocationCount.fetch_add(1, std::memory_order_relaxed);
    }
    /// Removes one block of `size` bytes from `statId` (fatal assertion when statId >= 882).
    void removeMemoryAllocation(unsigned int statId, size_t size)
    {
        MVL_ASSERT(statId < kMemoryStatCount);
        Counters& counters = _counters[statId];
        counters.allocatedBytes.fetch_sub(static_cast<int64_t>(size), std::memory_order_relaxed);
        counters.allocationCount.fetch_sub(1, std::memory_order_relaxed);
    }

    /// Bytes currently held under `statId`.
    int64_t getAllocatedBytes(unsigned int statId) const;
    /// Blocks currently held under `statId`.
    int64_t getAllocationCount(unsigned int statId) const;

private:
    // Both numbers of one identifier share a cache line, so an update touches one line.
    struct alignas(16) Counters
    {
        std::atomic<int64_t> allocatedBytes;
        std::atomic<int64_t> allocationCount;
    };
    alignas(64) Counters _counters[kMemoryStatCount];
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
