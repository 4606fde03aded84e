// A worker task that runs the jobs of its own queue, and the job definition it runs.
#pragma once

#include "mvlCore/mvlExport.h"
#include "mvlCore/system/thread/mvlAtomic.h"
#include "mvlCore/system/thread/mvlJobQueue.h"
#include "mvlCore/system/thread/mvlThreading.h"

#include <cstddef>
#include <cstdint>

namespace mvl
{

/// One job: a function, its argument, its times and its state flags. Each job sits on a cache line
/// of its own, so that workers finishing neighbouring jobs do not write to a shared line.
struct alignas(64) jobdef_t
{
    /// Called once on a worker thread with `_argument`.
    void (*_function)(void*);
    void* _argument;
    /// Monotonic clock in nanoseconds, written by the worker; readable once `_isDone` is seen set.
    uint64_t _startTime;
    uint64_t _endTime;
    /// Written with release and read with acquire order: a thread that sees `_isDone` set also
    /// sees everything the job wrote and its times.
    atomic32_t _isRunning;
    atomic32_t _isDone;
};

/// A worker thread body: pops jobs from its queue and runs them one at a time until asked to stop.
/// An idle worker polls its queue every millisecond; there is no wake-up signal. A worker whose
/// queue has just run dry polls closely for half a millisecond first (spinning for 2 us, then
/// yielding its core), so back-to-back jobs do not each wait for the next poll. Its queue has one
/// producer (the submitting thread) and one consumer (the worker).
class MVL_API JobProcessor : public TaskBase
{
public:
    /// Stack size the worker thread is created with, in bytes.
    static constexpr size_t kStackSize = 1048576;

    JobProcessor();
    /// The processor must be stopped (and is expected to be uninitialised).
    ~JobProcessor() override;
    JobProcessor(const JobProcessor&) = delete;
    JobProcessor& operator=(const JobProcessor&) = delete;

    /// Worker thread body: runs queued jobs until `requestStopTask`. Jobs still queued when it
    /// stops are not run.
    void runTask() override;
    /// Asks the running worker to return from `runTask` after its current job.
    void requestStopTask() override;
    /// True from the start of `runTask` until it returns.
    bool isRunningTask() const override;
    /// 1048576 bytes.
    size_t getRequiredStackSize() const override;

    /// Sets up the queue with `queueCapacity` slots (holding one job fewer) while the processor is
    /// stopped. False when the capacity is not a power of two or above 0xFFFFFFFE.
    bool initialize(size_t queueCapacity);
    /// Queues a job for the running worker (producer thread only); false when the queue is full.
    bool enqueueJob(jobdef_t* job);
    /// Takes the next queued job, or null when there is none (worker thread only).
    jobdef_t* getNextJob();
    /// Frees the queue of the stopped processor and clears its stop request.
    void uninitialize();
    /// True while the worker sleeps between two polls of its empty queue.
    bool isWaiting() const;

private:
    JobQueue _queue;
    atomic32_t _isRunning;
    atomic32_t _isWaiting;
    atomic32_t _stopProcessing;
};

} // namespace mvl
