/*
 * Checks the window layer on the 640 x 480 test screen: the layout of its records, the client
 * bitmap, the frame, and the controls found by name. Creating a window saves the pixels it will
 * cover but draws nothing, so the tests paint over the area themselves and then expect a move or a
 * kill to restore it. A created window owns its client bitmap and its menu, and killing it gives
 * both back. When creation is refused, the bitmap stays with the caller unchanged.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "kq_bitmap.h"
#include "kq_screen.h"
#include "kq_testwinbox.h"
#include "kq_winbox.h"
#include "kq_winboxmenu.h"
#include "kq_winboxwindow.h"

// The records are read field by field by the resource files and scripts.
static_assert(offsetof(kq_twbwindow, title) == 0);
// The title fills the first 512 bytes. Seven 4-byte fields, flags included, come before
// clientsizey, which puts it at 540.
static_assert(offsetof(kq_twbwindow, flags) == 512);
static_assert(offsetof(kq_twbwindow, clientsizey) == 512 + 7 * 4);
static_assert(sizeof(kq_twbwindow::menu) == sizeof(void *) && sizeof(kq_twbwindow::ressource) == sizeof(void *));
// From here on several fields are held to their order only, not to an exact offset.
static_assert(offsetof(kq_twbwindow, menu) < offsetof(kq_twbwindow, nbressource));
static_assert(offsetof(kq_twbwindow, nbressource) < offsetof(kq_twbwindow, ressource));
static_assert(offsetof(kq_twbwindow, bitmap) < offsetof(kq_twbwindow, background));
static_assert(offsetof(kq_twbressource, type) == 0 && offsetof(kq_twbressource, state) == 4);
// After type and state at 0 and 4, name and text take 512 bytes each: 8 + 512 = 520, and 520 + 512
// = 1032 for the field after them.
static_assert(offsetof(kq_twbressource, name) == 8 && offsetof(kq_twbressource, text) == 520);
static_assert(offsetof(kq_twbressource, bitmap) == 1032);
// Eight bytes lie between bitmap and posx, and five 4-byte steps lead from posx at 1040 to max at
// 1060.
static_assert(offsetof(kq_twbressource, posx) == 1040 && offsetof(kq_twbressource, max) == 1060);
static_assert(offsetof(kq_twbressource, ptrmin) < offsetof(kq_twbressource, ptrmax));
static_assert(offsetof(kq_twbressource, ptrmax) < offsetof(kq_twbressource, mask));
static_assert(offsetof(kq_twbressource, comp) < offsetof(kq_twbressource, ptrlong));
static_assert(offsetof(kq_twbressource, ptrlong) < offsetof(kq_twbressource, ptrchar));
static_assert(offsetof(kq_twbressource, inertia) < offsetof(kq_twbressource, alpha));
static_assert(offsetof(kq_twbressource, blue) < offsetof(kq_twbressource, shortcut));
static_assert(sizeof(kq_twbressource::ptrchar) == sizeof(void *) && sizeof(kq_twbressource::blue) == sizeof(void *));
// The flags are separate bits, so they can be combined: 1 | 2 | 4 gives the 7 used further down.
static_assert(kq_wbwindow_flagnone == 0 && kq_wbwindow_flagnoheader == 1 && kq_wbwindow_flaglockposx == 2 &&
              kq_wbwindow_flaglockposy == 4);
// The count is one past the last type, and the label table is checked against it at the end.
static_assert(kq_wbressource_custombutton == 22 && kq_wbressource_nbtype == 23);

namespace {

using kq_winboxwindow = kq_winboxtest;

// A 16-bit pixel with the three channels equal, converted by the bitmap code itself so that the
// tests need not know how a pixel is packed.
uint16_t grey(int g)
{
    return static_cast<uint16_t>(kq_bitmap_pixelconvert24to16(g, g, g));
}

// Cut to 16 bits, so that a pixel with its top bit set compares equal to an unsigned value even if
// it comes back negative.
int raw(kq_tbitmap *b, int x, int y)
{
    return kq_bitmap_getrawpixel(b, x, y) & 0xFFFF;
}

// A menu the window only carries: nothing here frees it.
char menustorage;
// Points at a single char, so it must not be read as a menu or handed to a window, whose kill
// would free it. It is given only to kq_winbox_windowcreatebitmap, to ask for the room of a menu
// bar.
kq_twinboxmenu *const somemenu = reinterpret_cast<kq_twinboxmenu *>(&menustorage);

// A plain 16-bit client bitmap. The window made from it takes it over, so the tests do not free it
// unless creation is refused.
kq_tbitmap *client(int w, int h)
{
    return kq_bitmap_create("client", w, h, 16);
}

} // namespace

TEST_F(kq_winboxwindow, client_bitmap_gradient_and_bevel)
{
    const int a = kq_winbox_getcolor1(), c = kq_winbox_getcolor3();
    kq_tbitmap *b = kq_winbox_windowcreatebitmap("Title", 10, 5, nullptr, a, kq_winbox_getcolor2(), c);
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(kq_bitmap_getname(b), "Title");
    // A client size n becomes 2 * n + 2 pixels: 10 gives 22 and 5 gives 12.
    EXPECT_EQ(kq_bitmap_getsizex(b), 22);
    EXPECT_EQ(kq_bitmap_getsizey(b), 12);
    EXPECT_EQ(kq_bitmap_getcrunch(b), 2);
    EXPECT_EQ(kq_bitmap_getbitpixel(b), 16);
    // The grey climbs from 96 to 128 over the first half of the rows and falls back over the
    // second. With 12 rows a step is 32 / 6 = 5.33, and the fraction is cut only when a row is
    // drawn: 101.33 gives 101 and 106.67 gives 106.
    const int levels[12] = {96, 101, 106, 112, 117, 122, 128, 122, 117, 112, 106, 101};
    for (int y = 0; y < 12; y++)
        for (int x = 0; x < 22; x++) {
            // The bevel lies over the gradient: the third colour on the top and left edges, the
            // first colour on the bottom and right. The limits on x and y leave out the top right
            // and bottom left corners.
            int want = grey(levels[y]);
            if (y == 0 && x <= 20)
                want = c;
            else if (y == 11 && x >= 1)
                want = a;
            else if (y >= 1 && y <= 10 && x == 0)
                want = c;
            else if (y >= 1 && y <= 10 && x == 21)
                want = a;
            ASSERT_EQ(raw(b, x, y), want) << x << "," << y;
        }
    // The two corners keep the gradient.
    EXPECT_EQ(raw(b, 21, 0), grey(96));
    EXPECT_EQ(raw(b, 0, 11), grey(101));
    kq_bitmap_free(b);
}

TEST_F(kq_winboxwindow, gradient_steps_in_single_precision)
{
    // 30 rows: 15 steps of 32/15 in floats end just below 128.
    kq_tbitmap *b = kq_winbox_windowcreatebitmap("t", 10, 14, nullptr, 0, 0, 0);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(kq_bitmap_getsizey(b), 30);
    // Row 15 is the middle, where exact arithmetic would give 128. The summed float steps fall
    // just short and the cut makes it 127, so a change of precision or of the order of the sums
    // shows up here.
    EXPECT_EQ(raw(b, 5, 15), grey(127));
    EXPECT_EQ(raw(b, 5, 14), grey(125));
    kq_bitmap_free(b);
}

TEST_F(kq_winboxwindow, client_bitmap_with_a_menu_bar)
{
    const int a = 0x1111, c = 0x2222;
    kq_tbitmap *b = kq_winbox_windowcreatebitmap("m", 10, 5, somemenu, a, 0x3333, c);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(kq_bitmap_getsizex(b), 22);
    // The menu bar adds 18 rows to the 12 of the plain bitmap: 16 for the bar picture, one for the
    // line below it, and one more.
    ASSERT_EQ(kq_bitmap_getsizey(b), 30);
    // A copy is converted, so the toolkit's own bar picture keeps its format.
    kq_tbitmap *bar = kq_bitmap_copy(ptr_twinbox.mainmenu);
    kq_bitmap_convert(bar, 16);
    ASSERT_EQ(kq_bitmap_getsizey(bar), 16);
    // The bar is one column of the picture repeated over the width, so each x is compared with
    // column 0.
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 22; x++)
            ASSERT_EQ(raw(b, x, y), raw(bar, 0, y)) << x << "," << y;
    // Row 16 is a dark-to-light seam: the first colour from x = 1 on, with the left pixel in the
    // third. The bevel of the remaining client begins one row lower, at 17.
    for (int x = 1; x < 22; x++)
        EXPECT_EQ(raw(b, x, 16), a) << x;
    EXPECT_EQ(raw(b, 0, 16), c);
    for (int x = 0; x < 21; x++)
        EXPECT_EQ(raw(b, x, 17), c) << x;
    EXPECT_EQ(raw(b, 0, 20), c);
    EXPECT_EQ(raw(b, 21, 20), a);
    EXPECT_EQ(raw(b, 5, 29), a);
    // The corners below the bar keep the gradient.
    for (const int corner : {raw(b, 0, 29), raw(b, 21, 17)}) {
        EXPECT_NE(corner, a);
        EXPECT_NE(corner, c);
    }
    kq_bitmap_free(bar);
    kq_bitmap_free(b);
}

TEST_F(kq_winboxwindow, client_sizes_past_32_bits_give_nothing)
{
    // Each pair fails at a different point. INT_MAX / 2 doubles to 2147483648 with the 2 added,
    // one more than an int holds. For 1 << 20 both sides fit, but their product is about 2 to the
    // power of 42.
    const int cases[][2] = {{1 << 30, 1}, {INT_MAX, INT_MAX}, {1, INT_MAX}, {INT_MAX / 2, 0}, {1 << 20, 1 << 20}};
    for (const auto &s : cases)
        EXPECT_EQ(kq_winbox_windowcreatebitmap("big", s[0], s[1], nullptr, 0, 0, 0), nullptr) << s[0] << "x" << s[1];
    // One less than the case above: the width of 2147483646 fits an int, yet two rows of it make
    // 4294967292 pixels, so the area has to be checked and not only the sides.
    kq_tbitmap *b = kq_winbox_windowcreatebitmap("big", INT_MAX / 2 - 1, 0, nullptr, 0, 0, 0);
    EXPECT_EQ(b, nullptr);
    kq_bitmap_free(b);
}

TEST_F(kq_winboxwindow, a_background_too_large_gives_no_window)
{
    // A record only: the frame's pixels pass 32 bits, so nothing is allocated
    // and the picture is not touched.
    kq_tbitmap huge{};
    // The client alone has 1.6 billion pixels, which at two bytes each is 3.2 billion bytes.
    huge.sizex = 40000;
    huge.sizey = 40000;
    huge.bitpixel = 16;
    huge.crunch = 2;
    fillscreen(4);
    const uint32_t before = screencrc();
    EXPECT_EQ(kq_winbox_windowcreate("huge", &huge, nullptr, 0, -1, -1), nullptr);
    // Still packed, so the size is refused before the bitmap is unpacked. That order matters here,
    // as the record has no pixels to unpack.
    EXPECT_EQ(huge.crunch, 2);
    EXPECT_EQ(screencrc(), before);
}

TEST_F(kq_winboxwindow, create_unpacks_and_measures_the_frame)
{
    kq_tbitmap *b = kq_winbox_windowcreatebitmap("w", 10, 5, nullptr, 0, 0, 0);
    ASSERT_EQ(kq_bitmap_getcrunch(b), 2);
    kq_twbwindow *w = kq_winbox_windowcreate("Window", b, nullptr, kq_wbwindow_flagnone, 100, 50);
    ASSERT_NE(w, nullptr);
    // Creation unpacks the caller's bitmap in place; the window keeps this same bitmap and not a
    // copy.
    EXPECT_EQ(kq_bitmap_getcrunch(b), 0);
    EXPECT_STREQ(w->title, "Window");
    // The frame is measured from the toolkit's skin pictures, so the expected sizes are read from
    // them rather than written as numbers.
    const int border = ptr_twinbox.winborderleft->sizex, head = ptr_twinbox.winbutton->sizey;
    const int foot = ptr_twinbox.winborderbottom->sizey;
    EXPECT_EQ(w->bordersize, border);
    EXPECT_EQ(w->headsize, head);
    EXPECT_EQ(w->footsize, foot);
    EXPECT_EQ(kq_winbox_windowgetbitmap(w), b);
    EXPECT_EQ(kq_winbox_windowgetsizex(w), 22 + 2 * border);
    EXPECT_EQ(kq_winbox_windowgetsizey(w), 12 + head + foot);
    EXPECT_EQ(kq_winbox_windowgetposx(w), 100);
    EXPECT_EQ(kq_winbox_windowgetposy(w), 50);
    EXPECT_EQ(kq_winbox_windowgetheadsizex(w), border);
    EXPECT_EQ(kq_winbox_windowgetheadsizey(w), head);
    EXPECT_EQ(kq_winbox_windowgetuserposx(w), 100 + border);
    EXPECT_EQ(kq_winbox_windowgetuserposy(w), 50 + head);
    kq_winbox_windowkill(w);

    // Without a header the frame is the client bitmap.
    w = kq_winbox_windowcreate("bare", client(30, 20), nullptr, kq_wbwindow_flagnoheader | 6, 7, 9);
    ASSERT_NE(w, nullptr);
    // The 6 sets both position locks. They do not keep the window from being placed at creation,
    // as the y of 9 below shows.
    EXPECT_EQ(w->flags, 7);
    EXPECT_EQ(w->bordersize + w->headsize + w->footsize, 0);
    EXPECT_EQ(kq_winbox_windowgetsizex(w), 30);
    EXPECT_EQ(kq_winbox_windowgetsizey(w), 20);
    EXPECT_EQ(kq_winbox_windowgetuserposx(w), kq_winbox_windowgetposx(w));
    EXPECT_EQ(kq_winbox_windowgetuserposy(w), 9);
    kq_winbox_windowkill(w);
}

TEST_F(kq_winboxwindow, null_and_uninstalled_give_nothing)
{
    EXPECT_EQ(kq_winbox_windowcreate("x", nullptr, nullptr, 0, 0, 0), nullptr);
    kq_tbitmap *b = client(10, 10);
    kq_bitmap_crunch(b, 2);
    kq_tbitmap *logo = ptr_twinbox.logo;
    // A missing logo is what makes the toolkit count as not installed. The pointer is put back
    // right after the call, as the toolkit still needs it.
    ptr_twinbox.logo = nullptr;
    EXPECT_EQ(kq_winbox_windowcreate("x", b, nullptr, 0, 0, 0), nullptr);
    ptr_twinbox.logo = logo;
    // Refused: the caller still holds the bitmap as it was.
    EXPECT_EQ(kq_bitmap_getcrunch(b), 2);
    kq_bitmap_free(b);

    // A null window is accepted throughout: actions do nothing, and questions answer 0 or null.
    kq_winbox_windowkill(nullptr);
    kq_winbox_windowsetpos(nullptr, 1, 2);
    kq_winbox_windowrefresh(nullptr);
    EXPECT_EQ(kq_winbox_windowgetbitmap(nullptr), nullptr);
    EXPECT_EQ(kq_winbox_windowgetsizex(nullptr), 0);
    EXPECT_EQ(kq_winbox_windowgetsizey(nullptr), 0);
    EXPECT_EQ(kq_winbox_windowgetposx(nullptr), 0);
    EXPECT_EQ(kq_winbox_windowgetposy(nullptr), 0);
    EXPECT_EQ(kq_winbox_windowgetheadsizex(nullptr), 0);
    EXPECT_EQ(kq_winbox_windowgetheadsizey(nullptr), 0);
    EXPECT_EQ(kq_winbox_windowgetuserposx(nullptr), 0);
    EXPECT_EQ(kq_winbox_windowgetuserposy(nullptr), 0);
    EXPECT_EQ(kq_winbox_windowtestressource(nullptr, "a"), 0);
    EXPECT_EQ(kq_winbox_windowgetrealposxressource(nullptr, "a"), 0);
}

TEST_F(kq_winboxwindow, centring_only_for_minus_one_twice)
{
    // A 20-pixel title bar for the duration.
    kq_tbitmap *title = ptr_twinbox.winbutton;
    // The title height is read from this picture, so swapping it fixes the head at 20 whatever the
    // skin holds. The original goes back once the windows are killed.
    ptr_twinbox.winbutton = kq_bitmap_create("title", 63, 20, 16);
    // Centring takes x = (640 - w) / 2 and y = (480 - h - 20) / 2, with neither the side borders
    // nor the foot counted: 200 x 100 gives 220 and 180. A -1 in one coordinate alone is an
    // ordinary position.
    struct {
        int w, h, x, y, wantx, wanty;
    } const cases[] = {
        {200, 100, -1, -1, 220, 180},
        {200, 100, -1, 50, -1, 50},
        {200, 100, 50, -1, 50, -1},
        {641, 100, -1, -1, -1, 180},  // halved toward minus infinity
        {100, 463, -1, -1, 270, -2},  // (480 - 463 - 20) / 2 rounded down
        {640, 480, -1, -1, 0, -10},
    };
    for (const auto &c : cases) {
        kq_twbwindow *w = kq_winbox_windowcreate("c", client(c.w, c.h), nullptr, 0, c.x, c.y);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->posx, c.wantx) << c.w << "x" << c.h << " at " << c.x << "," << c.y;
        EXPECT_EQ(w->posy, c.wanty) << c.w << "x" << c.h << " at " << c.x << "," << c.y;
        kq_winbox_windowkill(w);
    }
    kq_bitmap_free(ptr_twinbox.winbutton);
    ptr_twinbox.winbutton = title;
}

TEST_F(kq_winboxwindow, kill_puts_back_exactly_what_was_covered)
{
    // The places cut the window at each screen edge, put it wholly outside, or set it exactly on
    // the limits at 640 and 480, where nothing of it is visible. Saving and restoring must clip
    // alike, or the checksum changes.
    struct {
        int x, y;
    } const places[] = {{-30, 40}, {100, 100}, {600, 450}, {-1000, 0}, {0, -10}, {630, 470}, {-30, -30},
                        {640, 0}, {0, 480}, {-52, 0}, {500, 400}};
    int round = 0;
    for (const auto &p : places) {
        fillscreen(round++);
        const uint32_t before = screencrc();
        kq_twbwindow *w = kq_winbox_windowcreate("w", client(40, 30), nullptr, 0, p.x, p.y);
        ASSERT_NE(w, nullptr);
        // What a display does to the frame's area.
        kq_screen_drawbox(p.x, p.y, kq_winbox_windowgetsizex(w), kq_winbox_windowgetsizey(w), 255, 255, 0, 255, 0,
                          255, 255, 255, 255);
        kq_winbox_windowkill(w);
        EXPECT_EQ(screencrc(), before) << p.x << "," << p.y;
    }
}

TEST_F(kq_winboxwindow, background_keeps_the_visible_part_packed_top_left)
{
    fillscreen(3);
    kq_twbwindow *w = kq_winbox_windowcreate("w", client(40, 30), nullptr, 0, -30, 470);
    ASSERT_NE(w, nullptr);
    // With x at -30, the first 30 columns of the frame are off the screen.
    const int fw = kq_winbox_windowgetsizex(w), visible = fw - 30;
    const uint16_t *s = screen();
    // Only rows 470 to 479 exist, hence 10. The first visible pixel is stored at index 0 and not
    // at column 30, but the rows still lie a full frame width apart, so a restore has to use the
    // same layout.
    for (int i = 0; i < 10; i++)
        for (int x = 0; x < visible; x++)
            ASSERT_EQ(w->background[i * fw + x], s[(470 + i) * 640 + x]) << x << "," << i;
    kq_winbox_windowkill(w);
}

TEST_F(kq_winboxwindow, moving_restores_the_old_place_and_saves_the_new)
{
    fillscreen(1);
    const std::vector<uint16_t> before = screencopy();
    kq_twbwindow *w = kq_winbox_windowcreate("w", client(40, 30), nullptr, 0, -30, 20);
    ASSERT_NE(w, nullptr);
    const int fw = kq_winbox_windowgetsizex(w), fh = kq_winbox_windowgetsizey(w);
    // The moves go through clipped places on the left and at the bottom right corner, so both the
    // restore and the new save meet partly visible windows.
    const int moves[][2] = {{200, 150}, {-30, 20}, {620, 470}, {5, 5}};
    for (const auto &m : moves) {
        // Paints the window at its present place, which the move then has to wipe out.
        kq_screen_drawbox(w->posx, w->posy, fw, fh, 255, 0, 255, 0, 0, 255, 255, 255, 255);
        kq_winbox_windowsetpos(w, m[0], m[1]);
        EXPECT_EQ(w->posx, m[0]);
        EXPECT_EQ(w->posy, m[1]);
        // Only the new place may differ from the start: it is not drawn yet.
        EXPECT_EQ(kq_testwinbox_crc(screen(), before.size()), kq_testwinbox_crc(before.data(), before.size()));
    }
    kq_screen_drawbox(w->posx, w->posy, fw, fh, 255, 0, 0, 255, 0, 255, 255, 255, 255);
    kq_winbox_windowkill(w);
    // The pixels saved by the last move must be those of the untouched screen, even after several
    // moves.
    EXPECT_EQ(screencopy(), before);
}

TEST_F(kq_winboxwindow, refresh_saves_the_screen_anew)
{
    fillscreen(2);
    kq_twbwindow *w = kq_winbox_windowcreate("w", client(40, 30), nullptr, 0, 300, 200);
    ASSERT_NE(w, nullptr);
    // The screen changes under the window after its creation, so the saved background is out of
    // date. The refresh replaces it; without that, the kill would put the old picture back.
    fillscreen(9);
    const std::vector<uint16_t> changed = screencopy();
    kq_winbox_windowrefresh(w);
    kq_screen_drawbox(300, 200, kq_winbox_windowgetsizex(w), kq_winbox_windowgetsizey(w), 255, 0, 0, 0, 0, 255, 255,
                      255, 255);
    kq_winbox_windowkill(w);
    EXPECT_EQ(screencopy(), changed);
}

TEST_F(kq_winboxwindow, without_a_frame_buffer_nothing_is_copied)
{
    uint16_t *buffer = screen();
    // Creating, moving, refreshing and killing each copy to or from the screen, so each has to
    // manage without one. The buffer is set again at the end for the fixture.
    kq_screen_setbuffer(nullptr);
    kq_twbwindow *w = kq_winbox_windowcreate("w", client(40, 30), nullptr, 0, -1, -1);
    ASSERT_NE(w, nullptr);
    kq_winbox_windowsetpos(w, 10, 10);
    kq_winbox_windowrefresh(w);
    kq_winbox_windowkill(w);
    kq_screen_setbuffer(buffer);
}

TEST_F(kq_winboxwindow, controls_by_name_first_match_any_case)
{
    kq_twbwindow *w = kq_winbox_windowcreate("w", client(200, 100), nullptr, 0, 10, 20);
    ASSERT_NE(w, nullptr);
    // Positions are given in units of two pixels, so 3, 4 becomes 6, 8. The size follows from the
    // text: five characters of 8 pixels make 40, and a line is 12 high.
    kq_winbox_windowcreatetextressource(w, "Name", "first", 3, 4, 0);
    kq_winbox_windowcreatetextressource(w, "NAME", "second", 7, 8, 0);
    ASSERT_EQ(w->nbressource, 2);
    for (const char *n : {"name", "NAME", "Name", "nAmE"}) {
        EXPECT_EQ(kq_winbox_windowgetressource(w, n), &w->ressource[0]) << n;
        EXPECT_EQ(kq_winbox_windowgetposxressource(w, n), 6) << n;
        EXPECT_EQ(kq_winbox_windowgetposyressource(w, n), 8) << n;
    }
    EXPECT_EQ(kq_winbox_windowgetsizexressource(w, "name"), 40);
    EXPECT_EQ(kq_winbox_windowgetsizeyressource(w, "name"), 12);
    // The real position adds the window's place and its frame to that of the control.
    EXPECT_EQ(kq_winbox_windowgetrealposxressource(w, "name"), 10 + w->bordersize + 6);
    EXPECT_EQ(kq_winbox_windowgetrealposyressource(w, "name"), 20 + w->headsize + 8);
    // A name has to match in full: a shorter one, a longer one and an empty one find nothing. The
    // position then reads 0, without the window's own offset.
    for (const char *n : {"nam", "names", ""}) {
        EXPECT_EQ(kq_winbox_windowgetressource(w, n), nullptr) << n;
        EXPECT_EQ(kq_winbox_windowgetposxressource(w, n), 0) << n;
        EXPECT_EQ(kq_winbox_windowgetsizeyressource(w, n), 0) << n;
        EXPECT_EQ(kq_winbox_windowgetrealposxressource(w, n), 0) << n;
        EXPECT_EQ(kq_winbox_windowgetrealposyressource(w, n), 0) << n;
    }
    // A click read once.
    w->ressource[0].state = 1;
    // Both controls are marked, to show that the test by name reads and clears only the first
    // match.
    w->ressource[1].state = 1;
    EXPECT_EQ(kq_winbox_windowtestressource(w, "name"), 1);
    EXPECT_EQ(kq_winbox_windowtestressource(w, "name"), 0);
    EXPECT_EQ(w->ressource[1].state, 1);
    EXPECT_EQ(kq_winbox_windowtestressource(w, "other"), 0);
    kq_winbox_windowkill(w);
}

TEST_F(kq_winboxwindow, kill_frees_the_menu_with_the_window)
{
    // The window owns its menu set: the heap is back where it was after the
    // kill (the bench's teardown counts the blocks).
    kq_twinboxmenu *set = kq_winbox_createmenu();
    kq_winbox_addmenu(set, "File", "Load");
    kq_winbox_addmenu(set, "Edit", "Copy");
    // The set is passed twice: to the bitmap, which makes room for the bar, and to the window,
    // which takes it over. It must not be closed here as well, since the kill does that.
    kq_twbwindow *w = kq_winbox_windowcreate("m", kq_winbox_windowcreatebitmap("m", 10, 5, set, 0, 0, 0), set, 0, 5, 5);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->menu, set);
    EXPECT_EQ(w->clientsizey, 30);
    kq_winbox_windowkill(w);
    // A window without a menu has to pass the same kill.
    w = kq_winbox_windowcreate("n", client(8, 8), nullptr, 0, 5, 5);
    kq_winbox_windowkill(w);
}

TEST_F(kq_winboxwindow, the_type_labels)
{
    // The order is that of the type numbers, as a type indexes the label table directly.
    const std::vector<std::string> labels = {
        "Text",         "Checkbox",          "Invcheckbox",  "Button",          "Invisiblebutton", "Intinput",
        "Charinput",    "Line",              "Color",        "Box",             "Blackbox",        "Whitebox",
        "Groupbox",     "Hscroller",         "Vscroller",    "Simplebutton",    "Charinputpassword", "Togglebutton",
        "Invtogglebutton", "Slider",         "Spinner",      "Droplist",        "Custombutton"};
    // Checked first, because the loop below reads as many entries as there are types.
    ASSERT_EQ(labels.size(), static_cast<size_t>(kq_wbressource_nbtype));
    for (int i = 0; i < kq_wbressource_nbtype; i++)
        EXPECT_EQ(kq_wbressource_label[i], labels[i]) << i;
}
