#ifndef KQ_RENDERLANES_H
#define KQ_RENDERLANES_H

// The spans' eight-pixel lanes, which the opaque and the combining units
// share.

#include <cstring>

#include "kq_render_local.h"

namespace kq_renderspanlocal {

enum kq_tspanrule : int {
    kq_render_ruleopaque, // s, the frame not read
    kq_render_ruletrans,  // d + (((s - d) x a) >> 8)
    kq_render_ruleadd,    // d + s
    kq_render_rulesub,    // d - s
    kq_render_rulemul,    // (d x s) >> 7
};

#if defined(__SSE2__)

// Eight pixels a step in 16-bit lanes. Exact only while every value fits:
// texel channels and destinations 0 .. 255, factors and alpha 0 .. 256;
// kq_render_invector says when a run keeps to that, else the pixel loop
// draws it.

// The dither of lane j for a run starting at column k: [y & 3][k][j].
struct kq_tdithervectors {
    int16_t rb[4][4][8];
    int16_t gm[4][4][8];
};

constexpr kq_tdithervectors kq_render_makedithervectors()
{
    constexpr int32_t matrix[32] = {
        0, 4, 2, 6, 6, 2, 4, 0, 3, 7, 1, 5, 5, 1, 7, 3, // as kq_render_ditheringmatrix
        0, 2, 1, 2, 2, 1, 2, 0, 1, 2, 0, 2, 2, 0, 2, 1,
    };
    kq_tdithervectors d{};
    for (int y = 0; y < 4; y++)
        for (int k = 0; k < 4; k++)
            for (int j = 0; j < 8; j++) {
                d.rb[y][k][j] = static_cast<int16_t>(matrix[y * 4 + ((k + j) & 3)]);
                d.gm[y][k][j] = static_cast<int16_t>(matrix[16 + y * 4 + ((k + j) & 3)]);
            }
    return d;
}

alignas(16) inline constexpr kq_tdithervectors kq_render_dithervectors = kq_render_makedithervectors();

// The whole parts of c + j x step (16.16, wrapping) of four channels at
// once, nbpixel (4 or 8) pixels a call: lanes 0 .. nbpixel - 1 of channel
// n into f[n], and c past them. Masked: the whole parts' low bytes.
template <bool masked = false, int nbpixel = 8>
inline void kq_render_channellanes(__m128i *c, __m128i step, __m128i *f)
{
    // Pixel j's channels, two pixels to a register, then moved to one
    // channel a register.
    __m128i pair[4];
    for (int j = 0; j < nbpixel / 2; j++) {
        const __m128i even = *c;
        const __m128i odd = _mm_add_epi32(even, step);
        *c = _mm_add_epi32(odd, step);
        if constexpr (masked)
            pair[j] = _mm_packs_epi32(_mm_srli_epi32(_mm_slli_epi32(even, 8), 24),
                                      _mm_srli_epi32(_mm_slli_epi32(odd, 8), 24));
        else
            pair[j] = _mm_packs_epi32(_mm_srai_epi32(even, 16), _mm_srai_epi32(odd, 16));
    }
    if constexpr (nbpixel == 4) {
        // Red and green of pixels 0 .. 3, then blue and alpha; the upper
        // lanes are never drawn.
        const __m128i t0 = _mm_unpacklo_epi16(pair[0], pair[1]);
        const __m128i t1 = _mm_unpackhi_epi16(pair[0], pair[1]);
        const __m128i rg = _mm_unpacklo_epi16(t0, t1);
        const __m128i ba = _mm_unpackhi_epi16(t0, t1);
        f[0] = rg;
        f[1] = _mm_unpackhi_epi64(rg, rg);
        f[2] = ba;
        f[3] = _mm_unpackhi_epi64(ba, ba);
        return;
    }
    const __m128i t0 = _mm_unpacklo_epi16(pair[0], pair[1]);
    const __m128i t1 = _mm_unpackhi_epi16(pair[0], pair[1]);
    const __m128i t2 = _mm_unpacklo_epi16(pair[2], pair[3]);
    const __m128i t3 = _mm_unpackhi_epi16(pair[2], pair[3]);
    const __m128i u0 = _mm_unpacklo_epi16(t0, t1);
    const __m128i u1 = _mm_unpackhi_epi16(t0, t1);
    const __m128i u2 = _mm_unpacklo_epi16(t2, t3);
    const __m128i u3 = _mm_unpackhi_epi16(t2, t3);
    f[0] = _mm_unpacklo_epi64(u0, u2);
    f[1] = _mm_unpackhi_epi64(u0, u2);
    f[2] = _mm_unpacklo_epi64(u1, u3);
    f[3] = _mm_unpackhi_epi64(u1, u3);
}

// A map face's constant factors and alpha, a channel a register, made
// once a face.
struct kq_tmapfactors {
    __m128i lanes[4];
};

inline kq_tmapfactors kq_render_mapfactors(const uint32_t *constant)
{
    kq_tmapfactors m;
    for (int n = 0; n < 4; n++)
        m.lanes[n] = _mm_set1_epi16(static_cast<int16_t>(constant[n]));
    return m;
}

// What kq_render_combinevector takes as c: the gourmap channels, or the
// map factors.
template <bool gour>
inline auto kq_render_lanesource(const uint32_t *channels, const kq_tmapfactors *factors)
{
    if constexpr (gour)
        return channels;
    else
        return factors;
}

// From entry 8 - n on: n lanes clear, then set ones.
inline constexpr uint16_t kq_render_lanekeep[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0xffff, 0xffff, 0xffff, 0xffff,
                                             0xffff, 0xffff, 0xffff, 0xffff};

// ((x x f) >> 8) of products below 65536.
inline __m128i kq_render_modulatelanes(__m128i x, __m128i f)
{
    return _mm_srli_epi16(_mm_mullo_epi16(x, f), 8);
}

template <int rule>
inline __m128i kq_render_combinelanes(__m128i d, __m128i s, __m128i a)
{
    if constexpr (rule == kq_render_ruleopaque) {
        return s;
    } else if constexpr (rule == kq_render_ruletrans) {
        // d + floor((s - d) x a / 256) is (s x a + d x (256 - a)) >> 8, a sum
        // below 65536 with s and d in 0 .. 255 and a in 0 .. 256.
        const __m128i rest = _mm_sub_epi16(_mm_set1_epi16(256), a);
        return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(s, a), _mm_mullo_epi16(d, rest)), 8);
    } else if constexpr (rule == kq_render_ruleadd) {
        return _mm_add_epi16(d, s);
    } else if constexpr (rule == kq_render_rulesub) {
        return _mm_sub_epi16(d, s);
    } else {
        return _mm_srli_epi16(_mm_mullo_epi16(d, s), 7);
    }
}

// Clamped to 0 .. 255; only the subtraction can go below 0.
template <int rule>
inline __m128i kq_render_clamplanes(__m128i x)
{
    const __m128i top = _mm_min_epi16(x, _mm_set1_epi16(255));
    return rule == kq_render_rulesub ? _mm_max_epi16(top, _mm_setzero_si128()) : top;
}

// The palette entry of texel i as one little-endian word: alpha lowest.
template <int ending>
inline int32_t kq_render_entryword(const kq_tspantexel &t, uint32_t i)
{
    int32_t word = 0;
    std::memcpy(&word, kq_render_paletteentry<ending>(t, i), 4);
    return word;
}

// One block or tail of a textured run, as kq_render_combinepixels draws it
// (or the opaque spans, for the opaque rule), but c left as it is; room
// pixels of the row from out on. Masked: the gourmap factors' low bytes.
// fixed: the count of lanes drawn whatever count is (4, 8, 12 or 16, at
// least count).
// c: the gourmap channels, or the map factors as kq_render_mapfactors
// gives them.
template <int shade, int ending, int rule, bool palettealpha, bool masked = false, int fixed = 0, typename C>
[[gnu::always_inline]] inline void kq_render_combinevector(uint16_t *out, int count, int room, uint32_t ui, uint32_t vi, uint32_t us,
                                    uint32_t vs, const C *c, const uint32_t *cstep, const kq_tspantexel &t,
                                    const int32_t *jitter, int ydither, int k)
{
    constexpr bool paletted = ending == 4 || ending == 8;
    constexpr bool gour = shade == kq_render_shadegourmap;
    // The texel indexes four at a time, with the jitter of each column.
    alignas(16) int32_t index[16];
    const __m128i ushift = _mm_cvtsi32_si128(t.ushift);
    const __m128i vshift = _mm_cvtsi32_si128(t.vshift);
    const __m128i umask = _mm_set1_epi32(t.umask);
    const __m128i vmask = _mm_set1_epi32(t.vmask);
    // The runs start at even columns times two: k is 0 or 2.
    const __m128i jitrow = _mm_loadu_si128(reinterpret_cast<const __m128i *>(jitter));
    const __m128i jit = k == 0   ? jitrow
                        : k == 2 ? _mm_shuffle_epi32(jitrow, 0x4e)
                                 : _mm_setr_epi32(jitter[k & 3], jitter[(k + 1) & 3], jitter[(k + 2) & 3],
                                                  jitter[(k + 3) & 3]);
    __m128i u = _mm_add_epi32(_mm_setr_epi32(static_cast<int32_t>(ui), static_cast<int32_t>(ui + us),
                                             static_cast<int32_t>(ui + 2 * us), static_cast<int32_t>(ui + 3 * us)),
                              jit);
    __m128i v = _mm_add_epi32(_mm_setr_epi32(static_cast<int32_t>(vi), static_cast<int32_t>(vi + vs),
                                             static_cast<int32_t>(vi + 2 * vs), static_cast<int32_t>(vi + 3 * vs)),
                              jit);
    const __m128i us4 = _mm_set1_epi32(static_cast<int32_t>(4 * us));
    const __m128i vs4 = _mm_set1_epi32(static_cast<int32_t>(4 * vs));
    // Whole groups: a lane past the run reads a texel the masks allow and
    // is never written, and the loops' lengths stay predictable.
    const int nblane = fixed != 0 ? fixed : count > 8 ? 16 : 8;
    for (int g = 0; g < nblane; g += 4) {
        const __m128i iu = _mm_and_si128(_mm_sra_epi32(u, ushift), umask);
        const __m128i iv = _mm_and_si128(_mm_sra_epi32(v, vshift), vmask);
        _mm_store_si128(reinterpret_cast<__m128i *>(index + g), _mm_add_epi32(iu, iv));
        u = _mm_add_epi32(u, us4);
        v = _mm_add_epi32(v, vs4);
    }
    // Away from the row's end the frame is read eight pixels at a time, the
    // ones past the run left as they are; near it through a copy.
    alignas(16) uint16_t tail[8] = {};
    constexpr int nbchannel = rule == kq_render_ruletrans ? 4 : 3;
    __m128i lanec = _mm_setzero_si128();
    __m128i lanestep = lanec;
    __m128i factor[4];
    if constexpr (gour) {
        lanec = _mm_loadu_si128(reinterpret_cast<const __m128i *>(c));
        lanestep = _mm_loadu_si128(reinterpret_cast<const __m128i *>(cstep));
    } else {
        for (int n = 0; n < nbchannel; n++)
            factor[n] = c->lanes[n];
    }
    const auto *rbv = reinterpret_cast<const __m128i *>(kq_render_dithervectors.rb[ydither][k]);
    const auto *gmv = reinterpret_cast<const __m128i *>(kq_render_dithervectors.gm[ydither][k]);
    // Eight pixels from base on; half: four, the upper four lanes never
    // drawn, nor read.
    auto block = [&]<bool half>(int base) __attribute__((always_inline)) {
        __m128i r8, g8, b8, ta;
        // Never negative: unsigned, the loads need no sign extension.
        const uint32_t *ix = reinterpret_cast<const uint32_t *>(index) + base;
        if constexpr (paletted) {
            const __m128i e0 = _mm_setr_epi32(kq_render_entryword<ending>(t, ix[0]), kq_render_entryword<ending>(t, ix[1]),
                                              kq_render_entryword<ending>(t, ix[2]), kq_render_entryword<ending>(t, ix[3]));
            const __m128i e1 =
                half ? _mm_setzero_si128()
                     : _mm_setr_epi32(kq_render_entryword<ending>(t, ix[4]), kq_render_entryword<ending>(t, ix[5]),
                                      kq_render_entryword<ending>(t, ix[6]), kq_render_entryword<ending>(t, ix[7]));
            // The entries' bytes sorted by channel in three rounds of
            // interleaving: alpha, red, green, blue of entries 0 .. 7.
            const __m128i u0 = _mm_unpacklo_epi8(e0, e1);
            const __m128i u1 = _mm_unpackhi_epi8(e0, e1);
            const __m128i v0 = _mm_unpacklo_epi8(u0, u1);
            const __m128i v1 = _mm_unpackhi_epi8(u0, u1);
            const __m128i ar = _mm_unpacklo_epi8(v0, v1);
            const __m128i gb = _mm_unpackhi_epi8(v0, v1);
            const __m128i zero = _mm_setzero_si128();
            ta = _mm_unpacklo_epi8(ar, zero);
            r8 = _mm_unpackhi_epi8(ar, zero);
            g8 = _mm_unpacklo_epi8(gb, zero);
            b8 = _mm_unpackhi_epi8(gb, zero);
        } else {
            const auto *px = reinterpret_cast<const int16_t *>(t.pixels);
            const __m128i p = half ? _mm_setr_epi16(px[ix[0]], px[ix[1]], px[ix[2]], px[ix[3]], 0, 0, 0, 0)
                                   : _mm_setr_epi16(px[ix[0]], px[ix[1]], px[ix[2]], px[ix[3]], px[ix[4]], px[ix[5]],
                                                    px[ix[6]], px[ix[7]]);
            if constexpr (ending == 16) {
                r8 = _mm_and_si128(_mm_srli_epi16(p, 8), _mm_set1_epi16(0xf8));
                g8 = _mm_and_si128(_mm_srli_epi16(p, 3), _mm_set1_epi16(0xfc));
                b8 = _mm_and_si128(_mm_slli_epi16(p, 3), _mm_set1_epi16(0xf8));
            } else if constexpr (ending == 15) {
                r8 = _mm_and_si128(_mm_srli_epi16(p, 7), _mm_set1_epi16(0xf8));
                g8 = _mm_and_si128(_mm_srli_epi16(p, 2), _mm_set1_epi16(0xf8));
                b8 = _mm_and_si128(_mm_slli_epi16(p, 3), _mm_set1_epi16(0xf8));
            } else {
                r8 = _mm_and_si128(_mm_srli_epi16(p, 4), _mm_set1_epi16(0xf0));
                g8 = _mm_and_si128(p, _mm_set1_epi16(0xf0));
                b8 = _mm_and_si128(_mm_slli_epi16(p, 4), _mm_set1_epi16(0xf0));
            }
            ta = _mm_setzero_si128();
        }
        __m128i f[4];
        if constexpr (gour) {
            kq_render_channellanes<masked, half ? 4 : 8>(&lanec, lanestep, f);
        } else {
            for (int n = 0; n < nbchannel; n++)
                f[n] = factor[n];
        }
        __m128i a = _mm_setzero_si128();
        if constexpr (rule == kq_render_ruletrans) {
            a = f[3];
            if constexpr (palettealpha)
                a = _mm_srli_epi16(_mm_mullo_epi16(a, ta), 8);
        }
        const __m128i sr = kq_render_modulatelanes(r8, f[0]);
        const __m128i sg = kq_render_modulatelanes(g8, f[1]);
        const __m128i sb = kq_render_modulatelanes(b8, f[2]);
        const int left = count - base < 8 ? count - base : 8;
        const bool near = room - base < 8;
        // The opaque rule reads the frame only to keep the pixels past the run.
        constexpr bool opaque = rule == kq_render_ruleopaque;
        if (near && !opaque)
            for (int j = 0; j < left; j++)
                tail[j] = out[base + j];
        const __m128i d = opaque && near ? _mm_setzero_si128()
                          : near           ? _mm_load_si128(reinterpret_cast<const __m128i *>(tail))
                                           : _mm_loadu_si128(reinterpret_cast<const __m128i *>(out + base));
        const __m128i rb = _mm_load_si128(rbv);
        const __m128i gm = _mm_load_si128(gmv);
        __m128i r, g, b;
        if constexpr (opaque) {
            // Channels from 0 on: only the upper clamp can act.
            const __m128i top = _mm_set1_epi16(255);
            r = _mm_min_epi16(_mm_add_epi16(sr, rb), top);
            g = _mm_min_epi16(_mm_add_epi16(sg, gm), top);
            b = _mm_min_epi16(_mm_add_epi16(sb, rb), top);
        } else {
            const __m128i dr = _mm_and_si128(_mm_srli_epi16(d, 8), _mm_set1_epi16(0xf8));
            const __m128i dg = _mm_and_si128(_mm_srli_epi16(d, 3), _mm_set1_epi16(0xfc));
            const __m128i db = _mm_and_si128(_mm_slli_epi16(d, 3), _mm_set1_epi16(0xf8));
            r = kq_render_clamplanes<rule>(_mm_add_epi16(kq_render_combinelanes<rule>(dr, sr, a), rb));
            g = kq_render_clamplanes<rule>(_mm_add_epi16(kq_render_combinelanes<rule>(dg, sg, a), gm));
            b = kq_render_clamplanes<rule>(_mm_add_epi16(kq_render_combinelanes<rule>(db, sb, a), rb));
        }
        const __m128i packed =
            _mm_or_si128(_mm_or_si128(_mm_slli_epi16(_mm_and_si128(r, _mm_set1_epi16(0xf8)), 8),
                                      _mm_slli_epi16(_mm_and_si128(g, _mm_set1_epi16(0xfc)), 3)),
                         _mm_srli_epi16(b, 3));
        if (!near) {
            // The pixels past the run go back as they were read.
            const __m128i keep = _mm_loadu_si128(reinterpret_cast<const __m128i *>(kq_render_lanekeep + 8 - left));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + base),
                             _mm_or_si128(_mm_andnot_si128(keep, packed), _mm_and_si128(keep, d)));
        } else {
            _mm_store_si128(reinterpret_cast<__m128i *>(tail), packed);
            for (int j = 0; j < left; j++)
                out[base + j] = tail[j];
        }
    };
    if constexpr (fixed == 0) {
        for (int base = 0; base < nblane; base += 8)
            block.template operator()<false>(base);
    } else {
        // Whole blocks, the last of four lanes when fixed leaves four.
        block.template operator()<fixed == 4>(0);
        if constexpr (fixed > 8)
            block.template operator()<fixed == 12>(8);
    }
}

// The texture walk of a whole row of count pixels (below 16) from s.xl:
// its one tail, worked out before the depth test that decides whether it
// is drawn whole.
struct kq_trowwalk {
    uint32_t ui, vi, us, vs;
};

// A row's first divisions four to an instruction, so that a short row
// takes the divider five times instead of twelve: the depth at both ends
// (131072 / w), du and dv in one, dw alone. Each lane's quotient is the
// one the division by itself gives.
struct kq_trowquotients {
    float z, zlast, du, dv, dw;
};

inline kq_trowquotients kq_render_rowquotients(const kq_tspanrow &s, float nf)
{
    const __m128 q = _mm_div_ps(_mm_setr_ps(kq_render_depthscale, kq_render_depthscale, s.ur - s.ul, s.vr - s.vl),
                                _mm_setr_ps(s.wl, s.wr, nf, nf));
    alignas(16) float f[4];
    _mm_store_ps(f, q);
    return {f[0], f[1], f[2], f[3], (s.wr - s.wl) / nf};
}

// The depth block of a row of count pixels from its quotients, as
// kq_tdepthblock divides it.
inline kq_tdepthblock kq_render_rowdepth(const kq_trowquotients &q, int32_t count)
{
    return {kq_tdepthblock::divided{}, q.z, (q.zlast - q.z) / static_cast<float>(count), count};
}

// The walk from the row's quotients, as kq_render_walkstart at s.xl and
// kq_render_tailsteps at s.xr - 1 work it out, the same operations lane by
// lane: u / w and v / w at both ends in one division, both steps in
// another.
inline kq_trowwalk kq_render_rowwalk(const kq_tspanrow &s, const kq_trowquotients &q, int32_t count)
{
    const float fp = static_cast<float>(count - 1);
    const __m128 at = _mm_setr_ps(0.0f, 0.0f, fp, fp);
    const __m128 num =
        _mm_add_ps(_mm_setr_ps(s.ul, s.vl, s.ul, s.vl), _mm_mul_ps(at, _mm_setr_ps(q.du, q.dv, q.du, q.dv)));
    const __m128 w = _mm_add_ps(_mm_set1_ps(s.wl), _mm_mul_ps(at, _mm_set1_ps(q.dw)));
    // ucur, vcur, uend, vend.
    const __m128 uv = _mm_div_ps(num, w);
    const __m128 steps = _mm_div_ps(_mm_sub_ps(_mm_movehl_ps(uv, uv), uv), _mm_set1_ps(static_cast<float>(count)));
    alignas(16) uint32_t start[4];
    alignas(16) uint32_t each[4];
    _mm_store_si128(reinterpret_cast<__m128i *>(start), _mm_cvttps_epi32(uv));
    _mm_store_si128(reinterpret_cast<__m128i *>(each), _mm_cvttps_epi32(steps));
    kq_trowwalk r{start[0], start[1], each[0], each[1]};
    kq_render_readyhere(r.ui, r.vi, r.us, r.vs);
    return r;
}

// Asks early for the texel one texture row below u, v: the next screen row
// of a small face mostly starts there, and its first texel load otherwise
// waits on memory after the row's divisions. Masked, so always inside the
// level.
template <int ending>
inline void kq_render_prefetchbelow(const kq_tspantexel &t, uint32_t u, uint32_t v)
{
    const uint32_t below = kq_render_index(t, u, v + (1u << t.vshift));
    const uint32_t byte = ending == 4 ? below / 2 : ending == 8 ? below : 2 * below;
    _mm_prefetch(reinterpret_cast<const char *>(t.pixels + byte), _MM_HINT_T0);
}

// kq_render_rowchannel of the gourmap spans for red, green, blue and alpha
// at once: the same float divisions lane by lane, and the integer division
// of 16 times the difference through doubles, exact for any int32 over any
// n of at least 1 (no quotient lies within 2^-22 of another integer).
// All four channels are written; alpha goes unused where nothing blends.
// Returns the channels (bit i for channel i) whose two ends lie within
// 64 .. 2^24 (16.16): then, for n below 17, every value c + j x step of
// the row is within kq_render_lanesrange's bounds. Each truncation and
// the division miss c and step by less than 1 and 2.1, so the values of
// the first n - 1 pixels stay within 31 of the line from a to b.
inline int kq_render_gourmaprow(const kq_tspanrow &s, int32_t n, uint32_t *start, uint32_t *step)
{
    const __m128 a = _mm_div_ps(_mm_setr_ps(s.rl, s.gl, s.bl, s.al), _mm_set1_ps(s.wl));
    const __m128 b = _mm_div_ps(_mm_setr_ps(s.rr, s.gr, s.br, s.ar), _mm_set1_ps(s.wr));
    const __m128 low = _mm_set1_ps(64.0f);
    const __m128 high = _mm_set1_ps(16777216.0f);
    const __m128 inside = _mm_and_ps(_mm_and_ps(_mm_cmpge_ps(a, low), _mm_cmple_ps(a, high)),
                                     _mm_and_ps(_mm_cmpge_ps(b, low), _mm_cmple_ps(b, high)));
    const __m128i d16 = _mm_slli_epi32(_mm_cvttps_epi32(_mm_sub_ps(b, a)), 4);
    const __m128d nd = _mm_set1_pd(static_cast<double>(n));
    const __m128i lowq = _mm_cvttpd_epi32(_mm_div_pd(_mm_cvtepi32_pd(d16), nd));
    const __m128i highq = _mm_cvttpd_epi32(_mm_div_pd(_mm_cvtepi32_pd(_mm_shuffle_epi32(d16, 0x4e)), nd));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(start), _mm_cvttps_epi32(a));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(step), _mm_srai_epi32(_mm_unpacklo_epi64(lowq, highq), 4));
    return _mm_movemask_ps(inside);
}

// Whether c + j x step stays within 0 .. 256 (whole parts) for j < count
// without wrapping: then every lane value is exact.
inline bool kq_render_lanerange(uint32_t c, uint32_t step, int32_t count)
{
    const int64_t first = static_cast<int32_t>(c);
    const int64_t last = first + static_cast<int64_t>(count - 1) * static_cast<int32_t>(step);
    constexpr int64_t top = int64_t{257} << 16;
    return first >= 0 && first < top && last >= 0 && last < top;
}

// kq_render_lanerange of channels 0 .. nbchannel - 1 at once, in doubles:
// exact while (count - 1) x step stays below 2^53.
inline bool kq_render_lanesrange(const uint32_t *c, const uint32_t *step, int32_t count, int nbchannel)
{
    if (count >= (1 << 21)) {
        bool within = true;
        for (int i = 0; i < nbchannel; i++)
            within = within && kq_render_lanerange(c[i], step[i], count);
        return within;
    }
    const __m128i c4 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(c));
    const __m128i s4 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(step));
    const __m128d k = _mm_set1_pd(static_cast<double>(count - 1));
    const __m128d top = _mm_set1_pd(static_cast<double>(257 << 16));
    const __m128d zero = _mm_setzero_pd();
    int mask = 0;
    for (int half = 0; half < 2; half++) {
        const __m128d first = _mm_cvtepi32_pd(half == 0 ? c4 : _mm_shuffle_epi32(c4, 0x4e));
        const __m128d last =
            _mm_add_pd(first, _mm_mul_pd(k, _mm_cvtepi32_pd(half == 0 ? s4 : _mm_shuffle_epi32(s4, 0x4e))));
        const __m128d within = _mm_and_pd(_mm_and_pd(_mm_cmpge_pd(first, zero), _mm_cmplt_pd(first, top)),
                                          _mm_and_pd(_mm_cmpge_pd(last, zero), _mm_cmplt_pd(last, top)));
        mask |= _mm_movemask_pd(within) << (2 * half);
    }
    const int need = (1 << nbchannel) - 1;
    return (mask & need) == need;
}

// kq_render_lanesrange of a count below 16, in 32-bit lanes: steps beyond
// 2^26 either way are taken as out of range, which only sends a one-pixel
// row to the pixel loop; within them (count - 1) x step fits 31 bits.
inline bool kq_render_lanesrangeshort(const uint32_t *c, const uint32_t *step, int32_t count, int nbchannel)
{
    const __m128i sign = _mm_set1_epi32(INT32_MIN);
    const __m128i c4 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(c));
    const __m128i s4 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(step));
    const __m128i small = _mm_cmpgt_epi32(_mm_set1_epi32(INT32_MIN + (1 << 27)),
                                          _mm_xor_si128(_mm_add_epi32(s4, _mm_set1_epi32(1 << 26)), sign));
    // The low halves of the products, lanes 0 and 2 then 1 and 3.
    const __m128i k = _mm_set1_epi32(count - 1);
    const __m128i even = _mm_mul_epu32(s4, k);
    const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(s4, 32), k);
    const __m128i product = _mm_unpacklo_epi32(_mm_shuffle_epi32(even, 0x08), _mm_shuffle_epi32(odd, 0x08));
    const __m128i last = _mm_add_epi32(c4, product);
    const __m128i top = _mm_set1_epi32(INT32_MIN + (257 << 16));
    const __m128i inside = _mm_and_si128(_mm_and_si128(_mm_cmpgt_epi32(top, _mm_xor_si128(c4, sign)),
                                                       _mm_cmpgt_epi32(top, _mm_xor_si128(last, sign))),
                                         small);
    const int need = (1 << nbchannel) - 1;
    return (_mm_movemask_ps(_mm_castsi128_ps(inside)) & need) == need;
}

#endif

} // namespace kq_renderspanlocal

#endif
