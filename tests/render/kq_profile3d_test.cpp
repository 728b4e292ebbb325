#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kq_eng3d.h"
#include "kq_lowmem.h"
#include "kq_profile.h"
#include "kq_profile3d.h"
#include "kq_screen.h"
#include "kq_str.h"
#include "kq_sys.h"
#include "kq_testeng3d.h"
#include "kq_testwinbox.h"
#include "kq_xarray.h"

namespace {

kq_tprofileelement &element(int id)
{
    return *static_cast<kq_tprofileelement *>(kq_xarray_getcell(ptr_tprofile.elements, id, 0));
}

// A frame of 80 ms, its frame bar turned red, in which two timers took
// half and a quarter of the frame.
void pin()
{
    element(kq_profile_elementfasttimer).value = 80000;
    element(kq_profile_elementtimer).value = 80;
    element(kq_profile_elementfps).value = 12;
    element(kq_profile_elementrender).value = 40000;
    element(kq_profile_elementflush).value = 20000;
}

// The fast overlay on the toolkit's bench, the pipeline's clip rectangle
// inset from the screen's corner.
class kq_profilefast3d : public kq_winboxtest {
protected:
    void SetUp() override
    {
        kq_winboxtest::SetUp();
        kq_sys_setdebugmode(1);
        kq_profile_install();
        kq_profile_enable();
        kq_eng3d_install(0, 100);
        kq_eng3d_setclipping(40, 519, 24, 383, 1000);
        ptr_teng3d.printline = 0;
    }
    void TearDown() override
    {
        kq_eng3d_uninstall();
        kq_profile_uninstall();
        kq_sys_setdebugmode(0);
        kq_winboxtest::TearDown();
    }
};

// The 3D pipeline with its recording back end.
class kq_profile3d : public kq_testeng3d {
protected:
    void TearDown() override
    {
        kq_sys_setdebugmode(0);
        kq_testeng3d::TearDown();
    }
    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        for (const auto &c : kq_testeng3d_calls)
            out.push_back(c.name);
        return out;
    }
};

} // namespace

TEST_F(kq_profilefast3d, rows_over_their_bars_equal_the_golden_picture)
{
    uint16_t *s = screen();
    const int w = kq_screen_getsizex();
    for (int i = 0; i < w * kq_screen_getsizey(); i++)
        s[i] = static_cast<uint16_t>(0x2104u + ((i % w) / 64u) * 0x1863u);
    pin();
    kq_profile_fastdisplay3d();
    EXPECT_EQ(ptr_teng3d.printline, 12 * kq_profile_getnbrow());
    EXPECT_TRUE(kq_testwinbox_checkgolden(present(), "render", "profilefast3d"));
}

// Bars start at the rectangle's left edge, 2 pixels below their line's
// top, 10 high, scaled to the rectangle's width; nothing while disabled.
TEST_F(kq_profilefast3d, bars_scale_to_the_clip_rectangle)
{
    fillscreen(7);
    pin();
    const std::vector<uint16_t> before = screencopy();
    kq_profile_disable();
    kq_profile_fastdisplay3d();
    EXPECT_EQ(screencopy(), before);
    EXPECT_EQ(ptr_teng3d.printline, 0);
    kq_profile_enable();
    kq_profile_fastdisplay3d();
    const std::vector<uint16_t> after = screencopy();
    const int w = kq_screen_getsizex();
    auto changed = [&](int x, int y) { return after[y * w + x] != before[y * w + x]; };
    // The frame bar (row 2) is the full 480 wide, "Render" (row 6) half of
    // it, "Flush" (row 8) a quarter.
    const struct {
        int row, end;
    } bars[] = {{2, 480}, {6, 240}, {8, 120}};
    for (const auto &b : bars) {
        const int y = 24 + 12 * b.row + 2;
        for (int dy : {0, 9}) {
            EXPECT_TRUE(changed(40 + b.end - 1, y + dy)) << b.row;
            EXPECT_FALSE(changed(40 + b.end, y + dy)) << b.row;
        }
        EXPECT_FALSE(changed(40 + b.end - 1, y + 10)) << b.row;
        EXPECT_FALSE(changed(39, y)) << b.row;
    }
}

// With the hardware flag the flush opens a frame for the overlay; without
// a material font the overlay queues nothing in it.
TEST_F(kq_profile3d, the_3d_overlay_without_a_material_font_queues_nothing)
{
    kq_sys_setdebugmode(1);
    kq_profile_install();
    kq_profile_enable();
    blocks = kq_lowmem_getnbusedblock();
    install();
    pin();
    ptr_teng3d.flags |= kq_eng3d_flaghardware;
    kq_testeng3d_calls.clear();
    kq_eng3d_flush();
    EXPECT_EQ(names(), (std::vector<std::string>{"start", "stop", "flush"}));
    EXPECT_EQ(kq_eng3d_isdisplaying(), 0);
    EXPECT_EQ(ptr_tprofile.lockcount, 0);
    kq_testeng3d_calls.clear();
    kq_eng3d_begin3d();
    kq_profile_display3d();
    kq_eng3d_end3d();
    EXPECT_EQ(names(), (std::vector<std::string>{"start", "stop"}));
    // Software: the fast overlay, no frame.
    ptr_teng3d.flags &= ~kq_eng3d_flaghardware;
    kq_testeng3d_calls.clear();
    kq_eng3d_flush();
    EXPECT_EQ(names(), (std::vector<std::string>{"flush"}));
    EXPECT_EQ(ptr_teng3d.printline, 0);
    kq_eng3d_uninstall();
    kq_profile_uninstall();
    blocks = kq_lowmem_getnbusedblock();
}
