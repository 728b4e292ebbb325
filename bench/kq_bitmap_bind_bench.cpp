// "kq_bitmap_getpixel" called 10^6 times from a script loop through the
// binding's own thunk (a checked picture, two ints, four outputs written
// back), against the same 10^6 direct calls of kq_bitmap_getpixel.
// loop_ms is the whole loop; ns_per_call counts it per call.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

#include "kq_benchzov.h"
#include "kq_bitmap.h"
#include "kq_bitmap_bind.h"
#include "kq_lowmem.h"
#include "kq_mem.h"
#include "kq_sys.h"
#include "kq_zov.h"
#include "kq_zovexec.h"

namespace {

using kq_benchzov::num;
using kq_benchzov::row;
using kq_benchzov::seconds;

constexpr int loops = 1000000;

// Registers $d0, $f0, $a0, the counter, the sum, the picture and the four
// outputs.
constexpr int I0 = 3, S0 = 4, B0 = 5, A0 = 6, R0 = 7, G0 = 8, L0 = 9;
constexpr int types[] = {0, 1, 2, 0, 0, 2, 0, 0, 0, 0};
constexpr int nbvariable = 10;

kq_tzovoperand var(int index)
{
    return kq_benchzov::variable(index, types[index]);
}

kq_tzovoperand bound(const char *name)
{
    return kq_benchzov::bound(kq_bitmap_getbinding, name);
}

// A 32-bit picture of 16 x 16 with a pixel value at (3, 2).
kq_tbitmap *picture()
{
    kq_bitmap_install();
    kq_tbitmap *b = kq_bitmap_create("bench", 16, 16, 32);
    kq_bitmap_setpixel(b, 3, 2, 200, 10, 20, 30);
    return b;
}

void BM_ZovGetpixel(benchmark::State &state)
{
    kq_sys_setdebugmode(0);
    kq_lowmem_init(64u << 20);
    kq_zov_install();
    kq_tbitmap *b = picture();
    ptr_tzovcontainer.variables =
        static_cast<kq_tzovvariable *>(kq_mem_clearalloc(sizeof(kq_tzovvariable) * nbvariable));
    ptr_tzovcontainer.nbvariable = nbvariable;
    for (int i = 0; i < nbvariable; i++)
        ptr_tzovcontainer.variables[i].type = types[i];
    ptr_tzovcontainer.variables[B0].value.p = b;
    kq_zovcontainer_allocstack(256);
    kq_zovcontainer_allocstackdata(256);
    kq_tzov cls{};
    std::vector<kq_tzovinstruction> code;
    std::vector<kq_tzovoperand> block;
    kq_benchzov::layout({{row("callcfunction"),
                          {bound("kq_bitmap_getpixel"), var(B0), num(3), num(2), var(A0), var(R0), var(G0), var(L0)}},
                         {row("add"), {var(S0), var(R0)}},
                         {row("add"), {var(I0), num(1)}},
                         {row("ifnotequ"), {var(I0), num(loops), num(0, kq_zov_codelabel)}},
                         {row("ret"), {}}},
                        cls, code, block);
    kq_zov_insertcontainer(&cls);
    const double spent = kq_benchzov::runloop(state, cls, I0, S0);
    if (ptr_tzovcontainer.variables[S0].value.i != 10 * loops || ptr_tzovcontainer.variables[A0].value.i != 200)
        state.SkipWithError("the bound function's outputs differ from the plain calls");
    kq_zov_deletecontainer(&cls);
    kq_mem_dealloc(ptr_tzovcontainer.variables);
    kq_bitmap_free(b);
    kq_zov_install();
    kq_lowmem_reset();
    kq_benchzov::report(state, spent, loops);
}

// The peer: the plain call in a C++ loop, summing the same channel.
void BM_DirectGetpixel(benchmark::State &state)
{
    kq_sys_setdebugmode(0);
    kq_lowmem_init(64u << 20);
    kq_tbitmap *b = picture();
    double spent = 0.0;
    int sum = 0;
    for (auto _ : state) {
        sum = 0;
        auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < loops; i++) {
            int a = 0, r = 0, g = 0, bl = 0;
            kq_bitmap_getpixel(b, 3, 2, &a, &r, &g, &bl);
            sum += r;
            benchmark::DoNotOptimize(bl);
        }
        spent += seconds(t0);
        benchmark::DoNotOptimize(sum);
    }
    if (sum != 10 * loops)
        state.SkipWithError("the plain calls read another pixel");
    kq_bitmap_free(b);
    kq_lowmem_reset();
    kq_benchzov::report(state, spent, loops);
}

} // namespace

BENCHMARK(BM_ZovGetpixel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectGetpixel)->Unit(benchmark::kMillisecond);
