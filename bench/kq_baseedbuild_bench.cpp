// The project's build of 200 script classes: one class changed (compiled
// alone, the other 199 linked from their object code) against every class
// changed (all compiled), one run each. The package is packed at 6 as in
// the IDE: the options hold the pack key and debug mode is off.
#include <benchmark/benchmark.h>

#include <string>

#include "kq_base.h"
#include "kq_baseedbasic.h"
#include "kq_baseedbuild.h"
#include "kq_driver.h"
#include "kq_field.h"
#include "kq_lowmem.h"
#include "kq_mem.h"
#include "kq_scratchbuffer.h"
#include "kq_sys.h"
#include "kq_texteditor.h"
#include "kq_zovcompile.h"
#include "kq_zovcall.h"

#include "../tests/project/kq_testbasic.h"

namespace {

constexpr int kq_bench_nbclass = 200;

int quiet(void *, const char *)
{
    return 0;
}

std::string classtext(int i, int version)
{
    const std::string n = std::to_string(i);
    return "class c" + n + "\ndim v" + n + ",int\nlabel m" + n + "\n  add v" + n + "," + std::to_string(version) +
           "\n  end 0\n";
}

void settext(int n, const std::string &text)
{
    kq_testbasic_settext(n, text);
}

// The project built once before the first timing; every class compiles.
// One for the whole run: the script module keeps its tables between
// builds, so the heap is not made anew.
struct kq_benchproject {
    kq_tbase *level;
    kq_tdriverhooks hooks{};
    kq_tfield *options;
    kq_benchproject()
    {
        kq_lowmem_init(64u << 20);
        kq_scratchbuffer_install();
        options = kq_field_new();
        kq_field_insertkey(options, "tolvenar_pack", "0", "int1limit(0,13)");
        kq_sys_setfield(options);
        kq_sys_setdebugmode(0);
        hooks.printconsol = quiet;
        kq_driver_sethooks(&hooks);
        ptr_tbaseedproject = {};
        for (int i = 0; i < kq_bench_nbclass; i++) {
            const int n = kq_baseed_insertbasic();
            kq_winbox_texteditorsetname(kq_baseed_getindexedbasic(n), ("c" + std::to_string(i) + ".zov").c_str());
            settext(n, classtext(i, 0));
            kq_baseed_basicsetflagcompile(n);
        }
        level = kq_base_new();
        kq_baseed_compilebasic(level);
    }
    ~kq_benchproject()
    {
        kq_base_free(level);
        while (kq_baseed_getnbbasic() > 0)
            kq_baseed_deletebasic(0);
        ptr_tbaseedproject = {};
        while (kq_zov_getnbclass() > 0)
            kq_zov_free(kq_zov_getindexedclass(kq_zov_getnbclass() - 1));
        kq_driver_sethooks(nullptr);
        kq_sys_setfield(nullptr);
        kq_field_free(options);
        kq_scratchbuffer_uninstall();
        kq_lowmem_reset();
    }
};

kq_benchproject &project()
{
    static kq_benchproject p;
    return p;
}

void BM_build_onechanged(benchmark::State &state)
{
    kq_benchproject &p = project();
    int version = 1;
    for (auto _ : state) {
        settext(kq_bench_nbclass / 2, classtext(kq_bench_nbclass / 2, version++));
        kq_baseed_compilebasic(p.level);
    }
}

void BM_build_allchanged(benchmark::State &state)
{
    kq_benchproject &p = project();
    int version = 1;
    for (auto _ : state) {
        for (int i = 0; i < kq_bench_nbclass; i++)
            settext(i, classtext(i, version));
        version++;
        kq_baseed_compilebasic(p.level);
    }
}

} // namespace

BENCHMARK(BM_build_onechanged)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_build_allchanged)->Unit(benchmark::kMillisecond)->Iterations(1);
