// Job processor: running jobs on its thread, stopping, and the jobs it leaves queued.
#include "mvlCore/system/thread/mvlJobProcessor.h"

#include <atomic>
#include <csignal>
#include <gtest/gtest.h>

namespace
{

using mvl::jobdef_t;
using mvl::JobProcessor;

// Holds the worker inside a job until the test opens the gate; started tells the test that the
// worker has already popped this job, so anything enqueued afterwards has to wait in the queue.
struct GateJob
{
    std::atomic<bool> started{false};
    std::atomic<bool> open{false};
    int runs = 0;
};

// Counts the call, signals that it has started, then yields in a loop until the test stores true
// in open; runs shows how many times the worker invoked it.
void waitAtGate(void* arg)
{
    GateJob& gate = *static_cast<GateJob*>(arg);
    ++gate.runs;
    gate.started.store(true);
    while (!gate.open.load())
    {
        mvl::yieldCurrentThread();
    }
}

void countRun(void* arg)
{
    ++*static_cast<int*>(arg);
}

// Sets only the callback and its argument; every job is value-initialized with {} first, so its
// status flags start out false.
void setJob(jobdef_t& job, void (*function)(void*), void* argument)
{
    job._function = function;
    job._argument = argument;
}

// A true result from startTask is not enough, so this spins until the processor reports it is
// running; enqueueJob asserts on that state, as the death test shows.
void startAndWait(mvl::threaddef_t& thread, JobProcessor& processor)
{
    ASSERT_TRUE(mvl::startTask(thread, &processor));
    while (!processor.isRunningTask())
    {
        mvl::yieldCurrentThread();
    }
}

TEST(JobProcessorTest, RunsJobsInOrderAndMarksThemDone)
{
    JobProcessor processor;
    // 1048576 is 1024 * 1024 bytes, or 1 MiB.
    EXPECT_EQ(processor.getRequiredStackSize(), 1048576u);
    ASSERT_TRUE(processor.initialize(8));
    mvl::threaddef_t thread;
    startAndWait(thread, processor);

    int order[5] = {};
    int next = 0;
    struct Step
    {
        int* order;
        int* next;
        int value;
    } steps[5];
    jobdef_t jobs[5] = {};
    for (int i = 0; i < 5; ++i)
    {
        // Each Step lives on this test's stack and is passed by pointer, so it must outlive the
        // job that uses it.
        steps[i] = {order, &next, i};
        setJob(
            jobs[i],
            [](void* arg)
            {
                Step& step = *static_cast<Step*>(arg);
                // Only the single worker thread runs these writes, so next needs no atomics; the
                // slot a value lands in is the order in which the worker ran that job.
                step.order[(*step.next)++] = step.value;
            },
            &steps[i]);
        ASSERT_TRUE(processor.enqueueJob(&jobs[i]));
    }
    // Waiting on the last job alone is enough only if jobs run in queue order, which the final
    // loop then checks.
    while (!jobs[4]._isDone.load(std::memory_order_acquire))
    {
        mvl::yieldCurrentThread();
    }
    // With nothing left to run the worker settles into its idle poll, and still stops on request.
    while (!processor.isWaiting())
    {
        mvl::yieldCurrentThread();
    }
    ASSERT_TRUE(mvl::stopTask(thread, &processor));
    EXPECT_FALSE(processor.isWaiting());
    EXPECT_FALSE(processor.isRunningTask());
    processor.uninitialize();

    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(order[i], i);
        EXPECT_TRUE(jobs[i]._isDone.load());
        EXPECT_FALSE(jobs[i]._isRunning.load());
        // Equality is allowed because a very short job can start and end on the same clock
        // reading.
        EXPECT_LE(jobs[i]._startTime, jobs[i]._endTime);
    }
}

TEST(JobProcessorTest, StopFinishesTheRunningJobAndDropsQueuedOnes)
{
    JobProcessor processor;
    ASSERT_TRUE(processor.initialize(8));
    mvl::threaddef_t thread;
    startAndWait(thread, processor);

    GateJob gate;
    int laterRuns = 0;
    jobdef_t first = {};
    setJob(first, waitAtGate, &gate);
    jobdef_t second = {};
    setJob(second, countRun, &laterRuns);
    jobdef_t third = {};
    setJob(third, countRun, &laterRuns);
    ASSERT_TRUE(processor.enqueueJob(&first));
    // Waiting here makes sure first is already popped, so second and third sit in the queue when
    // the stop arrives.
    while (!gate.started.load())
    {
        mvl::yieldCurrentThread();
    }
    ASSERT_TRUE(processor.enqueueJob(&second));
    ASSERT_TRUE(processor.enqueueJob(&third));
    // The stop is requested before the gate opens, so the worker sees it before its next pop.
    processor.requestStopTask();
    gate.open.store(true);
    // joinThread is used instead of stopTask because the stop has already been requested.
    ASSERT_TRUE(mvl::joinThread(thread));

    EXPECT_EQ(gate.runs, 1);
    EXPECT_TRUE(first._isDone.load());
    EXPECT_EQ(laterRuns, 0);
    EXPECT_FALSE(second._isDone.load());
    EXPECT_FALSE(third._isDone.load());

    // A stopped processor can be set up and run again.
    processor.uninitialize();
    // The same processor and threaddef_t are reused, this time with a smaller capacity of 4.
    ASSERT_TRUE(processor.initialize(4));
    startAndWait(thread, processor);
    jobdef_t again = {};
    setJob(again, countRun, &laterRuns);
    ASSERT_TRUE(processor.enqueueJob(&again));
    while (!again._isDone.load(std::memory_order_acquire))
    {
        mvl::yieldCurrentThread();
    }
    ASSERT_TRUE(mvl::stopTask(thread, &processor));
    processor.uninitialize();
    // laterRuns is shared with the dropped jobs, so 1 means only again ran.
    EXPECT_EQ(laterRuns, 1);
}

TEST(JobProcessorTest, FullQueueRefusesTheJob)
{
    JobProcessor processor;
    // With capacity 2, once blocking has been popped, one more job fits and the next one is
    // refused.
    ASSERT_TRUE(processor.initialize(2));
    mvl::threaddef_t thread;
    startAndWait(thread, processor);

    GateJob gate;
    int runs = 0;
    jobdef_t blocking = {};
    setJob(blocking, waitAtGate, &gate);
    jobdef_t queued = {};
    setJob(queued, countRun, &runs);
    jobdef_t refused = {};
    setJob(refused, countRun, &runs);
    ASSERT_TRUE(processor.enqueueJob(&blocking));
    while (!gate.started.load())
    {
        mvl::yieldCurrentThread();
    }
    EXPECT_TRUE(processor.enqueueJob(&queued));
    EXPECT_FALSE(processor.enqueueJob(&refused));
    gate.open.store(true);
    while (!queued._isDone.load(std::memory_order_acquire))
    {
        mvl::yieldCurrentThread();
    }
    ASSERT_TRUE(mvl::stopTask(thread, &processor));
    processor.uninitialize();
    EXPECT_EQ(runs, 1);
}

TEST(JobProcessorTest, RefusesQueueCapacityThatIsNotAPowerOfTwo)
{
    JobProcessor processor;
    // The rejected capacity of 12 leaves the object usable, so the next initialize(16) succeeds.
    EXPECT_FALSE(processor.initialize(12));
    EXPECT_TRUE(processor.initialize(16));
    processor.uninitialize();
}

TEST(JobProcessorDeathTest, EnqueueOnStoppedProcessorIsFatal)
{
    JobProcessor processor;
    ASSERT_TRUE(processor.initialize(4));
    // The processor is initialized but its task is never started, so _isRunning is false and the
    // assert in enqueueJob fires in the child process.
    jobdef_t job{};
    EXPECT_EXIT(processor.enqueueJob(&job), testing::KilledBySignal(SIGTRAP),
                "Morvel assert failed: atomicLoadAcquireBool\\(_isRunning\\) == true");
    processor.uninitialize();
}

} // namespace
