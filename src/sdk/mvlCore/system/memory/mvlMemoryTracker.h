// MemoryTracker: running totals of reported allocations, the list of live blocks, and the
// stream of allocation records into lock-free log buffers.
#pragma once

#include "mvlCore/mvlExport.h"
#include "mvlCore/system/containers/mvlDoublyLinkedList.h"
#include "mvlCore/system/containers/mvlLogBuffer.h"
#include "mvlCore/system/memory/mvlMemoryAllocationCapture.h"
#include "mvlCore/system/thread/mvlSpinLock.h"
#include "mvlCore/system/thread/mvlThreadSlot.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace mvl
{

/// Receives every allocation and deallocation a host (or a MemoryAllocatorMalloc it is attached
/// to) reports. Keeps current and total bytes and blocks; on request a record of each live block
/// in one of maxTrackedAllocations preallocated nodes (to list leaks); and, while logging is
/// enabled, pushes a record of every event with time, thread, frame and call stack into two log
/// buffers that a MemoryLogger drains. Reporting is safe from any number of threads and
/// allocates nothing.
class MVL_API MemoryTracker
{
public:
    using Node = DLinkedListNode<MemoryAllocationCapture>;

    MemoryTracker();
    ~MemoryTracker();
    MemoryTracker(const MemoryTracker&) = delete;
    MemoryTracker& operator=(const MemoryTracker&) = delete;

    /// Zeroes the counters and preallocates maxTrackedAllocations nodes for live blocks (false
    /// when that is 0 or no memory is left). `counter` (may be null) gives the frame of each
    /// record; outerDropCount outermost frames are dropped from each call stack.
    bool initialize(const TimeFrameCounter* counter, size_t maxTrackedAllocations,
                    unsigned int outerDropCount);
    /// Frees the nodes. Logging must be disabled first (fatal assertion).
    void uninitialize();

    /// Pushes a record of every later event into the buffers (both non-null, fatal assertion).
    bool enableAllocationLogging(LogBuffer<MemoryAllocationCapture>* allocationLogBuffer,
                                 LogBuffer<MemoryAllocationCapture>* deallocationLogBuffer);
    void disableAllocationLogging();

    /// Reports an allocation of allocatedSize bytes at pointer (handed out as returnedPointer,
    /// requestedSize asked for). With a non-null trackedAllocation the record is also kept in
    /// the live list and its node stored there, or null when all nodes are live (reported once
    /// per initialize in the assertion output form; the process goes on).
    void trackMemoryAllocation(unsigned long id, unsigned long allocatedSize, void* pointer,
                               unsigned long requestedSize, void* returnedPointer,
                               unsigned int statId, void** trackedAllocation);
    /// Reports the deallocation of size bytes. trackedAllocation is the node returned for the
    /// allocation, or null; a node that is not a live node of this tracker for the same id and
    /// returned pointer (left from an earlier initialize, say) is ignored.
    void trackMemoryDeallocation(unsigned long id, unsigned long size, void* pointer,
                                 void* returnedPointer, void* trackedAllocation);

    /// Bytes and blocks reported allocated and not yet deallocated (exact when no report is in
    /// flight).
    int64_t getAllocatedSize() const { return sum(kAllocatedSize); }
    int64_t getAllocationCount() const { return sum(kAllocationCount); }
    /// Bytes and blocks ever reported allocated since initialize.
    int64_t getTotalAllocatedSize() const { return sum(kTotalAllocatedSize); }
    int64_t getTotalAllocationCount() const { return sum(kTotalAllocationCount); }
    /// Allocations that asked for a node while all were live, since initialize.
    uint64_t getUntrackedAllocationCount() const
    {
        return _untrackedAllocationCount.load(std::memory_order_relaxed);
    }

    /// Copies up to maxCount live records, most recent first, into records; returns the number
    /// of live records (which may be more than copied).
    size_t copyTrackedAllocations(MemoryAllocationCapture* records, size_t maxCount) const;
    /// Prints every live record resolved, most recent first, except those of statistics
    /// identifier 12 (the RTTI records, which live until finishCore). Reads the list without
    /// the lock: call while no other thread reports.
    void outputTrackedAllocationsToDebugConsole(const TimeResolver& timeResolver,
                                                const StackResolver& stackResolver) const;

    /// The counters of one thread slot, one cache line each (the reports' private business).
    enum Counter
    {
        kAllocatedSize,
        kAllocationCount,
        kTotalAllocatedSize,
        kTotalAllocationCount,
        kCounterCount
    };
    // The last shard serves the threads without a slot of their own.
    struct alignas(64) Shard
    {
        std::atomic<int64_t> values[kCounterCount];
    };

private:
    int64_t sum(Counter counter) const;
    bool isLiveNode(const Node* node, unsigned long id, const void* returnedPointer) const;

    Shard* _shards = nullptr;
    unsigned int _outerDropCount = 0;
    std::atomic<LogBuffer<MemoryAllocationCapture>*> _allocLogBuffer{nullptr};
    std::atomic<LogBuffer<MemoryAllocationCapture>*> _deallocLogBuffer{nullptr};
    mutable SpinLock _lock;
    Node* _trackedAllocationBuffer = nullptr;
    size_t _trackedAllocationCountMax = 0;
    DLinkedList<MemoryAllocationCapture> _freeList;
    DLinkedList<MemoryAllocationCapture> _allocatedList;
    const TimeFrameCounter* _timeFrameCounter = nullptr;
    std::atomic<uint64_t> _untrackedAllocationCount{0};
};

} // namespace mvl
