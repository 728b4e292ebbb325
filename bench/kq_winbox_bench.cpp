// Console lines per second: kq_winbox_printconsol over an installed toolkit
// (standard output, the 500-line buffer, the log when on) against fprintf
// with fflush, and the log's open-append-close against the same in stdio.
// Standard output goes to /dev/null in both.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "kq_driver.h"
#include "kq_file.h"
#include "kq_filevirtual.h"
#include "kq_mouse.h"
#include "kq_scratchbuffer.h"
#include "kq_stream.h"
#include "kq_sys.h"
#include "kq_tolvenar.h"
#include "kq_winbox.h"

namespace {

constexpr const char *kq_bench_line = "kq_bitmap_loadchunck() warning: newer version found.";

FILE *sink()
{
    static FILE *f = std::fopen("/dev/null", "w");
    return f;
}

// The host's console line as the driver writes it: text, line break, flush.
int kq_bench_printconsol(void *, const char *text)
{
    std::fputs(text, sink());
    std::fputc('\n', sink());
    std::fflush(sink());
    return 0;
}

std::string logname()
{
    const char *tmp = std::getenv("TMPDIR");
    return std::string(tmp != nullptr && tmp[0] != 0 ? tmp : "/tmp") + "/kq_winbox_bench.log";
}

// The toolkit installed once from the embedded image, as the program does.
void kq_bench_install()
{
    static bool done = [] {
        kq_driver_setexternplugin(kq_driver_start(nullptr, 16 * 1024 * 1024, nullptr));
        kq_sys_install();
        kq_sys_setdebugmode(0);
        kq_scratchbuffer_install();
        kq_stream_install();
        kq_filevirtual_install();
        kq_mouse_install();
        kq_tolvenar_installwinbox();
        kq_tdriverhooks hooks{};
        hooks.printconsol = kq_bench_printconsol;
        kq_driver_sethooks(&hooks);
        kq_sys_setlogfilename(logname().c_str());
        return true;
    }();
    (void)done;
}

void printconsol(benchmark::State &state, bool logged)
{
    kq_bench_install();
    if (ptr_twinbox.logo == nullptr) {
        state.SkipWithError("toolkit not installed");
        return;
    }
    std::remove(logname().c_str());
    if (logged)
        kq_sys_enablelog();
    for (auto _ : state)
        kq_winbox_printconsol(kq_bench_line);
    kq_sys_disablelog();
    state.SetItemsProcessed(state.iterations());
}

void BM_WinboxPrintconsol(benchmark::State &state)
{
    printconsol(state, false);
}
BENCHMARK(BM_WinboxPrintconsol);

void BM_WinboxPrintconsolLogged(benchmark::State &state)
{
    printconsol(state, true);
}
BENCHMARK(BM_WinboxPrintconsolLogged);

void BM_FprintfFflush(benchmark::State &state)
{
    for (auto _ : state) {
        std::fprintf(sink(), "%s\n", kq_bench_line);
        std::fflush(sink());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FprintfFflush);

// The logged line's peer: the same console write plus the log appended
// with fopen, fprintf and fclose.
void BM_FprintfFflushLogged(benchmark::State &state)
{
    const std::string name = logname();
    std::remove(name.c_str());
    for (auto _ : state) {
        std::fprintf(sink(), "%s\n", kq_bench_line);
        std::fflush(sink());
        if (FILE *f = std::fopen(name.c_str(), "a")) {
            std::fprintf(f, "%s\n", kq_bench_line);
            std::fclose(f);
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FprintfFflushLogged);

} // namespace
