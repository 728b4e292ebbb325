// One kq_winbox_windowdisplay of a 616 x 474 dialog laid out like the field
// editor (about 60 controls: labels, inputs, check boxes, buttons, a list
// scroller and a menu bar) against the bare memcpy of its client bitmap
// into the frame buffer, row by row, on a 640 x 480 screen.
#include <benchmark/benchmark.h>

#include <cstring>

#include "kq_bitmap.h"
#include "kq_driver.h"
#include "kq_filevirtual.h"
#include "kq_mouse.h"
#include "kq_scratchbuffer.h"
#include "kq_screen.h"
#include "kq_stream.h"
#include "kq_str.h"
#include "kq_sys.h"
#include "kq_tolvenar.h"
#include "kq_winbox.h"
#include "kq_winboxmenu.h"
#include "kq_winboxwindow.h"
#include "kq_teststart.h"

namespace {

// Times a full redraw of one shared dialog against a plain row copy of the same pixels. Both
// benchmarks run the one-time install first, then fetch the same static window, and skip when the
// window or the screen buffer is missing. The controls are given addresses of static values, so
// the window stays usable from one benchmark to the next. With four controls to a row, 12 rows
// make 48 of the 59 controls created here.
constexpr int kq_bench_rows = 12;

void kq_bench_install()
{
    // A function-local static runs its initialiser once, so both benchmarks can call this freely;
    // the bool only carries that guarantee.
    static bool done = [] {
        kq_teststartmodules(32 * 1024 * 1024, 0);
        kq_tolvenar_installwinbox();
        // The mode's size is set before the buffer is allocated, since the window and the row copy
        // below both count on 640 x 480.
        ptr_tscreenbase.currentmode.sizex = 640;
        ptr_tscreenbase.currentmode.sizey = 480;
        kq_screen_allocbuffer();
        return true;
    }();
    (void)done;
}

// Values bound for the life of the process.
struct kq_tbenchvalues {
    char text[kq_bench_rows][kq_winbox_textmax];
    int number[kq_bench_rows];
    int flag[kq_bench_rows];
    int low = 0, high = 400, position = 120, target = 120;
};

kq_twbwindow *kq_bench_fieldeditor()
{
    // The result is kept even when it is null: a failed creation is not tried again, and both
    // benchmarks then skip.
    static kq_twbwindow *window = [] {
        // Static because the controls receive pointers into it and outlive this call.
        static kq_tbenchvalues v;
        kq_twinboxmenu *menu = kq_winbox_createmenu();
        for (const char *name : {"File", "Edit", "Fields", "Help"})
            kq_winbox_addmenu(menu, name, "Item");
        // 616 x 474 pixels of client with the menu bar's 18 rows.
        kq_tbitmap *b = kq_winbox_windowcreatebitmap("Fields", 307, 227, menu, kq_winbox_getcolor1(),
                                                     kq_winbox_getcolor2(), kq_winbox_getcolor3());
        // At 12, 3 the client ends at column 628 and row 477, inside the screen, so the peer can
        // copy whole rows without clipping.
        kq_twbwindow *w = kq_winbox_windowcreate("Field editor", b, menu, kq_wbwindow_flagnoheader, 12, 3);
        if (w == nullptr)
            return w;
        for (int i = 0; i < kq_bench_rows; i++) {
            // Rows start at 14 and step by 16, so the last one is at 190, above the toggles at 200
            // and the buttons at 218.
            const int y = 14 + 16 * i;
            kq_str_copy(v.text[i], "a field value of some length");
            v.number[i] = 1000 * i;
            // Alternates 0 and 1, so half of the check boxes are drawn set.
            v.flag[i] = i & 1;
            kq_winbox_windowcreatetextressource(w, "label", "Field name", 4, y, 0);
            kq_winbox_windowcreatecharinputressource(w, "value", "", 50, y, 24, v.text[i], 0);
            kq_winbox_windowcreateintinputressource(w, "number", "", 160, y, 8, 0, 1 << 30, &v.number[i], 0);
            kq_winbox_windowcreatecheckboxressource(w, "flag", "", 200, y, 1, 0, &v.flag[i], 0);
        }
        kq_winbox_windowcreatevscrollerressource(w, "list", "", 290, 14, 10, &v.low, &v.high, 10, &v.position,
                                                 &v.target, 0);
        for (int i = 0; i < 6; i++)
            kq_winbox_windowcreatebuttonressource(w, "button", "Button", nullptr, 4 + 44 * i, 218, 0, 0, 0);
        // The toggles share flag[0] to flag[3] with the check boxes of the first four rows, so a
        // change to one shows in both.
        for (int i = 0; i < 4; i++)
            kq_winbox_windowcreatetogglebuttonressource(w, "toggle", "Toggle", 4 + 60 * i, 200, 1, 0, &v.flag[i], 0);
        return w;
    }();
    return window;
}

void windowdisplay(benchmark::State &state)
{
    kq_bench_install();
    kq_twbwindow *w = kq_bench_fieldeditor();
    if (w == nullptr || kq_screen_getbuffer() == nullptr) {
        state.SkipWithError("toolkit not installed");
        return;
    }
    state.counters["controls"] = w->nbressource;
    for (auto _ : state) {
        kq_winbox_windowdisplay(w);
        benchmark::ClobberMemory();
    }
    // Counts the client's pixels once at two bytes each, 616 x 474 x 2 = 583968, whatever the
    // controls draw on top. The peer uses the same figure, so the two rates compare directly.
    state.SetBytesProcessed(state.iterations() * int64_t(w->clientsizex) * w->clientsizey * 2);
}

// The peer: the client's rows copied to the screen and nothing else.
void clientmemcpy(benchmark::State &state)
{
    kq_bench_install();
    kq_twbwindow *w = kq_bench_fieldeditor();
    if (w == nullptr || kq_screen_getbuffer() == nullptr) {
        state.SkipWithError("toolkit not installed");
        return;
    }
    kq_winbox_windowdisplay(w); // unpacks the client once
    const auto *src = reinterpret_cast<const uint16_t *>(kq_bitmap_getpicture(w->bitmap));
    uint16_t *dst = kq_screen_getbuffer();
    // Source rows are cw pixels apart and screen rows sw apart. With the window at 12, 3, row 0
    // lands at pixel 3 * 640 + 12 = 1932.
    const int sw = kq_screen_getsizex(), cw = w->clientsizex, ch = w->clientsizey;
    for (auto _ : state) {
        for (int y = 0; y < ch; y++)
            std::memcpy(dst + static_cast<size_t>(y + w->posy) * sw + w->posx, src + static_cast<size_t>(y) * cw,
                        static_cast<size_t>(cw) * 2);
        // Makes the compiler treat the copied pixels as read, so the stores cannot be dropped.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(cw) * ch * 2);
}

} // namespace

BENCHMARK(windowdisplay);
BENCHMARK(clientmemcpy);
