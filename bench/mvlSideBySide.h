// Timing of variants of the same work side by side in the same iterations, so that a noisy
// machine slows them alike.
#pragma once

#include <benchmark/benchmark.h>
#include <chrono>
#include <functional>
#include <malloc.h>
#include <string>
#include <utility>
#include <vector>

namespace mvlbench
{

// Runs each variant once per iteration, rotating their order, with the heap's free memory
// returned before each (each pays for the pages it needs, as a first load in a process does),
// and reports the mean time of each and the ratio of the first's time to each other's.
inline void sideBySide(benchmark::State& state,
                       const std::vector<std::pair<const char*, std::function<void()>>>& variants)
{
    std::vector<double> total(variants.size(), 0.0);
    size_t round = 0;
    for (auto _ : state)
    {
        for (size_t k = 0; k < variants.size(); ++k)
        {
            size_t i = (k + round) % variants.size();
            malloc_trim(0);
            auto start = std::chrono::steady_clock::now();
            variants[i].second();
            total[i] +=
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count();
        }
        ++round;
    }
    double n = static_cast<double>(state.iterations());
    for (size_t i = 0; i < variants.size(); ++i)
    {
        state.counters[std::string(variants[i].first) + "_ms"] = total[i] / n;
        if (i != 0)
            state.counters[std::string("ratio_vs_") + variants[i].first] = total[0] / total[i];
    }
}

} // namespace mvlbench
