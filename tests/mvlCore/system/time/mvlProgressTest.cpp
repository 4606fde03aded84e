// Progress trees: counts, weights, event order, messages, reset and listeners.
#include "mvlCore/system/time/mvlProgress.h"

#include <csignal>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

using mvl::Progress;
using mvl::ProgressEvent;
using mvl::SmartPointer;
using Type = ProgressEvent::Type;

// Indexes the array by the enum value, so kNames must follow the order of ProgressEvent::Type from
// Reset to Failed.
const char* typeName(Type::Value type)
{
    static const char* const kNames[] = {"Reset",   "Started",   "Progressed",
                                         "Message", "Succeeded", "Failed"};
    return kNames[type];
}

// Writes every event it hears into a shared journal as "name Type percentage [message]", so one
// journal shows the order across several progresses.
class Journal : public mvl::IProgressListener
{
public:
    // Keeps a reference, so the vector must outlive the journal.
    explicit Journal(std::vector<std::string>& lines) : _lines(lines) {}
    void onProgressEvent(const ProgressEvent& event) override
    {
        std::string line = std::string(event.getName().c_str()) + " " + typeName(event.getType()) +
                           " " + std::to_string(event.getProgressPercentage());
        if (!event.getMessage().empty())
            line += std::string(" [") + event.getMessage().c_str() + "]";
        _lines.push_back(line);
        // Each event must carry the name of the progress that sent it, even when a parent passes
        // on a child's message.
        EXPECT_EQ(event.getSource()->getName().c_str(), std::string(event.getName().c_str()));
    }

private:
    std::vector<std::string>& _lines;
};

struct ProgressTest : testing::Test
{
    std::vector<std::string> lines;
    // Declared after lines, so it takes a reference to a vector that is already built.
    Journal journal{lines};

    SmartPointer<Progress> make(const char* name)
    {
        SmartPointer<Progress> progress = new Progress(name);
        progress->addListener(&journal);
        return progress;
    }
    // Returns the journal so far and empties it, so each check sees only the events since the last
    // take.
    std::vector<std::string> take()
    {
        std::vector<std::string> taken;
        taken.swap(lines);
        return taken;
    }
};

using Lines = std::vector<std::string>;

TEST_F(ProgressTest, LeafReportsEachRiseOfOnePercentOnce)
{
    SmartPointer<Progress> load = make("load");
    // With a maximum of 10, each step is 10%.
    load->setMaximum(10);
    load->start();
    EXPECT_TRUE(load->isRunning());
    for (int i = 0; i < 5; ++i)
        ++*load;
    EXPECT_EQ(load->getProgressPercentage(), 50u);
    *load += 0;
    *load -= 2; // a fall is not reported
    EXPECT_EQ(load->getProgressPercentage(), 30u);
    *load += 2; // back to 50%: no rise above what listeners last heard
    // The fall and the climb back to 50% add no events.
    EXPECT_EQ(take(), (Lines{"load Started 0", "load Progressed 10", "load Progressed 20",
                             "load Progressed 30", "load Progressed 40", "load Progressed 50"}));
    // Success fills the count up to the maximum, so 100% is reported before Succeeded.
    load->success();
    EXPECT_EQ(load->getCurrent(), 10u);
    EXPECT_FALSE(load->isRunning());
    EXPECT_EQ(take(), (Lines{"load Progressed 100", "load Succeeded 100"}));
}

TEST_F(ProgressTest, MaximumIsTheLargestCountReachedAndCountStopsAtZero)
{
    SmartPointer<Progress> work = make("work");
    // No maximum is set, so the maximum grows with the count and stays at the largest value
    // reached.
    work->start();
    *work += 10;
    *work -= 5;
    EXPECT_EQ(work->getMaximum(), 10u);
    EXPECT_EQ(work->getProgressPercentage(), 50u);
    *work -= 100;
    // The count is clamped at zero rather than wrapping around.
    EXPECT_EQ(work->getCurrent(), 0u);
    EXPECT_EQ(work->getMaximum(), 10u);
    // The postfix forms return the count from before the change: 0, then 1.
    EXPECT_EQ((*work)++, 0u);
    EXPECT_EQ((*work)--, 1u);
    // A decrement at zero stays at zero.
    --*work;
    EXPECT_EQ(work->getCurrent(), 0u);
}

TEST_F(ProgressTest, ChildrenCountAsTheirWeightsAndParentsHearFirst)
{
    SmartPointer<Progress> parent = make("parent");
    SmartPointer<Progress> small = make("small");
    SmartPointer<Progress> large = make("large");
    parent->addChild(small, 1);
    parent->addChild(large, 3);
    EXPECT_EQ(parent->getTodo(), 4u);
    EXPECT_EQ(large->getParent(), parent.get());

    large->setMaximum(2);
    large->start(); // starts the parent, which hears the child's name
    ++*large;
    EXPECT_EQ(parent->getProgressPercentage(), 50u); // ceil(0.5 * 3) of 4
    large->success();
    // Success gives large its full weight of 3, so the parent is at 3 of 4, or 75%.
    EXPECT_EQ(parent->getProgressPercentage(), 75u);
    // For the same change, the parent's events come before the child's. The parent also gets a
    // Message when the child starts and when it succeeds.
    EXPECT_EQ(take(), (Lines{"parent Started 0", "parent Message 0 [large]", "large Started 0",
                             "parent Progressed 50", "large Progressed 50",
                             "parent Message 50 [large succeeded]", "parent Progressed 75",
                             "large Progressed 100", "large Succeeded 100"}));
}

TEST_F(ProgressTest, MessagesAndOutcomesClimbTheTree)
{
    SmartPointer<Progress> root = make("root");
    SmartPointer<Progress> middle = make("middle");
    SmartPointer<Progress> leaf = make("leaf");
    root->addChild(middle, 1);
    middle->addChild(leaf, 1);
    // Starting the leaf also starts middle and root; take drops those events.
    leaf->start();
    take();

    leaf->message("reading");
    // Each level up adds the child's name in front of the message, and the root hears first.
    EXPECT_EQ(take(), (Lines{"root Message 0 [middle : leaf : reading]",
                             "middle Message 0 [leaf : reading]", "leaf Message 0 [reading]"}));

    root->failure("disk full"); // running descendants fail first, each telling its parent
    Lines failed = take();
    // The root's Failed comes last, after its descendants have failed.
    EXPECT_EQ(failed.back(), "root Failed 0 [disk full]");
    EXPECT_NE(std::find(failed.begin(), failed.end(), "leaf Failed 0 [disk full]"), failed.end());
    EXPECT_NE(std::find(failed.begin(), failed.end(), "middle Message 0 [leaf failed]"),
              failed.end());
    EXPECT_FALSE(leaf->isRunning());
    EXPECT_FALSE(middle->isRunning());
}

TEST_F(ProgressTest, SuccessOfAParentCompletesItsRunningChildren)
{
    SmartPointer<Progress> parent = make("parent");
    SmartPointer<Progress> running = make("running");
    SmartPointer<Progress> idle = make("idle");
    parent->addChild(running, 1);
    parent->addChild(idle, 1);
    running->start();
    // The running child is completed with Succeeded. The idle child stays Reset, so only the
    // running child's weight counts: 1 of 2, or 50%.
    parent->success();
    EXPECT_EQ(running->getCurrentEvent().getType(), Type::Succeeded);
    EXPECT_EQ(idle->getCurrentEvent().getType(), Type::Reset);
    EXPECT_EQ(parent->getCurrentEvent().getType(), Type::Succeeded);
    EXPECT_EQ(parent->getProgressPercentage(), 50u); // the idle child never ran
}

TEST_F(ProgressTest, StartedAgainAfterSuccessReportsItsRisesAnew)
{
    SmartPointer<Progress> pass = make("pass");
    pass->setMaximum(2);
    pass->start();
    *pass += 2;
    pass->success();
    take();
    // A new start goes back to 0 and counts rises from there, so 50% is reported again.
    pass->start();
    ++*pass;
    EXPECT_EQ(take(), (Lines{"pass Started 0", "pass Progressed 50"}));
}

// Counts deletions, to see when a progress goes.
struct CountedProgress : Progress
{
    // Keeps the counter by reference, so the counter must outlive the progress.
    explicit CountedProgress(const char* name, int& deleted) : Progress(name), _deleted(deleted) {}
    ~CountedProgress() override { ++_deleted; }
    int& _deleted;
};

TEST_F(ProgressTest, ResetDetachesFromParentWhichKeepsTheWeight)
{
    int deleted = 0;
    SmartPointer<Progress> parent = make("parent");
    Progress* child = new CountedProgress("child", deleted);
    SmartPointer<Progress> grandChild = make("grandChild");
    child->addChild(grandChild, 2);
    parent->addChild(child, 5); // the parent holds the only reference
    child->start();
    // The grandchild had no maximum, so this single step is its whole maximum.
    ++*grandChild;

    child->reset(); // deletes the child once reset is done
    EXPECT_EQ(deleted, 1);
    ASSERT_EQ(parent->getChildCount(), 1u);
    EXPECT_FALSE(parent->getChild(0));
    EXPECT_EQ(parent->getChildWeight(0), 5u);
    EXPECT_EQ(parent->getTodo(), 5u);
    // Deleting the child leaves the grandchild with no parent.
    EXPECT_EQ(grandChild->getParent(), nullptr);

    SmartPointer<Progress> kept = make("kept");
    parent->addChild(kept, 1);
    kept->start();
    kept->reset();
    EXPECT_EQ(kept->getParent(), nullptr);
    EXPECT_EQ(kept->getTodo(), 0u);
    EXPECT_EQ(kept->getCurrentEvent().getType(), Type::Reset);
    EXPECT_EQ(kept->getElapsedTime(), 0.0);
}

TEST_F(ProgressTest, ChildOutlivingItsParentForgetsIt)
{
    SmartPointer<Progress> child = make("child");
    {
        SmartPointer<Progress> parent = make("parent");
        parent->addChild(child, 1);
    }
    EXPECT_EQ(child->getParent(), nullptr);
    child->start(); // would start a deleted parent otherwise
    EXPECT_TRUE(child->isRunning());
}

TEST_F(ProgressTest, ListenersMayLeaveWhileAnEventIsDelivered)
{
    struct Leaver : mvl::IProgressListener
    {
        Progress* progress = nullptr;
        int heard = 0;
        void onProgressEvent(const ProgressEvent&) override
        {
            ++heard;
            // Removes itself from inside its own callback, so event delivery must cope with the
            // listener list changing in the middle of the loop.
            progress->removeListener(this);
        }
    };
    SmartPointer<Progress> task = new Progress("task");
    Leaver leaver;
    leaver.progress = task.get();
    EXPECT_TRUE(task->addListener(&leaver));
    // Duplicate and null listeners are refused.
    EXPECT_FALSE(task->addListener(&leaver));
    EXPECT_FALSE(task->addListener(nullptr));
    EXPECT_TRUE(task->addListener(&journal));
    EXPECT_EQ(task->getListenerCount(), 2u);

    task->start();
    task->message("hello");
    // The leaver heard only Started; the journal still got both events.
    EXPECT_EQ(leaver.heard, 1);
    EXPECT_EQ(take(), (Lines{"task Started 0", "task Message 0 [hello]"}));
    EXPECT_FALSE(task->hasListener(&leaver));
    EXPECT_FALSE(task->removeListener(&leaver));
    EXPECT_TRUE(task->removeListener(&journal));
    task->message("unheard");
    // With no listeners left, nothing is recorded.
    EXPECT_TRUE(lines.empty());
}

TEST_F(ProgressTest, ScopeDrivesAnOptionalProgress)
{
    {
        mvl::ProgressScope nothing(nullptr, 10); // every call is harmless
        nothing.step();
        nothing.message("x");
        nothing.succeed();
    }
    SmartPointer<Progress> task = make("task");
    {
        // A scope with a count of 4 starts the progress, so step(2) reaches 50%.
        mvl::ProgressScope scope(task.get(), 4);
        scope.step(2);
        scope.message("half");
    } // left without an outcome
    // Leaving the scope without succeed fails the progress with the message "aborted".
    EXPECT_EQ(take(), (Lines{"task Started 0", "task Progressed 50", "task Message 50 [half]",
                             "task Failed 50 [aborted]"}));
    {
        mvl::ProgressScope scope(task.get(), 4);
        scope.step(4);
        scope.succeed();
    }
    EXPECT_EQ(task->getCurrentEvent().getType(), Type::Succeeded);
}

TEST(ProgressDeathTest, AProgressCannotBecomeItsOwnDescendant)
{
    SmartPointer<Progress> root = new Progress("root");
    SmartPointer<Progress> child = new Progress("child");
    root->addChild(child, 1);
    // Adding root under its own child would create a cycle, so the assert fires.
    EXPECT_EXIT(child->addChild(root, 1), testing::KilledBySignal(SIGTRAP),
                "progress 'root' would become its own descendant");
    // Adding a progress to itself is the shortest such cycle.
    EXPECT_EXIT(root->addChild(root, 1), testing::KilledBySignal(SIGTRAP), "own descendant");
}

} // namespace
