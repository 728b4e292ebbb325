// Small reads through the file layer: 10^6 reads of 4 bytes from a disk
// file with the start-up read-ahead window, without it, and through stdio.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "kq_file.h"
#include "kq_lowmem.h"
#include "kq_sys.h"

namespace {

// Each iteration opens one generated file, reads it as a million integers that are added up, and
// closes it, so the cost of open and close is spread over all the reads. The file is built on the
// first request for its path and then shared by the file layer runs and the stdio run. The file
// layer runs differ only in the cache size they pass, and they set up and reset the heap around
// the timed loop.
constexpr int nbread = 1000000;
constexpr int valuesize = 4;
constexpr int filesize = nbread * valuesize;

const std::string &benchfile()
{
    // The lambda runs once per process, on the first call; later calls return the stored path. A
    // TMPDIR that is set but empty is treated like an unset one.
    static const std::string path = [] {
        const char *tmp = std::getenv("TMPDIR");
        std::string p = std::string(tmp != nullptr && tmp[0] != 0 ? tmp : "/tmp") + "/kq_file_bench.bin";
        if (FILE *f = std::fopen(p.c_str(), "wb")) {
            std::string block(65536, 'k');
            // 4000000 bytes make 61 full blocks and a last one of 2304, so the final write is cut
            // to what is left.
            for (int left = filesize; left > 0; left -= 65536)
                std::fwrite(block.data(), 1, static_cast<size_t>(left < 65536 ? left : 65536), f);
            std::fclose(f);
        }
        return p;
    }();
    return path;
}

void smallreads(benchmark::State &state, int cache)
{
    kq_sys_setdebugmode(0);
    kq_lowmem_init(16u << 20);
    kq_file_setcachesize(cache);
    const std::string &path = benchfile();
    for (auto _ : state) {
        int h = -1;
        kq_file_open(path.c_str(), &h, 1);
        int value = 0;
        int sum = 0;
        for (int i = 0; i < nbread; i++) {
            kq_file_readint(h, &value);
            sum += value;
        }
        benchmark::DoNotOptimize(sum);
        kq_file_close(h);
    }
    kq_file_setcachesize(0);
    kq_lowmem_reset();
    state.SetItemsProcessed(state.iterations() * nbread);
    state.SetBytesProcessed(state.iterations() * filesize);
}

void BM_FileReadCache8192(benchmark::State &state)
{
    smallreads(state, kq_file_startupcachesize);
}

void BM_FileReadNoCache(benchmark::State &state)
{
    smallreads(state, 0);
}

void BM_StdioRead(benchmark::State &state)
{
    const std::string &path = benchfile();
    for (auto _ : state) {
        FILE *f = std::fopen(path.c_str(), "rb");
        int value = 0;
        int sum = 0;
        for (int i = 0; i < nbread; i++) {
            // fread counts whole items here, so 1 means all four bytes arrived and value is fresh.
            if (std::fread(&value, valuesize, 1, f) == 1)
                sum += value;
        }
        benchmark::DoNotOptimize(sum);
        std::fclose(f);
    }
    state.SetItemsProcessed(state.iterations() * nbread);
    state.SetBytesProcessed(state.iterations() * filesize);
}

} // namespace

BENCHMARK(BM_FileReadCache8192)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileReadNoCache)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdioRead)->Unit(benchmark::kMillisecond);
