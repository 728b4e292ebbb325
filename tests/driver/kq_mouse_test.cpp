#include <gtest/gtest.h>

#include <cstring>

#include "kq_joystick.h"
#include "kq_mouse.h"
#include "kq_screen.h"
#include "kq_sys.h"

namespace {

constexpr int screenx = 320;
constexpr int screeny = 240;
constexpr int idle = 300;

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
        kq_sys_forcetimer(0);
        std::memset(ptr_tjoystick, 0, sizeof ptr_tjoystick);
        ptr_tscreenbase.currentmode = saved;
    }
};

struct kq_tbox {
    int xmin, xmax, ymin, ymax, zmin, zmax;
    bool operator==(const kq_tbox &) const = default;
};

kq_tbox box()
{
    return {kq_mouse_getclippingxmin(), kq_mouse_getclippingxmax(), kq_mouse_getclippingymin(),
            kq_mouse_getclippingymax(), kq_mouse_getclippingzmin(), kq_mouse_getclippingzmax()};
}

void PrintTo(const kq_tbox &b, std::ostream *os)
{
    *os << b.xmin << ".." << b.xmax << " " << b.ymin << ".." << b.ymax << " " << b.zmin << ".." << b.zmax;
}

} // namespace

TEST_F(MouseTest, before_a_reset_every_position_reads_zero)
{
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
        ptr_tmouseglobal.idletime = idle;
        EXPECT_EQ(kq_mouse_getbutton(0, c.key), c.want) << c.dx << " " << c.dy << " " << c.dz << " key " << c.key;
        EXPECT_EQ(ptr_tmouseglobal.idletime, c.want != 0 ? 0 : idle) << "key " << c.key;
    }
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
    struct { int key, value, dx, dy, dz; } moves[] = {
        {kq_mouse_buttondeltaup, 5, 0, -5, 0},   {kq_mouse_buttondeltadown, 5, 0, 5, 0},
        {kq_mouse_buttondeltaleft, 9, -9, 0, 0}, {kq_mouse_buttondeltaright, -9, -9, 0, 0},
        {kq_mouse_buttondeltatop, 4, 0, 0, -4},  {kq_mouse_buttondeltabottom, 4, 0, 0, 4},
        {kq_mouse_buttondeltaup, -0x7fffffff - 1, 0, -0x7fffffff - 1, 0},
    };
    for (auto m : moves) {
        std::memset(ptr_tmouse, 0, sizeof ptr_tmouse);
        kq_mouse_setbutton(2, m.key, m.value);
        EXPECT_EQ(ptr_tmouse[2].deltax, m.dx) << m.key << " " << m.value;
        EXPECT_EQ(ptr_tmouse[2].deltay, m.dy) << m.key << " " << m.value;
        EXPECT_EQ(ptr_tmouse[2].deltaz, m.dz) << m.key << " " << m.value;
    }
    // The value is ignored: a press when up, held otherwise.
    std::memset(ptr_tmouse, 0, sizeof ptr_tmouse);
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
    std::memset(ptr_tjoystick, 0, sizeof ptr_tjoystick);
    kq_mouse_setleftbutton(0, 1);
    kq_mouse_setrightbutton(0, 2);
    kq_mouse_deviceemulation();
    EXPECT_EQ(ptr_tmouse[0].leftbutton, 0);
    EXPECT_EQ(ptr_tmouse[0].rightbutton, 0);
    EXPECT_EQ(ptr_tmouse[0].middlebutton, 1);
}

TEST_F(MouseTest, reads_of_input_reset_the_idle_time)
{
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
    EXPECT_EQ(kq_mouse_getcursorbitmap(), nullptr);
    EXPECT_EQ(kq_mouse_getcursordrawtype(), 0);
    kq_mouse_setcursoroffset(3, -4);
    int x = 0, y = 0;
    kq_mouse_getcursoroffset(&x, &y);
    EXPECT_EQ(x, 3);
    EXPECT_EQ(y, -4);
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
