// MemoryLogger: drains the tracker's two record buffers into an outputter on the logging thread.
#pragma once

#include "mvlCore/mvlExport.h"
#include "mvlCore/system/containers/mvlLogBuffer.h"
#include "mvlCore/system/log/mvlLoggerBase.h"
#include "mvlCore/system/memory/mvlMemoryAllocationCapture.h"

#include <cstddef>

namespace mvl
{

class MemoryAllocator;
class MemoryOutputter;

/// Owns the allocation and deallocation record buffers that MemoryTracker::enableAllocationLogging
/// takes, and hands their records to a MemoryOutputter when the LogTask flushes it.
class MVL_API MemoryLogger : public LoggerBase
{
public:
    explicit MemoryLogger(MemoryAllocator* allocator);
    ~MemoryLogger() override;
    MemoryLogger(const MemoryLogger&) = delete;
    MemoryLogger& operator=(const MemoryLogger&) = delete;

    /// Makes both buffers with elementCountMax cells each (a power of two from 2 to 0xFFFFFFFE,
    /// fatal assertion otherwise) and keeps the outputter (not owned). False when no memory is
    /// left for the cells.
    bool initialize(size_t elementCountMax, MemoryOutputter* outputter);
    /// Frees the cells; the tracker must no longer log into them. The buffers keep the condition
    /// they were registered with, so a logger joins one LogTask in its life.
    void uninitialize();

    void start() override;
    void stop() override;
    /// Every waiting allocation record to outputAlloc, then every deallocation record to
    /// outputFree.
    void flush() override;
    bool hasLogToFlush() const override;
    bool registerConditionToNotifyOnLog(ConditionVar* condition) override;

    /// The allocator given at construction.
    MemoryAllocator* getAllocator() const { return _allocator; }
    LogBuffer<MemoryAllocationCapture>* getAllocationLogBuffer() { return &_allocLogBuffer; }
    LogBuffer<MemoryAllocationCapture>* getDeallocationLogBuffer() { return &_deallocLogBuffer; }

private:
    MemoryAllocator* _allocator;
    LogBuffer<MemoryAllocationCapture> _allocLogBuffer;
    LogBuffer<MemoryAllocationCapture> _deallocLogBuffer;
    void* _allocLogCells = nullptr;
    void* _deallocLogCells = nullptr;
    MemoryOutputter* _outputter = nullptr;
};

} // namespace mvl
