// Tables behind BinaryStream: the writer's address → number table (which also holds the pending
// list) and the reader's number → object table.
#pragma once

#include "mvlCore/system/containers/mvlContainerMemory.h"
#include "mvlCore/system/inspection/mvlRTTI.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>

namespace mvl
{
namespace binaryDetail
{

/// Zeroed storage for large tables. Blocks of 4 MiB and more ask for transparent huge pages:
/// the tables are probed at random (pointer targets), and with 4 KiB pages nearly every probe
/// of a large graph would also miss the TLB.
inline void* allocateTable(size_t bytes)
{
    constexpr size_t kHugePage = size_t(2) << 20;
    if (bytes < 2 * kHugePage)
    {
        void* block = calloc(bytes, 1);
        if (block == nullptr)
            containerAllocationFailed(bytes, 1);
        return block;
    }
    size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void* block = aligned_alloc(kHugePage, rounded);
    if (block == nullptr)
        containerAllocationFailed(rounded, 1);
    madvise(block, rounded, MADV_HUGEPAGE);
    std::memset(block, 0, rounded);
    return block;
}

/// Number of an address, and the pending mark: while the pointee waits to be written in full,
/// the index + 1 (in PointerNumberTable's record list) of the class record its first pointer
/// declared. An address is put on the pending list only when it gets its number, so it has at
/// most one pending entry: this is the list of (address, identifier) pairs the format sorts,
/// with O(1) operations.
struct NumberSlot
{
    const void* address;
    uint32_t number;
    uint32_t pending;
};

/// Open-addressing hash table of addresses (linear probing, at most half full), null excluded.
class PointerNumberTable
{
public:
    PointerNumberTable() = default;
    PointerNumberTable(const PointerNumberTable&) = delete;
    PointerNumberTable& operator=(const PointerNumberTable&) = delete;
    ~PointerNumberTable() { free(_slots); }

    /// The slot of address (not null); a new slot has number 0 and no pending mark.
    NumberSlot& insert(const void* address, bool& inserted)
    {
        if ((_count + 1) * 2 > _capacity)
            rehash();
        for (size_t i = hash(address);; i = (i + 1) & (_capacity - 1))
        {
            NumberSlot& slot = _slots[i];
            if (slot.address == address)
            {
                inserted = false;
                return slot;
            }
            if (slot.address == nullptr)
            {
                slot.address = address;
                ++_count;
                inserted = true;
                return slot;
            }
        }
    }

    /// Entries of the address → number map of the format, null → 0 included; the next number.
    uint32_t nextNumber() const { return static_cast<uint32_t>(_count); }

    /// Pending mark of a record (records are few: a short list).
    uint32_t pendingMark(const RTTI& record)
    {
        for (size_t i = 0; i < _pendingRecords.size(); ++i)
            if (_pendingRecords[i] == &record)
                return static_cast<uint32_t>(i + 1);
        _pendingRecords.push_back(&record);
        return static_cast<uint32_t>(_pendingRecords.size());
    }
    /// Whether the mark names record (by identifier, as the format compares).
    bool isPending(const NumberSlot& slot, const RTTI& record) const
    {
        if (slot.pending == 0)
            return false;
        const RTTI* marked = _pendingRecords[slot.pending - 1];
        return marked == &record || marked->_typeID == record._typeID;
    }

    void clear()
    {
        free(_slots);
        _slots = nullptr;
        _capacity = 0;
        _count = 1;
        _pendingRecords.clear();
    }

private:
    // Neighbouring objects go to neighbouring slots, so that walking an array of objects walks
    // the table; the high bits spread far-apart memory regions over the table.
    size_t hash(const void* address) const
    {
        uint64_t key = reinterpret_cast<uintptr_t>(address);
        return static_cast<size_t>((key >> 4) ^ (key >> 28) ^ (key >> 44)) & (_capacity - 1);
    }

    void rehash()
    {
        size_t capacity = _capacity == 0 ? 64 : _capacity * 2;
        NumberSlot* old = _slots;
        size_t oldCapacity = _capacity;
        _slots = static_cast<NumberSlot*>(allocateTable(capacity * sizeof(NumberSlot)));
        _capacity = capacity;
        for (size_t j = 0; j < oldCapacity; ++j)
        {
            if (old[j].address == nullptr)
                continue;
            size_t i = hash(old[j].address);
            while (_slots[i].address != nullptr)
                i = (i + 1) & (_capacity - 1);
            _slots[i] = old[j];
        }
        free(old);
    }

    NumberSlot* _slots = nullptr;
    size_t _capacity = 0;
    size_t _count = 1; // null → 0
    PODArray<const RTTI*> _pendingRecords;
};

/// How the reader came to know an object.
enum class ObjectKind : uint8_t
{
    Empty,
    ByValue,     ///< read by value into memory the caller owns
    Temporary,   ///< read by value into a reference accessor's temporary
    Provisional, ///< made by the stream for a pointer record
};

struct NumberedObject
{
    void* object;
    /// Class (or math value type) of the object.
    const RTTI* record;
    /// The class a pointer record to this number declared while the object could still change;
    /// checked before the second pass, so that no pointer is set to an object of another class.
    const RTTI* required;
    uint32_t cycle;
    ObjectKind kind;
    /// The stream read the object's own record into it (it may hold numbered sub-objects).
    bool filled;
};

/// Number → object table of the reader; numbers are dense in valid data.
class NumberedObjectTable
{
public:
    NumberedObjectTable() { reset(); }
    NumberedObjectTable(const NumberedObjectTable&) = delete;
    NumberedObjectTable& operator=(const NumberedObjectTable&) = delete;
    ~NumberedObjectTable() { free(_entries); }

    /// The entry of a registered number, or null.
    NumberedObject* find(uint32_t number)
    {
        if (number >= _size || _entries[number].object == nullptr)
            return nullptr;
        return &_entries[number];
    }
    /// The entry of number, added (empty) when needed.
    NumberedObject& at(uint32_t number)
    {
        if (number >= _size)
            grow(static_cast<size_t>(number) + 1);
        return _entries[number];
    }
    NumberedObject& operator[](uint32_t number) { return _entries[number]; }

    /// Back to the single entry 0 → null.
    void reset()
    {
        free(_entries);
        _capacity = 64;
        _entries = static_cast<NumberedObject*>(allocateTable(_capacity * sizeof(NumberedObject)));
        _size = 1;
    }

private:
    void grow(size_t size)
    {
        if (size > _capacity)
        {
            size_t capacity = _capacity;
            while (capacity < size)
                capacity *= 2;
            auto* entries =
                static_cast<NumberedObject*>(allocateTable(capacity * sizeof(NumberedObject)));
            std::memcpy(entries, _entries, _size * sizeof(NumberedObject));
            free(_entries);
            _entries = entries;
            _capacity = capacity;
        }
        _size = size;
    }

    NumberedObject* _entries = nullptr;
    size_t _size = 0;
    size_t _capacity = 0;
};

static_assert(std::is_trivially_copyable<NumberedObject>::value, "entries are moved as bytes");

} // namespace binaryDetail
} // namespace mvl
