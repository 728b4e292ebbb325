/*
 * Draws flat shadows by projecting the faces of objects from a point light onto a plane and
 * sending each result to the renderer as a polygon. The setters store material, colour, render
 * mode and precision in one shared state, which is read while projecting, so they must be called
 * beforehand. Both projection calls open by setting the camera and shader and building a record of
 * light and plane. Each object then passes a sphere test, its faces are filtered, and the
 * remaining ones are projected corner by corner.
 */
#include "kq_shadow3d.h"

#include <cmath>

#include "kq_driver.h"
#include "kq_eng3d.h"
#include "kq_obj3d.h"
#include "kq_profile.h"
#include "kq_render.h"

// Initialized at compile time, so the setters can be used even from the constructors of other
// global objects.
constinit kq_tshadow3d ptr_tshadow3d{};

// ---- parameters ----

float kq_shadow3d_getprecision()
{
    return ptr_tshadow3d.precision;
}

void kq_shadow3d_setprecision(float precision)
{
    // A negative, too large or NaN value is ignored and the earlier one stays.
    if (precision >= 0.0f && precision < kq_shadow3d_precisionlimit)
        ptr_tshadow3d.precision = precision;
}

int kq_shadow3d_getcollisionid()
{
    return ptr_tshadow3d.collisionid;
}

void kq_shadow3d_setcollisionid(int id)
{
    ptr_tshadow3d.collisionid = id;
}

int kq_shadow3d_getmaterial()
{
    return ptr_tshadow3d.material;
}

void kq_shadow3d_setmaterial(int material)
{
    ptr_tshadow3d.material = material;
}

int kq_shadow3d_getrender()
{
    return ptr_tshadow3d.render;
}

void kq_shadow3d_setrender(int render)
{
    ptr_tshadow3d.render = render;
}

void kq_shadow3d_getcolor(int *alpha, int *red, int *green, int *blue)
{
    int *out[4] = {alpha, red, green, blue};
    const int32_t in[4] = {ptr_tshadow3d.alpha, ptr_tshadow3d.red, ptr_tshadow3d.green, ptr_tshadow3d.blue};
    // A caller may pass null for a component it does not need.
    for (int k = 0; k < 4; k++)
        if (out[k] != nullptr)
            *out[k] = in[k];
}

namespace {

// Holds a component within 0 to 255: -5 becomes 0 and 300 becomes 255.
inline int32_t clampcolor(int c)
{
    return c < 0 ? 0 : c > 255 ? 255 : c;
}

} // namespace

void kq_shadow3d_setcolor(int alpha, int red, int green, int blue)
{
    ptr_tshadow3d.alpha = clampcolor(alpha);
    ptr_tshadow3d.red = clampcolor(red);
    ptr_tshadow3d.green = clampcolor(green);
    ptr_tshadow3d.blue = clampcolor(blue);
}

// ---- projections ----

namespace {

inline kq_tvector3 sub(const kq_tvector3 &a, const kq_tvector3 &b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

inline float dot(const kq_tvector3 &a, const kq_tvector3 &b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

inline kq_tvector3 cross(const kq_tvector3 &a, const kq_tvector3 &b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// The light and plane of one call, and the camera its visibility test uses.
struct projection {
    float camerax, cameray, cameraz;
    // Borrowed from the caller, so a projection must not outlive the call that made it.
    const kq_tmatrix *matrix;
    kq_tvector3 plane, normal, light;
    // Reach of the light, which limits both how far an object and how far the plane point may lie
    // from it.
    float radius;
    float distance; // L: n . (plane point - light)
};

// Where an object's points are read: the array, plus an offset (the
// object's position for source points, nothing for camera-frame ones).
struct castpoints {
    const kq_tvector3 *point;
    kq_tvector3 offset;
    // Indices are not checked here; soundcorners must have accepted the face first.
    kq_tvector3 at(int i) const
    {
        return {point[i].x + offset.x, point[i].y + offset.y, point[i].z + offset.z};
    }
};

// The sphere test of the object centred at s of radius r.
bool objectcasts(const projection &p, const kq_tvector3 &s, float r)
{
    const kq_tvector3 ls = sub(s, p.light);
    const float reach = p.radius + r;
    // Squares are compared to avoid a root: with radius 10 and r 2, the centre must be nearer than
    // 12. Written as a negated "less than", the test also rejects NaN.
    if (!(dot(ls, ls) < reach * reach))
        return false;
    const kq_tvector3 lp = sub(p.plane, p.light);
    // The distance is to the given plane point, not to the nearest spot on the plane, so the
    // choice of that point affects the result.
    if (!(dot(lp, lp) < p.radius * p.radius))
        return false;
    const float m = dot(p.normal, ls);
    if (m == 0.0f)
        return false;
    // The ray from the light through the centre meets the plane at t times the centre's offset:
    // distance 10 and m 4 give 2.5. A t of 1 or less means that the centre is on or beyond the
    // plane, or that the plane is not on its side of the light.
    const float t = p.distance / m;
    if (!(t > 1.0f))
        return false;
    // The shadow grows with t, so the visibility test uses a sphere at the projected centre, twice
    // the scaled radius: r 2 and t 2.5 give 10.
    const int seen = kq_eng3d_checkspherevisibility(p.camerax, p.cameray, p.cameraz, p.matrix, p.light.x + ls.x * t,
                                                    p.light.y + ls.y * t, p.light.z + ls.z * t, 2.0f * r * t);
    return (seen & kq_eng3d_visible) != 0;
}

// The face's corners as the object holds them, as the face pass takes
// them: a damaged record (corners past the corner array, a point index
// outside the points) casts nothing rather than read past the arrays.
bool soundcorners(const kq_tobj3d &o, const kq_tobj3dface &f)
{
    if (kq_obj3d_facecorners(&o, f) < f.nbpoint)
        return false;
    const kq_tobj3dpointface *corner = o.pointface + f.firstpointface;
    for (int k = 0; k < f.nbpoint; k++)
        if (corner[k].point < 0 || corner[k].point >= o.nbpoint)
            return false;
    return true;
}

// A single-sided face casts when one of its fan triangles faces the light.
bool facesthelight(const projection &p, const castpoints &c, const kq_tobj3d &o, const kq_tobj3dface &f)
{
    if (f.nbpoint < 3)
        return false;
    const kq_tobj3dpointface *corner = o.pointface + f.firstpointface;
    const kq_tvector3 p0 = c.at(corner[0].point);
    const kq_tvector3 tolight = sub(p.light, p0);
    // The fan shares corner 0, so a quad is tested as 0,1,2 and 0,2,3. One lit triangle is enough,
    // which matters for faces that are not flat.
    for (int k = 0; k + 2 < f.nbpoint; k++) {
        const kq_tvector3 p1 = c.at(corner[k + 1].point), p2 = c.at(corner[k + 2].point);
        // The order of the edges fixes the front side: corners (0,0,0), (1,0,0), (1,1,0) give a
        // normal along +z, so a light at positive z passes. A triangle without area gives zero and
        // does not count.
        if (dot(cross(sub(p1, p0), sub(p2, p1)), tolight) > 0.0f)
            return true;
    }
    return false;
}

// The texture base of a coordinate: c less its integer part's low byte, so
// the shadow repeats every 256 units. fmod of the truncation is that byte
// for every int and stays defined beyond.
inline float texturebase(float c)
{
    // For 300.5 the low byte is 44 and the base 256.5; for -10.25 it is -10, raised to 246, and
    // the base is -256.25. The coordinate less its base is then a whole number from 0 to 255.
    float low = std::fmod(std::trunc(c), 256.0f);
    if (low < 0.0f)
        low += 256.0f;
    return c - low;
}

// The two coordinates of a projected point that map the texture, chosen by
// the normal's largest component.
inline void texturepair(const kq_tvector3 &n, const kq_tvector3 &q, float &u, float &v)
{
    // Dropping the normal's dominant axis keeps the mapping from collapsing to a line. The
    // comparisons are strict, so ties such as (1,1,0) fall through to x and z.
    const float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
    if (ax > ay && ax > az)
        u = q.z, v = q.y;
    else if (az > ax && az > ay)
        u = q.x, v = q.y;
    else
        u = q.x, v = q.z;
}

// Sends one polygon to the renderer, with white vertices since the colour was already given to the
// shader. Corners whose ray does not reach the plane at or past the corner are left out, so fewer
// vertices than corners may be sent. The face must have passed soundcorners.
void castface(const projection &p, const castpoints &c, const kq_tobj3d &o, const kq_tobj3dface &f)
{
    const float precision = ptr_tshadow3d.precision;
    const kq_tobj3dpointface *corner = o.pointface + f.firstpointface;
    bool first = true;
    float baseu = 0.0f, basev = 0.0f;
    kq_render_begin(kq_render_modeoneside);
    for (int k = 0; k < f.nbpoint; k++) {
        const kq_tvector3 d = sub(c.at(corner[k].point), p.light);
        const float v = dot(p.normal, d);
        // The ray runs parallel to the plane, so there is no meeting point and the division below
        // would have a zero divisor.
        if (v == 0.0f)
            continue;
        // With the light 10 above a plane whose normal is (0,1,0), distance is -10. A corner 6
        // above the plane and 2 aside in x has v = -4, so s is 2.5 and its shadow lands 5 aside.
        // At s = 1 the corner lies on the plane itself.
        const float s = p.distance / v;
        if (s < 1.0f)
            continue;
        // The precision lifts the shadow off the plane along the normal; at the same depth the two
        // surfaces would compete in the depth test.
        const kq_tvector3 q = {p.light.x + d.x * s + p.normal.x * precision,
                               p.light.y + d.y * s + p.normal.y * precision,
                               p.light.z + d.z * s + p.normal.z * precision};
        float tu, tv;
        texturepair(p.normal, q, tu, tv);
        // The base comes from the first corner sent and serves the whole face, because a base for
        // each corner would tear the texture between them.
        if (first) {
            baseu = texturebase(tu);
            basev = texturebase(tv);
            first = false;
        }
        kq_render_vertex(q.x, q.y, q.z, 255.0f, 255.0f, 255.0f, 255.0f);
        kq_render_mapchannel(tu - baseu, tv - basev);
    }
    kq_render_end();
}

// The sphere test comes first, so an object out of reach costs no work on its faces.
void castobject(const projection &p, const castpoints &c, const kq_tobj3d &o, const kq_tvector3 &centre)
{
    if (!objectcasts(p, centre, o.sphere))
        return;
    // Missing arrays matter only when there are faces to read; without faces the loop below does
    // nothing.
    if (o.nbface > 0 && (c.point == nullptr || o.pointface == nullptr))
        return;
    for (int i = 0; i < o.nbface; i++) {
        const kq_tobj3dface &f = o.face[i];
        // Blended faces cast no shadow, and the record check must precede any read of a corner.
        if ((f.flags & kq_obj3d_faceflagblend) != 0 || !soundcorners(o, f))
            continue;
        // A face counts once here and once more below if it is drawn.
        kq_profile_addelementcount(kq_profile_elementshadowprimitive, 1);
        if ((f.flags & kq_obj3d_faceflagdoubleside) == 0 && !facesthelight(p, c, o, f))
            continue;
        kq_profile_addelementcount(kq_profile_elementshadowprimitive, 1);
        castface(p, c, o, f);
    }
}

// The shared opening of both projections: camera, shadow channel, the
// normal made unit length and the light's distance to the plane.
projection open(float camerax, float cameray, float cameraz, const kq_tmatrix *matrix, float planex, float planey,
                float planez, float normalx, float normaly, float normalz, float lightx, float lighty, float lightz,
                float radius)
{
    // Camera and shader are set once for all the faces that follow, so this must run before the
    // first polygon is begun.
    kq_render_camera(camerax, cameray, cameraz, matrix);
    kq_render_shader(0, ptr_tshadow3d.material, ptr_tshadow3d.alpha, ptr_tshadow3d.red, ptr_tshadow3d.green,
                     ptr_tshadow3d.blue, ptr_tshadow3d.render);
    projection p{camerax, cameray, cameraz, matrix, {planex, planey, planez}, {normalx, normaly, normalz},
                 {lightx, lighty, lightz}, radius, 0.0f};
    // Unit length makes the precision a true distance: (0,3,4) becomes (0,0.6,0.8). A zero normal
    // is left as it is, and objectcasts then rejects every object because its m is 0.
    const float length = kq_driver_sqrt(dot(p.normal, p.normal));
    if (length != 0.0f)
        p.normal = {p.normal.x / length, p.normal.y / length, p.normal.z / length};
    // Computed after the normal is scaled, since s and t divide this by products with the same
    // normal. It is negative when the normal points to the light's side of the plane.
    p.distance = dot(p.normal, sub(p.plane, p.light));
    return p;
}

} // namespace

// Projects every object of the scene that is not hidden. The plane and light must be in the same
// frame as the dst points, as they are combined without any transformation.
void kq_shadow3d_projectdst(float camerax, float cameray, float cameraz, const kq_tmatrix *matrix, kq_tscn3d *scn3d,
                            float planex, float planey, float planez, float normalx, float normaly, float normalz,
                            float lightx, float lighty, float lightz, float radius)
{
    kq_profile_beginelementtime(kq_profile_elementshadow);
    // An empty scene may have a null object array; the camera and shader are still set in that
    // case.
    if (scn3d != nullptr && matrix != nullptr && (scn3d->nbobj3d <= 0 || scn3d->obj3d != nullptr)) {
        const projection p = open(camerax, cameray, cameraz, matrix, planex, planey, planez, normalx, normaly,
                                  normalz, lightx, lighty, lightz, radius);
        for (int i = 0; i < scn3d->nbobj3d; i++) {
            const kq_tobj3d &o = scn3d->obj3d[i];
            if ((o.flags & kq_obj3d_flaghidden) != 0)
                continue;
            // The sphere's centre is stored relative to the object's position, while the dst
            // points already include it and get a zero offset.
            const kq_tvector3 centre = {o.posdstx + o.sphereposdstx, o.posdsty + o.sphereposdsty,
                                        o.posdstz + o.sphereposdstz};
            castobject(p, {o.pointdst3d, {0.0f, 0.0f, 0.0f}}, o, centre);
        }
    }
    kq_profile_endelementtime(kq_profile_elementshadow);
}

// Projects the single object at index. Its source points are only moved by its position, with no
// rotation applied, and the hidden flag is not consulted, so that choice is the caller's.
void kq_shadow3d_projectsrc(float camerax, float cameray, float cameraz, const kq_tmatrix *matrix, int index,
                            kq_tscn3d *scn3d, float planex, float planey, float planez, float normalx, float normaly,
                            float normalz, float lightx, float lighty, float lightz, float radius)
{
    kq_profile_beginelementtime(kq_profile_elementshadow);
    // An index out of range draws nothing, and because the test wraps the work instead of
    // returning, the profile timer is still closed.
    if (scn3d != nullptr && matrix != nullptr && scn3d->obj3d != nullptr && index >= 0 && index < scn3d->nbobj3d) {
        const projection p = open(camerax, cameray, cameraz, matrix, planex, planey, planez, normalx, normaly,
                                  normalz, lightx, lighty, lightz, radius);
        const kq_tobj3d &o = scn3d->obj3d[index];
        const kq_tvector3 position = {o.posx, o.posy, o.posz};
        const kq_tvector3 centre = {o.posx + o.sphereposx, o.posy + o.sphereposy, o.posz + o.sphereposz};
        castobject(p, {o.pointsrc3d, position}, o, centre);
    }
    kq_profile_endelementtime(kq_profile_elementshadow);
}
