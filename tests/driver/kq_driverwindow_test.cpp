// Real windows on a virtual display with a software OpenGL: CTest runs this
// binary through scripts/run-engine.sh, which starts one when none is set.
#include <gtest/gtest.h>

#include <SDL.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kq_driver.h"
#include "kq_driverhost.h"
#include "kq_drivergl.h"
#include "kq_driversdl.h"
#include "kq_dsp.h"
#include "kq_scratchbuffer.h"
#include "kq_screen.h"
#include "kq_testhooks.h"
#include "kq_testneed.h"

namespace {

// Counting and refusing wrappers around the real entry points.
struct kq_twrapped {
    decltype(kq_drivergl.glTexImage2D) teximage = nullptr;
    decltype(kq_drivergl.glGetError) geterror = nullptr;
    decltype(kq_drivergl.glDrawArrays) drawarrays = nullptr;
    bool refuse565 = false;
    bool refused = false;
    int uploads = 0;
    int draws = 0;
} wrapped;

void wrapped_teximage(GLenum target, GLint level, GLint internal, GLsizei w, GLsizei h, GLint border,
                      GLenum format, GLenum type, const void *pixels)
{
    if (wrapped.refuse565 && type == GL_UNSIGNED_SHORT_5_6_5) {
        wrapped.refused = true;
        return;
    }
    wrapped.uploads++;
    wrapped.teximage(target, level, internal, w, h, border, format, type, pixels);
}

GLenum wrapped_geterror()
{
    GLenum e = wrapped.geterror();
    if (wrapped.refused) {
        wrapped.refused = false;
        return GL_INVALID_ENUM;
    }
    return e;
}

void wrapped_drawarrays(GLenum mode, GLint first, GLsizei count)
{
    wrapped.draws++;
    wrapped.drawarrays(mode, first, count);
}

void wrap_gl()
{
    wrapped = kq_twrapped{};
    wrapped.teximage = kq_drivergl.glTexImage2D;
    wrapped.geterror = kq_drivergl.glGetError;
    wrapped.drawarrays = kq_drivergl.glDrawArrays;
    kq_drivergl.glTexImage2D = wrapped_teximage;
    kq_drivergl.glGetError = wrapped_geterror;
    kq_drivergl.glDrawArrays = wrapped_drawarrays;
}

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

void pattern(uint16_t *frame, int w, int h, uint16_t salt)
{
    for (int i = 0; i < w * h; i++)
        frame[i] = static_cast<uint16_t>((i % w) * 0x0841 + (i / w) * 0x20 + salt);
}

// The frame as the present must show it. OpenGL widens RGB565 textures as
// normalised values (the high bits repeated below); the conversion table
// of a context that refuses them widens by shifts alone.
std::vector<uint8_t> expanded(const uint16_t *frame, int n, bool table = false)
{
    std::vector<uint8_t> rgb(static_cast<size_t>(n) * 3);
    kq_dsp_flush16to24(frame, rgb.data(), nullptr, n);
    if (!table)
        for (size_t i = 0; i < rgb.size(); i += 3) {
            rgb[i] = static_cast<uint8_t>(rgb[i] | rgb[i] >> 5);
            rgb[i + 1] = static_cast<uint8_t>(rgb[i + 1] | rgb[i + 1] >> 6);
            rgb[i + 2] = static_cast<uint8_t>(rgb[i + 2] | rgb[i + 2] >> 5);
        }
    return rgb;
}

::testing::AssertionResult same_pixels(const std::vector<uint8_t> &got, const std::vector<uint8_t> &want)
{
    if (got.size() != want.size())
        return ::testing::AssertionFailure() << "sizes " << got.size() << " and " << want.size();
    for (size_t i = 0; i < got.size(); i += 3)
        if (std::memcmp(&got[i], &want[i], 3) != 0)
            return ::testing::AssertionFailure() << "pixel " << i / 3 << ": " << int(got[i]) << "," << int(got[i + 1])
                                                 << "," << int(got[i + 2]) << " for " << int(want[i]) << ","
                                                 << int(want[i + 1]) << "," << int(want[i + 2]);
    return ::testing::AssertionSuccess();
}

// Draws the frame buffer into the back buffer and reads it back.
std::vector<uint8_t> present_and_read()
{
    kq_drivergl_screenflush2d();
    std::vector<uint8_t> got = read_back(kq_screen_getsizex(), kq_screen_getsizey());
    kq_driverhost_windowswap();
    return got;
}

class kq_driverwindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        KQ_TEST_NEEDDISPLAY();
        hooks = new kq_testhooks(capture);
        kq_driver_setexternplugin(kq_driver_start(nullptr, 32 * 1024 * 1024, nullptr));
        kq_scratchbuffer_install();
    }
    void TearDown() override
    {
        if (hooks == nullptr)
            return;
        kq_scratchbuffer_uninstall();
        kq_driver_stop(kq_driver_getexternplugin());
        delete hooks;
        ptr_tscreenbase = kq_tscreenbase{};
    }
    kq_ttestcapture capture;
    kq_testhooks *hooks = nullptr;
};

} // namespace

TEST_F(kq_driverwindow, presents_show_the_frame_exactly)
{
    for (bool refuse : {false, true}) {
        kq_screen_setmode(640, 480, 32, -1, "opengl1");
        ASSERT_NE(ptr_tdriver.window, nullptr);
        ASSERT_TRUE(capture.messages.empty()) << capture.messages.front();
        EXPECT_EQ(kq_driver_extgetint(kq_driverext_hardware), 1);
        EXPECT_EQ(kq_driver_screengetsizex(), 640);
        EXPECT_EQ(kq_driver_screengetsizey(), 480);
        if (refuse) {
            // The formats are probed again with RGB565 refused.
            wrap_gl();
            wrapped.refuse565 = true;
            kq_drivergl_screensetmode(kq_screendriver_opengl1);
            ASSERT_NE(ptr_tdrivergl.conversiontable, nullptr);
            EXPECT_EQ(ptr_tdrivergl.capabilities & kq_drivergl_caprgb565, 0u);
        } else {
            EXPECT_NE(ptr_tdrivergl.capabilities & kq_drivergl_caprgb565, 0u);
        }
        uint16_t *frame = kq_screen_getbuffer();
        pattern(frame, 640, 480, 0x1234);
        EXPECT_TRUE(same_pixels(present_and_read(), expanded(frame, 640 * 480, refuse))) << (refuse ? "through the table" : "565");
        // Through the driver: upload, swap and one pump.
        EXPECT_EQ(kq_driver_screenflush2d(), 0);
    }
}

TEST_F(kq_driverwindow, the_tile_cache_uploads_only_changed_tiles)
{
    struct {
        int w, h, tiles, count;
    } const cases[] = {{640, 480, 6, 6}, {1024, 768, 12, 20}, {320, 200, 2, 2},
                       // Past 256 tiles, on a display of that size: every row shows.
                       {7680, 4320, 510, 527}};
    for (const auto &c : cases) {
        kq_screen_insertmode(c.w, c.h, 32, kq_screendriver_opengl1, nullptr, nullptr, "opengl1");
        kq_screen_setmode(c.w, c.h, 32, -1, "opengl1");
        ASSERT_EQ(kq_screen_getsizex(), c.w);
        ASSERT_NE(ptr_tdriver.window, nullptr) << c.w;
        kq_driver_extsetint(kq_driverext_fastflush, 1);
        EXPECT_EQ(kq_driver_extgetint(kq_driverext_fastflush), 1);
        EXPECT_EQ(ptr_tdrivergl.tilecount, c.count);
        wrap_gl();
        uint16_t *frame = kq_screen_getbuffer();
        pattern(frame, c.w, c.h, 0x0101);
        struct {
            int changepixel, uploads;
        } const steps[] = {{-1, c.tiles}, {-1, 0}, {c.w * c.h - 1, 1}};
        for (const auto &st : steps) {
            if (st.changepixel >= 0)
                frame[st.changepixel] ^= 0xFFFF;
            wrapped.uploads = wrapped.draws = 0;
            std::vector<uint8_t> got = present_and_read();
            EXPECT_EQ(wrapped.uploads, st.uploads) << c.w;
            EXPECT_EQ(wrapped.draws, c.tiles) << c.w;
            EXPECT_TRUE(same_pixels(got, expanded(frame, c.w * c.h))) << c.w;
        }
        kq_driver_extsetint(kq_driverext_fastflush, 0);
    }
}

TEST_F(kq_driverwindow, full_screen_switches_keep_presenting)
{
    kq_screen_setmode(640, 480, 32, -1, "opengl1");
    for (int on : {1, 0}) {
        kq_driver_extsetint(kq_driverext_fullscreen, on);
        EXPECT_EQ(kq_driver_extgetint(kq_driverext_fullscreen), on);
        ASSERT_NE(ptr_tdriver.window, nullptr);
        EXPECT_EQ(kq_screen_getsizex(), 640);
        // The display server resizes the window in its own time: a few
        // frames pump its answer in.
        for (int i = 0; i < 10; i++) {
            kq_driver_screenflush2d();
            usleep(10000);
        }
        int cw = kq_driver_screengetsizex(), ch = kq_driver_screengetsizey();
        if (on != 0) {
            EXPECT_GT(cw, 640);
        }
        // One colour, so that the frame stretched over the display reads the same.
        uint16_t *frame = kq_screen_getbuffer();
        for (int i = 0; i < 640 * 480; i++)
            frame[i] = 0x07E0;
        kq_drivergl_screenflush2d();
        // A display without a window manager may keep the window's old
        // surface; its corner lies inside every size.
        std::vector<uint8_t> got = read_back(std::min(cw, 640), std::min(ch, 480));
        kq_driverhost_windowswap();
        size_t wrong = 0;
        for (size_t i = 0; i < got.size(); i += 3)
            wrong += got[i] != 0 || got[i + 1] != 0xFF || got[i + 2] != 0 ? 1 : 0;
        EXPECT_EQ(wrong, 0u) << "full screen " << on;
    }
}

// Video starts only when a window mode is chosen: the desktop modes then
// take the display's size, and the default window is that size less the
// margins.
TEST_F(kq_driverwindow, the_default_window_takes_the_desktop_size_when_chosen)
{
    int w = 0, h = 0;
    EXPECT_EQ(kq_driverhost_getdesktopsize(&w, &h), -1) << "video started before a window mode";
    kq_driver_screensetdefaultmode();
    ASSERT_NE(ptr_tdriver.window, nullptr);
    ASSERT_EQ(kq_driverhost_getdesktopsize(&w, &h), 0);
    EXPECT_EQ(kq_screen_getmodesizex(0), w);
    EXPECT_EQ(kq_screen_getmodesizey(0), h);
    EXPECT_EQ(kq_screen_getmodesizex(1), w - 32);
    EXPECT_EQ(kq_screen_getmodesizey(1), h - 64);
    EXPECT_EQ(kq_screen_getcurrentmode(), 1);
    EXPECT_EQ(kq_screen_getsizex(), w - 32);
    EXPECT_EQ(kq_screen_getsizey(), h - 64);
    // The fixed sizes follow, the same whatever the desktop.
    EXPECT_EQ(kq_screen_getmodesizex(2), 320);
    EXPECT_EQ(kq_screen_getmodesizey(2), 200);
}

// A console mode chosen first, then the desktop mode by its index: the
// window opens at the display's size.
TEST_F(kq_driverwindow, a_desktop_mode_chosen_by_index_opens_at_the_display_size)
{
    kq_screen_setmode(640, 480, 16, -1, "console");
    int w = 0, h = 0;
    EXPECT_EQ(kq_driverhost_getdesktopsize(&w, &h), -1);
    kq_screen_setmode(0, 0, 0, 1, nullptr);
    ASSERT_NE(ptr_tdriver.window, nullptr);
    ASSERT_EQ(kq_driverhost_getdesktopsize(&w, &h), 0);
    EXPECT_EQ(kq_screen_getcurrentmode(), 1);
    EXPECT_EQ(kq_screen_getsizex(), w - 32);
    EXPECT_EQ(kq_screen_getsizey(), h - 64);
    // Back to the console mode it left.
    kq_screen_setmode(640, 480, 16, -1, "console");
    EXPECT_EQ(kq_screen_getsizex(), 640);
    EXPECT_EQ(ptr_tdriver.window, nullptr);
}

TEST_F(kq_driverwindow, a_title_set_in_console_mode_names_the_next_window)
{
    kq_screen_setmode(640, 480, 16, -1, "console");
    EXPECT_EQ(ptr_tdriver.window, nullptr);
    kq_driver_extsetvoid(kq_driverext_windowtitle, const_cast<char *>("Tiles and towers"));
    kq_screen_setmode(640, 480, 32, -1, "opengl1");
    ASSERT_NE(ptr_tdriver.window, nullptr);
    auto title = reinterpret_cast<decltype(&SDL_GetWindowTitle)>(dlsym(kq_driverhost_sdl(), "SDL_GetWindowTitle"));
    EXPECT_STREQ(title(static_cast<SDL_Window *>(ptr_tdriver.window)), "Tiles and towers");
    kq_driver_extsetvoid(kq_driverext_windowtitle, const_cast<char *>("Second"));
    EXPECT_STREQ(title(static_cast<SDL_Window *>(ptr_tdriver.window)), "Second");
    // Back to console: the window goes.
    kq_screen_setmode(640, 480, 16, -1, "console");
    EXPECT_EQ(ptr_tdriver.window, nullptr);
}

TEST_F(kq_driverwindow, the_shader_path_compiles_its_programs)
{
    kq_screen_insertmode(640, 480, 32, kq_screendriver_opengl2, nullptr, nullptr, "opengl2");
    kq_screen_setmode(640, 480, 32, -1, "opengl2");
    ASSERT_TRUE(capture.messages.empty()) << capture.messages.front();
    EXPECT_NE(ptr_tdrivergl.programs[0], 0u);
    EXPECT_NE(ptr_tdrivergl.programs[1], 0u);
    EXPECT_NE(ptr_tdrivergl.compressedteximage, nullptr);
    uint16_t *frame = kq_screen_getbuffer();
    pattern(frame, 640, 480, 0x4321);
    EXPECT_TRUE(same_pixels(present_and_read(), expanded(frame, 640 * 480)));
    // Leaving for the fixed path deletes them.
    kq_screen_setmode(640, 480, 32, -1, "opengl1");
    EXPECT_EQ(ptr_tdrivergl.programs[0], 0u);
    EXPECT_EQ(ptr_tdrivergl.programs[1], 0u);

    const char *saved = kq_drivergl_fragmentprogramgourmap;
    kq_drivergl_fragmentprogramgourmap = "this is not a shader";
    kq_screen_setmode(640, 480, 32, -1, "opengl2");
    kq_drivergl_fragmentprogramgourmap = saved;
    ASSERT_EQ(capture.messages.size(), 2u);
    EXPECT_EQ(capture.messages[0], "OpenGL 4.x fragment program gourmap glCompileShader() error:");
    EXPECT_FALSE(capture.messages[1].empty());
    EXPECT_EQ(capture.exits, 1);
}
