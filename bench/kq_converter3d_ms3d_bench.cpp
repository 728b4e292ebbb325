// MilkShape MS3D: a 65,532-point object (16,383 quads, every corner a
// point of its own) exported and read back into a scene-assembly record,
// against writing and reading the same bytes with the file layer alone.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <unistd.h>
#include <string>
#include <vector>

#include "kq_converter3d.h"
#include "kq_file.h"
#include "kq_importer3d.h"
#include "kq_lowmem.h"
#include "kq_obj3d.h"
#include "kq_scn3d.h"
#include "kq_scratchbuffer.h"
#include "kq_stream.h"
#include "kq_str.h"
#include "kq_sys.h"

namespace {

// MS3D stores its point count in 16 bits. 16,383 quads of four points give 65,532; one more quad
// would make 65,536, which no longer fits.
constexpr int quads = 16383;

// Holds the running engine, the scene and the path of the exported file for one benchmark. Each
// benchmark declares it first, so buffers declared later are destroyed before the engine is taken
// down.
struct ms3dbench {
    // The process id keeps benchmarks running at the same time from sharing a file. As a member
    // initializer this is evaluated before the constructor body, and so before kq_lowmem_init.
    std::string path =
        (std::filesystem::temp_directory_path() / ("kq_ms3d_bench_" + std::to_string(::getpid()) + ".ms3d")).string();
    kq_tscn3d *scene = nullptr;
    ms3dbench()
    {
        kq_sys_setdebugmode(0);
        kq_lowmem_init(1024u << 20);
        kq_scratchbuffer_install();
        kq_stream_install();
        scene = kq_scn3d_new();
        kq_scn3d_setquaternspeed(scene, 256);
        kq_scn3d_insertobj3d(scene, "strip", 0, 0, 0);
        for (int q = 0; q < quads; q++) {
            kq_tstream *s = kq_scn3d_startinsertobj3dsimpleface(scene, 4);
            const float x = static_cast<float>(q);
            // The corners go around the edge of a unit square. Quads 0 and 1 both have a corner at
            // (1, 0) with the same mapping value 16, yet each inserts its own point, which gives
            // the full four points per quad.
            const float corner[4][2] = {{x, 0}, {x + 1, 0}, {x + 1, 1}, {x, 1}};
            for (const auto &c : corner)
                kq_scn3d_insertobj3dsimplepoint(scene, s, c[0], c[1], 0, 255, 0, 0, 0, 16.0f * c[0], 16.0f * c[1]);
            kq_scn3d_insertobj3dsimpleface(scene, s, 0, 3, 1, 0, 255, 1, 2, 3, 12, 0);
        }
        kq_obj3d_makepointer(kq_scn3d_getindexedobj3d(scene, 0), scene);
    }
    // The scene is released while the engine is still up, and the heap is reset last. The path
    // member outlives this body, so the file can still be removed by name; a file that was never
    // written is no error there.
    ~ms3dbench()
    {
        kq_scn3d_free(scene);
        std::filesystem::remove(path);
        kq_stream_uninstall();
        kq_scratchbuffer_uninstall();
        kq_lowmem_reset();
    }
    ms3dbench(const ms3dbench &) = delete;
    ms3dbench &operator=(const ms3dbench &) = delete;
    std::vector<char> bytes() const
    {
        const int size = kq_file_getsize(path.c_str());
        // A size that is not positive gives an empty vector instead of being turned into a huge
        // size_t.
        std::vector<char> out(static_cast<size_t>(size > 0 ? size : 0));
        int h = -1;
        kq_file_open(path.c_str(), &h, 1);
        if (h >= 0) {
            kq_file_read(h, out.data(), size);
            kq_file_close(h);
        }
        return out;
    }
};

void BM_Converter3dMs3dExport(benchmark::State &state)
{
    ms3dbench b;
    for (auto _ : state)
        kq_converter3d_exportms3d(b.scene, b.path.c_str());
    // The scene does not change between iterations, so one file size stands for each of them. It
    // is read here, while b still exists, since its destructor removes the file.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kq_file_getsize(b.path.c_str()));
}

// The peer: the exporter's bytes written through the same temporary file.
void BM_FileWriteMs3dBytes(benchmark::State &state)
{
    ms3dbench b;
    kq_converter3d_exportms3d(b.scene, b.path.c_str());
    // Copied into memory first, because each iteration of the loop replaces the file at this path.
    const std::vector<char> data = b.bytes();
    for (auto _ : state) {
        char temporary[kq_str_size] = {};
        int h = -1;
        kq_file_opensave(b.path.c_str(), &h, temporary);
        kq_file_write(h, data.data(), static_cast<int>(data.size()));
        kq_file_closesave(h, b.path.c_str(), temporary);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}

void BM_Converter3dMs3dRecord(benchmark::State &state)
{
    ms3dbench b;
    // One export before the loop supplies the input; its time is not counted. No memory file is
    // installed, so the record is read from the real file in the temporary directory.
    kq_converter3d_exportms3d(b.scene, b.path.c_str());
    for (auto _ : state) {
        kq_timporter3d *r = kq_converter3d_recordms3d(b.path.c_str());
        benchmark::DoNotOptimize(r);
        state.PauseTiming();
        kq_importer3d_free(r);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kq_file_getsize(b.path.c_str()));
}

// The peer: the same file read whole into a buffer.
void BM_FileReadMs3dBytes(benchmark::State &state)
{
    ms3dbench b;
    kq_converter3d_exportms3d(b.scene, b.path.c_str());
    const int size = kq_file_getsize(b.path.c_str());
    // Allocated once outside the loop, so the time covers opening, reading and closing but no
    // allocation.
    std::vector<char> data(static_cast<size_t>(size));
    for (auto _ : state) {
        int h = -1;
        kq_file_open(b.path.c_str(), &h, 1);
        kq_file_read(h, data.data(), size);
        kq_file_close(h);
        benchmark::DoNotOptimize(data.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * size);
}

} // namespace

// The iteration count is left to the library, and each of the five repetitions constructs its own
// ms3dbench, building the scene again outside the timed loop.
BENCHMARK(BM_Converter3dMs3dExport)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_FileWriteMs3dBytes)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_Converter3dMs3dRecord)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_FileReadMs3dBytes)->Unit(benchmark::kMillisecond)->Repetitions(5);
