// A reusable barrier at which a fixed number of threads meet before any of them goes on.
#include "mvlCore/system/thread/mvlSynchroBarrier.h"

#include "mvlCore/system/debug/mvlAssert.h"

namespace mvl
{

SynchroBarrier::SynchroBarrier()
{
    // Each creation runs even when an earlier one failed, and the single assertion covers all
    // three.
    bool created = createMutex(_mutex);
    created = createConditionVar(_conditions[0]) && created;
    created = createConditionVar(_conditions[1]) && created;
    MVL_ASSERT(created);
}

SynchroBarrier::~SynchroBarrier()
{
    destroyConditionVar(_conditions[1]);
    destroyConditionVar(_conditions[0]);
    destroyMutex(_mutex);
}

void SynchroBarrier::setThreadCount(unsigned int threadCount)
{
    conditionlockdef_t condlock;
    createConditionLock(condlock, _mutex);
    MVL_ASSERT_MSG(_currentThreadsWaiting == 0,
                   "Barrier thread count can only be set, via setThreadCount, when not currently "
                   "waiting.");
    _threadCount = threadCount;
    destroyConditionLock(condlock);
}

bool SynchroBarrier::wait()
{
    conditionlockdef_t condlock;
    createConditionLock(condlock, _mutex);
    ++_currentThreadsWaiting;
    // The arrival that completes the count launches the round and returns without blocking; with a
    // count of 3, the third caller wakes the first two.
    if (_threadCount != 0 && _currentThreadsWaiting >= _threadCount)
    {
        launchLocked();
        destroyConditionLock(condlock);
        return true;
    }

    // Waiters sleep on the current round's condition until _launchedRounds moves past the value
    // seen here. A failed pthread_cond_wait ends the loop and makes wait return false.
    const uint32_t round = _launchedRounds;
    pthread_cond_t& condition = _conditions[_currentCondition]._condition;
    bool waited = true;
    while (waited && _launchedRounds == round)
        waited = pthread_cond_wait(&condition, &_mutex._mutex) == 0;
    destroyConditionLock(condlock);
    return waited;
}

void SynchroBarrier::launch()
{
    conditionlockdef_t condlock;
    createConditionLock(condlock, _mutex);
    launchLocked();
    destroyConditionLock(condlock);
}

unsigned int SynchroBarrier::getCurrentThreadsWaiting()
{
    if (pthread_mutex_lock(&_mutex._mutex) != 0)
        return 0;
    unsigned int waiting = _currentThreadsWaiting;
    pthread_mutex_unlock(&_mutex._mutex);
    return waiting;
}

void SynchroBarrier::launchLocked()
{
    // The count resets for the next round, and flipping _currentCondition makes later arrivals
    // wait on the other variable, so this notifyAll wakes only the round just launched.
    _currentThreadsWaiting = 0;
    ++_launchedRounds;
    notifyAll(_conditions[_currentCondition]);
    _currentCondition ^= 1u;
}

} // namespace mvl
