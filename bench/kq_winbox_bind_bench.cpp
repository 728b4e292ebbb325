// The toolkit's import per importing class: a one-line class compiled with
// "import tolvenarkq.kq_winbox" (phase 0 merges the toolkit's packed header
// of 191 declarations, phase 1 binds its rows into the class when the
// compile ends), against the same class importing the strings module.
// Time per compiled class in ms; functions counts the declarations merged.
#include <benchmark/benchmark.h>

#include "kq_benchzov.h"
#include "kq_str_bind.h"
#include "kq_winbox_bind.h"

namespace {

void BM_ZovImportWinbox(benchmark::State &state)
{
    kq_benchzov::compile(state, "import tolvenarkq.kq_winbox\nmov $d1,1\n", kq_winbox_ginstall);
}

void BM_ZovImportStrings(benchmark::State &state)
{
    kq_benchzov::compile(state, "import tolvenarkq.kq_str\nmov $d1,1\n", kq_str_ginstall);
}

} // namespace

BENCHMARK(BM_ZovImportWinbox)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZovImportStrings)->Unit(benchmark::kMillisecond);
