// The memory tracker fed by the heap allocator from eight threads at once, with the live list and
// full logging drained by the logging thread: no record lost or doubled, every byte counted.
#include "mvlCore/system/log/mvlLogTask.h"
#include "mvlCore/system/memory/mvlMemoryAllocatorMalloc.h"
#include "mvlCore/system/memory/mvlMemoryLogger.h"
#include "mvlCore/system/memory/mvlMemoryTracker.h"
#include "mvlCore/system/thread/mvlThreading.h"
#include "mvlMemoryTestSupport.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <vector>

namespace
{

using mvltest::runThreads;

TEST(MemoryTrackerConcurrencyTest, EightThreadsLoseNoRecordAndCountEveryByte)
{
    // The test allocates 8 × 1500 = 12000 blocks in all. It keeps every tenth one, which is 150
    // per thread and 1200 in all. These kept blocks are the only ones still live when the threads
    // finish.
    constexpr unsigned int kThreads = 8;
    constexpr unsigned int kBlocks = 1500;
    constexpr unsigned int kKeptEvery = 10; // blocks left live at the end
    // The tracker keeps a live list of only 1000 nodes. The 1200 kept blocks alone outnumber it,
    // so some kept blocks must go unlisted.
    mvl::MemoryAllocatorMalloc allocator;
    mvl::MemoryTracker tracker;
    mvl::TimeFrameCounter frames;
    mvltest::RecordingOutputter outputter;
    mvl::MemoryLogger logger(nullptr);
    // Fewer nodes than blocks live at the peak and a small ring: the full cases are crossed.
    ASSERT_TRUE(tracker.initialize(&frames, 1000, 0));
    // Each of the logger's buffers is a ring of 64 cells. This is far fewer than the 12000
    // records, so the logging thread has to drain the rings while the threads run.
    ASSERT_TRUE(logger.initialize(64, &outputter));
    tracker.enableAllocationLogging(logger.getAllocationLogBuffer(),
                                    logger.getDeallocationLogBuffer());
    // The task drains the logger on its own thread, and it is started before the allocator reports
    // anything. If no thread drained a full ring, the reporting thread would wait indefinitely, as
    // the second test shows.
    mvl::LogTask task;
    ASSERT_TRUE(task.initialize(0));
    ASSERT_TRUE(task.addLogger(&logger));
    mvl::threaddef_t logThread;
    ASSERT_TRUE(mvl::startTask(logThread, &task));
    // Passing true also puts each block on the live list. Passing false would update the totals
    // only.
    allocator.setMemoryTracker(&tracker, true);

    // Each thread writes only the slot at its own index, so these vectors need no lock.
    std::vector<std::vector<void*>> kept(kThreads);
    std::vector<int64_t> keptBytes(kThreads, 0);
    std::vector<int64_t> allBytes(kThreads, 0);
    // At the peak the live list is full. The tracker then reports once on stderr, and the capture
    // keeps that report out of the test output.
    testing::internal::CaptureStderr(); // the one report of the full live list
    runThreads(kThreads,
               [&](unsigned int index)
               {
                   std::vector<void*> live;
                   for (unsigned int i = 0; i < kBlocks; ++i)
                   {
                       // Thread 0 moves the frame counter on every 100 blocks while the other
                       // threads read it as they record.
                       if (index == 0 && i % 100 == 0)
                           frames._frame.fetch_add(1);
                       // Sizes run from 1 to 200. For example, i = 1 on thread 2 gives 1 + (31 +
                       // 2) % 200 = 34.
                       const size_t size = 1 + (i * 31 + index) % 200;
                       // With alignment 1, the tracker counts the requested size plus 26 bytes, so
                       // 34 becomes 60. The attachment test in the other file expects 36 for 10
                       // bytes.
                       const int64_t blockBytes = static_cast<int64_t>(size + 2 + 24);
                       // The thread index is passed as the statistics identifier.
                       void* p = allocator.allocate(size, 1, index);
                       allBytes[index] += blockBytes;
                       if (i % kKeptEvery == 0)
                       {
                           kept[index].push_back(p);
                           keptBytes[index] += blockBytes;
                           continue;
                       }
                       live.push_back(p);
                       // This window of 200 recent blocks frees the oldest block once it holds
                       // 201. Frees from all threads then interleave with allocations.
                       if (live.size() > 200)
                       {
                           allocator.deallocate(live.front(), index);
                           live.erase(live.begin());
                       }
                   }
                   // Emptying the window leaves only the kept blocks live.
                   for (void* p : live)
                       allocator.deallocate(p, index);
               });
    // The tracker is detached before the task stops. The checks below need every record to have
    // reached the outputter by the time stopTask returns.
    allocator.setMemoryTracker(nullptr, false);
    ASSERT_TRUE(mvl::stopTask(logThread, &task));
    testing::internal::GetCapturedStderr();

    int64_t expectedKeptBytes = 0, expectedAllBytes = 0;
    size_t keptCount = 0;
    for (unsigned int index = 0; index < kThreads; ++index)
    {
        expectedKeptBytes += keptBytes[index];
        expectedAllBytes += allBytes[index];
        keptCount += kept[index].size();
    }
    // The current values cover only what is still live, meaning the 1200 kept blocks.
    EXPECT_EQ(tracker.getAllocatedSize(), expectedKeptBytes);
    EXPECT_EQ(tracker.getAllocationCount(), static_cast<int64_t>(keptCount));
    // The totals never shrink on a free, so they count all 12000 blocks.
    EXPECT_EQ(tracker.getTotalAllocatedSize(), expectedAllBytes);
    EXPECT_EQ(tracker.getTotalAllocationCount(), int64_t(kThreads) * kBlocks);

    // Every allocation logged once, every deallocation once and for a logged allocation.
    std::map<uint64_t, int64_t> sizeOfId;
    // If emplace returns false, the id was already seen, which means a duplicated record.
    for (const mvl::MemoryAllocationCapture& record : outputter.allocs)
        EXPECT_TRUE(sizeOfId.emplace(record._allocationId, record._allocatedSize).second)
            << "allocation " << record._allocationId << " logged twice";
    // The test expects 12000 allocation records and 12000 − 1200 = 10800 free records.
    EXPECT_EQ(outputter.allocs.size(), size_t(kThreads) * kBlocks);
    EXPECT_EQ(outputter.frees.size(), size_t(kThreads) * kBlocks - keptCount);
    std::map<uint64_t, int> freed;
    int64_t freedBytes = 0;
    for (const mvl::MemoryAllocationCapture& record : outputter.frees)
    {
        // This is an ASSERT so that the operator[] on the next line cannot insert an entry for an
        // id that was never logged.
        ASSERT_EQ(sizeOfId.count(record._allocationId), 1u);
        // A deallocation record carries the negated size of its allocation.
        EXPECT_EQ(record._allocatedSize, -sizeOfId[record._allocationId]);
        EXPECT_EQ(++freed[record._allocationId], 1);
        // The recorded size is negative, so subtracting it adds the freed bytes.
        freedBytes -= record._allocatedSize;
    }
    EXPECT_EQ(freedBytes, expectedAllBytes - expectedKeptBytes);

    // The live list holds kept blocks only (those that found a node), each once.
    std::vector<mvl::MemoryAllocationCapture> live(keptCount + 1);
    // The buffer has one slot more than there are kept blocks.
    const size_t listed = tracker.copyTrackedAllocations(live.data(), live.size());
    // Some kept blocks found no free node while the list was full. Window blocks also count as
    // untracked, so the sum may exceed the number of kept blocks.
    EXPECT_GE(listed + tracker.getUntrackedAllocationCount(), keptCount);
    std::vector<void*> keptPointers;
    for (const std::vector<void*>& threadKept : kept)
        keptPointers.insert(keptPointers.end(), threadKept.begin(), threadKept.end());
    std::sort(keptPointers.begin(), keptPointers.end());
    std::vector<void*> listedPointers;
    for (size_t i = 0; i < listed; ++i)
    {
        // Each listed block must be a kept one, because freeing a window block removed it from the
        // list.
        EXPECT_TRUE(
            std::binary_search(keptPointers.begin(), keptPointers.end(), live[i]._returnedPointer));
        listedPointers.push_back(live[i]._returnedPointer);
    }
    std::sort(listedPointers.begin(), listedPointers.end());
    // Sorting brings any repeated pointer next to its twin, so adjacent_find finding nothing means
    // no block is listed twice.
    EXPECT_EQ(std::adjacent_find(listedPointers.begin(), listedPointers.end()),
              listedPointers.end());

    // The logging thread has stopped. Logging 1200 more frees into a 64-cell ring would therefore
    // leave the freeing thread waiting, so logging is turned off first.
    tracker.disableAllocationLogging();
    // The tracker is attached with the list on, so these frees remove the kept blocks' nodes from
    // the list.
    allocator.setMemoryTracker(&tracker, true);
    for (unsigned int index = 0; index < kThreads; ++index)
        for (void* p : kept[index])
            allocator.deallocate(p, index);
    allocator.setMemoryTracker(nullptr, false);
    // After the frees, the list must be empty and no bytes counted.
    EXPECT_EQ(tracker.copyTrackedAllocations(live.data(), live.size()), 0u);
    EXPECT_EQ(tracker.getAllocatedSize(), 0);
    logger.uninitialize();
    tracker.uninitialize();
}

// With the logging thread stopped, a ring of 4 cells takes 4 records; the thread reporting the
// fifth waits until a flush frees a cell, and nothing is lost.
TEST(MemoryTrackerConcurrencyTest, FullRingMakesTheReportingThreadWaitForAFlush)
{
    mvl::MemoryTracker tracker;
    mvltest::RecordingOutputter outputter;
    mvl::MemoryLogger logger(nullptr);
    // The tracker has one node, the ring has four cells, and no task runs. Records therefore stay
    // in the ring until flush is called.
    ASSERT_TRUE(tracker.initialize(nullptr, 1, 0));
    ASSERT_TRUE(logger.initialize(4, &outputter));
    tracker.enableAllocationLogging(logger.getAllocationLogBuffer(),
                                    logger.getDeallocationLogBuffer());
    char block[8];
    // These four records fill all four cells of the allocation ring.
    for (unsigned long id = 1; id <= 4; ++id)
        tracker.trackMemoryAllocation(id, 8, block, 8, block, 0, nullptr);

    std::atomic<bool> fifthDone{false};
    mvl::threaddef_t thread;
    // The lambda captures nothing, so it converts to a plain function pointer. Everything it needs
    // therefore reaches it through this struct.
    struct Fifth
    {
        mvl::MemoryTracker* tracker;
        char* block;
        std::atomic<bool>* done;
    } fifth{&tracker, block, &fifthDone};
    ASSERT_TRUE(mvl::createThread(
        thread,
        [](void* arg)
        {
            Fifth* f = static_cast<Fifth*>(arg);
            // This call cannot return while the ring has no free cell.
            f->tracker->trackMemoryAllocation(5, 8, f->block, 8, f->block, 0, nullptr);
            f->done->store(true);
        },
        &fifth, 0));
    // The fifth cannot finish while the ring is full (no time is asserted: it is only checked
    // after the reporting thread had many chances to run).
    for (int i = 0; i < 200; ++i)
        mvl::yieldCurrentThread();
    EXPECT_FALSE(fifthDone.load());
    // Each flush empties the ring, giving the waiting thread a cell. The loop stops once that
    // thread reports that it has finished.
    while (!fifthDone.load())
    {
        logger.flush();
        mvl::yieldCurrentThread();
    }
    ASSERT_TRUE(mvl::joinThread(thread));
    // Record 5 may still be in the ring after the join, so one last flush hands it over.
    logger.flush();
    std::vector<uint64_t> ids;
    for (const mvl::MemoryAllocationCapture& record : outputter.allocs)
        ids.push_back(record._allocationId);
    // The order 1 to 5 shows that the record that had to wait came last and that none was lost.
    EXPECT_EQ(ids, (std::vector<uint64_t>{1, 2, 3, 4, 5}));
    tracker.disableAllocationLogging();
    logger.uninitialize();
    tracker.uninitialize();
}

} // namespace
