// Characters per second of kq_winbox_printfont (plain colour and script
// colouring, fixed and proportional fonts) against the bare block blits of
// the same glyph cells at the same positions, on a 640 x 480 frame buffer.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "kq_bitmap.h"
#include "kq_drawmode.h"
#include "kq_driver.h"
#include "kq_filevirtual.h"
#include "kq_mouse.h"
#include "kq_scratchbuffer.h"
#include "kq_screen.h"
#include "kq_stream.h"
#include "kq_sys.h"
#include "kq_tolvenar.h"
#include "kq_winbox.h"
#include "kq_winboxprint.h"
#include "kq_teststart.h"

namespace {

// Compares the cost of printing a line of text with the cost of the glyph blits alone. Each
// benchmark picks a font by index, and the ready check installs the toolkit once and makes sure
// that the font and the screen buffer exist. The peer works out glyph cells and positions before
// timing, so its loop is only blits. The line has 60 characters and mixes a type word, a string, a
// number and a comment, to give script colouring something to change.
constexpr const char *kq_bench_text = "int kq_main() { x = \"text\" + 42; // a comment line of source";

void kq_bench_install()
{
    static bool done = [] {
        kq_teststartmodules(16 * 1024 * 1024, 0);
        kq_tolvenar_installwinbox();
        ptr_tscreenbase.currentmode.sizex = 640;
        ptr_tscreenbase.currentmode.sizey = 480;
        kq_screen_allocbuffer();
        return true;
    }();
    (void)done;
}

bool kq_bench_ready(benchmark::State &state, int font)
{
    kq_bench_install();
    // Fonts are indexed from 0, so font 2 needs at least three loaded; this must pass before the
    // font table is read.
    if (ptr_twinbox.nbfont <= font || kq_screen_getbuffer() == nullptr) {
        state.SkipWithError("toolkit not installed");
        return false;
    }
    return true;
}

void printfont(benchmark::State &state, int font, int colour)
{
    if (!kq_bench_ready(state, font))
        return;
    const auto n = static_cast<int64_t>(std::strlen(kq_bench_text));
    for (auto _ : state) {
        benchmark::DoNotOptimize(kq_winbox_printfont(kq_bench_text, 8, 100, font, colour));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// The peer: the cells and positions worked out once, then one block blit each.
void blitcells(benchmark::State &state, int font)
{
    if (!kq_bench_ready(state, font))
        return;
    const kq_twinboxfont &f = ptr_twinbox.font[font];
    // Glyphs lie in rows across the font's bitmap. If a row held 16, glyph 35 would be in column 3
    // of row 2.
    const int perrow = f.bitmap->sizex / f.sizex;
    struct cell {
        int x, sx, sy;
    };
    std::vector<cell> cells;
    int x = 8;
    for (const char *p = kq_bench_text; *p != 0; p++) {
        // The cast keeps codes above 127 from turning negative. The glyph number counts from the
        // font's first glyph, but the width table below is indexed by the character code itself.
        const int g = static_cast<unsigned char>(*p) - kq_winbox_firstglyph;
        cells.push_back({x, f.sizex * (g % perrow), f.sizey * (g / perrow)});
        // Advances by the character's own width while the blit still covers the full cell, which
        // is how a proportional font is spaced.
        x += f.cellsize[static_cast<unsigned char>(*p)];
    }
    for (auto _ : state) {
        // Starts at the same 8, 100 as the printed line. Spaces are blitted too, so both sides
        // count 60 items per pass.
        for (const cell &c : cells)
            kq_screen_drawbitmapblock(c.x, 100, c.sx, c.sy, f.sizex, f.sizey, f.bitmap, kq_drawmode_blendmod, 255,
                                      248, 252, 248);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(cells.size()));
}

void BM_WinboxPrintfontFixed(benchmark::State &state)
{
    printfont(state, 1, 0xffff);
}
BENCHMARK(BM_WinboxPrintfontFixed);

void BM_WinboxPrintfontSyntax(benchmark::State &state)
{
    // Passed in place of a colour to select script colouring; the font is the same as in the fixed
    // run, so only the colouring differs.
    printfont(state, 1, kq_winbox_syntaxnormal);
}
BENCHMARK(BM_WinboxPrintfontSyntax);

void BM_ScreenBlockCellsFixed(benchmark::State &state)
{
    blitcells(state, 1);
}
BENCHMARK(BM_ScreenBlockCellsFixed);

void BM_WinboxPrintfontProportional(benchmark::State &state)
{
    printfont(state, 2, 0xffff);
}
BENCHMARK(BM_WinboxPrintfontProportional);

void BM_ScreenBlockCellsProportional(benchmark::State &state)
{
    blitcells(state, 2);
}
BENCHMARK(BM_ScreenBlockCellsProportional);

} // namespace
