// The current asset classes: the walk over nested groups, child removal, categories, rendering
// type inheritance and the defaults files rely on.
#include "mvlCore/assetManagement/mvlAssetGroup.h"
#include "mvlCore/assetManagement/mvlMeshAsset.h"
#include "mvlCore/assetManagement/mvlRenderingType.h"
#include "mvlCore/assetManagement/mvlShaderAsset.h"
#include "mvlCore/mvlCoreLifecycle.h"
#include "mvlCore/system/memory/mvlMemoryAllocator.h"
#include "mvlCore/system/serialization/mvlBinaryStream.h"
#include "mvlCore/system/serialization/mvlXMLStream.h"

#include <gtest/gtest.h>
#include <vector>

namespace
{

using mvl::Array;
using mvl::AssetGroup;
using mvl::AssetUnit;
using mvl::PODArray;
using mvl::RenderingType;
using mvl::WeightOverride;

// Builds a unit that refers only to a mesh. The first constructor argument is the mesh index, and
// -1 leaves the group index unset, matching the default AssetUnit checked further down.
AssetUnit mesh(int index)
{
    return AssetUnit(index, -1);
}

// Builds a unit that refers only to a group. The "group index wins over mesh index" case shows
// that a unit with both indices set is walked as a group.
AssetUnit group(int index)
{
    return AssetUnit(-1, index);
}

// Weights are left empty unless they are given. None of the walk cases pass any, so they exercise
// children alone.
AssetGroup groupOf(std::vector<AssetUnit> children, std::vector<float> weights = {})
{
    AssetGroup result;
    for (const AssetUnit& unit : children)
        result._children.push_back(unit);
    for (float weight : weights)
        result._weights.push_back(weight);
    return result;
}

// Copies the array into a std::vector so that EXPECT_EQ can compare it with a literal list and
// print both sides on failure.
std::vector<int> values(const PODArray<int>& array)
{
    return std::vector<int>(array.begin(), array.end());
}

std::vector<float> values(const PODArray<float>& array)
{
    return std::vector<float>(array.begin(), array.end());
}

TEST(AssetGroupTest, GetAllMeshAssetsWalksNestedGroupsOnceAndStopsOnCycles)
{
    struct Case
    {
        const char* name;
        std::vector<AssetGroup> groups; // the walk starts at groups[0]
        std::vector<int> before;        // out's content before the call
        // Mesh indices at or past this count are dropped. With 10, mesh(12) and mesh(-2) are
        // skipped and mesh(1) is kept in the "indices outside the arrays" case.
        size_t meshCount;
        std::vector<int> expected;
    };
    // Mesh indices already in out are not appended twice. In the first case, mesh 3 comes first
    // from groups[0] and again from group 1, giving {3, 5}. In "out is appended to", 9 is already
    // present, so only 1 is added to {9, 4}. In "depth first", group 1 yields 7, then enters group
    // 2 for 8, and only then comes mesh 1 of groups[0]: {7, 8, 1}.
    const Case cases[] = {
        {"mesh then a group repeating it",
         {groupOf({mesh(3), group(1)}), groupOf({mesh(3), mesh(5)})},
         {},
         10,
         {3, 5}},
        {"depth first in child order",
         {groupOf({group(1), mesh(1)}), groupOf({mesh(7), group(2)}), groupOf({mesh(8)})},
         {},
         10,
         {7, 8, 1}},
        {"group containing itself", {groupOf({mesh(2), group(0), mesh(4)})}, {}, 10, {2, 4}},
        {"cycle through two groups",
         {groupOf({group(1)}), groupOf({mesh(1), group(0), mesh(2)})},
         {},
         10,
         {1, 2}},
        {"group reached twice",
         {groupOf({group(1), group(2)}), groupOf({group(2), mesh(0)}), groupOf({mesh(6)})},
         {},
         10,
         {6, 0}},
        {"out is appended to, not cleared", {groupOf({mesh(1), mesh(9)})}, {9, 4}, 10, {9, 4, 1}},
        {"indices outside the arrays",
         {groupOf({group(7), group(-3), mesh(12), mesh(-2), AssetUnit(), mesh(1)})},
         {},
         10,
         {1}},
        {"group index wins over mesh index",
         {groupOf({AssetUnit(4, 1)}), groupOf({mesh(2)})},
         {},
         10,
         {2}},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        // group(n) units index into this array, so it must hold every group a case refers to.
        // group(7) and group(-3) fall outside a one-element array and are ignored.
        Array<AssetGroup> groups;
        for (const AssetGroup& g : test.groups)
            groups.push_back(g);
        PODArray<int> out;
        for (int index : test.before)
            out.push_back(index);
        // The walk starts on groups[0] and also receives the array. A group(0) child therefore
        // points back at the starting group, which is how the self-cycle and two-group cycle cases
        // are built.
        groups[0].getAllMeshAssets(out, groups, test.meshCount);
        EXPECT_EQ(values(out), test.expected);
    }
}

// outside is not an element of groups, so its own children are walked directly. The group(0)
// inside groups[0] points back at that group and is not entered again, giving mesh 0, then
// outside's mesh 1. The mesh count is left to its default here, and mesh 1 is still kept.
TEST(AssetGroupTest, AGroupOutsideTheArrayIsWalkedFromItsOwnChildren)
{
    Array<AssetGroup> groups;
    groups.push_back(groupOf({mesh(0), group(0)}));
    AssetGroup outside = groupOf({group(0), mesh(1)});
    PODArray<int> out;
    outside.getAllMeshAssets(out, groups);
    EXPECT_EQ(values(out), (std::vector<int>{0, 1}));
}

TEST(AssetGroupTest, EraseChildRemovesTheWeightAtTheSamePosition)
{
    struct Case
    {
        const char* name;
        // This is a position in _children. A position at or past the end leaves both the children
        // and the weights unchanged, as in the "past the end" case.
        size_t erased;
        std::vector<int> children; // mesh indices
        std::vector<float> weights;
        std::vector<int> expectedChildren;
        std::vector<float> expectedWeights;
    };
    // In the last case only two weights exist. Erasing child 2 removes that child and leaves {10,
    // 20} as it was, since no weight sits at position 2.
    const Case cases[] = {
        {"middle child", 1, {0, 1, 2}, {10, 20, 30}, {0, 2}, {10, 30}},
        {"last child", 2, {0, 1, 2}, {10, 20, 30}, {0, 1}, {10, 20}},
        {"past the end", 3, {0, 1, 2}, {10, 20, 30}, {0, 1, 2}, {10, 20, 30}},
        {"weights shorter than the children", 2, {0, 1, 2}, {10, 20}, {0, 1}, {10, 20}},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        AssetGroup g;
        for (int index : test.children)
            g._children.push_back(mesh(index));
        for (float weight : test.weights)
            g._weights.push_back(weight);
        g.eraseChild(test.erased);
        std::vector<int> children;
        // Only the mesh indices are read back. The units were built with mesh(), so their group
        // indices stay -1.
        for (const AssetUnit& unit : g._children)
            children.push_back(unit._meshAssetIdx);
        EXPECT_EQ(children, test.expectedChildren);
        EXPECT_EQ(values(g._weights), test.expectedWeights);
    }
}

TEST(ShaderAssetTest, HasCategoryIsACaseBlindSubstringTest)
{
    struct Case
    {
        const char* category;
        const char* text;
        bool expected;
    };
    // An empty text matches every category, including an empty one, while a non-empty text never
    // matches an empty category. "kS" matches "darkSkin" starting at position 3, across the
    // lower-case k and upper-case S, and "SKIN" matches regardless of case.
    const Case cases[] = {
        {"darkSkin", "", true},      {"", "", true},
        {"darkSkin", "SKIN", true},  {"darkSkin", "kS", true},
        {"darkSkin", "hair", false}, {"", "skin", false},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(std::string(test.category) + " / " + test.text);
        // The second constructor argument is the category that hasCategory searches.
        mvl::ShaderAsset asset("shader", test.category);
        EXPECT_EQ(asset.hasCategory(test.text), test.expected);
    }
}

TEST(RenderingTypeTest, ComputeChildRenderingTypesListsDirectChildrenOnly)
{
    Array<RenderingType> types;
    types.resize(4);
    types[0]._parentRenderingType = 0; // its own parent: not its child
    types[1]._parentRenderingType = 0;
    types[2]._parentRenderingType = 1;
    types[3]._parentRenderingType = 0;
    PODArray<int> out;
    // The expected {1, 3} has lost this 42, so computeChildRenderingTypes clears out before
    // filling it, unlike getAllMeshAssets. Type 2 is left out because its parent is 1, not 0.
    out.push_back(42);
    RenderingType::computeChildRenderingTypes(out, 0, types);
    EXPECT_EQ(values(out), (std::vector<int>{1, 3}));
    // Type 3 has no children, so out goes from {1, 3} to empty.
    RenderingType::computeChildRenderingTypes(out, 3, types);
    EXPECT_TRUE(out.empty());
}

TEST(RenderingTypeTest, ComputeWeightsInheritsOverridesAndFallsBackToTheGroup)
{
    Array<AssetGroup> groups;
    groups.resize(5);
    groups[2]._weights.push_back(1.0f);
    groups[4]._weights.push_back(4.0f);
    groups[4]._weights.push_back(5.0f);
    PODArray<float> aWeights;
    aWeights.push_back(9.0f);
    // 0: A, overrides group 2; 1: B inherits from A; 2 and 3 name each other as parent;
    // 4 has a parent outside the array.
    Array<RenderingType> types;
    types.resize(5);
    // The override names group index 2 and carries the weights {9}.
    types[0]._weightOverrides.push_back(WeightOverride(2, aWeights));
    types[1]._parentRenderingType = 0;
    types[2]._parentRenderingType = 3;
    types[3]._parentRenderingType = 2;
    types[4]._parentRenderingType = 17;

    struct Case
    {
        const char* name;
        int group;
        int type;
        std::vector<float> expected;
    };
    const Case cases[] = {
        {"own override", 2, 0, {9}},
        {"inherited override", 2, 1, {9}},
        {"no override anywhere", 4, 1, {4, 5}},
        {"cycle of parents", 2, 2, {1}},
        {"parent outside the array", 4, 4, {4, 5}},
        {"default rendering type", 2, -1, {1}},
        {"rendering type past the end", 2, 5, {1}},
        {"group outside the array", 9, 1, {}},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        PODArray<float> out;
        // Every expected list has lost this -1, so computeWeights replaces out's content. For
        // group 9, which is past the five groups, out ends empty.
        out.push_back(-1.0f);
        // computeWeights takes the group before the rendering type, whereas findWeightOverride
        // below takes the rendering type first. Types 2 and 3, whose parents loop, and type 4,
        // whose parent 17 is out of range, still finish and fall back to the group's own weights.
        mvl::computeWeights(out, groups, types, test.group, test.type);
        EXPECT_EQ(values(out), test.expected);
    }
    // Type 2 finds no override for group 2 anywhere along its looping parent chain. Type 1 gets a
    // pointer into type 0's own override array, the same element computeWeights inherited {9}
    // from.
    EXPECT_EQ(mvl::findWeightOverride(types, 2, 2), nullptr);
    EXPECT_EQ(mvl::findWeightOverride(types, 1, 2), &types[0]._weightOverrides[0]);
}

// Each stream test runs between initCore and finishCore, with the core's default allocator chosen
// before initialisation.
class AssetStreamTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mvl::useCoreDefaultAllocator();
        mvl::initCore();
    }
    void TearDown() override { mvl::finishCore(); }
};

TEST_F(AssetStreamTest, NewRecordsHaveTheDefaultsFilesRelyOn)
{
    mvl::ShadingGroup shadingGroup;
    EXPECT_EQ(shadingGroup._name, "shadingGroup");
    mvl::ShaderAttribute attribute;
    EXPECT_EQ(attribute._minValue, "0");
    EXPECT_EQ(attribute._maxValue, "0");
    EXPECT_TRUE(attribute._useRandomValue);
    EXPECT_EQ(attribute.getTypeAsInt(), mvl::ShaderAttribute::Integer);
    mvl::GeometryAsset geometry;
    // Half extents of 0.5 on each axis give a default box with sides of length 1.
    EXPECT_EQ(geometry._halfExtents, mvl::Vector3(0.5f, 0.5f, 0.5f));
    AssetUnit unit;
    EXPECT_EQ(unit._meshAssetIdx, -1);
    EXPECT_EQ(unit._assetGroupIdx, -1);
    EXPECT_EQ(RenderingType()._parentRenderingType, -1);
}

TEST_F(AssetStreamTest, ShaderAttributeTypeTravelsThroughItsAccessorsInBothStreams)
{
    mvl::ShaderAttribute attribute;
    attribute._attributeName = "hue";
    attribute.setTypeFromInt(mvl::ShaderAttribute::Vector);
    attribute._minValue = "(0,0,0)";
    attribute._maxValue = "(1,1,1)";
    attribute._useRandomValue = false;
    attribute._ppAttr = "rgbPP";

    mvl::BinaryStream binary;
    // The object is read back from the same BinaryStream it was written to. ASSERT stops the test
    // before a copy that failed to load is compared.
    binary.writeObject(attribute);
    mvl::ShaderAttribute fromBinary;
    ASSERT_TRUE(binary.readObject(fromBinary));

    mvl::XMLStream xml;
    // The attribute is packed under the XML root and unpacked from that same node.
    xml.pack(xml._root, attribute);
    mvl::ShaderAttribute fromXml;
    ASSERT_TRUE(xml.unpack(xml._root, fromXml));

    // Both copies must agree with the source on every field, including the type, which is set only
    // through setTypeFromInt and read only through getTypeAsInt.
    for (const mvl::ShaderAttribute* copy : {&fromBinary, &fromXml})
    {
        EXPECT_EQ(copy->_attributeName, "hue");
        EXPECT_EQ(copy->getTypeAsInt(), mvl::ShaderAttribute::Vector);
        EXPECT_EQ(copy->_minValue, "(0,0,0)");
        EXPECT_EQ(copy->_maxValue, "(1,1,1)");
        EXPECT_FALSE(copy->_useRandomValue);
        EXPECT_EQ(copy->_ppAttr, "rgbPP");
    }
}

} // namespace
