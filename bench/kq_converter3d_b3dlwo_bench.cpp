// The binary converters: a 65,536-point object written as B3D against the
// file layer writing the same bytes, and a 100,000-triangle LWO2 with its
// discontinuous mapping read into a record from a memory file against the
// file layer reading the same bytes.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "kq_bitmap.h"
#include "kq_converter3d.h"
#include "kq_file.h"
#include "kq_importer3d.h"
#include "kq_lowmem.h"
#include "kq_obj3d.h"
#include "kq_scn3d.h"
#include "kq_scratchbuffer.h"
#include "kq_stream.h"
#include "kq_sys.h"

namespace {

// Each benchmark below calls this before its first scene or file call, and teardown after its last
// one.
void setup()
{
    kq_sys_setdebugmode(0);
    kq_lowmem_init(1536u << 20);
    kq_scratchbuffer_install();
    kq_stream_install();
}

void teardown()
{
    kq_stream_uninstall();
    kq_scratchbuffer_uninstall();
    kq_lowmem_reset();
}

// quads quads of four points each, in runs of two materials.
kq_tscn3d *quadscene(int quads)
{
    kq_tscn3d *scene = kq_scn3d_new();
    kq_scn3d_insertmaterial3d(scene, kq_bitmap_create("brick", 8, 8, 24), 0);
    kq_scn3d_insertmaterial3d(scene, kq_bitmap_create("stone", 8, 8, 24), 0);
    kq_scn3d_insertobj3d(scene, "grid", 0, 0, 0);
    for (int q = 0; q < quads; q++) {
        kq_tstream *s = kq_scn3d_startinsertobj3dsimpleface(scene, 4);
        // Quads fill rows of 256: quad 300 lies at x 44, y 1. The export's 16,384 quads make 64
        // full rows.
        const float x = static_cast<float>(q % 256), y = static_cast<float>(q / 256);
        // The two bits of k pick the corner, giving (x, y), (x+1, y), (x, y+1), (x+1, y+1), row by
        // row rather than around the edge. The first texture coordinate runs 0, 64, 128, 192, so
        // quad 0 has 64 at the position (1, 0) where quad 1 has 0: that is the break in the
        // mapping.
        for (int k = 0; k < 4; k++)
            kq_scn3d_insertobj3dsimplepoint(scene, s, x + static_cast<float>(k & 1), y + static_cast<float>(k / 2), 0,
                                            255, 255, 255, 255, 64.0f * k, 32.0f);
        // The material changes every 64 quads: 0 to 63 take material 0, 64 to 127 material 1, 128
        // to 191 material 0 again, which makes four runs in a full row.
        kq_scn3d_insertobj3dsimpleface(scene, s, 0, 3, 1, (q / 64) & 1, 255, 255, 255, 255, 12, 0);
    }
    // Done once, after the last quad is in and before the scene is handed to an exporter.
    kq_obj3d_makepointer(kq_scn3d_getindexedobj3d(scene, 0), scene);
    return scene;
}

// Reads a whole file, from disk or from an installed memory file, with one read call. The size is
// converted straight to size_t, so the path must name a file that exists. If the open leaves the
// handle at -1, the result still has the full size but holds only zeros.
std::vector<char> load(const char *path)
{
    std::vector<char> bytes(static_cast<size_t>(kq_file_getsize(path)));
    int handle = -1;
    kq_file_open(path, &handle, 1);
    if (handle >= 0) {
        kq_file_read(handle, bytes.data(), static_cast<int>(bytes.size()));
        kq_file_close(handle);
    }
    return bytes;
}

void BM_Converter3dB3dExport(benchmark::State &state)
{
    setup();
    kq_tscn3d *scene = quadscene(16384);
    for (auto _ : state)
        kq_converter3d_exportb3d(scene, "bench.b3d");
    // Each iteration writes the same scene over the same file, so the size of the last one stands
    // for all of them. It has to be taken before the file is deleted below.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kq_file_getsize("bench.b3d"));
    kq_scn3d_free(scene);
    kq_file_kill("bench.b3d");
    teardown();
}

// The peer: the same bytes through a temporary file of the file layer.
void BM_FileWriteB3dBytes(benchmark::State &state)
{
    setup();
    kq_tscn3d *scene = quadscene(16384);
    kq_converter3d_exportb3d(scene, "bench.b3d");
    kq_scn3d_free(scene);
    // The bytes are taken into memory before the loop, because the loop replaces the very file
    // they came from.
    const std::vector<char> bytes = load("bench.b3d");
    for (auto _ : state) {
        char temporary[kq_str_size] = {};
        int handle = -1;
        // The name buffer passed here must reach kq_file_closesave unchanged, so it is made afresh
        // for each iteration and lives until the save is closed.
        kq_file_opensave("bench.b3d", &handle, temporary);
        kq_file_write(handle, bytes.data(), static_cast<int>(bytes.size()));
        kq_file_closesave(handle, "bench.b3d", temporary);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
    kq_file_kill("bench.b3d");
    teardown();
}

// 50,000 quads: 100,000 triangles and 300,000 mapping entries.
std::vector<char> lwobytes()
{
    kq_tscn3d *scene = quadscene(50000);
    kq_converter3d_exportlwo(scene, "bench.lwo");
    kq_scn3d_free(scene);
    std::vector<char> bytes = load("bench.lwo");
    // The disk file is deleted before the callers install a memory file under the same name, so
    // their timed reads are served from memory. The export needs the engine running, so callers
    // run setup first.
    kq_file_kill("bench.lwo");
    return bytes;
}

void BM_Converter3dLwoRecord(benchmark::State &state)
{
    setup();
    const std::vector<char> bytes = lwobytes();
    kq_filememory_directinstall("bench.lwo", bytes.data(), static_cast<int>(bytes.size()));
    for (auto _ : state) {
        kq_timporter3d *r = kq_converter3d_recordlwo("bench.lwo");
        benchmark::DoNotOptimize(r);
        state.PauseTiming();
        kq_importer3d_free(r);
        state.ResumeTiming();
    }
    kq_filememory_uninstall("bench.lwo");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
    teardown();
}

// The peer: the same bytes read whole from the same memory file.
void BM_FileReadLwoBytes(benchmark::State &state)
{
    setup();
    const std::vector<char> bytes = lwobytes();
    kq_filememory_directinstall("bench.lwo", bytes.data(), static_cast<int>(bytes.size()));
    for (auto _ : state)
        benchmark::DoNotOptimize(load("bench.lwo").data());
    kq_filememory_uninstall("bench.lwo");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
    teardown();
}

} // namespace

// A fixed iteration count makes the library run the loop exactly that often instead of searching
// for a count, which keeps these heavy cases short.
BENCHMARK(BM_Converter3dB3dExport)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FileWriteB3dBytes)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Converter3dLwoRecord)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FileReadLwoBytes)->Unit(benchmark::kMillisecond)->Iterations(3);
