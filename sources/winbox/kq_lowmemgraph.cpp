/*
 * Draws a panel along the bottom of the screen showing how much of the heaps differs from the fill
 * byte. After the backdrop and caption, the heaps are walked byte by byte as one run spread over
 * the screen's width, and a column's height is the share of its bytes that are not kq_lowmem_fill.
 * Without a heap or a screen buffer nothing is drawn.
 */
#include "kq_lowmemgraph.h"

#include <algorithm>
#include <cstdint>

#include "kq_lowmem.h"
#include "kq_screen.h"
#include "kq_sys.h"
#include "kq_winbox.h"
#include "kq_winboxprint.h"

namespace {

// Panel rows counted up from the bottom of the screen.
constexpr int kq_lowmem_paneltop = 274;
constexpr int kq_lowmem_panelshade = 115;
constexpr int kq_lowmem_panelink = 257;
constexpr int kq_lowmem_panelbox = 256;
constexpr int kq_lowmem_panelgrey = 128;
constexpr int kq_lowmem_panelboxgrey = 64;
// The caption in the toolkit's proportional font.
constexpr int kq_lowmem_captionx = 4;
constexpr int kq_lowmem_captiontop = 270;
constexpr int kq_lowmem_captionfont = 2;
// The graph reads the heaps in pieces of this many bytes.
constexpr uint32_t kq_lowmem_graphchunk = 4096;

void kq_lowmem_panelline(int sizex, int row, int grey)
{
    kq_screen_drawline(0.0f, static_cast<float>(row), static_cast<float>(sizex), static_cast<float>(row), 255,
                       grey, grey, grey, 0, 255, 255, 255, 255);
}

} // namespace

void kq_lowmem_drawheap()
{
    if (kq_lowmem_getnbheap() == 0)
        return;
    // From debug mode 2 on, the heaps are checked before their bytes are read, and a nonzero
    // result skips the panel.
    if (kq_sys_getdebugmode() >= 2 && kq_lowmem_checkalldebug(__FILE__, __LINE__) != 0)
        return;
    const int w = kq_screen_getsizex();
    const int y = kq_screen_getsizey();
    if (kq_screen_getbuffer() == nullptr || w <= 0 || y <= 0)
        return;
    kq_lowmem_panelline(w, y - kq_lowmem_paneltop, 255);
    kq_lowmem_panelline(w, y - kq_lowmem_paneltop + 1, kq_lowmem_panelgrey);
    for (int i = 1; i <= kq_lowmem_panelshade; i++)
        kq_lowmem_panelline(w, y - kq_lowmem_paneltop + 1 + i, kq_lowmem_panelgrey - 2 * i);
    kq_lowmem_panelline(w, y - kq_lowmem_panelink, 0);
    kq_winbox_printfont("Memory heap graph", kq_lowmem_captionx, y - kq_lowmem_captiontop, kq_lowmem_captionfont,
                        kq_winbox_getcolor4());
    kq_screen_drawbox(0, y - kq_lowmem_panelbox, w, kq_lowmem_panelbox + 1, 255, kq_lowmem_panelboxgrey,
                      kq_lowmem_panelboxgrey, kq_lowmem_panelboxgrey, 0, 255, 255, 255, 255);
    // Bytes per column, rounded down: 1000000 bytes on 640 pixels give 1562. With fewer bytes than
    // pixels it is 0, and returning here avoids dividing by it; the panel then stays empty.
    const uint32_t f = kq_lowmem_gettotal() / static_cast<uint32_t>(w);
    if (f == 0)
        return;
    // All heaps as one run of bytes; a column is drawn when the run leaves it.
    uint64_t position = 0;
    uint64_t column = 0;
    uint64_t count = 0;
    for (int i = 0; i < kq_lowmem_getnbheap(); i++) {
        kq_tlowmemheap *region = nullptr;
        int regionsize = 0;
        kq_lowmem_getheap(i, &region, &regionsize);
        const auto *heap = reinterpret_cast<const unsigned char *>(region);
        const auto size = static_cast<uint32_t>(regionsize);
        // A column that spans two heaps takes the colour of the heap in which the run leaves it.
        const int green = (i & 1) == 0 ? 128 : 0;
        unsigned char bytes[kq_lowmem_graphchunk];
        for (uint32_t j = 0; j < size; j++, position++) {
            // A heap of 10000 bytes is read in pieces of 4096, 4096 and 1808.
            if (j % kq_lowmem_graphchunk == 0)
                kq_lowmem_copyraw(bytes, heap + j, static_cast<int>(std::min(kq_lowmem_graphchunk, size - j)));
            if (position / f != column) {
                const float x = static_cast<float>(column);
                // Full scale is 255 pixels: with f at 1000 and 500 bytes counted, 500 * 255 / 1000
                // puts the top 127 rows above the bottom one.
                const float top = static_cast<float>(int64_t(y) - 1 - static_cast<int64_t>(count * 255 / f));
                kq_screen_drawline(x, static_cast<float>(y - 1), x, top, 255, 128 - green, green, 0, 0, 255, 255,
                                   255, 255);
                column = position / f;
                count = 0;
            }
            if (bytes[j % kq_lowmem_graphchunk] != kq_lowmem_fill)
                count++;
        }
    }
}
