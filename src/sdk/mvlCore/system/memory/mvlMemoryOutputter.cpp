// Record conversion, the record line formats, and the plain-text and console outputters.
#include "mvlCore/system/memory/mvlMemoryOutputter.h"

#include "mvlCore/system/debug/mvlAssert.h"

#include <cstdio>

namespace mvl
{
namespace
{

// One size serves the formatted record line, each resolved frame line and every log file path;
// makeFileName reports a name that does not fit in it.
constexpr size_t kLineBufferSize = 1024;

void resolveFrame(const StackResolver& stackResolver, uint64_t address, StackFrameResolved& frame)
{
    // The resolver fills the function only.
    frame.file[0] = '\0';
    frame.line = 0;
    stackResolver.resolveStackFrame(frame, static_cast<unsigned long>(address));
}

} // namespace

void convertMemoryCaptureToInfo(const TimeResolver& timeResolver,
                                const MemoryAllocationCapture& capture, MemoryAllocationInfo& info)
{
    info._allocationId = capture._allocationId;
    info._allocatedSize = static_cast<int32_t>(capture._allocatedSize);
    info._requestedSize = static_cast<int32_t>(capture._requestedSize);
    info._pointer = capture._pointer;
    info._returnedPointer = capture._returnedPointer;
    info._time = timeResolver.toSeconds(capture._time);
    info._frame = capture._frame;
    info._thread = static_cast<uint64_t>(capture._thread);
    info._statId = capture._statId;
    // A capture claiming more than kMaxFrames frames is cut to kMaxFrames, which is the size of
    // the _stackFrames array.
    const unsigned int count = capture._stack.count < StackCapture::kMaxFrames
                                   ? capture._stack.count
                                   : StackCapture::kMaxFrames;
    info._stackFrameCount = count;
    // Every slot is written, with addresses up to count and zero after, so the info holds no
    // leftover addresses past _stackFrameCount.
    for (unsigned int i = 0; i < StackCapture::kMaxFrames; ++i)
        info._stackFrames[i] =
            i < count ? static_cast<uint64_t>(reinterpret_cast<uintptr_t>(capture._stack.frames[i]))
                      : 0;
}

int formatMemoryInfo(const MemoryAllocationInfo& info, char* buffer, size_t bufferSize)
{
    const unsigned long pointer = reinterpret_cast<uintptr_t>(info._pointer);
    const unsigned long returned = reinterpret_cast<uintptr_t>(info._returnedPointer);
    // A deallocation is told by requested size 0 together with a negative allocated size, which is
    // printed negated: allocated -64 and requested 0 give "64 bytes freed". Any other pair prints
    // as an allocation.
    if (info._requestedSize == 0 && info._allocatedSize < 0)
        return sprintfSafe(buffer, bufferSize,
                           "0x%lx (returned 0x%lx): %d bytes freed from thread %lu at %f (frame "
                           "%lu)\n",
                           pointer, returned, -info._allocatedSize,
                           static_cast<unsigned long>(info._thread), info._time,
                           static_cast<unsigned long>(info._frame));
    return sprintfSafe(buffer, bufferSize,
                       "0x%lx (returned 0x%lx): %d bytes allocated (%d bytes requested) from "
                       "thread %lu at %f (frame %lu)\n",
                       pointer, returned, info._allocatedSize, info._requestedSize,
                       static_cast<unsigned long>(info._thread), info._time,
                       static_cast<unsigned long>(info._frame));
}

void writeMemoryInfoToFile(const MemoryAllocationInfo& info, const StackResolver& stackResolver,
                           std::ofstream& out)
{
    char buffer[kLineBufferSize];
    // A negative result from sprintfSafe is taken as a failed format; the frames are still written
    // after the error text.
    if (formatMemoryInfo(info, buffer, sizeof(buffer)) < 0)
        out << "ERROR: sprintf_alloc_infos()";
    else
        out << buffer;
    StackFrameResolved frame;
    // The line buffer is reused for each frame because the record line has already gone to the
    // stream.
    for (unsigned int i = 0; i < info._stackFrameCount; ++i)
    {
        resolveFrame(stackResolver, info._stackFrames[i], frame);
        writeToFile(frame, buffer, sizeof(buffer), out);
    }
}

void outputMemoryInfoToDebugConsole(const MemoryAllocationInfo& info,
                                    const StackResolver& stackResolver)
{
    char buffer[kLineBufferSize];
    if (formatMemoryInfo(info, buffer, sizeof(buffer)) < 0)
        fputs("ERROR: sprintf_alloc_infos()", stdout);
    else
        fputs(buffer, stdout);
    StackFrameResolved frame;
    for (unsigned int i = 0; i < info._stackFrameCount; ++i)
    {
        resolveFrame(stackResolver, info._stackFrames[i], frame);
        outputToDebugConsole(frame, buffer, sizeof(buffer));
    }
    // Flushed once after the whole record, so its line and its frames reach standard output
    // together.
    fflush(stdout);
}

namespace memorylog
{

bool makeFileName(char* path, const char* kind, const char* basePath, const char* extension)
{
    const int length = sprintfSafe(path, kLineBufferSize, "%s.%s.%s", basePath, kind, extension);
    // The name fits only when the length is positive and below the buffer size, which leaves room
    // for the terminator: base "log", kind "allocs" and extension "txt" give "log.allocs.txt", 14
    // characters.
    return length > 0 && static_cast<size_t>(length) < kLineBufferSize;
}

bool canAppendToAll(const char* const* kinds, size_t kindCount, const char* basePath,
                    const char* extension)
{
    char path[kLineBufferSize];
    for (size_t i = 0; i < kindCount; ++i)
    {
        if (!makeFileName(path, kinds[i], basePath, extension))
            return false;
        // Appending creates a missing file without emptying an existing one, and the stream closes
        // at the end of each pass. Files checked before a failing one stay created.
        std::ofstream file(path, std::ios::out | std::ios::app);
        if (!file.is_open())
            return false;
    }
    return true;
}

} // namespace memorylog

MemoryOutputter::~MemoryOutputter() = default;

MemoryOutputterText::MemoryOutputterText() = default;
MemoryOutputterText::~MemoryOutputterText() = default;

bool MemoryOutputterText::initialize(const TimeResolver* timeResolver,
                                     const StackResolver* stackResolver, const char* basePath)
{
    static const char* const kKinds[] = {memorylog::kAllocs, memorylog::kFrees};
    // Nothing is stored unless every check passes, so a failed initialize leaves the outputter as
    // it was.
    if (timeResolver == nullptr || stackResolver == nullptr || basePath == nullptr ||
        !memorylog::canAppendToAll(kKinds, 2, basePath, "txt"))
        return false;
    _timeResolver = timeResolver;
    _stackResolver = stackResolver;
    // The base path already fit into a 1024-byte name together with its suffixes, so it fits in
    // _basePath.
    strcpySafe(_basePath, sizeof(_basePath), basePath);
    return true;
}

void MemoryOutputterText::uninitialize()
{
    _timeResolver = nullptr;
    _stackResolver = nullptr;
    _basePath[0] = '\0';
}

void MemoryOutputterText::start()
{
    char path[kLineBufferSize];
    // The result is not checked here because initialize proved that these names fit for this base
    // path.
    memorylog::makeFileName(path, memorylog::kAllocs, _basePath, "txt");
    // start truncates, so each run replaces the previous run's records; initialize only opened for
    // appending, so its check emptied nothing.
    _allocStream.open(path, std::ios::out | std::ios::trunc);
    memorylog::makeFileName(path, memorylog::kFrees, _basePath, "txt");
    _freeStream.open(path, std::ios::out | std::ios::trunc);
}

void MemoryOutputterText::output(const MemoryAllocationCapture& capture, std::ofstream& out)
{
    MemoryAllocationInfo info;
    convertMemoryCaptureToInfo(*_timeResolver, capture, info);
    writeMemoryInfoToFile(info, *_stackResolver, out);
    // Each record is flushed, so the file stays current up to the last record even if stop is
    // never reached.
    out.flush();
}

void MemoryOutputterText::outputAlloc(const MemoryAllocationCapture& capture)
{
    output(capture, _allocStream);
}

void MemoryOutputterText::outputFree(const MemoryAllocationCapture& capture)
{
    output(capture, _freeStream);
}

void MemoryOutputterText::stop()
{
    _allocStream.close();
    _freeStream.close();
}

bool MemoryOutputterDebugConsole::initialize(const TimeResolver* timeResolver,
                                             const StackResolver* stackResolver)
{
    if (timeResolver == nullptr || stackResolver == nullptr)
        return false;
    _timeResolver = timeResolver;
    _stackResolver = stackResolver;
    return true;
}

void MemoryOutputterDebugConsole::uninitialize()
{
    _timeResolver = nullptr;
    _stackResolver = nullptr;
}

void MemoryOutputterDebugConsole::outputAlloc(const MemoryAllocationCapture& capture)
{
    MemoryAllocationInfo info;
    convertMemoryCaptureToInfo(*_timeResolver, capture, info);
    outputMemoryInfoToDebugConsole(info, *_stackResolver);
}

void MemoryOutputterDebugConsole::outputFree(const MemoryAllocationCapture& capture)
{
    // Both kinds share one path, since formatMemoryInfo tells a deallocation from its sizes.
    outputAlloc(capture);
}

} // namespace mvl
