// User-data patterns: the "user:" attribute of the shaded primitive, present or absent.
#include "mvlRixPatternPlugin.h"

#include <gtest/gtest.h>
#include <string>

namespace mvl
{
namespace test
{
namespace
{

// Tests the vector and float user-data pattern plugins. Each run gives the context a test render
// state holding some "user:" attributes, sets the attribute name and the default as uniforms, and
// checks the varying output at every point against either the attribute or the default. The render
// state records each attribute query. The tests therefore also check the queried name, the result
// size in bytes and that exactly one query is made per compute. kCases drives both typed tests
// through the same four scenarios.
enum UserDataParam
{
    kOutValue = 0,
    kParamName,
    kDefaultValue,
};

// Five points, so a value that is not written at every point would fail.
constexpr int kPoints = 5;

// One scenario of the attribute query; expectations are per pattern below.
struct AttributeCase
{
    const char* label;
    bool hasRenderState;
    bool hasAttribute;
    // Makes the test render state write into the caller's result even when the query fails, so the
    // expected default shows whether the pattern ignores that result after a failure.
    bool scribbleOnFailure;
};

// The last case keeps the attribute but withholds the render state, so there the default comes
// from the missing service rather than from a missing attribute.
const AttributeCase kCases[] = {
    {"attribute present", true, true, false},
    {"attribute absent", true, false, false},
    {"failed query that wrote into the result", true, false, true},
    {"no render-state service", false, true, false},
};

TEST(UserDataVectorPatternTest, OutputsTheAttributeOrTheDefaultAtEveryPoint)
{
    RixPatternPlugin plugin(MVL_RIX_USERDATA_VECTOR_PATH);
    ASSERT_TRUE(plugin.isReady());
    const RtColorRGB attribute = {0.1f, 0.2f, 0.3f};
    const RtColorRGB fallback = {7.0f, 8.0f, 9.0f};
    for (const AttributeCase& c : kCases)
    {
        SCOPED_TRACE(c.label);
        TestRenderState renderState;
        // A second attribute under another name, so a pattern that reads whatever is present
        // instead of the named attribute would fail.
        renderState.setAttribute("user:other", RtColorRGB{5.0f, 5.0f, 5.0f});
        if (c.hasAttribute)
        {
            renderState.setAttribute("user:tint", attribute);
        }
        renderState.setScribbleOnFailure(c.scribbleOnFailure);
        TestShadingContext context(kPoints);
        context.setRenderState(c.hasRenderState ? &renderState : nullptr);
        context.setUniform(kParamName, std::string("tint"));
        context.setUniform(kDefaultValue, fallback);

        const PatternResult result = compute(plugin.pattern(), context);
        expectSingleVaryingOutput(result, kPoints);
        const RtColorRGB* out = result.values<RtColorRGB>();
        ASSERT_NE(out, nullptr);
        // The attribute is expected only when the service exists and holds it; the scribbled case
        // still expects the default.
        const RtColorRGB expected = c.hasRenderState && c.hasAttribute ? attribute : fallback;
        for (int i = 0; i < kPoints; ++i)
        {
            EXPECT_EQ(out[i].r, expected.r) << "point " << i;
            EXPECT_EQ(out[i].g, expected.g) << "point " << i;
            EXPECT_EQ(out[i].b, expected.b) << "point " << i;
        }
        // Without a render state there is nothing that could have been queried, so the query log
        // is only checked when one was given.
        if (c.hasRenderState)
        {
            ASSERT_EQ(renderState.queries().size(), 1u);
            EXPECT_EQ(renderState.queries()[0].name, "user:tint");
            // 12 bytes: the three floats of an RtColorRGB.
            EXPECT_EQ(renderState.queries()[0].resultSize, 12);
        }
    }
}

TEST(UserDataFloatPatternTest, OutputsTheAttributeOrTheDefaultAtEveryPoint)
{
    RixPatternPlugin plugin(MVL_RIX_USERDATA_FLOAT_PATH);
    ASSERT_TRUE(plugin.isReady());
    for (const AttributeCase& c : kCases)
    {
        SCOPED_TRACE(c.label);
        TestRenderState renderState;
        renderState.setAttribute("user:other", 5.0f);
        if (c.hasAttribute)
        {
            renderState.setAttribute("user:age", 0.25f);
        }
        renderState.setScribbleOnFailure(c.scribbleOnFailure);
        TestShadingContext context(kPoints);
        context.setRenderState(c.hasRenderState ? &renderState : nullptr);
        context.setUniform(kParamName, std::string("age"));
        context.setUniform(kDefaultValue, -3.5f);

        const PatternResult result = compute(plugin.pattern(), context);
        expectSingleVaryingOutput(result, kPoints);
        const RtFloat* out = result.values<RtFloat>();
        ASSERT_NE(out, nullptr);
        const float expected = c.hasRenderState && c.hasAttribute ? 0.25f : -3.5f;
        for (int i = 0; i < kPoints; ++i)
        {
            EXPECT_EQ(out[i], expected) << "point " << i;
        }
        if (c.hasRenderState)
        {
            ASSERT_EQ(renderState.queries().size(), 1u);
            EXPECT_EQ(renderState.queries()[0].name, "user:age");
            // 4 bytes: one float.
            EXPECT_EQ(renderState.queries()[0].resultSize, 4);
        }
    }
}

TEST(UserDataPatternTest, AttributeNameHasNoLengthLimit)
{
    const std::string longName(5000, 'x');
    RixPatternPlugin plugin(MVL_RIX_USERDATA_FLOAT_PATH);
    ASSERT_TRUE(plugin.isReady());
    TestRenderState renderState;
    renderState.setAttribute("user:" + longName, 42.0f);
    TestShadingContext context(2);
    context.setRenderState(&renderState);
    context.setUniform(kParamName, longName);

    const PatternResult result = compute(plugin.pattern(), context);
    expectSingleVaryingOutput(result, 2);
    ASSERT_NE(result.values<RtFloat>(), nullptr);
    EXPECT_EQ(result.values<RtFloat>()[0], 42.0f);
    EXPECT_EQ(result.values<RtFloat>()[1], 42.0f);
    ASSERT_EQ(renderState.queries().size(), 1u);
    // The name alone is 5000 characters, so the queried name is 5005 characters with the prefix.
    EXPECT_EQ(renderState.queries()[0].name, "user:" + longName);
}

TEST(UserDataPatternTest, UnsetNameQueriesThePrefixAlone)
{
    RixPatternPlugin plugin(MVL_RIX_USERDATA_VECTOR_PATH);
    ASSERT_TRUE(plugin.isReady());
    TestRenderState renderState;
    TestShadingContext context(1);
    context.setRenderState(&renderState);
    // No name uniform is set, so the query is the prefix by itself; only the query is checked
    // here, not the output value.
    expectSingleVaryingOutput(compute(plugin.pattern(), context), 1);
    ASSERT_EQ(renderState.queries().size(), 1u);
    EXPECT_EQ(renderState.queries()[0].name, "user:");
}

} // namespace
} // namespace test
} // namespace mvl
