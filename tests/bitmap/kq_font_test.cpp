#include <gtest/gtest.h>

#include "kq_testfixtures.h"

#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "kq_bitmap.h"
#include "kq_driver.h"
#include "kq_font.h"
#include "kq_material3d.h"
#include "kq_screen.h"
#include "kq_testgolden3d.h"
#include "kq_testwinbox.h"
#include "kq_thread.h"
#include "kq_unicode.h"
#include "kq_world3d.h"
#include "kq_xarray.h"

namespace {

std::vector<uint8_t> pixels(const kq_tbitmap *b)
{
    return std::vector<uint8_t>(b->picture, b->picture + b->size);
}

std::vector<uint16_t> widen(const std::string &s)
{
    std::vector<uint16_t> w(s.begin(), s.end());
    for (size_t i = 0; i < s.size(); i++)
        w[i] = static_cast<unsigned char>(s[i]);
    w.push_back(0);
    return w;
}

int parentcalls = 0;
void parentgone(void *)
{
    parentcalls++;
}

class kq_fonttest : public kq_heaptest {
protected:
    int baseline = 0;
    void SetUp() override
    {
        kq_heaptest::SetUp();
        kq_bitmap_install();
        baseline = liveblocks();
        kq_font_install();
        parentcalls = 0;
    }
    void TearDown() override
    {
        kq_font_uninstall();
        for (kq_tbitmap *b : made)
            kq_bitmap_free(b);
        kq_screen_deallocbuffer();
        ptr_tscreenbase = kq_tscreenbase{};
        EXPECT_EQ(liveblocks(), baseline) << "fonts left blocks behind";
        kq_heaptest::TearDown();
    }
    // A 32-bit target the test owns, filled with scrambled bytes.
    kq_tbitmap *target(int sx, int sy, unsigned seed)
    {
        kq_tbitmap *b = kq_bitmap_create("t", sx, sy, 32);
        made.push_back(b);
        for (int i = 0; i < b->size; i++)
            b->picture[i] = static_cast<uint8_t>((seed + i) * 2654435761u >> 13);
        return b;
    }
    // A glyph sheet that the font will own: every pixel a different colour
    // and alpha, so a misplaced source rectangle shows.
    static kq_tbitmap *sheet(int sx, int sy, unsigned seed)
    {
        kq_tbitmap *b = kq_bitmap_create("s", sx, sy, 32);
        for (int y = 0; y < sy; y++)
            for (int x = 0; x < sx; x++) {
                const unsigned v = (seed + unsigned(x) * 31u + unsigned(y) * 977u) * 2246822519u;
                kq_bitmap_setpixel(b, x, y, int(v >> 24), int(v >> 16 & 255), int(v >> 8 & 255), int(v & 255));
            }
        return b;
    }
    // Fixed 8 x 8 letters 'a' to 'z', eight cells a row.
    static kq_tfont *letters(const char *name = "letters")
    {
        return kq_font_new(name, sheet(64, 32, 1), nullptr, nullptr, 'a', 26, 8, 8, 0, 0, 8, kq_font_typefixed);
    }
    std::vector<kq_tbitmap *> made;
};

// ---- wrapping ----

struct wrapcase {
    const char *text;
    int width;
    std::vector<std::string> lines; // as printed, trailing space removed
};

const wrapcase wrapcases[] = {
    {"aa bb cc", 48, {"aa bb", "cc"}},
    {"aa\\bb cc", 48, {"aa", "bb cc"}},
    {"aa bb cc", 0, {"aa bb cc"}},
    {"aa abcdefgh\\", 48, {"aa", "abcdefgh", ""}},
    {"abcdefgh\\", 48, {"abcdefgh"}},
    {"abcdefgh aa", 48, {"abcdefgh", "aa"}},
    {"aa bb cc dd", 47, {"aa", "bb", "cc dd"}},
    {"aa\\\\bb", 48, {"aa", "", "bb"}},
    {"", 48, {}},
    {"aa   bb", 40, {"aa  ", "bb"}},
};

TEST_F(kq_fonttest, wrap_counts_and_prints_the_lines)
{
    kq_tfont *font = letters();
    ASSERT_NE(font, nullptr);
    for (const wrapcase &c : wrapcases) {
        SCOPED_TRACE(c.text);
        const int n = static_cast<int>(c.lines.size());
        EXPECT_EQ(kq_font_strgetwrapnbline(font, c.text, c.width), n);
        EXPECT_EQ(kq_font_unicodegetwrapnbline(font, widen(c.text).data(), c.width), n);
        kq_tbitmap *got = target(160, 48, 5), *want = target(160, 48, 5), *got16 = target(160, 48, 5);
        kq_font_settarget(got);
        kq_font_strprintwrap(font, c.text, 3, 2, 255, 255, 255, 255, c.width, 0);
        kq_font_settarget(got16);
        kq_font_unicodeprintwrap(font, widen(c.text).data(), 3, 2, 255, 255, 255, 255, c.width, 0);
        kq_font_settarget(want);
        for (int k = 0; k < n; k++)
            kq_font_strprint(font, c.lines[k].c_str(), 3, 2 + 8.0f * k, 255, 255, 255, 255);
        EXPECT_EQ(pixels(got), pixels(want));
        EXPECT_EQ(pixels(got16), pixels(want));
        EXPECT_EQ(pixels(got) != pixels(target(160, 48, 5)), n > 0 && c.lines[0] != "");
    }
    // Only the first 512 characters are read: 600 letters are one word.
    std::string word(600, 'a');
    EXPECT_EQ(kq_font_strgetwrapnbline(font, (word + " bb").c_str(), 48), 1);
    EXPECT_EQ(kq_font_strgettextsize(font, word.c_str()), 512 * 8);
    EXPECT_EQ(kq_font_strgetwrapnbline(nullptr, "aa", 48), 0);
    EXPECT_EQ(kq_font_strgettextsize(nullptr, "aa"), 0);
}

TEST_F(kq_fonttest, alignment_places_each_line)
{
    kq_tfont *font = letters();
    struct {
        const char *text;
        int width, align;
        std::vector<std::pair<std::string, float>> pieces; // text and x of each piece, line k at y + 8k
        std::vector<int> rows;
    } cases[] = {
        {"aa bb", 0, 1, {{"aa bb", 30}}, {0}},
        {"aa bb", 0, 2, {{"aa bb", 10}}, {0}},
        {"aa bb ", 0, 2, {{"aa bb", 10}}, {0}},
        // Justified: the space becomes max(8, (100 - 40) div 1) = 60 wide.
        {"aa bb cccccccc", 100, 3, {{"aa", 50}, {"bb", 126}, {"cccccccc", 50}}, {0, 0, 1}},
        // Lines broken at the separator and the last line are not justified.
        {"aa bb\\cc dd", 100, 3, {{"aa bb", 50}, {"cc dd", 50}}, {0, 1}},
        {"aa bb cccccccc", 100, 4, {}, {}},
        {"aa bb cccccccc", 100, -1, {}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.text) + " align " + std::to_string(c.align));
        kq_tbitmap *got = target(200, 24, 9), *want = target(200, 24, 9);
        kq_font_settarget(got);
        kq_font_strprintwrap(font, c.text, 50, 4, 200, 255, 128, 64, c.width, c.align);
        EXPECT_EQ(kq_font_getspacesizex(font), 8);
        kq_font_settarget(want);
        for (size_t i = 0; i < c.pieces.size(); i++)
            kq_font_strprint(font, c.pieces[i].first.c_str(), c.pieces[i].second, 4 + 8.0f * c.rows[i], 200, 255,
                             128, 64);
        EXPECT_EQ(pixels(got), pixels(want));
    }
    EXPECT_EQ(kq_font_strgetwrapnbline(font, "aa bb cccccccc", 100), 2);
}

// ---- widths ----

TEST_F(kq_fonttest, the_scan_finds_the_visible_columns)
{
    // One 16 x 4 cell per glyph; each case lists the alpha of every column.
    struct {
        std::vector<int> alpha; // 16 columns
        int startx, width1, width3;
    } cases[] = {
        {{0, 0, 0, 200, 16, 16, 16, 255, 0, 0, 0, 0, 0, 0, 0, 0}, 3, 5, 6},
        {{15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15}, 0, 8, 8},
        {{16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 1, 2},
        {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 99}, 15, 1, 1},
        {{0, 0, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16, 0, 0, 0}, 2, 11, 12},
        {{16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16}, 0, 16, 16},
    };
    const int n = sizeof cases / sizeof cases[0];
    // Two cells a row on the sheet, though the font says one: the scan
    // places cells by the sheet's width.
    kq_tbitmap *s = kq_bitmap_create("s", 32, 4 * ((n + 1) / 2), 32);
    for (int i = 0; i < n; i++)
        for (int col = 0; col < 16; col++)
            // One row of the cell carries the alpha, the others stay clear.
            kq_bitmap_setpixel(s, (i % 2) * 16 + col, (i / 2) * 4 + (col % 4), cases[i].alpha[col], 1, 2, 3);
    kq_tfont *font = kq_font_new("p", s, nullptr, nullptr, 'A', n, 16, 4, 0, 0, 1, kq_font_typeproportional);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(kq_font_getspacesizex(font), 8);
    for (int i = 0; i < n; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(kq_font_getproportionnalstartx(font, 'A' + i), cases[i].startx);
        EXPECT_EQ(kq_font_getproportionnalsizex(font, 'A' + i), cases[i].width1);
    }
    // The same routine with the extra texel of the proportional material type.
    font->type = kq_font_typematerialproportional;
    kq_font_scanwidths(font, s);
    font->type = kq_font_typeproportional;
    for (int i = 0; i < n; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(kq_font_getproportionnalstartx(font, 'A' + i), cases[i].startx);
        EXPECT_EQ(kq_font_getproportionnalsizex(font, 'A' + i), cases[i].width3);
    }
    // Text width: glyph widths plus spacing, spaces and missing characters
    // the space size plus spacing.
    kq_font_setsymbolspacing(font, 3);
    EXPECT_EQ(kq_font_strgettextsize(font, "AB C#"), (6 + 3) + (8 + 3) + (8 + 3) + (2 + 3) + (8 + 3));
}

TEST_F(kq_fonttest, a_fixed_font_has_whole_cells)
{
    kq_tfont *font = letters();
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(kq_font_getspacesizex(font), 8);
    EXPECT_EQ(kq_font_getspacesizey(font), 8);
    EXPECT_EQ(kq_font_getseparator(font), 92);
    EXPECT_EQ(kq_font_getsymbolspacing(font), 0);
    EXPECT_EQ(kq_font_getref(font), 0);
    EXPECT_EQ(kq_font_getnblinkedfont(font), 0);
    EXPECT_EQ(kq_font_getscreensizex(font), 8.0f);
    EXPECT_EQ(kq_font_getscreensizey(font), 8.0f);
    for (int c = 'a'; c <= 'z'; c++) {
        EXPECT_EQ(kq_font_getproportionnalstartx(font, c), 0);
        EXPECT_EQ(kq_font_getproportionnalsizex(font, c), 8);
    }
    kq_font_setsymbolspacing(font, 2);
    EXPECT_EQ(kq_font_strgettextsize(font, "ab c"), 4 * 10);
}

TEST_F(kq_fonttest, accessors_clamp)
{
    kq_tfont *font = letters();
    EXPECT_EQ(kq_font_setspacesizex(font, 100), 8);
    EXPECT_EQ(kq_font_setspacesizex(font, -3), 0);
    EXPECT_EQ(kq_font_getspacesizex(font), 0);
    EXPECT_EQ(kq_font_setspacesizey(font, -1), 0);
    EXPECT_EQ(kq_font_setspacesizey(font, 12), 12);
    // Start past the cell: char size x - 1, the width cut to 1.
    kq_font_setproportionnalstartx(font, 'c', 40);
    EXPECT_EQ(kq_font_getproportionnalstartx(font, 'c'), 7);
    EXPECT_EQ(kq_font_getproportionnalsizex(font, 'c'), 1);
    kq_font_setproportionnalstartx(font, 'd', -4);
    EXPECT_EQ(kq_font_getproportionnalstartx(font, 'd'), 0);
    EXPECT_EQ(kq_font_getproportionnalsizex(font, 'd'), 8);
    kq_font_setproportionnalsizex(font, 'e', 50);
    EXPECT_EQ(kq_font_getproportionnalsizex(font, 'e'), 8);
    kq_font_setproportionnalsizex(font, 'e', -5);
    EXPECT_EQ(kq_font_getproportionnalsizex(font, 'e'), 0);
    // 32 sets the space size; codes outside the range change nothing.
    kq_font_setproportionnalsizex(font, 32, 5);
    EXPECT_EQ(kq_font_getspacesizex(font), 5);
    EXPECT_EQ(kq_font_getproportionnalsizex(font, 32), 5);
    EXPECT_EQ(kq_font_getproportionnalsizex(font, 'A'), 5);
    EXPECT_EQ(kq_font_getproportionnalstartx(font, 'A'), 0);
    kq_font_setproportionnalstartx(font, 'A', 3);
    kq_font_setproportionnalsizex(font, 'A', 3);
    EXPECT_EQ(kq_font_getspacesizex(font), 5);
    // Bitmap fonts keep screen size = char size.
    kq_font_setscreensize(font, 3, 4);
    EXPECT_EQ(kq_font_getscreensizex(font), 8.0f);
    EXPECT_EQ(kq_font_pixeltoscreenx(font, 20), 20.0f);
    EXPECT_EQ(kq_font_screentopixely(font, 6), 6.0f);
    font->screensizex = 4, font->screensizey = 16;
    EXPECT_EQ(kq_font_pixeltoscreenx(font, 20), 10.0f);
    EXPECT_EQ(kq_font_pixeltoscreeny(font, 20), 40.0f);
    EXPECT_EQ(kq_font_screentopixelx(font, 10), 20.0f);
    EXPECT_EQ(kq_font_screentopixely(font, 40), 20.0f);
    font->screensizex = 8, font->screensizey = 8;
    kq_font_setfontname(font, "Menu Big");
    EXPECT_STREQ(kq_font_getfontname(font), "Menu Big");
    EXPECT_EQ(kq_font_getnbcharx(font), 8);
    EXPECT_EQ(kq_font_getstartchar(font), 'a');
    EXPECT_EQ(kq_font_getnbchar(font), 26);
    EXPECT_EQ(kq_font_gettype(font), 0);
    EXPECT_EQ(kq_font_getmaterialindex(font), 0);
    kq_font_setmaterial(font, 4);
    EXPECT_EQ(kq_font_getmaterial(font), 4);
    // Null fonts.
    EXPECT_EQ(kq_font_setspacesizex(nullptr, 3), 0);
    EXPECT_EQ(kq_font_getfontname(nullptr), nullptr);
    EXPECT_EQ(kq_font_pixeltoscreenx(nullptr, 3), 0.0f);
    EXPECT_EQ(kq_font_getproportionnalsizex(nullptr, 'a'), 0);
}

// ---- the list ----

TEST_F(kq_fonttest, install_state_and_the_list)
{
    EXPECT_EQ(kq_font_gettarget(), nullptr);
    EXPECT_EQ(kq_font_getitalicoffset(), 0.0f);
    EXPECT_EQ(kq_font_geteffecttablesize(), 0);
    EXPECT_EQ(ptr_tglobalfont.effecttableenabled, 0);
    EXPECT_EQ(kq_font_getdepth(), 1.0f); // no OpenGL screen
    EXPECT_EQ(kq_xarray_gettype(ptr_tglobalfont.fonts), int(kq_xarray_typefreelist));
    kq_tfont *first = letters("First");
    kq_font_setdepth(40);
    std::vector<kq_tfont *> fonts{first};
    for (int i = 1; i < 40; i++)
        fonts.push_back(letters(("f" + std::to_string(i)).c_str()));
    EXPECT_EQ(kq_font_getdepth(), 1.0f);
    // Cells never move as the list grows.
    EXPECT_STREQ(first->name, "First");
    EXPECT_EQ(kq_font_getnbfont(), 40);
    EXPECT_EQ(kq_font_getindexedfont(-5), first);
    EXPECT_EQ(kq_font_getindexedfont(0), first);
    EXPECT_EQ(kq_font_getindexedfont(7), fonts[7]);
    EXPECT_EQ(kq_font_getindexedfont(40), nullptr);
    EXPECT_EQ(kq_font_getnextfont(fonts[38]), fonts[39]);
    EXPECT_EQ(kq_font_getnextfont(fonts[39]), nullptr);
    EXPECT_EQ(kq_font_getnextfont(nullptr), nullptr);
    EXPECT_EQ(kq_font_getnamedfont("fIRST"), first);
    EXPECT_EQ(kq_font_getnamedfont("F12"), fonts[12]);
    EXPECT_EQ(kq_font_getnamedfont("f40"), nullptr);
    EXPECT_EQ(kq_font_getnamedfont(nullptr), nullptr);
    kq_font_free(fonts[7]);
    EXPECT_EQ(kq_font_getindexedfont(7), fonts[8]);
    EXPECT_EQ(kq_font_getnbfont(), 39);
}

TEST_F(kq_fonttest, new_refuses_what_it_cannot_place)
{
    kq_tbitmap *s = kq_bitmap_create("s", 64, 32, 32);
    made.push_back(s);
    struct {
        kq_tbitmap *bitmap;
        int nbchar, csx, csy, nbcharx, type;
    } cases[] = {
        {nullptr, 26, 8, 8, 8, 0}, {nullptr, 26, 8, 8, 8, 1}, {s, 26, 8, 8, 0, 0}, {s, 26, 8, 8, 0, 1},
        {s, 26, 0, 8, 8, 0},       {s, 26, -8, 8, 8, 1},      {s, 26, 8, 0, 8, 0}, {s, 26, 8, -1, 8, 1},
        {s, 0, 8, 8, 8, 0},        {s, -3, 8, 8, 8, 1},       {s, 26, 65, 8, 8, 1}, {s, 26, 8, 8, 8, 2},
        {s, 26, 8, 8, 8, 3},       {s, 26, 8, 8, 8, 4},       {s, 26, 8, 8, 8, -1},
    };
    kq_font_setdepth(7);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.nbcharx + 100 * c.type);
        EXPECT_EQ(kq_font_new("x", c.bitmap, nullptr, "m", 'a', c.nbchar, c.csx, c.csy, 8, 8, c.nbcharx, c.type),
                  nullptr);
        EXPECT_EQ(kq_font_getnbfont(), 0);
        EXPECT_EQ(kq_bitmap_getref(s), 0);
    }
    EXPECT_EQ(kq_font_getdepth(), 7.0f);
    // A sheet exactly one cell wide is enough.
    kq_tfont *font = kq_font_new("x", kq_bitmap_create("n", 8, 8, 32), nullptr, nullptr, 'a', 3, 8, 8, 0, 0, 1, 1);
    EXPECT_NE(font, nullptr);
    EXPECT_EQ(kq_font_getspacesizex(font), 4);
}

// Character counts whose glyph table no heap block holds: the container's
// size used to wrap to 8 bytes, which the font then wrote past.
TEST_F(kq_fonttest, new_refuses_character_counts_no_block_holds)
{
    kq_tbitmap *s = kq_bitmap_create("s", 64, 32, 32);
    made.push_back(s);
    for (int type : {kq_font_typefixed, kq_font_typeproportional}) {
        for (int nbchar : {0x20000001, 0x7fffffff, 0x10000000}) {
            SCOPED_TRACE(std::to_string(type) + " " + std::to_string(nbchar));
            EXPECT_EQ(kq_font_new("x", s, nullptr, nullptr, 'a', nbchar, 8, 8, 0, 0, 8, type), nullptr);
            EXPECT_EQ(kq_font_getnbfont(), 0);
            EXPECT_EQ(kq_bitmap_getref(s), 0);
        }
    }
    // A big table that one block holds is made whole.
    kq_tfont *font = kq_font_new("big", sheet(64, 32, 3), nullptr, nullptr, 0, 1 << 20, 8, 8, 0, 0, 8,
                                 kq_font_typefixed);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(kq_font_getnbchar(font), 1 << 20);
    EXPECT_EQ(kq_xarray_getnbcell(font->glyphs), 1 << 20);
    EXPECT_EQ(kq_font_getproportionnalsizex(font, (1 << 20) - 1), 8);
}

TEST_F(kq_fonttest, links_and_lifetime)
{
    kq_tfont *a = letters("a"), *b = letters("b"), *c = letters("c");
    kq_font_linkfont(a, a);
    kq_font_linkfont(a, nullptr);
    kq_font_linkfont(nullptr, a);
    EXPECT_EQ(kq_font_getnblinkedfont(a), 0);
    EXPECT_EQ(a->linkedfonts, nullptr);
    kq_font_linkfont(a, b);
    kq_font_linkfont(a, b);
    kq_font_linkfont(a, c);
    EXPECT_EQ(kq_font_getnblinkedfont(a), 2);
    EXPECT_EQ(kq_font_getlinkedfont(a, 0), b);
    EXPECT_EQ(kq_font_getlinkedfont(a, 1), c);
    EXPECT_EQ(kq_font_getlinkedfont(a, 2), nullptr);
    EXPECT_EQ(kq_font_getlinkedfont(a, -1), nullptr);
    kq_font_unlinkfont(a, a);
    EXPECT_EQ(kq_font_getnblinkedfont(a), 2);
    kq_font_unlinkfont(a, b);
    EXPECT_EQ(kq_font_getlinkedfont(a, 0), c);
    kq_font_unlinkfont(a, c);
    EXPECT_EQ(kq_font_getnblinkedfont(a), 0);
    EXPECT_EQ(a->linkedfonts, nullptr);

    // A freed font leaves every link list; an emptied list goes.
    kq_font_linkfont(a, c);
    kq_font_linkfont(b, a);
    kq_font_linkfont(b, c);
    kq_font_free(c);
    EXPECT_EQ(kq_font_getnblinkedfont(a), 0);
    EXPECT_EQ(a->linkedfonts, nullptr);
    EXPECT_EQ(kq_font_getnblinkedfont(b), 1);
    EXPECT_EQ(kq_font_getlinkedfont(b, 0), a);
    kq_tbitmap *t = target(64, 16, 3);
    kq_font_settarget(t);
    kq_font_strprint(b, "ab12", 0, 0, 255, 255, 255, 255); // reads no freed font

    // Count 1 survives one free; the second releases the font and its
    // bitmap reference and tells the owner once.
    kq_tbitmap *s = sheet(64, 32, 4);
    kq_bitmap_addref(s);
    made.push_back(s);
    kq_tfont *d = kq_font_new("d", s, nullptr, nullptr, 'a', 26, 8, 8, 0, 0, 8, 0);
    int owner = 0;
    EXPECT_EQ(kq_font_setparentclass(d, &owner, parentgone), d);
    EXPECT_EQ(kq_font_getparentclass(d), &owner);
    EXPECT_EQ(kq_font_addref(d), d);
    EXPECT_EQ(kq_font_getref(d), 1);
    EXPECT_EQ(kq_font_free(d), 0);
    EXPECT_EQ(kq_font_getnamedfont("d"), d);
    EXPECT_EQ(kq_bitmap_getref(s), 1);
    EXPECT_EQ(parentcalls, 0);
    kq_font_free(d);
    EXPECT_EQ(kq_font_getnamedfont("d"), nullptr);
    EXPECT_EQ(kq_bitmap_getref(s), 0);
    EXPECT_EQ(parentcalls, 1);
    EXPECT_EQ(kq_font_free(nullptr), 0);
}

TEST_F(kq_fonttest, effect_table_size_and_cells)
{
    // No table: the cell is ignored and enabling leaves it off.
    kq_font_seteffecttablecell(0, 1, 2, 3, 4, 5, 6);
    kq_font_enableeffecttable();
    EXPECT_EQ(ptr_tglobalfont.effecttableenabled, 0);
    kq_font_seteffecttablesize(600);
    EXPECT_EQ(kq_font_geteffecttablesize(), 512);
    EXPECT_EQ(ptr_tglobalfont.effecttableenabled, 0);
    kq_font_enableeffecttable();
    EXPECT_EQ(ptr_tglobalfont.effecttableenabled, 1);
    kq_font_seteffecttablesize(3);
    EXPECT_EQ(kq_font_geteffecttablesize(), 3);
    EXPECT_EQ(ptr_tglobalfont.effecttableenabled, 0);
    const auto *cells = static_cast<const kq_tfonteffect *>(kq_xarray_getptrcell(ptr_tglobalfont.effecttable));
    kq_font_seteffecttablecell(3, 1, 2, 3, 4, 5, 6);
    kq_font_seteffecttablecell(-1, 1, 2, 3, 4, 5, 6);
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(cells[i].a + cells[i].r + cells[i].yoffset, 0.0f);
    kq_font_seteffecttablecell(2, 1.5f, 2, 3, 4, 5, 6.5f);
    EXPECT_EQ(cells[2].yoffset, 1.5f);
    EXPECT_EQ(cells[2].b, 5);
    EXPECT_EQ(cells[2].italicoffset, 6.5f);
    kq_font_seteffecttablesize(-4);
    EXPECT_EQ(kq_font_geteffecttablesize(), 0);
    EXPECT_EQ(ptr_tglobalfont.effecttable, nullptr);
}

// ---- printing against direct block blits ----

TEST_F(kq_fonttest, printing_matches_the_block_blits)
{
    kq_tfont *main = letters();
    // Digits in 6 x 10 cells, four a row, with 2 pixels of spacing.
    kq_tfont *digits =
        kq_font_new("digits", sheet(24, 30, 2), nullptr, nullptr, '0', 10, 6, 10, 0, 0, 4, kq_font_typefixed);
    kq_font_setsymbolspacing(digits, 2);
    kq_font_linkfont(main, digits);
    // A second font holding '1' and '2' (proportional), linked last: it wins.
    kq_tbitmap *ps = kq_bitmap_create("p", 20, 5, 32);
    for (int x = 0; x < 20; x++)
        for (int y = 0; y < 5; y++)
            if (x % 10 >= 2 && x % 10 <= 6)
                kq_bitmap_setpixel(ps, x, y, 200, x * 10, y * 40, 77);
    kq_tfont *pair = kq_font_new("pair", ps, nullptr, nullptr, '1', 2, 10, 5, 0, 0, 2, kq_font_typeproportional);
    kq_font_setsymbolspacing(pair, 1);
    kq_tbitmap *ls = main->bitmap, *ds = digits->bitmap;

    struct piece {
        int x, y, srcx, srcy, w, h;
        kq_tbitmap *src;
    };
    struct {
        const char *text;
        bool withpair;
        float x, y;
        std::vector<piece> pieces;
    } cases[] = {
        {"ab1", false, 4, 3, {{4, 3, 0, 0, 8, 8, ls}, {12, 3, 8, 0, 8, 8, ls}, {20, 3, 6, 0, 6, 10, ds}}},
        // '9' is cell 9: column 1, row 2; then a space and '#' advance 8 each.
        {"9 #z", false, 10.75f, -2.5f, {{10, -2, 6, 20, 6, 10, ds}, {34, -2, 8, 24, 8, 8, ls}}},
        {"21a", true, 0, 0, {{0, 0, 12, 0, 5, 5, ps}, {6, 0, 2, 0, 5, 5, ps}, {12, 0, 0, 0, 8, 8, ls}}},
        {"0", true, 1, 1, {{1, 1, 0, 0, 6, 10, ds}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        if (c.withpair)
            kq_font_linkfont(main, pair);
        kq_tbitmap *got = target(64, 24, 11), *want = target(64, 24, 11);
        kq_font_settarget(got);
        kq_font_strprint(main, c.text, c.x, c.y, 220, 255, 100, 30);
        for (const piece &p : c.pieces)
            kq_bitmap_drawbitmapblock(want, p.x, p.y, p.srcx, p.srcy, p.w, p.h, p.src, 11, 220, 255, 100, 30);
        EXPECT_EQ(pixels(got), pixels(want));
        EXPECT_NE(pixels(got), pixels(target(64, 24, 11)));
        kq_tbitmap *got16 = target(64, 24, 11);
        kq_font_settarget(got16);
        kq_font_unicodeprint(main, widen(c.text).data(), c.x, c.y, 220, 255, 100, 30);
        EXPECT_EQ(pixels(got16), pixels(want));
        kq_font_unlinkfont(main, pair);
    }
    EXPECT_EQ(kq_font_strgettextsize(main, "ab1 #"), 8 + 8 + (6 + 2) + 8 + 8);
    kq_font_linkfont(main, pair);
    EXPECT_EQ(kq_font_strgettextsize(main, "a12"), 8 + (5 + 1) + (5 + 1));

    // The screen target: the same glyphs through the screen block blit.
    ptr_tscreenbase.currentmode.sizex = 80;
    ptr_tscreenbase.currentmode.sizey = 20;
    kq_screen_allocbuffer();
    for (int i = 0; i < 80 * 20; i++)
        ptr_tscreenbase.buffer[i] = uint16_t(i * 2654435761u >> 9);
    std::vector<uint16_t> before(ptr_tscreenbase.buffer, ptr_tscreenbase.buffer + 80 * 20);
    kq_font_settarget(nullptr);
    kq_font_strprint(main, "z2", 5.9f, 1, 255, 200, 255, 255);
    std::vector<uint16_t> got(ptr_tscreenbase.buffer, ptr_tscreenbase.buffer + 80 * 20);
    std::memcpy(ptr_tscreenbase.buffer, before.data(), before.size() * 2);
    kq_screen_drawbitmapblock(5, 1, 8, 24, 8, 8, ls, 11, 255, 200, 255, 255);
    kq_screen_drawbitmapblock(13, 1, 12, 0, 5, 5, ps, 11, 255, 200, 255, 255);
    EXPECT_EQ(got, std::vector<uint16_t>(ptr_tscreenbase.buffer, ptr_tscreenbase.buffer + 80 * 20));

    // The point target draws nothing until the 3D pipeline is there.
    std::memcpy(ptr_tscreenbase.buffer, before.data(), before.size() * 2);
    kq_font_settarget(reinterpret_cast<void *>(kq_font_targetpoints));
    kq_font_strprint(main, "ab", 0, 0, 255, 255, 255, 255);
    EXPECT_EQ(std::vector<uint16_t>(ptr_tscreenbase.buffer, ptr_tscreenbase.buffer + 80 * 20), before);
}

TEST_F(kq_fonttest, a_space_in_the_range_is_never_drawn)
{
    // Every cell of this font is opaque, the space's too.
    kq_tbitmap *s = kq_bitmap_create("s", 32, 8, 32);
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 32; x++)
            kq_bitmap_setpixel(s, x, y, 255, x * 8, y * 30, 90);
    kq_tfont *font = kq_font_new("sp", s, nullptr, nullptr, ' ', 4, 8, 8, 0, 0, 4, kq_font_typefixed);
    kq_font_setsymbolspacing(font, 1);
    kq_tbitmap *got = target(40, 8, 2), *want = target(40, 8, 2);
    kq_font_settarget(got);
    kq_font_strprint(font, "! #", 0, 0, 255, 255, 255, 255);
    kq_bitmap_drawbitmapblock(want, 0, 0, 8, 0, 8, 8, s, 11, 255, 255, 255, 255);
    kq_bitmap_drawbitmapblock(want, 18, 0, 24, 0, 8, 8, s, 11, 255, 255, 255, 255);
    EXPECT_EQ(pixels(got), pixels(want));
}

TEST_F(kq_fonttest, effect_cells_follow_the_characters_of_each_call)
{
    kq_tfont *font = letters();
    kq_tbitmap *ls = font->bitmap;
    kq_font_seteffecttablesize(3);
    kq_font_seteffecttablecell(0, 0, 255, 255, 0, 0, 0);
    kq_font_seteffecttablecell(1, 2.5f, 128, 0, 255, 0, 0);
    kq_font_seteffecttablecell(2, -3, 200, 0, 0, 255, 0);
    kq_font_enableeffecttable();
    kq_tbitmap *got = target(64, 40, 6), *want = target(64, 40, 6);
    kq_font_settarget(got);
    kq_font_strprint(font, "abcde", 0, 10, 255, 255, 255, 255);
    kq_font_strprint(font, "ab", 0, 25, 255, 255, 255, 255);
    const int colour[3][4] = {{255, 255, 0, 0}, {128, 0, 255, 0}, {200, 0, 0, 255}};
    const int dy[3] = {0, 2, -3};
    for (int i = 0; i < 5; i++) {
        const int e = i < 3 ? i : 2;
        kq_bitmap_drawbitmapblock(want, 8 * i, 10 + dy[e], 8 * i, 0, 8, 8, ls, 11, colour[e][0], colour[e][1],
                                  colour[e][2], colour[e][3]);
    }
    for (int i = 0; i < 2; i++)
        kq_bitmap_drawbitmapblock(want, 8 * i, 25 + dy[i], 8 * i, 0, 8, 8, ls, 11, colour[i][0], colour[i][1],
                                  colour[i][2], colour[i][3]);
    EXPECT_EQ(pixels(got), pixels(want));
    // Off again: the call's own colour.
    kq_font_disableeffecttable();
    kq_tbitmap *plain = target(64, 40, 6), *plainwant = target(64, 40, 6);
    kq_font_settarget(plain);
    kq_font_strprint(font, "c", 0, 0, 90, 80, 70, 60);
    kq_bitmap_drawbitmapblock(plainwant, 0, 0, 16, 0, 8, 8, ls, 11, 90, 80, 70, 60);
    EXPECT_EQ(pixels(plain), pixels(plainwant));
}

TEST_F(kq_fonttest, uninstall_releases_everything)
{
    kq_tfont *a = letters("a"), *b = letters("b");
    kq_font_linkfont(a, b);
    kq_font_linkfont(b, a);
    kq_font_addref(a);
    kq_font_seteffecttablesize(10);
    kq_font_uninstall();
    EXPECT_EQ(ptr_tglobalfont.fonts, nullptr);
    EXPECT_EQ(liveblocks(), baseline);
    // Installed twice: the second install starts afresh.
    kq_font_install();
    letters("c");
    kq_font_install();
    EXPECT_EQ(kq_font_getnbfont(), 0);
    // Nothing to create fonts in before install.
    kq_font_uninstall();
    kq_tbitmap *s = sheet(64, 32, 1);
    made.push_back(s);
    EXPECT_EQ(kq_font_new("x", s, nullptr, nullptr, 'a', 26, 8, 8, 0, 0, 8, 0), nullptr);
    kq_font_install();
}

// ---- material fonts and the point target ----

// The immediate-mode calls a print makes, in order.
struct kq_tfontcall {
    std::string what;
    std::vector<float> args;
    bool operator==(const kq_tfontcall &o) const { return what == o.what && args == o.args; }
};
std::vector<kq_tfontcall> fontcalls;

const kq_tfontrenderlend recorder = {
    [](int c, int m, int a, int r, int g, int b, int t) {
        fontcalls.push_back({"shader", {float(c), float(m), float(a), float(r), float(g), float(b), float(t)}});
    },
    [](int mode) { fontcalls.push_back({"begin", {float(mode)}}); },
    [](float x, float y, float z, float a, float r, float g, float b) {
        fontcalls.push_back({"vertex", {x, y, z, a, r, g, b}});
    },
    [](float u, float v) { fontcalls.push_back({"map", {u, v}}); },
    [] { fontcalls.push_back({"end", {}}); },
    [](float x, float y, float z) { fontcalls.push_back({"point", {x, y, z}}); },
};

std::ostream &operator<<(std::ostream &os, const kq_tfontcall &c)
{
    os << c.what;
    for (float f : c.args)
        os << ' ' << f;
    return os;
}

class kq_materialfonttest : public kq_fonttest {
protected:
    void SetUp() override
    {
        kq_fonttest::SetUp();
        lent = kq_font_getrenderlend();
        kq_font_setrenderlend(&recorder);
        fontcalls.clear();
        world = kq_world3d_new("w");
        // The font's material is the world's second.
        addmaterial(kq_bitmap_create("other", 8, 8, 32));
        kq_tbitmap *b = kq_bitmap_create("glyphs", 256, 256, 32);
        // Cell 0 shows columns 3 .. 11 in one row, cell 1 columns 3 .. 7,
        // cell 2 is empty.
        for (int col = 3; col <= 11; col++)
            kq_bitmap_setpixel(b, col, 5, 200, 255, 255, 255);
        for (int col = 3; col <= 7; col++)
            kq_bitmap_setpixel(b, 16 + col, 9, 16, 255, 255, 255);
        addmaterial(b);
    }
    void TearDown() override
    {
        kq_font_setrenderlend(lent);
        kq_font_uninstall();
        kq_world3d_free(world);
        kq_fonttest::TearDown();
    }
    void addmaterial(kq_tbitmap *b)
    {
        kq_tmaterial3d *m = kq_material3d_new();
        kq_material3d_setbitmap(m, b);
        kq_world3d_insertmaterial3d(world, m);
        kq_world3d_deletematerial3d(world, m);
    }
    kq_tfont *glyphs(int type)
    {
        return kq_font_new("m", nullptr, world, "GLYPHS", 'A', 3, 16, 16, 8, 8, 16, type);
    }
    const kq_tfontrenderlend *lent = nullptr;
    kq_tworld3d *world = nullptr;
};

TEST_F(kq_materialfonttest, the_scan_reads_the_cached_texture)
{
    ASSERT_EQ(kq_world3d_getnamedmaterial3dindex(world, "glyphs"), 1);
    kq_font_setdepth(9);
    kq_tbitmap *given = kq_bitmap_create("given", 4, 4, 32);
    made.push_back(given);
    kq_tfont *p = kq_font_new("p", given, world, "glyphs", 'A', 3, 16, 16, 8.5f, 12, 16,
                              kq_font_typematerialproportional);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(kq_font_getdepth(), kq_driver_getznearlimit());
    EXPECT_EQ(kq_font_getmaterialindex(p), 1);
    EXPECT_EQ(kq_font_getscreensizex(p), 8.5f);
    EXPECT_EQ(kq_font_getscreensizey(p), 12.0f);
    EXPECT_EQ(kq_font_getbitmap(p), given);
    EXPECT_EQ(kq_font_getspacesizex(p), 8);
    const int want[3][2] = {{3, 10}, {3, 6}, {0, 8}};
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(kq_font_getproportionnalstartx(p, 'A' + i), want[i][0]);
        EXPECT_EQ(kq_font_getproportionnalsizex(p, 'A' + i), want[i][1]);
    }
    kq_tfont *f = glyphs(kq_font_typematerialfixed);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(kq_font_getproportionnalsizex(f, 'B'), 16);
    EXPECT_EQ(kq_font_getspacesizex(f), 16);
    // The given bitmap is not the font's: freeing the font leaves it.
    kq_font_free(p);
    EXPECT_EQ(kq_bitmap_getref(given), 0);
    EXPECT_EQ(kq_font_getnbfont(), 1);
}

// Without a material, or without its texture, nothing is made or changed.
TEST_F(kq_materialfonttest, refusals_change_nothing)
{
    static const kq_tfontmateriallend notexture = {[](kq_tworld3d *, const char *, int *index) -> kq_tbitmap * {
        *index = 77;
        return nullptr;
    }};
    const int blocks = liveblocks();
    kq_font_setdepth(7);
    EXPECT_EQ(kq_font_new("m", nullptr, world, "unknown", 'A', 3, 16, 16, 8, 8, 16, 3), nullptr);
    EXPECT_EQ(kq_font_new("m", nullptr, world, nullptr, 'A', 3, 16, 16, 8, 8, 16, 2), nullptr);
    EXPECT_EQ(kq_font_new("m", nullptr, nullptr, "glyphs", 'A', 3, 16, 16, 8, 8, 16, 3), nullptr);
    // A cell wider than the 256-texel sheet.
    EXPECT_EQ(kq_font_new("m", nullptr, world, "glyphs", 'A', 3, 257, 16, 8, 8, 16, 3), nullptr);
    const kq_tfontmateriallend *real = kq_font_getmateriallend();
    kq_font_setmateriallend(&notexture);
    EXPECT_EQ(glyphs(kq_font_typematerialproportional), nullptr);
    kq_font_setmateriallend(real);
    EXPECT_EQ(kq_font_getnbfont(), 0);
    EXPECT_EQ(kq_font_getdepth(), 7.0f);
    EXPECT_EQ(liveblocks(), blocks);
}

// A glyph 10 texels wide of a 16-texel cell, 8 units on screen: a quad 5
// units wide whose bottom edge the slant shifts; the next glyph starts 5
// further.
TEST_F(kq_materialfonttest, a_glyph_is_a_sheared_quad)
{
    kq_tfont *f = glyphs(kq_font_typematerialproportional);
    ASSERT_NE(f, nullptr);
    const float d = kq_font_getdepth();
    kq_font_setitalicoffset(2);
    kq_font_seteffecttablesize(2);
    kq_font_seteffecttablecell(0, 0, 200, 10, 20, 30, 2);
    kq_font_seteffecttablecell(1, 1, 90, 40, 50, 60, -3);
    kq_font_enableeffecttable();
    fontcalls.clear();
    kq_font_strprint(f, "AB", 20, 30, 1, 2, 3, 4);
    const std::vector<kq_tfontcall> want = {
        {"shader", {0, 1, 200, 10, 20, 30, 25}},
        {"begin", {0}},
        {"vertex", {20, 30, d, 255, 255, 255, 255}},
        {"map", {3, 0}},
        {"vertex", {25, 30, d, 255, 255, 255, 255}},
        {"map", {12, 0}},
        {"vertex", {27, 38, d, 255, 255, 255, 255}},
        {"map", {12, 15}},
        {"vertex", {22, 38, d, 255, 255, 255, 255}},
        {"map", {3, 15}},
        {"end", {}},
        // 'B': cell 1, six texels from column 19, 3 units wide, slant -3.
        {"shader", {0, 1, 90, 40, 50, 60, 25}},
        {"begin", {0}},
        {"vertex", {25, 31, d, 255, 255, 255, 255}},
        {"map", {19, 0}},
        {"vertex", {28, 31, d, 255, 255, 255, 255}},
        {"map", {24, 0}},
        {"vertex", {25, 39, d, 255, 255, 255, 255}},
        {"map", {24, 15}},
        {"vertex", {22, 39, d, 255, 255, 255, 255}},
        {"map", {19, 15}},
        {"end", {}},
    };
    EXPECT_EQ(fontcalls, want);
    // Without the table the module's slant holds; bitmap targets do not
    // matter to material fonts.
    kq_font_disableeffecttable();
    kq_font_settarget(reinterpret_cast<void *>(kq_font_targetpoints));
    fontcalls.clear();
    kq_font_strprint(f, "A", 0, 0, 255, 255, 255, 255);
    ASSERT_EQ(fontcalls.size(), 11u);
    EXPECT_EQ(fontcalls[6], (kq_tfontcall{"vertex", {7, 8, d, 255, 255, 255, 255}}));
}

// The point target: one point per sheet pixel of alpha 128 or more, at the
// pen's colour with full alpha.
TEST_F(kq_materialfonttest, the_point_target_draws_pixels_of_alpha_128_up)
{
    kq_tbitmap *s = kq_bitmap_create("s", 8, 2, 32);
    const int alpha[2][4] = {{127, 128, 0, 255}, {200, 0, 15, 129}};
    for (int j = 0; j < 2; j++)
        for (int k = 0; k < 4; k++)
            kq_bitmap_setpixel(s, 4 + k, j, alpha[j][k], 1, 2, 3);
    kq_tfont *f = kq_font_new("b", s, nullptr, nullptr, 'a', 2, 4, 2, 0, 0, 2, kq_font_typefixed);
    ASSERT_NE(f, nullptr);
    kq_font_settarget(reinterpret_cast<void *>(kq_font_targetpoints));
    kq_font_setdepth(3);
    kq_font_strprint(f, " b", 10.5f, 20, 40, 50, 60, 70);
    const std::vector<kq_tfontcall> want = {
        {"shader", {0, 0, 255, 50, 60, 70, 2}}, {"point", {15.5f, 20, 3}}, {"point", {17.5f, 20, 3}},
        {"point", {14.5f, 21, 3}},              {"point", {17.5f, 21, 3}},
    };
    EXPECT_EQ(fontcalls, want);
    kq_font_settarget(nullptr);
}

// Material fonts through the pipeline and the software renderer under the
// null present, on a 128 x 64 screen.
class kq_fontgolden : public kq_testgolden3d {
protected:
    void SetUp() override
    {
        kq_testgolden3d::SetUp();
        kq_screen_freemode();
        kq_screen_insertmode(128, 64, 32, kq_screendriver_opengl1, nullptr, nullptr, "opengl1");
        kq_screen_setmode(128, 64, 32, -1, "opengl1");
        ASSERT_EQ(kq_screen_getsizex(), 128);
        kq_font_install();
        world = kq_world3d_new("w");
        // Four 16 x 16 glyphs in a 64-texel texture: the sheet is that
        // texture scaled up four times, cells of 64 texels.
        kq_tbitmap *b = kq_bitmap_create("letters", 64, 64, 32);
        for (int y = 0; y < 16; y++)
            for (int x = 0; x < 16; x++) {
                const bool shows[4] = {
                    (x >= 2 && x <= 5) || (y <= 3 && x <= 11),         // a gamma
                    x >= 3 && x <= 12 && y >= 3 && y <= 12,            // a block
                    x >= y - 2 && x <= y + 2,                          // a diagonal
                    (x - 7) * (x - 7) + (y - 7) * (y - 7) <= 30 && x > 1, // a disc
                };
                for (int g = 0; g < 4; g++)
                    if (shows[g])
                        kq_bitmap_setpixel(b, g * 16 + x, y, 255, 255 - 60 * g, 80 + 50 * g, 255);
            }
        kq_tmaterial3d *m = kq_material3d_new();
        kq_material3d_setbitmap(m, b);
        kq_world3d_insertmaterial3d(world, m);
        kq_world3d_deletematerial3d(world, m);
    }
    void TearDown() override
    {
        kq_font_uninstall();
        kq_world3d_free(world);
        kq_testgolden3d::TearDown();
    }
    // One frame of the world's materials with what draw prints.
    kq_ttestframe frame(const std::function<void()> &draw)
    {
        kq_thread_forcenbcore(1);
        kq_thread_install();
        kq_eng3d_install(0, 200);
        kq_eng3d_setbackgroundcolor(30, 40, 70);
        kq_world3d_installmaterial3d(world);
        present->frames.clear();
        kq_eng3d_clearscreen();
        kq_eng3d_begin3d();
        draw();
        kq_eng3d_end3d();
        kq_eng3d_flush();
        kq_world3d_uninstallmaterial3d(world);
        kq_eng3d_uninstall();
        kq_thread_uninstall();
        kq_thread_forcenbcore(0);
        EXPECT_EQ(present->frames.size(), 1u);
        return present->frames.empty() ? kq_ttestframe{} : present->frames.back();
    }
    kq_tworld3d *world = nullptr;
};

// A line of the proportional material font, and the same line slanted.
TEST_F(kq_fontgolden, a_material_line_and_its_italic)
{
    kq_tfont *f = kq_font_new("m", nullptr, world, "letters", 'A', 4, 64, 64, 40, 80, 4,
                              kq_font_typematerialproportional);
    ASSERT_NE(f, nullptr);
    kq_font_setsymbolspacing(f, 8);
    const kq_ttestframe shown = frame([&] {
        kq_font_strprint(f, "ABCD", 20, 20, 255, 255, 255, 255);
        kq_font_setitalicoffset(-24);
        kq_font_strprint(f, "ABCD", 70, 150, 255, 255, 200, 100);
        kq_font_setitalicoffset(0);
    });
    EXPECT_TRUE(kq_testwinbox_checkgolden(shown, "render", "fontmaterial"));
}

} // namespace
