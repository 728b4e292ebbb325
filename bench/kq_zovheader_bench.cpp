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
#include "kq_benchzov.h"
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

} // namespace

BENCHMARK(BM_ZovCompileImportAll)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ZovCompileOneLine)->Unit(benchmark::kMillisecond)->Iterations(1);
