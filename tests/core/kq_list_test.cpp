/*
 * Checks a doubly linked list threaded through nodes that the caller owns, here on the stack.
 * Calls that can change the first node take the address of the head pointer. The last field points
 * to the node before, not to the end of the list. The order is read back through walk, which
 * follows the next links and checks each back link on the way.
 */
#include <gtest/gtest.h>

#include <vector>

#include "kq_list.h"

namespace {

std::vector<kq_tlist *> walk(kq_tlist *head)
{
    std::vector<kq_tlist *> out;
    kq_tlist *previous = nullptr;
    for (kq_tlist *n = head; n != nullptr; previous = n, n = kq_list_getnext(n)) {
        EXPECT_EQ(kq_list_getlast(n), previous);
        out.push_back(n);
    }
    return out;
}

} // namespace

TEST(ListTest, AddAndDelete)
{
    kq_tlist a{}, b{}, c{}, d{};
    kq_tlist *head = &a;
    EXPECT_EQ(kq_list_init(&head), &head);
    EXPECT_EQ(head, nullptr);
    // Adding puts the node in front and returns the old head: null for the empty list, then a.
    EXPECT_EQ(kq_list_add(&head, &a), nullptr);
    EXPECT_EQ(a.last, nullptr);
    EXPECT_EQ(a.next, nullptr);
    EXPECT_EQ(kq_list_add(&head, &b), &a);
    EXPECT_EQ(a.last, &b);
    EXPECT_EQ(walk(head), (std::vector<kq_tlist *>{&b, &a}));
    kq_list_addlast(&head, &b, &c); // before the first node: new head
    EXPECT_EQ(head, &c);
    kq_list_addlast(&head, &a, &d);
    EXPECT_EQ(walk(head), (std::vector<kq_tlist *>{&c, &b, &d, &a}));
    kq_list_delete(&head, &d);
    kq_list_delete(&head, &a);
    EXPECT_EQ(walk(head), (std::vector<kq_tlist *>{&c, &b}));
    // addnext returns the node that used to follow: null behind the last node, b when d goes in
    // behind c.
    EXPECT_EQ(kq_list_addnext(&b, &a), nullptr); // after the last node
    EXPECT_EQ(a.next, nullptr);
    EXPECT_EQ(kq_list_addnext(&c, &d), &b);
    EXPECT_EQ(walk(head), (std::vector<kq_tlist *>{&c, &d, &b, &a}));
    kq_list_delete(&head, &c);
    EXPECT_EQ(head, &d);
    EXPECT_EQ(d.last, nullptr);
    kq_list_delete(&head, &d);
    kq_list_delete(&head, &b);
    kq_list_delete(&head, &a);
    EXPECT_EQ(head, nullptr);
}

TEST(ListTest, PayloadAndNullArguments)
{
    kq_tlist a{};
    int payload = 0;
    EXPECT_EQ(kq_list_setpointer(&a, &payload), &a);
    EXPECT_EQ(kq_list_getpointer(&a), &payload);
    EXPECT_EQ(kq_list_getpointer(nullptr), nullptr);
    EXPECT_EQ(kq_list_setpointer(nullptr, &payload), nullptr);
    EXPECT_EQ(kq_list_add(nullptr, &a), nullptr);
    kq_tlist *head = nullptr;
    EXPECT_EQ(kq_list_add(&head, nullptr), nullptr);
    EXPECT_EQ(kq_list_addnext(nullptr, &a), nullptr);
    EXPECT_EQ(kq_list_addlast(&head, nullptr, &a), nullptr);
    kq_list_delete(&head, nullptr);
    kq_list_delete(nullptr, &a);
    EXPECT_EQ(kq_list_getnext(nullptr), nullptr);
    EXPECT_EQ(kq_list_getlast(nullptr), nullptr);
    EXPECT_EQ(kq_list_init(nullptr), nullptr);
    EXPECT_EQ(head, nullptr);
}
