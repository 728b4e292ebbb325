/*
 * Edits the points, faces and corners of a 3D object in place. Faces hold the start of a run in
 * one shared corner array and corners hold point indexes, so each removal also renumbers what
 * pointed past the removed cell. Point edits carry normals and morph frames along, so that one
 * index still fits them all. Deleting a point goes through the face delete for the faces that use
 * it; splitting a triangle inserts two halves through the scene's face stream, then uses the same
 * deletes to drop the original or to undo. The deletes, the sort and the split release the octree
 * before they change anything.
 */
#include "kq_obj3d.h"

#include "kq_array.h"
#include "kq_mem.h"
#include "kq_scn3d.h"
#include "kq_stream.h"

namespace {

constexpr const char *source = "kq_obj3d";

// The array calls get the addresses of both the count and the block pointer, so that they can
// update the two together; this cast lets one untyped interface serve every cell type.
template <typename T> void **cells(T **p)
{
    return reinterpret_cast<void **>(p);
}

bool validpoint(const kq_tobj3d *o, int point)
{
    return o->pointsrc3d != nullptr && point >= 0 && point < o->nbpoint;
}

bool validface(const kq_tobj3d *o, int face)
{
    return o->face != nullptr && face >= 0 && face < o->nbface;
}

bool faceusespoint(const kq_tobj3d *o, const kq_tobj3dface &f, int point)
{
    const int n = kq_obj3d_facecorners(o, f);
    for (int k = 0; k < n; k++)
        if (o->pointface[f.firstpointface + k].point == point)
            return true;
    return false;
}

// Orders by the material of channel 0, then by its render value. The result is 1 when a belongs
// after b and 0 otherwise, equal keys included; it is never negative, so this is not a three-way
// comparison of the qsort kind.
int comparefaces(const void *a, const void *b, void *)
{
    const auto *fa = static_cast<const kq_tobj3dface *>(a);
    const auto *fb = static_cast<const kq_tobj3dface *>(b);
    if (fa->material[0] != fb->material[0])
        return fa->material[0] > fb->material[0];
    return fa->render[0] > fb->render[0];
}

// One corner as the face stream carries it: object-space place, baked
// colour and the channels' coordinates.
struct corner {
    float x, y, z;
    int color[4];
    float u[kq_obj3d_nbchannel], v[kq_obj3d_nbchannel];
};

corner readcorner(const kq_tobj3d *o, const kq_tobj3dpointface &c)
{
    corner r{};
    const kq_tvector3 &p = o->pointsrc3d[c.point];
    r.x = p.x;
    r.y = p.y;
    r.z = p.z;
    for (int i = 0; i < 4; i++)
        r.color[i] = c.color[i];
    for (int i = 0; i < kq_obj3d_nbchannel; i++) {
        r.u[i] = c.u[i];
        r.v[i] = c.v[i];
    }
    return r;
}

// Places and coordinates are averaged as floats, colours as integers that round down: 255 and 100
// give 355 >> 1 = 177.
corner midcorner(const corner &a, const corner &b)
{
    corner m{};
    m.x = (a.x + b.x) * 0.5f;
    m.y = (a.y + b.y) * 0.5f;
    m.z = (a.z + b.z) * 0.5f;
    for (int i = 0; i < 4; i++)
        m.color[i] = (a.color[i] + b.color[i]) >> 1;
    for (int i = 0; i < kq_obj3d_nbchannel; i++) {
        m.u[i] = (a.u[i] + b.u[i]) * 0.5f;
        m.v[i] = (a.v[i] + b.v[i]) * 0.5f;
    }
    return m;
}

// The order of the writes is the stream format: corner count, channel count, each corner's place,
// colour and coordinates, then the face attributes. The channel count written must match the
// number of coordinate pairs that follow for each corner.
void writetriangle(kq_tstream *s, const kq_tobj3dface &f, int nbchannel, const corner *t[3])
{
    kq_stream_writeint(s, 3);
    kq_stream_writeint(s, nbchannel);
    for (int k = 0; k < 3; k++) {
        kq_stream_writefloat(s, t[k]->x);
        kq_stream_writefloat(s, t[k]->y);
        kq_stream_writefloat(s, t[k]->z);
        for (int i = 0; i < 4; i++)
            kq_stream_writeint(s, t[k]->color[i]);
        for (int i = 0; i < nbchannel; i++) {
            kq_stream_writefloat(s, t[k]->u[i]);
            kq_stream_writefloat(s, t[k]->v[i]);
        }
    }
    kq_scn3d_writefacestreamattributes(s, f, nbchannel);
}

// A runtime block, when there is one, keeps one cell per source cell: the
// transforms write the whole count into it. One that cannot grow goes, and
// the transforms skip the object until the runtime arrays are made again.
void growruntime(kq_tvector3 **cells, int nb)
{
    if (*cells == nullptr)
        return;
    // The size is formed in 64 bits so that a large count cannot wrap into a small block; a size
    // above 2147483647 bytes is treated like a failed reallocation.
    const int64_t bytes = static_cast<int64_t>(nb) * static_cast<int64_t>(sizeof(kq_tvector3));
    void *grown = bytes <= 0x7fffffff ? kq_mem_reallocdebug(*cells, static_cast<unsigned>(bytes), source, __LINE__)
                                      : nullptr;
    if (grown == nullptr)
        kq_mem_deallocdebug(*cells, source, __LINE__);
    *cells = static_cast<kq_tvector3 *>(grown);
}

} // namespace

void kq_obj3d_insertpoint(kq_tobj3d *obj3d, float x, float y, float z)
{
    if (obj3d == nullptr)
        return;
    // The count before the insert, which raises nbpoint itself. It decides below which arrays were
    // in step, and it is the old length of a morph frame.
    const int n = obj3d->nbpoint;
    auto *p = static_cast<kq_tvector3 *>(
        kq_array_insertcellenddebug(&obj3d->nbpoint, cells(&obj3d->pointsrc3d), sizeof(kq_tvector3), source, __LINE__));
    if (p == nullptr)
        return;
    *p = {x, y, z};
    growruntime(&obj3d->pointdst3d, obj3d->nbpoint);
    growruntime(&obj3d->pointdst2d, obj3d->nbpoint);
    // Readers index normals and morph frames by point: a point without its
    // cells would send them past the arrays.
    const int nbnormal = obj3d->nbnormal;
    // Normals grow only if there was exactly one per point: with 4 points and 4 normals a fifth is
    // added, with 3 normals the array stays as it is.
    if (nbnormal > 0 && nbnormal == n &&
        kq_array_insertcellenddebug(&obj3d->nbnormal, cells(&obj3d->normalsrc), sizeof(kq_tvector3), source,
                                    __LINE__) != nullptr)
        growruntime(&obj3d->normaldst, obj3d->nbnormal);
    if (obj3d->nbmorph <= 0)
        return;
    const int64_t frames = static_cast<int64_t>(n) * obj3d->nbmorph;
    // Frames lie one after another, n cells each, and each gets the new point at its end. Going
    // from the last frame down keeps the old offsets valid: with n = 4 and two frames the inserts
    // go to 8, then 4. The other way round, the insert at 4 would shift the second frame and 8
    // would fall before its last point.
    if (obj3d->morphpoint != nullptr && obj3d->nbmorphpoint == frames)
        for (int frame = obj3d->nbmorph - 1; frame >= 0; frame--) {
            auto *m = static_cast<kq_tvector3 *>(kq_array_insertcelldebug(&obj3d->nbmorphpoint,
                                                                          cells(&obj3d->morphpoint),
                                                                          sizeof(kq_tvector3), (frame + 1) * n,
                                                                          source, __LINE__));
            if (m != nullptr)
                *m = {x, y, z};
        }
    // Tests the normal count saved at the start, since the object's own count may have grown by
    // now.
    if (nbnormal > 0 && nbnormal == n && obj3d->morphnormal != nullptr && obj3d->nbmorphnormal == frames)
        for (int frame = obj3d->nbmorph - 1; frame >= 0; frame--)
            kq_array_insertcelldebug(&obj3d->nbmorphnormal, cells(&obj3d->morphnormal), sizeof(kq_tvector3),
                                     (frame + 1) * n, source, __LINE__);
}

void kq_obj3d_deletepoint(kq_tobj3d *obj3d, int point)
{
    if (obj3d == nullptr || !validpoint(obj3d, point))
        return;
    kq_obj3d_releaseoctree(obj3d);
    // After a delete the next face slides into slot f, so f advances only when the face stays.
    for (int f = 0; f < obj3d->nbface;)
        if (faceusespoint(obj3d, obj3d->face[f], point))
            kq_obj3d_deleteface(obj3d, f);
        else
            f++;
    // No remaining face uses the point by now, so closing the gap is enough: with point 2 deleted,
    // a corner naming 5 now names 4.
    for (int k = 0; k < obj3d->nbpointface; k++)
        if (obj3d->pointface[k].point > point)
            obj3d->pointface[k].point--;
    const int n = obj3d->nbpoint;
    const int nbnormal = obj3d->nbnormal;
    // Runs from the last frame down with the counts from before the delete, so each removal leaves
    // the offsets of earlier frames alone. With n = 4, two frames and point 1, cells 5 and 1 go.
    for (int frame = obj3d->nbmorph - 1; frame >= 0; frame--) {
        const int64_t m = static_cast<int64_t>(frame) * n + point;
        if (obj3d->morphpoint != nullptr && m < obj3d->nbmorphpoint)
            kq_array_deletecelldebug(&obj3d->nbmorphpoint, cells(&obj3d->morphpoint), sizeof(kq_tvector3),
                                     static_cast<int>(m), source, __LINE__);
        const int64_t mn = static_cast<int64_t>(frame) * nbnormal + point;
        if (point < nbnormal && obj3d->morphnormal != nullptr && mn < obj3d->nbmorphnormal)
            kq_array_deletecelldebug(&obj3d->nbmorphnormal, cells(&obj3d->morphnormal), sizeof(kq_tvector3),
                                     static_cast<int>(mn), source, __LINE__);
    }
    if (obj3d->normalsrc != nullptr && point < obj3d->nbnormal)
        kq_array_deletecelldebug(&obj3d->nbnormal, cells(&obj3d->normalsrc), sizeof(kq_tvector3), point, source,
                                 __LINE__);
    kq_array_deletecelldebug(&obj3d->nbpoint, cells(&obj3d->pointsrc3d), sizeof(kq_tvector3), point, source,
                             __LINE__);
}

void kq_obj3d_insertface(kq_tobj3d *obj3d, int a, int b, int c)
{
    if (obj3d == nullptr || !validpoint(obj3d, a) || !validpoint(obj3d, b) || !validpoint(obj3d, c))
        return;
    // The new corners go at the end of the corner array, so no existing face's start has to move.
    const int first = obj3d->nbpointface;
    auto *k = static_cast<kq_tobj3dpointface *>(kq_array_insertblockdebug(
        &obj3d->nbpointface, cells(&obj3d->pointface), sizeof(kq_tobj3dpointface), first, 3, source, __LINE__));
    if (k == nullptr)
        return;
    auto *f = static_cast<kq_tobj3dface *>(
        kq_array_insertcellenddebug(&obj3d->nbface, cells(&obj3d->face), sizeof(kq_tobj3dface), source, __LINE__));
    // Without a face record the three corners would belong to nothing, so they are taken out again
    // and the object is as before.
    if (f == nullptr) {
        kq_array_deleteblockdebug(&obj3d->nbpointface, cells(&obj3d->pointface), sizeof(kq_tobj3dpointface), first,
                                  3, source, __LINE__);
        return;
    }
    *f = {};
    f->nbpoint = 3;
    f->nbchannel = 1;
    f->effectchannel = kq_obj3d_effectchanneldefault;
    f->smoothinggroup = kq_obj3d_smoothinggroupdefault;
    for (int i = 0; i < kq_obj3d_nbchannel; i++) {
        f->render[i] = 2;
        for (int j = 0; j < 4; j++)
            f->color[i][j] = 255;
    }
    f->firstpointface = first;
    const int point[3] = {a, b, c};
    for (int i = 0; i < 3; i++) {
        k[i] = {};
        k[i].point = point[i];
    }
}

// Removes the face's run of corners along with its record. With three triangles starting at 0, 3
// and 6, deleting the second removes corners 3 to 5 and moves the third's start to 3. A face whose
// corner count comes back as 0 loses only its record.
void kq_obj3d_deleteface(kq_tobj3d *obj3d, int face)
{
    if (obj3d == nullptr || !validface(obj3d, face))
        return;
    kq_obj3d_releaseoctree(obj3d);
    // Start and count are read before the loop and the deletes change the arrays they come from.
    const int s = obj3d->face[face].firstpointface;
    const int n = kq_obj3d_facecorners(obj3d, obj3d->face[face]);
    if (n > 0) {
        for (int f = 0; f < obj3d->nbface; f++)
            if (obj3d->face[f].firstpointface > s)
                obj3d->face[f].firstpointface -= n;
        kq_array_deleteblockdebug(&obj3d->nbpointface, cells(&obj3d->pointface), sizeof(kq_tobj3dpointface), s, n,
                                  source, __LINE__);
    }
    kq_array_deletecelldebug(&obj3d->nbface, cells(&obj3d->face), sizeof(kq_tobj3dface), face, source, __LINE__);
}

void kq_obj3d_deletefacepoint(kq_tobj3d *obj3d, int face, int corner)
{
    if (obj3d == nullptr || !validface(obj3d, face))
        return;
    kq_tobj3dface &target = obj3d->face[face];
    if (corner < 0 || corner >= kq_obj3d_facecorners(obj3d, target))
        return;
    kq_obj3d_releaseoctree(obj3d);
    // Only starts beyond the removed cell move. When corner 0 goes, the face's own start equals q
    // and stays, now naming what was its second corner.
    const int q = target.firstpointface + corner;
    for (int f = 0; f < obj3d->nbface; f++)
        if (obj3d->face[f].firstpointface > q)
            obj3d->face[f].firstpointface--;
    kq_array_deletecelldebug(&obj3d->nbpointface, cells(&obj3d->pointface), sizeof(kq_tobj3dpointface), q, source,
                             __LINE__);
    // The reference is still good, because only the corner array was cut, not the face array. The
    // face stays even when its last corner has gone.
    target.nbpoint--;
}

void kq_obj3d_sortface(kq_tobj3d *obj3d)
{
    if (obj3d == nullptr || obj3d->face == nullptr)
        return;
    kq_obj3d_releaseoctree(obj3d);
    kq_tobj3dface scratch;
    // Only the records move; each takes its firstpointface along, so the corner array needs no
    // change. Face indexes held from before the sort no longer name the same faces.
    kq_array_sort(obj3d->nbface, obj3d->face, sizeof(kq_tobj3dface), comparefaces, &scratch, nullptr);
}

void kq_obj3d_facetesselate(kq_tscn3d *scn3d, kq_tobj3d *obj3d, int face, int type)
{
    if (obj3d == nullptr || !validface(obj3d, face) || type < 0 || type > 2)
        return;
    // A copy, because the inserts below may move the face array; the corners are copied into c for
    // the same reason.
    const kq_tobj3dface f = obj3d->face[face];
    if (f.nbpoint != 3 || kq_obj3d_facecorners(obj3d, f) != 3)
        return;
    // Nothing for an object of another scene: the builder would stop the
    // program over its index.
    const int index = kq_scn3d_getobj3dindex(scn3d, obj3d);
    if (index < 0)
        return;
    corner c[3];
    for (int k = 0; k < 3; k++) {
        const kq_tobj3dpointface &pf = obj3d->pointface[f.firstpointface + k];
        if (!validpoint(obj3d, pf.point))
            return;
        c[k] = readcorner(obj3d, pf);
    }
    kq_obj3d_releaseoctree(obj3d);
    // type picks the edge to cut: 0 is corners 0-1, 1 is 1-2, 2 is 2-0. The table below lists both
    // halves in the original's winding, so they face the same way.
    const corner m = midcorner(c[type], c[(type + 1) % 3]);
    const corner *halves[3][2][3] = {
        {{&c[0], &m, &c[2]}, {&m, &c[1], &c[2]}},
        {{&c[0], &c[1], &m}, {&m, &c[2], &c[0]}},
        {{&c[1], &c[2], &m}, {&m, &c[0], &c[1]}},
    };
    const int nbchannel = f.nbchannel < kq_obj3d_nbchannel ? f.nbchannel : kq_obj3d_nbchannel;
    const int nbface = obj3d->nbface;
    const int nbpoint = obj3d->nbpoint;
    kq_tstream *s = kq_stream_new();
    int inserted = 0;
    for (; inserted < 2; inserted++) {
        // Each half starts from an emptied stream, and the second rewind lets the builder read
        // from the beginning what was just written.
        kq_stream_setsize(s, 0);
        kq_stream_start(s);
        writetriangle(s, f, nbchannel, halves[type][inserted]);
        kq_stream_start(s);
        kq_scn3d_insertobj3dface(scn3d, index, s);
        // Fetched again through the scene, so that nothing after the insert depends on the earlier
        // pointer.
        obj3d = &scn3d->obj3d[index];
        // Success is judged by the face count: from 10 faces it must be 11 after the first half
        // and 12 after the second.
        if (obj3d->nbface != nbface + inserted + 1)
            break;
    }
    kq_stream_free(s);
    if (inserted < 2) {
        // A half that did not go in: take back what did, points and all.
        while (obj3d->nbface > nbface)
            kq_obj3d_deleteface(obj3d, obj3d->nbface - 1);
        // Faces went first, so that the added points are no longer used by the added faces; taking
        // points from the end renumbers no other point.
        while (obj3d->nbpoint > nbpoint)
            kq_obj3d_deletepoint(obj3d, obj3d->nbpoint - 1);
        return;
    }
    // The first half takes over the original's slot. With 10 faces and face 3 split, the halves
    // are 10 and 11; 3 and 10 swap, the original is deleted at 10, and the second half slides from
    // 11 to 10.
    const int last = obj3d->nbface - 2;
    const kq_tobj3dface split = obj3d->face[face];
    obj3d->face[face] = obj3d->face[last];
    obj3d->face[last] = split;
    kq_obj3d_deleteface(obj3d, last);
}
