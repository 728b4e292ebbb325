#ifndef KQ_TESTWORLD3D_H
#define KQ_TESTWORLD3D_H

#include "kq_obj3d.h"
#include "kq_scn3d.h"

// The six outward-facing quads of a box around (cx, cy, cz) of object
// index's frame with half sizes (hx, hy, hz), painted with the material in
// slot 0 under that shader.
inline void kq_testworld3d_addboxat(kq_tscn3d *s, int index, float cx, float cy, float cz, float hx, float hy,
                                    float hz, int material = 0, int shader = 0)
{
    static const float corners[6][4][3] = {
        {{1, 1, 1}, {-1, 1, 1}, {-1, -1, 1}, {1, -1, 1}},     {{1, 1, -1}, {1, -1, -1}, {-1, -1, -1}, {-1, 1, -1}},
        {{1, 1, 1}, {1, 1, -1}, {-1, 1, -1}, {-1, 1, 1}},     {{1, -1, 1}, {-1, -1, 1}, {-1, -1, -1}, {1, -1, -1}},
        {{1, 1, 1}, {1, -1, 1}, {1, -1, -1}, {1, 1, -1}},     {{-1, 1, 1}, {-1, 1, -1}, {-1, -1, -1}, {-1, -1, 1}}};
    for (const auto &face : corners) {
        kq_tstream *st = kq_scn3d_startinsertobj3dsimpleface(s, 4);
        for (const auto &c : face)
            kq_scn3d_insertobj3dsimplepoint(s, st, cx + hx * c[0], cy + hy * c[1], cz + hz * c[2], 255, 255, 255, 255,
                                            0, 0);
        kq_scn3d_insertobj3dsimpleface(s, st, index, 0, 0, material, 255, 255, 255, 255, shader, 0);
    }
    kq_obj3d_makesphere(&s->obj3d[index]);
}

// The same around the object's origin with half size h.
inline void kq_testworld3d_addbox(kq_tscn3d *s, int index, float h, int material, int shader = 0)
{
    kq_testworld3d_addboxat(s, index, 0, 0, 0, h, h, h, material, shader);
}

#endif
