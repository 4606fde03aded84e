// Job scheduler: throughput of many tiny jobs against tbb::task_group running the same jobs, and
// the time from submitting one job on an idle scheduler until it is seen done.
#include "mvlCore/system/thread/mvlJobScheduler.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdint>
#include <ctime>
#include <random>
#include <tbb/global_control.h>
#include <tbb/task_arena.h>
#include <tbb/task_group.h>
#include <vector>

namespace
{

constexpr uint32_t kJobCount = 1000000;
// Job slots of the scheduler: enough to keep every worker's queue fed while the submitter releases.
constexpr unsigned int kJobSlots = 4096;

uint64_t nowNanoseconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint64_t(now.tv_sec) * 1000000000u + uint64_t(now.tv_nsec);
}

// Waits for a job: spinning for up to 50 us, then yielding the core. The submitter is the thread
// everything waits on, so it keeps its core through short waits; a longer wait lets the worker it
// waits for run even when the two share a core.
template <typename Condition> inline void waitUntil(Condition condition)
{
    if (condition())
    {
        return;
    }
    const uint64_t spinUntil = nowNanoseconds() + 50000;
    while (!condition())
    {
        if (nowNanoseconds() < spinUntil)
        {
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#endif
        }
        else
        {
            mvl::yieldCurrentThread();
        }
    }
}

// The job both sides run: a few arithmetic instructions on its argument, no shared memory.
inline void tinyWork(uint64_t x)
{
    x ^= x >> 31;
    x *= 0x9E3779B97F4A7C15ull;
    benchmark::DoNotOptimize(x ^ (x >> 29));
}

void tinyJob(void* arg)
{
    tinyWork(reinterpret_cast<uintptr_t>(arg));
}

// Submits every job, and when no slot is free waits for the oldest job and releases every done
// job from the oldest on; at the end waits for and releases the rest.
void runThroughScheduler(mvl::JobScheduler& scheduler, std::vector<mvl::jobid_t>& ring)
{
    const size_t mask = ring.size() - 1;
    size_t oldest = 0;
    size_t inFlight = 0;
    auto releaseDonePrefix = [&]
    {
        do
        {
            const mvl::jobid_t id = ring[oldest];
            waitUntil([&] { return scheduler.isJobDone(id); });
            scheduler.releaseJobRequest(id);
            oldest = (oldest + 1) & mask;
            --inFlight;
        } while (inFlight > 0 && scheduler.isJobDone(ring[oldest]));
    };
    for (uint32_t i = 0; i < kJobCount; ++i)
    {
        mvl::jobid_t id;
        while (!scheduler.requestJobProcessing(tinyJob, reinterpret_cast<void*>(uintptr_t(i)), id))
        {
            releaseDonePrefix();
        }
        ring[(oldest + inFlight) & mask] = id;
        ++inFlight;
    }
    while (inFlight > 0)
    {
        releaseDonePrefix();
    }
}

void BM_JobScheduler(benchmark::State& state)
{
    const unsigned int workers = unsigned(state.range(0));
    mvl::JobScheduler scheduler;
    scheduler.initialize(workers, kJobSlots);
    std::vector<mvl::jobid_t> ring(kJobSlots);
    for (auto _ : state)
    {
        runThroughScheduler(scheduler, ring);
    }
    scheduler.uninitialize();
    state.SetItemsProcessed(int64_t(state.iterations()) * kJobCount);
}

// TBB with the same thread count: `workers` worker threads plus the submitting thread, which
// TBB also lets run jobs while it waits.
void BM_TbbTaskGroup(benchmark::State& state)
{
    const int workers = int(state.range(0));
    tbb::global_control threads(tbb::global_control::max_allowed_parallelism, size_t(workers) + 1);
    tbb::task_arena arena(workers + 1);
    arena.initialize();
    for (auto _ : state)
    {
        arena.execute(
            []
            {
                tbb::task_group group;
                for (uint32_t i = 0; i < kJobCount; ++i)
                {
                    group.run([i] { tinyWork(i); });
                }
                group.wait();
            });
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kJobCount);
}

// Latency from submit to seen-done of one job while every worker sleeps in its idle poll. The
// pauses between samples are drawn at random so that submissions fall at every phase of the poll.
void BM_IdleSchedulerLatency(benchmark::State& state)
{
    const int samples = int(state.range(0));
    mvl::JobScheduler scheduler;
    scheduler.initialize(2, 64);
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> pauseMicroseconds(1500, 3500);
    std::vector<double> latencies;
    latencies.reserve(size_t(samples));
    for (auto _ : state)
    {
        latencies.clear();
        for (int s = 0; s < samples; ++s)
        {
            const int pause = pauseMicroseconds(random);
            timespec wait = {0, long(pause) * 1000};
            nanosleep(&wait, nullptr);
            const uint64_t start = nowNanoseconds();
            mvl::jobid_t id;
            scheduler.requestJobProcessing(tinyJob, nullptr, id);
            waitUntil([&] { return scheduler.isJobDone(id); });
            const uint64_t end = nowNanoseconds();
            scheduler.releaseJobRequest(id);
            latencies.push_back(double(end - start) / 1000.0);
        }
    }
    scheduler.uninitialize();
    std::sort(latencies.begin(), latencies.end());
    auto percentile = [&](double p) { return latencies[size_t(p * double(latencies.size() - 1))]; };
    state.counters["p50_us"] = percentile(0.50);
    state.counters["p90_us"] = percentile(0.90);
    state.counters["p99_us"] = percentile(0.99);
    state.counters["max_us"] = latencies.back();
}

// Latency of one job when the previous one has just finished: the worker is still polling
// closely and picks it up at once.
void BM_WarmSchedulerLatency(benchmark::State& state)
{
    mvl::JobScheduler scheduler;
    scheduler.initialize(1, 64);
    for (auto _ : state)
    {
        mvl::jobid_t id;
        scheduler.requestJobProcessing(tinyJob, nullptr, id);
        waitUntil([&] { return scheduler.isJobDone(id); });
        scheduler.releaseJobRequest(id);
    }
    scheduler.uninitialize();
}

} // namespace

int main(int argc, char** argv)
{
    // Interleaved so that both sides of each worker count meet the same machine load.
    for (int workers : {2, 4, 8})
    {
        benchmark::RegisterBenchmark("BM_JobScheduler", BM_JobScheduler)
            ->Arg(workers)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark("BM_TbbTaskGroup", BM_TbbTaskGroup)
            ->Arg(workers)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    benchmark::RegisterBenchmark("BM_IdleSchedulerLatency", BM_IdleSchedulerLatency)
        ->Arg(2000)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("BM_WarmSchedulerLatency", BM_WarmSchedulerLatency)
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
