// Spin lock and reader/writer spin lock states on one thread, and their fatal misuse.
#include "mvlCore/system/thread/mvlSpinLock.h"

#include "mvlCore/system/thread/mvlScopedLock.h"

#include <csignal>
#include <gtest/gtest.h>

namespace
{

// The lock word reads 1 while held and 0 when free. A failed trylock returns false at once rather
// than spinning.
TEST(SpinLockTest, TrylockOnHeldLockFailsAtOnceAndUnlockFreesIt)
{
    mvl::spinlockdef_t spinlock;
    ASSERT_TRUE(mvl::createSpinLock(spinlock));
    EXPECT_TRUE(mvl::trylock(spinlock));
    EXPECT_FALSE(mvl::trylock(spinlock));
    EXPECT_EQ(mvl::atomicLoadRelaxed(spinlock._lockedState), 1u);
    mvl::unlock(spinlock);
    EXPECT_EQ(mvl::atomicLoadRelaxed(spinlock._lockedState), 0u);
    // lock on a free word takes it straight away, so the test cannot hang here.
    mvl::lock(spinlock);
    EXPECT_FALSE(mvl::trylock(spinlock));
    mvl::unlock(spinlock);
    mvl::destroySpinLock(spinlock);
}

TEST(SpinLockTest, ScopedLockHoldsTheLockForItsScope)
{
    static mvl::SpinLock staticLock; // constant-initialised: free before any constructor runs
    {
        // The scoped lock takes staticLock for the inner block only; trylock after the block
        // succeeds.
        mvl::ScopedLock<mvl::SpinLock> scoped(staticLock);
        EXPECT_FALSE(staticLock.trylock());
    }
    EXPECT_TRUE(staticLock.trylock());
    staticLock.unlock();
}

// Reader/writer lock attempts from a given lock word: result and the word afterwards.
struct RWCase
{
    // Label printed by SCOPED_TRACE for the failing row.
    const char* name;
    // Raw lock word stored before the attempt, bypassing the lock calls.
    uint32_t before;
    bool (*attempt)(mvl::rwspinlockdef_t&);
    bool taken;
    // Lock word expected after the attempt, whether it succeeded or not.
    uint32_t after;
};

TEST(ReaderWriterSpinLockTest, AttemptsFollowTheLockWord)
{
    // The rows show the word's layout: 1 means a writer holds the lock, 2 means a writer waits,
    // and each reader adds 4. So 6 is one reader with a writer waiting, and a new reader is
    // refused. A writer taking the lock from 2 replaces the waiting mark with 1.
    const RWCase cases[] = {
        {"reader on free lock", 0, mvl::trylockReader, true, 4},
        {"second reader", 4, mvl::trylockReader, true, 8},
        {"reader while writer holds", 1, mvl::trylockReader, false, 1},
        {"reader while writer waits", 2, mvl::trylockReader, false, 2},
        {"reader while writer waits behind readers", 6, mvl::trylockReader, false, 6},
        {"writer on free lock", 0, mvl::trylockWriter, true, 1},
        {"writer takes over its own waiting mark", 2, mvl::trylockWriter, true, 1},
        {"writer while reader holds", 4, mvl::trylockWriter, false, 4},
        {"writer while writer holds", 1, mvl::trylockWriter, false, 1},
    };
    for (const RWCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        mvl::rwspinlockdef_t rwspinlock;
        ASSERT_TRUE(mvl::createReaderWriterSpinLock(rwspinlock));
        // The word is set directly so that states such as a waiting writer can be tested without a
        // second thread.
        rwspinlock._lockedState.store(c.before);
        EXPECT_EQ(c.attempt(rwspinlock), c.taken);
        EXPECT_EQ(mvl::atomicLoadRelaxed(rwspinlock._lockedState), c.after);
        mvl::destroyReaderWriterSpinLock(rwspinlock);
    }
}

// Two readers raise the word to 8 and their unlocks bring it back to 0.
TEST(ReaderWriterSpinLockTest, UnlocksReturnTheWordToFree)
{
    mvl::rwspinlockdef_t rwspinlock;
    mvl::createReaderWriterSpinLock(rwspinlock);
    mvl::lockReader(rwspinlock);
    mvl::lockReader(rwspinlock);
    EXPECT_TRUE(mvl::hasReaderLock(mvl::atomicLoadRelaxed(rwspinlock._lockedState)));
    mvl::unlockReader(rwspinlock);
    mvl::unlockReader(rwspinlock);
    EXPECT_EQ(mvl::atomicLoadRelaxed(rwspinlock._lockedState), 0u);

    mvl::lockWriter(rwspinlock);
    EXPECT_TRUE(mvl::hasWriterLock(mvl::atomicLoadRelaxed(rwspinlock._lockedState)));
    // The word becomes 1 | 2 = 3. unlockWriter must clear the waiting mark as well as the held
    // bit, since the word is 0 afterwards.
    rwspinlock._lockedState.fetch_or(2); // a second writer announces itself
    mvl::unlockWriter(rwspinlock);
    EXPECT_EQ(mvl::atomicLoadRelaxed(rwspinlock._lockedState), 0u);
}

// Unlocking a reader that is not there is fatal, both on a free word and while a writer holds the
// lock. The second check matches only part of the report.
TEST(ReaderWriterSpinLockDeathTest, UnlockReaderWithoutReaderIsFatal)
{
    mvl::rwspinlockdef_t rwspinlock;
    mvl::createReaderWriterSpinLock(rwspinlock);
    EXPECT_EXIT(mvl::unlockReader(rwspinlock), testing::KilledBySignal(SIGTRAP),
                "Morvel assert failed: "
                "hasReaderLock\\(mvl::atomicLoadRelaxed\\(rwspinlock._lockedState\\)\\)");
    // The writer lock is taken in the parent; the child inherits the word 1, which still has no
    // reader.
    mvl::lockWriter(rwspinlock);
    EXPECT_EXIT(mvl::unlockReader(rwspinlock), testing::KilledBySignal(SIGTRAP), "hasReaderLock");
}

} // namespace
