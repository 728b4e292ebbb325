// Collision queries on a 100k-triangle scene: "src" sphere and swept-segment
// queries through the objects' face octrees against the plain pass without
// them (the bounding-sphere prefilter, then every face of each object in
// reach), and against one object of all 100k faces, where every face is
// tested. Each benchmark cycles through the same 1024 queries; the counter
// "prims" is the profiler's "Nb colprimitive" per query.
//
// The scene is 100 objects of 1000 triangles on a 10 x 10 grid of tiles, as
// a level's static geometry is split: the face octree's insert callback
// scans for "the first fitting face from an id on", so one object of 100k
// faces would make the build, not the queries, quadratic.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <map>
#include <random>
#include <tuple>
#include <vector>

#include "kq_array.h"
#include "kq_fastcol3d.h"
#include "kq_lowmem.h"
#include "kq_mem.h"
#include "kq_obj3d.h"
#include "kq_octree.h"
#include "kq_profile.h"
#include "kq_scn3d.h"
#include "kq_stream.h"
#include "kq_sys.h"
#include "kq_xarray.h"

namespace {

constexpr int kq_bench_tiles = 10;       // per side
constexpr int kq_bench_tilefaces = 1000; // triangles per object
constexpr float kq_bench_tile = 100.0f;  // tile width
constexpr int kq_bench_queries = 1024;

template <typename T> void **cells(T **p)
{
    return reinterpret_cast<void **>(p);
}

struct query {
    float x, y, z, r, ex, ey, ez;
};

struct triangle {
    kq_tvector3 p[3];
};

// Ground-like triangles: small, mostly flat, over the whole grid.
std::vector<triangle> maketriangles(std::mt19937 &random)
{
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<triangle> t;
    for (int tile = 0; tile < kq_bench_tiles * kq_bench_tiles; tile++) {
        const float ox = static_cast<float>(tile % kq_bench_tiles) * kq_bench_tile;
        const float oz = static_cast<float>(tile / kq_bench_tiles) * kq_bench_tile;
        for (int f = 0; f < kq_bench_tilefaces; f++) {
            const float cx = ox + unit(random) * kq_bench_tile;
            const float cz = oz + unit(random) * kq_bench_tile;
            const float cy = unit(random) * 20.0f;
            triangle tri;
            for (kq_tvector3 &p : tri.p)
                p = {cx + (unit(random) - 0.5f) * 6.0f, cy + (unit(random) - 0.5f) * 2.0f,
                     cz + (unit(random) - 0.5f) * 6.0f};
            t.push_back(tri);
        }
    }
    return t;
}

// An object at (x, 0, z) holding triangles [first, first + n) (world places).
void insertobject(kq_tscn3d *s, const std::vector<triangle> &t, int first, int n, float x, float z)
{
    kq_scn3d_insertobj3d(s, "tile", x, 0.0f, z);
    kq_tobj3d *o = &s->obj3d[s->nbobj3d - 1];
    kq_array_createdebug(&o->nbpoint, cells(&o->pointsrc3d), sizeof(kq_tvector3), 3 * n, "bench", __LINE__);
    kq_array_createdebug(&o->nbpointface, cells(&o->pointface), sizeof(kq_tobj3dpointface), 3 * n, "bench",
                         __LINE__);
    kq_array_createdebug(&o->nbface, cells(&o->face), sizeof(kq_tobj3dface), n, "bench", __LINE__);
    for (int f = 0; f < n; f++) {
        for (int k = 0; k < 3; k++) {
            const kq_tvector3 &p = t[static_cast<size_t>(first + f)].p[k];
            o->pointsrc3d[3 * f + k] = {p.x - x, p.y, p.z - z};
            o->pointface[3 * f + k].point = 3 * f + k;
        }
        o->face[f].nbpoint = 3;
        o->face[f].nbchannel = 1;
        o->face[f].firstpointface = 3 * f;
    }
    kq_obj3d_makesphere(o);
    kq_obj3d_makepointer(o, s);
}

void faceoctree(kq_tobj3d *o)
{
    kq_toctree *t = kq_octree_new(o->posx + o->sphereposx, o->posy + o->sphereposy, o->posz + o->sphereposz,
                                  o->sizex, o->sizey, o->sizez, 1.0f, kq_scn3d_insertoctreecallback, o);
    if (t == nullptr)
        return;
    o->octree = *t;
    kq_mem_deallocdebug(t, "bench", __LINE__);
}

struct world {
    kq_tscn3d *tiles = nullptr;   // 100 objects with face octrees
    kq_tscn3d *plain = nullptr;   // the same objects without
    kq_tscn3d *single = nullptr;  // one object of every face
    std::vector<query> spheres, segments;
    int nodes = 0;
    double buildseconds = 0; // the 100 face octrees

    world()
    {
        kq_sys_setdebugmode(0);
        kq_lowmem_init(512u << 20);
        kq_stream_install();
        kq_profile_install();
        std::mt19937 random(81);
        const std::vector<triangle> t = maketriangles(random);
        tiles = kq_scn3d_new();
        plain = kq_scn3d_new();
        single = kq_scn3d_new();
        for (int tile = 0; tile < kq_bench_tiles * kq_bench_tiles; tile++) {
            const float x = (static_cast<float>(tile % kq_bench_tiles) + 0.5f) * kq_bench_tile;
            const float z = (static_cast<float>(tile / kq_bench_tiles) + 0.5f) * kq_bench_tile;
            insertobject(tiles, t, tile * kq_bench_tilefaces, kq_bench_tilefaces, x, z);
            insertobject(plain, t, tile * kq_bench_tilefaces, kq_bench_tilefaces, x, z);
        }
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < tiles->nbobj3d; i++) {
            faceoctree(&tiles->obj3d[i]);
            nodes += tiles->obj3d[i].octree.nbnode;
        }
        buildseconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        insertobject(single, t, 0, static_cast<int>(t.size()), 0.0f, 0.0f);
        std::uniform_real_distribution<float> across(0.0f, kq_bench_tile * kq_bench_tiles);
        std::uniform_real_distribution<float> height(-2.0f, 22.0f);
        std::uniform_real_distribution<float> step(-15.0f, 15.0f);
        for (int q = 0; q < kq_bench_queries; q++) {
            const float x = across(random), y = height(random), z = across(random);
            spheres.push_back({x, y, z, 2.0f, 0, 0, 0});
            segments.push_back({x, y, z, 0.5f, x + step(random), y + step(random), z + step(random)});
        }
    }
};

world &scene()
{
    static world w;
    return w;
}

int sphere(kq_tscn3d *s, const query &q)
{
    float x, y, z, nx, ny, nz;
    int32_t obj3d = -1, face = 0;
    return kq_scn3d_testcol3dspheresrc(s, 0, q.x, q.y, q.z, q.r, &x, &y, &z, &obj3d, &face, &nx, &ny, &nz);
}

int segment(kq_tscn3d *s, const query &q)
{
    float x = q.ex, y = q.ey, z = q.ez, nx, ny, nz;
    int32_t obj3d = -1, face = 0;
    return kq_scn3d_testcol3dcylindersrc(s, 0, q.x, q.y, q.z, q.r, &x, &y, &z, &obj3d, &face, &nx, &ny, &nz);
}

int accumulated()
{
    return static_cast<kq_tprofileelement *>(
               kq_xarray_getcell(ptr_tprofile.elements, kq_profile_elementnbcolprimitive, 0))
        ->accumulator;
}

using runner = int (*)(kq_tscn3d *, const query &);

// The timed loop over the list, then primitives and hits per query counted
// in a pass of their own (the profiler records nothing while timing).
void measure(benchmark::State &state, kq_tscn3d *s, const std::vector<query> &list, runner run)
{
    size_t i = 0;
    long hits = 0;
    for (auto _ : state) {
        hits += run(s, list[i]);
        i = i + 1 == list.size() ? 0 : i + 1;
    }
    benchmark::DoNotOptimize(hits);
    kq_profile_enable();
    long prims = 0;
    hits = 0;
    for (const query &q : list) {
        const int before = accumulated();
        hits += run(s, q);
        prims += accumulated() - before;
    }
    kq_profile_disable();
    state.counters["prims"] = static_cast<double>(prims) / static_cast<double>(list.size());
    state.counters["hits"] = static_cast<double>(hits) / static_cast<double>(list.size());
}

void BM_SphereSrcFaceOctree(benchmark::State &state)
{
    state.counters["nodes"] = scene().nodes;
    state.counters["builds"] = scene().buildseconds;
    measure(state, scene().tiles, scene().spheres, sphere);
}
void BM_SphereSrcPlain(benchmark::State &state)
{
    measure(state, scene().plain, scene().spheres, sphere);
}
void BM_SphereSrcEveryFace(benchmark::State &state)
{
    measure(state, scene().single, scene().spheres, sphere);
}
void BM_CylinderSrcFaceOctree(benchmark::State &state)
{
    measure(state, scene().tiles, scene().segments, segment);
}
void BM_CylinderSrcPlain(benchmark::State &state)
{
    measure(state, scene().plain, scene().segments, segment);
}
void BM_CylinderSrcEveryFace(benchmark::State &state)
{
    measure(state, scene().single, scene().segments, segment);
}

BENCHMARK(BM_SphereSrcFaceOctree);
BENCHMARK(BM_SphereSrcPlain);
BENCHMARK(BM_SphereSrcEveryFace);
BENCHMARK(BM_CylinderSrcFaceOctree);
BENCHMARK(BM_CylinderSrcPlain);
BENCHMARK(BM_CylinderSrcEveryFace);

// ---- the collision-mesh walk ----
//
// The walking test over a square grid floor of about 1k and 100k faces:
// random steps of one to two cells through kq_fastcol3d_test, which goes
// from the remembered face across links, against a brute-force pass that
// finds the face under each end point with kq_fastcol3d_testface over every
// face. The grid's links are set through a map of its edges: linking is
// quadratic and meant for build time, so it is measured apart on 1k faces.

constexpr float kq_bench_cell = 10.0f;

// A grid of n x n quads, each split into two faces, gently sloped in x.
kq_tfastcol3d *grid(int n, bool makelink)
{
    kq_tfastcol3d *m = kq_fastcol3d_create();
    for (int j = 0; j < n; j++)
        for (int i = 0; i < n; i++) {
            const float x = static_cast<float>(i) * kq_bench_cell;
            const float z = static_cast<float>(j) * kq_bench_cell;
            const float quad[12] = {x,  x * 0.01f, z,  x + kq_bench_cell, (x + kq_bench_cell) * 0.01f, z,
                                    x + kq_bench_cell, (x + kq_bench_cell) * 0.01f, z + kq_bench_cell,
                                    x,  x * 0.01f, z + kq_bench_cell};
            kq_fastcol3d_addpolygon(m, 4, quad);
        }
    if (makelink) {
        kq_fastcol3d_makelink(m, 1);
        return m;
    }
    // The same links as makelink gives on a grid: corners meet exactly.
    using key = std::tuple<float, float, float, float>;
    std::map<key, std::pair<int, int>> open;
    for (int i = 0; i < m->nbface; i++) {
        m->face[i].lock = 0;
        for (int e = 0; e < 3; e++) {
            const float *a = m->face[i].pos[e];
            const float *b = m->face[i].pos[(e + 1) % 3];
            const key k = a[0] < b[0] || (a[0] == b[0] && a[2] < b[2]) ? key{a[0], a[2], b[0], b[2]}
                                                                       : key{b[0], b[2], a[0], a[2]};
            auto it = open.find(k);
            if (it == open.end()) {
                open.emplace(k, std::make_pair(i, e));
                continue;
            }
            m->face[i].link[e] = it->second.first;
            m->face[it->second.first].link[it->second.second] = i;
            open.erase(it);
        }
    }
    return m;
}

struct Steps {
    std::vector<float> x, z;
};

Steps randomsteps(int n, int count)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> angle(0.0f, 6.2831853f);
    std::uniform_real_distribution<float> length(kq_bench_cell, 2.0f * kq_bench_cell);
    const float lo = kq_bench_cell, hi = static_cast<float>(n - 1) * kq_bench_cell;
    Steps s;
    float x = hi / 2, z = hi / 2;
    for (int i = 0; i < count; i++) {
        const float a = angle(rng), l = length(rng);
        x = std::fmin(hi, std::fmax(lo, x + l * std::cos(a)));
        z = std::fmin(hi, std::fmax(lo, z + l * std::sin(a)));
        s.x.push_back(x);
        s.z.push_back(z);
    }
    return s;
}

int side(int64_t faces)
{
    return static_cast<int>(std::lround(std::sqrt(static_cast<double>(faces) / 2.0)));
}

void BM_walk_links(benchmark::State &state)
{
    const int n = side(state.range(0));
    kq_tfastcol3d *m = grid(n, false);
    const Steps s = randomsteps(n, 4096);
    int last = -1;
    size_t i = 0;
    float px = s.x.back(), pz = s.z.back();
    for (auto _ : state) {
        float x = s.x[i], y = -100.0f, z = s.z[i];
        benchmark::DoNotOptimize(kq_fastcol3d_test(m, &last, px, 0.0f, pz, &x, &y, &z));
        px = x;
        pz = z;
        i = (i + 1) % s.x.size();
    }
    state.counters["faces"] = m->nbface;
    state.SetItemsProcessed(state.iterations());
    kq_fastcol3d_free(m);
}

// Finds the face under the end point by testing every face, as a floor
// without links must.
void BM_walk_scan(benchmark::State &state)
{
    const int n = side(state.range(0));
    kq_tfastcol3d *m = grid(n, false);
    const Steps s = randomsteps(n, 4096);
    size_t i = 0;
    for (auto _ : state) {
        const float x = s.x[i], z = s.z[i];
        int found = -1;
        for (int f = 0; f < m->nbface && found < 0; f++)
            if (kq_fastcol3d_testface(&m->face[f], x, z) == 0)
                found = f;
        benchmark::DoNotOptimize(found);
        i = (i + 1) % s.x.size();
    }
    state.counters["faces"] = m->nbface;
    state.SetItemsProcessed(state.iterations());
    kq_fastcol3d_free(m);
}

void BM_makelink(benchmark::State &state)
{
    const int n = side(state.range(0));
    for (auto _ : state) {
        kq_tfastcol3d *m = grid(n, true);
        benchmark::DoNotOptimize(m->face[0].link[0]);
        kq_fastcol3d_free(m);
    }
}

BENCHMARK(BM_walk_links)->Arg(1000)->Arg(100000);
BENCHMARK(BM_walk_scan)->Arg(1000)->Arg(100000);
BENCHMARK(BM_makelink)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace
