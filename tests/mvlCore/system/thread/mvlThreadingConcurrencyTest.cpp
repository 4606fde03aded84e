// Locks, condition variables, the barrier and tasks under contention, checked against serial truth.
#include "mvlCore/system/thread/mvlMutex.h"
#include "mvlCore/system/thread/mvlScopedLock.h"
#include "mvlCore/system/thread/mvlSpinLock.h"
#include "mvlCore/system/thread/mvlSynchroBarrier.h"
#include "mvlCore/system/thread/mvlThreadSlot.h"
#include "mvlCore/system/thread/mvlThreading.h"
#include "mvlThreadTestSupport.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace
{

using mvltest::runThreads;

// Four threads each adding 20000 make an expected total of 80000.
constexpr unsigned int kThreads = 4;
constexpr unsigned int kIncrements = 20000;

// The same plain counter is incremented under each lock kind in turn. Any overlap between two
// holders would lose an increment and leave the total below 80000.
TEST(LockConcurrencyTest, EveryLockKindLosesNoIncrement)
{
    struct LockKind
    {
        const char* name;
        // std::function wrappers let one loop body drive spin lock, mutex and writer lock alike.
        std::function<void()> lock;
        std::function<void()> unlock;
    };
    mvl::SpinLock spinlock;
    mvl::Mutex mutex;
    mvl::rwspinlockdef_t rwspinlock;
    // The reader/writer lock is a bare definition and must be created explicitly, unlike the
    // SpinLock and Mutex objects.
    mvl::createReaderWriterSpinLock(rwspinlock);
    const LockKind kinds[] = {
        {"spin lock", [&] { spinlock.lock(); }, [&] { spinlock.unlock(); }},
        {"mutex", [&] { mutex.lock(); }, [&] { mutex.unlock(); }},
        {"writer lock", [&] { mvl::lockWriter(rwspinlock); },
         [&] { mvl::unlockWriter(rwspinlock); }},
    };
    for (const LockKind& kind : kinds)
    {
        SCOPED_TRACE(kind.name);
        unsigned long counter = 0; // plain on purpose: only the lock protects it
        runThreads(kThreads,
                   [&](unsigned int)
                   {
                       for (unsigned int i = 0; i < kIncrements; ++i)
                       {
                           kind.lock();
                           ++counter;
                           kind.unlock();
                       }
                   });
        EXPECT_EQ(counter, static_cast<unsigned long>(kThreads) * kIncrements);
    }
    // After all writer-lock rounds the word must be back to free.
    EXPECT_EQ(mvl::atomicLoadRelaxed(rwspinlock._lockedState), 0u);
}

// Unguarded concurrent push_back would corrupt the vector; each push is made under a scoped spin
// lock.
TEST(LockConcurrencyTest, ScopedSpinLockGuardsASharedList)
{
    mvl::SpinLock spinlock;
    std::vector<unsigned int> values;
    runThreads(kThreads,
               [&](unsigned int index)
               {
                   for (unsigned int i = 0; i < 1000; ++i)
                   {
                       mvl::ScopedLock<mvl::SpinLock> scoped(spinlock);
                       values.push_back(index * 1000 + i);
                   }
               });
    ASSERT_EQ(values.size(), kThreads * 1000u);
    unsigned long sum = 0;
    for (unsigned int value : values)
        sum += value;
    unsigned long n = kThreads * 1000ul;
    // The values are 0 to 3999, each pushed once, so their sum is 4000 * 3999 / 2 = 7,998,000; a
    // lost or doubled push changes it.
    EXPECT_EQ(sum, n * (n - 1) / 2);
}

// Writers bump both halves of the pair inside the writer lock. A reader that ever sees them differ
// got in while a writer was between the two increments.
TEST(ReaderWriterConcurrencyTest, ReadersNeverSeeAHalfWrittenPair)
{
    mvl::rwspinlockdef_t rwspinlock;
    mvl::createReaderWriterSpinLock(rwspinlock);
    unsigned long first = 0;
    unsigned long second = 0;
    std::atomic<unsigned long> tornReads{0};
    std::atomic<unsigned long> reads{0};
    constexpr unsigned int kWriters = 2;
    constexpr unsigned int kWrites = 5000;
    // Six threads: indexes 0 and 1 are writers, indexes 2 to 5 are readers.
    runThreads(6,
               [&](unsigned int index)
               {
                   if (index < kWriters)
                   {
                       for (unsigned int i = 0; i < kWrites; ++i)
                       {
                           mvl::lockWriter(rwspinlock);
                           ++first;
                           ++second;
                           mvl::unlockWriter(rwspinlock);
                       }
                       return;
                   }
                   for (unsigned int i = 0; i < kWrites; ++i)
                   {
                       mvl::lockReader(rwspinlock);
                       if (first != second)
                           ++tornReads;
                       ++reads;
                       mvl::unlockReader(rwspinlock);
                   }
               });
    EXPECT_EQ(tornReads.load(), 0u);
    // Four readers times 5000 reads each is 20000.
    EXPECT_EQ(reads.load(), 4ul * kWrites);
    // Two writers times 5000 writes each is 10000 for each half.
    EXPECT_EQ(first, static_cast<unsigned long>(kWriters) * kWrites);
    EXPECT_EQ(second, first);
    EXPECT_EQ(mvl::atomicLoadRelaxed(rwspinlock._lockedState), 0u);
}

// The main thread holds a reader lock (word 4), so the writer thread's lockWriter can only mark
// itself waiting (bit 2) and spin.
TEST(ReaderWriterConcurrencyTest, WaitingWriterKeepsNewReadersOut)
{
    mvl::rwspinlockdef_t rwspinlock;
    mvl::createReaderWriterSpinLock(rwspinlock);
    mvl::lockReader(rwspinlock);

    std::atomic<bool> writerDone{false};
    mvl::threaddef_t writer;
    ASSERT_TRUE(mvl::createThread(
        writer,
        [](void* arg)
        {
            // The pair is allocated by the main thread; the writer only reads through it.
            auto* state = static_cast<std::pair<mvl::rwspinlockdef_t*, std::atomic<bool>*>*>(arg);
            mvl::lockWriter(*state->first);
            state->second->store(true);
            mvl::unlockWriter(*state->first);
        },
        new std::pair<mvl::rwspinlockdef_t*, std::atomic<bool>*>(&rwspinlock, &writerDone), 0));

    // Wait until the writer has announced itself behind the reader.
    while ((mvl::atomicLoadAcquire(rwspinlock._lockedState) & 2u) == 0)
        mvl::yieldCurrentThread();
    // A waiting writer blocks new readers. The refused trylockReader must not leave a reader count
    // behind, so the word stays 6.
    EXPECT_EQ(mvl::atomicLoadAcquire(rwspinlock._lockedState), 4u | 2u);
    EXPECT_FALSE(mvl::trylockReader(rwspinlock));
    EXPECT_EQ(mvl::atomicLoadAcquire(rwspinlock._lockedState), 4u | 2u);
    // The writer cannot have finished while the reader lock is still held.
    EXPECT_FALSE(writerDone.load());

    // Dropping the only reader lets the waiting writer take the lock and finish.
    mvl::unlockReader(rwspinlock);
    // The pair is fetched back from the thread definition. It is deleted only after the join, when
    // the writer can no longer touch it.
    auto* state = static_cast<std::pair<mvl::rwspinlockdef_t*, std::atomic<bool>*>*>(writer._arg);
    ASSERT_TRUE(mvl::joinThread(writer));
    delete state;
    EXPECT_TRUE(writerDone.load());
    // The writer's unlock must also have cleared its waiting mark.
    EXPECT_EQ(mvl::atomicLoadAcquire(rwspinlock._lockedState), 0u);
}

// Each round has its own arrival counter, so a thread that rushes into the next round cannot
// change the count being checked. A thread released before all three arrived would read less than
// 3.
TEST(SynchroBarrierConcurrencyTest, EachRoundReleasesOnlyWhenAllThreeArrived)
{
    constexpr unsigned int kRounds = 200;
    mvl::SynchroBarrier barrier;
    barrier.setThreadCount(3);
    std::vector<std::atomic<unsigned int>> arrivals(kRounds);
    std::atomic<unsigned int> earlyReleases{0};
    std::atomic<unsigned int> failedWaits{0};
    runThreads(3,
               [&](unsigned int)
               {
                   for (unsigned int round = 0; round < kRounds; ++round)
                   {
                       arrivals[round].fetch_add(1);
                       // A false return from wait counts as a failure, separate from an early
                       // release.
                       if (!barrier.wait())
                           ++failedWaits;
                       if (arrivals[round].load() != 3)
                           ++earlyReleases;
                   }
               });
    EXPECT_EQ(earlyReleases.load(), 0u);
    EXPECT_EQ(failedWaits.load(), 0u);
    // After the last round no thread may still be counted as waiting at the barrier.
    EXPECT_EQ(barrier.getCurrentThreadsWaiting(), 0u);
}

// With no thread count set, waiting threads must stay blocked until launch is called explicitly.
TEST(SynchroBarrierConcurrencyTest, BarrierWithoutCountOpensOnlyByLaunch)
{
    mvl::SynchroBarrier barrier;
    std::atomic<unsigned int> released{0};
    std::vector<mvl::threaddef_t> threads(2);
    struct Arg
    {
        mvl::SynchroBarrier* barrier;
        std::atomic<unsigned int>* released;
    } arg{&barrier, &released};
    for (mvl::threaddef_t& thread : threads)
        ASSERT_TRUE(mvl::createThread(
            thread,
            [](void* p)
            {
                Arg* a = static_cast<Arg*>(p);
                if (a->barrier->wait())
                    a->released->fetch_add(1);
            },
            &arg, 0));
    // Polls until both threads are registered at the barrier, so launch cannot come before either
    // of them waits.
    while (barrier.getCurrentThreadsWaiting() != 2)
        mvl::yieldCurrentThread();
    EXPECT_EQ(released.load(), 0u);
    // launch must release both waiters with wait returning true, so released reaches 2.
    barrier.launch();
    for (mvl::threaddef_t& thread : threads)
        ASSERT_TRUE(mvl::joinThread(thread));
    EXPECT_EQ(released.load(), 2u);
    EXPECT_EQ(barrier.getCurrentThreadsWaiting(), 0u);
}

// Thread 0 produces 20000 items and three threads consume them. Creating a condition lock locks
// the mutex and destroying it unlocks it, so each block between the two runs under the mutex.
TEST(ConditionConcurrencyTest, ConsumersReceiveEveryProducedItemOnce)
{
    mvl::Mutex mutex;
    mvl::ConditionVar condition;
    std::deque<unsigned int> queue;
    bool finished = false;
    unsigned long consumedSum = 0;
    unsigned int consumedCount = 0;
    constexpr unsigned int kItems = 20000;
    constexpr unsigned int kConsumers = 3;
    runThreads(kConsumers + 1,
               [&](unsigned int index)
               {
                   mvl::conditionlockdef_t condlock;
                   if (index == 0)
                   {
                       for (unsigned int i = 1; i <= kItems; ++i)
                       {
                           // Each item is pushed and signalled under the mutex, one item per lock
                           // hold.
                           mvl::createConditionLock(condlock, mutex.getDefinition());
                           queue.push_back(i);
                           condition.notifyOne();
                           mvl::destroyConditionLock(condlock);
                       }
                       // finished is set under the mutex and followed by notifyAll, so every
                       // consumer still waiting wakes and sees it.
                       mvl::createConditionLock(condlock, mutex.getDefinition());
                       finished = true;
                       condition.notifyAll();
                       mvl::destroyConditionLock(condlock);
                       return;
                   }
                   // A consumer holds the mutex for its whole loop, giving it up only inside the
                   // waits.
                   mvl::createConditionLock(condlock, mutex.getDefinition());
                   for (;;)
                   {
                       // The predicate is checked again after every wake-up, since a wait may end
                       // by time-out or spurious wake-up with nothing queued.
                       while (queue.empty() && !finished)
                       {
                           // Alternate plain and timed waits; a time-out just looks again.
                           if (index == 1)
                               condition.wait(condlock);
                           else
                               condition.waitFor(condlock, 1);
                       }
                       // An empty queue here means finished is set. Items queued before finished
                       // are still drained first.
                       if (queue.empty())
                           break;
                       // consumedSum and consumedCount are plain variables shared by all
                       // consumers, safe only because the mutex is held.
                       consumedSum += queue.front();
                       ++consumedCount;
                       queue.pop_front();
                   }
                   mvl::destroyConditionLock(condlock);
               });
    EXPECT_EQ(consumedCount, kItems);
    // The items 1 to 20000 sum to 20000 * 20001 / 2 = 200,010,000, so a lost or doubled item
    // changes the sum.
    EXPECT_EQ(consumedSum, static_cast<unsigned long>(kItems) * (kItems + 1) / 2);
}

// Counts its loop turns until asked to stop.
class CountingTask : public mvl::TaskBase
{
public:
    // _running is raised before the first turn and cleared only after the loop sees the stop
    // request.
    void runTask() override
    {
        mvl::atomicStoreReleaseBool(_running, true);
        while (!mvl::atomicLoadAcquireBool(_stopRequested))
        {
            _turns.fetch_add(1);
            mvl::yieldCurrentThread();
        }
        mvl::atomicStoreReleaseBool(_running, false);
    }
    // Only sets the flag; the loop in runTask notices it on its next turn.
    void requestStopTask() override { mvl::atomicStoreReleaseBool(_stopRequested, true); }
    bool isRunningTask() const override { return mvl::atomicLoadAcquireBool(_running); }
    // Stack size passed to the thread that runs the task: 1 MiB.
    size_t getRequiredStackSize() const override { return 1048576; }

    // 32-bit atomics used as booleans through the bool load and store helpers.
    mvl::atomic32_t _running{0};
    mvl::atomic32_t _stopRequested{0};
    std::atomic<unsigned long> _turns{0};
};

// Waiting for ten turns makes sure the task is inside its loop. isRunningTask being false right
// after stopTask shows that stopTask returns only once the task has ended.
TEST(TaskConcurrencyTest, StopTaskEndsARunningTask)
{
    CountingTask task;
    mvl::threaddef_t threadDef;
    ASSERT_TRUE(mvl::startTask(threadDef, &task));
    while (task._turns.load() < 10)
        mvl::yieldCurrentThread();
    EXPECT_TRUE(task.isRunningTask());
    EXPECT_TRUE(mvl::stopTask(threadDef, &task));
    EXPECT_FALSE(task.isRunningTask());
    // After stopping, the thread definition no longer refers to the task.
    EXPECT_EQ(threadDef._arg, nullptr);
}

// Live threads hold distinct slots; the slots of ended threads go to later threads, so the slots
// in use stay within the number of threads alive at once.
TEST(ThreadSlotConcurrencyTest, LiveThreadsHoldDistinctSlotsThatLaterThreadsReuse)
{
    // All eight threads stay alive until each has its slot, so their slots are held at the same
    // time and must differ.
    constexpr unsigned int kLive = 8;
    std::vector<unsigned int> first(kLive);
    std::atomic<unsigned int> arrived{0};
    runThreads(kLive,
               [&](unsigned int index)
               {
                   first[index] = mvl::getCurrentThreadSlot();
                   // A second query from the same thread must return the slot it already has.
                   EXPECT_EQ(mvl::getCurrentThreadSlot(), first[index]);
                   // Stay alive until all have their slot.
                   arrived.fetch_add(1);
                   while (arrived.load() < kLive)
                       mvl::yieldCurrentThread();
               });
    std::vector<unsigned int> sorted = first;
    std::sort(sorted.begin(), sorted.end());
    // After sorting, any duplicate slot would sit next to its twin, where adjacent_find finds it.
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
    EXPECT_LT(sorted.back(), mvl::kThreadSlotCount);

    // Twenty rounds of eight short-lived threads make 160 threads in all. Without reuse, their
    // slots would climb far beyond the bound checked below.
    for (unsigned int round = 0; round < 20; ++round)
    {
        std::vector<unsigned int> later(kLive);
        runThreads(kLive, [&](unsigned int index) { later[index] = mvl::getCurrentThreadSlot(); });
        for (unsigned int slot : later)
        {
            // This thread and the test runner's own threads may hold a few more slots.
            EXPECT_LT(slot, mvl::kThreadSlotCount);
            EXPECT_LT(slot, kLive + 8u) << "slots of ended threads are not reused";
        }
    }
}

} // namespace
