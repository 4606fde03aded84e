// Stack capture with backtrace(), resolution with backtrace_symbols() and the demangler.
#include "mvlCore/system/debug/mvlStackCapture.h"

#include "mvlCore/system/debug/mvlAssert.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <execinfo.h>
#include <fstream>
#include <libgen.h>

namespace mvl
{

// Asks backtrace() for skipCount extra frames so up to frameCountMax remain after dropping the
// innermost; with frameCountMax 64, skipCount 2 and depth 10, frames[0..7] are filled and the rest
// set to nullptr.
unsigned int captureStackFramesOnThread(void** frames, unsigned int frameCountMax,
                                        unsigned int skipCount)
{
    const unsigned int total = frameCountMax + skipCount;
    // The temporary array lives on this function's stack and goes away on return.
    void** captured = static_cast<void**>(alloca(total * sizeof(void*)));
    int depth = backtrace(captured, static_cast<int>(total));
    // depth never exceeds total, so kept is at most frameCountMax.
    unsigned int kept = depth > static_cast<int>(skipCount) ? depth - skipCount : 0;
    for (unsigned int i = 0; i < kept; ++i)
        frames[i] = captured[skipCount + i];
    for (unsigned int i = kept; i < frameCountMax; ++i)
        frames[i] = nullptr;
    return kept;
}

bool captureStackFramesOnThread(StackCapture& capture, unsigned int outerDropCount,
                                unsigned int skipCount)
{
    const unsigned int frameCountMax = StackCapture::kMaxFrames;
    unsigned int capturedFrameCount =
        captureStackFramesOnThread(capture.frames, frameCountMax, skipCount);
    MVL_ASSERT(capturedFrameCount <= frameCountMax);
    // outerDropCount removes frames from the outer end by shortening count; false, with count 0,
    // when none would remain.
    if (capturedFrameCount <= outerDropCount)
    {
        capture.count = 0;
        return false;
    }
    capture.count = capturedFrameCount - outerDropCount;
    return true;
}

unsigned int countStackFramesOnThread()
{
    StackCapture capture;
    // Skips one innermost frame; the count is bounded by StackCapture::kMaxFrames.
    captureStackFramesOnThread(capture, 0, 1);
    return capture.count;
}

bool StackResolver::resolveStackFrame(StackFrameResolved& out, unsigned long address) const
{
    out.address = address;
    void* frame = reinterpret_cast<void*>(address);
    // Resolves one frame per call; the array and its string come back as one allocation, released
    // by free(lines).
    char** lines = backtrace_symbols(&frame, 1);
    if (lines == nullptr)
    {
        out.function[0] = '\0';
        return false;
    }
    // A line reads: module "(" symbol "+" offset ") [" address "]".
    char* line = lines[0];
    char* open = nullptr;
    char* plus = nullptr;
    char* close = nullptr;
    // Keeps the last '(' and '+' before the first ')' that follows a '+';
    // "lib.so(_ZN3mvl1fEv+0x1a) [0x7f00]" yields module "lib.so", symbol "_ZN3mvl1fEv" and offset
    // "0x1a".
    for (char* c = line; *c != '\0'; ++c)
    {
        if (*c == '(')
            open = c;
        else if (*c == '+')
            plus = c;
        else if (*c == ')' && plus != nullptr)
        {
            close = c;
            break;
        }
    }
    bool demangled = false;
    if (close != nullptr && open != nullptr && open < plus)
    {
        *open = '\0';
        *plus = '\0';
        *close = '\0';
        const char* module = line;
        const char* symbol = open + 1;
        const char* offset = plus + 1;
        int status = 0;
        char* name = abi::__cxa_demangle(symbol, nullptr, nullptr, &status);
        // A demangled name replaces module and offset entirely; a symbol that does not demangle,
        // such as a C name, is shown as "module : symbol()+offset".
        if (status == 0 && name != nullptr)
        {
            strcpySafe(out.function, sizeof(out.function), name);
            demangled = true;
        }
        else
            sprintfSafe(out.function, sizeof(out.function), "%s : %s()+%s", module, symbol, offset);
        free(name);
    }
    else
        strcpySafe(out.function, sizeof(out.function), line);
    free(lines);
    // True only when a name was demangled; out.file and out.line are not set here.
    return demangled;
}

namespace
{

int formatResolved(const StackFrameResolved& frame, char* buffer, size_t bufferSize)
{
    return sprintfSafe(buffer, bufferSize, "0x%lx : from function %s in file %s at line %lu\n",
                       static_cast<unsigned long>(frame.address), frame.function, frame.file,
                       static_cast<unsigned long>(frame.line));
}

const char* const kResolvedFormatError = "ERROR: sprintf_alloc_stack_frame_resolved()";

} // namespace

void writeToFile(const StackFrameResolved& frame, char* buffer, size_t bufferSize,
                 std::ofstream& out)
{
    // On a formatting error a fixed message is written instead of the buffer.
    out << (formatResolved(frame, buffer, bufferSize) < 0 ? kResolvedFormatError : buffer);
}

void writeToFile(const StackFrame& frame, char* buffer, size_t bufferSize, std::ofstream& out)
{
    int result =
        sprintfSafe(buffer, bufferSize, "0x%lx\n", static_cast<unsigned long>(frame.address));
    out << (result < 0 ? "ERROR: sprintf_alloc_stack_frame_unresolved()" : buffer);
}

void writeToFileJSON(const StackFrameResolved& frame, char* buffer, size_t bufferSize,
                     std::ofstream& out)
{
    char fileCopy[1024];
    strcpySafe(fileCopy, sizeof(fileCopy), frame.file);
    // basename may modify its argument, so it works on a copy; a leading "mvl" is dropped from the
    // short name written as the "s" field.
    const char* shortName = basename(fileCopy);
    if (strncmp(shortName, "mvl", 3) == 0)
        shortName += 3;
    sprintfSafe(buffer, bufferSize,
                "{\"address\":\"0x%lx\",\"fn\":\"%s\",\"f\":\"%s\",\"l\":%lu,\"s\":\"%s\"}",
                static_cast<unsigned long>(frame.address), frame.function, frame.file,
                static_cast<unsigned long>(frame.line), shortName);
    out << buffer;
}

void outputToDebugConsole(const StackFrameResolved& frame, char* buffer, size_t bufferSize)
{
    fprintf(stdout, "%s",
            formatResolved(frame, buffer, bufferSize) < 0 ? kResolvedFormatError : buffer);
}

} // namespace mvl
