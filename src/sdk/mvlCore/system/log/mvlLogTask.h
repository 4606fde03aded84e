// The logging thread's task: drives up to ten record loggers until asked to stop.
#pragma once

#include "mvlCore/mvlExport.h"
#include "mvlCore/system/thread/mvlAtomic.h"
#include "mvlCore/system/thread/mvlMutex.h"
#include "mvlCore/system/thread/mvlThreading.h"

#include <cstddef>

namespace mvl
{

class LoggerBase;

/// Runs its record loggers on a thread of its own (startTask / stopTask): each loop flushes every
/// logger, then sleeps for the period or, with period 0, waits until a buffer notifies that a
/// record arrived (at most 10 ms). On stop every logger is flushed a last time and stopped.
/// Loggers are added while the task is idle; requestStopTask may come from any thread.
class MVL_API LogTask : public TaskBase
{
public:
    static constexpr size_t kLoggerCountMax = 10;
    static constexpr size_t kStackSize = 1048576;
    /// Longest wait of a period-0 task between checks for records and for the stop request.
    static constexpr unsigned int kWaitStepMs = 10;

    LogTask();
    ~LogTask() override;

    /// Clears the stop and logging flags and stores the sleep period (0: wake on records).
    bool initialize(unsigned int sleepPeriodMs);
    /// Appends a logger and registers the task's condition with it. Only while not logging
    /// (fatal assertion otherwise). False when 10 loggers are there or the registration failed.
    bool addLogger(LoggerBase* logger);

    void runTask() override;
    /// Asks runTask to return after a last flush; any thread.
    void requestStopTask() override;
    /// True from the start of runTask until it returns.
    bool isRunningTask() const override;
    size_t getRequiredStackSize() const override { return kStackSize; }

    /// True when any of the loggers has records waiting.
    static bool hasLogToFlush(LoggerBase* const* loggers, size_t count);

    size_t getLoggerCount() const { return _loggerCount; }

private:
    bool isStopRequested() const { return atomicLoadAcquireBool(_stopRequested); }

    Mutex _mutex;
    ConditionVar _condition;
    atomic32_t _stopRequested{0};
    LoggerBase* _loggers[kLoggerCountMax] = {};
    size_t _loggerCount = 0;
    atomic32_t _isLogging{0};
    unsigned int _sleepPeriodMs = 0;
};

} // namespace mvl
