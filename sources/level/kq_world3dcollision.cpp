// Worlds: sphere and swept-sphere tests against the scenes of the sectors
// the moving body can reach.
#include "kq_world3d.h"

#include "kq_col3dinfo.h"
#include "kq_scn3d.h"

namespace {

// One sector's scene test: the hit recorded as the world's, with its sector.
template <typename T> int testsector(kq_tworld3d *world, int i, float *nx, float *ny, float *nz, T &&test)
{
    kq_tworld3dsector &sector = world->sector[i];
    int32_t obj3d = -1;
    int32_t face = -1;
    float hx = 0.0f, hy = 0.0f, hz = 0.0f;
    const int found = test(sector.scn3d, &sector.octree, &obj3d, &face, &hx, &hy, &hz);
    // A miss leaves the caller's normal and the shared collision record alone, so a hit from an
    // earlier sector survives later misses, while a later hit replaces both.
    if (found != 0) {
        kq_teng3dcol3dinfo *info = kq_col3dinfo_get();
        info->type = kq_col3d_typeworld;
        info->sector = i;
        *nx = hx;
        *ny = hy;
        *nz = hz;
    }
    return found;
}

} // namespace

// Runs the sphere through the sectors linked to the one holding its start, in index order, and
// returns the scene results or-ed together. The outputs begin as the start position and a zero
// normal, which is what a world without sectors gives back.
int kq_world3d_testcol3dsphere(kq_tworld3d *world, int mask, float x, float y, float z, float radius, float *ox,
                               float *oy, float *oz, float *nx, float *ny, float *nz)
{
    *ox = x;
    *oy = y;
    *oz = z;
    *nx = *ny = *nz = 0.0f;
    if (world == nullptr || world->sector == nullptr)
        return 0;
    // Looked up once, before the loop moves x, y and z, so the candidate sectors stay those of the
    // start position.
    const int s = kq_world3d_testsector(world, -1, x, y, z);
    int result = 0;
    for (int i = 0; i < world->nbsector; i++) {
        if (kq_world3d_issectorlinked(world, s, i) == 0)
            continue;
        result |= testsector(world, i, nx, ny, nz,
                             [&](kq_tscn3d *scn3d, kq_toctree *octree, int32_t *obj3d, int32_t *face, float *hx,
                                 float *hy, float *hz) {
                                 return kq_scn3d_portaltestcol3dspheresrc(scn3d, octree, mask, x, y, z, radius, ox,
                                                                          oy, oz, obj3d, face, hx, hy, hz);
                             });
        // The next sector sees the sphere where this one left it.
        x = *ox;
        y = *oy;
        z = *oz;
    }
    return result;
}

// The end point is passed on by pointer, so what one scene writes there becomes the target for the
// next, while the start point stays fixed. A null world returns before the normal is cleared.
int kq_world3d_testcol3dcylinder(kq_tworld3d *world, int mask, float x, float y, float z, float radius, float *ex,
                                 float *ey, float *ez, float *nx, float *ny, float *nz)
{
    if (world == nullptr)
        return 0;
    *nx = *ny = *nz = 0.0f;
    if (world->sector == nullptr)
        return 0;
    const int s1 = kq_world3d_testsector(world, -1, x, y, z);
    const int s2 = kq_world3d_testsector(world, s1, *ex, *ey, *ez);
    int result = 0;
    for (int i = 0; i < world->nbsector; i++) {
        // A sector is skipped only when neither end of the move links to it: with the start in 0
        // and the end in 3, one linked to 3 alone is still tested.
        if (kq_world3d_issectorlinked(world, s1, i) == 0 && kq_world3d_issectorlinked(world, s2, i) == 0)
            continue;
        result |= testsector(world, i, nx, ny, nz,
                             [&](kq_tscn3d *scn3d, kq_toctree *octree, int32_t *obj3d, int32_t *face, float *hx,
                                 float *hy, float *hz) {
                                 return kq_scn3d_portaltestcol3dcylindersrc(scn3d, octree, mask, x, y, z, radius,
                                                                            ex, ey, ez, obj3d, face, hx, hy, hz);
                             });
    }
    return result;
}
