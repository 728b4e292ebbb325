// The level description text of a level of 2000 objects (models, actors
// with a property sheet of four keys, lights, paths of four keys,
// pathfinds of three nodes, trigger boxes): written to its file, and read
// back from it into the same level (every object found by name and set
// again). Figures are MB/s of the text.
#include <benchmark/benchmark.h>

#include <string>

#include "kq_actor.h"
#include "kq_base.h"
#include "kq_baseedleveltext.h"
#include "kq_driver.h"
#include "kq_eventbox.h"
#include "kq_field.h"
#include "kq_file.h"
#include "kq_light.h"
#include "kq_lowmem.h"
#include "kq_path.h"
#include "kq_pathfind.h"
#include "kq_scratchbuffer.h"

namespace {

constexpr int kq_bench_models = 100;
constexpr int kq_bench_actors = 1000;
constexpr int kq_bench_lights = 400;
constexpr int kq_bench_paths = 200;
constexpr int kq_bench_pathfinds = 100;
constexpr int kq_bench_boxes = 200;
// The six counts have to add up to 2000 (100 + 1000 + 400 + 200 + 100 + 200), so raising one means
// lowering another.
static_assert(kq_bench_models + kq_bench_actors + kq_bench_lights + kq_bench_paths + kq_bench_pathfinds +
                  kq_bench_boxes ==
              2000);

int quiet(void *, const char *)
{
    return 0;
}

// Both benchmarks share this one level. hooks is a member so that the address given to
// kq_driver_sethooks stays valid until the destructor passes nullptr.
struct kq_benchlevel {
    kq_tbase *level;
    kq_tdriverhooks hooks{};
    kq_benchlevel()
    {
        kq_lowmem_init(256u << 20);
        kq_scratchbuffer_install();
        hooks.printconsol = quiet;
        kq_driver_sethooks(&hooks);
        level = kq_base_new();
        // The .cfg file that setbytes measures and the destructor removes has this same stem, so
        // all three change together.
        kq_base_setname(level, "kq_baseedleveltext_bench");
        for (int i = 0; i < kq_bench_models; i++)
            kq_base_insertmodel(level, ("model" + std::to_string(i)).c_str());
        for (int i = 0; i < kq_bench_actors; i++) {
            // The models go in first because actors name theirs by index. i % 100 gives each model
            // ten actors: actor 250 takes model 50 and the coordinates 375, 0 and -500.
            const int n = kq_base_insertactor(level, ("actor" + std::to_string(i)).c_str(), i % kq_bench_models,
                                              i * 1.5f, 0.0f, -i * 2.0f, i, 0, 0);
            kq_tfield *sheet = kq_field_new();
            for (const char *key : {"life", "speed", "team", "script"})
                kq_field_insertkey(sheet, key, std::to_string(i).c_str(), "int1");
            kq_actor_setfield(kq_base_getindexedactor(level, n), sheet);
        }
        for (int i = 0; i < kq_bench_lights; i++) {
            kq_tlight *light = kq_base_getindexedlight(level, kq_base_insertlight(level, ("light" + std::to_string(i)).c_str()));
            kq_light_setfirstpos(light, i * 3.0f, -100.0f, i * 1.0f);
            kq_light_setradius(light, 256.0f);
        }
        for (int i = 0; i < kq_bench_paths; i++) {
            kq_tpath *path = kq_path_new();
            kq_path_setname(path, ("path" + std::to_string(i)).c_str());
            for (int k = 0; k < 4; k++) {
                // A key is inserted before it is set, since both calls address it by index. Key 3
                // of path 5 gets 300, 0, 5 and then 0, 3072, 0.
                kq_path_insertkey(path, k);
                kq_path_setkey(path, k, k * 100.0f, 0.0f, i * 1.0f, 0, k * 1024, 0);
            }
            kq_base_insertpath(level, path);
        }
        for (int i = 0; i < kq_bench_pathfinds; i++) {
            kq_tpathfind *pathfind = kq_pathfind_new();
            kq_pathfind_setname(pathfind, ("pathfind" + std::to_string(i)).c_str());
            for (int n = 0; n < 3; n++) {
                kq_pathfind_insertnode(pathfind);
                kq_pathfind_setnodepos(pathfind, n, n * 50.0f, 0.0f, 0.0f);
            }
            // The links name nodes by index, so the three nodes are made first. They form a chain,
            // 0 to 1 to 2.
            kq_pathfind_linknode(pathfind, 0, 1, 16.0f);
            kq_pathfind_linknode(pathfind, 1, 2, 16.0f);
            kq_base_insertpathfind(level, pathfind);
        }
        for (int i = 0; i < kq_bench_boxes; i++) {
            kq_teventbox *box = kq_eventbox_new();
            kq_eventbox_setname(box, ("box" + std::to_string(i)).c_str());
            kq_eventbox_setsize(box, 10.0f, 20.0f, 30.0f);
            kq_base_inserteventbox(level, box);
        }
        // Written once here so that the import has a file to read even when the export benchmark
        // is filtered out.
        kq_baseed_exportlevel(level);
    }
    ~kq_benchlevel()
    {
        // Undone in the reverse order of the constructor: the level goes while the heap still
        // stands, and the heap goes last.
        kq_base_free(level);
        kq_file_kill("kq_baseedleveltext_bench.cfg");
        kq_driver_sethooks(nullptr);
        kq_scratchbuffer_uninstall();
        kq_lowmem_reset();
    }
};

kq_benchlevel &bench()
{
    // Built on the first call, which both benchmarks make before their timed loop, so the setup is
    // not in the figures.
    static kq_benchlevel b;
    return b;
}

void setbytes(benchmark::State &state)
{
    // Call it after the loop, when the iteration count is final. One size serves for every pass
    // because the level's content stays the same.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            kq_file_getsize("kq_baseedleveltext_bench.cfg"));
}

void BM_leveltext_export(benchmark::State &state)
{
    kq_benchlevel &b = bench();
    for (auto _ : state)
        kq_baseed_exportlevel(b.level);
    setbytes(state);
}
BENCHMARK(BM_leveltext_export)->Unit(benchmark::kMillisecond);

void BM_leveltext_import(benchmark::State &state)
{
    kq_benchlevel &b = bench();
    for (auto _ : state)
        kq_baseed_importlevel(b.level);
    setbytes(state);
}
BENCHMARK(BM_leveltext_import)->Unit(benchmark::kMillisecond);

} // namespace
