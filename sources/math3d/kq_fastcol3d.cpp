// The fast collision mesh: its record, the neighbour links, the walk from
// face to linked face and the FCOL chunk.
#include "kq_fastcol3d.h"

#include <cstring>

#include "kq_bitmap.h"
#include "kq_col3dinfo.h"
#include "kq_consolprint.h"
#include "kq_driver.h"
#include "kq_file.h"
#include "kq_filechunck.h"
#include "kq_mem.h"
#include "kq_sys.h"
#include "kq_version.h"

namespace {

constexpr char kq_fastcol3d_source[] = "kq_fastcol3d";
constexpr char kq_fastcol3d_newer[] = "kq_fastcol3d_loadchunck() warning: newer version found.";
constexpr char kq_fastcol3d_damaged[] = "kq_fastcol3d_loadchunck() error: damaged [FACE]!";
constexpr char kq_fastcol3d_badlinks[] = "kq_fastcol3d_loadchunck() warning: bad links opened.";

constexpr unsigned kq_fastcol3d_facesize = sizeof(kq_tfastcol3dface);
// Below 0, so it fails the range test on s in walk and such an edge can't be picked.
constexpr float kq_fastcol3d_parallel = -0.2f; // r and s of an edge parallel to the walk
constexpr float kq_fastcol3d_match = 1.0f;     // squared distance below which corners match

// One bounds check for the accessors, which turn null into their own default. The pointer lasts
// until kq_fastcol3d_addpolygon grows the array, which may move it.
kq_tfastcol3dface *faceat(kq_tfastcol3d *mesh, int numface)
{
    if (mesh == nullptr || numface < 0 || numface >= mesh->nbface)
        return nullptr;
    return &mesh->face[numface];
}

void centroid(const kq_tfastcol3dface &f, float *x, float *y, float *z)
{
    *x = (f.pos[0][0] + f.pos[1][0] + f.pos[2][0]) / 3.0f;
    *y = (f.pos[0][1] + f.pos[1][1] + f.pos[2][1]) / 3.0f;
    *z = (f.pos[0][2] + f.pos[1][2] + f.pos[2][2]) / 3.0f;
}

void release(kq_tfastcol3d *mesh)
{
    // The parent callback runs while the record still exists, and face goes before mesh because
    // its pointer lives there.
    kq_parentclass_notify(&mesh->parent);
    kq_mem_deallocdebug(mesh->face, kq_fastcol3d_source, __LINE__);
    kq_mem_deallocdebug(mesh, kq_fastcol3d_source, __LINE__);
}

// ---- links ----

bool corners(const float *a, const float *b, int flag)
{
    const float dx = a[0] - b[0];
    // A non-zero flag leaves height out and so links floors that meet at a step: (0, 0, 0) and (0,
    // 5, 0.5) give 25.25 with flag 0, no match, but 0.25 with flag 1.
    const float dy = flag != 0 ? 0.0f : a[1] - b[1];
    const float dz = a[2] - b[2];
    return dx * dx + dy * dy + dz * dz < kq_fastcol3d_match;
}

// Both directions are tried, because neighbours of equal winding run their shared edge opposite
// ways and those of mixed winding run it the same way.
bool edges(const kq_tfastcol3dface &a, int e, const kq_tfastcol3dface &b, int f, int flag)
{
    const float *a0 = a.pos[e];
    const float *a1 = a.pos[(e + 1) % 3];
    const float *b0 = b.pos[f];
    const float *b1 = b.pos[(f + 1) % 3];
    return (corners(a0, b0, flag) && corners(a1, b1, flag)) || (corners(a0, b1, flag) && corners(a1, b0, flag));
}

// ---- walking ----

struct kq_twalk {
    kq_tfastcol3d *mesh;
    int face;
    // Starts as the requested end; placing, slides and corners replace it, so the request travels
    // separately as ex and ez.
    float tx, tz;   // the target
    float nx, nz;   // the contact normal
    int result;
};

// The corner of the current face nearest in XZ to the requested end.
void nearestcorner(kq_twalk &w, float ex, float ez)
{
    const kq_tfastcol3dface &f = w.mesh->face[w.face];
    float d[3];
    for (int k = 0; k < 3; k++) {
        const float dx = f.pos[k][0] - ex;
        const float dz = f.pos[k][2] - ez;
        d[k] = dx * dx + dz * dz;
    }
    // Ties go to the higher index: 1 beats an equal 0, and 2 beats an equal winner of those two.
    int c;
    if (d[1] > d[0])
        c = d[0] < d[2] ? 0 : 2;
    else
        c = d[1] < d[2] ? 1 : 2;
    w.tx = f.pos[c][0];
    w.tz = f.pos[c][2];
    w.result = 1;
}

// Solves the plane through V0 for y, without checking that the point is inside. Corners (0, 0, 0),
// (10, 0, 0), (0, 10, 10) give the unscaled normal (0, -100, 100), so y at (2, 4) is 0 - (100 * 4)
// / -100 = 4. Winding doesn't matter, since the normal's signs cancel.
float floorheight(const kq_tfastcol3dface &f, float tx, float tz)
{
    const float *v0 = f.pos[0];
    const float *v1 = f.pos[1];
    const float *v2 = f.pos[2];
    const float ax = v1[0] - v0[0], ay = v1[1] - v0[1], az = v1[2] - v0[2];
    const float bx = v2[0] - v1[0], by = v2[1] - v1[1], bz = v2[2] - v1[2];
    float mx = ay * bz - az * by;
    float my = az * bx - ax * bz;
    float mz = ax * by - ay * bx;
    const float len = kq_driver_sqrt(mx * mx + my * my + mz * mz);
    if (len == 0.0f)
        return v0[1];
    mx /= len;
    my /= len;
    mz /= len;
    if (my != 0.0f)
        return v0[1] - (mx * (tx - v0[0]) + mz * (tz - v0[2])) / my;
    // A vertical face has no single height over a point, so it gets the mean of its corners.
    return (v0[1] + v1[1] + v2[1]) / 3.0f;
}

// The height of the neighbour n where it meets face from, at ray parameter r.
float neighbourheight(const kq_tfastcol3dface &n, int from, float r)
{
    for (int k = 0; k < 3; k++) {
        if (n.link[k] == from) {
            const float y0 = n.pos[k][1];
            const float y1 = n.pos[(k + 1) % 3][1];
            return y0 + (y1 - y0) * r;
        }
    }
    // A link can be one-sided, for instance when three faces share an edge and a later match
    // replaced the link back; the neighbour's mean height is used then.
    return (n.pos[0][1] + n.pos[1][1] + n.pos[2][1]) / 3.0f;
}

// Picks a face when none is remembered. The first pass takes faces whose XZ triangle holds the
// end; if there are none, the second takes them all. The centroid nearest the start in 3D wins, so
// height helps to choose between stacked floors. result stays 0.
void place(kq_twalk &w, float sx, float sy, float sz, float ex, float ez)
{
    int best = -1;
    float bestd = 0.0f;
    for (int pass = 0; pass < 2 && best < 0; pass++) {
        for (int i = 0; i < w.mesh->nbface; i++) {
            const kq_tfastcol3dface &f = w.mesh->face[i];
            if (pass == 0 && kq_fastcol3d_testface(&f, ex, ez) != 0)
                continue;
            float cx, cy, cz;
            centroid(f, &cx, &cy, &cz);
            const float d = (cx - sx) * (cx - sx) + (cy - sy) * (cy - sy) + (cz - sz) * (cz - sz);
            if (best < 0 || d < bestd) {
                best = i;
                bestd = d;
            }
        }
    }
    w.face = best;
    const kq_tfastcol3dface &f = w.mesh->face[best];
    // After the second pass the face may not hold the end; the walker then goes to the face's
    // centroid.
    if (kq_fastcol3d_testface(&f, ex, ez) == 0) {
        w.tx = ex;
        w.tz = ez;
    } else {
        float cy;
        centroid(f, &w.tx, &cy, &w.tz);
    }
}

// Ends with the face reached and the target where the walker stops.
void walk(kq_twalk &w, float starty, float ex, float ey, float ez)
{
    // Crossings and slides share this count, so the walk ends even when they go round in a circle.
    int moves = 0;
    for (;;) {
        const kq_tfastcol3dface &f = w.mesh->face[w.face];
        if (kq_fastcol3d_testface(&f, w.tx, w.tz) == 0)
            return;
        float kx, ky, kz;
        // The ray to the target starts at this face's centroid, not at the walker's start, and is
        // cast again after each crossing or slide.
        centroid(f, &kx, &ky, &kz);
        const float dx = w.tx - kx;
        const float dz = w.tz - kz;
        int edge = -1;
        float bestr = 0.0f, bests = 0.0f;
        for (int k = 0; k < 3; k++) {
            const float *p = f.pos[k];
            const float *q = f.pos[(k + 1) % 3];
            const float qx = q[0] - p[0];
            const float qz = q[2] - p[2];
            // Solves centroid + r * d = p + s * q in XZ, with r along the ray and s along the
            // edge. Corners (0, 0), (6, 0), (0, 6) have the centroid (2, 2); for the target (2,
            // -2) edge 0 gives det -24, r 0.5 and s 1/3, a crossing at (2, 0). Edge 1 gives r -0.5
            // and edge 2 is parallel.
            const float det = qx * dz - dx * qz;
            float r = kq_fastcol3d_parallel, s = kq_fastcol3d_parallel;
            if (det != 0.0f) {
                const float wx = p[0] - kx;
                const float wz = p[2] - kz;
                r = (qx * wz - wx * qz) / det;
                s = (dx * wz - dz * wx) / det;
            }
            // The line also cuts an edge behind the centroid, with negative r, so the largest r is
            // the edge ahead: 0.5 beats -0.5 above.
            if (s >= 0.0f && s <= 1.0f && (edge < 0 || r > bestr)) {
                edge = k;
                bestr = r;
                bests = s;
            }
        }
        if (edge < 0)
            return;
        const int n = f.link[edge];
        // Crossing needs a link inside the mesh and a clear lock bit on this side; an open edge,
        // -1, fails the range test and blocks.
        if (n >= 0 && n < w.mesh->nbface && ((f.lock >> edge) & 1u) == 0) {
            const float h = neighbourheight(w.mesh->face[n], w.face, bestr);
            if (!(h < starty + bests * (ey - starty))) {
                w.face = n;
                if (++moves >= kq_fastcol3d_maxstep) {
                    nearestcorner(w, ex, ez);
                    return;
                }
                continue;
            }
        }
        // The edge blocks: slide along it.
        const float *p = f.pos[edge];
        const float *q = f.pos[(edge + 1) % 3];
        const float qx = q[0] - p[0];
        const float qz = q[2] - p[2];
        const float len2 = qx * qx + qz * qz;
        const float len = kq_driver_sqrt(len2);
        if (len > 0.0f) {
            // The edge turned by 90 degrees and scaled to length 1: (0, 0) to (6, 0) gives (0,
            // -1). The side it points to depends on the winding.
            w.nx = qz / len;
            w.nz = -qx / len;
        } else {
            w.nx = 0.0f;
            w.nz = -1.0f;
        }
        w.result = 1;
        if (!(len2 > 0.0f)) {
            w.tx = kx + bestr * dx;
            w.tz = kz + bestr * dz;
            return;
        }
        // Projects the target onto the edge's line: for the edge (0, 0) to (6, 0) and the target
        // (2, -2), u is 12 / 36 = 1/3 and the target becomes (2, 0).
        const float u = ((w.tx - p[0]) * qx + (w.tz - p[2]) * qz) / len2;
        const float px = p[0] + u * qx;
        const float pz = p[2] + u * qz;
        float along;
        if (qx * qx > qz * qz)
            along = (px - p[0]) / qx;
        else if (qz != 0.0f)
            along = (pz - p[2]) / qz;
        else {
            nearestcorner(w, ex, ez);
            return;
        }
        w.tx = px;
        w.tz = pz;
        // Within the edge the walk ends on the face's border. Past an end, say at 1.2, it goes on
        // towards the slid target and can cross or hit another edge.
        if (along >= 0.0f && along <= 1.0f)
            return;
        if (++moves >= kq_fastcol3d_maxstep) {
            nearestcorner(w, ex, ez);
            return;
        }
    }
}

// ---- FCOL ----

void writeface(int file, const kq_tfastcol3dface &f)
{
    // A stored face is 16 values of 4 bytes, 64 in all as kq_fastcol3d_storedface says; readface
    // must take them in the same order.
    kq_filechunck_writeint(file, kq_sys_getpack());
    for (const auto &v : f.pos)
        for (float c : v)
            kq_filechunck_writefloat(file, c);
    for (int32_t l : f.link)
        kq_filechunck_writeint(file, l);
    kq_filechunck_writeint(file, f.sector);
    kq_filechunck_writeint(file, static_cast<int>(f.lock));
    kq_filechunck_writeint(file, f.userid);
}

void readface(int file, kq_tfastcol3dface &f)
{
    int pack = 0;
    kq_filechunck_readint(file, &pack);
    for (auto &v : f.pos)
        for (float &c : v)
            kq_filechunck_readfloat(file, &c);
    int value = 0;
    for (int32_t &l : f.link) {
        kq_filechunck_readint(file, &value);
        l = value;
    }
    kq_filechunck_readint(file, &value);
    f.sector = value;
    kq_filechunck_readint(file, &value);
    f.lock = static_cast<uint32_t>(value);
    kq_filechunck_readint(file, &value);
    f.userid = value;
    // The pointer isn't in the file and the array isn't cleared after allocation, so it must be
    // set here.
    f.userpointer = nullptr;
}

// The face count of HEAD; false when HEAD is missing (found false) or too
// short to hold it.
bool readhead(int file, int end, int *count, bool *found)
{
    *found = kq_filechunck_openread(file, end, "HEAD", 0) >= 0;
    if (!*found)
        return false;
    // Asks for the 12 reserved bytes and the 4 of the count; the int written after them isn't
    // required.
    bool ok = kq_filechunck_getpayloadsize(file) >= kq_fastcol3d_headcount + 4;
    if (ok) {
        uint8_t reserved[kq_fastcol3d_headcount];
        kq_filechunck_read(file, reserved, kq_fastcol3d_headcount);
        ok = kq_filechunck_readint(file, count) > 0;
    }
    kq_filechunck_close(file);
    return ok;
}

// Expects FACE to be closed already: the one close here ends FCOL.
void damaged(int file, kq_tfastcol3d *mesh)
{
    kq_filechunck_close(file);
    release(mesh);
    kq_winbox_printcolorconsol(kq_fastcol3d_damaged, kq_bitmap_pixelconvert24to16(128, 0, 0));
}

} // namespace

// ---- the mesh ----

kq_tfastcol3d *kq_fastcol3d_create()
{
    auto *mesh = static_cast<kq_tfastcol3d *>(
        kq_mem_allocdebug(sizeof(kq_tfastcol3d), kq_fastcol3d_source, __LINE__));
    if (mesh != nullptr)
        std::memset(mesh, 0, sizeof(kq_tfastcol3d));
    return mesh;
}

void kq_fastcol3d_addpolygon(kq_tfastcol3d *mesh, int nbcorner, const float *corner)
{
    if (mesh == nullptr || corner == nullptr)
        return;
    // k is the last corner of each cell, so 5 corners make 3 faces: (0, 1, 2), (0, 2, 3) and (0,
    // 3, 4).
    for (int k = 2; k < nbcorner; k++) {
        void *grown = kq_mem_reallocdebug(mesh->face, (mesh->nbface + 1) * kq_fastcol3d_facesize,
                                          kq_fastcol3d_source, __LINE__);
        // Faces added before the failure stay, so the polygon may be partly appended.
        if (grown == nullptr)
            return;
        mesh->face = static_cast<kq_tfastcol3dface *>(grown);
        kq_tfastcol3dface &f = mesh->face[mesh->nbface++];
        // Filling with 0xff makes links, sector and userid -1 at once. It also sets all lock bits,
        // so the edges stay locked until kq_fastcol3d_makelink clears them.
        std::memset(&f, 0xff, sizeof f);
        const int at[3] = {0, k - 1, k};
        for (int c = 0; c < 3; c++)
            for (int a = 0; a < 3; a++)
                f.pos[c][a] = corner[at[c] * 3 + a];
        f.userpointer = nullptr;
    }
}

// Compares each face with all others, so the time grows with the square of the face count. Call it
// after the last kq_fastcol3d_addpolygon, whose faces start unlinked, and before
// kq_fastcol3d_lockface, because it clears the locks.
void kq_fastcol3d_makelink(kq_tfastcol3d *mesh, int flag)
{
    if (mesh == nullptr)
        return;
    for (int i = 0; i < mesh->nbface; i++) {
        kq_tfastcol3dface &a = mesh->face[i];
        a.lock = 0;
        for (int j = 0; j < mesh->nbface; j++) {
            if (j == i)
                continue;
            kq_tfastcol3dface &b = mesh->face[j];
            for (int e = 0; e < 3; e++)
                for (int f = 0; f < 3; f++)
                    if (edges(a, e, b, f, flag)) {
                        // Both sides are written and the last match wins: if faces 0, 1 and 2
                        // share an edge, 0 and 1 end linked to 2, and 2 to 1. An edge without a
                        // match keeps the link it had.
                        a.link[e] = j;
                        b.link[f] = i;
                    }
        }
    }
}

kq_tfastcol3d *kq_fastcol3d_buildsector(kq_tfastcol3d *mesh, kq_tworld3d *world)
{
    if (mesh == nullptr || world == nullptr)
        return nullptr;
    kq_tfastcol3dtestsector testsector = kq_fastcol3d_gettestsectorlend();
    for (int i = 0; i < mesh->nbface; i++) {
        float x, y, z;
        centroid(mesh->face[i], &x, &y, &z);
        mesh->face[i].sector = testsector(world, -1, x, y, z);
    }
    return mesh;
}

void kq_fastcol3d_free(kq_tfastcol3d *mesh)
{
    // A new record's count is 0 and it goes when the count falls below 0, so one free drops a mesh
    // without added references.
    if (mesh != nullptr && kq_parentclass_release(&mesh->parent) < 0)
        release(mesh);
}

void kq_fastcol3d_addref(kq_tfastcol3d *mesh)
{
    if (mesh != nullptr)
        kq_parentclass_addref(&mesh->parent);
}

int kq_fastcol3d_getref(kq_tfastcol3d *mesh)
{
    return mesh != nullptr ? mesh->parent.ref : 0;
}

void *kq_fastcol3d_getparentclass(kq_tfastcol3d *mesh)
{
    return mesh != nullptr ? mesh->parent.parentvalue : nullptr;
}

void kq_fastcol3d_setparentclass(kq_tfastcol3d *mesh, void *parentclass, kq_tparentcallback deleteparentclass)
{
    if (mesh != nullptr)
        kq_parentclass_setparentclass(&mesh->parent, parentclass, deleteparentclass);
}

int kq_fastcol3d_getnbface(kq_tfastcol3d *mesh)
{
    return mesh != nullptr ? mesh->nbface : 0;
}

void kq_fastcol3d_getfacepos(kq_tfastcol3d *mesh, int numface, float *x0, float *y0, float *z0, float *x1,
                             float *y1, float *z1, float *x2, float *y2, float *z2)
{
    const kq_tfastcol3dface *f = faceat(mesh, numface);
    float *out[9] = {x0, y0, z0, x1, y1, z1, x2, y2, z2};
    for (int i = 0; i < 9; i++) {
        // The other six outputs keep the caller's values.
        if (f == nullptr && i >= 3)
            break;
        // Outputs may be null one by one. i / 3 picks the corner and i % 3 the axis, so i = 5 is z
        // of V1.
        if (out[i] != nullptr)
            *out[i] = f != nullptr ? f->pos[i / 3][i % 3] : 0.0f;
    }
}

int kq_fastcol3d_isfacelocked(kq_tfastcol3d *mesh, int numface, int numedge)
{
    const kq_tfastcol3dface *f = faceat(mesh, numface);
    if (f == nullptr || numedge < 0 || numedge > 2)
        return 0;
    return static_cast<int>((f->lock >> numedge) & 1u);
}

void kq_fastcol3d_lockface(kq_tfastcol3d *mesh, int numface, int numedge, int flag)
{
    kq_tfastcol3dface *f = faceat(mesh, numface);
    if (f == nullptr || numedge < 0 || numedge > 2)
        return;
    // Only this face's side changes; the neighbour has its own bit for the shared edge, so
    // blocking both ways takes a call on each face. Locking edge 2 adds 4, turning lock 1 into 5.
    if (flag != 0)
        f->lock |= 1u << numedge;
    else
        f->lock &= ~(1u << numedge);
}

int kq_fastcol3d_getfacesector(kq_tfastcol3d *mesh, int numface)
{
    const kq_tfastcol3dface *f = faceat(mesh, numface);
    return f != nullptr ? f->sector : -1;
}

void kq_fastcol3d_setfacesector(kq_tfastcol3d *mesh, int numface, int sector)
{
    if (kq_tfastcol3dface *f = faceat(mesh, numface))
        f->sector = sector;
}

int kq_fastcol3d_getfaceuserid(kq_tfastcol3d *mesh, int numface)
{
    const kq_tfastcol3dface *f = faceat(mesh, numface);
    // A bad face gives 0, while an unset id is -1.
    return f != nullptr ? f->userid : 0;
}

void kq_fastcol3d_setfaceuserid(kq_tfastcol3d *mesh, int numface, int id)
{
    if (kq_tfastcol3dface *f = faceat(mesh, numface))
        f->userid = id;
}

void *kq_fastcol3d_getfaceuserpointer(kq_tfastcol3d *mesh, int numface)
{
    const kq_tfastcol3dface *f = faceat(mesh, numface);
    return f != nullptr ? f->userpointer : nullptr;
}

void kq_fastcol3d_setfaceuserpointer(kq_tfastcol3d *mesh, int numface, void *pointer)
{
    if (kq_tfastcol3dface *f = faceat(mesh, numface))
        f->userpointer = pointer;
}

// ---- walking ----

int kq_fastcol3d_testface(const kq_tfastcol3dface *face, float x, float z)
{
    if (face == nullptr)
        return -1;
    const float *v[3] = {face->pos[0], face->pos[1], face->pos[2]};
    float zmin = v[0][2], zmax = v[0][2];
    for (int k = 1; k < 3; k++) {
        zmin = v[k][2] < zmin ? v[k][2] : zmin;
        zmax = v[k][2] > zmax ? v[k][2] : zmax;
    }
    if (!(z >= zmin && z <= zmax))
        return -1;
    bool any = false;
    float xmin = 0.0f, xmax = 0.0f;
    // Widens the x range the triangle covers on row z. Corners (0, 0), (6, 0), (0, 6) at z = 3
    // give 6 + 3 * -6 / 6 = 3 from edge 1 and 0 from edge 2, so x = 2 is inside and x = 4 outside.
    auto span = [&](float a) {
        if (!any || a < xmin)
            xmin = a;
        if (!any || a > xmax)
            xmax = a;
        any = true;
    };
    for (int k = 0; k < 3; k++) {
        const float *p = v[k];
        const float *q = v[(k + 1) % 3];
        // An edge level in z would divide by 0 below; if it lies on the row, both its ends count.
        if (p[2] == q[2]) {
            if (p[2] == z) {
                span(p[0]);
                span(q[0]);
            }
        } else if ((z >= p[2] && z <= q[2]) || (z >= q[2] && z <= p[2])) {
            span(p[0] + (z - p[2]) * (q[0] - p[0]) / (q[2] - p[2]));
        }
    }
    return any && x >= xmin && x <= xmax ? 0 : -1;
}

// Carries lastface from call to call: a valid face walks on through the links, another value is
// placed. startx and startz matter just for placing, since walk casts from centroids.
int kq_fastcol3d_test(kq_tfastcol3d *mesh, int *lastface, float startx, float starty, float startz, float *endx,
                      float *endy, float *endz)
{
    if (mesh == nullptr || lastface == nullptr || endx == nullptr || endy == nullptr || endz == nullptr ||
        mesh->nbface <= 0 || mesh->face == nullptr)
        return 0;
    const float ex = *endx, ey = *endy, ez = *endz;
    kq_twalk w{mesh, *lastface, ex, ez, 0.0f, 0.0f, 0};
    // A stale index from another mesh is placed again.
    if (w.face < 0 || w.face >= mesh->nbface)
        place(w, startx, starty, startz, ex, ez);
    else
        walk(w, starty, ex, ey, ez);
    const kq_tfastcol3dface &f = mesh->face[w.face];
    const float y = floorheight(f, w.tx, w.tz);
    *lastface = w.face;
    *endx = w.tx;
    *endz = w.tz;
    // Lifts an end below the floor up to it; an end above the floor keeps its height.
    if (y > *endy)
        *endy = y;
    // Without a deflection the shared record still holds an earlier hit, so test the result before
    // reading it. If the step limit came without a slide, the normal is (0, 0, 0).
    if (w.result == 1) {
        kq_teng3dcol3dinfo *info = kq_col3dinfo_get();
        info->type = kq_col3d_typemesh;
        info->sector = f.sector;
        info->face = w.face;
        info->posx = *endx;
        info->posy = *endy;
        info->posz = *endz;
        info->normx = w.nx;
        info->normy = 0.0f;
        info->normz = w.nz;
    }
    return w.result;
}

void kq_fastcol3d_resettest(int *lastface)
{
    // Makes the next kq_fastcol3d_test place the walker anew, as a jump to another spot needs;
    // otherwise it would walk from the old face.
    if (lastface != nullptr)
        *lastface = -1;
}

// ---- FCOL ----

int kq_fastcol3d_savechunck(kq_tfastcol3d *mesh, int filenum)
{
    kq_filechunck_openwrite(filenum, "FCOL");
    if (mesh != nullptr) {
        kq_filechunck_writechildint(filenum, "VERS", kq_tolvenar_getversion());
        kq_filechunck_writechildint(filenum, "PACK", kq_sys_getpack());
        kq_filechunck_openwrite(filenum, "HEAD");
        const uint8_t reserved[kq_fastcol3d_headcount] = {};
        kq_filechunck_write(filenum, reserved, kq_fastcol3d_headcount);
        kq_filechunck_writeint(filenum, mesh->nbface);
        kq_filechunck_writeint(filenum, 0);
        kq_filechunck_close(filenum);
        kq_filechunck_openwrite(filenum, "FACE");
        for (int i = 0; i < mesh->nbface; i++)
            writeface(filenum, mesh->face[i]);
        kq_filechunck_close(filenum);
    }
    return kq_filechunck_close(filenum);
}

kq_tfastcol3d *kq_fastcol3d_loadchunck(int filenum, int filelen, int offset)
{
    if (kq_filechunck_openread(filenum, filelen, "FCOL", offset) < 0)
        return nullptr;
    int version = kq_fastcol3d_versionabsent;
    kq_filechunck_readchildint(filenum, filelen, "VERS", &version);
    if (version > kq_tolvenar_getversion()) {
        kq_filechunck_close(filenum);
        kq_winbox_printcolorconsol(kq_fastcol3d_newer, kq_bitmap_pixelconvert24to16(128, 0, 0));
        return nullptr;
    }
    int count = 0;
    bool found = false;
    const bool head = readhead(filenum, filelen, &count, &found);
    // A missing HEAD ends quietly; one that is too short goes on with head false and is reported
    // as damaged once FACE is found.
    if (!found) {
        kq_filechunck_close(filenum);
        return nullptr;
    }
    kq_tfastcol3d *mesh = kq_fastcol3d_create();
    if (mesh == nullptr) {
        kq_filechunck_close(filenum);
        return nullptr;
    }
    if (kq_filechunck_openread(filenum, filelen, "FACE", 0) < 0) {
        kq_filechunck_close(filenum);
        release(mesh);
        return nullptr;
    }
    // The count is checked against what FACE holds before anything is made.
    if (!head || count < 0 || count > kq_filechunck_getpayloadsize(filenum) / kq_fastcol3d_storedface) {
        // Reached, for instance, with 640 bytes in FACE and a count of 11, since 640 / 64 = 10.
        // FACE closes here, FCOL in damaged.
        kq_filechunck_close(filenum);
        damaged(filenum, mesh);
        return nullptr;
    }
    if (count > 0) {
        mesh->face = static_cast<kq_tfastcol3dface *>(kq_mem_allocdebug(
            static_cast<unsigned>(count) * kq_fastcol3d_facesize, kq_fastcol3d_source, __LINE__));
        if (mesh->face == nullptr) {
            kq_filechunck_close(filenum);
            kq_filechunck_close(filenum);
            release(mesh);
            return nullptr;
        }
        mesh->nbface = count;
    }
    bool badlinks = false;
    for (int i = 0; i < count; i++) {
        kq_tfastcol3dface &f = mesh->face[i];
        readface(filenum, f);
        // With 10 faces, links from -1 to 9 are kept. Others become open edges, which block, and
        // the load goes on with one warning at the end.
        for (int32_t &l : f.link)
            if (l < -1 || l >= count) {
                l = -1;
                badlinks = true;
            }
    }
    kq_filechunck_close(filenum);
    kq_filechunck_close(filenum);
    if (badlinks)
        kq_winbox_printcolorconsol(kq_fastcol3d_badlinks, kq_bitmap_pixelconvert24to16(128, 0, 0));
    return mesh;
}

int kq_fastcol3d_save(kq_tfastcol3d *mesh, const char *filename)
{
    char temporary[kq_file_namesize];
    int file = -1;
    // The mesh goes to a temporary file, and kq_file_closesave decides whether it replaces the old
    // one.
    kq_file_opensave(filename, &file, temporary);
    if (file < 0)
        return -1;
    kq_fastcol3d_savechunck(mesh, file);
    return kq_file_closesave(file, filename, temporary);
}

kq_tfastcol3d *kq_fastcol3d_load(const char *filename)
{
    return kq_filechunck_loadfile(filename, kq_fastcol3d_loadchunck);
}
