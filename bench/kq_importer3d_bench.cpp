// An importer's stream of faces: one million faceinsert (three vertices and
// a face resolved against a material) each with one faceinsertchannel (its
// render and texture names allocated to fit), against the three million
// plain appends of vertex-sized cells that the faces' vertices alone cost.
// The conversion of a 100,000-triangle record at levels 0 and 1 against the
// same scene built point by point and face by face, and the material step
// for 2,000 materials of four bitmap channels each.
#include <benchmark/benchmark.h>

#include "kq_bitmap.h"
#include "kq_importer3d.h"
#include "kq_lowmem.h"
#include "kq_obj3d.h"
#include "kq_scn3d.h"
#include "kq_str.h"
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

constexpr int convertfaces = 100000;
constexpr int gridside = 224; // 2 x 223 x 223 = 99,458 triangles on 50,176 vertices

// The conversions write the program's options, which outlive any heap a
// benchmark would reset: they run on the plain allocator.

// A terrain-like grid of shared vertices, as a reader of indexed meshes
// hands it over: each point, then each triangle's three indexes.
template <typename P, typename F> void grid(P point, F face)
{
    for (int z = 0; z < gridside; z++)
        for (int x = 0; x < gridside; x++)
            point(static_cast<float>(x) * 64, static_cast<float>((x * 7 + z * 3) % 11), static_cast<float>(z) * 64);
    for (int z = 0; z + 1 < gridside; z++)
        for (int x = 0; x + 1 < gridside; x++) {
            const int a = z * gridside + x;
            face(a, a + gridside, a + 1);
            face(a + 1, a + gridside, a + gridside + 1);
        }
}

kq_timporter3d *gridrecord(int level)
{
    kq_timporter3d *r = kq_importer3d_new();
    kq_importer3d_scenesetoptimizationlevel(r, level);
    kq_importer3d_scenesetscale(r, 256);
    kq_importer3d_scenesetweldingsize(r, 16);
    kq_importer3d_scenesetwelding(r, 1);
    kq_importer3d_scenesetoctree(r, 1);
    kq_importer3d_scenesetreleaselight(r, 0);
    kq_importer3d_objinsert(r, "grid", 0, 0, 0);
    grid([r](float x, float y, float z) { kq_importer3d_vertexinsert(r, x, y, z); },
         [r](int a, int b, int c) { kq_importer3d_faceinsertindexed(r, a, b, c, ""); });
    return r;
}

// The conversion of each record make builds, the building and the freeing
// left out of the time.
template <typename M> void convertloop(benchmark::State &state, M make, int64_t items)
{
    kq_sys_setdebugmode(0);
    for (auto _ : state) {
        state.PauseTiming();
        kq_timporter3d *r = make();
        state.ResumeTiming();
        kq_tscn3d *scene = kq_importer3d_convert(r);
        benchmark::DoNotOptimize(scene);
        state.PauseTiming();
        kq_scn3d_free(scene);
        kq_importer3d_free(r);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * items);
}

void BM_Importer3dConvert(benchmark::State &state)
{
    convertloop(state, [&state] { return gridrecord(static_cast<int>(state.range(0))); }, convertfaces);
}

// The same grid straight into a scene, the floor under the conversion.
void BM_Scn3dBuildDirect(benchmark::State &state)
{
    kq_sys_setdebugmode(0);
    for (auto _ : state) {
        kq_tscn3d *scene = kq_scn3d_new();
        kq_scn3d_insertobj3d(scene, "grid", 0, 0, 0);
        kq_tobj3d *o = kq_scn3d_getindexedobj3d(scene, 0);
        grid([o](float x, float y, float z) { kq_obj3d_insertpoint(o, x, y, z); },
             [o](int a, int b, int c) { kq_obj3d_insertface(o, a, b, c); });
        benchmark::DoNotOptimize(scene);
        state.PauseTiming();
        kq_scn3d_free(scene);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * convertfaces);
}

constexpr int materials = 2000;

// Each material with four 8 x 8 bitmaps of its own and one face naming it.
kq_timporter3d *materialsrecord()
{
    kq_timporter3d *r = kq_importer3d_new();
    kq_importer3d_scenesetscale(r, 256);
    kq_importer3d_scenesetreleaselight(r, 0);
    for (int m = 0; m < materials; m++) {
        kq_tstr name = "m";
        kq_str_appenddec(name, m);
        kq_importer3d_materialinsert(r, name);
        for (int c = 0; c < 4; c++) {
            kq_tstr bitmapname;
            kq_str_copy(bitmapname, name);
            kq_str_append(bitmapname, "_");
            kq_str_appenddec(bitmapname, c);
            kq_importer3d_materialinsertchannel(r, kq_bitmap_create(bitmapname, 8, 8, 32), "", "gt", 255, 255,
                                                255, 255);
        }
    }
    kq_importer3d_objinsert(r, "walls", 0, 0, 0);
    for (int m = 0; m < materials; m++) {
        kq_tstr name = "m";
        kq_str_appenddec(name, m);
        const float x = static_cast<float>(m) * 10;
        kq_importer3d_faceinsert(r, x, 0, 0, x + 10, 0, 0, x, 10, 0, name);
    }
    return r;
}

void BM_Importer3dConvertMaterials(benchmark::State &state)
{
    convertloop(state, materialsrecord, materials * 4);
}

} // namespace

BENCHMARK(BM_Importer3dConvert)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Scn3dBuildDirect)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Importer3dConvertMaterials)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Importer3dFaceInsertChannel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XarrayVertexCells)->Unit(benchmark::kMillisecond);
