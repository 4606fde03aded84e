// The heap allocator and the registry used from many threads at once.
#include "mvlCore/system/memory/mvlMemoryAllocatorMalloc.h"
#include "mvlCore/system/thread/mvlThreadSlot.h"
#include "mvlCore/system/thread/mvlThreading.h"
#include "mvlMemoryTestSupport.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace
{

using mvltest::runThreads;

// Relies on a block layout of a 24-byte header, then 16-bit 0xFADE padding words up to the
// returned pointer. The loop steps back over the padding and stops at the first other word, taken
// as the header's last two bytes. The id is read from the 8 bytes that start 16 bytes before the
// header ends (offset 8 of the header).
uint64_t allocationIdOf(const void* p)
{
    const unsigned char* word = static_cast<const unsigned char*>(p) - 2;
    uint16_t value;
    while (memcpy(&value, word, 2), value == 0xFADE)
        word -= 2;
    uint64_t id;
    memcpy(&id, word + 2 - 24 + 8, sizeof(id));
    return id;
}

TEST(MemoryAllocatorConcurrencyTest, IdsAreUniqueAndStatisticsBalanceAcrossThreads)
{
    constexpr unsigned int kThreads = 8;
    constexpr unsigned int kBlocks = 2000;
    mvl::MemoryAllocatorMalloc allocator;
    std::vector<std::vector<uint64_t>> ids(kThreads);
    std::vector<int64_t> peakBytes(kThreads, 0);
    runThreads(kThreads,
               [&](unsigned int index)
               {
                   // Only three statistic ids for eight threads, so several threads update each id
                   // at once.
                   const unsigned int statId = index % 3;
                   std::vector<void*> live;
                   for (unsigned int i = 0; i < kBlocks; ++i)
                   {
                       // Sizes run from 16 to 255; for example, i = 1 on thread 0 gives 16 + 37 =
                       // 53.
                       size_t size = 16 + (i * 37 + index) % 240;
                       // Odd-numbered blocks ask for 16-byte alignment, so padding of several
                       // lengths is exercised.
                       void* p = allocator.allocate(size, (i % 2) ? 16 : 1, statId);
                       // The whole requested size is written, so the block has to provide every
                       // byte asked for.
                       memset(p, static_cast<int>(index), size);
                       ids[index].push_back(allocationIdOf(p));
                       live.push_back(p);
                       // A window of at most 64 live blocks: when the 65th arrives, the oldest is
                       // freed first.
                       if (live.size() > 64)
                       {
                           allocator.deallocate(live.front(), statId);
                           live.erase(live.begin());
                       }
                   }
                   for (void* p : live)
                       allocator.deallocate(p, statId);
               });

    std::vector<uint64_t> all;
    for (const std::vector<uint64_t>& threadIds : ids)
        all.insert(all.end(), threadIds.begin(), threadIds.end());
    std::sort(all.begin(), all.end());
    // 8 threads × 2000 blocks gives 16000 ids.
    ASSERT_EQ(all.size(), kThreads * kBlocks);
    // Threads take ids in blocks: unique, from 1, in order within a thread only.
    EXPECT_EQ(all.front(), 1u);
    for (const std::vector<uint64_t>& threadIds : ids)
        EXPECT_TRUE(std::is_sorted(threadIds.begin(), threadIds.end()));
    // Once sorted, no two neighbours are equal, so no id was handed out twice.
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
    for (unsigned int statId = 0; statId < 3; ++statId)
    {
        // Every block was freed, so each statistic returns to zero.
        EXPECT_EQ(allocator.getMemoryStats().getAllocatedBytes(statId), 0);
        EXPECT_EQ(allocator.getMemoryStats().getAllocationCount(statId), 0);
    }
}

// Blocks made on one set of threads and freed on another, with blocks left live in between:
// the statistics match a serial count at every quiet point, whichever thread's counters held
// each part. The second wave runs on new threads, which take over the first wave's slots.
TEST(MemoryAllocatorConcurrencyTest, StatisticsAreExactWhenNoAllocationIsInFlight)
{
    constexpr unsigned int kThreads = 8;
    constexpr unsigned int kBlocks = 3000;
    constexpr unsigned int kStatIds = 4;
    mvl::MemoryAllocatorMalloc allocator;
    std::vector<std::vector<void*>> kept(kThreads);
    std::vector<int64_t> bytes(kStatIds, 0);
    std::vector<int64_t> counts(kStatIds, 0);
    std::vector<std::vector<int64_t>> threadBytes(kThreads, std::vector<int64_t>(kStatIds, 0));
    std::vector<std::vector<int64_t>> threadCounts(kThreads, std::vector<int64_t>(kStatIds, 0));

    runThreads(kThreads,
               [&](unsigned int index)
               {
                   for (unsigned int i = 0; i < kBlocks; ++i)
                   {
                       // Consecutive blocks rotate over the four statistic ids, so each id is
                       // shared by all threads.
                       const unsigned int statId = (i + index) % kStatIds;
                       const size_t size = 1 + (i * 13 + index) % 300;
                       // Every third block asks for 32-byte alignment.
                       const size_t align = (i % 3 == 0) ? 32 : 1;
                       void* p = allocator.allocate(size, align, statId);
                       if (i % 4 == 0)
                       {
                           // Kept live for the second wave; 24 bytes of header and the padding
                           // up to the aligned pointer are counted too.
                           kept[index].push_back(p);
                           // Expected charge: size plus padding plus header, with padding 2 for
                           // alignment below 2. For example, size 10 at alignment 1 gives 10 + 2 +
                           // 24 = 36, and at alignment 32 gives 10 + 32 + 24 = 66.
                           threadBytes[index][statId] +=
                               static_cast<int64_t>(size + (align < 2 ? 2 : align) + 24);
                           ++threadCounts[index][statId];
                       }
                       else
                       {
                           allocator.deallocate(p, statId);
                       }
                   }
               });
    // Each thread filled its own counters, so the totals are added only after every thread has
    // joined.
    for (unsigned int index = 0; index < kThreads; ++index)
        for (unsigned int statId = 0; statId < kStatIds; ++statId)
        {
            bytes[statId] += threadBytes[index][statId];
            counts[statId] += threadCounts[index][statId];
        }
    for (unsigned int statId = 0; statId < kStatIds; ++statId)
    {
        SCOPED_TRACE(statId);
        EXPECT_EQ(allocator.getMemoryStats().getAllocatedBytes(statId), bytes[statId]);
        EXPECT_EQ(allocator.getMemoryStats().getAllocationCount(statId), counts[statId]);
    }

    // Each thread frees the blocks another thread made.
    runThreads(kThreads,
               [&](unsigned int index)
               {
                   // Each thread frees another thread's blocks; for example, thread 5 frees those
                   // of thread 0.
                   const unsigned int from = (index + 3) % kThreads;
                   for (size_t i = 0; i < kept[from].size(); ++i)
                       allocator.deallocate(kept[from][i],
                                            static_cast<unsigned int>((i * 4 + from) % kStatIds));
               });
    for (unsigned int statId = 0; statId < kStatIds; ++statId)
    {
        SCOPED_TRACE(statId);
        EXPECT_EQ(allocator.getMemoryStats().getAllocatedBytes(statId), 0);
        EXPECT_EQ(allocator.getMemoryStats().getAllocationCount(statId), 0);
    }
}

// More live threads than slots: the threads beyond them share counters and single ids, and
// nothing is lost or given twice.
TEST(MemoryAllocatorConcurrencyTest, ThreadsBeyondTheSlotsShareCountersWithoutLoss)
{
    // 40 more threads than slots, so some threads run without a slot of their own.
    constexpr unsigned int kThreads = mvl::kThreadSlotCount + 40;
    constexpr unsigned int kBlocks = 50;
    mvl::MemoryAllocatorMalloc allocator;
    std::vector<std::vector<uint64_t>> ids(kThreads);
    std::vector<void*> kept(kThreads);
    std::atomic<unsigned int> arrived{0};
    runThreads(kThreads,
               [&](unsigned int index)
               {
                   // All threads are alive at once, so the last ones find no free slot.
                   arrived.fetch_add(1);
                   while (arrived.load() < kThreads)
                       mvl::yieldCurrentThread();
                   for (unsigned int i = 0; i < kBlocks; ++i)
                   {
                       void* p = allocator.allocate(10, 1, 7);
                       ids[index].push_back(allocationIdOf(p));
                       allocator.deallocate(p, 7);
                   }
                   // Each thread leaves one 10-byte block live: 10 + 2 padding + 24 header = 36
                   // bytes.
                   kept[index] = allocator.allocate(10, 1, 7);
               });
    EXPECT_EQ(allocator.getMemoryStats().getAllocatedBytes(7), int64_t(kThreads) * 36);
    EXPECT_EQ(allocator.getMemoryStats().getAllocationCount(7), int64_t(kThreads));
    std::vector<uint64_t> all;
    for (const std::vector<uint64_t>& threadIds : ids)
        all.insert(all.end(), threadIds.begin(), threadIds.end());
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
    for (void* p : kept)
        allocator.deallocate(p, 7);
    EXPECT_EQ(allocator.getMemoryStats().getAllocatedBytes(7), 0);
    EXPECT_EQ(allocator.getMemoryStats().getAllocationCount(7), 0);
}

TEST(MemoryAllocatorConcurrencyTest, RegistryStaysConsistentUnderConcurrentChanges)
{
    constexpr unsigned int kThreads = 6;
    // Each thread registers and unregisters only its own allocator, while the others change the
    // registry at the same time.
    std::vector<mvl::MemoryAllocatorMalloc> allocators(kThreads);
    std::vector<unsigned int> wrongAnswers(kThreads, 0);
    runThreads(kThreads,
               [&](unsigned int index)
               {
                   mvl::MemoryAllocatorMalloc& own = allocators[index];
                   // Each thread asks findAllocator about this one block throughout its rounds.
                   void* p = own.allocate(8, 1, 0);
                   for (unsigned int round = 0; round < 300; ++round)
                   {
                       // Registration has to succeed each round, because the previous round ended
                       // with the allocator unregistered.
                       if (!mvl::registerAllocator(&own))
                           ++wrongAnswers[index];
                       // Every registered allocator answers for the block; the first in slot
                       // order must be one of them.
                       if (mvl::findAllocator(p) == nullptr)
                           ++wrongAnswers[index];
                       // Unregistration has to succeed, because this thread registered the
                       // allocator earlier in the same round.
                       if (!mvl::unregisterAllocator(&own))
                           ++wrongAnswers[index];
                   }
                   own.deallocate(p, 0);
               });
    for (unsigned int index = 0; index < kThreads; ++index)
        EXPECT_EQ(wrongAnswers[index], 0u) << "thread " << index;
    // After every thread has finished, none of the allocators is still registered.
    for (mvl::MemoryAllocatorMalloc& allocator : allocators)
        EXPECT_FALSE(mvl::unregisterAllocator(&allocator));
}

} // namespace
