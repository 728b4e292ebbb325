#include <bit>
#include <climits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "kq_dsp.h"
#include "kq_eng3d.h"
#include "kq_math.h"
#include "kq_mem.h"
#include "kq_render.h"
#include "kq_render_local.h"
#include "kq_screen.h"

uint32_t *kq_render_zbuffer;

namespace {

constexpr char kq_render_zbuffersource[] = "kq_renderzbuffer";

// Bytes of the z-buffer as allocated: a reset never reaches past it when
// the screen mode changes under an installed renderer.
int kq_render_zbufferbytes;

} // namespace

void kq_render_zbufferinstall()
{
    kq_render_zbufferuninstall();
    if ((ptr_teng3dview.flags & kq_eng3d_flaghardware) != 0)
        return;
    const int64_t nbrun = static_cast<int64_t>(ptr_teng3dview.clipxmax) - ptr_teng3dview.clipxmin + 1;
    const int64_t runbytes = kq_mem_getcellbytes(nbrun > 0 ? nbrun : 1, sizeof(kq_trenderrun));
    const int64_t pixels = static_cast<int64_t>(kq_screen_getsizex()) * kq_screen_getsizey();
    const int64_t zbytes = pixels > 0 ? kq_mem_getcellbytes(pixels, sizeof(uint32_t)) : 0;
    if (runbytes > 0)
        ptr_tglobalrender.run = static_cast<kq_trenderrun *>(
            kq_mem_clearallocdebug(static_cast<int>(runbytes), kq_render_zbuffersource, __LINE__));
    if (zbytes > 0) {
        kq_render_zbuffer = static_cast<uint32_t *>(
            kq_mem_allocdebug(static_cast<unsigned>(zbytes), kq_render_zbuffersource, __LINE__));
        kq_render_zbufferbytes = kq_render_zbuffer != nullptr ? static_cast<int>(zbytes) : 0;
    }
    kq_render_zbufferreset();
}

void kq_render_zbufferreset()
{
    if (kq_render_zbuffer != nullptr)
        kq_dsp_fill(kq_render_zbuffer, 0xff, kq_render_zbufferbytes);
}

void kq_render_zbufferuninstall()
{
    if (ptr_tglobalrender.run != nullptr)
        kq_mem_deallocdebug(ptr_tglobalrender.run, kq_render_zbuffersource, __LINE__);
    if (kq_render_zbuffer != nullptr)
        kq_mem_deallocdebug(kq_render_zbuffer, kq_render_zbuffersource, __LINE__);
    ptr_tglobalrender.run = nullptr;
    kq_render_zbuffer = nullptr;
    kq_render_zbufferbytes = 0;
}

namespace {

using namespace kq_renderspanlocal;

#if defined(__SSE2__)

// kq_render_depthvalue lane by lane.
inline __m128i kq_render_depthlanes(__m128 z)
{
    const __m128 half = _mm_set1_ps(kq_render_depthhalf);
    const __m128i low = _mm_cvttps_epi32(z);
    const __m128i high = _mm_add_epi32(_mm_cvttps_epi32(_mm_sub_ps(z, half)), _mm_set1_epi32(INT32_MIN));
    const __m128i upper = _mm_castps_si128(_mm_cmpge_ps(z, half));
    __m128i d = _mm_or_si128(_mm_and_si128(upper, high), _mm_andnot_si128(upper, low));
    d = _mm_andnot_si128(_mm_castps_si128(_mm_cmplt_ps(z, _mm_setzero_ps())), d);
    return _mm_or_si128(d, _mm_castps_si128(_mm_cmpnlt_ps(z, _mm_set1_ps(kq_render_depthtop))));
}

// All ones in lane j when bit j is set.
inline __m128i kq_render_lanebits(uint32_t bits)
{
    const __m128i each = _mm_setr_epi32(1, 2, 4, 8);
    return _mm_cmpeq_epi32(_mm_and_si128(_mm_set1_epi32(static_cast<int32_t>(bits)), each), each);
}

// The runs of count (1 .. 16) pixels from z on, the depth value going from
// value by step, the same additions as the walk's: four pixels a step, the
// visible ones as bits. room is the count of pixels left in the row: lanes
// past it belong to another slot's row and are never touched.
template <bool write>
int kq_render_blockspan(uint32_t *z, int count, float value, float step, int firstx, int room, kq_trenderrun *run)
{
    const __m128i sign = _mm_set1_epi32(INT32_MIN);
    uint32_t visible = 0;
    for (int g = 0; g < count; g += 4) {
        const float v0 = value;
        const float v1 = v0 + step;
        const float v2 = v1 + step;
        const float v3 = v2 + step;
        value = v3 + step;
        const __m128i d = kq_render_depthlanes(_mm_setr_ps(v0, v1, v2, v3));
        const bool whole = g + 4 <= room;
        __m128i stored;
        if (whole) {
            stored = _mm_loadu_si128(reinterpret_cast<const __m128i *>(z + g));
        } else {
            alignas(16) uint32_t held[4] = {};
            for (int j = 0; g + j < room && j < 4; j++)
                held[j] = z[g + j];
            stored = _mm_load_si128(reinterpret_cast<const __m128i *>(held));
        }
        const __m128i farther = _mm_cmpgt_epi32(_mm_xor_si128(d, sign), _mm_xor_si128(stored, sign));
        const auto bits = static_cast<uint32_t>(~_mm_movemask_ps(_mm_castsi128_ps(farther)) & 15) &
                          ((1u << (count - g < 4 ? count - g : 4)) - 1);
        visible |= bits << g;
        if (write && bits != 0) {
            if (whole) {
                // The lanes not written go back as they were: this slot alone
                // draws the row.
                const __m128i lanes = kq_render_lanebits(bits);
                _mm_storeu_si128(reinterpret_cast<__m128i *>(z + g),
                                 _mm_or_si128(_mm_and_si128(lanes, d), _mm_andnot_si128(lanes, stored)));
            } else {
                alignas(16) uint32_t values[4];
                _mm_store_si128(reinterpret_cast<__m128i *>(values), d);
                for (int j = 0; j < 4; j++)
                    if (((bits >> j) & 1) != 0)
                        z[g + j] = values[j];
            }
        }
    }
    const uint32_t all = (1u << count) - 1;
    if (visible == all) {
        run[0] = {firstx, firstx + count - 1};
        return 1;
    }
    // Each run of set bits: adding its lowest bit clears it and sets the bit
    // just past it.
    int nbrun = 0;
    while (visible != 0) {
        const int first = std::countr_zero(visible);
        const uint32_t past = visible + (1u << first);
        run[nbrun++] = {firstx + first, firstx + std::countr_zero(past) - 1};
        visible &= past;
    }
    return nbrun;
}

#endif

// Pixels left of the buffer, of the clip rectangle or of a screen mode
// changed since the install are never tested (hidden), but the depth still
// steps from firstx, so the pixels inside keep their values.
template <bool write>
int kq_render_depthspan(int firstx, float firstw, int lastx, float lastw, int y)
{
    kq_trenderslot *slot = kq_render_getslot();
    if (lastx < firstx || kq_render_zbuffer == nullptr || slot == nullptr || slot->run == nullptr)
        return 0;
    const int rowlength = ptr_teng3d.rowlength;
    if (rowlength <= 0 || y < 0 || y < ptr_teng3dview.clipymin || y > ptr_teng3dview.clipymax)
        return 0;
    if ((static_cast<int64_t>(y) + 1) * rowlength * 4 > kq_render_zbufferbytes)
        return 0;
    int lo = ptr_teng3dview.clipxmin > 0 ? ptr_teng3dview.clipxmin : 0;
    int hi = ptr_teng3dview.clipxmax < rowlength - 1 ? ptr_teng3dview.clipxmax : rowlength - 1;
    if (lo < firstx)
        lo = firstx;
    if (hi > lastx)
        hi = lastx;
    if (hi < lo)
        return 0;
    // No span of a clipped polygon is longer than a screen row.
    const uint32_t span = static_cast<uint32_t>(lastx) - static_cast<uint32_t>(firstx);
    if (span >= static_cast<uint32_t>(rowlength))
        return 0;
    uint32_t *zrow = kq_render_zbuffer + static_cast<int64_t>(y) * rowlength;
    kq_trenderrun *run = slot->run;
#if defined(__SSE2__)
    // A whole row of one block, the most common: the walk's first block.
    if (span < 16 && lo == firstx && hi == lastx) {
        const auto count = static_cast<int>(span) + 1;
        const float z = kq_render_depthscale / firstw;
        const float zend = kq_render_depthscale / lastw;
        return kq_render_blockspan<write>(zrow + firstx, count, z, (zend - z) / static_cast<float>(count), firstx,
                                          rowlength - firstx, run);
    }
#endif
    // The walk the alpha test follows too: blocks of 16 from pixel 0, each
    // with its step; pixels left of the tested range only advance z.
    kq_tdepthwalk depth(firstw, lastw, static_cast<int32_t>(span) + 1);
    const int ilo = lo - firstx;
    const int ihi = hi - firstx;
    int nbrun = 0;
    bool open = false;
    depth.moveto(ilo);
    // The walk's steps a block at a time: the same float operations as
    // next(), without its test on every pixel.
    uint32_t *z = zrow + firstx;
    float value = depth.z;
    float step = depth.step;
    for (int i = ilo; i <= ihi;) {
        if ((i & 15) == 0) {
            const int left = depth.n - i;
            if (left > 16) {
                depth.wacc += depth.wblock;
                step = (kq_render_depthscale / depth.wacc - value) / 16.0f;
            } else {
                step = (depth.zend - value) / static_cast<float>(left);
            }
        }
        const int end = (i | 15) < ihi ? i | 15 : ihi;
        for (; i <= end; i++) {
            const uint32_t d = kq_render_depthvalue(value);
            const bool visible = d <= z[i];
            if (write && visible)
                z[i] = d;
            if (visible != open) {
                if (visible)
                    run[nbrun].first = firstx + i;
                else
                    run[nbrun++].last = firstx + i - 1;
                open = visible;
            }
            value += step;
        }
    }
    if (open)
        run[nbrun++].last = hi;
    return nbrun;
}

} // namespace

int kq_render_zbufferspan(int firstx, float firstw, int lastx, float lastw, int y)
{
    return kq_render_depthspan<true>(firstx, firstw, lastx, lastw, y);
}

int kq_render_zbufferspanreadonly(int firstx, float firstw, int lastx, float lastw, int y)
{
    return kq_render_depthspan<false>(firstx, firstw, lastx, lastw, y);
}
