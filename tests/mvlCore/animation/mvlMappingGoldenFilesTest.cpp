// Mapping files of every version and both forms, checked in under tests/data/animation/: their
// bytes are pinned, the version classes still write exactly them, and each loads into the
// mapping its version means.
#include "mvlMappingGoldenFiles.h"

#include "mvlAnimationTestSupport.h"
#include "mvlCore/animation/mvlGenericSpecificConverterMapping.h"
#include "mvlCore/system/serialization/mvlXMLStream.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

using mvl::GenericSpecificConverterMapping;
using mvl::MvlString;
using mvl::Vector3;
using B = mvl::GenericSpecificConverterBone;
namespace golden = mvltest::golden;

// MVL_TEST_DATA_DIR is a string literal joined at compile time with "/animation/", so every golden
// path below is this directory followed directly by a bare file name.
const std::string kDirectory = MVL_TEST_DATA_DIR "/animation/";

// Reads in binary mode so the bytes compare exactly, with no newline translation; a missing or
// unreadable file gives an empty string rather than an error, which the callers catch by checking
// for emptiness or by comparing sizes.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// 64-bit FNV-1a: start from the standard offset basis, then for each byte XOR it in and multiply
// by the FNV prime, wrapping modulo 2^64 through unsigned overflow; an empty input returns the
// offset basis unchanged.
uint64_t fnv1a(const std::string& bytes)
{
    uint64_t hash = 14695981039346656037ull;
    // Iterating as unsigned char makes each byte XOR in as 0..255; a plain char above 0x7F could
    // sign-extend and change every following step.
    for (unsigned char byte : bytes)
    {
        hash ^= byte;
        hash *= 1099511628211ull;
    }
    return hash;
}

// One test parameter: the mapping version and whether the file is the XML or the binary form;
// together they pick both the file name and the expected contents.
struct GoldenFile
{
    int version;
    bool xml;
};

// Gives each instance a name such as "V0Binary" or "V3Xml"; gtest needs these to be unique and
// alphanumeric, which version plus form guarantees.
std::string nameOf(const ::testing::TestParamInfo<GoldenFile>& info)
{
    return "V" + std::to_string(info.param.version) + (info.param.xml ? "Xml" : "Binary");
}

// Versions 0 to 6 in both forms give 14 entries, binary before XML for each version; the
// regeneration test walks the same list, and the pin table is asserted to hold the same count.
std::vector<GoldenFile> allFiles()
{
    std::vector<GoldenFile> files;
    for (int version = 0; version <= 6; ++version)
        for (bool xml : {false, true})
            files.push_back({version, xml});
    return files;
}

// Parameterised fixture: CoreTest supplies the common setup, and GetParam() selects the file under
// test.
class MappingGoldenFileTest : public mvltest::CoreTest,
                              public ::testing::WithParamInterface<GoldenFile>
{
protected:
    std::string path() const
    {
        return kDirectory + golden::fileName(GetParam().version, GetParam().xml);
    }
    // Chooses the loader that matches the file's form; 0 means success, which every caller
    // asserts.
    int load(GenericSpecificConverterMapping& mapping) const
    {
        return GetParam().xml ? mapping.loadMappingXML(path().c_str())
                              : mapping.loadMapping(path().c_str());
    }
};

TEST_P(MappingGoldenFileTest, IsTheFileTheVersionClassesWrite)
{
    // A change to the attribute list of a version class (or to the stream formats) that would
    // alter old files shows here.
    const std::string bytes = readFile(path());
    // An empty result means the file is missing or unreadable, so it is reported on its own before
    // the byte comparison.
    ASSERT_FALSE(bytes.empty()) << path();
    // EXPECT_TRUE on == keeps a failure report to the message alone, since EXPECT_EQ would print
    // both whole, possibly binary, file contents.
    EXPECT_TRUE(bytes == golden::makeFile(GetParam().version, GetParam().xml))
        << "the objects of version " << GetParam().version << " no longer write " << path();
}

TEST_P(MappingGoldenFileTest, LoadsIntoWhatItsVersionMeans)
{
    // v indexes the rows table below, which has one row for each version from 0 to 6.
    const int v = GetParam().version;
    GenericSpecificConverterMapping m;
    // Collects what the loader logs; each captured entry must then compare greater than
    // mvl::Log::Warning.
    mvltest::LogCapture log;
    ASSERT_EQ(load(m), 0);
    for (const auto& entry : log.entries)
        EXPECT_GT(entry.severity, mvl::Log::Warning) << entry.message;

    // The skeleton: names, rest pose (the pre-rotation dropped), breadth-first order by name.
    const mvl::HierarchicalSkeletonDescription* skeleton = m.getSkeletonDescription();
    ASSERT_NE(skeleton, nullptr);
    EXPECT_STREQ(skeleton->getName().c_str(), "golden");
    ASSERT_EQ(skeleton->getBoneCount(), static_cast<size_t>(golden::kBoneCount));
    for (int i = 0; i < golden::kBoneCount; ++i)
    {
        // Tags any failure inside the loop with the bone index being checked.
        SCOPED_TRACE(i);
        const mvl::HierarchicalBone* bone = skeleton->getBone(i);
        EXPECT_STREQ(bone->getName().c_str(), golden::kBones[i].name);
        EXPECT_EQ(bone->getLocalPosUnscaled(), golden::kBones[i].position);
        // Fathers are compared as pointers into the same skeleton, so the loaded hierarchy must
        // link to its own bone objects.
        EXPECT_EQ(bone->getFather(), skeleton->getBone(golden::kBones[i].father));
    }
    // Only bone 3 keeps a stored local orientation, while bone 4 must come back as the identity
    // quaternion.
    EXPECT_EQ(skeleton->getBone(3)->getLocalOri(), golden::kArmOrientation);
    EXPECT_EQ(skeleton->getBone(4)->getLocalOri(), mvl::Quaternion());
    // The sorted indices are copied into a std::vector so that gtest can compare and print the
    // whole breadth-first order in one check.
    EXPECT_EQ(std::vector<int64_t>(skeleton->getSortedBoneIndices().begin(),
                                   skeleton->getSortedBoneIndices().end()),
              (std::vector<int64_t>{0, 1, 7, 9, 3, 5, 2, 8, 10, 4, 6}));

    // What every version holds.
    EXPECT_EQ(m.getPelvisBoneIndex(), 0);
    // These size checks are ASSERTs so that the indexed accesses that follow can never read past
    // the end of the arrays.
    ASSERT_EQ(m.getLimbBones().size(), 4u);
    ASSERT_EQ(m.getEffectorBones().size(), 2u);
    ASSERT_EQ(m.getSpineBones().size(), 1u);
    EXPECT_EQ(m.getLimbBones()[1].getFirstBoneOfChain(B::Extension), 5);
    EXPECT_EQ(m.getLimbBones()[1].getLastBoneOfChain(B::Extension), 6);
    EXPECT_EQ(m.getLimbBones()[3].getSagittalLocation(), mvl::SagittalPlaneLocation::Right);
    EXPECT_EQ(m.getLimbBones()[0].getRollAttributes(B::Extension).size(), 1u);
    EXPECT_EQ(m.getEffectorBones()[1].getLastBoneOfChain(B::Extension), 6);
    EXPECT_EQ(std::vector<int>(m.getIkExcludedBones().begin(), m.getIkExcludedBones().end()),
              std::vector<int>{3});
    EXPECT_EQ(m.getUpAxis(), Vector3(0, 1, 0));
    EXPECT_EQ(m.getFrontAxis(), Vector3(0, 0, 1));
    EXPECT_EQ(
        std::vector<int>(m.getChannelMirrorSources().begin(), m.getChannelMirrorSources().end()),
        (std::vector<int>{1, 0, 3, 2}));
    ASSERT_EQ(m.getEffectorMirrorSources().size(), 4u);
    EXPECT_EQ(m.getEffectorMirrorSources()[0].getSources()[0], 1);
    // The per-bone arrays must match the 11 bones of the golden skeleton in every version; indices
    // 0, 2, 3 and 10 are read further down.
    ASSERT_EQ(m.getBoneConfigurations().size(), static_cast<size_t>(golden::kBoneCount));
    ASSERT_EQ(m.getSquashStretchWeightsArray().size(), static_cast<size_t>(golden::kBoneCount));
    ASSERT_EQ(m.getBonesSnsScaleModes().size(), static_cast<size_t>(golden::kBoneCount));
    ASSERT_EQ(m.getGroundHeightArray().size(), 4u);

    // What changed from version to version.
    struct Expected
    {
        const char* firstLimbName;
        const char* firstEffectorName;
        size_t blindData;
        float groundHeight;  // limb 0
        float linearDamping; // configuration 0: 0.05 in the old layout
        float friction;      // configuration 2
        float squashStretch; // bone 3
        size_t cacheAllowed;
        int scaleMode; // bone 0
    };
    // One row per version, in version order; each value is compared exactly, so it must equal the
    // loaded float bit for bit (0.8125 = 1 - 0.0625 * 3 is exact in binary).
    const Expected rows[] = {
        // Version 0: too few configurations, so the ragdoll is configured anew (defaults).
        {"chanA", "handL", 0, 0.0f, 0.5f, 0.8f, 1.0f, 0, 0},
        {"LeftArm", "LeftHand", 0, 0.5f, 0.05f, 0.25f, 1.0f, 0, 0},
        {"LeftArm", "LeftHand", 3, 0.5f, 0.05f, 0.25f, 1.0f, 0, 0},
        {"LeftArm", "LeftHand", 3, 0.5f, 0.05f, 0.25f, 0.8125f, 3, 0},
        {"LeftArm", "LeftHand", 3, 0.5f, 0.05f, 0.25f, 0.8125f, 3, 2},
        {"LeftArm", "LeftHand", 3, 0.5f, 0.5f, 0.25f, 0.8125f, 3, 2},
        {"LeftArm", "LeftHand", 4, 0.5f, 0.5f, 0.25f, 0.8125f, 3, 2},
    };
    const Expected& e = rows[v];
    MvlString name;
    // The name is an out parameter; the same MvlString is reused for the effector name on the next
    // call.
    m.getLimbBoneName(name, 0);
    EXPECT_STREQ(name.c_str(), e.firstLimbName);
    m.getEffectorBoneName(name, 0);
    EXPECT_STREQ(name.c_str(), e.firstEffectorName);
    ASSERT_EQ(m.getBlindDataInfo().size(), e.blindData);
    // Entries 1 and 2 are checked only where at least three blind-data entries exist, which is
    // versions 2 and later.
    if (e.blindData >= 3)
    {
        EXPECT_TRUE(m.getBlindDataInfo()[1] == mvl::BlindData("face", "blink", 0));
        EXPECT_TRUE(m.getBlindDataInfo()[2] == mvl::BlindData("body", "breath", 0));
    }
    EXPECT_EQ(m.getGroundHeightArray()[0], e.groundHeight);
    EXPECT_EQ(m.getBoneConfigurations()[0]._linearDamping, e.linearDamping);
    EXPECT_EQ(m.getBoneConfigurations()[2]._friction, e.friction);
    EXPECT_EQ(m.getSquashStretchWeightsArray()[3], e.squashStretch);
    EXPECT_EQ(m.getCacheAllowed().size(), e.cacheAllowed);
    EXPECT_EQ(m.getBonesSnsScaleModes()[0], e.scaleMode);
    // The last bone's scale mode is 0 in every version, including the versions that store scale
    // modes.
    EXPECT_EQ(m.getBonesSnsScaleModes()[10], 0);
}

TEST_P(MappingGoldenFileTest, ReadOldConvertWriteCurrentReadsBackTheSame)
{
    GenericSpecificConverterMapping first;
    ASSERT_EQ(load(first), 0);
    // The process id in the name keeps concurrent runs from sharing a file, and the extension
    // follows the form being tested.
    const std::string current = ::testing::TempDir() + "golden_" + std::to_string(getpid()) +
                                (GetParam().xml ? ".xml" : ".bin");
    // The old file was converted on load, so this save writes the current layout in the same form.
    ASSERT_EQ(GetParam().xml ? first.saveMappingXML(current.c_str())
                             : first.saveMapping(current.c_str()),
              0);
    GenericSpecificConverterMapping second;
    EXPECT_EQ(GetParam().xml ? second.loadMappingXML(current.c_str())
                             : second.loadMapping(current.c_str()),
              0);
    // The file is removed before the comparison, so a failed EXPECT below does not leave it
    // behind.
    std::remove(current.c_str());
    mvltest::expectSameMapping(second, first);
}

// Expands to 14 instances of each TEST_P above, one for every entry of allFiles(), named by
// nameOf.
INSTANTIATE_TEST_SUITE_P(AllVersions, MappingGoldenFileTest, ::testing::ValuesIn(allFiles()),
                         nameOf);

class MappingGoldenFilesTest : public mvltest::CoreTest
{
};

TEST_F(MappingGoldenFilesTest, BytesArePinned)
{
    // A regenerated file that differs from the one checked in fails here, even when the version
    // classes agree with it: old files in the field do not change.
    struct Pin
    {
        // Fields in the order the regeneration test prints them, so its output can be pasted into
        // the included pin table.
        const char* name;
        size_t size;
        uint64_t hash;
    };
    // clang-format off
    const Pin pins[] = {
#include "mvlMappingGoldenPins.inc"
    };
    // clang-format on
    ASSERT_EQ(sizeof(pins) / sizeof(pins[0]), 14u);
    // Size and hash are checked separately: a missing file reads as empty and already fails the
    // size check, while the hash catches same-length edits.
    for (const Pin& pin : pins)
    {
        SCOPED_TRACE(pin.name);
        const std::string bytes = readFile(kDirectory + pin.name);
        EXPECT_EQ(bytes.size(), pin.size);
        EXPECT_EQ(fnv1a(bytes), pin.hash);
    }
}

TEST_F(MappingGoldenFilesTest, OldXmlFilesNeedTheirTypeNameRewritten)
{
    // Written under the class name of their time, old documents do not unpack into their
    // version class as they stand; the loader renames the element first.
    mvl::XMLStream stream;
    // Parses the version 3 XML document into the stream's element tree, without interpreting it as
    // a mapping.
    ASSERT_TRUE(stream.importFrom((kDirectory + golden::fileName(3, true)).c_str()));
    mvl::GenericSpecificConverterMappingV3 old;
    // Unpacking the raw root straight into the version 3 class fails.
    EXPECT_FALSE(stream.unpack(stream._root, old));
    GenericSpecificConverterMapping mapping;
    // Given that same unmodified tree, the mapping loader still succeeds.
    EXPECT_EQ(mapping.loadMappingXMLStream(stream, stream._root), 0);
}

TEST_F(MappingGoldenFilesTest, XmlWithoutVersionIsReadAsVersion0)
{
    std::string text = readFile(kDirectory + golden::fileName(0, true));
    const std::string attribute = " Version=\"0\"";
    // Only the first occurrence of the attribute is removed; the leading space is removed with it
    // so the element stays well formed.
    const size_t at = text.find(attribute);
    ASSERT_NE(at, std::string::npos);
    text.erase(at, attribute.size());
    mvl::XMLStream stream;
    // The edited text is parsed from memory, so no altered file is ever written into the data
    // directory.
    ASSERT_TRUE(mvl::XMLDataFileParser().readFromBuffer(text.c_str(), stream._root));
    GenericSpecificConverterMapping mapping;
    ASSERT_EQ(mapping.loadMappingXMLStream(stream, stream._root), 0);
    MvlString name;
    // "chanD" is a version 0 channel name, as in the version 0 row above, so a file without the
    // attribute is converted as version 0.
    mapping.getLimbBoneName(name, 3);
    EXPECT_STREQ(name.c_str(), "chanD");
}

// Rewrites the golden files and prints their pins; run by hand after a deliberate change of the
// old layouts (which should never be needed): --gtest_also_run_disabled_tests
// --gtest_filter=*RegenerateGoldenFiles
TEST_F(MappingGoldenFilesTest, DISABLED_RegenerateGoldenFiles)
{
    for (const GoldenFile& file : allFiles())
    {
        const std::string name = golden::fileName(file.version, file.xml);
        const std::string bytes = golden::makeFile(file.version, file.xml);
        // The ofstream is a temporary, so it writes, flushes and closes at the end of this
        // statement.
        std::ofstream(kDirectory + name, std::ios::binary) << bytes;
        // Prints each pin in the same layout as the entries of the included pin file.
        std::printf("    {\"%s\", %zu, 0x%016llxull},\n", name.c_str(), bytes.size(),
                    static_cast<unsigned long long>(fnv1a(bytes)));
    }
}

} // namespace
