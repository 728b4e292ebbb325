// Baked light and mesh restructuring on scenes of a few thousand faces.
//
// The ray-traced point light: kq_scn3d_addomniraytrace on a 2k-triangle
// scene (8 objects of 250 small triangles over a 200 x 100 floor area, as a
// level's clutter), counted in shadow rays per second, against the same
// rays cast by a brute-force segment-triangle test (Moller-Trumbore over
// every triangle, nearest contact kept). The counter "rays" is the rays of
// one bake (the profiler's "Nb collision"), "shadowed" the corners each
// side left dark.
//
// The restructuring: kq_scn3d_optimizeface from 10k to 5k triangles (one
// smallest face collapsed and the scene re-welded per pass) on a welded
// grid whose every other point is raised, and kq_scn3d_ngonify on 20k
// triangles of a flat welded grid, restricted and full, beside
// kq_scn3d_trianglify of that grid's 10k quads as the one-pass reference.
// Each runs once on a scene built before it; "faces" is what is left.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "kq_array.h"
#include "kq_driver.h"
#include "kq_eng3d.h"
#include "kq_lowmem.h"
#include "kq_math.h"
#include "kq_obj3d.h"
#include "kq_profile.h"
#include "kq_scn3d.h"
#include "kq_stream.h"
#include "kq_sys.h"
#include "kq_xarray.h"

namespace {

template <typename T> void **cells(T **p)
{
    return reinterpret_cast<void **>(p);
}

int quiet(void *, const char *)
{
    return 0;
}

// ---- the ray-traced point light ----

constexpr int kq_bench_lighttilesx = 4;
constexpr int kq_bench_lighttilesz = 2;
constexpr int kq_bench_lighttilefaces = 250;
constexpr float kq_bench_lighttile = 50.0f;
constexpr float kq_bench_lightx = 100.0f, kq_bench_lighty = 30.0f, kq_bench_lightz = 50.0f;
constexpr float kq_bench_lightradius = 200.0f;

struct v3 {
    float x, y, z;
};

v3 sub(v3 a, v3 b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
float dot(v3 a, v3 b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
v3 cross(v3 a, v3 b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

struct ray {
    v3 start, end; // the light, lifted by the welding distance, and the corner
};

struct lightscene {
    kq_tscn3d *scn3d = nullptr;
    std::vector<v3> triangles; // camera points, three per triangle
    std::vector<ray> rays;     // what one bake casts
    int enginerays = 0;
    float welding = 0.0f;

    lightscene()
    {
        kq_sys_setdebugmode(0);
        kq_lowmem_init(32u << 20);
        kq_stream_install();
        kq_profile_install();
        static kq_tdriverhooks hooks = [] {
            const kq_tdriverhooks *old = kq_driver_gethooks();
            kq_tdriverhooks h = old != nullptr ? *old : kq_tdriverhooks{};
            h.printconsol = quiet;
            return h;
        }();
        kq_driver_sethooks(&hooks);
        welding = ptr_teng3dview.weldingsize;
        std::mt19937 random(84);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        scn3d = kq_scn3d_new();
        for (int tile = 0; tile < kq_bench_lighttilesx * kq_bench_lighttilesz; tile++) {
            const float x = (static_cast<float>(tile % kq_bench_lighttilesx) + 0.5f) * kq_bench_lighttile;
            const float z = (static_cast<float>(tile / kq_bench_lighttilesx) + 0.5f) * kq_bench_lighttile;
            insertobject(x, z, random, unit);
        }
        // An identity camera: camera points are the world places.
        kq_math_matrixsetidentity(&scn3d->matrix1);
        kq_scn3d_transform3d(scn3d);
        for (int i = 0; i < scn3d->nbobj3d; i++) {
            const kq_tobj3d &o = scn3d->obj3d[i];
            for (int k = 0; k < o.nbpointface; k++) {
                const kq_tvector3 &p = o.pointdst3d[o.pointface[k].point];
                triangles.push_back({p.x, p.y, p.z});
            }
        }
        collectrays();
        kq_profile_enable();
        const int before = count();
        kq_scn3d_addomniraytrace(scn3d, 255, 255, 255, kq_bench_lightx, kq_bench_lighty, kq_bench_lightz,
                                 kq_bench_lightradius);
        enginerays = count() - before;
        kq_profile_disable();
    }

    void insertobject(float x, float z, std::mt19937 &random, std::uniform_real_distribution<float> &unit)
    {
        kq_scn3d_insertobj3d(scn3d, "clutter", x, 0.0f, z);
        kq_tobj3d *o = &scn3d->obj3d[scn3d->nbobj3d - 1];
        const int n = kq_bench_lighttilefaces;
        kq_array_createdebug(&o->nbpoint, cells(&o->pointsrc3d), sizeof(kq_tvector3), 3 * n, "bench", __LINE__);
        kq_array_createdebug(&o->nbpointface, cells(&o->pointface), sizeof(kq_tobj3dpointface), 3 * n, "bench",
                             __LINE__);
        kq_array_createdebug(&o->nbface, cells(&o->face), sizeof(kq_tobj3dface), n, "bench", __LINE__);
        for (int f = 0; f < n; f++) {
            const float cx = (unit(random) - 0.5f) * kq_bench_lighttile;
            const float cz = (unit(random) - 0.5f) * kq_bench_lighttile;
            const float cy = unit(random) * 20.0f;
            for (int k = 0; k < 3; k++) {
                o->pointsrc3d[3 * f + k] = {cx + (unit(random) - 0.5f) * 6.0f, cy + (unit(random) - 0.5f) * 6.0f,
                                            cz + (unit(random) - 0.5f) * 6.0f};
                o->pointface[3 * f + k].point = 3 * f + k;
            }
            o->face[f].nbpoint = 3;
            o->face[f].nbchannel = 1;
            o->face[f].render[0] = 19;
            o->face[f].firstpointface = 3 * f;
        }
        kq_obj3d_makesphere(o);
        kq_obj3d_makepointer(o, scn3d);
    }

    // The rays of one bake: corners in reach that face the light and would
    // gain a whole unit of light, each from the light lifted off it by the
    // welding distance.
    void collectrays()
    {
        const v3 light = {kq_bench_lightx, kq_bench_lighty, kq_bench_lightz};
        for (size_t t = 0; t + 2 < triangles.size(); t += 3) {
            const v3 p0 = triangles[t], p1 = triangles[t + 1], p2 = triangles[t + 2];
            v3 n = cross(sub(p1, p0), sub(p2, p1));
            const float length = kq_driver_sqrt(dot(n, n));
            if (length > 0.0f)
                n = {n.x / length, n.y / length, n.z / length};
            for (size_t k = t; k < t + 3; k++) {
                const v3 towards = sub(light, triangles[k]);
                const float d = kq_driver_sqrt(dot(towards, towards));
                if (!(d < kq_bench_lightradius) || !(d > 0.0f))
                    continue;
                const float factor = (1.0f - d / kq_bench_lightradius) * dot(n, towards) / d;
                if (!(factor > 0.0f) || static_cast<int>(255.0f * factor) <= 0 || !(d > welding))
                    continue;
                const float lift = welding / d;
                rays.push_back({{light.x - towards.x * lift, light.y - towards.y * lift, light.z - towards.z * lift},
                                triangles[k]});
            }
        }
    }

    static int count()
    {
        return static_cast<kq_tprofileelement *>(
                   kq_xarray_getcell(ptr_tprofile.elements, kq_profile_elementnbcollision, 0))
            ->accumulator;
    }

    int engineshadowed()
    {
        kq_scn3d_clearlight(scn3d);
        kq_scn3d_addomniraytrace(scn3d, 255, 255, 255, kq_bench_lightx, kq_bench_lighty, kq_bench_lightz,
                                 kq_bench_lightradius);
        kq_tscn3d *plain = scn3d; // the same scene, lit without shadows next
        std::vector<int> lit;
        for (int i = 0; i < plain->nbobj3d; i++)
            for (int k = 0; k < plain->obj3d[i].nbpointface; k++)
                lit.push_back(plain->obj3d[i].pointface[k].color[kq_obj3d_colorred]);
        kq_scn3d_clearlight(scn3d);
        kq_scn3d_addomni(scn3d, 255, 255, 255, kq_bench_lightx, kq_bench_lighty, kq_bench_lightz,
                         kq_bench_lightradius);
        int shadowed = 0;
        size_t c = 0;
        for (int i = 0; i < plain->nbobj3d; i++)
            for (int k = 0; k < plain->obj3d[i].nbpointface; k++, c++)
                shadowed += plain->obj3d[i].pointface[k].color[kq_obj3d_colorred] > 0 && lit[c] == 0 ? 1 : 0;
        return shadowed;
    }
};

lightscene &lights()
{
    static lightscene s;
    return s;
}

// The nearest contact along the segment over every triangle, both sides.
bool bruteshadowed(const std::vector<v3> &t, const ray &r, float welding2)
{
    const v3 dir = sub(r.end, r.start);
    float nearest = 2.0f;
    for (size_t i = 0; i + 2 < t.size(); i += 3) {
        const v3 e1 = sub(t[i + 1], t[i]);
        const v3 e2 = sub(t[i + 2], t[i]);
        const v3 p = cross(dir, e2);
        const float det = dot(e1, p);
        if (det == 0.0f)
            continue;
        const float inv = 1.0f / det;
        const v3 s = sub(r.start, t[i]);
        const float u = dot(s, p) * inv;
        if (u < 0.0f || u > 1.0f)
            continue;
        const v3 q = cross(s, e1);
        const float v = dot(dir, q) * inv;
        if (v < 0.0f || u + v > 1.0f)
            continue;
        const float h = dot(e2, q) * inv;
        if (h >= 0.0f && h < nearest)
            nearest = h;
    }
    if (nearest > 1.0f)
        return false;
    const v3 hit = {r.start.x + dir.x * nearest, r.start.y + dir.y * nearest, r.start.z + dir.z * nearest};
    const v3 off = sub(hit, r.end);
    return dot(off, off) > welding2;
}

void BM_addomniraytrace(benchmark::State &state)
{
    lightscene &s = lights();
    for (auto _ : state)
        kq_scn3d_addomniraytrace(s.scn3d, 255, 255, 255, kq_bench_lightx, kq_bench_lighty, kq_bench_lightz,
                                 kq_bench_lightradius);
    state.SetItemsProcessed(state.iterations() * s.enginerays);
    state.counters["faces"] = static_cast<double>(s.triangles.size() / 3);
    state.counters["rays"] = s.enginerays;
    state.counters["shadowed"] = s.engineshadowed();
}

void BM_addomniraytrace_bruteforce(benchmark::State &state)
{
    lightscene &s = lights();
    const float welding2 = s.welding * s.welding;
    int shadowed = 0;
    for (auto _ : state) {
        shadowed = 0;
        for (const ray &r : s.rays)
            shadowed += bruteshadowed(s.triangles, r, welding2) ? 1 : 0;
        benchmark::DoNotOptimize(shadowed);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(s.rays.size()));
    state.counters["rays"] = static_cast<double>(s.rays.size());
    state.counters["shadowed"] = shadowed;
}

BENCHMARK(BM_addomniraytrace)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_addomniraytrace_bruteforce)->Unit(benchmark::kMillisecond);

// ---- mesh restructuring ----

// nx x nz quads of one look on the scene's only object, every other grid
// point raised by bump, welded; optionally trianglified.
struct gridscene {
    kq_tscn3d *scn3d = nullptr;
    float welding = 0.0f;
    gridscene(int nx, int nz, float bump, bool triangles)
    {
        lights(); // the heap, the streams and the quiet console
        // Room for the grids beside the light scene's heap: a block past
        // the heaps would come from the host, and every runtime array of
        // a growing object with it.
        static const bool room = [] {
            constexpr int bytes = 256 << 20;
            static void *memory = std::malloc(bytes);
            return kq_lowmem_addcustomheap(memory, bytes) == 0;
        }();
        (void)room;
        welding = ptr_teng3dview.weldingsize;
        ptr_teng3dview.weldingsize = 0.125f;
        scn3d = kq_scn3d_new();
        kq_scn3d_insertobj3d(scn3d, "grid", 0.0f, 0.0f, 0.0f);
        kq_tstream *st = kq_stream_new();
        auto y = [bump](int x, int z) { return (x + z) % 2 != 0 ? bump : 0.0f; };
        for (int x = 0; x < nx; x++)
            for (int z = 0; z < nz; z++) {
                const int cx[4] = {x, x, x + 1, x + 1}, cz[4] = {z, z + 1, z + 1, z};
                kq_stream_deleteall(st);
                kq_stream_writeint(st, 4);
                kq_stream_writeint(st, 1);
                for (int k = 0; k < 4; k++) {
                    kq_stream_writefloat(st, static_cast<float>(cx[k]));
                    kq_stream_writefloat(st, y(cx[k], cz[k]));
                    kq_stream_writefloat(st, static_cast<float>(cz[k]));
                    for (int c = 0; c < 4; c++)
                        kq_stream_writeint(st, 255);
                    kq_stream_writefloat(st, static_cast<float>(cx[k] * 16));
                    kq_stream_writefloat(st, static_cast<float>(cz[k] * 16));
                }
                kq_stream_writeint(st, 3); // effect channel
                kq_stream_writeint(st, 1); // smoothing group
                kq_stream_writeint(st, 0); // one-sided
                kq_stream_writeint(st, 0); // material
                kq_stream_writeint(st, 12);
                for (int c = 0; c < 4; c++)
                    kq_stream_writeint(st, 255);
                kq_stream_start(st);
                kq_scn3d_insertobj3dface(scn3d, 0, st);
            }
        kq_stream_free(st);
        kq_scn3d_weld(scn3d);
        if (triangles)
            kq_scn3d_trianglify(scn3d, 0);
    }
    ~gridscene()
    {
        kq_scn3d_free(scn3d);
        ptr_teng3dview.weldingsize = welding;
    }
    gridscene(const gridscene &) = delete;
    gridscene &operator=(const gridscene &) = delete;
    int faces() const { return scn3d->nbobj3d > 0 ? scn3d->obj3d[0].nbface : 0; }
};

void BM_optimizeface_10k_to_5k(benchmark::State &state)
{
    // One iteration: the scene is built before it and reduced once.
    gridscene g(50, 100, 0.25f, true);
    for (auto _ : state)
        kq_scn3d_optimizeface(g.scn3d, 5000, 0.0f);
    state.counters["faces"] = g.faces();
}

void ngonify(benchmark::State &state, int full)
{
    gridscene g(100, 100, 0.0f, true);
    for (auto _ : state)
        kq_scn3d_ngonify(g.scn3d, 0, full);
    state.counters["faces"] = g.faces();
}

void BM_ngonify_20k_restricted(benchmark::State &state)
{
    ngonify(state, 0);
}

void BM_ngonify_20k_full(benchmark::State &state)
{
    ngonify(state, 1);
}

void BM_trianglify_10k_quads(benchmark::State &state)
{
    gridscene g(100, 100, 0.0f, false);
    for (auto _ : state)
        kq_scn3d_trianglify(g.scn3d, 0);
    state.counters["faces"] = g.faces();
}

BENCHMARK(BM_optimizeface_10k_to_5k)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ngonify_20k_restricted)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ngonify_20k_full)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_trianglify_10k_quads)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
