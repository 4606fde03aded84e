// MvlMap: an ordered map on a red-black tree, keys compared with operator<.
#pragma once

#include "mvlCore/system/containers/mvlRedBlackTree.h"

#include <utility>

namespace mvl
{

class MemoryAllocator;

/// One map entry: the value, the key and the tree links. Iterators of MvlMap point to entries.
template <typename K, typename V> struct MvlMapNode : RBNode
{
    V _value;
    K _key;

    explicit MvlMapNode(const K& key) : RBNode(), _value(), _key(key) {}
    MvlMapNode(const K& key, const V& value) : RBNode(), _value(value), _key(key) {}

    const K& key() const { return _key; }
    V& value() { return _value; }
    const V& value() const { return _value; }
};

/// Ordered map with unique keys; iteration is in ascending key order. Nodes come from operator
/// new; an empty map allocates nothing. No locking: many readers or one writer.
template <typename K, typename V> class MvlMap : public RBTree<K, MvlMapNode<K, V>>
{
    using Base = RBTree<K, MvlMapNode<K, V>>;

public:
    using Node = MvlMapNode<K, V>;
    using key_type = K;
    using mapped_type = V;
    using iterator = RBTreeIterator<Node, Node>;
    using const_iterator = RBTreeIterator<Node, const Node>;

    MvlMap() = default;
    /// The allocator and statistics identifier are accepted for interface compatibility only.
    explicit MvlMap(MemoryAllocator* allocator, unsigned int memStatId = 0)
    {
        (void)allocator;
        (void)memStatId;
    }
    /// Copies build a tree of the same shape and colours.
    MvlMap(const MvlMap&) = default;
    MvlMap(MvlMap&&) noexcept = default;
    MvlMap& operator=(const MvlMap&) = default;
    MvlMap& operator=(MvlMap&&) noexcept = default;

    /// The value under key; inserts a default-constructed value first when the key is absent.
    V& operator[](const K& key)
    {
        RBNode* node = this->insertUnique(key, [&] { return Base::newNodeInternal(key); }).first;
        return static_cast<Node*>(node)->_value;
    }

    /// Inserts (key, value) unless the key is present. Returns the entry holding the key and
    /// whether it was inserted; an existing entry keeps its value.
    std::pair<iterator, bool> insert(const K& key, const V& value)
    {
        auto result = this->insertUnique(key, [&] { return Base::newNodeInternal(key, value); });
        return {iterator(result.first, this), result.second};
    }

    iterator find(const K& key) { return iterator(this->findNode(key), this); }
    const_iterator find(const K& key) const { return const_iterator(this->findNode(key), this); }
    bool contains(const K& key) const { return this->findNode(key) != this->_nil; }
    size_t count(const K& key) const { return contains(key) ? 1 : 0; }
    /// First entry whose key is not less than key.
    iterator lower_bound(const K& key) { return iterator(this->lowerBoundNode(key), this); }
    const_iterator lower_bound(const K& key) const
    {
        return const_iterator(this->lowerBoundNode(key), this);
    }

    /// Removes the entry under key; returns the number removed (0 or 1).
    size_t erase(const K& key)
    {
        RBNode* node = this->findNode(key);
        if (node == this->_nil)
            return 0;
        this->eraseNode(node);
        return 1;
    }
    /// Removes the entry at position; returns the entry after it.
    iterator erase(const_iterator position)
    {
        return iterator(this->eraseNode(position.node()), this);
    }

    iterator begin() { return iterator(this->firstNode(), this); }
    iterator end() { return iterator(this->_nil, this); }
    const_iterator begin() const { return const_iterator(this->firstNode(), this); }
    const_iterator end() const { return const_iterator(this->_nil, this); }

    void swap(MvlMap& other) noexcept
    {
        MvlMap moved(std::move(other));
        other = std::move(*this);
        *this = std::move(moved);
    }
};

/// Same keys in the same order with equal values.
template <typename K, typename V> bool operator==(const MvlMap<K, V>& a, const MvlMap<K, V>& b)
{
    if (a.size() != b.size())
        return false;
    for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j)
        if (i->key() < j->key() || j->key() < i->key() || !(i->value() == j->value()))
            return false;
    return true;
}
template <typename K, typename V> bool operator!=(const MvlMap<K, V>& a, const MvlMap<K, V>& b)
{
    return !(a == b);
}

} // namespace mvl
