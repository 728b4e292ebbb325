#include <cstring>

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
    if (kq_render_zbuffer != nullptr)
        kq_dsp_fill(kq_render_zbuffer, 0xff, kq_render_zbufferbytes);
}

int64_t kq_render_zbuffercount()
{
    return kq_render_zbufferbytes / 4;
}

void kq_render_zbufferfill(int64_t from, int64_t to)
{
    const int64_t count = kq_render_zbuffercount();
    from = from < 0 ? 0 : from;
    to = to > count ? count : to;
    if (kq_render_zbuffer != nullptr && from < to)
        std::memset(kq_render_zbuffer + from, 0xff, static_cast<size_t>(to - from) * sizeof(uint32_t));
}

void kq_render_zbufferreset()
{
    if (kq_render_zbuffer != nullptr && !kq_render_deferdepth())
        kq_dsp_fill(kq_render_zbuffer, 0xff, kq_render_zbufferbytes);
}

void kq_render_zbufferuninstall()
{
    kq_render_dropdepthclears();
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
        const kq_tdepthrows rows;
        return kq_render_bitruns(rows.blockbits<write>(firstx, firstw, lastx, lastw, y), lastx - firstx + 1, firstx,
                                 run);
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
