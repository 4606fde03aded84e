// Shading points per second of the HSL and switch patterns against a plain copy through the same
// host.
#include <benchmark/benchmark.h>
#include <cstdio>

#ifdef MVL_SHADING_BENCH_WITHOUT_PLUGINS

// Without the plug-ins there is no pattern to load, so this main only says so and returns 0.
int main()
{
    std::printf(
        "mvlShadingPatternsBench: built without the shading plug-ins (MVL_BUILD_SHADERS)\n");
    return 0;
}

#else

#include "mvlPluginLibrary.h"
#include "mvlRixInterface.h"
#include "mvlRixPatternSupport.h"
#include "mvlRixTestHost.h"

#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace
{

// 1 << 20 is 1,048,576 points. It sizes each context and each colour grid, and it multiplies the
// iteration count into items processed.
constexpr int kGridPoints = 1 << 20; // one grid of 1M shading points per pattern call

// The floor: evaluates the connected colour and copies it into the output, through the same
// host calls (parameter evaluation, two allocations) as the crowd patterns make.
class CopyPattern final : public RixPattern
{
public:
    int Init(RixContext&, const char*) override { return 0; }
    void Finalize(RixContext&) override {}
    // Index 0 is the output and index 1 is inValue. The default-constructed entry ends the table.
    // Index 1 must agree with EvalParam(1, ...) below and with context.connect(1, ...) in
    // BM_CopyFloor.
    const RixSCParamInfo* GetParamTable() override
    {
        static const RixSCParamInfo s_table[] = {
            RixSCParamInfo("outValue", k_RixSCColor, k_RixSCOutput),
            RixSCParamInfo("inValue", k_RixSCColor), RixSCParamInfo()};
        return s_table;
    }
    int ComputeOutputParams(const RixShadingContext* sctx, RtInt* noutputs, OutputSpec** outputs,
                            RtConstPointer, const RixSCParamInfo*) override
    {
        const RtColorRGB* in = nullptr;
        // When index 1 is connected, `in` points at one colour per point. Otherwise _defaultColor
        // is the value offered.
        sctx->EvalParam(1, -1, &in, &_defaultColor, true);
        // Both buffers are taken through the shading context, as the crowd patterns take theirs,
        // so the floor pays the same host cost. shadeGrid ends the batch after each call.
        OutputSpec* outputSpec = mvl::crowd::renderman::allocateFor<OutputSpec>(sctx, 1);
        RtColorRGB* out = mvl::crowd::renderman::allocateFor<RtColorRGB>(sctx, sctx->numPts);
        for (int i = 0; i < sctx->numPts; ++i)
        {
            out[i] = in[i];
        }
        *outputSpec = {0, k_RixSCVarying, out};
        *noutputs = 1;
        *outputs = outputSpec;
        return 0;
    }

private:
    const RtColorRGB _defaultColor = {0.0f, 0.0f, 0.0f};
};

// A pattern plug-in loaded with dlopen, as the renderer loads it, with one pattern instance.
class LoadedPattern
{
public:
    // If loading or either symbol lookup fails, _pattern stays null and shadeGrid skips the
    // benchmark with an error. _destroy is only called when a pattern was created, and that needs
    // both symbols.
    explicit LoadedPattern(const char* path) : _library(path)
    {
        if (!_library.isLoaded())
        {
            std::fprintf(stderr, "cannot load %s: %s\n", path, _library.error().c_str());
            return;
        }
        const auto create = _library.function<RixCreatePatternFunc>("CreateRixPattern");
        _destroy = _library.function<RixDestroyPatternFunc>("DestroyRixPattern");
        _pattern = create != nullptr && _destroy != nullptr ? create() : nullptr;
    }
    ~LoadedPattern()
    {
        if (_pattern != nullptr)
        {
            _destroy(_pattern);
        }
    }
    RixPattern* pattern() const { return _pattern; }

private:
    mvl::test::PluginLibrary _library;
    RixDestroyPatternFunc _destroy = nullptr;
    RixPattern* _pattern = nullptr;
};

std::vector<RtColorRGB> gridColors(int seed)
{
    std::vector<RtColorRGB> colors(kGridPoints);
    for (int i = 0; i < kGridPoints; ++i)
    {
        // Each channel cycles on a different modulus and stays within [0, 1]. For example, i = 0
        // with seed 1 gives 1/250, 1/240 and 1/238. i * 13 stays under 14 million, so the int does
        // not overflow.
        colors[i] = {static_cast<float>((i * 7 + seed) % 251) / 250.0f,
                     static_cast<float>((i * 13 + seed) % 241) / 240.0f,
                     static_cast<float>((i * 3 + seed) % 239) / 238.0f};
    }
    return colors;
}

void shadeGrid(benchmark::State& state, RixPattern* pattern, mvl::test::TestShadingContext& context)
{
    // A failed load ends the benchmark before its loop, so no time is reported for a null pattern.
    if (pattern == nullptr)
    {
        state.SkipWithError("pattern not loaded");
        return;
    }
    for (auto _ : state)
    {
        RtInt count = 0;
        RixPattern::OutputSpec* outputs = nullptr;
        // No instance data or parameter table is passed. CopyPattern ignores both.
        pattern->ComputeOutputParams(&context, &count, &outputs, nullptr, nullptr);
        // These keep the stores into the output buffer from being optimised away. Without them the
        // loop could time nothing.
        benchmark::DoNotOptimize(outputs);
        benchmark::ClobberMemory();
        context.endBatch();
    }
    // items_per_second comes from this count, iterations × 1,048,576, and RatioReporter reads it.
    state.SetItemsProcessed(state.iterations() * kGridPoints);
}

void BM_CopyFloor(benchmark::State& state)
{
    CopyPattern pattern;
    mvl::test::TestShadingContext context(kGridPoints);
    context.connect(1, gridColors(1));
    shadeGrid(state, &pattern, context);
}

void BM_HslPattern(benchmark::State& state)
{
    LoadedPattern hsl(MVL_RIX_HSL_PATH);
    mvl::test::TestShadingContext context(kGridPoints);
    context.connect(1, gridColors(1)); // inValue
    context.setUniform(2, 0.3f);       // h
    context.setUniform(3, -0.2f);      // s
    context.setUniform(4, 0.1f);       // l
    shadeGrid(state, hsl.pattern(), context);
}

void BM_SwitchPattern(benchmark::State& state)
{
    LoadedPattern selector(MVL_RIX_SWITCH_PATH);
    mvl::test::TestShadingContext context(kGridPoints);
    context.setUniform(1, 3.0f);       // selector
    context.setUniform(2, 1.0f);       // startOffset: selects shader2
    context.connect(3, gridColors(2)); // defaultShader (always evaluated)
    context.connect(6, gridColors(3)); // shader2
    shadeGrid(state, selector.pattern(), context);
}

BENCHMARK(BM_CopyFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HslPattern)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SwitchPattern)->Unit(benchmark::kMillisecond);

// Console output plus the points-per-second figure of each benchmark, for the ratios.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
        {
            const auto found = run.counters.find("items_per_second");
            if (found == run.counters.end())
            {
                continue;
            }
            // With --benchmark_repetitions the median stands for the benchmark.
            const std::string name = run.run_name.function_name;
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
            {
                _rates[name] = found->second.value;
                _medians.insert(name);
            }
            else if (run.run_type == Run::RT_Iteration && _medians.count(name) == 0)
            {
                // Iteration runs arrive before their aggregates, so with repetitions the median
                // overwrites them. Once a median is stored, later iteration runs of that name are
                // ignored.
                _rates[name] = found->second.value;
            }
        }
    }

    void printRatios() const
    {
        const auto floor = _rates.find("BM_CopyFloor");
        // If the floor was filtered out or measured zero, no ratios are printed, since each one
        // divides by it.
        if (floor == _rates.end() || floor->second <= 0.0)
        {
            return;
        }
        std::printf("\nShading points per second over a %d-point grid, relative to the copy floor "
                    "(%.0f Mpoints/s):\n",
                    kGridPoints, floor->second / 1e6);
        for (const auto& rate : _rates)
        {
            // For example, a floor of 400 Mpoints/s and a pattern at 100 Mpoints/s give 0.250 ×
            // throughput and 4.00 × time. The floor's own line reads 1.000 and 1.00.
            std::printf("  %-18s %8.1f Mpoints/s   %.3f x floor throughput   %.2f x floor time\n",
                        rate.first.c_str(), rate.second / 1e6, rate.second / floor->second,
                        floor->second / rate.second);
        }
    }

private:
    std::map<std::string, double> _rates;
    std::set<std::string> _medians;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // This runs after every benchmark has been reported, so all rates are in the map.
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}

#endif
