// The memory tracker: totals, the live list and its limit, logged records, the logger's drain
// order, and the tracker attached to the heap allocator.
#include "mvlCore/system/memory/mvlMemoryTracker.h"

#include "mvlCore/system/memory/mvlMemoryAllocatorMalloc.h"
#include "mvlCore/system/memory/mvlMemoryLogger.h"
#include "mvlMemoryTestSupport.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

using mvl::MemoryAllocationCapture;
using mvl::MemoryTracker;
using mvltest::RecordingOutputter;

// A tracker and a logger of 8 cells per buffer, logging enabled; records are read back with
// flush into a recording outputter.
class LoggingTracker : public testing::Test
{
protected:
    // The tracker gets 4 nodes and drops 0 outer frames. The third argument is the count of outer
    // frames dropped, as the call-stack test shows.
    void SetUp() override
    {
        ASSERT_TRUE(tracker.initialize(&frames, 4, 0));
        ASSERT_TRUE(logger.initialize(8, &outputter));
        tracker.enableAllocationLogging(logger.getAllocationLogBuffer(),
                                        logger.getDeallocationLogBuffer());
    }
    void TearDown() override
    {
        tracker.disableAllocationLogging();
        logger.uninitialize();
        tracker.uninitialize();
    }

    // frames is declared before tracker, so it is built before the tracker is given a pointer to
    // it and destroyed after the tracker.
    mvl::TimeFrameCounter frames;
    MemoryTracker tracker;
    RecordingOutputter outputter;
    mvl::MemoryLogger logger{nullptr};
};

TEST(MemoryTrackerTest, TotalsKeepGrowingWhileCurrentValuesReturnToZero)
{
    MemoryTracker tracker;
    ASSERT_TRUE(tracker.initialize(nullptr, 1, 0));
    char block[100];
    // The arguments are: id, allocated size, block pointer, requested size, returned pointer,
    // statistics identifier, and an out pointer for the node.
    tracker.trackMemoryAllocation(1, 100, block, 90, block + 10, 0, nullptr);
    EXPECT_EQ(tracker.getAllocatedSize(), 100);
    EXPECT_EQ(tracker.getAllocationCount(), 1);
    // Deallocation takes the id, size, both pointers and the node; it takes no requested size.
    tracker.trackMemoryDeallocation(1, 100, block, block + 10, nullptr);
    EXPECT_EQ(tracker.getAllocatedSize(), 0);
    EXPECT_EQ(tracker.getAllocationCount(), 0);
    // A free lowers the current values but never the totals.
    EXPECT_EQ(tracker.getTotalAllocatedSize(), 100);
    EXPECT_EQ(tracker.getTotalAllocationCount(), 1);
    tracker.uninitialize();

    // initialize starts the counts again.
    ASSERT_TRUE(tracker.initialize(nullptr, 1, 0));
    EXPECT_EQ(tracker.getTotalAllocatedSize(), 0);
    tracker.uninitialize();
    // A live list of 0 nodes is refused.
    EXPECT_FALSE(tracker.initialize(nullptr, 0, 0));
}

TEST(MemoryTrackerTest, FullLiveListLeavesBlocksUnlistedAndReportsOnce)
{
    MemoryTracker tracker;
    // With 2 nodes and 4 allocations, ids 3 and 4 get no node, and their out pointer stays null.
    ASSERT_TRUE(tracker.initialize(nullptr, 2, 0));
    char blocks[4][16];
    void* nodes[4] = {};
    testing::internal::CaptureStderr();
    for (unsigned long i = 0; i < 4; ++i)
        tracker.trackMemoryAllocation(i + 1, 16, blocks[i], 16, blocks[i], 0, &nodes[i]);
    const std::string report = testing::internal::GetCapturedStderr();

    EXPECT_NE(nodes[0], nullptr);
    EXPECT_NE(nodes[1], nullptr);
    EXPECT_EQ(nodes[2], nullptr);
    EXPECT_EQ(nodes[3], nullptr);
    EXPECT_EQ(tracker.getUntrackedAllocationCount(), 2u);
    // Blocks that got no node still count towards the current values.
    EXPECT_EQ(tracker.getAllocationCount(), 4) << "unlisted blocks are still counted";
    EXPECT_NE(report.find("Morvel assert failed: trackedAlloc != NULL"), std::string::npos)
        << report;
    // The test searches for a second assert message after the first one. Finding none shows the
    // full list is reported only once, however many blocks miss a node.
    EXPECT_EQ(report.find("Morvel assert failed", report.find("trackedAlloc") + 1),
              std::string::npos)
        << "reported once";

    // A tracked deallocation frees a node for the next allocation.
    tracker.trackMemoryDeallocation(1, 16, blocks[0], blocks[0], nodes[0]);
    void* again = nullptr;
    // The node released by id 1 is handed to the next allocation.
    tracker.trackMemoryAllocation(5, 16, blocks[0], 16, blocks[0], 0, &again);
    EXPECT_EQ(again, nodes[0]);

    MemoryAllocationCapture live[4];
    // Of the two listed blocks, the more recent comes first: id 5 before id 2.
    ASSERT_EQ(tracker.copyTrackedAllocations(live, 4), 2u);
    EXPECT_EQ(live[0]._allocationId, 5u) << "most recent first";
    EXPECT_EQ(live[1]._allocationId, 2u);

    tracker.trackMemoryDeallocation(5, 16, blocks[0], blocks[0], again);
    tracker.trackMemoryDeallocation(2, 16, blocks[1], blocks[1], nodes[1]);
    EXPECT_EQ(tracker.copyTrackedAllocations(live, 4), 0u);
    tracker.uninitialize();
}

TEST(MemoryTrackerTest, NodesThatAreNotLiveForTheBlockAreIgnored)
{
    MemoryTracker tracker;
    ASSERT_TRUE(tracker.initialize(nullptr, 2, 0));
    char block[16];
    void* node = nullptr;
    tracker.trackMemoryAllocation(9, 16, block, 16, block, 0, &node);
    ASSERT_NE(node, nullptr);
    MemoryAllocationCapture live[2];

    // Another block's id, a pointer outside the nodes, a node already freed.
    char other[16];
    // The node is live but the id is 8, not 9, so nothing is freed.
    tracker.trackMemoryDeallocation(8, 16, block, block, node);
    // This pointer is not one of the tracker's nodes, so the block stays listed, which leaves a
    // count of 1.
    tracker.trackMemoryDeallocation(9, 16, block, block, other);
    EXPECT_EQ(tracker.copyTrackedAllocations(live, 2), 1u);
    tracker.trackMemoryDeallocation(9, 16, block, block, node);
    EXPECT_EQ(tracker.copyTrackedAllocations(live, 2), 0u);
    // Freeing the same node a second time changes nothing.
    tracker.trackMemoryDeallocation(9, 16, block, block, node);
    EXPECT_EQ(tracker.copyTrackedAllocations(live, 2), 0u);
    tracker.uninitialize();
}

TEST_F(LoggingTracker, RecordsCarryFrameThreadStackAndTheTrackedStatisticsIdentifier)
{
    // Allocations are recorded in frame 12 and deallocations in frame 13, so each record shows the
    // frame current when it was reported.
    frames._frame = 12;
    char blocks[2][64];
    void* node = nullptr;
    tracker.trackMemoryAllocation(1, 64, blocks[0], 40, blocks[0] + 8, 5, &node);
    // No node is asked for here, so this block's free record later carries statistics identifier
    // 0.
    tracker.trackMemoryAllocation(2, 64, blocks[1], 40, blocks[1] + 8, 6, nullptr);
    frames._frame = 13;
    tracker.trackMemoryDeallocation(2, 64, blocks[1], blocks[1] + 8, nullptr);
    tracker.trackMemoryDeallocation(1, 64, blocks[0], blocks[0] + 8, node);
    logger.flush();

    // The frees are output in the order they were reported (2, then 1), after both allocations.
    ASSERT_EQ(outputter.calls,
              (std::vector<std::string>{"alloc 1", "alloc 2", "free 2", "free 1"}));
    const MemoryAllocationCapture& alloc = outputter.allocs[0];
    EXPECT_EQ(alloc._allocatedSize, 64);
    EXPECT_EQ(alloc._requestedSize, 40u);
    EXPECT_EQ(alloc._pointer, blocks[0]);
    EXPECT_EQ(alloc._returnedPointer, blocks[0] + 8);
    EXPECT_EQ(alloc._statId, 5u);
    EXPECT_EQ(alloc._frame, 12u);
    // The record holds the thread that reported it.
    EXPECT_TRUE(pthread_equal(alloc._thread, pthread_self()));
    EXPECT_GT(alloc._stack.count, 0u);
    EXPECT_LE(outputter.allocs[0]._time, outputter.frees[0]._time);

    // Deallocations: negated size, requested 0, the tracked record's identifier or 0.
    EXPECT_EQ(outputter.frees[0]._allocatedSize, -64);
    EXPECT_EQ(outputter.frees[0]._requestedSize, 0u);
    EXPECT_EQ(outputter.frees[0]._statId, 0u) << "no tracked node";
    EXPECT_EQ(outputter.frees[1]._statId, 5u);
    EXPECT_EQ(outputter.frees[1]._frame, 13u);
    EXPECT_FALSE(logger.hasLogToFlush());
}

// The call order was allocation, free, allocation. Even so, flush outputs the whole allocation
// buffer first and only then the deallocation buffer.
TEST_F(LoggingTracker, FlushHandsAllAllocationsBeforeAnyDeallocation)
{
    char block[8];
    tracker.trackMemoryAllocation(1, 8, block, 8, block, 0, nullptr);
    tracker.trackMemoryDeallocation(1, 8, block, block, nullptr);
    tracker.trackMemoryAllocation(2, 8, block, 8, block, 0, nullptr);
    EXPECT_TRUE(logger.hasLogToFlush());
    logger.flush();
    EXPECT_EQ(outputter.calls, (std::vector<std::string>{"alloc 1", "alloc 2", "free 1"}));
}

// The capture skips the tracker's own frames: the innermost frame is the reporting function.
__attribute__((noinline)) void reportFromHere(MemoryTracker& tracker, void* block)
{
    tracker.trackMemoryAllocation(1, 8, block, 8, block, 0, nullptr);
    asm volatile("" ::: "memory"); // keeps the call from becoming a tail call
}

TEST_F(LoggingTracker, CallStacksStartAtTheReportingFunctionAndDropOuterFrames)
{
    char block[8];
    reportFromHere(tracker, block);
    logger.flush();
    ASSERT_EQ(outputter.allocs.size(), 1u);
    const mvl::StackCapture& stack = outputter.allocs[0]._stack;
    ASSERT_GT(stack.count, 1u);
    // The return address lies inside reportFromHere (a short function); under the sanitizers
    // their backtrace interceptor adds a frame of its own before it.
    const uintptr_t start = reinterpret_cast<uintptr_t>(&reportFromHere);
    // Under the sanitizers, the reporting function's frame sits at index 1 instead of 0.
    const unsigned int first = mvltest::kSanitized ? 1 : 0;
    const uintptr_t returnAddress = reinterpret_cast<uintptr_t>(stack.frames[first]);
    EXPECT_GT(returnAddress, start);
    // 128 bytes is taken as a bound on the size of the short function reportFromHere.
    EXPECT_LT(returnAddress, start + 128);

    // Dropping outer frames shortens the stack by as many.
    const unsigned int full = stack.count;
    // Logging is disabled and the tracker uninitialized before it is initialized again, this time
    // dropping 2 outer frames.
    tracker.disableAllocationLogging();
    tracker.uninitialize();
    ASSERT_TRUE(tracker.initialize(&frames, 4, 2));
    // The same logger buffers are used again, so this record becomes the second entry in
    // outputter.allocs.
    tracker.enableAllocationLogging(logger.getAllocationLogBuffer(),
                                    logger.getDeallocationLogBuffer());
    reportFromHere(tracker, block);
    logger.flush();
    ASSERT_EQ(outputter.allocs.size(), 2u);
    EXPECT_EQ(outputter.allocs[1]._stack.count, full - 2);
}

TEST(MemoryTrackerTest, ConsoleListingOfLiveBlocksSkipsTheRTTIRecords)
{
    MemoryTracker tracker;
    ASSERT_TRUE(tracker.initialize(nullptr, 4, 0));
    char blocks[3][32];
    void* nodes[3];
    // Sizes 32, 33 and 34 mark the three records in the printed text. The middle record carries
    // the RTTI statistics identifier.
    const unsigned int statIds[3] = {0, mvl::kRTTIAllocatorStatId, 15};
    for (unsigned long i = 0; i < 3; ++i)
        tracker.trackMemoryAllocation(i + 1, 32 + i, blocks[i], 8, blocks[i] + 8, statIds[i],
                                      &nodes[i]);
    mvl::TimeResolver timeResolver;
    mvl::StackResolver stackResolver;
    testing::internal::CaptureStdout();
    tracker.outputTrackedAllocationsToDebugConsole(timeResolver, stackResolver);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find(": 32 bytes allocated (8 bytes requested)"), std::string::npos)
        << printed;
    // The 33-byte block has the RTTI identifier, so it is left out of the listing.
    EXPECT_EQ(printed.find(": 33 bytes allocated"), std::string::npos) << printed;
    EXPECT_LT(printed.find(": 34 bytes allocated"), printed.find(": 32 bytes allocated"))
        << "most recent first";
    EXPECT_NE(printed.find(" : from function "), std::string::npos) << "with resolved stacks";
    // The blocks are freed with their nodes so that the list is empty before uninitialize.
    for (unsigned long i = 0; i < 3; ++i)
        tracker.trackMemoryDeallocation(i + 1, 32 + i, blocks[i], blocks[i] + 8, nodes[i]);
    tracker.uninitialize();
}

TEST(MemoryTrackerTest, AttachedToTheHeapAllocatorItSeesTheBlocksAllocatedWhileAttached)
{
    mvl::MemoryAllocatorMalloc allocator;
    MemoryTracker tracker;
    ASSERT_TRUE(tracker.initialize(nullptr, 8, 0));
    // This block is allocated before the tracker is attached, so the tracker never sees it.
    void* before = allocator.allocate(10, 1, 0);

    allocator.setMemoryTracker(&tracker, true);
    EXPECT_EQ(allocator.getMemoryTracker(), &tracker);
    void* listed = allocator.allocate(10, 1, 4);
    void* aligned = allocator.allocate(100, 64, 4);
    // The 10 bytes at alignment 1 count as 36, and the 100 bytes at alignment 64 count as 188,
    // giving 224.
    EXPECT_EQ(tracker.getAllocatedSize(), 36 + 188);
    EXPECT_EQ(tracker.getAllocationCount(), 2);
    MemoryAllocationCapture live[4];
    ASSERT_EQ(tracker.copyTrackedAllocations(live, 4), 2u);
    // The aligned block is the more recent, so it is listed first.
    EXPECT_EQ(live[0]._returnedPointer, aligned);
    EXPECT_EQ(live[0]._allocatedSize, 188);
    EXPECT_EQ(live[0]._requestedSize, 100u);
    EXPECT_EQ(live[0]._statId, 4u);
    EXPECT_EQ(live[1]._returnedPointer, listed);
    EXPECT_TRUE(allocator.isValidAlloc(listed));

    // A block from before the tracker is not reported when freed.
    allocator.deallocate(before, 0);
    // The count stays at 2 because the tracker never saw this block allocated.
    EXPECT_EQ(tracker.getAllocationCount(), 2);
    allocator.deallocate(listed, 4);
    EXPECT_EQ(tracker.getAllocationCount(), 1);
    EXPECT_EQ(tracker.copyTrackedAllocations(live, 4), 1u);

    // Totals only: counted, not listed.
    allocator.setMemoryTracker(&tracker, false);
    // With the list turned off, this block raises the count to 2 but is not listed.
    void* counted = allocator.allocate(10, 1, 0);
    EXPECT_EQ(tracker.getAllocationCount(), 2);
    EXPECT_EQ(tracker.copyTrackedAllocations(live, 4), 1u);

    // Detached: the frees of blocks reported earlier are not reported either.
    allocator.setMemoryTracker(nullptr, false);
    // The allocator is detached, so this free is not reported and the count stays at 2.
    allocator.deallocate(counted, 0);
    EXPECT_EQ(tracker.getAllocationCount(), 2);

    // A new run of the tracker ignores the node left in the header of the old run's block.
    allocator.setMemoryTracker(&tracker, true);
    // The tracker is started again while still attached. The aligned block's header still holds a
    // node from the earlier run, and the free below must not touch the new list.
    tracker.uninitialize();
    ASSERT_TRUE(tracker.initialize(nullptr, 8, 0));
    allocator.deallocate(aligned, 4);
    EXPECT_EQ(tracker.copyTrackedAllocations(live, 4), 0u);
    allocator.setMemoryTracker(nullptr, false);
    // The allocator's own statistics show that every block allocated under identifiers 4 and 0 has
    // been freed.
    EXPECT_EQ(allocator.getMemoryStats().getAllocationCount(4), 0);
    EXPECT_EQ(allocator.getMemoryStats().getAllocationCount(0), 0);
    tracker.uninitialize();
}

} // namespace
