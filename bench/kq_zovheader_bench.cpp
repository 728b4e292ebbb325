// Precompiled module headers: a one-line script compiled with "import all",
// which merges the modules' packed headers in phase 0 of the import, against
// the same line without the import (ms per compile). The strings' module
// alone, then every module the console registers, in debug mode (as the
// console runs by default) and not.
#include <benchmark/benchmark.h>

#include <string>

#include "kq_benchzov.h"
#include "kq_file.h"
#include "kq_lowmem.h"
#include "kq_plugin.h"
#include "kq_scratchbuffer.h"
#include "kq_str_bind.h"
#include "kq_sys.h"
#include "kq_tolvenar.h"
#include "kq_zov.h"
#include "kq_zovcompile.h"
#include "kq_zovsource.h"

namespace {

void compileonce(benchmark::State &state, const std::string &text)
{
    kq_benchzov::compile(state, text, kq_str_ginstall);
}

void BM_ZovCompileImportAll(benchmark::State &state)
{
    compileonce(state, "import all\nmov $d1,1\n");
}

void BM_ZovCompileOneLine(benchmark::State &state)
{
    compileonce(state, "mov $d1,1\n");
}

// The console's one-line script with every module answering the import;
// range(0) is the debug mode.
void BM_ZovCompileImportAllModules(benchmark::State &state)
{
    constexpr const char *name = "bench.zov";
    const std::string text = "import all\nmov $d1,1\n";
    kq_lowmem_init(64u << 20);
    kq_sys_setdebugmode(static_cast<int>(state.range(0)));
    kq_scratchbuffer_install();
    kq_plugin_install();
    int n = 0;
    const kq_tpluginfunction *callbacks = kq_tolvenar_getimportcallbacks(&n);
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
    state.counters["modules"] = n;
    state.counters["functions"] = static_cast<double>(functions);
}

} // namespace

BENCHMARK(BM_ZovCompileImportAll)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ZovCompileOneLine)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ZovCompileImportAllModules)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(20);
