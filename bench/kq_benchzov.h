#ifndef KQ_BENCHZOV_H
#define KQ_BENCHZOV_H

// Script programs for the interpreter benchmarks, laid out as the compiler
// lays out a class.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "kq_file.h"
#include "kq_lowmem.h"
#include "kq_plugin.h"
#include "kq_scratchbuffer.h"
#include "kq_sys.h"
#include "kq_zov.h"
#include "kq_zovcompile.h"
#include "kq_zovexec.h"
#include "kq_zovsource.h"

namespace kq_benchzov {

// Compiles text once per iteration (kq_zov_compile's steps, with the
// declarations counted before the end) in the debug mode given, the n
// import callbacks answering its imports.
inline void compile(benchmark::State &state, const std::string &text, const kq_tpluginfunction *callbacks, int n,
                    int debugmode)
{
    constexpr const char *name = "bench.zov";
    kq_lowmem_init(64u << 20);
    kq_sys_setdebugmode(debugmode);
    kq_scratchbuffer_install();
    kq_plugin_install();
    for (int i = 0; i < n; i++)
        kq_plugin_callbackinsert(kq_zov_importcbname, callbacks[i], 1);
    kq_zov_install();
    kq_filememory_directinstall(name, text.data(), static_cast<int>(text.size()));
    long functions = 0;
    for (auto _ : state) {
        kq_twbtexteditor *doc = kq_zov_loadzov(name, nullptr);
        int ok = doc != nullptr ? kq_zov_precompile(doc) : 0;
        functions = ptr_tzovcontainer.compile.nbfunction;
        kq_tzov *cls = kq_zov_finishprecompilation();
        if (ok == 0 || cls == nullptr) {
            state.SkipWithError("compile failed");
            break;
        }
        kq_zov_free(cls);
    }
    kq_filememory_uninstall(name);
    kq_plugin_uninstall();
    kq_scratchbuffer_uninstall();
    kq_zov_install();
    kq_sys_setdebugmode(0);
    kq_lowmem_reset();
    state.counters["functions"] = static_cast<double>(functions);
}

// One module's import callback answering the imports, outside debug mode.
inline void compile(benchmark::State &state, const std::string &text, int (*ginstall)())
{
    const kq_tpluginfunction callback = reinterpret_cast<kq_tpluginfunction>(ginstall);
    compile(state, text, &callback, 1, 0);
}

inline kq_tzovoperand num(int v, int code = kq_zov_codeint)
{
    kq_tzovoperand op{};
    op.kind = code;
    op.i = v;
    op.f = static_cast<float>(v);
    op.l = v;
    return op;
}

// A float literal.
inline kq_tzovoperand fnum(float v)
{
    kq_tzovoperand op = num(0, kq_zov_codefloat);
    op.f = v;
    op.i = 0;
    op.l = 0;
    return op;
}

inline int row(const char *name)
{
    for (int r = 0; r < kq_zov_nbinstructionrow; r++)
        if (std::strcmp(ptr_tzovcompiler[r].name, name) == 0)
            return r;
    return 0;
}

// Variable index of the class as an operand of the given type.
inline kq_tzovoperand variable(int index, int type)
{
    kq_tzovoperand op{};
    op.kind = index;
    op.i = type;
    op.l = reinterpret_cast<long>(&ptr_tzovcontainer.variables[index].value);
    return op;
}

// The call target as phase 1 binds it: the table row's thunk.
inline kq_tzovoperand bound(const kq_tzovbinding *(*getbinding)(int *count), const char *name)
{
    int n = 0;
    const kq_tzovbinding *table = getbinding(&n);
    kq_tzovoperand op{};
    op.kind = kq_zov_codenative;
    for (int i = 0; i < n; i++)
        if (std::strcmp(table[i].name, name) == 0) {
            op.i = table[i].result;
            op.l = reinterpret_cast<long>(table[i].function);
        }
    return op;
}

inline double seconds(std::chrono::steady_clock::time_point from)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

// The whole loop of `loops` calls in ms and per call in ns.
inline void report(benchmark::State &state, double spent, int loops)
{
    double calls = static_cast<double>(state.iterations()) * loops;
    state.counters["loop_ms"] = spent * 1e3 / static_cast<double>(state.iterations());
    state.counters["ns_per_call"] = spent * 1e9 / calls;
}

// Runs the class from its first instruction once per iteration, its
// counter and sum variables cleared first; the seconds the runs took.
inline double runloop(benchmark::State &state, kq_tzov &cls, int counter, int sum)
{
    double spent = 0.0;
    for (auto _ : state) {
        ptr_tzovcontainer.variables[counter].value.l = 0;
        ptr_tzovcontainer.variables[sum].value.l = 0;
        auto t0 = std::chrono::steady_clock::now();
        kq_zov_execute(&cls, 0, 0, 0.0f, nullptr);
        spent += seconds(t0);
        benchmark::DoNotOptimize(ptr_tzovcontainer.variables[sum].value.l);
    }
    return spent;
}

struct instruction {
    int id;
    std::vector<kq_tzovoperand> operands;
};

// The instructions and one operand block for them; cls points at both.
inline void layout(const std::vector<instruction> &program, kq_tzov &cls, std::vector<kq_tzovinstruction> &code,
                   std::vector<kq_tzovoperand> &block)
{
    for (const auto &ins : program)
        for (kq_tzovoperand op : ins.operands)
            block.push_back(op);
    size_t p = 0;
    for (const auto &ins : program) {
        kq_tzovinstruction i{};
        i.id = ins.id;
        i.handler = ptr_tzovcompiler[ins.id].execute;
        i.nboperand = static_cast<int>(ins.operands.size());
        i.operand = i.nboperand > 0 ? block.data() + p : nullptr;
        p += ins.operands.size();
        code.push_back(i);
    }
    cls.instructions = code.data();
    cls.nbinstruction = static_cast<int>(code.size());
}

} // namespace kq_benchzov

#endif
