#ifndef KQ_TESTGLWINDOW_H
#define KQ_TESTGLWINDOW_H

// The toolkit on a real window with a software OpenGL (CTest runs these
// tests through scripts/run-engine.sh, which starts a virtual display when
// none is set), and what the present shows read back with glReadPixels.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "kq_bitmap.h"
#include "kq_driver.h"
#include "kq_drivergl.h"
#include "kq_screen.h"
#include "kq_testhooks.h"
#include "kq_testneed.h"
#include "kq_teststart.h"
#include "kq_testwinbox.h"

// The back buffer in RGB565, rows top-down as in the frame buffer: OpenGL
// widens the words with their high bits repeated below, so the top bits
// are the word.
inline kq_ttestframe kq_testglwindow_read(int w, int h)
{
    using readpixels_t = void (*)(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void *);
    auto read = reinterpret_cast<readpixels_t>(kq_driver_getopengllibrary("glReadPixels"));
    auto store = reinterpret_cast<void (*)(GLenum, GLint)>(kq_driver_getopengllibrary("glPixelStorei"));
    std::vector<uint8_t> up(static_cast<size_t>(w) * h * 3);
    store(GL_PACK_ALIGNMENT, 1);
    read(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, up.data());
    kq_ttestframe f;
    f.width = w;
    f.height = h;
    f.pixels.resize(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            const uint8_t *p = &up[(static_cast<size_t>(h - 1 - y) * w + x) * 3];
            f.pixels[static_cast<size_t>(y) * w + x] =
                static_cast<uint16_t>(kq_bitmap_pixelconvert24to16(p[0], p[1], p[2]));
        }
    return f;
}

// The modules, a 640 x 480 OpenGL mode and the toolkit on a real window;
// without a display it fails (kq_testneed.h).
class kq_testglwindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        KQ_TEST_NEEDDISPLAY();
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

#endif
