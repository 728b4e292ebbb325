// The controls on a real window with a software OpenGL: CTest runs this
// binary through scripts/run-engine.sh, which starts a virtual display when
// none is set. What the present shows is read back with glReadPixels.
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
#include "kq_testwinbox.h"
#include "kq_winbox.h"
#include "kq_winboxwindow.h"
#include "kq_teststart.h"

namespace {

using readpixels_t = void (*)(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void *);

// The back buffer, rows top-down as in the frame buffer.
std::vector<uint8_t> read_back(int w, int h)
{
    auto read = reinterpret_cast<readpixels_t>(kq_driver_getopengllibrary("glReadPixels"));
    auto store = reinterpret_cast<void (*)(GLenum, GLint)>(kq_driver_getopengllibrary("glPixelStorei"));
    std::vector<uint8_t> up(static_cast<size_t>(w) * h * 3), down(up.size());
    store(GL_PACK_ALIGNMENT, 1);
    read(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, up.data());
    const size_t row = static_cast<size_t>(w) * 3;
    for (int y = 0; y < h; y++)
        std::memcpy(&down[static_cast<size_t>(y) * row], &up[static_cast<size_t>(h - 1 - y) * row], row);
    return down;
}

// The frame back in RGB565: OpenGL widens the words with their high bits
// repeated below, so the top bits are the word.
kq_ttestframe narrowed(const std::vector<uint8_t> &rgb, int w, int h)
{
    kq_ttestframe f;
    f.width = w;
    f.height = h;
    f.pixels.resize(static_cast<size_t>(w) * h);
    for (size_t i = 0; i < f.pixels.size(); i++)
        f.pixels[i] = static_cast<uint16_t>(kq_bitmap_pixelconvert24to16(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]));
    return f;
}

class kq_winboxcontrolswindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (std::getenv("DISPLAY") == nullptr)
            GTEST_SKIP() << "no display";
        hooks = new kq_testhooks(capture);
        kq_teststartmodules(32 * 1024 * 1024);
        kq_screen_setmode(kq_testwinbox_width, kq_testwinbox_height, 32, -1, "opengl1");
        ASSERT_NE(ptr_tdriver.window, nullptr);
        ASSERT_EQ(kq_testwinbox_install(), 0);
    }
    void TearDown() override
    {
        if (hooks == nullptr)
            return;
        kq_teststopmodules();
        delete hooks;
        ptr_tscreenbase = kq_tscreenbase{};
    }
    kq_ttestcapture capture;
    kq_testhooks *hooks = nullptr;
};

} // namespace

TEST_F(kq_winboxcontrolswindow, controls_on_screen_match_the_golden_picture)
{
    kq_twbwindow *w = kq_testwinbox_controls();
    ASSERT_NE(w, nullptr);
    kq_drivergl_screenflush2d();
    const kq_ttestframe shown = narrowed(read_back(kq_testwinbox_width, kq_testwinbox_height), kq_testwinbox_width,
                                         kq_testwinbox_height);
    kq_driverhost_windowswap();
    const std::vector<uint16_t> frame(kq_screen_getbuffer(),
                                      kq_screen_getbuffer() + kq_testwinbox_width * kq_testwinbox_height);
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
    for (int i = 0; i < kq_testwinbox_width * kq_testwinbox_height; i++)
        s[i] = static_cast<uint16_t>(i * 2654435761u >> 16);
    kq_winbox_windowrefresh(w);
    const std::vector<uint16_t> before(s, s + kq_testwinbox_width * kq_testwinbox_height);
    int moves = 0;
    for (int frame = 0; frame < 6; frame++) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        std::strcpy(e.text.text, "m");
        static auto push = KQ_SDLFUNCTION(SDL_PushEvent);
        ASSERT_NE(push, nullptr);
        push(&e);
        // Upload, swap and one pump.
        kq_driver_screenflush2d();
        for (int key = kq_keyboard_inkey(); key != 0; key = kq_keyboard_inkey())
            if (key == 'm') {
                kq_screen_drawbitmap(kq_winbox_windowgetuserposx(w), kq_winbox_windowgetuserposy(w),
                                     kq_winbox_windowgetbitmap(w), 0, 255, 255, 255, 255);
                kq_winbox_windowsetpos(w, w->posx + 7, w->posy - 5);
                moves++;
            }
    }
    EXPECT_EQ(moves, 6);
    kq_winbox_windowkill(w);
    EXPECT_TRUE(std::vector<uint16_t>(s, s + kq_testwinbox_width * kq_testwinbox_height) == before);
}
