// MvlDeque and MvlQueue: order against std::queue, block reuse and the block map's movements.
#include "mvlCore/system/containers/mvlQueue.h"

#include "mvlContainerTestTypes.h"
#include "mvlCore/system/utils/mvlString.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <queue>
#include <random>
#include <string>

namespace
{

using Deque = mvl::MvlDeque<void*>;
using mvl_test::Counted;

void* item(uintptr_t i)
{
    return reinterpret_cast<void*>(i);
}

bool inBlock(const void* element, const void* blockStart)
{
    auto e = reinterpret_cast<uintptr_t>(element);
    auto b = reinterpret_cast<uintptr_t>(blockStart);
    return e >= b && e < b + Deque::kBlockBytes;
}

TEST(MvlQueueTest, KeepsFirstInFirstOutOrderAgainstStdQueue)
{
    mvl::MvlQueue<void*> queue;
    std::queue<void*> truth;
    std::mt19937 random(7);
    uintptr_t next = 1;
    for (int step = 0; step < 20000; ++step)
    {
        // Phases of growth and shrinking walk the blocks through the whole map.
        bool growing = (step / 2500) % 2 == 0;
        if (truth.empty() || random() % 10 < (growing ? 7u : 3u))
        {
            queue.push(item(next));
            truth.push(item(next));
            ++next;
        }
        else
        {
            ASSERT_EQ(queue.front(), truth.front()) << "step " << step;
            queue.pop();
            truth.pop();
        }
        ASSERT_EQ(queue.size(), truth.size());
        if (!truth.empty())
        {
            ASSERT_EQ(queue.back(), truth.back());
        }
    }
    while (!truth.empty())
    {
        ASSERT_EQ(queue.front(), truth.front());
        queue.pop();
        truth.pop();
    }
    EXPECT_TRUE(queue.empty());
}

/// A deque element that holds a deque of its own kind.
struct Node
{
    Counted id;
    mvl::MvlDeque<Node> children;
};

TEST(MvlDequeTest, CopyAssignmentFromInsideAnOwnElement)
{
    Counted::resetCounters();
    {
        // queue = queue[0].children: the source lives inside an element the assignment releases.
        mvl::MvlDeque<Node> queue;
        for (int i = 0; i < 3; ++i)
            queue.push_back(Node{Counted(i), {}});
        for (int i = 0; i < 70; ++i) // more than one block of children
            queue[0].children.push_back(Node{Counted(100 + i), {}});
        queue[0].children[1].children.push_back(Node{Counted(1000), {}});

        queue = queue[0].children;
        ASSERT_EQ(queue.size(), 70u);
        for (size_t i = 0; i < queue.size(); ++i)
            EXPECT_EQ(queue[i].id.value(), 100 + static_cast<int>(i));
        ASSERT_EQ(queue[1].children.size(), 1u);
        EXPECT_EQ(queue[1].children[0].id.value(), 1000);
        EXPECT_EQ(Counted::live, 71);

        const mvl::MvlDeque<Node> copy = queue;
        queue = queue; // self-assignment keeps the contents
        EXPECT_EQ(queue.size(), 70u);
        EXPECT_EQ(Counted::live, 2 * 71);
    }
    EXPECT_EQ(Counted::live, 0);
    EXPECT_EQ(Counted::faults, 0) << "an element was used after its destruction";
}

TEST(MvlDequeTest, FreedBlocksAreReusedBeforeAllocating)
{
    Deque deque;
    EXPECT_EQ(deque.blockMapSize(), 8u);
    EXPECT_EQ(deque.firstBlockIndex(), 4u);
    for (uintptr_t i = 0; i < 65; ++i)
        deque.push_back(item(i));
    const void* firstBlock = &deque.front();
    const void* secondBlock = &deque[64];
    EXPECT_FALSE(inBlock(secondBlock, firstBlock)); // 65 elements use two blocks

    for (int i = 0; i < 64; ++i)
        deque.pop_front();
    EXPECT_EQ(deque.spareBlockCount(), 1u);
    EXPECT_EQ(deque.firstBlockIndex(), 5u);
    EXPECT_EQ(deque.front(), item(64));

    // Filling the second block and starting a third takes the spare one.
    for (uintptr_t i = 65; i < 129; ++i)
        deque.push_back(item(i));
    EXPECT_EQ(deque.spareBlockCount(), 0u);
    EXPECT_TRUE(inBlock(&deque.back(), firstBlock));
}

TEST(MvlDequeTest, EmptiedDequeStartsAgainAtBlockFour)
{
    Deque deque;
    for (uintptr_t i = 0; i < 64 * 3 + 10; ++i)
        deque.push_back(item(i));
    while (!deque.empty())
        deque.pop_front();
    EXPECT_EQ(deque.firstBlockIndex(), 4u);
    EXPECT_EQ(deque.spareBlockCount(), 4u); // every block, the partly used one included
    deque.push_back(item(1));
    EXPECT_EQ(deque.spareBlockCount(), 3u);
    EXPECT_EQ(deque.front(), item(1));
}

TEST(MvlDequeTest, BlocksSlideDownToHalfTheFirstIndexThenTheMapDoubles)
{
    Deque deque;
    // Blocks 4 to 7 full, then the first two emptied: the blocks in use start at 6.
    for (uintptr_t i = 0; i < 64 * 4; ++i)
        deque.push_back(item(i));
    for (int i = 0; i < 128; ++i)
        deque.pop_front();
    EXPECT_EQ(deque.firstBlockIndex(), 6u);
    deque.push_back(item(1000)); // needs map slot 8
    EXPECT_EQ(deque.firstBlockIndex(), 3u);
    EXPECT_EQ(deque.blockMapSize(), 8u);
    EXPECT_EQ(deque.spareBlockCount(), 1u);

    // Keep pushing: the first index halves to 1, then 0, then the map doubles.
    std::vector<size_t> firstIndexes = {deque.firstBlockIndex()};
    while (deque.blockMapSize() == 8)
    {
        deque.push_back(item(2000));
        if (deque.firstBlockIndex() != firstIndexes.back())
            firstIndexes.push_back(deque.firstBlockIndex());
    }
    EXPECT_EQ(firstIndexes, (std::vector<size_t>{3, 1, 0}));
    EXPECT_EQ(deque.blockMapSize(), 16u);
    EXPECT_EQ(deque.firstBlockIndex(), 0u);
    EXPECT_EQ(deque.size(), 8u * 64u + 1u); // blocks 0 to 7 full, one element in block 8

    // Order survived the moves.
    for (uintptr_t i = 128; i < 256; ++i)
    {
        ASSERT_EQ(deque.front(), item(i));
        deque.pop_front();
    }
    EXPECT_EQ(deque.front(), item(1000));
}

TEST(MvlDequeTest, ClearReturnsToTheConstructedState)
{
    Deque deque;
    for (uintptr_t i = 0; i < 1000; ++i)
        deque.push_back(item(i));
    for (int i = 0; i < 300; ++i)
        deque.pop_front();
    deque.clear();
    EXPECT_TRUE(deque.empty());
    EXPECT_EQ(deque.blockMapSize(), 8u);
    EXPECT_EQ(deque.firstBlockIndex(), 4u);
    EXPECT_EQ(deque.spareBlockCount(), 0u);
    deque.push_back(item(5));
    EXPECT_EQ(deque.front(), item(5));
}

TEST(MvlDequeTest, ObjectElementsAreConstructedAndDestroyedOnce)
{
    Counted::resetCounters();
    {
        mvl::MvlQueue<Counted> queue;
        for (int i = 0; i < 300; ++i)
            queue.push(Counted(i));
        for (int i = 0; i < 100; ++i)
        {
            EXPECT_EQ(queue.front().value(), i);
            queue.pop();
        }
        EXPECT_EQ(Counted::live, 200);
        mvl::MvlDeque<Counted> copy(queue.container());
        EXPECT_EQ(copy.front().value(), 100);
        EXPECT_EQ(Counted::live, 400);
    }
    EXPECT_EQ(Counted::live, 0);
    EXPECT_EQ(Counted::faults, 0);

    mvl::MvlQueue<mvl::MvlString> names; // leaks would show under the address sanitizer
    for (int i = 0; i < 100; ++i)
        names.push(mvl::MvlString("bone") + i);
    EXPECT_EQ(names.front(), "bone0");
    names.clear();
    names.push(mvl::MvlString("again"));
    EXPECT_EQ(names.back(), "again");
}

} // namespace
