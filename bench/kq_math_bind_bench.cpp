// Two math functions called 10^6 times from a script loop through the
// binding's own thunks: kq_math_getfsin (an int argument, a float result)
// and kq_math_matrixmul (three handles, each tested), against the same
// loops as direct C++ calls and against Lua 5.4 calling a C function that
// does the same. loop_ms is the whole loop; ns_per_call counts it per call.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "kq_benchzov.h"
#include "kq_lowmem.h"
#include "kq_math.h"
#include "kq_math_bind.h"
#include "kq_mem.h"
#include "kq_sys.h"
#include "kq_zov.h"
#include "kq_zovexec.h"

namespace {

using kq_benchzov::num;
using kq_benchzov::row;
using kq_benchzov::seconds;

// Assembles a small script loop instruction by instruction and times it in the interpreter, next
// to a C++ loop and a Lua loop making as many calls. runscript fills the global container's
// variables, lays out the program, runs it and hands back the sum and the time spent. The two
// script rows then repeat the work with plain calls outside the timing and mark the run as failed
// if the results differ. All six rows pass their total seconds and the same call count to one
// report function.
constexpr int loops = 1000000;

// Registers $d0, $f0, $a0, then the counter, the float sum and three
// matrix handles.
constexpr int I0 = 3, S0 = 4, A0 = 5, B0 = 6, O0 = 7;
// One type code per variable, in index order: 0 for integers, 1 for floats, 2 for handles.
// Variable 3 is the counter and has code 0; variables 5 to 7 are the matrices and have code 2. The
// index constants, this table and nbvariable have to change together.
constexpr int types[] = {0, 1, 2, 0, 1, 2, 2, 2};
constexpr int nbvariable = 8;

kq_tzovoperand var(int index)
{
    // Takes the type from the same table that sets the variables, so an operand cannot disagree
    // with its variable.
    return kq_benchzov::variable(index, types[index]);
}

kq_tzovoperand bound(const char *name)
{
    return kq_benchzov::bound(kq_math_getbinding, name);
}

// A slight turn, so that the products stay finite over a million calls.
void turn(kq_tmatrix *a, kq_tmatrix *b)
{
    kq_math_angletomatrixxzy(a, 3, 5, 7);
    kq_math_angletomatrixxzy(b, 11, 13, 17);
}

// The loop of the script calling name with the variables given, run from a
// fresh container (the operands address its variables); the float sum and
// the output matrix are what it leaves.
double runscript(benchmark::State &state, const char *name, std::initializer_list<int> arguments, bool summed,
                 kq_tmatrix *a, kq_tmatrix *b, kq_tmatrix *o, float *sum)
{
    // Cleared memory starts the counter and the sum at zero. This has to come before the program
    // is laid out, because the operands refer to these variables.
    ptr_tzovcontainer.variables =
        static_cast<kq_tzovvariable *>(kq_mem_clearalloc(sizeof(kq_tzovvariable) * nbvariable));
    ptr_tzovcontainer.nbvariable = nbvariable;
    for (int i = 0; i < nbvariable; i++)
        ptr_tzovcontainer.variables[i].type = types[i];
    // All null in the sine run, whose program does not use them.
    ptr_tzovcontainer.variables[A0].value.p = a;
    ptr_tzovcontainer.variables[B0].value.p = b;
    ptr_tzovcontainer.variables[O0].value.p = o;
    kq_zovcontainer_allocstack(256);
    kq_zovcontainer_allocstackdata(256);
    kq_tzov cls{};
    std::vector<kq_tzovinstruction> code;
    std::vector<kq_tzovoperand> block;
    // The function is the first operand and its arguments follow in call order.
    kq_benchzov::instruction call{row("callcfunction"), {bound(name)}};
    for (int v : arguments)
        call.operands.push_back(var(v));
    std::vector<kq_benchzov::instruction> program = {call};
    // Adds variable 1, the float register in which the call leaves its result, to the sum. A call
    // without a result skips this step.
    if (summed)
        program.push_back({row("add"), {var(S0), var(1)}});
    // The counter goes up after the call, so the function sees 0 to 999999. The test then jumps
    // back to label 0, the call, until the counter equals loops, and falls through to ret.
    program.push_back({row("add"), {var(I0), num(1)}});
    program.push_back({row("ifnotequ"), {var(I0), num(loops), num(0, kq_zov_codelabel)}});
    program.push_back({row("ret"), {}});
    kq_benchzov::layout(program, cls, code, block);
    kq_zov_insertcontainer(&cls);
    const double spent = kq_benchzov::runloop(state, cls, I0, S0);
    *sum = ptr_tzovcontainer.variables[S0].value.f;
    // The sum has been copied out by now. The class leaves the container before the variables its
    // operands refer to are freed.
    kq_zov_deletecontainer(&cls);
    kq_mem_dealloc(ptr_tzovcontainer.variables);
    return spent;
}

void BM_ZovGetfsin(benchmark::State &state)
{
    kq_sys_setdebugmode(0);
    kq_lowmem_init(64u << 20);
    kq_zov_install();
    float sum = 0.0f;
    double spent = runscript(state, "kq_math_getfsin", {I0}, true, nullptr, nullptr, nullptr, &sum);
    // Added up in float and in the same order as the script does it. Float sums depend on both, so
    // this is what allows an exact comparison.
    float want = 0.0f;
    for (int i = 0; i < loops; i++)
        want += kq_math_getfsin(i);
    if (sum != want)
        state.SkipWithError("the bound function's results differ from the plain calls");
    kq_zov_install();
    kq_lowmem_reset();
    kq_benchzov::report(state, spent, loops);
}

void BM_DirectGetfsin(benchmark::State &state)
{
    double spent = 0.0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        float s = 0.0f;
        for (int i = 0; i < loops; i++) {
            // Hides the value of i from the compiler, so it cannot work out or merge the calls
            // ahead of time.
            benchmark::DoNotOptimize(i);
            s += kq_math_getfsin(i);
        }
        spent += seconds(t0);
        benchmark::DoNotOptimize(s);
    }
    kq_benchzov::report(state, spent, loops);
}

void BM_ZovMatrixmul(benchmark::State &state)
{
    kq_sys_setdebugmode(0);
    kq_lowmem_init(64u << 20);
    kq_zov_install();
    kq_tmatrix *a = kq_math_matrixnew(), *b = kq_math_matrixnew(), *o = kq_math_matrixnew();
    turn(a, b);
    float sum = 0.0f;
    double spent = runscript(state, "kq_math_matrixmul", {A0, B0, O0}, false, a, b, o, &sum);
    // The inputs do not change during the loop, so one plain call gives the product that the
    // millionth script call should have left.
    kq_tmatrix *want = kq_math_matrixnew();
    kq_math_matrixmul(a, b, want);
    if (kq_math_matrixgetcell(o, 4) != kq_math_matrixgetcell(want, 4))
        state.SkipWithError("the bound product differs from the plain call");
    // The matrices are given back before the heap is reset.
    kq_math_matrixfree(want);
    kq_math_matrixfree(a);
    kq_math_matrixfree(b);
    kq_math_matrixfree(o);
    kq_zov_install();
    kq_lowmem_reset();
    kq_benchzov::report(state, spent, loops);
}

void BM_DirectMatrixmul(benchmark::State &state)
{
    kq_tmatrix a{}, b{}, o{};
    turn(&a, &b);
    double spent = 0.0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < loops; i++) {
            // The compiler has to assume that the matrix may have changed and that the output is
            // read. Otherwise it could move the repeated, identical product out of the loop.
            benchmark::DoNotOptimize(&a);
            kq_math_matrixmul(&a, &b, &o);
            benchmark::ClobberMemory();
        }
        spent += seconds(t0);
    }
    kq_benchzov::report(state, spent, loops);
}

int luagetfsin(lua_State *L)
{
    // Lua numbers are doubles by default, so the script's sum is kept in double here. The return
    // value tells Lua how many results were pushed.
    lua_pushnumber(L, kq_math_getfsin(static_cast<int>(lua_tointeger(L, 1))));
    return 1;
}

int luamatrixmul(lua_State *L)
{
    auto *a = static_cast<kq_tmatrix *>(lua_touserdata(L, 1));
    auto *b = static_cast<kq_tmatrix *>(lua_touserdata(L, 2));
    auto *o = static_cast<kq_tmatrix *>(lua_touserdata(L, 3));
    // lua_touserdata gives null for a value that is not userdata, so these tests match the handle
    // checks in the bound function.
    if (a != nullptr && b != nullptr && o != nullptr)
        kq_math_matrixmul(a, b, o);
    return 0;
}

// The peer: the same loops in Lua, f a C function.
void lualoop(benchmark::State &state, const char *program, void *a, void *b, void *o)
{
    lua_State *L = luaL_newstate();
    luaL_openlibs(L);
    lua_register(L, "fsin", luagetfsin);
    lua_register(L, "matrixmul", luamatrixmul);
    // Light userdata is a bare pointer: Lua neither copies nor frees the matrices, so they must
    // outlive the state. The sine row passes nulls, which its program does not read.
    lua_pushlightuserdata(L, a);
    lua_setglobal(L, "a");
    lua_pushlightuserdata(L, b);
    lua_setglobal(L, "b");
    lua_pushlightuserdata(L, o);
    lua_setglobal(L, "o");
    // Running the chunk just defines calling. On failure the message belongs to the Lua state, so
    // it is passed on before the state is closed.
    if (luaL_dostring(L, program) != 0) {
        state.SkipWithError(lua_tostring(L, -1));
        lua_close(L);
        return;
    }
    double spent = 0.0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        lua_getglobal(L, "calling");
        lua_call(L, 0, 1);
        spent += seconds(t0);
        // Takes off the one result, so the stack does not grow from one iteration to the next.
        lua_pop(L, 1);
    }
    lua_close(L);
    kq_benchzov::report(state, spent, loops);
}

void BM_LuaGetfsin(benchmark::State &state)
{
    // Copying the function into a local saves a global lookup per call. The bound 999999 is
    // written out in the text and has to stay at loops - 1.
    lualoop(state,
            "function calling() local f, s = fsin, 0 for i = 0, 999999 do s = s + f(i) end return s end",
            nullptr, nullptr, nullptr);
}

void BM_LuaMatrixmul(benchmark::State &state)
{
    kq_tmatrix a{}, b{}, o{};
    turn(&a, &b);
    lualoop(state,
            "function calling() local f, x, y, z = matrixmul, a, b, o for i = 0, 999999 do f(x, y, z) end "
            "return 0 end",
            &a, &b, &o);
}

} // namespace

BENCHMARK(BM_ZovGetfsin)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectGetfsin)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaGetfsin)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZovMatrixmul)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectMatrixmul)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaMatrixmul)->Unit(benchmark::kMillisecond);
