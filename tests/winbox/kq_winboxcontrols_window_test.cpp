// The controls on a real window with a software OpenGL.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "kq_bitmap.h"
#include "kq_driver.h"
#include "kq_driverhost.h"
#include "kq_drivergl.h"
#include "kq_driversdl.h"
#include "kq_dsp.h"
#include "kq_filevirtual.h"
#include "kq_keyboard.h"
#include "kq_mouse.h"
#include "kq_scratchbuffer.h"
#include "kq_screen.h"
#include "kq_stream.h"
#include "kq_sys.h"
#include "kq_testhooks.h"
#include "kq_testglwindow.h"
#include "kq_testwinbox.h"
#include "kq_winbox.h"
#include "kq_winboxwindow.h"
#include "kq_teststart.h"

namespace {

// The fixture adds nothing of its own; the name groups these tests.
class kq_winboxcontrolswindow : public kq_testglwindow {};

} // namespace

TEST_F(kq_winboxcontrolswindow, controls_on_screen_match_the_golden_picture)
{
    kq_twbwindow *w = kq_testwinbox_controls();
    ASSERT_NE(w, nullptr);
    kq_drivergl_screenflush2d();
    // Read before the swap, because OpenGL leaves the back buffer undefined once it has been
    // presented.
    const kq_ttestframe shown = kq_testglwindow_read(kq_testwinbox_width, kq_testwinbox_height);
    kq_driverhost_windowswap();
    const std::vector<uint16_t> frame(kq_screen_getbuffer(),
                                      kq_screen_getbuffer() + kq_testwinbox_width * kq_testwinbox_height);
    // The window has to show the 16-bit screen buffer pixel for pixel; the golden picture then
    // judges what both of them hold.
    EXPECT_TRUE(shown.pixels == frame);
    EXPECT_TRUE(kq_testwinbox_checkgolden(shown, "controls"));
    kq_winbox_windowkill(w);
}

TEST_F(kq_winboxcontrolswindow, moved_by_events_the_window_leaves_the_screen_as_it_was)
{
    // Each frame pumps the host's events: a key pushed through SDL moves the
    // window one step, and the screen under it comes back each time.
    kq_twbwindow *w = kq_testwinbox_controls();
    ASSERT_NE(w, nullptr);
    kq_screen_clear();
    uint16_t *s = kq_screen_getbuffer();
    // The product wraps at 32 bits and its upper half becomes the pixel: 1 gives 0x9E37, 2 gives
    // 0x3C6E. Neighbours differ, so a background put back one pixel off would show.
    for (int i = 0; i < kq_testwinbox_width * kq_testwinbox_height; i++)
        s[i] = static_cast<uint16_t>(i * 2654435761u >> 16);
    kq_winbox_windowrefresh(w);
    // Taken after the refresh, so the final comparison judges the moves and the kill alone.
    const std::vector<uint16_t> before(s, s + kq_testwinbox_width * kq_testwinbox_height);
    int moves = 0;
    for (int frame = 0; frame < 6; frame++) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        std::strcpy(e.text.text, "m");
        // Looked up on the first pass and kept for the later frames.
        static auto push = KQ_SDLFUNCTION(SDL_PushEvent);
        ASSERT_NE(push, nullptr);
        push(&e);
        // Upload, swap and one pump.
        kq_driver_screenflush2d();
        // Zero means that no key is waiting, so the loop empties the queue in each frame.
        for (int key = kq_keyboard_inkey(); key != 0; key = kq_keyboard_inkey())
            if (key == 'm') {
                kq_screen_drawbitmap(kq_winbox_windowgetuserposx(w), kq_winbox_windowgetuserposy(w),
                                     kq_winbox_windowgetbitmap(w), 0, 255, 255, 255, 255);
                // Six steps add up to 42 pixels to the right and 30 up.
                kq_winbox_windowsetpos(w, w->posx + 7, w->posy - 5);
                moves++;
            }
    }
    // Without this count the final comparison could also pass with a window that had stayed put
    // because no key arrived.
    EXPECT_EQ(moves, 6);
    kq_winbox_windowkill(w);
    EXPECT_TRUE(std::vector<uint16_t>(s, s + kq_testwinbox_width * kq_testwinbox_height) == before);
}
