// The heap allocator and the registry used from many threads at once.
#include "mvlCore/system/memory/mvlMemoryAllocatorMalloc.h"
#include "mvlCore/system/thread/mvlThreading.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace
{

void runThreads(unsigned int count, const std::function<void(unsigned int)>& body)
{
    struct Start
    {
        const std::function<void(unsigned int)>* body;
        unsigned int index;
    };
    std::vector<Start> starts(count);
    std::vector<mvl::threaddef_t> threads(count);
    for (unsigned int i = 0; i < count; ++i)
    {
        starts[i] = {&body, i};
        ASSERT_TRUE(mvl::createThread(
            threads[i],
            [](void* arg) { (*static_cast<Start*>(arg)->body)(static_cast<Start*>(arg)->index); },
            &starts[i], 0));
    }
    for (mvl::threaddef_t& thread : threads)
        ASSERT_TRUE(mvl::joinThread(thread));
}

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
                   const unsigned int statId = index % 3;
                   std::vector<void*> live;
                   for (unsigned int i = 0; i < kBlocks; ++i)
                   {
                       size_t size = 16 + (i * 37 + index) % 240;
                       void* p = allocator.allocate(size, (i % 2) ? 16 : 1, statId);
                       memset(p, static_cast<int>(index), size);
                       ids[index].push_back(allocationIdOf(p));
                       live.push_back(p);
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
    ASSERT_EQ(all.size(), kThreads * kBlocks);
    EXPECT_EQ(all.front(), 1u);
    EXPECT_EQ(all.back(), static_cast<uint64_t>(kThreads) * kBlocks);
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
    for (unsigned int statId = 0; statId < 3; ++statId)
    {
        EXPECT_EQ(allocator.getMemoryStats().getAllocatedBytes(statId), 0);
        EXPECT_EQ(allocator.getMemoryStats().getAllocationCount(statId), 0);
    }
}

TEST(MemoryAllocatorConcurrencyTest, RegistryStaysConsistentUnderConcurrentChanges)
{
    constexpr unsigned int kThreads = 6;
    std::vector<mvl::MemoryAllocatorMalloc> allocators(kThreads);
    std::vector<unsigned int> wrongAnswers(kThreads, 0);
    runThreads(kThreads,
               [&](unsigned int index)
               {
                   mvl::MemoryAllocatorMalloc& own = allocators[index];
                   void* p = own.allocate(8, 1, 0);
                   for (unsigned int round = 0; round < 300; ++round)
                   {
                       if (!mvl::registerAllocator(&own))
                           ++wrongAnswers[index];
                       // Every registered allocator answers for the block; the first in slot
                       // order must be one of them.
                       if (mvl::findAllocator(p) == nullptr)
                           ++wrongAnswers[index];
                       if (!mvl::unregisterAllocator(&own))
                           ++wrongAnswers[index];
                   }
                   own.deallocate(p, 0);
               });
    for (unsigned int index = 0; index < kThreads; ++index)
        EXPECT_EQ(wrongAnswers[index], 0u) << "thread " << index;
    for (mvl::MemoryAllocatorMalloc& allocator : allocators)
        EXPECT_FALSE(mvl::unregisterAllocator(&allocator));
}

} // namespace
