/*
 * Drives the input layer one frame at a time against a real keyboard, joystick and mouse state.
 * The fixture clears the global device tables, maps the keys, forces the timer and installs the
 * action table, so each test starts with every action at rest. A test then sets device state,
 * calls kq_input_manage once per frame, and reads each action's value, state and keyswitch through
 * the getters. Device changes must come before the manage call that is meant to see them.
 */
#include <gtest/gtest.h>

#include "kq_testfixtures.h"

#include <cstring>
#include <vector>

#include "kq_input.h"
#include "kq_joystick.h"
#include "kq_keyboard.h"
#include "kq_mouse.h"
#include "kq_sys.h"
#include "kq_xarray.h"

namespace {

// Logical key k reads host key code k + 1; the input frames run at 20 ms.
class InputTest : public kq_heaptest {
protected:
    void SetUp() override
    {
        kq_heaptest::SetUp();
        std::memset(&ptr_tkeyboard, 0, sizeof ptr_tkeyboard);
        std::memset(ptr_tjoystick, 0, sizeof ptr_tjoystick);
        kq_mouse_install();
        for (int k = 0; k < kq_keyboard_virtualkeynumber; k++)
            kq_keyboard_settranslation(k, k + 1);
        kq_sys_forcetimer(20);
        kq_input_install();
    }
    // Undoes SetUp in reverse, so the input table is gone before the base fixture finishes. Some
    // tests have already uninstalled it, so kq_input_uninstall has to accept a table that is no
    // longer there.
    void TearDown() override
    {
        kq_input_uninstall();
        kq_sys_forcetimer(0);
        kq_mouse_uninstall();
        std::memset(&ptr_tkeyboard, 0, sizeof ptr_tkeyboard);
        std::memset(ptr_tjoystick, 0, sizeof ptr_tjoystick);
        kq_heaptest::TearDown();
    }
    static void hold(int key, bool down) { kq_keyboard_setkey(key, down ? 255 : 0); }
};

// The field down is fed in before the frame; value and state are what the action must read after
// it.
struct kq_tframe {
    bool down;
    int value, state;
};

// One manage per frame with the key held or not; value and state after it.
void runframes(int action, int key, const std::vector<kq_tframe> &frames)
{
    int n = 0;
    for (const kq_tframe &f : frames) {
        kq_keyboard_setkey(key, f.down ? 255 : 0);
        kq_input_manage();
        EXPECT_EQ(kq_input_getkeyvalue(action), f.value) << "frame " << n;
        EXPECT_EQ(kq_input_getkeystate(action), f.state) << "frame " << n;
        n++;
    }
}

using kq_tget = int (*)(int);
// The order matters: configkey_keeps_the_frame_state pairs its expected values with these by
// position.
const kq_tget getters[] = {kq_input_getkeytype,  kq_input_getkeykeyboard, kq_input_getkeyjoystick,
                           kq_input_getkeymouse, kq_input_getkeyvalue,    kq_input_getkeystate,
                           kq_input_getkeyswitch};

} // namespace

TEST_F(InputTest, defaults_of_install)
{
    // A source of -1 means none is bound. Indexes left out of this list, such as 8 or 14, must
    // have no source at all and type 0.
    struct { int index, keyboard, joystick, mouse, type; } defaults[] = {
        {0, 8, 64, -1, 0},  {1, 10, 65, -1, 0}, {2, -1, 66, 2, 0},  {3, -1, 67, 3, 0},
        {4, -1, 70, 0, 0},  {5, -1, 71, 1, 0},  {6, 11, -1, -1, 0}, {7, 9, -1, -1, 0},
        {9, 17, 1, -1, 3},  {10, 21, 3, 8, 1},  {11, -1, 2, 6, 0},  {12, 1, 4, 6, 1},
        {13, 0, -1, -1, 1},
    };
    EXPECT_EQ(kq_xarray_getnbcell(input_txarray), 226);
    EXPECT_EQ(kq_xarray_getsize(input_txarray), 28);
    for (int i = 0; i < kq_input_nbkey; i++) {
        int want[4] = {-1, -1, -1, 0};
        for (auto d : defaults)
            if (d.index == i) {
                want[0] = d.keyboard;
                want[1] = d.joystick;
                want[2] = d.mouse;
                want[3] = d.type;
            }
        EXPECT_EQ(kq_input_getkeykeyboard(i), want[0]) << i;
        EXPECT_EQ(kq_input_getkeyjoystick(i), want[1]) << i;
        EXPECT_EQ(kq_input_getkeymouse(i), want[2]) << i;
        EXPECT_EQ(kq_input_getkeytype(i), want[3]) << i;
        EXPECT_EQ(kq_input_getkeyvalue(i), 0) << i;
        EXPECT_EQ(kq_input_getkeystate(i), 0) << i;
        EXPECT_EQ(kq_input_getkeyswitch(i), 0) << i;
    }
    // The numbered actions form blocks: keynext0 is 210, so keynext15 is 210 + 15 = 225, the last
    // index, and the table has 226 cells.
    struct { int code, want; } names[] = {
        {kq_input_keymenu, 13},      {kq_input_keyflashlight, 17}, {kq_input_keyup0, 18},
        {kq_input_keydown0, 34},     {kq_input_keyaction0, 146},   {kq_input_keynext0, 210},
        {kq_input_keynext15, 225},   {kq_input_nbkey, 226},        {kq_input_typeswitch, 3},
    };
    for (auto n : names)
        EXPECT_EQ(n.code, n.want);
}

// State goes 0, 1, 2 while the key stays down, and 255 appears only in the frame that reaches 1. A
// release returns the state to 0, which arms the next pulse.
TEST_F(InputTest, pulse_lasts_one_frame_of_the_press)
{
    runframes(kq_input_keymenu, kq_keyboard_virtualkeyesc,
              {{true, 255, 1}, {true, 0, 2}, {true, 0, 2}, {false, 0, 0}, {true, 255, 1}, {false, 0, 0}});
}

TEST_F(InputTest, pulse_on_release_gives_the_press_value_after_it)
{
    kq_input_configkey(20, kq_keyboard_virtualkeya, -1, -1, kq_input_typepulseinvert);
    runframes(20, kq_keyboard_virtualkeya,
              {{true, 0, 1}, {true, 0, 2}, {false, 255, 0}, {false, 0, 0}, {true, 0, 1}, {false, 255, 0}});
    // The press value is kept in the keyswitch and is still there after the release frame has
    // reported it.
    EXPECT_EQ(kq_input_getkeyswitch(20), 255);
}

TEST_F(InputTest, switch_toggles_at_each_press)
{
    // Presses fall on frames 0, 3 and 6, so the value goes on, off, on; releases leave it alone.
    // Three toggles end with the keyswitch at 1.
    runframes(kq_input_keyrun, kq_keyboard_virtualkeyrightshift,
              {{true, 255, 1}, {false, 255, 0}, {false, 255, 0}, {true, 0, 1}, {true, 0, 2}, {false, 0, 0},
               {true, 255, 1}});
    EXPECT_EQ(kq_input_getkeyswitch(kq_input_keyrun), 1);
    kq_input_usekey(kq_input_keyrun);
    EXPECT_EQ(kq_input_getkeyvalue(kq_input_keyrun), 0);
    EXPECT_EQ(kq_input_getkeyswitch(kq_input_keyrun), 0);
    // The key is still down, so using it leaves state 2, not 0. With 0, the next held frame would
    // count as a new press and toggle it on again.
    EXPECT_EQ(kq_input_getkeystate(kq_input_keyrun), 2);
    // Used while held: the release does not turn it back on.
    runframes(kq_input_keyrun, kq_keyboard_virtualkeyrightshift, {{true, 0, 2}, {false, 0, 0}, {true, 255, 1}});
}

// A used pulse goes to state 2 even from 0, so a key still held does not fire again. The inverted
// pulse goes to 0 with its 77 kept, and a switch turns off but keeps 0 as 0. An unknown type, 7,
// changes nothing.
TEST_F(InputTest, usekey_by_type)
{
    // type, value, state, keyswitch before; the three after
    struct { int type, value, state, keyswitch, wvalue, wstate, wswitch; } cases[] = {
        {kq_input_typecontinuous, 90, 1, 1, 0, 1, 1},
        {kq_input_typepulse, 90, 1, 1, 0, 2, 1},
        {kq_input_typepulse, 90, 0, 1, 0, 2, 1},
        {kq_input_typepulseinvert, 90, 2, 77, 0, 0, 77},
        {kq_input_typeswitch, 90, 1, 1, 0, 2, 0},
        {kq_input_typeswitch, 90, 0, 1, 0, 0, 0},
        {7, 90, 1, 1, 90, 1, 1},
    };
    for (auto c : cases) {
        kq_input_configkey(30, -1, -1, -1, c.type);
        kq_input_setkeystate(30, c.value, c.state, c.keyswitch);
        kq_input_usekey(30);
        EXPECT_EQ(kq_input_getkeyvalue(30), c.wvalue) << c.type << " " << c.state;
        EXPECT_EQ(kq_input_getkeystate(30), c.wstate) << c.type << " " << c.state;
        EXPECT_EQ(kq_input_getkeyswitch(30), c.wswitch) << c.type << " " << c.state;
    }
}

TEST_F(InputTest, sources_in_order_keyboard_joystick_mouse)
{
    kq_mouse_resetclipping();
    // Motion gives a value between released and fully pressed: -10 reads as 128 on the left
    // action.
    kq_mouse_setdeltax(0, -10);
    kq_input_manage();
    EXPECT_EQ(kq_input_getkeyvalue(kq_input_keyleft), 128);

    kq_input_configkey(40, kq_keyboard_virtualkeyb, 5, kq_mouse_buttonleft, kq_input_typecontinuous);
    // A mouse button state of 2 reads as 255, while the joystick's 3 passes through unchanged,
    // which tells the two sources apart below.
    kq_mouse_setleftbutton(0, 2);
    // key held, joystick button, mouse button: the first non-zero wins
    struct { bool key; int button, want; } cases[] = {
        {true, 3, 255}, {false, 3, 3}, {false, 0, 255}, {true, 0, 255},
    };
    for (auto c : cases) {
        hold(kq_keyboard_virtualkeyb, c.key);
        kq_joystick_setbutton(0, 5, c.button);
        kq_input_manage();
        EXPECT_EQ(kq_input_getkeyvalue(40), c.want) << c.key << " " << c.button;
    }
    // All three sources must be let go, since any one left active would keep the value above zero.
    kq_mouse_setleftbutton(0, 0);
    hold(kq_keyboard_virtualkeyb, false);
    kq_joystick_setbutton(0, 5, 0);
    kq_input_manage();
    EXPECT_EQ(kq_input_getkeyvalue(40), 0);
}

TEST_F(InputTest, configkey_keeps_the_frame_state)
{
    // The frame state is written first, so 11, 2 and 1 surviving shows that rebinding replaces
    // just the type and the three sources.
    kq_input_setkeystate(50, 11, 2, 1);
    kq_input_configkey(50, 3, 4, 5, kq_input_typeswitch);
    const int want[] = {kq_input_typeswitch, 3, 4, 5, 11, 2, 1};
    for (int f = 0; f < 7; f++)
        EXPECT_EQ(getters[f](50), want[f]) << f;
}

TEST_F(InputTest, bad_indexes_and_a_missing_table_read_zero)
{
    for (kq_tget get : getters) {
        EXPECT_EQ(get(kq_input_nbkey), 0);
        EXPECT_EQ(get(-1), 0);
    }
    // Out-of-range writes have no result to compare; they must simply return. Index 226 is one
    // past the last cell.
    kq_input_setkeystate(kq_input_nbkey, 1, 1, 1);
    kq_input_setkeyvalue(-1, 255);
    kq_input_configkey(kq_input_nbkey, 1, 1, 1, 1);
    kq_input_usekey(kq_input_nbkey);
    kq_input_uninstall();
    EXPECT_EQ(input_txarray, nullptr);
    kq_input_setkeystate(0, 9, 9, 9);
    kq_input_configkey(0, 1, 1, 1, 1);
    kq_input_manage();
    kq_input_usekey(0);
    // Without a table even valid indexes read 0, including the sources, which read -1 for an
    // unbound action when the table exists.
    for (kq_tget get : getters)
        for (int i : {0, 13, 225})
            EXPECT_EQ(get(i), 0) << i;
}

TEST_F(InputTest, second_install_releases_the_first_table)
{
    kq_input_uninstall();
    // Counted with no table installed, so a first table lost by the second install would show as
    // an extra live block at the end.
    int before = liveblocks();
    kq_input_install();
    // The 9 marks the first table; reading 0 after the next install shows that the action starts
    // afresh.
    kq_input_setkeystate(3, 9, 9, 9);
    kq_input_install();
    EXPECT_EQ(kq_input_getkeyvalue(3), 0);
    kq_input_uninstall();
    kq_input_uninstall();
    EXPECT_EQ(liveblocks(), before);
}
