#include "kq_eng3d.h"
#include "kq_material3d.h"
#include "kq_math.h"
#include "kq_render.h"
#include "kq_render_local.h"
#include "kq_renderlanes.h"
#include "kq_xarray.h"

const int32_t kq_render_ditheringmatrix[32] = {
    0, 4, 2, 6, 6, 2, 4, 0, 3, 7, 1, 5, 5, 1, 7, 3, // red and blue
    0, 2, 1, 2, 2, 1, 2, 0, 1, 2, 0, 2, 2, 0, 2, 1, // green
};

namespace {

using namespace kq_renderspanlocal;

// The pixels of one block or tail: coordinates and colours advance by their
// steps after every pixel, the dither column starts at the run's. Bounded:
// the factors keep every channel within 0 .. 255 with the dither, so the
// clamps would change nothing and are left out.
template <int shade, int ending, bool masked, bool bounded>
inline void kq_render_texels(uint16_t *out, int count, uint32_t ui, uint32_t vi, uint32_t us, uint32_t vs,
                             uint32_t *c, const uint32_t *cstep, const kq_tspantexel &t, const int32_t *jitter,
                             const int32_t *rb, const int32_t *gm, int k)
{
    for (int j = 0; j < count; j++) {
        const uint32_t off = static_cast<uint32_t>(jitter[k]);
        const uint32_t i = kq_render_index(t, ui + off, vi + off);
        int32_t r8 = 0;
        int32_t g8 = 0;
        int32_t b8 = 0;
        kq_render_fetch<ending>(t, i, &r8, &g8, &b8);
        uint32_t r = 0;
        uint32_t g = 0;
        uint32_t b = 0;
        if constexpr (shade == kq_render_shademap) {
            r = kq_render_modulate(r8, c[0]);
            g = kq_render_modulate(g8, c[1]);
            b = kq_render_modulate(b8, c[2]);
        } else {
            r = kq_render_modulate(r8, kq_render_factor<masked>(c[0]));
            g = kq_render_modulate(g8, kq_render_factor<masked>(c[1]));
            b = kq_render_modulate(b8, kq_render_factor<masked>(c[2]));
            c[0] += cstep[0];
            c[1] += cstep[1];
            c[2] += cstep[2];
        }
        if constexpr (bounded)
            out[j] = static_cast<uint16_t>(((r + static_cast<uint32_t>(rb[k])) & 0xf8) << 8 |
                                           ((g + static_cast<uint32_t>(gm[k])) & 0xfc) << 3 |
                                           (b + static_cast<uint32_t>(rb[k])) >> 3);
        else
            out[j] = kq_render_pack(r, g, b, rb, gm, k);
        ui += us;
        vi += vs;
        k = (k + 1) & 3;
    }
}

// Whether a factor within bounds keeps every channel within 0 .. 255 with
// the dither: a masked factor (at most 255) on a 565, 1555 or 4444 texel
// (at most 248 + 7); a map factor at most 256 there, 249 on a palette entry.
constexpr bool kq_render_isbounded(int shade, int ending, bool masked)
{
    return shade == kq_render_shademap || (shade == kq_render_shadegourmap && masked && ending != 4 && ending != 8);
}

#if defined(__SSE2__)

// One row of a textured face in lanes, as the pixel loop below draws it:
// false when the factors leave the lanes' range and the pixel loop draws
// the row instead, with nothing done. Inlined whatever its size: once a
// row out of line, its values went through memory at every call.
template <int shade, int ending, bool masked>
[[gnu::always_inline]] inline bool kq_render_opaquelanes(kq_trenderslot *slot, const kq_tspanrow &s, int32_t n,
                                                         int32_t y, uint16_t *line, const kq_tdepthrows &depthrows,
                                                         bool allrows, bool facelanes, const uint32_t *constant,
                                                         const kq_tspantexel &texel)
{
    if (!facelanes)
        return false;
    constexpr bool gour = shade == kq_render_shadegourmap;
    const int32_t count = s.xr - s.xl;
    const bool inblock = allrows ? depthrows.inrow(s.xl, s.xr - 1) : depthrows.inblock(s.xl, s.xr - 1, y);
    // The depth test's divisions first: the test waits on them.
    const kq_trowquotients quotients = kq_render_rowquotients(s, static_cast<float>(n));
    const kq_tdepthblock block = kq_render_rowdepth(quotients, count);
    uint32_t start[4] = {};
    uint32_t step[4] = {};
    if constexpr (gour) {
        kq_render_gourmaprow(s, n, start, step);
        if (!masked && !kq_render_lanesrange(start, step, count, 3))
            return false;
    }
    const kq_tmapfactors mapfactors = kq_render_mapfactors(constant);
    const auto *source = kq_render_lanesource<gour>(start, &mapfactors);
    const int32_t *jitter = texel.jitter + (y & 3) * 4;
    const int room = ptr_teng3d.rowlength - s.xl;
    const float du = quotients.du;
    const float dv = quotients.dv;
    const float dw = quotients.dw;
    int nbrun = 0;
    if (inblock && count < 16) {
        // A row shorter than 16 pixels, the most common: its texture walk
        // worked out beside its depth test, and drawn whole when all of it
        // is visible.
        const kq_trowwalk walk = kq_render_rowwalk(s, quotients, count);
        // Four, eight, twelve or sixteen lanes whatever the count: the loops'
        // lengths change from row to row no more than that.
        // Inlined by force: four copies pass the compiler's own limit, and
        // one left out of line reads every capture from memory.
        auto whole = [&]<int fixed>() __attribute__((always_inline)) {
            const uint32_t bits = depthrows.blockbits<true, fixed>(s.xl, block, y);
            if (bits == (1u << count) - 1)
                kq_render_combinevector<shade, ending, kq_render_ruleopaque, false, masked, fixed>(
                    line + s.xl, count, room, walk.ui, walk.vi, walk.us, walk.vs, source, step, texel, jitter,
                    y & 3, (2 * s.xl) & 3);
            return bits;
        };
        const uint32_t visible = count <= 4   ? whole.template operator()<4>()
                                 : count <= 8  ? whole.template operator()<8>()
                                 : count <= 12 ? whole.template operator()<12>()
                                 : whole.template operator()<16>();
        if (visible == (1u << count) - 1)
            return true;
        nbrun = kq_render_bitruns(visible, count, s.xl, slot->run);
    } else if (inblock) {
        nbrun = kq_render_bitruns(depthrows.blockbits<true>(s.xl, block, y), count, s.xl, slot->run);
    } else {
        nbrun = kq_render_zbufferspan(s.xl, s.wl, s.xr - 1, s.wr, y);
    }
    const kq_trenderrun *run = slot->run;
    for (int r = 0; r < nbrun; r++) {
        const int32_t first = run[r].first;
        const int32_t d = first - s.xl;
        uint32_t c[4];
        for (int i = 0; i < 4; i++)
            c[i] = gour ? start[i] + static_cast<uint32_t>(d) * step[i] : constant[i];
        const int k = (2 * first) & 3;
        kq_render_texturewalk(s, du, dv, dw, first, run[r].last,
                              [&](int32_t offset, int32_t nb, uint32_t ui, uint32_t vi, uint32_t us, uint32_t vs) {
                                  // A run of up to four pixels in four lanes.
                                  if (nb <= 4)
                                      kq_render_combinevector<shade, ending, kq_render_ruleopaque, false, masked, 4>(
                                          line + first + offset, nb, room - d - offset, ui, vi, us, vs,
                                          kq_render_lanesource<gour>(c, &mapfactors), step, texel, jitter, y & 3, k);
                                  else
                                      kq_render_combinevector<shade, ending, kq_render_ruleopaque, false, masked>(
                                          line + first + offset, nb, room - d - offset, ui, vi, us, vs,
                                          kq_render_lanesource<gour>(c, &mapfactors), step, texel, jitter, y & 3, k);
                                  if constexpr (gour)
                                      for (int i = 0; i < 4; i++)
                                          c[i] += static_cast<uint32_t>(nb) * step[i];
                              });
    }
    return true;
}

#endif

// The opaque skeleton over the slot's rows of the triangle: depth runs
// first, then the colour inside them.
template <int shade, int ending, bool masked>
void kq_render_opaque()
{
    kq_trenderslot *slot = kq_render_getslot();
    if (slot == nullptr || slot->edge == nullptr || ptr_teng3d.screenbuffer == nullptr)
        return;
    const kq_trenderpolygon &polygon = slot->polygon;
    kq_tspantexel texel{};
    if constexpr (shade == kq_render_shademap || shade == kq_render_shadegourmap) {
        if (!kq_render_gettexel<ending>(polygon.material, slot->mip.miplevel, &texel)) {
            if constexpr (shade == kq_render_shademap)
                kq_render_opaque<kq_render_shadeflat, 0, true>();
            else
                kq_render_opaque<kq_render_shadegour, 0, true>();
            return;
        }
    }
    uint32_t constant[4] = {};
    if constexpr (shade == kq_render_shadeflat || shade == kq_render_shademap)
        kq_render_constantcolour(polygon.first, constant);
    // A masked gourmap factor is always within bounds; a map factor when
    // the fan centre's colour is.
    bool bounded = kq_render_isbounded(shade, ending, masked);
    if constexpr (shade == kq_render_shademap) {
        const uint32_t most = ending == 4 || ending == 8 ? 249 : 256;
        bounded = constant[0] <= most && constant[1] <= most && constant[2] <= most;
    }

    constexpr bool textured = shade == kq_render_shademap || shade == kq_render_shadegourmap;
    const uint32_t rowlength = static_cast<uint32_t>(ptr_teng3d.rowlength);
#if defined(__SSE2__)
    const kq_tdepthrows depthrows;
    const bool allrows = depthrows.rowsinside(polygon.firstrow, polygon.endrow);
    // The map factors within the lanes' range; masked gourmap factors
    // always are.
    bool facelanes = textured;
    if constexpr (shade == kq_render_shademap)
        facelanes = constant[0] <= 256 && constant[1] <= 256 && constant[2] <= 256;
#endif
    const kq_tfacerows rows(slot);
    for (int32_t y = rows.first; y < rows.end; y = rows.next(y)) {
        const kq_tspanrow s = kq_render_orderrow(slot->edge[y]);
        // A row longer than the screen comes from no clipped polygon.
        if (s.xl >= s.xr || static_cast<uint32_t>(s.xr) - static_cast<uint32_t>(s.xl) > rowlength)
            continue;
        const int32_t n = s.xr - s.xl + 1;
        kq_tspancolour colour{};
        uint16_t *line = rows.line(y);
#if defined(__SSE2__)
        if constexpr (textured) {
            if (kq_render_opaquelanes<shade, ending, masked>(slot, s, n, y, line, depthrows, allrows, facelanes,
                                                             constant, texel))
                continue;
        }
#endif
        if constexpr (shade == kq_render_shadegour || shade == kq_render_shadegourmap)
            colour = kq_render_rowcolour<shade>(s, n);
#if defined(__SSE2__)
        const bool inblock = allrows ? depthrows.inrow(s.xl, s.xr - 1) : depthrows.inblock(s.xl, s.xr - 1, y);
        const int nbrun = inblock ? kq_render_bitruns(depthrows.blockbits<true>(s.xl, s.wl, s.xr - 1, s.wr, y),
                                                      s.xr - s.xl, s.xl, slot->run)
                                  : kq_render_zbufferspan(s.xl, s.wl, s.xr - 1, s.wr, y);
#else
        const int nbrun = kq_render_zbufferspan(s.xl, s.wl, s.xr - 1, s.wr, y);
#endif
        if (nbrun <= 0)
            continue;
        const int32_t *rb = kq_render_ditheringmatrix + (y & 3) * 4;
        const int32_t *gm = kq_render_ditheringmatrix + 16 + (y & 3) * 4;
        const kq_trenderrun *run = slot->run;

        if constexpr (shade == kq_render_shadeflat) {
            uint16_t packed[4];
            for (int k = 0; k < 4; k++)
                packed[k] = kq_render_pack(constant[0], constant[1], constant[2], rb, gm, k);
            for (int r = 0; r < nbrun; r++) {
                int k = (2 * run[r].first) & 3;
                for (int32_t x = run[r].first; x <= run[r].last; x++) {
                    line[x] = packed[k];
                    k = (k + 1) & 3;
                }
            }
        } else if constexpr (shade == kq_render_shadegour) {
            for (int r = 0; r < nbrun; r++) {
                const uint32_t d = static_cast<uint32_t>(run[r].first - s.xl);
                uint32_t c[3];
                for (int i = 0; i < 3; i++)
                    c[i] = colour.start[i] + d * colour.step[i];
                int k = (2 * run[r].first) & 3;
                for (int32_t x = run[r].first; x <= run[r].last; x++) {
                    line[x] = kq_render_pack(static_cast<uint32_t>(static_cast<int32_t>(c[0]) >> 16),
                                             static_cast<uint32_t>(static_cast<int32_t>(c[1]) >> 16),
                                             static_cast<uint32_t>(static_cast<int32_t>(c[2]) >> 16), rb, gm, k);
                    c[0] += colour.step[0];
                    c[1] += colour.step[1];
                    c[2] += colour.step[2];
                    k = (k + 1) & 3;
                }
            }
        } else {
            const float nf = static_cast<float>(n);
            const float du = (s.ur - s.ul) / nf;
            const float dv = (s.vr - s.vl) / nf;
            const float dw = (s.wr - s.wl) / nf;
            const int32_t *jitter = texel.jitter + (y & 3) * 4;
            for (int r = 0; r < nbrun; r++) {
                const int32_t first = run[r].first;
                const int32_t last = run[r].last;
                const int32_t d = first - s.xl;
                uint32_t c[3];
                if constexpr (shade == kq_render_shademap) {
                    c[0] = constant[0];
                    c[1] = constant[1];
                    c[2] = constant[2];
                } else {
                    for (int i = 0; i < 3; i++)
                        c[i] = colour.start[i] + static_cast<uint32_t>(d) * colour.step[i];
                }
                const int k = (2 * first) & 3;
                uint16_t *out = line + first;
                kq_render_texturewalk(
                    s, du, dv, dw, first, last,
                    [&](int32_t offset, int32_t nb, uint32_t ui, uint32_t vi, uint32_t us, uint32_t vs) {
                        if (bounded)
                            kq_render_texels<shade, ending, masked, kq_render_isbounded(shade, ending, masked)>(
                                out + offset, nb, ui, vi, us, vs, c, colour.step, texel, jitter, rb, gm, k);
                        else
                            kq_render_texels<shade, ending, masked, false>(out + offset, nb, ui, vi, us, vs, c,
                                                                           colour.step, texel, jitter, rb, gm, k);
                    });
            }
        }
    }
}

} // namespace

void kq_render_flat16()
{
    kq_render_opaque<kq_render_shadeflat, 0, true>();
}

void kq_render_gour16()
{
    kq_render_opaque<kq_render_shadegour, 0, true>();
}

void kq_render_map4()
{
    kq_render_opaque<kq_render_shademap, 4, true>();
}

void kq_render_map8()
{
    kq_render_opaque<kq_render_shademap, 8, true>();
}

void kq_render_map16()
{
    kq_render_opaque<kq_render_shademap, 16, true>();
}

void kq_render_map12()
{
    kq_render_opaque<kq_render_shademap, 12, true>();
}

void kq_render_map15()
{
    kq_render_opaque<kq_render_shademap, 15, true>();
}

void kq_render_gourmap4()
{
    kq_render_opaque<kq_render_shadegourmap, 4, false>();
}

void kq_render_gourmap8()
{
    kq_render_opaque<kq_render_shadegourmap, 8, false>();
}

void kq_render_gourmap16()
{
    kq_render_opaque<kq_render_shadegourmap, 16, true>();
}

void kq_render_gourmap12()
{
    kq_render_opaque<kq_render_shadegourmap, 12, true>();
}

void kq_render_gourmap15()
{
    kq_render_opaque<kq_render_shadegourmap, 15, true>();
}
