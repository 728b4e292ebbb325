// One frame of 100k blended triangles: queued into the depth buckets and
// drawn farthest first by end3d, against the same faces sorted by key with
// std::sort and walked. Both take their faces and points from the
// pipeline's pools, fill them the same way and hand every face to the same
// null back end; the counter "face" is the time per face.
// Then frames of an object's 10k opaque triangles in view submitted through the
// clipping path (flag 0x8000: the near/far rule, the back-face and box
// tests) against the path without clipping; "triangle" counts them a
// second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "kq_driver.h"
#include "kq_eng3d.h"
#include "kq_scn3d.h"
#include "kq_screen.h"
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
        // A 640 x 480 mode: the clip rectangle is the screen's.
        kq_driver_setexternplugin(kq_driver_start(nullptr, 64 << 20, nullptr));
        kq_screen_freemode();
        kq_screen_insertmode(640, 480, 16, 0, nullptr, nullptr, "console");
        kq_screen_setmode(640, 480, 16, -1, "console");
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

// A grid of front-facing triangles over the screen at depths 10 .. 30.
struct kq_tbenchmesh {
    static constexpr int nx = 100, ny = 50;
    static constexpr int nbtriangle = 2 * nx * ny;
    kq_tscn3d scn3d{};
    kq_tobj3d obj3d{};
    std::vector<kq_tvector3> camera, projected;
    std::vector<kq_tobj3dpointface> pointface;
    std::vector<kq_tobj3dface> face;
    kq_tbenchmesh()
    {
        bench();
        for (int j = 0; j <= ny; j++) {
            for (int i = 0; i <= nx; i++) {
                const float sx = 20.0f + 6.0f * static_cast<float>(i), sy = 20.0f + 8.8f * static_cast<float>(j);
                const float z = 10.0f + static_cast<float>((i + j) % 21);
                const float f = z * ptr_teng3dview.genericfov;
                camera.push_back({(sx - ptr_teng3dview.centrex) * f, (sy - ptr_teng3dview.centrey) * f, z});
                projected.push_back({sx, sy, z});
            }
        }
        auto corner = [&](int i, int j) {
            kq_tobj3dpointface p{};
            p.point = j * (nx + 1) + i;
            p.colordst[0] = p.colordst[1] = p.colordst[2] = p.colordst[3] = 200;
            p.u[0] = static_cast<float>(i);
            p.v[0] = static_cast<float>(j);
            pointface.push_back(p);
        };
        for (int j = 0; j < ny; j++) {
            for (int i = 0; i < nx; i++) {
                const int corners[2][3][2] = {{{i, j}, {i, j + 1}, {i + 1, j}},
                                              {{i + 1, j}, {i, j + 1}, {i + 1, j + 1}}};
                for (const auto &t : corners) {
                    kq_tobj3dface f{};
                    f.nbpoint = 3;
                    f.nbchannel = 1;
                    f.render[0] = 12; // map, opaque: drawn at once
                    f.color[0][0] = f.color[0][1] = f.color[0][2] = f.color[0][3] = 255;
                    f.depth = 30;
                    f.firstpointface = static_cast<int32_t>(pointface.size());
                    for (const auto &c : t)
                        corner(c[0], c[1]);
                    face.push_back(f);
                }
            }
        }
        obj3d.scn3d = &scn3d;
        obj3d.nbpoint = static_cast<int32_t>(camera.size());
        obj3d.pointdst3d = camera.data();
        obj3d.pointdst2d = projected.data();
        obj3d.nbpointface = static_cast<int32_t>(pointface.size());
        obj3d.pointface = pointface.data();
        obj3d.nbface = static_cast<int32_t>(face.size());
        obj3d.face = face.data();
    }
};

template <void (*submit)(kq_tobj3d *, kq_tobj3dface *)>
void kq_bench_submit(benchmark::State &state, uint32_t flags)
{
    static kq_tbenchmesh mesh;
    mesh.obj3d.flags = flags;
    // A frame of 100k triangles, as many as the face budget.
    constexpr int nbpass = kq_bench_nbface / kq_tbenchmesh::nbtriangle;
    for (auto _ : state) {
        kq_eng3d_begin3d();
        for (int pass = 0; pass < nbpass; pass++)
            for (kq_tobj3dface &f : mesh.face)
                submit(&mesh.obj3d, &f);
        kq_eng3d_end3d();
    }
    state.counters["triangle"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * nbpass * kq_tbenchmesh::nbtriangle, benchmark::Counter::kIsRate);
}

void BM_eng3d_render3d(benchmark::State &state)
{
    kq_bench_submit<kq_eng3d_render3d>(state, kq_obj3d_flagclipz);
}

void BM_eng3d_render3dnoclip(benchmark::State &state)
{
    kq_bench_submit<kq_eng3d_render3dnoclip>(state, 0);
}

} // namespace

BENCHMARK(BM_eng3d_render3d)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_eng3d_render3dnoclip)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_eng3d_bucketqueue)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_eng3d_stdsortwalk)->Unit(benchmark::kMillisecond);
