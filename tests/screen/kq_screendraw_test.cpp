/*
 * Checks the drawing of pixels, lines, boxes and outlines, the reading of pixels, and the picture
 * of the heap. The fixture sets the size of the current mode directly and allocates a buffer, so
 * no mode list is involved. Colours are compared with a reference or read back from the 565 word,
 * which drops their low bits. Geometry is checked by adding a little red at each visit and
 * counting how often a pixel was touched.
 */
#include <gtest/gtest.h>

#include "kq_testdrawmode.h"
#include "kq_testfixtures.h"

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "kq_lowmem.h"
#include "kq_lowmemgraph.h"
#include "kq_screen.h"
#include "kq_winbox.h"

namespace {

class kq_screendraw : public kq_heaptest {
protected:
    void SetUp() override
    {
        kq_heaptest::SetUp();
        // Red and blue are multiples of 8 and green of 4, so these colours survive the 565 word
        // and can be compared exactly. The outline test expects entry 1 on the dark edges, 2 in
        // two corners and 3 on the light edges.
        ptr_twinbox.color[1] = {0, 255, 16, 20, 24};
        ptr_twinbox.color[2] = {0, 255, 40, 48, 56};
        ptr_twinbox.color[3] = {0, 255, 80, 84, 88};
    }
    void TearDown() override
    {
        kq_screen_deallocbuffer();
        ptr_tscreenbase = kq_tscreenbase{};
        ptr_twinbox = kq_twinbox{};
        kq_heaptest::TearDown();
    }
    void screen(int sx, int sy)
    {
        ptr_tscreenbase.currentmode.sizex = sx;
        ptr_tscreenbase.currentmode.sizey = sy;
        // Tests call this several times and count on a cleared buffer each time.
        kq_screen_allocbuffer();
    }
    std::vector<uint8_t> bytes() const
    {
        auto *p = reinterpret_cast<const uint8_t *>(ptr_tscreenbase.buffer);
        return std::vector<uint8_t>(p, p + kq_screen_getsize());
    }
    // Visits per pixel of a row when drawing in mode 2 with red 8.
    std::string visits(int row)
    {
        std::string s;
        // Red 8 is one step of the five-bit red field, so on a black screen the field equals the
        // number of visits: two visits give red 16 and the character 2.
        for (int x = 0; x < kq_screen_getsizex(); x++)
            s += static_cast<char>('0' + (kq_screen_getpixel16(x, row) >> 11));
        return s;
    }
};

std::vector<int> rgb(int x, int y)
{
    int r = -1, g = -1, b = -1;
    kq_screen_getpixel(x, y, &r, &g, &b);
    return {r, g, b};
}

} // namespace

TEST_F(kq_screendraw, modes_and_operations_match_the_reference)
{
    const kq_refdraw::call colours[] = {
        {{200, 100, 50, 30}, 0, {255, 192, 193, 194}}, {{128, 240, 8, 77}, 0, {254, 255, 256, 1000}},
        {{127, 10, 250, 128}, 0, {193, 0, 0, 0}},      {{255, 255, 0, 64}, 0, {0, 254, 254, 254}},
        {{90, 60, 200, 255}, 0, {-5, 128, 64, 192}},   {{192, 1, 2, 3}, 0, {255, 255, 255, 255}},
    };
    // Pixels in drawing order, one list for each operation. The line visits its first pixel twice
    // and leaves out its end at x 3; when blending, the second visit changes the result.
    const std::vector<std::pair<int, int>> visits[] = {
        {{1, 1}}, {{0, 0}, {0, 0}, {1, 0}, {2, 0}}, {{1, 0}, {2, 0}, {1, 1}, {2, 1}}};
    for (int mode : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, -3})
        for (const kq_refdraw::call &base : colours)
            for (int op = 0; op < 3; op++) {
                screen(4, 2);
                // The 13 keeps the multiplier positive for mode -3 as well.
                for (int i = 0; i < 8; i++)
                    ptr_tscreenbase.buffer[i] = static_cast<uint16_t>((mode + 13) * 40503u * (i + 1) >> 7);
                kq_refdraw::call c = base;
                c.mode = mode;
                auto want = kq_refdraw::draw(0, bytes(), 4, nullptr, c, op != 0, visits[op]);
                const int *k = c.c, *f = c.f;
                if (op == 0)
                    kq_screen_drawpixel(1, 1, k[0], k[1], k[2], k[3], mode, f[0], f[1], f[2], f[3]);
                else if (op == 1)
                    kq_screen_drawline(0, 0, 3, 0, k[0], k[1], k[2], k[3], mode, f[0], f[1], f[2], f[3]);
                else
                    kq_screen_drawbox(1, 0, 2, 2, k[0], k[1], k[2], k[3], mode, f[0], f[1], f[2], f[3]);
                EXPECT_EQ(bytes(), want) << "mode " << mode << " op " << op << " colour " << (&base - colours);
            }
}

TEST_F(kq_screendraw, colours_are_clamped_and_alpha_tests_once)
{
    screen(4, 1);
    kq_screen_drawbox(0, 0, 1, 1, 300, 999, -5, 256, 0, 255, 255, 255, 255);
    // The input is clamped to 255, 0, 255, and five-bit red and blue read back as 248.
    EXPECT_EQ(rgb(0, 0), (std::vector<int>{248, 0, 248}));
    kq_screen_drawpixel(1, 0, 300, 999, -5, 256, 0, 255, 255, 255, 255);
    EXPECT_EQ(rgb(1, 0), (std::vector<int>{248, 0, 248}));
    kq_screen_drawbox(2, 0, 2, 1, 127, 255, 255, 255, 8, 255, 255, 255, 255);
    EXPECT_EQ(kq_screen_getpixel16(2, 0), 0);
    kq_screen_drawbox(2, 0, 2, 1, 128, 255, 255, 255, 8, 255, 255, 255, 255);
    EXPECT_EQ(kq_screen_getpixel16(3, 0), 0xffff);
    kq_screen_setpixel16(-1, 0, 5);
    kq_screen_setpixel16(0, 1, 5);
    // Reads outside the 4 x 1 screen take the nearest edge pixel: (-5, 10) gives (0, 0), and (10,
    // 3) gives (3, 0).
    EXPECT_EQ(rgb(-5, 10), rgb(0, 0));
    EXPECT_EQ(kq_screen_getpixel16(10, 3), kq_screen_getpixel16(3, 0));
}

TEST_F(kq_screendraw, line_geometry)
{
    // One digit per column of the given row. Drawn to the right, the start counts twice and the
    // end at 10 stays empty; drawn to the left, both ends count once. A line from -10 is clipped
    // and then counts column 0 twice.
    struct { float x1, y1, x2, y2; int row; const char *want; } cases[] = {
        {0, 0, 10, 0, 0, "2111111111000"},
        {10, 0, 0, 0, 0, "1111111111100"},
        {5, 5, 5, 5, 5, "0000010000000"},
        {-10, 5, 10, 5, 5, "2111111111000"},
        {20, 5, 0, 5, 5, "1111111111111"},
        {0, -5, 12, -1, 0, "0000000000000"},
        {-9, 0, -1, 12, 0, "0000000000000"},
        {0, 20, 12, 30, 0, "0000000000000"},
    };
    for (auto &c : cases) {
        screen(13, 13);
        kq_screen_drawline(c.x1, c.y1, c.x2, c.y2, 255, 8, 0, 0, 2, 255, 255, 255, 255);
        EXPECT_EQ(visits(c.row), c.want) << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
        // A line expected to miss the screen could still have marked another row, so here the
        // whole buffer is checked.
        if (std::string(c.want).find('1') == std::string::npos) {
            EXPECT_EQ(bytes(), std::vector<uint8_t>(13 * 13 * 2, 0));
        }
    }
}

TEST_F(kq_screendraw, boxes_and_outlines)
{
    screen(12, 12);
    // A negative width extends to the left and leaves out the given x: 5 with -3 covers columns 2
    // to 4. Width 0 draws nothing, and the box at 9 is cut after column 11.
    kq_screen_drawbox(5, 0, -3, 1, 255, 8, 0, 0, 2, 255, 255, 255, 255);
    kq_screen_drawbox(5, 1, 0, 3, 255, 8, 0, 0, 2, 255, 255, 255, 255);
    kq_screen_drawbox(9, 2, 10, 1, 255, 8, 0, 0, 2, 255, 255, 255, 255);
    EXPECT_EQ(visits(0), "001110000000");
    EXPECT_EQ(visits(1), "000000000000");
    EXPECT_EQ(visits(2), "000000000111");

    screen(12, 12);
    kq_screen_drawsquare(0, 0, 10, 10, 255, 8, 0, 0, 2, 255, 255, 255, 255);
    // The sides overlap at corners, so adding shows four visits at the top left and two at the top
    // right. The far edge is included: size 10 spans 11 columns.
    EXPECT_EQ(visits(0), "411111111120");
    EXPECT_EQ(visits(5), "100000000010");
    EXPECT_EQ(visits(10), "111111111110");
    screen(12, 12);
    kq_screen_drawsquare(0, 0, 10, 10, 255, 8, 0, 0, 0, 255, 255, 255, 255);
    int covered = 0;
    for (int y = 0; y < 12; y++)
        for (int x = 0; x < 12; x++)
            covered += kq_screen_getpixel16(x, y) != 0;
    // Mode 0 hides repeated visits and leaves the outline of an 11 x 11 square, 4 * 10 = 40
    // pixels.
    EXPECT_EQ(covered, 40);

    // These two modes take their colours from ptr_twinbox; the colour and factors passed are zero.
    // Mode -1 lights the top and left edges, and -2 swaps light and dark.
    for (int mode : {-1, -2}) {
        screen(12, 12);
        kq_screen_drawsquare(1, 1, 9, 9, 0, 0, 0, 0, mode, 0, 0, 0, 0);
        std::vector<int> lit{80, 84, 88}, dark{16, 20, 24}, corner{40, 48, 56};
        EXPECT_EQ(rgb(5, 1), mode == -1 ? lit : dark);
        EXPECT_EQ(rgb(1, 5), mode == -1 ? lit : dark);
        EXPECT_EQ(rgb(10, 5), mode == -1 ? dark : lit);
        EXPECT_EQ(rgb(5, 10), mode == -1 ? dark : lit);
        EXPECT_EQ(rgb(10, 1), corner);
        EXPECT_EQ(rgb(1, 10), corner);
    }
    screen(4, 4);
    // With mode 12 a single pixel is still stored, but the box and the outline draw nothing.
    kq_screen_drawpixel(1, 1, 255, 255, 255, 255, 12, 255, 255, 255, 255);
    kq_screen_drawbox(0, 0, 4, 4, 255, 255, 255, 255, 12, 255, 255, 255, 255);
    kq_screen_drawsquare(0, 0, 3, 3, 255, 255, 255, 255, 12, 255, 255, 255, 255);
    EXPECT_EQ(kq_screen_getpixel16(1, 1), 0xffff);
    EXPECT_EQ(kq_screen_getpixel16(0, 0), 0);
}

// Without a frame buffer (before any mode, after deallocbuffer) and with
// ends that are not numbers, nothing is written and nothing fails.
TEST_F(kq_screendraw, bad_input_writes_nothing)
{
    // The size is set but no buffer exists, so a bounds check alone would let (1, 1) through.
    ptr_tscreenbase.currentmode.sizex = 640;
    ptr_tscreenbase.currentmode.sizey = 480;
    int r = -7;
    kq_screen_getpixel(1, 1, &r, &r, &r);
    EXPECT_EQ(r, -7);
    EXPECT_EQ(kq_screen_getpixel16(1, 1), 0);
    kq_screen_setpixel(1, 1, 1, 1, 1);
    kq_screen_setpixel16(1, 1, 1);
    kq_screen_drawpixel(1, 1, 1, 1, 1, 1, 0, 255, 255, 255, 255);
    kq_screen_drawline(0, 0, 9, 9, 1, 1, 1, 1, 0, 255, 255, 255, 255);
    kq_screen_drawbox(0, 0, 9, 9, 1, 1, 1, 1, 0, 255, 255, 255, 255);
    kq_screen_drawsquare(0, 0, 9, 9, 1, 1, 1, 1, -1, 255, 255, 255, 255);
    kq_lowmem_drawheap();

    screen(8, 8);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float ends[][4] = {{nan, 0, 5, 5}, {0, nan, 5, 5}, {0, 0, nan, nan}, {0, 0, inf, 5}, {-inf, -inf, 5, 5}};
    for (auto &e : ends)
        kq_screen_drawline(e[0], e[1], e[2], e[3], 255, 255, 255, 255, 0, 255, 255, 255, 255);
    // Position plus size does not fit in 32 bits in either of these calls.
    kq_screen_drawbox(INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, 255, 255, 255, 255, 0, 255, 255, 255, 255);
    kq_screen_drawsquare(INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, 255, 255, 255, 255, -1, 255, 255, 255, 255);
    EXPECT_EQ(bytes(), std::vector<uint8_t>(128, 0));
    // Huge finite ends are clipped; the sanitizers see any write past the buffer.
    kq_screen_drawline(-3e38f, -3e38f, 3e38f, 3e38f, 255, 255, 255, 255, 0, 255, 255, 255, 255);
    kq_screen_drawline(-1e30f, 3.5f, 1e30f, 3.6f, 255, 255, 255, 255, 0, 255, 255, 255, 255);
    // This x belongs to the last column, 7; rounding it up would give 8, outside the screen.
    kq_screen_drawline(7.99999f, -1e9f, 7.99999f, 1e9f, 255, 255, 255, 255, 0, 255, 255, 255, 255);
}

TEST_F(kq_screendraw, heap_graph)
{
    // After a reset the graph leaves the screen black, without even the bar checked below.
    kq_lowmem_reset();
    screen(640, 480);
    kq_lowmem_drawheap();
    EXPECT_EQ(bytes(), std::vector<uint8_t>(640 * 480 * 2, 0));
    kq_screen_deallocbuffer();
    kq_lowmem_init(4 * 1024 * 1024);
    screen(640, 480);
    void *p = kq_lowmem_clearalloc(200000);
    kq_lowmem_drawheap();
    // Samples near both sides and in between show that the bar crosses the screen. White reads
    // back as 248, 252, 248 because the 565 word drops the low bits.
    for (int x : {0, 300, 638}) {
        EXPECT_EQ(rgb(x, 205), (std::vector<int>{0, 0, 0})) << x;
        EXPECT_EQ(rgb(x, 206), (std::vector<int>{248, 252, 248})) << x;
        EXPECT_EQ(rgb(x, 207), (std::vector<int>{128, 128, 128})) << x;
        EXPECT_EQ(rgb(x, 208), (std::vector<int>{120, 124, 120})) << x;
        EXPECT_EQ(rgb(x, 222), (std::vector<int>{96, 96, 96})) << x;
        EXPECT_EQ(rgb(x, 223), (std::vector<int>{0, 0, 0})) << x;
        EXPECT_EQ(rgb(x, 224), (std::vector<int>{64, 64, 64})) << x;
    }
    // The zeroed block fills the first columns from the bottom row up.
    EXPECT_EQ(rgb(1, 478), (std::vector<int>{0, 128, 0}));
    EXPECT_EQ(rgb(1, 230), (std::vector<int>{0, 128, 0}));
    // Far to the right of the block's columns the grey background shows, the same as in row 224.
    EXPECT_EQ(rgb(600, 300), (std::vector<int>{64, 64, 64}));
    kq_lowmem_dealloc(p);
}
