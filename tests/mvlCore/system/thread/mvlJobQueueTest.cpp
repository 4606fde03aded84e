// Job queue: capacity, order, wrap-around and refused capacities.
#include "mvlCore/system/thread/mvlJobQueue.h"

#include "mvlCore/system/thread/mvlJobProcessor.h"

#include <csignal>
#include <gtest/gtest.h>
#include <vector>

namespace
{

using mvl::jobdef_t;
using mvl::JobQueue;

// Each capacity must accept exactly capacity - 1 jobs and refuse the next one. For capacity 4,
// three pushes succeed and the fourth fails. The accepted jobs must then pop back in the order
// they were pushed.
TEST(JobQueueTest, HoldsOneJobFewerThanItsCapacityInOrder)
{
    for (size_t capacity : {size_t(2), size_t(4), size_t(64)})
    {
        SCOPED_TRACE(capacity);
        std::vector<jobdef_t> jobs(capacity);
        JobQueue queue;
        ASSERT_TRUE(queue.initialize(capacity));
        EXPECT_EQ(queue.getCapacity(), capacity);
        for (size_t i = 0; i + 1 < capacity; ++i)
        {
            EXPECT_TRUE(queue.tryPushJob(&jobs[i]));
        }
        // The last element of jobs is the one push too many; it must be refused while capacity - 1
        // jobs are queued.
        EXPECT_FALSE(queue.tryPushJob(&jobs[capacity - 1]));
        for (size_t i = 0; i + 1 < capacity; ++i)
        {
            jobdef_t* job = nullptr;
            ASSERT_TRUE(queue.tryPopJob(job));
            EXPECT_EQ(job, &jobs[i]);
        }
        // A failed pop must leave its out-parameter alone. So it is preset to a known non-null
        // address rather than nullptr, which lets any write show.
        jobdef_t* untouched = &jobs[0];
        EXPECT_FALSE(queue.tryPopJob(untouched));
        EXPECT_EQ(untouched, &jobs[0]);
        queue.uninitialize();
        EXPECT_FALSE(queue.isInitialized());
    }
}

// A capacity of 4 holds three jobs, and a batch never exceeds three, so every push must succeed.
// The seven jobs do not divide evenly into the ring, so the expected address at any slot changes
// from one lap to the next.
TEST(JobQueueTest, KeepsOrderAcrossManyWrapArounds)
{
    std::vector<jobdef_t> jobs(7);
    JobQueue queue;
    ASSERT_TRUE(queue.initialize(4));
    size_t pushed = 0;
    size_t popped = 0;
    // Uneven batches move the full/empty boundary through every slot position.
    for (int round = 0; round < 100; ++round)
    {
        // The batch size cycles 1, 2, 3, so the queue's read and write positions advance by uneven
        // steps across the 100 rounds.
        const size_t batch = 1 + round % 3;
        for (size_t i = 0; i < batch; ++i)
        {
            ASSERT_TRUE(queue.tryPushJob(&jobs[pushed++ % jobs.size()]));
        }
        for (size_t i = 0; i < batch; ++i)
        {
            jobdef_t* job = nullptr;
            ASSERT_TRUE(queue.tryPopJob(job));
            ASSERT_EQ(job, &jobs[popped++ % jobs.size()]);
        }
    }
    jobdef_t* job = nullptr;
    EXPECT_FALSE(queue.tryPopJob(job));
}

TEST(JobQueueTest, RefusesCapacitiesThatAreNotPowersOfTwoOrTooLarge)
{
    // 3, 6, 100 and 0xFFFFFFFF are not powers of two; size_t(1) << 32 is a power of two that must
    // still be refused.
    const size_t refused[] = {3, 6, 100, 0xFFFFFFFFu, size_t(1) << 32};
    for (size_t capacity : refused)
    {
        SCOPED_TRACE(capacity);
        JobQueue queue;
        EXPECT_FALSE(queue.initialize(capacity));
        EXPECT_FALSE(queue.isInitialized());
        // A refused initialize must leave the queue exactly as unset as before, with a capacity of
        // 0.
        EXPECT_EQ(queue.getCapacity(), 0u);
    }
}

// A capacity of 1 is a power of two but is rejected by an assertion rather than by a false return.
// The assertion ends the child process with SIGTRAP and the given report.
TEST(JobQueueDeathTest, CapacityBelowTwoIsFatal)
{
    JobQueue queue;
    EXPECT_EXIT(queue.initialize(1), testing::KilledBySignal(SIGTRAP),
                "Morvel assert failed: elementCountMax >= 2");
}

} // namespace
