/*
 * Checks the font functions as scripts reach them: which names are registered, what a compile
 * declares for them, and what each call does with its slots. The expected names stand in kGroups,
 * and the binding table is compared with them and with the compiled header. The thunk tests share
 * one proportional font on a small generated sheet, made in SetUp after the import. They fill the
 * callback slots, run a row according to its result kind, and compare with the plain kq_font_
 * calls.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "kq_bitmap.h"
#include "kq_file.h"
#include "kq_font.h"
#include "kq_font_bind.h"
#include "kq_plugin.h"
#include "kq_stringarray.h"
#include "kq_testbindheader.h"
#include "kq_testfixtures.h"
#include "kq_testhooks.h"
#include "kq_testzov.h"
#include "kq_xarray.h"
#include "kq_zov.h"
#include "kq_zovsource.h"

namespace {

// What the fonts register, in their order.
const std::vector<Group> kGroups = {
    {'f', "getscreensizex getscreensizey pixeltoscreenx pixeltoscreeny screentopixelx screentopixely getdepth "
          "getitalicoffset"},
    {'p', "getparentclass new getlinkedfont getindexedfont getnamedfont getnextfont getfontname getbitmap gettarget"},
    {'i', "ginstall setparentclass install uninstall free addref getref linkfont unlinkfont getnblinkedfont getnbfont "
          "setfontname gettype setbitmap getmaterial setmaterial settarget getstartchar getnbchar getmaterialindex "
          "getcharsizex getcharsizey setscreensize getproportionnalstartx setproportionnalstartx "
          "getproportionnalsizex setproportionnalsizex getspacesizex setspacesizex getspacesizey setspacesizey "
          "getseparator setseparator setdepth setitalicoffset getsymbolspacing setsymbolspacing geteffecttablesize "
          "seteffecttablesize enableeffecttable disableeffecttable seteffecttablecell getnbcharx strprint "
          "unicodeprint strprintwrap unicodeprintwrap strgettextsize unicodegettextsize strgetwrapnbline "
          "unicodegetwrapnbline"}};

// The rows that take no font first: a null argument 0 is no error there.
const char kUnchecked[] = "kq_font_getdepth kq_font_getitalicoffset kq_font_new kq_font_getindexedfont "
                          "kq_font_getnamedfont kq_font_gettarget kq_font_ginstall kq_font_install "
                          "kq_font_uninstall kq_font_getnbfont kq_font_setdepth kq_font_setitalicoffset "
                          "kq_font_geteffecttablesize kq_font_seteffecttablesize kq_font_enableeffecttable "
                          "kq_font_disableeffecttable kq_font_seteffecttablecell";

bool unchecked(const std::string &name)
{
    // The list is split at blanks and compared word by word, so a name that is only part of a
    // longer one does not match. Its 17 names are the 17 taken off in the null test below.
    std::istringstream in(kUnchecked);
    for (std::string w; in >> w;)
        if (w == name)
            return true;
    return false;
}

using kq_font_registry = kq_plugin_registry;

TEST_F(kq_font_registry, importing_all_with_a_null_class_registers_exactly_the_listed_names)
{
    const std::vector<Expected> want = kq_testbind_expected("kq_font", kGroups);
    // Checks the expected list itself first: a name lost from kGroups shows here and not as a
    // puzzling mismatch in the table.
    ASSERT_EQ(want.size(), 68u);
    int n = 0;
    const kq_tzovbinding *table = kq_font_getbinding(&n);
    ASSERT_EQ(n, 68);
    setimport("all", 1);
    ASSERT_EQ(kq_font_ginstall(), 1);
    kq_testbind_checkregistered(table, n, want);
    int kinds[4] = {};
    // The result kind is used as an index, so the kinds must stay below 4. The three totals
    // checked next, 51 + 9 + 8, add up to 68, which leaves no row of another kind.
    for (int i = 0; i < n; i++)
        kinds[table[i].result]++;
    EXPECT_EQ(kinds[kq_zov_resultint], 51);
    // Handles and strings both count as void here: the nine include kq_font_getfontname next to
    // rows that return fonts and bitmaps.
    EXPECT_EQ(kinds[kq_zov_resultvoid], 9);
    EXPECT_EQ(kinds[kq_zov_resultfloat], 8);
}

TEST_F(kq_font_registry, answers_its_class_tolvenarkq_and_all_in_any_case_and_nothing_else)
{
    kq_testbind_checkanswers("kq_font", kq_font_ginstall, 68,
                             {"tolvenarkq.kq_bitmap", "tolvenarkq.kq_screen", "tolvenarkq.kq_fontx"});
}

// ---- the packed header ----

using kq_font_header = kq_testbindheader;

TEST_F(kq_font_header, a_fresh_compile_importing_the_fonts_declares_exactly_their_table)
{
    int n = 0;
    const kq_tzovbinding *table = kq_font_getbinding(&n);
    kq_tzovcompilestate &st = importheader("kq_font", kq_font_ginstall);
    // Equality with n shows that the import declared the font rows and nothing else. It is an
    // ASSERT because the loop uses the same index in both tables.
    ASSERT_EQ(st.nbfunction, n);
    for (int i = 0; i < n; i++) {
        EXPECT_STREQ(kq_stringarray_getstring(st.functionnames, i), table[i].name);
        EXPECT_EQ(kq_zov_getfunctioncalltype(cls(), table[i].name), 2) << table[i].name;
        // Word 0 of a row is its return type and the remaining words are its parameters, which is
        // why nbparam is compared with nbword - 1.
        const std::string word = table[i].words[0];
        const int type = kq_zov_getfunctiontype(cls(), table[i].name);
        // A function declared as nothing has a negative type, and only such a function may have
        // one. Its row still uses the int kind, so the type has to come from the word and not from
        // the result field.
        EXPECT_EQ(type < 0, word == "nothing") << table[i].name;
        if (word == "float") {
            EXPECT_EQ(type, kq_zov_typefloat) << table[i].name;
        }
        EXPECT_EQ(st.functions[i].nbparam, table[i].nbword - 1) << table[i].name;
    }
    int t = kq_stringarray_getstringindexcase(st.typenames, "kq_tfont");
    // The index must be valid before it is used to fetch a cell, and a missing type has to stop
    // the test here.
    ASSERT_GE(t, 0);
    EXPECT_EQ(static_cast<kq_tzovtype *>(kq_xarray_getcell(st.types, t, 0))->size, 8);
    ASSERT_EQ(kq_stringarray_getnbstring(st.classtypenames), 1);
    // The two lists run in parallel: entry 0 says that the script class kq_font stands for the
    // handle type kq_tfont.
    EXPECT_STREQ(kq_stringarray_getstring(st.classtypenames, 0), "kq_font");
    EXPECT_STREQ(kq_stringarray_getstring(st.classtypevalues, 0), "kq_tfont");
    kq_filememory_uninstall("m.zov");
}

// The header as written out: its handle types in order, its class, every
// row declared once in the table's order, and these lines as they read.
TEST_F(kq_font_header, the_written_header_declares_its_types_its_class_and_named_parameters)
{
    int n = 0;
    const kq_tzovbinding *table = kq_font_getbinding(&n);
    kq_tzovcompilestate &st = importheader("kq_font", kq_font_ginstall);
    kq_testbind_checkheader(st, cls(), *kq_font_getheader(), table, n, {}, nullptr, 0,
                            {"kq_tdeleteparentclass", "kq_tbitmap", "kq_tfont"}, "kq_font", "kq_tfont");
    // A sample of rows with different shapes: float, string, handle and no result, no parameter at
    // all, and the longest list. Parameter names are part of the text, so renaming one in the
    // header needs a change here too.
    const char *const lines[] = {
        "declareexternfunction float,kq_font_pixeltoscreenx,kq_tfont,ptr_tfont,float,pixel",
        "declareexternfunction float,kq_font_getdepth,nothing",
        "declareexternfunction kq_tfont,kq_font_new,string,name,kq_tbitmap,ptr_tbitmap,void,world,string,"
        "materialname,int,startchar,int,nbchar,int,charsizex,int,charsizey,float,screensizex,float,screensizey,int,"
        "nbcharx,int,type",
        "declareexternfunction kq_tfont,kq_font_getnamedfont,string,name",
        "declareexternfunction string,kq_font_getfontname,kq_tfont,ptr_tfont",
        "declareexternfunction kq_tbitmap,kq_font_gettarget,nothing",
        "declareexternfunction int,kq_font_setparentclass,kq_tfont,ptr_tfont,void,parentclass,"
        "kq_tdeleteparentclass,deleteparentclass",
        "declareexternfunction nothing,kq_font_install,nothing",
        "declareexternfunction nothing,kq_font_linkfont,kq_tfont,ptr_tfont,kq_tfont,src_tfont",
        "declareexternfunction nothing,kq_font_settarget,kq_tbitmap,ptr_tbitmap",
        "declareexternfunction nothing,kq_font_setproportionnalsizex,kq_tfont,ptr_tfont,int,c,int,width",
        "declareexternfunction nothing,kq_font_seteffecttablecell,int,n,float,yoffset,int,a,int,r,int,g,int,b,"
        "float,italicoffset",
        "declareexternfunction nothing,kq_font_unicodeprintwrap,kq_tfont,ptr_tfont,void,text,float,x,float,y,int,"
        "a,int,r,int,g,int,b,int,width,int,align",
        "declareexternfunction int,kq_font_strgetwrapnbline,kq_tfont,ptr_tfont,string,text,int,width",
    };
    kq_testbind_checklines(st, lines);
    kq_filememory_uninstall("m.zov");
}

// A plain TEST is enough, since the table can be read without an import or any installed font.
TEST(kq_font_words, rows_carry_the_declarations_of_the_table)
{
    struct Case {
        const char *name;
        std::vector<std::string> words;
    };
    const std::string i = "int", f = "float", v = "void", s = "string", n = "nothing";
    // Handles appear as void in these words, while the header gives their real type. kq_font_new
    // is void with a string and a void here, but kq_tfont with a string and a kq_tbitmap in the
    // header line above.
    const Case cases[] = {
        {"kq_font_new", {v, s, v, v, s, i, i, i, i, f, f, i, i}},
        {"kq_font_setparentclass", {i, v, v, v}},
        {"kq_font_pixeltoscreenx", {f, v, f}},
        {"kq_font_getfontname", {s, v}},
        {"kq_font_getnamedfont", {v, s}},
        {"kq_font_settarget", {n, v}},
        {"kq_font_setspacesizex", {i, v, i}},
        {"kq_font_setscreensize", {n, v, f, f}},
        {"kq_font_seteffecttablecell", {n, i, f, i, i, i, i, f}},
        {"kq_font_strprint", {n, v, s, f, f, i, i, i, i}},
        {"kq_font_unicodeprintwrap", {n, v, v, f, f, i, i, i, i, i, i}},
        {"kq_font_strgetwrapnbline", {i, v, s, i}},
    };
    int count = 0;
    const kq_tzovbinding *table = kq_font_getbinding(&count);
    for (const Case &c : cases) {
        // Stays null when no row has the name, so the assert after the loop reports a missing row
        // before it is used.
        const kq_tzovbinding *r = nullptr;
        for (int k = 0; k < count; k++)
            if (std::string(table[k].name) == c.name)
                r = &table[k];
        ASSERT_NE(r, nullptr) << c.name;
        EXPECT_EQ(std::vector<std::string>(r->words, r->words + r->nbword), c.words) << c.name;
    }
}

// ---- thunks through the callback slots ----

class kq_font_thunks : public kq_testbind {
protected:
    kq_tbitmap *sheet = nullptr;
    kq_tfont *font = nullptr;
    // Bitmaps are installed before fonts because the font is built on a bitmap, and the import has
    // to succeed before a test can look up a row by name.
    void SetUp() override
    {
        kq_testbind::SetUp();
        kq_bitmap_install();
        kq_font_install();
        setimport("all", 1);
        ASSERT_EQ(kq_font_ginstall(), 1);
        sheet = kq_bitmap_create("sheet", 128, 48, 32);
        // Columns 2, 3 and 4 of every 8 pixel cell are opaque and the rest transparent. A
        // proportional font therefore finds each glyph starting at 2 and 3 pixels wide, the values
        // expected for character 65 further down.
        for (int x = 0; x < 128; x++)
            for (int y = 0; y < 48; y++)
                kq_bitmap_setpixel(sheet, x, y, (x % 8) > 1 && (x % 8) < 5 ? 255 : 0, 255, 255, 255);
        // The numbers fit the sheet: 128 / 8 = 16 characters per row and 48 / 8 = 6 rows, which
        // makes 96 characters from 32 on.
        font = kq_font_new("Mono", sheet, nullptr, "", 32, 96, 8, 8, 0.0f, 0.0f, 16, kq_font_typeproportional);
        ASSERT_NE(font, nullptr);
    }
    void TearDown() override
    {
        kq_font_uninstall();
        kq_testbind::TearDown();
    }
    // Every slot 0, then the given pointers from slot 0 on.
    static long run(const kq_tzovbinding &row)
    {
        // Runs the row with whatever the slots hold, so they must be filled before. The result
        // kind picks the runner, and all results become a long so that one comparison serves every
        // row: a null pointer reads as 0.
        kq_tplugincallback *e = fn(row.name);
        if (row.result == kq_zov_resultvoid)
            return reinterpret_cast<long>(kq_plugin_callbackrunvoidfunction(e));
        // Three decimals are kept and the rest is cut off, so a screen size of 8.0 reads as 8000.
        if (row.result == kq_zov_resultfloat)
            return static_cast<long>(kq_plugin_callbackrunfloatfunction(e) * 1000.0f);
        return kq_plugin_callbackrunintfunction(e);
    }
};

// Every font-first row refuses null: one report naming the fonts' source,
// 0 (0.0, null) and the font list and settings left as they were.
TEST_F(kq_font_thunks, a_null_first_font_is_reported_once_and_gives_zero)
{
    // Gives the target a value that a wrongly accepted null would wipe out. The check after the
    // loop finds it unchanged.
    kq_font_settarget(sheet);
    kq_font_setdepth(3.0f);
    int n = 0;
    const kq_tzovbinding *table = kq_font_getbinding(&n);
    int refused = 0;
    for (int i = 0; i < n; i++) {
        if (unchecked(table[i].name))
            continue;
        kq_testhooks hooks(capture);
        // The capture is shared by all rows, so the lines of the previous report must go before
        // the five lines of this one are counted.
        capture.console.clear();
        // Slots 1 and 2 hold a real font, so for rows that take a second one only the missing
        // first argument can be the cause of the refusal.
        slots({nullptr, font, font});
        EXPECT_EQ(run(table[i]), 0) << table[i].name;
        ASSERT_EQ(capture.console.size(), 5u) << table[i].name;
        EXPECT_EQ(capture.console[0], "Zov execution error detected:");
        EXPECT_EQ(capture.console[3], "  Error C file:\"kq_font\"") << table[i].name;
        // Puts the debug state back after each report, so every row starts from the same state as
        // the first.
        kq_zov_setdebugstate(0);
        refused++;
    }
    // 51 rows refuse null: all 68 without the 17 that take no font first.
    EXPECT_EQ(refused, 68 - 17);
    EXPECT_EQ(kq_font_gettarget(), sheet) << "a script cannot select the screen";
    // Rows such as free, linkfont and addref ran with a real font in the later slots. One font, no
    // link and a count of 0 show that none of them acted on it.
    EXPECT_EQ(kq_font_getnbfont(), 1);
    EXPECT_EQ(kq_font_getnblinkedfont(font), 0);
    EXPECT_EQ(kq_font_getref(font), 0);
    EXPECT_STREQ(kq_font_getfontname(font), "Mono");
}

TEST_F(kq_font_thunks, rows_give_the_operations_results_and_setters_give_zero)
{
    kq_testhooks hooks(capture);
    struct Case {
        const char *name;
        int slot1; // the int of slot 1
        long want; // float results times 1000
        int after; // what getspacesizex reads afterwards
    };
    // The space width is kept between 0 and the character width: 100 becomes 8 and -3 becomes 0.
    // Character 65 is measured from the sheet, but the blank, 32, answers with the space width of
    // 4 although its cell has the same pixels.
    const Case cases[] = {
        {"kq_font_getcharsizex", 0, 8, 4},         {"kq_font_getspacesizex", 0, 4, 4},
        {"kq_font_setspacesizex", 100, 0, 8},      {"kq_font_setspacesizex", -3, 0, 0},
        {"kq_font_getnbcharx", 0, 16, 4},          {"kq_font_getstartchar", 0, 32, 4},
        {"kq_font_getnbchar", 0, 96, 4},           {"kq_font_gettype", 0, 1, 4},
        {"kq_font_getproportionnalstartx", 65, 2, 4}, {"kq_font_getproportionnalsizex", 65, 3, 4},
        {"kq_font_getproportionnalsizex", 32, 4, 4}, {"kq_font_getscreensizey", 0, 8000, 4},
    };
    for (const Case &c : cases) {
        // Setters change this value, so it goes back to 4 before every case; otherwise a case
        // would depend on the one before it.
        kq_font_setspacesizex(font, 4);
        slots({font});
        // This has to follow the slots call, which sets every slot to 0 before it stores the
        // pointers.
        kq_plugin_callbacksetintparameter(1, c.slot1);
        const kq_tzovbinding *r = nullptr;
        int n = 0;
        const kq_tzovbinding *table = kq_font_getbinding(&n);
        for (int i = 0; i < n; i++)
            if (std::string(table[i].name) == c.name)
                r = &table[i];
        ASSERT_NE(r, nullptr) << c.name;
        EXPECT_EQ(run(*r), c.want) << c.name << " " << c.slot1;
        EXPECT_EQ(kq_font_getspacesizex(font), c.after) << c.name << " " << c.slot1;
    }
    // Float arguments and results.
    slots({font});
    kq_plugin_callbacksetfloatparameter(1, 3.5f);
    // The font was made with screen sizes of 0 and uses its character size instead, so a pixel
    // equals a screen unit and 3.5 comes back unchanged.
    EXPECT_EQ(kq_plugin_callbackrunfloatfunction(fn("kq_font_pixeltoscreenx")), 3.5f);
    slots({});
    // The depth belongs to no single font, so its value is the first argument and goes in slot 0,
    // not in slot 1 as above.
    kq_plugin_callbacksetfloatparameter(0, 2.25f);
    EXPECT_EQ(kq_plugin_callbackrunintfunction(fn("kq_font_setdepth")), 0);
    EXPECT_EQ(kq_plugin_callbackrunfloatfunction(fn("kq_font_getdepth")), 2.25f);
    // Strings by value and the name handed back.
    slots({const_cast<char *>("MONO")});
    // The font is called Mono and is found as MONO, so the search by name ignores case.
    EXPECT_EQ(kq_plugin_callbackrunvoidfunction(fn("kq_font_getnamedfont")), font);
    slots({font});
    // This compares addresses, not letters: the script gets the font's own name pointer and no
    // copy.
    EXPECT_EQ(kq_plugin_callbackrunvoidfunction(fn("kq_font_getfontname")), kq_font_getfontname(font));
    slots({font, const_cast<char *>("AB A")});
    EXPECT_EQ(kq_plugin_callbackrunintfunction(fn("kq_font_strgettextsize")), kq_font_strgettextsize(font, "AB A"));
    // A target given by a script is a handle.
    slots({sheet});
    EXPECT_EQ(kq_plugin_callbackrunintfunction(fn("kq_font_settarget")), 0);
    EXPECT_EQ(kq_plugin_callbackrunvoidfunction(fn("kq_font_gettarget")), sheet);
    EXPECT_TRUE(capture.console.empty()) << testing::PrintToString(capture.console);
}

TEST_F(kq_font_thunks, a_font_made_and_linked_by_script_calls)
{
    // 64 by 16 pixels hold two rows of eight characters of 8 by 8, which matches the 16 characters
    // and 8 per row passed below.
    kq_tbitmap *second = kq_bitmap_create("second", 64, 16, 32);
    slots({const_cast<char *>("Wide"), second, nullptr, const_cast<char *>("")});
    // These are the first character, the number of characters, and the width and height of one, in
    // slots 4 to 7. The screen sizes follow in 8 and 9, then the characters per row and the type,
    // which makes twelve arguments.
    const int geometry[] = {48, 16, 8, 8};
    for (int k = 0; k < 4; k++)
        kq_plugin_callbacksetintparameter(4 + k, geometry[k]);
    // 99 and 77 are chosen to differ from the character size of 8, so the check below can tell
    // that they were not used.
    kq_plugin_callbacksetfloatparameter(8, 99.0f);
    kq_plugin_callbacksetfloatparameter(9, 77.0f);
    kq_plugin_callbacksetintparameter(10, 8);
    kq_plugin_callbacksetintparameter(11, kq_font_typefixed);
    auto *made = static_cast<kq_tfont *>(kq_plugin_callbackrunvoidfunction(fn("kq_font_new")));
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->name, "Wide");
    EXPECT_EQ(made->bitmap, second);
    EXPECT_EQ(made->startchar, 48);
    EXPECT_EQ(made->nbchar, 16);
    EXPECT_EQ(made->nbcharx, 8);
    EXPECT_EQ(made->screensizex, 8.0f) << "a bitmap font keeps its char size";
    EXPECT_EQ(kq_font_getnbfont(), 2);
    slots({font, made});
    EXPECT_EQ(kq_plugin_callbackrunintfunction(fn("kq_font_linkfont")), 0);
    slots({font});
    EXPECT_EQ(kq_plugin_callbackrunintfunction(fn("kq_font_getnblinkedfont")), 1);
    slots({font});
    kq_plugin_callbacksetintparameter(1, 0);
    EXPECT_EQ(kq_plugin_callbackrunvoidfunction(fn("kq_font_getlinkedfont")), made);
    slots({font});
    // The next font is the one created after it, so the list runs in order of creation.
    EXPECT_EQ(kq_plugin_callbackrunvoidfunction(fn("kq_font_getnextfont")), made);
    // addref gives 0 to a script; free the count left.
    slots({made});
    EXPECT_EQ(kq_plugin_callbackrunintfunction(fn("kq_font_addref")), 0);
    EXPECT_EQ(kq_font_getref(made), 1);
    slots({made});
    // The count goes from 1 to 0 and the font lives on. Only the next free, which gives -1,
    // releases it, and made must not be used after that.
    EXPECT_EQ(kq_plugin_callbackrunintfunction(fn("kq_font_free")), 0);
    slots({made});
    EXPECT_EQ(kq_plugin_callbackrunintfunction(fn("kq_font_free")), -1);
    EXPECT_EQ(kq_font_getnbfont(), 1);
    EXPECT_EQ(kq_font_getnblinkedfont(font), 0) << "the freed font left the links";
}

// A real font first and every other argument 0 or null: the operations
// meet null texts, buffers, fonts and callbacks without a crash.
TEST_F(kq_font_thunks, no_row_crashes_on_null_arguments_after_a_valid_font)
{
    kq_testhooks hooks(capture);
    int n = 0;
    const kq_tzovbinding *table = kq_font_getbinding(&n);
    int calls = 0;
    for (int i = 0; i < n; i++) {
        const std::string name = table[i].name;
        // The first test matches three rows: ginstall, install and uninstall, which would change
        // the set-up that the other rows need. free would release the font used by later rows, and
        // settarget would take the font in slot 0 for a bitmap. That makes the 5 taken off below.
        if (name.find("install") != std::string::npos || name == "kq_font_free" || name == "kq_font_settarget")
            continue;
        // For the unchecked rows slot 0 is not a font but, for example, a name or a number, so
        // they get null there.
        slots({unchecked(name) ? nullptr : font});
        run(table[i]);
        calls++;
    }
    EXPECT_EQ(calls, 68 - 5);
    EXPECT_TRUE(capture.console.empty()) << testing::PrintToString(capture.console);
    // kq_font_new was among the rows run, with all its arguments null or 0. A count of 1 shows
    // that it left no half-made font in the list.
    EXPECT_EQ(kq_font_getnbfont(), 1);
}

} // namespace
