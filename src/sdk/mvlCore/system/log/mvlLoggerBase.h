// Base of the record loggers that the logging thread drives.
#pragma once

#include "mvlCore/mvlExport.h"

namespace mvl
{

class ConditionVar;

/// A consumer of record buffers (LogBuffer), run by a LogTask on the logging thread: start once,
/// flush repeatedly, stop once. Only hasLogToFlush and registerConditionToNotifyOnLog are called
/// from outside that thread (by LogTask::addLogger, before the thread starts).
class MVL_API LoggerBase
{
public:
    virtual ~LoggerBase();
    /// Called on the logging thread before the first flush.
    virtual void start() = 0;
    /// Called on the logging thread after the last flush.
    virtual void stop() = 0;
    /// Writes out every record waiting in the logger's buffers.
    virtual void flush() = 0;
    /// Whether records are waiting (a snapshot: producers keep adding).
    virtual bool hasLogToFlush() const = 0;
    /// Registers the condition that the logger's buffers notify on every record; false when the
    /// logger cannot take it.
    virtual bool registerConditionToNotifyOnLog(ConditionVar* condition) = 0;
};

} // namespace mvl
