// MemoryOutputterJSON: allocation logs as JSON files with shared call stacks and paired records.
#pragma once

#include "mvlCore/mvlExport.h"
#include "mvlCore/system/containers/mvlArray.h"
#include "mvlCore/system/containers/mvlMap.h"
#include "mvlCore/system/memory/mvlMemoryOutputter.h"

#include <cstdint>
#include <fstream>

namespace mvl
{

class MemoryAllocator;

/// Writes "<base>.allocs.json" and "<base>.frees.json" (one object per record, each naming its
/// call stack by index), "<base>.stacks.json" (each distinct call stack as a list of stack line
/// indexes), "<base>.stacklines.json" (each distinct address, resolved), and
/// "<base>.alloctofree.json" / "<base>.freetoalloc.json" (for each record, the index of the
/// record with the same allocation id in the other file, or -1). The files are complete JSON
/// after stop; a later start begins new ones.
class MVL_API MemoryOutputterJSON : public MemoryOutputter
{
public:
    explicit MemoryOutputterJSON(MemoryAllocator* allocator);
    ~MemoryOutputterJSON() override;

    /// False when a resolver is null or one of the six files cannot be opened for appending
    /// (checked in the order allocs, frees, stacks, stacklines, alloctofree, freetoalloc).
    bool initialize(const TimeResolver* timeResolver, const StackResolver* stackResolver,
                    const char* basePath);
    void uninitialize() override;
    void start() override;
    void outputAlloc(const MemoryAllocationCapture& capture) override;
    void outputFree(const MemoryAllocationCapture& capture) override;
    void stop() override;
    int getOutputMode() const { return 3; }
    /// The allocator given at construction.
    MemoryAllocator* getAllocator() const { return _allocator; }

private:
    int findOrAddCallStack(const MemoryAllocationCapture& capture);
    void output(const MemoryAllocationCapture& capture, std::ofstream& out,
                PODArray<unsigned long>& ids);
    void writeStackLines();
    void writeStacks();
    void writePairs(const char* kind, const PODArray<unsigned long>& from,
                    const PODArray<unsigned long>& to);

    MemoryAllocator* _allocator;
    const TimeResolver* _timeResolver = nullptr;
    const StackResolver* _stackResolver = nullptr;
    char _basePath[1024] = {};
    std::ofstream _allocStream;
    std::ofstream _freeStream;
    PODArray<unsigned long> _allocIds;
    PODArray<unsigned long> _freeIds;
    Array<PODArray<int>> _callStacks;
    PODArray<unsigned long> _stackLineAddresses;
    MvlMap<unsigned long, int> _addressToStackLine;
    // Call stacks by a hash of their ids, to the first stack with that hash: finds the earlier
    // equal stack without comparing with every one.
    MvlMap<uint64_t, int> _callStackByHash;
};

} // namespace mvl
