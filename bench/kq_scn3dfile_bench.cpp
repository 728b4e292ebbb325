// Scene files: saving and loading a scene of one million triangles at pack
// levels 0 and 6, against reading the same file's bytes with fread, and
// the strip build (mode 3) of the render geometry of a 20k-face object
// beside the plain triangle build (mode 1).
//
// Each file figure is MB/s of the file's size; "peakMB" is the heap's high
// water during the operation (the scene included), "sceneMB" what the
// scene alone holds. A save runs the repair pass first, as every save does.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "kq_array.h"
#include "kq_benchfile.h"
#include "kq_field.h"
#include "kq_file.h"
#include "kq_geom.h"
#include "kq_geombuild.h"
#include "kq_lowmem.h"
#include "kq_obj3d.h"
#include "kq_scn3d.h"
#include "kq_scratchbuffer.h"
#include "kq_stream.h"
#include "kq_sys.h"

namespace {

constexpr unsigned heapbytes = 3u << 29; // 1.5 GiB
constexpr double mega = 1024.0 * 1024.0;

template <typename T> void **cells(T **p)
{
    return reinterpret_cast<void **>(p);
}

// A fresh heap with what the file layer needs; the pack level set.
struct session : kq_benchfilesession {
    explicit session(int level) : kq_benchfilesession(heapbytes, level, 0) {}
};

// One object: a grid of w x h quads as 2 w h triangles over shared points,
// each corner with its colour and texels; the arrays filled directly.
kq_tscn3d *grid(int w, int h, uint32_t flags)
{
    kq_tscn3d *s = kq_scn3d_new();
    kq_scn3d_setname(s, "grid");
    kq_scn3d_insertobj3d(s, "ground", 0, 0, 0);
    kq_tobj3d *o = &s->obj3d[0];
    o->flags = flags;
    const int nbpoint = (w + 1) * (h + 1);
    kq_array_createdebug(&o->nbpoint, cells(&o->pointsrc3d), sizeof(kq_tvector3), nbpoint, "bench", __LINE__);
    for (int y = 0; y <= h; y++)
        for (int x = 0; x <= w; x++)
            o->pointsrc3d[y * (w + 1) + x] = {float(x), float((x * 7 + y * 3) % 5) * 0.1f, float(y)};
    const int nbface = 2 * w * h;
    kq_array_createdebug(&o->nbface, cells(&o->face), sizeof(kq_tobj3dface), nbface, "bench", __LINE__);
    kq_array_createdebug(&o->nbpointface, cells(&o->pointface), sizeof(kq_tobj3dpointface), 3 * nbface, "bench",
                         __LINE__);
    int f = 0;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            const int a = y * (w + 1) + x, b = a + 1, c = a + w + 2, d = a + w + 1;
            const int tri[2][3] = {{a, b, c}, {a, c, d}};
            for (const auto &t : tri) {
                kq_tobj3dface &face = o->face[f];
                face.nbpoint = 3;
                face.nbchannel = 1;
                face.effectchannel = 3;
                face.smoothinggroup = 1;
                face.render[0] = 7;
                face.color[0][0] = 255;
                face.firstpointface = 3 * f;
                for (int k = 0; k < 3; k++) {
                    kq_tobj3dpointface &corner = o->pointface[3 * f + k];
                    corner.point = t[k];
                    corner.color[0] = 255;
                    corner.color[1] = static_cast<uint8_t>(t[k]);
                    corner.colordst[0] = 255;
                    corner.u[0] = float(t[k] % (w + 1)) * 8.0f;
                    corner.v[0] = float(t[k] / (w + 1)) * 8.0f;
                }
                f++;
            }
        }
    kq_obj3d_makesphere(o);
    kq_obj3d_makepointer(o, s);
    return s;
}

// 1M triangles.
kq_tscn3d *million()
{
    return grid(1000, 500, 0);
}

std::string path(int level)
{
    return (std::filesystem::temp_directory_path() / ("kq_scn3dfile_bench" + std::to_string(level) + ".scn"))
        .string();
}

int64_t filesize(const std::string &p)
{
    return static_cast<int64_t>(std::filesystem::file_size(p));
}

double usedmb()
{
    return kq_lowmem_getused() / mega;
}

void BM_save(benchmark::State &state)
{
    const int level = static_cast<int>(state.range(0));
    session on(level);
    kq_tscn3d *s = million();
    kq_scn3d_check(s); // what the save's repair pass would add the first time
    const double scene = usedmb();
    for (auto _ : state)
        kq_scn3d_save(s, path(level).c_str());
    const int64_t bytes = filesize(path(level));
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["fileMB"] = bytes / mega;
    state.counters["sceneMB"] = scene;
    state.counters["peakMB"] = kq_lowmem_getmaxused() / mega;
    kq_scn3d_free(s);
}

void BM_load(benchmark::State &state)
{
    const int level = static_cast<int>(state.range(0));
    {
        session on(level);
        kq_tscn3d *s = million();
        kq_scn3d_save(s, path(level).c_str());
        kq_scn3d_free(s);
    }
    const int64_t bytes = filesize(path(level));
    double peak = 0, scene = 0;
    for (auto _ : state) {
        state.PauseTiming();
        {
            session on(level);
            state.ResumeTiming();
            kq_tscn3d *s = kq_scn3d_load(path(level).c_str());
            state.PauseTiming();
            if (s == nullptr || s->nbobj3d != 1 || s->obj3d[0].nbface != 1000000)
                state.SkipWithError("the scene did not load");
            scene = usedmb();
            peak = kq_lowmem_getmaxused() / mega;
            kq_scn3d_free(s);
        }
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["fileMB"] = bytes / mega;
    state.counters["sceneMB"] = scene;
    state.counters["peakMB"] = peak;
}

// The peer: the same file's bytes into memory with fread.
void BM_fread(benchmark::State &state)
{
    const int level = static_cast<int>(state.range(0));
    if (!std::filesystem::exists(path(level))) {
        session on(level);
        kq_tscn3d *s = million();
        kq_scn3d_save(s, path(level).c_str());
        kq_scn3d_free(s);
    }
    const int64_t bytes = filesize(path(level));
    std::vector<char> buffer(static_cast<size_t>(bytes));
    for (auto _ : state) {
        if (kq_benchfile_fread(path(level), buffer) != buffer.size())
            state.SkipWithError("short read");
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["fileMB"] = bytes / mega;
    state.counters["peakMB"] = bytes / mega;
}

// 100 x 100 quads: 20k triangles of one static-geometry object.
void BM_geombuild(benchmark::State &state)
{
    const int mode = static_cast<int>(state.range(0));
    session on(0);
    kq_tscn3d *s = grid(100, 100, kq_obj3d_flagstaticgeom);
    int lists = 0, primitives = 0;
    for (auto _ : state) {
        kq_tgeom *g = kq_geom_new(s, mode);
        state.PauseTiming();
        lists = kq_geom_meshgetnbfacelist(kq_geom_getindexedmesh(g, 0));
        primitives = kq_geom_meshgetnbface(kq_geom_getindexedmesh(g, 0));
        kq_geom_free(g);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * s->obj3d[0].nbface);
    state.counters["faces"] = s->obj3d[0].nbface;
    state.counters["lists"] = lists;
    state.counters["primitives"] = primitives;
    kq_scn3d_free(s);
}

} // namespace

BENCHMARK(BM_save)->Arg(0)->Arg(6)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_load)->Arg(0)->Arg(6)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_fread)->Arg(0)->Arg(6)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_geombuild)
    ->Arg(kq_geom_modetriangle)
    ->Arg(kq_geom_modestrip)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
