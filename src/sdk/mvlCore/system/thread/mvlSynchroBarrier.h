// A reusable barrier at which a fixed number of threads meet before any of them goes on.
#pragma once

#include "mvlCore/mvlExport.h"
#include "mvlCore/system/thread/mvlMutex.h"

#include <cstdint>

namespace mvl
{

/// Threads calling `wait` block until `setThreadCount` threads have arrived or `launch` is called;
/// then all of the round go on and later arrivals form the next round. Thread-safe.
class MVL_API SynchroBarrier
{
public:
    SynchroBarrier();
    ~SynchroBarrier();
    SynchroBarrier(const SynchroBarrier&) = delete;
    SynchroBarrier& operator=(const SynchroBarrier&) = delete;

    /// Number of threads that open the barrier (0: only `launch` opens it). Fatal assertion while
    /// threads wait.
    void setThreadCount(unsigned int threadCount);
    /// Arrives at the barrier and blocks until the round is launched. True unless waiting failed.
    bool wait();
    /// Opens the barrier for every thread of the current round.
    void launch();
    /// Number of threads waiting in the current round (0 if the mutex cannot be taken).
    unsigned int getCurrentThreadsWaiting();

private:
    void launchLocked();

    unsigned int _threadCount = 0;
    unsigned int _currentThreadsWaiting = 0;
    unsigned int _currentCondition = 0;
    // Counts launched rounds, so that a waiter tells a launch from a spurious wake-up even when the
    // condition index has flipped back by the time it runs again.
    uint32_t _launchedRounds = 0;
    mutexdef_t _mutex;
    conditionvardef_t _conditions[2];
};

} // namespace mvl
