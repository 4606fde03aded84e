// The heap allocator against plain malloc/free: allocate/deallocate pairs of 16-256 bytes, with no
// other block live and with 1,024 live blocks per thread, on 1 and 8 threads. Ends with a table of
// time ratios (heap allocator / malloc, and malloc with shared atomic statistics, the design the
// allocator's per-thread counters replaced) of each pair of runs.
#include "mvlBenchRatioReporter.h"
#include "mvlCore/system/memory/mvlMemoryAllocator.h"

#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace
{

// Request sizes cycled through: 16 to 256 bytes.
constexpr size_t kSizes[16] = {16,  24,  32,  48,  64,  80,  96,  112,
                               128, 144, 160, 176, 192, 208, 224, 256};
constexpr unsigned int kStatId = 0;
constexpr size_t kLiveBlocks = 1024;

struct Malloc
{
    static void* allocate(size_t size) { return malloc(size); }
    static void deallocate(void* p) { free(p); }
};

// The library's shared heap allocator, held by every thread as a host holds its default allocator.
mvl::MemoryAllocator* s_heapAllocator = nullptr;

struct HeapAllocator
{
    static void* allocate(size_t size) { return s_heapAllocator->allocate(size, 1, kStatId); }
    static void deallocate(void* p) { s_heapAllocator->deallocate(p, kStatId); }
};

// malloc/free plus five atomic read-modify-writes per pair (an id, bytes and count up, bytes and
// count down) on shared counters: the floor of the cost of statistics shared by all threads.
struct alignas(16) SharedCounters
{
    std::atomic<int64_t> bytes{0};
    std::atomic<int64_t> count{0};
};
alignas(64) std::atomic<uint64_t> s_id{1};
alignas(64) SharedCounters s_counters;

struct MallocWithAtomics
{
    static void* allocate(size_t size)
    {
        s_id.fetch_add(1, std::memory_order_relaxed);
        s_counters.bytes.fetch_add(static_cast<int64_t>(size), std::memory_order_relaxed);
        s_counters.count.fetch_add(1, std::memory_order_relaxed);
        return malloc(size);
    }
    static void deallocate(void* p)
    {
        s_counters.bytes.fetch_sub(16, std::memory_order_relaxed);
        s_counters.count.fetch_sub(1, std::memory_order_relaxed);
        free(p);
    }
};

template <typename Source> void pairs(benchmark::State& state)
{
    size_t i = static_cast<size_t>(state.thread_index());
    for (auto _ : state)
    {
        void* p = Source::allocate(kSizes[i++ & 15]);
        benchmark::DoNotOptimize(p);
        Source::deallocate(p);
    }
    state.SetItemsProcessed(state.iterations());
}

template <typename Source> void pairsWithLiveBlocks(benchmark::State& state)
{
    std::vector<void*> live(kLiveBlocks);
    for (size_t k = 0; k < kLiveBlocks; ++k)
        live[k] = Source::allocate(kSizes[k & 15]);
    size_t i = 0;
    for (auto _ : state)
    {
        size_t slot = i % kLiveBlocks;
        Source::deallocate(live[slot]);
        live[slot] = Source::allocate(kSizes[(i * 7) & 15]);
        benchmark::DoNotOptimize(live[slot]);
        ++i;
    }
    for (void* p : live)
        Source::deallocate(p);
    state.SetItemsProcessed(state.iterations());
}

} // namespace

int main(int argc, char** argv)
{
    s_heapAllocator = mvl::useCoreDefaultAllocator();
    for (int threads : {1, 8})
    {
        benchmark::RegisterBenchmark("pairs/malloc", pairs<Malloc>)
            ->Threads(threads)
            ->UseRealTime();
        benchmark::RegisterBenchmark("pairs/heapAllocator", pairs<HeapAllocator>)
            ->Threads(threads)
            ->UseRealTime();
        benchmark::RegisterBenchmark("pairs/mallocWithAtomics", pairs<MallocWithAtomics>)
            ->Threads(threads)
            ->UseRealTime();
        benchmark::RegisterBenchmark("live1024/malloc", pairsWithLiveBlocks<Malloc>)
            ->Threads(threads)
            ->UseRealTime();
        benchmark::RegisterBenchmark("live1024/heapAllocator", pairsWithLiveBlocks<HeapAllocator>)
            ->Threads(threads)
            ->UseRealTime();
    }
    benchmark::Initialize(&argc, argv);
    mvlbench::RatioReporter reporter("/malloc", {"/heapAllocator", "/mallocWithAtomics"},
                                     "heap allocator / malloc");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
