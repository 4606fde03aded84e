// Inspectable objects of a loaded allocation log: each record, each resolved stack line, and the
// log that owns them.
#pragma once

#include "mvlCore/mvlExport.h"
#include "mvlCore/system/containers/mvlMap.h"
#include "mvlCore/system/inspection/mvlReflectedClass.h"
#include "mvlCore/system/memory/mvlMemoryOutputter.h"

#include <cstddef>
#include <cstdint>

namespace mvl
{

/// One allocation or deallocation record of a log, with its call stack as addresses.
class MVL_API MemoryAllocationInspectable
{
    // Reflected as "mvl::MemoryAllocationInspectable" (d2c63c89-c078-415a-9c28-02af196279ef),
    // without attributes.
    MVL_DECLARE_RTTI()

    MemoryAllocationInspectable() = default;
    ~MemoryAllocationInspectable();
    MemoryAllocationInspectable(const MemoryAllocationInspectable&) = delete;
    MemoryAllocationInspectable& operator=(const MemoryAllocationInspectable&) = delete;

    /// Copies the record and its frame addresses (replacing what was held).
    void instantiate(const MemoryAllocationInfo& info);
    /// Bytes held besides the object: eight per frame address.
    size_t getAllocatedSize() const { return sizeof(uint64_t) * size_t(_stackFrameCount); }

    uint64_t _allocationId = 0;
    int32_t _allocatedSize = 0;
    int32_t _requestedSize = 0;
    void* _pointer = nullptr;
    void* _returnedPointer = nullptr;
    double _time = 0;
    uint64_t _frame = 0;
    uint64_t _thread = 0;
    unsigned int _statId = 0;
    int32_t _stackFrameCount = 0;
    /// Owned; _stackFrameCount addresses, innermost first.
    uint64_t* _stackFrames = nullptr;
};

/// One resolved stack line: the address and what is known of it.
class MVL_API ResolvedStackFrameInspectable
{
    // Reflected as "mvl::ResolvedStackFrameInspectable" (5e14f07f-7224-40a3-b582-e6355db623c3),
    // without attributes.
    MVL_DECLARE_RTTI()

    ResolvedStackFrameInspectable() = default;
    ~ResolvedStackFrameInspectable();
    ResolvedStackFrameInspectable(const ResolvedStackFrameInspectable&) = delete;
    ResolvedStackFrameInspectable& operator=(const ResolvedStackFrameInspectable&) = delete;

    /// Copies the frame's file and function names, line and address.
    void instantiate(const StackFrameResolved& frame);
    /// Bytes held besides the object: the two names with their terminating NULs.
    size_t getAllocatedSize() const
    {
        return size_t(_fileNameLength) + size_t(_functionNameLength);
    }

    /// Lengths + 1.
    int32_t _fileNameLength = 0;
    int32_t _functionNameLength = 0;
    /// Owned copies.
    char* _fileName = nullptr;
    char* _functionName = nullptr;
    uint64_t _line = 0;
    uint64_t _address = 0;
};

/// The texts of the four files of a JSON allocation log that a log is loaded from.
struct MemoryLogTexts
{
    const char* allocs;
    size_t allocsSize;
    const char* frees;
    size_t freesSize;
    const char* stacks;
    size_t stacksSize;
    const char* stackLines;
    size_t stackLinesSize;
};

/// A loaded allocation log: its records and the resolved lines their call stacks name.
class MVL_API MemoryAllocationLogInspectable
{
    // Reflected as "mvl::MemoryAllocationLogInspectable" (844a7f38-fb00-4a94-af8b-0dd7461deed4),
    // without attributes.
    MVL_DECLARE_RTTI()

    MemoryAllocationLogInspectable() = default;
    ~MemoryAllocationLogInspectable();
    MemoryAllocationLogInspectable(const MemoryAllocationLogInspectable&) = delete;
    MemoryAllocationLogInspectable& operator=(const MemoryAllocationLogInspectable&) = delete;

    /// Builds one inspectable per record and per resolved frame, and the address map. Both
    /// counts must be above 0 and below 2^31 (fatal assertions). Returns true.
    bool instantiate(size_t allocationCount, const MemoryAllocationInfo* allocations,
                     size_t resolvedAddressCount, const StackFrameResolved* resolvedAddresses);
    /// Frees both arrays and clears the map.
    void destroy();

    /// Loads the log that MemoryOutputterJSON wrote under basePath (the allocs, frees, stacks
    /// and stacklines files): the allocation records in file order, then the deallocation
    /// records (negative size, requested size 0). False, with a logged message and the object
    /// left empty, when a file is missing or damaged.
    bool loadJSONLog(const char* basePath);
    /// The same from the files' texts.
    bool loadJSONLog(const MemoryLogTexts& texts);

    /// Bytes held: the objects and their owned arrays and strings.
    size_t getAllocatedSize() const;
    /// The resolved frame of an address, or null.
    const ResolvedStackFrameInspectable* findResolvedAddress(unsigned long address) const;

    size_t _allocationCount = 0;
    MemoryAllocationInspectable* _allocations = nullptr;
    size_t _resolvedAddressCount = 0;
    ResolvedStackFrameInspectable* _resolvedAddresses = nullptr;
    MvlMap<unsigned long, int> _addressToResolvedAddress;

private:
    void build(size_t allocationCount, const MemoryAllocationInfo* allocations,
               size_t resolvedAddressCount, const StackFrameResolved* resolvedAddresses);
};

} // namespace mvl
