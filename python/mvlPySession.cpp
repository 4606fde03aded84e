// The library's lifetime for the Python module and the bridge from its log to Python logging.
#include "mvlPySession.h"

#include "mvlCore/mvlCoreLifecycle.h"
#include "mvlCore/system/log/mvlLog.h"
#include "mvlCore/system/memory/mvlMemoryAllocator.h"
#include "mvlPyConvert.h"

#include <utility>

namespace mvl
{
namespace python
{

namespace
{

// The module's own reference. It is reset at interpreter exit, while copies taken through
// getSession() keep the Session, and so the library, alive.
std::shared_ptr<Session> s_session;

// Python logging levels.
constexpr int kPyDebug = 10;
constexpr int kPyInfo = 20;
constexpr int kPyWarning = 30;
constexpr int kPyError = 40;

// A value outside the four named severities that lies below Error maps to logging.ERROR. Any other
// unnamed value maps to 5, below logging.DEBUG.
int toPythonLevel(Log::Severity severity)
{
    switch (severity)
    {
    case Log::Error:
        return kPyError;
    case Log::Warning:
        return kPyWarning;
    case Log::Info:
        return kPyInfo;
    case Log::Debug:
        return kPyDebug;
    }
    return severity < Log::Error ? kPyError : kPyDebug - 5;
}

/// The library verbosity that lets through exactly the messages a Python logger at `level` shows.
int toVerbosity(int level)
{
    // Picks the most verbose library level whose messages the logger would still show. For
    // example, level 25 lies between INFO and WARNING and gives Warning, so info messages are
    // never built.
    if (level <= kPyDebug)
        return Log::Debug;
    if (level <= kPyInfo)
        return Log::Info;
    if (level <= kPyWarning)
        return Log::Warning;
    if (level <= kPyError)
        return Log::Error;
    // Any level above logging.ERROR lands here.
    return -1;
}

int toPythonLevel(int verbosity)
{
    if (verbosity >= Log::Debug)
        return kPyDebug;
    // A verbosity below Error reads back as logging.ERROR + 10. Verbosities between Error and
    // Debug go through the severity table.
    if (verbosity < Log::Error)
        return kPyError + 10;
    return toPythonLevel(static_cast<Log::Severity>(verbosity));
}

} // namespace

void LogBridge::trace(Log::Module module, Log::Severity severity, const char* message,
                      const char* file, int line, const char* function)
{
    // trace() may run on any thread at the same time as flush(), so _pending and _dropped are
    // touched only under _mutex.
    std::lock_guard<std::mutex> lock(_mutex);
    if (_pending.size() >= kMaxPendingLines)
    {
        ++_dropped;
        return;
    }
    // The char pointers are copied into the Line's strings, so the queued line no longer depends
    // on the caller's buffers once trace returns.
    _pending.push_back(Line{module, severity, message, file, line, function});
}

void LogBridge::flush()
{
    // The queue is swapped out under the lock and emitted after the lock is released. A Python
    // handler that makes the library log would otherwise block on _mutex in trace().
    std::deque<Line> lines;
    size_t dropped = 0;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        lines.swap(_pending);
        std::swap(dropped, _dropped);
    }
    if (lines.empty() && dropped == 0)
        return;
    try
    {
        py::object getLogger = py::module_::import("logging").attr("getLogger");
        // Index 0 is "mvlcore" and index 1 is "mvlcore.legacy". Every module other than Legacy
        // goes to index 0.
        py::object loggers[Log::kModuleCount] = {getLogger("mvlcore"), getLogger("mvlcore.legacy")};
        for (const Line& line : lines)
        {
            py::object& logger = loggers[line.module == Log::Legacy ? 1 : 0];
            int level = toPythonLevel(line.severity);
            // Lines the logger would ignore are skipped before any record is built.
            if (!logger.attr("isEnabledFor")(level).cast<bool>())
                continue;
            // The record names the library's source line, as the library's own loggers do.
            py::object record = logger.attr("makeRecord")(
                logger.attr("name"), level, toPython(line.file), line.line, toPython(line.message),
                py::tuple(), py::none(), toPython(line.function));
            logger.attr("handle")(record);
        }
        // One warning per flush reports how many lines were lost since the previous flush.
        if (dropped != 0)
            loggers[0].attr("warning")("%d further library messages were dropped: more than %d "
                                       "arrived during one call",
                                       dropped, kMaxPendingLines);
    }
    catch (py::error_already_set& error)
    {
        // flush() never throws. This lets LogFlush's destructor call it safely even while an
        // exception unwinds.
        error.discard_as_unraisable("mvlcore: forwarding the library's log");
    }
}

Session::Session()
{
    // An allocator the host installed before import is kept. Otherwise the core default is set up
    // before initCore.
    if (getDefaultAllocator() == nullptr)
        useCoreDefaultAllocator();
    initCore();
    _logBridge = std::make_unique<LogBridge>();
}

Session::~Session()
{
    _logBridge.reset();
    finishCore();
}

std::shared_ptr<Session> getSession()
{
    return s_session;
}

void startSession(py::module_& module)
{
    s_session = std::make_shared<Session>();
    // Objects still alive keep their own reference: the library finishes after the last one.
    py::module_::import("atexit").attr("register")(py::cpp_function(
        []
        {
            // Lines still queued are forwarded before the module drops its reference. finishCore
            // runs then only if no module object still holds the session.
            if (s_session)
                s_session->getLogBridge().flush();
            s_session.reset();
        }));
    module.attr("__library_version__") =
        toPython(std::string(getCoreProductInformation().getCString()));
}

LogFlush::~LogFlush()
{
    // After interpreter exit s_session is null, so a LogFlush destroyed then forwards nothing.
    if (s_session)
        s_session->getLogBridge().flush();
}

void bindLog(py::module_& m)
{
    m.def(
        "set_log_level",
        [](int level)
        {
            // Both log modules always get the same verbosity. get_log_level reads only Core.
            setLogVerbosity(Log::Core, toVerbosity(level));
            setLogVerbosity(Log::Legacy, toVerbosity(level));
        },
        py::arg("level"),
        "Sets the lowest level (a logging level: logging.DEBUG ... logging.ERROR) at which the\n"
        "library builds messages at all; above logging.ERROR it is silent. The default is\n"
        "logging.INFO. Messages still pass through the 'mvlcore' loggers' own levels and "
        "handlers.");
    m.def(
        "get_log_level", [] { return toPythonLevel(getLogVerbosity(Log::Core)); },
        "The level set by set_log_level (logging.INFO by default).");
    // The flush happens in the destructor, as the temporary LogFlush goes out of scope.
    m.def(
        "flush_log", [] { LogFlush flush; },
        "Forwards the library messages logged by threads outside Python since the last call into\n"
        "the module. Messages of module calls are forwarded when the call returns.");
}

} // namespace python
} // namespace mvl
