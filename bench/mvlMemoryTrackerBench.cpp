// Allocate/free pairs of 16-256 bytes through the heap allocator with a memory tracker attached:
// totals only, with the live-block list, and with full logging (stack capture, time and frame,
// records pushed into the logger's rings and drained by the logging thread into an outputter
// that drops them), against the same allocator without a tracker, on 1 and 8 threads. Ends with
// the table of ratios to the untracked allocator.
#include "mvlBenchRatioReporter.h"
#include "mvlCore/system/log/mvlLogTask.h"
#include "mvlCore/system/memory/mvlMemoryAllocatorMalloc.h"
#include "mvlCore/system/memory/mvlMemoryLogger.h"
#include "mvlCore/system/memory/mvlMemoryOutputter.h"
#include "mvlCore/system/memory/mvlMemoryTracker.h"
#include "mvlCore/system/thread/mvlThreading.h"

#include <benchmark/benchmark.h>

namespace
{

constexpr size_t kSizes[16] = {16,  24,  32,  48,  64,  80,  96,  112,
                               128, 144, 160, 176, 192, 208, 224, 256};
constexpr unsigned int kStatId = 0;

// Takes the records on the logging thread and keeps nothing: the cost measured is the
// allocating threads'.
class DroppingOutputter : public mvl::MemoryOutputter
{
public:
    void uninitialize() override {}
    void start() override {}
    void outputAlloc(const mvl::MemoryAllocationCapture&) override {}
    void outputFree(const mvl::MemoryAllocationCapture&) override {}
    void stop() override {}
};

enum class Tracking
{
    None,
    Totals,
    LiveList,
    FullLogging
};

mvl::MemoryAllocatorMalloc* s_allocator = nullptr;
mvl::MemoryTracker* s_tracker = nullptr;
mvl::MemoryLogger* s_logger = nullptr;

template <Tracking kTracking> void pairs(benchmark::State& state)
{
    // The first thread sets the tracking up and takes it down; the benchmark's threads start
    // and stop their loops together.
    if (state.thread_index() == 0)
    {
        if (kTracking == Tracking::FullLogging)
            s_tracker->enableAllocationLogging(s_logger->getAllocationLogBuffer(),
                                               s_logger->getDeallocationLogBuffer());
        if (kTracking != Tracking::None)
            s_allocator->setMemoryTracker(s_tracker, kTracking != Tracking::Totals);
    }
    size_t i = static_cast<size_t>(state.thread_index());
    for (auto _ : state)
    {
        void* p = s_allocator->allocate(kSizes[i++ & 15], 1, kStatId);
        benchmark::DoNotOptimize(p);
        s_allocator->deallocate(p, kStatId);
    }
    if (state.thread_index() == 0)
    {
        s_allocator->setMemoryTracker(nullptr, false);
        s_tracker->disableAllocationLogging();
    }
    state.SetItemsProcessed(state.iterations());
}

} // namespace

int main(int argc, char** argv)
{
    mvl::MemoryAllocatorMalloc allocator;
    mvl::MemoryTracker tracker;
    DroppingOutputter outputter;
    mvl::MemoryLogger logger(&allocator);
    tracker.initialize(nullptr, 1024, 0);
    logger.initialize(1 << 16, &outputter);
    mvl::LogTask task;
    task.initialize(0);
    task.addLogger(&logger);
    mvl::threaddef_t logThread;
    mvl::startTask(logThread, &task);
    s_allocator = &allocator;
    s_tracker = &tracker;
    s_logger = &logger;

    for (int threads : {1, 8})
    {
        benchmark::RegisterBenchmark("pairs/untracked", pairs<Tracking::None>)
            ->Threads(threads)
            ->UseRealTime();
        benchmark::RegisterBenchmark("pairs/totals", pairs<Tracking::Totals>)
            ->Threads(threads)
            ->UseRealTime();
        benchmark::RegisterBenchmark("pairs/liveList", pairs<Tracking::LiveList>)
            ->Threads(threads)
            ->UseRealTime();
        benchmark::RegisterBenchmark("pairs/fullLogging", pairs<Tracking::FullLogging>)
            ->Threads(threads)
            ->UseRealTime();
    }
    benchmark::Initialize(&argc, argv);
    mvlbench::RatioReporter reporter("/untracked", {"/totals", "/liveList", "/fullLogging"},
                                     "tracked / untracked heap allocator");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    mvl::stopTask(logThread, &task);
    logger.uninitialize();
    tracker.uninitialize();
    return 0;
}
