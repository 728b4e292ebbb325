/*
 * Draws a triangle row by row into a 16-bit frame with a depth buffer, working out each pixel on
 * its own by replaying the steps from the start of its row or visible run. A routine record picks
 * the shading, texture format and output function. For each row the depth test runs first, then
 * each visible pixel gets its colour, texel and dither column in a kq_trefpixel, and the output
 * function turns that into a 565 value or rejects it. The three tables pair these settings for
 * opaque, combining and alpha drawing. All of them share the one triangle loop, so a change there
 * reaches every routine.
 */
#include "kq_renderreference.h"

#include <vector>

#include "kq_math.h"

namespace {

// The dither matrices written out again rather than read from the engine.
constexpr int32_t redblue[4][4] = {{0, 4, 2, 6}, {6, 2, 4, 0}, {3, 7, 1, 5}, {5, 1, 7, 3}};
// Packing to 565 drops three bits of red and blue but two of green, so the red and blue offsets
// run up to 7 while the green ones stop at 2.
constexpr int32_t green[4][4] = {{0, 2, 1, 2}, {2, 1, 2, 0}, {1, 2, 0, 2}, {2, 0, 2, 1}};

// Edges, colours and texture coordinates all convert through this one call, so its rounding
// decides which pixels a row covers and how large the integer steps are.
int32_t trunc(float x)
{
    return kq_math_floattoint(x);
}

// Keeps the low 32 bits, as a 32-bit register would: 2147483648 becomes -2147483648. Sums and
// products are formed in 64 bits first, because overflowing a signed 32-bit value is undefined in
// C++.
int32_t wrap(int64_t x)
{
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(x)));
}

// A row as the spans see it, side A and B exchanged when A lies right.
struct side {
    // Colours are divided by w at the row's two ends, u and v at each 16-pixel block, so these
    // fields hold values before that division.
    float x, w, a, r, g, b, u, v;
};

void sides(const kq_trenderedgerow &e, side *left, side *right)
{
    const side a = {e.xa, e.wa, e.aa, e.ra, e.ga, e.ba, e.ua, e.va};
    const side b = {e.xb, e.wb, e.ab, e.rb, e.gb, e.bb, e.ub, e.vb};
    // The converted columns are compared, not the floats. Ends that fall in the same column are
    // not exchanged, and such a row draws nothing anyway.
    const bool swap = trunc(e.xa) > trunc(e.xb);
    *left = swap ? b : a;
    *right = swap ? a : b;
}

// The colour at pixel d of the row: start trunc(cA) plus d integer steps.
int32_t rowcolour(kq_trefshade shade, float ca, float cb, int32_t n, int32_t d)
{
    // The two shadings round differently and must stay apart. Gour divides as float and converts
    // once; the other converts the difference first, then divides with four extra bits. A
    // difference of -10 over n = 3 gives -160 / 3 = -53, and the shift rounds down to -4.
    int32_t step = 0;
    if (shade == kq_trefshade::gour)
        step = trunc((cb - ca) / static_cast<float>(n));
    else
        step = (wrap(static_cast<int64_t>(trunc(cb - ca)) * 16) / n) >> 4;
    return wrap(static_cast<int64_t>(trunc(ca)) + static_cast<int64_t>(d) * step);
}

} // namespace

int32_t kq_refrender_clamp(int32_t c)
{
    if (c > 255)
        c = 255;
    if (c < 0)
        c = 0;
    return c;
}

// Adds the dither before clamping, so a bright channel saturates rather than spilling into its
// neighbour: red 250 with offset 6 makes 256, is held at 255 and packs as 0xf8. It accepts every
// pixel.
bool kq_refrender_opaqueoutput(const kq_trefpixel &p, kq_trefframe &frame, uint16_t *out)
{
    (void)frame;
    const int32_t row = p.y & 3;
    const int32_t r = kq_refrender_clamp(wrap(static_cast<int64_t>(p.mr) + redblue[row][p.k]));
    const int32_t g = kq_refrender_clamp(wrap(static_cast<int64_t>(p.mg) + green[row][p.k]));
    const int32_t b = kq_refrender_clamp(wrap(static_cast<int64_t>(p.mb) + redblue[row][p.k]));
    *out = static_cast<uint16_t>((r & 0xf8) << 8 | (g & 0xfc) << 3 | b >> 3);
    return true;
}

// The order matters: kq_refrender_combinetriangle picks row 0 and rows 2 to 6 by index.
const kq_trefroutine kq_refrender_opaque[kq_refrender_nbopaque] = {
    {"flat16", kq_trefshade::flat, 0, true, true, kq_refrender_opaqueoutput},
    {"gour16", kq_trefshade::gour, 0, true, true, kq_refrender_opaqueoutput},
    {"map4", kq_trefshade::map, 4, true, true, kq_refrender_opaqueoutput},
    {"map8", kq_trefshade::map, 8, true, true, kq_refrender_opaqueoutput},
    {"map16", kq_trefshade::map, 16, true, true, kq_refrender_opaqueoutput},
    {"map12", kq_trefshade::map, 12, true, true, kq_refrender_opaqueoutput},
    {"map15", kq_trefshade::map, 15, true, true, kq_refrender_opaqueoutput},
    {"gourmap4", kq_trefshade::gourmap, 4, false, true, kq_refrender_opaqueoutput},
    {"gourmap8", kq_trefshade::gourmap, 8, false, true, kq_refrender_opaqueoutput},
    {"gourmap16", kq_trefshade::gourmap, 16, true, true, kq_refrender_opaqueoutput},
    {"gourmap12", kq_trefshade::gourmap, 12, true, true, kq_refrender_opaqueoutput},
    {"gourmap15", kq_trefshade::gourmap, 15, true, true, kq_refrender_opaqueoutput},
};

// Depth is 131072 / w, exact at block ends and linear between them. With firstw 1, lastw 3 and n
// 32, w grows by 1 per block, so z goes from 131072 to 65536 in 16 steps of -4096. The additions
// are repeated one by one because a closed formula would round differently.
uint32_t kq_refrender_depth(float firstw, float lastw, int32_t n, int32_t i)
{
    float z = 131072.0f / firstw;
    const float zend = 131072.0f / lastw;
    float wacc = firstw;
    const float wblock = 16.0f * (lastw - firstw) / static_cast<float>(n);
    float step = 0.0f;
    for (int32_t j = 0; j < i; j++) {
        if (j % 16 == 0) {
            // A block of exactly 16 remaining pixels already counts as the last one and aims at
            // zend. Each step starts from the accumulated z, so rounding drift is taken up by the
            // next block.
            if (n - j > 16) {
                wacc += wblock;
                step = (131072.0f / wacc - z) / 16.0f;
            } else {
                step = (zend - z) / static_cast<float>(n - j);
            }
        }
        z += step;
    }
    // Converting a float outside the target's range is undefined, so the ends are handled first.
    // The test z != z holds only for NaN, which therefore becomes the greatest depth, as does
    // infinity.
    if (z < 0.0f)
        return 0;
    if (z >= 4294967296.0f || z != z)
        return 0xffffffffu;
    return static_cast<uint32_t>(z);
}

// Both ends are inclusive, and visible needs room for lastx - firstx + 1 entries. Returns the
// number of separate visible stretches; an empty span gives 0.
int kq_refrender_depthrow(kq_trefframe &frame, int32_t firstx, float firstw, int32_t lastx, float lastw, int32_t y,
                          bool write, bool *visible)
{
    const int32_t n = lastx - firstx + 1;
    int runs = 0;
    for (int32_t i = 0; i < n; i++) {
        uint32_t &stored = frame.depth[static_cast<int64_t>(y) * frame.rowlength + firstx + i];
        const uint32_t z = kq_refrender_depth(firstw, lastw, n, i);
        // Equal depth passes, so drawing the same surface again at the same depth replaces it.
        visible[i] = z <= stored;
        if (visible[i] && write)
            stored = z;
        if (visible[i] && (i == 0 || !visible[i - 1]))
            runs++;
    }
    return runs;
}

// The offset is added to both coordinates before the shifts, so it can move the lookup to a
// neighbouring texel. The masks then wrap the row and column parts, whose sum is the texel index.
void kq_refrender_texel(int32_t ending, const kq_trendermiplevel &level, int32_t ui, int32_t vi, int32_t off,
                        int32_t *r8, int32_t *g8, int32_t *b8)
{
    const int32_t i = ((wrap(static_cast<int64_t>(vi) + off) >> level.vshift) & level.vmask) +
                      ((wrap(static_cast<int64_t>(ui) + off) >> level.ushift) & level.umask);
    const uint8_t *pixels = level.picture->picture;
    if (ending == 8 || ending == 4) {
        // Two 4-bit texels share a byte, the even index in the low half: texel 5 is the high half
        // of byte 2. Palette entries take four bytes, with alpha first and the colour after it.
        const int32_t p = ending == 8 ? pixels[i] : i % 2 == 0 ? pixels[i / 2] & 0x0f : pixels[i / 2] >> 4;
        const uint8_t *entry = level.picture->palette + 4 * p;
        *r8 = entry[1];
        *g8 = entry[2];
        *b8 = entry[3];
        return;
    }
    // Texels are two bytes, low byte first. Channels are moved to the top of their byte and the
    // low bits stay zero, so a white 565 texel reads as 248, 252, 248 and not 255.
    const int32_t t = pixels[2 * i] | pixels[2 * i + 1] << 8;
    if (ending == 16) {
        *r8 = (t >> 8) & 0xf8;
        *g8 = (t >> 3) & 0xfc;
        *b8 = (t << 3) & 0xf8;
    } else if (ending == 15) {
        *r8 = (t >> 7) & 0xf8;
        *g8 = (t >> 2) & 0xf8;
        *b8 = (t << 3) & 0xf8;
    } else {
        *r8 = (t >> 4) & 0xf0;
        *g8 = t & 0xf0;
        *b8 = (t << 4) & 0xf0;
    }
}

// Draws the rows from firstrow up to but not including endrow that belong to slot index. Calling
// it once for each index from 0 to nbslot - 1 covers every row once; nbslot must not be zero. A
// level is needed for the map and gourmap shadings only.
void kq_refrender_triangle(const kq_trefroutine &routine, const kq_trenderpolygon &polygon,
                           const kq_trenderedgerow *edge, const kq_trendermiplevel *level, kq_trefframe &frame,
                           int32_t index, int32_t nbslot)
{
    const bool textured = routine.shade == kq_trefshade::map || routine.shade == kq_trefshade::gourmap;
    const bool interpolated = routine.shade == kq_trefshade::gour || routine.shade == kq_trefshade::gourmap;
    const kq_trenderpolyvertex &f = polygon.first;
    // Dividing by 65536 here gives plain integers, while interpolated colours keep 16 fraction
    // bits. Later code has to shift the one kind and not the other.
    const int32_t constant[4] = {trunc(f.a / (f.w * 65536.0f)), trunc(f.r / (f.w * 65536.0f)),
                                 trunc(f.g / (f.w * 65536.0f)), trunc(f.b / (f.w * 65536.0f))};
    std::vector<bool> visiblerow;
    for (int32_t y = polygon.firstrow; y < polygon.endrow; y++) {
        if (y % nbslot != index)
            continue;
        side A{};
        side B{};
        sides(edge[y], &A, &B);
        const int32_t xl = trunc(A.x);
        const int32_t xr = trunc(B.x);
        // Column xr is never drawn, so a row whose ends share a column is empty.
        if (xl > xr - 1)
            continue;
        // One more than the number of pixels drawn: xl 10 and xr 14 give n = 5 for columns 10 to
        // 13. Colour and texture gradients divide by this n, whereas the depth span uses n - 1.
        const int32_t n = xr - xl + 1;
        std::vector<uint8_t> storage(static_cast<size_t>(n));
        bool *visible = reinterpret_cast<bool *>(storage.data());
        std::vector<uint16_t> behind(static_cast<size_t>(n));
        for (int32_t x = xl; x < xr; x++)
            behind[x - xl] = frame.pixels[static_cast<int64_t>(y) * frame.pitch / 2 + x];
        // The whole row is tested before any pixel is coloured, since the runs below depend on the
        // pixels to the right as well. Routines without depthwrite are still tested but leave the
        // buffer alone here.
        kq_refrender_depthrow(frame, xl, A.w, xr - 1, B.w, y, routine.depthwrite, visible);
        const float nf = static_cast<float>(n);
        const float du = (B.u - A.u) / nf;
        const float dv = (B.v - A.v) / nf;
        const float dw = (B.w - A.w) / nf;
        for (int32_t x = xl; x < xr; x++) {
            if (!visible[x - xl])
                continue;
            // The run this pixel belongs to.
            int32_t first = x;
            // Texture blocks and dither restart at each visible run, so hiding one pixel can
            // change the colours of those after it.
            while (first > xl && visible[first - 1 - xl])
                first--;
            int32_t last = x;
            while (last < xr - 1 && visible[last + 1 - xl])
                last++;
            const int32_t d = first - xl;
            const int32_t t = x - first;
            const int32_t count = last - first + 1;
            const int32_t blocks = count >> 4;
            const int32_t b = t >> 4;

            kq_trefpixel p{};
            p.x = x;
            p.y = y;
            // The dither column follows the run's start and not the screen column alone: a run
            // from 5 gives pixel 8 the column (2 + 3) & 3 = 1, where 8 & 3 would be 0.
            p.k = (((2 * first) & 3) + (t & 15)) & 3;
            p.level = textured ? level : nullptr;
            p.depth = kq_refrender_depth(A.w, B.w, n - 1, x - xl); // the depth span ends at xr - 1
            p.behind = behind[x - xl];
            const float ca[4] = {A.a / A.w, A.r / A.w, A.g / A.w, A.b / A.w};
            const float cb[4] = {B.a / B.w, B.r / B.w, B.g / B.w, B.b / B.w};
            int32_t c[4];
            // d + t is the distance from the row's left end, so unlike the texture coordinates,
            // colours do not depend on where the run starts.
            for (int i = 0; i < 4; i++)
                c[i] = interpolated ? rowcolour(routine.shade, ca[i], cb[i], n, d + t) : constant[i];
            p.a = c[0];
            p.r = c[1];
            p.g = c[2];
            p.b = c[3];

            if (routine.shade == kq_trefshade::flat) {
                p.mr = p.r;
                p.mg = p.g;
                p.mb = p.b;
            } else if (routine.shade == kq_trefshade::gour) {
                p.mr = p.r >> 16;
                p.mg = p.g >> 16;
                p.mb = p.b >> 16;
            } else {
                // Replay the run's perspective blocks up to this pixel's.
                float u = A.u + static_cast<float>(d) * du;
                float v = A.v + static_cast<float>(d) * dv;
                float w = A.w + static_cast<float>(d) * dw;
                float ucur = u / w;
                float vcur = v / w;
                int32_t ui = 0;
                int32_t vi = 0;
                int32_t us = 0;
                int32_t vs = 0;
                // Only full blocks are walked here. On leaving, ui, vi and the steps describe
                // block b if that block is full; otherwise ucur and vcur stand at the start of the
                // remainder.
                for (int32_t j = 0; j <= b && j < blocks; j++) {
                    ui = trunc(ucur);
                    vi = trunc(vcur);
                    u += 16.0f * du;
                    v += 16.0f * dv;
                    w += 16.0f * dw;
                    const float unext = u / w;
                    const float vnext = v / w;
                    // Full blocks convert the difference and then shift, while the remainder below
                    // divides as float and then converts. Merging the two would change the texels
                    // picked.
                    us = trunc(unext - ucur) >> 4;
                    vs = trunc(vnext - vcur) >> 4;
                    ucur = unext;
                    vcur = vnext;
                }
                if (b >= blocks) {
                    // Cannot be zero here: a pixel past the full blocks means the run has some
                    // left over. A run of 20 has one full block and rem = 4, used by pixels 16 to
                    // 19. The end coordinate is taken at the run's last pixel.
                    const int32_t rem = count & 15;
                    const float pf = static_cast<float>(last - xl);
                    const float uend = (A.u + pf * du) / (A.w + pf * dw);
                    const float vend = (A.v + pf * dv) / (A.w + pf * dw);
                    us = trunc((uend - ucur) / static_cast<float>(rem));
                    vs = trunc((vend - vcur) / static_cast<float>(rem));
                    ui = trunc(ucur);
                    vi = trunc(vcur);
                }
                p.ui = wrap(static_cast<int64_t>(ui) + static_cast<int64_t>(t & 15) * us);
                p.vi = wrap(static_cast<int64_t>(vi) + static_cast<int64_t>(t & 15) * vs);
                // The texture jitter uses the same 4 by 4 cell as the colour dither. p.ui and p.vi
                // are stored without it, so an output function that reads the texel again must
                // choose whether to add it.
                const int32_t off = level->jitter[(y & 3) * 4 + p.k];
                kq_refrender_texel(routine.ending, *level, p.ui, p.vi, off, &p.r8, &p.g8, &p.b8);
                int32_t factor[3] = {p.r, p.g, p.b};
                // Interpolated factors lose their 16 fraction bits. Masking also cuts them to a
                // byte, so 256 turns into 0 and -1 into 255; unmasked, 256 leaves the texel
                // unchanged.
                if (routine.shade == kq_trefshade::gourmap)
                    for (int32_t &fc : factor)
                        fc = routine.masked ? (fc >> 16) & 0xff : fc >> 16;
                p.mr = wrap(static_cast<int64_t>(p.r8) * factor[0]) >> 8;
                p.mg = wrap(static_cast<int64_t>(p.g8) * factor[1]) >> 8;
                p.mb = wrap(static_cast<int64_t>(p.b8) * factor[2]) >> 8;
            }
            uint16_t out = 0;
            // A rejected pixel keeps its old screen value.
            if (routine.output(p, frame, &out))
                frame.pixels[static_cast<int64_t>(y) * frame.pitch / 2 + x] = out;
        }
    }
}

// ---- combining routines ----

namespace {

enum class combinerule { trans, add, sub, mul };

// The destination's channels, the source's (modulated, before dither) and
// the dither, combined by the rule and clamped.
uint16_t combine(const kq_trefpixel &p, combinerule rule, int64_t a)
{
    const int32_t row = p.y & 3;
    // The 565 screen pixel is widened to the same scale as the source, with the lost low bits left
    // at zero.
    const int64_t d[3] = {(p.behind >> 8) & 0xf8, (p.behind >> 3) & 0xfc, (p.behind << 3) & 0xf8};
    const int64_t s[3] = {p.mr, p.mg, p.mb};
    const int64_t e[3] = {redblue[row][p.k], green[row][p.k], redblue[row][p.k]};
    int32_t n[3];
    for (int i = 0; i < 3; i++) {
        int32_t c = 0;
        switch (rule) {
        case combinerule::trans:
            // Moves from screen to source by a / 256: screen 200, source 100 and a = 128 give 200
            // + (-12800 >> 8) = 150.
            c = wrap(d[i] + (wrap((s[i] - d[i]) * a) >> 8));
            break;
        case combinerule::add:
            c = wrap(d[i] + s[i]);
            break;
        case combinerule::sub:
            c = wrap(d[i] - s[i]);
            break;
        case combinerule::mul:
            // The shift by 7 makes 128 the neutral source: 200 * 128 gives 200 back, 64 halves it,
            // and larger values brighten.
            c = wrap(d[i] * s[i]) >> 7;
            break;
        }
        // The dither comes after the rule, so it is not scaled by alpha, and the clamp catches
        // results that the rule pushed below 0 or above 255.
        n[i] = kq_refrender_clamp(wrap(static_cast<int64_t>(c) + e[i]));
    }
    return static_cast<uint16_t>((n[0] & 0xf8) << 8 | (n[1] & 0xfc) << 3 | n[2] >> 3);
}

// The alpha byte of the jittered texel's palette entry.
int32_t palettealpha(const kq_trefpixel &p, int32_t ending)
{
    const kq_trendermiplevel &level = *p.level;
    // Repeats the offset and index of kq_refrender_texel, so alpha and colour come from the same
    // palette entry. The two must change together.
    const int32_t off = level.jitter[(p.y & 3) * 4 + p.k];
    const int32_t i = ((wrap(static_cast<int64_t>(p.vi) + off) >> level.vshift) & level.vmask) +
                      ((wrap(static_cast<int64_t>(p.ui) + off) >> level.ushift) & level.umask);
    const uint8_t *pixels = level.picture->picture;
    const int32_t index = ending == 8 ? pixels[i] : i % 2 == 0 ? pixels[i / 2] & 0x0f : pixels[i / 2] >> 4;
    return level.picture->palette[4 * index];
}

bool transconstant(const kq_trefpixel &p, kq_trefframe &, uint16_t *out)
{
    *out = combine(p, combinerule::trans, p.a);
    return true;
}

// For interpolated shadings, whose alpha has 16 fraction bits; transconstant takes it as it is.
// Any alpha stored in the texel itself is ignored.
bool transinterpolated(const kq_trefpixel &p, kq_trefframe &, uint16_t *out)
{
    *out = combine(p, combinerule::trans, p.a >> 16);
    return true;
}

// The interpolated alpha scales the palette's: 128 with a palette alpha of 255 gives 32640 >> 8 =
// 127.
bool transpalette8(const kq_trefpixel &p, kq_trefframe &, uint16_t *out)
{
    *out = combine(p, combinerule::trans, wrap(static_cast<int64_t>(p.a >> 16) * palettealpha(p, 8)) >> 8);
    return true;
}

bool transpalette4(const kq_trefpixel &p, kq_trefframe &, uint16_t *out)
{
    *out = combine(p, combinerule::trans, wrap(static_cast<int64_t>(p.a >> 16) * palettealpha(p, 4)) >> 8);
    return true;
}

bool addoutput(const kq_trefpixel &p, kq_trefframe &, uint16_t *out)
{
    *out = combine(p, combinerule::add, 0);
    return true;
}

bool suboutput(const kq_trefpixel &p, kq_trefframe &, uint16_t *out)
{
    *out = combine(p, combinerule::sub, 0);
    return true;
}

bool muloutput(const kq_trefpixel &p, kq_trefframe &, uint16_t *out)
{
    *out = combine(p, combinerule::mul, 0);
    return true;
}

using kq_tshade = kq_trefshade;

// Expands to five rows in the order 4, 8, 16, 12, 15, the same order as the opaque map rows. The
// handover by index in kq_refrender_combinetriangle relies on this.
#define KQ_REF_FORMATS(name, shade, output)                                                                   \
    {#name "4", shade, 4, false, false, output}, {#name "8", shade, 8, false, false, output},                 \
        {#name "16", shade, 16, false, false, output}, {#name "12", shade, 12, false, false, output},         \
        {#name "15", shade, 15, false, false, output}

} // namespace

const kq_trefroutine kq_refrender_combine[kq_refrender_nbcombine] = {
    {"flattrans16", kq_tshade::flat, 0, false, false, transconstant},
    {"flatadd16", kq_tshade::flat, 0, false, false, addoutput},
    {"flatsub16", kq_tshade::flat, 0, false, false, suboutput},
    {"flatmul16", kq_tshade::flat, 0, false, false, muloutput},
    {"gourtrans16", kq_tshade::gour, 0, false, false, transinterpolated},
    {"gouradd16", kq_tshade::gour, 0, false, false, addoutput},
    {"goursub16", kq_tshade::gour, 0, false, false, suboutput},
    {"gourmul16", kq_tshade::gour, 0, false, false, muloutput},
    KQ_REF_FORMATS(maptrans, kq_tshade::map, transconstant),
    KQ_REF_FORMATS(mapadd, kq_tshade::map, addoutput),
    KQ_REF_FORMATS(mapsub, kq_tshade::map, suboutput),
    KQ_REF_FORMATS(mapmul, kq_tshade::map, muloutput),
    {"gourmaptrans4", kq_tshade::gourmap, 4, false, false, transpalette4},
    {"gourmaptrans8", kq_tshade::gourmap, 8, false, false, transpalette8},
    {"gourmaptrans16", kq_tshade::gourmap, 16, false, false, transinterpolated},
    {"gourmaptrans12", kq_tshade::gourmap, 12, false, false, transinterpolated},
    {"gourmaptrans15", kq_tshade::gourmap, 15, false, false, transinterpolated},
    KQ_REF_FORMATS(gourmapadd, kq_tshade::gourmap, addoutput),
    KQ_REF_FORMATS(gourmapsub, kq_tshade::gourmap, suboutput),
    KQ_REF_FORMATS(gourmapmul, kq_tshade::gourmap, muloutput),
};
#undef KQ_REF_FORMATS

void kq_refrender_combinetriangle(int which, const kq_trenderpolygon &polygon, const kq_trenderedgerow *edge,
                                  const kq_trendermiplevel *level, kq_trefframe &frame, int32_t index,
                                  int32_t nbslot)
{
    const kq_trefroutine &routine = kq_refrender_combine[which];
    // These are flattrans16 and the five maptrans rows, the ones blending with a constant alpha.
    const bool handsover = which == 0 || (which >= 8 && which < 13);
    const kq_trenderpolyvertex &f = polygon.first;
    // At exactly 255 the blend would fall short of the source, as 248 over 0 gives 248 * 255 >> 8
    // = 247, so the opaque routine draws instead. It also writes depth, which the combining rows
    // do not.
    if (handsover && polygon.firstrow < polygon.endrow && trunc(f.a / (f.w * 65536.0f)) == 255) {
        // flat16 is opaque row 0; map4 .. map15 rows 2 .. 6 in the same order.
        const kq_trefroutine &opaque = kq_refrender_opaque[which == 0 ? 0 : which - 8 + 2];
        kq_refrender_triangle(opaque, polygon, edge, level, frame, index, nbslot);
        return;
    }
    kq_refrender_triangle(routine, polygon, edge, level, frame, index, nbslot);
}

// ---- alpha-tested and alpha-blended routines ----

int32_t kq_refrender_texelalpha(int32_t ending, const kq_trendermiplevel &level, int32_t ui, int32_t vi)
{
    // No jitter is added, unlike the colour lookup, so alpha may come from a neighbouring texel.
    const int32_t i = ((vi >> level.vshift) & level.vmask) + ((ui >> level.ushift) & level.umask);
    const uint8_t *pixels = level.picture->picture;
    if (ending == 8 || ending == 4) {
        const int32_t p = ending == 8 ? pixels[i] : i % 2 == 0 ? pixels[i / 2] & 0x0f : pixels[i / 2] >> 4;
        return level.picture->palette[4 * p];
    }
    const int32_t t = pixels[2 * i] | pixels[2 * i + 1] << 8;
    if (ending == 15)
        return (t & 0x8000) != 0 ? 255 : 0;
    const int32_t h = (t >> 12) * 16;
    // Stretches the top of the range so that 15 gives 240 + 15 = 255. The value 8 stays at 128 and
    // just passes the test in binaryoutput.
    return h > 0x80 ? h + 15 : h;
}

namespace {

// Alpha test: a kept pixel is opaque and stores its depth.
template <int32_t ending>
bool binaryoutput(const kq_trefpixel &p, kq_trefframe &frame, uint16_t *out)
{
    if (kq_refrender_texelalpha(ending, *p.level, p.ui, p.vi) < 128)
        return false;
    // Depth is stored here and not in the row test, because only now is it known that the pixel is
    // kept; a rejected one must not hide what is drawn behind it later.
    frame.depth[static_cast<int64_t>(p.y) * frame.rowlength + p.x] = p.depth;
    return kq_refrender_opaqueoutput(p, frame, out);
}

// Turns 255 into 256, so that multiplying and shifting by 8 leaves a value whole; 127 and below
// stay as they are, and 128 becomes 129.
int32_t widen(int32_t v)
{
    return wrap(static_cast<int64_t>(v) + (v >> 7));
}

// Alpha blend over the screen pixel, factors unmasked or widened.
template <int32_t ending, bool interpolated>
bool alphaoutput(const kq_trefpixel &p, kq_trefframe &frame, uint16_t *out)
{
    (void)frame;
    const int32_t at = kq_refrender_texelalpha(ending, *p.level, p.ui, p.vi);
    // The factors are applied afresh to the texel, and p.mr, p.mg and p.mb are not used: those
    // carry the unwidened constant, which would turn 248 into 247 at full strength.
    const int32_t f[4] = {interpolated ? p.a >> 16 : widen(p.a), interpolated ? p.r >> 16 : widen(p.r),
                          interpolated ? p.g >> 16 : widen(p.g), interpolated ? p.b >> 16 : widen(p.b)};
    // Texel alpha and polygon alpha multiply: 255 with a constant 255, widened to 256, stays 255.
    // Depth is not stored on this path.
    const int32_t alpha = wrap(static_cast<int64_t>(at) * f[0]) >> 8;
    const int32_t s[3] = {wrap(static_cast<int64_t>(p.r8) * f[1]) >> 8, wrap(static_cast<int64_t>(p.g8) * f[2]) >> 8,
                          wrap(static_cast<int64_t>(p.b8) * f[3]) >> 8};
    const int32_t d[3] = {(p.behind >> 8) & 0xf8, (p.behind >> 3) & 0xfc, (p.behind << 3) & 0xf8};
    const int32_t row = p.y & 3;
    const int32_t e[3] = {redblue[row][p.k], green[row][p.k], redblue[row][p.k]};
    int32_t c[3];
    for (int i = 0; i < 3; i++)
        c[i] = kq_refrender_clamp(
            wrap(static_cast<int64_t>(d[i]) + e[i] + (wrap(static_cast<int64_t>(s[i] - d[i]) * alpha) >> 8)));
    *out = static_cast<uint16_t>((c[0] & 0xf8) << 8 | (c[1] & 0xfc) << 3 | c[2] >> 3);
    return true;
}

} // namespace

// There are no rows for ending 16, since a 565 texel has no alpha bits. The second template
// argument of alphaoutput has to agree with the shade: false for map with its plain constants,
// true for gourmap with its 16 fraction bits.
const kq_trefroutine kq_refrender_alpha[kq_refrender_nbalpha] = {
    {"mapbinary4", kq_trefshade::map, 4, true, false, binaryoutput<4>},
    {"mapbinary8", kq_trefshade::map, 8, true, false, binaryoutput<8>},
    {"mapbinary12", kq_trefshade::map, 12, true, false, binaryoutput<12>},
    {"mapbinary15", kq_trefshade::map, 15, true, false, binaryoutput<15>},
    {"gourmapbinary4", kq_trefshade::gourmap, 4, false, false, binaryoutput<4>},
    {"gourmapbinary8", kq_trefshade::gourmap, 8, false, false, binaryoutput<8>},
    {"gourmapbinary12", kq_trefshade::gourmap, 12, true, false, binaryoutput<12>},
    {"gourmapbinary15", kq_trefshade::gourmap, 15, true, false, binaryoutput<15>},
    {"mapalpha4", kq_trefshade::map, 4, false, false, alphaoutput<4, false>},
    {"mapalpha8", kq_trefshade::map, 8, false, false, alphaoutput<8, false>},
    {"mapalpha12", kq_trefshade::map, 12, false, false, alphaoutput<12, false>},
    {"mapalpha15", kq_trefshade::map, 15, false, false, alphaoutput<15, false>},
    {"gourmapalpha4", kq_trefshade::gourmap, 4, false, false, alphaoutput<4, true>},
    {"gourmapalpha8", kq_trefshade::gourmap, 8, false, false, alphaoutput<8, true>},
    {"gourmapalpha12", kq_trefshade::gourmap, 12, false, false, alphaoutput<12, true>},
    {"gourmapalpha15", kq_trefshade::gourmap, 15, false, false, alphaoutput<15, true>},
};
