// Conversions between the mapping file versions: what each version's conversion makes, the export
// to version 5, and old mappings that cannot be converted (no skeleton, a damaged skeleton,
// references outside it), also as files.
#include "mvlAnimationTestSupport.h"
#include "mvlCore/animation/mvlGenericSpecificConverterMapping.h"
#include "mvlMappingGoldenFiles.h"

#include <functional>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using mvl::GenericSpecificConverterMapping;
using mvl::GenericSpecificConverterMappingV0;
using mvl::GenericSpecificConverterMappingV1;
using mvl::GenericSpecificConverterMappingV2;
using mvl::GenericSpecificConverterMappingV3;
using mvl::GenericSpecificConverterMappingV4;
using mvl::GenericSpecificConverterMappingV5;
using mvl::MvlString;
using mvl::Vector3;
using B = mvl::GenericSpecificConverterBone;
namespace golden = mvltest::golden;

class MappingVersionsTest : public mvltest::CoreTest
{
};

// Converts to std::vector<std::string> so that gtest can compare whole name lists and print them
// on failure.
std::vector<std::string> names(const mvl::Array<MvlString>& list)
{
    std::vector<std::string> out;
    for (const MvlString& name : list)
        out.push_back(name.c_str());
    return out;
}

TEST_F(MappingVersionsTest, Version0TakesItsLimbNamesAndComputesTheEffectorNames)
{
    GenericSpecificConverterMappingV0 old;
    golden::fill(old);
    // The channel names replace whatever the filled object held, and they become the limb names
    // exactly as they are.
    old._channelNames = {"first", "second"};
    GenericSpecificConverterMapping mapping;
    ASSERT_TRUE(mapping.createFromV0(old));
    EXPECT_EQ(names(mapping.getLimbBoneNames()), (std::vector<std::string>{"first", "second"}));
    // The effector names are not stored in version 0; the conversion derives them, here as the
    // filled skeleton's hand bones.
    EXPECT_EQ(names(mapping.getEffectorBoneNames()), (std::vector<std::string>{"handL", "handR"}));
    EXPECT_EQ(mapping.getSquashStretchWeightsArray().size(), 2u); // one per configuration
    // 11 is the bone count of the golden skeleton, so the scale modes follow the bones while the
    // squash and stretch weights follow the configurations.
    EXPECT_EQ(mapping.getBonesSnsScaleModes().size(), 11u);
    EXPECT_TRUE(mapping.getCacheAllowed().empty());
}

TEST_F(MappingVersionsTest, PerBoneArraysOfEachVersion)
{
    GenericSpecificConverterMapping mapping;
    GenericSpecificConverterMappingV1 v1;
    golden::fill(v1);
    // With seven configurations and no weights stored in version 1, the conversion gives seven
    // weights of 1.0.
    v1._boneConfigurations.resize(7);
    ASSERT_TRUE(mapping.createFromV1(v1));
    EXPECT_EQ(std::vector<float>(mapping.getSquashStretchWeightsArray().begin(),
                                 mapping.getSquashStretchWeightsArray().end()),
              std::vector<float>(7, 1.0f));

    GenericSpecificConverterMappingV3 v3;
    golden::fill(v3);
    ASSERT_TRUE(mapping.createFromV3(v3));
    // The filled version 3 weights fall by 0.0625 per bone, so bone 10 gives 1 - 0.625 = 0.375,
    // which is exact in float and allows an exact comparison.
    EXPECT_EQ(mapping.getSquashStretchWeightsArray()[10], 1.0f - 0.0625f * 10);
    EXPECT_EQ(mapping.getCacheAllowed().size(), 3u);
    // The same mapping object is converted again; version 3 stores no scale modes, so bone 0's
    // mode is 0.
    EXPECT_EQ(mapping.getBonesSnsScaleModes()[0], 0);

    GenericSpecificConverterMappingV4 v4;
    golden::fill(v4);
    // Version 4 stores scale modes only for bones 0 to 2; the remaining eight bones come out as 0.
    ASSERT_TRUE(mapping.createFromV4(v4));
    EXPECT_EQ(std::vector<int>(mapping.getBonesSnsScaleModes().begin(),
                               mapping.getBonesSnsScaleModes().end()),
              (std::vector<int>{2, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(MappingVersionsTest, BlendShapesBecomeBlindDataAndComeBackOnExport)
{
    GenericSpecificConverterMappingV2 v2;
    golden::fill(v2);
    v2._blendShapeGroups.resize(1); // face: smile, blink
    GenericSpecificConverterMapping mapping;
    ASSERT_TRUE(mapping.createFromV2(v2));
    // Each weight of the remaining face group becomes one blind-data entry of type 0, kept in the
    // group's order.
    ASSERT_EQ(mapping.getBlindDataInfo().size(), 2u);
    EXPECT_TRUE(mapping.getBlindDataInfo()[0] == mvl::BlindData("face", "smile", 0));
    EXPECT_TRUE(mapping.getBlindDataInfo()[1] == mvl::BlindData("face", "blink", 0));

    // Other kinds are dropped; groups come back in the order their names first occur.
    mapping.touchBlindDataInfo().push_back(mvl::BlindData("face", "pose", 1));
    mapping.touchBlindDataInfo().push_back(mvl::BlindData("eyes", "left", 0));
    mapping.touchBlindDataInfo().push_back(mvl::BlindData("face", "frown", 0));
    GenericSpecificConverterMappingV5 v5;
    mapping.exportToV5(v5);
    ASSERT_EQ(v5._blendShapeGroups.size(), 2u);
    EXPECT_STREQ(v5._blendShapeGroups[0]._name.c_str(), "face");
    EXPECT_EQ(names(v5._blendShapeGroups[0]._weights),
              (std::vector<std::string>{"smile", "blink", "frown"}));
    EXPECT_STREQ(v5._blendShapeGroups[1]._name.c_str(), "eyes");
    EXPECT_EQ(names(v5._blendShapeGroups[1]._weights), std::vector<std::string>{"left"});
}

TEST_F(MappingVersionsTest, ExportToVersion5AndBack)
{
    GenericSpecificConverterMapping mapping;
    mvltest::buildBipedMapping(mapping);
    mapping.touchBonesSnsScaleModes().resize(4); // the export fits them to the bone count
    GenericSpecificConverterMappingV5 v5;
    mapping.exportToV5(v5);
    // 25 is the bone count of the biped mapping, so the four modes set above are padded to it.
    EXPECT_EQ(v5._bonesSnsScaleModes.size(), 25u);
    EXPECT_EQ(v5._upAxis, mapping.getUpAxis());
    GenericSpecificConverterMapping back;
    ASSERT_TRUE(back.createFromV5(v5));
    // The sorted bone order is built on the converted copy so that it can match the original's in
    // the comparison.
    back.touchSkeletonDescription()->initSortedBones();
    // The original is brought to what the export produced (25 modes, the added ones 0), so the
    // round trip must reproduce everything else.
    mapping.touchBonesSnsScaleModes().resize(25);
    for (size_t i = 4; i < 25; ++i)
        mapping.touchBonesSnsScaleModes()[i] = 0;
    mapping.touchBlindDataInfo().pop_back(); // the entry of type 3
    mvltest::expectSameMapping(back, mapping);
}

TEST_F(MappingVersionsTest, Version4ToVersion5KeepsTheAxesAsStored)
{
    GenericSpecificConverterMappingV4 v4;
    golden::fill(v4);
    GenericSpecificConverterMappingV5 v5;
    ASSERT_TRUE(v5.createFromV4(v4));
    // The filled version 4 up axis is (0, 2, 0); the version 5 conversion keeps it unchanged, and
    // only the mapping normalises it to unit length.
    EXPECT_EQ(v5._upAxis, Vector3(0, 2, 0));
    EXPECT_EQ(v5._bonesSnsScaleModes.size(), 11u);
    EXPECT_EQ(v5._blendShapeGroups.size(), 2u);
    EXPECT_EQ(v5._pelvisBoneIndex, 0);
    // Chain ends that were pointers in version 4 become bone indices in version 5; limb 2 ends at
    // bone 8.
    EXPECT_EQ(v5._limbBones[2].getLastBoneOfChain(B::Extension), 8);
    GenericSpecificConverterMapping mapping;
    ASSERT_TRUE(mapping.createFromV5(v5));
    EXPECT_EQ(mapping.getUpAxis(), Vector3(0, 1, 0));
}

TEST_F(MappingVersionsTest, OldBonesStoredOutOfOrderKeepTheirIndices)
{
    GenericSpecificConverterMappingV1 v1;
    golden::fill(v1);
    auto& bones = v1._skeletonDescription->_bones;
    // The bones are swapped only in the stored list, so each one lands at the index it carries
    // rather than at its position in the list.
    std::swap(bones[0], bones[10]);
    std::swap(bones[3], bones[4]);
    GenericSpecificConverterMapping mapping;
    ASSERT_TRUE(mapping.createFromV1(v1));
    const mvl::HierarchicalSkeletonDescription* skeleton = mapping.getSkeletonDescription();
    EXPECT_STREQ(skeleton->getBone(0)->getName().c_str(), "pelvis");
    EXPECT_STREQ(skeleton->getBone(3)->getName().c_str(), "armL");
    EXPECT_EQ(mapping.getLimbBones()[0].getFirstBoneOfChain(B::Extension), 3);
    EXPECT_EQ(mapping.getPelvisBoneIndex(), 0);
}

// Each row damages a freshly filled version 4 object, and both the mapping conversion and the
// version 5 conversion must refuse it.
TEST_F(MappingVersionsTest, OldMappingsThatCannotBeConverted)
{
    struct Case
    {
        const char* name;
        std::function<void(GenericSpecificConverterMappingV4&)> damage;
        const char* message;
    };
    const Case cases[] = {
        {"no skeleton",
         [](GenericSpecificConverterMappingV4& m)
         {
             // The skeleton is deleted and every pointer into it is cleared, so the object holds
             // no dangling bone references.
             delete m._skeletonDescription;
             m._skeletonDescription = nullptr;
             m._pelvisBone = nullptr;
             m.clearMappingPart();
             m._ikExcludedBones.clear();
         },
         "The mapping holds no skeleton description."},
        {"bone that is its own father",
         [](GenericSpecificConverterMappingV4& m)
         { m._skeletonDescription->_bones[4]->_father = m._skeletonDescription->_bones[4]; },
         "The bone handL does not have the _rootBone in it's hierarchy."},
        {"fathers in a cycle",
         [](GenericSpecificConverterMappingV4& m)
         {
             auto& bones = m._skeletonDescription->_bones;
             // Bone 1's father becomes bone 2, which closes a loop, so walking up the fathers
             // never reaches the root.
             bones[1]->_father = bones[2];
         },
         "The bone spine does not have the _rootBone in it's hierarchy."},
        {"no root",
         [](GenericSpecificConverterMappingV4& m) { m._skeletonDescription->_rootBone = nullptr; },
         "The _rootBone is NULL."},
        {"index repeated",
         [](GenericSpecificConverterMappingV4& m)
         { m._skeletonDescription->_bones[6]->_specificBoneIndex = 5; },
         "already in use"},
        {"negative index",
         [](GenericSpecificConverterMappingV4& m)
         { m._skeletonDescription->_bones[6]->_specificBoneIndex = -6; },
         "which is negative"},
    };
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.name);
        GenericSpecificConverterMappingV4 v4;
        golden::fill(v4);
        row.damage(v4);
        mvltest::LogCapture log;
        GenericSpecificConverterMapping mapping;
        EXPECT_FALSE(mapping.createFromV4(v4));
        // The check is at least one because a refusal may log the same message more than once.
        EXPECT_GE(log.count(row.message), 1u);
        GenericSpecificConverterMappingV5 v5;
        EXPECT_FALSE(v5.createFromV4(v4));
        // A refused version 5 conversion must not keep a partly built skeleton.
        EXPECT_EQ(v5._skeletonDescription, nullptr);
    }
}

TEST_F(MappingVersionsTest, ReferencesToBonesOutsideTheOldSkeletonAreRefused)
{
    mvl::HierarchicalBoneV0 stranger;
    // The stranger's index 2 lies inside the skeleton's range, so these refusals come from
    // membership in the bone list and not from an index check.
    stranger._specificBoneIndex = 2;
    struct Case
    {
        const char* name;
        std::function<void(GenericSpecificConverterMappingV0&)> damage;
        const char* message;
    };
    const Case cases[] = {
        {"pelvis", [&](GenericSpecificConverterMappingV0& m) { m._pelvisBone = &stranger; },
         "The mapping's pelvis refers"},
        {"chain end",
         [&](GenericSpecificConverterMappingV0& m)
         { m._limbBones[2].setFirstBoneOfChain(B::Auxiliary, &stranger); },
         "The mapping's limb 2 refers"},
        {"IK bone",
         [&](GenericSpecificConverterMappingV0& m) { m._ikExcludedBones.push_back(&stranger); },
         "The mapping's IK-excluded bone 1 refers"},
    };
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.name);
        GenericSpecificConverterMappingV0 v0;
        golden::fill(v0);
        row.damage(v0);
        mvltest::LogCapture log;
        GenericSpecificConverterMapping mapping;
        EXPECT_FALSE(mapping.createFromV0(v0));
        // Each reference outside the skeleton is reported exactly once, naming the offending
        // field.
        EXPECT_EQ(log.count(row.message), 1u);
    }
    // A null IK entry is skipped; a missing pelvis is allowed.
    GenericSpecificConverterMappingV0 v0;
    golden::fill(v0);
    v0._ikExcludedBones.push_back(nullptr);
    v0._pelvisBone = nullptr;
    GenericSpecificConverterMapping mapping;
    ASSERT_TRUE(mapping.createFromV0(v0));
    // The null entry is skipped, so only the one IK-excluded bone of the filled object remains.
    EXPECT_EQ(mapping.getIkExcludedBones().size(), 1u);
    // A missing pelvis is allowed and reads back as index -1.
    EXPECT_EQ(mapping.getPelvisBoneIndex(), -1);
}

// ---- old files that cannot be converted ----

template <typename Object>
int loadBinary(const Object& object, int version, GenericSpecificConverterMapping& mapping)
{
    // The object is written as a binary file of the given version into memory and loaded from the
    // stream, so no temporary file is needed.
    std::istringstream in(golden::binaryFile(object, version));
    return mapping.loadMapping(in);
}

template <typename Object>
int loadXml(const Object& object, int version, GenericSpecificConverterMapping& mapping)
{
    mvl::XMLStream stream;
    // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions that
    // return void.
    EXPECT_TRUE(mvl::XMLDataFileParser().readFromBuffer(golden::xmlFile(object, version).c_str(),
                                                        stream._root));
    return mapping.loadMappingXMLStream(stream, stream._root);
}

TEST_F(MappingVersionsTest, FilesLinkingBonesNoListHoldsAreRefusedWithoutLeaks)
{
    // Written from objects whose references name bones outside the skeleton: reading such a file
    // makes bones that nothing owns.
    mvl::HierarchicalBoneV0 strayV0;
    strayV0._name = "stray";
    GenericSpecificConverterMappingV2 v2;
    golden::fill(v2);
    v2._pelvisBone = &strayV0;
    v2._limbBones[1].setLastBoneOfChain(B::Extension, &strayV0);
    // Bone 4 lists the stray as a child, so the stray is written with the skeleton even though the
    // bone list does not hold it.
    v2._skeletonDescription->_bones[4]->_children.push_back(&strayV0);

    mvl::HierarchicalBone stray("stray");
    GenericSpecificConverterMapping v6;
    golden::fill(v6);
    // In the current class the stray is linked through its father, bone 2, which gives the same
    // situation in a version 6 file.
    ASSERT_TRUE(stray.setFather(v6.touchSkeletonDescription()->touchBone(2)));

    GenericSpecificConverterMapping mapping;
    mvltest::LogCapture log;
    // The same mapping object receives all four loads; each one returns 4 for the unowned bone.
    EXPECT_EQ(loadBinary(v2, 2, mapping), 4);
    EXPECT_EQ(loadXml(v2, 2, mapping), 4);
    EXPECT_EQ(loadBinary(v6, 6, mapping), 4);
    EXPECT_EQ(loadXml(v6, 6, mapping), 4);
    // Four is one message per load, with the one stray counted each time.
    EXPECT_EQ(log.count("The mapping links 1 bones that are not in the bone list"), 4u);
    // Detaches the strays, so both skeletons hold only their own bones again before the test's
    // objects are destroyed.
    stray.setFather(nullptr);
    v2._skeletonDescription->_bones[4]->_children.clear();
}

TEST_F(MappingVersionsTest, Version0FilesWithoutSkeletonOrPelvis)
{
    GenericSpecificConverterMapping mapping;
    {
        GenericSpecificConverterMappingV0 v0; // nothing: no skeleton, no pelvis
        // A default version 0 object, with no skeleton and no pelvis, loads with code 3 from both
        // forms.
        EXPECT_EQ(loadBinary(v0, 0, mapping), 3);
        EXPECT_EQ(loadXml(v0, 0, mapping), 3);
    }
    GenericSpecificConverterMappingV0 v0;
    golden::fill(v0);
    v0._pelvisBone = nullptr;
    v0._boneConfigurations.clear();
    // Without a pelvis and with no configurations the load still succeeds; the pelvis reads as -1
    // and configurations are rebuilt for all 11 bones.
    EXPECT_EQ(loadBinary(v0, 0, mapping), 0);
    EXPECT_EQ(mapping.getPelvisBoneIndex(), -1);
    EXPECT_EQ(mapping.getBoneConfigurations().size(), 11u);
    EXPECT_EQ(loadXml(v0, 0, mapping), 0);
    EXPECT_EQ(mapping.getGroundHeightArray().size(), 4u);
}

TEST_F(MappingVersionsTest, FilesOfEveryOldVersionWithABrokenSkeletonAreRefused)
{
    // Bone 1's father becomes bone 2, the same loop as the "fathers in a cycle" case, applied
    // through the old skeleton class.
    auto breakSkeleton = [](mvl::HierarchicalSkeletonDescriptionV0& s)
    { s._bones[1]->_father = s._bones[2]; };
    GenericSpecificConverterMapping mapping;
    GenericSpecificConverterMappingV0 v0;
    golden::fill(v0);
    breakSkeleton(*v0._skeletonDescription);
    EXPECT_EQ(loadBinary(v0, 0, mapping), 4);
    GenericSpecificConverterMappingV3 v3;
    golden::fill(v3);
    breakSkeleton(*v3._skeletonDescription);
    EXPECT_EQ(loadBinary(v3, 3, mapping), 4);
    EXPECT_EQ(loadXml(v3, 3, mapping), 4);
    GenericSpecificConverterMappingV5 v5;
    golden::fill(v5);
    // 17 is outside the 11-bone skeleton, so both forms of the version 5 file are refused.
    v5._skeletonDescription->touchBone(3)->setSpecificBoneIndex(17);
    mvltest::LogCapture log;
    EXPECT_EQ(loadBinary(v5, 5, mapping), 4);
    EXPECT_EQ(loadXml(v5, 5, mapping), 4);
    // Two messages, one from the binary load and one from the XML load.
    EXPECT_EQ(log.count("The bone armL has an index of 17"), 2u);
}

} // namespace
