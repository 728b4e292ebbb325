#include "kq_obj3d.h"

#include <limits>

#include "kq_driver.h"
#include "kq_scn3d.h"

namespace {

enum plane { planex, planey, planez };

// The corners of a face, null when they do not lie inside the corner array.
kq_tobj3dpointface *facecorners(kq_tobj3d *o, const kq_tobj3dface &f)
{
    if (o->pointface == nullptr || f.firstpointface < 0 ||
        static_cast<int64_t>(f.firstpointface) + f.nbpoint > o->nbpointface)
        return nullptr;
    return &o->pointface[f.firstpointface];
}

const kq_tvector3 *pointof(const kq_tvector3 *cells, int nb, int32_t index)
{
    return cells != nullptr && index >= 0 && index < nb ? &cells[index] : nullptr;
}

// The corners of a face whose every corner names a point; null otherwise
// or for a face without corners.
kq_tobj3dpointface *placedcorners(kq_tobj3d *o, const kq_tobj3dface &f)
{
    kq_tobj3dpointface *corners = facecorners(o, f);
    if (corners == nullptr || f.nbpoint == 0)
        return nullptr;
    for (int k = 0; k < f.nbpoint; k++)
        if (pointof(o->pointsrc3d, o->nbpoint, corners[k].point) == nullptr)
            return nullptr;
    return corners;
}

// A corner's world place, its point plus the object's position; the caller
// has checked that the point is there.
kq_tvector3 place(const kq_tobj3d *o, const kq_tobj3dpointface &c)
{
    const kq_tvector3 &v = o->pointsrc3d[c.point];
    return {v.x + o->posx, v.y + o->posy, v.z + o->posz};
}

float absf(float x)
{
    return x > 0.0f ? x : -x;
}

float axis(const kq_tvector3 &p, int a)
{
    return a == 0 ? p.x : (a == 1 ? p.y : p.z);
}

// The static generators' plane: ties go to x, then to y.
plane staticplane(float ax, float ay, float az)
{
    if (ax >= az && ax >= ay)
        return planex;
    if (ay > ax && ay >= az)
        return planey;
    return planez;
}

// The (u, v) axes of a plane: x -> (z, y), y -> (x, z), z -> (x, y).
void planeaxes(plane pl, int *ua, int *va)
{
    *ua = pl == planex ? 2 : 0;
    *va = pl == planey ? 2 : 1;
}

// From the world places of the first three corners (a face of fewer
// repeats its last one, which gives no normal and so the x plane).
plane faceplane(const kq_tobj3d *o, const kq_tobj3dpointface *corners, int n)
{
    const kq_tvector3 p0 = place(o, corners[0]), p1 = place(o, corners[n > 1 ? 1 : 0]),
                      p2 = place(o, corners[n > 2 ? 2 : n - 1]);
    float nx, ny, nz;
    kq_math_getcrossproduct(p0.x, p0.y, p0.z, p1.x, p1.y, p1.z, p2.x, p2.y, p2.z, &nx, &ny, &nz);
    return staticplane(absf(nx), absf(ny), absf(nz));
}

// Stored as the coordinate setter stores: within +-65535, a NaN as 0, so
// that no generator hands the rasteriser a value it cannot convert.
float coordmap(float v)
{
    return v >= -kq_obj3d_coordmapmax ? (v <= kq_obj3d_coordmapmax ? v : kq_obj3d_coordmapmax)
                                      : (v < -kq_obj3d_coordmapmax ? -kq_obj3d_coordmapmax : 0.0f);
}

// Channel 0 .. 3 writes that channel, any other value all four.
void writecoord(kq_tobj3dpointface &c, int channel, float u, float v)
{
    u = coordmap(u);
    v = coordmap(v);
    if (channel >= 0 && channel < kq_obj3d_nbchannel) {
        c.u[channel] = u;
        c.v[channel] = v;
        return;
    }
    for (int k = 0; k < kq_obj3d_nbchannel; k++) {
        c.u[k] = u;
        c.v[k] = v;
    }
}

// A stored count of 0 reads as 1; more than four as four.
int channelcount(const kq_tobj3dface &f)
{
    return f.nbchannel == 0 ? 1 : (f.nbchannel > kq_obj3d_nbchannel ? kq_obj3d_nbchannel : f.nbchannel);
}

int effectchannel(const kq_tobj3dface &f)
{
    const int last = channelcount(f) - 1;
    return f.effectchannel < last ? f.effectchannel : last;
}

// The low byte of trunc(x), two's complement; a NaN truncates to INT_MIN.
int lowbyte(float x)
{
    return static_cast<int>(static_cast<uint32_t>(kq_math_floattoint(x)) & 255u);
}

// Coordinates just past a tile boundary move one texel back towards the
// face, so that neighbouring tiles are not sampled at its edges.
float nudge(float d, float c)
{
    const int low = lowbyte(d);
    if (c < d && low < 5)
        d -= 1.0f;
    if (d < c && low > 250)
        d += 1.0f;
    return d;
}

void facemapface(kq_tobj3d *o, const kq_tobj3dface &f, int channel)
{
    kq_tobj3dpointface *corners = placedcorners(o, f);
    if (corners == nullptr)
        return;
    const int n = f.nbpoint;
    int ua, va;
    planeaxes(faceplane(o, corners, n), &ua, &va);
    float c[3] = {0.0f, 0.0f, 0.0f}, origin[3];
    for (int k = 0; k < n; k++) {
        const kq_tvector3 p = place(o, corners[k]);
        for (int a = 0; a < 3; a++)
            c[a] += axis(p, a);
    }
    const kq_tvector3 first = place(o, corners[0]);
    for (int a = 0; a < 3; a++) {
        const float p0 = axis(first, a);
        // Anchored on the 256-texel tile of the first corner.
        origin[a] = p0 - static_cast<float>(lowbyte(p0)) + 0.5f;
        c[a] = c[a] / static_cast<float>(n) - origin[a];
    }
    for (int k = 0; k < n; k++) {
        const kq_tvector3 p = place(o, corners[k]);
        const float u = nudge(axis(p, ua) - origin[ua], c[ua]);
        const float v = nudge(axis(p, va) - origin[va], c[va]);
        writecoord(corners[k], channel, u, v);
    }
}

// 255 over the extent; an axis of no extent (or one no float scale spans)
// scales by 0, so faces that use it get 0 instead of inf or NaN.
float boxscale(float min, float max)
{
    const float range = max - min;
    const float s = range > 0.0f ? 255.0f / range : 0.0f;
    return s <= std::numeric_limits<float>::max() ? s : 0.0f;
}

} // namespace

void kq_obj3d_facemap(kq_tobj3d *obj3d, int channel)
{
    if (obj3d == nullptr || obj3d->face == nullptr)
        return;
    for (int i = 0; i < obj3d->nbface; i++)
        facemapface(obj3d, obj3d->face[i], channel);
}

void kq_obj3d_cubemap(kq_tobj3d *obj3d, int channel)
{
    if (obj3d == nullptr || obj3d->face == nullptr || obj3d->pointsrc3d == nullptr || obj3d->nbpoint <= 0)
        return;
    float min[3], max[3];
    for (int i = 0; i < obj3d->nbpoint; i++) {
        const kq_tvector3 &q = obj3d->pointsrc3d[i];
        const float w[3] = {q.x + obj3d->posx, q.y + obj3d->posy, q.z + obj3d->posz};
        for (int a = 0; a < 3; a++) {
            if (i == 0 || w[a] < min[a])
                min[a] = w[a];
            if (i == 0 || w[a] > max[a])
                max[a] = w[a];
        }
    }
    float s[3];
    for (int a = 0; a < 3; a++)
        s[a] = boxscale(min[a], max[a]);
    for (int i = 0; i < obj3d->nbface; i++) {
        const kq_tobj3dface &f = obj3d->face[i];
        kq_tobj3dpointface *corners = placedcorners(obj3d, f);
        if (corners == nullptr)
            continue;
        int ua, va;
        planeaxes(faceplane(obj3d, corners, f.nbpoint), &ua, &va);
        for (int k = 0; k < f.nbpoint; k++) {
            const kq_tvector3 p = place(obj3d, corners[k]);
            writecoord(corners[k], channel, (axis(p, ua) - min[ua]) * s[ua], (axis(p, va) - min[va]) * s[va]);
        }
    }
}

void kq_obj3d_spheremap(kq_tobj3d *obj3d, int channel)
{
    if (obj3d == nullptr)
        return;
    // Normals made for the mapping alone go again: the object's normal state
    // is as it was.
    const bool made = obj3d->nbnormal == 0 || obj3d->normalsrc == nullptr;
    if (made)
        kq_obj3d_makenormpts(obj3d);
    const int nb = obj3d->nbnormal < obj3d->nbpoint ? obj3d->nbnormal : obj3d->nbpoint;
    for (int i = 0; obj3d->face != nullptr && obj3d->normalsrc != nullptr && i < obj3d->nbface; i++) {
        const kq_tobj3dface &f = obj3d->face[i];
        kq_tobj3dpointface *corners = facecorners(obj3d, f);
        for (int k = 0; corners != nullptr && k < f.nbpoint; k++)
            if (const kq_tvector3 *n = pointof(obj3d->normalsrc, nb, corners[k].point))
                writecoord(corners[k], channel, n->x * 127.0f + 128.0f, n->y * 127.0f + 128.0f);
    }
    if (made)
        kq_obj3d_deletenormpts(obj3d);
}

// ---- per-frame effects: each face's effect channel, no allocation ----

namespace {

// Calls fn(corner, normal cell) for every corner of every face whose point
// has a cell in normals; false, writing nothing, when there are none.
template <typename F> bool eachcornernormal(kq_tobj3d *o, const kq_tvector3 *normals, F fn)
{
    if (normals == nullptr || o->nbnormal <= 0 || o->face == nullptr)
        return false;
    const int nb = o->nbnormal < o->nbpoint ? o->nbnormal : o->nbpoint;
    for (int i = 0; i < o->nbface; i++) {
        const kq_tobj3dface &f = o->face[i];
        kq_tobj3dpointface *corners = facecorners(o, f);
        if (corners == nullptr)
            continue;
        for (int k = 0; k < f.nbpoint; k++)
            if (const kq_tvector3 *n = pointof(normals, nb, corners[k].point))
                fn(f, corners[k], *n);
    }
    return true;
}

void seteffect(kq_tobj3dpointface &c, int channel, float u, float v)
{
    c.u[channel] = coordmap(u);
    c.v[channel] = coordmap(v);
}

} // namespace

void kq_obj3d_envmap(kq_tscn3d *, kq_tobj3d *obj3d)
{
    if (obj3d == nullptr)
        return;
    if (eachcornernormal(obj3d, obj3d->normaldst, [](const kq_tobj3dface &f, kq_tobj3dpointface &c, const kq_tvector3 &n) {
            seteffect(c, effectchannel(f), n.x * 127.0f + 127.0f, n.y * 127.0f + 127.0f);
        }))
        obj3d->flags |= kq_obj3d_flagdynamicuvset;
}

void kq_obj3d_absmap(kq_tscn3d *, kq_tobj3d *obj3d)
{
    if (obj3d == nullptr)
        return;
    const kq_tmatrix *m = &obj3d->absmatrix;
    if (eachcornernormal(obj3d, obj3d->normalsrc, [m](const kq_tobj3dface &f, kq_tobj3dpointface &c, const kq_tvector3 &n) {
            float tx, ty, tz;
            kq_math_matrixtransform3d(m, n.x, n.y, n.z, &tx, &ty, &tz);
            seteffect(c, effectchannel(f), tx * 127.0f + 127.0f, -127.0f * ty + 127.0f);
        }))
        obj3d->flags |= kq_obj3d_flagdynamicuvset;
}

void kq_obj3d_refmap(kq_tscn3d *scn3d, kq_tobj3d *obj3d)
{
    if (obj3d == nullptr || scn3d == nullptr || obj3d->pointsrc3d == nullptr)
        return;
    const kq_tobj3d *o = obj3d;
    const float cx = scn3d->camerax, cy = scn3d->cameray, cz = scn3d->cameraz;
    auto map = [o, cx, cy, cz](const kq_tobj3dface &f, kq_tobj3dpointface &c, const kq_tvector3 &ns) {
        // The normal cells are in step with the points, so the point is there.
        const kq_tvector3 &ps = o->pointsrc3d[c.point];
        float nx, ny, nz, ex, ey, ez;
        kq_math_matrixtransform3d(&o->absmatrix, ns.x, ns.y, ns.z, &nx, &ny, &nz);
        kq_math_matrixtransform3d(&o->absmatrix, ps.x, ps.y, ps.z, &ex, &ey, &ez);
        ex += o->absposx - cx;
        ey += o->absposy - cy;
        ez += o->absposz - cz;
        const float length = kq_driver_sqrt(ex * ex + ey * ey + ez * ez);
        if (length != 0.0f) {
            ex /= length;
            ey /= length;
            ez /= length;
        }
        const float d = 2.0f * (nx * ex + ny * ey + nz * ez);
        const float r[3] = {ex - d * nx, ey - d * ny, ez - d * nz};
        const float ax = absf(nx), ay = absf(ny), az = absf(nz);
        // Unlike the static generators, ties with z go to the z plane.
        int ua = 0, va = 1;
        if (ay <= ax && ax > az)
            ua = 2;
        else if (ay > ax && ay > az)
            va = 2;
        seteffect(c, effectchannel(f), r[ua] * 127.5f + 127.5f, r[va] * 127.5f + 127.5f);
    };
    if (eachcornernormal(obj3d, obj3d->normalsrc, map))
        obj3d->flags |= kq_obj3d_flagdynamicuvset;
}

void kq_obj3d_embossbumpmap(kq_tscn3d *, kq_tobj3d *obj3d)
{
    if (obj3d == nullptr)
        return;
    if (eachcornernormal(obj3d, obj3d->normaldst, [](const kq_tobj3dface &, kq_tobj3dpointface &c, const kq_tvector3 &n) {
            seteffect(c, 1, c.u[0] + 8.0f * n.x, c.v[0] + 8.0f * n.y);
        }))
        obj3d->flags |= kq_obj3d_flagdynamicuvset;
}

void kq_obj3d_animtexture(kq_tscn3d *scn3d, kq_tobj3d *obj3d)
{
    if (scn3d == nullptr || obj3d == nullptr || obj3d->face == nullptr || scn3d->material == nullptr)
        return;
    const uint32_t shown = scn3d->displaycount, now = scn3d->count;
    for (int i = 0; i < obj3d->nbface; i++) {
        kq_tobj3dface &f = obj3d->face[i];
        for (int k = channelcount(f) - 1; k >= 0; k--) {
            const int32_t index = f.material[k];
            if (index < 0 || index >= scn3d->nbmaterial)
                continue;
            const kq_tmaterial3d &m = scn3d->material[index];
            if (m.animationtype != kq_material3d_animationtexture || m.nextframe == -1)
                continue;
            const uint32_t speed = static_cast<uint32_t>(m.animationspeed);
            // One step per display, however many frames went by.
            if (((speed * shown) >> 16) != ((speed * now) >> 16))
                f.material[k] = m.nextframe;
        }
    }
}

void kq_obj3d_setfacenbchannel(kq_tobj3d *obj3d, int face, int nbchannel)
{
    if (obj3d == nullptr || obj3d->face == nullptr || face < 0 || face >= obj3d->nbface || nbchannel < 1 ||
        nbchannel > kq_obj3d_nbchannel)
        return;
    kq_tobj3dface &f = obj3d->face[face];
    const int count = f.nbchannel == 0 ? 1 : f.nbchannel;
    if (kq_tobj3dpointface *corners = facecorners(obj3d, f))
        for (int c = 0; c < f.nbpoint; c++)
            for (int k = count; k < nbchannel; k++) {
                corners[c].u[k] = corners[c].u[k - 1];
                corners[c].v[k] = corners[c].v[k - 1];
            }
    f.nbchannel = static_cast<uint8_t>(nbchannel);
}
