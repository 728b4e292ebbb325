// "kq_render_vertex" (seven floats in, nothing back) called from a script
// loop through the binding's own thunk, against the same calls made
// directly in C++. The pipeline runs under the console mode; each run
// opens a polygon and fills 255 of its 256 vertices, so that every call
// stores its vertex. loop_ms is one run; ns_per_call counts it per call.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "kq_benchzov.h"
#include "kq_driver.h"
#include "kq_eng3d.h"
#include "kq_lowmem.h"
#include "kq_mem.h"
#include "kq_render.h"
#include "kq_render_bind.h"
#include "kq_screen.h"
#include "kq_sys.h"
#include "kq_zov.h"
#include "kq_zovexec.h"

namespace {

using kq_benchzov::num;
using kq_benchzov::row;
using kq_benchzov::seconds;

constexpr int loops = 255;

// Registers $d0, $f0, $a0, then the counter and the sum.
constexpr int I0 = 3, S0 = 4;
constexpr int types[] = {0, 1, 2, 0, 0};
constexpr int nbvariable = 5;

kq_tzovoperand var(int index)
{
    return kq_benchzov::variable(index, types[index]);
}

kq_tzovoperand fnum(float v)
{
    kq_tzovoperand op = num(0, kq_zov_codefloat);
    op.f = v;
    op.i = 0;
    op.l = 0;
    return op;
}

// The pipeline installed in a 640 x 480 console mode, 3D output on.
struct kq_benchpipeline {
    kq_benchpipeline()
    {
        kq_sys_setdebugmode(0);
        kq_lowmem_init(64u << 20);
        kq_driver_setexternplugin(kq_driver_start(nullptr, 4 * 1024 * 1024, nullptr));
        kq_screen_insertmode(640, 480, 16, 0, nullptr, nullptr, "console");
        kq_screen_setmode(640, 480, 16, -1, "console");
        kq_eng3d_install(kq_eng3d_flagoutput, 1000);
    }
    ~kq_benchpipeline()
    {
        kq_eng3d_uninstall();
        kq_screen_freemode();
        kq_screen_deallocbuffer();
        kq_lowmem_reset();
    }
};

void BM_ZovRenderVertex(benchmark::State &state)
{
    kq_benchpipeline pipeline;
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
    std::vector<kq_benchzov::instruction> program = {
        {row("callcfunction"),
         {kq_benchzov::bound(kq_render_getbinding, "kq_render_vertex"), fnum(10.0f), fnum(20.0f), fnum(30.0f),
          fnum(255.0f), fnum(128.0f), fnum(64.0f), fnum(32.0f)}},
        {row("add"), {var(S0), kq_benchzov::variable(0, 0)}},
        {row("add"), {var(I0), num(1)}},
        {row("ifnotequ"), {var(I0), num(loops), num(0, kq_zov_codelabel)}},
        {row("ret"), {}},
    };
    kq_benchzov::layout(program, cls, code, block);
    kq_zov_insertcontainer(&cls);
    double spent = 0.0;
    for (auto _ : state) {
        kq_render_begin(0);
        ptr_tzovcontainer.variables[I0].value.l = 0;
        ptr_tzovcontainer.variables[S0].value.l = 0;
        auto t0 = std::chrono::steady_clock::now();
        kq_zov_execute(&cls, 0, 0, 0.0f, nullptr);
        spent += seconds(t0);
        benchmark::DoNotOptimize(ptr_tzovcontainer.variables[S0].value.l);
    }
    if (ptr_teng3d.nbvertex != loops || ptr_tzovcontainer.variables[S0].value.i != 0)
        state.SkipWithError("the bound calls did not store their vertices");
    kq_zov_deletecontainer(&cls);
    kq_mem_dealloc(ptr_tzovcontainer.variables);
    kq_zov_install();
    kq_benchzov::report(state, spent, loops);
}

void BM_DirectRenderVertex(benchmark::State &state)
{
    kq_benchpipeline pipeline;
    double spent = 0.0;
    for (auto _ : state) {
        kq_render_begin(0);
        auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < loops; i++) {
            float x = 10.0f;
            benchmark::DoNotOptimize(x);
            kq_render_vertex(x, 20.0f, 30.0f, 255.0f, 128.0f, 64.0f, 32.0f);
        }
        spent += seconds(t0);
    }
    if (ptr_teng3d.nbvertex != loops)
        state.SkipWithError("the plain calls did not store their vertices");
    kq_benchzov::report(state, spent, loops);
}

} // namespace

BENCHMARK(BM_ZovRenderVertex)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DirectRenderVertex)->Unit(benchmark::kMicrosecond);
