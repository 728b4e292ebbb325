/*
 * Paints the profiler's rows as text over coloured bars on the frame buffer. Each call walks the
 * rows in order, has the profiler fill one reused row record with bars scaled to the screen width,
 * draws those bars and then prints the text on top. It keeps no state between calls and returns 0
 * whether or not anything was drawn.
 */
#include "kq_profilegraph.h"

#include "kq_profile.h"
#include "kq_screen.h"
#include "kq_winbox.h"
#include "kq_winboxprint.h"

namespace {

constexpr int kq_profile_graphx = 2;
constexpr int kq_profile_graphy = 2;
constexpr int kq_profile_graphline = 12;
constexpr int kq_profile_graphbar = 10;
constexpr int kq_profile_graphfont = 1;
// Draw mode of the bars: alpha blend.
constexpr int kq_profile_graphblend = 10;
constexpr int kq_profile_graphtimeralpha = 64;
constexpr int kq_profile_graphframealpha = 128;

} // namespace

int kq_profile_display2d()
{
    if (kq_profile_isenabled() == 0)
        return 0;
    const int width = kq_screen_getsizex();
    const int colour = kq_winbox_getcolor4();
    const int n = kq_profile_getnbrow();
    kq_tprofilerow row;
    for (int i = 0; i < n; i++) {
        kq_profile_getrow(i, width, &row);
        // Row 3 starts at y 38; bars of 10 pixels in steps of 12 leave a gap of 2.
        const int y = kq_profile_graphy + kq_profile_graphline * i;
        for (int b = 0; b < row.nbbar; b++) {
            const kq_tprofilebar &bar = row.bars[b];
            const int alpha = bar.kind == kq_profile_bartimer ? kq_profile_graphtimeralpha : kq_profile_graphframealpha;
            kq_screen_drawbox(0, y, bar.length, kq_profile_graphbar, alpha, bar.red, bar.green, bar.blue,
                              kq_profile_graphblend, 255, 255, 255, 255);
        }
        kq_winbox_printfont(row.text, kq_profile_graphx, y, kq_profile_graphfont, colour);
    }
    return 0;
}
