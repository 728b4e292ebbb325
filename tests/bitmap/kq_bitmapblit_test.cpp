/*
 * Checks the bitmap blits in two ways: against a slow pixel-by-pixel reference, and against small
 * tables of results worked out by hand. For the first, a test takes a snapshot of the target, lets
 * refblit draw into that copy, runs the real call on the bitmap and compares the bytes. A map
 * function supplies the geometry while blitnorm, blitmode, blitread and blitpixel supply the
 * colour rules, so the two can be checked apart. The snapshot has to come before the real call,
 * since the call changes the target in place. The fixture owns the bitmaps listed in made and
 * frees them in TearDown.
 */
#include <gtest/gtest.h>

#include "kq_testblit.h"
#include "kq_testdrawmode.h"
#include "kq_testfixtures.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "kq_bitmap.h"
#include "kq_winbox.h"

namespace {

// ---- a slow reference of the blit rules, one pixel at a time ----

int blitnorm(int f)
{
    // Lifts the upper factors by one to make up for the later division by 256, while the result
    // stays within 0 to 255. For example 192 stays 192, 200 becomes 201 and 254 becomes 255.
    return f < 0 ? 0 : f >= 255 ? 255 : f >= 193 ? f + 1 : f;
}

// A blit's mode after its reductions, -1 for nothing; invalid modes copy.
int blitmode(int mode, const int f[4])
{
    // Expects factors that have already been through blitnorm, because the tests below compare
    // with exactly 0 and 255.
    if (mode < 0 || mode > 11)
        return 0;
    // Adding black is not quite a no-op: with factors 255, 0, 0, 0 an opaque source would still
    // raise a target alpha of 0 to 254. Dropping the blit here leaves alpha alone too.
    if (mode == 3 && f[1] == 0 && f[2] == 0 && f[3] == 0)
        return -1;
    if (mode == 11 && f[0] == 0)
        return -1;
    // White factors would otherwise cost a level, as 200 * 255 / 256 is 199. The test ignores
    // f[0], so mode 1 with alpha factor 0 becomes a plain copy that keeps the source alpha. Mode
    // 11 loses nothing by turning into 10, since blitpixel takes the weight from f[0] in both.
    if (mode % 2 == 1 && f[1] == 255 && f[2] == 255 && f[3] == 255)
        return mode - 1;
    return mode;
}

void blitread(int bits, const uint8_t *p, const uint8_t *palette, int v[4])
{
    kq_refdraw::read(bits, p, palette, v);
    // Stretches the upper alpha nibbles so that full alpha is reachable: nibble 15 reads 240 and
    // becomes 255, nibble 9 reads 144 and becomes 159. Nibble 8 stays 128, which still passes the
    // alpha test of modes 8 and 9. Colour channels are not stretched.
    if (bits == 12 && v[0] >= 9 * 16)
        v[0] += 15;
}

// False: the pixel stays.
bool blitpixel(int mode, const int f[4], const int c[4], const int d[4], int out[4])
{
    int m[4];
    for (int i = 0; i < 4; i++)
        m[i] = c[i] * f[i] / 256;
    // Odd modes work on the source multiplied by the factors, even modes on the source as read.
    // Mode 7 is the exception: it multiplies by the factor in its own formula.
    const int *s = mode % 2 == 1 ? m : c;
    // The test looks at the alpha as read, before any factor, so the alpha factor cannot change
    // which pixels pass.
    if ((mode == 8 || mode == 9) && c[0] < 128)
        return false;
    // The blend weight applies the alpha factor even in mode 10, where the colours stay
    // unmodulated. Alpha 255 with factor 255 gives w 254 and k 255; with factor 128 both are 127.
    const int w = c[0] * f[0] / 256;
    const int k = w >= 193 ? w + 1 : w;
    if ((mode == 10 || mode == 11) && w == 0)
        return false;
    // Rounds towards minus infinity, where C++ division rounds towards zero. Going from 120 to 100
    // at k 127 gives -2540 / 256, which must be -10 and yield 110; plain division would give -9
    // and 111.
    auto floordiv = [](int x) { return x >= 0 ? x / 256 : -((-x + 255) / 256); };
    for (int i = 0; i < 4; i++) {
        switch (mode) {
        case 0: case 1: out[i] = s[i]; break;
        case 2: case 3: out[i] = std::min(255, s[i] + d[i]); break;
        case 4: case 5: out[i] = std::max(0, d[i] - s[i]); break;
        case 6: out[i] = std::min(255, c[i] * d[i] / 128); break;
        // One division at the end keeps the full product, which fits an int since 255 * 255 * 255
        // is about 16.6 million. Source 200 on target 40 with factor 128 gives 1024000 / 32768,
        // which is 31.
        case 7: out[i] = std::min(255, c[i] * d[i] * f[i] / 32768); break;
        case 8: case 9: out[i] = i == 0 ? 255 : s[i]; break;
        // Alpha is not blended like the colours: the weight is added to the target alpha and
        // capped at 255. The colours move from the target towards the source by k / 256.
        default: out[i] = i == 0 ? std::min(255, k + d[0]) : d[i] + floordiv((s[i] - d[i]) * k); break;
        }
    }
    return true;
}

// Owns a copy of the pixels but only borrows the palette pointer, so the bitmap it came from must
// outlive it.
struct picture {
    int sx, sy, bits;
    std::vector<uint8_t> pixels;
    const uint8_t *palette;
};

picture snapshot(const kq_tbitmap *b)
{
    return {b->sizex, b->sizey, b->bitpixel, std::vector<uint8_t>(b->picture, b->picture + b->size), b->palette};
}

uint8_t *at(picture &p, int x, int y)
{
    // Rows follow each other without padding. The caller must keep x and y inside the picture, as
    // there is no range check.
    return p.pixels.data() + (size_t(y) * p.sx + x) * kq_refdraw::bytesof(p.bits);
}

// Draws onto dst the pixels that map(x, y, &sx, &sy) gives a source for.
template <typename Map> void refblit(picture &dst, picture src, int mode, const int fin[4], Map map)
{
    int f[4];
    // Normalise first, then reduce: a factor of 254 counts as 255 and can therefore take part in
    // the reduction to the even mode.
    for (int i = 0; i < 4; i++)
        f[i] = blitnorm(fin[i]);
    mode = blitmode(mode, f);
    if (mode < 0)
        return;
    for (int y = 0; y < dst.sy; y++)
        for (int x = 0; x < dst.sx; x++) {
            int sx, sy;
            // A false result from the map leaves the target pixel as it was, which is how clipping
            // is expressed.
            if (!map(x, y, &sx, &sy))
                continue;
            int c[4], d[4], out[4];
            // The source may be the target: read it as drawn so far.
            blitread(src.bits, at(src, sx, sy), src.palette, c);
            blitread(dst.bits, at(dst, x, y), dst.palette, d);
            if (blitpixel(mode, f, c, d, out))
                kq_refdraw::write(dst.bits, at(dst, x, y), dst.palette, out);
        }
}

class kq_bitmapblit : public kq_heaptest {
protected:
    void SetUp() override
    {
        // The base class is set up first and torn down last, so the bitmaps are created and freed
        // while its set-up is in force.
        kq_heaptest::SetUp();
        kq_bitmap_install();
    }
    void TearDown() override
    {
        for (kq_tbitmap *b : made)
            kq_bitmap_free(b);
        kq_heaptest::TearDown();
    }
    kq_tbitmap *make(int sx, int sy, int bits, unsigned seed)
    {
        kq_tbitmap *b = kq_bitmap_create("t", sx, sy, bits);
        // Registers the bitmap at once, so TearDown frees it even when an ASSERT ends the test
        // early.
        made.push_back(b);
        kq_refblit::scramble(b, seed, kq_bitmap_tablesize);
        return b;
    }
    // A 32-bit picture whose pixel (x, y) holds r = x + 1, g = y + 1.
    kq_tbitmap *coords(int sx, int sy)
    {
        kq_tbitmap *b = kq_bitmap_create("c", sx, sy, 32);
        made.push_back(b);
        for (int y = 0; y < sy; y++)
            for (int x = 0; x < sx; x++) {
                uint8_t *p = b->picture + 4 * (y * sx + x);
                // The added one keeps a copied pixel apart from a cleared target, where 0 means
                // untouched. The coordinates must stay below 255 to fit the byte; the tests use
                // far smaller pictures.
                p[0] = 255, p[1] = uint8_t(x + 1), p[2] = uint8_t(y + 1), p[3] = 7;
            }
        return b;
    }
    std::vector<kq_tbitmap *> made;
};

using kq_refblit::factors;
using kq_refblit::formats;
using kq_refblit::modes;

} // namespace

// Every (mode, source, target) loop against the reference, byte for byte,
// with a clip on every side.
TEST_F(kq_bitmapblit, block_and_zoom_match_the_reference)
{
    int n = 0;
    for (int tbits : formats)
        for (int sbits : formats)
            for (int mode : modes)
                for (const auto &f : factors) {
                    // The running number seeds the scrambling, so a combination gets its own
                    // pixels yet the same ones on the next run. The seeds n and 3 * n + 1 never
                    // coincide for a positive n.
                    n++;
                    kq_tbitmap *src = make(17, 13, sbits, n);
                    kq_tbitmap *dst = make(17, 13, tbits, 3 * n + 1);
                    picture want = snapshot(dst);
                    // The block puts source (1, 1) at target (-1, 3), so a target pixel reads x +
                    // 2 and y - 2: column 0 reads source column 2. Its 14 rows from row 3 run past
                    // the 13 rows of the target.
                    refblit(want, snapshot(src), mode, f, [](int x, int y, int *sx, int *sy) {
                        *sx = x + 2, *sy = y - 2;
                        return x >= 0 && *sx >= 0 && *sx < 17 && *sy >= 0 && *sy < 13 && x + 1 < 15 &&
                               y - 3 >= 0 && y - 3 < 14;
                    });
                    kq_bitmap_drawbitmapblock(dst, -1, 3, 1, 1, 15, 14, src, mode, f[0], f[1], f[2], f[3]);
                    ASSERT_EQ(want.pixels, snapshot(dst).pixels) << "block " << tbits << " " << sbits << " " << mode;

                    // 11 x 9 source columns from (2, 1) onto 23 x 6 at (-4, 5).
                    want = snapshot(dst);
                    // Steps are in 1/4096 of a source pixel, rounded down: 45056 / 23 gives 1958
                    // and 36864 / 6 gives 6144. The latter is one and a half rows, so the source
                    // rows taken are 1, 2, 4, 5, 7 and 8.
                    const int64_t stepx = 11 * 4096 / 23, stepy = 9 * 4096 / 6;
                    // The four columns cut off at the left span 4 * 1958 / 4096, about 1.9 source
                    // columns. That rounds up to 2, so drawing restarts at whole column 4 and the
                    // fraction is dropped.
                    const int64_t sx0 = 2 + (4 * stepx + 4095) / 4096;
                    refblit(want, snapshot(src), mode, f, [&](int x, int y, int *sx, int *sy) {
                        if (y < 5 || y >= 11)
                            return false;
                        *sx = int(std::min<int64_t>(16, sx0 + x * stepx / 4096));
                        *sy = int(std::min<int64_t>(12, 1 + (y - 5) * stepy / 4096));
                        return x < 23 - 4;
                    });
                    kq_bitmap_drawbitmapzoom(dst, -4, 5, 23, 6, 2, 1, 11, 9, src, mode, f[0], f[1], f[2], f[3]);
                    ASSERT_EQ(want.pixels, snapshot(dst).pixels) << "zoom " << tbits << " " << sbits << " " << mode;

                    // 45 degrees, scaled, the source cut at its left edge.
                    want = snapshot(dst);
                    // The arguments up to the angle repeat those of the real call. The sizes of
                    // the two pictures follow, both 17 x 13 here.
                    refblit(want, snapshot(src), mode, f, kq_refblit::rotation(1, -2, 15, 11, -3, 2, 12, 9, 1024, 17, 13, 17, 13));
                    kq_bitmap_drawbitmaprotozoom(dst, 1, -2, 15, 11, -3, 2, 12, 9, 1024, src, mode, f[0], f[1], f[2],
                                                 f[3]);
                    ASSERT_EQ(want.pixels, snapshot(dst).pixels) << "turn " << tbits << " " << sbits << " " << mode;
                    for (kq_tbitmap *b : {src, dst})
                        kq_bitmap_free(b);
                    // The two bitmaps were just freed, so their entries must go too, or TearDown
                    // would free them again. This relies on them being the last two added.
                    made.resize(made.size() - 2);
                }
}

// Which source column and row each target column and row takes (0 none).
TEST_F(kq_bitmapblit, geometry)
{
    struct geometry {
        bool zoom;
        int tw, th, sw, sh;
        int x, y, w, h, srcx, srcy, srcw, srch;
        std::vector<int> cols, rows; // source index + 1, 0 untouched
    };
    // The calls treat a negative source start differently. The block moves the target along: start
    // -3 at x 1 first draws at column 4. The zoom takes the start as 0 and keeps its target, as in
    // the case with -5. A zoom cut at the left rounds up: three columns at half a source column
    // each skip 1.5, so column 0 shows source column 2, listed as 3.
    const geometry cases[] = {
        {false, 10, 10, 10, 10, -3, 2, 10, 10, 0, 0, 0, 0, {4, 5, 6, 7, 8, 9, 10, 0, 0, 0}, {0, 0, 1, 2, 3, 4, 5, 6, 7, 8}},
        {false, 10, 10, 6, 6, 1, 1, 8, 8, -3, -2, 0, 0, {0, 0, 0, 0, 1, 2, 3, 4, 5, 0}, {0, 0, 0, 1, 2, 3, 4, 5, 6, 0}},
        {false, 4, 4, 4, 4, 0, 0, 4, 4, 4, 0, 0, 0, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {false, 4, 4, 4, 4, 0, 0, 4, 4, 0, 0, 0, 0, {1, 2, 3, 4}, {1, 2, 3, 4}},
        {true, 4, 4, 2, 2, 0, 0, 4, 4, 0, 0, 2, 2, {1, 1, 2, 2}, {1, 1, 2, 2}},
        {true, 16, 4, 16, 2, -3, 0, 16, 4, 0, 0, 8, 2, {3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 0, 0, 0}, {1, 1, 2, 2}},
        {true, 6, 2, 4, 4, 1, 0, 4, 2, -5, 0, 2, 1, {0, 1, 1, 2, 2, 0}, {1, 1}},
        // A trusted rectangle past the edge stays on the last column.
        {true, 4, 1, 4, 1, 0, 0, 4, 1, 2, 0, 8, 1, {3, 4, 4, 4}, {1}},
        {true, 4, 2, 4, 4, 0, 0, 4, 2, 0, 4, 2, 4, {0, 0, 0, 0}, {0, 0}},
        {true, 3, 3, 3, 3, 0, 0, 3, 3, 0, 0, 1, 0, {0, 0, 0}, {0, 0, 0}},
        {true, 4, 4, 4, 4, 0, -2, 4, 4, 0, 0, 2, 2, {1, 1, 2, 2}, {2, 2, 0, 0}},
    };
    for (const geometry &c : cases) {
        kq_tbitmap *dst = kq_bitmap_create("d", c.tw, c.th, 32);
        made.push_back(dst);
        std::memset(dst->picture, 0, dst->size);
        kq_tbitmap *src = coords(c.sw, c.sh);
        // Mode 0 with full factors copies the source unchanged, so red and green in the target
        // tell which source pixel arrived. The block call has no source size, hence the zeros for
        // srcw and srch in its cases.
        if (c.zoom)
            kq_bitmap_drawbitmapzoom(dst, c.x, c.y, c.w, c.h, c.srcx, c.srcy, c.srcw, c.srch, src, 0, 255, 255,
                                     255, 255);
        else
            kq_bitmap_drawbitmapblock(dst, c.x, c.y, c.srcx, c.srcy, c.w, c.h, src, 0, 255, 255, 255, 255);
        for (int y = 0; y < c.th; y++)
            for (int x = 0; x < c.tw; x++) {
                const uint8_t *p = dst->picture + 4 * (y * c.tw + x);
                // A pixel is drawn only where both its column and its row have a source; a zero in
                // either list means it keeps the cleared value.
                const bool drawn = c.cols[x] != 0 && c.rows[y] != 0;
                EXPECT_EQ(p[1], drawn ? c.cols[x] : 0) << x << "," << y << " of case at " << c.x << "," << c.y;
                EXPECT_EQ(p[2], drawn ? c.rows[y] : 0) << x << "," << y << " of case at " << c.x << "," << c.y;
            }
    }
}

// The weights and tests of the rules on single pixels: source, mode and
// factors in, the 32-bit target pixel out (from 0, 40, 80, 120).
TEST_F(kq_bitmapblit, single_pixel_rules)
{
    struct rule {
        int bits;
        uint32_t src; // the stored source value
        int mode, f[4];
        uint8_t want[4];
    };
    const rule cases[] = {
        {32, 0x6496c8ffu, 10, {255, 255, 255, 255}, {255, 199, 149, 100}}, // a 255: k 255
        {32, 0x6496c8ffu, 10, {128, 255, 255, 255}, {127, 119, 114, 110}}, // k 127
        {32, 0x6496c800u, 10, {255, 255, 255, 255}, {0, 40, 80, 120}},     // alpha 0 leaves it
        {12, 0x7fffu, 8, {255, 255, 255, 255}, {0, 40, 80, 120}},          // nibble 7 fails
        {12, 0x8fffu, 8, {255, 255, 255, 255}, {255, 240, 240, 240}},      // nibble 8 passes
        {12, 0xf123u, 0, {255, 255, 255, 255}, {255, 16, 32, 48}},         // nibble 15 reads 255
        {32, 0xc8c8c8ffu, 7, {128, 128, 128, 128}, {0, 31, 62, 93}},
        {32, 0xc8c8c8ffu, 1, {0, 255, 255, 255}, {255, 200, 200, 200}},   // reduced: alpha kept
        {32, 0xc8c8c8ffu, 1, {255, 255, 200, 255}, {254, 199, 157, 199}}, // 200 counts 201
        {32, 0xc8c8c8ffu, 3, {255, 0, 0, 0}, {0, 40, 80, 120}},
        {32, 0xc8c8c8ffu, 11, {0, 10, 10, 10}, {0, 40, 80, 120}},
    };
    for (const rule &c : cases) {
        kq_tbitmap *dst = kq_bitmap_create("d", 1, 1, 32);
        kq_tbitmap *src = kq_bitmap_create("s", 1, 1, c.bits);
        made.push_back(dst);
        made.push_back(src);
        const uint8_t start[4] = {0, 40, 80, 120};
        std::memcpy(dst->picture, start, 4);
        // Stores the value low byte first, so 0x6496c8ff becomes alpha 255, red 200, green 150 and
        // blue 100 in a 32-bit source.
        for (int i = 0; i < src->size; i++)
            src->picture[i] = uint8_t(c.src >> (8 * i));
        kq_bitmap_drawbitmap(dst, 0, 0, src, c.mode, c.f[0], c.f[1], c.f[2], c.f[3]);
        EXPECT_EQ(std::vector<uint8_t>(dst->picture, dst->picture + 4), std::vector<uint8_t>(c.want, c.want + 4))
            << "mode " << c.mode << " source " << std::hex << c.src;
    }
}

// An 8-bit target holding its colour twice takes the lower index.
TEST_F(kq_bitmapblit, paletted_target_takes_the_first_nearest)
{
    kq_tbitmap *dst = make(2, 1, 8, 5);
    kq_tbitmap *src = coords(2, 1);
    // Entry 9 is set before entry 3, so the lower index must win by position and not by being set
    // first. Both hold exactly the colour of source pixel (0, 0).
    for (int e : {9, 3})
        kq_bitmap_setpalette(dst, e, 255, 1, 1, 7);
    kq_bitmap_drawbitmapblock(dst, 0, 0, 0, 0, 1, 1, src, 0, 255, 255, 255, 255);
    EXPECT_EQ(dst->picture[0], 3);
}

// Null pictures, huge sides and wild rectangles stay inside both pictures.
TEST_F(kq_bitmapblit, bad_input_stays_in_bounds)
{
    kq_tbitmap *dst = make(8, 8, 32, 1);
    kq_tbitmap *src = make(6, 5, 16, 2);
    const int big = 1 << 20;
    // The order is target x, y, width, height, then source x, y, width, height. Sides of
    // 2147483647 overflow an int as soon as a positive offset is added or the side is scaled by
    // 4096.
    const int boxes[][8] = {
        {0, 0, big, big, 0, 0, 6, 5},           {-big, -big, big, big, 0, 0, 6, 5},
        {0, 0, 8, 8, 3, 2, big, big},           {-3, -3, 8, 8, -big, -big, big, big},
        {0, 0, 8, 8, 5, 4, 2147483647, 1},      {-2147483647, 0, 2147483647, 8, 0, 0, 1, 1},
        {0, 0, 2147483647, 2147483647, 5, 4, 1, 1}, {-7, -7, 9, 9, 5, 4, 2147483647, 2147483647},
        {2147483647, 0, 8, 8, 0, 0, 6, 5},      {0, 0, 8, 8, 2147483647, 0, 6, 5},
    };
    for (const auto &b : boxes) {
        kq_bitmap_drawbitmapzoom(dst, b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], src, 10, 255, 255, 255, 255);
        // The block takes its source position before the size, so the entries are passed out of
        // order and the source size, b[6] and b[7], goes unused.
        kq_bitmap_drawbitmapblock(dst, b[0], b[1], b[4], b[5], b[2], b[3], src, 2, 255, 255, 255, 255);
        for (int angle : {1024, 2048, -3000})
            kq_bitmap_drawbitmaprotozoom(dst, b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], angle, src, 2, 255, 255,
                                         255, 255);
    }
    kq_bitmap_drawbitmapzoom(nullptr, 0, 0, 4, 4, 0, 0, 2, 2, src, 0, 255, 255, 255, 255);
    kq_bitmap_drawbitmapzoom(dst, 0, 0, 4, 4, 0, 0, 2, 2, nullptr, 0, 255, 255, 255, 255);
    kq_bitmap_drawbitmap(dst, 0, 0, nullptr, 0, 255, 255, 255, 255);
    kq_bitmap_drawbitmap(nullptr, 0, 0, src, 0, 255, 255, 255, 255);
}

// Turned blits by the source each target pixel takes.
TEST_F(kq_bitmapblit, turned_geometry)
{
    struct turn {
        int angle, tw, th, w, h;
        bool (*map)(int px, int py, int *sx, int *sy);
    };
    // A full turn is 8192, so 2048 is a quarter. There, target row 0 would need source column 8 of
    // an 8-wide picture and stays empty, while row 1 reads column 7. The lambdas fill in the
    // source and return whether the pixel is drawn; sx and sy matter only when it is.
    const turn cases[] = {
        {2048, 8, 8, 8, 8, [](int px, int py, int *sx, int *sy) { return *sx = 8 - py, *sy = px, py >= 1; }},
        {8192, 8, 8, 8, 8, [](int px, int py, int *sx, int *sy) { return *sx = px, *sy = py, true; }},
        {8192, 20, 5, 19, 5, [](int px, int py, int *sx, int *sy) { return *sx = px, *sy = py, px < 18; }},
        {100, 2, 2, 1, 1, [](int, int, int *, int *) { return false; }},
        {0, 2, 2, 1, 1, [](int px, int py, int *sx, int *sy) { return *sx = px, *sy = py, px + py == 0; }},
    };
    for (const turn &c : cases) {
        kq_tbitmap *dst = kq_bitmap_create("d", c.tw, c.th, 32);
        made.push_back(dst);
        std::memset(dst->picture, 0, dst->size);
        kq_tbitmap *src = coords(c.w, c.h);
        kq_bitmap_drawbitmaprotozoom(dst, 0, 0, c.w, c.h, 0, 0, c.w, c.h, c.angle, src, 0, 255, 255, 255, 255);
        for (int y = 0; y < c.th; y++)
            for (int x = 0; x < c.tw; x++) {
                int sx = -1, sy = -1;
                const bool drawn = c.map(x, y, &sx, &sy);
                const uint8_t *p = dst->picture + 4 * (y * c.tw + x);
                EXPECT_EQ(p[1], drawn ? sx + 1 : 0) << x << "," << y << " at angle " << c.angle;
                EXPECT_EQ(p[2], drawn ? sy + 1 : 0) << x << "," << y << " at angle " << c.angle;
            }
    }
}

// A 4 x 4 brush of red 10 added along (0, 0)-(10, 0): six stamps.
TEST_F(kq_bitmapblit, brush_line_stamps)
{
    kq_tbitmap *dst = kq_bitmap_create("d", 20, 20, 32);
    kq_tbitmap *brush = kq_bitmap_create("b", 4, 4, 32);
    made.push_back(dst);
    made.push_back(brush);
    std::memset(dst->picture, 0, dst->size);
    for (int i = 0; i < 16; i++)
        brush->picture[4 * i] = 255, brush->picture[4 * i + 1] = 10, brush->picture[4 * i + 2] = 0,
        brush->picture[4 * i + 3] = 0;
    kq_bitmap_drawbitmapline(dst, 0, 0, 10, 0, brush, 2, 255, 255, 255, 255);
    // The counts fit six stamps 10 / 6 apart, shifted back by half the brush and rounded down:
    // left edges -2, -1, 1, 3, 4 and 6. Column 4 lies under those at 1, 3 and 4, so it counts 3.
    // The end point gets no stamp of its own, so columns from 10 on stay 0.
    const int covered[20] = {2, 3, 2, 2, 3, 2, 3, 2, 1, 1};
    for (int x = 0; x < 20; x++)
        for (int y : {0, 1})
            EXPECT_EQ(dst->picture[4 * (y * 20 + x) + 1], 10 * covered[x]) << x << "," << y;
    // The brush is centred on the line as well, covering rows -2 to 1, so row 2 must stay clear.
    EXPECT_EQ(dst->picture[4 * (2 * 20) + 1], 0);
    const std::vector<uint8_t> before(dst->picture, dst->picture + dst->size);
    const float nan = std::nanf("");
    // A NaN coordinate at either end, or a null brush with huge coordinates, must leave the target
    // unchanged.
    kq_bitmap_drawbitmapline(dst, nan, 0, 10, 0, brush, 2, 255, 255, 255, 255);
    kq_bitmap_drawbitmapline(dst, 0, 0, 10, nan, brush, 2, 255, 255, 255, 255);
    kq_bitmap_drawbitmapline(dst, 0, 0, 1e30f, 1e30f, nullptr, 2, 255, 255, 255, 255);
    EXPECT_EQ(std::vector<uint8_t>(dst->picture, dst->picture + dst->size), before);
}

// "a\nb" prints a, '.', b at the advances of a and '.'; bad fonts draw nothing.
TEST_F(kq_bitmapblit, text_in_a_toolkit_font)
{
    // A sheet of 2 x 1 glyphs, 8 a row: glyph g is red g + 1.
    kq_tbitmap *sheet = kq_bitmap_create("s", 16, 24, 32);
    made.push_back(sheet);
    for (int y = 0; y < 24; y++)
        for (int x = 0; x < 16; x++) {
            uint8_t *p = sheet->picture + 4 * (y * 16 + x);
            p[0] = 255, p[1] = uint8_t((y * 8 + x / 2) + 1), p[2] = uint8_t(x & 1), p[3] = 0;
        }
    kq_twinboxfont fonts[2] = {};
    fonts[0].bitmap = sheet, fonts[0].sizex = 2, fonts[0].sizey = 1;
    // The advance is separate from the glyph width: a is 2 wide but advances 3, which leaves
    // column 2 empty. The b keeps an advance of 0, which does not matter as nothing follows it.
    fonts[0].cellsize[int('a')] = 3, fonts[0].cellsize[int('.')] = 2;
    fonts[1] = fonts[0];
    fonts[1].sizex = 0;
    ptr_twinbox.nbfont = 2;
    ptr_twinbox.font = fonts;
    kq_tbitmap *dst = kq_bitmap_create("d", 9, 1, 32);
    made.push_back(dst);
    std::memset(dst->picture, 0, dst->size);
    kq_bitmap_drawtext(dst, 0, 0, "a\nb", 0, 0, 255, 255, 255, 255);
    // Columns: a at 0..1, '.' at 3..4, b at 5..6.
    const int want[9] = {'a' - 31, 'a' - 31, 0, '.' - 31, '.' - 31, 'b' - 31, 'b' - 31, 0, 0};
    for (int x = 0; x < 9; x++)
        EXPECT_EQ(dst->picture[4 * x + 1], want[x]) << x;
    const std::vector<uint8_t> before(dst->picture, dst->picture + dst->size);
    // Font 1 has a zero glyph width, 2 is just past the last font and -1 lies before the first.
    for (int font : {1, 2, -1})
        kq_bitmap_drawtext(dst, 0, 0, "ab", font, 0, 255, 255, 255, 255);
    kq_bitmap_drawtext(dst, 0, 0, nullptr, 0, 0, 255, 255, 255, 255);
    EXPECT_EQ(std::vector<uint8_t>(dst->picture, dst->picture + dst->size), before);
    // The font array is local to this test, so the global must stop pointing at it before the test
    // returns. The checks above use EXPECT, which lets a failing run reach this point.
    ptr_twinbox.nbfont = 0;
    ptr_twinbox.font = nullptr;
}

// Mirrors and shifts of a 5 x 3 picture against the moved coordinates.
TEST_F(kq_bitmapblit, mirrors_and_shifts)
{
    struct move {
        int op; // 0 vflip, 1 hflip, 2 shift
        int dx, dy;
    };
    const move cases[] = {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {2, 6, 0}, {2, -1, 0}, {2, 0, 2}, {2, -7, 4}, {2, 5, -3}};
    const int w = 5, h = 3;
    for (const move &c : cases) {
        kq_tbitmap *b = coords(w, h);
        if (c.op == 0)
            kq_bitmap_vflip(b);
        else if (c.op == 1)
            kq_bitmap_hflip(b);
        else
            kq_bitmap_shift(b, c.dx, c.dy);
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                // The expected source shows what the names mean here: vflip mirrors the columns
                // and hflip the rows. A shift wraps around, and adding the size before the second
                // remainder handles negatives: for dx 6 and x 0, -6 % 5 is -1, which becomes
                // column 4.
                int sx = x, sy = y;
                if (c.op == 0)
                    sx = w - 1 - x;
                else if (c.op == 1)
                    sy = h - 1 - y;
                else
                    sx = ((x - c.dx) % w + w) % w, sy = ((y - c.dy) % h + h) % h;
                const uint8_t *p = b->picture + 4 * (y * w + x);
                EXPECT_EQ(p[1], sx + 1) << c.op << " " << c.dx << " " << c.dy << " at " << x << "," << y;
                EXPECT_EQ(p[2], sy + 1) << c.op << " " << c.dx << " " << c.dy << " at " << x << "," << y;
            }
    }
    // Offsets that are whole turns copy nothing, even from another picture.
    kq_tbitmap *dst = coords(w, h);
    kq_tbitmap *other = make(w, h, 32, 9);
    const std::vector<uint8_t> before(dst->picture, dst->picture + dst->size);
    kq_bitmap_fastshift(dst, other, 0, 0);
    // Shifts by a full width and a full negative height both wrap to zero. The other picture is
    // scrambled, so a copy from it would show up as changed bytes.
    kq_bitmap_fastshift(dst, other, w, -h);
    EXPECT_EQ(std::vector<uint8_t>(dst->picture, dst->picture + dst->size), before);
}
