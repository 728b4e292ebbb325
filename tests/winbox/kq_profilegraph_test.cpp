#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "kq_profile.h"
#include "kq_profilegraph.h"
#include "kq_screen.h"
#include "kq_str.h"
#include "kq_sys.h"
#include "kq_testwinbox.h"
#include "kq_xarray.h"

namespace {

// The profiler installed on the toolkit's bench, its published values
// pinned: the overlay draws what they read.
class kq_profilegraph : public kq_winboxtest {
protected:
    void SetUp() override
    {
        kq_winboxtest::SetUp();
        kq_sys_setdebugmode(1);
        kq_profile_install();
        kq_profile_enable();
    }
    void TearDown() override
    {
        kq_profile_uninstall();
        kq_sys_setdebugmode(kq_sys_debugdefault);
        kq_winboxtest::TearDown();
    }
    static kq_tprofileelement &element(int id)
    {
        return *static_cast<kq_tprofileelement *>(kq_xarray_getcell(ptr_tprofile.elements, id, 0));
    }
    // A frame of 20 ms (50 fps) in which the timers took their shares,
    // and a long one of 80 ms whose frame bar turns red.
    static void pin(int framems)
    {
        element(kq_profile_elementfasttimer).value = framems * 1000;
        element(kq_profile_elementtimer).value = framems;
        element(kq_profile_elementfps).value = 1000 / framems;
        element(kq_profile_elementnbtriangle).value = 12345;
        element(kq_profile_elementlight).value = framems * 20;
        element(kq_profile_elementrender).value = framems * 500;
        element(kq_profile_elementflush).value = framems * 30;
        element(kq_profile_elementother).value = framems * 450;
        element(kq_profile_elementmemory).value = 4194304;
        kq_str_copy(element(kq_profile_elementcampos).showntext, "1.5,-2,30");
    }
};

} // namespace

TEST_F(kq_profilegraph, the_2d_overlay_with_pinned_values_equals_its_golden_picture)
{
    // Bands of colour under the bars show the blend over each.
    uint16_t *s = screen();
    const int w = kq_screen_getsizex();
    for (int i = 0; i < w * kq_screen_getsizey(); i++)
        s[i] = static_cast<uint16_t>(0x2104u + ((i % w) / 64u) * 0x1863u);
    pin(80);
    kq_profile_display2d();
    EXPECT_TRUE(kq_testwinbox_checkgolden(present(), "profile2d"));
}

TEST_F(kq_profilegraph, bars_lie_behind_their_lines_and_nothing_is_drawn_while_disabled)
{
    fillscreen(3);
    pin(20);
    const std::vector<uint16_t> before = screencopy();
    kq_profile_disable();
    kq_profile_display2d();
    EXPECT_EQ(screencopy(), before) << "disabled: nothing drawn";
    kq_profile_enable();
    kq_profile_display2d();
    const std::vector<uint16_t> after = screencopy();
    const int w = kq_screen_getsizex();
    auto changed = [&](int x, int y) { return after[y * w + x] != before[y * w + x]; };
    // "Render" (row 6) took half the frame: its bar covers x 0 to 319 of
    // its 10 rows; the frame bar (row 2) covers half the screen at 20 ms;
    // "Other" (row 15) 45 %. Their ends lie right of the texts.
    const struct {
        int row, end;
    } bars[] = {{2, 320}, {6, 320}, {15, 288}};
    for (const auto &b : bars) {
        const int y = 2 + 12 * b.row;
        for (int dy : {0, 9}) {
            EXPECT_TRUE(changed(b.end - 1, y + dy)) << b.row;
            EXPECT_FALSE(changed(b.end, y + dy)) << b.row;
        }
        EXPECT_FALSE(changed(b.end - 1, y + 10)) << b.row << ": 10 pixels high";
    }
    // The counters' rows have no bar: only their text changed pixels.
    EXPECT_FALSE(changed(400, 2 + 12 * 4 + 5));
    // Every row from 0 to the name's row 23, nothing below.
    for (int y = 2 + 12 * 24; y < kq_screen_getsizey(); y++)
        for (int x = 0; x < w; x++)
            ASSERT_FALSE(changed(x, y)) << x << "," << y;
}

TEST_F(kq_profilegraph, without_debug_mode_three_rows_and_the_name)
{
    fillscreen(5);
    pin(20);
    kq_sys_setdebugmode(0); // the short graph of level 0
    const std::vector<uint16_t> before = screencopy();
    kq_profile_display2d();
    const std::vector<uint16_t> after = screencopy();
    const int w = kq_screen_getsizex();
    int lastrow = -1;
    for (int y = 0; y < kq_screen_getsizey(); y++)
        for (int x = 0; x < w; x++)
            if (after[y * w + x] != before[y * w + x])
                lastrow = y;
    EXPECT_GE(lastrow, 2 + 12 * 3);
    EXPECT_LT(lastrow, 2 + 12 * 4);
    kq_sys_setdebugmode(1);
}
