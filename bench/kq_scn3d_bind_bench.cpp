// Two scene functions called 10^6 times from a script loop through their
// bindings' own thunks, against the same calls made directly in C++:
// "kq_obj3d_getnbface" (one checked handle, an int back) and
// "kq_scn3d_testcol3dspheresrc" (a checked scene, five values in, eight
// outputs written back, a sphere against a box of 12 faces).
// loop_ms is the whole loop; ns_per_call counts it per call.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "kq_benchzov.h"
#include "kq_lowmem.h"
#include "kq_mem.h"
#include "kq_obj3d.h"
#include "kq_obj3d_bind.h"
#include "kq_scn3d.h"
#include "kq_scn3d_bind.h"
#include "kq_scratchbuffer.h"
#include "kq_stream.h"
#include "kq_sys.h"
#include "kq_zov.h"
#include "kq_zovexec.h"

namespace {

using kq_benchzov::fnum;
using kq_benchzov::num;
using kq_benchzov::row;
using kq_benchzov::seconds;

constexpr int loops = 1000000;

// Registers $d0, $f0, $a0, then the counter, the sum, the scene, the
// object and the eight outputs of the collision test.
constexpr int I0 = 3, S0 = 4, SC = 5, OB = 6, OUT = 7;
constexpr int types[] = {0, 1, 2, 0, 0, 2, 2, 1, 1, 1, 0, 0, 1, 1, 1};
constexpr int nbvariable = 15;

kq_tzovoperand var(int index)
{
    return kq_benchzov::variable(index, types[index]);
}

// A box of half size 1 at the origin; the test sphere at height 1.3 (its
// radius taken as 1, the least the scene-space test uses) reaches into the
// top face of object 0.
struct kq_benchboxscene {
    kq_tscn3d *scn3d = nullptr;
    kq_benchboxscene()
    {
        kq_sys_setdebugmode(0);
        kq_lowmem_init(64u << 20);
        kq_scratchbuffer_install();
        kq_stream_install();
        scn3d = kq_scn3d_new();
        kq_scn3d_createbox(scn3d, "box", 0, 0, 0, 1, 1, 1, 0, 12, 255, 128, 128, 128);
        kq_scn3d_setcamera(scn3d, 4, 5, 6, 10, 20, 30);
    }
    ~kq_benchboxscene()
    {
        kq_scn3d_free(scn3d);
        kq_stream_uninstall();
        kq_scratchbuffer_uninstall();
        kq_lowmem_reset();
    }
    int hit()
    {
        float x = 0, y = 0, z = 0, nx = 0, ny = 0, nz = 0;
        int32_t o = -1, f = -1;
        return kq_scn3d_testcol3dspheresrc(scn3d, 0, 0.2f, 1.3f, 0.1f, 0.5f, &x, &y, &z, &o, &f, &nx, &ny, &nz);
    }
};

// Runs the script loop of one call and its sum; want is the sum the plain
// calls give. The call is made once the variables it names exist.
template <typename F>
void zovloop(benchmark::State &state, F makecall, kq_benchboxscene &box, int want, bool anyobject = false)
{
    kq_zov_install();
    ptr_tzovcontainer.variables =
        static_cast<kq_tzovvariable *>(kq_mem_clearalloc(sizeof(kq_tzovvariable) * nbvariable));
    ptr_tzovcontainer.nbvariable = nbvariable;
    for (int i = 0; i < nbvariable; i++)
        ptr_tzovcontainer.variables[i].type = types[i];
    ptr_tzovcontainer.variables[SC].value.p = box.scn3d;
    ptr_tzovcontainer.variables[OB].value.p = kq_scn3d_getindexedobj3d(box.scn3d, 0);
    kq_zovcontainer_allocstack(256);
    kq_zovcontainer_allocstackdata(256);
    kq_tzov cls{};
    std::vector<kq_tzovinstruction> code;
    std::vector<kq_tzovoperand> block;
    // The collision test's object and face are inputs too: -1, any, before
    // each call, as the plain calls pass them.
    std::vector<kq_benchzov::instruction> program;
    if (anyobject) {
        program.push_back({row("mov"), {var(OUT + 3), num(-1)}});
        program.push_back({row("mov"), {var(OUT + 4), num(-1)}});
    }
    program.push_back(makecall());
    program.push_back({row("add"), {var(S0), kq_benchzov::variable(0, 0)}});
    program.push_back({row("add"), {var(I0), num(1)}});
    program.push_back({row("ifnotequ"), {var(I0), num(loops), num(0, kq_zov_codelabel)}});
    program.push_back({row("ret"), {}});
    kq_benchzov::layout(program, cls, code, block);
    kq_zov_insertcontainer(&cls);
    const double spent = kq_benchzov::runloop(state, cls, I0, S0);
    if (ptr_tzovcontainer.variables[S0].value.i != want * loops)
        state.SkipWithError("the bound function's results differ from the plain calls");
    kq_zov_deletecontainer(&cls);
    kq_mem_dealloc(ptr_tzovcontainer.variables);
    kq_zov_install();
    kq_benchzov::report(state, spent, loops);
}

template <typename F> void directloop(benchmark::State &state, F call, int want)
{
    double spent = 0.0;
    int sum = 0;
    for (auto _ : state) {
        sum = 0;
        auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < loops; i++)
            sum += call();
        spent += seconds(t0);
        benchmark::DoNotOptimize(sum);
    }
    if (sum != want * loops)
        state.SkipWithError("the plain calls gave another result");
    kq_benchzov::report(state, spent, loops);
}

void BM_ZovGetnbface(benchmark::State &state)
{
    kq_benchboxscene box;
    const int want = kq_obj3d_getnbface(kq_scn3d_getindexedobj3d(box.scn3d, 0));
    auto call = [] {
        return kq_benchzov::instruction{row("callcfunction"),
                                        {kq_benchzov::bound(kq_obj3d_getbinding, "kq_obj3d_getnbface"), var(OB)}};
    };
    zovloop(state, call, box, want);
}

void BM_DirectGetnbface(benchmark::State &state)
{
    kq_benchboxscene box;
    kq_tobj3d *o = kq_scn3d_getindexedobj3d(box.scn3d, 0);
    const int want = kq_obj3d_getnbface(o);
    directloop(
        state,
        [o] {
            benchmark::DoNotOptimize(o);
            return kq_obj3d_getnbface(o);
        },
        want);
}

void BM_ZovTestcol3dspheresrc(benchmark::State &state)
{
    kq_benchboxscene box;
    if (box.hit() != 1)
        state.SkipWithError("the sphere misses the box");
    auto call = [] {
        std::vector<kq_tzovoperand> args = {kq_benchzov::bound(kq_scn3d_getbinding, "kq_scn3d_testcol3dspheresrc"),
                                            var(SC),
                                            num(0),
                                            fnum(0.2f),
                                            fnum(1.3f),
                                            fnum(0.1f),
                                            fnum(0.5f)};
        for (int k = 0; k < 8; k++)
            args.push_back(var(OUT + k));
        return kq_benchzov::instruction{row("callcfunction"), args};
    };
    zovloop(state, call, box, 1, true);
}

void BM_DirectTestcol3dspheresrc(benchmark::State &state)
{
    kq_benchboxscene box;
    directloop(state, [&box] { return box.hit(); }, 1);
}

} // namespace

BENCHMARK(BM_ZovGetnbface)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectGetnbface)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZovTestcol3dspheresrc)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectTestcol3dspheresrc)->Unit(benchmark::kMillisecond);
