// A bound native function called 10^6 times from a script loop: the
// binding's own thunk of "kq_sys_fixed16add" (two int arguments fetched by
// position, an int result) through callcfunction, against the same loop in
// Lua 5.4 calling a C function of two arguments that returns their sum.
// loop_ms is the whole loop; ns_per_call counts it per call.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "kq_benchzov.h"
#include "kq_lowmem.h"
#include "kq_mem.h"
#include "kq_sys.h"
#include "kq_sys_bind.h"
#include "kq_zov.h"
#include "kq_zovexec.h"

namespace {

using kq_benchzov::num;
using kq_benchzov::row;
using kq_benchzov::seconds;

constexpr int loops = 1000000;

// Registers $d0, $f0, $a0, then the counter and the sum.
constexpr int I0 = 3, S0 = 4;
constexpr int types[] = {0, 1, 2, 0, 0};
constexpr int nbvariable = 5;

kq_tzovoperand var(int index)
{
    return kq_benchzov::variable(index, types[index]);
}

kq_tzovoperand bound(const char *name)
{
    return kq_benchzov::bound(kq_sys_getbinding, name);
}

void BM_ZovBoundCall(benchmark::State &state)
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
    kq_tzov cls{};
    std::vector<kq_tzovinstruction> code;
    std::vector<kq_tzovoperand> block;
    kq_benchzov::layout({{row("callcfunction"), {bound("kq_sys_fixed16add"), var(I0), num(7)}},
                         {row("add"), {var(S0), var(0)}},
                         {row("add"), {var(I0), num(1)}},
                         {row("ifnotequ"), {var(I0), num(loops), num(0, kq_zov_codelabel)}},
                         {row("ret"), {}}},
                        cls, code, block);
    kq_zov_insertcontainer(&cls);
    const double spent = kq_benchzov::runloop(state, cls, I0, S0);
    uint32_t want = 0;
    for (int i = 0; i < loops; i++)
        want += static_cast<uint32_t>(kq_sys_fixed16add(i, 7));
    if (ptr_tzovcontainer.variables[S0].value.i != static_cast<int>(want))
        state.SkipWithError("the bound function's results differ from the plain calls");
    kq_zov_deletecontainer(&cls);
    kq_mem_dealloc(ptr_tzovcontainer.variables);
    kq_zov_install();
    kq_lowmem_reset();
    kq_benchzov::report(state, spent, loops);
}

int luaadd(lua_State *L)
{
    lua_pushinteger(L, lua_tointeger(L, 1) + lua_tointeger(L, 2));
    return 1;
}

// The peer: the same loop in Lua, f a C function of two arguments.
void BM_LuaBoundCall(benchmark::State &state)
{
    lua_State *L = luaL_newstate();
    luaL_openlibs(L);
    lua_register(L, "f", luaadd);
    if (luaL_dostring(L, "function calling() local f, s = f, 0 for i = 0, 999999 do s = s + f(i, 7) end "
                         "return s end") != 0) {
        state.SkipWithError(lua_tostring(L, -1));
        lua_close(L);
        return;
    }
    double spent = 0.0;
    long long sum = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        lua_getglobal(L, "calling");
        lua_call(L, 0, 1);
        spent += seconds(t0);
        sum = lua_tointeger(L, -1);
        lua_pop(L, 1);
    }
    benchmark::DoNotOptimize(sum);
    lua_close(L);
    kq_benchzov::report(state, spent, loops);
}

} // namespace

BENCHMARK(BM_ZovBoundCall)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaBoundCall)->Unit(benchmark::kMillisecond);
