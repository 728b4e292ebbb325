// The field editor on a real window with a software OpenGL, compared with
// its golden picture.
#include <gtest/gtest.h>

#include <vector>

#include "kq_field.h"
#include "kq_scratchbuffer.h"
#include "kq_testglscript.h"
#include "kq_testwinbox.h"
#include "kq_winbox.h"
#include "kq_winboxfield.h"
#include "kq_winboxwindow.h"

namespace {

using kq_winboxfieldwindow = kq_testglscriptwindow;

// wx and wy are the corner of the frame, ox and oy the corner of the client inside the border and
// head, fw the frame's width with both borders.
struct kq_tplace {
    int wx, wy, ox, oy, fw;
};

// Opens a throwaway window of the given size and reads its geometry back, so clicks follow the
// real border and head sizes. If the window can't be created, the result is zeros.
kq_tplace place(int sizex, int sizey, int x, int y)
{
    kq_tbitmap *b = kq_winbox_windowcreatebitmap("Probe", sizex, sizey, nullptr, 0, 0, 0);
    kq_twbwindow *w = kq_winbox_windowcreate("Probe", b, nullptr, kq_wbwindow_flagnone, x, y);
    if (w == nullptr)
        return {};
    const kq_tplace p{w->posx, w->posy, w->posx + w->bordersize, w->posy + w->headsize,
                      w->clientsizex + 2 * w->bordersize};
    kq_winbox_windowkill(w);
    kq_scratchbuffer_purge();
    return p;
}

} // namespace

TEST_F(kq_winboxfieldwindow, the_editor_on_a_fixed_field_matches_its_golden_picture)
{
    kq_screen_clear();
    kq_tfield *f = kq_field_new();
    // The last entry has a name of 40 characters and a value of 48, so both overrun their 34
    // cells.
    const char *keys[][3] = {
        {"", "", "separator"},
        {"render_shadow", "1", "bool"},
        {"baseeditor_animateactor", "0", "bool"},
        {"render_backgroundcolor", "255,40,120,200", "color"},
        {"render_mode", "wireframe", "list(zbuffer,wireframe,mixed,notexture)"},
        {"rebuild", "1", "button"},
        {"a_name_longer_than_the_thirty_four_cells", "a value longer than the thirty four cells it has", ""},
    };
    for (const auto &k : keys)
        kq_field_insertkey(f, k[0], k[1], k[2]);
    const kq_tplace editor = place(307, 236, 0, 0);
    const kq_tplace request = place(286, 72, -1, -1);
    // Rows are 12 pixels apart: row 2 is hit at rowy + 24 and row 4 at rowy + 48.
    const int rowx = editor.ox + 4 + 20, rowy = editor.oy + 4 + 2 + 5;
    // Row 4 selected, the pointer resting over row 2.
    kq_testglscript_click(kq_testglscript_later(4), rowx, rowy + 12 * 4);
    kq_testglscript.pointer[kq_testglscript_later(8)] = {rowx + 100, rowy + 12 * 2};
    std::vector<uint16_t> shot;
    // Taken after the pointer has moved at 8 and before the closing click at 16. The script is
    // queued first because the editor runs its own frames until it is closed.
    kq_testglscript.snapshots[kq_testglscript_later(14)] = &shot;
    kq_testglscript_click(kq_testglscript_later(16), editor.wx + editor.fw - 3, editor.wy + 3);
    // The request's "Ok", at 2 * 2 + 4 and 2 * 60 + 4 pixels in its client.
    kq_testglscript_click(kq_testglscript_later(22), request.ox + 8, request.oy + 124);
    EXPECT_EQ(kq_winbox_field(f, "Fixed", nullptr, 0, 0), f);
    // Key 5 is "rebuild": it went in as "1" and must read "0" once the editor is closed.
    EXPECT_STREQ(kq_field_getindexedkeyvalue(f, 5), "0");
    ASSERT_EQ(shot.size(), static_cast<size_t>(kq_testwinbox_width * kq_testwinbox_height));
    EXPECT_TRUE(kq_testwinbox_checkgolden(kq_testglscript_frame(shot), "fieldeditor"));
    kq_field_free(f);
}
