// Growable arrays: PODArray for plain values copied byte for byte, Array for constructed objects.
#pragma once

#include "mvlCore/system/containers/mvlContainerMemory.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <new>
#include <type_traits>
#include <utility>

namespace mvl
{

class MemoryAllocator;

/// Array of plain values (no destructor; copied with memcpy). Storage is one malloc block that
/// grows to max(needed, 2 x capacity + 8) elements and only shrinks through set_capacity.
/// Indexes are not checked. No locking: many readers or one writer.
template <typename T> class PODArray
{
    static_assert(std::is_trivially_destructible<T>::value,
                  "PODArray holds plain values; use Array for objects with a destructor");

public:
    using value_type = T;
    using iterator = T*;
    using const_iterator = const T*;

    /// The allocator and statistics identifier are accepted for interface compatibility only;
    /// storage always comes from malloc.
    PODArray() noexcept = default;
    explicit PODArray(MemoryAllocator* allocator, unsigned int memStatId = 0) noexcept
    {
        (void)allocator;
        (void)memStatId;
    }
    PODArray(std::initializer_list<T> values)
    {
        set_capacity(values.size());
        copyIn(values.begin(), values.size());
    }
    /// A non-empty source gives capacity max(source size, 8); an empty one allocates nothing.
    PODArray(const PODArray& other)
    {
        if (other._size == 0)
            return;
        set_capacity(other._size > 8 ? other._size : 8);
        copyIn(other._data, other._size);
    }
    PODArray(PODArray&& other) noexcept
        : _size(other._size), _capacity(other._capacity), _data(other._data)
    {
        other._size = other._capacity = 0;
        other._data = nullptr;
    }
    /// Keeps the capacity when it is large enough; otherwise sets it to exactly the source size.
    PODArray& operator=(const PODArray& other)
    {
        if (this == &other)
            return *this;
        if (_capacity < other._size)
        {
            _size = 0;
            set_capacity(other._size);
        }
        copyIn(other._data, other._size);
        return *this;
    }
    PODArray& operator=(PODArray&& other) noexcept
    {
        if (this != &other)
        {
            containerFree(_data);
            _size = other._size;
            _capacity = other._capacity;
            _data = other._data;
            other._size = other._capacity = 0;
            other._data = nullptr;
        }
        return *this;
    }
    ~PODArray() { containerFree(_data); }

    size_t size() const { return _size; }
    size_t capacity() const { return _capacity; }
    bool empty() const { return _size == 0; }
    T* data() { return _data; }
    const T* data() const { return _data; }
    T& operator[](size_t i) { return _data[i]; }
    const T& operator[](size_t i) const { return _data[i]; }
    T& front() { return _data[0]; }
    const T& front() const { return _data[0]; }
    T& back() { return _data[_size - 1]; }
    const T& back() const { return _data[_size - 1]; }
    T* begin() { return _data; }
    T* end() { return _data + _size; }
    const T* begin() const { return _data; }
    const T* end() const { return _data + _size; }

    /// Reallocates to exactly n elements (none when n is 0), keeping the first min(size, n).
    void set_capacity(size_t n)
    {
        if (n == _capacity)
            return;
        T* block = nullptr;
        if (n == 0)
        {
            _size = 0;
        }
        else
        {
            if (n < _size)
                _size = n;
            block = static_cast<T*>(containerAllocate(n, sizeof(T)));
            copyBytes(block, _data, _size);
        }
        containerFree(_data);
        _data = block;
        _capacity = n;
    }
    /// set_capacity(max(n, 2 x capacity + 8)).
    void grow(size_t n) { set_capacity(containerGrowthCapacity(_capacity, n)); }
    /// Makes room for n elements by the growth rule; never shrinks.
    void reserve(size_t n)
    {
        if (n > _capacity)
            grow(n);
    }
    /// Elements gained are left uninitialised: the caller writes them.
    void resize(size_t n)
    {
        reserve(n);
        _size = n;
    }
    /// Keeps the capacity.
    void clear() { _size = 0; }

    void push_back(const T& value)
    {
        if (__builtin_expect(_size == _capacity, 0))
        {
            T copy = value; // value may live in the block that grow() frees
            grow(0);
            _data[_size++] = copy;
            return;
        }
        _data[_size++] = value;
    }
    void pop_back() { --_size; }

    /// Removes the element at pos, moving the following ones down; returns pos.
    T* erase(T* pos) { return erase(pos, pos + 1); }
    /// Removes [first, last); returns first.
    T* erase(T* first, T* last)
    {
        size_t count = static_cast<size_t>(last - first);
        if (count == 0)
            return first;
        memmove(static_cast<void*>(first), static_cast<const void*>(last),
                static_cast<size_t>(end() - last) * sizeof(T));
        _size -= count;
        return first;
    }
    /// Inserts value before pos (growth rule); returns the inserted element.
    T* insert(T* pos, const T& value) { return insert(pos, &value, &value + 1); }
    /// Inserts a copy of [first, last) before pos (growth rule); the range may lie inside this
    /// array. Returns the first inserted element.
    T* insert(T* pos, const T* first, const T* last)
    {
        size_t index = static_cast<size_t>(pos - _data);
        size_t count = static_cast<size_t>(last - first);
        if (count == 0)
            return pos;
        T* oldBlock = nullptr;
        if (_size + count > _capacity)
        {
            // Keep the old block alive until the inserted values are copied out of it.
            size_t newCapacity = containerGrowthCapacity(_capacity, _size + count);
            T* block = static_cast<T*>(containerAllocate(newCapacity, sizeof(T)));
            copyBytes(block, _data, index);
            copyBytes(block + index + count, _data + index, _size - index);
            copyBytes(block + index, first, count);
            oldBlock = _data;
            _data = block;
            _capacity = newCapacity;
        }
        else
        {
            const T* source = first;
            PODArray aliased;
            if (first < end() && last > begin())
            {
                aliased.set_capacity(count);
                aliased.copyIn(first, count);
                source = aliased._data;
            }
            memmove(static_cast<void*>(_data + index + count),
                    static_cast<const void*>(_data + index), (_size - index) * sizeof(T));
            copyBytes(_data + index, source, count);
        }
        _size += count;
        containerFree(oldBlock);
        return _data + index;
    }

    void swap(PODArray& other) noexcept
    {
        std::swap(_size, other._size);
        std::swap(_capacity, other._capacity);
        std::swap(_data, other._data);
    }

private:
    static void copyBytes(T* dst, const T* src, size_t count)
    {
        if (count != 0)
            memcpy(static_cast<void*>(dst), static_cast<const void*>(src), count * sizeof(T));
    }
    void copyIn(const T* source, size_t count)
    {
        copyBytes(_data, source, count);
        _size = count;
    }

    size_t _size = 0;
    size_t _capacity = 0;
    T* _data = nullptr;
};

/// Array of objects: elements are constructed, copied and destroyed. Same storage and growth
/// rule as PODArray. Indexes are not checked. No locking: many readers or one writer.
template <typename T> class Array
{
    static constexpr bool kRelocatable = std::is_trivially_copyable<T>::value;

public:
    using value_type = T;
    using iterator = T*;
    using const_iterator = const T*;

    /// The allocator and statistics identifier are accepted for interface compatibility only;
    /// storage always comes from malloc.
    Array() noexcept = default;
    explicit Array(MemoryAllocator* allocator, unsigned int memStatId = 0) noexcept
    {
        (void)allocator;
        (void)memStatId;
    }
    Array(std::initializer_list<T> values)
    {
        set_capacity(values.size());
        for (const T& value : values)
            new (_data + _size++) T(value);
    }
    /// A non-empty source gives capacity max(source size, 8); an empty one allocates nothing.
    Array(const Array& other)
    {
        if (other._size == 0)
            return;
        set_capacity(other._size > 8 ? other._size : 8);
        for (size_t i = 0; i < other._size; ++i)
            new (_data + i) T(other._data[i]);
        _size = other._size;
    }
    Array(Array&& other) noexcept
        : _size(other._size), _capacity(other._capacity), _data(other._data)
    {
        other._size = other._capacity = 0;
        other._data = nullptr;
    }
    /// When the capacity is below the source size, the copies go to a new block of exactly the
    /// source size and the old elements are destroyed afterwards; otherwise existing elements are
    /// assigned, missing ones copy-constructed and surplus ones destroyed. other may be a member
    /// of one of the elements (list = list[0].children): it is then copied before any element is
    /// assigned over. (An array deeper inside, in an element of an element's array, would be
    /// read while it is assigned over when the capacity suffices: assign from a copy of it.)
    Array& operator=(const Array& other)
    {
        if (this == &other)
            return *this;
        if (_capacity < other._size)
        {
            // other is read only before the old elements go.
            const size_t count = other._size;
            T* block = static_cast<T*>(containerAllocate(count, sizeof(T)));
            copyConstruct(block, other._data, count);
            destroyRange(0, _size);
            containerFree(_data);
            _data = block;
            _capacity = count;
            _size = count;
            return *this;
        }
        // Only elements that own memory can hold an array; plain values are copied as bytes.
        if constexpr (!kRelocatable)
        {
            if (__builtin_expect(holdsInElements(&other), 0))
            {
                assignInPlace(Array(other));
                return *this;
            }
        }
        assignInPlace(other);
        return *this;
    }
    /// Takes other's block; the old elements are destroyed afterwards, so other may live inside
    /// one of them (nodes = std::move(nodes[0].children)).
    Array& operator=(Array&& other) noexcept
    {
        Array taken(std::move(other));
        swap(taken);
        return *this;
    }
    ~Array()
    {
        destroyRange(0, _size);
        containerFree(_data);
    }

    size_t size() const { return _size; }
    size_t capacity() const { return _capacity; }
    bool empty() const { return _size == 0; }
    T* data() { return _data; }
    const T* data() const { return _data; }
    T& operator[](size_t i) { return _data[i]; }
    const T& operator[](size_t i) const { return _data[i]; }
    T& front() { return _data[0]; }
    const T& front() const { return _data[0]; }
    T& back() { return _data[_size - 1]; }
    const T& back() const { return _data[_size - 1]; }
    T* begin() { return _data; }
    T* end() { return _data + _size; }
    const T* begin() const { return _data; }
    const T* end() const { return _data + _size; }

    /// Reallocates to exactly n elements (none when n is 0). Elements beyond n are destroyed; the
    /// others are moved into the new block (a copy for types without a move constructor).
    void set_capacity(size_t n)
    {
        if (n == _capacity)
            return;
        if (n < _size)
        {
            destroyRange(n, _size);
            _size = n;
        }
        T* block = nullptr;
        if (n != 0)
        {
            block = static_cast<T*>(containerAllocate(n, sizeof(T)));
            relocate(block, _data, _size);
        }
        containerFree(_data);
        _data = block;
        _capacity = n;
    }
    /// set_capacity(max(n, 2 x capacity + 8)).
    void grow(size_t n) { set_capacity(containerGrowthCapacity(_capacity, n)); }
    /// Makes room for n elements by the growth rule; never shrinks.
    void reserve(size_t n)
    {
        if (n > _capacity)
            grow(n);
    }
    /// Default-constructs (value-initialises: null pointers, zero numbers) the elements gained, or
    /// destroys those beyond n. Keeps the capacity when shrinking.
    void resize(size_t n)
    {
        reserve(n);
        for (size_t i = _size; i < n; ++i)
            new (_data + i) T();
        destroyRange(n, _size);
        _size = n;
    }
    /// Destroys every element; keeps the capacity.
    void clear()
    {
        destroyRange(0, _size);
        _size = 0;
    }

    /// Copy-constructs value at the end, growing to 2 x capacity + 8 when full. value may be an
    /// element of this array.
    void push_back(const T& value) { emplace_back(value); }
    void push_back(T&& value) { emplace_back(std::move(value)); }
    /// Constructs an element from args at the end (braces for aggregates, so a plain record is
    /// filled member by member), growing as push_back does; returns it. The arguments may refer
    /// to elements of this array.
    template <typename... Args> T& emplace_back(Args&&... args)
    {
        if (__builtin_expect(_size == _capacity, 0))
            return emplaceGrowing(std::forward<Args>(args)...);
        construct(_data + _size, std::forward<Args>(args)...);
        return _data[_size++];
    }
    void pop_back()
    {
        --_size;
        _data[_size].~T();
    }

    /// Removes the element at pos, moving the following ones down; returns pos.
    T* erase(T* pos) { return erase(pos, pos + 1); }
    /// Removes [first, last); returns first.
    T* erase(T* first, T* last)
    {
        size_t index = static_cast<size_t>(first - _data);
        size_t count = static_cast<size_t>(last - first);
        if (count == 0)
            return first;
        for (size_t i = index; i + count < _size; ++i)
            _data[i] = std::move(_data[i + count]);
        destroyRange(_size - count, _size);
        _size -= count;
        return _data + index;
    }

    /// Inserts before pos one element constructed from each U of [first, last) (a file-version
    /// object converted to T, or a T). Room by the growth rule; an empty range does nothing. The
    /// range may lie inside this array. Returns the first inserted element.
    template <typename U> T* insert(T* pos, U* first, U* last)
    {
        size_t index = static_cast<size_t>(pos - _data);
        size_t count = static_cast<size_t>(last - first);
        if (count == 0)
            return pos;
        if (_size + count > _capacity)
        {
            // The new elements are built while the old block, which the range may point into,
            // still holds its elements.
            size_t newCapacity = containerGrowthCapacity(_capacity, _size + count);
            T* block = static_cast<T*>(containerAllocate(newCapacity, sizeof(T)));
            for (size_t k = 0; k < count; ++k)
                new (block + index + k) T(first[k]);
            relocate(block, _data, index);
            relocate(block + index + count, _data + index, _size - index);
            containerFree(_data);
            _data = block;
            _capacity = newCapacity;
            _size += count;
            return _data + index;
        }
        const void* rangeBegin = static_cast<const void*>(first);
        if (rangeBegin >= static_cast<const void*>(_data) &&
            rangeBegin < static_cast<const void*>(_data + _size))
        {
            Array copy; // the range would move while the tail is shifted
            copy.set_capacity(count);
            for (size_t k = 0; k < count; ++k)
                new (copy._data + copy._size++) T(first[k]);
            return insert(pos, copy._data, copy._data + count);
        }
        // Shift the tail up by count: slots past the old end are constructed, the others
        // assigned; the vacated slots are destroyed and rebuilt from the range.
        for (size_t i = _size; i-- > index;)
        {
            if (i + count >= _size)
                new (_data + i + count) T(std::move(_data[i]));
            else
                _data[i + count] = std::move(_data[i]);
        }
        size_t vacatedEnd = index + count < _size ? index + count : _size;
        destroyRange(index, vacatedEnd);
        for (size_t k = 0; k < count; ++k)
            new (_data + index + k) T(first[k]);
        _size += count;
        return _data + index;
    }
    /// Inserts a copy of value before pos; returns the inserted element.
    T* insert(T* pos, const T& value) { return insert(pos, &value, &value + 1); }

    void swap(Array& other) noexcept
    {
        std::swap(_size, other._size);
        std::swap(_capacity, other._capacity);
        std::swap(_data, other._data);
    }

private:
    // Copy assignment into a block with room for other's elements, which lie outside them.
    void assignInPlace(const Array& other)
    {
        if constexpr (kRelocatable)
        {
            copyConstruct(_data, other._data, other._size);
        }
        else
        {
            size_t common = _size < other._size ? _size : other._size;
            for (size_t i = 0; i < common; ++i)
                _data[i] = other._data[i];
            copyConstruct(_data + common, other._data + common, other._size - common);
            destroyRange(other._size, _size);
        }
        _size = other._size;
    }
    // Copy-constructs count elements of src into raw (or, for plain values, any) storage at dst.
    static void copyConstruct(T* dst, const T* src, size_t count)
    {
        if constexpr (kRelocatable)
        {
            if (count != 0)
                memcpy(static_cast<void*>(dst), static_cast<const void*>(src), count * sizeof(T));
        }
        else
        {
            for (size_t i = 0; i < count; ++i)
                new (dst + i) T(src[i]);
        }
    }
    // Whether the object at p lies inside one of the elements.
    bool holdsInElements(const void* p) const
    {
        const uintptr_t address = reinterpret_cast<uintptr_t>(p);
        return address >= reinterpret_cast<uintptr_t>(_data) &&
               address < reinterpret_cast<uintptr_t>(_data + _size);
    }
    // emplace_back into a new block (kept apart so that the common path stays small).
    template <typename... Args> T& emplaceGrowing(Args&&... args)
    {
        size_t newCapacity = containerGrowthCapacity(_capacity, 0);
        T* block = static_cast<T*>(containerAllocate(newCapacity, sizeof(T)));
        construct(block + _size, std::forward<Args>(args)...);
        relocate(block, _data, _size);
        containerFree(_data);
        _data = block;
        _capacity = newCapacity;
        return _data[_size++];
    }
    template <typename... Args> static void construct(T* slot, Args&&... args)
    {
        if constexpr (std::is_aggregate<T>::value)
            new (slot) T{std::forward<Args>(args)...};
        else
            new (slot) T(std::forward<Args>(args)...);
    }
    void destroyRange(size_t from, size_t to)
    {
        if constexpr (!std::is_trivially_destructible<T>::value)
            for (size_t i = from; i < to; ++i)
                _data[i].~T();
    }
    // Moves count live elements from src into raw storage at dst and ends their lives at src.
    static void relocate(T* dst, T* src, size_t count)
    {
        if (count == 0)
            return;
        if constexpr (kRelocatable)
        {
            memcpy(static_cast<void*>(dst), static_cast<const void*>(src), count * sizeof(T));
            return;
        }
        for (size_t i = 0; i < count; ++i)
        {
            new (dst + i) T(std::move(src[i]));
            src[i].~T();
        }
    }

    size_t _size = 0;
    size_t _capacity = 0;
    T* _data = nullptr;
};

/// Same size and pairwise-equal elements.
template <typename T> bool operator==(const PODArray<T>& a, const PODArray<T>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!(a[i] == b[i]))
            return false;
    return true;
}
template <typename T> bool operator!=(const PODArray<T>& a, const PODArray<T>& b)
{
    return !(a == b);
}
template <typename T> bool operator==(const Array<T>& a, const Array<T>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!(a[i] == b[i]))
            return false;
    return true;
}
template <typename T> bool operator!=(const Array<T>& a, const Array<T>& b)
{
    return !(a == b);
}

} // namespace mvl
