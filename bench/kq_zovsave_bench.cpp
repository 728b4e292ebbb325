// Class files of one class of 100000 instructions (moves and arithmetic on
// its globals, a label every 1000 instructions): kq_zov_save to a disk file
// and kq_zov_load (with the reference pass) then kq_zov_free, against plain
// writes and reads of the same bytes through the file layer.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "kq_file.h"
#include "kq_lowmem.h"
#include "kq_mem.h"
#include "kq_scratchbuffer.h"
#include "kq_sys.h"
#include "kq_testzovclass.h"
#include "kq_zov.h"
#include "kq_zovcompile.h"

namespace {

// Measures what the class format costs over bare file access. Each benchmark function runs setup()
// first, then takes either a fresh class from build() or the cached stream from bytes(), works on
// its own temporary file and deletes it after the timed loop. The first call of bytes() itself
// builds and saves a class, so it too must come after setup(). The load benchmark and both raw
// ones therefore handle one identical stream.
constexpr int nbinstruction = 100000;
constexpr int idend = 11;
constexpr int idmov = 20;
constexpr int idadd = 27;
constexpr int idmul = 29;

void setup()
{
    kq_sys_setdebugmode(0);
    kq_lowmem_init(512u << 20);
    kq_scratchbuffer_install();
    kq_zov_install();
}

// The loop adds 99999 instructions and the closing end makes 100000, the count the load benchmark
// checks. The kind follows n % 3: n = 3 gives a mov with operands v and 3, while n = 1000 gives an
// add and also the label l1000.
kq_tzov *build()
{
    kq_ttestzovclass s;
    s.name = "big";
    s.variables = {{"big::v", 0, 0}, {"big::w", 0, 1}, {"big::f", 1, 1}};
    for (int n = 0; n < nbinstruction - 1; n++) {
        if (n % 1000 == 0)
            s.labels.push_back({"l" + std::to_string(n), n});
        switch (n % 3) {
        case 0:
            s.code.push_back({idmov, {"v", std::to_string(n % 1000)}});
            break;
        case 1:
            s.code.push_back({idadd, {"v", "w"}});
            break;
        default:
            s.code.push_back({idmul, {"f", "1.5"}});
            break;
        }
    }
    s.code.push_back({idend, {"0"}});
    kq_tzov *cls = kq_testzov_build(s);
    kq_zov_compilesetallreference();
    return cls;
}

void freeall()
{
    // Ends only because each free lowers the class count, which is read again on every turn.
    while (kq_zov_getnbclass() > 0)
        kq_zov_free(kq_zov_getindexedclass(kq_zov_getnbclass() - 1));
}

// The bytes kq_zov_save writes for the class.
const std::vector<uint8_t> &bytes()
{
    // Runs once per process, on the first call, so repeated runs of a benchmark function reuse the
    // result. Index 0 is the class just built only while no other class is loaded.
    static const std::vector<uint8_t> b = [] {
        build();
        std::string path = kq_testzov_tmp("kq_zovsave_bench_bytes.zox");
        kq_zov_save(kq_zov_getindexedclass(0), path.c_str());
        freeall();
        void *p = nullptr;
        int n = kq_file_load(path.c_str(), &p);
        // The vector takes its own copy, so the loaded block can be released right after.
        std::vector<uint8_t> r(static_cast<uint8_t *>(p), static_cast<uint8_t *>(p) + n);
        kq_mem_dealloc(p);
        kq_file_kill(path.c_str());
        return r;
    }();
    return b;
}

void BM_ZovSave100kInstructions(benchmark::State &state)
{
    setup();
    kq_tzov *cls = build();
    std::string path = kq_testzov_tmp("kq_zovsave_bench.zox");
    for (auto _ : state)
        if (kq_zov_save(cls, path.c_str()) != 0) {
            // SkipWithError does not leave the loop by itself, hence the break.
            state.SkipWithError("save failed");
            break;
        }
    // Must be read before the file is deleted.
    state.counters["bytes"] = static_cast<double>(kq_file_getsize(path.c_str()));
    kq_file_kill(path.c_str());
    freeall();
}

void BM_RawWriteSameBytes(benchmark::State &state)
{
    setup();
    const std::vector<uint8_t> &b = bytes();
    std::string path = kq_testzov_tmp("kq_zovsave_bench_raw.zox");
    for (auto _ : state)
        kq_file_save(path.c_str(), b.data(), static_cast<int>(b.size()));
    state.counters["bytes"] = static_cast<double>(b.size());
    kq_file_kill(path.c_str());
}

void BM_ZovLoad100kInstructionsThenFree(benchmark::State &state)
{
    setup();
    const std::vector<uint8_t> &b = bytes();
    std::string path = kq_testzov_tmp("kq_zovsave_bench_load.zox");
    kq_file_save(path.c_str(), b.data(), static_cast<int>(b.size()));
    using clock = std::chrono::steady_clock;
    // The benchmark's own time covers load and free together; this sums the load alone, in
    // milliseconds.
    double load = 0.0;
    for (auto _ : state) {
        auto t0 = clock::now();
        kq_tzov *cls = kq_zov_load(path.c_str());
        load += std::chrono::duration<double, std::milli>(clock::now() - t0).count();
        // The null test comes first because the count is read through cls.
        if (cls == nullptr || cls->nbinstruction != nbinstruction) {
            state.SkipWithError("load failed");
            break;
        }
        kq_zov_free(cls);
    }
    // Avoids a division by zero when no iteration was completed.
    double n = state.iterations() > 0 ? static_cast<double>(state.iterations()) : 1.0;
    state.counters["load_ms"] = load / n;
    state.counters["bytes"] = static_cast<double>(b.size());
    kq_file_kill(path.c_str());
}

void BM_RawReadSameBytes(benchmark::State &state)
{
    setup();
    const std::vector<uint8_t> &b = bytes();
    std::string path = kq_testzov_tmp("kq_zovsave_bench_read.zox");
    kq_file_save(path.c_str(), b.data(), static_cast<int>(b.size()));
    for (auto _ : state) {
        void *p = nullptr;
        int n = kq_file_load(path.c_str(), &p);
        benchmark::DoNotOptimize(n);
        // Released on every turn, so memory use does not grow with the iteration count.
        kq_mem_dealloc(p);
    }
    state.counters["bytes"] = static_cast<double>(b.size());
    kq_file_kill(path.c_str());
}

} // namespace

BENCHMARK(BM_ZovSave100kInstructions)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawWriteSameBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZovLoad100kInstructionsThenFree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawReadSameBytes)->Unit(benchmark::kMillisecond);
