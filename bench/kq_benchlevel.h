#ifndef KQ_BENCHLEVEL_H
#define KQ_BENCHLEVEL_H

// The IDE at 1280 x 800 with the base editor, the software pipeline and a
// level of a 50 000-triangle world in front of the editor camera: 25 tiles
// of 2000 gouraud triangles over the ground around the origin, gently
// rolling.

#include <cmath>
#include <string>

#include "kq_base.h"
#include "kq_baseed.h"
#include "kq_obj3d.h"
#include "kq_scn3d.h"
#include "kq_screen.h"
#include "kq_teststart.h"
#include "kq_tolvenar.h"
#include "kq_world3d.h"

constexpr int kq_benchlevel_tiles = 5;       // a side
constexpr int kq_benchlevel_quadsx = 40;     // quads of a tile: 40 x 25,
constexpr int kq_benchlevel_quadsz = 25;     // two triangles each
constexpr float kq_benchlevel_quad = 64.0f;

inline float kq_benchlevel_height(float x, float z)
{
    return 40.0f * std::sin(x * 0.003f) * std::cos(z * 0.0021f);
}

inline void kq_benchlevel_triangle(kq_tscn3d *s, int index, const float (*p)[3], int shade)
{
    kq_tstream *st = kq_scn3d_startinsertobj3dsimpleface(s, 3);
    for (int k = 0; k < 3; k++)
        kq_scn3d_insertobj3dsimplepoint(s, st, p[k][0], p[k][1], p[k][2], 255, shade, 160, 255 - shade, 0, 0);
    kq_scn3d_insertobj3dsimpleface(s, st, index, 0, 0, 0, 255, 255, 255, 255, 7, 0);
}

// One tile built face by face, then copied to the other places.
inline kq_tscn3d *kq_benchlevel_ground()
{
    kq_tscn3d *s = kq_scn3d_new();
    kq_scn3d_setname(s, "ground");
    const float width = kq_benchlevel_quadsx * kq_benchlevel_quad, depth = kq_benchlevel_quadsz * kq_benchlevel_quad;
    kq_scn3d_insertobj3d(s, "sector_ground", 0, 0, 0);
    for (int i = 0; i < kq_benchlevel_quadsx; i++)
        for (int j = 0; j < kq_benchlevel_quadsz; j++) {
            float c[4][3];
            for (int k = 0; k < 4; k++) {
                c[k][0] = static_cast<float>(i + (k == 1 || k == 2)) * kq_benchlevel_quad;
                c[k][2] = static_cast<float>(j + (k >= 2)) * kq_benchlevel_quad;
                c[k][1] = kq_benchlevel_height(c[k][0], c[k][2]);
            }
            const float one[3][3] = {{c[0][0], c[0][1], c[0][2]}, {c[1][0], c[1][1], c[1][2]},
                                     {c[2][0], c[2][1], c[2][2]}};
            const float two[3][3] = {{c[0][0], c[0][1], c[0][2]}, {c[2][0], c[2][1], c[2][2]},
                                     {c[3][0], c[3][1], c[3][2]}};
            const int shade = (i * 7 + j * 13) % 200;
            kq_benchlevel_triangle(s, 0, one, shade);
            kq_benchlevel_triangle(s, 0, two, 255 - shade);
        }
    for (int t = 0; t < kq_benchlevel_tiles * kq_benchlevel_tiles; t++) {
        if (t > 0) {
            kq_scn3d_copyobj3d(s, 0);
            kq_obj3d_setname(&s->obj3d[t], ("tile_" + std::to_string(t)).c_str());
        }
        const float ox = (static_cast<float>(t % kq_benchlevel_tiles) - kq_benchlevel_tiles / 2.0f) * width;
        const float oz = (static_cast<float>(t / kq_benchlevel_tiles) - kq_benchlevel_tiles / 2.0f) * depth;
        kq_obj3d_setpos(&s->obj3d[t], ox, 0, oz);
    }
    for (int i = 0; i < s->nbobj3d; i++) {
        kq_obj3d_makepointer(&s->obj3d[i], s);
        kq_obj3d_makesphere(&s->obj3d[i]);
    }
    return s;
}

inline int kq_benchlevel_triangles(kq_tbase *level)
{
    kq_tworld3d *w = kq_base_getworld3d(level);
    int n = 0;
    for (int i = 0; w != nullptr && i < kq_world3d_getnbsector(w); i++) {
        kq_tscn3d *s = w->sector[i].scn3d;
        for (int o = 0; o < s->nbobj3d; o++)
            n += kq_obj3d_getnbtriangle(&s->obj3d[o]);
    }
    return n;
}

// Modules, options, the editor, the 1280 x 800 screen and the pipeline as
// the IDE's redraw installs it, once for the whole run.
inline void kq_benchlevel_startide()
{
    kq_teststartmodules(512 * 1024 * 1024, 0);
    kq_tolvenar_installwinbox();
    kq_tolvenar_updateoption();
    kq_baseed_install();
    ptr_tscreenbase.currentmode.sizex = 1280;
    ptr_tscreenbase.currentmode.sizey = 800;
    kq_screen_allocbuffer();
}

inline kq_tbase *kq_benchlevel_new()
{
    kq_tbase *level = kq_base_new();
    kq_tworld3d *world = kq_world3d_new("bench");
    kq_world3d_insertsector(world, kq_benchlevel_ground());
    kq_base_insertworld3d(level, world);
    return level;
}

#endif
