// MvlString against std::string: building short names, appending them, comparing them as keys.
#include "mvlCore/system/utils/mvlString.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <string>
#include <vector>

namespace
{

// Names like those of a character file: bones, assets and attributes, 4 to 24 characters.
const std::vector<std::string>& names()
{
    // Built once, on the first call, and shared by every benchmark after that. Each name is a stem
    // plus its index. For example, i = 13 picks stems[3], giving "RightForeArm13".
    static const std::vector<std::string> list = []
    {
        const char* stems[] = {"Hips",
                               "Spine",
                               "LeftUpLeg",
                               "RightForeArm",
                               "neck",
                               "Head",
                               "shaderAttribute",
                               "meshAsset_body",
                               "LeftHandThumb",
                               "characterGeometryGroup_02"};
        std::vector<std::string> result;
        // 64 names cycle through the 10 stems. The numeric suffix keeps every name distinct, even
        // when stems repeat.
        for (int i = 0; i < 64; ++i)
            result.push_back(std::string(stems[i % 10]) + std::to_string(i));
        return result;
    }();
    return list;
}

// The same names made longer than the standard string's inline buffer (16 to 40 characters).
const std::vector<std::string>& longNames()
{
    // Derived from names(), so both lists keep the same order and count. For example, "Hips0" (5
    // characters) becomes "character01_Hips0" (17 characters).
    static const std::vector<std::string> list = []
    {
        std::vector<std::string> result;
        for (const std::string& name : names())
            result.push_back("character01_" + name);
        return result;
    }();
    return list;
}

// Times construction from a C string for each of the 64 long names. Passing c_str() to
// DoNotOptimize keeps the construction from being optimized away.
template <typename S> void buildLongNames(benchmark::State& state)
{
    const auto& list = longNames();
    for (auto _ : state)
    {
        for (const std::string& name : list)
        {
            S s(name.c_str());
            benchmark::DoNotOptimize(s.c_str());
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(list.size()));
}

template <typename S> void buildShortNames(benchmark::State& state)
{
    const auto& list = names();
    for (auto _ : state)
    {
        for (const std::string& name : list)
        {
            S s(name.c_str());
            benchmark::DoNotOptimize(s.c_str());
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(list.size()));
}

// path starts empty in every iteration, so each growth step of the buffer is timed again. Items
// are counted per name, not per append: each name is followed by one "|" separator.
template <typename S> void appendShortNames(benchmark::State& state)
{
    const auto& list = names();
    for (auto _ : state)
    {
        S path;
        for (const std::string& name : list)
        {
            path += name.c_str();
            path += "|";
        }
        benchmark::DoNotOptimize(path.c_str());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(list.size()));
}

// The sources are built before the timed loop, so only the copy constructor is measured.
template <typename S> void copyShortNames(benchmark::State& state)
{
    const auto& list = names();
    std::vector<S> sources;
    for (const std::string& name : list)
        sources.emplace_back(name.c_str());
    for (auto _ : state)
    {
        for (const S& source : sources)
        {
            S copy(source);
            benchmark::DoNotOptimize(copy.c_str());
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(list.size()));
}

// The keys are built outside the timed loop. Each iteration compares adjacent pairs: 64 keys give
// 63 comparisons. Summing the results into less keeps the comparisons from being dropped.
template <typename S> void compareShortNames(benchmark::State& state)
{
    const auto& list = names();
    std::vector<S> keys;
    for (const std::string& name : list)
        keys.emplace_back(name.c_str());
    for (auto _ : state)
    {
        int less = 0;
        for (size_t i = 0; i + 1 < keys.size(); ++i)
            less += keys[i] < keys[i + 1];
        benchmark::DoNotOptimize(less);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(list.size() - 1));
}

// Each test is registered for both string types, MvlString first, so their results sit next to
// each other.
BENCHMARK_TEMPLATE(buildShortNames, mvl::MvlString);
BENCHMARK_TEMPLATE(buildShortNames, std::string);
BENCHMARK_TEMPLATE(buildLongNames, mvl::MvlString);
BENCHMARK_TEMPLATE(buildLongNames, std::string);
BENCHMARK_TEMPLATE(appendShortNames, mvl::MvlString);
BENCHMARK_TEMPLATE(appendShortNames, std::string);
BENCHMARK_TEMPLATE(copyShortNames, mvl::MvlString);
BENCHMARK_TEMPLATE(copyShortNames, std::string);
BENCHMARK_TEMPLATE(compareShortNames, mvl::MvlString);
BENCHMARK_TEMPLATE(compareShortNames, std::string);

} // namespace

BENCHMARK_MAIN();
