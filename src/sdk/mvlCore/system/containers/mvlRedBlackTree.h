// Key-independent part of the red-black tree behind MvlMap and MvlSet: links, rebalancing, checks.
#pragma once

#include "mvlCore/mvlExport.h"

#include <cstddef>
#include <iterator>
#include <type_traits>
#include <utility>

namespace mvl
{

/// Links of one tree node. Leaves and the root's parent are the tree's sentinel, which is black and
/// whose links all point to itself.
struct RBNode
{
    RBNode* _parent;
    RBNode* _left;
    RBNode* _right;
    bool _red;
};

/// Restores the red-black properties after `node` was linked as a red leaf.
MVL_API void rbInsertRebalance(RBNode* node, RBNode*& root, RBNode* nil);

/// Unlinks `node` from the tree and restores the red-black properties. The node is not freed.
MVL_API void rbErase(RBNode* node, RBNode*& root, RBNode* nil);

/// Checks the structure: root and sentinel black, sentinel links to itself, parent links
/// consistent, no red node with a red child, the same number of black nodes on every path, and
/// `count` nodes. Returns the black height, or -1 when a check fails.
MVL_API int rbCheckStructure(const RBNode* root, const RBNode* nil, size_t count);

/// Re-points every leaf link and the root's parent from oldNil to newNil (a tree whose embedded
/// sentinel moved with its owner).
MVL_API void rbReplaceSentinel(RBNode* root, const RBNode* oldNil, RBNode* newNil);

inline RBNode* rbMinimum(RBNode* node, const RBNode* nil)
{
    while (node->_left != nil)
        node = node->_left;
    return node;
}

inline RBNode* rbMaximum(RBNode* node, const RBNode* nil)
{
    while (node->_right != nil)
        node = node->_right;
    return node;
}

/// In-order successor; nil after the last node.
inline RBNode* rbNext(RBNode* node, const RBNode* nil)
{
    if (node->_right != nil)
        return rbMinimum(node->_right, nil);
    RBNode* parent = node->_parent;
    while (parent != nil && node == parent->_right)
    {
        node = parent;
        parent = parent->_parent;
    }
    return parent;
}

/// In-order predecessor; the last node when `node` is nil, nil before the first node.
inline RBNode* rbPrevious(RBNode* node, RBNode* root, const RBNode* nil)
{
    if (node == nil)
        return root == nil ? root : rbMaximum(root, nil);
    if (node->_left != nil)
        return rbMaximum(node->_left, nil);
    RBNode* parent = node->_parent;
    while (parent != nil && node == parent->_left)
    {
        node = parent;
        parent = parent->_parent;
    }
    return parent;
}

/// The members every tree has: root (the sentinel when empty), element count, pointer to the
/// sentinel and the sentinel itself, embedded so an empty tree allocates nothing.
struct RBTreeHeader
{
    RBNode* _root;
    size_t _count;
    RBNode* _nil;
    RBNode _sentinel;

    RBTreeHeader() noexcept { reset(); }
    RBTreeHeader(const RBTreeHeader&) = delete;
    RBTreeHeader& operator=(const RBTreeHeader&) = delete;

    void reset() noexcept
    {
        _sentinel._parent = _sentinel._left = _sentinel._right = &_sentinel;
        _sentinel._red = false;
        _nil = &_sentinel;
        _root = _nil;
        _count = 0;
    }
};

/// Bidirectional in-order iterator. Value is the node type for maps (entries with key() and
/// value()) and the const key type for sets. Past-the-end is the sentinel.
template <typename NodeT, typename Value> class RBTreeIterator
{
public:
    using iterator_category = std::bidirectional_iterator_tag;
    using value_type = std::remove_const_t<Value>;
    using difference_type = std::ptrdiff_t;
    using pointer = Value*;
    using reference = Value&;

    RBTreeIterator() = default;
    RBTreeIterator(RBNode* node, const RBTreeHeader* tree) : _node(node), _tree(tree) {}
    /// iterator to const_iterator.
    template <typename Other, typename = std::enable_if_t<std::is_const<Value>::value &&
                                                          std::is_same<Other, value_type>::value>>
    RBTreeIterator(const RBTreeIterator<NodeT, Other>& other)
        : _node(other.node()), _tree(other.tree())
    {
    }

    reference operator*() const { return *operator->(); }
    pointer operator->() const
    {
        NodeT* node = static_cast<NodeT*>(_node);
        if constexpr (std::is_same<value_type, NodeT>::value)
            return node;
        else
            return &node->_key;
    }
    RBTreeIterator& operator++()
    {
        _node = rbNext(_node, _tree->_nil);
        return *this;
    }
    RBTreeIterator operator++(int)
    {
        RBTreeIterator before = *this;
        ++*this;
        return before;
    }
    RBTreeIterator& operator--()
    {
        _node = rbPrevious(_node, _tree->_root, _tree->_nil);
        return *this;
    }
    RBTreeIterator operator--(int)
    {
        RBTreeIterator before = *this;
        --*this;
        return before;
    }
    bool operator==(const RBTreeIterator& other) const { return _node == other._node; }
    bool operator!=(const RBTreeIterator& other) const { return _node != other._node; }

    RBNode* node() const { return _node; }
    const RBTreeHeader* tree() const { return _tree; }

private:
    RBNode* _node = nullptr;
    const RBTreeHeader* _tree = nullptr;
};

/// The key-dependent part shared by MvlMap and MvlSet: NodeT derives from RBNode and has a
/// member `_key`; keys are ordered by operator< and are unique in the tree.
template <typename K, typename NodeT> class RBTree : protected RBTreeHeader
{
public:
    size_t size() const { return _count; }
    bool empty() const { return _count == 0; }

    /// Deletes every node (bottom-up); the tree is then empty.
    void clear()
    {
        internalClear(_root);
        reset();
    }

    /// Checks every red-black property, the parent links, the count and the strict key order.
    bool validate() const
    {
        if (rbCheckStructure(_root, _nil, _count) < 0)
            return false;
        const RBNode* previous = nullptr;
        for (RBNode* node = _root == _nil ? _nil : rbMinimum(_root, _nil); node != _nil;
             node = rbNext(node, _nil))
        {
            if (previous != nullptr && !(keyOf(previous) < keyOf(node)))
                return false;
            previous = node;
        }
        return true;
    }

protected:
    RBTree() = default;
    RBTree(const RBTree& other) { copyFrom(other); }
    RBTree(RBTree&& other) noexcept { takeFrom(other); }
    // Both assignments delete the old nodes last: other may live inside one of their values.
    RBTree& operator=(const RBTree& other)
    {
        if (this != &other)
        {
            RBNode* oldRoot = _root;
            copyFrom(other);
            internalClear(oldRoot);
        }
        return *this;
    }
    RBTree& operator=(RBTree&& other) noexcept
    {
        if (this != &other)
        {
            RBNode* oldRoot = _root;
            _root = _nil;
            _count = 0;
            takeFrom(other);
            internalClear(oldRoot);
        }
        return *this;
    }
    ~RBTree() { internalClear(_root); }

    static const K& keyOf(const RBNode* node) { return static_cast<const NodeT*>(node)->_key; }

    template <typename... Args> static NodeT* newNodeInternal(Args&&... args)
    {
        return new NodeT(std::forward<Args>(args)...);
    }
    static void deleteNodeInternal(NodeT* node) { delete node; }

    RBNode* findNode(const K& key) const
    {
        RBNode* node = _root;
        while (node != _nil)
        {
            const K& nodeKey = keyOf(node);
            if (key < nodeKey)
                node = node->_left;
            else if (nodeKey < key)
                node = node->_right;
            else
                return node;
        }
        return _nil;
    }

    /// First node whose key is not less than key; the sentinel when there is none.
    RBNode* lowerBoundNode(const K& key) const
    {
        RBNode* node = _root;
        RBNode* result = _nil;
        while (node != _nil)
        {
            if (keyOf(node) < key)
            {
                node = node->_right;
            }
            else
            {
                result = node;
                node = node->_left;
            }
        }
        return result;
    }

    /// Returns the node holding key, or links a new red leaf made by make() and rebalances.
    template <typename MakeNode> std::pair<RBNode*, bool> insertUnique(const K& key, MakeNode make)
    {
        RBNode* parent = _nil;
        RBNode* node = _root;
        bool goLeft = false;
        while (node != _nil)
        {
            parent = node;
            const K& nodeKey = keyOf(node);
            if (key < nodeKey)
            {
                goLeft = true;
                node = node->_left;
            }
            else if (nodeKey < key)
            {
                goLeft = false;
                node = node->_right;
            }
            else
            {
                return {node, false};
            }
        }
        RBNode* created = make();
        created->_parent = parent;
        created->_left = created->_right = _nil;
        created->_red = true;
        if (parent == _nil)
            _root = created;
        else if (goLeft)
            parent->_left = created;
        else
            parent->_right = created;
        ++_count;
        rbInsertRebalance(created, _root, _nil);
        return {created, true};
    }

    /// Unlinks and deletes node; returns its in-order successor.
    RBNode* eraseNode(RBNode* node)
    {
        RBNode* next = rbNext(node, _nil);
        rbErase(node, _root, _nil);
        --_count;
        deleteNodeInternal(static_cast<NodeT*>(node));
        return next;
    }

    RBNode* firstNode() const { return _root == _nil ? _nil : rbMinimum(_root, _nil); }

private:
    void internalClear(RBNode* node)
    {
        while (node != _nil)
        {
            internalClear(node->_left);
            RBNode* right = node->_right;
            deleteNodeInternal(static_cast<NodeT*>(node));
            node = right;
        }
    }

    // Copies the subtree below source (of another tree) with the same shape and colours.
    RBNode* copyChildren(const RBNode* source, const RBNode* sourceNil, RBNode* parent)
    {
        if (source == sourceNil)
            return _nil;
        RBNode* copy = newNodeInternal(*static_cast<const NodeT*>(source));
        copy->_parent = parent;
        copy->_red = source->_red;
        copy->_left = copy->_right = _nil;
        copy->_left = copyChildren(source->_left, sourceNil, copy);
        copy->_right = copyChildren(source->_right, sourceNil, copy);
        return copy;
    }

    void copyFrom(const RBTree& other)
    {
        _root = copyChildren(other._root, other._nil, _nil);
        _count = other._count;
    }

    void takeFrom(RBTree& other) noexcept
    {
        if (other._root == other._nil)
            return;
        _root = other._root;
        _count = other._count;
        rbReplaceSentinel(_root, other._nil, _nil);
        other.reset();
    }
};

} // namespace mvl
