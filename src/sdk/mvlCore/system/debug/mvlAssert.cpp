// Assertion and exit reports, bounded formatting and the printed call stack.
#include "mvlCore/system/debug/mvlAssert.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <execinfo.h>

namespace mvl
{
namespace
{

// Room for the header and the explanation together, terminator included; a longer report is cut.
constexpr size_t kReportSize = 2048;
// Atomic so that one thread can install or clear the handler while another reports; the release
// store in setAssertLogHandler pairs with the acquire loads here and in report.
std::atomic<AssertLogHandler> s_assertLogHandler{nullptr};

// Appends the optional explanation behind the report header, when the header left room for it.
__attribute__((format(printf, 3, 0))) void
appendExplanation(char (&buffer)[kReportSize], int written, const char* format, va_list args)
{
    // written is the length the header wanted; a negative value or one past kReportSize - 2 means
    // the header left no usable room, so nothing is appended. A 120-character header leaves 1928
    // bytes at buffer + 120.
    if (written > 0 && format != nullptr && written <= static_cast<int>(kReportSize) - 2)
        vsprintfSafe(buffer + written, sizeof(buffer) - written, format, args);
}

void report(const char* buffer, unsigned int logLine, const char* logFunction)
{
    // Standard error comes first, so the report shows even when no log handler is installed.
    printErrorMessage(buffer);
    if (AssertLogHandler handler = s_assertLogHandler.load(std::memory_order_acquire))
        handler(buffer, "mvlAssert", logLine, logFunction);
}

} // namespace

void assertFailedOutput(const char* condition, const char* file, const char* function,
                        unsigned int line, const char* format, ...)
{
    char buffer[kReportSize];
    va_list args;
    va_start(args, format);
    memset(buffer, 0, sizeof(buffer));
    int written = sprintfSafe(buffer, sizeof(buffer), "%s(%d) : %s\n\nMorvel assert failed: %s\n",
                              file, static_cast<int>(line), function, condition);
    appendExplanation(buffer, written, format, args);
    va_end(args);
    report(buffer, 45, "assertFailedOutput");
}

void exitOutput(const char* file, const char* function, unsigned int line, const char* format, ...)
{
    char buffer[kReportSize];
    va_list args;
    va_start(args, format);
    memset(buffer, 0, sizeof(buffer));
    int written = sprintfSafe(buffer, sizeof(buffer), "%s(%d) : %s\n\nMorvel exit:\n", file,
                              static_cast<int>(line), function);
    appendExplanation(buffer, written, format, args);
    va_end(args);
    report(buffer, 76, "exitOutput");
}

char* strcpySafe(char* dst, size_t size, const char* src)
{
    if (size == 0)
        return dst;
    // strncpy pads with NULs when src is shorter, but leaves no terminator when src has size
    // characters or more; the next line cuts it: size 4 and "hello" give "hel".
    strncpy(dst, src, size);
    dst[size - 1] = '\0';
    return dst;
}

int sprintfSafe(char* dst, size_t size, const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    int result = vsprintfSafe(dst, size, fmt, args);
    va_end(args);
    return result;
}

int vsprintfSafe(char* dst, size_t size, const char* fmt, va_list args)
{
    // Returns the untruncated length: size 8 and a 9-character result leave 7 characters in dst
    // and return 9.
    int result = vsnprintf(dst, size, fmt, args);
    if (size != 0)
        dst[size - 1] = '\0';
    return result;
}

void printErrorMessage(const char* text)
{
    fprintf(stderr, "%s\n", text);
    fflush(stderr);
}

void printDebugMessage(const char* text)
{
    printErrorMessage(text);
}

void showCallStack()
{
    void* addresses[100];
    // A deeper stack is cut to its 100 innermost frames.
    int count = backtrace(addresses, 100);
    fprintf(stderr, "backtrace() returned %d addresses\n", count);
    // The array and its strings share one allocation, so the single free below releases all of
    // them.
    char** symbols = backtrace_symbols(addresses, count);
    if (symbols == nullptr)
    {
        perror("backtrace_symbols");
        exit(1);
    }
    for (int i = 0; i < count; ++i)
        fprintf(stderr, "%s\n", symbols[i]);
    fflush(stderr);
    free(symbols);
}

void debugBreakIf(bool) {}

void setAssertLogHandler(AssertLogHandler handler)
{
    s_assertLogHandler.store(handler, std::memory_order_release);
}

AssertLogHandler getAssertLogHandler()
{
    return s_assertLogHandler.load(std::memory_order_acquire);
}

void fatalStop()
{
    // If SIGTRAP is caught or ignored and raise returns, exit(-1) still ends the process, with
    // status 255.
    raise(SIGTRAP);
    exit(-1);
}

} // namespace mvl
