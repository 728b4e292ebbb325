// The paint tool's window on a real window with a software OpenGL: the
// window with its 49 icons and each of its seven menus opened match golden
// pictures, and a box drawn with "Draw box" is in the picture handed back.
// CTest runs this binary through scripts/run-engine.sh, which starts a
// virtual display.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

// first: the dialog driver for real windows needs it
#include "kq_testglscript.h"
#include "kq_bitmap.h"
#include "kq_bvale.h"
#include "kq_driver.h"
#include "kq_screen.h"
#include "kq_testbvale.h"
#include "kq_testwinbox.h"

namespace {

// Once the run is up, a plug-in's call: the brush colour set.
bool coloured = false;

int runpoll(void *user, kq_tdriverevent *event)
{
    if (!coloured && ptr_tbvale.window != nullptr) {
        coloured = true;
        kq_bvale_setbrushcolor(255, 255, 0, 0);
    }
    return kq_testglscript_pollhook(user, event);
}

class kq_bvalemainwindow : public kq_testglscriptidlewindow {
protected:
    void SetUp() override
    {
        kq_testglscriptidlewindow::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        kq_tdriverhooks h = *kq_driver_gethooks();
        h.pollevent = runpoll;
        kq_driver_sethooks(&h);
        coloured = false;
        kq_testglscript.framecap = 600;
    }
    static void click(int n, kq_ttestbvalepoint p) { kq_testglscript_click(kq_testglscript_later(n), p.x, p.y); }
    static void right(int n, kq_ttestbvalepoint p)
    {
        kq_testglscript.pointer[kq_testglscript_later(n)] = {p.x, p.y};
        kq_testglscript_button(kq_testglscript_later(n), SDL_BUTTON_RIGHT, true);
        kq_testglscript_button(kq_testglscript_later(n + 1), SDL_BUTTON_RIGHT, false);
    }
};

constexpr const char *kMenus[] = {"file", "draw", "brush", "colors", "filter", "video", "plugin"};

TEST_F(kq_bvalemainwindow, the_window_and_its_menus_show_as_the_goldens_and_a_drawn_box_comes_back)
{
    std::vector<uint16_t> window;
    std::vector<uint16_t> menus[7];
    kq_testglscript.snapshots[kq_testglscript_later(8)] = &window;
    int n = 10;
    for (int m = 0; m < 7; m++) {
        click(n, kq_testbvale_title(m));
        kq_testglscript.snapshots[kq_testglscript_later(n + 6)] = &menus[m];
        // A press outside the pop-up closes it with nothing chosen.
        click(n + 8, {4, 470});
        n += 14;
    }
    click(n, kq_testbvale_icon(2, 101));
    click(n + 6, {100, 100});
    click(n + 12, {200, 150});
    right(n + 18, {300, 300});
    click(n + 26, kq_testbvale_icon(2, 10));
    click(n + 34, kq_testbvale_request(true));
    kq_tbitmap *b = kq_bvale_main(nullptr);
    kq_testglscript.snapshots.clear();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(kq_bitmap_getbitpixel(b), 24);
    EXPECT_EQ(kq_bitmap_getsizex(b), kq_screen_getsizex());
    EXPECT_EQ(kq_bitmap_getsizey(b), kq_screen_getsizey());
    int a = 0, r = 0, g = 0, bl = 0;
    kq_bitmap_getpixel(b, 150, 125, &a, &r, &g, &bl);
    EXPECT_EQ(std::vector<int>({r, g, bl}), std::vector<int>({255, 0, 0})) << "inside the box";
    kq_bitmap_getpixel(b, 50, 50, &a, &r, &g, &bl);
    EXPECT_EQ(std::vector<int>({r, g, bl}), std::vector<int>({0, 0, 0})) << "outside it";
    kq_bitmap_free(b);
    ASSERT_EQ(window.size(), static_cast<size_t>(640 * 480));
    EXPECT_TRUE(kq_testwinbox_checkgolden(kq_testglscript_frame(window), "tools", "bvale-window"));
    for (int m = 0; m < 7; m++) {
        const std::string name = std::string("bvale-menu-") + kMenus[m];
        ASSERT_EQ(menus[m].size(), static_cast<size_t>(640 * 480)) << name;
        EXPECT_TRUE(kq_testwinbox_checkgolden(kq_testglscript_frame(menus[m]), "tools", name.c_str()));
    }
}

} // namespace
