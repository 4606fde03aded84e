// The library's lifetime as the Python module sees it, and the bridge that carries the library's
// log into Python's logging module.
#pragma once

#include "mvlCore/system/log/mvlLogger.h"

#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <pybind11/pybind11.h>
#include <string>

namespace mvl
{
namespace python
{

/// Collects the library's log lines from any thread without touching Python: trace() runs under
/// the library's log lock, on whatever thread logs, possibly while that thread does not hold the
/// interpreter lock, so it only queues the line. flush() hands the queued lines to the loggers
/// "mvlcore" (module Core) and "mvlcore.legacy" (module Legacy) of Python's logging module; the
/// bindings call it, with the interpreter lock held, whenever a call returns to Python.
class LogBridge : public ILogger
{
public:
    /// Lines kept between two flushes; later ones are counted and reported as dropped, so that a
    /// crowd that warns for every entity cannot exhaust memory.
    static constexpr size_t kMaxPendingLines = 10000;

    void trace(Log::Module module, Log::Severity severity, const char* message, const char* file,
               int line, const char* function) override;

    /// Emits the queued lines in the order they were logged. Needs the interpreter lock; errors
    /// raised by Python handlers are reported as unraisable and never propagate.
    void flush();

private:
    struct Line
    {
        Log::Module module;
        Log::Severity severity;
        std::string message;
        std::string file;
        int line;
        std::string function;
    };

    std::mutex _mutex;
    std::deque<Line> _pending;
    size_t _dropped = 0;
};

/// One initialisation of the library (initCore, the default allocator when the host chose none,
/// the log bridge) undone by finishCore when the last owner lets go: the module holds one
/// reference until the interpreter exits and every object of the module holds another, so the
/// library outlives everything that uses it.
class Session
{
public:
    Session();
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    LogBridge& getLogBridge() { return *_logBridge; }

private:
    std::unique_ptr<LogBridge> _logBridge;
};

/// The session the module started. Valid from the module's import until interpreter exit.
std::shared_ptr<Session> getSession();
/// Starts the session (module import) and arranges for the module's reference to be released at
/// interpreter exit.
void startSession(pybind11::module_& module);

/// Sends the library's queued log lines to Python logging when the binding call that declares it
/// returns (normally or by an exception). Declare it first in a binding, before any release of
/// the interpreter lock, so that it is destroyed with the lock held.
class LogFlush
{
public:
    LogFlush() = default;
    ~LogFlush();
    LogFlush(const LogFlush&) = delete;
    LogFlush& operator=(const LogFlush&) = delete;
};

/// Binds the log controls (set_log_level, get_log_level, flush_log).
void bindLog(pybind11::module_& module);

} // namespace python
} // namespace mvl
