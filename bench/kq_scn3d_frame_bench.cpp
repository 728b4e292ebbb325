// A scene's frame over 1000 objects of 500 triangles each (every corner a
// point of its own, as the face stream builds them: 1500 points and
// normals an object), 100 roots with 9 children each, two keys an object
// and two camera keys:
// - kq_scn3d_updatematrix (camera, then objects through the hierarchy) and
//   kq_scn3d_transform2d (matrices, sphere test, points, normals) with 1, 2
//   and 4 worker slots, against the same transforms as plain float loops
//   on one thread in the same run;
// - the display's object pass (kq_scn3d_display without the face pass) and
//   one per-frame point light (kq_scn3d_addomnidst), likewise on 1, 2 and 4
//   slots against plain loops.
// Every run reports "allocs/frame": tracked allocations per frame after the
// first (the heap's block ids bracket the frames).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "kq_array.h"
#include "kq_benchscn3d.h"
#include "kq_eng3d.h"
#include "kq_lowmem.h"
#include "kq_math.h"
#include "kq_obj3d.h"
#include "kq_scn3d.h"
#include "kq_thread.h"

namespace {

constexpr int heapbytes = 1 << 29;
constexpr int nbobject = 1000;
constexpr int nbface = 500;
constexpr int nbpoint = nbface * 3;
constexpr int nbchildren = 9; // per root

// A fixed view: clip 0 .. 640 x 0 .. 480, far 4000, centre (320, 240).
void setview()
{
    kq_benchscn3d_setview(4000);
}

struct lcg {
    uint32_t seed;
    float next(float lo, float hi)
    {
        seed = seed * 1103515245u + 12345u;
        return lo + (hi - lo) * float(seed >> 8) * (1.0f / 16777216.0f);
    }
};

// The frame scene on a fresh heap. Roots spread over a field in front of
// the camera (at the origin, looking down world -z through the half turn
// of angles 0), children near their root; some lie behind or beside the
// view and are culled.
struct framescene : kq_benchscn3d {
    framescene() : kq_benchscn3d(heapbytes)
    {
        setview();
        kq_tobj3d *first = obj3d();
        first->posz = -100;
        for (int i = 1; i < nbobject; i++)
            kq_scn3d_insertobj3d(scn3d, "o", 0, 0, 0);
        lcg r{5};
        for (int i = 0; i < nbobject; i++)
            fill(i, r);
        for (int i = 0; i < nbobject; i++)
            if (i % (nbchildren + 1) != 0)
                kq_scn3d_linkobj3d(scn3d, i, i - i % (nbchildren + 1));
        kq_array_createdebug(&scn3d->nbcamera, kq_benchscn3d_cells(&scn3d->camera), sizeof(kq_tquatern), 2, "bench",
                             __LINE__);
        scn3d->camera[0] = {0, 0, 0, 0, 0, 0, 0};
        scn3d->camera[1] = {5, 2, -10, 30, 8150, 10, 0};
        scn3d->cameraspeed = 9000;
        scn3d->quaternspeed = 13000;
        scn3d->flags = kq_scn3d_flaghierarchyanim;
        scn3d->count = 3;
    }
    void fill(int i, lcg &r)
    {
        kq_tobj3d *o = &scn3d->obj3d[i];
        kq_array_createdebug(&o->nbpoint, kq_benchscn3d_cells(&o->pointsrc3d), sizeof(kq_tvector3), nbpoint, "bench",
                             __LINE__);
        kq_array_createdebug(&o->nbnormal, kq_benchscn3d_cells(&o->normalsrc), sizeof(kq_tvector3), nbpoint,
                             "bench", __LINE__);
        kq_array_createdebug(&o->nbface, kq_benchscn3d_cells(&o->face), sizeof(kq_tobj3dface), nbface, "bench",
                             __LINE__);
        kq_array_createdebug(&o->nbpointface, kq_benchscn3d_cells(&o->pointface), sizeof(kq_tobj3dpointface),
                             nbpoint, "bench", __LINE__);
        for (int k = 0; k < nbpoint; k++) {
            o->pointsrc3d[k] = {r.next(-4, 4), r.next(-4, 4), r.next(-4, 4)};
            const float nx = r.next(-1, 1), ny = r.next(-1, 1), nz = 0.5f;
            const float l = 1.0f / std::sqrt(nx * nx + ny * ny + nz * nz);
            o->normalsrc[k] = {nx * l, ny * l, nz * l};
            o->pointface[k].point = k;
            for (int c = 0; c < 4; c++)
                o->pointface[k].color[c] = o->pointface[k].colordst[c] = 128;
        }
        for (int f = 0; f < nbface; f++) {
            kq_tobj3dface &face = o->face[f];
            face.nbpoint = 3;
            face.nbchannel = 1;
            face.effectchannel = 3;
            face.smoothinggroup = 1;
            face.firstpointface = 3 * f;
        }
        const bool root = i % (nbchildren + 1) == 0;
        const float a = float(i) * 0.01f;
        // Roots in world space, children as offsets from their root.
        const kq_tquatern k0 = root ? kq_tquatern{r.next(-300, 300), r.next(-100, 100), r.next(-1500, 200), 0,
                                                  std::sin(a), 0, std::cos(a)}
                                    : kq_tquatern{r.next(-20, 20), r.next(-20, 20), r.next(-20, 20), 0, 0,
                                                  std::sin(a), std::cos(a)};
        kq_tquatern k1 = k0;
        k1.posx += 2;
        k1.x = 0.1f;
        kq_obj3d_insertquaternanim(o, 0, &k0);
        kq_obj3d_insertquaternanim(o, 1, &k1);
        kq_obj3d_makesphere(o);
        kq_obj3d_makepointer(o, scn3d);
    }
};

// The next id the heap gives a block; it advances with every tracked
// allocation.
int heapnextid()
{
    void *p = kq_lowmem_allocdebug(16, "bench", __LINE__);
    int id = -1;
    for (int n = 0; n < kq_lowmem_getnbusedblock() && id < 0; n++)
        if (kq_lowmem_getblock(n) == p)
            id = kq_lowmem_getblockid(n);
    kq_lowmem_deallocdebug(p, "bench", __LINE__);
    return id;
}

// The pool with the given worker slots for one run.
struct pool {
    explicit pool(int slots)
    {
        kq_thread_forcenbcore(slots);
        kq_thread_install();
    }
    ~pool()
    {
        kq_thread_uninstall();
        kq_thread_forcenbcore(0);
    }
    pool(const pool &) = delete;
    pool &operator=(const pool &) = delete;
};

// Runs frame() once untimed (the first frame), then timed; counts the
// tracked allocations of the timed frames.
template <typename F> void runframes(benchmark::State &state, F frame)
{
    frame();
    const int probe = heapnextid();
    const int cost = heapnextid() - probe;
    const int before = heapnextid();
    for (auto _ : state) {
        frame();
        benchmark::ClobberMemory();
    }
    const int allocs = heapnextid() - before - cost;
    state.counters["allocs/frame"] =
        state.iterations() > 0 ? double(allocs) / double(state.iterations()) : double(allocs);
    state.counters["objects"] = nbobject;
    state.SetItemsProcessed(int64_t(state.iterations()) * nbobject);
}

int countvisible(const kq_tscn3d *s)
{
    int n = 0;
    for (int i = 0; i < s->nbobj3d; i++)
        n += (s->obj3d[i].flags & kq_obj3d_flaginview) != 0;
    return n;
}

// ---- the same transforms as plain float loops ----

struct plainmatrix {
    float m[9];
};

plainmatrix plainmul(const plainmatrix &a, const plainmatrix &b) // b x a: a first
{
    plainmatrix o;
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++)
            o.m[3 * r + c] = b.m[3 * r] * a.m[c] + b.m[3 * r + 1] * a.m[3 + c] + b.m[3 * r + 2] * a.m[6 + c];
    return o;
}

// The key at the clock, its matrix, the parent's placement and the camera:
// what updatematrix computes, in one loop over arrays of the frame's own.
struct plainframe {
    std::vector<plainmatrix> abs, mat;
    std::vector<kq_tvector3> abspos, posdst;
    explicit plainframe(int n) : abs(size_t(n)), mat(size_t(n)), abspos(size_t(n)), posdst(size_t(n)) {}
};

void plainupdate(const kq_tscn3d *s, plainframe &fr)
{
    // The camera: two keys blended at the clock, angles truncated and masked.
    const uint32_t pc = s->count * s->cameraspeed;
    const int ck = int((pc >> 16) % uint32_t(s->nbcamera)), cn = ck + 1 < s->nbcamera ? ck + 1 : 0;
    const float cf = float((pc >> 8) & 255) / 256.0f;
    const kq_tquatern &a = s->camera[ck], &b = s->camera[cn];
    float ang[3];
    const float ka[3] = {a.x, a.y, a.z}, kb[3] = {b.x, b.y, b.z};
    for (int j = 0; j < 3; j++) {
        int i1 = int(ka[j]) & 0x1fff, i2 = int(kb[j]) & 0x1fff;
        if (i1 - i2 > 4096)
            i2 += 8192;
        else if (i2 - i1 > 4096)
            i1 += 8192;
        ang[j] = float(i1) + float(i2 - i1) * cf;
    }
    const float cx = a.posx + (b.posx - a.posx) * cf, cy = a.posy + (b.posy - a.posy) * cf,
                cz = a.posz + (b.posz - a.posz) * cf;
    kq_tmatrix built;
    kq_math_angletomatrixxzy(&built, int(ang[0]) & 0x1fff, int(ang[1]) & 0x1fff, int(ang[2]) & 0x1fff);
    plainmatrix cam;
    std::memcpy(cam.m, built.cell, sizeof cam.m);
    const uint32_t pq = s->count * s->quaternspeed;
    for (int i = 0; i < s->nbobj3d; i++) {
        const kq_tobj3d &o = s->obj3d[i];
        const int k = int((pq >> 16) % uint32_t(o.nbquatern)), n = k + 1 < o.nbquatern ? k + 1 : 0;
        const float f = float((pq >> 8) & 255) / 256.0f;
        const kq_tquatern &p = o.quatern[k];
        kq_tquatern q = o.quatern[n];
        const float d = p.x * q.x + p.y * q.y + p.z * q.z + p.w * q.w;
        if (d < 0)
            q.x = -q.x, q.y = -q.y, q.z = -q.z, q.w = -q.w;
        const float x = p.x + (q.x - p.x) * f, y = p.y + (q.y - p.y) * f, z = p.z + (q.z - p.z) * f,
                    w = p.w + (q.w - p.w) * f;
        kq_tvector3 pos = {p.posx + (q.posx - p.posx) * f, p.posy + (q.posy - p.posy) * f,
                           p.posz + (q.posz - p.posz) * f};
        plainmatrix r = {{1 - 2 * (y * y + z * z), 2 * (w * z + x * y), 2 * (x * z - w * y), 2 * (x * y - w * z),
                          1 - 2 * (z * z + x * x), 2 * (w * x + y * z), 2 * (x * z + w * y), 2 * (y * z - w * x),
                          1 - 2 * (x * x + y * y)}};
        // Parents come before their children in this scene's layout.
        if (o.parent >= 0) {
            const plainmatrix &pm = fr.abs[size_t(o.parent)];
            const kq_tvector3 &pp = fr.abspos[size_t(o.parent)];
            pos = {pm.m[0] * pos.x + pm.m[1] * pos.y + pm.m[2] * pos.z + pp.x,
                   pm.m[3] * pos.x + pm.m[4] * pos.y + pm.m[5] * pos.z + pp.y,
                   pm.m[6] * pos.x + pm.m[7] * pos.y + pm.m[8] * pos.z + pp.z};
            r = plainmul(r, pm);
        }
        fr.abs[size_t(i)] = r;
        fr.abspos[size_t(i)] = pos;
        fr.mat[size_t(i)] = plainmul(r, cam);
        const float dx = pos.x - cx, dy = pos.y - cy, dz = pos.z - cz;
        fr.posdst[size_t(i)] = {cam.m[0] * dx + cam.m[1] * dy + cam.m[2] * dz,
                                cam.m[3] * dx + cam.m[4] * dy + cam.m[5] * dz,
                                cam.m[6] * dx + cam.m[7] * dy + cam.m[8] * dz};
    }
}

// The view test, the points into camera and screen space and the normals
// into camera space, per object, into arrays of the loop's own.
struct plaintransform {
    plainframe frame;
    std::vector<kq_tvector3> camera, projected, normals;
    std::vector<uint32_t> flags;
    plaintransform()
        : frame(nbobject), camera(size_t(nbobject) * nbpoint), projected(size_t(nbobject) * nbpoint),
          normals(size_t(nbobject) * nbpoint), flags(size_t(nbobject))
    {
    }
};

void plaintransform2d(const kq_tscn3d *s, plaintransform &t)
{
    plainupdate(s, t.frame);
    const float left = ptr_teng3dview.clipleft, right = ptr_teng3dview.clipright - 1.0f;
    const float top = ptr_teng3dview.cliptop, bottom = ptr_teng3dview.clipbottom - 1.0f;
    const float farz = float(ptr_teng3dview.farz), fov = ptr_teng3dview.genericfov;
    const float ocx = ptr_teng3dview.centrex, ocy = ptr_teng3dview.centrey;
    for (int i = 0; i < s->nbobj3d; i++) {
        const kq_tobj3d &o = s->obj3d[i];
        const float *m = t.frame.mat[size_t(i)].m;
        const kq_tvector3 d = t.frame.posdst[size_t(i)];
        const float cx = m[0] * o.sphereposx + m[1] * o.sphereposy + m[2] * o.sphereposz + d.x;
        const float cy = m[3] * o.sphereposx + m[4] * o.sphereposy + m[5] * o.sphereposz + d.y;
        const float cz = m[6] * o.sphereposx + m[7] * o.sphereposy + m[8] * o.sphereposz + d.z;
        const float r = o.sphere, z0 = cz + r * 0.5f;
        const float s0 = 1.0f / ((z0 > 1.0f ? z0 : 1.0f) * fov);
        const float q0 = r * s0, x0 = cx * s0 + ocx, y0 = cy * s0 + ocy;
        const bool visible = cz + r > 1.0f && cz - r < farz && left <= x0 + q0 && x0 - q0 <= right &&
                             top <= y0 + q0 && y0 - q0 <= bottom;
        t.flags[size_t(i)] = visible ? kq_obj3d_flaginview : 0;
        kq_tvector3 *cam = &t.camera[size_t(i) * nbpoint];
        kq_tvector3 *proj = &t.projected[size_t(i) * nbpoint];
        kq_tvector3 *nrm = &t.normals[size_t(i) * nbpoint];
        const kq_tvector3 *p = o.pointsrc3d, *n = o.normalsrc;
        for (int k = 0; k < o.nbpoint; k++) {
            const float x = m[0] * p[k].x + m[1] * p[k].y + m[2] * p[k].z + d.x;
            const float y = m[3] * p[k].x + m[4] * p[k].y + m[5] * p[k].z + d.y;
            const float z = m[6] * p[k].x + m[7] * p[k].y + m[8] * p[k].z + d.z;
            cam[k] = {x, y, z};
            const float sc = 1.0f / ((z > 1.0f ? z : 1.0f) * fov);
            proj[k] = {x * sc + ocx, y * sc + ocy, z};
        }
        for (int k = 0; k < o.nbnormal; k++)
            nrm[k] = {m[0] * n[k].x + m[1] * n[k].y + m[2] * n[k].z, m[3] * n[k].x + m[4] * n[k].y + m[5] * n[k].z,
                      m[6] * n[k].x + m[7] * n[k].y + m[8] * n[k].z};
    }
}

// ---- the engine's ----

void BM_updatematrix(benchmark::State &state)
{
    framescene sc;
    pool p(int(state.range(0)));
    runframes(state, [&] {
        kq_scn3d_updatematrix(sc.scn3d, 0, 0.0f, kq_scn3d_updatematrixcamera);
        kq_scn3d_updatematrix(sc.scn3d, 0, 0.0f, kq_scn3d_updatematrixblendnone);
    });
    state.counters["slots"] = double(state.range(0));
}

void BM_updatematrix_plainloop(benchmark::State &state)
{
    framescene sc;
    plainframe fr(nbobject);
    runframes(state, [&] { plainupdate(sc.scn3d, fr); });
}

void BM_transform2d(benchmark::State &state)
{
    framescene sc;
    pool p(int(state.range(0)));
    runframes(state, [&] { kq_scn3d_transform2d(sc.scn3d); });
    state.counters["slots"] = double(state.range(0));
    state.counters["visible"] = countvisible(sc.scn3d);
    state.counters["points"] = double(nbobject) * nbpoint;
}

void BM_transform2d_plainloop(benchmark::State &state)
{
    framescene sc;
    plaintransform t;
    runframes(state, [&] { plaintransform2d(sc.scn3d, t); });
    int visible = 0;
    for (uint32_t f : t.flags)
        visible += f != 0;
    state.counters["visible"] = visible;
    state.counters["points"] = double(nbobject) * nbpoint;
}

// ---- the display's object pass and the per-frame point light ----

// The display without the face pass: matrices, the object pass (cull,
// morph, points, normals, effects) and the colour reset; no object here
// has effects or per-frame colours, so the peer is the transform loop with
// the reset's bit clearing.
void BM_display_objectpass(benchmark::State &state)
{
    framescene sc;
    pool p(int(state.range(0)));
    runframes(state, [&] { kq_scn3d_display(sc.scn3d); });
    state.counters["slots"] = double(state.range(0));
    state.counters["visible"] = countvisible(sc.scn3d);
    state.counters["points"] = double(nbobject) * nbpoint;
}

void BM_display_objectpass_plainloop(benchmark::State &state)
{
    framescene sc;
    plaintransform t;
    runframes(state, [&] {
        plaintransform2d(sc.scn3d, t);
        for (uint32_t &f : t.flags)
            f &= ~(kq_obj3d_flagresetdynamiclightset | kq_obj3d_flagdynamicuvset);
    });
}

// One light in camera space whose sphere meets every object's; corners
// beyond its radius get nothing.
constexpr float lightx = 0, lighty = 0, lightz = 600, lightradius = 900;
constexpr int lightr = 40, lightg = 30, lightb = 20;

void BM_addomnidst(benchmark::State &state)
{
    framescene sc;
    kq_scn3d_transform2d(sc.scn3d); // the camera points the light reads
    pool p(int(state.range(0)));
    runframes(state, [&] {
        kq_scn3d_addomnidst(sc.scn3d, lightr, lightg, lightb, lightx, lighty, lightz, lightradius);
    });
    int lit = 0;
    for (int i = 0; i < sc.scn3d->nbobj3d; i++)
        lit += (sc.scn3d->obj3d[i].flags & kq_obj3d_flagdynamiclightset) != 0;
    state.counters["slots"] = double(state.range(0));
    state.counters["lit"] = lit;
    state.counters["corners"] = double(nbobject) * nbpoint;
}

// The same reach test by the object's sphere and the same per-corner
// distance factor, into colour bytes of the loop's own.
void BM_addomnidst_plainloop(benchmark::State &state)
{
    framescene sc;
    kq_scn3d_transform2d(sc.scn3d);
    const kq_tscn3d *s = sc.scn3d;
    std::vector<uint8_t> colours(size_t(nbobject) * nbpoint * 4, 128);
    const float colour[3] = {float(lightr), float(lightg), float(lightb)};
    int lit = 0;
    runframes(state, [&] {
        lit = 0;
        for (int i = 0; i < s->nbobj3d; i++) {
            const kq_tobj3d &o = s->obj3d[i];
            const float dx = o.posdstx + o.sphereposdstx - lightx, dy = o.posdsty + o.sphereposdsty - lighty,
                        dz = o.posdstz + o.sphereposdstz - lightz, reach = lightradius + o.sphere;
            if (!(dx * dx + dy * dy + dz * dz < reach * reach))
                continue;
            lit++;
            uint8_t *c = &colours[size_t(i) * nbpoint * 4];
            for (int k = 0; k < o.nbpointface; k++) {
                const kq_tvector3 &q = o.pointdst3d[o.pointface[k].point];
                const float vx = lightx - q.x, vy = lighty - q.y, vz = lightz - q.z;
                const float d2 = vx * vx + vy * vy + vz * vz;
                if (!(d2 < lightradius * lightradius))
                    continue;
                const float f = 1.0f - std::sqrt(d2) / lightradius;
                for (int j = 0; j < 3; j++) {
                    const int v = c[4 * k + 1 + j] + int(colour[j] * f);
                    c[4 * k + 1 + j] = uint8_t(v > 255 ? 255 : v);
                }
            }
        }
    });
    state.counters["lit"] = lit;
    state.counters["corners"] = double(nbobject) * nbpoint;
}

} // namespace

BENCHMARK(BM_updatematrix)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_updatematrix_plainloop)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_transform2d)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_transform2d_plainloop)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_display_objectpass)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_display_objectpass_plainloop)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_addomnidst)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_addomnidst_plainloop)->Unit(benchmark::kMicrosecond)->UseRealTime();
