/*
 * Runs the editor's pathfind tools on a small level and compares the resulting graph as a whole.
 * The dialog answers are queued before a tool is called, since the tool works through its dialogs
 * before it returns. Each queued answer gives back a frame number, and the next one is placed 3
 * frames after it. links() then turns the edited graph into plain vectors, so one comparison
 * covers node count, targets, order and radii.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "kq_base.h"
#include "kq_baseed.h"
#include "kq_baseedanswer.h"
#include "kq_baseedcells.h"
#include "kq_pathfind.h"
#include "kq_testidewindow.h"
#include "kq_tolvenar_local.h"

namespace {

using Links = std::vector<std::vector<std::pair<int, float>>>; // per node: (target, radius)

// A window start with the editor's level: pathfinds "p0" to "p2", the
// first of five nodes "n0" to "n4".
class kq_baseedpathfind : public kq_testidewindow {
protected:
    void SetUp() override
    {
        kq_testidewindow::SetUp();
        level = kq_base_new();
        for (const char *name : {"p0", "p1", "p2"}) {
            kq_tpathfind *p = kq_pathfind_new();
            kq_pathfind_setname(p, name);
            kq_base_insertpathfind(level, p);
        }
        graph = kq_base_getindexedpathfind(level, 0);
        for (int n = 0; n < 5; n++) {
            const int node = kq_pathfind_insertnode(graph);
            kq_pathfind_setnodename(graph, node, ("n" + std::to_string(n)).c_str());
        }
        // Hands the level to the editor, which is why TearDown calls kq_baseed_exit() and has no
        // kq_base_free() of its own.
        kq_baseed_setptrbase(level);
    }
    void TearDown() override
    {
        kq_baseed_exit();
        kq_testidewindow::TearDown();
    }
    Links links()
    {
        // One entry per node, even for a node without links, so the size of the result also checks
        // how many nodes are left.
        Links r(kq_pathfind_getnbnode(graph));
        for (int n = 0; n < kq_pathfind_getnbnode(graph); n++)
            for (int l = 0; l < kq_pathfind_getnodenblink(graph, n); l++)
                r[n].emplace_back(kq_pathfind_getnodelink(graph, n, l), kq_pathfind_getnodelinkradius(graph, n, l));
        return r;
    }
    void link(int a, int b)
    {
        kq_pathfind_linknode(graph, a, b, 50);
        kq_pathfind_linknode(graph, b, a, 50);
    }
    kq_tbase *level = nullptr;
    kq_tpathfind *graph = nullptr;
};

TEST_F(kq_baseedpathfind, linking_keeps_an_existing_links_radius_and_adds_the_missing_way_back)
{
    // Just the way from 0 to 1 exists beforehand. The answer 80 therefore lands on the new way
    // back from 1 to 0, while 0 to 1 stays at 50.
    kq_pathfind_linknode(graph, 0, 1, 50);
    int n = dialog.select(1, 0);
    n = dialog.select(n + 3, 1);
    n = kq_baseedtest_answer(dialog, n + 3, "80");
    dialog.selectcancel(n + 3);
    EXPECT_EQ(kq_baseed_pathfindlinknode(level, 0), 0);
    EXPECT_EQ(links(), (Links{{{1, 50.0f}}, {{0, 80.0f}}, {}, {}, {}}));
}

TEST_F(kq_baseedpathfind, a_node_linked_to_itself_links_nothing_and_the_parent_is_asked_again)
{
    int n = dialog.select(1, 2);
    n = dialog.select(n + 3, 2);
    n = dialog.select(n + 3, 3);
    dialog.selectcancel(n + 3);
    // The answers run parent 2, target 2 (refused), parent 3, cancel. The cancel falls on a target
    // list and gives -1; in the test above it falls on the parent list and gives 0.
    EXPECT_EQ(kq_baseed_pathfindlinknode(level, 0), -1) << "the target list was cancelled";
    EXPECT_EQ(links(), (Links{{}, {}, {}, {}, {}}));
}

// Node 0 links to 1 and 2; its list row 1 is the link to n2.
TEST_F(kq_baseedpathfind, the_list_unlink_removes_both_ways_and_the_single_one_way)
{
    const struct {
        int (*tool)(kq_tbase *, int);
        Links want;
    } cases[] = {
        {kq_baseed_pathfindunlinknode, {{{1, 50.0f}}, {{0, 50.0f}}, {}, {}, {}}},
        {kq_baseed_pathfindunlinksinglenode, {{{1, 50.0f}}, {{0, 50.0f}}, {{0, 50.0f}}, {}, {}}},
    };
    for (const auto &c : cases) {
        kq_pathfind_unlinkall(graph);
        link(0, 1);
        link(0, 2);
        // Counted from the frames already run, because the second case starts after the first has
        // used some.
        int n = dialog.select(host->framesbegun + 3, 0);
        n = dialog.select(n + 3, 1);
        dialog.selectcancel(n + 3);
        EXPECT_EQ(c.tool(level, 0), 0);
        EXPECT_EQ(links(), c.want);
    }
}

TEST_F(kq_baseedpathfind, deleting_node_2_of_5_renumbers_the_links_above_it)
{
    // 0 to 4 must come out as 0 to 3, since node 4 moves down one; 1 to 2 goes with its target.
    kq_pathfind_linknode(graph, 0, 4, 50);
    kq_pathfind_linknode(graph, 1, 2, 50);
    const int n = dialog.select(1, 2);
    dialog.selectcancel(n + 3);
    kq_baseed_pathfinddeletenode(level, 0);
    EXPECT_EQ(links(), (Links{{{3, 50.0f}}, {}, {}, {}}));
}

// The fault mended: a deleted pathfind's cell goes, the later ones step down.
TEST_F(kq_baseedpathfind, a_deleted_pathfind_takes_its_cell_and_the_later_ones_step_down)
{
    select({{1, 4}, {2, 4}});
    kq_baseed_pathfinddelete(level, 0);
    EXPECT_EQ(cells(), (Cells{{0, 4}, {1, 4}}));
    // Two pathfinds are left, so 2 is the first index past the end. None of these values may
    // change anything or open a list.
    for (int index : {-2, 2, 9999})
        kq_baseed_pathfinddelete(level, index);
    EXPECT_EQ(kq_base_getnbpathfind(level), 2);
    EXPECT_EQ(cells(), (Cells{{0, 4}, {1, 4}}));
    EXPECT_LT(host->framesbegun, 3) << "nothing asked";
}

// The text request's Cancel puts its preset back and stays open; Ok ends.
TEST_F(kq_baseedpathfind, a_cancelled_name_inserts_an_empty_name_and_keeps_a_renamed_one)
{
    int n = kq_baseedtest_text(dialog, 1, false);
    kq_baseedtest_text(dialog, n + 3, true);
    kq_baseed_pathfindinsert(level);
    ASSERT_EQ(kq_base_getnbpathfind(level), 4);
    EXPECT_STREQ(kq_pathfind_getname(kq_base_getindexedpathfind(level, 3)), "");
    // The preset here is the current name "p1", so Cancel followed by Ok writes the same name
    // back.
    n = kq_baseedtest_text(dialog, host->framesbegun + 3, false);
    kq_baseedtest_text(dialog, n + 3, true);
    kq_baseed_pathfindrename(level, 1);
    EXPECT_STREQ(kq_pathfind_getname(kq_base_getindexedpathfind(level, 1)), "p1");
}

TEST_F(kq_baseedpathfind, the_pathfind_pop_up_rows_are_lent_and_unlink_single_unlinks_both_ways)
{
    for (const char *item : {"Insert", "Delete", "Load", "Save", "Rename", "Delete node", "Link node",
                             "Unlink single", "Unlink node", "Unlink all", "Tessellate", "Auto link", "Cleanup",
                             "Build way"})
        EXPECT_NE(kq_tolvenar_getlentmenu("Edit/Pathfind", item), nullptr) << item;
    link(0, 2);
    // The menu asks the pathfind: "p0" is row 0.
    int n = dialog.select(1, 0);
    n = dialog.select(n + 3, 0);
    n = dialog.select(n + 3, 0);
    dialog.selectcancel(n + 3);
    kq_tolvenar_getlentmenu("Edit/Pathfind", "Unlink single")();
    // Both directions are gone, where the direct call of kq_baseed_pathfindunlinksinglenode above
    // leaves 2 to 0 in place.
    EXPECT_EQ(links(), (Links{{}, {}, {}, {}, {}}));
}

} // namespace
