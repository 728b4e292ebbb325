/*
 * Tests the tree node binding in three steps: the registered table, the answers to null nodes, and
 * a whole tree built by a script. The first two run thunks through the callback slots. The third
 * assembles a class from instructions, executes it, and compares the variables it filled with what
 * the native kq_treenode functions say about the same nodes. Nodes cross between script and native
 * code as raw pointers, so whichever side runs last has to free the root.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "kq_plugin.h"
#include "kq_testfixtures.h"
#include "kq_testhooks.h"
#include "kq_testzov.h"
#include "kq_treenode.h"
#include "kq_treenode_bind.h"
#include "kq_zov.h"

namespace {

using namespace kq_testbindops;
// Variables after the 384 registers; register 0 holds $d0 at 0 and $a0 at 2.
constexpr int Root = 384, A = 385, B = 386, C = 387, Parent = 388, Count = 389, Type = 390, Isparent = 391,
              Slot = 392, Nodes = 393;

class TreenodeBindTest : public kq_testbind {
protected:
    // Live block count taken after registration, so that whatever ginstall allocated is not
    // mistaken for a leaked node.
    int baseline = 0;
};

TEST_F(TreenodeBindTest, TheTableHas23NamesWithTheirResultKinds)
{
    setimport("TolvenarKQ", 1);
    ASSERT_EQ(kq_treenode_ginstall(), 1);
    int count = 0;
    const kq_tzovbinding *table = kq_treenode_getbinding(&count);
    ASSERT_EQ(count, 23);
    EXPECT_EQ(kq_plugin_callbackgetnbfunction(), 23);
    const char *ints[] = {"ginstall",   "setparentclass", "free",     "addref",      "getref",
                          "gettype",    "settype",        "setpointer", "deletenode", "getnbnode",
                          "getnodeindex", "getnbchild",   "isparent", "link",        "unlink"};
    const char *pointers[] = {"getparentclass", "new",     "getpointer", "insertnode",
                              "getindexednode", "getroot", "getparent",  "getchild"};
    // Comparing two maps checks names and result kinds together and ignores table order. A
    // duplicated name would collapse into one entry, which the count of 23 alone would not show.
    std::map<std::string, int> want;
    for (const char *p : ints)
        want[std::string("kq_treenode_") + p] = kq_zov_resultint;
    for (const char *p : pointers)
        want[std::string("kq_treenode_") + p] = kq_zov_resultvoid;
    std::map<std::string, int> got;
    for (int i = 0; i < count; i++)
        got[table[i].name] = table[i].result;
    EXPECT_EQ(got, want);
    // The bare library name was accepted above in mixed case; the name of another class in the
    // library is refused with 0.
    setimport("tolvenarkq.kq_hashtable", 1);
    EXPECT_EQ(kq_treenode_ginstall(), 0);
}

TEST_F(TreenodeBindTest, NullNodesAreReportedAndGiveZero)
{
    setimport("all", 1);
    kq_treenode_ginstall();
    baseline = liveblocks();
    // ginstall and new are left out of these two lists because neither takes a node, leaving 14
    // and 7 of the 23 names.
    const char *ints[] = {"setparentclass", "free",       "addref",       "getref",     "gettype",
                          "settype",        "setpointer", "deletenode",   "getnbnode",  "getnodeindex",
                          "getnbchild",     "isparent",   "link",         "unlink"};
    const char *pointers[] = {"getparentclass", "getpointer", "insertnode", "getindexednode",
                              "getroot",        "getparent",  "getchild"};
    kq_testhooks hooks(capture);
    for (const char *p : ints) {
        std::string name = std::string("kq_treenode_") + p;
        // Cleared before each call so that the five lines counted below belong to this thunk
        // alone.
        capture.console.clear();
        kq_plugin_callbacksetvoidparameter(0, nullptr);
        EXPECT_EQ(kq_plugin_callbackrunintfunction(fn(name.c_str())), 0) << name;
        ASSERT_EQ(capture.console.size(), 5u) << name;
        EXPECT_EQ(capture.console[0], "Zov execution error detected:");
        EXPECT_EQ(capture.console[3], "  Error C file:\"sources/bindings/kq_treenode_bind\"");
    }
    for (const char *p : pointers) {
        std::string name = std::string("kq_treenode_") + p;
        capture.console.clear();
        kq_plugin_callbacksetvoidparameter(0, nullptr);
        EXPECT_EQ(kq_plugin_callbackrunvoidfunction(fn(name.c_str())), nullptr) << name;
        EXPECT_EQ(capture.console.size(), 5u) << name;
    }
    capture.console.clear();
    void *root = kq_plugin_callbackrunvoidfunction(fn("kq_treenode_new"));
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(capture.console.empty());
    kq_plugin_callbacksetvoidparameter(0, root);
    // Freeing a node with no extra references gives -1, and the block count is then back at the
    // baseline.
    EXPECT_EQ(kq_plugin_callbackrunintfunction(fn("kq_treenode_free")), -1);
    EXPECT_EQ(liveblocks(), baseline);
}

TEST_F(TreenodeBindTest, AScriptBuildsATreeAndReadsItBack)
{
    auto zov = std::make_unique<kq_testzov>();
    // Variables take indexes in the order they are added, starting at 384, so these loops must
    // stay in step with the constants above: root is 384, nodes is 393.
    for (const char *name : {"root", "a", "b", "c", "parent"})
        zov->addvariable(name, kq_zov_typelong);
    for (const char *name : {"count", "type", "isparent"})
        zov->addvariable(name, kq_zov_typeint);
    zov->addvariable("slot", kq_zov_typelong);
    zov->addvariable("nodes", kq_zov_typeint);
    // Each keep must directly follow its call, since the next call reuses the result registers; it
    // takes offset 2 for a pointer and 0 for an int. The script inserts a, b and c under root,
    // then links b and c below a, so a has 2 children when Count is kept. Freeing b afterwards
    // leaves a and c, hence 2 for Nodes. isparent answers 1 for root and c even though c's direct
    // parent is a.
    kq_tzov *cls = zov->addclass(
        "tree", {call("kq_treenode_new", {}),
                 keep(Root, 2),
                 call("kq_treenode_insertnode", {v(Root)}),
                 keep(A, 2),
                 call("kq_treenode_insertnode", {v(Root)}),
                 keep(B, 2),
                 call("kq_treenode_insertnode", {v(Root)}),
                 keep(C, 2),
                 call("kq_treenode_link", {v(A), v(B)}),
                 call("kq_treenode_link", {v(A), v(C)}),
                 call("kq_treenode_settype", {v(C), n(42)}),
                 call("kq_treenode_getparent", {v(C)}),
                 keep(Parent, 2),
                 call("kq_treenode_getnbchild", {v(A)}),
                 keep(Count, 0),
                 call("kq_treenode_gettype", {v(C)}),
                 keep(Type, 0),
                 call("kq_treenode_isparent", {v(Root), v(C)}),
                 keep(Isparent, 0),
                 call("kq_treenode_free", {v(B)}),
                 call("kq_treenode_getchild", {v(A), n(0)}),
                 keep(Slot, 2),
                 call("kq_treenode_getnbnode", {v(Root)}),
                 keep(Nodes, 0),
                 {"ret", {}}});
    setimport("tolvenarkq.kq_treenode", 1);
    // Set after setimport so that slot 0 holds the script's class, whatever setimport leaves
    // there, when ginstall runs.
    kq_plugin_callbacksetvoidparameter(0, cls);
    ASSERT_EQ(kq_treenode_ginstall(), 1);
    {
        kq_testhooks hooks(capture);
        ASSERT_EQ(kq_zov_execute(cls, 0, 0, 0.0f, nullptr), 0);
    }
    EXPECT_TRUE(capture.console.empty());
    auto *root = static_cast<kq_ttreenode *>(zov->var(Root).value.p);
    auto *a = static_cast<kq_ttreenode *>(zov->var(A).value.p);
    auto *c = static_cast<kq_ttreenode *>(zov->var(C).value.p);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(kq_treenode_getroot(a), root);
    EXPECT_EQ(zov->var(Parent).value.p, a);
    EXPECT_EQ(zov->var(Count).value.i, 2);
    EXPECT_EQ(zov->var(Type).value.i, 42);
    EXPECT_EQ(zov->var(Isparent).value.i, 1);
    // getchild gives the address of a child slot, not the child itself, hence the double pointer.
    auto **slot = static_cast<kq_ttreenode **>(zov->var(Slot).value.p);
    EXPECT_EQ(slot[0], c) << "b is gone, c moved down";
    EXPECT_EQ(zov->var(Nodes).value.i, 2);
    // Count kept 2 from before b was freed; asked now, the same node has 1 child.
    EXPECT_EQ(kq_treenode_getnbchild(a), 1);
    kq_treenode_free(root);
}

} // namespace
