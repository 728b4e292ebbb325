// The frame encoder: an exhaustive search over the block kinds of the frame
// stream. Every candidate is turned into the bytes it would write and
// rendered as the decoder renders it into the picture the decoder will
// hold, and that rendering is what is measured and what later blocks
// predict from, so the stream decodes to exactly the encoder's picture.
// Copy windows are rendered a row at a time (the decoder's formulas on
// eight pixels at once) only as far as their measure reads, and kinds that
// provably miss the limit are refused early: the search chooses exactly as
// the plain one, only sooner.
#include "kq_crunchpicture.h"

#include "kq_crunch.h"
#include "kq_crunch_local.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include <emmintrin.h>

#include "kq_bitmap.h"
#include "kq_consolprint.h"
#include "kq_dsp.h"
#include "kq_mem.h"
#include "kq_scratchbuffer.h"
#include "kq_str.h"
#include "kq_sys.h"

namespace {

constexpr const char *kq_encode_source = "kq_crunchencode.cpp";
// kq_bitmap_getquality's answer for a candidate beyond the limit.
constexpr int kq_encode_refused = INT_MAX;
constexpr int kq_encode_last = kq_crunch_block - 1;
constexpr int kq_encode_nbvariant = 4;
// cl48 and cl84 pass at this many times the quantization.
constexpr int kq_encode_widelimit = 8;
constexpr int kq_encode_drawall = 255;

// Kind indices of the kind table (extended codes from kq_crunch_extended).
enum kq_tencodekind : int {
    kq_encode_cl11 = 0x0,
    kq_encode_cl22 = 0x1,
    kq_encode_cl24 = 0x2,
    kq_encode_cl42 = 0x3,
    kq_encode_cl44 = 0x4,
    kq_encode_cl28 = 0x5,
    kq_encode_cl82 = 0x6,
    kq_encode_grd1 = 0x7,
    kq_encode_grd4 = 0x8,
    kq_encode_cl48 = 0x9,
    kq_encode_cl84 = 0xA,
    kq_encode_cl88 = 0xB,
    kq_encode_sk88 = 0xC,
    kq_encode_cp88a = 0xD,
    kq_encode_cp88b = 0xE,
    kq_encode_cp44a = kq_crunch_extended + 0x0,
    kq_encode_cp44b = kq_crunch_extended + 0x1,
    kq_encode_cpi88a = kq_crunch_extended + 0x2,
    kq_encode_cpi88b = kq_crunch_extended + 0x3,
    kq_encode_cpi44a = kq_crunch_extended + 0x4,
    kq_encode_cpi44b = kq_crunch_extended + 0x5,
    kq_encode_2col88 = kq_crunch_extended + 0x6,
    kq_encode_kqtc88 = kq_crunch_extended + 0x7,
    kq_encode_grd14 = kq_crunch_extended + 0x8,
    kq_encode_grd41 = kq_crunch_extended + 0x9,
    kq_encode_cpli88a = kq_crunch_extended + 0xA,
    kq_encode_cpli88b = kq_crunch_extended + 0xB,
    kq_encode_cpcol88a = kq_crunch_extended + 0xC,
    kq_encode_cpcol88b = kq_crunch_extended + 0xD,
    kq_encode_cpicol88a = kq_crunch_extended + 0xE,
    kq_encode_cpicol88b = kq_crunch_extended + 0xF,
};

// The statistics line: its labels in order, and each kind's counter (-1:
// none, cl22 is not counted).
constexpr int kq_encode_nbstat = 30;
constexpr const char *kq_encode_labels[kq_encode_nbstat] = {
    "cl11:",     ",cl24:",     ",cl42:",      ",cl44:",      ",cl28:",      ",cl82:",      ",grd1:",   ",grd4:",
    ",cl48:",    ",cl84:",     ",cl88:",      ",sk88:",      ",cp88a:",     ",cp88b:",     ",cp44a:",  ",cp44b:",
    ",cpi88a:",  ",cpi88b:",   ",cpi44a:",    ",cpi44b:",    ",cpli88a:",   ",cpli88b:",   ",cpcol88a:", ",cpcol88b:",
    ",cpicol88a:", ",cpicol88b:", ",2col88:", ",kqtc88:",    ",grd14:",     ",grd41:"};
constexpr int8_t kq_encode_statofkind[kq_crunch_nbkind] = {0,  -1, 1,  2,  3,  4,  5,  6,  7,  8,  9,
                                                           10, 11, 12, 13, -1, 14, 15, 16, 17, 18, 19,
                                                           26, 27, 28, 29, 20, 21, 22, 23, 24, 25};

// How a copy search adjusts the copied pixels.
enum kq_tencodeadjust : int { kq_encode_plain, kq_encode_brightness, kq_encode_gains };

// One link of the copy chain.
struct kq_tencodecopy {
    int kind;
    bool needsq;    // not tried at quantization 0
    bool aftergrd1; // tried when the colour kind is grd1
    bool quadrants;
    int adjust;
};

constexpr kq_tencodecopy kq_encode_chain[] = {
    {kq_encode_cp88a, true, true, false, kq_encode_plain},
    {kq_encode_cp88b, true, true, false, kq_encode_plain},
    {kq_encode_cpi88a, false, true, false, kq_encode_plain},
    {kq_encode_cpi88b, false, true, false, kq_encode_plain},
    {kq_encode_cpli88a, true, false, false, kq_encode_brightness},
    {kq_encode_cpli88b, true, false, false, kq_encode_brightness},
    {kq_encode_cpcol88a, true, false, false, kq_encode_gains},
    {kq_encode_cpcol88b, true, false, false, kq_encode_gains},
    {kq_encode_cpicol88a, false, false, false, kq_encode_gains},
    {kq_encode_cpicol88b, false, false, false, kq_encode_gains},
    {kq_encode_cp44a, true, false, true, kq_encode_plain},
    {kq_encode_cp44b, true, false, true, kq_encode_plain},
    {kq_encode_cpi44a, false, false, true, kq_encode_plain},
    {kq_encode_cpi44b, false, false, true, kq_encode_plain},
};

// Per pixel format: the bit depth its pictures are created with, the
// one the work images are measured in, and the alpha below which a pixel
// of the current picture is cleared to zero (0: none).
template <class F> struct kq_tencodeformat;
// requantise(v): widen(pack(v)) for channels of 0 to 255, without the word.
template <> struct kq_tencodeformat<kq_tvideoformat<8>> {
    static constexpr int sourcebits = 16;
    static constexpr int workbits = 24;
    static constexpr int clearbelow = 0;
    [[gnu::always_inline]] static kq_tvideolanechannels requantise(const kq_tvideolanechannels &v)
    {
        return {{v.c[0] & 0xF8, v.c[1] & 0xFC, v.c[2] & 0xF8, kq_tvideolanes{}}};
    }
};
template <> struct kq_tencodeformat<kq_tvideoformat<10>> {
    static constexpr int sourcebits = 15;
    static constexpr int workbits = 32;
    static constexpr int clearbelow = 128;
    [[gnu::always_inline]] static kq_tvideolanechannels requantise(const kq_tvideolanechannels &v)
    {
        return {{v.c[0] & 0xF8, v.c[1] & 0xF8, v.c[2] & 0xF8, (v.c[3] >> 7) * 255}};
    }
};
template <> struct kq_tencodeformat<kq_tvideoformat<12>> {
    static constexpr int sourcebits = 12;
    static constexpr int workbits = 32;
    static constexpr int clearbelow = 16;
    [[gnu::always_inline]] static kq_tvideolanechannels requantise(const kq_tvideolanechannels &v)
    {
        const kq_tvideolanes a = v.c[3] >> 4;
        return {{v.c[0] & 0xF0, v.c[1] & 0xF0, v.c[2] & 0xF0, a * 16 + (reinterpret_cast<kq_tvideolanes>(a >= 9) & 15)}};
    }
};

// A block's code and data as they would be written.
struct kq_tencodecandidate {
    int kind;
    uint8_t data[kq_crunch_maxblockdata];
};

// A block's pixels and their smoothing by the error measure, a plane per
// channel (r, g, b, a) and a vector per row of eight: every candidate is
// measured, so the measure works on whole rows.
struct kq_tencodeblock {
    kq_tvideolanes px[4][kq_crunch_block];
    kq_tvideolanes smooth[4][kq_crunch_block];
};

[[gnu::always_inline]] inline int kq_encode_abs(int v)
{
    return v < 0 ? -v : v;
}

[[gnu::always_inline]] inline int kq_encode_clamp(int v, int lo, int hi)
{
    return v < lo ? lo : v >= hi ? hi : v;
}

kq_tvideochannels kq_encode_pixel(const kq_tencodeblock &b, int i)
{
    const int y = i / kq_crunch_block, x = i % kq_crunch_block;
    return {{b.px[0][y][x], b.px[1][y][x], b.px[2][y][x], b.px[3][y][x]}};
}

void kq_encode_setpixel(kq_tencodeblock &b, int i, const kq_tvideochannels &p)
{
    const int y = i / kq_crunch_block, x = i % kq_crunch_block;
    for (int c = 0; c < 4; c++)
        b.px[c][y][x] = static_cast<uint16_t>(p.c[c]);
}

// A small picture as kq_bitmap_getpixel reads the encoder's work pictures:
// a, r, g, b per pixel, row by row; without alpha (24 bits) a reads 255.
struct kq_tencodeimage {
    int sizex;
    int sizey;
    bool alpha;
    int px[kq_crunch_blockpixels][4];
};

// Means of the reference's 8 x 8 and 4 x 4 windows, the four (a, r, g, b)
// of a window side by side: a search reads them together.
enum : int { kq_encode_plane8 = 0, kq_encode_plane4 = 1, kq_encode_nbplane = 2 };

// A gains copy's channel for one window mean: the bits of its gain in the
// gains word and the mean it predicts (-1: not known yet).
struct kq_tencodegain {
    uint16_t bits;
    int16_t mean;
};

constexpr int kq_encode_nbvqtable = 8;

struct kq_tencoder {
    int sizex;
    int sizey;
    int nbx; // whole blocks
    int nby;
    int q;
    kq_tbitmap *block1; // the block being coded
    kq_tbitmap *block3; // the reference block in place
    kq_tbitmap *block4; // the copy candidates are measured in b4
    kq_tbitmap *source;
    kq_tbitmap *cmp;
    kq_tbitmap *indexed;
    uint8_t *plane[kq_encode_nbplane];
    uint16_t *picture; // what the decoder holds: coded blocks rendered, the rest current's
    const uint16_t *reference;
    kq_tvideoframe frame;
    int bx;
    int by;
    int x0;
    int y0;
    // Block1, Block2 and Block4 as the measure sees them.
    kq_tencodeblock b1;
    kq_tencodeblock b2;
    kq_tencodeblock b4;
    int avg1[4];                                     // a, r, g, b
    int avgc[4];
    int qm[4][4];
    int cm[4][4];
    uint8_t *out;
    int codepos;
    int nibbles;
    int pos;
    int stat[kq_encode_nbstat];
    kq_tencodeimage image1; // Block1 as the bitmap functions read it
    bool hastwo; // two holds Block1's two colours
    uint16_t two[2];
    bool hasgains; // gains[c][m]: channel c (a, r, g, b) of a window of mean m
    kq_tencodegain gains[4][256];
    bool hastarget; // targetroot: the root of Block1's squared means
    int targetroot;
    kq_tbitmapvqtable *vqblocks[kq_encode_nbvqtable]; // the quantiser's input, by number of pixels
    kq_tbitmapvqtable *vqcodebook;
    // Each vector of a copy kind as a pixel offset (64 bits: a wide picture's
    // rows apart overflow an int), a scratch buffer.
    ptrdiff_t (*voffset)[kq_crunch_nbvector];
};

// Counted over one call for kq_crunch_getsearchcount.
kq_tcrunchsearchcount kq_encode_searchcount = {0, 0};

// ---- pixels and measures ----

void kq_encode_putword(uint8_t *p, uint16_t w)
{
    p[0] = static_cast<uint8_t>(w >> 8);
    p[1] = static_cast<uint8_t>(w & 0xFF);
}

template <class F> uint16_t kq_encode_word(const kq_tvideochannels &c) { return F::pack(c); }

template <class F> uint16_t kq_encode_wordofentry(kq_tbitmap *bitmap, int index)
{
    int a = 0, r = 0, g = 0, b = 0;
    kq_bitmap_getpalette(bitmap, index, &a, &r, &g, &b);
    return F::pack(kq_tvideochannels{{r, g, b, a}});
}

template <class F> kq_tvideochannels kq_encode_widen(uint16_t w)
{
    kq_tvideochannels c = F::widen(w);
    if (F::nbchannel == 3)
        c.c[3] = kq_encode_drawall;
    return c;
}

// The smoothing of the packing error measure (kq_bitmap_getquality): per
// channel the 1-2-1 kernel across, then down, edges repeated, over 16.
// Smoothing sums stay below 4 * 4 * 255: sixteen bits hold them.
void kq_encode_smooth(kq_tencodeblock &b)
{
    constexpr int n = kq_crunch_block;
    // The lanes moved by one are whole-register byte shifts; the edge lanes
    // repeat their own pixel.
    constexpr kq_tvideolanes edge = {0xFFFF, 0, 0, 0, 0, 0, 0, 0xFFFF};
    const kq_tvideolanes zero{};
    for (int c = 0; c < 4; c++) {
        kq_tvideolanes across[n];
        for (int y = 0; y < n; y++) {
            const kq_tvideolanes m = b.px[c][y];
            across[y] = __builtin_shufflevector(m, zero, 8, 0, 1, 2, 3, 4, 5, 6) + (m << 1) + (m & edge) +
                        __builtin_shufflevector(m, zero, 1, 2, 3, 4, 5, 6, 7, 8);
        }
        b.smooth[c][0] = (across[0] + (across[0] << 1) + across[1]) >> 4;
        for (int y = 1; y < n - 1; y++)
            b.smooth[c][y] = (across[y - 1] + (across[y] << 1) + across[y + 1]) >> 4;
        b.smooth[c][n - 1] = (across[n - 2] + (across[n - 1] << 1) + across[n - 1]) >> 4;
    }
}

// Unsigned lanes through SSE2's saturating steps: a - b saturated is
// a - b where a > b and 0 elsewhere.
[[gnu::always_inline]] inline __m128i kq_encode_m128(kq_tvideolanes v)
{
    return reinterpret_cast<__m128i>(v);
}

[[gnu::always_inline]] inline kq_tvideolanes kq_encode_lanes(__m128i v)
{
    return reinterpret_cast<kq_tvideolanes>(v);
}

[[gnu::always_inline]] inline kq_tvideolanes kq_encode_absdiff(kq_tvideolanes a, kq_tvideolanes b)
{
    const __m128i x = kq_encode_m128(a), y = kq_encode_m128(b);
    return kq_encode_lanes(_mm_or_si128(_mm_subs_epu16(x, y), _mm_subs_epu16(y, x)));
}

// True when a lane of e is above the same lane of cap.
[[gnu::always_inline]] inline bool kq_encode_above(kq_tvideolanes e, kq_tvideolanes cap)
{
    const __m128i over = _mm_subs_epu16(kq_encode_m128(e), kq_encode_m128(cap));
    return _mm_movemask_epi8(_mm_cmpeq_epi16(over, _mm_setzero_si128())) != 0xFFFF;
}

[[gnu::always_inline]] inline kq_tvideolanes kq_encode_max(kq_tvideolanes a, kq_tvideolanes b)
{
    const __m128i y = kq_encode_m128(b);
    return kq_encode_lanes(_mm_adds_epu16(_mm_subs_epu16(kq_encode_m128(a), y), y));
}

// The largest four-channel difference a pixel can have.
constexpr int kq_encode_maxerror = 4 * 255;

// kq_bitmap_getquality of two blocks: the largest four-channel sum of
// differences of the smoothed pixels, kq_encode_refused past the limit.
int kq_encode_quality(const kq_tencodeblock &a, const kq_tencodeblock &b, int limit)
{
    if (limit < 0)
        return kq_encode_refused;
    const uint16_t c = static_cast<uint16_t>(limit < kq_encode_maxerror ? limit : kq_encode_maxerror);
    const kq_tvideolanes cap = {c, c, c, c, c, c, c, c};
    kq_tvideolanes worst{};
    for (int y = 0; y < kq_crunch_block; y++) {
        const kq_tvideolanes e = kq_encode_absdiff(a.smooth[0][y], b.smooth[0][y]) +
                                 kq_encode_absdiff(a.smooth[1][y], b.smooth[1][y]) +
                                 kq_encode_absdiff(a.smooth[2][y], b.smooth[2][y]) +
                                 kq_encode_absdiff(a.smooth[3][y], b.smooth[3][y]);
        if (kq_encode_above(e, cap))
            return kq_encode_refused;
        worst = kq_encode_max(e, worst);
    }
    int w = 0;
    for (int x = 0; x < kq_crunch_block; x++)
        w = worst[x] > w ? worst[x] : w;
    return w;
}

// Means a, r, g, b (kq_bitmap_getaveragecolor's order).
void kq_encode_average(const kq_tencodeblock &b, int m[4])
{
    int s[4] = {0, 0, 0, 0};
    for (int c = 0; c < 4; c++) {
        kq_tvideolanes t{};
        for (int y = 0; y < kq_crunch_block; y++)
            t += b.px[c][y];
        for (int x = 0; x < kq_crunch_block; x++)
            s[c] += t[x];
    }
    m[0] = s[3] / kq_crunch_blockpixels;
    for (int c = 0; c < 3; c++)
        m[c + 1] = s[c] / kq_crunch_blockpixels;
}

// The 8 x 8 pixels of the decoder's picture at the block.
template <class F> void kq_encode_frompicture(const kq_tencoder &e, kq_tencodeblock &b)
{
    const uint16_t *p = e.picture + static_cast<size_t>(e.y0) * static_cast<size_t>(e.sizex) +
                        static_cast<size_t>(e.x0);
    for (int y = 0; y < kq_crunch_block; y++) {
        kq_tvideolanes w;
        std::memcpy(&w, p + static_cast<size_t>(y) * static_cast<size_t>(e.sizex), sizeof w);
        const kq_tvideolanechannels c = F::widen(w);
        for (int n = 0; n < 3; n++)
            b.px[n][y] = c.c[n];
        b.px[3][y] = F::nbchannel == 3 ? kq_tvideolanes{} + kq_encode_drawall : c.c[3];
    }
    kq_encode_smooth(b);
}

void kq_encode_fromimage(kq_tbitmap *image, kq_tencodeblock &b)
{
    // The work blocks' bytes as kq_bitmap_getpixel reads them: a, r, g, b,
    // or r, g, b with alpha 255.
    const int bytes = image->bitpixel / 8;
    if (image->crunch == kq_bitmap_crunchraw && image->picture != nullptr && (bytes == 3 || bytes == 4) &&
        image->sizex == kq_crunch_block && image->sizey == kq_crunch_block &&
        image->size >= kq_crunch_blockpixels * bytes) {
        for (int i = 0; i < kq_crunch_blockpixels; i++) {
            const uint8_t *p = image->picture + i * bytes;
            if (bytes == 4)
                kq_encode_setpixel(b, i, {{p[1], p[2], p[3], p[0]}});
            else
                kq_encode_setpixel(b, i, {{p[0], p[1], p[2], 255}});
        }
        kq_encode_smooth(b);
        return;
    }
    for (int y = 0; y < kq_crunch_block; y++)
        for (int x = 0; x < kq_crunch_block; x++) {
            int a = 0, r = 0, g = 0, bl = 0;
            kq_bitmap_getpixel(image, x, y, &a, &r, &g, &bl);
            kq_encode_setpixel(b, y * kq_crunch_block + x, {{r, g, bl, a}});
        }
    kq_encode_smooth(b);
}

// The decoder's rendering of a candidate, into its picture and into b.
template <class F> void kq_encode_render(kq_tencoder &e, const kq_tencodecandidate &c, kq_tencodeblock &b)
{
    const kq_tvideokind &k = kq_crunch_kinds[c.kind];
    e.frame.p = c.data;
    e.frame.left = k.size;
    kq_video_block<F>(e.frame, k, e.bx, e.by);
    kq_encode_frompicture<F>(e, b);
}

int kq_encode_meandistance(const int a[4], const int b[4])
{
    int d = 0;
    for (int c = 0; c < 4; c++)
        d += kq_encode_abs(a[c] - b[c]);
    return d;
}

// The acceptance test: the candidate's error, or kq_encode_refused.
int kq_encode_measure(const kq_tencoder &e, const kq_tencodeblock &candidate, int limit)
{
    int m[4];
    kq_encode_average(candidate, m);
    if (kq_encode_meandistance(m, e.avg1) > limit)
        return kq_encode_refused;
    return kq_encode_quality(candidate, e.b1, limit);
}

// Renders into Block2 and measures.
template <class F> int kq_encode_try(kq_tencoder &e, const kq_tencodecandidate &c, int limit)
{
    kq_encode_render<F>(e, c, e.b2);
    return kq_encode_measure(e, e.b2, limit);
}

kq_tvideochannels kq_encode_at(const kq_tencoder &e, int x, int y)
{
    x = kq_encode_clamp(x, 0, kq_encode_last);
    y = kq_encode_clamp(y, 0, kq_encode_last);
    return kq_encode_pixel(e.b1, y * kq_crunch_block + x);
}

// Truncating mean of the n x n pixels of Block1 at (x, y).
kq_tvideochannels kq_encode_mean(const kq_tencoder &e, int x, int y, int n)
{
    kq_tvideochannels s{};
    for (int j = 0; j < n; j++)
        for (int i = 0; i < n; i++)
            for (int c = 0; c < 4; c++)
                s.c[c] += kq_encode_at(e, x + i, y + j).c[c];
    for (int &v : s.c)
        v /= n * n;
    return s;
}

// The 1-2-1 weighted mean of the 3 x 3 pixels around (x, y), edges repeated.
kq_tvideochannels kq_encode_weighted(const kq_tencoder &e, int x, int y)
{
    static constexpr int w[3] = {1, 2, 1};
    kq_tvideochannels s{};
    for (int j = -1; j <= 1; j++)
        for (int i = -1; i <= 1; i++)
            for (int c = 0; c < 4; c++)
                s.c[c] += w[i + 1] * w[j + 1] * kq_encode_at(e, x + i, y + j).c[c];
    for (int &v : s.c)
        v >>= 4;
    return s;
}

// [i0, i1, i2, i3], the first index in the top bits.
uint8_t kq_encode_indexbyte(const int i[4])
{
    return static_cast<uint8_t>((i[0] & 3) << 6 | (i[1] & 3) << 4 | (i[2] & 3) << 2 | (i[3] & 3));
}

int kq_encode_index(kq_tbitmap *indexed, int x, int y)
{
    if (indexed->bitpixel == 8 && indexed->crunch == kq_bitmap_crunchraw && indexed->picture != nullptr &&
        indexed->palette != nullptr &&
        x >= 0 && y >= 0 && x < indexed->sizex && y < indexed->sizey && indexed->size >= indexed->sizex * indexed->sizey)
        return indexed->picture[y * indexed->sizex + x] & 3;
    return kq_bitmap_getrawpixel(indexed, x, y) & 3;
}

// Indexed made a fresh 8 x 8 palette image (the colour kinds reshape it).
void kq_encode_resetindexed(kq_tencoder &e)
{
    if (e.indexed->sizex == kq_crunch_block && e.indexed->sizey == kq_crunch_block && e.indexed->bitpixel == 8)
        return;
    kq_bitmap_free(e.indexed);
    e.indexed = kq_bitmap_create("Indexed", kq_crunch_block, kq_crunch_block, 8);
}

// Indexed made a fresh 8-bit palette image of the size, as
// kq_bitmap_limitcolor leaves a picture: the dithering writes every pixel.
void kq_encode_indexedof(kq_tencoder &e, int sizex, int sizey)
{
    if (e.indexed->sizex == sizex && e.indexed->sizey == sizey && e.indexed->bitpixel == 8 &&
        e.indexed->palette != nullptr)
        return;
    kq_bitmap_free(e.indexed);
    e.indexed = kq_bitmap_create("Indexed", sizex, sizey, 8);
}

// Block1's two colours, quantised once per block for 2col88 and kqtc88.
template <class F> void kq_encode_blocktwo(kq_tencoder &e, uint16_t w[2])
{
    if (!e.hastwo) {
        kq_encode_train<F>(e, e.image1, 2, e.two);
        e.hastwo = true;
    }
    w[0] = e.two[0];
    w[1] = e.two[1];
}

// Indexed's palette: the colours the decoder shows for the words, entry i
// repeating entry i mod n, so a nearest-colour search answers below n.
template <class F> void kq_encode_setpalette(kq_tbitmap *indexed, const uint16_t *words, int n)
{
    for (int i = 0; i < n && i < kq_bitmap_nbcolor; i++) {
        kq_tvideochannels c = kq_encode_widen<F>(words[i]);
        kq_bitmap_setpalette(indexed, i, c.c[3], c.c[0], c.c[1], c.c[2]);
    }
    // The other entries and their 16-bit shadows repeat the first n.
    uint8_t *pal = indexed->palette;
    if (pal == nullptr)
        return;
    for (int i = n; i < kq_bitmap_nbcolor; i++) {
        std::memcpy(pal + kq_bitmap_entrysize * i, pal + kq_bitmap_entrysize * (i - n), kq_bitmap_entrysize);
        std::memcpy(pal + kq_bitmap_tablesize + 2 * i, pal + kq_bitmap_tablesize + 2 * (i - n), 2);
    }
}

kq_tencodeimage kq_encode_block1image(const kq_tencoder &e, bool alpha)
{
    kq_tencodeimage m;
    m.sizex = kq_crunch_block;
    m.sizey = kq_crunch_block;
    m.alpha = alpha;
    for (int i = 0; i < kq_crunch_blockpixels; i++) {
        const kq_tvideochannels p = kq_encode_pixel(e.b1, i);
        m.px[i][0] = p.c[3];
        m.px[i][1] = p.c[0];
        m.px[i][2] = p.c[1];
        m.px[i][3] = p.c[2];
    }
    return m;
}

// Interpolation weights below this take the left pixel as it is.
constexpr float kq_encode_minweight = 0.00390625f;

// One direction of kq_bitmap_changesize: each output pixel from `from`
// pixels at a stride, boxes when shrinking, linear when enlarging, in the
// same float steps.
void kq_encode_resizeline(const int (*in)[4], int from, int stride, int (*out)[4], int to, int outstride)
{
    if (to < from && from % to == 0) {
        // A whole ratio: the float steps give boxes of k from c * k exactly.
        const int k = from / to;
        for (int c = 0; c < to; c++) {
            int sum[4] = {0, 0, 0, 0};
            for (int i = 0; i < k; i++) {
                const int *p = in[(c * k + i) * stride];
                for (int ch = 0; ch < 4; ch++)
                    sum[ch] += p[ch];
            }
            int *o = out[c * outstride];
            for (int ch = 0; ch < 4; ch++)
                o[ch] = k > 1 ? sum[ch] / k : sum[ch];
        }
        return;
    }
    const float ratio = static_cast<float>(from) / static_cast<float>(to);
    auto at = [&](int i) -> const int * { return in[(i < from ? i : from - 1) * stride]; };
    for (int c = 0; c < to; c++) {
        int *o = out[c * outstride];
        if (to < from) {
            int s = static_cast<int>(static_cast<float>(c) * ratio);
            int e = static_cast<int>(static_cast<float>(c + 1) * ratio) - 1;
            int k = e - s + 1;
            if (k <= 0)
                k = 1;
            for (int ch = 0; ch < 4; ch++) {
                int sum = 0;
                for (int i = 0; i < k; i++)
                    sum += at(s + i)[ch];
                o[ch] = k > 1 ? sum / k : sum;
            }
        } else {
            float p = static_cast<float>(c) * ratio;
            int i = static_cast<int>(p);
            float f = p - static_cast<float>(i);
            const int *p0 = at(i);
            const int *p1 = at(i + 1);
            for (int ch = 0; ch < 4; ch++)
                o[ch] = f >= kq_encode_minweight
                            ? static_cast<int>(static_cast<float>(p1[ch] - p0[ch]) * f + static_cast<float>(p0[ch]))
                            : p0[ch];
        }
    }
}

// kq_bitmap_changesize of the picture (sides up to 8): across, then down,
// then stored in its own depth again (without alpha a reads 255).
kq_tencodeimage kq_encode_changesize(const kq_tencodeimage &in, int sizex, int sizey)
{
    if (sizex == in.sizex && sizey == in.sizey)
        return in;
    const int w0 = in.sizex, h0 = in.sizey;
    int across[kq_crunch_blockpixels][4];
    const int (*t)[4] = in.px;
    if (sizex != w0) {
        for (int y = 0; y < h0; y++)
            kq_encode_resizeline(in.px + y * w0, w0, 1, across + y * sizex, sizex, 1);
        t = across;
    }
    kq_tencodeimage out;
    out.sizex = sizex;
    out.sizey = sizey;
    out.alpha = in.alpha;
    if (sizey != h0) {
        for (int x = 0; x < sizex; x++)
            kq_encode_resizeline(t + x, h0, sizex, out.px + x, sizey, sizex);
    } else {
        std::memcpy(out.px, t, sizeof(int[4]) * static_cast<size_t>(sizex * sizey));
    }
    for (int i = 0; i < sizex * sizey; i++) {
        for (int ch = 0; ch < 4; ch++)
            out.px[i][ch] &= 255;
        if (!in.alpha)
            out.px[i][0] = 255;
    }
    return out;
}

// kq_bitmap_fastchangesize: the nearest pixel, by 8-bit fixed steps.
kq_tencodeimage kq_encode_fastchangesize(const kq_tencodeimage &in, int sizex, int sizey)
{
    if (sizex == in.sizex && sizey == in.sizey)
        return in;
    kq_tencodeimage out;
    out.sizex = sizex;
    out.sizey = sizey;
    out.alpha = in.alpha;
    const int64_t sx = static_cast<int64_t>(in.sizex) * 256 / sizex;
    const int64_t sy = static_cast<int64_t>(in.sizey) * 256 / sizey;
    for (int y = 0; y < sizey; y++)
        for (int x = 0; x < sizex; x++)
            std::memcpy(out.px[y * sizex + x], in.px[((y * sy) >> 8) * in.sizex + ((x * sx) >> 8)], sizeof(int[4]));
    return out;
}

// The words of the first n palette entries kq_bitmap_limitcolor gives the
// picture: the same quantiser over the same pixels, without the indexed
// picture and the 256 entries nobody reads. The quantiser reads the
// colour of each block and rebuilds the codebook: the tables are kept for
// the frame, one per number of pixels.
template <class F> void kq_encode_train(kq_tencoder &e, const kq_tencodeimage &m, int n, uint16_t *w)
{
    const int count = m.sizex * m.sizey;
    kq_tbitmapvqtable *blocks = nullptr;
    for (int t = 0; t < kq_encode_nbvqtable && blocks == nullptr; t++) {
        if (e.vqblocks[t] == nullptr) {
            e.vqblocks[t] = kq_bitmap_newvqtable(1);
            kq_bitmap_addvqblock(e.vqblocks[t], count);
        }
        if (kq_bitmap_getvqnbblock(e.vqblocks[t]) == count)
            blocks = e.vqblocks[t];
    }
    bool kept = blocks != nullptr;
    if (!kept) {
        blocks = kq_bitmap_newvqtable(1);
        kq_bitmap_addvqblock(blocks, count);
    }
    if (e.vqcodebook == nullptr)
        e.vqcodebook = kq_bitmap_newvqtable(1);
    kq_tbitmapvqtable *codebook = e.vqcodebook;
    for (int i = 0; i < count; i++)
        kq_bitmap_setvqcolor(blocks, i, 0, 0, m.px[i][0], m.px[i][1], m.px[i][2], m.px[i][3]);
    kq_bitmap_generatevq(blocks, codebook, n);
    for (int j = 0; j < n; j++) {
        int a = 0, r = 0, g = 0, bl = 0;
        kq_bitmap_getvqcolor(codebook, j, 0, 0, &a, &r, &g, &bl);
        w[j] = F::pack(kq_tvideochannels{{r, g, bl, a}});
    }
    if (!kept)
        kq_bitmap_freevqtable(blocks);
}

// kq_bitmap_dither into an 8-bit picture whose palette repeats its first n
// entries. The draw code's nearest-colour search takes the first entry of
// least distance, always one of those n, so only they are searched; the
// error diffusion is the same step for step. Pictures of other kinds, or
// a palette that does not repeat, go through kq_bitmap_dither.
void kq_encode_dither(kq_tbitmap *target, const kq_tencodeimage &source, int n)
{
    const int w = target->sizex, h = target->sizey;
    const uint8_t *pal = target->palette;
    if (target->bitpixel != 8 || target->crunch != kq_bitmap_crunchraw || pal == nullptr ||
        target->picture == nullptr || source.sizex != w || source.sizey != h || target->size < w * h || n <= 0 ||
        n > kq_bitmap_nbcolor ||
        std::memcmp(pal, pal + kq_bitmap_entrysize * n,
                    static_cast<size_t>(kq_bitmap_entrysize * (kq_bitmap_nbcolor - n))) != 0) {
        kq_tbitmap *b = kq_bitmap_create("Dither", source.sizex, source.sizey, source.alpha ? 32 : 24);
        for (int i = 0; i < source.sizex * source.sizey; i++)
            kq_bitmap_setpixel(b, i % source.sizex, i / source.sizex, source.px[i][0], source.px[i][1],
                               source.px[i][2], source.px[i][3]);
        kq_bitmap_dither(target, b);
        kq_bitmap_free(b);
        return;
    }
    // Sixteen-bit lanes a, r, g, b per pixel: every value stays within
    // -255 to 7 * 255. A pixel is not read again once chosen, as every
    // neighbour taking its error comes later.
    int16_t work[kq_crunch_blockpixels][4];
    for (int i = 0; i < w * h; i++)
        for (int c = 0; c < 4; c++)
            work[i][c] = static_cast<int16_t>(source.px[i][c]);
    const int pairs = (n + 1) / 2;
    __m128i entries[kq_bitmap_nbcolor / 2];
    for (int j = 0; j < pairs; j++) {
        int16_t two[8];
        for (int c = 0; c < 8; c++)
            two[c] = pal[kq_bitmap_entrysize * (2 * j + c / 4 < n ? 2 * j + c / 4 : 0) + c % 4];
        std::memcpy(&entries[j], two, sizeof two);
    }
    const __m128i colour = _mm_set_epi16(0, 0, 0, 0, -1, -1, -1, 0);
    const __m128i zero = _mm_setzero_si128();
    const __m128i top = _mm_set1_epi16(255);
    static constexpr int neighbour[4][3] = {{1, 0, 7}, {-1, 1, 3}, {0, 1, 5}, {1, 1, 1}};
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(work[y * w + x]));
            const __m128i vv = _mm_unpacklo_epi64(v, v);
            int best = 0;
            int bestd = INT_MAX;
            for (int j = 0; j < pairs; j++) {
                const __m128i d = _mm_sub_epi16(vv, entries[j]);
                __m128i m = _mm_madd_epi16(d, d);
                m = _mm_add_epi32(m, _mm_shuffle_epi32(m, 0xB1));
                const int d0 = _mm_cvtsi128_si32(m);
                const int d1 = _mm_cvtsi128_si32(_mm_shuffle_epi32(m, 0x02));
                if (d0 < bestd) {
                    bestd = d0;
                    best = 2 * j;
                }
                if (2 * j + 1 < n && d1 < bestd) {
                    bestd = d1;
                    best = 2 * j + 1;
                }
            }
            target->picture[y * w + x] = static_cast<uint8_t>(best);
            const uint8_t *sp = pal + kq_bitmap_entrysize * best;
            const __m128i sv = _mm_set_epi16(0, 0, 0, 0, sp[3], sp[2], sp[1], sp[0]);
            const __m128i e = _mm_sub_epi16(v, sv);
            for (const auto &nb : neighbour) {
                const int nx = x + nb[0], ny = y + nb[1];
                if (nx < 0 || nx >= w || ny >= h)
                    continue;
                int16_t *p = work[ny * w + nx];
                const __m128i pv = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(p));
                // e * weight / 16, the quotient truncated towards zero.
                const __m128i t = _mm_mullo_epi16(e, _mm_set1_epi16(static_cast<int16_t>(nb[2])));
                const __m128i q = _mm_srai_epi16(_mm_add_epi16(t, _mm_and_si128(_mm_srai_epi16(t, 15), _mm_set1_epi16(15))), 4);
                const __m128i r = _mm_min_epi16(_mm_max_epi16(_mm_add_epi16(pv, q), zero), top);
                _mm_storel_epi64(reinterpret_cast<__m128i *>(p),
                                 _mm_or_si128(_mm_and_si128(colour, r), _mm_andnot_si128(colour, pv)));
            }
        }
}

// The decoder's two-endpoint palette of two words.
template <class F> void kq_encode_twoendpoint(uint16_t w0, uint16_t w1, uint16_t pal[4])
{
    pal[0] = w0;
    pal[1] = kq_video_third<F>(w0, w1);
    pal[2] = kq_video_third<F>(w1, w0);
    pal[3] = w1;
}

// ---- colour kinds ----

template <class F> bool kq_encode_flat(kq_tencoder &e, kq_tencodecandidate &c)
{
    kq_tvideochannels m{};
    for (int i = 0; i < kq_crunch_blockpixels; i++) {
        const kq_tvideochannels p = kq_encode_pixel(e.b1, i);
        for (int k = 0; k < 4; k++)
            m.c[k] += p.c[k];
    }
    for (int &v : m.c)
        v >>= 6;
    c.kind = kq_encode_cl11;
    kq_encode_putword(c.data, kq_encode_word<F>(m));
    return kq_encode_try<F>(e, c, e.q) != kq_encode_refused;
}

// The variant of least error (the lower one on ties), left in Block2.
template <class F> bool kq_encode_bestvariant(kq_tencoder &e, kq_tencodecandidate &c,
                                              const kq_tencodecandidate (&variant)[kq_encode_nbvariant])
{
    int best = kq_encode_refused;
    int chosen = -1;
    for (int v = 0; v < kq_encode_nbvariant; v++) {
        int err = kq_encode_try<F>(e, variant[v], e.q);
        if (err < best) {
            best = err;
            chosen = v;
        }
    }
    if (chosen < 0)
        return false;
    c = variant[chosen];
    kq_encode_render<F>(e, c, e.b2);
    return true;
}

template <class F> bool kq_encode_neighbour(kq_tencoder &e, kq_tencodecandidate &c)
{
    // The top-left block has no decoded neighbours.
    if (e.bx == 0 && e.by == 0)
        return false;
    const kq_tvideochannels br[kq_encode_nbvariant] = {kq_encode_at(e, kq_encode_last, kq_encode_last),
                                                       kq_encode_mean(e, 6, 6, 2), kq_encode_mean(e, 4, 4, 4),
                                                       kq_encode_weighted(e, 6, 6)};
    kq_tencodecandidate variant[kq_encode_nbvariant];
    for (int v = 0; v < kq_encode_nbvariant; v++) {
        variant[v].kind = kq_encode_grd1;
        kq_encode_putword(variant[v].data, kq_encode_word<F>(br[v]));
    }
    return kq_encode_bestvariant<F>(e, c, variant);
}

template <class F> bool kq_encode_corners(kq_tencoder &e, kq_tencodecandidate &c)
{
    static constexpr int corner[4][2] = {{0, 0}, {kq_encode_last, 0}, {0, kq_encode_last},
                                         {kq_encode_last, kq_encode_last}};
    kq_tencodecandidate variant[kq_encode_nbvariant];
    for (int v = 0; v < kq_encode_nbvariant; v++) {
        variant[v].kind = kq_encode_grd4;
        for (int k = 0; k < 4; k++) {
            int x = corner[k][0], y = corner[k][1];
            kq_tvideochannels p;
            if (v == 0)
                p = kq_encode_at(e, x, y);
            else if (v == 1)
                p = kq_encode_mean(e, x == 0 ? 0 : 6, y == 0 ? 0 : 6, 2);
            else if (v == 2)
                p = kq_encode_mean(e, x == 0 ? 0 : 4, y == 0 ? 0 : 4, 4);
            else // centred one pixel inside at the bottom and right
                p = kq_encode_weighted(e, x == 0 ? 0 : 6, y == 0 ? 0 : 6);
            kq_encode_putword(variant[v].data + 2 * k, kq_encode_word<F>(p));
        }
    }
    return kq_encode_bestvariant<F>(e, c, variant);
}

// cl22 to cl82: two endpoints from the cells' means, one index per cell
// (the index of the cell's top-left pixel after dithering).
// A candidate constant over the cells of a grid (a row or a column are
// cells too) smooths to the same value at two pixels whose 3 x 3
// neighbourhoods, edges repeated, cover the same cells. Its errors there
// sum to at least the four-channel distance of Block1's smoothed pixels,
// so a distance above twice the limit refuses it whatever its colours: the
// search for them is left out. The pairs of such pixels of each grid
// (columns and rows 1, 2, 4 or 8) are listed once.
struct kq_tencodepairs {
    bool ready;
    int count;
    uint8_t pair[kq_crunch_blockpixels * (kq_crunch_blockpixels - 1) / 2][2];
};
kq_tencodepairs kq_encode_gridpairs[4][4];

int kq_encode_log2(int v)
{
    return v >= 8 ? 3 : v >= 4 ? 2 : v >= 2 ? 1 : 0;
}

const kq_tencodepairs &kq_encode_pairsof(int columns, int rows)
{
    kq_tencodepairs &t = kq_encode_gridpairs[kq_encode_log2(columns)][kq_encode_log2(rows)];
    if (t.ready)
        return t;
    int signature[kq_crunch_blockpixels][9];
    for (int y = 0; y < kq_crunch_block; y++)
        for (int x = 0; x < kq_crunch_block; x++)
            for (int n = 0; n < 9; n++) {
                const int cx = kq_encode_clamp(x + n % 3 - 1, 0, kq_encode_last);
                const int cy = kq_encode_clamp(y + n / 3 - 1, 0, kq_encode_last);
                signature[y * kq_crunch_block + x][n] =
                    cy / (kq_crunch_block / rows) * columns + cx / (kq_crunch_block / columns);
            }
    t.count = 0;
    for (int i = 0; i < kq_crunch_blockpixels; i++)
        for (int j = i + 1; j < kq_crunch_blockpixels; j++)
            if (std::memcmp(signature[i], signature[j], sizeof signature[i]) == 0) {
                t.pair[t.count][0] = static_cast<uint8_t>(i);
                t.pair[t.count][1] = static_cast<uint8_t>(j);
                t.count++;
            }
    t.ready = true;
    return t;
}

bool kq_encode_cannotpass(const kq_tencoder &e, int limit, int columns, int rows)
{
    if (limit < 0)
        return true;
    if (limit >= kq_encode_maxerror)
        return false;
    const kq_tencodepairs &t = kq_encode_pairsof(columns, rows);
    const uint16_t *sm[4];
    for (int ch = 0; ch < 4; ch++)
        sm[ch] = reinterpret_cast<const uint16_t *>(e.b1.smooth[ch]);
    for (int n = 0; n < t.count; n++) {
        const int i = t.pair[n][0], j = t.pair[n][1];
        int d = 0;
        for (int ch = 0; ch < 4; ch++)
            d += kq_encode_abs(sm[ch][i] - sm[ch][j]);
        if (d > 2 * limit)
            return true;
    }
    return false;
}

template <class F> bool kq_encode_cells(kq_tencoder &e, kq_tencodecandidate &c, int kind)
{
    const kq_tvideokind &k = kq_crunch_kinds[kind];
    const int columns = k.form == kq_video_formcontrol ? 4 : k.columns;
    const int rows = k.form == kq_video_formcontrol ? 4 : k.rows;
    if (k.form == kq_video_formcells && kq_encode_cannotpass(e, e.q, columns, rows))
        return false;
    // Block1 shrunk to the cells gives the endpoints, enlarged again the
    // picture to dither.
    const kq_tencodeimage shrunk = kq_encode_changesize(e.image1, columns, rows);
    uint16_t ends[2];
    kq_encode_train<F>(e, shrunk, 2, ends);
    const uint16_t w0 = ends[0], w1 = ends[1];
    const kq_tencodeimage cells = kq_encode_fastchangesize(shrunk, kq_crunch_block, kq_crunch_block);
    uint16_t pal[4];
    kq_encode_twoendpoint<F>(w0, w1, pal);
    kq_encode_resetindexed(e);
    kq_encode_setpalette<F>(e.indexed, pal, 4);
    kq_encode_dither(e.indexed, cells, 4);
    c.kind = kind;
    kq_encode_putword(c.data, w0);
    kq_encode_putword(c.data + 2, w1);
    const int w = kq_crunch_block / columns;
    const int h = kq_crunch_block / rows;
    for (int cell = 0; cell < columns * rows; cell += 4) {
        int i[4];
        for (int n = 0; n < 4; n++)
            i[n] = kq_encode_index(e.indexed, (cell + n) % columns * w, (cell + n) / columns * h);
        c.data[4 + cell / 4] = kq_encode_indexbyte(i);
    }
    return kq_encode_try<F>(e, c, e.q) != kq_encode_refused;
}

// grd14 and grd41: four colours of the picture shrunk to one column (row)
// of four and enlarged again.
template <class F> bool kq_encode_ramp(kq_tencoder &e, kq_tencodecandidate &c, int kind)
{
    const bool rows = kind == kq_encode_grd14;
    if (kq_encode_cannotpass(e, e.q, rows ? 1 : kq_crunch_block, rows ? kq_crunch_block : 1))
        return false;
    const kq_tencodeimage ramp = kq_encode_changesize(
        kq_encode_changesize(e.image1, rows ? 1 : 4, rows ? 4 : 1), kq_crunch_block, kq_crunch_block);
    static constexpr int at[4] = {0, 2, 5, 7};
    c.kind = kind;
    for (int n = 0; n < 4; n++) {
        const int *p = ramp.px[(rows ? at[n] : 0) * kq_crunch_block + (rows ? 0 : at[n])];
        kq_encode_putword(c.data + 2 * n, kq_encode_word<F>({{p[1], p[2], p[3], p[0]}}));
    }
    return kq_encode_try<F>(e, c, e.q) != kq_encode_refused;
}

template <class F> bool kq_encode_bits(kq_tencoder &e, kq_tencodecandidate &c)
{
    uint16_t w[2];
    kq_encode_blocktwo<F>(e, w);
    kq_encode_indexedof(e, kq_crunch_block, kq_crunch_block);
    kq_encode_setpalette<F>(e.indexed, w, 2);
    kq_encode_dither(e.indexed, e.image1, 2);
    c.kind = kq_encode_2col88;
    kq_encode_putword(c.data, w[0]);
    kq_encode_putword(c.data + 2, w[1]);
    for (int y = 0; y < kq_crunch_block; y++) {
        int bits = 0;
        for (int x = 0; x < kq_crunch_block; x++)
            bits |= (kq_encode_index(e.indexed, x, y) & 1) << (kq_encode_last - x);
        c.data[4 + y] = static_cast<uint8_t>(bits);
    }
    return kq_encode_try<F>(e, c, e.q) != kq_encode_refused;
}

// cl48 and cl84: four colours over the picture shrunk to 4 x 8 (8 x 4),
// one index per control point.
template <class F> bool kq_encode_control(kq_tencoder &e, kq_tencodecandidate &c, int kind)
{
    const bool lines = kind == kq_encode_cl48;
    const int columns = lines ? 4 : kq_crunch_block;
    const int rows = lines ? kq_crunch_block : 4;
    const kq_tencodeimage small = kq_encode_changesize(e.image1, columns, rows);
    uint16_t w[4];
    kq_encode_train<F>(e, small, 4, w);
    kq_encode_indexedof(e, columns, rows);
    kq_encode_setpalette<F>(e.indexed, w, 4);
    kq_encode_dither(e.indexed, small, 4);
    c.kind = kind;
    for (int n = 0; n < 4; n++)
        kq_encode_putword(c.data + 2 * n, w[n]);
    int nb = 0;
    for (int y = 0; y < rows; y++)
        for (int x = 0; x < columns; x += 4) {
            int i[4];
            for (int n = 0; n < 4; n++)
                i[n] = kq_encode_index(e.indexed, x + n, y);
            c.data[8 + nb++] = kq_encode_indexbyte(i);
        }
    return kq_encode_try<F>(e, c, kq_encode_widelimit * e.q) != kq_encode_refused;
}

// Two index bytes per pixel row, the first for pixels 0 to 3.
void kq_encode_pixelindices(kq_tencoder &e, uint8_t *d)
{
    for (int y = 0; y < kq_crunch_block; y++)
        for (int x = 0; x < kq_crunch_block; x += 4) {
            int i[4];
            for (int n = 0; n < 4; n++)
                i[n] = kq_encode_index(e.indexed, x + n, y);
            *d++ = kq_encode_indexbyte(i);
        }
}

template <class F> bool kq_encode_endpoints(kq_tencoder &e, kq_tencodecandidate &c)
{
    uint16_t ends[2];
    kq_encode_blocktwo<F>(e, ends);
    const uint16_t w0 = ends[0], w1 = ends[1];
    uint16_t pal[4];
    kq_encode_twoendpoint<F>(w0, w1, pal);
    kq_encode_resetindexed(e);
    kq_encode_setpalette<F>(e.indexed, pal, 4);
    kq_encode_dither(e.indexed, e.image1, 4);
    c.kind = kq_encode_kqtc88;
    kq_encode_putword(c.data, w0);
    kq_encode_putword(c.data + 2, w1);
    kq_encode_pixelindices(e, c.data + 4);
    return kq_encode_try<F>(e, c, e.q) != kq_encode_refused;
}

// Always taken.
template <class F> void kq_encode_fourcolour(kq_tencoder &e, kq_tencodecandidate &c)
{
    uint16_t w[4];
    kq_encode_train<F>(e, e.image1, 4, w);
    kq_encode_indexedof(e, kq_crunch_block, kq_crunch_block);
    kq_encode_setpalette<F>(e.indexed, w, 4);
    kq_encode_dither(e.indexed, e.image1, 4);
    c.kind = kq_encode_cl88;
    for (int n = 0; n < 4; n++)
        kq_encode_putword(c.data + 2 * n, w[n]);
    kq_encode_pixelindices(e, c.data + 8);
    kq_encode_render<F>(e, c, e.b2);
}

// The colour kinds in their order; the first that passes is in c and its
// rendering in Block2.
template <class F> void kq_encode_colour(kq_tencoder &e, kq_tencodecandidate &c)
{
    if (kq_encode_flat<F>(e, c) || kq_encode_neighbour<F>(e, c))
        return;
    static constexpr int cells[] = {kq_encode_cl22, kq_encode_cl24, kq_encode_cl42,
                                    kq_encode_cl44, kq_encode_cl28, kq_encode_cl82};
    for (int kind : cells)
        if (kq_encode_cells<F>(e, c, kind))
            return;
    if (kq_encode_corners<F>(e, c) || kq_encode_ramp<F>(e, c, kq_encode_grd14) ||
        kq_encode_ramp<F>(e, c, kq_encode_grd41) || kq_encode_bits<F>(e, c) ||
        kq_encode_control<F>(e, c, kq_encode_cl48) || kq_encode_control<F>(e, c, kq_encode_cl84) ||
        kq_encode_endpoints<F>(e, c))
        return;
    kq_encode_fourcolour<F>(e, c);
}

// ---- copy kinds ----

// kq_math_isqrt: the floor of the root. Below 2^31 the double root never
// rounds up to the next integer.
int kq_encode_isqrt(int v)
{
    return v <= 0 ? 0 : static_cast<int>(std::sqrt(static_cast<double>(v)));
}

// Means of the reference window at (x, y): a, r, g, b.
void kq_encode_planemeans(const kq_tencoder &e, int first, int x, int y, int m[4])
{
    const size_t at = static_cast<size_t>(y) * static_cast<size_t>(e.sizex) + static_cast<size_t>(x);
    const uint8_t *p = e.plane[first] + 4 * at;
    for (int c = 0; c < 4; c++)
        m[c] = p[c];
}

// The adjustment of a window with means m: the data it sends and the
// predicted mean pm.
struct kq_tencodeadjustment {
    int offset;
    uint16_t gains;
    int pm[4];
};

template <class F> kq_tencodeadjustment kq_encode_adjustment(kq_tencoder &e, int adjust, const int m[4])
{
    // With alpha the adjustments reach it like a colour channel.
    constexpr int first = F::nbchannel == 4 ? 0 : 1;
    kq_tencodeadjustment a{0, 0, {m[0], m[1], m[2], m[3]}};
    if (adjust == kq_encode_brightness) {
        if (!e.hastarget) {
            int target = 0;
            for (int c = first; c < 4; c++)
                target += e.avg1[c] * e.avg1[c];
            e.targetroot = kq_encode_isqrt(target);
            e.hastarget = true;
        }
        int have = 0;
        for (int c = first; c < 4; c++)
            have += m[c] * m[c];
        a.offset = kq_encode_clamp(e.targetroot - kq_encode_isqrt(have), -128, 127);
        for (int c = first; c < 4; c++)
            a.pm[c] = kq_encode_clamp(m[c] + a.offset, 0, 255);
    } else if (adjust == kq_encode_gains) {
        // Gains in the word's r, g, b, a order; 128 stands for 1.0.
        const kq_tvideochannels k{{0, 0, 0, first == 0 ? 0 : 255}};
        // Each channel's gain, its bits in the word (the word packs every
        // channel apart) and its predicted mean depend on the block and one
        // window mean only: kept per block.
        if (!e.hasgains) {
            std::memset(e.gains, 0xFF, sizeof e.gains);
            e.hasgains = true;
        }
        a.gains = kq_encode_word<F>(k); // the bits of the channels left out
        for (int c = first; c < 4; c++) {
            kq_tencodegain &gain = e.gains[c][m[c]];
            if (gain.mean < 0) {
                kq_tvideochannels one{};
                one.c[(c + 3) % 4] =
                    m[c] == 0 ? 255 : kq_encode_clamp((e.avg1[c] << 7) / m[c], 0, 255);
                gain.bits = kq_encode_word<F>(one);
                // The decoder applies the gains the word carries.
                const kq_tvideochannels g = F::widen(gain.bits);
                gain.mean = static_cast<int16_t>(kq_encode_clamp((g.c[(c + 3) % 4] * m[c]) >> 7, 0, 255));
            }
            a.gains = static_cast<uint16_t>(a.gains | gain.bits);
            a.pm[c] = gain.mean;
        }
    }
    if (F::nbchannel == 3)
        a.pm[0] = kq_encode_drawall;
    return a;
}

bool kq_encode_pretest(const int pm[4], const int near1[4], const int nearc[4], int q)
{
    kq_encode_searchcount.windows++;
    if (kq_encode_meandistance(pm, near1) <= q || kq_encode_meandistance(pm, nearc) <= q)
        return true;
    kq_encode_searchcount.rejected++;
    return false;
}

// A window that passed the pre-test: its vector, adjustment, and how many
// windows were tested up to it.
struct kq_tencodepassed {
    uint8_t index;
    int16_t offset;
    uint16_t gains;
    int16_t seen;
};

// The pre-test's counts of windows tested and of those turned away.
void kq_encode_countsearch(int tested, int passed)
{
    kq_encode_searchcount.windows += tested;
    kq_encode_searchcount.rejected += tested - passed;
}

// Four means of 0 to 255 as the bytes of a word, channel 0 lowest.
uint32_t kq_encode_bytes(const int v[4])
{
    return static_cast<uint32_t>(v[0]) | static_cast<uint32_t>(v[1]) << 8 | static_cast<uint32_t>(v[2]) << 16 |
           static_cast<uint32_t>(v[3]) << 24;
}

// The two means a pre-test compares with, one per half of a register.
__m128i kq_encode_nears(const int near1[4], const int nearc[4])
{
    return _mm_set_epi32(0, static_cast<int>(kq_encode_bytes(nearc)), 0, static_cast<int>(kq_encode_bytes(near1)));
}

// kq_encode_pretest's answer (1: passes) for means packed by
// kq_encode_bytes, uncounted: both distances are sums of absolute byte
// differences, taken at once.
[[gnu::always_inline]] inline int kq_encode_passes(uint32_t pm, __m128i nears, int q)
{
    const __m128i d = _mm_sad_epu8(_mm_set_epi32(0, static_cast<int>(pm), 0, static_cast<int>(pm)), nears);
    return static_cast<int>(_mm_cvtsi128_si32(d) <= q) | static_cast<int>(_mm_extract_epi16(d, 4) <= q);
}


// Error of a copy candidate in Block4: against Block1, else against Block2.
// Only an error below best counts, so the limit drops below it: an answer
// at or above best becomes kq_encode_refused, which is no better. Block4's
// smoothing is made row by row beside both measures and stops once both
// have refused; when an error is returned it is whole. row(y) is called
// before Block4's pixel row y is read, so a candidate can be rendered as
// far as it is measured. Formats without alpha hold 255 in every block's
// alpha plane, which adds nothing to either measure: it is left out.
// Only rows first to last of Block4's smoothing can differ from Block1's:
// elsewhere the error against Block1 is 0 and the one against Block2 at
// most outside, known beforehand.
template <class F, class Row>
int kq_encode_copyerror(kq_tencoder &e, int best, Row row, int first = 0, int last = kq_crunch_block - 1,
                        int outside = 0)
{
    constexpr int nbplane = F::nbchannel == 3 ? 3 : 4;
    const int limit = best <= e.q ? best - 1 : e.q;
    if (limit < 0)
        return kq_encode_refused;
    const uint16_t c = static_cast<uint16_t>(limit < kq_encode_maxerror ? limit : kq_encode_maxerror);
    const kq_tvideolanes cap = {c, c, c, c, c, c, c, c};
    constexpr int n = kq_crunch_block;
    constexpr kq_tvideolanes edge = {0xFFFF, 0, 0, 0, 0, 0, 0, 0xFFFF};
    const kq_tvideolanes zero{};
    kq_tencodeblock &b = e.b4;
    kq_tvideolanes across[nbplane][n];
    auto acrossrow = [&](int y) {
        for (int ch = 0; ch < nbplane; ch++) {
            const kq_tvideolanes m = b.px[ch][y];
            across[ch][y] = __builtin_shufflevector(m, zero, 8, 0, 1, 2, 3, 4, 5, 6) + (m << 1) + (m & edge) +
                            __builtin_shufflevector(m, zero, 1, 2, 3, 4, 5, 6, 7, 8);
        }
    };
    const int from = first > 0 ? first - 1 : 0;
    row(from);
    acrossrow(from);
    if (first > from) {
        row(first);
        acrossrow(first);
    }
    bool ok1 = true, ok2 = outside <= c;
    kq_tvideolanes worst1{}, worst2{};
    for (int y = first; y <= last; y++) {
        if (y + 1 < n) {
            row(y + 1);
            acrossrow(y + 1);
        }
        const int up = y > 0 ? y - 1 : 0, down = y < n - 1 ? y + 1 : n - 1;
        kq_tvideolanes e1{}, e2{};
        if (nbplane == 3)
            b.smooth[3][y] = kq_tvideolanes{} + kq_encode_drawall;
        for (int ch = 0; ch < nbplane; ch++) {
            const kq_tvideolanes sm = (across[ch][up] + (across[ch][y] << 1) + across[ch][down]) >> 4;
            b.smooth[ch][y] = sm;
            e1 += kq_encode_absdiff(sm, e.b1.smooth[ch][y]);
            e2 += kq_encode_absdiff(sm, e.b2.smooth[ch][y]);
        }
        if (ok1) {
            ok1 = !kq_encode_above(e1, cap);
            worst1 = kq_encode_max(e1, worst1);
        }
        if (ok2) {
            ok2 = !kq_encode_above(e2, cap);
            worst2 = kq_encode_max(e2, worst2);
        }
        if (!ok1 && !ok2)
            return kq_encode_refused;
    }
    const kq_tvideolanes worst = ok1 ? worst1 : worst2;
    int w = ok1 ? 0 : outside;
    for (int x = 0; x < n; x++)
        w = worst[x] > w ? worst[x] : w;
    return w;
}

template <class F> int kq_encode_copyerror(kq_tencoder &e, int best)
{
    return kq_encode_copyerror<F>(e, best, [](int) {});
}

[[gnu::always_inline]] inline kq_tvideolanes kq_encode_splat(uint16_t v)
{
    return kq_tvideolanes{v, v, v, v, v, v, v, v};
}

// A whole-block copy from the window at (x, y) of src, with its
// brightness offset or gains, as the decoder renders it.
template <class F> struct kq_tencodewindow {
    const uint16_t *src; // the window's first pixel
    int adjust;
    kq_tvideosignedlanes offset;
    kq_tvideolanes gains[4]; // each channel's gain in every lane
};

// A copy window reaching into the block itself is copied by the decoder row
// after row: only the plain renderer gives it.
bool kq_encode_windowoverlaps(const kq_tencoder &e, const uint16_t *src, int x, int y)
{
    return src == e.picture && x < e.x0 + kq_crunch_block && e.x0 < x + kq_crunch_block &&
           y < e.y0 + kq_crunch_block && e.y0 < y + kq_crunch_block;
}

template <class F>
kq_tencodewindow<F> kq_encode_window(const uint16_t *src, size_t at, int adjust, int offset, uint16_t gains)
{
    // Field by field: a cleared record costs a string store per window.
    const int16_t o = static_cast<int16_t>(offset);
    const kq_tvideochannels g = F::widen(gains);
    kq_tencodewindow<F> w;
    w.src = src + at;
    w.adjust = adjust;
    w.offset = kq_tvideosignedlanes{o, o, o, o, o, o, o, o};
    for (int ch = 0; ch < 4; ch++)
        w.gains[ch] = adjust == kq_encode_gains ? kq_encode_splat(static_cast<uint16_t>(g.c[ch])) : kq_tvideolanes{};
    return w;
}

template <class F>
kq_tencodewindow<F> kq_encode_window(const kq_tencoder &e, const uint16_t *src, int x, int y, int adjust, int offset,
                                     uint16_t gains)
{
    return kq_encode_window<F>(src, static_cast<size_t>(y) * static_cast<size_t>(e.sizex) + static_cast<size_t>(x),
                               adjust, offset, gains);
}

// Row j of the window as the decoder renders it.
template <class F, int A>
[[gnu::always_inline]] inline kq_tvideolanes kq_encode_windowword(const kq_tencoder &e, const kq_tencodewindow<F> &win, int j)
{
    kq_tvideolanes w;
    std::memcpy(&w, win.src + static_cast<size_t>(j) * static_cast<size_t>(e.sizex), sizeof w);
    if (A == kq_encode_plain)
        return w;
    kq_tvideolanechannels v = F::widen(w);
    for (int ch = 0; ch < F::nbchannel; ch++) {
        if (A == kq_encode_brightness) {
            const kq_tvideosignedlanes t = reinterpret_cast<kq_tvideosignedlanes>(v.c[ch]) + win.offset;
            const kq_tvideosignedlanes low = reinterpret_cast<kq_tvideosignedlanes>(t > 0);
            const kq_tvideosignedlanes high = reinterpret_cast<kq_tvideosignedlanes>(t > 255);
            v.c[ch] = reinterpret_cast<kq_tvideolanes>(((t & low) & ~high) | (high & 255));
        } else {
            const kq_tvideolanes t = (v.c[ch] * win.gains[ch]) >> 7;
            const kq_tvideolanes high = reinterpret_cast<kq_tvideolanes>(t > 255);
            v.c[ch] = (t & ~high) | (high & 255);
        }
    }
    if (F::nbchannel == 3)
        v.c[3] = kq_tvideolanes{};
    return F::pack(v);
}

// F::widen of kq_encode_windowword; with CH set, channel CH alone is sure.
template <class F, int A, int CH = -1>
[[gnu::always_inline]] inline kq_tvideolanechannels kq_encode_windowlanes(const kq_tencoder &e,
                                                                          const kq_tencodewindow<F> &win, int j)
{
    kq_tvideolanes w;
    std::memcpy(&w, win.src + static_cast<size_t>(j) * static_cast<size_t>(e.sizex), sizeof w);
    kq_tvideolanechannels v = F::widen(w);
    if (A == kq_encode_plain)
        return v;
    for (int ch = 0; ch < F::nbchannel; ch++) {
        if (CH >= 0 && ch != CH)
            continue;
        // Both stay within the signed lanes: -128 to 382, and 0 to 508.
        const __m128i top = _mm_set1_epi16(255);
        if (A == kq_encode_brightness) {
            const __m128i t = _mm_add_epi16(kq_encode_m128(v.c[ch]), reinterpret_cast<__m128i>(win.offset));
            v.c[ch] = kq_encode_lanes(_mm_max_epi16(_mm_min_epi16(t, top), _mm_setzero_si128()));
        } else {
            v.c[ch] = kq_encode_lanes(_mm_min_epi16(kq_encode_m128((v.c[ch] * win.gains[ch]) >> 7), top));
        }
    }
    return kq_tencodeformat<F>::requantise(v);
}

// Row j of the window's rendering into Block4's pixels only: the measure
// reads nothing else, and the picture gets the last window whole.
template <class F, int A>
[[gnu::always_inline]] inline void kq_encode_windowmeasured(kq_tencoder &e, const kq_tencodewindow<F> &win, int j)
{
    const kq_tvideolanechannels c = kq_encode_windowlanes<F, A>(e, win, j);
    for (int ch = 0; ch < 3; ch++)
        e.b4.px[ch][j] = c.c[ch];
    e.b4.px[3][j] = F::nbchannel == 3 ? kq_encode_splat(kq_encode_drawall) : c.c[3];
}

// Row j of the window's rendering into the picture and Block4's pixels.
template <class F, int A> void kq_encode_windowrow(kq_tencoder &e, const kq_tencodewindow<F> &win, int j)
{
    const kq_tvideolanes w = kq_encode_windowword<F, A>(e, win, j);
    std::memcpy(e.picture + static_cast<size_t>(e.y0 + j) * static_cast<size_t>(e.sizex) + static_cast<size_t>(e.x0),
                &w, sizeof w);
    const kq_tvideolanechannels c = F::widen(w);
    for (int ch = 0; ch < 3; ch++)
        e.b4.px[ch][j] = c.c[ch];
    e.b4.px[3][j] = F::nbchannel == 3 ? kq_encode_splat(kq_encode_drawall) : c.c[3];
}

// The 1-2-1 sum across a row of eight, edges repeated.
[[gnu::always_inline]] inline kq_tvideolanes kq_encode_across(kq_tvideolanes m)
{
    constexpr kq_tvideolanes edge = {0xFFFF, 0, 0, 0, 0, 0, 0, 0xFFFF};
    const kq_tvideolanes zero{};
    return __builtin_shufflevector(m, zero, 8, 0, 1, 2, 3, 4, 5, 6) + (m << 1) + (m & edge) +
           __builtin_shufflevector(m, zero, 1, 2, 3, 4, 5, 6, 7, 8);
}

// True when kq_encode_copyerror of the window would refuse it at its first
// row: most windows past the pre-test miss there, and this needs neither
// Block4 nor the other rows.
template <class F, int A>
[[gnu::always_inline]] inline bool kq_encode_firstrowrefuses(const kq_tencoder &e, const kq_tencodewindow<F> &win, int best)
{
    constexpr int nbplane = F::nbchannel == 3 ? 3 : 4;
    const int limit = best <= e.q ? best - 1 : e.q;
    if (limit < 0)
        return true;
    const uint16_t c = static_cast<uint16_t>(limit < kq_encode_maxerror ? limit : kq_encode_maxerror);
    const kq_tvideolanes cap = kq_encode_splat(c);
    // A pixel's error is at least that of its green channel: green alone
    // refuses most windows.
    kq_tvideolanes e1, e2;
    {
        const kq_tvideolanes g0 = kq_encode_windowlanes<F, A, 1>(e, win, 0).c[1];
        const kq_tvideolanes g1 = kq_encode_windowlanes<F, A, 1>(e, win, 1).c[1];
        const kq_tvideolanes sm = kq_encode_across(g0 + (g0 << 1) + g1) >> 4;
        e1 = kq_encode_absdiff(sm, e.b1.smooth[1][0]);
        e2 = kq_encode_absdiff(sm, e.b2.smooth[1][0]);
        if (kq_encode_above(e1, cap) && kq_encode_above(e2, cap))
            return true;
    }
    const kq_tvideolanechannels r0 = kq_encode_windowlanes<F, A>(e, win, 0);
    const kq_tvideolanechannels r1 = kq_encode_windowlanes<F, A>(e, win, 1);
    for (int ch = 0; ch < nbplane; ch++) {
        if (ch == 1)
            continue;
        // The sum across is linear: one for the row above repeated, twice
        // the row and the row below.
        const kq_tvideolanes sm = kq_encode_across(r0.c[ch] + (r0.c[ch] << 1) + r1.c[ch]) >> 4;
        e1 += kq_encode_absdiff(sm, e.b1.smooth[ch][0]);
        e2 += kq_encode_absdiff(sm, e.b2.smooth[ch][0]);
    }
    return kq_encode_above(e1, cap) &&
           kq_encode_above(e2, cap);
}

// The extent of a vector table, found once per table.
struct kq_tencodeextent {
    const kq_tcrunchvector *table;
    int minx, miny, maxx, maxy;
};
kq_tencodeextent kq_encode_extents[8];

// True when every window of the table from (x, y) lies within 0 to right
// across and 0 to bottom down: the search then tests no bounds.
bool kq_encode_tableinside(const kq_tcrunchvector *table, int x, int y, int right, int bottom)
{
    kq_tencodeextent *t = kq_encode_extents;
    while (t->table != nullptr && t->table != table)
        t++;
    if (t->table == nullptr) {
        *t = {table, INT_MAX, INT_MAX, INT_MIN, INT_MIN};
        for (int i = 0; i < kq_crunch_nbvector; i++) {
            t->minx = table[i].dx < t->minx ? table[i].dx : t->minx;
            t->miny = table[i].dy < t->miny ? table[i].dy : t->miny;
            t->maxx = table[i].dx > t->maxx ? table[i].dx : t->maxx;
            t->maxy = table[i].dy > t->maxy ? table[i].dy : t->maxy;
        }
    }
    return x + t->minx >= 0 && y + t->miny >= 0 && x + t->maxx <= right && y + t->maxy <= bottom;
}

// The window's right edge: intra copies read only the decoded whole blocks.
int kq_encode_rightedge(const kq_tencoder &e, bool destination)
{
    return destination ? e.nbx * kq_crunch_block : e.sizex;
}

// A is the link's adjustment, known when compiled.
template <class F, int A> bool kq_encode_wholeby(kq_tencoder &e, const kq_tencodecopy &link, kq_tencodecandidate &c)
{
    const kq_tvideokind &k = kq_crunch_kinds[link.kind];
    const int right = kq_encode_rightedge(e, k.destination);
    const uint16_t *src = k.destination ? e.picture : e.reference;
    int best = kq_encode_refused;
    bool found = false;
    kq_tencodecandidate trial{};
    trial.kind = link.kind;
    kq_tencodewindow<F> last{};
    bool pending = false;
    const __m128i nears = kq_encode_nears(e.avg1, e.avgc);
    const bool inside = kq_encode_tableinside(k.table, e.x0, e.y0, right - kq_crunch_block, e.sizey - kq_crunch_block);
    const ptrdiff_t base = static_cast<ptrdiff_t>(e.y0) * e.sizex + e.x0;
    // The pre-test of every window first, without branching on its answer;
    // then the windows that passed, in order.
    kq_tencodepassed passed[kq_crunch_nbvector];
    int nbpassed = 0;
    int seen = 0;
    for (int i = 0; i < kq_crunch_nbvector; i++) {
        if (!inside) {
            const int x = e.x0 + k.table[i].dx;
            const int y = e.y0 + k.table[i].dy;
            if (x < 0 || y < 0 || x > right - kq_crunch_block || y > e.sizey - kq_crunch_block)
                continue;
        }
        seen++;
        const size_t at = static_cast<size_t>(base + e.voffset[link.kind][i]);
        uint32_t bytes;
        std::memcpy(&bytes, e.plane[kq_encode_plane8] + 4 * at, sizeof bytes);
        kq_tencodeadjustment a{0, 0, {}};
        if (A != kq_encode_plain) {
            const int m[4] = {static_cast<int>(bytes & 255), static_cast<int>(bytes >> 8 & 255),
                              static_cast<int>(bytes >> 16 & 255), static_cast<int>(bytes >> 24)};
            a = kq_encode_adjustment<F>(e, A, m);
            bytes = kq_encode_bytes(a.pm);
        } else if (F::nbchannel == 3) {
            bytes = (bytes & ~255u) | kq_encode_drawall;
        }
        passed[nbpassed] = {static_cast<uint8_t>(i), static_cast<int16_t>(a.offset), a.gains, static_cast<int16_t>(seen)};
        nbpassed += kq_encode_passes(bytes, nears, e.q);
    }
    int counted = seen;
    for (int n = 0; n < nbpassed; n++) {
        const int i = passed[n].index;
        const size_t at = static_cast<size_t>(base + e.voffset[link.kind][i]);
        const kq_tencodeadjustment a{passed[n].offset, passed[n].gains, {}};
        trial.data[0] = static_cast<uint8_t>(i);
        if (A == kq_encode_brightness)
            trial.data[1] = static_cast<uint8_t>(a.offset);
        else if (A == kq_encode_gains)
            kq_encode_putword(trial.data + 1, a.gains);
        int err;
        if (src != e.picture ||
            !kq_encode_windowoverlaps(e, src, e.x0 + k.table[i].dx, e.y0 + k.table[i].dy)) {
            // Rendered only as far as measured; the picture gets the whole
            // of the last window before anything reads it.
            last = kq_encode_window<F>(src, at, A, a.offset, a.gains);
            pending = true;
            err = kq_encode_firstrowrefuses<F, A>(e, last, best)
                      ? kq_encode_refused
                      : kq_encode_copyerror<F>(e, best, [&](int j) { kq_encode_windowmeasured<F, A>(e, last, j); });
        } else {
            if (pending)
                for (int j = 0; j < kq_crunch_block; j++)
                    kq_encode_windowrow<F, A>(e, last, j);
            pending = false;
            kq_encode_render<F>(e, trial, e.b4);
            err = kq_encode_copyerror<F>(e, best);
        }
        if (err < best) {
            best = err;
            found = true;
            c = trial;
            e.b2 = e.b4;
        }
        if (best == 0) {
            // The plain search stops here: only the windows so far count.
            counted = passed[n].seen;
            nbpassed = n + 1;
            break;
        }
    }
    kq_encode_countsearch(counted, nbpassed);
    if (pending)
        for (int j = 0; j < kq_crunch_block; j++)
            kq_encode_windowrow<F, A>(e, last, j);
    return found;
}

template <class F> bool kq_encode_whole(kq_tencoder &e, const kq_tencodecopy &link, kq_tencodecandidate &c)
{
    if (link.adjust == kq_encode_brightness)
        return kq_encode_wholeby<F, kq_encode_brightness>(e, link, c);
    if (link.adjust == kq_encode_gains)
        return kq_encode_wholeby<F, kq_encode_gains>(e, link, c);
    return kq_encode_wholeby<F, kq_encode_plain>(e, link, c);
}

// True when kq_encode_copyerror of a quadrant candidate (Block1 with the
// quadrant's lanes from the window) would refuse it: both measures miss at
// the quadrant's second or third row, whose smoothing reads only quadrant
// rows. A miss of each at any measured row refuses the candidate whatever
// the other rows give.
template <class F>
[[gnu::always_inline]] inline bool kq_encode_quadrantrefuses(const kq_tencoder &e, const uint16_t *window, int qx,
                                                             int qy, kq_tvideolanes mask, int best, int outside)
{
    constexpr int nbplane = F::nbchannel == 3 ? 3 : 4;
    constexpr int side = kq_crunch_quadrant;
    const int limit = best <= e.q ? best - 1 : e.q;
    if (limit < 0)
        return true;
    const uint16_t c = static_cast<uint16_t>(limit < kq_encode_maxerror ? limit : kq_encode_maxerror);
    const kq_tvideolanes cap = kq_encode_splat(c);
    static_assert(side >= 4, "the measured rows and their neighbours lie in the quadrant");
    const int y = qy + 1;
    kq_tvideolanechannels rows[3];
    for (int r = 0; r < 3; r++) {
        uint64_t four;
        std::memcpy(&four, window + static_cast<size_t>(r) * static_cast<size_t>(e.sizex), sizeof four);
        const __m128i low = _mm_cvtsi64_si128(static_cast<long long>(four));
        rows[r] = F::widen(kq_encode_lanes(qx == 0 ? low : _mm_unpacklo_epi64(_mm_setzero_si128(), low)));
    }
    // Green alone first, as for whole windows.
    kq_tvideolanes e1, e2;
    {
        kq_tvideolanes g{};
        for (int r = 0; r < 3; r++) {
            const kq_tvideolanes p = (e.b1.px[1][qy + r] & ~mask) | (rows[r].c[1] & mask);
            g += r == 1 ? p << 1 : p;
        }
        const kq_tvideolanes sm = kq_encode_across(g) >> 4;
        e1 = kq_encode_absdiff(sm, e.b1.smooth[1][y]);
        e2 = kq_encode_absdiff(sm, e.b2.smooth[1][y]);
        if (kq_encode_above(e1, cap) && (outside > c || kq_encode_above(e2, cap)))
            return true;
    }
    kq_tvideolanes sum[nbplane] = {};
    for (int r = 0; r < 3; r++) {
        for (int ch = 0; ch < nbplane; ch++) {
            if (ch == 1)
                continue;
            const kq_tvideolanes p = (e.b1.px[ch][qy + r] & ~mask) | (rows[r].c[ch] & mask);
            sum[ch] += r == 1 ? p << 1 : p;
        }
    }
    for (int ch = 0; ch < nbplane; ch++) {
        if (ch == 1)
            continue;
        const kq_tvideolanes sm = kq_encode_across(sum[ch]) >> 4;
        e1 += kq_encode_absdiff(sm, e.b1.smooth[ch][y]);
        e2 += kq_encode_absdiff(sm, e.b2.smooth[ch][y]);
    }
    bool miss1 = kq_encode_above(e1, cap);
    bool miss2 = outside > c || kq_encode_above(e2, cap);
    if (miss1 && miss2)
        return true;
    // Then the third row, whose smoothing reads the last quadrant row too: a
    // measure that misses at either row misses.
    uint64_t four;
    std::memcpy(&four, window + 3 * static_cast<size_t>(e.sizex), sizeof four);
    const __m128i low = _mm_cvtsi64_si128(static_cast<long long>(four));
    const kq_tvideolanechannels below =
        F::widen(kq_encode_lanes(qx == 0 ? low : _mm_unpacklo_epi64(_mm_setzero_si128(), low)));
    kq_tvideolanes f1{}, f2{};
    for (int ch = 0; ch < nbplane; ch++) {
        kq_tvideolanes t{};
        for (int r = 1; r < 4; r++) {
            const kq_tvideolanes p = (e.b1.px[ch][qy + r] & ~mask) | ((r < 3 ? rows[r].c[ch] : below.c[ch]) & mask);
            t += r == 2 ? p << 1 : p;
        }
        const kq_tvideolanes sm = kq_encode_across(t) >> 4;
        f1 += kq_encode_absdiff(sm, e.b1.smooth[ch][y + 1]);
        f2 += kq_encode_absdiff(sm, e.b2.smooth[ch][y + 1]);
    }
    miss1 = miss1 || kq_encode_above(f1, cap);
    miss2 = miss2 || kq_encode_above(f2, cap);
    return miss1 && miss2;
}

template <class F> bool kq_encode_quadrants(kq_tencoder &e, const kq_tencodecopy &link, kq_tencodecandidate &c)
{
    const kq_tvideokind &k = kq_crunch_kinds[link.kind];
    const int right = kq_encode_rightedge(e, k.destination);
    const uint16_t *src = k.destination ? e.picture : e.reference;
    constexpr int side = kq_crunch_quadrant;
    kq_tencodecandidate trial{};
    trial.kind = link.kind;
    for (int quadrant = 0; quadrant < 4; quadrant++) {
        const int qx = side * (quadrant & 1);
        const int qy = (side / 2) * (quadrant & 2);
        int best = kq_encode_refused;
        bool found = false;
        // Block4 is Block1 with the quadrant replaced: its smoothing can
        // differ only next to the quadrant's rows.
        e.b4 = e.b1;
        const __m128i nears = kq_encode_nears(e.qm[quadrant], e.cm[quadrant]);
        const int first = qy > 0 ? qy - 1 : 0;
        const int last = qy + side < kq_crunch_block ? qy + side : kq_crunch_block - 1;
        int outside = 0;
        for (int y = 0; y < kq_crunch_block; y++) {
            if (y >= first && y <= last)
                continue;
            kq_tvideolanes d{};
            for (int ch = 0; ch < (F::nbchannel == 3 ? 3 : 4); ch++)
                d += kq_encode_absdiff(e.b1.smooth[ch][y], e.b2.smooth[ch][y]);
            for (int x = 0; x < kq_crunch_block; x++)
                outside = d[x] > outside ? d[x] : outside;
        }
        kq_tvideolanes mask{};
        for (int n = 0; n < side; n++)
            mask[qx + n] = 0xFFFF;
        const bool inside = kq_encode_tableinside(k.table, e.x0 + qx, e.y0 + qy, right - side, e.sizey - side);
        const ptrdiff_t base = static_cast<ptrdiff_t>(e.y0 + qy) * e.sizex + e.x0 + qx;
        uint8_t passed[kq_crunch_nbvector];
        int nbpassed = 0;
        int seen = 0;
        for (int i = 0; i < kq_crunch_nbvector; i++) {
            if (!inside) {
                const int x = e.x0 + qx + k.table[i].dx;
                const int y = e.y0 + qy + k.table[i].dy;
                if (x < 0 || y < 0 || x > right - side || y > e.sizey - side)
                    continue;
            }
            seen++;
            uint32_t bytes;
            std::memcpy(&bytes, e.plane[kq_encode_plane4] + 4 * static_cast<size_t>(base + e.voffset[link.kind][i]),
                        sizeof bytes);
            passed[nbpassed] = static_cast<uint8_t>(i);
            nbpassed += kq_encode_passes(bytes, nears, e.q);
        }
        kq_encode_countsearch(seen, nbpassed);
        for (int n = 0; n < nbpassed; n++) {
            const int i = passed[n];
            const size_t at = static_cast<size_t>(base + e.voffset[link.kind][i]);
            // The quadrant's rows are widened as the measure reaches them.
            const uint16_t *window = src + at;
            if (kq_encode_quadrantrefuses<F>(e, window, qx, qy, mask, best, outside))
                continue;
            auto row = [&](int j) {
                if (j < qy || j >= qy + side)
                    return;
                uint16_t lanes[kq_crunch_block] = {};
                std::memcpy(lanes + qx, window + static_cast<size_t>(j - qy) * static_cast<size_t>(e.sizex),
                            side * sizeof(uint16_t));
                kq_tvideolanes w;
                std::memcpy(&w, lanes, sizeof w);
                const kq_tvideolanechannels v = F::widen(w);
                for (int ch = 0; ch < 3; ch++)
                    e.b4.px[ch][j] = (e.b4.px[ch][j] & ~mask) | (v.c[ch] & mask);
                const kq_tvideolanes alpha = F::nbchannel == 3 ? kq_encode_splat(kq_encode_drawall) : v.c[3];
                e.b4.px[3][j] = (e.b4.px[3][j] & ~mask) | (alpha & mask);
            };
            int err = kq_encode_copyerror<F>(e, best, row, first, last, outside);
            if (err < best) {
                best = err;
                found = true;
                trial.data[quadrant] = static_cast<uint8_t>(i);
            }
        }
        if (!found)
            return false;
    }
    c = trial;
    kq_encode_render<F>(e, c, e.b2);
    return true;
}

template <class F> bool kq_encode_still(kq_tencoder &e, kq_tencodecandidate &c)
{
    int m[4];
    kq_encode_planemeans(e, kq_encode_plane8, e.x0, e.y0, m);
    if (!kq_encode_pretest(m, e.avg1, e.avgc, e.q))
        return false;
    // Block4 is Block3, the reference block in place.
    kq_encode_fromimage(e.block3, e.b4);
    if (kq_encode_copyerror<F>(e, kq_encode_refused) == kq_encode_refused)
        return false;
    c.kind = kq_encode_sk88;
    kq_encode_render<F>(e, c, e.b2);
    return true;
}

// The block's mean and its quadrants' truncating means, a, r, g, b.
void kq_encode_blockmeans(const kq_tencodeblock &b, int avg[4], int quadrant[4][4])
{
    kq_encode_average(b, avg);
    for (int k = 0; k < 4; k++) {
        int s[4] = {0, 0, 0, 0};
        const int qx = kq_crunch_quadrant * (k & 1);
        const int qy = (kq_crunch_quadrant / 2) * (k & 2);
        for (int y = 0; y < kq_crunch_quadrant; y++)
            for (int x = 0; x < kq_crunch_quadrant; x++) {
                const kq_tvideochannels p = kq_encode_pixel(b, (qy + y) * kq_crunch_block + qx + x);
                s[0] += p.c[3];
                for (int n = 0; n < 3; n++)
                    s[n + 1] += p.c[n];
            }
        for (int n = 0; n < 4; n++)
            quadrant[k][n] = s[n] >> 4;
    }
}

// The copy chain after the colour kind in c; true when a copy replaced it.
template <class F> bool kq_encode_copies(kq_tencoder &e, kq_tencodecandidate &c)
{
    const bool grd1 = c.kind == kq_encode_grd1;
    if (e.q != 0 && kq_encode_still<F>(e, c))
        return true;
    for (const kq_tencodecopy &link : kq_encode_chain) {
        if ((link.needsq && e.q == 0) || (grd1 && !link.aftergrd1))
            continue;
        if (link.quadrants ? kq_encode_quadrants<F>(e, link, c) : kq_encode_whole<F>(e, link, c))
            return true;
    }
    return false;
}

// ---- code writer ----

void kq_encode_nibble(kq_tencoder &e, int n)
{
    if (e.nibbles == 2) {
        e.codepos = e.pos++;
        e.out[e.codepos] = 0;
        e.nibbles = 1;
    } else {
        e.nibbles++;
    }
    e.out[e.codepos] = static_cast<uint8_t>(e.out[e.codepos] << 4 | n);
}

void kq_encode_write(kq_tencoder &e, const kq_tencodecandidate &c)
{
    if (c.kind >= kq_crunch_extended) {
        kq_encode_nibble(e, kq_crunch_escape);
        kq_encode_nibble(e, c.kind - kq_crunch_extended);
    } else {
        kq_encode_nibble(e, c.kind);
    }
    const int size = kq_crunch_kinds[c.kind].size;
    std::memcpy(e.out + e.pos, c.data, static_cast<size_t>(size));
    e.pos += size;
    if (kq_encode_statofkind[c.kind] >= 0)
        e.stat[kq_encode_statofkind[c.kind]]++;
}

// ---- frame ----

// Truncating means of the n x n windows of one channel of the reference
// (its bytes step apart), into every fourth byte of plane. Sums of columns
// slide along the rows.
void kq_encode_fillplane(const kq_tencoder &e, const uint8_t *channel, size_t step, uint8_t *plane, int n, int shift)
{
    const size_t w = static_cast<size_t>(e.sizex);
    int *column = static_cast<int *>(
        kq_mem_clearallocdebug(static_cast<int>(w * sizeof(int)), kq_encode_source, __LINE__));
    for (int j = 0; j < n - 1 && j < e.sizey; j++)
        for (size_t x = 0; x < w; x++)
            column[x] += channel[(static_cast<size_t>(j) * w + x) * step];
    for (int y = 0; y + n <= e.sizey; y++) {
        const uint8_t *add = channel + static_cast<size_t>(y + n - 1) * w * step;
        for (size_t x = 0; x < w; x++)
            column[x] += add[x * step];
        int sum = 0;
        for (int x = 0; x < n - 1 && x < e.sizex; x++)
            sum += column[x];
        for (int x = 0; x + n <= e.sizex; x++) {
            sum += column[x + n - 1];
            plane[4 * (static_cast<size_t>(y) * w + static_cast<size_t>(x))] = static_cast<uint8_t>(sum >> shift);
            sum -= column[x];
        }
        const uint8_t *drop = channel + static_cast<size_t>(y) * w * step;
        for (size_t x = 0; x < w; x++)
            column[x] -= drop[x * step];
    }
    kq_mem_deallocdebug(column, kq_encode_source, __LINE__);
}

void kq_encode_fillplanes(kq_tencoder &e)
{
    const size_t pixels = static_cast<size_t>(e.sizex) * static_cast<size_t>(e.sizey);
    // The work picture's bytes as kq_bitmap_getpixel reads them.
    const int bits = e.cmp->bitpixel;
    const bool direct = e.cmp->crunch == kq_bitmap_crunchraw && e.cmp->picture != nullptr &&
                        (bits == 24 || bits == 32) && e.cmp->sizex == e.sizex && e.cmp->sizey == e.sizey &&
                        static_cast<size_t>(e.cmp->size) >= pixels * static_cast<size_t>(bits / 8);
    if (direct) {
        // Straight from the picture's bytes: a, r, g, b, or r, g, b with
        // alpha 255 everywhere, whose means are 255.
        const size_t step = static_cast<size_t>(bits / 8);
        for (int c = 0; c < 4; c++) {
            if (bits == 24 && c == 0) {
                for (int k = 0; k < kq_encode_nbplane; k++) {
                    const int n = k == kq_encode_plane8 ? kq_crunch_block : kq_crunch_quadrant;
                    for (int y = 0; y + n <= e.sizey; y++)
                        for (int x = 0; x + n <= e.sizex; x++)
                            e.plane[k][4 * (static_cast<size_t>(y) * static_cast<size_t>(e.sizex) +
                                            static_cast<size_t>(x))] = 255;
                }
                continue;
            }
            const uint8_t *channel = e.cmp->picture + (bits == 32 ? c : c - 1);
            kq_encode_fillplane(e, channel, step, e.plane[kq_encode_plane8] + c, kq_crunch_block, 6);
            kq_encode_fillplane(e, channel, step, e.plane[kq_encode_plane4] + c, kq_crunch_quadrant, 4);
        }
        return;
    }
    auto *channel = static_cast<uint8_t *>(
        kq_mem_allocdebug(static_cast<unsigned>(4 * pixels), kq_encode_source, __LINE__));
    for (int y = 0; y < e.sizey; y++)
        for (int x = 0; x < e.sizex; x++) {
            const size_t at = static_cast<size_t>(y) * static_cast<size_t>(e.sizex) + static_cast<size_t>(x);
            int p[4] = {0, 0, 0, 0};
            if (direct && bits == 32) {
                for (int c = 0; c < 4; c++)
                    p[c] = e.cmp->picture[4 * at + static_cast<size_t>(c)];
            } else if (direct) {
                p[0] = 255;
                for (int c = 0; c < 3; c++)
                    p[c + 1] = e.cmp->picture[3 * at + static_cast<size_t>(c)];
            } else {
                kq_bitmap_getpixel(e.cmp, x, y, &p[0], &p[1], &p[2], &p[3]);
            }
            for (int c = 0; c < 4; c++)
                channel[static_cast<size_t>(c) * pixels + at] = static_cast<uint8_t>(p[c]);
        }
    for (int c = 0; c < 4; c++) {
        const uint8_t *plane = channel + static_cast<size_t>(c) * pixels;
        kq_encode_fillplane(e, plane, 1, e.plane[kq_encode_plane8] + c, kq_crunch_block, 6);
        kq_encode_fillplane(e, plane, 1, e.plane[kq_encode_plane4] + c, kq_crunch_quadrant, 4);
    }
    kq_mem_deallocdebug(channel, kq_encode_source, __LINE__);
}

kq_tbitmap *kq_encode_picture(const char *name, const uint16_t *pixels, int sizex, int sizey, int bits, int work)
{
    kq_tbitmap *b = kq_bitmap_create(name, sizex, sizey, bits);
    kq_dsp_move(pixels, kq_bitmap_getpicture(b), 2 * sizex * sizey);
    kq_bitmap_convert(b, work);
    return b;
}

// Pixels of the current picture too transparent to show become zero, so
// their colour bits reach no mean, palette or measure. 32-bit pixels: a, r,
// g, b bytes in memory order.
void kq_encode_cleartransparent(kq_tbitmap *source, int below)
{
    if (below <= 0)
        return;
    const size_t pixels =
        static_cast<size_t>(kq_bitmap_getsizex(source)) * static_cast<size_t>(kq_bitmap_getsizey(source));
    uint8_t *p = kq_bitmap_getpicture(source);
    for (size_t i = 0; i < pixels; i++, p += 4)
        if (p[0] < below)
            std::memset(p, 0, 4);
}

template <class F> void kq_encode_block(kq_tencoder &e)
{
    kq_bitmap_drawbitmapblock(e.block1, 0, 0, e.x0, e.y0, kq_crunch_block, kq_crunch_block, e.source, 0,
                              kq_encode_drawall, kq_encode_drawall, kq_encode_drawall, kq_encode_drawall);
    kq_bitmap_drawbitmapblock(e.block3, 0, 0, e.x0, e.y0, kq_crunch_block, kq_crunch_block, e.cmp, 0,
                              kq_encode_drawall, kq_encode_drawall, kq_encode_drawall, kq_encode_drawall);
    kq_encode_fromimage(e.block1, e.b1);
    kq_encode_blockmeans(e.b1, e.avg1, e.qm);
    e.image1 = kq_encode_block1image(e, kq_tencodeformat<F>::workbits == 32);
    e.hastwo = false;
    e.hasgains = false;
    e.hastarget = false;
    kq_tencodecandidate c{};
    kq_encode_colour<F>(e, c);
    if (c.kind != kq_encode_cl11) {
        kq_encode_blockmeans(e.b2, e.avgc, e.cm);
        kq_encode_copies<F>(e, c);
    }
    kq_encode_write(e, c);
    // The picture holds the chosen block as the decoder shows it. Source is
    // read only at blocks not coded yet: the block is not drawn back.
    kq_encode_render<F>(e, c, e.b2);
}

void kq_encode_printstatistics(const kq_tencoder &e)
{
    char line[kq_encode_nbstat * 24];
    kq_str_copy(line, "");
    for (int n = 0; n < kq_encode_nbstat; n++) {
        kq_str_append(line, kq_encode_labels[n]);
        kq_str_appenddec(line, e.stat[n]);
    }
    kq_winbox_printconsol(line);
}

template <class F>
void kq_encode_frame(const uint16_t *current, const uint16_t *reference, uint8_t *out, int sizex, int sizey,
                     int *length, int quantization, uint16_t *reconstruction)
{
    using T = kq_tencodeformat<F>;
    if (sizex <= 0 || sizey <= 0) {
        // No pixel at all: the first code byte alone.
        out[0] = 0;
        *length = 1;
        if (kq_sys_getdebugmode() != 0)
            kq_encode_printstatistics(kq_tencoder{});
        return;
    }
    kq_encode_searchcount = {0, 0};
    // Drawing must reach every channel while the encoder works.
    const int flag = kq_bitmap_getglobalflag();
    kq_bitmap_setglobalflag(flag | 0xF);
    kq_tencoder e{};
    e.sizex = sizex;
    e.sizey = sizey;
    e.nbx = sizex / kq_crunch_block;
    e.nby = sizey / kq_crunch_block;
    e.q = quantization;
    const size_t pixels = static_cast<size_t>(sizex) * static_cast<size_t>(sizey);
    e.block1 = kq_bitmap_create("Block1", kq_crunch_block, kq_crunch_block, T::workbits);
    e.block3 = kq_bitmap_create("Block3", kq_crunch_block, kq_crunch_block, T::workbits);
    e.block4 = kq_bitmap_create("Block4", kq_crunch_block, kq_crunch_block, T::workbits);
    e.indexed = kq_bitmap_create("Indexed", kq_crunch_block, kq_crunch_block, 8);
    // The frame-sized work arrays are scratch buffers: a video codes frame
    // after frame of one size, and a kept buffer is neither filled nor
    // mapped again.
    for (uint8_t *&p : e.plane)
        p = static_cast<uint8_t *>(kq_scratchbuffer_alloc(static_cast<int>(4 * pixels)));
    e.out = out;
    out[0] = 0;
    e.codepos = 0;
    e.nibbles = 0;
    e.pos = 1;
    e.source = kq_encode_picture("Source", current, sizex, sizey, T::sourcebits, T::workbits);
    kq_encode_cleartransparent(e.source, T::clearbelow);
    e.cmp = kq_encode_picture("Cmp", reference, sizex, sizey, T::sourcebits, T::workbits);
    kq_encode_fillplanes(e);
    e.picture = static_cast<uint16_t *>(kq_scratchbuffer_alloc(static_cast<int>(pixels * sizeof(uint16_t))));
    std::memcpy(e.picture, current, pixels * sizeof(uint16_t));
    e.reference = reference;
    e.frame = kq_tvideoframe{nullptr, 0, 0, 0, reference, e.picture, sizex, sizey};
    e.voffset = static_cast<ptrdiff_t (*)[kq_crunch_nbvector]>(
        kq_scratchbuffer_alloc(static_cast<int>(sizeof(ptrdiff_t) * kq_crunch_nbkind * kq_crunch_nbvector)));
    for (int kind = 0; kind < kq_crunch_nbkind; kind++)
        if (kq_crunch_kinds[kind].table != nullptr)
            for (int i = 0; i < kq_crunch_nbvector; i++)
                e.voffset[kind][i] = static_cast<ptrdiff_t>(kq_crunch_kinds[kind].table[i].dy) * sizex +
                                     kq_crunch_kinds[kind].table[i].dx;
    for (e.by = 0; e.by < e.nby; e.by++)
        for (e.bx = 0; e.bx < e.nbx; e.bx++) {
            e.x0 = kq_crunch_block * e.bx;
            e.y0 = kq_crunch_block * e.by;
            kq_encode_block<F>(e);
        }
    if (e.nibbles < 2)
        out[e.codepos] = static_cast<uint8_t>(out[e.codepos] << (4 * (2 - e.nibbles)));
    *length = e.pos;
    if (kq_sys_getdebugmode() != 0)
        kq_encode_printstatistics(e);
    if (reconstruction != nullptr)
        std::memcpy(reconstruction, e.picture, pixels * sizeof(uint16_t));
    kq_scratchbuffer_dealloc(e.picture);
    kq_scratchbuffer_dealloc(e.voffset);
    for (uint8_t *p : e.plane)
        kq_scratchbuffer_dealloc(p);
    for (kq_tbitmapvqtable *t : e.vqblocks)
        kq_bitmap_freevqtable(t);
    kq_bitmap_freevqtable(e.vqcodebook);
    for (kq_tbitmap *b : {e.block1, e.block3, e.block4, e.source, e.cmp, e.indexed})
        kq_bitmap_free(b);
    kq_bitmap_setglobalflag(flag);
}

} // namespace

void kq_crunch_packvideo(const uint16_t *current, const uint16_t *reference, uint8_t *out, int sizex, int sizey,
                         int *length, int quantization, int numcrunch, uint16_t *reconstruction)
{
    if (current == nullptr || out == nullptr || length == nullptr || *length <= 0)
        return;
    // The work pictures hold four bytes a pixel: larger ones are refused.
    if (sizex > 0 && sizey > 0 && static_cast<int64_t>(sizex) * sizey > INT32_MAX / 4)
        return;
    if (numcrunch != kq_crunch_typevideo && numcrunch != kq_crunch_typevideoalphabin &&
        numcrunch != kq_crunch_typevideoalphaprog)
        return;
    uint16_t *zero = nullptr;
    if (reference == nullptr && sizex > 0 && sizey > 0) {
        // A missing reference is a picture of zeros, as for the decoder.
        const int bytes = 2 * sizex * sizey;
        zero = static_cast<uint16_t *>(kq_mem_clearallocdebug(bytes, kq_encode_source, __LINE__));
        reference = zero;
    }
    // One encoder, three pixel formats.
    static constexpr void (*frame[])(const uint16_t *, const uint16_t *, uint8_t *, int, int, int *, int,
                                     uint16_t *) = {kq_encode_frame<kq_tvideoformat<8>>,
                                                    kq_encode_frame<kq_tvideoformat<10>>,
                                                    kq_encode_frame<kq_tvideoformat<12>>};
    frame[(numcrunch - kq_crunch_typevideo) / 2](current, reference, out, sizex, sizey, length, quantization,
                                                 reconstruction);
    if (zero != nullptr)
        kq_mem_deallocdebug(zero, kq_encode_source, __LINE__);
}

kq_tcrunchsearchcount kq_crunch_getsearchcount()
{
    return kq_encode_searchcount;
}

void kq_crunch_pack8(const uint16_t *current, const uint16_t *reference, uint8_t *out, int sizex, int sizey,
                     int *length, int quantization)
{
    kq_crunch_packvideo(current, reference, out, sizex, sizey, length, quantization, kq_crunch_typevideo, nullptr);
}

void kq_crunch_pack10(const uint16_t *current, const uint16_t *reference, uint8_t *out, int sizex, int sizey,
                      int *length, int quantization)
{
    kq_crunch_packvideo(current, reference, out, sizex, sizey, length, quantization, kq_crunch_typevideoalphabin,
                        nullptr);
}

void kq_crunch_pack12(const uint16_t *current, const uint16_t *reference, uint8_t *out, int sizex, int sizey,
                      int *length, int quantization)
{
    kq_crunch_packvideo(current, reference, out, sizex, sizey, length, quantization, kq_crunch_typevideoalphaprog,
                        nullptr);
}
