// MemoryTracker: per-thread counter shards, the live list under a spin lock, and record pushes
// into the logger's buffers. Nothing here allocates on the path of a report.
#include "mvlCore/system/memory/mvlMemoryTracker.h"

#include "mvlCore/system/debug/mvlAssert.h"
#include "mvlCore/system/memory/mvlMemoryAllocator.h"
#include "mvlCore/system/memory/mvlMemoryOutputter.h"
#include "mvlCore/system/thread/mvlScopedLock.h"
#include "mvlCore/system/thread/mvlThreadSlotPrivate.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace mvl
{
namespace
{

// Inner frames dropped from each call stack: the two capture functions and the report itself.
constexpr unsigned int kInnerFramesSkipped = 3;

// Adds to one counter of the calling thread: a plain load and store in a shard of its own, an
// atomic addition in the shared one.
inline void addToCounter(std::atomic<int64_t>& counter, int64_t delta, bool shared)
{
    // A thread with a slot of its own is the only writer of its shard, so a relaxed load and store
    // is enough. The shared shard has many writers and needs an atomic fetch_add. Either way sum()
    // reads whole values.
    if (shared)
        counter.fetch_add(delta, std::memory_order_relaxed);
    else
        counter.store(counter.load(std::memory_order_relaxed) + delta, std::memory_order_relaxed);
}

// Local, so that it is inlined into the reports. The totals change only on allocation.
inline void addToCounters(MemoryTracker::Shard* shards, int64_t size, int64_t count,
                          bool allocation)
{
    const unsigned int slot = threadslot::current();
    // A slot number at or past kThreadSlotCount means the thread uses the shared shard, the last
    // of the kThreadSlotCount + 1. Its additions must then be atomic read-modify-writes.
    const bool shared = slot >= kThreadSlotCount;
    std::atomic<int64_t>* values = shards[slot].values;
    addToCounter(values[MemoryTracker::kAllocatedSize], size, shared);
    addToCounter(values[MemoryTracker::kAllocationCount], count, shared);
    // Deallocations pass a negative size and a count of -1 with allocation false, so only the
    // current counters fall. For example, allocating 64 bytes and freeing them leaves
    // kAllocatedSize at 0 and kTotalAllocatedSize at 64.
    if (allocation)
    {
        addToCounter(values[MemoryTracker::kTotalAllocatedSize], size, shared);
        addToCounter(values[MemoryTracker::kTotalAllocationCount], count, shared);
    }
}

// A free node points its returned pointer at itself, which no reported block can match.
void markFree(MemoryTracker::Node* node)
{
    // isLiveNode compares these two fields. A freed node therefore refuses the handle of the block
    // it last held.
    node->_value._allocationId = 0;
    node->_value._returnedPointer = node;
}

} // namespace

uint64_t TimeResolver::getMonotonicTimeNs()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Seconds and nanoseconds are combined into one count of nanoseconds. For example, tv_sec 2
    // and tv_nsec 5 give 2000000005.
    return static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
}

MemoryTracker::MemoryTracker() = default;

MemoryTracker::~MemoryTracker()
{
    // These checks hold only after disableAllocationLogging and then uninitialize. The destructor
    // itself frees nothing.
    MVL_ASSERT(_trackedAllocationBuffer == NULL);
    MVL_ASSERT(_allocatedList.isEmpty());
    MVL_ASSERT(_freeList.isEmpty());
    MVL_ASSERT(_allocLogBuffer.load() == NULL);
    MVL_ASSERT(_deallocLogBuffer.load() == NULL);
    MVL_ASSERT(_timeFrameCounter == NULL);
}

bool MemoryTracker::initialize(const TimeFrameCounter* counter, size_t maxTrackedAllocations,
                               unsigned int outerDropCount)
{
    MVL_ASSERT(_allocatedList.isEmpty());
    // The second test rejects a node count whose byte size would overflow size_t.
    if (maxTrackedAllocations == 0 || maxTrackedAllocations > SIZE_MAX / sizeof(Node))
        return false;
    // The shards survive uninitialize and initialize again. On a later initialize they are only
    // zeroed.
    if (_shards == nullptr)
    {
        // One shard per thread slot and one shared; zero bytes are zero counters.
        _shards = static_cast<Shard*>(
            aligned_alloc(alignof(Shard), (kThreadSlotCount + 1) * sizeof(Shard)));
        if (_shards == nullptr)
            return false;
    }
    // aligned_alloc does not clear memory. Zeroing here also restarts every counter, the totals
    // included, on each initialize.
    memset(static_cast<void*>(_shards), 0, (kThreadSlotCount + 1) * sizeof(Shard));
    _trackedAllocationBuffer = static_cast<Node*>(calloc(maxTrackedAllocations, sizeof(Node)));
    if (_trackedAllocationBuffer == nullptr)
    {
        // If the nodes cannot be allocated, the shards are released too. The tracker is then left
        // as if it had never been initialized.
        free(_shards);
        _shards = nullptr;
        return false;
    }
    // calloc zeroes the nodes. Marking each one free before use means isLiveNode refuses any node
    // that was never handed out.
    for (size_t i = 0; i < maxTrackedAllocations; ++i)
        markFree(&_trackedAllocationBuffer[i]);
    _trackedAllocationCountMax = maxTrackedAllocations;
    // The free list is threaded through the node buffer, so later reports take nodes without
    // allocating.
    _freeList.initializeFromArray(
        _trackedAllocationBuffer,
        DLinkedList<MemoryAllocationCapture>::getBufferSizeToAllocate(maxTrackedAllocations),
        maxTrackedAllocations);
    _timeFrameCounter = counter;
    _outerDropCount = outerDropCount;
    // Resetting this counter lets the "all nodes are live" message appear again once per
    // initialize.
    _untrackedAllocationCount.store(0, std::memory_order_relaxed);
    // The first stack capture of a process loads the unwinder, which allocates: done here, off
    // the path of any report.
    countStackFramesOnThread();
    return true;
}

void MemoryTracker::uninitialize()
{
    // The lists are reset before the buffer their nodes lie in is freed.
    _timeFrameCounter = nullptr;
    MVL_ASSERT(_allocLogBuffer.load() == NULL);
    MVL_ASSERT(_deallocLogBuffer.load() == NULL);
    _freeList.reset();
    _allocatedList.reset();
    free(_trackedAllocationBuffer);
    _trackedAllocationBuffer = nullptr;
    _trackedAllocationCountMax = 0;
    free(_shards);
    _shards = nullptr;
}

bool MemoryTracker::enableAllocationLogging(
    LogBuffer<MemoryAllocationCapture>* allocationLogBuffer,
    LogBuffer<MemoryAllocationCapture>* deallocationLogBuffer)
{
    MVL_ASSERT(allocationLogBuffer != NULL);
    MVL_ASSERT(deallocationLogBuffer != NULL);
    // The release stores pair with the acquire loads in the reports. A reporter that sees a buffer
    // pointer therefore also sees what was written before this call.
    _allocLogBuffer.store(allocationLogBuffer, std::memory_order_release);
    _deallocLogBuffer.store(deallocationLogBuffer, std::memory_order_release);
    return true;
}

void MemoryTracker::disableAllocationLogging()
{
    // Reports that load the pointers after this store push no records. The counters and the live
    // list keep working.
    _allocLogBuffer.store(nullptr, std::memory_order_release);
    _deallocLogBuffer.store(nullptr, std::memory_order_release);
}

int64_t MemoryTracker::sum(Counter counter) const
{
    // Before initialize, or after uninitialize, every counter reads 0.
    if (_shards == nullptr)
        return 0;
    int64_t total = 0;
    // The shared shard at index kThreadSlotCount is included. Single shards may go negative: 100
    // bytes allocated on slot 3 and freed on slot 5 give +100 and -100, which sum to 0.
    for (unsigned int slot = 0; slot <= kThreadSlotCount; ++slot)
        total += _shards[slot].values[counter].load(std::memory_order_relaxed);
    return total;
}

namespace
{

// Inlined into the reports, so the frames skipped are the two capture functions and the report.
__attribute__((always_inline)) inline void fillCapture(MemoryAllocationCapture& capture,
                                                       const TimeFrameCounter* frameCounter,
                                                       unsigned int outerDropCount)
{
    capture._thread = pthread_self();
    capture._time = TimeResolver::getMonotonicTimeNs();
    // Without a frame counter, the frame is recorded as 0.
    capture._frame =
        frameCounter != nullptr ? frameCounter->_frame.load(std::memory_order_relaxed) : 0;
    captureStackFramesOnThread(capture._stack, outerDropCount, kInnerFramesSkipped);
}

} // namespace

void MemoryTracker::trackMemoryAllocation(unsigned long id, unsigned long allocatedSize,
                                          void* pointer, unsigned long requestedSize,
                                          void* returnedPointer, unsigned int statId,
                                          void** trackedAllocation)
{
    MVL_ASSERT(allocatedSize < INT64_MAX);
    // The counters are updated before any early return. Blocks that get no record are still
    // counted.
    addToCounters(_shards, static_cast<int64_t>(allocatedSize), 1, true);

    LogBuffer<MemoryAllocationCapture>* logBuffer = _allocLogBuffer.load(std::memory_order_acquire);
    // The thread, time and call stack are captured only when a record will be pushed or kept.
    if (logBuffer == nullptr && trackedAllocation == nullptr)
        return; // Totals only: no record to fill.

    MemoryAllocationCapture capture;
    capture._allocationId = id;
    capture._allocatedSize = static_cast<int64_t>(allocatedSize);
    capture._pointer = pointer;
    capture._requestedSize = requestedSize;
    capture._returnedPointer = returnedPointer;
    capture._statId = statId;
    // The call stack is captured before the lock is taken, so the spin lock is held only while
    // list links change.
    fillCapture(capture, _timeFrameCounter, _outerDropCount);

    if (logBuffer != nullptr)
        logBuffer->push(capture);

    if (trackedAllocation != nullptr)
    {
        Node* trackedAlloc;
        {
            ScopedLock<SpinLock> scoped(_lock);
            trackedAlloc = _freeList.popFront();
            if (trackedAlloc != nullptr)
            {
                trackedAlloc->_value = capture;
                _allocatedList.pushFront(trackedAlloc);
            }
        }
        *trackedAllocation = trackedAlloc;
        // All nodes live: the block goes untracked. Reported once, outside the lock (the
        // report logs), in the assertion output form but without ending the process.
        if (trackedAlloc == nullptr &&
            _untrackedAllocationCount.fetch_add(1, std::memory_order_relaxed) == 0)
            assertFailedOutput("trackedAlloc != NULL", __FILE__, __func__, __LINE__,
                               "all %zu tracked-allocation nodes are live; later blocks are "
                               "counted but not listed",
                               _trackedAllocationCountMax);
    }
}

bool MemoryTracker::isLiveNode(const Node* node, unsigned long id,
                               const void* returnedPointer) const
{
    // The handle comes from the caller and is checked as a raw address. It must lie inside the
    // node buffer on a node boundary. For example, with 64-byte nodes, offset 128 is node 2 and
    // offset 96 is refused.
    const uintptr_t first = reinterpret_cast<uintptr_t>(_trackedAllocationBuffer);
    const uintptr_t at = reinterpret_cast<uintptr_t>(node);
    if (first == 0 || at < first || (at - first) % sizeof(Node) != 0 ||
        (at - first) / sizeof(Node) >= _trackedAllocationCountMax)
        return false;
    // The id and returned pointer must match too. A node already freed, or reused for another
    // block, is left alone.
    return node->_value._allocationId == id && node->_value._returnedPointer == returnedPointer;
}

void MemoryTracker::trackMemoryDeallocation(unsigned long id, unsigned long size, void* pointer,
                                            void* returnedPointer, void* trackedAllocation)
{
    MVL_ASSERT(size < INT64_MAX);
    // The size and count are negated. The totals are untouched.
    addToCounters(_shards, -static_cast<int64_t>(size), -1, false);

    // The statistics identifier stays 0 when the block has no live node, or when the handle is
    // refused.
    unsigned int trackedStatId = 0;
    if (trackedAllocation != nullptr)
    {
        Node* node = static_cast<Node*>(trackedAllocation);
        // The check and the unlink share one lock hold. Another thread cannot free or reuse the
        // node in between.
        ScopedLock<SpinLock> scoped(_lock);
        if (isLiveNode(node, id, returnedPointer))
        {
            trackedStatId = node->_value._statId;
            _allocatedList.remove(node);
            // The node is marked free before it rejoins the free list. A repeated release with the
            // same handle then fails isLiveNode.
            markFree(node);
            _freeList.pushFront(node);
        }
    }

    LogBuffer<MemoryAllocationCapture>* logBuffer =
        _deallocLogBuffer.load(std::memory_order_acquire);
    if (logBuffer == nullptr)
        return;
    MemoryAllocationCapture capture;
    capture._allocationId = id;
    // A release record has the same form as an allocation record. Its size is negative and its
    // requested size is 0.
    capture._allocatedSize = -static_cast<int64_t>(size);
    capture._pointer = pointer;
    capture._requestedSize = 0;
    capture._returnedPointer = returnedPointer;
    capture._statId = trackedStatId;
    fillCapture(capture, _timeFrameCounter, _outerDropCount);
    logBuffer->push(capture);
}

size_t MemoryTracker::copyTrackedAllocations(MemoryAllocationCapture* records,
                                             size_t maxCount) const
{
    // The lock is held for the whole walk. Counting goes on past maxCount: with 5 live blocks and
    // maxCount 3, three records are copied and 5 is returned.
    ScopedLock<SpinLock> scoped(_lock);
    size_t count = 0;
    // New nodes are pushed at the front, so the walk goes from the newest block to the oldest.
    for (const Node* node = _allocatedList.getHead(); node != nullptr; node = node->_next)
    {
        if (count < maxCount)
            records[count] = node->_value;
        ++count;
    }
    return count;
}

void MemoryTracker::outputTrackedAllocationsToDebugConsole(const TimeResolver& timeResolver,
                                                           const StackResolver& stackResolver) const
{
    for (const Node* node = _allocatedList.getHead(); node != nullptr; node = node->_next)
    {
        if (node->_value._statId == kRTTIAllocatorStatId)
            continue;
        MemoryAllocationInfo info;
        convertMemoryCaptureToInfo(timeResolver, node->_value, info);
        outputMemoryInfoToDebugConsole(info, stackResolver);
    }
}

} // namespace mvl
