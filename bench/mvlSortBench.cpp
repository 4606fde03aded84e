// mvlQuickSort beside the first-element-pivot quicksort it replaced and std::sort, on ints in
// random, descending, nearly sorted (sorted with one element appended) and organ-pipe order.
// The replaced sort is quadratic on the last three, so it runs only up to 20000 elements.
#include "mvlCore/system/containers/mvlAlgorithm.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <random>
#include <utility>
#include <vector>

namespace
{

// The replaced sort: the first element is the pivot, elements strictly less are moved to the
// front part, recursion on the smaller side, an ascending range left as it is.
template <typename It> void quickSortBefore(It first, It last)
{
    using std::swap;
    while (last - first > 1)
    {
        It probe = first;
        while (probe + 1 != last && !(*(probe + 1) < *probe))
            ++probe;
        if (probe + 1 == last)
            return;
        It frontEnd = first;
        for (It it = first + 1; it != last; ++it)
        {
            if (*it < *first)
            {
                ++frontEnd;
                swap(*frontEnd, *it);
            }
        }
        swap(*first, *frontEnd);
        It pivot = frontEnd;
        if (pivot - first < last - (pivot + 1))
        {
            quickSortBefore(first, pivot);
            first = pivot + 1;
        }
        else
        {
            quickSortBefore(pivot + 1, last);
            last = pivot;
        }
    }
}

enum Shape
{
    Random,
    Descending,
    NearlySorted,
    OrganPipe
};

std::vector<int> input(Shape shape, int count)
{
    std::vector<int> values(static_cast<size_t>(count));
    std::mt19937 random(2024);
    for (int i = 0; i < count; ++i)
    {
        switch (shape)
        {
        case Random:
            values[i] = static_cast<int>(random() >> 1);
            break;
        case Descending:
            values[i] = count - i;
            break;
        case NearlySorted:
            values[i] = i + 1;
            break;
        case OrganPipe:
            values[i] = i < count / 2 ? i : count - i;
            break;
        }
    }
    if (shape == NearlySorted)
        values.back() = 0;
    return values;
}

struct Before
{
    template <typename It> static void sort(It first, It last) { quickSortBefore(first, last); }
};
struct Now
{
    template <typename It> static void sort(It first, It last) { mvl::mvlQuickSort(first, last); }
};
struct Standard
{
    template <typename It> static void sort(It first, It last) { std::sort(first, last); }
};

// Arguments: shape, element count.
template <typename Sorter> void sortInts(benchmark::State& state)
{
    const std::vector<int> values =
        input(static_cast<Shape>(state.range(0)), static_cast<int>(state.range(1)));
    std::vector<int> work;
    for (auto _ : state)
    {
        state.PauseTiming();
        work = values;
        state.ResumeTiming();
        Sorter::sort(work.begin(), work.end());
        benchmark::DoNotOptimize(work.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(1));
}

void shapes(benchmark::internal::Benchmark* b, bool large)
{
    b->ArgNames({"shape", "n"});
    for (int shape : {Random, Descending, NearlySorted, OrganPipe})
    {
        b->Args({shape, 1000});
        b->Args({shape, 20000});
        if (large)
            b->Args({shape, 200000});
    }
}

BENCHMARK_TEMPLATE(sortInts, Before)
    ->Apply([](benchmark::internal::Benchmark* b) { shapes(b, false); });
BENCHMARK_TEMPLATE(sortInts, Now)
    ->Apply([](benchmark::internal::Benchmark* b) { shapes(b, true); });
BENCHMARK_TEMPLATE(sortInts, Standard)
    ->Apply([](benchmark::internal::Benchmark* b) { shapes(b, true); });

} // namespace

BENCHMARK_MAIN();
