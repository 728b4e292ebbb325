// A running dialog on a real window with a software OpenGL: CTest runs this
// binary through scripts/run-engine.sh, which starts a virtual display when
// none is set.
#include <gtest/gtest.h>

#include <vector>

#include "kq_bitmap.h"
#include "kq_testglscript.h"
#include "kq_testwinbox.h"
#include "kq_winbox.h"
#include "kq_winboxmenu.h"
#include "kq_winboxwindow.h"

namespace {

kq_ttestglscript &script = kq_testglscript;
constexpr auto later = kq_testglscript_later;
constexpr auto button = kq_testglscript_button;
constexpr auto click = kq_testglscript_click;
constexpr auto shown = kq_testglscript_shown;
constexpr auto buffer = kq_testglscript_buffer;

// The dialog's controls are bound to these fields by address, so the struct must stay in place as
// long as the window is in use. Some controls share a field, so one input can change several of
// them in the picture.
struct kq_tdialogvalues {
    int on = 1, off = 0, number = 42, low = 0, high = 100, position = 30, target = 30;
    int alpha = 255, red = 200, green = 80, blue = 40;
    char text[kq_winbox_textmax] = "typed", secret[kq_winbox_textmax] = "hidden", choice[kq_winbox_textmax] = "First";
};

// Builds the window with its menu and controls but does not display it. Returns nullptr when the
// window cannot be created.
kq_twbwindow *dialog(kq_tdialogvalues &v)
{
    kq_twinboxmenu *menu = kq_winbox_createmenu();
    kq_winbox_addmenu(menu, "File", "Open");
    kq_winbox_addmenu(menu, "File", "----------------");
    kq_winbox_addmenu(menu, "File", "Save as >");
    kq_winbox_addmenu(menu, "Edit", "Copy");
    kq_tbitmap *b = kq_winbox_windowcreatebitmap("Dialog", 270, 180, menu, kq_winbox_getcolor1(),
                                                 kq_winbox_getcolor2(), kq_winbox_getcolor3());
    kq_twbwindow *w = kq_winbox_windowcreate("Dialog", b, menu, kq_wbwindow_flagnone, 40, 30);
    if (w == nullptr)
        return nullptr;
    kq_tbitmap *picture = kq_winbox_createicon(3);
    kq_winbox_windowcreatetextressource(w, "text", "Text", 4, 14, 0);
    // Both boxes look at bit 0 of v.off. It starts at 0, so the plain box is empty and the inverse
    // one marked; the click that sets it to 1 swaps the two.
    kq_winbox_windowcreatecheckboxressource(w, "check", "Checkbox", 4, 24, 1, 0, &v.off, 0);
    kq_winbox_windowcreateinvcheckboxressource(w, "invcheck", "Invcheckbox", 4, 34, 1, 0, &v.off, 0);
    kq_winbox_windowcreatebuttonressource(w, "button", "Button", nullptr, 4, 44, 0, 0, 0);
    kq_winbox_windowcreateinvisiblebuttonressource(w, "icon", "", picture, 70, 44, 6, 6, 0);
    // This input shares v.number with the slider and the spinner below. Its 42 lies inside both
    // ranges in use, 0 to 99 here and 0 to 100 there.
    kq_winbox_windowcreateintinputressource(w, "int", "Intinput", 4, 62, 6, 0, 99, &v.number, 0);
    kq_winbox_windowcreatecharinputressource(w, "chars", "Charinput", 4, 74, 10, v.text, 0);
    kq_winbox_windowcreatelineressource(w, "line", "", 4, 86, 120, 0);
    kq_winbox_windowcreatecolorressource(w, "color", "Color", 4, 90, &v.alpha, &v.red, &v.green, &v.blue, 0);
    kq_winbox_windowcreateboxressource(w, "box", "", 4, 102, 20, 10, 0);
    kq_winbox_windowcreateblackboxressource(w, "black", "", 30, 102, 20, 10, 0);
    kq_winbox_windowcreatewhiteboxressource(w, "white", "", 56, 102, 20, 10, 0);
    kq_winbox_windowcreategroupboxressource(w, "group", "Group", 82, 102, 40, 20, 0);
    kq_winbox_windowcreatesimplebuttonressource(w, "simple", "", 128, 102, 16, 10, 0);
    // Both scrollers share v.position and v.target. These start equal at 30, so nothing is left to
    // ease and the pictures do not depend on how many frames have run.
    kq_winbox_windowcreatehscrollerressource(w, "h", "", 4, 126, 10, &v.low, &v.high, 10, &v.position, &v.target, 0);
    kq_winbox_windowcreatevscrollerressource(w, "v", "", 246, 14, 10, &v.low, &v.high, 10, &v.position, &v.target,
                                             0);
    kq_winbox_windowcreatecharpasswordinputressource(w, "secret", "Password", 150, 14, 8, v.secret, 0);
    kq_winbox_windowcreatetogglebuttonressource(w, "toggle", "Toggle", 150, 26, 1, 0, &v.on, 0);
    kq_winbox_windowcreateinvtogglebuttonressource(w, "invtoggle", "Invtoggle", 150, 42, 2, 0, &v.on, 0);
    kq_winbox_windowcreatesliderressource(w, "slider", "Slider", 150, 58, 0, 100, &v.number, 0);
    kq_winbox_windowcreatespinnerressource(w, "spinner", "Spinner", 150, 70, 0, 100, &v.number, 0);
    kq_winbox_windowcreatedroplistressource(w, "drop", "Droplist", 150, 84, v.choice, 0);
    kq_winbox_windowcreatecustombuttonressource(w, "arrow", "Arrow", 150, 100, 0, 0);
    // The picture still belongs to this function after it was handed to the icon button, so it is
    // freed here, before the window is first displayed.
    kq_bitmap_free(picture);
    return w;
}

using kq_winboxdialogwindow = kq_testglscriptwindow;

} // namespace

TEST_F(kq_winboxdialogwindow, a_click_a_drag_and_an_open_menu_match_the_golden_pictures)
{
    static kq_tdialogvalues v;
    // The static object keeps the bound addresses valid; the assignment puts back the starting
    // values if the test is repeated in the same process.
    v = kq_tdialogvalues{};
    kq_screen_clear();
    kq_twbwindow *w = dialog(v);
    ASSERT_NE(w, nullptr);
    kq_winbox_windowdisplay(w);
    int x = 0, y = 0;

    // The checkbox: a click in its box turns it on.
    const kq_twbressource *check = kq_winbox_windowgetressource(w, "check");
    // Control positions count from the client corner, so border and title height are added to get
    // screen coordinates. Three more pixels land inside the box.
    click(later(0), w->posx + w->bordersize + check->posx + 3, w->posy + w->headsize + check->posy + 3);
    EXPECT_EQ(kq_winbox_windowtest(w, &x, &y), 0);
    EXPECT_EQ(v.off, 1);
    EXPECT_EQ(kq_winbox_windowtestressource(w, "check"), 1);
    kq_ttestframe frame = shown();
    EXPECT_TRUE(frame.pixels == buffer());
    EXPECT_TRUE(kq_testwinbox_checkgolden(frame, "dialog-1"));

    // A drag by the title bar, 40 pixels right and 20 down.
    const int px = w->posx + 60, py = w->posy + 4;
    const int start = later(1);
    script.pointer[start] = {px, py};
    button(start, SDL_BUTTON_LEFT, true);
    // Four moves of 10 and 5 pixels end 40 right of and 20 below the press, which takes the window
    // from 40, 30 to 80, 50. The release follows one step after the last move.
    for (int n = 1; n <= 4; n++)
        script.pointer[start + n] = {px + 10 * n, py + 5 * n};
    button(start + 5, SDL_BUTTON_LEFT, false);
    EXPECT_EQ(kq_winbox_windowtest(w, &x, &y), 0);
    // The drag is reported as -2 in x, while the call itself still returns 0.
    EXPECT_EQ(x, -2);
    EXPECT_EQ(w->posx, 80);
    EXPECT_EQ(w->posy, 50);
    frame = shown();
    EXPECT_TRUE(frame.pixels == buffer());
    EXPECT_TRUE(kq_testwinbox_checkgolden(frame, "dialog-2"));

    // The "File" menu opened from the menu bar, its first row under the
    // pointer; a click beside it closes it and the close box ends the dialog.
    const int h2 = kq_winbox_getfontsizey(2);
    const int mx = w->posx + w->bordersize + 5 + 3, my = w->posy + w->headsize + 4;
    const int open = later(1);
    click(open, mx, my);
    script.pointer[open + 2] = {mx + 20, w->posy + w->headsize + h2 + 4 + 10 + 2};
    std::vector<uint16_t> menushot;
    // The pointer has moved onto the row by now and the closing click comes one step later, so the
    // picture catches the menu open. The script holds the vector's address, so the vector must
    // outlive the dialog call below.
    script.snapshots[open + 3] = &menushot;
    // The window now starts at x = 80, so x = 5 is well to the left of it.
    click(open + 4, 5, 470);
    click(open + 6, w->posx + w->clientsizex + 2 * w->bordersize - 3, w->posy + 3);
    EXPECT_EQ(kq_winbox_windowtest(w, &x, &y), -1);
    // A snapshot that was not taken would leave the vector empty, so its size is checked before a
    // frame is made from it.
    ASSERT_EQ(menushot.size(), static_cast<size_t>(kq_testwinbox_width * kq_testwinbox_height));
    EXPECT_TRUE(kq_testwinbox_checkgolden(kq_testglscript_frame(menushot), "dialog-3"));
    kq_winbox_windowkill(w);
}
