// Job scheduler and job queue under load: every job runs once, in submission order per worker,
// and its results are visible to the submitter once it is done.
#include "mvlCore/system/thread/mvlJobQueue.h"
#include "mvlCore/system/thread/mvlJobScheduler.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

#if defined(__SANITIZE_THREAD__)
#define MVL_TEST_UNDER_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define MVL_TEST_UNDER_TSAN 1
#endif
#endif

namespace
{

using mvl::jobid_t;
using mvl::JobScheduler;

#ifdef MVL_TEST_UNDER_TSAN
constexpr uint32_t kLoadDivisor = 2;
#else
constexpr uint32_t kLoadDivisor = 1;
#endif

uint64_t mix(uint64_t x)
{
    x ^= x >> 31;
    x *= 0x9E3779B97F4A7C15ull;
    return x ^ (x >> 29);
}

// Per-worker execution log. Only the worker's own thread writes it, with plain stores: a job run
// by a second thread would show up as a data race under ThreadSanitizer.
struct WorkerLog
{
    std::vector<uint32_t> order;
    size_t count = 0;
};

struct JobRecord
{
    uint32_t seq;
    uint32_t worker;
    WorkerLog* log;
    uint32_t runs;
    uint64_t result;
};

void recordJob(void* arg)
{
    JobRecord& record = *static_cast<JobRecord*>(arg);
    ++record.runs;
    record.result = mix(record.seq);
    WorkerLog& log = record.log[record.worker];
    log.order[log.count++] = record.seq;
}

struct StressCase
{
    unsigned int workers;
    unsigned int slots;
    uint32_t jobs;
};

class JobSchedulerStressTest : public testing::TestWithParam<StressCase>
{
};

TEST_P(JobSchedulerStressTest, NoJobLostDuplicatedOrReorderedPerWorker)
{
    const StressCase param = GetParam();
    const uint32_t jobCount = param.jobs / kLoadDivisor;
    std::vector<WorkerLog> logs(param.workers);
    for (WorkerLog& log : logs)
    {
        log.order.assign(jobCount / param.workers + 1, UINT32_MAX);
    }
    std::vector<JobRecord> records(jobCount);

    JobScheduler scheduler;
    ASSERT_TRUE(scheduler.initialize(param.workers, param.slots));

    // In-flight ids, oldest first; the oldest is waited for and released when no slot is free.
    std::vector<jobid_t> inFlight(param.slots);
    size_t oldest = 0;
    size_t inFlightCount = 0;
    uint64_t checkedSum = 0;
    // Waits for the oldest job and releases it. Its result is read with plain loads right after
    // the job is seen done, before any other query: seeing it done must be enough for the job's
    // writes to be visible.
    auto retireOldest = [&](const JobRecord& done)
    {
        const jobid_t id = inFlight[oldest];
        while (!scheduler.isJobDone(id))
        {
            mvl::yieldCurrentThread();
        }
        checkedSum += done.result;
        EXPECT_LE(scheduler.getJobStartTime(id), scheduler.getJobEndTime(id));
        EXPECT_TRUE(scheduler.releaseJobRequest(id));
        oldest = (oldest + 1) % param.slots;
        --inFlightCount;
    };

    for (uint32_t seq = 0; seq < jobCount; ++seq)
    {
        JobRecord& record = records[seq];
        record = {seq, seq % param.workers, logs.data(), 0, 0};
        jobid_t id;
        while (!scheduler.requestJobProcessing(recordJob, &record, id))
        {
            ASSERT_GT(inFlightCount, 0u);
            retireOldest(records[seq - inFlightCount]);
        }
        ASSERT_EQ(scheduler.getJobWorkerIndex(id), int32_t(record.worker));
        inFlight[(oldest + inFlightCount) % param.slots] = id;
        ++inFlightCount;
    }
    while (inFlightCount > 0)
    {
        retireOldest(records[jobCount - inFlightCount]);
    }
    EXPECT_TRUE(scheduler.canProcessJob());
    scheduler.uninitialize();

    uint64_t expectedSum = 0;
    for (uint32_t seq = 0; seq < jobCount; ++seq)
    {
        ASSERT_EQ(records[seq].runs, 1u) << "job " << seq;
        ASSERT_EQ(records[seq].result, mix(seq)) << "job " << seq;
        expectedSum += mix(seq);
    }
    EXPECT_EQ(checkedSum, expectedSum);
    for (unsigned int w = 0; w < param.workers; ++w)
    {
        SCOPED_TRACE(w);
        const WorkerLog& log = logs[w];
        ASSERT_EQ(log.count, (jobCount + param.workers - 1 - w) / param.workers);
        for (size_t k = 0; k < log.count; ++k)
        {
            ASSERT_EQ(log.order[k], w + k * param.workers) << "position " << k;
        }
    }
}

// More workers than slots leaves most workers idle between their jobs, so that case is paced by the
// one-millisecond idle poll and kept short.
INSTANTIATE_TEST_SUITE_P(Loads, JobSchedulerStressTest,
                         testing::Values(StressCase{4, 64, 200000}, StressCase{3, 8, 60000},
                                         StressCase{8, 1024, 200000}, StressCase{1, 2, 20000},
                                         StressCase{16, 4, 4000}),
                         [](const testing::TestParamInfo<StressCase>& caseInfo)
                         {
                             return std::to_string(caseInfo.param.workers) + "Workers" +
                                    std::to_string(caseInfo.param.slots) + "Slots";
                         });

TEST(JobQueueConcurrencyTest, ConsumerSeesEveryItemOnceInOrder)
{
    // The queue only moves pointers; distinct addresses stand for distinct jobs.
    const uint32_t itemCount = 1000000 / kLoadDivisor;
    std::vector<mvl::jobdef_t> jobs(64);
    mvl::JobQueue queue;
    ASSERT_TRUE(queue.initialize(8));

    std::thread producer(
        [&]
        {
            for (uint32_t i = 0; i < itemCount; ++i)
            {
                while (!queue.tryPushJob(&jobs[i % jobs.size()]))
                {
                    std::this_thread::yield();
                }
            }
        });
    uint32_t received = 0;
    uint32_t misplaced = 0;
    while (received < itemCount)
    {
        mvl::jobdef_t* job = nullptr;
        if (!queue.tryPopJob(job))
        {
            std::this_thread::yield();
            continue;
        }
        misplaced += job != &jobs[received % jobs.size()] ? 1 : 0;
        ++received;
    }
    producer.join();
    mvl::jobdef_t* extra = nullptr;
    EXPECT_FALSE(queue.tryPopJob(extra));
    EXPECT_EQ(misplaced, 0u);
}

} // namespace
