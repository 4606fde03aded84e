// Bounded single-producer single-consumer ring of job pointers: the queue of one job processor.
#pragma once

#include "mvlCore/mvlExport.h"
#include "mvlCore/system/thread/mvlAtomic.h"

#include <cstddef>
#include <cstdint>

namespace mvl
{

struct jobdef_t;

/// Lock-free ring of `jobdef_t*` with exactly one pushing thread and one popping thread. The
/// capacity is a power of two; one slot always stays empty, so a ring of capacity c holds at most
/// c - 1 jobs. Nothing is allocated after `initialize`.
class MVL_API JobQueue
{
public:
    /// Largest capacity a queue accepts.
    static constexpr size_t kCapacityMax = 0xFFFFFFFEu;

    JobQueue();
    /// Frees the ring if `uninitialize` was not called.
    ~JobQueue();
    JobQueue(const JobQueue&) = delete;
    JobQueue& operator=(const JobQueue&) = delete;

    /// Allocates an empty ring of `elementCountMax` slots. Returns false (and allocates nothing)
    /// when the count is not a power of two or above kCapacityMax; a count below 2 is a fatal
    /// assertion, as is a queue that is already set up. Not thread-safe.
    bool initialize(size_t elementCountMax);
    /// Frees the ring; the queue must no longer be used by either side. Not thread-safe.
    void uninitialize();
    /// True between a successful `initialize` and `uninitialize`.
    bool isInitialized() const { return _items != nullptr; }
    /// Number of slots (0 when not set up); the queue holds one job fewer.
    size_t getCapacity() const { return _items != nullptr ? size_t(_mask) + 1 : 0; }

    /// Producer side: appends the job; false when the ring is full. Never blocks.
    bool tryPushJob(jobdef_t* job);
    /// Consumer side: takes the oldest job; false (job untouched) when the ring is empty.
    bool tryPopJob(jobdef_t*& job);

private:
    // The producer and the consumer each own one cache line: the index they publish and their
    // last view of the other side's index, so an uncontended push or pop reads no shared line
    // besides the item itself.
    static constexpr size_t kCacheLine = 64;

    jobdef_t** _items;
    uint32_t _mask;
    alignas(kCacheLine) atomic32_t _pushIndex;
    uint32_t _popIndexSeenByProducer;
    alignas(kCacheLine) atomic32_t _popIndex;
    uint32_t _pushIndexSeenByConsumer;
    alignas(kCacheLine) void* _block;
};

} // namespace mvl
