/*
 * Checks what displaying a window puts into the 16-bit screen buffer, by comparing whole screen
 * copies, cut-out rectangles or checksums. A typical test makes a window, binds a control to a
 * static variable, fills the screen with a pattern, refreshes the window and takes a picture; it
 * then changes the variable or a field of the control and takes another. The reference is often a
 * picture with the control's pointer set to null, which leaves its live part out. Tests that swap
 * a skin bitmap in the shared toolkit state put the old one back before they end.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "kq_bitmap.h"
#include "kq_screen.h"
#include "kq_str.h"
#include "kq_testwinbox.h"
#include "kq_winbox.h"
#include "kq_winboxmenu.h"
#include "kq_winboxwindow.h"

namespace {

using kq_winboxdisplay = kq_winboxtest;

// The bitmap maker is given half of each size less one, so 300 by 60 is passed on as 149 by 29. If
// the window cannot be created the bitmap is freed here; otherwise callers just kill the window.
kq_twbwindow *plain(const char *title, int w, int h, int flags = kq_wbwindow_flagnone, int x = 100, int y = 80,
                    kq_twinboxmenu *menu = nullptr)
{
    kq_tbitmap *b = kq_winbox_windowcreatebitmap(title, w / 2 - 1, h / 2 - 1, menu, kq_winbox_getcolor1(),
                                                 kq_winbox_getcolor2(), kq_winbox_getcolor3());
    kq_twbwindow *window = kq_winbox_windowcreate(title, b, menu, flags, x, y);
    if (window == nullptr)
        kq_bitmap_free(b);
    return window;
}

// Cuts a w by h rectangle out of a screen copy, row by row. There is no range check, so the
// rectangle must lie wholly inside the screen.
std::vector<uint16_t> rect(const std::vector<uint16_t> &s, int x, int y, int w, int h)
{
    std::vector<uint16_t> out;
    for (int j = y; j < y + h; j++)
        for (int i = x; i < x + w; i++)
            out.push_back(s[static_cast<size_t>(j) * kq_testwinbox_width + i]);
    return out;
}

// The screen after one display of the window over a fixed pattern.
std::vector<uint16_t> shown(kq_twbwindow *w)
{
    kq_winbox_windowdisplay(w);
    const uint16_t *s = kq_screen_getbuffer();
    // The pointer pair copies the pixels, so a later display cannot change a picture already
    // taken.
    return {s, s + kq_testwinbox_width * kq_testwinbox_height};
}

} // namespace

TEST_F(kq_winboxdisplay, nothing_without_a_window_or_the_toolkit)
{
    fillscreen(2);
    const uint32_t crc = screencrc();
    kq_winbox_windowdisplay(nullptr);
    kq_twbwindow *w = plain("Title", 100, 60);
    ASSERT_NE(w, nullptr);
    kq_tbitmap *logo = ptr_twinbox.logo;
    // Without its logo the toolkit counts as not installed. The pointer has to be back before the
    // display below that is expected to draw.
    ptr_twinbox.logo = nullptr;
    kq_winbox_windowdisplay(w);
    ptr_twinbox.logo = logo;
    // One checksum covers both calls above, the one with a null window and the one without the
    // toolkit.
    EXPECT_EQ(screencrc(), crc);
    kq_winbox_windowdisplay(w);
    // The same window does draw once the logo is back, so the unchanged checksum before was not
    // due to a window with nothing to show.
    EXPECT_NE(screencrc(), crc);
    kq_winbox_windowkill(w);
    // Killing the window gives back the pixels it had covered.
    EXPECT_EQ(screencrc(), crc);
}

TEST_F(kq_winboxdisplay, a_frameless_window_shows_client_and_live_parts_only)
{
    fillscreen(4);
    const std::vector<uint16_t> before = screencopy();
    static int value = 1;
    kq_twbwindow *w = plain("Bare", 120, 60, kq_wbwindow_flagnoheader, 50, 40);
    ASSERT_NE(w, nullptr);
    // With mask 1 and value 1 the mark is drawn in the first picture; setting the value to 0 later
    // takes it away.
    kq_winbox_windowcreatecheckboxressource(w, "c", "Check", 4, 4, 1, 0, &value, 0);
    EXPECT_EQ(w->bordersize, 0);
    EXPECT_EQ(w->headsize, 0);
    const std::vector<uint16_t> s = shown(w);
    // Outside the client rectangle the screen is untouched.
    for (int y = 0; y < kq_testwinbox_height; y++)
        for (int x = 0; x < kq_testwinbox_width; x++) {
            // With border and title height both 0 the client starts right at the window position
            // 50, 40. The far edges are not part of it.
            const bool in = x >= 50 && x < 50 + w->clientsizex && y >= 40 && y < 40 + w->clientsizey;
            if (!in && s[y * kq_testwinbox_width + x] != before[y * kq_testwinbox_width + x])
                FAIL() << "drawn outside the client at " << x << "," << y;
        }
    // Inside: the client bitmap, plus the check mark.
    kq_screen_clear();
    // The client bitmap drawn alone is the reference: the marked window must differ from it, the
    // unmarked one must equal it.
    kq_screen_drawbitmap(50, 40, w->bitmap, 0, 255, 255, 255, 255);
    const std::vector<uint16_t> plainclient = rect(screencopy(), 50, 40, w->clientsizex, w->clientsizey);
    const std::vector<uint16_t> client = rect(s, 50, 40, w->clientsizex, w->clientsizey);
    EXPECT_FALSE(client == plainclient);
    value = 0;
    kq_winbox_windowrefresh(w);
    EXPECT_TRUE(rect(shown(w), 50, 40, w->clientsizex, w->clientsizey) == plainclient);
    kq_winbox_windowkill(w);
}

TEST_F(kq_winboxdisplay, a_title_one_character_too_long_is_left_out)
{
    const int bw = ptr_twinbox.winbutton->sizex, cw1 = kq_winbox_getfontsizex(1);
    const int n = 6;
    // Room for n + 1 characters but not strictly more than that.
    const int cw = (n + 1) * cw1 + bw + 5;
    kq_tbitmap *b = kq_bitmap_create("client", cw, 40, 16);
    kq_twbwindow *w = kq_winbox_windowcreate("", b, nullptr, 0, 60, 60);
    ASSERT_NE(w, nullptr);
    fillscreen(5);
    kq_winbox_windowrefresh(w);
    const int fwidth = cw + 2 * w->bordersize;
    // Writes the title straight into the window and returns the strip of the title bar over the
    // full outer width, so one window serves for all the titles.
    auto titlebar = [&](const char *title) {
        kq_str_copy(w->title, title);
        return rect(shown(w), 60, 60, fwidth, w->headsize);
    };
    const std::vector<uint16_t> empty = titlebar("");
    EXPECT_TRUE(titlebar("ABCDEFG") == empty) << "n + 1 characters do not fit";
    EXPECT_FALSE(titlebar("ABCDEF") == empty) << "n characters do";
    kq_winbox_windowkill(w);
}

TEST_F(kq_winboxdisplay, scrollers_ease_while_the_thumb_jumps)
{
    static int lo = 0, hi = 200, value = 0, target = 100;
    kq_twbwindow *w = plain("Scroll", 300, 60);
    ASSERT_NE(w, nullptr);
    // The value is eased towards the target, one step per display. The control keeps both
    // addresses, and the display writes the new value through one of them.
    kq_winbox_windowcreatehscrollerressource(w, "h", "", 4, 4, 10, &lo, &hi, 10, &value, &target, 0);
    fillscreen(6);
    kq_winbox_windowrefresh(w);
    const std::vector<uint16_t> first = shown(w);
    // Holds the value after the first display, which shown has already made; the loop adds four
    // more.
    std::vector<int> eased{value};
    for (int i = 0; i < 4; i++) {
        kq_winbox_windowdisplay(w);
        eased.push_back(value);
    }
    // Each step is a quarter of the remaining distance, rounded down, plus one: 100 / 4 + 1 = 26,
    // then 74 / 4 + 1 = 19 gives 45, then 55 / 4 + 1 = 14 gives 59. The plus one lets the value
    // arrive at the target exactly.
    EXPECT_EQ(eased, (std::vector<int>{26, 45, 59, 70, 78}));
    for (int i = 0; i < 40; i++)
        kq_winbox_windowdisplay(w);
    EXPECT_EQ(value, 100);
    // The value was 26 in the first picture and is 100 in this one, yet they are equal, so the
    // thumb is drawn from the target and not from the eased value.
    EXPECT_TRUE(shown(w) == first) << "the thumb stood at 100 from the first display";
    // Downwards too, and a target outside the range shows no thumb.
    target = 0;
    kq_winbox_windowdisplay(w);
    // The same step works downwards: 100 - 26 = 74.
    EXPECT_EQ(value, 74);
    const int saved = value;
    // The upper bound hi is itself outside the range, so a target of 200 shows no thumb. The
    // picture with the pointer removed serves as the reference for that.
    target = 200;
    int *inertia = w->ressource[0].inertia;
    w->ressource[0].inertia = nullptr;
    const std::vector<uint16_t> none = shown(w);
    EXPECT_EQ(value, saved) << "a null pointer leaves the scroller out";
    w->ressource[0].inertia = inertia;
    EXPECT_TRUE(shown(w) == none);
    kq_winbox_windowkill(w);
}

TEST_F(kq_winboxdisplay, check_marks_follow_mask_and_comp)
{
    static int value = 0;
    kq_twbwindow *w = plain("Checks", 120, 60);
    ASSERT_NE(w, nullptr);
    kq_winbox_windowcreatecheckboxressource(w, "c", "Check", 4, 4, 4, 0, &value, 0);
    fillscreen(7);
    kq_winbox_windowrefresh(w);
    kq_twbressource &r = w->ressource[0];
    // A null value pointer leaves the mark out whatever the type, which gives one reference
    // picture for all the cases.
    r.ptrlong = nullptr;
    const std::vector<uint16_t> unmarked = shown(w);
    r.ptrlong = &value;
    // With a mask other than 0 the plain box is marked when value and mask share a bit: 6 & 4 is
    // 4, 2 & 4 is 0. With mask 0 the value must equal comp, so 7 fails against 3 although it
    // contains those bits, and -3 fails too. The inverse box does the opposite. The INT_MIN case
    // has just the sign bit in common, so the result is negative and must still count as set.
    struct {
        int type, mask, comp, value;
        bool marked;
    } const cases[] = {
        {kq_wbressource_checkbox, 4, 0, 6, true},     {kq_wbressource_invcheckbox, 4, 0, 6, false},
        {kq_wbressource_checkbox, 4, 0, 2, false},    {kq_wbressource_invcheckbox, 4, 0, 2, true},
        {kq_wbressource_checkbox, 0, 3, 3, true},     {kq_wbressource_invcheckbox, 0, 3, 3, false},
        {kq_wbressource_checkbox, 0, 3, 7, false},    {kq_wbressource_invcheckbox, 0, 3, 7, true},
        {kq_wbressource_checkbox, 0, 3, -3, false},   {kq_wbressource_invcheckbox, 0, 3, 0, true},
        {kq_wbressource_checkbox, INT_MIN, 0, -1, true},
    };
    for (const auto &c : cases) {
        r.type = c.type;
        r.mask = c.mask;
        r.comp = c.comp;
        value = c.value;
        EXPECT_EQ(shown(w) != unmarked, c.marked) << c.type << " mask " << c.mask << " value " << c.value;
    }
    kq_winbox_windowkill(w);
}

TEST_F(kq_winboxdisplay, inputs_and_droplists_show_cut_texts)
{
    static char text[kq_winbox_textmax];
    static int number = 0;
    kq_twbwindow *w = plain("Texts", 300, 80);
    ASSERT_NE(w, nullptr);
    kq_winbox_windowcreatedroplistressource(w, "d", "", 4, 4, text, 0);
    fillscreen(8);
    kq_winbox_windowrefresh(w);
    // Changes the bound text in place and displays again, so the control itself stays as it was
    // made.
    auto with = [&](const char *t) {
        kq_str_copy(text, t);
        return shown(w);
    };
    // Narrow glyphs, so that the cut to 16 characters, not the field's
    // width, is what shows.
    const std::vector<uint16_t> sixteen = with("iiiiiiiiiiiiiiii");
    EXPECT_TRUE(with("iiiiiiiiiiiiiiiiiiii") == sixteen);
    // Fifteen characters look different from sixteen, so the sixteenth is really drawn and the
    // equality above comes from the cut.
    EXPECT_FALSE(with("iiiiiiiiiiiiiii") == sixteen);
    w->ressource[0].ptrchar = nullptr;
    // A null text pointer is shown as the word null, the same picture as a text holding that word.
    const std::vector<uint16_t> null = shown(w);
    w->ressource[0].ptrchar = text;
    EXPECT_TRUE(with("null") == null);

    // An integer input of sizex 6 + 3 x 8 shows three digits.
    kq_twbwindow *v = plain("Number", 300, 80, 0, 100, 250);
    ASSERT_NE(v, nullptr);
    kq_winbox_windowcreateintinputressource(v, "i", "", 4, 4, 6, INT_MIN, INT_MAX, &number, 0);
    kq_twbressource &r = v->ressource[0];
    // The width is set by hand, before the refresh and the first picture.
    r.sizex = 6 + 3 * 8;
    kq_winbox_windowrefresh(v);
    number = 123;
    const std::vector<uint16_t> three = shown(v);
    number = 1234;
    // 1234 is cut to its first three digits and looks like 123. The next check with 124 proves
    // that the third digit is visible.
    EXPECT_TRUE(shown(v) == three);
    number = 124;
    EXPECT_FALSE(shown(v) == three);
    // The longest text an int can give here, with sign and ten digits. No picture is compared; the
    // display just has to get through it.
    number = INT_MIN;
    shown(v);
    kq_winbox_windowkill(v);
    kq_winbox_windowkill(w);
}

TEST_F(kq_winboxdisplay, a_droplist_value_stays_in_its_own_field)
{
    // The widest glyphs, cut to the 16 shown, must reach neither the arrow
    // at the picture's right end nor the label painted beside it.
    static char text[kq_winbox_textmax];
    kq_twbwindow *w = plain("Drop", 400, 80);
    ASSERT_NE(w, nullptr);
    kq_winbox_windowcreatedroplistressource(w, "d", "Label", 4, 4, text, 0);
    const kq_twbressource &r = w->ressource[0];
    fillscreen(8);
    kq_winbox_windowrefresh(w);
    const int x = kq_winbox_windowgetuserposx(w) + r.posx, y = kq_winbox_windowgetuserposy(w) + r.posy;
    // The field ends where the arrow begins. The rest runs from there to the right edge of the
    // screen, so it covers the arrow, the label and anything drawn further out.
    const int field = r.sizex - kq_winbox_droplistarrow, rest = kq_testwinbox_width - x - field;
    text[0] = 0;
    const std::vector<uint16_t> empty = shown(w);
    // Twenty characters that must be cut, exactly sixteen, and a short word. Each has to change
    // the field, which shows that it was drawn, and leave the rest as with an empty text.
    for (const char *value : {"WWWWWWWWWWWWWWWWWWWW", "MMMMMMMMMMMMMMMM", "null"}) {
        kq_str_copy(text, value);
        const std::vector<uint16_t> s = shown(w);
        EXPECT_FALSE(rect(s, x, y, field, r.sizey) == rect(empty, x, y, field, r.sizey)) << value;
        EXPECT_TRUE(rect(s, x + field, y, rest, r.sizey) == rect(empty, x + field, y, rest, r.sizey)) << value;
    }
    kq_winbox_windowkill(w);
}

TEST_F(kq_winboxdisplay, the_menu_page_steps_back_one_per_display)
{
    kq_twinboxmenu *set = kq_winbox_createmenu();
    for (const char *name : {"File", "Edit", "View"})
        kq_winbox_addmenu(set, name, "Item");
    kq_twbwindow *w = plain("Menus", 300, 60, 0, 100, 80, set);
    ASSERT_NE(w, nullptr);
    ptr_twinbox.menutitlesperpage = 2;
    // Three titles at two to a page fill pages 0 and 1, so page 5 lies far past the end. Each
    // display takes one page off until page 1 is reached, and then it stays.
    ptr_twinbox.menupage = 5;
    std::vector<int> pages;
    for (int i = 0; i < 5; i++) {
        kq_winbox_windowdisplay(w);
        pages.push_back(ptr_twinbox.menupage);
    }
    EXPECT_EQ(pages, (std::vector<int>{4, 3, 2, 1, 1}));
    // The titles are drawn over the bar: page 0 and page 1 differ.
    fillscreen(1);
    kq_winbox_windowrefresh(w);
    const std::vector<uint16_t> page1 = shown(w);
    ptr_twinbox.menupage = 0;
    EXPECT_FALSE(shown(w) == page1);
    kq_winbox_windowkill(w);
}

TEST_F(kq_winboxdisplay, bad_ranges_and_skins_draw_safely)
{
    // The full int range makes hi - lo too large for an int, and the target is the last value
    // below hi.
    static int value = 5, lo = INT_MIN, hi = INT_MAX, position = 0, target = INT_MAX - 1;
    kq_twbwindow *w = plain("Ranges", 400, 100);
    ASSERT_NE(w, nullptr);
    // Both ends are 5, so the range has no length to divide by when a thumb position is worked
    // out.
    kq_winbox_windowcreatesliderressource(w, "s", "", 4, 4, 5, 5, &value, 0);
    kq_winbox_windowcreatesliderressource(w, "wide", "", 4, 20, INT_MIN, INT_MAX, &value, 0);
    kq_winbox_windowcreatehscrollerressource(w, "h", "", 4, 40, 84, &lo, &hi, 10, &position, &target, 0);
    kq_winbox_windowcreatevscrollerressource(w, "v", "", 300, 2, 84, &lo, &hi, INT_MAX, &position, &target, 0);
    fillscreen(9);
    kq_winbox_windowrefresh(w);
    // No picture is checked in these rounds; they ease the position over a distance close to the
    // whole positive int range.
    for (int i = 0; i < 3; i++)
        kq_winbox_windowdisplay(w);
    // An empty slider range shows no thumb.
    kq_twbressource &s = w->ressource[0];
    const std::vector<uint16_t> with = shown(w);
    s.ptrlong = nullptr;
    // Removing the value pointer changes nothing, so no thumb was there before.
    EXPECT_TRUE(shown(w) == with);
    // A thumb as long as the track stays at the track start.
    kq_tbitmap *thumb = ptr_twinbox.hcursor;
    kq_tbitmap *big = kq_bitmap_create("thumb", 64, 12, 16);
    kq_bitmap_drawbox(big, 0, 0, 64, 12, 255, 250, 10, 10, 0, 255, 255, 255, 255);
    ptr_twinbox.hcursor = big;
    kq_twbressource &h = w->ressource[2];
    // The track starts 52 pixels in. With 52 left at the other end as well, 168 - 104 = 64 remain,
    // exactly the length of the new thumb.
    h.sizex = 168;
    lo = 0;
    hi = 100;
    target = 100;
    // The target equals hi, so this picture has the track without a thumb.
    const std::vector<uint16_t> nothumb = shown(w);
    for (int t : {0, 50, 99}) {
        target = t;
        const std::vector<uint16_t> s2 = shown(w);
        const int x = w->posx + w->bordersize + h.posx + 52, y = w->posy + w->headsize + h.posy + 2;
        const int at = y * kq_testwinbox_width + x;
        // The thumb must cover the 64 pixels from x to x + 63 and neither neighbour, for the
        // lowest, a middle and the highest target alike, since there is no room to move.
        EXPECT_NE(s2[at], nothumb[at]) << t;
        EXPECT_EQ(s2[at - 1], nothumb[at - 1]) << t;
        EXPECT_NE(s2[at + 63], nothumb[at + 63]) << t;
        EXPECT_EQ(s2[at + 64], nothumb[at + 64]) << t;
    }
    // The old thumb goes back before the big one is freed, so the skin does not point at freed
    // memory.
    ptr_twinbox.hcursor = thumb;
    kq_bitmap_free(big);
    kq_winbox_windowkill(w);
}

// Swatches and toggle faces live in the client bitmap: the first display
// already shows the bound colour and a toggle switched on after it was made.
TEST_F(kq_winboxdisplay, the_first_display_shows_a_swatchs_colour_and_a_toggles_face)
{
    static int a = 255, r = 200, g = 48, b = 48, on = 0;
    kq_twbwindow *w = plain("Swatch", 200, 60);
    ASSERT_NE(w, nullptr);
    kq_winbox_windowcreatecolorressource(w, "c", "Color", 4, 4, &a, &r, &g, &b, 0);
    kq_winbox_windowcreatetogglebuttonressource(w, "t", "Toggle", 4, 16, 1, 0, &on, 0);
    // The toggle was made while the variable was 0, so its face has to be brought up to date by
    // the display itself; no refresh is called here.
    on = 1;
    const std::vector<uint16_t> first = shown(w);
    const int x = kq_winbox_windowgetrealposxressource(w, "c") + kq_winbox_windowgetsizexressource(w, "c") / 2;
    const int y = kq_winbox_windowgetrealposyressource(w, "c") + kq_winbox_windowgetsizeyressource(w, "c") / 2;
    // The bound colour packed as 5, 6 and 5 bits: 200 gives 25, green 48 gives 12 and blue 48
    // gives 6, together 0xC986. It is compared with the pixel in the middle of the swatch.
    const uint16_t bound = ((200 >> 3) << 11) | ((48 >> 2) << 5) | (48 >> 3);
    EXPECT_EQ(first[static_cast<size_t>(y) * kq_testwinbox_width + x], bound);
    EXPECT_TRUE(shown(w) == first) << "a second display shows the same";
    kq_winbox_windowkill(w);
}
