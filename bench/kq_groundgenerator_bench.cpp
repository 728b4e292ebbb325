// The terrain generator: a 128 x 128 and a 256 x 256 height bitmap made
// into a scene (kq_groundgenerator_generatescn3d, no texture; with no
// model, and with one model of 500 instances) against its peer, the same
// mesh of 2 x side^2 triangles built straight through kq_obj3d_insertpoint /
// kq_obj3d_insertface on shared points with the same texels and the same
// repair pass; and the overlap pass over 10 models x 500 instances, through
// its grid and in list order as the rule is stated, against one plain
// all-pairs distance pass over the same cells.
//
// "peakMB" is the heap's high water during the run, "sceneMB" what the
// heap holds with the scene, "kept" the instances the overlap pass leaves.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>

#include "kq_benchfile.h"
#include "kq_bitmap.h"
#include "kq_driver.h"
#include "kq_groundgenerator.h"
#include "kq_lowmem.h"
#include "kq_obj3d.h"
#include "kq_scn3d.h"
#include "kq_sys.h"
#include "kq_xarray.h"

namespace {

constexpr unsigned heapbytes = 3u << 29; // 1.5 GiB
constexpr double mega = 1024.0 * 1024.0;

// Rolling hills: brightness 0 .. 765 varying over both axes.
int hill(int x, int y)
{
    return ((x * 7 + y * 3) % 256 + (x * y) % 200 + (x + 2 * y) % 310) % 766;
}

kq_tbitmap *heightmap(int side)
{
    kq_tbitmap *b = kq_bitmap_create("height", side, side, 24);
    for (int y = 0; y < side; y++)
        for (int x = 0; x < side; x++) {
            const int v = hill(x, y);
            const int r = v > 255 ? 255 : v, g = v - r > 255 ? 255 : v - r;
            kq_bitmap_setpixel(b, x, y, 255, r, g, v - r - g);
        }
    return b;
}

kq_tscn3d *box(float half)
{
    kq_tscn3d *s = kq_scn3d_new();
    kq_scn3d_insertobj3d(s, "model", 0, 0, 0);
    kq_tobj3d *o = &s->obj3d[0];
    kq_obj3d_insertpoint(o, -half, 0, -half);
    kq_obj3d_insertpoint(o, half, 0, half);
    kq_obj3d_insertpoint(o, 0, -half, 0);
    kq_obj3d_insertface(o, 0, 1, 2);
    return s;
}

// range(1) models of 500 instances each.
void BM_generate(benchmark::State &state)
{
    const int side = static_cast<int>(state.range(0));
    kq_benchfilesession on(heapbytes, 0, 0);
    kq_groundgenerator_install();
    kq_groundgenerator_setflag(0);
    kq_groundgenerator_setbitmapheight(heightmap(side));
    for (int m = 0; m < state.range(1); m++) {
        kq_groundgenerator_insertmodel();
        kq_groundgenerator_setmodelscn3d(m, box(50.0f + 50.0f * m));
    }
    double scene = 0;
    int faces = 0;
    for (auto _ : state) {
        kq_tscn3d *s = kq_groundgenerator_generatescn3d();
        state.PauseTiming();
        faces = 0;
        for (int o = 0; o < s->nbobj3d; o++)
            faces += std::strcmp(s->obj3d[o].name, "Groundgenerator") == 0 ? s->obj3d[o].nbface : 0;
        scene = kq_lowmem_getused() / mega;
        kq_scn3d_free(s);
        state.ResumeTiming();
    }
    if (faces != 2 * side * side)
        state.SkipWithError("the terrain is not whole");
    state.counters["sceneMB"] = scene;
    state.counters["peakMB"] = kq_lowmem_getmaxused() / mega;
    kq_groundgenerator_free();
    kq_groundgenerator_uninstall();
}

// The peer: shared points on the grid, then the triangles, their texels
// and material 0, then the repair pass.
void BM_direct(benchmark::State &state)
{
    const int side = static_cast<int>(state.range(0));
    kq_benchfilesession on(heapbytes, 0, 0);
    kq_tbitmap *height = heightmap(side);
    double scene = 0;
    for (auto _ : state) {
        kq_tscn3d *s = kq_scn3d_new();
        kq_scn3d_setname(s, "Groundgenerator");
        kq_scn3d_insertobj3d(s, "Groundgenerator", 0, 0, 0);
        kq_tobj3d *o = &s->obj3d[0];
        for (int y = 0; y <= side; y++)
            for (int x = 0; x <= side; x++) {
                int a = 0, r = 0, g = 0, b = 0;
                kq_bitmap_getpixel(height, x, y, &a, &r, &g, &b);
                kq_obj3d_insertpoint(o, x * 256.0f, -4.0f * (r + g + b), y * 256.0f);
            }
        for (int y = 0; y < side; y++)
            for (int x = 0; x < side; x++) {
                const int p = y * (side + 1) + x;
                const int tri[2][3] = {{p, p + 1, p + side + 2}, {p, p + side + 2, p + side + 1}};
                const int du[2][3] = {{0, 1, 1}, {0, 1, 0}}, dv[2][3] = {{0, 0, 1}, {0, 1, 1}};
                for (int t = 0; t < 2; t++) {
                    kq_obj3d_insertface(o, tri[t][0], tri[t][1], tri[t][2]);
                    const int f = o->nbface - 1;
                    kq_obj3d_setfacerender(o, f, 0, 12);
                    for (int c = 0; c < 3; c++)
                        kq_obj3d_setpointfacecoordmap(o, f, c, 0, float(((x % 16 + du[t][c]) * 255) / 16),
                                                      float(((y % 16 + dv[t][c]) * 255) / 16));
                }
            }
        kq_obj3d_setsmoothlight(o);
        kq_obj3d_setcollisionid(o, 1);
        kq_scn3d_check(s);
        state.PauseTiming();
        scene = kq_lowmem_getused() / mega;
        kq_scn3d_free(s);
        state.ResumeTiming();
    }
    state.counters["sceneMB"] = scene;
    state.counters["peakMB"] = kq_lowmem_getmaxused() / mega;
    kq_bitmap_free(height);
}

BENCHMARK(BM_generate)->Args({128, 0})->Args({256, 0})->Args({256, 1})->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_direct)->Arg(128)->Arg(256)->Unit(benchmark::kMillisecond)->Iterations(3);

// ---- the overlap pass ----

constexpr int nbmodel = 10;
constexpr int perinstance = 500;
constexpr int mapunits = 16 * 4096; // a map of 16 x 16 cells

// Ten models of boxes 100 to 1000 units wide, every other one with "No
// overlap"; 500 hits each at random over the map, in model order as the
// placement pass leaves them.
kq_txarray *placements()
{
    for (int m = 0; m < nbmodel; m++) {
        kq_groundgenerator_insertmodel();
        kq_groundgenerator_setmodelscn3d(m, box(50.0f + 50.0f * m));
        kq_groundgenerator_setmodelflag(m, (m & 1) != 0 ? kq_groundgenerator_modelnooverlap : 0);
    }
    kq_sys_setrandomseed(1234);
    kq_txarray *a = kq_xarray_newarray(sizeof(kq_tgroundinstance));
    for (int m = 0; m < nbmodel; m++)
        for (int i = 0; i < perinstance; i++) {
            auto *c = static_cast<kq_tgroundinstance *>(kq_xarray_insertcellend(a));
            c->model = m;
            c->x = float(kq_sys_getsegmentrandom(0, mapunits));
            c->y = float(kq_sys_getsegmentrandom(-300, 0));
            c->z = float(kq_sys_getsegmentrandom(0, mapunits));
        }
    return a;
}

template <void (*Pass)(kq_txarray *)> void BM_overlap(benchmark::State &state)
{
    kq_benchfilesession on(heapbytes, 0, 0);
    kq_groundgenerator_install();
    kq_txarray *source = placements();
    int kept = 0;
    for (auto _ : state) {
        state.PauseTiming();
        kq_txarray *a = kq_xarray_copy(source);
        state.ResumeTiming();
        Pass(a);
        state.PauseTiming();
        kept = kq_xarray_getnbcell(a);
        kq_xarray_free(a);
        state.ResumeTiming();
    }
    state.counters["kept"] = kept;
    kq_xarray_free(source);
    kq_groundgenerator_free();
    kq_groundgenerator_uninstall();
}

// The peer: every pair's distance against its radii once, nothing deleted.
void allpairs(kq_txarray *a)
{
    const int n = kq_xarray_getnbcell(a);
    const auto *c = static_cast<const kq_tgroundinstance *>(kq_xarray_getcell(a, 0, 0));
    int close = 0;
    for (int i = 0; i < n; i++) {
        const float ri = kq_groundgenerator_getmodelradius(c[i].model);
        for (int j = i + 1; j < n; j++) {
            const float dx = c[j].x - c[i].x, dy = c[j].y - c[i].y, dz = c[j].z - c[i].z;
            close += kq_driver_sqrt(dx * dx + dy * dy + dz * dz) < ri + kq_groundgenerator_getmodelradius(c[j].model);
        }
    }
    benchmark::DoNotOptimize(close);
}

BENCHMARK(BM_overlap<kq_groundgenerator_removeoverlap>)->Name("BM_overlap_grid")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_overlap<kq_groundgenerator_removeoverlapinorder>)
    ->Name("BM_overlap_inorder")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_overlap<allpairs>)->Name("BM_overlap_allpairs")->Unit(benchmark::kMillisecond);

} // namespace
