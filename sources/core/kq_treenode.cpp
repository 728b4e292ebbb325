/*
 * Keeps trees of nodes whose memory belongs to an owner. kq_treenode_new makes a root on the heap,
 * and kq_treenode_insertnode adds nodes to an owner's pool. Belonging to a pool and standing in a
 * child list are separate: a new node names its owner as parent but enters a child list only
 * through kq_treenode_link. kq_treenode_free drops one holder and, after the last, either returns
 * a pool node to its owner or tears down a root with its pool. A pool node may own a pool of its
 * own, so the teardown is recursive.
 */
#include "kq_treenode.h"

#include "kq_mem.h"

namespace {

constexpr int kq_treenode_slotsize = static_cast<int>(sizeof(kq_ttreenode *));

kq_ttreenode *kq_treenode_slot(kq_txarray *list, int index)
{
    auto **slot = static_cast<kq_ttreenode **>(kq_xarray_getcell(list, index, 0));
    return slot != nullptr ? *slot : nullptr;
}

// Takes the field by reference so that it becomes null along with the list; elsewhere a null list
// stands for an empty one.
void kq_treenode_freelist(kq_txarray *&list)
{
    kq_xarray_freedebug(list, __FILE__, __LINE__);
    list = nullptr;
}

void kq_treenode_freepool(kq_ttreenode *owner);

// A pool node whose count went below 0: its children move up to its parent
// in their order, then it leaves its parent's list and its owner's pool.
void kq_treenode_release(kq_ttreenode *node)
{
    // Nodes it owns itself go first, as a root's do, so that only nodes of
    // its own tree are left in its list.
    kq_treenode_freepool(node);
    // Read now because the node's memory is gone once its cell is deleted below.
    kq_ttreenode *root = node->root;
    // Slot 0 is right on each pass, since linking a child elsewhere removes it from this list.
    // With children A, B, C, the passes move A, then B, then C, and the last one also frees the
    // emptied list.
    for (int n = kq_treenode_getnbchild(node); n > 0; n--)
        kq_treenode_link(node->parent, kq_treenode_slot(node->children, 0));
    kq_treenode_unlink(node);
    kq_xarray_deletecurrentcelldebug(root->nodes, node, __FILE__, __LINE__);
    if (kq_xarray_getnbcell(root->nodes) == 0)
        kq_treenode_freelist(root->nodes);
}

// Each node of owner's pool is released once, in order. Survivors (nodes
// with extra holders) leave every child list and go with the pool; they must
// not be used afterwards.
void kq_treenode_freepool(kq_ttreenode *owner)
{
    void *cell = kq_xarray_getptrcell(owner->nodes);
    while (cell != nullptr && owner->nodes != nullptr) {
        // The next cell is fetched first because the free may delete the current one. Deleting the
        // last node frees the whole pool and nulls owner->nodes, which the loop condition checks.
        void *next = kq_xarray_getnextcell(owner->nodes, cell);
        kq_treenode_free(static_cast<kq_ttreenode *>(cell));
        cell = next;
    }
    if (owner->nodes == nullptr)
        return;
    // Unlinking the survivors empties the child lists among them, and each list is freed as its
    // last entry leaves. Pools that survivors own are torn down after that, while their cells
    // still exist.
    for (cell = kq_xarray_getptrcell(owner->nodes); cell != nullptr; cell = kq_xarray_getnextcell(owner->nodes, cell))
        kq_treenode_unlink(static_cast<kq_ttreenode *>(cell));
    for (cell = kq_xarray_getptrcell(owner->nodes); cell != nullptr; cell = kq_xarray_getnextcell(owner->nodes, cell))
        kq_treenode_freepool(static_cast<kq_ttreenode *>(cell));
    kq_treenode_freelist(owner->nodes);
}

} // namespace

kq_ttreenode *kq_treenode_new()
{
    return static_cast<kq_ttreenode *>(
        kq_mem_clearallocdebug(static_cast<int>(sizeof(kq_ttreenode)), __FILE__, __LINE__));
}

// The pool is made on first use. Parent fields and child lists hold plain pointers to its cells,
// so a pool node must keep its address for life. The new node is not counted by
// kq_treenode_getnbchild until it is linked.
kq_ttreenode *kq_treenode_insertnode(kq_ttreenode *owner)
{
    if (owner == nullptr)
        return nullptr;
    if (owner->nodes == nullptr)
        owner->nodes = kq_xarray_newdynamicfreelistdebug(static_cast<int>(sizeof(kq_ttreenode)), __FILE__, __LINE__);
    auto *node = static_cast<kq_ttreenode *>(kq_xarray_insertcellenddebug(owner->nodes, __FILE__, __LINE__));
    if (node == nullptr)
        return nullptr;
    node->root = owner;
    node->parent = owner;
    return node;
}

// Gives up one holder, like kq_treenode_free, so a node with extra holders stays in the pool.
void kq_treenode_deletenode(kq_ttreenode *owner, int index)
{
    kq_ttreenode *node = kq_treenode_getindexednode(owner, index);
    if (node != nullptr)
        kq_treenode_free(node);
}

int kq_treenode_getnbnode(kq_ttreenode *owner)
{
    return owner != nullptr ? kq_xarray_getnbcell(owner->nodes) : 0;
}

kq_ttreenode *kq_treenode_getindexednode(kq_ttreenode *owner, int index)
{
    if (owner == nullptr)
        return nullptr;
    return static_cast<kq_ttreenode *>(kq_xarray_getcell(owner->nodes, index, 0));
}

// The position in the owner's pool, not among siblings; -1 for a root, which is in no pool.
int kq_treenode_getnodeindex(kq_ttreenode *node)
{
    if (node == nullptr || node->root == nullptr)
        return -1;
    return kq_xarray_getcellindex(node->root->nodes, node);
}

kq_ttreenode *kq_treenode_getroot(kq_ttreenode *node)
{
    return node != nullptr ? node->root : nullptr;
}

kq_ttreenode *kq_treenode_getparent(kq_ttreenode *node)
{
    return node != nullptr ? node->parent : nullptr;
}

int kq_treenode_getnbchild(kq_ttreenode *node)
{
    return node != nullptr ? kq_xarray_getnbcell(node->children) : 0;
}

// The index argument is not used: the result is the address of the first slot, which itself holds
// a node pointer. Do not keep it across a link, unlink or free, as the list is freed when its last
// child leaves.
kq_ttreenode **kq_treenode_getchild(kq_ttreenode *node, int)
{
    if (node == nullptr || kq_xarray_getnbcell(node->children) == 0)
        return nullptr;
    return static_cast<kq_ttreenode **>(kq_xarray_getptrcell(node->children));
}

// A node is not its own ancestor. The walk follows parent fields, so an owner counts as ancestor
// even of a pool node that was never linked.
int kq_treenode_isparent(kq_ttreenode *ancestor, kq_ttreenode *node)
{
    if (ancestor == nullptr || node == nullptr)
        return 0;
    for (kq_ttreenode *p = node->parent; p != nullptr; p = p->parent)
        if (p == ancestor)
            return 1;
    return 0;
}

void kq_treenode_link(kq_ttreenode *parent, kq_ttreenode *node)
{
    if (parent == nullptr || node == nullptr || node->root == nullptr)
        return;
    // Both must come from the same pool, or parent must be the pool's owner. This keeps a child
    // list from holding nodes whose memory belongs to an unrelated tree.
    if (node->root != parent->root && parent != node->root)
        return;
    // Under itself or a descendant the parent chain would close into a loop.
    if (parent == node || kq_treenode_isparent(node, parent))
        return;
    // A node stands in at most one list. Linking it again under the same parent moves it to the
    // end: A, B, C becomes B, C, A. The test for a missing list must follow, because this call may
    // have just freed that very list.
    kq_treenode_unlink(node);
    if (parent->children == nullptr)
        parent->children = kq_xarray_newarraydebug(kq_treenode_slotsize, __FILE__, __LINE__);
    auto **slot = static_cast<kq_ttreenode **>(kq_xarray_insertcellenddebug(parent->children, __FILE__, __LINE__));
    // On failure the node stays unlinked, with its root as parent.
    if (slot == nullptr)
        return;
    *slot = node;
    node->parent = parent;
}

void kq_treenode_unlink(kq_ttreenode *node)
{
    if (node == nullptr || node->parent == nullptr)
        return;
    // The root's list is searched like any other: a node linked under its
    // root stands there.
    kq_ttreenode *parent = node->parent;
    int n = kq_xarray_getnbcell(parent->children);
    for (int i = 0; i < n; i++) {
        if (kq_treenode_slot(parent->children, i) == node) {
            kq_xarray_deletecelldebug(parent->children, i, __FILE__, __LINE__);
            if (kq_xarray_getnbcell(parent->children) == 0)
                kq_treenode_freelist(parent->children);
            break;
        }
    }
    // A detached pool node falls back to its owner, as after its insertion, so its parent is not
    // null. When the node was in no list, the search above finds nothing and this changes nothing.
    node->parent = node->root;
}

int kq_treenode_free(kq_ttreenode *node)
{
    if (node == nullptr)
        return 0;
    // The count is of extra holders: a node with none goes to -1 on its first free, and one
    // kq_treenode_addref means that a second free is needed. A negative result tells the caller
    // that the node is gone.
    int left = kq_parentclass_release(node);
    if (left >= 0)
        return left;
    if (node->root != nullptr) {
        kq_treenode_release(node);
        return left;
    }
    // The pool goes first, since releasing its nodes still edits this root's child list. The
    // notification comes while the node's memory is still valid.
    kq_treenode_freepool(node);
    kq_treenode_freelist(node->children);
    kq_parentclass_notify(node);
    kq_mem_deallocdebug(node, __FILE__, __LINE__);
    return left;
}

void kq_treenode_settype(kq_ttreenode *node, int type)
{
    if (node != nullptr)
        node->type = type;
}

int kq_treenode_gettype(kq_ttreenode *node)
{
    return node != nullptr ? node->type : 0;
}

// The node only stores this pointer; freeing the node does not free what it points to.
void kq_treenode_setpointer(kq_ttreenode *node, void *pointer)
{
    if (node != nullptr)
        node->pointer = pointer;
}

void *kq_treenode_getpointer(kq_ttreenode *node)
{
    return node != nullptr ? node->pointer : nullptr;
}

// Each added holder must be given up with kq_treenode_free. A pool node still held when its owner
// is torn down is lost all the same.
kq_ttreenode *kq_treenode_addref(kq_ttreenode *node)
{
    return kq_parentclass_addref(node);
}

int kq_treenode_getref(kq_ttreenode *node)
{
    return kq_parentclass_getref(node);
}

void *kq_treenode_getparentclass(kq_ttreenode *node)
{
    return kq_parentclass_getparentclass(node);
}

void kq_treenode_setparentclass(kq_ttreenode *node, void *value, kq_tparentcallback callback)
{
    kq_parentclass_setparentclass(node, value, callback);
}
