// Console lines per second: kq_winbox_printconsol over an installed toolkit
// (standard output, the 500-line buffer, the log when on) against fprintf
// with fflush, and the log's open-append-close against the same in stdio.
// Standard output goes to /dev/null in both. Then a window's background
// save and restore, 616 x 474 on 640 x 480, against memcpy of the same rows.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kq_bitmap.h"
#include "kq_driver.h"
#include "kq_file.h"
#include "kq_filevirtual.h"
#include "kq_mouse.h"
#include "kq_scratchbuffer.h"
#include "kq_screen.h"
#include "kq_stream.h"
#include "kq_sys.h"
#include "kq_tolvenar.h"
#include "kq_winbox.h"
#include "kq_winboxwindow.h"
#include "kq_teststart.h"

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
        kq_teststartmodules(16 * 1024 * 1024, 0);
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

constexpr int kq_bench_screenx = 640, kq_bench_screeny = 480;
constexpr int kq_bench_framex = 616, kq_bench_framey = 474;
constexpr int kq_bench_posx = 12, kq_bench_posy = 3;

// A frame-buffer screen of 640 x 480 and a bare window of 616 x 474 on it.
struct kq_tbenchwindow {
    kq_twbwindow *window = nullptr;
    kq_tbenchwindow()
    {
        kq_bench_install();
        ptr_tscreenbase.currentmode.sizex = kq_bench_screenx;
        ptr_tscreenbase.currentmode.sizey = kq_bench_screeny;
        kq_screen_allocbuffer();
        uint16_t *s = kq_screen_getbuffer();
        for (int i = 0; s != nullptr && i < kq_bench_screenx * kq_bench_screeny; i++)
            s[i] = static_cast<uint16_t>(i * 2654435761u >> 13);
        window = kq_winbox_windowcreate("bench", kq_bitmap_create("client", kq_bench_framex, kq_bench_framey, 16),
                                        nullptr, kq_wbwindow_flagnoheader, kq_bench_posx, kq_bench_posy);
    }
    ~kq_tbenchwindow()
    {
        kq_winbox_windowkill(window);
        kq_screen_deallocbuffer();
    }
};

void BM_WinboxBackgroundSaveRestore(benchmark::State &state)
{
    kq_tbenchwindow w;
    if (w.window == nullptr || kq_screen_getbuffer() == nullptr) {
        state.SkipWithError("no window");
        return;
    }
    for (auto _ : state) {
        kq_winbox_windowsavebackground(w.window);
        kq_winbox_windowrestorebackground(w.window);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * 2 * kq_bench_framex * kq_bench_framey * 2);
}
BENCHMARK(BM_WinboxBackgroundSaveRestore);

// The peer: the same rows each way with memcpy.
void BM_MemcpyRowsSaveRestore(benchmark::State &state)
{
    std::vector<uint16_t> screen(kq_bench_screenx * kq_bench_screeny, 0x1234);
    std::vector<uint16_t> saved(kq_bench_framex * kq_bench_framey);
    constexpr size_t row = kq_bench_framex * sizeof(uint16_t);
    for (auto _ : state) {
        for (int i = 0; i < kq_bench_framey; i++)
            std::memcpy(&saved[i * kq_bench_framex], &screen[(kq_bench_posy + i) * kq_bench_screenx + kq_bench_posx],
                        row);
        for (int i = 0; i < kq_bench_framey; i++)
            std::memcpy(&screen[(kq_bench_posy + i) * kq_bench_screenx + kq_bench_posx], &saved[i * kq_bench_framex],
                        row);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * 2 * kq_bench_framex * kq_bench_framey * 2);
}
BENCHMARK(BM_MemcpyRowsSaveRestore);

} // namespace
