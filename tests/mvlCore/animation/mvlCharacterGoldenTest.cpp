// Golden character files of every version in both forms (tests/data/animation/characters): each
// is built here as files of its version hold it, its bytes are pinned, and it must load with the
// content its version can carry. Run with MVL_WRITE_GOLDEN=<folder> to write the files instead.
#include "mvlCharacterTestSupport.h"
#include "mvlCore/system/serialization/mvlBinaryStream.h"
#include "mvlCore/system/serialization/mvlXMLStream.h"
#include "mvlCore/system/xml/mvlXMLDataFileParser.h"

#include <fstream>
#include <iterator>
#include <sstream>

namespace
{

using namespace characterTest;

// ---- the objects, as each version's files hold them ----

template <typename Manager>
MeshAssetV0* addMesh(Manager& manager, AssetsGroupV0& group, const char* name,
                     std::vector<const char*> meshNames)
{
    // The new asset lists the given mesh names and is appended to the group. The returned pointer
    // lets fillGroups share it and set exclusions.
    MeshAssetV0* asset = new MeshAssetV0(name);
    for (const char* mesh : meshNames)
        asset->_meshNames.push_back(mesh);
    group._assets.push_back(asset);
    (void)manager;
    return asset;
}

// The type comes from the ShaderAttribute enum through setTypeFromInt, and the bounds are kept as
// the strings the file holds.
ShaderAttribute* attribute(const char* name, int type, const char* minValue, const char* maxValue)
{
    ShaderAttribute* result = new ShaderAttribute();
    result->_attributeName = name;
    result->setTypeFromInt(type);
    result->_minValue = minValue;
    result->_maxValue = maxValue;
    return result;
}

// Copies a brace list into a PODArray so weight lists can be written inline.
PODArray<float> list(std::vector<float> values)
{
    PODArray<float> result;
    for (float value : values)
        result.push_back(value);
    return result;
}

/// The assets every older manager holds: groups "Heads" (mesh asset "Heads" of hatA and hatB,
/// and a null entry) and "Bodies" (mesh asset "body" of torso, excluding "Heads"; and "Heads"
/// again), geometry "/data/legacy/body.abc".
template <typename Manager> void fillGroups(Manager& manager)
{
    manager._name = "legacy";
    AssetsGroupV0* heads = new AssetsGroupV0("Heads");
    AssetsGroupV0* bodies = new AssetsGroupV0("Bodies");
    manager._assetGroups.push_back(heads);
    manager._assetGroups.push_back(bodies);
    // The mesh asset shares its group's name and is followed by a null entry; after loading the
    // older graph these show up as "HeadsAsset" and "[empty]".
    MeshAssetV0* hats = addMesh(manager, *heads, "Heads", {"hatA", "hatB"});
    heads->_assets.push_back(nullptr);
    MeshAssetV0* body = addMesh(manager, *bodies, "body", {"torso"});
    // The same hats pointer sits in both groups, and hats and body exclude each other. This gives
    // the loader a shared asset and mutual exclusions to convert.
    bodies->_assets.push_back(hats);
    hats->_excludedMeshAssets.push_back(body);
    body->_excludedMeshAssets.push_back(hats);
    manager._geometryGroup = new GeometryGroupV0("Geometry Group");
    GeometryAssetV0* geometry = new GeometryAssetV0();
    geometry->_name = "body";
    geometry->_filename = "/data/legacy/body.abc";
    geometry->_halfExtents = Vector3(0.5f, 1.0f, 0.25f);
    manager._geometryGroup->_assets.push_back(geometry);
}

/// Version-0 shader assets: "skin" shared by hatA and torso, "cloth" under torso.
template <typename Manager> void fillShaderAssets(Manager& manager)
{
    ShaderAssetV0* skin = new ShaderAssetV0();
    skin->_name = "skin";
    skin->_category = "darkSkin";
    skin->_shaderAttributes.push_back(attribute("hue", ShaderAttribute::Float, "0", "0.5"));
    ShaderAssetV0* cloth = new ShaderAssetV0();
    cloth->_name = "cloth";
    cloth->_category = "fabric";
    cloth->_shaderAttributes.push_back(attribute("pattern", ShaderAttribute::Integer, "1", "4"));
    // Shaders are keyed by mesh name. skin is shared by hatA and torso, and torso holds two
    // shaders, which load as two shading groups on torso.
    manager._meshesShaders["hatA"].push_back(skin);
    manager._meshesShaders["torso"].push_back(skin);
    manager._meshesShaders["torso"].push_back(cloth);
}

template <typename Manager> void fillRenderingTypesV0(Manager& manager)
{
    RenderingTypeV0* crowd = new RenderingTypeV0();
    crowd->_name = "crowd";
    // crowd weighs the Heads group with {1, 3} and names no weights for Bodies.
    crowd->_assetWeights.push_back({"Heads", list({1, 3})});
    manager._renderingTypes.push_back(crowd);
}

/// Rendering types with a parent: "crowd" weighs "Heads"; "hero" inherits and weighs "Bodies".
template <typename Manager> void fillRenderingTypesV1(Manager& manager, AssetManagerV3* link)
{
    RenderingTypeV1* crowd = new RenderingTypeV1();
    crowd->_name = "crowd";
    crowd->_assetWeights.push_back({"Heads", list({1, 3})});
    RenderingTypeV1* hero = new RenderingTypeV1();
    hero->_name = "hero";
    hero->_assetWeights.push_back({"Bodies", list({2, 0})});
    // hero is linked to crowd both ways; after loading, hero's parent index is 0, crowd's place.
    hero->_parent = crowd;
    crowd->_children.push_back(hero);
    for (RenderingTypeV1* type : {crowd, hero})
    {
        // link is the back pointer to the manager: null for version 3, the manager itself for
        // version 4.
        type->_assetManager = link;
        manager._renderingTypes.push_back(type);
    }
}

CharacterUserData* userData()
{
    CharacterUserData* data = new CharacterUserData();
    data->_nodesPositions.push_back(Vector2(10.0f, 20.0f));
    return data;
}

void build(MorvelCharacterV0& c)
{
    // Only version 0 uses the version-4 converter mapping and carries a blend shape group.
    c._assetManager = new AssetManagerV0();
    fillGroups(*c._assetManager);
    fillShaderAssets(*c._assetManager);
    fillRenderingTypesV0(*c._assetManager);
    BlendShapeGroupV0 face;
    face._name = "face";
    face._weights.push_back("smile");
    c._assetManager->_blendShapeGroups.push_back(face);
    c._converterMapping = new GenericSpecificConverterMappingV4();
    giveSkeleton(*c._converterMapping, 3);
    c._characterUserData = userData();
}

// Versions 1 and 2 differ only in the manager class: AssetManagerV0 for version 1, AssetManagerV1
// for version 2.
template <typename Character, typename Manager> void buildVersion0Managed(Character& c)
{
    c._assetManager = new Manager();
    fillGroups(*c._assetManager);
    fillShaderAssets(*c._assetManager);
    fillRenderingTypesV0(*c._assetManager);
    c._converterMapping = new GenericSpecificConverterMappingV5();
    giveSkeleton(*c._converterMapping, 3);
    c._characterUserData = userData();
}

void build(MorvelCharacterV1& c)
{
    buildVersion0Managed<MorvelCharacterV1, AssetManagerV0>(c);
}

void build(MorvelCharacterV2& c)
{
    buildVersion0Managed<MorvelCharacterV2, AssetManagerV1>(c);
}

void build(MorvelCharacterV3& c)
{
    c._assetManager = new AssetManagerV2();
    fillGroups(*c._assetManager);
    fillShaderAssets(*c._assetManager);
    fillRenderingTypesV1(*c._assetManager, nullptr);
    c._converterMapping = new GenericSpecificConverterMappingV5();
    giveSkeleton(*c._converterMapping, 3);
    c._characterUserData = userData();
}

void build(MorvelCharacterV4& c)
{
    // Version 4 points each non-null mesh asset, and the geometry asset, back at the manager; the
    // null entry in Heads is skipped. Shaders come as named groups, skinSG and clothSG, instead of
    // bare shader assets.
    AssetManagerV3* manager = new AssetManagerV3();
    c._assetManager = manager;
    fillGroups(*manager);
    for (AssetsGroupV0* group : manager->_assetGroups)
        for (MeshAssetV0* asset : group->_assets)
            if (asset != nullptr)
                asset->_assetManager = manager;
    manager->_geometryGroup->_assets[0]->_assetManager = manager;
    ShaderGroupV0* skin = new ShaderGroupV0("skinSG");
    skin->_shaderAssets.push_back(new ShaderAsset("skin", "darkSkin"));
    skin->_shaderAttributes.push_back(attribute("hue", ShaderAttribute::Float, "0", "0.5"));
    ShaderGroupV0* cloth = new ShaderGroupV0("clothSG");
    cloth->_shaderAssets.push_back(new ShaderAsset("cloth", "fabric"));
    cloth->_shaderAttributes.push_back(attribute("pattern", ShaderAttribute::Integer, "1", "4"));
    manager->_meshesShaders["hatA"].push_back(skin);
    manager->_meshesShaders["torso"].push_back(skin);
    manager->_meshesShaders["torso"].push_back(cloth);
    fillRenderingTypesV1(*manager, manager);
    c._converterMapping = new GenericSpecificConverterMappingV5();
    giveSkeleton(*c._converterMapping, 3);
    c._characterUserData = userData();
}

void build(MorvelCharacter& c)
{
    // Versions 5 and 6 hold the same sample the round-trip tests save.
    fillSample(c);
}

void build(MorvelCharacterV5& c)
{
    fillSample(c);
}

// ---- the files ----

/// The bytes of a file holding `object` as version `version`: binary, or XML where versions
/// up to 5 name the object by the unversioned class name, as the tools of the time did.
template <typename T> std::string fileBytes(const T& object, int version, bool xml)
{
    // The binary form uses the same six-byte header the savers write, followed by the serialised
    // object.
    if (!xml)
    {
        BinaryStream stream;
        stream.writeObject(object);
        std::string bytes("\x11\x6C", 2);
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<char>((version >> (8 * i)) & 0xFF));
        return bytes + std::string(stream._stream.data(), stream.getLength());
    }
    XMLStream stream;
    // The Version attribute goes on the root, and pack adds the object as the root's first child,
    // which the renaming below edits.
    stream._root.addAttribute("Version", version);
    stream.pack(stream._root, object);
    // For versions up to 5, the attributes of the first child are scanned for typeName, and its
    // value is replaced by the unversioned class name.
    if (version <= 5)
    {
        DataItem& element = stream._root.touchChildAt(0);
        for (unsigned int i = 0; i < element.getAttributesCount(); ++i)
            if (element.getAttributeItem(i)._name == "typeName")
                element.touchAttributeItem(i)._value = "mvl::MorvelCharacter";
    }
    std::ostringstream out;
    XMLDataFileParser().writeToBuffer(out, stream._root);
    return out.str();
}

template <typename T> std::string goldenBytes(int version, bool xml)
{
    // A fresh object is built on every call, so every run produces the same bytes.
    T object;
    build(object);
    return fileBytes(object, version, xml);
}

struct Golden
{
    int version;
    bool xml;
    // Builds the file's bytes; each row points it at goldenBytes for the class its version is
    // built from.
    std::string (*bytes)(int version, bool xml);
    // Facts of the loaded character.
    std::vector<std::string> renderingTypes;
    int heroParent; // parent of "hero" (-2: no such type)
    // Number of geometry assets after loading; one in every row.
    size_t geometryCount;
};

std::string fileName(const Golden& row)
{
    return "heroV" + std::to_string(row.version) + (row.xml ? ".mchr" : ".chr");
}

void PrintTo(const Golden& row, std::ostream* out)
{
    *out << fileName(row);
}

const std::vector<std::string> kOneType{"crowd"};
const std::vector<std::string> kTwoTypes{"crowd", "hero"};
const std::vector<std::string> kSampleTypes{"base", "child"};

// Every version appears in both forms. Versions 0 to 2 have the single crowd type. Versions 3 and
// 4 have crowd and hero, with hero under crowd at index 0. Versions 5 and 6 have the sample's base
// and child types, with no hero.
const Golden kGoldens[] = {
    {0, false, goldenBytes<MorvelCharacterV0>, kOneType, -2, 1},
    {0, true, goldenBytes<MorvelCharacterV0>, kOneType, -2, 1},
    {1, false, goldenBytes<MorvelCharacterV1>, kOneType, -2, 1},
    {1, true, goldenBytes<MorvelCharacterV1>, kOneType, -2, 1},
    {2, false, goldenBytes<MorvelCharacterV2>, kOneType, -2, 1},
    {2, true, goldenBytes<MorvelCharacterV2>, kOneType, -2, 1},
    {3, false, goldenBytes<MorvelCharacterV3>, kTwoTypes, 0, 1},
    {3, true, goldenBytes<MorvelCharacterV3>, kTwoTypes, 0, 1},
    {4, false, goldenBytes<MorvelCharacterV4>, kTwoTypes, 0, 1},
    {4, true, goldenBytes<MorvelCharacterV4>, kTwoTypes, 0, 1},
    {5, false, goldenBytes<MorvelCharacterV5>, kSampleTypes, -2, 1},
    {5, true, goldenBytes<MorvelCharacterV5>, kSampleTypes, -2, 1},
    {6, false, goldenBytes<MorvelCharacter>, kSampleTypes, -2, 1},
    {6, true, goldenBytes<MorvelCharacter>, kSampleTypes, -2, 1},
};

std::string goldenPath(const Golden& row)
{
    return std::string(MVL_TEST_DATA_DIR) + "/animation/characters/" + fileName(row);
}

class CharacterGoldenTest : public CharacterTest, public ::testing::WithParamInterface<Golden>
{
};

TEST_P(CharacterGoldenTest, BytesArePinned)
{
    const Golden& row = GetParam();
    std::string bytes = row.bytes(row.version, row.xml);
    // When the variable names a folder, the built bytes are written there and the test is skipped
    // instead of compared.
    if (const char* folder = std::getenv("MVL_WRITE_GOLDEN"))
    {
        std::ofstream file(std::string(folder) + "/" + fileName(row), std::ios::binary);
        file << bytes;
        GTEST_SKIP() << "written";
    }
    std::ifstream file(goldenPath(row), std::ios::binary);
    ASSERT_TRUE(file.is_open()) << goldenPath(row);
    std::string pinned((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // EXPECT_TRUE prints only the message on failure, not both whole byte strings.
    EXPECT_TRUE(bytes == pinned) << "the writer of version " << row.version
                                 << " no longer gives the checked-in bytes";
}

TEST_P(CharacterGoldenTest, LoadsWithWhatItsVersionCarries)
{
    const Golden& row = GetParam();
    MorvelCharacter c;
    int version = -1;
    // Loads the checked-in file rather than the freshly built bytes, so reading is tested even if
    // the writer changes.
    ASSERT_EQ(c.loadCharacterFile(goldenPath(row).c_str(), &version), 0);
    EXPECT_EQ(version, row.version);
    std::vector<std::string> types;
    for (const RenderingType& type : c._renderingTypes)
        types.push_back(type._name.c_str());
    EXPECT_EQ(types, row.renderingTypes);
    if (row.heroParent != -2)
    {
        int hero = c.findRenderingTypeIdx("hero");
        ASSERT_GE(hero, 0);
        EXPECT_EQ(c._renderingTypes[static_cast<size_t>(hero)]._parentRenderingType,
                  row.heroParent);
    }
    EXPECT_EQ(c._geometryAssets.size(), row.geometryCount);
    ASSERT_NE(c._converterMapping.getSkeletonDescription(), nullptr);
    EXPECT_EQ(c._converterMapping.getSkeletonDescription()->getBoneCount(), 3u);
    EXPECT_FALSE(c._characterUserData._nodesPositions.empty());
    if (row.version <= 4)
    {
        // The older graph: "Heads" holds a mesh asset of its own name and a null entry, and
        // shares that asset with "Bodies".
        std::vector<std::string> groups;
        for (const AssetGroup& group : c._allAssetGroups)
            groups.push_back(group._name.c_str());
        EXPECT_EQ(groups,
                  (std::vector<std::string>{"Heads", "Bodies", "HeadsAsset", "[empty]", "body"}));
        // Bodies' second child, the shared hats asset, points at group 2, HeadsAsset, the same
        // group Heads holds rather than a copy.
        EXPECT_EQ(c._allAssetGroups[1]._children[1]._assetGroupIdx, 2);
        EXPECT_EQ(c._shadingGroups.size(), 2u);
        int torso = c.findMeshAssetIdx("torso");
        ASSERT_GE(torso, 0);
        EXPECT_EQ(c._meshAssets[static_cast<size_t>(torso)]._shadingGroups.size(), 2u);
        EXPECT_EQ(c._geometryAssets[0]._filename, "/data/legacy/body.abc");
        // The root type does not draw from "Bodies", which it does not name.
        PODArray<float> weights;
        // Group 1 is Bodies, with two children. Type 0 is crowd, which weighs only Heads, so both
        // weights come out 0.
        computeWeights(weights, c, 1, 0);
        EXPECT_EQ(values(weights), (std::vector<float>{0, 0}));
    }
}

// Names become v0Binary through v6Xml, one per row.
INSTANTIATE_TEST_SUITE_P(EveryVersionBothForms, CharacterGoldenTest, ::testing::ValuesIn(kGoldens),
                         [](const ::testing::TestParamInfo<Golden>& row) {
                             return "v" + std::to_string(row.param.version) +
                                    (row.param.xml ? "Xml" : "Binary");
                         });

} // namespace
