// GenericSpecificConverterMapping: building parts with their codes and messages, names, IK bones,
// axes, cache permissions, the checks, and the parts' own records (physics, blind data, mirror
// sources).
#include "mvlCore/animation/mvlGenericSpecificConverterMapping.h"

#include "mvlAnimationTestSupport.h"
#include "mvlCore/animation/mvlBlindData.h"
#include "mvlCore/animation/mvlBonePhysicConfiguration.h"
#include "mvlCore/animation/mvlBonePhysicConfigurationV0.h"
#include "mvlCore/animation/mvlEffectorMirrorSource.h"
#include "mvlCore/math/types/mvlMathDefs.h"

#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using mvl::Array;
using mvl::BlindData;
using mvl::BonePhysicConfiguration;
using mvl::GenericSpecificConverterBone;
using mvl::GenericSpecificConverterMapping;
using mvl::HierarchicalSkeletonDescription;
using mvl::MvlString;
using mvl::PODArray;
using mvl::Quaternion;
using mvl::Vector3;
using C = mvl::CoronalPlaneLocation;
using T = mvl::TransversePlaneLocation;
using S = mvl::SagittalPlaneLocation;
using P = mvl::SkeletonPartType;
using B = GenericSpecificConverterBone;

// Each test gets a mapping holding a copy of the biped skeleton with no parts yet.
class ConverterMappingTest : public mvltest::CoreTest
{
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        // The mapping keeps its own skeleton, since this local biped is gone once SetUp returns.
        HierarchicalSkeletonDescription biped;
        mvltest::buildBiped(biped);
        mapping.duplicateHierarchicalSkeletonDescription(biped);
    }
    GenericSpecificConverterMapping mapping;
};

// Copies the names into std::string for direct comparison with expected lists.
std::vector<std::string> names(const Array<MvlString>& list)
{
    std::vector<std::string> out;
    for (const MvlString& name : list)
        out.push_back(name.c_str());
    return out;
}

TEST_F(ConverterMappingTest, AddFunctionsReturnTheirCodesAndMessages)
{
    struct Case
    {
        const char* name;
        int (*add)(GenericSpecificConverterMapping&);
        int code;
        const char* message; // null: none
    };
    // The codes tested here: -2 for missing or inconsistent bones, -3 for a failed hierarchy
    // check, and -1 (below) when there is no skeleton. A successful add returns 0 here.
    const Case cases[] = {
        {"spine",
         [](GenericSpecificConverterMapping& m) { return m.addSpine(1, 3, true, Vector3()); }, 0,
         nullptr},
        {"spine with a missing bone",
         [](GenericSpecificConverterMapping& m) { return m.addSpine(1, 99, true, Vector3()); }, -2,
         "One of the two given bones could not be found in the skeleton description"},
        {"limb without auxiliary chain",
         [](GenericSpecificConverterMapping& m)
         {
             // Extension bones 17 to 20 with no auxiliary chain form a valid leg.
             return m.addLimb(P::Leg, -1, -1, 17, 20, C::Unset, T::Unset, S::Left, false, false,
                              Vector3(), Vector3());
         },
         0, nullptr},
        {"limb without an extension bone",
         [](GenericSpecificConverterMapping& m)
         {
             return m.addLimb(P::Leg, -1, -1, 17, -1, C::Unset, T::Unset, S::Left, false, false,
                              Vector3(), Vector3());
         },
         -2, "Both bones are mandatory."},
        {"limb with a lone auxiliary end",
         [](GenericSpecificConverterMapping& m)
         {
             // Only the last auxiliary bone, 7, is given.
             return m.addLimb(P::Arm, -1, 7, 8, 11, C::Unset, T::Unset, S::Left, false, false,
                              Vector3(), Vector3());
         },
         -2, "Either both auxiliary bones or none must be given"},
        {"limb whose auxiliary chain is not above its extension chain",
         [](GenericSpecificConverterMapping& m)
         {
             // Bone 12 (clavR) is not an ancestor of arm bone 8, so the chain order check fails.
             return m.addLimb(P::Arm, 12, 12, 8, 11, C::Unset, T::Unset, S::Left, false, false,
                              Vector3(), Vector3());
         },
         -3, "(clavR is not an ancester of armL)"},
        {"effector",
         [](GenericSpecificConverterMapping& m) {
             return m.addEffector(P::OtherAppendage, -1, -1, 10, 11, false, false, Vector3(),
                                  Vector3());
         },
         0, nullptr},
        {"effector with a missing bone",
         [](GenericSpecificConverterMapping& m) {
             return m.addEffector(P::OtherAppendage, -1, -1, -1, 11, false, false, Vector3(),
                                  Vector3());
         },
         -2, "One of the two given bones"},
    };
    // All cases run on the same mapping in order, so the successful adds accumulate. Only one of
    // them is a limb.
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.name);
        mvltest::LogCapture log;
        EXPECT_EQ(row.add(mapping), row.code);
        // A null message means nothing at all may be logged.
        if (row.message == nullptr)
            EXPECT_TRUE(log.entries.empty());
        else
            EXPECT_EQ(log.count(row.message), 1u);
    }
    // The limb without auxiliary chain kept -1 for it.
    ASSERT_EQ(mapping.getLimbBones().size(), 1u);
    // The absent auxiliary chain is kept as -1 at both ends.
    EXPECT_EQ(mapping.getLimbBones()[0].getFirstBoneOfChain(B::Auxiliary), -1);
    EXPECT_EQ(mapping.getLimbBones()[0].getLastBoneOfChain(B::Auxiliary), -1);

    GenericSpecificConverterMapping empty;
    mvltest::LogCapture log;
    // Without a skeleton, all three calls fail and each logs the same message, 3 times in total.
    EXPECT_EQ(empty.addSpine(0, 1, false, Vector3()), -1);
    EXPECT_EQ(empty.addLimb(P::Leg, -1, -1, 0, 1, C::Unset, T::Unset, S::Unset, false, false,
                            Vector3(), Vector3()),
              -1);
    EXPECT_FALSE(empty.setPelvis("pelvis"));
    EXPECT_EQ(log.count("Skeleton decription not loaded."), 3u);
}

TEST_F(ConverterMappingTest, LimbBelowAnotherLimbsEndIsRefusedNamingThatLimb)
{
    // Limb 1 ends at the chest; an arm below the chest then has that limb's end as an ancestor.
    EXPECT_EQ(mapping.addLimb(P::Leg, -1, -1, 17, 20, C::Unset, T::Unset, S::Left, false, false,
                              Vector3(), Vector3()),
              0);
    // The second limb's add returns 1, its index among the limbs, and its extension chain ends at
    // the chest.
    EXPECT_EQ(mapping.addLimb(P::OtherAppendage, -1, -1, 1, 3, C::Unset, T::Unset, S::Unset, false,
                              false, Vector3(), Vector3()),
              1);
    mvltest::LogCapture log;
    // The arm's auxiliary chain is bone 7 alone (clavL). The chest above it ends limb 1, so the
    // add is refused with -3 and exactly this one message.
    EXPECT_EQ(mapping.addLimb(P::Arm, 7, 7, 8, 11, C::Unset, T::Unset, S::Left, false, false,
                              Vector3(), Vector3()),
              -3);
    EXPECT_EQ(log.messages(),
              std::vector<std::string>{"The Limb (clavL -> clavL) is invalid because one of his "
                                       "ancester bones belong to another limb (chest belong to the "
                                       "limb 1)"});
}

TEST_F(ConverterMappingTest, PartsGivenWholeAreCheckedForTheirIndices)
{
    struct Case
    {
        const char* name;
        int firstAux, lastAux, firstExt, lastExt;
    };
    // These are 250 (past 25 bones), the largest int, -7, a last auxiliary bone without a first,
    // and a first extension bone without a last.
    const Case refused[] = {
        {"index past the skeleton", -1, -1, 17, 250},  {"huge index", -1, -1, 2147483647, 20},
        {"negative index below -1", -7, 7, 8, 11},     {"lone last auxiliary bone", -1, 7, 8, 11},
        {"lone first extension bone", -1, -1, 17, -1},
    };
    for (const Case& row : refused)
    {
        SCOPED_TRACE(row.name);
        B part;
        part.setFirstBoneOfChain(B::Auxiliary, row.firstAux);
        part.setLastBoneOfChain(B::Auxiliary, row.lastAux);
        part.setFirstBoneOfChain(B::Extension, row.firstExt);
        part.setLastBoneOfChain(B::Extension, row.lastExt);
        mvltest::LogCapture log;
        EXPECT_EQ(mapping.addLimb(part), -3);
        EXPECT_EQ(mapping.addEffector(part), -3);
        EXPECT_EQ(log.entries.size(), 2u);
    }
    EXPECT_TRUE(mapping.getLimbBones().empty());
    EXPECT_TRUE(mapping.getEffectorBones().empty());
}

TEST_F(ConverterMappingTest, NamesGrowToThePartCountOnly)
{
    // Alternates the extension chains 17–20 and 21–24 across three legs; the return codes are not
    // checked.
    for (int i = 0; i < 3; ++i)
        mapping.addLimb(P::Leg, -1, -1, 17 + 4 * (i % 2), 20 + 4 * (i % 2), C::Unset, T::Unset,
                        S::Unset, false, false, Vector3(), Vector3());
    // Index 5 is past the 3 limbs, so the call is ignored and the name list does not even grow.
    mapping.setLimbBoneName(5, "ignored");
    EXPECT_TRUE(mapping.getLimbBoneNames().empty());
    // Setting index 2 grows the list to three entries, with empty names before it.
    mapping.setLimbBoneName(2, "third");
    EXPECT_EQ(names(mapping.getLimbBoneNames()), (std::vector<std::string>{"", "", "third"}));
    MvlString name("x");
    // An index past the list overwrites "x" with an empty name.
    mapping.getLimbBoneName(name, 7);
    EXPECT_STREQ(name.c_str(), "");
    mapping.getLimbBoneName(name, 2);
    EXPECT_STREQ(name.c_str(), "third");
}

TEST_F(ConverterMappingTest, AutomaticNamesOfBipedsQuadrupedsAndEffectors)
{
    GenericSpecificConverterMapping biped;
    mvltest::buildBipedMapping(biped);
    EXPECT_EQ(names(biped.getLimbBoneNames()),
              (std::vector<std::string>{"LeftArm", "RightArm", "LeftLeg", "RightLeg"}));

    // Four legs: the coronal position enters the name; unset ends it with "Leg".
    struct Leg
    {
        C::Value coronal;
        S::Value sagittal;
    };
    // Front/Left gives "LeftFrontLeg", Center/Center gives "CenterLeg", and an unset coronal
    // location gives "LeftLeg".
    const Leg legs[] = {
        {C::Front, S::Left}, {C::Back, S::Right}, {C::Center, S::Center}, {C::Unset, S::Left}};
    for (const Leg& leg : legs)
    {
        B part;
        part.setType(P::Leg);
        part.setCoronalLocation(leg.coronal);
        part.setSagittalLocation(leg.sagittal);
        mapping.touchLimbBones().push_back(part);
    }
    // A part with no type is named after bone 4 ("neck"), as the expected list shows.
    B appendage;
    appendage.setFirstBoneOfChain(B::Extension, 4);
    appendage.setLastBoneOfChain(B::Extension, 6);
    mapping.touchLimbBones().push_back(appendage);
    B broken; // an index no bone has: named without it, no crash
    broken.setFirstBoneOfChain(B::Extension, 4000);
    mapping.touchLimbBones().push_back(broken);

    struct Effector
    {
        int firstAux, lastAux, firstExt, lastExt;
    };
    // The expected names are "hand", "he", "e", and "Effector" when no bone exists.
    const Effector effectors[] = {
        {-1, -1, 10, 11},   // handL, handEndL
        {3, 4, 5, 6},       // chest, neck; head, headEnd: "chest" and "headEnd" share "he"
        {-1, -1, 0, 20},    // pelvis, toeL
        {-1, -1, -1, 4000}, // no bone at all
    };
    for (const Effector& effector : effectors)
    {
        B part;
        part.setFirstBoneOfChain(B::Auxiliary, effector.firstAux);
        part.setLastBoneOfChain(B::Auxiliary, effector.lastAux);
        part.setFirstBoneOfChain(B::Extension, effector.firstExt);
        part.setLastBoneOfChain(B::Extension, effector.lastExt);
        mapping.touchEffectorBones().push_back(part);
    }
    // Recomputes both name lists of this mapping from its parts.
    mapping.computeAutomaticNames();
    EXPECT_EQ(names(mapping.getLimbBoneNames()),
              (std::vector<std::string>{"LeftFrontLeg", "RightBackLeg", "CenterLeg", "LeftLeg",
                                        "neck", ""}));
    // The last extension bone's name, cut to what it shares with the first bones of the chains.
    EXPECT_EQ(names(mapping.getEffectorBoneNames()),
              (std::vector<std::string>{"hand", "he", "e", "Effector"}));
}

TEST_F(ConverterMappingTest, IkExclusionsAxesAndPelvis)
{
    // The null entry and the unknown name are skipped. "headEnd" given twice is kept twice, as 6
    // and 6.
    const char* byName[] = {"headEnd", "nothing", nullptr, "headEnd"};
    mapping.addIkExcludedBonesByBoneName(byName, 4);
    HierarchicalSkeletonDescription other;
    mvltest::buildBiped(other);
    // Bones of another skeleton count by their index (chest, 3). The null entry and index 900 are
    // skipped, giving {6, 6, 3}.
    PODArray<const mvl::HierarchicalBone*> byBone;
    byBone.push_back(other.getBone(3));
    byBone.push_back(nullptr);
    mvl::HierarchicalBone stranger("stranger");
    stranger.setSpecificBoneIndex(900);
    byBone.push_back(&stranger);
    mapping.addIkExcludedBonesByBoneId(byBone);
    EXPECT_EQ(
        std::vector<int>(mapping.getIkExcludedBones().begin(), mapping.getIkExcludedBones().end()),
        (std::vector<int>{6, 6, 3}));

    // The axes are stored normalised: (0,3,0) becomes (0,1,0) and (0,0,-2) becomes (0,0,-1).
    mapping.setUpAxis(Vector3(0, 3, 0));
    mapping.setFrontAxis(Vector3(0, 0, -2));
    EXPECT_EQ(mapping.getUpAxis(), Vector3(0, 1, 0));
    EXPECT_EQ(mapping.getFrontAxis(), Vector3(0, 0, -1));
    // The axis rotation takes the generic axes (z up, x front) onto the skeleton's.
    Vector3 up = mapping.getAxisRotation() * Vector3(0, 0, 1);
    Vector3 front = mapping.getAxisRotation() * Vector3(1, 0, 0);
    EXPECT_NEAR(up.y, 1.0f, 1e-5f);
    EXPECT_NEAR(front.z, -1.0f, 1e-5f);
    Quaternion inverse = mapping.getInverseAxisRotation();
    EXPECT_EQ(inverse.w, -mapping.getAxisRotation().w);

    // Copying the skeleton set the pelvis to its root, index 0.
    EXPECT_EQ(mapping.getPelvisBoneIndex(), 0); // the root of the copied skeleton
    EXPECT_TRUE(mapping.setPelvis("spine1"));
    EXPECT_EQ(mapping.getPelvisBoneIndex(), 1);
    mvltest::LogCapture log;
    // An unknown name logs once and leaves the pelvis at 1.
    EXPECT_FALSE(mapping.setPelvis("tail"));
    EXPECT_EQ(log.count("The pelvis bone could not be found in the skeleton description"), 1u);
    EXPECT_EQ(mapping.getPelvisBoneIndex(), 1);
}

TEST_F(ConverterMappingTest, CachePermissionsAreBoundedByTheSkeleton)
{
    B part;
    part.setFirstBoneOfChain(B::Extension, 4);
    // Nothing is set yet, so chain 1 starting at bone 4 reports the default, allowed.
    EXPECT_TRUE(mapping.isCacheAllowedOn(&part, 1));
    // Setting bone 4 grows the array to 5 entries, and bones 0 to 3 take the default, true.
    mapping.setCacheAllowedOn(&part, 1, false);
    ASSERT_EQ(mapping.getCacheAllowed().size(), 5u);
    for (int bone = 0; bone < 4; ++bone)
        EXPECT_TRUE(mapping.getCacheAllowed()[bone]);
    EXPECT_FALSE(mapping.isCacheAllowedOn(&part, 1));
    // Chain 0 has no first bone (-1), and a null part is answered the same way: allowed.
    EXPECT_TRUE(mapping.isCacheAllowedOn(&part, 0)); // no first auxiliary bone
    EXPECT_TRUE(mapping.isCacheAllowedOn(nullptr, 1));

    // A huge index, a chain that does not exist: ignored, nothing grows.
    part.setFirstBoneOfChain(B::Extension, 2000000000);
    mapping.setCacheAllowedOn(&part, 1, false);
    mapping.setCacheAllowedOn(&part, 7, false);
    EXPECT_EQ(mapping.getCacheAllowed().size(), 5u);
    // A bone past the array answers with the default, so changing the default flips the answer.
    EXPECT_TRUE(mapping.isCacheAllowedOn(&part, 1));
    mapping.setDefaultCacheAllowed(false);
    EXPECT_FALSE(mapping.isCacheAllowedOn(&part, 1));
}

TEST_F(ConverterMappingTest, DuplicatingItsOwnSkeletonCopiesBeforeClearing)
{
    mvltest::buildBipedMapping(mapping);
    // A copy is taken first, since the call replaces the very skeleton it is given.
    const HierarchicalSkeletonDescription reference(*mapping.getSkeletonDescription());
    mapping.duplicateHierarchicalSkeletonDescription(*mapping.getSkeletonDescription());
    ASSERT_NE(mapping.getSkeletonDescription(), nullptr);
    EXPECT_TRUE(*mapping.getSkeletonDescription() == reference);
    // The parts are cleared and the per-bone arrays are sized to the bone count with their
    // defaults: weight 1.0 and mode 0.
    EXPECT_TRUE(mapping.getLimbBones().empty());
    EXPECT_EQ(mapping.getBoneConfigurations().size(), reference.getBoneCount());
    EXPECT_EQ(mapping.getSquashStretchWeightsArray()[3], 1.0f);
    EXPECT_EQ(mapping.getBonesSnsScaleModes()[2], 0);
}

TEST_F(ConverterMappingTest, CheckSkeletonMappingReportsThePelvisInAChain)
{
    mvltest::buildBipedMapping(mapping);
    std::ostringstream out;
    EXPECT_TRUE(mapping.checkSkeletonMapping(&out));
    EXPECT_EQ(out.str(), "");

    // Spine 0 runs from spine1 to the chest, so a pelvis at its first bone is reported with this
    // exact text.
    mapping.setPelvis("spine1"); // the first bone of spine 0
    EXPECT_FALSE(mapping.checkSkeletonMapping(&out));
    EXPECT_EQ(out.str(), "The chain from bone spine1 to chest contains the pelvis. The pelvis "
                         "should not belong to any bone chain.");
    // A null stream still gives false, just with no text.
    EXPECT_FALSE(mapping.checkSkeletonMapping(nullptr));
    // spine2 lies between the chain's ends, and this check passes it.
    mapping.setPelvis("spine2"); // inside a chain only: passes
    EXPECT_TRUE(mapping.checkSkeletonMapping(nullptr));

    GenericSpecificConverterMapping empty;
    out.str("");
    // With no skeleton, the check fails and writes only this fragment.
    EXPECT_FALSE(empty.checkSkeletonMapping(&out));
    EXPECT_EQ(out.str(), "No pelvis bone; ");
}

TEST_F(ConverterMappingTest, CopyFromGoesThroughTheBinaryStream)
{
    mvltest::buildBipedMapping(mapping);
    GenericSpecificConverterMapping copy;
    ASSERT_TRUE(copy.copyFrom(mapping));
    mvltest::expectSameMapping(copy, mapping);
    EXPECT_EQ(copy.getSkeletonDescription()->getSortedBoneIndices().size(), 25u);
    // Copying a mapping onto itself leaves it unchanged.
    EXPECT_TRUE(copy.copyFrom(copy));
    mvltest::expectSameMapping(copy, mapping);
}

// ---- the records of a mapping ----

class MappingRecordsTest : public mvltest::CoreTest
{
};

TEST_F(MappingRecordsTest, BodyVolumeMassAndDensity)
{
    BonePhysicConfiguration body;
    body._halfExtents = Vector3(1, 1, 1);
    const float pi = mvl::kPi;
    struct Case
    {
        int shape;
        float volume;
    };
    // With half extents of 1, shapes 0 to 3 have volumes 2π, 8, 4/3π + 2π and 4/3π, and shape 7
    // gives 1. Mass is volume times the default density, 985.
    const Case shapes[] = {
        {0, 2 * pi}, {1, 8}, {2, 4.0f / 3.0f * pi + 2 * pi}, {3, 4.0f / 3.0f * pi}, {7, 1}};
    for (const Case& row : shapes)
    {
        SCOPED_TRACE(row.shape);
        body._bodyShape = row.shape;
        EXPECT_NEAR(body.getVolume(), row.volume, 1e-5f);
        EXPECT_NEAR(body.getMass(), row.volume * 985.0f, 1e-2f);
        EXPECT_EQ(body.getDensity(), 985.0f);
    }
    body._bodyShape = mvl::BodyShape::Capsule;
    // In mass mode, `_bodyDensity` holds the mass, 70, and the density is derived as 70 divided by
    // the capsule's volume.
    body._useMassInsteadOfBodyDensity = true;
    body._bodyDensity = 70.0f;
    EXPECT_EQ(body.getMass(), 70.0f);
    EXPECT_NEAR(body.getDensity(), 70.0f / (4.0f / 3.0f * pi + 2 * pi), 1e-5f);
    // Half extents this small give a density of 0.
    body._halfExtents = Vector3(0.001f, 0.001f, 0.001f);
    EXPECT_EQ(body.getDensity(), 0.0f);
}

TEST_F(MappingRecordsTest, BodyComparisonToleranceAndWhatItIgnores)
{
    BonePhysicConfiguration a;
    struct Case
    {
        const char* name;
        void (*change)(BonePhysicConfiguration&);
        bool equal;
    };
    // Colour, extents while automatic, a negated orientation, and position changes within 0.001
    // compare equal. Exact friction and joint limits do not.
    const Case cases[] = {
        {"colour", [](BonePhysicConfiguration& b) { b._color = 0; }, true},
        {"half extents while automatic", [](BonePhysicConfiguration& b) { b._halfExtents.x = 3; },
         true},
        {"half extents by hand",
         [](BonePhysicConfiguration& b)
         {
             b._automaticDimensions = false;
             b._halfExtents.x = 3;
         },
         false},
        {"opposite orientation offset",
         [](BonePhysicConfiguration& b) { b._localOrientationOffset = Quaternion(0, 0, 0, -1); },
         true},
        {"position offset within 0.001",
         [](BonePhysicConfiguration& b) { b._localPositionOffset.y = 0.0009f; }, true},
        {"position offset beyond 0.001",
         [](BonePhysicConfiguration& b) { b._localPositionOffset.y = 0.0011f; }, false},
        {"friction", [](BonePhysicConfiguration& b) { b._friction += 1e-6f; }, false},
        {"joint limit", [](BonePhysicConfiguration& b) { b._jointAngularUpperLimit.z = 1; }, false},
    };
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.name);
        BonePhysicConfiguration b;
        row.change(b);
        // Both orders are checked, so the comparison must be symmetric.
        EXPECT_EQ(a == b, row.equal);
        EXPECT_EQ(b == a, row.equal);
    }
}

TEST_F(MappingRecordsTest, BodyFromTheOldLayoutTakesTheNewDefaultsForNewMembers)
{
    mvl::BonePhysicConfigurationV0 old;
    EXPECT_EQ(old._linearDamping, 0.05f);
    EXPECT_EQ(old._jointAngularLowerLimit, Vector3(1, 1, 1));
    old._friction = 0.3f;
    old._bodyShape = mvl::BodyShape::Sphere;
    BonePhysicConfiguration body;
    body._color = 1;
    body._localPositionOffset = Vector3(1, 2, 3);
    // Assigning the old layout resets every member it lacks to the new defaults, discarding the
    // values set just above.
    body = old;
    EXPECT_EQ(body._color, 0x808080u);
    EXPECT_EQ(body._localPositionOffset, Vector3());
    EXPECT_EQ(body._localOrientationOffset, Quaternion());
    EXPECT_EQ(body._friction, 0.3f);
    EXPECT_EQ(body._linearDamping, 0.05f);
    EXPECT_EQ(body._bodyShape, mvl::BodyShape::Sphere);
}

TEST_F(MappingRecordsTest, BlindDataMatching)
{
    Array<BlindData> from;
    from.push_back(BlindData("face", "smile", 0));
    from.push_back(BlindData("", "blink", 0));
    from.push_back(BlindData("body", "breath", 0));
    Array<BlindData> to;
    to.push_back(BlindData("face", "blink", 0));
    to.push_back(BlindData("other", "smile", 0));
    to.push_back(BlindData("face", "smile", 1));
    PODArray<int> map;
    struct Case
    {
        int mode;
        std::vector<int> expected;
    };
    // Mode 0 pairs by position. Mode 1 pairs on name and group, with the empty group pairing with
    // "face"/"blink" and breath left unmatched. Mode 2 pairs nothing.
    const Case cases[] = {{0, {0, 1, 2}}, {1, {2, 0, -1}}, {2, {-1, -1, -1}}};
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.mode);
        mvl::automapBlindData(map, from, to, row.mode);
        EXPECT_EQ(std::vector<int>(map.begin(), map.end()), row.expected);
    }
    to.resize(2);
    mvl::automapBlindData(map, from, to, 0);
    // With only two targets, the third source has no position to pair with and gets -1.
    EXPECT_EQ(std::vector<int>(map.begin(), map.end()), (std::vector<int>{0, 1, -1}));
    EXPECT_TRUE(BlindData("g", "n", 0) == BlindData("g", "n", 0));
    // Equality also compares the third value.
    EXPECT_FALSE(BlindData("g", "n", 0) == BlindData("g", "n", 1));
}

TEST_F(MappingRecordsTest, MirrorSourcesStartUnset)
{
    mvl::EffectorMirrorSource sources;
    // The three allocated entries start at -1 until set.
    sources.allocateSources(3);
    sources.setSourceIdx(1, 4);
    EXPECT_EQ(std::vector<int>(sources.getSources().begin(), sources.getSources().end()),
              (std::vector<int>{-1, 4, -1}));

    GenericSpecificConverterMapping mapping;
    // Also sizes the effector mirror sources to 3.
    mapping.initChannelMirrorSources(3);
    EXPECT_EQ(std::vector<int>(mapping.getChannelMirrorSources().begin(),
                               mapping.getChannelMirrorSources().end()),
              (std::vector<int>{-1, -1, -1}));
    EXPECT_EQ(mapping.getEffectorMirrorSources().size(), 3u);
    // A negative count leaves the channel sources empty.
    mapping.initChannelMirrorSources(-2);
    EXPECT_TRUE(mapping.getChannelMirrorSources().empty());
}

} // namespace
