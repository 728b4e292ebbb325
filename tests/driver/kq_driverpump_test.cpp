/*
 * Scripts keyboard, pointer, wheel, button and window events on a fake host, runs the driver's
 * input pump and checks what it leaves in the key table, the typed key, the mouse records, the
 * frame timer and the window state. Events are queued with a first argument of 0, which the next
 * pump takes up, so whatever is queued between two pumps counts as one frame. The fixture starts
 * the driver against the scripted host and undoes that after the test. Driver, screen, mouse and
 * joystick state is global, so tests set some fields directly and the fixture clears or restores
 * what would leak into the next test.
 */
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "kq_driver.h"
#include "kq_driverhost.h"
#include "kq_joystick.h"
#include "kq_keyboard.h"
#include "kq_mouse.h"
#include "kq_screen.h"
#include "kq_testhost.h"
#include "kq_testpresent.h"

namespace {

// Host key codes (SDL scancodes) the scripts press.
enum : int {
    // Letters run alphabetically from 4 and function keys run from 58, so the tests derive the
    // keys not listed here: key_f1 + 4 is 62 for F5, and key_a + 22 is 26 for W.
    key_a = 4, key_b = 5, key_c = 6, key_h = 11, key_m = 16, key_q = 20,
    key_return = 40, key_escape = 41, key_backspace = 42, key_tab = 43,
    key_f1 = 58, key_insert = 73, key_home = 74, key_pageup = 75, key_delete = 76, key_end = 77,
    key_pagedown = 78, key_right = 79, key_left = 80, key_down = 81, key_up = 82, key_kpenter = 88,
    key_lctrl = 224, key_lshift = 225, key_lalt = 226, key_lgui = 227,
    key_rctrl = 228, key_rshift = 229, key_ralt = 230, key_rgui = 231,
};

constexpr uint32_t gui = kq_drivermod_gui;
constexpr uint32_t alt = kq_drivermod_alt;

// Holds the scripted host for one test. capture is declared before host, so the record of exits
// outlives the object that reports into it.
class PumpTest : public ::testing::Test {
protected:
    kq_ttestcapture capture;
    std::unique_ptr<kq_testhost> host;
    std::unique_ptr<kq_testpresent> present;
    kq_tscreenmode saved{};

    // The host has to exist before the driver starts, because the start already acts on it, for
    // example by showing the cursor. The mode is set after the start, since the start is what
    // fills the mode list that kq_screen_setmode searches.
    void SetUp() override
    {
        // The screen state is shared by the whole process; this copy lets TearDown hand the next
        // test the mode it would have seen without this one.
        saved = ptr_tscreenbase.currentmode;
        // A joystick button left set by an earlier test would stand in for a mouse button and
        // change the expected button states.
        std::memset(ptr_tjoystick, 0, sizeof ptr_tjoystick);
        host = std::make_unique<kq_testhost>(capture);
        present = std::make_unique<kq_testpresent>();
        kq_driver_startdriver(nullptr);
        kq_keyboard_cleartable();
        // A listed mode, so that the full-screen switch comes back to it.
        kq_screen_setmode(640, 480, 32, -1, "opengl1");
        host->setwindow(640, 480);
        // With an inactive screen the pump reads neither movement nor buttons, so the mouse tests
        // need this flag set.
        ptr_tdriver.screenactive = 1;
        kq_mouse_install();
        kq_mouse_resetclipping();
    }
    // Input is uninstalled while the driver and the host still exist, then the driver stops, and
    // the host goes last because stopping the driver still changes its cursor and relative mode.
    void TearDown() override
    {
        kq_keyboard_uninstall();
        kq_mouse_uninstall();
        kq_keyboard_cleartable();
        ptr_tscreenbase.currentmode.driverid = kq_screendriver_opengl1; // no console buffer to free
        kq_driver_stopdriver();
        present.reset();
        host.reset();
        ptr_tscreenbase.currentmode = saved;
    }
    // Writes the mode fields directly instead of going through kq_screen_setmode, so no frame
    // buffer is made or freed. That is why TearDown has to put the OpenGL driver id back before it
    // stops the driver.
    static void mode(int w, int h, int driver)
    {
        ptr_tscreenbase.currentmode.sizex = w;
        ptr_tscreenbase.currentmode.sizey = h;
        ptr_tscreenbase.currentmode.driverid = driver;
    }
    static void pump() { kq_driver_readinput(); }
    void keys(std::initializer_list<int> list, uint32_t mods = 0)
    {
        for (int k : list) {
            host->key(0, k, true, mods);
            host->key(0, k, false, mods);
        }
    }
};

// A copy of one mouse record for comparing in a single check. The button values are 0 for up, 1
// for pressed in this pump and 2 for held since an earlier one.
struct mousestate {
    int x, y, dx, dy, dz, left, middle, right;
    bool operator==(const mousestate &) const = default;
};

// googletest finds this printer by argument-dependent lookup, so it must stay in the same
// namespace as mousestate; otherwise a failed comparison prints raw bytes.
void PrintTo(const mousestate &m, std::ostream *os)
{
    *os << "pos " << m.x << "," << m.y << " delta " << m.dx << "," << m.dy << "," << m.dz << " buttons "
        << m.left << m.middle << m.right;
}

// Returns a snapshot by value, so a later pump does not change what a test has already read.
mousestate mouse(int i)
{
    const kq_tmouse &m = ptr_tmouse[i];
    return {m.posx, m.posy, m.deltax, m.deltay, m.deltaz, m.leftbutton, m.middlebutton, m.rightbutton};
}

} // namespace

TEST_F(PumpTest, start_fills_the_translations_with_host_key_codes)
{
    // The order is that of the logical keys, not of the host codes. Both keys of a modifier pair
    // hold the left key's code, so asking for the right Shift reads the same table entry, 225, as
    // asking for the left one.
    const int want[kq_keyboard_virtualkeynumber] = {
        41, 40, 88, 43, 44, 42, 73, 76,             // Escape .. Delete
        82, 79, 81, 80, 75, 78, 74, 77,             // arrows, pages, Home, End
        225, 225, 226, 226, 224, 224, 227, 227,     // modifier pairs share the left key
        58, 59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 69, // F1 .. F12
        39, 30, 31, 32, 33, 34, 35, 36, 37, 38,     // 0 .. 9
        98, 89, 90, 91, 92, 93, 94, 95, 96, 97,     // keypad 0 .. 9
        20, 26, 8, 21, 23, 28, 24, 12, 18, 19,      // Q W E R T Y U I O P
        4, 22, 7, 9, 10, 11, 13, 14, 15,            // A S D F G H J K L
        29, 27, 6, 25, 5, 17, 16};                  // Z X C V B N M
    for (int i = 0; i < kq_keyboard_virtualkeynumber; i++)
        EXPECT_EQ(kq_keyboard_gettranslation(i), want[i]) << "logical key " << i;
}

// Each row queues its key presses and then its text for a single pump. Named keys give control
// codes or, for F1 to F12, 127 plus the key's number; letters give nothing by themselves and
// arrive as text, unless the gui modifier is down.
TEST_F(PumpTest, typed_keys_of_one_pump)
{
    struct kase {
        const char *name;
        std::vector<int> keydowns;
        uint32_t mods;
        // UTF-8 text, or null for none. The two bytes c3 a9 decode to 3 * 64 + 41 = 233, and with
        // several characters the last one is kept. A code point that does not fit in 16 bits gives
        // 0.
        const char *text;
        int want;
    } cases[] = {
        {"backspace", {key_backspace}, 0, nullptr, 8},
        {"delete", {key_delete}, 0, nullptr, 4},
        {"f1", {key_f1}, 0, nullptr, 128},
        {"f5", {key_f1 + 4}, 0, nullptr, 132},
        {"f12", {key_f1 + 11}, 0, nullptr, 139},
        {"insert", {key_insert}, 0, nullptr, 1},
        {"home", {key_home}, 0, nullptr, 2},
        {"end", {key_end}, 0, nullptr, 3},
        {"up", {key_up}, 0, nullptr, 17},
        {"down", {key_down}, 0, nullptr, 18},
        {"left", {key_left}, 0, nullptr, 19},
        {"right", {key_right}, 0, nullptr, 20},
        {"page up", {key_pageup}, 0, nullptr, 22},
        {"page down", {key_pagedown}, 0, nullptr, 23},
        {"escape", {key_escape}, 0, nullptr, 27},
        {"return", {key_return}, 0, nullptr, 13},
        {"keypad enter", {key_kpenter}, 0, nullptr, 13},
        {"tab", {key_tab}, 0, nullptr, 9},
        {"last key-down wins", {key_escape, key_tab}, 0, nullptr, 9},
        {"letter without text", {key_a}, 0, nullptr, 0},
        {"gui gives the symbol", {key_c}, gui, nullptr, 'c'},
        {"text e acute", {}, 0, "\xc3\xa9", 233},
        {"text last code point", {}, 0, "ab", 'b'},
        {"text 127 is backspace", {}, 0, "\x7f", 8},
        {"text three bytes", {}, 0, "\xe2\x82\xac", 0x20ac},
        {"text above 0xffff", {}, 0, "\xf0\x9f\x98\x80", 0},
    };
    for (const kase &c : cases) {
        // Press and release fall into the same pump, which shows that the typed key is remembered
        // even though the key is up again when the pump ends.
        for (int k : c.keydowns) {
            host->key(0, k, true, c.mods);
            host->key(0, k, false, c.mods);
        }
        if (c.text != nullptr)
            host->text(0, c.text);
        pump();
        EXPECT_EQ(kq_driver_inkey(), c.want) << c.name;
        // The first read consumes the typed key. The second one must find 0, or one press would be
        // seen twice by a caller that polls.
        EXPECT_EQ(kq_driver_inkey(), 0) << c.name;
    }
    // None of the rows may end the process, Escape included.
    EXPECT_EQ(capture.exits, 0);
}

// One pump keeps a single typed key, so the b that comes later replaces the a. The key table is
// separate: a was released within the pump and reads 0, while b has no release and reads 255.
TEST_F(PumpTest, a_then_b_in_one_pump_gives_b_once)
{
    host->key(0, key_a, true);
    host->text(0, "a");
    host->key(0, key_a, false);
    host->key(0, key_b, true);
    host->text(0, "b");
    pump();
    EXPECT_EQ(kq_driver_inkey(), 98);
    EXPECT_EQ(kq_driver_inkey(), 0);
    EXPECT_EQ(kq_keyboard_gettablevalue(key_b), 255);
    EXPECT_EQ(kq_keyboard_gettablevalue(key_a), 0);
    pump(); // the typed key lives for one pump; the held key stays
    EXPECT_EQ(ptr_tdriver.typedkey, 0);
    // Reads the same entry by logical key: the translation turns the logical B into host code 5,
    // which is key_b.
    EXPECT_EQ(kq_keyboard_getkey(kq_keyboard_virtualkeyb), 255);
}

// The pump sets a modifier entry from the modifier bits that come with the event, not from the
// key's own up or down. That is how the right key can drive the entry which both logical keys
// share.
TEST_F(PumpTest, modifier_pairs_follow_the_event_state)
{
    struct kase {
        int key;
        uint32_t mod;
        int left;
    } cases[] = {
        {key_lshift, kq_drivermod_shift, kq_keyboard_virtualkeyleftshift},
        {key_rshift, kq_drivermod_shift, kq_keyboard_virtualkeyleftshift},
        {key_lalt, kq_drivermod_alt, kq_keyboard_virtualkeyleftalt},
        {key_ralt, kq_drivermod_alt, kq_keyboard_virtualkeyleftalt},
        {key_lctrl, kq_drivermod_ctrl, kq_keyboard_virtualkeyleftctrl},
        {key_rctrl, kq_drivermod_ctrl, kq_keyboard_virtualkeyleftctrl},
        {key_lgui, kq_drivermod_gui, kq_keyboard_virtualkeyleftamiga},
        {key_rgui, kq_drivermod_gui, kq_keyboard_virtualkeyleftamiga},
    };
    for (const kase &c : cases) {
        host->key(0, c.key, true, c.mod);
        pump();
        EXPECT_EQ(kq_keyboard_getkey(c.left), 255) << c.key;
        // Relies on the right key's logical number directly following the left one's.
        EXPECT_EQ(kq_keyboard_getkey(c.left + 1), 255) << c.key;
        host->key(0, c.key, false, 0);
        pump();
        EXPECT_EQ(kq_keyboard_getkey(c.left), 0) << c.key;
        EXPECT_EQ(kq_keyboard_getkey(c.left + 1), 0) << c.key;
    }
    // Releasing the right Shift while the left one is held keeps the pair down.
    host->key(0, key_lshift, true, kq_drivermod_shift);
    host->key(0, key_rshift, true, kq_drivermod_shift);
    // The release still carries the Shift bit, since the left key is down. An update by key alone
    // would clear the shared entry here.
    host->key(0, key_rshift, false, kq_drivermod_shift);
    pump();
    EXPECT_EQ(kq_keyboard_getkey(kq_keyboard_virtualkeyrightshift), 255);
}

// Cut down to a byte, 256 + key_a would be 4, the code of key_a itself. That entry is set to 255
// beforehand, so a release wrongly applied to it would show as a change.
TEST_F(PumpTest, host_key_codes_from_256_change_no_entry)
{
    kq_keyboard_settablevalue(key_a, 255);
    std::vector<uint8_t> before(kq_keyboard_gettable(), kq_keyboard_gettable() + kq_keyboard_tablesize);
    for (int code : {256 + key_a, 300, 511, -1}) {
        host->key(0, code, true);
        host->key(0, code, false);
    }
    pump();
    std::vector<uint8_t> after(kq_keyboard_gettable(), kq_keyboard_gettable() + kq_keyboard_tablesize);
    EXPECT_EQ(after, before);
    EXPECT_EQ(kq_driver_inkey(), 0);
}

// A toggle clears the Alt entry in the key table, and the shortcut looks at that entry rather than
// at the modifier bits of the Return event. Steps two and three still send the alt bit with
// Return, yet the mode stays at 1 because Alt was not pressed again. Return is delivered as a
// typed 13 whether it toggled or not.
TEST_F(PumpTest, alt_return_toggles_full_screen_once_per_alt_press)
{
    struct step {
        bool altdown;  // Alt pressed anew before Return
        int fullscreen;
    } steps[] = {{true, 1}, {false, 1}, {false, 1}, {true, 0}, {true, 1}};
    int n = 0;
    for (const step &s : steps) {
        if (s.altdown) {
            // The release comes first so that the next event is a new press, even though the
            // earlier step never let go of Alt.
            host->key(0, key_lalt, false, 0);
            host->key(0, key_lalt, true, alt);
        }
        host->key(0, key_return, true, alt);
        host->key(0, key_return, false, alt);
        pump();
        EXPECT_EQ(kq_driver_extgetint(kq_driverext_fullscreen), s.fullscreen) << "step " << n;
        EXPECT_EQ(kq_driver_inkey(), 13) << "step " << n;
        EXPECT_EQ(kq_keyboard_getkey(kq_keyboard_virtualkeyleftalt), 0) << "step " << n;
        n++;
    }
    // Keypad Enter is no shortcut.
    host->key(0, key_lalt, true, alt);
    host->key(0, key_kpenter, true, alt);
    pump();
    // Full screen is still on from the last step, and Alt reads 255 because no shortcut used it
    // up.
    EXPECT_EQ(kq_driver_extgetint(kq_driverext_fullscreen), 1);
    EXPECT_EQ(kq_keyboard_getkey(kq_keyboard_virtualkeyleftalt), 255);
}

// The capture counts the exit request instead of ending the test process, so the pump returns and
// the loop can go on to the next row.
TEST_F(PumpTest, gui_q_window_close_and_quit_end_the_process)
{
    struct kase {
        const char *name;
        // 0 stands for no key and for no window event.
        int key, event;
        uint32_t mods;
        int exits;
    } cases[] = {
        {"gui q", key_q, 0, gui, 1},
        {"q alone", key_q, 0, 0, 0},
        {"gui w", key_a + 22, 0, gui, 0},
        {"close", 0, kq_driverevent_close, 0, 1},
        {"quit", 0, kq_driverevent_quit, 0, 1},
    };
    for (const kase &c : cases) {
        capture.exits = 0;
        if (c.mods != 0)
            host->key(0, key_lgui, true, c.mods);
        if (c.key != 0)
            host->key(0, c.key, true, c.mods);
        if (c.event != 0)
            host->windowevent(0, c.event);
        pump();
        EXPECT_EQ(capture.exits, c.exits) << c.name;
        // Where no exit is expected the status is compared with itself, so the check for status 0
        // applies to the ending rows only.
        EXPECT_EQ(capture.exitstatus, c.exits != 0 ? 0 : capture.exitstatus) << c.name;
        // The keys are released and pumped out; otherwise gui would still be held when the row for
        // q alone runs.
        host->key(0, key_lgui, false, 0);
        if (c.key != 0)
            host->key(0, c.key, false, 0);
        pump();
    }
}

// Both shortcuts must leave full screen, mark the screen inactive, drop the held button and type
// nothing. Events that arrive while minimised show up only after the restore.
TEST_F(PumpTest, gui_m_minimises_and_the_mice_rest_until_restore)
{
    for (int key : {key_m, key_h}) {
        host->pointer(0, 100, 100);
        host->button(0, 1, true);
        pump();
        ASSERT_EQ(mouse(0).left, 1);
        ptr_tdriver.fullscreen = 1;
        host->key(0, key_lgui, true, gui);
        host->key(0, key, true, gui);
        pump();
        // The host counts across both passes, so the count is 1 after key_m and 2 after key_h.
        EXPECT_EQ(host->minimized, key == key_m ? 1 : 2);
        EXPECT_EQ(ptr_tdriver.fullscreen, 0);
        EXPECT_EQ(ptr_tdriver.screenactive, 0);
        EXPECT_EQ(ptr_tdriver.leftbutton, 0);
        EXPECT_EQ(kq_driver_inkey(), 0);
        host->key(0, key_lgui, false, 0);
        host->key(0, key, false, 0);
        host->pointer(0, 300, 200);
        host->button(0, 3, true);
        pump();
        EXPECT_EQ(mouse(0), (mousestate{100, 100, 0, 0, 0, 0, 0, 0})) << "minimised: no movement, no button";
        // After the restore the movement is taken from the last position read: 300 - 100 = 200
        // across and 200 - 100 = 100 down. The right button reads 1 because this is the first pump
        // to see it pressed.
        host->windowevent(0, kq_driverevent_restored);
        pump();
        EXPECT_EQ(ptr_tdriver.screenactive, 1);
        EXPECT_EQ(mouse(0), (mousestate{300, 200, 200, 100, 0, 0, 0, 1})) << "restored";
        // Both buttons go up so that the next pass sees button 1 as a new press, value 1, and not
        // as held, value 2.
        host->button(0, 3, false);
        host->button(0, 1, false);
        pump();
    }
}

// A frame lasts 20 ms here, so the push is 20 / 4 = 5 points beyond the edge. Coming from x 320
// the first movement is -5 - 320 = -325; the position is then clamped to 0 and each further pump
// moves by -5.
TEST_F(PumpTest, pointer_left_of_the_window_pushes_out_by_a_quarter_frame)
{
    host->pointer(0, 320, 240);
    pump();
    host->pointer(0, -10, 240);
    const int wantdx[] = {-325, -5, -5, -5};
    for (int dx : wantdx) {
        pump();
        EXPECT_EQ(kq_driver_gettimer(), 20);
        EXPECT_EQ(mouse(0), (mousestate{0, 240, dx, 0, 0, 0, 0, 0}));
    }
    // Below the view: H + t against the clamped 479.
    host->pointer(0, 100, 500);
    // This pump settles x at 100 and y at 479. With 40 ms the push grows to 10, so the next one
    // measures 480 + 10 against 479, a movement of 11.
    pump();
    host->framems = 40;
    pump();
    EXPECT_EQ(mouse(0), (mousestate{100, 479, 0, 490 - 479, 0, 0, 0, 0}));
}

// A pointer position is scaled by mode size over window size and cut to a whole pixel: 101 * 640 /
// 1280 is 50.5 and gives 50, and 1279 gives 639, the last column.
TEST_F(PumpTest, window_points_scale_to_the_mode)
{
    host->setwindow(1280, 960);
    struct { int px, py, x, y; } cases[] = {
        {0, 0, 0, 0}, {100, 200, 50, 100}, {101, 201, 50, 100}, {1279, 959, 639, 479}, {640, 480, 320, 240}};
    for (auto c : cases) {
        host->pointer(0, c.px, c.py);
        pump();
        EXPECT_EQ(kq_mouse_getposx(0), c.x) << c.px;
        EXPECT_EQ(kq_mouse_getposy(0), c.y) << c.py;
        EXPECT_EQ(ptr_tdriver.lastpointerx, c.x);
        EXPECT_EQ(ptr_tdriver.lastpointery, c.y);
    }
    EXPECT_EQ(kq_driver_screengetsizex(), 1280);
    EXPECT_EQ(kq_driver_screengetsizey(), 960);
    // Once the window is gone the content size falls back to the size of the mode.
    host->nowindow();
    EXPECT_EQ(kq_driver_screengetsizex(), 640);
    EXPECT_EQ(kq_driver_screengetsizey(), 480);
}

// The first pass has an active screen in console mode, the second an OpenGL mode with an inactive
// screen. Either condition alone must stop the reading of the mouse.
TEST_F(PumpTest, console_mode_and_inactive_screen_read_no_movement_or_button)
{
    for (int console : {1, 0}) {
        mode(640, 480, console != 0 ? kq_screendriver_console : kq_screendriver_opengl1);
        ptr_tdriver.screenactive = console != 0 ? 1 : 0;
        // Values other than zero are put in first, so the check proves that the pump clears them
        // for each device and does not merely leave them alone.
        for (int i = 0; i < kq_mouse_nbdevice; i++) {
            kq_mouse_setdeltax(i, 3);
            kq_mouse_setdeltay(i, 4);
            kq_mouse_setdeltaz(i, 5);
            kq_mouse_setleftbutton(i, 2);
            kq_mouse_setmiddlebutton(i, 2);
            kq_mouse_setrightbutton(i, 2);
        }
        ptr_tjoystick[0].buttons[0] = 1;
        host->pointer(0, 200, 100);
        host->button(0, 1, true);
        host->wheel(0, 1);
        pump();
        for (int i = 0; i < kq_mouse_nbdevice; i++) {
            mousestate m = mouse(i);
            // The positions are replaced by zeros on this side, which limits the comparison to
            // movement and buttons.
            EXPECT_EQ((mousestate{0, 0, m.dx, m.dy, m.dz, m.left, m.middle, m.right}),
                      (mousestate{0, 0, 0, 0, 0, 0, 0, 0}))
                << "mouse " << i << " console " << console;
        }
        host->button(0, 1, false);
        pump();
    }
}

// Steps within a frame add up, 1 + 1 = 2, and a pump without steps goes back to 0. The second pass
// repeats this in game-input mode, where pointer movement is read in a different way.
TEST_F(PumpTest, wheel_steps_are_movement_z_for_one_pump)
{
    for (int game : {0, 1}) {
        if (game != 0)
            kq_keyboard_install();
        host->wheel(0, 1);
        host->wheel(0, 1);
        pump();
        EXPECT_EQ(kq_mouse_getdeltaz(0), 2) << game;
        host->wheel(0, -3);
        pump();
        EXPECT_EQ(kq_mouse_getdeltaz(0), -3) << game;
        pump();
        EXPECT_EQ(kq_mouse_getdeltaz(0), 0) << game;
    }
}

// Host buttons 1, 2 and 3 are left, middle and right, and 4 counts as middle too. A button reads 1
// in the pump that sees it go down and 2 in the next one.
TEST_F(PumpTest, buttons_press_then_hold_and_joystick_stands_in)
{
    struct step {
        int button;  // host button pressed (+) or released (-), 0 none
        int joy0, joy1;
        int left, middle, right;
    } steps[] = {
        {+1, 0, 0, 1, 0, 0}, {0, 0, 0, 2, 0, 0}, {-1, 0, 0, 0, 0, 0},
        {+3, 0, 0, 0, 0, 1}, {0, 0, 0, 0, 0, 2}, {-3, 0, 0, 0, 0, 0},
        {+2, 0, 0, 0, 1, 0}, {0, 0, 0, 0, 2, 0}, {-2, 0, 0, 0, 0, 0},
        {+4, 0, 0, 0, 1, 0}, {-4, 0, 0, 0, 0, 0},
        // The joystick's button stands in, then the emulation presses it again.
        {0, 1, 0, 2, 0, 0}, {0, 0, 0, 0, 0, 0}, {0, 0, 1, 0, 0, 2},
    };
    int n = 0;
    for (const step &s : steps) {
        if (s.button != 0)
            host->button(0, s.button > 0 ? s.button : -s.button, s.button > 0);
        // The test writes the joystick state itself before the pump. Button 0 stands in for the
        // left mouse button and button 1 for the right one.
        ptr_tjoystick[0].buttons[0] = s.joy0;
        ptr_tjoystick[0].buttons[1] = s.joy1;
        pump();
        mousestate m = mouse(0);
        EXPECT_EQ(m.left, s.left) << "step " << n;
        EXPECT_EQ(m.middle, s.middle) << "step " << n;
        EXPECT_EQ(m.right, s.right) << "step " << n;
        n++;
    }
    // In game-input mode the joystick does not stand in.
    kq_keyboard_install();
    ptr_tjoystick[0].buttons[0] = 2;
    pump();
    EXPECT_EQ(mouse(0).left, 0);
}

// Installing the keyboard hides the cursor and turns on the host's relative mode. The movement 7,
// -3 is added to the position 100, 100 and is used up by one pump; the pointer is not warped.
TEST_F(PumpTest, game_input_reads_relative_movement_without_cursor)
{
    host->pointer(0, 100, 100);
    pump();
    kq_keyboard_install();
    EXPECT_EQ(host->cursorshown, 0);
    EXPECT_EQ(host->relativemode, 1);
    host->relative(0, 7, -3);
    pump();
    EXPECT_EQ(mouse(0), (mousestate{107, 97, 7, -3, 0, 0, 0, 0}));
    pump();
    EXPECT_EQ(mouse(0), (mousestate{107, 97, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(host->warps, 0);
    kq_keyboard_uninstall();
    EXPECT_EQ(host->cursorshown, 1);
    EXPECT_EQ(host->relativemode, 0);

    // In full screen the cursor is hidden already and stays so.
    ptr_tdriver.fullscreen = 1;
    // The flag was set directly, without a switch on the host, so the test has to hide the cursor
    // itself.
    host->cursorshown = 0;
    kq_keyboard_install();
    kq_keyboard_uninstall();
    EXPECT_EQ(host->cursorshown, 0);
}

TEST_F(PumpTest, driver_start_shows_the_cursor_and_stop_leaves_relative_mode)
{
    host->cursorshown = 0;
    kq_driver_stopdriver();
    kq_driver_startdriver(nullptr);
    EXPECT_EQ(host->cursorshown, 1);
    kq_keyboard_install();
    EXPECT_EQ(host->relativemode, 1);
    kq_driver_stopdriver();
    EXPECT_EQ(host->relativemode, 0);
    EXPECT_EQ(host->cursorshown, 1);
    // TearDown stops the driver once more and so needs a running one.
    kq_driver_startdriver(nullptr);
}

// Movement is the distance from the centre of the 640 x 480 mode: 330 - 320 = 10 and 235 - 240 =
// -5, added to the last position 100, 100. The warp puts the pointer back at the centre, so the
// same offset is not counted again in the next pump.
TEST_F(PumpTest, full_screen_reads_movement_from_the_centre_and_warps_back)
{
    host->pointer(0, 100, 100);
    pump();
    ptr_tdriver.fullscreen = 1;
    host->pointer(0, 330, 235);
    pump();
    EXPECT_EQ(mouse(0), (mousestate{110, 95, 10, -5, 0, 0, 0, 0}));
    EXPECT_EQ(host->warps, 1);
    EXPECT_EQ(host->warpx, 320);
    EXPECT_EQ(host->warpy, 240);
    pump(); // at the centre: no movement, no warp
    EXPECT_EQ(mouse(0), (mousestate{110, 95, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(host->warps, 1);
}

// The reported time is kept between 7 and 2000 ms. A frame that is too short is waited out, so the
// scripted clock itself moves by 7; a long one is only capped in the report, and the clock still
// moves by the full 2500.
TEST_F(PumpTest, frame_time_follows_the_scripted_clock)
{
    pump();
    EXPECT_EQ(kq_driver_gettimer(), 2000); // the first pump after start
    struct { int advance, want; } cases[] = {{20, 20}, {7, 7}, {3, 7}, {0, 7}, {2500, 2000}, {16, 16}};
    for (auto c : cases) {
        uint32_t before = host->now;
        host->frame(0).advance = c.advance;
        pump();
        EXPECT_EQ(kq_driver_gettimer(), c.want) << c.advance;
        EXPECT_EQ(host->now - before, static_cast<uint32_t>(c.advance < 7 ? 7 : c.advance)) << c.advance;
    }
}

namespace {

// The host allows two frames, so the third pump records a test failure and throws. The exception
// is what gets a pump loop out; the count shows that the refused frame was not begun.
void pump_past_the_cap()
{
    kq_ttestcapture capture;
    kq_testhost host(capture, 2);
    int caught = 0;
    for (int i = 0; i < 3; i++) {
        try {
            kq_driver_readinput();
        } catch (const kq_ttesthostcap &) {
            caught++;
        }
    }
    EXPECT_EQ(caught, 1);
    EXPECT_EQ(host.framesbegun, 2);
}

} // namespace

// The macro demands exactly one failure with this text. If a check inside the helper failed too,
// there would be two and the test would fail.
TEST(kq_driverpump, frame_cap_fails_instead_of_hanging)
{
    EXPECT_NONFATAL_FAILURE(pump_past_the_cap(), "scripted host: frame cap 2 passed");
}
