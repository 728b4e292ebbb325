/*
 * Vector geometry, angles, reflection coordinates, motion, spline sampling and camera mapping on
 * plain float coordinates. Most functions pack their arguments into a small point struct, combine
 * a few inline helpers and write the answer back through pointers that are often also inputs, so
 * inputs are read before outputs are stored. The line and segment functions share one solver for
 * closest-point parameters, and the point-to-plane functions reduce to one line-plane
 * intersection. Spline sampling first builds per-segment cubic coefficients in temporary buffers,
 * then walks the frames. The camera functions at the end read the shared 3D view for field of
 * view, centre and clip rectangle.
 */
#include "kq_math.h"

#include <cstdint>

#include "kq_driver.h"
#include "kq_mem.h"
#include "kq_view3d.h"

// Geometric queries on loose coordinates, all in single precision; square
// roots come from the driver (0 for zero, negative or NaN).

namespace {

// Tag handed with __LINE__ to the debug allocator calls in kq_math_getspline.
constexpr char kq_math_source[] = "kq_math";

// Passed and returned by value, so a function can load its in/out pointers into one of these and
// overwrite them later without losing the input.
struct kq_tpoint3 {
    float x, y, z;
};

inline kq_tpoint3 kq_math_psub(kq_tpoint3 a, kq_tpoint3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline kq_tpoint3 kq_math_padd(kq_tpoint3 a, kq_tpoint3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline kq_tpoint3 kq_math_pscale(kq_tpoint3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
// a + t * u, the point at parameter t along u.
inline kq_tpoint3 kq_math_pat(kq_tpoint3 a, float t, kq_tpoint3 u) { return kq_math_padd(a, kq_math_pscale(u, t)); }
inline kq_tpoint3 kq_math_pmiddle(kq_tpoint3 a, kq_tpoint3 b)
{
    return {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f};
}
inline float kq_math_pdot(kq_tpoint3 a, kq_tpoint3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline kq_tpoint3 kq_math_pcross(kq_tpoint3 a, kq_tpoint3 b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float kq_math_plength(kq_tpoint3 a) { return kq_driver_sqrt(kq_math_pdot(a, a)); }
inline float kq_math_pdistance(kq_tpoint3 a, kq_tpoint3 b) { return kq_math_plength(kq_math_psub(a, b)); }

// The point arrives by value, so the output pointers may refer to the variables it was loaded
// from.
inline void kq_math_pstore(kq_tpoint3 p, float *x, float *y, float *z)
{
    *x = p.x;
    *y = p.y;
    *z = p.z;
}

// The plane normal scaled to unit length, left as it is when it is zero.
kq_tpoint3 kq_math_unitnormal(float x, float y, float z)
{
    kq_tpoint3 n = {x, y, z};
    float l = kq_math_plength(n);
    return l != 0.0f ? kq_math_pscale(n, 1.0f / l) : n;
}

// The closest-point parameters of two lines src0 + s u and dst0 + t v, with
// n = u x v; false when the lines are parallel (n is zero).
bool kq_math_lineparameters(kq_tpoint3 src0, kq_tpoint3 u, kq_tpoint3 dst0, kq_tpoint3 v, float *s, float *t)
{
    // n is perpendicular to both lines, and crossing the gap between the starts with one direction
    // isolates the other line's parameter. Example: src0 (0,0,0), u (10,0,0), dst0 (5,-2,3), v
    // (0,10,0) give n = (0,0,100) and nn = 10000, then s = 5000 / 10000 = 0.5 and t = 2000 / 10000
    // = 0.2, the points (5,0,0) and (5,0,3).
    kq_tpoint3 n = kq_math_pcross(u, v);
    float nn = kq_math_pdot(n, n);
    // A zero-length direction also gives nn = 0, so false covers degenerate segments too; s and t
    // are then left unwritten and callers must not read them. The test is exact, so nearly
    // parallel lines pass and can yield very large parameters.
    if (nn == 0.0f)
        return false;
    kq_tpoint3 w = kq_math_psub(dst0, src0);
    *s = kq_math_pdot(kq_math_pcross(w, v), n) / nn;
    *t = kq_math_pdot(kq_math_pcross(w, u), n) / nn;
    return true;
}

} // namespace

// ---- direction angles ----

void kq_math_getangdelta(float x0, float y0, float z0, float x1, float y1, float z1, int *angx, int *angy)
{
    float dx = x1 - x0, dy = y1 - y0, dz = z1 - z0;
    *angx = kq_math_wrapneg(kq_math_getargument(kq_driver_sqrt(dx * dx + dz * dz), dy));
    *angy = kq_math_wrapadd(kq_math_getargument(dx, dz), 2048);
}

void kq_math_vectortoangle(float camera_posx, float camera_posy, float camera_posz, float target_posx,
                           float target_posy, float target_posz, int *angx, int *angy)
{
    float dx = target_posx - camera_posx, dy = target_posy - camera_posy, dz = target_posz - camera_posz;
    *angy = kq_math_wrapadd(kq_math_getargument(dx, dz), 2048);
    // Horizontal distance to the target, which is zero when the target is straight above, straight
    // below or at the camera itself.
    float h = kq_driver_sqrt(dx * dx + dz * dz);
    // With no horizontal distance the pitch is fixed by the sign of dy alone: -2048 for a target
    // with larger y, 2048 otherwise, including a target that coincides with the camera.
    if (h > 0.0f)
        *angx = kq_math_wrapadd(kq_math_getargument(dy, h), -2048);
    else
        *angx = dy > 0.0f ? -2048 : 2048;
}

void kq_math_normaltoangle(float normx, float normy, float normz, int *angx, int angy, int *angz)
{
    // The negated angy turns the normal about the y axis first; angx then comes from its y and
    // turned z parts, angz from its turned x part and y. The caller chooses angy, which is only
    // read here.
    float s = kq_math_getfsin(kq_math_wrapneg(angy));
    float c = kq_math_getfcos(kq_math_wrapneg(angy));
    *angx = kq_math_wrapadd(kq_math_getargument(normy, -(s * normx + c * normz)), 4096);
    *angz = kq_math_wrapadd(kq_math_getargument(-(c * normx - s * normz), normy), 2048);
}

// The result has unit length as far as the sine and cosine values allow, since cx scales both
// horizontal parts and sx is the vertical one. With sines of 0 and cosines of 1 it is (0, 0, -1),
// so the unrotated view runs along negative z.
void kq_math_getangletovector(int angx, int angy, float *x, float *y, float *z)
{
    float sx = kq_math_getfsin(angx), cx = kq_math_getfcos(angx);
    float sy = kq_math_getfsin(angy), cy = kq_math_getfcos(angy);
    *x = sy * cx;
    *y = -sx;
    *z = -cx * cy;
}

// Applies the three rotations as one expanded matrix about the origin; a pivot elsewhere has to be
// subtracted before and added after. With sines of 0 and cosines of 1 the point comes back
// unchanged.
void kq_math_rotatepoint3d(float xsrc, float ysrc, float zsrc, int angx, int angy, int angz, float *xdst,
                           float *ydst, float *zdst)
{
    float sx = kq_math_getfsin(angx), cx = kq_math_getfcos(angx);
    float sy = kq_math_getfsin(angy), cy = kq_math_getfcos(angy);
    float sz = kq_math_getfsin(angz), cz = kq_math_getfcos(angz);
    float x = cy * cz * xsrc + (sy * sx * cz + cx * sz) * ysrc + (sx * sz - sy * cx * cz) * zsrc;
    float y = -cy * sz * xsrc + (cx * cz - sy * sx * sz) * ysrc + (cz * sx + sz * sy * cx) * zsrc;
    float z = sy * xsrc - sx * cy * ysrc + cy * cx * zsrc;
    *xdst = x;
    *ydst = y;
    *zdst = z;
}

// ---- vector lengths and products ----

float kq_math_getvectorsquaresize(float x, float y, float z)
{
    return x * x + y * y + z * z;
}

void kq_math_normalizevector(float *vectx, float *vecty, float *vectz)
{
    float l = kq_driver_sqrt(*vectx * *vectx + *vecty * *vecty + *vectz * *vectz);
    // A zero vector has no direction and stays zero instead of being divided by 0; a vector
    // already of length 1 is left bit for bit as it was.
    if (l == 0.0f || l == 1.0f)
        return;
    float inverse = 1.0f / l;
    *vectx *= inverse;
    *vecty *= inverse;
    *vectz *= inverse;
}

// Crosses edge p0-p1 with edge p1-p2, so the direction depends on the winding: swapping two points
// flips it. The result is not normalised; its length is twice the triangle's area, and it is zero
// for collinear points.
void kq_math_getcrossproduct(float x0, float y0, float z0, float x1, float y1, float z1, float x2, float y2,
                             float z2, float *nx, float *ny, float *nz)
{
    kq_tpoint3 p0 = {x0, y0, z0}, p1 = {x1, y1, z1}, p2 = {x2, y2, z2};
    kq_math_pstore(kq_math_pcross(kq_math_psub(p1, p0), kq_math_psub(p2, p1)), nx, ny, nz);
}

float kq_math_getscalarproduct(float x0, float y0, float z0, float x1, float y1, float z1)
{
    return x0 * x1 + y0 * y1 + z0 * z1;
}

// ---- distances ----

float kq_math_getdistpoint(float x1, float y1, float z1, float x2, float y2, float z2)
{
    return kq_math_pdistance({x2, y2, z2}, {x1, y1, z1});
}

// Projects the point on the infinite line, so the foot may lie outside the two given points. When
// these coincide there is no line and the distance to the first is returned.
float kq_math_getdistpointline(float x, float y, float z, float x1, float y1, float z1, float x2, float y2,
                               float z2)
{
    kq_tpoint3 p = {x, y, z}, p1 = {x1, y1, z1};
    kq_tpoint3 u = kq_math_psub({x2, y2, z2}, p1);
    float uu = kq_math_pdot(u, u);
    if (uu == 0.0f)
        return kq_math_pdistance(p, p1);
    float t = kq_math_pdot(u, kq_math_psub(p, p1)) / uu;
    return kq_math_pdistance(kq_math_pat(p1, t, u), p);
}

float kq_math_getdistpointsegment(float x, float y, float z, float x1, float y1, float z1, float x2, float y2,
                                  float z2)
{
    kq_tpoint3 p = {x, y, z}, p1 = {x1, y1, z1}, p2 = {x2, y2, z2};
    kq_tpoint3 u = kq_math_psub(p2, p1);
    float uu = kq_math_pdot(u, u);
    if (uu == 0.0f)
        return kq_math_pdistance(kq_math_pmiddle(p1, p2), p);
    float t = kq_math_pdot(u, kq_math_psub(p, p1)) / uu;
    // Clamping t picks the end point when the foot falls outside. Example: segment
    // (0,0,0)-(10,0,0) and point (13,4,0) give t = 130 / 100 = 1.3, so the end (10,0,0) is used
    // and the distance is 5, where kq_math_getdistpointline would give 4.
    kq_tpoint3 nearest = t < 0.0f ? p1 : t > 1.0f ? p2 : kq_math_pat(p1, t, u);
    return kq_math_pdistance(nearest, p);
}

float kq_math_getdistpointplane(float x, float y, float z, float planeposx, float planeposy, float planeposz,
                                float planenormx, float planenormy, float planenormz)
{
    float fx = x, fy = y, fz = z;
    // Works on copies, so that the original point is still there to measure from. The result
    // carries no sign for the side of the plane, and a zero normal leaves the copies unmoved,
    // giving 0.
    kq_math_projectpointtoplane(&fx, &fy, &fz, planeposx, planeposy, planeposz, planenormx, planenormy,
                                planenormz);
    return kq_math_pdistance({fx, fy, fz}, {x, y, z});
}

float kq_math_getdistline(float srcx0, float srcy0, float srcz0, float srcx1, float srcy1, float srcz1,
                          float dstx0, float dsty0, float dstz0, float dstx1, float dsty1, float dstz1)
{
    kq_tpoint3 src0 = {srcx0, srcy0, srcz0}, dst0 = {dstx0, dsty0, dstz0};
    kq_tpoint3 u = kq_math_psub({srcx1, srcy1, srcz1}, src0);
    kq_tpoint3 v = kq_math_psub({dstx1, dsty1, dstz1}, dst0);
    float s, t;
    // Parallel lines have no single closest pair, so their first points are measured instead.
    if (!kq_math_lineparameters(src0, u, dst0, v, &s, &t))
        return kq_math_pdistance(dst0, src0);
    return kq_math_pdistance(kq_math_pat(dst0, t, v), kq_math_pat(src0, s, u));
}

// Outside either segment the measure falls back to a pair of endpoints
// chosen by the other parameter against one half.
float kq_math_getdistsegment(float srcx0, float srcy0, float srcz0, float srcx1, float srcy1, float srcz1,
                             float dstx0, float dsty0, float dstz0, float dstx1, float dsty1, float dstz1)
{
    kq_tpoint3 src0 = {srcx0, srcy0, srcz0}, src1 = {srcx1, srcy1, srcz1};
    kq_tpoint3 dst0 = {dstx0, dsty0, dstz0}, dst1 = {dstx1, dsty1, dstz1};
    kq_tpoint3 u = kq_math_psub(src1, src0), v = kq_math_psub(dst1, dst0);
    float s, t;
    if (!kq_math_lineparameters(src0, u, dst0, v, &s, &t))
        return kq_math_pdistance(dst0, src0);
    // The tests on s come first, so t decides a case of its own only when s is strictly between 0
    // and 1. Example: source (0,0,0)-(10,0,0) and destination (14,3,0)-(14,13,0) give s = 1.4 and
    // t = -0.3; s >= 1 selects src1, t < 0.5 selects dst0, and the distance is 5.
    if (s <= 0.0f)
        return kq_math_pdistance(t < 0.5f ? dst0 : dst1, src0);
    if (s >= 1.0f)
        return kq_math_pdistance(t >= 0.5f ? dst1 : dst0, src1);
    if (t <= 0.0f)
        return kq_math_pdistance(dst0, s < 0.5f ? src0 : src1);
    if (t >= 1.0f)
        return kq_math_pdistance(dst1, s >= 0.5f ? src1 : src0);
    return kq_math_pdistance(kq_math_pat(dst0, t, v), kq_math_pat(src0, s, u));
}

// ---- projections ----

float kq_math_projectpointtosegment(float *x, float *y, float *z, float x1, float y1, float z1, float x2,
                                    float y2, float z2)
{
    kq_tpoint3 p = {*x, *y, *z}, p1 = {x1, y1, z1};
    kq_tpoint3 u = kq_math_psub({x2, y2, z2}, p1);
    float uu = kq_math_pdot(u, u);
    // Kept as the returned value when both ends coincide; u is then zero, so the stored point is
    // p1 whatever t is.
    float t = 0.5f;
    if (uu != 0.0f) {
        t = kq_math_pdot(u, kq_math_psub(p, p1)) / uu;
        // Clamped before the point is built, so the returned t and the stored point agree: 0 is
        // the first end, 1 the second.
        t = t < 0.0f ? 0.0f : t > 1.0f ? 1.0f : t;
    }
    kq_math_pstore(kq_math_pat(p1, t, u), x, y, z);
    return t;
}

// Moves the second point to where the line through both points meets the plane, and returns the
// position as a fraction of the original span. The fraction is not clamped: from (0,0,5) through
// (0,0,3) to the plane z = 1, den = -2 and r = -4 / -2 = 2, so the hit lies beyond the second
// point; a negative value lies behind the first.
float kq_math_projectlinetoplane(float x1, float y1, float z1, float *x2, float *y2, float *z2, float planeposx,
                                 float planeposy, float planeposz, float planenormx, float planenormy,
                                 float planenormz)
{
    kq_tpoint3 n = kq_math_unitnormal(planenormx, planenormy, planenormz);
    kq_tpoint3 p1 = {x1, y1, z1}, q = {planeposx, planeposy, planeposz};
    kq_tpoint3 d = kq_math_psub({*x2, *y2, *z2}, p1);
    float den = kq_math_pdot(n, d);
    // The line runs parallel to the plane, or the normal or the line has zero length; the second
    // point stays untouched.
    if (den == 0.0f)
        return 0.0f;
    float r = -kq_math_pdot(n, kq_math_psub(p1, q)) / den;
    kq_math_pstore(kq_math_pat(p1, r, d), x2, y2, z2);
    // 0 means "parallel" to callers, so a start on the plane reports a hair more.
    return r == 0.0f ? 0.00001f : r;
}

// Starts a line one normal away from the point and runs it back through the point, so the
// intersection is the perpendicular foot. Example: (1,2,7) on the plane z = 0 with normal (0,0,2)
// starts at (1,2,9), gives r = 4.5 and lands on (1,2,0). The unclamped fraction makes it work from
// either side; a zero normal leaves the point where it is.
void kq_math_projectpointtoplane(float *x, float *y, float *z, float planeposx, float planeposy, float planeposz,
                                 float planenormx, float planenormy, float planenormz)
{
    kq_math_projectlinetoplane(*x + planenormx, *y + planenormy, *z + planenormz, x, y, z, planeposx, planeposy,
                               planeposz, planenormx, planenormy, planenormz);
}

// Writes two results: the second segment point becomes the segment's point nearest the plane, and
// the plane position becomes the foot of that point on the plane. Both are inputs as well, so they
// are copied to p1 and q first.
void kq_math_projectsegmenttoplane(float x0, float y0, float z0, float *x1, float *y1, float *z1,
                                   float *planeposx, float *planeposy, float *planeposz, float planenormx,
                                   float planenormy, float planenormz)
{
    kq_tpoint3 n = kq_math_unitnormal(planenormx, planenormy, planenormz);
    kq_tpoint3 p0 = {x0, y0, z0}, p1 = {*x1, *y1, *z1}, q = {*planeposx, *planeposy, *planeposz};
    kq_tpoint3 d = kq_math_psub(p1, p0);
    float den = kq_math_pdot(n, d);
    kq_tpoint3 end;
    bool crossing = false;
    if (den == 0.0f) {
        // A parallel segment is equally far from the plane along its whole length, so the middle
        // stands for it.
        end = kq_math_pmiddle(p0, p1);
    } else {
        float r = -kq_math_pdot(n, kq_math_psub(p0, q)) / den;
        if (r >= 0.0f && r <= 1.0f) {
            end = kq_math_pat(p0, r, d);
            crossing = true;
        } else {
            // The plane is met outside the segment: past the far end p1 is nearest, before the
            // start p0 is.
            end = r > 1.0f ? p1 : p0;
        }
    }
    kq_math_pstore(end, x1, y1, z1);
    kq_tpoint3 foot = end;
    // A crossing point already lies on the plane, so it serves as its own foot and needs no second
    // projection.
    if (!crossing)
        kq_math_projectpointtoplane(&foot.x, &foot.y, &foot.z, q.x, q.y, q.z, n.x, n.y, n.z);
    kq_math_pstore(foot, planeposx, planeposy, planeposz);
}

// Replaces the second point of each line by that line's closest point to the other. The results
// may lie outside the given points, since s and t are not clamped.
void kq_math_projectlinetoline(float srcx0, float srcy0, float srcz0, float *srcx1, float *srcy1, float *srcz1,
                               float dstx0, float dsty0, float dstz0, float *dstx1, float *dsty1, float *dstz1)
{
    kq_tpoint3 src0 = {srcx0, srcy0, srcz0}, src1 = {*srcx1, *srcy1, *srcz1};
    kq_tpoint3 dst0 = {dstx0, dsty0, dstz0}, dst1 = {*dstx1, *dsty1, *dstz1};
    kq_tpoint3 u = kq_math_psub(src1, src0), v = kq_math_psub(dst1, dst0);
    float s, t;
    if (!kq_math_lineparameters(src0, u, dst0, v, &s, &t)) {
        // For parallel lines each output becomes the middle of its own pair of points.
        kq_math_pstore(kq_math_pmiddle(src0, src1), srcx1, srcy1, srcz1);
        kq_math_pstore(kq_math_pmiddle(dst0, dst1), dstx1, dsty1, dstz1);
        return;
    }
    kq_math_pstore(kq_math_pat(src0, s, u), srcx1, srcy1, srcz1);
    kq_math_pstore(kq_math_pat(dst0, t, v), dstx1, dsty1, dstz1);
}

// Same case order as kq_math_getdistsegment, but it returns the points instead of their distance.
// src1 and dst1 start as the second end points and are only overwritten when another point is
// chosen, so a branch that leaves one alone has selected that second end. Parallel segments
// differ: here the middles are taken, there the first points.
void kq_math_projectsegmenttosegment(float srcx0, float srcy0, float srcz0, float *srcx1, float *srcy1,
                                     float *srcz1, float dstx0, float dsty0, float dstz0, float *dstx1,
                                     float *dsty1, float *dstz1)
{
    kq_tpoint3 src0 = {srcx0, srcy0, srcz0}, src1 = {*srcx1, *srcy1, *srcz1};
    kq_tpoint3 dst0 = {dstx0, dsty0, dstz0}, dst1 = {*dstx1, *dsty1, *dstz1};
    kq_tpoint3 u = kq_math_psub(src1, src0), v = kq_math_psub(dst1, dst0);
    float s, t;
    if (!kq_math_lineparameters(src0, u, dst0, v, &s, &t)) {
        src1 = kq_math_pmiddle(src0, src1);
        dst1 = kq_math_pmiddle(dst0, dst1);
    } else if (s <= 0.0f) {
        src1 = src0;
        if (t < 0.5f)
            dst1 = dst0;
    } else if (s >= 1.0f) {
        // src1 already holds the chosen source end here; only the destination end remains to be
        // picked.
        if (t < 0.5f)
            dst1 = dst0;
    } else if (t <= 0.0f) {
        dst1 = dst0;
        if (s < 0.5f)
            src1 = src0;
    } else if (t >= 1.0f) {
        if (s < 0.5f)
            src1 = src0;
    } else {
        src1 = kq_math_pat(src0, s, u);
        dst1 = kq_math_pat(dst0, t, v);
    }
    kq_math_pstore(src1, srcx1, srcy1, srcz1);
    kq_math_pstore(dst1, dstx1, dsty1, dstz1);
}

// ---- reflection-map coordinates ----

namespace {

// Divides each component instead of multiplying by a reciprocal as kq_math_unitnormal does, so the
// two can differ in the last bits.
kq_tpoint3 kq_math_dividebylength(kq_tpoint3 a)
{
    float l = kq_math_plength(a);
    return l != 0.0f ? kq_tpoint3{a.x / l, a.y / l, a.z / l} : a;
}

inline float kq_math_fabs(float v) { return v > 0.0f ? v : -v; }

} // namespace

void kq_math_facerefmap(float posx, float posy, float posz, float x0, float y0, float z0, float x1, float y1,
                        float z1, float x2, float y2, float z2, float *coordx0, float *coordy0, float *coordx1,
                        float *coordy1, float *coordx2, float *coordy2)
{
    // Inputs and output pointers go into arrays in the same vertex order, so one loop serves the
    // three corners.
    const kq_tpoint3 eye = {posx, posy, posz};
    const kq_tpoint3 v[3] = {{x0, y0, z0}, {x1, y1, z1}, {x2, y2, z2}};
    float *const out[3][2] = {{coordx0, coordy0}, {coordx1, coordy1}, {coordx2, coordy2}};
    // One normal for the whole face; a degenerate triangle gives a zero normal, and the direction
    // to the eye then passes through unreflected.
    kq_tpoint3 n = kq_math_dividebylength(kq_math_pcross(kq_math_psub(v[1], v[0]), kq_math_psub(v[2], v[1])));
    float ax = kq_math_fabs(n.x), ay = kq_math_fabs(n.y), az = kq_math_fabs(n.z);
    for (int k = 0; k < 3; k++) {
        kq_tpoint3 e = kq_math_dividebylength(kq_math_psub(eye, v[k]));
        // Mirrors the unit direction from corner to eye in the face: r = e - 2(n.e)n. Seen
        // straight on, n = e = (0,0,1) gives r = (0,0,-1), which the mapping below turns into
        // (127, 127).
        kq_tpoint3 r = kq_math_psub(e, kq_math_pscale(n, 2.0f * kq_math_pdot(n, e)));
        float a, b;
        // Drops the axis along which the normal is largest and uses the other two as map
        // coordinates. The choice depends only on n, so the three corners share one projection.
        // Ties between x and y go to x, ties with z go to z. Components from -1 to 1 are then
        // scaled to 0 to 254, with 0 landing on 127.
        if (ay > ax && ay > az) {
            a = r.x;
            b = r.z;
        } else if (ax >= ay && ax > az) {
            a = r.z;
            b = r.y;
        } else {
            a = r.x;
            b = r.y;
        }
        *out[k][0] = a * 127.0f + 127.0f;
        *out[k][1] = b * 127.0f + 127.0f;
    }
}

// ---- ballistics ----

float kq_math_getgravity(float startposition, float startspeed, int *count, float gravity, int timer)
{
    // The position is computed for the count as it was on entry; the advanced count takes effect
    // at the next call.
    float t = static_cast<float>(*count);
    *count = kq_math_wrapadd(*count, timer);
    // Equals gravity * t * t - startspeed * t + startposition, so a positive speed lowers the
    // value at first and gravity acts as half an acceleration. Example: start 100, speed 10,
    // gravity 1 and t = 3 give (3 - 10) * 3 + 100 = 79.
    return (gravity * t - startspeed) * t + startposition;
}

// Reflects the vector by removing twice its part along the plane normal. The normal is not
// normalised here, so it must have unit length for the speed to be kept. Example: (3,-2,0) on
// (0,1,0) gives d = -4 and the result (3,2,0).
void kq_math_getrebound(float *vectorx, float *vectory, float *vectorz, float planex, float planey, float planez)
{
    kq_tpoint3 v = {*vectorx, *vectory, *vectorz}, p = {planex, planey, planez};
    float d = 2.0f * kq_math_pdot(v, p);
    kq_math_pstore(kq_math_psub(v, kq_math_pscale(p, d)), vectorx, vectory, vectorz);
}

// ---- key-track spline ----

// Second derivatives of the unit-spaced spline with zero end slopes by one
// elimination pass: r lives in b, the eliminated right-hand sides over the
// pivots in c, the second derivatives in d until the last step turns them
// into the cubic's coefficients.
void kq_math_getsplinecoef(int count, const float *values, float *b, float *c, float *d)
{
    // Each buffer needs count cells; on a refused call they are left unwritten.
    if (count < 2 || !values || !b || !c || !d)
        return;
    const int n = count;
    const float *y = values;
    float *r = b, *m = d;
    // The end rows 2*M0 + M1 = 6*(y1 - y0) and its mirror at the other end carry the zero slope;
    // inner rows read 0.5, 2, 0.5 against 3 times the second difference.
    r[0] = 6.0f * (y[1] - y[0]);
    for (int i = 1; i < n - 1; i++)
        r[i] = 3.0f * (y[i - 1] - 2.0f * y[i] + y[i + 1]);
    r[n - 1] = 6.0f * (y[n - 2] - y[n - 1]);

    c[0] = r[0] / 2.0f;
    r[1] = r[1] - 0.25f * r[0];
    c[1] = r[1] / 1.75f;
    // 1 / 1.75, the reciprocal of row 1's pivot. In the loop beta alternates between the
    // elimination factor for the row above and the reciprocal of the new pivot, so the order of
    // these statements matters.
    float beta = 0.5714286f;
    for (int i = 2; i <= n - 2; i++) {
        beta = -0.5f * beta;
        r[i] = r[i] + beta * r[i - 1];
        beta = 1.0f / (0.5f * beta + 2.0f);
        c[i] = r[i] * beta;
    }
    // The last row has 1 rather than 0.5 beside its diagonal, hence the factor is not halved.
    beta = -beta;
    r[n - 1] = r[n - 1] + beta * r[n - 2];
    m[n - 1] = r[n - 1] / (0.5f * beta + 2.0f);

    // Back substitution. For a nonzero r[k] the expression equals (r[k] - 0.5 * m[k + 1]) / pivot,
    // because c[k] already holds r[k] / pivot. Row 0 below drops the 0.5, as its neighbour
    // coefficient is 1.
    for (int k = n - 2; k >= 1; k--) {
        float rk = r[k] != 0.0f ? r[k] : 1e-9f;
        m[k] = (1.0f - 0.5f * m[k + 1] / rk) * c[k];
    }
    float r0 = r[0] != 0.0f ? r[0] : 1e-9f;
    m[0] = (1.0f - m[1] / r0) * c[0];

    // From the top down, so that each M_i is read before its cell is rewritten.
    for (int i = n - 1; i >= 1; i--) {
        // Segment i runs from u = -1 at y[i - 1] to u = 0 at y[i]. Values 0, 1, 0 give second
        // derivatives 6, -6, 6, so segment 2 gets b = 0, c = 3, d = 2 and evaluates to 1 at u = -1
        // and 0 at u = 0. Cell 0 of the three arrays keeps working values and belongs to no
        // segment.
        float mi = m[i], mp = m[i - 1];
        b[i] = y[i] - y[i - 1] + (2.0f * mi + mp) / 6.0f;
        d[i] = (mi - mp) / 6.0f;
        c[i] = mi / 2.0f;
    }
}

// Fills splinedest for frames 0 to nbframe - 1 from keys whose frame numbers should ascend. The
// coefficients treat keys as evenly spaced; each segment is then stretched over its own number of
// frames.
void kq_math_getspline(int nbkey, const int *listkey, const float *listkeyval, int nbframe, float *splinedest)
{
    if (nbkey < 1 || nbframe < 0 || !listkey || !listkeyval || !splinedest)
        return;
    // A single key has no segment to fit, so its value is held throughout.
    if (nbkey == 1) {
        for (int f = 0; f < nbframe; f++)
            splinedest[f] = listkeyval[0];
        return;
    }
    const int64_t bytes = kq_mem_getcellbytes(nbkey, sizeof(float));
    // Leaves before anything is allocated, with splinedest untouched.
    if (bytes < 0)
        return;
    auto *b = static_cast<float *>(kq_mem_allocdebug(static_cast<unsigned>(bytes), kq_math_source, __LINE__));
    auto *c = static_cast<float *>(kq_mem_allocdebug(static_cast<unsigned>(bytes), kq_math_source, __LINE__));
    auto *d = static_cast<float *>(kq_mem_allocdebug(static_cast<unsigned>(bytes), kq_math_source, __LINE__));
    // If an allocation fails no frame is written, and control still reaches the release calls
    // below.
    if (b && c && d) {
        kq_math_getsplinecoef(nbkey, listkeyval, b, c, d);
        for (int f = 0; f < nbframe && f < listkey[0]; f++)
            splinedest[f] = listkeyval[0];
        float last = 0.0f;
        for (int i = 1; i < nbkey; i++) {
            // 64-bit so that the difference of two far-apart key frames cannot overflow. Two keys
            // on the same frame get step 0 and contribute no frames, as the walk stops before t1.
            const int64_t t0 = listkey[i - 1], t1 = listkey[i];
            const float step = t1 != t0 ? 1.0f / static_cast<float>(t1 - t0) : 0.0f;
            float u = -1.0f;
            int64_t f = t0;
            // Frames before 0 have no cell: the walk starts at frame 0 with u
            // where those frames would have brought it.
            if (f < 0) {
                if (t1 <= 0)
                    continue;
                // Example: keys at -2 and 2 give step 0.25, so frame 0 starts at u = -1 + 2 * 0.25
                // = -0.5, halfway through the segment.
                u += static_cast<float>(-f) * step;
                f = 0;
            }
            // Stops short of t1, since that frame opens the next segment at u = -1.
            for (; f < t1 && f < nbframe; f++) {
                last = ((u * d[i] + c[i]) * u + b[i]) * u + listkeyval[i];
                splinedest[f] = last;
                u += step;
            }
        }
        // Starts at frame 0 when the last key lies before it, so the index never goes negative.
        for (int64_t f = listkey[nbkey - 1] > 0 ? listkey[nbkey - 1] : 0; f < nbframe; f++)
            splinedest[f] = last;
    }
    kq_mem_deallocdebug(d, kq_math_source, __LINE__);
    kq_mem_deallocdebug(c, kq_math_source, __LINE__);
    kq_mem_deallocdebug(b, kq_math_source, __LINE__);
}

// ---- camera projections ----

void kq_math_projectpointtocamera3d(float posx, float posy, float posz, const kq_tmatrix *ptr_tmatrix, float *x,
                                    float *y, float *z)
{
    // Only the offset from the camera is transformed, so the matrix need not contain the camera
    // position. The arguments are evaluated before the call, which lets the outputs overwrite the
    // point.
    kq_math_matrixtransform3d(ptr_tmatrix, *x - posx, *y - posy, *z - posz, x, y, z);
}

void kq_math_projectpointtocamera2d(float posx, float posy, float posz, const kq_tmatrix *ptr_tmatrix, float *x,
                                    float *y, float *z)
{
    if (!ptr_tmatrix)
        return;
    float cx, cy, cz;
    // Goes through locals because x and y still have to be scaled and centred before being stored.
    kq_math_matrixtransform3d(ptr_tmatrix, *x - posx, *y - posy, *z - posz, &cx, &cy, &cz);
    const kq_teng3dview &p = ptr_teng3dview;
    // Depths below 1 count as 1, which keeps the division away from zero and from sign flips for
    // points behind the camera. The stored z remains the unclamped depth, so callers can still
    // tell such points apart.
    float depth = cz > 1.0f ? cz : 1.0f;
    float scale = 1.0f / (depth * p.genericfov);
    *x = cx * scale + p.centrex;
    *y = cy * scale + p.centrey;
    *z = cz;
}

void kq_math_convert3dtoscreen2d(float posx, float posy, float posz, const kq_tmatrix *ptr_tmatrix, float *x,
                                 float *y, float *z)
{
    if (!ptr_tmatrix)
        return;
    float sx, sy, depth, w;
    kq_math_matrixtransform2d(ptr_tmatrix, *x - posx, *y - posy, *z - posz, &sx, &sy, &depth, &w);
    // Points nearer than depth 1 keep the raw transformed x and y without the centre offset.
    // Otherwise half the clip size is added: a clip from 100 to 420 adds 160.
    if (depth >= 1.0f) {
        const kq_teng3dview &p = ptr_teng3dview;
        // Widths in 64 bits: a clip rectangle from a script may span any ints.
        sx += static_cast<float>(int64_t{p.clipxmax} - p.clipxmin) * 0.5f;
        sy += static_cast<float>(int64_t{p.clipymax} - p.clipymin) * 0.5f;
    }
    *x = sx;
    *y = sy;
    *z = depth;
}

// The screen point (x, y) at depth z back in world space, for a camera
// given by position and angles.
void kq_math_invertcamera2d(float posx, float posy, float posz, int angx, int angy, int angz, float *x, float *y,
                            float *z)
{
    const kq_teng3dview &p = ptr_teng3dview;
    const float d = *z, f = p.genericfov;
    const float sx = kq_math_getfsin(angx), cx = kq_math_getfcos(angx);
    const float sy = kq_math_getfsin(angy), cy = kq_math_getfcos(angy);
    // The point at distance d straight ahead, using the same direction formula as
    // kq_math_getangletovector.
    kq_tpoint3 at = {posx + sy * d * cx, posy - sx * d, posz - cy * d * cx};
    // Each bound is converted before adding, so large clip values cannot overflow an int.
    const float middlex = (static_cast<float>(p.clipxmin) + static_cast<float>(p.clipxmax)) * 0.5f;
    const float middley = (static_cast<float>(p.clipymin) + static_cast<float>(p.clipymax)) * 0.5f;
    kq_tpoint3 h, v;
    // The offset from the clip middle is multiplied by depth and field of view, undoing a division
    // like the one in kq_math_projectpointtocamera2d, then turned into world axes. At the clip
    // middle both offsets vanish and the result is the point straight ahead.
    kq_math_rotatepoint3d(-(*x - middlex) * d * f, 0, 0, angx, angy, angz, &h.x, &h.y, &h.z);
    kq_math_rotatepoint3d(0, (*y - middley) * d * f, 0, angx, angy, angz, &v.x, &v.y, &v.z);
    kq_math_pstore(kq_math_padd(kq_math_padd(at, h), v), x, y, z);
}
