// MvlQueue: a first-in-first-out adapter over MvlDeque.
#pragma once

#include "mvlCore/system/containers/mvlDeque.h"

#include <cstddef>

namespace mvl
{

/// First-in-first-out queue: push at the back, pop at the front. No locking.
template <typename T, typename Container = MvlDeque<T>> class MvlQueue
{
public:
    void push(const T& value) { _container.push_back(value); }
    /// Removes the front element (the queue must not be empty).
    void pop() { _container.pop_front(); }
    T& front() { return _container.front(); }
    const T& front() const { return _container.front(); }
    T& back() { return _container.back(); }
    const T& back() const { return _container.back(); }
    size_t size() const { return _container.size(); }
    bool empty() const { return _container.empty(); }
    /// Removes every element and frees the storage.
    void clear() { _container.clear(); }

    const Container& container() const { return _container; }

private:
    Container _container;
};

} // namespace mvl
