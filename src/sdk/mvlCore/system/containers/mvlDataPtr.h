// DataPtr: a cursor over a byte buffer that someone else owns.
#pragma once

#include <cstddef>

namespace mvl
{

/// Buffer, its size and a position in it; owns nothing. All zero at construction.
class DataPtr
{
public:
    /// Points at size bytes of data; the position goes back to 0.
    void init(void* data, size_t size)
    {
        _data = data;
        _size = size;
        _pos = 0;
    }
    /// Back to all zero.
    void reset()
    {
        _data = nullptr;
        _size = 0;
        _pos = 0;
    }
    void* getData() const { return _data; }
    size_t getSize() const { return _size; }
    size_t getPos() const { return _pos; }
    void setPos(size_t pos) { _pos = pos; }

private:
    void* _data = nullptr;
    size_t _size = 0;
    size_t _pos = 0;
};

} // namespace mvl
