#include "kq_dsp.h"
#include "kq_eng3d.h"
#include "kq_mem.h"
#include "kq_render.h"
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
    if ((ptr_teng3d.flags & kq_eng3d_flaghardware) != 0)
        return;
    const int64_t nbrun = static_cast<int64_t>(ptr_teng3d.clipxmax) - ptr_teng3d.clipxmin + 1;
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
