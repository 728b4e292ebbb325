/*
 * Tests the script bindings of the cursor and of the scrolling text together, since both follow
 * the same pattern. The registry and header tests are parameterized over a small table of modules,
 * and two further tests check chosen declarations as written. The script tests then draw the same
 * picture twice, once from a script and once by direct calls, and compare the pixels. For that the
 * second drawing has to start from the same state, so the screen is cleared or a new target is
 * made, and the clock is held where time matters.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "kq_bitmap.h"
#include "kq_cursor.h"
#include "kq_cursor_bind.h"
#include "kq_driver.h"
#include "kq_font_bind.h"
#include "kq_sys.h"
#include "kq_font.h"
#include "kq_plugin.h"
#include "kq_screen.h"
#include "kq_scrolltext.h"
#include "kq_scrolltext_bind.h"
#include "kq_stringarray.h"
#include "kq_testbindheader.h"
#include "kq_testfixtures.h"
#include "kq_testhooks.h"
#include "kq_testhost.h"
#include "kq_testscript.h"
#include "kq_testzov.h"
#include "kq_zov.h"

namespace {

// One row of test parameters: what a module registers and how to reach it. The name serves both as
// the import name and as the prefix of its functions.
struct Module {
    const char *name;
    int (*ginstall)();
    const kq_tzovbinding *(*getbinding)(int *count);
    const char *words;  // every name after the prefix, in registration order
    // Names that are not listed here are expected to have an int result, so an empty list means
    // that the whole module returns int.
    const char *floats; // the names registered with a float result
};

// The test library prints a parameter with this operator, so a failing case shows the module's
// name instead of the raw bytes of the struct.
std::ostream &operator<<(std::ostream &os, const Module &m)
{
    return os << m.name;
}

// The words must stand in the order of the binding table, because the check compares them row by
// row. A function added to a module has to be added here at the same place.
const Module kModules[] = {
    {"kq_cursor", kq_cursor_ginstall, kq_cursor_getbinding,
     "ginstall install uninstall free insert enable disable enabledisplay disabledisplay isenabled "
     "isdisplayenabled getnbcursor getcurrent enablecontrolmode disablecontrolmode iscontrolmodeenabled "
     "setcurrent getposx getposy setpos getpos3d display manage",
     "getposx getposy"},
    {"kq_scrolltext", kq_scrolltext_ginstall, kq_scrolltext_getbinding,
     "ginstall install uninstall settype setfont setviewport inserttitlelocaleid inserttitlestr "
     "inserttitleunicode inserttextlocaleid inserttextstr inserttextunicode enable disable isenabled restart "
     "haslooped display",
     ""},
};

// Splits at white space, so the line breaks and double blanks of the lists above do not matter,
// and an empty text gives an empty list.
std::vector<std::string> split(const char *text)
{
    std::istringstream in(text);
    std::vector<std::string> r;
    for (std::string w; in >> w;)
        r.push_back(w);
    return r;
}

class kq_cursorscroll_registry : public kq_testbind, public ::testing::WithParamInterface<Module> {};

// Builds the expected rows from the word lists and compares them with both the module's table and
// the registry. The null in slot 0 stands for the class argument, which the install must accept.
TEST_P(kq_cursorscroll_registry, importing_all_with_a_null_class_registers_the_names_in_order_with_their_kinds)
{
    const Module &m = GetParam();
    const std::vector<std::string> words = split(m.words), floats = split(m.floats);
    int n = 0;
    const kq_tzovbinding *table = m.getbinding(&n);
    setimport("all", 1);
    kq_plugin_callbacksetvoidparameter(0, nullptr);
    ASSERT_EQ(m.ginstall(), 1);
    std::vector<Expected> want;
    for (const std::string &w : words) {
        // For the cursor, getposx is in the float list and gets the float kind, while setpos is
        // not and gets int.
        const bool isfloat = std::find(floats.begin(), floats.end(), w) != floats.end();
        want.push_back({std::string(m.name) + "_" + w, isfloat ? kq_zov_resultfloat : kq_zov_resultint});
    }
    kq_testbind_checkregistered(table, n, want);
}

TEST_P(kq_cursorscroll_registry, answers_its_class_in_any_case_and_no_other)
{
    const Module &m = GetParam();
    int n = 0;
    m.getbinding(&n);
    // The count comes from the module's own table, since the order and the names are already
    // checked in the test above. The refused names are another class and the cursor's name with
    // one letter more.
    kq_testbind_checkanswers(m.name, m.ginstall, n, {"tolvenarkq.kq_bitmap", "tolvenarkq.kq_cursors"});
}

// Runs the registry tests once for each row of the module table; a new row is picked up without
// further changes.
INSTANTIATE_TEST_SUITE_P(modules, kq_cursorscroll_registry, ::testing::ValuesIn(kModules));

class kq_cursorscroll_header : public kq_testbindheader, public ::testing::WithParamInterface<Module> {};

TEST_P(kq_cursorscroll_header, a_fresh_compile_importing_the_module_declares_exactly_its_table)
{
    const Module &m = GetParam();
    int n = 0;
    const kq_tzovbinding *table = m.getbinding(&n);
    kq_tzovcompilestate &st = importheader(m.name, m.ginstall);
    // Has to stop the test when it fails, because the loop below reads the compile state at each
    // index of the table.
    ASSERT_EQ(st.nbfunction, n);
    for (int i = 0; i < n; i++) {
        EXPECT_STREQ(kq_stringarray_getstring(st.functionnames, i), table[i].name);
        // The table counts one word more than the function has parameters, hence the minus one.
        EXPECT_EQ(st.functions[i].nbparam, table[i].nbword - 1) << table[i].name;
    }
    kq_filememory_uninstall("m.zov");
}

INSTANTIATE_TEST_SUITE_P(modules, kq_cursorscroll_header, ::testing::ValuesIn(kModules));

using kq_cursorscroll_written = kq_testbindheader;

// The header as written out: its handle types in order, its class, every
// row declared once in the table's order, and these lines as they read.
TEST_F(kq_cursorscroll_written, the_cursor_header_declares_the_bitmap_type_and_named_parameters)
{
    int n = 0;
    const kq_tzovbinding *table = kq_cursor_getbinding(&n);
    kq_tzovcompilestate &st = importheader("kq_cursor", kq_cursor_ginstall);
    // The null and 0 after the empty list say that this header has no constants, and the two nulls
    // at the end that it declares no class and no handle type of its own.
    kq_testbind_checkheader(st, cls(), *kq_cursor_getheader(), table, n, {}, nullptr, 0,
                            {"kq_tbitmap"}, nullptr, nullptr);
    // The second and third literals join into one string, so the array holds seven lines. They
    // cover a handle with mixed parameters, a float result, and rfloat for the values that
    // getpos3d writes back.
    const char *const lines[] = {
        "declareexternfunction int,kq_cursor_ginstall,nothing",
        "declareexternfunction int,kq_cursor_insert,kq_tbitmap,ptr_tbitmap,string,materialname,float,sizex,float,"
        "sizey,float,hotx,float,hoty,int,mode",
        "declareexternfunction int,kq_cursor_iscontrolmodeenabled,int,mask",
        "declareexternfunction float,kq_cursor_getposx,int,index",
        "declareexternfunction int,kq_cursor_setpos,int,index,float,x,float,y",
        "declareexternfunction int,kq_cursor_getpos3d,int,index,rfloat,x,rfloat,y,rfloat,z",
        "declareexternfunction int,kq_cursor_manage,nothing",
    };
    kq_testbind_checklines(st, lines);
    kq_filememory_uninstall("m.zov");
}

// The header as written out: its handle types in order, its class, every
// row declared once in the table's order, and these lines as they read.
TEST_F(kq_cursorscroll_written, the_scroll_header_declares_the_font_type_and_named_parameters)
{
    int n = 0;
    const kq_tzovbinding *table = kq_scrolltext_getbinding(&n);
    kq_tzovcompilestate &st = importheader("kq_scrolltext", kq_scrolltext_ginstall);
    // The font is the only handle type here, because setfont is given two of them.
    kq_testbind_checkheader(st, cls(), *kq_scrolltext_getheader(), table, n, {}, nullptr, 0,
                            {"kq_tfont"}, nullptr, nullptr);
    // The plain text is declared as string but the unicode text as void, a bare pointer, so a
    // script has to pass the two differently.
    const char *const lines[] = {
        "declareexternfunction int,kq_scrolltext_ginstall,nothing",
        "declareexternfunction int,kq_scrolltext_setfont,kq_tfont,titlefont,kq_tfont,textfont",
        "declareexternfunction int,kq_scrolltext_setviewport,float,x,float,y,float,w,float,h",
        "declareexternfunction int,kq_scrolltext_inserttitlestr,string,text",
        "declareexternfunction int,kq_scrolltext_inserttextunicode,void,text",
        "declareexternfunction int,kq_scrolltext_haslooped,nothing",
    };
    kq_testbind_checklines(st, lines);
    kq_filememory_uninstall("m.zov");
}

// A started driver in a 640 x 480 console mode with the registry, as a
// game's script sees it.
class kq_cursorscroll_script : public ::testing::Test {
protected:
    kq_ttestcapture capture;
    // Declared after the capture it is given, so it is also destroyed before it.
    std::unique_ptr<kq_testhost> host;
    // The order matters: the host comes first, then the driver, then the screen mode, and the
    // registry last. The buffer is tested because the script tests read its pixels directly.
    void SetUp() override
    {
        host = std::make_unique<kq_testhost>(capture, 100);
        kq_driver_setexternplugin(kq_driver_start(nullptr, 16 * 1024 * 1024, nullptr));
        kq_screen_setmode(640, 480, 16, -1, "console");
        ASSERT_NE(kq_screen_getbuffer(), nullptr);
        kq_plugin_install();
        kq_zov_setdebugstate(0);
    }
    // Takes things down in the reverse order, with the driver stopped while the host still exists.
    // The global screen state is then set back to its defaults, so that the next test does not see
    // this mode.
    void TearDown() override
    {
        kq_cursor_uninstall();
        kq_plugin_uninstall();
        kq_zov_setdebugstate(0);
        kq_driver_stop(kq_driver_getexternplugin());
        host.reset();
        ptr_tscreenbase = kq_tscreenbase{};
    }
    // Returns a copy, which later drawing cannot change. The size and the 16 bit pixel type must
    // match the mode chosen in SetUp.
    static std::vector<uint16_t> buffer()
    {
        return {kq_screen_getbuffer(), kq_screen_getbuffer() + 640 * 480};
    }
};

TEST_F(kq_cursorscroll_script, a_cursor_driven_from_a_script_draws_the_frame_the_direct_calls_draw)
{
    kq_screen_clear();
    {
        kq_testscript s("cursor_scroll.zov");
        ASSERT_EQ(s.run(), 0) << testing::PrintToString(capture.console);
        // 100.5 and 50.25 have exact binary forms, so the floats can be compared for equality.
        EXPECT_EQ(s.named("x").value.f, 100.5f);
        EXPECT_EQ(s.named("y").value.f, 50.25f);
        EXPECT_EQ(s.named("count").value.i, 1);
        EXPECT_EQ(s.named("set").value.i, 0);
        EXPECT_EQ(s.named("current").value.i, 0);
        EXPECT_EQ(s.named("any").value.i, 1);
        // No level: the point under the cursor is the origin.
        EXPECT_EQ(s.named("px").value.f, 0.0f);
        EXPECT_EQ(s.named("py").value.f, 0.0f);
        EXPECT_EQ(s.named("pz").value.f, 0.0f);
        EXPECT_EQ(s.named("enabled").value.i, 1);
        EXPECT_EQ(s.named("looped").value.i, 0);
    }
    // Copied before the screen is cleared for the second drawing; afterwards the script's frame
    // would be lost.
    const std::vector<uint16_t> scripted = buffer();
    kq_screen_clear();
    // From here the cursor is set up again by direct calls, with the same position that the script
    // reported above.
    kq_cursor_install();
    kq_tbitmap *b = kq_bitmap_create("pointer", 8, 6, 16);
    kq_bitmap_drawbox(b, 1, 1, 5, 3, 255, 200, 100, 50, 0, 256, 256, 256, 256);
    kq_cursor_insert(b, "none", 16, 12, 2, 3, 0);
    kq_cursor_enabledisplay();
    kq_cursor_setpos(0, 100.5f, 50.25f);
    kq_cursor_display();
    EXPECT_TRUE(scripted == buffer());
    // Two blank screens would also compare equal, so at least one of the 307200 pixels must differ
    // from 0.
    EXPECT_NE(std::count(scripted.begin(), scripted.end(), uint16_t(0)), 640 * 480) << "something was drawn";
    // The null title font was refused with the module's name.
    bool reported = false;
    // Looks for the module's name in any line, because the place of the report among the console
    // output is not fixed here.
    for (const std::string &l : capture.console)
        reported = reported || l.find("kq_scrolltext") != std::string::npos;
    EXPECT_TRUE(reported) << testing::PrintToString(capture.console);
}

TEST_F(kq_cursorscroll_script, credits_rolled_from_a_script_draw_the_picture_the_direct_calls_draw)
{
    // The clock is held at one value for both runs, since the place of the scrolling lines may
    // depend on it. It is released with 0 before the final checks.
    kq_sys_forcetimer(3000);
    kq_tbitmap *scripted = nullptr;
    {
        kq_testscript s("scroll_frame.zov");
        ASSERT_EQ(s.run(), 0) << testing::PrintToString(capture.console);
        EXPECT_EQ(s.named("looped").value.i, 0);
        // The script hands its target bitmap over through a variable. The test copies the pixels
        // and then frees the bitmap itself.
        scripted = static_cast<kq_tbitmap *>(s.named("target").value.p);
    }
    ASSERT_NE(scripted, nullptr);
    const std::vector<uint8_t> got(scripted->picture, scripted->picture + scripted->size);
    kq_font_uninstall();
    kq_bitmap_free(scripted);

    kq_font_install();
    kq_tbitmap *sheet = kq_bitmap_create("s", 64, 32, 32);
    // The sheet is filled with one colour and gets a smaller box of another, so that drawn letters
    // show up in the target.
    kq_bitmap_drawbox(sheet, 0, 0, 64, 32, 255, 200, 100, 50, 0, 256, 256, 256, 256);
    kq_bitmap_drawbox(sheet, 3, 3, 5, 5, 255, 20, 220, 90, 0, 256, 256, 256, 256);
    // The 64 by 32 sheet has room for 8 times 4, or 32, cells of 8 by 8, which is enough for the
    // 26 letters from a.
    kq_tfont *title = kq_font_new("title", sheet, nullptr, "none", 'a', 26, 8, 8, 0, 0, 8, kq_font_typefixed);
    kq_tbitmap *target = kq_bitmap_create("t", 256, 256, 32);
    // Sends the text into the bitmap instead of the screen, so the result can be read from its
    // picture.
    kq_font_settarget(target);
    kq_scrolltext_install();
    kq_scrolltext_setfont(title, title);
    kq_scrolltext_inserttitlestr("abc");
    kq_scrolltext_inserttextstr("cab");
    kq_scrolltext_display();
    kq_scrolltext_display();
    kq_scrolltext_uninstall();
    // Copied while the target still exists. The fonts are uninstalled before the target is freed,
    // as they were told to draw into it.
    const std::vector<uint8_t> want(target->picture, target->picture + target->size);
    kq_font_uninstall();
    kq_bitmap_free(target);
    kq_sys_forcetimer(0);
    EXPECT_TRUE(got == want);
    // Guards against two empty pictures that match: not all bytes of the target may be 0.
    EXPECT_NE(std::count(want.begin(), want.end(), uint8_t(0)), static_cast<long>(want.size())) << "lines were drawn";
}

} // namespace
