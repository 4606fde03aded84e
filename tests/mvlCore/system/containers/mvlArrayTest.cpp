// PODArray and Array: growth rule, element lifetimes, insertion and copies.
#include "mvlCore/system/containers/mvlArray.h"

#include "mvlContainerTestTypes.h"
#include "mvlCore/system/containers/mvlMap.h"

#include <csignal>
#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

namespace
{

using mvl::Array;
using mvl::PODArray;
using mvl_test::Counted;

// Reads element i as an int for any array in the suite: Counted elements go through value(), plain
// ints come back as stored, and if constexpr keeps the other branch from being compiled for each
// type.
template <typename A> int valueOf(const A& array, size_t i)
{
    if constexpr (std::is_same<typename A::value_type, Counted>::value)
        return array[i].value();
    else
        return array[i];
}

// Copies the elements in index order into a std::vector, so whole arrays of any element type can
// be compared with one EXPECT_EQ.
template <typename A> std::vector<int> contents(const A& array)
{
    std::vector<int> values;
    for (size_t i = 0; i < array.size(); ++i)
        values.push_back(valueOf(array, i));
    return values;
}

// Appends count consecutive values built through value_type's int constructor, so fill(a, 3, 50)
// appends 50, 51 and 52.
template <typename A> void fill(A& array, int count, int first = 0)
{
    for (int i = 0; i < count; ++i)
        array.push_back(typename A::value_type(first + i));
}

// Behaviour both arrays share. Every test ends with no live Counted left and no fault seen.
template <typename A> class ArrayCommonTest : public testing::Test
{
protected:
    void SetUp() override { Counted::resetCounters(); }
    // Runs after the test body's arrays are destroyed, so any Counted still alive was leaked and a
    // negative count means one was destroyed twice.
    void TearDown() override
    {
        EXPECT_EQ(Counted::live, 0) << "leaked or over-destroyed elements";
        EXPECT_EQ(Counted::faults, 0) << "an element was used after its destruction";
    }
};

using ArrayTypes = testing::Types<PODArray<int>, Array<int>, Array<Counted>>;
TYPED_TEST_SUITE(ArrayCommonTest, ArrayTypes);

TYPED_TEST(ArrayCommonTest, PushBackGrowsByDoublingPlusEight)
{
    TypeParam array;
    EXPECT_EQ(array.capacity(), 0u);
    EXPECT_EQ(array.data(), nullptr);
    std::vector<size_t> capacities;
    const void* block = nullptr;
    // A changed data() pointer marks a reallocation, so capacities gets one entry per growth step;
    // with new capacity 2 * old + 8 the steps are 0 to 8, 24, 56, 120, and push 121 forces the
    // last one, to 248.
    for (int i = 0; i < 121; ++i)
    {
        array.push_back(typename TypeParam::value_type(i));
        if (array.data() != block)
        {
            capacities.push_back(array.capacity());
            block = array.data();
        }
    }
    // One reallocation per step: 8 pushes fit the first block, the ninth moves to 24.
    EXPECT_EQ(capacities, (std::vector<size_t>{8, 24, 56, 120, 248}));
    for (int i = 0; i < 121; ++i)
        EXPECT_EQ(valueOf(array, i), i);
}

TYPED_TEST(ArrayCommonTest, ResizeKeepsCapacitySetCapacityZeroFrees)
{
    TypeParam array;
    fill(array, 10);
    array.resize(0);
    EXPECT_EQ(array.size(), 0u);
    // Ten pushes grew the array to 24 at the ninth push, and resize(0) drops the elements without
    // giving that block back.
    EXPECT_EQ(array.capacity(), 24u);
    fill(array, 3);
    // Frees the block even though three elements are held, destroying them and leaving data()
    // null.
    array.set_capacity(0);
    EXPECT_EQ(array.size(), 0u);
    EXPECT_EQ(array.capacity(), 0u);
    EXPECT_EQ(array.data(), nullptr);
}

TYPED_TEST(ArrayCommonTest, SetCapacityIsExactAndTruncates)
{
    TypeParam array;
    fill(array, 10);
    array.set_capacity(12);
    EXPECT_EQ(array.capacity(), 12u);
    EXPECT_EQ(array.size(), 10u);
    // A capacity below the size drops the tail, so only 0 to 3 remain.
    array.set_capacity(4);
    EXPECT_EQ(array.capacity(), 4u);
    EXPECT_EQ(contents(array), (std::vector<int>{0, 1, 2, 3}));
    array.resize(30); // 30 > 2 * 4 + 8
    EXPECT_EQ(array.capacity(), 30u);
    // 31 needs more than 30, and the growth rule's 2 * 30 + 8 = 68 already covers it, so the rule
    // wins over the exact request.
    array.resize(31);
    EXPECT_EQ(array.capacity(), 68u);
}

// A copy of an empty array allocates nothing, a copy of 3 elements gets the minimum of 8, and a
// copy of 30 gets exactly 30 rather than the source's 56.
TYPED_TEST(ArrayCommonTest, CopyGetsCapacityOfAtLeastEight)
{
    TypeParam empty;
    TypeParam emptyCopy(empty);
    EXPECT_EQ(emptyCopy.capacity(), 0u);

    TypeParam small;
    fill(small, 3);
    TypeParam smallCopy(small);
    EXPECT_EQ(smallCopy.capacity(), 8u);
    EXPECT_EQ(contents(smallCopy), (std::vector<int>{0, 1, 2}));

    TypeParam large;
    fill(large, 30);
    TypeParam largeCopy(large);
    EXPECT_EQ(largeCopy.capacity(), 30u);
    EXPECT_EQ(contents(largeCopy), contents(large));
}

TYPED_TEST(ArrayCommonTest, EraseMovesFollowingElementsDown)
{
    TypeParam array;
    fill(array, 5);
    // The returned pointer addresses the element that now sits where the erased one was.
    auto* next = array.erase(array.begin() + 1);
    EXPECT_EQ(next, array.begin() + 1);
    EXPECT_EQ(contents(array), (std::vector<int>{0, 2, 3, 4}));
    // The half-open range [1, 3) removes the values 2 and 3.
    array.erase(array.begin() + 1, array.begin() + 3);
    EXPECT_EQ(contents(array), (std::vector<int>{0, 4}));
    array.erase(array.end() - 1);
    EXPECT_EQ(contents(array), (std::vector<int>{0}));
}

TYPED_TEST(ArrayCommonTest, InsertRangeAtEveryPlaceWithAndWithoutGrowth)
{
    using T = typename TypeParam::value_type;
    struct Case
    {
        int initialSize;
        int position;
        int count;
    };
    // Each case is {initialSize, position, count}: {8, 3, 1} and {20, 10, 5} fill the capacity of
    // 8 or 24 and must grow, {6, 1, 9} grows past 8, {5, 2, 2} fits in place, and {7, 3, 0}
    // inserts an empty range.
    const Case cases[] = {{0, 0, 3}, {5, 0, 2}, {5, 2, 2}, {5, 5, 2},  {8, 3, 1},
                          {8, 8, 1}, {6, 1, 9}, {7, 3, 0}, {20, 10, 5}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << "size " << c.initialSize << " at " << c.position << " count " << c.count);
        TypeParam array;
        fill(array, c.initialSize);
        std::vector<T> source;
        for (int k = 0; k < c.count; ++k)
            source.push_back(T(100 + k));
        std::vector<int> expected = contents(array);
        // The expected result puts value 100 + k at position + k, the same as inserting the whole
        // source block at position.
        for (int k = 0; k < c.count; ++k)
            expected.insert(expected.begin() + c.position + k, 100 + k);

        array.insert(array.begin() + c.position, source.data(), source.data() + source.size());
        EXPECT_EQ(contents(array), expected);
    }
}

TYPED_TEST(ArrayCommonTest, InsertFromInsideItselfAndPushBackOfOwnElement)
{
    for (int initial : {4, 8}) // 8: both operations must grow while reading their source
    {
        SCOPED_TRACE(initial);
        TypeParam array;
        fill(array, initial);
        // Trims the spare room, so both sizes start full and push_back must grow while its
        // argument still refers into the old block.
        array.set_capacity(static_cast<size_t>(initial));
        array.push_back(array[1]);
        EXPECT_EQ(valueOf(array, initial), 1);

        TypeParam other;
        fill(other, initial);
        // For 4 the capacity becomes 7, so the insert fits without growth and shifting the tail
        // moves the very elements at 2 and 3 being read; for 8 the array is full and must grow.
        other.set_capacity(static_cast<size_t>(initial) + (initial == 4 ? 3 : 0));
        other.insert(other.begin() + 1, other.begin() + 2, other.begin() + 4);
        std::vector<int> expected;
        for (int i = 0; i < initial; ++i)
            expected.push_back(i);
        expected.insert(expected.begin() + 1, {2, 3});
        EXPECT_EQ(contents(other), expected);
    }
}

TYPED_TEST(ArrayCommonTest, MovedFromArrayIsEmptyAndReusable)
{
    TypeParam array;
    fill(array, 10);
    // The move leaves the source with size and capacity 0, and the later pushes show that it
    // accepts elements again.
    TypeParam moved(std::move(array));
    EXPECT_EQ(moved.size(), 10u);
    EXPECT_EQ(array.size(), 0u);
    EXPECT_EQ(array.capacity(), 0u);
    fill(array, 2);
    // Move-assigning over an array that holds two elements must destroy them; TearDown's live
    // count catches it if it does not.
    array = std::move(moved);
    EXPECT_EQ(array.size(), 10u);
    EXPECT_EQ(valueOf(array, 9), 9);
}

// Array-only behaviour: construction, assignment and destruction of elements.
class ArrayLifetimeTest : public testing::Test
{
protected:
    void SetUp() override { Counted::resetCounters(); }
    void TearDown() override
    {
        EXPECT_EQ(Counted::live, 0);
        EXPECT_EQ(Counted::faults, 0);
    }
};

TEST_F(ArrayLifetimeTest, ResizeConstructsAndDestroys)
{
    Array<Counted> array;
    // Growing with resize default-constructs the new Counted objects, and shrinking destroys the
    // surplus while keeping the capacity of 8.
    array.resize(5);
    EXPECT_EQ(Counted::live, 5);
    array.resize(2);
    EXPECT_EQ(Counted::live, 2);
    EXPECT_EQ(array.capacity(), 8u);
    array.clear();
    EXPECT_EQ(Counted::live, 0);

    Array<int*> pointers;
    // Pointer elements are value-initialized, so each new slot is null.
    pointers.resize(3);
    for (int* p : pointers)
        EXPECT_EQ(p, nullptr);
}

TEST_F(ArrayLifetimeTest, AssignmentFromLargerArraySetsExactCapacity)
{
    Array<Counted> source;
    fill(source, 13);
    Array<Counted> target;
    fill(target, 3);
    // The target, smaller than the source, gets a block of exactly 13, and live counts 13 in the
    // source plus 13 copies.
    target = source;
    EXPECT_EQ(target.capacity(), 13u);
    EXPECT_EQ(contents(target), contents(source));
    EXPECT_EQ(Counted::live, 26);

    Array<Counted> smaller;
    fill(smaller, 2, 50);
    target = smaller; // keeps the capacity, destroys the surplus
    EXPECT_EQ(target.capacity(), 13u);
    EXPECT_EQ(contents(target), (std::vector<int>{50, 51}));
    // 13 in the source, 2 in smaller and 2 left in the target after the surplus was destroyed.
    EXPECT_EQ(Counted::live, 13 + 2 + 2);

    // Self-assignment must leave the elements as they were, not destroy them before copying.
    target = target;
    EXPECT_EQ(contents(target), (std::vector<int>{50, 51}));
}

TEST_F(ArrayLifetimeTest, EmplaceBackBuildsInPlaceAndGrowsLikePushBack)
{
    Array<Counted> array;
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(array.emplace_back(i).value(), i);
    // The first growth, from 0 to 8, moves nothing; the ninth emplace moves the 8 existing
    // elements, giving 9 + 8.
    EXPECT_EQ(Counted::constructions, 9 + 8) << "one construction each, plus one move per growth";
    EXPECT_EQ(array.capacity(), 24u);
    // Leaves the array full at 9, so the next emplace_back grows while its argument refers into
    // the old block.
    array.set_capacity(9);
    array.emplace_back(array[2]); // grows while reading its own element
    EXPECT_EQ(contents(array), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 2}));

    // A plain record is filled member by member.
    struct Pair
    {
        Counted first;
        Counted second;
    };
    Array<Pair> pairs;
    // Pair has no constructor, so the two arguments must initialize its members in order.
    Pair& pair = pairs.emplace_back(Counted(1), Counted(2));
    EXPECT_EQ(pair.first.value(), 1);
    EXPECT_EQ(pair.second.value(), 2);
}

TEST_F(ArrayLifetimeTest, InsertConvertsFromAnotherType)
{
    // File-version classes are inserted into arrays of their current class.
    int versions[] = {7, 8, 9};
    Array<Counted> array;
    fill(array, 2);
    // Each int from the source range becomes a Counted through its int constructor.
    array.insert(array.begin() + 1, versions, versions + 3);
    EXPECT_EQ(contents(array), (std::vector<int>{0, 7, 8, 9, 1}));
}

TEST(ArrayElementsTest, SelfReferencingElementsSurviveGrowthAndInsertion)
{
    // A map keeps its sentinel inside itself, so elements must be moved, never copied as bytes.
    Array<mvl::MvlMap<int, int>> maps;
    for (int i = 0; i < 20; ++i)
    {
        mvl::MvlMap<int, int> map;
        for (int k = 0; k < 5; ++k)
            map[k] = i;
        // Twenty pushes pass the growth at the ninth; the insert that follows fits in the capacity
        // of 24 and shifts maps, and erase shifts them again.
        maps.push_back(map);
    }
    mvl::MvlMap<int, int> extra[2];
    extra[0][1] = -1;
    maps.insert(maps.begin() + 3, extra, extra + 2);
    maps.erase(maps.begin());
    ASSERT_EQ(maps.size(), 21u);
    for (const auto& map : maps)
    {
        // validate and an iteration count that matches size() both fail if a moved map's links
        // still point into its old place.
        EXPECT_TRUE(map.validate());
        int count = 0;
        for (auto it = map.begin(); it != map.end(); ++it)
            ++count;
        EXPECT_EQ(count, static_cast<int>(map.size()));
    }
    // After the insert at 3 and erasing the first map, extra[0] sits at index 2 and the map pushed
    // last, filled with 19, sits at index 20.
    EXPECT_EQ(maps[2][1], -1);
    EXPECT_EQ(maps[20][4], 19);
}

TEST_F(ArrayLifetimeTest, MoveAssignmentFromInsideAnOwnElement)
{
    // Replacing a tree level by the children of its first node: the source array lives inside an
    // element that the assignment destroys.
    struct Tree
    {
        Counted id;
        Array<Tree> children;
    };
    Array<Tree> level;
    level.resize(2);
    for (int i = 0; i < 3; ++i)
        level[0].children.push_back(Tree{Counted(10 + i), {}});
    level[0].children[1].children.resize(4);
    // The source array is a member of level[0], which this assignment destroys along with
    // level[1].
    level = std::move(level[0].children);
    ASSERT_EQ(level.size(), 3u);
    EXPECT_EQ(level[2].id.value(), 12);
    EXPECT_EQ(level[1].children.size(), 4u);
    // Three child ids and the four grandchildren of child 1 remain; both original level elements
    // are gone.
    EXPECT_EQ(Counted::live, 3 + 4);

    // A self-move must keep the elements instead of freeing them.
    level = std::move(level); // self-move keeps the contents
    EXPECT_EQ(level.size(), 3u);
    EXPECT_EQ(Counted::live, 3 + 4);
}

TEST_F(ArrayLifetimeTest, CopyAssignmentFromInsideAnOwnElement)
{
    // list = list[0].children: the source lives inside an element that the assignment assigns
    // over or destroys, with room enough (elements assigned in place) and without (new block).
    struct Tree
    {
        Counted id;
        Array<Tree> children;
    };
    struct Case
    {
        const char* name;
        size_t levelSize;
        size_t levelCapacity;
        int childCount;
    };
    // The cases cover a target with more elements than the source, as many, more but with spare
    // capacity, and no spare capacity, where a new block is taken.
    const Case cases[] = {
        {"fewer children than elements", 4, 8, 2},
        {"as many children as elements", 3, 8, 3},
        {"more children, room enough", 2, 8, 5},
        {"more children than room", 1, 1, 5},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        {
            Array<Tree> level;
            level.set_capacity(c.levelCapacity);
            level.resize(c.levelSize);
            for (size_t i = 0; i < c.levelSize; ++i)
                level[i].id = Counted(static_cast<int>(i));
            for (int i = 0; i < c.childCount; ++i)
                level[0].children.push_back(Tree{Counted(100 + i), {}});
            // Grandchildren under child 1 make the copy deep; their count is checked after the
            // assignment.
            level[0].children[1].children.resize(3);

            level = level[0].children;
            ASSERT_EQ(level.size(), static_cast<size_t>(c.childCount));
            for (int i = 0; i < c.childCount; ++i)
                EXPECT_EQ(level[i].id.value(), 100 + i);
            EXPECT_EQ(level[1].children.size(), 3u);
            EXPECT_TRUE(level[0].children.empty());
            // Only the copied children and the three grandchildren under level[1] survive; the
            // originals inside the old level[0] are destroyed.
            EXPECT_EQ(Counted::live, c.childCount + 3);
        }
        // Leaving the block destroys level and everything it owns.
        EXPECT_EQ(Counted::live, 0);
    }
}

TEST(ArrayElementsTest, EqualityComparesSizeAndElements)
{
    // Built from an initializer list, compared by size first and then element by element.
    PODArray<int> a{1, 2, 3};
    PODArray<int> b{1, 2, 3};
    EXPECT_TRUE(a == b);
    b.push_back(4);
    EXPECT_TRUE(a != b);
    Array<int> c{1, 2};
    Array<int> d{1, 3};
    EXPECT_TRUE(c != d);
}

using ArrayDeathTest = testing::Test;

TEST(ArrayDeathTest, SizeOverflowStopsInsteadOfWritingThroughNull)
{
    volatile size_t huge = SIZE_MAX / 2; // opaque, so the compiler does not check it
    PODArray<uint64_t> array;
    // SIZE_MAX / 2 elements of 8 bytes need more bytes than size_t can count, so the request must
    // stop the process with a trap and an out-of-memory report.
    EXPECT_EXIT(array.set_capacity(huge), testing::KilledBySignal(SIGTRAP),
                "Morvel exit:\nout of memory");
    Array<int> objects;
    // Four-byte ints also overflow the byte count, here through resize.
    EXPECT_EXIT(objects.resize(huge), testing::KilledBySignal(SIGTRAP),
                "Morvel exit:\nout of memory");
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
TEST(ArrayDeathTest, FailedMallocStopsWithAnOutOfMemoryReport)
{
    // 2^60 bytes: representable, never available.
    volatile size_t huge = size_t(1) << 60;
    PODArray<char> array;
    // The report gives the element count, 2^60, and the element size in bytes.
    EXPECT_EXIT(array.set_capacity(huge), testing::KilledBySignal(SIGTRAP),
                "Morvel exit:\nout of memory: 1152921504606846976 elements of 1 bytes");
}
#endif

} // namespace
