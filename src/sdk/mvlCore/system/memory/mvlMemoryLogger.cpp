// MemoryLogger: the two record buffers and their drain into the outputter.
#include "mvlCore/system/memory/mvlMemoryLogger.h"

#include "mvlCore/system/debug/mvlAssert.h"
#include "mvlCore/system/memory/mvlMemoryOutputter.h"

#include <cstdlib>

namespace mvl
{

MemoryLogger::MemoryLogger(MemoryAllocator* allocator) : _allocator(allocator) {}

MemoryLogger::~MemoryLogger()
{
    // uninitialize frees both cell blocks, and free of a null pointer does nothing, so destroying
    // a logger that was never initialized, or was already uninitialized, does not touch memory.
    uninitialize();
}

bool MemoryLogger::initialize(size_t elementCountMax, MemoryOutputter* outputter)
{
    _outputter = outputter;
    const size_t allocLogTmpBufferSize =
        LogBuffer<MemoryAllocationCapture>::getBufferSizeToAllocate(elementCountMax);
    MVL_ASSERT(allocLogTmpBufferSize > 0);
    // Both blocks get the same size because both buffers hold MemoryAllocationCapture records with
    // the same cell count.
    _allocLogCells = malloc(allocLogTmpBufferSize);
    _deallocLogCells = malloc(allocLogTmpBufferSize);
    if (_allocLogCells == nullptr || _deallocLogCells == nullptr)
    {
        // When either malloc fails, uninitialize frees the block that did succeed and clears the
        // outputter, leaving the logger as it was before initialize, with hasLogToFlush false.
        uninitialize();
        return false;
    }
    _allocLogBuffer.initialize(_allocLogCells, allocLogTmpBufferSize, elementCountMax);
    _deallocLogBuffer.initialize(_deallocLogCells, allocLogTmpBufferSize, elementCountMax);
    return true;
}

void MemoryLogger::uninitialize()
{
    free(_allocLogCells);
    free(_deallocLogCells);
    _allocLogCells = nullptr;
    _deallocLogCells = nullptr;
    _outputter = nullptr;
}

void MemoryLogger::start()
{
    if (_outputter != nullptr)
        _outputter->start();
}

void MemoryLogger::stop()
{
    if (_outputter != nullptr)
        _outputter->stop();
}

void MemoryLogger::flush()
{
    // Before initialize, or after a failed one, there are no cells, so the buffers are not read.
    if (_allocLogCells == nullptr)
        return;
    // pop copies the record out, so its cell is free again while the outputter writes.
    MemoryAllocationCapture record;
    // Allocations are drained completely before deallocations; records popped while no outputter
    // is set are dropped.
    while (_allocLogBuffer.pop(record))
    {
        if (_outputter != nullptr)
            _outputter->outputAlloc(record);
    }
    while (_deallocLogBuffer.pop(record))
    {
        if (_outputter != nullptr)
            _outputter->outputFree(record);
    }
}

bool MemoryLogger::hasLogToFlush() const
{
    return _allocLogCells != nullptr &&
           (!_allocLogBuffer.isEmpty() || !_deallocLogBuffer.isEmpty());
}

bool MemoryLogger::registerConditionToNotifyOnLog(ConditionVar* condition)
{
    // Both registrations run before the results are combined, so the second buffer still gets the
    // condition when the first refuses it.
    const bool allocationRegistered = _allocLogBuffer.registerConditionToNotifyOnLog(condition);
    const bool deallocationRegistered = _deallocLogBuffer.registerConditionToNotifyOnLog(condition);
    return allocationRegistered && deallocationRegistered;
}

} // namespace mvl
