// One HSL node and one switch node shaded from 8 threads at once against serial truth.
#include "mvlAiTestHost.h"
#include "mvlArnoldLibrary.h"

#include <atomic>
#include <cstring>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace mvl
{
namespace test
{
namespace
{

// Eight threads, each using its own index as raster y, so every thread shades its own row of
// samples.
constexpr int kThreads = 8;
constexpr int kSamples = 200;
// Each thread repeats its whole row this many times, giving 8 × 200 × 100 = 160000 concurrent
// shades per test.
constexpr int kRounds = 100;

// Upstream colour that differs per sample (x) and per thread (y).
AtRGB upstreamColor(int n, int x, int y)
{
    // Example with n = 0, x = 1, y = 2: r = 33/99, g = 13/49, b = 23/24. Each channel stays in [0,
    // 1] because the remainder is divided by its modulus minus one.
    return {static_cast<float>((x * 7 + y * 13 + n) % 100) / 99.0f,
            static_cast<float>((x * 3 + y * 5) % 50) / 49.0f,
            static_cast<float>((x + y * 11 + 2 * n) % 25) / 24.0f};
}

// Each thread shades samples (x, y = thread) of `node`; compares with `truth[y][x]` bitwise.
void shadeFromThreads(AtNode& node, const std::vector<std::vector<AtRGB>>& truth)
{
    // Atomic because every thread increments it; it is read only after all threads are joined.
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int y = 0; y < kThreads; ++y)
    {
        // y is captured by value because the loop variable moves on as later threads start. node
        // and truth are captured by reference, and they outlive the threads because all of them
        // are joined below.
        threads.emplace_back(
            [&, y]
            {
                for (int round = 0; round < kRounds; ++round)
                {
                    for (int x = 0; x < kSamples; ++x)
                    {
                        const AtRGB out = shadeSample(node, x, y);
                        // The bitwise comparison demands the exact float bits of the serial run,
                        // so no tolerance can hide a race.
                        if (std::memcmp(&out, &truth[y][x], sizeof(AtRGB)) != 0)
                        {
                            ++mismatches;
                        }
                    }
                    // Clears this thread's evaluation log each round; otherwise it would keep
                    // growing over 20000 samples.
                    takeEvaluatedParams();
                }
            });
    }
    for (std::thread& thread : threads)
    {
        thread.join();
    }
    EXPECT_EQ(mismatches.load(), 0);
}

// Shades every (x, y) the threads will use, on the calling thread alone, to give the reference
// results.
std::vector<std::vector<AtRGB>> serialTruth(AtNode& node)
{
    std::vector<std::vector<AtRGB>> truth(kThreads);
    for (int y = 0; y < kThreads; ++y)
    {
        for (int x = 0; x < kSamples; ++x)
        {
            truth[y].push_back(shadeSample(node, x, y));
        }
    }
    // Empties the calling thread's log so that none of these requests carries into later checks.
    takeEvaluatedParams();
    return truth;
}

class ArnoldShadersConcurrencyTest : public ::testing::TestWithParam<ArnoldBuild>
{
};

TEST_P(ArnoldShadersConcurrencyTest, HslNodeShadedFromEightThreadsMatchesSerialResults)
{
    ArnoldShaderLibrary shaders(GetParam().path);
    ASSERT_TRUE(shaders.isReady());
    std::shared_ptr<AtNode> node = createNode(shaders.node(kHslNodeIndex));
    connectRGB(*node, 0, [](const AtShaderGlobals& sg) { return upstreamColor(0, sg.x, sg.y); });
    // h runs from -1 at y = 0 to 1.1 at y = 7, and s (next line) from 0.6 to -0.45, so every
    // thread asks for a different shift.
    connectFlt(*node, 1, [](const AtShaderGlobals& sg) { return -1.0f + 0.3f * sg.y; });
    connectFlt(*node, 2, [](const AtShaderGlobals& sg) { return 0.6f - 0.15f * sg.y; });
    setConstant(*node, 3, 0.2f);
    const std::vector<std::vector<AtRGB>> truth = serialTruth(*node);
    // Two threads' rows must differ; otherwise a thread that read another thread's inputs could
    // still match.
    ASSERT_NE(std::memcmp(&truth[0][0], &truth[1][0], sizeof(AtRGB)), 0);
    shadeFromThreads(*node, truth);
}

TEST_P(ArnoldShadersConcurrencyTest, SwitchNodeShadedFromEightThreadsMatchesSerialResults)
{
    ArnoldShaderLibrary shaders(GetParam().path);
    ASSERT_TRUE(shaders.isReady());
    std::shared_ptr<AtNode> node = createNode(shaders.node(kSwitchNodeIndex));
    // Thread y selects shader y - 1 (thread 0: the default); every few samples fall to the default.
    connectInt(*node, 0, [](const AtShaderGlobals& sg) { return sg.x % 5 == 4 ? 40 : sg.y; });
    // Selector 40 minus this offset is 39, beyond shader9, which is how every fifth sample (x % 5
    // == 4) reaches the default.
    setConstant(*node, 1, 1);
    for (int n = -1; n < 10; ++n)
    {
        // n = -1 binds index 2, the default input; n = 0..9 bind shader0..shader9 at 3..12, and n
        // + 1 gives each input its own colours.
        connectRGB(*node, 3 + n,
                   [n](const AtShaderGlobals& sg) { return upstreamColor(n + 1, sg.x, sg.y); });
    }
    const std::vector<std::vector<AtRGB>> truth = serialTruth(*node);
    ASSERT_NE(std::memcmp(&truth[0][0], &truth[1][0], sizeof(AtRGB)), 0);
    shadeFromThreads(*node, truth);
}

// Runs each test once per build that allArnoldBuilds lists, named by the build's label.
INSTANTIATE_TEST_SUITE_P(BothBuilds, ArnoldShadersConcurrencyTest,
                         ::testing::ValuesIn(allArnoldBuilds()), arnoldBuildName);

} // namespace
} // namespace test
} // namespace mvl
