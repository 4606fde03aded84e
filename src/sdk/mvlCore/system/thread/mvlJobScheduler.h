// Runs short jobs on a fixed set of worker threads, each job tracked through a preallocated slot.
#pragma once

#include "mvlCore/mvlExport.h"
#include "mvlCore/system/thread/mvlJobProcessor.h"
#include "mvlCore/system/thread/mvlThreading.h"

#include <cstdint>

namespace mvl
{

/// Identifies a submitted job: the index of its job slot.
using jobid_t = uint32_t;
/// The id that stands for no job.
constexpr jobid_t kInvalidJobId = 0xFFFFFFFFu;
/// False for kInvalidJobId.
inline bool isValidJobId(jobid_t id)
{
    return id != kInvalidJobId;
}

/// Hands jobs (a function and its argument) to its workers in turn, regardless of their load. A
/// job's id is the index of a job slot; the slot stays taken until `releaseJobRequest`, so the
/// submitter can query the job's state and times. Everything is allocated by `initialize`;
/// submitting allocates nothing.
///
/// Thread rules: `initialize`, `uninitialize`, `requestJobProcessing`, `releaseJobRequest` and the
/// queries are called from one thread at a time (the submitter); jobs must not call them.
class MVL_API JobScheduler
{
public:
    JobScheduler();
    /// `uninitialize` must have been called (fatal assertion otherwise).
    ~JobScheduler();
    JobScheduler(const JobScheduler&) = delete;
    JobScheduler& operator=(const JobScheduler&) = delete;

    /// Starts `workerCount` (at least 1) worker threads and `jobRequestCountMax` job slots (a power
    /// of two, at least 2). Returns once every worker runs, so jobs may be submitted and
    /// `uninitialize` called at once. Returns true; bad arguments, a second call or a worker that
    /// cannot start are fatal assertions.
    bool initialize(unsigned int workerCount, unsigned int jobRequestCountMax);
    /// Stops every worker (each finishes the job it is running; queued jobs are dropped), waits
    /// for their threads to end and frees everything. Does nothing when not initialised.
    void uninitialize();

    /// Queues function(argument) on the next worker in turn and sets `id`. Returns false when no
    /// job slot is free or the scheduler is not initialised. Waits while that worker's queue is
    /// full. `function` must not be null.
    bool requestJobProcessing(void (*function)(void*), void* argument, jobid_t& id);
    /// True while the job's function runs.
    bool isJobRunning(jobid_t id) const;
    /// True once the job's function has returned; everything it wrote is then visible. A thread
    /// that polls it should yield between polls: a waiter spinning on one core can keep the worker
    /// it waits for from being scheduled there for a whole time slice.
    bool isJobDone(jobid_t id) const;
    /// Monotonic clock time in nanoseconds when the job started / ended; the job must be done.
    uint64_t getJobStartTime(jobid_t id) const;
    uint64_t getJobEndTime(jobid_t id) const;
    /// The worker the job was given to; asked only while the slot is taken. A released slot
    /// records -1, but it is linked into the free list, and asking for it while other free slots
    /// follow it there is a fatal assertion.
    int32_t getJobWorkerIndex(jobid_t id) const;
    /// Frees the slot of a done job for reuse; its flags keep their values until then. Returns
    /// false and changes nothing when the job is not done. Releasing a slot twice is fatal.
    bool releaseJobRequest(jobid_t id);
    /// True when a job slot is free.
    bool canProcessJob() const;

    /// Number of workers and of job slots (0 when not initialised).
    unsigned int getWorkerCount() const { return _workerCount; }
    unsigned int getJobRequestCountMax() const { return _jobBufferCount; }

private:
    /// A job slot's bookkeeping on the submitting side; free requests form a list.
    struct jobrequest_t
    {
        uint32_t _jobIndex;
        int32_t _workerIndex; ///< -1 while free
        jobrequest_t* _next;  ///< next free request
    };

    uint32_t _workerCount;
    threaddef_t* _threads;
    JobProcessor* _workers;
    uint32_t _jobBufferCount;
    jobdef_t* _jobBuffer;
    jobrequest_t* _requestBuffer;
    uint32_t _nextWorker;
    jobrequest_t* _availableRequest;
};

} // namespace mvl
