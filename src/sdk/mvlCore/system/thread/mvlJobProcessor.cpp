// Worker task of the job scheduler.
#include "mvlCore/system/thread/mvlJobProcessor.h"

#include "mvlCore/system/debug/mvlAssert.h"

#include <ctime>

namespace mvl
{

namespace
{

// A worker whose queue runs dry keeps polling for a short while before it falls back to the
// one-millisecond sleep, so that jobs submitted in quick succession do not each wait for the next
// poll: first spinning, then yielding its core so that a busy machine's other threads (the
// submitter above all) can run. While spinning it reads the queue only every quarter microsecond,
// so the submitter can push several jobs before the queue's line moves to the worker's core.
constexpr uint64_t kSpinNanoseconds = 2000;
constexpr uint64_t kSpinPollNanoseconds = 250;
constexpr uint64_t kYieldNanoseconds = 500000;
constexpr unsigned int kIdlePollMilliseconds = 1;

uint64_t monotonicNanoseconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint64_t(now.tv_sec) * 1000000000u + uint64_t(now.tv_nsec);
}

inline void spinWaitHint()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield" ::: "memory");
#endif
}

void processJob(jobdef_t& job)
{
    atomicStoreReleaseBool(job._isRunning, true);
    job._startTime = monotonicNanoseconds();
    job._function(job._argument);
    job._endTime = monotonicNanoseconds();
    atomicStoreReleaseBool(job._isRunning, false);
    atomicStoreReleaseBool(job._isDone, true);
}

} // namespace

JobProcessor::JobProcessor() : _isRunning(0), _isWaiting(0), _stopProcessing(0) {}

JobProcessor::~JobProcessor()
{
    MVL_ASSERT(atomicLoadAcquireBool(_isRunning) == false);
    MVL_ASSERT(atomicLoadAcquireBool(_isWaiting) == false);
    MVL_ASSERT(atomicLoadAcquireBool(_stopProcessing) == false);
}

void JobProcessor::runTask()
{
    MVL_ASSERT(atomicLoadAcquireBool(_isRunning) == false);
    MVL_ASSERT(atomicLoadAcquireBool(_isWaiting) == false);
    MVL_ASSERT(atomicLoadAcquireBool(_stopProcessing) == false);
    atomicStoreReleaseBool(_isRunning, true);

    uint64_t drySince = 0; // when the queue was first seen empty; 0 while jobs keep coming
    while (!atomicLoadAcquireBool(_stopProcessing))
    {
        if (jobdef_t* job = getNextJob())
        {
            processJob(*job);
            drySince = 0;
            continue;
        }
        const uint64_t now = monotonicNanoseconds();
        if (drySince == 0)
        {
            drySince = now;
        }
        const uint64_t dryFor = now - drySince;
        if (dryFor < kSpinNanoseconds)
        {
            const uint64_t nextPoll = now + kSpinPollNanoseconds;
            do
            {
                spinWaitHint();
            } while (monotonicNanoseconds() < nextPoll);
        }
        else if (dryFor < kYieldNanoseconds)
        {
            yieldCurrentThread();
        }
        else
        {
            atomicStoreReleaseBool(_isWaiting, true);
            sleepCurrentThread(kIdlePollMilliseconds);
            atomicStoreReleaseBool(_isWaiting, false);
        }
    }

    atomicStoreReleaseBool(_isRunning, false);
}

void JobProcessor::requestStopTask()
{
    MVL_ASSERT(atomicLoadAcquireBool(_isRunning) == true);
    MVL_ASSERT(atomicLoadAcquireBool(_stopProcessing) == false);
    atomicStoreReleaseBool(_stopProcessing, true);
}

bool JobProcessor::isRunningTask() const
{
    return atomicLoadAcquireBool(_isRunning);
}

size_t JobProcessor::getRequiredStackSize() const
{
    return kStackSize;
}

bool JobProcessor::initialize(size_t queueCapacity)
{
    MVL_ASSERT(atomicLoadAcquireBool(_isRunning) == false);
    return _queue.initialize(queueCapacity);
}

bool JobProcessor::enqueueJob(jobdef_t* job)
{
    MVL_ASSERT(atomicLoadAcquireBool(_isRunning) == true);
    MVL_ASSERT(atomicLoadAcquireBool(_stopProcessing) == false);
    return _queue.tryPushJob(job);
}

jobdef_t* JobProcessor::getNextJob()
{
    jobdef_t* job = nullptr;
    return _queue.tryPopJob(job) ? job : nullptr;
}

void JobProcessor::uninitialize()
{
    MVL_ASSERT(atomicLoadAcquireBool(_isRunning) == false);
    atomicStoreReleaseBool(_stopProcessing, false);
    _queue.uninitialize();
}

bool JobProcessor::isWaiting() const
{
    return atomicLoadAcquireBool(_isWaiting);
}

} // namespace mvl
