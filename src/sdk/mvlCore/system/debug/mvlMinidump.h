// Minidump: lets a host arm crash reports written into a directory.
#pragma once

#include "mvlCore/mvlExport.h"

namespace mvl
{

class ExceptionHandler;
class MinidumpDescriptor;

/// While started, a fatal signal in the process (SIGSEGV, SIGABRT, SIGFPE, SIGILL, SIGBUS,
/// SIGTRAP, which a failed assertion raises) writes a minidump into the directory and prints
/// "Morvel minidump generated at <path>" on standard output; the process then dies by that
/// signal. Start and stop from one thread while the process is not crashing.
class MVL_API Minidump
{
public:
    struct Reporting
    {
        enum Value
        {
            /// Dumps are written into the directory on this machine.
            Local = 0
        };
    };

    /// Stopped, with the directory given by getDefaultDirectory.
    Minidump();
    /// Does not stop: a Minidump still armed keeps reporting crashes, and its handler is never
    /// freed. Call stop() first.
    ~Minidump();
    Minidump(const Minidump&) = delete;
    Minidump& operator=(const Minidump&) = delete;

    /// Arms crash reports into the directory (stopping first when already armed). The name of
    /// the next dump is chosen here.
    void start(Reporting::Value reporting = Reporting::Local);
    /// Disarms; the earlier signal handlers come back.
    void stop();
    bool isStarted() const { return _handler != nullptr; }

    const char* getDirectory() const { return _directory; }
    /// Changes the directory (truncated to 1023 characters); it must exist when a crash comes.
    /// Takes effect at the next start().
    void setDirectory(const char* directory);
    /// The file the next crash will be written to while armed; null when stopped.
    const char* getDumpPath() const;

    /// The first set and non-empty variable of TMPDIR, TMP, TEMP and TEMPDIR, else "/tmp", copied
    /// into dst (at most size - 1 characters, always terminated; nothing when size is 0).
    static void getDefaultDirectory(char* dst, unsigned int size);
    /// Prints "Morvel minidump generated at <path>\n" to standard output with one write (safe in
    /// a signal handler, and not left in a buffer when the process dies) and returns succeeded.
    static bool dumpCallback(const MinidumpDescriptor& descriptor, void* context, bool succeeded);
    /// Copies at most size - 1 characters of src and terminates dst; nothing when size is 0.
    static void strcpySafe(char* dst, unsigned int size, const char* src);

private:
    char _directory[1024];
    ExceptionHandler* _handler = nullptr;
    MinidumpDescriptor* _descriptor = nullptr;
};

} // namespace mvl
