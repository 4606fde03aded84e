// Red-black rebalancing after insertion and removal (the sentinel form of the classic algorithms).
#include "mvlCore/system/containers/mvlRedBlackTree.h"

namespace mvl
{
namespace
{

// Lifts x's right child y into x's place and hangs x as y's left child, with y's old left subtree
// as x's new right subtree; in-order order is unchanged. Callers only rotate at a node whose right
// child is a real node.
void rotateLeft(RBNode* x, RBNode*& root, RBNode* nil)
{
    RBNode* y = x->_right;
    x->_right = y->_left;
    // Skips the sentinel so that its parent link keeps pointing to itself, which rbCheckStructure
    // requires.
    if (y->_left != nil)
        y->_left->_parent = x;
    y->_parent = x->_parent;
    // root is a reference, so rotating at the root updates the tree's header directly.
    if (x->_parent == nil)
        root = y;
    else if (x == x->_parent->_left)
        x->_parent->_left = y;
    else
        x->_parent->_right = y;
    y->_left = x;
    x->_parent = y;
}

// Mirror of rotateLeft: the left child y takes x's place and x becomes y's right child.
void rotateRight(RBNode* x, RBNode*& root, RBNode* nil)
{
    RBNode* y = x->_left;
    x->_left = y->_right;
    if (y->_right != nil)
        y->_right->_parent = x;
    y->_parent = x->_parent;
    if (x->_parent == nil)
        root = y;
    else if (x == x->_parent->_right)
        x->_parent->_right = y;
    else
        x->_parent->_left = y;
    y->_right = x;
    x->_parent = y;
}

// Puts v in u's place under u's parent. v may be the sentinel, whose parent is then set: the
// removal fix-up starts from it.
void transplant(RBNode* u, RBNode* v, RBNode*& root, RBNode* nil)
{
    if (u->_parent == nil)
        root = v;
    else if (u == u->_parent->_left)
        u->_parent->_left = v;
    else
        u->_parent->_right = v;
    // Set even when v is the sentinel; rbErase puts the sentinel's parent back afterwards.
    v->_parent = u->_parent;
}

// x carries an extra black left by a removed black node; each pass either moves it one level up or
// absorbs it with recolouring and rotations. x may be the sentinel, whose parent transplant has
// set.
void eraseRebalance(RBNode* x, RBNode*& root, RBNode* nil)
{
    while (x != root && !x->_red)
    {
        if (x == x->_parent->_left)
        {
            RBNode* w = x->_parent->_right;
            // Red sibling: recolour and rotate at the parent so that x's new sibling is black and
            // one of the cases below applies.
            if (w->_red)
            {
                w->_red = false;
                x->_parent->_red = true;
                rotateLeft(x->_parent, root, nil);
                w = x->_parent->_right;
            }
            // Both of the sibling's children are black: reddening the sibling moves the extra
            // black up to the parent; a red parent ends the loop and is blackened below.
            if (!w->_left->_red && !w->_right->_red)
            {
                w->_red = true;
                x = x->_parent;
            }
            else
            {
                // Only the near child is red: rotate at the sibling so that the red child is on
                // the far side.
                if (!w->_right->_red)
                {
                    w->_left->_red = false;
                    w->_red = true;
                    rotateRight(w, root, nil);
                    w = x->_parent->_right;
                }
                // Far child red: the sibling takes the parent's colour, and the parent and the far
                // child turn black; after the rotation the deficit is gone, and setting x to root
                // ends the loop.
                w->_red = x->_parent->_red;
                x->_parent->_red = false;
                w->_right->_red = false;
                rotateLeft(x->_parent, root, nil);
                x = root;
            }
        }
        else
        {
            // Mirror of the branch above, with x as the right child.
            RBNode* w = x->_parent->_left;
            if (w->_red)
            {
                w->_red = false;
                x->_parent->_red = true;
                rotateRight(x->_parent, root, nil);
                w = x->_parent->_left;
            }
            if (!w->_right->_red && !w->_left->_red)
            {
                w->_red = true;
                x = x->_parent;
            }
            else
            {
                if (!w->_left->_red)
                {
                    w->_right->_red = false;
                    w->_red = true;
                    rotateLeft(w, root, nil);
                    w = x->_parent->_left;
                }
                w->_red = x->_parent->_red;
                x->_parent->_red = false;
                w->_left->_red = false;
                rotateRight(x->_parent, root, nil);
                x = root;
            }
        }
    }
    // Absorbs the extra black into a red x and keeps the root black.
    x->_red = false;
}

// Black height of the subtree, or -1 when a check fails below it.
int checkSubtree(const RBNode* node, const RBNode* nil, size_t& visited, size_t limit)
{
    // A leaf counts as one black node, so a lone black root yields 1 + 1 = 2.
    if (node == nil)
        return 1;
    // Bounds the recursion: a cycle or surplus nodes fail here instead of recursing forever.
    if (++visited > limit)
        return -1; // more nodes than counted, or a cycle
    if (node->_left != nil && node->_left->_parent != node)
        return -1;
    if (node->_right != nil && node->_right->_parent != node)
        return -1;
    // A sentinel child passes because rbCheckStructure has already checked that the sentinel is
    // black.
    if (node->_red && (node->_left->_red || node->_right->_red))
        return -1;
    int left = checkSubtree(node->_left, nil, visited, limit);
    int right = checkSubtree(node->_right, nil, visited, limit);
    if (left < 0 || right < 0 || left != right)
        return -1;
    return left + (node->_red ? 0 : 1);
}

// Recurses into left subtrees and walks right spines in a loop; the walk stops once a right link
// has just been re-pointed to newNil.
void replaceSentinelBelow(RBNode* node, const RBNode* oldNil, RBNode* newNil)
{
    while (node != newNil)
    {
        if (node->_left == oldNil)
            node->_left = newNil;
        else
            replaceSentinelBelow(node->_left, oldNil, newNil);
        if (node->_right == oldNil)
            node->_right = newNil;
        // Continue down the right side iteratively.
        node = node->_right;
    }
}

} // namespace

// The new red leaf z may have a red parent. A red parent is never the root, so a grandparent
// always exists, and the black sentinel above the root ends the loop.
void rbInsertRebalance(RBNode* node, RBNode*& root, RBNode* nil)
{
    RBNode* z = node;
    while (z->_parent->_red)
    {
        RBNode* parent = z->_parent;
        RBNode* grandParent = parent->_parent;
        if (parent == grandParent->_left)
        {
            RBNode* uncle = grandParent->_right;
            // Red uncle: push the grandparent's black down to parent and uncle, then recheck two
            // levels up.
            if (uncle->_red)
            {
                parent->_red = false;
                uncle->_red = false;
                grandParent->_red = true;
                z = grandParent;
            }
            else
            {
                // Inner child: rotate at the parent so that z becomes an outer child; the
                // recolouring and rotation at the grandparent then end the loop.
                if (z == parent->_right)
                {
                    z = parent;
                    rotateLeft(z, root, nil);
                }
                z->_parent->_red = false;
                z->_parent->_parent->_red = true;
                rotateRight(z->_parent->_parent, root, nil);
            }
        }
        else
        {
            RBNode* uncle = grandParent->_left;
            if (uncle->_red)
            {
                parent->_red = false;
                uncle->_red = false;
                grandParent->_red = true;
                z = grandParent;
            }
            else
            {
                if (z == parent->_left)
                {
                    z = parent;
                    rotateRight(z, root, nil);
                }
                z->_parent->_red = false;
                z->_parent->_parent->_red = true;
                rotateLeft(z->_parent->_parent, root, nil);
            }
        }
    }
    // Recolouring may have reddened the root.
    root->_red = false;
}

// y is the node that actually leaves its position (z itself or z's successor), and x moves into
// y's old place; only a black y lowers the black height there.
void rbErase(RBNode* z, RBNode*& root, RBNode* nil)
{
    RBNode* y = z;
    bool yWasRed = y->_red;
    RBNode* x;
    if (z->_left == nil)
    {
        x = z->_right;
        transplant(z, z->_right, root, nil);
    }
    else if (z->_right == nil)
    {
        x = z->_left;
        transplant(z, z->_left, root, nil);
    }
    else
    {
        // The successor has no left child, so it can be unlinked with a single transplant.
        y = rbMinimum(z->_right, nil);
        yWasRed = y->_red;
        x = y->_right;
        if (y->_parent == z)
        {
            // Needed when x is the sentinel, so that the fix-up can climb from it to y.
            x->_parent = y;
        }
        else
        {
            transplant(y, y->_right, root, nil);
            y->_right = z->_right;
            y->_right->_parent = y;
        }
        transplant(z, y, root, nil);
        y->_left = z->_left;
        y->_left->_parent = y;
        // y takes z's colour, so colours change only at y's old position.
        y->_red = z->_red;
    }
    if (!yWasRed)
        eraseRebalance(x, root, nil);
    // The fix-up may have borrowed the sentinel's parent link; the sentinel points to itself again.
    nil->_parent = nil;
    nil->_red = false;
}

int rbCheckStructure(const RBNode* root, const RBNode* nil, size_t count)
{
    if (nil->_red || nil->_parent != nil || nil->_left != nil || nil->_right != nil)
        return -1;
    if (root == nil)
        return count == 0 ? 0 : -1;
    if (root->_red || root->_parent != nil)
        return -1;
    size_t visited = 0;
    int height = checkSubtree(root, nil, visited, count);
    // Catches a tree that holds fewer nodes than count.
    return visited == count ? height : -1;
}

void rbReplaceSentinel(RBNode* root, const RBNode* oldNil, RBNode* newNil)
{
    if (root == oldNil || root == newNil)
        return;
    // replaceSentinelBelow rewrites only child links, so the root's parent link is re-pointed
    // here.
    root->_parent = newNil;
    replaceSentinelBelow(root, oldNil, newNil);
}

} // namespace mvl
