// Welding an imported grid: 58 x 58 quads as triangles with three points of
// their own each (20184 points), welded at 0.125 into 3481 shared points
// and 6728 faces. The peer is the bare pairwise distance loop over the same
// points, the part of the merge that no bookkeeping can avoid; the gap is
// what renumbering, cell removal and the face passes cost. The point
// normals of the welded grid are timed beside it.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "kq_array.h"
#include "kq_lowmem.h"
#include "kq_obj3d.h"
#include "kq_scn3d.h"
#include "kq_stream.h"
#include "kq_sys.h"

namespace {

constexpr int heapbytes = 1 << 30;
constexpr int side = 58;
constexpr float weldingsize = 0.125f;

template <typename T> void **cells(T **p)
{
    return reinterpret_cast<void **>(p);
}

struct scene {
    kq_tscn3d *scn3d = nullptr;
    float saved = 1.0f;
    scene()
    {
        kq_sys_setdebugmode(0);
        kq_lowmem_init(heapbytes);
        kq_stream_install();
        saved = *kq_obj3d_getpipelinelend()->weldingsize;
        *kq_obj3d_getpipelinelend()->weldingsize = weldingsize;
        scn3d = kq_scn3d_new();
        kq_array_createdebug(&scn3d->nbobj3d, cells(&scn3d->obj3d), sizeof(kq_tobj3d), 1, "bench", __LINE__);
        kq_array_createdebug(&scn3d->nbparent, cells(&scn3d->parent), sizeof(int32_t), 1, "bench", __LINE__);
        scn3d->obj3d[0].parent = -1;
        scn3d->obj3d[0].scn3d = scn3d;
    }
    ~scene()
    {
        kq_scn3d_free(scn3d);
        *kq_obj3d_getpipelinelend()->weldingsize = saved;
        kq_stream_uninstall();
        kq_lowmem_reset();
    }
    kq_tobj3d *obj3d() { return &scn3d->obj3d[0]; }
};

// The grid's triangle corners in order, each a point of its own, with a
// small jitter that stays well inside the welding distance.
std::vector<kq_tvector3> gridcorners()
{
    std::vector<kq_tvector3> r;
    const int quad[6][2] = {{0, 0}, {0, 1}, {1, 1}, {0, 0}, {1, 1}, {1, 0}};
    for (int z = 0; z < side; z++)
        for (int x = 0; x < side; x++)
            for (const auto &q : quad) {
                const float jitter = 0.001f * float(r.size() % 7);
                r.push_back({float(x + q[0]) + jitter, 0.0f, float(z + q[1]) - jitter});
            }
    return r;
}

void buildgrid(kq_tobj3d *o, const std::vector<kq_tvector3> &corners)
{
    const int n = static_cast<int>(corners.size());
    kq_array_copydebug(&o->nbpoint, cells(&o->pointsrc3d), sizeof(kq_tvector3), n, corners.data(), "bench",
                       __LINE__);
    kq_array_createdebug(&o->nbpointface, cells(&o->pointface), sizeof(kq_tobj3dpointface), n, "bench", __LINE__);
    kq_array_createdebug(&o->nbface, cells(&o->face), sizeof(kq_tobj3dface), n / 3, "bench", __LINE__);
    for (int k = 0; k < n; k++)
        o->pointface[k].point = k;
    for (int f = 0; f < n / 3; f++) {
        o->face[f].nbpoint = 3;
        o->face[f].nbchannel = 1;
        o->face[f].smoothinggroup = 1;
        o->face[f].firstpointface = 3 * f;
    }
}

void clear(kq_tobj3d *o)
{
    kq_obj3d_deletenormpts(o);
    kq_array_freedebug(&o->nbpoint, cells(&o->pointsrc3d), "bench", __LINE__);
    kq_array_freedebug(&o->nbpointface, cells(&o->pointface), "bench", __LINE__);
    kq_array_freedebug(&o->nbface, cells(&o->face), "bench", __LINE__);
}

void BM_weld(benchmark::State &state)
{
    scene s;
    const std::vector<kq_tvector3> corners = gridcorners();
    for (auto _ : state) {
        state.PauseTiming();
        clear(s.obj3d());
        buildgrid(s.obj3d(), corners);
        state.ResumeTiming();
        kq_obj3d_weld(s.obj3d());
    }
    state.counters["points"] = static_cast<double>(corners.size());
    state.counters["welded"] = s.obj3d()->nbpoint;
    state.counters["faces"] = s.obj3d()->nbface;
}
BENCHMARK(BM_weld)->Unit(benchmark::kMillisecond)->Iterations(1);

// The peer: every pair tested once, the closer ones counted.
void BM_pairwiseloop(benchmark::State &state)
{
    const std::vector<kq_tvector3> p = gridcorners();
    const float weld2 = weldingsize * weldingsize;
    int64_t close = 0;
    for (auto _ : state) {
        close = 0;
        const size_t n = p.size();
        for (size_t i = 0; i < n; i++)
            for (size_t j = i + 1; j < n; j++) {
                const float dx = p[i].x - p[j].x, dy = p[i].y - p[j].y, dz = p[i].z - p[j].z;
                close += dx * dx + dy * dy + dz * dz < weld2;
            }
        benchmark::DoNotOptimize(close);
    }
    state.counters["points"] = static_cast<double>(p.size());
    state.counters["closepairs"] = static_cast<double>(close);
}
BENCHMARK(BM_pairwiseloop)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_makenormpts(benchmark::State &state)
{
    scene s;
    buildgrid(s.obj3d(), gridcorners());
    kq_obj3d_weld(s.obj3d());
    for (auto _ : state)
        kq_obj3d_makenormpts(s.obj3d());
    state.counters["points"] = s.obj3d()->nbpoint;
}
BENCHMARK(BM_makenormpts)->Unit(benchmark::kMicrosecond);

} // namespace
