// In-process crash handler: catches the fatal signals, writes a minidump and reports where.
#pragma once

#include "mvlCore/mvlExport.h"

#include <csignal>

namespace mvl
{

/// Where a minidump goes: a directory, and the file path an exception handler chose in it.
class MVL_API MinidumpDescriptor
{
public:
    static constexpr unsigned int kDirectorySize = 1024;
    static constexpr unsigned int kPathSize = kDirectorySize + 48;

    /// Copies directory (truncated to kDirectorySize - 1 characters).
    explicit MinidumpDescriptor(const char* directory);

    const char* directory() const { return _directory; }
    /// The dump file: directory + "/" + a random name + ".dmp". Null in a descriptor made by the
    /// caller; set in the exception handler's own copy when the handler is built.
    const char* path() const { return _path[0] != '\0' ? _path : nullptr; }

private:
    friend class ExceptionHandler;
    void choosePath();

    char _directory[kDirectorySize];
    char _path[kPathSize];
};

/// Catches SIGSEGV, SIGABRT, SIGFPE, SIGILL, SIGBUS and SIGTRAP from construction to
/// destruction. On such a signal it writes a minidump of the crashing thread to its descriptor's
/// path, calls the callback with its descriptor and whether the whole dump was written, and lets
/// the process die by the same signal. Handlers stack: the newest is tried first, and the one
/// whose callback returns true ends the search; when every callback returns false the earlier
/// signal handlers are put back and get the signal. The thread that builds a handler gets an
/// alternate signal stack, so that a stack overflow there is reported too. Build and destroy
/// handlers while the process is not crashing; at most 16 exist at once (further ones log an
/// error and stay inactive).
class MVL_API ExceptionHandler
{
public:
    /// Runs inside the signal handler: may use only async-signal-safe calls, no heap and no
    /// locks. Its result says whether the crash was handled.
    using MinidumpCallback = bool (*)(const MinidumpDescriptor& descriptor, void* context,
                                      bool succeeded);

    ExceptionHandler(const MinidumpDescriptor& descriptor, MinidumpCallback callback,
                     void* context);
    ~ExceptionHandler();
    ExceptionHandler(const ExceptionHandler&) = delete;
    ExceptionHandler& operator=(const ExceptionHandler&) = delete;

    /// The handler's descriptor, with the path of the dump it will write.
    const MinidumpDescriptor& minidumpDescriptor() const { return _descriptor; }
    /// False when the handler could not be registered.
    bool isActive() const { return _active; }

private:
    friend struct CrashHandling;
    bool handleSignal(int signal, siginfo_t* info, void* context);

    MinidumpDescriptor _descriptor;
    MinidumpCallback _callback;
    void* _context;
    bool _active = false;
    int _ownerThread;
};

} // namespace mvl
