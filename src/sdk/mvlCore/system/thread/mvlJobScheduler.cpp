// Job scheduler: worker start and stop, round-robin dispatch and the job slots.
#include "mvlCore/system/thread/mvlJobScheduler.h"

#include "mvlCore/system/debug/mvlAssert.h"

// MVL_ASSERT for conditions whose natural spelling compares a signed with an unsigned number:
// `cond` is tested, `text` is what the report names.
#define MVL_JOB_ASSERT_AS(cond, text)                                                              \
    do                                                                                             \
    {                                                                                              \
        if (__builtin_expect(!(cond), 0))                                                          \
        {                                                                                          \
            ::mvl::assertFailedOutput(text, __FILE__, __FUNCTION__, __LINE__, nullptr);            \
            ::mvl::showCallStack();                                                                \
            ::mvl::fatalStop();                                                                    \
        }                                                                                          \
    } while (0)

namespace mvl
{

JobScheduler::JobScheduler()
    : _workerCount(0), _threads(nullptr), _workers(nullptr), _jobBufferCount(0),
      _jobBuffer(nullptr), _requestBuffer(nullptr), _nextWorker(0), _availableRequest(nullptr)
{
}

JobScheduler::~JobScheduler()
{
    MVL_ASSERT(_threads == NULL);
    MVL_ASSERT(_workers == NULL);
    MVL_ASSERT(_jobBuffer == NULL);
    MVL_ASSERT(_requestBuffer == NULL);
    MVL_ASSERT(_availableRequest == NULL);
}

bool JobScheduler::initialize(unsigned int workerCount, unsigned int jobRequestCountMax)
{
    MVL_ASSERT_MSG(_threads == NULL, "The job scheduler is already initialised.");
    MVL_ASSERT(workerCount >= 1);
    MVL_ASSERT(jobRequestCountMax >= 2 && (jobRequestCountMax & (jobRequestCountMax - 1)) == 0);

    _workerCount = workerCount;
    _threads = new threaddef_t[workerCount](); // value-initialised slots are free
    _workers = new JobProcessor[workerCount];

    _jobBufferCount = jobRequestCountMax;
    _jobBuffer = new jobdef_t[jobRequestCountMax]();
    _requestBuffer = new jobrequest_t[jobRequestCountMax];

    for (unsigned int i = 0; i < workerCount; ++i)
    {
        const bool workerIsSetup = _workers[i].initialize(jobRequestCountMax);
        MVL_ASSERT(workerIsSetup);
        const bool started = startTask(_threads[i], &_workers[i]);
        MVL_ASSERT(started);
    }

    for (unsigned int jobIndex = 0; jobIndex < jobRequestCountMax; ++jobIndex)
    {
        jobrequest_t& request = _requestBuffer[jobIndex];
        request._jobIndex = jobIndex;
        request._workerIndex = -1;
        const unsigned int nextIndex = jobIndex + 1;
        if (nextIndex == jobRequestCountMax)
        {
            request._next = nullptr;
        }
        else
        {
            MVL_ASSERT(nextIndex < jobRequestCountMax);
            request._next = &_requestBuffer[nextIndex];
        }
    }

    _nextWorker = 0;
    _availableRequest = &_requestBuffer[0];

    // A worker asserts that it runs when it is given a job or asked to stop: wait until each one
    // has entered its loop, so that both are safe as soon as this returns.
    for (unsigned int i = 0; i < workerCount; ++i)
    {
        while (!_workers[i].isRunningTask())
        {
            yieldCurrentThread();
        }
    }
    return true;
}

void JobScheduler::uninitialize()
{
    if (_threads == nullptr)
    {
        return;
    }
    _availableRequest = nullptr;

    // Ask every worker first so that their last polls overlap, then wait for each thread.
    for (unsigned int i = 0; i < _workerCount; ++i)
    {
        _workers[i].requestStopTask();
    }
    for (unsigned int i = 0; i < _workerCount; ++i)
    {
        const bool stopped = joinThread(_threads[i]);
        MVL_ASSERT(stopped);
        _workers[i].uninitialize();
    }

    delete[] _threads;
    _threads = nullptr;
    delete[] _workers;
    _workers = nullptr;
    delete[] _jobBuffer;
    _jobBuffer = nullptr;
    delete[] _requestBuffer;
    _requestBuffer = nullptr;
    _workerCount = 0;
    _jobBufferCount = 0;
    _nextWorker = 0;
}

bool JobScheduler::requestJobProcessing(void (*function)(void*), void* argument, jobid_t& id)
{
    if (_availableRequest == nullptr)
    {
        return false;
    }
    MVL_ASSERT(function != NULL);

    const uint32_t workerIndex = _nextWorker;
    _nextWorker = workerIndex + 1 == _workerCount ? 0 : workerIndex + 1;
    MVL_ASSERT(workerIndex < _workerCount);

    MVL_ASSERT(_availableRequest != NULL);
    jobrequest_t& request = *_availableRequest;
    _availableRequest = request._next;
    request._workerIndex = int32_t(workerIndex);
    request._next = nullptr;
    const uint32_t jobIndex = request._jobIndex;
    MVL_ASSERT(jobIndex < _jobBufferCount);

    // The queue publishes the job with release order, so plain stores are enough here.
    jobdef_t& job = _jobBuffer[jobIndex];
    job._isRunning.store(0, std::memory_order_relaxed);
    job._isDone.store(0, std::memory_order_relaxed);
    job._function = function;
    job._argument = argument;

    JobProcessor& worker = _workers[workerIndex];
    while (!worker.enqueueJob(&job))
    {
        yieldCurrentThread();
    }

    id = jobIndex;
    return true;
}

bool JobScheduler::isJobRunning(jobid_t id) const
{
    const uint32_t jobIndex = id;
    MVL_ASSERT(jobIndex < _jobBufferCount);
    return atomicLoadAcquireBool(_jobBuffer[jobIndex]._isRunning);
}

bool JobScheduler::isJobDone(jobid_t id) const
{
    const uint32_t jobIndex = id;
    MVL_ASSERT(jobIndex < _jobBufferCount);
    return atomicLoadAcquireBool(_jobBuffer[jobIndex]._isDone);
}

uint64_t JobScheduler::getJobStartTime(jobid_t id) const
{
    const uint32_t jobIndex = id;
    MVL_ASSERT(jobIndex < _jobBufferCount);
    const jobdef_t& job = _jobBuffer[jobIndex];
    MVL_ASSERT(atomicLoadAcquireBool(job._isRunning) == false);
    MVL_ASSERT(atomicLoadAcquireBool(job._isDone) == true);
    return job._startTime;
}

uint64_t JobScheduler::getJobEndTime(jobid_t id) const
{
    const uint32_t jobIndex = id;
    MVL_ASSERT(jobIndex < _jobBufferCount);
    const jobdef_t& job = _jobBuffer[jobIndex];
    MVL_ASSERT(atomicLoadAcquireBool(job._isRunning) == false);
    MVL_ASSERT(atomicLoadAcquireBool(job._isDone) == true);
    return job._endTime;
}

int32_t JobScheduler::getJobWorkerIndex(jobid_t id) const
{
    const uint32_t jobIndex = id;
    MVL_ASSERT(jobIndex < _jobBufferCount);
    const jobrequest_t& jobRequest = _requestBuffer[jobIndex];
    MVL_ASSERT(jobRequest._jobIndex == jobIndex);
    MVL_ASSERT(jobRequest._next == NULL);
    return jobRequest._workerIndex;
}

bool JobScheduler::releaseJobRequest(jobid_t id)
{
    const uint32_t jobIndex = id;
    // Checked before the job is read: an id from nowhere must not index outside the slots.
    MVL_ASSERT(jobIndex < _jobBufferCount);
    if (!atomicLoadAcquireBool(_jobBuffer[jobIndex]._isDone))
    {
        return false;
    }
    jobrequest_t& request = _requestBuffer[jobIndex];
    MVL_ASSERT(request._jobIndex == jobIndex);
    // A released request has worker index -1: releasing it again would link it into the free
    // list twice and hand its slot to two jobs.
    MVL_JOB_ASSERT_AS(request._workerIndex >= 0 && uint32_t(request._workerIndex) < _workerCount,
                      "request._workerIndex < _workerCount");
    MVL_ASSERT(request._next == NULL);
    request._workerIndex = -1;
    request._next = _availableRequest;
    _availableRequest = &request;
    return true;
}

bool JobScheduler::canProcessJob() const
{
    return _availableRequest != nullptr;
}

} // namespace mvl
