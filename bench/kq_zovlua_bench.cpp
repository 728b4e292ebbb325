// Six small programs compiled from Zov source and run, against the same
// programs in Lua 5.4: a loop summing 1 to 10^7, a recursive fib(27)
// through a declared script function, 10^5 lines of 100 characters each
// built by appending one character at a time (the strings' header in Zov,
// ".." in Lua), an insertion sort of 3000 integers in an array, 10^6 calls
// of a three-argument function and a sieve of Eratosthenes to 10^6. Each
// pair must agree on its result before it is timed; one timed run of each,
// zov_ms, lua_ms and their ratio as counters, and the geometric mean of the
// ratios as the counter of the last benchmark.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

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
    const char *name;
    const char *zov;
    const char *lua;
    bool text = false; // the Zov result includes the text left in $a0's buffer
};

constexpr kq_tbenchpair kq_bench_sum = {
    "sum",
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
    "fib",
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
    "lines",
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
    "return s, line\n",
    true};

// 3000 pseudo-random integers (a 31-bit congruential sequence, modulo
// 100000) in the int array the host passes in $a0, sorted by insertion;
// the result is a checksum of the sorted cells with their positions.
constexpr kq_tbenchpair kq_bench_sort = {
    "sort",
    "dim s,long\n"
    "dim buf,void\n"
    "dim x,int\n"
    "dim i,int\n"
    "dim j,int\n"
    "dim o,int\n"
    "dim v,int\n"
    "dim key,int\n"
    "mov buf,$a0\n"
    "mov x,12345\n"
    "for(i,0,<,3000,1)\n"
    "mul x,1103515245\n"
    "add x,12345\n"
    "and x,2147483647\n"
    "v = x\n"
    "mod v,100000\n"
    "o = i * 4\n"
    "pokeint buf,o,v\n"
    "next\n"
    "for(i,1,<,3000,1)\n"
    "o = i * 4\n"
    "key = peekint(buf,o)\n"
    "j = i - 1\n"
    "label shift\n"
    "if(j,<,0)\n"
    "goto const::place\n"
    "endif\n"
    "o = j * 4\n"
    "v = peekint(buf,o)\n"
    "if(v,<=,key)\n"
    "goto const::place\n"
    "endif\n"
    "add o,4\n"
    "pokeint buf,o,v\n"
    "sub j,1\n"
    "goto shift\n"
    "label place\n"
    "o = j * 4\n"
    "add o,4\n"
    "pokeint buf,o,key\n"
    "next\n"
    "mov s,0\n"
    "for(i,0,<,3000,1)\n"
    "o = i * 4\n"
    "v = peekint(buf,o)\n"
    "v = v * i\n"
    "add s,v\n"
    "next\n",
    "local a, x = {}, 12345\n"
    "for i = 0, 2999 do\n"
    "  x = (x * 1103515245 + 12345) & 0x7fffffff\n"
    "  a[i] = x % 100000\n"
    "end\n"
    "for i = 1, 2999 do\n"
    "  local key, j = a[i], i - 1\n"
    "  while j >= 0 and a[j] > key do a[j + 1] = a[j]; j = j - 1 end\n"
    "  a[j + 1] = key\n"
    "end\n"
    "local s = 0\n"
    "for i = 0, 2999 do s = s + a[i] * i end\n"
    "return s, ''\n"};

constexpr kq_tbenchpair kq_bench_calls = {
    "calls",
    "declarefunction int,f3,int,a,int,b,int,c\n"
    "dim s,int\n"
    "dim i,int\n"
    "mov s,0\n"
    "for(i,0,<,1000000,1)\n"
    "s = f3(s,i,3)\n"
    "next\n"
    "end(0)\n"
    "function f3,a,b,c\n"
    "dim r,int\n"
    "r = b * c\n"
    "r = r + a\n"
    "mod r,1000003\n"
    "return r\n"
    "endfunction\n",
    "local function f3(a, b, c) return (a + b * c) % 1000003 end\n"
    "local s = 0\n"
    "for i = 0, 999999 do s = f3(s, i, 3) end\n"
    "return s, ''\n"};

// The flags are bytes of the buffer the host passes in $a0; the result is
// the count of primes.
constexpr kq_tbenchpair kq_bench_sieve = {
    "sieve",
    "dim s,int\n"
    "dim buf,void\n"
    "dim i,int\n"
    "dim j,int\n"
    "dim k,int\n"
    "dim v,int\n"
    "mov buf,$a0\n"
    "for(i,0,<=,1000000,1)\n"
    "pokeint8 buf,i,1\n"
    "next\n"
    "mov s,0\n"
    "for(i,2,<=,1000000,1)\n"
    "v = peekuint8(buf,i)\n"
    "if(v,!=,0)\n"
    "add s,1\n"
    "if(i,<=,1000)\n"
    "k = i * i\n"
    "for(j,k,<=,1000000,i)\n"
    "pokeint8 buf,j,0\n"
    "next\n"
    "endif\n"
    "endif\n"
    "next\n",
    "local n, p, s = 1000000, {}, 0\n"
    "for i = 0, n do p[i] = true end\n"
    "for i = 2, n do\n"
    "  if p[i] then\n"
    "    s = s + 1\n"
    "    if i <= 1000 then\n"
    "      for j = i * i, n, i do p[j] = false end\n"
    "    end\n"
    "  end\n"
    "end\n"
    "return s, ''\n"};

// The ratios of the pairs run so far, for their geometric mean.
std::vector<double> kq_bench_ratios;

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

// The buffer a program finds in $a0: a line, an array or the sieve's flags.
constexpr size_t kq_bench_buffersize = 1u << 20 | 512;

kq_tbenchresult runzov(kq_tzov *cls, bool text, double &ms)
{
    std::vector<char> buffer(kq_bench_buffersize, 0);
    auto t0 = std::chrono::steady_clock::now();
    kq_zov_execute(cls, 0, 0, 0.0f, buffer.data());
    ms = milliseconds(std::chrono::steady_clock::now() - t0);
    kq_tbenchresult r;
    int v = kq_stringarray_getstringindexcase(ptr_tzovcontainer.variablenames, "undefinedclass::s");
    if (v >= 0)
        r.value = kq_zov_getindexedvariabletype(v) == kq_zov_typelong ? kq_zov_getvariablelong(v)
                                                                      : kq_zov_getvariableint(v);
    if (text)
        r.text = buffer.data();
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
    // KQ_ZOVLUA_LISTING=<folder> writes each program's listing there.
    if (const char *folder = std::getenv("KQ_ZOVLUA_LISTING"); folder != nullptr && cls != nullptr)
        kq_zov_disassembletofile(cls, (std::string(folder) + "/" + pair.name + ".txt").c_str());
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
    } else if (agreed = runzov(cls, pair.text, zovms); !(agreed == runlua(L, chunk, luams))) {
        state.SkipWithError("the Zov and Lua results differ");
    } else {
        for (auto _ : state) {
            benchmark::DoNotOptimize(runzov(cls, pair.text, zovms));
            benchmark::DoNotOptimize(runlua(L, chunk, luams));
        }
        state.counters["result"] = static_cast<double>(agreed.value);
        state.counters["zov_ms"] = zovms;
        state.counters["lua_ms"] = luams;
        state.counters["zov_per_lua"] = luams > 0 ? zovms / luams : 0;
        if (luams > 0 && zovms > 0)
            kq_bench_ratios.push_back(zovms / luams);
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

void BM_ZovLuaSort(benchmark::State &state)
{
    runpair(state, kq_bench_sort);
}

void BM_ZovLuaCalls(benchmark::State &state)
{
    runpair(state, kq_bench_calls);
}

void BM_ZovLuaSieve(benchmark::State &state)
{
    runpair(state, kq_bench_sieve);
}

// The geometric mean of the ratios of the pairs that ran before it.
void BM_ZovLuaGeometricMean(benchmark::State &state)
{
    for (auto _ : state) {
    }
    double logs = 0;
    for (double r : kq_bench_ratios)
        logs += std::log(r);
    state.counters["pairs"] = static_cast<double>(kq_bench_ratios.size());
    state.counters["zov_per_lua"] = kq_bench_ratios.empty() ? 0 : std::exp(logs / kq_bench_ratios.size());
}

} // namespace

BENCHMARK(BM_ZovLuaSumLoop)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ZovLuaFib27)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ZovLuaBuildLines)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ZovLuaSort)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ZovLuaCalls)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ZovLuaSieve)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ZovLuaGeometricMean)->Iterations(1);
