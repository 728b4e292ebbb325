#ifndef KQ_TESTWORLD3D_H
#define KQ_TESTWORLD3D_H

#include "kq_obj3d.h"
#include "kq_scn3d.h"

// The six outward-facing quads of a box of half size h around the origin of
// object index, painted with the material in slot 0 under that shader.
inline void kq_testworld3d_addbox(kq_tscn3d *s, int index, float h, int material, int shader = 0)
{
    static const float corners[6][4][3] = {
        {{1, 1, 1}, {-1, 1, 1}, {-1, -1, 1}, {1, -1, 1}},     {{1, 1, -1}, {1, -1, -1}, {-1, -1, -1}, {-1, 1, -1}},
        {{1, 1, 1}, {1, 1, -1}, {-1, 1, -1}, {-1, 1, 1}},     {{1, -1, 1}, {-1, -1, 1}, {-1, -1, -1}, {1, -1, -1}},
        {{1, 1, 1}, {1, -1, 1}, {1, -1, -1}, {1, 1, -1}},     {{-1, 1, 1}, {-1, 1, -1}, {-1, -1, -1}, {-1, -1, 1}}};
    for (const auto &face : corners) {
        kq_tstream *st = kq_scn3d_startinsertobj3dsimpleface(s, 4);
        for (const auto &c : face)
            kq_scn3d_insertobj3dsimplepoint(s, st, h * c[0], h * c[1], h * c[2], 255, 255, 255, 255, 0, 0);
        kq_scn3d_insertobj3dsimpleface(s, st, index, 0, 0, material, 255, 255, 255, 255, shader, 0);
    }
    kq_obj3d_makesphere(&s->obj3d[index]);
}

#endif
