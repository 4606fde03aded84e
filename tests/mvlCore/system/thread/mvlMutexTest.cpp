// Mutexes, condition locks, timed-wait deadlines and time-outs on one thread.
#include "mvlCore/system/thread/mvlMutex.h"

#include "mvlCore/system/thread/mvlScopedLock.h"

#include <cerrno>
#include <csignal>
#include <gtest/gtest.h>

namespace
{

// One row: a start time, the milliseconds to add, and the deadline expected.
struct DeadlineCase
{
    timespec now;
    unsigned int ms;
    timespec deadline;
};

TEST(MutexTest, DeadlineAddsMillisecondsAndKeepsNanosecondsBelowOneSecond)
{
    // 5.6 s + 1500 ms gives 1,100,000,000 ns, which carries into 7 s and 100,000,000 ns. The last
    // row adds 4294967295 ms, which is 4294967 s and 295 ms, to 2 s and 1 ns. It expects 4294969 s
    // and 295,000,001 ns, so the conversion must not overflow 32 bits.
    const DeadlineCase cases[] = {
        {{5, 600000000}, 1500, {7, 100000000}},
        {{0, 0}, 1500, {1, 500000000}},
        {{3, 999999999}, 1, {4, 999999}},
        {{1, 500000000}, 500, {2, 0}},
        {{10, 0}, 0, {10, 0}},
        {{0, 0}, 999, {0, 999000000}},
        {{2, 1}, 4294967295u, {4294969, 295000001}},
    };
    for (const DeadlineCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.now.tv_sec << "." << c.now.tv_nsec << " + " << c.ms);
        timespec deadline = mvl::addMillisecondsToTime(c.now, c.ms);
        EXPECT_EQ(deadline.tv_sec, c.deadline.tv_sec);
        EXPECT_EQ(deadline.tv_nsec, c.deadline.tv_nsec);
    }
}

// trylock from the thread that already holds the mutex fails, so the mutex does not act
// recursively here.
TEST(MutexTest, TrylockFailsOnHeldMutex)
{
    mvl::mutexdef_t mutex;
    ASSERT_TRUE(mvl::createMutex(mutex));
    EXPECT_TRUE(mvl::trylock(mutex));
    EXPECT_FALSE(mvl::trylock(mutex));
    mvl::unlock(mutex);
    {
        // ScopedLock takes the mutex in its constructor and gives it back when the block ends,
        // which the later trylock proves.
        mvl::ScopedLock<mvl::Mutex> scoped(mutex);
        EXPECT_FALSE(mvl::trylock(mutex));
    }
    EXPECT_TRUE(mvl::trylock(mutex));
    mvl::unlock(mutex);
    mvl::destroyMutex(mutex);
}

// Creating a condition lock locks the mutex and records its address. Destroying it unlocks the
// mutex and clears the pointer.
TEST(MutexTest, ConditionLockHoldsTheMutexUntilDestroyed)
{
    mvl::Mutex mutex;
    mvl::conditionlockdef_t condlock;
    mvl::createConditionLock(condlock, mutex.getDefinition());
    EXPECT_EQ(condlock._mutexPtr, &mutex.getDefinition());
    EXPECT_FALSE(mutex.trylock());
    mvl::destroyConditionLock(condlock);
    EXPECT_EQ(condlock._mutexPtr, nullptr);
    EXPECT_TRUE(mutex.trylock());
    mutex.unlock();
}

// Nothing ever signals the condition, so the wait can only end by spurious wake-up or time-out.
// After the time-out the mutex must be locked again.
TEST(MutexTest, TimedWaitWithoutNotificationTimesOutHoldingTheMutex)
{
    mvl::Mutex mutex;
    mvl::ConditionVar condition;
    mvl::conditionlockdef_t condlock;
    mvl::createConditionLock(condlock, mutex.getDefinition());
    int result;
    do
        result = condition.waitFor(condlock, 5);
    while (result == 0); // a spurious wake-up waits again
    EXPECT_EQ(result, ETIMEDOUT);
    // trylock failing shows the wait returned with the mutex re-acquired.
    EXPECT_FALSE(mutex.trylock());
    mvl::destroyConditionLock(condlock);
}

// A default-constructed condition lock has no mutex, so destroying it trips the null check.
TEST(MutexDeathTest, ReleasingAnEmptyConditionLockIsFatal)
{
    mvl::conditionlockdef_t condlock;
    EXPECT_EXIT(mvl::destroyConditionLock(condlock), testing::KilledBySignal(SIGTRAP),
                "Morvel assert failed: condlock._mutexPtr != NULL");
}

TEST(MutexDeathTest, UnlockingAMutexNotHeldIsFatal)
{
    // A default mutex does not check ownership; an error-checking one does, and its refusal is
    // what the assertion reports.
    mvl::mutexdef_t mutex;
    // With PTHREAD_MUTEX_ERRORCHECK, pthread_mutex_unlock reports an error when the calling thread
    // does not own the mutex. mvl::unlock asserts on that non-zero return.
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_ERRORCHECK);
    pthread_mutex_init(&mutex._mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
    EXPECT_EXIT(mvl::unlock(mutex), testing::KilledBySignal(SIGTRAP),
                "Morvel assert failed: returnCode == 0");
    // Only the child process died; in the parent the mutex is still unlocked and is destroyed
    // normally.
    mvl::destroyMutex(mutex);
}

} // namespace
