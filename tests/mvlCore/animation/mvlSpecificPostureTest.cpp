// SpecificPosture: the rest pose, entity placement, rest-relative orientations there and back
// (also on skeletons whose root is not bone 0), scales, comparison and refused bone counts.
#include "mvlCore/animation/mvlSpecificPosture.h"

#include "mvlAnimationTestSupport.h"
#include "mvlCore/math/types/mvlRotationConversions.h"
#include "mvlCore/system/utils/mvlRandomNumberGenerator.h"
#include "mvlSkeletonFixtures.h"

#include <cmath>
#include <csignal>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

using mvl::Array;
using mvl::HierarchicalBone;
using mvl::HierarchicalSkeletonDescription;
using mvl::PODArray;
using mvl::Quaternion;
using mvl::SpecificPosture;
using mvl::Vector3;
using mvl::Vector4;

/// Same rotation within eps per component (q and -q are one rotation).
::testing::AssertionResult sameRotation(const Quaternion& a, const Quaternion& b, float eps)
{
    if (a.approxEqual(b, eps) || a.approxEqual(-b, eps))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "(" << a.x << ", " << a.y << ", " << a.z << ", " << a.w << ") vs (" << b.x << ", "
           << b.y << ", " << b.z << ", " << b.w << ")";
}

::testing::AssertionResult samePosition(const Vector3& a, const Vector3& b, float eps)
{
    if (a.approxEqual(b, eps))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs ("
                                         << b.x << ", " << b.y << ", " << b.z << ")";
}

/// A unit rotation drawn from the generator: a random axis and an angle up to pi.
Quaternion randomRotation(mvl::RandomNumberGenerator& rng)
{
    const Vector3 axis(mvl::unitDraw(rng) - 0.5f, mvl::unitDraw(rng) - 0.5f,
                       mvl::unitDraw(rng) - 0.5f);
    const float angle = mvl::unitDraw(rng) * mvl::kPi;
    Quaternion q;
    mvl::toQuaternion(q, mvl::AxisAngle(axis, angle));
    return q.getNormalized();
}

/// An arm of five bones whose list runs from the hand to the shoulder: bone 0 is a leaf, the
/// root is the last bone, every father has a higher index than its children.
void buildReversedArm(HierarchicalSkeletonDescription& s)
{
    const char* names[] = {"hand", "forearm", "elbow", "upperArm", "shoulder"};
    for (const char* name : names)
        s.addBone(name, nullptr);
    s.setRootBone(s.touchBone(4));
    Quaternion bend;
    mvl::toQuaternion(bend, 0.4f, mvl::Axis::Z);
    for (int i = 0; i < 4; ++i)
    {
        HierarchicalBone* bone = s.touchBone(i);
        bone->setFather(s.touchBone(i + 1));
        bone->setLocalPos(Vector3(0.1f * static_cast<float>(i + 1), 0.3f, 0));
        bone->setLocalOri(bend);
    }
    s.touchBone(4)->setLocalPos(Vector3(0, 0, 1.4f));
    s.initSortedBones();
}

class SpecificPostureTest : public mvltest::CoreTest
{
};

TEST_F(SpecificPostureTest, FromTheSkeletonScalesPositionsAndKeepsOrientations)
{
    HierarchicalSkeletonDescription s;
    mvltest::buildFullBiped(s, mvltest::yUp());
    SpecificPosture posture;
    posture.initFromSkeleton(s.getBones(), 2.0f);
    ASSERT_EQ(posture.getBoneCount(), s.getBoneCount());
    EXPECT_FALSE(posture.getUseScales());
    for (size_t i = 0; i < s.getBoneCount(); ++i)
    {
        SCOPED_TRACE(s.getBones()[i]->getName().c_str());
        EXPECT_EQ(posture.getPositions()[i], s.getBones()[i]->getWorldPosUnscaled() * 2.0f);
        EXPECT_EQ(posture.getOrientations()[i], s.getBones()[i]->getWorldOri());
    }
}

TEST_F(SpecificPostureTest, FromAnEntityPlacesTheRestPoseInTheScene)
{
    HierarchicalSkeletonDescription s;
    mvltest::buildFullBiped(s);
    Quaternion heading;
    mvl::toQuaternion(heading, mvl::kHalfPi, mvl::Axis::Z); // facing +Y
    Quaternion axisRotation;
    mvl::toQuaternion(axisRotation, mvl::kHalfPi, mvl::Axis::X); // the skeleton's Z to -Y
    const Vector3 entity(10, 0, 5);
    SpecificPosture posture;
    posture.initFromEntity(s.getBones(), 0.5f, entity, heading, axisRotation);
    const int head = s.findBoneIndex("head");
    // The head, 1.56 above the skeleton's origin, scaled to 0.78, turned from Z to -Y by the
    // axis rotation, then from -Y to +X by the heading.
    EXPECT_TRUE(samePosition(posture.getPositions()[head], Vector3(10.78f, 0, 5), 1e-5f));
    EXPECT_TRUE(sameRotation(posture.getOrientations()[head], heading * axisRotation, 1e-6f));

    // updateFromEntity recomputes in place and keeps the scales.
    posture.setUseScales(true);
    posture.touchScales()[head] = Vector4(1, 2, 3, 4);
    posture.updateFromEntity(s.getBones(), 1.0f, Vector3(), Quaternion(), Quaternion());
    EXPECT_TRUE(samePosition(posture.getPositions()[head], Vector3(0, 0, 1.56f), 1e-5f));
    EXPECT_TRUE(posture.getUseScales());
    EXPECT_EQ(posture.getScales()[head].w, 4.0f);
}

TEST_F(SpecificPostureTest, RestRelativeOrientationsRoundTrip)
{
    // Identity rest-relative orientations with the root at its rest transform give the rest
    // pose; random ones come back from the posture within 2e-6 per component, whatever the
    // order of the bones in the list.
    struct Case
    {
        const char* name;
        void (*build)(HierarchicalSkeletonDescription&);
        Vector3 rootPosition;
        float scale;
    };
    const Case cases[] = {
        {"biped", [](HierarchicalSkeletonDescription& s) { mvltest::buildFullBiped(s); },
         Vector3(0, 0, 1), 1.0f},
        {"biped turned Y up",
         [](HierarchicalSkeletonDescription& s) { mvltest::buildFullBiped(s, mvltest::yUp()); },
         Vector3(3, 1, -2), 1.7f},
        {"quadruped", mvltest::buildQuadruped, Vector3(-1, 2, 0.5f), 0.25f},
        {"arm listed from the hand up", buildReversedArm, Vector3(0, 0, 1.4f), 1.0f},
    };
    mvl::RandomNumberGenerator rng(7);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        HierarchicalSkeletonDescription s;
        c.build(s);
        const Array<HierarchicalBone*>& bones = s.getBones();
        const size_t n = bones.size();
        const HierarchicalBone* root = s.getRootBone();

        std::vector<Quaternion> identity(n);
        SpecificPosture rest;
        rest.initFromRestRelativesOrientation(bones, root->getWorldPosUnscaled(),
                                              root->getWorldOri(), identity.data(), 1.0f);
        SpecificPosture fromSkeleton;
        fromSkeleton.initFromSkeleton(bones, 1.0f);
        EXPECT_TRUE(rest == fromSkeleton);

        for (int pose = 0; pose < 8; ++pose)
        {
            SCOPED_TRACE(pose);
            std::vector<Quaternion> relative(n);
            for (Quaternion& q : relative)
                q = randomRotation(rng);
            const Quaternion reference = randomRotation(rng);
            const int r = root->getSpecificBoneIndex();
            SpecificPosture posture;
            posture.initFromRestRelativesOrientation(bones, c.rootPosition, reference * relative[r],
                                                     relative.data(), c.scale);
            EXPECT_EQ(posture.getPositions()[r], c.rootPosition);
            std::vector<Quaternion> back(n);
            SpecificPosture::computeRestRelativesOrientationFromPosture(
                posture.getOrientations(), bones, reference, back.data());
            for (size_t i = 0; i < n; ++i)
                EXPECT_TRUE(sameRotation(back[i], relative[i], 2e-6f)) << "bone " << i;
        }
    }
}

TEST_F(SpecificPostureTest, AListWithoutIndexOrderIsWalkedAsFarAsItHolds)
{
    // The biped's bones listed backwards: only the root (found by having no father) is where
    // its index says; its children are not, so nothing below it is written, and nothing
    // outside the arrays either.
    HierarchicalSkeletonDescription s;
    mvltest::buildFullBiped(s);
    Array<HierarchicalBone*> backwards;
    for (size_t i = s.getBoneCount(); i-- > 0;)
        backwards.push_back(s.getBones()[i]);
    const Vector3 marker(-7, -7, -7);
    PODArray<Vector3> positions;
    PODArray<Quaternion> orientations;
    positions.resize(2); // shorter than the list: grown
    for (Vector3& p : positions)
        p = marker;
    std::vector<Quaternion> identity(s.getBoneCount());
    SpecificPosture::computePostureFromRestRelativeOrientations(
        positions, orientations, backwards, Vector3(1, 2, 3), Quaternion(), identity.data(), 1.0f);
    ASSERT_EQ(positions.size(), s.getBoneCount());
    const size_t rootSlot = s.getBoneCount() - 1;
    EXPECT_EQ(positions[rootSlot], Vector3(1, 2, 3));
    EXPECT_EQ(positions[0], marker);
    EXPECT_EQ(positions[1], marker);
}

TEST_F(SpecificPostureTest, ScalesTurnOnWithOnesAndScaleTheChildrenOffsets)
{
    SpecificPosture posture;
    posture.init(3);
    posture.setUseScales(true);
    ASSERT_EQ(posture.getScales().size(), 3u);
    for (const Vector4& scale : posture.getScales())
        EXPECT_TRUE(scale.x == 1 && scale.y == 1 && scale.z == 1 && scale.w == 1);
    posture.touchScales()[1] = Vector4(2, 2, 2, 2);
    posture.setUseScales(true);
    EXPECT_EQ(posture.getScales()[1].w, 2.0f) << "turning scales on again keeps them";
    posture.setUseScales(false);
    EXPECT_TRUE(posture.getScales().empty());

    // A chain of three bones 1 apart along X: the w of a father's scale stretches its child.
    HierarchicalSkeletonDescription s;
    HierarchicalBone* b = s.addBone("a", nullptr);
    b = s.addBone("b", b, Vector3(1, 0, 0));
    s.addBone("c", b, Vector3(1, 0, 0));
    PODArray<Vector4> scales;
    scales.push_back(Vector4(1, 1, 1, 3));
    scales.push_back(Vector4(1, 1, 1, 0.5f)); // bone c has no entry: 1
    const Quaternion identity[3];
    posture.initFromRestRelativesOrientation(s.getBones(), Vector3(), Quaternion(), identity, 2.0f,
                                             scales);
    EXPECT_TRUE(posture.getUseScales());
    EXPECT_EQ(posture.getPositions()[1], Vector3(6, 0, 0));
    EXPECT_EQ(posture.getPositions()[2], Vector3(7, 0, 0));
    EXPECT_EQ(posture.getScales()[2].w, 1.0f);
    posture.initFromSkeleton(s.getBones(), 1.0f);
    EXPECT_FALSE(posture.getUseScales());
}

TEST_F(SpecificPostureTest, ComparisonAndCoordinateTransform)
{
    HierarchicalSkeletonDescription s;
    mvltest::buildQuadruped(s);
    SpecificPosture a;
    a.initFromSkeleton(s.getBones(), 1.0f);
    SpecificPosture b = a;
    EXPECT_TRUE(a == b);
    b.touchOrientations()[3] = -b.getOrientations()[3];
    EXPECT_TRUE(a == b) << "q and -q are one rotation";
    b.touchPositions()[5].z += 0.0009f;
    EXPECT_TRUE(a == b);
    b.touchPositions()[5].z += 0.0002f;
    EXPECT_FALSE(a == b);
    b = a;
    b.setUseScales(true);
    EXPECT_FALSE(a == b);
    const SpecificPosture& same = a;
    a = same;
    EXPECT_EQ(a.getBoneCount(), s.getBoneCount());

    Quaternion turn;
    mvl::toQuaternion(turn, mvl::kHalfPi, mvl::Axis::Z);
    b = a;
    b.applyCoordinateTransform(turn);
    for (size_t i = 0; i < a.getBoneCount(); ++i)
    {
        const Vector3 p = a.getPositions()[i];
        EXPECT_TRUE(samePosition(b.getPositions()[i], Vector3(-p.y, p.x, p.z), 1e-6f));
        EXPECT_TRUE(sameRotation(b.getOrientations()[i], turn * a.getOrientations()[i], 0.0f));
    }
}

TEST(SpecificPostureDeathTest, UpdatingWithAnotherBoneCountIsFatal)
{
    mvl::useCoreDefaultAllocator();
    mvl::initCore();
    HierarchicalSkeletonDescription s;
    mvltest::buildSingleChain(s);
    SpecificPosture posture;
    posture.init(2);
    EXPECT_EXIT(posture.updateFromEntity(s.getBones(), 1.0f, Vector3(), Quaternion(), Quaternion()),
                testing::KilledBySignal(SIGTRAP), "bones.size\\(\\) == _boneCount");
    mvl::finishCore();
}

} // namespace
