#include "kq_obj3d.h"

#include "kq_array.h"
#include "kq_mem.h"

namespace {

constexpr const char *source = "kq_obj3d";
constexpr float pointnormalmin = 0.5f;

template <typename T> void **cells(T **p)
{
    return reinterpret_cast<void **>(p);
}

// The corners of a face that the corner array really holds, so that a
// damaged record never sends a walk past the array.
int facecorners(const kq_tobj3d *o, const kq_tobj3dface &f)
{
    if (o->pointface == nullptr || f.firstpointface < 0 || f.firstpointface >= o->nbpointface)
        return 0;
    const int left = o->nbpointface - f.firstpointface;
    return f.nbpoint < left ? f.nbpoint : left;
}

// Where the points of one frame are: the source points in world space, or a
// morph frame's points as stored.
struct placeset {
    const kq_tvector3 *cells;
    int64_t first; // first cell of the frame
    int64_t nb;    // cells the array holds
    float dx, dy, dz;
};

placeset worldplaces(const kq_tobj3d *o)
{
    return {o->pointsrc3d, 0, o->pointsrc3d != nullptr ? o->nbpoint : 0, o->posx, o->posy, o->posz};
}

placeset frameplaces(const kq_tobj3d *o, int frame)
{
    return {o->morphpoint, static_cast<int64_t>(frame) * o->nbpoint, o->morphpoint != nullptr ? o->nbmorphpoint : 0,
            0.0f, 0.0f, 0.0f};
}

// The place of a point in the set; false when it is not there.
bool place(const kq_tobj3d *o, const placeset &s, int point, kq_tvector3 &p)
{
    if (point < 0 || point >= o->nbpoint)
        return false;
    const int64_t k = s.first + point;
    if (k < 0 || k >= s.nb)
        return false;
    p = {s.cells[k].x + s.dx, s.cells[k].y + s.dy, s.cells[k].z + s.dz};
    return true;
}

// Adds the cross product of the fan triangle (c0, c(a), c(b)) of a face.
void addtriangle(const kq_tobj3d *o, const placeset &s, const kq_tobj3dface &f, int a, int b, kq_tvector3 &sum)
{
    const kq_tobj3dpointface *c = &o->pointface[f.firstpointface];
    kq_tvector3 t0, t1, t2;
    if (!place(o, s, c[0].point, t0) || !place(o, s, c[a].point, t1) || !place(o, s, c[b].point, t2))
        return;
    float x, y, z;
    kq_math_getcrossproduct(t0.x, t0.y, t0.z, t1.x, t1.y, t1.z, t2.x, t2.y, t2.z, &x, &y, &z);
    sum.x += x;
    sum.y += y;
    sum.z += z;
}

// Adds the cross products of the fan triangles around corner k of a face
// of n held corners.
void addcorner(const kq_tobj3d *o, const placeset &s, const kq_tobj3dface &f, int n, int k, kq_tvector3 &sum)
{
    if (n < 3)
        return;
    if (k == 0) {
        for (int j = 2; j < n; j++)
            addtriangle(o, s, f, j - 1, j, sum);
    } else if (k == 1) {
        addtriangle(o, s, f, 1, 2, sum);
    } else if (k == n - 1) {
        addtriangle(o, s, f, n - 2, n - 1, sum);
    } else {
        addtriangle(o, s, f, k - 1, k, sum);
        addtriangle(o, s, f, k, k + 1, sum);
    }
}

// The normalised sum, or the fallback when it is shorter than the limit
// (a NaN place counts as degenerate too).
kq_tvector3 unitorfallback(kq_tvector3 s, float limit, kq_tvector3 fallback)
{
    kq_math_normalizevector(&s.x, &s.y, &s.z);
    const float l = kq_math_getvectorsize(s.x, s.y, s.z);
    return l >= limit ? s : fallback;
}

// Every point's normal over one set of places into out (nbpoint cells):
// the sums gather per point in face, corner and triangle order, which is
// the order a walk point by point would add them in.
void pointnormals(const kq_tobj3d *o, const placeset &s, kq_tvector3 *out)
{
    for (int f = 0; o->face != nullptr && f < o->nbface; f++) {
        const kq_tobj3dface &face = o->face[f];
        const int n = facecorners(o, face);
        for (int k = 0; k < n; k++) {
            const int p = o->pointface[face.firstpointface + k].point;
            if (p >= 0 && p < o->nbpoint)
                addcorner(o, s, face, n, k, out[p]);
        }
    }
    for (int p = 0; p < o->nbpoint; p++)
        out[p] = unitorfallback(out[p], pointnormalmin, {0.0f, -1.0f, 0.0f});
}

} // namespace

void kq_obj3d_makenormpts(kq_tobj3d *obj3d)
{
    if (obj3d == nullptr || obj3d->nbpoint <= 0 || obj3d->pointsrc3d == nullptr)
        return;
    // Camera normals of another count would be overrun by the next frame's
    // transform: they wait for the runtime arrays instead.
    if (obj3d->nbnormal != obj3d->nbpoint) {
        kq_mem_deallocdebug(obj3d->normaldst, source, __LINE__);
        obj3d->normaldst = nullptr;
    }
    kq_array_freedebug(&obj3d->nbnormal, cells(&obj3d->normalsrc), source, __LINE__);
    kq_array_createdebug(&obj3d->nbnormal, cells(&obj3d->normalsrc), sizeof(kq_tvector3), obj3d->nbpoint, source,
                         __LINE__);
    kq_array_freedebug(&obj3d->nbmorphnormal, cells(&obj3d->morphnormal), source, __LINE__);
    if (obj3d->normalsrc == nullptr)
        return;
    pointnormals(obj3d, worldplaces(obj3d), obj3d->normalsrc);
    const int64_t nbmorphnormal = static_cast<int64_t>(obj3d->nbmorph) * obj3d->nbnormal;
    if (obj3d->nbmorph <= 0 || nbmorphnormal > INT32_MAX)
        return;
    kq_array_createdebug(&obj3d->nbmorphnormal, cells(&obj3d->morphnormal), sizeof(kq_tvector3),
                         static_cast<int>(nbmorphnormal), source, __LINE__);
    if (obj3d->morphnormal == nullptr)
        return;
    // Frame k of point p is cell k x point count + p of both morph arrays.
    for (int frame = 0; frame < obj3d->nbmorph; frame++)
        pointnormals(obj3d, frameplaces(obj3d, frame),
                     &obj3d->morphnormal[static_cast<int64_t>(frame) * obj3d->nbnormal]);
}

void kq_obj3d_deletenormpts(kq_tobj3d *obj3d)
{
    if (obj3d == nullptr || obj3d->nbnormal == 0)
        return;
    kq_mem_deallocdebug(obj3d->normaldst, source, __LINE__);
    obj3d->normaldst = nullptr;
    kq_array_freedebug(&obj3d->nbmorphnormal, cells(&obj3d->morphnormal), source, __LINE__);
    kq_array_freedebug(&obj3d->nbnormal, cells(&obj3d->normalsrc), source, __LINE__);
}
