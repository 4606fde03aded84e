// Mapping files of the current version, in both forms: round trips, the codes of the loaders, what
// they refuse and what they repair, and the file position a caller reads on from.
#include "mvlAnimationTestSupport.h"
#include "mvlCore/animation/mvlBoneReadScope.h"
#include "mvlCore/animation/mvlGenericSpecificConverterMapping.h"
#include "mvlCore/system/dataItem/mvlDataItem.h"
#include "mvlCore/system/serialization/mvlBinaryStream.h"
#include "mvlCore/system/serialization/mvlXMLStream.h"

#include <cstdio>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <unistd.h>

namespace
{

using mvl::GenericSpecificConverterMapping;
using mvl::HierarchicalBone;
using mvl::Vector3;
using B = mvl::GenericSpecificConverterBone;

std::string tempPath(const char* name)
{
    // Puts the file in gtest's temporary directory with the process id in its name, so separate
    // test processes never share a file; for example, "file.xml" in process 4242 becomes TempDir()
    // + "mapping_4242_file.xml".
    return ::testing::TempDir() + "mapping_" + std::to_string(getpid()) + "_" + name;
}

// Reads the whole file in binary mode. A missing file yields an empty string, which the size
// assertions in the callers catch.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Truncates the file before writing, so an empty `bytes` leaves an existing but empty file.
void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Gives the typed tests one save/load interface over the binary calls; `extension` only picks the
// temporary file's name.
struct BinaryForm
{
    static constexpr const char* extension = ".mvmp";
    static int save(const GenericSpecificConverterMapping& m, const std::string& path)
    {
        return m.saveMapping(path.c_str());
    }
    static int load(GenericSpecificConverterMapping& m, const std::string& path)
    {
        return m.loadMapping(path.c_str());
    }
};

// Gives the typed tests the same interface over the XML calls.
struct XmlForm
{
    static constexpr const char* extension = ".xml";
    static int save(const GenericSpecificConverterMapping& m, const std::string& path)
    {
        return m.saveMappingXML(path.c_str());
    }
    static int load(GenericSpecificConverterMapping& m, const std::string& path)
    {
        return m.loadMappingXML(path.c_str());
    }
};

// Every TYPED_TEST of this fixture runs once per form in `Forms`, each with its own file `path`.
template <typename Form> class MappingFileTest : public mvltest::CoreTest
{
protected:
    void TearDown() override
    {
        // Deletes the test's file before the core shuts down, so the next test and the other form
        // start without it.
        std::remove(path.c_str());
        CoreTest::TearDown();
    }
    /// Saves the mapping and loads it into `loaded`; the load's code.
    int roundTrip(const GenericSpecificConverterMapping& mapping)
    {
        // EXPECT rather than ASSERT lets a failed save still show the code the load returns.
        EXPECT_EQ(Form::save(mapping, path), 0);
        return Form::load(loaded, path);
    }
    // This is, for example, "mapping_<pid>_file.mvmp" for the binary form.
    std::string path = tempPath((std::string("file") + Form::extension).c_str());
    // Reused by every load within a test, so each load must replace what the previous one left.
    GenericSpecificConverterMapping loaded;
};
using Forms = ::testing::Types<BinaryForm, XmlForm>;
TYPED_TEST_SUITE(MappingFileTest, Forms);

TYPED_TEST(MappingFileTest, RoundTripKeepsEverythingAndRebuildsTheSortedBones)
{
    GenericSpecificConverterMapping mapping;
    mvltest::buildBipedMapping(mapping);
    // The capture is made just before the round trip, so the empty check covers only the save and
    // the load.
    mvltest::LogCapture log;
    ASSERT_EQ(this->roundTrip(mapping), 0);
    EXPECT_TRUE(log.entries.empty()) << log.entries.front().message;
    mvltest::expectSameMapping(this->loaded, mapping);
    // The sorted bone list is rebuilt by the load, with one entry for each of the biped's 25
    // bones.
    EXPECT_EQ(this->loaded.getSkeletonDescription()->getSortedBoneIndices().size(), 25u);
    // A second load replaces the first.
    ASSERT_EQ(TypeParam::load(this->loaded, this->path), 0);
    mvltest::expectSameMapping(this->loaded, mapping);
}

TYPED_TEST(MappingFileTest, LoadCodes)
{
    // A mapping with no skeleton saves with code 0, but loading that file gives 3.
    GenericSpecificConverterMapping noSkeleton;
    EXPECT_EQ(this->roundTrip(noSkeleton), 3);
    // This name is never written, so the file does not exist and the load returns 1.
    EXPECT_EQ(TypeParam::load(this->loaded, tempPath("missing").c_str()), 1);
    // An existing but empty file gives 2, not the 1 of a missing file.
    writeFile(this->path, "");
    EXPECT_EQ(TypeParam::load(this->loaded, this->path), 2);
}

TYPED_TEST(MappingFileTest, DamagedContentIsRefusedWithItsReason)
{
    struct Case
    {
        const char* name;
        std::function<void(GenericSpecificConverterMapping&)> damage;
        const char* message;
    };
    // A null message marks damage the load accepts with code 0.
    const Case cases[] = {
        {"root with a father",
         [](GenericSpecificConverterMapping& m)
         {
             // Adding a parentless bone and making it the root's father leaves the root with a
             // father.
             mvl::HierarchicalSkeletonDescription* s = m.touchSkeletonDescription();
             HierarchicalBone* top = s->addBone("top", nullptr);
             s->touchRootBone()->setFather(top);
         },
         "The _rootBone has a father bone."},
        {"chain end past the skeleton",
         [](GenericSpecificConverterMapping& m)
         { m.touchLimbBones()[2].setLastBoneOfChain(B::Extension, 25); },
         "The limb 2 refers to the bone index 25, which is not in the skeleton description (25 "
         "bones)."},
        {"negative chain end",
         [](GenericSpecificConverterMapping& m)
         { m.touchSpineBones()[0].setFirstBoneOfChain(B::Auxiliary, -2); },
         "The spine 0 refers to the bone index -2"},
        {"pelvis past the skeleton",
         [](GenericSpecificConverterMapping& m)
         {
             // The refusal message names this bone's index, 99, against the skeleton's 25 bones.
             HierarchicalBone stranger("stranger", nullptr, 99);
             m.setPelvis(&stranger);
         },
         "The pelvis bone index 99 is not in the skeleton description (25 bones)."},
        {"no pelvis, which is allowed",
         [](GenericSpecificConverterMapping& m)
         { m.setPelvis(static_cast<HierarchicalBone*>(nullptr)); },
         nullptr},
        {"negative bone index",
         [](GenericSpecificConverterMapping& m)
         { m.touchSkeletonDescription()->touchBone(3)->setSpecificBoneIndex(-3); },
         "The bone chest has an index of -3, which is negative."},
    };
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.name);
        // A fresh mapping per case keeps one case's damage out of the next.
        GenericSpecificConverterMapping mapping;
        mvltest::buildBipedMapping(mapping);
        row.damage(mapping);
        mvltest::LogCapture log;
        const int code = this->roundTrip(mapping);
        if (row.message == nullptr)
        {
            EXPECT_EQ(code, 0);
            continue;
        }
        EXPECT_EQ(code, 4);
        // `count` finds the message as a substring, so the shorter texts such as the
        // negative-index case only need to match the start of the log line.
        EXPECT_EQ(log.count(row.message), 1u);
    }
}

TYPED_TEST(MappingFileTest, ArraysOfTheWrongLengthAreRepairedWithAWarning)
{
    GenericSpecificConverterMapping mapping;
    mvltest::buildBipedMapping(mapping);
    mapping.touchBoneConfigurations().resize(3);
    mapping.touchSquashStretchWeightsArray().resize(40);
    mapping.touchBonesSnsScaleModes().resize(2);
    mapping.touchChannelMirrorSources().resize(2);
    // There are 4 limbs, so source 9 names no limb.
    mapping.touchChannelMirrorSources()[1] = 9;
    mapping.touchEffectorMirrorSources()[0].setSourceIdx(0, 77);
    mapping.touchGroundHeightArray().resize(6);
    mvltest::LogCapture log;
    ASSERT_EQ(this->roundTrip(mapping), 0);
    EXPECT_EQ(log.count("bone configurations for 25 bones"), 1u);
    EXPECT_EQ(log.count("squash-and-stretch weights for 25 bones"), 1u);
    EXPECT_EQ(log.count("channel mirror sources for 4 limbs"), 1u);
    EXPECT_EQ(log.count("The channel mirror source 9 is not a limb"), 1u);
    EXPECT_EQ(log.count("The effector mirror source 77 is not an effector"), 1u);
    EXPECT_EQ(log.count("ground heights for 4 limbs"), 1u);

    const GenericSpecificConverterMapping& m = this->loaded;
    EXPECT_EQ(m.getBoneConfigurations().size(), 25u);
    EXPECT_EQ(m.getSquashStretchWeightsArray().size(), 25u);
    // Cutting 40 entries down to 25 keeps the leading values, so weight 3 still holds what the
    // biped set.
    EXPECT_EQ(m.getSquashStretchWeightsArray()[3], 0.5f);
    EXPECT_EQ(m.getBonesSnsScaleModes().size(), 25u);
    // Index 24 lies past the 2 saved modes, so it is a filled-in entry, 0.
    EXPECT_EQ(m.getBonesSnsScaleModes()[24], 0);
    // Worked through: the saved {1, 9} becomes 1 kept, 9 replaced by -1, and -1 for limbs 2 and 3.
    EXPECT_EQ(
        std::vector<int>(m.getChannelMirrorSources().begin(), m.getChannelMirrorSources().end()),
        (std::vector<int>{1, -1, -1, -1}));
    // The out-of-range effector source 77 becomes -1.
    EXPECT_EQ(m.getEffectorMirrorSources()[0].getSources()[0], -1);
    EXPECT_EQ(m.getGroundHeightArray().size(), 4u);
}

TYPED_TEST(MappingFileTest, BonesStoredOutOfIndexOrderAreSortedAndReferencesKept)
{
    GenericSpecificConverterMapping mapping;
    mvltest::buildBipedMapping(mapping);
    // Renumber the bones in reverse, and the references with them.
    mvl::HierarchicalSkeletonDescription* skeleton = mapping.touchSkeletonDescription();
    // With n = 25, bone 0 gets index 24 and bone 24 gets index 0, so the bones are stored in
    // reverse index order.
    const int n = static_cast<int>(skeleton->getBoneCount());
    for (int i = 0; i < n; ++i)
        skeleton->touchBone(i)->setSpecificBoneIndex(n - 1 - i);
    // Each chain end is renumbered the same way, and a missing end (-1) stays -1.
    for (B& limb : mapping.touchLimbBones())
        for (unsigned int chain = 0; chain < 2; ++chain)
        {
            if (limb.getFirstBoneOfChain(chain) >= 0)
                limb.setFirstBoneOfChain(chain, n - 1 - limb.getFirstBoneOfChain(chain));
            if (limb.getLastBoneOfChain(chain) >= 0)
                limb.setLastBoneOfChain(chain, n - 1 - limb.getLastBoneOfChain(chain));
        }
    // Bone 0 now carries index 24.
    mapping.setPelvis(skeleton->getBone(0));
    mvltest::LogCapture log;
    ASSERT_EQ(this->roundTrip(mapping), 0);
    EXPECT_EQ(log.count("were not stored in index order"), 1u);
    const mvl::HierarchicalSkeletonDescription* read = this->loaded.getSkeletonDescription();
    // After the load, the bone at position i carries index i again.
    for (int i = 0; i < n; ++i)
        EXPECT_EQ(read->getBone(i)->getSpecificBoneIndex(), i);
    // The pelvis and the arm's chain ends still resolve by name, so the references followed their
    // bones through the sort.
    EXPECT_STREQ(read->getBone(this->loaded.getPelvisBoneIndex())->getName().c_str(), "pelvis");
    const B& arm = this->loaded.getLimbBones()[0];
    EXPECT_STREQ(read->getBone(arm.getFirstBoneOfChain(B::Extension))->getName().c_str(), "armL");
    EXPECT_STREQ(read->getBone(arm.getLastBoneOfChain(B::Extension))->getName().c_str(),
                 "handEndL");
}

// ---- a mapping read as part of another file ----

class MappingInsideAnotherFileTest : public mvltest::CoreTest
{
};

TEST_F(MappingInsideAnotherFileTest, ReadWithinABoneScopeAndValidatedLikeALoad)
{
    // The stream data of a damaged version-6 file: it makes a bone through a father link that a
    // later link replaces, so that nothing refers to it. Only the scope finds it.
    const std::string bytes =
        readFile(MVL_TEST_DATA_DIR "/../../fuzz/regressions/fuzzMappingBinary/unlinkedMadeBone");
    // The file must hold more than its 4-byte version header.
    ASSERT_GT(bytes.size(), 4u);
    {
        // The scope stays alive until the closing brace, past `validateAfterRead`, which is where
        // the stray bone is reported.
        mvl::BoneReadScope scope;
        mvl::BinaryStream stream;
        // `readObject` gets only the stream data that follows the 4-byte version header.
        stream._stream.str(bytes.substr(4));
        GenericSpecificConverterMapping mapping;
        ASSERT_TRUE(stream.readObject(mapping));
        mvltest::LogCapture log;
        // The file's version is passed in, and a refusal gives code 4, as a load does.
        EXPECT_EQ(mapping.validateAfterRead(6), 4);
        EXPECT_EQ(log.count("bones that are not in the bone list"), 1u);
    } // under AddressSanitizer: nothing leaked

    // A valid version-6 file read the same way validates with 0, and its 11 bones are sorted.
    const std::string golden = readFile(MVL_TEST_DATA_DIR "/animation/mappingV6.bin");
    mvl::BoneReadScope scope;
    mvl::BinaryStream stream;
    stream._stream.str(golden.substr(4));
    GenericSpecificConverterMapping mapping;
    ASSERT_TRUE(stream.readObject(mapping));
    EXPECT_EQ(mapping.validateAfterRead(6), 0);
    EXPECT_EQ(mapping.getSkeletonDescription()->getSortedBoneIndices().size(), 11u);
}

// ---- form-specific ----

class BinaryMappingFileTest : public MappingFileTest<BinaryForm>
{
};

TEST_F(BinaryMappingFileTest, VersionOutsideTheKnownOnesAndTruncatedData)
{
    GenericSpecificConverterMapping mapping;
    mvltest::buildBipedMapping(mapping);
    ASSERT_EQ(mapping.saveMapping(path.c_str()), 0);
    const std::string bytes = readFile(path);
    // These versions are one past 6, negative, and far beyond the known ones; all are rejected
    // with code 2 and one log line.
    for (int version : {7, -1, 1000})
    {
        SCOPED_TRACE(version);
        std::string changed = bytes;
        // Overwrites the 4-byte header with the int in the machine's byte order, leaving the rest
        // of the data untouched.
        changed.replace(0, 4, reinterpret_cast<const char*>(&version), 4);
        writeFile(path, changed);
        mvltest::LogCapture log;
        EXPECT_EQ(loaded.loadMapping(path.c_str()), 2);
        EXPECT_EQ(log.count("is not supported"), 1u);
    }
    // Cut to 2 bytes (inside the header), 4 bytes (header only), half the file, and one byte
    // short; each must give code 2.
    for (size_t length : {size_t(2), size_t(4), bytes.size() / 2, bytes.size() - 1})
    {
        SCOPED_TRACE(length);
        writeFile(path, bytes.substr(0, length));
        EXPECT_EQ(loaded.loadMapping(path.c_str()), 2);
    }
}

TEST_F(BinaryMappingFileTest, ALoadedMappingLeavesTheStreamJustPastItsData)
{
    GenericSpecificConverterMapping first;
    mvltest::buildBipedMapping(first);
    GenericSpecificConverterMapping second;
    mvltest::buildBipedMapping(second);
    // A different pelvis makes the two mappings in the file tell apart.
    second.setPelvis("spine1");
    {
        // Both mappings and a trailing word go into one stream. The brace closes the file before
        // it is read back.
        std::ofstream out(path, std::ios::binary);
        ASSERT_EQ(first.saveMapping(out), 0);
        ASSERT_EQ(second.saveMapping(out), 0);
        out << "tail";
    }
    std::ifstream in(path, std::ios::binary);
    // The stream load must consume exactly the first mapping's bytes, or the second load would
    // start in the wrong place.
    ASSERT_EQ(loaded.loadMapping(in), 0);
    mvltest::expectSameMapping(loaded, first);
    GenericSpecificConverterMapping next;
    ASSERT_EQ(next.loadMapping(in), 0);
    mvltest::expectSameMapping(next, second);
    std::string rest;
    in >> rest;
    EXPECT_EQ(rest, "tail");
}

class XmlMappingFileTest : public MappingFileTest<XmlForm>
{
};

TEST_F(XmlMappingFileTest, DocumentsWithoutAMappingOrWithAnUnknownVersion)
{
    struct Case
    {
        const char* name;
        const char* text;
        int code;
    };
    // A root with no child, unclosed elements, version 7, and an object of another class all give
    // 2. An object with no typeName is read as a mapping and gives 3, since it has no skeleton.
    const Case cases[] = {
        {"no element below the root", "<mvmpContainer Version=\"6\"/>", 2},
        {"not XML", "<mvmpContainer Version=\"6\"><morvelObject>", 2},
        {"version 7", "<mvmpContainer Version=\"7\"><morvelObject/></mvmpContainer>", 2},
        {"another class",
         "<mvmpContainer Version=\"6\"><morvelObject typeName=\"mvl::BlindData\"/>"
         "</mvmpContainer>",
         2},
        {"a mapping without skeleton",
         "<mvmpContainer Version=\"6\"><morvelObject pointerID=\"1\"/></mvmpContainer>", 3},
    };
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.name);
        writeFile(path, row.text);
        EXPECT_EQ(loaded.loadMappingXML(path.c_str()), row.code);
    }
}

TEST_F(XmlMappingFileTest, TheSavedDocumentHasTheContainerAndItsVersion)
{
    GenericSpecificConverterMapping mapping;
    mvltest::buildBipedMapping(mapping);
    ASSERT_EQ(mapping.saveMappingXML(path.c_str()), 0);
    mvl::XMLStream stream;
    ASSERT_TRUE(stream.importFrom(path.c_str()));
    EXPECT_STREQ(stream._root.getName().c_str(), "mvmpContainer");
    // The -1 default shows up only if the attribute is missing.
    EXPECT_EQ(stream._root.getAttribute<int>("Version", -1), 6);
    ASSERT_EQ(stream._root.getChildrenCount(), 1u);
    EXPECT_STREQ(stream._root.getChildAt(0).getAttribute<mvl::MvlString>("typeName", "").c_str(),
                 "mvl::GenericSpecificConverterMapping");
}

} // namespace
