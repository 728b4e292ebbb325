/*
 * Checks how a list of screen modes is built, how one is chosen and applied, and what the frame
 * buffer, bitmap capture and present do afterwards. The fixture starts the driver and then empties
 * the mode list, so the indexes in a test count from its own first insertion. A chosen mode is
 * copied into the global ptr_tscreenbase, and the tests read size, driver name and buffer back
 * through the getters. Setting a mode has to come before a capture, since that supplies the 16-bit
 * buffer the capture reads.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "kq_bitmap.h"
#include "kq_driver.h"
#include "kq_lowmem.h"
#include "kq_mouse.h"
#include "kq_profile.h"
#include "kq_screen.h"
#include "kq_sys.h"
#include "kq_testhooks.h"
#include "kq_xarray.h"

namespace {

class kq_screen_modes : public ::testing::Test {
protected:
    void SetUp() override
    {
        hooks = new kq_testhooks(capture);
        kq_driver_setexternplugin(kq_driver_start(nullptr, 4 * 1024 * 1024, nullptr));
        // These cases build their own mode lists.
        kq_screen_freemode();
    }
    void TearDown() override
    {
        // The list and the buffer are released before the base is reset, because resetting first
        // would lose the pointers to both. The hooks are deleted after the driver that was started
        // under them has stopped.
        kq_screen_freemode();
        kq_screen_deallocbuffer();
        ptr_tscreenbase = kq_tscreenbase{};
        kq_driver_stop(kq_driver_getexternplugin());
        delete hooks;
        // gtest evaluates the streamed message just when the check fails, so front() is not called
        // on an empty list.
        EXPECT_TRUE(capture.console.empty()) << capture.console.front();
    }
    kq_ttestcapture capture;
    kq_testhooks *hooks = nullptr;
};

} // namespace

TEST_F(kq_screen_modes, identical_modes_are_listed_once)
{
    uint16_t other[1];
    // The result tells whether an entry was added: the second call differs in the letter case of
    // the name alone and adds nothing.
    EXPECT_EQ(kq_screen_insertmode(640, 480, 16, 0, nullptr, nullptr, "console"), 1);
    EXPECT_EQ(kq_screen_insertmode(640, 480, 16, 0, nullptr, nullptr, "CONSOLE"), 0);
    EXPECT_EQ(kq_screen_getnbmode(), 1);
    // Each row changes one field of the first mode, so the six become entries 1 to 6 and the count
    // reaches 7. The row with id 2 is therefore index 4, and the one with a buffer index 5.
    struct { int sx, sy, bits, id; uint16_t *b1; const char *name; } differ[] = {
        {641, 480, 16, 0, nullptr, "console"}, {640, 481, 16, 0, nullptr, "console"},
        {640, 480, 32, 0, nullptr, "console"}, {640, 480, 16, 2, nullptr, "console"},
        {640, 480, 16, 0, other, "console"},   {640, 480, 16, 0, nullptr, "opengl1"},
    };
    for (auto d : differ)
        EXPECT_EQ(kq_screen_insertmode(d.sx, d.sy, d.bits, d.id, d.b1, nullptr, d.name), 1);
    EXPECT_EQ(kq_screen_getnbmode(), 7);
    EXPECT_STREQ(kq_screen_getmodedrivername(0), "console");
    EXPECT_EQ(kq_screen_getmodesize(0), 640 * 480 * 2);
    EXPECT_EQ(kq_screen_getmodedriverid(4), 2);
    EXPECT_EQ(kq_screen_getmodebuffer1(5), other);
    for (int bad : {-1, 7, 1 << 30}) {
        EXPECT_EQ(kq_screen_getmodesizex(bad), 0);
        EXPECT_EQ(kq_screen_getmodesize(bad), 0);
        EXPECT_EQ(kq_screen_getmodedrivername(bad), nullptr);
    }
    // Seven modes exist, so this one gets index 7; of its 600 characters 511 are kept.
    std::string longname(600, 'n');
    kq_screen_insertmode(1, 1, 16, 0, nullptr, nullptr, longname.c_str());
    EXPECT_EQ(std::strlen(kq_screen_getmodedrivername(7)), 511u);
    kq_screen_freemode();
    EXPECT_EQ(kq_screen_getnbmode(), 0);
    EXPECT_EQ(ptr_tscreenbase.modes, nullptr);
}

TEST_F(kq_screen_modes, frame_buffer_of_the_current_mode)
{
    EXPECT_EQ(kq_screen_getdriverid(), 0);
    EXPECT_EQ(kq_driver_isconsolemode(), 1);
    kq_screen_insertmode(320, 200, 16, 0, nullptr, nullptr, "console");
    // Copies the entry by hand instead of calling kq_screen_setmode, so the buffer has to be
    // allocated explicitly below.
    ptr_tscreenbase.currentmode = ptr_tscreenbase.modes[0];
    EXPECT_EQ(kq_screen_getsize(), 320 * 200 * 2);
    // Three bytes per pixel, 192000 here, against two per pixel or 128000 in the frame buffer.
    // Under the opengl1 driver id the same query gives 0.
    EXPECT_EQ(kq_driver_extgetint(11), 320 * 200 * 3);
    kq_screen_allocbuffer();
    uint16_t *b = kq_screen_getbuffer();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b[320 * 200 - 1], 0);
    b[5] = 0xffff;
    kq_screen_clear();
    EXPECT_EQ(b[5], 0);
    kq_screen_setbitpixel(8);
    EXPECT_EQ(kq_screen_getbitpixel(), 8);
    EXPECT_EQ(kq_screen_getmodebitpixel(0), 16);
    kq_screen_deallocbuffer();
    EXPECT_EQ(kq_screen_getbuffer(), nullptr);
    ptr_tscreenbase.currentmode.driverid = kq_screendriver_opengl1;
    EXPECT_EQ(kq_driver_isconsolemode(), 0);
    EXPECT_EQ(kq_driver_extgetint(1), 1);
    EXPECT_EQ(kq_driver_extgetint(11), 0);
}

namespace {

struct modespec {
    int sx, sy, bits;
    const char *name;
};

void insert_modes(std::initializer_list<modespec> modes)
{
    for (const modespec &m : modes)
        kq_screen_insertmode(m.sx, m.sy, m.bits, kq_screendriver_console, nullptr, nullptr, m.name);
}

} // namespace

TEST_F(kq_screen_modes, setmode_picks_exact_fitting_or_nearest)
{
    // Index 2 has another name, so a search for console weighs the first two. For 790 x 590 the
    // 640 x 480 mode wins although 800 x 600 is ten pixels away in each direction.
    insert_modes({{640, 480, 16, "console"}, {800, 600, 16, "console"}, {320, 200, 16, "other"}});
    struct { int sx, sy, bits, index; const char *name; int chosen; } const cases[] = {
        {700, 500, 16, -1, "CONSOLE", 0},  // largest that fits
        {600, 400, 16, -1, "console", 0},  // nothing fits: nearest of any size
        {790, 590, 16, -1, "console", 0},  // fits beats a nearer larger mode
        {800, 600, 16, -1, "console", 1},  // exact
        {800, 600, 32, -1, "console", 1},  // the depth is only a tie-breaker
        {4000, 4000, 16, -1, "console", 1},
        {320, 200, 16, -1, "other", 2},
        {800, 600, 16, -1, "unknown", 0},  // no mode of that name
        {800, 600, 16, -1, "", 1},         // the first mode's name
        {800, 600, 16, -1, nullptr, 1},
        {0, 0, 0, 2, nullptr, 2},          // an index is taken as it is
        {800, 600, 16, 3, "console", 1},   // index = count searches
        {800, 600, 16, -7, "console", 1},
    };
    for (const auto &c : cases) {
        // No case expects this index, so a call that sets nothing cannot pass on the result of the
        // case before it.
        ptr_tscreenbase.currentmodeindex = -99;
        kq_screen_setmode(c.sx, c.sy, c.bits, c.index, c.name);
        EXPECT_EQ(kq_screen_getcurrentmode(), c.chosen) << c.sx << "x" << c.sy << " " << c.index;
        EXPECT_EQ(kq_screen_getsizex(), kq_screen_getmodesizex(c.chosen));
        EXPECT_STREQ(kq_screen_getdrivername(), kq_screen_getmodedrivername(c.chosen));
    }
}

TEST_F(kq_screen_modes, setmode_ties_prefer_some_depths)
{
    // Depth of the first mode, depth of the second, expected index. 16 wins over 15, 24 and 32, 15
    // over 24 and 32, and 32 over 24; between 8 and 16 the one listed first stays. Nearness to the
    // requested 18 does not decide: 24 is closer than 32 and still loses.
    struct { int first, second, chosen; } const ties[] = {
        {32, 16, 1}, {16, 32, 0}, {24, 32, 1}, {32, 24, 0}, {8, 16, 0}, {16, 8, 0},
        {15, 16, 1}, {16, 15, 0}, {32, 15, 1}, {24, 15, 1}, {24, 16, 1}, {12, 32, 0},
    };
    for (const auto &t : ties) {
        for (bool fits : {true, false}) {
            insert_modes({{640, 480, t.first, "console"}, {640, 480, t.second, "console"}});
            // 700 x 500 fits both; 600 x 400 fits neither, so the nearest pass decides.
            kq_screen_setmode(fits ? 700 : 600, fits ? 500 : 400, 18, -1, "console");
            EXPECT_EQ(kq_screen_getcurrentmode(), t.chosen) << t.first << "/" << t.second << " " << fits;
            kq_screen_freemode();
        }
    }
}

TEST_F(kq_screen_modes, setmode_applies_the_mode)
{
    uint16_t keep = 7;
    kq_screen_setbuffer(&keep);
    kq_screen_setmode(640, 480, 16, -1, "console");
    EXPECT_EQ(kq_screen_getbuffer(), &keep) << "an empty list applies nothing";
    EXPECT_EQ(kq_screen_getsizex(), 0);
    // The variable keep is a local, so it is detached before a mode is applied or TearDown
    // deallocates the buffer.
    kq_screen_setbuffer(nullptr);

    insert_modes({{640, 480, 16, "console"}, {800, 600, 16, "console"}});
    kq_screen_setmode(640, 480, 16, -1, "console");
    uint16_t *b = kq_screen_getbuffer();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(kq_screen_getsize(), 614400);
    EXPECT_EQ(kq_screen_getbuffer1(), b);
    EXPECT_EQ(kq_screen_getbuffer2(), b);
    EXPECT_EQ(kq_screen_getmodebuffer1(0), nullptr) << "the listed mode is not changed";
    // Dirties the last word, because setting the same mode again must give a cleared buffer. The
    // pointer is then fetched anew, as the old one may no longer be valid.
    b[640 * 480 - 1] = 0x1234;
    kq_screen_setmode(0, 0, 0, 0, nullptr);
    b = kq_screen_getbuffer();
    for (int i = 0; i < 640 * 480; i++)
        ASSERT_EQ(b[i], 0) << i;
    EXPECT_EQ(kq_mouse_getclippingxmax(), 639);
    EXPECT_EQ(kq_mouse_getclippingymax(), 479);
    kq_screen_setmode(0, 0, 0, 1, nullptr);
    EXPECT_EQ(kq_screen_getsize(), 800 * 600 * 2);
    EXPECT_EQ(kq_mouse_getclippingxmin(), 0);
    EXPECT_EQ(kq_mouse_getclippingxmax(), 799);
    EXPECT_EQ(kq_mouse_getclippingymax(), 599);
    // Word 479999 lies past the 307200 words of the 640 x 480 mode, so this write needs the larger
    // buffer.
    kq_screen_getbuffer()[800 * 600 - 1] = 1;
}

namespace {

uint16_t screen_pixel(int x, int y)
{
    // No two pixels of a 64 x 48 screen share a value, because 97 and 31 have no common factor and
    // y stays below 97. The largest is 63 * 97 + 47 * 31 + 5 = 7573, so none equals the 0xaaaa
    // that marks untouched pixels.
    return static_cast<uint16_t>(x * 97 + y * 31 + 5);
}

} // namespace

TEST_F(kq_screen_modes, capturebitmap_copies_the_clipped_area)
{
    insert_modes({{64, 48, 16, "console"}});
    kq_screen_setmode(64, 48, 16, 0, nullptr);
    uint16_t *screen = kq_screen_getbuffer();
    for (int y = 0; y < 48; y++)
        for (int x = 0; x < 64; x++)
            screen[y * 64 + x] = screen_pixel(x, y);
    constexpr uint16_t untouched = 0xaaaa;
    // At (-10, -5) a 32 x 32 bitmap loses ten columns and five rows, leaving 22 x 27; at (50, 40)
    // the right and bottom edges leave 14 x 8.
    struct { int x, y, w, h, copied; } const cases[] = {
        {-10, -5, 32, 32, 22 * 27}, {0, 0, 32, 32, 32 * 32}, {50, 40, 32, 32, 14 * 8},
        {63, 47, 4, 4, 1},          {64, 0, 8, 8, 0},        {0, 48, 8, 8, 0},
        {-8, 0, 8, 8, 0},           {0, -8, 8, 8, 0},        {-100, -100, 8, 8, 0},
        {-1, -1, 100, 100, 64 * 48},
    };
    for (const auto &c : cases) {
        kq_tbitmap *bm = kq_bitmap_create("b", c.w, c.h, 16);
        auto *px = reinterpret_cast<uint16_t *>(bm->picture);
        std::fill(px, px + c.w * c.h, untouched);
        kq_screen_capturebitmap(c.x, c.y, bm);
        int copied = 0;
        for (int by = 0; by < c.h; by++)
            for (int bx = 0; bx < c.w; bx++) {
                int sx = c.x + bx, sy = c.y + by;
                bool inside = sx >= 0 && sy >= 0 && sx < 64 && sy < 48;
                // Counts by the test's own clipping rule, so the table cross-checks that rule
                // while the pixel comparison checks the capture.
                copied += inside ? 1 : 0;
                ASSERT_EQ(px[by * c.w + bx], inside ? screen_pixel(sx, sy) : untouched)
                    << c.x << "," << c.y << " at " << bx << "," << by;
            }
        EXPECT_EQ(copied, c.copied);
        kq_bitmap_free(bm);
    }
    // Other depths and null records are left alone; a packed bitmap is unpacked first.
    for (int bits : {8, 12, 15, 24, 32}) {
        kq_tbitmap *bm = kq_bitmap_create("b", 8, 8, bits);
        std::vector<uint8_t> before(bm->picture, bm->picture + bm->size);
        kq_screen_capturebitmap(0, 0, bm);
        EXPECT_EQ(std::vector<uint8_t>(bm->picture, bm->picture + bm->size), before) << bits;
        kq_bitmap_free(bm);
    }
    kq_screen_capturebitmap(0, 0, nullptr);
    kq_tbitmap *packed = kq_bitmap_create("p", 16, 16, 16);
    kq_bitmap_crunch(packed, 1);
    ASSERT_NE(packed->crunch, 0);
    kq_screen_capturebitmap(2, 3, packed);
    EXPECT_EQ(packed->crunch, 0);
    EXPECT_EQ(reinterpret_cast<uint16_t *>(packed->picture)[15 * 16 + 15], screen_pixel(17, 18));
    // Without a frame buffer nothing is read.
    kq_screen_deallocbuffer();
    std::fill_n(reinterpret_cast<uint16_t *>(packed->picture), 256, untouched);
    kq_screen_capturebitmap(0, 0, packed);
    EXPECT_EQ(reinterpret_cast<uint16_t *>(packed->picture)[0], untouched);
    kq_bitmap_free(packed);
}

namespace {

// The lock count at each clock reading, kept at namespace scope because the hook is a plain
// function that ignores its argument.
std::vector<int> locks_seen;

int64_t hook_clock_lock(void *)
{
    locks_seen.push_back(ptr_tprofile.lockcount);
    return int64_t(locks_seen.size()) * 10000;
}

} // namespace

TEST_F(kq_screen_modes, flush_presents_under_the_profile_lock)
{
    kq_sys_setdebugmode(0); // level 0: only the pump reads the clock, the fast timer does not
    kq_profile_install();
    kq_profile_enable();
    kq_tdriverhooks h = *kq_driver_gethooks();
    h.clock = hook_clock_lock;
    kq_driver_sethooks(&h);
    kq_sys_forcetimer(300);
    locks_seen.clear();
    // The 5 can be read as the element's value once a frame step has run, so finding it after the
    // flush shows that the flush made that step.
    kq_profile_addelementcount(10, 5);
    // Without a mode or a buffer the present still pumps the input.
    kq_screen_flush();
    ASSERT_FALSE(locks_seen.empty()) << "the present runs the input pump";
    for (int lock : locks_seen)
        EXPECT_EQ(lock, 1);
    EXPECT_EQ(ptr_tprofile.lockcount, 0);
    EXPECT_EQ(kq_profile_getelementvalue(10), 5) << "the frame step runs before the lock";
    auto *flush = static_cast<kq_tprofileelement *>(kq_xarray_getcell(ptr_tprofile.elements, 8, 0));
    EXPECT_EQ(flush->depth, 0);
    insert_modes({{64, 48, 16, "console"}});
    kq_screen_setmode(64, 48, 16, 0, nullptr);
    locks_seen.clear();
    kq_screen_flush();
    // An empty record would match a vector of no ones, hence the separate check for entries below.
    EXPECT_EQ(locks_seen, std::vector<int>(locks_seen.size(), 1));
    EXPECT_FALSE(locks_seen.empty());
    kq_sys_forcetimer(0);
    kq_profile_uninstall();
}
