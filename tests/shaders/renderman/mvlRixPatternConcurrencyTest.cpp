// One pattern instance shaded from 8 threads at once, each with its own inputs, against serial
// truth.
#include "mvlRixPatternPlugin.h"

#include <atomic>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace mvl
{
namespace test
{
namespace
{

// Each of the kThreads threads shades its own batch of kPoints points, kRounds times over, through
// one shared pattern instance.
constexpr int kThreads = 8;
constexpr int kPoints = 257;
constexpr int kRounds = 150;

// Gives thread `t` its own inputs (and primitive attributes).
using Configure = std::function<void(int t, TestShadingContext&, TestRenderState&)>;

// A pattern under test. valueSize sets how many bytes of output per point make up the truth that
// is compared byte for byte.
struct ConcurrencyCase
{
    const char* label;
    const char* path;
    std::size_t valueSize; // bytes per output point
    Configure configure;
};

// Names the case in test output.
void PrintTo(const ConcurrencyCase& c, std::ostream* os)
{
    *os << c.label;
}

#ifdef MVL_RIX_HSL_PATH
// Gives a deterministic colour for each of kPoints points, with components in [0, 1], so that
// threads (t) and inputs (n) differ. Example: i = 0, t = 1, n = 0 gives r = 13/99, g = 5/49 and b
// = 11/24.
std::vector<RtColorRGB> pointColors(int t, int n)
{
    std::vector<RtColorRGB> colors;
    for (int i = 0; i < kPoints; ++i)
    {
        colors.push_back({static_cast<float>((i * 7 + t * 13 + n) % 100) / 99.0f,
                          static_cast<float>((i * 3 + t * 5) % 50) / 49.0f,
                          static_cast<float>((i + t * 11 + 2 * n) % 25) / 24.0f});
    }
    return colors;
}
#endif

std::vector<ConcurrencyCase> allCases()
{
    std::vector<ConcurrencyCase> cases;
#ifdef MVL_RIX_HSL_PATH
    // Ids 1 to 4 are inValue, h, s and l. h runs from -1.0 (t = 0) to 1.1 (t = 7), s runs from 0.6
    // down to -0.45, and l cycles through -0.1, 0 and 0.1.
    cases.push_back({"Hsl", MVL_RIX_HSL_PATH, sizeof(RtColorRGB),
                     [](int t, TestShadingContext& context, TestRenderState&)
                     {
                         context.connect(1, pointColors(t, 0));
                         context.setUniform(2, -1.0f + 0.3f * static_cast<float>(t));
                         context.setUniform(3, 0.6f - 0.15f * static_cast<float>(t));
                         context.setUniform(4, 0.1f * static_cast<float>(t % 3) - 0.1f);
                     }});
    cases.push_back({"Switch", MVL_RIX_SWITCH_PATH, sizeof(RtColorRGB),
                     [](int t, TestShadingContext& context, TestRenderState&)
                     {
                         // Threads 1-6 select shader0 .. shader5; threads 0 and 7 get the default.
                         context.setUniform(1, t == 7 ? 12.0f : static_cast<float>(t + 1));
                         context.setUniform(2, t == 7 ? 0.0f : 2.0f);
                         // The loop connects ids 3 to 13, that is defaultShader and shader0 to
                         // shader9 in table order. Each gets its own colour set through the
                         // pointColors offsets 0 to 10.
                         for (int n = -1; n < 10; ++n)
                         {
                             context.connect(4 + n, pointColors(t, n + 1));
                         }
                     }});
#endif
    // Only even threads store the attribute, so half the threads take the found path and half fall
    // back to the default. The default (-t) never equals the stored value; at t = 0, for example,
    // they are {0,0,0} against {0,1,2}.
    cases.push_back({"UserDataVector", MVL_RIX_USERDATA_VECTOR_PATH, sizeof(RtColorRGB),
                     [](int t, TestShadingContext& context, TestRenderState& renderState)
                     {
                         const float v = static_cast<float>(t);
                         context.setUniform(1, "tint" + std::to_string(t));
                         context.setUniform(2, RtColorRGB{-v, -v, -v});
                         if (t % 2 == 0)
                         {
                             renderState.setAttribute("user:tint" + std::to_string(t),
                                                      RtColorRGB{v, v + 1.0f, v + 2.0f});
                         }
                         // Each thread has a render state of its own, because the query log is not
                         // synchronised.
                         context.setRenderState(&renderState);
                     }});
    cases.push_back({"UserDataFloat", MVL_RIX_USERDATA_FLOAT_PATH, sizeof(RtFloat),
                     [](int t, TestShadingContext& context, TestRenderState& renderState)
                     {
                         context.setUniform(1, "age" + std::to_string(t));
                         context.setUniform(2, -static_cast<float>(t));
                         // Here the odd threads store the attribute, which is the opposite parity
                         // to the vector case.
                         if (t % 2 == 1)
                         {
                             renderState.setAttribute("user:age" + std::to_string(t),
                                                      10.0f + static_cast<float>(t));
                         }
                         context.setRenderState(&renderState);
                     }});
    return cases;
}

class RixPatternConcurrencyTest : public ::testing::TestWithParam<ConcurrencyCase>
{
};

TEST_P(RixPatternConcurrencyTest, OneInstanceShadedFromEightThreadsMatchesSerialResults)
{
    const ConcurrencyCase& c = GetParam();
    RixPatternPlugin plugin(c.path);
    ASSERT_TRUE(plugin.isReady());
    RixPattern& pattern = plugin.pattern();

    std::vector<std::unique_ptr<TestShadingContext>> contexts;
    std::vector<std::unique_ptr<TestRenderState>> renderStates;
    std::vector<std::vector<unsigned char>> truth;
    for (int t = 0; t < kThreads; ++t)
    {
        contexts.push_back(std::make_unique<TestShadingContext>(kPoints));
        renderStates.push_back(std::make_unique<TestRenderState>());
        // The inputs must be bound before the serial compute, which records this thread's expected
        // output.
        c.configure(t, *contexts[t], *renderStates[t]);
        const PatternResult result = compute(pattern, *contexts[t]);
        expectSingleVaryingOutput(result, kPoints);
        ASSERT_NE(result.values<unsigned char>(), nullptr);
        // Copies kPoints * valueSize raw bytes, so the later check demands bit-identical output.
        // The copy has to happen before endBatch, which hands the arena memory back for reuse.
        truth.emplace_back(result.values<unsigned char>(),
                           result.values<unsigned char>() + kPoints * c.valueSize);
        contexts[t]->endBatch();
    }
    // The threads must not all produce the same thing, or the check would prove little.
    ASSERT_NE(truth[0], truth[1]);

    // Atomic, because every thread may increment these at once. They are only read after all
    // threads have joined.
    std::atomic<int> mismatches{0};
    std::atomic<int> badResults{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back(
            [&, t]
            {
                // Only the pattern is shared. The context's arena, evaluation log and allocation
                // counter belong to this thread alone.
                TestShadingContext& context = *contexts[t];
                for (int round = 0; round < kRounds; ++round)
                {
                    const PatternResult result = compute(pattern, context);
                    const unsigned char* values = result.values<unsigned char>();
                    if (result.status != 0 || result.outputCount != 1 || values == nullptr)
                    {
                        ++badResults;
                    }
                    else if (std::memcmp(values, truth[t].data(), truth[t].size()) != 0)
                    {
                        ++mismatches;
                    }
                    // Resets the arena and the evaluation log every round, so memory does not grow
                    // over the 150 rounds.
                    context.endBatch();
                }
            });
    }
    for (std::thread& thread : threads)
    {
        thread.join();
    }
    EXPECT_EQ(badResults.load(), 0);
    EXPECT_EQ(mismatches.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(AllPatterns, RixPatternConcurrencyTest, ::testing::ValuesIn(allCases()),
                         [](const ::testing::TestParamInfo<ConcurrencyCase>& param)
                         { return std::string(param.param.label); });

} // namespace
} // namespace test
} // namespace mvl
