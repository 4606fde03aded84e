// DLinkedList: linking in a caller's buffer, two lists over one buffer, and its fatal checks.
#include "mvlCore/system/containers/mvlDoublyLinkedList.h"

#include <csignal>
#include <gtest/gtest.h>
#include <vector>

namespace
{

// Payload whose id tells the nodes apart in the lists built below.
struct Record
{
    int id;
};
using List = mvl::DLinkedList<Record>;
using Node = List::Node;

// Walks from the head along _next until null, collecting ids in list order.
std::vector<int> ids(const List& list)
{
    std::vector<int> result;
    for (const Node* node = list.getHead(); node != nullptr; node = node->_next)
        result.push_back(node->_value.id);
    return result;
}

// A free list over a buffer of five records and an empty list of live records.
class DLinkedListTest : public testing::Test
{
public:
    void SetUp() override
    {
        for (int i = 0; i < 5; ++i)
            nodes[i]._value.id = i;
        // The buffer size must equal getBufferSizeToAllocate(5), which the fixture's five nodes
        // match.
        ASSERT_TRUE(freeList.initializeFromArray(nodes, sizeof(nodes), 5));
    }

    Node nodes[5];
    List freeList;
    // Starts empty and owns no buffer; its nodes come only from freeList.
    List liveList;
};

TEST_F(DLinkedListTest, InitializationLinksTheBufferInOrder)
{
    EXPECT_EQ(List::getBufferSizeToAllocate(5), sizeof(nodes));
    EXPECT_EQ(ids(freeList), (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(nodes[0]._prev, nullptr);
    EXPECT_EQ(nodes[4]._next, nullptr);
    EXPECT_EQ(nodes[3]._prev, &nodes[2]);
    EXPECT_TRUE(liveList.isEmpty());
}

TEST_F(DLinkedListTest, NodesMoveBetweenTwoListsOverOneBuffer)
{
    for (int i = 0; i < 3; ++i)
        liveList.pushFront(freeList.popFront());
    EXPECT_EQ(ids(liveList), (std::vector<int>{2, 1, 0}));
    EXPECT_EQ(ids(freeList), (std::vector<int>{3, 4}));

    liveList.remove(&nodes[1]); // middle
    // Removing a node clears both of its links, which pushFront requires before it links the node
    // into freeList.
    freeList.pushFront(&nodes[1]);
    EXPECT_EQ(ids(liveList), (std::vector<int>{2, 0}));
    liveList.remove(&nodes[0]); // tail
    EXPECT_EQ(ids(liveList), (std::vector<int>{2}));
    freeList.pushFront(&nodes[0]);
    EXPECT_EQ(ids(freeList), (std::vector<int>{0, 1, 3, 4}));
}

TEST_F(DLinkedListTest, RemovingTheHeadPromotesItsSuccessor)
{
    freeList.remove(&nodes[0]);
    EXPECT_EQ(freeList.getHead(), &nodes[1]);
    EXPECT_EQ(nodes[1]._prev, nullptr);
    EXPECT_EQ(nodes[0]._prev, nullptr);
    // With both links cleared, the removed node can be pushed onto either list.
    EXPECT_EQ(nodes[0]._next, nullptr);
}

TEST_F(DLinkedListTest, PopFrontOnEmptyListReturnsNull)
{
    while (freeList.popFront() != nullptr)
    {
    }
    EXPECT_TRUE(freeList.isEmpty());
    EXPECT_EQ(freeList.popFront(), nullptr);
    EXPECT_EQ(liveList.popFront(), nullptr);
}

// Each broken invariant stops the process with its condition, reported from the list's header.
class DLinkedListDeathTest : public DLinkedListTest
{
};

TEST_F(DLinkedListDeathTest, BrokenInvariantsAreFatal)
{
    struct Case
    {
        const char* condition; // as a regular expression
        void (*action)(DLinkedListDeathTest&);
    };
    // Each case breaks the named condition; it is matched as a regular expression, so parentheses
    // and bars are escaped.
    const Case cases[] = {
        {"elementCount > 0",
         [](DLinkedListDeathTest& t) { t.liveList.initializeFromArray(t.nodes, 0, 0); }},
        {"bufferSize == getBufferSizeToAllocate\\(elementCount\\)",
         [](DLinkedListDeathTest& t) { t.liveList.initializeFromArray(t.nodes, 10, 2); }},
        {"toPush->_prev == NULL",
         [](DLinkedListDeathTest& t) { t.liveList.pushFront(&t.nodes[2]); }},
        {"toPush->_next == NULL",
         [](DLinkedListDeathTest& t) { t.liveList.pushFront(&t.nodes[0]); }},
        {"toRemove != NULL", [](DLinkedListDeathTest& t) { t.freeList.remove(nullptr); }},
        {"head == toRemove",
         [](DLinkedListDeathTest& t)
         {
             // The popped node is liveList's head, so its _prev is null, yet freeList's head is
             // now nodes[1].
             t.liveList.pushFront(t.freeList.popFront());
             t.freeList.remove(t.liveList.getHead()); // a head of another list
         }},
        {"head == NULL \\|\\| head->_prev == NULL",
         [](DLinkedListDeathTest& t)
         {
             // The head now has a _prev, so the check at the next popFront fails.
             t.nodes[0]._prev = &t.nodes[4]; // corrupted head
             t.freeList.popFront();
         }},
        {"head == NULL \\|\\| head->_next == NULL \\|\\| head->_next->_prev == head",
         [](DLinkedListDeathTest& t)
         {
             // nodes[0] is the head, but its successor nodes[1] now points back to nodes[3].
             t.nodes[1]._prev = &t.nodes[3];
             t.freeList.remove(&t.nodes[4]);
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.condition);
        // Each action runs in a child process that must die by trap, printing the header name, a
        // line number and a function name before the condition.
        EXPECT_EXIT(c.action(*this), testing::KilledBySignal(SIGTRAP),
                    std::string("mvlDoublyLinkedList.h\\([0-9]+\\) : [a-zA-Z]+\n\nMorvel assert "
                                "failed: ") +
                        c.condition + "\n");
    }
}

} // namespace
