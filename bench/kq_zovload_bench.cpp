// Class files against Lua 5.4 binary chunks: a linked file of 50 classes
// of 2000 instructions each (moves and arithmetic on their own globals,
// a label each and references to the class before), loaded and resolved,
// then released class by class; against lua_load of 50 chunks saved by
// lua_dump from equivalent sources, then lua_close. Each iteration also
// reads the file's bytes plainly through the same file layer (raw_ms), so
// load_ratio is the load against a raw read of the same bytes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "kq_file.h"
#include "kq_lowmem.h"
#include "kq_mem.h"
#include "kq_scratchbuffer.h"
#include "kq_sys.h"
#include "kq_testzovclass.h"
#include "kq_zov.h"
#include "kq_zovcompile.h"

namespace {

// The built file, the link count checked after a load and the size of the loaded array all rest on
// this number.
constexpr int nbclass = 50;
constexpr int nbinstruction = 2000;
constexpr const char *filename = "bench.zox";
// These numbers go unchanged into the first field of each code entry, with the operands beside
// them as text.
constexpr int idnop = 1;
constexpr int idend = 11;
constexpr int idmov = 20;
constexpr int idadd = 27;
constexpr int idmul = 29;

// A class's own name and the next class's reference to it both come from here, so they always
// match: classname(3) gives "c3".
std::string classname(int c)
{
    return "c" + std::to_string(c);
}

// Instruction n of class c in both languages.
void addinstruction(int c, int n, kq_ttestzovclass &zov, std::string &lua)
{
    // Only the moves use k, which wraps at 1000: n = 1004 gives "v = 4".
    std::string k = std::to_string(n % 1000);
    switch (n % 4) {
    case 0:
        zov.code.push_back({idmov, {"v", k}});
        lua += "v = " + k + "\n";
        break;
    case 1:
        zov.code.push_back({idadd, {"v", "w"}});
        lua += "v = v + w\n";
        break;
    case 2:
        zov.code.push_back({idmul, {"f", "1.5"}});
        lua += "f = f * 1.5\n";
        break;
    default:
        // Since 100 is a multiple of 4, each n ending in 03 lands in this branch: 3, 103, up to
        // 1903, so 20 references per class. Class 0 has no class before it and takes the plain add
        // instead.
        if (n % 100 == 3 && c > 0) {
            zov.code.push_back({idnop, {classname(c - 1) + "::start"}});
            lua += "w = w + 1\n";
        } else {
            zov.code.push_back({idadd, {"w", "3"}});
            lua += "w = w + 3\n";
        }
        break;
    }
}

// Standard containers keep both forms outside the kq heap, so they stay valid when a later
// benchmark initialises that heap again.
struct kq_tbenchfiles {
    std::vector<uint8_t> zox;
    std::vector<std::string> chunks;
};

// lua_dump may hand over a chunk in several pieces, so each is appended; returning 0 tells it to
// go on.
int dumpwriter(lua_State *, const void *p, size_t n, void *out)
{
    static_cast<std::string *>(out)->append(static_cast<const char *>(p), n);
    return 0;
}

// Built on the first call and shared by both benchmarks afterwards. That first call builds, links
// and saves real classes, so the heap and the Zov container must be set up before it.
const kq_tbenchfiles &files()
{
    static const kq_tbenchfiles f = [] {
        kq_tbenchfiles r;
        std::vector<kq_tzov *> classes;
        lua_State *L = luaL_newstate();
        for (int c = 0; c < nbclass; c++) {
            kq_ttestzovclass zov;
            zov.name = classname(c);
            zov.labels = {{"start", 0}};
            // The last numbers match the starting values of the Lua locals: 0, 1 and 1.
            zov.variables = {{zov.name + "::v", 0, 0}, {zov.name + "::w", 0, 1}, {zov.name + "::f", 1, 1}};
            std::string lua = "local v, w, f = 0, 1, 1.0\n";
            // One short of nbinstruction, as the closing instruction below makes up the 2000.
            for (int n = 0; n < nbinstruction - 1; n++)
                addinstruction(c, n, zov, lua);
            zov.code.push_back({idend, {"0"}});
            classes.push_back(kq_testzov_build(zov));
            std::string chunk;
            luaL_loadbuffer(L, lua.data(), lua.size(), zov.name.c_str());
            // The final 1 strips debug information from the chunk.
            lua_dump(L, dumpwriter, &chunk, 1);
            lua_pop(L, 1);
            r.chunks.push_back(chunk);
        }
        lua_close(L);
        // Runs once all classes exist, because their code names labels in other classes.
        kq_zov_compilesetallreference();
        std::string path = kq_testzov_tmp("kq_zovload_bench.zox");
        kq_testzov_save(path.c_str(), classes);
        // Empties the container from its last index down, so that the timed load does not meet
        // these classes already there.
        while (kq_zov_getnbclass() > 0)
            kq_zov_free(kq_zov_getindexedclass(kq_zov_getnbclass() - 1));
        void *bytes = nullptr;
        int n = kq_file_load(path.c_str(), &bytes);
        // The bytes are copied out, after which both the loaded block and the temporary file can
        // go.
        r.zox.assign(static_cast<uint8_t *>(bytes), static_cast<uint8_t *>(bytes) + n);
        kq_mem_dealloc(bytes);
        kq_file_kill(path.c_str());
        return r;
    }();
    return f;
}

// The argument is the debug level: 0, and 1, the program's default.
void BM_ZovLoad50ClassesThenFree(benchmark::State &state)
{
    kq_sys_setdebugmode(static_cast<int>(state.range(0)));
    kq_lowmem_init(512u << 20);
    kq_scratchbuffer_install();
    kq_zov_install();
    const kq_tbenchfiles &f = files();
    // The installed bytes belong to the static result of files(), which outlives the uninstall
    // below.
    kq_filememory_directinstall(filename, f.zox.data(), static_cast<int>(f.zox.size()));
    using clock = std::chrono::steady_clock;
    double load = 0.0, release = 0.0, raw = 0.0;
    std::vector<uint8_t> copy(f.zox.size());
    for (auto _ : state) {
        // The raw read is timed with its open and close. It also counts in the iteration's own
        // time, but not in load_ms or free_ms.
        auto r0 = clock::now();
        int handle = 0;
        kq_file_open(filename, &handle, 1);
        int got = kq_file_read(handle, copy.data(), static_cast<int>(copy.size()));
        kq_file_close(handle);
        benchmark::DoNotOptimize(copy.data());
        raw += std::chrono::duration<double, std::milli>(clock::now() - r0).count();
        if (got != static_cast<int>(copy.size())) {
            state.SkipWithError("raw read failed");
            break;
        }
        auto t0 = clock::now();
        kq_tzov *first = kq_zov_load(filename);
        auto t1 = clock::now();
        load += std::chrono::duration<double, std::milli>(t1 - t0).count();
        // The link count must be exact, since the array below has room for nbclass pointers.
        if (first == nullptr || kq_zov_getnblink(first) != nbclass) {
            state.SkipWithError("load failed");
            break;
        }
        // Links are read through first, so all pointers are gathered before any class is freed.
        // This gathering counts as release time, which starts at t1.
        kq_tzov *loaded[nbclass];
        for (int c = 0; c < nbclass; c++)
            loaded[c] = kq_zov_getlink(first, c);
        for (kq_tzov *cls : loaded)
            kq_zov_free(cls);
        release += std::chrono::duration<double, std::milli>(clock::now() - t1).count();
    }
    kq_filememory_uninstall(filename);
    kq_zov_install();
    kq_sys_setdebugmode(0);
    state.counters["bytes"] = static_cast<double>(f.zox.size());
    // With no finished iteration the divisor becomes 1, which avoids a division by zero.
    double n = state.iterations() > 0 ? static_cast<double>(state.iterations()) : 1.0;
    state.counters["load_ms"] = load / n;
    state.counters["free_ms"] = release / n;
    state.counters["raw_ms"] = raw / n;
    // Both totals cover the same iterations, so no averaging is needed: 30 ms of loads over 2 ms
    // of reads gives 15.
    state.counters["load_ratio"] = raw > 0.0 ? load / raw : 0.0;
}

struct kq_tbenchreader {
    const std::string *chunk;
    bool done;
};

// Hands over the whole chunk on the first call; the null and zero size on the next one tell
// lua_load that the input has ended.
const char *chunkreader(lua_State *, void *data, size_t *size)
{
    auto *r = static_cast<kq_tbenchreader *>(data);
    if (r->done) {
        *size = 0;
        return nullptr;
    }
    r->done = true;
    *size = r->chunk->size();
    return r->chunk->data();
}

void BM_LuaLoad50DumpedChunksThenClose(benchmark::State &state)
{
    // Lua needs none of this setup, but files() does when this benchmark is the first to call it.
    kq_sys_setdebugmode(0);
    kq_lowmem_init(512u << 20);
    kq_scratchbuffer_install();
    kq_zov_install();
    const kq_tbenchfiles &f = files();
    size_t bytes = 0;
    for (const std::string &c : f.chunks)
        bytes += c.size();
    for (auto _ : state) {
        // A fresh state per iteration puts its creation and closing inside the measured time.
        lua_State *L = luaL_newstate();
        for (const std::string &c : f.chunks) {
            kq_tbenchreader r{&c, false};
            // Mode "b" accepts binary chunks only, so source text would be refused rather than
            // compiled.
            if (lua_load(L, chunkreader, &r, "chunk", "b") != 0) {
                state.SkipWithError(lua_tostring(L, -1));
                break;
            }
        }
        lua_close(L);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}

} // namespace

BENCHMARK(BM_ZovLoad50ClassesThenFree)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaLoad50DumpedChunksThenClose)->Unit(benchmark::kMillisecond);
