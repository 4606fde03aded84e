// Tables behind the object streams (BinaryStream, XMLStream): the writer's address → number
// table (which also holds the pending list), the reader's number → object table, the queue of
// reference-accessor temporaries, and how the reader deletes what it made.
#pragma once

#include "mvlCore/system/containers/mvlContainerMemory.h"
#include "mvlCore/system/debug/mvlAssert.h"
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

/// growTable for storage whose new part need not be zero: small blocks grow with realloc (in
/// place when the heap allows), without clearing.
inline void* growList(void* block, size_t oldBytes, size_t newBytes)
{
    if (newBytes >= tableMemory::kMappedBytes)
        return growTable(block, oldBytes, newBytes);
    void* grown = realloc(block, newBytes);
    if (grown == nullptr)
        containerAllocationFailed(newBytes, 1);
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
    T* begin() { return _entries; }
    T* end() { return _entries + _size; }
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
        _entries = static_cast<T*>(growList(_entries, _capacity * sizeof(T), capacity * sizeof(T)));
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

/// States of the walk that looks for ownership cycles once the first pass is over.
enum OwnershipWalk : uint8_t
{
    kVisiting = 1,
    kVerified = 2,
};

/// What a reader looks up for every pointer record: the object of a number, its class, how it
/// came to be known and whether an owning pointer claimed it. Sixteen bytes (the flags sit in
/// the low bits of the class record's address), so that the table of a million objects, probed
/// at random by pointers, stays in the processor's cache.
struct NumberedObject
{
    void* object;

    const RTTI* record() const { return reinterpret_cast<const RTTI*>(_tagged & ~kFlagMask); }
    ObjectKind kind() const { return static_cast<ObjectKind>(_tagged & kKindMask); }
    /// The stream read the object's own record into it (it may hold numbered sub-objects).
    bool filled() const { return (_tagged & kFilled) != 0; }
    /// An owning pointer claimed the object.
    bool owned() const { return (_tagged & kOwnedBit) != 0; }

    void set(const RTTI* record, ObjectKind kind, bool filled)
    {
        uintptr_t address = reinterpret_cast<uintptr_t>(record);
        MVL_ASSERT_MSG((address & kFlagMask) == 0, "class records are 16-byte aligned");
        _tagged =
            address | static_cast<uintptr_t>(kind) | (filled ? kFilled : 0) | (_tagged & kOwnedBit);
    }
    void setOwned(bool owned) { _tagged = owned ? _tagged | kOwnedBit : _tagged & ~kOwnedBit; }
    /// No object any more (an owning claim stays).
    void clear()
    {
        object = nullptr;
        _tagged &= kOwnedBit;
    }

private:
    static constexpr uintptr_t kKindMask = 3;
    static constexpr uintptr_t kFilled = 4;
    static constexpr uintptr_t kOwnedBit = 8;
    static constexpr uintptr_t kFlagMask = 15;
    uintptr_t _tagged;
};

/// The rest of an entry, needed less often.
struct NumberedDetail
{
    uint32_t cycle;
    /// The object that holds this one: the owner of an owned object, the enclosing object of one
    /// read by value; 0 for none (the object read, objects only non-owning pointers reach, and
    /// objects the object read owns directly).
    uint32_t parent;
    /// The object's own data is being read (XML: it cannot be replaced meanwhile).
    bool reading;
    /// A second pass gave the object to a pointer, whose owner may have adopted it (XML: objects
    /// not handed out are deleted when a read fails).
    bool handedOut;
    /// OwnershipWalk bits.
    uint8_t walk;
};

/// Number → object table of the reader. Numbers are dense in binary data; XML documents may carry
/// any number (and number the elements without one from 1000000 on): numbers below the dense
/// limit, or close to those already seen, live in arrays, the others in a hash map, so that a
/// stray large number costs one entry and not an array that long.
class NumberedObjectTable
{
public:
    NumberedObjectTable() { reset(); }
    NumberedObjectTable(const NumberedObjectTable&) = delete;
    NumberedObjectTable& operator=(const NumberedObjectTable&) = delete;
    ~NumberedObjectTable() { freeArrays(); }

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
        return found != _sparse.end() && found->second.entry.object != nullptr
                   ? &found->second.entry
                   : nullptr;
    }
    /// Asks the processor to fetch the entry of number (if in the array) ahead of its use.
    void prefetch(uint32_t number) const
    {
        if (number < _size)
            __builtin_prefetch(&_entries[number], 1);
    }
    /// The entry of number, added (empty) when needed. Valid until the next at().
    NumberedObject& at(uint32_t number)
    {
        if (number < _size)
            return _entries[number];
        // The arrays are zeroed up to their capacity: the numbers that follow (the usual case)
        // only extend them, unless the map holds some of the numbers passed.
        if (number < _capacity && _sparse.empty())
        {
            _size = static_cast<size_t>(number) + 1;
            return _entries[number];
        }
        return atSlow(number);
    }
    /// The rest of an entry of this table.
    NumberedDetail& detail(const NumberedObject& entry)
    {
        if (&entry >= _entries && &entry < _entries + _capacity)
            return _details[&entry - _entries];
        return reinterpret_cast<SparseEntry*>(const_cast<NumberedObject*>(&entry))->detail;
    }
    /// Registers at number (which names no object yet) an object the stream made for a pointer
    /// in read cycle `cycle`; `filled`: the object's own data is read with it. An owning claim of
    /// the number stays.
    NumberedObject& addMade(uint32_t number, void* object, const RTTI& record, uint32_t cycle,
                            bool filled)
    {
        NumberedObject& entry = at(number);
        entry.object = object;
        entry.set(&record, ObjectKind::Provisional, filled);
        NumberedDetail& more = detail(entry);
        more.cycle = cycle;
        more.reading = false;
        more.handedOut = false;
        return entry;
    }
    /// Registers at number an object read by value inside the object `parent`.
    void addByValue(NumberedObject& entry, void* object, const RTTI& record, uint32_t cycle,
                    bool temporary, uint32_t parent)
    {
        entry.object = object;
        entry.set(&record, temporary ? ObjectKind::Temporary : ObjectKind::ByValue, true);
        NumberedDetail& more = detail(entry);
        more.cycle = cycle;
        more.parent = parent;
        more.reading = false;
        more.handedOut = false;
    }
    /// True when number has an entry (at() was called for it), with or without an object.
    bool contains(uint32_t number) const
    {
        return number < _size || (!_sparse.empty() && _sparse.count(number) != 0);
    }
    /// The entry of a number met before (at() was called for it).
    NumberedObject& operator[](uint32_t number)
    {
        return number < _size ? _entries[number] : _sparse.find(number)->second.entry;
    }
    /// Calls f on every entry and its detail, empty ones included.
    template <typename F> void forEach(F f)
    {
        for (size_t i = 0; i < _size; ++i)
            f(_entries[i], _details[i]);
        for (auto& entry : _sparse)
            f(entry.second.entry, entry.second.detail);
    }

    /// Back to the single entry 0 → null.
    void reset()
    {
        freeArrays();
        _capacity = 64;
        _entries = static_cast<NumberedObject*>(allocateTable(_capacity * sizeof(NumberedObject)));
        _details = static_cast<NumberedDetail*>(allocateTable(_capacity * sizeof(NumberedDetail)));
        _size = 1;
        _sparse.clear();
    }

private:
    struct SparseEntry
    {
        NumberedObject entry; // first: detail() finds the detail from the entry's address
        NumberedDetail detail;
    };

    void freeArrays()
    {
        freeTable(_entries, _capacity * sizeof(NumberedObject));
        freeTable(_details, _capacity * sizeof(NumberedDetail));
        _entries = nullptr;
        _details = nullptr;
    }

    __attribute__((noinline)) NumberedObject& atSlow(uint32_t number)
    {
        if (!_sparse.empty())
        {
            auto found = _sparse.find(number);
            if (found != _sparse.end())
                return found->second.entry;
        }
        if (number < _denseLimit || number < 2 * _size + 64)
        {
            grow(static_cast<size_t>(number) + 1);
            return _entries[number];
        }
        return _sparse.emplace(number, SparseEntry()).first->second.entry;
    }

    void grow(size_t size)
    {
        if (size > _capacity)
        {
            size_t capacity = _capacity;
            while (capacity < size)
                capacity *= 2;
            // Entries past the size are zero: the whole blocks are kept.
            _entries = static_cast<NumberedObject*>(growTable(
                _entries, _capacity * sizeof(NumberedObject), capacity * sizeof(NumberedObject)));
            _details = static_cast<NumberedDetail*>(growTable(
                _details, _capacity * sizeof(NumberedDetail), capacity * sizeof(NumberedDetail)));
            _capacity = capacity;
        }
        // Numbers between the old end and the new one may have gone to the map.
        for (auto entry = _sparse.begin(); entry != _sparse.end();)
        {
            if (entry->first < size)
            {
                _entries[entry->first] = entry->second.entry;
                _details[entry->first] = entry->second.detail;
                entry = _sparse.erase(entry);
            }
            else
                ++entry;
        }
        _size = size;
    }

    NumberedObject* _entries = nullptr;
    NumberedDetail* _details = nullptr;
    size_t _size = 0;
    size_t _capacity = 0;
    size_t _denseLimit = 0;
    std::unordered_map<uint32_t, SparseEntry> _sparse;
};

static_assert(std::is_trivially_copyable<NumberedObject>::value &&
                  std::is_trivially_copyable<NumberedDetail>::value,
              "entries are moved as bytes");
static_assert(sizeof(NumberedObject) == 16, "entries are probed at random: keep them small");

/// The classes pointer records declared for numbers whose object could still change. They are
/// checked once the first pass has seen everything, so that no pointer is set to an object of
/// another class (or into a temporary).
class ClassRequirements
{
public:
    /// Notes that a pointer record declared `record` for `number`.
    void note(uint32_t number, const RTTI& record)
    {
        // Pointers to one object often follow each other: one note serves them.
        if (!_notes.empty() && _notes.back().first == number && _notes.back().second == &record)
            return;
        _notes.emplace_back(number, &record);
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
        for (const auto& note : _notes)
        {
            const NumberedObject* entry = objects.find(note.first);
            if (entry == nullptr)
                continue; // resolves to null
            bool temporary = entry->kind() == ObjectKind::Temporary;
            if (!temporary && entry->record()->isDerivedFrom(*note.second))
                continue;
            mismatch = Mismatch{note.first, note.second, temporary};
            return false;
        }
        clear();
        return true;
    }

    void clear() { _notes.clear(); }

private:
    std::vector<std::pair<uint32_t, const RTTI*>> _notes;
};

/// Claims of owning pointers. An object may have one owner; it may not be held by value (the
/// object read, a member, an array entry: something else frees it), and no object may own
/// itself through a chain of owners and enclosing objects. Reported faults name the number.
class OwnershipClaims
{
public:
    enum class Fault
    {
        None,
        SecondOwner,
        HeldByValue,
        Cycle,
    };

    /// An owning pointer of the object `owner` names `entry` (number `number`). Objects the
    /// object read owns directly end their chain there: they need no walk, nor a parent.
    Fault claim(NumberedObjectTable& objects, NumberedObject& entry, uint32_t number,
                uint32_t owner, bool ownerIsRoot)
    {
        if (entry.owned())
            return Fault::SecondOwner;
        if (entry.object != nullptr &&
            (entry.kind() == ObjectKind::ByValue || entry.kind() == ObjectKind::Temporary))
            return Fault::HeldByValue;
        entry.setOwned(true);
        if (ownerIsRoot && owner != 0)
            return Fault::None;
        objects.detail(entry).parent = owner;
        _numbers.push_back(number);
        return Fault::None;
    }
    /// Takes a claim back (the owner's content is read again elsewhere).
    static void release(NumberedObjectTable& objects, NumberedObject& entry)
    {
        entry.setOwned(false);
        NumberedDetail& more = objects.detail(entry);
        more.parent = 0;
        more.walk = 0;
    }

    /// Looks for a chain of parents from a claimed object back to itself. Each entry is walked
    /// once: the walk marks what it visits, and a chain that meets its own marks is a cycle.
    Fault checkCycles(NumberedObjectTable& objects, uint32_t& faulty)
    {
        for (uint32_t number : _numbers)
        {
            uint32_t at = number;
            for (;;)
            {
                NumberedDetail* more = detailOf(objects, at);
                if (more == nullptr || (more->walk & kVerified))
                    break;
                if (more->walk & kVisiting)
                {
                    faulty = at;
                    return Fault::Cycle;
                }
                more->walk |= kVisiting;
                if (more->parent == 0)
                    break;
                at = more->parent;
            }
            for (at = number;;)
            {
                NumberedDetail* more = detailOf(objects, at);
                if (more == nullptr || (more->walk & kVerified))
                    break;
                more->walk = kVerified;
                if (more->parent == 0)
                    break;
                at = more->parent;
            }
        }
        _numbers.clear();
        return Fault::None;
    }

    void clear() { _numbers.clear(); }
    bool empty() const { return _numbers.size() == 0; }

private:
    static NumberedDetail* detailOf(NumberedObjectTable& objects, uint32_t number)
    {
        return objects.contains(number) ? &objects.detail(objects[number]) : nullptr;
    }

    TableList<uint32_t> _numbers;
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
