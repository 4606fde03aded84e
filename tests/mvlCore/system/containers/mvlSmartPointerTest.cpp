// SmartPointer and ReferenceCounter: counts, ownership hand-over and deletion; DataPtr.
#include "mvlCore/system/containers/mvlSmartPointer.h"

#include "mvlCore/system/containers/mvlArray.h"
#include "mvlCore/system/containers/mvlDataPtr.h"

#include <gtest/gtest.h>
#include <utility>

namespace
{

using mvl::SmartPointer;

// Records its own deletion.
class Shared : public mvl::ReferenceCounter
{
public:
    // The destructor increments the caller's counter, so a test can count deletions.
    explicit Shared(int* deletions) : _deletions(deletions) {}
    ~Shared() override { ++*_deletions; }

private:
    int* _deletions;
};

class Derived : public Shared
{
public:
    using Shared::Shared;
};

TEST(SmartPointerTest, LastOwnerDeletesThePointee)
{
    int deletions = 0;
    auto* object = new Shared(&deletions);
    // A bare new object has count 0; the count only rises when a SmartPointer takes it.
    EXPECT_EQ(object->getReferenceCount(), 0);
    // The unique_ptr lets the test destroy the first owner in the middle of the scope.
    auto first = std::make_unique<SmartPointer<Shared>>(object);
    {
        SmartPointer<Shared> second(*first);
        EXPECT_EQ(object->getReferenceCount(), 2);
        first.reset();
        EXPECT_EQ(deletions, 0);
        EXPECT_EQ(object->getReferenceCount(), 1);
    }
    EXPECT_EQ(deletions, 1);
}

TEST(SmartPointerTest, AssignmentMovesReferences)
{
    int deletions = 0;
    Shared* a = new Shared(&deletions);
    Shared* b = new Shared(&deletions);
    SmartPointer<Shared> p(a);
    SmartPointer<Shared> q(b);
    p = q; // a loses its only owner
    EXPECT_EQ(deletions, 1);
    EXPECT_EQ(b->getReferenceCount(), 2);
    // Self-assignment, and assigning the raw pointer it already holds, both leave the count at 2.
    p = p;
    p = b; // the object it already holds
    EXPECT_EQ(b->getReferenceCount(), 2);
    EXPECT_EQ(deletions, 1);

    // A move hands the reference over without changing the count, and it leaves the source null.
    SmartPointer<Shared> r(std::move(p));
    EXPECT_EQ(p.get(), nullptr);
    EXPECT_EQ(b->getReferenceCount(), 2);
    q = nullptr;
    r.reset();
    // Releasing q and then r drops b's last two owners, so b is the second deletion.
    EXPECT_EQ(deletions, 2);
    EXPECT_FALSE(r);
}

TEST(SmartPointerTest, DerivedPointersShareOneCount)
{
    int deletions = 0;
    SmartPointer<Derived> derived(new Derived(&deletions));
    // Converting from the derived pointer shares the one count held in the object.
    SmartPointer<Shared> base(derived);
    EXPECT_EQ(derived->getReferenceCount(), 2);
    EXPECT_TRUE(base == derived.get());
    derived.reset();
    EXPECT_EQ(deletions, 0);
    base.reset();
    EXPECT_EQ(deletions, 1); // through the virtual destructor
}

TEST(SmartPointerTest, ArraysOfSmartPointersKeepCountsThroughGrowth)
{
    int deletions = 0;
    SmartPointer<Shared> owner(new Shared(&deletions));
    {
        mvl::Array<SmartPointer<Shared>> array;
        for (int i = 0; i < 100; ++i)
            array.push_back(owner);
        EXPECT_EQ(owner->getReferenceCount(), 101);
        // Shrinking destroys 90 copies, so the count goes from 101 to 11.
        array.resize(10);
        EXPECT_EQ(owner->getReferenceCount(), 11);
        // Growing adds null pointers and leaves the count unchanged.
        array.resize(20); // null pointers
        EXPECT_FALSE(array[19]);
    }
    EXPECT_EQ(owner->getReferenceCount(), 1);
    EXPECT_EQ(deletions, 0);
}

TEST(SmartPointerTest, CopiedObjectStartsWithItsOwnCount)
{
    int deletions = 0;
    SmartPointer<Shared> original(new Shared(&deletions));
    // Copy-constructing the pointee gives count 1. Had the copy inherited the original's count, it
    // would read 2.
    SmartPointer<Shared> copy(new Shared(*original));
    EXPECT_EQ(copy->getReferenceCount(), 1);
    *copy = *original; // assignment keeps each object's own count
    EXPECT_EQ(copy->getReferenceCount(), 1);
    EXPECT_EQ(original->getReferenceCount(), 1);
}

// A pointee that holds smart pointers: a link to the next node of a chain.
class Link : public mvl::ReferenceCounter
{
public:
    Link(int id, int* deletions) : _id(id), _deletions(deletions) {}
    ~Link() override { ++*_deletions; }

    int _id;
    // Owns the next link, so deleting a link can delete the rest of the chain.
    SmartPointer<Link> _next;

private:
    int* _deletions;
};

TEST(SmartPointerTest, ReassigningFromInsideTheOldPointeeKeepsTheNewOne)
{
    // Each case drops the only reference to node 1, whose deletion destroys the smart pointer
    // that the new value comes from (or the one being changed).
    struct Case
    {
        const char* name;
        // Capture-less lambdas convert to this plain function pointer.
        void (*step)(SmartPointer<Link>& head);
        int expectedHead; // 0: null
    };
    const Case cases[] = {
        {"move from the old pointee",
         [](SmartPointer<Link>& head) { head = std::move(head->_next); }, 2},
        {"copy from the old pointee", [](SmartPointer<Link>& head) { head = head->_next; }, 2},
        {"raw pointer from the old pointee",
         [](SmartPointer<Link>& head) { head = head->_next.get(); }, 2},
        {"reset of a pointer held by its own pointee",
         [](SmartPointer<Link>& head)
         {
             SmartPointer<Link>& self = head->_next;
             // Node 1's own member now holds node 1, so node 2 loses its only owner; node 1's
             // count is 2.
             self = head; // node 1 holds itself; node 2 goes
             // Node 1 is now kept alive only by its own member.
             head.reset();
             // This release deletes node 1, and that destroys self while the reset is still
             // running.
             self.reset();
         },
         0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        int deletions = 0;
        {
            SmartPointer<Link> head(new Link(1, &deletions));
            head->_next = new Link(2, &deletions);
            c.step(head);
            // Only node 1 has been deleted in the head cases; in the reset case both nodes have.
            EXPECT_EQ(deletions, c.expectedHead == 0 ? 2 : 1);
            if (c.expectedHead == 0)
            {
                EXPECT_FALSE(head);
            }
            else
            {
                ASSERT_TRUE(head);
                EXPECT_EQ(head->_id, c.expectedHead);
                // Node 1 is gone, so head is the only owner left of node 2.
                EXPECT_EQ(head->getReferenceCount(), 1);
            }
        }
        // Leaving the scope, head releases node 2, so every case ends with both nodes deleted.
        EXPECT_EQ(deletions, 2);
    }
}

TEST(DataPtrTest, CursorOverABuffer)
{
    char buffer[16];
    mvl::DataPtr cursor;
    EXPECT_EQ(cursor.getData(), nullptr);
    EXPECT_EQ(cursor.getSize(), 0u);
    cursor.init(buffer, sizeof(buffer));
    cursor.setPos(5);
    EXPECT_EQ(cursor.getPos(), 5u);
    // Re-initialising sets the position back to 0.
    cursor.init(buffer + 1, 3);
    EXPECT_EQ(cursor.getData(), buffer + 1);
    EXPECT_EQ(cursor.getSize(), 3u);
    EXPECT_EQ(cursor.getPos(), 0u);
    cursor.reset();
    EXPECT_EQ(cursor.getData(), nullptr);
    EXPECT_EQ(cursor.getPos(), 0u);
}

} // namespace
