// Mutexes, condition variables and condition locks over POSIX threads.
#include "mvlCore/system/thread/mvlMutex.h"

#include "mvlCore/system/debug/mvlAssert.h"

#include <cerrno>

namespace mvl
{

// Uses default attributes; true only when pthread_mutex_init returns 0, so the caller must check
// before locking.
bool createMutex(mutexdef_t& mutex)
{
    return pthread_mutex_init(&mutex._mutex, nullptr) == 0;
}

void destroyMutex(mutexdef_t& mutex)
{
    int returnCode = pthread_mutex_destroy(&mutex._mutex);
    MVL_ASSERT(returnCode == 0);
}

void lock(mutexdef_t& mutex)
{
    int returnCode = pthread_mutex_lock(&mutex._mutex);
    MVL_ASSERT(returnCode == 0);
}

// Returns at once: false when another thread holds the mutex or the call fails for any other
// reason.
bool trylock(mutexdef_t& mutex)
{
    return pthread_mutex_trylock(&mutex._mutex) == 0;
}

void unlock(mutexdef_t& mutex)
{
    int returnCode = pthread_mutex_unlock(&mutex._mutex);
    MVL_ASSERT(returnCode == 0);
}

bool createConditionVar(conditionvardef_t& condition)
{
    return pthread_cond_init(&condition._condition, nullptr) == 0;
}

void destroyConditionVar(conditionvardef_t& condition)
{
    int returnCode = pthread_cond_destroy(&condition._condition);
    MVL_ASSERT(returnCode == 0);
}

void notifyOne(conditionvardef_t& condition)
{
    int returnCode = pthread_cond_signal(&condition._condition);
    MVL_ASSERT(returnCode == 0);
}

void notifyAll(conditionvardef_t& condition)
{
    int returnCode = pthread_cond_broadcast(&condition._condition);
    MVL_ASSERT(returnCode == 0);
}

// Locks the mutex and keeps it locked until destroyConditionLock, so the lock is held for exactly
// the span between these two calls, which wait and waitFor need.
void createConditionLock(conditionlockdef_t& condlock, mutexdef_t& mutex)
{
    condlock._mutexPtr = &mutex;
    lock(mutex);
}

void destroyConditionLock(conditionlockdef_t& condlock)
{
    MVL_ASSERT(condlock._mutexPtr != NULL);
    unlock(*condlock._mutexPtr);
    condlock._mutexPtr = nullptr;
}

// The mutex must be held through the condition lock; the wait may return without a notify, so
// callers recheck their condition in a loop.
void wait(conditionvardef_t& condition, conditionlockdef_t& condlock)
{
    MVL_ASSERT(condlock._mutexPtr != NULL);
    int returnCode = pthread_cond_wait(&condition._condition, &condlock._mutexPtr->_mutex);
    MVL_ASSERT(returnCode == 0);
}

// One carry is enough because `now.tv_nsec` is below one second: 5 s 900000000 ns plus 1250 ms
// gives 6 s 1150000000 ns, which becomes 7 s 150000000 ns.
timespec addMillisecondsToTime(const timespec& now, unsigned int ms)
{
    timespec deadline = now;
    deadline.tv_sec += static_cast<time_t>(ms / 1000);
    deadline.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L)
    {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    return deadline;
}

// Reads CLOCK_REALTIME because a condition variable made with null attributes measures its
// deadline on that clock; returns 0 when notified or ETIMEDOUT.
int waitFor(conditionvardef_t& condition, conditionlockdef_t& condlock, unsigned int ms)
{
    MVL_ASSERT(condlock._mutexPtr != NULL);
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    timespec deadline = addMillisecondsToTime(now, ms);
    int returnCode =
        pthread_cond_timedwait(&condition._condition, &condlock._mutexPtr->_mutex, &deadline);
    MVL_ASSERT(returnCode == 0 || returnCode == ETIMEDOUT);
    return returnCode;
}

// A mutex that cannot be created is a fatal assertion here rather than a returned error.
Mutex::Mutex()
{
    bool created = createMutex(_mutex);
    MVL_ASSERT(created);
}

Mutex::~Mutex()
{
    destroyMutex(_mutex);
}

ConditionVar::ConditionVar()
{
    bool created = createConditionVar(_condition);
    MVL_ASSERT(created);
}

ConditionVar::~ConditionVar()
{
    destroyConditionVar(_condition);
}

} // namespace mvl
