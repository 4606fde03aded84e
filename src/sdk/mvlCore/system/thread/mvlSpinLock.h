// Spin locks and reader/writer spin locks: short critical sections that never sleep in the kernel.
#pragma once

#include "mvlCore/mvlExport.h"
#include "mvlCore/system/thread/mvlAtomic.h"

namespace mvl
{

/// A spin lock word: 0 free, 1 held. Not recursive. Zero-initialised storage is an unlocked lock.
struct spinlockdef_t
{
    atomic32_t _lockedState{0};
};

/// A reader/writer spin lock word: bit 0 a writer holds the lock, bit 1 a writer waits, bits 2-31
/// the number of readers (4 per reader). A waiting writer keeps new readers out.
struct rwspinlockdef_t
{
    atomic32_t _lockedState{0};
};

/// Makes the lock free; returns true.
MVL_API bool createSpinLock(spinlockdef_t& spinlock);
/// Nothing to release.
MVL_API void destroySpinLock(spinlockdef_t& spinlock);
/// Takes the lock if it is free, without waiting; true when taken.
MVL_API bool trylock(spinlockdef_t& spinlock);
/// Takes the lock, yielding the thread between attempts.
MVL_API void lock(spinlockdef_t& spinlock);
/// Releases the lock held by the caller.
MVL_API void unlock(spinlockdef_t& spinlock);

/// Whether a reader/writer lock word shows a writer holding the lock.
inline bool hasWriterLock(uint32_t lockedState)
{
    return (lockedState & 1u) != 0;
}
/// Whether a reader/writer lock word shows at least one reader.
inline bool hasReaderLock(uint32_t lockedState)
{
    return lockedState > 3u;
}

/// Makes the lock free; returns true.
MVL_API bool createReaderWriterSpinLock(rwspinlockdef_t& rwspinlock);
/// Nothing to release.
MVL_API void destroyReaderWriterSpinLock(rwspinlockdef_t& rwspinlock);
/// Takes the write lock if nobody holds the lock, without waiting; true when taken.
MVL_API bool trylockWriter(rwspinlockdef_t& rwspinlock);
/// Takes the write lock; while waiting it announces itself so that no new reader gets in.
MVL_API void lockWriter(rwspinlockdef_t& rwspinlock);
/// Releases the write lock (and the waiting mark, which a still-waiting writer sets again).
MVL_API void unlockWriter(rwspinlockdef_t& rwspinlock);
/// Takes a read lock unless a writer holds or waits for the lock; true when taken.
MVL_API bool trylockReader(rwspinlockdef_t& rwspinlock);
/// Takes a read lock, yielding the thread between attempts.
MVL_API void lockReader(rwspinlockdef_t& rwspinlock);
/// Releases a read lock; fatal assertion when no reader holds the lock.
MVL_API void unlockReader(rwspinlockdef_t& rwspinlock);

/// A spin lock object, free at construction (constant-initialised, so usable from static
/// constructors of other files).
class SpinLock
{
public:
    using Definition = spinlockdef_t;

    constexpr SpinLock() = default;
    SpinLock(const SpinLock&) = delete;
    SpinLock& operator=(const SpinLock&) = delete;

    bool trylock() { return mvl::trylock(_spinlock); }
    void lock() { mvl::lock(_spinlock); }
    void unlock() { mvl::unlock(_spinlock); }
    spinlockdef_t& getDefinition() { return _spinlock; }

private:
    spinlockdef_t _spinlock;
};

} // namespace mvl
