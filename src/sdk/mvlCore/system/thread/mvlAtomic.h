// Named atomic operations on the library's flags, counters and state words.
#pragma once

#include <atomic>
#include <cstdint>

namespace mvl
{

/// A 32-bit flag or state word shared between threads.
using atomic32_t = std::atomic<uint32_t>;
/// A 64-bit counter shared between threads.
using atomic64_t = std::atomic<uint64_t>;

/// Reads the word with no ordering (assertions and statistics only).
template <typename T> inline T atomicLoadRelaxed(const std::atomic<T>& word)
{
    return word.load(std::memory_order_relaxed);
}

/// Reads the word; later reads and writes of the caller stay after it.
template <typename T> inline T atomicLoadAcquire(const std::atomic<T>& word)
{
    return word.load(std::memory_order_acquire);
}

/// Reads a 32-bit flag with acquire order: true when it is not 0.
inline bool atomicLoadAcquireBool(const atomic32_t& flag)
{
    return flag.load(std::memory_order_acquire) != 0;
}

/// Writes the word; earlier reads and writes of the caller stay before it.
template <typename T> inline void atomicStoreRelease(std::atomic<T>& word, T value)
{
    word.store(value, std::memory_order_release);
}

/// Writes a 32-bit flag (1 or 0) with release order.
inline void atomicStoreReleaseBool(atomic32_t& flag, bool value)
{
    flag.store(value ? 1u : 0u, std::memory_order_release);
}

/// Adds to the word and returns the value it had before (acquire and release order).
template <typename T> inline T atomicFetchAdd(std::atomic<T>& word, T value)
{
    return word.fetch_add(value, std::memory_order_acq_rel);
}

/// Subtracts from the word and returns the value it had before (acquire and release order).
template <typename T> inline T atomicFetchSub(std::atomic<T>& word, T value)
{
    return word.fetch_sub(value, std::memory_order_acq_rel);
}

/// Replaces the word by `desired` when it holds `expected`; true when it did. On failure
/// `expected` receives the current value.
template <typename T> inline bool atomicCompareAndSwap(std::atomic<T>& word, T& expected, T desired)
{
    return word.compare_exchange_strong(expected, desired, std::memory_order_acq_rel,
                                        std::memory_order_acquire);
}

} // namespace mvl
