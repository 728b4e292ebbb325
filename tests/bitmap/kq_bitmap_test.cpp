/*
 * Checks the bitmap module from the record up: creation, reference counts, palettes, alpha tests,
 * pixel converters, whole-picture conversion and packing. The helpers read and write a picture's
 * raw bytes, so results are compared byte for byte. A picture's size field counts the bytes held
 * at that moment, so it shrinks or grows with packing and depth, and helpers and tests both rely
 * on it. The palette is a table of four-byte entries followed by one 16-bit shadow word per entry,
 * which setting a colour must keep in step. The single-pixel converters are pinned to exact values
 * first, and the conversion matrix then uses them to work out what whole pictures should hold.
 */
#include <gtest/gtest.h>

#include "kq_testfixtures.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "kq_bitmap.h"
#include "kq_crunch.h"

namespace {

using BitmapTest = kq_scratchheaptest;

// Gives alpha, red, green and blue in that order. The -1 start values cannot come from a stored
// byte, so an output left unwritten shows up.
std::vector<int> entry(kq_tbitmap *b, int i)
{
    int a = -1, r = -1, g = -1, bl = -1;
    kq_bitmap_getpalette(b, i, &a, &r, &g, &bl);
    return {a, r, g, bl};
}

// The words begin right after the four-byte entries, at byte 1024 + 2 * i. The copy avoids reading
// a 16-bit value through a byte pointer.
int shadowword(kq_tbitmap *b, int i)
{
    uint16_t w;
    std::memcpy(&w, b->palette + kq_bitmap_tablesize + 2 * i, 2);
    return w;
}

// The word is the entry's colour in 5-6-5 form, without its alpha. For 200, 100, 50 that is 0xc800
// | 0x0320 | 6 = 0xcb26.
void expectshadows(kq_tbitmap *b)
{
    for (int i = 0; i < kq_bitmap_nbcolor; i++) {
        const uint8_t *e = b->palette + 4 * i;
        EXPECT_EQ(shadowword(b, i), ((e[1] & 0xf8) << 8) | ((e[2] & 0xfc) << 3) | (e[3] >> 3)) << i;
    }
}

// Copies size bytes as they are held, so for a packed picture this is the packed stream and not
// the pixels.
std::vector<uint8_t> picture(kq_tbitmap *b)
{
    return std::vector<uint8_t>(b->picture, b->picture + b->size);
}

// The byte count must equal the picture's size exactly. A picture just created is unpacked, so
// that is width * height * bytes per pixel.
void fill(kq_tbitmap *b, const std::vector<uint8_t> &bytes)
{
    ASSERT_EQ(static_cast<size_t>(b->size), bytes.size());
    std::memcpy(b->picture, bytes.data(), bytes.size());
}

// Writes each word low byte first, as the two-byte pixel depths store them: 0x7fff becomes 0xff,
// 0x7f.
std::vector<uint8_t> words(const std::vector<int> &w)
{
    std::vector<uint8_t> out;
    for (int v : w) {
        out.push_back(static_cast<uint8_t>(v));
        out.push_back(static_cast<uint8_t>(v >> 8));
    }
    return out;
}

// Runs of five equal bytes, each run 37 above the last, wrapping at 256. Seed 3 gives five 3s,
// five 40s, five 77s, which leaves the packers repeats to work on.
std::vector<uint8_t> pattern(int n, int seed)
{
    std::vector<uint8_t> b;
    for (int i = 0; i < n; i++)
        b.push_back(static_cast<uint8_t>((i / 5 * 37 + seed) & 0xff));
    return b;
}

// ---- record ----

TEST_F(BitmapTest, CreateRoundsItsArgumentsAndHoldsTheDefaultCube)
{
    // The name loses its folder and everything from the first dot on, sides below 1 become 1, and
    // 13 bits round up to 15. One pixel of 15 bits takes two bytes.
    kq_tbitmap *b = kq_bitmap_create("pics/a.b.tga", 0, -5, 13);
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(b->name, "a");
    // The name is the first field of the record, so a pointer to the record is also a pointer to
    // its name.
    EXPECT_EQ(kq_bitmap_getname(b), reinterpret_cast<char *>(b));
    EXPECT_EQ(b->sizex, 1);
    EXPECT_EQ(b->sizey, 1);
    EXPECT_EQ(b->bitpixel, 15);
    EXPECT_EQ(b->size, 2);
    EXPECT_EQ(b->crunch, 0);
    EXPECT_EQ(b->ref, 0);
    EXPECT_EQ(b->picture[0] | b->picture[1], 0);
    EXPECT_EQ(entry(b, 255), (std::vector<int>{0, 255, 255, 255}));
    EXPECT_EQ(entry(b, 0x1f), (std::vector<int>{0, 0, 255, 255}));
    EXPECT_EQ(entry(b, 0xe0), (std::vector<int>{0, 255, 0, 0}));
    // An index splits into three bits of red, two of green and three of blue, each spread over 0
    // to 255. Index 0xaa has red 5, green 1 and blue 2, which gives 182, 85, 72.
    const int red[8] = {0, 36, 72, 109, 145, 182, 218, 255};
    const int green[4] = {0, 85, 170, 255};
    for (int i = 0; i < kq_bitmap_nbcolor; i++)
        EXPECT_EQ(entry(b, i), (std::vector<int>{0, red[i >> 5], green[(i >> 3) & 3], red[i & 7]})) << i;
    expectshadows(b);
    // Not the 3-3-2 packing of the 8-bit pixel converter.
    EXPECT_EQ(entry(b, 3), (std::vector<int>{0, 0, 0, 109}));
    EXPECT_NE(kq_bitmap_pixelconvert24to8(0, 0, 109), 3);
    // Components are kept as bytes, so an alpha of 300 is stored as 300 - 256 = 44.
    kq_bitmap_setpalette(b, 7, 300, 1, 2, 3);
    EXPECT_EQ(entry(b, 7), (std::vector<int>{44, 1, 2, 3}));
    kq_bitmap_setpalette(b, 9, 0, 200, 100, 50);
    expectshadows(b);
    // An index outside 0 to 255 must leave the caller's outputs untouched, so the four -1 values
    // survive.
    std::vector<int> kept = {-1, -1, -1, -1};
    for (int index : {256, -1}) {
        int a = -1, r = -1, g = -1, bl = -1;
        kq_bitmap_getpalette(b, index, &a, &r, &g, &bl);
        EXPECT_EQ((std::vector<int>{a, r, g, bl}), kept);
    }
    EXPECT_EQ(kq_bitmap_free(b), -1);

    // A depth rounds up to the next one supported, with 8 as the floor and 32 as the ceiling.
    // Depths 12 and 15 take two bytes per pixel, just as 16 does.
    const struct {
        int bits, expected;
    } rounding[] = {{-3, 8}, {0, 8}, {1, 8}, {8, 8}, {9, 12}, {12, 12}, {13, 15}, {15, 15}, {16, 16},
                    {17, 24}, {24, 24}, {25, 32}, {32, 32}, {99, 32}};
    for (const auto &c : rounding) {
        kq_tbitmap *r = kq_bitmap_create("x/y.z", 3, 2, c.bits);
        EXPECT_EQ(r->bitpixel, c.expected) << c.bits;
        EXPECT_EQ(r->size, 6 * kq_bitmap_getbytepixel(c.expected)) << c.bits;
        kq_bitmap_free(r);
    }
}

TEST_F(BitmapTest, CreateRefusesPicturesBeyondTwoGigabytes)
{
    // Each of these wraps to a small or negative int32 product.
    const struct {
        // For example, 65536 * 65536 is 2^32, which wraps to 0, and 46341 * 46341 is 2147488281,
        // just above INT32_MAX, which wraps to a negative size. A check made after a 32-bit
        // multiplication would let the first one through.
        int sizex, sizey, bits;
    } cases[] = {{65536, 65536, 8}, {46341, 46341, 8}, {23171, 23171, 32}, {32768, 16384, 32}, {65536, 32768, 16},
                   // Sides a script may pass: the product passes 64 bits.
                   {INT32_MAX, INT32_MAX, 32}};
    for (const auto &c : cases) {
        EXPECT_EQ(kq_bitmap_create("big", c.sizex, c.sizey, c.bits), nullptr) << c.sizex << "x" << c.sizey;
        // The size must still come out above INT32_MAX in the last row, where the true product
        // does not fit a signed 64-bit value either.
        EXPECT_GT(kq_bitmap_calculatepixelsize(c.sizex, c.sizey, c.bits), static_cast<int64_t>(INT32_MAX));
    }
    EXPECT_EQ(kq_bitmap_calculatepixelsize(3, 5, 15), 30);
    // A depth that is not supported has no bytes per pixel, so its size is 0. A negative side
    // keeps the result negative, even where the full product would overflow.
    EXPECT_EQ(kq_bitmap_calculatepixelsize(3, 5, 7), 0);
    EXPECT_LT(kq_bitmap_calculatepixelsize(INT32_MIN, INT32_MAX, 32), 0);
}

// Shared by the tests that release pictures with a parent. Each of them sets it to 0 before the
// frees it counts.
int callbacks = 0;
void *calledwith = nullptr;
// Stands in as the parent's callback. It notes how often it was called and with which parent
// value.
void parentgone(void *value)
{
    callbacks++;
    calledwith = value;
}

TEST_F(BitmapTest, FreeCountsHoldersAndTellsTheParentOnce)
{
    int owner = 0;
    callbacks = 0;
    kq_tbitmap *b = kq_bitmap_create("a", 2, 2, 8);
    EXPECT_EQ(kq_bitmap_setparentclass(b, &owner, parentgone), b);
    EXPECT_EQ(kq_bitmap_getparentclass(b), &owner);
    // The count holds the extra holders, so a new picture has 0 and one addref gives 1. The free
    // at 1 returns 0 and keeps the picture. The free at 0 releases it, calls the parent and
    // returns -1.
    EXPECT_EQ(kq_bitmap_addref(b), b);
    EXPECT_EQ(kq_bitmap_getref(b), 1);
    EXPECT_EQ(kq_bitmap_free(b), 0);
    EXPECT_EQ(kq_bitmap_getref(b), 0);
    EXPECT_EQ(callbacks, 0);
    EXPECT_EQ(kq_bitmap_free(b), -1);
    EXPECT_EQ(callbacks, 1);
    EXPECT_EQ(calledwith, &owner);
    // Null also returns 0, so a caller can take -1, but not 0, as the sign that a picture was
    // released.
    EXPECT_EQ(kq_bitmap_free(nullptr), 0);
    EXPECT_EQ(kq_bitmap_getref(nullptr), 0);
    EXPECT_EQ(kq_bitmap_getparentclass(nullptr), nullptr);
}

TEST_F(BitmapTest, CopyKeepsPackedDataAndMergeKeepsTheTargetsIdentity)
{
    int owner = 0;
    kq_tbitmap *src = kq_bitmap_create("src", 16, 16, 16);
    fill(src, pattern(src->size, 3));
    kq_bitmap_setpalette(src, 4, 1, 2, 3, 4);
    kq_bitmap_crunch(src, 5);
    ASSERT_EQ(src->crunch, 5);
    // The source gets an extra holder and a parent here, so that the copy below can be seen to
    // take over neither.
    kq_bitmap_addref(src);
    kq_bitmap_setparentclass(src, &owner, parentgone);

    kq_tbitmap *c = kq_bitmap_copy(src);
    // The packed bytes are duplicated as they stand, together with type and size, into a buffer of
    // the copy's own. Sharing the buffer would have two records releasing it.
    EXPECT_NE(c->picture, src->picture);
    EXPECT_EQ(c->crunch, 5);
    EXPECT_EQ(c->size, src->size);
    EXPECT_EQ(picture(c), picture(src));
    EXPECT_EQ(std::memcmp(c->palette, src->palette, kq_bitmap_palettesize), 0);
    EXPECT_EQ(c->ref, 0);
    EXPECT_EQ(c->parentvalue, nullptr);
    EXPECT_EQ(c->parentcallback, nullptr);
    EXPECT_STREQ(c->name, "src");
    EXPECT_EQ(kq_bitmap_copy(nullptr), nullptr);

    // Into itself: nothing changes.
    std::vector<uint8_t> before = picture(src);
    // Merging a picture into itself has to be caught early: dropping the target's buffer first
    // would destroy the source too.
    uint8_t *same = src->picture;
    kq_bitmap_merge(src, src);
    EXPECT_EQ(src->picture, same);
    EXPECT_EQ(picture(src), before);

    int other = 0;
    // The target starts with two extra holders and its own parent. After the merge it has the
    // source's name, dimensions, packed data and palette, but those who hold it still count and
    // its own parent is still the one told.
    kq_tbitmap *t = kq_bitmap_create("target", 1, 1, 8);
    kq_bitmap_addref(t);
    kq_bitmap_addref(t);
    kq_bitmap_setparentclass(t, &other, parentgone);
    kq_bitmap_merge(t, src);
    EXPECT_STREQ(t->name, "src");
    EXPECT_EQ(t->sizex, 16);
    EXPECT_EQ(t->bitpixel, 16);
    EXPECT_EQ(t->crunch, 5);
    EXPECT_EQ(t->size, src->size);
    EXPECT_EQ(picture(t), picture(src));
    EXPECT_EQ(std::memcmp(t->palette, src->palette, kq_bitmap_palettesize), 0);
    EXPECT_EQ(t->ref, 2);
    EXPECT_EQ(t->parentvalue, &other);
    // The merged stream must unpack with the fields that came along with it: 16 * 16 pixels of two
    // bytes give back the 512 pattern bytes.
    kq_bitmap_decrunch(t);
    EXPECT_EQ(picture(t), pattern(512, 3));

    // The copy has no parent, so its release calls nothing. The source needs two frees and the
    // target three, and each calls its parent once, on the last.
    callbacks = 0;
    kq_bitmap_free(c);
    kq_bitmap_free(src);
    kq_bitmap_free(src);
    EXPECT_EQ(callbacks, 1);
    for (int i = 0; i < 3; i++)
        kq_bitmap_free(t);
    EXPECT_EQ(callbacks, 2);
}

TEST_F(BitmapTest, SetnameKeepsThePathAndTheDummyTextureIsItsPattern)
{
    kq_tbitmap *b = kq_bitmap_createdummytexture();
    EXPECT_STREQ(b->name, "dummy");
    EXPECT_EQ(b->sizex, 8);
    EXPECT_EQ(b->bitpixel, 8);
    // Green climbs by one for each two entries, from 128 at entry 0 to 128 + 127 = 255 at entry
    // 255, with full alpha and no red or blue.
    for (int i : {0, 1, 100, 255})
        EXPECT_EQ(entry(b, i), (std::vector<int>{255, 0, 128 + i / 2, 0}));
    expectshadows(b);
    // Both values equal 4 * column * row: 4 * 7 * 7 = 196 and 4 * 2 * 3 = 24.
    EXPECT_EQ(b->picture[7 * 8 + 7], 196);
    EXPECT_EQ(b->picture[3 * 8 + 2], 24);
    // Unlike creation, renaming keeps folder and extension. A name of 600 characters is cut to
    // 511, which leaves room for the terminator, and null clears it.
    kq_bitmap_setname(b, "a/b.tga");
    EXPECT_STREQ(b->name, "a/b.tga");
    kq_bitmap_setname(b, std::string(600, 'n').c_str());
    EXPECT_EQ(std::string(b->name), std::string(511, 'n'));
    kq_bitmap_setname(b, nullptr);
    EXPECT_STREQ(b->name, "");
    kq_bitmap_free(b);
}

TEST_F(BitmapTest, ChangepaletteMovesPixelsToTheFirstNearestEntry)
{
    kq_tbitmap *b = kq_bitmap_create("p", 4, 1, 8);
    // Entries 2 and 5 get the same colour below. Changing entry 5 then sends its pixels to the
    // first entry nearest their old colour, which is 2, while pixels 2 and 7 stay as they are.
    fill(b, {5, 2, 5, 7});
    kq_bitmap_setpalette(b, 2, 0, 10, 20, 30);
    kq_bitmap_setpalette(b, 5, 0, 10, 20, 30);
    kq_bitmap_changepalette(b, 5, 0, 10, 20, 30);
    EXPECT_EQ(picture(b), (std::vector<uint8_t>{2, 2, 2, 7}));
    // The new colour is nearest the old one: the pixels follow the entry;
    // else they move to the entry holding their old look (24 of the cube).
    kq_bitmap_setpalette(b, 7, 0, 1, 250, 3);
    kq_bitmap_changepalette(b, 7, 0, 1, 252, 3);
    EXPECT_EQ(picture(b), (std::vector<uint8_t>{2, 2, 2, 7}));
    EXPECT_EQ(entry(b, 7), (std::vector<int>{0, 1, 252, 3}));
    // Works on a copy so that the picture used below keeps its 7. Entry 24 is 0, 255, 0 in the
    // default cube, the closest left to the old 1, 252, 3 once entry 7 has turned red.
    kq_tbitmap *c = kq_bitmap_copy(b);
    kq_bitmap_changepalette(c, 7, 0, 200, 0, 0);
    EXPECT_EQ(picture(c), (std::vector<uint8_t>{2, 2, 2, 24}));
    kq_bitmap_free(c);

    // Takes the colour entries without the shadow words. Putting the same table back must change
    // nothing, since each used index is still the first with its colour.
    std::vector<uint8_t> table(b->palette, b->palette + kq_bitmap_tablesize);
    kq_bitmap_changeallpalette(b, table.data());
    EXPECT_EQ(picture(b), (std::vector<uint8_t>{2, 2, 2, 7}));
    // Entries 2 and 7 swap places: the picture keeps its look, the old 2
    // going to 5, the first entry of its colour.
    std::swap_ranges(table.begin() + 8, table.begin() + 12, table.begin() + 28);
    // An entry takes four bytes, so entry 2 is bytes 8 to 11 and entry 7 is bytes 28 to 31. The
    // old 7 finds its colour at 2 now.
    kq_bitmap_changeallpalette(b, table.data());
    EXPECT_EQ(picture(b), (std::vector<uint8_t>{5, 5, 5, 2}));
    EXPECT_EQ(entry(b, 7), (std::vector<int>{0, 10, 20, 30}));
    expectshadows(b);
    // Other depths take the table without touching a pixel.
    kq_tbitmap *w = kq_bitmap_create("w", 1, 1, 16);
    // The first byte is 5, an index that was just remapped above, so treating these two bytes as
    // palette indexes would be visible.
    fill(w, {5, 0});
    kq_bitmap_changeallpalette(w, table.data());
    EXPECT_EQ(picture(w), (std::vector<uint8_t>{5, 0}));
    EXPECT_EQ(entry(w, 2), (std::vector<int>{0, 1, 252, 3}));
    kq_bitmap_free(w);
    kq_bitmap_free(b);
}

TEST_F(BitmapTest, AlphaTestsSeeBothExtremesOrAnyOtherValue)
{
    kq_tbitmap *p = kq_bitmap_create("p", 2, 2, 8);
    // A new palette has alpha 0 throughout. One extreme alone, whether all 0 or all 255, does not
    // count as alpha.
    EXPECT_EQ(kq_bitmap_isalphapresentfast(p), 0);
    EXPECT_EQ(kq_bitmap_isalphapresent(p), 0);
    for (int i = 0; i < kq_bitmap_nbcolor; i++)
        kq_bitmap_setpalette(p, i, 255, 0, 0, 0);
    EXPECT_EQ(kq_bitmap_isalphapresentfast(p), 0);
    // No pixel uses entry 200, as the picture is all zeros. For 8 bits the answer therefore comes
    // from the whole palette and not from the entries in use.
    kq_bitmap_setpalette(p, 200, 0, 0, 0, 0);
    EXPECT_EQ(kq_bitmap_isalphapresentfast(p), 1);
    kq_bitmap_setpalette(p, 200, 128, 0, 0, 0);
    EXPECT_EQ(kq_bitmap_isalphapresent(p), 1);
    kq_bitmap_free(p);

    // These pictures are all zeros, yet 12, 15 and 32 bits answer 1. The fast test goes by whether
    // the depth has an alpha field, not by the pixels.
    const struct {
        int bits, fast;
    } depths[] = {{12, 1}, {15, 1}, {16, 0}, {24, 0}, {32, 1}};
    for (const auto &d : depths) {
        kq_tbitmap *b = kq_bitmap_create("d", 1, 1, d.bits);
        EXPECT_EQ(kq_bitmap_isalphapresentfast(b), d.fast) << d.bits;
        kq_bitmap_free(b);
    }

    // Three pixels per row. Alpha is the first byte at 32 bits, the top four bits of the word at
    // 12 and the top bit at 15, so the bytes 0x34, 0xf2 form 0xf234 with full alpha. A 16-bit
    // pixel has none, whatever its bits.
    const struct {
        int bits;
        std::vector<uint8_t> pixels;
        int full;
    } scans[] = {
        {32, {255, 1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9}, 0},
        {32, {255, 1, 2, 3, 0, 4, 5, 6, 255, 7, 8, 9}, 1},
        {32, {255, 1, 2, 3, 128, 4, 5, 6, 255, 7, 8, 9}, 1},
        {32, {0, 1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9}, 0},
        {12, {0x34, 0xf2, 0x00, 0xf0, 0xff, 0xff}, 0},
        {12, {0x34, 0xf2, 0x00, 0x00, 0xff, 0xff}, 1},
        {12, {0x34, 0xf2, 0x00, 0x80, 0xff, 0xff}, 1},
        {15, {0xff, 0x7f, 0x00, 0x00, 0x12, 0x34}, 0},
        {15, {0xff, 0xff, 0x00, 0x00, 0x12, 0x34}, 1},
        {16, {0xff, 0xff, 0x00, 0x00, 0x12, 0x34}, 0},
    };
    for (const auto &s : scans) {
        kq_tbitmap *b = kq_bitmap_create("s", 3, 1, s.bits);
        fill(b, s.pixels);
        // The picture is packed before the scan, so the full test has to reach the pixels through
        // the packing and not read the stream as pixels.
        kq_bitmap_crunch(b, 3);
        EXPECT_EQ(kq_bitmap_isalphapresent(b), s.full) << s.bits << " " << s.pixels[1];
        kq_bitmap_free(b);
    }
    EXPECT_EQ(kq_bitmap_isalphapresent(nullptr), 0);
    EXPECT_EQ(kq_bitmap_isalphapresentfast(nullptr), 0);
}

// ---- pixel formats ----

std::vector<int> out3(void (*f)(int, int *, int *, int *), int v)
{
    // Starts the outputs at -1, which no converter result in these tests uses, so an output that
    // is not written is noticed.
    int a = -1, b = -1, c = -1;
    f(v, &a, &b, &c);
    return {a, b, c};
}

std::vector<int> out4(void (*f)(int, int *, int *, int *, int *), int v)
{
    int a = -1, b = -1, c = -1, d = -1;
    f(v, &a, &b, &c, &d);
    return {a, b, c, d};
}

TEST(BitmapPixel, ConvertersGiveTheirExactValues)
{
    // Black and white map to a luminance of 16 and 235, not 0 and 255, with both colour
    // differences resting at 128.
    auto yuv = [](int r, int g, int b) {
        int y, u, v;
        kq_bitmap_pixelconvertrgbtoyuv(r, g, b, &y, &u, &v);
        return std::vector<int>{y, u, v};
    };
    // Results outside 0 to 255 are clamped, so 0, 0, 0 gives no red or blue, but a green of 135.
    auto rgb = [](int y, int u, int v) {
        int r, g, b;
        kq_bitmap_pixelconvertyuvtorgb(y, u, v, &r, &g, &b);
        return std::vector<int>{r, g, b};
    };
    // The spill rows pin down that components above 255 are not masked: a blue of 256 shifted
    // right by 3 is 32, which lands in the lowest green bit. Callers have to pass values within a
    // byte to keep the fields apart.
    const struct {
        const char *what;
        // At 12 bits an alpha of 8 widens to 0x80, but 9 to 0x9f and 15 to 0xff, so full alpha
        // stays full. At 15 bits alpha is one bit, set from 128 up. Going from 16 to 15 bits drops
        // the lowest green bit, which is why 0x0020 leaves just the opaque bit.
        std::vector<int> got, expected;
    } cases[] = {
        {"24to16 white", {kq_bitmap_pixelconvert24to16(255, 255, 255)}, {0xffff}},
        {"24to16 spill", {kq_bitmap_pixelconvert24to16(0, 0, 256)}, {32}},
        {"24to15 white", {kq_bitmap_pixelconvert24to15(255, 255, 255)}, {0xffff}},
        {"24to15 black", {kq_bitmap_pixelconvert24to15(0, 0, 0)}, {0x8000}},
        {"24to15 spill", {kq_bitmap_pixelconvert24to15(0, 0, 256)}, {0x8020}},
        {"16to24", out3(kq_bitmap_pixelconvert16to24, 0xffff), {248, 252, 248}},
        {"15to24", out3(kq_bitmap_pixelconvert15to24, 0x7fff), {248, 248, 248}},
        {"15to32", out4(kq_bitmap_pixelconvert15to32, 0x7fff), {0, 248, 248, 248}},
        {"15to32 opaque", out4(kq_bitmap_pixelconvert15to32, 0x8000), {255, 0, 0, 0}},
        {"12to32 0x8fff", out4(kq_bitmap_pixelconvert12to32, 0x8fff), {0x80, 0xf0, 0xf0, 0xf0}},
        {"12to32 0x9000", out4(kq_bitmap_pixelconvert12to32, 0x9000), {0x9f, 0, 0, 0}},
        {"12to32 0xf000", out4(kq_bitmap_pixelconvert12to32, 0xf000), {0xff, 0, 0, 0}},
        {"12to32 0x1234", out4(kq_bitmap_pixelconvert12to32, 0x1234), {0x10, 0x20, 0x30, 0x40}},
        {"32to12", {kq_bitmap_pixelconvert32to12(0xff, 0x12, 0x34, 0x56)}, {0xf135}},
        {"32to12 spill", {kq_bitmap_pixelconvert32to12(0, 0, 0, 256)}, {0x10}},
        {"32to15 127", {kq_bitmap_pixelconvert32to15(127, 255, 255, 255)}, {0x7fff}},
        {"32to15 128", {kq_bitmap_pixelconvert32to15(128, 255, 255, 255)}, {0xffff}},
        {"16to15", {kq_bitmap_pixelconvert16to15(0x0020)}, {0x8000}},
        {"16to15 white", {kq_bitmap_pixelconvert16to15(0xffff)}, {0xffff}},
        {"15to16", {kq_bitmap_pixelconvert15to16(0x83e0)}, {0x07c0}},
        {"24to8", {kq_bitmap_pixelconvert24to8(255, 255, 255)}, {0xff}},
        {"24to8 mix", {kq_bitmap_pixelconvert24to8(0x40, 0x80, 0xc0)}, {0x53}},
        {"8to24", out3(kq_bitmap_pixelconvert8to24, 0xff), {224, 224, 192}},
        {"rgbtoyuv black", yuv(0, 0, 0), {16, 128, 128}},
        {"rgbtoyuv white", yuv(255, 255, 255), {235, 128, 128}},
        {"rgbtoyuv red", yuv(255, 0, 0), {82, 90, 240}},
        {"yuvtorgb black", rgb(16, 128, 128), {0, 0, 0}},
        {"yuvtorgb white", rgb(235, 128, 128), {255, 255, 255}},
        {"yuvtorgb clamped", rgb(0, 0, 0), {0, 135, 0}},
        {"yuvtorgb high v", rgb(0, 0, 255), {184, 0, 0}},
        {"yuv24to8", {kq_bitmap_pixelconvertyuv24to8(0xab, 0xc0, 0x40)}, {0xad}},
        {"yuv8to24", out3(kq_bitmap_pixelconvertyuv8to24, 0xad), {0xa0, 0xc0, 0x40}},
        {"yuv24to16", {kq_bitmap_pixelconvertyuv24to16(200, 0x9a, 0x5c)}, {0xc895}},
        {"yuv24to16 spill", {kq_bitmap_pixelconvertyuv24to16(256, 0, 0)}, {0x10000}},
        {"yuv16to24", out3(kq_bitmap_pixelconvertyuv16to24, 0xc895), {192, 0x90, 0x50}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.got, c.expected) << c.what;
}

TEST(BitmapPixel, CpuFormsEqualThePlainOnes)
{
    // A packed pixel has 65536 possible values, so the word converters are compared on all of
    // them.
    for (int v = 0; v <= 0xffff; v++) {
        EXPECT_EQ(out3(kq_bitmap_pixelconvert16to24cpu, v), out3(kq_bitmap_pixelconvert16to24, v));
        EXPECT_EQ(out3(kq_bitmap_pixelconvert15to24cpu, v), out3(kq_bitmap_pixelconvert15to24, v));
        EXPECT_EQ(out4(kq_bitmap_pixelconvert12to32cpu, v), out4(kq_bitmap_pixelconvert12to32, v));
        EXPECT_EQ(out4(kq_bitmap_pixelconvert15to32cpu, v), out4(kq_bitmap_pixelconvert15to32, v));
        EXPECT_EQ(out3(kq_bitmap_pixelconvertyuv16to24cpu, v), out3(kq_bitmap_pixelconvertyuv16to24, v));
    }
    // The values sit on both sides of the places where a result changes: 7 and 8 for five-bit
    // fields, 15 and 16 for four-bit ones, 127 and 128 for the alpha bit. With 256 and 300 the
    // spill into neighbouring fields must match as well.
    const int levels[] = {0, 1, 7, 8, 15, 16, 127, 128, 200, 248, 255, 256, 300};
    for (int a : levels)
        for (int r : levels)
            for (int g : levels)
                for (int b : levels) {
                    EXPECT_EQ(kq_bitmap_pixelconvert32to12cpu(a, r, g, b), kq_bitmap_pixelconvert32to12(a, r, g, b));
                    EXPECT_EQ(kq_bitmap_pixelconvert32to15cpu(a, r, g, b), kq_bitmap_pixelconvert32to15(a, r, g, b));
                    // These converters take no alpha, so one pass over the other three values is
                    // enough: 2197 combinations instead of 28561.
                    if (a == 0) {
                        EXPECT_EQ(kq_bitmap_pixelconvert24to16cpu(r, g, b), kq_bitmap_pixelconvert24to16(r, g, b));
                        EXPECT_EQ(kq_bitmap_pixelconvert24to15cpu(r, g, b), kq_bitmap_pixelconvert24to15(r, g, b));
                        EXPECT_EQ(kq_bitmap_pixelconvertyuv24to16cpu(r, g, b),
                                  kq_bitmap_pixelconvertyuv24to16(r, g, b));
                    }
                }
}

// ---- whole-picture conversion ----

constexpr int formats[] = {8, 12, 15, 16, 24, 32};
// Kept in the same order as convertof, because the matrix test uses one index for both.
constexpr int targets[] = {12, 15, 16, 24, 32};

// 16 pixels of each depth, every field and both alpha extremes used.
std::vector<uint8_t> source(int bits)
{
    std::vector<uint8_t> p;
    for (int i = 0; i < 16; i++) {
        // The word for the two-byte depths, with the second term scattering neighbouring pixels
        // over all fields. For i = 1 it is 0x1357 + 0x9b3d = 0xae94.
        int v = (i * 0x1357 + 0x9b3d * (i & 3)) & 0xffff;
        switch (bits) {
        // Steps of 17 reach from index 0 to 255 in 16 pixels. The second pixel uses entry 17,
        // whose shadow word the matrix test alters.
        case 8: p.push_back(static_cast<uint8_t>(i * 17)); break;
        case 24: p.insert(p.end(), {static_cast<uint8_t>(i * 16 + 7), static_cast<uint8_t>(255 - i * 9),
                                    static_cast<uint8_t>(i * 37)}); break;
        // Alpha runs 3, 35, 67 and so on to 227, then stays at 255, so both sides of the threshold
        // of 128 for one-bit alpha occur.
        case 32: p.insert(p.end(), {static_cast<uint8_t>(i < 8 ? i * 32 + 3 : 255), static_cast<uint8_t>(i * 16 + 7),
                                    static_cast<uint8_t>(255 - i * 9), static_cast<uint8_t>(i * 37)}); break;
        default: p.push_back(static_cast<uint8_t>(v)); p.push_back(static_cast<uint8_t>(v >> 8)); break;
        }
    }
    return p;
}

// The rule tables, pixel by pixel.
std::vector<uint8_t> expected(int s, int t, const std::vector<uint8_t> &src, const uint8_t *palette)
{
    // Each source pixel is first read into its components, or its raw word for the two-byte
    // depths, then written in the target depth. A pair of equal depths has no rule here, and the
    // matrix test does not ask for one.
    std::vector<uint8_t> out;
    for (int i = 0; i < 16; i++) {
        int v = 0, a = 0, r = 0, g = 0, b = 0, index = 0;
        switch (s) {
        case 8:
            index = src[i];
            a = palette[4 * index], r = palette[4 * index + 1], g = palette[4 * index + 2], b = palette[4 * index + 3];
            break;
        case 24: a = 255, r = src[3 * i], g = src[3 * i + 1], b = src[3 * i + 2]; break;
        case 32: a = src[4 * i], r = src[4 * i + 1], g = src[4 * i + 2], b = src[4 * i + 3]; break;
        default: v = src[2 * i] | (src[2 * i + 1] << 8); break;
        }
        if (s == 12)
            kq_bitmap_pixelconvert12to32(v, &a, &r, &g, &b);
        if (s == 15)
            kq_bitmap_pixelconvert15to32(v, &a, &r, &g, &b);
        if (s == 16) {
            a = 255;
            kq_bitmap_pixelconvert16to24(v, &r, &g, &b);
        }
        int w = 0;
        switch (t) {
        // The 24 and 32 bit targets write whole bytes and go straight to the next pixel, skipping
        // the two word bytes pushed at the end of the loop.
        case 32: out.insert(out.end(), {uint8_t(a), uint8_t(r), uint8_t(g), uint8_t(b)}); continue;
        case 24: out.insert(out.end(), {uint8_t(r), uint8_t(g), uint8_t(b)}); continue;
        case 16:
            // From 8 bits the stored shadow word is used, not a fresh packing of the entry. From
            // 12 bits each four-bit field moves to the top of its wider field with zeros below:
            // 0x1234 becomes 0x2188.
            w = s == 8 ? palette[1024 + 2 * index] | (palette[1025 + 2 * index] << 8)
                : s == 12 ? ((((v >> 4) & 0xf0) << 8) | ((v & 0xf0) << 3) | ((v << 1) & 0x1e))
                : s == 15 ? kq_bitmap_pixelconvert15to16(v)
                          : kq_bitmap_pixelconvert24to16(r, g, b);
            break;
        case 15:
            // From 12 bits just the top alpha bit survives, so alpha 8 and up counts as opaque:
            // 0x1234 becomes 0x10c8. The 8-bit palette shares the 32-bit rule, as both carry a
            // full alpha byte.
            w = s == 12 ? (((v >> 15) & 1) << 15) | (((v >> 8) & 0xf) << 11) | (((v >> 4) & 0xf) << 6) |
                              ((v & 0xf) << 1)
                : s == 16 ? kq_bitmap_pixelconvert16to15(v)
                : s == 24 ? kq_bitmap_pixelconvert24to15(r, g, b)
                          : kq_bitmap_pixelconvert32to15(a, r, g, b);
            break;
        case 12:
            // From 15 bits the alpha bit becomes 0 or 15 and each colour loses its lowest bit.
            // Depths 16 and 24 have no alpha and become opaque, keeping the top four bits of each
            // colour.
            w = s == 15 ? ((v & 0x8000) ? 0xf000 : 0) | ((((v >> 10) & 0x1f) >> 1) << 8) |
                              ((((v >> 5) & 0x1f) >> 1) << 4) | ((v & 0x1f) >> 1)
                : s == 16 ? 0xf000 | (((v >> 12) & 0xf) << 8) | (((v >> 7) & 0xf) << 4) | ((v >> 1) & 0xf)
                : s == 24 ? 0xf000 | ((r >> 4) << 8) | ((g >> 4) << 4) | (b >> 4)
                          : kq_bitmap_pixelconvert32to12(a, r, g, b);
            break;
        }
        out.push_back(static_cast<uint8_t>(w));
        out.push_back(static_cast<uint8_t>(w >> 8));
    }
    return out;
}

void (*const convertof[])(kq_tbitmap *) = {kq_bitmap_convert12, kq_bitmap_convert15, kq_bitmap_convert16,
                                          kq_bitmap_convert24, kq_bitmap_convert32};

TEST_F(BitmapTest, ConversionMatrixFollowsTheRuleTables)
{
    for (int s : formats)
        for (int ti = 0; ti < 5; ti++) {
            int t = targets[ti];
            // Each pair of depths runs twice, once by its own function and once through the
            // conversion that picks by depth. Both must agree with the rules.
            for (bool throughswitch : {false, true}) {
                kq_tbitmap *b = kq_bitmap_create("m", 4, 4, s);
                fill(b, source(s));
                for (int i = 0; i < 256; i++)
                    kq_bitmap_setpalette(b, i, (i * 7) & 0xff, (i * 13) & 0xff, 255 - i, (i * 29) & 0xff);
                // A stored shadow word is taken as it is.
                b->palette[1024 + 2 * 17] = 0x5a;
                // Taken after the shadow word was altered, so the expected pixels use the altered
                // word, and the comparison below also shows that converting does not rebuild the
                // palette.
                std::vector<uint8_t> palette(b->palette, b->palette + kq_bitmap_palettesize);
                // A picture already in the target depth must keep its bytes as they are.
                std::vector<uint8_t> want = s == t ? source(s) : expected(s, t, source(s), palette.data());
                uint8_t *before = b->picture;
                if (throughswitch)
                    kq_bitmap_convert(b, t);
                else
                    convertof[ti](b);
                EXPECT_EQ(b->bitpixel, t) << s << " to " << t;
                EXPECT_EQ(b->size, 16 * kq_bitmap_getbytepixel(t));
                EXPECT_EQ(picture(b), want) << s << " to " << t;
                EXPECT_EQ(std::vector<uint8_t>(b->palette, b->palette + kq_bitmap_palettesize), palette);
                // Between two depths of two bytes the size does not change, and the conversion
                // must work in the same buffer.
                if (kq_bitmap_getbytepixel(s) == 2 && kq_bitmap_getbytepixel(t) == 2) {
                    EXPECT_EQ(b->picture, before) << s << " to " << t;
                }
                kq_bitmap_free(b);
            }
        }
}

TEST_F(BitmapTest, ConversionUnpacksOnlyWhenItChangesTheDepth)
{
    kq_tbitmap *b = kq_bitmap_create("k", 4, 4, 16);
    fill(b, pattern(32, 1));
    kq_bitmap_crunch(b, 5);
    std::vector<uint8_t> packed = picture(b);
    // The depth is already 16, so the call must leave the packed stream alone. Going to 24 bits
    // has to unpack first, since the rules work on pixels, and ends with 16 * 3 = 48 bytes.
    kq_bitmap_convert16(b);
    EXPECT_EQ(b->crunch, 5);
    EXPECT_EQ(picture(b), packed);
    kq_bitmap_convert24(b);
    EXPECT_EQ(b->crunch, 0);
    EXPECT_EQ(b->size, 48);
    EXPECT_EQ(b->bitpixel, 24);
    kq_bitmap_free(b);

    kq_tbitmap *w = kq_bitmap_create("w", 2, 1, 15);
    // One pixel without the opaque bit and one with it. The first becomes 0x0fff, with each colour
    // cut from 31 to 15 and alpha 0, the second 0xffff.
    fill(w, words({0x7fff, 0xffff}));
    kq_bitmap_convert12(w);
    EXPECT_EQ(picture(w), words({0x0fff, 0xffff}));
    // Unknown depths leave the picture alone (8 bits trains a palette).
    for (int bits : {0, 7, 33}) {
        kq_bitmap_convert(w, bits);
        EXPECT_EQ(w->bitpixel, 12);
    }
    kq_bitmap_free(w);
    kq_bitmap_convert24(nullptr);
}

// ---- packing ----

TEST_F(BitmapTest, GeneralPackingRoundTripsAndRepacksFromRaw)
{
    for (int type = 1; type <= 6; type++) {
        kq_tbitmap *b = kq_bitmap_create("c", 24, 16, 24);
        std::vector<uint8_t> raw = pattern(b->size, type);
        fill(b, raw);
        kq_bitmap_crunch(b, type);
        EXPECT_EQ(b->crunch, type);
        // The stream of the level, in a buffer of exactly its length.
        std::vector<uint8_t> in = raw, out(static_cast<size_t>(kq_crunch_getsize(b->size)));
        int n = static_cast<int>(raw.size());
        // n goes in as the raw length and comes back as the packed length. The packer works on a
        // copy, so raw stays as the reference for the round trip.
        kq_crunch_pack(in.data(), nullptr, out.data(), 0, &n, type);
        out.resize(static_cast<size_t>(n));
        EXPECT_EQ(picture(b), out) << type;
        // Asking for the type the picture already has must not repack it, which the unchanged
        // buffer shows.
        uint8_t *same = b->picture;
        kq_bitmap_crunch(b, type);
        EXPECT_EQ(b->picture, same);
        // Changing from one type to another has to go through the raw bytes. Packing the packed
        // stream again would make the later unpacking to type 0 give the wrong bytes.
        kq_bitmap_crunch(b, type == 6 ? 1 : type + 1);
        EXPECT_EQ(b->crunch, type == 6 ? 1 : type + 1);
        kq_bitmap_crunch(b, 0);
        EXPECT_EQ(b->crunch, 0);
        EXPECT_EQ(b->size, static_cast<int>(raw.size()));
        EXPECT_EQ(picture(b), raw) << type;
        // Types outside 0 to 14 do nothing.
        kq_bitmap_crunch(b, 15);
        kq_bitmap_crunch(b, -1);
        EXPECT_EQ(b->crunch, 0);
        kq_bitmap_free(b);
    }
}

// Appends the value low byte first, so 5 becomes 5, 0, 0, 0. The vector is taken by value and the
// caller's own is not changed.
std::vector<uint8_t> put32(std::vector<uint8_t> b, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return b;
}

TEST_F(BitmapTest, UnpackingIsBoundedAndDamageLeavesABlankPicture)
{
    // 16 x 8: a fill block, then a plain copy.
    const std::vector<uint8_t> frame = {0x00, 0x11, 0x11, 0x22, 0x22};
    std::vector<uint8_t> in = frame, out(static_cast<size_t>(kq_crunch_getsize(5)));
    int n = 5;
    kq_crunch_pack(in.data(), nullptr, out.data(), 0, &n, 6);
    out.resize(static_cast<size_t>(n));
    // The wrapped form is the raw frame length in four bytes, followed by the frame packed at
    // level 6.
    std::vector<uint8_t> wrapped = put32({}, 5);
    wrapped.insert(wrapped.end(), out.begin(), out.end());

    // Types come in pairs per depth, 8 and 9 for 16 bits, 10 and 11 for 15, 12 and 13 for 12. The
    // even one holds the frame itself and the odd one its wrapped form.
    const struct {
        int type, bits;
        std::vector<uint8_t> stream;
    } streams[] = {{8, 16, frame}, {9, 16, wrapped}, {10, 15, frame}, {11, 15, wrapped}, {12, 12, frame},
                   {13, 12, wrapped}};
    for (const auto &c : streams) {
        // What the frame decodes to, through the plain frame level.
        std::vector<uint16_t> want(16 * 8, 0);
        std::vector<uint8_t> plain = frame;
        uint8_t *src = plain.data();
        uint16_t *dst = want.data();
        // An odd type decodes its inner frame as the even type just below it, so 9 uses 8. The
        // reference therefore always comes from the unwrapped frame.
        int level = c.type % 2 == 0 ? c.type : c.type - 1;
        ASSERT_EQ(kq_crunch_unpackvideobounded(&src, plain.data() + plain.size(), nullptr, &dst, 16, 8, 256, level), 0);
        // If the frame itself decoded to zeros, a good result could not be told from the blank
        // picture that damage leaves.
        ASSERT_NE(want[0], 0);
        std::vector<uint8_t> wantbytes(reinterpret_cast<uint8_t *>(want.data()),
                                       reinterpret_cast<uint8_t *>(want.data()) + 256);
        // Whole, one byte short, and a single byte. The last is too short even for the four length
        // bytes of the wrapped form.
        for (size_t cut : {c.stream.size(), c.stream.size() - 1, size_t{1}}) {
            kq_tbitmap *b = kq_bitmap_create("v", 16, 8, c.bits);
            // The type and size are set by hand and the stream is laid into the raw buffer, which
            // imitates a picture that arrived already packed.
            b->crunch = c.type;
            b->size = static_cast<int>(cut);
            std::memcpy(b->picture, c.stream.data(), cut);
            kq_bitmap_decrunch(b);
            EXPECT_EQ(b->crunch, 0);
            EXPECT_EQ(b->size, 256);
            if (cut == c.stream.size()) {
                EXPECT_EQ(picture(b), wantbytes) << c.type;
            } else {
                EXPECT_EQ(picture(b), std::vector<uint8_t>(256, 0)) << c.type << " cut " << cut;
            }
            kq_bitmap_free(b);
        }
        // A stream of a depth the record does not have: a blank picture of its own.
        kq_tbitmap *b = kq_bitmap_create("v", 16, 8, 24);
        b->crunch = c.type;
        b->size = static_cast<int>(c.stream.size());
        std::memcpy(b->picture, c.stream.data(), c.stream.size());
        kq_bitmap_decrunch(b);
        // The blank picture has the size its own depth calls for, 16 * 8 * 3 = 384 bytes, and not
        // the 256 of the stream's depth.
        EXPECT_EQ(b->size, 16 * 8 * 3);
        EXPECT_EQ(picture(b), std::vector<uint8_t>(16 * 8 * 3, 0));
        kq_bitmap_free(b);
    }

    for (int type = 1; type <= 6; type++) {
        kq_tbitmap *b = kq_bitmap_create("g", 16, 16, 32);
        fill(b, pattern(b->size, 9));
        kq_bitmap_crunch(b, type);
        // The buffer still holds the rest of the stream, but the size now says 3 bytes. Unpacking
        // must stop at the size and give 16 * 16 * 4 = 1024 zero bytes.
        b->size = 3;
        kq_bitmap_decrunch(b);
        EXPECT_EQ(b->crunch, 0);
        EXPECT_EQ(b->size, 1024);
        EXPECT_EQ(picture(b), std::vector<uint8_t>(1024, 0)) << type;
        kq_bitmap_free(b);
    }
}

TEST_F(BitmapTest, InstallSetsTheModuleState)
{
    EXPECT_EQ(kq_bitmap_setglobalflag(3), &ptr_tglobalbitmap);
    // Set away from its starting value, so that the install below can be seen to put back 8, along
    // with 15 for the flag. A later call must still be able to change it.
    kq_bitmap_setcrunchtc(40);
    EXPECT_EQ(kq_bitmap_install(), &ptr_tglobalbitmap);
    EXPECT_EQ(kq_bitmap_getglobalflag(), 15);
    EXPECT_EQ(ptr_tglobalbitmap.crunchtc, 8);
    kq_bitmap_setcrunchtc(40);
    EXPECT_EQ(ptr_tglobalbitmap.crunchtc, 40);
}

} // namespace
