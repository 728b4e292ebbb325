/*
 * Edits an object's geometry in place, tests points against it, culls it by its bounding sphere
 * and feeds its arrays to the transform kernels. Points, morph points and the sphere centre are
 * held relative to posx, posy, posz, so an edit has to keep them in step, and edits drop the
 * octree before they touch the geometry. The camera side reads matrix and the posdst fields, which
 * must be current before the sphere check or a kernel runs. The kernels turn pointsrc3d and
 * normalsrc into pointdst3d, pointdst2d and normaldst, and the dst inside test then reads
 * pointdst3d. A null object is ignored or answered with 0, -1 or null.
 */
#include "kq_obj3d.h"

#include <cmath>

#include "kq_driver.h"
#include "kq_dsp.h"
#include "kq_profile.h"

namespace {

constexpr int profilecollision = 10;    // "Nb collision"
constexpr int profilecolprimitive = 11; // "Nb colprimitive"
// Cleared as a group in kq_obj3d_checksphere before the bits are decided again for the current
// view.
constexpr uint32_t clipbits = kq_obj3d_flagclipx | kq_obj3d_flagclipy | kq_obj3d_flagclipz;

struct box {
    float minx, maxx, miny, maxy, minz, maxz;
};

// The two tests of an axis are independent, so a single point can set both ends. A NaN coordinate
// fails both and leaves the box as it was.
void boxadd(box &b, const kq_tvector3 &p)
{
    if (p.x < b.minx)
        b.minx = p.x;
    if (p.x > b.maxx)
        b.maxx = p.x;
    if (p.y < b.miny)
        b.miny = p.y;
    if (p.y > b.maxy)
        b.maxy = p.y;
    if (p.z < b.minz)
        b.minz = p.z;
    if (p.z > b.maxz)
        b.maxz = p.z;
}

// Takes null, so callers can use it as their one guard before reading the object.
bool haspoints(const kq_tobj3d *o)
{
    return o != nullptr && o->nbpoint > 0 && o->pointsrc3d != nullptr;
}

int morphcount(const kq_tobj3d *o)
{
    // A count without an array reads as 0, so loops over morph points need no pointer test of
    // their own.
    return o->morphpoint != nullptr && o->nbmorphpoint > 0 ? o->nbmorphpoint : 0;
}

// Object space, over every point and every morph point; the object has points.
box objectbox(const kq_tobj3d *o)
{
    const kq_tvector3 &p0 = o->pointsrc3d[0];
    // Seeding from a real point keeps the origin out of the box: points with x from 5 to 9 give
    // 5..9, not 0..9. This is why the object must have points and why the loop starts at 1.
    box b = {p0.x, p0.x, p0.y, p0.y, p0.z, p0.z};
    for (int i = 1; i < o->nbpoint; i++)
        boxadd(b, o->pointsrc3d[i]);
    const int nm = morphcount(o);
    for (int i = 0; i < nm; i++)
        boxadd(b, o->morphpoint[i]);
    return b;
}

void shift(kq_tvector3 *p, int n, float dx, float dy, float dz)
{
    for (int i = 0; i < n; i++) {
        p[i].x += dx;
        p[i].y += dy;
        p[i].z += dz;
    }
}

void multiply(kq_tvector3 *p, int n, float sx, float sy, float sz)
{
    for (int i = 0; i < n; i++) {
        p[i].x *= sx;
        p[i].y *= sy;
        p[i].z *= sz;
    }
}

void transform(const kq_tmatrix *m, kq_tvector3 *p, int n)
{
    for (int i = 0; i < n; i++)
        kq_math_matrixtransform3d(m, p[i].x, p[i].y, p[i].z, &p[i].x, &p[i].y, &p[i].z);
}

// The point of corner k of the face, or null when the record does not hold
// it (a face left with fewer corners by an edit, a damaged index).
const kq_tvector3 *cornerpoint(const kq_tobj3d *o, const kq_tvector3 *points, const kq_tobj3dface &f, int k)
{
    // k is taken from the count rather than added to the index, so a huge damaged index cannot
    // overflow. With nbpointface 6 and k 2, firstpointface may be at most 3, which reads cell 5.
    if (k >= f.nbpoint || o->pointface == nullptr || f.firstpointface < 0 || f.firstpointface >= o->nbpointface - k)
        return nullptr;
    const int p = o->pointface[f.firstpointface + k].point;
    return p >= 0 && p < o->nbpoint ? &points[p] : nullptr;
}

// The face test of both inside tests: points hold the places that offset
// turns into the space of P. Written so that a NaN anywhere reads outside.
int insidefaces(const kq_tobj3d *o, const kq_tvector3 *points, kq_tvector3 offset, kq_tvector3 p)
{
    // Without points or faces there is nothing to refute the sphere test that ran before, so its
    // answer stands.
    if (points == nullptr || o->face == nullptr)
        return 1;
    // A point is inside when it lies behind or on the plane of each usable face, which describes a
    // convex solid. One face with the point in front settles the answer.
    for (int f = 0; f < o->nbface; f++) {
        const kq_tvector3 *c0 = cornerpoint(o, points, o->face[f], 0);
        const kq_tvector3 *c1 = cornerpoint(o, points, o->face[f], 1);
        const kq_tvector3 *c2 = cornerpoint(o, points, o->face[f], 2);
        if (c0 == nullptr || c1 == nullptr || c2 == nullptr)
            continue;
        const kq_tvector3 q0 = {c0->x + offset.x, c0->y + offset.y, c0->z + offset.z};
        const kq_tvector3 q1 = {c1->x + offset.x, c1->y + offset.y, c1->z + offset.z};
        const kq_tvector3 q2 = {c2->x + offset.x, c2->y + offset.y, c2->z + offset.z};
        const float ax = q1.x - q0.x, ay = q1.y - q0.y, az = q1.z - q0.z;
        const float bx = q2.x - q1.x, by = q2.y - q1.y, bz = q2.z - q1.z;
        // Cross product of two successive edges, left unnormalised because just the sign of d is
        // used. Corners (0,0,0), (1,0,0), (1,1,0) give the normal (0,0,1): a point at z -2 has d
        // -2 and passes, one at z 3 has d 3 and is outside. A face with no area gives a zero
        // normal and d 0, so it rejects no finite point.
        const float nx = ay * bz - az * by;
        const float ny = az * bx - ax * bz;
        const float nz = ax * by - ay * bx;
        const float d = (p.x - q0.x) * nx + (p.y - q0.y) * ny + (p.z - q0.z) * nz;
        if (!(d <= 0.0f))
            return 0;
    }
    return 1;
}

// The sphere is the cheap first test and the faces are walked just for points within it. The
// centre and p must be in the same space, and offset must bring points into it.
int inside(const kq_tobj3d *o, const kq_tvector3 *points, kq_tvector3 centre, kq_tvector3 offset, kq_tvector3 p)
{
    kq_profile_addelementcount(profilecollision, 1);
    // The distance reads 0 for a NaN point or centre (its root of a NaN is
    // 0): such a point is inside nothing.
    const float e = (p.x - centre.x) + (p.y - centre.y) + (p.z - centre.z);
    const float d = kq_math_getdistpoint(p.x, p.y, p.z, centre.x, centre.y, centre.z);
    // e serves only to detect a NaN, which is the one value unequal to itself. The negated
    // comparison also turns away a NaN radius; a point exactly on the sphere goes on to the faces.
    if (e != e || !(d <= o->sphere))
        return 0;
    // Adds the whole face count, even though the walk below may stop at an early face.
    kq_profile_addelementcount(profilecolprimitive, o->nbface);
    return insidefaces(o, points, offset, p);
}

// The screen scale at depth z.
inline float screenscale(float z, float factor)
{
    // Depths up to 1, and NaN, count as 1, which avoids a division by zero or a flipped sign near
    // the eye. With factor 0.5, z 4 gives 0.5 and z -3 gives 2.
    return 1.0f / ((z > 1.0f ? z : 1.0f) * factor);
}

// One kernel over one array; the block in the pipeline's field order.
void runkernel(kq_teng3drotatekernel kernel, kq_tobj3d *o, kq_tvector3 *source, kq_tvector3 *camera,
               kq_tvector3 *projected, int count, float blend)
{
    kq_tobj3dview view;
    kq_obj3d_getview(&view);
    // The initialiser is positional, so a new field in the struct must be matched here. The block
    // points at the object's own matrix and arrays and lives only until this function returns.
    const kq_teng3drotate block = {source,     camera,     projected,  &o->matrix,   count,
                                   o->posdstx, o->posdsty, o->posdstz, view.centrex, view.centrey,
                                   1.0f,       view.factor, blend};
    kernel(&block);
}

// The six transforms: points need the camera array, and the projected one
// when the kernel projects; a sprite takes the kernel that only translates.
void runpoints(kq_tobj3d *o, kq_teng3drotatekernel plain, kq_teng3drotatekernel fix, bool projects, float blend)
{
    // A missing array skips the whole transform. When projects is false, pointdst2d may be null
    // and is still passed on in the block.
    if (o->nbpoint <= 0 || o->pointsrc3d == nullptr || o->pointdst3d == nullptr ||
        (projects && o->pointdst2d == nullptr))
        return;
    const bool sprite = (o->flags & kq_obj3d_flagsprite) != 0;
    runkernel(sprite ? fix : plain, o, o->pointsrc3d, o->pointdst3d, o->pointdst2d, o->nbpoint, blend);
}

void runnormals(kq_tobj3d *o, kq_teng3drotatekernel kernel, float blend)
{
    if (o->nbnormal <= 0 || o->normalsrc == nullptr || o->normaldst == nullptr)
        return;
    if ((o->flags & kq_obj3d_flagsprite) == 0) {
        runkernel(kernel, o, o->normalsrc, o->normaldst, nullptr, o->nbnormal, blend);
        return;
    }
    // A sprite faces the camera: its normals are camera normals already.
    // The byte count may exceed an int, so the copy goes in slices.
    constexpr int slice = (1 << 30) / int(sizeof(kq_tvector3));
    // For a 12-byte vector a slice is 89478485 cells, or 1073741820 bytes, so the byte count below
    // fits an int.
    for (int first = 0; first < o->nbnormal; first += slice) {
        const int n = o->nbnormal - first < slice ? o->nbnormal - first : slice;
        kq_dsp_move(o->normalsrc + first, o->normaldst + first, n * int(sizeof(kq_tvector3)));
    }
}

} // namespace

// Points are relative to the position, so moving the object leaves them untouched.
void kq_obj3d_setpos(kq_tobj3d *obj3d, float x, float y, float z)
{
    if (obj3d == nullptr)
        return;
    kq_obj3d_releaseoctree(obj3d);
    obj3d->posx = x;
    obj3d->posy = y;
    obj3d->posz = z;
}

void kq_obj3d_changepivot(kq_tobj3d *obj3d, float x, float y, float z)
{
    if (!haspoints(obj3d))
        return;
    kq_obj3d_releaseoctree(obj3d);
    // A world place is position plus point, and the shift keeps that sum. Moving the pivot from 10
    // to 4 gives dx 6: a point at 1 becomes 7, and 4 + 7 is still 11. The sphere centre shifts
    // likewise, while the radius and half sizes do not change.
    const float dx = obj3d->posx - x, dy = obj3d->posy - y, dz = obj3d->posz - z;
    shift(obj3d->pointsrc3d, obj3d->nbpoint, dx, dy, dz);
    if (morphcount(obj3d) > 0)
        shift(obj3d->morphpoint, obj3d->nbmorphpoint, dx, dy, dz);
    obj3d->sphereposx += dx;
    obj3d->sphereposy += dy;
    obj3d->sphereposz += dz;
    obj3d->posx = x;
    obj3d->posy = y;
    obj3d->posz = z;
}

void kq_obj3d_centerpivot(kq_tobj3d *obj3d)
{
    if (!haspoints(obj3d))
        return;
    const box b = objectbox(obj3d);
    // The box is in object space but the pivot is given in world space, hence the added position.
    // A box of -2..6 at position 10 puts the pivot at 12, and the box becomes -4..4.
    kq_obj3d_changepivot(obj3d, (b.minx + b.maxx) * 0.5f + obj3d->posx, (b.miny + b.maxy) * 0.5f + obj3d->posy,
                         (b.minz + b.maxz) * 0.5f + obj3d->posz);
}

void kq_obj3d_centerpivoty(kq_tobj3d *obj3d)
{
    if (!haspoints(obj3d))
        return;
    const box b = objectbox(obj3d);
    // The pivot goes to the greatest y instead of the middle, so the largest y among the points
    // ends at 0; x and z are centred.
    kq_obj3d_changepivot(obj3d, (b.minx + b.maxx) * 0.5f + obj3d->posx, b.maxy + obj3d->posy,
                         (b.minz + b.maxz) * 0.5f + obj3d->posz);
}

// Scales about the world origin, not the pivot, because the position is multiplied too: position
// 10 and point 2 with factor 3 become 30 and 6, and the world place goes from 12 to 36.
void kq_obj3d_scale(kq_tobj3d *obj3d, float sx, float sy, float sz)
{
    if (!haspoints(obj3d))
        return;
    kq_obj3d_releaseoctree(obj3d);
    obj3d->posx *= sx;
    obj3d->posy *= sy;
    obj3d->posz *= sz;
    obj3d->sphereposx *= sx;
    obj3d->sphereposy *= sy;
    obj3d->sphereposz *= sz;
    obj3d->sizex *= std::fabs(sx);
    obj3d->sizey *= std::fabs(sy);
    obj3d->sizez *= std::fabs(sz);
    multiply(obj3d->pointsrc3d, obj3d->nbpoint, sx, sy, sz);
    if (obj3d->quatern != nullptr)
        for (int i = 0; i < obj3d->nbquatern; i++) {
            obj3d->quatern[i].posx *= sx;
            obj3d->quatern[i].posy *= sy;
            obj3d->quatern[i].posz *= sz;
        }
    if (morphcount(obj3d) > 0)
        multiply(obj3d->morphpoint, obj3d->nbmorphpoint, sx, sy, sz);
    // A mirroring factor still stretches by its size: the sphere and the
    // half sizes keep bounding the points and stay positive.
    const float ax = std::fabs(sx), ay = std::fabs(sy), az = std::fabs(sz);
    // One radius has to cover three axes, so it grows by the largest factor: 1, 2 and 0.5 double
    // it.
    float largest = ax;
    if (ay > largest)
        largest = ay;
    if (az > largest)
        largest = az;
    obj3d->sphere *= largest;
}

void kq_obj3d_rotate(kq_tobj3d *obj3d, float cx, float cy, float cz, int ax, int ay, int az)
{
    if (!haspoints(obj3d))
        return;
    kq_obj3d_releaseoctree(obj3d);
    kq_tmatrix r;
    kq_math_angletomatrixyzx(&r, ax, ay, az);
    transform(&r, obj3d->pointsrc3d, obj3d->nbpoint);
    if (morphcount(obj3d) > 0)
        transform(&r, obj3d->morphpoint, obj3d->nbmorphpoint);
    float x, y, z;
    // The points were turned about the pivot; turning the pivot about the centre with the same
    // matrix makes the two steps one rigid rotation of the world places.
    kq_math_matrixtransform3d(&r, obj3d->posx - cx, obj3d->posy - cy, obj3d->posz - cz, &x, &y, &z);
    obj3d->posx = cx + x;
    obj3d->posy = cy + y;
    obj3d->posz = cz + z;
    // An axis-aligned box does not survive a rotation, so the sphere and half sizes are measured
    // again from the turned points.
    kq_obj3d_makesphere(obj3d);
}

// Pulls points of b onto points of a that lie within the welding size; the points of a stay put.
void kq_obj3d_snapobj3d(kq_tobj3d *a, kq_tobj3d *b)
{
    if (a == nullptr || b == nullptr || a == b)
        return;
    const float dx = (b->posx + b->sphereposx) - (a->posx + a->sphereposx);
    const float dy = (b->posy + b->sphereposy) - (a->posy + a->sphereposy);
    const float dz = (b->posz + b->sphereposz) - (a->posz + a->sphereposz);
    const float reach = a->sphere + b->sphere;
    // Touching spheres are close; NaN spheres are not.
    if (!(dx * dx + dy * dy + dz * dz <= reach * reach))
        return;
    kq_obj3d_releaseoctree(a);
    kq_obj3d_releaseoctree(b);
    if (!haspoints(a) || !haspoints(b))
        return;
    const float weld = kq_obj3d_getweldingsize();
    const float weld2 = weld * weld;
    for (int i = 0; i < a->nbpoint; i++) {
        const float x = a->posx + a->pointsrc3d[i].x;
        const float y = a->posy + a->pointsrc3d[i].y;
        const float z = a->posz + a->pointsrc3d[i].z;
        for (int j = 0; j < b->nbpoint; j++) {
            kq_tvector3 &q = b->pointsrc3d[j];
            const float ex = x - (b->posx + q.x), ey = y - (b->posy + q.y), ez = z - (b->posz + q.z);
            // The place is converted back to b's object space. The test is strict, so a welding
            // size of 0 moves nothing. A moved point is tested again from its new place against
            // later points of a: with size 1 and a at 0 and 0.8, a point at 0.3 goes to 0, then to
            // 0.8.
            if (ex * ex + ey * ey + ez * ez < weld2)
                q = {x - b->posx, y - b->posy, z - b->posz};
        }
    }
}

int kq_obj3d_testcol3dinsidesrc(kq_tobj3d *obj3d, float x, float y, float z)
{
    if (obj3d == nullptr)
        return 0;
    const kq_tvector3 centre = {obj3d->posx + obj3d->sphereposx, obj3d->posy + obj3d->sphereposy,
                                obj3d->posz + obj3d->sphereposz};
    return inside(obj3d, obj3d->pointsrc3d, centre, {obj3d->posx, obj3d->posy, obj3d->posz}, {x, y, z});
}

// pointdst3d is already in camera space, so the offset is zero. A point kernel must have filled
// the array for this frame; while it is null, the sphere alone decides.
int kq_obj3d_testcol3dinsidedst(kq_tobj3d *obj3d, float x, float y, float z)
{
    if (obj3d == nullptr)
        return 0;
    const kq_tvector3 centre = {obj3d->posdstx + obj3d->sphereposdstx, obj3d->posdsty + obj3d->sphereposdsty,
                                obj3d->posdstz + obj3d->sphereposdstz};
    return inside(obj3d, obj3d->pointdst3d, centre, {0.0f, 0.0f, 0.0f}, {x, y, z});
}

void kq_obj3d_makesphere(kq_tobj3d *obj3d)
{
    if (!haspoints(obj3d))
        return;
    const box b = objectbox(obj3d);
    obj3d->sphereposx = (b.minx + b.maxx) * 0.5f;
    obj3d->sphereposy = (b.miny + b.maxy) * 0.5f;
    obj3d->sphereposz = (b.minz + b.maxz) * 0.5f;
    const float hx = (b.maxx - b.minx) * 0.5f;
    const float hy = (b.maxy - b.miny) * 0.5f;
    const float hz = (b.maxz - b.minz) * 0.5f;
    // The radius is half the box diagonal, which reaches every corner and so every point: half
    // extents 3, 4 and 12 give 13. The sizes below get a margin of 0.5, so a flat object still has
    // thickness.
    obj3d->sphere = kq_driver_sqrt(hx * hx + hy * hy + hz * hz);
    obj3d->sizex = hx + 0.5f;
    obj3d->sizey = hy + 0.5f;
    obj3d->sizez = hz + 0.5f;
}

void kq_obj3d_calculatebox(kq_tobj3d *obj3d, float *minx, float *maxx, float *miny, float *maxy, float *minz,
                           float *maxz)
{
    // Outputs are zeroed first, so an object without points reports an empty box at 0. Null
    // outputs are skipped.
    float *out[6] = {minx, maxx, miny, maxy, minz, maxz};
    for (float *p : out)
        if (p != nullptr)
            *p = 0.0f;
    if (!haspoints(obj3d))
        return;
    // Rounding keeps order, so the box of the world places is the object
    // box moved by the position.
    const box b = objectbox(obj3d);
    const float value[6] = {b.minx + obj3d->posx, b.maxx + obj3d->posx, b.miny + obj3d->posy,
                            b.maxy + obj3d->posy, b.minz + obj3d->posz, b.maxz + obj3d->posz};
    for (int i = 0; i < 6; i++)
        if (out[i] != nullptr)
            *out[i] = value[i];
}

// Returns -1 when the object can be skipped and 0 when it should be drawn, with the clip flags
// telling which planes it may cross.
int kq_obj3d_checksphere(kq_tscn3d *, kq_tobj3d *obj3d)
{
    if (obj3d == nullptr)
        return -1;
    kq_tobj3dview view;
    kq_obj3d_getview(&view);
    const float *m = obj3d->matrix.cell;
    const float sx = obj3d->sphereposx, sy = obj3d->sphereposy, sz = obj3d->sphereposz;
    // Carries the object-space sphere centre into camera space by the rows of the matrix plus the
    // camera position.
    const float cx = m[0] * sx + m[1] * sy + m[2] * sz + obj3d->posdstx;
    const float cy = m[3] * sx + m[4] * sy + m[5] * sz + obj3d->posdsty;
    const float cz = m[6] * sx + m[7] * sy + m[8] * sz + obj3d->posdstz;
    const float r = obj3d->sphere;
    const float z0 = cz + r * 0.5f;
    const float s0 = screenscale(z0, view.factor);
    if ((obj3d->flags & kq_obj3d_flaglod) != 0 && z0 > 32.0f * r)
        return -1;
    // Truncated in double: exact, and defined beyond the int range.
    const double t0 = std::trunc(double(z0));
    // The lower limit is exclusive and the upper inclusive after truncation: a minimum of 100
    // culls z0 100.9 and keeps 101, a maximum of 200 keeps 200.9 and culls 201. Two objects
    // sharing a limit thus swap without a gap or overlap.
    if (obj3d->zlimitmin > kq_obj3d_zlimitnone && double(obj3d->zlimitmin) >= t0)
        return -1;
    if (obj3d->zlimitmax > kq_obj3d_zlimitnone && double(obj3d->zlimitmax) < t0)
        return -1;
    // The returns above leave the bits of an earlier check in place; from here on they belong to
    // this view.
    obj3d->flags &= ~clipbits;
    // The comparisons are negated so that a NaN centre, radius or scale
    // culls the object instead of sending NaN points on.
    if (!(cz + r > 1.0f))
        return -1;
    // The near plane is at 1. A centre at 0.5 with radius 1 spans -0.5..1.5, so the object is kept
    // but marked for clipping.
    if (!(cz - r > 1.0f))
        obj3d->flags |= kq_obj3d_flagclipz;
    const float farz = float(view.farz);
    if (!(cz - r < farz))
        return -1;
    if (!(cz + r < farz))
        obj3d->flags |= kq_obj3d_flagclipz;
    const float q0 = r * s0;
    const float x0 = cx * s0 + view.centrex, y0 = cy * s0 + view.centrey;
    if (!(view.left <= x0 + q0 && x0 - q0 <= view.right - 1.0f && view.top <= y0 + q0 &&
          y0 - q0 <= view.bottom - 1.0f))
        return -1;
    // The clip test uses the scale at the sphere's nearest depth, larger than the one used for
    // culling, so it leans towards clipping. With radius 10, depth 100 and factor 0.01, the
    // culling radius is about 9.5 pixels and this one about 11.1.
    const float s1 = screenscale(cz - r, view.factor);
    const float q1 = r * s1;
    const float x1 = cx * s1 + view.centrex, y1 = cy * s1 + view.centrey;
    if (!(view.left <= x1 - q1 && x1 + q1 <= view.right - 1.0f))
        obj3d->flags |= kq_obj3d_flagclipx;
    if (!(view.top <= y1 - q1 && y1 + q1 <= view.bottom - 1.0f))
        obj3d->flags |= kq_obj3d_flagclipy;
    return 0;
}

// The object owns the matrix. A repeated call returns the one already there, contents kept.
kq_tmatrix *kq_obj3d_insertcustommatrix(kq_tobj3d *obj3d)
{
    if (obj3d == nullptr)
        return nullptr;
    if (obj3d->custommatrix == nullptr)
        obj3d->custommatrix = kq_math_matrixnew();
    return obj3d->custommatrix;
}

void kq_obj3d_deletecustommatrix(kq_tobj3d *obj3d)
{
    if (obj3d == nullptr)
        return;
    kq_math_matrixfree(obj3d->custommatrix);
    // Cleared so that a later insert allocates anew instead of handing out the freed block.
    obj3d->custommatrix = nullptr;
}

void kq_obj3d_rotatepts3d(kq_tobj3d *obj3d)
{
    if (obj3d == nullptr)
        return;
    const kq_tobj3dpipelinelend *lend = kq_obj3d_getpipelinelend();
    runpoints(obj3d, lend->rotatepts3d, lend->rotatepts3dfix, false, 0.0f);
}

void kq_obj3d_rotatepts2d(kq_tobj3d *obj3d)
{
    if (obj3d == nullptr)
        return;
    const kq_tobj3dpipelinelend *lend = kq_obj3d_getpipelinelend();
    // Asking for projection makes pointdst2d mandatory: without it not even the camera points are
    // computed.
    runpoints(obj3d, lend->rotatepts2d, lend->rotatepts2dfix, true, 0.0f);
}

void kq_obj3d_rotateblendpts3d(kq_tobj3d *obj3d, float blend)
{
    if (obj3d == nullptr)
        return;
    const kq_tobj3dpipelinelend *lend = kq_obj3d_getpipelinelend();
    runpoints(obj3d, lend->rotateblendpts3d, lend->rotateblendpts3dfix, false, blend);
}

void kq_obj3d_rotateblendpts2d(kq_tobj3d *obj3d, float blend)
{
    if (obj3d == nullptr)
        return;
    const kq_tobj3dpipelinelend *lend = kq_obj3d_getpipelinelend();
    runpoints(obj3d, lend->rotateblendpts2d, lend->rotateblendpts2dfix, true, blend);
}

void kq_obj3d_rotatenormpts(kq_tobj3d *obj3d)
{
    if (obj3d == nullptr)
        return;
    runnormals(obj3d, kq_obj3d_getpipelinelend()->rotatenorm3d, 0.0f);
}

void kq_obj3d_rotateblendnormpts(kq_tobj3d *obj3d, float blend)
{
    if (obj3d == nullptr)
        return;
    // For a sprite the blend has no effect, as its normals are copied without running the kernel.
    runnormals(obj3d, kq_obj3d_getpipelinelend()->rotateblendnorm3d, blend);
}
