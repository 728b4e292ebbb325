// Scenes: faces turned into triangles and back, generated spheres and
// boxes, objects split into pieces and their level-of-detail copies.
#include "kq_scn3d.h"

#include <cstdint>
#include <cstring>

#include "kq_array.h"
#include "kq_consolprint.h"
#include "kq_driver.h"
#include "kq_math.h"
#include "kq_mem.h"
#include "kq_scn3dreshape_local.h"
#include "kq_str.h"
#include "kq_stream.h"
#include "kq_winboxprogress.h"

namespace {

constexpr const char *source = "kq_scn3dreshape";

// A merged face keeps at most the face stream's 256 corners.
constexpr int mergenbpointmax = kq_scn3d_facestreamnbpointmax + 2;
constexpr float mergenormalmax = 1.0f;     // squared normal difference of a pair
constexpr float mergenormalfull = 0.01f;   // below it full mode tries every edge
constexpr float mergeflatmax = 1.0f;       // squared difference of two fan normals
constexpr int mergecolormax = 7;
constexpr float mergecoordmax = 1.1f;
constexpr float explodemin = 1.0f;
constexpr float lod1weld = 1.0f;
constexpr float lod2weld = 2.0f;

// ---- the immediate channels while the renderer lends none ----

// The renderer's flag table has an entry for each of these shader types.
constexpr int rendertypes = 32;

kq_trendershader ownchannel[kq_obj3d_nbchannel];

void ownshader(int channel, int material, int alpha, int red, int green, int blue, int render)
{
    // The renderer's rule with no material loaded.
    if (channel < 0 || channel >= kq_obj3d_nbchannel || render < 0 || render >= rendertypes || material < 0)
        return;
    ownchannel[channel] = {material, alpha, red, green, blue, render};
}

const kq_trendershader *ownchannelget(int channel)
{
    return channel >= 0 && channel < kq_obj3d_nbchannel ? &ownchannel[channel] : nullptr;
}

constexpr kq_tscn3drenderlend ownrenderlend = {ownshader, ownchannelget};
constinit const kq_tscn3drenderlend *renderlend = nullptr;

// One corner as the face stream carries it.
struct corner {
    kq_tvector3 p;
    uint8_t color[4];
    float u[kq_obj3d_nbchannel], v[kq_obj3d_nbchannel];
};

bool readcorner(const kq_tobj3d *o, const kq_tobj3dface &f, int k, corner &c)
{
    const kq_tobj3dpointface &pf = o->pointface[f.firstpointface + k];
    if (o->pointsrc3d == nullptr || pf.point < 0 || pf.point >= o->nbpoint)
        return false;
    c.p = o->pointsrc3d[pf.point];
    std::memcpy(c.color, pf.color, sizeof c.color);
    for (int i = 0; i < kq_obj3d_nbchannel; i++) {
        c.u[i] = pf.u[i];
        c.v[i] = pf.v[i];
    }
    return true;
}

// A face's corners into cells, false when one names no point.
bool readcorners(const kq_tobj3d *o, const kq_tobj3dface &f, corner *cells, int n)
{
    for (int k = 0; k < n; k++)
        if (!readcorner(o, f, k, cells[k]))
            return false;
    return true;
}

// The stream emptied and holding one face: the corners given by order
// (indexes into cells), the attributes of f.
void writeface(kq_tstream *s, const kq_tobj3dface &f, const corner *cells, const int *order, int n)
{
    kq_stream_deleteall(s);
    const int nbchannel = f.nbchannel < kq_obj3d_nbchannel ? f.nbchannel : kq_obj3d_nbchannel;
    kq_stream_writeint(s, n);
    kq_stream_writeint(s, nbchannel);
    for (int k = 0; k < n; k++) {
        const corner &c = cells[order[k]];
        kq_stream_writefloat(s, c.p.x);
        kq_stream_writefloat(s, c.p.y);
        kq_stream_writefloat(s, c.p.z);
        for (int i = 0; i < 4; i++)
            kq_stream_writeint(s, c.color[i]);
        for (int i = 0; i < nbchannel; i++) {
            kq_stream_writefloat(s, c.u[i]);
            kq_stream_writefloat(s, c.v[i]);
        }
    }
    kq_scn3d_writefacestreamattributes(s, f, nbchannel);
    kq_stream_start(s);
}

// Appends the stream's face; true when it went in, then with the flags.
bool appendface(kq_tscn3d *s, int index, kq_tstream *stream, uint32_t flags)
{
    const int nbface = s->obj3d[index].nbface;
    kq_scn3d_insertobj3dface(s, index, stream);
    kq_tobj3d &o = s->obj3d[index];
    if (o.nbface != nbface + 1)
        return false;
    o.face[o.nbface - 1].flags = flags;
    return true;
}

// Points that no corner uses go, later indexes closing up; the result of
// deleting them one by one from the first, in one pass.
void purgeorphans(kq_tobj3d *o)
{
    const int n = o->nbpoint;
    if (n <= 0 || o->pointsrc3d == nullptr)
        return;
    if (o->nbmorph > 0) {
        // Morph frames are indexed by point: the object's own edit keeps them.
        for (int p = n - 1; p >= 0; p--) {
            bool used = false;
            for (int k = 0; k < o->nbpointface && !used; k++)
                used = o->pointface[k].point == p;
            if (!used)
                kq_obj3d_deletepoint(o, p);
        }
        return;
    }
    int *into = static_cast<int *>(kq_mem_clearallocdebug(static_cast<unsigned>(n) * sizeof(int), source, __LINE__));
    if (into == nullptr)
        return;
    for (int k = 0; k < o->nbpointface; k++)
        if (o->pointface[k].point >= 0 && o->pointface[k].point < n)
            into[o->pointface[k].point] = 1;
    const bool normals = o->normalsrc != nullptr && o->nbnormal == n;
    int kept = 0;
    for (int p = 0; p < n; p++) {
        if (into[p] == 0) {
            into[p] = -1;
            continue;
        }
        o->pointsrc3d[kept] = o->pointsrc3d[p];
        if (normals)
            o->normalsrc[kept] = o->normalsrc[p];
        into[p] = kept++;
    }
    for (int k = 0; k < o->nbpointface; k++)
        if (o->pointface[k].point >= 0 && o->pointface[k].point < n)
            o->pointface[k].point = into[o->pointface[k].point];
    kq_mem_deallocdebug(into, source, __LINE__);
    if (kept < n) {
        kq_array_deleteblockdebug(&o->nbpoint, reinterpret_cast<void **>(&o->pointsrc3d), sizeof(kq_tvector3), kept,
                                  n - kept, source, __LINE__);
        if (normals)
            kq_array_deleteblockdebug(&o->nbnormal, reinterpret_cast<void **>(&o->normalsrc), sizeof(kq_tvector3),
                                      kept, n - kept, source, __LINE__);
    }
}

// The marked faces go with their corners, the others keep their order and
// so do the corners left: what deleting them one by one leaves, in one pass.
void deletemarkedfaces(kq_tobj3d *o, const uint8_t *dead)
{
    const int nbface = o->nbface, nbcorner = o->nbpointface;
    if (nbface <= 0 || o->face == nullptr)
        return;
    int *into = nbcorner > 0 ? static_cast<int *>(kq_mem_clearallocdebug(
                                   static_cast<unsigned>(nbcorner) * sizeof(int), source, __LINE__))
                             : nullptr;
    if (nbcorner > 0 && into == nullptr)
        return;
    kq_obj3d_releaseoctree(o);
    for (int f = 0; f < nbface; f++) {
        if (dead[f] == 0)
            continue;
        const int n = kq_obj3d_facecorners(o, o->face[f]);
        for (int k = 0; k < n; k++)
            into[o->face[f].firstpointface + k] = -1;
    }
    int kept = 0;
    for (int k = 0; k < nbcorner; k++) {
        if (into[k] < 0)
            continue;
        o->pointface[kept] = o->pointface[k];
        into[k] = kept++;
    }
    int live = 0;
    for (int f = 0; f < nbface; f++) {
        if (dead[f] != 0)
            continue;
        kq_tobj3dface face = o->face[f];
        const int first = face.firstpointface;
        // A face whose corners went with another keeps the place they held.
        if (first >= 0 && first < nbcorner)
            face.firstpointface = into[first] >= 0 ? into[first] : (first < kept ? first : kept);
        o->face[live++] = face;
    }
    kq_mem_deallocdebug(into, source, __LINE__);
    if (kept < nbcorner)
        kq_array_deleteblockdebug(&o->nbpointface, reinterpret_cast<void **>(&o->pointface),
                                  sizeof(kq_tobj3dpointface), kept, nbcorner - kept, source, __LINE__);
    if (live < nbface)
        kq_array_deleteblockdebug(&o->nbface, reinterpret_cast<void **>(&o->face), sizeof(kq_tobj3dface), live,
                                  nbface - live, source, __LINE__);
}

// Corners that no face holds go, the others keep their order.
void purgeunowned(kq_tobj3d *o)
{
    if (o->nbface <= 0 || o->face == nullptr || o->nbpointface <= 0)
        return;
    // Deleting no face compacts the corners the faces still hold.
    int *owned = static_cast<int *>(
        kq_mem_clearallocdebug(static_cast<unsigned>(o->nbpointface) * sizeof(int), source, __LINE__));
    if (owned == nullptr)
        return;
    for (int f = 0; f < o->nbface; f++) {
        const int n = kq_obj3d_facecorners(o, o->face[f]);
        for (int k = 0; k < n; k++)
            owned[o->face[f].firstpointface + k] = 1;
    }
    int kept = 0;
    for (int k = 0; k < o->nbpointface; k++) {
        if (owned[k] == 0)
            continue;
        o->pointface[kept] = o->pointface[k];
        owned[k] = kept++;
    }
    for (int f = 0; f < o->nbface; f++)
        if (kq_obj3d_facecorners(o, o->face[f]) > 0)
            o->face[f].firstpointface = owned[o->face[f].firstpointface];
    const int nbcorner = o->nbpointface;
    kq_mem_deallocdebug(owned, source, __LINE__);
    if (kept < nbcorner)
        kq_array_deleteblockdebug(&o->nbpointface, reinterpret_cast<void **>(&o->pointface),
                                  sizeof(kq_tobj3dpointface), kept, nbcorner - kept, source, __LINE__);
}

// One mark per face of the object, 1 for the first n.
uint8_t *newmarks(int nbface, int n)
{
    if (nbface <= 0)
        return nullptr;
    auto *mark = static_cast<uint8_t *>(kq_mem_clearallocdebug(static_cast<unsigned>(nbface), source, __LINE__));
    for (int f = 0; mark != nullptr && f < n && f < nbface; f++)
        mark[f] = 1;
    return mark;
}

// ---- trianglify ----

// The triangles of every face are appended, the last face's first; the
// source faces then go at once (their corners are the ones before the
// first appended), and the orphan points with them.
void trianglifyobj3d(kq_tscn3d *s, int index, kq_tstream *stream)
{
    kq_obj3d_releaseoctree(&s->obj3d[index]);
    if (s->obj3d[index].nbmorph > 0)
        return;
    const int nbsource = s->obj3d[index].nbface;
    for (int f = nbsource - 1; f >= 0; f--) {
        const kq_tobj3dface face = s->obj3d[index].face[f];
        const int n = kq_obj3d_facecorners(&s->obj3d[index], face);
        for (int k = 1; k + 1 < n; k++) {
            corner cells[3];
            const kq_tobj3d *o = &s->obj3d[index];
            // A corner naming no point leaves out its triangles only.
            if (!readcorner(o, face, 0, cells[0]) || !readcorner(o, face, k, cells[1]) ||
                !readcorner(o, face, k + 1, cells[2]))
                continue;
            const int order[3] = {0, 1, 2};
            writeface(stream, face, cells, order, 3);
            appendface(s, index, stream, face.flags);
        }
    }
    kq_tobj3d *o = &s->obj3d[index];
    uint8_t *dead = newmarks(o->nbface, nbsource);
    if (dead != nullptr) {
        deletemarkedfaces(o, dead);
        kq_mem_deallocdebug(dead, source, __LINE__);
    } else {
        for (int f = nbsource - 1; f >= 0; f--)
            kq_obj3d_deleteface(o, f);
    }
    purgeorphans(o);
    kq_obj3d_makepointer(o, s);
}

// ---- ngonify ----

kq_tvector3 unitnormal(const kq_tvector3 &a, const kq_tvector3 &b, const kq_tvector3 &c)
{
    kq_tvector3 n;
    kq_math_getcrossproduct(a.x, a.y, a.z, b.x, b.y, b.z, c.x, c.y, c.z, &n.x, &n.y, &n.z);
    kq_math_normalizevector(&n.x, &n.y, &n.z);
    return n;
}

float squaredifference(const kq_tvector3 &a, const kq_tvector3 &b)
{
    return kq_math_getvectorsquaresize(a.x - b.x, a.y - b.y, a.z - b.z);
}

int absdiff(int a, int b)
{
    return a > b ? a - b : b - a;
}

bool meet(const corner &a, const corner &b, float weld)
{
    // At most the distance; a NaN place meets nothing (the driver's root
    // would give 0 for it).
    const float d2 = squaredifference(a.p, b.p);
    if (!(d2 >= 0.0f) || !(kq_driver_sqrt(d2) <= weld))
        return false;
    for (int i = 0; i < 4; i++)
        if (absdiff(a.color[i], b.color[i]) > mergecolormax)
            return false;
    for (int i = 0; i < kq_obj3d_nbchannel; i++) {
        const float du = a.u[i] - b.u[i], dv = a.v[i] - b.v[i];
        if (!(du <= mergecoordmax && du >= -mergecoordmax && dv <= mergecoordmax && dv >= -mergecoordmax))
            return false;
    }
    return true;
}

// Equal channel counts and, per channel, shader, material and colour.
bool samelook(const kq_tobj3dface &a, const kq_tobj3dface &b)
{
    if (a.nbchannel != b.nbchannel)
        return false;
    const int n = a.nbchannel < kq_obj3d_nbchannel ? a.nbchannel : kq_obj3d_nbchannel;
    for (int i = 0; i < n; i++)
        if (a.render[i] != b.render[i] || a.material[i] != b.material[i] ||
            std::memcmp(a.color[i], b.color[i], 4) != 0)
            return false;
    return true;
}

// The corners of a merged face read into one table: u's, then k's.
struct mergeface {
    corner cells[2 * kq_scn3d_facestreamnbpointmax];
    int nu = 0, nk = 0;
};

// Clears the coordinates of the slots past the channel count: they count
// as 0 when corners meet.
void clearslots(corner *cells, int n, int nbchannel)
{
    for (int k = 0; k < n; k++)
        for (int i = nbchannel; i < kq_obj3d_nbchannel; i++)
            cells[k].u[i] = cells[k].v[i] = 0.0f;
}

// The edge a of u (corner a to a + 1) that runs back along the edge e of k;
// restricted mode tries only the edges at corner 0.
bool sharededge(const mergeface &m, bool full, float weld, int &a, int &e)
{
    const corner *u = m.cells;
    const corner *k = m.cells + m.nu;
    for (a = 0; a < m.nu; a++) {
        if (!full && a != 0 && a != m.nu - 1)
            continue;
        for (e = 0; e < m.nk; e++) {
            if (!full && e != 0 && e != m.nk - 1)
                continue;
            if (meet(u[a], k[(e + 1) % m.nk], weld) && meet(u[(a + 1) % m.nu], k[e], weld))
                return true;
        }
    }
    return false;
}

// Every pair of fan normals from the first corner within the flatness.
// Equal normals compare alike with every other, so each is kept once: a
// flat fan has few distinct ones.
bool flat(const corner *cells, const int *order, int n)
{
    kq_tvector3 normal[kq_scn3d_facestreamnbpointmax];
    int distinct = 0;
    for (int t = 0; t + 2 < n; t++) {
        const kq_tvector3 v = unitnormal(cells[order[0]].p, cells[order[t + 1]].p, cells[order[t + 2]].p);
        bool seen = false;
        for (int i = distinct - 1; i >= 0 && !seen; i--)
            seen = normal[i].x == v.x && normal[i].y == v.y && normal[i].z == v.z;
        if (seen)
            continue;
        for (int i = 0; i < distinct; i++)
            if (!(squaredifference(normal[i], v) <= mergeflatmax))
                return false;
        normal[distinct++] = v;
    }
    return true;
}

// The merged corner order; rotated in full mode until the fan is flat.
// False when no start corner gives a flat fan.
bool mergeorder(const mergeface &m, int a, int e, bool full, int *order, int &n)
{
    int merged[2 * kq_scn3d_facestreamnbpointmax];
    n = 0;
    for (int i = 0; i < a; i++)
        merged[n++] = i;
    for (int i = e + 1; i < m.nk; i++)
        merged[n++] = m.nu + i;
    for (int i = 0; i < e; i++)
        merged[n++] = m.nu + i;
    for (int i = a + 1; i < m.nu; i++)
        merged[n++] = i;
    const int attempts = full ? n : 1;
    for (int r = 0; r < attempts; r++) {
        for (int i = 0; i < n; i++)
            order[i] = merged[(i + r) % n];
        if (flat(m.cells, order, n))
            return true;
    }
    return false;
}

// A face's box: two faces whose boxes lie more than the welding distance
// apart on some axis have no corners that meet.
struct facebox {
    kq_tvector3 min, max;
};

facebox boxof(const kq_tobj3d *o, const kq_tobj3dface &f)
{
    const float inf = 3.0e38f;
    facebox b = {{inf, inf, inf}, {-inf, -inf, -inf}};
    const int n = kq_obj3d_facecorners(o, f);
    for (int k = 0; k < n; k++) {
        const int p = o->pointface[f.firstpointface + k].point;
        if (o->pointsrc3d == nullptr || p < 0 || p >= o->nbpoint)
            continue;
        const kq_tvector3 &q = o->pointsrc3d[p];
        // A NaN place leaves the box open on its axis: never told apart.
        b.min = {q.x < b.min.x || q.x != q.x ? q.x : b.min.x, q.y < b.min.y || q.y != q.y ? q.y : b.min.y,
                 q.z < b.min.z || q.z != q.z ? q.z : b.min.z};
        b.max = {q.x > b.max.x || q.x != q.x ? q.x : b.max.x, q.y > b.max.y || q.y != q.y ? q.y : b.max.y,
                 q.z > b.max.z || q.z != q.z ? q.z : b.max.z};
    }
    return b;
}

// Told apart by the gaps as the corner differences round, with a margin
// above the distance that the squares and the root cannot close.
bool apart(const facebox &a, const facebox &b, float weld)
{
    const float margin = weld * 1.001f + 1e-18f;
    return b.min.x - a.max.x > margin || a.min.x - b.max.x > margin || b.min.y - a.max.y > margin ||
           a.min.y - b.max.y > margin || b.min.z - a.max.z > margin || a.min.z - b.max.z > margin;
}

kq_tvector3 facenormal(const kq_tobj3d *o, const kq_tobj3dface &f)
{
    corner c[3];
    if (kq_obj3d_facecorners(o, f) < 3 || !readcorners(o, f, c, 3))
        return {0.0f, 0.0f, 0.0f};
    return unitnormal(c[0].p, c[1].p, c[2].p);
}

// Faces that merged away are only marked while the search runs, so that
// no merge moves the face and corner arrays: the live faces keep the order
// the deletions would leave, and they go, with their corners and the orphan
// points, in one pass at the end.
void ngonifyobj3d(kq_tscn3d *s, int index, bool fulloptimization, kq_tstream *stream)
{
    kq_obj3d_releaseoctree(&s->obj3d[index]);
    if (s->obj3d[index].nbmorph > 0 || s->obj3d[index].nbface <= 1)
        return;
    const float weld = kq_obj3d_getweldingsize();
    const int nbface = s->obj3d[index].nbface;
    uint8_t *dead = newmarks(nbface, 0);
    // Each face's normal: the pair test reads it for every candidate.
    auto *normal = static_cast<kq_tvector3 *>(
        kq_mem_allocdebug(static_cast<unsigned>(nbface) * sizeof(kq_tvector3), source, __LINE__));
    auto *box = static_cast<facebox *>(
        kq_mem_allocdebug(static_cast<unsigned>(nbface) * sizeof(facebox), source, __LINE__));
    auto *m = static_cast<mergeface *>(kq_mem_allocdebug(sizeof(mergeface), source, __LINE__));
    if (dead == nullptr || normal == nullptr || box == nullptr || m == nullptr) {
        kq_mem_deallocdebug(dead, source, __LINE__);
        kq_mem_deallocdebug(normal, source, __LINE__);
        kq_mem_deallocdebug(box, source, __LINE__);
        kq_mem_deallocdebug(m, source, __LINE__);
        return;
    }
    for (int f = 0; f < nbface; f++) {
        normal[f] = facenormal(&s->obj3d[index], s->obj3d[index].face[f]);
        box[f] = boxof(&s->obj3d[index], s->obj3d[index].face[f]);
    }
    int order[2 * kq_scn3d_facestreamnbpointmax];
    bool merged = false;
    for (int u = nbface - 1; u >= 0; u--) {
        if (dead[u] != 0)
            continue;
        for (int k = u + 1; k < nbface; k++) {
            if (dead[k] != 0 || apart(box[u], box[k], weld))
                continue;
            kq_tobj3d *o = &s->obj3d[index];
            const kq_tobj3dface fu = o->face[u];
            const kq_tobj3dface fk = o->face[k];
            const int nu = kq_obj3d_facecorners(o, fu), nk = kq_obj3d_facecorners(o, fk);
            if (nu < 3 || nk < 3 || nu + nk > mergenbpointmax || !samelook(fu, fk))
                continue;
            const float d = squaredifference(normal[u], normal[k]);
            if (!(d < mergenormalmax))
                continue;
            const bool full = fulloptimization && d < mergenormalfull;
            m->nu = nu;
            m->nk = nk;
            if (!readcorners(o, fu, m->cells, nu) || !readcorners(o, fk, m->cells + nu, nk))
                continue;
            clearslots(m->cells, nu + nk, fu.nbchannel);
            int a = 0, e = 0, n = 0;
            if (!sharededge(*m, full, weld, a, e))
                continue;
            // A fan that is not flat would be appended and deleted again:
            // it is left out.
            if (!mergeorder(*m, a, e, full, order, n))
                continue;
            writeface(stream, fu, m->cells, order, n);
            if (!appendface(s, index, stream, fu.flags))
                continue;
            // The polygon takes u's place; u and k go.
            o = &s->obj3d[index];
            o->face[u] = o->face[o->nbface - 1];
            kq_array_deletecellenddebug(&o->nbface, reinterpret_cast<void **>(&o->face), sizeof(kq_tobj3dface),
                                        source, __LINE__);
            dead[k] = 1;
            normal[u] = facenormal(o, o->face[u]);
            box[u] = boxof(o, o->face[u]);
            merged = true;
            k = u; // the search for the grown face starts again at u + 1
        }
    }
    kq_mem_deallocdebug(m, source, __LINE__);
    kq_mem_deallocdebug(box, source, __LINE__);
    kq_mem_deallocdebug(normal, source, __LINE__);
    if (merged) {
        kq_tobj3d *o = &s->obj3d[index];
        deletemarkedfaces(o, dead);
        // The corners of the faces merged into others are nobody's now.
        purgeunowned(o);
        purgeorphans(o);
    }
    kq_mem_deallocdebug(dead, source, __LINE__);
    kq_obj3d_makepointer(&s->obj3d[index], s);
}

// ---- generated shapes ----

struct shapecorner {
    float x, y, z, u, v;
};

void insertsimpleface(kq_tscn3d *s, int index, const shapecorner *c, int n, const kq_trendershader &look)
{
    kq_tstream *stream = kq_scn3d_startinsertobj3dsimpleface(s, n);
    for (int k = 0; k < n; k++)
        kq_scn3d_insertobj3dsimplepoint(s, stream, c[k].x, c[k].y, c[k].z, 255, 255, 255, 255, c[k].u, c[k].v);
    kq_scn3d_insertobj3dsimpleface(s, stream, index, kq_obj3d_effectchanneldefault,
                                   kq_obj3d_smoothinggroupdefault, look.material, look.alpha, look.red, look.green,
                                   look.blue, look.render, 0);
}

shapecorner spherepoint(float radius, int latitude, int longitude)
{
    const float sv = kq_math_getfsin(latitude), cv = kq_math_getfcos(latitude);
    const float sw = kq_math_getfsin(longitude), cw = kq_math_getfcos(longitude);
    return {radius * sv * cw, radius * cv, radius * sv * sw, 256.0f * cw * sv, 256.0f * sw * sv};
}

// Renames an object to its name followed by a suffix and a number (none
// below 0), cut to the object's name size.
void setsuffixname(kq_tobj3d *o, const char *base, const char *suffix, int number)
{
    char name[512];
    kq_str_copy(name, base);
    kq_str_append(name, suffix);
    if (number >= 0)
        kq_str_appenddec(name, number);
    kq_obj3d_setname(o, name);
}

// Truncated; a product past the int range is the farthest limit, not the
// INT_MIN of an overflowed conversion (stored as none).
int zlimit(float product)
{
    return product >= 2147483648.0f ? INT32_MAX : kq_math_floattoint(product);
}

// ---- explode ----

// The faces within radius of the seed's centre, marked; their count.
int explodegroup(kq_tobj3d *o, int seed, float radius, uint8_t *mark, const kq_tvector3 *centre)
{
    int n = 0;
    for (int f = 0; f < o->nbface; f++) {
        const float d2 = squaredifference(centre[f], centre[seed]);
        mark[f] = d2 <= radius * radius ? 1 : 0;
        n += mark[f];
    }
    return n;
}

} // namespace

// ---- shared with the reductions ----

void kq_scn3d_printvalue(const char *text, int value)
{
    char line[512];
    kq_str_copy(line, text);
    kq_str_appenddec(line, value);
    kq_winbox_printconsol(line);
}

kq_scn3dweldingsize::kq_scn3dweldingsize(float distance)
{
    float *field = &ptr_teng3dview.weldingsize;
    saved = *field;
    *field = distance;
}

kq_scn3dweldingsize::~kq_scn3dweldingsize()
{
    ptr_teng3dview.weldingsize = saved;
}

// ---- the renderer's channels ----

void kq_scn3d_setrenderlend(const kq_tscn3drenderlend *lend)
{
    renderlend = lend;
}

const kq_tscn3drenderlend *kq_scn3d_getrenderlend()
{
    return renderlend != nullptr && renderlend->shader != nullptr && renderlend->getchannel != nullptr
               ? renderlend
               : &ownrenderlend;
}

// ---- restructuring ----

void kq_scn3d_trianglify(kq_tscn3d *scn3d, int index)
{
    if (scn3d == nullptr || (index != -1 && !kq_scn3d_isobj3dindex(scn3d, index)))
        return;
    kq_winboxprogressbar progress("Trianglifying...");
    kq_tstream *stream = kq_stream_new();
    const int first = index == -1 ? 0 : index;
    const int end = index == -1 ? scn3d->nbobj3d : index + 1;
    for (int i = first; i < end; i++) {
        progress.step(i - first, end - first);
        trianglifyobj3d(scn3d, i, stream);
    }
    kq_stream_free(stream);
    progress.close();
    kq_scn3d_weld(scn3d);
}

void kq_scn3d_ngonify(kq_tscn3d *scn3d, int index, int fulloptimization)
{
    if (scn3d == nullptr || (index != -1 && !kq_scn3d_isobj3dindex(scn3d, index)))
        return;
    kq_winbox_printconsol("Ngonifying...");
    kq_winboxprogressbar progress("Ngonifying...");
    kq_tstream *stream = kq_stream_new();
    const int first = index == -1 ? 0 : index;
    const int end = index == -1 ? scn3d->nbobj3d : index + 1;
    for (int i = first; i < end; i++) {
        progress.step(i - first, end - first);
        ngonifyobj3d(scn3d, i, fulloptimization == 1, stream);
    }
    kq_stream_free(stream);
    progress.close();
    kq_scn3d_weld(scn3d);
}

// ---- generated shapes ----

void kq_scn3d_createsphere(kq_tscn3d *scn3d, const char *name, float posx, float posy, float posz, float radius,
                           int nbsegment, int mat, int render, int alpha, int red, int green, int blue)
{
    if (scn3d == nullptr)
        return;
    const int nbobj3d = scn3d->nbobj3d;
    kq_scn3d_insertobj3d(scn3d, name, posx, posy, posz);
    if (scn3d->nbobj3d != nbobj3d + 1)
        return;
    const int index = nbobj3d;
    const kq_tscn3drenderlend *lend = kq_scn3d_getrenderlend();
    lend->shader(0, mat, alpha, red, green, blue, render);
    const kq_trendershader *channel = lend->getchannel(0);
    const kq_trendershader look = channel != nullptr ? *channel : kq_trendershader{};
    const int n = nbsegment > 3 ? nbsegment : 3;
    auto latitude = [n](int band) { return static_cast<int>(static_cast<int64_t>(band) * 4096 / n) & 0x1fff; };
    auto longitude = [n](int step) { return static_cast<int>(static_cast<int64_t>(step) * 8192 / n) & 0x1fff; };
    const shapecorner top = spherepoint(radius, 0, 0);
    const shapecorner bottom = spherepoint(radius, 4096, 0);
    for (int band = 1; band <= n; band++) {
        const int upper = latitude(band - 1), lower = latitude(band);
        for (int j = 0; j < n; j++) {
            const int w = longitude(j + 1), previous = longitude(j);
            if (band == 1) {
                const shapecorner c[3] = {spherepoint(radius, lower, w), spherepoint(radius, lower, previous), top};
                insertsimpleface(scn3d, index, c, 3, look);
            } else if (band < n) {
                const shapecorner c[4] = {spherepoint(radius, lower, w), spherepoint(radius, lower, previous),
                                          spherepoint(radius, upper, previous), spherepoint(radius, upper, w)};
                insertsimpleface(scn3d, index, c, 4, look);
            } else {
                const shapecorner c[3] = {spherepoint(radius, upper, previous), spherepoint(radius, upper, w),
                                          bottom};
                insertsimpleface(scn3d, index, c, 3, look);
            }
        }
    }
    kq_obj3d_spheremap(&scn3d->obj3d[index], -1);
    kq_scn3d_purgematerial3d(scn3d);
    kq_scn3d_check(scn3d);
}

void kq_scn3d_createbox(kq_tscn3d *scn3d, const char *name, float posx, float posy, float posz, float sizex,
                        float sizey, float sizez, int mat, int render, int alpha, int red, int green, int blue)
{
    if (scn3d == nullptr)
        return;
    const int nbobj3d = scn3d->nbobj3d;
    kq_scn3d_insertobj3d(scn3d, name, posx, posy, posz);
    if (scn3d->nbobj3d != nbobj3d + 1)
        return;
    const int index = nbobj3d;
    // Signs of x, y, z per corner: +z, -z, +y, -y, +x, -x.
    static constexpr int8_t sides[6][4][3] = {
        {{1, 1, 1}, {-1, 1, 1}, {-1, -1, 1}, {1, -1, 1}},     {{1, 1, -1}, {1, -1, -1}, {-1, -1, -1}, {-1, 1, -1}},
        {{1, 1, 1}, {1, 1, -1}, {-1, 1, -1}, {-1, 1, 1}},     {{1, -1, 1}, {-1, -1, 1}, {-1, -1, -1}, {1, -1, -1}},
        {{1, 1, 1}, {1, -1, 1}, {1, -1, -1}, {1, 1, -1}},     {{-1, 1, 1}, {-1, 1, -1}, {-1, -1, -1}, {-1, -1, 1}},
    };
    static constexpr float uv[4][2] = {{0.0f, 0.0f}, {255.0f, 0.0f}, {255.0f, 255.0f}, {0.0f, 255.0f}};
    const kq_trendershader look = {mat, alpha, red, green, blue, render};
    for (const auto &side : sides) {
        shapecorner c[4];
        for (int k = 0; k < 4; k++)
            c[k] = {side[k][0] * sizex, side[k][1] * sizey, side[k][2] * sizez, uv[k][0], uv[k][1]};
        insertsimpleface(scn3d, index, c, 4, look);
    }
    kq_obj3d_weld(&scn3d->obj3d[index]);
    kq_obj3d_facemap(&scn3d->obj3d[index], -1);
    kq_scn3d_purgematerial3d(scn3d);
    kq_scn3d_check(scn3d);
}

// ---- pieces and levels of detail ----

void kq_scn3d_explodeobj3d(kq_tscn3d *scn3d, int index, float radius, int optimize)
{
    if (!kq_scn3d_isobj3dindex(scn3d, index) || !(radius > explodemin))
        return;
    kq_obj3d_releaseoctree(&scn3d->obj3d[index]);
    kq_winbox_printconsol("Exploding object...");
    char name[512];
    kq_str_copy(name, scn3d->obj3d[index].name);
    kq_winbox_printconsol(name);
    kq_winboxprogressbar progress("Exploding object...");
    const int total = scn3d->obj3d[index].nbface;
    int32_t nbcell = 0;
    uint8_t *cells = nullptr;
    int32_t nbcentre = 0;
    kq_tvector3 *centre = nullptr;
    for (int piece = 0;; piece++) {
        kq_tobj3d *o = &scn3d->obj3d[index];
        const int nbface = o->nbface;
        progress.step(total - nbface, total);
        if (nbface <= 0)
            break;
        // Two marks per face: the best group so far and the one being tried.
        kq_array_freedebug(&nbcell, reinterpret_cast<void **>(&cells), source, __LINE__);
        kq_array_freedebug(&nbcentre, reinterpret_cast<void **>(&centre), source, __LINE__);
        kq_array_createdebug(&nbcell, reinterpret_cast<void **>(&cells), 1, 2 * nbface, source, __LINE__);
        kq_array_createdebug(&nbcentre, reinterpret_cast<void **>(&centre), sizeof(kq_tvector3), nbface, source,
                             __LINE__);
        if (cells == nullptr || centre == nullptr)
            break;
        for (int f = 0; f < nbface; f++)
            kq_obj3d_getfacecenter(o, f, &centre[f].x, &centre[f].y, &centre[f].z);
        uint8_t *best = cells, *trial = cells + nbface;
        int bestsize = -1;
        for (int seed = 0; seed < (optimize != 0 ? nbface : 1); seed++) {
            const int size = explodegroup(o, seed, radius, trial, centre);
            if (size > bestsize) {
                bestsize = size;
                uint8_t *swap = best;
                best = trial;
                trial = swap;
            }
        }
        // A group of none (NaN centres) would copy nothing for ever.
        if (bestsize >= nbface || bestsize <= 0)
            break;
        const int copyindex = scn3d->nbobj3d;
        kq_scn3d_copyobj3d(scn3d, index);
        if (scn3d->nbobj3d != copyindex + 1)
            break;
        kq_tobj3d *copy = &scn3d->obj3d[copyindex];
        setsuffixname(copy, name, "_exploded", piece);
        for (int f = 0; f < nbface; f++)
            trial[f] = best[f] ^ 1;
        deletemarkedfaces(&scn3d->obj3d[index], best);
        deletemarkedfaces(copy, trial);
        kq_obj3d_weld(copy);
        kq_obj3d_centerpivot(copy);
    }
    kq_array_freedebug(&nbcell, reinterpret_cast<void **>(&cells), source, __LINE__);
    kq_array_freedebug(&nbcentre, reinterpret_cast<void **>(&centre), source, __LINE__);
    progress.close();
    kq_obj3d_weld(&scn3d->obj3d[index]);
    kq_obj3d_centerpivot(&scn3d->obj3d[index]);
    kq_scn3d_purgematerial3d(scn3d);
    kq_scn3d_check(scn3d);
}

void kq_scn3d_optimize(kq_tscn3d *scn3d, int sizeratio, int explodesize, int minimumface, int maximumsize,
                       int hideonly)
{
    if (scn3d == nullptr)
        return;
    kq_scn3d_deleteoctree(scn3d);
    if (explodesize > 0)
        for (int i = 0; i < scn3d->nbobj3d; i++)
            if (scn3d->obj3d[i].sphere > static_cast<float>(explodesize))
                kq_scn3d_explodeobj3d(scn3d, i, static_cast<float>(explodesize), 1);
    if (sizeratio != 0) {
        const float f = static_cast<float>(sizeratio);
        // The copies appended here are no candidates themselves.
        const int nbobj3d = scn3d->nbobj3d;
        for (int i = 0; i < nbobj3d; i++) {
            kq_tobj3d *o = &scn3d->obj3d[i];
            const float r = o->sphere;
            if (!(r < static_cast<float>(maximumsize)))
                continue;
            const bool nolimit = o->zlimitmin == 0 && o->zlimitmax == 0;
            if (hideonly != 0) {
                if (nolimit)
                    kq_obj3d_setlod(o, 1);
                continue;
            }
            if (o->nbface < minimumface || kq_obj3d_getlod(o) != 0 || !nolimit)
                continue;
            const int nbface = o->nbface;
            char name[512];
            kq_str_copy(name, o->name);
            auto limits = [scn3d](int index, float min, float max) {
                kq_obj3d_setzlimitmin(&scn3d->obj3d[index], zlimit(min));
                kq_obj3d_setzlimitmax(&scn3d->obj3d[index], zlimit(max));
            };
            limits(i, 0.0f, f * r);
            struct {
                const char *suffix;
                int nbface;
                float weld, min, max;
            } levels[2] = {{"_lod1", nbface / 2, lod1weld, f * r, 2.0f * f * r},
                           {"_lod2", nbface / 4, lod2weld, 2.0f * f * r, 4.0f * f * r}};
            int from = i;
            for (const auto &level : levels) {
                const int copy = scn3d->nbobj3d;
                kq_scn3d_copyobj3d(scn3d, from);
                if (scn3d->nbobj3d != copy + 1)
                    break;
                setsuffixname(&scn3d->obj3d[copy], name, level.suffix, -1);
                kq_scn3d_trianglify(scn3d, copy);
                kq_scn3d_optimizeobj3dface(scn3d, copy, level.nbface, level.weld);
                kq_obj3d_smoothlight(scn3d, &scn3d->obj3d[copy]);
                kq_scn3d_ngonify(scn3d, copy, 1);
                limits(copy, level.min, level.max);
                from = copy;
            }
        }
    }
    kq_scn3d_insertoctree(scn3d);
}
