// MvlString: the library's growable NUL-terminated byte string, and its free operators.
#pragma once

#include "mvlCore/mvlExport.h"
#include "mvlCore/system/containers/mvlContainerMemory.h"
#include "mvlCore/system/memory/mvlMemoryAllocator.h"

#include <cstddef>
#include <cstring>
#include <iosfwd>
#include <string>

namespace mvl
{

/// Growable byte string. Its buffer always ends with a NUL; `bufferSize()` counts that NUL (an
/// empty string has buffer size 1). Storage comes from malloc: one block per string, grown to
/// max(needed, 2 x capacity + 8) bytes; strings built from text get exactly the bytes they need.
/// Positions are byte indexes; npos means "not found" or "to the end". Positions past the end
/// are clamped to the end. No locking: many readers or one writer.
class MVL_API MvlString
{
public:
    static constexpr size_t npos = static_cast<size_t>(-1);

    /// Empty string with capacity 8.
    MvlString() : MvlString(getStringAllocator()) {}
    /// The allocator is accepted and not used for storage (the same for every constructor).
    explicit MvlString(MemoryAllocator* allocator);
    /// Copy of s (null reads as ""), capacity strlen(s) + 1.
    MvlString(const char* s, MemoryAllocator* allocator = getStringAllocator())
        : MvlString(s != nullptr ? s : "", s != nullptr ? strlen(s) : 0)
    {
        (void)allocator;
    }
    /// Copy of n raw bytes, capacity n + 1.
    MvlString(const char* bytes, size_t n)
        : _size(n + 1), _capacity(n + 1), _data(static_cast<char*>(containerAllocate(n + 1, 1)))
    {
        memcpy(_data, bytes, n);
        _data[n] = '\0';
    }
    MvlString(const char* bytes, size_t n, MemoryAllocator* allocator) : MvlString(bytes, n)
    {
        (void)allocator;
    }
    /// Copy of s's characters, capacity exact.
    MvlString(const std::string& s, MemoryAllocator* allocator = getStringAllocator());
    /// Copy with capacity exactly s's buffer size.
    MvlString(const MvlString& s)
        : _size(s._size), _capacity(s._size),
          _data(static_cast<char*>(containerAllocate(s._size, 1)))
    {
        memcpy(_data, s._data, s._size);
    }
    /// n characters of s from pos (all the rest when n is npos or reaches past the end); capacity
    /// exact, except n = 0, which gives an empty string of capacity 8.
    MvlString(const MvlString& s, size_t pos, size_t n,
              MemoryAllocator* allocator = getStringAllocator());
    /// Takes s's buffer; s is left empty without a buffer of its own (capacity 0).
    MvlString(MvlString&& s) noexcept : _size(s._size), _capacity(s._capacity), _data(s._data)
    {
        s.dropBuffer();
    }
    ~MvlString()
    {
        if (_capacity != 0)
            containerFree(_data);
    }

    /// Copies all of s's bytes, growing by the growth rule. Self-assignment does nothing.
    MvlString& operator=(const MvlString& s);
    MvlString& operator=(MvlString&& s) noexcept
    {
        if (this != &s)
        {
            if (_capacity != 0)
                containerFree(_data);
            _size = s._size;
            _capacity = s._capacity;
            _data = s._data;
            s.dropBuffer();
        }
        return *this;
    }
    /// Copies s (null reads as ""); grows to exactly strlen(s) + 1 when the capacity is too small.
    MvlString& operator=(const char* s) { return assign(s); }
    MvlString& operator=(const std::string& s) { return assign(s.data(), s.size()); }
    /// The one-character string c.
    MvlString& operator=(char c) { return assign(&c, 1); }
    MvlString& assign(const char* s) { return assign(s != nullptr ? s : "", s ? strlen(s) : 0); }
    /// n raw bytes followed by a NUL; exact growth as for operator=(const char*).
    MvlString& assign(const char* bytes, size_t n);

    const char* c_str() const { return _data; }
    const char* data() const { return _data; }
    char* data() { return _data; }
    /// Number of characters (the buffer size less the NUL).
    size_t length() const { return _size - 1; }
    size_t size() const { return _size - 1; }
    bool empty() const { return _size <= 1; }
    /// Bytes in use, counting the terminating NUL.
    size_t bufferSize() const { return _size; }
    /// Bytes allocated (0 for a moved-from string, which has no buffer of its own).
    size_t capacity() const { return _capacity; }
    char& operator[](size_t i) { return _data[i]; }
    const char& operator[](size_t i) const { return _data[i]; }
    char* begin() { return _data; }
    char* end() { return _data + _size - 1; }
    const char* begin() const { return _data; }
    const char* end() const { return _data + _size - 1; }
    std::string toStdString() const { return std::string(_data, _size - 1); }

    /// First index >= pos where s occurs; an empty s gives pos when pos <= length(), else npos.
    size_t find(const MvlString& s, size_t pos = 0) const;
    /// Last index <= pos where s occurs; an empty s gives min(pos, length()).
    size_t rfind(const MvlString& s, size_t pos = npos) const;
    size_t find_first_of(char c, size_t pos = 0) const;
    size_t find_last_of(char c, size_t pos = npos) const;
    size_t find_first_not_of(char c, size_t pos = 0) const;
    size_t find_last_not_of(char c, size_t pos = npos) const;
    /// Searches for any (or, for the _not_ forms, none) of the characters of the C string set.
    size_t find_first_of(const char* set, size_t pos = 0) const;
    size_t find_last_of(const char* set, size_t pos = npos) const;
    size_t find_first_not_of(const char* set, size_t pos = 0) const;
    size_t find_last_not_of(const char* set, size_t pos = npos) const;

    /// MvlString(*this, pos, min(n, length() - pos)).
    MvlString substr(size_t pos = 0, size_t n = npos) const;

    /// 0 when equal; else the difference, as signed chars, of the first differing bytes; when one
    /// is a prefix of the other, the difference of the lengths.
    int compare(const MvlString& s) const;

    /// Appends n raw bytes (growth rule); a NUL last byte becomes the terminator, otherwise a NUL
    /// is added. n = 0 does nothing. The bytes may come from this string.
    MvlString& append(const char* bytes, size_t n)
    {
        size_t needed = _size - 1 + n;
        if (n == 0 || _capacity < needed + (bytes[n - 1] != '\0'))
            return appendGrowing(bytes, n);
        memmove(_data + _size - 1, bytes, n);
        _size = needed;
        if (_data[needed - 1] != '\0')
        {
            _data[needed] = '\0';
            ++_size;
        }
        return *this;
    }
    MvlString& append(const MvlString& s) { return append(s._data, s._size); }
    MvlString& operator+=(const char* s) { return s ? append(s, strlen(s) + 1) : *this; }
    MvlString& operator+=(const MvlString& s) { return append(s._data, s._size); }
    MvlString& operator+=(char c) { return append(&c, 1); }
    void push_back(char c) { append(&c, 1); }

    /// Inserts n bytes before pos (growth rule); n = 0 does nothing.
    MvlString& insert(size_t pos, const char* bytes, size_t n);
    MvlString& insert(size_t pos, const char* s) { return insert(pos, s, s ? strlen(s) : 0); }
    MvlString& insert(size_t pos, const MvlString& s) { return insert(pos, s._data, s.length()); }
    /// Removes min(n, length() - pos) characters from pos.
    MvlString& erase(size_t pos = 0, size_t n = npos);
    /// erase(pos, n), then s's characters inserted at pos.
    MvlString& replace(size_t pos, size_t n, const MvlString& s);
    /// erase(pos, n), then sublen characters of s from subpos inserted at pos.
    MvlString& replace(size_t pos, size_t n, const MvlString& s, size_t subpos, size_t sublen);
    /// Empty text; keeps the capacity.
    void clear();
    /// Each character through the C library's tolower / toupper.
    void toLowerSelf();
    void toUpperSelf();

    /// Makes room for n characters (capacity n + 1 exactly when smaller); never shrinks.
    void reserve(size_t n);
    void swap(MvlString& other) noexcept;

    /// The n1 bytes at s1 followed by the n2 bytes at s2, in a block of exactly n1 + n2 + 1.
    static MvlString concatenate(const char* s1, size_t n1, const char* s2, size_t n2);

private:
    struct UninitialisedText
    {
    };
    // A text of `length` unwritten bytes and its terminator, in a block of exactly length + 1.
    MvlString(UninitialisedText, size_t length);

    // Leaves the empty text without a buffer of its own (the state of a moved-from string): it
    // reads as "" and every writing operation first obtains a block, so the literal is never
    // written.
    void dropBuffer()
    {
        _size = 1;
        _capacity = 0;
        _data = const_cast<char*>("");
    }
    // Growth rule: room for `needed` bytes, at least 2 x capacity + 8.
    void reserveBytes(size_t needed)
    {
        if (_capacity < needed)
            reallocate(needed > _capacity * 2 + 8 ? needed : _capacity * 2 + 8);
    }
    // Moves the bytes in use to a block of exactly newCapacity bytes. With keepOld the previous
    // block is returned (for the caller to free) instead of freed.
    char* reallocate(size_t newCapacity, bool keepOld = false);
    bool ownsBytes(const char* p) const;
    // append() when the bytes do not fit the current block (or n is 0).
    MvlString& appendGrowing(const char* bytes, size_t n);

    size_t _size;
    size_t _capacity;
    char* _data;
};

MVL_API bool operator==(const MvlString& a, const MvlString& b);
MVL_API bool operator==(const MvlString& a, const char* b);
inline bool operator==(const char* a, const MvlString& b)
{
    return b == a;
}
inline bool operator!=(const MvlString& a, const MvlString& b)
{
    return !(a == b);
}
inline bool operator!=(const MvlString& a, const char* b)
{
    return !(a == b);
}
inline bool operator!=(const char* a, const MvlString& b)
{
    return !(b == a);
}
/// Lexicographic on bytes taken as signed char; a proper prefix is less. The order of every map
/// and set keyed by strings.
MVL_API bool operator<(const MvlString& a, const MvlString& b);
inline bool operator>(const MvlString& a, const MvlString& b)
{
    return b < a;
}
inline bool operator<=(const MvlString& a, const MvlString& b)
{
    return !(b < a);
}
inline bool operator>=(const MvlString& a, const MvlString& b)
{
    return !(a < b);
}

MVL_API MvlString operator+(const MvlString& a, const MvlString& b);
MVL_API MvlString operator+(const MvlString& a, const char* b);
MVL_API MvlString operator+(const char* a, const MvlString& b);
/// The number as the standard output stream writes it by default (decimal integers; floating
/// values with 6 significant digits, as '1.5', '0.1', '1e+08'), appended to a.
MVL_API MvlString operator+(const MvlString& a, int value);
MVL_API MvlString operator+(const MvlString& a, unsigned int value);
MVL_API MvlString operator+(const MvlString& a, float value);
MVL_API MvlString operator+(const MvlString& a, double value);

/// Writes the text.
MVL_API std::ostream& operator<<(std::ostream& stream, const MvlString& s);
/// Empties s, skips white space, then reads up to the next white space (left in the stream) or
/// the end of input; fail state when nothing was read, end-of-file state at the end of input.
MVL_API std::istream& operator>>(std::istream& stream, MvlString& s);

} // namespace mvl
