// Characters per second of one text editor display (a bare 80 x 40 view of
// coloured script lines, window included) against kq_winbox_printfont of
// the same 40 lines of 80 characters in the same colours, on an 800 x 600
// frame buffer; a 100-line and a 100 000-line document, shown from their
// middle, should cost the same.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "kq_screen.h"
#include "kq_texteditor.h"
#include "kq_texteditorview.h"
#include "kq_tolvenar.h"
#include "kq_winbox.h"
#include "kq_winboxprint.h"
#include "kq_teststart.h"

namespace {

constexpr int kq_bench_columns = 80;
constexpr int kq_bench_rows = 40;

void kq_bench_install()
{
    static bool done = [] {
        kq_teststartmodules(256 * 1024 * 1024, 0);
        kq_tolvenar_installwinbox();
        ptr_tscreenbase.currentmode.sizex = 800;
        ptr_tscreenbase.currentmode.sizey = 600;
        kq_screen_allocbuffer();
        return true;
    }();
    (void)done;
}

// Line i: 80 characters of script; every fourth line has a colour of its own.
std::string kq_bench_line(int i)
{
    std::string s = "  value" + std::to_string(i % 1000) + " = \"text\" + call(n, 'c') /* note */ // tail";
    s.resize(kq_bench_columns, '.');
    return s;
}

int kq_bench_colour(int i)
{
    return i % 4 == 3 ? 0x07E0 : kq_texteditor_colorsyntax;
}

kq_twbtexteditor *kq_bench_document(int lines)
{
    std::string text;
    for (int i = 0; i < lines; i++)
        text += kq_bench_line(i) + "\n";
    kq_twbtexteditor *doc = kq_winbox_texteditorcreatefrombuffer(text.data(), static_cast<int>(text.size()));
    for (int i = 0; i < lines; i++)
        doc->attribute[i].color = kq_bench_colour(i);
    return doc;
}

bool kq_bench_ready(benchmark::State &state)
{
    kq_bench_install();
    if (ptr_twinbox.logo == nullptr || kq_screen_getbuffer() == nullptr) {
        state.SkipWithError("toolkit not installed");
        return false;
    }
    return true;
}

void display(benchmark::State &state)
{
    if (!kq_bench_ready(state))
        return;
    const int lines = static_cast<int>(state.range(0));
    kq_twbtexteditor *doc = kq_bench_document(lines);
    kq_winbox_texteditorcreate("Bench", &doc, 0, 0, kq_bench_columns - 1, kq_bench_rows, kq_texteditor_flagbare, 0);
    if (doc->view.window == nullptr) {
        state.SkipWithError("no window");
        kq_winbox_texteditorfree(doc);
        return;
    }
    for (auto _ : state) {
        // The middle of the document, the cursor off the shown lines' text.
        ptr_twinbox.texteditorcursorx = 0;
        ptr_twinbox.texteditorcursory = lines / 2;
        ptr_twinbox.texteditorfirstx = 0;
        ptr_twinbox.texteditorfirsty = lines / 2 - kq_bench_rows / 2;
        kq_winbox_texteditordisplay(doc);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kq_bench_columns * kq_bench_rows);
    kq_winbox_texteditorrelease(doc);
    kq_winbox_texteditorfree(doc);
}

// The peer: the same lines printed straight, one call each.
void printfont(benchmark::State &state)
{
    if (!kq_bench_ready(state))
        return;
    std::vector<std::string> lines;
    for (int i = 0; i < kq_bench_rows; i++)
        lines.push_back(kq_bench_line(i));
    for (auto _ : state) {
        for (int i = 0; i < kq_bench_rows; i++)
            benchmark::DoNotOptimize(kq_winbox_printfont(lines[i].c_str(), 6, 6 + 12 * i, 1, kq_bench_colour(i)));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kq_bench_columns * kq_bench_rows);
}

BENCHMARK(display)->Arg(100)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(printfont)->Unit(benchmark::kMicrosecond);

} // namespace
