// MvlDeque: a double-ended queue stored in 512-byte blocks that are kept for reuse.
#pragma once

#include "mvlCore/system/containers/mvlArray.h"
#include "mvlCore/system/containers/mvlContainerMemory.h"

#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

namespace mvl
{

/// Elements live in blocks of 512 bytes (64 pointers) listed in a block map. Blocks freed at the
/// front go to a spare list and are reused before any new block is allocated; memory goes back
/// to the heap only in clear() and the destructor. Elements are appended at the back and removed
/// at the front. No locking: many readers or one writer.
template <typename T> class MvlDeque
{
public:
    static constexpr size_t kBlockBytes = 512;
    static constexpr size_t kBlockElements = sizeof(T) < kBlockBytes ? kBlockBytes / sizeof(T) : 1;
    static constexpr size_t kInitialMapSize = 8;
    static constexpr size_t kInitialFirstBlock = 4;

    MvlDeque() { resetMap(); }
    MvlDeque(const MvlDeque& other) : MvlDeque()
    {
        for (size_t i = 0; i < other._count; ++i)
            push_back(other[i]);
    }
    /// other may be a member of one of the elements (queue = queue[0].children): the copy is
    /// made before the old elements are released.
    MvlDeque& operator=(const MvlDeque& other)
    {
        if (this != &other)
        {
            MvlDeque copy(other);
            swap(copy);
        }
        return *this;
    }
    ~MvlDeque() { releaseAll(); }

    size_t size() const { return _count; }
    bool empty() const { return _count == 0; }

    /// The i-th element from the front (not checked).
    T& operator[](size_t i) { return *slot(_offset + i); }
    const T& operator[](size_t i) const { return *slot(_offset + i); }
    T& front() { return *slot(_offset); }
    const T& front() const { return *slot(_offset); }
    T& back() { return *slot(_offset + _count - 1); }
    const T& back() const { return *slot(_offset + _count - 1); }

    /// Appends at the back, taking a spare block (or a new one) when the last block is full.
    void push_back(const T& value)
    {
        size_t position = _offset + _count;
        size_t blockIndex = _firstBlock + position / kBlockElements;
        if (blockIndex >= _blocks.size())
        {
            makeRoomAtBack();
            blockIndex = _firstBlock + position / kBlockElements;
        }
        T*& block = _blocks[blockIndex];
        if (block == nullptr)
            block = takeBlock();
        new (block + position % kBlockElements) T(value);
        ++_count;
    }

    /// Removes the front element (the deque must not be empty). A block whose last element
    /// leaves goes to the spare list; an emptied deque starts again at block 4.
    void pop_front()
    {
        T* block = _blocks[_firstBlock];
        block[_offset].~T();
        ++_offset;
        --_count;
        if (_offset == kBlockElements || _count == 0)
        {
            // An emptied deque also spares its partly used block, so the block map only ever
            // holds the blocks of the elements in use.
            _spareBlocks.push_back(block);
            _blocks[_firstBlock] = nullptr;
            ++_firstBlock;
            _offset = 0;
        }
        if (_count == 0)
            _firstBlock = kInitialFirstBlock;
    }

    /// Destroys the elements, frees every block and returns to the constructed state.
    void clear()
    {
        releaseAll();
        resetMap();
    }

    void swap(MvlDeque& other) noexcept
    {
        _blocks.swap(other._blocks);
        std::swap(_firstBlock, other._firstBlock);
        std::swap(_offset, other._offset);
        std::swap(_count, other._count);
        _spareBlocks.swap(other._spareBlocks);
    }

    /// Block map slots, index of the first block in use, and spare blocks (for inspection).
    size_t blockMapSize() const { return _blocks.size(); }
    size_t firstBlockIndex() const { return _firstBlock; }
    size_t spareBlockCount() const { return _spareBlocks.size(); }

private:
    T* slot(size_t position) const
    {
        return _blocks[_firstBlock + position / kBlockElements] + position % kBlockElements;
    }

    // The last block index passed the end of the map: slide the blocks in use down to half the
    // first block index, or double the map when they already start at 0.
    void makeRoomAtBack()
    {
        size_t mapSize = _blocks.size();
        if (_firstBlock > 0)
        {
            size_t target = _firstBlock / 2;
            size_t shift = _firstBlock - target;
            for (size_t i = _firstBlock; i < mapSize; ++i)
                _blocks[i - shift] = _blocks[i];
            for (size_t i = mapSize - shift; i < mapSize; ++i)
                _blocks[i] = nullptr;
            _firstBlock = target;
        }
        else
        {
            _blocks.resize(mapSize * 2);
            for (size_t i = mapSize; i < mapSize * 2; ++i)
                _blocks[i] = nullptr;
        }
    }

    T* takeBlock()
    {
        if (!_spareBlocks.empty())
        {
            T* block = _spareBlocks.back();
            _spareBlocks.pop_back();
            return block;
        }
        return static_cast<T*>(containerAllocate(kBlockElements, sizeof(T)));
    }

    void releaseAll()
    {
        if constexpr (!std::is_trivially_destructible<T>::value)
            while (_count != 0)
                pop_front();
        for (T* block : _blocks)
            containerFree(block);
        for (T* block : _spareBlocks)
            containerFree(block);
        _blocks.set_capacity(0);
        _spareBlocks.set_capacity(0);
    }

    void resetMap()
    {
        _blocks.resize(kInitialMapSize);
        for (T*& block : _blocks)
            block = nullptr;
        _firstBlock = kInitialFirstBlock;
        _offset = 0;
        _count = 0;
    }

    PODArray<T*> _blocks;
    size_t _firstBlock;
    size_t _offset;
    size_t _count;
    PODArray<T*> _spareBlocks;
};

} // namespace mvl
