// Tables behind the object streams (BinaryStream, XMLStream): the writer's address → number
// table (which also holds the pending list), the reader's number → object table, the queue of
// reference-accessor temporaries, and how the reader deletes what it made.
#pragma once

#include "mvlCore/system/containers/mvlContainerMemory.h"
#include "mvlCore/system/inspection/mvlRTTI.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace mvl
{
namespace streamDetail
{

/// Zeroed storage for the tables. Blocks of 4 MiB and more are mapped from the system: its pages
/// are zero until written, so nothing clears them up front, a block grows by remapping instead
/// of copying, and it asks for transparent huge pages (the tables are probed at random, and with
/// 4 KiB pages nearly every probe of a large graph would also miss the TLB). Smaller blocks come
/// from the C heap. The caller passes the size of a block back when it grows or frees it.
namespace tableMemory
{

constexpr size_t kMappedBytes = size_t(4) << 20;

inline size_t mappedSize(size_t bytes)
{
    constexpr size_t kHugePage = size_t(2) << 20;
    return (bytes + kHugePage - 1) / kHugePage * kHugePage;
}

inline void* map(size_t bytes)
{
    size_t size = mappedSize(bytes);
    void* block = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED)
        containerAllocationFailed(size, 1);
    madvise(block, size, MADV_HUGEPAGE);
    return block;
}

} // namespace tableMemory

inline void* allocateTable(size_t bytes)
{
    if (bytes >= tableMemory::kMappedBytes)
        return tableMemory::map(bytes);
    void* block = calloc(bytes, 1);
    if (block == nullptr)
        containerAllocationFailed(bytes, 1);
    return block;
}

/// The block with `newBytes` (more than `oldBytes`): the old content, then zeros.
inline void* growTable(void* block, size_t oldBytes, size_t newBytes)
{
    using namespace tableMemory;
    if (oldBytes >= kMappedBytes)
    {
        size_t oldSize = mappedSize(oldBytes);
        size_t newSize = mappedSize(newBytes);
        if (newSize == oldSize)
            return block;
        void* moved = mremap(block, oldSize, newSize, MREMAP_MAYMOVE);
        if (moved == MAP_FAILED)
            containerAllocationFailed(newSize, 1);
        madvise(moved, newSize, MADV_HUGEPAGE);
        return moved;
    }
    void* grown = allocateTable(newBytes);
    if (oldBytes != 0)
        std::memcpy(grown, block, oldBytes);
    free(block);
    return grown;
}

inline void freeTable(void* block, size_t bytes)
{
    if (block == nullptr)
        return;
    if (bytes >= tableMemory::kMappedBytes)
        munmap(block, tableMemory::mappedSize(bytes));
    else
        free(block);
}

/// Growable list of trivially copyable entries on table storage (no copy when a large list
/// grows).
template <typename T> class TableList
{
    static_assert(std::is_trivially_copyable<T>::value, "entries are moved as bytes");

public:
    TableList() = default;
    TableList(const TableList&) = delete;
    TableList& operator=(const TableList&) = delete;
    ~TableList() { freeTable(_entries, _capacity * sizeof(T)); }

    void push_back(const T& entry)
    {
        if (_size == _capacity)
            grow();
        _entries[_size++] = entry;
    }
    const T* begin() const { return _entries; }
    const T* end() const { return _entries + _size; }
    size_t size() const { return _size; }
    /// Empties the list and gives its storage back.
    void clear()
    {
        freeTable(_entries, _capacity * sizeof(T));
        _entries = nullptr;
        _size = 0;
        _capacity = 0;
    }

private:
    void grow()
    {
        size_t capacity = _capacity == 0 ? 256 : _capacity * 2;
        _entries =
            static_cast<T*>(growTable(_entries, _capacity * sizeof(T), capacity * sizeof(T)));
        _capacity = capacity;
    }

    T* _entries = nullptr;
    size_t _size = 0;
    size_t _capacity = 0;
};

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
    ~PointerNumberTable() { freeTable(_slots, _capacity * sizeof(NumberSlot)); }

    /// The slot of address (not null); a new slot gets the next number and no pending mark.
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
                slot.number = static_cast<uint32_t>(_count++);
                inserted = true;
                return slot;
            }
        }
    }
    NumberSlot& insert(const void* address)
    {
        bool inserted = false;
        return insert(address, inserted);
    }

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
        freeTable(_slots, _capacity * sizeof(NumberSlot));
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
        freeTable(old, oldCapacity * sizeof(NumberSlot));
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
    /// The object's own data is being read (XML: it cannot be replaced meanwhile).
    bool reading;
    /// A second pass gave the object to a pointer, whose owner may have adopted it (XML: objects
    /// not handed out are deleted when a read fails).
    bool handedOut;
};

/// Number → object table of the reader. Numbers are dense in binary data; XML documents may carry
/// any number (and number the elements without one from 1000000 on): numbers below the dense
/// limit, or close to those already seen, live in an array, the others in a hash map, so that a
/// stray large number costs one entry and not an array that long.
class NumberedObjectTable
{
public:
    NumberedObjectTable() { reset(); }
    NumberedObjectTable(const NumberedObjectTable&) = delete;
    NumberedObjectTable& operator=(const NumberedObjectTable&) = delete;
    ~NumberedObjectTable() { freeTable(_entries, _capacity * sizeof(NumberedObject)); }

    /// Numbers below limit always go to the array (the binary reader bounds its numbers).
    void setDenseLimit(size_t limit) { _denseLimit = limit; }

    /// The entry of a registered number, or null.
    NumberedObject* find(uint32_t number)
    {
        if (number < _size)
            return _entries[number].object != nullptr ? &_entries[number] : nullptr;
        if (_sparse.empty())
            return nullptr;
        auto found = _sparse.find(number);
        return found != _sparse.end() && found->second.object != nullptr ? &found->second : nullptr;
    }
    /// The entry of number, added (empty) when needed. Valid until the next at().
    NumberedObject& at(uint32_t number)
    {
        if (number < _size)
            return _entries[number];
        // The array is zeroed up to its capacity: the numbers that follow (the usual case) only
        // extend it, unless the map holds some of the numbers passed.
        if (number < _capacity && _sparse.empty())
        {
            _size = static_cast<size_t>(number) + 1;
            return _entries[number];
        }
        return atSlow(number);
    }
    /// Registers at number (which names no object yet) an object the stream made for a pointer
    /// in read cycle `cycle`; `filled`: the object's own data is read with it. The class noted
    /// for the number (required) stays.
    NumberedObject& addMade(uint32_t number, void* object, const RTTI& record, uint32_t cycle,
                            bool filled)
    {
        NumberedObject& entry = at(number);
        entry.object = object;
        entry.record = &record;
        entry.cycle = cycle;
        entry.kind = ObjectKind::Provisional;
        entry.filled = filled;
        entry.reading = false;
        entry.handedOut = false;
        return entry;
    }
    /// The entry of a number met before (at() was called for it).
    NumberedObject& operator[](uint32_t number)
    {
        return number < _size ? _entries[number] : _sparse.find(number)->second;
    }
    /// Calls f on every entry, empty ones included.
    template <typename F> void forEach(F f)
    {
        for (size_t i = 0; i < _size; ++i)
            f(_entries[i]);
        for (auto& entry : _sparse)
            f(entry.second);
    }

    /// Back to the single entry 0 → null.
    void reset()
    {
        freeTable(_entries, _capacity * sizeof(NumberedObject));
        _capacity = 64;
        _entries = static_cast<NumberedObject*>(allocateTable(_capacity * sizeof(NumberedObject)));
        _size = 1;
        _sparse.clear();
    }

private:
    __attribute__((noinline)) NumberedObject& atSlow(uint32_t number)
    {
        if (!_sparse.empty())
        {
            auto found = _sparse.find(number);
            if (found != _sparse.end())
                return found->second;
        }
        if (number < _denseLimit || number < 2 * _size + 64)
        {
            grow(static_cast<size_t>(number) + 1);
            return _entries[number];
        }
        return _sparse.emplace(number, NumberedObject()).first->second;
    }

    void grow(size_t size)
    {
        if (size > _capacity)
        {
            size_t capacity = _capacity;
            while (capacity < size)
                capacity *= 2;
            // Entries past the size are zero: the whole block is kept.
            _entries = static_cast<NumberedObject*>(growTable(
                _entries, _capacity * sizeof(NumberedObject), capacity * sizeof(NumberedObject)));
            _capacity = capacity;
        }
        // Numbers between the old end and the new one may have gone to the map.
        for (auto entry = _sparse.begin(); entry != _sparse.end();)
        {
            if (entry->first < size)
            {
                _entries[entry->first] = entry->second;
                entry = _sparse.erase(entry);
            }
            else
                ++entry;
        }
        _size = size;
    }

    NumberedObject* _entries = nullptr;
    size_t _size = 0;
    size_t _capacity = 0;
    size_t _denseLimit = 0;
    std::unordered_map<uint32_t, NumberedObject> _sparse;
};

static_assert(std::is_trivially_copyable<NumberedObject>::value, "entries are moved as bytes");

/// The classes pointer records declared for numbers whose object could still change. They are
/// checked once the first pass has seen everything, so that no pointer is set to an object of
/// another class (or into a temporary).
class ClassRequirements
{
public:
    /// Notes that a pointer record declared `record` for `number` (whose entry is `entry`).
    void note(NumberedObject& entry, uint32_t number, const RTTI& record)
    {
        if (entry.required == nullptr)
        {
            entry.required = &record;
            _numbers.push_back(number);
        }
        else if (entry.required != &record)
        {
            _extra.emplace_back(number, &record);
        }
    }

    /// What the check found wrong: the object `number` is a temporary, or not a `required`.
    struct Mismatch
    {
        uint32_t number = 0;
        const RTTI* required = nullptr;
        bool temporary = false;
    };

    /// True when every noted object can be pointed to as declared; the checked objects then
    /// cannot change any more, and the notes are emptied. Else `mismatch` tells the first fault.
    bool check(NumberedObjectTable& objects, Mismatch& mismatch)
    {
        auto fits = [&](uint32_t number, const RTTI* required)
        {
            const NumberedObject& entry = objects[number];
            if (entry.object == nullptr)
                return true; // resolves to null
            if (entry.kind != ObjectKind::Temporary && entry.record->isDerivedFrom(*required))
                return true;
            mismatch = Mismatch{number, required, entry.kind == ObjectKind::Temporary};
            return false;
        };
        for (uint32_t number : _numbers)
            if (!fits(number, objects[number].required))
                return false;
        for (const auto& requirement : _extra)
            if (!fits(requirement.first, requirement.second))
                return false;
        for (uint32_t number : _numbers)
            objects[number].required = nullptr;
        clear();
        return true;
    }

    void clear()
    {
        _numbers.clear();
        _extra.clear();
    }

private:
    std::vector<uint32_t> _numbers; ///< each number's first declared class is in its entry
    std::vector<std::pair<uint32_t, const RTTI*>> _extra; ///< later, different declarations
};

/// Values read through reference accessors: made and queued in the first pass, handed back in
/// the same order in the second.
class TemporaryQueue
{
public:
    using Destroyer = void (*)(void*);

    TemporaryQueue() = default;
    TemporaryQueue(const TemporaryQueue&) = delete;
    TemporaryQueue& operator=(const TemporaryQueue&) = delete;
    ~TemporaryQueue() { clear(); }

    void push(void* value, Destroyer destroy) { _values.push_back(Temporary{value, destroy}); }
    /// The oldest value, now owned by the caller; null when the queue is empty or its oldest
    /// value was made by another type.
    void* pop(Destroyer destroy)
    {
        if (_front == _values.size() || _values[_front].destroy != destroy)
            return nullptr;
        void* value = _values[_front++].value;
        if (_front == _values.size())
        {
            _values.clear();
            _front = 0;
        }
        return value;
    }
    /// Deletes the values still queued.
    void clear()
    {
        for (size_t i = _front; i < _values.size(); ++i)
            _values[i].destroy(_values[i].value);
        _values.clear();
        _front = 0;
    }

private:
    struct Temporary
    {
        void* value;
        Destroyer destroy;
    };
    std::vector<Temporary> _values;
    size_t _front = 0;
};

/// Creator of the math values (Vector2 … Quaternion) a math-value pointer makes.
const IRTTICreator& mathCreator(BuiltinType type);
/// Deletes an object the reader made (a registered class or a math value).
void destroyMade(const NumberedObject& entry);

} // namespace streamDetail
} // namespace mvl
