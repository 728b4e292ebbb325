#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "kq_eng3d.h"
#include "kq_render.h"
#include "kq_render_local.h"

// The combining spans: the opaque skeleton with the depth tested but not
// written, each pixel combined with the one already in the frame.

namespace {

using namespace kq_renderspanlocal;

enum kq_tspanrule : int {
    kq_render_ruletrans, // d + (((s - d) x a) >> 8)
    kq_render_ruleadd,   // d + s
    kq_render_rulesub,   // d - s
    kq_render_rulemul,   // (d x s) >> 7
};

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

alignas(16) constexpr kq_tdithervectors kq_render_dithervectors = kq_render_makedithervectors();

// The whole parts of c + j x step (16.16, wrapping) of four channels at
// once, eight pixels a call: lanes 0 .. 7 of channel n into f[n], and c
// past them.
inline void kq_render_channellanes(__m128i *c, __m128i step, __m128i *f)
{
    // Pixel j's channels, two pixels to a register, then moved to one
    // channel a register.
    __m128i pair[4];
    for (int j = 0; j < 4; j++) {
        const __m128i even = *c;
        const __m128i odd = _mm_add_epi32(even, step);
        *c = _mm_add_epi32(odd, step);
        pair[j] = _mm_packs_epi32(_mm_srai_epi32(even, 16), _mm_srai_epi32(odd, 16));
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

// From entry 8 - n on: n lanes clear, then set ones.
constexpr uint16_t kq_render_lanekeep[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0xffff, 0xffff, 0xffff, 0xffff,
                                             0xffff, 0xffff, 0xffff, 0xffff};

// ((x x f) >> 8) of products below 65536.
inline __m128i kq_render_modulatelanes(__m128i x, __m128i f)
{
    return _mm_srli_epi16(_mm_mullo_epi16(x, f), 8);
}

template <int rule>
inline __m128i kq_render_combinelanes(__m128i d, __m128i s, __m128i a)
{
    if constexpr (rule == kq_render_ruletrans) {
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

inline __m128i kq_render_clamplanes(__m128i x)
{
    return _mm_max_epi16(_mm_min_epi16(x, _mm_set1_epi16(255)), _mm_setzero_si128());
}

// The palette entry of texel i as one little-endian word: alpha lowest.
template <int ending>
inline int32_t kq_render_entryword(const kq_tspantexel &t, int32_t i)
{
    int32_t word = 0;
    std::memcpy(&word, kq_render_paletteentry<ending>(t, static_cast<uint32_t>(i)), 4);
    return word;
}

// One block or tail of a textured run, as kq_render_combinepixels draws it,
// but c left as it is; room pixels of the row from out on.
template <int shade, int ending, int rule, bool palettealpha>
inline void kq_render_combinevector(uint16_t *out, int count, int room, uint32_t ui, uint32_t vi, uint32_t us,
                                    uint32_t vs, const uint32_t *c, const uint32_t *cstep, const kq_tspantexel &t,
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
    const int nblane = count > 8 ? 16 : 8;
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
            factor[n] = _mm_set1_epi16(static_cast<int16_t>(c[n]));
    }
    const auto *rbv = reinterpret_cast<const __m128i *>(kq_render_dithervectors.rb[ydither][k]);
    const auto *gmv = reinterpret_cast<const __m128i *>(kq_render_dithervectors.gm[ydither][k]);
    const __m128i byte = _mm_set1_epi32(0xff);
    for (int base = 0; base < nblane; base += 8) {
        __m128i r8, g8, b8, ta;
        const int32_t *ix = index + base;
        if constexpr (paletted) {
            const __m128i e0 = _mm_setr_epi32(kq_render_entryword<ending>(t, ix[0]), kq_render_entryword<ending>(t, ix[1]),
                                              kq_render_entryword<ending>(t, ix[2]), kq_render_entryword<ending>(t, ix[3]));
            const __m128i e1 = _mm_setr_epi32(kq_render_entryword<ending>(t, ix[4]), kq_render_entryword<ending>(t, ix[5]),
                                              kq_render_entryword<ending>(t, ix[6]), kq_render_entryword<ending>(t, ix[7]));
            ta = _mm_packs_epi32(_mm_and_si128(e0, byte), _mm_and_si128(e1, byte));
            r8 = _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(e0, 8), byte), _mm_and_si128(_mm_srli_epi32(e1, 8), byte));
            g8 = _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(e0, 16), byte),
                                 _mm_and_si128(_mm_srli_epi32(e1, 16), byte));
            b8 = _mm_packs_epi32(_mm_srli_epi32(e0, 24), _mm_srli_epi32(e1, 24));
        } else {
            const auto *px = reinterpret_cast<const int16_t *>(t.pixels);
            const __m128i p = _mm_setr_epi16(px[ix[0]], px[ix[1]], px[ix[2]], px[ix[3]], px[ix[4]], px[ix[5]],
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
        if constexpr (gour)
            kq_render_channellanes(&lanec, lanestep, f);
        else
            for (int n = 0; n < nbchannel; n++)
                f[n] = factor[n];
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
        const bool whole = left == 8;
        const bool near = room - base < 8;
        if (near)
            for (int j = 0; j < left; j++)
                tail[j] = out[base + j];
        const __m128i d = near ? _mm_load_si128(reinterpret_cast<const __m128i *>(tail))
                               : _mm_loadu_si128(reinterpret_cast<const __m128i *>(out + base));
        const __m128i dr = _mm_and_si128(_mm_srli_epi16(d, 8), _mm_set1_epi16(0xf8));
        const __m128i dg = _mm_and_si128(_mm_srli_epi16(d, 3), _mm_set1_epi16(0xfc));
        const __m128i db = _mm_and_si128(_mm_slli_epi16(d, 3), _mm_set1_epi16(0xf8));
        const __m128i rb = _mm_load_si128(rbv);
        const __m128i gm = _mm_load_si128(gmv);
        const __m128i r = kq_render_clamplanes(_mm_add_epi16(kq_render_combinelanes<rule>(dr, sr, a), rb));
        const __m128i g = kq_render_clamplanes(_mm_add_epi16(kq_render_combinelanes<rule>(dg, sg, a), gm));
        const __m128i b = kq_render_clamplanes(_mm_add_epi16(kq_render_combinelanes<rule>(db, sb, a), rb));
        const __m128i packed =
            _mm_or_si128(_mm_or_si128(_mm_slli_epi16(_mm_and_si128(r, _mm_set1_epi16(0xf8)), 8),
                                      _mm_slli_epi16(_mm_and_si128(g, _mm_set1_epi16(0xfc)), 3)),
                         _mm_srli_epi16(b, 3));
        if (whole) {
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + base), packed);
        } else if (!near) {
            // The pixels past the run go back as they were read.
            const __m128i keep = _mm_loadu_si128(reinterpret_cast<const __m128i *>(kq_render_lanekeep + 8 - left));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + base),
                             _mm_or_si128(_mm_andnot_si128(keep, packed), _mm_and_si128(keep, d)));
        } else {
            _mm_store_si128(reinterpret_cast<__m128i *>(tail), packed);
            for (int j = 0; j < left; j++)
                out[base + j] = tail[j];
        }
    }
}

// kq_render_rowchannel of the gourmap spans for red, green, blue and alpha
// at once: the same float divisions lane by lane, and the integer division
// of 16 times the difference through doubles, exact for any int32 over any
// n of at least 1 (no quotient lies within 2^-22 of another integer).
// All four channels are written; alpha goes unused where nothing blends.
inline void kq_render_gourmaprow(const kq_tspanrow &s, int32_t n, uint32_t *start, uint32_t *step)
{
    const __m128 a = _mm_div_ps(_mm_setr_ps(s.rl, s.gl, s.bl, s.al), _mm_set1_ps(s.wl));
    const __m128 b = _mm_div_ps(_mm_setr_ps(s.rr, s.gr, s.br, s.ar), _mm_set1_ps(s.wr));
    const __m128i d16 = _mm_slli_epi32(_mm_cvttps_epi32(_mm_sub_ps(b, a)), 4);
    const __m128d nd = _mm_set1_pd(static_cast<double>(n));
    const __m128i low = _mm_cvttpd_epi32(_mm_div_pd(_mm_cvtepi32_pd(d16), nd));
    const __m128i high = _mm_cvttpd_epi32(_mm_div_pd(_mm_cvtepi32_pd(_mm_shuffle_epi32(d16, 0x4e)), nd));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(start), _mm_cvttps_epi32(a));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(step), _mm_srai_epi32(_mm_unpacklo_epi64(low, high), 4));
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

#endif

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
    // The constant factors and alpha of a map face within the lanes' range.
    bool facelanes = textured;
    if constexpr (!interpolated)
        for (int i = 0; i < 4; i++)
            facelanes = facelanes && constant[i] <= 256;
#endif
    for (int32_t y = kq_render_slotrow(slot, polygon.firstrow); y < polygon.endrow;
         y = kq_render_nextslotrow(slot, y)) {
        const kq_tspanrow s = kq_render_orderrow(slot->edge[y]);
        // A row longer than the screen comes from no clipped polygon.
        if (s.xl >= s.xr || static_cast<uint32_t>(s.xr) - static_cast<uint32_t>(s.xl) > rowlength)
            continue;
        const int32_t n = s.xr - s.xl + 1;
#if defined(__SSE2__)
        // The depth test's divisions first: the test waits on them.
        const bool inblock = depthrows.inblock(s.xl, s.xr - 1, y);
        const kq_tdepthblock block(s.wl, s.wr, n - 1);
#endif
        uint32_t start[4] = {};
        uint32_t step[4] = {};
#if defined(__SSE2__)
        if constexpr (shade == kq_render_shadegourmap) {
            kq_render_gourmaprow(s, n, start, step);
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
        uint16_t *line = reinterpret_cast<uint16_t *>(reinterpret_cast<uint8_t *>(ptr_teng3d.screenbuffer) +
                                                      static_cast<int64_t>(y) * ptr_teng3d.rowpitch);
        const int32_t *jitter = textured ? texel.jitter + (y & 3) * 4 : nullptr;
        const float nf = static_cast<float>(n);
        const float du = (s.ur - s.ul) / nf;
        const float dv = (s.vr - s.vl) / nf;
        const float dw = (s.wr - s.wl) / nf;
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
                    lanes = lanes && kq_render_lanesrange(start, step, count, rule == kq_render_ruletrans ? 4 : 3);
                if (lanes) {
                    const kq_twalkstart walk = kq_render_walkstart(s, du, dv, dw, s.xl);
                    uint32_t ui = kq_render_trunc(walk.ucur);
                    uint32_t vi = kq_render_trunc(walk.vcur);
                    uint32_t us = 0;
                    uint32_t vs = 0;
                    kq_render_tailsteps(s, du, dv, dw, s.xr - 1, count, walk.ucur, walk.vcur, &us, &vs);
                    kq_render_readyhere(ui, vi, us, vs);
                    const uint32_t visible = depthrows.blockbits<false>(s.xl, block, y);
                    if (visible == (1u << count) - 1) {
                        kq_render_combinevector<shade, ending, rule, palettealpha>(
                            line + s.xl, count, static_cast<int>(rowlength) - s.xl, ui, vi, us, vs,
                            interpolated ? start : constant, step, texel, jitter, y & 3, (2 * s.xl) & 3);
                        continue;
                    }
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
                            out + offset, nb, static_cast<int>(rowlength) - (first + offset), ui, vi, us, vs, c, step,
                            texel, jitter, y & 3, k);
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
