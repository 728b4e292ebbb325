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
#include "kq_zovheader.h"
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
    int n = 0;
    const kq_tpluginfunction *callbacks = kq_tolvenar_getimportcallbacks(&n);
    kq_benchzov::compile(state, "import all\nmov $d1,1\n", callbacks, n, static_cast<int>(state.range(0)));
    state.counters["modules"] = n;
}

// A console line: the same compile while the console lends its callbacks
// for replayed imports, so that every line after the first copies what the
// first one's "import all" merged; range(0) 1 replays, 0 merges every time.
// In debug mode, as the console runs.
void BM_ZovConsoleLineImportAll(benchmark::State &state)
{
    int n = 0;
    const kq_tpluginfunction *callbacks = kq_tolvenar_getimportcallbacks(&n);
    kq_zov_enableimportreplay(static_cast<int>(state.range(0)));
    kq_zov_beginimportreplay(callbacks, n);
    kq_benchzov::compile(state, "import all\nmov $d1,1\n", callbacks, n, 1);
    kq_zov_endimportreplay();
    // The heap that held the record is reset.
    kq_zov_forgetimportreplay();
    kq_zov_enableimportreplay(1);
}

} // namespace

BENCHMARK(BM_ZovCompileImportAll)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ZovCompileOneLine)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ZovCompileImportAllModules)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_ZovConsoleLineImportAll)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(200);
