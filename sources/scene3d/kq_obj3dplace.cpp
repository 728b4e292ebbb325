#include "kq_obj3d.h"

#include "kq_driver.h"

namespace {

struct box {
    float minx, maxx, miny, maxy, minz, maxz;
};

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

bool haspoints(const kq_tobj3d *o)
{
    return o != nullptr && o->nbpoint > 0 && o->pointsrc3d != nullptr;
}

int morphcount(const kq_tobj3d *o)
{
    return o->morphpoint != nullptr && o->nbmorphpoint > 0 ? o->nbmorphpoint : 0;
}

// Object space, over every point and every morph point; the object has points.
box objectbox(const kq_tobj3d *o)
{
    const kq_tvector3 &p0 = o->pointsrc3d[0];
    box b = {p0.x, p0.x, p0.y, p0.y, p0.z, p0.z};
    for (int i = 1; i < o->nbpoint; i++)
        boxadd(b, o->pointsrc3d[i]);
    const int nm = morphcount(o);
    for (int i = 0; i < nm; i++)
        boxadd(b, o->morphpoint[i]);
    return b;
}

} // namespace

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
    obj3d->sphere = kq_driver_sqrt(hx * hx + hy * hy + hz * hz);
    obj3d->sizex = hx + 0.5f;
    obj3d->sizey = hy + 0.5f;
    obj3d->sizez = hz + 0.5f;
}
