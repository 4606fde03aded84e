// In-memory byte sequence with a read position: the staging buffer of the binary stream.
#pragma once

#include "mvlCore/mvlExport.h"
#include "mvlCore/system/containers/mvlContainerMemory.h"

#include <cstddef>
#include <cstring>
#include <iosfwd>
#include <string>

namespace mvl
{

/// Growable bytes, written at the end and read from a read position, with a fail state like a
/// standard stream's (a read past the end fails and sets it; clear() resets it). It offers the
/// subset of std::stringstream that the binary stream's callers use, without locale or virtual
/// calls per byte. One thread at a time.
class MVL_API ByteStream
{
public:
    ByteStream() = default;
    ~ByteStream();
    ByteStream(const ByteStream&) = delete;
    ByteStream& operator=(const ByteStream&) = delete;

    /// Appends n bytes at the end.
    void write(const char* bytes, size_t n)
    {
        if (_capacity - _size < n)
            grow(n);
        if (n != 0)
            std::memcpy(_data + _size, bytes, n);
        _size += n;
    }
    /// Appends one byte.
    void put(char byte)
    {
        if (_size == _capacity)
            grow(1);
        _data[_size++] = byte;
    }
    /// Reads n bytes at the read position. When fewer remain, nothing is read, the position
    /// stays, the fail state is set and the result is false.
    bool read(char* bytes, size_t n)
    {
        if (_failed || _size - _readPosition < n)
        {
            _failed = true;
            return false;
        }
        if (n != 0)
            std::memcpy(bytes, _data + _readPosition, n);
        _readPosition += n;
        return true;
    }
    /// Steps the read position over n bytes; fails like read().
    bool skip(size_t n)
    {
        if (_failed || _size - _readPosition < n)
        {
            _failed = true;
            return false;
        }
        _readPosition += n;
        return true;
    }

    /// Read position.
    size_t tellg() const { return _readPosition; }
    /// Moves the read position; a position past the end sets the fail state and is refused.
    void seekg(size_t position);
    /// Write position: the number of bytes held.
    size_t tellp() const { return _size; }
    size_t size() const { return _size; }
    /// Bytes between the read position and the end.
    size_t remaining() const { return _size - _readPosition; }
    /// The bytes (not terminated); valid until the next write.
    const char* data() const { return _data; }
    /// The bytes from the read position on.
    const char* readPointer() const { return _data + _readPosition; }

    bool good() const { return !_failed; }
    bool fail() const { return _failed; }
    /// Clears the fail state (not the bytes).
    void clear() { _failed = false; }

    /// Copy of all bytes.
    std::string str() const { return std::string(_data != nullptr ? _data : "", _size); }
    /// Replaces the bytes; both positions go to the start and the fail state is cleared.
    void str(const std::string& bytes);
    /// Drops every byte; positions to the start, fail state cleared.
    void reset();
    /// Makes room for n bytes in total without changing the content.
    void reserve(size_t n);

    /// Appends everything left in `in`; false when the stream failed before its end.
    bool appendFrom(std::istream& in);
    /// Writes the bytes from the read position to the end; false when `out` failed.
    bool writeTo(std::ostream& out) const;

private:
    void grow(size_t extra);
    /// Asks for transparent huge pages for a large buffer.
    void adviseHugePages();

    char* _data = nullptr;
    size_t _size = 0;
    size_t _capacity = 0;
    size_t _readPosition = 0;
    bool _failed = false;
};

} // namespace mvl
