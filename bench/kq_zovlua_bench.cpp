// Three small programs compiled from Zov source and run, against the same
// programs in Lua 5.4: a loop summing 1 to 10^7, a recursive fib(27)
// through a declared script function, and 10^5 lines of 100 characters
// each built by appending one character at a time (the strings' header in
// Zov, ".." in Lua). Each pair must agree on its result before it is timed;
// one timed run of each, zov_ms, lua_ms and their ratio as counters.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "kq_file.h"
#include "kq_lowmem.h"
#include "kq_plugin.h"
#include "kq_scratchbuffer.h"
#include "kq_str_bind.h"
#include "kq_stringarray.h"
#include "kq_sys.h"
#include "kq_zov.h"
#include "kq_zovcompile.h"

namespace {

constexpr const char *sourcename = "bench.zov";

struct kq_tbenchpair {
    const char *zov;
    const char *lua;
};

constexpr kq_tbenchpair kq_bench_sum = {
    "dim s,long\n"
    "dim i,int\n"
    "mov s,0\n"
    "for(i,1,<=,10000000,1)\n"
    "add s,i\n"
    "next\n",
    "local s = 0\n"
    "for i = 1, 10000000 do s = s + i end\n"
    "return s, ''\n"};

constexpr kq_tbenchpair kq_bench_fib = {
    "declarefunction int,fib,int,v\n"
    "dim s,int\n"
    "s = fib(27)\n"
    "end(0)\n"
    "function fib,n\n"
    "dim a,int\n"
    "if(n,<,2)\n"
    "return n\n"
    "endif\n"
    "a = fib(n-1)\n"
    "a = a + fib(n-2)\n"
    "return a\n"
    "endfunction\n",
    "local function fib(n)\n"
    "  if n < 2 then return n end\n"
    "  return fib(n - 1) + fib(n - 2)\n"
    "end\n"
    "return fib(27), ''\n"};

// The line is built in the 512-byte buffer the host passes in $a0.
constexpr kq_tbenchpair kq_bench_lines = {
    "import tolvenarkq.kq_str\n"
    "dim s,int\n"
    "dim buf,void\n"
    "dim i,int\n"
    "dim j,int\n"
    "dim c,int\n"
    "mov buf,$a0\n"
    "mov s,0\n"
    "for(i,0,<,100000,1)\n"
    "kq_str_clear(buf)\n"
    "for(j,0,<,100,1)\n"
    "c = i + j\n"
    "mod c,26\n"
    "add c,97\n"
    "kq_str_appendchar(buf,c)\n"
    "next\n"
    "s = s + kq_str_getsize(buf)\n"
    "next\n",
    "local char = string.char\n"
    "local s, line = 0, ''\n"
    "for i = 0, 99999 do\n"
    "  line = ''\n"
    "  for j = 0, 99 do line = line .. char(97 + (i + j) % 26) end\n"
    "  s = s + #line\n"
    "end\n"
    "return s, line\n"};

// What a run leaves: the variable s and the text built.
struct kq_tbenchresult {
    long value = 0;
    std::string text;
    bool operator==(const kq_tbenchresult &) const = default;
};

double milliseconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

kq_tbenchresult runzov(kq_tzov *cls, double &ms)
{
    char buffer[512] = "";
    auto t0 = std::chrono::steady_clock::now();
    kq_zov_execute(cls, 0, 0, 0.0f, buffer);
    ms = milliseconds(std::chrono::steady_clock::now() - t0);
    kq_tbenchresult r;
    int v = kq_stringarray_getstringindexcase(ptr_tzovcontainer.variablenames, "undefinedclass::s");
    if (v >= 0)
        r.value = kq_zov_getvariablelong(v);
    r.text = buffer;
    return r;
}

kq_tbenchresult runlua(lua_State *L, int chunk, double &ms)
{
    lua_rawgeti(L, LUA_REGISTRYINDEX, chunk);
    auto t0 = std::chrono::steady_clock::now();
    int e = lua_pcall(L, 0, 2, 0);
    ms = milliseconds(std::chrono::steady_clock::now() - t0);
    kq_tbenchresult r;
    if (e == 0) {
        r.value = static_cast<long>(lua_tointeger(L, -2));
        size_t n = 0;
        const char *s = lua_tolstring(L, -1, &n);
        r.text.assign(s != nullptr ? s : "", n);
    }
    lua_settop(L, 0);
    return r;
}

void runpair(benchmark::State &state, const kq_tbenchpair &pair)
{
    kq_sys_setdebugmode(0);
    kq_lowmem_init(64u << 20);
    kq_scratchbuffer_install();
    kq_plugin_install();
    kq_plugin_callbackinsert(kq_zov_importcbname, reinterpret_cast<kq_tpluginfunction>(kq_str_ginstall), 1);
    kq_zov_install();
    kq_filememory_directinstall(sourcename, pair.zov, static_cast<int>(std::strlen(pair.zov)));
    kq_tzov *cls = kq_zov_compile(sourcename);
    lua_State *L = luaL_newstate();
    luaL_openlibs(L);
    int chunk = LUA_NOREF;
    if (luaL_loadstring(L, pair.lua) == 0)
        chunk = luaL_ref(L, LUA_REGISTRYINDEX);

    double zovms = 0;
    double luams = 0;
    kq_tbenchresult agreed;
    if (cls == nullptr || chunk == LUA_NOREF) {
        state.SkipWithError("a program did not compile");
    } else if (agreed = runzov(cls, zovms); !(agreed == runlua(L, chunk, luams))) {
        state.SkipWithError("the Zov and Lua results differ");
    } else {
        for (auto _ : state) {
            benchmark::DoNotOptimize(runzov(cls, zovms));
            benchmark::DoNotOptimize(runlua(L, chunk, luams));
        }
        state.counters["result"] = static_cast<double>(agreed.value);
        state.counters["zov_ms"] = zovms;
        state.counters["lua_ms"] = luams;
        state.counters["zov_per_lua"] = luams > 0 ? zovms / luams : 0;
    }
    lua_close(L);
    if (cls != nullptr)
        kq_zov_free(cls);
    kq_filememory_uninstall(sourcename);
    kq_plugin_uninstall();
    kq_scratchbuffer_uninstall();
    kq_zov_install();
    kq_lowmem_reset();
}

void BM_ZovLuaSumLoop(benchmark::State &state)
{
    runpair(state, kq_bench_sum);
}

void BM_ZovLuaFib27(benchmark::State &state)
{
    runpair(state, kq_bench_fib);
}

void BM_ZovLuaBuildLines(benchmark::State &state)
{
    runpair(state, kq_bench_lines);
}

} // namespace

BENCHMARK(BM_ZovLuaSumLoop)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ZovLuaFib27)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ZovLuaBuildLines)->Unit(benchmark::kMillisecond)->Iterations(1);
