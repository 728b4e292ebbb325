// The game package of a large game: Generate dsk over 1000 files of 200
// KiB (200 MiB), beside tar's plain and gzip archives of the same tree,
// and the package attached to a player beside cat. One run each: the work
// is all disk, and a second run would only read the page cache.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kq_benchfile.h"
#include "kq_filevirtual.h"
#include "kq_str.h"
#include "kq_texteditor.h"
#include "kq_tolvenarexec.h"

namespace fs = std::filesystem;

namespace {

constexpr int kq_bench_files = 1000;
constexpr int kq_bench_filesize = 200 * 1024;

// The tree in a directory of the bench's own, made once; current.
const fs::path &kq_bench_tree()
{
    static const fs::path root = [] {
        const char *tmp = std::getenv("TMPDIR");
        fs::path r = fs::path(tmp != nullptr ? tmp : "/tmp") / "kq_tolvenarexec_bench";
        fs::remove_all(r);
        fs::create_directories(r / "tree");
        std::vector<char> bytes(kq_bench_filesize);
        for (int f = 0; f < kq_bench_files; f++) {
            // Text-like: runs a packer can shorten, not one byte repeated.
            for (int i = 0; i < kq_bench_filesize; i++)
                bytes[i] = static_cast<char>('a' + (i * 7 + f + i / 61) % 23);
            std::ofstream(r / "tree" / ("f" + std::to_string(f) + ".dat"), std::ios::binary)
                .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        }
        std::ofstream(r / "player", std::ios::binary) << std::string(4 << 20, 'p');
        // 800 MB once every archive is written: gone with the process.
        std::atexit([] {
            std::error_code ignored;
            fs::current_path(fs::temp_directory_path(), ignored);
            const char *t = std::getenv("TMPDIR");
            fs::remove_all(fs::path(t != nullptr ? t : "/tmp") / "kq_tolvenarexec_bench", ignored);
        });
        return r;
    }();
    fs::current_path(root);
    return root;
}

void kq_bench_shell(benchmark::State &state, const char *command)
{
    kq_bench_tree();
    for (auto _ : state)
        if (std::system(command) != 0)
            state.SkipWithError(command);
}

void BM_generatedsk(benchmark::State &state)
{
    kq_bench_tree();
    kq_benchfilesession session(64u << 20, 0, 0);
    kq_ttolvenarexec *exec = kq_tolvenar_execnew();
    kq_winbox_texteditordeleteallline(exec->filelist);
    kq_winbox_texteditorappendline(exec->filelist, "dir(\"tree\",\"tree\",0,0)");
    kq_str_copy(exec->packagefile, "game.dsk");
    for (auto _ : state)
        kq_tolvenar_execgeneratedsk(exec);
    state.SetBytesProcessed(static_cast<int64_t>(kq_bench_files) * kq_bench_filesize);
    kq_tolvenar_execfree(exec);
}

void BM_tarcf(benchmark::State &state)
{
    kq_bench_shell(state, "tar cf game.tar tree");
}

void BM_tarczf(benchmark::State &state)
{
    kq_bench_shell(state, "tar czf game.tgz tree");
}

void BM_attach(benchmark::State &state)
{
    kq_bench_tree();
    kq_benchfilesession session(64u << 20, 0, 0);
    for (auto _ : state) {
        kq_file_copy("player", "game_linuxx64");
        kq_filevirtual_attach("game.dsk", "game_linuxx64");
    }
}

void BM_cat(benchmark::State &state)
{
    kq_bench_shell(state, "cat player game.dsk > game_cat");
}

} // namespace

BENCHMARK(BM_generatedsk)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_tarcf)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_tarczf)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_attach)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_cat)->Iterations(1)->Unit(benchmark::kMillisecond);
