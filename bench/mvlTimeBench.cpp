// The cost of measuring: Timer start/stop and Progress updates beside an empty loop iteration.
#include "mvlCore/system/time/mvlProgress.h"
#include "mvlCore/system/time/mvlTimer.h"

#include <benchmark/benchmark.h>
#include <cstdint>

namespace
{

// Baseline: one iteration of the benchmark loop touching a counter.
void BM_EmptyLoop(benchmark::State& state)
{
    uint64_t counter = 0;
    for (auto _ : state)
    {
        ++counter;
        benchmark::DoNotOptimize(counter);
    }
}
BENCHMARK(BM_EmptyLoop);

void BM_TimerStartStop(benchmark::State& state)
{
    mvl::Timer timer(1000000);
    for (auto _ : state)
    {
        timer.start();
        double elapsed = timer.stop();
        benchmark::DoNotOptimize(elapsed);
    }
}
BENCHMARK(BM_TimerStartStop);

// Listens the way a progress bar does: one cheap call per event.
struct CountingListener : mvl::IProgressListener
{
    uint64_t events = 0;
    void onProgressEvent(const mvl::ProgressEvent&) override { ++events; }
};

// Counts one step per iteration. The step count is large, so almost every update only checks
// whether the percentage rose; one in a million crosses a percent and reaches the listeners.
void runSteps(benchmark::State& state, mvl::Progress& progress)
{
    progress.setMaximum(100000000);
    progress.start();
    for (auto _ : state)
    {
        ++progress;
        if (progress.getCurrent() == progress.getMaximum())
            progress.start();
    }
}

// One step of a long operation.
void BM_ProgressStep(benchmark::State& state)
{
    CountingListener listener;
    mvl::SmartPointer<mvl::Progress> progress = new mvl::Progress("load");
    progress->addListener(&listener);
    runSteps(state, *progress);
    benchmark::DoNotOptimize(listener.events);
}
BENCHMARK(BM_ProgressStep);

// The same step in a leaf under a root with two other children: rises climb to the root.
void BM_ProgressStepInTree(benchmark::State& state)
{
    CountingListener listener;
    mvl::SmartPointer<mvl::Progress> root = new mvl::Progress("repartition");
    mvl::SmartPointer<mvl::Progress> before = new mvl::Progress("load");
    mvl::SmartPointer<mvl::Progress> leaf = new mvl::Progress("entities");
    mvl::SmartPointer<mvl::Progress> after = new mvl::Progress("shaders");
    root->addChild(before, 1);
    root->addChild(leaf, 8);
    root->addChild(after, 1);
    root->addListener(&listener);
    leaf->addListener(&listener);
    runSteps(state, *leaf);
    benchmark::DoNotOptimize(listener.events);
}
BENCHMARK(BM_ProgressStepInTree);

} // namespace

BENCHMARK_MAIN();
