// Capture of the calling thread's return addresses, their resolution to names, and their text
// forms.
#pragma once

#include "mvlCore/mvlExport.h"

#include <cstddef>
#include <cstdint>
#include <iosfwd>

namespace mvl
{

/// One unresolved return address.
struct StackFrame
{
    uint64_t address;
};

/// One return address with what is known of it; the resolver fills only function and address.
struct StackFrameResolved
{
    char file[1024];
    char function[1024];
    uint64_t line;
    uint64_t address;
};

/// Up to 32 return addresses, innermost first.
struct StackCapture
{
    static constexpr unsigned int kMaxFrames = 32;
    void* frames[kMaxFrames];
    unsigned int count;
};

/// Turns return addresses into function names through the executable's dynamic symbols.
class MVL_API StackResolver
{
public:
    bool initialize(const char* /*moduleName*/) { return true; }
    void uninitialize() {}
    /// Fills out.address and out.function; true when the function name could be demangled. The
    /// file and line of `out` keep what the caller put there.
    bool resolveStackFrame(StackFrameResolved& out, unsigned long address) const;
};

/// Captures return addresses of the calling thread, dropping the skipCount innermost ones; the
/// entries after the last one kept are set to null. Returns the number stored.
MVL_API unsigned int captureStackFramesOnThread(void** frames, unsigned int frameCountMax,
                                                unsigned int skipCount);
/// Fills a capture, dropping the outerDropCount outermost frames (thread start, host loop); true
/// when at least one frame was kept.
MVL_API bool captureStackFramesOnThread(StackCapture& capture, unsigned int outerDropCount,
                                        unsigned int skipCount);
/// Depth of the caller's stack as the capture sees it (0 when nothing could be captured).
MVL_API unsigned int countStackFramesOnThread();

/// Resolved text form "0x… : from function … in file … at line …\n".
MVL_API void writeToFile(const StackFrameResolved& frame, char* buffer, size_t bufferSize,
                         std::ofstream& out);
/// Unresolved text form "0x…\n".
MVL_API void writeToFile(const StackFrame& frame, char* buffer, size_t bufferSize,
                         std::ofstream& out);
/// JSON object with members address, fn, f, l and s (short file name), no line end.
MVL_API void writeToFileJSON(const StackFrameResolved& frame, char* buffer, size_t bufferSize,
                             std::ofstream& out);
/// Prints the resolved text form to standard output.
MVL_API void outputToDebugConsole(const StackFrameResolved& frame, char* buffer, size_t bufferSize);

} // namespace mvl
