// Trigger box collision: a level-style pass of the sphere and the swept test
// over 10k solid boxes (oriented boxes and spheres scattered over a large
// area, so most are rejected by their bounding sphere), against a brute-force
// pass of bounding-sphere overlaps over the same boxes. Each pass is one
// query; items/s are queries per second, "hits" boxes hit per query.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "kq_eventbox.h"
#include "kq_lowmem.h"
#include "kq_profile.h"
#include "kq_stream.h"
#include "kq_sys.h"

namespace {

constexpr int kq_bench_boxes = 10000;
constexpr int kq_bench_queries = 1024;
constexpr float kq_bench_area = 10000.0f;

struct query {
    float x, y, z, r, ex, ey, ez;
};

struct level {
    std::vector<kq_teventbox *> boxes;
    std::vector<query> queries;

    level()
    {
        kq_sys_setdebugmode(0);
        kq_lowmem_init(256u << 20);
        kq_stream_install();
        kq_profile_install();
        std::mt19937 random(131);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        for (int i = 0; i < kq_bench_boxes; i++) {
            kq_teventbox *b = kq_eventbox_new();
            kq_eventbox_settype(b, i % 4 == 0 ? kq_eventboxtype_sphere : kq_eventboxtype_box);
            kq_eventbox_setcollisionid(b, 1);
            kq_eventbox_setfirstpos(b, unit(random) * kq_bench_area, unit(random) * 100.0f,
                                    unit(random) * kq_bench_area);
            kq_eventbox_setsize(b, 5.0f + unit(random) * 45.0f, 5.0f + unit(random) * 45.0f,
                                5.0f + unit(random) * 45.0f);
            kq_eventbox_setang(b, static_cast<int>(unit(random) * 8192.0f), static_cast<int>(unit(random) * 8192.0f),
                               0);
            kq_eventbox_enable(b);
            boxes.push_back(b);
        }
        for (int i = 0; i < kq_bench_queries; i++) {
            const float x = unit(random) * kq_bench_area, y = unit(random) * 100.0f, z = unit(random) * kq_bench_area;
            queries.push_back({x, y, z, 10.0f, x + (unit(random) - 0.5f) * 100.0f, y,
                               z + (unit(random) - 0.5f) * 100.0f});
        }
    }
};

level &world()
{
    static level l;
    return l;
}

int spherepass(const level &l, const query &q)
{
    int hits = 0;
    float ox, oy, oz, nx, ny, nz;
    for (kq_teventbox *b : l.boxes)
        hits += kq_eventbox_testcol3dsphere(b, 1, q.x, q.y, q.z, q.r, &ox, &oy, &oz, &nx, &ny, &nz);
    return hits;
}

// The end point carried from box to box, as the level query does.
int sweeppass(const level &l, const query &q)
{
    int hits = 0;
    float ex = q.ex, ey = q.ey, ez = q.ez, nx, ny, nz;
    for (kq_teventbox *b : l.boxes)
        hits += kq_eventbox_testcol3dcylinder(b, 1, q.x, q.y, q.z, q.r, &ex, &ey, &ez, &nx, &ny, &nz);
    return hits;
}

int boundingpass(const level &l, const query &q)
{
    int hits = 0;
    for (const kq_teventbox *b : l.boxes) {
        const float dx = b->posx - q.x, dy = b->posy - q.y, dz = b->posz - q.z;
        const float reach = q.r + b->radius;
        hits += dx * dx + dy * dy + dz * dz < reach * reach ? 1 : 0;
    }
    return hits;
}

template <int (*pass)(const level &, const query &)> void BM_pass(benchmark::State &state)
{
    const level &l = world();
    size_t i = 0;
    long hits = 0;
    long runs = 0;
    for (auto _ : state) {
        hits += pass(l, l.queries[i]);
        runs++;
        i = i + 1 == l.queries.size() ? 0 : i + 1;
    }
    benchmark::DoNotOptimize(hits);
    state.SetItemsProcessed(state.iterations());
    state.counters["hits"] = runs > 0 ? static_cast<double>(hits) / static_cast<double>(runs) : 0.0;
}

BENCHMARK_TEMPLATE(BM_pass, spherepass)->Name("BM_SphereEventbox");
BENCHMARK_TEMPLATE(BM_pass, sweeppass)->Name("BM_CylinderEventbox");
BENCHMARK_TEMPLATE(BM_pass, boundingpass)->Name("BM_BoundingSphereBrute");

} // namespace
