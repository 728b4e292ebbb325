// The compiler front end against Lua 5.4 loading the same program: a
// generated source of 100000 lines (moves, arithmetic, comments and colon
// pairs over registers), compiled from memory into a class, against
// luaL_loadbuffer of the equivalent chunk. ns_per_line is per source line.
#include <benchmark/benchmark.h>

#include <string>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "kq_file.h"
#include "kq_lowmem.h"
#include "kq_sys.h"
#include "kq_zov.h"
#include "kq_zovcompile.h"

namespace {

constexpr int nblines = 100000;
constexpr const char *sourcename = "bench.zov";

// Line n of both programs; the same eight statement forms in turn.
void addline(int n, std::string &zov, std::string &lua)
{
    std::string a = std::to_string(n % 8 + 1);
    std::string b = std::to_string((n + 3) % 8 + 1);
    std::string k = std::to_string(n % 1000);
    switch (n % 8) {
    case 0:
        zov += "mov $d" + a + "," + k + "\n";
        lua += "d" + a + " = " + k + "\n";
        break;
    case 1:
        zov += "add $d" + a + ",$d" + b + "\n";
        lua += "d" + a + " = d" + a + " + d" + b + "\n";
        break;
    case 2:
        zov += "sub $d" + a + "," + k + " ; take some away\n";
        lua += "d" + a + " = d" + a + " - " + k + " -- take some away\n";
        break;
    case 3:
        zov += "mul $d" + a + ",3 : xor $d" + b + ",$d" + a + "\n";
        lua += "d" + a + " = d" + a + " * 3 d" + b + " = d" + b + " ~ d" + a + "\n";
        break;
    case 4:
        zov += "mov $f" + a + ",2.5\n";
        lua += "f" + a + " = 2.5\n";
        break;
    case 5:
        zov += "add $f" + a + ",$f" + b + "\n";
        lua += "f" + a + " = f" + a + " + f" + b + "\n";
        break;
    case 6:
        zov += "sal $d" + a + ",2\n";
        lua += "d" + a + " = d" + a + " << 2\n";
        break;
    default:
        zov += "  neg $d" + a + "\n";
        lua += "  d" + a + " = -d" + a + "\n";
        break;
    }
}

struct kq_tbenchsource {
    std::string zov;
    std::string lua;
    kq_tbenchsource()
    {
        lua = "local d1, d2, d3, d4, d5, d6, d7, d8 = 0, 0, 0, 0, 0, 0, 0, 0\n"
              "local f1, f2, f3, f4, f5, f6, f7, f8 = 0, 0, 0, 0, 0, 0, 0, 0\n";
        for (int n = 0; n < nblines; n++)
            addline(n, zov, lua);
    }
};

const kq_tbenchsource &source()
{
    static const kq_tbenchsource s;
    return s;
}

// At debug level 1 (the program's default) the compile also keeps line
// information.
void zovcompile(benchmark::State &state, int debugmode)
{
    const std::string &text = source().zov;
    kq_sys_setdebugmode(debugmode);
    kq_lowmem_init(512u << 20);
    kq_zov_install();
    kq_filememory_directinstall(sourcename, text.data(), static_cast<int>(text.size()));
    long instructions = 0;
    // A fresh heap fills its region the first time blocks reach into it:
    // one compile before the timed ones keeps that one-off out of them.
    if (kq_tzov *warm = kq_zov_compile(sourcename); warm != nullptr)
        kq_zov_free(warm);
    for (auto _ : state) {
        kq_tzov *cls = kq_zov_compile(sourcename);
        if (cls == nullptr) {
            state.SkipWithError("compile failed");
            break;
        }
        instructions = cls->nbinstruction;
        kq_zov_free(cls);
    }
    kq_filememory_uninstall(sourcename);
    kq_zov_install();
    kq_lowmem_reset();
    state.counters["instructions"] = static_cast<double>(instructions);
    state.counters["ns_per_line"] = benchmark::Counter(static_cast<double>(state.iterations() * nblines),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ZovCompile100kLines(benchmark::State &state)
{
    zovcompile(state, 0);
}

void BM_ZovCompile100kLinesDebug1(benchmark::State &state)
{
    zovcompile(state, 1);
}

void BM_LuaLoadBuffer100kLines(benchmark::State &state)
{
    const std::string &text = source().lua;
    lua_State *L = luaL_newstate();
    // Warmed as the compile is.
    if (luaL_loadbuffer(L, text.data(), text.size(), "bench") == 0)
        lua_pop(L, 1);
    for (auto _ : state) {
        if (luaL_loadbuffer(L, text.data(), text.size(), "bench") != 0) {
            state.SkipWithError(lua_tostring(L, -1));
            break;
        }
        lua_pop(L, 1);
    }
    lua_close(L);
    state.counters["ns_per_line"] = benchmark::Counter(static_cast<double>(state.iterations() * nblines),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK(BM_ZovCompile100kLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZovCompile100kLinesDebug1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaLoadBuffer100kLines)->Unit(benchmark::kMillisecond);
