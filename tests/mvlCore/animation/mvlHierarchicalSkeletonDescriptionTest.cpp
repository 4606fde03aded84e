// HierarchicalSkeletonDescription: the validation messages, copies and comparisons (also of empty
// and damaged descriptions), the version-0 conversion, the sorted order, and descriptions read
// from documents that give bones impossible links.
#include "mvlCore/animation/mvlHierarchicalSkeletonDescription.h"

#include "mvlAnimationTestSupport.h"
#include "mvlCore/animation/mvlHierarchicalSkeletonDescriptionV0.h"
#include "mvlCore/system/dataItem/mvlDataItem.h"
#include "mvlCore/system/serialization/mvlBinaryStream.h"
#include "mvlCore/system/serialization/mvlXMLStream.h"

#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace
{

using mvl::DataItem;
using mvl::HierarchicalBone;
using mvl::HierarchicalBoneV0;
using mvl::HierarchicalSkeletonDescription;
using mvl::HierarchicalSkeletonDescriptionV0;
using mvl::Quaternion;
using mvl::Vector3;

class SkeletonDescriptionTest : public mvltest::CoreTest
{
};

std::vector<int64_t> sortedOf(const HierarchicalSkeletonDescription& skeleton)
{
    // Copies the sorted indices into a std::vector<int64_t> so that EXPECT_EQ can compare two
    // descriptions' orders, or an order and a literal, and print both when they differ.
    return std::vector<int64_t>(skeleton.getSortedBoneIndices().begin(),
                                skeleton.getSortedBoneIndices().end());
}

// ---- descriptions written as documents, to give bones links no API call would make ----

/// One bone of a document: its object number is its key in the map.
struct BoneSpec
{
    std::string name;
    // Written as the bone's specificBoneIndex value; the cases give it negative, repeated or too
    // large values on purpose.
    int index;
    int father; // object number, 0 for none
    // Object numbers written, in this order, into the bone's "children" list; they need not agree
    // with the children's own father numbers.
    std::vector<int> children;
};

/// Builds the XML form of a description whose root and bone list name bones by object number
/// (0: null); each bone's content stands at its first reference, as the writer puts it.
DataItem skeletonDocument(const std::map<int, BoneSpec>& bones, int root,
                          const std::vector<int>& list)
{
    DataItem document("XMLSerialization");
    DataItem& object = document.addChild();
    object.setName("morvelObject");
    // The description itself takes pointer number 1, so the bone numbers in the cases start at 2.
    object.addAttribute("pointerID", "1");
    object.addAttribute("typeName", "mvl::HierarchicalSkeletonDescription");
    object.addChild().setName("name");
    object.touchChildAt(0).addAttribute("value", "s");
    // Numbers whose content has already been written; any later reference to them carries only the
    // pointerID attribute.
    std::set<int> written;
    // Held in a std::function so that the lambda can call itself for the father and for each
    // child.
    std::function<void(DataItem&, int)> pointer = [&](DataItem& item, int number)
    {
        item.addAttribute("pointerID", std::to_string(number).c_str());
        // Number 0 is written as a null reference, and a number seen before gets no content. In
        // "index used twice", for example, root 2 is written in full, then child 3 in full, and
        // 3's father link to 2 is only pointerID="2".
        if (number == 0 || !written.insert(number).second)
            return;
        const BoneSpec& bone = bones.at(number);
        // Each bone's content is four children in this order: name, father, children,
        // specificBoneIndex.
        item.reserveChildren(4);
        DataItem& name = item.addChild();
        name.setName("name");
        name.addAttribute("value", bone.name.c_str());
        DataItem& father = item.addChild();
        father.setName("father");
        // The father is written before the children, so a father not yet written is nested here in
        // full. In "root with a father", root 3 is written first and its father 2 appears inside
        // it, with 2's child 3 only a reference.
        pointer(father, bone.father);
        DataItem& children = item.addChild();
        children.setName("children");
        children.reserveChildren(bone.children.size());
        for (size_t i = 0; i < bone.children.size(); ++i)
        {
            DataItem& entry = children.addChild();
            entry.setName("element");
            // The "index" attribute is the entry's position in the list, counting from 0.
            entry.addAttribute("index", std::to_string(i).c_str());
            pointer(entry, bone.children[i]);
        }
        DataItem& index = item.addChild();
        index.setName("specificBoneIndex");
        index.addAttribute("value", std::to_string(bone.index).c_str());
    };
    // The object ends with three children: the name added above, then rootBone and bones.
    object.reserveChildren(3);
    DataItem& rootItem = object.addChild();
    rootItem.setName("rootBone");
    // The root is written before the list, so bones reachable from the root get their content
    // under rootBone, and most list entries are references.
    pointer(rootItem, root);
    DataItem& listItem = object.addChild();
    listItem.setName("bones");
    listItem.reserveChildren(list.size());
    for (size_t i = 0; i < list.size(); ++i)
    {
        DataItem& entry = listItem.addChild();
        entry.setName("element");
        entry.addAttribute("index", std::to_string(i).c_str());
        pointer(entry, list[i]);
    }
    return document;
}

struct ValidationCase
{
    const char* name;
    std::map<int, BoneSpec> bones;
    int root;
    // Object numbers in bone-list order; a 0 gives a null entry at that position.
    std::vector<int> list;
    std::vector<std::string> messages; // every message, in order; empty: valid
    bool streamMayRefuse = false;      // a second owner of one bone: the reader may refuse it
};

TEST_F(SkeletonDescriptionTest, ValidationReportsEveryBadBoneWithItsMessage)
{
    // In "index too large" there are two bones and b has index 2, which equals the count, yet the
    // message says "greater", so the valid indices are 0 and 1. In every row with several
    // messages, the messages about single bones come before those about _rootBone.
    const ValidationCase cases[] = {
        {"one bone", {{2, {"a", 0, 0, {}}}}, 2, {2}, {}},
        {"index used twice",
         {{2, {"a", 1, 0, {3}}}, {3, {"b", 1, 2, {}}}},
         2,
         {2, 3},
         {"The bone b has an index of 1, which is already in use for another bone."}},
        {"index too large",
         {{2, {"a", 0, 0, {3}}}, {3, {"b", 2, 2, {}}}},
         2,
         {2, 3},
         {"The bone b has an index of 2, which is greater than the number of bones in the "
          "skeleton description(2)."}},
        {"negative index",
         {{2, {"a", 0, 0, {3}}}, {3, {"b", -1, 2, {}}}},
         2,
         {2, 3},
         {"The bone b has an index of -1, which is negative."}},
        {"second root and its branch",
         {{2, {"a", 0, 0, {}}}, {3, {"b", 1, 0, {4}}}, {4, {"c", 2, 3, {}}}},
         2,
         {2, 3, 4},
         {"The bone b does not have the _rootBone in it's hierarchy.",
          "The bone c does not have the _rootBone in it's hierarchy."}},
        {"no root",
         {{2, {"a", 0, 0, {}}}},
         0,
         {2},
         {"The bone a does not have the _rootBone in it's hierarchy.", "The _rootBone is NULL."}},
        {"root with a father",
         {{2, {"a", 0, 0, {3}}}, {3, {"b", 1, 2, {}}}},
         3,
         {2, 3},
         {"The bone a does not have the _rootBone in it's hierarchy.",
          "The _rootBone has a father bone."}},
        {"null entry",
         {{2, {"a", 0, 0, {}}}},
         2,
         {2, 0},
         {"The bone at position 1 of the skeleton description is NULL."}},
        {"bone listed twice",
         {{2, {"a", 0, 0, {}}}},
         2,
         {2, 2},
         {"The bone a is listed more than once in the skeleton description."},
         true},
    };
    for (const ValidationCase& row : cases)
    {
        // Names the failing row in any assertion message from this iteration.
        SCOPED_TRACE(row.name);
        mvl::XMLStream stream;
        // The reader takes its tree from _root, so the document is put there before unpack.
        stream._root = skeletonDocument(row.bones, row.root, row.list);
        HierarchicalSkeletonDescription skeleton;
        bool read = stream.unpack(stream._root, skeleton);
        // Only the row with a bone listed twice may skip the checks, and only when the reader
        // refuses the document.
        if (!read && row.streamMayRefuse)
            continue;
        ASSERT_TRUE(read);
        // The capture starts after reading, so it holds only what validation logs, not the
        // reader's messages.
        mvltest::LogCapture log;
        // With true, each problem is logged as an Error from isSkeletonDescriptionValid; the
        // result is true only for the row with no messages.
        EXPECT_EQ(skeleton.isSkeletonDescriptionValid(true), row.messages.empty());
        EXPECT_EQ(log.messages(), row.messages);
        for (const auto& entry : log.entries)
        {
            EXPECT_EQ(entry.severity, mvl::Log::Error);
            EXPECT_EQ(entry.function, "isSkeletonDescriptionValid");
        }
        // Cleared so that the next check sees only the output of the quiet call, which must log
        // nothing.
        log.entries.clear();
        skeleton.isSkeletonDescriptionValid(false);
        EXPECT_TRUE(log.entries.empty());
    } // the description with a bone listed twice is destroyed here: each bone deleted once
}

TEST_F(SkeletonDescriptionTest, ValidationReportsBonesOutsideTheList)
{
    // Made directly rather than through addBone, so it is never in the description's bone list.
    HierarchicalBone outside("outside");
    HierarchicalSkeletonDescription skeleton("s");
    HierarchicalBone* root = skeleton.addBone("root", nullptr);
    skeleton.addBone("a", root);
    // Linking it under root gives root a child that the list lacks, which is the first message
    // expected.
    ASSERT_TRUE(outside.setFather(root));
    mvltest::LogCapture log;
    EXPECT_FALSE(skeleton.isSkeletonDescriptionValid(true));
    EXPECT_EQ(log.messages(), std::vector<std::string>{"The bone root has a child bone that is "
                                                       "not in the skeleton description."});

    // Detached first, so the second check sees it only as a root outside the list. Then both
    // listed bones fail to reach that root, and the root message comes last.
    outside.setFather(nullptr);
    skeleton.setRootBone(&outside);
    log.entries.clear();
    EXPECT_FALSE(skeleton.isSkeletonDescriptionValid(true));
    EXPECT_EQ(log.messages(),
              (std::vector<std::string>{
                  "The bone root does not have the _rootBone in it's hierarchy.",
                  "The bone a does not have the _rootBone in it's hierarchy.",
                  "The _rootBone is not one of the bones of the skeleton description."}));
}

TEST_F(SkeletonDescriptionTest, BonesLinkedButNotListedAreReleased)
{
    // Bones 3 (a child of the root) and 4 (its child) and 5 (the root) are read for the links
    // that name them, but the list holds only 2 and 6: nothing would own them.
    const std::map<int, BoneSpec> bones = {{5, {"root", 0, 0, {2, 3}}},
                                           {2, {"a", 1, 5, {6}}},
                                           {3, {"stray", 2, 5, {4}}},
                                           {4, {"strayChild", 3, 3, {}}},
                                           {6, {"b", 2, 2, {}}}};
    mvl::XMLStream stream;
    stream._root = skeletonDocument(bones, 5, {2, 6});
    HierarchicalSkeletonDescription skeleton;
    ASSERT_TRUE(stream.unpack(stream._root, skeleton));
    // Three bones are released: 5 (the root), 3 and 4. These were read through links but are not
    // in the list {2, 6}.
    EXPECT_EQ(skeleton.releaseStrayBones(), 3u);
    EXPECT_EQ(skeleton.getRootBone(), nullptr);
    // Bone 0 is "a"; its father was the released root, so the link is cleared. Its one child, b,
    // stays.
    EXPECT_EQ(skeleton.getBone(0)->getFather(), nullptr);
    EXPECT_EQ(skeleton.getBone(0)->getChildren().size(), 1u);
    // A second call finds nothing left to release.
    EXPECT_EQ(skeleton.releaseStrayBones(), 0u);
    // With the root released, the description has no root and is invalid.
    EXPECT_FALSE(skeleton.isSkeletonDescriptionValid(false));
}

TEST_F(SkeletonDescriptionTest, DocumentsWithLinksThatWouldCycleLoadWithoutHanging)
{
    struct Case
    {
        const char* name;
        std::map<int, BoneSpec> bones;
        std::vector<int> list;
        bool valid;
    };
    const Case cases[] = {
        // The refused link is dropped; what remains is a tree.
        {"bone listing itself as a child", {{2, {"a", 0, 0, {2}}}}, {2}, true},
        {"two bones listing each other",
         {{2, {"a", 0, 0, {3}}}, {3, {"b", 1, 2, {2}}}},
         {2, 3},
         true},
        // Fathers that cycle below the root: the bones cannot reach the root.
        {"father cycle",
         {{2, {"a", 0, 0, {}}}, {3, {"b", 1, 4, {}}}, {4, {"c", 2, 3, {}}}},
         {2, 3, 4},
         false},
        {"own father", {{2, {"a", 0, 0, {}}}, {3, {"b", 1, 3, {}}}}, {2, 3}, false},
    };
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.name);
        mvltest::LogCapture log;
        mvl::XMLStream stream;
        // Every case uses bone 2 as the root.
        stream._root = skeletonDocument(row.bones, 2, row.list);
        HierarchicalSkeletonDescription skeleton;
        ASSERT_TRUE(stream.unpack(stream._root, skeleton));
        // Quiet validation adds nothing to the log, so the count below sees only what the reader
        // logged while refusing a link.
        EXPECT_EQ(skeleton.isSkeletonDescriptionValid(false), row.valid);
        EXPECT_GE(log.count("as its father"), 1u);
        if (row.valid)
        {
            // Sorted order is built only for the valid cases; it must hold every listed bone, so
            // no bone is lost or repeated by a cycle.
            skeleton.initSortedBones();
            EXPECT_EQ(skeleton.getSortedBoneIndices().size(), row.list.size());
        }
    }
}

TEST_F(SkeletonDescriptionTest, CopyRenumbersByPositionAndKeepsTheRoot)
{
    HierarchicalSkeletonDescription source("s");
    HierarchicalBone* root = source.addBone("root", nullptr);
    HierarchicalBone* a = source.addBone("a", nullptr, Vector3(1, 2, 3));
    HierarchicalBone* b = source.addBone("b", root);
    a->setFather(root); // root's children: b, a
    a->setSpecificBoneIndex(7);
    root->setSpecificBoneIndex(2); // the copy must not take bone 2 as its root
    source.initSortedBones();

    // The copy numbers bones by their position in the list, not by their indices, and takes as
    // root the bone at the source root's position.
    HierarchicalSkeletonDescription copy(source);
    ASSERT_EQ(copy.getBoneCount(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(copy.getBone(i)->getSpecificBoneIndex(), i);
    ASSERT_EQ(copy.getRootBone(), copy.getBone(0));
    ASSERT_EQ(copy.getRootBone()->getChildren().size(), 2u);
    // In the copy, a has index 1 and b has index 2, so a comes first, although the source lists b
    // first among root's children.
    EXPECT_EQ(copy.getRootBone()->getChildren()[0], copy.getBone(1)); // ascending index
    EXPECT_EQ(copy.getBone(1)->getLocalPosUnscaled(), Vector3(1, 2, 3));
    EXPECT_EQ(sortedOf(copy), sortedOf(source));
    // The comparison holds even though the source keeps indices 2 and 7 where the copy has 0 and
    // 1.
    EXPECT_TRUE(copy == source);
    (void)b;

    // Self-assignment changes nothing.
    copy = copy;
    EXPECT_EQ(copy.getBoneCount(), 3u);
    EXPECT_TRUE(copy == source);
}

TEST_F(SkeletonDescriptionTest, EmptyAndRootlessDescriptionsCopyAndCompare)
{
    HierarchicalSkeletonDescription empty("e");
    // Copying a description without bones gives no bones and a null root, with no failure.
    HierarchicalSkeletonDescription emptyCopy(empty);
    EXPECT_EQ(emptyCopy.getBoneCount(), 0u);
    EXPECT_EQ(emptyCopy.getRootBone(), nullptr);
    EXPECT_TRUE(emptyCopy == empty);

    HierarchicalSkeletonDescription rootless("r");
    rootless.addBone("a", nullptr);
    rootless.setRootBone(nullptr);
    // The copy keeps the bone but does not pick a root, because the source has none.
    HierarchicalSkeletonDescription rootlessCopy(rootless);
    EXPECT_EQ(rootlessCopy.getBoneCount(), 1u);
    EXPECT_EQ(rootlessCopy.getRootBone(), nullptr);
    EXPECT_TRUE(rootlessCopy == rootless);
    // Both have a null root, but they differ in bone count, so they are not equal.
    EXPECT_FALSE(rootlessCopy == empty);

    HierarchicalSkeletonDescription biped;
    mvltest::buildBiped(biped);
    // Both orders are checked, with either the bone-filled or the rootless description on the
    // left.
    EXPECT_FALSE(biped == rootless);
    EXPECT_FALSE(rootless == biped);
}

TEST_F(SkeletonDescriptionTest, SortedBonesGoBreadthFirstWithSiblingsByName)
{
    HierarchicalSkeletonDescription skeleton("s");
    HierarchicalBone* root = skeleton.addBone("root", nullptr);
    HierarchicalBone* z = skeleton.addBone("z", root);
    skeleton.addBone("m", root);
    skeleton.addBone("b", z);
    skeleton.addBone("a", z);
    skeleton.initSortedBones();
    // The indices are root 0, z 1, m 2, b 3 and a 4. The root comes first, then its children by
    // name (m 2, z 1), then z's children by name (a 4, b 3), giving 0, 2, 1, 4, 3.
    EXPECT_EQ(sortedOf(skeleton), (std::vector<int64_t>{0, 2, 1, 4, 3}));

    HierarchicalSkeletonDescription one("one");
    one.addBone("a", nullptr);
    // A lone bone added without a father counts as the root without any call to setRootBone.
    EXPECT_TRUE(one.isSkeletonDescriptionValid(true));
    one.initSortedBones();
    EXPECT_EQ(sortedOf(one), (std::vector<int64_t>{0}));
}

TEST_F(SkeletonDescriptionTest, SortBonesByIndexPutsEachBoneAtItsIndex)
{
    HierarchicalSkeletonDescription skeleton;
    mvltest::buildBiped(skeleton);
    // Give the bones a permutation of the indices: reversed.
    const int n = static_cast<int>(skeleton.getBoneCount());
    // Each bone at position i gets index n-1-i, so position 0 takes n-1 and position n-1 takes 0.
    for (int i = 0; i < n; ++i)
        skeleton.touchBone(i)->setSpecificBoneIndex(n - 1 - i);
    // Reversed indices are still a permutation of 0 to n-1, so the description stays valid before
    // sorting.
    ASSERT_TRUE(skeleton.isSkeletonDescriptionValid(true));
    const HierarchicalBone* pelvis = skeleton.getBone(0);
    EXPECT_TRUE(skeleton.sortBonesByIndex());
    for (int i = 0; i < n; ++i)
        EXPECT_EQ(skeleton.getBone(i)->getSpecificBoneIndex(), i);
    // The bone that was at position 0, with index n-1, ends at the last position.
    EXPECT_EQ(skeleton.getBone(n - 1), pelvis);
    // Once every bone is at its index, a second sort returns false.
    EXPECT_FALSE(skeleton.sortBonesByIndex());
}

TEST_F(SkeletonDescriptionTest, CreateFromVersion0KeepsBaseOrientationAndOldIndices)
{
    HierarchicalSkeletonDescriptionV0 old;
    old._name = "old";
    HierarchicalBoneV0* root = old.addBone("root", nullptr, Vector3(0, 0, 1));
    HierarchicalBoneV0* a = old.addBone("a", root, Vector3(1, 0, 0), Quaternion(0, 0, 1, 0));
    HierarchicalBoneV0* b = old.addBone("b", a, Vector3(0, 1, 0));
    // The pre-rotation is set to a different value from the orientation given to addBone, so the
    // check below can tell which of the two the conversion keeps.
    a->_preRotation = Quaternion(1, 0, 0, 0);
    // Stored out of order: the list holds b, root, a with indices 2, 0, 1.
    old._bones[0] = b;
    old._bones[1] = root;
    old._bones[2] = a;

    HierarchicalSkeletonDescription skeleton("x");
    // The conversion places bones by their old indices (root 0, a 1, b 2), not by their stored
    // positions, and takes the name from the old description.
    ASSERT_TRUE(skeleton.createFrom(old));
    EXPECT_STREQ(skeleton.getName().c_str(), "old");
    ASSERT_EQ(skeleton.getBoneCount(), 3u);
    EXPECT_STREQ(skeleton.getBone(0)->getName().c_str(), "root");
    EXPECT_STREQ(skeleton.getBone(1)->getName().c_str(), "a");
    EXPECT_STREQ(skeleton.getBone(2)->getName().c_str(), "b");
    EXPECT_EQ(skeleton.getRootBone(), skeleton.getBone(0));
    EXPECT_EQ(skeleton.getBone(2)->getFather(), skeleton.getBone(1));
    // The local orientation of a is the one given to addBone; its _preRotation does not enter it.
    EXPECT_EQ(skeleton.getBone(1)->getLocalOri(), Quaternion(0, 0, 1, 0));
    // The sorted order is already filled by the conversion; the test never calls initSortedBones
    // on this description.
    EXPECT_EQ(sortedOf(skeleton), (std::vector<int64_t>{0, 1, 2}));
    EXPECT_TRUE(skeleton.isSkeletonDescriptionValid(true));
}

TEST_F(SkeletonDescriptionTest, CreateFromVersion0RefusesAnInvalidOldSkeleton)
{
    struct Case
    {
        const char* name;
        std::function<void(HierarchicalSkeletonDescriptionV0&)> damage;
        const char* message;
    };
    const Case cases[] = {
        {"own father",
         [](HierarchicalSkeletonDescriptionV0& s) { s._bones[1]->_father = s._bones[1]; },
         "The bone a does not have the _rootBone in it's hierarchy."},
        {"fathers in a cycle",
         [](HierarchicalSkeletonDescriptionV0& s) { s._bones[1]->_father = s._bones[2]; },
         "The bone a does not have the _rootBone in it's hierarchy."},
        {"index too large",
         [](HierarchicalSkeletonDescriptionV0& s) { s._bones[2]->_specificBoneIndex = 5; },
         "which is greater than the number of bones"},
        {"no root", [](HierarchicalSkeletonDescriptionV0& s) { s._rootBone = nullptr; },
         "The _rootBone is NULL."},
    };
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.name);
        HierarchicalSkeletonDescriptionV0 old;
        HierarchicalBoneV0* root = old.addBone("root", nullptr);
        HierarchicalBoneV0* a = old.addBone("a", root);
        old.addBone("b", a);
        // The damage is applied after all three bones are added, so addBone never sees the bad
        // links.
        row.damage(old);
        mvltest::LogCapture log;
        HierarchicalSkeletonDescription skeleton("x");
        // A refused conversion leaves the target empty, with no bones and no root.
        EXPECT_FALSE(skeleton.createFrom(old));
        EXPECT_EQ(skeleton.getBoneCount(), 0u);
        EXPECT_EQ(skeleton.getRootBone(), nullptr);
        // count matches part of a message, so the row holds only part of a message where that is
        // enough.
        EXPECT_GE(log.count(row.message), 1u);
    }
}

// Declared only: a stream type without one of the two specialisations below does not compile.
template <typename Stream> struct StreamRoundTrip;

template <> struct StreamRoundTrip<mvl::BinaryStream>
{
    static bool run(const HierarchicalSkeletonDescription& in, HierarchicalSkeletonDescription& out)
    {
        mvl::BinaryStream writer;
        writer.writeObject(in);
        mvl::BinaryStream reader;
        // A fresh reader gets a copy of the written bytes, so reading shares no state with the
        // writer.
        reader._stream.str(writer._stream.str());
        return reader.readObject(out);
    }
};

template <> struct StreamRoundTrip<mvl::XMLStream>
{
    static bool run(const HierarchicalSkeletonDescription& in, HierarchicalSkeletonDescription& out)
    {
        mvl::XMLStream writer;
        writer.pack(writer._root, in);
        mvl::XMLStream reader;
        // The XML reader unpacks the writer's tree directly, with no pass through text.
        return reader.unpack(writer._root, out);
    }
};

template <typename Stream> class SkeletonStreamTest : public mvltest::CoreTest
{
};
using Streams = ::testing::Types<mvl::BinaryStream, mvl::XMLStream>;
// Every typed test below runs once with each of the two stream types.
TYPED_TEST_SUITE(SkeletonStreamTest, Streams);

TYPED_TEST(SkeletonStreamTest, RoundTripRebuildsTheTreeAndItsCaches)
{
    HierarchicalSkeletonDescription biped;
    mvltest::buildBiped(biped);
    // A rotation on bone 9 makes bone 10's world position depend on a stored orientation as well
    // as on positions.
    biped.touchBone(9)->setLocalOri(Quaternion(0, 0.6f, 0, 0.8f));
    // Fill the caches before writing: the reader must not take them over.
    const Vector3 hand = biped.getBone(10)->getWorldPosUnscaled();
    EXPECT_EQ(biped.getBone(10)->depth(), 7);

    HierarchicalSkeletonDescription read("other");
    ASSERT_TRUE(StreamRoundTrip<TypeParam>::run(biped, read));
    ASSERT_TRUE(read.isSkeletonDescriptionValid(true));
    // The read description gets its sorted order rebuilt before the comparison.
    read.initSortedBones();
    EXPECT_TRUE(read == biped);
    for (size_t i = 0; i < biped.getBoneCount(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(read.getBone(static_cast<int>(i))->getChildren().size(),
                  biped.getBone(static_cast<int>(i))->getChildren().size());
        EXPECT_EQ(read.getBone(static_cast<int>(i))->depth(),
                  biped.getBone(static_cast<int>(i))->depth());
    }
    const Vector3 readHand = read.getBone(10)->getWorldPosUnscaled();
    // A tolerance of 1e-6 allows for float rounding when the world position is computed again from
    // the read bones.
    EXPECT_NEAR(readHand.x, hand.x, 1e-6f);
    EXPECT_NEAR(readHand.y, hand.y, 1e-6f);
    EXPECT_NEAR(readHand.z, hand.z, 1e-6f);
}

} // namespace
