// Two bound functions called from a script loop through their bindings'
// own thunks, against the same calls made directly in C++:
// "kq_render_vertex" (seven floats in, nothing back) under the console
// mode, each run opening a polygon and filling 255 of its 256 vertices so
// that every call stores its vertex; "kq_base_testcol3dsphere" (a checked
// level, five values in, six outputs written back, the flag) of a sphere
// against a cylinder actor of a bare level, 10^5 calls a run. loop_ms is
// one run; ns_per_call counts it per call.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "kq_actor.h"
#include "kq_base.h"
#include "kq_base_bind.h"
#include "kq_benchzov.h"
#include "kq_driver.h"
#include "kq_eng3d.h"
#include "kq_lowmem.h"
#include "kq_mem.h"
#include "kq_model.h"
#include "kq_render.h"
#include "kq_render_bind.h"
#include "kq_scratchbuffer.h"
#include "kq_screen.h"
#include "kq_stream.h"
#include "kq_sys.h"
#include "kq_zov.h"
#include "kq_zovexec.h"

namespace {

using kq_benchzov::fnum;
using kq_benchzov::num;
using kq_benchzov::row;
using kq_benchzov::seconds;

constexpr int loops = 255;
constexpr int sphereloops = 100000;

// Registers $d0, $f0, $a0, then the counter, the sum, the level and the
// six outputs of the collision test.
constexpr int I0 = 3, S0 = 4, LV = 5, OUT = 6;
constexpr int types[] = {0, 1, 2, 0, 0, 2, 1, 1, 1, 1, 1, 1};
constexpr int nbvariable = 12;

kq_tzovoperand var(int index)
{
    return kq_benchzov::variable(index, types[index]);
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

// The class's variables and stacks, fresh.
void kq_benchvariables()
{
    kq_zov_install();
    ptr_tzovcontainer.variables =
        static_cast<kq_tzovvariable *>(kq_mem_clearalloc(sizeof(kq_tzovvariable) * nbvariable));
    ptr_tzovcontainer.nbvariable = nbvariable;
    for (int i = 0; i < nbvariable; i++)
        ptr_tzovcontainer.variables[i].type = types[i];
    kq_zovcontainer_allocstack(256);
    kq_zovcontainer_allocstackdata(256);
}

void BM_ZovRenderVertex(benchmark::State &state)
{
    kq_benchpipeline pipeline;
    kq_benchvariables();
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

// A bare level with one actor of a centred cylinder model at the origin,
// half height 4, radius 2, colliding with bit 1; the sphere of radius 1 at
// height 2.5 reaches into it.
struct kq_benchlevel {
    kq_tbase *level = nullptr;
    kq_benchlevel()
    {
        kq_sys_setdebugmode(0);
        kq_lowmem_init(64u << 20);
        kq_scratchbuffer_install();
        kq_stream_install();
        level = kq_base_new();
        const int m = kq_base_insertmodel(level, "pillar");
        const int i = kq_base_insertactor(level, "a", m, 0, 0, 0, 0, 0, 0);
        // Without them the sphere misses and the run says so.
        if (m < 0 || i < 0)
            return;
        level->model[m]->flags = 0x3;
        kq_tactor *a = level->actor[i];
        a->pos[0] = a->pos[1] = a->pos[2] = 0;
        a->colcylinderid = 1;
        a->colcylinderheight = 4;
        a->colcylinderradius = 2;
    }
    ~kq_benchlevel()
    {
        kq_base_free(level);
        kq_stream_uninstall();
        kq_scratchbuffer_uninstall();
        kq_lowmem_reset();
    }
    int hit()
    {
        float ox = 0, oy = 0, oz = 0, nx = 0, ny = 0, nz = 0;
        return kq_base_testcol3dsphere(level, 1, 0.0f, 0.0f, 2.5f, 1.0f, &ox, &oy, &oz, &nx, &ny, &nz, 0x2);
    }
};

void BM_ZovBaseTestcol3dsphere(benchmark::State &state)
{
    kq_benchlevel bare;
    if (bare.hit() != 1)
        state.SkipWithError("the sphere misses the actor");
    kq_benchvariables();
    ptr_tzovcontainer.variables[LV].value.p = bare.level;
    kq_tzov cls{};
    std::vector<kq_tzovinstruction> code;
    std::vector<kq_tzovoperand> block;
    std::vector<kq_tzovoperand> args = {kq_benchzov::bound(kq_base_getbinding, "kq_base_testcol3dsphere"),
                                        var(LV),
                                        num(1),
                                        fnum(0.0f),
                                        fnum(0.0f),
                                        fnum(2.5f),
                                        fnum(1.0f)};
    for (int k = 0; k < 6; k++)
        args.push_back(var(OUT + k));
    args.push_back(num(0x2));
    std::vector<kq_benchzov::instruction> program = {
        {row("callcfunction"), args},
        {row("add"), {var(S0), kq_benchzov::variable(0, 0)}},
        {row("add"), {var(I0), num(1)}},
        {row("ifnotequ"), {var(I0), num(sphereloops), num(0, kq_zov_codelabel)}},
        {row("ret"), {}},
    };
    kq_benchzov::layout(program, cls, code, block);
    kq_zov_insertcontainer(&cls);
    const double spent = kq_benchzov::runloop(state, cls, I0, S0);
    if (ptr_tzovcontainer.variables[S0].value.i != sphereloops)
        state.SkipWithError("the bound calls did not hit as the plain one");
    kq_zov_deletecontainer(&cls);
    kq_mem_dealloc(ptr_tzovcontainer.variables);
    kq_zov_install();
    kq_benchzov::report(state, spent, sphereloops);
}

void BM_DirectBaseTestcol3dsphere(benchmark::State &state)
{
    kq_benchlevel bare;
    double spent = 0.0;
    int sum = 0;
    for (auto _ : state) {
        sum = 0;
        auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < sphereloops; i++) {
            benchmark::DoNotOptimize(bare.level);
            sum += bare.hit();
        }
        spent += seconds(t0);
        benchmark::DoNotOptimize(sum);
    }
    if (sum != sphereloops)
        state.SkipWithError("the plain calls did not hit");
    kq_benchzov::report(state, spent, sphereloops);
}

} // namespace

BENCHMARK(BM_ZovRenderVertex)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DirectRenderVertex)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ZovBaseTestcol3dsphere)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectBaseTestcol3dsphere)->Unit(benchmark::kMillisecond);
