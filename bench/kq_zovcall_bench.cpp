// The cost of a native call from a script: a loop calling a no-op int thunk
// through callcfunction, less the same loop without the call, against Lua
// 5.4 calling a C function in a loop, less its bare loop. calls_per_s and
// ns_per_call count the calls alone.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "kq_lowmem.h"
#include "kq_mem.h"
#include "kq_sys.h"
#include "kq_zov.h"
#include "kq_zovexec.h"
#include "kq_benchzov.h"

namespace {

using kq_benchzov::num;
using kq_benchzov::row;

constexpr int loops = 1000000;

// Registers $d0, $f0, $a0, then i0.
constexpr int I0 = 3;
constexpr int types[] = {0, 1, 2, 0};
constexpr int nbvariable = 4;

kq_tzovoperand var(int index)
{
    kq_tzovoperand op{};
    op.kind = index;
    op.i = types[index];
    op.l = reinterpret_cast<long>(&ptr_tzovcontainer.variables[index].value);
    return op;
}

int noop()
{
    return 0;
}

kq_tzovoperand thunk()
{
    kq_tzovoperand op{};
    op.kind = kq_zov_codenative;
    op.i = kq_zov_resultint;
    op.l = reinterpret_cast<long>(noop);
    return op;
}

// One class as the compiler lays it out: instructions and one operand block.
struct kq_tbenchprogram {
    kq_tzov cls{};
    std::vector<kq_tzovinstruction> code;
    std::vector<kq_tzovoperand> block;

    void load(const std::vector<kq_benchzov::instruction> &program)
    {
        kq_benchzov::layout(program, cls, code, block);
        kq_zov_insertcontainer(&cls);
    }
};

struct kq_tbenchzov {
    kq_tbenchzov()
    {
        kq_sys_setdebugmode(0);
        kq_lowmem_init(64u << 20);
        kq_zov_install();
        ptr_tzovcontainer.variables =
            static_cast<kq_tzovvariable *>(kq_mem_clearalloc(sizeof(kq_tzovvariable) * nbvariable));
        ptr_tzovcontainer.nbvariable = nbvariable;
        for (int i = 0; i < nbvariable; i++)
            ptr_tzovcontainer.variables[i].type = types[i];
        kq_zovcontainer_allocstack(256);
        kq_zovcontainer_allocstackdata(256);
    }
    ~kq_tbenchzov()
    {
        kq_mem_dealloc(ptr_tzovcontainer.variables);
        kq_zov_install();
        kq_lowmem_reset();
    }
};

double seconds(std::chrono::steady_clock::time_point from)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

// Calls per second and nanoseconds per call from the two loops' times.
void report(benchmark::State &state, double withcall, double bare)
{
    double calls = static_cast<double>(state.iterations()) * loops;
    double spent = withcall - bare;
    state.counters["calls_per_s"] = spent > 0.0 ? calls / spent : 0.0;
    state.counters["ns_per_call"] = spent * 1e9 / calls;
}

void BM_ZovNativeCall(benchmark::State &state)
{
    kq_tbenchzov z;
    kq_tbenchprogram calling, bare;
    calling.load({{row("callcfunction"), {thunk()}},
                  {row("add"), {var(I0), num(1)}},
                  {row("ifnotequ"), {var(I0), num(loops), num(0, kq_zov_codelabel)}},
                  {row("ret"), {}}});
    bare.load({{row("add"), {var(I0), num(1)}},
               {row("ifnotequ"), {var(I0), num(loops), num(0, kq_zov_codelabel)}},
               {row("ret"), {}}});
    double withcall = 0.0, without = 0.0;
    for (auto _ : state) {
        ptr_tzovcontainer.variables[I0].value.i = 0;
        auto t0 = std::chrono::steady_clock::now();
        kq_zov_execute(&calling.cls, 0, 0, 0.0f, nullptr);
        withcall += seconds(t0);
        ptr_tzovcontainer.variables[I0].value.i = 0;
        auto t1 = std::chrono::steady_clock::now();
        kq_zov_execute(&bare.cls, 0, 0, 0.0f, nullptr);
        without += seconds(t1);
        benchmark::DoNotOptimize(ptr_tzovcontainer.variables[I0].value.i);
    }
    kq_zov_deletecontainer(&calling.cls);
    kq_zov_deletecontainer(&bare.cls);
    report(state, withcall, without);
}

int luanoop(lua_State *)
{
    return 0;
}

// The peer: the same two loops in Lua, f a C function.
void BM_LuaNativeCall(benchmark::State &state)
{
    lua_State *L = luaL_newstate();
    luaL_openlibs(L);
    lua_register(L, "f", luanoop);
    if (luaL_dostring(L, "function calling() local f = f for i = 1, 1000000 do f() end end "
                         "function bare() for i = 1, 1000000 do end end") != 0) {
        state.SkipWithError(lua_tostring(L, -1));
        lua_close(L);
        return;
    }
    double withcall = 0.0, without = 0.0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        lua_getglobal(L, "calling");
        lua_call(L, 0, 0);
        withcall += seconds(t0);
        auto t1 = std::chrono::steady_clock::now();
        lua_getglobal(L, "bare");
        lua_call(L, 0, 0);
        without += seconds(t1);
    }
    lua_close(L);
    report(state, withcall, without);
}

} // namespace

BENCHMARK(BM_ZovNativeCall)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaNativeCall)->Unit(benchmark::kMillisecond);
