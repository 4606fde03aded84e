// MvlMap and MvlSet: red-black invariants under random changes, ordering, copies and lifetimes.
#include "mvlCore/system/containers/mvlMap.h"

#include "mvlContainerTestTypes.h"
#include "mvlCore/system/containers/mvlSet.h"
#include "mvlCore/system/containers/mvlSmartPointer.h"

#include <cmath>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <vector>

namespace
{

using mvl::MvlMap;
using mvl::MvlSet;
using mvl_test::Counted;

// Gives tests a view of the tree's shape, which the public interface hides.
template <typename Tree> struct Inspect : Tree
{
    using Tree::Tree;
    // Counts nodes on the longest path down to the nil sentinel: an empty tree gives 0, a lone
    // root 1.
    static int heightBelow(const mvl::RBNode* node, const mvl::RBNode* nil)
    {
        if (node == nil)
            return 0;
        return 1 + std::max(heightBelow(node->_left, nil), heightBelow(node->_right, nil));
    }
    // Compares structure and node colours, but not keys. Two sentinels match, while a sentinel
    // against a real node does not.
    static bool sameShape(const mvl::RBNode* a, const mvl::RBNode* aNil, const mvl::RBNode* b,
                          const mvl::RBNode* bNil)
    {
        if (a == aNil || b == bNil)
            return (a == aNil) == (b == bNil);
        return a->_red == b->_red && sameShape(a->_left, aNil, b->_left, bNil) &&
               sameShape(a->_right, aNil, b->_right, bNil);
    }
    // Inspect derives from the tree, which lets it reach the tree's root and sentinel.
    int height() const { return heightBelow(this->_root, this->_nil); }
    bool sameShapeAs(const Inspect& other) const
    {
        return sameShape(this->_root, this->_nil, other._root, other._nil);
    }
};

// Adapters so one typed suite drives both trees against std::map as the truth.
struct MapOps
{
    using Tree = MvlMap<int, int>;
    // Stores k*3 so keys() can check that each value stayed with its key. The second member of the
    // result tells whether the key was new.
    static bool insert(Tree& t, int k) { return t.insert(k, k * 3).second; }
    // Walks the map in order, so for a valid tree the keys come out ascending.
    static std::vector<int> keys(const Tree& t)
    {
        std::vector<int> keys;
        for (const auto& entry : t)
        {
            keys.push_back(entry.key());
            EXPECT_EQ(entry.value(), entry.key() * 3);
        }
        return keys;
    }
};
struct SetOps
{
    using Tree = MvlSet<int>;
    static bool insert(Tree& t, int k) { return t.insert(k).second; }
    // The set's iterators yield the keys themselves.
    static std::vector<int> keys(const Tree& t) { return std::vector<int>(t.begin(), t.end()); }
};

// An empty fixture; the typed suite runs each test once per adapter.
template <typename Ops> class TreeTest : public testing::Test
{
};
using TreeOps = testing::Types<MapOps, SetOps>;
TYPED_TEST_SUITE(TreeTest, TreeOps);

TYPED_TEST(TreeTest, RandomInsertsAndErasesKeepInvariantsAndContents)
{
    typename TypeParam::Tree tree;
    std::map<int, bool> truth;
    // A fixed seed makes a failure reproducible from the reported step.
    std::mt19937 random(20160330);
    // 500 possible keys over 6000 steps make duplicate inserts and erases of present keys
    // frequent.
    std::uniform_int_distribution<int> key(0, 499);
    for (int step = 0; step < 6000; ++step)
    {
        int k = key(random);
        // About two thirds of the steps insert and one third erase, so the tree stays well filled.
        if (random() % 3 != 0)
        {
            bool inserted = TypeParam::insert(tree, k);
            EXPECT_EQ(inserted, truth.count(k) == 0) << "step " << step;
            truth[k] = true;
        }
        else
        {
            // Erase by key returns how many it removed, 0 or 1, which matches std::map::erase.
            EXPECT_EQ(tree.erase(k), truth.erase(k)) << "step " << step;
        }
        // A full validation is costly, so it runs only every 50 steps.
        if (step % 50 == 0)
        {
            ASSERT_TRUE(tree.validate()) << "step " << step;
            ASSERT_EQ(tree.size(), truth.size());
        }
    }
    ASSERT_TRUE(tree.validate());
    std::vector<int> expected;
    for (const auto& entry : truth)
        expected.push_back(entry.first);
    EXPECT_EQ(TypeParam::keys(tree), expected);
    for (int k = 0; k < 500; ++k)
        EXPECT_EQ(tree.contains(k), truth.count(k) == 1);

    // Erasing through iterators, every other element, returns the following position.
    auto it = tree.begin();
    // Erase returns the next position and ++ steps over it. From keys 1, 2, 3, 4 it erases 1 and
    // 3, leaving 2 and 4.
    while (it != tree.end())
    {
        it = tree.erase(it);
        if (it != tree.end())
            ++it;
    }
    ASSERT_TRUE(tree.validate());
    tree.clear();
    EXPECT_TRUE(tree.empty());
    EXPECT_TRUE(tree.validate());
    EXPECT_EQ(tree.begin(), tree.end());
}

TYPED_TEST(TreeTest, CopyHasSameShapeAndIsIndependent)
{
    Inspect<typename TypeParam::Tree> tree;
    for (int k = 0; k < 100; ++k)
        TypeParam::insert(tree, (k * 37) % 100);
    Inspect<typename TypeParam::Tree> copy(tree);
    EXPECT_TRUE(copy.validate());
    // The copy reproduces the node colours and structure, not only the keys.
    EXPECT_TRUE(copy.sameShapeAs(tree));
    EXPECT_EQ(TypeParam::keys(copy), TypeParam::keys(tree));
    copy.erase(5);
    EXPECT_TRUE(tree.contains(5));
    EXPECT_TRUE(tree == tree);
    EXPECT_TRUE(copy != tree);

    typename TypeParam::Tree assigned;
    TypeParam::insert(assigned, 1000);
    // Assignment drops the key 1000 that was there before.
    assigned = tree;
    EXPECT_EQ(TypeParam::keys(assigned), TypeParam::keys(tree));

    typename TypeParam::Tree moved(std::move(assigned));
    EXPECT_TRUE(moved.validate());
    // The moved-from tree is left empty and still valid.
    EXPECT_TRUE(assigned.empty());
    EXPECT_TRUE(assigned.validate());
    TypeParam::insert(assigned, 7); // a moved-from tree is usable
    EXPECT_EQ(TypeParam::keys(assigned), std::vector<int>{7});
    // After the swap, moved holds {7} and assigned holds the 100 keys.
    moved.swap(assigned);
    EXPECT_EQ(moved.size(), 1u);
    EXPECT_EQ(assigned.size(), 100u);
    EXPECT_TRUE(assigned.validate() && moved.validate());
}

// Ascending keys are the worst case for an unbalanced search tree.
TEST(MvlSetTest, AscendingInsertionStaysBalancedAndIteratesInOrder)
{
    Inspect<MvlSet<int>> set;
    for (int k = 1; k <= 1000; ++k)
        set.insert(k);
    EXPECT_TRUE(set.validate());
    // A red-black tree of n nodes is at most 2·log2(n+1) high. For n = 1000 that is about 19.9.
    EXPECT_LE(set.height(), 2.0 * std::log2(1001.0));
    int expected = 1;
    for (int k : set)
        EXPECT_EQ(k, expected++);
    EXPECT_EQ(expected, 1001);
    // Backwards from the end.
    auto it = set.end();
    // Decrementing from end visits 1000 down to 1, and the last step lands on begin.
    for (int k = 1000; k >= 1; --k)
        EXPECT_EQ(*--it, k);
    EXPECT_EQ(it, set.begin());
}

TEST(MvlMapTest, SubscriptInsertsOneDefaultValueOnce)
{
    MvlMap<int, Counted> map;
    Counted::resetCounters();
    {
        // The subscript default-constructs one value (value 0) and returns a reference to it.
        Counted& value = map[42];
        EXPECT_EQ(value.value(), 0);
        EXPECT_EQ(map.size(), 1u);
        EXPECT_EQ(Counted::live, 1);
        // The temporary Counted(5) is destroyed after the assignment, so live stays at 1.
        value = Counted(5);
        EXPECT_EQ(map[42].value(), 5);
        EXPECT_EQ(map.size(), 1u);
        EXPECT_EQ(Counted::live, 1);
    }
    // Insert on an existing key keeps the stored 5. It returns false and an iterator to that
    // entry.
    auto inserted = map.insert(42, Counted(9));
    EXPECT_FALSE(inserted.second);
    EXPECT_EQ(inserted.first->value().value(), 5);
    EXPECT_EQ(map.find(41), map.end());
    map.clear();
    // Clearing destroys the one stored value.
    EXPECT_EQ(Counted::live, 0);
    EXPECT_EQ(Counted::faults, 0);
}

TEST(MvlMapTest, NodesAreReleasedByDestructionAndErase)
{
    Counted::resetCounters();
    {
        MvlMap<Counted, Counted> map;
        for (int k = 0; k < 200; ++k)
            map[Counted(k)] = Counted(-k);
        // Keys and values are both Counted, so 200 entries hold 400 objects. Erasing the 100 even
        // keys removes 200 of them.
        EXPECT_EQ(Counted::live, 400);
        for (int k = 0; k < 200; k += 2)
            map.erase(Counted(k));
        EXPECT_EQ(Counted::live, 200);
        MvlMap<Counted, Counted> copy(map);
        EXPECT_EQ(Counted::live, 400);
    }
    EXPECT_EQ(Counted::live, 0);
    EXPECT_EQ(Counted::faults, 0);
}

// A shared tree node whose children are a map of smart pointers.
class Branch : public mvl::ReferenceCounter
{
public:
    static int live;
    Branch() { ++live; }
    ~Branch() override { --live; }
    // A Branch owns its children through smart pointers, so releasing a Branch can release a whole
    // subtree.
    MvlMap<int, mvl::SmartPointer<Branch>> _children;
};
int Branch::live = 0;

TEST(MvlMapTest, AssignmentFromAMapInsideAnOldValue)
{
    // The source belongs to a node that only the target map keeps alive.
    {
        MvlMap<int, mvl::SmartPointer<Branch>> level;
        level[0] = new Branch;
        level[1] = new Branch;
        for (int k = 5; k < 8; ++k)
            level[0]->_children[k] = new Branch;
        // Six Branches now exist: two in level, three under level[0], and one under child 6.
        level[0]->_children[6]->_children[9] = new Branch;
        EXPECT_EQ(Branch::live, 6);

        // Moving in level[0]'s children releases the old entries, so nodes 0 and 1 go (6 − 2 = 4).
        level = std::move(level[0]->_children);
        EXPECT_TRUE(level.validate());
        EXPECT_EQ(level.size(), 3u);
        EXPECT_TRUE(level.contains(5) && level.contains(7));
        EXPECT_EQ(Branch::live, 4);

        // The source map lives inside node 6, which this assignment releases. Nodes 5, 6 and 7 go,
        // and only the grandchild under key 9 stays live (4 − 3 = 1).
        level = level[6]->_children; // a copy
        EXPECT_TRUE(level.validate());
        EXPECT_EQ(level.size(), 1u);
        EXPECT_TRUE(level.contains(9));
        EXPECT_EQ(Branch::live, 1);
    }
    EXPECT_EQ(Branch::live, 0);
}

TEST(MvlMapTest, LowerBoundAndConstFind)
{
    MvlMap<int, int> map;
    for (int k = 0; k < 50; k += 10)
        map[k] = k;
    const MvlMap<int, int>& view = map;
    // The keys are 0, 10, 20, 30 and 40. lower_bound gives the first key not less than its
    // argument, so 15 and 20 both give 20, and 41 gives end.
    EXPECT_EQ(view.lower_bound(15)->key(), 20);
    EXPECT_EQ(view.lower_bound(20)->key(), 20);
    EXPECT_EQ(view.lower_bound(41), view.end());
    EXPECT_EQ(view.find(30)->value(), 30);
    EXPECT_EQ(view.count(31), 0u);
    // A plain iterator converts to a const_iterator.
    MvlMap<int, int>::const_iterator first = map.begin(); // iterator converts to const_iterator
    EXPECT_EQ(first->key(), 0);
}

} // namespace
