// Building a world from a generated 8 x 8 grid of rooms joined by portals,
// against its floor: one kq_scn3d_copy of the source scene per sector, the
// copy each sector's cut starts from. The build's console report is part of
// its cost.
#include <benchmark/benchmark.h>

#include <string>

#include "kq_lowmem.h"
#include "kq_obj3d.h"
#include "kq_scn3d.h"
#include "kq_scratchbuffer.h"
#include "kq_stream.h"
#include "kq_sys.h"
#include "kq_world3d.h"
#include "kq_testworld3d.h"

namespace {

constexpr unsigned heapbytes = 512u << 20;
constexpr int side = 8;
constexpr float room = 20.0f;

int object(kq_tscn3d *s, const std::string &name, float x, float z, float h, int parent)
{
    kq_scn3d_insertobj3d(s, name.c_str(), x, 0, z);
    const int i = s->nbobj3d - 1;
    kq_testworld3d_addbox(s, i, h, 0);
    if (parent >= 0)
        kq_scn3d_linkobj3d(s, i, parent);
    return i;
}

// Each room: its volume, two pieces of furniture and a portal object on
// every wall it shares with a neighbour, at the wall's middle.
kq_tscn3d *grid()
{
    kq_tscn3d *s = kq_scn3d_new();
    for (int x = 0; x < side; x++)
        for (int z = 0; z < side; z++) {
            const std::string id = std::to_string(x) + "_" + std::to_string(z);
            const float cx = room * float(x), cz = room * float(z);
            const int v = object(s, "sector_" + id, cx, cz, room * 0.5f, -1);
            object(s, "table_" + id, cx + 2, cz, 1, v);
            object(s, "chair_" + id, cx - 2, cz, 0.5f, v);
            const float half = room * 0.5f;
            if (x > 0)
                object(s, "portal_w" + id, cx - half, cz, 1, v);
            if (x < side - 1)
                object(s, "portal_e" + id, cx + half, cz, 1, v);
            if (z > 0)
                object(s, "portal_s" + id, cx, cz - half, 1, v);
            if (z < side - 1)
                object(s, "portal_n" + id, cx, cz + half, 1, v);
        }
    kq_scn3d_weld(s);
    return s;
}

struct session {
    kq_tscn3d *source = nullptr;
    session()
    {
        kq_sys_setdebugmode(0);
        kq_lowmem_init(heapbytes);
        kq_scratchbuffer_install();
        kq_stream_install();
        source = grid();
    }
    ~session()
    {
        kq_scn3d_free(source);
        kq_stream_uninstall();
        kq_scratchbuffer_uninstall();
        kq_lowmem_reset();
    }
};

void BM_World3dBuildGrid(benchmark::State &state)
{
    session s;
    for (auto _ : state) {
        state.PauseTiming();
        kq_tscn3d *copy = kq_scn3d_copy(s.source);
        state.ResumeTiming();
        kq_tworld3d *w = kq_world3d_build("grid", copy);
        benchmark::DoNotOptimize(w);
        state.PauseTiming();
        if (kq_world3d_getnbsector(w) != side * side)
            state.SkipWithError("wrong sector count");
        kq_world3d_free(w);
        state.ResumeTiming();
    }
}

void BM_World3dBuildFloorCopies(benchmark::State &state)
{
    session s;
    for (auto _ : state)
        for (int i = 0; i < side * side; i++) {
            kq_tscn3d *copy = kq_scn3d_copy(s.source);
            benchmark::DoNotOptimize(copy);
            kq_scn3d_free(copy);
        }
}

} // namespace

BENCHMARK(BM_World3dBuildGrid)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_World3dBuildFloorCopies)->Unit(benchmark::kMillisecond)->Iterations(1);
