// The texture editor's Import all of 500 world textures of 512 x 512 from
// TGA files in a directory (each file read, merged into its texture in
// place and the material checked), against kq_bitmap_loadall of the same
// files alone. The files go under TMPDIR (a memory file system keeps the
// disk out of the figures). Figures are MB/s of the files.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "kq_base.h"
#include "kq_baseedtexture.h"
#include "kq_bitmap.h"
#include "kq_driver.h"
#include "kq_lowmem.h"
#include "kq_material3d.h"
#include "kq_scratchbuffer.h"
#include "kq_world3d.h"

namespace {

constexpr int kq_bench_textures = 500;
constexpr int kq_bench_side = 512;

int quiet(void *, const char *)
{
    return 0;
}

std::string name(int i)
{
    return "texture" + std::to_string(i);
}

// The level, its world's textures and their files, made once.
struct kq_benchtextures {
    kq_tbase *level = nullptr;
    kq_tdriverhooks hooks{};
    std::filesystem::path dir, saved;
    long bytes = 0;
    kq_benchtextures()
    {
        kq_lowmem_init(1u << 30);
        kq_scratchbuffer_install();
        hooks.printconsol = quiet;
        kq_driver_sethooks(&hooks);
        const char *tmp = std::getenv("TMPDIR");
        dir = std::filesystem::path(tmp != nullptr ? tmp : "/tmp") / "kq_baseedasset_bench";
        std::filesystem::create_directories(dir);
        saved = std::filesystem::current_path();
        std::filesystem::current_path(dir);
        level = kq_base_new();
        kq_base_insertworld3d(level, kq_world3d_new("w"));
        kq_tworld3d *world = kq_base_getworld3d(level);
        for (int i = 0; i < kq_bench_textures; i++) {
            kq_tbitmap *picture = kq_bitmap_create(name(i).c_str(), kq_bench_side, kq_bench_side, 24);
            kq_bitmap_drawbox(picture, 0, 0, kq_bench_side, kq_bench_side, 255, i % 256, 128, 255 - i % 256, 0, 255,
                              255, 255, 255);
            kq_bitmap_drawbox(picture, i % 400, 64, 100, 100, 255, 20, 200, 40, 0, 255, 255, 255, 255);
            kq_bitmap_saveall(picture, (name(i) + ".tga").c_str());
            bytes += static_cast<long>(std::filesystem::file_size(name(i) + ".tga"));
            kq_tmaterial3d *m = kq_material3d_new();
            m->bitmap = picture;
            kq_world3d_insertmaterial3d(world, m);
            kq_world3d_deletematerial3d(world, m);
        }
    }
    ~kq_benchtextures()
    {
        kq_base_free(level);
        std::filesystem::current_path(saved);
        std::filesystem::remove_all(dir);
    }
};

kq_benchtextures &textures()
{
    static kq_benchtextures t;
    return t;
}

void BM_baseed_textureimportall(benchmark::State &state)
{
    kq_benchtextures &t = textures();
    for (auto _ : state)
        kq_baseed_textureimport(t.level, ".tga");
    state.SetBytesProcessed(state.iterations() * t.bytes);
}

void BM_bitmap_loadall(benchmark::State &state)
{
    kq_benchtextures &t = textures();
    for (auto _ : state)
        for (int i = 0; i < kq_bench_textures; i++)
            kq_bitmap_free(kq_bitmap_loadall((name(i) + ".tga").c_str()));
    state.SetBytesProcessed(state.iterations() * t.bytes);
}

} // namespace

BENCHMARK(BM_baseed_textureimportall)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_bitmap_loadall)->Unit(benchmark::kMillisecond)->MinTime(2.0);

BENCHMARK_MAIN();
