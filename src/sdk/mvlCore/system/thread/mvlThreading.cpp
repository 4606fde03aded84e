// Threads, tasks, sleeping, yielding and processor counts over POSIX threads.
#include "mvlCore/system/thread/mvlThreading.h"

#include "mvlCore/system/debug/mvlAssert.h"

#include <cerrno>
#include <ctime>
#include <new>
#include <sched.h>
#include <unistd.h>

namespace mvl
{
namespace
{

// What the new thread needs; owned by the new thread once it runs.
struct ThreadStart
{
    void (*entry)(void*);
    void* arg;
};

// The start record is copied and freed before entry runs, so it does not stay allocated for the
// thread's lifetime, even if entry never returns.
void* threadTrampoline(void* startRecord)
{
    ThreadStart start = *static_cast<ThreadStart*>(startRecord);
    delete static_cast<ThreadStart*>(startRecord);
    start.entry(start.arg);
    return nullptr;
}

} // namespace

TaskBase::~TaskBase() = default;

void TaskBase::startTask(void* task)
{
    TaskBase* taskToStart = static_cast<TaskBase*>(task);
    MVL_ASSERT(taskToStart != NULL);
    taskToStart->runTask();
}

uint64_t convertThreadId(threadid_t id)
{
    return static_cast<uint64_t>(id);
}

void resetThreadId(threadid_t& id)
{
    id = 0;
}

threadid_t getCurrentThreadId()
{
    return static_cast<threadid_t>(pthread_self());
}

bool createThread(threaddef_t& threadDef, void (*entry)(void*), void* arg, size_t stackSize)
{
    MVL_ASSERT(threadDef._arg == NULL);
    MVL_ASSERT(entry != NULL);

    // Allocation does not throw, so running out of memory returns false. On success the new thread
    // frees the record in threadTrampoline, and each failure path below frees it here.
    ThreadStart* start = new (std::nothrow) ThreadStart{entry, arg};
    if (start == nullptr)
        return false;

    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0)
    {
        delete start;
        return false;
    }
    // A stack size of 0 skips pthread_attr_setstacksize and keeps the system default.
    bool started = stackSize == 0 || pthread_attr_setstacksize(&attributes, stackSize) == 0;
    pthread_t handle;
    started = started && pthread_create(&handle, &attributes, threadTrampoline, start) == 0;
    pthread_attr_destroy(&attributes);
    if (!started)
    {
        delete start;
        return false;
    }

    // The slot is filled only after the thread has started, so a failed call leaves _arg null and
    // the slot free.
    threadDef._handle = handle;
    threadDef._entry = entry;
    threadDef._arg = arg;
    threadDef._stackSize = stackSize;
    threadDef._id = static_cast<threadid_t>(handle);
    return true;
}

bool joinThread(threaddef_t& threadDef)
{
    // A slot that never held a thread has no handle to wait for.
    if (threadDef._id == 0)
        return false;
    if (pthread_join(threadDef._handle, nullptr) != 0)
        return false;
    // Clearing _id and _arg frees the slot for the next createThread, whose assertion needs a null
    // _arg.
    resetThreadId(threadDef._id);
    threadDef._arg = nullptr;
    return true;
}

bool startTask(threaddef_t& threadDef, TaskBase* task)
{
    MVL_ASSERT(task != NULL);
    return createThread(threadDef, &TaskBase::startTask, task, task->getRequiredStackSize());
}

bool stopTask(threaddef_t& threadDef, TaskBase* task)
{
    MVL_ASSERT(task != NULL);
    // The stop request must come first: runTask returns when asked to stop, so joining before
    // asking could wait forever on a task that runs until told to stop.
    task->requestStopTask();
    return joinThread(threadDef);
}

void sleep(unsigned int ms)
{
    timespec remaining;
    // Example: 2500 ms gives 2 seconds and 500000000 nanoseconds.
    remaining.tv_sec = static_cast<time_t>(ms / 1000);
    remaining.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
    // A signal handler interrupts nanosleep; the rest of the interval is slept afterwards.
    while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR)
    {
    }
}

void sleepCurrentThread(unsigned int ms)
{
    sleep(ms);
}

void yieldCurrentThread()
{
    sched_yield();
}

int getNumCores()
{
    // sysconf returns -1 when the count is unknown, and that value is passed on unchanged.
    return static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN));
}

unsigned int getSupportedConcurrentThreadCount()
{
    // The assertion runs before the cast, because -1 would otherwise become a huge unsigned count.
    long availableCpuCount = sysconf(_SC_NPROCESSORS_ONLN);
    MVL_ASSERT(availableCpuCount >= 0);
    return static_cast<unsigned int>(availableCpuCount);
}

} // namespace mvl
