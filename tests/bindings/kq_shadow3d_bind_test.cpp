/*
 * Checks that scripts can reach the shadow functions, from registration up to a running script.
 * The registry tests compare the binding table with the expected names and result kinds, and the
 * header test compares the declarations a compile produces. The thunk tests fill numbered
 * parameter slots, run a function by name, then read its result or the slots back. Shadow settings
 * are global, so the fixture resets them after a test. The last test calls from a script and
 * follows one error report to the console and debugger.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kq_bindrow.h"
#include "kq_math.h"
#include "kq_plugin.h"
#include "kq_scn3d.h"
#include "kq_shadow3d.h"
#include "kq_shadow3d_bind.h"
#include "kq_testbindheader.h"
#include "kq_testbindrows.h"
#include "kq_testhooks.h"
#include "kq_testscript.h"
#include "kq_testzov.h"
#include "kq_zov.h"

namespace {

// The functions in their registration order, by result kind.
const std::vector<Group> kGroups = {
    {'i', "ginstall"},
    {'f', "getprecision"},
    {'i', "setprecision getcollisionid setcollisionid getmaterial setmaterial getrender setrender getcolor "
          "setcolor projectsrc projectdst"},
};

using kq_shadow3d_registry = kq_testbind;

// The groups hold 1, 1 and 11 names, 13 in all; getprecision is the lone float, which leaves 12
// integer results. A new binding needs its name at the matching position in kGroups, and the
// counts here change with it.
TEST_F(kq_shadow3d_registry, importing_all_registers_the_13_names_in_order_with_their_kinds)
{
    const std::vector<Expected> want = kq_testbind_expected("kq_shadow3d", kGroups);
    ASSERT_EQ(want.size(), 13u);
    EXPECT_EQ(kq_testbind_count(want, kq_zov_resultint), 12);
    EXPECT_EQ(kq_testbind_count(want, kq_zov_resultfloat), 1);
    kq_testbind_checkimportall(kq_shadow3d_getbinding, kq_shadow3d_ginstall, want);
}

TEST_F(kq_shadow3d_registry, answers_its_class_tolvenarkq_and_all_in_any_case_and_nothing_else)
{
    // The refused names include a shortened one and one with an extra letter, so a match by prefix
    // would fail here.
    kq_testbind_checkanswers("kq_shadow3d", kq_shadow3d_ginstall, 13,
                             {"tolvenarkq.kq_shadow", "tolvenarkq.kq_shadow3ds", "tolvenarkq.kq_fog", ""});
}

using kq_shadow3d_header = kq_testbindheader;

TEST_F(kq_shadow3d_header, a_fresh_compile_declares_the_written_header)
{
    int n = 0;
    const kq_tzovbinding *table = kq_shadow3d_getbinding(&n);
    kq_tzovcompilestate &st = importheader("KQ_Shadow3d", kq_shadow3d_ginstall);
    kq_testbind_checkheader(st, cls(), *kq_shadow3d_getheader(), table, n, {}, nullptr, 0,
                            {"kq_tmatrix", "kq_tscn3d"}, nullptr, nullptr);
    // getcolor declares its four channels as rint, the form whose values travel back to the
    // caller. Counting projectdst's parameters from 0 puts the matrix at 3 and the scene at 4, the
    // slots the null test below uses.
    const char *const lines[] = {
        "declareexternfunction float,kq_shadow3d_getprecision,nothing",
        "declareexternfunction int,kq_shadow3d_getcolor,rint,alpha,rint,red,rint,green,rint,blue",
        "declareexternfunction int,kq_shadow3d_projectdst,float,camerax,float,cameray,float,cameraz,kq_tmatrix,"
        "ptr_tmatrix,kq_tscn3d,ptr_tscn3d,float,planex,float,planey,float,planez,float,normalx,float,normaly,float,"
        "normalz,float,lightx,float,lighty,float,lightz,float,radius",
    };
    EXPECT_EQ(kq_testbind_checklines(st, lines), 3);
    kq_filememory_uninstall("m.zov");
}

// ---- thunks through the callback slots ----

constexpr char kq_shadow3d_source[] = "kq_shadow3d";

class kq_shadow3d_thunks : public kq_testbindrows<kq_shadow3d_getbinding, kq_shadow3d_source> {
protected:
    // The import is set before ginstall because ginstall's answer depends on it. If the assertion
    // fails, gtest skips the test body.
    void SetUp() override
    {
        kq_testbind::SetUp();
        setimport("all", 1);
        ASSERT_EQ(kq_shadow3d_ginstall(), 1);
    }
    // ptr_tshadow3d outlives the fixture object; without this reset, a colour or precision set in
    // one test would carry into the next.
    void TearDown() override
    {
        ptr_tshadow3d = kq_tshadow3d{};
        kq_testbind::TearDown();
    }
};

TEST_F(kq_shadow3d_thunks, the_parameters_go_through_and_getcolor_writes_back_its_four_arguments)
{
    kq_testhooks hooks(capture);
    slots({});
    kq_plugin_callbacksetfloatparameter(0, 2.5f);
    EXPECT_EQ(kq_plugin_callbackrunintfunction(fn("kq_shadow3d_setprecision")), 0);
    slots({});
    EXPECT_EQ(kq_plugin_callbackrunfloatfunction(fn("kq_shadow3d_getprecision")), 2.5f);
    // A value goes in through one function and must come out through its partner. The three values
    // differ, so a setter wired to a neighbour's setting shows up.
    const struct {
        const char *set, *get;
        int value;
    } rows[] = {
        {"kq_shadow3d_setcollisionid", "kq_shadow3d_getcollisionid", 0x30},
        {"kq_shadow3d_setmaterial", "kq_shadow3d_getmaterial", 7},
        {"kq_shadow3d_setrender", "kq_shadow3d_getrender", 3},
    };
    for (const auto &r : rows) {
        slots({});
        ints({{0, r.value}});
        EXPECT_EQ(kq_plugin_callbackrunintfunction(fn(r.set)), 0) << r.set;
        slots({});
        EXPECT_EQ(kq_plugin_callbackrunintfunction(fn(r.get)), r.value) << r.get;
    }
    slots({});
    // Channels are held to 0..255 in the order alpha, red, green, blue: 300 comes back as 255, -5
    // as 0, and 128 and 64 unchanged.
    ints({{0, 300}, {1, -5}, {2, 128}, {3, 64}});
    EXPECT_EQ(kq_plugin_callbackrunintfunction(fn("kq_shadow3d_setcolor")), 0);
    slots({});
    // None of the expected channels is 9, so slots 0 to 3 must really be overwritten, while slot 4
    // shows that the write stops after blue.
    ints({{0, 9}, {1, 9}, {2, 9}, {3, 9}, {4, 9}});
    EXPECT_EQ(kq_plugin_callbackrunintfunction(fn("kq_shadow3d_getcolor")), 0);
    EXPECT_EQ(kq_plugin_callbackgetintparameter(0), 255);
    EXPECT_EQ(kq_plugin_callbackgetintparameter(1), 0);
    EXPECT_EQ(kq_plugin_callbackgetintparameter(2), 128);
    EXPECT_EQ(kq_plugin_callbackgetintparameter(3), 64);
    EXPECT_EQ(kq_plugin_callbackgetintparameter(4), 9) << "only four written";
    EXPECT_TRUE(capture.console.empty()) << testing::PrintToString(capture.console);
}

// The projections read 9 floats through the matrix and the scene's
// objects: a null one of either is a script error, nothing drawn.
TEST_F(kq_shadow3d_thunks, a_null_camera_matrix_or_scene_is_reported_by_the_projections)
{
    kq_tmatrix identity = {{1, 0, 0, 0, 1, 0, 0, 0, 1}};
    kq_tscn3d *scene = kq_scn3d_new();
    ASSERT_NE(scene, nullptr);
    kq_testhooks hooks(capture);
    const struct {
        const char *name;
        int matrix, scene;
    } rows[] = {{"kq_shadow3d_projectsrc", 3, 5}, {"kq_shadow3d_projectdst", 3, 4}};
    for (const auto &r : rows) {
        // Two nulls still make one error, not two. The last case passes both pointers and expects
        // 0, which ties the errors to the nulls.
        const struct {
            kq_tmatrix *matrix;
            kq_tscn3d *scene;
            int errors;
        } cases[] = {{nullptr, scene, 1}, {&identity, nullptr, 1}, {nullptr, nullptr, 1}, {&identity, scene, 0}};
        for (const auto &c : cases) {
            slots({});
            kq_plugin_callbacksetvoidparameter(r.matrix, c.matrix);
            kq_plugin_callbacksetvoidparameter(r.scene, c.scene);
            const kq_tbindoutcome o = call(r.name);
            EXPECT_EQ(o.result, 0) << r.name;
            EXPECT_EQ(o.errors, c.errors) << r.name << " " << (c.matrix != nullptr) << (c.scene != nullptr);
        }
    }
    kq_scn3d_free(scene);
}

} // namespace

namespace {

using kq_shadow3d_script = kq_shadow3d_thunks;

TEST_F(kq_shadow3d_script, getcolor_writes_the_script_variables_and_a_null_fog_matrix_is_reported)
{
    kq_testhooks hooks(capture);
    kq_testscript s("shadow_fog.zov");
    ASSERT_NE(s.cls, nullptr);
    s.run();
    EXPECT_EQ(s.named("a").value.i, 200);
    EXPECT_EQ(s.named("r").value.i, 100);
    EXPECT_EQ(s.named("g").value.i, 50);
    EXPECT_EQ(s.named("b").value.i, 255);
    EXPECT_EQ(s.named("lift").value.f, 0.5f);
    // The single report takes up five lines. Its fourth line names kq_fog, so the error comes from
    // the fog binding and not from getcolor.
    ASSERT_EQ(capture.console.size(), 5u) << testing::PrintToString(capture.console);
    EXPECT_EQ(capture.console[0], "Zov execution error detected:");
    EXPECT_EQ(capture.console[1], "  Error ZOV namespace:\"shadowfog\"");
    EXPECT_EQ(capture.console[3], "  Error C file:\"kq_fog\"");
    EXPECT_EQ(capture.debuggerstates, 1) << "the console debugger entered at the report";
}

} // namespace
