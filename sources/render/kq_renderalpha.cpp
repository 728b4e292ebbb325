#include "kq_eng3d.h"
#include "kq_material3d.h"
#include "kq_math.h"
#include "kq_render.h"
#include "kq_render_local.h"

namespace {

using namespace kq_renderspanlocal;

enum kq_talphakind : int {
    kq_render_mapbinary,     // alpha test, the first vertex's colour
    kq_render_gourmapbinary, // alpha test, interpolated colour
    kq_render_mapalpha,      // alpha blend, the first vertex's a, r, g, b widened to 0 .. 256
    kq_render_gourmapalpha,  // alpha blend, interpolated a, r, g, b
};

constexpr bool kq_render_isblend(int kind)
{
    return kind == kq_render_mapalpha || kind == kq_render_gourmapalpha;
}

constexpr bool kq_render_isgour(int kind)
{
    return kind == kq_render_gourmapbinary || kind == kq_render_gourmapalpha;
}

// The untextured types the alpha types fall back to without a usable
// texture: flat, gour, flattrans and gourtrans.
constexpr int kq_render_untexturedtype(int kind)
{
    return kind == kq_render_mapbinary ? 2 : kind == kq_render_gourmapbinary ? 7 : kind == kq_render_mapalpha ? 3 : 8;
}

// The texel's alpha in 0 .. 255: 1555 all or nothing, 4444 the nibble with
// the low nibble set above 0x80, palette entries their alpha byte.
template <int ending>
inline int32_t kq_render_texelalpha(const kq_tspantexel &t, uint32_t i)
{
    if constexpr (ending == 4 || ending == 8) {
        return kq_render_paletteentry<ending>(t, i)[0];
    } else {
        const uint32_t p = reinterpret_cast<const uint16_t *>(t.pixels)[i];
        if constexpr (ending == 15) {
            return (p & 0x8000) != 0 ? 255 : 0;
        } else {
            const int32_t h = static_cast<int32_t>((p >> 8) & 0xf0);
            return h > 0x80 ? h | 0x0f : h;
        }
    }
}

// What a block or tail of one run needs besides its coordinates.
struct kq_talpharun {
    uint16_t *line;          // the screen row
    uint32_t *zrow;          // the z-buffer row (alpha test)
    kq_tdepthwalk *depth;    // at the block's first pixel (alpha test)
    const kq_tspantexel *texel;
    const int32_t *jitter;
    const int32_t *rb;
    const int32_t *gm;
    const int32_t *constant; // a, r, g, b of the first vertex (map kinds)
    const uint32_t *cstep;   // a, r, g, b steps (gour kinds)
};

// The pixels x .. x + count - 1 of a run: the alpha from the nearest texel,
// the colour from the jittered one; every interpolator advances on every
// pixel, also on those the alpha test rejects.
template <int kind, int ending, bool masked>
inline void kq_render_alphatexels(const kq_talpharun &r, int32_t x, int count, uint32_t ui, uint32_t vi, uint32_t us,
                                  uint32_t vs, uint32_t *c, int k)
{
    const kq_tspantexel &t = *r.texel;
    for (int j = 0; j < count; j++, x++) {
        const int32_t at = kq_render_texelalpha<ending>(t, kq_render_index(t, ui, vi));
        const bool draw = kq_render_isblend(kind) || at >= 128;
        if (draw) {
            const uint32_t off = static_cast<uint32_t>(r.jitter[k]);
            int32_t r8 = 0;
            int32_t g8 = 0;
            int32_t b8 = 0;
            kq_render_fetch<ending>(t, kq_render_index(t, ui + off, vi + off), &r8, &g8, &b8);
            uint32_t f[3];
            int32_t fa = 0;
            if constexpr (kind == kq_render_mapbinary || kind == kq_render_mapalpha) {
                for (int i = 0; i < 3; i++)
                    f[i] = static_cast<uint32_t>(r.constant[i + 1]);
                fa = r.constant[0];
            } else {
                for (int i = 0; i < 3; i++)
                    f[i] = kq_render_factor<masked>(c[i + 1]);
                fa = static_cast<int32_t>(c[0]) >> 16;
            }
            const uint32_t sr = kq_render_modulate(r8, f[0]);
            const uint32_t sg = kq_render_modulate(g8, f[1]);
            const uint32_t sb = kq_render_modulate(b8, f[2]);
            if constexpr (kq_render_isblend(kind)) {
                const auto alpha = static_cast<int32_t>(static_cast<uint32_t>(at) * static_cast<uint32_t>(fa)) >> 8;
                int32_t dr = 0;
                int32_t dg = 0;
                int32_t db = 0;
                kq_render_destination(r.line[x], &dr, &dg, &db);
                r.line[x] = kq_render_pack(kq_render_blend(static_cast<int32_t>(sr), dr, alpha),
                                           kq_render_blend(static_cast<int32_t>(sg), dg, alpha),
                                           kq_render_blend(static_cast<int32_t>(sb), db, alpha), r.rb, r.gm, k);
            } else {
                r.zrow[x] = r.depth->value();
                r.line[x] = kq_render_pack(sr, sg, sb, r.rb, r.gm, k);
            }
        }
        if constexpr (!kq_render_isblend(kind))
            r.depth->next();
        if constexpr (kq_render_isgour(kind))
            for (int i = 0; i < 4; i++)
                c[i] += r.cstep[i];
        ui += us;
        vi += vs;
        k = (k + 1) & 3;
    }
}

// The textured skeleton of the opaque spans with the alpha test or the
// blend as output: depth runs read-only, the alpha test writing the depth
// of the pixels it keeps.
template <int kind, int ending, bool masked>
void kq_render_alphaspan()
{
    kq_trenderslot *slot = kq_render_getslot();
    if (slot == nullptr || slot->edge == nullptr || ptr_teng3d.screenbuffer == nullptr)
        return;
    const kq_trenderpolygon &polygon = slot->polygon;
    kq_tspantexel texel{};
    if (!kq_render_gettexel<ending>(polygon.material, slot->mip.miplevel, &texel)) {
        const kq_trenderspan twin = kq_render_getspan(kq_render_untexturedtype(kind), kq_render_format16);
        if (twin != nullptr)
            twin();
        return;
    }
    int32_t constant[4] = {};
    if constexpr (kind == kq_render_mapbinary || kind == kq_render_mapalpha) {
        const float scale = polygon.first.w * 65536.0f;
        constant[0] = static_cast<int32_t>(kq_render_trunc(polygon.first.a / scale));
        uint32_t c[3];
        kq_render_constantcolour(polygon.first, c);
        for (int i = 0; i < 3; i++)
            constant[i + 1] = static_cast<int32_t>(c[i]);
        if constexpr (kind == kq_render_mapalpha)
            for (int32_t &v : constant)
                v = static_cast<int32_t>(static_cast<uint32_t>(v) + static_cast<uint32_t>(v >> 7));
    }
    if (kq_render_zbuffer == nullptr && !kq_render_isblend(kind))
        return;

    const uint32_t rowlength = static_cast<uint32_t>(ptr_teng3d.rowlength);
    for (int32_t y = kq_render_slotrow(slot, polygon.firstrow); y < polygon.endrow;
         y = kq_render_nextslotrow(slot, y)) {
        const kq_trenderedgerow &e = slot->edge[y];
        const kq_tspanrow s = kq_render_orderrow(e);
        if (s.xl >= s.xr || static_cast<uint32_t>(s.xr) - static_cast<uint32_t>(s.xl) > rowlength)
            continue;
        const int32_t n = s.xr - s.xl + 1;
        uint32_t start[4] = {};
        uint32_t cstep[4] = {};
        if constexpr (kq_render_isgour(kind)) {
            const float a[4] = {s.al / s.wl, s.rl / s.wl, s.gl / s.wl, s.bl / s.wl};
            const float b[4] = {s.ar / s.wr, s.rr / s.wr, s.gr / s.wr, s.br / s.wr};
            for (int i = 0; i < 4; i++)
                kq_render_rowchannel<kq_render_shadegourmap>(a[i], b[i], n, &start[i], &cstep[i]);
        }
        const int nbrun = kq_render_zbufferspanreadonly(s.xl, s.wl, s.xr - 1, s.wr, y);
        if (nbrun <= 0)
            continue;
        kq_tdepthwalk depth(s.wl, s.wr, n - 1); // the depth span reaches xr - 1
        kq_talpharun r{};
        r.line = reinterpret_cast<uint16_t *>(reinterpret_cast<uint8_t *>(ptr_teng3d.screenbuffer) +
                                              static_cast<int64_t>(y) * ptr_teng3d.rowpitch);
        r.zrow = kq_render_zbuffer != nullptr ? kq_render_zbuffer + static_cast<int64_t>(y) * ptr_teng3d.rowlength
                                              : nullptr;
        r.depth = &depth;
        r.texel = &texel;
        r.jitter = texel.jitter + (y & 3) * 4;
        r.rb = kq_render_ditheringmatrix + (y & 3) * 4;
        r.gm = kq_render_ditheringmatrix + 16 + (y & 3) * 4;
        r.constant = constant;
        r.cstep = cstep;
        const kq_trenderrun *run = slot->run;

        const float nf = static_cast<float>(n);
        const float du = (s.ur - s.ul) / nf;
        const float dv = (s.vr - s.vl) / nf;
        const float dw = (s.wr - s.wl) / nf;
        for (int ri = 0; ri < nbrun; ri++) {
            const int32_t first = run[ri].first;
            const int32_t last = run[ri].last;
            const int32_t d = first - s.xl;
            if constexpr (!kq_render_isblend(kind))
                depth.moveto(d);
            uint32_t c[4];
            for (int i = 0; i < 4; i++)
                c[i] = start[i] + static_cast<uint32_t>(d) * cstep[i];
            const int k = (2 * first) & 3;
            kq_render_texturewalk(s, du, dv, dw, first, last,
                                  [&](int32_t offset, int32_t nb, uint32_t ui, uint32_t vi, uint32_t us, uint32_t vs) {
                                      kq_render_alphatexels<kind, ending, masked>(r, first + offset, nb, ui, vi, us,
                                                                                  vs, c, k);
                                  });
        }
    }
}

} // namespace

void kq_render_mapbinary4()
{
    kq_render_alphaspan<kq_render_mapbinary, 4, true>();
}

void kq_render_mapbinary8()
{
    kq_render_alphaspan<kq_render_mapbinary, 8, true>();
}

void kq_render_mapbinary12()
{
    kq_render_alphaspan<kq_render_mapbinary, 12, true>();
}

void kq_render_mapbinary15()
{
    kq_render_alphaspan<kq_render_mapbinary, 15, true>();
}

void kq_render_gourmapbinary4()
{
    kq_render_alphaspan<kq_render_gourmapbinary, 4, false>();
}

void kq_render_gourmapbinary8()
{
    kq_render_alphaspan<kq_render_gourmapbinary, 8, false>();
}

void kq_render_gourmapbinary12()
{
    kq_render_alphaspan<kq_render_gourmapbinary, 12, true>();
}

void kq_render_gourmapbinary15()
{
    kq_render_alphaspan<kq_render_gourmapbinary, 15, true>();
}

void kq_render_mapalpha4()
{
    kq_render_alphaspan<kq_render_mapalpha, 4, false>();
}

void kq_render_mapalpha8()
{
    kq_render_alphaspan<kq_render_mapalpha, 8, false>();
}

void kq_render_mapalpha12()
{
    kq_render_alphaspan<kq_render_mapalpha, 12, false>();
}

void kq_render_mapalpha15()
{
    kq_render_alphaspan<kq_render_mapalpha, 15, false>();
}

void kq_render_gourmapalpha4()
{
    kq_render_alphaspan<kq_render_gourmapalpha, 4, false>();
}

void kq_render_gourmapalpha8()
{
    kq_render_alphaspan<kq_render_gourmapalpha, 8, false>();
}

void kq_render_gourmapalpha12()
{
    kq_render_alphaspan<kq_render_gourmapalpha, 12, false>();
}

void kq_render_gourmapalpha15()
{
    kq_render_alphaspan<kq_render_gourmapalpha, 15, false>();
}

// An RGB565 texture has no alpha: its binary types are opaque and its
// alpha types translucent by the vertex alpha.
void kq_render_mapbinary16()
{
    kq_render_map16();
}

void kq_render_gourmapbinary16()
{
    kq_render_gourmap16();
}

void kq_render_mapalpha16()
{
    const kq_trenderspan trans = kq_render_getspan(13, kq_render_format16);
    if (trans != nullptr)
        trans();
}

void kq_render_gourmapalpha16()
{
    const kq_trenderspan trans = kq_render_getspan(20, kq_render_format16);
    if (trans != nullptr)
        trans();
}
