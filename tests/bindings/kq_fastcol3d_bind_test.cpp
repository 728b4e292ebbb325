/*
 * Checks the script binding of the collision mesh: its registered rows, its compiled header, and
 * its thunks run through the callback slots on a small two-triangle mesh. The mesh sits in slot 0,
 * with face numbers, coordinates and outputs in the slots after it. The walk tests depend on the
 * exact shape of that mesh, so its corners and the expected positions belong together.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "kq_bindrow.h"
#include "kq_fastcol3d.h"
#include "kq_fastcol3d_bind.h"
#include "kq_file.h"
#include "kq_plugin.h"
#include "kq_scratchbuffer.h"
#include "kq_testbindheader.h"
#include "kq_testfixtures.h"
#include "kq_testhooks.h"
#include "kq_testzov.h"
#include "kq_zov.h"

namespace {

// The mesh's functions in their registration order, by result kind.
const std::vector<Group> kGroups = {
    {'i', "ginstall"},
    {'p', "getparentclass"},
    {'i', "setparentclass"},
    {'p', "new load loadchunck"},
    {'i', "save savechunck free addref getref resettest test getfacepos isfacelocked lockface buildsector "
          "getfacesector setfacesector getfaceuserid setfaceuserid"},
    {'p', "getfaceuserpointer"},
    {'i', "setfaceuserpointer"},
};

// The rows that take no tested handle first.
bool unguarded(const std::string &name)
{
    // resettest is exempt because its one argument is the lastface integer. The new row is not in
    // the list: it takes a kq_tobj3d first, and that handle is tested for null like the mesh.
    for (const char *n : {"kq_fastcol3d_ginstall", "kq_fastcol3d_load", "kq_fastcol3d_loadchunck",
                          "kq_fastcol3d_resettest"})
        if (name == n)
            return true;
    return false;
}

using kq_fastcol3d_registry = kq_testbind;

TEST_F(kq_fastcol3d_registry, importing_all_registers_the_23_names_in_order_with_their_kinds)
{
    const std::vector<Expected> want = kq_testbind_expected("kq_fastcol3d", kGroups);
    ASSERT_EQ(want.size(), 23u);
    kq_testbind_checkimportall(kq_fastcol3d_getbinding, kq_fastcol3d_ginstall, want);
}

TEST_F(kq_fastcol3d_registry, answers_its_class_tolvenarkq_and_all_in_any_case_and_nothing_else)
{
    // The bare class name without its "tolvenarkq." prefix is among the names that must get no
    // answer, so a script has to import the full path.
    kq_testbind_checkanswers("kq_fastcol3d", kq_fastcol3d_ginstall, 23,
                             {"tolvenarkq.kq_octree", "tolvenarkq.kq_fastcol", "kq_fastcol3d", ""});
}

using kq_fastcol3d_header = kq_testbindheader;

TEST_F(kq_fastcol3d_header, a_fresh_compile_declares_the_written_header)
{
    int n = 0;
    const kq_tzovbinding *table = kq_fastcol3d_getbinding(&n);
    kq_tzovcompilestate &st = importheader("KQ_FastCol3d", kq_fastcol3d_ginstall);
    kq_testbind_checkheader(st, cls(), *kq_fastcol3d_getheader(), table, n, {}, nullptr, 0,
                            {"kq_tdeleteparentclass", "kq_tzov", "kq_tobj3d", "kq_tworld3d", "kq_tfastcol3d"},
                            "kq_fastcol3d", "kq_tfastcol3d");
    const char *const lines[] = {
        "declareexternfunction int,kq_fastcol3d_test,kq_tfastcol3d,ptr_tfastcol3d,rint,lastface,float,startx,"
        "float,starty,float,startz,rfloat,endx,rfloat,endy,rfloat,endz",
        "declareexternfunction nothing,kq_fastcol3d_resettest,rint,lastface",
        "declareexternfunction kq_tfastcol3d,kq_fastcol3d_new,kq_tobj3d,ptr_tobj3d",
        "declareexternfunction void,kq_fastcol3d_getfaceuserpointer,kq_tfastcol3d,ptr_tfastcol3d,int,numface",
    };
    EXPECT_EQ(kq_testbind_checklines(st, lines), 4);
    kq_filememory_uninstall("m.zov");
}

// ---- thunks through the callback slots ----

// The square [0, 10] x [0, 10]: face 0 below the diagonal, edge 1 open.
kq_tfastcol3d *square()
{
    // Corners are x, y, z with y = 0, so the square lies flat. Face 0 covers z below x and face 1
    // covers z above x. Edge 1 of face 0 runs from (10, 0, 0) to (10, 0, 10) and has no neighbour,
    // which makes it a wall; the diagonal is shared. The links are made last, when both faces are
    // there to be matched.
    kq_tfastcol3d *m = kq_fastcol3d_create();
    const float a[9] = {0, 0, 0, 10, 0, 0, 10, 0, 10};
    const float b[9] = {0, 0, 0, 10, 0, 10, 0, 0, 10};
    kq_fastcol3d_addpolygon(m, 3, a);
    kq_fastcol3d_addpolygon(m, 3, b);
    kq_fastcol3d_makelink(m, 1);
    return m;
}

// Registers the rows and builds a new mesh for each test, so locks, sectors and user pointers set
// by one test do not reach the next. TearDown frees the mesh, so a test must leave it alive.
class kq_fastcol3d_thunks : public kq_testbind {
protected:
    void SetUp() override
    {
        kq_testbind::SetUp();
        setimport("all", 1);
        ASSERT_EQ(kq_fastcol3d_ginstall(), 1);
        mesh = square();
    }
    void TearDown() override
    {
        kq_fastcol3d_free(mesh);
        kq_testbind::TearDown();
    }
    kq_tfastcol3d *mesh = nullptr;
};

TEST_F(kq_fastcol3d_thunks, a_null_handle_is_reported_with_the_module_and_gives_zero)
{
    int n = 0;
    const kq_tzovbinding *table = kq_fastcol3d_getbinding(&n);
    int refused = 0;
    std::vector<std::string> lines;
    for (int i = 0; i < n; i++) {
        if (unguarded(table[i].name))
            continue;
        // The hooks and the console start anew for every row, so the five lines belong to this row
        // alone and entry 4 is its own source line.
        kq_testhooks hooks(capture);
        capture.console.clear();
        slots({nullptr, nullptr, nullptr});
        EXPECT_EQ(run(table[i]), 0) << table[i].name;
        ASSERT_EQ(capture.console.size(), 5u) << table[i].name << testing::PrintToString(capture.console);
        EXPECT_EQ(capture.console[0], "Zov execution error detected:");
        EXPECT_EQ(capture.console[3], "  Error C file:\"kq_fastcol3d\"") << table[i].name;
        lines.push_back(capture.console[4]);
        // Clears the debug state after the provoked error, so that one refusal cannot affect how
        // the next row runs.
        kq_zov_setdebugstate(0);
        refused++;
    }
    EXPECT_EQ(refused, 23 - 4);
    // Compares the first and last refused rows, which in table order are getparentclass and
    // setfaceuserpointer.
    EXPECT_NE(lines.front(), lines.back()) << "each row reports its own line";
}

TEST_F(kq_fastcol3d_thunks, the_walk_writes_lastface_and_the_end_point_back)
{
    kq_testhooks hooks(capture);
    // Slot 1 is lastface, 2 to 4 the start and 5 to 7 the wanted end. The start (7, 2) in x and z
    // lies on face 0, as 2 is below 7. The end (12, 4) is past the wall, so x is held at 10 while
    // z keeps its 4: the walk slides along the edge, returns 1 and stays on face 0.
    slots({mesh});
    kq_plugin_callbacksetintparameter(1, 0);
    const float f[6] = {7, 0, 2, 12, 0, 4}; // past the open edge x = 10
    for (int k = 0; k < 6; k++)
        kq_plugin_callbacksetfloatparameter(2 + k, f[k]);
    EXPECT_EQ(kq_plugin_callbackrunintfunction(fn("kq_fastcol3d_test")), 1);
    EXPECT_EQ(kq_plugin_callbackgetintparameter(1), 0);
    EXPECT_FLOAT_EQ(kq_plugin_callbackgetfloatparameter(5), 10.0f);
    EXPECT_FLOAT_EQ(kq_plugin_callbackgetfloatparameter(6), 0.0f);
    EXPECT_FLOAT_EQ(kq_plugin_callbackgetfloatparameter(7), 4.0f);
    EXPECT_FLOAT_EQ(kq_plugin_callbackgetfloatparameter(2), 7.0f) << "inputs are not written";
    // Placed from -1 onto face 1.
    slots({mesh});
    kq_plugin_callbacksetintparameter(1, -1);
    // With lastface -1 the mesh has to find the face itself. At x = 1, z = 9 the point is above
    // the diagonal, so face 1 is written back. The end stays inside the square, hence the result
    // 0, and its height of -3 is replaced by the face's 0.
    const float g[6] = {1, 0, 9, 2, -3, 8};
    for (int k = 0; k < 6; k++)
        kq_plugin_callbacksetfloatparameter(2 + k, g[k]);
    EXPECT_EQ(kq_plugin_callbackrunintfunction(fn("kq_fastcol3d_test")), 0);
    EXPECT_EQ(kq_plugin_callbackgetintparameter(1), 1);
    EXPECT_FLOAT_EQ(kq_plugin_callbackgetfloatparameter(6), 0.0f);
    slots({});
    // Any old face number becomes -1, the value that makes the next walk search for its face, as
    // in the case above.
    kq_plugin_callbacksetintparameter(0, 5);
    EXPECT_EQ(kq_plugin_callbackrunintfunction(fn("kq_fastcol3d_resettest")), 0);
    EXPECT_EQ(kq_plugin_callbackgetintparameter(0), -1);
    EXPECT_TRUE(capture.console.empty()) << testing::PrintToString(capture.console);
}

TEST_F(kq_fastcol3d_thunks, facepos_writes_nine_floats_and_a_bad_face_only_the_first_three)
{
    // The mesh has faces 0 and 1, so 2 is the first number out of range. Face 1 must give its
    // three corners in the order they were added. For face 2 the first corner is zeroed and the
    // other six slots keep 7.5, so a script cannot rely on them being cleared.
    for (int face : {1, 2}) {
        slots({mesh});
        kq_plugin_callbacksetintparameter(1, face);
        for (int k = 2; k < 11; k++)
            kq_plugin_callbacksetfloatparameter(k, 7.5f);
        EXPECT_EQ(kq_plugin_callbackrunintfunction(fn("kq_fastcol3d_getfacepos")), 0);
        const float good[9] = {0, 0, 0, 10, 0, 10, 0, 0, 10};
        for (int k = 0; k < 9; k++)
            EXPECT_EQ(kq_plugin_callbackgetfloatparameter(2 + k), face == 1 ? good[k] : k < 3 ? 0.0f : 7.5f)
                << face << " " << k;
    }
}

TEST_F(kq_fastcol3d_thunks, rows_give_the_results_and_handles)
{
    // The address of a local serves as a unique value: the mesh has to hand back the same pointer.
    int here = 0;
    slots({mesh});
    kq_plugin_callbacksetintparameter(1, 1);
    kq_plugin_callbacksetvoidparameter(2, &here);
    EXPECT_EQ(kq_plugin_callbackrunintfunction(fn("kq_fastcol3d_setfaceuserpointer")), 0);
    slots({mesh});
    kq_plugin_callbacksetintparameter(1, 1);
    EXPECT_EQ(kq_plugin_callbackrunvoidfunction(fn("kq_fastcol3d_getfaceuserpointer")), &here);
    slots({mesh});
    // The arguments are face 0, edge 2 and the lock flag 1. Edge 2 goes from the third corner back
    // to the first, so it is the diagonal shared with face 1.
    kq_plugin_callbacksetintparameter(1, 0);
    kq_plugin_callbacksetintparameter(2, 2);
    kq_plugin_callbacksetintparameter(3, 1);
    EXPECT_EQ(kq_plugin_callbackrunintfunction(fn("kq_fastcol3d_lockface")), 0);
    slots({mesh});
    kq_plugin_callbacksetintparameter(1, 0);
    kq_plugin_callbacksetintparameter(2, 2);
    EXPECT_EQ(kq_plugin_callbackrunintfunction(fn("kq_fastcol3d_isfacelocked")), 1);
    slots({mesh});
    kq_plugin_callbacksetintparameter(1, 1);
    // The 12 matters further down as well: buildsector has to turn it into -1, which proves that
    // the row ran even though it returns 0.
    kq_plugin_callbacksetintparameter(2, 12);
    kq_plugin_callbackrunintfunction(fn("kq_fastcol3d_setfacesector"));
    slots({mesh});
    kq_plugin_callbacksetintparameter(1, 1);
    EXPECT_EQ(kq_plugin_callbackrunintfunction(fn("kq_fastcol3d_getfacesector")), 12);
    // buildsector gives 0, not the mesh pointer.
    int world = 0;
    slots({mesh, &world});
    EXPECT_EQ(kq_plugin_callbackrunintfunction(fn("kq_fastcol3d_buildsector")), 0);
    EXPECT_EQ(mesh->face[1].sector, -1) << "no sector location lent";
    slots({mesh});
    // The added reference protects the mesh from the free row below: that call takes the count
    // from 1 to 0 and leaves the mesh in place. Without it the mesh would be released here, and
    // both the last check and the free in TearDown would touch released memory.
    kq_plugin_callbackrunintfunction(fn("kq_fastcol3d_addref"));
    slots({mesh});
    EXPECT_EQ(kq_plugin_callbackrunintfunction(fn("kq_fastcol3d_getref")), 1);
    slots({mesh});
    kq_plugin_callbackrunintfunction(fn("kq_fastcol3d_free"));
    EXPECT_EQ(kq_fastcol3d_getref(mesh), 0);
}

} // namespace
