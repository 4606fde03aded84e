// Block layout, statistics and ids of the heap allocator, proxies, the named allocators and the
// allocator registry.
#include "mvlCore/system/memory/mvlMemoryAllocator.h"

#include "mvlCore/mvlCoreC.h"
#include "mvlCore/system/memory/mvlMemoryAllocatorMalloc.h"
#include "mvlCore/system/memory/mvlProxyAllocator.h"

#include <csignal>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// The refused-allocation test needs malloc to return null instead of reporting the request.
// Exported: the sanitizer runtime looks the hook up by name, past the hidden-visibility default.
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options()
{
    return "allocator_may_return_null=1";
}
#endif

namespace
{

using mvl::MemoryAllocatorMalloc;

// Mirrors the 24-byte header these tests expect at the start of each heap block: the whole block
// size in bytes, the allocator's allocation id, and a word that must read zero.
struct BlockHeader
{
    uint64_t allocatedSize;
    uint64_t allocationId;
    uint64_t zero;
};

// Copies through memcpy so the computed address is read without alignment or aliasing assumptions
// about a uint64_t-typed object living there.
BlockHeader readHeader(const void* blockStart)
{
    BlockHeader header;
    memcpy(&header, blockStart, sizeof(header));
    return header;
}

// Reads two bytes in host order at any address, used to find the padding marker word that sits
// between the header and the caller's bytes.
uint16_t wordAt(const unsigned char* at)
{
    uint16_t word;
    memcpy(&word, at, sizeof(word));
    return word;
}

// With alignment 1 the expected block is 10 + 1 + 24 + 1 = 36 bytes: a 24-byte header, one 2-byte
// padding word and the 10 caller bytes, so the header starts 26 bytes before p.
TEST(MemoryAllocatorMallocTest, BlockOfTenBytesHasHeaderOnePaddingWordAndCountsWhole)
{
    MemoryAllocatorMalloc allocator;
    const unsigned int statId = 7;
    unsigned char* p = static_cast<unsigned char*>(allocator.allocate(10, 1, statId));
    ASSERT_NE(p, nullptr);
    // malloc blocks are 16-byte aligned, so the user pointer lands 26 bytes in.
    const unsigned char* block = p - 26;
    BlockHeader header = readHeader(block);
    EXPECT_EQ(header.allocatedSize, 36u);
    EXPECT_EQ(header.allocationId, 1u);
    EXPECT_EQ(header.zero, 0u);
    // The one padding word directly before p must hold the marker, which isValidAlloc and the
    // padding walk in the next test depend on.
    EXPECT_EQ(wordAt(block + 24), 0xFADE);
    // Statistics count the whole 36-byte block rather than the 10 requested bytes, and only under
    // the given stat id: the neighbouring id stays at zero.
    EXPECT_EQ(allocator.getMemoryStats().getAllocatedBytes(statId), 36);
    EXPECT_EQ(allocator.getMemoryStats().getAllocationCount(statId), 1);
    EXPECT_EQ(allocator.getMemoryStats().getAllocatedBytes(statId + 1), 0);
    memset(p, 0xAB, 10); // the caller's bytes are all usable
    allocator.deallocate(p, statId);
    // Deallocating under the same stat id subtracts the whole block and one count, so both return
    // to zero.
    EXPECT_EQ(allocator.getMemoryStats().getAllocatedBytes(statId), 0);
    EXPECT_EQ(allocator.getMemoryStats().getAllocationCount(statId), 0);
}

TEST(MemoryAllocatorMallocTest, AlignmentsPadToTheNextMultipleAndDeallocateRestoresStatistics)
{
    struct Case
    {
        size_t size;
        size_t align;
    };
    // The cases include a zero size and an alignment of 6, which is not a power of two; all of
    // them must succeed and return a pointer that is a multiple of the alignment.
    const Case cases[] = {{100, 16}, {1, 2}, {0, 4}, {33, 8}, {64, 64}, {5, 6}, {7, 256}};
    MemoryAllocatorMalloc allocator;
    const unsigned int statId = 881;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "size " << c.size << " align " << c.align);
        unsigned char* p = static_cast<unsigned char*>(allocator.allocate(c.size, c.align, statId));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % c.align, 0u);
        EXPECT_TRUE(allocator.isValidAlloc(p));

        // Walk back over the padding to the header, as a reader of the layout would.
        const unsigned char* word = p - 2;
        unsigned int paddingWords = 0;
        // The walk stops at the header's last two bytes, which belong to the zero word and so can
        // never equal the marker; it cannot run past the header.
        while (wordAt(word) == 0xFADE)
        {
            word -= 2;
            ++paddingWords;
        }
        EXPECT_GE(paddingWords, 1u);
        // word points at the header's final two bytes, so adding 2 reaches the end of the 24-byte
        // header and subtracting 24 reaches the block start.
        const unsigned char* block = word + 2 - 24;
        BlockHeader header = readHeader(block);
        // For {100, 16} this gives 100 + 16 + 24 = 140 bytes. The one-byte term applies only to
        // alignment 1, which none of these cases use.
        EXPECT_EQ(header.allocatedSize, c.size + c.align + 24 + (c.align < 2 ? 1 : 0));
        EXPECT_EQ(header.zero, 0u);
        // The caller's bytes must end inside the block that the header reports.
        EXPECT_LE(static_cast<size_t>(p - block) + c.size, header.allocatedSize);
        EXPECT_EQ(allocator.getMemoryStats().getAllocatedBytes(statId),
                  static_cast<int64_t>(header.allocatedSize));
        EXPECT_EQ(allocator.getMemoryStats().getAllocationCount(statId), 1);

        // Freeing at the end of each case keeps the next case's statistics checks absolute rather
        // than cumulative.
        allocator.deallocate(p, statId);
        EXPECT_EQ(allocator.getMemoryStats().getAllocatedBytes(statId), 0);
        EXPECT_EQ(allocator.getMemoryStats().getAllocationCount(statId), 0);
    }
}

// Allocation ids belong to each allocator instance, so two allocators both start at 1, and
// getNextAllocationId reports the id the next allocation would take.
TEST(MemoryAllocatorMallocTest, IdsCountFromOnePerAllocator)
{
    MemoryAllocatorMalloc first;
    MemoryAllocatorMalloc second;
    void* a = first.allocate(8, 1, 0);
    void* b = first.allocate(8, 1, 0);
    void* c = second.allocate(8, 1, 0);
    // Alignment 1 again gives one padding word, so each header is at p - 26, as in the first test.
    EXPECT_EQ(readHeader(static_cast<char*>(a) - 26).allocationId, 1u);
    EXPECT_EQ(readHeader(static_cast<char*>(b) - 26).allocationId, 2u);
    EXPECT_EQ(readHeader(static_cast<char*>(c) - 26).allocationId, 1u);
    EXPECT_EQ(first.getNextAllocationId(), 3u);
    first.deallocate(a, 0);
    first.deallocate(b, 0);
    second.deallocate(c, 0);
}

TEST(MemoryAllocatorMallocTest, IsValidAllocLooksAtTheWordBeforeThePointer)
{
    MemoryAllocatorMalloc allocator;
    EXPECT_FALSE(allocator.isValidAlloc(nullptr));
    alignas(8) unsigned char foreign[8] = {};
    // The zeroed word before foreign + 2 is not the marker, so a pointer the allocator never
    // returned is rejected.
    EXPECT_FALSE(allocator.isValidAlloc(foreign + 2));
    void* p = allocator.allocate(16, 1, 3);
    EXPECT_TRUE(allocator.isValidAlloc(p));
    allocator.deallocate(p, 3);
}

TEST(MemoryAllocatorMallocTest, RefusedBlockReturnsNullAndCountsNothing)
{
    MemoryAllocatorMalloc allocator;
    const size_t refused[] = {
        size_t(1) << 62, // more than the address space: malloc says no
        SIZE_MAX - 26,   // a block of exactly SIZE_MAX bytes: malloc says no
        SIZE_MAX - 25,   // the block size would wrap around to 0
        SIZE_MAX,        // the block size would wrap around to 25
    };
    for (size_t size : refused)
    {
        SCOPED_TRACE(size);
        // Each refusal must return null and leave the byte total and count for stat id 4 at zero.
        EXPECT_EQ(allocator.allocate(size, 1, 4), nullptr);
        EXPECT_EQ(allocator.getMemoryStats().getAllocatedBytes(4), 0);
        EXPECT_EQ(allocator.getMemoryStats().getAllocationCount(4), 0);
    }
    // No id was used up by the refusals.
    void* p = allocator.allocate(1, 1, 4);
    // The first allocation that succeeds after the refusals still carries id 1.
    EXPECT_EQ(readHeader(static_cast<char*>(p) - 26).allocationId, 1u);
    allocator.deallocate(p, 4);
}

// Each failed assertion is expected to raise SIGTRAP and print its source file, function and
// condition, which EXPECT_EXIT matches as a regular expression against stderr.
TEST(MemoryAllocatorMallocDeathTest, BadAlignmentAndNullDeallocationAreFatal)
{
    MemoryAllocatorMalloc allocator;
    // Alignment 3 fails the divisibility check, while alignment 6 succeeded in the earlier
    // alignment test.
    EXPECT_EXIT(allocator.allocate(8, 3, 0), testing::KilledBySignal(SIGTRAP),
                "mvlMemoryAllocatorMalloc.cpp\\([0-9]+\\) : allocate\n\nMorvel assert failed: "
                "internalAlign % minAlign == 0");
    EXPECT_EXIT(allocator.allocate(8, 0, 0), testing::KilledBySignal(SIGTRAP),
                "Morvel assert failed: align != 0");
    EXPECT_EXIT(allocator.deallocate(nullptr, 0), testing::KilledBySignal(SIGTRAP),
                "mvlMemoryAllocatorMalloc.cpp\\([0-9]+\\) : deallocate\n\nMorvel assert failed: "
                "p != NULL");
    // kMemoryStatCount is the first stat id that is out of range.
    EXPECT_EXIT(allocator.allocate(8, 1, mvl::kMemoryStatCount), testing::KilledBySignal(SIGTRAP),
                "Morvel assert failed: statId < kMemoryStatCount");
}

// A host object built before the core default allocator is destroyed after it at exit, and
// frees its block then: the allocator must still work (its statistics must not be gone).
struct FreesAtExit
{
    // Stays null until the test stores a block; a null block is not freed.
    void* block = nullptr;
    ~FreesAtExit()
    {
        if (block != nullptr)
            mvl::getCoreDefaultAllocator()->deallocate(block, 3);
    }
};

TEST(MemoryAllocatorMallocDeathTest, CoreDefaultAllocatorOutlivesStaticDestructors)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe"); // a fresh process, allocator not yet built
    // The exit code is 0 only if the core allocator counts exactly the holder's block under stat
    // id 3 after the other thread has allocated and freed its own. holder is built before the
    // first getCoreDefaultAllocator call, so its destructor runs at exit after the allocator's.
    EXPECT_EXIT(
        {
            static FreesAtExit holder;
            holder.block = mvl::getCoreDefaultAllocator()->allocate(64, 16, 3);
            // Another thread's shard too: its slot's counters are freed with the allocator.
            std::thread(
                []
                {
                    mvl::getCoreDefaultAllocator()->deallocate(
                        mvl::getCoreDefaultAllocator()->allocate(8, 1, 3), 3);
                })
                .join();
            exit(mvl::getCoreDefaultAllocator()->getMemoryStats().getAllocationCount(3) == 1 ? 0
                                                                                             : 2);
        },
        testing::ExitedWithCode(0), "");
}

TEST(ProxyAllocatorTest, ForwardsUnderItsOwnStatisticsIdentifier)
{
    MemoryAllocatorMalloc target;
    mvl::ProxyAllocator proxy;
    EXPECT_FALSE(proxy.isValidAlloc(nullptr));
    // The proxy forwards to target and accounts everything under stat id 15.
    ASSERT_TRUE(proxy.initialize(&target, 15));
    void* p = proxy.allocate(10, 1, 3);
    ASSERT_NE(p, nullptr);
    // The caller's stat id 3 is ignored: the 36-byte block is counted under 15 in the target, and
    // the proxy's own statistics stay empty.
    EXPECT_EQ(target.getMemoryStats().getAllocatedBytes(15), 36);
    EXPECT_EQ(target.getMemoryStats().getAllocationCount(15), 1);
    EXPECT_EQ(target.getMemoryStats().getAllocationCount(3), 0);
    EXPECT_EQ(proxy.getMemoryStats().getAllocationCount(15), 0);
    EXPECT_EQ(proxy.getMemoryStats().getAllocationCount(3), 0);
    EXPECT_TRUE(proxy.isValidAlloc(p));
    // Deallocating under a different id, 99, still subtracts from 15, so the id passed to the
    // proxy's deallocate does not steer accounting.
    proxy.deallocate(p, 99);
    EXPECT_EQ(target.getMemoryStats().getAllocatedBytes(15), 0);
    EXPECT_EQ(target.getMemoryStats().getAllocationCount(15), 0);

    // After uninitialize the proxy has no target, and any allocation trips the assertion on the
    // target.
    proxy.uninitialize();
    EXPECT_EQ(proxy.getTargetAllocator(), nullptr);
    EXPECT_EXIT(proxy.allocate(1, 1, 0), testing::KilledBySignal(SIGTRAP),
                "Morvel assert failed: _targetAllocator != NULL");
}

TEST(NamedAllocatorsTest, StringAndRTTIAllocatorsProxyTheirTargetUnderFifteenAndTwelve)
{
    MemoryAllocatorMalloc target;
    struct Case
    {
        const char* name;
        void (*initialize)(mvl::MemoryAllocator*);
        void (*uninitialize)();
        mvl::MemoryAllocator* (*get)();
        unsigned int statId;
    };
    const Case cases[] = {
        {"string", mvl::initializeStringAllocator, mvl::uninitializeStringAllocator,
         mvl::getStringAllocator, 15},
        {"RTTI", mvl::initializeRTTIAllocator, mvl::uninitializeRTTIAllocator,
         mvl::getRTTIAllocator, 12},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each named allocator must still be null when this test starts and must be null again
        // after uninitialize.
        EXPECT_EQ(c.get(), nullptr);
        c.initialize(&target);
        mvl::MemoryAllocator* allocator = c.get();
        ASSERT_NE(allocator, nullptr);
        // The allocation passes stat id 0, yet the target counts it under the named allocator's
        // id.
        void* p = allocator->allocate(10, 1, 0);
        EXPECT_EQ(target.getMemoryStats().getAllocatedBytes(c.statId), 36);
        c.uninitialize();
        EXPECT_EQ(c.get(), nullptr);
        // The block outlives the proxy: it belongs to the target.
        EXPECT_TRUE(target.isValidAlloc(p));
        // The block is freed straight through the target, under the id it was counted under.
        target.deallocate(p, c.statId);
        EXPECT_EQ(target.getMemoryStats().getAllocatedBytes(c.statId), 0);
    }
}

TEST(DefaultAllocatorTest, CoreDefaultAllocatorIsOneHeapAllocatorForCAndCpp)
{
    // The default allocator stays null until something installs one, although the core allocator
    // can be obtained on demand and is the same object on every call.
    EXPECT_EQ(mvl::getDefaultAllocator(), nullptr);
    mvl::MemoryAllocator* core = mvl::getCoreDefaultAllocator();
    ASSERT_NE(core, nullptr);
    EXPECT_EQ(mvl::getCoreDefaultAllocator(), core);
    // The core allocator must be the malloc-backed heap allocator.
    EXPECT_NE(dynamic_cast<MemoryAllocatorMalloc*>(core), nullptr);

    // The C entry point both returns the core allocator and installs it as the default.
    EXPECT_EQ(mvlUseCoreDefaultAllocator(), core);
    EXPECT_EQ(mvl::getDefaultAllocator(), core);
    MemoryAllocatorMalloc own;
    mvl::setDefaultAllocator(&own);
    EXPECT_EQ(mvl::getDefaultAllocator(), &own);
    // useCoreDefaultAllocator replaces a custom default with the core allocator and returns it.
    EXPECT_EQ(mvl::useCoreDefaultAllocator(), core);
    EXPECT_EQ(mvl::getDefaultAllocator(), core);
    // Resetting to null keeps the installed default from pointing at the local allocator after it
    // goes out of scope.
    mvl::setDefaultAllocator(nullptr);
}

// Claims exactly the pointers it is told about, so the registry's answers can be told apart.
class ClaimingAllocator : public mvl::MemoryAllocator
{
public:
    // Never hands out memory; the class exists only to answer registry lookups.
    void* allocate(size_t, size_t, unsigned int) override { return nullptr; }
    void deallocate(void*, unsigned int) override {}
    // Claims the pointer stored in _claimed and the address of that field itself, so each instance
    // owns one distinct address even while _claimed is null. The null check keeps an unset
    // _claimed from claiming null.
    bool isValidAlloc(void* p) const override
    {
        return p != nullptr && (p == _claimed || p == &_claimed);
    }
    void* _claimed = nullptr;
};

// Empties the registry slots a test filled, whatever the test's outcome.
class AllocatorRegistryTest : public testing::Test
{
protected:
    // Unregisters repeatedly because one allocator may fill several slots and each call empties
    // only one.
    void TearDown() override
    {
        for (auto& allocator : _allocators)
            while (mvl::unregisterAllocator(allocator.get()))
            {
            }
    }
    // The fixture owns every allocator, so registered pointers stay valid until TearDown has
    // removed them.
    ClaimingAllocator* make()
    {
        _allocators.push_back(std::make_unique<ClaimingAllocator>());
        return _allocators.back().get();
    }
    std::vector<std::unique_ptr<ClaimingAllocator>> _allocators;
};

TEST_F(AllocatorRegistryTest, HoldsSixteenAndReusesAFreedSlot)
{
    // Fills every slot of the registry.
    for (unsigned int i = 0; i < mvl::kAllocatorRegistrySize; ++i)
        ASSERT_TRUE(mvl::registerAllocator(make())) << "slot " << i;
    ClaimingAllocator* seventeenth = make();
    EXPECT_FALSE(mvl::registerAllocator(seventeenth));
    // Unregistering an allocator that was never registered reports false.
    EXPECT_FALSE(mvl::unregisterAllocator(seventeenth));
    EXPECT_EQ(mvl::findAllocator(&seventeenth->_claimed), nullptr);
    for (unsigned int i = 0; i < mvl::kAllocatorRegistrySize; ++i)
        EXPECT_EQ(mvl::findAllocator(&_allocators[i]->_claimed), _allocators[i].get());

    // Emptying slot 5 frees room, and the next registration takes it.
    ASSERT_TRUE(mvl::unregisterAllocator(_allocators[5].get()));
    EXPECT_EQ(mvl::findAllocator(&_allocators[5]->_claimed), nullptr);
    ASSERT_TRUE(mvl::registerAllocator(seventeenth));
    EXPECT_EQ(mvl::findAllocator(&seventeenth->_claimed), seventeenth);
    // The registry is full again, so slot 5's former allocator cannot return.
    EXPECT_FALSE(mvl::registerAllocator(_allocators[5].get()));
}

TEST_F(AllocatorRegistryTest, FindAllocatorAnswersInSlotOrder)
{
    ClaimingAllocator* first = make();
    ClaimingAllocator* second = make();
    int shared = 0;
    first->_claimed = &shared;
    second->_claimed = &shared;
    // Nothing is registered yet, so no allocator answers even though both claim the pointer.
    EXPECT_EQ(mvl::findAllocator(&shared), nullptr);
    ASSERT_TRUE(mvl::registerAllocator(second));
    EXPECT_EQ(mvl::findAllocator(&shared), second);
    ASSERT_TRUE(mvl::registerAllocator(first));
    // second sits in slot 0 and first in slot 1, and the lookup answers from the lower slot.
    EXPECT_EQ(mvl::findAllocator(&shared), second);
    // Registration is by value: the same allocator may sit in two slots, and one unregister
    // empties only the first of them.
    ASSERT_TRUE(mvl::unregisterAllocator(second));
    ASSERT_TRUE(mvl::registerAllocator(second)); // slot 0 again
    ASSERT_TRUE(mvl::registerAllocator(second)); // slot 2
    // This empties slot 0, leaving first in slot 1 ahead of second's remaining copy in slot 2.
    ASSERT_TRUE(mvl::unregisterAllocator(second));
    EXPECT_EQ(mvl::findAllocator(&shared), first);
}

TEST_F(AllocatorRegistryTest, HeapAllocatorIsFoundForItsBlocks)
{
    MemoryAllocatorMalloc heap;
    // A non-claiming allocator fills an earlier slot, so the lookup must pass it and reach the
    // heap allocator through isValidAlloc.
    ASSERT_TRUE(mvl::registerAllocator(make()));
    ASSERT_TRUE(mvl::registerAllocator(&heap));
    void* p = heap.allocate(32, 16, 0);
    EXPECT_EQ(mvl::findAllocator(p), &heap);
    EXPECT_EQ(mvl::findAllocator(nullptr), nullptr);
    alignas(8) unsigned char foreign[8] = {};
    EXPECT_EQ(mvl::findAllocator(foreign + 2), nullptr);
    EXPECT_TRUE(mvl::unregisterAllocator(&heap));
    // After unregistering, the block is not found, but it still belongs to the heap allocator,
    // which frees it.
    EXPECT_EQ(mvl::findAllocator(p), nullptr);
    heap.deallocate(p, 0);
}

} // namespace
