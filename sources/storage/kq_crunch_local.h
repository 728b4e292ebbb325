#ifndef KQ_CRUNCH_LOCAL_H
#define KQ_CRUNCH_LOCAL_H

// The frame codec's shared parts: the vector tables as constant data, the
// kind table, the pixel formats and the plain block renderer. The decoder
// renders with them, and the encoder measures every candidate by the same
// rendering of the bytes it would write, so both always see one picture.
// Internal to the crunch module.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "kq_crunch.h"

namespace {

// ---- motion-vector tables ----

struct kq_tcrunchvectortable {
    kq_tcrunchvector v[kq_crunch_nbvector];
    int count; // length of the whole sequence the table is cut from
};

// Five points of one ring's first octant at 0, 11.25, 22.5, 33.75 and 45
// degrees; (0, 0) stands for a point every table filter removes.
struct kq_tcrunchoctant {
    int r;
    int x[5];
    int y[5];
};

constexpr kq_tcrunchoctant kq_crunch_familya[] = {
    {9, {9, 9, 8, 0, 0}, {0, 1, 3, 0, 0}},
    {11, {11, 11, 10, 9, 8}, {0, 2, 4, 6, 8}},
    {14, {14, 14, 13, 12, 10}, {0, 2, 5, 8, 10}},
    {18, {18, 17, 16, 15, 12}, {0, 3, 7, 10, 12}},
    {22, {22, 22, 21, 19, 16}, {0, 4, 8, 12, 16}},
    {28, {28, 28, 26, 23, 20}, {0, 5, 10, 15, 20}},
    {35, {35, 35, 33, 29, 25}, {0, 6, 13, 19, 25}},
    {44, {44, 43, 41, 37, 31}, {0, 8, 17, 24, 31}},
    {55, {55, 54, 51, 46, 39}, {0, 10, 21, 31, 39}},
};

constexpr kq_tcrunchoctant kq_crunch_familyb[] = {
    {8, {8, 8, 0, 0, 0}, {0, 1, 0, 0, 0}},
    {9, {9, 9, 8, 0, 0}, {0, 1, 3, 0, 0}},
    {10, {10, 10, 9, 8, 0}, {0, 2, 4, 6, 0}},
    {12, {12, 11, 11, 10, 8}, {0, 2, 4, 6, 8}},
    {13, {13, 13, 12, 11, 9}, {0, 2, 5, 7, 9}},
    {15, {15, 15, 14, 12, 10}, {0, 3, 5, 8, 10}},
    {17, {17, 16, 16, 14, 12}, {0, 3, 6, 9, 12}},
    {19, {19, 19, 18, 16, 13}, {0, 3, 7, 10, 13}},
    {21, {21, 21, 20, 18, 15}, {0, 4, 8, 12, 15}},
    {24, {24, 24, 22, 20, 17}, {0, 4, 9, 13, 17}},
    {27, {27, 27, 25, 23, 19}, {0, 5, 10, 15, 19}},
    {31, {31, 30, 28, 25, 22}, {0, 6, 11, 17, 22}},
    {35, {35, 34, 32, 29, 24}, {0, 6, 13, 19, 24}},
    {39, {39, 38, 36, 32, 27}, {0, 7, 15, 21, 27}},
    {44, {44, 43, 41, 36, 31}, {0, 8, 17, 24, 31}},
    {49, {49, 49, 46, 41, 35}, {0, 9, 19, 27, 35}},
    {56, {56, 55, 51, 46, 39}, {0, 10, 21, 31, 39}},
    {63, {63, 62, 58, 52, 44}, {0, 12, 24, 35, 44}},
    {71, {71, 69, 65, 59, 50}, {0, 13, 27, 39, 50}},
    {80, {80, 78, 73, 66, 56}, {0, 15, 30, 44, 56}},
    {90, {90, 88, 83, 74, 63}, {0, 17, 34, 50, 63}},
    {101, {101, 99, 93, 84, 71}, {0, 19, 38, 56, 71}},
    {114, {114, 111, 105, 94, 80}, {0, 22, 43, 63, 80}},
};

constexpr int kq_crunch_ringpoints = 32;
constexpr int kq_crunch_halfring = kq_crunch_ringpoints / 2;
// Radii of family B that tables 6 and 4 walk.
constexpr int kq_crunch_table6maxradius = 71;
constexpr int kq_crunch_table4minradius = 15;
constexpr int kq_crunch_table4maxradius = 114;

// Point k of a ring: the octant point (mirrored across the diagonal in the
// second half of each quarter), turned a quarter k / 8 times towards +dy.
constexpr kq_tcrunchvector kq_crunch_ringpoint(const kq_tcrunchoctant &o, int k)
{
    int j = k % 8;
    int x = j <= 4 ? o.x[j] : o.y[8 - j];
    int y = j <= 4 ? o.y[j] : o.x[8 - j];
    for (int q = 0; q < k / 8; q++) {
        int t = x;
        x = -y;
        y = t;
    }
    return {x, y};
}

constexpr void kq_crunch_push(kq_tcrunchvectortable &t, kq_tcrunchvector v)
{
    if (t.count < kq_crunch_nbvector)
        t.v[t.count] = v;
    t.count++;
}

constexpr bool kq_crunch_ingrid(kq_tcrunchvector v)
{
    return v.dx >= -8 && v.dx <= 7 && v.dy >= -8 && v.dy <= 7;
}

// The 8x8 window lies wholly above the block row or left of the block.
constexpr bool kq_crunch_decodedbefore(kq_tcrunchvector v)
{
    return v.dy <= -8 || v.dx <= -8;
}

constexpr kq_tcrunchvectortable kq_crunch_buildtable1()
{
    kq_tcrunchvectortable t{};
    for (int i = 0; i < kq_crunch_nbvector; i++)
        kq_crunch_push(t, {(i & 15) - 8, (i >> 4) - 8});
    return t;
}

constexpr kq_tcrunchvectortable kq_crunch_buildtable2()
{
    kq_tcrunchvectortable t{};
    for (const kq_tcrunchoctant &o : kq_crunch_familya)
        for (int k = 0; k < kq_crunch_ringpoints; k++) {
            kq_tcrunchvector v = kq_crunch_ringpoint(o, k);
            if (!kq_crunch_ingrid(v))
                kq_crunch_push(t, v);
        }
    return t;
}

constexpr int kq_crunch_nearrows = 8;
constexpr int kq_crunch_nearrow = 9;
constexpr int kq_crunch_farright = 16;
constexpr int kq_crunch_farrow = 2 * kq_crunch_farright + 1;

constexpr kq_tcrunchvectortable kq_crunch_buildtable3()
{
    kq_tcrunchvectortable t{};
    for (int i = 0; i < kq_crunch_nearrows * kq_crunch_nearrow; i++)
        kq_crunch_push(t, {-8 - i % kq_crunch_nearrow, -(i / kq_crunch_nearrow)});
    for (int m = 0; t.count < kq_crunch_nbvector; m++) {
        int j = m % kq_crunch_farrow;
        kq_crunch_push(t, {j <= kq_crunch_farright ? j : kq_crunch_farright - j, -8 - m / kq_crunch_farrow});
    }
    return t;
}

constexpr kq_tcrunchvectortable kq_crunch_table3 = kq_crunch_buildtable3();

constexpr bool kq_crunch_intable3(kq_tcrunchvector v)
{
    for (const kq_tcrunchvector &w : kq_crunch_table3.v)
        if (w.dx == v.dx && w.dy == v.dy)
            return true;
    return false;
}

// Upper half rings (points 16 to 31) of family B within [minradius, maxradius].
constexpr kq_tcrunchvectortable kq_crunch_buildhalfrings(int minradius, int maxradius, bool skiptable3)
{
    kq_tcrunchvectortable t{};
    for (const kq_tcrunchoctant &o : kq_crunch_familyb) {
        if (o.r < minradius || o.r > maxradius)
            continue;
        for (int k = kq_crunch_halfring; k < kq_crunch_ringpoints; k++) {
            kq_tcrunchvector v = kq_crunch_ringpoint(o, k);
            if (kq_crunch_decodedbefore(v) && !(skiptable3 && kq_crunch_intable3(v)))
                kq_crunch_push(t, v);
        }
    }
    return t;
}

constexpr kq_tcrunchvectortable kq_crunch_table1 = kq_crunch_buildtable1();
constexpr kq_tcrunchvectortable kq_crunch_table2 = kq_crunch_buildtable2();
constexpr kq_tcrunchvectortable kq_crunch_table4 =
    kq_crunch_buildhalfrings(kq_crunch_table4minradius, kq_crunch_table4maxradius, true);
constexpr kq_tcrunchvectortable kq_crunch_table6 = kq_crunch_buildhalfrings(0, kq_crunch_table6maxradius, false);

// The lengths of the sequences the tables are cut from.
static_assert(kq_crunch_table2.count == 271);
static_assert(kq_crunch_table4.count == 258);
static_assert(kq_crunch_table6.count == 262);

// ---- frame format ----

constexpr int kq_crunch_block = 8;
constexpr int kq_crunch_quadrant = kq_crunch_block / 2;
constexpr int kq_crunch_blockpixels = kq_crunch_block * kq_crunch_block;
constexpr int kq_crunch_escape = 0xF;
// Extended codes 0xF0 to 0xFF sit at 16 to 31 of the kind tables.
constexpr int kq_crunch_nbkind = 32;
constexpr int kq_crunch_extended = 16;
constexpr int kq_crunch_maxblockdata = 24;

// What a block of each kind does with its data.
enum kq_tvideoform : uint8_t {
    kq_video_formnone,      // the escape itself
    kq_video_formflat,      // one colour
    kq_video_formcells,     // palette index per cell
    kq_video_formcontrol,   // control lines on the odd rows, smoothed down (cl44)
    kq_video_formlines,     // a control line per row (cl48)
    kq_video_formoddrows,   // pixels of the odd rows, smoothed down (cl84)
    kq_video_formneighbour, // gradient from the decoded neighbours (grd1)
    kq_video_formcorners,   // gradient between four corners
    kq_video_formrowramp,   // a ramp colour per row (grd14)
    kq_video_formcolumnramp,
    kq_video_formbits,      // one bit per pixel (2col88)
    kq_video_formstill,     // the reference block in place (sk88)
    kq_video_formcopy,      // whole block displaced
    kq_video_formquadrants, // each quadrant displaced
    kq_video_formoffset,    // displaced, every channel offset
    kq_video_formgain,      // displaced, per-channel gains
};

struct kq_tvideokind {
    uint8_t size;    // data bytes
    uint8_t form;
    uint8_t palette; // 2: two end colours, 4: four colours
    uint8_t columns; // cell grid
    uint8_t rows;
    bool destination; // copies read the picture being decoded
    const kq_tcrunchvector *table;
};

constexpr const kq_tcrunchvector *kq_crunch_t1 = kq_crunch_table1.v;
constexpr const kq_tcrunchvector *kq_crunch_t2 = kq_crunch_table2.v;
constexpr const kq_tcrunchvector *kq_crunch_t3 = kq_crunch_table3.v;
constexpr const kq_tcrunchvector *kq_crunch_t4 = kq_crunch_table4.v;
constexpr const kq_tcrunchvector *kq_crunch_t5 = kq_crunch_table2.v;
constexpr const kq_tcrunchvector *kq_crunch_t6 = kq_crunch_table6.v;

// Codes 0x0 to 0xE, the escape, then the extended codes 0xF0 to 0xFF.
constexpr kq_tvideokind kq_crunch_kinds[kq_crunch_nbkind] = {
    {2, kq_video_formflat, 0, 0, 0, false, nullptr},               // cl11
    {5, kq_video_formcells, 2, 2, 2, false, nullptr},              // cl22
    {6, kq_video_formcells, 2, 2, 4, false, nullptr},              // cl24
    {6, kq_video_formcells, 2, 4, 2, false, nullptr},              // cl42
    {8, kq_video_formcontrol, 2, 0, 0, false, nullptr},            // cl44
    {8, kq_video_formcells, 2, 2, 8, false, nullptr},              // cl28
    {8, kq_video_formcells, 2, 8, 2, false, nullptr},              // cl82
    {2, kq_video_formneighbour, 0, 0, 0, false, nullptr},          // grd1
    {8, kq_video_formcorners, 0, 0, 0, false, nullptr},            // grd4
    {16, kq_video_formlines, 4, 0, 0, false, nullptr},             // cl48
    {16, kq_video_formoddrows, 4, 0, 0, false, nullptr},           // cl84
    {24, kq_video_formcells, 4, 8, 8, false, nullptr},             // cl88
    {0, kq_video_formstill, 0, 0, 0, false, nullptr},              // sk88
    {1, kq_video_formcopy, 0, 0, 0, false, kq_crunch_t1},          // cp88a
    {1, kq_video_formcopy, 0, 0, 0, false, kq_crunch_t2},          // cp88b
    {0, kq_video_formnone, 0, 0, 0, false, nullptr},               // escape
    {4, kq_video_formquadrants, 0, 0, 0, false, kq_crunch_t1},     // cp44a
    {4, kq_video_formquadrants, 0, 0, 0, false, kq_crunch_t5},     // cp44b
    {1, kq_video_formcopy, 0, 0, 0, true, kq_crunch_t3},           // cpi88a
    {1, kq_video_formcopy, 0, 0, 0, true, kq_crunch_t4},           // cpi88b
    {4, kq_video_formquadrants, 0, 0, 0, true, kq_crunch_t3},      // cpi44a
    {4, kq_video_formquadrants, 0, 0, 0, true, kq_crunch_t6},      // cpi44b
    {12, kq_video_formbits, 0, 0, 0, false, nullptr},              // 2col88
    {20, kq_video_formcells, 2, 8, 8, false, nullptr},             // kqtc88
    {8, kq_video_formrowramp, 0, 0, 0, false, nullptr},            // grd14
    {8, kq_video_formcolumnramp, 0, 0, 0, false, nullptr},         // grd41
    {2, kq_video_formoffset, 0, 0, 0, false, kq_crunch_t1},        // cpli88a
    {2, kq_video_formoffset, 0, 0, 0, false, kq_crunch_t2},        // cpli88b
    {3, kq_video_formgain, 0, 0, 0, false, kq_crunch_t1},          // cpcol88a
    {3, kq_video_formgain, 0, 0, 0, false, kq_crunch_t2},          // cpcol88b
    {3, kq_video_formgain, 0, 0, 0, true, kq_crunch_t3},           // cpicol88a
    {3, kq_video_formgain, 0, 0, 0, true, kq_crunch_t4},           // cpicol88b
};

constexpr bool kq_crunch_kindsfit()
{
    for (const kq_tvideokind &k : kq_crunch_kinds)
        if (k.size > kq_crunch_maxblockdata)
            return false;
    return true;
}
static_assert(kq_crunch_kindsfit(), "kq_crunch_getvideosize bounds every block's data");

// Channels widened to 0-255: red, green, blue, alpha.
struct kq_tvideochannels {
    int c[4];
};

// The eight pixels of a block row in one register, for the fast decoder;
// every channel value of a lane formula stays below 65536.
using kq_tvideolanes = uint16_t __attribute__((vector_size(16)));
using kq_tvideosignedlanes = int16_t __attribute__((vector_size(16)));
struct kq_tvideolanechannels {
    kq_tvideolanes c[4];
};

template <int L> struct kq_tvideoformat;

// fieldlow: the lowest bit of every channel of a format whose channels all
// widen by a power of two (alpha 0/255 counts: its field is one bit), so
// that a channel average is the floor average of the fields themselves;
// 0 when one widens otherwise.
template <> struct kq_tvideoformat<8> {
    static constexpr int nbchannel = 3;
    static constexpr uint16_t fieldlow = 0x0821;
    [[gnu::always_inline]] static kq_tvideochannels widen(uint32_t w)
    {
        return {{static_cast<int>((w >> 11) & 31) * 8, static_cast<int>((w >> 5) & 63) * 4,
                 static_cast<int>(w & 31) * 8, 0}};
    }
    [[gnu::always_inline]] static uint16_t pack(const kq_tvideochannels &v)
    {
        return static_cast<uint16_t>((v.c[0] >> 3) << 11 | (v.c[1] >> 2) << 5 | v.c[2] >> 3);
    }
    [[gnu::always_inline]] static kq_tvideolanechannels widen(kq_tvideolanes w)
    {
        return {{((w >> 11) & 31) * 8, ((w >> 5) & 63) * 4, (w & 31) * 8, w & 0}};
    }
    [[gnu::always_inline]] static kq_tvideolanes pack(const kq_tvideolanechannels &v)
    {
        return (v.c[0] >> 3) << 11 | (v.c[1] >> 2) << 5 | v.c[2] >> 3;
    }
};

template <> struct kq_tvideoformat<10> {
    static constexpr int nbchannel = 4;
    static constexpr uint16_t fieldlow = 0x8421;
    [[gnu::always_inline]] static kq_tvideochannels widen(uint32_t w)
    {
        return {{static_cast<int>((w >> 10) & 31) * 8, static_cast<int>((w >> 5) & 31) * 8,
                 static_cast<int>(w & 31) * 8, (w & 0x8000) != 0 ? 255 : 0}};
    }
    [[gnu::always_inline]] static uint16_t pack(const kq_tvideochannels &v)
    {
        return static_cast<uint16_t>((v.c[3] >> 7) << 15 | (v.c[0] >> 3) << 10 | (v.c[1] >> 3) << 5 | v.c[2] >> 3);
    }
    [[gnu::always_inline]] static kq_tvideolanechannels widen(kq_tvideolanes w)
    {
        return {{((w >> 10) & 31) * 8, ((w >> 5) & 31) * 8, (w & 31) * 8, (w >> 15) * 255}};
    }
    [[gnu::always_inline]] static kq_tvideolanes pack(const kq_tvideolanechannels &v)
    {
        return (v.c[3] >> 7) << 15 | (v.c[0] >> 3) << 10 | (v.c[1] >> 3) << 5 | v.c[2] >> 3;
    }
};

template <> struct kq_tvideoformat<12> {
    static constexpr int nbchannel = 4;
    static constexpr uint16_t fieldlow = 0;
    [[gnu::always_inline]] static kq_tvideochannels widen(uint32_t w)
    {
        int a = static_cast<int>(w >> 12) & 15;
        return {{static_cast<int>((w >> 8) & 15) * 16, static_cast<int>((w >> 4) & 15) * 16,
                 static_cast<int>(w & 15) * 16, a * 16 + (a >= 9 ? 15 : 0)}};
    }
    [[gnu::always_inline]] static uint16_t pack(const kq_tvideochannels &v)
    {
        return static_cast<uint16_t>((v.c[3] >> 4) << 12 | (v.c[0] >> 4) << 8 | (v.c[1] >> 4) << 4 | v.c[2] >> 4);
    }
    [[gnu::always_inline]] static kq_tvideolanechannels widen(kq_tvideolanes w)
    {
        kq_tvideolanes a = w >> 12;
        return {{((w >> 8) & 15) * 16, ((w >> 4) & 15) * 16, (w & 15) * 16,
                 a * 16 + (reinterpret_cast<kq_tvideolanes>(a >= 9) & 15)}};
    }
    [[gnu::always_inline]] static kq_tvideolanes pack(const kq_tvideolanechannels &v)
    {
        return (v.c[3] >> 4) << 12 | (v.c[0] >> 4) << 8 | (v.c[1] >> 4) << 4 | v.c[2] >> 4;
    }
};

// One channel operation over every channel of two pixel words.
template <class F, class Op> [[gnu::always_inline]] inline uint16_t kq_video_mix(uint32_t a, uint32_t b, Op op)
{
    kq_tvideochannels x = F::widen(a);
    kq_tvideochannels y = F::widen(b);
    kq_tvideochannels r{};
    for (int i = 0; i < F::nbchannel; i++)
        r.c[i] = op(x.c[i], y.c[i]);
    return F::pack(r);
}

template <class F> [[gnu::always_inline]] inline uint16_t kq_video_avg(uint32_t a, uint32_t b)
{
    return kq_video_mix<F>(a, b, [](int x, int y) { return (x + y) >> 1; });
}

template <class F> [[gnu::always_inline]] inline uint16_t kq_video_third(uint32_t a, uint32_t b)
{
    return kq_video_mix<F>(a, b, [](int x, int y) { return (2 * x + y + 1) / 3; });
}

// Eighths of the way from a to b; no step weighs 4.
constexpr int kq_crunch_lerpweight[8] = {0, 1, 2, 3, 5, 6, 7, 8};

template <class F> [[gnu::always_inline]] inline uint16_t kq_video_lerp(uint32_t a, uint32_t b, int i)
{
    int w = kq_crunch_lerpweight[i];
    return kq_video_mix<F>(a, b, [w](int x, int y) { return ((8 - w) * x + w * y + 7) >> 3; });
}

struct kq_tvideoframe {
    const uint8_t *p;
    size_t left;
    uint32_t code; // current code byte
    int nibbles;   // nibbles of it not used yet
    const uint16_t *reference; // null reads as zeros
    uint16_t *picture;
    int sizex;
    int sizey;
};

// -1 when a new code byte is needed and the stream has ended.
[[maybe_unused]] int kq_video_nibble(kq_tvideoframe &f)
{
    if (f.nibbles == 0) {
        if (f.left == 0)
            return -1;
        f.code = *f.p++;
        f.left--;
        f.nibbles = 2;
    }
    f.nibbles--;
    return static_cast<int>(f.nibbles == 1 ? f.code >> 4 : f.code & 15);
}

// Block data: the caller has checked that the kind's bytes are there.
uint8_t kq_video_byte(kq_tvideoframe &f)
{
    f.left--;
    return *f.p++;
}

// Colour words are stored high byte first.
uint16_t kq_video_word(kq_tvideoframe &f)
{
    uint16_t w = static_cast<uint16_t>(f.p[0] << 8 | f.p[1]);
    f.p += 2;
    f.left -= 2;
    return w;
}

template <class F> [[gnu::always_inline]] inline void kq_video_twoendpoint(kq_tvideoframe &f, uint16_t pal[4])
{
    pal[0] = kq_video_word(f);
    pal[3] = kq_video_word(f);
    pal[1] = kq_video_third<F>(pal[0], pal[3]);
    pal[2] = kq_video_third<F>(pal[3], pal[0]);
}

[[gnu::always_inline]] inline void kq_video_fourcolour(kq_tvideoframe &f, uint16_t pal[4])
{
    for (int i = 0; i < 4; i++)
        pal[i] = kq_video_word(f);
}

int kq_video_index(const uint8_t *bytes, int cell)
{
    return bytes[cell >> 2] >> (6 - 2 * (cell & 3)) & 3;
}

// Cells numbered row by row, four indices per byte.
void kq_video_cells(kq_tvideoframe &f, uint16_t *b, const uint16_t pal[4], int columns, int rows)
{
    uint8_t idx[kq_crunch_blockpixels / 4];
    int nb = columns * rows / 4;
    for (int i = 0; i < nb; i++)
        idx[i] = kq_video_byte(f);
    const int w = kq_crunch_block / columns;
    const int h = kq_crunch_block / rows;
    for (int r = 0, cell = 0; r < rows; r++)
        for (int c = 0; c < columns; c++, cell++) {
            uint16_t colour = pal[kq_video_index(idx, cell)];
            uint16_t *d = b + r * h * f.sizex + c * w;
            for (int y = 0; y < h; y++, d += f.sizex)
                for (int x = 0; x < w; x++)
                    d[x] = colour;
        }
}

// Four values on pixels 1, 3, 5 and 7; pixel 0 repeats pixel 1.
template <class F> void kq_video_controlline(const uint16_t p[4], uint16_t *row)
{
    row[0] = p[0];
    row[1] = p[0];
    for (int k = 1; k < 4; k++) {
        row[2 * k] = kq_video_avg<F>(p[k - 1], p[k]);
        row[2 * k + 1] = p[k];
    }
}

template <class F> void kq_video_indexline(const uint16_t pal[4], uint8_t bits, uint16_t *row)
{
    uint16_t p[4];
    for (int k = 0; k < 4; k++)
        p[k] = pal[bits >> (6 - 2 * k) & 3];
    kq_video_controlline<F>(p, row);
}

// Rows 1, 3, 5 and 7 are set: row 0 repeats row 1, the even rows between
// average their neighbours.
template <class F> void kq_video_smoothdown(uint16_t *b, int stride)
{
    for (int x = 0; x < kq_crunch_block; x++)
        b[x] = b[stride + x];
    for (int y = 2; y < kq_crunch_block; y += 2)
        for (int x = 0; x < kq_crunch_block; x++)
            b[y * stride + x] = kq_video_avg<F>(b[(y - 1) * stride + x], b[(y + 1) * stride + x]);
}

template <class F> void kq_video_gradient(uint16_t *b, int stride, uint16_t tl, uint16_t tr, uint16_t bl, uint16_t br)
{
    constexpr int last = kq_crunch_block - 1;
    b[0] = tl;
    b[last] = tr;
    b[last * stride] = bl;
    b[last * stride + last] = br;
    for (int j = 1; j < last; j++) {
        b[j * stride] = kq_video_lerp<F>(tl, bl, j);
        b[j * stride + last] = kq_video_lerp<F>(tr, br, j);
    }
    for (int j = 0; j <= last; j++) {
        uint16_t *row = b + j * stride;
        for (int i = 1; i < last; i++)
            row[i] = kq_video_lerp<F>(row[0], row[last], i);
    }
}

// grd1 takes the corners it lacks from the decoded neighbours. The top-left
// block has none: its missing corners take the given one, a flat block.
template <class F> void kq_video_neighbourgradient(kq_tvideoframe &f, uint16_t *b, int bx, int by)
{
    const int s = f.sizex;
    constexpr int last = kq_crunch_block - 1;
    uint16_t br = kq_video_word(f);
    uint16_t tl, tr, bl;
    if (bx == 0 && by == 0) {
        tl = tr = bl = br;
    } else if (bx == 0) {
        tl = b[-s];
        tr = b[-s + last];
        bl = kq_video_avg<F>(br, tl);
    } else if (by == 0) {
        tl = b[-1];
        bl = b[last * s - 1];
        tr = kq_video_avg<F>(br, tl);
    } else {
        tl = b[-s - 1];
        tr = b[-s + last];
        bl = b[last * s - 1];
    }
    kq_video_gradient<F>(b, s, tl, tr, bl, br);
}

// Line of eight from p0, p2, p5 and p7.
template <class F> [[gnu::always_inline]] inline void kq_video_ramp(kq_tvideoframe &f, uint16_t p[8])
{
    p[0] = kq_video_word(f);
    p[2] = kq_video_word(f);
    p[5] = kq_video_word(f);
    p[7] = kq_video_word(f);
    p[1] = kq_video_avg<F>(p[0], p[2]);
    p[3] = kq_video_third<F>(p[2], p[5]);
    p[4] = kq_video_third<F>(p[5], p[2]);
    p[6] = kq_video_avg<F>(p[5], p[7]);
}

[[gnu::always_inline]] inline int kq_video_clamp(int v, int lo, int hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

// The size x size window at (x, y) displaced by v, moved back inside the
// picture when a damaged stream points outside it; src null reads zeros.
// adjust(pixel) gives the stored pixel.
template <class Adjust>
void kq_video_copy(const kq_tvideoframe &f, const uint16_t *src, int x, int y, int size, kq_tcrunchvector v,
                   Adjust adjust)
{
    int sx = kq_video_clamp(x + v.dx, 0, f.sizex - size);
    int sy = kq_video_clamp(y + v.dy, 0, f.sizey - size);
    const size_t stride = static_cast<size_t>(f.sizex);
    uint16_t *d = f.picture + static_cast<size_t>(y) * stride + static_cast<size_t>(x);
    for (int j = 0; j < size; j++, d += stride) {
        if (src == nullptr) {
            for (int i = 0; i < size; i++)
                d[i] = adjust(0);
            continue;
        }
        const uint16_t *s = src + static_cast<size_t>(sy + j) * stride + static_cast<size_t>(sx);
        for (int i = 0; i < size; i++)
            d[i] = adjust(s[i]);
    }
}

template <int size>
void kq_video_plaincopy(const kq_tvideoframe &f, const uint16_t *src, int x, int y, kq_tcrunchvector v)
{
    int sx = kq_video_clamp(x + v.dx, 0, f.sizex - size);
    int sy = kq_video_clamp(y + v.dy, 0, f.sizey - size);
    const size_t stride = static_cast<size_t>(f.sizex);
    uint16_t *d = f.picture + static_cast<size_t>(y) * stride + static_cast<size_t>(x);
    for (int j = 0; j < size; j++, d += stride) {
        if (src == nullptr)
            std::memset(d, 0, sizeof(uint16_t) * static_cast<size_t>(size));
        else // a clamped window of the picture itself may overlap the block
            std::memmove(d, src + static_cast<size_t>(sy + j) * stride + static_cast<size_t>(sx),
                         sizeof(uint16_t) * static_cast<size_t>(size));
    }
}

void kq_video_quadrants(kq_tvideoframe &f, const uint16_t *src, int x0, int y0, const kq_tcrunchvector *table)
{
    uint8_t idx[4];
    for (int k = 0; k < 4; k++)
        idx[k] = kq_video_byte(f);
    for (int k = 0; k < 4; k++)
        kq_video_plaincopy<kq_crunch_quadrant>(f, src, x0 + kq_crunch_quadrant * (k & 1),
                                               y0 + (k & 2) * (kq_crunch_quadrant / 2), table[idx[k]]);
}

template <class F>
void kq_video_offsetcopy(kq_tvideoframe &f, int x0, int y0, const kq_tcrunchvector *table)
{
    kq_tcrunchvector v = table[kq_video_byte(f)];
    int o = static_cast<int8_t>(kq_video_byte(f));
    kq_video_copy(f, f.reference, x0, y0, kq_crunch_block, v, [o](uint16_t s) {
        return kq_video_mix<F>(s, 0, [o](int a, int) { return kq_video_clamp(a + o, 0, 255); });
    });
}

template <class F>
void kq_video_gaincopy(kq_tvideoframe &f, const uint16_t *src, int x0, int y0, const kq_tcrunchvector *table)
{
    kq_tcrunchvector v = table[kq_video_byte(f)];
    uint16_t g = kq_video_word(f);
    kq_video_copy(f, src, x0, y0, kq_crunch_block, v, [g](uint16_t s) {
        return kq_video_mix<F>(s, g, [](int a, int b) {
            int r = (a * b) >> 7;
            return r < 255 ? r : 255;
        });
    });
}

template <class F> [[gnu::always_inline]] inline void kq_video_palette(kq_tvideoframe &f, const kq_tvideokind &k,
                                                                       uint16_t pal[4])
{
    if (k.palette == 2)
        kq_video_twoendpoint<F>(f, pal);
    else if (k.palette == 4)
        kq_video_fourcolour(f, pal);
}

template <class F> void kq_video_block(kq_tvideoframe &f, const kq_tvideokind &k, int bx, int by)
{
    const int s = f.sizex;
    const int x0 = kq_crunch_block * bx;
    const int y0 = kq_crunch_block * by;
    uint16_t *b = f.picture + static_cast<size_t>(y0) * static_cast<size_t>(s) + static_cast<size_t>(x0);
    const uint16_t *src = k.destination ? f.picture : f.reference;
    uint16_t pal[8];
    kq_video_palette<F>(f, k, pal);
    switch (k.form) {
    case kq_video_formflat: {
        uint16_t c = kq_video_word(f);
        for (int y = 0; y < kq_crunch_block; y++)
            for (int x = 0; x < kq_crunch_block; x++)
                b[y * s + x] = c;
        break;
    }
    case kq_video_formcells:
        kq_video_cells(f, b, pal, k.columns, k.rows);
        break;
    case kq_video_formcontrol:
        for (int r = 0; r < 4; r++)
            kq_video_indexline<F>(pal, kq_video_byte(f), b + (2 * r + 1) * s);
        kq_video_smoothdown<F>(b, s);
        break;
    case kq_video_formlines:
        for (int y = 0; y < kq_crunch_block; y++)
            kq_video_indexline<F>(pal, kq_video_byte(f), b + y * s);
        break;
    case kq_video_formoddrows:
        for (int r = 0; r < 4; r++) {
            uint8_t idx[2] = {kq_video_byte(f), kq_video_byte(f)};
            for (int x = 0; x < kq_crunch_block; x++)
                b[(2 * r + 1) * s + x] = pal[kq_video_index(idx, x)];
        }
        kq_video_smoothdown<F>(b, s);
        break;
    case kq_video_formneighbour:
        kq_video_neighbourgradient<F>(f, b, bx, by);
        break;
    case kq_video_formcorners: {
        uint16_t tl = kq_video_word(f);
        uint16_t tr = kq_video_word(f);
        uint16_t bl = kq_video_word(f);
        uint16_t br = kq_video_word(f);
        kq_video_gradient<F>(b, s, tl, tr, bl, br);
        break;
    }
    case kq_video_formrowramp:
    case kq_video_formcolumnramp:
        kq_video_ramp<F>(f, pal);
        for (int y = 0; y < kq_crunch_block; y++)
            for (int x = 0; x < kq_crunch_block; x++)
                b[y * s + x] = pal[k.form == kq_video_formrowramp ? y : x];
        break;
    case kq_video_formbits: {
        uint16_t c0 = kq_video_word(f);
        uint16_t c1 = kq_video_word(f);
        for (int y = 0; y < kq_crunch_block; y++) {
            uint8_t bits = kq_video_byte(f);
            for (int x = 0; x < kq_crunch_block; x++)
                b[y * s + x] = (bits >> (7 - x) & 1) != 0 ? c1 : c0;
        }
        break;
    }
    case kq_video_formstill:
        kq_video_plaincopy<kq_crunch_block>(f, f.reference, x0, y0, {0, 0});
        break;
    case kq_video_formcopy:
        kq_video_plaincopy<kq_crunch_block>(f, src, x0, y0, k.table[kq_video_byte(f)]);
        break;
    case kq_video_formquadrants:
        kq_video_quadrants(f, src, x0, y0, k.table);
        break;
    case kq_video_formoffset:
        kq_video_offsetcopy<F>(f, x0, y0, k.table);
        break;
    case kq_video_formgain:
        kq_video_gaincopy<F>(f, src, x0, y0, k.table);
        break;
    default:
        break;
    }
}

} // namespace

#endif
