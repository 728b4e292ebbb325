/*
 * Checks the renderer's script binding: the registered names, the declared header, and whether
 * drawing through the callback slots or from a script equals drawing by direct calls. For the last
 * part a recorder replaces the 3D back end, so a run becomes a list of calls that can be compared
 * with the list of a direct run. Fast lines are checked in the frame buffer instead, by the rows
 * of the pixels they light. The drawing tests share global pipeline and screen state, which the
 * fixture saves, sets up and puts back around each test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kq_bindrow.h"
#include "kq_driver.h"
#include "kq_eng3d.h"
#include "kq_file.h"
#include "kq_plugin.h"
#include "kq_render.h"
#include "kq_render_bind.h"
#include "kq_screen.h"
#include "kq_testbindheader.h"
#include "kq_testbindrows.h"
#include "kq_testeng3d.h"
#include "kq_testfixtures.h"
#include "kq_testhooks.h"
#include "kq_testscript.h"
#include "kq_testzov.h"
#include "kq_zov.h"

namespace {

// The renderer's functions in their registration order, all int.
const std::vector<Group> kGroups = {
    {'i', "ginstall install uninstall fastpoint2d fastpoint3d fastline2d fastline3d fastsphere2d fastsphere3d "
          "fastbox2d fastbox3d fastprint fastprint2d fastprint3d camera shader begin vertex mapchannel end point "
          "line2d line3d sprite spriterotozoom spriteblock circle sphere box bloom"},
};

using kq_render_registry = kq_testbind;

TEST_F(kq_render_registry, importing_all_registers_the_names_in_order_as_int_functions)
{
    // The names form a single 'i' group, and the comparison goes by position: a function added to
    // the binding table needs its name at the same place in kGroups and a higher count here.
    const std::vector<Expected> want = kq_testbind_expected("kq_render", kGroups);
    ASSERT_EQ(want.size(), 30u);
    kq_testbind_checkimportall(kq_render_getbinding, kq_render_ginstall, want);
}

TEST_F(kq_render_registry, answers_its_class_tolvenarkq_and_all_in_any_case_and_nothing_else)
{
    kq_testbind_checkanswers("kq_render", kq_render_ginstall, 30,
                             {"tolvenarkq.kq_eng3d", "tolvenarkq.kq_rende", "tolvenarkq.kq_renderer", ""});
}

TEST_F(kq_render_registry, the_script_ginstall_forwards_the_callback_slots)
{
    setimport("all", 1);
    ASSERT_EQ(kq_render_ginstall(), 1);
    // Row 0 is ginstall, the first name of the group. The row count is not needed here, so null is
    // passed for it.
    const kq_tzovbinding *table = kq_render_getbinding(nullptr);
    EXPECT_EQ(run(table[0]), 1) << "slots still name all";
    // The same function now answers 0 although the module has just been registered, which shows
    // that it reads the slots afresh on each run.
    setimport("tolvenarkq.kq_eng3d", 1);
    EXPECT_EQ(run(table[0]), 0);
}

using kq_render_header = kq_testbindheader;

TEST_F(kq_render_header, a_fresh_compile_declares_the_written_header)
{
    int n = 0;
    const kq_tzovbinding *table = kq_render_getbinding(&n);
    kq_tzovcompilestate &st = importheader("KQ_Render", kq_render_ginstall);
    kq_testbind_checkheader(st, cls(), *kq_render_getheader(), table, n, {}, nullptr, 0, {"kq_tzov", "kq_tmatrix"},
                            nullptr, nullptr);
    // The three declarations differ in their parameter kinds: floats followed by a matrix pointer,
    // integers alone, and a mix that also has a string.
    const char *const lines[] = {
        "declareexternfunction int,kq_render_camera,float,camerax,float,cameray,float,cameraz,kq_tmatrix,"
        "ptr_tmatrix",
        "declareexternfunction int,kq_render_bloom,int,material,int,render,int,intensity,int,spread",
        "declareexternfunction int,kq_render_fastprint3d,float,camerax,float,cameray,float,cameraz,kq_tmatrix,"
        "ptr_tmatrix,float,x,float,y,float,z,string,text,int,color",
    };
    EXPECT_EQ(kq_testbind_checklines(st, lines), 3);
    kq_filememory_uninstall("m.zov");
}

// ---- thunks and scripts against the same direct calls ----

constexpr char kq_render_source[] = "kq_render";

// The pipeline with 3D output on in a 640 x 480 console mode, its faces
// recorded.
class kq_render_thunks : public kq_testbindrows<kq_render_getbinding, kq_render_source> {
protected:
    // The pipeline and its view are copied before the install changes them. The recorder goes in
    // after the install, so that it is the back end in force when a test draws, and the call list
    // is emptied so that it starts with the test's own calls.
    void SetUp() override
    {
        kq_testbind::SetUp();
        kq_driver_setexternplugin(kq_driver_start(nullptr, 4 * 1024 * 1024, nullptr));
        kq_screen_freemode();
        kq_screen_insertmode(640, 480, 16, 0, nullptr, nullptr, "console");
        kq_screen_setmode(640, 480, 16, -1, "console");
        saved = ptr_teng3d;
        savedview = ptr_teng3dview;
        kq_eng3d_install(kq_eng3d_flagoutput, 100);
        ptr_teng3d.backend = kq_testeng3d_recorder;
        kq_testeng3d_calls.clear();
        setimport("all", 1);
        ASSERT_EQ(kq_render_ginstall(), 1);
    }
    // The uninstall has to run while the test's pipeline is still in the globals. With the saved
    // copies put back first, it would act on the restored state instead.
    void TearDown() override
    {
        kq_eng3d_uninstall();
        ptr_teng3d = saved;
        ptr_teng3dview = savedview;
        kq_screen_freemode();
        kq_screen_deallocbuffer();
        ptr_tscreenbase = kq_tscreenbase{};
        kq_testeng3d_calls.clear();
        kq_testbind::TearDown();
    }
    // The direct calls of render_polygon.zov, recorded.
    static std::vector<kq_teng3dcall> direct()
    {
        // Emptied at both ends: the returned list holds this run alone, and the run compared with
        // it later starts from an empty recorder.
        kq_testeng3d_calls.clear();
        kq_eng3d_begin3d();
        kq_render_shader(0, 0, 255, 200, 100, 50, 0);
        kq_render_begin(0);
        kq_render_vertex(10, 10, 0, 255, 255, 255, 255);
        kq_render_vertex(200, 20, 0, 255, 255, 255, 255);
        kq_render_vertex(100, 180, 0, 255, 255, 255, 255);
        kq_render_end();
        kq_render_sprite(128, 128, 1, 40, 30);
        kq_eng3d_end3d();
        std::vector<kq_teng3dcall> r = kq_testeng3d_calls;
        kq_testeng3d_calls.clear();
        return r;
    }
    static void expectsame(const std::vector<kq_teng3dcall> &got, const std::vector<kq_teng3dcall> &want)
    {
        // The loop indexes want by the size of got, so a difference in size must end the helper
        // here.
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); i++) {
            EXPECT_EQ(got[i].name, want[i].name) << i;
            EXPECT_EQ(got[i].type, want[i].type) << i;
            EXPECT_EQ(got[i].count, want[i].count) << i;
            // Plain equality is used for the nine values, so both routes have to pass on exactly
            // the same numbers.
            for (int k = 0; k < 9; k++)
                EXPECT_EQ(got[i].value[k], want[i].value[k]) << i << " " << k;
        }
    }
    // Held by value, since the test changes the globals themselves and a pointer to them would
    // restore nothing.
    kq_teng3d saved;
    kq_teng3dview savedview;
};

TEST_F(kq_render_thunks, a_null_camera_matrix_is_reported_and_leaves_the_camera_as_it_was)
{
    kq_testhooks hooks(capture);
    const kq_tmatrix m = {{1, 0, 0, 0, 1, 0, 0, 0, 1}};
    // The camera starts at 4, 5, 6 while the slots get 100, 101, 102, so a refused call that
    // stored even part of its arguments would show.
    kq_render_camera(4, 5, 6, &m);
    slots({});
    for (int k = 0; k < 3; k++)
        kq_plugin_callbacksetfloatparameter(k, 100.0f + static_cast<float>(k));
    const kq_tbindoutcome o = call("kq_render_camera");
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(o.errors, 1);
    EXPECT_EQ(ptr_trenderdirect.camerax, 4.0f);
    EXPECT_EQ(ptr_trenderdirect.cameraz, 6.0f);
    // Slots 0 to 2 still hold the floats from before the refused call. Filling slot 3 is enough
    // for the call to succeed and move the camera to 100 and 102.
    kq_plugin_callbacksetvoidparameter(3, const_cast<kq_tmatrix *>(&m));
    EXPECT_EQ(call("kq_render_camera").errors, 0);
    EXPECT_EQ(ptr_trenderdirect.camerax, 100.0f);
    EXPECT_EQ(ptr_trenderdirect.cameraz, 102.0f);
}

// The camera, the four 3D debug shapes and the 3D text.
bool kq_render_takesnocamera(const std::string &name)
{
    // True marks a row to skip. A name with 3d in it normally takes a matrix, but camera does so
    // without the 3d and line3d has the 3d without a matrix. That leaves camera, fastpoint3d,
    // fastline3d, fastsphere3d, fastbox3d and fastprint3d, the 6 counted in the next test.
    return name != "kq_render_camera" && (name.find("3d") == std::string::npos || name == "kq_render_line3d");
}

TEST_F(kq_render_thunks, every_row_taking_a_camera_matrix_refuses_a_null_one_on_its_own_line)
{
    kq_testhooks hooks(capture);
    EXPECT_EQ(checknullrefused(kq_render_takesnocamera), 6);
}

TEST_F(kq_render_thunks, a_polygon_through_the_thunks_reaches_the_back_end_as_the_direct_one)
{
    kq_testhooks hooks(capture);
    const std::vector<kq_teng3dcall> want = direct();
    ASSERT_GE(want.size(), 5u) << "the triangle and the sprite are drawn";
    kq_eng3d_begin3d();
    slots({});
    // The slots repeat the shader arguments of direct(), and the vertices and the sprite below do
    // the same. A number changed on one side has to be changed on the other.
    ints({{0, 0}, {1, 0}, {2, 255}, {3, 200}, {4, 100}, {5, 50}, {6, 0}});
    EXPECT_EQ(call("kq_render_shader").result, 0);
    ints({{0, 0}});
    EXPECT_EQ(call("kq_render_begin").result, 0);
    const float v[3][3] = {{10, 10, 0}, {200, 20, 0}, {100, 180, 0}};
    for (const auto &p : v) {
        for (int k = 0; k < 3; k++)
            kq_plugin_callbacksetfloatparameter(k, p[k]);
        for (int k = 3; k < 7; k++)
            kq_plugin_callbacksetfloatparameter(k, 255.0f);
        EXPECT_EQ(call("kq_render_vertex").result, 0);
    }
    EXPECT_EQ(call("kq_render_end").result, 0);
    const float sprite[5] = {128, 128, 1, 40, 30};
    for (int k = 0; k < 5; k++)
        kq_plugin_callbacksetfloatparameter(k, sprite[k]);
    EXPECT_EQ(call("kq_render_sprite").result, 0);
    kq_eng3d_end3d();
    expectsame(kq_testeng3d_calls, want);
    EXPECT_TRUE(capture.console.empty()) << testing::PrintToString(capture.console);
}

TEST_F(kq_render_thunks, a_script_draws_what_the_direct_calls_draw_and_its_null_camera_errors)
{
    kq_testhooks hooks(capture);
    const std::vector<kq_teng3dcall> want = direct();
    {
        kq_testscript s("render_polygon.zov");
        ASSERT_NE(s.cls, nullptr);
        // Lines and calls left by loading the script are dropped, so that the 5 lines and the
        // recorded calls belong to its run.
        capture.console.clear();
        kq_testeng3d_calls.clear();
        kq_eng3d_begin3d();
        s.run();
        kq_eng3d_end3d();
        EXPECT_EQ(s.named("given").value.i, 0);
        ASSERT_EQ(capture.console.size(), 5u) << testing::PrintToString(capture.console);
        EXPECT_EQ(capture.console[0], "Zov execution error detected:");
        EXPECT_EQ(capture.console[3], "  Error C file:\"kq_render\"");
    }
    // Equality also shows that the refused camera call inside the script added nothing to the
    // drawing.
    expectsame(kq_testeng3d_calls, want);
}

// Pixels of the frame buffer that are no longer 0, by row.
std::vector<int> kq_render_litrows()
{
    // One entry goes in per lit pixel and not per row, so a horizontal line of ten pixels yields
    // its row number ten times.
    std::vector<int> rows;
    const uint16_t *px = kq_screen_getbuffer();
    const int w = kq_screen_getsizex(), h = kq_screen_getsizey();
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            if (px[static_cast<size_t>(y) * w + x] != 0)
                rows.push_back(y);
    return rows;
}

TEST_F(kq_render_thunks, fastline3d_with_a_null_matrix_errors_and_draws_nothing)
{
    kq_testhooks hooks(capture);
    ASSERT_NE(kq_screen_getbuffer(), nullptr);
    std::fill(kq_screen_getbuffer(), kq_screen_getbuffer() + kq_screen_getsizex() * kq_screen_getsizey(), 0);
    {
        kq_testscript s("render_fastline.zov");
        ASSERT_NE(s.cls, nullptr);
        capture.console.clear();
        s.run();
        EXPECT_EQ(s.named("given").value.i, 0);
        ASSERT_EQ(capture.console.size(), 5u) << testing::PrintToString(capture.console);
        EXPECT_EQ(capture.console[0], "Zov execution error detected:");
        EXPECT_EQ(capture.console[3], "  Error C file:\"kq_render\"");
    }
    // Only the 2D line after it, 10 pixels on its row.
    const int top = kq_eng3d_getclippingymin();
    // With round brackets the vector is ten copies of the row top + 10, not a list of two values.
    EXPECT_EQ(kq_render_litrows(), std::vector<int>(10, top + 10));
    // The same line through a camera draws on the centre row.
    const kq_tmatrix identity = {{1, 0, 0, 0, 1, 0, 0, 0, 1}};
    slots({});
    // Slots 0 to 2 are the camera position, 4 to 6 and 7 to 9 the two ends, (-50, 0, 100) and (50,
    // 0, 100). Entry 3 is a filler that the loop skips, because that slot takes the matrix
    // pointer.
    const float line[10] = {0, 0, 0, 0, -50, 0, 100, 50, 0, 100};
    for (int k = 0; k < 10; k++)
        if (k != 3)
            kq_plugin_callbacksetfloatparameter(k, line[k]);
    kq_plugin_callbacksetvoidparameter(3, const_cast<kq_tmatrix *>(&identity));
    ints({{10, 0xffff}});
    EXPECT_EQ(call("kq_render_fastline3d").errors, 0);
    // The ten pixels of the 2D line are still in the buffer, so a count above 10 means the 3D line
    // lit pixels of its own.
    EXPECT_GT(kq_render_litrows().size(), 10u);
}

} // namespace
