// The 3D back end's dispatch: drivers 2 and 3 with a live context hand
// faces, textures and the present to the card; every other mode (the
// software renderer's, and OpenGL modes of a null present) does nothing
// here. The test seam, when set, takes every call instead.
#include "kq_driver.h"

#include "kq_drivergl.h"
#include "kq_driverhost.h"

namespace {

// Passes one filled call record to the test hook by pointer, along with the hooks' own user value.
// Most entry points below follow one path: ask kq_driver_render3dseam, build a record and send it
// here, else ask kq_driver_render3dcard and forward the plain arguments. The hook is called
// without a null test, so the seam check must come first. The record is a local of the caller, so
// a hook that needs it after returning must copy it.
void kq_driver_render3drecord(const kq_tdriverrender3dcall &call)
{
    const kq_tdriverhooks *hooks = kq_driver_gethooks();
    hooks->render3dcall(hooks->user, &call);
}

// For operations without arguments. The empty braces initialise the whole record, so the hook
// reads no leftover values in fields the operation does not use.
void kq_driver_render3drecord(int operation)
{
    kq_tdriverrender3dcall call{};
    call.operation = operation;
    kq_driver_render3drecord(call);
}

// Asked before the card, so a set hook wins even with a live context. The hooks are read again on
// each call, so setting or clearing one takes effect at the next operation.
bool kq_driver_render3dseam()
{
    return kq_driver_gethooks()->render3dcall != nullptr;
}

// The card is there: an OpenGL mode with its context.
bool kq_driver_render3dcard()
{
    // A present hook rules the card out even when a context exists.
    return kq_driver_isopenglmode() != 0 && ptr_tdriver.glcontext != nullptr && kq_driver_gethooks()->present == nullptr;
}

// ---- the lend's stand-ins: an uninstalled pipeline, materials without texture ----

uint32_t kq_driver_nogetflag()
{
    // A bare lambda returning 0 would yield int, and its pointer would not convert to one
    // returning uint32_t.
    return 0;
}
int kq_driver_nomaterialint(kq_tmaterial3d *)
{
    return 0;
}

// Entries are matched to fields by position, so they must keep the order of
// kq_tdriverrender3dlend. The four material queries in a row share one function, and a swap among
// entries of equal type would still compile. The rectangle entry gives a maximum below its
// minimum: with inclusive bounds, -1 - 0 + 1 = 0 columns and as many rows.
const kq_tdriverrender3dlend kq_driver_render3dstart_lend = {
    kq_driver_nogetflag,
    [] { return 0; },
    [](int *xmin, int *ymin, int *xmax, int *ymax) {
        *xmin = *ymin = 0;
        *xmax = *ymax = -1;
    },
    [] { return 0; },
    [](int *r, int *g, int *b) { *r = *g = *b = 0; },
    [](int) { return 1.0f; },
    [](int, kq_tmaterial3d *, int) -> kq_tmaterial3d * { return nullptr; },
    kq_driver_nomaterialint,
    kq_driver_nomaterialint,
    kq_driver_nomaterialint,
    kq_driver_nomaterialint,
    [](kq_tmaterial3d *) -> void * { return nullptr; },
    [](kq_tmaterial3d *, void *) {},
    [](kq_tmaterial3d *, int *alpha, int *side) { *alpha = *side = 0; },
    [](kq_tmaterial3d *) -> void * { return nullptr; },
    [](void *, int) { return 0x7fffffff; },
    [](void *) {},
    [](kq_tmaterial3d *, int, int) -> void * { return nullptr; },
    [](void *) -> const void * { return nullptr; },
    [](void *) { return 0; },
    [](void *) {},
};

const kq_tdriverrender3dlend *kq_driver_render3dlend = &kq_driver_render3dstart_lend;

} // namespace

void kq_driver_setrender3dlend(const kq_tdriverrender3dlend *lend)
{
    kq_driver_render3dlend = lend != nullptr ? lend : &kq_driver_render3dstart_lend;
}

const kq_tdriverrender3dlend *kq_driver_getrender3dlend()
{
    return kq_driver_render3dlend;
}

// With neither seam nor card this returns silently, and the caller gets no status to tell the
// cases apart.
void kq_driver_render3dinstall()
{
    if (kq_driver_render3dseam())
        kq_driver_render3drecord(kq_driverrender3d_install);
    else if (kq_driver_render3dcard())
        kq_drivergl_render3dinstall();
}

void kq_driver_render3duninstall()
{
    if (kq_driver_render3dseam())
        kq_driver_render3drecord(kq_driverrender3d_uninstall);
    else if (kq_driver_render3dcard())
        kq_drivergl_render3duninstall();
}

void kq_driver_render3dstart()
{
    if (kq_driver_render3dseam())
        kq_driver_render3drecord(kq_driverrender3d_start);
    else if (kq_driver_render3dcard())
        kq_drivergl_render3dstart();
}

void kq_driver_render3dstop()
{
    if (kq_driver_render3dseam())
        kq_driver_render3drecord(kq_driverrender3d_stop);
    else if (kq_driver_render3dcard())
        kq_drivergl_render3dstop();
}

// The seam's record carries doubleside as the caller gave it, while the card call leaves it out.
void kq_driver_render3dshader(kq_tmaterial3d *material, int type, int doubleside)
{
    if (kq_driver_render3dseam()) {
        kq_tdriverrender3dcall call{};
        call.operation = kq_driverrender3d_shader;
        call.material = material;
        call.type = type;
        call.doubleside = doubleside;
        kq_driver_render3drecord(call);
    } else if (kq_driver_render3dcard()) {
        // Faces are never culled on the card: the pipeline culls them.
        kq_drivergl_render3dshader(material, type);
    }
}

// The count is passed on as given; nothing here compares it with the number of vertices that
// follow before the end call.
void kq_driver_render3dbegin(int nbvertex)
{
    if (kq_driver_render3dseam()) {
        kq_tdriverrender3dcall call{};
        call.operation = kq_driverrender3d_begin;
        call.count = nbvertex;
        kq_driver_render3drecord(call);
    } else if (kq_driver_render3dcard()) {
        kq_drivergl_render3dbegin(nbvertex);
    }
}

void kq_driver_render3dvertex(float x, float y, float z, float a, float r, float g, float b, float u, float v)
{
    if (kq_driver_render3dseam()) {
        kq_tdriverrender3dcall call{};
        call.operation = kq_driverrender3d_vertex;
        // Fixes the layout a hook reads: x, y, z at 0 to 2, then a before r, g, b at 3 to 6, and
        // u, v at 7 and 8.
        const float value[9] = {x, y, z, a, r, g, b, u, v};
        for (int i = 0; i < 9; i++)
            call.value[i] = value[i];
        kq_driver_render3drecord(call);
    } else if (kq_driver_render3dcard()) {
        kq_drivergl_render3dvertex(x, y, z, a, r, g, b, u, v);
    }
}

void kq_driver_render3dend()
{
    if (kq_driver_render3dseam())
        kq_driver_render3drecord(kq_driverrender3d_end);
    else if (kq_driver_render3dcard())
        kq_drivergl_render3dend();
}

void kq_driver_render3dclearscreen()
{
    if (kq_driver_render3dseam())
        kq_driver_render3drecord(kq_driverrender3d_clearscreen);
    else if (kq_driver_render3dcard())
        kq_drivergl_render3dclearscreen();
}

// The pixels are lent to the hook by pointer, not copied into the record.
void kq_driver_render3dupdatematerial(kq_tmaterial3d *material, const uint16_t *pixels, int width, int height)
{
    if (kq_driver_render3dseam()) {
        kq_tdriverrender3dcall call{};
        call.operation = kq_driverrender3d_updatematerial;
        call.material = material;
        call.pixels = pixels;
        call.width = width;
        call.height = height;
        kq_driver_render3drecord(call);
    } else if (kq_driver_render3dcard()) {
        kq_drivergl_render3dupdatematerial(material, pixels, width, height);
    }
}

// With neither seam nor card the buffer keeps what the caller had in it, so its content is not
// proof of a capture.
void kq_driver_render3dscreencapture(uint16_t *pixels, int width, int height)
{
    if (kq_driver_render3dseam()) {
        kq_tdriverrender3dcall call{};
        call.operation = kq_driverrender3d_screencapture;
        call.pixels = pixels;
        call.width = width;
        call.height = height;
        kq_driver_render3drecord(call);
    } else if (kq_driver_render3dcard()) {
        kq_drivergl_render3dscreencapture(pixels, width, height);
    }
}

void kq_driver_render3dscreentomaterial(kq_tmaterial3d *material)
{
    if (kq_driver_render3dseam()) {
        kq_tdriverrender3dcall call{};
        call.operation = kq_driverrender3d_screentomaterial;
        call.material = material;
        kq_driver_render3drecord(call);
    } else if (kq_driver_render3dcard()) {
        kq_drivergl_render3dscreentomaterial(material);
    }
}

// A set seam swallows this call without a record. kq_driver_screenopen calls it after setting the
// mode, because without a context nothing would be loaded.
void kq_driver_render3dloadmaterial(int count, kq_tmaterial3d *array)
{
    if (!kq_driver_render3dseam() && kq_driver_render3dcard())
        kq_drivergl_render3dloadmaterial(count, array);
}

// Needs the context still live: kq_driver_screenclose calls it before the reset, since with a null
// context it returns without unloading.
void kq_driver_render3dunloadmaterial(int count, kq_tmaterial3d *array)
{
    if (!kq_driver_render3dseam() && kq_driver_render3dcard())
        kq_drivergl_render3dunloadmaterial(count, array);
}

int kq_driver_render3dgettexturesize(kq_tmaterial3d *material)
{
    if (!kq_driver_render3dseam() && kq_driver_render3dcard())
        return kq_drivergl_render3dgettexturesize(material);
    // Zero also answers for a set seam or a mode without the card.
    return 0;
}

// The geometry copies belong to the card alone: the seam takes none.
kq_tgeom *kq_driver_render3dloadstaticgeom(kq_tscn3d *scene)
{
    if (!kq_driver_render3dseam() && kq_driver_render3dcard())
        return kq_drivergl_render3dloadstaticgeom(scene);
    // Null is accepted by the draw and unload calls, so a caller can hand this result back
    // untested.
    return nullptr;
}

void kq_driver_render3ddrawstaticgeom(kq_tgeom *handle)
{
    if (handle != nullptr && !kq_driver_render3dseam() && kq_driver_render3dcard())
        kq_drivergl_render3ddrawstaticgeom(handle);
}

// The handle reaches the card's release only while the card is in use, so unload before leaving
// the mode.
void kq_driver_render3dunloadstaticgeom(kq_tgeom *handle)
{
    if (handle != nullptr && !kq_driver_render3dseam() && kq_driver_render3dcard())
        kq_drivergl_render3dunloadstaticgeom(handle);
}

// Same contract as the static loader, including null when the card is not in use.
kq_tgeom *kq_driver_render3dloaddynamicgeom(kq_tscn3d *scene)
{
    if (!kq_driver_render3dseam() && kq_driver_render3dcard())
        return kq_drivergl_render3dloaddynamicgeom(scene);
    return nullptr;
}

void kq_driver_render3ddrawdynamicgeom(kq_tgeom *handle)
{
    if (handle != nullptr && !kq_driver_render3dseam() && kq_driver_render3dcard())
        kq_drivergl_render3ddrawdynamicgeom(handle);
}

void kq_driver_render3dunloaddynamicgeom(kq_tgeom *handle)
{
    if (handle != nullptr && !kq_driver_render3dseam() && kq_driver_render3dcard())
        kq_drivergl_render3dunloaddynamicgeom(handle);
}

float kq_driver_getzfarlimit()
{
    return 8388607.0f;
}

// The seam records a flush even when the screen is inactive, whereas the card draws only on an
// active one. Input is read on every path, so a frame that shows nothing still pumps it, and its
// result is what the caller gets.
int kq_driver_screenflush3d()
{
    if (kq_driver_render3dseam()) {
        kq_driver_render3drecord(kq_driverrender3d_flush);
    } else if (kq_driver_render3dcard() && ptr_tdriver.screenactive != 0) {
        // The flush comes before the swap, so the window shows the frame just finished.
        kq_drivergl_screenflush3d();
        kq_driverhost_windowswap();
    }
    return kq_driver_readinput();
}

int kq_driver_render3dsetstaticcamera(float x, float y, float z, int ax, int ay, int az)
{
    // Static geometry is drawn under the frame's own matrices on this
    // platform, so the camera needs no handing over.
    (void)x;
    (void)y;
    (void)z;
    (void)ax;
    (void)ay;
    (void)az;
    // The driver id is read once: the card's half has nothing to do.
    const int id = kq_driver_getscreenlend()->getdriverid();
    // Reuses the id already read, so the mode tested and the id returned cannot differ. A console
    // mode skips the card call and still returns its own id.
    if ((id == kq_driver_screenidopengl1 || id == kq_driver_screenidopengl2) && !kq_driver_render3dseam() &&
        ptr_tdriver.glcontext != nullptr)
        kq_drivergl_render3dsetstaticcamera();
    return id;
}
