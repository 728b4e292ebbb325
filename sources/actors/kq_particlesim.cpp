// Particles: the launch state, the list of live particles and their frame.
#include <algorithm>
#include <cmath>

#include "kq_base.h"
#include "kq_math.h"
#include "kq_particle.h"
#include "kq_particle_local.h"
#include "kq_sys.h"
#include "kq_xarray.h"


namespace {

// Keeps one shared launch state, stamps it onto new particles and steps the live ones frame by
// frame. The setters only write the launch state; a launch copies it into a list cell and adds the
// random spread, so later setter calls leave live particles alone. Install must come before a
// launch, and the life count must be set before colours and scale, whose steps are divided by it.
// The manage call then moves, turns, fades and ages each particle it steps and deletes those whose
// life is over. Angles count 8192 to the turn, and y grows downward.
constexpr char kq_particle_source[] = "kq_particlesim";
// Divisor for the rebound speed and the horizontal velocity at each ground hit: 0.6 becomes 0.5,
// then about 0.417.
constexpr float kq_particle_bounce = 1.2f;
// Indexed by axis, in the same order as ang and cameraang.
constexpr uint32_t kq_particle_lockang[3] = {kq_particle_flaglockangx, kq_particle_flaglockangy,
                                             kq_particle_flaglockangz};

// Changes made through this alias reach future launches only, because each particle carries its
// own copy of the values.
kq_tglobalparticle &g = ptr_tglobalparticle;

uint32_t nextrandom()
{
    // Unsigned, so that callers can mask off low bits without minding a sign.
    return static_cast<uint32_t>(kq_sys_getrandom());
}

// A step that reaches the end value over the life count, 0 without one.
float step(float start, float end)
{
    // Uses the life count of this moment, not that of the launch. From 255 to 0 over 2000 gives
    // -0.1275 per timer unit.
    return g.lifecount != 0 ? (end - start) / static_cast<float>(g.lifecount) : 0.0f;
}

// The fade starts at 0 and grows to 1 over time; none starts full.
void fade(int time, float *factor, float *factorstep)
{
    *factor = time != 0 ? 0.0f : 1.0f;
    *factorstep = time != 0 ? 1.0f / static_cast<float>(time) : 0.0f;
}

// The test comes before the addition, so the cap at 1 is applied on the call after the one that
// reaches it. Clearing the step there keeps a full factor at rest.
void grow(float t, float *factor, float *factorstep)
{
    if (*factor < 1.0f) {
        *factor += t * *factorstep;
        return;
    }
    *factor = 1.0f;
    *factorstep = 0.0f;
}

// The integer part, wrapped into one turn as its low 13 bits. Inside the
// int range the truncation and the two's complement mask give it exactly;
// beyond, every float is whole and the float remainder is exact.
float wrapang(float v)
{
    constexpr float intrange = 2147483648.0f;
    // The cast to int32_t is only defined inside this range, hence the test first. -1.5 truncates
    // to -1, and the mask turns that into 8191.
    if (v > -intrange && v < intrange)
        return static_cast<float>(static_cast<int32_t>(v) & 8191);
    // NaN fails both comparisons above and ends here together with the infinities.
    if (!std::isfinite(v))
        return 0.0f;
    // fmod keeps the sign of its dividend, so a negative remainder is lifted by one turn. Adding
    // 0.0f turns a negative zero into a plain one.
    const float r = std::fmod(v, 8192.0f);
    return r < 0.0f ? r + 8192.0f : r + 0.0f;
}

// Fills a fresh cell from the launch state. The order of the random draws is part of the result:
// moving a block changes which number each field gets. The fields userpointer, scalerandom and
// rotationrandom are not written here.
void launchone(kq_tparticle *p)
{
    p->flags = g.flags;
    p->lifecount = g.lifecount;
    for (int a = 0; a < 3; a++) {
        // 17 random bits less 65536 give -1 up to just below 1, so boxsize is a half extent: 50
        // spreads a particle from 50 below the centre to almost 50 above it.
        const float r = static_cast<float>(static_cast<int32_t>(nextrandom() & 0x1ffff) - 0x10000) / 65536.0f;
        p->pos[a] = g.pos[a] + g.boxsize[a] * r;
    }
    p->sector = g.sector;
    p->model = g.model;
    p->material = g.material;
    p->bitmap = g.bitmap;
    p->render = g.render;
    p->mapx = g.mapx;
    p->mapy = g.mapy;
    p->sizemap = g.sizemap;
    p->size = g.size;
    const bool gravity = (g.flags & kq_particle_flaggravity) != 0;
    for (int a = 0; a < 3; a++) {
        p->vector[a] = g.vector[a];
        if ((g.flags & kq_particle_flagrandomdirection) == 0)
            continue;
        // r runs from about -1.004 to 1 and is added to the set vector before the division by 256.
        // A zero vector thus gives components of at most about 0.004 before maxspeed is applied.
        const float r = static_cast<float>(static_cast<int32_t>(nextrandom() & 0x1ff) - 256) / 255.0f;
        p->vector[a] = (g.vector[a] + r) / 256.0f;
    }
    // Under gravity the fall alone decides the height, so the random vertical part is dropped. Its
    // draw has been taken all the same, which keeps the sequence of later draws unchanged.
    if (gravity && (g.flags & kq_particle_flagrandomdirection) != 0)
        p->vector[1] = 0.0f;
    if (gravity) {
        p->starty = p->pos[1];
        // One draw serves both values, so a faster start goes with a stronger pull: q = 0.5 gives
        // half the set speed and 1.5 times the set gravity.
        const float q = static_cast<float>(nextrandom() & 0xffff) / 65535.0f;
        p->gravityspeed = g.gravityspeed * q;
        p->gravity = (q + 1.0f) * g.gravity;
        p->gravitycount = 0;
    }
    // A random angle covers the whole turn, 0 to 8191.
    for (int a = 0; a < 3; a++)
        p->ang[a] = (g.flags & kq_particle_flagrandomang) != 0 ? static_cast<float>(nextrandom() & 0x1fff) : g.ang[a];
    p->maxspeed = g.maxspeed;
    // From here on vector is a velocity per timer unit, which the frame step multiplies by the
    // timer alone.
    for (float &v : p->vector)
        v *= p->maxspeed;
    // A random rotation is a whole number from -4 to 3, so an axis may also stand still.
    for (int a = 0; a < 3; a++)
        p->rotation[a] = (g.flags & kq_particle_flagrandomrotation) != 0
                             ? static_cast<float>(static_cast<int32_t>(nextrandom() & 7) - 4)
                             : g.rotation[a];
    p->alphafactor = g.alphafactor;
    p->alphafactorstep = g.alphafactorstep;
    p->colorfactor = g.colorfactor;
    p->colorfactorstep = g.colorfactorstep;
    for (int c = 0; c < 3; c++)
        p->globalcolor[c] = g.globalcolor[c];
    for (int c = 0; c < 4; c++) {
        p->color[c] = g.color[c];
        p->colorstep[c] = g.colorstep[c];
    }
    // The step still comes from the full start scale. With a set scale of 255 shrinking to 0 over
    // 2000, a particle that starts at 102 reaches 0 after 800 and stays there.
    p->scale = (g.flags & kq_particle_flagrandomscale) != 0
                   ? g.scale * static_cast<float>(nextrandom() & 0xff) / 255.0f
                   : g.scale;
    p->scalestep = g.scalestep;
    p->ground = g.ground;
    p->count = 0;
}

// One frame of one particle at the frame's timer; true when its life is over.
bool manageone(kq_tparticle *p, const int32_t *cameraang, int32_t timer)
{
    const float t = static_cast<float>(timer);
    if ((p->flags & kq_particle_flagrandomvector) != 0) {
        // Each axis draws its own factor every frame, between 0.0001 and about maxspeed / 64. With
        // maxspeed 32 a draw of 256 gives 0.25. The lower bound keeps a component from being wiped
        // out by a draw of 0.
        const float s = p->maxspeed / 32768.0f;
        for (float &v : p->vector)
            v *= std::max(0.0001f, s * static_cast<float>(nextrandom() & 0x1ff));
    }
    p->pos[0] += t * p->vector[0];
    if ((p->flags & kq_particle_flaggravity) != 0) {
        // Under gravity the height is worked out anew from starty each frame instead of being
        // added up. count still holds the age before this frame, as the timer is added at the end.
        const float y = static_cast<float>(p->count) * p->vector[1];
        p->pos[1] = y + kq_math_getgravity(p->starty, p->gravityspeed, &p->gravitycount, p->gravity, timer);
    } else {
        p->pos[1] += t * p->vector[1];
    }
    p->pos[2] += t * p->vector[2];
    for (int a = 0; a < 3; a++) {
        // A locked axis copies the camera angle and ignores its rotation. The others turn and
        // wrap: 8190 plus 16 * 0.5 makes 8198, which becomes 6.
        if (cameraang != nullptr && (p->flags & kq_particle_lockang[a]) != 0)
            p->ang[a] = static_cast<float>(cameraang[a]);
        else
            p->ang[a] = wrapang(p->ang[a] + t * p->rotation[a]);
    }
    // Channel 0 is alpha, then red, green and blue. The clamp holds a channel at its bound when
    // its step runs on.
    for (int c = 0; c < 4; c++)
        p->color[c] = std::clamp(p->color[c] + t * p->colorstep[c], 0.0f, 255.0f);
    grow(t, &p->colorfactor, &p->colorfactorstep);
    grow(t, &p->alphafactor, &p->alphafactorstep);
    p->scale = std::clamp(p->scale + t * p->scalestep, 0.0f, 255.0f);
    // A larger y lies lower, so this means below the ground. The particle is put back on it and a
    // new arc begins there, with the fall time at 0 and a weaker speed taken without its sign. Age
    // is left alone, so bouncing does not lengthen life.
    if ((p->flags & kq_particle_flagcollision) != 0 && p->pos[1] > p->ground) {
        p->pos[1] = p->ground;
        p->starty = p->ground;
        p->gravitycount = 0;
        p->gravityspeed = std::fabs(p->gravityspeed) / kq_particle_bounce;
        p->vector[0] /= kq_particle_bounce;
        p->vector[2] /= kq_particle_bounce;
    }
    p->count = kq_math_wrapadd(p->count, timer);
    // A life count of 0 never expires. The comparison is strict: with 2000 and a timer of 16 the
    // particle survives frame 125 at exactly 2000 and ends on frame 126.
    return p->lifecount != 0 && p->count > p->lifecount;
}

} // namespace

kq_txarray *kq_particle_install()
{
    // Dropping the former list and matrices first makes a repeated install harmless. The launch
    // parameters are not reset here; that is left to kq_particle_setdefaultparam.
    kq_particle_uninstall();
    g.matrix[0] = kq_math_matrixnew();
    g.matrix[1] = kq_math_matrixnew();
    g.list = kq_xarray_newfreelistdebug(static_cast<int>(sizeof(kq_tparticle)), kq_particle_source, __LINE__);
    return g.list;
}

void kq_particle_uninstall()
{
    if (g.list != nullptr)
        kq_xarray_freedebug(g.list, kq_particle_source, __LINE__);
    // The loop variable is a reference, so the null lands in g.matrix itself and a second
    // uninstall finds nothing to free.
    for (kq_tmatrix *&m : g.matrix) {
        if (m != nullptr)
            kq_math_matrixfree(m);
        m = nullptr;
    }
    g.list = nullptr;
}

void kq_particle_setflag(uint32_t flag, int lifecount, float maxspeed)
{
    g.flags = flag;
    // A negative life is stored as 0, which means no end and also makes the colour and scale steps
    // 0.
    g.lifecount = lifecount < 0 ? 0 : lifecount;
    g.maxspeed = maxspeed;
}

void kq_particle_setinstance(kq_tmodel *model, int material, kq_tbitmap *bitmap, int render, float mapx, float mapy,
                             float sizemap, float size)
{
    // The pointers are stored as given, and each launched particle carries the same ones.
    g.model = model;
    g.material = material;
    g.bitmap = bitmap;
    g.render = render;
    g.mapx = mapx;
    g.mapy = mapy;
    g.sizemap = sizemap;
    g.size = size;
}

void kq_particle_setpos(float x, float y, float z, int sector)
{
    g.pos[0] = x;
    g.pos[1] = y;
    g.pos[2] = z;
    g.sector = sector;
}

void kq_particle_setang(float x, float y, float z)
{
    g.ang[0] = x;
    g.ang[1] = y;
    g.ang[2] = z;
}

void kq_particle_setemittersize(float x, float y, float z)
{
    // Half extents around the launch position, see launchone.
    g.boxsize[0] = x;
    g.boxsize[1] = y;
    g.boxsize[2] = z;
}

void kq_particle_setvector(float x, float y, float z)
{
    // Taken as the direction itself, or as an offset to the random one when
    // kq_particle_flagrandomdirection is set. Either way maxspeed scales it at launch.
    g.vector[0] = x;
    g.vector[1] = y;
    g.vector[2] = z;
}

void kq_particle_setrotation(float x, float y, float z)
{
    // Angle units per timer unit, replaced by random values when kq_particle_flagrandomrotation is
    // set.
    g.rotation[0] = x;
    g.rotation[1] = y;
    g.rotation[2] = z;
}

void kq_particle_setglobalcolor(int red, int green, int blue)
{
    g.globalcolor[0] = red;
    g.globalcolor[1] = green;
    g.globalcolor[2] = blue;
}

void kq_particle_setstartcolor(int alphatime, int colortime)
{
    // The fade-in times are independent of the life count: 500 gives a step of 0.002, and 0 starts
    // at full strength.
    fade(alphatime, &g.alphafactor, &g.alphafactorstep);
    fade(colortime, &g.colorfactor, &g.colorfactorstep);
}

void kq_particle_setcolor(float startalpha, float startred, float startgreen, float startblue, float endalpha,
                          float endred, float endgreen, float endblue)
{
    // Alpha comes first to match the channel order of color and colorstep.
    const float start[4] = {startalpha, startred, startgreen, startblue};
    const float end[4] = {endalpha, endred, endgreen, endblue};
    for (int c = 0; c < 4; c++) {
        g.color[c] = start[c];
        g.colorstep[c] = step(start[c], end[c]);
    }
}

void kq_particle_setscale(float startscale, float endscale)
{
    g.scale = startscale;
    // Like the colour steps, this goes stale when the life count is changed afterwards.
    g.scalestep = step(startscale, endscale);
}

void kq_particle_setgravity(float speed, float gravity, float ground)
{
    g.gravityspeed = speed;
    g.gravity = gravity;
    // Only particles with kq_particle_flagcollision compare their height with the ground.
    g.ground = ground;
}

void kq_particle_setdefaultparam()
{
    // Must stay first: the colour and scale calls below divide by this 2000. The default alpha
    // thus falls from 255 to 0 across the whole life.
    kq_particle_setflag(kq_particle_flagrandomdirection | kq_particle_flagrandomang | kq_particle_flaglockangx |
                            kq_particle_flaglockangy,
                        2000, 0.01f);
    kq_particle_setinstance(nullptr, 0, nullptr, 25, 0.0f, 0.0f, 255.0f, 100.0f);
    kq_particle_setpos(0.0f, 0.0f, 0.0f, -1);
    kq_particle_setang(0.0f, 0.0f, 0.0f);
    kq_particle_setemittersize(50.0f, 50.0f, 50.0f);
    kq_particle_setvector(0.0f, 0.0f, 0.0f);
    kq_particle_setrotation(0.0f, 0.0f, 0.0f);
    kq_particle_setglobalcolor(255, 255, 255);
    kq_particle_setstartcolor(0, 0);
    kq_particle_setcolor(255.0f, 255.0f, 255.0f, 255.0f, 0.0f, 255.0f, 255.0f, 255.0f);
    kq_particle_setscale(255.0f, 255.0f);
    kq_particle_setgravity(0.0f, 0.0001f, 0.0f);
}

void kq_particle_setzlimit(float zmin, float zmax)
{
    // Keeps 0 <= zmin <= zmax: (-5, -10) is stored as (0, 0) and (100, 50) as (100, 100).
    g.zmin = zmin < 0.0f ? 0.0f : zmin;
    g.zmax = std::max(g.zmin, zmax);
}

void kq_particle_getzlimit(float *zmin, float *zmax)
{
    *zmin = g.zmin;
    *zmax = g.zmax;
}

// Scripts reach this outside a level: without a list nothing is launched.
int kq_particle_launch(kq_tbase *, int count)
{
    if (count < 0 || g.list == nullptr)
        return -1;
    for (int i = 0; i < count; i++) {
        auto *p = static_cast<kq_tparticle *>(kq_xarray_insertcellfirstdebug(g.list, kq_particle_source, __LINE__));
        // Running out of cells ends the launch early, and the result is still 0: it does not tell
        // how many particles were made.
        if (p == nullptr)
            break;
        launchone(p);
    }
    return 0;
}

void kq_particle_manage(kq_tbase *base)
{
    // Steps the whole list once. With a base the camera angles feed the locked axes; without one
    // those axes rotate like the others.
    if (g.list == nullptr)
        return;
    int32_t cameraang[3] = {0, 0, 0};
    if (base != nullptr)
        kq_base_getcameraang(base, &cameraang[0], &cameraang[1], &cameraang[2]);
    // The timer holds still through a frame: read once.
    const int32_t timer = kq_sys_gettimer();
    for (void *cell = kq_xarray_getptrcell(g.list); cell != nullptr;) {
        // Taken before the step, because the current cell may be deleted below.
        void *next = kq_xarray_getnextcell(g.list, cell);
        auto *p = static_cast<kq_tparticle *>(cell);
        // Without a base, a particle outside the z window is skipped altogether: it neither moves
        // nor ages until the window takes it in.
        if (base != nullptr || !kq_particlelocal::outsidewindow(p->pos[2], g.zmin, g.zmax)) {
            if (manageone(p, base != nullptr ? cameraang : nullptr, timer))
                kq_xarray_deletecurrentcelldebug(g.list, p, kq_particle_source, __LINE__);
        }
        cell = next;
    }
}

void kq_particle_delete(kq_tparticle *particle)
{
    // The cell must belong to this list, and the pointer must not be used afterwards.
    if (g.list != nullptr && particle != nullptr)
        kq_xarray_deletecurrentcelldebug(g.list, particle, kq_particle_source, __LINE__);
}

void kq_particle_deleteall()
{
    // Empties the list but keeps it, so launching can go on.
    if (g.list != nullptr)
        kq_xarray_deletealldebug(g.list, kq_particle_source, __LINE__);
}

kq_txarray *kq_particle_getxarray()
{
    return g.list;
}

int kq_particle_getflag(kq_tparticle *particle)
{
    // The accessors from here on read or write the cell directly and do not test for null, so the
    // caller must hold a live particle.
    return static_cast<int>(particle->flags);
}

kq_tmodel *kq_particle_getmodel(kq_tparticle *particle)
{
    return particle->model;
}

int kq_particle_getmaterial(kq_tparticle *particle)
{
    return particle->material;
}

int kq_particle_getrender(kq_tparticle *particle)
{
    return particle->render;
}

int kq_particle_getlifecount(kq_tparticle *particle)
{
    return particle->lifecount;
}

int kq_particle_getcount(kq_tparticle *particle)
{
    return particle->count;
}

float kq_particle_getground(kq_tparticle *particle)
{
    return particle->ground;
}

float kq_particle_getmaxspeed(kq_tparticle *particle)
{
    return particle->maxspeed;
}

float kq_particle_getstarty(kq_tparticle *particle)
{
    // Written at launch only under gravity, and moved to the ground by each bounce.
    return particle->starty;
}

void kq_particle_getcoordmap(kq_tparticle *particle, float *mapx, float *mapy, float *sizemap)
{
    *mapx = particle->mapx;
    *mapy = particle->mapy;
    *sizemap = particle->sizemap;
}

void kq_particle_getpos(kq_tparticle *particle, float *x, float *y, float *z)
{
    *x = particle->pos[0];
    *y = particle->pos[1];
    *z = particle->pos[2];
}

void kq_particle_getang(kq_tparticle *particle, float *x, float *y, float *z)
{
    *x = particle->ang[0];
    *y = particle->ang[1];
    *z = particle->ang[2];
}

void kq_particle_getvector(kq_tparticle *particle, float *x, float *y, float *z)
{
    *x = particle->vector[0];
    *y = particle->vector[1];
    *z = particle->vector[2];
}

void kq_particle_getglobalcolor(kq_tparticle *particle, int *red, int *green, int *blue)
{
    *red = particle->globalcolor[0];
    *green = particle->globalcolor[1];
    *blue = particle->globalcolor[2];
}

void kq_particle_getscale(kq_tparticle *particle, float *scale, float *scalerandom, float *scalestep)
{
    *scale = particle->scale;
    *scalerandom = particle->scalerandom;
    *scalestep = particle->scalestep;
}

void kq_particle_getrotation(kq_tparticle *particle, float *x, float *y, float *z, float *randomx, float *randomy,
                             float *randomz)
{
    *x = particle->rotation[0];
    *y = particle->rotation[1];
    *z = particle->rotation[2];
    *randomx = particle->rotationrandom[0];
    *randomy = particle->rotationrandom[1];
    *randomz = particle->rotationrandom[2];
}

void kq_particle_getgravity(kq_tparticle *particle, float *speed, float *gravity, int *count)
{
    *speed = particle->gravityspeed;
    *gravity = particle->gravity;
    *count = particle->gravitycount;
}

// The colours come with the fade-in applied, while the steps are the raw ones: alpha 200 at a
// factor of 0.25 is returned as 50.
void kq_particle_getcolor(kq_tparticle *particle, float *alpha, float *red, float *green, float *blue,
                          float *stepalpha, float *stepred, float *stepgreen, float *stepblue)
{
    *alpha = particle->color[0] * particle->alphafactor;
    *red = particle->color[1] * particle->colorfactor;
    *green = particle->color[2] * particle->colorfactor;
    *blue = particle->color[3] * particle->colorfactor;
    *stepalpha = particle->colorstep[0];
    *stepred = particle->colorstep[1];
    *stepgreen = particle->colorstep[2];
    *stepblue = particle->colorstep[3];
}

void kq_particle_changepos(kq_tparticle *particle, float x, float y, float z)
{
    // Under gravity the new y lasts only until the next step, which computes the height from
    // starty again.
    particle->pos[0] = x;
    particle->pos[1] = y;
    particle->pos[2] = z;
}

void kq_particle_changeang(kq_tparticle *particle, float x, float y, float z)
{
    // An axis locked to the camera is overwritten by the next step that has a base.
    particle->ang[0] = x;
    particle->ang[1] = y;
    particle->ang[2] = z;
}

void kq_particle_changescale(kq_tparticle *particle, float scale)
{
    // Stored unclamped; the next step adds scalestep and limits the result to 0 to 255.
    particle->scale = scale;
}

void *kq_particle_getuserpointer(kq_tparticle *particle)
{
    return particle->userpointer;
}

void kq_particle_setuserpointer(kq_tparticle *particle, void *pointer)
{
    // Only the pointer is kept. Deleting the particle does nothing here to what it points at.
    particle->userpointer = pointer;
}
