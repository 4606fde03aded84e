// MemoryOutputterJSON: record objects, call stack sharing and the closing files.
#include "mvlCore/system/memory/mvlMemoryOutputterJSON.h"

#include "mvlCore/system/debug/mvlAssert.h"

#include <cstring>

namespace mvl
{
namespace
{

constexpr size_t kBufferSize = 1024;
const char* const kExtension = "json";

// The ids are mixed in one at a time in order; an empty list hashes to the starting value, so
// every empty stack lands on one map entry.
uint64_t hashCallStack(const PODArray<int>& ids)
{
    uint64_t hash = 1469598103934665603ull; // FNV-1a over the ids
    for (int id : ids)
    {
        hash ^= static_cast<uint32_t>(id);
        hash *= 1099511628211ull;
    }
    return hash;
}

bool sameCallStack(const PODArray<int>& a, const PODArray<int>& b)
{
    // A match needs equal sizes plus equal bytes; two empty arrays compare equal without memcmp
    // being given their data pointers.
    return a.size() == b.size() &&
           (a.empty() || memcmp(a.data(), b.data(), a.size() * sizeof(int)) == 0);
}

} // namespace

MemoryOutputterJSON::MemoryOutputterJSON(MemoryAllocator* allocator) : _allocator(allocator) {}

MemoryOutputterJSON::~MemoryOutputterJSON() = default;

bool MemoryOutputterJSON::initialize(const TimeResolver* timeResolver,
                                     const StackResolver* stackResolver, const char* basePath)
{
    static const char* const kKinds[] = {memorylog::kAllocs,      memorylog::kFrees,
                                         memorylog::kStacks,      memorylog::kStackLines,
                                         memorylog::kAllocToFree, memorylog::kFreeToAlloc};
    // The count 6 must match kKinds; nothing is stored unless every check passes, so a failed
    // initialize changes nothing.
    if (timeResolver == nullptr || stackResolver == nullptr || basePath == nullptr ||
        !memorylog::canAppendToAll(kKinds, 6, basePath, kExtension))
        return false;
    _timeResolver = timeResolver;
    _stackResolver = stackResolver;
    strcpySafe(_basePath, sizeof(_basePath), basePath);
    return true;
}

void MemoryOutputterJSON::uninitialize()
{
    _timeResolver = nullptr;
    _stackResolver = nullptr;
    _basePath[0] = '\0';
}

void MemoryOutputterJSON::start()
{
    char path[kBufferSize];
    memorylog::makeFileName(path, memorylog::kAllocs, _basePath, kExtension);
    _allocStream.open(path, std::ios::out | std::ios::trunc);
    // Each record file opens a JSON array here; output adds the objects and stop closes the array.
    _allocStream << "[\n";
    memorylog::makeFileName(path, memorylog::kFrees, _basePath, kExtension);
    _freeStream.open(path, std::ios::out | std::ios::trunc);
    _freeStream << "[\n";
    for (const char* kind : {memorylog::kStacks, memorylog::kStackLines, memorylog::kAllocToFree,
                             memorylog::kFreeToAlloc})
    {
        memorylog::makeFileName(path, kind, _basePath, kExtension);
        // The other four files are only emptied now, with the temporary stream closing at once, so
        // until stop writes them none holds an earlier run's content.
        std::ofstream(path, std::ios::out | std::ios::trunc);
    }
}

int MemoryOutputterJSON::findOrAddCallStack(const MemoryAllocationCapture& capture)
{
    PODArray<int> ids;
    bool addedAddress = false;
    const unsigned int count = capture._stack.count < StackCapture::kMaxFrames
                                   ? capture._stack.count
                                   : StackCapture::kMaxFrames;
    ids.reserve(count);
    // Each address gets a stack-line id the first time it is seen; ids run 0, 1, 2 in order of
    // first appearance and index _stackLineAddresses.
    for (unsigned int i = 0; i < count; ++i)
    {
        const unsigned long address = reinterpret_cast<uintptr_t>(capture._stack.frames[i]);
        auto found = _addressToStackLine.find(address);
        if (found != _addressToStackLine.end())
        {
            ids.push_back(found->value());
            continue;
        }
        const int id = static_cast<int>(_stackLineAddresses.size());
        _stackLineAddresses.push_back(address);
        _addressToStackLine.insert(address, id);
        ids.push_back(id);
        addedAddress = true;
    }

    // A stack with a new address is new; otherwise it may equal an earlier one. The stacks kept
    // are all different, so the one found is the first equal one. The map holds the first
    // stack of each hash; a different stack with the same hash falls back to the scan in order.
    const uint64_t hash = hashCallStack(ids);
    // Example: frames A,B give ids 0,1, both new, so stack 0 is added without a lookup; a later
    // capture with A,B adds no address, finds the hash, matches stack 0 and returns 0.
    if (!addedAddress)
    {
        auto first = _callStackByHash.find(hash);
        if (first != _callStackByHash.end())
        {
            if (sameCallStack(_callStacks[static_cast<size_t>(first->value())], ids))
                return first->value();
            // This scan is reached when a different stack owns the hash; it still returns the
            // first equal stack, or falls through to add a new one.
            for (size_t i = 0; i < _callStacks.size(); ++i)
            {
                if (sameCallStack(_callStacks[i], ids))
                    return static_cast<int>(i);
            }
        }
    }
    // Stack indexes are dense: a new stack's index is its position in _callStacks, which is the
    // order writeStacks writes them in.
    const int index = static_cast<int>(_callStacks.size());
    _callStacks.push_back(std::move(ids));
    if (!_callStackByHash.contains(hash))
        _callStackByHash.insert(hash, index);
    return index;
}

void MemoryOutputterJSON::output(const MemoryAllocationCapture& capture, std::ofstream& out,
                                 PODArray<unsigned long>& ids)
{
    // The call stack is found before anything is written. The comma goes before every record but
    // the first, since ids holds one entry per record already written.
    const int callStack = findOrAddCallStack(capture);
    if (!ids.empty())
        out << ",\n";
    MemoryAllocationInfo info;
    convertMemoryCaptureToInfo(*_timeResolver, capture, info);
    char buffer[kBufferSize];
    const unsigned long pointer = reinterpret_cast<uintptr_t>(info._pointer);
    const unsigned long returned = reinterpret_cast<uintptr_t>(info._returnedPointer);
    int written;
    // Requested size 0 marks a deallocation, written as "a":0 without "req" and with the size
    // negated; anything else is an allocation, "a":1.
    if (info._requestedSize != 0)
        written = sprintfSafe(
            buffer, sizeof(buffer),
            "{\"a\":1,\"ptr\":\"0x%lx\",\"rt\":\"0x%lx\",\"sz\":%d,\"req\":%d,"
            "\"th\":%lu,\"t\":%g,\"frm\":%lu,\"stId\":%lu,\"Id\":%lu,\"st\":%lu}",
            pointer, returned, info._allocatedSize, info._requestedSize,
            static_cast<unsigned long>(info._thread), info._time,
            static_cast<unsigned long>(info._frame), static_cast<unsigned long>(info._statId),
            static_cast<unsigned long>(info._allocationId), static_cast<unsigned long>(callStack));
    else
        written = sprintfSafe(
            buffer, sizeof(buffer),
            "{\"a\":0,\"ptr\":\"0x%lx\",\"rt\":\"0x%lx\",\"sz\":%d,\"th\":%lu,"
            "\"t\":%g,\"frm\":%lu,\"stId\":%lu,\"Id\":%lu,\"st\":%lu}",
            pointer, returned, -info._allocatedSize, static_cast<unsigned long>(info._thread),
            info._time, static_cast<unsigned long>(info._frame),
            static_cast<unsigned long>(info._statId),
            static_cast<unsigned long>(info._allocationId), static_cast<unsigned long>(callStack));
    // On a failed format a placeholder object still goes out, so the array stays valid JSON and
    // the count of objects matches ids.
    out << (written < 0 ? "{\"a\":1}" : buffer);
    out.flush();
    // The id's position in ids equals the record's index in its file, which is the index
    // writePairs reports.
    ids.push_back(static_cast<unsigned long>(info._allocationId));
}

void MemoryOutputterJSON::outputAlloc(const MemoryAllocationCapture& capture)
{
    output(capture, _allocStream, _allocIds);
}

void MemoryOutputterJSON::outputFree(const MemoryAllocationCapture& capture)
{
    output(capture, _freeStream, _freeIds);
}

void MemoryOutputterJSON::writeStackLines()
{
    char path[kBufferSize];
    memorylog::makeFileName(path, memorylog::kStackLines, _basePath, kExtension);
    std::ofstream out(path, std::ios::out | std::ios::trunc);
    out << "[\n";
    char buffer[kBufferSize];
    StackFrameResolved frame;
    // Index i in this file is stack-line id i, as used in stacks.json; file and line are reset
    // before each resolve because the frame object is reused.
    for (size_t i = 0; i < _stackLineAddresses.size(); ++i)
    {
        if (i > 0)
            out << ",\n";
        frame.file[0] = '\0';
        frame.line = 0;
        _stackResolver->resolveStackFrame(frame, _stackLineAddresses[i]);
        writeToFileJSON(frame, buffer, sizeof(buffer), out);
    }
    out << "\n]\n";
}

void MemoryOutputterJSON::writeStacks()
{
    char path[kBufferSize];
    memorylog::makeFileName(path, memorylog::kStacks, _basePath, kExtension);
    std::ofstream out(path, std::ios::out | std::ios::trunc);
    out << "[\n";
    // Array i is call stack i, the number each record gives as "st".
    for (size_t i = 0; i < _callStacks.size(); ++i)
    {
        if (i > 0)
            out << ",";
        out << "[";
        const PODArray<int>& ids = _callStacks[i];
        for (size_t k = 0; k < ids.size(); ++k)
            out << (k > 0 ? "," : "") << ids[k];
        out << "]";
    }
    out << "\n]\n";
}

void MemoryOutputterJSON::writePairs(const char* kind, const PODArray<unsigned long>& from,
                                     const PODArray<unsigned long>& to)
{
    // Example: with allocIds [7, 9] and freeIds [9], alloctofree maps 7 to -1 and 9 to index 0,
    // written "[-1, 0]"; freetoalloc gives "[1]".
    MvlMap<unsigned long, int> indexOfId;
    for (size_t i = 0; i < to.size(); ++i)
        indexOfId.insert(to[i], static_cast<int>(i));
    char path[kBufferSize];
    memorylog::makeFileName(path, kind, _basePath, kExtension);
    std::ofstream out(path, std::ios::out | std::ios::trunc);
    out << "[";
    for (size_t i = 0; i < from.size(); ++i)
    {
        auto found = indexOfId.find(from[i]);
        out << (i > 0 ? ", " : "") << (found != indexOfId.end() ? found->value() : -1);
    }
    out << "]";
}

void MemoryOutputterJSON::stop()
{
    // The lookup maps serve only output, so they are emptied first; each list is cleared only
    // after the file built from it has been written.
    _addressToStackLine.clear();
    _callStackByHash.clear();
    _allocStream << "\n]\n";
    _allocStream.close();
    _freeStream << "\n]\n";
    _freeStream.close();
    writeStackLines();
    _stackLineAddresses.clear();
    writeStacks();
    _callStacks.clear();
    // Both pair files are written before the id lists are cleared, so the next start numbers
    // records, stacks and stack lines from 0 again.
    writePairs(memorylog::kAllocToFree, _allocIds, _freeIds);
    writePairs(memorylog::kFreeToAlloc, _freeIds, _allocIds);
    _allocIds.clear();
    _freeIds.clear();
}

} // namespace mvl
