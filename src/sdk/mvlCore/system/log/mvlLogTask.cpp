// The logging thread's loop over its record loggers.
#include "mvlCore/system/log/mvlLogTask.h"

#include "mvlCore/system/debug/mvlAssert.h"
#include "mvlCore/system/log/mvlLoggerBase.h"

namespace mvl
{

LoggerBase::~LoggerBase() = default;

LogTask::LogTask() = default;

LogTask::~LogTask() = default;

bool LogTask::initialize(unsigned int sleepPeriodMs)
{
    atomicStoreReleaseBool(_stopRequested, false);
    atomicStoreReleaseBool(_isLogging, false);
    _sleepPeriodMs = sleepPeriodMs;
    return true;
}

bool LogTask::addLogger(LoggerBase* logger)
{
    MVL_ASSERT(logger != NULL);
    MVL_ASSERT(atomicLoadAcquireBool(_isLogging) == false);
    if (_loggerCount >= kLoggerCountMax)
        return false;
    if (!logger->registerConditionToNotifyOnLog(&_condition))
        return false;
    _loggers[_loggerCount++] = logger;
    return true;
}

bool LogTask::hasLogToFlush(LoggerBase* const* loggers, size_t count)
{
    MVL_ASSERT(loggers != NULL);
    for (size_t i = 0; i < count; ++i)
    {
        const LoggerBase* logger = loggers[i];
        MVL_ASSERT(logger != NULL);
        if (logger->hasLogToFlush())
            return true;
    }
    return false;
}

void LogTask::runTask()
{
    MVL_ASSERT(_loggerCount > 0);
    atomicStoreReleaseBool(_isLogging, true);
    for (size_t i = 0; i < _loggerCount; ++i)
    {
        LoggerBase* logger = _loggers[i];
        MVL_ASSERT(logger != NULL);
        logger->start();
    }

    while (!isStopRequested())
    {
        for (size_t i = 0; i < _loggerCount; ++i)
            _loggers[i]->flush();

        if (_sleepPeriodMs > 0)
        {
            sleepCurrentThread(_sleepPeriodMs);
            continue;
        }
        conditionlockdef_t condlock;
        createConditionLock(condlock, _mutex.getDefinition());
        // Producers notify without the mutex, so a notification can slip in between the check
        // and the wait; the bounded step makes such a miss cost at most one step.
        while (!isStopRequested() && !hasLogToFlush(_loggers, _loggerCount))
            _condition.waitFor(condlock, kWaitStepMs);
        destroyConditionLock(condlock);
    }

    for (size_t i = 0; i < _loggerCount; ++i)
    {
        _loggers[i]->flush();
        _loggers[i]->stop();
        _loggers[i] = nullptr;
    }
    _loggerCount = 0;
    atomicStoreReleaseBool(_isLogging, false);
}

void LogTask::requestStopTask()
{
    // Under the mutex, the flag cannot change between the waiting thread's check and its wait,
    // so the notification is never lost.
    conditionlockdef_t condlock;
    createConditionLock(condlock, _mutex.getDefinition());
    atomicStoreReleaseBool(_stopRequested, true);
    _condition.notifyOne();
    destroyConditionLock(condlock);
}

bool LogTask::isRunningTask() const
{
    return atomicLoadAcquireBool(_isLogging);
}

} // namespace mvl
