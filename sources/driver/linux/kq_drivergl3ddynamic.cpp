// A scene's dynamic objects as client arrays in the back end's vertex
// layout, refreshed by the scene module every frame and drawn from here:
// one draw a list kind.
#include "kq_drivergl.h"

void kq_driver_carddrawarray(const kq_tdriverglvertex *vertices, int n, int mode)
{
    if (n <= 0)
        return;
    const auto *base = reinterpret_cast<const uint8_t *>(vertices);
    constexpr GLsizei stride = sizeof(kq_tdriverglvertex);
    kq_drivergl.glVertexPointer(3, GL_FLOAT, stride, base + offsetof(kq_tdriverglvertex, x));
    kq_drivergl.glColorPointer(4, GL_UNSIGNED_BYTE, stride, base + offsetof(kq_tdriverglvertex, red));
    kq_drivergl.glTexCoordPointer(2, GL_FLOAT, stride, base + offsetof(kq_tdriverglvertex, u));
    kq_drivergl.glDrawArrays(mode == kq_driver_cardstrip ? GL_TRIANGLE_STRIP : GL_TRIANGLES, 0, n);
}

kq_tgeom *kq_drivergl_render3dloaddynamicgeom(kq_tscn3d *scene)
{
    return kq_driver_getgeometrylend()->loaddynamicgeom(scene);
}

void kq_drivergl_render3ddrawdynamicgeom(kq_tgeom *handle)
{
    kq_driver_getgeometrylend()->drawdynamicgeom(handle);
}

void kq_drivergl_render3dunloaddynamicgeom(kq_tgeom *handle)
{
    kq_driver_getgeometrylend()->unloaddynamicgeom(handle);
}
