#include "kq_scn3d.h"

#include <cmath>
#include <functional>

#include "kq_col3dinfo.h"
#include "kq_driver.h"
#include "kq_math.h"
#include "kq_profile.h"

kq_tscn3dcol3dcb ptr_tscn3dcol3dcb;

namespace {

struct vec3 {
    float x, y, z;
};

inline vec3 sub(vec3 a, vec3 b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

// a + t b
inline vec3 at(vec3 a, float t, vec3 b)
{
    return {a.x + t * b.x, a.y + t * b.y, a.z + t * b.z};
}

inline float dot(vec3 a, vec3 b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

inline vec3 cross(vec3 a, vec3 b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// kq_driver_sqrt's rule (0 for zero, negative or NaN), inlined for the
// per-triangle work.
inline float root(float v)
{
    return v > 0.0f ? std::sqrt(v) : 0.0f;
}

// kq_math_normalizevector's rule: unchanged at length 0 or exactly 1.
inline vec3 unit(vec3 v)
{
    const float l = root(dot(v, v));
    if (l == 0.0f || l == 1.0f)
        return v;
    const float inverse = 1.0f / l;
    return {v.x * inverse, v.y * inverse, v.z * inverse};
}

inline float distsegment(vec3 p, vec3 a, vec3 b)
{
    return kq_math_getdistpointsegment(p.x, p.y, p.z, a.x, a.y, a.z, b.x, b.y, b.z);
}

// ---- what a query tests ----

enum class form { dst, src };

// Id mask 0: unhidden objects; otherwise those sharing a collision-id bit.
bool selectedobj3d(const kq_tobj3d &o, int32_t id)
{
    if (id == 0)
        return (o.flags & kq_obj3d_flaghidden) == 0;
    return (o.collisionid & static_cast<uint32_t>(id)) != 0;
}

bool selectedface(const kq_tobj3dface &f, int32_t id)
{
    return id != 0 || (f.flags & kq_obj3d_faceflagblend) == 0;
}

// The "dst" centre is in camera space: the sphere centre turned by the
// object's matrix, as its points are (a sprite's are only moved). The placed
// centre is the scene's; added to the camera position as it is, it misses
// the faces under any camera that turns (the baked radiosity's turns x and z).
template <form F> vec3 spherecentre(const kq_tobj3d &o)
{
    if constexpr (F == form::dst) {
        if ((o.flags & kq_obj3d_flagsprite) != 0)
            return {o.posdstx + o.sphereposx, o.posdsty + o.sphereposy, o.posdstz + o.sphereposz};
        const float *m = o.matrix.cell;
        const float x = o.sphereposx, y = o.sphereposy, z = o.sphereposz;
        return {o.posdstx + m[0] * x + m[1] * y + m[2] * z, o.posdsty + m[3] * x + m[4] * y + m[5] * z,
                o.posdstz + m[6] * x + m[7] * y + m[8] * z};
    } else
        return {o.posx + o.sphereposx, o.posy + o.sphereposy, o.posz + o.sphereposz};
}

// The points a form reads; null when the object has none to offer.
template <form F> const kq_tvector3 *facepoints(const kq_tobj3d &o)
{
    return F == form::dst ? o.pointdst3d : o.pointsrc3d;
}

// The place of corner k of a face, false when it names no point.
template <form F> inline bool corner(const kq_tobj3d &o, const kq_tvector3 *points, int k, vec3 *p)
{
    const int32_t i = o.pointface[k].point;
    if (i < 0 || i >= o.nbpoint)
        return false;
    if constexpr (F == form::dst)
        *p = {points[i].x, points[i].y, points[i].z};
    else
        *p = {points[i].x + o.posx, points[i].y + o.posy, points[i].z + o.posz};
    return true;
}

bool facecorners(const kq_tobj3d &o, const kq_tobj3dface &f)
{
    return o.pointface != nullptr && f.nbpoint >= 3 && f.firstpointface >= 0 &&
           f.firstpointface <= o.nbpointface - f.nbpoint;
}

int obj3dindex(const kq_tscn3dcol3dcb &q)
{
    return static_cast<int>(q.obj3d - q.scn3d->obj3d);
}

// Side of P against the edge (a, b) seen from c: bit 1 positive, bit 2
// negative, nothing for 0.
inline int edgesign(vec3 c, vec3 p, vec3 a, vec3 b)
{
    const float s = dot(sub(p, c), unit(cross(sub(a, c), sub(b, a))));
    return s > 0.0f ? 1 : s < 0.0f ? 2 : 0;
}

// ---- the sphere ----

// Moves the centre out of the contact Q and reports it.
void spherecontact(kq_tscn3dcol3dcb &q, vec3 contact, int face)
{
    const vec3 n = unit(sub({q.x, q.y, q.z}, contact));
    const vec3 c = at(contact, q.radius, n);
    q.x = c.x;
    q.y = c.y;
    q.z = c.z;
    *q.resultx = c.x;
    *q.resulty = c.y;
    *q.resultz = c.z;
    *q.normx = n.x;
    *q.normy = n.y;
    *q.normz = n.z;
    *q.obj3dindex = obj3dindex(q);
    *q.faceindex = face;
    q.flag = 1;
}

// An edge closer than the radius (strictly) to the current centre pushes.
bool sphereedge(kq_tscn3dcol3dcb &q, vec3 a, vec3 b, int face)
{
    if (!(distsegment({q.x, q.y, q.z}, a, b) < q.radius))
        return false;
    vec3 contact = {q.x, q.y, q.z};
    kq_math_projectpointtosegment(&contact.x, &contact.y, &contact.z, a.x, a.y, a.z, b.x, b.y, b.z);
    spherecontact(q, contact, face);
    return true;
}

bool spheretriangle(kq_tscn3dcol3dcb &q, vec3 p0, vec3 p1, vec3 p2, bool doubleside, bool firstedge, int face)
{
    const float r = q.radius;
    const vec3 c = {q.x, q.y, q.z};
    const vec3 raw = cross(sub(p1, p0), sub(p2, p1));
    const float length = root(dot(raw, raw));
    const vec3 n = unit(raw);
    const float d = dot(sub(c, p0), n);
    if (!doubleside && !(d > 0.0f))
        return false;
    if (length == 0.0f || r == 0.0f)
        return false;
    const float ratio = d / -r;
    if (!(ratio >= -1.0f && ratio <= 1.0f))
        return false;
    const vec3 foot = at(c, -d, n);
    int bits = edgesign(c, foot, p0, p1) | edgesign(c, foot, p1, p2);
    if (bits != 3)
        bits |= edgesign(c, foot, p2, p0);
    if (bits == 1 || bits == 2) {
        spherecontact(q, foot, face);
        return true;
    }
    // Each edge is measured from the centre the one before left.
    bool hit = firstedge && sphereedge(q, p0, p1, face);
    hit = sphereedge(q, p1, p2, face) || hit;
    hit = sphereedge(q, p2, p0, face) || hit;
    return hit;
}

// ---- the swept segment ----

// Both ends clearly on one side of the triangle's plane (c its unscaled
// normal): the segment cannot cut it. The margin lies far above rounding,
// so every segment the exact test below could find still reaches it.
inline bool bothsides(vec3 s, vec3 e, vec3 p0, vec3 c)
{
    const vec3 ds = sub(s, p0), de = sub(e, p0);
    const float a = dot(ds, c), b = dot(de, c);
    const float scale = (std::fabs(ds.x) + std::fabs(ds.y) + std::fabs(ds.z) + std::fabs(de.x) + std::fabs(de.y) +
                         std::fabs(de.z)) *
                        (std::fabs(c.x) + std::fabs(c.y) + std::fabs(c.z));
    const float margin = scale * 1.0e-3f;
    return (a > margin && b > margin) || (a < -margin && b < -margin);
}

bool cylindertriangle(kq_tscn3dcol3dcb &q, vec3 p0, vec3 p1, vec3 p2, bool doubleside, bool firstedge, int face)
{
    const vec3 s = {q.x, q.y, q.z};
    const vec3 e = {*q.resultx, *q.resulty, *q.resultz};
    const vec3 c = cross(sub(p1, p0), sub(p2, p1));
    if (bothsides(s, e, p0, c))
        return false;
    const vec3 n = unit(c);
    const float side = dot(sub(s, p0), n);
    if (q.id != 0 && !doubleside && !(side > 0.0f))
        return false;
    const vec3 direction = sub(e, s);
    const float den = dot(n, direction);
    if (den == 0.0f)
        return false;
    const float t = -side / den;
    if (!(t >= 0.0f && t <= 1.0f))
        return false;
    const vec3 h = at(s, t, direction);
    int bits = edgesign(s, h, p0, p1) | edgesign(s, h, p1, p2);
    if (bits == 3)
        return false;
    bits |= edgesign(s, h, p2, p0);
    if (bits != 1 && bits != 2) {
        const float r = q.radius;
        if (!(r > 0.0f))
            return false;
        if (!((firstedge && distsegment(h, p0, p1) < r) || distsegment(h, p1, p2) < r || distsegment(h, p2, p0) < r))
            return false;
    }
    // The end moves to the contact, so later triangles must cut nearer.
    const vec3 normal = doubleside ? unit(sub(s, h)) : n;
    *q.resultx = h.x;
    *q.resulty = h.y;
    *q.resultz = h.z;
    *q.normx = normal.x;
    *q.normy = normal.y;
    *q.normz = normal.z;
    *q.obj3dindex = obj3dindex(q);
    *q.faceindex = face;
    q.flag = 1;
    return true;
}

// ---- faces and objects ----

enum class shape { sphere, cylinder };

// The fan (c0, ck+1, ck+2) of one face; the profiler counts its triangles
// and once more each that gave no contact.
template <shape S, form F> void testface(kq_tscn3dcol3dcb &q, const kq_tobj3d &o, int face)
{
    const kq_tobj3dface &f = o.face[face];
    const kq_tvector3 *points = facepoints<F>(o);
    if (points == nullptr || !facecorners(o, f))
        return;
    const int n = f.nbpoint;
    const int first = f.firstpointface;
    const bool doubleside = (f.flags & kq_obj3d_faceflagdoubleside) != 0;
    int missed = 0;
    vec3 p0, p1, p2;
    const bool havefirst = corner<F>(o, points, first, &p0);
    bool have1 = corner<F>(o, points, first + 1, &p1);
    for (int k = 0; k < n - 2; k++) {
        const bool have2 = corner<F>(o, points, first + k + 2, &p2);
        bool hit = false;
        if (havefirst && have1 && have2) {
            if constexpr (S == shape::sphere)
                hit = spheretriangle(q, p0, p1, p2, doubleside, k == 0, face);
            else
                hit = cylindertriangle(q, p0, p1, p2, doubleside, k == 0, face);
        }
        missed += hit ? 0 : 1;
        p1 = p2;
        have1 = have2;
    }
    kq_profile_addelementcount(kq_profile_elementnbcolprimitive, n - 2 + missed);
}

// The bounding-sphere prefilter against the current centre or segment.
template <shape S, form F> bool reaches(const kq_tscn3dcol3dcb &q, const kq_tobj3d &o)
{
    const vec3 centre = spherecentre<F>(o);
    const float reach = q.radius + o.sphere;
    if constexpr (S == shape::sphere) {
        const vec3 d = sub(centre, {q.x, q.y, q.z});
        return dot(d, d) <= reach * reach;
    } else {
        return distsegment(centre, {q.x, q.y, q.z}, {*q.resultx, *q.resulty, *q.resultz}) <= reach;
    }
}

// A face octree item as a face of the context's object; -1 for anything
// else.
int itemface(const kq_tscn3dcol3dcb &q, const void *item)
{
    const kq_tobj3d *o = q.obj3d;
    if (o == nullptr || o->face == nullptr || item == nullptr)
        return -1;
    const std::less<const void *> before;
    if (before(item, o->face) || !before(item, o->face + o->nbface))
        return -1;
    const auto offset = static_cast<const char *>(item) - reinterpret_cast<const char *>(o->face);
    if (offset % static_cast<long>(sizeof(kq_tobj3dface)) != 0)
        return -1;
    return static_cast<int>(offset / static_cast<long>(sizeof(kq_tobj3dface)));
}

// An object octree item as one of the context scene's objects; null for
// anything else.
kq_tobj3d *itemobj3d(const kq_tscn3dcol3dcb &q, void *item)
{
    const kq_tscn3d *s = q.scn3d;
    if (s == nullptr || s->obj3d == nullptr || item == nullptr)
        return nullptr;
    const std::less<const void *> before;
    if (before(item, s->obj3d) || !before(item, s->obj3d + s->nbobj3d))
        return nullptr;
    const auto offset = static_cast<const char *>(item) - reinterpret_cast<const char *>(s->obj3d);
    return offset % static_cast<long>(sizeof(kq_tobj3d)) == 0 ? static_cast<kq_tobj3d *>(item) : nullptr;
}

template <shape S> int32_t facecallback(void *item)
{
    kq_tscn3dcol3dcb &q = ptr_tscn3dcol3dcb;
    const int face = itemface(q, item);
    if (face >= 0 && selectedface(q.obj3d->face[face], q.id))
        testface<S, form::src>(q, *q.obj3d, face);
    return 0;
}

// Every selected face of the context's object: through its face octree in
// the "src" forms when it has nodes.
template <shape S, form F> void testobj3dfaces(kq_tscn3dcol3dcb &q, kq_tobj3d &o)
{
    if constexpr (F == form::src) {
        if (o.octree.nbnode > 0) {
            kq_octree_test(&o.octree,
                           S == shape::sphere ? kq_scn3d_testcol3dspheresrccbk : kq_scn3d_testcol3dcylindersrccbk,
                           nullptr);
            return;
        }
    }
    for (int face = 0; o.face != nullptr && face < o.nbface; face++)
        if (selectedface(o.face[face], q.id))
            testface<S, F>(q, o, face);
}

// Object index -1: every object, each with the flag cleared first; any
// other: that object's one face. 1 when any contact was found.
template <shape S, form F> int testobjects(kq_tscn3dcol3dcb &q, int wanted, int wantedface)
{
    kq_tscn3d *s = q.scn3d;
    if (s == nullptr || s->obj3d == nullptr)
        return 0;
    int found = 0;
    if (wanted != -1) {
        if (wanted < 0 || wanted >= s->nbobj3d)
            return 0;
        kq_tobj3d &o = s->obj3d[wanted];
        if (o.face == nullptr || wantedface < 0 || wantedface >= o.nbface || !selectedobj3d(o, q.id) ||
            !selectedface(o.face[wantedface], q.id) || !reaches<S, F>(q, o))
            return 0;
        q.obj3d = &o;
        q.flag = 0;
        testface<S, F>(q, o, wantedface);
        return q.flag;
    }
    for (int i = 0; i < s->nbobj3d; i++) {
        kq_tobj3d &o = s->obj3d[i];
        if (!selectedobj3d(o, q.id) || !reaches<S, F>(q, o))
            continue;
        q.obj3d = &o;
        q.flag = 0;
        testobj3dfaces<S, F>(q, o);
        found |= q.flag;
    }
    return found;
}

// One portal object item: selected and in reach, its faces walked; the
// flag carries over from the objects before.
template <shape S> void portalobj3d(kq_tscn3dcol3dcb &q, kq_tobj3d *o)
{
    if (o == nullptr || !selectedobj3d(*o, q.id) || !reaches<S, form::src>(q, *o))
        return;
    const int32_t before = q.flag;
    q.obj3d = o;
    q.flag = 0;
    testobj3dfaces<S, form::src>(q, *o);
    if (q.flag != 0)
        *q.obj3dindex = obj3dindex(q);
    q.flag |= before;
}

int32_t spherenode(float posx, float posy, float posz, float sizex, float sizey, float sizez, float radius)
{
    const kq_tscn3dcol3dcb &q = ptr_tscn3dcol3dcb;
    const vec3 d = sub({q.x, q.y, q.z}, {posx, posy, posz});
    const float reach = radius + q.radius;
    if (!(reach * reach > dot(d, d)))
        return -1;
    if (!(sizex > std::fabs(d.x) - q.radius) || !(sizey > std::fabs(d.y) - q.radius) ||
        !(sizez > std::fabs(d.z) - q.radius))
        return -1;
    return 0;
}

// Both ends beyond one face of the grown box.
inline bool beyond(float s, float e, float centre, float size, float r)
{
    const float high = centre + size + r;
    const float low = centre - size - r;
    return (s > high && e > high) || (s < low && e < low);
}

int32_t segmentnode(float posx, float posy, float posz, float sizex, float sizey, float sizez, float radius)
{
    const kq_tscn3dcol3dcb &q = ptr_tscn3dcol3dcb;
    const vec3 s = {q.x, q.y, q.z};
    const vec3 e = {*q.resultx, *q.resulty, *q.resultz};
    const float r = q.radius;
    if (!(distsegment({posx, posy, posz}, s, e) < radius + r))
        return -1;
    if (beyond(s.x, e.x, posx, sizex, r) || beyond(s.y, e.y, posy, sizey, r) || beyond(s.z, e.z, posz, sizez, r))
        return -1;
    return 0;
}

// ---- the queries ----

// Stand-ins for outputs the caller did not give.
struct outputs {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    int32_t obj3d = -1, face = 0;
    float normx = 0.0f, normy = 0.0f, normz = 0.0f;
};

void fillcontext(kq_tscn3dcol3dcb &q, outputs &spare, kq_tscn3d *scn3d, int id, float x, float y, float z,
                 float radius, float *resultx, float *resulty, float *resultz, int32_t *obj3dindex,
                 int32_t *faceindex, float *normx, float *normy, float *normz)
{
    q.scn3d = scn3d;
    q.obj3d = nullptr;
    q.id = id;
    q.x = x;
    q.y = y;
    q.z = z;
    q.radius = radius;
    q.resultx = resultx != nullptr ? resultx : &spare.x;
    q.resulty = resulty != nullptr ? resulty : &spare.y;
    q.resultz = resultz != nullptr ? resultz : &spare.z;
    q.obj3dindex = obj3dindex != nullptr ? obj3dindex : &spare.obj3d;
    q.faceindex = faceindex != nullptr ? faceindex : &spare.face;
    q.normx = normx != nullptr ? normx : &spare.normx;
    q.normy = normy != nullptr ? normy : &spare.normy;
    q.normz = normz != nullptr ? normz : &spare.normz;
    q.flag = 0;
}

void publish(const kq_tscn3dcol3dcb &q, float x, float y, float z)
{
    kq_teng3dcol3dinfo *info = kq_col3dinfo_get();
    info->type = kq_col3d_typescene;
    info->obj3d = *q.obj3dindex;
    info->face = *q.faceindex;
    info->posx = x;
    info->posy = y;
    info->posz = z;
    info->normx = *q.normx;
    info->normy = *q.normy;
    info->normz = *q.normz;
}

// Walks a form; the portal's object octree only when it has nodes and
// every object is asked for.
template <shape S, form F> int run(kq_tscn3dcol3dcb &q, kq_toctree *octree)
{
    const int wanted = *q.obj3dindex;
    const int wantedface = *q.faceindex;
    if constexpr (F == form::src) {
        if (octree != nullptr && octree->nbnode > 0 && wanted == -1 && q.scn3d != nullptr) {
            q.flag = 0;
            kq_octree_test(octree,
                           S == shape::sphere ? kq_scn3d_portaltestcol3dspheresrccbk
                                              : kq_scn3d_portaltestcol3dcylindersrccbk,
                           nullptr);
            return q.flag;
        }
    }
    return testobjects<S, F>(q, wanted, wantedface);
}

template <form F>
int spherequery(kq_tscn3d *scn3d, kq_toctree *octree, int id, float x, float y, float z, float radius,
                float *resultx, float *resulty, float *resultz, int32_t *obj3dindex, int32_t *faceindex,
                float *normx, float *normy, float *normz)
{
    kq_profile_beginelementtime(kq_profile_elementcollision);
    kq_profile_addelementcount(kq_profile_elementnbcollision, 1);
    if (F == form::src && !(radius >= 1.0f))
        radius = 1.0f;
    kq_tscn3dcol3dcb local;
    kq_tscn3dcol3dcb &q = F == form::src ? ptr_tscn3dcol3dcb : local;
    outputs spare;
    fillcontext(q, spare, scn3d, id, x, y, z, radius, resultx, resulty, resultz, obj3dindex, faceindex, normx,
                normy, normz);
    *q.resultx = x;
    *q.resulty = y;
    *q.resultz = z;
    const int found = run<shape::sphere, F>(q, octree);
    // The touching point on the surface, below the pushed-out centre.
    if (found != 0)
        publish(q, q.x - radius * *q.normx, q.y - radius * *q.normy, q.z - radius * *q.normz);
    // Nothing survives the query: no stray callback reaches the caller's outputs.
    q = kq_tscn3dcol3dcb{};
    kq_profile_endelementtime(kq_profile_elementcollision);
    return found;
}

template <form F>
int cylinderquery(kq_tscn3d *scn3d, kq_toctree *octree, int id, float x, float y, float z, float radius,
                  float *endx, float *endy, float *endz, int32_t *obj3dindex, int32_t *faceindex, float *normx,
                  float *normy, float *normz)
{
    kq_profile_beginelementtime(kq_profile_elementcollision);
    kq_profile_addelementcount(kq_profile_elementnbcollision, 1);
    kq_tscn3dcol3dcb local;
    kq_tscn3dcol3dcb &q = F == form::src ? ptr_tscn3dcol3dcb : local;
    outputs spare;
    fillcontext(q, spare, scn3d, id, x, y, z, radius, endx, endy, endz, obj3dindex, faceindex, normx, normy,
                normz);
    const vec3 start = {x, y, z};
    const vec3 end = {*q.resultx, *q.resulty, *q.resultz};
    if (radius > 0.0f) {
        // Reach r past the end, so that a wall within r of it is found.
        const vec3 pushed = at(end, radius, unit(sub(end, start)));
        *q.resultx = pushed.x;
        *q.resulty = pushed.y;
        *q.resultz = pushed.z;
    }
    const int found = run<shape::cylinder, F>(q, octree);
    if (found != 0) {
        const vec3 contact = {*q.resultx, *q.resulty, *q.resultz};
        publish(q, contact.x, contact.y, contact.z);
        if (radius > 0.0f) {
            // A face hit from behind (id mask 0) has its normal away from
            // the start: pushing along it would end the body past the face.
            const vec3 normal = {*q.normx, *q.normy, *q.normz};
            const float side = dot(sub(start, contact), normal) < 0.0f ? -radius : radius;
            const vec3 off = at(contact, side, normal);
            *q.resultx = off.x;
            *q.resulty = off.y;
            *q.resultz = off.z;
        }
    } else {
        *q.resultx = end.x;
        *q.resulty = end.y;
        *q.resultz = end.z;
    }
    q = kq_tscn3dcol3dcb{};
    kq_profile_endelementtime(kq_profile_elementcollision);
    return found;
}

// ---- the face octree's measures ----

// Corner places of a face (source points + position): false when the face
// has no corners inside the arrays.
bool facebox(const kq_tobj3d &o, int face, vec3 *low, vec3 *high)
{
    if (o.face == nullptr || face < 0 || face >= o.nbface || o.pointsrc3d == nullptr)
        return false;
    const kq_tobj3dface &f = o.face[face];
    if (o.pointface == nullptr || f.nbpoint < 1 || f.firstpointface < 0 ||
        f.firstpointface > o.nbpointface - f.nbpoint)
        return false;
    for (int k = 0; k < f.nbpoint; k++) {
        vec3 p;
        if (!corner<form::src>(o, o.pointsrc3d, f.firstpointface + k, &p))
            return false;
        if (k == 0) {
            *low = p;
            *high = p;
            continue;
        }
        low->x = p.x < low->x ? p.x : low->x;
        low->y = p.y < low->y ? p.y : low->y;
        low->z = p.z < low->z ? p.z : low->z;
        high->x = p.x > high->x ? p.x : high->x;
        high->y = p.y > high->y ? p.y : high->y;
        high->z = p.z > high->z ? p.z : high->z;
    }
    return true;
}

// The face's largest distances from a centre per axis, when every corner
// lies within the half sizes; false as soon as one does not (the build asks
// this of every face from an id on, for every candidate box). A NaN place
// fits nothing.
bool facefits(const kq_tobj3d &o, int face, vec3 centre, vec3 size, vec3 *extent)
{
    const kq_tobj3dface &f = o.face[face];
    if (o.pointface == nullptr || f.nbpoint < 1 || f.firstpointface < 0 ||
        f.firstpointface > o.nbpointface - f.nbpoint)
        return false;
    vec3 e = {0.0f, 0.0f, 0.0f};
    for (int k = 0; k < f.nbpoint; k++) {
        vec3 p;
        if (!corner<form::src>(o, o.pointsrc3d, f.firstpointface + k, &p))
            return false;
        const vec3 d = {std::fabs(p.x - centre.x), std::fabs(p.y - centre.y), std::fabs(p.z - centre.z)};
        if (!(d.x <= size.x) || !(d.y <= size.y) || !(d.z <= size.z))
            return false;
        e.x = d.x > e.x ? d.x : e.x;
        e.y = d.y > e.y ? d.y : e.y;
        e.z = d.z > e.z ? d.z : e.z;
    }
    *extent = e;
    return true;
}

} // namespace

void kq_scn3d_calculatesphere(kq_tscn3d *scn3d, float *x, float *y, float *z, float *radius)
{
    float minx = 0.0f, maxx = 0.0f, miny = 0.0f, maxy = 0.0f, minz = 0.0f, maxz = 0.0f;
    if (scn3d != nullptr)
        kq_scn3d_calculatebox(scn3d, &minx, &maxx, &miny, &maxy, &minz, &maxz);
    const vec3 half = {(maxx - minx) * 0.5f, (maxy - miny) * 0.5f, (maxz - minz) * 0.5f};
    if (x != nullptr)
        *x = (minx + maxx) * 0.5f;
    if (y != nullptr)
        *y = (miny + maxy) * 0.5f;
    if (z != nullptr)
        *z = (minz + maxz) * 0.5f;
    if (radius != nullptr)
        *radius = kq_driver_sqrt(dot(half, half));
}

int kq_scn3d_testcol3dspheredst(kq_tscn3d *scn3d, int id, float x, float y, float z, float radius, float *resultx,
                                float *resulty, float *resultz, int32_t *obj3dindex, int32_t *faceindex,
                                float *normx, float *normy, float *normz)
{
    return spherequery<form::dst>(scn3d, nullptr, id, x, y, z, radius, resultx, resulty, resultz, obj3dindex,
                                  faceindex, normx, normy, normz);
}

int kq_scn3d_testcol3dspheresrc(kq_tscn3d *scn3d, int id, float x, float y, float z, float radius, float *resultx,
                                float *resulty, float *resultz, int32_t *obj3dindex, int32_t *faceindex,
                                float *normx, float *normy, float *normz)
{
    return spherequery<form::src>(scn3d, nullptr, id, x, y, z, radius, resultx, resulty, resultz, obj3dindex,
                                  faceindex, normx, normy, normz);
}

int kq_scn3d_portaltestcol3dspheresrc(kq_tscn3d *scn3d, kq_toctree *octree, int id, float x, float y, float z,
                                      float radius, float *resultx, float *resulty, float *resultz,
                                      int32_t *obj3dindex, int32_t *faceindex, float *normx, float *normy,
                                      float *normz)
{
    return spherequery<form::src>(scn3d, octree, id, x, y, z, radius, resultx, resulty, resultz, obj3dindex,
                                  faceindex, normx, normy, normz);
}

int kq_scn3d_testcol3dcylinderdst(kq_tscn3d *scn3d, int id, float x, float y, float z, float radius, float *endx,
                                  float *endy, float *endz, int32_t *obj3dindex, int32_t *faceindex, float *normx,
                                  float *normy, float *normz)
{
    return cylinderquery<form::dst>(scn3d, nullptr, id, x, y, z, radius, endx, endy, endz, obj3dindex, faceindex,
                                    normx, normy, normz);
}

int kq_scn3d_testcol3dcylindersrc(kq_tscn3d *scn3d, int id, float x, float y, float z, float radius, float *endx,
                                  float *endy, float *endz, int32_t *obj3dindex, int32_t *faceindex, float *normx,
                                  float *normy, float *normz)
{
    return cylinderquery<form::src>(scn3d, nullptr, id, x, y, z, radius, endx, endy, endz, obj3dindex, faceindex,
                                    normx, normy, normz);
}

int kq_scn3d_portaltestcol3dcylindersrc(kq_tscn3d *scn3d, kq_toctree *octree, int id, float x, float y, float z,
                                        float radius, float *endx, float *endy, float *endz, int32_t *obj3dindex,
                                        int32_t *faceindex, float *normx, float *normy, float *normz)
{
    return cylinderquery<form::src>(scn3d, octree, id, x, y, z, radius, endx, endy, endz, obj3dindex, faceindex,
                                    normx, normy, normz);
}

int32_t kq_scn3d_testcol3dspheresrccbk(float posx, float posy, float posz, float sizex, float sizey, float sizez,
                                       float radius, void *item, void *)
{
    if (item == nullptr)
        return spherenode(posx, posy, posz, sizex, sizey, sizez, radius);
    return facecallback<shape::sphere>(item);
}

int32_t kq_scn3d_portaltestcol3dspheresrccbk(float posx, float posy, float posz, float sizex, float sizey,
                                             float sizez, float radius, void *item, void *)
{
    if (item == nullptr)
        return spherenode(posx, posy, posz, sizex, sizey, sizez, radius);
    portalobj3d<shape::sphere>(ptr_tscn3dcol3dcb, itemobj3d(ptr_tscn3dcol3dcb, item));
    return 0;
}

int32_t kq_scn3d_testcol3dcylindersrccbk(float posx, float posy, float posz, float sizex, float sizey,
                                         float sizez, float radius, void *item, void *)
{
    if (item == nullptr)
        return segmentnode(posx, posy, posz, sizex, sizey, sizez, radius);
    return facecallback<shape::cylinder>(item);
}

int32_t kq_scn3d_portaltestcol3dcylindersrccbk(float posx, float posy, float posz, float sizex, float sizey,
                                               float sizez, float radius, void *item, void *)
{
    if (item == nullptr)
        return segmentnode(posx, posy, posz, sizex, sizey, sizez, radius);
    portalobj3d<shape::cylinder>(ptr_tscn3dcol3dcb, itemobj3d(ptr_tscn3dcol3dcb, item));
    return 0;
}

void *kq_scn3d_insertoctreecallback(float posx, float posy, float posz, float *sizex, float *sizey, float *sizez,
                                    float *radius, int32_t *index, void *obj3d, int mode)
{
    kq_tobj3d *o = static_cast<kq_tobj3d *>(obj3d);
    // The exclude query comes without slots: faces always fit some node.
    if (radius == nullptr || sizex == nullptr || sizey == nullptr || sizez == nullptr || index == nullptr ||
        o == nullptr || o->face == nullptr || o->pointsrc3d == nullptr)
        return nullptr;
    if (mode == kq_octree_callbackparamnode) {
        const vec3 centre = {posx, posy, posz};
        const vec3 size = {*sizex, *sizey, *sizez};
        for (int face = *index < 0 ? 0 : *index; face < o->nbface; face++) {
            vec3 e;
            if (!facefits(*o, face, centre, size, &e))
                continue;
            *sizex = e.x;
            *sizey = e.y;
            *sizez = e.z;
            *radius = kq_driver_sqrt(dot(e, e));
            *index = face;
            return &o->face[face];
        }
        return nullptr;
    }
    if (mode != kq_octree_callbackparamposition && mode != kq_octree_callbackparamsize)
        return nullptr;
    vec3 low, high;
    if (!facebox(*o, *index, &low, &high))
        return nullptr;
    if (mode == kq_octree_callbackparamposition) {
        *sizex = (low.x + high.x) * 0.5f;
        *sizey = (low.y + high.y) * 0.5f;
        *sizez = (low.z + high.z) * 0.5f;
    } else {
        const vec3 half = {(high.x - low.x) * 0.5f, (high.y - low.y) * 0.5f, (high.z - low.z) * 0.5f};
        *sizex = half.x;
        *sizey = half.y;
        *sizez = half.z;
        *radius = kq_driver_sqrt(dot(half, half));
    }
    return &o->face[*index];
}
