// DLinkedList: a doubly linked list over nodes in a buffer that the caller owns.
#pragma once

#include "mvlCore/system/debug/mvlAssert.h"

#include <cstddef>
#include <new>

// The links around the head, checked before and after every change of a list.
#define MVL_DLINKEDLIST_CHECK_HEAD()                                                               \
    do                                                                                             \
    {                                                                                              \
        const Node* head = _head;                                                                  \
        MVL_ASSERT(head == NULL || head->_prev == NULL);                                           \
        MVL_ASSERT(head == NULL || head->_next == NULL || head->_next->_prev == head);             \
    } while (0)

namespace mvl
{

/// One list node: the caller's value followed by the links. A free node has no links.
template <typename T> struct DLinkedListNode
{
    T _value;
    DLinkedListNode* _prev;
    DLinkedListNode* _next;
};

/// Doubly linked list of nodes the caller provides; it holds only its head and allocates
/// nothing, so several lists can share one node buffer (a free list and a list of live records).
/// Every change checks the links around the head and stops the process when one is broken. No
/// locking: the owner guards its lists.
template <typename T> class DLinkedList
{
public:
    using Node = DLinkedListNode<T>;

    /// Bytes of a buffer holding elementCount nodes.
    static size_t getBufferSizeToAllocate(size_t elementCount)
    {
        return elementCount * sizeof(Node);
    }

    /// Links all nodes of the buffer in array order and makes the first the head. The buffer must
    /// be exactly getBufferSizeToAllocate(elementCount) bytes, with elementCount > 0 (both are
    /// fatal assertions). Node values are left as they are. Returns true.
    bool initializeFromArray(void* buffer, size_t bufferSize, size_t elementCount)
    {
        MVL_ASSERT(elementCount > 0);
        MVL_ASSERT(bufferSize == getBufferSizeToAllocate(elementCount));
        Node* nodes = static_cast<Node*>(buffer);
        for (size_t i = 0; i < elementCount; ++i)
        {
            nodes[i]._prev = i > 0 ? &nodes[i - 1] : NULL;
            nodes[i]._next = i + 1 < elementCount ? &nodes[i + 1] : NULL;
        }
        _head = nodes;
        return true;
    }

    /// Links a free node (no previous, no next) before the head; it becomes the head.
    void pushFront(Node* toPush)
    {
        MVL_ASSERT(toPush->_prev == NULL);
        MVL_ASSERT(toPush->_next == NULL);
        MVL_DLINKEDLIST_CHECK_HEAD();
        toPush->_next = _head;
        if (_head != NULL)
            _head->_prev = toPush;
        _head = toPush;
        Node* head = _head;
        MVL_ASSERT(head->_prev == NULL);
        MVL_ASSERT(head->_next == NULL || head->_next->_prev == head);
    }

    /// Unlinks and returns the head (as a free node), or null when the list is empty.
    Node* popFront()
    {
        MVL_DLINKEDLIST_CHECK_HEAD();
        Node* popped = _head;
        if (popped != NULL)
        {
            _head = popped->_next;
            if (_head != NULL)
                _head->_prev = NULL;
            popped->_next = NULL;
        }
        MVL_DLINKEDLIST_CHECK_HEAD();
        // clang-format off
        MVL_ASSERT(popped == NULL || ( popped->_prev == NULL && popped->_next == NULL ));
        // clang-format on
        return popped;
    }

    /// Unlinks a node of this list from anywhere in it; the node becomes free.
    void remove(Node* toRemove)
    {
        MVL_ASSERT(toRemove != NULL);
        MVL_DLINKEDLIST_CHECK_HEAD();
        if (toRemove->_prev == NULL)
        {
            Node* head = _head;
            MVL_ASSERT(head == toRemove);
            _head = toRemove->_next;
        }
        else
        {
            toRemove->_prev->_next = toRemove->_next;
        }
        if (toRemove->_next != NULL)
            toRemove->_next->_prev = toRemove->_prev;
        toRemove->_prev = NULL;
        toRemove->_next = NULL;
        MVL_DLINKEDLIST_CHECK_HEAD();
    }

    /// The first node (walk with _next), or null.
    Node* getHead() const { return _head; }
    bool isEmpty() const { return _head == NULL; }
    /// Forgets every node without touching them.
    void reset() { _head = NULL; }

private:
    Node* _head = NULL;
};

} // namespace mvl

#undef MVL_DLINKEDLIST_CHECK_HEAD
