// Mutexes, condition variables and condition locks over POSIX threads.
#pragma once

#include "mvlCore/mvlExport.h"

#include <ctime>
#include <pthread.h>

namespace mvl
{

/// A non-recursive mutex with default attributes. Create before use, destroy after.
struct mutexdef_t
{
    pthread_mutex_t _mutex;
};

/// A condition variable with default attributes (timed waits use the realtime clock).
struct conditionvardef_t
{
    pthread_cond_t _condition;
};

/// A mutex held for condition waits: `_mutexPtr` is the locked mutex, null when released.
struct conditionlockdef_t
{
    mutexdef_t* _mutexPtr = nullptr;
};

/// Initialises the mutex; false when the system refuses.
MVL_API bool createMutex(mutexdef_t& mutex);
/// Releases the mutex (fatal assertion on failure, such as a held mutex).
MVL_API void destroyMutex(mutexdef_t& mutex);
/// Takes the mutex, sleeping while another thread holds it. Not recursive.
MVL_API void lock(mutexdef_t& mutex);
/// Takes the mutex if it is free; true when taken.
MVL_API bool trylock(mutexdef_t& mutex);
/// Releases the mutex held by the caller (fatal assertion on failure).
MVL_API void unlock(mutexdef_t& mutex);

/// Initialises the condition variable; false when the system refuses.
MVL_API bool createConditionVar(conditionvardef_t& condition);
/// Releases the condition variable; no thread may wait on it.
MVL_API void destroyConditionVar(conditionvardef_t& condition);
/// Wakes one waiting thread, if any.
MVL_API void notifyOne(conditionvardef_t& condition);
/// Wakes every waiting thread.
MVL_API void notifyAll(conditionvardef_t& condition);

/// Locks `mutex` and records it in the condition lock.
MVL_API void createConditionLock(conditionlockdef_t& condlock, mutexdef_t& mutex);
/// Unlocks the recorded mutex and clears the record (fatal assertion when none is recorded).
MVL_API void destroyConditionLock(conditionlockdef_t& condlock);
/// Releases the lock's mutex, waits for a notification and takes the mutex again. Wake-ups can be
/// spurious: wait in a loop over the awaited state.
MVL_API void wait(conditionvardef_t& condition, conditionlockdef_t& condlock);
/// `wait` for at most `ms` milliseconds of realtime clock. Returns 0 when notified (or woken
/// spuriously) and ETIMEDOUT when the time ran out.
MVL_API int waitFor(conditionvardef_t& condition, conditionlockdef_t& condlock, unsigned int ms);

/// The moment `ms` milliseconds after `now`, nanoseconds kept below one second.
MVL_API timespec addMillisecondsToTime(const timespec& now, unsigned int ms);

/// A mutex object: created at construction, destroyed at destruction.
class MVL_API Mutex
{
public:
    using Definition = mutexdef_t;

    Mutex();
    ~Mutex();
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    bool trylock() { return mvl::trylock(_mutex); }
    void lock() { mvl::lock(_mutex); }
    void unlock() { mvl::unlock(_mutex); }
    mutexdef_t& getDefinition() { return _mutex; }

private:
    mutexdef_t _mutex;
};

/// A condition variable object: created at construction, destroyed at destruction.
class MVL_API ConditionVar
{
public:
    ConditionVar();
    ~ConditionVar();
    ConditionVar(const ConditionVar&) = delete;
    ConditionVar& operator=(const ConditionVar&) = delete;

    void notifyOne() { mvl::notifyOne(_condition); }
    void notifyAll() { mvl::notifyAll(_condition); }
    void wait(conditionlockdef_t& condlock) { mvl::wait(_condition, condlock); }
    /// Returns 0 when notified and ETIMEDOUT when the time ran out.
    int waitFor(conditionlockdef_t& condlock, unsigned int ms)
    {
        return mvl::waitFor(_condition, condlock, ms);
    }
    conditionvardef_t& getDefinition() { return _condition; }

private:
    conditionvardef_t _condition;
};

} // namespace mvl
