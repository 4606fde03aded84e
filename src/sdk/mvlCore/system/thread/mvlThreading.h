// Threads, tasks, sleeping, yielding and processor counts over POSIX threads.
#pragma once

#include "mvlCore/mvlExport.h"

#include <cstddef>
#include <cstdint>
#include <pthread.h>

namespace mvl
{

/// Identifier of a running thread; 0 means no thread.
using threadid_t = uintptr_t;

/// One thread slot. It is free while `_arg` is null; `createThread` takes it and a successful
/// `joinThread` frees it again. A value-initialised or default-constructed slot is free.
struct threaddef_t
{
    pthread_t _handle = {};
    void (*_entry)(void*) = nullptr;
    void* _arg = nullptr;
    size_t _stackSize = 0;
    threadid_t _id = 0;
};

/// Body of a thread that can be asked to stop. `startTask` runs `runTask` on a new thread.
class MVL_API TaskBase
{
public:
    virtual ~TaskBase();
    /// The thread body; returns when the task is done or was asked to stop.
    virtual void runTask() = 0;
    /// Asks `runTask` to return soon; called from another thread.
    virtual void requestStopTask() = 0;
    /// Whether `runTask` is running.
    virtual bool isRunningTask() const = 0;
    /// Stack size in bytes the task's thread is created with.
    virtual size_t getRequiredStackSize() const = 0;

    /// Thread entry used by `startTask`: `task` is the TaskBase to run (asserted not null).
    static void startTask(void* task);
};

/// The identifier as an unsigned 64-bit number (for logs and files).
MVL_API uint64_t convertThreadId(threadid_t id);
/// Sets the identifier to 0 (no thread).
MVL_API void resetThreadId(threadid_t& id);
/// Identifier of the calling thread.
MVL_API threadid_t getCurrentThreadId();

/// Starts a thread that calls entry(arg) on a stack of `stackSize` bytes (0: the system default).
/// The slot must be free (fatal assertion otherwise) and `arg` should not be null, since a null
/// argument marks the slot free. Returns false, leaving the slot free, when the thread could not
/// be started (including a stack size the system refuses).
MVL_API bool createThread(threaddef_t& threadDef, void (*entry)(void*), void* arg,
                          size_t stackSize);
/// Waits for the slot's thread to end, then frees the slot. False when the slot holds no thread
/// or the join failed.
MVL_API bool joinThread(threaddef_t& threadDef);
/// `createThread` running `task->runTask()` on a stack of `task->getRequiredStackSize()` bytes.
MVL_API bool startTask(threaddef_t& threadDef, TaskBase* task);
/// Asks the task to stop, then joins its thread; returns the join result.
MVL_API bool stopTask(threaddef_t& threadDef, TaskBase* task);

/// Suspends the calling thread for `ms` milliseconds.
MVL_API void sleep(unsigned int ms);
/// Suspends the calling thread for `ms` milliseconds.
MVL_API void sleepCurrentThread(unsigned int ms);
/// Lets another ready thread run.
MVL_API void yieldCurrentThread();
/// Number of online processors as the system reports it (-1 if it cannot tell).
MVL_API int getNumCores();
/// Number of online processors; fatal assertion when the system cannot tell.
MVL_API unsigned int getSupportedConcurrentThreadCount();

} // namespace mvl
