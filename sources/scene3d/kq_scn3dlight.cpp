/*
 * Adds light to the corner colours of a scene's objects. One family works on transformed points:
 * it packs the light into a job and has the object array cut into slices, which run directly or on
 * worker threads that read their arguments from numbered slots. The other family lights objects at
 * their stored positions: it puts camera and light into one shared context, then walks an octree
 * or the plain array and tests each object against view and light. Because that context is global,
 * only one such walk can be under way at a time.
 */
#include "kq_scn3d.h"

#include <cmath>
#include <functional>

#include "kq_driver.h"
#include "kq_profile.h"
#include "kq_thread.h"

// Holds the camera and light of the current static walk. fillcontext must write it before the
// walk, as the node test and the per-object functions read it. Ambient workers do not: their
// colour is copied into the slot.
kq_tscn3daddomnicb ptr_tscn3daddomnicb;

namespace {

// The integer part of a light amount; beyond the limit (a byte's range for
// what is added) the same as the limit, which keeps the conversion defined.
int lightamount(float v, float limit = 256.0f)
{
    // The cast drops the fraction towards zero, so 0.9 and -0.9 both add nothing. A limit of 256
    // loses nothing for a byte: 0 + 256 still ends at 255 and 255 - 256 still ends at 0.
    return static_cast<int>(v >= limit ? limit : v <= -limit ? -limit : v);
}

// Saturates instead of wrapping: 200 + 100 gives 255, and a negative amount darkens down to 0.
uint8_t addbyte(uint8_t c, int v)
{
    const int s = c + v;
    return static_cast<uint8_t>(s < 0 ? 0 : s > 255 ? 255 : s);
}

// Camera normals exist for every point: scripts may set the point-normal
// flags on objects that were never given normals.
bool haspointnormals(const kq_tobj3d *o)
{
    // Equal counts are what allow normaldst to be indexed with a point index.
    return (o->flags & kq_obj3d_maskpointnormal) != 0 && o->normaldst != nullptr && o->nbnormal == o->nbpoint;
}

// Distance below reach, squared, never for a NaN or a reach not above 0.
bool reaches(float dx, float dy, float dz, float reach)
{
    return reach > 0.0f && dx * dx + dy * dy + dz * dz < reach * reach;
}

// The point light on the corners of a touched object: each corner point
// plus offset, lit by f = 1 - d / radius, times Lambert with the camera
// normal where the object has normals.
void omnicorners(kq_tobj3d *o, const kq_tvector3 *points, float offx, float offy, float offz, const float colour[4],
                 float x, float y, float z, float radius)
{
    // Corners hold the colours, so an object without them, or without points, has nothing to
    // light.
    if (o->pointface == nullptr || points == nullptr)
        return;
    const bool lambert = haspointnormals(o);
    const float radius2 = radius * radius;
    for (int i = 0; i < o->nbpointface; i++) {
        kq_tobj3dpointface &c = o->pointface[i];
        // A corner naming a point outside the object is left unlit, which keeps the reads of
        // points and normals in range.
        if (c.point < 0 || c.point >= o->nbpoint)
            continue;
        const kq_tvector3 &p = points[c.point];
        const float vx = x - (p.x + offx);
        const float vy = y - (p.y + offy);
        const float vz = z - (p.z + offz);
        const float d2 = vx * vx + vy * vy + vz * vz;
        // Written as a negated test so that a NaN distance is skipped too. Past it, d / radius
        // stays within 1, and corners out of reach are spared the square root.
        if (!(d2 < radius2))
            continue;
        const float d = kq_driver_sqrt(d2);
        float factor = 1.0f - d / radius;
        if (lambert) {
            // At the light itself there is no direction to face.
            if (!(d > 0.0f))
                continue;
            const kq_tvector3 &n = o->normaldst[c.point];
            // The dot product divided by d is the cosine of the angle to the light when the normal
            // has unit length. With radius 100, distance 25 and cosine 0.5 the factor is 0.75 *
            // 0.5 = 0.375, so a colour of 200 adds 75.
            factor *= (vx * n.x + vy * n.y + vz * n.z) / d;
        }
        // Corners facing away have a negative factor; without this test they would lose light
        // instead of staying as they are.
        if (!(factor > 0.0f))
            continue;
        for (int k = kq_obj3d_colorred; k <= kq_obj3d_colorblue; k++)
            c.colordst[k] = addbyte(c.colordst[k], lightamount(colour[k] * factor));
    }
}

// The sector lights' object test: visible from the camera and meeting the
// light sphere, both by the object's sphere around position + centre.
bool staticreaches(const kq_tobj3d *o, float camerax, float cameray, float cameraz, const kq_tmatrix *matrix,
                   float x, float y, float z, float radius)
{
    if ((o->flags & kq_obj3d_flaghidden) != 0 || !(radius > 0.0f))
        return false;
    const float cx = o->posx + o->sphereposx;
    const float cy = o->posy + o->sphereposy;
    const float cz = o->posz + o->sphereposz;
    const int visible =
        kq_obj3d_getpipelinelend()->checkspherevisibility(camerax, cameray, cameraz, matrix, cx, cy, cz, o->sphere);
    // Two spheres meet when their centres are closer than the sum of their radii, hence sphere
    // plus radius as the reach.
    return (visible & 0x10000) != 0 && reaches(cx - x, cy - y, cz - z, o->sphere + radius);
}

// The node test of both sector walks: 0 descends, -1 skips.
int32_t staticnode(float posx, float posy, float posz, float sizex, float sizey, float sizez, float radius)
{
    const kq_tscn3daddomnicb &l = ptr_tscn3daddomnicb;
    const kq_tobj3dpipelinelend *pipeline = kq_obj3d_getpipelinelend();
    // The sphere is tested before the box, and the view before the light; the first test that
    // fails prunes the node with all that lies below it.
    if ((pipeline->checkspherevisibility(l.camerax, l.cameray, l.cameraz, l.matrix, posx, posy, posz, radius) &
         0x10000) == 0)
        return -1;
    if ((pipeline->checkboxvisibility(l.camerax, l.cameray, l.cameraz, l.matrix, posx, posy, posz, sizex, sizey,
                                      sizez) &
         0x10000) == 0)
        return -1;
    const float dx = l.posx - posx;
    const float dy = l.posy - posy;
    const float dz = l.posz - posz;
    if (!reaches(dx, dy, dz, radius + l.radius))
        return -1;
    // The sizes act as half extents around the node's centre. With sizex 50 and a light radius of
    // 20, a centre distance of 60 along x passes, since 50 > 40, while 75 fails, since 50 is not
    // above 55.
    if (!(sizex > std::fabs(dx) - l.radius) || !(sizey > std::fabs(dy) - l.radius) ||
        !(sizez > std::fabs(dz) - l.radius))
        return -1;
    return 0;
}

// An octree item as one of the scene's objects; null for anything else.
kq_tobj3d *sceneobj3d(kq_tscn3d *s, void *item)
{
    if (s == nullptr || s->obj3d == nullptr || item == nullptr)
        return nullptr;
    // std::less gives a total order even for pointers into unrelated arrays, which the built-in
    // comparison does not promise.
    const std::less<const void *> before;
    kq_tobj3d *o = static_cast<kq_tobj3d *>(item);
    if (before(item, s->obj3d) || !before(item, s->obj3d + s->nbobj3d))
        return nullptr;
    const auto offset = reinterpret_cast<const char *>(item) - reinterpret_cast<const char *>(s->obj3d);
    // An address inside the array must also fall on the start of an object; a pointer into the
    // middle of one is refused.
    return offset % static_cast<long>(sizeof(kq_tobj3d)) == 0 ? o : nullptr;
}

void omnistaticobj3d(kq_tobj3d *o)
{
    const kq_tscn3daddomnicb &l = ptr_tscn3daddomnicb;
    kq_scn3d_addomnistaticobj3d(o, l.camerax, l.cameray, l.cameraz, l.matrix, static_cast<float>(l.r),
                                static_cast<float>(l.g), static_cast<float>(l.b), l.posx, l.posy, l.posz,
                                l.radius);
}

// One ambient object of a sector: directly under two cores, else a job of
// one object on the highest idle worker.
void ambientstaticobj3d(kq_tobj3d *o)
{
    const kq_tscn3daddomnicb &l = ptr_tscn3daddomnicb;
    const int nbcore = kq_thread_getnbcore();
    if (nbcore >= 2) {
        // An octree naming an object twice must not give it two jobs at once.
        for (int slot = 1; slot < nbcore; slot++)
            if (kq_thread_getvoidparameter(slot, 0) == o)
                kq_thread_release(slot);
    }
    // The test is made before a job is handed out, because the ambient worker itself knows nothing
    // of the light's position or radius.
    if (!staticreaches(o, l.camerax, l.cameray, l.cameraz, l.matrix, l.posx, l.posy, l.posz, l.radius))
        return;
    if (nbcore < 2) {
        kq_scn3d_addambientdstobj3d(o, l.r, l.g, l.b);
        return;
    }
    const int slot = kq_thread_getwaiting();
    // The slot is released before its parameters are overwritten, since a worker reads its
    // arguments from there.
    kq_thread_release(slot);
    kq_thread_setvoidparameter(slot, 0, o);
    // A count of 1 lets the slice worker serve for a single object: it lights the object in
    // parameter 0 and stops.
    kq_thread_setintparameter(slot, 1, 1);
    kq_thread_setintparameter(slot, 2, l.r);
    kq_thread_setintparameter(slot, 3, l.g);
    kq_thread_setintparameter(slot, 4, l.b);
    kq_thread_create(slot, kq_scn3d_addambientdstobj3dthread);
}

// ---- the threaded splits ----

struct omnijob {
    kq_tscn3d *scn3d;
    int r, g, b;
    float x, y, z, radius;
};

// The direction runs from the reference point to the light. The colour is kept twice, as floats
// and as ints of the same whole value, because the per-object function takes both.
struct paralleljob {
    kq_tscn3d *scn3d;
    float dirx, diry, dirz;
    float r, g, b;
    int flatr, flatg, flatb;
    float x, y, z, radius;
};

struct ambientjob {
    kq_tscn3d *scn3d;
    int r, g, b;
};

// A slice is named by its highest index and runs downwards: last 9 with nb 4 covers objects 9, 8,
// 7 and 6. The direct runs and the workers both count down the same way.
template <typename J> void setslice(int slot, int last, int nb, const J &j)
{
    kq_thread_setvoidparameter(slot, 0, &j.scn3d->obj3d[last]);
    kq_thread_setintparameter(slot, 1, nb);
}

// The slot numbers and their int or float kind must match what kq_scn3d_addomnidstobj3dthread
// reads back; change both together.
void omniparameters(int slot, int last, int nb, const void *context)
{
    const omnijob &j = *static_cast<const omnijob *>(context);
    setslice(slot, last, nb, j);
    kq_thread_setintparameter(slot, 2, j.r);
    kq_thread_setintparameter(slot, 3, j.g);
    kq_thread_setintparameter(slot, 4, j.b);
    kq_thread_setfloatparameter(slot, 5, j.x);
    kq_thread_setfloatparameter(slot, 6, j.y);
    kq_thread_setfloatparameter(slot, 7, j.z);
    kq_thread_setfloatparameter(slot, 8, j.radius);
}

// The unthreaded twin of the worker, calling the same per-object function over the same range.
void omnirun(int last, int nb, const void *context)
{
    const omnijob &j = *static_cast<const omnijob *>(context);
    for (int i = last; i > last - nb; i--)
        kq_scn3d_addomnidstobj3d(&j.scn3d->obj3d[i], j.r, j.g, j.b, j.x, j.y, j.z, j.radius);
}

void parallelparameters(int slot, int last, int nb, const void *context)
{
    const paralleljob &j = *static_cast<const paralleljob *>(context);
    setslice(slot, last, nb, j);
    const float f[] = {j.dirx, j.diry, j.dirz, j.r, j.g, j.b};
    // Slots 2 to 7 take direction and float colour in this order; the worker reads them back into
    // an array of the same layout.
    for (int k = 0; k < 6; k++)
        kq_thread_setfloatparameter(slot, 2 + k, f[k]);
    kq_thread_setintparameter(slot, 8, j.flatr);
    kq_thread_setintparameter(slot, 9, j.flatg);
    kq_thread_setintparameter(slot, 10, j.flatb);
    kq_thread_setfloatparameter(slot, 11, j.x);
    kq_thread_setfloatparameter(slot, 12, j.y);
    kq_thread_setfloatparameter(slot, 13, j.z);
    kq_thread_setfloatparameter(slot, 14, j.radius);
}

void parallelrun(int last, int nb, const void *context)
{
    const paralleljob &j = *static_cast<const paralleljob *>(context);
    for (int i = last; i > last - nb; i--)
        kq_scn3d_addparallelomnidstobj3d(&j.scn3d->obj3d[i], j.dirx, j.diry, j.dirz, j.r, j.g, j.b, j.flatr,
                                         j.flatg, j.flatb, j.x, j.y, j.z, j.radius);
}

// Shared by the adding and the multiplying operation, whose workers read the same slots.
void ambientparameters(int slot, int last, int nb, const void *context)
{
    const ambientjob &j = *static_cast<const ambientjob *>(context);
    setslice(slot, last, nb, j);
    kq_thread_setintparameter(slot, 2, j.r);
    kq_thread_setintparameter(slot, 3, j.g);
    kq_thread_setintparameter(slot, 4, j.b);
}

void addambientrun(int last, int nb, const void *context)
{
    const ambientjob &j = *static_cast<const ambientjob *>(context);
    for (int i = last; i > last - nb; i--)
        kq_scn3d_addambientdstobj3d(&j.scn3d->obj3d[i], j.r, j.g, j.b);
}

void mulambientrun(int last, int nb, const void *context)
{
    const ambientjob &j = *static_cast<const ambientjob *>(context);
    for (int i = last; i > last - nb; i--)
        kq_scn3d_mulambientdstobj3d(&j.scn3d->obj3d[i], j.r, j.g, j.b);
}

bool hasobj3d(const kq_tscn3d *s)
{
    return s != nullptr && s->obj3d != nullptr && s->nbobj3d > 0;
}

// The scene must have passed hasobj3d, since its object count is read here without a check.
void runlight(kq_tscn3d *s, const kq_tscn3dslices &slices)
{
    kq_profile_beginelementtime(kq_profile_elementlight);
    kq_scn3d_runslices(s->nbobj3d, &slices);
    kq_profile_endelementtime(kq_profile_elementlight);
}

} // namespace

// ---- per-object operations ----

void kq_scn3d_addomnidstobj3d(kq_tobj3d *obj3d, int r, int g, int b, float x, float y, float z, float radius)
{
    if (obj3d == nullptr || (obj3d->flags & kq_obj3d_flaghidden) != 0 || !(radius > 0.0f))
        return;
    // A cheap test of the whole object by its transformed sphere, which spares distant objects the
    // walk over their corners.
    if (!reaches(obj3d->posdstx + obj3d->sphereposdstx - x, obj3d->posdsty + obj3d->sphereposdsty - y,
                 obj3d->posdstz + obj3d->sphereposdstz - z, radius + obj3d->sphere))
        return;
    // Raised as soon as the spheres meet, even if no corner turns out to be lit.
    obj3d->flags |= kq_obj3d_flagdynamiclightset;
    // Laid out so that the colour constants index it directly; entry 0 carries no light.
    const float colour[4] = {0.0f, static_cast<float>(r), static_cast<float>(g), static_cast<float>(b)};
    omnicorners(obj3d, obj3d->pointdst3d, 0.0f, 0.0f, 0.0f, colour, x, y, z, radius);
}

void kq_scn3d_addomnistaticobj3d(kq_tobj3d *obj3d, float camerax, float cameray, float cameraz, kq_tmatrix *matrix,
                                 float r, float g, float b, float x, float y, float z, float radius)
{
    if (obj3d == nullptr || !staticreaches(obj3d, camerax, cameray, cameraz, matrix, x, y, z, radius))
        return;
    obj3d->flags |= kq_obj3d_flagdynamiclightset;
    const float colour[4] = {0.0f, r, g, b};
    // The source points are relative to the object, so its position goes in as the offset. The
    // transformed points above need none.
    omnicorners(obj3d, obj3d->pointsrc3d, obj3d->posx, obj3d->posy, obj3d->posz, colour, x, y, z, radius);
}

// ---- workers: slot parameters 0 the slice's last object, 1 its count ----

int kq_scn3d_addomnidstobj3dthread(int slot)
{
    kq_tobj3d *o = static_cast<kq_tobj3d *>(kq_thread_getvoidparameter(slot, 0));
    const int nb = kq_thread_getintparameter(slot, 1);
    const int r = kq_thread_getintparameter(slot, 2);
    const int g = kq_thread_getintparameter(slot, 3);
    const int b = kq_thread_getintparameter(slot, 4);
    const float x = kq_thread_getfloatparameter(slot, 5);
    const float y = kq_thread_getfloatparameter(slot, 6);
    const float z = kq_thread_getfloatparameter(slot, 7);
    const float radius = kq_thread_getfloatparameter(slot, 8);
    // Steps down from the slice's last object, so a null object or a count of 0 does no work.
    for (int i = 0; o != nullptr && i < nb; i++)
        kq_scn3d_addomnidstobj3d(o - i, r, g, b, x, y, z, radius);
    return 0;
}

// Slots 2 to 7 are floats, 8 to 10 ints and 11 to 14 floats again, as parallelparameters fills
// them.
int kq_scn3d_addparallelomnidstobj3dthread(int slot)
{
    kq_tobj3d *o = static_cast<kq_tobj3d *>(kq_thread_getvoidparameter(slot, 0));
    const int nb = kq_thread_getintparameter(slot, 1);
    float f[6];
    for (int k = 0; k < 6; k++)
        f[k] = kq_thread_getfloatparameter(slot, 2 + k);
    const int flatr = kq_thread_getintparameter(slot, 8);
    const int flatg = kq_thread_getintparameter(slot, 9);
    const int flatb = kq_thread_getintparameter(slot, 10);
    const float x = kq_thread_getfloatparameter(slot, 11);
    const float y = kq_thread_getfloatparameter(slot, 12);
    const float z = kq_thread_getfloatparameter(slot, 13);
    const float radius = kq_thread_getfloatparameter(slot, 14);
    for (int i = 0; o != nullptr && i < nb; i++)
        kq_scn3d_addparallelomnidstobj3d(o - i, f[0], f[1], f[2], f[3], f[4], f[5], flatr, flatg, flatb, x, y, z,
                                         radius);
    return 0;
}

int kq_scn3d_addambientdstobj3dthread(int slot)
{
    kq_tobj3d *o = static_cast<kq_tobj3d *>(kq_thread_getvoidparameter(slot, 0));
    const int nb = kq_thread_getintparameter(slot, 1);
    const int r = kq_thread_getintparameter(slot, 2);
    const int g = kq_thread_getintparameter(slot, 3);
    const int b = kq_thread_getintparameter(slot, 4);
    for (int i = 0; o != nullptr && i < nb; i++)
        kq_scn3d_addambientdstobj3d(o - i, r, g, b);
    return 0;
}

// Reads the same slots as the adding worker; only the per-object function differs.
int kq_scn3d_mulambientdstobj3dthread(int slot)
{
    kq_tobj3d *o = static_cast<kq_tobj3d *>(kq_thread_getvoidparameter(slot, 0));
    const int nb = kq_thread_getintparameter(slot, 1);
    const int r = kq_thread_getintparameter(slot, 2);
    const int g = kq_thread_getintparameter(slot, 3);
    const int b = kq_thread_getintparameter(slot, 4);
    for (int i = 0; o != nullptr && i < nb; i++)
        kq_scn3d_mulambientdstobj3d(o - i, r, g, b);
    return 0;
}

// ---- scene operations ----

void kq_scn3d_addambientdst(kq_tscn3d *scn3d, int r, int g, int b)
{
    if (!hasobj3d(scn3d))
        return;
    const ambientjob j = {scn3d, r, g, b};
    runlight(scn3d, {kq_scn3d_addambientdstobj3dthread, ambientparameters, addambientrun, &j});
}

void kq_scn3d_mulambientdst(kq_tscn3d *scn3d, int r, int g, int b)
{
    if (!hasobj3d(scn3d))
        return;
    const ambientjob j = {scn3d, r, g, b};
    runlight(scn3d, {kq_scn3d_mulambientdstobj3dthread, ambientparameters, mulambientrun, &j});
}

void kq_scn3d_addomnidst(kq_tscn3d *scn3d, int r, int g, int b, float x, float y, float z, float radius)
{
    // The negated comparison turns away a NaN radius along with zero and negative ones.
    if (!hasobj3d(scn3d) || !(radius > 0.0f))
        return;
    const omnijob j = {scn3d, r, g, b, x, y, z, radius};
    runlight(scn3d, {kq_scn3d_addomnidstobj3dthread, omniparameters, omnirun, &j});
}

// Fades the light once, by the distance between the reference point and the light, so that every
// object gets the same direction and colour. Nothing is added when the reference point lies at or
// beyond the radius.
void kq_scn3d_addparallelomnidst(kq_tscn3d *scn3d, float refx, float refy, float refz, int r, int g, int b, float x,
                                 float y, float z, float radius)
{
    if (!hasobj3d(scn3d) || !(radius > 0.0f))
        return;
    float dirx = x - refx;
    float diry = y - refy;
    float dirz = z - refz;
    const float d = kq_driver_sqrt(dirx * dirx + diry * diry + dirz * dirz);
    if (!(d < radius))
        return;
    // With the reference point exactly on the light the direction stays zero, which avoids a
    // division by zero, and the colour is not weakened.
    if (d > 0.0f) {
        dirx /= d;
        diry /= d;
        dirz /= d;
    }
    const float f = 1.0f - d / radius;
    if (!(f > 0.0f))
        return;
    // The attenuated colour, its integer part, once for the whole scene.
    constexpr float wide = 16777216.0f;
    // With radius 100, distance 50 and r 201 the factor is 0.5 and 100.5 becomes 100. The wide
    // limit lets amounts above 256 through and is still small enough for a float to hold each
    // whole number exactly.
    const int flat[3] = {lightamount(static_cast<float>(r) * f, wide), lightamount(static_cast<float>(g) * f, wide),
                         lightamount(static_cast<float>(b) * f, wide)};
    const paralleljob j = {scn3d,   dirx,    diry,    dirz, static_cast<float>(flat[0]), static_cast<float>(flat[1]),
                           static_cast<float>(flat[2]), flat[0], flat[1], flat[2], x, y, z, radius};
    runlight(scn3d, {kq_scn3d_addparallelomnidstobj3dthread, parallelparameters, parallelrun, &j});
}

int32_t kq_scn3d_addomnistaticcbk(float posx, float posy, float posz, float sizex, float sizey, float sizez,
                                  float radius, void *item, void *user)
{
    // The octree calls this for nodes and for items alike: a null item asks whether to descend
    // into the node, anything else is an item to light. The user pointer must be the scene, as
    // walkstatic passes it.
    if (item == nullptr)
        return staticnode(posx, posy, posz, sizex, sizey, sizez, radius);
    kq_tobj3d *o = sceneobj3d(static_cast<kq_tscn3d *>(user), item);
    if (o != nullptr)
        omnistaticobj3d(o);
    return 0;
}

int32_t kq_scn3d_addambientstaticcbk(float posx, float posy, float posz, float sizex, float sizey, float sizez,
                                     float radius, void *item, void *user)
{
    if (item == nullptr)
        return staticnode(posx, posy, posz, sizex, sizey, sizez, radius);
    kq_tobj3d *o = sceneobj3d(static_cast<kq_tscn3d *>(user), item);
    // Items that are not objects of this scene are passed over, and the walk goes on.
    if (o != nullptr)
        ambientstaticobj3d(o);
    return 0;
}

namespace {

// Keeps the matrix as a pointer, so the caller's matrix must stay valid until the walk is over.
void fillcontext(float camerax, float cameray, float cameraz, kq_tmatrix *matrix, int r, int g, int b, float x,
                 float y, float z, float radius)
{
    kq_tscn3daddomnicb &l = ptr_tscn3daddomnicb;
    l.camerax = camerax;
    l.cameray = cameray;
    l.cameraz = cameraz;
    l.matrix = matrix;
    l.r = r;
    l.g = g;
    l.b = b;
    l.posx = x;
    l.posy = y;
    l.posz = z;
    l.radius = radius;
}

// Through the octree when it has nodes, else over every object.
void walkstatic(kq_tscn3d *s, kq_toctree *octree, kq_toctreetestcallback callback, void (*each)(kq_tobj3d *))
{
    if (octree != nullptr && octree->nbnode > 0) {
        kq_octree_test(octree, callback, s);
        return;
    }
    // Without nodes there is no pruning, but each object still passes its own view and light test,
    // so none is lit that the light does not reach.
    for (int i = 0; i < s->nbobj3d; i++)
        each(&s->obj3d[i]);
}

} // namespace

// Lights the objects on the calling thread, one after another, without handing out jobs.
void kq_scn3d_addomnistatic(kq_tscn3d *scn3d, kq_toctree *octree, float camerax, float cameray, float cameraz,
                            kq_tmatrix *matrix, int r, int g, int b, float x, float y, float z, float radius)
{
    if (!hasobj3d(scn3d) || !(radius > 0.0f))
        return;
    kq_profile_beginelementtime(kq_profile_elementlight);
    fillcontext(camerax, cameray, cameraz, matrix, r, g, b, x, y, z, radius);
    walkstatic(scn3d, octree, kq_scn3d_addomnistaticcbk, omnistaticobj3d);
    kq_profile_endelementtime(kq_profile_elementlight);
}

void kq_scn3d_addambientstatic(kq_tscn3d *scn3d, kq_toctree *octree, float camerax, float cameray, float cameraz,
                               kq_tmatrix *matrix, int r, int g, int b, float x, float y, float z, float radius)
{
    if (!hasobj3d(scn3d) || !(radius > 0.0f))
        return;
    kq_profile_beginelementtime(kq_profile_elementlight);
    ptr_tscn3daddomnicb.scn3d = scn3d;
    fillcontext(camerax, cameray, cameraz, matrix, r, g, b, x, y, z, radius);
    walkstatic(scn3d, octree, kq_scn3d_addambientstaticcbk, ambientstaticobj3d);
    // Jobs handed out during the walk may still be at work on their objects when it ends, so the
    // workers are released before the time measurement is closed and the caller goes on.
    if (kq_thread_getnbcore() >= 2)
        kq_thread_releaseall();
    kq_profile_endelementtime(kq_profile_elementlight);
}
