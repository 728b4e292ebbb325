#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "kq_bitmap.h"
#include "kq_drawmode.h"
#include "kq_driver.h"
#include "kq_filevirtual.h"
#include "kq_keyboard.h"
#include "kq_mouse.h"
#include "kq_scratchbuffer.h"
#include "kq_screen.h"
#include "kq_stream.h"
#include "kq_sys.h"
#include "kq_testhost.h"
#include "kq_testpresent.h"
#include "kq_tolvenar.h"
#include "kq_winbox.h"
#include "kq_winboxprint.h"
#include "kq_teststart.h"

namespace {

constexpr int screenx = 640;
constexpr int screeny = 480;
constexpr int white = 0xffff;
constexpr int blue = 0x001f;

// Host key codes of the scripted keys (SDL scancodes).
constexpr int hostreturn = 40, hostescape = 41, hostbackspace = 42, hosttab = 43, hostf1 = 58;
constexpr int hostinsert = 73, hosthome = 74, hostdelete = 76, hostend = 77, hostright = 79, hostleft = 80;

// A heap, the started driver on the null present and the scripted host,
// 640 x 480, and the toolkit installed from the embedded image.
class kq_winboxprint : public ::testing::Test {
protected:
    kq_ttestcapture capture;
    std::unique_ptr<kq_testhost> host;
    std::unique_ptr<kq_testpresent> present;

    void SetUp() override
    {
        host = std::make_unique<kq_testhost>(capture, 400);
        present = std::make_unique<kq_testpresent>();
        kq_teststartmodules(4 * 1024 * 1024);
        ASSERT_EQ(kq_tolvenar_installwinbox(), 0);
        ASSERT_EQ(ptr_twinbox.nbfont, 3);
        kq_screen_setmode(screenx, screeny, 32, -1, "opengl1");
        host->setwindow(screenx, screeny);
        kq_mouse_resetclipping();
        ASSERT_NE(kq_screen_getbuffer(), nullptr);
    }
    void TearDown() override
    {
        kq_teststopmodules();
        present.reset();
        host.reset();
        ptr_tscreenbase = kq_tscreenbase{};
    }

    static void clear(uint16_t value = 0)
    {
        std::fill(kq_screen_getbuffer(), kq_screen_getbuffer() + screenx * screeny, value);
    }
    static std::vector<uint16_t> screen()
    {
        return {kq_screen_getbuffer(), kq_screen_getbuffer() + screenx * screeny};
    }
    // The rectangle of a frame's pixels, row by row.
    static std::vector<uint16_t> region(const std::vector<uint16_t> &px, int x, int y, int w, int h)
    {
        std::vector<uint16_t> out;
        for (int j = y; j < y + h; j++)
            out.insert(out.end(), px.begin() + j * screenx + x, px.begin() + j * screenx + x + w);
        return out;
    }
    // Glyph cell of code c of a font at (x, y), tinted with r, g, b.
    static void glyph(int x, int y, int font, int c, int r, int g, int b)
    {
        const kq_twinboxfont &f = ptr_twinbox.font[font];
        const int n = f.bitmap->sizex / f.sizex, cell = c - 32;
        kq_screen_drawbitmapblock(x, y, f.sizex * (cell % n), f.sizey * (cell / n), f.sizex, f.sizey, f.bitmap,
                                  kq_drawmode_blendmod, 255, r, g, b);
    }
    // The word an ink pixel takes when tinted with r, g, b.
    static uint16_t ink(int r, int g, int b)
    {
        clear();
        glyph(0, 0, 1, '#', r, g, b);
        uint16_t word = 0;
        for (uint16_t v : region(screen(), 0, 0, 8, 12))
            word = v != 0 ? v : word;
        clear();
        return word;
    }
    // The distinct words other than background inside a cell of font 1.
    static std::set<uint16_t> cellwords(int x, int y, uint16_t background = 0)
    {
        std::set<uint16_t> s;
        for (uint16_t v : region(screen(), x, y, 8, 12))
            if (v != background)
                s.insert(v);
        return s;
    }
    // Columns holding a word other than background in one row of a frame.
    static std::vector<int> inked(const std::vector<uint16_t> &px, int row, int x0, int x1, uint16_t background)
    {
        std::vector<int> out;
        for (int x = x0; x < x1; x++)
            if (px[row * screenx + x] != background)
                out.push_back(x);
        return out;
    }
    // Columns of one row of a frame holding exactly word.
    static std::vector<int> painted(const std::vector<uint16_t> &px, int row, int x0, int x1, uint16_t word)
    {
        std::vector<int> out;
        for (int x = x0; x < x1; x++)
            if (px[row * screenx + x] == word)
                out.push_back(x);
        return out;
    }

    // A scripted key: a character is a text event, anything else a host key.
    struct kq_tkey {
        int host = 0;
        char c = 0;
    };
    static kq_tkey key(int host)
    {
        return {host, 0};
    }
    static kq_tkey ch(char c)
    {
        return {0, c};
    }
    void script(const std::vector<kq_tkey> &keys)
    {
        for (size_t i = 0; i < keys.size(); i++) {
            if (keys[i].c != 0) {
                const char t[2] = {keys[i].c, 0};
                host->text(static_cast<int>(i), t);
            } else {
                host->key(static_cast<int>(i), keys[i].host, true);
            }
        }
    }
};

} // namespace

TEST_F(kq_winboxprint, empty_text_bad_fonts_and_null_text_draw_nothing)
{
    clear();
    EXPECT_EQ(kq_winbox_printfont("", 10, 10, 1, white), 0);
    EXPECT_EQ(kq_winbox_printfont(nullptr, 10, 10, 1, white), 0);
    for (int bad : {-1, 3, 1 << 30}) {
        EXPECT_EQ(kq_winbox_printfont("abc", 10, 10, bad, white), 0) << bad;
        kq_winbox_printpasswordfont("abc", 10, 10, bad, white);
        kq_winbox_printfontextended("abc", 10, 10, bad, white, -1, -1, 5);
        char text[kq_winbox_inputsize] = "abc";
        const int begun = host->framesbegun;
        kq_keyboard_outkey('z');
        EXPECT_EQ(kq_winbox_inputfont(text, 10, 10, 10, blue, bad, white), 0);
        kq_winbox_inputpasswordfont(text, 10, 10, 10, blue, bad, white);
        EXPECT_EQ(kq_winbox_inputfontdynamic(text, 10, 10, 10, blue, bad, white), 0);
        // No frame ran and the key is still there.
        EXPECT_EQ(host->framesbegun, begun);
        EXPECT_EQ(kq_keyboard_inkey(), 'z');
        EXPECT_STREQ(text, "abc");
    }
    EXPECT_EQ(kq_winbox_inputfontdynamic(nullptr, 10, 10, 10, blue, 1, white), 0);
    EXPECT_EQ(kq_winbox_inputfont(nullptr, 10, 10, 10, blue, 1, white), 0);
    EXPECT_TRUE(screen() == std::vector<uint16_t>(screenx * screeny, 0));
    EXPECT_TRUE(present->frames.empty());
}

// Each character is its cell c - 32 of a 32-cell-wide sheet, advanced by
// its own width; control codes are '.' and the upper codes their own cells.
TEST_F(kq_winboxprint, cells_and_advances_of_the_proportional_font)
{
    const char *text = "Ai\t.\xc8W";
    const std::vector<int> codes = {'A', 'i', '.', '.', 0xc8, 'W'};
    const kq_twinboxfont &f = ptr_twinbox.font[2];
    ASSERT_EQ(f.bitmap->sizex / f.sizex, 32);
    ASSERT_NE(f.cellsize['i'], f.cellsize['W']);
    clear();
    EXPECT_EQ(kq_winbox_printfont(text, 17, 33, 2, 0xf81f), f.cellsize['W']);
    const std::vector<uint16_t> printed = screen();
    clear();
    int x = 17;
    for (int c : codes) {
        glyph(x, 33, 2, c, 248, 0, 248);
        x += f.cellsize[c];
    }
    EXPECT_TRUE(printed == screen());
    EXPECT_EQ(kq_winbox_printfont("\t", 0, 0, 2, white), f.cellsize['.']);
    // Cut at the screen's edges, nothing written outside.
    EXPECT_EQ(kq_winbox_printfont("WWW", -10, -5, 2, white), f.cellsize['W']);
    EXPECT_EQ(kq_winbox_printfont("WWW", screenx - 3, screeny - 3, 2, white), f.cellsize['W']);
    EXPECT_EQ(kq_winbox_printfont("W", INT32_MAX, INT32_MIN, 2, white), f.cellsize['W']);
}

struct kq_tsyntaxcase {
    int colour;
    const char *text;
    const char *cells; // B blue, T teal, G green, R red, L theme colour 0, - no ink
    int from = 0;      // printed from this character on
};

// Script source colouring from each of the four starting states.
TEST_F(kq_winboxprint, syntax_colours_per_character)
{
    ptr_twinbox.color[0] = {0x0000, 255, 200, 100, 40};
    const kq_tsyntaxcase cases[] = {
        {-1, "\"ab\" // c", "BTTB-GG-G"},
        {-1, "x/y", "LBL"},
        {-1, "/*a*/b", "GGGGGL"},
        {-1, "a_Z9", "LLLR"},
        {-1, "\"7\" 7", "BTB-R"},
        {-1, "'x\"y' 8", "BTTTB-R"},
        // A slash after a star opens nothing.
        {-1, "*//b", "BGBL"},
        {-2, "ab*/cd", "GGGGLL"},
        {-2, "/x//", "GGGG"},
        {-3, "a1\"b", "TTBL"},
        {-3, "'", "T"},
        {-4, "a\"'b", "TTBL"},
        {-4, "\xc8", "T"},
        {-1, "\xc8+", "BB"},
        // The first character printed has no character before it, whatever
        // the memory before the text holds.
        {-2, "*/ab", "GGG", 1},
        {-1, "*//b", "GGG", 1},
    };
    const uint16_t words[] = {ink(0, 0, 248), ink(0, 128, 128), ink(0, 128, 0), ink(248, 0, 0), ink(200, 100, 40)};
    const std::string tags = "BTGRL";
    for (const kq_tsyntaxcase &c : cases) {
        clear();
        kq_winbox_printfont(c.text + c.from, 40, 50, 1, c.colour);
        for (size_t i = 0; c.cells[i] != 0; i++) {
            std::set<uint16_t> want;
            if (c.cells[i] != '-')
                want.insert(words[tags.find(c.cells[i])]);
            EXPECT_EQ(cellwords(40 + 8 * static_cast<int>(i), 50), want) << c.colour << " " << c.text << " " << i;
        }
    }
}

TEST_F(kq_winboxprint, password_stars)
{
    const kq_twinboxfont &f = ptr_twinbox.font[2];
    for (int colour : {-1, -2, -3, -4, 0xf800}) {
        clear(0x8410);
        kq_winbox_printpasswordfont("ab\tc", 5, 7, 2, colour);
        const std::vector<uint16_t> printed = screen();
        clear(0x8410);
        const int r = colour == 0xf800 ? 248 : 0;
        for (int i = 0; i < 4; i++)
            glyph(5 + i * f.cellsize['*'], 7, 2, '*', r, 0, 0);
        EXPECT_TRUE(printed == screen()) << colour;
    }
}

struct kq_tpass {
    int dx, dy, colour;
};
struct kq_textendedcase {
    int flags;
    std::vector<kq_tpass> passes; // in drawing order
    int underline;                // rows below the cell, -1 none
};

TEST_F(kq_winboxprint, extended_styles_and_underlines)
{
    ptr_twinbox.color[0].value = 0x07e0;
    const int c = white, c1 = 0x07e0, c2 = 0xc618; // colour1 and colour2 given as -1
    const kq_textendedcase cases[] = {
        {0, {{0, 0, c}}, -1},
        {1, {{0, 0, c}}, 1},
        {2, {{-1, -1, c2}, {1, 1, c2}, {0, 0, c}}, -1},
        {3, {{-1, -1, c2}, {1, 1, c2}, {0, 0, c}}, 2},
        {4, {{1, 1, c1}, {0, 0, c}}, -1},
        {5, {{1, 1, c1}, {0, 0, c}}, 2},
        {6, {{-1, -1, c2}, {1, 1, c2}, {0, 0, c}}, -1},
        {8, {{-1, -1, c1}, {1, 1, c2}, {0, 0, c}}, -1},
        {9, {{-1, -1, c1}, {1, 1, c2}, {0, 0, c}}, 2},
        {16, {}, -1},
        {17, {}, -1},
    };
    // A proportional font: the underline spans whole cells, not the advances.
    const char *text = "Wil\t";
    for (const kq_textendedcase &k : cases) {
        clear();
        kq_winbox_printfontextended(text, 30, 40, 2, c, -1, -1, k.flags);
        const std::vector<uint16_t> printed = screen();
        clear();
        for (const kq_tpass &p : k.passes)
            kq_winbox_printfont(text, 30 + p.dx, 40 + p.dy, 2, p.colour);
        if (k.underline >= 0)
            kq_screen_drawbox(30, 40 + 12 + k.underline, 4 * 8, 1, 255, 248, 252, 248, 0, 255, 255, 255, 255);
        EXPECT_TRUE(printed == screen()) << k.flags;
    }
    // Flags 1: the underline row holds 32 pixels from x, the row below none.
    clear();
    kq_winbox_printfontextended(text, 30, 40, 2, c, -1, -1, 1);
    const std::vector<uint16_t> px = screen();
    std::vector<int> cols;
    for (int x = 30; x < 62; x++)
        cols.push_back(x);
    EXPECT_EQ(inked(px, 53, 0, screenx, 0), cols);
    EXPECT_TRUE(inked(px, 54, 0, screenx, 0).empty());
}

namespace {

constexpr int fx = 100, fy = 200; // the field of the editor tests, font 1
constexpr int cellw = 8, cellh = 12;

} // namespace

// Width 10 shows 12 cells: a 30-character text first shows its last 11
// with the cursor in the twelfth cell; Home shows the first 12.
TEST_F(kq_winboxprint, blocking_editor_shows_the_cursor_inside_the_field)
{
    char text[kq_winbox_inputsize] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123";
    script({key(hosthome), key(hostreturn)});
    kq_winbox_inputfont(text, 10, fx, fy, blue, 1, white);
    ASSERT_EQ(present->frames.size(), 2u);
    EXPECT_STREQ(text, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123");
    struct {
        const char *shown;
        int cursorcell;
    } const want[] = {{"TUVWXYZ0123", 11}, {"ABCDEFGHIJKL", 0}};
    const int bw = 12 * cellw;
    for (int i = 0; i < 2; i++) {
        const std::vector<uint16_t> &frame = present->frames[i].pixels;
        clear();
        kq_screen_drawbox(fx, fy, bw, cellh, 255, 0, 0, 248, 0, 255, 255, 255, 255);
        kq_winbox_printfont(want[i].shown, fx, fy, 1, white);
        // The glyphs have no ink in the two cursor rows.
        EXPECT_TRUE(region(frame, fx - 8, fy - 1, bw + 24, cellh - 1) == region(screen(), fx - 8, fy - 1, bw + 24, cellh - 1))
            << i;
        const int cx = fx + want[i].cursorcell * cellw;
        for (int row : {fy + cellh - 2, fy + cellh - 1}) {
            const std::vector<int> cols = painted(frame, row, fx - 8, fx + bw + 16, white);
            ASSERT_FALSE(cols.empty()) << i;
            EXPECT_EQ(cols.front(), cx) << i;
            EXPECT_GE(cols.back(), cx + cellw - 1) << i;
            EXPECT_LE(cols.back(), cx + cellw) << i;
        }
    }
}

TEST_F(kq_winboxprint, cursor_blinks_17_of_32_frames_and_a_key_shows_it)
{
    char text[kq_winbox_inputsize] = "AB";
    // The pointer moves every frame so that no idle wait starts.
    for (int n = 0; n < 45; n++)
        host->pointer(n, 10 + (n & 1), 10);
    host->key(40, hostright, true);
    host->key(44, hostreturn, true);
    kq_winbox_inputfont(text, 10, fx, fy, blue, 1, white);
    ASSERT_EQ(present->frames.size(), 45u);
    std::string shown;
    for (const kq_ttestframe &f : present->frames)
        shown += f.pixels[(fy + cellh - 1) * screenx + fx + 2 * cellw] == white ? '1' : '0';
    EXPECT_EQ(shown, std::string(16, '1') + std::string(15, '0') + std::string(10, '1') + std::string(4, '1'));
    // The key of frame 40 resets the count: frames 41 to 44 show it again.
    EXPECT_EQ(shown.substr(41), "1111");
}

TEST_F(kq_winboxprint, blink_hidden_after_sixteen_then_back_after_a_key)
{
    char text[kq_winbox_inputsize] = "AB";
    for (int n = 0; n < 22; n++)
        host->pointer(n, 10 + (n & 1), 10);
    host->key(18, hostend, true);
    host->key(21, hostreturn, true);
    kq_winbox_inputfont(text, 10, fx, fy, blue, 1, white);
    ASSERT_EQ(present->frames.size(), 22u);
    std::string shown;
    for (const kq_ttestframe &f : present->frames)
        shown += f.pixels[(fy + cellh - 1) * screenx + fx + 2 * cellw] == white ? '1' : '0';
    EXPECT_EQ(shown, std::string(16, '1') + "000" + "111");
}

struct kq_teditcase {
    const char *name;
    const char *initial;
    std::vector<std::pair<int, char>> keys; // host key or character, the last one ends
    const char *result;
};

TEST_F(kq_winboxprint, blocking_editor_keys)
{
    const kq_teditcase cases[] = {
        {"backspace", "abc", {{hostbackspace, 0}, {hostreturn, 0}}, "ab"},
        {"backspace at 0", "abc", {{hosthome, 0}, {hostbackspace, 0}, {hostreturn, 0}}, "abc"},
        {"delete", "abc", {{hosthome, 0}, {hostdelete, 0}, {hostreturn, 0}}, "bc"},
        {"delete at the end", "abc", {{hostdelete, 0}, {hostreturn, 0}}, "abc"},
        {"insert inside", "abc", {{hostleft, 0}, {hostleft, 0}, {0, 'X'}, {hostreturn, 0}}, "aXbc"},
        {"left stops at 0", "abc", {{hosthome, 0}, {hostleft, 0}, {0, 'X'}, {hostreturn, 0}}, "Xabc"},
        {"right stops at the end", "abc", {{hostright, 0}, {0, 'X'}, {hostreturn, 0}}, "abcX"},
        {"end", "abc", {{hosthome, 0}, {hostend, 0}, {0, 'X'}, {hostreturn, 0}}, "abcX"},
        {"escape keeps edits", "abc", {{0, 'd'}, {0, ' '}, {hostescape, 0}}, "abcd "},
        {"overwrite then append", "abc",
         {{hostinsert, 0}, {hosthome, 0}, {0, 'X'}, {0, 'Y'}, {0, 'Z'}, {0, 'W'}, {hostreturn, 0}}, "XYZW"},
        {"overwrite at the end appends", "abc", {{hostinsert, 0}, {0, 'Q'}, {hostreturn, 0}}, "abcQ"},
        {"insert toggles back", "abc", {{hostinsert, 0}, {hostinsert, 0}, {hosthome, 0}, {0, 'X'}, {hostreturn, 0}},
         "Xabc"},
        {"other keys ignored", "ab", {{hosttab, 0}, {hostf1, 0}, {hostreturn, 0}}, "ab"},
        {"empty text", "", {{hostbackspace, 0}, {hostdelete, 0}, {0, '~'}, {hostreturn, 0}}, "~"},
    };
    for (const kq_teditcase &c : cases) {
        // Bytes past the terminator are not part of the text.
        char text[kq_winbox_inputsize];
        std::memset(text, '#', sizeof text);
        std::strcpy(text, c.initial);
        std::vector<kq_tkey> keys;
        for (auto [h, k] : c.keys)
            keys.push_back(k != 0 ? ch(k) : key(h));
        const size_t before = present->frames.size();
        script(keys);
        kq_winbox_inputfont(text, 10, fx, fy, blue, 1, white);
        EXPECT_STREQ(text, c.result) << c.name;
        EXPECT_EQ(present->frames.size() - before, c.keys.size()) << c.name;
        // Nothing is left over for the next case.
        kq_driver_readinput();
        kq_keyboard_inkey();
    }
}

// A full text takes nothing at its end; in its middle the last character
// goes. The password form edits the same way.
TEST_F(kq_winboxprint, full_text_of_511_characters)
{
    std::string full;
    for (int i = 0; i < 511; i++)
        full += static_cast<char>('a' + i % 26);
    char text[kq_winbox_inputsize] = {};
    std::memcpy(text, full.data(), 511);
    script({ch('X'), key(hostreturn)});
    kq_winbox_inputfont(text, 10, fx, fy, blue, 1, white);
    EXPECT_EQ(std::string(text), full);

    script({key(hosthome), key(hostright), ch('X'), key(hostreturn)});
    kq_winbox_inputpasswordfont(text, 10, fx, fy, blue, 1, white);
    EXPECT_EQ(std::string(text), full.substr(0, 1) + "X" + full.substr(1, 509));

    // Overwrite inside a full text replaces, at its end it is ignored.
    std::memcpy(text, full.data(), 511);
    script({key(hostinsert), key(hostleft), ch('Y'), ch('Z'), key(hostreturn)});
    kq_winbox_inputfont(text, 10, fx, fy, blue, 1, white);
    EXPECT_EQ(std::string(text), full.substr(0, 510) + "Y");

    // A text without its terminator inside the buffer is cut to 511.
    std::memset(text, 'q', sizeof text);
    script({key(hostreturn)});
    kq_winbox_inputfont(text, 10, fx, fy, blue, 1, white);
    EXPECT_EQ(std::string(text), std::string(511, 'q'));
}

TEST_F(kq_winboxprint, a_click_ends_the_editor_keeping_edits)
{
    char text[kq_winbox_inputsize] = "ab";
    host->text(0, "x");
    host->pointer(1, 400, 300);
    host->button(1, 1, true);
    kq_winbox_inputfont(text, 10, fx, fy, blue, 1, white);
    EXPECT_STREQ(text, "abx");
    EXPECT_EQ(present->frames.size(), 2u);
}

TEST_F(kq_winboxprint, password_editor_draws_stars)
{
    char text[kq_winbox_inputsize] = "AB";
    script({key(hostreturn)});
    kq_winbox_inputpasswordfont(text, 10, fx, fy, 0, 1, white);
    ASSERT_EQ(present->frames.size(), 1u);
    clear();
    kq_winbox_printpasswordfont("AB", fx, fy, 1, white);
    EXPECT_TRUE(region(present->frames[0].pixels, fx, fy, 12 * cellw, cellh - 2) ==
                region(screen(), fx, fy, 12 * cellw, cellh - 2));
}

// One frame a call: the cursor is always at the end and always shown,
// nothing is presented, and only Return gives 1.
TEST_F(kq_winboxprint, one_frame_input)
{
    char text[kq_winbox_inputsize] = "ab";
    struct {
        int hostkey;
        char c;
        int result;
        const char *text;
    } const steps[] = {
        {hostleft, 0, 0, "ab"},   {0, 'c', 0, "abc"},     {hosthome, 0, 0, "abc"}, {0, 'd', 0, "abcd"},
        {hostbackspace, 0, 0, "abc"}, {hostescape, 0, 0, "abc"}, {hostdelete, 0, 0, "abc"},
        {hostinsert, 0, 0, "abc"}, {0, 0, 0, "abc"}, {hostreturn, 0, 1, "abc"}, {0, 0, 0, "abc"},
    };
    for (const auto &s : steps) {
        if (s.c != 0) {
            const char t[2] = {s.c, 0};
            host->text(0, t);
        } else if (s.hostkey != 0) {
            host->key(0, s.hostkey, true);
        }
        kq_driver_readinput();
        clear();
        const int length = static_cast<int>(std::strlen(text));
        EXPECT_EQ(kq_winbox_inputfontdynamic(text, 10, fx, fy, blue, 1, white), s.result) << s.text;
        EXPECT_STREQ(text, s.text);
        // The cursor drawn at the end of the text as it was.
        const std::vector<int> cols = painted(screen(), fy + cellh - 1, fx - 8, fx + 14 * cellw, white);
        ASSERT_FALSE(cols.empty());
        EXPECT_EQ(cols.front(), fx + length * cellw);
    }
    EXPECT_TRUE(present->frames.empty());

    std::memset(text, 0, sizeof text);
    std::memset(text, 'A', 511);
    host->text(0, "B");
    kq_driver_readinput();
    kq_winbox_inputfontdynamic(text, 10, fx, fy, blue, 1, white);
    EXPECT_EQ(std::string(text), std::string(511, 'A'));
    host->key(0, hostbackspace, true);
    kq_driver_readinput();
    kq_winbox_inputfontdynamic(text, 10, fx, fy, blue, 1, white);
    host->text(0, "B");
    kq_driver_readinput();
    kq_winbox_inputfontdynamic(text, 10, fx, fy, blue, 1, white);
    EXPECT_EQ(std::string(text), std::string(510, 'A') + "B");
}

// Odd widths draw inside the screen and read nothing outside the text.
TEST_F(kq_winboxprint, negative_and_huge_widths)
{
    for (int width : {-1, -2, -5, INT32_MIN, 0, 1, 509, 510, INT32_MAX}) {
        char text[kq_winbox_inputsize] = "abcdef";
        host->key(0, hostreturn, true);
        kq_driver_readinput();
        kq_winbox_inputfontdynamic(text, width, fx, fy, blue, 1, white);
        script({ch('g'), key(hostreturn)});
        kq_winbox_inputfont(text, width, fx, fy, blue, 1, white);
        EXPECT_STREQ(text, "abcdefg") << width;
    }
    char text[kq_winbox_inputsize] = "abc";
    script({key(hostreturn)});
    kq_winbox_inputfont(text, 10, INT32_MAX, INT32_MIN, blue, 1, white);
    kq_winbox_printfontextended(text, INT32_MAX, INT32_MAX, 1, white, -1, -1, 9);
}
