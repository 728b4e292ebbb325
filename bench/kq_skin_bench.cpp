// Posing a level's actors: 100 actors over 10 model skins, each skin a
// welded 3000-point body (five parts of 560 points and a neck of 200
// points welded to two of them, normals on every point, two keys an
// object). One frame poses every actor once with kq_skin_process in mode 1
// (keys, placement, camera, points projected, welds applied), against the
// same point transforms and weld passes as plain float loops in the same
// run. Each run reports "allocs/frame", tracked allocations per frame after
// the first.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <vector>

#include "kq_array.h"
#include "kq_base.h"
#include "kq_benchscn3d.h"
#include "kq_eng3d.h"
#include "kq_lowmem.h"
#include "kq_math.h"
#include "kq_mem.h"
#include "kq_obj3d.h"
#include "kq_scn3d.h"
#include "kq_skin.h"
#include "kq_stream.h"
#include "kq_sys.h"
#include "kq_thread.h"
#include "kq_world3d.h"

namespace {

// Compares kq_skin_process with hand-written float loops that pose the same actors. Each benchmark
// builds its own level, which starts the heap, the view, the world, ten skins and a hundred actors
// from one fixed seed, so both sides work on equal data. Both pass a frame function to runframes,
// which warms up, times the frames and derives the allocation count from heap block ids. The heap,
// the view and the thread pool are global, so only one level may be alive at a time and teardown
// order matters.
constexpr int heapbytes = 1 << 28;
constexpr int nbskin = 10;
constexpr int nbactor = 100;
constexpr int nbpart = 5;
constexpr int nbpartpoint = 560;
constexpr int nbneckpoint = 200;

void setview()
{
    kq_benchscn3d_setview(4000);
    // The neck's points match the part points they are built from up to float rounding, far closer
    // than this 0.05. The level calls setview before it builds its skins.
    ptr_teng3dview.weldingsize = 0.05f;
}

struct lcg {
    uint32_t seed;
    float next(float lo, float hi)
    {
        // The state wraps modulo 2^32 and its top 24 bits, which a float holds exactly, become a
        // fraction below 1. From seed 7 the state becomes 3429651764, the fraction 0.7985, and
        // next(-4, 4) returns about 2.39.
        seed = seed * 1103515245u + 12345u;
        return lo + (hi - lo) * float(seed >> 8) * (1.0f / 16777216.0f);
    }
};

// Appends an object at x with its points given relative to that position. Normals are created in
// the same number as points, which the plain loops rely on when they weld normals by point index.
// The sphere and the pointers are made last, once the arrays are filled.
void addobject(kq_tscn3d *s, const char *name, float x, const std::vector<kq_tvector3> &points, lcg &r)
{
    kq_scn3d_insertobj3d(s, name, x, 0, 0);
    kq_tobj3d *o = &s->obj3d[s->nbobj3d - 1];
    const int n = int(points.size());
    kq_array_createdebug(&o->nbpoint, kq_benchscn3d_cells(&o->pointsrc3d), sizeof(kq_tvector3), n, "bench",
                         __LINE__);
    kq_array_createdebug(&o->nbnormal, kq_benchscn3d_cells(&o->normalsrc), sizeof(kq_tvector3), n, "bench",
                         __LINE__);
    for (int k = 0; k < n; k++) {
        o->pointsrc3d[k] = points[size_t(k)];
        // The fixed nz keeps the length at 0.5 or more, so the division below cannot meet zero.
        const float nx = r.next(-1, 1), ny = r.next(-1, 1), nz = 0.5f;
        const float l = 1.0f / std::sqrt(nx * nx + ny * ny + nz * nz);
        o->normalsrc[k] = {nx * l, ny * l, nz * l};
    }
    kq_obj3d_makesphere(o);
    kq_obj3d_makepointer(o, s);
}

// Parts side by side along x; the neck's points are those of part 0's and
// part 1's seams, so that each of its points links once.
kq_tscn3d *bodyscene(lcg &r)
{
    kq_tscn3d *s = kq_scn3d_new();
    std::vector<std::vector<kq_tvector3>> parts(nbpart);
    for (int p = 0; p < nbpart; p++)
        for (int k = 0; k < nbpartpoint; k++)
            parts[size_t(p)].push_back({r.next(-4, 4), r.next(-4, 4), r.next(-4, 4)});
    std::vector<kq_tvector3> neck;
    // Even k copies from part 0 and odd k from part 1, 100 points each; k indexes the part
    // directly, so nbneckpoint must not exceed nbpartpoint.
    for (int k = 0; k < nbneckpoint; k++) {
        const int p = k & 1;
        const kq_tvector3 &q = parts[size_t(p)][size_t(k)];
        // Part p stands at 10 p and the neck at 5, so the shift keeps the scene position: q.x = 2
        // in part 1 gives 7 here, and 7 + 5 = 12 = 10 + 2.
        neck.push_back({q.x + 10.0f * float(p) - 5.0f, q.y, q.z});
    }
    char name[32];
    for (int p = 0; p < nbpart; p++) {
        std::snprintf(name, sizeof name, "lvod0_part%d", p);
        addobject(s, name, 10.0f * float(p), parts[size_t(p)], r);
    }
    addobject(s, "weld0_neck", 5.0f, neck, r);
    return s;
}

// Gives each object two differing keys, so that a frame has to interpolate both position and
// rotation. Both start from the object's own position, which keeps the parts in their places, and
// the rotation grows with the object's index.
void addkeys(kq_tscn3d *s)
{
    for (int i = 0; i < s->nbobj3d; i++) {
        kq_tobj3d *o = &s->obj3d[i];
        const float a = 0.1f * float(i);
        const kq_tquatern k0 = {o->posx, o->posy, o->posz, 0, std::sin(a), 0, std::cos(a)};
        const kq_tquatern k1 = {o->posx, o->posy + 1.0f, o->posz, 0.1f, std::sin(a), 0, std::cos(a)};
        kq_obj3d_insertquaternanim(o, 0, &k0);
        kq_obj3d_insertquaternanim(o, 1, &k1);
    }
    kq_scn3d_updatenbmaxanim(s);
    // The clock times this speed is a key position with 16 fraction bits: 13000 / 65536 is about
    // 0.2 key per clock step.
    s->quaternspeed = 13000;
}

// One placed instance of a shared skin. The angles count 8192 to the turn, and clock selects the
// point in the key animation.
struct actor {
    int skin;
    float x, y, z;
    int ax, ay, az;
    int clock;
};

// Owns everything a run needs, from the heap upwards. The constructor starts the heap before
// anything is allocated from it, and the destructor releases in the opposite direction, with the
// heap reset last.
struct level {
    kq_tworld3d *world = nullptr;
    kq_tbase base = {};
    kq_tskin *skins[nbskin] = {};
    std::vector<actor> actors;
    level()
    {
        kq_sys_setdebugmode(0);
        kq_lowmem_init(heapbytes);
        kq_stream_install();
        setview();
        world = kq_world3d_new("bench");
        base.world = world;
        // The plain loops leave the camera product out, which matches only while this matrix is
        // the identity.
        kq_math_matrixsetidentity(&world->matrix);
        // One generator feeds the ten scenes and then the actors, so an added or removed draw
        // changes all the data after it.
        lcg r{7};
        for (int i = 0; i < nbskin; i++) {
            skins[i] = kq_skin_new();
            // The scene is handed over first and gets its keys afterwards, reached through the
            // skin as level 0.
            kq_skin_setscn3d(world, skins[i], bodyscene(r));
            addkeys(skins[i]->scn3d[0]);
        }
        // Ten actors share each skin, and neighbours in the list use different ones. The braced
        // list evaluates its draws from left to right, which keeps the values repeatable. Depths
        // start at 300, so the bodies stay well in front of the camera.
        for (int i = 0; i < nbactor; i++)
            actors.push_back({i % nbskin, r.next(-200, 200), r.next(-50, 50), r.next(300, 1500), int(r.next(0, 8192)),
                              int(r.next(0, 8192)), int(r.next(0, 8192)), int(r.next(0, 100))});
    }
    ~level()
    {
        // Freeing a skin's scene needs the world, so the skins go before it.
        for (kq_tskin *s : skins) {
            kq_skin_freescn3d(world, s);
            kq_mem_deallocdebug(s, "bench", __LINE__);
        }
        kq_world3d_free(world);
        kq_stream_uninstall();
        kq_lowmem_reset();
    }
    level(const level &) = delete;
    level &operator=(const level &) = delete;
    // Sums the links of skin 0 alone, as the skins are built to the same pattern; 200 means that
    // each neck point linked once.
    int links() const
    {
        int n = 0;
        for (int w = 0; w < skins[0]->nbweld[0]; w++)
            n += kq_skin_weldgetnbvertexlink(skins[0], 0, w);
        return n;
    }
};

// Reads the heap's running block id by allocating a small block, finding it among the used ones
// and freeing it again. The difference between two results counts the allocations in between,
// including the probe's own. Gives -1 when the block is not found.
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

// Thread pool with a forced number of slots. The count must be forced before the install to take
// part in it, and 0 is put back after the uninstall so that the setting does not outlast the run.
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

template <typename F> void runframes(benchmark::State &state, const level &lv, F frame)
{
    // The first frame runs untimed and uncounted, so one-time allocations stay out of the figures.
    frame();
    const int probe = heapnextid();
    // Two probes back to back measure what a probe itself adds. With a cost of 1, before = 102 and
    // a last probe of 123, the frames made 123 - 102 - 1 = 20 allocations, or 2 a frame over 10
    // frames.
    const int cost = heapnextid() - probe;
    const int before = heapnextid();
    for (auto _ : state) {
        frame();
        benchmark::ClobberMemory();
    }
    const int allocs = heapnextid() - before - cost;
    state.counters["allocs/frame"] =
        state.iterations() > 0 ? double(allocs) / double(state.iterations()) : double(allocs);
    state.counters["links"] = lv.links();
    state.SetItemsProcessed(int64_t(state.iterations()) * nbactor);
}

void BM_skinprocess(benchmark::State &state)
{
    level lv;
    // Declared after the level, so the threads stop before the heap is reset.
    pool p(int(state.range(0)));
    runframes(state, lv, [&] {
        for (const actor &a : lv.actors)
            kq_skin_process(lv.skins[a.skin], &lv.base, 0, a.x, a.y, a.z, a.ax, a.ay, a.az, nullptr, a.clock, 0, 1.0f,
                            kq_skinprocessmode_transform2d);
    });
}
// Wall time is used because the main thread's CPU time would leave out work done by other slots.
BENCHMARK(BM_skinprocess)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- the same as plain float loops ----

struct plainmatrix {
    // Rows are the images of the x, y and z axes: a point is a row vector multiplied from the
    // left, and translation is kept apart.
    float m[9];
};

plainmatrix plainmul(const plainmatrix &a, const plainmatrix &b) // a first, then b
{
    plainmatrix o;
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++)
            o.m[3 * r + c] = a.m[3 * r] * b.m[c] + a.m[3 * r + 1] * b.m[3 + c] + a.m[3 * r + 2] * b.m[6 + c];
    return o;
}

// Per skin level: points, projections and normals of the frame in arrays
// of the loop's own, and the links as flat (object, point) pairs.
struct plainbody {
    // Indexed by object, then by point. Actors of the same skin overwrite each other's results.
    std::vector<std::vector<kq_tvector3>> cam, proj, nrm;
    struct link {
        // Point k of object a is the source side, point l of object b the destination.
        int a, k, b, l;
    };
    std::vector<link> links;
};

void BM_plainloops(benchmark::State &state)
{
    level lv;
    std::vector<plainbody> bodies(nbskin);
    for (int i = 0; i < nbskin; i++) {
        kq_tskin *s = lv.skins[i];
        kq_tscn3d *sc = s->scn3d[0];
        plainbody &b = bodies[size_t(i)];
        for (int o = 0; o < sc->nbobj3d; o++) {
            b.cam.emplace_back(size_t(sc->obj3d[o].nbpoint));
            b.proj.emplace_back(size_t(sc->obj3d[o].nbpoint));
            // Sized by points rather than normals, since the weld passes index normals with point
            // numbers.
            b.nrm.emplace_back(size_t(sc->obj3d[o].nbpoint));
        }
        // Flattens the skin's welds once, outside the timed frames, so the loops pay nothing for
        // the accessors.
        for (int w = 0; w < s->nbweld[0]; w++)
            for (int k = 0; k < kq_skin_weldgetnbvertexlink(s, 0, w); k++)
                b.links.push_back({kq_skin_weldgetsrcobj3d(s, 0, w), kq_skin_weldgetsrcvertexlink(s, 0, w, k),
                                   kq_skin_weldgetdstobj3d(s, 0, w), kq_skin_weldgetdstvertexlink(s, 0, w, k)});
    }
    const float fov = ptr_teng3dview.genericfov, ocx = ptr_teng3dview.centrex, ocy = ptr_teng3dview.centrey;
    runframes(state, lv, [&] {
        for (const actor &a : lv.actors) {
            kq_tscn3d *sc = lv.skins[a.skin]->scn3d[0];
            plainbody &body = bodies[size_t(a.skin)];
            const float ca = kq_math_fcos[a.ax & 0x1fff], sa = kq_math_fsin[a.ax & 0x1fff];
            const float cb = kq_math_fcos[a.ay & 0x1fff], sb = kq_math_fsin[a.ay & 0x1fff];
            const float cc = kq_math_fcos[a.az & 0x1fff], sc2 = kq_math_fsin[a.az & 0x1fff];
            // Turns about y, then z, then x. With ay alone at a quarter turn, 2048, the x axis
            // goes to (0, 0, -1).
            const plainmatrix rm = {{cc * cb, ca * sc2 * cb + sa * sb, sa * sc2 * cb - ca * sb, -sc2, ca * cc, sa * cc,
                                     cc * sb, ca * sc2 * sb - sa * cb, sa * sc2 * sb + ca * cb}};
            const uint32_t pq = uint32_t(a.clock) * sc->quaternspeed;
            for (int i = 0; i < sc->nbobj3d; i++) {
                const kq_tobj3d &o = sc->obj3d[i];
                // Clock 37 gives pq = 481000: 481000 >> 16 = 7, which modulo 2 keys is key 1; the
                // next key wraps to 0 and the fraction is 86 / 256 = 0.34.
                const int k = int((pq >> 16) % uint32_t(o.nbquatern)), n = k + 1 < o.nbquatern ? k + 1 : 0;
                const float f = float((pq >> 8) & 255) / 256.0f;
                const kq_tquatern &p = o.quatern[k];
                const kq_tquatern &q = o.quatern[n];
                const float x = p.x + (q.x - p.x) * f, y = p.y + (q.y - p.y) * f, z = p.z + (q.z - p.z) * f,
                            w = p.w + (q.w - p.w) * f;
                const kq_tvector3 kp = {p.posx + (q.posx - p.posx) * f, p.posy + (q.posy - p.posy) * f,
                                        p.posz + (q.posz - p.posz) * f};
                // Quaternion to matrix in the same row-vector form as rm. At key 0, object 5 has
                // the half angle 0.5 and so turns by 1 radian.
                const plainmatrix r = {{1 - 2 * (y * y + z * z), 2 * (w * z + x * y), 2 * (x * z - w * y),
                                        2 * (x * y - w * z), 1 - 2 * (z * z + x * x), 2 * (w * x + y * z),
                                        2 * (x * z + w * y), 2 * (y * z - w * x), 1 - 2 * (x * x + y * y)}};
                // Key rotation, then the actor's placement (the camera is the identity).
                const plainmatrix m = plainmul(r, rm);
                // The key's position applies after the key's rotation, so it is turned by rm alone
                // and not by the combined m.
                const kq_tvector3 d = {rm.m[0] * kp.x + rm.m[3] * kp.y + rm.m[6] * kp.z + a.x,
                                       rm.m[1] * kp.x + rm.m[4] * kp.y + rm.m[7] * kp.z + a.y,
                                       rm.m[2] * kp.x + rm.m[5] * kp.y + rm.m[8] * kp.z + a.z};
                kq_tvector3 *cam = body.cam[size_t(i)].data();
                kq_tvector3 *proj = body.proj[size_t(i)].data();
                kq_tvector3 *nrm = body.nrm[size_t(i)].data();
                const kq_tvector3 *src = o.pointsrc3d, *ns = o.normalsrc;
                for (int j = 0; j < o.nbpoint; j++) {
                    const float px = m.m[0] * src[j].x + m.m[3] * src[j].y + m.m[6] * src[j].z + d.x;
                    const float py = m.m[1] * src[j].x + m.m[4] * src[j].y + m.m[7] * src[j].z + d.y;
                    const float pz = m.m[2] * src[j].x + m.m[5] * src[j].y + m.m[8] * src[j].z + d.z;
                    cam[j] = {px, py, pz};
                    // Depth is held at 1 or more, so a point at or behind the camera neither
                    // divides by zero nor flips its sign. The projected point keeps its true depth
                    // in z.
                    const float s = 1.0f / ((pz > 1.0f ? pz : 1.0f) * fov);
                    proj[j] = {px * s + ocx, py * s + ocy, pz};
                }
                // Normals take the rotation only; adding d would bend their direction.
                for (int j = 0; j < o.nbnormal; j++)
                    nrm[j] = {m.m[0] * ns[j].x + m.m[3] * ns[j].y + m.m[6] * ns[j].z,
                              m.m[1] * ns[j].x + m.m[4] * ns[j].y + m.m[7] * ns[j].z,
                              m.m[2] * ns[j].x + m.m[5] * ns[j].y + m.m[8] * ns[j].z};
            }
            auto avg = [](kq_tvector3 &u, kq_tvector3 &v) {
                u = {(u.x + v.x) * 0.5f, (u.y + v.y) * 0.5f, (u.z + v.z) * 0.5f};
                v = u;
            };
            // Two passes average both ends of each link, so 1 and 3 both become 2. Where a point
            // belongs to several links, a later one can pull it away again, so the last pass
            // copies the source side over the destination.
            for (int pass = 0; pass < 3; pass++)
                for (const plainbody::link &l : body.links) {
                    kq_tvector3 &c0 = body.cam[size_t(l.a)][size_t(l.k)], &c1 = body.cam[size_t(l.b)][size_t(l.l)];
                    kq_tvector3 &p0 = body.proj[size_t(l.a)][size_t(l.k)], &p1 = body.proj[size_t(l.b)][size_t(l.l)];
                    kq_tvector3 &n0 = body.nrm[size_t(l.a)][size_t(l.k)], &n1 = body.nrm[size_t(l.b)][size_t(l.l)];
                    if (pass < 2) {
                        avg(c0, c1), avg(p0, p1), avg(n0, n1);
                    } else {
                        c1 = c0, p1 = p0, n1 = n0;
                    }
                }
            benchmark::DoNotOptimize(body.proj[0].data());
        }
    });
}
// Wall time here too, so the figure reads on the same scale as BM_skinprocess.
BENCHMARK(BM_plainloops)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
