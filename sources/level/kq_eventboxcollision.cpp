/*
 * Answers whether a moving point or sphere meets an event box, and for solid boxes where the
 * sphere should end up instead. Boxes with collision id 0 go through the plain yes-or-no test; the
 * other two tests take boxes whose id shares a bit with the mask. Each test first rejects by
 * distance from the centre, then treats a box-type volume in a frame turned with it, where its
 * sides follow the axes. Results are turned back to world space, and solid hits are also written
 * to the shared collision record. The moving-sphere test ends by running the resting-sphere test
 * on its shortened end.
 */
#include "kq_eventbox.h"

#include <cstdint>

#include "kq_col3dinfo.h"
#include "kq_driver.h"
#include "kq_math.h"
#include "kq_profile.h"

namespace {

struct vec {
    float x, y, z;
};

vec add(vec a, vec b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

vec sub(vec a, vec b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

vec at(vec a, float s, vec d)
{
    return {a.x + s * d.x, a.y + s * d.y, a.z + s * d.z};
}

float dist(vec a, vec b)
{
    return kq_math_getdistpoint(a.x, a.y, a.z, b.x, b.y, b.z);
}

// The direction from b to a, or (1, 0, 0) when they coincide.
vec direction(vec a, vec b)
{
    const vec d = sub(a, b);
    const float l = kq_driver_sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    if (l == 0.0f)
        return {1.0f, 0.0f, 0.0f};
    return {d.x / l, d.y / l, d.z / l};
}

// The projection overwrites the coordinates it is given; p is a by-value copy, so the caller's
// point is untouched.
vec nearestonsegment(vec p, vec a, vec b)
{
    kq_math_projectpointtosegment(&p.x, &p.y, &p.z, a.x, a.y, a.z, b.x, b.y, b.z);
    return p;
}

// Negation through unsigned arithmetic, since negating the smallest int32_t directly would
// overflow. 2048 becomes -2048, and the smallest value maps to itself.
int negate(int32_t a)
{
    return static_cast<int32_t>(0u - static_cast<uint32_t>(a));
}

vec rotate(vec v, int ax, int ay, int az)
{
    vec r;
    kq_math_rotatepoint3d(v.x, v.y, v.z, ax, ay, az, &r.x, &r.y, &r.z);
    return r;
}

vec centre(const kq_teventbox *box)
{
    return {box->posx, box->posy, box->posz};
}

vec half(const kq_teventbox *box)
{
    return {box->sizex, box->sizey, box->sizez};
}

// Turns p about the box's centre and adds the centre back. Coordinates in the box frame are
// therefore still centred on the box's position, not on the origin, and the sides lie at centre
// plus or minus half size.
vec tobox(const kq_teventbox *box, vec p)
{
    const vec c = centre(box);
    return add(c, rotate(sub(p, c), negate(box->angx), negate(box->angy), negate(box->angz)));
}

vec toworld(const kq_teventbox *box, vec q)
{
    const vec c = centre(box);
    return add(c, rotate(sub(q, c), box->angx, box->angy, box->angz));
}

// For normals: a direction is only rotated, as moving it by the centre the way toworld does would
// spoil it.
vec turn(const kq_teventbox *box, vec m)
{
    return rotate(m, box->angx, box->angy, box->angz);
}

// Times the tests under "Collision" until the scope ends.
struct timing {
    // The destructor ends the measurement on every return path. Copying is deleted because a copy
    // would end it a second time.
    timing() { kq_profile_beginelementtime(kq_profile_elementcollision); }
    ~timing() { kq_profile_endelementtime(kq_profile_elementcollision); }
    timing(const timing &) = delete;
    timing &operator=(const timing &) = delete;
};

// Id 2 with mask 6 shares bit 2 and is solid; id 1 with mask 6 is not. Id 0 shares no bit with any
// mask, so trigger boxes never stop anything here.
bool solid(const kq_teventbox *box, int mask)
{
    return box != nullptr && (box->flags & kq_eventbox_flagenabled) != 0 &&
           (static_cast<uint32_t>(mask) & static_cast<uint32_t>(box->collisionid)) != 0;
}

// There is one record for the caller to read after a hit, and a later hit overwrites it. Contact
// and normal must already be in world space.
void publish(const kq_teventbox *box, vec contact, vec normal)
{
    kq_teng3dcol3dinfo *info = kq_col3dinfo_get();
    info->type = kq_col3d_typeeventbox;
    info->sector = box->currentsector;
    info->posx = contact.x;
    info->posy = contact.y;
    info->posz = contact.z;
    info->normx = normal.x;
    info->normy = normal.y;
    info->normz = normal.z;
}

void store(vec v, float *x, float *y, float *z)
{
    *x = v.x;
    *y = v.y;
    *z = v.z;
}

// Corner signs: bit 0 x, bit 1 y, bit 2 z, set for +.
struct edge {
    int from, to;
};
// Corner numbers as in corner(): the two ends of an edge differ in exactly one bit, the axis the
// edge runs along. Corner 5 (binary 101) is +x, -y, +z.
constexpr edge kq_eventbox_edges[12] = {{0, 1}, {1, 3}, {3, 2}, {2, 0}, {4, 5}, {5, 7},
                                        {7, 6}, {6, 4}, {0, 4}, {1, 5}, {3, 7}, {2, 6}};

vec corner(vec c, vec h, int signs)
{
    return {(signs & 1) != 0 ? c.x + h.x : c.x - h.x, (signs & 2) != 0 ? c.y + h.y : c.y - h.y,
            (signs & 4) != 0 ? c.z + h.z : c.z - h.z};
}

// Axis 0 x, 1 y, 2 z; side -1 or 1; the two axes whose coordinates must lie inside.
struct face {
    int axis, side, u, v;
};
// The order counts: pushout and cutback go through the faces in turn, and each hit changes the
// point the next face is tested with.
constexpr face kq_eventbox_faces[6] = {{0, -1, 1, 2}, {0, 1, 1, 2}, {2, -1, 0, 1},
                                       {2, 1, 0, 1},  {1, -1, 0, 2}, {1, 1, 0, 2}};

// Returns a reference into v, so planepoint and facenormal can write through it. An axis other
// than 0 or 1 means z.
float &coord(vec &v, int axis)
{
    return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

vec planepoint(vec c, vec h, const face &f)
{
    vec p = c;
    coord(p, f.axis) = f.side < 0 ? coord(c, f.axis) - coord(h, f.axis) : coord(c, f.axis) + coord(h, f.axis);
    return p;
}

vec facenormal(const face &f)
{
    vec n = {0.0f, 0.0f, 0.0f};
    coord(n, f.axis) = static_cast<float>(f.side);
    return n;
}

// The bounds themselves are outside, so a point exactly on a face's border does not count as in
// the face. With a half size of 0 nothing is inside.
bool strictlyinside(vec q, vec c, vec h, int axis)
{
    const float v = coord(q, axis);
    return v > coord(c, axis) - coord(h, axis) && v < coord(c, axis) + coord(h, axis);
}

bool inface(vec q, vec c, vec h, const face &f)
{
    return strictlyinside(q, c, h, f.u) && strictlyinside(q, c, h, f.v);
}

// Bounds included and widened by r: centre 10, half 2 and r 1 accept 7 to 13.
bool withinbounds(float q, float c, float h, float r)
{
    return c - h - r <= q && q <= c + h + r;
}

// Pushes the box-frame centre p out of the edges, then the faces; the last
// contact and normal on a hit.
bool pushout(const kq_teventbox *box, float r, vec &p, vec &n, vec &contact)
{
    const vec c = centre(box);
    const vec h = half(box);
    bool hit = false;
    for (const edge &e : kq_eventbox_edges) {
        const vec q = nearestonsegment(p, corner(c, h, e.from), corner(c, h, e.to));
        if (r > dist(q, p)) {
            const vec m = direction(p, q);
            // p moves at once, so the following edges and faces see the corrected centre, and the
            // last one to hit sets normal and contact.
            p = at(q, r, m);
            n = m;
            contact = q;
            hit = true;
        }
    }
    for (const face &f : kq_eventbox_faces) {
        const vec o = planepoint(c, h, f);
        const vec normal = facenormal(f);
        vec q = p;
        kq_math_projectpointtoplane(&q.x, &q.y, &q.z, o.x, o.y, o.z, normal.x, normal.y, normal.z);
        if (r > dist(q, p) && inface(q, c, h, f)) {
            // Always towards the outer side, even when p lay inside. With centre 0, halves 10 and
            // r 2, a centre at (9, 0, 0) is 1 from the +x face and goes to (12, 0, 0), with
            // contact (10, 0, 0).
            p = at(q, r, normal);
            n = normal;
            contact = q;
            hit = true;
        }
    }
    return hit;
}

// Cuts the box-frame end e back to the last face the move from s crosses.
bool cutback(const kq_teventbox *box, vec s, vec &e, vec &n)
{
    const vec c = centre(box);
    const vec h = half(box);
    bool hit = false;
    for (const face &f : kq_eventbox_faces) {
        const vec o = planepoint(c, h, f);
        const vec normal = facenormal(f);
        vec k = e;
        const float t = kq_math_projectlinetoplane(s.x, s.y, s.z, &k.x, &k.y, &k.z, o.x, o.y, o.z, normal.x,
                                                   normal.y, normal.z);
        if (t > 0.0f && t < 1.0f && inface(k, c, h, f)) {
            // The shortened end is used for the remaining faces, so a later hit lies nearer to s.
            // A move from x 20 to -20 through halves of 10 is cut at -10 by the first face, then
            // at 10 by the second, the side it entered.
            e = k;
            n = normal;
            hit = true;
        }
    }
    return hit;
}

// The normal callers receive when nothing was hit, and the starting value before a box is tested.
constexpr vec kq_eventbox_entrynormal = {0.0f, -1.0f, 0.0f};

} // namespace

int kq_eventbox_test(kq_teventbox *box, float x1, float y1, float z1, float x2, float y2, float z2, float r)
{
    if (box == nullptr || (box->flags & kq_eventbox_flagenabled) == 0 || box->collisionid != 0)
        return 0;
    kq_profile_addelementcount(kq_profile_elementnbcollision, 1);
    const timing scope;
    const vec c = centre(box);
    const float d = kq_math_getdistpointsegment(c.x, c.y, c.z, x1, y1, z1, x2, y2, z2);
    if (box->type == kq_eventboxtype_box) {
        if (d > box->radius)
            return 0;
        // Takes the point of the segment nearest the centre and checks it against the box widened
        // by r. Halves 10, r 2 and a segment along x at height 11 give the point (0, 11, 0), and
        // 11 <= 12 is a hit.
        const vec q = nearestonsegment(c, tobox(box, {x1, y1, z1}), tobox(box, {x2, y2, z2}));
        const vec h = half(box);
        return withinbounds(q.x, c.x, h.x, r) && withinbounds(q.y, c.y, h.y, r) && withinbounds(q.z, c.z, h.z, r)
                   ? 1
                   : 0;
    }
    // Touching counts here, whereas the solid tests below reject an equal distance. Types other
    // than box and sphere answer 0 here, but the solid tests treat them as spheres.
    if (box->type == kq_eventboxtype_sphere)
        return d <= r + box->radius ? 1 : 0;
    return 0;
}

int kq_eventbox_testcol3dsphere(kq_teventbox *box, int mask, float x, float y, float z, float r, float *ox, float *oy,
                                float *oz, float *nx, float *ny, float *nz)
{
    const vec p = {x, y, z};
    // Written before any return, so a miss hands back the unchanged centre and the default normal.
    store(p, ox, oy, oz);
    store(kq_eventbox_entrynormal, nx, ny, nz);
    if (!solid(box, mask))
        return 0;
    const timing scope;
    kq_profile_addelementcount(kq_profile_elementnbcollision, 1);
    const vec c = centre(box);
    // The radius reaches from the centre to the corners, so this rejection holds for any angles
    // and spares the turn into the box frame.
    if (dist(c, p) >= r + box->radius)
        return 0;
    if (box->type != kq_eventboxtype_box) {
        kq_profile_addelementcount(kq_profile_elementnbcolprimitive, 1);
        const vec m = direction(p, c);
        // The sphere's centre goes to r + radius from the box's centre, while the contact lies on
        // the surface at radius. With radius 10, r 2 and a centre 11 away, the new centre is 12
        // away and the contact 10.
        store(at(c, r + box->radius, m), ox, oy, oz);
        store(m, nx, ny, nz);
        publish(box, at(c, box->radius, m), m);
        return 1;
    }
    kq_profile_addelementcount(kq_profile_elementnbcolprimitive, 6);
    vec q = tobox(box, p);
    vec n = kq_eventbox_entrynormal;
    vec contact = {0.0f, 0.0f, 0.0f};
    if (!pushout(box, r, q, n, contact))
        return 0;
    const vec normal = turn(box, n);
    store(toworld(box, q), ox, oy, oz);
    store(normal, nx, ny, nz);
    publish(box, toworld(box, contact), normal);
    return 1;
}

int kq_eventbox_testcol3dcylinder(kq_teventbox *box, int mask, float sx, float sy, float sz, float r, float *ex,
                                  float *ey, float *ez, float *nx, float *ny, float *nz)
{
    store(kq_eventbox_entrynormal, nx, ny, nz);
    if (!solid(box, mask))
        return 0;
    const vec s = {sx, sy, sz};
    vec e = {*ex, *ey, *ez};
    bool hit = false;
    {
        // The inner block ends this timing before kq_eventbox_testcol3dsphere starts its own, so
        // the two measurements do not nest.
        const timing scope;
        kq_profile_addelementcount(kq_profile_elementnbcollision, 1);
        const vec c = centre(box);
        const float d = kq_math_getdistpointsegment(c.x, c.y, c.z, s.x, s.y, s.z, e.x, e.y, e.z);
        if (d >= r + box->radius)
            return 0;
        if (box->type != kq_eventboxtype_box) {
            kq_profile_addelementcount(kq_profile_elementnbcolprimitive, 1);
            // The end is set beside the point of the path nearest the centre. Moving from (-20, 5,
            // 0) to (20, 5, 0) past radius 10 with r 2 ends at (0, 12, 0).
            const vec m = direction(nearestonsegment(c, s, e), c);
            store(at(c, r + box->radius, m), ex, ey, ez);
            store(m, nx, ny, nz);
            publish(box, at(c, box->radius, m), m);
            return 1;
        }
        kq_profile_addelementcount(kq_profile_elementnbcolprimitive, 6);
        vec cut = tobox(box, e);
        vec n = kq_eventbox_entrynormal;
        hit = cutback(box, tobox(box, s), cut, n);
        // Only a cut end is turned back to world space; an uncut one keeps its exact value, free
        // of rounding from two rotations.
        if (hit) {
            e = toworld(box, cut);
            n = turn(box, n);
        }
        store(e, ex, ey, ez);
        store(n, nx, ny, nz);
        publish(box, e, n);
    }
    // The end may still lie in the box: the sphere test pushes it out.
    float dropx, dropy, dropz;
    // Its normal and answer are dropped: the caller gets the crossed face's normal, and e may be
    // pushed out even when the answer is 0. The start centre is passed by value, so writing to ex,
    // ey, ez does not disturb it.
    kq_eventbox_testcol3dsphere(box, mask, e.x, e.y, e.z, r, ex, ey, ez, &dropx, &dropy, &dropz);
    return hit ? 1 : 0;
}
