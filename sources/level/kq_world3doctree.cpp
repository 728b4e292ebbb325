// Worlds: the sector octrees over their scenes' objects and the repair of
// the sector links.
#include "kq_world3d.h"
#include "kq_world3d_local.h"

#include "kq_array.h"
#include "kq_consolprint.h"
#include "kq_driver.h"
#include "kq_mem.h"
#include "kq_obj3d.h"
#include "kq_str.h"

using namespace kq_world3dlocal;

namespace {

// Builds the octrees over the sector scenes' objects and removes portal links that lead to no
// sector or no object. The octree code asks for objects through kq_world3d_insertoctreecallback,
// which identifies them by their index in the scene. kq_world3d_updateoctreecallback later turns
// such indices back into pointers, so a change in the object order calls for a rebuild.
// kq_world3d_check applies the link removal and the rebinding to each sector, then sorts the
// materials.
constexpr const char *source = "kq_world3doctree";
constexpr char invalidportal[] = "kq_world3d_check(): Invalid portal removed in sector: ";
constexpr int portalcellsize = static_cast<int>(sizeof(kq_tworld3dportal));

kq_tobj3d *objectat(kq_tscn3d *s, int32_t i)
{
    if (s == nullptr || s->obj3d == nullptr || i < 0 || i >= s->nbobj3d)
        return nullptr;
    return &s->obj3d[i];
}

// An object with nbquatern or nbmorph above 0 counts as moving and does not widen the box of
// staticbox.
bool isstatic(const kq_tobj3d &o)
{
    return o.nbquatern <= 0 && o.nbmorph <= 0;
}

float absf(float v)
{
    return v < 0.0f ? -v : v;
}

// Box around every static object's bounding-sphere centre +- half sizes; a
// scene without one gives a box of size 0 at the origin.
void staticbox(kq_tscn3d *s, float low[3], float high[3])
{
    // The first static object sets the box outright: centre 10 and half size 2 give 8 to 12, where
    // merging with the initial 0 would give 0 to 12.
    bool first = true;
    for (int k = 0; k < 3; k++)
        low[k] = high[k] = 0.0f;
    for (int i = 0; s->obj3d != nullptr && i < s->nbobj3d; i++) {
        const kq_tobj3d &o = s->obj3d[i];
        if (!isstatic(o))
            continue;
        const float c[3] = {o.posx + o.sphereposx, o.posy + o.sphereposy, o.posz + o.sphereposz};
        const float h[3] = {o.sizex, o.sizey, o.sizez};
        for (int k = 0; k < 3; k++) {
            const float a = c[k] - h[k], b = c[k] + h[k];
            if (first || a < low[k])
                low[k] = a;
            if (first || b > high[k])
                high[k] = b;
        }
        first = false;
    }
}

void printsector(int i)
{
    kq_tstr line = {};
    kq_str_copy(line, invalidportal);
    kq_str_appenddec(line, i);
    kq_winbox_printcolorconsol(line, kq_winbox_warningcolor);
}

void deleteportal(kq_tworld3dsector &s, int j)
{
    kq_array_deletecelldebug(&s.nbportal, asarray(&s.portal), portalcellsize, j, source, __LINE__);
}

// The first link to the target, when there is one.
void droplink(kq_tworld3dsector &s, int target)
{
    for (int j = 0; s.portal != nullptr && j < s.nbportal; j++)
        if (s.portal[j].target == target) {
            deleteportal(s, j);
            return;
        }
}

// Removes the links of sector i that fail the test, one console line each.
template <typename F> void droplinksif(kq_tworld3dsector &s, int i, F &&bad)
{
    // Runs backwards, because a deletion shifts the links behind it down, and those have been
    // tested already.
    for (int j = s.nbportal - 1; s.portal != nullptr && j >= 0; j--) {
        const kq_tworld3dportal link = s.portal[j];
        if (!bad(link))
            continue;
        deleteportal(s, j);
        printsector(i);
    }
}

} // namespace

void kq_world3dlocal::droplinks(kq_tworld3d *w, int i)
{
    if (w == nullptr || w->sector == nullptr || i < 0 || i >= w->nbsector)
        return;
    kq_tscn3d *s = w->sector[i].scn3d;
    const int nbsector = w->nbsector;
    // Targets are tested first, since the second pass uses them as indices into w->sector.
    droplinksif(w->sector[i], i, [&](const kq_tworld3dportal &l) { return l.target < 0 || l.target >= nbsector; });
    // Without a scene the count is 0, and the second pass removes each remaining link.
    const int nbobj3d = s != nullptr && s->obj3d != nullptr ? s->nbobj3d : 0;
    // Say sector 0 links to sector 2 through object 9 of a scene with 5 objects: the link goes,
    // and so does sector 2's first link back to 0, without a console line. A link to the own
    // sector skips that step, as a second deletion would shift the array being walked.
    droplinksif(w->sector[i], i, [&](const kq_tworld3dportal &l) {
        if (l.portalobj3d >= 0 && l.portalobj3d < nbobj3d)
            return false;
        // The way back through a missing opening goes too.
        if (l.target != i)
            droplink(w->sector[l.target], i);
        return true;
    });
}

// Replaces each sector's octree and its scene's own one. The result is the sector count, sectors
// without a scene included, or 0 for a null world.
int kq_world3d_insertoctree(kq_tworld3d *world)
{
    if (world == nullptr)
        return 0;
    kq_world3d_deleteoctree(world);
    for (int i = 0; world->sector != nullptr && i < world->nbsector; i++) {
        kq_tworld3dsector &sector = world->sector[i];
        kq_tscn3d *s = sector.scn3d;
        if (s == nullptr)
            continue;
        kq_scn3d_insertoctree(s);
        float low[3], high[3];
        staticbox(s, low, high);
        // Centre and half sizes: a box from 8 to 12 gives 10 and 2. Only static objects shape the
        // box, but the callback does not test for that, so a moving object that fits a node can be
        // stored too.
        kq_toctree *t = kq_octree_new((low[0] + high[0]) * 0.5f, (low[1] + high[1]) * 0.5f,
                                      (low[2] + high[2]) * 0.5f, (high[0] - low[0]) * 0.5f,
                                      (high[1] - low[1]) * 0.5f, (high[2] - low[2]) * 0.5f, 1.0f,
                                      kq_world3d_insertoctreecallback, s);
        if (t != nullptr)
            adoptoctree(sector, t, source, __LINE__);
    }
    return world->nbsector;
}

void kq_world3d_deleteoctree(kq_tworld3d *world)
{
    if (world == nullptr)
        return;
    for (int i = 0; world->sector != nullptr && i < world->nbsector; i++) {
        kq_tworld3dsector &sector = world->sector[i];
        releaseparent(sector.octree);
        kq_octree_deleteall(&sector.octree);
        kq_scn3d_deleteoctree(sector.scn3d);
    }
}

// Serves three queries chosen by mode: the next object that fits a node, an object's centre and an
// object's size. Null means no such object, a missing slot or an unknown mode.
void *kq_world3d_insertoctreecallback(float posx, float posy, float posz, float *sizex, float *sizey, float *sizez,
                                      float *radius, int32_t *index, void *user, int mode)
{
    auto *s = static_cast<kq_tscn3d *>(user);
    // The exclude query comes without slots: objects that fit no node stay out.
    if (radius == nullptr || sizex == nullptr || sizey == nullptr || sizez == nullptr || index == nullptr ||
        s == nullptr || s->obj3d == nullptr)
        return nullptr;
    if (mode == kq_octree_callbackparamnode) {
        // The search starts at *index, so the asker has to step past a hit to get the next object.
        for (int i = *index < 0 ? 0 : *index; i < s->nbobj3d; i++) {
            const kq_tobj3d &o = s->obj3d[i];
            // The distance from the node's centre to the object's far side. With the node at 0 and
            // a half size of 10, an object centred at 7 fits with size 2 (9) but not with size 4
            // (11).
            const float ex = absf(o.posx + o.sphereposx - posx) + o.sizex;
            const float ey = absf(o.posy + o.sphereposy - posy) + o.sizey;
            const float ez = absf(o.posz + o.sphereposz - posz) + o.sizez;
            // The negated form also skips an object whose extent is NaN, as comparisons with NaN
            // are false. A hit overwrites the limits with the extents found.
            if (!(ex <= *sizex && ey <= *sizey && ez <= *sizez))
                continue;
            *index = i;
            *sizex = ex;
            *sizey = ey;
            *sizez = ez;
            *radius = kq_driver_sqrt(ex * ex + ey * ey + ez * ez);
            return &s->obj3d[i];
        }
        return nullptr;
    }
    kq_tobj3d *o = objectat(s, *index);
    if (o == nullptr)
        return nullptr;
    // Here the size slots carry the coordinates of the bounding-sphere centre, and the radius is
    // left untouched.
    if (mode == kq_octree_callbackparamposition) {
        *sizex = o->posx + o->sphereposx;
        *sizey = o->posy + o->sphereposy;
        *sizez = o->posz + o->sphereposz;
        return o;
    }
    // The radius is half the box diagonal: sizes 2, 3 and 6 give the root of 49, which is 7.
    if (mode == kq_octree_callbackparamsize) {
        *sizex = o->sizex;
        *sizey = o->sizey;
        *sizez = o->sizez;
        *radius = kq_driver_sqrt(o->sizex * o->sizex + o->sizey * o->sizey + o->sizez * o->sizez);
        return o;
    }
    return nullptr;
}

// An index outside the scene gives null, which the loader takes as the sign to rebuild the trees.
void *kq_world3d_updateoctreecallback(int32_t id, void *user)
{
    return objectat(static_cast<kq_tscn3d *>(user), id);
}

void kq_world3d_check(kq_tworld3d *world)
{
    if (world == nullptr)
        return;
    for (int i = 0; world->sector != nullptr && i < world->nbsector; i++) {
        kq_tscn3d *s = world->sector[i].scn3d;
        // The scene is checked first, so that links and octree pointers are matched against the
        // objects as the check leaves them.
        kq_scn3d_check(s);
        kq_world3dlocal::droplinks(world, i);
        kq_octree_updatepointer(&world->sector[i].octree, kq_world3d_updateoctreecallback, s);
    }
    kq_world3d_sortmaterial3d(world);
}
