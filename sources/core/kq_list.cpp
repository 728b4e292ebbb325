/*
 * Splices nodes by rewriting neighbour links and, when the first node changes, the head word. It
 * allocates and frees nothing, and a head must be initialised before the first add, which reads
 * it.
 */
#include "kq_list.h"

kq_tlist **kq_list_init(kq_tlist **head)
{
    if (head != nullptr)
        *head = nullptr;
    return head;
}

kq_tlist *kq_list_setpointer(kq_tlist *node, void *payload)
{
    if (node != nullptr)
        node->pointer = payload;
    return node;
}

void *kq_list_getpointer(const kq_tlist *node)
{
    return node != nullptr ? node->pointer : nullptr;
}

kq_tlist *kq_list_add(kq_tlist **head, kq_tlist *node)
{
    if (head == nullptr || node == nullptr)
        return nullptr;
    kq_tlist *first = *head;
    node->last = nullptr;
    node->next = first;
    if (first != nullptr)
        first->last = node;
    *head = node;
    return first;
}

kq_tlist *kq_list_addlast(kq_tlist **head, kq_tlist *node, kq_tlist *newnode)
{
    if (head == nullptr || node == nullptr || newnode == nullptr)
        return node;
    // No previous node means node is first, so the head must move too: adding X before A in A, B
    // gives X, A, B.
    if (node->last == nullptr) {
        kq_list_add(head, newnode);
        return node;
    }
    newnode->last = node->last;
    newnode->next = node;
    // Written before node->last changes; afterwards it would link newnode to itself.
    node->last->next = newnode;
    node->last = newnode;
    return node;
}

kq_tlist *kq_list_addnext(kq_tlist *node, kq_tlist *newnode)
{
    if (node == nullptr || newnode == nullptr)
        return nullptr;
    newnode->last = node;
    newnode->next = node->next;
    if (node->next != nullptr)
        node->next->last = newnode;
    node->next = newnode;
    return newnode->next;
}

// Node must be linked in this list: deleting a former first node again would set the head back to
// its old successor.
int kq_list_delete(kq_tlist **head, kq_tlist *node)
{
    if (head == nullptr || node == nullptr)
        return 0;
    if (node->last != nullptr)
        node->last->next = node->next;
    else
        *head = node->next;
    if (node->next != nullptr)
        node->next->last = node->last;
    return 0;
}

kq_tlist *kq_list_getlast(const kq_tlist *node)
{
    return node != nullptr ? node->last : nullptr;
}

kq_tlist *kq_list_getnext(const kq_tlist *node)
{
    return node != nullptr ? node->next : nullptr;
}
