/*
 * Exercises the functions that add controls to a window. Each call appends an entry to the
 * window's array and paints the control into its client bitmap, so tests read the entry through
 * last() and the paint through pixel() or map(). The fixture swaps two skin pictures for ones
 * whose colour tells the source column, which makes stretching and clipping visible pixel by
 * pixel. Positions are given in units of two client pixels, so x = 5 paints from pixel 10.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "kq_bitmap.h"
#include "kq_testwinbox.h"
#include "kq_winbox.h"
#include "kq_winboxwindow.h"

namespace {

constexpr int clientw = 300, clienth = 200;

// A window over a plain client bitmap, and skin pictures swapped for test
// pictures whose every column has its own colour.
class kq_winboxcontrol : public kq_winboxtest {
protected:
    kq_twbwindow *window = nullptr;
    // The skin's own button and toggle pictures, held here while the test pictures take their
    // place.
    kq_tbitmap *saved[2] = {};

    void SetUp() override
    {
        // The base setup comes first, because the skin pictures saved below belong to the state it
        // prepares.
        kq_winboxtest::SetUp();
        window = kq_winbox_windowcreate("w", kq_bitmap_create("client", clientw, clienth, 16), nullptr,
                                        kq_wbwindow_flagnoheader, 0, 0);
        ASSERT_NE(window, nullptr);
        saved[0] = ptr_twinbox.button;
        saved[1] = ptr_twinbox.togglebutton;
        ptr_twinbox.button = columns(21, 20, buttonblue);
        ptr_twinbox.togglebutton = columns(21, 20, toggleblue);
    }
    void TearDown() override
    {
        kq_winbox_windowkill(window);
        // The test pictures must be freed while the skin still points at them; restoring first
        // would free the skin's own pictures and leak these.
        kq_bitmap_free(ptr_twinbox.button);
        kq_bitmap_free(ptr_twinbox.togglebutton);
        ptr_twinbox.button = saved[0];
        ptr_twinbox.togglebutton = saved[1];
        kq_winboxtest::TearDown();
    }
    // Opaque 32-bit pictures; components off the multiples of 8 (4 for
    // green) keep their RGB565 word through an opaque blend, exact or not.
    static constexpr int buttonblue = 7, toggleblue = 247;
    // A step of 8 is one step of the 5-bit red, so each column up to x = 31 gets its own value:
    // column 3 is 31, which is 3 in RGB565.
    static int red(int x) { return 7 + 8 * x; }
    // Green tells only odd rows from even ones: 3 or 7, one step of the 6-bit green.
    static int green(int y) { return 3 + 4 * (y & 1); }
    // The client word expected where source pixel (x, y) is shown; blue tells which of the two
    // pictures it came from.
    static int word(int x, int y, int blue) { return kq_bitmap_pixelconvert24to16(red(x), green(y), blue); }
    // The caller owns the picture and has to free it.
    static kq_tbitmap *columns(int w, int h, int blue)
    {
        kq_tbitmap *b = kq_bitmap_create("columns", w, h, 32);
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++)
                kq_bitmap_setpixel(b, x, y, 255, red(x), green(y), blue);
        kq_bitmap_crunch(b, 2);
        return b;
    }
    // Cut to 16 bits so that the result compares directly with word() and the theme colour values.
    int pixel(int x, int y) { return kq_bitmap_getrawpixel(window->bitmap, x, y) & 0xFFFF; }
    // Needs at least one control, as the index would otherwise be -1. The reference points into
    // the window's array, so take it anew after each create.
    const kq_twbressource &last() { return window->ressource[window->nbressource - 1]; }
    // The client pixels of (x, y, w, h) as rows of theme colour digits, '.'
    // where the pixel kept its background (0) and '?' for anything else.
    std::vector<std::string> map(int x, int y, int w, int h)
    {
        std::vector<std::string> rows;
        for (int j = 0; j < h; j++) {
            std::string row;
            for (int i = 0; i < w; i++) {
                const int v = pixel(x + i, y + j);
                // Background pixels keep their '.', since the loop below does not run for 0. A
                // control painted in a colour whose word is 0 therefore looks like background too.
                char c = v == 0 ? '.' : '?';
                for (int n = 1; n <= 4 && v != 0; n++)
                    if (v == ptr_twinbox.color[n].value)
                        c = static_cast<char>('0' + n);
                row += c;
            }
            rows.push_back(row);
        }
        return rows;
    }
};

struct sizecase {
    const char *what;
    std::function<void(kq_twbwindow *)> create;
    // When set, the call must add no entry and paint nothing, and the type and sizes after it are
    // not looked at.
    bool refused;
    int type, sizex, sizey;
};

// Namespace scope lets the lambdas of the table use these without capturing them. The controls
// store their addresses, so they must also outlive the window.
int value = 5;
char chars[512] = "abc";
int bounds[2] = {0, 10};
kq_tbitmap *const nobitmap = nullptr;

} // namespace

TEST_F(kq_winboxcontrol, refusals_and_sizes)
{
    kq_tbitmap *picture = kq_bitmap_create("pic", 10, 6, 16);
    // 21 is the width of the fixture's button picture; the sizes of the other controls are read
    // from the installed skin and fonts.
    const int pw = 21, fw1 = kq_winbox_getfontsizex(1), fh1 = kq_winbox_getfontsizey(1);
    const int checkw = ptr_twinbox.checkbox->sizex, checkh = ptr_twinbox.checkbox->sizey;
    const int sliderh = ptr_twinbox.slider->sizey;
    const int spinw = ptr_twinbox.spinner->sizex, spinh = ptr_twinbox.spinner->sizey;
    const int dropw = ptr_twinbox.droplist->sizex, droph = ptr_twinbox.droplist->sizey;
    const int leftw = ptr_twinbox.buttonleft->sizex, lefth = ptr_twinbox.buttonleft->sizey;
    using W = kq_twbwindow *;
    // The expected sizes follow a few rules. A box takes twice its size plus 4, so 3 by 2 gives 10
    // by 8. Box and groupbox count a negative size as 0, while blackbox -5 gives -10 + 4 = -6. An
    // integer input takes 8 pixels per character plus 6: 5 gives 46 and -1 gives -2. Character
    // inputs need a length of at least 3.
    const sizecase cases[] = {
        {"text 5", [](W w) { kq_winbox_windowcreatetextressource(w, "n", "Hello", 1, 1, 0); }, false, 0, 40, 12},
        {"text null", [](W w) { kq_winbox_windowcreatetextressource(w, "n", nullptr, 1, 1, 0); }, false, 0, 0, 12},
        {"checkbox", [](W w) { kq_winbox_windowcreatecheckboxressource(w, "n", "c", 1, 1, 1, 0, &value, 0); }, false,
         1, checkw, checkh},
        {"checkbox null", [](W w) { kq_winbox_windowcreatecheckboxressource(w, "n", "c", 1, 1, 1, 0, nullptr, 0); },
         true, 0, 0, 0},
        {"invcheckbox", [](W w) { kq_winbox_windowcreateinvcheckboxressource(w, "n", "c", 1, 1, 1, 0, &value, 0); },
         false, 2, 14, 14},
        {"invcheckbox null",
         [](W w) { kq_winbox_windowcreateinvcheckboxressource(w, "n", "c", 1, 1, 1, 0, nullptr, 0); }, true, 0, 0, 0},
        {"button empty", [](W w) { kq_winbox_windowcreatebuttonressource(w, "n", "", nobitmap, 1, 1, 9, 9, 0); },
         false, 3, pw + 3, fh1 + 8},
        {"button text", [](W w) { kq_winbox_windowcreatebuttonressource(w, "n", "OK", nobitmap, 1, 1, 9, 9, 0); },
         false, 3, pw + 2 * fw1 + 3, fh1 + 8},
        {"button null", [](W w) { kq_winbox_windowcreatebuttonressource(w, "n", nullptr, nobitmap, 1, 1, 9, 9, 0); },
         true, 0, 0, 0},
        {"button picture",
         [picture](W w) { kq_winbox_windowcreatebuttonressource(w, "n", nullptr, picture, 1, 1, 5, 3, 0); }, false, 3,
         pw + 10 - 1, 6 + 8},
        {"invisible empty",
         [](W w) { kq_winbox_windowcreateinvisiblebuttonressource(w, "n", "", nobitmap, 1, 1, 5, 3, 0); }, true, 0, 0, 0},
        {"invisible null",
         [](W w) { kq_winbox_windowcreateinvisiblebuttonressource(w, "n", nullptr, nobitmap, 1, 1, 5, 3, 0); }, true, 0, 0, 0},
        {"invisible text",
         [](W w) { kq_winbox_windowcreateinvisiblebuttonressource(w, "n", "ab", nobitmap, 1, 1, 5, 3, 0); }, false, 4,
         2 * fw1 + 6, fh1 + 6},
        {"invisible picture",
         [picture](W w) { kq_winbox_windowcreateinvisiblebuttonressource(w, "n", "", picture, 1, 1, 5, 3, 0); },
         false, 4, 16, 12},
        {"intinput 0", [](W w) { kq_winbox_windowcreateintinputressource(w, "n", "", 1, 1, 0, 0, 9, &value, 0); },
         true, 0, 0, 0},
        {"intinput null", [](W w) { kq_winbox_windowcreateintinputressource(w, "n", "", 1, 1, 5, 0, 9, nullptr, 0); },
         true, 0, 0, 0},
        {"intinput 5", [](W w) { kq_winbox_windowcreateintinputressource(w, "n", "", 1, 1, 5, 0, 9, &value, 0); },
         false, 5, 46, 17},
        {"intinput -1", [](W w) { kq_winbox_windowcreateintinputressource(w, "n", "", 1, 1, -1, 0, 9, &value, 0); },
         false, 5, -2, 17},
        {"charinput 2", [](W w) { kq_winbox_windowcreatecharinputressource(w, "n", "", 1, 1, 2, chars, 0); }, true, 0, 0, 0},
        {"charinput null", [](W w) { kq_winbox_windowcreatecharinputressource(w, "n", "", 1, 1, 9, nullptr, 0); },
         true, 0, 0, 0},
        {"charinput 3", [](W w) { kq_winbox_windowcreatecharinputressource(w, "n", "", 1, 1, 3, chars, 0); }, false, 6,
         30, 17},
        {"line 0", [](W w) { kq_winbox_windowcreatelineressource(w, "n", "", 1, 1, 0, 0); }, true, 0, 0, 0},
        {"line -1", [](W w) { kq_winbox_windowcreatelineressource(w, "n", "", 1, 1, -1, 0); }, true, 0, 0, 0},
        {"line 10", [](W w) { kq_winbox_windowcreatelineressource(w, "n", "", 1, 1, 10, 0); }, false, 7, 20, 4},
        {"color", [](W w) { kq_winbox_windowcreatecolorressource(w, "n", "", 1, 1, &value, &value, &value, &value, 0); },
         false, 8, 30, 16},
        {"box 0", [](W w) { kq_winbox_windowcreateboxressource(w, "n", "", 1, 1, 0, 0, 0); }, false, 9, 4, 4},
        {"box -5", [](W w) { kq_winbox_windowcreateboxressource(w, "n", "", 1, 1, -5, -5, 0); }, false, 9, 4, 4},
        {"box 3x2", [](W w) { kq_winbox_windowcreateboxressource(w, "n", "", 1, 1, 3, 2, 0); }, false, 9, 10, 8},
        {"blackbox 0", [](W w) { kq_winbox_windowcreateblackboxressource(w, "n", "", 1, 1, 0, 0, 0); }, false, 10, 4,
         4},
        {"blackbox -5", [](W w) { kq_winbox_windowcreateblackboxressource(w, "n", "", 1, 1, -5, -5, 0); }, false, 10,
         -6, -6},
        {"whitebox 0", [](W w) { kq_winbox_windowcreatewhiteboxressource(w, "n", "", 1, 1, 0, 0, 0); }, false, 11, 4,
         4},
        {"groupbox -5", [](W w) { kq_winbox_windowcreategroupboxressource(w, "n", "", 1, 1, -5, -5, 0); }, false, 12,
         4, 4},
        {"hscroller -3",
         [](W w) {
             // A negative length counts as 0: 168 is also the width that the track test below gets
             // for length 0.
             kq_winbox_windowcreatehscrollerressource(w, "n", "", 1, 1, -3, &bounds[0], &bounds[1], 2, &value, &value, 0);
         },
         false, 13, 168, 22},
        {"hscroller 4",
         [](W w) {
             // Each unit of length adds 8 pixels to the 168 of an empty track: 168 + 4 * 8 = 200.
             kq_winbox_windowcreatehscrollerressource(w, "n", "", 1, 1, 4, &bounds[0], &bounds[1], 2, &value, &value, 0);
         },
         false, 13, 200, 22},
        {"vscroller 4",
         [](W w) {
             // The same rule as for the horizontal one with width and height exchanged.
             kq_winbox_windowcreatevscrollerressource(w, "n", "", 1, 1, 4, &bounds[0], &bounds[1], 2, &value, &value, 0);
         },
         false, 14, 22, 200},
        {"simplebutton 0", [](W w) { kq_winbox_windowcreatesimplebuttonressource(w, "n", "", 1, 1, 0, 0, 0); }, false,
         15, 4, 4},
        {"password 2", [](W w) { kq_winbox_windowcreatecharpasswordinputressource(w, "n", "", 1, 1, 2, chars, 0); },
         true, 0, 0, 0},
        {"password 3", [](W w) { kq_winbox_windowcreatecharpasswordinputressource(w, "n", "", 1, 1, 3, chars, 0); },
         false, 16, 30, 17},
        {"toggle", [](W w) { kq_winbox_windowcreatetogglebuttonressource(w, "n", "ab", 1, 1, 4, 0, &value, 0); }, false,
         17, pw + 2 * fw1 + 3, fh1 + 8},
        {"toggle null", [](W w) { kq_winbox_windowcreatetogglebuttonressource(w, "n", "ab", 1, 1, 4, 0, nullptr, 0); },
         true, 0, 0, 0},
        {"invtoggle", [](W w) { kq_winbox_windowcreateinvtogglebuttonressource(w, "n", "", 1, 1, 4, 0, &value, 0); },
         false, 18, pw + 3, fh1 + 8},
        {"invtoggle null",
         [](W w) { kq_winbox_windowcreateinvtogglebuttonressource(w, "n", "", 1, 1, 4, 0, nullptr, 0); }, true, 0, 0, 0},
        {"slider", [](W w) { kq_winbox_windowcreatesliderressource(w, "n", "", 1, 1, 0, 9, &value, 0); }, false, 19, 64,
         sliderh},
        {"slider null", [](W w) { kq_winbox_windowcreatesliderressource(w, "n", "", 1, 1, 0, 9, nullptr, 0); }, true, 0, 0, 0},
        {"spinner", [](W w) { kq_winbox_windowcreatespinnerressource(w, "n", "", 1, 1, 0, 9, &value, 0); }, false, 20,
         spinw, spinh},
        {"spinner null", [](W w) { kq_winbox_windowcreatespinnerressource(w, "n", "", 1, 1, 0, 9, nullptr, 0); },
         true, 0, 0, 0},
        {"droplist null", [](W w) { kq_winbox_windowcreatedroplistressource(w, "n", "", 1, 1, nullptr, 0); }, false, 21,
         dropw, droph},
        {"custom 2", [](W w) { kq_winbox_windowcreatecustombuttonressource(w, "n", "", 1, 1, 2, 0); }, false, 22, leftw,
         lefth},
        {"custom 4", [](W w) { kq_winbox_windowcreatecustombuttonressource(w, "n", "", 1, 1, 4, 0); }, true, 0, 0, 0},
        {"custom -1", [](W w) { kq_winbox_windowcreatecustombuttonressource(w, "n", "", 1, 1, -1, 0); }, true, 0, 0, 0},
    };
    for (const sizecase &c : cases) {
        // The controls pile up in one window, so the count is taken anew for each case.
        const int before = window->nbressource;
        // Two bytes per pixel, as the client bitmap is 16 bits deep. The copy lets a refused call
        // be checked for stray paint as well.
        std::vector<uint8_t> pixels(kq_bitmap_getpicture(window->bitmap),
                                    kq_bitmap_getpicture(window->bitmap) + clientw * clienth * 2);
        c.create(window);
        if (c.refused) {
            EXPECT_EQ(window->nbressource, before) << c.what;
            EXPECT_EQ(std::memcmp(pixels.data(), kq_bitmap_getpicture(window->bitmap), pixels.size()), 0) << c.what;
            continue;
        }
        // Fatal, because without a new entry last() would show the control of an earlier case.
        ASSERT_EQ(window->nbressource, before + 1) << c.what;
        EXPECT_EQ(last().type, c.type) << c.what;
        EXPECT_EQ(last().sizex, c.sizex) << c.what;
        EXPECT_EQ(last().sizey, c.sizey) << c.what;
        // Every accepted case passes x = 1, which is stored doubled.
        EXPECT_EQ(last().posx, 2) << c.what;
        EXPECT_EQ(last().state, 0) << c.what;
        // A null window takes nothing either.
        c.create(nullptr);
    }
    kq_bitmap_free(picture);
}

TEST_F(kq_winboxcontrol, parameters_stored_by_type)
{
    int a = 1, r = 2, g = 3, b = 4, lo = 0, hi = 9, pos = 3, target = 4;
    // The position is stored doubled, 3 and -4 becoming 6 and -8, while the limits -7 and 70 are
    // kept as given.
    kq_winbox_windowcreateintinputressource(window, "int", "Label", 3, -4, 5, -7, 70, &value, 77);
    // Stays in use only until the next create, which may change the array behind it.
    const kq_twbressource &i = last();
    EXPECT_STREQ(i.name, "int");
    EXPECT_STREQ(i.text, "Label");
    EXPECT_EQ(i.posx, 6);
    EXPECT_EQ(i.posy, -8);
    EXPECT_EQ(i.min, -7);
    EXPECT_EQ(i.max, 70);
    EXPECT_EQ(i.ptrlong, &value);
    EXPECT_EQ(i.shortcut, 77);
    EXPECT_EQ(i.ptrchar, nullptr);
    EXPECT_EQ(i.bitmap, nullptr);

    kq_winbox_windowcreatecharinputressource(window, "c", "", 0, 0, 10, chars, 0);
    EXPECT_EQ(last().min, 0);
    // The stored maximum is the given length less 2, so 10 becomes 8; this fits the refusal of
    // lengths below 3.
    EXPECT_EQ(last().max, 8);
    EXPECT_EQ(last().ptrchar, chars);
    // Pointers that a type does not use are null, even though the entry before it had set its own.
    EXPECT_EQ(last().ptrlong, nullptr);

    kq_winbox_windowcreatecheckboxressource(window, "k", "", 0, 0, 8, 3, &value, 0);
    EXPECT_EQ(last().mask, 8);
    EXPECT_EQ(last().comp, 3);
    EXPECT_EQ(last().ptrlong, &value);
    EXPECT_EQ(last().min, 0);

    kq_winbox_windowcreatecolorressource(window, "col", "", 0, 0, &a, &r, &g, &b, 0);
    // The entry holds the callers' four addresses, one per component, not their values.
    EXPECT_EQ(last().alpha, &a);
    EXPECT_EQ(last().red, &r);
    EXPECT_EQ(last().green, &g);
    EXPECT_EQ(last().blue, &b);

    kq_winbox_windowcreatevscrollerressource(window, "v", "", 0, 0, 1, &lo, &hi, 6, &pos, &target, 0);
    EXPECT_EQ(last().ptrmin, &lo);
    EXPECT_EQ(last().ptrmax, &hi);
    // The scroller's page of 6 goes into comp, the field in which a checkbox keeps its comparison
    // value.
    EXPECT_EQ(last().comp, 6);
    EXPECT_EQ(last().ptrlong, &pos);
    EXPECT_EQ(last().inertia, &target);

    kq_tbitmap *picture = kq_bitmap_create("pic", 4, 4, 16);
    kq_winbox_windowcreatebuttonressource(window, "b", "", picture, 0, 0, 2, 2, 0);
    // The entry keeps the caller's own pointer, not a copy of the picture.
    EXPECT_EQ(last().bitmap, picture);
    kq_winbox_windowcreatedroplistressource(window, "d", "", 0, 0, chars, 0);
    EXPECT_EQ(last().ptrchar, chars);
    EXPECT_EQ(last().bitmap, nullptr);
    kq_bitmap_free(picture);
}

TEST_F(kq_winboxcontrol, frames_pixel_by_pixel)
{
    // Each look lists the rows from the top in the digits of map(). A size of 1 by 1 gives a 6 by
    // 6 box at pixel 10, 10, since 2 * 1 + 4 = 6.
    struct {
        const char *what;
        std::function<void()> create;
        std::vector<std::string> look;
    } const cases[] = {
        {"box", [this] { kq_winbox_windowcreateboxressource(window, "b", "", 5, 5, 1, 1, 0); },
         {"111112", "1....3", "1....3", "1....3", "1....3", "233333"}},
        {"simplebutton", [this] { kq_winbox_windowcreatesimplebuttonressource(window, "b", "", 5, 5, 1, 1, 0); },
         {"333332", "3....1", "3....1", "3....1", "3....1", "211111"}},
        {"blackbox", [this] { kq_winbox_windowcreateblackboxressource(window, "b", "", 5, 5, 1, 1, 0); },
         {"111112", "122223", "12..23", "12..23", "122223", "233333"}},
        {"groupbox", [this] { kq_winbox_windowcreategroupboxressource(window, "b", "", 5, 5, 1, 1, 0); },
         {"111112", "133323", "13..13", "13..13", "121113", "233333"}},
        {"line", [this] { kq_winbox_windowcreatelineressource(window, "l", "", 5, 5, 3, 0); },
         {"......", "111111", "333333", "......"}},
        {"password", [this] { kq_winbox_windowcreatecharpasswordinputressource(window, "p", "", 5, 5, 3, chars, 0); },
         {std::string(29, '1') + "2", "1" + std::string(28, '2') + "3", "12" + std::string(26, '4') + "23"}},
    };
    for (const auto &c : cases) {
        // Sets the client back to 0, so each case starts from plain background and cannot inherit
        // the frame before it.
        kq_bitmap_drawbox(window->bitmap, 0, 0, clientw, clienth, 255, 0, 0, 0, 0, 255, 255, 255, 255);
        c.create();
        // The look sets how much is read: for the password input that is the full 30 pixels, 3 * 8
        // + 6, but only its top three rows.
        const int w = static_cast<int>(c.look[0].size()), h = static_cast<int>(c.look.size());
        // The box of "black" pixels reads as the background here.
        std::vector<std::string> got = map(10, 10, w, h);
        EXPECT_EQ(got, c.look) << c.what;
        // Nothing outside the control's box.
        EXPECT_EQ(pixel(9, 10), 0) << c.what;
        // These two pixels lie just left of and just above the control's corner at 10, 10.
        EXPECT_EQ(pixel(10, 9), 0) << c.what;
    }
}

TEST_F(kq_winboxcontrol, input_rows_darken_toward_the_top)
{
    kq_winbox_windowcreateintinputressource(window, "i", "", 10, 10, 5, 0, 9, &value, 0);
    for (int i = 0; i < 13; i++) {
        // The last row is white and each row above it is 4 darker: row 12 gives 255, row 0 gives
        // 255 - 48 = 207.
        const int g = 255 - 4 * (12 - i);
        const int want = kq_bitmap_pixelconvert24to16(g, g, g);
        // The control starts at pixel 20 and is 46 wide; two frame pixels on each side leave the
        // columns 22 to 63.
        for (int x = 22; x < 22 + 42; x++)
            ASSERT_EQ(pixel(x, 22 + i), want) << x << "," << i;
    }
    EXPECT_EQ(map(20, 20, 46, 1)[0], std::string(45, '1') + "2");
}

TEST_F(kq_winboxcontrol, whitebox_fades_in_then_bands)
{
    kq_winbox_windowcreatewhiteboxressource(window, "w", "", 10, 10, 2, 2, 0);
    // 2 * 2 + 4 = 8, of which the frame takes two rows at the top and two at the bottom, leaving
    // the four rows checked below.
    ASSERT_EQ(last().sizey, 8);
    // How much each inner row falls short of 255. The fade loses 8 per row, so at that pace it is
    // used up at row 8.
    const int lowered[4] = {64, 56, 48, 40};
    for (int i = 0; i < 4; i++) {
        const int g = 255 - lowered[i];
        EXPECT_EQ(pixel(22, 22 + i), kq_bitmap_pixelconvert24to16(g, g, g)) << i;
    }
    // A tall one: rows 9 to 11 plain, 12 to 23 tinted, 24 to 35 plain.
    kq_winbox_windowcreatewhiteboxressource(window, "t", "", 50, 10, 2, 30, 0);
    const int plain = kq_bitmap_pixelconvert24to16(255, 255, 255), tint = kq_bitmap_pixelconvert24to16(239, 239, 255);
    // Starts after the fade. The quotient i / 12 numbers the bands and the odd ones are tinted:
    // rows 12 to 23 and again from row 36.
    for (int i = 9; i <= 40; i++)
        EXPECT_EQ(pixel(102, 22 + i), (i / 12) % 2 != 0 ? tint : plain) << i;
}

TEST_F(kq_winboxcontrol, odd_three_slice_fills_the_width)
{
    // 21 columns: 10 left, the middle stretched, 10 right.
    for (const int textlen : {0, 1, 5}) {
        kq_bitmap_drawbox(window->bitmap, 0, 0, clientw, clienth, 255, 0, 0, 0, 0, 255, 255, 255, 255);
        // Spaces widen the button without covering its face, so each column of the row below still
        // shows the picture.
        const std::string text(static_cast<size_t>(textlen), ' ');
        kq_winbox_windowcreatebuttonressource(window, "b", text.c_str(), nobitmap, 5, 5, 0, 0, 0);
        const int w = last().sizex;
        // The face's 21 columns plus 8 per character plus 3: 24, 32 and 64 pixels for the three
        // lengths.
        ASSERT_EQ(w, 21 + textlen * 8 + 3);
        for (int x = 0; x < w; x++) {
            // For w = 32, x from 0 to 9 shows columns 0 to 9, x from 10 to 21 repeats column 10,
            // and x = 22 shows 22 - 11 = 11, up to column 20 at x = 31.
            const int src = x < 10 ? x : x < w - 10 ? 10 : x - (w - 21);
            ASSERT_EQ(pixel(10 + x, 10 + 2), word(src, 2, buttonblue)) << textlen << ": " << x;
        }
        EXPECT_EQ(pixel(10 + w, 12), 0) << textlen;
        EXPECT_EQ(pixel(9, 12), 0) << textlen;
    }
    // Narrower than the picture: both ends overlap, the right one wins.
    kq_tbitmap *face = ptr_twinbox.button;
    kq_tbitmap *target = kq_bitmap_create("t", 40, 20, 16);
    // Asked for 15 pixels, it still shows 20: columns 0 to 9, then 11 to 20 starting at x = 10.
    // Column 10, the stretched middle, does not appear, and x = 20 keeps its background.
    kq_winbox_drawthreeslice(target, face, 0, 0, 15);
    for (int x = 0; x < 20; x++) {
        const int want = word(x < 10 ? x : x + 1, 0, buttonblue);
        EXPECT_EQ(kq_bitmap_getrawpixel(target, x, 0) & 0xFFFF, want) << x;
    }
    EXPECT_EQ(kq_bitmap_getrawpixel(target, 20, 0), 0);
    kq_bitmap_free(target);
}

TEST_F(kq_winboxcontrol, scroller_tracks_stretch_their_middle)
{
    // Tracks drawn from column (row) coded pictures: 15 wide, m = 7.
    kq_tbitmap *savedh = ptr_twinbox.hscroller, *savedv = ptr_twinbox.vscroller;
    ptr_twinbox.hscroller = columns(15, 12, buttonblue);
    // This only provides a picture of the right size and depth; the loop below recodes every pixel
    // so that red tells the row.
    ptr_twinbox.vscroller = columns(12, 15, buttonblue);
    // Rows of the vertical one: column x of the picture is row x of the track.
    for (int y = 0; y < 15; y++)
        for (int x = 0; x < 12; x++)
            kq_bitmap_setpixel(ptr_twinbox.vscroller, x, y, 255, red(y), green(x), buttonblue);
    kq_winbox_windowcreatehscrollerressource(window, "h", "", 5, 5, 0, &bounds[0], &bounds[1], 1, &value, &value, 0);
    ASSERT_EQ(last().sizex, 168);
    for (int i = 0; i < 168; i++) {
        // A track has two caps of 7 pixels and a middle that repeats column 7 from 52 to 115. The
        // stretches 7 to 51 and 116 to 160 stay unpainted, and -1 marks them. The far cap starts
        // at column 7 again: i = 161 shows column 7 and i = 167 column 13.
        int src = -1; // untouched
        if (i < 7)
            src = i;
        else if (i >= 168 - 7)
            src = 7 + i - (168 - 7);
        else if (i >= 52 && i <= 168 - 53)
            src = 7;
        // Pixel row 11 is row 1 of the track, which starts at 10, hence the 1 passed for the
        // green.
        ASSERT_EQ(pixel(10 + i, 11), src < 0 ? 0 : word(src, 1, buttonblue)) << i;
    }
    kq_winbox_windowcreatevscrollerressource(window, "v", "", 120, 5, 0, &bounds[0], &bounds[1], 1, &value, &value, 0);
    ASSERT_EQ(last().sizey, 168);
    for (int i = 0; i < 168; i++) {
        int src = -1;
        if (i < 7)
            src = i;
        else if (i >= 168 - 7)
            src = 7 + i - (168 - 7);
        else if (i >= 52 && i <= 168 - 53)
            src = 7;
        // The track starts at pixel 240, so 243 is its column 3; along it red now follows the row.
        ASSERT_EQ(pixel(243, 10 + i), src < 0 ? 0 : word(src, 3, buttonblue)) << i;
    }
    kq_bitmap_free(ptr_twinbox.hscroller);
    kq_bitmap_free(ptr_twinbox.vscroller);
    ptr_twinbox.hscroller = savedh;
    ptr_twinbox.vscroller = savedv;
}

TEST_F(kq_winboxcontrol, toggle_face_follows_the_bound_value)
{
    // 5 has the bits 4 and 1 set and bit 2 clear, which the masks below rely on.
    int v = 5;
    struct {
        int mask, comp;
        bool on;
    } const cases[] = {{4, 0, true}, {2, 0, false}, {0, 5, true}, {0, 6, false}, {1, 5, true}};
    int x = 0;
    for (const auto &c : cases) {
        kq_winbox_windowcreatetogglebuttonressource(window, "t", "", x, 0, c.mask, c.comp, &v, 0);
        EXPECT_EQ(kq_winbox_ressourceison(&last()), c.on ? 1 : 0);
        // Column 3 lies in the unstretched left end of the face, so only the blue of the picture
        // can differ between on and off.
        EXPECT_EQ(pixel(2 * x + 3, 2), word(3, 2, c.on ? toggleblue : buttonblue)) << c.mask << "," << c.comp;
        // The inverse type shows the same face as the plain one for the same value, mask and comp.
        kq_winbox_windowcreateinvtogglebuttonressource(window, "i", "", x, 30, c.mask, c.comp, &v, 0);
        EXPECT_EQ(pixel(2 * x + 3, 62), word(3, 2, c.on ? toggleblue : buttonblue)) << c.mask << "," << c.comp;
        // 15 units are 30 pixels, which clears the 24 of a button without a caption.
        x += 15;
    }
}

TEST_F(kq_winboxcontrol, labels_and_captions_in_their_fonts)
{
    // The same text primitive calls on a copy of the client give the same picture.
    kq_tbitmap *want = kq_bitmap_copy(window->bitmap);
    const kq_twinboxcolor &black = ptr_twinbox.color[0], &white = ptr_twinbox.color[4];
    kq_winbox_windowcreatetextressource(window, "t", "Label", 10, 20, 0);
    // A label is drawn twice: black one pixel right and down, then white over it. In the other
    // order the shadow would cover the letters.
    kq_bitmap_drawtext(want, 21, 41, "Label", 2, 11, black.a, black.r, black.g, black.b);
    kq_bitmap_drawtext(want, 20, 40, "Label", 2, 11, white.a, white.r, white.g, white.b);
    kq_winbox_windowcreatebuttonressource(window, "b", "Go", nobitmap, 10, 60, 0, 0, 0);
    // The face comes before the caption here too. Its width, 21 + 2 * 8 + 3 = 40, is the span of
    // columns compared below.
    kq_winbox_drawthreeslice(want, ptr_twinbox.button, 20, 120, 21 + 2 * 8 + 3);
    const int fh1 = kq_winbox_getfontsizey(1);
    // The caption starts 2 pixels after the 10 columns of the left end, and is centred on the
    // middle of the 20 pixel high face.
    kq_bitmap_drawtext(want, 20 + 10 + 2, 120 + 10 - fh1 / 2, "Go", 1, 11, white.a, white.r, white.g, white.b);
    // Only the rectangles around the label and the button are compared, so a mismatch is reported
    // at its exact pixel.
    for (int y = 40; y < 60; y++)
        for (int x = 20; x < 80; x++)
            ASSERT_EQ(pixel(x, y), kq_bitmap_getrawpixel(want, x, y) & 0xFFFF) << x << "," << y;
    for (int y = 120; y < 140; y++)
        for (int x = 20; x < 60; x++)
            ASSERT_EQ(pixel(x, y), kq_bitmap_getrawpixel(want, x, y) & 0xFFFF) << x << "," << y;
    kq_bitmap_free(want);
}

TEST_F(kq_winboxcontrol, caller_keeps_its_pictures)
{
    kq_tbitmap *picture = kq_bitmap_create("pic", 40, 10, 32);
    // Only row 3 is coded, with a blue that grows by 4 per column, so one pixel of that row is
    // enough to tell the source column.
    for (int x = 0; x < 40; x++)
        kq_bitmap_setpixel(picture, x, 3, 255, 255, 3, 7 + 4 * x);
    kq_bitmap_crunch(picture, 2);
    // Taken after the crunch, since that is the state in which the picture has to come back.
    const int size = kq_bitmap_getsize(picture);
    // Shown 2 x 10 wide: narrower than the picture, so drawn from a smoothed 32-bit copy.
    kq_winbox_windowcreateinvisiblebuttonressource(window, "i", "", picture, 5, 5, 10, 5, 0);
    // 20 units are 40 pixels, the picture's own width, so here it is shown unscaled and column 7
    // can be looked up directly.
    kq_winbox_windowcreatebuttonressource(window, "b", "", picture, 5, 30, 20, 5, 0);
    // Both buttons draw from this picture, yet its crunch, depth, size and reference count must be
    // as before; any conversion has to work on a copy.
    EXPECT_EQ(kq_bitmap_getcrunch(picture), 2);
    EXPECT_EQ(kq_bitmap_getbitpixel(picture), 32);
    EXPECT_EQ(kq_bitmap_getsize(picture), size);
    EXPECT_EQ(kq_bitmap_getref(picture), 0);
    // The button's copy sits two pixels in.
    EXPECT_EQ(pixel(12 + 7, 62 + 3), kq_bitmap_pixelconvert24to16(255, 3, 7 + 4 * 7));
    kq_bitmap_free(picture);
    EXPECT_EQ(window->nbressource, 2);
}

TEST_F(kq_winboxcontrol, sizes_from_scripts_saturate_and_paint_only_the_client)
{
    // Doubling INT_MAX does not fit an int, so the stored size has to stop at INT_MAX instead of
    // wrapping to a negative one.
    kq_winbox_windowcreateblackboxressource(window, "b", "", 0, 0, INT_MAX, INT_MAX, 0);
    EXPECT_EQ(last().sizex, INT_MAX);
    // 2 * (1 << 30) is already one past INT_MAX, so this height overflows on the doubling alone,
    // while the width of 3 stays ordinary.
    kq_winbox_windowcreatewhiteboxressource(window, "w", "", 0, 0, 3, 1 << 30, 0);
    kq_winbox_windowcreatewhiteboxressource(window, "w", "", INT_MIN, INT_MIN, INT_MAX, INT_MAX, 0);
    // The low end saturates in the same way: INT_MIN doubled stays INT_MIN.
    EXPECT_EQ(last().posx, INT_MIN);
    kq_winbox_windowcreatehscrollerressource(window, "h", "", INT_MAX, 0, INT_MAX, &bounds[0], &bounds[1], 1, &value,
                                             &value, 0);
    EXPECT_EQ(last().posx, INT_MAX);
    EXPECT_EQ(last().sizex, INT_MAX);
    kq_winbox_windowcreatevscrollerressource(window, "v", "", -100, -100, INT_MAX, &bounds[0], &bounds[1], 1, &value,
                                             &value, 0);
    // The doubled x is -10, so the face begins left of the client and only its right part can be
    // painted.
    kq_winbox_windowcreatebuttonressource(window, "b", "x", nobitmap, -5, 3, 0, 0, 0);
    kq_winbox_windowcreatebuttonressource(window, "b", "x", nobitmap, INT_MIN / 2, INT_MAX / 2, 0, 0, 0);
    kq_winbox_windowcreateintinputressource(window, "i", "", INT_MAX, INT_MAX, INT_MIN, 0, 0, &value, 0);
    // None of these extreme values is a reason to refuse: all eight calls add their control, and
    // painting has to clip to the client.
    EXPECT_EQ(window->nbressource, 8);
}

namespace {

using kq_winboxcontrols = kq_winboxtest;

} // namespace

// Runs on the plain winbox fixture, so the controls appear with the installed skin pictures and
// not the column-coded ones.
TEST_F(kq_winboxcontrols, one_of_each_type_as_the_golden_picture)
{
    kq_twbwindow *w = kq_testwinbox_controls();
    ASSERT_NE(w, nullptr);
    std::vector<int> types;
    for (int i = 0; i < w->nbressource; i++)
        types.push_back(w->ressource[i].type);
    // The picture vouches only for the controls it contains, so each type number below
    // kq_wbressource_nbtype must occur at least once. A missing one is reported by its label.
    for (int t = 0; t < kq_wbressource_nbtype; t++)
        EXPECT_NE(std::find(types.begin(), types.end(), t), types.end()) << kq_wbressource_label[t];
    EXPECT_TRUE(kq_testwinbox_checkgolden(present(), "controls"));
    kq_winbox_windowkill(w);
}
