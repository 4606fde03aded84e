// Every pattern library of this renderer generation: entry points, exports, parameter table,
// base-class defaults, and the shape of its output for unset inputs, no points and no memory.
#include "mvlRixPatternPlugin.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <ostream>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace mvl
{
namespace test
{
namespace
{

/// Whether the shading context offers a typed allocation member of its own (AllocateFor<T>).
template <class Context, class = void> struct HasTypedAllocation : std::false_type
{
};
// This specialisation is chosen only if calling AllocateFor<float>(1) on a const Context compiles.
// Otherwise substitution fails and the false_type primary applies.
template <class Context>
struct HasTypedAllocation<
    Context, std::void_t<decltype(std::declval<const Context&>().template AllocateFor<float>(1))>>
    : std::true_type
{
};

TEST(RixInterfaceLayerTest, ShadingContextOffersOnlyTheRenderersOwnOperations)
{
    // The layer stands in for the renderer's headers: a convenience declared there would be
    // missing once they replace it, and the plug-ins using it would no longer build. Typed
    // allocation is the plug-ins' own allocateFor, written over Allocate.
    EXPECT_FALSE(HasTypedAllocation<RixShadingContext>::value);
}

// What one row of a pattern's parameter table must hold, indexed by parameter id.
struct ParamExpectation
{
    const char* name;
    RixSCType type;
    RixSCAccess access;
    bool varying; // inputs: evaluated per point; the output is always varying
};

struct PatternExpectation
{
    const char* label;
    const char* path;
    std::vector<ParamExpectation> table;
};

// Names the case in test output.
void PrintTo(const PatternExpectation& pattern, std::ostream* os)
{
    *os << pattern.label;
}

constexpr RixSCType kColor = k_RixSCColor;
constexpr RixSCType kFloat = k_RixSCFloat;
constexpr RixSCType kString = k_RixSCString;
constexpr RixSCAccess kIn = k_RixSCInput;
constexpr RixSCAccess kOut = k_RixSCOutput;

// Hsl and Switch are listed only when MVL_RIX_HSL_PATH is defined; both user-data patterns are
// always listed.
std::vector<PatternExpectation> allPatterns()
{
    std::vector<PatternExpectation> patterns;
#ifdef MVL_RIX_HSL_PATH
    patterns.push_back({"Hsl",
                        MVL_RIX_HSL_PATH,
                        {{"outValue", kColor, kOut, true},
                         {"inValue", kColor, kIn, true},
                         {"h", kFloat, kIn, false},
                         {"s", kFloat, kIn, false},
                         {"l", kFloat, kIn, false}}});
    // 14 rows in all: the output, selector, startOffset and defaultShader at ids 0 to 3, then
    // shader0 to shader9 at ids 4 to 13.
    std::vector<ParamExpectation> switchTable = {{"outValue", kColor, kOut, true},
                                                 {"selector", kFloat, kIn, false},
                                                 {"startOffset", kFloat, kIn, false},
                                                 {"defaultShader", kColor, kIn, true}};
    static const char* const kShaderNames[] = {"shader0", "shader1", "shader2", "shader3",
                                               "shader4", "shader5", "shader6", "shader7",
                                               "shader8", "shader9"};
    for (const char* name : kShaderNames)
    {
        switchTable.push_back({name, kColor, kIn, true});
    }
    patterns.push_back({"Switch", MVL_RIX_SWITCH_PATH, switchTable});
#endif
    patterns.push_back({"UserDataVector",
                        MVL_RIX_USERDATA_VECTOR_PATH,
                        {{"outValue", kColor, kOut, true},
                         {"paramName", kString, kIn, false},
                         {"defaultValue", kColor, kIn, false}}});
    patterns.push_back({"UserDataFloat",
                        MVL_RIX_USERDATA_FLOAT_PATH,
                        {{"outValue", kFloat, kOut, true},
                         {"paramName", kString, kIn, false},
                         {"defaultValue", kFloat, kIn, false}}});
    return patterns;
}

class RixPatternTableTest : public ::testing::TestWithParam<PatternExpectation>
{
protected:
    // Every test of a case loads its own plug-in instance from that case's path.
    RixPatternTableTest() : _plugin(GetParam().path) {}

    // Output values of point `i` as floats (3 for a colour output, 1 for a float output).
    std::vector<float> outputAt(const PatternResult& result, int i) const
    {
        // Row 0 is always the output, so its type decides between reading three floats and one
        // float per point.
        if (GetParam().table[0].type == kColor)
        {
            const RtColorRGB c = result.values<RtColorRGB>()[i];
            return {c.r, c.g, c.b};
        }
        return {result.values<RtFloat>()[i]};
    }

    RixPatternPlugin _plugin;
};

TEST_P(RixPatternTableTest, ParameterTableIsExactAndEndsWithTheEmptyRecord)
{
    ASSERT_TRUE(_plugin.isReady());
    const RixSCParamInfo* table = _plugin.pattern().GetParamTable();
    ASSERT_NE(table, nullptr);
    const std::vector<ParamExpectation>& expected = GetParam().table;
    for (std::size_t id = 0; id < expected.size(); ++id)
    {
        SCOPED_TRACE(expected[id].name);
        ASSERT_NE(table[id].name, nullptr);
        EXPECT_STREQ(table[id].name, expected[id].name);
        EXPECT_EQ(table[id].type, expected[id].type);
        EXPECT_EQ(table[id].access, expected[id].access);
    }
    // The row just past the last expected one must be the terminator. For Hsl, for example, that
    // is table[5].
    EXPECT_EQ(table[expected.size()].name, nullptr);
    EXPECT_EQ(table[expected.size()].type, k_RixSCInvalidType);

    // One static table, built once: the same for later calls and for other instances.
    EXPECT_EQ(_plugin.pattern().GetParamTable(), table);
    // A second instance made straight through the entry point. It must be destroyed by hand, since
    // the plug-in helper only owns its own instance.
    RixPattern* other = _plugin.create()();
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->GetParamTable(), table);
    _plugin.destroy()(other);
}

TEST_P(RixPatternTableTest, ExportsOnlyTheEntryPointsAndDoesNotLinkTheCoreLibrary)
{
    std::set<std::string> exported;
    for (const DynamicSymbol& symbol : definedDynamicSymbols(GetParam().path))
    {
        exported.insert(symbol.readable);
    }
    // Comparing sets means any extra export fails the test, as does a missing one.
    EXPECT_EQ(exported, (std::set<std::string>{"CreateRixPattern", "DestroyRixPattern"}));
    for (const std::string& needed : neededLibraries(GetParam().path))
    {
        EXPECT_EQ(needed.find("mvlCore"), std::string::npos) << needed;
    }
}

TEST_P(RixPatternTableTest, ReportsItsInterfaceVersionAndKeepsTheBaseDefaults)
{
    ASSERT_TRUE(_plugin.isReady());
    // The expected version is 103 when MVL_RIX_VERSION is 19, and 200 otherwise.
    EXPECT_EQ(_plugin.pattern().GetInterfaceVersion(), MVL_RIX_VERSION == 19 ? 103 : 200);

    RixShadingPlugin::InstanceData instance;
    // The base class default: the call returns -1 and leaves both instance fields null.
    EXPECT_EQ(_plugin.pattern().CreateInstanceData(_plugin.context(), "handle", nullptr, &instance),
              -1);
    EXPECT_EQ(instance.data, nullptr);
    EXPECT_EQ(instance.paramtable, nullptr);
    _plugin.pattern().Synchronize(_plugin.context(), RixShadingPlugin::k_SyncRenderBegin, nullptr);

    _plugin.destroy()(nullptr); // ignored
}

TEST_P(RixPatternTableTest, UnsetInputsGiveZeroAndAreEvaluatedWithTheirDetail)
{
    ASSERT_TRUE(_plugin.isReady());
    const int points = 4;
    TestShadingContext context(points);
    // No input is bound, so each one falls back to the pattern's own default, and every output
    // component must come out 0.
    const PatternResult result = compute(_plugin.pattern(), context);
    expectSingleVaryingOutput(result, points);
    ASSERT_NE(result.outputs, nullptr);
    for (int i = 0; i < points; ++i)
    {
        for (float value : outputAt(result, i))
        {
            EXPECT_EQ(value, 0.0f) << "point " << i;
        }
    }

    const std::vector<ParamExpectation>& table = GetParam().table;
    // Every evaluation must name an input id, that is above 0 and inside the table. It must also
    // ask for promotion exactly when the table marks that input as varying.
    ASSERT_FALSE(context.evaluations().empty());
    for (const TestShadingContext::Evaluation& evaluation : context.evaluations())
    {
        ASSERT_GT(evaluation.id, 0) << "the output is never evaluated";
        ASSERT_LT(evaluation.id, static_cast<int>(table.size()));
        EXPECT_EQ(evaluation.promoteToVarying, table[evaluation.id].varying)
            << table[evaluation.id].name;
    }
}

TEST_P(RixPatternTableTest, EmptyPointSetGivesTheOutputWithoutValues)
{
    ASSERT_TRUE(_plugin.isReady());
    TestShadingContext context(0);
    // With zero points, the output record must still exist, with a null value pointer.
    expectSingleVaryingOutput(compute(_plugin.pattern(), context), 0);
}

TEST_P(RixPatternTableTest, FailedAllocationPublishesNoOutput)
{
    ASSERT_TRUE(_plugin.isReady());
    bool sawFailure = false;
    bool sawSuccess = false;
    // allowed runs from 0 to 5. Some count must fail and some must succeed, so the pattern has to
    // call Allocate at least once and at most five times. Promotions inside EvalParam use the
    // arena directly and are not counted.
    for (int allowed = 0; allowed < 6; ++allowed)
    {
        SCOPED_TRACE(allowed);
        TestShadingContext context(3);
        context.failAllocationsAfter(allowed);
        const PatternResult result = compute(_plugin.pattern(), context);
        if (result.status == 0)
        {
            sawSuccess = true;
            expectSingleVaryingOutput(result, 3);
        }
        else
        {
            sawFailure = true;
            // On failure no partial output may be published: the count is 0 and the pointer is
            // null.
            EXPECT_EQ(result.outputCount, 0);
            EXPECT_EQ(result.outputs, nullptr);
        }
    }
    EXPECT_TRUE(sawFailure);
    EXPECT_TRUE(sawSuccess);
}

INSTANTIATE_TEST_SUITE_P(AllPatterns, RixPatternTableTest, ::testing::ValuesIn(allPatterns()),
                         [](const ::testing::TestParamInfo<PatternExpectation>& param)
                         { return std::string(param.param.label); });

} // namespace
} // namespace test
} // namespace mvl
