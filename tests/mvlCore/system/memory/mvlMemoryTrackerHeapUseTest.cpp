// A tracked allocation takes nothing from the C heap beyond its own block, with the live list and
// full logging on. The test executable counts the C heap calls of the calling thread by
// replacing malloc and its kin (not under the sanitizers, which replace them themselves).
#include "mvlCore/system/memory/mvlMemoryAllocatorMalloc.h"
#include "mvlCore/system/memory/mvlMemoryLogger.h"
#include "mvlCore/system/memory/mvlMemoryTracker.h"
#include "mvlMemoryTestSupport.h"

#include <cstdlib>
#include <gtest/gtest.h>

#ifndef MVL_TEST_SANITIZED

namespace
{
thread_local bool t_counting = false;
thread_local unsigned int t_heapCalls = 0;

void count()
{
    if (t_counting)
        ++t_heapCalls;
}
} // namespace

extern "C"
{
    void* __libc_malloc(size_t size);
    void* __libc_calloc(size_t count, size_t size);
    void* __libc_realloc(void* p, size_t size);
    void* __libc_memalign(size_t align, size_t size);

    void* malloc(size_t size)
    {
        count();
        return __libc_malloc(size);
    }
    void* calloc(size_t count_, size_t size)
    {
        count();
        return __libc_calloc(count_, size);
    }
    void* realloc(void* p, size_t size)
    {
        count();
        return __libc_realloc(p, size);
    }
    void* aligned_alloc(size_t align, size_t size)
    {
        count();
        return __libc_memalign(align, size);
    }
    int posix_memalign(void** out, size_t align, size_t size)
    {
        count();
        *out = __libc_memalign(align, size);
        return *out != nullptr ? 0 : 12; // ENOMEM
    }
}

namespace
{

TEST(MemoryTrackerHeapUseTest, TrackedAllocationsTakeOnlyTheirOwnBlock)
{
    mvl::MemoryAllocatorMalloc allocator;
    mvl::MemoryTracker tracker;
    mvl::TimeFrameCounter frames;
    mvltest::RecordingOutputter outputter;
    mvl::MemoryLogger logger(nullptr);
    ASSERT_TRUE(tracker.initialize(&frames, 16, 0));
    ASSERT_TRUE(logger.initialize(16, &outputter));
    tracker.enableAllocationLogging(logger.getAllocationLogBuffer(),
                                    logger.getDeallocationLogBuffer());
    allocator.setMemoryTracker(&tracker, true);
    // The thread's first allocation makes its statistics shard: outside the count.
    allocator.deallocate(allocator.allocate(8, 1, 0), 0);
    logger.flush();

    void* blocks[8];
    t_heapCalls = 0;
    t_counting = true;
    for (void*& block : blocks)
        block = allocator.allocate(48, 16, 2);
    for (void* block : blocks)
        allocator.deallocate(block, 2);
    t_counting = false;
    EXPECT_EQ(t_heapCalls, 8u) << "one malloc per block, nothing else";

    logger.flush();
    EXPECT_EQ(outputter.allocs.size(), 9u);
    EXPECT_EQ(outputter.frees.size(), 9u);
    allocator.setMemoryTracker(nullptr, false);
    tracker.disableAllocationLogging();
    logger.uninitialize();
    tracker.uninitialize();
}

} // namespace

#endif
