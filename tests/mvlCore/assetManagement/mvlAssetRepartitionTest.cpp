// The repartition: the stated sequences, exclusions, weight arrays that do not match the
// children, rendering types, the crowd's grouping, warnings and overrides, and the same results
// as the plain reference walk on random characters and crowds.
#include "mvlCore/assetManagement/mvlAssetRepartition.h"

#include "mvlAssetTestSupport.h"
#include "mvlCharacterBuilder.h"
#include "mvlRepartitionReference.h"

#include <cfloat>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace
{

using mvl::Array;
using mvl::AssetAssociations;
using mvl::AssetOverride;
using mvl::MorvelCharacter;
using mvl::PODArray;
using mvl::RenderInfo;
using mvltest::CharacterBuilder;
using mvltest::groupUnit;
using mvltest::meshUnit;
using Lists = std::vector<std::vector<int>>;

// Adds nothing to the library fixture; each test gets an initialised core and a scratch folder
// from AssetLibraryTest.
class AssetRepartitionTest : public mvltest::AssetLibraryTest
{
};

// Copies each entity's mesh indices out of the result into plain vectors so gtest can compare and
// print them; entity e's list is the getMeshCount(e) ints that start at getMeshes(e).
Lists lists(const mvl::RepartitionResult& result)
{
    Lists out(result.size());
    for (size_t e = 0; e < result.size(); ++e)
        out[e].assign(result.getMeshes(e), result.getMeshes(e) + result.getMeshCount(e));
    return out;
}

// Runs the single-character repartition for count entities twice, once into a RepartitionResult
// and once into an array of arrays. It checks that both forms give the same lists before returning
// them. The default rendering type -1 names none of the types that the builder creates.
Lists repartition(size_t count, const MorvelCharacter& c, int renderingType = -1,
                  const std::vector<AssetOverride>& overrides = {})
{
    Array<AssetOverride> list;
    for (const AssetOverride& o : overrides)
        list.push_back(o);
    mvl::RepartitionResult result;
    mvl::computeAssetAssociations(result, count, c, renderingType, list);
    // The array form gives the same lists.
    Array<PODArray<int>> arrays;
    mvl::computeAssetAssociations(arrays, count, c, renderingType, list);
    Lists out = lists(result);
    // The sizes are compared on their own so that the loop below can stop at the shorter of the
    // two without reading past either.
    EXPECT_EQ(arrays.size(), out.size());
    for (size_t e = 0; e < arrays.size() && e < out.size(); ++e)
        EXPECT_EQ(std::vector<int>(arrays[e].begin(), arrays[e].end()), out[e]);
    return out;
}

// Repartitions a whole crowd: assoc holds one RenderInfo per entity, and each entity's character
// index selects from characters. The library's list holds non-const pointers, so the const is cast
// away.
Lists crowd(const AssetAssociations& assoc, const std::vector<const MorvelCharacter*>& characters,
            const std::vector<AssetOverride>& overrides = {})
{
    PODArray<MorvelCharacter*> list;
    for (const MorvelCharacter* c : characters)
        list.push_back(const_cast<MorvelCharacter*>(c));
    Array<AssetOverride> overrideList;
    for (const AssetOverride& o : overrides)
        overrideList.push_back(o);
    mvl::RepartitionResult result;
    mvl::computeAssetAssociations(result, assoc, list, overrideList);
    return lists(result);
}

// Builds an override of entity `entity` from entity `source`. As the
// OverridesReplaceMeshesAfterTheWalk test shows, a source of -1 makes the given mesh list apply
// instead.
AssetOverride overrideOf(int entity, int source, std::vector<int> meshes = {})
{
    AssetOverride o;
    o._entityIdx = entity;
    o._sourceEntityIdx = source;
    for (int m : meshes)
        o._meshAssets.push_back(m);
    return o;
}

// Reduces each entity's list to its first mesh, or -1 when the entity got nothing, which is enough
// for characters made of one weighted group.
std::vector<int> firstMeshes(const Lists& lists)
{
    std::vector<int> out;
    for (const std::vector<int>& meshes : lists)
        out.push_back(meshes.empty() ? -1 : meshes[0]);
    return out;
}

// With weights 1 and 1 the choice alternates and starts at child 0, so ten entities give 0,1 five
// times over.
TEST_F(AssetRepartitionTest, EqualWeightsAlternate)
{
    MorvelCharacter c;
    CharacterBuilder b(c);
    b.main(b.weightedMeshGroup("g", 2, {1, 1}));
    EXPECT_EQ(firstMeshes(repartition(10, c)), (std::vector<int>{0, 1, 0, 1, 0, 1, 0, 1, 0, 1}));
}

// Over ten entities child 1 is taken eight times and child 0 twice, at entities 1 and 6. The exact
// positions fix the order in which the balancing hands out the lighter child.
TEST_F(AssetRepartitionTest, WeightsOneAndThree)
{
    MorvelCharacter c;
    CharacterBuilder b(c);
    b.main(b.weightedMeshGroup("g", 2, {1, 3}));
    EXPECT_EQ(firstMeshes(repartition(10, c)), (std::vector<int>{1, 0, 1, 1, 1, 1, 0, 1, 1, 1}));
}

// Group "all" has no weights, so every child is taken: the body and one head. The heads weigh 1, 2
// and 1, so over eight entities the middle head comes four times and each other head twice.
TEST_F(AssetRepartitionTest, UnweightedGroupTakesEveryChildAndNestedGroupsChooseOne)
{
    MorvelCharacter c;
    CharacterBuilder b(c);
    int body = b.mesh("body");
    int heads = b.weightedMeshGroup("heads", 3, {1, 2, 1});
    b.main(b.group("all", {meshUnit(body), groupUnit(heads)}));
    Lists result = repartition(8, c);
    // The head meshes are created right after the body, so head i is mesh 1 + i.
    const int firstHead = 1;
    const int expectedHeads[] = {1, 0, 2, 1, 1, 0, 2, 1};
    for (size_t e = 0; e < result.size(); ++e)
        EXPECT_EQ(result[e], (std::vector<int>{body, firstHead + expectedHeads[e]})) << e;
}

TEST_F(AssetRepartitionTest, ExclusionsActOnlyForward)
{
    MorvelCharacter c;
    CharacterBuilder b(c);
    // The hat excludes the long hair; the long hair excludes the cap.
    int hat = b.mesh("hat", {meshUnit(2)});
    int shortHair = b.mesh("short");
    int longHair = b.mesh("long", {meshUnit(3)});
    int cap = b.mesh("cap");
    // Both groups are main groups and are walked in this order, so the hat choice is made before
    // the hair choice and its exclusion can weigh on it.
    b.main(b.group("hats", {meshUnit(hat), meshUnit(cap)}, {1, 1}));
    b.main(b.group("hair", {meshUnit(shortHair), meshUnit(longHair)}, {1, 1}));
    Lists result = repartition(40, c);
    for (size_t e = 0; e < result.size(); ++e)
    {
        // After the hat the long hair counts with weight 0: always the short hair. Entities
        // with the cap balance the hair group's usage with the long hair, and keep the cap
        // that the long hair excludes: exclusions never remove what was chosen before.
        if (e % 2 == 0)
            EXPECT_EQ(result[e], (std::vector<int>{hat, shortHair})) << e;
        else
            EXPECT_EQ(result[e], (std::vector<int>{cap, longHair})) << e;
    }
}

TEST_F(AssetRepartitionTest, ExcludedGroupsAreSkippedAndAllExcludedChildrenChooseNothing)
{
    MorvelCharacter c;
    CharacterBuilder b(c);
    int a = b.mesh("a"), x = b.mesh("x"), y = b.mesh("y");
    int extras = b.group("extras", {meshUnit(y)});
    int options = b.group("options", {meshUnit(x)}, {1});
    // Choosing group "first" excludes the group "extras" and mesh x.
    int first = b.group("first", {meshUnit(a)}, {}, {groupUnit(extras), meshUnit(x)});
    // Root has no weights, so all three children are walked in order. "first" comes before
    // "extras", so its exclusion drops "extras". "options" holds only x, which is excluded, so it
    // chooses nothing. Each entity ends up with mesh a alone.
    b.main(b.group("root", {groupUnit(first), groupUnit(extras), groupUnit(options)}));
    Lists result = repartition(3, c);
    for (const std::vector<int>& meshes : result)
        EXPECT_EQ(meshes, (std::vector<int>{a}));
}

TEST_F(AssetRepartitionTest, OnlyChildrenWithAWeightTakePart)
{
    struct Case
    {
        const char* name;
        std::vector<float> own;      // the group's weights
        std::vector<float> override; // a rendering type's, when not empty
        std::vector<int> expected;   // first meshes of six entities
    };
    // How to read the cases: weights past the last child are ignored (the 50 never counts), and a
    // child without a weight is left out (child 2 in the first case). A rendering type's list
    // replaces the group's weights whatever its length, so {0,0,0,9} leaves every child at 0 and
    // {0,1} leaves only child 1. The "empty override" case builds no rendering type at all.
    const Case cases[] = {
        {"weights for the first two of three", {1, 1}, {}, {0, 1, 0, 1, 0, 1}},
        {"more weights than children", {1, 1, 1, 50}, {}, {0, 1, 2, 0, 1, 2}},
        {"override longer than the children", {1, 1, 1}, {0, 0, 0, 9}, {-1, -1, -1, -1, -1, -1}},
        {"override shorter than the children", {1, 1, 1}, {0, 1}, {1, 1, 1, 1, 1, 1}},
        {"empty override", {1, 1, 1}, {}, {0, 1, 2, 0, 1, 2}},
        {"all weights zero", {0, 0, 0}, {}, {-1, -1, -1, -1, -1, -1}},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.name);
        MorvelCharacter c;
        CharacterBuilder b(c);
        int g = b.weightedMeshGroup("g", 3, k.own);
        b.main(g);
        // Stays -1 when the case has no override, so that no rendering type is built or passed.
        int type = -1;
        if (!k.override.empty())
            type = b.renderingType("t", -1, {{g, k.override}});
        EXPECT_EQ(firstMeshes(repartition(6, c, type)), k.expected);
    }
}

// The child type has no overrides of its own and takes its parent's {0,1}, so every entity gets
// mesh 1. Type 7 does not exist, so the group's equal weights give 0,1,0.
TEST_F(AssetRepartitionTest, RenderingTypesOverrideWeightsThroughTheirParents)
{
    MorvelCharacter c;
    CharacterBuilder b(c);
    int g = b.weightedMeshGroup("g", 2, {1, 1});
    b.main(g);
    int parent = b.renderingType("parent", -1, {{g, {0, 1}}});
    int child = b.renderingType("child", parent);
    EXPECT_EQ(firstMeshes(repartition(3, c, child)), (std::vector<int>{1, 1, 1}));
    EXPECT_EQ(firstMeshes(repartition(3, c, 7)), (std::vector<int>{0, 1, 0})); // own weights
}

// Without overrides the three equal-weight meshes give 0,1,2,0,1,2, and the overrides do not
// change that walk. Entity 3 copies entity 0's {0}. Entity 4 has source -1 and takes its own
// {2,7}. Entity 5 ends with {0}, which entity 3 holds either way. Entities 6 and -1 are outside,
// so they are ignored. Entity 1's source 9 is outside, so it keeps its walked {1}.
TEST_F(AssetRepartitionTest, OverridesReplaceMeshesAfterTheWalk)
{
    MorvelCharacter c;
    CharacterBuilder b(c);
    b.main(b.weightedMeshGroup("g", 3));
    Lists result = repartition(6, c, -1,
                               {overrideOf(3, 0), overrideOf(4, -1, {2, 7}), overrideOf(5, 3),
                                overrideOf(6, 0), overrideOf(1, 9), overrideOf(-1, 0)});
    EXPECT_EQ(result, (Lists{{0}, {1}, {2}, {0}, {2, 7}, {0}}));
}

class CrowdTest : public AssetRepartitionTest
{
protected:
    // Both characters get the same layout: one main group of two equal-weight meshes, type 0
    // forcing the second mesh, and type 1 with no overrides. Type 1 entities therefore alternate
    // 0,1 while type 0 entities always take 1. The names set below are the ones the warnings
    // quote.
    void SetUp() override
    {
        AssetRepartitionTest::SetUp();
        for (MorvelCharacter* c : {&_a, &_b})
        {
            CharacterBuilder b(*c);
            int g = b.weightedMeshGroup("g", 2, {1, 1});
            b.main(g);
            b.renderingType("onlySecond", -1, {{g, {0, 1}}});
            b.renderingType("plain");
        }
        _a._name = "alpha";
        _b._name = "beta";
    }
    // Each triple is (entity id, character index, rendering type), in the order RenderInfo's
    // constructor takes them.
    AssetAssociations entities(std::vector<std::array<int, 3>> infos)
    {
        AssetAssociations assoc;
        for (const auto& info : infos)
            assoc._entityRenderInfo.push_back(RenderInfo(info[0], info[1], info[2]));
        return assoc;
    }
    MorvelCharacter _a, _b;
};

// Character 0's type 1 entities (10, 13, 15) get 0,1,0, and character 1's type 1 entities (11, 14,
// 17) also get 0,1,0. The type 0 entities 12 and 16 take 1 without moving either sequence.
TEST_F(CrowdTest, CharactersAndRenderingTypesAreBalancedApart)
{
    // (id, character, rendering type): the plain entities of each character alternate on their
    // own, whatever the entities of other groups between them.
    AssetAssociations assoc = entities({{10, 0, 1},
                                        {11, 1, 1},
                                        {12, 0, 0},
                                        {13, 0, 1},
                                        {14, 1, 1},
                                        {15, 0, 1},
                                        {16, 1, 0},
                                        {17, 1, 1}});
    EXPECT_EQ(crowd(assoc, {&_a, &_b}), (Lists{{0}, {0}, {1}, {1}, {1}, {0}, {1}, {0}}));
}

// A negative id or a bad character index gives an empty list. A bad rendering type warns and falls
// back to a default that yields mesh 0 here. Entity 25 also gets 0, so it does not continue from
// entity 23, which fell back to the default.
TEST_F(CrowdTest, SkippedEntitiesAndWarnings)
{
    AssetAssociations assoc = entities({{-4, 0, 1}, // negative identifier: silent
                                        {21, 5, 1},
                                        {22, -1, 1},
                                        {23, 0, -1},
                                        {24, 1, 2},
                                        {25, 0, 1}});
    // The recorder must exist before the call to catch the warnings; they arrive in entity order,
    // and the silent entity -4 adds none.
    mvltest::LogRecorder log;
    Lists result = crowd(assoc, {&_a, &_b});
    EXPECT_EQ(result, (Lists{{}, {}, {}, {0}, {0}, {0}}));
    EXPECT_EQ(log.messages,
              (std::vector<std::string>{
                  "The entity '21' has an invalid character index: '5'. Skipping it.",
                  "The entity '22' has an invalid character index: '-1'. Skipping it.",
                  "The entity '23', character 'alpha' has an invalid rendering type: '-1'. Using "
                  "default rendering type.",
                  "The entity '24', character 'beta' has an invalid rendering type: '2'. Using "
                  "default rendering type."}));
}

// A null pointer in the character list is reported the same way as an index out of range.
TEST_F(CrowdTest, NullCharactersSkipTheirEntities)
{
    AssetAssociations assoc = entities({{1, 0, 1}, {2, 1, 1}});
    mvltest::LogRecorder log;
    EXPECT_EQ(crowd(assoc, {nullptr, &_b}), (Lists{{}, {0}}));
    EXPECT_EQ(log.count("The entity '1' has an invalid character index: '0'"), 1u);
}

// Without overrides, entities 0, 2 and 3 would get 0,1,0 and entities 1 and 4 would get 0,1; the
// expected lists differ from these only where an override applies.
TEST_F(CrowdTest, OverridesAreMappedToRanksWithinTheirGroup)
{
    AssetAssociations assoc = entities({{0, 0, 1}, {1, 1, 1}, {2, 0, 1}, {3, 0, 1}, {4, 1, 1}});
    // Entity 3 takes entity 0's meshes (same group); entity 4 names a source in another group,
    // so its own mesh list (empty) applies; entity 1 gets a list; index 9 is outside.
    EXPECT_EQ(
        crowd(assoc, {&_a, &_b},
              {overrideOf(3, 0), overrideOf(4, 2), overrideOf(1, -1, {1, 1}), overrideOf(9, 0)}),
        (Lists{{0}, {1, 1}, {1}, {0}, {}}));
}

// ---- against the reference walk ----

// A character with `groups` groups of up to 7 children: meshes, nested groups (forward only or
// anywhere, so cycles happen), empty units and units naming nothing; weights of matching,
// shorter or longer length; exclusions of groups and meshes; rendering types with overrides.
void randomCharacter(MorvelCharacter& c, std::mt19937& random, int groups, int meshes)
{
    CharacterBuilder b(c);
    // pick(n) returns a value in [0, n); n must be positive, since the modulo by zero is
    // undefined.
    auto pick = [&](int n) { return int(random() % unsigned(n)); };
    auto unit = [&]()
    {
        // Seven times in ten an existing mesh is picked. Otherwise the unit is any group (so
        // self-references and cycles occur), an empty unit, or an index one to three past the last
        // mesh or group, naming nothing.
        switch (pick(10))
        {
        case 0:
            return groupUnit(pick(groups));
        case 1:
            return mvl::AssetUnit(-1, -1);
        case 2:
            return pick(2) ? groupUnit(groups + pick(3)) : meshUnit(meshes + pick(3));
        default:
            return meshUnit(pick(meshes));
        }
    };
    // One time in three the list gets one to three exclusions, each a mesh with chance two in
    // three and a group otherwise.
    auto exclusions = [&]()
    {
        std::vector<mvl::AssetUnit> units;
        if (pick(3) == 0)
            for (int i = pick(3); i >= 0; --i)
                units.push_back(pick(3) ? meshUnit(pick(meshes)) : groupUnit(pick(groups)));
        return units;
    };
    for (int m = 0; m < meshes; ++m)
        b.mesh("m" + std::to_string(m), exclusions());
    for (int g = 0; g < groups; ++g)
    {
        std::vector<mvl::AssetUnit> children;
        int count = 1 + pick(7);
        for (int i = 0; i < count; ++i)
            children.push_back(unit());
        std::vector<float> weights;
        // Three groups in four get weights. One in four of those has its length changed by -1, 0
        // or +1 from the child count, so a one-child group can end with no weights. Weights are
        // 0..4, scaled by 0.37 half the time to get non-integer ratios.
        if (pick(4) != 0)
        {
            int n = count + (pick(4) == 0 ? pick(3) - 1 : 0);
            for (int i = 0; i < n; ++i)
                weights.push_back(float(pick(5)) * (pick(2) ? 1.0f : 0.37f));
        }
        b.group("g" + std::to_string(g), children, weights, exclusions());
    }
    // One main group in eight names index groups+1, outside the character.
    for (int i = 0; i < 1 + pick(3); ++i)
        b.main(pick(8) == 0 ? groups + 1 : pick(groups));
    // Each of the three types has a parent in -1..2, so a type can name itself or a later type. It
    // also gets zero to two overrides of length 0..7, with integer weights 0..3.
    for (int t = 0; t < 3; ++t)
    {
        std::vector<std::pair<int, std::vector<float>>> overrides;
        for (int i = pick(3); i > 0; --i)
        {
            std::vector<float> weights;
            for (int k = pick(8); k > 0; --k)
                weights.push_back(float(pick(4)));
            overrides.push_back({pick(groups), weights});
        }
        b.renderingType("t" + std::to_string(t), pick(4) - 1, overrides);
    }
}

// Runs 300 fixed-seed trials of 50 entities. The rendering type ranges over -1..3, and 3 names no
// type. Up to three overrides have entities in 0..59 and sources in -10..59, both possibly outside
// the crowd. Core logging is cut to errors for the broken characters.
TEST_F(AssetRepartitionTest, SameResultsAsTheReferenceWalkOnRandomCharacters)
{
    std::mt19937 random(2024);
    mvl::setLogVerbosity(mvl::Log::Core, mvl::Log::Error);
    for (int trial = 0; trial < 300; ++trial)
    {
        SCOPED_TRACE(::testing::Message() << "trial " << trial);
        MorvelCharacter c;
        randomCharacter(c, random, 1 + int(random() % 12), 1 + int(random() % 20));
        int type = int(random() % 5) - 1;
        std::vector<AssetOverride> overrides;
        for (int i = int(random() % 4); i > 0; --i)
            overrides.push_back(overrideOf(int(random() % 60), int(random() % 70) - 10, {1, 2}));
        Lists expected =
            mvlReference::repartition(50, c, type, overrides, &mvlReference::computeNextIndex);
        // ASSERT stops at the first trial that differs, and SCOPED_TRACE reports its number.
        ASSERT_EQ(repartition(50, c, type, overrides), expected);
    }
}

// Crowds of 300 entities over three random characters. Ids run from -2 to 37, with repeats.
// Character indices are 0..3 on even trials, where 3 is out of range, and -1..2 on odd ones.
// Rendering types are -1..3. Up to seven overrides have entities up to 319 and sources from -20.
TEST_F(AssetRepartitionTest, SameResultsAsTheReferenceOnRandomCrowds)
{
    std::mt19937 random(77);
    mvl::setLogVerbosity(mvl::Log::Core, mvl::Log::Error);
    for (int trial = 0; trial < 40; ++trial)
    {
        SCOPED_TRACE(::testing::Message() << "trial " << trial);
        MorvelCharacter characters[3];
        std::vector<const MorvelCharacter*> list;
        for (MorvelCharacter& c : characters)
        {
            randomCharacter(c, random, 1 + int(random() % 8), 1 + int(random() % 12));
            list.push_back(&c);
        }
        AssetAssociations assoc;
        assoc._entityRenderInfo.resize(300);
        for (RenderInfo& info : assoc._entityRenderInfo)
            info = RenderInfo(int(random() % 40) - 2, int(random() % 4) - (trial % 2),
                              int(random() % 5) - 1);
        std::vector<AssetOverride> overrides;
        for (int i = int(random() % 8); i > 0; --i)
            overrides.push_back(overrideOf(int(random() % 320), int(random() % 320) - 20, {0}));
        Lists expected =
            mvlReference::repartition(assoc, list, overrides, &mvlReference::computeNextIndex);
        ASSERT_EQ(crowd(assoc, list, overrides), expected);
    }
}

// Characters whose entities choose once per main group among meshes of their own: groups of 1 to
// 20 children (each width of the register-held choice, and wider), weights with ties,
// rounding differences, zeros, infinities and NaNs, weights shorter or longer than the children,
// main groups outside the character, rendering types overriding weights, and now and then a
// mesh shared by two groups (which the general walk must take over).
void randomFlatCharacter(MorvelCharacter& c, std::mt19937& random)
{
    CharacterBuilder b(c);
    // Same as in randomCharacter: a value in [0, n) for positive n.
    auto pick = [&](int n) { return int(random() % unsigned(n)); };
    const float inf = std::numeric_limits<float>::infinity();
    const float awkward[] = {0.0f,  inf,  std::numeric_limits<float>::quiet_NaN(), FLT_MAX, 1e-45f,
                             -2.0f, 1e30f};
    // Style 0 gives small integers with ties and zeros. Style 1 gives fractions scaled by 2^-20 to
    // 2^19, so their sums round. Style 2 gives 1..9, but one time in six one of the awkward
    // values.
    auto weight = [&](int style)
    {
        switch (style)
        {
        case 0:
            return float(pick(4));
        case 1:
            return std::ldexp(float(pick(100000)) / 100000.0f, pick(40) - 20);
        default:
            return pick(6) == 0 ? awkward[pick(7)] : float(1 + pick(9));
        }
    };
    // One to six groups, each with 1..20 child meshes of its own.
    const int groups = 1 + pick(6);
    std::vector<int> firstMesh;
    for (int g = 0; g < groups; ++g)
    {
        int count = 1 + pick(20);
        int style = pick(3);
        std::vector<float> weights;
        // One group in five has one weight fewer than its children, the same number or one more.
        for (int k = count + (pick(5) == 0 ? pick(3) - 1 : 0); k > 0; --k)
            weights.push_back(weight(style));
        int group = b.weightedMeshGroup("g" + std::to_string(g), count, weights);
        // One group in ten after the first has its first child swapped for the first group's first
        // mesh, so two groups share that mesh.
        if (g > 0 && pick(10) == 0)
            c._allAssetGroups[size_t(group)]._children[0] = meshUnit(firstMesh[0]);
        // Records each group's first child after any swap; only entry 0 is read again.
        firstMesh.push_back(c._allAssetGroups[size_t(group)]._children[0]._meshAssetIdx);
        b.main(group);
        // One time in eight an extra main group index at or past the group count is added, outside
        // the character.
        if (pick(8) == 0)
            b.main(groups + pick(3));
    }
    std::vector<std::pair<int, std::vector<float>>> overrides;
    for (int i = pick(3); i > 0; --i)
    {
        std::vector<float> weights;
        for (int k = 1 + pick(20); k > 0; --k)
            weights.push_back(weight(pick(3)));
        overrides.push_back({pick(groups), weights});
    }
    // The only rendering type is index 0, which the test picks half the time.
    b.renderingType("t", -1, overrides);
}

// 120 trials of 2000 entities each, so that long runs of choices are compared. The type is -1 or
// 0, and every fourth trial adds one override whose entity and source are in 0..1999.
TEST_F(AssetRepartitionTest, SameResultsAsTheReferenceOnOneChoicePerMainGroup)
{
    std::mt19937 random(31);
    for (int trial = 0; trial < 120; ++trial)
    {
        SCOPED_TRACE(::testing::Message() << "trial " << trial);
        MorvelCharacter c;
        randomFlatCharacter(c, random);
        int type = int(random() % 2) - 1;
        std::vector<AssetOverride> overrides;
        if (trial % 4 == 0)
            overrides.push_back(overrideOf(int(random() % 2000), int(random() % 2000)));
        Lists expected =
            mvlReference::repartition(2000, c, type, overrides, &mvlReference::computeNextIndex);
        ASSERT_EQ(repartition(2000, c, type, overrides), expected);
    }
}

} // namespace
