// The 3D Studio import over a memory file: a file of 500 mapped objects and
// 100 material entries (about 10 MB) read into a scene-assembly record,
// against one sequential read of the same memory file through the file
// layer, the least any reader of it must do.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "kq_converter3d.h"
#include "kq_file.h"
#include "kq_importer3d.h"
#include "kq_lowmem.h"
#include "kq_scratchbuffer.h"
#include "kq_stream.h"
#include "kq_sys.h"
#include "kq_test3ds.h"

namespace {

// With side 23 a mesh has 529 points and 968 faces, so the 500 objects hold 264,500 points and
// 484,000 faces in all.
constexpr int nbobject = 500, nbmaterial = 100, side = 23; // side^2 points, 2 (side - 1)^2 faces

// Built on the first call and kept for the whole run, so the repeated calls the benchmark library
// makes while it settles an iteration count do not build the file again. The string also outlives
// each installation of its bytes as a memory file.
const std::string &file3ds()
{
    static const std::string bytes = [] {
        using namespace kq_test3ds;
        std::vector<Chunk> mdata;
        // With m from 0 to 99 the three values m, 2 * m and 255 - m stay within 0 to 99, 0 to 198
        // and 156 to 255.
        for (int m = 0; m < nbmaterial; m++)
            mdata.push_back(matentry("mat" + std::to_string(m), m, 2 * m, 255 - m, m % 100, "t" + std::to_string(m) + ".png"));
        for (int o = 0; o < nbobject; o++) {
            Mesh mesh{"obj" + std::to_string(o), {}, {}, {}, {}, {}};
            for (int y = 0; y < side; y++)
                for (int x = 0; x < side; x++) {
                    mesh.points.insert(mesh.points.end(), {static_cast<float>(x + o), static_cast<float>(y), 0.5f});
                    // The float divisor keeps this from being an integer division, which would
                    // give 0 for every point; the largest coordinate is 22/23, just below 1.
                    mesh.uv.insert(mesh.uv.end(), {x / float(side), y / float(side)});
                }
            // Objects share materials in turn: objects 0, 100, 200, 300 and 400 name MAT0. The
            // entries above are spelled in lower case, so pairing a group with its entry depends
            // on a comparison that ignores case.
            Group g{"MAT" + std::to_string(o % nbmaterial), {}};
            for (int y = 0; y + 1 < side; y++)
                for (int x = 0; x + 1 < side; x++) {
                    const int a = y * side + x;
                    // Taken before the three corners are appended, so it is the number of the
                    // triangle about to be added. In object 0's first cell a is 0: face 0 is (0,
                    // 1, 24) and face 1 is (0, 24, 23).
                    g.faces.push_back(static_cast<int>(mesh.faces.size() / 3));
                    mesh.faces.insert(mesh.faces.end(), {a, a + 1, a + side + 1});
                    g.faces.push_back(static_cast<int>(mesh.faces.size() / 3));
                    mesh.faces.insert(mesh.faces.end(), {a, a + side + 1, a + side});
                }
            mesh.groups.push_back(g);
            mdata.push_back(mesh.chunk());
        }
        return file(3, mdata);
    }();
    return bytes;
}

void setup()
{
    kq_sys_setdebugmode(0);
    kq_lowmem_init(1536u << 20);
    kq_scratchbuffer_install();
    kq_stream_install();
}

// Undoes setup in reverse order, with the heap reset last, after the layers installed on top of it
// are gone.
void teardown()
{
    kq_stream_uninstall();
    kq_scratchbuffer_uninstall();
    kq_lowmem_reset();
}

void BM_Converter3d3dsRecord(benchmark::State &state)
{
    // Fetched before setup, so that the generated string is not allocated between kq_lowmem_init
    // and kq_lowmem_reset.
    const std::string &bytes = file3ds();
    setup();
    kq_filememory_directinstall("bench.3ds", bytes.data(), static_cast<int>(bytes.size()));
    for (auto _ : state) {
        kq_timporter3d *r = kq_converter3d_record3ds("bench.3ds");
        benchmark::DoNotOptimize(r);
        // Releasing the record is left out of the time; only the import itself is measured.
        state.PauseTiming();
        kq_importer3d_free(r);
        state.ResumeTiming();
    }
    kq_filememory_uninstall("bench.3ds");
    teardown();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

// The peer: the whole memory file read once from start to end in 64 KiB
// steps through one handle.
void BM_SequentialRead3ds(benchmark::State &state)
{
    const std::string &bytes = file3ds();
    setup();
    kq_filememory_directinstall("bench.3ds", bytes.data(), static_cast<int>(bytes.size()));
    std::vector<char> block(65536);
    for (auto _ : state) {
        int handle = -1;
        kq_file_open("bench.3ds", &handle, 1);
        int64_t total = 0;
        // A result of zero or less ends the loop, so the last, shorter block is still added to
        // total before the read that finds nothing more.
        for (int n; (n = kq_file_read(handle, block.data(), static_cast<int>(block.size()))) > 0;)
            total += n;
        kq_file_close(handle);
        benchmark::DoNotOptimize(total);
    }
    kq_filememory_uninstall("bench.3ds");
    teardown();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

// No iteration count is fixed, so the library may call the function several times with growing
// counts; each call therefore does its own setup and teardown.
BENCHMARK(BM_Converter3d3dsRecord)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SequentialRead3ds)->Unit(benchmark::kMillisecond);

} // namespace
