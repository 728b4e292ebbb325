// One frame of 100k blended triangles: queued into the depth buckets and
// drawn farthest first by end3d, against the same faces sorted by key with
// std::sort and walked. Both take their faces and points from the
// pipeline's pools, fill them the same way and hand every face to the same
// null back end; the counter "face" is the time per face.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "kq_eng3d.h"
#include "kq_lowmem.h"
#include "kq_sys.h"

namespace {

constexpr int kq_bench_nbface = 100000;
constexpr int kq_bench_flattrans = 3; // a blended shader type

const kq_teng3dbackend kq_bench_null = {
    [] {},
    [] {},
    [](kq_tmaterial3d *, int, int) {},
    [](int) {},
    [](float, float, float, float, float, float, float, float, float) {},
    [] {},
    [] {},
    [] {},
};

struct pipeline {
    std::vector<int> keys; // one depth key per face, below the far distance
    pipeline()
    {
        kq_sys_setdebugmode(0);
        kq_lowmem_init(64u << 20);
        kq_eng3d_install(0, kq_bench_nbface);
        kq_eng3d_setclipping(0, 639, 0, 479, 32767);
        ptr_teng3d.backend = kq_bench_null;
        std::mt19937 random(87);
        std::uniform_int_distribution<int> depth(1, 32766);
        for (int i = 0; i < kq_bench_nbface; i++)
            keys.push_back(depth(random));
    }
};

pipeline &bench()
{
    static pipeline p;
    return p;
}

// A triangle from the pools, as the clipper leaves it.
kq_teng3dface *newface(int i)
{
    auto *f = static_cast<kq_teng3dface *>(kq_memarray_alloc(ptr_teng3d.facepool));
    f->nbvertex = 3;
    f->nbchannel = 1;
    f->shader[0] = kq_bench_flattrans;
    f->color[0][0] = 128;
    f->material[0] = nullptr;
    kq_teng3dpoint **link = &f->point;
    for (int k = 0; k < 3; k++) {
        auto *p = static_cast<kq_teng3dpoint *>(kq_memarray_alloc(ptr_teng3d.pointpool));
        p->x = static_cast<float>((i + k * 7) % 640);
        p->y = static_cast<float>((i + k * 13) % 480);
        p->depth = 0.001f;
        p->u[0] = p->v[0] = 0.0f;
        *link = p;
        link = &p->next;
    }
    return f;
}

void freeface(kq_teng3dface *f)
{
    kq_teng3dpoint *p = f->point;
    for (int k = 0; k < f->nbvertex; k++) {
        kq_teng3dpoint *next = p->next;
        kq_memarray_dealloc(ptr_teng3d.pointpool, p);
        p = next;
    }
    kq_memarray_dealloc(ptr_teng3d.facepool, f);
}

void perface(benchmark::State &state)
{
    state.counters["face"] = benchmark::Counter(static_cast<double>(state.iterations()) * kq_bench_nbface,
                                                benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_eng3d_bucketqueue(benchmark::State &state)
{
    const std::vector<int> &keys = bench().keys;
    for (auto _ : state) {
        kq_eng3d_begin3d();
        for (int i = 0; i < kq_bench_nbface; i++)
            kq_eng3d_addfacetowzlist(newface(i), keys[i]);
        kq_eng3d_end3d();
    }
    perface(state);
}

void BM_eng3d_stdsortwalk(benchmark::State &state)
{
    const std::vector<int> &keys = bench().keys;
    std::vector<std::pair<int, kq_teng3dface *>> queue;
    queue.reserve(kq_bench_nbface);
    for (auto _ : state) {
        kq_eng3d_begin3d();
        queue.clear();
        for (int i = 0; i < kq_bench_nbface; i++)
            queue.emplace_back(keys[i], newface(i));
        std::sort(queue.begin(), queue.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
        for (const auto &q : queue) {
            kq_eng3d_draw3d(q.second, 0);
            freeface(q.second);
        }
        kq_eng3d_end3d();
    }
    perface(state);
}

} // namespace

BENCHMARK(BM_eng3d_bucketqueue)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_eng3d_stdsortwalk)->Unit(benchmark::kMillisecond);
