#ifndef KQ_DRAWMODE_H
#define KQ_DRAWMODE_H

// The twelve draw modes over every pixel format, for pictures and for the
// screen's RGB565 frame buffer. The mode and the format are chosen once per
// call (kq_drawmode_dispatch); each (mode, format) pair then runs its own
// inner loop with the modulated colour, the blend weight and, for results
// that do not depend on the destination, the packed pixel formed before it.
// Channels are ints in the order a, r, g, b. Arithmetic wraps as 32-bit
// two's complement and shifts right round toward minus infinity, so colours
// outside 0..255 (which the picture line and box take as given) stay defined.

#include <cstdint>
#include <cstring>
#include <algorithm>
#include <type_traits>
#include <utility>

enum kq_tdrawmode : int {
    kq_drawmode_copy = 0,
    kq_drawmode_copymod = 1,
    kq_drawmode_add = 2,
    kq_drawmode_addmod = 3,
    kq_drawmode_sub = 4,
    kq_drawmode_submod = 5,
    kq_drawmode_mul = 6,
    kq_drawmode_mulmod = 7,
    kq_drawmode_alphatest = 8,
    kq_drawmode_alphatestmod = 9,
    kq_drawmode_blend = 10,
    kq_drawmode_blendmod = 11
};
constexpr int kq_drawmode_count = 12;
constexpr int kq_drawmode_none = -1; // a span call that draws nothing

// Format numbers of kq_drawmode_dispatch: the bits per pixel of a picture,
// and the frame buffer (RGB565 words without alpha).
constexpr int kq_drawformat_screen = 0;

// Everything a call forms before its first pixel.
struct kq_tdrawparam {
    int32_t c[4]; // the colour
    int32_t m[4]; // the modulated colour: factor times colour div 256
    int32_t f[4]; // the factors on 0..256
    int32_t k;    // the blend weight on 0..256
};

// The two rule sets of the primitives: the pixel operations, and the line
// and box (spans). They differ in mode 7 and in the alpha of modes 8 and 9.
struct kq_tdrawrulepixel {
    static constexpr bool mul3 = true;    // mode 7: c * d * f div 32768
    static constexpr bool testadds = true; // modes 8, 9: alpha fa + da, c'a + da
};
struct kq_tdrawrulespan {
    static constexpr bool mul3 = false;    // mode 7: mode 6 on the modulated colour
    static constexpr bool testadds = false; // modes 8, 9: alpha 255
};
// The rules of picture-to-picture blits: the colour is the source pixel,
// mode 7 divides once and the alpha test writes alpha 255.
struct kq_tdrawruleblit {
    static constexpr bool mul3 = true;
    static constexpr bool testadds = false;
};
// The rules of picture-to-screen blits: as above on channels, but sources
// without alpha always pass the test and weigh with the alpha factor, and
// modes 0 and 8 store a source's own RGB565 word where it has one.
struct kq_tdrawrulescreenblit {
    static constexpr bool mul3 = true;
    static constexpr bool testadds = false;
    static constexpr bool ownword = true;
};

// 0..256 with 255 as full: below 0 is 0, 193..255 are raised by one.
int kq_drawmode_normfactor(int f);
int kq_drawmode_clampcolor(int c);
// The weight of modes 10 and 11 from the source alpha and the normalised
// alpha factor.
int kq_drawmode_weight(int ca, int fa);
// Normalises the factors, clamps the colour when asked and forms m and k.
void kq_drawmode_prepare(kq_tdrawparam *p, int a, int r, int g, int b, int fa, int fr, int fg, int fb,
                         bool clamp);
// The mode a line or box runs after the reductions, or kq_drawmode_none:
// invalid modes, mode 3 without colour factors, mode 11 without alpha factor
// and modes 8 and 9 under alpha 128 draw nothing; odd modes with full colour
// factors become their even twins.
int kq_drawmode_reduce(int mode, const kq_tdrawparam &p);

// ---- channel arithmetic ----

inline int32_t kq_drawmode_wrapmul(int32_t x, int32_t y)
{
    return static_cast<int32_t>(static_cast<uint32_t>(x) * static_cast<uint32_t>(y));
}
inline int32_t kq_drawmode_wrapadd(int32_t x, int32_t y)
{
    return static_cast<int32_t>(static_cast<uint32_t>(x) + static_cast<uint32_t>(y));
}
inline int32_t kq_drawmode_wrapsub(int32_t x, int32_t y)
{
    return static_cast<int32_t>(static_cast<uint32_t>(x) - static_cast<uint32_t>(y));
}
inline int32_t kq_drawmode_min255(int32_t x)
{
    return x < 255 ? x : 255;
}
inline int32_t kq_drawmode_max0(int32_t x)
{
    return x > 0 ? x : 0;
}

// One channel (0 a, 1 r, 2 g, 3 b) of the mode's result over destination d.
template <int Mode, typename Rule> inline int32_t kq_drawmode_channel(const kq_tdrawparam &p, int ch, int32_t d)
{
    const int32_t c = p.c[ch];
    const int32_t m = p.m[ch];
    if constexpr (Mode == kq_drawmode_copy)
        return c;
    else if constexpr (Mode == kq_drawmode_copymod)
        return m;
    else if constexpr (Mode == kq_drawmode_add)
        return kq_drawmode_min255(kq_drawmode_wrapadd(c, d));
    else if constexpr (Mode == kq_drawmode_addmod)
        return kq_drawmode_min255(kq_drawmode_wrapadd(m, d));
    else if constexpr (Mode == kq_drawmode_sub)
        return kq_drawmode_max0(kq_drawmode_wrapsub(d, c));
    else if constexpr (Mode == kq_drawmode_submod)
        return kq_drawmode_max0(kq_drawmode_wrapsub(d, m));
    else if constexpr (Mode == kq_drawmode_mul)
        return kq_drawmode_min255(kq_drawmode_wrapmul(c, d) >> 7);
    else if constexpr (Mode == kq_drawmode_mulmod) {
        if constexpr (Rule::mul3)
            return kq_drawmode_min255(kq_drawmode_wrapmul(kq_drawmode_wrapmul(c, d), p.f[ch]) >> 15);
        else
            return kq_drawmode_min255(kq_drawmode_wrapmul(m, d) >> 7);
    } else if constexpr (Mode == kq_drawmode_alphatest || Mode == kq_drawmode_alphatestmod) {
        const int32_t v = Mode == kq_drawmode_alphatest ? c : m;
        if (ch != 0)
            return v;
        if constexpr (Rule::testadds)
            return kq_drawmode_min255(kq_drawmode_wrapadd(Mode == kq_drawmode_alphatest ? p.f[0] : m, d));
        else
            return 255;
    } else {
        static_assert(Mode == kq_drawmode_blend || Mode == kq_drawmode_blendmod);
        if (ch == 0)
            return kq_drawmode_min255(kq_drawmode_wrapadd(p.k, d));
        const int32_t v = Mode == kq_drawmode_blend ? c : m;
        return kq_drawmode_wrapadd(d, kq_drawmode_wrapmul(kq_drawmode_wrapsub(v, d), p.k) >> 8);
    }
}

template <int Mode, typename Rule> inline void kq_drawmode_result(const kq_tdrawparam &p, const int32_t d[4], int32_t out[4])
{
    for (int ch = 0; ch < 4; ch++)
        out[ch] = kq_drawmode_channel<Mode, Rule>(p, ch, d[ch]);
}

// Modes whose result does not depend on the destination under these rules.
template <int Mode, typename Rule> constexpr bool kq_drawmode_isconstant()
{
    return Mode == kq_drawmode_copy || Mode == kq_drawmode_copymod ||
           (!Rule::testadds && (Mode == kq_drawmode_alphatest || Mode == kq_drawmode_alphatestmod));
}

// ---- pixel formats ----

// Where a format reads and writes: the pixels and, for 8 bits, the palette
// with the last colour searched in it (the search is a pure function of the
// colour, so remembering the last one changes no pixel).
struct kq_tdrawtarget {
    uint8_t *pixels;
    int32_t sizex;
    int32_t sizey;
    int32_t pitch; // bytes from one row to the next
    const uint8_t *palette;
    int32_t memo[4];
    int32_t memoindex;
    bool memovalid;
};

void kq_drawtarget_init(kq_tdrawtarget *t, uint8_t *pixels, int sizex, int sizey, int bytes, const uint8_t *palette);
// Index of the first palette entry nearest to the colour over a, r, g, b.
int kq_drawtarget_nearest(const uint8_t *palette, const int32_t v[4]);

inline uint32_t kq_drawformat_load16(const uint8_t *p)
{
    uint16_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}
inline void kq_drawformat_store16(uint8_t *p, uint32_t w)
{
    auto v = static_cast<uint16_t>(w);
    std::memcpy(p, &v, sizeof v);
}

// Each format: read into channels, pack channels into the stored value and
// store a packed value. Writing truncates.
struct kq_tdrawformat8 {
    static constexpr int bytes = 1;
    static void read(const uint8_t *p, const kq_tdrawtarget &t, int32_t d[4])
    {
        const uint8_t *e = t.palette + 4 * p[0];
        d[0] = e[0];
        d[1] = e[1];
        d[2] = e[2];
        d[3] = e[3];
    }
    static uint32_t pack(const int32_t v[4], kq_tdrawtarget &t)
    {
        if (!t.memovalid || std::memcmp(t.memo, v, sizeof t.memo) != 0) {
            std::memcpy(t.memo, v, sizeof t.memo);
            t.memoindex = kq_drawtarget_nearest(t.palette, v);
            t.memovalid = true;
        }
        return static_cast<uint32_t>(t.memoindex);
    }
    static void store(uint8_t *p, uint32_t w) { p[0] = static_cast<uint8_t>(w); }
};

struct kq_tdrawformat12 {
    static constexpr int bytes = 2;
    static void read(const uint8_t *p, const kq_tdrawtarget &, int32_t d[4])
    {
        uint32_t w = kq_drawformat_load16(p);
        d[0] = static_cast<int32_t>((w >> 12) << 4);
        d[1] = static_cast<int32_t>(((w >> 8) & 15) << 4);
        d[2] = static_cast<int32_t>(((w >> 4) & 15) << 4);
        d[3] = static_cast<int32_t>((w & 15) << 4);
    }
    static uint32_t pack(const int32_t v[4], kq_tdrawtarget &)
    {
        return (static_cast<uint32_t>(v[0] >> 4) & 15) << 12 | (static_cast<uint32_t>(v[1] >> 4) & 15) << 8 |
               (static_cast<uint32_t>(v[2] >> 4) & 15) << 4 | (static_cast<uint32_t>(v[3] >> 4) & 15);
    }
    static void store(uint8_t *p, uint32_t w) { kq_drawformat_store16(p, w); }
};

struct kq_tdrawformat15 {
    static constexpr int bytes = 2;
    static void read(const uint8_t *p, const kq_tdrawtarget &, int32_t d[4])
    {
        uint32_t w = kq_drawformat_load16(p);
        d[0] = (w & 0x8000) != 0 ? 255 : 0;
        d[1] = static_cast<int32_t>(((w >> 10) & 31) << 3);
        d[2] = static_cast<int32_t>(((w >> 5) & 31) << 3);
        d[3] = static_cast<int32_t>((w & 31) << 3);
    }
    static uint32_t pack(const int32_t v[4], kq_tdrawtarget &)
    {
        return (v[0] >= 128 ? 0x8000u : 0u) | (static_cast<uint32_t>(v[1] >> 3) & 31) << 10 |
               (static_cast<uint32_t>(v[2] >> 3) & 31) << 5 | (static_cast<uint32_t>(v[3] >> 3) & 31);
    }
    static void store(uint8_t *p, uint32_t w) { kq_drawformat_store16(p, w); }
};

// Also the frame buffer's format: the screen has no alpha, and what its
// modes compute for alpha is never stored.
struct kq_tdrawformat16 {
    static constexpr int bytes = 2;
    static void read(const uint8_t *p, const kq_tdrawtarget &, int32_t d[4])
    {
        uint32_t w = kq_drawformat_load16(p);
        d[0] = 255;
        d[1] = static_cast<int32_t>((w >> 8) & 0xf8);
        d[2] = static_cast<int32_t>((w >> 3) & 0xfc);
        d[3] = static_cast<int32_t>((w << 3) & 0xf8);
    }
    static uint32_t pack(const int32_t v[4], kq_tdrawtarget &)
    {
        return (static_cast<uint32_t>(v[1] >> 3) & 31) << 11 | (static_cast<uint32_t>(v[2] >> 2) & 63) << 5 |
               (static_cast<uint32_t>(v[3] >> 3) & 31);
    }
    static void store(uint8_t *p, uint32_t w) { kq_drawformat_store16(p, w); }
};

struct kq_tdrawformat24 {
    static constexpr int bytes = 3;
    static void read(const uint8_t *p, const kq_tdrawtarget &, int32_t d[4])
    {
        d[0] = 255;
        d[1] = p[0];
        d[2] = p[1];
        d[3] = p[2];
    }
    static uint32_t pack(const int32_t v[4], kq_tdrawtarget &)
    {
        return (static_cast<uint32_t>(v[1]) & 255) | (static_cast<uint32_t>(v[2]) & 255) << 8 |
               (static_cast<uint32_t>(v[3]) & 255) << 16;
    }
    static void store(uint8_t *p, uint32_t w)
    {
        p[0] = static_cast<uint8_t>(w);
        p[1] = static_cast<uint8_t>(w >> 8);
        p[2] = static_cast<uint8_t>(w >> 16);
    }
};

struct kq_tdrawformat32 {
    static constexpr int bytes = 4;
    static void read(const uint8_t *p, const kq_tdrawtarget &, int32_t d[4])
    {
        d[0] = p[0];
        d[1] = p[1];
        d[2] = p[2];
        d[3] = p[3];
    }
    static uint32_t pack(const int32_t v[4], kq_tdrawtarget &)
    {
        return (static_cast<uint32_t>(v[0]) & 255) | (static_cast<uint32_t>(v[1]) & 255) << 8 |
               (static_cast<uint32_t>(v[2]) & 255) << 16 | (static_cast<uint32_t>(v[3]) & 255) << 24;
    }
    static void store(uint8_t *p, uint32_t w)
    {
        p[0] = static_cast<uint8_t>(w);
        p[1] = static_cast<uint8_t>(w >> 8);
        p[2] = static_cast<uint8_t>(w >> 16);
        p[3] = static_cast<uint8_t>(w >> 24);
    }
};

using kq_tdrawformatscreen = kq_tdrawformat16;

// ---- dispatch ----

namespace kq_drawmode_detail {
template <typename Visit, int... M> bool bymode(int mode, Visit &visit, std::integer_sequence<int, M...>)
{
    return ((mode == M ? (visit.template operator()<M>(), true) : false) || ...);
}
} // namespace kq_drawmode_detail

// Calls visit.template operator()<Mode>() for a mode 0..11; false for others.
template <typename Visit> bool kq_drawmode_bymode(int mode, Visit &&visit)
{
    return kq_drawmode_detail::bymode(mode, visit, std::make_integer_sequence<int, kq_drawmode_count>{});
}

// visit.template operator()<Format>() for the six picture formats.
template <typename Visit> bool kq_drawblit_byformat(int bits, Visit &&visit)
{
    switch (bits) {
    case 8: visit.template operator()<kq_tdrawformat8>(); return true;
    case 12: visit.template operator()<kq_tdrawformat12>(); return true;
    case 15: visit.template operator()<kq_tdrawformat15>(); return true;
    case 16: visit.template operator()<kq_tdrawformat16>(); return true;
    case 24: visit.template operator()<kq_tdrawformat24>(); return true;
    case 32: visit.template operator()<kq_tdrawformat32>(); return true;
    default: return false;
    }
}

// Calls visit.template operator()<Format>() for a format number; false for
// a bits value without a format.
template <typename Visit> bool kq_drawmode_byformat(int format, Visit &&visit)
{
    if (format != kq_drawformat_screen)
        return kq_drawblit_byformat(format, visit);
    visit.template operator()<kq_tdrawformatscreen>();
    return true;
}

// Both at once: visit.template operator()<Mode, Format>().
template <typename Visit> bool kq_drawmode_dispatch(int mode, int format, Visit &&visit)
{
    if (mode < 0 || mode >= kq_drawmode_count)
        return false;
    return kq_drawmode_byformat(format, [&]<typename Format>() {
        kq_drawmode_bymode(mode, [&]<int Mode>() { visit.template operator()<Mode, Format>(); });
    });
}

// ---- the inner loops ----

// One pixel at p in the mode.
template <int Mode, typename Rule, typename Format>
inline void kq_drawmode_pixel(kq_tdrawtarget &t, const kq_tdrawparam &p, uint8_t *at)
{
    int32_t d[4] = {0, 0, 0, 0};
    int32_t v[4];
    if constexpr (!kq_drawmode_isconstant<Mode, Rule>())
        Format::read(at, t, d);
    kq_drawmode_result<Mode, Rule>(p, d, v);
    Format::store(at, Format::pack(v, t));
}

// A run of count pixels from at, left to right.
template <int Mode, typename Rule, typename Format>
inline void kq_drawmode_run(kq_tdrawtarget &t, const kq_tdrawparam &p, uint8_t *at, int count)
{
    if constexpr (kq_drawmode_isconstant<Mode, Rule>()) {
        const int32_t d[4] = {0, 0, 0, 0};
        int32_t v[4];
        kq_drawmode_result<Mode, Rule>(p, d, v);
        const uint32_t w = Format::pack(v, t);
        if constexpr (Format::bytes == 2) {
            const auto w16 = static_cast<uint16_t>(w);
            for (int i = 0; i < count; i++)
                std::memcpy(at + 2 * i, &w16, 2);
        } else {
            for (int i = 0; i < count; i++, at += Format::bytes)
                Format::store(at, w);
        }
    } else {
        for (int i = 0; i < count; i++, at += Format::bytes)
            kq_drawmode_pixel<Mode, Rule, Format>(t, p, at);
    }
}

// A clipped box: columns x0..x1-1 of rows y0..y1-1, top to bottom.
template <int Mode, typename Rule, typename Format>
void kq_drawmode_box(kq_tdrawtarget &t, const kq_tdrawparam &p, int x0, int y0, int x1, int y1)
{
    uint8_t *row = t.pixels + static_cast<int64_t>(y0) * t.pitch + static_cast<int64_t>(x0) * Format::bytes;
    for (int y = y0; y < y1; y++, row += t.pitch)
        kq_drawmode_run<Mode, Rule, Format>(t, p, row, x1 - x0);
}

// ---- lines ----

// A clipped line: count positions from (x, y) by (sx, sy).
struct kq_tdrawline {
    float x;
    float y;
    float sx;
    float sy;
    int32_t count;
};

// Orders, drops and clips the line to 0..sizex-1 by 0..sizey-1 in single
// precision and forms its steps. False when nothing is to be drawn, also
// for ends that are not finite.
bool kq_drawline_clip(kq_tdrawline *line, float x1, float y1, float x2, float y2, int sizex, int sizey);
// The ordering and clipping alone: the ends in place, y1 <= y2.
bool kq_drawline_clipends(float *x1, float *y1, float *x2, float *y2, int sizex, int sizey);
// Truncation toward zero; INT32_MIN for values beyond 32 bits, as the
// hardware conversion gives.
int32_t kq_drawline_trunc(float v);

// Steps the clipped line; a position that truncates outside the target is
// skipped, so rounding in the steps can never write past it.
template <int Mode, typename Rule, typename Format>
void kq_drawmode_line(kq_tdrawtarget &t, const kq_tdrawparam &p, const kq_tdrawline &line)
{
    float x = line.x;
    float y = line.y;
    for (int32_t i = 0; i < line.count; i++) {
        int32_t px = kq_drawline_trunc(x);
        int32_t py = kq_drawline_trunc(y);
        if (static_cast<uint32_t>(px) < static_cast<uint32_t>(t.sizex) &&
            static_cast<uint32_t>(py) < static_cast<uint32_t>(t.sizey))
            kq_drawmode_pixel<Mode, Rule, Format>(
                t, p, t.pixels + static_cast<int64_t>(py) * t.pitch + static_cast<int64_t>(px) * Format::bytes);
        x += line.sx;
        y += line.sy;
    }
}

// A box from (x, y) of w by h, negative sizes extending it the other way,
// clipped to 0..sizex by 0..sizey: columns x0..x1-1, rows y0..y1-1.
// False when empty.
bool kq_drawbox_clip(int x, int y, int w, int h, int sizex, int sizey, int *x0, int *y0, int *x1, int *y1);

// The outline of (x, y)-(x + w, y + h) as four lines: top, right, bottom,
// left, each side(index, x1, y1, x2, y2) with the integer corners as floats.
template <typename Side> void kq_drawsquare_sides(int x, int y, int w, int h, Side side)
{
    const auto l = static_cast<float>(x);
    const auto t = static_cast<float>(y);
    const auto r = static_cast<float>(int64_t(x) + w);
    const auto b = static_cast<float>(int64_t(y) + h);
    side(0, l, t, r, t);
    side(1, r, t, r, b);
    side(2, r, b, l, b);
    side(3, l, b, l, t);
}
// Bevel modes of the outline and the theme colour of each side; the
// corners (x + w, y) and (x, y + h) take kq_drawsquare_cornercolor.
constexpr int kq_drawsquare_raised = -1;
constexpr int kq_drawsquare_sunken = -2;
constexpr int kq_drawsquare_cornercolor = 2;
inline int kq_drawsquare_sidecolor(int mode, int side)
{
    const bool lit = side == 0 || side == 3;
    return lit == (mode == kq_drawsquare_raised) ? 3 : 1;
}

// ---- blits ----

constexpr int kq_drawblit_fixbits = 12; // 20.12 source positions
constexpr int kq_drawblit_alphatestmin = 128;

// 0..255: 193..254 gain one, 255 and above are full.
int kq_drawblit_normfactor(int f);
// The mode a blit runs after the reductions on normalised factors, or
// kq_drawmode_none; a mode outside 0..11 becomes invalid (unreduced).
int kq_drawblit_reduce(int mode, const int32_t f[4], int invalid);
// Normalises the factors into p and reduces the mode; false when nothing
// is drawn.
bool kq_drawblit_prepare(kq_tdrawparam *p, int *mode, int a, int r, int g, int b, int invalid);
// One axis of the zoom's target clip, 0..limit; false when nothing is
// left. The cut fraction is dropped: the first pixel starts on a whole
// source pixel.
bool kq_drawblit_zoomclip(int64_t *pos, int64_t *size, __int128 *src, int64_t step, int64_t limit);

// A pixel's channels as the blits read them: a 12-bit alpha nibble from 9
// up reads with its low bits set, so 15 is 255.
template <typename Format> inline void kq_drawblit_read(const uint8_t *at, const kq_tdrawtarget &t, int32_t d[4])
{
    Format::read(at, t, d);
    if constexpr (std::is_same_v<Format, kq_tdrawformat12>) {
        if (d[0] >= 9 << 4)
            d[0] += 15;
    }
}

// The turned and scaled blit: the visited box xlo..xhi-1 by ylo..yhi-1, the
// 20.12 steps, the centres and the clipped source rectangle sx0..sx1-1 by
// sy0..sy1-1.
struct kq_tdrawrotate {
    int64_t xlo, xhi, ylo, yhi;
    int64_t c1, s1, c2, s2;
    int64_t cx, cy, scx, scy;
    int64_t sx0, sx1, sy0, sy1;
};
// The set-up in single precision onto a sizex x sizey target from a
// picture of srcsizex x srcsizey; false when nothing is drawn.
bool kq_drawblit_rotatesetup(kq_tdrawrotate *g, int x, int y, int w, int h, int srcx, int srcy, int srcw, int srch,
                             int angle, int sizex, int sizey, int srcsizex, int srcsizey);

// Visits the box rows first with running sums in 64 bits; pixel(at, sx, sy)
// for each target pixel whose source lies in the clipped rectangle.
template <typename Pixel>
inline void kq_drawblit_rotaterows(const kq_tdrawrotate &g, uint8_t *pixels, int pitch, int bytes, Pixel &&pixel)
{
    for (int64_t py = g.ylo; py < g.yhi; py++) {
        int64_t u = g.c1 * (py - g.cy) + g.s1 * (g.xlo - g.cx);
        int64_t v = g.c2 * (g.xlo - g.cx) - g.s2 * (py - g.cy);
        uint8_t *at = pixels + py * pitch + g.xlo * bytes;
        for (int64_t px = g.xlo; px < g.xhi; px++, at += bytes, u += g.s1, v += g.c2) {
            const int64_t sx = g.scx + (u >> kq_drawblit_fixbits);
            const int64_t sy = g.scy - (v >> kq_drawblit_fixbits);
            if (sx >= g.sx0 && sx < g.sx1 && sy >= g.sy0 && sy < g.sy1)
                pixel(at, sx, sy);
        }
    }
}


// The box and line drivers of the primitives: mode (after the reductions)
// and format chosen once.
void kq_drawmode_spanbox(kq_tdrawtarget &t, int format, int mode, const kq_tdrawparam &p, int x0, int y0, int x1,
                         int y1);
void kq_drawmode_spanline(kq_tdrawtarget &t, int format, int mode, const kq_tdrawparam &p,
                          const kq_tdrawline &line);
// The pixel operations' result of a mode (invalid modes copy) over d;
// false when the alpha test draws nothing.
bool kq_drawmode_pixelresult(int mode, const kq_tdrawparam &p, const int32_t d[4], int32_t out[4]);

// Clipped blit rectangles: w x h target pixels from (x, y), the source
// from (sx, sy). The row walks below serve the picture and screen blits,
// which differ only in the pixel function they pass.
struct kq_tdrawblitrect {
    int32_t x, y, w, h, sx, sy;
};

template <int SrcBytes, int DstBytes, typename Pixel>
void kq_drawblit_blockrows(const kq_tdrawtarget &dt, const kq_tdrawtarget &st, const kq_tdrawblitrect &r,
                           Pixel pixel)
{
    uint8_t *drow = dt.pixels + int64_t(r.y) * dt.pitch + int64_t(r.x) * DstBytes;
    const uint8_t *srow = st.pixels + int64_t(r.sy) * st.pitch + int64_t(r.sx) * SrcBytes;
    for (int j = 0; j < r.h; j++, drow += dt.pitch, srow += st.pitch) {
        uint8_t *d = drow;
        const uint8_t *s = srow;
        for (int i = 0; i < r.w; i++, d += DstBytes, s += SrcBytes)
            pixel(s, d);
    }
}

// Positions run in 20.12 and saturate at the last column and row, which
// keeps the sums in range and any trusted rectangle inside the picture.
template <int SrcBytes, int DstBytes, typename Pixel>
void kq_drawblit_zoomrows(const kq_tdrawtarget &dt, const kq_tdrawtarget &st, const kq_tdrawblitrect &r,
                          int64_t stepx, int64_t stepy, Pixel pixel)
{
    const int64_t lastu = int64_t(st.sizex - 1) << kq_drawblit_fixbits;
    const int64_t lastv = int64_t(st.sizey - 1) << kq_drawblit_fixbits;
    uint8_t *drow = dt.pixels + int64_t(r.y) * dt.pitch + int64_t(r.x) * DstBytes;
    int64_t v = int64_t(r.sy) << kq_drawblit_fixbits;
    for (int j = 0; j < r.h; j++, drow += dt.pitch) {
        int64_t u = int64_t(r.sx) << kq_drawblit_fixbits;
        int64_t col = r.sx;
        const uint8_t *s = st.pixels + (v >> kq_drawblit_fixbits) * st.pitch + col * SrcBytes;
        uint8_t *d = drow;
        for (int i = 0; i < r.w; i++, d += DstBytes) {
            pixel(s, d);
            u = std::min(u + stepx, lastu);
            const int64_t next = u >> kq_drawblit_fixbits;
            s += (next - col) * SrcBytes;
            col = next;
        }
        v = std::min(v + stepy, lastv);
    }
}

#endif
