// Job scheduler: dispatch order, job slots, queries, start and stop.
#include "mvlCore/system/thread/mvlJobScheduler.h"

#include <atomic>
#include <csignal>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace
{

using mvl::jobid_t;
using mvl::JobScheduler;

// Holds a job on its worker until the test opens the gate. started tells the test that the job has
// begun, and finished tells it that the job returned.
struct Gate
{
    std::atomic<bool> started{false};
    std::atomic<bool> open{false};
    std::atomic<bool> finished{false};
};

// Spins with yields until open is set, then marks finished. A worker running this job is busy
// until the test releases it.
void waitAtGate(void* arg)
{
    Gate& gate = *static_cast<Gate*>(arg);
    gate.started.store(true);
    while (!gate.open.load())
    {
        mvl::yieldCurrentThread();
    }
    gate.finished.store(true);
}

void doNothing(void*) {}

// Stores the id of the thread that ran the job into the threadid_t at arg. Tests compare these ids
// to see which jobs shared a worker thread.
void recordThread(void* arg)
{
    *static_cast<mvl::threadid_t*>(arg) = mvl::getCurrentThreadId();
}

// The argument is in milliseconds; TimesBracketTheJob expects at least 10,000,000 ns between this
// job's start and end times.
void sleepTenMilliseconds(void*)
{
    mvl::sleepCurrentThread(10);
}

// Busy-polls with yields, because the scheduler is only queried here and offers no blocking wait.
void waitUntilDone(const JobScheduler& scheduler, jobid_t id)
{
    while (!scheduler.isJobDone(id))
    {
        mvl::yieldCurrentThread();
    }
}

class JobSchedulerTest : public testing::Test
{
protected:
    // Uninitialize runs even when an ASSERT ends the test early. Destroying a scheduler that is
    // still initialised is fatal, as DestroyingAnInitialisedSchedulerIsFatal shows.
    void TearDown() override { _scheduler.uninitialize(); }

    JobScheduler _scheduler;
};

// Jobs are assigned by submission count, not by how busy a worker is. The gated job takes worker
// 0, then job i goes to worker i % workers. With 3 workers, jobs 1 to 7 go to workers 1, 2, 0, 1,
// 2, 0, 1, even though worker 0 is stuck.
TEST_F(JobSchedulerTest, JobsGoToWorkersInTurnWhateverTheirLoad)
{
    for (unsigned int workers : {1u, 2u, 3u})
    {
        SCOPED_TRACE(workers);
        ASSERT_TRUE(_scheduler.initialize(workers, 16));
        // Worker 0 is kept busy; the turn order does not change.
        Gate gate;
        jobid_t blocked;
        ASSERT_TRUE(_scheduler.requestJobProcessing(waitAtGate, &gate, blocked));
        EXPECT_EQ(_scheduler.getJobWorkerIndex(blocked), 0);
        // 2 * workers + 2 jobs give each worker at least two of jobs 1 onwards. With 3 workers
        // there are 8 ids, index 0 being the gated job.
        const unsigned int jobCount = 2 * workers + 2;
        std::vector<jobid_t> ids(jobCount);
        // ranOn[0] is never written; index 0 belongs to the gated job, which records nothing.
        std::vector<mvl::threadid_t> ranOn(jobCount, 0);
        for (unsigned int i = 1; i < jobCount; ++i)
        {
            ASSERT_TRUE(_scheduler.requestJobProcessing(recordThread, &ranOn[i], ids[i]));
            EXPECT_EQ(_scheduler.getJobWorkerIndex(ids[i]), int32_t(i % workers));
        }
        // The gate opens only after every request is made, so the jobs queued on worker 0 behind
        // the gated job cannot finish earlier.
        gate.open.store(true);
        for (unsigned int i = 1; i < jobCount; ++i)
        {
            waitUntilDone(_scheduler, ids[i]);
        }
        // The jobs really went to those workers: each worker is one thread of its own.
        for (unsigned int i = 1; i < jobCount; ++i)
        {
            for (unsigned int k = 1; k < jobCount; ++k)
            {
                // Two jobs must have run on the same thread exactly when they share a worker
                // index. This shows each worker is a distinct thread and that the reported index
                // is the real one.
                EXPECT_EQ(ranOn[i] == ranOn[k], i % workers == k % workers) << i << " " << k;
            }
        }
        // Uninitialised before the next iteration initialises the scheduler again with a different
        // worker count.
        _scheduler.uninitialize();
    }
}

// Four slots: the ids are 0 to 3, a fifth request is refused, and releasing a finished job frees
// its slot.
TEST_F(JobSchedulerTest, FullSlotsRefuseAJobUntilADoneJobIsReleased)
{
    ASSERT_TRUE(_scheduler.initialize(2, 4));
    EXPECT_EQ(_scheduler.getJobRequestCountMax(), 4u);
    std::vector<jobid_t> ids;
    for (int i = 0; i < 4; ++i)
    {
        jobid_t id = mvl::kInvalidJobId;
        ASSERT_TRUE(_scheduler.requestJobProcessing(doNothing, nullptr, id));
        EXPECT_EQ(id, jobid_t(i)); // slots are handed out in index order
        ids.push_back(id);
    }
    // 77 is a sentinel; a refused request must not write its out-parameter.
    jobid_t refused = 77;
    EXPECT_FALSE(_scheduler.canProcessJob());
    EXPECT_FALSE(_scheduler.requestJobProcessing(doNothing, nullptr, refused));
    EXPECT_EQ(refused, 77u);

    // A slot can only be released once its job is done. So the test waits first, then expects the
    // freed id 2 back because it is the only free slot.
    waitUntilDone(_scheduler, ids[2]);
    EXPECT_TRUE(_scheduler.releaseJobRequest(ids[2]));
    EXPECT_TRUE(_scheduler.canProcessJob());
    jobid_t reused;
    ASSERT_TRUE(_scheduler.requestJobProcessing(doNothing, nullptr, reused));
    EXPECT_EQ(reused, ids[2]);
    EXPECT_FALSE(_scheduler.canProcessJob());

    // Every slot can be released once done and then taken again.
    for (jobid_t id : {ids[0], ids[1], reused, ids[3]})
    {
        waitUntilDone(_scheduler, id);
        EXPECT_TRUE(_scheduler.releaseJobRequest(id));
    }
    for (int i = 0; i < 4; ++i)
    {
        jobid_t id;
        EXPECT_TRUE(_scheduler.requestJobProcessing(doNothing, nullptr, id));
    }
}

// With one worker, the queued job sits behind the gated job. Neither may give up its slot while
// unfinished, and the refusal must not leak a free slot.
TEST_F(JobSchedulerTest, UnfinishedJobKeepsItsSlot)
{
    ASSERT_TRUE(_scheduler.initialize(1, 4));
    Gate gate;
    jobid_t running;
    jobid_t queued;
    ASSERT_TRUE(_scheduler.requestJobProcessing(waitAtGate, &gate, running));
    ASSERT_TRUE(_scheduler.requestJobProcessing(doNothing, nullptr, queued));
    // Waiting for running to start makes the isJobDone check about a job that is running, not one
    // still waiting for its worker.
    while (!_scheduler.isJobRunning(running))
    {
        mvl::yieldCurrentThread();
    }
    EXPECT_FALSE(_scheduler.isJobDone(running));
    EXPECT_FALSE(_scheduler.isJobRunning(queued));
    EXPECT_FALSE(_scheduler.isJobDone(queued));

    // Releasing an unfinished job, whether running or only queued, returns false and leaves its
    // worker index in place.
    EXPECT_FALSE(_scheduler.releaseJobRequest(running));
    EXPECT_FALSE(_scheduler.releaseJobRequest(queued));
    EXPECT_EQ(_scheduler.getJobWorkerIndex(running), 0);
    EXPECT_EQ(_scheduler.getJobWorkerIndex(queued), 0);
    // Two slots are still free: the refused releases put nothing back on the free list.
    jobid_t third;
    jobid_t fourth;
    jobid_t fifth;
    // Two slots are held, so the third and fourth requests fill the remaining two and the fifth is
    // refused.
    EXPECT_TRUE(_scheduler.requestJobProcessing(doNothing, nullptr, third));
    EXPECT_TRUE(_scheduler.requestJobProcessing(doNothing, nullptr, fourth));
    EXPECT_FALSE(_scheduler.requestJobProcessing(doNothing, nullptr, fifth));

    gate.open.store(true);
    waitUntilDone(_scheduler, running);
    EXPECT_FALSE(_scheduler.isJobRunning(running));
    EXPECT_TRUE(gate.finished.load());
    // Now finished, the same release that was refused before succeeds.
    EXPECT_TRUE(_scheduler.releaseJobRequest(running));
    // Every other slot is taken, so the released one is alone in the free list and may be asked.
    EXPECT_EQ(_scheduler.getJobWorkerIndex(running), -1);
}

// With two workers, sleeper goes to worker 0 and quick to worker 1, so they run in parallel. Times
// are in nanoseconds: 10 ms is 10,000,000.
TEST_F(JobSchedulerTest, TimesBracketTheJob)
{
    ASSERT_TRUE(_scheduler.initialize(2, 8));
    jobid_t sleeper;
    jobid_t quick;
    ASSERT_TRUE(_scheduler.requestJobProcessing(sleepTenMilliseconds, nullptr, sleeper));
    ASSERT_TRUE(_scheduler.requestJobProcessing(doNothing, nullptr, quick));
    waitUntilDone(_scheduler, sleeper);
    waitUntilDone(_scheduler, quick);
    EXPECT_GE(_scheduler.getJobEndTime(sleeper) - _scheduler.getJobStartTime(sleeper), 10000000u);
    EXPECT_LE(_scheduler.getJobStartTime(quick), _scheduler.getJobEndTime(quick));
}

// Only the all-bits-set value is invalid, so 0xFFFFFFFE, one below it, is still a valid id.
TEST(JobSchedulerIdTest, AllBitsSetIsNoJob)
{
    EXPECT_FALSE(mvl::isValidJobId(mvl::kInvalidJobId));
    EXPECT_FALSE(mvl::isValidJobId(0xFFFFFFFFu));
    EXPECT_TRUE(mvl::isValidJobId(0));
    EXPECT_TRUE(mvl::isValidJobId(0xFFFFFFFEu));
}

// 5 is a sentinel showing that a refused request leaves the id untouched, both before any
// initialize and after an uninitialize.
TEST_F(JobSchedulerTest, UninitialisedSchedulerRefusesJobs)
{
    jobid_t id = 5;
    EXPECT_FALSE(_scheduler.canProcessJob());
    EXPECT_FALSE(_scheduler.requestJobProcessing(doNothing, nullptr, id));
    EXPECT_EQ(id, 5u);
    _scheduler.uninitialize(); // harmless when not initialised
    ASSERT_TRUE(_scheduler.initialize(2, 4));
    _scheduler.uninitialize();
    EXPECT_FALSE(_scheduler.requestJobProcessing(doNothing, nullptr, id));
    // Uninitialize resets the worker count to 0, and requests are refused again.
    EXPECT_EQ(_scheduler.getWorkerCount(), 0u);
}

// Even rounds stop the workers right after they are created with no job submitted. Odd rounds
// submit one job at once; the captureless lambda converts to the plain function pointer the
// scheduler takes.
TEST_F(JobSchedulerTest, SubmitOrStopRightAfterInitialize)
{
    for (int round = 0; round < 20; ++round)
    {
        ASSERT_TRUE(_scheduler.initialize(4, 8));
        if (round % 2 == 0)
        {
            _scheduler.uninitialize();
            continue;
        }
        int value = 0;
        jobid_t id;
        ASSERT_TRUE(_scheduler.requestJobProcessing([](void* arg) { *static_cast<int*>(arg) = 42; },
                                                    &value, id));
        waitUntilDone(_scheduler, id);
        EXPECT_EQ(value, 42);
        _scheduler.uninitialize();
    }
}

// One worker runs the gated job with three more queued behind it. Uninitialize is called while the
// gated job still waits, and another thread opens the gate 20 ms later.
TEST_F(JobSchedulerTest, UninitializeWaitsForTheRunningJob)
{
    ASSERT_TRUE(_scheduler.initialize(1, 8));
    Gate gate;
    jobid_t id;
    ASSERT_TRUE(_scheduler.requestJobProcessing(waitAtGate, &gate, id));
    for (int i = 0; i < 3; ++i)
    {
        jobid_t queued;
        ASSERT_TRUE(_scheduler.requestJobProcessing(doNothing, nullptr, queued));
    }
    // Waiting for started makes sure the job is already inside the worker, not still queued, when
    // uninitialize begins.
    while (!gate.started.load())
    {
        mvl::yieldCurrentThread();
    }
    std::thread opener(
        [&gate]
        {
            mvl::sleepCurrentThread(20);
            gate.open.store(true);
        });
    _scheduler.uninitialize();
    // The worker thread has ended, so the job it was running has returned.
    EXPECT_TRUE(gate.finished.load());
    // The opener thread must be joined before it goes out of scope, or std::thread terminates the
    // program.
    opener.join();
}

// Fatal paths, each in a fresh process that owns its worker threads.
class JobSchedulerDeathTest : public testing::Test
{
protected:
    // The threadsafe style runs each death test in a freshly executed copy of the test binary, so
    // the child does not inherit the parent's threads.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// The scheduler goes out of scope still initialised, and its destructor asserts that the worker
// threads were already torn down.
TEST_F(JobSchedulerDeathTest, DestroyingAnInitialisedSchedulerIsFatal)
{
    EXPECT_EXIT(
        {
            JobScheduler scheduler;
            scheduler.initialize(1, 2);
        },
        testing::KilledBySignal(SIGTRAP), "Morvel assert failed: _threads == NULL");
}

// Both slots are taken, the first is released once after it is done, and the second release of the
// same id is what fires the assertion.
TEST_F(JobSchedulerDeathTest, ReleasingASlotTwiceIsFatal)
{
    // With every other slot taken the released one would be the whole free list, and a second
    // release would link it to itself.
    EXPECT_EXIT(
        {
            JobScheduler scheduler;
            scheduler.initialize(1, 2);
            jobid_t first;
            jobid_t second;
            scheduler.requestJobProcessing(doNothing, nullptr, first);
            scheduler.requestJobProcessing(doNothing, nullptr, second);
            waitUntilDone(scheduler, first);
            scheduler.releaseJobRequest(first);
            scheduler.releaseJobRequest(first);
        },
        testing::KilledBySignal(SIGTRAP),
        "Morvel assert failed: request._workerIndex < _workerCount");
}

// Each case runs in its own child with the gated job running and never released. The expected
// report is a regular expression, hence the escaped parentheses. Destroying the still-initialised
// scheduler would also end in SIGTRAP, so only the report shows which assertion fired.
TEST_F(JobSchedulerDeathTest, BadIdsAndEarlyTimeQueriesAreFatal)
{
    struct Case
    {
        const char* name;
        // The second argument carries the id of the running gated job, for the cases that query
        // it.
        void (*call)(JobScheduler&, jobid_t running);
        const char* report;
    };
    const Case cases[] = {
        {"release out of range", [](JobScheduler& s, jobid_t) { s.releaseJobRequest(4); },
         "jobIndex < _jobBufferCount"},
        {"done query of no job", [](JobScheduler& s, jobid_t) { s.isJobDone(mvl::kInvalidJobId); },
         "jobIndex < _jobBufferCount"},
        {"start time of a running job", [](JobScheduler& s, jobid_t id) { s.getJobStartTime(id); },
         "atomicLoadAcquireBool\\(job._isRunning\\) == false"},
        {"end time of a running job", [](JobScheduler& s, jobid_t id) { s.getJobEndTime(id); },
         "atomicLoadAcquireBool\\(job._isRunning\\) == false"},
    };
    // With four slots, id 4 is one past the last valid index, and kInvalidJobId is far past it, so
    // both fail the range assertion.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(
            {
                JobScheduler scheduler;
                scheduler.initialize(1, 4);
                Gate gate;
                jobid_t id;
                scheduler.requestJobProcessing(waitAtGate, &gate, id);
                while (!scheduler.isJobRunning(id))
                {
                    mvl::yieldCurrentThread();
                }
                c.call(scheduler, id);
            },
            testing::KilledBySignal(SIGTRAP), std::string("Morvel assert failed: ") + c.report);
    }
}

} // namespace
