// The 3D back end's dispatch: the OpenGL modes hand faces and geometry to
// the card, every other mode draws through the software renderer.
#include "kq_driver.h"

void kq_driver_render3dshader(kq_tmaterial3d *material, int type, int doubleside)
{
    // The card's state rows arrive with the OpenGL back end; until then
    // every mode draws its faces through the software renderer.
    (void)material;
    (void)type;
    (void)doubleside;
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
