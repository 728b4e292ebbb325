/*
 * Checks a tree whose nodes live in a pool held by their root, apart from the links that shape the
 * tree. Inserting a node puts it in the pool with the root as its parent, but only linking enters
 * it in a children list, which exists just while it has entries. Releasing a node hands its
 * children to its parent, and releasing a root takes its pool with it. The fixture compares the
 * live heap blocks before and after each test, so a tree built in a test must be released before
 * it ends.
 */
#include <gtest/gtest.h>

#include "kq_testfixtures.h"

#include <vector>

#include "kq_sys.h"
#include "kq_treenode.h"
#include "kq_xarray.h"

namespace {

class TreenodeTest : public kq_heaptest {
protected:
    int baseline = 0;
    void SetUp() override
    {
        kq_heaptest::SetUp();
        // Taken after the base set-up, so blocks that it allocates are not counted as leaks.
        baseline = liveblocks();
    }
    void TearDown() override
    {
        EXPECT_EQ(liveblocks(), baseline) << "blocks were left behind";
        kq_heaptest::TearDown();
    }
    static std::vector<kq_ttreenode *> children(kq_ttreenode *node)
    {
        std::vector<kq_ttreenode *> out;
        // The index does not select a child: 99 still yields the start of the list. For a node
        // without children the count is 0, so the pointer is not read.
        kq_ttreenode **slot = kq_treenode_getchild(node, 99);
        for (int i = 0; i < kq_treenode_getnbchild(node); i++)
            out.push_back(slot[i]);
        return out;
    }
    using Nodes = std::vector<kq_ttreenode *>;
};

TEST_F(TreenodeTest, InsertedNodesStartAtTheTopLevelOfTheirRoot)
{
    kq_ttreenode *root = kq_treenode_new();
    kq_ttreenode *a = kq_treenode_insertnode(root);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(kq_treenode_getroot(a), root);
    EXPECT_EQ(kq_treenode_getparent(a), root);
    EXPECT_EQ(kq_treenode_getnbnode(root), 1);
    EXPECT_EQ(kq_treenode_getnodeindex(a), 0);
    EXPECT_EQ(kq_treenode_getnodeindex(root), -1);
    EXPECT_EQ(kq_treenode_getnbchild(root), 0) << "no list is made for a new node";
    EXPECT_EQ(root->children, nullptr);
    EXPECT_EQ(kq_treenode_getroot(root), nullptr);
    EXPECT_EQ(kq_treenode_getparent(root), nullptr);
    EXPECT_EQ(root->nodes->type, kq_xarray_typefreelist);
    EXPECT_EQ(root->nodes->cellsperblock, kq_xarray_dynamiccellsperblock);
    EXPECT_EQ(kq_treenode_insertnode(nullptr), nullptr);
    EXPECT_EQ(kq_treenode_getnbnode(nullptr), 0);
    EXPECT_EQ(kq_treenode_getindexednode(root, 1), nullptr);
    EXPECT_EQ(kq_treenode_getindexednode(root, 0), a);
    kq_treenode_settype(a, 12);
    kq_treenode_setpointer(a, this);
    EXPECT_EQ(kq_treenode_gettype(a), 12);
    EXPECT_EQ(kq_treenode_getpointer(a), this);
    EXPECT_EQ(kq_treenode_gettype(nullptr), 0);
    EXPECT_EQ(kq_treenode_getpointer(nullptr), nullptr);
    kq_treenode_free(root);
}

TEST_F(TreenodeTest, PoolNodesKeepTheirAddressesAcrossBlocks)
{
    kq_ttreenode *root = kq_treenode_new();
    Nodes made;
    // Forty nodes at 16 cells a block fill two blocks and half of a third, so pointers from the
    // first block must outlive two growths.
    for (int i = 0; i < 40; i++) {
        made.push_back(kq_treenode_insertnode(root));
        kq_treenode_settype(made.back(), i);
    }
    for (int i = 0; i < 40; i++) {
        EXPECT_EQ(kq_treenode_getindexednode(root, i), made[i]);
        EXPECT_EQ(kq_treenode_gettype(made[i]), i);
    }
    EXPECT_EQ(root->nodes->cellsperblock, 16);
    // Deleting by index closes the gap: made[1] moves from index 1 to 0 while its address stays
    // the same.
    kq_treenode_deletenode(root, 0);
    EXPECT_EQ(kq_treenode_getnodeindex(made[1]), 0);
    kq_treenode_deletenode(root, 99);
    EXPECT_EQ(kq_treenode_getnbnode(root), 39);
    kq_treenode_free(root);
}

TEST_F(TreenodeTest, RelinkingMovesANodeAndEmptiedListsGo)
{
    kq_ttreenode *root = kq_treenode_new();
    kq_ttreenode *a = kq_treenode_insertnode(root);
    kq_ttreenode *b = kq_treenode_insertnode(root);
    kq_ttreenode *c = kq_treenode_insertnode(root);
    kq_treenode_link(a, b);
    EXPECT_EQ(children(a), Nodes{b});
    EXPECT_EQ(kq_treenode_getparent(b), a);
    kq_treenode_link(c, b);
    EXPECT_EQ(children(c), Nodes{b});
    EXPECT_EQ(kq_treenode_getparent(b), c);
    EXPECT_EQ(a->children, nullptr) << "a lost its only child and its list";
    EXPECT_EQ(kq_treenode_getchild(a, 0), nullptr);
    // Slots are pointer-sized, slot i at 8 * i.
    kq_treenode_link(c, a);
    auto *first = reinterpret_cast<unsigned char *>(kq_treenode_getchild(c, 1));
    EXPECT_EQ(*reinterpret_cast<kq_ttreenode **>(first + 8), a);
    EXPECT_EQ(children(c), (Nodes{b, a}));
    kq_treenode_unlink(b);
    EXPECT_EQ(children(c), Nodes{a});
    EXPECT_EQ(kq_treenode_getparent(b), root) << "detached nodes stand at the top level";
    kq_treenode_free(root);
}

TEST_F(TreenodeTest, TheRootLevelListsOnlyLinkedNodes)
{
    kq_ttreenode *root = kq_treenode_new();
    kq_ttreenode *a = kq_treenode_insertnode(root);
    kq_ttreenode *b = kq_treenode_insertnode(root);
    kq_treenode_link(root, a);
    EXPECT_EQ(children(root), Nodes{a});
    kq_treenode_link(b, a);
    EXPECT_EQ(root->children, nullptr) << "linking elsewhere takes it out of the root's list";
    EXPECT_EQ(children(b), Nodes{a});
    // Linking to the root and then unlinking leaves the parent field at the root both times; only
    // the children list tells the two states apart.
    kq_treenode_link(root, a);
    kq_treenode_unlink(a);
    EXPECT_EQ(root->children, nullptr);
    EXPECT_EQ(kq_treenode_getparent(a), root);
    kq_treenode_unlink(a);
    kq_treenode_unlink(b);
    EXPECT_EQ(root->children, nullptr) << "a detach makes no list";
    kq_treenode_free(root);
}

TEST_F(TreenodeTest, IsparentFollowsTheParentFields)
{
    kq_ttreenode *root = kq_treenode_new();
    kq_ttreenode *a = kq_treenode_insertnode(root);
    kq_ttreenode *b = kq_treenode_insertnode(root);
    kq_ttreenode *c = kq_treenode_insertnode(root);
    kq_treenode_link(a, b);
    kq_treenode_link(b, c);
    // Built on the chain root, a, b, c. A node is not its own ancestor, a null on either side
    // gives 0, and root counts for a although a was never linked to it, because the parent field
    // alone decides.
    const struct {
        kq_ttreenode *ancestor, *node;
        int want;
    } cases[] = {{root, c, 1}, {a, c, 1}, {b, c, 1}, {c, c, 0}, {c, a, 0}, {a, root, 0},
                 {nullptr, c, 0}, {a, nullptr, 0}, {root, a, 1}};
    for (const auto &t : cases)
        EXPECT_EQ(kq_treenode_isparent(t.ancestor, t.node), t.want);
    kq_treenode_free(root);
}

TEST_F(TreenodeTest, LinksAcrossTreesAndIntoOwnDescendantsAreRefused)
{
    kq_ttreenode *r1 = kq_treenode_new();
    kq_ttreenode *r2 = kq_treenode_new();
    kq_ttreenode *a = kq_treenode_insertnode(r1);
    kq_ttreenode *b = kq_treenode_insertnode(r1);
    kq_ttreenode *c = kq_treenode_insertnode(r1);
    kq_ttreenode *x = kq_treenode_insertnode(r2);
    kq_treenode_link(a, b);
    kq_treenode_link(b, c);
    // Each root releases its own pool, so a link between trees would leave one tree pointing at
    // nodes freed with the other. All four calls must change nothing.
    kq_treenode_link(x, a);
    kq_treenode_link(a, x);
    kq_treenode_link(r2, a);
    kq_treenode_link(r1, r2);
    EXPECT_EQ(x->children, nullptr);
    EXPECT_EQ(r2->children, nullptr);
    EXPECT_EQ(kq_treenode_getparent(a), r1);
    // Under itself or a descendant the parent chain would loop.
    kq_treenode_link(a, a);
    // c is two levels below a, so the refusal has to look through the whole chain and not just at
    // the direct child.
    kq_treenode_link(c, a);
    kq_treenode_link(b, a);
    EXPECT_EQ(kq_treenode_getparent(a), r1);
    EXPECT_EQ(children(a), Nodes{b});
    EXPECT_EQ(children(b), Nodes{c});
    EXPECT_EQ(c->children, nullptr);
    EXPECT_EQ(kq_treenode_isparent(c, a), 0);
    kq_treenode_free(r1);
    kq_treenode_free(r2);
}

TEST_F(TreenodeTest, ReleasingANodeMovesItsChildrenUpInOrder)
{
    kq_ttreenode *root = kq_treenode_new();
    kq_ttreenode *p = kq_treenode_insertnode(root);
    kq_ttreenode *n = kq_treenode_insertnode(root);
    kq_ttreenode *c1 = kq_treenode_insertnode(root);
    kq_ttreenode *c2 = kq_treenode_insertnode(root);
    kq_ttreenode *s = kq_treenode_insertnode(root);
    kq_treenode_link(p, n);
    kq_treenode_link(p, s);
    kq_treenode_link(n, c1);
    kq_treenode_link(n, c2);
    // The result is -1 once the last holder is gone and 0 while one remains. The list of p was n,
    // s; n leaves and its children join at the end, giving s, c1, c2.
    EXPECT_EQ(kq_treenode_free(n), -1);
    EXPECT_EQ(children(p), (Nodes{s, c1, c2}));
    EXPECT_EQ(kq_treenode_getparent(c1), p);
    EXPECT_EQ(kq_treenode_getparent(c2), p);
    EXPECT_EQ(kq_treenode_getnbnode(root), 4);
    EXPECT_EQ(kq_treenode_free(nullptr), 0);
    // An extra holder keeps it.
    kq_treenode_addref(c1);
    EXPECT_EQ(kq_treenode_free(c1), 0);
    EXPECT_EQ(kq_treenode_getnbnode(root), 4);
    kq_treenode_free(root);
}

TEST_F(TreenodeTest, ReleasingTheLastPoolNodeReleasesThePool)
{
    kq_ttreenode *root = kq_treenode_new();
    kq_ttreenode *a = kq_treenode_insertnode(root);
    kq_ttreenode *b = kq_treenode_insertnode(root);
    kq_treenode_link(root, a);
    kq_treenode_link(a, b);
    kq_treenode_free(a);
    EXPECT_EQ(children(root), Nodes{b}) << "b moves up under the root";
    // The pool array is released with its last node, while the root stays valid and can still be
    // queried.
    kq_treenode_free(b);
    EXPECT_EQ(root->nodes, nullptr);
    EXPECT_EQ(root->children, nullptr);
    EXPECT_EQ(kq_treenode_getnbnode(root), 0);
    kq_treenode_free(root);
}

int released = 0;
// Adds the owner's int; with a token of 1 the sum is the number of calls.
void onrelease(void *value)
{
    released += *static_cast<int *>(value);
}

TEST_F(TreenodeTest, ARootReleasesItsThreeNodesThenCallsItsOwnerOnce)
{
    int token = 1;
    released = 0;
    kq_ttreenode *root = kq_treenode_new();
    kq_treenode_setparentclass(root, &token, onrelease);
    kq_ttreenode *a = kq_treenode_insertnode(root);
    kq_ttreenode *b = kq_treenode_insertnode(root);
    kq_ttreenode *c = kq_treenode_insertnode(root);
    // The pool node gets the same owner and callback, so a call for it as well would bring the sum
    // to 2.
    kq_treenode_setparentclass(a, &token, onrelease);
    kq_treenode_link(a, b);
    kq_treenode_link(root, c);
    kq_treenode_addref(root);
    // Gives back only the extra hold, so the three nodes stay; the second release below is the one
    // that frees the tree.
    EXPECT_EQ(kq_treenode_free(root), 0);
    EXPECT_EQ(kq_treenode_getnbnode(root), 3);
    EXPECT_EQ(kq_treenode_getparentclass(root), &token);
    kq_treenode_free(root);
    EXPECT_EQ(released, 1) << "pool nodes do not call theirs";
}

TEST_F(TreenodeTest, ARootReleasesEachPoolNodeOnceEvenWithExtraHolders)
{
    kq_ttreenode *root = kq_treenode_new();
    kq_ttreenode *a = kq_treenode_insertnode(root);
    kq_ttreenode *b = kq_treenode_insertnode(root);
    kq_ttreenode *c = kq_treenode_insertnode(root);
    kq_ttreenode *d = kq_treenode_insertnode(root);
    kq_treenode_link(a, b);
    kq_treenode_link(b, c);
    kq_treenode_link(c, d);
    kq_treenode_addref(a);
    kq_treenode_addref(a);
    kq_treenode_addref(c);
    // a and c survive the release of each node once; the pool goes with
    // them and nothing leaks (checked at tear-down).
    kq_treenode_free(root);
}

TEST_F(TreenodeTest, NodesOwnedByAPoolNodeGoWithIt)
{
    kq_ttreenode *root = kq_treenode_new();
    kq_ttreenode *a = kq_treenode_insertnode(root);
    kq_ttreenode *b = kq_treenode_insertnode(root);
    // A pool node can own a pool too: x and y are stored in a's, while b, from the root's pool, is
    // linked beside x under a.
    kq_ttreenode *x = kq_treenode_insertnode(a);
    kq_ttreenode *y = kq_treenode_insertnode(a);
    kq_treenode_link(a, b);
    kq_treenode_link(a, x);
    kq_treenode_link(x, y);
    EXPECT_EQ(kq_treenode_getroot(x), a);
    EXPECT_EQ(children(a), (Nodes{b, x}));
    kq_treenode_free(a);
    // x and y went with a's pool. b belongs to the root's and moves up, and it enters the root's
    // list even though a was never linked there.
    EXPECT_EQ(children(root), Nodes{b});
    EXPECT_EQ(kq_treenode_getnbnode(root), 1);
    kq_treenode_free(root);
}

TEST_F(TreenodeTest, ReleasesHoldUnderFullHeapChecks)
{
    // At level 2 every header is verified on each call and freed memory is
    // filled, so a released node or list that is touched again shows.
    kq_sys_setdebugmode(2);
    for (int extra = 0; extra < 3; extra++) {
        kq_ttreenode *root = kq_treenode_new();
        Nodes made;
        for (int i = 0; i < 20; i++)
            made.push_back(kq_treenode_insertnode(root));
        // Forms a binary tree: node i hangs under (i - 1) / 2, so made[5] and made[6] are children
        // of made[2].
        for (int i = 1; i < 20; i++)
            kq_treenode_link(made[(i - 1) / 2], made[i]);
        kq_treenode_link(root, made[0]);
        // Extra holders go to made[1], then made[6], so made[2] below is truly released and can
        // pass up a child that is held.
        for (int i = 0; i < extra; i++)
            kq_treenode_addref(made[5 * i + 1]);
        kq_treenode_free(made[2]);
        kq_treenode_free(root);
    }
    // The mode is global, so it is put back for what runs next.
    kq_sys_setdebugmode(kq_sys_debugdefault);
}

} // namespace
