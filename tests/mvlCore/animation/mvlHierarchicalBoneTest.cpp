// HierarchicalBone: re-parenting rules, caches that follow every change of the tree, and the shape
// queries the automatic mapping relies on.
#include "mvlCore/animation/mvlHierarchicalBone.h"

#include "mvlAnimationTestSupport.h"
#include "mvlCore/animation/mvlHierarchicalSkeletonDescription.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

using mvl::Array;
using mvl::BoneGroup;
using mvl::HierarchicalBone;
using mvl::HierarchicalSkeletonDescription;
using mvl::MvlSet;
using mvl::PODArray;
using mvl::Quaternion;
using mvl::Vector3;

class HierarchicalBoneTest : public mvltest::CoreTest
{
};

// Collects getSpecificBoneIndex of each bone in the group's iteration order, so a test can compare
// groups and their order as plain integer lists.
std::vector<int> indicesOf(const BoneGroup& group)
{
    std::vector<int> indices;
    for (const HierarchicalBone* bone : group)
        indices.push_back(bone->getSpecificBoneIndex());
    return indices;
}

// Copies the names into std::string, so EXPECT_EQ can compare them with string literals and print
// both lists when they differ.
std::vector<std::string> namesOf(const Array<HierarchicalBone*>& bones)
{
    std::vector<std::string> names;
    for (const HierarchicalBone* bone : bones)
        names.push_back(bone->getName().c_str());
    return names;
}

// The tolerance of 1e-5 per component absorbs float error from rotations such as the quarter turn
// built from 0.70710678.
void expectVectorNear(const Vector3& actual, const Vector3& expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-5f);
    EXPECT_NEAR(actual.y, expected.y, 1e-5f);
    EXPECT_NEAR(actual.z, expected.z, 1e-5f);
}

TEST_F(HierarchicalBoneTest, SetFatherRefusesTheBoneItselfAndItsDescendants)
{
    mvltest::LogCapture log;
    HierarchicalBone a("a");
    HierarchicalBone b("b", &a, 1);
    HierarchicalBone c("c", &b, 2);
    struct Case
    {
        HierarchicalBone* bone;
        HierarchicalBone* father;
    };
    // Each row would close a loop: a bone under itself, or a bone under one of its own
    // descendants.
    const Case refused[] = {{&a, &a}, {&a, &b}, {&a, &c}, {&b, &c}, {&c, &c}};
    for (const Case& row : refused)
    {
        SCOPED_TRACE(std::string(row.bone->getName().c_str()) + " under " +
                     row.father->getName().c_str());
        // A refused call must leave the current father in place.
        const HierarchicalBone* before = row.bone->getFather();
        EXPECT_FALSE(row.bone->setFather(row.father));
        EXPECT_EQ(row.bone->getFather(), before);
    }
    // Each of the five refusals logs one message containing this text.
    EXPECT_EQ(log.count("as its father"), 5u);
    EXPECT_EQ(namesOf(a.getChildren()), std::vector<std::string>{"b"});
    EXPECT_EQ(namesOf(b.getChildren()), std::vector<std::string>{"c"});
    // Depth and height are unchanged after the refusals: c stays two links below a, and a stays
    // two links above c.
    EXPECT_EQ(c.depth(), 2);
    EXPECT_EQ(a.height(), 2);

    // Moving a bone to a sibling branch is fine, and both lists follow.
    HierarchicalBone d("d", &a, 3);
    // c leaves b's child list and joins d's, so b becomes a leaf.
    EXPECT_TRUE(c.setFather(&d));
    EXPECT_TRUE(b.getChildren().empty());
    EXPECT_EQ(namesOf(d.getChildren()), std::vector<std::string>{"c"});
}

TEST_F(HierarchicalBoneTest, SetChildrenDetachesTheFormerChildrenAndKeepsLinksBothWays)
{
    HierarchicalBone top("top");
    HierarchicalBone x("x", &top, 1);
    HierarchicalBone y("y", &top, 2);
    HierarchicalBone z("z", nullptr, 3);
    Array<HierarchicalBone*> list;
    list.push_back(&z);
    list.push_back(&x);
    list.push_back(&z); // a repeated entry is attached once, at its last place
    // After this call top's children are exactly the list, with duplicates reduced, and any former
    // child left out loses its father.
    top.setChildren(list);
    EXPECT_EQ(namesOf(top.getChildren()), (std::vector<std::string>{"x", "z"}));
    EXPECT_EQ(x.getFather(), &top);
    EXPECT_EQ(z.getFather(), &top);
    EXPECT_EQ(y.getFather(), nullptr); // left out: detached, not pointing at top any more

    // A list holding the bone itself or an ancestor refuses those entries only.
    Array<HierarchicalBone*> cyclic;
    cyclic.push_back(&top);
    cyclic.push_back(&y);
    // top is x's father, so attaching it would form a cycle and it is dropped; y has no father
    // after the previous step, so it is accepted.
    x.setChildren(cyclic);
    EXPECT_EQ(namesOf(x.getChildren()), std::vector<std::string>{"y"});
    EXPECT_EQ(top.getFather(), nullptr);

    // The list may be the bone's own.
    top.setChildren(top.getChildren());
    EXPECT_EQ(namesOf(top.getChildren()), (std::vector<std::string>{"x", "z"}));
}

TEST_F(HierarchicalBoneTest, CachesFollowEveryChangeOfTheTree)
{
    HierarchicalSkeletonDescription skeleton("s");
    HierarchicalBone* root = skeleton.addBone("root", nullptr, Vector3(1, 0, 0));
    HierarchicalBone* a = skeleton.addBone("a", root, Vector3(0, 1, 0));
    HierarchicalBone* b = skeleton.addBone("b", a, Vector3(0, 1, 0));
    HierarchicalBone* c = skeleton.addBone("c", root, Vector3(0, 0, 1));
    HierarchicalBone* d = skeleton.addBone("d", c, Vector3(0, 0, 1));
    // Fill every cache first, so that stale flags have to be set by the changes below.
    expectVectorNear(b->getWorldPosUnscaled(), Vector3(1, 2, 0));
    expectVectorNear(d->getWorldPosUnscaled(), Vector3(1, 0, 2));
    EXPECT_EQ(b->depth(), 2);
    EXPECT_EQ(root->height(), 2);
    EXPECT_EQ(d->height(), 0);

    // A new root transform reaches every descendant.
    root->setLocalPos(Vector3(0, 0, 5));
    // Only the root moved: (0,0,5) + (0,1,0) + (0,1,0) = (0,2,5).
    expectVectorNear(b->getWorldPosUnscaled(), Vector3(0, 2, 5));
    root->setLocalOri(Quaternion(0, 0, 0.70710678f, 0.70710678f)); // a quarter turn about z
    // The quarter turn about z takes the offset (0,2,0) to (-2,0,0), so b is at (-2,0,5). d's
    // offset (0,0,2) lies on the axis and stays, which gives (0,0,7).
    expectVectorNear(b->getWorldPosUnscaled(), Vector3(-2, 0, 5));
    expectVectorNear(d->getWorldPosUnscaled(), Vector3(0, 0, 7));

    // Moving a branch below a leaf: depths below it, heights above it and world positions change.
    EXPECT_TRUE(c->setFather(b));
    EXPECT_EQ(c->depth(), 3);
    EXPECT_EQ(d->depth(), 4);
    EXPECT_EQ(a->height(), 3);
    EXPECT_EQ(root->height(), 4);
    expectVectorNear(d->getWorldPosUnscaled(), Vector3(-2, 0, 7));

    // And back to a root of its own.
    EXPECT_TRUE(c->setFather(nullptr));
    EXPECT_EQ(d->depth(), 1);
    EXPECT_EQ(root->height(), 2);
    expectVectorNear(d->getWorldPosUnscaled(), Vector3(0, 0, 2));

    // Setting a world transform keeps the world value asked for.
    EXPECT_TRUE(c->setFather(a));
    // setWorldPos must turn the world target into a local position through the current chain of
    // fathers root, a, c.
    d->setWorldPos(Vector3(3, 4, 5));
    expectVectorNear(d->getWorldPosUnscaled(), Vector3(3, 4, 5));
    Quaternion target(0.5f, 0.5f, 0.5f, 0.5f);
    d->setWorldOri(target);
    Quaternion world = d->getWorldOri();
    // q and -q are the same rotation, so either sign is accepted.
    EXPECT_TRUE(world.approxEqual(target, 1e-5f) || world.approxEqual(-target, 1e-5f));
    // Changing the world orientation must not move the bone's world position.
    expectVectorNear(d->getWorldPosUnscaled(), Vector3(3, 4, 5));
}

TEST_F(HierarchicalBoneTest, SignatureCountsTheChildrenOfEachChild)
{
    HierarchicalSkeletonDescription skeleton("s");
    HierarchicalBone* root = skeleton.addBone("root", nullptr);
    HierarchicalBone* a = skeleton.addBone("a", root);
    HierarchicalBone* b = skeleton.addBone("b", root);
    skeleton.addBone("a1", a);
    skeleton.addBone("a2", a);
    // One entry per child, holding that child's own child count in ascending order: b has 0 and a
    // has 2, giving {0, 2}.
    EXPECT_EQ(std::vector<int>(root->getChildCountSignature().begin(),
                               root->getChildCountSignature().end()),
              (std::vector<int>{0, 2}));
    skeleton.addBone("b1", b); // a grandchild changes the root's signature
    // b now has one child, so its entry becomes 1.
    EXPECT_EQ(std::vector<int>(root->getChildCountSignature().begin(),
                               root->getChildCountSignature().end()),
              (std::vector<int>{1, 2}));
}

TEST_F(HierarchicalBoneTest, ZeroOrientationStaysZero)
{
    HierarchicalBone bone("b");
    // The zero quaternion has no length to normalize by, and the test requires it to be stored
    // exactly as given.
    bone.setLocalOri(Quaternion(0, 0, 0, 0));
    EXPECT_EQ(bone.getLocalOri(), Quaternion(0, 0, 0, 0));
}

TEST_F(HierarchicalBoneTest, SimilarComparesWholeBranchesAndTakesQAndMinusQAsOneRotation)
{
    HierarchicalSkeletonDescription first;
    HierarchicalSkeletonDescription second;
    mvltest::buildBiped(first);
    mvltest::buildBiped(second);
    EXPECT_TRUE(first.getRootBone()->similar(*second.getRootBone()));

    Quaternion q(0.1f, 0.2f, 0.3f, 0.9f);
    q.normalizeSelf();
    first.touchBone(8)->setLocalOri(q);
    // -q is the same rotation as q, so the two skeletons still compare as similar.
    second.touchBone(8)->setLocalOri(-q);
    EXPECT_TRUE(first.getRootBone()->similar(*second.getRootBone()));

    // A difference deep in one branch, under children of equal names.
    second.touchBone(11)->setLocalPos(Vector3(0, 0.1f, 0.001f));
    EXPECT_FALSE(first.getRootBone()->similar(*second.getRootBone()));
    second.touchBone(11)->setLocalPos(first.getBone(11)->getLocalPosUnscaled());
    EXPECT_TRUE(first.getRootBone()->similar(*second.getRootBone()));
    // A renamed bone anywhere in the branch also breaks similarity.
    second.touchBone(20)->setName("toe");
    EXPECT_FALSE(first.getRootBone()->similar(*second.getRootBone()));
}

TEST_F(HierarchicalBoneTest, SubNodesLeavesAndCommonAncestors)
{
    HierarchicalSkeletonDescription skeleton;
    mvltest::buildBiped(skeleton);
    const HierarchicalBone* leaf = skeleton.getBone(6);
    Array<MvlSet<const HierarchicalBone*>> levels;
    // A leaf has a single level, holding only itself.
    leaf->getSubNodes(levels);
    ASSERT_EQ(levels.size(), 1u);
    EXPECT_TRUE(levels[0].contains(leaf));
    // The same array is reused; its size of 9 shows that getSubNodes replaces the earlier content
    // rather than appending to it.
    skeleton.getRootBone()->getSubNodes(levels);
    EXPECT_EQ(levels.size(), 9u); // the arm chains are the deepest: pelvis to handEnd
    // Level 1 holds the root's three children.
    EXPECT_EQ(levels[1].size(), 3u);

    MvlSet<const HierarchicalBone*> set;
    set.insert(skeleton.getBone(3));  // chest
    set.insert(skeleton.getBone(17)); // thighL
    // Replaces the set's content with the leaves below its members: three below the chest and one
    // below the thigh.
    HierarchicalBone::getLeaves(set);
    EXPECT_EQ(set.size(), 4u);
    for (int index : {6, 11, 16, 20})
        EXPECT_TRUE(set.contains(skeleton.getBone(index))) << index;

    struct Case
    {
        const char* name;
        int top;
        std::vector<int> bones;
        int expected; // -1: null
    };
    // A bone counts as an ancestor of itself, as the row {4, 6} shows. A single bone has no common
    // ancestor. A non-null top limits the search, so a top that is not above every bone gives
    // null.
    const Case cases[] = {
        {"one bone", -1, {5}, -1},
        {"bone and its grandchild", -1, {4, 6}, 4},
        {"two hands", -1, {10, 15}, 3},
        {"hand and foot", -1, {10, 19}, 0},
        {"top above one bone only: the paths start apart", 17, {10, 19}, -1},
        {"top above both", 3, {10, 15}, 3},
    };
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.name);
        PODArray<const HierarchicalBone*> bones;
        for (int index : row.bones)
            bones.push_back(skeleton.getBone(index));
        const HierarchicalBone* found = HierarchicalBone::findLowestCommonAncester(
            row.top >= 0 ? skeleton.getBone(row.top) : nullptr, bones);
        EXPECT_EQ(found, row.expected >= 0 ? skeleton.getBone(row.expected) : nullptr);
    }
}

TEST_F(HierarchicalBoneTest, IsomorphicComparesLevelsOfSignatures)
{
    HierarchicalSkeletonDescription skeleton;
    mvltest::buildBiped(skeleton);
    // Branches match when their levels of child-count signatures match, so equal arms or equal
    // legs compare true and an arm against a leg compares false.
    EXPECT_TRUE(HierarchicalBone::isomorphic(skeleton.getBone(7), skeleton.getBone(12)));
    EXPECT_TRUE(HierarchicalBone::isomorphic(skeleton.getBone(17), skeleton.getBone(21)));
    EXPECT_FALSE(HierarchicalBone::isomorphic(skeleton.getBone(7), skeleton.getBone(17)));
    // Same height, same levels: a two-child fork against a chain of the same height is not.
    HierarchicalSkeletonDescription other("o");
    HierarchicalBone* forkTop = other.addBone("f", nullptr);
    other.addBone("f1", forkTop);
    other.addBone("f2", forkTop);
    HierarchicalBone* chainTop = other.addBone("c", nullptr);
    other.addBone("c1", chainTop);
    // Both branches have height 1, but the fork's signature is {0, 0} and the chain's is {0}.
    EXPECT_FALSE(HierarchicalBone::isomorphic(forkTop, chainTop));
}

TEST_F(HierarchicalBoneTest, IsomorphicSubBranchesFindsTheLegsAndTheArms)
{
    HierarchicalSkeletonDescription skeleton;
    mvltest::buildBiped(skeleton);
    Array<BoneGroup> groups;
    // Groups hold bones whose branches are isomorphic, and the legs come before the arms.
    ASSERT_TRUE(HierarchicalBone::isomorphicSubBranches(skeleton.getRootBone(), groups));
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(indicesOf(groups[0]), (std::vector<int>{17, 21}));
    EXPECT_EQ(indicesOf(groups[1]), (std::vector<int>{7, 12}));

    // Below the chest only the arms remain; a chain has no pairs.
    ASSERT_TRUE(HierarchicalBone::isomorphicSubBranches(skeleton.getBone(3), groups));
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(indicesOf(groups[0]), (std::vector<int>{7, 12}));
    // A false result comes with an emptied array, not with the groups from the previous call.
    EXPECT_FALSE(HierarchicalBone::isomorphicSubBranches(skeleton.getBone(7), groups));
    EXPECT_TRUE(groups.empty());
}

TEST_F(HierarchicalBoneTest, IsomorphicSubBranchesDependsOnIndicesNotOnAddresses)
{
    // Four equal legs of a quadruped-like body, built twice with the bones allocated in opposite
    // orders: the groups and their order must be the same.
    auto build = [](bool reversed, std::vector<HierarchicalBone*>& bones)
    {
        const int count = 13;
        bones.assign(count, nullptr);
        for (int k = 0; k < count; ++k)
        {
            int i = reversed ? count - 1 - k : k;
            // With reversed set, the bones are allocated from the highest index down, so address
            // order differs between the two passes while the indices stay the same.
            bones[i] = new HierarchicalBone(("b" + std::to_string(i)).c_str());
            bones[i]->setSpecificBoneIndex(i);
        }
        // 0 body, 1 front, 2 back; legs of three bones: 3-4-5 and 6-7-8 under 1, 9-10 and 11-12
        // under 2 (two bones).
        const int fathers[] = {-1, 0, 0, 1, 3, 4, 1, 6, 7, 2, 9, 2, 11};
        for (int i = 1; i < count; ++i)
            bones[i]->setFather(bones[fathers[i]]);
    };
    std::vector<std::vector<int>> results[2];
    for (int pass = 0; pass < 2; ++pass)
    {
        std::vector<HierarchicalBone*> bones;
        build(pass == 1, bones);
        Array<BoneGroup> groups;
        HierarchicalBone::isomorphicSubBranches(bones[0], groups);
        for (const BoneGroup& group : groups)
            results[pass].push_back(indicesOf(group));
        // The test owns the bones it created with new and deletes all of them after each pass.
        for (HierarchicalBone* bone : bones)
            delete bone;
    }
    EXPECT_EQ(results[0], results[1]);
    // The two-bone legs under 2 form the first group, and the three-bone legs under 1 form the
    // second. Bones 1 and 2 form no group, because their heights differ (3 against 2).
    EXPECT_EQ(results[0], (std::vector<std::vector<int>>{{9, 11}, {3, 6}}));
}

TEST_F(HierarchicalBoneTest, PlaneValuesSpanTheBranch)
{
    HierarchicalSkeletonDescription skeleton;
    mvltest::buildBiped(skeleton);
    float mean[3], low[3], high[3];
    // Writes the mean, lowest and highest value of the thigh's branch along each of the three
    // given axes.
    mvl::getPlanesValuesOnHierarchy(mean[0], low[0], high[0], mean[1], low[1], high[1], mean[2],
                                    low[2], high[2], skeleton.getBone(17), Vector3(1, 0, 0),
                                    Vector3(0, 1, 0), Vector3(0, 0, 1));
    // 0.025 is the toe's 0.1 averaged over the four world positions of the branch.
    EXPECT_NEAR(mean[0], 0.025f, 1e-6f); // the toe alone is 0.1 forward
    EXPECT_NEAR(low[1], 0.1f, 1e-6f);
    // Every bone of the branch has the same y value, 0.1, so the low and high values agree.
    EXPECT_NEAR(high[1], 0.1f, 1e-6f);
    EXPECT_NEAR(low[2], 0.1f, 1e-6f); // toe: 1 - 0.4 - 0.4 - 0.1
    // The highest value is the thigh's own height.
    EXPECT_NEAR(high[2], 1.0f, 1e-6f);
}

TEST_F(HierarchicalBoneTest, LongChainsNeedNoDeepRecursion)
{
    // A chain far deeper than any call stack would allow with one frame per bone.
    const int count = 200000;
    HierarchicalSkeletonDescription skeleton("chain");
    HierarchicalBone* bone = nullptr;
    for (int i = 0; i < count; ++i)
        bone = skeleton.addBone("b", bone, Vector3(0, 0, 1));
    EXPECT_EQ(bone->depth(), count - 1);
    EXPECT_EQ(skeleton.getRootBone()->height(), count - 1);
    EXPECT_EQ(bone->getWorldPosUnscaled().z, static_cast<float>(count));
    // Validation, sorting, copying, comparison and the branch search all have to walk the 200000
    // links without deep recursion.
    EXPECT_TRUE(skeleton.isSkeletonDescriptionValid(false));
    skeleton.initSortedBones();
    EXPECT_EQ(skeleton.getSortedBoneIndices().size(), static_cast<size_t>(count));
    HierarchicalSkeletonDescription copy(skeleton);
    EXPECT_TRUE(copy == skeleton);
    Array<BoneGroup> groups;
    // A pure chain has no two isomorphic sibling branches, so no group is found.
    EXPECT_FALSE(HierarchicalBone::isomorphicSubBranches(skeleton.getRootBone(), groups));
}

} // namespace
