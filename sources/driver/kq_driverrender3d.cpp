// The 3D back end's dispatch: the OpenGL modes hand faces and geometry to
// the card, every other mode draws through the software renderer. The
// card's halves are not built yet: each entry only reports itself to the
// test seam, and the 3D present pumps the input.
#include "kq_driver.h"

namespace {

void kq_driver_render3drecord(const kq_tdriverrender3dcall &call)
{
    const kq_tdriverhooks *hooks = kq_driver_gethooks();
    if (hooks->render3dcall != nullptr)
        hooks->render3dcall(hooks->user, &call);
}

void kq_driver_render3drecord(int operation)
{
    kq_tdriverrender3dcall call{};
    call.operation = operation;
    kq_driver_render3drecord(call);
}

} // namespace

void kq_driver_render3dinstall()
{
    kq_driver_render3drecord(kq_driverrender3d_install);
}

void kq_driver_render3duninstall()
{
    kq_driver_render3drecord(kq_driverrender3d_uninstall);
}

void kq_driver_render3dstart()
{
    kq_driver_render3drecord(kq_driverrender3d_start);
}

void kq_driver_render3dstop()
{
    kq_driver_render3drecord(kq_driverrender3d_stop);
}

void kq_driver_render3dshader(kq_tmaterial3d *material, int type, int doubleside)
{
    kq_tdriverrender3dcall call{};
    call.operation = kq_driverrender3d_shader;
    call.material = material;
    call.type = type;
    call.doubleside = doubleside;
    kq_driver_render3drecord(call);
}

void kq_driver_render3dbegin(int nbvertex)
{
    kq_tdriverrender3dcall call{};
    call.operation = kq_driverrender3d_begin;
    call.count = nbvertex;
    kq_driver_render3drecord(call);
}

void kq_driver_render3dvertex(float x, float y, float z, float a, float r, float g, float b, float u, float v)
{
    const kq_tdriverhooks *hooks = kq_driver_gethooks();
    if (hooks->render3dcall == nullptr)
        return;
    kq_tdriverrender3dcall call{};
    call.operation = kq_driverrender3d_vertex;
    const float value[9] = {x, y, z, a, r, g, b, u, v};
    for (int i = 0; i < 9; i++)
        call.value[i] = value[i];
    hooks->render3dcall(hooks->user, &call);
}

void kq_driver_render3dend()
{
    kq_driver_render3drecord(kq_driverrender3d_end);
}

void kq_driver_render3dclearscreen()
{
    kq_driver_render3drecord(kq_driverrender3d_clearscreen);
}

// Without the card's halves the pictures stay as they are.
void kq_driver_render3dupdatematerial(kq_tmaterial3d *material, const uint16_t *pixels, int width, int height)
{
    kq_tdriverrender3dcall call{};
    call.operation = kq_driverrender3d_updatematerial;
    call.material = material;
    call.pixels = pixels;
    call.width = width;
    call.height = height;
    kq_driver_render3drecord(call);
}

void kq_driver_render3dscreencapture(uint16_t *pixels, int width, int height)
{
    kq_tdriverrender3dcall call{};
    call.operation = kq_driverrender3d_screencapture;
    call.pixels = pixels;
    call.width = width;
    call.height = height;
    kq_driver_render3drecord(call);
}

void kq_driver_render3dscreentomaterial(kq_tmaterial3d *material)
{
    kq_tdriverrender3dcall call{};
    call.operation = kq_driverrender3d_screentomaterial;
    call.material = material;
    kq_driver_render3drecord(call);
}

int kq_driver_screenflush3d()
{
    kq_driver_render3drecord(kq_driverrender3d_flush);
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
    return kq_driver_getscreenlend()->getdriverid();
}
