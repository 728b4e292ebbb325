/*
 * Checks the cursor module on a scripted host: key presses, mouse readings and frame times go in,
 * and cursor positions, flags, picture holder counts and pixels come out. Each test installs the
 * cursors itself, pumps a frame, calls manage to move the current cursor, and calls display to
 * draw it. Bitmap cursors live in screen pixels and are compared against a known 16-bit buffer.
 * Material cursors live in a 256 unit square, look their picture up in an installed level, and are
 * drawn through the 3D pipeline. Module state is global, so the fixtures tear it down after each
 * test.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "kq_testworld3d.h"
#include "kq_base.h"
#include "kq_bitmap.h"
#include "kq_cursor.h"
#include "kq_drawmode.h"
#include "kq_driver.h"
#include "kq_joystick.h"
#include "kq_keyboard.h"
#include "kq_material3d.h"
#include "kq_math.h"
#include "kq_mouse.h"
#include "kq_screen.h"
#include "kq_stream.h"
#include "kq_testgolden3d.h"
#include "kq_testwinbox.h"
#include "kq_thread.h"
#include "kq_world3d.h"
#include "kq_testhost.h"
#include "kq_xarray.h"
#include "kq_obj3d.h"
#include "kq_scn3d.h"

namespace {

// The expected values follow from this size: the centre is 320, 240 and the last pixel is 639,
// 479.
constexpr int screenw = 640;
constexpr int screenh = 480;
// Host key codes of the arrows.
constexpr int key_right = 79, key_left = 80, key_down = 81, key_up = 82;

// Equality is exact, so expected positions must be values a float holds exactly, such as 32.5 or
// -3.25.
struct kq_tpos {
    float x, y;
    bool operator==(const kq_tpos &) const = default;
};

// GoogleTest finds this by argument lookup and uses it to print both sides of a failed comparison.
void PrintTo(const kq_tpos &p, std::ostream *os)
{
    *os << "(" << p.x << ", " << p.y << ")";
}

kq_tpos pos(int i)
{
    return {kq_cursor_getposx(i), kq_cursor_getposy(i)};
}

// A started driver in a 640 x 480 console mode on the scripted host, the
// frame timer already past its first (longest) frame.
class kq_cursortest : public ::testing::Test {
protected:
    // Declared before the host, which is built on it, so that it is destroyed after the host.
    kq_ttestcapture capture;
    std::unique_ptr<kq_testhost> host;
    std::vector<uint16_t> pattern;

    void SetUp() override
    {
        host = std::make_unique<kq_testhost>(capture, 400);
        kq_driver_setexternplugin(kq_driver_start(nullptr, 4 * 1024 * 1024, nullptr));
        kq_stream_install(); // the levels' worlds build scenes
        kq_screen_setmode(screenw, screenh, 16, -1, "console");
        ASSERT_EQ(kq_screen_getsizex(), screenw);
        ASSERT_NE(kq_screen_getbuffer(), nullptr);
        kq_mouse_install();
        kq_mouse_resetclipping();
        // The joystick state is global, so a stick value left by an earlier test would move this
        // test's cursor.
        std::memset(ptr_tjoystick, 0, sizeof ptr_tjoystick);
        kq_driver_readinput(); // the first frame after start counts 2000 ms
        frame(20);
        // The product wraps at 32 bits and its upper half is kept: pixel 0 gets 0, pixel 1 gets
        // 40503. Neighbours differ, so a draw in the wrong place shows up in a comparison.
        for (int i = 0; i < screenw * screenh; i++)
            kq_screen_getbuffer()[i] = static_cast<uint16_t>(i * 2654435761u >> 16);
        // Taken before a test draws, since restore() and the "nothing was drawn" checks both rely
        // on it.
        pattern = buffer();
    }
    // Runs in reverse of SetUp. A test that never installed the cursors may come here too, because
    // uninstalling them is then a no-op.
    void TearDown() override
    {
        kq_cursor_uninstall();
        kq_mouse_uninstall();
        std::memset(ptr_tjoystick, 0, sizeof ptr_tjoystick);
        kq_stream_uninstall();
        kq_driver_stop(kq_driver_getexternplugin());
        host.reset();
        // One test writes zero sizes into this global, so it is reset whole rather than left for
        // the next test.
        ptr_tscreenbase = kq_tscreenbase{};
    }
    // One input pump of ms milliseconds.
    void frame(int ms)
    {
        host->framems = ms;
        kq_driver_readinput();
        // A failed ASSERT leaves only this helper and not the calling test, which goes on with the
        // wrong frame time but is still marked as failed.
        ASSERT_EQ(kq_driver_gettimer(), ms);
    }
    // Returns a copy, so a result can be kept while the screen is restored and drawn again.
    std::vector<uint16_t> buffer() const
    {
        return {kq_screen_getbuffer(), kq_screen_getbuffer() + screenw * screenh};
    }
    // The factor 2 turns the count of 16-bit pixels into bytes.
    void restore() { std::memcpy(kq_screen_getbuffer(), pattern.data(), pattern.size() * 2); }
    // A 32-bit picture with a varied alpha, released by the test.
    static kq_tbitmap *picture(int w, int h)
    {
        kq_tbitmap *b = kq_bitmap_create("pointer", w, h, 32);
        // The cast keeps the low 8 bits. As 37 is odd, the bytes run through all 256 values before
        // repeating, and a given byte of a 4-byte pixel takes 64 different values.
        for (int i = 0; i < b->size; i++)
            b->picture[i] = static_cast<uint8_t>(i * 37 + 11);
        return b;
    }
    // A cursor cell without a bitmap, as a level's material cursor is stored.
    static void insertmaterial(float x, float y)
    {
        // Only the position is written here. Going round kq_cursor_insert lets a test have such a
        // cursor with no level installed.
        auto *c = static_cast<kq_tcursor *>(kq_xarray_insertcellend(ptr_tglobalcursor->cursors));
        c->posx = x;
        c->posy = y;
    }
};

} // namespace

TEST_F(kq_cursortest, before_install_every_call_does_nothing_and_reads_zero)
{
    ASSERT_EQ(ptr_tglobalcursor, nullptr);
    kq_tbitmap *b = picture(4, 4);
    kq_cursor_insert(b, "", 4, 4, 0, 0, 0);
    kq_cursor_enable();
    kq_cursor_enabledisplay();
    kq_cursor_enablecontrolmode(-1);
    kq_cursor_setpos(0, 5, 5);
    kq_cursor_manage();
    kq_cursor_display();
    kq_cursor_free();
    kq_cursor_uninstall();
    // Starting at 7 shows that the call really writes zeros, rather than leaving the arguments
    // alone.
    float x = 7, y = 7, z = 7;
    kq_cursor_getpos3d(0, &x, &y, &z);
    int reads[] = {kq_cursor_isenabled(), kq_cursor_isdisplayenabled(), kq_cursor_iscontrolmodeenabled(-1),
                   kq_cursor_getnbcursor(), kq_cursor_getcurrent(), kq_cursor_setcurrent(3)};
    for (int r : reads)
        EXPECT_EQ(r, 0);
    EXPECT_EQ(pos(0), (kq_tpos{0, 0}));
    EXPECT_EQ((kq_tpos{x, y}), (kq_tpos{0, 0}));
    EXPECT_EQ(z, 0.0f);
    EXPECT_EQ(ptr_tglobalcursor, nullptr);
    // A count of 0 means a single holder. The refused insert took no hold on the picture, so the
    // test must free it itself.
    EXPECT_EQ(kq_bitmap_getref(b), 0);
    EXPECT_TRUE(buffer() == pattern);
    kq_bitmap_free(b);
}

TEST_F(kq_cursortest, install_state_and_a_second_install_releases_the_first)
{
    kq_cursor_install();
    // 5 is 1 + 4: bit 1 is the enabled flag and bit 4 the mouse mode. The display bit is clear, so
    // a new cursor stays hidden until display is enabled.
    EXPECT_EQ(ptr_tglobalcursor->flags, 5);
    EXPECT_EQ(kq_cursor_isenabled(), 1);
    EXPECT_EQ(kq_cursor_isdisplayenabled(), 0);
    // One set bit of the mask is enough: 4 | 8 gives 1 although 8 is clear, while 8 | 32 gives 0
    // because both are.
    struct { int mask, want; } modes[] = {{4, 1}, {8, 0}, {16, 0}, {32, 0}, {8 | 32, 0}, {4 | 8, 1}, {1, 1}, {2, 0}};
    for (auto m : modes)
        EXPECT_EQ(kq_cursor_iscontrolmodeenabled(m.mask), m.want) << m.mask;
    EXPECT_EQ(kq_cursor_getnbcursor(), 0);
    EXPECT_EQ(kq_cursor_getcurrent(), 0);
    // With an empty list the current index 0 names no cell, and both calls must cope with that.
    kq_cursor_manage();
    kq_cursor_display();

    // The picture with a holder of the test's own beside the one handed over.
    kq_tbitmap *b = kq_bitmap_addref(picture(8, 8));
    kq_cursor_insert(b, "", 8, 8, 0, 0, 0);
    kq_cursor_install();
    // The count was 1 with two holders. The second install released the cursor's hold, leaving the
    // test's own, which the last line frees.
    EXPECT_EQ(kq_bitmap_getref(b), 0);
    EXPECT_EQ(kq_cursor_getnbcursor(), 0);
    EXPECT_EQ(ptr_tglobalcursor->flags, 5);
    kq_bitmap_free(b);
}

TEST_F(kq_cursortest, inserted_cursors_start_at_the_screen_centre)
{
    kq_cursor_install();
    kq_tbitmap *b = picture(16, 12);
    // With a bitmap given, the name is not looked up and the material index stays 0.
    kq_cursor_insert(b, "ignored", 32.5f, 24, 3.25f, -2, kq_drawmode_blend);
    // No level: a material cursor is not inserted.
    kq_cursor_insert(nullptr, "sky", 16, 16, 8, 8, 0);
    ASSERT_EQ(kq_cursor_getnbcursor(), 1);
    const kq_tcursor *c = static_cast<kq_tcursor *>(kq_xarray_getcell(ptr_tglobalcursor->cursors, 0, 0));
    EXPECT_EQ(c->bitmap, b);
    EXPECT_EQ(c->materialindex, 0);
    EXPECT_EQ((kq_tpos{c->sizex, c->sizey}), (kq_tpos{32.5f, 24}));
    // The hot spot is stored negated, so position plus offset is the top left corner of the
    // picture.
    EXPECT_EQ((kq_tpos{c->offsetx, c->offsety}), (kq_tpos{-3.25f, 2}));
    EXPECT_EQ(pos(0), (kq_tpos{320, 240}));
    EXPECT_EQ(c->mode, kq_drawmode_blend);
    // Bad indexes read 0 and set nothing; a bitmap cursor has no 3D point.
    for (int i : {1, -1}) {
        kq_cursor_setpos(i, 9, 9);
        EXPECT_EQ(pos(i), (kq_tpos{0, 0})) << i;
    }
    EXPECT_EQ(pos(0), (kq_tpos{320, 240}));
    for (int i : {0, 1, -1}) {
        float x = 7, y = 7, z = 7;
        kq_cursor_getpos3d(i, &x, &y, &z);
        EXPECT_TRUE(x == 0 && y == 0 && z == 0) << i;
    }
    // Unclamped.
    kq_cursor_setpos(0, -50.5f, 1e6f);
    // Setting a position stores it as given; the limits are applied later, by manage.
    EXPECT_EQ(pos(0), (kq_tpos{-50.5f, 1e6f}));
}

TEST_F(kq_cursortest, arrows_and_stick_move_by_the_frame_time_shifted)
{
    kq_cursor_install();
    kq_cursor_insert(picture(4, 4), "", 4, 4, 0, 0, 0);
    // Install turns the mouse mode on, so it is switched off to leave the keys and the stick as
    // the only sources of movement.
    kq_cursor_disablecontrolmode(kq_cursor_flagmouse);
    kq_cursor_enablecontrolmode(kq_cursor_flagkeyboard | kq_cursor_flagjoystick);
    // (t x 255) >> 12 per held key; the stick's -255 shifts arithmetically.
    struct { int hostkey, stickx, sticky, ms; kq_tpos move; } cases[] = {
        {key_right, 0, 0, 16, {0, 0}},    {key_right, 0, 0, 17, {1, 0}},   {key_right, 0, 0, 20, {1, 0}},
        {key_right, 0, 0, 33, {2, 0}},    {key_right, 0, 0, 7, {0, 0}},    {key_right, 0, 0, 2000, {124, 0}},
        {key_left, 0, 0, 20, {-1, 0}},    {key_left, 0, 0, 16, {0, 0}},    {key_down, 0, 0, 40, {0, 2}},
        {key_up, 0, 0, 40, {0, -2}},      {0, 255, 0, 20, {1, 0}},         {0, -255, 0, 20, {-2, 0}},
        {0, 0, -100, 20, {0, -1}},          {0, 0, 100, 2000, {0, 48}},      {0, -100, 0, 16, {-1, 0}},
    };
    // A held key shifts first and then applies its direction: left at 20 ms gives -(5100 >> 12) =
    // -1. The stick shifts a negative product, which rounds downwards: -5100 >> 12 = -2. That is
    // also why -100 at 16 ms still moves by -1.
    for (auto c : cases) {
        // Far enough from the edges that the largest move, 124 to the right, is not clamped.
        kq_cursor_setpos(0, 300, 200);
        if (c.hostkey != 0)
            host->key(0, c.hostkey, true);
        frame(c.ms);
        // Set after the pump, so that manage sees exactly these values.
        kq_joystick_setdeltax(0, 0, c.stickx);
        kq_joystick_setdeltay(0, 0, c.sticky);
        kq_cursor_manage();
        EXPECT_EQ(pos(0), (kq_tpos{300 + c.move.x, 200 + c.move.y})) << c.hostkey << " " << c.stickx << " "
                                                                      << c.sticky << " " << c.ms;
        if (c.hostkey != 0)
            host->key(0, c.hostkey, false);
        // Pumps the key release, so the key is no longer held when the next case starts.
        frame(20);
    }
}

TEST_F(kq_cursortest, held_right_moves_one_pixel_a_frame_at_20_ms_and_stops_at_639)
{
    kq_cursor_install();
    kq_cursor_insert(picture(4, 4), "", 4, 4, 0, 0, 0);
    kq_cursor_enablecontrolmode(kq_cursor_flagkeyboard);
    host->key(0, key_right, true);
    // 16 x 255 = 4080 is below 4096, so each frame moves by 0. The remainder is not carried over,
    // and five such frames still add up to nothing.
    for (int i = 0; i < 5; i++) {
        frame(16);
        kq_cursor_manage();
    }
    EXPECT_EQ(pos(0), (kq_tpos{320, 240}));
    for (int i = 1; i <= 5; i++) {
        frame(20);
        kq_cursor_manage();
        EXPECT_EQ(pos(0), (kq_tpos{320.0f + i, 240})) << i;
    }
    // The first frame reaches 639; the other two would pass it and are held there.
    kq_cursor_setpos(0, 638, 240);
    for (int i = 0; i < 3; i++) {
        frame(20);
        kq_cursor_manage();
    }
    EXPECT_EQ(pos(0), (kq_tpos{639, 240}));
}

TEST_F(kq_cursortest, clamps_of_bitmap_and_material_cursors)
{
    kq_cursor_install();
    kq_cursor_insert(picture(4, 4), "", 4, 4, 0, 0, 0);
    insertmaterial(128, 128);
    kq_cursor_disablecontrolmode(kq_cursor_flagmouse);
    struct { int index; kq_tpos set, want; } cases[] = {
        {0, {700, 500}, {639, 479}},       {0, {640, 480}, {639, 479}},   {0, {639.5f, 479.5f}, {639.5f, 479.5f}},
        {0, {-0.5f, -300}, {0, 0}},        {0, {0, 0}, {0, 0}},           {1, {256, 256}, {256, 256}},
        {1, {256.5f, 300}, {256, 256}},    {1, {-1, 639}, {0, 256}},      {1, {255.5f, 0.25f}, {255.5f, 0.25f}},
    };
    // On screen, a value is pulled back only once it reaches the size: 639.5 stays, 640 becomes
    // 639. In the 256 unit square the upper limit itself is allowed: 256 stays, 256.5 becomes 256.
    for (auto c : cases) {
        // Manage works on the current cursor, so the one under test has to be selected first.
        kq_cursor_setcurrent(c.index);
        kq_cursor_setpos(c.index, c.set.x, c.set.y);
        kq_cursor_manage();
        EXPECT_EQ(pos(c.index), c.want) << c.index << " " << c.set.x << " " << c.set.y;
    }
}

TEST_F(kq_cursortest, mouse_movement_adds_and_the_absolute_mode_overrides)
{
    kq_cursor_install();
    kq_cursor_insert(picture(4, 4), "", 4, 4, 0, 0, 0);
    insertmaterial(10, 10);
    struct { int index, flags, hostkey, dx, dy, mx, my; kq_tpos want; } cases[] = {
        {0, 1 | 4, 0, 7, -3, 0, 0, {327, 237}},
        {0, 1 | 4 | 8, key_right, 7, -3, 0, 0, {328, 237}},
        {0, 1 | 4 | 8 | 32, key_right, 7, -3, 100, 50, {100, 50}},
        {0, 1 | 32, 0, 0, 0, 639, 479, {639, 479}},
        {1, 1 | 32, 0, 0, 0, 320, 240, {128, 128}},
        {1, 1 | 32, 0, 0, 0, 639, 479, {255, 255}},
        {1, 1 | 32, 0, 0, 0, 3, 2, {1, 1}},
        {1, 1 | 4, 0, 200, -20, 0, 0, {210, 0}},
        // Disabled: nothing moves.
        {0, 4 | 8, key_right, 7, -3, 0, 0, {320, 240}},
    };
    // Relative sources add up: 320 + 7 from the mouse + 1 from the key = 328. The absolute mode
    // replaces that sum with the mouse position. For a material cursor it is scaled and truncated:
    // 639 x 256 / 640 = 255.6 gives 255, and 3 x 256 / 640 = 1.2 gives 1.
    for (auto c : cases) {
        kq_cursor_setpos(0, 320, 240);
        kq_cursor_setpos(1, 10, 10);
        // Written directly so that exactly the bits of the case are set, with none left from
        // install or the case before.
        ptr_tglobalcursor->flags = c.flags;
        kq_cursor_setcurrent(c.index);
        if (c.hostkey != 0)
            host->key(0, c.hostkey, true);
        frame(20);
        // The console pump clears the mice: the readings are set after it.
        kq_mouse_setdeltax(0, c.dx);
        kq_mouse_setdeltay(0, c.dy);
        kq_mouse_setposx(0, c.mx);
        kq_mouse_setposy(0, c.my);
        kq_cursor_manage();
        EXPECT_EQ(pos(c.index), c.want) << c.index << " " << c.flags;
        if (c.hostkey != 0)
            host->key(0, c.hostkey, false);
        frame(20);
    }
}

TEST_F(kq_cursortest, a_screen_without_width_leaves_a_material_cursor_where_it_was)
{
    kq_cursor_install();
    insertmaterial(40, 50);
    ptr_tglobalcursor->flags = kq_cursor_flagenabled | kq_cursor_flagabsolute;
    kq_mouse_setposx(0, 320);
    kq_mouse_setposy(0, 240);
    // The width divides the mouse position in the mapping, so at 0 the x step is skipped and 40
    // stays. The height is still valid: 240 x 256 / 480 = 128.
    ptr_tscreenbase.currentmode.sizex = 0;
    kq_cursor_manage();
    EXPECT_EQ(pos(0), (kq_tpos{40, 128}));
    // Now y is skipped as well; its 128 is left over from the call before.
    ptr_tscreenbase.currentmode.sizey = 0;
    kq_cursor_manage();
    EXPECT_EQ(pos(0), (kq_tpos{40, 128}));
}

TEST_F(kq_cursortest, setcurrent_clamps_into_the_list)
{
    kq_cursor_install();
    struct { int index, want; } none[] = {{5, 0}, {-3, 0}, {0, 0}};
    for (auto c : none) {
        EXPECT_EQ(kq_cursor_setcurrent(c.index), c.want) << c.index;
        EXPECT_EQ(kq_cursor_getcurrent(), c.want) << c.index;
    }
    for (int i = 0; i < 3; i++)
        kq_cursor_insert(picture(2, 2), "", 2, 2, 0, 0, 0);
    // The return value is the index actually kept. The smallest int is written as a subtraction
    // because its magnitude does not fit in an int.
    struct { int index, want; } three[] = {{5, 2}, {3, 2}, {1, 1}, {-1, 0}, {-0x7fffffff - 1, 0}, {2, 2}};
    for (auto c : three) {
        EXPECT_EQ(kq_cursor_setcurrent(c.index), c.want) << c.index;
        EXPECT_EQ(kq_cursor_getcurrent(), c.want) << c.index;
    }
    // Inserting leaves the current index.
    kq_cursor_insert(picture(2, 2), "", 2, 2, 0, 0, 0);
    EXPECT_EQ(kq_cursor_getcurrent(), 2);
}

TEST_F(kq_cursortest, display_is_the_zoom_blit_of_the_truncated_rectangle)
{
    kq_cursor_install();
    kq_cursor_enabledisplay();
    kq_tbitmap *b = picture(16, 12);
    kq_cursor_insert(b, "", 16, 12, 0, 0, 0);
    struct { kq_tpos at, size, hot; int mode; int x, y, w, h; } cases[] = {
        {{100, 80}, {16, 12}, {0, 0}, kq_drawmode_copy, 100, 80, 16, 12},
        {{10.7f, 20.2f}, {33.9f, 7.5f}, {3.2f, 0.5f}, kq_drawmode_blend, 7, 19, 33, 7},
        {{1.5f, 1}, {20, 20}, {4, 3.5f}, kq_drawmode_blend, -2, -2, 20, 20},
        {{639, 479}, {64, 48}, {-1, -1}, kq_drawmode_copy, 640, 480, 64, 48},
        {{630, 470}, {64, 48}, {0, 0}, kq_drawmode_add, 630, 470, 64, 48},
        // Beyond 32 bits the values truncate as the hardware does: nothing shows.
        {{3e9f, -3e9f}, {16, 12}, {0, 0}, kq_drawmode_copy, INT32_MIN, INT32_MIN, 16, 12},
        {{100, 80}, {3e9f, 12}, {0, 0}, kq_drawmode_copy, 100, 80, INT32_MIN, 12},
    };
    auto *c = static_cast<kq_tcursor *>(kq_xarray_getcell(ptr_tglobalcursor->cursors, 0, 0));
    // The corner is position minus hot spot, cut towards zero: 10.7 - 3.2 = 7.5 gives 7, and 1.5 -
    // 4 = -2.5 gives -2, where rounding down would give -3. Sizes are cut on their own, 33.9 to
    // 33.
    for (auto k : cases) {
        c->sizex = k.size.x;
        c->sizey = k.size.y;
        // Written negated, the way insert stores a hot spot.
        c->offsetx = -k.hot.x;
        c->offsety = -k.hot.y;
        c->mode = k.mode;
        kq_cursor_setpos(0, k.at.x, k.at.y);
        // The blend and add modes mix with what is already on screen, so both draws must start
        // from the same pixels.
        restore();
        kq_cursor_display();
        std::vector<uint16_t> shown = buffer();
        restore();
        kq_screen_drawbitmapzoom(k.x, k.y, k.w, k.h, 0, 0, 16, 12, b, k.mode, 255, 255, 255, 255);
        EXPECT_TRUE(shown == buffer()) << k.at.x << " " << k.at.y;
        // Two empty draws would also compare equal, so this pins down which cases must leave the
        // screen untouched: those starting past the right edge or holding an overflowed value.
        EXPECT_EQ(shown == pattern, k.x >= screenw || k.x == INT32_MIN || k.w == INT32_MIN) << k.at.x << " " << k.at.y;
    }
    // Off while the display or the cursors are disabled.
    for (auto off : {kq_cursor_disabledisplay, kq_cursor_disable}) {
        // Both switches go on first, so that only the one turned off here can hide the cursor.
        // Otherwise the second turn would still have the display off from the first.
        kq_cursor_enable();
        kq_cursor_enabledisplay();
        kq_cursor_setpos(0, 100, 80);
        off();
        restore();
        kq_cursor_display();
        EXPECT_TRUE(buffer() == pattern);
    }
}

TEST_F(kq_cursortest, after_free_an_insert_neither_moves_nor_shows_until_the_flags_are_set)
{
    kq_cursor_install();
    kq_cursor_enabledisplay();
    kq_tbitmap *first = kq_bitmap_addref(picture(8, 8));
    kq_cursor_insert(first, "", 8, 8, 0, 0, 0);
    kq_cursor_free();
    // Free clears the enabled bit and the control modes too, unlike a second install, which sets
    // them back to 5.
    EXPECT_EQ(ptr_tglobalcursor->flags, 0);
    EXPECT_EQ(kq_cursor_getnbcursor(), 0);
    EXPECT_EQ(kq_cursor_getcurrent(), 0);
    // Free drops the cursors without releasing their pictures.
    EXPECT_EQ(kq_bitmap_getref(first), 1);
    // Two holds remain, the one handed to the cursor and the test's own, so the picture is freed
    // twice.
    kq_bitmap_free(first);
    kq_bitmap_free(first);

    kq_cursor_insert(picture(8, 8), "", 8, 8, 0, 0, 0);
    ASSERT_EQ(kq_cursor_getnbcursor(), 1);
    // Sets the keyboard bit alone. Without the enabled bit manage must still ignore the held key.
    kq_cursor_enablecontrolmode(kq_cursor_flagkeyboard);
    host->key(0, key_right, true);
    frame(40);
    kq_cursor_manage();
    kq_cursor_display();
    EXPECT_EQ(pos(0), (kq_tpos{320, 240}));
    EXPECT_TRUE(buffer() == pattern);
    kq_cursor_enable();
    kq_cursor_manage();
    // The key is still held and the frame time is still 40 ms, so this manage moves by 40 x 255 >>
    // 12 = 2.
    EXPECT_EQ(pos(0), (kq_tpos{322, 240}));
    kq_cursor_display();
    EXPECT_TRUE(buffer() == pattern);
    kq_cursor_enabledisplay();
    kq_cursor_display();
    EXPECT_FALSE(buffer() == pattern);
}

// ---- material cursors ----

namespace {

// A level whose world is one sector, a box of half size 10 at the origin,
// and holds the materials "other" and "arrow"; installed while it lives.
struct kq_tcursorlevel {
    kq_tbase *level = kq_base_new();
    // The level member is created before this body runs, so the finished world can be put into it
    // at the end.
    kq_tcursorlevel()
    {
        kq_tworld3d *w = kq_world3d_new("w");
        kq_tscn3d *s = kq_scn3d_new();
        kq_scn3d_insertobj3d(s, "sector_v", 0, 0, 0);
        kq_testworld3d_addbox(s, 0, 10.0f, 0);
        kq_obj3d_makepointer(&s->obj3d[0], s);
        s->obj3d[0].collisionid = 1;
        kq_world3d_insertsector(w, s);
        // The order fixes the material indexes that the tests expect: "other" is 0 and "arrow" is
        // 1.
        for (const char *name : {"other", "arrow"}) {
            kq_tbitmap *b = kq_bitmap_create(name, 16, 16, 32);
            // The first value is 255 only where x + y < 16, a triangle from the top left corner:
            // all of row 0, but just x = 0 in row 15. The last two values ramp up to 16 x 15 =
            // 240, so a flipped or shifted picture looks different.
            for (int y = 0; y < 16; y++)
                for (int x = 0; x < 16; x++)
                    kq_bitmap_setpixel(b, x, y, x + y < 16 ? 255 : 0, 255, 16 * x, 16 * y);
            kq_tmaterial3d *m = kq_material3d_new();
            kq_material3d_setbitmap(m, b);
            kq_world3d_insertmaterial3d(w, m);
            // The material can still be found in the world after this call; only the hold from its
            // creation is given up.
            kq_world3d_deletematerial3d(w, m);
        }
        kq_base_insertworld3d(level, w);
        ptr_tglobalbase.installedlevel = level;
    }
    ~kq_tcursorlevel()
    {
        // Cleared before the level is freed, so the global never points at a freed level.
        ptr_tglobalbase.installedlevel = nullptr;
        kq_base_free(level);
    }
};

// Gives the raw cell, for fields such as the bitmap and material index. The cursors must be
// installed.
kq_tcursor *cell(int i)
{
    return static_cast<kq_tcursor *>(kq_xarray_getcell(ptr_tglobalcursor->cursors, i, 0));
}

} // namespace

TEST_F(kq_cursortest, material_cursors_need_an_installed_level)
{
    kq_cursor_install();
    kq_cursor_insert(nullptr, "arrow", 20, 10, 4, 2, 12);
    EXPECT_EQ(kq_cursor_getnbcursor(), 0);
    {
        kq_tcursorlevel l;
        // The lookup ignores case, so this finds "arrow" at index 1.
        kq_cursor_insert(nullptr, "ARROW", 20, 10, 4, 2, 12);
        // With a level installed, an unknown or null name still adds a cursor, marked by material
        // index -1.
        kq_cursor_insert(nullptr, "missing", 8, 8, 0, 0, 3);
        kq_cursor_insert(nullptr, nullptr, 8, 8, 0, 0, 3);
        ASSERT_EQ(kq_cursor_getnbcursor(), 3);
        const kq_tcursor *c = cell(0);
        EXPECT_EQ(c->bitmap, nullptr);
        EXPECT_EQ(c->materialindex, 1);
        EXPECT_EQ((kq_tpos{c->sizex, c->sizey}), (kq_tpos{20, 10}));
        // Material offsets are measured from the centre of the picture: 20 / 2 - 4 = 6 and 10 / 2
        // - 2 = 3.
        EXPECT_EQ((kq_tpos{c->offsetx, c->offsety}), (kq_tpos{6, 3}));
        EXPECT_EQ(pos(0), (kq_tpos{128, 128}));
        EXPECT_EQ(c->mode, 12);
        EXPECT_EQ(cell(1)->materialindex, -1);
        EXPECT_EQ(cell(2)->materialindex, -1);
        EXPECT_EQ(kq_cursor_getcurrent(), 0);
        // The absolute mode maps the mouse onto the 256 units.
        ptr_tglobalcursor->flags = kq_cursor_flagenabled | kq_cursor_flagabsolute;
        kq_cursor_setpos(0, 3, 4);
        kq_mouse_setposx(0, 320);
        kq_mouse_setposy(0, 240);
        kq_cursor_manage();
        EXPECT_EQ(pos(0), (kq_tpos{128, 128}));
    }
    // The level went away with the scope, so the insert is refused again, while the three cursors
    // already listed stay.
    kq_cursor_insert(nullptr, "arrow", 20, 10, 4, 2, 12);
    EXPECT_EQ(kq_cursor_getnbcursor(), 3);
}

// The first contact of the ray under the cursor, else the point at depth 1;
// the pipeline is not installed, so the ray runs straight ahead.
TEST_F(kq_cursortest, the_point_under_a_material_cursor)
{
    kq_cursor_install();
    kq_cursor_insert(picture(4, 4), "", 4, 4, 0, 0, 0);
    kq_tcursorlevel l;
    kq_cursor_insert(nullptr, "arrow", 20, 10, 4, 2, 12);
    struct {
        const char *what;
        int index;
        float cx, cy, cz;
        int angx;
        float x, y, z;
    } cases[] = {
        {"bitmap cursor", 0, 0, 30, 0, 2048, 0, 0, 0},
        {"down onto the box", 1, 0, 30, 0, 2048, 0, 11, 0},
        {"ahead into its side", 1, 0, 0, 40, 0, 0, 0, 11},
        {"down beside it", 1, 30, 30, 0, 2048, 30, 29, 0},
        {"ahead above it", 1, 0, 20, 40, 0, 0, 20, 39},
    };
    // A hit is reported one unit short of the surface: the box ends at 10 and the point is at 11.
    // With no hit the point lies one unit along the view, so 30 looking down gives 29 and 40
    // looking ahead gives 39.
    for (const auto &c : cases) {
        kq_base_setcamerapos(l.level, c.cx, c.cy, c.cz);
        kq_base_setcameraang(l.level, c.angx, 0, 0);
        float x = 7, y = 7, z = 7;
        kq_cursor_getpos3d(c.index, &x, &y, &z);
        EXPECT_NEAR(x, c.x, 1e-3f) << c.what;
        EXPECT_NEAR(y, c.y, 1e-3f) << c.what;
        EXPECT_NEAR(z, c.z, 1e-3f) << c.what;
    }
    // With the pipeline's view an off-centre cursor's virtual position is
    // scaled to screen pixels (x 640 / 256, y 480 / 256) before the ray.
    kq_thread_forcenbcore(1);
    kq_thread_install();
    kq_eng3d_install(0, 200);
    kq_base_setcamerapos(l.level, 0, 50, 40);
    kq_base_setcameraang(l.level, 0, 0, 0);
    kq_cursor_setpos(1, 192, 64);
    float x = 7, y = 7, z = 7;
    kq_cursor_getpos3d(1, &x, &y, &z);
    // The cursor at 192, 64 becomes 192 x 640 / 256 = 480 and 64 x 480 / 256 = 120, at depth 1.
    float wx = 480, wy = 120, wz = 1;
    kq_math_invertcamera2d(0, 50, 40, 0, 0, 0, &wx, &wy, &wz);
    // A ray running straight ahead from this camera would keep x at 0, so this shows that the
    // pipeline's view was really used.
    EXPECT_NE(wx, 0.0f);
    EXPECT_EQ(x, wx);
    EXPECT_EQ(y, wy);
    EXPECT_EQ(z, wz);
    kq_eng3d_uninstall();
    kq_thread_uninstall();
    kq_thread_forcenbcore(0);
}

namespace {

// A material cursor drawn through the pipeline under the null present on a
// 64 x 48 screen.
class kq_cursorgolden : public kq_testgolden3d {
protected:
    // The screen is made small before the cursors are installed, on top of the base fixture's own
    // setup.
    void SetUp() override
    {
        kq_testgolden3d::SetUp();
        smallscreen();
        kq_cursor_install();
    }
    void TearDown() override
    {
        kq_cursor_uninstall();
        kq_testgolden3d::TearDown();
    }
};

} // namespace

TEST_F(kq_cursorgolden, a_material_cursor_is_a_sprite_at_the_near_limit)
{
    kq_tcursorlevel l;
    // By the centre rule the stored offsets are 64 / 2 - 8 = 24 and 96 / 2 - 16 = 32.
    kq_cursor_insert(nullptr, "arrow", 64, 96, 8, 16, 25);
    kq_cursor_setpos(0, 100, 120);
    kq_cursor_enabledisplay();
    kq_thread_forcenbcore(1);
    kq_thread_install();
    kq_eng3d_install(0, 200);
    kq_eng3d_setbackgroundcolor(30, 40, 70);
    kq_world3d_installmaterial3d(l.level->world);
    // Drops frames presented during setup, so that the count checked below covers this one draw.
    present->frames.clear();
    kq_eng3d_clearscreen();
    kq_eng3d_begin3d();
    // A material cursor goes through the pipeline, so it is drawn between begin and end, and the
    // flush then brings out the frame.
    kq_cursor_display();
    kq_eng3d_end3d();
    kq_eng3d_flush();
    // Everything is taken down before the checks, because a failed ASSERT returns at once and
    // would skip it.
    kq_world3d_uninstallmaterial3d(l.level->world);
    kq_eng3d_uninstall();
    kq_thread_uninstall();
    kq_thread_forcenbcore(0);
    // Must stop the test on failure, since the next line reads the first frame.
    ASSERT_EQ(present->frames.size(), 1u);
    EXPECT_TRUE(kq_testwinbox_checkgolden(present->frames[0], "render", "cursormaterial"));
}
