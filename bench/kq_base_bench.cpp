// Level files: loading a level of 1000 actors (each with a property sheet)
// and eight bundles, with every bundle unpacked, saved at pack level 0
// (bundles and key streams stored as they are, about 18.5 MB on disk), at
// level 3 and at the program's default level 6 (the best of the levels for
// each block; about 5.5 MB each; the argument is the pack level),
// against two peers in the same run: a plain fread of the file,
// and that read with every block the load unpacks (the bundles, the
// sheets' key streams, the packed names) unpacked from the read buffer by
// the same unpacker, and nothing else of the load; a third peer keeps what
// it unpacks, each block after the other, as the level does, where the
// second unpacks every block into the same buffer. Figures are MB/s of the
// file's size. Each round's release (the level's free, the read buffer's)
// is left out of the timing; the level's is shown as free_ms.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kq_actor.h"
#include "kq_base.h"
#include "kq_benchfile.h"
#include "kq_crunch.h"
#include "kq_field.h"
#include "kq_file.h"
#include "kq_lowmem.h"
#include "kq_mem.h"
#include "kq_scratchbuffer.h"
#include "kq_stream.h"
#include "kq_sys.h"

namespace {

constexpr unsigned heapbytes = 1u << 30;
constexpr double mega = 1024.0 * 1024.0;
constexpr int actors = 1000;
constexpr int keys = 40;
constexpr int bundles = 8;
constexpr int bundlesize = 1 << 20;
constexpr int packlevels[] = {0, 3, 6};

struct block {
    size_t offset;
    int packed;
    int size;
    int level;
};

// The file's bytes and the blocks found in them while a load is watched.
const std::vector<uint8_t> *watchedfile = nullptr;
std::vector<block> *watchedblocks = nullptr;
size_t watchedfrom = 0;
bool watchedall = true;

// Each block the load unpacks is at its stored bytes in the file; the
// search goes on from the last one (the load reads in file order) and
// starts again from the front for a block read earlier (the bundles,
// unpacked when asked for).
void watch(const uint8_t *packed, size_t n, int size, int numcrunch)
{
    const std::vector<uint8_t> &file = *watchedfile;
    const void *at = nullptr;
    if (n > 0 && watchedfrom < file.size())
        at = memmem(file.data() + watchedfrom, file.size() - watchedfrom, packed, n);
    if (at == nullptr && n > 0)
        at = memmem(file.data(), file.size(), packed, n);
    if (at == nullptr) {
        watchedall = false;
        return;
    }
    size_t offset = static_cast<size_t>(static_cast<const uint8_t *>(at) - file.data());
    watchedblocks->push_back({offset, static_cast<int>(n), size, numcrunch});
    watchedfrom = offset + n;
}

// One level saved at a pack level, and the blocks one load of it unpacks.
struct levelfile {
    std::string path;
    long filesize = 0;
    std::vector<block> blocks;
    int largest = 0;
    int64_t unpacked = 0;
    bool whole = false;

    levelfile(int packlevel) : path("kq_base_bench" + std::to_string(packlevel) + ".bse")
    {
        kq_sys_setpack(packlevel);
        kq_tbase *level = kq_base_new();
        kq_base_insertmodel(level, "model");
        for (int i = 0; i < actors; i++) {
            std::string name = "actor" + std::to_string(i);
            int a = kq_base_insertactor(level, name.c_str(), 0, float(i), 0.0f, float(i % 37), i, 2 * i, 3 * i);
            kq_tfield *f = kq_field_new();
            for (int k = 0; k < keys; k++)
                kq_field_insertkey(f, ("key" + std::to_string(k)).c_str(), std::to_string(i * k).c_str(), "");
            kq_actor_setfield(kq_base_getindexedactor(level, a), f);
        }
        uint32_t seed = 7;
        for (int b = 0; b < bundles; b++) {
            int index = kq_base_insertbundle(level, ("bundle" + std::to_string(b)).c_str());
            auto *data = static_cast<uint8_t *>(kq_mem_allocdebug(bundlesize, "bench", __LINE__));
            // Half noise, half runs: packs to roughly half.
            for (int k = 0; k < bundlesize; k++) {
                seed = seed * 1103515245u + 12345u;
                data[k] = (k / 64) % 2 == 0 ? static_cast<uint8_t>(seed >> 24) : static_cast<uint8_t>(k / 4096);
            }
            kq_base_setbundledata(level, index, data, bundlesize);
            kq_base_crunchbundle(level, index, packlevel);
        }
        kq_base_save(level, path.c_str());
        kq_base_free(level);
        std::vector<uint8_t> file = readfile();
        filesize = static_cast<long>(file.size());
        // The blocks one load unpacks, as the timed load does.
        watchedfile = &file;
        watchedblocks = &blocks;
        watchedfrom = 0;
        watchedall = true;
        kq_crunch_setunpackwatch(watch);
        kq_tbase *loaded = kq_base_load(path.c_str());
        for (int b = 0; b < kq_base_getnbbundle(loaded); b++)
            kq_base_getbundlepointer(loaded, b);
        kq_crunch_setunpackwatch(nullptr);
        kq_base_free(loaded);
        watchedfile = nullptr;
        watchedblocks = nullptr;
        for (const block &b : blocks) {
            largest = b.size > largest ? b.size : largest;
            unpacked += b.size;
        }
        whole = watchedall;
    }
    ~levelfile()
    {
        std::remove(path.c_str());
    }
    levelfile(const levelfile &) = delete;
    levelfile &operator=(const levelfile &) = delete;

    std::vector<uint8_t> readfile() const
    {
        std::vector<uint8_t> bytes;
        FILE *f = std::fopen(path.c_str(), "rb");
        if (f == nullptr)
            return bytes;
        std::fseek(f, 0, SEEK_END);
        bytes.resize(static_cast<size_t>(std::ftell(f)));
        std::fseek(f, 0, SEEK_SET);
        size_t got = std::fread(bytes.data(), 1, bytes.size(), f);
        bytes.resize(got);
        std::fclose(f);
        return bytes;
    }
};

struct session {
    // The read-ahead window the program's start-up sets.
    kq_benchfilesession files{heapbytes, packlevels[0], kq_file_startupcachesize};
    levelfile levels[3] = {levelfile(packlevels[0]), levelfile(packlevels[1]), levelfile(packlevels[2])};

    levelfile &at(int64_t packlevel)
    {
        return packlevel == packlevels[0] ? levels[0] : packlevel == packlevels[1] ? levels[1] : levels[2];
    }
};

session &shared()
{
    static session s;
    return s;
}

void BM_LoadBase(benchmark::State &state)
{
    levelfile &s = shared().at(state.range(0));
    long loaded = 0;
    double freeing = 0.0;
    for (auto _ : state) {
        kq_tbase *level = kq_base_load(s.path.c_str());
        for (int b = 0; b < kq_base_getnbbundle(level); b++)
            benchmark::DoNotOptimize(kq_base_getbundlepointer(level, b));
        loaded += kq_base_getnbactor(level);
        // The level's release is not its load: timed on its own.
        state.PauseTiming();
        auto from = std::chrono::steady_clock::now();
        kq_base_free(level);
        freeing += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - from).count();
        state.ResumeTiming();
    }
    if (loaded != static_cast<long>(state.iterations()) * actors)
        state.SkipWithError("the level did not load whole");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * s.filesize);
    state.counters["fileMB"] = static_cast<double>(s.filesize) / mega;
    state.counters["free_ms"] = freeing / static_cast<double>(state.iterations());
}

void BM_FreadPeer(benchmark::State &state)
{
    levelfile &s = shared().at(state.range(0));
    for (auto _ : state) {
        std::vector<uint8_t> file = s.readfile();
        if (static_cast<long>(file.size()) != s.filesize)
            state.SkipWithError("the file did not read whole");
        benchmark::DoNotOptimize(file.data());
        state.PauseTiming();
        file = {};
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * s.filesize);
    state.counters["fileMB"] = static_cast<double>(s.filesize) / mega;
}

// Every block unpacked from the read buffer: into one buffer the size of
// the largest, or kept, each after the other in a buffer of them all as the
// level keeps what it unpacks.
void unpackpeer(benchmark::State &state, bool kept)
{
    levelfile &s = shared().at(state.range(0));
    if (!s.whole) {
        state.SkipWithError("a block the load unpacks is not in the file");
        return;
    }
    std::vector<uint8_t> out(static_cast<size_t>(kept ? s.unpacked : s.largest));
    for (auto _ : state) {
        std::vector<uint8_t> file = s.readfile();
        uint8_t *to = out.data();
        for (const block &b : s.blocks) {
            uint8_t *from = file.data() + b.offset;
            to = kept ? to : out.data();
            if (kq_crunch_unpackbounded(&from, file.data() + b.offset + b.packed, &to, b.size, b.level) != 0)
                state.SkipWithError("a block did not unpack");
        }
        if (kept && to != out.data() + s.unpacked)
            state.SkipWithError("the blocks did not fill the buffer of them all");
        benchmark::DoNotOptimize(out.data());
        state.PauseTiming();
        file = {};
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * s.filesize);
    state.counters["fileMB"] = static_cast<double>(s.filesize) / mega;
    state.counters["blocks"] = static_cast<double>(s.blocks.size());
    state.counters["unpackedMB"] = static_cast<double>(s.unpacked) / mega;
}

void BM_FreadUnpackPeer(benchmark::State &state)
{
    unpackpeer(state, false);
}

void BM_FreadUnpackKeptPeer(benchmark::State &state)
{
    unpackpeer(state, true);
}

BENCHMARK(BM_LoadBase)->Arg(0)->Arg(3)->Arg(6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FreadPeer)->Arg(0)->Arg(3)->Arg(6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FreadUnpackPeer)->Arg(0)->Arg(3)->Arg(6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FreadUnpackKeptPeer)->Arg(0)->Arg(3)->Arg(6)->Unit(benchmark::kMillisecond);

} // namespace
