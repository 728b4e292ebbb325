/*
 * Checks the joystick state that the set and get functions keep in the global ptr_tjoystick.
 * Values go in through a setter, which bounds them, and come back through a getter. Button codes
 * from 64 up address half axes, so one stored axis can be reached both as a delta and as a pair of
 * buttons. Getters also touch ptr_tmouseglobal.idletime, which the last test sets before each
 * read. The fixture zeroes the joystick array around each of its tests, because that state
 * outlives them.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "kq_joystick.h"
#include "kq_mouse.h"

namespace {

// Any non-zero start value works here: a read that resets the idle time leaves 0, and one that
// does not leaves 300.
constexpr int idle = 300;

class JoystickTest : public ::testing::Test {
protected:
    void SetUp() override { std::memset(ptr_tjoystick, 0, sizeof ptr_tjoystick); }
    void TearDown() override { std::memset(ptr_tjoystick, 0, sizeof ptr_tjoystick); }
};

using kq_tset = void (*)(int, int, int);
using kq_tget = int (*)(int, int);

} // namespace

TEST(kq_joystick, button_names)
{
    // Half-axis codes follow 64 + 6 * stick + direction, with directions 0 to 5 for up, down,
    // left, right, top and bottom. Right of stick 2 is 64 + 12 + 3 = 79.
    struct { int code, want; } cases[] = {
        {kq_joystick_buttondeltaup0, 64},     {kq_joystick_buttondeltabottom0, 69},
        {kq_joystick_buttondeltaup1, 70},     {kq_joystick_buttondeltaright2, 79},
        {kq_joystick_buttondeltabottom3, 87}, {kq_joystick_nbvirtualbutton, 88},
    };
    for (auto c : cases)
        EXPECT_EQ(c.code, c.want);
}

TEST_F(JoystickTest, axes_clamp_then_pass_the_dead_zone)
{
    // Magnitudes under 32 become 0 and those above 255 become 255, on both sides of zero. The two
    // extreme ints would expose an overflow in taking the magnitude.
    struct { int value, want; } cases[] = {
        {31, 0},   {32, 32},    {-31, 0},      {-32, -32},   {300, 255},
        {-300, -255}, {255, 255}, {0x7fffffff, 255}, {-0x7fffffff - 1, -255}, {0, 0},
    };
    struct { kq_tset set; kq_tget get; } axes[] = {
        {kq_joystick_setdeltax, kq_joystick_getdeltax},
        {kq_joystick_setdeltay, kq_joystick_getdeltay},
        {kq_joystick_setdeltaz, kq_joystick_getdeltaz},
    };
    for (auto a : axes)
        for (auto c : cases) {
            a.set(2, 3, c.value);
            EXPECT_EQ(a.get(2, 3), c.want) << c.value;
        }
}

TEST_F(JoystickTest, buttons_keep_states_zero_to_three)
{
    // Only 0 to 3 are stored as given. A larger value becomes 1, so 4 and 7 read 1, and a negative
    // one becomes 0.
    struct { int value, want; } cases[] = {{7, 1}, {-1, 0}, {2, 2}, {3, 3}, {4, 1}, {0, 0}, {1, 1}};
    for (auto c : cases) {
        kq_joystick_setbutton(1, 5, c.value);
        EXPECT_EQ(kq_joystick_getbutton(1, 5), c.want) << c.value;
    }
}

TEST_F(JoystickTest, virtual_buttons_are_half_axes)
{
    // button, value set, then x, y, z of the stick and the readings of both
    // buttons of that axis pair (the negative direction first).
    struct { int button, value, x, y, z, negative, positive; } cases[] = {
        {66, 100, -100, 0, 0, 100, 0},
        {67, 100, 100, 0, 0, 0, 100},
        {64, 200, 0, -200, 0, 200, 0},
        {65, 20, 0, 0, 0, 0, 0},      // inside the dead zone
        {65, 999, 0, 255, 0, 0, 255}, // clamped first
        {68, -50, 0, 0, 50, 0, 50},   // a negative "top" is a positive z
        {69, -300, 0, 0, -255, 255, 0},
    };
    for (auto c : cases) {
        // Clearing between cases matters because a half-axis button writes only its own axis; the
        // x of one case would remain in the next.
        std::memset(ptr_tjoystick, 0, sizeof ptr_tjoystick);
        kq_joystick_setbutton(0, c.button, c.value);
        EXPECT_EQ(kq_joystick_getdeltax(0, 0), c.x) << c.button << " " << c.value;
        EXPECT_EQ(kq_joystick_getdeltay(0, 0), c.y) << c.button << " " << c.value;
        EXPECT_EQ(kq_joystick_getdeltaz(0, 0), c.z) << c.button << " " << c.value;
        // Rounds down to the negative button of the pair: 67 gives 66, and 66 stays 66.
        int first = c.button - (c.button - kq_joystick_nbbutton) % 2;
        EXPECT_EQ(kq_joystick_getbutton(0, first), c.negative) << c.button;
        EXPECT_EQ(kq_joystick_getbutton(0, first + 1), c.positive) << c.button;
    }
    // Stick 3's "right" is the last x of the device.
    kq_joystick_setbutton(3, kq_joystick_buttondeltaright3, 77);
    // The code is 64 + 18 + 3 = 85, which the next read writes as 87 - 2.
    EXPECT_EQ(kq_joystick_getdeltax(3, 3), 77);
    EXPECT_EQ(kq_joystick_getbutton(3, 87 - 2), 77);
}

TEST_F(JoystickTest, out_of_range_indexes_read_zero_and_write_nothing)
{
    // With non-zero bytes everywhere, a read that strayed into a neighbouring cell would not
    // return 0.
    std::memset(ptr_tjoystick, 1, sizeof ptr_tjoystick);
    kq_tjoystick before[kq_joystick_nbdevice];
    std::memcpy(before, ptr_tjoystick, sizeof before);
    kq_joystick_setbutton(0, 88, 1);
    kq_joystick_setbutton(0, -1, 1);
    kq_joystick_setbutton(4, 0, 2);
    kq_joystick_setbutton(-1, 0, 2);
    kq_joystick_setdeltax(4, 0, 100);
    kq_joystick_setdeltay(0, 4, 100);
    kq_joystick_setdeltaz(0, -1, 100);
    EXPECT_EQ(std::memcmp(before, ptr_tjoystick, sizeof before), 0);

    struct { int device, index; kq_tget get; } reads[] = {
        {0, 88, kq_joystick_getbutton},  {0, -1, kq_joystick_getbutton},
        {4, 0, kq_joystick_getbutton},   {4, 0, kq_joystick_getdeltax},
        {-1, 0, kq_joystick_getdeltax},  {0, 4, kq_joystick_getdeltay},
        {0, -1, kq_joystick_getdeltaz},
    };
    for (auto r : reads)
        EXPECT_EQ(r.get(r.device, r.index), 0) << r.device << " " << r.index;
}

TEST_F(JoystickTest, only_non_zero_reads_reset_the_idle_timer)
{
    // An x of 40 on stick 1 makes button 73 read 40 while its opposite, 72, reads 0.
    kq_joystick_setdeltax(0, 1, 40);
    kq_joystick_setbutton(0, 9, 2);
    struct { int device, index; kq_tget get; int idleafter; } reads[] = {
        {0, 0, kq_joystick_getdeltax, idle},
        {0, 1, kq_joystick_getdeltax, 0},
        {0, 8, kq_joystick_getbutton, idle},
        {0, 9, kq_joystick_getbutton, 0},
        {0, 72, kq_joystick_getbutton, idle}, // stick 1 left of a positive x
        {0, 73, kq_joystick_getbutton, 0},
    };
    for (auto r : reads) {
        ptr_tmouseglobal.idletime = idle;
        r.get(r.device, r.index);
        EXPECT_EQ(ptr_tmouseglobal.idletime, r.idleafter) << r.index;
    }
}
