// Spin locks and reader/writer spin locks: short critical sections that never sleep in the kernel.
#include "mvlCore/system/thread/mvlSpinLock.h"

#include "mvlCore/system/debug/mvlAssert.h"

#include <sched.h>

namespace mvl
{
namespace
{

// Bit 0 marks a writer holding the lock and bit 1 a waiting writer; readers count in steps of
// kOneReader above them, so state 6 is one reader plus a waiting writer.
constexpr uint32_t kWriterLocked = 1u;
constexpr uint32_t kWriterWaiting = 2u;
constexpr uint32_t kWriterBits = kWriterLocked | kWriterWaiting;
constexpr uint32_t kOneReader = 4u;

} // namespace

bool createSpinLock(spinlockdef_t& spinlock)
{
    atomicStoreRelease(spinlock._lockedState, 0u);
    return true;
}

void destroySpinLock(spinlockdef_t&) {}

bool trylock(spinlockdef_t& spinlock)
{
    uint32_t expected = 0;
    return atomicCompareAndSwap(spinlock._lockedState, expected, 1u);
}

void lock(spinlockdef_t& spinlock)
{
    while (!trylock(spinlock))
        sched_yield();
}

void unlock(spinlockdef_t& spinlock)
{
    atomicStoreRelease(spinlock._lockedState, 0u);
}

bool createReaderWriterSpinLock(rwspinlockdef_t& rwspinlock)
{
    atomicStoreRelease(rwspinlock._lockedState, 0u);
    return true;
}

void destroyReaderWriterSpinLock(rwspinlockdef_t&) {}

bool trylockWriter(rwspinlockdef_t& rwspinlock)
{
    uint32_t state = atomicLoadAcquire(rwspinlock._lockedState);
    // Only the waiting bit may be set, so readers or a holding writer make this fail. The swap
    // stores kWriterLocked alone, which also clears the waiting mark: state 6 fails, and once the
    // reader leaves, state 2 becomes 1.
    if ((state & ~kWriterWaiting) != 0)
        return false;
    return atomicCompareAndSwap(rwspinlock._lockedState, state, kWriterLocked);
}

void lockWriter(rwspinlockdef_t& rwspinlock)
{
    for (;;)
    {
        if (trylockWriter(rwspinlock))
            return;
        // After a failed attempt the writer loops until the waiting bit is set, by this thread or
        // another. That bit turns new readers away until the writer gets in.
        uint32_t state = atomicLoadAcquire(rwspinlock._lockedState);
        while ((state & kWriterWaiting) == 0 &&
               !atomicCompareAndSwap(rwspinlock._lockedState, state, state | kWriterWaiting))
        {
        }
        sched_yield();
    }
}

void unlockWriter(rwspinlockdef_t& rwspinlock)
{
    // This is a swap loop rather than a store of 0, because a reader that briefly added kOneReader
    // before backing out must keep its count.
    uint32_t state = atomicLoadRelaxed(rwspinlock._lockedState);
    while (!atomicCompareAndSwap(rwspinlock._lockedState, state, state & ~kWriterBits))
    {
    }
}

bool trylockReader(rwspinlockdef_t& rwspinlock)
{
    if ((atomicLoadAcquire(rwspinlock._lockedState) & kWriterBits) != 0)
        return false;
    // The count rises before the writer bits are checked again, so a concurrent trylockWriter can
    // fail on this short-lived reader.
    uint32_t before = atomicFetchAdd(rwspinlock._lockedState, kOneReader);
    MVL_ASSERT(hasReaderLock(mvl::atomicLoadRelaxed(rwspinlock._lockedState)));
    if ((before & kWriterBits) != 0)
    {
        // A writer came in between the check and the addition: it goes first.
        atomicFetchSub(rwspinlock._lockedState, kOneReader);
        return false;
    }
    return true;
}

void lockReader(rwspinlockdef_t& rwspinlock)
{
    while (!trylockReader(rwspinlock))
        sched_yield();
    MVL_ASSERT(hasWriterLock(mvl::atomicLoadRelaxed(rwspinlock._lockedState)) == false);
}

void unlockReader(rwspinlockdef_t& rwspinlock)
{
    MVL_ASSERT(hasReaderLock(mvl::atomicLoadRelaxed(rwspinlock._lockedState)));
    atomicFetchSub(rwspinlock._lockedState, kOneReader);
}

} // namespace mvl
