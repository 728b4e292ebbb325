// Levels: the sphere and swept-sphere queries against the trigger boxes, the
// world, the game's callbacks and the actors.
#include "kq_base.h"

#include "kq_actor.h"
#include "kq_col3dinfo.h"
#include "kq_driver.h"
#include "kq_eventbox.h"
#include "kq_math.h"
#include "kq_model.h"
#include "kq_obj3d.h"
#include "kq_plugin.h"
#include "kq_scn3d.h"
#include "kq_skin.h"
#include "kq_world3d.h"
#include "kq_xarray.h"

namespace {

// Tests a sphere, standing or swept from a start to an end, against a level's event boxes, then
// its world and the game's callback, then its actors, correcting the point on each hit. Each group
// works on what earlier ones left, so the order affects the result, and the normal returned is
// that of the last hit. Results are combined with OR, and details of the hit go into the shared
// record from kq_col3dinfo_get, which later hits overwrite. The boxes are tested whatever the
// flags say; the world, callback and actor shapes need their bits.
constexpr uint32_t modelcentred = 0x1;
constexpr uint32_t modelcylinder = 0x2;
constexpr uint32_t modelmesh = 0x4;
// These are bits of the queries' flags argument, a separate set from the model bits above although
// the values coincide. Without flagworld neither the world nor the callback is asked.
constexpr int flagworld = 0x1;
constexpr int flagcylinder = 0x2;
constexpr int flagsweptmesh = 0x4;

struct vec {
    float x, y, z;
};

vec sub(vec a, vec b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

float length(vec v)
{
    return kq_driver_sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

void store(vec v, float *x, float *y, float *z)
{
    *x = v.x;
    *y = v.y;
    *z = v.z;
}

// One common bit is enough, and a mask of 0 meets nothing. The casts make the sign bit an ordinary
// bit.
bool shares(int a, int b)
{
    return (static_cast<uint32_t>(a) & static_cast<uint32_t>(b)) != 0;
}

// The actor's collision axis: centred on its position, or hanging below it.
void axis(const kq_tactor *a, vec *top, vec *bottom)
{
    // With position y 10 and height 3 a centred axis runs from 13 down to 7, and a hanging one
    // from 10 to 7, half as long.
    const float h = a->colcylinderheight;
    const bool centred = (a->model->flags & modelcentred) != 0;
    *top = {a->pos[0], centred ? a->pos[1] + h : a->pos[1], a->pos[2]};
    *bottom = {a->pos[0], a->pos[1] - h, a->pos[2]};
}

// Writes only the type, actor and sector; the position and normal in the record are left to the
// caller.
void recordactor(int type, int index, const kq_tactor *a)
{
    kq_teng3dcol3dinfo *info = kq_col3dinfo_get();
    info->type = type;
    info->actor = index;
    info->sector = a->currentsector;
}

// An actor's cylinder hit: the point put r + R from the axis point along
// the direction, which is also the normal.
void pushcylinder(int index, const kq_tactor *a, vec q, vec dir, float reach, vec *out, vec *n)
{
    *out = {q.x + reach * dir.x, q.y + reach * dir.y, q.z + reach * dir.z};
    *n = dir;
    // The point is built from q, the nearest point on the axis, not from the old centre. With q
    // (0, 2, 0), direction (1, 0, 0) and reach 5 it becomes (5, 2, 0).
    recordactor(kq_col3d_typeactor, index, a);
    kq_teng3dcol3dinfo *info = kq_col3dinfo_get();
    info->posx = out->x;
    info->posy = out->y;
    info->posz = out->z;
    info->normx = dir.x;
    info->normy = dir.y;
    info->normz = dir.z;
}

// Poses the skin's finest scene at the actor with only the objects the mask
// collides with shown, runs the test, then gives every object back its
// visibility; a hit is recorded as the actor's mesh.
template <typename T> int meshtest(kq_tbase *level, int index, kq_tactor *a, int mask, T &&test)
{
    kq_tskin *skin = a->model->skin;
    int lod = 2;
    kq_tscn3d *s = nullptr;
    for (; lod >= 0 && s == nullptr; lod--)
        s = kq_skin_getscn3d(skin, lod);
    // The loop steps lod down once more after finding a scene, so this restores the level it came
    // from: found at 2, lod leaves the loop as 1 and becomes 2 again. The pose below must use the
    // same level as s.
    lod++;
    if (s == nullptr)
        return 0;
    for (int j = s->nbobj3d - 1; s->obj3d != nullptr && j >= 0; j--) {
        kq_tobj3d *o = &s->obj3d[j];
        // The marker remembers that the object was visible. It has to be set before the next step
        // changes the visibility, and the restoring loop relies on it.
        if (kq_obj3d_ishidden(o) != 0)
            kq_obj3d_resetmarker(o);
        else
            kq_obj3d_setmarker(o);
        if (shares(static_cast<int>(o->collisionid), mask))
            kq_obj3d_unhide(o);
        else
            kq_obj3d_hide(o);
    }
    // Transforms the scene to the actor's place and animation state, since the test works on the
    // scene's geometry in the world.
    kq_skin_process(skin, level, lod, a->pos[0], a->pos[1], a->pos[2], a->ang[0], a->ang[1], a->ang[2],
                    a->custommatrix, a->lastcount, a->blendanimcount, a->blendanimfactor,
                    kq_skinprocessmode_transform3d);
    // The scene belongs to the skin, not to this actor, so nothing may return between here and the
    // end of the restoring loop, or the changed visibility would remain.
    const int found = test(s);
    for (int j = s->nbobj3d - 1; s->obj3d != nullptr && j >= 0; j--) {
        kq_tobj3d *o = &s->obj3d[j];
        if (kq_obj3d_ismarker(o) != 0)
            kq_obj3d_unhide(o);
        else
            kq_obj3d_hide(o);
    }
    if (found != 0)
        recordactor(kq_col3d_typeactormodel, index, a);
    return found;
}

// Both are needed: the model must ask for mesh collision, and there must be a skin for meshtest to
// pose.
bool hasmesh(const kq_tactor *a)
{
    return (a->model->flags & modelmesh) != 0 && a->model->skin != nullptr;
}

// The level's arguments in the callback's slots 0 to 8; on a non-zero
// answer the corrected point from slots 6 to 8 and the normal from 9 to 11,
// which no argument overlaps.
int runcallback(kq_tbase *level, kq_tplugincallback *cb, int mask, vec c, float r, vec *out, vec *n)
{
    // The parameter slots are shared by callbacks, so all are filled before the run and the
    // answers read straight after it.
    kq_plugin_callbacksetvoidparameter(0, level);
    kq_plugin_callbacksetintparameter(1, mask);
    kq_plugin_callbacksetfloatparameter(2, c.x);
    kq_plugin_callbacksetfloatparameter(3, c.y);
    kq_plugin_callbacksetfloatparameter(4, c.z);
    kq_plugin_callbacksetfloatparameter(5, r);
    kq_plugin_callbacksetfloatparameter(6, out->x);
    kq_plugin_callbacksetfloatparameter(7, out->y);
    kq_plugin_callbacksetfloatparameter(8, out->z);
    const int value = kq_plugin_callbackrunintfunction(cb);
    // On a zero answer the point and normal keep what earlier tests gave them.
    if (value != 0) {
        *out = {kq_plugin_callbackgetfloatparameter(6), kq_plugin_callbackgetfloatparameter(7),
                kq_plugin_callbackgetfloatparameter(8)};
        *n = {kq_plugin_callbackgetfloatparameter(9), kq_plugin_callbackgetfloatparameter(10),
              kq_plugin_callbackgetfloatparameter(11)};
    }
    return value;
}

// Each enabled box the mask makes solid, in list order; test gives its hit.
template <typename T> int eachbox(kq_tbase *level, T &&test)
{
    int result = 0;
    const int count = kq_xarray_getnbcell(level->eventbox);
    for (int i = 0; i < count; i++) {
        auto *box = static_cast<kq_teventbox *>(kq_xarray_getcellvoid(level->eventbox, i, 0));
        const int value = box != nullptr ? test(box) : 0;
        if (value != 0) {
            // A later box overwrites this, so after several hits the record names the last one in
            // the list.
            kq_col3dinfo_get()->eventbox = i;
            // Values are merged as bits, not counted: 1 and 1 stay 1, and 1 and 2 give 3.
            result |= value;
        }
    }
    return result;
}

// Each actor with a model that the mask collides with, in list order, with
// its axis and the reach r + R.
template <typename T> int eachactor(kq_tbase *level, int mask, float radius, T &&test)
{
    int result = 0;
    for (int i = 0; level->actor != nullptr && i < level->nbactor; i++) {
        kq_tactor *a = level->actor[i];
        // Actors are filtered by colcylinderid even when their mesh is what gets tested.
        if (a == nullptr || a->model == nullptr || !shares(a->colcylinderid, mask))
            continue;
        vec top, bottom;
        axis(a, &top, &bottom);
        // Adding the radii lets the tests treat the moving sphere as a point: radius 2 against an
        // actor radius of 3 is a hit when the point is nearer than 5 to the axis.
        result |= test(i, a, top, bottom, radius + a->colcylinderradius);
    }
    return result;
}

} // namespace

// Returns the merged hit values. The outputs are written in every case: with no hit, or a null
// level, they are the centre given and a zero normal.
int kq_base_testcol3dsphere(kq_tbase *level, int mask, float x, float y, float z, float radius, float *ox,
                            float *oy, float *oz, float *nx, float *ny, float *nz, int flags)
{
    vec c = {x, y, z};
    vec o = c;
    vec n = {0.0f, 0.0f, 0.0f};
    int result = 0;
    if (level != nullptr) {
        result |= eachbox(level, [&](kq_teventbox *box) {
            vec bo, bn;
            const int value = kq_eventbox_testcol3dsphere(box, mask, c.x, c.y, c.z, radius, &bo.x, &bo.y, &bo.z,
                                                          &bn.x, &bn.y, &bn.z);
            // The corrected centre is the centre of every later test.
            if (value != 0) {
                // Both the centre for later tests and the point to return move, so a second box is
                // tested from where the first one pushed the sphere.
                c = o = bo;
                n = bn;
            }
            return value;
        });
        if ((flags & flagworld) != 0) {
            vec wo, wn;
            const int value = kq_world3d_testcol3dsphere(level->world, mask, c.x, c.y, c.z, radius, &wo.x, &wo.y,
                                                         &wo.z, &wn.x, &wn.y, &wn.z);
            if (value != 0) {
                result |= value;
                c = o = wo;
                n = wn;
            }
            if (kq_tplugincallback *cb = level->callback[kq_base_callbacktestcol3dsphere])
                result |= runcallback(level, cb, mask, c, radius, &o, &n);
        }
        result |= eachactor(level, mask, radius, [&](int i, kq_tactor *a, vec top, vec bottom, float reach) {
            if ((a->model->flags & modelcylinder) != 0 && (flags & flagcylinder) != 0) {
                // The projection overwrites its point with the nearest one on the axis, so it
                // works on a copy.
                vec q = o;
                kq_math_projectpointtosegment(&q.x, &q.y, &q.z, top.x, top.y, top.z, bottom.x, bottom.y, bottom.z);
                const vec d = sub(o, q);
                const float dist = length(d);
                // Written as a negation so that a NaN distance is a miss too. Just touching, with
                // distance equal to reach, is no hit.
                if (!(reach > dist))
                    return 0;
                // A centre exactly on the axis has no direction away from it; a fixed one along x
                // avoids dividing by zero and still pushes the sphere out.
                const vec dir = dist != 0.0f ? vec{d.x / dist, d.y / dist, d.z / dist} : vec{1.0f, 0.0f, 0.0f};
                pushcylinder(i, a, q, dir, reach, &o, &n);
                return 1;
            }
            // The distance to the axis is checked before the mesh because posing the skin is far
            // more work. An actor whose mesh reaches beyond its collision cylinder is therefore
            // missed there.
            if (!hasmesh(a) || (flags & flagcylinder) == 0 ||
                !(kq_math_getdistpointsegment(o.x, o.y, o.z, top.x, top.y, top.z, bottom.x, bottom.y, bottom.z) <
                  reach))
                return 0;
            vec mo, mn;
            const int value = meshtest(level, i, a, mask, [&](kq_tscn3d *s) {
                // The scene test demands somewhere to write the face and object; neither is used
                // here.
                int32_t face = -1, object = -1;
                return kq_scn3d_testcol3dspheredst(s, mask, c.x, c.y, c.z, radius, &mo.x, &mo.y, &mo.z, &object,
                                                   &face, &mn.x, &mn.y, &mn.z);
            });
            if (value != 0) {
                c = o = mo;
                n = mn;
            }
            return value;
        });
    }
    store(o, ox, oy, oz);
    store(n, nx, ny, nz);
    return result;
}

// The end point is both input and output: it comes in as where the sweep wants to go and leaves as
// where it may go. The start is never moved, and without a hit the end comes back unchanged with a
// zero normal.
int kq_base_testcol3dcylinder(kq_tbase *level, int mask, float x, float y, float z, float radius, float *ex,
                              float *ey, float *ez, float *nx, float *ny, float *nz, int flags)
{
    const vec s = {x, y, z};
    vec e = {*ex, *ey, *ez};
    vec n = {0.0f, 0.0f, 0.0f};
    int result = 0;
    if (level != nullptr) {
        result |= eachbox(level, [&](kq_teventbox *box) {
            // The test receives the end through the same pointers it answers in, so it gets a
            // copy; e changes only on a hit. Later boxes then see the sweep to the corrected end.
            vec be = e, bn;
            const int value = kq_eventbox_testcol3dcylinder(box, mask, s.x, s.y, s.z, radius, &be.x, &be.y, &be.z,
                                                            &bn.x, &bn.y, &bn.z);
            if (value != 0) {
                e = be;
                n = bn;
            }
            return value;
        });
        if ((flags & flagworld) != 0) {
            vec we = e, wn;
            const int value = kq_world3d_testcol3dcylinder(level->world, mask, s.x, s.y, s.z, radius, &we.x, &we.y,
                                                           &we.z, &wn.x, &wn.y, &wn.z);
            if (value != 0) {
                result |= value;
                e = we;
                n = wn;
            }
            // The callback gets the start in slots 2 to 4 and the current end in slots 6 to 8,
            // where it also leaves its correction.
            if (kq_tplugincallback *cb = level->callback[kq_base_callbacktestcol3dcylinder])
                result |= runcallback(level, cb, mask, s, radius, &e, &n);
        }
        result |= eachactor(level, mask, radius, [&](int i, kq_tactor *a, vec top, vec bottom, float reach) {
            if ((a->model->flags & modelcylinder) != 0 && (flags & flagcylinder) != 0) {
                // Each variable goes in as the far end of its segment and comes back as a nearest
                // point: p on the actor's axis, q on the sweep. Copies keep bottom and e intact.
                vec p = bottom, q = e;
                kq_math_projectsegmenttosegment(top.x, top.y, top.z, &p.x, &p.y, &p.z, s.x, s.y, s.z, &q.x, &q.y,
                                                &q.z);
                const vec d = sub(q, p);
                const float dist = length(d);
                if (!(reach > dist))
                    return 0;
                vec dir = {0.0f, 0.0f, 0.0f};
                if (dist != 0.0f)
                    dir = {d.x / dist, d.y / dist, d.z / dist};
                else if (const float side = s.z - a->pos[2]; side != 0.0f)
                    dir.x = side > 0.0f ? 1.0f : -1.0f;
                // The end is placed at reach from the axis point p, not at q plus a correction, so
                // the sweep ends beside the actor at the height where the two came closest.
                pushcylinder(i, a, p, dir, reach, &e, &n);
                return 1;
            }
            // The whole sweep is measured against the axis, not just its end, so a fast move that
            // passes through the actor still reaches the mesh test.
            if (!hasmesh(a) || (flags & flagsweptmesh) == 0 ||
                !(kq_math_getdistsegment(top.x, top.y, top.z, bottom.x, bottom.y, bottom.z, s.x, s.y, s.z, e.x, e.y,
                                         e.z) < reach))
                return 0;
            // Starts as the current end because the scene test reads the sweep's end from it; mn
            // needs no value, being used only after a hit.
            vec me = e, mn;
            const int value = meshtest(level, i, a, mask, [&](kq_tscn3d *scn) {
                int32_t face = -1, object = -1;
                return kq_scn3d_testcol3dcylinderdst(scn, mask, s.x, s.y, s.z, radius, &me.x, &me.y, &me.z, &object,
                                                     &face, &mn.x, &mn.y, &mn.z);
            });
            if (value != 0) {
                e = me;
                n = mn;
            }
            return value;
        });
    }
    store(e, ex, ey, ez);
    store(n, nx, ny, nz);
    return result;
}
