// One software frame of a large graph document (5000 nodes, 15 000 links,
// 500 events) on a 1024 x 768 frame buffer, against the same boxes and lines
// drawn straight with the screen primitives (no text). A frame is due
// within 16 ms. Argument 1 stacks the whole document on the screen shown
// (every box and name drawn, 26 screens of node boxes); 6 spreads it over
// 6 x 6 screens, one of them shown, as a large document is scrolled.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "kq_driver.h"
#include "kq_grapheditor.h"
#include "kq_screen.h"
#include "kq_teststart.h"
#include "kq_tolvenar.h"
#include "kq_winbox.h"

namespace {

// Two graphs, one dense and one spread out, are built on first use and kept for the whole process.
// One benchmark draws them through the editor's display calls, the other walks the same nodes,
// links and events and issues the screen calls itself. Both draw into the one frame buffer set up
// with the first graph. The comparison holds only while the scroll offsets, box sizes and colours
// written into the second match what the first draws.
constexpr int kq_bench_nodes = 5000;
constexpr int kq_bench_linkspernode = 3;
constexpr int kq_bench_events = 500;
constexpr int kq_bench_sizex = 1024;
constexpr int kq_bench_sizey = 768;

// A linear congruential generator whose state wraps modulo 2^32. The low bits of such a state
// repeat quickly, so the lowest 8 are dropped: seed 1 becomes 1015568748 and gives 3967065.
// Results stay below 2^24 and so fit an int.
uint32_t kq_bench_next(uint32_t &seed)
{
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
}

// The document spread over screens x screens: 1 puts every element on the
// one screen shown, 6 gives a canvas of 36 screens seen through one.
kq_tgrapheditor *kq_bench_make(int screens)
{
    // A static local, so the modules, the screen and the scroll are set up once although the
    // function is called for two graphs. The screen size has to be set before the buffer is
    // allocated.
    static bool installed = [] {
        kq_teststartmodules(256 * 1024 * 1024, 0);
        kq_tolvenar_installwinbox();
        ptr_tscreenbase.currentmode.sizex = kq_bench_sizex;
        ptr_tscreenbase.currentmode.sizey = kq_bench_sizey;
        kq_screen_allocbuffer();
        ptr_tglobalgrapheditor.scrollx = 262;
        ptr_tglobalgrapheditor.scrolly = 19;
        return true;
    }();
    (void)installed;
    // For 1 screen, x runs from -200 to 699 and, with the scroll of 262, shows at 62 to 961. For 6
    // the spans are 5400 and 4440. The seed is fixed, so every run gets the same graph.
    const uint32_t spanx = static_cast<uint32_t>(900 * screens), spany = static_cast<uint32_t>(740 * screens);
    {
        kq_tgrapheditor *g = kq_grapheditor_new();
        uint32_t seed = 1;
        for (int i = 0; i < kq_bench_nodes; i++) {
            kq_tgrapheditornode *n = kq_grapheditor_insertnode(g);
            kq_grapheditor_nodesetname(n, "a node of the bench");
            kq_grapheditor_nodesettype(n, "room");
            kq_grapheditor_nodesetpos(n, static_cast<int>(kq_bench_next(seed) % spanx) - 200,
                                      static_cast<int>(kq_bench_next(seed) % spany) - 20);
            kq_grapheditor_nodesetcolor(n, 255, 200, 60, 60);
        }
        for (int i = 0; i < kq_bench_nodes; i++)
            for (int k = 0; k < kq_bench_linkspernode; k++) {
                // The target is any index from 0 to 4999, so a node may link to itself or to the
                // same node twice.
                kq_tgrapheditorlink *l = kq_grapheditor_nodeinsertlink(
                    g, kq_grapheditor_getindexednode(g, i), static_cast<int>(kq_bench_next(seed) % kq_bench_nodes));
                kq_grapheditor_linksetname(l, "link");
                kq_grapheditor_linksetcolor(l, 255, 0, 255, 0);
            }
        for (int i = 0; i < kq_bench_events; i++) {
            kq_tgrapheditorevent *e = kq_grapheditor_insertevent(g);
            kq_grapheditor_eventsetname(e, "event");
            kq_grapheditor_eventsetpos(e, static_cast<int>(kq_bench_next(seed) % spanx) - 200,
                                       static_cast<int>(kq_bench_next(seed) % spany));
            kq_grapheditor_eventsetsize(e, 40, 30);
            kq_grapheditor_eventsetcolor(e, 128, 0, 0, 255);
        }
        return g;
    }
}

kq_tgrapheditor *kq_bench_graph(int screens)
{
    // The first call builds both graphs, whichever one is asked for, and does so before the timed
    // loop of the caller. Any argument other than 1 selects the spread graph.
    static kq_tgrapheditor *dense = kq_bench_make(1), *spread = kq_bench_make(6);
    return screens == 1 ? dense : spread;
}

void kq_bench_display(benchmark::State &state)
{
    kq_tgrapheditor *g = kq_bench_graph(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        kq_grapheditor_startdisplay(g);
        kq_grapheditor_display(g);
        kq_grapheditor_stopdisplay(g);
        // Makes the compiler treat the frame buffer as read, so the drawing cannot be dropped as
        // unused.
        benchmark::ClobberMemory();
    }
}

// The same fills and lines, no text, straight from the element tables.
void kq_bench_primitives(benchmark::State &state)
{
    kq_tgrapheditor *g = kq_bench_graph(static_cast<int>(state.range(0)));
    // The same values as the scroll set in kq_bench_make(); if one changes the other must too, or
    // the two benchmarks draw different parts of the graph.
    const int sx = 262, sy = 19;
    for (auto _ : state) {
        // Covers the whole frame first, so nothing of the previous iteration remains.
        kq_screen_drawbox(0, 0, kq_bench_sizex, kq_bench_sizey, 255, 0, 0, 0, 0, 255, 255, 255, 255);
        for (int i = 0; i < kq_bench_events; i++) {
            const kq_tgrapheditorevent &e = *kq_grapheditor_getindexedevent(g, i);
            const int x = sx + e.pos[0], y = sy + e.pos[1], w = e.size[0], h = e.size[1];
            kq_screen_drawbox(x, y, w, h, 128, 0, 0, 255, 10, 255, 255, 255, 255);
            const float fx = static_cast<float>(x), fy = static_cast<float>(y);
            const float fw = static_cast<float>(w), fh = static_cast<float>(h);
            // Four lines trace the outline from the top left corner, to the right, down, back to
            // the left and up.
            kq_screen_drawline(fx, fy, fx + fw, fy, 255, 128, 128, 128, 0, 255, 255, 255, 255);
            kq_screen_drawline(fx + fw, fy, fx + fw, fy + fh, 255, 128, 128, 128, 0, 255, 255, 255, 255);
            kq_screen_drawline(fx + fw, fy + fh, fx, fy + fh, 255, 128, 128, 128, 0, 255, 255, 255, 255);
            kq_screen_drawline(fx, fy + fh, fx, fy, 255, 128, 128, 128, 0, 255, 255, 255, 255);
        }
        // All links come before the node boxes, so the boxes cover the line ends that run to their
        // centres.
        for (int i = 0; i < g->nbnode; i++) {
            const kq_tgrapheditornode &n = g->nodes[i];
            for (int k = 0; k < n.nblink; k++) {
                const kq_tgrapheditornode &t = g->nodes[n.link[k].target];
                // 64 and 16 are half of the 128 x 32 node box, so links join box centres.
                const float ax = static_cast<float>(sx + n.pos[0] + 64), ay = static_cast<float>(sy + n.pos[1] + 16);
                const float bx = static_cast<float>(sx + t.pos[0] + 64), by = static_cast<float>(sy + t.pos[1] + 16);
                kq_screen_drawline(ax, ay, bx, by, 255, 0, 255, 0, 0, 255, 255, 255, 255);
                float dx = ax - bx, dy = ay - by;
                const float length = kq_driver_sqrt(dx * dx + dy * dy);
                // The length is 0 for a link from a node to itself or between nodes at the same
                // place. Skipping the division leaves dx and dy at 0, and the arrow shrinks to its
                // middle point.
                if (length != 0) {
                    dx /= length;
                    dy /= length;
                }
                const float tx = (ax + bx) / 2, ty = (ay + by) / 2;
                // The arrow head sits at the middle of the link, with its tip there. dx and dy
                // point back from target to source, and the two strokes leave at 45 degrees on
                // either side of that direction. With the source straight to the right of the
                // target, (1, 0) gives strokes to (5, -5) and (5, 5), so the arrow points left at
                // the target.
                kq_screen_drawline(tx, ty, tx + 5 * (dx + dy), ty + 5 * (dy - dx), 255, 0, 255, 0, 0, 255, 255, 255,
                                   255);
                kq_screen_drawline(tx, ty, tx + 5 * (dx - dy), ty + 5 * (dy + dx), 255, 0, 255, 0, 0, 255, 255, 255,
                                   255);
            }
        }
        for (int i = 0; i < g->nbnode; i++) {
            const kq_tgrapheditornode &n = g->nodes[i];
            kq_screen_drawbox(sx + n.pos[0], sy + n.pos[1], 128, 32, 255, 200, 60, 60, 0, 255, 255, 255, 255);
            // The light field fills rows 17 to 30 of the 32 and leaves one pixel of the box colour
            // at the left, right and bottom.
            kq_screen_drawbox(sx + n.pos[0] + 1, sy + n.pos[1] + 17, 126, 14, 255, 255, 255, 255, 0, 255, 255, 255,
                              255);
        }
        benchmark::ClobberMemory();
    }
}

BENCHMARK(kq_bench_display)->Arg(1)->Arg(6)->Unit(benchmark::kMillisecond);
BENCHMARK(kq_bench_primitives)->Arg(1)->Arg(6)->Unit(benchmark::kMillisecond);

} // namespace
