#ifndef KQ_TREENODE_H
#define KQ_TREENODE_H

// General trees for scripts: a root made on its own owns a pool of nodes
// (cells of a dynamic free list, so they never move); every node has a type
// and a pointer for the user, its owner (root), its parent and the list of
// its children in link order. Main thread only.

#include <cstdint>

#include "kq_parentclass.h"
#include "kq_xarray.h"

struct kq_ttreenode {
    void *parentvalue;
    kq_tparentcallback parentcallback; // run when a root is released
    int32_t ref;
    int32_t type;
    void *pointer;
    kq_ttreenode *root;    // the owner whose pool holds this node; null for a root
    kq_ttreenode *parent;  // the node whose child list holds this node, else its root
    kq_txarray *nodes;     // the pool of nodes this one owns, null when empty
    kq_txarray *children;  // pointer cells in link order, null when empty
};

kq_ttreenode *kq_treenode_new();
// A cleared node of owner's pool, at the top level (its parent is owner).
kq_ttreenode *kq_treenode_insertnode(kq_ttreenode *owner);
void kq_treenode_deletenode(kq_ttreenode *owner, int index);
int kq_treenode_getnbnode(kq_ttreenode *owner);
kq_ttreenode *kq_treenode_getindexednode(kq_ttreenode *owner, int index);
int kq_treenode_getnodeindex(kq_ttreenode *node);
kq_ttreenode *kq_treenode_getroot(kq_ttreenode *node);
kq_ttreenode *kq_treenode_getparent(kq_ttreenode *node);
int kq_treenode_getnbchild(kq_ttreenode *node);
// The first child slot; slot i (a node pointer) lies sizeof(void *) * i
// further. The index is not used.
kq_ttreenode **kq_treenode_getchild(kq_ttreenode *node, int index);
// 1 when ancestor is met following the parent fields up from node.
int kq_treenode_isparent(kq_ttreenode *ancestor, kq_ttreenode *node);
// Makes node the last child of parent. Refused: a root as node, nodes of
// different trees, and parent being node or one of its descendants.
void kq_treenode_link(kq_ttreenode *parent, kq_ttreenode *node);
// Takes node out of the child list holding it; it stays at the top level.
void kq_treenode_unlink(kq_ttreenode *node);
// Drops a holder; below 0 the node goes (its children move up to its
// parent in order) or, for a root, its whole pool and then the root.
int kq_treenode_free(kq_ttreenode *node);

void kq_treenode_settype(kq_ttreenode *node, int type);
int kq_treenode_gettype(kq_ttreenode *node);
void kq_treenode_setpointer(kq_ttreenode *node, void *pointer);
void *kq_treenode_getpointer(kq_ttreenode *node);
kq_ttreenode *kq_treenode_addref(kq_ttreenode *node);
int kq_treenode_getref(kq_ttreenode *node);
void *kq_treenode_getparentclass(kq_ttreenode *node);
void kq_treenode_setparentclass(kq_ttreenode *node, void *value, kq_tparentcallback callback);

#endif
