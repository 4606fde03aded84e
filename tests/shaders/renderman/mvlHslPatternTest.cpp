// HSL pattern: the reference colour table evaluated over batches with per-point input colours.
#include "mvlHslShiftTable.h"
#include "mvlRixPatternPlugin.h"

#include <gtest/gtest.h>
#include <vector>

namespace mvl
{
namespace test
{
namespace
{

// The ids follow the order of the pattern's parameter table, with the output at id 0 and inValue,
// h, s and l after it; every binding in these tests goes through them.
enum HslParam
{
    kOutValue = 0,
    kInValue,
    kH,
    kS,
    kL,
};

class HslPatternTest : public ::testing::Test
{
protected:
    HslPatternTest() : _plugin(MVL_RIX_HSL_PATH) {}

    RixPatternPlugin _plugin;
};

void expectColorNear(const RtColorRGB& actual, const float (&expected)[3], float tolerance)
{
    EXPECT_NEAR(actual.r, expected[0], tolerance);
    EXPECT_NEAR(actual.g, expected[1], tolerance);
    EXPECT_NEAR(actual.b, expected[2], tolerance);
}

TEST_F(HslPatternTest, MatchesTheReferenceTableWithConnectedInputColours)
{
    ASSERT_TRUE(_plugin.isReady());
    // Rows sharing h, s and l form one batch; each row is one shading point of it, so the input
    // colour differs from point to point as a connected input does.
    for (const std::vector<HslShiftRow>& group : groupByParameters(loadHslShiftTable()))
    {
        // One shading point per table row. connect aborts unless it gets exactly this many values,
        // and the loop below fills one value per row, so the sizes always match.
        const int points = static_cast<int>(group.size());
        TestShadingContext context(points);
        std::vector<RtColorRGB> in;
        for (const HslShiftRow& row : group)
        {
            in.push_back({row.in[0], row.in[1], row.in[2]});
        }
        context.connect(kInValue, in);
        // Every row of the group shares h, s and l, so the first row supplies the uniform values
        // for the whole batch.
        context.setUniform(kH, group[0].h);
        context.setUniform(kS, group[0].s);
        context.setUniform(kL, group[0].l);

        const PatternResult result = compute(_plugin.pattern(), context);
        expectSingleVaryingOutput(result, points);
        const RtColorRGB* out = result.values<RtColorRGB>();
        ASSERT_NE(out, nullptr);
        for (int i = 0; i < points; ++i)
        {
            // The trace names the CSV line, so a failing point leads straight back to its row in
            // the reference table.
            SCOPED_TRACE(::testing::Message() << "hslShiftTable.csv line " << group[i].line);
            expectColorNear(out[i], group[i].out, kHslTolerance);
        }
    }
}

// h, s and l are never bound, so the pattern evaluates them with its own defaults. Those defaults
// must leave every colour as it was, to within 1e-6.
TEST_F(HslPatternTest, UnsetShiftReturnsTheInputColour)
{
    ASSERT_TRUE(_plugin.isReady());
    const std::vector<RtColorRGB> in = {
        {0.2f, 0.4f, 0.6f}, {1.0f, 0.47f, 0.0f}, {0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}};
    TestShadingContext context(static_cast<int>(in.size()));
    context.connect(kInValue, in);
    const PatternResult result = compute(_plugin.pattern(), context);
    expectSingleVaryingOutput(result, 4);
    const RtColorRGB* out = result.values<RtColorRGB>();
    ASSERT_NE(out, nullptr);
    for (std::size_t i = 0; i < in.size(); ++i)
    {
        SCOPED_TRACE(i);
        expectColorNear(out[i], {in[i].r, in[i].g, in[i].b}, 1e-6f);
    }
}

TEST_F(HslPatternTest, UniformInputColourIsShiftedAtEveryPoint)
{
    ASSERT_TRUE(_plugin.isReady());
    TestShadingContext context(5);
    // inValue is evaluated with promotion to varying. The context therefore copies this single red
    // value to all five points before the pattern reads it.
    context.setUniform(kInValue, RtColorRGB{1.0f, 0.0f, 0.0f});
    context.setUniform(kH, 1.0f); // half a turn: red becomes cyan
    const PatternResult result = compute(_plugin.pattern(), context);
    expectSingleVaryingOutput(result, 5);
    const RtColorRGB* out = result.values<RtColorRGB>();
    ASSERT_NE(out, nullptr);
    for (int i = 0; i < 5; ++i)
    {
        SCOPED_TRACE(i);
        expectColorNear(out[i], {0.0f, 1.0f, 1.0f}, 1e-6f);
    }
}

} // namespace
} // namespace test
} // namespace mvl
