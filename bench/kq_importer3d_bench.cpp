// An importer's stream of faces: one million faceinsert (three vertices and
// a face resolved against a material) each with one faceinsertchannel (its
// render and texture names allocated to fit), against the three million
// plain appends of vertex-sized cells that the faces' vertices alone cost.
#include <benchmark/benchmark.h>

#include "kq_importer3d.h"
#include "kq_lowmem.h"
#include "kq_sys.h"
#include "kq_xarray.h"

namespace {

constexpr int faces = 1000000;

void BM_Importer3dFaceInsertChannel(benchmark::State &state)
{
    kq_sys_setdebugmode(0);
    kq_lowmem_init(1536u << 20);
    for (auto _ : state) {
        kq_timporter3d *r = kq_importer3d_new();
        kq_importer3d_materialinsert(r, "wood");
        kq_importer3d_objinsert(r, "mesh", 0, 0, 0);
        for (int i = 0; i < faces; i++) {
            const float x = static_cast<float>(i);
            kq_importer3d_faceinsert(r, x, 0, 0, x + 1, 0, 0, x, 1, 0, "wood");
            kq_importer3d_faceinsertchannel(r, 0, 0, 256, 0, 0, 256, 255, 255, 255, 255, "maps/wood.tga", "gt");
        }
        benchmark::DoNotOptimize(r->object);
        state.PauseTiming();
        kq_importer3d_free(r);
        state.ResumeTiming();
    }
    kq_lowmem_reset();
    state.SetItemsProcessed(state.iterations() * faces);
}

void BM_XarrayVertexCells(benchmark::State &state)
{
    kq_sys_setdebugmode(0);
    kq_lowmem_init(1536u << 20);
    for (auto _ : state) {
        kq_txarray *xa = kq_xarray_newarraydebug(sizeof(kq_timporter3dvertex), __FILE__, __LINE__);
        for (int i = 0; i < 3 * faces; i++)
            static_cast<kq_timporter3dvertex *>(kq_xarray_insertcellenddebug(xa, __FILE__, __LINE__))->x =
                static_cast<float>(i);
        benchmark::DoNotOptimize(kq_xarray_getptrcell(xa));
        state.PauseTiming();
        kq_xarray_freedebug(xa, __FILE__, __LINE__);
        state.ResumeTiming();
    }
    kq_lowmem_reset();
    state.SetItemsProcessed(state.iterations() * faces);
}

} // namespace

BENCHMARK(BM_Importer3dFaceInsertChannel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XarrayVertexCells)->Unit(benchmark::kMillisecond);
