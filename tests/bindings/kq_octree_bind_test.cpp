/*
 * Checks the script binding of the octree functions at three levels: the names and kinds that get
 * registered, the declarations a script compiles against, and calls made through the callback
 * slots. The slot tests build a real octree from eight boxes on the x axis, load the slots by
 * hand, run a row by name and compare its result with a direct call or with the octree's own
 * fields. The insert callback finds its boxes through a global pointer that the fixture sets in
 * SetUp and clears in TearDown, so octrees can be built this way only between the two.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "kq_bindrow.h"
#include "kq_driver.h"
#include "kq_file.h"
#include "kq_octree.h"
#include "kq_octree_bind.h"
#include "kq_plugin.h"
#include "kq_scratchbuffer.h"
#include "kq_stream.h"
#include "kq_testbindheader.h"
#include "kq_testfixtures.h"
#include "kq_testhooks.h"
#include "kq_testzov.h"
#include "kq_zov.h"

namespace {

// The octree's functions in their registration order, by result kind.
const std::vector<Group> kGroups = {
    {'i', "ginstall"},
    {'p', "getparentclass"},
    {'i', "setparentclass"},
    {'p', "new load loadchunck"},
    {'i', "save savechunck free addref deleteall optimize getref getnblevel getnbnode getnbexclude"},
    {'p', "copy"},
    {'i', "updatepointer test nodegetlevel nodegetnbinclude nodegetpos nodegetsize"},
    {'f', "nodegetsphere"},
    {'i', "insertexclude deleteexclude getexclude setexclude nodeinsertinclude nodedeleteinclude nodegetinclude "
          "nodesetinclude"},
};

// The rows that take no octree first or take a null one.
bool unguarded(const std::string &name)
{
    // The whole name must match. The null octree test skips these six and expects 32 - 6 = 26
    // refusals, so a row that gains or loses its null guard has to change both places.
    for (const char *n : {"kq_octree_ginstall", "kq_octree_new", "kq_octree_load", "kq_octree_loadchunck",
                          "kq_octree_save", "kq_octree_savechunck"})
        if (name == n)
            return true;
    return false;
}

using kq_octree_registry = kq_testbind;

TEST_F(kq_octree_registry, importing_all_registers_the_32_names_in_order_with_their_kinds)
{
    const std::vector<Expected> want = kq_testbind_expected("kq_octree", kGroups);
    // The groups add up as 1 + 1 + 1 + 3 + 10 + 1 + 6 + 1 + 8 = 32. Checking the sum first makes a
    // mistyped group fail here rather than inside the table comparison.
    ASSERT_EQ(want.size(), 32u);
    kq_testbind_checkimportall(kq_octree_getbinding, kq_octree_ginstall, want);
}

TEST_F(kq_octree_registry, answers_its_class_tolvenarkq_and_all_in_any_case_and_nothing_else)
{
    // The last list holds near misses that must not be answered, such as a plural ending or the
    // class name without its prefix.
    kq_testbind_checkanswers("kq_octree", kq_octree_ginstall, 32,
                             {"tolvenarkq.kq_math", "tolvenarkq.kq_octrees", "kq_octree", ""});
}

using kq_octree_header = kq_testbindheader;

TEST_F(kq_octree_header, a_fresh_compile_declares_the_written_header_and_the_three_constants)
{
    int n = 0;
    const kq_tzovbinding *table = kq_octree_getbinding(&n);
    int nbconstant = 0;
    const kq_tbindconstant *constants = kq_octree_getconstants(&nbconstant);
    ASSERT_EQ(nbconstant, 3);
    // These values are the modes that lineinsert switches on, so scripts and native callbacks have
    // to agree on them.
    const kq_tbindconstant want[] = {{"kq_octree_callbackparamnode", 0},
                                     {"kq_octree_callbackparamposition", 1},
                                     {"kq_octree_callbackparamsize", 2}};
    for (int i = 0; i < 3; i++) {
        EXPECT_STREQ(constants[i].name, want[i].name);
        EXPECT_EQ(constants[i].value, want[i].value);
    }
    kq_tzovcompilestate &st = importheader("KQ_Octree", kq_octree_ginstall);
    kq_testbind_checkheader(st, cls(), *kq_octree_getheader(), table, n, {}, constants, nbconstant,
                            {"kq_tdeleteparentclass", "kq_tzov", "kq_toctree"}, "kq_octree", "kq_toctree");
    // A sample of full declarations, chosen to cover a function without an octree, a float result,
    // outputs passed by reference and callback arguments. The 5 expected below is the number of
    // entries here.
    const char *const lines[] = {
        "declareexternfunction nothing,kq_octree_ginstall,kq_tzov,ptr_tzov",
        "declareexternfunction kq_toctree,kq_octree_new,float,posx,float,posy,float,posz,float,sizex,float,sizey,"
        "float,sizez,float,sizemin,void,callback",
        "declareexternfunction float,kq_octree_nodegetsphere,kq_toctree,ptr_toctree,int,numnode",
        "declareexternfunction nothing,kq_octree_nodegetinclude,kq_toctree,ptr_toctree,int,numnode,int,numinclude,"
        "rint,index,rvoid,pointer",
        "declareexternfunction nothing,kq_octree_test,kq_toctree,ptr_toctree,void,callback,void,user",
    };
    EXPECT_EQ(kq_testbind_checklines(st, lines), 5);
    kq_filememory_uninstall("m.zov");
}

// ---- thunks through the callback slots ----

// A few boxes along x, answering the insert protocol.
struct Line {
    // Box centres on x; y and z are 0 and the half size is 1 on every axis. The length 8 is also
    // the bound of the search loop in lineinsert.
    float x[8];
    void *user = nullptr;
    int calls = 0;
};
// The callback reaches the boxes through this global because the script's new passes a null user
// value, which therefore can't carry them.
Line *line = nullptr;

void *lineinsert(float x, float, float, float *sx, float *sy, float *sz, float *radius, int32_t *index, void *user,
                 int mode)
{
    // Calls are counted and the user value recorded before the early return, so the tests see
    // calls that come without a radius too.
    line->calls++;
    line->user = user;
    if (radius == nullptr)
        return nullptr;
    if (mode == kq_octree_callbackparamnode) {
        // The search includes the starting index itself, so asking for the next box takes a larger
        // index; a negative one starts at box 0.
        for (int i = *index < 0 ? 0 : *index; i < 8; i++) {
            // Half extent, measured from the node's centre, that is needed to cover the whole box.
            // For a node at x = -20 and the box at -30 it is 10 + 1 = 11, which fits a half size
            // of 20 but not one of 10.
            float e = std::fabs(line->x[i] - x) + 1;
            if (e <= *sx && *sy >= 1 && *sz >= 1) {
                *index = i;
                *sx = e;
                *sy = 1;
                *sz = 1;
                *radius = kq_driver_sqrt(e * e + 2);
                // The item is the address of the box's x value, which stays valid as long as the
                // fixture's boxes do.
                return &line->x[i];
            }
        }
        return nullptr;
    }
    *sx = mode == kq_octree_callbackparamposition ? line->x[*index] : 1;
    *sy = mode == kq_octree_callbackparamposition ? 0 : 1;
    *sz = mode == kq_octree_callbackparamposition ? 0 : 1;
    // Half the diagonal of a box with half size 1 on three axes: sqrt(1 + 1 + 1).
    if (mode == kq_octree_callbackparamsize)
        *radius = kq_driver_sqrt(3);
    return nullptr;
}

int tests = 0;
int32_t stopall(float, float, float, float, float, float, float, void *item, void *)
{
    // Counts every call, with or without an item. Only a call that carries an item asks to stop; a
    // null item lets the walk continue.
    tests++;
    return item != nullptr ? 1 : 0;
}

class kq_octree_thunks : public kq_testbind {
protected:
    // The centres are symmetric about 0, and the boxes at -1 and 1 meet exactly at x = 0.
    Line boxes{{-30, -20, -10, -1, 1, 10, 20, 30}};
    void SetUp() override
    {
        kq_testbind::SetUp();
        kq_scratchbuffer_install();
        kq_stream_install();
        setimport("all", 1);
        ASSERT_EQ(kq_octree_ginstall(), 1);
        line = &boxes;
    }
    void TearDown() override
    {
        // Dropped first, since boxes goes away with the fixture; the rest is undone in the reverse
        // order of SetUp.
        line = nullptr;
        kq_stream_uninstall();
        kq_scratchbuffer_uninstall();
        kq_testbind::TearDown();
    }
    // new through its thunk: the eight declared values.
    kq_toctree *scriptnew(float minimum)
    {
        slots({});
        // Slots 0 to 2 hold the position, 3 to 5 the sizes and 6 the minimum size. The farthest
        // boxes, at -30 and 30, need 30 + 1 = 31 on x, so all eight fit within the 40 given here.
        const float f[7] = {0, 0, 0, 40, 2, 2, minimum};
        for (int k = 0; k < 7; k++)
            kq_plugin_callbacksetfloatparameter(k, f[k]);
        kq_plugin_callbacksetvoidparameter(7, reinterpret_cast<void *>(lineinsert));
        // Starts as non-null so that finding null after the build proves the callback received a
        // null user value.
        boxes.user = &boxes;
        return static_cast<kq_toctree *>(kq_plugin_callbackrunvoidfunction(fn("kq_octree_new")));
    }
};

TEST_F(kq_octree_thunks, a_null_octree_is_reported_with_the_module_and_gives_zero)
{
    int n = 0;
    const kq_tzovbinding *table = kq_octree_getbinding(&n);
    int refused = 0;
    std::vector<std::string> lines;
    for (int i = 0; i < n; i++) {
        if (unguarded(table[i].name))
            continue;
        kq_testhooks hooks(capture);
        capture.console.clear();
        // Slot 1 carries a real callback, so a test row that got past its null check would show up
        // in the tests counter.
        slots({nullptr, reinterpret_cast<void *>(stopall), nullptr});
        tests = 0;
        EXPECT_EQ(run(table[i]), 0) << table[i].name;
        EXPECT_EQ(tests, 0) << table[i].name;
        ASSERT_EQ(capture.console.size(), 5u) << table[i].name << testing::PrintToString(capture.console);
        EXPECT_EQ(capture.console[0], "Zov execution error detected:");
        EXPECT_EQ(capture.console[3], "  Error C file:\"kq_octree\"") << table[i].name;
        lines.push_back(capture.console[4]);
        // Put back to 0 after each refusal so that every row starts from the same debug state.
        kq_zov_setdebugstate(0);
        refused++;
    }
    EXPECT_EQ(refused, 32 - 6);
    EXPECT_NE(lines.front(), lines.back()) << "each row reports its own line";
}

TEST_F(kq_octree_thunks, new_passes_a_null_user_value_and_rows_give_the_results)
{
    kq_testhooks hooks(capture);
    kq_toctree *t = scriptnew(1);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(boxes.user, nullptr) << "new's user value";
    EXPECT_GT(boxes.calls, 0);
    slots({t});
    EXPECT_EQ(kq_plugin_callbackrunintfunction(fn("kq_octree_getnbnode")), t->nbnode);
    slots({t});
    EXPECT_EQ(kq_plugin_callbackrunintfunction(fn("kq_octree_getnblevel")), t->nblevel);
    slots({t, nullptr});
    // The slots call takes pointers, so number arguments are written over their slots afterwards.
    kq_plugin_callbacksetintparameter(1, 1);
    EXPECT_FLOAT_EQ(kq_plugin_callbackrunfloatfunction(fn("kq_octree_nodegetsphere")), t->node[1].sphere);
    // test's own result (-1, stopped by an item) is not passed on.
    ASSERT_EQ(kq_octree_test(t, stopall, nullptr), -1);
    slots({t, reinterpret_cast<void *>(stopall), nullptr});
    // The direct call above has already counted, so the reset is what makes a positive count prove
    // that the script's callback ran.
    tests = 0;
    EXPECT_EQ(kq_plugin_callbackrunintfunction(fn("kq_octree_test")), 0);
    EXPECT_GT(tests, 0);
    slots({t});
    auto *c = static_cast<kq_toctree *>(kq_plugin_callbackrunvoidfunction(fn("kq_octree_copy")));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->nbnode, t->nbnode);
    slots({c});
    EXPECT_EQ(kq_plugin_callbackrunintfunction(fn("kq_octree_free")), 0);
    // Unguarded: a null octree saves its empty chunk.
    slots({nullptr, const_cast<char *>("null.otr")});
    EXPECT_EQ(kq_plugin_callbackrunintfunction(fn("kq_octree_save")), 0);
    EXPECT_EQ(kq_file_getsize("null.otr"), 8);
    slots({const_cast<char *>("null.otr")});
    EXPECT_EQ(kq_plugin_callbackrunvoidfunction(fn("kq_octree_load")), nullptr);
    slots({t, const_cast<char *>("t.otr")});
    EXPECT_EQ(kq_plugin_callbackrunintfunction(fn("kq_octree_save")), 0);
    slots({const_cast<char *>("t.otr")});
    auto *r = static_cast<kq_toctree *>(kq_plugin_callbackrunvoidfunction(fn("kq_octree_load")));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->nbnode, t->nbnode);
    kq_octree_free(r);
    kq_file_kill("t.otr");
    kq_file_kill("null.otr");
    // Covers the null save and the load of its empty chunk as well: neither may report an error.
    EXPECT_TRUE(capture.console.empty()) << testing::PrintToString(capture.console);
    kq_octree_free(t);
}

TEST_F(kq_octree_thunks, outputs_are_written_back_and_unset_ones_keep_the_script_value)
{
    kq_testhooks hooks(capture);
    kq_toctree *t = scriptnew(1);
    ASSERT_NE(t, nullptr);
    // Gives the octree an exclude at position 0 with known values, which the getexclude calls
    // below read back.
    kq_octree_insertexclude(t, 0);
    kq_octree_setexclude(t, 0, 44, &boxes);
    struct Case {
        const char *name;
        int node;     // slot 1
        int position; // slot 2 for the include rows
        bool valid;
    };
    const Case cases[] = {
        {"kq_octree_nodegetpos", 1, 0, true},   {"kq_octree_nodegetpos", 99, 0, false},
        {"kq_octree_nodegetsize", 1, 0, true},  {"kq_octree_nodegetsize", -1, 0, false},
    };
    for (const Case &c : cases) {
        slots({t});
        kq_plugin_callbacksetintparameter(1, c.node);
        // The outputs start at a value the script might have held, and want starts at the same
        // one. A direct call that leaves its outputs alone then predicts that the slots stay at
        // 7.5.
        for (int k = 2; k < 5; k++)
            kq_plugin_callbacksetfloatparameter(k, 7.5f);
        EXPECT_EQ(kq_plugin_callbackrunintfunction(fn(c.name)), 0);
        float want[3] = {7.5f, 7.5f, 7.5f};
        if (std::strcmp(c.name, "kq_octree_nodegetpos") == 0)
            kq_octree_nodegetpos(t, c.node, &want[0], &want[1], &want[2]);
        else
            kq_octree_nodegetsize(t, c.node, &want[0], &want[1], &want[2]);
        for (int k = 0; k < 3; k++)
            EXPECT_EQ(kq_plugin_callbackgetfloatparameter(2 + k), want[k]) << c.name << " " << c.node;
        // Only nodegetpos is held to 7.5 for a bad node; for nodegetsize the row just has to match
        // the direct call.
        if (!c.valid && std::strcmp(c.name, "kq_octree_nodegetpos") == 0) {
            EXPECT_EQ(kq_plugin_callbackgetfloatparameter(2), 7.5f) << "left as the script had it";
        }
    }
    // The exclude and include cells: id and pointer written back.
    int leaf = -1;
    // Takes the first node that holds an include, whatever its level, so that position 0 is valid
    // in the include rows.
    for (int i = 0; i < t->nbnode && leaf < 0; i++)
        if (t->node[i].nbinclude > 0)
            leaf = i;
    ASSERT_GE(leaf, 0);
    slots({t});
    kq_plugin_callbacksetintparameter(1, 0);
    kq_plugin_callbacksetintparameter(2, -5);
    EXPECT_EQ(kq_plugin_callbackrunintfunction(fn("kq_octree_getexclude")), 0);
    EXPECT_EQ(kq_plugin_callbackgetintparameter(2), 44);
    EXPECT_EQ(kq_plugin_callbackgetvoidparameter(3), &boxes);
    slots({t});
    // Position 3 is past the one exclude inserted above. Both output slots hold recognisable
    // values, -5 and the address of leaf, so any write would be noticed.
    kq_plugin_callbacksetintparameter(1, 3);
    kq_plugin_callbacksetintparameter(2, -5);
    kq_plugin_callbacksetvoidparameter(3, &leaf);
    EXPECT_EQ(kq_plugin_callbackrunintfunction(fn("kq_octree_getexclude")), 0);
    EXPECT_EQ(kq_plugin_callbackgetintparameter(2), -5) << "an invalid position keeps the script's values";
    EXPECT_EQ(kq_plugin_callbackgetvoidparameter(3), &leaf);
    slots({t});
    kq_plugin_callbacksetintparameter(1, leaf);
    kq_plugin_callbacksetintparameter(2, 0);
    // The include rows take the node and then the position, which moves the id to slot 3 and the
    // pointer to slot 4, one further than in getexclude.
    kq_plugin_callbacksetintparameter(3, -5);
    EXPECT_EQ(kq_plugin_callbackrunintfunction(fn("kq_octree_nodegetinclude")), 0);
    EXPECT_EQ(kq_plugin_callbackgetintparameter(3), t->node[leaf].include[0].id);
    EXPECT_EQ(kq_plugin_callbackgetvoidparameter(4), t->node[leaf].include[0].pointer);
    slots({t});
    kq_plugin_callbacksetintparameter(1, leaf);
    kq_plugin_callbacksetintparameter(2, 0);
    kq_plugin_callbacksetintparameter(3, 91);
    // The address of leaf serves only as a distinct pointer to compare; the test never reads
    // through it.
    kq_plugin_callbacksetvoidparameter(4, &leaf);
    EXPECT_EQ(kq_plugin_callbackrunintfunction(fn("kq_octree_nodesetinclude")), 0);
    EXPECT_EQ(t->node[leaf].include[0].id, 91);
    EXPECT_EQ(t->node[leaf].include[0].pointer, &leaf);
    EXPECT_TRUE(capture.console.empty()) << testing::PrintToString(capture.console);
    kq_octree_free(t);
}

} // namespace
