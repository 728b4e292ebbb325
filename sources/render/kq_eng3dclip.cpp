// A scene's object faces into the queue: clipped against the near and far
// planes and the clip rectangle where the object needs it, turned into
// queued faces with their points, animated and queued by depth key.
#include "kq_eng3d.h"

#include <cstdint>

#include "kq_eng3d_local.h"
#include "kq_memarray.h"
#include "kq_profile.h"
#include "kq_scn3d.h"

namespace {

// Nine points a fan triangle at worst: its corners and one per plane.
constexpr int kq_eng3d_pointpertriangle = 9;
// Points a noclip face asks beyond its corners.
constexpr int kq_eng3d_pointmargin = 6;

// The camera-space and projected points of a corner.
struct kq_teng3dcorner {
    const kq_tobj3dpointface *pf;
    const kq_tvector3 *camera;
    const kq_tvector3 *projected;
};

// The face's corners as the object holds them: a damaged record (corners
// past the arrays, a point index outside the points) gives none.
int kq_eng3d_getcorners(const kq_tobj3d *obj3d, const kq_tobj3dface *face)
{
    if (obj3d->pointdst3d == nullptr || obj3d->pointdst2d == nullptr)
        return 0;
    const int n = kq_obj3d_facecorners(obj3d, *face);
    if (n < face->nbpoint)
        return 0;
    const kq_tobj3dpointface *pf = &obj3d->pointface[face->firstpointface];
    for (int k = 0; k < n; k++)
        if (pf[k].point < 0 || pf[k].point >= obj3d->nbpoint)
            return 0;
    return n;
}

inline kq_teng3dcorner kq_eng3d_corner(const kq_tobj3d *obj3d, const kq_tobj3dface *face, int k)
{
    const kq_tobj3dpointface *pf = &obj3d->pointface[face->firstpointface + k];
    return {pf, &obj3d->pointdst3d[pf->point], &obj3d->pointdst2d[pf->point]};
}

inline int kq_eng3d_channels(const kq_tobj3dface *face)
{
    return face->nbchannel < kq_eng3d_nbchannel ? face->nbchannel : kq_eng3d_nbchannel;
}

// The scene's material at the face's index: none outside the scene's array
// (or without a scene or materials), so a face is drawn untextured rather
// than read past the array.
kq_tmaterial3d *kq_eng3d_facematerial(const kq_tobj3d *obj3d, const kq_tobj3dface *face, int c)
{
    const kq_tscn3d *scn3d = obj3d->scn3d;
    if (scn3d == nullptr)
        return nullptr;
    return kq_material3d_arraygetmaterial(scn3d->nbmaterial, scn3d->material, face->material[c]);
}

inline bool kq_eng3d_keyinside(int key)
{
    return key > 0 && key < ptr_teng3dview.farz;
}

// A corner in the software form: values multiplied by 65536 x w (a power
// of two times w, so one product is exact as two).
void kq_eng3d_softpoint(kq_teng3dpoint &p, const kq_teng3dcorner &q, int m)
{
    const float w = 1.0f / q.projected->z;
    const float s = 65536.0f * w;
    p.x = q.projected->x;
    p.y = q.projected->y;
    p.depth = w;
    const uint8_t *col = q.pf->colordst;
    p.a = static_cast<float>(col[0]) * s;
    p.r = static_cast<float>(col[1]) * s;
    p.g = static_cast<float>(col[2]) * s;
    p.b = static_cast<float>(col[3]) * s;
    for (int c = 0; c < m; c++) {
        p.u[c] = q.pf->u[c] * s;
        p.v[c] = q.pf->v[c] * s;
    }
}

// A corner in camera space, values as they are.
void kq_eng3d_camerapoint(kq_teng3dpoint &p, const kq_teng3dcorner &q, int m)
{
    p.x = q.camera->x;
    p.y = q.camera->y;
    p.depth = q.camera->z;
    const uint8_t *col = q.pf->colordst;
    p.a = col[0];
    p.r = col[1];
    p.g = col[2];
    p.b = col[3];
    for (int c = 0; c < m; c++) {
        p.u[c] = q.pf->u[c];
        p.v[c] = q.pf->v[c];
    }
}

// The queued face's fields from the object face, its channels' animation,
// and the face into the queue.
void kq_eng3d_assemble(kq_tobj3d *obj3d, const kq_tobj3dface *face, kq_teng3dface *cell, kq_teng3dpoint *first,
                       int nbvertex)
{
    const int m = kq_eng3d_channels(face);
    cell->flag = face->flags;
    cell->nbvertex = static_cast<uint16_t>(nbvertex);
    cell->nbchannel = static_cast<uint16_t>(m);
    cell->point = first;
    cell->next = nullptr;
    for (int c = m - 1; c >= 0; c--) {
        cell->shader[c] = face->render[c];
        for (int k = 0; k < 4; k++)
            cell->color[c][k] = face->color[c][k];
        cell->material[c] = kq_eng3d_facematerial(obj3d, face, c);
    }
    // Later channels blend over the first: the last one keeps its place.
    for (int c = m - 1; c >= 0; c--) {
        const kq_tmaterial3d *material = cell->material[c];
        if (material != nullptr && material->animationtype != 0 && (m == 1 || c != m - 1))
            kq_eng3d_updatematerialanim(cell, material, obj3d->count, c);
    }
    obj3d->flags |= kq_obj3d_flagisdisplay;
    kq_eng3d_addfacetowzlist(cell, face->depth);
}

// Fast geometry: channel 0 straight to the back end.
template <bool camera>
void kq_eng3d_drawfast(kq_tobj3d *obj3d, const kq_tobj3dface *face, int n)
{
    const kq_teng3dbackend &be = ptr_teng3d.backend;
    kq_profile_addelementcount(kq_profile_elementnbtriangle, n - 2);
    kq_profile_addelementcount(kq_profile_elementnbfacefan, 1);
    if (be.shader == nullptr || be.begin == nullptr || be.vertex == nullptr || be.end == nullptr)
        return;
    const int t = face->render[0];
    const uint8_t *col = face->color[0];
    const bool gouraud = kq_eng3d_isgouraud(t);
    be.shader(kq_eng3d_facematerial(obj3d, face, 0), t, static_cast<int>(face->flags & 1));
    be.begin(n);
    for (int k = 0; k < n; k++) {
        const kq_teng3dcorner q = kq_eng3d_corner(obj3d, face, k);
        const uint8_t *pc = q.pf->colordst;
        float rgba[4];
        for (int i = 0; i < 4; i++)
            rgba[i] = gouraud ? static_cast<float>(col[i]) / 255.0f * static_cast<float>(pc[i])
                              : static_cast<float>(col[i]);
        if (camera) {
            be.vertex(q.camera->x, q.camera->y, q.camera->z, rgba[0], rgba[1], rgba[2], rgba[3], q.pf->u[0],
                      q.pf->v[0]);
        } else {
            const float w = 1.0f / q.projected->z;
            const float s = 65536.0f * w;
            be.vertex(q.projected->x, q.projected->y, w, rgba[0] * s, rgba[1] * s, rgba[2] * s, rgba[3] * s,
                      q.pf->u[0] * s, q.pf->v[0] * s);
        }
    }
    be.end();
    obj3d->flags |= kq_obj3d_flagisdisplay;
}

// The two noclip forms: every corner a point of its own, in order.
template <bool camera>
void kq_eng3d_noclip(kq_tobj3d *obj3d, kq_tobj3dface *face)
{
    if (obj3d == nullptr || face == nullptr || ptr_teng3d.facepool == nullptr || ptr_teng3d.pointpool == nullptr)
        return;
    const int n = kq_eng3d_getcorners(obj3d, face);
    if (n < 3)
        return;
    if ((obj3d->flags & kq_obj3d_flagfastgeom) != 0) {
        kq_eng3d_drawfast<camera>(obj3d, face, n);
        return;
    }
    if (!kq_eng3d_reservepools(1, n + kq_eng3d_pointmargin))
        return;
    const int m = kq_eng3d_channels(face);
    kq_teng3dpoint *first = nullptr;
    kq_teng3dpoint **link = &first;
    for (int k = 0; k < n; k++) {
        auto *p = static_cast<kq_teng3dpoint *>(kq_memarray_alloc(ptr_teng3d.pointpool));
        const kq_teng3dcorner q = kq_eng3d_corner(obj3d, face, k);
        if (camera)
            kq_eng3d_camerapoint(*p, q, m);
        else
            kq_eng3d_softpoint(*p, q, m);
        p->next = nullptr;
        *link = p;
        link = &p->next;
    }
    auto *cell = static_cast<kq_teng3dface *>(kq_memarray_alloc(ptr_teng3d.facepool));
    kq_eng3d_assemble(obj3d, face, cell, first, n);
}

// The crossing of the edge P -> Q with the plane z = Z, projected, its
// values multiplied by 65536 / Z; only x and y for the acceptance test.
template <bool full>
void kq_eng3d_crossdepth(kq_teng3dpoint &out, const kq_teng3dcorner &p, const kq_teng3dcorner &q, float z, int m)
{
    const float zp = p.camera->z;
    const float s = (z - zp) / (q.camera->z - zp);
    const float f = z * ptr_teng3dview.genericfov;
    out.x = (p.camera->x + (q.camera->x - p.camera->x) * s) / f + ptr_teng3dview.centrex;
    out.y = (p.camera->y + (q.camera->y - p.camera->y) * s) / f + ptr_teng3dview.centrey;
    if (!full)
        return;
    out.depth = 1.0f / z;
    const uint8_t *cp = p.pf->colordst, *cq = q.pf->colordst;
    float *value[4] = {&out.a, &out.r, &out.g, &out.b};
    for (int i = 0; i < 4; i++) {
        const float kp = cp[i], kq = cq[i];
        *value[i] = (kp + (kq - kp) * s) * 65536.0f / z;
    }
    for (int c = 0; c < m; c++) {
        out.u[c] = (p.pf->u[c] + (q.pf->u[c] - p.pf->u[c]) * s) * 65536.0f / z;
        out.v[c] = (p.pf->v[c] + (q.pf->v[c] - p.pf->v[c]) * s) * 65536.0f / z;
    }
}

// The near/far rule for one edge P -> Q: what it adds to the output.
template <bool full>
int kq_eng3d_clipdepthedge(kq_teng3dpoint *out, const kq_teng3dcorner &p, const kq_teng3dcorner &q, int m)
{
    int n = 0;
    kq_eng3d_clipedge(
        p.camera->z, q.camera->z, 1.0f, ptr_teng3dview.farzf,
        [&] {
            if (full) {
                kq_eng3d_softpoint(out[n], p, m);
            } else {
                out[n].x = p.projected->x;
                out[n].y = p.projected->y;
            }
            n++;
        },
        [&](float plane) { kq_eng3d_crossdepth<full>(out[n++], p, q, plane, m); });
    return n;
}

// Fan triangle (0, i + 1, i + 2) through the near/far rule.
template <bool full>
int kq_eng3d_clipdepth(kq_teng3dpoint *out, const kq_tobj3d *obj3d, const kq_tobj3dface *face, int i, int m)
{
    const kq_teng3dcorner c[3] = {kq_eng3d_corner(obj3d, face, 0), kq_eng3d_corner(obj3d, face, i + 1),
                                  kq_eng3d_corner(obj3d, face, i + 2)};
    int n = kq_eng3d_clipdepthedge<full>(out, c[0], c[1], m);
    n += kq_eng3d_clipdepthedge<full>(out + n, c[1], c[2], m);
    n += kq_eng3d_clipdepthedge<full>(out + n, c[2], c[0], m);
    return n;
}

// One fan triangle of render3d, clipped, culled and queued as a face.
void kq_eng3d_cliptriangle(kq_tobj3d *obj3d, const kq_tobj3dface *face, int i, int m)
{
    kq_teng3dpoint *buffer = ptr_teng3d.clipbuffer;
    kq_teng3dpoint *other = ptr_teng3d.vertexbuffer;
    int n;
    if ((obj3d->flags & kq_obj3d_flagclipz) == 0) {
        kq_eng3d_softpoint(buffer[0], kq_eng3d_corner(obj3d, face, 0), m);
        kq_eng3d_softpoint(buffer[1], kq_eng3d_corner(obj3d, face, i + 1), m);
        kq_eng3d_softpoint(buffer[2], kq_eng3d_corner(obj3d, face, i + 2), m);
        n = 3;
    } else {
        n = kq_eng3d_clipdepth<true>(buffer, obj3d, face, i, m);
        if (n == 0)
            return;
    }
    const kq_teng3dbox box = kq_eng3d_boundingbox(buffer, n);
    if ((obj3d->flags & kq_obj3d_flagclipz) != 0) {
        if ((obj3d->flags & kq_obj3d_flaglod) != 0 && (box.maxx - box.minx < 1.0f || box.maxy - box.miny < 1.0f))
            return;
        if ((face->flags & kq_obj3d_faceflagdoubleside) == 0 && (n < 3 || !kq_eng3d_isfrontfacing(buffer, n)))
            return;
    }
    kq_teng3dcross cross;
    if (!kq_eng3d_boxinside(box, &cross))
        return;
    n = kq_eng3d_cliprectangle(buffer, other, n, cross, m, &buffer);
    if (n <= 2)
        return;
    kq_teng3dpoint *first = kq_eng3d_poolpoints(buffer, n);
    auto *cell = static_cast<kq_teng3dface *>(kq_memarray_alloc(ptr_teng3d.facepool));
    kq_eng3d_assemble(obj3d, face, cell, first, n);
}

} // namespace

void kq_eng3d_render3dnoclip(kq_tobj3d *obj3d, kq_tobj3dface *face)
{
    kq_eng3d_noclip<false>(obj3d, face);
}

void kq_eng3d_render4dnoclip(kq_tobj3d *obj3d, kq_tobj3dface *face)
{
    kq_eng3d_noclip<true>(obj3d, face);
}

void kq_eng3d_render4d(kq_tobj3d *obj3d, kq_tobj3dface *face)
{
    if (obj3d == nullptr || face == nullptr || ptr_teng3d.clipbuffer == nullptr || !kq_eng3d_keyinside(face->depth))
        return;
    if ((face->flags & kq_obj3d_faceflagdoubleside) != 0) {
        kq_eng3d_render4dnoclip(obj3d, face);
        return;
    }
    const int n = kq_eng3d_getcorners(obj3d, face);
    for (int i = 0; i + 2 < n; i++) {
        const int k = kq_eng3d_clipdepth<false>(ptr_teng3d.clipbuffer, obj3d, face, i, 0);
        if (k >= 3 && kq_eng3d_isfrontfacing(ptr_teng3d.clipbuffer, k)) {
            kq_eng3d_render4dnoclip(obj3d, face);
            return;
        }
    }
}

void kq_eng3d_render3d(kq_tobj3d *obj3d, kq_tobj3dface *face)
{
    if (obj3d == nullptr || face == nullptr || ptr_teng3d.facepool == nullptr || ptr_teng3d.pointpool == nullptr ||
        ptr_teng3d.clipbuffer == nullptr || ptr_teng3d.vertexbuffer == nullptr)
        return;
    const int n = kq_eng3d_getcorners(obj3d, face);
    if (n < 3)
        return;
    // Every triangle's worst case up front: no cell can run out midway.
    if (!kq_eng3d_reservepools(n - 2, kq_eng3d_pointpertriangle * (n - 2)))
        return;
    if (!kq_eng3d_keyinside(face->depth))
        return;
    const int m = kq_eng3d_channels(face);
    for (int i = n - 3; i >= 0; i--)
        kq_eng3d_cliptriangle(obj3d, face, i, m);
}
