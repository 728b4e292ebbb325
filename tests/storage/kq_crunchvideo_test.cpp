/*
 * Tests the decoders of levels 8 to 13 with streams assembled by hand: kq_tstreamwriter lays out
 * codes and data in reading order, and decode() runs the entry for a level and reports the picture
 * and how far both cursors moved. Early tests pin block kinds to worked pixel values, later ones
 * cut, flip or randomise streams, and one group compares the bounded decoder with the plain one.
 * Pictures mostly start from a known filling, so pixels left alone can be told from pixels
 * written. Each odd level takes the stream of the even level below it, packed behind a size.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <random>
#include <vector>

#include "kq_crunch.h"

namespace {

using bytes = std::vector<uint8_t>;
using pixels = std::vector<uint16_t>;

// Writes codes and block data in the decoder's order: a code nibble that
// finds the current code byte full starts a new one at the stream's end.
struct kq_tstreamwriter {
    bytes out{0};
    // An index and not a pointer, because out may move in memory as it grows.
    size_t code = 0;
    int used = 0;

    void nibble(int n)
    {
        // A new byte is opened only when a nibble needs it, so it lies behind the data of earlier
        // blocks and no empty code byte ends a stream.
        if (used == 2) {
            code = out.size();
            out.push_back(0);
            used = 0;
        }
        out[code] = static_cast<uint8_t>(out[code] | (used == 0 ? n << 4 : n));
        used++;
    }
    // kind 0x0 to 0xE, or 0xF0 to 0xFF.
    kq_tstreamwriter &block(int kind, std::initializer_list<int> data = {})
    {
        // The two nibbles of an extended kind may fall into different code bytes: after one plain
        // block, 0xF6 puts its F into the low half of byte 0 and its 6 into the high half of the
        // next code byte.
        if (kind >= 0xF0) {
            nibble(0xF);
            nibble(kind & 15);
        } else {
            nibble(kind);
        }
        // Data is appended after the code, so a caller may also pass none and push the bytes onto
        // out itself, provided it does so before the next block().
        for (int b : data)
            out.push_back(static_cast<uint8_t>(b));
        return *this;
    }
};

struct kq_tdecoded {
    pixels picture;
    size_t read;    // stream bytes consumed
    size_t advance; // destination pixels advanced
};

using kq_tunpack = void (*)(uint8_t **, const uint16_t *, uint16_t **, int, int, int);

kq_tunpack unpacker(int level)
{
    switch (level) {
    case 8:
        return kq_crunch_unpack8;
    case 10:
        return kq_crunch_unpack10;
    case 12:
        return kq_crunch_unpack12;
    case 9:
        return kq_crunch_unpack9;
    case 11:
        return kq_crunch_unpack11;
    // Level 13, and any value without a case above.
    default:
        return kq_crunch_unpack13;
    }
}

// These decoders are given no end of stream, so the stream must be complete for the picture size.
// It is taken by value because the cursor is not const. Without a reference a picture of zeros is
// passed, not null.
kq_tdecoded decode(int level, bytes stream, int sx, int sy, const pixels *reference = nullptr,
                   uint16_t fill = 0xAAAA)
{
    kq_tdecoded d{pixels(static_cast<size_t>(sx * sy), fill), 0, 0};
    pixels zeros(static_cast<size_t>(sx * sy), 0);
    const uint16_t *ref = reference != nullptr ? reference->data() : zeros.data();
    uint8_t *src = stream.data();
    uint16_t *dst = d.picture.data();
    unpacker(level)(&src, ref, &dst, sx, sy, 2 * sx * sy);
    d.read = static_cast<size_t>(src - stream.data());
    d.advance = static_cast<size_t>(dst - d.picture.data());
    return d;
}

// Takes field values, not 8-bit channels: red and blue 0 to 31, green 0 to 63. Nothing is masked,
// so a larger value spills into the field above.
uint16_t rgb565(int r, int g, int b)
{
    return static_cast<uint16_t>(r << 11 | g << 5 | b);
}

int red565(uint16_t w)
{
    return w >> 11;
}

uint16_t at(const kq_tdecoded &d, int sx, int x, int y)
{
    return d.picture[static_cast<size_t>(y * sx + x)];
}

// ---- vector tables ----

struct kq_tvectorcase {
    const kq_tcrunchvector *table;
    int index;
    int dx;
    int dy;
};

TEST(kq_crunchvideo, tablespotchecks)
{
    // Table 1 is a plain square in which (dx, dy) is entry (dy + 8) * 16 + dx + 8, so 136 is (0,
    // 0) and 255 is (7, 7). Streams store the index, so a changed or reordered entry would change
    // what they decode to.
    const kq_tvectorcase cases[] = {
        {kq_crunch_motionvector1, 0, -8, -8},   {kq_crunch_motionvector1, 136, 0, 0},
        {kq_crunch_motionvector1, 255, 7, 7},   {kq_crunch_motionvector2, 16, 11, 0},
        {kq_crunch_motionvector2, 255, -55, 0}, {kq_crunch_motionvector3, 71, -16, -7},
        {kq_crunch_motionvector3, 72, 0, -8},   {kq_crunch_motionvector3, 88, 16, -8},
        {kq_crunch_motionvector3, 89, -1, -8},  {kq_crunch_motionvector3, 255, -2, -13},
        {kq_crunch_motionvector6, 0, -8, 0},    {kq_crunch_motionvector6, 1, -8, -1},
        {kq_crunch_motionvector6, 2, -1, -8},   {kq_crunch_motionvector6, 3, 0, -8},
        {kq_crunch_motionvector6, 4, 1, -8},    {kq_crunch_motionvector6, 255, 13, -69},
        {kq_crunch_motionvector4, 0, -5, -14},  {kq_crunch_motionvector4, 1, -3, -15},
        {kq_crunch_motionvector4, 2, 0, -15},   {kq_crunch_motionvector4, 3, 3, -15},
        {kq_crunch_motionvector4, 4, 5, -14},   {kq_crunch_motionvector4, 5, -17, 0},
        {kq_crunch_motionvector4, 255, 94, -63},
    };
    for (const kq_tvectorcase &c : cases) {
        EXPECT_EQ(c.table[c.index].dx, c.dx) << c.index;
        EXPECT_EQ(c.table[c.index].dy, c.dy) << c.index;
    }
    // The first 16 entries run once round the centre, from (9, 0) through (0, 9), (-9, 0) and (0,
    // -9) back to (9, -1).
    const int t2[16][2] = {{9, 0},   {9, 1},   {8, 3},  {3, 8},  {1, 9},   {0, 9},  {-1, 9}, {-3, 8},
                           {-9, 1},  {-9, 0},  {-9, -1}, {-1, -9}, {0, -9}, {1, -9}, {8, -3}, {9, -1}};
    for (int i = 0; i < 16; i++) {
        EXPECT_EQ(kq_crunch_motionvector2[i].dx, t2[i][0]) << i;
        EXPECT_EQ(kq_crunch_motionvector2[i].dy, t2[i][1]) << i;
    }
}

TEST(kq_crunchvideo, tableproperties)
{
    for (int i = 0; i < kq_crunch_nbvector; i++) {
        EXPECT_EQ(kq_crunch_motionvector5[i].dx, kq_crunch_motionvector2[i].dx);
        EXPECT_EQ(kq_crunch_motionvector5[i].dy, kq_crunch_motionvector2[i].dy);
        const kq_tcrunchvector &a = kq_crunch_motionvector2[i];
        // Table 2 has nothing inside the square that table 1 spans, so the two tables share no
        // vector.
        EXPECT_FALSE(a.dx >= -8 && a.dx <= 7 && a.dy >= -8 && a.dy <= 7) << i;
        // These vectors point at least 8 up or at least 8 left. An 8 x 8 source therefore cannot
        // overlap the block it is copied to, which matters because it is read from the picture
        // being decoded.
        for (const kq_tcrunchvector *t : {kq_crunch_motionvector3, kq_crunch_motionvector4, kq_crunch_motionvector6})
            EXPECT_FALSE(t[i].dy > -8 && t[i].dx > -8) << i;
        for (int j = 0; j < kq_crunch_nbvector; j++)
            EXPECT_FALSE(kq_crunch_motionvector4[i].dx == kq_crunch_motionvector3[j].dx &&
                         kq_crunch_motionvector4[i].dy == kq_crunch_motionvector3[j].dy);
    }
    // The radius-11 ring of table 2 loses only (-8, -8): 31 points after entry 16.
    EXPECT_EQ(kq_crunch_motionvector2[16 + 31].dx, 14);
    EXPECT_EQ(kq_crunch_motionvector2[16 + 31].dy, 0);
}

// ---- stream order ----

TEST(kq_crunchvideo, escapeandcodebytes)
{
    // Byte 0 carries code 0 and the escape F. The first block's 12 34 follows, and only then the
    // second code byte 60: its 6 completes the escape and its 0 is the third block, whose data
    // ends the stream without a code byte of its own.
    bytes stream = {0x0F, 0x12, 0x34, 0x60, 0x00, 0x00, 0xFF, 0xFF, 0xF0, 0xF0,
                    0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0x12, 0x34};
    kq_tstreamwriter w;
    w.block(0x0, {0x12, 0x34}).block(0xF6, {0, 0, 0xFF, 0xFF, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0});
    w.block(0x0, {0x12, 0x34});
    EXPECT_EQ(w.out, stream);
    kq_tdecoded d = decode(8, stream, 24, 8);
    EXPECT_EQ(d.read, 18u);
    EXPECT_EQ(d.advance, 192u);
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++) {
            EXPECT_EQ(at(d, 24, x, y), 0x1234);
            // 0xF6 holds two colours and eight row bytes. A set bit takes the second colour, so
            // the row 0xF0 is four pixels of 0xFFFF and four of 0x0000.
            EXPECT_EQ(at(d, 24, 8 + x, y), x < 4 ? 0xFFFF : 0x0000); // bit 7 is pixel 0
            EXPECT_EQ(at(d, 24, 16 + x, y), 0x1234);
        }
}

TEST(kq_crunchvideo, sizesandborders)
{
    kq_tdecoded two = decode(8, {0x00, 0x11, 0x11, 0x22, 0x22}, 16, 8);
    EXPECT_EQ(two.read, 5u);
    EXPECT_EQ(at(two, 16, 0, 0), 0x1111);
    EXPECT_EQ(at(two, 16, 15, 7), 0x2222);

    // Only the two whole blocks, 128 pixels, are written, but the destination moves by all 20 * 12
    // = 240. The strips keep the filling.
    kq_tdecoded d = decode(8, {0x00, 0x11, 0x11, 0x22, 0x22}, 20, 12);
    EXPECT_EQ(d.read, 5u);
    EXPECT_EQ(d.advance, 240u);
    for (int y = 0; y < 12; y++)
        for (int x = 0; x < 20; x++)
            EXPECT_EQ(at(d, 20, x, y), x >= 16 || y >= 8 ? 0xAAAA : x < 8 ? 0x1111 : 0x2222) << x << "," << y;

    // No whole block: the code byte is still read.
    kq_tdecoded small = decode(8, {0x00, 0x11}, 7, 7);
    EXPECT_EQ(small.read, 1u);
    EXPECT_EQ(small.advance, 49u);
    EXPECT_EQ(small.picture[0], 0xAAAA);

    // With a size of 0 not even the code byte is read and neither cursor moves, unlike the picture
    // without a whole block above.
    bytes stream = {0x00, 0x11, 0x11};
    uint8_t *src = stream.data();
    pixels pic(64, 0xAAAA), ref(64, 0);
    uint16_t *dst = pic.data();
    kq_crunch_unpack8(&src, ref.data(), &dst, 8, 8, 0);
    EXPECT_EQ(src, stream.data());
    EXPECT_EQ(dst, pic.data());
    EXPECT_EQ(pic[0], 0xAAAA);
    // Null cursors are refused without a read.
    for (kq_tunpack f : {kq_crunch_unpack8, kq_crunch_unpack10, kq_crunch_unpack13}) {
        f(nullptr, ref.data(), &dst, 8, 8, 128);
        f(&src, ref.data(), nullptr, 8, 8, 128);
        // A cursor can be null itself or point at a null pointer; the calls must refuse both and
        // leave src and dst where they are.
        uint8_t *none = nullptr;
        f(&none, ref.data(), &dst, 8, 8, 128);
    }
    EXPECT_EQ(src, stream.data());
    EXPECT_EQ(dst, pic.data());
}

// ---- colour kinds ----

TEST(kq_crunchvideo, twoendpointpalette)
{
    // cl22 with indices 0, 1, 2, 3 in the four cells.
    kq_tdecoded d = decode(8, kq_tstreamwriter().block(0x1, {0xF8, 0x00, 0x00, 0x1F, 0x1B}).out, 8, 8);
    // Indices 0 and 3 are the end colours, 1 and 2 the thirds between them: red 31 gives 20 and 10
    // with the remainders dropped, and blue gives the same from the other end.
    EXPECT_EQ(at(d, 8, 0, 0), 0xF800);
    EXPECT_EQ(at(d, 8, 7, 3), rgb565(20, 0, 10));
    EXPECT_EQ(at(d, 8, 0, 4), rgb565(10, 0, 20));
    EXPECT_EQ(at(d, 8, 7, 7), 0x001F);
    EXPECT_EQ(at(d, 8, 4, 0), at(d, 8, 7, 3));
}

TEST(kq_crunchvideo, level12alphapalettes)
{
    // Every two-endpoint kind: indices 0, 1, 2, 3 in its first four cells.
    struct kind {
        int code;
        int nbindex;
        int x[4];
        int y[4];
    };
    // x and y are the first pixels of cells 0 to 3. Kind 0x2 has cells 4 wide and 2 high, which
    // puts them at (0, 0), (4, 0), (0, 2) and (4, 2). nbindex is the number of index bytes at two
    // bits a cell.
    const kind kinds[] = {
        {0x1, 1, {0, 4, 0, 4}, {0, 0, 4, 4}},   {0x2, 2, {0, 4, 0, 4}, {0, 0, 2, 2}},
        {0x3, 2, {0, 2, 4, 6}, {0, 0, 0, 0}},   {0x5, 4, {0, 4, 0, 4}, {0, 0, 1, 1}},
        {0x6, 4, {0, 1, 2, 3}, {0, 0, 0, 0}},   {0xF7, 16, {0, 1, 2, 3}, {0, 0, 0, 0}},
    };
    for (const kind &k : kinds) {
        kq_tstreamwriter w;
        w.block(k.code, {0xF0, 0x00, 0x00, 0x00});
        // 0x1B is 00 01 10 11, the indices 0 to 3 in order; the remaining cells take index 0.
        for (int i = 0; i < k.nbindex; i++)
            w.out.push_back(i == 0 ? 0x1B : 0x00);
        kq_tdecoded d = decode(12, w.out, 8, 8);
        const uint16_t expect[4] = {0xF000, 0xA000, 0x5000, 0x0000};
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(at(d, 8, k.x[i], k.y[i]), expect[i]) << std::hex << k.code << " " << i;
    }
}

TEST(kq_crunchvideo, level12alphawidening)
{
    // third(alpha field a, 0) at level 12: fields from 9 on widen with 15 added.
    const int cases[][2] = {{8, 5}, {9, 6}, {15, 10}, {1, 0}};
    for (const auto &c : cases) {
        // The field is the top nibble of the first colour, and 0x40 gives the first cell index 1,
        // two thirds of that colour. Field 8 widens to 128, and 128 * 2 / 3 = 85 is field 5; field
        // 9 widens to 159, which gives 106 and field 6.
        kq_tdecoded d =
            decode(12, kq_tstreamwriter().block(0x1, {c[0] << 4, 0x00, 0x00, 0x00, 0x40}).out, 8, 8);
        EXPECT_EQ(at(d, 8, 0, 0) >> 12, c[1]) << c[0];
    }
}

TEST(kq_crunchvideo, level10alpha)
{
    // Opaque white and transparent white: the thirds take the nearer end's
    // alpha; a grd14 average of the two is transparent.
    kq_tdecoded d = decode(10, kq_tstreamwriter().block(0x1, {0xFF, 0xFF, 0x7F, 0xFF, 0x1B}).out, 8, 8);
    EXPECT_EQ(at(d, 8, 0, 0), 0xFFFF);
    EXPECT_EQ(at(d, 8, 4, 0) & 0x8000, 0x8000);
    EXPECT_EQ(at(d, 8, 0, 4) & 0x8000, 0);
    kq_tdecoded r = decode(10, kq_tstreamwriter().block(0xF8, {0xFF, 0xFF, 0x7F, 0xFF, 0x7F, 0xFF, 0x7F, 0xFF}).out, 8,
                           8);
    // Row 1 of this kind lies halfway between its first two colours, here opaque and transparent
    // white.
    EXPECT_EQ(at(r, 8, 0, 1), 0x7FFF);
}

TEST(kq_crunchvideo, gradients)
{
    kq_tdecoded flat = decode(8, kq_tstreamwriter().block(0x8, {0x43, 0x21, 0x43, 0x21, 0x43, 0x21, 0x43, 0x21}).out,
                              8, 8);
    for (uint16_t p : flat.picture)
        EXPECT_EQ(p, 0x4321);
    // The corners come as upper left, upper right, lower left, lower right, so this block runs
    // from black at the top to white at the bottom.
    kq_tdecoded d = decode(8, kq_tstreamwriter().block(0x8, {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}).out, 8, 8);
    // 31 times 0, 1, 2, 3, 5, 6, 7 and 8 eighths, rounded down: 31 * 5 / 8 = 19. With 4 eighths
    // left out, eight pixels meet both end colours exactly.
    const int rows[8] = {0, 3, 7, 11, 19, 23, 27, 31};
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++) {
            EXPECT_EQ(red565(at(d, 8, x, y)), rows[y]) << x << "," << y;
            EXPECT_EQ(at(d, 8, x, y) & 31, rows[y]);
        }
    // Across a row: lerp between its end pixels with the same weights.
    kq_tdecoded h = decode(8, kq_tstreamwriter().block(0x8, {0, 0, 0xF8, 0, 0, 0, 0xF8, 0}).out, 8, 8);
    for (int x = 0; x < 8; x++)
        EXPECT_EQ(red565(at(h, 8, x, 5)), rows[x]);
}

TEST(kq_crunchvideo, grd1corners)
{
    const uint16_t br = rgb565(31, 0, 0);
    // Block column 0, row 1: the top corners from the row above, BL = avg(BR, TL).
    kq_tstreamwriter w;
    // The last row of block 0 is 0x0F: left half 0x0800, right half 0x001F. The gradient below it
    // takes its upper corners from (0, 7) and (7, 7), and its lower left is the average of red 31
    // and red 1, which is 16.
    w.block(0xF6, {0x08, 0x00, 0x00, 0x1F, 0, 0, 0, 0, 0, 0, 0, 0x0F}).block(0x7, {0xF8, 0x00});
    kq_tdecoded d = decode(8, w.out, 8, 16);
    EXPECT_EQ(at(d, 8, 0, 8), 0x0800);
    EXPECT_EQ(at(d, 8, 7, 8), 0x001F);
    EXPECT_EQ(at(d, 8, 7, 15), br);
    EXPECT_EQ(at(d, 8, 0, 15), rgb565(16, 0, 0));

    // Block row 0, column 1: the left corners from the column before, TR = avg(BR, TL).
    kq_tstreamwriter w2;
    // The right column of block 0 ends in 0x0000 above and 0x001F below, which become the left
    // corners. The upper right is the average of red 31 and 0, rounded down to 15.
    w2.block(0x8, {0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1F}).block(0x7, {0xF8, 0x00});
    kq_tdecoded e = decode(8, w2.out, 16, 8);
    EXPECT_EQ(at(e, 16, 8, 0), 0x0000);
    EXPECT_EQ(at(e, 16, 8, 7), 0x001F);
    EXPECT_EQ(at(e, 16, 15, 0), rgb565(15, 0, 0));

    // Elsewhere: TL diagonally, TR above, BL left.
    pixels ref(256);
    for (size_t i = 0; i < ref.size(); i++)
        ref[i] = static_cast<uint16_t>(i);
    kq_tstreamwriter w3;
    // Three still blocks put the pixel numbers of ref around block (1, 1), so the corners can be
    // read as positions: 119 diagonally, 127 above and 247 on the left.
    w3.block(0xC).block(0xC).block(0xC).block(0x7, {0xF8, 0x00});
    kq_tdecoded g = decode(8, w3.out, 16, 16, &ref);
    EXPECT_EQ(at(g, 16, 8, 8), 7 * 16 + 7);
    EXPECT_EQ(at(g, 16, 15, 8), 7 * 16 + 15);
    EXPECT_EQ(at(g, 16, 8, 15), 15 * 16 + 7);

    // The top-left block has no neighbours: a flat block, nothing read outside.
    kq_tdecoded t = decode(8, kq_tstreamwriter().block(0x7, {0x12, 0x34}).out, 8, 8);
    for (uint16_t p : t.picture)
        EXPECT_EQ(p, 0x1234);
}

TEST(kq_crunchvideo, smoothedkinds)
{
    // Four colours with red fields 0, 4, 8, 12: a control line 0,1,2,3
    // gives 0, 0, 2, 4, 6, 8, 10, 12.
    const int line[8] = {0, 0, 2, 4, 6, 8, 10, 12};
    kq_tstreamwriter w;
    w.block(0x9, {0x00, 0x00, 0x20, 0x00, 0x40, 0x00, 0x60, 0x00, 0x1B, 0x1B, 0x1B, 0x1B, 0x1B, 0x1B, 0x1B, 0x1B});
    kq_tdecoded d = decode(8, w.out, 8, 8);
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++)
            EXPECT_EQ(red565(at(d, 8, x, y)), line[x]);

    // cl44: end colours red 0 and 30 (entries 0, 10, 20, 30); control rows
    // of index 0, 3, 1, 2 sit on rows 1, 3, 5, 7.
    kq_tdecoded s =
        decode(8, kq_tstreamwriter().block(0x4, {0x00, 0x00, 0xF0, 0x00, 0x00, 0xFF, 0x55, 0xAA}).out, 8, 8);
    // Row 2 lies between 0 and 30 and gives 15, row 4 between 30 and 10 gives 20, row 6 between 10
    // and 20 gives 15. Row 0 repeats row 1.
    const int rows[8] = {0, 0, 15, 30, 20, 10, 15, 20};
    for (int y = 0; y < 8; y++)
        EXPECT_EQ(red565(at(s, 8, 3, y)), rows[y]) << y;
    // cl44 across a row: the control line.
    kq_tdecoded c =
        decode(8, kq_tstreamwriter().block(0x4, {0x00, 0x00, 0xF0, 0x00, 0x1B, 0x1B, 0x1B, 0x1B}).out, 8, 8);
    const int across[8] = {0, 0, 5, 10, 15, 20, 25, 30};
    for (int x = 0; x < 8; x++)
        EXPECT_EQ(red565(at(c, 8, x, 0)), across[x]);

    // cl84: pixels of the odd rows directly, even rows averaged down.
    kq_tstreamwriter w4;
    // 0x1B and 0xE4 make row 1 the indices 0, 1, 2, 3, 3, 2, 1, 0. Rows 3 and 7 are index 0 and
    // row 5 is index 3, so row 2 is half of row 1 and row 6 the average of 12 and 0.
    w4.block(0xA, {0x00, 0x00, 0x20, 0x00, 0x40, 0x00, 0x60, 0x00, 0x1B, 0xE4, 0, 0, 0xFF, 0xFF, 0, 0});
    kq_tdecoded e = decode(8, w4.out, 8, 8);
    const int row1[8] = {0, 4, 8, 12, 12, 8, 4, 0};
    for (int x = 0; x < 8; x++) {
        EXPECT_EQ(red565(at(e, 8, x, 0)), row1[x]);
        EXPECT_EQ(red565(at(e, 8, x, 1)), row1[x]);
        EXPECT_EQ(red565(at(e, 8, x, 2)), row1[x] / 2);
        EXPECT_EQ(red565(at(e, 8, x, 5)), 12);
        EXPECT_EQ(red565(at(e, 8, x, 6)), 6);
    }
}

TEST(kq_crunchvideo, ramps)
{
    // The reds 0, 8, 20 and 30 stand at positions 0, 2, 5 and 7. Positions 1 and 6 are halves, 4
    // and 25; positions 3 and 4 are the thirds between 8 and 20, which are 12 and 16. 0xF8 runs
    // down the block, 0xF9 across it.
    const int ramp[8] = {0, 4, 8, 12, 16, 20, 25, 30};
    for (int kind : {0xF8, 0xF9}) {
        kq_tdecoded d = decode(8, kq_tstreamwriter().block(kind, {0x00, 0x00, 0x40, 0x00, 0xA0, 0x00, 0xF0, 0x00}).out,
                               8, 8);
        for (int y = 0; y < 8; y++)
            for (int x = 0; x < 8; x++)
                EXPECT_EQ(red565(at(d, 8, x, y)), ramp[kind == 0xF8 ? y : x]) << kind;
    }
}

TEST(kq_crunchvideo, cellgrids)
{
    struct grid {
        int code;
        int columns;
        int rows;
    };
    const grid grids[] = {{0x1, 2, 2}, {0x2, 2, 4}, {0x3, 4, 2}, {0x5, 2, 8}, {0x6, 8, 2}, {0xB, 8, 8}, {0xF7, 8, 8}};
    std::mt19937 rng(3);
    for (const grid &g : grids) {
        bool four = g.code == 0xB;
        kq_tstreamwriter w;
        // Four colours in stream order; of a two-endpoint palette only the
        // end colours are checked here.
        const uint16_t pal[4] = {0x1111, 0x4444, 0x2222, 0x3333};
        // With two end colours the second one in the stream belongs to index 3, while in 0xB it
        // belongs to index 1. That is why the check below treats the two cases apart.
        w.block(g.code, {0x11, 0x11, 0x44, 0x44});
        if (four)
            w.out.insert(w.out.end(), {0x22, 0x22, 0x33, 0x33});
        bytes idx(static_cast<size_t>(g.columns * g.rows / 4));
        for (uint8_t &b : idx)
            b = static_cast<uint8_t>(rng());
        w.out.insert(w.out.end(), idx.begin(), idx.end());
        kq_tdecoded d = decode(8, w.out, 8, 8);
        for (int y = 0; y < 8; y++)
            for (int x = 0; x < 8; x++) {
                // Cells are numbered row by row and four share an index byte, the first in its top
                // bits: cell 5 is in byte 1 at shift 6 - 2 * 1 = 4.
                int cell = (y / (8 / g.rows)) * g.columns + x / (8 / g.columns);
                int i = idx[static_cast<size_t>(cell / 4)] >> (6 - 2 * (cell % 4)) & 3;
                if (four || i == 0 || i == 3) {
                    EXPECT_EQ(at(d, 8, x, y), four ? pal[i] : i == 0 ? 0x1111 : 0x4444) << g.code;
                }
            }
    }
}

// ---- copies ----

pixels numbered(int sx, int sy)
{
    // The factor 7 is odd, so no word repeats within 65536 pixels and a copy from a wrong place
    // cannot match.
    pixels p(static_cast<size_t>(sx * sy));
    for (size_t i = 0; i < p.size(); i++)
        p[i] = static_cast<uint16_t>(i * 7 + 1);
    return p;
}

// Every block sk88 but block `target`, which is given.
bytes onecopy(int nbblock, int target, int kind, std::initializer_list<int> data)
{
    // A target outside the picture, such as -1, leaves nothing but still blocks.
    kq_tstreamwriter w;
    for (int i = 0; i < nbblock; i++)
        if (i == target)
            w.block(kind, data);
        else
            w.block(0xC);
    return w.out;
}

TEST(kq_crunchvideo, referencecopies)
{
    const int sx = 32, sy = 32;
    pixels ref = numbered(sx, sy);
    struct copy {
        int kind;
        const kq_tcrunchvector *table;
        int index;
    };
    const copy copies[] = {{0xD, kq_crunch_motionvector1, 0},   {0xD, kq_crunch_motionvector1, 255},
                           {0xE, kq_crunch_motionvector2, 16},  {0xE, kq_crunch_motionvector2, 3}};
    // Block (1, 1) of a 32 x 32 picture: origin (8, 8).
    for (const copy &c : copies) {
        // With four blocks to a row, block 5 is at column 1, row 1. The data byte of the copy is
        // the table index itself.
        kq_tdecoded d = decode(8, onecopy(16, 5, c.kind, {c.index}), sx, sy, &ref);
        kq_tcrunchvector v = c.table[c.index];
        for (int y = 0; y < 8; y++)
            for (int x = 0; x < 8; x++)
                ASSERT_EQ(at(d, sx, 8 + x, 8 + y), ref[static_cast<size_t>((8 + v.dy + y) * sx + 8 + v.dx + x)]);
        // The whole picture is compared as well, so a copy that spills into a neighbouring block
        // is found.
        EXPECT_EQ(d.picture, [&] {
            pixels p = ref;
            for (int y = 0; y < 8; y++)
                for (int x = 0; x < 8; x++)
                    p[static_cast<size_t>((8 + y) * sx + 8 + x)] =
                        ref[static_cast<size_t>((8 + v.dy + y) * sx + 8 + v.dx + x)];
            return p;
        }());
    }
    // Quadrants, each with its own vector: table 1 for cp44a, table 5 for cp44b.
    for (int kind : {0xF0, 0xF1}) {
        const kq_tcrunchvector *t = kind == 0xF0 ? kq_crunch_motionvector1 : kq_crunch_motionvector5;
        const int idx[4] = {kind == 0xF0 ? 0 : 8, kind == 0xF0 ? 17 : 9, kind == 0xF0 ? 200 : 10,
                            kind == 0xF0 ? 136 : 11};
        kq_tdecoded d = decode(8, onecopy(16, 10, kind, {idx[0], idx[1], idx[2], idx[3]}), sx, sy, &ref);
        for (int k = 0; k < 4; k++) {
            // k counts quadrants row by row: k & 1 adds 4 to x, and k & 2, being 0 or 2, is
            // doubled to add 4 to y. Each vector counts from its quadrant's own corner, not from
            // the block's.
            int qx = 16 + 4 * (k & 1), qy = 16 + 2 * (k & 2);
            kq_tcrunchvector v = t[idx[k]];
            for (int y = 0; y < 4; y++)
                for (int x = 0; x < 4; x++)
                    ASSERT_EQ(at(d, sx, qx + x, qy + y), ref[static_cast<size_t>((qy + v.dy + y) * sx + qx + v.dx + x)])
                        << kind << " " << k;
        }
    }
    // sk88 of a still bitmap copies zeros; a null reference reads as zeros.
    kq_tdecoded z = decode(8, onecopy(1, -1, 0, {}), 8, 8);
    for (uint16_t p : z.picture)
        EXPECT_EQ(p, 0);
    // Entry 136 is the vector (0, 0). A null reference must give zeros here, not leave the filling
    // 0xAAAA in place.
    bytes stream = onecopy(1, 0, 0xD, {136});
    uint8_t *src = stream.data();
    pixels pic(64, 0xAAAA);
    uint16_t *dst = pic.data();
    kq_crunch_unpack8(&src, nullptr, &dst, 8, 8, 128);
    EXPECT_EQ(pic, pixels(64, 0));
}

TEST(kq_crunchvideo, destinationcopies)
{
    const int sx = 32, sy = 32;
    // The copies below read the picture being decoded. The blocks before block 10 are still
    // copies, so their pixels equal ref and the expected source can be looked up there.
    pixels ref = numbered(sx, sy);
    // Block (2, 2), origin (16, 16); the rest comes from the reference.
    struct copy {
        int kind;
        const kq_tcrunchvector *table;
        int index;
    };
    const copy copies[] = {{0xF2, kq_crunch_motionvector3, 0},  {0xF2, kq_crunch_motionvector3, 89},
                           {0xF3, kq_crunch_motionvector4, 0},  {0xF3, kq_crunch_motionvector4, 2}};
    for (const copy &c : copies) {
        kq_tdecoded d = decode(8, onecopy(16, 10, c.kind, {c.index}), sx, sy, &ref);
        kq_tcrunchvector v = c.table[c.index];
        for (int y = 0; y < 8; y++)
            for (int x = 0; x < 8; x++)
                ASSERT_EQ(at(d, sx, 16 + x, 16 + y), ref[static_cast<size_t>((16 + v.dy + y) * sx + 16 + v.dx + x)]);
    }
    // cpi44b: each quadrant from what is decoded before it, table 6.
    kq_tdecoded d = decode(8, onecopy(16, 10, 0xF5, {0, 3, 0, 3}), sx, sy, &ref);
    // Entries 0 and 3 of table 6 are (-8, 0) and (0, -8), so the left quadrants read 8 to the left
    // and the right ones 8 up: (20, 20) takes its pixels from (20, 12).
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++) {
            EXPECT_EQ(at(d, sx, 16 + x, 16 + y), ref[static_cast<size_t>((16 + y) * sx + 8 + x)]);
            EXPECT_EQ(at(d, sx, 20 + x, 16 + y), ref[static_cast<size_t>((8 + y) * sx + 20 + x)]);
            EXPECT_EQ(at(d, sx, 16 + x, 20 + y), ref[static_cast<size_t>((20 + y) * sx + 8 + x)]);
            EXPECT_EQ(at(d, sx, 20 + x, 20 + y), ref[static_cast<size_t>((12 + y) * sx + 20 + x)]);
        }
}

TEST(kq_crunchvideo, offsetcopies)
{
    // Level 10: opaque (alpha set) red 16, green 4, blue 31.
    const uint16_t src = static_cast<uint16_t>(0x8000 | 16 << 10 | 4 << 5 | 31);
    // A reference of one colour makes the vector irrelevant, so only the offset shows in the
    // result.
    pixels ref(64, src);
    // The offset is a signed byte added to each widened channel, alpha included. Alpha 255 with
    // -128 drops to 127 and the bit is lost; with -127, the 0x81 further down, it is 128 and the
    // bit stays.
    kq_tdecoded down = decode(10, onecopy(1, 0, 0xFA, {136, 0x80}), 8, 8, &ref);
    EXPECT_EQ(down.picture[0], 0 << 10 | 0 << 5 | 15); // 128-128, 32-128, 248-128
    // With +127 red goes from 128 to 255, field 31, and green from 32 to 159, field 19. Blue 248
    // would pass 255 and stops there.
    kq_tdecoded up = decode(10, onecopy(1, 0, 0xFA, {136, 0x7F}), 8, 8, &ref);
    EXPECT_EQ(up.picture[0], 0x8000 | 31 << 10 | 19 << 5 | 31);
    kq_tdecoded keep = decode(10, onecopy(1, 0, 0xFB, {0, 0x81}), 8, 8, &ref);
    EXPECT_EQ(keep.picture[0] & 0x8000, 0x8000);
    // Level 8 has no alpha: -1 lowers each widened channel by one.
    pixels ref8(64, rgb565(16, 32, 16));
    kq_tdecoded l8 = decode(8, onecopy(1, 0, 0xFA, {136, 0xFF}), 8, 8, &ref8);
    EXPECT_EQ(l8.picture[0], rgb565(15, 31, 15));
}

TEST(kq_crunchvideo, gaincopies)
{
    pixels ref(64, rgb565(10, 20, 31));
    // Gains red 128, green 128, blue 128: unchanged.
    kq_tdecoded same = decode(8, onecopy(1, 0, 0xFC, {136, 0x84, 0x10}), 8, 8, &ref);
    EXPECT_EQ(same.picture[0], rgb565(10, 20, 31));
    // Red gain 248 (field 31): 80 * 248 >> 7 = 155 -> 19; blue stops at 255.
    kq_tdecoded more = decode(8, onecopy(1, 0, 0xFC, {136, 0xFC, 0x1F}), 8, 8, &ref);
    EXPECT_EQ(more.picture[0], rgb565(19, 20, 31));
    // Level 10: alpha kept only where both are opaque.
    pixels ref10(64, static_cast<uint16_t>(0x8000 | 16 << 10));
    // 0xC000 is alpha set with red field 16, a factor of 1. 0x4000 differs only in its alpha,
    // which clears the result's. The green and blue gains of 0 change nothing, as the reference
    // has neither.
    kq_tdecoded opaque = decode(10, onecopy(1, 0, 0xFD, {0, 0xC0, 0x00}), 8, 8, &ref10);
    EXPECT_EQ(opaque.picture[0], 0x8000 | 16 << 10);
    kq_tdecoded clear = decode(10, onecopy(1, 0, 0xFD, {0, 0x40, 0x00}), 8, 8, &ref10);
    EXPECT_EQ(clear.picture[0], 16 << 10);
    // From the destination: cpicol88a, block (1, 0) from block 0.
    kq_tstreamwriter w;
    // Block 0 is flat and the gain is 1, so the copy must repeat 0x529F whichever part of block 0
    // it reads.
    w.block(0x0, {0x52, 0x9F}).block(0xFE, {0, 0x84, 0x10});
    kq_tdecoded d = decode(8, w.out, 16, 8);
    EXPECT_EQ(at(d, 16, 8, 0), 0x529F);
    EXPECT_EQ(at(d, 16, 15, 7), 0x529F);
}

// ---- levels 9, 11, 13 ----

bytes wrap(const bytes &inner)
{
    bytes buf = inner;
    // size goes in as the inner length and comes back as the packed one, so the four header bytes
    // are taken from inner.size(), lowest byte first: 12 bytes give 0C 00 00 00.
    int size = static_cast<int>(buf.size());
    bytes out(static_cast<size_t>(kq_crunch_getsize(size)) + 4);
    kq_crunch_pack6(buf.data(), out.data() + 4, 0, &size);
    out.resize(static_cast<size_t>(size) + 4);
    for (int i = 0; i < 4; i++)
        out[static_cast<size_t>(i)] = static_cast<uint8_t>(inner.size() >> (8 * i));
    return out;
}

TEST(kq_crunchvideo, wrappedlevels)
{
    const int sx = 32, sy = 16;
    pixels ref = numbered(sx, sy);
    kq_tstreamwriter w;
    for (int i = 0; i < 8; i++)
        if (i % 2 == 0)
            w.block(0xC);
        else
            w.block(0x0, {0x12, 0x34 + i});
    for (int level : {8, 10, 12}) {
        kq_tdecoded plain = decode(level, w.out, sx, sy, &ref);
        bytes twice = wrap(w.out);
        size_t one = twice.size();
        EXPECT_EQ(twice[0], w.out.size());
        bytes second = wrap(w.out);
        // A second frame follows the first. The decoder is told no end, so a count equal to the
        // first frame's size shows that it stopped at the right byte.
        twice.insert(twice.end(), second.begin(), second.end());
        kq_tdecoded wrapped = decode(level + 1, twice, sx, sy, &ref);
        EXPECT_EQ(wrapped.picture, plain.picture);
        EXPECT_EQ(wrapped.read, one); // frames back to back
        EXPECT_EQ(wrapped.advance, static_cast<size_t>(sx * sy));
    }
    // An inner size the picture cannot hold decodes nothing.
    kq_tdecoded bad = decode(9, {0xFF, 0xFF, 0xFF, 0x7F, 0x00}, 8, 8);
    // The header reads 0x7FFFFFFF. Its 4 bytes are consumed and the destination still moves by 64
    // pixels, but none is written.
    EXPECT_EQ(bad.read, 4u);
    EXPECT_EQ(bad.advance, 64u);
    EXPECT_EQ(bad.picture, pixels(64, 0xAAAA));
}

// The bound of a picture's pixels: a still block costs one code, so n
// bytes of still codes fill 2n blocks whole and not one more; the edges
// beside whole blocks may add up to three times their pixels.
TEST(kq_crunchvideo, mostpixelsofastream)
{
    const bytes still = {0xCC, 0xCC, 0xCC};
    for (int level : {8, 10, 12}) {
        SCOPED_TRACE(level);
        // Three bytes hold six codes. Six blocks decode and return 0; the seventh finds no nibble
        // left, and the call returns -1.
        for (int blocks : {6, 7}) {
            pixels pic(static_cast<size_t>(64 * blocks), 0), ref(pic.size(), 0);
            bytes s = still;
            uint8_t *src = s.data();
            uint16_t *dst = pic.data();
            EXPECT_EQ(kq_crunch_unpackvideobounded(&src, s.data() + s.size(), ref.data(), &dst, 8 * blocks, 8,
                                                   static_cast<int>(2 * pic.size()), level),
                      blocks == 6 ? 0 : -1);
        }
        // Six blocks of 64 pixels, times 4 for the edges: a 15 x 15 picture has one whole block
        // but 225 pixels, still below 4 * 64 = 256.
        EXPECT_EQ(kq_crunch_getmaxvideopixels(3, level), 4 * 6 * 64);
        // The wrapped level: behind the inner size, a level-6 stream of
        // 512 bytes at most per byte.
        EXPECT_EQ(kq_crunch_getmaxvideopixels(7, level + 1), 4 * 2 * 512 * 3 * 64);
        // Four bytes are just the size header, so no picture can follow.
        EXPECT_EQ(kq_crunch_getmaxvideopixels(4, level + 1), 0);
        EXPECT_EQ(kq_crunch_getmaxvideopixels(0, level), 0);
    }
    for (int level : {-1, 0, 6, 7, 14})
        EXPECT_EQ(kq_crunch_getmaxvideopixels(100, level), 0) << level;
}

// ---- damaged streams ----

TEST(kq_crunchvideo, boundedstops)
{
    // 0xB needs 24 data bytes and finds 3. The first block is drawn and the second left alone; src
    // stays behind the first block's data at offset 3, while dst still goes to the picture's end.
    bytes stream = kq_tstreamwriter().block(0x0, {0x11, 0x11}).block(0xB, {1, 2, 3}).out;
    pixels pic(128, 0xAAAA), ref(128, 0);
    uint8_t *src = stream.data();
    uint16_t *dst = pic.data();
    EXPECT_EQ(kq_crunch_unpackvideobounded(&src, stream.data() + stream.size(), ref.data(), &dst, 16, 8, 256, 8), -1);
    EXPECT_EQ(pic[0], 0x1111);
    EXPECT_EQ(pic[8], 0xAAAA);
    EXPECT_EQ(dst, pic.data() + 128);
    EXPECT_EQ(src, stream.data() + 3);
    // A wrapped level is refused by this function before src moves.
    src = stream.data();
    EXPECT_EQ(kq_crunch_unpackvideobounded(&src, stream.data() + stream.size(), ref.data(), &dst, 16, 8, 256, 9), -1);
    EXPECT_EQ(src, stream.data());
    dst = pic.data();
    // A size of 0 counts as success with nothing done, while the null destination further down is
    // an error.
    EXPECT_EQ(kq_crunch_unpackvideobounded(&src, stream.data() + stream.size(), ref.data(), &dst, 16, 8, 0, 8), 0);
    EXPECT_EQ(src, stream.data());
    EXPECT_EQ(dst, pic.data());
    EXPECT_EQ(kq_crunch_unpackvideobounded(&src, stream.data() + stream.size(), ref.data(), nullptr, 16, 8, 256, 8), -1);
    bytes whole = {0x00, 0x11, 0x11, 0x22, 0x22};
    src = whole.data();
    dst = pic.data();
    EXPECT_EQ(kq_crunch_unpackvideobounded(&src, whole.data() + whole.size(), ref.data(), &dst, 16, 8, 256, 12), 0);
    // A vector out of the picture is clamped into it.
    pixels r = numbered(16, 16);
    // Entry 255 is (-55, 0). From block 0 the source would start at x = -55 and is moved to 0, so
    // the block shows ref's own corner.
    kq_tdecoded d = decode(8, onecopy(4, 0, 0xE, {255}), 16, 16, &r);
    EXPECT_EQ(at(d, 16, 0, 0), r[0]);
}

// Random and damaged streams over exact-size buffers: ASan reports any
// access outside the stream or the pictures.
TEST(kq_crunchvideo, fuzz)
{
    std::mt19937 rng(11);
    const int levels[3] = {8, 10, 12};
    for (int round = 0; round < 3000; round++) {
        int sx = 1 + static_cast<int>(rng() % 48), sy = 1 + static_cast<int>(rng() % 48);
        bytes stream(rng() % 800);
        for (uint8_t &b : stream)
            b = static_cast<uint8_t>(rng());
        pixels ref(static_cast<size_t>(sx * sy)), pic(static_cast<size_t>(sx * sy));
        for (uint16_t &p : ref)
            p = static_cast<uint16_t>(rng());
        // Separate heap blocks of exactly the stream's size.
        auto *copy = new uint8_t[stream.size() + (stream.empty() ? 1 : 0)];
        if (!stream.empty())
            std::memcpy(copy, stream.data(), stream.size());
        uint8_t *src = copy;
        uint16_t *dst = pic.data();
        kq_crunch_unpackvideobounded(&src, copy + stream.size(), ref.data(), &dst, sx, sy, 2 * sx * sy,
                                     levels[round % 3]);
        EXPECT_LE(src, copy + stream.size());
        // dst ends behind the picture even when the stream fails, so a caller's position does not
        // depend on the damage.
        EXPECT_EQ(dst, pic.data() + pic.size());
        // The trusting form with a buffer of the most a frame may need.
        bytes big(static_cast<size_t>(kq_crunch_getvideosize(sx, sy)));
        for (size_t i = 0; i < big.size(); i++)
            big[i] = i < stream.size() ? stream[i] : static_cast<uint8_t>(rng());
        src = big.data();
        dst = pic.data();
        unpacker(levels[round % 3])(&src, ref.data(), &dst, sx, sy, 2 * sx * sy);
        EXPECT_LE(src, big.data() + big.size());
        delete[] copy;
    }
    // A valid stream cut and bit-flipped.
    kq_tstreamwriter w;
    for (int i = 0; i < 16; i++)
        if (i % 2 != 0)
            w.block(0xF5, {3 * i, 5 * i, 7 * i, 11 * i});
        else
            w.block(0x7, {0x80 + i, 0x40 + i});
    // Each length from nothing to the full stream is run unchanged (flip -1) and then with one bit
    // of byte cut / 2 inverted. Only the unchanged runs have a known result; the flipped ones are
    // there for their memory accesses.
    for (size_t cut = 0; cut <= w.out.size(); cut++)
        for (int flip = -1; flip < 8; flip++) {
            bytes s(w.out.begin(), w.out.begin() + static_cast<long>(cut));
            if (flip >= 0 && cut > 0)
                s[cut / 2] = static_cast<uint8_t>(s[cut / 2] ^ (1 << flip));
            auto *copy = new uint8_t[cut + 1];
            if (cut > 0)
                std::memcpy(copy, s.data(), cut);
            pixels ref(32 * 32, 0x5555), pic(32 * 32);
            uint8_t *src = copy;
            uint16_t *dst = pic.data();
            int res = kq_crunch_unpackvideobounded(&src, copy + cut, ref.data(), &dst, 32, 32, 2048, 12);
            if (flip < 0) {
                EXPECT_EQ(res, cut == w.out.size() ? 0 : -1);
            }
            delete[] copy;
        }
}

// ---- fast decoder against the plain one ----

// Both decoders over the same stream, in a heap block of exactly its size,
// and the same starting picture: equal pictures, cursors and results.
void expectsamedecode(int level, const bytes &stream, int sx, int sy, const pixels *reference, uint16_t fill)
{
    auto *copy = new uint8_t[stream.size() + (stream.empty() ? 1 : 0)];
    if (!stream.empty())
        std::memcpy(copy, stream.data(), stream.size());
    // A missing reference goes on as null here, where decode() would put a picture of zeros in its
    // place.
    const uint16_t *ref = reference != nullptr ? reference->data() : nullptr;
    pixels fast(static_cast<size_t>(sx * sy), fill), plain = fast;
    uint8_t *fastsrc = copy, *plainsrc = copy;
    uint16_t *fastdst = fast.data(), *plaindst = plain.data();
    int fastres = kq_crunch_unpackvideobounded(&fastsrc, copy + stream.size(), ref, &fastdst, sx, sy, 2 * sx * sy, level);
    int plainres = kq_crunch_unpackvideoplain(&plainsrc, copy + stream.size(), ref, &plaindst, sx, sy, 2 * sx * sy, level);
    EXPECT_EQ(fastres, plainres) << level << " " << sx << "x" << sy;
    EXPECT_EQ(fastsrc - copy, plainsrc - copy) << level << " " << sx << "x" << sy;
    EXPECT_EQ(fastdst - fast.data(), plaindst - plain.data());
    // Freed before the pixel loop, because ASSERT_EQ leaves the function at the first mismatch and
    // the block would leak.
    delete[] copy;
    for (size_t i = 0; i < fast.size(); i++)
        ASSERT_EQ(fast[i], plain[i]) << "level " << level << " " << sx << "x" << sy << " pixel " << i;
}

// Every kind with its data bytes.
struct kq_tkindsize {
    int kind;
    int nbdata;
};
// The sizes must match the decoder's. With a wrong one it would take codes out of data bytes, and
// the streams would no longer hold the kinds they were built from.
constexpr kq_tkindsize kq_test_kinds[] = {
    {0x0, 2},   {0x1, 5},   {0x2, 6},   {0x3, 6},   {0x4, 8},  {0x5, 8},  {0x6, 8},  {0x7, 2},
    {0x8, 8},   {0x9, 16},  {0xA, 16},  {0xB, 24},  {0xC, 0},  {0xD, 1},  {0xE, 1},  {0xF0, 4},
    {0xF1, 4},  {0xF2, 1},  {0xF3, 1},  {0xF4, 4},  {0xF5, 4}, {0xF6, 12}, {0xF7, 20}, {0xF8, 8},
    {0xF9, 8},  {0xFA, 2},  {0xFB, 2},  {0xFC, 3},  {0xFD, 3}, {0xFE, 3}, {0xFF, 3},
};

TEST(kq_crunchvideo, fastmatchesplain)
{
    std::mt19937 rng(17);
    const int levels[3] = {8, 10, 12};
    auto randomsize = [&rng] { return 1 + static_cast<int>(rng() % 44); };
    auto randompixels = [&rng](int sx, int sy) {
        pixels p(static_cast<size_t>(sx * sy));
        for (uint16_t &v : p)
            v = static_cast<uint16_t>(rng());
        return p;
    };
    // Structured streams: blocks of one kind, then of any kind, with random
    // data, so vectors reach every table entry and clamp at every border.
    for (int level : levels)
        for (int round = 0; round < 2 * static_cast<int>(std::size(kq_test_kinds)) + 40; round++) {
            // Each of the 31 kinds gets two rounds, 0 to 61. From round 62 on each block draws its
            // own kind.
            int one = round / 2;
            // 9 to 52 pixels on a side, so there is at least one whole block.
            int sx = 8 + randomsize(), sy = 8 + randomsize();
            kq_tstreamwriter w;
            for (int b = 0; b < (sx / 8) * (sy / 8); b++) {
                const kq_tkindsize &k =
                    kq_test_kinds[one < static_cast<int>(std::size(kq_test_kinds))
                                      ? one
                                      : rng() % std::size(kq_test_kinds)];
                w.block(k.kind);
                for (int i = 0; i < k.nbdata; i++)
                    w.out.push_back(static_cast<uint8_t>(rng()));
            }
            pixels ref = randompixels(sx, sy);
            expectsamedecode(level, w.out, sx, sy, round % 5 == 4 ? nullptr : &ref, static_cast<uint16_t>(rng()));
            // The same stream cut short.
            bytes cut(w.out.begin(), w.out.begin() + static_cast<long>(rng() % (w.out.size() + 1)));
            expectsamedecode(level, cut, sx, sy, &ref, static_cast<uint16_t>(rng()));
        }
    // Random bytes.
    for (int round = 0; round < 1500; round++) {
        // Here a side can be as short as 1 pixel, so pictures without a whole block are met too.
        int sx = randomsize(), sy = randomsize();
        bytes stream(rng() % 900);
        for (uint8_t &b : stream)
            b = static_cast<uint8_t>(rng());
        pixels ref = randompixels(sx, sy);
        expectsamedecode(levels[round % 3], stream, sx, sy, round % 7 == 6 ? nullptr : &ref,
                         static_cast<uint16_t>(rng()));
    }
}

// Gain and offset copies in place (vector 136 of table 1 is 0, 0) over a
// reference holding every pixel word, with gains and offsets from the ends
// of their ranges and between.
TEST(kq_crunchvideo, fastadjustedcopieseveryword)
{
    constexpr int side = 256;
    pixels ref(side * side);
    for (size_t i = 0; i < ref.size(); i++)
        ref[i] = static_cast<uint16_t>(i * 40503u); // odd: every word once
    std::mt19937 rng(23);
    const uint16_t gains[] = {0x0000, 0xFFFF, 0x0821, 0x1082, 0x8410, 0x7BEF, 0xF800, 0x07E0, 0x001F, 0x4208};
    for (int level : {8, 10, 12}) {
        for (int round = 0; round < 14; round++) {
            kq_tstreamwriter w;
            for (int b = 0; b < (side / 8) * (side / 8); b++) {
                // The first ten rounds use one listed gain for the whole picture; the last four
                // draw a random gain for each block.
                uint16_t g = round < static_cast<int>(std::size(gains)) ? gains[round] : static_cast<uint16_t>(rng());
                w.block(0xFC, {136, g >> 8, g & 0xFF});
            }
            expectsamedecode(level, w.out, side, side, &ref, 0x5555);
        }
        // One stream covers every offset: its 32 x 32 = 1024 blocks run through the 256 byte
        // values four times.
        kq_tstreamwriter w;
        for (int b = 0; b < (side / 8) * (side / 8); b++)
            w.block(0xFA, {136, b & 0xFF});
        expectsamedecode(level, w.out, side, side, &ref, 0x5555);
    }
}

// Frames of many blocks in which a third of the blocks read the picture
// being decoded, from windows that clamp at every border.
TEST(kq_crunchvideo, fastmatchesplainlarge)
{
    std::mt19937 rng(29);
    const int picturekinds[] = {0x7, 0xF2, 0xF3, 0xF4, 0xF5, 0xFE, 0xFF};
    for (int round = 0; round < 24; round++) {
        int level = 8 + 2 * (round % 3);
        int sx = 64 + static_cast<int>(rng() % 260), sy = 64 + static_cast<int>(rng() % 200);
        kq_tstreamwriter w;
        for (int b = 0; b < (sx / 8) * (sy / 8); b++) {
            // A third of the draws come from picturekinds alone and the rest from the full list,
            // which holds those kinds as well.
            int kind = rng() % 3 == 0 ? picturekinds[rng() % std::size(picturekinds)]
                                      : kq_test_kinds[rng() % std::size(kq_test_kinds)].kind;
            w.block(kind);
            for (const kq_tkindsize &k : kq_test_kinds)
                if (k.kind == kind)
                    for (int i = 0; i < k.nbdata; i++)
                        w.out.push_back(static_cast<uint8_t>(rng()));
        }
        pixels ref(static_cast<size_t>(sx * sy));
        for (uint16_t &v : ref)
            v = static_cast<uint16_t>(rng());
        expectsamedecode(level, w.out, sx, sy, round % 8 == 7 ? nullptr : &ref, static_cast<uint16_t>(rng()));
        bytes cut(w.out.begin(), w.out.begin() + static_cast<long>(rng() % (w.out.size() + 1)));
        expectsamedecode(level, cut, sx, sy, &ref, static_cast<uint16_t>(rng()));
    }
}

// A stream stored inside the picture it decodes into: each block's code
// and data are read after the blocks before it are stored, as the plain
// decoder reads them.
TEST(kq_crunchvideo, fastmatchesplainstreaminpicture)
{
    std::mt19937 rng(31);
    for (int round = 0; round < 30; round++) {
        int level = 8 + 2 * (round % 3);
        const int sx = 48, sy = 40;
        kq_tstreamwriter w;
        for (int b = 0; b < (sx / 8) * (sy / 8); b++) {
            const kq_tkindsize &k = kq_test_kinds[rng() % std::size(kq_test_kinds)];
            w.block(k.kind);
            for (int i = 0; i < k.nbdata; i++)
                w.out.push_back(static_cast<uint8_t>(rng()));
        }
        pixels ref(static_cast<size_t>(sx * sy));
        for (uint16_t &v : ref)
            v = static_cast<uint16_t>(rng());
        // An even offset in the first half of the picture's 3840 bytes, at most 1918, which leaves
        // 1922 or more for the stream.
        const size_t at = 2 * (rng() % (sx * sy / 2)); // bytes into the picture
        pixels fast(static_cast<size_t>(sx * sy), 0x3333);
        uint8_t *bytesof = reinterpret_cast<uint8_t *>(fast.data());
        const size_t room = 2 * fast.size() - at;
        const size_t n = w.out.size() < room ? w.out.size() : room;
        std::memcpy(bytesof + at, w.out.data(), n);
        // Copied after the stream is in place, so each decoder reads, and may overwrite, its own
        // copy of it.
        pixels plain = fast;
        uint8_t *fastsrc = bytesof + at;
        uint8_t *plainsrc = reinterpret_cast<uint8_t *>(plain.data()) + at;
        uint16_t *fastdst = fast.data(), *plaindst = plain.data();
        int fastres = kq_crunch_unpackvideobounded(&fastsrc, fastsrc + n, ref.data(), &fastdst, sx, sy, 2 * sx * sy,
                                                   level);
        int plainres = kq_crunch_unpackvideoplain(&plainsrc, plainsrc + n, ref.data(), &plaindst, sx, sy,
                                                  2 * sx * sy, level);
        EXPECT_EQ(fastres, plainres) << round;
        EXPECT_EQ(fastsrc - bytesof, plainsrc - reinterpret_cast<uint8_t *>(plain.data())) << round;
        ASSERT_EQ(fast, plain) << round;
    }
}

// Levels 9, 11 and 13 decode the unwrapped stream as the plain decoder does.
TEST(kq_crunchvideo, fastmatchesplainwrapped)
{
    std::mt19937 rng(19);
    for (int round = 0; round < 60; round++) {
        int level = 8 + 2 * (round % 3);
        const int sx = 40, sy = 24;
        kq_tstreamwriter w;
        for (int b = 0; b < (sx / 8) * (sy / 8); b++) {
            const kq_tkindsize &k = kq_test_kinds[rng() % std::size(kq_test_kinds)];
            w.block(k.kind);
            for (int i = 0; i < k.nbdata; i++)
                w.out.push_back(static_cast<uint8_t>(rng()));
        }
        pixels ref = numbered(sx, sy);
        // 40 x 24 has no strips, so the 15 blocks draw each pixel and the filling does not affect
        // the comparison.
        pixels plain(static_cast<size_t>(sx * sy), 0xAAAA);
        bytes stream = w.out;
        uint8_t *src = stream.data();
        uint16_t *dst = plain.data();
        EXPECT_EQ(kq_crunch_unpackvideoplain(&src, stream.data() + stream.size(), ref.data(), &dst, sx, sy,
                                             2 * sx * sy, level),
                  0);
        kq_tdecoded wrapped = decode(level + 1, wrap(w.out), sx, sy, &ref);
        EXPECT_EQ(wrapped.picture, plain) << level;
    }
}

} // namespace

// The wrapped levels read from stored data: the bounded form decodes a
// whole stream like the trusting one, and a stream cut anywhere (or an
// inner size more than the rest can unpack to) reads nothing past its end.
TEST(kq_crunchvideo, wrappedbounded)
{
    bytes frame = {0x00, 0x11, 0x11, 0x22, 0x22};
    bytes whole = wrap(frame);
    for (int level : {9, 11, 13}) {
        pixels pic(128, 0xAAAA), ref(128, 0);
        uint8_t *src = whole.data();
        uint16_t *dst = pic.data();
        EXPECT_EQ(kq_crunch_unpackwrappedbounded(&src, whole.data() + whole.size(), ref.data(), &dst, 16, 8, 256,
                                                 level),
                  0);
        EXPECT_EQ(src, whole.data() + whole.size());
        EXPECT_EQ(dst, pic.data() + 128);
        EXPECT_EQ(pic, decode(level, whole, 16, 8, &ref).picture);
        // Every shorter prefix must fail, from a stream without a header to one that lacks just
        // its last byte.
        for (size_t cut = 0; cut < whole.size(); cut++) {
            bytes part(whole.begin(), whole.begin() + static_cast<long>(cut));
            // Asks for a capacity equal to the size, so that a sanitizer can notice a read past
            // the cut.
            part.shrink_to_fit();
            pixels p(128, 0xAAAA);
            uint8_t *s = part.data();
            uint16_t *d = p.data();
            EXPECT_EQ(kq_crunch_unpackwrappedbounded(&s, part.data() + part.size(), ref.data(), &d, 16, 8, 256, level),
                      -1)
                << cut;
            EXPECT_LE(s, part.data() + part.size());
        }
    }
    bytes big = whole;
    big[0] = 0xFF; // m far beyond what 10 bytes unpack to
    big[1] = 0xFF;
    pixels pic(128, 0xAAAA), ref(128, 0);
    uint8_t *src = big.data();
    uint16_t *dst = pic.data();
    EXPECT_EQ(kq_crunch_unpackwrappedbounded(&src, big.data() + big.size(), ref.data(), &dst, 16, 8, 256, 9), -1);
    EXPECT_EQ(pic, pixels(128, 0xAAAA));
    // Level 8 has no size header, so this function refuses it just as kq_crunch_unpackvideobounded
    // refuses level 9.
    EXPECT_EQ(kq_crunch_unpackwrappedbounded(&src, big.data() + big.size(), ref.data(), &dst, 16, 8, 256, 8), -1);
}
