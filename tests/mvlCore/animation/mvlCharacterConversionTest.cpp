// The character's lookups and its conversions from and to the version-4 pointer graph and the
// version-5 records.
#include "mvlCharacterTestSupport.h"

namespace
{

using namespace characterTest;

// Copies the braced list into a PODArray in the same order, so a weight list can be written
// inline, as in weights({1, 2}).
PODArray<float> weights(std::vector<float> list)
{
    PODArray<float> result;
    for (float value : list)
        result.push_back(value);
    return result;
}

// Allocates a version-4 mesh asset whose manager pointer is set to the given manager and whose
// mesh names are appended in list order; the caller puts the returned pointer into the graph.
MeshAssetV0* newMesh(AssetManagerV3* manager, const char* name, std::vector<const char*> meshes)
{
    MeshAssetV0* asset = new MeshAssetV0(name);
    asset->_assetManager = manager;
    for (const char* mesh : meshes)
        asset->_meshNames.push_back(mesh);
    return asset;
}

// Each call makes its own shader asset and its own attribute object. Two groups built with the
// same attribute name therefore hold two distinct attributes, which the conversion must merge into
// one record.
ShaderGroupV0* newShaderGroup(const char* name, const char* shader, const char* attribute)
{
    ShaderGroupV0* group = new ShaderGroupV0(name);
    group->_shaderAssets.push_back(new ShaderAsset(shader, "category"));
    ShaderAttribute* copy = new ShaderAttribute();
    copy->_attributeName = attribute;
    copy->_maxValue = "7";
    group->_shaderAttributes.push_back(copy);
    return group;
}

/// A version-4 character as older files hold it: group "Hats" lists a mesh asset also named
/// "Hats" and a null entry; group "Bodies" lists mesh asset "body" and the same "Hats" asset;
/// group "Extra" is empty. Root rendering type "base" weighs "Hats" and a group that does not
/// exist; its child "child" (reached only through the children) weighs "Bodies".
void fillVersion4(MorvelCharacterV4& old)
{
    AssetManagerV3* manager = new AssetManagerV3();
    old._assetManager = manager;
    manager->_name = "legacy";
    MeshAssetV0* hats = newMesh(manager, "Hats", {"hatA", "hatB"});
    MeshAssetV0* body = newMesh(manager, "body", {"torso", "hatA"});
    // The two assets exclude each other, so the converted sub-groups must point at each other by
    // index.
    hats->_excludedMeshAssets.push_back(body);
    body->_excludedMeshAssets.push_back(hats);
    AssetsGroupV0* hatsGroup = new AssetsGroupV0("Hats");
    hatsGroup->_assets.push_back(hats);
    // The null entry must still produce a sub-group, named "[empty]", with no children.
    hatsGroup->_assets.push_back(nullptr);
    AssetsGroupV0* bodies = new AssetsGroupV0("Bodies");
    bodies->_assets.push_back(body);
    // "Hats" is listed by two groups, so the conversion has to map it to a single sub-group index.
    bodies->_assets.push_back(hats);
    manager->_assetGroups.push_back(hatsGroup);
    manager->_assetGroups.push_back(bodies);
    manager->_assetGroups.push_back(new AssetsGroupV0("Extra"));

    ShaderGroupV0* skin = newShaderGroup("skinSG", "skin", "hue");
    ShaderGroupV0* cloth = newShaderGroup("clothSG", "cloth", "hue");
    manager->_meshesShaders["torso"].push_back(skin);
    manager->_meshesShaders["torso"].push_back(cloth);
    // "clothSG" is shared by "torso" and "hatA", so it must be converted into a single shading
    // group.
    manager->_meshesShaders["hatA"].push_back(cloth);

    manager->_geometryGroup = new GeometryGroupV0("geo");
    GeometryAssetV0* geometry = new GeometryAssetV0();
    geometry->_filename = "/data/legacy.abc";
    geometry->_halfExtents = Vector3(3.0f, 2.0f, 1.0f);
    manager->_geometryGroup->_assets.push_back(geometry);

    RenderingTypeV1* base = new RenderingTypeV1();
    base->_name = "base";
    base->_assetWeights.push_back({"Hats", weights({1, 2})});
    // No group in the manager is named "Missing", so converting this weight entry logs the one
    // warning checked in the first test.
    base->_assetWeights.push_back({"Missing", weights({3})});
    RenderingTypeV1* child = new RenderingTypeV1();
    child->_name = "child";
    child->_parent = base;
    child->_assetWeights.push_back({"Bodies", weights({4, 5})});
    // The parent and child are linked in both directions, but only "base" goes into the manager's
    // list. The child is found only by walking "_children".
    base->_children.push_back(child);
    manager->_renderingTypes.push_back(base);

    old._converterMapping = new GenericSpecificConverterMappingV5();
    // Two bones are given here so that the bone count checked after conversion shows the mapping
    // was carried over.
    giveSkeleton(*old._converterMapping, 2);
    old._characterUserData = new CharacterUserData();
    old._characterUserData->_nodesPositions.push_back(Vector2(4.0f, 5.0f));
}

// Encodes each child of one group as a single int: a group child keeps its group index, and a mesh
// child is offset by 1000. For example, mesh asset 2 reads as 1002. This only stays unambiguous
// while there are fewer than 1000 groups.
std::vector<int> groupChildren(const MorvelCharacter& c, size_t group)
{
    std::vector<int> result;
    for (const AssetUnit& unit : c._allAssetGroups[group]._children)
        result.push_back(unit.isGroup() ? unit._assetGroupIdx : 1000 + unit._meshAssetIdx);
    return result;
}

std::vector<std::string> names(const Array<AssetGroup>& groups)
{
    std::vector<std::string> result;
    for (const AssetGroup& group : groups)
        result.push_back(group._name.c_str());
    return result;
}

using CharacterConversionTest = CharacterTest;

TEST_F(CharacterConversionTest, Version4GraphBecomesIndexLinkedRecords)
{
    MorvelCharacterV4 old;
    fillVersion4(old);
    MorvelCharacter c;
    // This is an ASSERT, so a failed conversion stops the test before it indexes into empty
    // arrays.
    ASSERT_TRUE(c.createFromV4(old));

    EXPECT_EQ(c._name, "legacy");
    // Shading groups in order of first appearance (mesh names in order: hatA, torso).
    ASSERT_EQ(c._shadingGroups.size(), 2u);
    EXPECT_EQ(c._shadingGroups[0]._name, "clothSG");
    EXPECT_EQ(c._shadingGroups[1]._name, "skinSG");
    ASSERT_EQ(c._shaderAttributes.size(), 1u) << "attributes are shared by name";
    EXPECT_EQ(c._shaderAttributes[0]._maxValue, "7");
    // Both groups' "hue" attributes became record 0. Shading group 1 ("skinSG") refers to that
    // shared record.
    EXPECT_EQ(values(c._shadingGroups[1]._shaderAttributes), std::vector<int>{0});

    // Top-level groups, then one sub-group per distinct mesh asset: "Hats" inside "Hats" is
    // "HatsAsset", the null entry "[empty]", and the shared asset one sub-group.
    EXPECT_EQ(names(c._allAssetGroups), (std::vector<std::string>{"Hats", "Bodies", "Extra",
                                                                  "HatsAsset", "[empty]", "body"}));
    EXPECT_EQ(values(c._mainAssetGroups), (std::vector<int>{0, 1, 2}));
    // "Hats" holds sub-group 3 (the "HatsAsset" mesh asset) and sub-group 4 (the null entry).
    // "Bodies" holds sub-group 5 ("body") and then the shared sub-group 3.
    EXPECT_EQ(groupChildren(c, 0), (std::vector<int>{3, 4}));
    EXPECT_EQ(groupChildren(c, 1), (std::vector<int>{5, 3}));
    // The group's own weights are an even split over its two children, 50 and 50. They are
    // separate from the 1 and 2 that the rendering type gives this group.
    EXPECT_EQ(values(c._allAssetGroups[0]._weights), (std::vector<float>{50, 50}));
    EXPECT_TRUE(c._allAssetGroups[4]._children.empty());
    // Only three mesh records exist: hatA, hatB and torso. The second use of "hatA", by "body",
    // reuses record 0, as sub-group 5's children {1002, 1000} show.
    ASSERT_EQ(c._meshAssets.size(), 3u);
    EXPECT_EQ(groupChildren(c, 3), (std::vector<int>{1000, 1001}));
    EXPECT_EQ(groupChildren(c, 5), (std::vector<int>{1002, 1000}));
    EXPECT_EQ(c._meshAssets[2]._name, "torso");
    // "torso" listed skinSG then clothSG in version 4. Since clothSG is index 0 and skinSG is
    // index 1, the list order gives {1, 0}.
    EXPECT_EQ(values(c._meshAssets[2]._shadingGroups), (std::vector<int>{1, 0}));
    EXPECT_EQ(values(c._meshAssets[0]._shadingGroups), (std::vector<int>{0}));
    // The mutual exclusion between the "Hats" and "body" assets becomes sub-group 3 excluding 5
    // and sub-group 5 excluding 3.
    ASSERT_EQ(c._allAssetGroups[3]._excludedAssets.size(), 1u);
    EXPECT_EQ(c._allAssetGroups[3]._excludedAssets[0]._assetGroupIdx, 5);
    ASSERT_EQ(c._allAssetGroups[5]._excludedAssets.size(), 1u);
    EXPECT_EQ(c._allAssetGroups[5]._excludedAssets[0]._assetGroupIdx, 3);

    ASSERT_EQ(c._geometryAssets.size(), 1u);
    EXPECT_EQ(c._geometryAssets[0]._filename, "/data/legacy.abc");
    EXPECT_EQ(c._geometryAssets[0]._halfExtents, Vector3(3.0f, 2.0f, 1.0f));

    // The root type gets zeros for the groups it does not name; the missing group is reported.
    ASSERT_EQ(c._renderingTypes.size(), 2u);
    const RenderingType& base = c._renderingTypes[0];
    EXPECT_EQ(base._parentRenderingType, -1);
    // The root type gets one override per top-level group. "Hats" keeps 1 and 2. "Bodies", which
    // the type does not name, gets one zero per child. "Extra" has no children, so its weights are
    // empty.
    ASSERT_EQ(base._weightOverrides.size(), 3u);
    EXPECT_EQ(base._weightOverrides[0]._groupIdx, 0);
    EXPECT_EQ(values(base._weightOverrides[0]._groupWeights), (std::vector<float>{1, 2}));
    EXPECT_EQ(base._weightOverrides[1]._groupIdx, 1);
    EXPECT_EQ(values(base._weightOverrides[1]._groupWeights), (std::vector<float>{0, 0}));
    EXPECT_EQ(base._weightOverrides[2]._groupIdx, 2);
    EXPECT_TRUE(base._weightOverrides[2]._groupWeights.empty());
    const RenderingType& child = c._renderingTypes[1];
    EXPECT_EQ(child._name, "child");
    EXPECT_EQ(child._parentRenderingType, 0);
    // The child is not padded: it keeps only its own "Bodies" override.
    ASSERT_EQ(child._weightOverrides.size(), 1u);
    EXPECT_EQ(child._weightOverrides[0]._groupIdx, 1);
    // Exactly one warning is expected. The loop then checks the module, severity and function of
    // every line that mentions the group.
    ASSERT_EQ(log().count("The group 'Missing' was not found!"), 1u);
    for (const LogCapture::Line& line : log().lines)
        if (line.message.find("Missing") != std::string::npos)
        {
            EXPECT_EQ(line.message, "Error when importing the Rendering Type 'base' from Morvel 4 "
                                    "character file. The group 'Missing' was not found!");
            EXPECT_EQ(line.module, Log::Legacy);
            EXPECT_EQ(line.severity, Log::Warning);
            EXPECT_EQ(line.function, "createFromV4");
        }

    ASSERT_NE(c._converterMapping.getSkeletonDescription(), nullptr);
    EXPECT_EQ(c._converterMapping.getSkeletonDescription()->getBoneCount(), 2u);
    ASSERT_EQ(c._characterUserData._nodesPositions.size(), 1u);
}

TEST_F(CharacterConversionTest, Version4WithoutManagerOrMappingIsNotConverted)
{
    MorvelCharacterV4 noMapping;
    fillVersion4(noMapping);
    // The mapping is deleted and nulled after the full graph is built, so the only thing this
    // character lacks is the mapping.
    delete noMapping._converterMapping;
    noMapping._converterMapping = nullptr;
    MorvelCharacterV4 noManager;
    // This character has a mapping but no asset manager.
    noManager._converterMapping = new GenericSpecificConverterMappingV5();
    for (MorvelCharacterV4* old : {&noMapping, &noManager})
    {
        MorvelCharacter c;
        EXPECT_FALSE(c.createFromV4(*old));
        // A refused conversion must leave the target with no asset groups.
        EXPECT_TRUE(c._allAssetGroups.empty());
    }
    MorvelCharacterV0 v0;
    MorvelCharacterV4 lifted;
    // An empty version-0 character cannot be lifted, and the target is left without an asset
    // manager.
    EXPECT_FALSE(lifted.createFromV0(v0));
    EXPECT_EQ(lifted._assetManager, nullptr);
}

TEST_F(CharacterConversionTest, ExportToVersion4WritesSharedGroupsOnceWithTheirExclusions)
{
    MorvelCharacter c;
    fillSample(c);
    MorvelCharacterV4 out;
    c.exportToV4(out);
    const AssetManagerV3& manager = *out._assetManager;

    EXPECT_EQ(manager._name, "hero");
    ASSERT_EQ(manager._assetGroups.size(), 2u);
    const AssetsGroupV0& heads = *manager._assetGroups[0];
    const AssetsGroupV0& bodies = *manager._assetGroups[1];
    ASSERT_EQ(heads._assets.size(), 2u);
    ASSERT_EQ(bodies._assets.size(), 2u);
    const MeshAssetV0* hats = heads._assets[0];
    // The nested group reached from two main groups must come out as one pointer, not as two
    // copies.
    EXPECT_EQ(hats, bodies._assets[1]) << "the nested group of two main groups is one asset";
    EXPECT_EQ(hats->_name, "hats");
    EXPECT_EQ(hats->_assetManager, &manager);
    // A mesh that sits directly in a main group is exported as its own asset, named after the mesh
    // and holding that single mesh name.
    EXPECT_EQ(heads._assets[1]->_name, "hatB");
    ASSERT_EQ(heads._assets[1]->_meshNames.size(), 1u);
    const MeshAssetV0* torsos = bodies._assets[0];
    ASSERT_EQ(torsos->_meshNames.size(), 2u);
    EXPECT_EQ(torsos->_meshNames[1], "legs");
    ASSERT_EQ(hats->_excludedMeshAssets.size(), 1u);
    // Exclusions are written as pointers between the exported assets, in both directions.
    EXPECT_EQ(hats->_excludedMeshAssets[0], torsos);
    ASSERT_EQ(torsos->_excludedMeshAssets.size(), 1u);
    EXPECT_EQ(torsos->_excludedMeshAssets[0], hats);

    // Shading groups used by meshes, each exported once and listed under every mesh using it.
    Array<ShaderGroupV0*> hatA;
    Array<ShaderGroupV0*> torso;
    // These calls look up, by mesh name, the shading groups the export stored for each mesh.
    manager.findShaderGroups("hatA", hatA);
    manager.findShaderGroups("torso", torso);
    ASSERT_EQ(hatA.size(), 1u);
    ASSERT_EQ(torso.size(), 2u);
    // Pointer equality shows that "clothSG" was exported once and listed under both meshes.
    EXPECT_EQ(torso[1], hatA[0]);
    EXPECT_EQ(hatA[0]->_name, "clothSG");
    EXPECT_EQ(hatA[0]->_shaderAttributes.size(), 2u);

    ASSERT_NE(manager._geometryGroup, nullptr);
    EXPECT_EQ(manager._geometryGroup->_name, "Geometry Group");
    EXPECT_EQ(manager._geometryGroup->_assets[0]->_name, "body");

    // Inheritance flattened: the child carries its parent's override.
    ASSERT_EQ(manager._renderingTypes.size(), 2u);
    // Version 4 gets no parent links. Each type must carry weights for both groups, and the child
    // ends up with the same {5, 0} for "heads" that its parent sets.
    for (const RenderingTypeV1* type : manager._renderingTypes)
    {
        SCOPED_TRACE(type->_name.c_str());
        EXPECT_EQ(type->_parent, nullptr);
        ASSERT_EQ(type->_assetWeights.size(), 2u);
        EXPECT_EQ(type->_assetWeights[0].first, "heads");
        EXPECT_EQ(values(type->_assetWeights[0].second), (std::vector<float>{5, 0}));
        EXPECT_EQ(values(type->_assetWeights[1].second), (std::vector<float>{1, 2}));
    }
    ASSERT_NE(out._characterUserData, nullptr);
    EXPECT_EQ(out._characterUserData->_nodesPositions.size(), 1u);
    ASSERT_NE(out._converterMapping, nullptr);
    EXPECT_NE(out._converterMapping->_skeletonDescription, nullptr); // a version-5 mapping
}

TEST_F(CharacterConversionTest, ExportToVersion4WithoutShadingGroupsWritesNoShaders)
{
    MorvelCharacter c;
    c._meshAssets.emplace_back("plain");
    AssetGroup group("g");
    // A group with one mesh child and one default-constructed unit. The export should turn the
    // default unit into a null asset entry.
    group._children.push_back(AssetUnit(0, -1));
    group._children.push_back(AssetUnit());
    c._allAssetGroups.push_back(group);
    c._mainAssetGroups.push_back(0);
    MorvelCharacterV4 out;
    c.exportToV4(out);
    // With no shading groups, no mesh gets an entry in the mesh-to-shader map.
    EXPECT_EQ(out._assetManager->_meshesShaders.size(), 0u);
    ASSERT_EQ(out._assetManager->_assetGroups[0]->_assets.size(), 2u);
    EXPECT_EQ(out._assetManager->_assetGroups[0]->_assets[1], nullptr);
}

TEST_F(CharacterConversionTest, Version5KeepsTheRecordsAndDropsParents)
{
    MorvelCharacter c;
    fillSample(c);
    MorvelCharacterV5 v5;
    c.exportToV5(v5);
    MorvelCharacter back;
    back.createFromV5(v5);
    EXPECT_EQ(back._name, "hero");
    EXPECT_EQ(names(back._allAssetGroups), names(c._allAssetGroups));
    EXPECT_EQ(back._meshAssets.size(), 4u);
    EXPECT_EQ(back._shaderAttributes[1]._fileName, "/textures/p.tx");
    ASSERT_EQ(back._renderingTypes.size(), 2u);
    // Version 5 does not keep the parent index, so the child comes back as a root with -1.
    EXPECT_EQ(back._renderingTypes[1]._parentRenderingType, -1);
    // The parent type's single override survives the round trip.
    EXPECT_EQ(back._renderingTypes[0]._weightOverrides.size(), 1u);
    ASSERT_NE(back._converterMapping.getSkeletonDescription(), nullptr);
    EXPECT_EQ(back._converterMapping.getSkeletonDescription()->getBoneCount(), 3u);
    EXPECT_EQ(back._characterUserData._nodesPositions.size(), 1u);
}

TEST_F(CharacterConversionTest, SetConverterMappingReplacesTheOldSkeleton)
{
    MorvelCharacter c;
    giveSkeleton(c._converterMapping, 5);
    GenericSpecificConverterMapping other;
    giveSkeleton(other, 2);
    // The skeleton is copied, not shared. The pointer differs from the source's, and the sorted
    // bone list is rebuilt to the new count of two.
    c.setConverterMapping(other);
    ASSERT_NE(c._converterMapping.getSkeletonDescription(), nullptr);
    EXPECT_NE(c._converterMapping.getSkeletonDescription(), other.getSkeletonDescription());
    EXPECT_EQ(c._converterMapping.getSkeletonDescription()->getBoneCount(), 2u);
    EXPECT_EQ(c._converterMapping.getSkeletonDescription()->getSortedBoneIndices().size(), 2u)
        << "the sorted bones are rebuilt";
    // Passing the character's own mapping must leave the two-bone skeleton in place.
    c.setConverterMapping(c._converterMapping); // itself: unchanged
    EXPECT_EQ(c._converterMapping.getSkeletonDescription()->getBoneCount(), 2u);
}

TEST_F(CharacterConversionTest, LookupsAndGeometryFiles)
{
    MorvelCharacter c;
    fillSample(c);
    // With two records named "hatA", the lookup returns the first one, index 0.
    c._meshAssets.emplace_back("hatA"); // a second record of the same name
    EXPECT_EQ(c.findMeshAssetIdx("hatA"), 0);
    EXPECT_EQ(c.findMeshAssetIdx("nothing"), -1);
    EXPECT_EQ(c.findAssetGroupIdx("hats"), 2);
    EXPECT_EQ(c.findShadingGroupIdx("clothSG"), 1);
    EXPECT_EQ(c.findShaderAssetIdx("cloth"), 1);
    EXPECT_EQ(c.findShaderAttributeIdx("pattern"), 1);
    EXPECT_EQ(c.findRenderingTypeIdx("child"), 1);
    // The result is an index into the character's shader assets, not a position within the group.
    EXPECT_EQ(c.findShaderAsset(c._shadingGroups[1], "FAB"), 1);
    EXPECT_EQ(c.findShaderAsset(c._shadingGroups[1], ""), 1);
    EXPECT_EQ(c.findShaderAsset(c._shadingGroups[1], "skin"), -1);
    ShadingGroup dangling;
    // Index 9 points past the character's shader assets, so the lookup gives -1 instead of reading
    // outside the array.
    dangling._shaderAssets.push_back(9);
    EXPECT_EQ(c.findShaderAsset(dangling, ""), -1);

    struct Case
    {
        const char* file;
        const char* directory;
        const char* expected;
    };
    // Each row gives a stored file name, a directory and the expected result. A drive-letter or
    // slash-rooted name is kept as is. A relative name is joined with a slash, so "a.abc" with
    // "/data" gives "/data/a.abc". A null or empty directory leaves the name unchanged. The
    // expected result for "a" is empty.
    const Case cases[] = {
        {"C:/a.abc", "/data", "C:/a.abc"},
        {"/a.abc", "/data", "/a.abc"},
        {"a.abc", "/data", "/data/a.abc"},
        {"a.abc", nullptr, "a.abc"},
        {"a.abc", "", "a.abc"},
        {"a", "/data", ""},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.file);
        c._geometryAssets[0]._filename = test.file;
        // The output is pre-filled so the check proves the call overwrites it, including clearing
        // it to empty.
        MvlString out("stale");
        c.getAbsoluteGeometryFile(out, test.directory, 0);
        EXPECT_EQ(out, test.expected);
    }
    MvlString out("stale");
    // Index 3 is expected to clear the output.
    c.getGeometryFile(out, 3);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(c.getGeometryHalfExtents(0), Vector3(1.0f, 2.0f, 0.5f));
    EXPECT_EQ(c.getGeometryHalfExtents(1), Vector3(1.0f, 1.0f, 1.0f));

    // Types 0 and 1 name each other as parent. The lookup for type 0 must end with null instead of
    // walking the cycle forever.
    Array<RenderingType> loop;
    loop.resize(2);
    loop[0]._parentRenderingType = 1;
    loop[1]._parentRenderingType = 0;
    EXPECT_EQ(MorvelCharacter::findWeightOverride(loop, 0, 3), nullptr);

    PODArray<int> meshes;
    // The expected result fixes both which mesh indices group 1 reaches and the order they are
    // collected in.
    c._allAssetGroups[1].getAllMeshAssets(meshes, c);
    EXPECT_EQ(values(meshes), (std::vector<int>{2, 3, 0}));
    EXPECT_STREQ(MorvelCharacter::getCharacterVersionName(4), "4.0.3");
    // An unknown version number gives an empty string, not a null pointer, which EXPECT_STREQ
    // could not compare.
    EXPECT_STREQ(MorvelCharacter::getCharacterVersionName(6), "");
}

} // namespace
