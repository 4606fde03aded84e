// Thread slots, tasks and their stacks, processor counts and fatal misuse of threads and barriers.
#include "mvlCore/system/thread/mvlThreading.h"

#include "mvlCore/system/thread/mvlSynchroBarrier.h"

#include <csignal>
#include <gtest/gtest.h>
#include <limits.h>

namespace
{

// Filled in by the thread entry, so after the join the test can see that the entry ran and which
// id it ran under.
struct ThreadRecord
{
    int value = 0;
    mvl::threadid_t seenId = 0;
};

// The entry handed to createThread; its argument is the ThreadRecord given at creation.
void recordThread(void* arg)
{
    ThreadRecord* record = static_cast<ThreadRecord*>(arg);
    record->value = 42;
    // This id is compared, after the join, with the id that createThread stored in the slot.
    record->seenId = mvl::getCurrentThreadId();
}

TEST(ThreadTest, CreateRunsEntryAndJoinFreesTheSlot)
{
    mvl::threaddef_t threadDef;
    ThreadRecord record;
    // A 256 KiB stack; the slot must keep exactly that size in _stackSize.
    ASSERT_TRUE(mvl::createThread(threadDef, recordThread, &record, 256 * 1024));
    EXPECT_EQ(threadDef._arg, &record);
    EXPECT_EQ(threadDef._stackSize, 256u * 1024u);
    mvl::threadid_t id = threadDef._id;
    EXPECT_NE(id, 0u);

    // The record is read only after the join, so the thread's writes are finished. Joining must
    // also clear _arg and _id, which marks the slot as free.
    ASSERT_TRUE(mvl::joinThread(threadDef));
    EXPECT_EQ(record.value, 42);
    EXPECT_EQ(record.seenId, id);
    // The converted id is expected to be the plain integer value of the id.
    EXPECT_EQ(mvl::convertThreadId(id), static_cast<uint64_t>(id));
    EXPECT_EQ(threadDef._arg, nullptr);
    EXPECT_EQ(threadDef._id, 0u);

    // The freed slot takes a new thread; a free slot has nothing to join.
    ASSERT_TRUE(mvl::createThread(threadDef, recordThread, &record, 0));
    EXPECT_TRUE(mvl::joinThread(threadDef));
    // A second join on the slot that was just freed has no thread to wait for, so it returns
    // false.
    EXPECT_FALSE(mvl::joinThread(threadDef));
}

TEST(ThreadTest, RefusedStackSizeLeavesTheSlotFree)
{
    mvl::threaddef_t threadDef;
    ThreadRecord record;
    // A stack one byte below PTHREAD_STACK_MIN is refused. The slot must stay free, and the entry
    // must never run, so value stays 0.
    EXPECT_FALSE(mvl::createThread(threadDef, recordThread, &record, PTHREAD_STACK_MIN - 1));
    EXPECT_EQ(threadDef._arg, nullptr);
    EXPECT_EQ(threadDef._id, 0u);
    EXPECT_EQ(record.value, 0);
}

// A task that measures the stack of the thread it runs on.
class StackMeasuringTask : public mvl::TaskBase
{
public:
    // Reads the real stack size of the calling thread with pthread_getattr_np, a glibc extension,
    // so the test can compare it with the size the task asks for.
    void runTask() override
    {
        pthread_attr_t attributes;
        // ASSERT in a void method only returns from runTask, which leaves _measuredStack at 0, so
        // the later equality then fails.
        ASSERT_EQ(pthread_getattr_np(pthread_self(), &attributes), 0);
        pthread_attr_getstacksize(&attributes, &_measuredStack);
        pthread_attr_destroy(&attributes);
    }
    void requestStopTask() override { ++_stopRequests; }
    bool isRunningTask() const override { return false; }
    // 1 MiB (1048576 bytes); startTask is expected to copy this into _stackSize and give the
    // thread exactly that stack.
    size_t getRequiredStackSize() const override { return 1048576; }

    size_t _measuredStack = 0;
    int _stopRequests = 0;
};

TEST(ThreadTest, TaskThreadGetsTheStackTheTaskRequires)
{
    StackMeasuringTask task;
    mvl::threaddef_t threadDef;
    ASSERT_TRUE(mvl::startTask(threadDef, &task));
    EXPECT_EQ(threadDef._stackSize, task.getRequiredStackSize());
    // stopTask must call requestStopTask exactly once and join the thread, so _measuredStack is
    // final when it is read below.
    EXPECT_TRUE(mvl::stopTask(threadDef, &task));
    EXPECT_EQ(task._stopRequests, 1);
    EXPECT_EQ(task._measuredStack, task.getRequiredStackSize());
    EXPECT_EQ(threadDef._arg, nullptr);
}

TEST(ThreadTest, ProcessorCountsAgree)
{
    EXPECT_GE(mvl::getNumCores(), 1);
    EXPECT_EQ(mvl::getSupportedConcurrentThreadCount(),
              static_cast<unsigned int>(mvl::getNumCores()));
    // 5 is just some non-zero start; resetThreadId zeroes the id in place.
    mvl::threadid_t id = 5;
    mvl::resetThreadId(id);
    EXPECT_EQ(id, 0u);
    // These calls are only checked to return without failing.
    mvl::sleep(1);
    mvl::sleepCurrentThread(0);
    mvl::yieldCurrentThread();
}

TEST(ThreadDeathTest, CreatingOnAnOccupiedSlotIsFatal)
{
    mvl::threaddef_t threadDef;
    ThreadRecord record;
    // A non-null _arg is what makes a slot occupied, so no thread needs to be started here.
    threadDef._arg = &record;
    EXPECT_EXIT(mvl::createThread(threadDef, recordThread, &record, 0),
                testing::KilledBySignal(SIGTRAP), "Morvel assert failed: threadDef._arg == NULL");
}

TEST(ThreadDeathTest, StartingANullTaskIsFatal)
{
    EXPECT_EXIT(mvl::TaskBase::startTask(nullptr), testing::KilledBySignal(SIGTRAP),
                "Morvel assert failed: taskToStart != NULL");
}

void waitAtBarrier(void* barrier)
{
    static_cast<mvl::SynchroBarrier*>(barrier)->wait();
}

TEST(SynchroBarrierDeathTest, SettingTheCountWhileThreadsWaitIsFatal)
{
    // Runs inside the death-test child, so both the waiting thread and the fatal assert happen in
    // that process.
    auto setWhileWaiting = []
    {
        mvl::SynchroBarrier barrier;
        mvl::threaddef_t threadDef;
        mvl::createThread(threadDef, waitAtBarrier, &barrier, 0);
        // Spins until the other thread is counted as waiting, so setThreadCount surely runs while
        // a thread is blocked in wait.
        while (barrier.getCurrentThreadsWaiting() == 0)
            mvl::yieldCurrentThread();
        barrier.setThreadCount(2);
    };
    EXPECT_EXIT(setWhileWaiting(), testing::KilledBySignal(SIGTRAP),
                "Morvel assert failed: _currentThreadsWaiting == 0\nBarrier thread count can only "
                "be set, via setThreadCount, when not currently waiting.");
}

} // namespace
