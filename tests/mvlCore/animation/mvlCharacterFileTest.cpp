// Character files: every saved version read back in both forms (what each keeps and drops),
// the header and version codes, the extension rule, savers that fail, damaged content and
// references outside the arrays, and loading several files.
#include "mvlCharacterTestSupport.h"
#include "mvlCore/assetManagement/mvlAssetManagementUtils.h"
#include "mvlCore/system/serialization/mvlBinaryStream.h"

#include <fstream>
#include <iterator>
#include <sstream>

namespace
{

using namespace characterTest;

// Reads the whole file as raw bytes; a path that cannot be opened gives an empty string, because
// the iterator over a stream that failed to open ends at once.
std::string readFile(const MvlString& path)
{
    std::ifstream file(path.c_str(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void writeFile(const MvlString& path, const std::string& bytes)
{
    // Truncating on open keeps bytes from an earlier, longer case written to the same file from
    // surviving behind the new content.
    std::ofstream file(path.c_str(), std::ios::binary | std::ios::trunc);
    file << bytes;
}

// Builds the six header bytes the loader checks: the two magic bytes, then the version as four
// bytes, lowest first. For version 6 that is 06 00 00 00; for -1 the cast to unsigned gives FF FF
// FF FF, which the "negative version" case reads back as -1.
std::string header(int version)
{
    std::string bytes("\x11\x6C", 2);
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<char>((static_cast<unsigned int>(version) >> (8 * i)) & 0xFF));
    return bytes;
}

/// A binary character file holding `object` as file version `version`.
template <typename T> std::string binaryFile(const T& object, int version)
{
    // Serialises the object with no header, then prefixes header(version), so any object class can
    // be paired with any version number, as the refusal cases below do.
    BinaryStream stream;
    stream.writeObject(object);
    return header(version) + std::string(stream._stream.data(), stream.getLength());
}

// Shading group names in stored order, so a row can check the order the loader built them in. That
// order differs between version 4 and older files and newer ones.
std::vector<std::string> shadingNames(const MorvelCharacter& c)
{
    std::vector<std::string> result;
    for (const ShadingGroup& group : c._shadingGroups)
        result.push_back(group._name.c_str());
    return result;
}

using CharacterFileTest = CharacterTest;

// ---- every saved version, both forms ----

struct RoundTrip
{
    int version;
    // File name under the test folder; its extension picks the form, .chr for binary and .mchr for
    // XML.
    const char* file;
    // What comes back of the sample character:
    std::vector<std::string> shadingGroups; // the version-4 graph lists them by mesh name
    int childParent;                        // version 5 and older have no parents
    size_t childOverrides;                  // version 4 and older flatten inheritance
    std::vector<float> childHeadWeights;    // inherited (6), flattened (4, 3), lost (5)
};

// GoogleTest calls this to print a failing row, so the report shows its version and file rather
// than raw bytes.
void PrintTo(const RoundTrip& row, std::ostream* out)
{
    *out << "version " << row.version << " in " << row.file;
}

class CharacterRoundTripTest : public CharacterTest, public ::testing::WithParamInterface<RoundTrip>
{
};

// Saves the sample at the row's version through saveCharacterFile, which picks the form by
// extension. It then loads the file into a fresh character and checks what every version keeps
// before checking the row's columns.
TEST_P(CharacterRoundTripTest, SavedVersionReadsBackWithWhatItKeeps)
{
    const RoundTrip& row = GetParam();
    MorvelCharacter original;
    fillSample(original);
    ASSERT_EQ(original.saveCharacterFile(path(row.file), row.version), 0);

    MorvelCharacter c;
    // Set to -1, which no row uses, so a version the loader never writes back shows up as a
    // mismatch.
    int version = -1;
    ASSERT_EQ(c.loadCharacterFile(path(row.file), &version), 0);
    EXPECT_EQ(version, row.version);

    // Kept by every version.
    EXPECT_EQ(c._name, "hero");
    ASSERT_EQ(c._mainAssetGroups.size(), 2u);
    // Main groups hold indices into _allAssetGroups, so the names are read through that
    // indirection; heads first and bodies second must survive every version.
    EXPECT_EQ(c._allAssetGroups[static_cast<size_t>(c._mainAssetGroups[0])]._name, "heads");
    EXPECT_EQ(c._allAssetGroups[static_cast<size_t>(c._mainAssetGroups[1])]._name, "bodies");
    ASSERT_EQ(c._meshAssets.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(c._meshAssets[i]._name, original._meshAssets[i]._name);
    PODArray<int> bodies;
    // getAllMeshAssets collects the mesh indices reachable from the group, and the order {2, 3, 0}
    // must come back unchanged through every version's conversion.
    c._allAssetGroups[static_cast<size_t>(c._mainAssetGroups[1])].getAllMeshAssets(bodies, c);
    EXPECT_EQ(values(bodies), (std::vector<int>{2, 3, 0}));
    ASSERT_EQ(c._geometryAssets.size(), 1u);
    EXPECT_EQ(c._geometryAssets[0]._filename, "/data/hero/body.abc");
    EXPECT_EQ(c._geometryAssets[0]._halfExtents, Vector3(1.0f, 2.0f, 0.5f));
    int pattern = c.findShaderAttributeIdx("pattern");
    ASSERT_GE(pattern, 0);
    EXPECT_EQ(c._shaderAttributes[static_cast<size_t>(pattern)]._fileName, "/textures/p.tx");
    ASSERT_EQ(c._characterUserData._nodesPositions.size(), 1u);
    EXPECT_EQ(c._characterUserData._nodesPositions[0], Vector2(1.5f, -2.0f));
    ASSERT_NE(c._converterMapping.getSkeletonDescription(), nullptr);
    EXPECT_EQ(c._converterMapping.getSkeletonDescription()->getBoneCount(), 3u);
    EXPECT_EQ(c._converterMapping.getBonesSnsScaleModes().size(), 3u);
    PODArray<float> weights;
    // Rendering type 0 on the heads group gives {5, 0} in every version; type 1, checked below, is
    // where versions part.
    computeWeights(weights, c, c._mainAssetGroups[0], 0);
    EXPECT_EQ(values(weights), (std::vector<float>{5, 0}));

    // What differs by version.
    EXPECT_EQ(shadingNames(c), row.shadingGroups);
    ASSERT_EQ(c._renderingTypes.size(), 2u);
    EXPECT_EQ(c._renderingTypes[1]._parentRenderingType, row.childParent);
    EXPECT_EQ(c._renderingTypes[1]._weightOverrides.size(), row.childOverrides);
    // Type 1 on the heads group. Version 6 inherits the parent's {5, 0`}`. Versions 4 and 3
    // flatten the inheritance into two overrides that give the same numbers. Version 5, which has
    // no parents, gives {30, 70}.
    computeWeights(weights, c, c._mainAssetGroups[0], 1);
    EXPECT_EQ(values(weights), row.childHeadWeights);
}

// Shading group order when a file keeps the sample's order (versions 6 and 5), and when the
// version-4 graph rebuilds the groups by mesh name (versions 4 and 3).
const std::vector<std::string> kSampleOrder{"skinSG", "clothSG"};
const std::vector<std::string> kMeshNameOrder{"clothSG", "skinSG"};

// Each version is saved once in each form. The name generator turns the extension into Xml or
// Binary, so every row gets a unique name such as v5Xml.
INSTANTIATE_TEST_SUITE_P(EveryVersionBothForms, CharacterRoundTripTest,
                         ::testing::Values(RoundTrip{6, "v6.chr", kSampleOrder, 0, 0, {5, 0}},
                                           RoundTrip{6, "v6.mchr", kSampleOrder, 0, 0, {5, 0}},
                                           RoundTrip{5, "v5.chr", kSampleOrder, -1, 0, {30, 70}},
                                           RoundTrip{5, "v5.mchr", kSampleOrder, -1, 0, {30, 70}},
                                           RoundTrip{4, "v4.chr", kMeshNameOrder, -1, 2, {5, 0}},
                                           RoundTrip{4, "v4.mchr", kMeshNameOrder, -1, 2, {5, 0}},
                                           RoundTrip{3, "v3.chr", kMeshNameOrder, -1, 2, {5, 0}},
                                           RoundTrip{3, "v3.mchr", kMeshNameOrder, -1, 2, {5, 0}}),
                         [](const ::testing::TestParamInfo<RoundTrip>& row)
                         {
                             std::string name = row.param.file;
                             return "v" + std::to_string(row.param.version) +
                                    (name.find(".mchr") != std::string::npos ? "Xml" : "Binary");
                         });

// ---- headers, versions and the extension ----

TEST_F(CharacterFileTest, HeaderAndVersionCodes)
{
    struct Case
    {
        const char* name;
        std::string bytes;
        int code;
        int version; // -99: not touched
    };
    // Codes as the loader returns them here. It returns 3 while the header cannot be read or the
    // magic differs, and the version is then left alone. It returns 2 once a header is read, and
    // the version is still reported when it is unknown or the body is empty or unparseable.
    const Case cases[] = {
        {"empty file", "", 3, -99},
        {"shorter than the header", std::string("\x11\x6C\x06", 3), 3, -99},
        {"bad magic", std::string("\x00\x6C\x06\x00\x00\x00", 6), 3, -99},
        {"version 7", header(7), 2, 7},
        {"negative version", header(-1), 2, -1},
        {"version 6 without data", header(6), 2, 6},
        {"version 4 with garbage", header(4) + "garbage!", 2, 4},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        // Every case reuses one file name, and writeFile truncates it, so each case sees only its
        // own bytes.
        writeFile(path("hero.bin"), test.bytes);
        MorvelCharacter c;
        // -99 lets the check tell a version left untouched from any version a header could carry.
        int version = -99;
        EXPECT_EQ(c.loadCharacterFile(path("hero.bin"), &version), test.code);
        EXPECT_EQ(version, test.version);
    }
    MorvelCharacter c;
    // A missing file gives 1 in either form, and so does a folder, which cannot be read as a file.
    EXPECT_EQ(c.loadCharacterFile(path("absent.bin")), 1);
    EXPECT_EQ(c.loadCharacterFile(path("absent.mchr")), 1);
    EXPECT_EQ(c.loadCharacterFile(MvlString(directory.c_str())), 1) << "a folder";
}

TEST_F(CharacterFileTest, TheExtensionChoosesTheFormWhateverTheContent)
{
    MorvelCharacter original;
    fillSample(original);
    // The forced savers write each form under the other form's extension.
    ASSERT_EQ(original.saveCharacterFileBinary(path("binary.mchr"), 6), 0);
    ASSERT_EQ(original.saveCharacterFileXML(path("xml.bin"), 6), 0);
    // The first bytes show which form each file really holds: the binary magic, or the opening '<'
    // of XML.
    EXPECT_EQ(readFile(path("binary.mchr")).substr(0, 2), std::string("\x11\x6C", 2));
    EXPECT_EQ(readFile(path("xml.bin")).substr(0, 1), "<");
    MorvelCharacter a;
    // loadCharacterFile goes by extension only. The binary file fails XML parsing with 2, and the
    // XML file fails the header check with 3. loadCharacterFileBinary reads the same binary file
    // with 0.
    EXPECT_EQ(a.loadCharacterFile(path("binary.mchr")), 2) << "read as XML";
    MorvelCharacter b;
    EXPECT_EQ(b.loadCharacterFile(path("xml.bin")), 3) << "read as binary";
    MorvelCharacter c;
    EXPECT_EQ(c.loadCharacterFileBinary(path("binary.mchr")), 0);
}

TEST_F(CharacterFileTest, AFileWithoutSkeletonGivesCode4)
{
    MorvelCharacter original;
    fillSample(original);
    // The mapping is finished before saving. Saving still returns 0 in both forms, and only the
    // loads refuse, with 4.
    original._converterMapping.finish();
    for (const char* name : {"noSkeleton.chr", "noSkeleton.mchr"})
    {
        SCOPED_TRACE(name);
        ASSERT_EQ(original.saveCharacterFile(path(name), 6), 0);
        MorvelCharacter c;
        EXPECT_EQ(c.loadCharacterFile(path(name)), 4);
    }
}

TEST_F(CharacterFileTest, OlderObjectsWithoutMappingOrManagerAreRefusedBeforeConverting)
{
    MorvelCharacterV4 noMapping;
    noMapping._assetManager = new AssetManagerV3();
    MorvelCharacterV4 noManager;
    noManager._converterMapping = new GenericSpecificConverterMappingV5();
    giveSkeleton(*noManager._converterMapping, 2);
    // This object has both parts, but giveSkeleton is never called on its mapping.
    MorvelCharacterV4 noSkeleton;
    noSkeleton._assetManager = new AssetManagerV3();
    noSkeleton._converterMapping = new GenericSpecificConverterMappingV5();
    MorvelCharacterV0 v0NoMapping;
    v0NoMapping._assetManager = new AssetManagerV0();
    MorvelCharacterV2 v2NoManager;
    v2NoManager._converterMapping = new GenericSpecificConverterMappingV5();
    giveSkeleton(*v2NoManager._converterMapping, 1);
    struct Case
    {
        const char* name;
        std::string bytes;
        int code;
    };
    // A missing mapping or a missing skeleton loads with 4, and a missing asset manager with 2.
    // Version 0 and version 2 objects give the same codes as version 4.
    const Case cases[] = {
        {"version 4 without mapping", binaryFile(noMapping, 4), 4},
        {"version 4 without manager", binaryFile(noManager, 4), 2},
        {"version 4 without skeleton", binaryFile(noSkeleton, 4), 4},
        {"version 0 without mapping", binaryFile(v0NoMapping, 0), 4},
        {"version 2 without manager", binaryFile(v2NoManager, 2), 2},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        writeFile(path("old.chr"), test.bytes);
        MorvelCharacter c;
        EXPECT_EQ(c.loadCharacterFile(path("old.chr")), test.code);
    }
}

TEST_F(CharacterFileTest, OlderXmlFilesNamedWithoutVersionReadAsTheirVersion)
{
    MorvelCharacter original;
    fillSample(original);
    // A saved version-4 XML file carries both the versioned class name and a Version attribute.
    ASSERT_EQ(original.saveCharacterFile(path("v4.mchr"), 4), 0);
    std::string text = readFile(path("v4.mchr"));
    const std::string versioned = "typeName=\"mvl::MorvelCharacterV4\"";
    size_t at = text.find(versioned);
    ASSERT_NE(at, std::string::npos);
    EXPECT_NE(text.find("Version=\"4\""), std::string::npos);
    // Swapping in the unversioned class name leaves only the Version attribute naming version 4;
    // the load must still succeed and keep all four meshes.
    text.replace(at, versioned.size(), "typeName=\"mvl::MorvelCharacter\"");
    writeFile(path("unversioned.mchr"), text);
    MorvelCharacter c;
    EXPECT_EQ(c.loadCharacterFile(path("unversioned.mchr")), 0);
    EXPECT_EQ(c._meshAssets.size(), 4u);
}

// ---- savers ----

TEST_F(CharacterFileTest, SavingAnOlderVersionLeavesTheCharacterUnchanged)
{
    MorvelCharacter c;
    fillSample(c);
    // Serialises the character before any save. A fresh serialisation after each round must match
    // it byte for byte, which shows the older saves left the object unchanged.
    BinaryStream before;
    before.writeObject(c);
    for (int version : {3, 4, 5})
    {
        SCOPED_TRACE(version);
        ASSERT_EQ(c.saveCharacterFile(path("old.mchr"), version), 0);
        ASSERT_EQ(c.saveCharacterFile(path("old.chr"), version), 0);
        BinaryStream after;
        after.writeObject(c);
        ASSERT_EQ(after.getLength(), before.getLength());
        EXPECT_EQ(std::string(after._stream.data(), after.getLength()),
                  std::string(before._stream.data(), before.getLength()));
    }
    // The last file written was version 5 in XML, which names the version-5 class.
    std::string text = readFile(path("old.mchr"));
    EXPECT_NE(text.find("mvl::MorvelCharacterV5"), std::string::npos);
}

TEST_F(CharacterFileTest, SaversReportEveryFailedWrite)
{
    MorvelCharacter c;
    fillSample(c);
    // /dev/full opens but refuses every write.
    for (int version : {3, 4, 5, 6})
    {
        SCOPED_TRACE(version);
        // Both forced savers must return 1 for each version rather than report success after a
        // refused write.
        EXPECT_EQ(c.saveCharacterFileBinary("/dev/full", version), 1);
        EXPECT_EQ(c.saveCharacterFileXML("/dev/full", version), 1);
    }
    // A folder that does not exist cannot be opened, so the default-version saver returns 1 in
    // both forms.
    EXPECT_EQ(c.saveCharacterFile(path("missing/folder/hero.chr")), 1);
    EXPECT_EQ(c.saveCharacterFile(path("missing/folder/hero.mchr")), 1);
}

TEST_F(CharacterFileTest, ABoneLinkedButNotListedRefusesTheFileAndIsFreed)
{
    // A bone reached only as another bone's child: nothing would own it once read.
    MorvelCharacter original;
    fillSample(original);
    // touchSkeletonDescription gives the mapping's skeleton, so the stray can be hung under bone 2
    // without being listed.
    HierarchicalSkeletonDescription* skeleton =
        original._converterMapping.touchSkeletonDescription();
    new HierarchicalBone("stray", skeleton->touchBone(2), 3);
    MorvelCharacterV5 v5;
    fillSample(v5);
    // The same stray goes on a version-5 object, which is written as a raw version-5 binary file
    // below.
    new HierarchicalBone("stray", v5._converterMapping._skeletonDescription->touchBone(2), 3);
    ASSERT_EQ(original.saveCharacterFile(path("stray.chr"), 6), 0);
    ASSERT_EQ(original.saveCharacterFile(path("stray.mchr"), 6), 0);
    writeFile(path("strayV5.chr"), binaryFile(v5, 5));
    // Strays are released only after the files are written. The files still carry them, while each
    // source skeleton reports exactly one stray freed.
    EXPECT_EQ(skeleton->releaseStrayBones(), 1u);
    EXPECT_EQ(v5._converterMapping._skeletonDescription->releaseStrayBones(), 1u);
    for (const char* name : {"stray.chr", "stray.mchr", "strayV5.chr"})
    {
        SCOPED_TRACE(name);
        MorvelCharacter c;
        // All three files load with 4: version 6 in both forms and version 5 in binary.
        EXPECT_EQ(c.loadCharacterFile(path(name)), 4);
    }
}

TEST_F(CharacterFileTest, InputsTheFuzzersFoundLoadWithoutCrashOrLeak)
{
    // Every kept fuzzer input, loaded with its form's extension; the sanitizer stage checks
    // that nothing leaks.
    namespace fs = std::filesystem;
    // Regression inputs sit beside the test data, in one folder per form.
    const std::string root = std::string(MVL_TEST_DATA_DIR) + "/../../fuzz/regressions/";
    size_t inputs = 0;
    for (const char* form : {"fuzzCharacterBinary", "fuzzCharacterXml"})
    {
        // An absent form folder is skipped, but the final check still needs at least one input
        // across both folders.
        if (!fs::exists(root + form))
            continue;
        for (const fs::directory_entry& entry : fs::directory_iterator(root + form))
        {
            SCOPED_TRACE(entry.path().string());
            // The folder name picks the extension: index 13 of "fuzzCharacterXml" is 'X' and of
            // "fuzzCharacterBinary" is 'B', so inputs are read as .mchr or .chr. Each input
            // overwrites the same copy.
            std::string copy = directory + "/input" + (form[13] == 'X' ? ".mchr" : ".chr");
            fs::copy_file(entry.path(), copy, fs::copy_options::overwrite_existing);
            MorvelCharacter c;
            // The return code is not checked, since these inputs may load or fail; only a crash or
            // a leak counts.
            c.loadCharacterFile(copy.c_str());
            ++inputs;
        }
    }
    EXPECT_GT(inputs, 0u);
}

// ---- damaged references ----

TEST_F(CharacterFileTest, ReferencesOutsideTheArraysAreNeutralisedWithAWarning)
{
    MorvelCharacter damaged;
    fillSample(damaged);
    // Each step below plants one reference or count outside its array, twelve in all, which
    // matches the twelve warnings counted after loading.
    damaged._mainAssetGroups.push_back(9);
    // AssetUnit takes the mesh index first and the group index second, as the checks below read
    // them back, so 17 lands in assetGroupIdx.
    damaged._allAssetGroups[0]._children.push_back(AssetUnit(-1, 17));
    damaged._allAssetGroups[0]._weights.push_back(1.0f);
    damaged._allAssetGroups[0]._weights.push_back(9.0f); // one more weight than children
    damaged._allAssetGroups[2]._children.push_back(AssetUnit(40, -1));
    damaged._allAssetGroups[3]._excludedAssets.push_back(AssetUnit(-7, -1));
    damaged._meshAssets[1]._shadingGroups.push_back(5);
    damaged._meshAssets[1]._excludedAssets.push_back(AssetUnit(-1, 99));
    damaged._shadingGroups[0]._shaderAssets.push_back(-3);
    damaged._shadingGroups[0]._shaderAttributes.push_back(2);
    damaged._renderingTypes[1]._parentRenderingType = 8;
    PODArray<float> tooMany;
    tooMany.resize(5);
    // Group 1 has two children, so the loader trims these five weights to 2. Group 11 does not
    // exist, so its override is dropped.
    damaged._renderingTypes[1]._weightOverrides.emplace_back(1, tooMany);
    damaged._renderingTypes[1]._weightOverrides.emplace_back(11, tooMany);

    for (const char* name : {"damaged.chr", "damaged.mchr"})
    {
        SCOPED_TRACE(name);
        ASSERT_EQ(damaged.saveCharacterFile(path(name), 6), 0);
        log().lines.clear();
        MorvelCharacter c;
        ASSERT_EQ(c.loadCharacterFile(path(name)), 0);
        // Bad entries in plain index lists are removed: 9, shading group 5, shader asset -3 and
        // attribute 2. A bad index inside an AssetUnit, or a bad parent, is set to -1 and the
        // entry is kept.
        EXPECT_EQ(values(c._mainAssetGroups), (std::vector<int>{0, 1}));
        EXPECT_EQ(c._allAssetGroups[0]._children[2]._assetGroupIdx, -1);
        // The extra weight is trimmed to match the group's three children.
        EXPECT_EQ(c._allAssetGroups[0]._weights.size(), 3u);
        EXPECT_EQ(c._allAssetGroups[2]._children[1]._meshAssetIdx, -1);
        EXPECT_EQ(c._allAssetGroups[3]._excludedAssets[1]._meshAssetIdx, -1);
        EXPECT_EQ(values(c._meshAssets[1]._shadingGroups), std::vector<int>{});
        EXPECT_EQ(c._meshAssets[1]._excludedAssets[0]._assetGroupIdx, -1);
        EXPECT_EQ(values(c._shadingGroups[0]._shaderAssets), std::vector<int>{0});
        EXPECT_EQ(values(c._shadingGroups[0]._shaderAttributes), std::vector<int>{0});
        EXPECT_EQ(c._renderingTypes[1]._parentRenderingType, -1);
        ASSERT_EQ(c._renderingTypes[1]._weightOverrides.size(), 1u);
        EXPECT_EQ(c._renderingTypes[1]._weightOverrides[0]._groupWeights.size(), 2u);
        // Every warning names the file. The exact form of a message gives the path of the bad
        // field, its value and the size of the array.
        EXPECT_EQ(log().count(std::string("Character file '") + path(name).c_str() + "'"), 12u);
        EXPECT_EQ(log().count("allAssetGroups[0].children[2].assetGroupIdx is 17, outside "
                              "allAssetGroups (4 entries)"),
                  1u);
        EXPECT_EQ(log().count("mainAssetGroups[2] is 9"), 1u);

        // Everything done later stays inside the arrays.
        for (int group : c._mainAssetGroups)
        {
            PODArray<int> meshes;
            c._allAssetGroups[static_cast<size_t>(group)].getAllMeshAssets(meshes, c);
            for (int mesh : meshes)
                EXPECT_LT(static_cast<size_t>(mesh), c._meshAssets.size());
            for (int type = -1; type < 2; ++type)
            {
                PODArray<float> weights;
                computeWeights(weights, c, group, type);
                EXPECT_LE(weights.size(),
                          c._allAssetGroups[static_cast<size_t>(group)]._children.size());
            }
        }
    }
}

// ---- several files ----

TEST_F(CharacterFileTest, LoadCharacterFilesKeepsTheFilesThatLoadAndReportsTheOthers)
{
    MorvelCharacter original;
    fillSample(original);
    ASSERT_EQ(original.saveCharacterFile(path("b.mchr")), 0);
    writeFile(path("bad.chr"), "xx");
    PODArray<MorvelCharacter*> characters;
    characters.push_back(new MorvelCharacter()); // deleted by the call
    // Paths are separated by ';', with an empty entry between a and b. a.mchr does not exist, and
    // bad.chr holds two bytes, too short for a header.
    std::string list = std::string(path("a.mchr").c_str()) + ";;" + path("b.mchr").c_str() + ";" +
                       path("bad.chr").c_str();
    loadCharacterFiles(characters, list.c_str());
    // The character placed in the array beforehand is gone, so only b.mchr's character remains.
    ASSERT_EQ(characters.size(), 1u);
    EXPECT_EQ(characters[0]->_name, "hero");
    EXPECT_EQ(log().count(std::string("Failed to open character file '") + path("a.mchr").c_str() +
                          "'. The file does not exist!"),
              1u);
    EXPECT_EQ(log().count(std::string("Failed to open character file '") + path("bad.chr").c_str() +
                          "'. The file is invalid!"),
              1u);
    // Every failure line must be logged from loadCharacterFiles itself.
    for (const LogCapture::Line& line : log().lines)
    {
        if (line.message.find("Failed to open") == 0)
        {
            EXPECT_EQ(line.function, "loadCharacterFiles");
        }
    }
    // The characters that loaded are left to the caller to delete.
    for (MorvelCharacter* character : characters)
        delete character;
}

} // namespace
