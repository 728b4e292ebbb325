// Paths as one-sided vertical walls, and the distance to their segments.
#include "kq_col3dinfo.h"
#include "kq_path.h"
#include "kq_profile.h"

namespace {

// Measures distances to a path's segments and tests moving spheres and cylinders against them as
// vertical walls. Both collision tests first match the id with the path's mask, then walk the
// segments in key order, comparing distances in the xz plane. A hit writes the corrected end and
// the wall's normal to the caller and to the shared collision record. Later hits overwrite earlier
// ones, so the last segment hit decides the result.
constexpr int profilecollision = kq_profile_elementcollision;
constexpr int profilecount = kq_profile_elementnbcollision;

// Times the test under "Collision" until the scope ends.
struct timing {
    timing()
    {
        kq_profile_beginelementtime(profilecollision);
        kq_profile_addelementcount(profilecount, 1);
    }
    // Runs on leaving the scope by whatever route, so a begin gets its matching end.
    ~timing() { kq_profile_endelementtime(profilecollision); }
    // A copy would end the same timing twice.
    timing(const timing &) = delete;
    timing &operator=(const timing &) = delete;
};

bool solid(const kq_tpath *path, int id)
{
    // One shared bit is enough: id 6 meets mask 3 through bit 2, while id 4 passes through it.
    return path != nullptr && (static_cast<uint32_t>(id) & static_cast<uint32_t>(path->collisionid)) != 0;
}

void publish(float x, float y, float z, float nx, float nz)
{
    // This record is shared, so a reader must take it before another collision test fills it.
    kq_teng3dcol3dinfo *info = kq_col3dinfo_get();
    info->type = kq_col3d_typepath;
    info->sector = -1;
    info->posx = x;
    info->posy = y;
    info->posz = z;
    info->normx = nx;
    info->normy = 0.0F;
    info->normz = nz;
}

} // namespace

float kq_path_getdistancefrompoint(kq_tpath *path, float *posx, float *posy, float *posz, int *keysegment)
{
    *keysegment = 0;
    // A single key makes no segment. The 0 returned here looks like a point lying on the path, so
    // check the key count where that matters.
    if (path == nullptr || path->nbkey < 2)
        return 0.0F;
    float best = 0.0F;
    float bx = *posx;
    float by = *posy;
    float bz = *posz;
    for (int s = 0; s < path->nbkey - 1; s++) {
        const kq_tquatern &a = path->key[s];
        const kq_tquatern &b = path->key[s + 1];
        // Each projection starts from the caller's point, which is why the outputs are not written
        // until the loop has ended.
        float x = *posx;
        float y = *posy;
        float z = *posz;
        kq_math_projectpointtosegment(&x, &y, &z, a.posx, a.posy, a.posz, b.posx, b.posy, b.posz);
        const float d = kq_math_getdistpoint(*posx, *posy, *posz, x, y, z);
        // The first segment is taken without comparing, since best starts at 0 and no distance is
        // below that.
        if (s == 0 || d < best) {
            best = d;
            bx = x;
            by = y;
            bz = z;
            *keysegment = s;
        }
    }
    *posx = bx;
    *posy = by;
    *posz = bz;
    return best;
}

int kq_path_testcol3dsphere(kq_tpath *path, int id, float startx, float starty, float startz, float radius,
                            float *endx, float *endy, float *endz, float *normx, float *normy, float *normz)
{
    *endx = startx;
    *endy = starty;
    *endz = startz;
    *normx = 0.0F;
    *normy = -1.0F;
    *normz = 0.0F;
    // The outputs were filled beforehand, so a miss reports the start position with the normal 0,
    // -1, 0.
    if (!solid(path, id))
        return 0;
    const timing scope;
    int hit = 0;
    for (int s = 0; s < path->nbkey - 1; s++) {
        const kq_tquatern &a = path->key[s];
        const kq_tquatern &b = path->key[s + 1];
        float hx = startx;
        float hy = 0.0F;
        float hz = startz;
        // Both the wall and the centre are put at y 0: height plays no part, and the wall has no
        // top or bottom.
        kq_math_projectpointtosegment(&hx, &hy, &hz, a.posx, 0.0F, a.posz, b.posx, 0.0F, b.posz);
        const float d = kq_math_getdistpoint(startx, 0.0F, startz, hx, 0.0F, hz);
        // Touching at exactly the radius is no hit; a NaN distance is skipped too.
        if (!(radius > d))
            continue;
        // The segment turned a quarter in the xz plane, so key order picks the side. Keys at x 0
        // and x 10 on z 0 give a normal along +z; with radius 5, a centre at z 2 or z -2 ends at z
        // 5.
        float nx = -(b.posz - a.posz);
        float ny = 0.0F;
        float nz = b.posx - a.posx;
        float px = startx;
        float py = starty;
        float pz = startz;
        kq_math_projectpointtoplane(&px, &py, &pz, a.posx, a.posy, a.posz, nx, ny, nz);
        // Must come before the radius is applied, as the raw normal is as long as the segment is
        // in plan.
        kq_math_normalizevector(&nx, &ny, &nz);
        *endx = px + radius * nx;
        *endy = py;
        *endz = pz + radius * nz;
        *normx = nx;
        *normy = 0.0F;
        *normz = nz;
        publish(*endx, *endy, *endz, nx, nz);
        hit = 1;
    }
    return hit;
}

int kq_path_testcol3dcylinder(kq_tpath *path, int id, float startx, float starty, float startz, float radius,
                              float *endx, float *endy, float *endz, float *normx, float *normy, float *normz)
{
    *normx = 0.0F;
    *normy = -1.0F;
    *normz = 0.0F;
    // No end is written on a miss: the caller's intended end stands.
    if (!solid(path, id))
        return 0;
    const timing scope;
    const float r = radius + 0.1F;
    int hit = 0;
    for (int s = 0; s < path->nbkey - 1; s++) {
        const kq_tquatern &a = path->key[s];
        const kq_tquatern &b = path->key[s + 1];
        // Read from endx and endz on each pass, so after a hit the following segments are tested
        // against the corrected move.
        float mx = *endx;
        float my = 0.0F;
        float mz = *endz;
        float wx = b.posx;
        float wy = 0.0F;
        float wz = b.posz;
        kq_math_projectsegmenttosegment(startx, 0.0F, startz, &mx, &my, &mz, a.posx, 0.0F, a.posz, &wx, &wy, &wz);
        // A first test in plan that drops segments the move does not come near, whatever the
        // heights.
        const float d = kq_math_getdistpoint(mx, my, mz, wx, wy, wz);
        if (!(r > d))
            continue;
        float nx = -(b.posz - a.posz);
        float ny = 0.0F;
        float nz = b.posx - a.posx;
        float ex = *endx;
        float ey = *endy;
        float ez = *endz;
        float fx = a.posx;
        float fy = a.posy;
        float fz = a.posz;
        // Now with real heights and against the wall's plane; fx, fy and fz start at key a and
        // come back as the position used for the corrected end.
        kq_math_projectsegmenttoplane(startx, starty, startz, &ex, &ey, &ez, &fx, &fy, &fz, nx, ny, nz);
        const float d2 = kq_math_getdistpoint(ex, ey, ez, fx, fy, fz);
        if (!(r > d2))
            continue;
        kq_math_normalizevector(&nx, &ny, &nz);
        *endx = fx;
        *endy = fy;
        *endz = fz;
        *normx = nx;
        *normy = 0.0F;
        *normz = nz;
        publish(fx, fy, fz, nx, nz);
        hit = 1;
    }
    return hit;
}
