// Precompiled module headers: a one-line script compiled with "import all",
// which merges the strings' packed header in phase 0 of the import, against
// the same line without the import (one run each, in ms).
#include <benchmark/benchmark.h>

#include <string>

#include "kq_file.h"
#include "kq_lowmem.h"
#include "kq_plugin.h"
#include "kq_scratchbuffer.h"
#include "kq_str_bind.h"
#include "kq_sys.h"
#include "kq_zov.h"
#include "kq_zovcompile.h"
#include "kq_zovsource.h"

namespace {

constexpr const char *sourcename = "bench.zov";

void compileonce(benchmark::State &state, const std::string &text)
{
    kq_sys_setdebugmode(0);
    kq_lowmem_init(64u << 20);
    kq_scratchbuffer_install();
    kq_plugin_install();
    kq_plugin_callbackinsert(kq_zov_importcbname, reinterpret_cast<kq_tpluginfunction>(kq_str_ginstall), 1);
    kq_zov_install();
    kq_filememory_directinstall(sourcename, text.data(), static_cast<int>(text.size()));
    long functions = 0;
    for (auto _ : state) {
        // kq_zov_compile's steps, with the declarations counted before the end.
        kq_twbtexteditor *doc = kq_zov_loadzov(sourcename, nullptr);
        int ok = doc != nullptr ? kq_zov_precompile(doc) : 0;
        functions = ptr_tzovcontainer.compile.nbfunction;
        kq_tzov *cls = kq_zov_finishprecompilation();
        if (ok == 0 || cls == nullptr) {
            state.SkipWithError("compile failed");
            break;
        }
        kq_zov_free(cls);
    }
    kq_filememory_uninstall(sourcename);
    kq_plugin_uninstall();
    kq_scratchbuffer_uninstall();
    kq_zov_install();
    kq_lowmem_reset();
    state.counters["functions"] = static_cast<double>(functions);
}

void BM_ZovCompileImportAll(benchmark::State &state)
{
    compileonce(state, "import all\nmov $d1,1\n");
}

void BM_ZovCompileOneLine(benchmark::State &state)
{
    compileonce(state, "mov $d1,1\n");
}

} // namespace

BENCHMARK(BM_ZovCompileImportAll)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ZovCompileOneLine)->Unit(benchmark::kMillisecond)->Iterations(1);
