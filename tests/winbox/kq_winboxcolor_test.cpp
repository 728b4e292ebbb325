#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "kq_bitmap.h"
#include "kq_mouse.h"
#include "kq_scratchbuffer.h"
#include "kq_screen.h"
#include "kq_testfixtures.h"
#include "kq_testwinbox.h"
#include "kq_winbox.h"
#include "kq_winboxcolor.h"
#include "kq_winboxwindow.h"

namespace {

constexpr int left = 1;
// The picker's client is wider than 640 pixels: a larger screen shows all of it.
constexpr int screenw = 800, screenh = 600;

class kq_winboxcolor : public kq_winboxtest {
protected:
    kq_winboxcolor() : kq_winboxtest(400) {}
    void SetUp() override
    {
        kq_winboxtest::SetUp();
        kq_screen_setmode(screenw, screenh, 32, -1, "opengl1");
        host->setwindow(screenw, screenh);
        kq_mouse_resetclipping();
        ASSERT_NE(kq_screen_getbuffer(), nullptr);
        // A throwaway window of the picker's size tells where its frame lies.
        kq_twbwindow *w = kq_winbox_windowcreate("Probe", kq_bitmap_copy(ptr_twinbox.colorpck), nullptr,
                                                 kq_wbwindow_flagnone, -1, -1);
        ASSERT_NE(w, nullptr);
        posx = w->posx;
        posy = w->posy;
        clientx = w->posx + w->bordersize;
        clienty = w->posy + w->headsize;
        closex = w->posx + w->clientsizex + 2 * w->bordersize - 3;
        kq_winbox_windowkill(w);
        kq_scratchbuffer_purge();
        blocks = liveblocks();
    }
    void click(int n, int x, int y)
    {
        host->pointer(n - 1, x, y);
        host->button(n, left, true);
        host->button(n + 1, left, false);
    }
    void fill(uint16_t v)
    {
        std::vector<uint16_t> s(static_cast<size_t>(screenw) * screenh, v);
        std::copy(s.begin(), s.end(), screen());
    }
    // Presses at (x, y) on frame 1, closes on frame 4.
    void pick(int x, int y, int *a, int *r, int *g, int *b)
    {
        click(1, x, y);
        click(4, closex, posy + 3);
        EXPECT_EQ(kq_winbox_selectcolor(a, r, g, b), 0);
    }
    int posx = 0, posy = 0, clientx = 0, clienty = 0, closex = 0;
};

TEST_F(kq_winboxcolor, a_press_outside_the_panel_samples_the_screen_stretched_to_full_range)
{
    struct {
        uint16_t pixel;
        int r, g, b;
    } cases[] = {
        {0xFFFF, 255, 255, 255}, {0x0000, 0, 0, 0},   {0x8410, 132, 130, 132},
        {0xF800, 255, 0, 0},     {0x07E0, 0, 255, 0}, {0x0841, 8, 8, 8},
    };
    ASSERT_GT(posy, 2);
    for (const auto &c : cases) {
        fill(c.pixel);
        int a = 77, r = 1, g = 2, b = 3;
        // Above the window: the screen saved under it.
        pick(5, 1, &a, &r, &g, &b);
        EXPECT_EQ(a, 77) << c.pixel;
        EXPECT_EQ(r, c.r) << c.pixel;
        EXPECT_EQ(g, c.g) << c.pixel;
        EXPECT_EQ(b, c.b) << c.pixel;
    }
}

TEST_F(kq_winboxcolor, values_are_clamped_at_opening_and_a_press_in_the_panel_samples_nothing)
{
    fill(0xFFFF);
    int a = 300, r = -5, g = 256, b = 128;
    // Inside the panel, clear of its sliders and inputs; then its corners.
    pick(clientx + 420, clienty + 260, &a, &r, &g, &b);
    EXPECT_EQ(a, 255);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(g, 255);
    EXPECT_EQ(b, 128);
    for (int x : {kq_winbox_colorpanelx0, kq_winbox_colorpanelx1})
        for (int y : {kq_winbox_colorpanely0, kq_winbox_colorpanely1}) {
            pick(clientx + x, clienty + y, &a, &r, &g, &b);
            EXPECT_EQ(r, 0) << x << " " << y;
            EXPECT_EQ(b, 128) << x << " " << y;
        }
    // One pixel left of the panel is the picture: its pixel, stretched.
    kq_tbitmap *skin = kq_bitmap_copy(ptr_twinbox.colorpck);
    kq_bitmap_decrunch(skin);
    int pa = 0, pr = 0, pg = 0, pb = 0;
    kq_bitmap_getpixel(skin, kq_winbox_colorpanelx0 - 1, kq_winbox_colorpanely0 + 40, &pa, &pr, &pg, &pb);
    kq_bitmap_free(skin);
    // The screen holds RGB565: the top bits of each channel.
    pr &= 0xF8;
    pg &= 0xFC;
    pb &= 0xF8;
    pick(clientx + kq_winbox_colorpanelx0 - 1, clienty + kq_winbox_colorpanely0 + 40, &a, &r, &g, &b);
    EXPECT_EQ(r, pr + (pr >> 5));
    EXPECT_EQ(g, pg + (pg >> 6));
    EXPECT_EQ(b, pb + (pb >> 5));
    EXPECT_NE(r * 65536 + g * 256 + b, 0x00FF80);
}

TEST_F(kq_winboxcolor, nothing_happens_while_the_toolkit_is_not_installed)
{
    kq_tbitmap *logo = ptr_twinbox.logo;
    ptr_twinbox.logo = nullptr;
    int a = 300, r = -1, g = 999, b = 7;
    EXPECT_EQ(kq_winbox_selectcolor(&a, &r, &g, &b), 0);
    ptr_twinbox.logo = logo;
    EXPECT_EQ(host->framesbegun, 0);
    EXPECT_EQ(a, 300);
    EXPECT_EQ(r, -1);
    EXPECT_EQ(g, 999);
}

TEST_F(kq_winboxcolor, a_click_on_a_colour_control_opens_the_picker_on_its_values)
{
    int a = 10, r = 20, g = 30, b = 40;
    kq_tbitmap *bm = kq_winbox_windowcreatebitmap("Owner", 100, 40, nullptr, kq_winbox_getcolor1(),
                                                  kq_winbox_getcolor2(), kq_winbox_getcolor3());
    kq_twbwindow *w = kq_winbox_windowcreate("Owner", bm, nullptr, kq_wbwindow_flagnone, 5, 5);
    ASSERT_NE(w, nullptr);
    kq_winbox_windowcreatecolorressource(w, "color", "Color", 4, 4, &a, &r, &g, &b, 0);
    fill(0x8410);
    kq_winbox_windowdisplay(w);
    const kq_twbressource *c = kq_winbox_windowgetressource(w, "color");
    click(1, w->posx + w->bordersize + c->posx + 5, w->posy + w->headsize + c->posy + 5);
    // In the picker: a press on the grey screen beside both windows, then its close box.
    click(5, screenw - 3, screenh - 3);
    click(8, closex, posy + 3);
    int x = 0, y = 0;
    EXPECT_EQ(kq_winbox_windowtest(w, &x, &y), 0);
    EXPECT_EQ(kq_winbox_windowtestressource(w, "color"), 1);
    EXPECT_EQ(a, 10);
    EXPECT_EQ(r, 132);
    EXPECT_EQ(g, 130);
    EXPECT_EQ(b, 132);
    kq_winbox_windowkill(w);
}

struct kq_tsquare {
    int x, y, w, h, mode;
};

kq_tsquare manage(kq_tsquare s, int mx, int my, int button)
{
    kq_mouse_setposx(0, mx);
    kq_mouse_setposy(0, my);
    kq_mouse_setleftbutton(0, button);
    kq_winbox_squareeditormanage(&s.x, &s.y, &s.w, &s.h, &s.mode);
    return s;
}

bool operator==(const kq_tsquare &a, const kq_tsquare &b)
{
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h && a.mode == b.mode;
}

std::ostream &operator<<(std::ostream &o, const kq_tsquare &s)
{
    return o << "(" << s.x << ", " << s.y << ", " << s.w << " x " << s.h << ", mode " << s.mode << ")";
}

TEST_F(kq_winboxcolor, a_press_picks_the_first_handle_within_four_pixels_and_drags_it_at_once)
{
    // Handles of (100, 100, 40 x 20) at x 100, 120, 140 and y 100, 110, 120.
    const kq_tsquare start{100, 100, 40, 20, 0};
    struct {
        int mx, my;
        kq_tsquare want;
    } cases[] = {
        {96, 96, {96, 96, 44, 24, 1}},     {104, 104, {104, 104, 36, 16, 1}},
        {95, 100, {100, 100, 40, 20, 0}},  {100, 105, {100, 100, 40, 20, 0}},
        {124, 96, {100, 96, 40, 24, 2}},   {144, 100, {100, 100, 44, 20, 3}},
        {145, 100, {100, 100, 40, 20, 0}}, {96, 114, {96, 100, 44, 20, 4}},
        {123, 113, {103, 103, 40, 20, 5}}, {136, 110, {100, 100, 36, 20, 6}},
        {100, 124, {100, 100, 40, 24, 7}}, {116, 116, {100, 100, 40, 16, 8}},
        {144, 124, {100, 100, 44, 24, 9}}, {144, 125, {100, 100, 40, 20, 0}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(manage(start, c.mx, c.my, kq_button_statetriggered), c.want) << c.mx << ", " << c.my;
    // Where two handles are in reach the first in order wins: 8 x 8 puts them 4 apart.
    EXPECT_EQ(manage({0, 0, 8, 8, 0}, 2, 2, kq_button_statetriggered).mode, 1);
}

TEST_F(kq_winboxcolor, held_drags_follow_the_mode_and_keep_sixteen_pixels)
{
    const kq_tsquare start{100, 100, 40, 20, 0};
    struct {
        kq_tsquare from;
        int mx, my, button;
        kq_tsquare want;
    } cases[] = {
        // The bottom-right handle dragged past the top-left corner.
        {{100, 100, 40, 20, 9}, 50, 40, 2, {100, 100, 16, 16, 9}},
        {{100, 100, 40, 20, 5}, 300, 200, 2, {280, 190, 40, 20, 5}},
        {{100, 100, 40, 20, 1}, 150, 150, 2, {150, 150, 16, 16, 1}},
        {{100, 100, 40, 20, 6}, 200, 0, 2, {100, 100, 100, 20, 6}},
        {{100, 100, 40, 20, 8}, 0, 130, 2, {100, 100, 40, 30, 8}},
        // Held with no handle: only the minimum size applies; a bad mode is dropped.
        {{100, 100, 5, 3, 0}, 0, 0, 2, {100, 100, 16, 16, 0}},
        {{100, 100, 40, 20, 12}, 0, 0, 2, {100, 100, 40, 20, 0}},
        // Button up: the mode clears and nothing else moves, however small.
        {{100, 100, 5, 3, 9}, 300, 300, 0, {100, 100, 5, 3, 0}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(manage(c.from, c.mx, c.my, c.button), c.want) << c.from;
    // A press on the bottom-right handle, then held frames towards the origin.
    kq_tsquare s = manage(start, 140, 120, kq_button_statetriggered);
    EXPECT_EQ(s.mode, 9);
    for (int k = 1; k <= 4; k++)
        s = manage(s, 140 - 30 * k, 120 - 30 * k, kq_button_statepressed);
    EXPECT_EQ(s, (kq_tsquare{100, 100, 16, 16, 9}));
}

TEST_F(kq_winboxcolor, the_display_draws_the_outline_and_nine_handle_squares_in_the_rgb565_colour)
{
    kq_screen_clear();
    constexpr uint16_t colour = 0xF81F;
    kq_winbox_squareeditordisplay(100, 50, 41, 21, colour);
    // Built independently: the outline runs from x to x + w and y to y + h.
    std::vector<uint16_t> want(static_cast<size_t>(screenw) * screenh, 0);
    auto outline = [&](int x, int y, int w, int h) {
        for (int i = 0; i <= w; i++) {
            want[static_cast<size_t>(y) * screenw + x + i] = colour;
            want[static_cast<size_t>(y + h) * screenw + x + i] = colour;
        }
        for (int j = 0; j <= h; j++) {
            want[static_cast<size_t>(y + j) * screenw + x] = colour;
            want[static_cast<size_t>(y + j) * screenw + x + w] = colour;
        }
    };
    outline(100, 50, 41, 21);
    for (int hx : {100, 120, 141})
        for (int hy : {50, 60, 71})
            outline(hx - 4, hy - 4, 8, 8);
    EXPECT_TRUE(screencopy() == want);
}

} // namespace
