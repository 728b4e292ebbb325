/*
 * Drives the progress window on the test screen and judges it by the pixels it leaves. The
 * fixture's helper opens a window, draws an update at 0 and one at the wanted value, and measures
 * the bar from the difference. Other cases compare screen checksums between updates, or switch the
 * driver to console mode and read the captured lines instead.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "kq_screen.h"
#include "kq_scratchbuffer.h"
#include "kq_testfixtures.h"
#include "kq_testwinbox.h"
#include "kq_winbox.h"
#include "kq_winboxprogress.h"
#include "kq_winboxwindow.h"

namespace {

class kq_winboxprogress : public kq_winboxtest {
protected:
    // Columns of the bar's top row that differ from an update at 0.
    int barwidth(int value)
    {
        kq_twbwindow *w = kq_winbox_installprogress(20, 20);
        EXPECT_NE(w, nullptr);
        if (w == nullptr)
            return -1;
        const int x0 = w->posx + w->bordersize + 26, y = w->posy + w->headsize + 33;
        kq_winbox_progress(w, "", 0, 0);
        const std::vector<uint16_t> empty = screencopy();
        kq_winbox_progress(w, "", 0, value);
        const std::vector<uint16_t> bar = screencopy();
        kq_winbox_uninstallprogress(w);
        kq_scratchbuffer_purge();
        int width = 0;
        // The width comes from the last differing column, so the result is one past its offset
        // from x0, and 0 when nothing differs.
        for (int x = x0; x < kq_testwinbox_width; x++)
            if (bar[y * kq_testwinbox_width + x] != empty[y * kq_testwinbox_width + x])
                width = x - x0 + 1;
        return width;
    }
};

TEST_F(kq_winboxprogress, the_bar_is_two_pixels_a_step_up_to_512)
{
    // Twice the value, held between 0 and 512: 255 gives 510, 256 and 300 give 512. INT_MAX has to
    // be limited too, though doubling it would overflow an int.
    struct {
        int value, width;
    } cases[] = {{128, 256}, {255, 510}, {256, 512}, {300, 512}, {1, 1}, {2, 4}, {0, 0}, {-5, 0}, {INT_MAX, 512}};
    for (const auto &c : cases)
        EXPECT_EQ(barwidth(c.value), c.width) << c.value;
}

TEST_F(kq_winboxprogress, values_past_full_show_as_full_and_updates_leave_nothing_behind)
{
    kq_twbwindow *w = kq_winbox_installprogress(-1, -1);
    ASSERT_NE(w, nullptr);
    kq_winbox_progress(w, "Step", 0, 256);
    const uint32_t full = screencrc();
    kq_winbox_progress(w, "Step", 0, 5);
    kq_winbox_progress(w, "Step", 0, 300);
    EXPECT_EQ(screencrc(), full);
    kq_winbox_progress(w, "Step", 0, -5);
    const uint32_t none = screencrc();
    kq_winbox_progress(w, "Step", 0, 0);
    EXPECT_EQ(screencrc(), none);
    // A line printed between updates shows in the tail.
    kq_winbox_printcolorconsol("a message", 0x001f);
    kq_winbox_progress(w, "Step", 0, 0);
    EXPECT_NE(screencrc(), none);
    EXPECT_EQ(ptr_twinbox.consolfirstline, kq_winbox_progresstail);
    kq_winbox_uninstallprogress(w);
}

TEST_F(kq_winboxprogress, console_mode_prints_the_unclamped_percentage)
{
    const int driver = ptr_tscreenbase.currentmode.driverid;
    ptr_tscreenbase.currentmode.driverid = kq_screendriver_console;
    capture.console.clear();
    // The figure is value * 100 / 256 rounded down: 300 gives 117, and -5 gives -1.95, hence -2.
    // For 1 << 30 the product passes 32 bits before the division.
    struct {
        int value;
        const char *text, *line;
    } cases[] = {{300, "", "117 per cent - "},
                 {128, "Loading", "50 per cent - Loading"},
                 {1 << 30, "", "419430400 per cent - "},
                 {-5, "x", "-2 per cent - x"}};
    for (const auto &c : cases)
        EXPECT_EQ(kq_winbox_progress(nullptr, c.text, 0, c.value), 0);
    // Put back before the ASSERT below, which leaves the test when it fails.
    ptr_tscreenbase.currentmode.driverid = driver;
    ASSERT_EQ(capture.console.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); i++)
        EXPECT_EQ(capture.console[i], cases[i].line);
}

} // namespace
