// ReferenceCounter: the atomic reference count shared through SmartPointer.
#pragma once

#include "mvlCore/mvlExport.h"
#include "mvlCore/system/inspection/mvlReflectedClass.h"

#include <atomic>
#include <cstdint>

namespace mvl
{

/// Base of the classes owned through SmartPointer. The count starts at 0; a copy of an object
/// starts its own count at 0 too (references belong to an object, not to its value). Counts
/// change by sequentially consistent read-modify-writes, each a full memory fence, so smart
/// pointers to one object may be copied and destroyed on several threads at once.
class MVL_API ReferenceCounter
{
    // Reflected as "mvl::ReferenceCounter" (f6d44596-134b-406d-804e-3eb0e5326a0e), without
    // attributes; initCore registers it.
    MVL_DECLARE_RTTI()
    MVL_DECLARE_RTTI_VIRTUAL()

    ReferenceCounter() = default;
    ReferenceCounter(const ReferenceCounter&) {}
    ReferenceCounter& operator=(const ReferenceCounter&) { return *this; }
    virtual ~ReferenceCounter();

    /// Adds one reference.
    void addReference() { _referenceCount.fetch_add(1, std::memory_order_seq_cst); }
    /// Removes one reference; true when it was the last one (the caller then deletes the object).
    bool removeReference() { return _referenceCount.fetch_sub(1, std::memory_order_seq_cst) == 1; }
    /// The current count (a snapshot when other threads hold references).
    int32_t getReferenceCount() const { return _referenceCount.load(std::memory_order_seq_cst); }

private:
    std::atomic<int32_t> _referenceCount{0};
};

} // namespace mvl
