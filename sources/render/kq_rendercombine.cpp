#include "kq_eng3d.h"
#include "kq_render.h"
#include "kq_render_local.h"
#include "kq_renderlanes.h"

// The combining spans: the opaque skeleton with the depth tested but not
// written, each pixel combined with the one already in the frame.

namespace {

using namespace kq_renderspanlocal;

// Signed 32-bit arithmetic that wraps instead of overflowing: an unmasked
// gourmap factor can be any integer.
inline int32_t kq_render_mul32(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

inline int32_t kq_render_add32(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

inline int32_t kq_render_sub32(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

// One channel before the dither.
template <int rule>
inline uint32_t kq_render_combinechannel(int32_t d, int32_t s, int32_t a)
{
    if constexpr (rule == kq_render_ruletrans)
        return kq_render_blend(s, d, a);
    else if constexpr (rule == kq_render_ruleadd)
        return static_cast<uint32_t>(kq_render_add32(d, s));
    else if constexpr (rule == kq_render_rulesub)
        return static_cast<uint32_t>(kq_render_sub32(d, s));
    else
        return static_cast<uint32_t>(kq_render_mul32(d, s) >> 7);
}

// The pixels of a run (flat, gour) or of one block or tail (map, gourmap):
// c holds red, green, blue and alpha, constant or 16.16 advancing by step.
template <int shade, int ending, int rule, bool palettealpha>
inline void kq_render_combinepixels(uint16_t *out, int count, uint32_t ui, uint32_t vi, uint32_t us, uint32_t vs,
                                    uint32_t *c, const uint32_t *cstep, const kq_tspantexel &t,
                                    const int32_t *jitter, const int32_t *rb, const int32_t *gm, int k)
{
    constexpr bool textured = shade == kq_render_shademap || shade == kq_render_shadegourmap;
    constexpr bool interpolated = shade == kq_render_shadegour || shade == kq_render_shadegourmap;
    for (int j = 0; j < count; j++) {
        int32_t s[3];
        int32_t a = 0;
        if constexpr (interpolated) {
            if constexpr (rule == kq_render_ruletrans)
                a = static_cast<int32_t>(c[3]) >> 16;
        } else {
            a = static_cast<int32_t>(c[3]);
        }
        if constexpr (textured) {
            const uint32_t off = static_cast<uint32_t>(jitter[k]);
            const uint32_t i = kq_render_index(t, ui + off, vi + off);
            int32_t texel[3];
            if constexpr (palettealpha) {
                const uint8_t *entry = kq_render_paletteentry<ending>(t, i);
                texel[0] = entry[1];
                texel[1] = entry[2];
                texel[2] = entry[3];
                a = kq_render_mul32(a, entry[0]) >> 8;
            } else {
                kq_render_fetch<ending>(t, i, &texel[0], &texel[1], &texel[2]);
            }
            for (int n = 0; n < 3; n++)
                s[n] = static_cast<int32_t>(kq_render_modulate(
                    texel[n], shade == kq_render_shademap ? c[n] : kq_render_factor<false>(c[n])));
            ui += us;
            vi += vs;
        } else if constexpr (interpolated) {
            for (int n = 0; n < 3; n++)
                s[n] = static_cast<int32_t>(c[n]) >> 16;
        } else {
            for (int n = 0; n < 3; n++)
                s[n] = static_cast<int32_t>(c[n]);
        }
        if constexpr (interpolated) {
            for (int n = 0; n < (rule == kq_render_ruletrans ? 4 : 3); n++)
                c[n] += cstep[n];
        }
        int32_t dr = 0;
        int32_t dg = 0;
        int32_t db = 0;
        kq_render_destination(out[j], &dr, &dg, &db);
        out[j] = kq_render_pack(kq_render_combinechannel<rule>(dr, s[0], a),
                                kq_render_combinechannel<rule>(dg, s[1], a),
                                kq_render_combinechannel<rule>(db, s[2], a), rb, gm, k);
        k = (k + 1) & 3;
    }
}


// The combining skeleton over the slot's rows of the triangle.
template <int shade, int ending, int rule, bool palettealpha>
void kq_render_combine()
{
    kq_trenderslot *slot = kq_render_getslot();
    if (slot == nullptr || slot->edge == nullptr || ptr_teng3d.screenbuffer == nullptr)
        return;
    const kq_trenderpolygon &polygon = slot->polygon;
    if (polygon.firstrow >= polygon.endrow)
        return;
    constexpr bool textured = shade == kq_render_shademap || shade == kq_render_shadegourmap;
    constexpr bool interpolated = shade == kq_render_shadegour || shade == kq_render_shadegourmap;
    kq_tspantexel texel{};
    if constexpr (textured) {
        // Without a usable level the face combines as its untextured twin.
        if (!kq_render_gettexel<ending>(polygon.material, slot->mip.miplevel, &texel)) {
            if constexpr (shade == kq_render_shademap)
                kq_render_combine<kq_render_shadeflat, 0, rule, false>();
            else
                kq_render_combine<kq_render_shadegour, 0, rule, false>();
            return;
        }
    }
    uint32_t constant[4] = {};
    if constexpr (!interpolated) {
        kq_render_constantcolour(polygon.first, constant);
        if constexpr (rule == kq_render_ruletrans)
            constant[3] = kq_render_trunc(polygon.first.a / (polygon.first.w * 65536.0f));
    }

    const uint32_t rowlength = static_cast<uint32_t>(ptr_teng3d.rowlength);
#if defined(__SSE2__)
    const kq_tdepthrows depthrows;
    const bool allrows = depthrows.rowsinside(polygon.firstrow, polygon.endrow);
    constexpr bool gourmap = shade == kq_render_shadegourmap;
    const kq_tmapfactors mapfactors = kq_render_mapfactors(constant);
    // The constant factors and alpha of a map face within the lanes' range.
    bool facelanes = textured;
    if constexpr (!interpolated)
        for (int i = 0; i < 4; i++)
            facelanes = facelanes && constant[i] <= 256;
#endif
    const kq_tfacerows rows(slot);
    for (int32_t y = rows.first; y < rows.end; y = rows.next(y)) {
        const kq_tspanrow s = kq_render_orderrow(slot->edge[y]);
        // A row longer than the screen comes from no clipped polygon.
        if (s.xl >= s.xr || static_cast<uint32_t>(s.xr) - static_cast<uint32_t>(s.xl) > rowlength)
            continue;
        const int32_t n = s.xr - s.xl + 1;
#if defined(__SSE2__)
        // The depth test's divisions first: the test waits on them.
        const bool inblock = allrows ? depthrows.inrow(s.xl, s.xr - 1) : depthrows.inblock(s.xl, s.xr - 1, y);
        const float nf = static_cast<float>(n);
        const kq_trowquotients quotients = kq_render_rowquotients(s, nf);
        const kq_tdepthblock block = kq_render_rowdepth(quotients, n - 1);
#endif
        uint32_t start[4] = {};
        uint32_t step[4] = {};
#if defined(__SSE2__)
        constexpr int nbchannel = rule == kq_render_ruletrans ? 4 : 3;
        // Whether the channels are sure to stay within the lanes' range.
        bool within = false;
        if constexpr (shade == kq_render_shadegourmap) {
            constexpr int need = (1 << nbchannel) - 1;
            within = (kq_render_gourmaprow(s, n, start, step) & need) == need;
        } else if constexpr (interpolated) {
#else
        if constexpr (interpolated) {
#endif
            const kq_tspancolour colour = kq_render_rowcolour<shade>(s, n);
            for (int i = 0; i < 3; i++) {
                start[i] = colour.start[i];
                step[i] = colour.step[i];
            }
            if constexpr (rule == kq_render_ruletrans)
                kq_render_rowchannel<shade>(s.al / s.wl, s.ar / s.wr, n, &start[3], &step[3]);
        }
        uint16_t *line = rows.line(y);
        const int32_t *jitter = textured ? texel.jitter + (y & 3) * 4 : nullptr;
#if defined(__SSE2__)
        const float du = quotients.du;
        const float dv = quotients.dv;
        const float dw = quotients.dw;
#else
        const float nf = static_cast<float>(n);
        const float du = (s.ur - s.ul) / nf;
        const float dv = (s.vr - s.vl) / nf;
        const float dw = (s.wr - s.wl) / nf;
#endif
#if defined(__SSE2__)
        int nbrun = 0;
        if (inblock) {
            const int32_t count = s.xr - s.xl;
            if constexpr (textured) {
                // A row shorter than 16 pixels drawn whole, the most common:
                // its texture walk worked out beside its depth test, not
                // after it.
                bool lanes = facelanes && count < 16;
                if constexpr (interpolated)
                    lanes = lanes && (within || kq_render_lanesrangeshort(start, step, count, nbchannel));
                if (lanes) {
                    const kq_trowwalk walk = kq_render_rowwalk(s, quotients, count);
                    kq_render_prefetchbelow<ending>(texel, walk.ui, walk.vi);
                    // Four, eight, twelve or sixteen lanes whatever the count:
                    // the loops' lengths change from row to row no more than that.
                    // Inlined by force: four copies pass the compiler's own limit, and
                    // one left out of line reads every capture from memory.
                    auto whole = [&]<int fixed>() __attribute__((always_inline)) {
                        const uint32_t bits = depthrows.blockbits<false, fixed>(s.xl, block, y);
                        if (bits == (1u << count) - 1)
                            kq_render_combinevector<shade, ending, rule, palettealpha, false, fixed>(
                                line + s.xl, count, static_cast<int>(rowlength) - s.xl, walk.ui, walk.vi, walk.us,
                                walk.vs, kq_render_lanesource<gourmap>(start, &mapfactors), step, texel, jitter, y & 3,
                                (2 * s.xl) & 3);
                        return bits;
                    };
                    const uint32_t visible = count <= 4   ? whole.template operator()<4>()
                                             : count <= 8  ? whole.template operator()<8>()
                                             : count <= 12 ? whole.template operator()<12>()
                                             : whole.template operator()<16>();
                    if (visible == (1u << count) - 1)
                        continue;
                    nbrun = kq_render_bitruns(visible, count, s.xl, slot->run);
                } else {
                    nbrun = kq_render_bitruns(depthrows.blockbits<false>(s.xl, block, y), count,
                                              s.xl, slot->run);
                }
            } else {
                nbrun = kq_render_bitruns(depthrows.blockbits<false>(s.xl, block, y), count, s.xl,
                                          slot->run);
            }
        } else {
            nbrun = kq_render_zbufferspanreadonly(s.xl, s.wl, s.xr - 1, s.wr, y);
        }
#else
        const int nbrun = kq_render_zbufferspanreadonly(s.xl, s.wl, s.xr - 1, s.wr, y);
#endif
        if (nbrun <= 0)
            continue;
        const int32_t *rb = kq_render_ditheringmatrix + (y & 3) * 4;
        const int32_t *gm = kq_render_ditheringmatrix + 16 + (y & 3) * 4;
        const kq_trenderrun *run = slot->run;
        for (int r = 0; r < nbrun; r++) {
            const int32_t first = run[r].first;
            const int32_t last = run[r].last;
            const int32_t d = first - s.xl;
            uint32_t c[4];
            for (int i = 0; i < 4; i++)
                c[i] = interpolated ? start[i] + static_cast<uint32_t>(d) * step[i] : constant[i];
            const int32_t count = last - first + 1;
            const int k = (2 * first) & 3;
            uint16_t *out = line + first;
            if constexpr (!textured) {
                kq_render_combinepixels<shade, ending, rule, palettealpha>(out, count, 0, 0, 0, 0, c, step, texel,
                                                                           jitter, rb, gm, k);
                continue;
            }
#if defined(__SSE2__)
            bool lanes = facelanes;
            if constexpr (interpolated)
                lanes = lanes && kq_render_lanesrange(c, step, count, rule == kq_render_ruletrans ? 4 : 3);
            if (lanes) {
                kq_render_texturewalk(
                    s, du, dv, dw, first, last,
                    [&](int32_t offset, int32_t nb, uint32_t ui, uint32_t vi, uint32_t us, uint32_t vs) {
                        kq_render_combinevector<shade, ending, rule, palettealpha>(
                            out + offset, nb, static_cast<int>(rowlength) - (first + offset), ui, vi, us, vs,
                            kq_render_lanesource<gourmap>(c, &mapfactors), step, texel, jitter, y & 3, k);
                        if constexpr (interpolated)
                            for (int i = 0; i < 4; i++)
                                c[i] += static_cast<uint32_t>(nb) * step[i];
                    });
                continue;
            }
#endif
            kq_render_texturewalk(s, du, dv, dw, first, last,
                                  [&](int32_t offset, int32_t nb, uint32_t ui, uint32_t vi, uint32_t us, uint32_t vs) {
                                      kq_render_combinepixels<shade, ending, rule, palettealpha>(
                                          out + offset, nb, ui, vi, us, vs, c, step, texel, jitter, rb, gm, k);
                                  });
        }
    }
}

// Whether the first vertex's alpha, as the trans spans truncate it, is
// exactly 255: then the face is opaque after all.
bool kq_render_isopaquealpha()
{
    const kq_trenderslot *slot = kq_render_getslot();
    if (slot == nullptr)
        return false;
    const kq_trenderpolyvertex &f = slot->polygon.first;
    return kq_math_floattoint(f.a / (f.w * 65536.0f)) == 255;
}

template <int ending>
void kq_render_maptrans(void (*opaque)())
{
    const kq_trenderslot *slot = kq_render_getslot();
    if (slot == nullptr || slot->polygon.firstrow >= slot->polygon.endrow)
        return;
    if (kq_render_isopaquealpha())
        opaque();
    else
        kq_render_combine<kq_render_shademap, ending, kq_render_ruletrans, false>();
}

} // namespace

void kq_render_flattrans16()
{
    const kq_trenderslot *slot = kq_render_getslot();
    if (slot == nullptr || slot->polygon.firstrow >= slot->polygon.endrow)
        return;
    if (kq_render_isopaquealpha())
        kq_render_flat16();
    else
        kq_render_combine<kq_render_shadeflat, 0, kq_render_ruletrans, false>();
}

void kq_render_flatadd16()
{
    kq_render_combine<kq_render_shadeflat, 0, kq_render_ruleadd, false>();
}

void kq_render_flatsub16()
{
    kq_render_combine<kq_render_shadeflat, 0, kq_render_rulesub, false>();
}

void kq_render_flatmul16()
{
    kq_render_combine<kq_render_shadeflat, 0, kq_render_rulemul, false>();
}

void kq_render_gourtrans16()
{
    kq_render_combine<kq_render_shadegour, 0, kq_render_ruletrans, false>();
}

void kq_render_gouradd16()
{
    kq_render_combine<kq_render_shadegour, 0, kq_render_ruleadd, false>();
}

void kq_render_goursub16()
{
    kq_render_combine<kq_render_shadegour, 0, kq_render_rulesub, false>();
}

void kq_render_gourmul16()
{
    kq_render_combine<kq_render_shadegour, 0, kq_render_rulemul, false>();
}

void kq_render_maptrans4()
{
    kq_render_maptrans<4>(kq_render_map4);
}

void kq_render_maptrans8()
{
    kq_render_maptrans<8>(kq_render_map8);
}

void kq_render_maptrans16()
{
    kq_render_maptrans<16>(kq_render_map16);
}

void kq_render_maptrans12()
{
    kq_render_maptrans<12>(kq_render_map12);
}

void kq_render_maptrans15()
{
    kq_render_maptrans<15>(kq_render_map15);
}

#define KQ_RENDER_COMBINEFORMATS(name, shade, rule)                                                    \
    void kq_render_##name##4() { kq_render_combine<shade, 4, rule, false>(); }                         \
    void kq_render_##name##8() { kq_render_combine<shade, 8, rule, false>(); }                         \
    void kq_render_##name##16() { kq_render_combine<shade, 16, rule, false>(); }                       \
    void kq_render_##name##12() { kq_render_combine<shade, 12, rule, false>(); }                       \
    void kq_render_##name##15() { kq_render_combine<shade, 15, rule, false>(); }

KQ_RENDER_COMBINEFORMATS(mapadd, kq_render_shademap, kq_render_ruleadd)
KQ_RENDER_COMBINEFORMATS(mapsub, kq_render_shademap, kq_render_rulesub)
KQ_RENDER_COMBINEFORMATS(mapmul, kq_render_shademap, kq_render_rulemul)
KQ_RENDER_COMBINEFORMATS(gourmapadd, kq_render_shadegourmap, kq_render_ruleadd)
KQ_RENDER_COMBINEFORMATS(gourmapsub, kq_render_shadegourmap, kq_render_rulesub)
KQ_RENDER_COMBINEFORMATS(gourmapmul, kq_render_shadegourmap, kq_render_rulemul)
#undef KQ_RENDER_COMBINEFORMATS

void kq_render_gourmaptrans4()
{
    kq_render_combine<kq_render_shadegourmap, 4, kq_render_ruletrans, true>();
}

void kq_render_gourmaptrans8()
{
    kq_render_combine<kq_render_shadegourmap, 8, kq_render_ruletrans, true>();
}

void kq_render_gourmaptrans16()
{
    kq_render_combine<kq_render_shadegourmap, 16, kq_render_ruletrans, false>();
}

void kq_render_gourmaptrans12()
{
    kq_render_combine<kq_render_shadegourmap, 12, kq_render_ruletrans, false>();
}

void kq_render_gourmaptrans15()
{
    kq_render_combine<kq_render_shadegourmap, 15, kq_render_ruletrans, false>();
}
