// The record of one allocation or deallocation event, and the clocks it is stamped with.
#pragma once

#include "mvlCore/mvlExport.h"
#include "mvlCore/system/debug/mvlStackCapture.h"

#include <atomic>
#include <cstdint>
#include <pthread.h>

namespace mvl
{

/// One allocation or deallocation, copied by value into log buffer cells and tracked-list nodes.
/// A deallocation has a negative allocated size and requested size 0.
struct MemoryAllocationCapture
{
    uint64_t _allocationId;
    int64_t _allocatedSize;
    void* _pointer;
    uint64_t _requestedSize;
    void* _returnedPointer;
    /// Monotonic clock, nanoseconds.
    uint64_t _time;
    /// The host's frame number, 0 without a frame counter.
    uint64_t _frame;
    pthread_t _thread;
    unsigned int _statId;
    StackCapture _stack;
};

/// The host's frame counter: the host advances it once per main-loop frame, any thread reads it.
struct TimeFrameCounter
{
    std::atomic<uint64_t> _frame{0};
};

/// Turns capture times into seconds: (time - origin) * scale.
struct TimeResolver
{
    /// Seconds per clock unit.
    double _scale = 1e-9;
    /// Clock value of time 0.
    uint64_t _origin = 0;

    /// Nanosecond scale, time 0 now.
    void initialize()
    {
        _scale = 1e-9;
        _origin = getMonotonicTimeNs();
    }
    double toSeconds(uint64_t time) const { return static_cast<double>(time - _origin) * _scale; }

    /// The monotonic clock in nanoseconds: the clock of MemoryAllocationCapture::_time.
    MVL_API static uint64_t getMonotonicTimeNs();
};

} // namespace mvl
