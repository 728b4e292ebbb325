/*
 * Holds the script binding of the screen to its table of 44 rows, to the header it declares and to
 * what the same operations do when called directly. Drawing rows are compared by frame buffer
 * contents: the direct call draws, the buffer is copied and refilled, the row draws with equal
 * arguments from the callback slots, and the two results must match. The state under test is the
 * global ptr_tscreenbase, so the fixtures that allocate a buffer release it and reset that
 * structure afterwards. The last two groups run compiled scripts, one on a bare buffer and one on
 * the started console driver.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <functional>
#include <string>
#include <vector>

#include "kq_bitmap.h"
#include "kq_bitmap_bind.h"
#include "kq_driver.h"
#include "kq_file.h"
#include "kq_plugin.h"
#include "kq_scratchbuffer.h"
#include "kq_screen.h"
#include "kq_screen_bind.h"
#include "kq_stringarray.h"
#include "kq_testbindheader.h"
#include "kq_testfixtures.h"
#include "kq_testhooks.h"
#include "kq_testscript.h"
#include "kq_testzov.h"
#include "kq_xarray.h"
#include "kq_zov.h"
#include "kq_zovsource.h"

namespace {

// What the screen registers, in its order.
const std::vector<Group> kGroups = {
    {'i', "ginstall setmode getcurrentmode flush clear insertmode freemode getnbmode getmodesizex getmodesizey "
          "getmodesize getmodebitpixel getmodedriverid"},
    {'p', "getmodebuffer1 getmodebuffer2 getmodedrivername getbuffer1"},
    {'i', "setbuffer1"},
    {'p', "getbuffer2"},
    {'i', "setbuffer2"},
    {'p', "getbuffer"},
    {'i', "setbuffer allocbuffer deallocbuffer getsizex getsizey getsize getbitpixel setbitpixel getdriverid"},
    {'p', "getdrivername"},
    {'i', "getpixel capturebitmap setpixel getpixel16 setpixel16 drawpixel drawline drawsquare drawbox drawbitmap "
          "drawbitmapblock drawbitmapzoom drawbitmaprotozoom"},
};

// Finds a table row by exact name. It gives null for an unlisted name, which the caller has to
// check before reading the words.
const kq_tzovbinding *row(const char *name)
{
    int n = 0;
    const kq_tzovbinding *table = kq_screen_getbinding(&n);
    for (int i = 0; i < n; i++)
        if (std::string(table[i].name) == name)
            return &table[i];
    return nullptr;
}

using kq_screen_registry = kq_plugin_registry;

TEST_F(kq_screen_registry, importing_all_with_a_null_class_registers_exactly_the_listed_names)
{
    const std::vector<Expected> want = kq_testbind_expected("kq_screen", kGroups);
    ASSERT_EQ(want.size(), 44u);
    int n = 0;
    const kq_tzovbinding *table = kq_screen_getbinding(&n);
    ASSERT_EQ(n, 44);
    setimport("all", 1);
    ASSERT_EQ(kq_screen_ginstall(), 1);
    kq_testbind_checkregistered(table, n, want);
}

TEST_F(kq_screen_registry, answers_its_class_tolvenarkq_and_all_in_any_case_and_nothing_else)
{
    // tolvenarkq.kq_screens has one letter more than the real name and must be refused like the
    // other classes: a match on the beginning alone is not enough.
    kq_testbind_checkanswers("kq_screen", kq_screen_ginstall, 44,
                             {"tolvenarkq.kq_bitmap", "tolvenarkq.kq_font", "tolvenarkq.kq_screens", ""});
}

// ---- the packed header ----

using kq_screen_header = kq_testbindheader;

TEST_F(kq_screen_header, a_fresh_compile_importing_the_screen_declares_exactly_its_table)
{
    int n = 0;
    const kq_tzovbinding *table = kq_screen_getbinding(&n);
    kq_tzovcompilestate &st = importheader("kq_screen", kq_screen_ginstall);
    // The loop indexes the compiled functions by table row, so equal counts are a precondition and
    // not just a result.
    ASSERT_EQ(st.nbfunction, n);
    for (int i = 0; i < n; i++) {
        EXPECT_STREQ(kq_stringarray_getstring(st.functionnames, i), table[i].name);
        EXPECT_EQ(kq_zov_getfunctioncalltype(cls(), table[i].name), 2) << table[i].name;
        // Nothing declares no result register; the others read one.
        const std::string word = table[i].words[0];
        EXPECT_EQ(kq_zov_getfunctiontype(cls(), table[i].name) < 0, word == "nothing") << table[i].name;
        // The first word is the result and the rest are parameters: getpixel has six words and so
        // five parameters, getcurrentmode has one word and none.
        EXPECT_EQ(st.functions[i].nbparam, table[i].nbword - 1) << table[i].name;
    }
    // The index is checked before it is used to fetch the type's cell. The size of 8 is that of a
    // pointer, as the type is a handle.
    int t = kq_stringarray_getstringindexcase(st.typenames, "kq_tscreen");
    ASSERT_GE(t, 0);
    EXPECT_EQ(static_cast<kq_tzovtype *>(kq_xarray_getcell(st.types, t, 0))->size, 8);
    ASSERT_EQ(kq_stringarray_getnbstring(st.classtypenames), 1);
    EXPECT_STREQ(kq_stringarray_getstring(st.classtypenames, 0), "kq_screen");
    EXPECT_STREQ(kq_stringarray_getstring(st.classtypevalues, 0), "kq_tscreen");
    kq_filememory_uninstall("m.zov");
}

// The header as written out: its handle types in order, its class, every
// row declared once in the table's order, and these lines as they read.
TEST_F(kq_screen_header, the_written_header_declares_its_types_its_class_and_named_parameters)
{
    int n = 0;
    const kq_tzovbinding *table = kq_screen_getbinding(&n);
    kq_tzovcompilestate &st = importheader("kq_screen", kq_screen_ginstall);
    kq_testbind_checkheader(st, cls(), *kq_screen_getheader(), table, n, {}, nullptr, 0,
                            {"kq_tzov", "kq_tbitmap", "kq_tscreen"}, "kq_screen", "kq_tscreen");
    // Rows without parameters end in the word nothing, as getcurrentmode does, and getpixel's
    // three channels are rint because they are written back. capturebitmap declares its bitmap as
    // void where the drawing rows listed here name kq_tbitmap.
    const char *const lines[] = {
        "declareexternfunction int,kq_screen_ginstall,kq_tzov,ptr_tzov",
        "declareexternfunction nothing,kq_screen_setmode,int,sizex,int,sizey,int,bitpixel,int,nummode,string,"
        "drivername",
        "declareexternfunction int,kq_screen_getcurrentmode,nothing",
        "declareexternfunction nothing,kq_screen_insertmode,int,sizex,int,sizey,int,bitpixel,int,driverid,void,"
        "buffer1,void,buffer2,string,drivername",
        "declareexternfunction string,kq_screen_getmodedrivername,int,nummode",
        "declareexternfunction nothing,kq_screen_setbuffer,void,buffer",
        "declareexternfunction nothing,kq_screen_getpixel,int,x,int,y,rint,red,rint,green,rint,blue",
        "declareexternfunction nothing,kq_screen_capturebitmap,int,startx,int,starty,void,ptr_tbitmap",
        "declareexternfunction nothing,kq_screen_setpixel16,int,x,int,y,int,color",
        "declareexternfunction nothing,kq_screen_drawline,float,x1,float,y1,float,x2,float,y2,int,alpha,int,red,"
        "int,green,int,blue,int,drawtype,int,drawalpha,int,drawred,int,drawgreen,int,drawblue",
        "declareexternfunction nothing,kq_screen_drawbox,int,startx,int,starty,int,sizex,int,sizey,int,alpha,int,"
        "red,int,green,int,blue,int,drawtype,int,drawalpha,int,drawred,int,drawgreen,int,drawblue",
        "declareexternfunction nothing,kq_screen_drawbitmap,int,startx,int,starty,kq_tbitmap,ptr_tbitmap,int,"
        "drawtype,int,drawalpha,int,drawred,int,drawgreen,int,drawblue",
        "declareexternfunction nothing,kq_screen_drawbitmaprotozoom,int,startx,int,starty,int,sizex,int,sizey,"
        "int,blockstartx,int,blockstarty,int,blocksizex,int,blocksizey,int,angle,kq_tbitmap,ptr_tbitmap,int,drawtype,"
        "int,drawalpha,int,drawred,int,drawgreen,int,drawblue",
    };
    kq_testbind_checklines(st, lines);
    kq_filememory_uninstall("m.zov");
}

TEST(kq_screen_words, rows_carry_the_declarations_of_the_table)
{
    struct Case {
        const char *name;
        std::vector<std::string> words;
    };
    const std::string i = "int", f = "float", v = "void";
    // These are the table's own words, not the header's: a bitmap is void here even where the
    // header says kq_tbitmap, and a row without parameters has its result word alone.
    const Case cases[] = {
        {"kq_screen_ginstall", {i, v}},
        {"kq_screen_setmode", {"nothing", i, i, i, i, "string"}},
        {"kq_screen_getcurrentmode", {i}},
        {"kq_screen_insertmode", {"nothing", i, i, i, i, v, v, "string"}},
        {"kq_screen_getmodebuffer2", {v, i}},
        {"kq_screen_getmodedrivername", {"string", i}},
        {"kq_screen_getdrivername", {"string"}},
        {"kq_screen_setbuffer", {"nothing", v}},
        {"kq_screen_setbitpixel", {"nothing", i}},
        {"kq_screen_getpixel", {"nothing", i, i, "rint", "rint", "rint"}},
        {"kq_screen_capturebitmap", {"nothing", i, i, v}},
        {"kq_screen_getpixel16", {i, i, i}},
        {"kq_screen_drawline", {"nothing", f, f, f, f, i, i, i, i, i, i, i, i, i}},
        {"kq_screen_drawbox", {"nothing", i, i, i, i, i, i, i, i, i, i, i, i, i}},
        {"kq_screen_drawbitmap", {"nothing", i, i, v, i, i, i, i, i}},
        {"kq_screen_drawbitmaprotozoom", {"nothing", i, i, i, i, i, i, i, i, i, v, i, i, i, i, i}},
    };
    for (const Case &c : cases) {
        const kq_tzovbinding *r = row(c.name);
        ASSERT_NE(r, nullptr) << c.name;
        EXPECT_EQ(std::vector<std::string>(r->words, r->words + r->nbword), c.words) << c.name;
    }
}

// ---- thunks through the callback slots ----

class kq_screen_thunks : public kq_testbind {
protected:
    kq_tbitmap *picture = nullptr;
    void SetUp() override
    {
        kq_testbind::SetUp();
        kq_bitmap_install();
        setimport("all", 1);
        ASSERT_EQ(kq_screen_ginstall(), 1);
        // The size has to be set before allocbuffer, which takes it from the current mode. 40 by
        // 30 is also written into clear(), so the two must change together.
        ptr_tscreenbase.currentmode.sizex = 40;
        ptr_tscreenbase.currentmode.sizey = 30;
        kq_screen_allocbuffer();
        picture = kq_bitmap_create("p", 9, 7, 16);
        // Red rises and blue falls along x while green rises along y, so a shifted, mirrored or
        // swapped picture changes the frame. The extremes are 30 * 8 = 240, 35 * 6 = 210 and 255 -
        // 20 * 8 = 95, all within a channel's range.
        for (int y = 0; y < 7; y++)
            for (int x = 0; x < 9; x++)
                kq_bitmap_setpixel(picture, x, y, 255, 30 * x, 35 * y, 255 - 20 * x);
    }
    void TearDown() override
    {
        kq_bitmap_free(picture);
        kq_screen_freemode();
        kq_screen_deallocbuffer();
        // Reset after the buffer is released, because the pointer to it lives in this structure.
        ptr_tscreenbase = kq_tscreenbase{};
        kq_testbind::TearDown();
    }
    // Returns a copy, so a snapshot stays as it was when the buffer is redrawn. At two bytes a
    // pixel the 40 by 30 frame is 2400 bytes.
    std::vector<uint8_t> frame() const
    {
        auto *p = reinterpret_cast<const uint8_t *>(ptr_tscreenbase.buffer);
        return std::vector<uint8_t>(p, p + 2 * kq_screen_getsizex() * kq_screen_getsizey());
    }
    // Fills with a pattern that is not zero, so drawing black leaves a trace as well.
    static void clear() { std::memset(ptr_tscreenbase.buffer, 0x5a, 2u * 40u * 30u); }
};

// One argument slot: an int, a float or the test picture.
struct Slot {
    char kind; // 'i', 'f', 'b'
    // Holds ints too: a float keeps whole numbers exactly up to 2^24, well above the largest used
    // here, 0xf81f or 63519. Ignored for kind 'b'.
    float value;
};

TEST_F(kq_screen_thunks, drawing_rows_draw_what_the_operations_draw_byte_for_byte)
{
    struct Case {
        const char *name;
        std::vector<Slot> slots;
        std::function<void(kq_tbitmap *)> direct;
    };
    auto ints = [](std::vector<int> v) {
        std::vector<Slot> s;
        for (int x : v)
            s.push_back({'i', static_cast<float>(x)});
        return s;
    };
    std::vector<Slot> line = {{'f', 1.5f}, {'f', 2.0f}, {'f', 33.25f}, {'f', 21.0f}};
    for (int x : {255, 200, 40, 90, 2, 255, 128, 255, 64})
        line.push_back({'i', static_cast<float>(x)});
    // Slot order is parameter order: six ints, the bitmap in slot 6, then five more. The same
    // scheme puts it in slot 9 for rotozoom and slot 2 for drawbitmap.
    std::vector<Slot> block = ints({5, 6, 1, 2, 6, 4});
    block.push_back({'b', 0});
    for (Slot s : ints({2, 255, 255, 200, 100}))
        block.push_back(s);
    std::vector<Slot> rotozoom = ints({20, 15, 18, 12, 0, 0, 9, 7, 1024});
    rotozoom.push_back({'b', 0});
    for (Slot s : ints({0, 255, 255, 255, 255}))
        rotozoom.push_back(s);
    std::vector<Slot> bitmap = ints({3, 4});
    bitmap.push_back({'b', 0});
    for (Slot s : ints({0, 255, 255, 255, 255}))
        bitmap.push_back(s);
    // Each entry states its arguments twice, as slots and in the direct call, and the two have to
    // agree. Some reach the edge of the 40 by 30 frame: (39, 29) is its last pixel, and the box
    // starts at x = -2 and, from y = 5 with height 30, ends below the frame.
    const Case cases[] = {
        {"kq_screen_setpixel", ints({10, 20, 250, 128, 8}),
         [](kq_tbitmap *) { kq_screen_setpixel(10, 20, 250, 128, 8); }},
        {"kq_screen_setpixel16", ints({39, 29, 0xf81f}), [](kq_tbitmap *) { kq_screen_setpixel16(39, 29, 0xf81f); }},
        {"kq_screen_drawpixel", ints({7, 8, 128, 255, 0, 0, 2, 255, 255, 255, 255}),
         [](kq_tbitmap *) { kq_screen_drawpixel(7, 8, 128, 255, 0, 0, 2, 255, 255, 255, 255); }},
        {"kq_screen_drawline", line,
         [](kq_tbitmap *) { kq_screen_drawline(1.5f, 2.0f, 33.25f, 21.0f, 255, 200, 40, 90, 2, 255, 128, 255, 64); }},
        {"kq_screen_drawsquare", ints({3, 4, 20, 11, 255, 10, 220, 30, 0, 255, 255, 255, 255}),
         [](kq_tbitmap *) { kq_screen_drawsquare(3, 4, 20, 11, 255, 10, 220, 30, 0, 255, 255, 255, 255); }},
        {"kq_screen_drawbox", ints({-2, 5, 17, 30, 160, 90, 20, 250, 2, 200, 255, 128, 255}),
         [](kq_tbitmap *) { kq_screen_drawbox(-2, 5, 17, 30, 160, 90, 20, 250, 2, 200, 255, 128, 255); }},
        {"kq_screen_drawbitmap", bitmap,
         [](kq_tbitmap *b) { kq_screen_drawbitmap(3, 4, b, 0, 255, 255, 255, 255); }},
        {"kq_screen_drawbitmapblock", block,
         [](kq_tbitmap *b) { kq_screen_drawbitmapblock(5, 6, 1, 2, 6, 4, b, 2, 255, 255, 200, 100); }},
        {"kq_screen_drawbitmaprotozoom", rotozoom,
         [](kq_tbitmap *b) {
             kq_screen_drawbitmaprotozoom(20, 15, 18, 12, 0, 0, 9, 7, 1024, b, 0, 255, 255, 255, 255);
         }},
    };
    for (const Case &c : cases) {
        clear();
        c.direct(picture);
        const std::vector<uint8_t> want = frame();
        clear();
        // Without this a row and an operation that both draw nothing would pass as equal.
        ASSERT_NE(want, frame()) << c.name << " draws something";
        for (int k = 0; k < static_cast<int>(c.slots.size()); k++) {
            const Slot &s = c.slots[static_cast<size_t>(k)];
            if (s.kind == 'i')
                kq_plugin_callbacksetintparameter(k, static_cast<int>(s.value));
            else if (s.kind == 'f')
                kq_plugin_callbacksetfloatparameter(k, s.value);
            else
                kq_plugin_callbacksetvoidparameter(k, picture);
        }
        EXPECT_EQ(kq_plugin_callbackrunintfunction(fn(c.name)), 0) << c.name;
        EXPECT_EQ(frame(), want) << c.name;
    }
}

TEST_F(kq_screen_thunks, getpixel_writes_the_channels_back_into_arguments_2_to_4)
{
    kq_screen_setpixel16(10, 20, 0xa3d5);
    int r = -1, g = -1, b = -1;
    kq_screen_getpixel(10, 20, &r, &g, &b);
    // Red and green must differ, or a row that swapped slots 2 and 3 would go unnoticed.
    ASSERT_NE(r, g);
    kq_plugin_callbacksetintparameter(0, 10);
    kq_plugin_callbacksetintparameter(1, 20);
    // -7 is not a channel value, so a slot left unwritten cannot pass.
    for (int k = 2; k < 5; k++)
        kq_plugin_callbacksetintparameter(k, -7);
    EXPECT_EQ(kq_plugin_callbackrunintfunction(fn("kq_screen_getpixel")), 0);
    EXPECT_EQ(kq_plugin_callbackgetintparameter(0), 10);
    EXPECT_EQ(kq_plugin_callbackgetintparameter(1), 20);
    EXPECT_EQ(kq_plugin_callbackgetintparameter(2), r);
    EXPECT_EQ(kq_plugin_callbackgetintparameter(3), g);
    EXPECT_EQ(kq_plugin_callbackgetintparameter(4), b);
    // The 16-bit getter reads the same word.
    kq_plugin_callbacksetintparameter(0, 10);
    kq_plugin_callbacksetintparameter(1, 20);
    EXPECT_EQ(kq_plugin_callbackrunintfunction(fn("kq_screen_getpixel16")), 0xa3d5);
}

TEST_F(kq_screen_thunks, modes_answer_by_index_and_give_null_past_the_list)
{
    // Only the addresses matter, so four elements stand for a 64 by 48 frame that is never drawn
    // to. They are static to outlive the test body, since the mode list keeps the pointers until
    // freemode in TearDown.
    static uint16_t one[4], two[4];
    kq_plugin_callbacksetintparameter(0, 64);
    kq_plugin_callbacksetintparameter(1, 48);
    kq_plugin_callbacksetintparameter(2, 16);
    kq_plugin_callbacksetintparameter(3, 7);
    kq_plugin_callbacksetvoidparameter(4, one);
    kq_plugin_callbacksetvoidparameter(5, two);
    kq_plugin_callbacksetvoidparameter(6, const_cast<char *>("console"));
    EXPECT_EQ(kq_plugin_callbackrunintfunction(fn("kq_screen_insertmode")), 0);
    ASSERT_EQ(kq_plugin_callbackrunintfunction(fn("kq_screen_getnbmode")), 1);
    struct Case {
        const char *name;
        int index;
        long want;
    };
    // The size is in bytes: 64 * 48 pixels at two bytes each make 6144. Indices outside the list,
    // 99 and -1, give 0.
    const Case ints[] = {
        {"kq_screen_getmodesizex", 0, 64},    {"kq_screen_getmodesizey", 0, 48},
        {"kq_screen_getmodesize", 0, 64 * 48 * 2}, {"kq_screen_getmodebitpixel", 0, 16},
        {"kq_screen_getmodedriverid", 0, 7},  {"kq_screen_getmodesizex", 99, 0},
        {"kq_screen_getmodedriverid", -1, 0},
    };
    for (const Case &c : ints) {
        kq_plugin_callbacksetintparameter(0, c.index);
        EXPECT_EQ(kq_plugin_callbackrunintfunction(fn(c.name)), c.want) << c.name << " " << c.index;
    }
    struct Pointer {
        const char *name;
        int index;
        const void *want;
    };
    // The names are compared by address, so the expected value is the string stored in the mode
    // and not the literal passed in. With one mode in the list, index 1 is the first past the end.
    const Pointer pointers[] = {
        {"kq_screen_getmodebuffer1", 0, one},
        {"kq_screen_getmodebuffer2", 0, two},
        {"kq_screen_getmodedrivername", 0, ptr_tscreenbase.modes[0].drivername},
        {"kq_screen_getmodebuffer1", 99, nullptr},
        {"kq_screen_getmodedrivername", 99, nullptr},
        {"kq_screen_getmodedrivername", 1, nullptr},
    };
    for (const Pointer &p : pointers) {
        kq_plugin_callbacksetintparameter(0, p.index);
        EXPECT_EQ(kq_plugin_callbackrunvoidfunction(fn(p.name)), p.want) << p.name << " " << p.index;
    }
    EXPECT_STREQ(ptr_tscreenbase.modes[0].drivername, "console");
    EXPECT_EQ(kq_plugin_callbackrunvoidfunction(fn("kq_screen_getbuffer")), ptr_tscreenbase.buffer);
}

TEST_F(kq_screen_thunks, a_null_bitmap_is_passed_on_unreported_and_draws_or_captures_nothing)
{
    clear();
    const std::vector<uint8_t> before = frame();
    kq_testhooks hooks(capture);
    struct Case {
        const char *name;
        int bitmapslot;
    };
    // The number is the bitmap's place in the parameter list, for example 8 in drawbitmapzoom
    // after eight ints.
    for (const Case &c : {Case{"kq_screen_drawbitmap", 2}, Case{"kq_screen_drawbitmapblock", 6},
                          Case{"kq_screen_drawbitmapzoom", 8}, Case{"kq_screen_drawbitmaprotozoom", 9},
                          Case{"kq_screen_capturebitmap", 2}}) {
        // Every slot gets 4 first and the bitmap slot null afterwards; the other way round the
        // pointer would be overwritten. With 4 for positions and sizes the call has an area to
        // work on, so the null bitmap is what keeps the frame unchanged.
        for (int k = 0; k < kq_plugin_nbparameter; k++)
            kq_plugin_callbacksetlongparameter(k, 4);
        kq_plugin_callbacksetvoidparameter(c.bitmapslot, nullptr);
        EXPECT_EQ(kq_plugin_callbackrunintfunction(fn(c.name)), 0) << c.name;
        EXPECT_EQ(frame(), before) << c.name;
    }
    EXPECT_TRUE(capture.console.empty()) << testing::PrintToString(capture.console);
    EXPECT_EQ(kq_zov_getdebugstate(), 0);
}

// Every row with its arguments 0 or null: the operations' own rules meet
// them, nothing is reported and the frame buffer stays.
TEST_F(kq_screen_thunks, no_row_crashes_on_null_arguments)
{
    kq_testhooks hooks(capture);
    int n = 0;
    const kq_tzovbinding *table = kq_screen_getbinding(&n);
    int calls = 0;
    for (int i = 0; i < n; i++) {
        const std::string name = table[i].name;
        // The present needs a driver; the others would drop or replace the frame buffer.
        if (name == "kq_screen_ginstall" || name == "kq_screen_flush" || name == "kq_screen_setmode" ||
            name == "kq_screen_setbuffer" || name == "kq_screen_allocbuffer" || name == "kq_screen_deallocbuffer")
            continue;
        // A zero long reads as int 0 and as a null pointer, so the loop needs no knowledge of each
        // row's parameters.
        for (int k = 0; k < kq_plugin_nbparameter; k++)
            kq_plugin_callbacksetlongparameter(k, 0);
        if (table[i].result == kq_zov_resultvoid)
            kq_plugin_callbackrunvoidfunction(fn(table[i].name));
        else
            kq_plugin_callbackrunintfunction(fn(table[i].name));
        calls++;
    }
    EXPECT_EQ(calls, 44 - 6);
    EXPECT_TRUE(capture.console.empty()) << testing::PrintToString(capture.console);
    // The width still being 40 shows that the rows left the size of the current mode as SetUp made
    // it.
    EXPECT_EQ(kq_screen_getsizex(), 40);
    EXPECT_NE(ptr_tscreenbase.buffer, nullptr);
}

// ---- from a compiled script ----

class kq_screen_script : public kq_scratchdirtest {
protected:
    kq_ttestcapture capture;
    void SetUp() override
    {
        kq_scratchdirtest::SetUp();
        kq_plugin_install();
        // Registers the screen's install function under the callback name for imports, so that it
        // answers when the compiled script asks for the class; no import is placed in the slots
        // here.
        kq_plugin_callbackinsert("kq_zov_importcb", reinterpret_cast<kq_tpluginfunction>(kq_screen_ginstall), 1);
        ptr_tscreenbase.currentmode.sizex = 32;
        ptr_tscreenbase.currentmode.sizey = 24;
        kq_screen_allocbuffer();
    }
    void TearDown() override
    {
        kq_screen_deallocbuffer();
        ptr_tscreenbase = kq_tscreenbase{};
        kq_plugin_uninstall();
        kq_zov_setdebugstate(0);
        kq_scratchdirtest::TearDown();
    }
};

TEST_F(kq_screen_script, getpixel_leaves_the_channels_in_the_script_variables)
{
    kq_testhooks hooks(capture);
    // The expected values are taken by direct calls first, then the pixel is zeroed, so the script
    // finds nothing left to read and has to draw it itself.
    kq_screen_setpixel(10, 20, 248, 132, 40);
    const int word = kq_screen_getpixel16(10, 20);
    int r = -1, g = -1, b = -1;
    kq_screen_getpixel(10, 20, &r, &g, &b);
    kq_screen_setpixel16(10, 20, 0);
    kq_testscript s("screen_pixel.zov");
    ASSERT_EQ(s.run(), 0);
    EXPECT_EQ(s.named("r").value.i, r);
    EXPECT_EQ(s.named("g").value.i, g);
    EXPECT_EQ(s.named("b").value.i, b);
    // Makes sure the direct call filled in r; otherwise both sides could agree on a value that was
    // never written.
    EXPECT_NE(r, -1);
    EXPECT_EQ(s.reg(1, kq_zov_typeint).value.i, word);
    EXPECT_EQ(s.named("name").value.p, nullptr) << "no driver name past the modes";
    EXPECT_EQ(s.reg(2, kq_zov_typeint).value.i, 32);
    EXPECT_TRUE(capture.console.empty()) << testing::PrintToString(capture.console);
}

// The console driver started as the program starts it, with the bitmap and
// screen imports answering.
class kq_screen_console : public kq_dirtest {
protected:
    kq_ttestcapture capture;
    void SetUp() override
    {
        kq_dirtest::SetUp();
        kq_driver_setexternplugin(kq_driver_start(nullptr, 32 * 1024 * 1024, nullptr));
        kq_scratchbuffer_install();
        kq_bitmap_install();
        // The test starts from an empty mode list, whatever the driver start has put there.
        kq_screen_freemode();
        // Both install functions hang on the same callback name, so a script's import can reach
        // either class.
        for (auto f : {kq_bitmap_ginstall, kq_screen_ginstall})
            kq_plugin_callbackinsert("kq_zov_importcb", reinterpret_cast<kq_tpluginfunction>(f), 1);
    }
    // The driver is stopped last, after the buffers and modes are gone and the screen structure
    // has been reset.
    void TearDown() override
    {
        kq_scratchbuffer_uninstall();
        kq_screen_freemode();
        kq_screen_deallocbuffer();
        ptr_tscreenbase = kq_tscreenbase{};
        kq_zov_setdebugstate(0);
        kq_driver_stop(kq_driver_getexternplugin());
        kq_dirtest::TearDown();
    }
    static std::vector<char> read(const char *name)
    {
        // Binary mode keeps the bytes as stored. A file that cannot be opened gives an empty
        // vector and no error, which the caller must rule out.
        std::ifstream in(name, std::ios::binary);
        return std::vector<char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
};

TEST_F(kq_screen_console, a_script_blit_captured_and_saved_equals_the_same_calls_from_cpp)
{
    kq_testhooks hooks(capture);
    {
        kq_testscript s("screen_capture.zov");
        ASSERT_EQ(s.run(), 0) << testing::PrintToString(capture.console);
        EXPECT_EQ(s.named("sx").value.i, 32);
        EXPECT_EQ(s.named("saved").value.i, 0);
    }
    // The script's screen is taken down completely, so the C++ calls below do not draw over what
    // it left behind.
    kq_screen_freemode();
    kq_screen_deallocbuffer();
    ptr_tscreenbase = kq_tscreenbase{};
    kq_screen_insertmode(32, 24, 16, 0, nullptr, nullptr, "console");
    kq_screen_setmode(32, 24, 16, -1, "console");
    // From here the calls have to produce the script's picture again; a change on one side alone
    // breaks the byte comparison at the end.
    kq_tbitmap *b = kq_bitmap_create("box", 8, 6, 16);
    kq_bitmap_drawbox(b, 1, 1, 5, 3, 255, 200, 100, 50, 0, 256, 256, 256, 256);
    // Blitting at (3, 2) and capturing from (1, 1) moves a bitmap pixel by (2, 1) in the end: the
    // box corner goes from (1, 1) to 1 + 3 - 1 = 3 and 1 + 2 - 1 = 2.
    kq_screen_drawbitmap(3, 2, b, 0, 255, 255, 255, 255);
    kq_screen_drawbitmapzoom(14, 4, 16, 12, 0, 0, 8, 6, b, 2, 255, 255, 128, 255);
    kq_tbitmap *shot = kq_bitmap_create("shot", 30, 20, 16);
    kq_screen_capturebitmap(1, 1, shot);
    ASSERT_EQ(kq_bitmap_savetga(shot, "want.tga"), 0);
    // The box's corner, through the screen at (4, 3), lands at (3, 2).
    int a = 0, r = 0, g = 0, bl = 0;
    kq_bitmap_getpixel(shot, 3, 2, &a, &r, &g, &bl);
    // The 16-bit bitmap keeps the upper five bits of red; 200 has its lower three clear, so it
    // comes back as 200.
    EXPECT_EQ(r, 200 & 0xf8);
    // (2, 1) in shot is (3, 2) on screen and (0, 0) in the bitmap: inside the blit but outside the
    // box.
    kq_bitmap_getpixel(shot, 2, 1, &a, &r, &g, &bl);
    EXPECT_EQ(r + g + bl, 0) << "outside the box";
    kq_bitmap_free(shot);
    kq_bitmap_free(b);
    const std::vector<char> got = read("shot.tga");
    const std::vector<char> want = read("want.tga");
    // The pixels alone take 30 * 20 * 2 = 1200 bytes. Asking for more than that also rules out two
    // unreadable files comparing equal as empty.
    ASSERT_GT(want.size(), 30u * 20u * 2u);
    EXPECT_EQ(got, want);
    EXPECT_TRUE(capture.console.empty()) << testing::PrintToString(capture.console);
}

} // namespace
