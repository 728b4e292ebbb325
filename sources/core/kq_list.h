#ifndef KQ_LIST_H
#define KQ_LIST_H

// Intrusive doubly linked lists: the owner embeds the node, the module only
// links and unlinks. A list is its head word, the address of the first node.
// "last" always means the previous node. Null arguments do nothing.

struct kq_tlist {
    void *pointer;  // payload, set and read by the owner
    kq_tlist *last; // previous node, null for the first
    kq_tlist *next; // following node, null for the last
};

kq_tlist **kq_list_init(kq_tlist **head);
kq_tlist *kq_list_setpointer(kq_tlist *node, void *payload);
void *kq_list_getpointer(const kq_tlist *node);
// Pushes node at the front; returns the old first node.
kq_tlist *kq_list_add(kq_tlist **head, kq_tlist *node);
// Links newnode right before node; returns node.
kq_tlist *kq_list_addlast(kq_tlist **head, kq_tlist *node, kq_tlist *newnode);
// Links newnode right after node; returns the node after newnode.
kq_tlist *kq_list_addnext(kq_tlist *node, kq_tlist *newnode);
// Unlinks node; the links inside node keep their old values.
int kq_list_delete(kq_tlist **head, kq_tlist *node);
kq_tlist *kq_list_getlast(const kq_tlist *node);
kq_tlist *kq_list_getnext(const kq_tlist *node);

#endif
