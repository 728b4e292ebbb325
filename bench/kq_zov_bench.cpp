// The interpreter's loop against Lua 5.4 running the same loops: a counted
// add/ifnotequ loop, a gosub recursion and a peekint/pokeint pass over an
// int buffer. ns_per_instruction is per Zov instruction executed. Beside
// them, phase 0 of the language, sound, mixer and video headers: a one-line
// "import all" compile with that module's import alone, next to the same
// compile with the strings' header (one run each, in ms).
#include <benchmark/benchmark.h>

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
#include "kq_mem.h"
#include "kq_plugin.h"
#include "kq_scratchbuffer.h"
#include "kq_sound_bind.h"
#include "kq_soundmixer_bind.h"
#include "kq_str_bind.h"
#include "kq_sys.h"
#include "kq_videostream_bind.h"
#include "kq_zov.h"
#include "kq_zov_bind.h"
#include "kq_zovcompile.h"
#include "kq_zovexec.h"
#include "kq_zovsource.h"
#include "kq_benchzov.h"

namespace {

using kq_benchzov::num;
using kq_benchzov::row;

// Runs small hand-built programs through the interpreter and the same work through Lua, then times
// compiles with one module's import. Each interpreter benchmark builds its fixture first, since
// operands hold addresses inside the variable array the fixture allocates; the program is then
// laid out and executed repeatedly. The executed-instruction counter is cleared before each run
// and summed after it. These three sizes set the work per run and must agree with the numbers
// written in the Lua sources.
constexpr int loops = 10000000;
constexpr int depth = 1000;
constexpr int cells = 1024;

// Registers $d0, $f0, $a0, then i0, i1, l0.
constexpr int D0 = 0, I0 = 3, I1 = 4, L0 = 5;
// The type of each variable, in the order of the indexes above; the fixture and the operands both
// read it, so a new register needs an entry here and a higher count.
constexpr int types[] = {0, 1, 2, 0, 0, 2};
constexpr int nbvariable = 6;

// A variable operand carries the index as its kind, the type in i and the address of the value in
// l. It is valid only while a fixture is alive, because the address points into that fixture's
// variable array.
kq_tzovoperand var(int index)
{
    kq_tzovoperand op{};
    op.kind = index;
    op.i = types[index];
    op.l = reinterpret_cast<long>(&ptr_tzovcontainer.variables[index].value);
    return op;
}

// One class as the compiler lays it out: instructions and one operand block.
struct kq_tbenchzov {
    kq_tzov cls{};
    std::vector<kq_tzovinstruction> code;
    std::vector<kq_tzovoperand> block;

    // The variables first: the program's operands point at them.
    kq_tbenchzov()
    {
        // The order matters: the heap must exist before the variables are allocated from it, and
        // the variables before a program can point at them.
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
        kq_zov_insertcontainer(&cls);
    }
    void load(const std::vector<kq_benchzov::instruction> &program)
    {
        // The code and the operand block are members, so they live as long as the class laid out
        // over them.
        kq_benchzov::layout(program, cls, code, block);
    }
    ~kq_tbenchzov()
    {
        // Undoes the setup from the inside out: the class leaves the container, the variables are
        // freed, the container is installed afresh, and the heap goes last.
        kq_zov_deletecontainer(&cls);
        kq_mem_dealloc(ptr_tzovcontainer.variables);
        kq_zov_install();
        kq_lowmem_reset();
    }
    kq_uzovvar &value(int index) { return ptr_tzovcontainer.variables[index].value; }
};

void report(benchmark::State &state, long instructions, long iterations)
{
    // The flags turn the count into time divided by count, in seconds: 1 s for 500 million
    // instructions is 2e-9, which the console prints as 2n.
    state.counters["ns_per_instruction"] =
        benchmark::Counter(static_cast<double>(instructions), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["ns_per_iteration"] =
        benchmark::Counter(static_cast<double>(iterations), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

kq_tzovoperand label(int index)
{
    // A jump target is the instruction's position in the program, from 0, so inserting an
    // instruction means renumbering the labels after it.
    kq_tzovoperand op = num(index);
    op.kind = kq_zov_codelabel;
    return op;
}

void BM_ZovAddLoop(benchmark::State &state)
{
    kq_tbenchzov z;
    // Adds 1 to i0 and jumps back to instruction 0 until i0 equals 10000000, so each pass of the
    // loop is two instructions.
    z.load({{row("add"), {var(I0), num(1)}},
                    {row("ifnotequ"), {var(I0), num(loops), label(0)}},
                    {row("ret"), {}}});
    long instructions = 0;
    for (auto _ : state) {
        // The program does not clear i0 itself. Left at the limit from the last run, the first add
        // would step past it and the equality test would not stop the loop.
        z.value(I0).i = 0;
        kq_zov_resetnbexecutedinstruction();
        kq_zov_execute(&z.cls, 0, 0, 0.0f, nullptr);
        instructions += kq_zov_getnbexecutedinstruction();
        benchmark::DoNotOptimize(z.value(I0).i);
    }
    report(state, instructions, state.iterations() * static_cast<long>(loops));
}

void BM_ZovGosubRecursion(benchmark::State &state)
{
    kq_tbenchzov z;
    // Instruction 3 is the routine: at i0 = 0 it jumps to the ret at 6, else it subtracts 1 and
    // calls itself. With a depth of 2 it is entered with 2, 1 and 0, then the three rets unwind to
    // instruction 2, which ends the run. Here that makes 1001 nested gosubs.
    z.load({{row("mov"), {var(I0), num(depth)}},
                    {row("gosub"), {label(3)}},
                    {row("ret"), {}},
                    {row("ifequ"), {var(I0), num(0), label(6)}},
                    {row("sub"), {var(I0), num(1)}},
                    {row("gosub"), {label(3)}},
                    {row("ret"), {}}});
    long instructions = 0;
    for (auto _ : state) {
        kq_zov_resetnbexecutedinstruction();
        kq_zov_execute(&z.cls, 0, 0, 0.0f, nullptr);
        instructions += kq_zov_getnbexecutedinstruction();
    }
    report(state, instructions, state.iterations() * static_cast<long>(depth));
}

void BM_ZovPeekPokeLoop(benchmark::State &state)
{
    std::vector<int> buffer(cells, 0);
    kq_tbenchzov z;
    // i1 is a byte offset, so it steps by 4 and stops at 1024 * 4 = 4096, after the last cell at
    // 4092. The value read is expected in $d0, where the add raises it before it is written back.
    z.load({{row("mov"), {var(I1), num(0)}},
                    {row("peekint"), {var(L0), var(I1)}},
                    {row("add"), {var(D0), num(1)}},
                    {row("pokeint"), {var(L0), var(I1), var(D0)}},
                    {row("add"), {var(I1), num(4)}},
                    {row("ifnotequ"), {var(I1), num(cells * 4), label(1)}},
                    {row("ret"), {}}});
    // Set once, as the program never writes l0. The buffer is declared before the fixture and so
    // is destroyed after it.
    z.value(L0).p = buffer.data();
    long instructions = 0;
    for (auto _ : state) {
        kq_zov_resetnbexecutedinstruction();
        kq_zov_execute(&z.cls, 0, 0, 0.0f, &buffer);
        instructions += kq_zov_getnbexecutedinstruction();
    }
    benchmark::DoNotOptimize(buffer[cells - 1]);
    report(state, instructions, state.iterations() * static_cast<long>(cells));
}

// The peer: the same loops as Lua functions, called once per iteration.
void lualoop(benchmark::State &state, const char *source, long perrun)
{
    lua_State *L = luaL_newstate();
    luaL_openlibs(L);
    // Runs the chunk once to define the global run; tables and local functions made there stay
    // alive through it.
    if (luaL_dostring(L, source) != 0) {
        // The message belongs to the Lua state, so it is handed over before the state is closed.
        state.SkipWithError(lua_tostring(L, -1));
        lua_close(L);
        return;
    }
    for (auto _ : state) {
        // The call takes the function off the stack, so it is fetched again each time; asking for
        // no results drops any return value and keeps the stack level.
        lua_getglobal(L, "run");
        lua_call(L, 0, 0);
    }
    lua_close(L);
    state.counters["ns_per_iteration"] = benchmark::Counter(static_cast<double>(state.iterations() * perrun),
                                                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_LuaAddLoop(benchmark::State &state)
{
    lualoop(state, "function run() local i = 0 while i ~= 10000000 do i = i + 1 end return i end", loops);
}

void BM_LuaRecursion(benchmark::State &state)
{
    // The inner call has no return before it, so it is not a tail call and each level keeps its
    // own frame, as a gosub does.
    lualoop(state,
            "local function f(n) if n == 0 then return end f(n - 1) end "
            "function run() f(1000) end",
            depth);
}

void BM_LuaPeekPokeLoop(benchmark::State &state)
{
    // The table is built when the chunk loads, outside the timing; only the pass over its 1024
    // cells is measured.
    lualoop(state,
            "local t = {} for i = 1, 1024 do t[i] = 0 end "
            "function run() for i = 1, 1024 do t[i] = t[i] + 1 end end",
            cells);
}

// "import all" and one line, compiled with one module's import callback.
void importonce(benchmark::State &state, int (*ginstall)())
{
    // The source is the same for every module, so a difference between two results comes from the
    // import callback.
    kq_benchzov::compile(state, "import all\nmov $d1,1\n", ginstall);
}

void BM_ZovImportAllStrings(benchmark::State &state)
{
    importonce(state, kq_str_ginstall);
}

void BM_ZovHeaderPhase0Language(benchmark::State &state)
{
    importonce(state, kq_zov_ginstall);
}

void BM_ZovHeaderPhase0Sound(benchmark::State &state)
{
    importonce(state, kq_sound_ginstall);
}

void BM_ZovHeaderPhase0Mixer(benchmark::State &state)
{
    importonce(state, kq_soundmixer_ginstall);
}

void BM_ZovHeaderPhase0Video(benchmark::State &state)
{
    importonce(state, kq_videostream_ginstall);
}

} // namespace

// The compiles are fixed at a single iteration, while the loops further down let the library
// choose how many they need for a steady time.
BENCHMARK(BM_ZovImportAllStrings)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ZovHeaderPhase0Language)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ZovHeaderPhase0Sound)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ZovHeaderPhase0Mixer)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ZovHeaderPhase0Video)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ZovAddLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaAddLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZovGosubRecursion)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LuaRecursion)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ZovPeekPokeLoop)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LuaPeekPokeLoop)->Unit(benchmark::kMicrosecond);
