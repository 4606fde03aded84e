// MvlSet: an ordered set on a red-black tree, keys compared with operator<.
#pragma once

#include "mvlCore/system/containers/mvlRedBlackTree.h"

#include <utility>

namespace mvl
{

class MemoryAllocator;

/// One set element: the key and the tree links.
template <typename K> struct MvlSetNode : RBNode
{
    K _key;

    explicit MvlSetNode(const K& key) : RBNode(), _key(key) {}
};

/// Ordered set of unique keys; iteration is in ascending order. Nodes come from operator new; an
/// empty set allocates nothing. No locking: many readers or one writer.
template <typename K> class MvlSet : public RBTree<K, MvlSetNode<K>>
{
    using Base = RBTree<K, MvlSetNode<K>>;

public:
    using Node = MvlSetNode<K>;
    using key_type = K;
    using value_type = K;
    using iterator = RBTreeIterator<Node, const K>;
    using const_iterator = iterator;

    MvlSet() = default;
    /// The allocator and statistics identifier are accepted for interface compatibility only.
    explicit MvlSet(MemoryAllocator* allocator, unsigned int memStatId = 0)
    {
        (void)allocator;
        (void)memStatId;
    }
    /// Copies build a tree of the same shape and colours.
    MvlSet(const MvlSet&) = default;
    MvlSet(MvlSet&&) noexcept = default;
    MvlSet& operator=(const MvlSet&) = default;
    MvlSet& operator=(MvlSet&&) noexcept = default;

    /// Inserts key unless present; returns its position and whether it was inserted.
    std::pair<iterator, bool> insert(const K& key)
    {
        auto result = this->insertUnique(key, [&] { return Base::newNodeInternal(key); });
        return {iterator(result.first, this), result.second};
    }

    iterator find(const K& key) const { return iterator(this->findNode(key), this); }
    bool contains(const K& key) const { return this->findNode(key) != this->_nil; }
    size_t count(const K& key) const { return contains(key) ? 1 : 0; }
    /// First key not less than key.
    iterator lower_bound(const K& key) const { return iterator(this->lowerBoundNode(key), this); }

    /// Removes key; returns the number removed (0 or 1).
    size_t erase(const K& key)
    {
        RBNode* node = this->findNode(key);
        if (node == this->_nil)
            return 0;
        this->eraseNode(node);
        return 1;
    }
    /// Removes the key at position; returns the position after it.
    iterator erase(iterator position) { return iterator(this->eraseNode(position.node()), this); }

    iterator begin() const { return iterator(this->firstNode(), this); }
    iterator end() const { return iterator(this->_nil, this); }

    void swap(MvlSet& other) noexcept
    {
        MvlSet moved(std::move(other));
        other = std::move(*this);
        *this = std::move(moved);
    }
};

/// Same keys.
template <typename K> bool operator==(const MvlSet<K>& a, const MvlSet<K>& b)
{
    if (a.size() != b.size())
        return false;
    for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j)
        if (*i < *j || *j < *i)
            return false;
    return true;
}
template <typename K> bool operator!=(const MvlSet<K>& a, const MvlSet<K>& b)
{
    return !(a == b);
}

} // namespace mvl
