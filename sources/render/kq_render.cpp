/*
 * Holds the renderer's shared state, sets up and tears down its software buffers, and clears and
 * flushes the screen. Immediate shader settings are written into channels that the scene module
 * can read back through a lent table. Such tables are handed to the object, scene, material and
 * font modules during static initialisation, so those modules can call the renderer without
 * depending on it. Install allocates for the current clip rectangle, so it has to run again when
 * that rectangle grows.
 */
#include "kq_render.h"
#include "kq_render_local.h"

#include <cstring>

#include "kq_driver.h"
#include "kq_eng3d.h"
#include "kq_font.h"
#include "kq_mem.h"
#include "kq_obj3d.h"
#include "kq_screen.h"

// Opaque: 2, 7, 12, 17, 19 and 24; every other type in use blends.
const int32_t kq_render_flag[kq_render_nbflag] = {
    2, 2, 0, 2, 2, 2, 2, 0, 2, 2, //  0 ..  9
    2, 2, 0, 2, 2, 2, 2, 0, 2, 0, // 10 .. 19
    2, 2, 2, 2, 0, 2,             // 20 .. 25
    0, 0, 0, 0, 0, 0,             // not used
};

// Constant initialisation makes the channels ready before any dynamic initialiser runs, whatever
// the order of the source files.
constinit kq_trenderdirect ptr_trenderdirect{};

// An index out of range makes the whole call a no-op and the channel keeps its earlier setting.
// Alpha and colours are stored as given, without clamping.
void kq_render_shader(int channel, int material, int alpha, int red, int green, int blue, int render)
{
    if (channel < 0 || channel >= kq_render_nbchannel || render < 0 || render >= kq_render_nbflag)
        return;
    // While the material count is 0 there is no upper bound to check, and any index from 0 up is
    // accepted.
    const int nbmaterial = ptr_tmaterial3dpipeline.nbmaterial;
    if (material < 0 || (nbmaterial != 0 && material >= nbmaterial))
        return;
    ptr_trenderdirect.channel[channel] = {material, alpha, red, green, blue, render};
}

kq_tglobalrender ptr_tglobalrender;

namespace {

constexpr char kq_render_source[] = "kq_render";

} // namespace

// ---- install ----

int32_t kq_render_getscreenmemory()
{
    // Eight bytes per pixel, computed in 64 bits and then limited to the int32_t range: 1920 x
    // 1080 gives 16588800.
    const int64_t n = static_cast<int64_t>(kq_screen_getsizex()) * kq_screen_getsizey() * 8;
    return n < 0 ? 0 : n > INT32_MAX ? INT32_MAX : static_cast<int32_t>(n);
}

// Can be called repeatedly: the old edge table is freed first and a new one is sized for the
// present clip rectangle.
void kq_render_install()
{
    if (ptr_tglobalrender.edge != nullptr) {
        kq_mem_deallocdebug(ptr_tglobalrender.edge, kq_render_source, __LINE__);
        ptr_tglobalrender.edge = nullptr;
    }
    if ((ptr_teng3dview.flags & kq_eng3d_flaghardware) == 0) {
        int w = ptr_teng3dview.clipxmax - ptr_teng3dview.clipxmin;
        int h = ptr_teng3dview.clipymax - ptr_teng3dview.clipymin;
        // One entry per pixel of the longer side, with inclusive limits: 0 to 319 by 0 to 239
        // gives 320 entries. A byte count of 0 or less leaves the table null.
        const int64_t bytes = kq_mem_getcellbytes(static_cast<int64_t>(w > h ? w : h) + 1, sizeof(kq_trenderedgerow));
        if (bytes > 0)
            ptr_tglobalrender.edge = static_cast<kq_trenderedgerow *>(
                kq_mem_clearallocdebug(static_cast<int>(bytes), kq_render_source, __LINE__));
    }
    kq_render_zbufferinstall();
    kq_render_scaninstall();
    ptr_tglobalrender.texturememory = kq_render_getscreenmemory();
}

// Releases scan before z-buffer, the reverse of the install order.
void kq_render_uninstall()
{
    kq_render_scanuninstall();
    kq_render_zbufferuninstall();
    ptr_tglobalrender.texturememory = kq_render_getscreenmemory();
    // Freed whatever the flags say now: the hardware path never has one.
    if (ptr_tglobalrender.edge != nullptr) {
        kq_mem_deallocdebug(ptr_tglobalrender.edge, kq_render_source, __LINE__);
        // Cleared so that a second uninstall, or the next install, does not free it again.
        ptr_tglobalrender.edge = nullptr;
    }
}

// ---- back-end entries ----

void kq_render_flush()
{
    // Drawing has to be complete before the driver flushes the screen.
    kq_render_sync();
    kq_driver_screenflush2d();
}

// Fills the part of the rectangle between two inclusive rows, so separate row ranges can be filled
// by separate calls. The rectangle must not be empty in x, because the width goes unchecked into
// the memset size.
void kq_render_fillscreenrows(const kq_trenderscreenfill &f, int first, int last)
{
    first = first < f.top ? f.top : first;
    last = last > f.bottom ? f.bottom : last;
    const int n = f.right - f.left + 1;
    // memset writes single bytes, so it fits only colours whose two bytes match, such as 0xffff;
    // 0x001f needs the loop.
    const bool bytes = (f.colour >> 8) == (f.colour & 0xff);
    for (int y = first; y <= last; y++) {
        uint16_t *row = f.buffer + static_cast<int64_t>(y) * f.sizex + f.left;
        if (bytes) {
            std::memset(row, f.colour & 0xff, static_cast<size_t>(n) * 2);
            continue;
        }
        for (int x = 0; x < n; x++)
            row[x] = f.colour;
    }
}

void kq_render_clearscreen()
{
    // The depth reset made before may still wait for the bands.
    kq_render_drawqueued();
    // Without the output flag the queued work above is still drawn, but the screen is left alone.
    if ((ptr_teng3dview.flags & kq_eng3d_flagoutput) == 0)
        return;
    uint16_t *buffer = kq_screen_getbuffer();
    const int sizex = kq_screen_getsizex();
    const int sizey = kq_screen_getsizey();
    if (buffer == nullptr || sizex <= 0 || sizey <= 0)
        return;
    const uint32_t r = static_cast<uint32_t>(ptr_teng3d.backgroundred);
    const uint32_t g = static_cast<uint32_t>(ptr_teng3d.backgroundgreen);
    const uint32_t b = static_cast<uint32_t>(ptr_teng3d.backgroundblue);
    // Packs 5 bits of red, 6 of green and 5 of blue: 255, 128, 0 becomes 0xfc00.
    const uint16_t c = static_cast<uint16_t>((r & 0xf8) << 8 | (g & 0xfc) << 3 | (b & 0xff) >> 3);
    // The rectangle as it is kept, but never past a screen mode changed since.
    kq_trenderscreenfill f{};
    f.buffer = buffer;
    f.sizex = sizex;
    f.colour = c;
    f.left = ptr_teng3dview.clipxmin < 0 ? 0 : ptr_teng3dview.clipxmin;
    f.right = ptr_teng3dview.clipxmax >= sizex ? sizex - 1 : ptr_teng3dview.clipxmax;
    f.top = ptr_teng3dview.clipymin < 0 ? 0 : ptr_teng3dview.clipymin;
    f.bottom = ptr_teng3dview.clipymax >= sizey ? sizey - 1 : ptr_teng3dview.clipymax;
    // When the fill is deferred it must not be done here as well; otherwise it is done at once
    // below.
    if (f.right < f.left || f.bottom < f.top || kq_render_deferscreen(f))
        return;
    kq_render_fillscreenrows(f, f.top, f.bottom);
}

namespace {

// Hands out a pointer to the live channel, so a later kq_render_shader call changes what the
// holder reads.
const kq_trendershader *kq_render_getchannel(int channel)
{
    return channel >= 0 && channel < kq_render_nbchannel ? &ptr_trenderdirect.channel[channel] : nullptr;
}

const kq_tscn3drenderlend kq_render_scn3dlend = {kq_render_shader, kq_render_getchannel};

const kq_tmaterial3drenderlend kq_render_materiallend = {
    kq_render_loadmaterial,
    kq_render_unloadmaterial,
};

} // namespace

// The object module sits below the renderer and reads the table it lends;
// the scenes' shapes set and read the immediate channels; the materials
// load their arrays' textures through the software renderer.
[[maybe_unused]] const bool kq_render_lent =
    (kq_obj3d_setrenderflaglend(kq_render_flag), kq_scn3d_setrenderlend(&kq_render_scn3dlend),
     kq_material3d_setrenderlend(&kq_render_materiallend), true);

namespace {

// Kept at namespace scope so that the address lent below stays valid for the whole run.
const kq_tfontrenderlend kq_render_fontlend = {kq_render_shader, kq_render_begin, kq_render_vertex,
                                               kq_render_mapchannel, kq_render_end, kq_render_point};

} // namespace

// Fonts sit in the bitmap layer: material glyphs and the point target draw
// through the immediate mode.
[[maybe_unused]] const bool kq_render_fontlent = (kq_font_setrenderlend(&kq_render_fontlend), true);
