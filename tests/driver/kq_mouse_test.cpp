/*
 * Checks mouse state, its emulation by joystick, and the drawing of the cursor into the frame
 * buffer. The first fixture works on the globals alone, with a made-up screen size that bounds the
 * positions. The second starts a whole driver on a scripted host and a recording present, so that
 * pumps can be counted and presented pixels compared. Input reaches the mouse through setters,
 * through the host's events at a pump, or through kq_mouse_deviceemulation, which turns sticks and
 * joystick buttons into movement and presses. The idle time ties it together: input sets it to 0,
 * and the display calls use it to decide when to wait.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "kq_bitmap.h"
#include "kq_drawmode.h"
#include "kq_driver.h"
#include "kq_joystick.h"
#include "kq_keyboard.h"
#include "kq_mouse.h"
#include "kq_screen.h"
#include "kq_sys.h"
#include "kq_testhost.h"
#include "kq_testpresent.h"

namespace {

constexpr int screenx = 320;
constexpr int screeny = 240;
constexpr int idle = 300;

// The screen size is replaced for the length of a test because resetting the clipping derives its
// box from ptr_tscreenbase.currentmode. The old mode is put back afterwards, as the structure is
// global.
class MouseTest : public ::testing::Test {
protected:
    kq_tscreenmode saved{};
    void SetUp() override
    {
        saved = ptr_tscreenbase.currentmode;
        ptr_tscreenbase.currentmode.sizex = screenx;
        ptr_tscreenbase.currentmode.sizey = screeny;
        std::memset(ptr_tjoystick, 0, sizeof ptr_tjoystick);
        kq_mouse_install();
    }
    void TearDown() override
    {
        kq_mouse_uninstall();
        // A frame time forced by one test would otherwise still apply in the next.
        kq_sys_forcetimer(0);
        std::memset(ptr_tjoystick, 0, sizeof ptr_tjoystick);
        ptr_tscreenbase.currentmode = saved;
    }
};

// Holds the six clipping bounds as one value, so a test can compare a whole box at once.
struct kq_tbox {
    int xmin, xmax, ymin, ymax, zmin, zmax;
    bool operator==(const kq_tbox &) const = default;
};

kq_tbox box()
{
    return {kq_mouse_getclippingxmin(), kq_mouse_getclippingxmax(), kq_mouse_getclippingymin(),
            kq_mouse_getclippingymax(), kq_mouse_getclippingzmin(), kq_mouse_getclippingzmax()};
}

// GoogleTest finds this by the argument's namespace and uses it to print a failing box as ranges
// instead of raw bytes.
void PrintTo(const kq_tbox &b, std::ostream *os)
{
    *os << b.xmin << ".." << b.xmax << " " << b.ymin << ".." << b.ymax << " " << b.zmin << ".." << b.zmax;
}

} // namespace

TEST_F(MouseTest, before_a_reset_every_position_reads_zero)
{
    // After installation the box is 0..0 on all three axes. Setters clamp to it, so 50, -5 and
    // 40000 all end at 0; a caller has to reset or set the clipping before positions mean
    // anything.
    EXPECT_EQ(box(), (kq_tbox{0, 0, 0, 0, 0, 0}));
    struct { void (*set)(int, int); int (*get)(int); } axes[] = {
        {kq_mouse_setposx, kq_mouse_getposx},
        {kq_mouse_setposy, kq_mouse_getposy},
        {kq_mouse_setposz, kq_mouse_getposz},
    };
    for (auto a : axes)
        for (int value : {50, -5, 40000})
            for (int m = 0; m < kq_mouse_nbdevice; m++) {
                a.set(m, value);
                EXPECT_EQ(a.get(m), 0) << m << " " << value;
            }
}

TEST_F(MouseTest, clipping_swaps_and_clamps_each_bound_alone)
{
    // Bounds given in the wrong order are swapped, and each is then held to its axis limit:
    // 0..319, 0..239 and 0..32767 here. A box wholly outside shrinks to a single value instead of
    // being refused, as 400 and 330 both become 319. The row with the extreme ints gives the full
    // range.
    struct { int xmin, xmax, ymin, ymax, zmin, zmax; kq_tbox want; } cases[] = {
        {100, 10, 0, 50, -5, 40000, {10, 100, 0, 50, 0, 32767}},
        {-10, 1000, 500, -3, 7, 7, {0, 319, 0, 239, 7, 7}},
        {400, 330, 20, 10, 40000, 32768, {319, 319, 10, 20, 32767, 32767}},
        {-0x7fffffff - 1, 0x7fffffff, 0, 0, 0x7fffffff, -0x7fffffff - 1, {0, 319, 0, 0, 0, 32767}},
    };
    for (auto c : cases) {
        kq_mouse_setclipping(c.xmin, c.xmax, c.ymin, c.ymax, c.zmin, c.zmax);
        EXPECT_EQ(box(), c.want) << c.xmin << " " << c.xmax;
    }
    kq_mouse_resetclipping();
    EXPECT_EQ(box(), (kq_tbox{0, screenx - 1, 0, screeny - 1, 0, 32767}));
}

TEST_F(MouseTest, stored_positions_move_only_at_their_next_write)
{
    kq_mouse_resetclipping();
    kq_mouse_setposx(0, 200);
    kq_mouse_setposy(0, 200);
    // The new box is x 10..100 and y 0..50, so both stored 200s now lie outside it. They stay as
    // they are, because clipping is applied when a position is written and not when it is read.
    kq_mouse_setclipping(100, 10, 0, 50, -5, 40000);
    EXPECT_EQ(kq_mouse_getposx(0), 200);
    EXPECT_EQ(kq_mouse_getposy(0), 200);
    struct { int value, want; } cases[] = {{200, 100}, {5, 10}, {55, 55}, {-1, 10}};
    for (auto c : cases) {
        kq_mouse_setposx(0, c.value);
        EXPECT_EQ(kq_mouse_getposx(0), c.want) << c.value;
    }
    EXPECT_EQ(kq_mouse_getposy(0), 200);
}

TEST_F(MouseTest, bad_mouse_indexes_read_zero_and_write_nothing)
{
    // The fill makes stray reads return something other than 0 and stray writes change the bytes.
    // Index 4 is the first past the last mouse.
    std::memset(ptr_tmouse, 0x11, sizeof ptr_tmouse);
    kq_tmouse before[kq_mouse_nbdevice];
    std::memcpy(before, ptr_tmouse, sizeof before);
    using kq_tset = void (*)(int, int);
    using kq_tget = int (*)(int);
    kq_tset sets[] = {kq_mouse_setposx,       kq_mouse_setposy,        kq_mouse_setposz,
                      kq_mouse_setdeltax,     kq_mouse_setdeltay,      kq_mouse_setdeltaz,
                      kq_mouse_setleftbutton, kq_mouse_setmiddlebutton, kq_mouse_setrightbutton};
    kq_tget gets[] = {kq_mouse_getposx,       kq_mouse_getposy,        kq_mouse_getposz,
                      kq_mouse_getdeltax,     kq_mouse_getdeltay,      kq_mouse_getdeltaz,
                      kq_mouse_getleftbutton, kq_mouse_getmiddlebutton, kq_mouse_getrightbutton};
    for (int index : {4, -1}) {
        for (kq_tset set : sets)
            set(index, 1);
        for (kq_tget get : gets)
            EXPECT_EQ(get(index), 0) << index;
        kq_mouse_setbutton(index, kq_mouse_buttonleft, 0);
        EXPECT_EQ(kq_mouse_getbutton(index, kq_mouse_buttonleft), 0);
    }
    EXPECT_EQ(std::memcmp(before, ptr_tmouse, sizeof before), 0);
}

TEST_F(MouseTest, movements_and_buttons_as_key_strengths)
{
    // deltax, deltay, deltaz, frame ms, key, strength
    struct { int dx, dy, dz, ms, key, want; } cases[] = {
        {0, -10, 0, 20, kq_mouse_buttondeltaup, 128},
        {0, -10, 0, 20, kq_mouse_buttondeltadown, 0},
        {0, 3, 0, 7, kq_mouse_buttondeltadown, 109}, // 768 / 7, truncated
        {-10, 0, 0, 20, kq_mouse_buttondeltaleft, 128},
        {-10, 0, 0, 20, kq_mouse_buttondeltaright, 0},
        {25, 0, 0, 100, kq_mouse_buttondeltaright, 64},
        {0, 0, -7, 7, kq_mouse_buttondeltatop, 256},
        {0, 0, 1, 2000, kq_mouse_buttondeltabottom, 0},
        {0, 0, 0, 20, kq_mouse_buttondeltaup, 0},
        {5, 5, 5, 20, kq_mouse_nbbutton, 0},
        {5, 5, 5, 20, -1, 0},
    };
    for (auto c : cases) {
        kq_mouse_setdeltax(0, c.dx);
        kq_mouse_setdeltay(0, c.dy);
        kq_mouse_setdeltaz(0, c.dz);
        kq_sys_forcetimer(c.ms);
        // The idle time starts again for each case, since one non-zero strength sets it to 0. A
        // movement whose strength truncates to 0 does not count as input.
        ptr_tmouseglobal.idletime = idle;
        EXPECT_EQ(kq_mouse_getbutton(0, c.key), c.want) << c.dx << " " << c.dy << " " << c.dz << " key " << c.key;
        EXPECT_EQ(ptr_tmouseglobal.idletime, c.want != 0 ? 0 : idle) << "key " << c.key;
    }
    // Any non-zero button state reads as full strength 255, whether it is 1, 2 or 3.
    struct { int left, middle, right, key, want; } buttons[] = {
        {1, 0, 0, kq_mouse_buttonleft, 255},  {2, 0, 0, kq_mouse_buttonleft, 255},
        {3, 0, 0, kq_mouse_buttonleft, 255},  {0, 1, 0, kq_mouse_buttonleft, 0},
        {0, 2, 0, kq_mouse_buttonmiddle, 255}, {0, 0, 1, kq_mouse_buttonright, 255},
        {1, 1, 0, kq_mouse_buttonright, 0},
    };
    for (auto b : buttons) {
        kq_mouse_setleftbutton(1, b.left);
        kq_mouse_setmiddlebutton(1, b.middle);
        kq_mouse_setrightbutton(1, b.right);
        EXPECT_EQ(kq_mouse_getbutton(1, b.key), b.want) << b.left << b.middle << b.right << " key " << b.key;
    }
}

TEST_F(MouseTest, setbutton_stores_movements_and_presses)
{
    // Up, left and top store the negated value and the other three store it unchanged, so right
    // with -9 ends as -9. Negating the smallest int has no representable result, and the last row
    // expects that same value back.
    struct { int key, value, dx, dy, dz; } moves[] = {
        {kq_mouse_buttondeltaup, 5, 0, -5, 0},   {kq_mouse_buttondeltadown, 5, 0, 5, 0},
        {kq_mouse_buttondeltaleft, 9, -9, 0, 0}, {kq_mouse_buttondeltaright, -9, -9, 0, 0},
        {kq_mouse_buttondeltatop, 4, 0, 0, -4},  {kq_mouse_buttondeltabottom, 4, 0, 0, 4},
        {kq_mouse_buttondeltaup, -0x7fffffff - 1, 0, -0x7fffffff - 1, 0},
    };
    for (auto m : moves) {
        // Each move writes one axis only, so the others have to start from 0 to be compared.
        std::memset(ptr_tmouse, 0, sizeof ptr_tmouse);
        kq_mouse_setbutton(2, m.key, m.value);
        EXPECT_EQ(ptr_tmouse[2].deltax, m.dx) << m.key << " " << m.value;
        EXPECT_EQ(ptr_tmouse[2].deltay, m.dy) << m.key << " " << m.value;
        EXPECT_EQ(ptr_tmouse[2].deltaz, m.dz) << m.key << " " << m.value;
    }
    // The value is ignored: a press when up, held otherwise.
    std::memset(ptr_tmouse, 0, sizeof ptr_tmouse);
    // These rows build on each other without clearing. The left button goes from 0 to 1 at its
    // first press, to 2 at the second and stays at 2; it is still 2 while the other buttons are
    // pressed, and an unknown key leaves all three alone.
    struct { int key, value, left, middle, right; } presses[] = {
        {kq_mouse_buttonleft, 0, 1, 0, 0},  {kq_mouse_buttonleft, 0, 2, 0, 0},
        {kq_mouse_buttonleft, 99, 2, 0, 0}, {kq_mouse_buttonright, -4, 2, 0, 1},
        {kq_mouse_buttonmiddle, 0, 2, 1, 1}, {kq_mouse_nbbutton, 5, 2, 1, 1},
    };
    for (auto p : presses) {
        kq_mouse_setbutton(0, p.key, p.value);
        EXPECT_EQ(ptr_tmouse[0].leftbutton, p.left) << p.key;
        EXPECT_EQ(ptr_tmouse[0].middlebutton, p.middle) << p.key;
        EXPECT_EQ(ptr_tmouse[0].rightbutton, p.right) << p.key;
    }
}

TEST_F(MouseTest, joystick_stick_zero_drives_each_mouse)
{
    kq_mouse_resetclipping();
    // stick x, stick y, then the change of position and movement per pump
    struct { int sx, sy, stepx, stepy; } cases[] = {
        {127, -127, 0, 0}, {128, 0, 1, 0}, {-128, 255, -1, 1}, {-255, -128, -1, -1}, {40, 0, 0, 0},
    };
    for (int m = 0; m < kq_mouse_nbdevice; m++)
        for (auto c : cases) {
            kq_mouse_setposx(m, 100);
            kq_mouse_setposy(m, 100);
            // Starting the movement at 3 shows that the step is added to what the pump already
            // holds and does not replace it.
            kq_mouse_setdeltax(m, 3);
            kq_mouse_setdeltay(m, 3);
            kq_joystick_setdeltax(m, 0, c.sx);
            kq_joystick_setdeltay(m, 0, c.sy);
            kq_mouse_deviceemulation();
            EXPECT_EQ(kq_mouse_getposx(m), 100 + c.stepx) << m << " " << c.sx;
            EXPECT_EQ(kq_mouse_getposy(m), 100 + c.stepy) << m << " " << c.sy;
            EXPECT_EQ(ptr_tmouse[m].deltax, 3 + c.stepx) << m << " " << c.sx;
            EXPECT_EQ(ptr_tmouse[m].deltay, 3 + c.stepy) << m << " " << c.sy;
        }
    // At the box edge the position stays while the movement still counts.
    kq_mouse_setposx(1, screenx - 1);
    kq_mouse_setdeltax(1, 0);
    kq_joystick_setdeltax(1, 0, 200);
    kq_mouse_deviceemulation();
    EXPECT_EQ(kq_mouse_getposx(1), screenx - 1);
    EXPECT_EQ(ptr_tmouse[1].deltax, 1);

    // The z axis is not reduced to steps of one: -90 arrives whole, and only at the mouse with the
    // same number as the joystick.
    kq_joystick_setdeltaz(3, 0, -90);
    kq_mouse_deviceemulation();
    EXPECT_EQ(ptr_tmouse[3].deltaz, -90);
    EXPECT_EQ(ptr_tmouse[0].deltaz, 0);
}

TEST_F(MouseTest, joystick_buttons_press_mouse_buttons_and_both_read_as_middle)
{
    // joystick buttons 0, 1, 2 held this pump; mouse left, middle, right after
    struct { int b0, b1, b2, left, middle, right; } pumps[] = {
        {1, 0, 0, 1, 0, 0}, {2, 0, 0, 2, 0, 0}, {0, 0, 1, 2, 1, 0},
        {0, 1, 0, 0, 2, 0}, // left and right together: the middle is held
        {0, 0, 0, 0, 2, 0},
    };
    int n = 0;
    for (auto p : pumps) {
        kq_joystick_setbutton(0, 0, p.b0);
        kq_joystick_setbutton(0, 1, p.b1);
        kq_joystick_setbutton(0, 2, p.b2);
        kq_mouse_deviceemulation();
        EXPECT_EQ(ptr_tmouse[0].leftbutton, p.left) << "pump " << n;
        EXPECT_EQ(ptr_tmouse[0].middlebutton, p.middle) << "pump " << n;
        EXPECT_EQ(ptr_tmouse[0].rightbutton, p.right) << "pump " << n;
        n++;
    }
    // The host's own left and right together also read as the middle button.
    std::memset(ptr_tmouse, 0, sizeof ptr_tmouse);
    // The joystick is cleared as well, so the middle press below can come only from the two mouse
    // buttons.
    std::memset(ptr_tjoystick, 0, sizeof ptr_tjoystick);
    kq_mouse_setleftbutton(0, 1);
    kq_mouse_setrightbutton(0, 2);
    kq_mouse_deviceemulation();
    // Both originals must be gone, or a reader would see three buttons for one press. The middle
    // starts at 1, a new press, even though the right button was already at 2.
    EXPECT_EQ(ptr_tmouse[0].leftbutton, 0);
    EXPECT_EQ(ptr_tmouse[0].rightbutton, 0);
    EXPECT_EQ(ptr_tmouse[0].middlebutton, 1);
}

TEST_F(MouseTest, reads_of_input_reset_the_idle_time)
{
    // Mouse 0 gets one movement and one held button; the other values read are 0, which leaves the
    // idle time at 300.
    kq_mouse_setdeltay(0, -2);
    kq_mouse_setrightbutton(0, 2);
    kq_mouse_setposx(0, 0);
    struct { int (*get)(int); int idleafter; } reads[] = {
        {kq_mouse_getposx, idle},       {kq_mouse_getdeltax, idle},
        {kq_mouse_getdeltay, 0},        {kq_mouse_getleftbutton, idle},
        {kq_mouse_getrightbutton, 0},   {kq_mouse_getmiddlebutton, idle},
    };
    for (auto r : reads) {
        ptr_tmouseglobal.idletime = idle;
        r.get(0);
        EXPECT_EQ(ptr_tmouseglobal.idletime, r.idleafter);
    }
    ptr_tmouseglobal.idletime = idle;
    kq_mouse_resetpower();
    EXPECT_EQ(ptr_tmouseglobal.idletime, 0);
}

TEST_F(MouseTest, cursor_settings_start_as_the_arrow)
{
    // A null bitmap stands for the built-in arrow.
    EXPECT_EQ(kq_mouse_getcursorbitmap(), nullptr);
    EXPECT_EQ(kq_mouse_getcursordrawtype(), 0);
    kq_mouse_setcursoroffset(3, -4);
    int x = 0, y = 0;
    kq_mouse_getcursoroffset(&x, &y);
    EXPECT_EQ(x, 3);
    EXPECT_EQ(y, -4);
    // Uninstalling puts the offset back to 0. The fixture's TearDown uninstalls once more, so a
    // second call has to be harmless.
    kq_mouse_uninstall();
    kq_mouse_getcursoroffset(&x, &y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
}

TEST(kq_mouse, arrow_rows)
{
    // Outline and interior columns of each row; the rest is transparent.
    struct { int row; std::initializer_list<int> outline, interior; } rows[] = {
        {0, {0}, {}},
        {1, {0, 1}, {}},
        {2, {0, 2}, {1}},
        {3, {0, 3}, {1, 2}},
        {4, {0, 4}, {1, 2, 3}},
        {5, {0, 5}, {1, 2, 3, 4}},
        {6, {0, 6}, {1, 2, 3, 4, 5}},
        {7, {0, 7}, {1, 2, 3, 4, 5, 6}},
        {8, {0, 6}, {1, 2, 3, 4, 5}},
        {9, {0, 2, 3, 4, 6}, {1, 5}},
        {10, {0, 1, 4, 7}, {5, 6}},
        {11, {5, 6}, {}},
    };
    // The array is twice the size of the arrow. Its first half is the shape, with 1 for the
    // outline, -1 for the interior and 0 for transparent; the second half is where drawing saves
    // the screen, and it is expected to be all 0 here.
    int32_t want[2 * kq_mouse_arrowpixels] = {};
    for (const auto &r : rows) {
        for (int c : r.outline)
            want[r.row * kq_mouse_arrowsizex + c] = 1;
        for (int c : r.interior)
            want[r.row * kq_mouse_arrowsizex + c] = -1;
    }
    for (int i = 0; i < 2 * kq_mouse_arrowpixels; i++)
        EXPECT_EQ(kq_mouse_arrow[i], want[i]) << "row " << i / 8 << " column " << i % 8;
}

namespace {

constexpr int cursorw = 640;
constexpr int cursorh = 480;

// A started driver on the null present and the scripted host, its frame
// buffer filled with a pattern.
class CursorTest : public ::testing::Test {
protected:
    // Declared ahead of host, which is built with it, so it is destroyed after host.
    kq_ttestcapture capture;
    std::unique_ptr<kq_testhost> host;
    std::unique_ptr<kq_testpresent> present;
    std::vector<uint16_t> pattern;

    void SetUp() override
    {
        // Host and present come before the driver that runs on them, and TearDown removes them in
        // the opposite order, after the driver has stopped.
        host = std::make_unique<kq_testhost>(capture, 400);
        present = std::make_unique<kq_testpresent>();
        kq_driver_setexternplugin(kq_driver_start(nullptr, 4 * 1024 * 1024, nullptr));
        kq_mouse_install();
        kq_screen_setmode(cursorw, cursorh, 32, -1, "opengl1");
        host->setwindow(cursorw, cursorh);
        // Must follow the mode change, because the box is taken from the current mode. With the
        // empty box left by installing, moveto could reach only position 0.
        kq_mouse_resetclipping();
        uint16_t *buffer = kq_screen_getbuffer();
        ASSERT_NE(buffer, nullptr);
        // Neighbours in a row differ by 31 and neighbours in a column by 977, so a restore shifted
        // by a pixel or a line shows up in the comparison.
        for (int i = 0; i < cursorw * cursorh; i++)
            buffer[i] = static_cast<uint16_t>((i % cursorw) * 31 + (i / cursorw) * 977 + 0x8421);
        pattern.assign(buffer, buffer + cursorw * cursorh);
    }
    void TearDown() override
    {
        kq_mouse_uninstall();
        kq_driver_stop(kq_driver_getexternplugin());
        present.reset();
        host.reset();
        ptr_tscreenbase = kq_tscreenbase{};
        // The save half of the arrow array is global and keeps the last area drawn over, while
        // arrow_rows expects zeros there.
        std::memset(kq_mouse_arrow + kq_mouse_arrowpixels, 0, kq_mouse_arrowpixels * sizeof(int32_t));
    }
    // Mouse 0 moved to (x, y) by one pump.
    void moveto(int x, int y)
    {
        // The first argument counts the pumps to let pass before the event arrives; 0 delivers it
        // at the next one.
        host->pointer(0, x, y);
        kq_driver_readinput();
        ASSERT_EQ(kq_mouse_getposx(0), x);
        ASSERT_EQ(kq_mouse_getposy(0), y);
    }
    // Returns a copy, so it can be compared with the pattern after later drawing has changed the
    // frame buffer.
    std::vector<uint16_t> buffer() const
    {
        return {kq_screen_getbuffer(), kq_screen_getbuffer() + cursorw * cursorh};
    }
};

} // namespace

TEST_F(CursorTest, arrow_at_the_right_edge_draws_three_columns_and_restores)
{
    // At x = 637 only columns 637 to 639 are left on the screen, so three of the arrow's eight
    // columns can be drawn.
    const int x = cursorw - 3, y = 100;
    moveto(x, y);
    kq_mouse_displaydynamic();
    ASSERT_EQ(present->frames.size(), 1u);
    std::vector<uint16_t> want = pattern;
    for (int j = 0; j < kq_mouse_arrowsizey; j++)
        for (int i = 0; i < 3; i++) {
            // Interior cells are drawn as 0xFFFF and outline cells as 1. Transparent cells keep
            // the pattern.
            int32_t a = kq_mouse_arrow[j * kq_mouse_arrowsizex + i];
            if (a != 0)
                want[(y + j) * cursorw + x + i] = a < 0 ? 0xFFFF : 1;
        }
    // The presented frame carries the arrow, while the frame buffer is back to the pattern when
    // the call returns.
    EXPECT_TRUE(present->frames[0].pixels == want);
    EXPECT_TRUE(buffer() == pattern);
    // The save buffer holds the cut area row by row, the rest untouched.
    const int32_t *save = kq_mouse_arrow + kq_mouse_arrowpixels;
    // Rows are packed at the cut width of 3 and not at 8, so row j starts at cell 3 * j and the
    // area takes 36 cells for 12 rows.
    for (int j = 0; j < kq_mouse_arrowsizey; j++)
        for (int i = 0; i < 3; i++)
            EXPECT_EQ(save[j * 3 + i], pattern[(y + j) * cursorw + x + i]) << i << "," << j;
    for (int k = 3 * kq_mouse_arrowsizey; k < kq_mouse_arrowpixels; k++)
        EXPECT_EQ(save[k], 0) << k;
}

TEST_F(CursorTest, picture_cursor_blended_restores_the_screen_exactly)
{
    kq_tbitmap *picture = kq_bitmap_create("pointer", 16, 12, 32);
    ASSERT_NE(picture, nullptr);
    // Varying every byte gives the blend changing colours and, if the format uses it, changing
    // coverage.
    for (int i = 0; i < picture->size; i++)
        picture->picture[i] = static_cast<uint8_t>(i * 37 + 11);
    kq_mouse_setcursorbitmap(picture, kq_drawmode_blend);
    // Setting a picture also creates a background bitmap of the same 16 by 12 size. It has 16 bits
    // per pixel because it holds pixels of the frame buffer and not of the 32-bit picture.
    kq_tbitmap *background = ptr_tmouseglobal.background;
    ASSERT_NE(background, nullptr);
    EXPECT_STREQ(background->name, "Capture");
    EXPECT_EQ(background->sizex, 16);
    EXPECT_EQ(background->sizey, 12);
    EXPECT_EQ(background->bitpixel, 16);
    EXPECT_EQ(kq_mouse_getcursordrawtype(), kq_drawmode_blend);
    // The offset is the point of the picture that sits on the mouse position, so at (2, 1) the
    // picture starts at (-2, -2) and is cut on two sides.
    kq_mouse_setcursoroffset(4, 3);
    // Inside the screen and across its top left corner.
    for (auto [x, y] : {std::pair{200, 150}, std::pair{2, 1}}) {
        moveto(x, y);
        size_t before = present->frames.size();
        kq_mouse_displaydynamic();
        ASSERT_EQ(present->frames.size(), before + 1);
        // This first makes sure that something was drawn; without it, a cursor that was not drawn
        // at all would pass the restore check below.
        EXPECT_FALSE(present->frames.back().pixels == pattern) << x;
        EXPECT_TRUE(buffer() == pattern) << x;
    }
    kq_mouse_setcursorbitmap(nullptr, kq_drawmode_blend); // the background goes with it
    EXPECT_EQ(ptr_tmouseglobal.background, nullptr);
    // The picture belongs to the caller. It is freed only after the cursor has let go of it, since
    // the mouse would otherwise keep a pointer to freed memory.
    kq_bitmap_free(picture);
}

TEST_F(CursorTest, a_typed_key_seen_by_the_frame_reaches_the_next_inkey)
{
    ptr_tmouseglobal.idletime = 200;
    host->key(0, 41, true); // Escape
    // The frame's own pump takes the key in. The key still has to be there for the program, so the
    // first inkey returns 27 and the second finds nothing.
    kq_mouse_displaydynamic();
    EXPECT_EQ(ptr_tmouseglobal.idletime, 0);
    EXPECT_EQ(kq_keyboard_inkey(), 27);
    EXPECT_EQ(kq_keyboard_inkey(), 0);
}

TEST_F(CursorTest, idle_frames_count_up_then_wait_at_most_seventy_pumps)
{
    moveto(50, 60);
    ptr_tmouseglobal.idletime = 0;
    // Pumps are counted as a difference, because moveto has already used some.
    int begun = host->framesbegun;
    kq_mouse_displaydynamic();
    EXPECT_EQ(host->framesbegun - begun, 1);
    // A frame without input adds its duration to the idle time, which started at 0.
    EXPECT_EQ(ptr_tmouseglobal.idletime, kq_sys_gettimer());
    EXPECT_GT(ptr_tmouseglobal.idletime, 0);

    // At 500 the mouse counts as idle, so the call goes on pumping after its present: 1 + 70 = 71.
    // The waiting rounds present nothing and add nothing to the idle time.
    ptr_tmouseglobal.idletime = 500;
    begun = host->framesbegun;
    kq_mouse_displaydynamic();
    EXPECT_EQ(host->framesbegun - begun, 71); // the present, then the rounds
    EXPECT_EQ(ptr_tmouseglobal.idletime, 500);
    EXPECT_EQ(present->frames.size(), 2u);

    // Input in a round ends the wait there.
    host->pointer(4, 51, 60);
    begun = host->framesbegun;
    kq_mouse_displaydynamic();
    // The event lets four pumps pass and arrives at the fifth, where the wait ends. The movement
    // by itself does not set the idle time back.
    EXPECT_EQ(host->framesbegun - begun, 5);
    EXPECT_EQ(ptr_tmouseglobal.idletime, 500);
    EXPECT_EQ(capture.exits, 0);
}

TEST_F(CursorTest, display_with_a_held_button_waits_for_a_fresh_press)
{
    moveto(30, 40);
    host->button(0, 1, true);
    // Two pumps are needed: the first makes the button triggered and the second turns it into
    // pressed, the held state this test starts from.
    kq_driver_readinput();
    kq_driver_readinput();
    ASSERT_EQ(ptr_tmouse[0].leftbutton, kq_button_statepressed);
    // The release arrives after two more pumps and the new press after four. A display that took
    // the old press for an answer would return before the fifth.
    host->button(2, 1, false);
    host->button(4, 1, true);
    ptr_tmouseglobal.idletime = 300;
    int begun = host->framesbegun;
    kq_mouse_display();
    EXPECT_EQ(host->framesbegun - begun, 5);
    // The caller gets the button in its first state, so it can tell the new press from the one
    // that was held on entry.
    EXPECT_EQ(ptr_tmouse[0].leftbutton, kq_button_statetriggered);
    EXPECT_EQ(ptr_tmouseglobal.idletime, 0);
    EXPECT_TRUE(buffer() == pattern);
    EXPECT_EQ(capture.exits, 0);
}
