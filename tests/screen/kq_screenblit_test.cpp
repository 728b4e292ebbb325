/*
 * Compares bitmap drawing on the screen with a slow reference that works out one pixel at a time.
 * The fixture fills a 16-bit screen with repeatable noise, reference() predicts the outcome from
 * that screen and from a map that names the source pixel for a screen pixel, and then the real
 * call draws and the words are compared. The prediction reads the live buffer, so it has to be
 * made before the draw it describes. Other tests start from zeros or one known word and check
 * positions and colours worked out by hand.
 */
#include <gtest/gtest.h>

#include "kq_testblit.h"
#include "kq_testdrawmode.h"
#include "kq_testfixtures.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "kq_bitmap.h"
#include "kq_screen.h"

namespace {

// ---- a slow reference of the screen blit rules, one pixel at a time ----

int blitnorm(int f)
{
    // Factors end up within 0 to 255, and 193 to 254 are raised by one: 193 gives 194, and 254
    // counts as full.
    return f < 0 ? 0 : f >= 255 ? 255 : f >= 193 ? f + 1 : f;
}

// The mode after the reductions; -1 draws nothing (invalid modes too).
int blitmode(int mode, const int f[4])
{
    if (mode < 0 || mode > 11)
        return -1;
    // Has to precede the reduction below: mode 11 with factors 0, 255, 255, 255 draws nothing,
    // where the reduction alone would make it mode 10.
    if ((mode == 3 && f[1] == 0 && f[2] == 0 && f[3] == 0) || (mode == 11 && f[0] == 0))
        return -1;
    // Full colour factors turn an odd mode into the even one below it, so 9 becomes 8. The alpha
    // factor has no say in this.
    return mode % 2 == 1 && f[1] == 255 && f[2] == 255 && f[3] == 255 ? mode - 1 : mode;
}

// The new RGB565 word of one screen pixel.
uint16_t screenpixel(int mode, const int f[4], int bits, const uint8_t *s, const uint8_t *palette, uint16_t word)
{
    // Sources of 16 and 24 bits count as having no alpha: their weight is the alpha factor alone,
    // and modes 8 and 9 skip the alpha test.
    const bool alpha = bits != 16 && bits != 24;
    // Copying from a paletted source bypasses the colour path. It takes the ready 565 word stored
    // from palette byte 1024 on, two bytes per entry with the low byte first; mode 8 still tests
    // the entry's alpha at 4 * index.
    if ((mode == 0 || mode == 8) && bits == 8) {
        if (mode == 8 && palette[4 * s[0]] < 128)
            return word;
        return uint16_t(palette[1024 + 2 * s[0]] | palette[1024 + 2 * s[0] + 1] << 8);
    }
    if ((mode == 0 || mode == 8) && bits == 16)
        return uint16_t(s[0] | s[1] << 8);
    int c[4], d[4], out[4], m[4];
    kq_refdraw::read(bits, s, palette, c);
    // An alpha of 240 becomes 255, while 128 stays as it is.
    if (bits == 12 && c[0] > 128)
        c[0] += 15;
    if ((mode == 8 || mode == 9) && alpha && c[0] < 128)
        return word;
    const int w = c[0] * f[0] / 256;
    // The same raise as in blitnorm, applied to the product: alpha 255 with factor 255 gives 254
    // and then 255, while factor 128 gives 127 and is left alone.
    const int k = alpha ? (w >= 193 ? w + 1 : w) : f[0];
    for (int i = 0; i < 4; i++)
        m[i] = c[i] * f[i] / 256;
    const int *v = mode % 2 == 1 ? m : c;
    const uint8_t wb[2] = {uint8_t(word), uint8_t(word >> 8)};
    kq_refdraw::read(0, wb, nullptr, d);
    // Rounds down for negative values too, where C++ division cuts toward zero: -1 gives -1
    // instead of 0, and -257 gives -2. It matters when modes 10 and 11 blend toward a darker
    // source.
    auto floordiv = [](int x) { return x >= 0 ? x / 256 : -((-x + 255) / 256); };
    for (int i = 1; i < 4; i++) {
        switch (mode) {
        case 0: case 1: case 8: case 9: out[i] = v[i]; break;
        case 2: case 3: out[i] = std::min(255, v[i] + d[i]); break;
        case 4: case 5: out[i] = std::max(0, d[i] - v[i]); break;
        case 6: out[i] = std::min(255, c[i] * d[i] / 128); break;
        case 7: out[i] = std::min(255, c[i] * d[i] * f[i] / 32768); break;
        default: out[i] = d[i] + floordiv((v[i] - d[i]) * k); break;
        }
    }
    out[0] = 255;
    uint8_t o[2];
    kq_refdraw::write(0, o, nullptr, out);
    return uint16_t(o[0] | o[1] << 8);
}

class kq_screenblit : public kq_heaptest {
protected:
    void SetUp() override
    {
        kq_heaptest::SetUp();
        kq_bitmap_install();
    }
    void TearDown() override
    {
        // Bitmaps and frame buffer are released before the base fixture is torn down, the reverse
        // of the order in SetUp.
        for (kq_tbitmap *b : made)
            kq_bitmap_free(b);
        kq_screen_deallocbuffer();
        ptr_tscreenbase = kq_tscreenbase{};
        kq_heaptest::TearDown();
    }
    void screen(int sx, int sy, unsigned seed)
    {
        ptr_tscreenbase.currentmode.sizex = sx;
        ptr_tscreenbase.currentmode.sizey = sy;
        kq_screen_allocbuffer();
        for (int i = 0; i < sx * sy; i++)
            ptr_tscreenbase.buffer[i] = uint16_t((seed + i) * 2246822519u >> 11);
    }
    std::vector<uint16_t> words() const
    {
        return std::vector<uint16_t>(ptr_tscreenbase.buffer,
                                     ptr_tscreenbase.buffer + kq_screen_getsizex() * kq_screen_getsizey());
    }
    kq_tbitmap *make(int sx, int sy, int bits, unsigned seed)
    {
        kq_tbitmap *b = kq_bitmap_create("t", sx, sy, bits);
        // The fixture owns the bitmap from here on and frees it in TearDown, so a test must not
        // free it itself.
        made.push_back(b);
        kq_refblit::scramble(b, seed, kq_bitmap_palettesize);
        return b;
    }
    // A 16-bit picture whose pixel (x, y) is the word (x + 1) << 11 | (y + 1) << 5.
    kq_tbitmap *coords(int sx, int sy)
    {
        kq_tbitmap *b = kq_bitmap_create("c", sx, sy, 16);
        made.push_back(b);
        for (int y = 0; y < sy; y++)
            for (int x = 0; x < sx; x++) {
                // Adding one keeps the word nonzero, so 0 can stand for a pixel that was not
                // drawn. The five bits for x and six for y limit such a picture to 31 columns and
                // 63 rows.
                const uint16_t w = uint16_t((x + 1) << 11 | (y + 1) << 5);
                std::memcpy(b->picture + 2 * (y * sx + x), &w, 2);
            }
        return b;
    }
    // The screen as the reference draws it: map(x, y, &sx, &sy) gives the source.
    template <typename Map> std::vector<uint16_t> reference(kq_tbitmap *src, int mode, const int fin[4], Map map)
    {
        // Starts from the present screen, because blending needs the old word and pixels without a
        // source must keep theirs.
        std::vector<uint16_t> want = words();
        int f[4];
        for (int i = 0; i < 4; i++)
            f[i] = blitnorm(fin[i]);
        mode = blitmode(mode, f);
        if (mode < 0)
            return want;
        const int bytes = kq_refdraw::bytesof(src->bitpixel);
        for (int y = 0; y < kq_screen_getsizey(); y++)
            for (int x = 0; x < kq_screen_getsizex(); x++) {
                int sx, sy;
                if (!map(x, y, &sx, &sy))
                    continue;
                uint16_t &w = want[y * kq_screen_getsizex() + x];
                // The offset assumes rows that follow each other without padding and a picture
                // that is not packed.
                w = screenpixel(mode, f, src->bitpixel, src->picture + (sy * src->sizex + sx) * bytes, src->palette,
                                w);
            }
        return want;
    }
    std::vector<kq_tbitmap *> made;
};

using kq_refblit::factors;
using kq_refblit::formats;
using kq_refblit::modes;

} // namespace

// Every (mode, source) loop against the reference, word for word, clipped
// on every side.
TEST_F(kq_screenblit, block_and_zoom_match_the_reference)
{
    int n = 0;
    for (int bits : formats)
        for (int mode : modes)
            for (const auto &f : factors) {
                n++;
                screen(19, 11, n);
                kq_tbitmap *src = make(17, 13, bits, n);
                // Source (x + 2, y - 2) for screen x < 14, 3 <= y < 17.
                std::vector<uint16_t> want = reference(src, mode, f, [](int x, int y, int *sx, int *sy) {
                    *sx = x + 2, *sy = y - 2;
                    return x + 1 < 15 && *sx < 17 && y >= 3 && *sy < 13;
                });
                kq_screen_drawbitmapblock(-1, 3, 1, 1, 15, 14, src, mode, f[0], f[1], f[2], f[3]);
                ASSERT_EQ(want, words()) << "block " << bits << " " << mode;

                // Steps are counted in 1/4096 of a source pixel and cut to whole numbers: 45056 /
                // 23 gives 1958, and 36864 / 6 gives 6144, which is 1.5 rows.
                const int64_t stepx = 11 * 4096 / 23, stepy = 9 * 4096 / 6;
                // Four columns are clipped at the left. They cover 4 * 1958 = 7832 units, or 1.91
                // source columns, which rounds up to 2, so screen column 0 takes source column 4
                // and the fraction starts again from there.
                const int64_t sx0 = 2 + (4 * stepx + 4095) / 4096;
                // The screen now holds the block just drawn, so the zoom is checked on top of it
                // and the turn on top of both.
                want = reference(src, mode, f, [&](int x, int y, int *sx, int *sy) {
                    *sx = int(std::min<int64_t>(16, sx0 + x * stepx / 4096));
                    *sy = int(std::min<int64_t>(12, 1 + (y - 5) * stepy / 4096));
                    return y >= 5;
                });
                kq_screen_drawbitmapzoom(-4, 5, 23, 6, 2, 1, 11, 9, src, mode, f[0], f[1], f[2], f[3]);
                ASSERT_EQ(want, words()) << "zoom " << bits << " " << mode;

                want = reference(src, mode, f, kq_refblit::rotation(1, -2, 15, 11, -3, 2, 12, 9, 1024, 19, 11, 17, 13));
                kq_screen_drawbitmaprotozoom(1, -2, 15, 11, -3, 2, 12, 9, 1024, src, mode, f[0], f[1], f[2], f[3]);
                ASSERT_EQ(want, words()) << "turn " << bits << " " << mode;
                kq_screen_deallocbuffer();
            }
}

// Which source column and row each screen column and row takes (0 none).
TEST_F(kq_screenblit, geometry)
{
    // The lists cols and rows hold source positions counted from 1, the same numbering coords()
    // puts into the pixels. Block cases leave srcw and srch at 0, as that call takes no separate
    // source size.
    struct geometry {
        bool zoom;
        int tw, th, sw, sh;
        int x, y, w, h, srcx, srcy, srcw, srch;
        std::vector<int> cols, rows;
    };
    // The zoom at x -3 has a step of half a column and skips 1.5 source columns, rounded up to 2,
    // so its list begins with 3. A source rectangle wholly left of the picture (-5, 2 wide) draws
    // from the first column, while one partly left of it (-2, 6 wide) leaves two screen columns
    // empty.
    const geometry cases[] = {
        {false, 10, 10, 10, 10, -3, 2, 10, 10, 0, 0, 0, 0, {4, 5, 6, 7, 8, 9, 10, 0, 0, 0}, {0, 0, 1, 2, 3, 4, 5, 6, 7, 8}},
        {false, 8, 1, 8, 1, 0, 0, 6, 1, -2, 0, 0, 0, {0, 0, 1, 2, 3, 4, 0, 0}, {1}},
        {false, 4, 1, 4, 1, 0, 0, 4, 1, 4, 0, 0, 0, {0, 0, 0, 0}, {0}},
        {true, 4, 4, 2, 2, 0, 0, 4, 4, 0, 0, 2, 2, {1, 1, 2, 2}, {1, 1, 2, 2}},
        {true, 4, 1, 8, 1, 0, 0, 4, 1, 0, 0, 8, 1, {1, 3, 5, 7}, {1}},
        {true, 16, 4, 16, 2, -3, 0, 16, 4, 0, 0, 8, 2, {3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 0, 0, 0}, {1, 1, 2, 2}},
        {true, 6, 2, 4, 4, 1, 0, 4, 2, -5, 0, 2, 1, {0, 1, 1, 2, 2, 0}, {1, 1}},
        {true, 8, 1, 8, 1, 0, 0, 6, 1, -2, 0, 6, 1, {0, 0, 1, 2, 3, 4, 0, 0}, {1}},
        // A trusted rectangle past the edge stays on the last column.
        {true, 4, 1, 4, 1, 0, 0, 4, 1, 2, 0, 8, 1, {3, 4, 4, 4}, {1}},
    };
    for (const geometry &c : cases) {
        screen(c.tw, c.th, 0);
        // Replaces the noise with zeros, which mark the pixels that were not drawn.
        std::fill(ptr_tscreenbase.buffer, ptr_tscreenbase.buffer + c.tw * c.th, 0);
        kq_tbitmap *src = coords(c.sw, c.sh);
        if (c.zoom)
            kq_screen_drawbitmapzoom(c.x, c.y, c.w, c.h, c.srcx, c.srcy, c.srcw, c.srch, src, 0, 255, 255, 255, 255);
        else
            kq_screen_drawbitmapblock(c.x, c.y, c.srcx, c.srcy, c.w, c.h, src, 0, 255, 255, 255, 255);
        for (int y = 0; y < c.th; y++)
            for (int x = 0; x < c.tw; x++) {
                const bool drawn = c.cols[x] != 0 && c.rows[y] != 0;
                const int want = drawn ? c.cols[x] << 11 | c.rows[y] << 5 : 0;
                EXPECT_EQ(kq_screen_getpixel16(x, y), want) << x << "," << y << " of case at " << c.x << "," << c.y;
            }
        kq_screen_deallocbuffer();
    }
}

// Weights, tests and own words on one pixel over the screen word 0x4208
// (r 64, g 64, b 64).
TEST_F(kq_screenblit, single_pixel_rules)
{
    struct rule {
        int bits;
        uint32_t src;
        int mode, f[4];
        uint16_t want;
    };
    const rule cases[] = {
        {16, 0xffffu, 10, {128, 255, 255, 255}, 0x9cf3},     // k 128: r 156, g 158, b 156
        {32, 0xffffffffu, 10, {128, 255, 255, 255}, 0x9cf3}, // k 127: r, g, b 158
        {24, 0xffffffu, 10, {0, 255, 255, 255}, 0x4208},     // k is the alpha factor
        {32, 0xffffff00u, 10, {255, 255, 255, 255}, 0x4208}, // alpha 0
        {12, 0x7fffu, 8, {255, 255, 255, 255}, 0x4208},
        {12, 0x8fffu, 8, {255, 255, 255, 255}, 0xf79e},
        {24, 0x102030u, 8, {255, 255, 255, 255}, 0x3102},
        {16, 0x1234u, 8, {255, 255, 255, 255}, 0x1234},
        {32, 0xffc8c8c8u, 1, {0, 255, 255, 254}, 0xce5f}, // reduced: exact copy
    };
    // In the last rule the blue factor 254 is raised to 255, so mode 1 becomes mode 0 and the
    // alpha factor 0 has no effect.
    for (const rule &c : cases) {
        screen(1, 1, 0);
        ptr_tscreenbase.buffer[0] = 0x4208;
        kq_tbitmap *src = kq_bitmap_create("s", 1, 1, c.bits);
        made.push_back(src);
        // The value goes in low byte first, so 0x102030 starts with red 0x30; 48 / 8, 32 / 4 and
        // 16 / 8 give the fields 6, 8 and 2 of 0x3102. In a 32-bit source the low byte is the
        // alpha.
        for (int i = 0; i < src->size; i++)
            src->picture[i] = uint8_t(c.src >> (8 * i));
        kq_screen_drawbitmap(0, 0, src, c.mode, c.f[0], c.f[1], c.f[2], c.f[3]);
        EXPECT_EQ(ptr_tscreenbase.buffer[0], c.want) << "mode " << c.mode << " source " << std::hex << c.src;
        kq_screen_deallocbuffer();
    }
}

// Mode 8 of an 8-bit source stores the entry's shadow word; mode 9 modulates.
TEST_F(kq_screenblit, paletted_source_uses_its_shadow_word)
{
    screen(2, 1, 0);
    kq_tbitmap *src = make(1, 1, 8, 3);
    src->picture[0] = 5;
    kq_bitmap_setpalette(src, 5, 200, 10, 20, 30);
    src->palette[1024 + 10] = 0x34, src->palette[1024 + 11] = 0x12; // a shadow the colour would not give
    kq_screen_drawbitmap(0, 0, src, 8, 255, 255, 255, 255);
    // Alpha 200 passes the test against 128, and factors of 128 halve the entry's colour to 5, 10,
    // 15; the shadow word is not used.
    kq_screen_drawbitmap(1, 0, src, 9, 128, 128, 128, 128);
    EXPECT_EQ(kq_screen_getpixel16(0, 0), 0x1234);
    EXPECT_EQ(kq_screen_getpixel16(1, 0), (5 / 8) << 11 | (10 / 4) << 5 | 15 / 8);
}

// A reduction to nothing leaves a packed picture packed; no frame buffer,
// null pictures and wild rectangles draw nothing out of bounds.
TEST_F(kq_screenblit, bad_input_and_packing)
{
    kq_tbitmap *src = make(6, 5, 16, 2);
    kq_bitmap_crunch(src, 1);
    ASSERT_NE(src->crunch, 0);
    kq_screen_drawbitmap(0, 0, src, 2, 255, 255, 255, 255); // no frame buffer
    screen(8, 8, 1);
    const std::vector<uint16_t> before = words();
    // Both calls reduce to nothing before the picture would be unpacked. Mode 12 further down
    // draws nothing either, yet it does unpack the picture.
    kq_screen_drawbitmap(0, 0, src, 3, 255, 0, 0, 0);
    kq_screen_drawbitmap(0, 0, src, 11, 0, 10, 10, 10);
    EXPECT_NE(src->crunch, 0);
    kq_screen_drawbitmap(0, 0, src, 12, 255, 255, 255, 255);
    EXPECT_EQ(src->crunch, 0);
    EXPECT_EQ(words(), before);
    // At 4096 steps per pixel this size comes to 2^32, more than 32-bit arithmetic can hold.
    const int big = 1 << 20;
    const int boxes[][8] = {
        {0, 0, big, big, 0, 0, 6, 5},           {-big, -big, big, big, 0, 0, 6, 5},
        {0, 0, 8, 8, 3, 2, big, big},           {-3, -3, 8, 8, -big, -big, big, big},
        {0, 0, 8, 8, 5, 4, 2147483647, 1},      {-2147483647, 0, 2147483647, 8, 0, 0, 1, 1},
        {0, 0, 2147483647, 2147483647, 5, 4, 1, 1}, {-7, -7, 9, 9, 5, 4, 2147483647, 2147483647},
        {2147483647, 0, 8, 8, 0, 0, 6, 5},      {0, 0, 8, 8, 2147483647, 0, 6, 5},
    };
    // A box lists the screen x, y, width and height and then the same for the source; the block
    // call takes them in another order. No pixels are compared, as the point is where the calls
    // read and write.
    for (const auto &b : boxes) {
        kq_screen_drawbitmapzoom(b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], src, 10, 255, 255, 255, 255);
        kq_screen_drawbitmapblock(b[0], b[1], b[4], b[5], b[2], b[3], src, 2, 255, 255, 255, 255);
        for (int angle : {1024, 2048, -3000})
            kq_screen_drawbitmaprotozoom(b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], angle, src, 2, 255, 255, 255,
                                         255);
    }
    kq_screen_drawbitmapzoom(0, 0, 4, 4, 0, 0, 2, 2, nullptr, 0, 255, 255, 255, 255);
    kq_screen_drawbitmap(0, 0, nullptr, 0, 255, 255, 255, 255);
}

// Angle 2048 of a whole 8 x 8 picture lands one row lower on a larger
// screen; a full turn copies it; 1 x 1 draws nothing but at angle 0.
TEST_F(kq_screenblit, turned_geometry)
{
    struct turn {
        int angle, tw, th, w, h;
        // Tells whether the pixel is drawn. The source position may be set even when it is not,
        // and is then ignored.
        bool (*map)(int px, int py, int *sx, int *sy);
    };
    // A full turn is 8192 units, so 2048 is a quarter. There screen row 1 shows source column 7
    // and row 8 shows column 0, while row 0 stays empty because it would need column 8. The
    // 19-column picture loses its last column under a full turn.
    const turn cases[] = {
        {2048, 10, 10, 8, 8, [](int px, int py, int *sx, int *sy) { return *sx = 8 - py, *sy = px, py >= 1 && py <= 8 && px < 8; }},
        {8192, 10, 10, 8, 8, [](int px, int py, int *sx, int *sy) { return *sx = px, *sy = py, px < 8 && py < 8; }},
        {8192, 20, 5, 19, 5, [](int px, int py, int *sx, int *sy) { return *sx = px, *sy = py, px < 18; }},
        {100, 2, 2, 1, 1, [](int, int, int *, int *) { return false; }},
        {0, 2, 2, 1, 1, [](int px, int py, int *sx, int *sy) { return *sx = px, *sy = py, px + py == 0; }},
    };
    for (const turn &c : cases) {
        screen(c.tw, c.th, 0);
        std::fill(ptr_tscreenbase.buffer, ptr_tscreenbase.buffer + c.tw * c.th, 0);
        kq_tbitmap *src = coords(c.w, c.h);
        kq_screen_drawbitmaprotozoom(0, 0, c.w, c.h, 0, 0, c.w, c.h, c.angle, src, 0, 255, 255, 255, 255);
        for (int y = 0; y < c.th; y++)
            for (int x = 0; x < c.tw; x++) {
                int sx = -1, sy = -1;
                const bool drawn = c.map(x, y, &sx, &sy);
                const int want = drawn ? (sx + 1) << 11 | (sy + 1) << 5 : 0;
                EXPECT_EQ(kq_screen_getpixel16(x, y), want) << x << "," << y << " at angle " << c.angle;
            }
        kq_screen_deallocbuffer();
    }
}
