/*
 * Shows the profiler's rows as text over coloured bars, in two ways. One queues font text and
 * sprites through the renderer, the other waits for the renderer and then draws boxes straight to
 * the screen. Both fetch one row at a time into a local variable, and both return 0 on every path.
 */
#include "kq_profile3d.h"

#include <cstdint>

#include "kq_driver.h"
#include "kq_eng3d.h"
#include "kq_font.h"
#include "kq_profile.h"
#include "kq_render.h"
#include "kq_screen.h"

namespace {

constexpr int kq_profile3d_fullunits = 256;
constexpr int kq_profile3d_baralpha = 128;
constexpr int kq_profile3d_flattrans = 3;
constexpr int kq_profile3d_fastbaroffset = 2;
constexpr int kq_profile3d_fastbarheight = 10;
// Draw mode of the fast bars: alpha blend.
constexpr int kq_profile3d_fastblend = 10;

// Searches afresh on each call, and the lowest index of a suitable type wins.
kq_tfont *kq_profile3d_materialfont()
{
    const int n = kq_font_getnbfont();
    for (int i = 0; i < n; i++) {
        kq_tfont *font = kq_font_getindexedfont(i);
        const int type = kq_font_gettype(font);
        if (font != nullptr && (type == kq_font_typematerialfixed || type == kq_font_typematerialproportional))
            return font;
    }
    return nullptr;
}

} // namespace

int kq_profile_display3d()
{
    if (kq_profile_isenabled() == 0)
        return 0;
    kq_tfont *font = kq_profile3d_materialfont();
    if (font == nullptr)
        return 0;
    const float height = kq_font_getscreensizey(font);
    // All bars share this depth, which is why the queueing order below decides what covers what.
    const float z = kq_driver_getznearlimit();
    const int n = kq_profile_getnbrow();
    kq_tprofilerow row;
    for (int i = 0; i < n; i++) {
        kq_profile_getrow(i, kq_profile3d_fullunits, &row);
        const float y = static_cast<float>(i) * height;
        // At one depth the later face lies under the earlier one: the text
        // goes before its bars to stay over them, the frame's red bar before
        // the yellow one.
        kq_font_strprint(font, row.text, 0.0f, y, 255, 255, 255, 255);
        for (int b = row.nbbar - 1; b >= 0; b--) {
            const kq_tprofilebar &bar = row.bars[b];
            const float length = static_cast<float>(bar.length);
            kq_render_shader(0, 0, kq_profile3d_baralpha, bar.red, bar.green, bar.blue, kq_profile3d_flattrans);
            // Position is the sprite's centre. Row 2 with height 16 and length 100 is centred at
            // 50, 39.5 and is 15 high, leaving a gap of one unit.
            kq_render_sprite(length * 0.5f, y + (height - 1.0f) * 0.5f, z, length, height - 1.0f);
        }
    }
    return 0;
}

int kq_profile_fastdisplay3d()
{
    if (kq_profile_isenabled() == 0)
        return 0;
    // Earlier queued drawing must be finished first, or it could land on top of the bars.
    kq_render_sync();
    const int left = ptr_teng3dview.clipxmin;
    // clipxmax is inclusive, hence the 1: 0 to 319 is 320 wide.
    const int width = ptr_teng3dview.clipxmax + 1 - ptr_teng3dview.clipxmin;
    const int n = kq_profile_getnbrow();
    kq_tprofilerow row;
    for (int i = 0; i < n; i++) {
        kq_profile_getrow(i, width > 0 ? width : 0, &row);
        // The row index plays no part here: rows move down only as printline changes, so it must
        // be read again for each one.
        const int y = ptr_teng3dview.clipymin + ptr_teng3d.printline + kq_profile3d_fastbaroffset;
        for (int b = 0; b < row.nbbar; b++) {
            const kq_tprofilebar &bar = row.bars[b];
            kq_screen_drawbox(left, y, bar.length, kq_profile3d_fastbarheight, kq_profile3d_baralpha, bar.red,
                              bar.green, bar.blue, kq_profile3d_fastblend, 255, 255, 255, 255);
        }
        // Printed after the bars, since direct drawing puts the later item on top.
        kq_render_fastprint(reinterpret_cast<const int8_t *>(row.text), -1);
    }
    return 0;
}
