// Baked light and mesh restructuring on scenes of a few thousand faces.
//
// The ray-traced point light: kq_scn3d_addomniraytrace on a 2k-triangle
// scene (8 objects of 250 small triangles over a 200 x 100 floor area, as a
// level's clutter), counted in shadow rays per second, against the same
// rays cast by a brute-force segment-triangle test (Moller-Trumbore over
// every triangle, nearest contact kept). The counter "rays" is the rays of
// one bake (the profiler's "Nb collision"), "shadowed" the corners each
// side left dark.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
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
        welding = ptr_teng3d.weldingsize;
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

} // namespace
