// Receivers of the text log: the logger interface and the console, file and callback loggers.
#pragma once

#include "mvlCore/mvlExport.h"
#include "mvlCore/system/log/mvlLog.h"

#include <fstream>

namespace mvl
{

/// A receiver of the global log's messages. The constructor registers the logger with the global
/// log (which must exist: fatal assertion otherwise) and the destructor removes it, so a logger
/// is active exactly while it exists. A message arriving from another thread while the object is
/// half built or half destroyed would reach the base class: create and destroy loggers while no
/// other thread logs, or register a whole logger yourself (DeferRegistration, then
/// Log::addLogger) and unlink it (Log::removeLogger) before destroying it.
class MVL_API ILogger
{
public:
    /// Selects the constructor that leaves registration to the owner, once the logger is whole.
    struct DeferRegistration
    {
    };

    ILogger();
    virtual ~ILogger();
    ILogger(const ILogger&) = delete;
    ILogger& operator=(const ILogger&) = delete;

    /// Receives one message, under the log's lock: keep it short, and do not log or assert here.
    virtual void trace(Log::Module module, Log::Severity severity, const char* message,
                       const char* file, int line, const char* function) = 0;

protected:
    explicit ILogger(DeferRegistration) {}
};

/// Writes each message to standard error:
/// "file(line) : function\n\t[WARNING] - message\n" followed by an empty line, then flushes.
class MVL_API ConsoleLogger : public ILogger
{
public:
    void trace(Log::Module module, Log::Severity severity, const char* message, const char* file,
               int line, const char* function) override;
};

/// Writes each message to a file: "file(line) : function\n\tWARNING: message\n".
class MVL_API FileLogger : public ILogger
{
public:
    enum OutputMode
    {
        Append = 0,
        Overwrite = 1
    };
    enum FlushMode
    {
        FlushEachTrace = 0,
        NoFlush = 1
    };

    /// Opens path for writing: Overwrite empties the file, Append adds to it. A file that cannot
    /// be opened leaves the logger registered but writing nothing (see isOpen), with an error
    /// logged to the other loggers.
    FileLogger(const char* path, OutputMode outputMode = Overwrite,
               FlushMode flushMode = FlushEachTrace);
    ~FileLogger() override;

    void trace(Log::Module module, Log::Severity severity, const char* message, const char* file,
               int line, const char* function) override;

    /// Whether the file was opened and no write has failed since.
    bool isOpen() const;

private:
    std::ofstream _stream;
    FlushMode _flushMode;
};

/// Receives "Morvel [WARNING] - message\n" and the user value given with it.
using LogCallback = void (*)(const char* text, void* userData);

/// Forwards each message to a host function; ignores messages while no function is set.
class MVL_API CallbackLogger : public ILogger
{
public:
    CallbackLogger() = default;
    CallbackLogger(LogCallback callback, void* userData);
    /// Not registered: the owner adds it to the log once built (see ILogger).
    CallbackLogger(LogCallback callback, void* userData, DeferRegistration defer);

    /// Sets (or, with null, clears) the function and the value passed back with every text.
    /// Safe while other threads log; not from within a logger.
    void setCallback(LogCallback callback, void* userData);

    void trace(Log::Module module, Log::Severity severity, const char* message, const char* file,
               int line, const char* function) override;

private:
    LogCallback _callback = nullptr;
    void* _userData = nullptr;
};

/// Forwards the global log to callback through a CallbackLogger that the library owns; a null
/// callback removes it. The logger lives until removed or until finishCore. Safe at any time
/// while other threads log: the logger is registered once built and unlinked before it is
/// destroyed, so once removal returns the callback is no longer called. False (nothing done)
/// without a global log. Not from within a logger.
MVL_API bool setLogCallback(LogCallback callback, void* userData);

} // namespace mvl
