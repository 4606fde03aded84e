// Writers of allocation records: the outputter interface, the record converted for output, and
// the plain-text and console outputters.
#pragma once

#include "mvlCore/mvlExport.h"
#include "mvlCore/system/memory/mvlMemoryAllocationCapture.h"

#include <cstdint>
#include <fstream>

namespace mvl
{

/// One record made ready for output: sizes as 32-bit numbers, time in seconds, the thread as a
/// number, the call stack as addresses.
struct MemoryAllocationInfo
{
    uint64_t _allocationId;
    int32_t _allocatedSize;
    int32_t _requestedSize;
    void* _pointer;
    void* _returnedPointer;
    double _time;
    uint64_t _frame;
    uint64_t _thread;
    unsigned int _statId;
    unsigned int _stackFrameCount;
    uint64_t _stackFrames[StackCapture::kMaxFrames];
};

/// Converts a capture for output; the time goes through timeResolver.
MVL_API void convertMemoryCaptureToInfo(const TimeResolver& timeResolver,
                                        const MemoryAllocationCapture& capture,
                                        MemoryAllocationInfo& info);
/// The record's line: an allocation, or (requested size 0) a deallocation with its size made
/// positive, "... bytes freed ...". Returns what sprintfSafe returned.
MVL_API int formatMemoryInfo(const MemoryAllocationInfo& info, char* buffer, size_t bufferSize);
/// Writes the record's line and its call stack, one resolved line per frame, to out.
MVL_API void writeMemoryInfoToFile(const MemoryAllocationInfo& info,
                                   const StackResolver& stackResolver, std::ofstream& out);
/// Prints the record's line and its resolved call stack to standard output.
MVL_API void outputMemoryInfoToDebugConsole(const MemoryAllocationInfo& info,
                                            const StackResolver& stackResolver);

/// Receives the records a MemoryLogger drains, on the logging thread only, between start and
/// stop.
class MVL_API MemoryOutputter
{
public:
    virtual ~MemoryOutputter();
    /// Forgets the resolvers and the files' base path.
    virtual void uninitialize() = 0;
    virtual void start() = 0;
    virtual void outputAlloc(const MemoryAllocationCapture& capture) = 0;
    virtual void outputFree(const MemoryAllocationCapture& capture) = 0;
    virtual void stop() = 0;
};

/// Writes allocations to "<base>.allocs.txt" and deallocations to "<base>.frees.txt", each
/// record with its resolved call stack.
class MVL_API MemoryOutputterText : public MemoryOutputter
{
public:
    MemoryOutputterText();
    ~MemoryOutputterText() override;

    /// False when a resolver is null or either file cannot be opened for appending (each is
    /// created when missing). The resolvers must outlive the outputter's use.
    bool initialize(const TimeResolver* timeResolver, const StackResolver* stackResolver,
                    const char* basePath);
    void uninitialize() override;
    /// Opens both files truncated.
    void start() override;
    void outputAlloc(const MemoryAllocationCapture& capture) override;
    void outputFree(const MemoryAllocationCapture& capture) override;
    /// Closes both files.
    void stop() override;

private:
    void output(const MemoryAllocationCapture& capture, std::ofstream& out);

    const TimeResolver* _timeResolver = nullptr;
    const StackResolver* _stackResolver = nullptr;
    char _basePath[1024] = {};
    std::ofstream _allocStream;
    std::ofstream _freeStream;
};

/// Prints every record with its resolved call stack to standard output.
class MVL_API MemoryOutputterDebugConsole : public MemoryOutputter
{
public:
    /// False when a resolver is null.
    bool initialize(const TimeResolver* timeResolver, const StackResolver* stackResolver);
    void uninitialize() override;
    void start() override {}
    void outputAlloc(const MemoryAllocationCapture& capture) override;
    void outputFree(const MemoryAllocationCapture& capture) override;
    void stop() override {}

private:
    const TimeResolver* _timeResolver = nullptr;
    const StackResolver* _stackResolver = nullptr;
};

namespace memorylog
{
/// The files of a log are named "<base path>.<kind>.<extension>" ("txt" or "json").
constexpr const char* kAllocs = "allocs";
constexpr const char* kFrees = "frees";
constexpr const char* kStacks = "stacks";
constexpr const char* kStackLines = "stacklines";
constexpr const char* kAllocToFree = "alloctofree";
constexpr const char* kFreeToAlloc = "freetoalloc";

/// Fills path (1024 bytes) with the name of a log file; false when the name does not fit.
MVL_API bool makeFileName(char* path, const char* kind, const char* basePath,
                          const char* extension);
/// Whether each file of the log can be opened for appending (created when missing), checked in
/// the order given; stops at the first that cannot.
MVL_API bool canAppendToAll(const char* const* kinds, size_t kindCount, const char* basePath,
                            const char* extension);
} // namespace memorylog

} // namespace mvl
