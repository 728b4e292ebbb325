/*
 * Runs the IDE's desktop with a scripted mouse and keyboard on the null present and checks the
 * windows, flags, tree lines and pixels that result. The fixture lends the desktop an editor whose
 * view calls are only recorded, installs the program in a directory of its own and sets a 1024 by
 * 768 mode. A test then sets up global state in ptr_ttolvenar and ptr_tbaseed, draws with
 * kq_tolvenar_display and sends input through press or choose, whose scripted clicks must be
 * queued before the call that consumes them. Input mostly raises flags or drops windows, so a
 * further display is often needed before the new windows can be looked up. The helpers drawtree,
 * treeline and wholetree tie the text of the left pane's tree to the screen points that hit it.
 * That global state outlives a test, which is why many tests put back the fields they changed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "kq_base.h"
#include "kq_baseed.h"
#include "kq_bitmap.h"
#include "kq_driver.h"
#include "kq_driverhost.h"
#include "kq_eng3d.h"
#include "kq_eventbox.h"
#include "kq_field.h"
#include "kq_filevirtual.h"
#include "kq_packfile.h"
#include "kq_path.h"
#include "kq_pathfind.h"
#include "kq_scn3d.h"
#include "kq_skin.h"
#include "kq_fieldwindow.h"
#include "kq_lowmem.h"
#include "kq_model.h"
#include "kq_mouse.h"
#include "kq_screen.h"
#include "kq_sys.h"
#include "kq_testfixtures.h"
#include "kq_testhooks.h"
#include "kq_testhost.h"
#include "kq_testpresent.h"
#include "kq_testscn3d.h"
#include "kq_testwinbox.h"
#include "kq_testdialog.h"
#include "kq_testeditorlend.h"
#include "kq_testfiletree.h"
#include "kq_texteditor.h"
#include "kq_tolvenar.h"
#include "kq_tolvenar_local.h"
#include "kq_winbox.h"
#include "kq_winboxmenu.h"
#include "kq_winboxselect.h"
#include "kq_world3d.h"
#include "kq_winboxwindow.h"
#include "kq_xarray.h"
#include "kq_zov.h"
#include "kq_zovcompile.h"

namespace fs = std::filesystem;

namespace {

// The editor's part of each frame, recorded with whether the 3D engine
// was up around it.
std::vector<std::string> viewcalls;
// What the lent table answers when the desktop asks for the view mode. Tests set 2 for the view
// alone; SetUp returns it to 0.
int viewmode = 0;
// The mouse over the view: calls, and what each answers.
int cursorcalls = 0, cursoranswer = 0;

// Appends one call to viewcalls, with " 3d" after it when the engine is installed at that moment.
// A view drawn inside the engine therefore reads "display 3d" and one drawn outside it plain
// "display", so one string comparison checks both order and engine state.
void record(const char *what)
{
    viewcalls.push_back(std::string(what) + (kq_eng3d_isinstalled() != 0 ? " 3d" : ""));
}

// Reads the four margins from the editor's global state in the order top, bottom, left, right.
// setmargins takes them in the same order, and the two must agree because the desktop reaches the
// margins through this pair.
void getmargins(int *top, int *bottom, int *left, int *right)
{
    *top = ptr_tbaseed.margintop, *bottom = ptr_tbaseed.marginbottom;
    *left = ptr_tbaseed.marginleft, *right = ptr_tbaseed.marginright;
}

// Writes straight to ptr_tbaseed, so a test can read a margin there after a display, or overwrite
// one to imitate a hidden pane.
void setmargins(int top, int bottom, int left, int right)
{
    ptr_tbaseed.margintop = top, ptr_tbaseed.marginbottom = bottom;
    ptr_tbaseed.marginleft = left, ptr_tbaseed.marginright = right;
}

// The buttons and toggles of a window that pass its right edge or run into
// the next one on their row, by name.
std::vector<std::string> crowded(const kq_twbwindow *w)
{
    // A missing window gives an empty list, which compares as uncrowded; a caller that needs the
    // window to exist has to assert that itself.
    std::vector<std::string> names;
    if (w == nullptr)
        return names;
    // Plain buttons and both kinds of toggle count. Other controls, such as lines and drop lists,
    // are ignored on both sides of the comparison.
    auto button = [](const kq_twbressource &r) {
        return r.type == kq_wbressource_button || r.type == kq_wbressource_togglebutton ||
               r.type == kq_wbressource_invtogglebutton;
    };
    for (int i = 0; i < w->nbressource; i++) {
        const kq_twbressource &a = w->ressource[i];
        if (!button(a))
            continue;
        // Ending exactly at the edge is allowed: a button at 10 that is 20 wide fits a client
        // width of 30 and is reported for 29.
        bool bumps = a.posx + a.sizex > w->clientsizex;
        for (int j = 0; j < w->nbressource; j++) {
            const kq_twbressource &b = w->ressource[j];
            // Two buttons clash when they share a row and the right one starts before the left one
            // ends. With the left at 10 and 20 wide, a neighbour at 30 passes and one at 29 does
            // not. The strict b.posx > a.posx makes the left button of the pair the one that is
            // named.
            bumps = bumps || (j != i && button(b) && b.posy == a.posy && b.posx > a.posx &&
                              b.posx < a.posx + a.sizex);
        }
        if (bumps)
            names.emplace_back(a.name);
    }
    return names;
}

// The entries are positional and must keep the order of kq_ttolvenareditorlend. The lambdas
// capture nothing so that they convert to plain function pointers, which is why the recorders work
// on globals. The comma expressions record first and then return the answer: 0 for the view calls,
// cursoranswer for the mouse over the view.
const kq_ttolvenareditorlend lend = {
    kq_baseed_install,
    kq_baseed_uninstall,
    kq_baseed_exit,
    getmargins,
    setmargins,
    [] { return viewmode; },
    [] { return record("installdisplay"), 0; },
    [] { return record("display"), 0; },
    [] { return record("uninstalldisplay"), 0; },
    nullptr,
    kq_baseed_getptrbase,
    kq_baseed_displaybasetree,
    kq_baseed_managebasetree,
    nullptr,
    [] { return cursorcalls++, cursoranswer; },
};

// A window start on the null present with the scripted host, past the IDE
// start, at the given screen size.
class kq_tolvenardesktop : public kq_dirtest {
protected:
    // Collects what the program prints and reports. Tests clear its console before an action to
    // see just that action's lines, and TearDown searches it for the heap report.
    kq_ttestcapture capture;
    // Owned by the fixture, like present: made in SetUp and deleted in TearDown in the reverse
    // order. Tests queue their input on it.
    kq_testhost *host = nullptr;
    kq_testpresent *present = nullptr;
    int next = 0; // the next free frame of the host's script

    // Brings the program up in a fixed order: recorders cleared, editor lent, host and present in
    // place, driver started, program installed, desktop installed, screen mode set. TearDown
    // undoes these steps backwards.
    void SetUp() override
    {
        // The base fixture comes first because dir, used below as the working directory, belongs
        // to it.
        kq_dirtest::SetUp();
        // The recorders are globals and would otherwise carry one test's calls into the next test
        // of the same process.
        viewcalls.clear();
        viewmode = 0;
        cursorcalls = cursoranswer = 0;
        // Lent before the install and withdrawn after the uninstall, so the program has the same
        // table for its whole life in the test.
        kq_tolvenar_seteditorlend(&lend);
        // The second argument caps the frames, so a dialog loop waiting for a click that was not
        // scripted comes to an end instead of hanging the test.
        host = new kq_testhost(capture, 400);
        present = new kq_testpresent;
        kq_driver_setexternplugin(kq_driver_start(nullptr, 4 * 1024 * 1024, nullptr));
        ASSERT_EQ(kq_tolvenar_install(kq_tolvenar_modequiet), 1);
        // Tests write scripts into dir and compile them by bare file name, which depends on this
        // being the working directory.
        fs::current_path(dir);
        ASSERT_EQ(kq_tolvenar_maininstall(), 1);
        screen(1024, 768);
    }
    // Takes the program down in the reverse of SetUp and then looks for leaked blocks. A test that
    // leaves an engine object unreleased can therefore pass its own checks and still fail here.
    void TearDown() override
    {
        kq_tolvenar_mainuninstall();
        kq_tolvenar_uninstall();
        // The driver stops before the console is searched, so that whatever the shutdown prints is
        // already in the capture.
        kq_driver_stop(kq_driver_getexternplugin());
        // The screen's state is a global that survives the driver; resetting it lets the next test
        // insert and set its modes from the beginning.
        ptr_tscreenbase = kq_tscreenbase{};
        for (const std::string &line : capture.console)
            EXPECT_EQ(line.find("Memory block"), std::string::npos) << line;
        // Deleted before the host, which was made first.
        delete present;
        delete host;
        kq_tolvenar_seteditorlend(nullptr);
        kq_dirtest::TearDown();
    }
    void screen(int w, int h)
    {
        // The window's size first: the desktop's mode is laid out from it.
        host->setwindow(w, h);
        // The mode is put on the list before it is asked for, and the driver name is the same in
        // both calls. Tests call screen again in mid-run to change the size.
        kq_screen_insertmode(w, h, 32, kq_driver_screenidopengl1, nullptr, nullptr, "opengl1");
        kq_screen_setmode(w, h, 32, -1, "opengl1");
        // An assertion inside a helper leaves only the helper. The test that called screen runs
        // on, with the failure recorded.
        ASSERT_EQ(kq_screen_getsizex(), w);
        ASSERT_EQ(kq_screen_getsizey(), h);
    }
    // One present with a button of mouse 0 pressed at (x, y), then the
    // desktop's input of that frame; released at the next present.
    void press(int x, int y, int button = 1)
    {
        // The script's frames count from the next present: pointer and press arrive with the first
        // flush, the release with the second. The desktop handles its input between the two, while
        // the button is down. Without the second flush the button would still be held when the
        // next press is scripted. A plain press therefore costs two frames, a number that some
        // tests check.
        host->pointer(0, x, y);
        host->button(0, button, true);
        host->button(1, button, false);
        kq_screen_flush();
        kq_tolvenar_managedesktop();
        kq_screen_flush();
    }
    // The middle of a window's control on the screen.
    static void centre(kq_twbwindow *w, const char *name, int *x, int *y)
    {
        *x = kq_winbox_windowgetrealposxressource(w, name) + kq_winbox_windowgetsizexressource(w, name) / 2;
        *y = kq_winbox_windowgetrealposyressource(w, name) + kq_winbox_windowgetsizeyressource(w, name) / 2;
    }
    // A press on a window's control that rolls a pop-up, then row r (from 0)
    // of the pop-up the pane rolls at (mx, my) chosen; r -1 clicks outside.
    void choose(kq_twbwindow *w, const char *name, int mx, int my, int r)
    {
        // Finds the control's middle at the time of the call, so it has to be used after the
        // display that made the window. A drop list rolls its pop-up below the control, hence the
        // separate (mx, my).
        int x = 0, y = 0;
        centre(w, name, &x, &y);
        chooseat(x, y, mx, my, r);
    }
    // Presses at (x, y) and answers the pop-up this opens at (mx, my). The answer is queued first
    // because the pop-up runs inside the press and takes its clicks from the script. Tests pass
    // button 3 for the right-click menus of the tree.
    void chooseat(int x, int y, int mx, int my, int r, int button = 1)
    {
        // A pop-up's rows are as high as font 2, so the row positions follow the font and are not
        // fixed numbers.
        const int h = kq_winbox_getfontsizey(2);
        // Row r is hit in its middle, below a 10 pixel head. With a font 12 high, row 2 lies at my
        // + 10 + 24 + 6 = my + 40. A negative r aims 200 to the left and 300 below, outside the
        // pop-up, which dismisses it.
        const kq_ttestdialogpoint row =
            r < 0 ? kq_ttestdialogpoint{mx - 200, my + 300} : kq_ttestdialogpoint{mx + 40, my + 10 + r * h + h / 2};
        // Frame 3 lies after the press on frame 0 and its release on frame 1, so the click is a
        // new one made with the pop-up already open.
        kq_ttestdialoghost{host}.click(3, row);
        press(x, y, button);
    }
    // Presents what is on the screen and returns the newest frame the null present holds. It does
    // not draw the desktop; call kq_tolvenar_display first.
    kq_ttestframe frame()
    {
        kq_screen_flush();
        return present->frames.back();
    }
};

// The client size of a window, in the toolkit's units.
std::vector<int> units(kq_twbwindow *w)
{
    // Inverts the toolkit's size rule, pixels = 2 * units + 2: a left pane 172 pixels wide gives
    // (172 - 2) / 2 = 85. An odd pixel is lost in the division. A null window gives an empty list,
    // so the comparison fails instead of crashing.
    if (w == nullptr)
        return {};
    return {(w->clientsizex - 2) / 2, (w->clientsizey - 2) / 2};
}

// Position in screen pixels; empty for a null window, for the same reason as in units.
std::vector<int> at(kq_twbwindow *w)
{
    if (w == nullptr)
        return {};
    return {kq_winbox_windowgetposx(w), kq_winbox_windowgetposy(w)};
}

} // namespace

// The expected numbers hang together. Left pane and margin are 172 wide and the right margin is
// 180, so the right pane starts at 1024 - 180 = 844 and the top window spans 844 - 172 = 672
// pixels, which is 335 units. It starts at 45 and is 13 units or 28 pixels high, giving the top
// margin of 73. The bottom window starts at 768 - 72 = 696.
TEST_F(kq_tolvenardesktop, the_first_frame_at_1024_by_768_lays_the_panes_around_the_view)
{
    // Mode 2 is the plugin pane, whose Load and Unload buttons are read below.
    ptr_ttolvenar.rightmode = 2;
    kq_tolvenar_display();
    const kq_ttolvenar &t = ptr_ttolvenar;
    EXPECT_EQ(units(t.leftwindow), (std::vector<int>{85, 361}));
    EXPECT_EQ(at(t.leftwindow), (std::vector<int>{0, 45}));
    EXPECT_EQ(units(t.topwindow), (std::vector<int>{335, 13}));
    EXPECT_EQ(at(t.topwindow), (std::vector<int>{172, 45}));
    EXPECT_EQ(at(t.bottomwindow), (std::vector<int>{172, 696}));
    ASSERT_NE(t.bottomwindow, nullptr);
    kq_twbressource *white = kq_winbox_windowgetressource(t.bottomwindow, "Whitebox");
    ASSERT_NE(white, nullptr);
    // The white box carries a border of 4 pixels in all where a window's client area has 2, so
    // units cannot be used here.
    EXPECT_EQ(std::vector<int>({(white->sizex - 4) / 2, (white->sizey - 4) / 2}), (std::vector<int>{330, 31}));
    EXPECT_EQ(at(t.rightwindow), (std::vector<int>{844, 45}));
    EXPECT_EQ(units(t.rightwindow), (std::vector<int>{89, 59}));
    ASSERT_NE(t.rightwindow, nullptr);
    // The padding is part of the button's text, so the spaces must match exactly.
    EXPECT_STREQ(kq_winbox_windowgetressource(t.rightwindow, "Load")->text, "        Load        ");
    EXPECT_STREQ(kq_winbox_windowgetressource(t.rightwindow, "Unload")->text, "       Unload       ");
    // Read through the program's own call, which goes by way of the lent getmargins; this covers
    // the table as well as the values.
    int m[4];
    kq_tolvenar_geteditormargins(&m[0], &m[1], &m[2], &m[3]);
    EXPECT_EQ(std::vector<int>(m, m + 4), (std::vector<int>{73, 72, 172, 180}));
    // The windows made, the view drawn once, the flags left clear.
    EXPECT_EQ(t.flags, 0);
    // The three calls come once and in this order, each with the engine up. The next check shows
    // that the engine is taken down again after the view.
    EXPECT_EQ(viewcalls, (std::vector<std::string>{"installdisplay 3d", "display 3d", "uninstalldisplay 3d"}));
    EXPECT_EQ(kq_eng3d_isinstalled(), 0);
    // The size the desktop was laid out for is remembered, here that of the mode SetUp chose.
    EXPECT_EQ(t.previouswidth, 1024);
    EXPECT_EQ(t.previousheight, 768);
}

// Zooming drops the windows at the click and makes them again, at the new width, at the next
// display. The text editors must survive that, so they are compared by pointer.
TEST_F(kq_tolvenardesktop, zoom_widens_the_left_pane_and_the_editors_keep_their_documents)
{
    kq_twbtexteditor *main = kq_winbox_texteditornew();
    kq_twbtexteditor *doc = kq_winbox_texteditornew();
    kq_tolvenar_setdoctexteditor(doc);
    kq_tolvenar_setmaintexteditor(main);
    // The test lets go of both editors at once and leaves the desktop as their holder; the
    // pointers are compared afterwards but not freed again.
    kq_winbox_texteditorfree(main);
    kq_winbox_texteditorfree(doc);
    kq_tolvenar_display();
    int x = 0, y = 0;
    centre(ptr_ttolvenar.leftwindow, "Zoom", &x, &y);
    press(x, y);
    EXPECT_EQ(ptr_ttolvenar.widepane, 1);
    // Between the click and the next display there are no windows. Code that runs in that gap has
    // to expect null.
    EXPECT_EQ(ptr_ttolvenar.leftwindow, nullptr);
    EXPECT_EQ(ptr_ttolvenar.topwindow, nullptr);
    kq_tolvenar_display();
    // 153 units are 2 * 153 + 2 = 308 pixels, so margin and pane width stay equal.
    EXPECT_EQ(ptr_tbaseed.marginleft, 308);
    EXPECT_EQ(units(ptr_ttolvenar.leftwindow), (std::vector<int>{153, 361}));
    EXPECT_STREQ(kq_winbox_windowgetressource(ptr_ttolvenar.leftwindow, "Zoom")->text, "<");
    EXPECT_EQ(ptr_ttolvenar.maintexteditor, main);
    EXPECT_EQ(ptr_ttolvenar.doctexteditor, doc);
    // Twice: the narrow pane again.
    centre(ptr_ttolvenar.leftwindow, "Zoom", &x, &y);
    press(x, y);
    kq_tolvenar_display();
    EXPECT_EQ(ptr_tbaseed.marginleft, 172);
    EXPECT_EQ(ptr_ttolvenar.maintexteditor, main);
}

// Checks both sides of the limit: 639 pixels have no right pane and refuse the text editor, 640
// have both.
TEST_F(kq_tolvenardesktop, a_screen_639_wide_has_no_right_pane_and_the_text_editor_falls_back_to_the_view)
{
    screen(639, 480);
    kq_tolvenar_display();
    EXPECT_EQ(ptr_tbaseed.marginright, 0);
    EXPECT_EQ(ptr_ttolvenar.rightwindow, nullptr);
    // Without a right margin the top window gets 639 - 172 = 467 pixels, and (467 - 2) / 2 is 232
    // in whole units.
    EXPECT_EQ(units(ptr_ttolvenar.topwindow), (std::vector<int>{232, 13}));
    int x = 0, y = 0;
    centre(ptr_ttolvenar.topwindow, "Text editor", &x, &y);
    press(x, y);
    // Mode 1 is the 3D view and 2 the text editor. The click on "Text editor" is taken but ends in
    // the view on a screen this narrow.
    EXPECT_EQ(ptr_ttolvenar.centremode, 1);
    // 640 by 480 has both.
    screen(640, 480);
    kq_tolvenar_display();
    EXPECT_EQ(ptr_tbaseed.marginright, 180);
    centre(ptr_ttolvenar.topwindow, "Text editor", &x, &y);
    press(x, y);
    EXPECT_EQ(ptr_ttolvenar.centremode, 2);
}

// View mode 2 gives the screen to the 3D view. Left pane and icon strip are not drawn, while the
// top window is still there to be clicked.
TEST_F(kq_tolvenardesktop, the_view_alone_draws_no_left_pane_nor_strip_and_the_view_whatever_the_centre)
{
    viewmode = 2;
    // The centre is set to the text editor on purpose: the view calls counted below must come
    // although this mode would not show the view.
    ptr_ttolvenar.centremode = 2;
    kq_tolvenar_display();
    EXPECT_EQ(ptr_ttolvenar.rightwindow, nullptr);
    EXPECT_EQ(ptr_tbaseed.marginright, 0);
    EXPECT_EQ(ptr_ttolvenar.iconlist, nullptr);
    // A frame with the view: neither the strip's band nor the left pane drawn over.
    kq_screen_drawbox(0, 0, 1024, 768, 255, 8, 70, 160, 0, 255, 255, 255, 255);
    // Read back from the screen instead of computed, so the comparison does not depend on how the
    // colour is reduced to 16 bits.
    const int fill = kq_screen_getpixel16(5, 30);
    // Without the flag the second display would skip the view, and the count below would stay at
    // 3.
    ptr_ttolvenar.flags |= kq_tolvenar_flagredraw;
    kq_tolvenar_display();
    // (5, 30) lies in the band of the strip and (50, 400) in the area of the left pane. Both keep
    // the fill, so neither was painted.
    EXPECT_EQ(kq_screen_getpixel16(5, 30), fill);
    EXPECT_EQ(kq_screen_getpixel16(50, 400), fill);
    EXPECT_EQ(ptr_ttolvenar.iconlist, nullptr);
    // Two displays of three recorded calls each.
    EXPECT_EQ(viewcalls.size(), 6u);
    // Its input ends after the view's cursor.
    int x = 0, y = 0;
    centre(ptr_ttolvenar.topwindow, "3d view", &x, &y);
    press(x, y);
    // The click on "3d view" would set mode 1 if it reached the top window; that it stays 2 shows
    // the input was not passed on.
    EXPECT_EQ(ptr_ttolvenar.centremode, 2);
}

// A display without the redraw flag repaints the panes but leaves the centre alone. Two coloured
// boxes tell these apart: the one in the centre must survive and the one over the strip must
// vanish.
TEST_F(kq_tolvenardesktop, without_the_redraw_flag_the_view_is_not_drawn_and_the_centre_stays)
{
    kq_tolvenar_display();
    ASSERT_EQ(viewcalls.size(), 3u);
    kq_screen_drawbox(300, 300, 100, 100, 255, 255, 0, 0, 0, 255, 255, 255, 255);
    // Taken after the box is painted, so this is the box's colour. The strip's pixel below is
    // taken before its band is painted over, so that one is the strip's own.
    const int centre = kq_screen_getpixel16(350, 350);
    const int strip = kq_screen_getpixel16(30, 30);
    // The band covers rows 19 to 44, the place of the icon strip above the panes, which start at
    // 45.
    kq_screen_drawbox(0, 19, 1024, 26, 255, 0, 255, 0, 0, 255, 255, 255, 255);
    kq_tolvenar_display();
    EXPECT_EQ(viewcalls.size(), 3u);
    EXPECT_EQ(kq_screen_getpixel16(350, 350), centre);
    // The strip was drawn again over the band.
    EXPECT_EQ(kq_screen_getpixel16(30, 30), strip);
    // The flag set: the view again, inside the engine.
    ptr_ttolvenar.flags |= kq_tolvenar_flagredraw;
    kq_tolvenar_display();
    // Three more calls for the one flagged display, making 6.
    EXPECT_EQ(viewcalls.size(), 6u);
    EXPECT_EQ(viewcalls.back(), "uninstalldisplay 3d");
}

// Each frame's input hands the mouse to the 3D view while it is shown, the
// view alone included; its non-zero answer asks for the redraw.
TEST_F(kq_tolvenardesktop, the_view_gets_the_mouse_each_frame_it_is_shown_and_its_answer_asks_a_redraw)
{
    // This first display clears the redraw flag and leaves the 3D view in the centre, the two
    // conditions asserted before any input is sent.
    kq_tolvenar_display();
    ASSERT_EQ(ptr_ttolvenar.flags & kq_tolvenar_flagredraw, 0);
    ASSERT_NE(ptr_ttolvenar.centremode & kq_tolvenar_centre3d, 0);
    kq_tolvenar_managedesktop();
    EXPECT_EQ(cursorcalls, 1);
    EXPECT_EQ(ptr_ttolvenar.flags & kq_tolvenar_flagredraw, 0);
    // From here the view answers non-zero, the same call that answered 0 above and left the flag
    // clear.
    cursoranswer = 1;
    viewmode = 2;
    kq_tolvenar_managedesktop();
    EXPECT_EQ(cursorcalls, 2);
    EXPECT_NE(ptr_ttolvenar.flags & kq_tolvenar_flagredraw, 0);
    viewmode = 0;
    ptr_ttolvenar.flags &= ~kq_tolvenar_flagredraw;
    const int centre = ptr_ttolvenar.centremode;
    // With the text editor in the centre the view is not asked, so the count stays at 2 even
    // though cursoranswer is still 1.
    ptr_ttolvenar.centremode = 2; // the text editor shown
    kq_tolvenar_managedesktop();
    EXPECT_EQ(cursorcalls, 2);
    EXPECT_EQ(ptr_ttolvenar.flags & kq_tolvenar_flagredraw, 0);
    // The mode found at the start is put back before TearDown.
    ptr_ttolvenar.centremode = centre;
}

// Icon k covers the strip's positions 26 * k + 2 to 26 * k + 25, and the scroll is added to x
// before the lookup. With a scroll of 30, x -28 is position 2, the start of the first icon, and x
// -4 is position 26, in a gap. The 29th icon ends at 28 * 26 + 25 = 753, which is x 723; x 724 is
// past the strip. Gaps and positions outside answer -1.
TEST_F(kq_tolvenardesktop, icons_are_hit_by_their_columns_after_the_scroll)
{
    ptr_ttolvenar.iconscroll = 30;
    const struct {
        int x, number;
    } cases[] = {{-28, 70}, {-5, 70}, {-4, -1}, {-2, 16}, {0, 16}, {21, 16}, {22, -1}, {24, 17}, {674, 58},
                 {723, 68}, {724, -1}, {-6000, -1}};
    for (const auto &c : cases)
        EXPECT_EQ(kq_tolvenar_topiconat(c.x), c.number) << c.x;
}

TEST_F(kq_tolvenardesktop, a_click_on_the_strip_runs_the_icon_under_it_and_redraws)
{
    kq_tolvenar_display();
    ASSERT_NE(ptr_ttolvenar.iconlist, nullptr);
    // Twenty-nine icons, the same number that the column limits in the test above lead to.
    EXPECT_EQ(kq_xarray_getnbcell(ptr_ttolvenar.iconlist), 29);
    ptr_ttolvenar.iconscroll = 30;
    // Icons 0 and 1 (the system dialog, the project loader) would wait for
    // the user: icon 2, which only redraws, is under x 26 after the scroll.
    const int frames = host->framesbegun;
    press(26, 30);
    // Two frames are what press itself presents. An icon that opened a dialog would have run more,
    // so this also shows that no dialog came up.
    EXPECT_EQ(host->framesbegun - frames, 2);
    EXPECT_EQ(ptr_ttolvenar.flags & kq_tolvenar_flagredraw, kq_tolvenar_flagredraw);
}

// Filled by the iconrecord functions in the order the icons run them.
std::vector<std::string> iconcalls;
// A menu action is a plain function pointer and cannot carry a name along, so the template makes a
// separate function for each index into names.
template <int N> int iconrecord()
{
    static const char *const names[] = {"move view", "test base", "compile"};
    iconcalls.push_back(names[N]);
    // Zero is the answer for success. The compile icon depends on it: with another answer the base
    // test after it would not be expected.
    return 0;
}

// Icons 48 and 59 run "Move view" and "Test base"; 41 compiles (a pop-up's
// item, on no bar) and tests after a compile without errors.
TEST_F(kq_tolvenardesktop, the_view_test_and_compile_icons_run_their_rows)
{
    // One recorder for each row of the menus that the three icons are expected to run, found by
    // menu and item name.
    const struct {
        const char *menu, *item;
        kq_ttolvenarmenuaction record;
    } rows[] = {{"View", "Move view", iconrecord<0>},
                {"File", "Test base", iconrecord<1>},
                {"Project/Basic", "Compile & run", iconrecord<2>}};
    // The menu table is global, so the actions found there are kept and put back at the end of the
    // test.
    kq_ttolvenarmenuaction kept[3];
    for (int i = 0; i < 3; i++) {
        kept[i] = kq_tolvenar_getlentmenu(rows[i].menu, rows[i].item);
        ASSERT_EQ(kq_tolvenar_lendmenu(rows[i].menu, rows[i].item, rows[i].record), 0);
    }
    iconcalls.clear();
    kq_tolvenar_display();
    // The strip is not scrolled here, so x 26 * index + 10 falls inside the icon: index 4 gives
    // 114, within 106 to 129.
    for (int index : {4, 5, 7}) // numbers 48, 59 and 41 in the strip
        press(26 * index + 10, 30);
    for (int i = 0; i < 3; i++)
        kq_tolvenar_lendmenu(rows[i].menu, rows[i].item, kept[i]);
    // Three clicks give four entries because the compile icon runs the base test after its
    // compile.
    EXPECT_EQ(iconcalls, (std::vector<std::string>{"move view", "test base", "compile", "test base"}));
}

// A drag with the right button moves the strip. One call of the desktop's input follows the whole
// drag, taking the queued frames until the release on frame 11.
TEST_F(kq_tolvenardesktop, a_long_right_drag_stops_the_strip_at_its_end)
{
    kq_tolvenar_display();
    host->pointer(0, 1000, 30);
    host->button(0, 3, true);
    // Ten steps of 100 pixels ask for a scroll of 1000, well beyond the limit of 698 that is
    // checked.
    for (int i = 1; i <= 10; i++)
        host->pointer(i, 1000 - 100 * i, 30);
    host->button(11, 3, false);
    kq_screen_flush();
    kq_tolvenar_managedesktop();
    EXPECT_EQ(ptr_ttolvenar.iconscroll, 698);
    // Dragging leaves the 3D view alone: the redraw flag stays clear.
    EXPECT_EQ(ptr_ttolvenar.flags & kq_tolvenar_flagredraw, 0);
    // Back to the right: never below 0.
    host->pointer(0, 10, 30);
    host->button(0, 3, true);
    for (int i = 1; i <= 10; i++)
        host->pointer(i, 10 + 100 * i, 30);
    // Coming back 1000 pixels from 698 would reach -302; the scroll is held at 0.
    host->button(11, 3, false);
    kq_screen_flush();
    kq_tolvenar_managedesktop();
    EXPECT_EQ(ptr_ttolvenar.iconscroll, 0);
}

// The answer is in pixels and turned into units by (answer - 2) / 2: 94 gives 46, 93 gives 45 and
// is raised to 46, 200 gives 99. The huge answer is cut to 360 units, 722 pixels, which from 45
// end at 767 on a screen 768 high. A plugin without the label gets the minimum.
TEST_F(kq_tolvenardesktop, a_plugins_window_height_is_its_answer_halved_at_least_46_and_fits_the_screen)
{
    const struct {
        const char *answer;
        int units;
    } cases[] = {{"94", 46}, {"93", 46}, {"200", 99}, {nullptr, 46}, {"100000", 360}, {"-6", 46}};
    int n = 0;
    for (const auto &c : cases) {
        // A new tag for each case, since the earlier plugins stay loaded and serve as class name,
        // file name and plugin name at once.
        const std::string tag = "P" + std::to_string(n++);
        std::string s = "class " + tag + "\nimport all\n";
        // These three labels do nothing here. The script hands back its name in $a0 and its height
        // in $d0.
        for (const char *label : {"install", "uninstall", "main"})
            s += std::string("label ") + label + "\nret\n";
        s += "label getname\nmov $a0,string::\"" + tag + "\"\nret\n";
        // Left out for the null case, which makes a plugin that does not offer the label at all.
        if (c.answer != nullptr)
            s += std::string("label getwindowheight\n$d0 = ") + c.answer + "\nret\n";
        writeall(dir / (tag + ".zov"), s);
        kq_tolvenar_insertplugin(kq_zov_compile((tag + ".zov").c_str()));
        ASSERT_EQ(kq_tolvenar_getnbplugin(), n) << tag;
        ptr_ttolvenar.selectedplugin = n - 1;
        ptr_ttolvenar.rightmode = 2;
        // Selecting by hand does not touch the window; the rebuild flag makes the next display
        // create it with the new plugin's height.
        ptr_ttolvenar.flags |= kq_tolvenar_flagrebuild;
        kq_tolvenar_display();
        EXPECT_EQ(units(ptr_ttolvenar.rightwindow), (std::vector<int>{89, c.units})) << tag;
        ASSERT_NE(ptr_ttolvenar.rightwindow, nullptr);
        // Load belongs to the pane with no plugin chosen, so its absence shows that the plugin has
        // the window.
        EXPECT_EQ(kq_winbox_windowgetressource(ptr_ttolvenar.rightwindow, "Load"), nullptr);
    }
}

// The first round absorbs blocks that are allocated once and kept. The second is then measured
// against that level, and every pointer in the list must be null after it.
TEST_F(kq_tolvenardesktop, the_end_frees_every_part_of_the_desktop_and_nulls_it)
{
    // What a first desktop keeps for the next ones is counted out.
    auto desktop = [] {
        kq_tolvenar_setmaintexteditor(kq_winbox_texteditornew());
        kq_winbox_texteditorfree(ptr_ttolvenar.maintexteditor);
        ptr_ttolvenar.rightmode = 2;
        kq_tolvenar_display();
    };
    desktop();
    kq_tolvenar_mainuninstall();
    const int blocks = kq_lowmem_getnbusedblock();
    desktop();
    // Guards the test itself: if the second desktop allocated nothing, the equal count after the
    // uninstall would prove nothing.
    EXPECT_GT(kq_lowmem_getnbusedblock(), blocks);
    kq_tolvenar_mainuninstall();
    const kq_ttolvenar &t = ptr_ttolvenar;
    // The casts are needed because an initializer list in a range for must have a single element
    // type.
    for (const void *p : {static_cast<const void *>(t.iconlist), static_cast<const void *>(t.topwindow),
                          static_cast<const void *>(t.leftwindow), static_cast<const void *>(t.bottomwindow),
                          static_cast<const void *>(t.rightwindow), static_cast<const void *>(t.maintexteditor),
                          static_cast<const void *>(t.doctexteditor), static_cast<const void *>(t.menubar),
                          static_cast<const void *>(t.helptree), static_cast<const void *>(t.helpstrings)})
        EXPECT_EQ(p, nullptr);
    EXPECT_EQ(kq_lowmem_getnbusedblock(), blocks);
    // A second end finds nothing to free.
    kq_tolvenar_mainuninstall();
}

TEST_F(kq_tolvenardesktop, the_first_desktop_frames_without_a_level)
{
    // Prepared before the drawing, because the bottom window shows console lines and they are part
    // of the compared picture.
    kq_testwinbox_goldenconsole();
    kq_tolvenar_display();
    EXPECT_TRUE(kq_testwinbox_checkgolden(frame(), "ide", "desktop-1024"));
    // A change of mode makes the desktop again, the right pane whole. The
    // golden is a first start's, whose scroller has no line count yet.
    screen(640, 480);
    ptr_ttolvenar.scroller[7] = 0;
    kq_tolvenar_display();
    EXPECT_TRUE(kq_testwinbox_checkgolden(frame(), "ide", "desktop-640"));
}

// Compared with the same golden as the mode change above: a desktop first drawn at 640 by 480 and
// one drawn again after 1024 by 768 must agree to the pixel.
TEST_F(kq_tolvenardesktop, the_first_desktop_frame_at_640_by_480)
{
    screen(640, 480);
    kq_testwinbox_goldenconsole();
    kq_tolvenar_display();
    EXPECT_TRUE(kq_testwinbox_checkgolden(frame(), "ide", "desktop-640"));
}

// The panes' rows of buttons fit their panes side by side, down to the right
// pane's "9" and the centre's "Documentation", which end at the edge.
TEST_F(kq_tolvenardesktop, the_panes_buttons_stay_inside_their_panes_and_apart)
{
    // The heights follow as 768 and 480. The narrow screen is the tighter case, and 640 is also
    // the smallest width in these tests that has a right pane.
    for (const int width : {1024, 640}) {
        screen(width, width * 3 / 4);
        kq_tolvenar_display();
        const kq_ttolvenar &t = ptr_ttolvenar;
        ASSERT_NE(t.rightwindow, nullptr);
        for (const kq_twbwindow *w : {t.topwindow, t.leftwindow, t.bottomwindow, t.rightwindow}) {
            // Comparing with an empty list makes a failure print the names of the crowded buttons,
            // beside the width and the window's title.
            EXPECT_EQ(crowded(w), std::vector<std::string>{}) << width << " " << (w != nullptr ? w->title : "");
        }
    }
}

// The toggles act as radio buttons on the bits 1, 2 and 4: a second click on the active one leaves
// its bit set. Each click also throws away the browser's lists and draws the desktop again at
// once.
TEST_F(kq_tolvenardesktop, the_pane_toggles_keep_one_bit_and_rebuild_the_desktop_freeing_the_browser_lists)
{
    kq_tolvenar_display();
    const struct {
        const char *name;
        int mode;
    } clicks[] = {{"Togglebutton2", 2}, {"Togglebutton2", 2}, {"Togglebutton3", 4}, {"Togglebutton1", 1}};
    for (const auto &c : clicks) {
        // Dummy lists are planted before each click so that freeing can be seen. Their cells are 8
        // bytes, so a list still holding them cannot be mistaken for the browser's own volume list
        // with its cells of 512.
        for (kq_txarray **list : {&ptr_ttolvenar.filelist, &ptr_ttolvenar.volumelist}) {
            if (*list != nullptr)
                kq_xarray_free(*list);
            *list = kq_xarray_newarray(8);
        }
        int x = 0, y = 0;
        // Looked up anew in each round, because the toggle before it replaced the left window.
        centre(ptr_ttolvenar.leftwindow, c.name, &x, &y);
        press(x, y);
        EXPECT_EQ(ptr_ttolvenar.leftmode, c.mode) << c.name;
        // The browser lists its directory again at once.
        if (c.mode == 2) {
            ASSERT_NE(ptr_ttolvenar.volumelist, nullptr);
            EXPECT_EQ(ptr_ttolvenar.volumelist->cellsize, 512) << c.name;
        } else {
            EXPECT_EQ(ptr_ttolvenar.filelist, nullptr) << c.name;
            EXPECT_EQ(ptr_ttolvenar.volumelist, nullptr) << c.name;
        }
        // Re-created by the display the toggle ran, which drew the view.
        EXPECT_EQ(ptr_ttolvenar.flags, 0) << c.name;
    }
    // One display at the start and one from each of the four clicks, at three view calls each.
    EXPECT_EQ(viewcalls.size(), 3u * 5u);
    // The right pane's pair likewise.
    ptr_ttolvenar.rightmode = 2;
    ptr_ttolvenar.flags |= kq_tolvenar_flagrebuild;
    kq_tolvenar_display();
    int x = 0, y = 0;
    centre(ptr_ttolvenar.rightwindow, "Togglebutton2", &x, &y);
    press(x, y);
    EXPECT_EQ(ptr_ttolvenar.rightmode, 2);
    // No display is called between the two clicks on the right pane; the toggle itself has to
    // leave a usable window behind.
    ASSERT_NE(ptr_ttolvenar.rightwindow, nullptr);
    centre(ptr_ttolvenar.rightwindow, "Togglebutton1", &x, &y);
    press(x, y);
    EXPECT_EQ(ptr_ttolvenar.rightmode, 1);
}

// The pane's y is held between 61 - height and 45. Dragged down, it snaps back under the band that
// ends at 45; dragged far up, its last 16 pixels stay visible below the band, so it can still be
// caught.
TEST_F(kq_tolvenardesktop, a_dragged_left_pane_is_held_below_the_band)
{
    kq_tolvenar_display();
    kq_twbwindow *left = ptr_ttolvenar.leftwindow;
    const int height = kq_winbox_windowgetsizey(left);
    for (const int y : {300, -5000}) {
        kq_winbox_windowsetpos(left, 0, y);
        // Serves to run one frame of the desktop's input, in which the position is corrected.
        press(100, 700);
        EXPECT_EQ(kq_winbox_windowgetposy(left), y > 45 ? 45 : 61 - height) << y;
    }
}

namespace {

// The drop list's pop-up sits below it.
void droppoint(kq_twbwindow *w, const char *name, int *x, int *y)
{
    *x = kq_winbox_windowgetrealposxressource(w, name);
    *y = kq_winbox_windowgetrealposyressource(w, name) + kq_winbox_windowgetsizeyressource(w, name);
}

// Makes a field with a single key. Its reference count reads 0 while only the caller has it, and
// the caller gives it up with kq_field_free.
kq_tfield *sheet(const char *key)
{
    kq_tfield *f = kq_field_new();
    kq_field_insertkey(f, key, "1", "");
    return f;
}

} // namespace

// The chooser's rows are none, the base's own field, then the objects that have a field. The first
// model is stripped of its field and must be left out, so row 2 is the second model.
TEST_F(kq_tolvenardesktop, the_field_pane_offers_the_objects_with_a_sheet_and_shows_the_one_chosen)
{
    kq_tbase *level = kq_base_new();
    ptr_tbaseed.ptrbase = level;
    for (const char *name : {"first", "second"})
        kq_base_insertmodel(level, name);
    kq_tmodel *first = kq_base_getindexedmodel(level, 0), *second = kq_base_getindexedmodel(level, 1);
    // A new model may come with a field of its own, so both models are brought to a known state:
    // the first without, the second with one.
    if (kq_model_getfield(first) != nullptr)
        kq_field_free(kq_model_getfield(first));
    kq_model_setfield(first, nullptr);
    if (kq_model_getfield(second) == nullptr)
        kq_model_setfield(second, sheet("speed"));
    kq_tfield *shown = kq_model_getfield(second);
    // The baseline for the reference checks: the pane adds exactly one while it shows this field
    // and gives it back when another choice replaces it.
    const int refs = kq_field_getref(shown);
    kq_tolvenar_display();
    ASSERT_NE(ptr_ttolvenar.rightwindow, nullptr);
    const struct {
        int row;              // of the pop-up, -1 outside
        kq_tfield *field;     // shown after
        const char *title;
    } steps[] = {
        {2, shown, "second(model)"}, {-1, shown, "second(model)"}, {0, nullptr, ""},
        {1, kq_base_getfield(level), ""}, {2, shown, "second(model)"},
    };
    for (const auto &c : steps) {
        int x = 0, y = 0;
        droppoint(ptr_ttolvenar.rightwindow, "Fields", &x, &y);
        choose(ptr_ttolvenar.rightwindow, "Fields", x, y, c.row);
        EXPECT_EQ(ptr_ttolvenar.shownfield, c.field) << c.row;
        // Row 1 has no expected title in the table, so it is left out of the comparison.
        if (c.row != 1) {
            EXPECT_STREQ(ptr_ttolvenar.fieldpanetitle, c.title) << c.row;
        }
        EXPECT_EQ(kq_field_getref(shown), refs + (c.field == shown ? 1 : 0)) << c.row;
        ASSERT_NE(ptr_ttolvenar.rightwindow, nullptr);
        // The pane's own controls stay whatever is shown.
        for (const char *name : {"Togglebutton1", "Togglebutton9", "Line1", "Fields", "Line2"})
            EXPECT_NE(kq_winbox_windowgetressource(ptr_ttolvenar.rightwindow, name), nullptr) << name;
    }
    // The sheet's height below the pane's 35 units.
    EXPECT_EQ(units(ptr_ttolvenar.rightwindow), (std::vector<int>{89, kq_field_windowcalculatesizey(shown) + 35}));
    EXPECT_EQ(at(ptr_ttolvenar.rightwindow), (std::vector<int>{844, 45}));
    EXPECT_EQ(ptr_ttolvenar.rightwindow->flags, 3);
    // Showing no field drops the pane's reference and its window too; the next display has to make
    // the window again.
    kq_tolvenar_setfieldproperty(nullptr, nullptr);
    EXPECT_EQ(kq_field_getref(shown), refs);
    EXPECT_EQ(ptr_ttolvenar.shownfield, nullptr);
    EXPECT_EQ(ptr_ttolvenar.rightwindow, nullptr);
}

// With no level open the chooser has the none entry alone. The second half covers a pane with no
// room: a field handed to it then is not shown, but the one it held is still released.
TEST_F(kq_tolvenardesktop, the_field_pane_without_a_level_offers_none_alone_and_a_hidden_pane_only_releases)
{
    kq_tolvenar_display();
    int x = 0, y = 0;
    droppoint(ptr_ttolvenar.rightwindow, "Fields", &x, &y);
    // The second row is past the pop-up's one entry.
    choose(ptr_ttolvenar.rightwindow, "Fields", x, y, 1);
    EXPECT_EQ(ptr_ttolvenar.shownfield, nullptr);
    kq_tfield *f = sheet("speed");
    kq_tolvenar_setfieldproperty(f, "shown");
    ASSERT_EQ(ptr_ttolvenar.shownfield, f);
    // The count goes from 0 to 1 for the pane's hold and back to 0 on release. The field stays
    // valid for the test throughout and is freed at the end.
    EXPECT_EQ(kq_field_getref(f), 1);
    kq_twbwindow *win = ptr_ttolvenar.rightwindow;
    // A right margin of 0 is how the pane is known to be hidden. The window and the title are then
    // left as they were, which the next checks confirm.
    ptr_tbaseed.marginright = 0;
    kq_tolvenar_setfieldproperty(f, "again");
    EXPECT_EQ(ptr_ttolvenar.shownfield, nullptr);
    EXPECT_EQ(kq_field_getref(f), 0);
    EXPECT_EQ(ptr_ttolvenar.rightwindow, win);
    EXPECT_STREQ(ptr_ttolvenar.fieldpanetitle, "shown");
    ptr_tbaseed.marginright = 180;
    kq_field_free(f);
}

// The same limits as for the left pane, tried one pixel to either side: 46 goes back to 45, and 60
// - h up to 61 - h, while the limits themselves stay.
TEST_F(kq_tolvenardesktop, a_dragged_field_pane_is_held_below_the_band)
{
    kq_tfield *f = sheet("speed");
    // Forty more keys make the sheet tall, so that the lower limit 61 - h is well above the screen
    // and apart from the upper one.
    for (int k = 0; k < 40; k++)
        kq_field_insertkey(f, ("key" + std::to_string(k)).c_str(), "1", "");
    kq_tolvenar_display();
    kq_tolvenar_setfieldproperty(f, "long");
    // Gives up the test's own hold. The pane still has one, so the sheet stays alive while it is
    // shown.
    kq_field_free(f);
    kq_twbwindow *win = ptr_ttolvenar.rightwindow;
    ASSERT_NE(win, nullptr);
    const int h = kq_winbox_windowgetsizey(win);
    ASSERT_GT(h, 300);
    const struct {
        int y, want;
    } cases[] = {{60, 45}, {46, 45}, {45, 45}, {61 - h, 61 - h}, {60 - h, 61 - h}, {-5000, 61 - h}};
    for (const auto &c : cases) {
        kq_winbox_windowsetpos(win, kq_winbox_windowgetposx(win), c.y);
        // Called directly, with no present and no click, so nothing but the correction of the
        // position can move the window.
        kq_tolvenar_managefieldproperty();
        EXPECT_EQ(kq_winbox_windowgetposy(win), c.want) << c.y;
    }
}

namespace {

// One call of the tree's print: the text as cut for the pane, its screen position and its 16-bit
// colour.
struct printed {
    std::string text;
    int x, y, colour;
};
// The lines of the latest drawtree. The print hook is a plain function pointer and needs a global
// to write to.
std::vector<printed> treelines;

std::vector<std::string> treetexts()
{
    std::vector<std::string> t;
    for (const printed &p : treelines)
        t.push_back(p.text);
    return t;
}

// The tree drawn once through the recording print.
std::vector<std::string> drawtree()
{
    // Swaps in a recording print for one drawing and takes it out again, so later displays paint
    // normally. Entry k of the result is the kth visible line, not the kth line of the tree: add
    // the scroll to get the tree's number. The drawing also refreshes the line count in
    // scroller[7].
    treelines.clear();
    kq_baseed_setbasetreeprint([](const char *text, int x, int y, int colour) {
        treelines.push_back({text, x, y, colour});
    });
    kq_tolvenar_displaybasetree();
    kq_baseed_setbasetreeprint(nullptr);
    return treetexts();
}

// The index in this list is the line number that treeline takes while nothing below the four top
// headings is open: Model is 9, Actor 10, the scene's Object 28. Tests that open a heading count
// their lines from these.
const std::vector<std::string> closedtree = {
    "- Project", "  + Basic", "- Base", "  + Name", "  + Material", "  + Sector", "  + Object", "  + Portal",
    "  + Occluder", "  + Model", "  + Actor", "  + Light", "  + Shadow", "  + Bundle", "  + Bitmap", "  + Eventbox",
    "  + Path", "  + Pathfind", "- World", "  + Name", "  + Material", "  + Sector", "  + Object", "  + Portal",
    "  + Occluder", "- Scene", "  + Name", "  + Material", "  + Object"};

// The screen point of line n of the tree (scroll s).
void treeline(int n, int *x, int *y)
{
    kq_twbwindow *w = ptr_ttolvenar.leftwindow;
    *x = kq_winbox_windowgetrealposxressource(w, "Tree") + 20;
    *y = kq_winbox_windowgetrealposyressource(w, "Tree") + 2 + (n - ptr_ttolvenar.scroller[6]) * 12 + 6;
}

// Indexes into openflags, which do not follow the drawn order everywhere: Model is drawn before
// Actor but has the higher flag. A line number must not be used as a flag here.
constexpr int flagmodel = 10, flagactor = 9, flaglight = 11;

} // namespace

// Covers the closed tree at rest and scrolled. Scrolling drops lines from the top and moves the
// rest up, while the count for the scroll bar stays that of the whole tree.
TEST_F(kq_tolvenardesktop, the_base_tree_with_nothing_open_shows_its_29_headings_in_their_places)
{
    kq_tolvenar_display();
    EXPECT_EQ(drawtree(), closedtree);
    EXPECT_EQ(ptr_ttolvenar.scroller[7], 29);
    kq_twbwindow *w = ptr_ttolvenar.leftwindow;
    const int x = kq_winbox_windowgetrealposxressource(w, "Tree"), y = kq_winbox_windowgetrealposyressource(w, "Tree");
    for (size_t n = 0; n < treelines.size(); n++) {
        EXPECT_EQ(treelines[n].x, x + 8);
        EXPECT_EQ(treelines[n].y, y + 2 + int(n) * 12);
        EXPECT_EQ(treelines[n].colour, 0);
    }
    // Scrolled by 20: nine lines drawn from the top, all 29 counted.
    ptr_ttolvenar.scroller[6] = 20;
    EXPECT_EQ(drawtree(), std::vector<std::string>(closedtree.begin() + 20, closedtree.end()));
    EXPECT_EQ(treelines[0].y, y + 2);
    EXPECT_EQ(ptr_ttolvenar.scroller[7], 29);
}

TEST_F(kq_tolvenardesktop, a_left_click_flips_the_heading_drawn_at_its_line)
{
    kq_tolvenar_display();
    const std::vector<int> start(ptr_ttolvenar.openflags, ptr_ttolvenar.openflags + kq_tolvenar_nbopenflag);
    const struct {
        int closeflag;   // closed before the click, -1 none
        int line;        // clicked
        int flipped;     // flag that changes
    } cases[] = {{0, 1, 2}, {-1, 1, 1}, {-1, 9, flagmodel}, {-1, 10, flagactor}, {-1, 28, 28}};
    for (const auto &c : cases) {
        // Each case starts from the original flags, since a click on an earlier line would shift
        // the later ones.
        std::copy(start.begin(), start.end(), ptr_ttolvenar.openflags);
        if (c.closeflag >= 0)
            ptr_ttolvenar.openflags[c.closeflag] = 0;
        // Taken after the case's own change, so that closing a heading by hand does not count as
        // an effect of the click.
        const std::vector<int> before(ptr_ttolvenar.openflags, ptr_ttolvenar.openflags + kq_tolvenar_nbopenflag);
        int x = 0, y = 0;
        treeline(c.line, &x, &y);
        press(x, y);
        for (int f = 0; f < kq_tolvenar_nbopenflag; f++)
            EXPECT_EQ(ptr_ttolvenar.openflags[f], f == c.flipped ? 1 - before[f] : before[f]) << c.line << " " << f;
    }
}

// The narrow pane shows 16 characters of a line and the wide one 32. The markers (#) for the
// current object and (*) for a further selected one stand at the end, so they are cut as well: "
// bob(Tree) (#" has just 16.
TEST_F(kq_tolvenardesktop, the_base_tree_lists_models_actors_and_lights_with_their_markers_and_cuts_long_lines)
{
    kq_tbase *level = kq_base_new();
    ptr_tbaseed.ptrbase = level;
    kq_base_insertmodel(level, "Tree");
    kq_base_insertmodel(level, "A_model_name_of_forty_characters_exactly");
    for (const char *name : {"bob", "ann", "cy"})
        kq_base_insertactor(level, name, 0, 0, 0, 0, 0, 0, 0);
    kq_base_insertlight(level, "lamp");
    // Actor 0 becomes the current one and actor 2 an additional one, which leaves ann without a
    // marker.
    kq_baseed_selectone(0, 0);
    kq_baseed_selectmore(2, 0);
    kq_tolvenar_display();
    for (int f : {flagmodel, flagactor, flaglight})
        ptr_ttolvenar.openflags[f] = 1;
    std::vector<std::string> lines = drawtree();
    ASSERT_GT(lines.size(), 17u);
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 9, lines.begin() + 18),
              (std::vector<std::string>{"  - Model", "    Tree (lod=0,", "    A_model_name", "  - Actor",
                                        "    bob(Tree) (#", "    ann(Tree)", "    cy(Tree) (*)", "  - Light",
                                        "    lamp"}));
    EXPECT_EQ(treelines[10].colour, kq_bitmap_pixelconvert24to16(0, 64, 128));
    EXPECT_EQ(treelines[9].colour, 0);
    // The 29 headings plus two models, three actors and one light.
    EXPECT_EQ(ptr_ttolvenar.scroller[7], 29 + 6);
    // The wide pane shows 32; an offset past a line's end leaves it empty.
    ptr_ttolvenar.widepane = 1;
    lines = drawtree();
    EXPECT_EQ(lines[10], "    Tree (lod=0, anim=0)");
    EXPECT_EQ(lines[11], "    A_model_name_of_forty_charac");
    // The offset is counted from the start of the line, indent included: 30 skips 4 spaces and 26
    // characters of the long name. The Tree line has 24 characters in all, so nothing of it is
    // left.
    ptr_ttolvenar.scroller[5] = 30;
    lines = drawtree();
    EXPECT_EQ(lines[10], "");
    EXPECT_EQ(lines[11], "acters_exactly (lod=0, anim=0)");
    // Pane width and offset are global, so they go back to their usual values before the fixture
    // takes the desktop down.
    ptr_ttolvenar.widepane = 0;
    ptr_ttolvenar.scroller[5] = 0;
}

// Goes through the three ways out: Delete and then Cancel, the menu dismissed, Delete and then Ok.
// The actor goes and the redraw flag is set in the last case alone.
TEST_F(kq_tolvenardesktop, deleting_an_actor_from_its_line_asks_and_cancel_keeps_it_without_a_redraw)
{
    kq_tbase *level = kq_base_new();
    ptr_tbaseed.ptrbase = level;
    kq_base_insertmodel(level, "Tree");
    for (const char *name : {"bob", "ann"})
        kq_base_insertactor(level, name, 0, 0, 0, 0, 0, 0, 0);
    kq_tolvenar_display();
    ptr_ttolvenar.openflags[flagactor] = 1;
    ASSERT_EQ(drawtree()[11], "    bob(Tree)");
    const struct {
        int row;   // of the line's menu: "Select current", "Select more", "Delete"
        bool ok;
        int actors, redraw;
    } cases[] = {{2, false, 2, 0}, {-1, true, 2, 0}, {2, true, 1, 1}};
    for (const auto &c : cases) {
        ptr_ttolvenar.flags = 0;
        int x = 0, y = 0;
        treeline(11, &x, &y);
        // The answer to the question is queued for frame 8, after the menu's click on frame 3.
        // Both must be in the script before chooseat, which returns when menu and box are done.
        kq_ttestdialoghost{host}.click(8, c.ok ? kq_testdialog_button(kq_testdialog_requestbox, "Ok", 2, 60)
                                              : kq_testdialog_button(kq_testdialog_requestbox, "Cancel", 256, 60));
        chooseat(x, y, x, y, c.row, 3);
        EXPECT_EQ(kq_base_getnbactor(level), c.actors) << c.row << c.ok;
        EXPECT_EQ(ptr_ttolvenar.flags & kq_tolvenar_flagredraw, c.redraw) << c.row << c.ok;
    }
    // The second actor has moved up to the line of the deleted one.
    EXPECT_EQ(drawtree()[11], "    ann(Tree)");
}

namespace {

// The engine's own idea of the working directory, with a slash at its end; the expected paths
// below are built with one for that reason.
std::string currentdirectory()
{
    char buffer[1024] = {};
    kq_file_getcurrentdirectory(buffer);
    return buffer;
}

} // namespace

TEST_F(kq_tolvenardesktop, the_file_browser_lists_its_directory_and_walks_it_with_clicks)
{
    kq_ttestfiletree tree("home/work");
    const fs::path home = tree.root / "home" / "work";
    for (const char *d : {"a", "b", "c"})
        fs::create_directories(home / d);
    for (int k = 0; k < 10; k++)
        std::ofstream(home / ("f" + std::to_string(k) + ".txt")) << "line of " << k << "\n";
    // Beside the root volume the host always lists.
    fs::create_directories(tree.root / "volumes" / "vol1");
    ptr_ttolvenar.leftmode = 2;
    kq_tolvenar_display();
    kq_tolvenar_displayfilebrowser();
    EXPECT_EQ(ptr_ttolvenar.scroller[7], 17);
    const std::string start = currentdirectory();
    int x = 0, y = 0;
    // The root line answers the left button only.
    treeline(0, &x, &y);
    // A right click on the root line must change nothing, so the later steps still start from the
    // same directory.
    press(x, y, 3);
    EXPECT_EQ(currentdirectory(), start);
    // Line 5, the first file: its text as the main document, under its name.
    treeline(5, &x, &y);
    // Row 0 of the file's right-click menu loads it as text.
    chooseat(x, y, x, y, 0, 3);
    ASSERT_NE(ptr_ttolvenar.maintexteditor, nullptr);
    EXPECT_STREQ(kq_winbox_texteditorgetname(ptr_ttolvenar.maintexteditor), "f0.txt");
    char *text = nullptr;
    int colour = 0, bitmap = 0;
    // The editor hands out a pointer to its own line; the colour and the bitmap are required by
    // the call and not checked.
    kq_winbox_texteditorgetline(ptr_ttolvenar.maintexteditor, &text, &colour, &bitmap, 0);
    EXPECT_STREQ(text, "line of 0");
    EXPECT_EQ(currentdirectory(), start);
    // A subdirectory entered while scrolled shows its listing from line 0.
    ptr_ttolvenar.scroller[6] = 3;
    treeline(3, &x, &y);
    press(x, y);
    EXPECT_EQ(ptr_ttolvenar.scroller[6], 0);
    EXPECT_EQ(currentdirectory(), start + "b/");
    kq_tolvenar_displayfilebrowser();
    // Root, parent, no directories, no files and the two volumes.
    EXPECT_EQ(ptr_ttolvenar.scroller[7], 2 + 0 + 0 + 2);
    // The parent line with the right button goes up; the scroll stays.
    ptr_ttolvenar.scroller[6] = 1;
    treeline(1, &x, &y);
    press(x, y, 3);
    EXPECT_EQ(currentdirectory(), start);
    EXPECT_EQ(ptr_ttolvenar.scroller[6], 1);
    // Lines 15 and 16 are the volumes: the second made current.
    ptr_ttolvenar.scroller[6] = 0;
    // Used for the failure message only; it tells which volume the list had in second place.
    const std::string volume = static_cast<const char *>(kq_xarray_getcell(ptr_ttolvenar.volumelist, 1, 0));
    treeline(16, &x, &y);
    press(x, y);
    EXPECT_EQ(currentdirectory(), (tree.root / "volumes" / "vol1").string() + "/") << volume;
}

namespace {

// The desktop drawn; the bottom window's white box, null without one.
kq_twbressource *shownwhitebox(kq_twbwindow **bottom)
{
    // Both results belong to the current desktop. A display that rebuilds the windows makes them
    // stale, so tests use them straight away.
    kq_tolvenar_display();
    *bottom = ptr_ttolvenar.bottomwindow;
    return *bottom != nullptr ? kq_winbox_windowgetressource(*bottom, "Whitebox") : nullptr;
}

} // namespace

// A click in the white box opens the input line, and the command is echoed with "> " before it
// runs. A box as narrow as 47 pixels takes no input, prints nothing and leaves the redraw flag
// clear.
TEST_F(kq_tolvenardesktop, the_bottom_window_reads_a_command_in_its_white_box_echoes_it_and_runs_it)
{
    kq_twbwindow *bottom = nullptr;
    kq_twbressource *white = shownwhitebox(&bottom);
    ASSERT_NE(white, nullptr);
    // 4 + 90 + 4 = 98 characters. The input stops at 75, "help" and 71 spaces, so "tail" is not
    // part of the command and help still runs.
    const std::string typed = "help" + std::string(90, ' ') + "tail";
    const struct {
        int width; // of the white box, pixels
        bool runs;
    } cases[] = {
        {47, false},
        {640, true}, // at most 75 characters read
    };
    for (const auto &c : cases) {
        white->sizex = c.width;
        int x = 0, y = 0;
        centre(bottom, "Whitebox", &x, &y);
        capture.console.clear();
        ptr_ttolvenar.flags = 0;
        // Queued only when input is expected; in the narrow case the keys would stay in the script
        // for the next round.
        if (c.runs)
            kq_ttestdialoghost{host}.type(5, 0, typed);
        press(x, y);
        if (!c.runs) {
            EXPECT_TRUE(capture.console.empty()) << c.width;
            EXPECT_EQ(ptr_ttolvenar.flags & kq_tolvenar_flagredraw, 0);
            continue;
        }
        // More than one line: the echo comes first and what the command prints follows it.
        ASSERT_GT(capture.console.size(), 1u) << c.width;
        EXPECT_EQ(capture.console[0], "> " + typed.substr(0, 75));
        EXPECT_EQ(ptr_ttolvenar.flags & kq_tolvenar_flagredraw, kq_tolvenar_flagredraw);
    }
}

namespace {

// A plugin whose window labels print "<label> <tag>".
kq_tzov *panelplugin(const fs::path &dir, const std::string &tag, const std::string &name)
{
    // tag names the class and the file and appears in the printed lines; name is what the pane's
    // chooser shows. Keeping them apart lets a test count one plugin's calls whatever its title.
    // The returned class is handed to kq_tolvenar_insertplugin.
    std::string s = "class " + tag + "\nimport all\n";
    for (const char *l : {"install", "uninstall", "main", "displaywindow", "managewindow"})
        s += "label " + std::string(l) + "\nkq_driver_printconsol(string::\"" + l + " " + tag + "\")\nret\n";
    s += "label getname\nmov $a0,string::\"" + name + "\"\nret\n";
    writeall(dir / (tag + ".zov"), s);
    kq_tzov *cls = kq_zov_compile((tag + ".zov").c_str());
    // Does not stop the test: the null is still returned to the caller, with the failure noted.
    EXPECT_NE(cls, nullptr) << tag;
    return cls;
}

} // namespace

// Row 0 of the chooser stands for no plugin, so row r selects plugin r - 1. Titles are cut to 16
// characters, which turns the name of 20 into "A_plugin_name_of".
TEST_F(kq_tolvenardesktop, the_plugin_pane_chooses_a_loaded_plugin_and_lends_it_the_window)
{
    kq_tolvenar_insertplugin(panelplugin(dir, "first", "short"));
    kq_tolvenar_insertplugin(panelplugin(dir, "second", "A_plugin_name_of_20c"));
    ptr_ttolvenar.rightmode = 2;
    kq_tolvenar_display();
    auto count = [&](const std::string &line) { return std::count(capture.console.begin(), capture.console.end(), line); };
    // The flags are compared whole: every choice asks for a rebuild, but the view's redraw is
    // added only when a plugin is chosen. A click outside counts as no plugin, which shows because
    // the case before it had selected one.
    const struct {
        int row;              // of the chooser: "Plugin", then the plugins
        int selected;
        const char *title;
        int flags;
    } cases[] = {
        {2, 1, "A_plugin_name_of", kq_tolvenar_flagredraw | kq_tolvenar_flagrebuild},
        {0, -1, "Plugin", kq_tolvenar_flagrebuild},
        {1, 0, "short", kq_tolvenar_flagredraw | kq_tolvenar_flagrebuild},
        {-1, -1, "Plugin", kq_tolvenar_flagrebuild},
    };
    for (const auto &c : cases) {
        int x = 0, y = 0;
        droppoint(ptr_ttolvenar.rightwindow, "Plugin", &x, &y);
        ptr_ttolvenar.flags = 0;
        choose(ptr_ttolvenar.rightwindow, "Plugin", x, y, c.row);
        EXPECT_EQ(ptr_ttolvenar.selectedplugin, c.selected) << c.row;
        EXPECT_STREQ(ptr_ttolvenar.pluginpanetitle, c.title) << c.row;
        EXPECT_EQ(ptr_ttolvenar.flags, c.flags) << c.row;
        // Acts on the rebuild flag, so the next round finds a window with the chooser in it.
        kq_tolvenar_display();
        ASSERT_NE(ptr_ttolvenar.rightwindow, nullptr);
    }
    // The chosen plugin draws and serves the window; removed, it runs nothing.
    ptr_ttolvenar.selectedplugin = 1;
    // Clears the lines of the displays above, so the counts below belong to the two direct calls.
    capture.console.clear();
    kq_tolvenar_displayplugin();
    kq_tolvenar_manageplugin();
    EXPECT_EQ(count("displaywindow second"), 1);
    EXPECT_EQ(count("managewindow second"), 1);
    // The plugin goes while it is the selected one. Drawing and serving the pane afterwards must
    // cope with that and run none of its labels.
    kq_tolvenar_deleteplugin(1);
    capture.console.clear();
    kq_tolvenar_displayplugin();
    kq_tolvenar_manageplugin();
    EXPECT_EQ(count("displaywindow second") + count("managewindow second"), 0);
}

namespace {

constexpr int d1 = 3; // $d1

// The help archive as the help generator makes it: an image holding the
// packed class "help.zoz", whose tree is "Chapter" (value 10) with "Page"
// (20) below it, then "Other" (30); "displayhelp" leaves value * 100 plus
// the second argument in $d1.
void helparchive(const fs::path &image)
{
    // A parent of -1 puts an entry at the top level and 0 puts it below the first one. displayhelp
    // takes its arguments off the stack last one first, so one is popped before value; a click on
    // Other with 1 as the second argument leaves 30 * 100 + 1 = 3001.
    std::ofstream("help.zov") << "class help\nimport all\ndim tree,void\ndim value,int\ndim one,int\n"
                                 "label createtreeselect\ntree = kq_winbox_createtreeselect()\n"
                                 "kq_winbox_addtreeselect(tree, 10, string::\"Chapter\", -1)\n"
                                 "kq_winbox_addtreeselect(tree, 20, string::\"Page\", 0)\n"
                                 "kq_winbox_addtreeselect(tree, 30, string::\"Other\", -1)\n"
                                 "mov $a0,tree\nret\n"
                                 "label displayhelp\nkq_zov_popint(one)\nkq_zov_popint(value)\n"
                                 "$d1 = value * 100 + one\nret\n";
    kq_tzov *cls = kq_zov_compile("help.zov");
    ASSERT_NE(cls, nullptr);
    ASSERT_EQ(kq_zov_save(cls, "help.zox"), 0);
    // The compiled class is released once it is saved, so a help class found later has to come
    // from the archive.
    kq_zov_freelink(cls);
    // Three stages: the saved class, its packed form, then the image that takes the packed file in
    // under the name the pane looks for.
    kq_packfile_crunchfile("help.zoz", "help.zox", 6, "", 0);
    fs::create_directories(image.parent_path());
    kq_filevirtual_createopen(image.c_str());
    ASSERT_EQ(kq_filevirtual_createaddfile("help.zoz", "help.zoz"), 0);
    kq_filevirtual_createclose("", 0);
    // The loose files are removed so that nothing but the image can supply the class.
    for (const char *f : {"help.zov", "help.zox", "help.zoz"})
        fs::remove(f);
}

} // namespace

// The tree is built at the first display and kept: the pointer stays the same through every click.
// The archive is opened for each use and closed again, which the unchanged number of images shows.
TEST_F(kq_tolvenardesktop, the_help_pane_makes_its_tree_once_and_a_page_click_runs_the_help_script)
{
    // The pane looks for ../doc/tolvenar.hlp from the working directory, so the test works one
    // level down, in run, beside doc.
    fs::create_directories(dir / "run");
    fs::current_path(dir / "run");
    helparchive(dir / "doc" / "tolvenar.hlp");
    // Keeps the registers past the help class.
    std::ofstream("keep.zov") << "class keep\nlabel main\nret\n";
    kq_tzov *kept = kq_zov_compile("keep.zov");
    ASSERT_NE(kept, nullptr);
    ptr_ttolvenar.leftmode = 4;
    kq_tolvenar_display();
    kq_twinboxtreeselect *tree = ptr_ttolvenar.helptree;
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(kq_winbox_getnbtreeselect(tree), 3);
    // Three entries but two rows: Page is hidden while Chapter is closed.
    EXPECT_EQ(ptr_ttolvenar.scroller[7], 2);
    const int images = kq_filevirtual_getnbfilevirtual();
    // The clicks build on each other. Row 1 is Other at first; a click on Chapter opens it and
    // runs nothing, after which row 1 is Page with 20 * 100 + 1. Row 5 is below the last entry.
    const struct {
        int row;  // clicked, from the top
        int d1;   // after: value * 100 + 1, or -1 when nothing ran
        int rows; // shown after
    } clicks[] = {{1, 3001, 2}, {0, -1, 3}, {1, 2001, 3}, {5, -1, 3}};
    for (const auto &c : clicks) {
        // -1 is not a value the script can leave for these entries, so finding it afterwards means
        // that nothing ran.
        kq_zov_setvariableint(d1, -1);
        int x = 0, y = 0;
        treeline(c.row, &x, &y);
        press(x, y);
        EXPECT_EQ(kq_zov_getvariableint(d1), c.d1) << c.row;
        kq_tolvenar_display();
        EXPECT_EQ(ptr_ttolvenar.scroller[7], c.rows) << c.row;
        EXPECT_EQ(ptr_ttolvenar.helptree, tree);
        EXPECT_EQ(kq_filevirtual_getnbfilevirtual(), images) << c.row;
    }
    kq_zov_freelink(kept);
    // Back to the directory SetUp chose, as TearDown expects no other.
    fs::current_path(dir);
}

// An image holding the very same class, but under another path, is already open. The pane must
// neither take its tree from there nor close it in place of its own.
TEST_F(kq_tolvenardesktop, the_help_pane_without_its_archive_leaves_other_images_and_waits_for_the_browsers_copy)
{
    fs::create_directories(dir / "run");
    fs::current_path(dir / "run");
    helparchive(dir / "other.img");
    kq_tfilevirtual *other = kq_filevirtual_insert((dir / "other.img").c_str(), 0, "", 0);
    ASSERT_NE(other, nullptr);
    const int images = kq_filevirtual_getnbfilevirtual();
    ptr_ttolvenar.leftmode = 4;
    kq_tolvenar_display();
    EXPECT_EQ(ptr_ttolvenar.helptree, nullptr);
    // The count alone would not notice one image swapped for another, so the last entry is
    // compared by pointer as well.
    EXPECT_EQ(kq_filevirtual_getnbfilevirtual(), images);
    EXPECT_EQ(kq_filevirtual_getindexedfilevirtual(images - 1), other);
    kq_filevirtual_delete(other);
    // With the browser's memory copy installed the pane draws nothing.
    helparchive(dir / "doc" / "tolvenar.hlp");
    // The memory copy sits under the archive's own path. While it is there the pane leaves the
    // tree unmade, although the real archive exists by now; once it is removed the next call makes
    // the tree.
    kq_filememory_directinstall("../doc/tolvenar.hlp", "x", 1);
    kq_tolvenar_displayhelp();
    EXPECT_EQ(ptr_ttolvenar.helptree, nullptr);
    kq_filememory_uninstall("../doc/tolvenar.hlp");
    kq_tolvenar_displayhelp();
    EXPECT_NE(ptr_ttolvenar.helptree, nullptr);
    fs::current_path(dir);
}

// Compares drawing and clicking over random trees: whatever line is drawn at a place, a click
// there must act on that line. A heading flips exactly one flag, any other line none.
TEST_F(kq_tolvenardesktop, every_visible_tree_line_clicked_at_its_place_reaches_the_line_drawn_there)
{
    kq_tbase *level = kq_base_new();
    ptr_tbaseed.ptrbase = level;
    for (const char *name : {"Tree", "Rock"})
        kq_base_insertmodel(level, name);
    for (const char *name : {"bob", "ann", "cy"})
        kq_base_insertactor(level, name, 1, 0, 0, 0, 0, 0, 0);
    for (const char *name : {"lamp", "sun"})
        kq_base_insertlight(level, name);
    kq_tolvenar_display();
    kq_twbwindow *w = ptr_ttolvenar.leftwindow;
    const int top = kq_winbox_windowgetrealposyressource(w, "Tree");
    // Whole lines that fit the box; the division drops a partial one at the bottom.
    const int fit = kq_winbox_windowgetsizeyressource(w, "Tree") / 12;
    // A fixed seed, so every run walks the same trees and a failing round can be repeated.
    std::mt19937 random(138);
    for (int round = 0; round < 12; round++) {
        for (int &f : ptr_ttolvenar.openflags)
            f = int(random() % 2);
        // Drawn once to bring the line count up to date for the new flags, then again below with
        // the scroll chosen from it. The four top headings are drawn in any state, so the count is
        // not zero.
        drawtree();
        const int total = ptr_ttolvenar.scroller[7];
        ptr_ttolvenar.scroller[6] = int(random() % unsigned(total));
        const std::vector<std::string> shown = drawtree();
        ASSERT_LE(int(shown.size()), fit);
        const std::vector<int> flags(ptr_ttolvenar.openflags, ptr_ttolvenar.openflags + kq_tolvenar_nbopenflag);
        for (size_t k = 0; k < shown.size(); k++) {
            const std::string &line = shown[k];
            // An empty line would give npos here, which fails the sign <= 2 test before the
            // character is read.
            const size_t sign = line.find_first_not_of(' ');
            // Headings stand at the first two indents; "    - " lines are a sector or model.
            const bool heading = sign <= 2 && (line[sign] == '+' || line[sign] == '-') &&
                                 line.compare(sign + 1, 1, " ") == 0;
            int x = 0, y = 0;
            // The visible index k is turned into a tree line by adding the scroll, which treeline
            // subtracts again.
            treeline(ptr_ttolvenar.scroller[6] + int(k), &x, &y);
            // A light's line opens its dialog: its close box ends it.
            if (line == "    lamp" || line == "    sun")
                kq_ttestdialoghost{host}.click(3, kq_testdialog_close({"Light property", 300, 131}));
            // And a model's.
            for (const char *model : {"    Tree (", "    Rock ("})
                if (line.rfind(model, 0) == 0)
                    kq_ttestdialoghost{host}.click(3, kq_testdialog_close({"Model property", 300, 60}));
            // So does an actor's ("name(model)").
            for (const char *actor : {"    bob(", "    ann(", "    cy("})
                if (line.rfind(actor, 0) == 0)
                    kq_ttestdialoghost{host}.click(3, kq_testdialog_close({"Actor property", 300, 92}));
            press(x, y);
            int flipped = 0;
            for (int f = 0; f < kq_tolvenar_nbopenflag; f++)
                flipped += ptr_ttolvenar.openflags[f] != flags[f] ? 1 : 0;
            EXPECT_EQ(flipped, heading ? 1 : 0) << round << " " << line;
            if (heading) {
                std::string want = line;
                want[sign] = line[sign] == '+' ? '-' : '+';
                // Drawn again, the same line must now carry the other sign; this ties the flag
                // that flipped to the heading that was clicked.
                EXPECT_EQ(drawtree()[k], want) << round;
            }
            // Restored after each line, since an opened heading would move the lines still to be
            // clicked.
            std::copy(flags.begin(), flags.end(), ptr_ttolvenar.openflags);
        }
        // Below the last whole line the box holds: nothing.
        int x = 0, y = 0;
        treeline(0, &x, &y);
        // Three pixels below the end of the last whole line's height counted from the top, border
        // included: a partial line there must not react.
        press(x, top + 2 + fit * 12 + 1);
        EXPECT_EQ(std::vector<int>(ptr_ttolvenar.openflags, ptr_ttolvenar.openflags + kq_tolvenar_nbopenflag), flags);
    }
}

namespace {

// Three occluders in sector 0: a sphere, one of an unknown type, an antiportal.
void occluders(kq_tworld3d *world)
{
    // Works on whatever sector 0 the world already has, so a world made by hand needs a sector
    // before this call.
    kq_tworld3dsector *sector = kq_world3d_getindexedsector(world, 0);
    ASSERT_NE(sector, nullptr);
    if (sector->occluder == nullptr)
        sector->occluder = kq_xarray_newarray(int(sizeof(kq_tworld3doccluder)));
    // The new cell is written through the pointer the insertion returns, before the next insertion
    // can move the array. Type 7 stands for a type without a name.
    for (int type : {0, 7, 1})
        static_cast<kq_tworld3doccluder *>(kq_xarray_insertcellend(sector->occluder))->type = type;
}

} // namespace

// The four lines opened under the base, its sector and three occluders, push what follows down by
// four: the world's Occluder heading goes from 24 to 28, the sector hall is 29 and its occluders
// are 30 to 32. An unknown type shows empty brackets under the base.
TEST_F(kq_tolvenardesktop, occluders_show_their_type_under_the_base_and_their_number_alone_under_the_world)
{
    kq_tbase *level = kq_base_new();
    ptr_tbaseed.ptrbase = level;
    occluders(kq_base_getworld3d(level));
    kq_tworld3d *world = kq_world3d_new("editor");
    kq_tscn3d *scene = kq_scn3d_new();
    kq_scn3d_setname(scene, "hall");
    kq_world3d_insertsector(world, scene);
    occluders(world);
    // The editor's world is a separate one from the level's, which is how the two headings come to
    // list different sectors.
    ptr_tbaseed.ptrworld3d = world;
    kq_tolvenar_display();
    ptr_ttolvenar.widepane = 1;
    for (int f : {8, 24})
        ptr_ttolvenar.openflags[f] = 1;
    const std::vector<std::string> lines = drawtree();
    ASSERT_GE(lines.size(), 34u);
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 10, lines.begin() + 14),
              (std::vector<std::string>{"      Occluder 0 (sphere)", "      Occluder 1 ()", "      Occluder 2 (antiportal)",
                                        "  + Model"}));
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 29, lines.begin() + 33),
              (std::vector<std::string>{"    - hall", "      Occluder 0", "      Occluder 1", "      Occluder 2"}));
    ptr_ttolvenar.widepane = 0;
}

// Pixel check of the open tree in the narrow pane, on top of the text checks that the recording
// print allows.
TEST_F(kq_tolvenardesktop, the_desktop_with_the_base_tree_open_on_models_and_actors)
{
    screen(640, 480);
    kq_testeditorlend_treelevel();
    kq_testwinbox_goldenconsole();
    kq_tolvenar_display();
    EXPECT_TRUE(kq_testwinbox_checkgolden(frame(), "ide", "desktop-tree-640"));
}

// The steps build on each other: bob becomes current, ann is added to the selection, then ann made
// current clears bob's marker. The trailing bracket is missing where the narrow pane cuts the
// line.
TEST_F(kq_tolvenardesktop, an_actors_menu_selects_it_and_its_line_shows_the_marker)
{
    kq_testeditorlend_treelevel();
    kq_tolvenar_display();
    ASSERT_EQ(drawtree()[12], "    bob(Tree)");
    const struct {
        int line, row; // "Select current", "Select more"
        const char *bob, *ann;
    } cases[] = {
        {12, 0, "    bob(Tree) (#", "    ann(Tree)"},
        {13, 1, "    bob(Tree) (#", "    ann(Tree) (*"},
        {13, 0, "    bob(Tree)", "    ann(Tree) (#"},
    };
    for (const auto &c : cases) {
        int x = 0, y = 0;
        treeline(c.line, &x, &y);
        ptr_ttolvenar.flags = 0;
        chooseat(x, y, x, y, c.row, 3);
        EXPECT_EQ(ptr_ttolvenar.flags & kq_tolvenar_flagredraw, kq_tolvenar_flagredraw);
        const std::vector<std::string> lines = drawtree();
        EXPECT_EQ(lines[12], c.bob) << c.line << c.row;
        EXPECT_EQ(lines[13], c.ann) << c.line << c.row;
    }
}

namespace {

// Filled by the menu hook with the entries of the pop-up being made. Tests clear it before each
// click.
std::vector<std::string> menuentries;

// A level with two of each kind that has a menu, and the editor's scene
// with a material and an object; every heading open, the pane wide.
kq_tbase *menulevel()
{
    kq_tbase *level = kq_base_new();
    ptr_tbaseed.ptrbase = level;
    for (const char *name : {"Tree", "Rock"})
        kq_base_insertmodel(level, name);
    for (const char *name : {"bob", "ann"})
        kq_base_insertactor(level, name, 0, 0, 0, 0, 0, 0, 0);
    for (const char *name : {"lamp", "sun"})
        kq_base_insertlight(level, name);
    // Shadow, bundle and bitmap get a single object each, unlike the kinds above and below.
    kq_base_insertshadow(level, "sec", "obj");
    kq_base_insertbundle(level, "crate");
    // The bitmap's name appears twice in the open tree, first under Material and then under
    // Bitmap, so findline needs nth to tell them apart.
    kq_base_insertbitmap(level, kq_bitmap_create("Stone", 8, 8, 16));
    for (const char *name : {"gate", "door"}) {
        kq_teventbox *box = kq_eventbox_new();
        kq_eventbox_setname(box, name);
        kq_base_inserteventbox(level, box);
    }
    for (const char *name : {"road", "lane"}) {
        kq_tpath *path = kq_path_new();
        kq_path_setname(path, name);
        kq_base_insertpath(level, path);
    }
    for (const char *name : {"maze", "grid"}) {
        kq_tpathfind *pathfind = kq_pathfind_new();
        kq_pathfind_setname(pathfind, name);
        kq_base_insertpathfind(level, pathfind);
    }
    kq_tscn3d *scene = kq_scn3d_new();
    kq_scn3d_setname(scene, "hall");
    kq_scn3d_insertmaterial3d(scene, kq_bitmap_create("brick", 8, 8, 16), 0);
    kq_scn3d_insertobj3d(scene, "box", 0, 0, 0);
    ptr_tbaseed.ptrscn3d = scene;
    // With every heading open each object has a line of its own, and the wide pane keeps names
    // long enough to be found by prefix. The tests that use this level set widepane back to 0
    // themselves.
    for (int &f : ptr_ttolvenar.openflags)
        f = 1;
    ptr_ttolvenar.widepane = 1;
    return level;
}

// Every line of the tree, page by page.
std::vector<std::string> wholetree()
{
    // Scrolls by what each page returned and joins the pages, so index n in the result is line n
    // of the tree, whatever its length. The scroll is left at 0. Flags and pane width must not
    // change between this call and the use of its numbers.
    std::vector<std::string> all;
    ptr_ttolvenar.scroller[6] = 0;
    do {
        const std::vector<std::string> page = drawtree();
        // An empty page would leave the scroll where it is, and the loop would not end.
        if (page.empty())
            break;
        all.insert(all.end(), page.begin(), page.end());
        ptr_ttolvenar.scroller[6] = int(all.size());
    } while (int(all.size()) < ptr_ttolvenar.scroller[7]);
    ptr_ttolvenar.scroller[6] = 0;
    return all;
}

// The number of the nth line (from 0) that starts with prefix; -1 none.
int findline(const std::vector<std::string> &lines, const std::string &prefix, int nth)
{
    // nth is counted down on matching lines only, because the comparison before && decides whether
    // it is touched. "  - Material" with nth 2 skips the base's and the world's heading and finds
    // the scene's.
    for (size_t n = 0; n < lines.size(); n++)
        if (lines[n].compare(0, prefix.size(), prefix) == 0 && nth-- == 0)
            return int(n);
    return -1;
}

} // namespace

// Opens the right-click pop-up of headings and object lines and compares its entries through the
// menu hook, then dismisses it, so nothing in the level changes and the line numbers stay good for
// the whole table.
TEST_F(kq_tolvenardesktop, each_line_and_headings_pop_up_offers_its_tables_entries)
{
    menulevel();
    kq_tolvenar_display();
    const std::vector<std::string> lines = wholetree();
    const std::vector<std::string> selection = {"Select all", "Select none", "Select invert"};
    auto with = [](std::vector<std::string> a, const std::vector<std::string> &b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // An empty list means that the line has no pop-up. The two "Stone" cases differ: below
    // Material the bitmap can only be edited, below Bitmap it can be deleted too.
    const struct {
        const char *prefix;
        int nth;
        std::vector<std::string> entries;
    } cases[] = {
        {"- Project", 0, {}},
        {"- Base", 0, {}},
        {"  - Basic", 0,
         {"New", "Compile", "Compile & run", "Recompile all", "Import all", "Export all", "Set password",
          "Encrypt all", "Decrypt all"}},
        {"  - Material", 0, {"Texture editor"}},
        {"  - Sector", 0, {}},
        {"  - Model", 0, {"Insert", "Load"}},
        {"  - Actor", 0, with({"Insert"}, selection)},
        {"  - Light", 0, with({"Insert", "Load", "Scale"}, selection)},
        {"  - Shadow", 0, {"Insert"}},
        {"  - Bundle", 0, {"Insert"}},
        {"  - Bitmap", 0, {"Insert"}},
        {"  - Eventbox", 0, with({"Insert", "Load"}, selection)},
        {"  - Path", 0, with({"Insert", "Import", "Load"}, selection)},
        {"  - Pathfind", 0, with({"Insert", "Load"}, selection)},
        {"- World", 0, {"Build from scn", "Convert to scn", "Generate geom", "Print status"}},
        {"- Scene", 0,
         {"Optimize", "Add ambient", "Add omni", "Smooth light", "Clear light", "Trianglify", "Ngonify",
          "Generate geom", "Print status"}},
        {"  - Material", 2, {"Insert"}},
        {"  - Object", 2, with(selection, {"Create box", "Create sphere"})},
        {"    Rock (lod", 0,
         {"Delete", "Property", "Save", "Export", "Insert skin", "Insert lod", "Delete skin", "Delete lod",
          "Insert anim", "Replace anim", "Delete anim", "Rename anim", "Anim property", "Weld object",
          "Unweld object", "Insert grpanim", "Delete grpanim"}},
        {"    ann(Tree)", 0,
         {"Select current", "Select more", "Delete", "Copy", "Multiple copy", "Property", "Edit field"}},
        {"    sun", 0, {"Select current", "Select more", "Delete", "Copy", "Save", "Property"}},
        {"    sec:obj", 0, {"Delete", "Property"}},
        {"    crate:", 0, {"Delete", "Property"}},
        {"    Stone", 0, {"Edit"}},
        {"    Stone", 1, {"Delete", "Edit"}},
        {"    door", 0, {"Select current", "Select more", "Delete", "Save", "Copy", "Property"}},
        {"    lane", 0,
         {"Select current", "Select more", "Delete", "Save", "Copy", "Property", "Edit", "Insert key", "Delete key",
          "Key property", "Tessellate"}},
        {"    grid", 0,
         {"Select current", "Select more", "Rename", "Delete", "Save", "Property", "Edit", "Insert node",
          "Delete node", "Node property", "Link node", "Unlink single", "Unlink node", "Unlink all", "Tessellate",
          "Auto link", "Cleanup", "Build way", "Test"}},
        {"    hall", 0, {"Rename"}},
        {"    brick", 0, {"Delete", "Replace", "Property"}},
        {"    box", 0,
         {"Select current", "Select more", "Copy", "Delete", "Move", "Rotate", "Link", "Optimize", "Property"}},
    };
    kq_baseed_setbasetreemenuentry([](const char *text) { menuentries.push_back(text); });
    for (const auto &c : cases) {
        const int n = findline(lines, c.prefix, c.nth);
        ASSERT_GE(n, 0) << c.prefix;
        // Scrolls the line to the top, since the open tree is longer than the pane and a click
        // needs a visible line.
        ptr_ttolvenar.scroller[6] = n;
        menuentries.clear();
        int x = 0, y = 0;
        treeline(n, &x, &y);
        // No pop-up would leave the outside click waiting for the next one.
        if (c.entries.empty())
            press(x, y, 3);
        else
            chooseat(x, y, x, y, -1, 3);
        EXPECT_EQ(menuentries, c.entries) << c.prefix << " " << c.nth;
    }
    // The hook is global and would go on collecting entries in later tests.
    kq_baseed_setbasetreemenuentry(nullptr);
    ptr_ttolvenar.scroller[6] = 0;
    ptr_ttolvenar.widepane = 0;
}

// Takes the second object of a kind on purpose: a menu that lost track of its line and fell back
// to the first object would leave the wrong name behind.
TEST_F(kq_tolvenardesktop, a_delete_chosen_on_the_second_line_of_a_kind_removes_the_second_object)
{
    kq_tbase *level = menulevel();
    kq_tolvenar_display();
    const struct {
        const char *prefix;
        // Differs from kind to kind with the menus listed in the test above: Pathfind has Rename
        // before Delete, which makes it row 3.
        int row; // of "Delete" in the line's menu
        int (*count)(kq_tbase *);
        const char *(*first)(kq_tbase *);
        const char *kept;
    } cases[] = {
        {"    Rock (lod", 0, kq_base_getnbmodel,
         [](kq_tbase *l) -> const char * { return kq_model_getname(kq_base_getindexedmodel(l, 0)); }, "Tree"},
        {"    door", 2, kq_base_getnbeventbox,
         [](kq_tbase *l) -> const char * { return kq_eventbox_getname(kq_base_getindexedeventbox(l, 0)); }, "gate"},
        {"    lane", 2, kq_base_getnbpath,
         [](kq_tbase *l) -> const char * { return kq_path_getname(kq_base_getindexedpath(l, 0)); }, "road"},
        {"    grid", 3, kq_base_getnbpathfind,
         [](kq_tbase *l) -> const char * { return kq_pathfind_getname(kq_base_getindexedpathfind(l, 0)); }, "maze"},
    };
    for (const auto &c : cases) {
        // The tree is read anew for each case, because the deletion before it moved the lines
        // below up by one.
        const int n = findline(wholetree(), c.prefix, 0);
        ASSERT_GE(n, 0) << c.prefix;
        ptr_ttolvenar.scroller[6] = n;
        ptr_ttolvenar.flags = 0;
        int x = 0, y = 0;
        treeline(n, &x, &y);
        // Answers the question that follows Delete; frame 8 comes after the menu's own click.
        kq_ttestdialoghost{host}.click(8, kq_testdialog_button(kq_testdialog_requestbox, "Ok", 2, 60));
        chooseat(x, y, x, y, c.row, 3);
        EXPECT_EQ(c.count(level), 1) << c.prefix;
        EXPECT_STREQ(c.first(level), c.kept) << c.prefix;
        EXPECT_EQ(ptr_ttolvenar.flags & kq_tolvenar_flagredraw, kq_tolvenar_flagredraw) << c.prefix;
    }
    ptr_ttolvenar.scroller[6] = 0;
    ptr_ttolvenar.widepane = 0;
}

TEST_F(kq_tolvenardesktop, a_file_left_clicked_in_the_browser_opens_in_its_tool)
{
    kq_ttestfiletree tree("scripts");
    std::ofstream(tree.root / "scripts" / "hello.zov")
        << "class hello\nimport all\nlabel main\nkq_driver_printconsol(string::\"hello ran\")\nret\n";
    ptr_ttolvenar.leftmode = 2;
    kq_tolvenar_display();
    ASSERT_EQ(ptr_ttolvenar.scroller[7], 2 + 0 + 1 + 1);
    capture.console.clear();
    ptr_ttolvenar.flags = 0;
    int x = 0, y = 0;
    treeline(2, &x, &y);
    press(x, y);
    EXPECT_EQ(std::count(capture.console.begin(), capture.console.end(), "hello ran"), 1);
    EXPECT_EQ(ptr_ttolvenar.flags & kq_tolvenar_flagredraw, kq_tolvenar_flagredraw);
}

// Opening a dialog is recognised by the frames it takes, since a click that opens none costs just
// those of press.
TEST_F(kq_tolvenardesktop, a_left_click_on_a_model_bundle_or_bitmap_line_opens_its_dialog)
{
    menulevel();
    kq_tolvenar_display();
    const std::vector<std::string> lines = wholetree();
    const kq_ttestdialogsize material{"Material property", 200, 88};
    const struct {
        const char *prefix;
        int nth;
        kq_ttestdialogpoint close; // of the dialog the click opens
    } cases[] = {
        {"    Rock (lod", 0, kq_testdialog_close({"Model property", 300, 60})},
        {"    crate:", 0, kq_testdialog_close({"Bundle property", 300, 38})},
        {"    Stone", 1, kq_testdialog_button(material, "Close", 174, 75)},
    };
    // A line without a left action costs the press's own two frames.
    int n = findline(lines, "    brick", 0);
    ASSERT_GE(n, 0);
    ptr_ttolvenar.scroller[6] = n;
    int x = 0, y = 0;
    treeline(n, &x, &y);
    ptr_ttolvenar.flags = 0;
    int before = host->framesbegun;
    press(x, y);
    const int plain = host->framesbegun - before;
    EXPECT_EQ(ptr_ttolvenar.flags & kq_tolvenar_flagredraw, 0);
    for (const auto &c : cases) {
        // The line numbers of the first reading stay valid because each dialog is closed without a
        // change.
        n = findline(lines, c.prefix, c.nth);
        ASSERT_GE(n, 0) << c.prefix;
        ptr_ttolvenar.scroller[6] = n;
        treeline(n, &x, &y);
        ptr_ttolvenar.flags = 0;
        before = host->framesbegun;
        kq_ttestdialoghost{host}.click(3, c.close);
        press(x, y);
        // The closing click comes on frame 3, so a dialog that really opened has to run longer
        // than a plain press by more than two frames.
        EXPECT_GT(host->framesbegun - before, plain + 2) << c.prefix;
        EXPECT_EQ(ptr_ttolvenar.flags & kq_tolvenar_flagredraw, kq_tolvenar_flagredraw) << c.prefix;
    }
    ptr_ttolvenar.scroller[6] = 0;
    ptr_ttolvenar.widepane = 0;
}

// Gives the model a skin with objects of two levels of detail, named lvod0_ and lvod1_, and three
// clips, so the line reads lod=2 and anim=3.
TEST_F(kq_tolvenardesktop, a_model_line_counts_the_levels_of_detail_and_clips_of_its_skin)
{
    kq_tbase *level = kq_base_new();
    ptr_tbaseed.ptrbase = level;
    // The insertion returns the new model's index, which leads straight to the model.
    kq_tmodel *model = kq_base_getindexedmodel(level, kq_base_insertmodel(level, "Tree"));
    model->skin = kq_skin_new();
    kq_skin_setscn3d(kq_base_getworld3d(level), model->skin, kq_testscn3d_bare({"lvod0_body", "lvod1_body"}));
    for (const char *clip : {"walk", "run", "jump"}) {
        kq_tscn3d *a = kq_testscn3d_bare({"body"});
        const kq_tquatern key{0, 0, 0, 0, 0, 0, 1};
        kq_obj3d_insertquaternanim(&a->obj3d[0], 0, &key);
        // Brings the scene's animation count up to date after a key was put on its object
        // directly, before the skin takes the clip in.
        kq_scn3d_updatenbmaxanim(a);
        kq_skin_insertanim(model->skin, a, clip);
        // The scene is the test's own and freed after each insertion; the skin still counts three
        // clips.
        kq_scn3d_free(a);
    }
    ASSERT_EQ(kq_skin_getnbanim(model->skin), 3);
    kq_tolvenar_display();
    ptr_ttolvenar.openflags[flagmodel] = 1;
    ptr_ttolvenar.widepane = 1;
    EXPECT_EQ(drawtree()[10], "    Tree (lod=2, anim=3)");
    ptr_ttolvenar.widepane = 0;
}

// Both buttons in one frame: the actor heading flips and still rolls its
// menu; another heading only flips. The device reads both pressed as the
// middle button, so the frame's states are set by hand.
TEST_F(kq_tolvenardesktop, both_buttons_in_one_frame_roll_the_actor_headings_menu_after_the_flip)
{
    // Makes objects and opens every heading; the loops that follow close all but the four top
    // ones, which brings the lines back to the places of closedtree.
    menulevel();
    for (int &f : ptr_ttolvenar.openflags)
        f = 0;
    for (int f : {0, 2, 18, 25})
        ptr_ttolvenar.openflags[f] = 1;
    ptr_ttolvenar.widepane = 0;
    kq_tolvenar_display();
    const std::vector<std::string> lines = drawtree();
    ASSERT_EQ(lines[9], "  + Model");
    ASSERT_EQ(lines[10], "  + Actor");
    const struct {
        int line, flag;
        std::vector<std::string> entries;
    } cases[] = {
        {10, flagactor, {"Insert", "Select all", "Select none", "Select invert"}},
        {9, flagmodel, {}},
    };
    kq_baseed_setbasetreemenuentry([](const char *text) { menuentries.push_back(text); });
    for (const auto &c : cases) {
        menuentries.clear();
        int x = 0, y = 0;
        treeline(c.line, &x, &y);
        // Only the actor heading rolls a menu, so only that case queues the click outside that
        // dismisses it. Queued for the other, it would be left in the script.
        if (!c.entries.empty())
            kq_ttestdialoghost{host}.click(3, kq_ttestdialogpoint{x - 200, y + 300});
        host->pointer(0, x, y);
        kq_screen_flush();
        // Set after the flush, because the flush reads the device and would overwrite the states.
        kq_mouse_setleftbutton(0, 1);
        kq_mouse_setrightbutton(0, 1);
        // The tree's own input is called instead of the whole desktop's, so no other pane sees the
        // two buttons.
        kq_tolvenar_managebasetree();
        kq_screen_flush();
        // Both headings start closed, so 1 means flipped exactly once, menu or not.
        EXPECT_EQ(ptr_ttolvenar.openflags[c.flag], 1) << c.line;
        EXPECT_EQ(menuentries, c.entries) << c.line;
    }
    kq_baseed_setbasetreemenuentry(nullptr);
}

// With none chosen the pane's "Unload" closes a plugin chosen in its list
// and "Load" one chosen among the files; each asks a redraw.
TEST_F(kq_tolvenardesktop, the_plugin_panes_load_and_unload_buttons_close_and_load_a_plugin)
{
    // The names in the chooser differ from the file names: "short" comes from first.zov, the file
    // that Load picks afterwards.
    kq_tolvenar_insertplugin(panelplugin(dir, "first", "short"));
    kq_tolvenar_insertplugin(panelplugin(dir, "second", "A_plugin_name_of_20c"));
    ptr_ttolvenar.rightmode = 2;
    ptr_ttolvenar.selectedplugin = -1;
    kq_tolvenar_display();
    ASSERT_NE(ptr_ttolvenar.rightwindow, nullptr);
    const kq_ttestdialoghostdriver dialog{{host}};
    // The cases depend on their order. Unload removes "short" and moves the other plugin to index
    // 0; Load brings "short" back, now at index 1.
    const struct {
        const char *button;
        int plugins;      // loaded after the press
        const char *name; // of the plugin at index
        int index;
    } cases[] = {{"Unload", 1, "A_plugin_name_of_20c", 0}, {"Load", 2, "short", 1}};
    for (const auto &c : cases) {
        // Unload's list is sorted: row 1 is "short", then the list again,
        // cancelled; "first.zov" is Load's first file.
        if (c.plugins == 1)
            dialog.selectcancel(dialog.select(3, 1) + 3);
        else
            dialog.file(3, 0);
        ptr_ttolvenar.flags = 0;
        int x = 0, y = 0;
        kq_tolvenardesktop::centre(ptr_ttolvenar.rightwindow, c.button, &x, &y);
        press(x, y);
        // A wrong count ends the test here, since the index below would refer to a plugin that is
        // not there.
        ASSERT_EQ(kq_tolvenar_getnbplugin(), c.plugins) << c.button;
        EXPECT_EQ(kq_tolvenar_getnamedplugin(c.name), kq_tolvenar_getindexedplugin(c.index)) << c.button;
        EXPECT_EQ(ptr_ttolvenar.flags & kq_tolvenar_flagredraw, kq_tolvenar_flagredraw) << c.button;
        kq_tolvenar_display();
        ASSERT_NE(ptr_ttolvenar.rightwindow, nullptr);
    }
}

// The bottom window: the newest four console lines, the newest lowest, cut
// to the white box's width ((w - 16) / 8 + 1 characters).
TEST_F(kq_tolvenardesktop, the_bottom_window_cuts_its_lines_to_the_white_box)
{
    // The width is changed in the control itself after the display, and only the bottom window is
    // drawn from then on, so the value stays in force.
    kq_twbwindow *bottom = nullptr;
    kq_twbressource *white = shownwhitebox(&bottom);
    ASSERT_NE(white, nullptr);
    // (200 - 16) / 8 + 1 = 24, so cells 0 to 23 may show ink.
    white->sizex = 200; // 24 characters
    const int x0 = kq_winbox_windowgetrealposxressource(bottom, "Whitebox");
    const int y0 = kq_winbox_windowgetrealposyressource(bottom, "Whitebox");
    const int pitch = kq_screen_getsizex();
    // Draws the bottom window with three blank lines and then the given one, which puts that line
    // in the lowest of the four rows, and returns a copy of the whole screen.
    auto shown = [&](const std::string &newest) {
        kq_winbox_clearconsol();
        for (int k = 0; k < 3; k++)
            kq_winbox_printconsol("");
        kq_winbox_printconsol(newest.c_str());
        kq_tolvenar_displaybottomwindow();
        const uint16_t *screen = kq_screen_getbuffer();
        return std::vector<uint16_t>(screen, screen + pitch * kq_screen_getsizey());
    };
    // The two pictures differ in the long line alone, so the pixels that differ are its glyphs,
    // whatever the window's background looks like.
    const std::vector<uint16_t> empty = shown(""), full = shown(std::string(60, 'W'));
    // Pixels of character cell (cell, row) that the long line changed.
    auto ink = [&](int cell, int row) {
        int n = 0;
        for (int dy = 0; dy < 12; dy++)
            for (int dx = 0; dx < 8; dx++) {
                // Text starts 4 pixels inside the white box, in cells 8 wide and 12 high: cell 23
                // of row 3 begins at x0 + 188, y0 + 40.
                const size_t at = size_t(y0 + 4 + 12 * row + dy) * size_t(pitch) + size_t(x0 + 4 + cell * 8 + dx);
                n += empty[at] != full[at] ? 1 : 0;
            }
        return n;
    };
    for (int row = 0; row < 3; row++)
        EXPECT_EQ(ink(0, row), 0) << row;
    EXPECT_GT(ink(0, 3), 0);
    // Cell 23 is the 24th and last character; the one after it, from x0 + 196, would cross the
    // edge at 200 and must stay untouched.
    EXPECT_GT(ink(23, 3), 0);
    EXPECT_EQ(ink(24, 3), 0);
}
