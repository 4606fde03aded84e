// Switch pattern: selection by whole and non-whole selector differences, per-point inputs.
#include "mvlRixPatternPlugin.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace mvl
{
namespace test
{
namespace
{

// Tests the switch pattern plugin. Each test connects every colour input with per-point colours
// from inputColor, sets the selector and start offset as uniforms, runs compute and checks the
// single varying output. The first test also reads the context's evaluation log to see which
// colour inputs the pattern pulled. The other two cover an unconnected selected input and check
// that the output buffer is not the input's own buffer. The enum gives the parameter ids passed to
// the context, with kShader0 + n as the id of shader n.
enum SwitchParam
{
    kOutValue = 0,
    kSelector,
    kStartOffset,
    // Equal to kShader0 - 1, so kShader0 + kDefault addresses this input; connectAllInputs and the
    // expected-input list rely on that.
    kDefaultShader,
    kShader0,
};

// Six points, so an output taken from the wrong point, or one point's value repeated at every
// point, would not match.
constexpr int kPoints = 6;
constexpr int kDefault = -1;

// Connected input colour of "shader<n>" (n >= 0) or of "defaultShader" (n = -1) at a point.
RtColorRGB inputColor(int n, int point)
{
    // Each (input, point) pair gets a distinct colour: red is the input number, green the point
    // and blue half their sum. Shader 2 at point 3 is (2, 3, 2.5), and the default at point 0 is
    // (-1, 0, -0.5).
    return {static_cast<float>(n), static_cast<float>(point), 0.5f * static_cast<float>(n + point)};
}

struct SwitchCase
{
    float selector;
    float startOffset;
    int expected; // shader number, or kDefault
};

class SwitchPatternTest : public ::testing::Test
{
protected:
    SwitchPatternTest() : _plugin(MVL_RIX_SWITCH_PATH) {}

    // A context whose colour inputs are all connected, with distinct colours per input and point.
    static void connectAllInputs(TestShadingContext& context)
    {
        for (int n = kDefault; n < 10; ++n)
        {
            std::vector<RtColorRGB> colors;
            for (int i = 0; i < kPoints; ++i)
            {
                colors.push_back(inputColor(n, i));
            }
            // n runs from -1 to 9, so this connects defaultShader and shader0 through shader9,
            // eleven inputs in all.
            context.connect(kShader0 + n, colors);
        }
    }

    RixPatternPlugin _plugin;
};

TEST_F(SwitchPatternTest, SelectsTheShaderOfAWholeDifferenceAndElseTheDefault)
{
    ASSERT_TRUE(_plugin.isReady());
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // A case expects a shader when selector minus startOffset is a whole number from 0 to 9: 3 - 1
    // = 2, 12 - 3 = 9, -2 - (-7) = 5. Differences of 2.5, -1, 10 and 0.999, the huge values, NaN,
    // infinity and infinity minus infinity (NaN) all expect the default.
    const SwitchCase cases[] = {
        {3.0f, 1.0f, 2},          {0.0f, 0.0f, 0},          {9.0f, 0.0f, 9},
        {12.0f, 3.0f, 9},         {9.5f, 0.5f, 9},          {-2.0f, -7.0f, 5},
        {2.5f, 0.0f, kDefault},   {0.0f, 1.0f, kDefault},   {10.0f, 0.0f, kDefault},
        {11.0f, 1.0f, kDefault},  {0.999f, 0.0f, kDefault}, {1e30f, 0.0f, kDefault},
        {-1e30f, 0.0f, kDefault}, {nan, 0.0f, kDefault},    {inf, 0.0f, kDefault},
        {inf, inf, kDefault},
    };
    for (const SwitchCase& c : cases)
    {
        SCOPED_TRACE(::testing::Message()
                     << "selector " << c.selector << ", startOffset " << c.startOffset);
        TestShadingContext context(kPoints);
        connectAllInputs(context);
        context.setUniform(kSelector, c.selector);
        context.setUniform(kStartOffset, c.startOffset);

        const PatternResult result = compute(_plugin.pattern(), context);
        expectSingleVaryingOutput(result, kPoints);
        const RtColorRGB* out = result.values<RtColorRGB>();
        ASSERT_NE(out, nullptr);
        for (int i = 0; i < kPoints; ++i)
        {
            const RtColorRGB expected = inputColor(c.expected, i);
            EXPECT_EQ(out[i].r, expected.r) << "point " << i;
            EXPECT_EQ(out[i].g, expected.g) << "point " << i;
            EXPECT_EQ(out[i].b, expected.b) << "point " << i;
        }

        // "defaultShader" is always evaluated; of the ten inputs only the selected one.
        std::vector<int> colorInputs;
        for (const TestShadingContext::Evaluation& evaluation : context.evaluations())
        {
            // Ids below kDefaultShader are the output, selector and start offset, so this keeps
            // only colour-input evaluations, in the order they happened.
            if (evaluation.id >= kDefaultShader)
            {
                colorInputs.push_back(evaluation.id);
            }
        }
        std::vector<int> expectedInputs = {kDefaultShader};
        if (c.expected != kDefault)
        {
            expectedInputs.push_back(kShader0 + c.expected);
        }
        EXPECT_EQ(colorInputs, expectedInputs);
    }
}

TEST_F(SwitchPatternTest, UnconnectedSelectedShaderGivesItsZeroDefault)
{
    ASSERT_TRUE(_plugin.isReady());
    TestShadingContext context(kPoints);
    connectAllInputs(context);
    // With shader4 unconnected, the expected output is zero rather than the defaultShader colour.
    context.unset(kShader0 + 4);
    context.setUniform(kSelector, 4.0f);
    const PatternResult result = compute(_plugin.pattern(), context);
    expectSingleVaryingOutput(result, kPoints);
    const RtColorRGB* out = result.values<RtColorRGB>();
    ASSERT_NE(out, nullptr);
    for (int i = 0; i < kPoints; ++i)
    {
        EXPECT_EQ(out[i].r, 0.0f);
        EXPECT_EQ(out[i].g, 0.0f);
        EXPECT_EQ(out[i].b, 0.0f);
    }
}

TEST_F(SwitchPatternTest, OutputIsACopyOfTheSelectedInput)
{
    ASSERT_TRUE(_plugin.isReady());
    TestShadingContext context(kPoints);
    connectAllInputs(context);
    context.setUniform(kSelector, 1.0f);
    const PatternResult result = compute(_plugin.pattern(), context);
    expectSingleVaryingOutput(result, kPoints);
    const RtColorRGB* selected = nullptr;
    // Fetches the pointer the context hands out for shader1, so its address can be compared with
    // the output buffer's.
    context.EvalParam(kShader0 + 1, -1, &selected, nullptr, true);
    EXPECT_NE(result.values<RtColorRGB>(), selected);
}

} // namespace
} // namespace test
} // namespace mvl
