// The minidump writer behind ExceptionHandler: writes the dump of a crashing thread from inside
// its signal handler.
#pragma once

#include <csignal>
#include <sys/types.h>
#include <ucontext.h>

namespace mvl
{

/// The crash being reported: the signal, its information and the registers of the thread it
/// interrupted (tid).
struct CrashContext
{
    int signal;
    const siginfo_t* info;
    const ucontext_t* context;
    pid_t tid;
};

/// Writes a minidump of the crash into fd (a new, empty file): system information, the crashing
/// thread with its registers and stack, the loaded modules with their build ids, memory around
/// the stack and the instruction pointer, the exception, and the process's status, command line,
/// auxiliary vector and memory maps. Runs inside a signal handler: no heap, no locks, raw system
/// calls only; one caller at a time (the exception handler serialises crashes). True when every
/// byte was written.
bool writeMinidump(int fd, const CrashContext& crash);

} // namespace mvl
