// Particles: their display, billboards and skins through the level's
// camera, or pictures on the 2D screen without a level.
#include "kq_base.h"
#include "kq_bitmap.h"
#include "kq_math.h"
#include "kq_model.h"
#include "kq_particle.h"
#include "kq_particle_local.h"
#include "kq_render.h"
#include "kq_screen.h"
#include "kq_skin.h"
#include "kq_world3d.h"
#include "kq_xarray.h"

using kq_particlelocal::toint;

namespace {

// Passed to kq_render_begin by displaypicture, whose vertices are already offset by the particle's
// position.
constexpr int kq_particle_worldcoordinates = 1;
constexpr int kq_particle_skindisplay = 2;
constexpr int kq_particle_nbrender = 26;

// The 2D draw mode of each shader type.
constexpr int kq_particle_drawmode[kq_particle_nbrender] = {
    0, 0, 0, 10, 2, 4, 6, 1, 11, 3, 5, 7, 0, 10, 2, 4, 6, 8, 10, 1, 11, 3, 5, 7, 9, 11,
};

// Display takes its list, depth window and scratch matrix from this shared state, so none of them
// is passed as an argument.
kq_tglobalparticle &g = ptr_tglobalparticle;

// Needs a particle with a model; display3d checks that before calling. Angles are truncated to
// whole units here, 8192 to a turn.
void displayskin(kq_tbase *base, kq_tworld3d *world, const kq_tparticle *p)
{
    // Skins a plugin animates are that plugin's to draw.
    if (kq_model_getcustomskin(p->model) != nullptr || kq_world3d_issectorrendered(world, p->sector) == 0)
        return;
    kq_skin_process(kq_model_getskin(p->model), base, 0, p->pos[0], p->pos[1], p->pos[2], toint(p->ang[0]),
                    toint(p->ang[1]), toint(p->ang[2]), nullptr, 0, 0, 0.0f, kq_particle_skindisplay);
}

// Draws one square, turned by the particle's angles about its own centre. Alpha goes to the shader
// call, while red, green and blue, scaled by the colour factor, go with each vertex.
void displaypicture(const kq_tparticle *p)
{
    // One matrix serves every particle and is overwritten for each, so nothing may keep its
    // contents between calls.
    kq_tmatrix *m = g.matrix[0];
    if (m == nullptr)
        return;
    const float red = p->color[1] * p->colorfactor;
    const float green = p->color[2] * p->colorfactor;
    const float blue = p->color[3] * p->colorfactor;
    kq_math_angletomatrixzxy(m, toint(p->ang[0]), toint(p->ang[1]), toint(p->ang[2]));
    kq_render_shader(0, p->material, toint(p->color[0] * p->alphafactor), p->globalcolor[0], p->globalcolor[1],
                     p->globalcolor[2], p->render);
    kq_render_begin(kq_particle_worldcoordinates);
    // Half the side, so the square is centred on the position: size 32 at scale 0.5 gives h = 8
    // and a square 16 wide.
    const float h = p->size * p->scale * 0.5f;
    // Corners and map coordinates are paired by index; reordering one table without the other
    // twists the picture.
    const float corner[4][2] = {{-h, -h}, {h, -h}, {h, h}, {-h, h}};
    const float map[4][2] = {{p->mapx, p->mapy},
                             {p->mapx + p->sizemap, p->mapy},
                             {p->mapx + p->sizemap, p->mapy + p->sizemap},
                             {p->mapx, p->mapy + p->sizemap}};
    for (int i = 0; i < 4; i++) {
        float x, y, z;
        kq_math_matrixtransform3d(m, corner[i][0], corner[i][1], 0.0f, &x, &y, &z);
        kq_render_vertex(p->pos[0] + x, p->pos[1] + y, p->pos[2] + z, 255.0f, red, green, blue);
        kq_render_mapchannel(map[i][0], map[i][1]);
    }
    kq_render_end();
}

void display3d(kq_tbase *base)
{
    float x, y, z;
    kq_base_getcamerapos(base, &x, &y, &z);
    kq_tworld3d *world = kq_base_getworld3d(base);
    // The camera is set once, before any particle is drawn.
    kq_render_camera(x, y, z, kq_world3d_getmatrix(world));
    for (void *cell = kq_xarray_getptrcell(g.list); cell != nullptr; cell = kq_xarray_getnextcell(g.list, cell)) {
        const auto *p = static_cast<const kq_tparticle *>(cell);
        if (p->model != nullptr)
            displayskin(base, world, p);
        else
            displaypicture(p);
    }
}

// Shader types outside the table have no 2D form: such particles are left
// out.
void display2d()
{
    for (void *cell = kq_xarray_getptrcell(g.list); cell != nullptr; cell = kq_xarray_getnextcell(g.list, cell)) {
        const auto *p = static_cast<const kq_tparticle *>(cell);
        if (kq_particlelocal::outsidewindow(p->pos[2], g.zmin, g.zmax) || p->bitmap == nullptr || p->render < 0 ||
            p->render >= kq_particle_nbrender)
            continue;
        const float s = p->size * p->scale;
        const int side = toint(s);
        const int a = toint(p->color[0] * p->alphafactor);
        int rgb[3];
        // Both colours run to 255, so the product is brought back by the shift: 255 * 128 * 1.0 =
        // 32640, and >> 8 gives 127. Full on full gives 254.
        for (int c = 0; c < 3; c++)
            rgb[c] = toint(static_cast<float>(p->globalcolor[c]) * p->color[c + 1] * p->colorfactor) >> 8;
        // The position is the centre of the picture, so half the side is taken off. Only the z
        // angle has a meaning on the flat screen.
        kq_screen_drawbitmaprotozoom(toint(p->pos[0] - s / 2), toint(p->pos[1] - s / 2), side, side, 0, 0,
                                     p->bitmap->sizex, p->bitmap->sizey, toint(p->ang[2]), p->bitmap,
                                     kq_particle_drawmode[p->render], a, rgb[0], rgb[1], rgb[2]);
    }
}

} // namespace

void kq_particle_display(kq_tbase *base)
{
    if (g.list == nullptr)
        return;
    if (base != nullptr)
        display3d(base);
    else
        display2d();
}
