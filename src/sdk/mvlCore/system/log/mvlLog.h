// The global text log: severities, per-module verbosity, logger registration and the log macros.
#pragma once

#include "mvlCore/mvlExport.h"
#include "mvlCore/system/containers/mvlArray.h"

#include <atomic>
#include <cstdint>
#include <sstream>

namespace mvl
{

class ILogger;

/// Hands every message to the registered loggers, in registration order. Exists from initCore
/// to finishCore (getLog()). trace, registration and removal are serialised by one spin lock;
/// a logger's trace therefore must not log, create or destroy loggers (a nested message is
/// dropped, a nested registration is a fatal assertion).
class MVL_API Log
{
public:
    // A fixed underlying type makes any 32-bit value a valid severity or module: hosts may pass
    // unknown ones, which get no tag.
    enum Severity : int32_t
    {
        Error = 0,
        Warning = 1,
        Info = 2,
        Debug = 3
    };
    enum Module : int32_t
    {
        Core = 0,   ///< every message of the library but the legacy import errors
        Legacy = 1, ///< errors of importing character files of the earlier product generation
    };
    static constexpr int kModuleCount = 2;

    Log();
    ~Log();
    Log(const Log&) = delete;
    Log& operator=(const Log&) = delete;

    /// Whether module is one of the table's (Core, Legacy).
    static bool isKnownModule(Module module)
    {
        return static_cast<uint32_t>(module) < static_cast<uint32_t>(kModuleCount);
    }
    /// Whether a message of this severity for this module would reach the loggers; never for an
    /// unknown module.
    bool isEnabled(Module module, Severity severity) const
    {
        return isKnownModule(module) &&
               _verbosity[module].load(std::memory_order_relaxed) >= severity;
    }
    /// Messages up to and including `verbosity` pass for the module (Info by default; -1
    /// silences it). Any thread may change it at any time. An unknown module is ignored.
    void setVerbosity(Module module, int verbosity)
    {
        if (isKnownModule(module))
            _verbosity[module].store(verbosity, std::memory_order_relaxed);
    }
    /// The module's verbosity; -1 for an unknown module.
    int getVerbosity(Module module) const
    {
        return isKnownModule(module) ? _verbosity[module].load(std::memory_order_relaxed) : -1;
    }

    /// Hands the message to every logger, whatever the verbosity (the macros check it first).
    /// Null file or function texts are taken as empty.
    void trace(Module module, Severity severity, const char* message, const char* file, int line,
               const char* function);

    /// Appends a logger; called by the ILogger constructor.
    void addLogger(ILogger* logger);
    /// Removes the first occurrence, keeping the others in order; unknown loggers are ignored.
    void removeLogger(ILogger* logger);
    /// Number of registered loggers.
    size_t getLoggerCount() const;

    /// Verbosity per module, indexed by Module. Hosts may also write these members directly.
    std::atomic<int32_t> _verbosity[kModuleCount];

private:
    Array<ILogger*> _loggers;
};

/// Creates the global log (initCore) and routes assertion and exit reports into it.
MVL_API void allocateLog();
/// Stops routing assertion reports, destroys the loggers the library created for hosts (the C
/// callback) and the global log (finishCore). Loggers a host created should be gone by then;
/// any left over only unregister from nothing when destroyed later.
MVL_API void deallocateLog();
/// The global log, null outside the initialised period.
MVL_API Log* getLog();

/// Sets a module's verbosity; false (and nothing changed) without a global log.
MVL_API bool setLogVerbosity(Log::Module module, int verbosity);
/// A module's verbosity; -1 without a global log.
MVL_API int getLogVerbosity(Log::Module module);

} // namespace mvl

/// Logs a message built with stream insertion, e.g.
/// MVL_LOG(mvl::Log::Core, mvl::Log::Warning, "cannot open " << path << " (" << code << ")");
/// The verbosity is checked first: below it nothing is evaluated or formatted.
#define MVL_LOG(module, severity, message)                                                         \
    do                                                                                             \
    {                                                                                              \
        ::mvl::Log* mvlLogInstance_ = ::mvl::getLog();                                             \
        if (mvlLogInstance_ != nullptr && mvlLogInstance_->isEnabled((module), (severity)))        \
        {                                                                                          \
            std::ostringstream mvlLogStream_;                                                      \
            mvlLogStream_ << message;                                                              \
            mvlLogInstance_->trace((module), (severity), mvlLogStream_.str().c_str(), __FILE__,    \
                                   __LINE__, __FUNCTION__);                                        \
        }                                                                                          \
    } while (0)

/// MVL_LOG for module Core at each severity.
#define MVL_LOG_ERROR(message) MVL_LOG(::mvl::Log::Core, ::mvl::Log::Error, message)
#define MVL_LOG_WARNING(message) MVL_LOG(::mvl::Log::Core, ::mvl::Log::Warning, message)
#define MVL_LOG_INFO(message) MVL_LOG(::mvl::Log::Core, ::mvl::Log::Info, message)
#define MVL_LOG_DEBUG(message) MVL_LOG(::mvl::Log::Core, ::mvl::Log::Debug, message)
