// Fonts in characters per second: a 512-character line printed to the
// screen in the blend mode against the same glyphs blitted by one
// kq_screen_drawbitmapblock call each, and the wrap of 512 characters
// (it measures the line and word again at every space) against one
// measure of the same text.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "kq_bitmap.h"
#include "kq_font.h"
#include "kq_lowmem.h"
#include "kq_screen.h"
#include "kq_sys.h"

namespace {

constexpr int kq_benchcell = 8;
constexpr int kq_benchnbchar = 26;
constexpr int kq_benchperrow = 8;
constexpr int kq_benchlength = kq_font_maxchar;

struct kq_tbenchfont {
    kq_tfont *font;
    std::string text;
    explicit kq_tbenchfont(int type)
    {
        kq_sys_setdebugmode(0);
        kq_lowmem_init(64u << 20);
        kq_bitmap_install();
        kq_font_install();
        ptr_tscreenbase.currentmode.sizex = kq_benchlength * kq_benchcell;
        ptr_tscreenbase.currentmode.sizey = 2 * kq_benchcell;
        kq_screen_allocbuffer();
        kq_tbitmap *sheet = kq_bitmap_create("s", kq_benchcell * kq_benchperrow, kq_benchcell * 4, 32);
        for (int i = 0; i < sheet->size; i++)
            sheet->picture[i] = static_cast<uint8_t>(i * 2654435761u >> 13);
        font = kq_font_new("bench", sheet, nullptr, nullptr, 'a', kq_benchnbchar, kq_benchcell, kq_benchcell, 0, 0,
                           kq_benchperrow, type);
        // Words of 2 to 9 letters, one space apart.
        for (int i = 0; static_cast<int>(text.size()) < kq_benchlength; i++) {
            const int n = 2 + (i * 5) % 8;
            for (int k = 0; k < n; k++)
                text.push_back(static_cast<char>('a' + (i * 7 + k * 3) % kq_benchnbchar));
            text.push_back(' ');
        }
        text.resize(kq_benchlength);
    }
    ~kq_tbenchfont()
    {
        kq_font_uninstall();
        kq_screen_deallocbuffer();
        ptr_tscreenbase = kq_tscreenbase{};
        kq_lowmem_reset();
    }
};

void BM_FontPrintLine(benchmark::State &state)
{
    kq_tbenchfont s(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        kq_font_strprint(s.font, s.text.c_str(), 0, 0, 255, 255, 255, 255);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kq_benchlength);
}

// The peer: the glyph rectangles worked out once, then only the blits.
void BM_FontScreenBlocks(benchmark::State &state)
{
    kq_tbenchfont s(static_cast<int>(state.range(0)));
    struct block {
        int x, srcx, srcy, w;
    };
    std::vector<block> blocks;
    int x = 0;
    for (char ch : s.text) {
        if (ch == ' ') {
            x += kq_font_getspacesizex(s.font);
            continue;
        }
        const int i = ch - 'a';
        const int w = kq_font_getproportionnalsizex(s.font, ch);
        blocks.push_back({x, kq_font_getproportionnalstartx(s.font, ch) + (i % kq_benchperrow) * kq_benchcell,
                          (i / kq_benchperrow) * kq_benchcell, w});
        x += s.font->type == kq_font_typefixed ? kq_benchcell : w;
    }
    for (auto _ : state) {
        for (const block &b : blocks)
            kq_screen_drawbitmapblock(b.x, 0, b.srcx, b.srcy, b.w, kq_benchcell, s.font->bitmap, kq_font_drawmode,
                                      255, 255, 255, 255);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kq_benchlength);
}

// Lines of 40 cells, and width 0: the whole text on one line, the costliest.
void BM_FontWrap(benchmark::State &state)
{
    kq_tbenchfont s(kq_font_typefixed);
    const int width = static_cast<int>(state.range(0)) * kq_benchcell;
    for (auto _ : state)
        benchmark::DoNotOptimize(kq_font_strgetwrapnbline(s.font, s.text.c_str(), width));
    state.SetItemsProcessed(state.iterations() * kq_benchlength);
}

void BM_FontTextSize(benchmark::State &state)
{
    kq_tbenchfont s(kq_font_typefixed);
    for (auto _ : state)
        benchmark::DoNotOptimize(kq_font_strgettextsize(s.font, s.text.c_str()));
    state.SetItemsProcessed(state.iterations() * kq_benchlength);
}

} // namespace

BENCHMARK(BM_FontPrintLine)->Arg(kq_font_typefixed)->Arg(kq_font_typeproportional);
BENCHMARK(BM_FontScreenBlocks)->Arg(kq_font_typefixed)->Arg(kq_font_typeproportional);
BENCHMARK(BM_FontWrap)->Arg(40)->Arg(0);
BENCHMARK(BM_FontTextSize);
