// Growth, positioning and file transfer of the byte stream.
#include "mvlCore/system/serialization/mvlByteStream.h"

#include <cstdint>
#include <istream>
#include <ostream>
#include <sys/mman.h>
#include <unistd.h>

namespace mvl
{

ByteStream::~ByteStream()
{
    containerFree(_data);
}

void ByteStream::grow(size_t extra)
{
    size_t needed = _size + extra;
    if (needed < _size)
        containerAllocationFailed(_size, 1);
    size_t capacity = containerGrowthCapacity(_capacity, needed);
    if (capacity < 256)
        capacity = 256;
    char* data = static_cast<char*>(realloc(_data, capacity));
    if (data == nullptr)
        containerAllocationFailed(capacity, 1);
    _data = data;
    _capacity = capacity;
    adviseHugePages();
}

void ByteStream::adviseHugePages()
{
    // The bytes of a large file are written once and read through: with 4 KiB pages, filling them
    // would take a page fault every 4 KiB (a 77 MB stream, 19k faults).
    constexpr size_t kLarge = size_t(4) << 20;
    if (_capacity < kLarge)
        return;
    static const uintptr_t kPage = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    uintptr_t start = reinterpret_cast<uintptr_t>(_data) & ~(kPage - 1);
    uintptr_t end = reinterpret_cast<uintptr_t>(_data) + _capacity;
    madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}

void ByteStream::reserve(size_t n)
{
    if (n > _capacity)
        grow(n - _size);
}

void ByteStream::seekg(size_t position)
{
    if (position > _size)
    {
        _failed = true;
        return;
    }
    _readPosition = position;
}

void ByteStream::str(const std::string& bytes)
{
    reset();
    write(bytes.data(), bytes.size());
}

void ByteStream::reset()
{
    _size = 0;
    _readPosition = 0;
    _failed = false;
}

bool ByteStream::appendFrom(std::istream& in)
{
    char buffer[65536];
    while (in)
    {
        in.read(buffer, sizeof(buffer));
        write(buffer, static_cast<size_t>(in.gcount()));
    }
    return in.eof();
}

bool ByteStream::writeTo(std::ostream& out) const
{
    if (remaining() != 0)
        out.write(readPointer(), static_cast<std::streamsize>(remaining()));
    return static_cast<bool>(out);
}

} // namespace mvl
