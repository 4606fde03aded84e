// Arnold shader library, both builds: loader, exports, declarations, HSL and switch evaluation.
#include "mvlAiTestHost.h"
#include "mvlArnoldLibrary.h"
#include "mvlHslShiftTable.h"

#include <climits>
#include <cstring>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace mvl
{
namespace test
{
namespace
{

// Parameter indices of the HSL node, in the order its parameters function declares them, which
// NodesDeclareTheirParametersWithDefaults checks.
enum HslParam
{
    kInColor = 0,
    kH,
    kS,
    kL,
};

// Shader n sits at kShader0 + n, so kShader0 - 1 equals kDefault. This lets loops use n = -1 for
// the default input.
enum SwitchParam
{
    kSelector = 0,
    kStartOffset,
    kDefault,
    kShader0,
};

// The default that both nodes declare for every colour input.
const AtRGB kOrange = {1.0f, 0.47f, 0.0f};

void expectColorNear(const AtRGB& actual, const AtRGB& expected, float tolerance)
{
    EXPECT_NEAR(actual.r, expected.r, tolerance);
    EXPECT_NEAR(actual.g, expected.g, tolerance);
    EXPECT_NEAR(actual.b, expected.b, tolerance);
}

void expectColorEq(const AtRGB& actual, const AtRGB& expected)
{
    EXPECT_EQ(actual.r, expected.r);
    EXPECT_EQ(actual.g, expected.g);
    EXPECT_EQ(actual.b, expected.b);
}

class ArnoldShadersTest : public ::testing::TestWithParam<ArnoldBuild>
{
protected:
    // The host error count is cumulative over the process, so it is recorded here and the
    // destructor checks that this test added none.
    ArnoldShadersTest() : _shaders(GetParam().path), _hostErrorsAtStart(hostErrorCount()) {}
    ~ArnoldShadersTest() override
    {
        EXPECT_EQ(hostErrorCount(), _hostErrorsAtStart) << "evaluations the host could not answer";
    }

    ArnoldShaderLibrary _shaders;
    int _hostErrorsAtStart;
};

TEST_P(ArnoldShadersTest, ExportsOnlyTheLoaderTablesAndColourFunctions)
{
    std::set<std::string> exported;
    for (const DynamicSymbol& symbol : definedDynamicSymbols(GetParam().path))
    {
        exported.insert(symbol.readable);
    }
    // Compared as a set, so any extra or missing export fails. C++ names are compared in their
    // demangled form.
    const std::set<std::string> expected = {
        "NodeLoader",
        "CrowdHSLShaderArnoldMethods",
        "CrowdSwitchShaderArnoldMethods",
        "mvl::crowd::arnoldshaders::rbgToHsl(float, float, float, float&, float&, float&)",
        "mvl::crowd::arnoldshaders::hueToRgb(float, float, float)",
        "mvl::crowd::arnoldshaders::hslToRgb(float, float, float, float&, float&, float&)",
        "mvl::crowd::arnoldshaders::bound(float, float, float)",
        "mvl::crowd::arnoldshaders::changeColorHSL(float, float, float, float, float, float, "
        "float&, float&, float&)",
    };
    EXPECT_EQ(exported, expected);
    // No needed library may have "mvlCore" anywhere in its name.
    for (const std::string& needed : neededLibraries(GetParam().path))
    {
        EXPECT_EQ(needed.find("mvlCore"), std::string::npos) << needed;
    }
}

TEST_P(ArnoldShadersTest, NodeLoaderDescribesTheSwitchThenTheHslNode)
{
    ASSERT_TRUE(_shaders.isReady());
    // Each exported symbol is a variable holding a pointer to a methods table, so the looked-up
    // address points at that pointer and is dereferenced below.
    const auto* const* hslMethods = static_cast<const AtNodeMethods* const*>(
        _shaders.library().address("CrowdHSLShaderArnoldMethods"));
    const auto* const* switchMethods = static_cast<const AtNodeMethods* const*>(
        _shaders.library().address("CrowdSwitchShaderArnoldMethods"));
    ASSERT_NE(hslMethods, nullptr);
    ASSERT_NE(switchMethods, nullptr);

    struct Entry
    {
        int index;
        const char* name;
        const AtNodeMethods* methods;
    };
    const Entry entries[] = {{kSwitchNodeIndex, "CrowdSwitchShaderArnold", *switchMethods},
                             {kHslNodeIndex, "CrowdHSLShaderArnold", *hslMethods}};
    for (const Entry& entry : entries)
    {
        SCOPED_TRACE(entry.name);
        AtNodeLib record;
        // load pre-fills junk values, so each field checked below must have been written by
        // NodeLoader.
        ASSERT_TRUE(_shaders.load(entry.index, record));
        EXPECT_EQ(record.node_type, AI_NODE_SHADER);
        EXPECT_EQ(record.output_type, AI_TYPE_RGB);
        EXPECT_STREQ(record.name, entry.name);
        EXPECT_EQ(record.methods, entry.methods);
        EXPECT_STREQ(record.version, GetParam().version);
        ASSERT_NE(record.methods, nullptr);
        EXPECT_NE(record.methods->parameters, nullptr);
        EXPECT_NE(record.methods->initialize, nullptr);
        EXPECT_NE(record.methods->update, nullptr);
        EXPECT_NE(record.methods->finish, nullptr);
        EXPECT_NE(record.methods->evaluate, nullptr);
    }

    // Indices past the two nodes, negative indices and both int limits must all be refused.
    for (int index : {2, 3, -1, INT_MAX, INT_MIN})
    {
        SCOPED_TRACE(index);
        AtNodeLib record;
        EXPECT_FALSE(_shaders.load(index, record));
        // A refused index must leave the record untouched, so the junk name has to survive.
        EXPECT_STREQ(record.name, "untouched");
    }
}

TEST_P(ArnoldShadersTest, NodesDeclareTheirParametersWithDefaults)
{
    ASSERT_TRUE(_shaders.isReady());
    struct Declared
    {
        std::string name;
        int type;
        float r, g, b; // default: colour, or the number in r
    };
    // Colour inputs default to kOrange, and the numeric inputs default to zero.
    const std::vector<Declared> hsl = {{"inColor", AI_TYPE_RGB, 1.0f, 0.47f, 0.0f},
                                       {"h", AI_TYPE_FLOAT, 0, 0, 0},
                                       {"s", AI_TYPE_FLOAT, 0, 0, 0},
                                       {"l", AI_TYPE_FLOAT, 0, 0, 0}};
    // The expected declarations of the switch node, with the ten shader inputs appended below.
    std::vector<Declared> selector = {{"selector", AI_TYPE_INT, 0, 0, 0},
                                      {"startOffset", AI_TYPE_INT, 0, 0, 0},
                                      {"default", AI_TYPE_RGB, 1.0f, 0.47f, 0.0f}};
    for (int n = 0; n < 10; ++n)
    {
        selector.push_back({"shader" + std::to_string(n), AI_TYPE_RGB, 1.0f, 0.47f, 0.0f});
    }

    const std::pair<int, const std::vector<Declared>*> nodes[] = {{kHslNodeIndex, &hsl},
                                                                  {kSwitchNodeIndex, &selector}};
    for (const auto& node : nodes)
    {
        AtList list;
        // parameters fills the test host's AtList, so list.params receives each declaration in
        // call order.
        _shaders.node(node.first).methods->parameters(&list);
        const std::vector<Declared>& expected = *node.second;
        ASSERT_EQ(list.params.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i)
        {
            SCOPED_TRACE(expected[i].name);
            const AiDeclaredParam& param = list.params[i];
            EXPECT_EQ(param.name, expected[i].name);
            // This is an ASSERT because the branch below reads the union member that matches the
            // type; a wrong type would compare the wrong member.
            ASSERT_EQ(param.type, expected[i].type);
            if (param.type == AI_TYPE_RGB)
            {
                expectColorEq(param.defaultValue.RGB,
                              {expected[i].r, expected[i].g, expected[i].b});
            }
            else if (param.type == AI_TYPE_FLOAT)
            {
                EXPECT_EQ(param.defaultValue.FLT, expected[i].r);
            }
            else
            {
                EXPECT_EQ(param.defaultValue.INT, static_cast<int>(expected[i].r));
            }
        }
    }
}

TEST_P(ArnoldShadersTest, HslNodeMatchesTheReferenceTableWithAConnectedColour)
{
    ASSERT_TRUE(_shaders.isReady());
    // One node per (h, s, l) group, because h, s and l are bound as constants while inColor varies
    // per sample.
    for (const std::vector<HslShiftRow>& group : groupByParameters(loadHslShiftTable()))
    {
        std::shared_ptr<AtNode> node = createNode(_shaders.node(kHslNodeIndex));
        // The upstream colour depends on the sample: row x of the group at raster x.
        connectRGB(*node, kInColor,
                   [&group](const AtShaderGlobals& sg)
                   {
                       // sg.x is the x passed to shadeSample below, which stays below the group's
                       // size.
                       const HslShiftRow& row = group[static_cast<std::size_t>(sg.x)];
                       return AtRGB{row.in[0], row.in[1], row.in[2]};
                   });
        setConstant(*node, kH, group[0].h);
        setConstant(*node, kS, group[0].s);
        setConstant(*node, kL, group[0].l);
        for (std::size_t x = 0; x < group.size(); ++x)
        {
            SCOPED_TRACE(::testing::Message() << "hslShiftTable.csv line " << group[x].line);
            const HslShiftRow& row = group[x];
            expectColorNear(shadeSample(*node, static_cast<int>(x), 0),
                            {row.out[0], row.out[1], row.out[2]}, kHslTolerance);
            // Every sample must request its four inputs exactly once, in declaration order.
            EXPECT_EQ(takeEvaluatedParams(), (std::vector<int>{kInColor, kH, kS, kL}));
        }
    }
}

TEST_P(ArnoldShadersTest, UnconnectedHslNodeOutputsTheOrangeDefault)
{
    ASSERT_TRUE(_shaders.isReady());
    std::shared_ptr<AtNode> node = createNode(_shaders.node(kHslNodeIndex));
    // With nothing bound, every parameter takes its default: an orange inColor and zero h, s and
    // l, under which the node must return orange.
    expectColorNear(shadeSample(*node, 3, 4), kOrange, 1e-6f);
    // Empties this thread's log so the requests made here carry into no later test.
    takeEvaluatedParams();
}

// Connected input colour of "shader<n>" (n >= 0) or of "default" (n = -1) at sample x.
AtRGB switchInput(int n, int x)
{
    // The value differs for each input and sample and is exact in float: n = -1, x = 2 gives {-1,
    // 2, -0.75}. This lets an exact comparison identify the chosen input.
    return {static_cast<float>(n), static_cast<float>(x), 0.25f * static_cast<float>(n - x)};
}

std::shared_ptr<AtNode> connectedSwitch(const ArnoldShaderLibrary& shaders)
{
    std::shared_ptr<AtNode> node = createNode(shaders.node(kSwitchNodeIndex));
    for (int n = -1; n < 10; ++n)
    {
        // With n = -1 this binds kDefault, so all eleven colour inputs are connected.
        connectRGB(*node, kShader0 + n,
                   [n](const AtShaderGlobals& sg) { return switchInput(n, sg.x); });
    }
    return node;
}

TEST_P(ArnoldShadersTest, SwitchNodeSelectsByIntegerDifference)
{
    ASSERT_TRUE(_shaders.isReady());
    struct Case
    {
        int selector;
        int startOffset;
        int expected; // shader number, or -1 for "default"
    };
    // The chosen index is selector minus startOffset. 5 - 2 = 3 picks shader3, while 1 - 2 = -1
    // and 12 - 2 = 10 fall outside 0..9 and give the default. INT_MAX - (-1) wraps to INT_MIN,
    // which also gives the default.
    const Case cases[] = {
        {5, 2, 3},
        {1, 2, -1},
        {12, 2, -1},
        {2, 2, 0},
        {11, 2, 9},
        {-3, -5, 2},
        {INT_MAX, -1, -1},
        {INT_MIN, 1, -1},
        {INT_MIN, INT_MIN, 0},
        {INT_MAX, INT_MIN, -1},
        {-1, INT_MAX, -1},
        {INT_MIN + 3, INT_MAX, -1}, // the difference wraps to 4 in 32 bits
    };
    std::shared_ptr<AtNode> node = connectedSwitch(_shaders);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message()
                     << "selector " << c.selector << ", startOffset " << c.startOffset);
        setConstant(*node, kSelector, c.selector);
        setConstant(*node, kStartOffset, c.startOffset);
        for (int x = 0; x < 4; ++x)
        {
            expectColorEq(shadeSample(*node, x, 0), switchInput(c.expected, x));
            // The default, selector and startOffset are requested every time and in this order,
            // even when a shader wins; the winning shader comes last and no other shader is
            // requested.
            std::vector<int> expectedOrder = {kDefault, kSelector, kStartOffset};
            if (c.expected >= 0)
            {
                expectedOrder.push_back(kShader0 + c.expected);
            }
            EXPECT_EQ(takeEvaluatedParams(), expectedOrder);
        }
    }
}

TEST_P(ArnoldShadersTest, SwitchNodeFollowsAConnectedSelectorPerSample)
{
    ASSERT_TRUE(_shaders.isReady());
    std::shared_ptr<AtNode> node = connectedSwitch(_shaders);
    connectInt(*node, kSelector, [](const AtShaderGlobals& sg) { return sg.x % 13; });
    setConstant(*node, kStartOffset, 1);
    for (int x = 0; x < 26; ++x)
    {
        SCOPED_TRACE(x);
        // x % 13 runs from 0 to 12, so i runs from -1 to 11; i = -1, 10 and 11 fall to the
        // default. The 26 samples cover two cycles.
        const int i = x % 13 - 1;
        expectColorEq(shadeSample(*node, x, 0), switchInput(i >= 0 && i <= 9 ? i : -1, x));
    }
    takeEvaluatedParams();
}

TEST_P(ArnoldShadersTest, UnconnectedSwitchNodeOutputsTheOrangeDefault)
{
    ASSERT_TRUE(_shaders.isReady());
    std::shared_ptr<AtNode> node = createNode(_shaders.node(kSwitchNodeIndex));
    expectColorEq(shadeSample(*node, 0, 0), kOrange); // selects shader0, itself orange
    setConstant(*node, kSelector, 10);
    expectColorEq(shadeSample(*node, 0, 0), kOrange); // the default
    takeEvaluatedParams();
}

TEST_P(ArnoldShadersTest, ExportedColourFunctions)
{
    ASSERT_TRUE(_shaders.isReady());
    using ChangeColorHsl =
        void (*)(float, float, float, float, float, float, float&, float&, float&);
    using RgbToHsl = void (*)(float, float, float, float&, float&, float&);
    using HueToRgb = float (*)(float, float, float);
    using Bound = float (*)(float, float, float);
    // colourFunction finds the mangled name through its demangled form and fails the test when the
    // function is not exported.
    const auto changeColorHSL = _shaders.colourFunction<ChangeColorHsl>(
        "mvl::crowd::arnoldshaders::changeColorHSL(float, float, float, float, float, float, "
        "float&, float&, float&)");
    const auto rbgToHsl = _shaders.colourFunction<RgbToHsl>(
        "mvl::crowd::arnoldshaders::rbgToHsl(float, float, float, float&, float&, float&)");
    const auto hslToRgb = _shaders.colourFunction<RgbToHsl>(
        "mvl::crowd::arnoldshaders::hslToRgb(float, float, float, float&, float&, float&)");
    const auto hueToRgb = _shaders.colourFunction<HueToRgb>(
        "mvl::crowd::arnoldshaders::hueToRgb(float, float, float)");
    const auto bound =
        _shaders.colourFunction<Bound>("mvl::crowd::arnoldshaders::bound(float, float, float)");
    ASSERT_TRUE(changeColorHSL && rbgToHsl && hslToRgb && hueToRgb && bound);

    for (const HslShiftRow& row : loadHslShiftTable())
    {
        SCOPED_TRACE(::testing::Message() << "hslShiftTable.csv line " << row.line);
        AtRGB out;
        // Runs the whole table through the exported function directly, without any node.
        changeColorHSL(row.in[0], row.in[1], row.in[2], row.h, row.s, row.l, out.r, out.g, out.b);
        expectColorNear(out, {row.out[0], row.out[1], row.out[2]}, kHslTolerance);
    }

    // bound clamps its second argument into the range from its first to its third: 2 becomes 1, -2
    // becomes -1, and 0.25 is unchanged.
    EXPECT_EQ(bound(-1.0f, 2.0f, 1.0f), 1.0f);
    EXPECT_EQ(bound(-1.0f, -2.0f, 1.0f), -1.0f);
    EXPECT_EQ(bound(-1.0f, 0.25f, 1.0f), 0.25f);

    // Red maximum with g < b: the negative hue term is wrapped into [0, 1).
    float H, S, L;
    rbgToHsl(1.0f, 0.0f, 0.5f, H, S, L);
    EXPECT_NEAR(H, 5.5f / 6.0f, 1e-6f);
    EXPECT_FLOAT_EQ(S, 1.0f);
    EXPECT_FLOAT_EQ(L, 0.5f);
    // For grey, max equals min, so hue and saturation come out as exactly 0 and lightness is the
    // channel value.
    rbgToHsl(0.3f, 0.3f, 0.3f, H, S, L);
    EXPECT_EQ(H, 0.0f);
    EXPECT_EQ(S, 0.0f);
    EXPECT_FLOAT_EQ(L, 0.3f);

    // Hue positions below 0 and above 1 wrap by one turn.
    EXPECT_FLOAT_EQ(hueToRgb(0.2f, 0.8f, -0.25f), hueToRgb(0.2f, 0.8f, 0.75f));
    EXPECT_FLOAT_EQ(hueToRgb(0.2f, 0.8f, 1.1f), hueToRgb(0.2f, 0.8f, 0.1f));
    // Position 0.1 lies below 1/6, so the result is p + (q - p) × 6 × t = 0.2 + 0.6 × 0.6 = 0.56.
    EXPECT_FLOAT_EQ(hueToRgb(0.2f, 0.8f, 0.1f), 0.2f + 0.6f * 6.0f * 0.1f);

    AtRGB grey;
    // Saturation 0 must put the lightness in all three channels, whatever the hue.
    hslToRgb(0.4f, 0.0f, 0.35f, grey.r, grey.g, grey.b);
    expectColorEq(grey, {0.35f, 0.35f, 0.35f});
}

INSTANTIATE_TEST_SUITE_P(BothBuilds, ArnoldShadersTest, ::testing::ValuesIn(allArnoldBuilds()),
                         arnoldBuildName);

} // namespace
} // namespace test
} // namespace mvl
