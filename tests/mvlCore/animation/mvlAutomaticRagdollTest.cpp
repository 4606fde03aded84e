// Automatic ragdoll: which bones get rigid bodies, their sizes and joint limits, the ordered list
// of rigid bodies, the version-0 load that configures it, and mappings it must leave alone.
#include "mvlAnimationTestSupport.h"
#include "mvlCore/animation/mvlGenericSpecificConverterMapping.h"
#include "mvlCore/math/types/mvlMathDefs.h"
#include "mvlCore/math/types/mvlRotationConversions.h"
#include "mvlSkeletonFixtures.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

using mvl::BonePhysicConfiguration;
using mvl::GenericSpecificConverterMapping;
using mvl::HierarchicalBone;
using mvl::HierarchicalSkeletonDescription;
using mvl::PODArray;
using mvl::Vector3;
using B = mvl::GenericSpecificConverterBone;
using P = mvl::SkeletonPartType;

::testing::AssertionResult near(const Vector3& a, const Vector3& b, float eps = 1e-4f)
{
    if (a.approxEqual(b, eps))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs ("
                                         << b.x << ", " << b.y << ", " << b.z << ")";
}

std::vector<std::string> rigidBodyNames(const GenericSpecificConverterMapping& m)
{
    PODArray<int> bodies;
    PODArray<int> boneBodies;
    const int count =
        GenericSpecificConverterMapping::findRigidBodiesBoneCorrespondances(bodies, boneBodies, &m);
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i)
    {
        names.push_back(m.getSkeletonDescription()->getBone(bodies[i])->getName().c_str());
        EXPECT_EQ(boneBodies[bodies[i]], i);
    }
    return names;
}

class AutomaticRagdollTest : public mvltest::CoreTest
{
protected:
    const BonePhysicConfiguration& body(const char* bone) const
    {
        return mapping
            .getBoneConfigurations()[mapping.getSkeletonDescription()->findBoneIndex(bone)];
    }
    BonePhysicConfiguration& touchBody(const char* bone)
    {
        return mapping
            .touchBoneConfigurations()[mapping.getSkeletonDescription()->findBoneIndex(bone)];
    }
    GenericSpecificConverterMapping mapping;
};

// ---- a whole ragdoll ----

TEST_F(AutomaticRagdollTest, ConfiguresTheHandMadeBiped)
{
    // Spines spine1-chest and neck-head; arms with the clavicle as auxiliary chain and forearms
    // excluded from IK; legs; two hand effectors and one foot effector (see the test support).
    mvltest::buildBipedMapping(mapping);
    ASSERT_TRUE(mapping.autoConfigureRagdoll(true));
    const std::vector<std::string> bodies = {"pelvis",   "spine1", "chest",    "neck",  "head",
                                             "armL",     "handL",  "handEndL", "armR",  "handR",
                                             "handEndR", "thighL", "shinL",    "footL", "toeL",
                                             "thighR",   "shinR",  "footR",    "toeR"};
    EXPECT_EQ(rigidBodyNames(mapping), bodies);

    struct Row
    {
        const char* bone;
        bool inUse;
        Vector3 halfExtents;
        Vector3 lower;
        Vector3 upper;
    };
    const Row rows[] = {
        // Pelvis: the mean distance of the limbs' roots from the pelvis, sideways (0.1).
        {"pelvis", true, {0.1f, 0, 0.1f}, {0, 0, 0}, {0, 0, 0}},
        // Spine ends, +-45 degrees, half as wide as long; the inner spine bone has no body but
        // bends about the spine's plane (y) by up to 90 degrees. The chest measures to the neck
        // and to both upper arms (the clavicles have no body).
        {"spine1", true, {0.05f, 0, 0.1f}, {-45, -45, -45}, {45, 45, 45}},
        {"spine2", false, {0.025f, 0, 0.05f}, {0, 0, 0}, {0, 90, 0}},
        {"chest", true, {0.0416667f, 0, 0.0833333f}, {-45, -45, -45}, {45, 45, 45}},
        // The clavicle ends the arm's auxiliary chain: no body, no play.
        {"clavL", false, {0.015f, 0, 0.05f}, {0, 0, 0}, {0, 0, 0}},
        // Measured to the hand, the next body.
        {"armL", true, {0.09f, 0, 0.3f}, {-90, -90, -90}, {90, 90, 90}},
        // The forearm is excluded from IK: no body, no play.
        {"forearmL", false, {0.045f, 0, 0.15f}, {0, 0, 0}, {0, 0, 0}},
        // The hand bends about -z inside the arm, but ends the hand effector written later.
        {"handL", true, {0.015f, 0, 0.05f}, {-90, -90, -90}, {90, 90, 90}},
        {"handEndL", true, {0.015f, 0, 0.015f}, {-90, -90, -90}, {90, 90, 90}},
        {"thighL", true, {0.06f, 0, 0.2f}, {-90, -90, -90}, {90, 90, 90}},
        // The shin and the foot bound the foot effector's auxiliary chain, written last.
        {"shinL", true, {0.06f, 0, 0.2f}, {0, 0, 0}, {0, 0, 0}},
        {"footL", true, {0.0212132f, 0, 0.0707107f}, {0, 0, 0}, {0, 0, 0}},
        {"toeL", true, {0.0212132f, 0, 0.0212132f}, {-90, -90, -90}, {90, 90, 90}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.bone);
        const BonePhysicConfiguration& c = body(row.bone);
        EXPECT_EQ(c._inUse, row.inUse);
        EXPECT_TRUE(near(c._halfExtents, row.halfExtents));
        EXPECT_TRUE(near(c._jointAngularLowerLimit, row.lower));
        EXPECT_TRUE(near(c._jointAngularUpperLimit, row.upper));
    }
    EXPECT_FALSE(body("pelvis")._automaticDimensions);
    EXPECT_TRUE(body("thighL")._automaticDimensions);
    EXPECT_TRUE(std::signbit(body("clavL")._jointAngularLowerLimit.x)) << "-0: -(0 degrees)";
    // The neck's hand-made box was reset with everything else.
    EXPECT_EQ(body("neck")._bodyShape, mvl::BodyShape::Capsule);
}

TEST_F(AutomaticRagdollTest, ConfiguresTheAutomaticMappingOfARealBiped)
{
    HierarchicalSkeletonDescription skeleton;
    mvltest::buildFullBiped(skeleton);
    mapping.duplicateHierarchicalSkeletonDescription(skeleton);
    ASSERT_TRUE(mapping.computeAutomaticMapping(0.5f, 0.17f));
    ASSERT_TRUE(mapping.autoConfigureRagdoll(true));
    const std::vector<std::string> bodies = {
        "pelvis",    "spine1",   "chest", "thighL",    "shinL",    "footL",
        "thighR",    "shinR",    "footR", "upperArmL", "forearmL", "handL",
        "upperArmR", "forearmR", "handR", "neck",      "head",     "headEnd"};
    EXPECT_EQ(rigidBodyNames(mapping), bodies);
    // Twist bones are excluded from IK: no bodies, and they do not bend.
    for (const char* twist : {"upperArmTwistL", "forearmTwistR"})
    {
        SCOPED_TRACE(twist);
        EXPECT_FALSE(body(twist)._inUse);
        EXPECT_TRUE(near(body(twist)._jointAngularLowerLimit, Vector3()));
        EXPECT_TRUE(near(body(twist)._jointAngularUpperLimit, Vector3()));
    }
    // The knee bends about the leg's plane (y), a half turn one way only.
    EXPECT_TRUE(near(body("shinL")._jointAngularLowerLimit, Vector3()));
    EXPECT_TRUE(near(body("shinL")._jointAngularUpperLimit, Vector3(0, 180, 0)));
    // The pelvis is as wide as the limbs' roots lie from it on average: thighs 0.1, clavicles
    // 0.04 sideways.
    EXPECT_TRUE(near(body("pelvis")._halfExtents, Vector3(0.07f, 0, 0.07f)));
}

// ---- choosing the bodies ----

TEST_F(AutomaticRagdollTest, ALimbSharingBonesWithAnEarlierOneGetsNoBodies)
{
    mvltest::buildBipedMapping(mapping);
    mapping.touchLimbBones().clear();
    mapping.touchEffectorBones().clear();
    const int thigh = 17, shin = 18, toe = 20;
    B first(P::Leg, nullptr, nullptr, mapping.getSkeletonDescription()->getBone(shin),
            mapping.getSkeletonDescription()->getBone(toe), Vector3(), Vector3(), false, false);
    B second(P::Leg, nullptr, nullptr, mapping.getSkeletonDescription()->getBone(thigh),
             mapping.getSkeletonDescription()->getBone(toe), Vector3(), Vector3(), false, false);
    ASSERT_EQ(mapping.addLimb(first), 0);
    ASSERT_EQ(mapping.addLimb(second), 1);
    ASSERT_TRUE(mapping.autoConfigureRagdoll(true));
    EXPECT_TRUE(body("shinL")._inUse);
    EXPECT_TRUE(body("toeL")._inUse);
    EXPECT_FALSE(body("thighL")._inUse) << "the second limb, which shares the shin, gets none";
}

TEST_F(AutomaticRagdollTest, AllLimbsOnTheMidPlaneLeaveThePelvisSizedLikeAnyBone)
{
    mvltest::buildBipedMapping(mapping);
    for (B& limb : mapping.touchLimbBones())
        limb.setSagittalLocation(mvl::SagittalPlaneLocation::Center);
    ASSERT_TRUE(mapping.autoConfigureRagdoll(true));
    // Towards spine1 and both thighs, 0.1 away: half length 0.05, then as wide as long.
    EXPECT_TRUE(body("pelvis")._automaticDimensions);
    EXPECT_TRUE(near(body("pelvis")._halfExtents, Vector3(0.05f, 0, 0.05f)));
}

// ---- sizes ----

TEST_F(AutomaticRagdollTest, SizesFollowTheNextBodiesAndTheShapes)
{
    mvltest::buildBipedMapping(mapping);
    mapping.touchLimbBones().clear();
    mapping.touchEffectorBones().clear();
    mapping.touchSpineBones().resize(1); // spine1 - spine2 - chest
    ASSERT_TRUE(mapping.autoConfigureRagdoll(true));
    EXPECT_TRUE(body("spine1")._inUse);
    EXPECT_FALSE(body("spine2")._inUse);
    EXPECT_TRUE(body("chest")._inUse);

    for (const char* bone : {"spine1", "spine2", "chest"})
        touchBody(bone)._bodyShape = mvl::BodyShape::Box;
    touchBody("handL")._halfExtents = Vector3(0, 0, 0);
    touchBody("handL")._automaticDimensions = false;
    touchBody("handR")._halfExtents = Vector3(0.02f, 0.5f, 0.5f);
    touchBody("handR")._automaticDimensions = false;
    touchBody("toeL")._bodyShape = mvl::BodyShape::Sphere;
    touchBody("toeL")._automaticDimensions = false;
    touchBody("toeL")._halfExtents = Vector3(1, 2, 3);
    touchBody("toeR")._bodyShape = mvl::BodyShape::Cylinder;
    touchBody("toeR")._automaticDimensions = false;
    touchBody("toeR")._halfExtents = Vector3(1, 2, 3);
    ASSERT_TRUE(mapping.computeAutomaticBoneConfigurationSizes(false, 0.3f));

    float reach = 0.0f;
    const Vector3 pelvis = mapping.getSkeletonDescription()->getBone(0)->getWorldPosUnscaled();
    for (const HierarchicalBone* bone : mapping.getSkeletonDescription()->getBones())
        reach = std::max(reach, (bone->getWorldPosUnscaled() - pelvis).length());
    struct Row
    {
        const char* bone;
        Vector3 halfExtents;
        const char* why;
    };
    const Row rows[] = {
        {"spine1", {0.05f, 0.05f, 0.1f}, "to chest, the next body on its line, half as wide"},
        {"spine2", {0.025f, 0.025f, 0.05f}, "inside the spine: also half as wide as long"},
        {"neck", {0.015f, 0, 0.05f}, "no body below: to its child, the head"},
        {"handEndL", {0.04f * reach, 0, 0.04f * reach}, "a father without width: 0.04 of reach"},
        {"handEndR", {0.02f, 0, 0.02f}, "a leaf: as wide as its father"},
        {"handR", {0.02f, 0, 0.5f}, "hand-sized, only the capsule's y dropped"},
        {"toeL", {1, 0, 0}, "a sphere keeps its radius only"},
        {"toeR", {1, 0, 3}, "a cylinder keeps radius and half length"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.why);
        EXPECT_TRUE(near(body(row.bone)._halfExtents, row.halfExtents)) << row.bone;
    }
}

TEST_F(AutomaticRagdollTest, WithoutResetOnlyThePelvisAndTheSizesAreCompleted)
{
    mvltest::buildBipedMapping(mapping);
    ASSERT_TRUE(mapping.autoConfigureRagdoll(true));
    const std::vector<std::string> before = rigidBodyNames(mapping);
    touchBody("pelvis")._inUse = false;
    touchBody("thighL")._automaticDimensions = false;
    touchBody("thighL")._halfExtents = Vector3(0.3f, 0.3f, 0.3f);
    touchBody("shinL")._jointAngularUpperLimit = Vector3(1, 2, 3);
    ASSERT_TRUE(mapping.autoConfigureRagdoll(false));
    EXPECT_EQ(rigidBodyNames(mapping), before);
    EXPECT_TRUE(near(body("pelvis")._halfExtents, Vector3(0.1f, 0, 0.1f)));
    EXPECT_TRUE(near(body("thighL")._halfExtents, Vector3(0.3f, 0, 0.3f)));
    EXPECT_TRUE(near(body("shinL")._jointAngularUpperLimit, Vector3(1, 2, 3)));
}

// ---- joint limits and planes ----

TEST_F(AutomaticRagdollTest, IkNormalPlaneOfAChain)
{
    HierarchicalSkeletonDescription s;
    HierarchicalBone* a = s.addBone("a", nullptr);
    HierarchicalBone* b = s.addBone("b", a, Vector3(0, 0, 1));
    HierarchicalBone* c = s.addBone("c", b, Vector3(1, 0, 1));
    HierarchicalBone* turned = s.addBone("turned", nullptr, Vector3(5, 0, 0));
    mvl::Quaternion quarter;
    mvl::toQuaternion(quarter, mvl::kHalfPi, mvl::Axis::Z);
    turned->setLocalOri(quarter);
    HierarchicalBone* ahead = s.addBone("ahead", turned, Vector3(1, 0, 0));
    struct Case
    {
        const char* name;
        std::vector<const HierarchicalBone*> bones;
        Vector3 expected;
    };
    const Case cases[] = {
        {"no bone", {}, {0, -1, 0}},
        {"one bone", {a}, {0, -1, 0}},
        {"two bones along the up axis", {a, b}, {0, -1, 0}},
        // up x the unit direction, not normalised.
        {"two bones slanting", {b, c}, {0, 0.70710677f, 0}},
        // The middle bone lies off the line a-c towards -x: the normal of that plane.
        {"three bones", {a, b, c}, {0, 1, 0}},
        // up x (+y in the world) = -x in the world, +y in the frame of the turned first bone.
        {"a turned first bone", {turned, ahead}, {0, 1, 0}},
    };
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.name);
        PODArray<const HierarchicalBone*> chain;
        for (const HierarchicalBone* bone : row.bones)
            chain.push_back(bone);
        EXPECT_TRUE(
            near(GenericSpecificConverterMapping::computeIkNormalPlane(chain, Vector3(0, 0, 1)),
                 row.expected, 1e-6f));
    }
}

TEST_F(AutomaticRagdollTest, AStoredPlaneWinsOverTheComputedOne)
{
    mvltest::buildBipedMapping(mapping);
    ASSERT_TRUE(mapping.autoConfigureRagdoll(true));
    // The legs store the plane (1, 0, 0): inner leg bones bend about x only.
    EXPECT_TRUE(near(body("shinR")._jointAngularUpperLimit, Vector3(180, 0, 0)));
    // With the planes erased, the plane comes from the chain's shape: the leg runs down the
    // z axis and bends forward at the foot, so it bends about y (in the toe's frame: the list
    // starts at the chain's last bone).
    for (B& limb : mapping.touchLimbBones())
        limb.setIkNomalPlane(B::Extension, Vector3());
    ASSERT_TRUE(mapping.computeAutomaticJointLimits());
    EXPECT_TRUE(near(body("shinR")._jointAngularLowerLimit, Vector3()));
    EXPECT_TRUE(near(body("shinR")._jointAngularUpperLimit, Vector3(0, 180, 0)));
}

// ---- the list of rigid bodies ----

TEST_F(AutomaticRagdollTest, RigidBodyListWithoutBodiesOrWithoutPelvisBody)
{
    mvltest::buildBipedMapping(mapping);
    for (BonePhysicConfiguration& c : mapping.touchBoneConfigurations())
        c._inUse = false;
    PODArray<int> bodies;
    PODArray<int> boneBodies;
    bodies.push_back(99); // replaced
    EXPECT_EQ(GenericSpecificConverterMapping::findRigidBodiesBoneCorrespondances(
                  bodies, boneBodies, &mapping),
              0);
    EXPECT_TRUE(bodies.empty());
    ASSERT_EQ(boneBodies.size(), mapping.getSkeletonDescription()->getBoneCount());
    for (int entry : boneBodies)
        EXPECT_EQ(entry, -1);

    touchBody("spine1")._inUse = true;
    touchBody("toeR")._inUse = true;
    EXPECT_EQ(rigidBodyNames(mapping), (std::vector<std::string>{"spine1", "toeR"}));
    EXPECT_EQ(GenericSpecificConverterMapping::findRigidBodiesBoneCorrespondances(
                  bodies, boneBodies, nullptr),
              0);
}

// ---- version-0 files ----

TEST_F(AutomaticRagdollTest, AVersionZeroFileGetsItsRagdollConfigured)
{
    // The version-0 golden file holds two configurations for eleven bones.
    const std::string directory = MVL_TEST_DATA_DIR "/animation/";
    for (const char* file : {"mappingV0.bin", "mappingV0.xml"})
    {
        SCOPED_TRACE(file);
        GenericSpecificConverterMapping loaded;
        const std::string path = directory + file;
        ASSERT_EQ(std::string(file).find(".xml") != std::string::npos
                      ? loaded.loadMappingXML(path.c_str())
                      : loaded.loadMapping(path.c_str()),
                  0);
        ASSERT_EQ(loaded.getBoneConfigurations().size(), 11u);
        GenericSpecificConverterMapping again;
        ASSERT_TRUE(again.copyFrom(loaded));
        ASSERT_TRUE(again.autoConfigureRagdoll(true));
        size_t inUse = 0;
        for (size_t i = 0; i < 11; ++i)
        {
            const BonePhysicConfiguration& c = loaded.getBoneConfigurations()[i];
            EXPECT_TRUE(c == again.getBoneConfigurations()[i]) << "bone " << i;
            inUse += c._inUse ? 1 : 0;
        }
        EXPECT_TRUE(loaded.getBoneConfigurations()[loaded.getPelvisBoneIndex()]._inUse);
        EXPECT_GT(inUse, 2u);
    }
}

// ---- mappings outside the domain ----

TEST_F(AutomaticRagdollTest, RefusesWithoutChangeWhatItCannotConfigure)
{
    struct Case
    {
        const char* name;
        std::function<void(GenericSpecificConverterMapping&)> spoil;
        const char* message;
    };
    const Case cases[] = {
        {"no skeleton", [](GenericSpecificConverterMapping& m) { m.finish(); },
         "without a skeleton description"},
        {"no pelvis",
         [](GenericSpecificConverterMapping& m)
         { m.setPelvis(static_cast<const HierarchicalBone*>(nullptr)); },
         "without a pelvis bone"},
        {"a pelvis outside the skeleton",
         [](GenericSpecificConverterMapping& m)
         {
             HierarchicalBone stray("stray");
             stray.setSpecificBoneIndex(400);
             m.setPelvis(&stray);
         },
         "without a pelvis bone"},
        {"bones out of index order",
         [](GenericSpecificConverterMapping& m)
         {
             m.touchSkeletonDescription()->touchBone(3)->setSpecificBoneIndex(7);
             m.touchSkeletonDescription()->initSortedBones();
         },
         "are not listed in index order"},
        {"fewer configurations than bones",
         [](GenericSpecificConverterMapping& m) { m.touchBoneConfigurations().resize(3); },
         "there are 3 bone configurations for 25 bones"},
        {"one bone",
         [](GenericSpecificConverterMapping& m)
         {
             HierarchicalSkeletonDescription s;
             s.addBone("only", nullptr);
             s.initSortedBones();
             m.duplicateHierarchicalSkeletonDescription(s);
             m.touchBoneConfigurations().clear();
         },
         "there are 0 bone configurations for 1 bones"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GenericSpecificConverterMapping m;
        mvltest::buildBipedMapping(m);
        c.spoil(m);
        GenericSpecificConverterMapping before;
        ASSERT_TRUE(before.copyFrom(m));
        mvltest::LogCapture log;
        EXPECT_FALSE(m.autoConfigureRagdoll(true));
        EXPECT_FALSE(m.computeAutomaticBoneConfigurationSizes(true, 0.3f));
        EXPECT_FALSE(m.computeAutomaticJointLimits());
        EXPECT_EQ(log.count(c.message), 3u);
        mvltest::expectSameMapping(m, before);
    }

    // A single bone that is its own pelvis is inside the domain: one body.
    GenericSpecificConverterMapping single;
    HierarchicalSkeletonDescription s;
    s.addBone("only", nullptr);
    single.duplicateHierarchicalSkeletonDescription(s);
    ASSERT_TRUE(single.autoConfigureRagdoll(true));
    EXPECT_EQ(rigidBodyNames(single), std::vector<std::string>{"only"});
}

} // namespace
