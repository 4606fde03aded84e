// MvlString storage, searching, editing and its free operators.
#include "mvlCore/system/utils/mvlString.h"

#include "mvlCore/system/containers/mvlContainerMemory.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <istream>
#include <locale>
#include <ostream>

namespace mvl
{
namespace
{

// Capacity given to an empty string that is built without text.
constexpr size_t kDefaultCapacity = 8;

char* allocateBytes(size_t n)
{
    return static_cast<char*>(containerAllocate(n, 1));
}

// Index of the first byte where a and b differ within n bytes, or n.
size_t firstDifference(const char* a, const char* b, size_t n)
{
    // Compares 8 bytes at a time; memcpy loads each word without any alignment requirement.
    size_t i = 0;
    for (; i + 8 <= n; i += 8)
    {
        uint64_t wa, wb;
        memcpy(&wa, a + i, 8);
        memcpy(&wb, b + i, 8);
        if (wa != wb)
        {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
            // On little-endian the lowest set bit of the XOR lies in the first differing byte, so
            // dividing its bit index by 8 gives that byte. Bytes differing first at offset 2 put
            // the lowest bit in 16..23, giving i + 2.
            return i + static_cast<size_t>(__builtin_ctzll(wa ^ wb) / 8);
#else
            // Elsewhere the byte loop below finds the differing byte inside this word.
            break;
#endif
        }
    }
    // Handles the last n mod 8 bytes, and the differing word when the fast path stopped.
    while (i < n && a[i] == b[i])
        ++i;
    return i;
}

// Membership table of the characters of a C string (its NUL excluded).
struct CharSet
{
    // Four 64-bit words hold one bit for each of the 256 byte values: the byte's top two bits
    // select the word, its low six bits the bit. Byte 200 sets bit 8 of bits[3].
    uint64_t bits[4] = {0, 0, 0, 0};
    explicit CharSet(const char* set)
    {
        for (const unsigned char* p = reinterpret_cast<const unsigned char*>(set); *p; ++p)
            bits[*p >> 6] |= uint64_t(1) << (*p & 63);
    }
    bool has(char c) const
    {
        // Converting to unsigned char keeps bytes above 127 at indexes 128..255 instead of
        // negative values.
        unsigned char u = static_cast<unsigned char>(c);
        return (bits[u >> 6] >> (u & 63)) & 1;
    }
};

} // namespace

// _size 1 counts only the terminating NUL.
MvlString::MvlString(MemoryAllocator* allocator)
    : _size(1), _capacity(kDefaultCapacity), _data(allocateBytes(kDefaultCapacity))
{
    (void)allocator;
    _data[0] = '\0';
}

// Only the terminator is written; the caller must fill all length bytes, as concatenate does.
MvlString::MvlString(UninitialisedText, size_t length)
    : _size(length + 1), _capacity(length + 1), _data(allocateBytes(length + 1))
{
    _data[length] = '\0';
}

MvlString::MvlString(const std::string& s, MemoryAllocator* allocator)
    : MvlString(s.data(), s.size(), allocator)
{
}

MvlString::MvlString(const MvlString& s, size_t pos, size_t n, MemoryAllocator* allocator)
{
    (void)allocator;
    // n = 0 gives the empty string even when pos lies past the end.
    if (n == 0)
    {
        _size = 1;
        _capacity = kDefaultCapacity;
        _data = allocateBytes(kDefaultCapacity);
        _data[0] = '\0';
        return;
    }
    size_t length = s.length();
    if (pos > length)
        pos = length;
    // Copies at most what remains after pos, so n = npos takes the rest.
    size_t count = n < length - pos ? n : length - pos;
    _size = _capacity = count + 1;
    _data = allocateBytes(_capacity);
    if (count != 0)
        memcpy(_data, s._data + pos, count);
    _data[count] = '\0';
}

MvlString& MvlString::operator=(const MvlString& s)
{
    if (this == &s)
        return *this;
    // Grows only when the capacity is too small, with the growth rule; a moved-from string
    // (capacity 0) gets a block here before being written. The copy includes s's NUL.
    reserveBytes(s._size);
    memcpy(_data, s._data, s._size);
    _size = s._size;
    return *this;
}

MvlString& MvlString::assign(const char* bytes, size_t n)
{
    // Text taken from this string fits its capacity, so it is never freed before being read.
    if (_capacity < n + 1)
        reallocate(n + 1);
    // memmove, as the bytes may overlap this buffer when they come from it.
    if (n != 0)
        memmove(_data, bytes, n);
    _data[n] = '\0';
    _size = n + 1;
    return *this;
}

char* MvlString::reallocate(size_t newCapacity, bool keepOld)
{
    char* block = allocateBytes(newCapacity);
    // Copies the bytes in use, or only the first newCapacity of them when the new block is
    // smaller.
    memcpy(block, _data, _size < newCapacity ? _size : newCapacity);
    // With capacity 0, _data points at the shared literal, so null is returned or freed in its
    // place.
    char* old = _capacity != 0 ? _data : nullptr;
    _data = block;
    _capacity = newCapacity;
    if (keepOld)
        return old;
    containerFree(old);
    return nullptr;
}

bool MvlString::ownsBytes(const char* p) const
{
    // Compares addresses as integers against the range [_data, _data + _capacity).
    uintptr_t address = reinterpret_cast<uintptr_t>(p);
    uintptr_t begin = reinterpret_cast<uintptr_t>(_data);
    return _capacity != 0 && address >= begin && address < begin + _capacity;
}

size_t MvlString::find(const MvlString& s, size_t pos) const
{
    size_t length = this->length();
    size_t sLength = s.length();
    // An empty s is found at pos itself, when pos is within the text.
    if (sLength == 0)
        return pos <= length ? pos : npos;
    // Rejects early so that length - pos cannot wrap and memmem never searches a range shorter
    // than s.
    if (pos >= length || sLength > length - pos)
        return npos;
    const void* found = memmem(_data + pos, length - pos, s._data, sLength);
    return found != nullptr ? static_cast<size_t>(static_cast<const char*>(found) - _data) : npos;
}

size_t MvlString::rfind(const MvlString& s, size_t pos) const
{
    size_t length = this->length();
    size_t sLength = s.length();
    // An empty s matches at min(pos, length).
    if (sLength == 0)
        return pos < length ? pos : length;
    if (sLength > length)
        return npos;
    // The last start at which s still fits; with length 5, length of s 2 and pos npos, start is 3,
    // and the loop tries 3, 2, 1, 0.
    size_t start = pos < length - sLength ? pos : length - sLength;
    // Counting down with i-- > 0 reaches 0 without wrapping the unsigned index.
    for (size_t i = start + 1; i-- > 0;)
        if (_data[i] == s._data[0] && memcmp(_data + i, s._data, sLength) == 0)
            return i;
    return npos;
}

size_t MvlString::find_first_of(char c, size_t pos) const
{
    size_t length = this->length();
    if (pos >= length)
        return npos;
    const void* found = memchr(_data + pos, c, length - pos);
    return found != nullptr ? static_cast<size_t>(static_cast<const char*>(found) - _data) : npos;
}

size_t MvlString::find_last_of(char c, size_t pos) const
{
    size_t length = this->length();
    if (length == 0)
        return npos;
    // end is the number of bytes searched: pos 2 searches bytes 0..2, and any pos at or past the
    // last index searches the whole text.
    size_t end = pos < length - 1 ? pos + 1 : length;
    const void* found = memrchr(_data, c, end);
    return found != nullptr ? static_cast<size_t>(static_cast<const char*>(found) - _data) : npos;
}

size_t MvlString::find_first_not_of(char c, size_t pos) const
{
    for (size_t i = pos, length = this->length(); i < length; ++i)
        if (_data[i] != c)
            return i;
    return npos;
}

size_t MvlString::find_last_not_of(char c, size_t pos) const
{
    size_t length = this->length();
    if (length == 0)
        return npos;
    // The loop starts at min(pos, length - 1) and counts down to 0.
    for (size_t i = (pos < length - 1 ? pos : length - 1) + 1; i-- > 0;)
        if (_data[i] != c)
            return i;
    return npos;
}

size_t MvlString::find_first_of(const char* set, size_t pos) const
{
    // The table is built once, so each character costs one lookup instead of a scan of set.
    CharSet chars(set);
    for (size_t i = pos, length = this->length(); i < length; ++i)
        if (chars.has(_data[i]))
            return i;
    return npos;
}

size_t MvlString::find_last_of(const char* set, size_t pos) const
{
    size_t length = this->length();
    if (length == 0)
        return npos;
    CharSet chars(set);
    for (size_t i = (pos < length - 1 ? pos : length - 1) + 1; i-- > 0;)
        if (chars.has(_data[i]))
            return i;
    return npos;
}

size_t MvlString::find_first_not_of(const char* set, size_t pos) const
{
    CharSet chars(set);
    for (size_t i = pos, length = this->length(); i < length; ++i)
        if (!chars.has(_data[i]))
            return i;
    return npos;
}

size_t MvlString::find_last_not_of(const char* set, size_t pos) const
{
    size_t length = this->length();
    if (length == 0)
        return npos;
    CharSet chars(set);
    for (size_t i = (pos < length - 1 ? pos : length - 1) + 1; i-- > 0;)
        if (!chars.has(_data[i]))
            return i;
    return npos;
}

MvlString MvlString::substr(size_t pos, size_t n) const
{
    size_t length = this->length();
    if (pos > length)
        pos = length;
    // With pos clamped to length, n becomes 0 and the result is the empty string of capacity 8.
    return MvlString(*this, pos, n < length - pos ? n : length - pos);
}

int MvlString::compare(const MvlString& s) const
{
    size_t length = this->length();
    size_t sLength = s.length();
    size_t common = length < sLength ? length : sLength;
    size_t i = firstDifference(_data, s._data, common);
    if (i < common)
        return static_cast<signed char>(_data[i]) - static_cast<signed char>(s._data[i]);
    // All common bytes match: the shorter string is less, and equal lengths give 0.
    return static_cast<int>(static_cast<ptrdiff_t>(length) - static_cast<ptrdiff_t>(sLength));
}

MvlString& MvlString::appendGrowing(const char* bytes, size_t n)
{
    if (n == 0)
        return *this;
    // needed is the old length plus n; the old terminator is overwritten.
    size_t needed = _size - 1 + n;
    char* oldBlock = nullptr;
    if (_capacity < needed) // the bytes may lie in the current block: free it after the copy
        oldBlock = reallocate(needed > _capacity * 2 + 8 ? needed : _capacity * 2 + 8, true);
    memmove(_data + _size - 1, bytes, n);
    if (oldBlock != nullptr)
        containerFree(oldBlock);
    _size = needed;
    // When the appended bytes end with a NUL, as with the buffer size passed by operator+=, that
    // NUL is the terminator. For "ab" += "cd" the 3 bytes "cd\0" give _size 5 and nothing more.
    // Otherwise one more byte is reserved and a NUL added.
    if (_data[_size - 1] != '\0')
    {
        reserveBytes(_size + 1);
        _data[_size] = '\0';
        ++_size;
    }
    return *this;
}

MvlString& MvlString::insert(size_t pos, const char* bytes, size_t n)
{
    if (n == 0)
        return *this;
    // Bytes in this buffer would move or be freed by reserveBytes, so they are copied out first.
    if (ownsBytes(bytes))
    {
        MvlString copy(bytes, n);
        return insert(pos, copy._data, n);
    }
    size_t length = this->length();
    if (pos > length)
        pos = length;
    reserveBytes(_size + n);
    // Shifts the tail together with its NUL (_size - pos bytes) to make room.
    memmove(_data + pos + n, _data + pos, _size - pos);
    memcpy(_data + pos, bytes, n);
    _size += n;
    return *this;
}

MvlString& MvlString::erase(size_t pos, size_t n)
{
    size_t length = this->length();
    if (n == 0 || pos >= length)
        return *this;
    size_t count = n < length - pos ? n : length - pos;
    // Moves the bytes after the removed range, NUL included, down to pos.
    memmove(_data + pos, _data + pos + count, _size - pos - count);
    _size -= count;
    return *this;
}

MvlString& MvlString::replace(size_t pos, size_t n, const MvlString& s)
{
    return replace(pos, n, s, 0, npos);
}

MvlString& MvlString::replace(size_t pos, size_t n, const MvlString& s, size_t subpos,
                              size_t sublen)
{
    // When s is this string, erase would change s before it is read, so a copy is used.
    if (&s == this)
    {
        MvlString copy(s);
        return replace(pos, n, copy, subpos, sublen);
    }
    size_t sLength = s.length();
    if (subpos > sLength)
        subpos = sLength;
    if (sublen > sLength - subpos)
        sublen = sLength - subpos;
    // When pos is past the end, erase does nothing and insert clamps pos, so s's characters are
    // appended.
    erase(pos, n);
    return insert(pos, s._data + subpos, sublen);
}

void MvlString::clear()
{
    if (_capacity == 0)
        return; // no buffer of its own: already empty
    _data[0] = '\0';
    _size = 1;
}

void MvlString::toLowerSelf()
{
    for (size_t i = 0, length = this->length(); i < length; ++i)
        _data[i] = static_cast<char>(tolower(static_cast<unsigned char>(_data[i])));
}

void MvlString::toUpperSelf()
{
    for (size_t i = 0, length = this->length(); i < length; ++i)
        _data[i] = static_cast<char>(toupper(static_cast<unsigned char>(_data[i])));
}

void MvlString::reserve(size_t n)
{
    if (_capacity < n + 1)
        reallocate(n + 1);
}

MvlString MvlString::concatenate(const char* s1, size_t n1, const char* s2, size_t n2)
{
    // Every byte of result is written by the two copies; the constructor has already set the NUL.
    MvlString result(UninitialisedText(), n1 + n2);
    if (n1 != 0)
        memcpy(result._data, s1, n1);
    if (n2 != 0)
        memcpy(result._data + n1, s2, n2);
    return result;
}

void MvlString::swap(MvlString& other) noexcept
{
    std::swap(_size, other._size);
    std::swap(_capacity, other._capacity);
    std::swap(_data, other._data);
}

bool operator==(const MvlString& a, const MvlString& b)
{
    // Equal buffer sizes mean equal lengths, so comparing length bytes decides equality without
    // the NUL.
    return a.bufferSize() == b.bufferSize() && memcmp(a.c_str(), b.c_str(), a.length()) == 0;
}

bool operator==(const MvlString& a, const char* b)
{
    // A null pointer equals only the empty string.
    if (b == nullptr)
        return a.empty();
    size_t length = strlen(b);
    return length == a.length() && memcmp(a.c_str(), b, length) == 0;
}

bool operator<(const MvlString& a, const MvlString& b)
{
    size_t aLength = a.length();
    size_t bLength = b.length();
    size_t common = aLength < bLength ? aLength : bLength;
    size_t i = firstDifference(a.c_str(), b.c_str(), common);
    if (i < common)
        return static_cast<signed char>(a[i]) < static_cast<signed char>(b[i]);
    return aLength < bLength;
}

MvlString operator+(const MvlString& a, const MvlString& b)
{
    return MvlString::concatenate(a.c_str(), a.length(), b.c_str(), b.length());
}

MvlString operator+(const MvlString& a, const char* b)
{
    return MvlString::concatenate(a.c_str(), a.length(), b ? b : "", b ? strlen(b) : 0);
}

MvlString operator+(const char* a, const MvlString& b)
{
    return MvlString::concatenate(a ? a : "", a ? strlen(a) : 0, b.c_str(), b.length());
}

MvlString operator+(const MvlString& a, int value)
{
    char text[16];
    // 16 bytes hold the longest 32-bit int text, "-2147483648", and its NUL; n is the count
    // written.
    int n = snprintf(text, sizeof(text), "%d", value);
    return MvlString::concatenate(a.c_str(), a.length(), text, static_cast<size_t>(n));
}

MvlString operator+(const MvlString& a, unsigned int value)
{
    char text[16];
    int n = snprintf(text, sizeof(text), "%u", value);
    return MvlString::concatenate(a.c_str(), a.length(), text, static_cast<size_t>(n));
}

MvlString operator+(const MvlString& a, float value)
{
    // Widening to double gives the same "%g" text as the double overload.
    return a + static_cast<double>(value);
}

MvlString operator+(const MvlString& a, double value)
{
    // "%g" is the default floating-point format of the standard streams (precision 6).
    char text[32];
    int n = snprintf(text, sizeof(text), "%g", value);
    return MvlString::concatenate(a.c_str(), a.length(), text, static_cast<size_t>(n));
}

std::ostream& operator<<(std::ostream& stream, const MvlString& s)
{
    return stream.write(s.c_str(), static_cast<std::streamsize>(s.length()));
}

std::istream& operator>>(std::istream& stream, MvlString& s)
{
    s.clear();
    std::istream::sentry sentry(stream); // skips leading white space
    if (!sentry)
        return stream;
    // The stream's locale decides which characters count as white space.
    const std::ctype<char>& types = std::use_facet<std::ctype<char>>(stream.getloc());
    std::streambuf* buffer = stream.rdbuf();
    std::ios_base::iostate state = std::ios_base::goodbit;
    size_t count = 0;
    char chunk[128];
    size_t used = 0;
    for (;;)
    {
        // sgetc only peeks: the white space that ends the word stays in the stream, and sbumpc
        // below consumes only stored characters.
        int c = buffer->sgetc();
        if (c == std::char_traits<char>::eof())
        {
            state |= std::ios_base::eofbit;
            break;
        }
        if (types.is(std::ctype_base::space, static_cast<char>(c)))
            break;
        chunk[used++] = static_cast<char>(c);
        ++count;
        // Characters are gathered 128 at a time so that s is appended to fewer times.
        if (used == sizeof(chunk))
        {
            s.append(chunk, used);
            used = 0;
        }
        buffer->sbumpc();
    }
    if (used != 0)
        s.append(chunk, used);
    // A word that ends at end of input sets only eofbit; failbit is set only when no character was
    // read.
    if (count == 0)
        state |= std::ios_base::failbit;
    stream.setstate(state);
    return stream;
}

} // namespace mvl
