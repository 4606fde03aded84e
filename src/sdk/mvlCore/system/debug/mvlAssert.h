// Fatal assertions, the fatal exit macro and bounded text formatting into fixed-size buffers.
#pragma once

#include "mvlCore/mvlExport.h"

#include <cstdarg>
#include <cstddef>

namespace mvl
{

/// Prints (and logs, once a log handler is installed) an assertion failure. `format` may be null.
MVL_API void assertFailedOutput(const char* condition, const char* file, const char* function,
                                unsigned int line, const char* format, ...)
    __attribute__((format(printf, 5, 6)));

/// Prints (and logs) a fatal exit from an operation that cannot go on.
MVL_API void exitOutput(const char* file, const char* function, unsigned int line,
                        const char* format, ...) __attribute__((format(printf, 4, 5)));

/// strncpy followed by dst[size - 1] = NUL: the copy always ends inside the buffer; a buffer of
/// size 0 is left untouched. Returns dst.
MVL_API char* strcpySafe(char* dst, size_t size, const char* src);

/// vsnprintf followed by dst[size - 1] = NUL (nothing is written for size 0). Returns what
/// vsnprintf returned: the length the full text would have, or a negative value on a format error.
MVL_API int sprintfSafe(char* dst, size_t size, const char* fmt, ...)
    __attribute__((format(printf, 3, 4)));
MVL_API int vsprintfSafe(char* dst, size_t size, const char* fmt, va_list args)
    __attribute__((format(printf, 3, 0)));

/// Writes the text, a line end and a flush to standard error.
MVL_API void printErrorMessage(const char* text);
/// Same as printErrorMessage; the console logger prints through it.
MVL_API void printDebugMessage(const char* text);
/// Prints the calling thread's stack to standard error; ends the process with status 1 when the
/// addresses cannot be turned into text.
MVL_API void showCallStack();
/// A place for a debugger breakpoint; does nothing.
MVL_API void debugBreakIf(bool condition);

/// Receives the whole text of an assertion or exit report, with the place that reports it. The log
/// installs one while it exists; without one, reports go to standard error only.
using AssertLogHandler = void (*)(const char* text, const char* sourceFile, unsigned int line,
                                  const char* function);
MVL_API void setAssertLogHandler(AssertLogHandler handler);
MVL_API AssertLogHandler getAssertLogHandler();

/// Raises SIGTRAP (a debugger stops here; otherwise the process ends) then exits with -1.
[[noreturn]] MVL_API void fatalStop();

} // namespace mvl

/// Ends the process with the condition text, its place and the call stack when cond is false.
#define MVL_ASSERT(cond)                                                                           \
    do                                                                                             \
    {                                                                                              \
        if (__builtin_expect(!(cond), 0))                                                          \
        {                                                                                          \
            ::mvl::assertFailedOutput(#cond, __FILE__, __FUNCTION__, __LINE__, nullptr);           \
            ::mvl::showCallStack();                                                                \
            ::mvl::fatalStop();                                                                    \
        }                                                                                          \
    } while (0)

/// MVL_ASSERT with an explanation formatted like printf.
#define MVL_ASSERT_MSG(cond, ...)                                                                  \
    do                                                                                             \
    {                                                                                              \
        if (__builtin_expect(!(cond), 0))                                                          \
        {                                                                                          \
            ::mvl::assertFailedOutput(#cond, __FILE__, __FUNCTION__, __LINE__, __VA_ARGS__);       \
            ::mvl::showCallStack();                                                                \
            ::mvl::fatalStop();                                                                    \
        }                                                                                          \
    } while (0)

/// Ends the process with an explanation, its place and the call stack (operations that cannot go
/// on, such as a generic accessor a type does not implement).
#define MVL_EXIT(...)                                                                              \
    do                                                                                             \
    {                                                                                              \
        ::mvl::exitOutput(__FILE__, __FUNCTION__, __LINE__, __VA_ARGS__);                          \
        ::mvl::showCallStack();                                                                    \
        ::mvl::fatalStop();                                                                        \
    } while (0)
