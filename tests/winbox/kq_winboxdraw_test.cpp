/*
 * Checks the drawing calls that take a window and client coordinates. The fixture makes a window
 * that is never displayed over a black screen, so the pixels found later come from the call under
 * test. Some tests measure the bounding box and the number of pixels set; others draw the same
 * thing directly on the screen, moved by the client origin, and compare the two screens. As the
 * whole screen is looked at, it has to be cleared between one drawing and the next.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "kq_bitmap.h"
#include "kq_screen.h"
#include "kq_testwinbox.h"
#include "kq_winbox.h"
#include "kq_winboxprint.h"
#include "kq_winboxwindow.h"

namespace {

constexpr int cw = 100, ch = 60;

// A window with its client at screen (OX, OY) over a black screen.
class kq_winboxdraw : public kq_winboxtest {
protected:
    kq_twbwindow *window = nullptr;
    int ox = 0, oy = 0;

    // The base class has to set up the toolkit before a window can be made, and the client origin
    // can be read only once the window exists. The screen is cleared last so that each test starts
    // from black.
    void SetUp() override
    {
        kq_winboxtest::SetUp();
        window = kq_winbox_windowcreate("w", kq_bitmap_create("client", cw, ch, 16), nullptr, 0, 50, 40);
        ASSERT_NE(window, nullptr);
        ox = kq_winbox_windowgetuserposx(window);
        oy = kq_winbox_windowgetuserposy(window);
        kq_screen_clear();
    }
    void TearDown() override
    {
        // The window goes first, while the toolkit it belongs to is still set up.
        kq_winbox_windowkill(window);
        kq_winboxtest::TearDown();
    }
    // Screen pixel at client (x, y).
    int at(int x, int y) { return screen()[(oy + y) * kq_testwinbox_width + ox + x]; }
    // Client pixels set, as the bounding box and count.
    struct area {
        // The extreme start values let the first pixel set all four bounds. With nothing painted
        // they stay as they are, so then just the count has a meaning.
        int x0 = INT_MAX, y0 = INT_MAX, x1 = INT_MIN, y1 = INT_MIN, count = 0;
    };
    // Scans the whole screen and not just the client, so stray pixels show up as negative or too
    // large coordinates. Black counts as nothing, so tests must draw in other colours.
    area painted()
    {
        area a;
        const uint16_t *s = screen();
        for (int y = 0; y < kq_testwinbox_height; y++)
            for (int x = 0; x < kq_testwinbox_width; x++)
                if (s[y * kq_testwinbox_width + x] != 0) {
                    a.x0 = std::min(a.x0, x - ox), a.y0 = std::min(a.y0, y - oy);
                    a.x1 = std::max(a.x1, x - ox), a.y1 = std::max(a.y1, y - oy);
                    a.count++;
                }
        return a;
    }
};

const int white = 0xFFFF;

// Column x of the picture holds colour 0x0800 + x, every row the same.
kq_tbitmap *columns(int w, int h)
{
    // Adding the column to 0x0800 keeps even column 0 from being black, and the source column of a
    // drawn pixel can be read back by subtraction.
    kq_tbitmap *b = kq_bitmap_create("cols", w, h, 16);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            kq_bitmap_setrawpixel(b, x, y, 0x0800 + x);
    return b;
}

} // namespace

TEST_F(kq_winboxdraw, box_clip_stops_short_of_the_far_edges)
{
    // The last column drawn is cw - 2 = 98 when a box reaches the far edge, not 99. A negative
    // size reaches back from the start: 10 with -5 covers 5 to 9. At the near edge a box is cut,
    // not moved: -10 with width 30 ends at 19.
    struct {
        int x, y, w, h;
        int x0, y0, x1, y1;
    } const cases[] = {
        {0, 0, cw, ch, 0, 0, cw - 2, ch - 2},
        {10, 10, -5, -5, 5, 5, 9, 9},
        {-10, -10, 30, 20, 0, 0, 19, 9},
        {90, 50, 50, 50, 90, 50, cw - 2, ch - 2},
        {3, 4, 1, 1, 3, 4, 3, 4},
    };
    for (const auto &c : cases) {
        kq_screen_clear();
        kq_winbox_windowdrawbox(window, c.x, c.y, c.w, c.h, 255, 255, 255, 255, 0, 255, 255, 255, 255);
        const area a = painted();
        EXPECT_EQ(a.x0, c.x0) << c.x << "," << c.y;
        EXPECT_EQ(a.y0, c.y0) << c.x << "," << c.y;
        EXPECT_EQ(a.x1, c.x1) << c.x << "," << c.y;
        EXPECT_EQ(a.y1, c.y1) << c.x << "," << c.y;
        // A count equal to the area of the bounding box means that the box is filled without gaps.
        EXPECT_EQ(a.count, (c.x1 - c.x0 + 1) * (c.y1 - c.y0 + 1)) << c.x << "," << c.y;
        EXPECT_EQ(at(c.x0, c.y0), white);
    }
}

TEST_F(kq_winboxdraw, blits_shift_at_the_near_edges_and_cut_at_the_far_ones)
{
    kq_tbitmap *b = columns(32, 4);
    // A start of -8 moves the picture to 0 and still draws all 32 columns, 0 to 31, where a box
    // would have been cut. At cw - 10 just the first ten columns fit.
    struct {
        int x, y;
        int first, last; // client columns drawn
    } const cases[] = {{-8, 0, 0, 31}, {cw - 10, 0, cw - 10, cw - 1}, {20, -2, 20, 51}, {0, ch - 1, 0, 31}};
    for (const auto &c : cases) {
        kq_screen_clear();
        kq_winbox_windowdrawbitmap(window, c.x, c.y, b, 0, 9, 9, 9, 9);
        const area a = painted();
        EXPECT_EQ(a.x0, c.first) << c.x;
        EXPECT_EQ(a.x1, c.last) << c.x;
        // Always from the first source column, whatever was left of the client.
        EXPECT_EQ(at(c.first, std::max(c.y, 0)), 0x0800) << c.x;
        // The source column grows with the distance from the first pixel drawn: at cw - 10 the
        // last visible pixel shows column 9.
        EXPECT_EQ(at(c.last, std::max(c.y, 0)), 0x0800 + c.last - c.first) << c.x;
    }
    // The bottom row only: one row left of four.
    EXPECT_EQ(painted().count, 32);
    kq_bitmap_free(b);
}

TEST_F(kq_winboxdraw, blits_pass_the_full_modulation)
{
    // The caller's factors 0 would give black; the blit draws as with 255.
    kq_tbitmap *b = columns(8, 8);
    // Row 1 gets very bright colours, so the 3 by 3 block taken from column 2, row 0 holds both
    // dark and bright pixels for the modes to work on.
    for (int x = 0; x < 8; x++)
        kq_bitmap_setrawpixel(b, x, 1, 0xFFFF - x);
    for (const int mode : {1, 3, 11}) {
        kq_screen_clear();
        // The reference is drawn straight to the screen with the factors at 255, at the same place
        // as the window call below.
        kq_screen_drawbitmapblock(ox + 4, oy + 4, 2, 0, 3, 3, b, mode, 255, 255, 255, 255);
        const std::vector<uint16_t> want = screencopy();
        kq_screen_clear();
        kq_winbox_windowdrawbitmapblock(window, 4, 4, 2, 0, 3, 3, b, mode, 0, 0, 0, 0);
        EXPECT_EQ(screencopy(), want) << mode;
        // All nine pixels must come out other than black, so two equally empty screens cannot
        // pass.
        EXPECT_EQ(painted().count, 9) << mode;
    }
    kq_bitmap_free(b);
}

TEST_F(kq_winboxdraw, zooms_squeeze_into_the_visible_part)
{
    kq_tbitmap *b = columns(16, 4);
    // The target is 32 wide but just 10 columns are visible, and all 16 source columns are
    // squeezed into them: the last shows about 9 * 16 / 10 = 14. Had the zoom been cut instead,
    // the pixel there would show column 9 / 2 = 4.
    kq_winbox_windowdrawbitmapzoom(window, cw - 10, 0, 32, 8, 0, 0, 16, 4, b, 0, 255, 255, 255, 255);
    area a = painted();
    EXPECT_EQ(a.x0, cw - 10);
    EXPECT_EQ(a.x1, cw - 1);
    EXPECT_EQ(a.y1, 7);
    EXPECT_EQ(at(cw - 10, 0), 0x0800);
    // The whole source in ten columns: the last is far into it.
    EXPECT_GE(at(cw - 1, 0), 0x0800 + 13);
    kq_screen_clear();
    kq_winbox_windowdrawbitmaprotozoom(window, 10, 10, 32, 8, 0, 0, 16, 4, 0, b, 0, 255, 255, 255, 255);
    a = painted();
    EXPECT_EQ(a.count, 32 * 8);
    EXPECT_EQ(at(10, 10), 0x0800);
    // The far corner is 10 + 31 and 10 + 7. Column 31 of 32 maps to source column 15, hence
    // 0x080F.
    EXPECT_EQ(at(41, 17), 0x080F);
    kq_bitmap_free(b);
}

TEST_F(kq_winboxdraw, pixels_only_inside_the_client)
{
    // The third number is the count of pixels expected: 1 at the first and last corner of the
    // client, 0 one step outside any of its edges.
    const int points[][3] = {{0, 0, 1}, {cw - 1, ch - 1, 1}, {cw, 0, 0}, {0, ch, 0}, {-1, 5, 0}, {5, -1, 0}};
    for (const auto &p : points) {
        kq_screen_clear();
        kq_winbox_windowdrawpixel(window, p[0], p[1], 255, 255, 255, 255, 0, 255, 255, 255, 255);
        EXPECT_EQ(painted().count, p[2]) << p[0] << "," << p[1];
    }
    // Sixteen bits keep 5, 6 and 5 bits of a colour, and reading back leaves the lost low bits at
    // 0: 0x87 becomes 0x80, 0x45 becomes 0x44 and 0x23 becomes 0x20.
    screen()[oy * kq_testwinbox_width + ox] = static_cast<uint16_t>(kq_bitmap_pixelconvert24to16(0x87, 0x45, 0x23));
    int r = 9, g = 9, b = 9;
    kq_winbox_windowgetpixel(window, 0, 0, &r, &g, &b);
    EXPECT_EQ(r, 0x80);
    EXPECT_EQ(g, 0x44);
    EXPECT_EQ(b, 0x20);
    for (const auto &p : points)
        if (p[2] == 0) {
            // The start value 9 would leave a sum of 27, so a sum of 0 proves that the call wrote
            // zeros and did not just return.
            r = g = b = 9;
            kq_winbox_windowgetpixel(window, p[0], p[1], &r, &g, &b);
            EXPECT_EQ(r + g + b, 0) << p[0] << "," << p[1];
        }
}

TEST_F(kq_winboxdraw, squares_and_bevels)
{
    // Unlike a box, a square includes its far edges: sizes 5 and 4 give columns 10 to 15 and rows
    // 10 to 14. The outline has two rows of 6 and two sides of 3 pixels, and the middle stays
    // black.
    kq_winbox_windowdrawsquare(window, 10, 10, 5, 4, 255, 255, 255, 255, 0, 255, 255, 255, 255);
    area a = painted();
    EXPECT_EQ(a.x0, 10);
    EXPECT_EQ(a.y0, 10);
    EXPECT_EQ(a.x1, 15);
    EXPECT_EQ(a.y1, 14);
    EXPECT_EQ(a.count, 2 * 6 + 2 * 3);
    EXPECT_EQ(at(12, 12), 0);

    const int c1 = kq_winbox_getcolor1(), c2 = kq_winbox_getcolor2(), c3 = kq_winbox_getcolor3();
    for (const int mode : {-1, -2}) {
        kq_screen_clear();
        kq_winbox_windowdrawsquare(window, 10, 10, 5, 4, 0, 1, 2, 3, mode, 0, 0, 0, 0);
        // Modes -1 and -2 draw a bevel in the toolkit's three colours and ignore those passed in.
        // The top and left sides take one colour, the bottom and right sides another, and -2 swaps
        // them. The two corners where they meet get the middle colour.
        const int lit = mode == -1 ? c3 : c1, dark = mode == -1 ? c1 : c3;
        EXPECT_EQ(at(12, 10), lit) << mode;
        EXPECT_EQ(at(10, 12), lit) << mode;
        EXPECT_EQ(at(15, 12), dark) << mode;
        EXPECT_EQ(at(12, 14), dark) << mode;
        EXPECT_EQ(at(15, 10), c2) << mode;
        EXPECT_EQ(at(10, 14), c2) << mode;
    }
}

TEST_F(kq_winboxdraw, lines_in_client_coordinates)
{
    // The screen's own line, moved by the client origin and never clipped to the client.
    const float lines[][4] = {{0, 0, 10, 0}, {-20.5f, -3, 130, 70}, {5, 5, 5, 5}, {99.5f, 0.25f, 0, 59}};
    // The cases are a plain line, one that starts and ends outside the client, a single point and
    // one with fractions in its start.
    for (const auto &l : lines) {
        kq_screen_clear();
        kq_screen_drawline(ox + l[0], oy + l[1], ox + l[2], oy + l[3], 255, 200, 100, 50, 0, 255, 255, 255, 255);
        const std::vector<uint16_t> want = screencopy();
        kq_screen_clear();
        kq_winbox_windowdrawline(window, l[0], l[1], l[2], l[3], 255, 200, 100, 50, 0, 255, 255, 255, 255);
        EXPECT_EQ(screencopy(), want) << l[0] << "," << l[1];
    }
    kq_screen_clear();
    kq_winbox_windowdrawline(window, -20.5f, -3, 130, 70, 255, 200, 100, 50, 0, 255, 255, 255, 255);
    const area a = painted();
    // The line must have left pixels on both sides of the client, which the comparison with the
    // screen's own line does not show by itself.
    EXPECT_LT(a.x0, 0);
    EXPECT_GT(a.x1, cw);
}

TEST_F(kq_winboxdraw, null_windows_and_no_frame_buffer_draw_nothing)
{
    kq_tbitmap *b = columns(8, 8);
    // Runs the drawing calls once, with a null bitmap among them, and returns the sum of a pixel
    // read. The sum starts at 21, so a result of 0 means that the read has written zeros.
    const auto everything = [b](kq_twbwindow *w) {
        kq_winbox_windowdrawline(w, 0, 0, 50, 50, 255, 255, 255, 255, 0, 255, 255, 255, 255);
        kq_winbox_windowdrawbox(w, 0, 0, 50, 50, 255, 255, 255, 255, 0, 255, 255, 255, 255);
        kq_winbox_windowdrawsquare(w, 0, 0, 50, 50, 255, 255, 255, 255, 0, 255, 255, 255, 255);
        kq_winbox_windowdrawsquare(w, 0, 0, 50, 50, 255, 255, 255, 255, -1, 255, 255, 255, 255);
        kq_winbox_windowdrawpixel(w, 1, 1, 255, 255, 255, 255, 0, 255, 255, 255, 255);
        kq_winbox_windowdrawbitmap(w, 0, 0, b, 0, 255, 255, 255, 255);
        kq_winbox_windowdrawbitmapblock(w, 0, 0, 0, 0, 4, 4, b, 0, 255, 255, 255, 255);
        kq_winbox_windowdrawbitmapzoom(w, 0, 0, 9, 9, 0, 0, 4, 4, b, 0, 255, 255, 255, 255);
        kq_winbox_windowdrawbitmaprotozoom(w, 0, 0, 9, 9, 0, 0, 4, 4, 100, b, 0, 255, 255, 255, 255);
        kq_winbox_windowdrawbitmap(w, 0, 0, nullptr, 0, 255, 255, 255, 255);
        int r = 7, g = 7, bl = 7;
        kq_winbox_windowgetpixel(w, 1, 1, &r, &g, &bl);
        return r + g + bl;
    };
    EXPECT_EQ(everything(nullptr), 0);
    EXPECT_EQ(painted().count, 0);
    uint16_t *buffer = screen();
    // The buffer pointer is kept and set again before the pixels are counted, because the count
    // reads through the screen.
    kq_screen_setbuffer(nullptr);
    EXPECT_EQ(everything(window), 0);
    kq_screen_setbuffer(buffer);
    EXPECT_EQ(painted().count, 0);
    // Not installed: no pixels either.
    kq_tbitmap *logo = ptr_twinbox.logo;
    // A missing logo stands for a toolkit that is not installed. Then no pixel is drawn and no
    // icon is made.
    ptr_twinbox.logo = nullptr;
    kq_winbox_windowdrawpixel(window, 1, 1, 255, 255, 255, 255, 0, 255, 255, 255, 255);
    EXPECT_EQ(kq_winbox_createicon(0), nullptr);
    ptr_twinbox.logo = logo;
    EXPECT_EQ(painted().count, 0);
    kq_bitmap_free(b);
}

TEST_F(kq_winboxdraw, sums_past_32_bits_do_not_wrap)
{
    kq_tbitmap *b = columns(8, 8);
    // Each value is paired with each other one as position and size. In 32 bits INT_MIN + INT_MIN
    // would wrap to 0 and INT_MAX + INT_MAX to -2, so a far edge could seem to lie near the
    // client. No pixels are compared; the calls just have to get through.
    const int big[] = {INT_MIN, INT_MIN + 1, -1, INT_MAX - 1, INT_MAX};
    for (const int x : big)
        for (const int s : big) {
            kq_winbox_windowdrawbox(window, x, x, s, s, 255, 255, 255, 255, 0, 255, 255, 255, 255);
            kq_winbox_windowdrawbitmapblock(window, x, x, 0, 0, s, s, b, 0, 255, 255, 255, 255);
            kq_winbox_windowdrawsquare(window, x, x, s, s, 0, 0, 0, 0, -2, 0, 0, 0, 0);
            kq_winbox_windowdrawpixel(window, x, s, 255, 255, 255, 255, 0, 255, 255, 255, 255);
        }
    // Now the window's own position is extreme, so adding border or title height to it already
    // leaves the int range. It is moved back before the fixture kills the window.
    kq_winbox_windowsetpos(window, INT_MAX, INT_MIN);
    kq_winbox_windowdrawbox(window, 0, 0, 10, 10, 255, 255, 255, 255, 0, 255, 255, 255, 255);
    kq_winbox_windowdrawline(window, 0, 0, 10, 10, 255, 255, 255, 255, 0, 255, 255, 255, 255);
    kq_winbox_windowdrawbitmap(window, 0, 0, b, 0, 255, 255, 255, 255);
    kq_winbox_windowsetpos(window, 50, 40);
    kq_bitmap_free(b);
}

TEST_F(kq_winboxdraw, icons_cut_from_the_sheet)
{
    // The copy is converted so that the toolkit's own sheet stays packed, which the end of the
    // test checks.
    kq_tbitmap *sheet = kq_bitmap_copy(ptr_twinbox.icons);
    kq_bitmap_convert(sheet, 16);
    for (const int index : {0, 21, 39, 7, 78}) {
        kq_tbitmap *icon = kq_winbox_createicon(index);
        ASSERT_NE(icon, nullptr);
        EXPECT_EQ(kq_bitmap_getname(icon), "icon" + std::to_string(index));
        EXPECT_EQ(kq_bitmap_getsizex(icon), 24);
        EXPECT_EQ(kq_bitmap_getsizey(icon), 24);
        EXPECT_EQ(kq_bitmap_getbitpixel(icon), 16);
        // The sheet has 20 icons of 24 by 24 pixels in a row: index 39 is column 19, row 1, at
        // 456, 24, and index 78 is column 18, row 3, at 432, 72.
        const int sx = (index % 20) * 24, sy = (index / 20) * 24;
        for (int y = 0; y < 24; y++)
            for (int x = 0; x < 24; x++)
                ASSERT_EQ(kq_bitmap_getrawpixel(icon, x, y), kq_bitmap_getrawpixel(sheet, sx + x, sy + y))
                    << index << ": " << x << "," << y;
        kq_bitmap_free(icon);
    }
    // Off the sheet: what the block blit leaves, zeros.
    for (const int index : {80, 1000, -1, INT_MIN, INT_MAX}) {
        kq_tbitmap *icon = kq_winbox_createicon(index);
        ASSERT_NE(icon, nullptr) << index;
        if (index >= 80) {
            EXPECT_EQ(kq_bitmap_getrawpixel(icon, 12, 12), 0) << index;
        }
        kq_bitmap_free(icon);
    }
    // The sheet itself stays packed.
    EXPECT_NE(kq_bitmap_getcrunch(ptr_twinbox.icons), 0);
    kq_bitmap_free(sheet);
}

TEST_F(kq_winboxdraw, window_print_forms_draw_at_the_client_origin)
{
    using printer = int (*)(const char *, int, int, int, int);
    using windowprinter = int (*)(kq_twbwindow *, const char *, int, int, int, int);
    // Pairs each screen print function with its window form, so both pairs go through the same
    // checks.
    const struct {
        printer plain;
        windowprinter inwindow;
    } forms[] = {{kq_winbox_printfont, kq_winbox_windowprint},
                 {kq_winbox_printpasswordfont, kq_winbox_windowprintpassword}};
    for (const auto &f : forms) {
        kq_screen_clear();
        // The screen form is given the client origin plus 3, 4; the window form gets 3, 4 alone
        // and must produce the same screen.
        f.plain("Ab1", ox + 3, oy + 4, 1, white);
        const std::vector<uint16_t> expected = screencopy();
        kq_screen_clear();
        f.inwindow(window, "Ab1", 3, 4, 1, white);
        EXPECT_EQ(screencopy(), expected);
        kq_screen_clear();
        EXPECT_EQ(f.inwindow(nullptr, "Ab1", 3, 4, 1, white), 0);
        EXPECT_EQ(painted().count, 0);
    }
    // With a null window both input calls must return 0 at once, leave the text as it is and draw
    // nothing.
    char text[kq_winbox_inputsize] = "kept";
    EXPECT_EQ(kq_winbox_windowinput(nullptr, text, 10, 0, 0, white, 1, 0), 0);
    EXPECT_EQ(kq_winbox_windowinputpassword(nullptr, text, 10, 0, 0, white, 1, 0), 0);
    EXPECT_STREQ(text, "kept");
    EXPECT_EQ(painted().count, 0);
}
