// The older asset managers: ownership of their shared pointer graph (every object deleted once,
// also after a trip through both streams), the upgrades to version 3 and the export to
// version 2. Double deletes and leaks show under the sanitizer stage.
#include "mvlCore/assetManagement/mvlAssetManagerV0.h"
#include "mvlCore/mvlCoreLifecycle.h"
#include "mvlCore/system/memory/mvlMemoryAllocator.h"
#include "mvlCore/system/serialization/mvlBinaryStream.h"
#include "mvlCore/system/serialization/mvlXMLStream.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace
{

using namespace mvl;

// Every test gets a fresh core with the default allocator. Managers declared in a test body are
// destroyed before TearDown calls finishCore, so their deletes still run against a live core.
class AssetManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        useCoreDefaultAllocator();
        initCore();
    }
    void TearDown() override { finishCore(); }
};

// Returns a raw heap asset. The tests hand it to a group or to an exclusion list, and the manager
// that reaches it is expected to delete it.
MeshAssetV0* newMesh(const char* name, std::vector<const char*> meshNames)
{
    MeshAssetV0* asset = new MeshAssetV0(name);
    for (const char* meshName : meshNames)
        asset->_meshNames.push_back(meshName);
    return asset;
}

// Links both assets, because each one's list must name the other. expectSharedShape and the
// deletion test check both directions.
void exclude(MeshAssetV0* a, MeshAssetV0* b)
{
    a->_excludedMeshAssets.push_back(b);
    b->_excludedMeshAssets.push_back(a);
}

ShaderAttribute* newAttribute(const char* name, const char* maxValue)
{
    ShaderAttribute* attribute = new ShaderAttribute();
    attribute->_attributeName = name;
    attribute->_maxValue = maxValue;
    return attribute;
}

// Copies the values into the PODArray that _assetWeights pairs with a group name.
PODArray<float> weightsOf(std::vector<float> values)
{
    PODArray<float> weights;
    for (float value : values)
        weights.push_back(value);
    return weights;
}

/// A version-3 manager sharing everything it may share: mesh asset "hat" sits in two groups,
/// shader group "skinSG" is listed under two mesh names, and rendering type "child" is listed
/// by the manager and by its parent.
std::unique_ptr<AssetManagerV3> sharedManager()
{
    auto manager = std::make_unique<AssetManagerV3>();
    manager->_name = "hero";
    MeshAssetV0* hat = newMesh("hat", {"hatA", "hatB"});
    MeshAssetV0* cap = newMesh("cap", {"cap"});
    exclude(hat, cap);
    AssetsGroupV0* heads = new AssetsGroupV0("heads");
    heads->_assets.push_back(hat);
    heads->_assets.push_back(cap);
    // This null slot must survive both streams and the export; heads._assets[2] is checked to be
    // null afterwards.
    heads->_assets.push_back(nullptr);
    AssetsGroupV0* props = new AssetsGroupV0("props");
    props->_assets.push_back(hat);
    manager->_assetGroups.push_back(heads);
    manager->_assetGroups.push_back(props);
    // Sets the back pointers only on non-null assets. "hat" is met twice and gets the same manager
    // both times.
    for (AssetsGroupV0* group : manager->_assetGroups)
        for (MeshAssetV0* asset : group->_assets)
            if (asset != nullptr)
                asset->_assetManager = manager.get();

    manager->_geometryGroup = new GeometryGroupV0("Geometry Group");
    GeometryAssetV0* geometry = new GeometryAssetV0();
    geometry->_name = "body";
    geometry->_filename = "/data/body.abc";
    geometry->_assetManager = manager.get();
    manager->_geometryGroup->_assets.push_back(geometry);

    ShaderGroupV0* skin = new ShaderGroupV0("skinSG");
    skin->_shaderAssets.push_back(new ShaderAsset("skin", "darkSkin"));
    skin->_shaderAttributes.push_back(newAttribute("hue", "1"));
    ShaderGroupV0* cloth = new ShaderGroupV0("clothSG");
    cloth->_shaderAssets.push_back(new ShaderAsset("cloth", "fabric"));
    // skinSG is listed under both "hatA" and "cap", so it is one shader group reached through two
    // keys.
    manager->_meshesShaders["hatA"].push_back(skin);
    manager->_meshesShaders["cap"].push_back(cloth);
    // "cap" lists clothSG before skinSG, which fixes the order getAllShaderGroups returns.
    manager->_meshesShaders["cap"].push_back(skin);

    // Parent and child point at each other, and the manager lists both, so each is reachable
    // twice.
    RenderingTypeV1* parent = new RenderingTypeV1();
    parent->_name = "parent";
    parent->_assetWeights.push_back({"heads", weightsOf({1, 2, 3})});
    RenderingTypeV1* child = new RenderingTypeV1();
    child->_name = "child";
    child->_parent = parent;
    parent->_children.push_back(child);
    for (RenderingTypeV1* type : {parent, child})
    {
        type->_assetManager = manager.get();
        manager->_renderingTypes.push_back(type);
    }
    return manager;
}

/// Checks the shape sharedManager() builds.
void expectSharedShape(const AssetManagerV3& manager)
{
    // ASSERT failures here end only this helper, not the calling test.
    ASSERT_EQ(manager._assetGroups.size(), 2u);
    const AssetsGroupV0& heads = *manager._assetGroups[0];
    const AssetsGroupV0& props = *manager._assetGroups[1];
    ASSERT_EQ(heads._assets.size(), 3u);
    ASSERT_EQ(props._assets.size(), 1u);
    // Pointer equality, not equal contents, proves the shared asset was rebuilt as one object.
    EXPECT_EQ(heads._assets[0], props._assets[0]) << "the shared mesh asset is one object";
    EXPECT_EQ(heads._assets[2], nullptr);
    // The back pointer must name the manager passed in, even when that manager was just read from
    // a stream into a new object.
    EXPECT_EQ(heads._assets[0]->_assetManager, &manager);
    ASSERT_EQ(heads._assets[0]->_excludedMeshAssets.size(), 1u);
    EXPECT_EQ(heads._assets[0]->_excludedMeshAssets[0], heads._assets[1]);
    Array<ShaderGroupV0*> groups;
    // Although skinSG sits under two keys, it is returned once.
    manager.getAllShaderGroups(groups);
    ASSERT_EQ(groups.size(), 2u);
    // First appearance in key order: "cap" lists clothSG, then skinSG.
    EXPECT_EQ(groups[0]->_name, "clothSG");
    EXPECT_EQ(groups[1]->_name, "skinSG");
    Array<ShaderGroupV0*> hatShaders;
    manager.findShaderGroups("hatA", hatShaders);
    ASSERT_EQ(hatShaders.size(), 1u);
    EXPECT_EQ(hatShaders[0], groups[1]);
    // Reusing hatShaders shows that a lookup with no match clears the output rather than leaving
    // the earlier result in it.
    manager.findShaderGroups("nothing", hatShaders);
    EXPECT_TRUE(hatShaders.empty());
    ASSERT_EQ(manager._renderingTypes.size(), 2u);
    const RenderingTypeV1* parent = manager._renderingTypes[0];
    const RenderingTypeV1* child = manager._renderingTypes[1];
    EXPECT_EQ(child->_parent, parent);
    ASSERT_EQ(parent->_children.size(), 1u);
    EXPECT_EQ(parent->_children[0], child);
    ASSERT_NE(manager._geometryGroup, nullptr);
    EXPECT_EQ(manager._geometryGroup->_assets[0]->_assetManager, &manager);
}

// The same original is written to each stream and read into a fresh manager. Under the sanitizer,
// the three managers going out of scope show any object deleted twice or never.
TEST_F(AssetManagerTest, SharedObjectsSurviveBothStreamsAndAreDeletedOnce)
{
    std::unique_ptr<AssetManagerV3> manager = sharedManager();
    expectSharedShape(*manager);

    BinaryStream binary;
    binary.writeObject(*manager);
    AssetManagerV3 fromBinary;
    ASSERT_TRUE(binary.readObject(fromBinary));
    expectSharedShape(fromBinary);

    XMLStream xml;
    xml.pack(xml._root, *manager);
    AssetManagerV3 fromXml;
    ASSERT_TRUE(xml.unpack(xml._root, fromXml));
    expectSharedShape(fromXml);
}

TEST_F(AssetManagerTest, ObjectsReachedOnlyThroughBackPointersOrExclusionsAreOwnedToo)
{
    // A second manager that only a back pointer reaches, sharing a mesh asset with the first,
    // and a mesh asset that only an exclusion reaches: each is deleted once with the manager.
    std::unique_ptr<AssetManagerV3> manager = sharedManager();
    // stray is a raw manager that nothing here deletes directly; once cap's back pointer is
    // redirected below, that pointer is the only path to it.
    AssetManagerV3* stray = new AssetManagerV3();
    AssetsGroupV0* strayGroup = new AssetsGroupV0("stray");
    strayGroup->_assets.push_back(manager->_assetGroups[0]->_assets[0]);
    stray->_assetGroups.push_back(strayGroup);
    manager->_assetGroups[0]->_assets[1]->_assetManager = stray;
    // _assetGroups[1]->_assets[0] is "hat". The new asset "excludedOnly" is in no group and is
    // reached only through hat's exclusion list.
    exclude(manager->_assetGroups[1]->_assets[0], newMesh("excludedOnly", {}));
    // Destroying the manager must delete stray, the asset it shares and excludedOnly exactly once
    // each, which the sanitizer checks.
    manager.reset();

    // The same graph upgraded from version 1: the back pointer is overwritten, and what only it
    // reached is deleted by the upgrade.
    AssetManagerV1 old;
    AssetsGroupV0* group = new AssetsGroupV0("g");
    group->_assets.push_back(newMesh("m", {"m"}));
    // This V3 manager is reached only through the back pointer, so createFromV1 must delete it
    // when it overwrites the pointer.
    group->_assets[0]->_assetManager = new AssetManagerV3();
    old._assetGroups.push_back(group);
    AssetManagerV3 upgraded;
    upgraded.createFromV1(old);
    EXPECT_EQ(upgraded._assetGroups[0]->_assets[0]->_assetManager, &upgraded);
}

// The single V0 shader asset "skin" is listed under two meshes and must become one group named
// with "SG" appended. Groups and the geometry group are moved, not copied, so the old manager is
// left empty and its destructor deletes none of them.
TEST_F(AssetManagerTest, UpgradeFromVersion0TurnsEachShaderAssetIntoOneSharedGroup)
{
    AssetManagerV0 old;
    old._name = "legacy";
    AssetsGroupV0* group = new AssetsGroupV0("bodies");
    group->_assets.push_back(newMesh("body", {"torso", "legs"}));
    old._assetGroups.push_back(group);
    old._geometryGroup = new GeometryGroupV0("geo");
    old._geometryGroup->_assets.push_back(new GeometryAssetV0());
    ShaderAssetV0* skin = new ShaderAssetV0();
    skin->_name = "skin";
    skin->_category = "darkSkin";
    skin->_shaderAttributes.push_back(newAttribute("hue", "1"));
    skin->_shaderAttributes.push_back(newAttribute("tex", "0"));
    old._meshesShaders["torso"].push_back(skin);
    old._meshesShaders["legs"].push_back(skin);
    RenderingTypeV0* type = new RenderingTypeV0();
    type->_name = "crowd";
    type->_assetWeights.push_back({"bodies", weightsOf({3})});
    old._renderingTypes.push_back(type);

    AssetManagerV3 manager;
    manager.createFromV0(old);

    EXPECT_EQ(manager._name, "legacy");
    ASSERT_EQ(manager._assetGroups.size(), 1u);
    // The same pointer shows the group object was moved into the new manager.
    EXPECT_EQ(manager._assetGroups[0], group);
    EXPECT_EQ(group->_assets[0]->_assetManager, &manager);
    EXPECT_TRUE(old._assetGroups.empty());
    EXPECT_EQ(old._geometryGroup, nullptr);
    ASSERT_NE(manager._geometryGroup, nullptr);
    EXPECT_EQ(manager._geometryGroup->_assets[0]->_assetManager, &manager);

    Array<ShaderGroupV0*> groups;
    manager.getAllShaderGroups(groups);
    ASSERT_EQ(groups.size(), 1u);
    const ShaderGroupV0& shaderGroup = *groups[0];
    EXPECT_EQ(shaderGroup._name, "skinSG");
    ASSERT_EQ(shaderGroup._shaderAssets.size(), 1u);
    EXPECT_EQ(shaderGroup._shaderAssets[0]->_name, "skin");
    EXPECT_EQ(shaderGroup._shaderAssets[0]->_category, "darkSkin");
    ASSERT_EQ(shaderGroup._shaderAttributes.size(), 2u);
    // Attributes keep their order, so "tex" is still second.
    EXPECT_EQ(shaderGroup.findShaderAttribute("tex"), shaderGroup._shaderAttributes[1]);
    // The attributes left the V0 asset, so destroying skin does not delete the ones the group now
    // holds.
    EXPECT_TRUE(skin->_shaderAttributes.empty()) << "the attributes were taken over";
    Array<ShaderGroupV0*> torso;
    Array<ShaderGroupV0*> legs;
    manager.findShaderGroups("torso", torso);
    manager.findShaderGroups("legs", legs);
    ASSERT_EQ(torso.size(), 1u);
    ASSERT_EQ(legs.size(), 1u);
    EXPECT_EQ(torso[0], legs[0]);

    ASSERT_EQ(manager._renderingTypes.size(), 1u);
    const RenderingTypeV1& converted = *manager._renderingTypes[0];
    EXPECT_EQ(converted._name, "crowd");
    EXPECT_EQ(converted._assetManager, &manager);
    EXPECT_EQ(converted._parent, nullptr);
    ASSERT_EQ(converted._assetWeights.size(), 1u);
    EXPECT_EQ(converted._assetWeights[0].first, "bodies");
    EXPECT_EQ(converted._assetWeights[0].second[0], 3.0f);
}

// createFromV2 copies the rendering types and points their links at the copies. "unlisted" is
// reached only as a child and is copied along with it. The old manager keeps and deletes its own
// types.
TEST_F(AssetManagerTest, UpgradeFromVersion2CopiesRenderingTypesWithTheirLinks)
{
    AssetManagerV2 old;
    RenderingTypeV1* root = new RenderingTypeV1();
    root->_name = "root";
    root->_assetWeights.push_back({"g", weightsOf({1, 0})});
    RenderingTypeV1* child = new RenderingTypeV1();
    child->_name = "child";
    child->_parent = root;
    root->_children.push_back(child);
    RenderingTypeV1* unlisted = new RenderingTypeV1(); // reached only as a child
    unlisted->_name = "unlisted";
    unlisted->_parent = child;
    child->_children.push_back(unlisted);
    old._renderingTypes.push_back(root);
    old._renderingTypes.push_back(child);

    AssetManagerV3 manager;
    manager.createFromV2(old);

    ASSERT_EQ(manager._renderingTypes.size(), 2u);
    const RenderingTypeV1* newRoot = manager._renderingTypes[0];
    const RenderingTypeV1* newChild = manager._renderingTypes[1];
    // A different pointer proves this is a copy, not a move.
    EXPECT_NE(newRoot, root);
    EXPECT_EQ(newRoot->_name, "root");
    EXPECT_EQ(newRoot->_assetWeights[0].second[1], 0.0f);
    EXPECT_EQ(newRoot->_assetManager, &manager);
    EXPECT_EQ(newRoot->_parent, nullptr);
    ASSERT_EQ(newRoot->_children.size(), 1u);
    EXPECT_EQ(newRoot->_children[0], newChild);
    EXPECT_EQ(newChild->_parent, newRoot);
    ASSERT_EQ(newChild->_children.size(), 1u);
    EXPECT_EQ(newChild->_children[0]->_name, "unlisted");
    // The copied "unlisted" names the copied child as its parent, not the original.
    EXPECT_EQ(newChild->_children[0]->_parent, newChild);
    EXPECT_EQ(old._renderingTypes[0], root) << "the source keeps its own types";
}

// The source is destroyed before any check, so a pointer shared between the export and the source
// would dangle and the sanitizer would report it.
TEST_F(AssetManagerTest, ExportToVersion2IsAnIndependentCopy)
{
    std::unique_ptr<AssetManagerV3> manager = sharedManager();
    AssetManagerV2 exported;
    manager->exportToV2(exported);
    manager.reset();

    EXPECT_EQ(exported._name, "hero");
    ASSERT_EQ(exported._assetGroups.size(), 2u);
    const AssetsGroupV0& heads = *exported._assetGroups[0];
    const AssetsGroupV0& props = *exported._assetGroups[1];
    EXPECT_EQ(heads._name, "heads");
    ASSERT_EQ(heads._assets.size(), 3u);
    EXPECT_EQ(heads._assets[0], props._assets[0]) << "a shared mesh asset is exported once";
    EXPECT_EQ(heads._assets[2], nullptr);
    const MeshAssetV0& hat = *heads._assets[0];
    EXPECT_EQ(hat._name, "hat");
    ASSERT_EQ(hat._meshNames.size(), 2u);
    EXPECT_EQ(hat._meshNames[1], "hatB");
    // Exported mesh assets carry no back pointer.
    EXPECT_EQ(hat._assetManager, nullptr);
    ASSERT_EQ(hat._excludedMeshAssets.size(), 1u);
    // Exclusions are relinked to the exported copies in both directions.
    EXPECT_EQ(hat._excludedMeshAssets[0], heads._assets[1]);
    ASSERT_EQ(heads._assets[1]->_excludedMeshAssets.size(), 1u);
    EXPECT_EQ(heads._assets[1]->_excludedMeshAssets[0], &hat);

    ASSERT_NE(exported._geometryGroup, nullptr);
    ASSERT_EQ(exported._geometryGroup->_assets.size(), 1u);
    EXPECT_EQ(exported._geometryGroup->_assets[0]->_filename, "/data/body.abc");

    // One version-0 shader asset per shader of each listed group, with its own attributes.
    Array<ShaderAssetV0*> capShaders = exported._meshesShaders["cap"];
    ASSERT_EQ(capShaders.size(), 2u);
    EXPECT_EQ(capShaders[0]->_name, "cloth");
    EXPECT_EQ(capShaders[1]->_name, "skin");
    EXPECT_EQ(capShaders[1]->_category, "darkSkin");
    ASSERT_EQ(capShaders[1]->_shaderAttributes.size(), 1u);
    EXPECT_EQ(capShaders[1]->_shaderAttributes[0]->_maxValue, "1");
    ASSERT_EQ(exported._meshesShaders["hatA"].size(), 1u);
    // skinSG under "hatA" and under "cap" exports to two separate V0 assets, so each can be
    // deleted on its own.
    EXPECT_NE(exported._meshesShaders["hatA"][0], capShaders[1]);

    ASSERT_EQ(exported._renderingTypes.size(), 2u);
    EXPECT_EQ(exported._renderingTypes[1]->_parent, exported._renderingTypes[0]);
    EXPECT_EQ(exported._renderingTypes[0]->_assetManager, nullptr);
    EXPECT_EQ(exported._renderingTypes[0]->_assetWeights[0].second[2], 3.0f);
}

TEST_F(AssetManagerTest, ShaderGroupLookupsAndConversions)
{
    ShaderGroupV0 group("mixSG");
    group._shaderAssets.push_back(new ShaderAsset("first", "Cloth"));
    group._shaderAssets.push_back(new ShaderAsset("second", "darkSkin"));
    group._shaderAttributes.push_back(newAttribute("hue", "1"));
    // An empty key returns the first asset. "SKIN" finds the asset whose category is "darkSkin",
    // so the match ignores case and does not need the whole category.
    EXPECT_EQ(group.findShaderAsset(""), group._shaderAssets[0]);
    EXPECT_EQ(group.findShaderAsset("SKIN"), group._shaderAssets[1]);
    EXPECT_EQ(group.findShaderAsset("hair"), nullptr);
    EXPECT_EQ(group.findShaderAttribute("hue"), group._shaderAttributes[0]);
    // Attribute lookup is exact: "Hue" does not find "hue".
    EXPECT_EQ(group.findShaderAttribute("Hue"), nullptr);

    ShaderAssetV0 second;
    // Index 1 picks "second". Its attributes are new copies, so the group keeps its own.
    group.exportToV0(second, 1);
    EXPECT_EQ(second._name, "second");
    EXPECT_EQ(second._category, "darkSkin");
    ASSERT_EQ(second._shaderAttributes.size(), 1u);
    EXPECT_NE(second._shaderAttributes[0], group._shaderAttributes[0]);
    ShaderAssetV0 none;
    // Index 5 is past the two assets: the name stays empty, but the attributes are still copied.
    group.exportToV0(none, 5);
    EXPECT_TRUE(none._name.empty());
    EXPECT_EQ(none._shaderAttributes.size(), 1u);

    ShaderGroupV0 back;
    // The group is named "second" plus "SG", and it takes the attributes out of the V0 asset.
    back.createFromV0(second);
    EXPECT_EQ(back._name, "secondSG");
    EXPECT_EQ(back._shaderAttributes.size(), 1u);
    EXPECT_TRUE(second._shaderAttributes.empty());
}

TEST_F(AssetManagerTest, DuplicateWithChildrenCopiesASubtreeOnceEvenThroughACycle)
{
    // The copy is pushed into owner below, so owner deletes the originals and the copies.
    AssetManagerV3 owner; // owns the originals and the copies
    RenderingTypeV1* root = new RenderingTypeV1();
    root->_name = "root";
    RenderingTypeV1* child = new RenderingTypeV1();
    child->_name = "child";
    child->_parent = root;
    root->_children.push_back(child);
    // child lists root as its child, which closes a cycle; duplicateWithChildren must copy each
    // node once and drop the link back to root.
    child->_children.push_back(root); // a damaged link back up
    owner._renderingTypes.push_back(root);
    owner._renderingTypes.push_back(child);

    RenderingTypeV1* copy = RenderingTypeV1::duplicateWithChildren(*root);
    owner._renderingTypes.push_back(copy);
    EXPECT_EQ(copy->_name, "root");
    EXPECT_EQ(copy->_parent, nullptr);
    ASSERT_EQ(copy->_children.size(), 1u);
    EXPECT_EQ(copy->_children[0]->_name, "child");
    EXPECT_EQ(copy->_children[0]->_parent, copy);
    // The copied child has no children, so the damaged link back to root is not copied.
    EXPECT_TRUE(copy->_children[0]->_children.empty());
}

TEST_F(AssetManagerTest, DeletingAMeshAssetLeavesTheExclusionListsOfOthers)
{
    MeshAssetV0 a("a");
    MeshAssetV0 b("b");
    MeshAssetV0* c = new MeshAssetV0("c");
    exclude(&a, c);
    exclude(&b, c);
    b._excludedMeshAssets.push_back(&a);
    // Deleting c removes it from the exclusion lists of a and b, and leaves b's one-sided link to
    // a in place.
    delete c;
    EXPECT_TRUE(a._excludedMeshAssets.empty());
    ASSERT_EQ(b._excludedMeshAssets.size(), 1u);
    EXPECT_EQ(b._excludedMeshAssets[0], &a);
    // Removing a clears b's only remaining entry.
    b.removeExcludedMeshAsset(&a);
    EXPECT_TRUE(b._excludedMeshAssets.empty());
}

} // namespace
