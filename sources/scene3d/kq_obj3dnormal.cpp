#include "kq_obj3d.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "kq_array.h"
#include "kq_mem.h"
#include "kq_scn3d.h"
#include "kq_sys.h"

namespace {

constexpr const char *source = "kq_obj3d";
constexpr float pointnormalmin = 0.5f;
constexpr float facenormalsquaremin = 0.25f;
constexpr float duplicatenormalsquare = 0.001f;
constexpr kq_tvector3 degeneratenormal = {0.0f, -1.0f, 0.0f};
// Corner normals computed without point normals fall back just short of -1.
constexpr kq_tvector3 degeneratecornernormal = {0.0f, -0.9999f, 0.0f};

template <typename T> void **cells(T **p)
{
    return reinterpret_cast<void **>(p);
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
        const int n = kq_obj3d_facecorners(o, face);
        for (int k = 0; k < n; k++) {
            const int p = o->pointface[face.firstpointface + k].point;
            if (p >= 0 && p < o->nbpoint)
                addcorner(o, s, face, n, k, out[p]);
        }
    }
    for (int p = 0; p < o->nbpoint; p++)
        out[p] = unitorfallback(out[p], pointnormalmin, degeneratenormal);
}

void out3(float *x, float *y, float *z, const kq_tvector3 &v)
{
    if (x != nullptr)
        *x = v.x;
    if (y != nullptr)
        *y = v.y;
    if (z != nullptr)
        *z = v.z;
}

const kq_tobj3dface *facecell(const kq_tobj3d *o, int face)
{
    return o != nullptr && o->face != nullptr && face >= 0 && face < o->nbface ? &o->face[face] : nullptr;
}

int cornerpoint(const kq_tobj3d *o, const kq_tobj3dface &f, int k)
{
    return o->pointface[f.firstpointface + k].point;
}

kq_tvector3 facenormal(const kq_tobj3d *o, int face)
{
    const kq_tobj3dface *f = facecell(o, face);
    if (f == nullptr)
        return degeneratenormal;
    kq_tvector3 s = {0.0f, 0.0f, 0.0f};
    addcorner(o, worldplaces(o), *f, kq_obj3d_facecorners(o, *f), 0, s);
    kq_math_normalizevector(&s.x, &s.y, &s.z);
    // A NaN sum is as degenerate as a short one.
    return kq_math_getvectorsquaresize(s.x, s.y, s.z) >= facenormalsquaremin ? s : degeneratenormal;
}

// Truncated into a colour byte: saturating, NaN as 0.
uint8_t colorbyte(float v)
{
    if (!(v > 0.0f))
        return 0;
    return v < 255.0f ? static_cast<uint8_t>(kq_math_floattoint(v)) : 255;
}

// ---- welding ----

// What the duplicate test keeps per face while the faces change: the face
// normal and the range of its point indexes, which two faces sharing a
// triangle must overlap by three points.
struct weldface {
    kq_tvector3 normal;
    int low, high;
};

weldface weldfacenow(const kq_tobj3d *o, int face)
{
    weldface w = {facenormal(o, face), 0, -1};
    const kq_tobj3dface &f = o->face[face];
    const int n = kq_obj3d_facecorners(o, f);
    for (int k = 0; k < n; k++) {
        const int p = cornerpoint(o, f, k);
        if (k == 0 || p < w.low)
            w.low = p;
        if (k == 0 || p > w.high)
            w.high = p;
    }
    return w;
}

struct triangle {
    int p[3];
};

// The fan triangle (0, a + 1, a + 2) with its points sorted; false when two
// of them are the same point.
bool fantriangle(const kq_tobj3d *o, const kq_tobj3dface &f, int a, triangle &t)
{
    int x = cornerpoint(o, f, 0), y = cornerpoint(o, f, a + 1), z = cornerpoint(o, f, a + 2);
    if (x == y || y == z || x == z)
        return false;
    if (x > y)
        std::swap(x, y);
    if (y > z)
        std::swap(y, z);
    if (x > y)
        std::swap(x, y);
    t = {{x, y, z}};
    return true;
}

bool sharetriangle(const kq_tobj3d *o, const kq_tobj3dface &f, const kq_tobj3dface &g)
{
    const int nf = kq_obj3d_facecorners(o, f), ng = kq_obj3d_facecorners(o, g);
    for (int a = 0; a + 2 < nf; a++) {
        triangle tf;
        if (!fantriangle(o, f, a, tf))
            continue;
        for (int b = 0; b + 2 < ng; b++) {
            triangle tg;
            if (fantriangle(o, g, b, tg) && tf.p[0] == tg.p[0] && tf.p[1] == tg.p[1] && tf.p[2] == tg.p[2])
                return true;
        }
    }
    return false;
}

// Points whose into[] is not themselves go: a corner on one moves to its
// into[] (a kept point before it), the others are renumbered, and the
// normal and the morph cells of each go with it. This is what deleting them
// one by one from the last (kq_obj3d_deletepoint) leaves, in one sweep;
// arrays out of step with the points take that slower way.
void removepoints(kq_tobj3d *o, const int *into)
{
    const int n = o->nbpoint;
    const int nbnormal = o->nbnormal, nbmorph = o->nbmorph;
    const bool instep = (nbnormal == 0 || (nbnormal == n && o->normalsrc != nullptr)) && nbmorph >= 0 &&
                        o->nbmorphpoint == static_cast<int64_t>(n) * nbmorph &&
                        o->nbmorphnormal == static_cast<int64_t>(nbnormal) * nbmorph &&
                        (o->nbmorphpoint == 0 || o->morphpoint != nullptr) &&
                        (o->nbmorphnormal == 0 || o->morphnormal != nullptr);
    auto *index = static_cast<int *>(instep ? kq_mem_allocdebug(static_cast<unsigned>(n) * sizeof(int), source,
                                                                __LINE__)
                                            : nullptr);
    if (index == nullptr) {
        for (int p = n - 1; p >= 0; p--) {
            if (into[p] == p)
                continue;
            for (int k = 0; into[p] >= 0 && k < o->nbpointface; k++)
                if (o->pointface[k].point == p)
                    o->pointface[k].point = into[p];
            kq_obj3d_deletepoint(o, p);
        }
        return;
    }
    int kept = 0;
    for (int p = 0; p < n; p++)
        if (into[p] == p)
            index[p] = kept++;
    for (int p = 0; p < n; p++)
        if (into[p] != p)
            index[p] = into[p] >= 0 ? index[into[p]] : -1;
    for (int k = 0; k < o->nbpointface; k++) {
        int32_t &q = o->pointface[k].point;
        q = q >= 0 && q < n ? (index[q] >= 0 ? index[q] : q) : (q >= n ? q - (n - kept) : q);
    }
    const auto compact = [&](kq_tvector3 *cell) {
        for (int p = 0, w = 0; p < n; p++)
            if (into[p] == p)
                cell[w++] = cell[p];
    };
    // Frame after frame, each frame's kept cells move down to its new start.
    const auto compactframes = [&](kq_tvector3 *cell) {
        for (int frame = 0, w = 0; frame < nbmorph; frame++)
            for (int p = 0; p < n; p++)
                if (into[p] == p)
                    cell[w++] = cell[static_cast<int64_t>(frame) * n + p];
    };
    compact(o->pointsrc3d);
    if (nbnormal > 0)
        compact(o->normalsrc);
    if (o->nbmorphpoint > 0)
        compactframes(o->morphpoint);
    if (o->nbmorphnormal > 0)
        compactframes(o->morphnormal);
    kq_mem_deallocdebug(index, source, __LINE__);
    const int64_t frames = static_cast<int64_t>(kept) * nbmorph;
    kq_array_setnbcelldebug(&o->nbpoint, cells(&o->pointsrc3d), sizeof(kq_tvector3), kept, source, __LINE__);
    if (nbnormal > 0)
        kq_array_setnbcelldebug(&o->nbnormal, cells(&o->normalsrc), sizeof(kq_tvector3), kept, source, __LINE__);
    if (o->nbmorphpoint > 0)
        kq_array_setnbcelldebug(&o->nbmorphpoint, cells(&o->morphpoint), sizeof(kq_tvector3),
                                static_cast<int>(frames), source, __LINE__);
    if (o->nbmorphnormal > 0)
        kq_array_setnbcelldebug(&o->nbmorphnormal, cells(&o->morphnormal), sizeof(kq_tvector3),
                                static_cast<int>(frames), source, __LINE__);
}

// Pass step 1: every point no corner uses goes.
void deleteorphans(kq_tobj3d *o, int *into)
{
    const int n = o->nbpoint;
    for (int p = 0; p < n; p++)
        into[p] = -1;
    for (int k = 0; k < o->nbpointface; k++)
        if (o->pointface[k].point >= 0 && o->pointface[k].point < n)
            into[o->pointface[k].point] = o->pointface[k].point;
    removepoints(o, into);
}

// Pass step 2: point i absorbs every later point within the distance of its
// moving place ("j tested again" is the next point still there); the
// absorbed ones go afterwards in one sweep. Morph points of i are not
// averaged.
//
// Only an absorbing point moves, and only in its own turn, so when i's turn
// comes every later point is still where it started. A point with no later
// point within the distance absorbs none; the others take the scan in
// order. Later points near a place are found among the points sorted along
// the axis of the largest extent: a pair within the distance is within it
// on that axis alone.
void mergescan(kq_tvector3 *p, int n, float weld2, int *into, int i)
{
    for (int j = i + 1; j < n; j++) {
        if (into[j] != j)
            continue;
        const kq_tvector3 a = p[i], b = p[j];
        if (kq_math_getvectorsquaresize(a.x - b.x, a.y - b.y, a.z - b.z) < weld2) {
            p[i] = {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f};
            into[j] = i;
        }
    }
}

float axisvalue(const kq_tvector3 &v, int axis)
{
    return axis == 0 ? v.x : (axis == 1 ? v.y : v.z);
}

// The sorted order of the points along the axis (NaN values left out: they
// are within the distance of nothing), or null when it cannot be made.
int *sortalong(const kq_tvector3 *p, int n, int axis, int &nbsorted, int *&rank)
{
    int *order = static_cast<int *>(kq_mem_allocdebug(static_cast<unsigned>(n) * sizeof(int), source, __LINE__));
    rank = static_cast<int *>(kq_mem_allocdebug(static_cast<unsigned>(n) * sizeof(int), source, __LINE__));
    if (order == nullptr || rank == nullptr) {
        kq_mem_deallocdebug(order, source, __LINE__);
        kq_mem_deallocdebug(rank, source, __LINE__);
        rank = nullptr;
        return nullptr;
    }
    nbsorted = 0;
    for (int i = 0; i < n; i++) {
        rank[i] = -1;
        const float v = axisvalue(p[i], axis);
        if (v == v)
            order[nbsorted++] = i;
    }
    std::sort(order, order + nbsorted, [p, axis](int a, int b) {
        const float va = axisvalue(p[a], axis), vb = axisvalue(p[b], axis);
        return va < vb || (va == vb && a < b);
    });
    for (int r = 0; r < nbsorted; r++)
        rank[order[r]] = r;
    return order;
}

// Some later point, still there, within the distance of i's place.
bool laterneighbour(const kq_tvector3 *p, const int *into, const int *order, int nbsorted, int rank, int axis,
                    int i, float weld2)
{
    const float v = axisvalue(p[i], axis);
    for (int step = -1; step <= 1; step += 2)
        for (int r = rank + step; r >= 0 && r < nbsorted; r += step) {
            const int j = order[r];
            const float d = axisvalue(p[j], axis) - v;
            // The squared difference on one axis grows away from i's rank.
            if (!(d * d < weld2))
                break;
            if (j <= i || into[j] != j)
                continue;
            const kq_tvector3 a = p[i], b = p[j];
            if (kq_math_getvectorsquaresize(a.x - b.x, a.y - b.y, a.z - b.z) < weld2)
                return true;
        }
    return false;
}

// The scan of i over the later points near its first place only, in index
// order: a point farther than reach along the axis cannot come within the
// distance while i's place stays within reach / 2 - distance of where it
// started. False (and nothing changed) once the place drifts that far: the
// whole scan then decides.
bool mergenear(kq_tvector3 *p, float weld2, int *into, int i, const int *order, int nbsorted, int rank, int axis,
               int *near)
{
    const float weld = std::sqrt(weld2);
    const float reach = 4.0f * weld;
    const float reach2 = reach * reach;
    const float v = axisvalue(p[i], axis);
    int nb = 0;
    for (int step = -1; step <= 1; step += 2)
        for (int r = rank + step; r >= 0 && r < nbsorted; r += step) {
            const int j = order[r];
            const float d = axisvalue(p[j], axis) - v;
            if (!(d * d < reach2))
                break;
            if (j > i && into[j] == j)
                near[nb++] = j;
        }
    std::sort(near, near + nb);
    const kq_tvector3 start = p[i];
    for (int c = 0; c < nb; c++) {
        const int j = near[c];
        const kq_tvector3 a = p[i], b = p[j];
        if (!(kq_math_getvectorsquaresize(a.x - b.x, a.y - b.y, a.z - b.z) < weld2))
            continue;
        p[i] = {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f};
        into[j] = i;
        const float drift = std::sqrt(kq_math_getvectorsquaresize(p[i].x - start.x, p[i].y - start.y,
                                                                  p[i].z - start.z));
        if (!(drift + weld < 0.5f * reach)) {
            p[i] = start;
            for (int k = 0; k <= c; k++)
                if (into[near[k]] == i)
                    into[near[k]] = near[k];
            return false;
        }
    }
    return true;
}

void mergepoints(kq_tobj3d *o, float weld2, int *into)
{
    const int n = o->nbpoint;
    kq_tvector3 *p = o->pointsrc3d;
    for (int i = 0; i < n; i++)
        into[i] = i;
    if (!(weld2 > 0.0f))
        return;
    // Finite values only: the axis is a choice of speed, not of result.
    float low[3] = {0, 0, 0}, high[3] = {0, 0, 0};
    bool seen[3] = {false, false, false};
    for (int i = 0; i < n; i++)
        for (int a = 0; a < 3; a++) {
            const float v = axisvalue(p[i], a);
            if (!std::isfinite(v))
                continue;
            low[a] = !seen[a] || v < low[a] ? v : low[a];
            high[a] = !seen[a] || v > high[a] ? v : high[a];
            seen[a] = true;
        }
    int axis = 0;
    for (int a = 1; a < 3; a++)
        if (high[a] - low[a] > high[axis] - low[axis])
            axis = a;
    int nbsorted = 0;
    int *rank = nullptr;
    int *order = sortalong(p, n, axis, nbsorted, rank);
    int *near = order != nullptr ? static_cast<int *>(
                                       kq_mem_allocdebug(static_cast<unsigned>(n) * sizeof(int), source, __LINE__))
                                 : nullptr;
    for (int i = 0; i < n; i++) {
        if (into[i] != i)
            continue;
        if (order != nullptr && (rank[i] < 0 || !laterneighbour(p, into, order, nbsorted, rank[i], axis, i, weld2)))
            continue;
        if (near == nullptr || !mergenear(p, weld2, into, i, order, nbsorted, rank[i], axis, near))
            mergescan(p, n, weld2, into, i);
    }
    kq_mem_deallocdebug(near, source, __LINE__);
    kq_mem_deallocdebug(order, source, __LINE__);
    kq_mem_deallocdebug(rank, source, __LINE__);
    removepoints(o, into);
}

// Pass step 4a: one repeated corner, then a last corner on corner 0's point.
bool droprepeatedcorner(kq_tobj3d *o, int face)
{
    bool changed = false;
    int n = kq_obj3d_facecorners(o, o->face[face]);
    if (n < 2)
        return false;
    if (cornerpoint(o, o->face[face], 0) == cornerpoint(o, o->face[face], 1)) {
        kq_obj3d_deletefacepoint(o, face, 1);
        changed = true;
    } else {
        for (int k = 1; k + 1 < n; k++)
            if (cornerpoint(o, o->face[face], k) == cornerpoint(o, o->face[face], k + 1)) {
                kq_obj3d_deletefacepoint(o, face, k + 1);
                changed = true;
                break;
            }
    }
    n = kq_obj3d_facecorners(o, o->face[face]);
    if (n >= 2 && cornerpoint(o, o->face[face], n - 1) == cornerpoint(o, o->face[face], 0)) {
        kq_obj3d_deletefacepoint(o, face, n - 1);
        changed = true;
    }
    return changed;
}

// Face f repeats another face of the same facing on the same points.
// The faces holding each point, by their numbers when a clean-up starts
// (compressed rows; points outside the object share the last row). Corners
// only ever go during a clean-up, so the rows keep every face that holds a
// point, and maybe a few more.
struct facesbypoint {
    int nbpoint = 0;
    int *start = nullptr; // nbpoint + 2 cells
    int *face = nullptr;
    int row(int point) const { return point >= 0 && point < nbpoint ? point : nbpoint; }
};

facesbypoint makefacesbypoint(const kq_tobj3d *o)
{
    facesbypoint by;
    by.nbpoint = o->nbpoint > 0 ? o->nbpoint : 0;
    int64_t total = 0;
    for (int f = 0; f < o->nbface; f++)
        total += kq_obj3d_facecorners(o, o->face[f]);
    const int64_t rows = static_cast<int64_t>(by.nbpoint) + 2;
    if (total <= 0 || total > 0x1fffffff || rows > 0x1fffffff)
        return by;
    by.start = static_cast<int *>(
        kq_mem_clearallocdebug(static_cast<unsigned>(rows * sizeof(int)), source, __LINE__));
    by.face = static_cast<int *>(kq_mem_allocdebug(static_cast<unsigned>(total * sizeof(int)), source, __LINE__));
    if (by.start == nullptr || by.face == nullptr) {
        kq_mem_deallocdebug(by.start, source, __LINE__);
        kq_mem_deallocdebug(by.face, source, __LINE__);
        by.start = by.face = nullptr;
        return by;
    }
    for (int f = 0; f < o->nbface; f++) {
        const int n = kq_obj3d_facecorners(o, o->face[f]);
        for (int k = 0; k < n; k++)
            by.start[by.row(cornerpoint(o, o->face[f], k)) + 1]++;
    }
    for (int r = 0; r + 1 < rows; r++)
        by.start[r + 1] += by.start[r];
    int *fill = static_cast<int *>(kq_mem_allocdebug(static_cast<unsigned>(rows * sizeof(int)), source, __LINE__));
    if (fill == nullptr) {
        kq_mem_deallocdebug(by.start, source, __LINE__);
        kq_mem_deallocdebug(by.face, source, __LINE__);
        by.start = by.face = nullptr;
        return by;
    }
    for (int r = 0; r < rows; r++)
        fill[r] = by.start[r];
    for (int f = 0; f < o->nbface; f++) {
        const int n = kq_obj3d_facecorners(o, o->face[f]);
        for (int k = 0; k < n; k++)
            by.face[fill[by.row(cornerpoint(o, o->face[f], k))]++] = f;
    }
    kq_mem_deallocdebug(fill, source, __LINE__);
    return by;
}

void freefacesbypoint(facesbypoint &by)
{
    kq_mem_deallocdebug(by.start, source, __LINE__);
    kq_mem_deallocdebug(by.face, source, __LINE__);
    by.start = by.face = nullptr;
}

bool duplicateof(const kq_tobj3d *o, const weldface *cache, int f, int g)
{
    const kq_tobj3dface &face = o->face[f];
    const kq_tobj3dface &other = o->face[g];
    if (g == f || kq_obj3d_facecorners(o, other) < 3)
        return false;
    const weldface &wf = cache[f];
    const weldface &wg = cache[g];
    const int low = wf.low > wg.low ? wf.low : wg.low, high = wf.high < wg.high ? wf.high : wg.high;
    if (high - low < 2)
        return false;
    const kq_tvector3 &a = wf.normal, &b = wg.normal;
    return kq_math_getvectorsquaresize(b.x - a.x, b.y - a.y, b.z - a.z) <= duplicatenormalsquare &&
           sharetriangle(o, face, other);
}

// Every fan triangle holds corner 0's point, so a face sharing one is among
// the faces on that point; without the rows every face is tried.
bool duplicateface(const kq_tobj3d *o, const weldface *cache, int f, const facesbypoint &by, const int *place)
{
    const kq_tobj3dface &face = o->face[f];
    if (kq_obj3d_facecorners(o, face) < 3)
        return false;
    if (by.start == nullptr || place == nullptr) {
        for (int g = 0; g < o->nbface; g++)
            if (duplicateof(o, cache, f, g))
                return true;
        return false;
    }
    const int r = by.row(cornerpoint(o, face, 0));
    for (int e = by.start[r]; e < by.start[r + 1]; e++) {
        const int g = place[by.face[e]];
        if (g >= 0 && duplicateof(o, cache, f, g))
            return true;
    }
    return false;
}

// Pass steps 4 and 5; true when a corner or a face went (counted, so that
// an edit that could not shrink its block cannot repeat the passes forever).
bool cleanfaces(kq_tobj3d *o)
{
    const int64_t before = static_cast<int64_t>(o->nbface) + o->nbpointface;
    int nbcache = 0;
    weldface *cache = nullptr;
    kq_array_createdebug(&nbcache, cells(&cache), sizeof(weldface), o->nbface, source, __LINE__);
    if (cache == nullptr)
        return false;
    for (int f = 0; f < o->nbface; f++)
        cache[f] = weldfacenow(o, f);
    facesbypoint by = makefacesbypoint(o);
    // Where each face of the start stands now, -1 once it went; the faces
    // before the one tested keep their places.
    const int nbstart = o->nbface;
    int *place = by.start != nullptr ? static_cast<int *>(kq_mem_allocdebug(
                                           static_cast<unsigned>(nbstart) * sizeof(int), source, __LINE__))
                                     : nullptr;
    for (int f = 0; place != nullptr && f < nbstart; f++)
        place[f] = f;
    for (int f = 0, id = 0; f < o->nbface; id++) {
        if (droprepeatedcorner(o, f))
            cache[f] = weldfacenow(o, f);
        if (duplicateface(o, cache, f, by, place)) {
            const int nbface = o->nbface;
            kq_obj3d_deleteface(o, f);
            if (o->nbface < nbface) {
                kq_array_deletecelldebug(&nbcache, cells(&cache), sizeof(weldface), f, source, __LINE__);
                if (place != nullptr) {
                    place[id] = -1;
                    for (int later = id + 1; later < nbstart; later++)
                        place[later]--;
                }
                continue;
            }
        }
        f++;
    }
    kq_mem_deallocdebug(place, source, __LINE__);
    freefacesbypoint(by);
    kq_array_freedebug(&nbcache, cells(&cache), source, __LINE__);
    for (int f = 0; f < o->nbface;) {
        const int nbface = o->nbface;
        if (kq_obj3d_facecorners(o, o->face[f]) < 3)
            kq_obj3d_deleteface(o, f);
        if (o->nbface == nbface)
            f++;
    }
    return static_cast<int64_t>(o->nbface) + o->nbpointface < before;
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

void kq_obj3d_getnormalface(kq_tobj3d *obj3d, int face, float *x, float *y, float *z)
{
    out3(x, y, z, facenormal(obj3d, face));
}

void kq_obj3d_getnormalfacepoint(kq_tobj3d *obj3d, int face, int corner, float *x, float *y, float *z)
{
    const kq_tobj3dface *f = facecell(obj3d, face);
    const int n = f != nullptr ? kq_obj3d_facecorners(obj3d, *f) : 0;
    if (corner < 0 || corner >= n) {
        out3(x, y, z, {0.0f, 0.0f, 0.0f});
        return;
    }
    const int p = cornerpoint(obj3d, *f, corner);
    if (obj3d->nbnormal > 0 && obj3d->normalsrc != nullptr) {
        const bool held = p >= 0 && p < obj3d->nbnormal;
        out3(x, y, z, held ? obj3d->normalsrc[p] : kq_tvector3{0.0f, 0.0f, 0.0f});
        return;
    }
    const placeset s = worldplaces(obj3d);
    kq_tvector3 sum = {0.0f, 0.0f, 0.0f};
    // Without a normal flag only the face's own plane counts (hard edges).
    const bool smooth = (obj3d->flags & kq_obj3d_masknormal) != 0;
    for (int g = smooth ? 0 : face; g < (smooth ? obj3d->nbface : face + 1); g++) {
        const kq_tobj3dface &other = obj3d->face[g];
        const int m = kq_obj3d_facecorners(obj3d, other);
        for (int k = 0; k < m; k++)
            if (cornerpoint(obj3d, other, k) == p)
                addcorner(obj3d, s, other, m, k, sum);
    }
    out3(x, y, z, unitorfallback(sum, pointnormalmin, degeneratecornernormal));
}

void kq_obj3d_faceinvertnormal(kq_tobj3d *obj3d, int face)
{
    const kq_tobj3dface *f = facecell(obj3d, face);
    const int n = f != nullptr ? kq_obj3d_facecorners(obj3d, *f) : 0;
    if (n <= 2)
        return;
    kq_tobj3dpointface *c = &obj3d->pointface[f->firstpointface];
    kq_tobj3dpointface scratch;
    for (int k = 1; k <= (n - 1) / 2; k++)
        kq_sys_swapdata(&c[k], &c[n - k], &scratch, sizeof(kq_tobj3dpointface));
}

void kq_obj3d_invertnormal(kq_tobj3d *obj3d)
{
    if (obj3d == nullptr)
        return;
    for (int f = 0; obj3d->face != nullptr && f < obj3d->nbface; f++)
        kq_obj3d_faceinvertnormal(obj3d, f);
    kq_obj3d_makenormpts(obj3d);
}

void kq_obj3d_envlight(kq_tscn3d *scn3d, kq_tobj3d *obj3d)
{
    // Scripts can set the flag on any object: one without camera normals
    // keeps its frame colours.
    if (scn3d == nullptr || obj3d == nullptr || obj3d->normaldst == nullptr || obj3d->nbnormal <= 0 ||
        obj3d->face == nullptr)
        return;
    obj3d->flags |= kq_obj3d_flagdynamiclightset;
    const float light[3] = {scn3d->envlightr, scn3d->envlightg, scn3d->envlightb};
    for (int f = 0; f < obj3d->nbface; f++) {
        const kq_tobj3dface &face = obj3d->face[f];
        const int n = kq_obj3d_facecorners(obj3d, face);
        for (int k = 0; k < n; k++) {
            kq_tobj3dpointface &c = obj3d->pointface[face.firstpointface + k];
            if (c.point < 0 || c.point >= obj3d->nbnormal)
                continue;
            const float nz = obj3d->normaldst[c.point].z;
            for (int i = 0; i < 3; i++)
                c.colordst[kq_obj3d_colorred + i] = colorbyte(std::fabs(nz * light[i]));
        }
    }
}

void kq_obj3d_flatlight(kq_tobj3d *obj3d)
{
    for (int f = 0; obj3d != nullptr && obj3d->face != nullptr && f < obj3d->nbface; f++) {
        kq_tobj3dface &face = obj3d->face[f];
        const int n = kq_obj3d_facecorners(obj3d, face);
        if (n < 1)
            continue;
        uint32_t sum[3] = {0, 0, 0};
        for (int k = 0; k < n; k++)
            for (int i = 0; i < 3; i++)
                sum[i] += obj3d->pointface[face.firstpointface + k].color[kq_obj3d_colorred + i];
        const uint32_t mean[3] = {sum[0] / uint32_t(n), sum[1] / uint32_t(n), sum[2] / uint32_t(n)};
        const uint32_t boost = static_cast<uint32_t>(
            64.0f * kq_math_getvectorsquaresize(float(mean[0]) / 255.0f, float(mean[1]) / 255.0f,
                                                float(mean[2]) / 255.0f));
        const int nbchannel = face.nbchannel < 1 ? 1 : (face.nbchannel > kq_obj3d_nbchannel ? kq_obj3d_nbchannel
                                                                                             : face.nbchannel);
        for (int ch = 0; ch < nbchannel; ch++)
            for (int i = 0; i < 3; i++) {
                uint8_t &v = face.color[ch][kq_obj3d_colorred + i];
                const uint32_t lit = mean[i] * v / 255u + boost;
                v = static_cast<uint8_t>(lit < 255u ? lit : 255u);
            }
    }
}

void kq_obj3d_smoothlight(kq_tscn3d *scn3d, kq_tobj3d *obj3d)
{
    const int index = kq_scn3d_getobj3dindex(scn3d, obj3d);
    if (index < 0 || (obj3d->flags & kq_obj3d_masknormal) == 0 || obj3d->nbface <= 0 || obj3d->face == nullptr)
        return;
    const float weld = kq_obj3d_getweldingsize();
    const float weld2 = weld * weld;
    const placeset here = worldplaces(obj3d);
    const float cx = obj3d->posx + obj3d->sphereposx, cy = obj3d->posy + obj3d->sphereposy,
                cz = obj3d->posz + obj3d->sphereposz;
    for (int f = 0; f < obj3d->nbface; f++) {
        const kq_tobj3dface &face = obj3d->face[f];
        const int n = kq_obj3d_facecorners(obj3d, face);
        for (int c = 0; c < n; c++) {
            kq_tobj3dpointface &corner = obj3d->pointface[face.firstpointface + c];
            kq_tvector3 p;
            if (!place(obj3d, here, corner.point, p))
                continue;
            uint32_t sum[3] = {corner.color[1], corner.color[2], corner.color[3]};
            uint32_t count = 1;
            bool copied = false;
            for (int k = 0; k < scn3d->nbobj3d && !copied; k++) {
                kq_tobj3d *other = &scn3d->obj3d[k];
                const float r = obj3d->sphere + other->sphere;
                if (!(kq_math_getvectorsquaresize(other->posx + other->sphereposx - cx,
                                                  other->posy + other->sphereposy - cy,
                                                  other->posz + other->sphereposz - cz) < r * r) ||
                    other->face == nullptr)
                    continue;
                const placeset there = worldplaces(other);
                for (int g = 0; g < other->nbface && !copied; g++) {
                    const kq_tobj3dface &oface = other->face[g];
                    if ((oface.smoothinggroup & face.smoothinggroup) == 0)
                        continue;
                    const int m = kq_obj3d_facecorners(other, oface);
                    for (int d = 0; d < m; d++) {
                        if (k == index && g == f && d == c)
                            continue;
                        kq_tobj3dpointface &od = other->pointface[oface.firstpointface + d];
                        kq_tvector3 q;
                        if (!place(other, there, od.point, q) ||
                            !(kq_math_getvectorsquaresize(q.x - p.x, q.y - p.y, q.z - p.z) < weld2))
                            continue;
                        const bool before = k < index || (k == index && (g < f || (g == f && d < c)));
                        if (before) {
                            for (int i = 0; i < 4; i++)
                                corner.color[i] = od.color[i];
                            copied = true;
                            break;
                        }
                        for (int i = 0; i < 3; i++)
                            sum[i] += od.color[1 + i];
                        count++;
                    }
                }
            }
            if (!copied)
                for (int i = 0; i < 3; i++)
                    corner.color[1 + i] = static_cast<uint8_t>(sum[i] / count);
        }
    }
}

void kq_obj3d_weld(kq_tobj3d *obj3d)
{
    if (obj3d == nullptr)
        return;
    kq_obj3d_releaseoctree(obj3d);
    const float weld = kq_obj3d_getweldingsize();
    const float weld2 = weld * weld;
    // The points only ever decrease: one table serves every pass.
    auto *into = static_cast<int *>(
        obj3d->nbpoint > 0 && obj3d->pointsrc3d != nullptr
            ? kq_mem_allocdebug(static_cast<unsigned>(obj3d->nbpoint) * sizeof(int), source, __LINE__)
            : nullptr);
    for (;;) {
        if (into != nullptr) {
            deleteorphans(obj3d, into);
            mergepoints(obj3d, weld2, into);
        }
        if (obj3d->nbface <= 0 || obj3d->face == nullptr)
            break;
        if (!cleanfaces(obj3d))
            break;
    }
    kq_mem_deallocdebug(into, source, __LINE__);
    if (obj3d->nbnormal > 0)
        kq_obj3d_makenormpts(obj3d);
    kq_obj3d_makepointer(obj3d, obj3d->scn3d);
    kq_obj3d_makesphere(obj3d);
}
