// Levels: the drawing steps that work from the immediate light list: world
// lighting, halos and lens flares, and the planar shadows of scene objects
// and actors.
#include <cmath>

#include "kq_actor.h"
#include "kq_base.h"
#include "kq_base_local.h"
#include "kq_driver.h"
#include "kq_light.h"
#include "kq_math.h"
#include "kq_model.h"
#include "kq_obj3d.h"
#include "kq_render.h"
#include "kq_scn3d.h"
#include "kq_screen.h"
#include "kq_shadow3d.h"
#include "kq_skin.h"
#include "kq_world3d.h"

namespace {

// These bits are tested one by one. The disabled bit beats the others: such a light neither lights
// the world, draws a sprite nor casts a shadow, though displaylights still refreshes its sector.
constexpr uint32_t lightdisabled = 0x1;
constexpr uint32_t lightworld = 0x2;
constexpr uint32_t lightshadow = 0x8;
// Read only when the world bit is set as well; it then picks the ambient call instead of the omni
// one.
constexpr uint32_t lightambient = 0x10;

constexpr int shaderadd = 14;
constexpr int shaderflatadd = 4;

// Every cell of the immediate light list in list order.
template <typename F> void eachlight(kq_tbase *level, F &&f)
{
    // The next cell is looked up from the current one after f returns, so f must not remove the
    // cell it is given.
    for (void *cell = kq_xarray_getptrcell(level->immediatelight); cell != nullptr;
         cell = kq_xarray_getnextcell(level->immediatelight, cell))
        f(static_cast<kq_tlight *>(cell));
}

template <typename F> void eachshadowlight(kq_tbase *level, F &&f)
{
    // Both conditions must hold: flags 0x8 passes, while 0x9 is skipped because its disabled bit
    // is set.
    eachlight(level, [&](kq_tlight *light) {
        if ((light->flags & lightdisabled) == 0 && (light->flags & lightshadow) != 0)
            f(light);
    });
}

bool screenscale(float *sx, float *sy)
{
    // Yields the factors that turn screen pixels into the 256 by 256 space used for sprites. At
    // 640 by 480 they are 0.4 and about 0.533, so pixel (320, 240) lands on (128, 128). On false
    // the outputs stay untouched, so callers must test the result.
    const int width = kq_screen_getsizex();
    const int height = kq_screen_getsizey();
    if (width <= 0 || height <= 0)
        return false; // no screen to place sprites on
    *sx = 256.0f / static_cast<float>(width);
    *sy = 256.0f / static_cast<float>(height);
    return true;
}

void halo(kq_tbase *level, const kq_tmatrix *matrix, const kq_tlight *light)
{
    float sx = 0, sy = 0;
    if (!screenscale(&sx, &sy))
        return;
    const float d = kq_math_getdistpoint(level->camerax, level->cameray, level->cameraz, light->posx, light->posy,
                                         light->posz);
    float r = static_cast<float>(light->red);
    float g = static_cast<float>(light->green);
    float b = static_cast<float>(light->blue);
    // Dims the halo as the camera comes closer, down to an eighth. With a halodistance of 800 and
    // the camera 200 away the factor is 0.25, so red 200 becomes 50; at 40 away, 0.05 is raised to
    // 0.125 and red becomes 25. A halodistance of 0 turns dimming off and also keeps the division
    // from meeting zero.
    if (light->halodistance != 0 && d < light->halodistance) {
        const float dim = std::fmax(0.125f, d / light->halodistance);
        r *= dim;
        g *= dim;
        b *= dim;
    }
    // The sprite call carries no material or colour, so both have to be set before it.
    kq_render_shader(0, light->halomaterial, 255, static_cast<int>(r), static_cast<int>(g), static_cast<int>(b),
                     shaderadd);
    // The conversion works in place: world coordinates go in and screen coordinates come out.
    // Copies keep the light's own position intact.
    float x = light->posx, y = light->posy, z = light->posz;
    kq_math_convert3dtoscreen2d(level->camerax, level->cameray, level->cameraz, matrix, &x, &y, &z);
    kq_render_sprite(x * sx, y * sy, z, light->haloradius, light->haloradius);
}

struct flaresprite {
    bool flare; // the flare's own material, else the halo's
    // Colour at full intensity; lensflare scales it down towards the edge of the screen.
    float r, g, b;
    float along; // offset from the centre in flare offsets
    float size;  // in flare radii
};

// The flare and its ghosts on the line through the screen centre.
constexpr flaresprite flaresprites[] = {
    {false, 32, 48, 32, 1.5f, 0.25f}, {true, 255, 255, 255, 1.0f, 1.0f}, {false, 32, 48, 32, 0.75f, 0.5f},
    {false, 32, 32, 64, 0.5f, 0.5f},  {false, 32, 32, 48, 0.25f, 0.25f}, {false, 32, 64, 32, -0.25f, 0.5f},
    {false, 48, 32, 32, -0.5f, 0.5f}, {false, 64, 32, 32, -0.75f, 0.75f},
};

// One coordinate of a ghost's centre from the flare's X in the 256 space;
// each row keeps its own float formula, which one offset rule would round
// differently.
float ghostcentre(float x, float along)
{
    // With x at 192, 64 units right of the centre, an along of 1.5 gives 224, 1 gives 192, 0.5
    // gives 160 and -0.5 gives 96, on the far side of the centre. The equality tests are reliable
    // because 1.0 and 0.5 are exact in binary floating point.
    if (along == 1.0f)
        return x;
    if (along == 0.5f)
        return (128 + x) * 0.5f;
    if (along < 0)
        return x + (128 - x) * (1.0f - along);
    return (x - 128) * along + 128;
}

// Finds where the light falls relative to the screen centre, fades everything by that distance,
// then draws the table's sprites and a last wash over the screen. The light's sector is checked by
// the caller, not here.
void lensflare(kq_tbase *level, const kq_tlight *light)
{
    kq_tmatrix m;
    kq_math_angletomatrixxzy(&m, level->cameraanglex, level->cameraangley, level->cameraanglez);
    float vx = 0, vy = 0, vz = 0;
    float srcx = 0, srcy = 0, srcz = 0;
    // A nonzero angle makes the light directional: its source is put 327680 units from the camera
    // along the turned negative Z axis, so it moves with the camera and never comes nearer. With
    // both angles at zero the light's own position is used.
    if (light->lensflareanglex != 0 || light->lensflareangley != 0) {
        kq_tmatrix sun;
        kq_math_angletomatrixyzx(&sun, light->lensflareanglex, light->lensflareangley, 0);
        kq_math_matrixtransform3d(&sun, 0, 0, -327680.0f, &vx, &vy, &vz);
        srcx = level->camerax + vx;
        srcy = level->cameray + vy;
        srcz = level->cameraz + vz;
    } else {
        srcx = light->posx;
        srcy = light->posy;
        srcz = light->posz;
        // In both branches vx, vy and vz end up relative to the camera. The projection below needs
        // that, since its matrix is built from the camera angles alone.
        vx = srcx - level->camerax;
        vy = srcy - level->cameray;
        vz = srcz - level->cameraz;
    }
    // Mask 0 and flags 0 test nothing: the query never hides a flare.
    float nx = 0, ny = 0, nz = 0;
    // The source is passed by address, but the projection reads vx, vy and vz, so anything written
    // back here cannot move the flare.
    if (kq_base_testcol3dcylinder(level, 0, level->camerax, level->cameray, level->cameraz, 1.0f, &srcx, &srcy,
                                  &srcz, &nx, &ny, &nz, 0) != 0)
        return;
    const int width = kq_screen_getsizex();
    const int height = kq_screen_getsizey();
    // The sizes are divisors just below, so a missing screen has to leave first.
    if (width <= 0 || height <= 0)
        return;
    float x = 0, y = 0, z = 0, w = 0;
    kq_math_matrixtransform2d(&m, vx, vy, vz, &x, &y, &z, &w);
    // Offsets from the screen centre in the 256 space; adding 128 turns them into sprite
    // coordinates.
    const float ox = 256.0f * x / static_cast<float>(width);
    const float oy = 256.0f * y / static_cast<float>(height);
    const float fx = 128 + ox;
    const float fy = 128 + oy;
    // The factor is 1/128, so intensity falls in a straight line from 1 at the centre to 0 at 128
    // units away. An offset of (64, 0) gives 0.5, while (96, 96) is about 136 units out and draws
    // nothing.
    const float intensity = 1.0f - std::sqrt(ox * ox + oy * oy) * 0.0078125f;
    if (intensity <= 0)
        return;
    // Every sprite of the flare is placed at the near limit rather than at the light's own depth.
    const float depth = kq_driver_getznearlimit();
    const float radius = light->lensflareradius;
    for (const flaresprite &s : flaresprites) {
        kq_render_shader(0, s.flare ? light->lensflarematerial : light->halomaterial, 255,
                         static_cast<int>(s.r * intensity), static_cast<int>(s.g * intensity),
                         static_cast<int>(s.b * intensity), shaderadd);
        kq_render_sprite(ghostcentre(fx, s.along), ghostcentre(fy, s.along), depth, s.size * radius,
                         s.size * radius);
    }
    // The wash is centred on the screen and takes half the light's own colour, unlike the sprites
    // above, whose colours come from the table. Red 200 at intensity 0.5 gives 50.
    kq_render_shader(0, 0, 255, static_cast<int>(0.5f * intensity * static_cast<float>(light->red)),
                     static_cast<int>(0.5f * intensity * static_cast<float>(light->green)),
                     static_cast<int>(0.5f * intensity * static_cast<float>(light->blue)), shaderflatadd);
    kq_render_sprite(128, 128, depth, 256, 256);
}

// The projection calls take none of these settings, so this has to run before them.
void shadowstate(const kq_tbaseshadow *entry)
{
    kq_shadow3d_setcolor(entry->alpha, entry->red, entry->green, entry->blue);
    kq_shadow3d_setrender(entry->render);
    kq_shadow3d_setmaterial(entry->materialindex);
    kq_shadow3d_setprecision(entry->precision);
}

// The plane's normal is the negative Y axis turned by the entry's angles; with all angles at zero
// it is (0, -1, 0).
void entrynormal(const kq_tbaseshadow *entry, float *nx, float *ny, float *nz)
{
    kq_math_rotatepoint3d(0, -1.0f, 0, entry->angx, entry->angy, entry->angz, nx, ny, nz);
}

// The object index splits the shadow list in two. With -1 the entry is a plane that receives actor
// shadows; with another index it names an object whose shadow displaysceneshadows draws.
bool isplane(const kq_tbaseshadow *entry)
{
    return entry->scn3d != nullptr && entry->objectindex == -1;
}

// Shadow planes count only in a sequence whose scene-shadow step ran: one
// the level's mask selects (the actor is drawn, so nothing locks it).
bool shadowplanes(kq_tbase *level)
{
    const int sequence = ptr_tglobalbase.displaysequence;
    const uint32_t mask = static_cast<uint32_t>(level->rendersequence);
    // A mask of 0 stands for sequence 0 alone; otherwise each bit selects one sequence, so 0x5
    // selects 0 and 2. The range check keeps the shift below 32, beyond which it would be
    // undefined.
    const bool selected = (sequence == 0 && mask == 0) ||
                          (sequence >= 0 && sequence < 32 && ((mask >> static_cast<uint32_t>(sequence)) & 1u) != 0);
    if (!selected)
        return false;
    // One plane anywhere in the level is enough, whatever its sector.
    for (int i = 0; i < level->nbshadow; i++)
        if (isplane(&level->shadow[i]))
            return true;
    return false;
}

} // namespace

namespace kq_baselocal {

void displaylights(kq_tbase *level)
{
    if (level == nullptr || level->world == nullptr)
        return;
    kq_tworld3d *world = level->world;
    const kq_tmatrix *matrix = kq_world3d_getmatrix(world);
    eachlight(level, [&](kq_tlight *light) {
        // Refreshed even for disabled lights, with the previous sector handed in. It must come
        // before the sprite tests below, which ask whether this sector was rendered.
        light->currentsector = kq_world3d_testsector(world, light->currentsector, light->posx, light->posy,
                                                     light->posz);
        // Leaves the lambda only, so the walk goes on with the next light.
        if ((light->flags & lightdisabled) != 0)
            return;
        if ((light->flags & lightworld) != 0) {
            if ((light->flags & lightambient) != 0)
                kq_world3d_addambient(world, light->red, light->green, light->blue, light->posx, light->posy,
                                      light->posz, light->radius);
            else
                kq_world3d_addomni(world, light->red, light->green, light->blue, light->posx, light->posy,
                                   light->posz, light->radius);
        }
        // A flare shuts out the halo: with a flare radius of 1 or more the halo branch is not
        // tried, even when the sector was not rendered.
        if (light->lensflareradius >= 1) {
            if (kq_world3d_issectorrendered(world, light->currentsector) != 0)
                lensflare(level, light);
        } else if (light->haloradius >= 1 && kq_world3d_issectorrendered(world, light->currentsector) != 0) {
            halo(level, matrix, light);
        }
    });
}

void displaysceneshadows(kq_tbase *level)
{
    if (level == nullptr || level->world == nullptr)
        return;
    kq_tworld3d *world = level->world;
    const kq_tmatrix *matrix = kq_world3d_getmatrix(world);
    for (int i = 0; i < level->nbshadow; i++) {
        const kq_tbaseshadow *entry = &level->shadow[i];
        // Plane entries are left to displayactorshadow, and entries without a scene have nothing
        // to project.
        if (entry->scn3d == nullptr || entry->objectindex == -1)
            continue;
        if (kq_world3d_issectorrendered(world, entry->sectorindex) == 0)
            continue;
        kq_tobj3d *object = kq_scn3d_getindexedobj3d(entry->scn3d, entry->objectindex);
        if (object == nullptr)
            continue;
        float cx = 0, cy = 0, cz = 0, ox = 0, oy = 0, oz = 0;
        kq_obj3d_getpos(object, &cx, &cy, &cz);
        kq_obj3d_getspherepos(object, &ox, &oy, &oz);
        // Moves from the object's position to the centre of its bounding sphere, which both the
        // distance and the visibility test use.
        cx += ox;
        cy += oy;
        cz += oz;
        // The shadow is drawn only while the camera is nearer than the entry's distance, so an
        // entry distance of 0 never draws.
        if (!(entry->distance > kq_math_getdistpoint(level->camerax, level->cameray, level->cameraz, cx, cy, cz)))
            continue;
        float sx = 0, sy = 0, sz = 0;
        kq_obj3d_getsize(object, &sx, &sy, &sz);
        // The bounds are enlarged four times because a shadow reaches beyond its object and can be
        // in view when the object is not.
        if (kq_world3d_issphereboxvisible(world, entry->sectorindex, cx, cy, cz, 4 * kq_obj3d_getsphere(object),
                                          4 * sx, 4 * sy, 4 * sz) == 0)
            continue;
        // Set once per entry, as the settings do not depend on the light.
        shadowstate(entry);
        eachshadowlight(level, [&](kq_tlight *light) {
            float nx = 0, ny = 0, nz = 0;
            entrynormal(entry, &nx, &ny, &nz);
            // The entry's position and normal describe the plane that receives the shadow, and the
            // object index picks the part of the scene that casts it.
            kq_shadow3d_projectsrc(level->camerax, level->cameray, level->cameraz, matrix, entry->objectindex,
                                   entry->scn3d, entry->posx, entry->posy, entry->posz, nx, ny, nz, light->posx,
                                   light->posy, light->posz, light->radius);
        });
    }
}

void displayactorshadow(kq_tbase *level, kq_tactor *actor)
{
    if (level == nullptr || level->world == nullptr || actor == nullptr)
        return;
    kq_tskin *skin = kq_model_getskin(actor->model);
    if (skin == nullptr)
        return;
    // Takes the highest filled slot, falling back from 2 to 1 to 0. The same number goes to
    // kq_skin_process, so the scene that is processed is the one projected.
    const int lod = skin->scn3d[2] != nullptr ? 2 : (skin->scn3d[1] != nullptr ? 1 : 0);
    kq_tscn3d *scene = skin->scn3d[lod];
    const int sector = kq_actor_getcurrentsector(actor);
    kq_tworld3d *world = level->world;
    if (scene == nullptr || sector == -1 || kq_world3d_issectorrendered(world, sector) == 0)
        return;
    // Must run before the projection, which receives the scene but none of the actor's angles or
    // animation state.
    kq_skin_process(skin, level, lod, actor->pos[0], actor->pos[1], actor->pos[2], actor->ang[0], actor->ang[1],
                    actor->ang[2], actor->custommatrix, actor->lastcount, actor->blendanimcount,
                    actor->blendanimfactor, 0);
    const kq_tmatrix *matrix = kq_world3d_getmatrix(world);
    const bool planes = shadowplanes(level);
    // Once per shadow light: projecting again for every rendered sector
    // would darken a blended shadow as many times.
    eachshadowlight(level, [&](kq_tlight *light) {
        // Once planes count, they replace the fallback below entirely: an actor whose sector holds
        // no plane then gets no shadow from this step.
        if (planes) {
            for (int i = 0; i < level->nbshadow; i++) {
                const kq_tbaseshadow *entry = &level->shadow[i];
                if (!isplane(entry) || entry->sectorindex != sector)
                    continue;
                shadowstate(entry);
                float nx = 0, ny = 0, nz = 0;
                entrynormal(entry, &nx, &ny, &nz);
                kq_shadow3d_projectdst(level->camerax, level->cameray, level->cameraz, matrix, scene, entry->posx,
                                       entry->posy, entry->posz, nx, ny, nz, light->posx, light->posy,
                                       light->posz, light->radius);
            }
            return;
        }
        // Without planes the level's shared settings apply and the shadow falls on a plane through
        // the actor, tilted by its collision normal.
        kq_shadow3d_setcolor(level->shadowalpha, level->shadowred, level->shadowgreen, level->shadowblue);
        kq_shadow3d_setrender(level->shadowrender);
        kq_shadow3d_setmaterial(level->shadowmaterial);
        kq_shadow3d_setprecision(level->shadowprecision);
        float height = 0, radius = 0;
        kq_actor_getcolcylinder(actor, &height, &radius);
        float py = actor->pos[1];
        // With this flag the plane is shifted by half the collision height along Y; a height of
        // 180 adds 90.
        if (actor->model != nullptr && (actor->model->flags & kq_model_flagmirrorcolcylinder) != 0)
            py += height / 2;
        float nx = 0, ny = 0, nz = 0;
        kq_actor_getcolnorm(actor, &nx, &ny, &nz);
        kq_shadow3d_projectdst(level->camerax, level->cameray, level->cameraz, matrix, scene, actor->pos[0], py,
                               actor->pos[2], nx, ny, nz, light->posx, light->posy, light->posz, light->radius);
    });
}

} // namespace kq_baselocal
