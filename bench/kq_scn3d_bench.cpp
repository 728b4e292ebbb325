// Filling one object with 100k triangles: through the face stream (a point
// and a corner of its own per corner), through the point and triangle
// appends (shared points), and, as the peer, std::vector records of the
// same layout. Each reports the heap blocks and bytes it holds at the end.
//
// The object arrays keep no reserve, so every append moves its array: the
// appends are quadratic in the face count by design of the arrays, and the
// figures show by how much.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "kq_array.h"
#include "kq_benchscn3d.h"
#include "kq_lowmem.h"
#include "kq_obj3d.h"
#include "kq_scn3d.h"
#include "kq_stream.h"
#include "kq_sys.h"

namespace {

constexpr int heapbytes = 1 << 30;

struct scene : kq_benchscn3d {
    scene() : kq_benchscn3d(heapbytes) {}
};

void report(benchmark::State &state, int faces)
{
    int64_t bytes = 0;
    const int blocks = kq_lowmem_getnbusedblock();
    for (int n = 0; n < blocks; n++)
        bytes += kq_lowmem_getblocksize(n);
    state.counters["faces"] = faces;
    state.counters["blocks"] = blocks;
    state.counters["bytes"] = static_cast<double>(bytes);
}

void writetriangle(kq_tstream *s, int i)
{
    kq_stream_writeint(s, 3);
    kq_stream_writeint(s, 1);
    for (int k = 0; k < 3; k++) {
        kq_stream_writefloat(s, float(i));
        kq_stream_writefloat(s, float(k));
        kq_stream_writefloat(s, float(i + k));
        for (int c = 0; c < 4; c++)
            kq_stream_writeint(s, 255);
        kq_stream_writefloat(s, 0.0f);
        kq_stream_writefloat(s, 0.0f);
    }
    kq_stream_writeint(s, 3); // effect channel
    kq_stream_writeint(s, 1); // smoothing group
    kq_stream_writeint(s, 0); // one-sided
    kq_stream_writeint(s, 0); // material
    kq_stream_writeint(s, 2); // flat
    for (int c = 0; c < 4; c++)
        kq_stream_writeint(s, 255);
}

void BM_facestream(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        {
            scene sc;
            state.ResumeTiming();
            kq_tstream *s = kq_stream_new();
            for (int i = 0; i < n; i++) {
                kq_stream_setsize(s, 0);
                kq_stream_start(s);
                writetriangle(s, i);
                kq_scn3d_insertobj3dface(sc.scn3d, 0, s);
            }
            kq_stream_free(s);
            state.PauseTiming();
            report(state, kq_obj3d_getnbface(sc.obj3d()));
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_insertface(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        {
            scene sc;
            kq_tobj3d *o = sc.obj3d();
            state.ResumeTiming();
            // A strip: every triangle after the first adds one point.
            kq_obj3d_insertpoint(o, 0.0f, 0.0f, 0.0f);
            kq_obj3d_insertpoint(o, 0.0f, 1.0f, 0.0f);
            for (int i = 0; i < n; i++) {
                kq_obj3d_insertpoint(o, float(i + 1), float(i & 1), 0.0f);
                kq_obj3d_insertface(o, i, i + 1, i + 2);
            }
            state.PauseTiming();
            report(state, kq_obj3d_getnbface(o));
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// reserve: the vectors sized up front, which takes their growth copies and
// most of the fresh-page faults out (the engine's heap is made before the
// timing starts).
void BM_vectorpeer(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    const bool reserve = state.range(1) != 0;
    for (auto _ : state) {
        std::vector<kq_tvector3> points;
        std::vector<kq_tobj3dface> faces;
        std::vector<kq_tobj3dpointface> corners;
        if (reserve) {
            points.reserve(static_cast<size_t>(n) + 2);
            faces.reserve(static_cast<size_t>(n));
            corners.reserve(static_cast<size_t>(n) * 3);
        }
        points.push_back({0.0f, 0.0f, 0.0f});
        points.push_back({0.0f, 1.0f, 0.0f});
        for (int i = 0; i < n; i++) {
            points.push_back({float(i + 1), float(i & 1), 0.0f});
            kq_tobj3dface f{};
            f.nbpoint = 3;
            f.nbchannel = 1;
            f.effectchannel = 3;
            f.smoothinggroup = 1;
            f.firstpointface = static_cast<int32_t>(corners.size());
            faces.push_back(f);
            for (int k = 0; k < 3; k++) {
                kq_tobj3dpointface c{};
                c.point = i + k;
                corners.push_back(c);
            }
        }
        benchmark::DoNotOptimize(faces.data());
        state.counters["faces"] = static_cast<double>(faces.size());
        state.counters["blocks"] = 3;
        state.counters["bytes"] = static_cast<double>(points.capacity() * sizeof(kq_tvector3) +
                                                      faces.capacity() * sizeof(kq_tobj3dface) +
                                                      corners.capacity() * sizeof(kq_tobj3dpointface));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

} // namespace

BENCHMARK(BM_facestream)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_insertface)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_vectorpeer)
    ->ArgsProduct({{10000, 100000}, {0, 1}})
    ->ArgNames({"faces", "reserve"})
    ->Unit(benchmark::kMillisecond);
