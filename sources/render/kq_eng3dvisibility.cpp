/*
 * Tests spheres and boxes against the view in ptr_teng3dview, and against each other, answering
 * with flag sets, screen bounds or small codes. The view tests move a shape into camera space with
 * tocamera, scale it to the screen and compare it with the clip rectangle and the far depth. Boxes
 * are handled as eight corners, and the box check works on the outer bounds that
 * kq_eng3d_getboxvisibilitymax returns. The intersection tests at the end read no view state and
 * work directly in the caller's coordinates. Nothing here writes to the shared view, so it must be
 * set up before a view test is called.
 */
#include "kq_driver.h"
#include "kq_eng3d.h"
#include "kq_math.h"

namespace {

// World to camera space.
inline void tocamera(float camerax, float cameray, float cameraz, const kq_tmatrix *m, float x, float y, float z,
                     float &qx, float &qy, float &qz)
{
    // The position is subtracted before the rotation, because the matrix turns points about the
    // camera. Without a matrix only this shift is applied and the axes stay those of the world.
    x -= camerax;
    y -= cameray;
    z -= cameraz;
    if (m == nullptr) {
        qx = x, qy = y, qz = z;
        return;
    }
    const float *c = m->cell;
    qx = c[0] * x + c[1] * y + c[2] * z;
    qy = c[3] * x + c[4] * y + c[5] * z;
    qz = c[6] * x + c[7] * y + c[8] * z;
}

// The screen scale at a depth, dividing by a depth of at least 1.
inline float screenscale(float z)
{
    // The clamp keeps the division away from zero and stops points behind the camera from being
    // mirrored: depths 0.5 and -20 both scale as depth 1. A NaN depth fails the comparison and is
    // also taken as 1.
    return 1.0f / ((z > 1.0f ? z : 1.0f) * ptr_teng3dview.genericfov);
}

// The scale of the sphere extents: below depth 1 the factor alone.
inline float nearscale(float z)
{
    // Gives the same number as screenscale for ordinary depths. The two differ on a NaN depth,
    // which stays NaN here instead of becoming 1.
    return z < 1.0f ? 1.0f / ptr_teng3dview.genericfov : 1.0f / (z * ptr_teng3dview.genericfov);
}

// A box point on the screen: divided with a matrix, a plain offset without.
inline void boxscreen(const kq_tmatrix *matrix, float qx, float qy, float qz, float &sx, float &sy)
{
    // Without a matrix the depth has no influence on the screen position, so camera units count
    // directly as pixels from the centre.
    if (matrix == nullptr) {
        sx = qx + ptr_teng3dview.centrex;
        sy = qy + ptr_teng3dview.centrey;
        return;
    }
    const float s = screenscale(qz);
    sx = qx * s + ptr_teng3dview.centrex;
    sy = qy * s + ptr_teng3dview.centrey;
}

// Corner k of the box in camera space: bit 0 picks +x, bit 1 +y, bit 2 +z.
inline void boxcorner(float camerax, float cameray, float cameraz, const kq_tmatrix *matrix, float x, float y,
                      float z, float sizex, float sizey, float sizez, int k, float &qx, float &qy, float &qz)
{
    // The sizes are half extents, measured from the centre. For example k = 5 has bits 0 and 2 set
    // and gives +x, -y, +z.
    tocamera(camerax, cameray, cameraz, matrix, x + ((k & 1) != 0 ? sizex : -sizex),
             y + ((k & 2) != 0 ? sizey : -sizey), z + ((k & 4) != 0 ? sizez : -sizez), qx, qy, qz);
}

// One axis of the inner rectangle: the bounds close in on the centre.
struct innerbound {
    // The caller sets lo and hi to wide starting limits; the found flags record whether a real
    // value has replaced them.
    float lo, hi;
    bool foundlo = false, foundhi = false;

    void take(float v, float centre)
    {
        // Each side keeps the value closest to the centre. With centre 100, the values 80, 90, 130
        // and 120 leave lo at 90 and hi at 120.
        if (v <= centre && v > lo) {
            lo = v;
            foundlo = true;
        } else if (v >= centre && v < hi) {
            hi = v;
            foundhi = true;
        }
    }
    // A side that accepted no value collapses to the centre, so the wide starting limit never
    // reaches the caller.
    void result(float centre, float *low, float *high) const
    {
        *low = foundlo ? lo : centre;
        *high = foundhi ? hi : centre;
    }
};

// Nearer than r to the segment.
inline bool nearsegment(float x, float y, float z, float r, float x1, float y1, float z1, float x2, float y2, float z2)
{
    // The comparison is strict: a segment at exactly distance r does not count as near.
    return kq_math_getdistpointsegment(x, y, z, x1, y1, z1, x2, y2, z2) < r;
}

// Nearer than r to an edge of the box's face at height fz.
bool nearface(float x, float y, float z, float r, float x0, float y0, float x1, float y1, float fz)
{
    // Walks the four edges round the face. The inside of the face is not measured, so a sphere
    // that only meets the middle of it has to be found by another test.
    return nearsegment(x, y, z, r, x0, y0, fz, x1, y0, fz) || nearsegment(x, y, z, r, x1, y0, fz, x1, y1, fz) ||
           nearsegment(x, y, z, r, x1, y1, fz, x0, y1, fz) || nearsegment(x, y, z, r, x0, y1, fz, x0, y0, fz);
}

} // namespace

// Returns 0 when the sphere is culled, otherwise kq_eng3d_visible with added flags for the borders
// it crosses. The cull and the border tests use different depths, so the sphere is projected
// twice.
int kq_eng3d_checkspherevisibility(float camerax, float cameray, float cameraz, const kq_tmatrix *matrix, float x,
                                   float y, float z, float radius)
{
    float qx, qy, qz;
    tocamera(camerax, cameray, cameraz, matrix, x, y, z, qx, qy, qz);
    const float r = radius;
    const float farz = static_cast<float>(ptr_teng3dview.farz);
    // The right and bottom clip values are exclusive, so the last column and row inside lie one
    // less.
    const float left = ptr_teng3dview.clipleft, right = ptr_teng3dview.clipright - 1.0f;
    const float top = ptr_teng3dview.cliptop, bottom = ptr_teng3dview.clipbottom - 1.0f;
    // Culled at the centre's depth pushed back by half the radius.
    const float s1 = screenscale(qz + r * 0.5f);
    const float px = qx * s1 + ptr_teng3dview.centrex, py = qy * s1 + ptr_teng3dview.centrey;
    // The radius in pixels. With genericfov 0.005, qz 90 and r 20, the depth used is 100, the
    // scale is 2 and r1 is 40.
    const float r1 = (qx + r) * s1 - qx * s1;
    // Negated, so that a NaN anywhere is not visible.
    if (!(qz + r >= 1.0f && qz - r <= farz && px + r1 >= left && px - r1 <= right && py + r1 >= top &&
          py - r1 <= bottom))
        return 0;
    // From here the sphere counts as visible; a result without further flags means that no border
    // test below found a crossing.
    int result = kq_eng3d_visible;
    if (qz - r < 1.0f || qz + r > farz)
        result |= kq_eng3d_visiblenearfar;
    // The borders at the sphere's nearest depth.
    const float s2 = screenscale(qz - r);
    // The nearest depth gives the largest circle, so a crossing is reported for the widest extent.
    // With genericfov 0.005, qz 120 and r 20, the scale is 2 here and r2 is 40, against about 31
    // for the cull.
    const float p2x = qx * s2 + ptr_teng3dview.centrex, p2y = qy * s2 + ptr_teng3dview.centrey;
    const float r2 = (qx + r) * s2 - qx * s2;
    if (p2x - r2 < left || p2x + r2 > right)
        result |= kq_eng3d_visibleleftright;
    if (p2y - r2 < top || p2y + r2 > bottom)
        result |= kq_eng3d_visibletopbottom;
    return result;
}

// Outer bounds of the box: screen limits in x and y, camera depth in z. Corners nearer than depth
// 1 are included too, projected as if at depth 1.
void kq_eng3d_getboxvisibilitymax(float camerax, float cameray, float cameraz, const kq_tmatrix *matrix, float x,
                                  float y, float z, float sizex, float sizey, float sizez, float *minx, float *maxx,
                                  float *miny, float *maxy, float *minz, float *maxz)
{
    float lox = 0, hix = 0, loy = 0, hiy = 0, loz = 0, hiz = 0;
    for (int k = 0; k < 8; k++) {
        float qx, qy, qz, sx, sy;
        boxcorner(camerax, cameray, cameraz, matrix, x, y, z, sizex, sizey, sizez, k, qx, qy, qz);
        boxscreen(matrix, qx, qy, qz, sx, sy);
        // The first corner seeds all six bounds, so the zeros above never take part in the
        // comparisons.
        if (k == 0) {
            lox = hix = sx, loy = hiy = sy, loz = hiz = qz;
            continue;
        }
        lox = sx < lox ? sx : lox;
        hix = sx > hix ? sx : hix;
        loy = sy < loy ? sy : loy;
        hiy = sy > hiy ? sy : hiy;
        loz = qz < loz ? qz : loz;
        hiz = qz > hiz ? qz : hiz;
    }
    *minx = lox, *maxx = hix, *miny = loy, *maxy = hiy, *minz = loz, *maxz = hiz;
}

int kq_eng3d_checkboxvisibility(float camerax, float cameray, float cameraz, const kq_tmatrix *matrix, float x,
                                float y, float z, float sizex, float sizey, float sizez)
{
    float minx, maxx, miny, maxy, minz, maxz;
    kq_eng3d_getboxvisibilitymax(camerax, cameray, cameraz, matrix, x, y, z, sizex, sizey, sizez, &minx, &maxx, &miny,
                                 &maxy, &minz, &maxz);
    const float farz = static_cast<float>(ptr_teng3dview.farz);
    const float left = ptr_teng3dview.clipleft, right = ptr_teng3dview.clipright - 1.0f;
    const float top = ptr_teng3dview.cliptop, bottom = ptr_teng3dview.clipbottom - 1.0f;
    // Tests the rectangle round the corners, not the box itself, so a turned box may pass although
    // only the empty part of its rectangle overlaps the view. Written negated so that a NaN bound
    // gives 0.
    if (!(maxz >= 1.0f && minz <= farz && maxx >= left && minx <= right && maxy >= top && miny <= bottom))
        return 0;
    int result = kq_eng3d_visible;
    // The border flags are independent and can add up. A box from depth 0.5 to 10 gets the near
    // and far flag even though its far side is within range.
    if (minz < 1.0f || maxz > farz)
        result |= kq_eng3d_visiblenearfar;
    if (maxx > right || minx < left)
        result |= kq_eng3d_visibleleftright;
    if (maxy > bottom || miny < top)
        result |= kq_eng3d_visibletopbottom;
    return result;
}

// Works in place: world position and radius go in, screen position, camera depth and pixel radius
// come out. A second call on the same variables would therefore project screen values.
void kq_eng3d_getspherevisibilitymin(float camerax, float cameray, float cameraz, const kq_tmatrix *matrix, float *x,
                                     float *y, float *z, float *radius)
{
    float qx, qy, qz;
    tocamera(camerax, cameray, cameraz, matrix, *x, *y, *z, qx, qy, qz);
    const float r = *radius;
    const float g = nearscale(qz);
    *x = qx * g + ptr_teng3dview.centrex;
    *y = qy * g + ptr_teng3dview.centrey;
    *z = qz;
    *radius = (qx + r) * g - qx * g;
}

void kq_eng3d_getspherevisibilitymax(float camerax, float cameray, float cameraz, const kq_tmatrix *matrix, float *x,
                                     float *y, float *z, float *radius)
{
    float qx, qy, qz;
    tocamera(camerax, cameray, cameraz, matrix, *x, *y, *z, qx, qy, qz);
    const float r = *radius;
    // The sphere is scaled at its nearest and farthest depths as well as at its centre, because
    // perspective changes both the size and the place of each circle.
    const float l = nearscale(qz - r);
    const float m = nearscale(qz + r);
    const float g = screenscale(qz);
    // With genericfov 0.005, qx 50, qy 0, qz 100 and r 20, the far radius is about 33 and the near
    // one 50. The far centre shifts by about 17, so the final radius is about 67.
    const float farradius = (qx + r) * m - qx * m;
    const float nearradius = (qx + r) * l - qx * l;
    // The far circle's centre moves off the centre's projection.
    const float dx = qx * m - qx * g, dy = qy * m - qy * g;
    *x = qx * g + ptr_teng3dview.centrex;
    *y = qy * g + ptr_teng3dview.centrey;
    *z = qz;
    *radius = (farradius > nearradius ? farradius : nearradius) + kq_driver_sqrt(dx * dx + dy * dy);
}

// Inner bounds of the box: on each axis, the corners closest to the projected centre on either
// side. The result is smaller than the outline, unlike that of kq_eng3d_getboxvisibilitymax.
void kq_eng3d_getboxvisibilitymin(float camerax, float cameray, float cameraz, const kq_tmatrix *matrix, float x,
                                  float y, float z, float sizex, float sizey, float sizez, float *minx, float *maxx,
                                  float *miny, float *maxy, float *minz, float *maxz)
{
    float cx, cy, cz, kx, ky;
    tocamera(camerax, cameray, cameraz, matrix, x, y, z, cx, cy, cz);
    boxscreen(matrix, cx, cy, cz, kx, ky);
    // The starting limits lie 65536 half sizes from the centre, and corners beyond them are not
    // accepted. A zero size puts both limits on the centre, so that axis collapses to it.
    innerbound bx{kx - sizex * 65536.0f, kx + sizex * 65536.0f};
    innerbound by{ky - sizey * 65536.0f, ky + sizey * 65536.0f};
    innerbound bz{cz - sizez * 65536.0f, cz + sizez * 65536.0f};
    // Starts at the centre's depth, so a centre in front of depth 1 triggers the early exit too.
    float nearest = cz;
    for (int k = 0; k < 8; k++) {
        float qx, qy, qz, sx, sy;
        boxcorner(camerax, cameray, cameraz, matrix, x, y, z, sizex, sizey, sizez, k, qx, qy, qz);
        // Such a corner has no true projection, so it only lowers the nearest depth and stays out
        // of the inner bounds.
        if (qz < 1.0f) {
            nearest = qz < nearest ? qz : nearest;
            continue;
        }
        boxscreen(matrix, qx, qy, qz, sx, sy);
        // For a box seen head on with centre 160, near corners at 100 and 220 and far corners at
        // 120 and 200, the result is 120 to 200.
        bx.take(sx, kx);
        by.take(sy, ky);
        bz.take(qz, cz);
    }
    // A box reaching behind the near plane hides nothing for sure.
    if (nearest < 1.0f) {
        *minx = *maxx = kx;
        *miny = *maxy = ky;
        *minz = *maxz = nearest;
        // The caller gets a single point at the centre, with both depths set to the nearest one,
        // rather than a rectangle built from part of the corners.
        return;
    }
    bx.result(kx, minx, maxx);
    by.result(ky, miny, maxy);
    // Depth follows the same inner rule: unrotated, centre depth 100 and half size 20 give 80 and
    // 120.
    bz.result(cz, minz, maxz);
}

// Returns 0 for apart, 1 for touching or crossing, 2 when the first sphere lies inside the second
// and 3 when the second lies inside the first.
int kq_eng3d_checkspheretosphereintersection(float x1, float y1, float z1, float r1, float x2, float y2, float z2,
                                             float r2)
{
    const float dx = x2 - x1, dy = y2 - y1, dz = z2 - z1;
    const float d = kq_driver_sqrt(dx * dx + dy * dy + dz * dz);
    if (d > r1 + r2)
        return 0;
    // Distance 3, r1 = 1 and r2 = 5 give 5 > 4, so 2. The test is strict, so equal spheres on the
    // same centre return 1.
    if (r2 > r1 + d)
        return 2;
    if (r1 > r2 + d)
        return 3;
    return 1;
}

int kq_eng3d_checkspheretoboxintersection(float x, float y, float z, float radius, float bx, float by, float bz,
                                          float sizex, float sizey, float sizez)
{
    const float dx = bx - x, dy = by - y, dz = bz - z;
    const float d = kq_driver_sqrt(dx * dx + dy * dy + dz * dz);
    // Quick rejection by the sphere round the box: half sizes 3, 4 and 0 reach 5, so with radius 2
    // any distance above 7 is apart.
    if (d > kq_driver_sqrt(sizex * sizex + sizey * sizey + sizez * sizez) + radius)
        return 0;
    const float x0 = bx - sizex, x1 = bx + sizex, y0 = by - sizey, y1 = by + sizey;
    const float z0 = bz - sizez, z1 = bz + sizez;
    if (nearface(x, y, z, radius, x0, y0, x1, y1, z1) || nearface(x, y, z, radius, x0, y0, x1, y1, z0))
        return 1;
    // The four upright edges exist only when the box has thickness; with sizez 0 the two faces
    // coincide and have already been tested.
    if (sizez > 0.0f && (nearsegment(x, y, z, radius, x0, y0, z0, x0, y0, z1) ||
                         nearsegment(x, y, z, radius, x1, y0, z0, x1, y0, z1) ||
                         nearsegment(x, y, z, radius, x1, y1, z0, x1, y1, z1) ||
                         nearsegment(x, y, z, radius, x0, y1, z0, x0, y1, z1)))
        return 1;
    // The sphere's bounding cube against the box.
    return kq_eng3d_checkboxtoboxintersection(x, y, z, radius, radius, radius, bx, by, bz, sizex, sizey, sizez);
}

int kq_eng3d_checkboxtoboxintersection(float ax, float ay, float az, float asizex, float asizey, float asizez,
                                       float bx, float by, float bz, float bsizex, float bsizey, float bsizez)
{
    const float aminx = ax - asizex, amaxx = ax + asizex, bminx = bx - bsizex, bmaxx = bx + bsizex;
    const float aminy = ay - asizey, amaxy = ay + asizey, bminy = by - bsizey, bmaxy = by + bsizey;
    const float aminz = az - asizez, amaxz = az + asizez, bminz = bz - bsizez, bmaxz = bz + bsizez;
    // When both boxes are flat in z their depths are ignored and the answer comes from x and y
    // alone.
    const bool solid = asizez > 0.0f || bsizez > 0.0f;
    if (bminx > amaxx || aminx > bmaxx || bminy > amaxy || aminy > bmaxy)
        return 0;
    if (solid && (bminz > amaxz || aminz > bmaxz))
        return 0;
    // Containment must be strict on each tested axis: half size 1 inside half size 3 on the same
    // centre gives 2, while a shared border falls through to 1.
    if (aminx > bminx && amaxx < bmaxx && aminy > bminy && amaxy < bmaxy &&
        (!solid || (aminz > bminz && amaxz < bmaxz)))
        return 2;
    if (bminx > aminx && bmaxx < amaxx && bminy > aminy && bmaxy < amaxy &&
        (!solid || (bminz > aminz && bmaxz < amaxz)))
        return 3;
    return 1;
}
