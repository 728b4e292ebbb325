/*
 * Checks the script binding of the 3D pipeline at three levels: the registered rows and header
 * text, the thunks called through the plugin callback slots, and a whole script run. A thunk test
 * fills numbered slots, calls a row by name, then reads the result, the output slots and the
 * captured console. For the visibility functions the expected numbers come from a direct engine
 * call with the same arguments, so the two paths are compared rather than the maths fixed. The
 * thunk and script fixtures change global pipeline state, so they save it first and restore it
 * afterwards.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "kq_bindrow.h"
#include "kq_driver.h"
#include "kq_eng3d.h"
#include "kq_eng3d_bind.h"
#include "kq_file.h"
#include "kq_plugin.h"
#include "kq_screen.h"
#include "kq_testbindheader.h"
#include "kq_testbindrows.h"
#include "kq_testfixtures.h"
#include "kq_testhooks.h"
#include "kq_testscript.h"
#include "kq_testzov.h"
#include "kq_zov.h"

namespace {

// The pipeline's functions in their registration order, by result kind.
const std::vector<Group> kGroups = {
    {'i', "ginstall install uninstall switchtowireframe switchtozbuffer getflag begin3d end3d flush screencapture "
          "updatematerial screentomaterial isinstalled isdisplaying getbackgroundcolor setbackgroundcolor "
          "clearscreen getbrightness setbrightness getcontrast setcontrast setclipping getclippingxmin "
          "getclippingxmax getclippingymin getclippingymax getclippingzmax"},
    {'f', "convertscreentorenderx convertscreentorendery convertrendertoscreenx convertrendertoscreeny "
          "getweldingsize"},
    {'i', "setweldingsize getfov setfov"},
    {'f', "getgenericfov"},
    {'i', "rotatepts2d rotateblendpts2d rotatepts2dfix rotateblendpts2dfix rotatepts3d rotatepts3dfix "
          "rotateblendpts3d rotateblendpts3dfix rotatenorm3d rotateblendnorm3d morph3d getspherevisibilitymin "
          "getspherevisibilitymax checkspherevisibility getboxvisibilitymax getboxvisibilitymin "
          "checkboxvisibility checkspheretosphereintersection checkspheretoboxintersection "
          "checkboxtoboxintersection getnbmaterial3d"},
    {'p', "getindexedmaterial3d getnamedmaterial3d"},
    {'i', "getmaterial3dindex getvramusage getcol3dtype setcol3dtype getcol3dactor setcol3dactor getcol3deventbox "
          "setcol3deventbox getcol3dsector setcol3dsector getcol3dobj3d setcol3dobj3d getcol3dface setcol3dface "
          "getcol3dpos setcol3dpos getcol3dnorm setcol3dnorm"},
};

// The rows that refuse a null in their first slots: the material and
// transform blocks, and the camera matrix of the visibility tests.
const std::set<std::string> kGuarded = {
    "kq_eng3d_screencapture",        "kq_eng3d_updatematerial",        "kq_eng3d_screentomaterial",
    "kq_eng3d_rotatepts2d",          "kq_eng3d_rotateblendpts2d",      "kq_eng3d_rotatepts2dfix",
    "kq_eng3d_rotateblendpts2dfix",  "kq_eng3d_rotatepts3d",           "kq_eng3d_rotatepts3dfix",
    "kq_eng3d_rotateblendpts3d",     "kq_eng3d_rotateblendpts3dfix",   "kq_eng3d_rotatenorm3d",
    "kq_eng3d_rotateblendnorm3d",    "kq_eng3d_morph3d",               "kq_eng3d_getspherevisibilitymin",
    "kq_eng3d_getspherevisibilitymax", "kq_eng3d_checkspherevisibility", "kq_eng3d_getboxvisibilitymax",
    "kq_eng3d_getboxvisibilitymin",  "kq_eng3d_checkboxvisibility",    "kq_eng3d_getmaterial3dindex",
};

using kq_eng3d_registry = kq_testbind;

// The expected list is built from kGroups, so adding, moving or retyping a function means editing
// that table and these totals together. The kinds must add up to the whole: 69 int rows, 6 float
// rows and the 2 'p' rows, which count as void results, make 77.
TEST_F(kq_eng3d_registry, importing_all_registers_the_77_names_in_order_with_their_kinds)
{
    const std::vector<Expected> want = kq_testbind_expected("kq_eng3d", kGroups);
    ASSERT_EQ(want.size(), 77u);
    EXPECT_EQ(kq_testbind_count(want, kq_zov_resultint), 69);
    EXPECT_EQ(kq_testbind_count(want, kq_zov_resultfloat), 6);
    EXPECT_EQ(kq_testbind_count(want, kq_zov_resultvoid), 2);
    kq_testbind_checkimportall(kq_eng3d_getbinding, kq_eng3d_ginstall, want);
}

TEST_F(kq_eng3d_registry, answers_its_class_tolvenarkq_and_all_in_any_case_and_nothing_else)
{
    // The refused names sit close to the real one: one letter short of it, or one character
    // longer. A prefix match in either direction would therefore answer where an exact comparison,
    // ignoring case, must not.
    kq_testbind_checkanswers("kq_eng3d", kq_eng3d_ginstall, 77,
                             {"tolvenarkq.kq_render", "tolvenarkq.kq_eng3", "tolvenarkq.kq_eng3d2", ""});
}

using kq_eng3d_header = kq_testbindheader;

TEST_F(kq_eng3d_header, a_fresh_compile_declares_the_written_header)
{
    int n = 0;
    const kq_tzovbinding *table = kq_eng3d_getbinding(&n);
    kq_tzovcompilestate &st = importheader("KQ_Eng3d", kq_eng3d_ginstall);
    kq_testbind_checkheader(st, cls(), *kq_eng3d_getheader(), table, n, {}, nullptr, 0,
                            {"kq_tzov", "kq_tmaterial3d", "kq_teng3drotate", "kq_tmatrix"}, nullptr, nullptr);
    // These samples pin the parameter forms a script author depends on. An rfloat is a slot the
    // thunk writes back, as the sphere's x, y, z and radius are, while a plain float such as
    // camerax is input. A function without arguments ends in "nothing".
    const char *const lines[] = {
        "declareexternfunction int,kq_eng3d_getspherevisibilitymin,float,camerax,float,cameray,float,cameraz,"
        "kq_tmatrix,ptr_tmatrix,rfloat,x,rfloat,y,rfloat,z,rfloat,radius",
        "declareexternfunction kq_tmaterial3d,kq_eng3d_getnamedmaterial3d,string,name",
        "declareexternfunction int,kq_eng3d_morph3d,kq_teng3drotate,ptr_teng3drotate",
        "declareexternfunction float,kq_eng3d_getgenericfov,nothing",
    };
    EXPECT_EQ(kq_testbind_checklines(st, lines), 4);
    kq_filememory_uninstall("m.zov");
}

// ---- thunks through the callback slots ----

constexpr char kq_eng3d_source[] = "kq_eng3d";

// Runs the rows without a script and without installing the pipeline itself. The visibility
// functions depend on the view globals, so the fixture supplies a fixed projection that the thunk
// and the direct call then share.
class kq_eng3d_thunks : public kq_testbindrows<kq_eng3d_getbinding, kq_eng3d_source> {
protected:
    void SetUp() override
    {
        kq_testbind::SetUp();
        // The import has to be chosen before ginstall runs, since registration depends on it; a
        // result other than 1 means the rows were not registered and the tests below would have
        // nothing to call.
        setimport("all", 1);
        ASSERT_EQ(kq_eng3d_ginstall(), 1);
        // The copies are taken before the projection below is written, so TearDown puts back what
        // was there before this test and not the test's own view.
        saved = ptr_teng3d;
        savedview = ptr_teng3dview;
        savedhit = ptr_teng3dcol3dinfo;
        // A projection of its own: centre (320, 240), factor 1 / 256, far 1000.
        ptr_teng3dview.centrex = 320.0f;
        ptr_teng3dview.centrey = 240.0f;
        ptr_teng3dview.genericfov = 1.0f / 256.0f;
        // The clip window is held twice and both forms must describe the same 640 x 480 area: the
        // integer bounds are inclusive, so the last column is 639, while the float edges run to
        // 640 and 480.
        ptr_teng3dview.clipxmin = 0;
        ptr_teng3dview.clipxmax = 639;
        ptr_teng3dview.clipymin = 0;
        ptr_teng3dview.clipymax = 479;
        ptr_teng3dview.clipleft = 0.0f;
        ptr_teng3dview.clipright = 640.0f;
        ptr_teng3dview.cliptop = 0.0f;
        ptr_teng3dview.clipbottom = 480.0f;
        // The far limit is also kept as an integer and as a float; change the two together.
        ptr_teng3dview.farz = 1000;
        ptr_teng3dview.farzf = 1000.0f;
    }
    void TearDown() override
    {
        ptr_teng3d = saved;
        ptr_teng3dview = savedview;
        ptr_teng3dcol3dinfo = savedhit;
        kq_testbind::TearDown();
    }
    kq_teng3d saved;
    kq_teng3dview savedview;
    kq_teng3dcol3dinfo savedhit;
    // Nine entries in three rows of three. With no rotation in it, the camera's axes stay the
    // world's axes, which keeps the coordinates in the tests easy to follow.
    kq_tmatrix identity = {{1, 0, 0, 0, 1, 0, 0, 0, 1}};
};

// Walks the real table and picks out the names in kGuarded, so a misspelt name in that set shows
// up as a count below 21 rather than passing unnoticed.
TEST_F(kq_eng3d_thunks, a_null_block_material_or_matrix_is_reported_with_its_own_line_and_gives_zero)
{
    int n = 0;
    const kq_tzovbinding *table = kq_eng3d_getbinding(&n);
    std::set<std::string> lines;
    int refused = 0;
    kq_testhooks hooks(capture);
    for (int i = 0; i < n; i++) {
        if (kGuarded.count(table[i].name) == 0)
            continue;
        // Sizes that would be copied, and a sphere whose outputs must stay.
        slots({nullptr, nullptr, nullptr, nullptr});
        // Four null slots cover both layouts: blocks and buffers come first, while the visibility
        // functions take three camera floats and have their matrix in slot 3. The sizes of 4 are
        // valid for a screen capture, so there the null is the reason for the refusal.
        ints({{1, 4}, {2, 4}});
        setfloats(4, {11.0f, 12.0f, 13.0f, 14.0f});
        const kq_tbindoutcome o = call(table[i].name);
        EXPECT_EQ(o.result, 0) << table[i].name;
        ASSERT_EQ(o.errors, 1) << table[i].name;
        // Entry 4 of the report carries the source line. Collected in a set, two rows reporting
        // the same line would collapse into one and leave 20 instead of 21.
        lines.insert(capture.console[4]);
        // Matches the min, max and check rows of the sphere. Slots 4 to 7 hold its position and
        // radius, and a refused call must return before any write-back, so 11 to 14 have to
        // survive.
        if (std::string(table[i].name).find("spherevisibility") != std::string::npos) {
            EXPECT_EQ(floats(4, 4), (std::vector<float>{11.0f, 12.0f, 13.0f, 14.0f})) << table[i].name;
        }
        refused++;
    }
    EXPECT_EQ(refused, 21);
    EXPECT_EQ(lines.size(), 21u) << "each row reports its own line";
}

TEST_F(kq_eng3d_thunks, pixel_copies_refuse_a_null_buffer_and_a_size_below_one)
{
    kq_testhooks hooks(capture);
    kq_tmaterial3d material{};
    uint16_t pixels[16] = {};
    struct Case {
        void *pixels;
        int width, height;
    };
    // Every case has a single bad argument, so no other check can hide the one being tested. The
    // smallest int is written as a subtraction because 2147483648 does not fit an int. It also
    // defeats a test on the product alone: -2147483648 x 4 wraps to 0 in 32 bits.
    const Case cases[] = {{nullptr, 4, 4}, {pixels, 0, 4}, {pixels, 4, -1}, {pixels, -2147483647 - 1, 4}};
    for (const Case &c : cases) {
        slots({c.pixels});
        ints({{1, c.width}, {2, c.height}});
        EXPECT_EQ(call("kq_eng3d_screencapture").errors, 1) << c.width << " x " << c.height;
        // The same buffer and sizes move up by one slot here, because the material takes slot 0.
        // The material is a real object, which leaves the buffer or the size as the cause of the
        // error.
        slots({&material, c.pixels});
        ints({{2, c.width}, {3, c.height}});
        EXPECT_EQ(call("kq_eng3d_updatematerial").errors, 1) << c.width << " x " << c.height;
    }
}

// Position and radius are both input and output, so the thunk has to load slots 4 to 7 before the
// call and store them after it. Starting from zeros instead would give other numbers than the
// direct call.
TEST_F(kq_eng3d_thunks, the_sphere_outputs_are_read_first_and_written_back_as_the_call_leaves_them)
{
    kq_testhooks hooks(capture);
    for (const char *name : {"kq_eng3d_getspherevisibilitymin", "kq_eng3d_getspherevisibilitymax"}) {
        slots({});
        setfloats(0, {0.0f, 0.0f, -100.0f});
        kq_plugin_callbacksetvoidparameter(3, &identity);
        setfloats(4, {20.0f, -10.0f, 100.0f, 5.0f});
        EXPECT_EQ(call(name).errors, 0) << name;
        float x = 20.0f, y = -10.0f, z = 100.0f, r = 5.0f;
        // The last letter picks the matching direct call: "min" ends in n, "max" in x.
        if (std::string(name).back() == 'n')
            kq_eng3d_getspherevisibilitymin(0, 0, -100, &identity, &x, &y, &z, &r);
        else
            kq_eng3d_getspherevisibilitymax(0, 0, -100, &identity, &x, &y, &z, &r);
        EXPECT_EQ(floats(4, 4), (std::vector<float>{x, y, z, r})) << name;
        // Keeps the comparison above meaningful. If the engine left the sphere unchanged, a thunk
        // that never wrote anything back would pass as well.
        EXPECT_NE(floats(4, 4), (std::vector<float>{20.0f, -10.0f, 100.0f, 5.0f})) << name << " moved";
    }
}

TEST_F(kq_eng3d_thunks, the_box_bounds_are_written_back_and_the_checks_give_the_result_word)
{
    kq_testhooks hooks(capture);
    for (const char *name : {"kq_eng3d_getboxvisibilitymax", "kq_eng3d_getboxvisibilitymin"}) {
        slots({});
        setfloats(0, {0.0f, 0.0f, 0.0f});
        kq_plugin_callbacksetvoidparameter(3, &identity);
        setfloats(4, {10.0f, 0.0f, 200.0f, 5.0f, 6.0f, 7.0f});
        // Slots 4 to 9 are the box and slots 10 to 15 its six bounds. The bounds start at -1 while
        // the direct call's array starts at 0, so a bound that neither path wrote would show as a
        // difference.
        setfloats(10, {-1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f});
        EXPECT_EQ(call(name).errors, 0) << name;
        float b[6] = {};
        if (std::string(name).back() == 'x')
            kq_eng3d_getboxvisibilitymax(0, 0, 0, &identity, 10, 0, 200, 5, 6, 7, &b[0], &b[1], &b[2], &b[3], &b[4],
                                         &b[5]);
        else
            kq_eng3d_getboxvisibilitymin(0, 0, 0, &identity, 10, 0, 200, 5, 6, 7, &b[0], &b[1], &b[2], &b[3], &b[4],
                                         &b[5]);
        EXPECT_EQ(floats(10, 6), std::vector<float>(b, b + 6)) << name;
    }
    slots({});
    setfloats(0, {0.0f, 0.0f, 0.0f});
    kq_plugin_callbacksetvoidparameter(3, &identity);
    // The camera and matrix stay in slots 0 to 3 for the four checks that follow; the later cases
    // replace the values from slot 4 on. A row that wrote into its input slots would upset the
    // next call.
    setfloats(4, {0.0f, 0.0f, 200.0f, 5.0f});
    EXPECT_EQ(call("kq_eng3d_checkspherevisibility").result,
              kq_eng3d_checkspherevisibility(0, 0, 0, &identity, 0, 0, 200, 5));
    EXPECT_EQ(call("kq_eng3d_checkspherevisibility").result, kq_eng3d_visible);
    setfloats(4, {0.0f, 0.0f, -200.0f, 5.0f});
    EXPECT_EQ(call("kq_eng3d_checkspherevisibility").result, 0) << "behind the camera";
    // The box check reads six floats from slot 4 where the sphere check reads four, so the three
    // sizes take slots 7 to 9.
    setfloats(4, {0.0f, 0.0f, 200.0f, 5.0f, 5.0f, 5.0f});
    EXPECT_EQ(call("kq_eng3d_checkboxvisibility").result, kq_eng3d_visible);
}

TEST_F(kq_eng3d_thunks, the_last_hit_and_the_background_are_written_back_without_being_read)
{
    kq_testhooks hooks(capture);
        slots({});
    setfloats(0, {1.5f, -2.0f, 3.25f});
    EXPECT_EQ(call("kq_eng3d_setcol3dpos").result, 0);
    setfloats(0, {0.0f, 1.0f, 0.0f});
    EXPECT_EQ(call("kq_eng3d_setcol3dnorm").result, 0);
    // Setter and getter use the same slots 0 to 2. Without the nines, the values left by an
    // earlier setter could pass for a write-back; the same holds for the -1 values before the
    // background is read.
    setfloats(0, {9.0f, 9.0f, 9.0f});
    call("kq_eng3d_getcol3dpos");
    EXPECT_EQ(floats(0, 3), (std::vector<float>{1.5f, -2.0f, 3.25f}));
    call("kq_eng3d_getcol3dnorm");
    EXPECT_EQ(floats(0, 3), (std::vector<float>{0.0f, 1.0f, 0.0f}));
    ints({{0, 10}, {1, 20}, {2, 30}});
    call("kq_eng3d_setbackgroundcolor");
    ints({{0, -1}, {1, -1}, {2, -1}});
    call("kq_eng3d_getbackgroundcolor");
    EXPECT_EQ(kq_plugin_callbackgetintparameter(0), 10);
    EXPECT_EQ(kq_plugin_callbackgetintparameter(1), 20);
    EXPECT_EQ(kq_plugin_callbackgetintparameter(2), 30);
    ints({{0, 6}});
    call("kq_eng3d_setcol3dtype");
    EXPECT_EQ(call("kq_eng3d_getcol3dtype").result, 6);
    EXPECT_TRUE(capture.console.empty()) << testing::PrintToString(capture.console);
}

TEST_F(kq_eng3d_thunks, an_unknown_material_name_gives_null_and_a_transform_block_runs_its_kernel)
{
    kq_testhooks hooks(capture);
    char name[] = "nothere";
    slots({name});
    EXPECT_EQ(call("kq_eng3d_getnamedmaterial3d").result, 0);
    // A pointer row reports a failed lookup as 0 and not as an error, so a script has to test the
    // result itself. 5000 is an index with no material behind it.
    ints({{0, 5000}});
    EXPECT_EQ(call("kq_eng3d_getindexedmaterial3d").result, 0);
    // morph3d: source = camera + (projected - camera) x factor.
    kq_tvector3 camera = {0, 0, 0};
    // Worked through for x: 0 + (2 - 0) x 0.5 = 1; y and z give 2 and 3 the same way. Despite its
    // name, source is the output here, which is why it starts at zero.
    kq_tvector3 projected = {2, 4, 6};
    kq_tvector3 source = {};
    kq_teng3drotate block{};
    block.count = 1;
    block.camera = &camera;
    block.projected = &projected;
    block.source = &source;
    block.factor = 0.5f;
    slots({&block});
    EXPECT_EQ(call("kq_eng3d_morph3d").errors, 0);
    EXPECT_EQ((std::vector<float>{source.x, source.y, source.z}), (std::vector<float>{1, 2, 3}));
}

// ---- from a script ----

// The pipeline installed in a 640 x 480 console mode.
class kq_eng3d_script : public kq_testbind {
protected:
    // The order matters: the driver is started and made the plugin, then the mode list is emptied
    // and given one 640 x 480 entry, then that mode is set, and last the pipeline is installed on
    // it. The globals are saved just before the install, so the copies hold the state without a
    // pipeline.
    void SetUp() override
    {
        kq_testbind::SetUp();
        kq_driver_setexternplugin(kq_driver_start(nullptr, 4 * 1024 * 1024, nullptr));
        kq_screen_freemode();
        kq_screen_insertmode(640, 480, 16, 0, nullptr, nullptr, "console");
        kq_screen_setmode(640, 480, 16, -1, "console");
        saved = ptr_teng3d;
        savedview = ptr_teng3dview;
        savedhit = ptr_teng3dcol3dinfo;
        kq_eng3d_install(0, 100);
    }
    void TearDown() override
    {
        // Uninstall comes first, while the globals still describe the installed pipeline; with the
        // saved copies already back it would work on the wrong state. The screen is taken down
        // after that.
        kq_eng3d_uninstall();
        ptr_teng3d = saved;
        ptr_teng3dview = savedview;
        ptr_teng3dcol3dinfo = savedhit;
        kq_screen_freemode();
        kq_screen_deallocbuffer();
        ptr_tscreenbase = kq_tscreenbase{};
        kq_testbind::TearDown();
    }
    kq_teng3d saved;
    kq_teng3dview savedview;
    kq_teng3dcol3dinfo savedhit;
};

TEST_F(kq_eng3d_script, clipping_write_backs_and_a_null_block_from_a_script)
{
    kq_testhooks hooks(capture);
    {
        kq_testscript s("eng3d_clipping.zov");
        ASSERT_NE(s.cls, nullptr);
        // Drops whatever loading the script printed, so the five lines counted below belong to the
        // run alone.
        capture.console.clear();
        s.run();
        // 70000 is above 65535, so a far limit squeezed into 16 bits on its way in or out would
        // come back as 4464. The maxima 639 and 479 are the last pixel of the mode, one less than
        // its size.
        EXPECT_EQ(s.named("zmax").value.i, 70000);
        EXPECT_EQ(s.named("xmax").value.i, 639);
        EXPECT_EQ(s.named("ymax").value.i, 479);
        EXPECT_EQ(s.named("red").value.i, 10);
        EXPECT_EQ(s.named("green").value.i, 20);
        EXPECT_EQ(s.named("blue").value.i, 30);
        EXPECT_FLOAT_EQ(s.named("px").value.f, 1.5f);
        EXPECT_FLOAT_EQ(s.named("py").value.f, -2.0f);
        EXPECT_FLOAT_EQ(s.named("pz").value.f, 3.25f);
        EXPECT_FLOAT_EQ(s.named("ny").value.f, 1.0f);
        // The script passes a null block to the morph row: it gets 0 and one five-line report,
        // whose fourth line names the module.
        EXPECT_EQ(s.named("morphed").value.i, 0);
        ASSERT_EQ(capture.console.size(), 5u) << testing::PrintToString(capture.console);
        EXPECT_EQ(capture.console[0], "Zov execution error detected:");
        EXPECT_EQ(capture.console[3], "  Error C file:\"kq_eng3d\"");
    }
    // The script object is gone by now. The limit it set belongs to the pipeline and remains until
    // something changes it.
    EXPECT_EQ(kq_eng3d_getclippingzmax(), 70000);
}

} // namespace
