/*
 * Checks the script binding of the node graph functions, from the registered rows and the declared
 * header through single thunks to a whole script. The thunk tests share a row of three linked
 * nodes whose way is built in SetUp, so the next node, radius and distance of each question are
 * known in advance. Outputs are filled with 9 before a call, which shows that a failed lookup
 * writes its slots as well. Tests that need a graph without a way or without nodes make their own
 * and leave the shared one as it is.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "kq_bindrow.h"
#include "kq_file.h"
#include "kq_pathfind.h"
#include "kq_pathfind_bind.h"
#include "kq_plugin.h"
#include "kq_testbindheader.h"
#include "kq_testbindrows.h"
#include "kq_testbindscript.h"
#include "kq_testfixtures.h"
#include "kq_testhooks.h"
#include "kq_testscript.h"
#include "kq_testzov.h"
#include "kq_zov.h"

namespace {

// The functions in their registration order, by result kind.
const std::vector<Group> kGroups = {
    {'i', "ginstall"},
    {'p', "getparentclass"},
    {'i', "setparentclass"},
    {'p', "new load loadchunck"},
    {'i', "save savechunck free addref getref"},
    {'p', "copy getname"},
    {'i', "setname getnbnode insertnode deletenode getnamednode"},
    {'p', "getnodename"},
    {'i', "setnodename getnodeid setnodeid"},
    {'f', "getnoderadius"},
    {'i', "setnoderadius getnodepos setnodepos getnodesector setnodesector linknode unlinknode unlinkall autolink "
          "getnodenblink getnodelink"},
    {'f', "getnodelinkradius"},
    {'i', "tessellate move recaletofloor cleanup buildway deleteway getwaypresent getnodeway findnode3d findnode2d"},
};

// Rows without a handle test: the makers, the loaders, the savers (a null
// graph writes its empty PATH) and the import callback.
bool unguarded(const std::string &name)
{
    // Six names, so the null sweep expects 45 - 6 = 39 refusals. A thunk that gains or loses its
    // null test changes this list and both numbers there.
    return name == "kq_pathfind_ginstall" || name == "kq_pathfind_new" || name == "kq_pathfind_load" ||
           name == "kq_pathfind_loadchunck" || name == "kq_pathfind_save" || name == "kq_pathfind_savechunck";
}

using kq_pathfind_registry = kq_testbind;

TEST_F(kq_pathfind_registry, importing_all_registers_the_45_names_in_order_with_their_kinds)
{
    const std::vector<Expected> want = kq_testbind_expected("kq_pathfind", kGroups);
    ASSERT_EQ(want.size(), 45u);
    EXPECT_EQ(kq_testbind_count(want, kq_zov_resultint), 36);
    EXPECT_EQ(kq_testbind_count(want, kq_zov_resultvoid), 7);
    EXPECT_EQ(kq_testbind_count(want, kq_zov_resultfloat), 2);
    kq_testbind_checkimportall(kq_pathfind_getbinding, kq_pathfind_ginstall, want);
}

TEST_F(kq_pathfind_registry, answers_its_class_tolvenarkq_and_all_in_any_case_and_nothing_else)
{
    // kq_path is the beginning of kq_pathfind, and kq_pathfinds is one letter longer, so a prefix
    // match in either direction would answer a name it must refuse.
    kq_testbind_checkanswers("kq_pathfind", kq_pathfind_ginstall, 45,
                             {"tolvenarkq.kq_path", "tolvenarkq.kq_pathfinds", "tolvenarkq.kq_octree", ""});
}

using kq_pathfind_header = kq_testbindheader;

TEST_F(kq_pathfind_header, a_fresh_compile_declares_the_written_header)
{
    int n = 0;
    const kq_tzovbinding *table = kq_pathfind_getbinding(&n);
    kq_tzovcompilestate &st = importheader("KQ_Pathfind", kq_pathfind_ginstall);
    kq_testbind_checkheader(st, cls(), *kq_pathfind_getheader(), table, n, {}, nullptr, 0,
                            {"kq_tdeleteparentclass", "kq_tzov", "kq_tworld3d", "kq_tpathfind"}, "kq_pathfind",
                            "kq_tpathfind");
    // A parameter's place in its declaration, counted from 0 at the graph, is its slot in the
    // thunk tests below. getnodeway has its three outputs in slots 3 to 5, and findnode2d has
    // radius and distance in slots 6 and 7.
    const char *const lines[] = {
        "declareexternfunction kq_tpathfind,kq_pathfind_new,nothing",
        "declareexternfunction float,kq_pathfind_getnodelinkradius,kq_tpathfind,ptr_tpathfind,int,numnode,int,"
        "numlink",
        "declareexternfunction int,kq_pathfind_getnodeway,kq_tpathfind,ptr_tpathfind,int,numsrcnode,int,numdstnode,"
        "rint,nextnode,rfloat,radius,rfloat,distance",
        "declareexternfunction int,kq_pathfind_findnode2d,kq_tpathfind,ptr_tpathfind,kq_tworld3d,ptr_tworld3d,float,"
        "posx,float,posy,float,posz,int,id,rfloat,radius,rfloat,distance",
    };
    EXPECT_EQ(kq_testbind_checklines(st, lines), 4);
    kq_filememory_uninstall("m.zov");
}

// ---- thunks through the callback slots ----

constexpr char kq_pathfind_source[] = "sources/kq_pathfind";

// Three nodes of radius 1 at x = 0, 10 and 20, linked both ways along the
// row with links of radius 2, the way built.
class kq_pathfind_thunks : public kq_testbindrows<kq_pathfind_getbinding, kq_pathfind_source> {
protected:
    void SetUp() override
    {
        kq_testbind::SetUp();
        setimport("all", 1);
        ASSERT_EQ(kq_pathfind_ginstall(), 1);
        graph = kq_pathfind_new();
        ASSERT_NE(graph, nullptr);
        for (int i = 0; i < 3; i++) {
            kq_pathfind_insertnode(graph);
            kq_pathfind_setnodepos(graph, i, 10.0f * static_cast<float>(i), 0, 0);
            kq_pathfind_setnoderadius(graph, i, 1.0f);
        }
        for (int i = 0; i < 2; i++) {
            // A link goes one way only, so each pair of neighbours takes two calls. Nodes 0 and 2
            // get no link of their own, which forces the way between them through node 1.
            kq_pathfind_linknode(graph, i, i + 1, 2.0f);
            kq_pathfind_linknode(graph, i + 1, i, 2.0f);
        }
        // Comes after the nodes and links because the way is worked out from them. The ASSERT
        // stops a test that would otherwise run on a graph without its way.
        kq_pathfind_buildway(graph);
        ASSERT_EQ(kq_pathfind_getwaypresent(graph), 1);
    }
    void TearDown() override
    {
        kq_pathfind_free(graph);
        kq_testbind::TearDown();
    }
    kq_tpathfind *graph = nullptr;
};

TEST_F(kq_pathfind_thunks, a_null_graph_is_reported_with_the_module_and_its_own_line_and_gives_zero)
{
    kq_testhooks hooks(capture);
    // deletenode, unlinkall and deleteway are among the refused rows. The graph stands in the
    // third slot during the sweep, so its three nodes and its way must still be there afterwards.
    const refusals r = refusedrows(unguarded, {nullptr, nullptr, graph});
    EXPECT_EQ(r.refused, 45 - 6);
    EXPECT_EQ(r.lines, 39u) << "each row reports its own line";
    EXPECT_EQ(kq_pathfind_getnbnode(graph), 3) << "the graph in the later slots is left alone";
    EXPECT_EQ(kq_pathfind_getwaypresent(graph), 1);
}

TEST_F(kq_pathfind_thunks, tessellate_reports_a_null_world_and_leaves_the_graph_alone)
{
    kq_testhooks hooks(capture);
    // The graph is real and only the world is null, so this reaches the thunk's second null test,
    // which the sweep over null graphs never gets to.
    slots({graph, nullptr});
    const kq_tbindoutcome o = call("kq_pathfind_tessellate");
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(o.errors, 1);
    EXPECT_EQ(kq_pathfind_getwaypresent(graph), 1) << "the tool, which drops the way, never ran";
    EXPECT_EQ(kq_pathfind_getnbnode(graph), 3);
}

TEST_F(kq_pathfind_thunks, the_node_position_and_the_way_cell_are_written_back_over_the_old_values)
{
    kq_testhooks hooks(capture);
    // One question to the way and its whole answer: result is what the call returns, while next,
    // radius and distance are what it leaves in slots 3 to 5.
    struct Case {
        int from, to, result, next;
        float radius, distance;
    };
    const Case cases[] = {
        {0, 2, 0, 1, 2.0f, 10.0f},
        {2, 0, 0, 1, 2.0f, 10.0f},
        {1, 2, 0, 2, 2.0f, 10.0f},
        {1, 1, -1, -1, 0.0f, 0.0f}, // no way to itself
        {0, 3, -1, -1, 0.0f, 0.0f}, // past the nodes
    };
    for (const Case &c : cases) {
        slots({graph});
        // The fillers matter most for the two failing cases: the thunk has to replace them with
        // -1, 0 and 0, so a script never reads the answer of an earlier question.
        ints({{1, c.from}, {2, c.to}, {3, 9}});
        setfloats(4, {9, 9});
        EXPECT_EQ(kq_plugin_callbackrunintfunction(fn("kq_pathfind_getnodeway")), c.result) << c.from << c.to;
        EXPECT_EQ(kq_plugin_callbackgetintparameter(3), c.next) << c.from << c.to;
        EXPECT_EQ(floats(4, 2), (std::vector<float>{c.radius, c.distance})) << c.from << c.to;
    }
    slots({graph});
    // Node 2 was placed at x = 10 * 2 = 20 by SetUp.
    ints({{1, 2}});
    setfloats(2, {9, 9, 9});
    EXPECT_EQ(kq_plugin_callbackrunintfunction(fn("kq_pathfind_getnodepos")), 0);
    EXPECT_EQ(floats(2, 3), (std::vector<float>{20, 0, 0}));
    slots({graph});
    ints({{1, 7}});
    setfloats(2, {9, 9, 9});
    kq_plugin_callbackrunintfunction(fn("kq_pathfind_getnodepos"));
    EXPECT_EQ(floats(2, 3), (std::vector<float>{0, 0, 0})) << "zeros outside the nodes";
    EXPECT_TRUE(capture.console.empty()) << testing::PrintToString(capture.console);
}

TEST_F(kq_pathfind_thunks, the_node_searches_take_a_null_world_and_write_radius_and_distance_back)
{
    kq_testhooks hooks(capture);
    for (const char *name : {"kq_pathfind_findnode2d", "kq_pathfind_findnode3d"}) {
        slots({graph, nullptr});
        // From x = 17, node 2 at 20 is 3 away and node 1 at 10 is 7 away, so node 2 is found. Its
        // radius 1 goes to slot 6 and the distance 3 to slot 7.
        setfloats(2, {17, 0, 0});
        ints({{5, 0}});
        setfloats(6, {9, 9});
        EXPECT_EQ(kq_plugin_callbackrunintfunction(fn(name)), 2) << name;
        EXPECT_EQ(floats(6, 2), (std::vector<float>{1, 3})) << name;

        // Without the way the scan finds the same node.
        kq_tpathfind *bare = kq_pathfind_copy(graph);
        kq_pathfind_deleteway(bare);
        slots({bare, nullptr});
        // From x = 1 the nearest is node 0, at distance 1 and with radius 1.
        setfloats(2, {1, 0, 0});
        ints({{5, 0}});
        setfloats(6, {9, 9});
        EXPECT_EQ(kq_plugin_callbackrunintfunction(fn(name)), 0) << name;
        EXPECT_EQ(floats(6, 2), (std::vector<float>{1, 1})) << name;
        kq_pathfind_free(bare);

        kq_tpathfind *empty = kq_pathfind_new();
        // With no nodes the position cannot matter, so its slots are not filled in. The search
        // gives -1 and still writes 0 to both outputs.
        slots({empty, nullptr});
        setfloats(6, {9, 9});
        EXPECT_EQ(kq_plugin_callbackrunintfunction(fn(name)), -1) << name;
        EXPECT_EQ(floats(6, 2), (std::vector<float>{0, 0})) << name;
        kq_pathfind_free(empty);
    }
    EXPECT_TRUE(capture.console.empty()) << testing::PrintToString(capture.console);
}

// ---- from a script ----

using kq_pathfind_script = kq_testbindscript;

// The script asks for the next node again and again until it has gone from 0 to 3 by way of 1 and
// 2. A question without an answer must reach it as -1 for the node and zeros for radius and
// distance, the same as in the thunk tests.
TEST_F(kq_pathfind_script, a_script_builds_a_graph_follows_its_way_and_finds_its_nodes)
{
    kq_testscript s("pathfind_way.zov");
    ASSERT_NE(s.cls, nullptr);
    s.run();
    EXPECT_EQ(s.named("nbnode").value.i, 4);
    EXPECT_EQ(s.named("present").value.i, 1);
    EXPECT_EQ(s.named("first").value.i, 1) << "0 -> 3 goes through 1";
    EXPECT_EQ(s.named("second").value.i, 2);
    EXPECT_EQ(s.named("third").value.i, 3);
    EXPECT_EQ(s.named("radius").value.f, 2.0f);
    EXPECT_EQ(s.named("distance").value.f, 10.0f);
    EXPECT_EQ(s.named("none").value.i, -1);
    EXPECT_EQ(s.named("nonext").value.i, -1);
    EXPECT_EQ(s.named("noradius").value.f, 0.0f);
    EXPECT_EQ(s.named("nodist").value.f, 0.0f);
    EXPECT_EQ(s.named("found").value.i, 2);
    EXPECT_EQ(s.named("noderadius").value.f, 1.5f);
    EXPECT_EQ(s.named("nodedistance").value.f, 4.0f);
    EXPECT_EQ(s.named("py").value.f, 0.0f);
    EXPECT_EQ(s.named("px").value.f, 30.0f);
    EXPECT_EQ(s.named("after").value.i, 4) << "tessellate without a world never ran";
    const std::vector<std::vector<std::string>> r = reports();
    // Exactly one report is expected, the refused tessellate; a second one would mean that another
    // call of the script was turned down. The size checks are ASSERTs because the entries are
    // indexed next.
    ASSERT_EQ(r.size(), 1u) << testing::PrintToString(capture.console);
    ASSERT_EQ(r[0].size(), 5u) << testing::PrintToString(r[0]);
    EXPECT_EQ(r[0][3], "  Error C file:\"sources/kq_pathfind\"");
}

} // namespace
