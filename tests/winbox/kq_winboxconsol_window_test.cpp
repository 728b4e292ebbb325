// The interactive console and the progress window on a real window with a
// software OpenGL, compared with their golden pictures.
#include <gtest/gtest.h>

#include <vector>

#include "kq_scratchbuffer.h"
#include "kq_testglscript.h"
#include "kq_testwinbox.h"
#include "kq_winbox.h"
#include "kq_winboxprogress.h"
#include "kq_winboxwindow.h"

namespace {

using kq_winboxconsolwindow = kq_testglscriptwindow;

// Where the centred console window puts its "Close" button.
void closebutton(int *x, int *y)
{
    // Title, size and centring have to match the real console window, or the click computed from
    // this copy misses the button. The copy is killed and the scratch buffers purged before the
    // test proper starts.
    kq_tbitmap *b = kq_winbox_windowcreatebitmap("Winbox console", 298, 195, nullptr, 0, 0, 0);
    kq_twbwindow *w = kq_winbox_windowcreate("Winbox console", b, nullptr, kq_wbwindow_flagnone, -1, -1);
    ASSERT_NE(w, nullptr);
    kq_winbox_windowcreatebuttonressource(w, "Close", "Close", nullptr, 272, 183, 0, 0, 0);
    *x = kq_winbox_windowgetrealposxressource(w, "Close") + 4;
    *y = kq_winbox_windowgetrealposyressource(w, "Close") + 4;
    kq_winbox_windowkill(w);
    kq_scratchbuffer_purge();
}

} // namespace

TEST_F(kq_winboxconsolwindow, the_console_after_a_typed_command_matches_its_golden_picture)
{
    int cx = 0, cy = 0;
    closebutton(&cx, &cy);
    kq_screen_clear();
    kq_winbox_printconsol("Tolvenar console");
    // The script counts frames from now: text at 2, Return at 12, snapshot at 18, Close at 20. The
    // snapshot has to fall after the command's output and before the window goes away.
    kq_testglscript.pointer[kq_testglscript_later(0)] = {600, 20};
    kq_testglscript_text(kq_testglscript_later(2), "echo hi");
    kq_testglscript_key(kq_testglscript_later(12), SDL_SCANCODE_RETURN);
    std::vector<uint16_t> shot;
    // The script keeps the address of shot, so the vector must stay alive until the console call
    // returns.
    kq_testglscript.snapshots[kq_testglscript_later(18)] = &shot;
    kq_testglscript_click(kq_testglscript_later(20), cx, cy);
    EXPECT_EQ(kq_winbox_consol(-1, -1), 0);
    char line[kq_winbox_consollinesize + 1];
    kq_winbox_getconsolline(498, line, nullptr);
    EXPECT_STREQ(line, "> echo hi");
    // An unfilled snapshot would still be empty here, so its size is checked before it is treated
    // as a full picture.
    ASSERT_EQ(shot.size(), static_cast<size_t>(kq_testwinbox_width * kq_testwinbox_height));
    EXPECT_TRUE(kq_testwinbox_checkgolden(kq_testglscript_frame(shot), "console"));
}

TEST_F(kq_winboxconsolwindow, a_progress_window_at_128_matches_its_golden_picture)
{
    kq_screen_clear();
    for (const char *l : {"Reading level", "Reading textures", "Building lights"})
        kq_winbox_printconsol(l);
    kq_twbwindow *w = kq_winbox_installprogress(-1, -1);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(kq_winbox_progress(w, "Loading", 0, 128), 0);
    const kq_ttestframe frame = kq_testglscript_shown();
    // The progress call has to present by itself: what is shown already equals the buffer, with no
    // separate present in between.
    EXPECT_TRUE(frame.pixels == kq_testglscript_buffer());
    EXPECT_TRUE(kq_testwinbox_checkgolden(frame, "progress"));
    kq_winbox_uninstallprogress(w);
}
