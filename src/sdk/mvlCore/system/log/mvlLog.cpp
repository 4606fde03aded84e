// The global text log, its lock, the assertion hook and the console, file and callback loggers.
#include "mvlCore/system/log/mvlLog.h"

#include "mvlCore/system/debug/mvlAssert.h"
#include "mvlCore/system/log/mvlLogger.h"
#include "mvlCore/system/thread/mvlScopedLock.h"
#include "mvlCore/system/thread/mvlSpinLock.h"

#include <string>

namespace mvl
{

/// Serialises Log::trace and logger registration. Constant-initialised: free before any static
/// constructor runs.
SpinLock gLogMutex;

namespace
{

Log* s_Log = nullptr;
/// The logger behind setLogCallback, owned by the library, and the lock that serialises
/// setLogCallback (taken before gLogMutex, never inside it).
CallbackLogger* s_hostCallbackLogger = nullptr;
SpinLock s_hostCallbackLock;
/// Set while this thread holds gLogMutex: the lock is not recursive, so a message logged from
/// inside a logger (or an assertion report raised there) must not try to take it again.
thread_local bool t_holdsLogLock = false;

/// Holds gLogMutex and marks this thread as its holder.
class LogLockGuard
{
public:
    LogLockGuard() : _lock(gLogMutex) { t_holdsLogLock = true; }
    ~LogLockGuard() { t_holdsLogLock = false; }

private:
    ScopedLock<SpinLock> _lock;
};

void logAssertionText(const char* text, const char* sourceFile, unsigned int line,
                      const char* function)
{
    Log* log = s_Log;
    if (log != nullptr && log->isEnabled(Log::Core, Log::Error))
        log->trace(Log::Core, Log::Error, text, sourceFile, static_cast<int>(line), function);
}

const char* orEmpty(const char* text)
{
    return text != nullptr ? text : "";
}

/// "file(line) : function\n\t" + tag + message + "\n", the first line of console and file texts.
std::string placedText(const char* tag, const char* message, const char* file, int line,
                       const char* function)
{
    std::string text = orEmpty(file);
    text += '(';
    text += std::to_string(line);
    text += ") : ";
    text += orEmpty(function);
    text += "\n\t";
    text += tag;
    text += orEmpty(message);
    text += '\n';
    return text;
}

const char* severityTag(Log::Severity severity, const char* const (&tags)[4])
{
    int index = static_cast<int>(severity);
    return index >= 0 && index < 4 ? tags[index] : "";
}

const char* const kConsoleTags[4] = {"[ERROR] - ", "[WARNING] - ", "[INFO] - ", "[DEBUG] - "};
const char* const kFileTags[4] = {"ERROR: ", "WARNING: ", "INFO: ", "DEBUG: "};
const char* const kCallbackTags[4] = {"Morvel [ERROR] - ", "Morvel [WARNING] - ",
                                      "Morvel [INFO] - ", "Morvel [DEBUG] - "};

/// Unlinks the library's callback logger under the log's lock, then destroys it: no message can
/// reach it while it is being destroyed. Called under s_hostCallbackLock or single-threaded.
void removeHostCallbackLogger()
{
    CallbackLogger* logger = s_hostCallbackLogger;
    s_hostCallbackLogger = nullptr;
    if (logger == nullptr)
        return;
    if (s_Log != nullptr)
        s_Log->removeLogger(logger);
    delete logger;
}

} // namespace

// ---- Log ----

Log::Log() : _verbosity{{Info}, {Info}} {}

Log::~Log() = default;

void Log::trace(Module module, Severity severity, const char* message, const char* file, int line,
                const char* function)
{
    if (t_holdsLogLock)
        return; // logged from inside a logger: taking the lock again would never return
    LogLockGuard guard;
    for (size_t i = 0; i < _loggers.size(); ++i)
        _loggers[i]->trace(module, severity, message, file, line, function);
}

void Log::addLogger(ILogger* logger)
{
    MVL_ASSERT_MSG(!t_holdsLogLock, "a logger cannot create loggers");
    LogLockGuard guard;
    _loggers.push_back(logger);
}

void Log::removeLogger(ILogger* logger)
{
    MVL_ASSERT_MSG(!t_holdsLogLock, "a logger cannot destroy loggers");
    LogLockGuard guard;
    for (size_t i = 0; i < _loggers.size(); ++i)
    {
        if (_loggers[i] == logger)
        {
            _loggers.erase(_loggers.begin() + i);
            return;
        }
    }
}

size_t Log::getLoggerCount() const
{
    LogLockGuard guard;
    return _loggers.size();
}

// ---- global log ----

void allocateLog()
{
    if (s_Log == nullptr)
        s_Log = new Log();
    setAssertLogHandler(logAssertionText);
}

void deallocateLog()
{
    setAssertLogHandler(nullptr);
    removeHostCallbackLogger();
    delete s_Log;
    s_Log = nullptr;
}

Log* getLog()
{
    return s_Log;
}

bool setLogVerbosity(Log::Module module, int verbosity)
{
    if (s_Log == nullptr || !Log::isKnownModule(module))
        return false;
    s_Log->setVerbosity(module, verbosity);
    return true;
}

int getLogVerbosity(Log::Module module)
{
    return s_Log != nullptr ? s_Log->getVerbosity(module) : -1;
}

// ---- loggers ----

ILogger::ILogger()
{
    Log* log = getLog();
    MVL_ASSERT_MSG(log != NULL, "loggers exist only between initCore and finishCore");
    log->addLogger(this);
}

ILogger::~ILogger()
{
    // A logger that outlived finishCore has nothing left to leave.
    if (Log* log = getLog())
        log->removeLogger(this);
}

void ConsoleLogger::trace(Log::Module, Log::Severity severity, const char* message,
                          const char* file, int line, const char* function)
{
    std::string text =
        placedText(severityTag(severity, kConsoleTags), message, file, line, function);
    printDebugMessage(text.c_str());
}

FileLogger::FileLogger(const char* path, OutputMode outputMode, FlushMode flushMode)
    : _flushMode(flushMode)
{
    std::ios::openmode mode =
        std::ios::out | (outputMode == Append ? std::ios::app : std::ios::trunc);
    if (path != nullptr)
        _stream.open(path, mode);
    if (!_stream.is_open())
    {
        _stream.setstate(std::ios::failbit);
        MVL_LOG_ERROR("cannot open the log file " << orEmpty(path));
    }
}

FileLogger::~FileLogger() = default;

void FileLogger::trace(Log::Module, Log::Severity severity, const char* message, const char* file,
                       int line, const char* function)
{
    if (!_stream.is_open())
        return;
    _stream << placedText(severityTag(severity, kFileTags), message, file, line, function);
    if (_flushMode == FlushEachTrace)
        _stream.flush();
}

bool FileLogger::isOpen() const
{
    return _stream.is_open() && _stream.good();
}

CallbackLogger::CallbackLogger(LogCallback callback, void* userData)
    : _callback(callback), _userData(userData)
{
}

CallbackLogger::CallbackLogger(LogCallback callback, void* userData, DeferRegistration defer)
    : ILogger(defer), _callback(callback), _userData(userData)
{
}

void CallbackLogger::setCallback(LogCallback callback, void* userData)
{
    MVL_ASSERT_MSG(!t_holdsLogLock, "a logger cannot change a callback");
    LogLockGuard guard;
    _callback = callback;
    _userData = userData;
}

void CallbackLogger::trace(Log::Module, Log::Severity severity, const char* message, const char*,
                           int, const char*)
{
    if (_callback == nullptr)
        return;
    std::string text = severityTag(severity, kCallbackTags);
    text += orEmpty(message);
    text += '\n';
    _callback(text.c_str(), _userData);
}

bool setLogCallback(LogCallback callback, void* userData)
{
    MVL_ASSERT_MSG(!t_holdsLogLock, "a logger cannot change the host callback");
    if (s_Log == nullptr)
        return false;
    ScopedLock<SpinLock> guard(s_hostCallbackLock);
    if (callback == nullptr)
    {
        removeHostCallbackLogger();
    }
    else if (s_hostCallbackLogger == nullptr)
    {
        // Registered only once whole, so that no message reaches it half built.
        CallbackLogger* logger =
            new CallbackLogger(callback, userData, ILogger::DeferRegistration());
        s_Log->addLogger(logger);
        s_hostCallbackLogger = logger;
    }
    else
    {
        s_hostCallbackLogger->setCallback(callback, userData);
    }
    return true;
}

} // namespace mvl
