// Bounded lock-free ring of fixed-size records, filled by any number of threads.
#pragma once

#include "mvlCore/system/containers/mvlConcurrentDataStructures.h"
#include "mvlCore/system/debug/mvlAssert.h"
#include "mvlCore/system/thread/mvlMutex.h"
#include "mvlCore/system/thread/mvlThreading.h"

#include <atomic>
#include <cstdint>
#include <new>
#include <type_traits>

namespace mvl
{

/// Multi-producer ring of records of type T over a cell array that the owner allocates.
/// Each cell carries a sequence number that tells whose turn it is: pos when free for the push of
/// position pos, pos + 1 once filled, pos + cell count once popped. push never fails: a full ring
/// makes the producer yield until the consumer frees a cell. pop never waits. Nothing is
/// allocated per record.
template <typename T> class LogBuffer
{
    static_assert(std::is_trivially_copyable<T>::value, "records are copied byte for byte");

public:
    struct Cell
    {
        std::atomic<uint32_t> sequence;
        alignas(alignof(T) > 8 ? alignof(T) : 8) T record;
    };

    /// Byte size of the cell array for elementCountMax records: a power of two from 2 to
    /// 0xFFFFFFFE, otherwise 0. A count below 2 is a fatal assertion.
    static size_t getBufferSizeToAllocate(size_t elementCountMax)
    {
        return getRingBufferSizeToAllocate(elementCountMax, sizeof(Cell));
    }

    /// Takes the cell array (not owned; aligned for T, as malloc gives) and empties the ring.
    /// Call before any push or pop, while no other thread uses the buffer.
    bool initialize(void* buffer, size_t bufferSize, size_t countMax)
    {
        MVL_ASSERT(buffer != NULL);
        MVL_ASSERT(bufferSize > 0 && bufferSize == getBufferSizeToAllocate(countMax));
        _cells = static_cast<Cell*>(buffer);
        for (size_t i = 0; i < countMax; ++i)
            new (&_cells[i].sequence) std::atomic<uint32_t>(static_cast<uint32_t>(i));
        _mask = static_cast<uint32_t>(countMax - 1);
        _enqueuePosition.store(0, std::memory_order_relaxed);
        _dequeuePosition.store(0, std::memory_order_relaxed);
        return true;
    }

    /// The condition notified after every push (the logging thread waits on it). Once only.
    bool registerConditionToNotifyOnLog(ConditionVar* conditionToNotify)
    {
        MVL_ASSERT(_conditionToNotify == NULL);
        MVL_ASSERT(conditionToNotify != NULL);
        _conditionToNotify = conditionToNotify;
        return true;
    }

    /// Appends a copy of record; safe from any number of threads at once.
    void push(const T& record)
    {
        Cell* cell;
        uint32_t position = _enqueuePosition.load(std::memory_order_relaxed);
        for (;;)
        {
            cell = &_cells[position & _mask];
            uint32_t sequence = cell->sequence.load(std::memory_order_acquire);
            int32_t difference = static_cast<int32_t>(sequence - position);
            if (difference == 0)
            {
                if (_enqueuePosition.compare_exchange_weak(position, position + 1,
                                                           std::memory_order_relaxed))
                    break;
                // compare_exchange reloaded position.
            }
            else if (difference < 0)
            {
                // Full: the cell still holds the record of the previous lap.
                yieldCurrentThread();
                position = _enqueuePosition.load(std::memory_order_relaxed);
            }
            else
            {
                // Another producer took this position.
                position = _enqueuePosition.load(std::memory_order_relaxed);
            }
        }
        cell->record = record;
        cell->sequence.store(position + 1, std::memory_order_release);
        if (_conditionToNotify != nullptr)
            _conditionToNotify->notifyOne();
    }

    /// Moves the oldest record into record; false when the ring is empty.
    bool pop(T& record)
    {
        Cell* cell;
        uint32_t position = _dequeuePosition.load(std::memory_order_relaxed);
        for (;;)
        {
            cell = &_cells[position & _mask];
            uint32_t sequence = cell->sequence.load(std::memory_order_acquire);
            int32_t difference = static_cast<int32_t>(sequence - (position + 1));
            if (difference == 0)
            {
                if (_dequeuePosition.compare_exchange_weak(position, position + 1,
                                                           std::memory_order_relaxed))
                    break;
            }
            else if (difference < 0)
            {
                return false;
            }
            else
            {
                position = _dequeuePosition.load(std::memory_order_relaxed);
            }
        }
        record = cell->record;
        cell->sequence.store(position + _mask + 1, std::memory_order_release);
        return true;
    }

    /// True when no record is waiting (a snapshot; producers may add one at any time).
    bool isEmpty() const
    {
        uint32_t position = _dequeuePosition.load(std::memory_order_relaxed);
        uint32_t sequence = _cells[position & _mask].sequence.load(std::memory_order_acquire);
        return static_cast<int32_t>(sequence - (position + 1)) < 0;
    }

    /// Number of cells, 0 before initialize.
    size_t getCapacity() const { return _cells == nullptr ? 0 : size_t(_mask) + 1; }

private:
    // Read-only after initialize: shared by every thread without contention.
    ConditionVar* _conditionToNotify = nullptr;
    Cell* _cells = nullptr;
    uint32_t _mask = 0;
    // Written by producers and by the consumer respectively: one cache line each (the class
    // alignment also keeps the last line to itself).
    alignas(kCacheLineSize) std::atomic<uint32_t> _enqueuePosition{0};
    alignas(kCacheLineSize) std::atomic<uint32_t> _dequeuePosition{0};
};

} // namespace mvl
