// The file selector's name lists over a directory of 10 000 files: the
// listing with its sort (kq_winbox_getfile) against std::filesystem with
// std::sort, and the sort alone over the names in the host's order, the
// toolkit's insertion sort (kq_xarray_sort) against its replacement.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kq_file.h"
#include "kq_str.h"
#include "kq_tolvenar.h"
#include "kq_winbox.h"
#include "kq_winboxfileselect.h"
#include "kq_winboxselect.h"
#include "kq_xarray.h"
#include "kq_teststart.h"

namespace fs = std::filesystem;

namespace {

// Measures how long a sorted file list takes, first as a whole listing and then as the sort alone.
// The directory is built on first use and made current, because the toolkit's listing is given
// only an extension. The two listings include building and freeing their lists in the time; the
// two sorts work on a fresh unsorted copy each time and leave copying and freeing out.
constexpr int kq_bench_files = 10000;

// The toolkit installed and the directory made once; the directory is current.
fs::path kq_bench_directory()
{
    static fs::path dir = [] {
        kq_teststartmodules(64 * 1024 * 1024, 0);
        kq_tolvenar_installwinbox();
        const char *tmp = std::getenv("TMPDIR");
        fs::path d = fs::path(tmp != nullptr && tmp[0] != 0 ? tmp : "/tmp") / "kq_winboxfileselect_bench";
        // Clears what an earlier run left, so that the directory holds just the files made below.
        fs::remove_all(d);
        fs::create_directories(d);
        // Mixed case, so that the sort folds letters.
        for (int i = 0; i < kq_bench_files; i++) {
            // 7919 shares no factor with 10000, so the numbers are a shuffle of 0 to 9999 without
            // repeats: i = 1 gives level7919_1.zov, i = 3 gives Level3757_3.zov. The largest
            // product, about 79 million, fits an int.
            std::string name = (i % 3 == 0 ? "Level" : "level") + std::to_string((i * 7919) % kq_bench_files);
            std::ofstream(d / (name + "_" + std::to_string(i) + ".zov")) << 'x';
        }
        kq_file_setcurrentdirectory((d.string() + "/").c_str());
        return d;
    }();
    return dir;
}

bool kq_bench_ready(benchmark::State &state)
{
    kq_bench_directory();
    // The directory call above also installs the toolkit; a null logo is taken as a failed
    // install.
    if (ptr_twinbox.logo == nullptr) {
        state.SkipWithError("toolkit not installed");
        return false;
    }
    return true;
}

void listing_getfile(benchmark::State &state)
{
    if (!kq_bench_ready(state))
        return;
    for (auto _ : state) {
        kq_txarray *names = kq_winbox_getfile("zov");
        benchmark::DoNotOptimize(names);
        // Freed inside the timed loop, as the vector of the peer is destroyed inside its own.
        kq_xarray_free(names);
    }
}
BENCHMARK(listing_getfile)->Unit(benchmark::kMillisecond);

void listing_filesystem(benchmark::State &state)
{
    const fs::path dir = kq_bench_directory();
    for (auto _ : state) {
        std::vector<std::string> names;
        for (const fs::directory_entry &e : fs::directory_iterator(dir))
            if (!e.is_directory() && e.path().extension() == ".zov")
                names.push_back(e.path().filename().string());
        // Orders with the toolkit's own case comparison, so the difference in time does not come
        // from another ordering rule.
        std::sort(names.begin(), names.end(),
                  [](const std::string &a, const std::string &b) { return kq_str_cmpcase(a.c_str(), b.c_str()) < 0; });
        benchmark::DoNotOptimize(names.data());
    }
}
BENCHMARK(listing_filesystem)->Unit(benchmark::kMillisecond);

// The names as the host lists them, before any sort.
kq_txarray *kq_bench_hostorder()
{
    kq_txarray *names = kq_xarray_newarray(kq_winbox_filenamesize);
    char name[kq_winbox_filenamesize];
    // An empty name ends the listing. Each name is copied into a new cell, because the buffer is
    // overwritten by the next one.
    for (kq_file_getfirstfile(name); name[0] != 0; kq_file_getnextfile(name))
        kq_str_copy(static_cast<char *>(kq_xarray_insertcellend(names)), name);
    kq_file_closegetfile();
    return names;
}

int kq_bench_compare(const void *a, const void *b, void *)
{
    // Adapts the typed comparison to the sort's untyped callback; the third argument is the
    // caller's context, passed as null and unused.
    return kq_winbox_sortfileselect(static_cast<const char *>(a), static_cast<const char *>(b));
}

// The choice is made at compile time, so the timed part holds one sort call and no branch.
template <bool Insertion> void sort(benchmark::State &state)
{
    if (!kq_bench_ready(state))
        return;
    kq_txarray *host = kq_bench_hostorder();
    char scratch[kq_winbox_filenamesize];
    for (auto _ : state) {
        state.PauseTiming();
        // Every pass needs the unsorted order again: an insertion sort over names already in order
        // would take about one comparison per name and show a far better time.
        kq_txarray *names = kq_xarray_copy(host);
        state.ResumeTiming();
        if constexpr (Insertion)
            kq_xarray_sort(names, kq_bench_compare, scratch, nullptr);
        else
            kq_winbox_sortfilenames(names);
        benchmark::DoNotOptimize(kq_xarray_getcell(names, 0, 0));
        state.PauseTiming();
        kq_xarray_free(names);
        state.ResumeTiming();
    }
    // Reports how many names were really sorted, to be checked against the 10000 files made.
    state.counters["names"] = kq_xarray_getnbcell(host);
    kq_xarray_free(host);
}
void sort_insertion(benchmark::State &state)
{
    sort<true>(state);
}
void sort_replacement(benchmark::State &state)
{
    sort<false>(state);
}
BENCHMARK(sort_insertion)->Unit(benchmark::kMillisecond);
BENCHMARK(sort_replacement)->Unit(benchmark::kMillisecond);

} // namespace
