// The IDE desktop: the pane windows around the 3D view, drawn once a frame,
// the input routed to them, the icon strip, and the desktop taken down.
#include "kq_tolvenar.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kq_bitmap.h"
#include "kq_field.h"
#include "kq_fieldwindow.h"
#include "kq_file.h"
#include "kq_mouse.h"
#include "kq_screen.h"
#include "kq_sound.h"
#include "kq_str.h"
#include "kq_stringarray.h"
#include "kq_sys.h"
#include "kq_texteditorview.h"
#include "kq_tolvenar_local.h"
#include "kq_winbox.h"
#include "kq_winboxdialog.h"
#include "kq_winboxmenu.h"
#include "kq_winboxselect.h"
#include "kq_winboxwindow.h"
#include "kq_wbeditor.h"
#include "kq_xarray.h"
#include "kq_zov.h"
#include "kq_zovcall.h"

// Draws the desktop's panes around the central view and hands each mouse press to the area under
// the pointer. kq_tolvenar_display compares the screen with the size stored at the last layout; on
// a difference, or with the rebuild flag set, it makes the right pane first and then the others,
// which take their widths from the margins. The margins kept by the editor and the windows, mode
// bits and flags in ptr_ttolvenar are the state that all functions share.
// kq_tolvenar_managedesktop offers a press to the icon strip, then the left, right, top and bottom
// panes. A changed mode sets the rebuild flag, so the windows are made anew instead of being
// altered in place.
const int kq_tolvenar_topiconnumber[kq_tolvenar_nbtopicon] = {70, 16, 17, 57, 48, 59, 40, 41, 42, 27,
                                                              44, 43, 46, 69, 71, 65, 76, 45, 75, 72,
                                                              74, 60, 73, 66, 77, 78, 67, 58, 68};

namespace {

constexpr int kq_tolvenar_bandtop = 45;    // below the menu bar and the icon strip
constexpr int kq_tolvenar_icontop = 19;    // the strip's skin picture
constexpr int kq_tolvenar_iconstep = 26;   // one icon and its gap
// The builders turn pixels into window units as (pixels - 2) / 2, so the 28 pixels between the
// band's top at 45 and this margin at 73 are the 13 units given to the top window.
constexpr int kq_tolvenar_margintop = 73;
constexpr int kq_tolvenar_marginbottom = 72;
// By the same rule the narrow left pane of 172 pixels is 85 units wide and the wide one of 308
// pixels is 153.
constexpr int kq_tolvenar_marginnarrow = 172;
constexpr int kq_tolvenar_marginwide = 308;
constexpr int kq_tolvenar_marginright = 180;
constexpr int kq_tolvenar_viewalone = 2;   // the layout option: the 3D view alone
constexpr int kq_tolvenar_pluginbare = 59; // the plugin pane's height in units without a plugin
constexpr int kq_tolvenar_pluginleast = 46;
constexpr int kq_tolvenar_leftheld = 61;   // 16 pixels of a dragged left pane stay below the band

// A screen 640 pixels wide gets a right pane and one of 639 does not; kq_tolvenar_buildright then
// sets the right margin to 0 and the centre takes the room.
bool kq_tolvenar_hasright()
{
    return kq_screen_getsizex() > 639 && kq_tolvenar_editorviewmode() != kq_tolvenar_viewalone;
}

// The text modes of the centre need at least 640 by 480; below that, kq_tolvenar_rebuild and
// kq_tolvenar_managetop fall back to the 3D view.
bool kq_tolvenar_roomy()
{
    return kq_screen_getsizex() > 639 && kq_screen_getsizey() > 479;
}

// which must be one of the four constants of the enum below, as it indexes the array without a
// check.
int kq_tolvenar_margin(int which)
{
    int m[4] = {};
    kq_tolvenar_geteditormargins(&m[0], &m[1], &m[2], &m[3]);
    return m[which];
}

// The editor takes its four margins in one call, so the current ones are read first and the other
// three go back unchanged.
void kq_tolvenar_setmargin(int which, int value)
{
    int m[4] = {};
    kq_tolvenar_geteditormargins(&m[0], &m[1], &m[2], &m[3]);
    m[which] = value;
    kq_tolvenar_seteditormargins(m[0], m[1], m[2], m[3]);
}

// The order is that of the arguments of kq_tolvenar_geteditormargins and
// kq_tolvenar_seteditormargins; a reordered name would read or write another side's margin.
enum { kq_tolvenar_top, kq_tolvenar_bottom, kq_tolvenar_left, kq_tolvenar_right };

// Halves the theme's red, green and blue, so a pane's ground is darker than the theme colour
// itself, while the theme's a value is passed on as it is.
void kq_tolvenar_panebackground(int x, int y, int w, int h)
{
    const kq_twinboxcolor &c = ptr_twinbox.color[1];
    kq_screen_drawbox(x, y, w, h, c.a, c.r / 2, c.g / 2, c.b / 2, 0, 255, 255, 255, 255);
}

void kq_tolvenar_textbackground(int x, int y, int w, int h)
{
    const kq_twinboxcolor &c = ptr_twinbox.color[2];
    kq_screen_drawbox(x, y, w, h, 255, c.r, c.g, c.b, 0, 255, 255, 255, 255);
}

// Takes the pointer by reference so that the stored one becomes null too. kq_tolvenar_display
// reads a null left window as a call to rebuild, and a second kill of the same slot does nothing.
void kq_tolvenar_kill(kq_twbwindow *&window)
{
    if (window != nullptr)
        kq_winbox_windowkill(window);
    window = nullptr;
}

// A window of the desktop, client size in units, in the theme's colours.
kq_twbwindow *kq_tolvenar_window(const char *title, int sizex, int sizey, int flags, int x, int y)
{
    kq_tbitmap *bitmap = kq_winbox_windowcreatebitmap(title, sizex, sizey, nullptr, kq_winbox_getcolor1(),
                                                      kq_winbox_getcolor2(), kq_winbox_getcolor3());
    // Without a bitmap there is nothing to build on, so callers get null and have to test for it
    // before adding resources.
    if (bitmap == nullptr)
        return nullptr;
    kq_twbwindow *window = kq_winbox_windowcreate(title, bitmap, nullptr, flags, x, y);
    // The bitmap was made for this window alone; when the window fails nobody else holds it, so it
    // is freed here.
    if (window == nullptr)
        kq_bitmap_free(bitmap);
    return window;
}

// Detaches the two documents but keeps their pointers, so that kq_tolvenar_rebuild can hand them
// to the new layout. Freeing them is left to kq_tolvenar_mainuninstall.
void kq_tolvenar_releaseeditors()
{
    if (ptr_ttolvenar.maintexteditor != nullptr)
        kq_winbox_texteditorrelease(ptr_ttolvenar.maintexteditor);
    if (ptr_ttolvenar.doctexteditor != nullptr)
        kq_winbox_texteditorrelease(ptr_ttolvenar.doctexteditor);
}

void kq_tolvenar_freelist(kq_txarray *&list)
{
    if (list != nullptr)
        kq_xarray_free(list);
    list = nullptr;
}

// Leaves all three pointers null. It runs when the left pane's mode changes and when the desktop
// is taken down.
void kq_tolvenar_freebrowserlists()
{
    kq_tolvenar_freelist(ptr_ttolvenar.filelist);
    kq_tolvenar_freelist(ptr_ttolvenar.directorylist);
    kq_tolvenar_freelist(ptr_ttolvenar.volumelist);
}

// The height in units of the plugin pane's window. A plugin's answer is
// cut to what fits below the band, so none makes a window past the screen.
int kq_tolvenar_pluginheight()
{
    // With no plugin selected the height is the fixed 59 units that hold the Load and Unload
    // buttons, and it is not cut to the screen.
    if (ptr_ttolvenar.selectedplugin < 0)
        return kq_tolvenar_pluginbare;
    kq_tzov *plugin = kq_tolvenar_getindexedplugin(ptr_ttolvenar.selectedplugin);
    int r = 0;
    // A plugin that is missing or has no such label gives a negative address; r then stays 0 and
    // the least height applies.
    const int address = plugin != nullptr ? kq_zov_getlabeladress(plugin, "getwindowheight") : -1;
    if (address >= 0) {
        kq_zov_execute(plugin, address, 0, 0.0f, nullptr);
        r = kq_zov_getvariabledresult();
    }
    // An answer is in pixels: 202 becomes (202 - 2) / 2 = 100 units. 94 gives 46, the same as the
    // least height, so the step at 93 leaves no jump.
    const int h = r <= 93 ? kq_tolvenar_pluginleast : (r - 2) / 2;
    // On a screen 600 pixels high this is (600 - 45 - 2) / 2 = 276 units. On one lower than the
    // band it turns negative, which the outer max below raises to 0.
    const int fits = (kq_screen_getsizey() - kq_tolvenar_bandtop - 2) / 2;
    return std::max(std::min(h, fits), 0);
}

void kq_tolvenar_buildpluginpane()
{
    const int w = kq_screen_getsizex(), h = kq_screen_getsizey(), r = kq_tolvenar_marginright;
    // Asked before the window is made, because the plugin's own code decides the height and the
    // window is created with it.
    const int units = kq_tolvenar_pluginheight();
    kq_tolvenar_panebackground(w - r, kq_tolvenar_bandtop, r, h - kq_tolvenar_bandtop);
    kq_twbwindow *win = kq_tolvenar_window("Rightwindow", (r - 2) / 2, units, kq_wbwindow_flagnoheader |
                                           kq_wbwindow_flaglockposx, w - r, kq_tolvenar_bandtop);
    ptr_ttolvenar.rightwindow = win;
    if (win == nullptr)
        return;
    kq_tolvenar_rightpanetop(win);
    kq_winbox_windowcreatedroplistressource(win, "Plugin", "Plugin", 2, 18, ptr_ttolvenar.pluginpanetitle, 0);
    kq_winbox_windowcreatelineressource(win, "Line2", "", 2, 30, 87, 0);
    // Without a plugin the pane offers the two loading buttons and stops here, as there is no
    // script to fill the rest.
    if (ptr_ttolvenar.selectedplugin < 0) {
        kq_winbox_windowcreatebuttonressource(win, "Load", "        Load        ", nullptr, 2, 33, 0, 0, 0);
        kq_winbox_windowcreatebuttonressource(win, "Unload", "       Unload       ", nullptr, 2, 46, 0, 0, 0);
        return;
    }
    kq_tzov *plugin = kq_tolvenar_getindexedplugin(ptr_ttolvenar.selectedplugin);
    const int address = plugin != nullptr ? kq_zov_getlabeladress(plugin, "createwindow") : -1;
    if (address >= 0) {
        // The window is pushed as the script's argument before the call, so the plugin can add its
        // own resources under the rows made above.
        kq_zov_pushvoid(win);
        kq_zov_execute(plugin, address, 0, 0.0f, nullptr);
    }
}

// Stays true until kq_tolvenar_rebuild stores the new size and clears the flag.
// kq_tolvenar_display relies on this: it asks once before the right pane and again before the
// others, and both must get the same answer.
bool kq_tolvenar_resized()
{
    return (ptr_ttolvenar.flags & kq_tolvenar_flagrebuild) != 0 ||
           kq_screen_getsizex() != ptr_ttolvenar.previouswidth || kq_screen_getsizey() != ptr_ttolvenar.previousheight;
}

// Has to run before kq_tolvenar_rebuild, which reads the right margin set here to size the top and
// bottom windows.
void kq_tolvenar_buildright()
{
    const int w = kq_screen_getsizex(), h = kq_screen_getsizey();
    kq_tolvenar_kill(ptr_ttolvenar.rightwindow);
    if (!kq_tolvenar_hasright()) {
        kq_tolvenar_setmargin(kq_tolvenar_right, 0);
        return;
    }
    const int r = kq_tolvenar_marginright;
    kq_tolvenar_setmargin(kq_tolvenar_right, r);
    // The plugin pane needs bit 2 without bit 1; any other value, 0 and 3 included, gives the
    // field property pane. kq_tolvenar_display tests the same pair before it draws the plugin.
    if ((ptr_ttolvenar.rightmode & 2) != 0 && (ptr_ttolvenar.rightmode & 1) == 0)
        kq_tolvenar_buildpluginpane();
    else
        kq_tolvenar_setfieldproperty(nullptr, "");
    // Read again because the branch above may have stored a new window. One that does not start at
    // w - r, 620 on a screen 800 wide, is moved there with its y kept, and the ground under it is
    // painted again.
    kq_twbwindow *win = ptr_ttolvenar.rightwindow;
    if (win != nullptr && kq_winbox_windowgetposx(win) != w - r) {
        kq_tolvenar_panebackground(w - r, kq_tolvenar_bandtop, r, h - kq_tolvenar_bandtop);
        kq_winbox_windowsetpos(win, w - r, kq_winbox_windowgetposy(win));
    }
}

// Sets the left margin as well as making the window, so the margin is right for the other panes
// even when the window cannot be made.
void kq_tolvenar_buildleft(int h)
{
    const int wide = ptr_ttolvenar.widepane != 0;
    const int l = wide ? kq_tolvenar_marginwide : kq_tolvenar_marginnarrow;
    kq_tolvenar_setmargin(kq_tolvenar_left, l);
    kq_tolvenar_panebackground(0, kq_tolvenar_bandtop, l, h - kq_tolvenar_bandtop);
    kq_twbwindow *win = kq_tolvenar_window("Leftwindow", (l - 2) / 2, (h - kq_tolvenar_bandtop) / 2,
                                           kq_wbwindow_flagnoheader | kq_wbwindow_flaglockposx, 0,
                                           kq_tolvenar_bandtop);
    ptr_ttolvenar.leftwindow = win;
    if (win == nullptr)
        return;
    // The column of the Zoom button and the vertical scroller, 12 units from the right edge in
    // both widths: 153 - 141 and 85 - 73.
    const int edge = wide ? 141 : 73;
    kq_winbox_windowcreatebuttonressource(win, "Zoom", wide ? "<" : ">", nullptr, edge, 2, 0, 0, 0);
    // The three toggles share one integer and own its bits 1, 2 and 4. They write to it directly
    // when clicked, which is why kq_tolvenar_testkeeping and kq_tolvenar_radio put it in order
    // afterwards.
    int32_t *mode = &ptr_ttolvenar.leftmode;
    kq_winbox_windowcreatetogglebuttonressource(win, "Togglebutton1", "1", 2, 2, 1, 0, mode, 0);
    kq_winbox_windowcreatetogglebuttonressource(win, "Togglebutton2", "2", 12, 2, 2, 0, mode, 0);
    kq_winbox_windowcreatetogglebuttonressource(win, "Togglebutton3", "3", 22, 2, 4, 0, mode, 0);
    // Buttons 4 to 7 continue the row of toggles at x 32, 42, 52 and 62; they are plain buttons
    // and change no mode.
    for (int i = 4; i <= 7; i++) {
        char name[32], text[16];
        std::snprintf(name, sizeof name, "Togglebutton%d", i);
        std::snprintf(text, sizeof text, "%d", i);
        kq_winbox_windowcreatebuttonressource(win, name, text, nullptr, 32 + 10 * (i - 4), 2, 0, 0, 0);
    }
    // One array holds the state of both scrollers: the vertical one uses cells 0, 1, 6 and 7, the
    // horizontal one 2 to 5. It lives in ptr_ttolvenar, so the values outlast the window.
    int32_t *s = ptr_ttolvenar.scroller;
    kq_winbox_windowcreatevscrollerressource(win, "Vscroller", "", edge, 14, (h - 267) / 8, &s[0], &s[7], 10, &s[6],
                                             &s[1], 0);
    kq_winbox_windowcreatehscrollerressource(win, "Hscroller", "", 1, (h - kq_tolvenar_bandtop) / 2 - 12, 0, &s[2],
                                             &s[3], 10, &s[5], &s[4], 0);
    // The box starts at 2 and ends three units before the scroller: 2 + 136 = 138 against 141, or
    // 2 + 68 = 70 against 73.
    kq_winbox_windowcreatewhiteboxressource(win, "Tree", "", 2, 14, wide ? 136 : 68,
                                            (h - kq_tolvenar_bandtop) / 2 - 30, 0);
}

// The order matters: old windows go and the editors are released first, then the left pane sets
// its margin, and the top and bottom windows are measured from it. The right pane is not touched
// here.
void kq_tolvenar_rebuild()
{
    const int w = kq_screen_getsizex(), h = kq_screen_getsizey();
    kq_tolvenar_kill(ptr_ttolvenar.topwindow);
    kq_tolvenar_kill(ptr_ttolvenar.leftwindow);
    kq_tolvenar_kill(ptr_ttolvenar.bottomwindow);
    kq_tolvenar_releaseeditors();
    // Storing the size, together with clearing the rebuild flag further down, is what makes
    // kq_tolvenar_resized answer false from now on.
    ptr_ttolvenar.previouswidth = w;
    ptr_ttolvenar.previousheight = h;
    kq_tolvenar_buildleft(h);
    // Read after kq_tolvenar_buildleft, as the width may just have changed. With w = 800, l = 172
    // and r = 180 the centre is 448 pixels and the top window 223 units.
    const int l = kq_tolvenar_margin(kq_tolvenar_left), r = kq_tolvenar_margin(kq_tolvenar_right);
    kq_twbwindow *top = kq_tolvenar_window("Topwindow", (w - l - r) / 2 - 1, 13,
                                           kq_wbwindow_flagnoheader | kq_wbwindow_flaglockposx |
                                               kq_wbwindow_flaglockposy,
                                           l, kq_tolvenar_bandtop);
    ptr_ttolvenar.topwindow = top;
    if (top != nullptr) {
        int32_t *centre = &ptr_ttolvenar.centremode;
        kq_winbox_windowcreatetogglebuttonressource(top, "3d view", "3d view", 2, 2, 1, 0, centre, 0);
        kq_winbox_windowcreatetogglebuttonressource(top, "Text editor", "Text editor", 37, 2, 2, 0, centre, 0);
        kq_winbox_windowcreatetogglebuttonressource(top, "Documentation", "Documentation", 88, 2, 4, 0, centre, 0);
    }
    kq_tolvenar_setmargin(kq_tolvenar_bottom, kq_tolvenar_marginbottom);
    kq_twbwindow *bottom = kq_tolvenar_window("Bottomwindow", (w - l - r) / 2 - 1, 36,
                                              kq_wbwindow_flagnoheader | kq_wbwindow_flaglockposx |
                                                  kq_wbwindow_flaglockposy,
                                              l, h - kq_tolvenar_marginbottom);
    ptr_ttolvenar.bottomwindow = bottom;
    if (bottom != nullptr)
        kq_winbox_windowcreatewhiteboxressource(bottom, "Whitebox", "", 2, 2, (w - l - r - 10) / 2 - 1, 31, 0);
    // New windows have nothing drawn in them yet, so the rebuild request is traded for a redraw,
    // which the same pass of kq_tolvenar_display carries out.
    ptr_ttolvenar.flags = (ptr_ttolvenar.flags & ~kq_tolvenar_flagrebuild) | kq_tolvenar_flagredraw;
    if (kq_tolvenar_roomy()) {
        // Each editor is given its own stored document again, since the release above detached it
        // from the old layout.
        if ((ptr_ttolvenar.centremode & kq_tolvenar_centremaintext) != 0)
            kq_tolvenar_setmaintexteditor(ptr_ttolvenar.maintexteditor);
        if ((ptr_ttolvenar.centremode & kq_tolvenar_centredoctext) != 0)
            kq_tolvenar_setdoctexteditor(ptr_ttolvenar.doctexteditor);
    } else {
        // A screen that has become too small drops a text mode for the 3D view; the mode does not
        // come back by itself when the screen grows.
        ptr_ttolvenar.centremode = kq_tolvenar_centre3d;
    }
}

// Fills the area between the top and bottom panes, 600 - 73 - 72 = 455 rows on a screen 600 high,
// before the text goes over it. Without a document the ground alone is drawn.
void kq_tolvenar_displaytext(kq_twbtexteditor *document)
{
    const int w = kq_screen_getsizex(), h = kq_screen_getsizey();
    const int l = kq_tolvenar_margin(kq_tolvenar_left), r = kq_tolvenar_margin(kq_tolvenar_right);
    kq_tolvenar_textbackground(l, kq_tolvenar_margintop, w - l - r,
                               h - kq_tolvenar_margintop - kq_tolvenar_marginbottom);
    if (document != nullptr)
        kq_winbox_texteditordisplay(document);
}

void kq_tolvenar_displaybottom()
{
    kq_tolvenar_displaybottomwindow();
}

void kq_tolvenar_redraw()
{
    ptr_ttolvenar.flags |= kq_tolvenar_flagredraw;
}

// A window's screen rectangle holds (x, y), edges inclusive.
bool kq_tolvenar_over(kq_twbwindow *w, int x, int y, int left, int right)
{
    // The vertical range comes from the window, which in the left pane can be dragged, while the
    // caller gives the columns from its margins.
    const int top = kq_winbox_windowgetposy(w);
    return x >= left && x <= right && y >= top && y <= top + kq_winbox_windowgetsizey(w);
}

// A radio set of toggles: the clicked bit alone, whatever the click left.
bool kq_tolvenar_radio(kq_twbwindow *w, const char *const *names, int count, int32_t *mode)
{
    // A name's place in the list is its bit, so the order of names must follow the bits. With mode
    // 1 and a click on the second toggle the mode may hold 3; bit 2 is set, so it becomes 2.
    for (int i = 0; i < count; i++)
        if (kq_winbox_windowtestressource(w, names[i]) != 0) {
            if ((*mode & (1 << i)) != 0)
                *mode = 1 << i;
            return true;
        }
    return false;
}

// Clicking the active toggle clears its bit and would leave no mode at all; the earlier value is
// then put back. This has to run before kq_tolvenar_radio, which tests the result of the click.
int kq_tolvenar_testkeeping(kq_twbwindow *w, int32_t *mode)
{
    const int32_t before = *mode;
    int x = 0, y = 0;
    kq_winbox_windowtestdynamic(w, &x, &y);
    if (*mode == 0)
        *mode = before;
    return 0;
}

// Asks for exactly 1, while the drag loop in kq_tolvenar_managetopicon goes on for any value but
// 0.
bool kq_tolvenar_pressed()
{
    return kq_mouse_getleftbutton(0) == 1 || kq_mouse_getmiddlebutton(0) == 1 || kq_mouse_getrightbutton(0) == 1;
}

// True means the press is used up and no other pane may see it.
bool kq_tolvenar_manageleft(int x, int y)
{
    kq_twbwindow *win = ptr_ttolvenar.leftwindow;
    if (win == nullptr)
        return false;
    kq_tolvenar_testkeeping(win, &ptr_ttolvenar.leftmode);
    const int wy = kq_winbox_windowgetposy(win), height = kq_winbox_windowgetsizey(win);
    // The pane may be dragged up to show its lower part, within limits: not below the band, and
    // with a height of 555 not above 61 - 555 = -494, where its end still shows.
    if (wy > kq_tolvenar_bandtop)
        kq_winbox_windowsetpos(win, kq_winbox_windowgetposx(win), kq_tolvenar_bandtop);
    else if (wy < kq_tolvenar_leftheld - height)
        kq_winbox_windowsetpos(win, kq_winbox_windowgetposx(win), kq_tolvenar_leftheld - height);
    // Only the windows are dropped here. The left one being null makes the next
    // kq_tolvenar_display rebuild in the new width, without the rebuild flag, so the right pane
    // stays as it is.
    if (kq_winbox_windowtestressource(win, "Zoom") != 0) {
        kq_tolvenar_kill(ptr_ttolvenar.topwindow);
        kq_tolvenar_kill(ptr_ttolvenar.leftwindow);
        kq_tolvenar_kill(ptr_ttolvenar.bottomwindow);
        ptr_ttolvenar.widepane = ptr_ttolvenar.widepane != 0 ? 0 : 1;
        kq_tolvenar_releaseeditors();
        return true;
    }
    static const char *const toggles[] = {"Togglebutton1", "Togglebutton2", "Togglebutton3"};
    if (kq_tolvenar_radio(win, toggles, 3, &ptr_ttolvenar.leftmode)) {
        kq_tolvenar_freebrowserlists();
        ptr_ttolvenar.flags |= kq_tolvenar_flagrebuild;
        // Display replaces the window that win points to, so the function has to return without
        // using win again.
        kq_tolvenar_display();
        return true;
    }
    // Bits are tried from the lowest up, in the same order as in kq_tolvenar_display, so the pane
    // that gets the input is the pane that was drawn.
    if ((ptr_ttolvenar.leftmode & 1) != 0)
        kq_tolvenar_managebasetree();
    else if ((ptr_ttolvenar.leftmode & 2) != 0)
        kq_tolvenar_managefilebrowser();
    else if ((ptr_ttolvenar.leftmode & 4) != 0)
        kq_tolvenar_managehelp();
    // The pane's contents take the press over their own area.
    return kq_tolvenar_over(win, x, y, 0, kq_tolvenar_margin(kq_tolvenar_left) - 1);
}

bool kq_tolvenar_manageright(int x, int y)
{
    kq_twbwindow *win = ptr_ttolvenar.rightwindow;
    const int w = kq_screen_getsizex();
    // Unlike the left pane, this one looks at the pointer first and leaves its window untested
    // when the press lies elsewhere.
    if (win == nullptr || !kq_tolvenar_over(win, x, y, w - kq_tolvenar_margin(kq_tolvenar_right), w - 1))
        return false;
    kq_tolvenar_testkeeping(win, &ptr_ttolvenar.rightmode);
    static const char *const toggles[] = {"Togglebutton1", "Togglebutton2"};
    if (kq_tolvenar_radio(win, toggles, 2, &ptr_ttolvenar.rightmode)) {
        ptr_ttolvenar.flags |= kq_tolvenar_flagrebuild;
        kq_tolvenar_display();
        return true;
    }
    if ((ptr_ttolvenar.rightmode & 1) != 0)
        kq_tolvenar_managefieldproperty();
    else if ((ptr_ttolvenar.rightmode & 2) != 0)
        kq_tolvenar_manageplugin();
    return true;
}

bool kq_tolvenar_managetop(int x, int y)
{
    kq_twbwindow *win = ptr_ttolvenar.topwindow;
    const int l = kq_tolvenar_margin(kq_tolvenar_left), r = kq_tolvenar_margin(kq_tolvenar_right);
    // The band is fixed, rows 45 to 72 between the side margins, and does not depend on the
    // window's own size.
    if (win == nullptr || x < l || x > kq_screen_getsizex() - r - 1 || y < kq_tolvenar_bandtop ||
        y > kq_tolvenar_margintop - 1)
        return false;
    kq_tolvenar_testkeeping(win, &ptr_ttolvenar.centremode);
    static const char *const toggles[] = {"3d view", "Text editor", "Documentation"};
    int32_t *centre = &ptr_ttolvenar.centremode;
    for (int i = 0; i < 3; i++)
        if (kq_winbox_windowtestressource(win, toggles[i]) != 0) {
            if ((*centre & (1 << i)) != 0)
                *centre = 1 << i;
            // The two text modes are refused on a small screen and the mode goes back to the 3D
            // view, as kq_tolvenar_rebuild would do anyway.
            if (i > 0 && !kq_tolvenar_roomy())
                *centre = kq_tolvenar_centre3d;
            ptr_ttolvenar.flags |= kq_tolvenar_flagrebuild;
            kq_tolvenar_display();
            return true;
        }
    return false;
}

// The icons that stand for a menu row run that row; a menu bar without
// the row leaves only the redraw.
struct kq_ttolvenariconrow {
    int number;
    const char *menu;
    const char *item;
};
// A slash in the menu's name marks a pop-up, whose rows are run by name when the bar does not know
// them. A number listed here never reaches the switch in kq_tolvenar_iconaction.
constexpr kq_ttolvenariconrow kq_tolvenar_iconrow[] = {
    {16, "Project", "Load"},       {40, "Project/Basic", "Compile"}, {41, "Project/Basic", "Compile & run"},
    {42, "Project/Basic", "Recompile all"}, {43, "View", "Change render"}, {48, "View", "Move view"},
    {59, "File", "Test base"},     {60, "Tools", "Bvale"},
    {65, "Tools", "Text editor"},  {66, "Tools", "Particle edit"}, {72, "Tools", "Sound editor"},
    {73, "Tools", "Graph editor"}, {74, "Tools", "Field editor"},
};

void kq_tolvenar_iconaction(int number)
{
    for (const kq_ttolvenariconrow &row : kq_tolvenar_iconrow)
        if (row.number == number) {
            // The pop-ups' items are on no bar.
            const int code = kq_winbox_getmenu(ptr_ttolvenar.menubar, row.menu, row.item);
            if (code >= 0)
                kq_tolvenar_menucommand(code);
            else if (std::strchr(row.menu, '/') != nullptr)
                kq_tolvenar_runnamedrow(row.menu, row.item);
            return;
        }
    // For icons that stand for no menu row. The options are edited first, then applied, then
    // saved, so the file gets what the window left.
    switch (number) {
    case 27:
        kq_field_window(kq_sys_getfield(), "Options");
        kq_tolvenar_updateoption();
        kq_tolvenar_saveoption();
        break;
    case 46: {
        // An answer of -1 leaves the screen mode as it is.
        const int index = kq_winbox_screenselect(-1, -1);
        if (index != -1)
            kq_screen_setmode(0, 0, 0, index, "");
        break;
    }
    case 67:
        kq_winbox_windoweditor();
        break;
    case 68:
        kq_tolvenar_browsehelp();
        break;
    case 69:
        kq_winbox_consol(-1, -1);
        break;
    case 70:
        kq_winbox_system();
        break;
    case 71:
        kq_tolvenar_runzov("main", nullptr, nullptr, nullptr);
        break;
    case 78:
        kq_winbox_memoryedit(nullptr);
        break;
    default:
        // The project, build, test and packaging tools come with their
        // modules; until then their icons only redraw.
        break;
    }
}

// The first of n icons whose columns hold screen x, -1 for none.
int kq_tolvenar_topiconindex(int x, int n)
{
    // With no scroll, icon 0 starts at x 2 and icon 1 at 28. A press in the gap between two icons
    // finds none.
    for (int i = 0; i < n; i++) {
        const int left = kq_tolvenar_iconstep * i - ptr_ttolvenar.iconscroll + 2;
        if (x >= left && x < left + kq_winbox_iconside)
            return i;
    }
    return -1;
}

} // namespace

// The right pane's top row, the same in both of its modes: the two mode
// toggles, the seven buttons of modes to come and the line under them.
void kq_tolvenar_rightpanetop(kq_twbwindow *win)
{
    kq_winbox_windowcreatetogglebuttonressource(win, "Togglebutton1", "1", 2, 2, 1, 0, &ptr_ttolvenar.rightmode, 0);
    kq_winbox_windowcreatetogglebuttonressource(win, "Togglebutton2", "2", 12, 2, 2, 0, &ptr_ttolvenar.rightmode, 0);
    // The seven buttons stand at x 22 to 82 in steps of 10, to the right of the two toggles.
    for (int i = 3; i <= 9; i++) {
        char name[32], text[16];
        std::snprintf(name, sizeof name, "Togglebutton%d", i);
        std::snprintf(text, sizeof text, "%d", i);
        kq_winbox_windowcreatebuttonressource(win, name, text, nullptr, 22 + 10 * (i - 3), 2, 0, 0, 0);
    }
    kq_winbox_windowcreatelineressource(win, "Line1", "", 2, 15, 87, 0);
}

// Gives the icon's number, not its place in the strip, and reads the constant table, so it works
// before the icon bitmaps are made.
int kq_tolvenar_topiconat(int x)
{
    const int i = kq_tolvenar_topiconindex(x, kq_tolvenar_nbtopicon);
    return i >= 0 ? kq_tolvenar_topiconnumber[i] : -1;
}

void kq_tolvenar_displaytopicon()
{
    // The bitmaps are made on the first draw and kept until kq_tolvenar_mainuninstall. The cells
    // follow the order of the number table, so an index means the same icon in both.
    if (ptr_ttolvenar.iconlist == nullptr) {
        ptr_ttolvenar.iconlist = kq_xarray_newarray(static_cast<int>(sizeof(kq_tbitmap *)));
        for (int number : kq_tolvenar_topiconnumber) {
            auto *cell = static_cast<kq_tbitmap **>(kq_xarray_insertcellend(ptr_ttolvenar.iconlist));
            if (cell != nullptr)
                *cell = kq_winbox_createicon(number);
        }
    }
    // The picture drawn at every column: each draw covers the columns right
    // of it, so what stays is its first column, drawn once per column.
    kq_tbitmap *bar = ptr_twinbox.iconbar;
    if (bar != nullptr)
        for (int x = 0; x < kq_screen_getsizex(); x++)
            kq_screen_drawbitmapblock(x, kq_tolvenar_icontop, 0, 0, 1, kq_bitmap_getsizey(bar), bar, 0, 255, 255, 255,
                                      255);
    const int n = kq_xarray_getnbcell(ptr_ttolvenar.iconlist);
    for (int i = 0; i < n; i++) {
        kq_tbitmap *icon = *static_cast<kq_tbitmap **>(kq_xarray_getcell(ptr_ttolvenar.iconlist, i, 0));
        if (icon != nullptr)
            kq_screen_drawbitmap(kq_tolvenar_iconstep * i - ptr_ttolvenar.iconscroll + 2, kq_tolvenar_icontop + 1,
                                 icon, 0, 255, 255, 255, 255);
    }
}

void kq_tolvenar_managetopicon()
{
    if (kq_mouse_getleftbutton(0) == 1) {
        // Before the first draw there is no list; n is then 0, no index is found and the press
        // leaves just a redraw.
        const int n = ptr_ttolvenar.iconlist != nullptr ? kq_xarray_getnbcell(ptr_ttolvenar.iconlist) : 0;
        const int i = kq_tolvenar_topiconindex(kq_mouse_getposx(0), n);
        kq_tbitmap *icon =
            i >= 0 ? *static_cast<kq_tbitmap **>(kq_xarray_getcell(ptr_ttolvenar.iconlist, i, 0)) : nullptr;
        const char *name = icon != nullptr ? kq_bitmap_getname(icon) : nullptr;
        // The action's number is read from the bitmap's name: "icon70" gives 70. A bitmap with any
        // other name runs nothing.
        if (name != nullptr && std::strncmp(name, "icon", 4) == 0)
            kq_tolvenar_iconaction(std::atoi(name + 4));
        kq_tolvenar_redraw();
        return;
    }
    if (kq_mouse_getrightbutton(0) != 1)
        return;
    const int n = ptr_ttolvenar.iconlist != nullptr ? kq_xarray_getnbcell(ptr_ttolvenar.iconlist) : 0;
    // The drag runs its own loop until the button is let go, so it has to draw the desktop and
    // flush the screen itself on every round.
    while (kq_mouse_getrightbutton(0) != 0) {
        kq_tolvenar_display();
        kq_winbox_drawmenu(ptr_ttolvenar.menubar);
        kq_tolvenar_displaytopwindow();
        kq_tolvenar_displaybottom();
        ptr_ttolvenar.flags &= ~kq_tolvenar_flagredraw;
        kq_screen_flush();
        // Moving the mouse 10 pixels to the right lowers the scroll by 10 and shifts the icons
        // right with it. The clamp stops at 0 on one side and at 24 * 29 + 2 = 698 for 29 icons on
        // the other.
        ptr_ttolvenar.iconscroll -= kq_mouse_getdeltax(0);
        ptr_ttolvenar.iconscroll = std::clamp(ptr_ttolvenar.iconscroll, 0, 24 * n + 2);
    }
}

int kq_tolvenar_display()
{
    kq_ttolvenar &t = ptr_ttolvenar;
    const int w = kq_screen_getsizex(), h = kq_screen_getsizey();
    kq_tolvenar_setmargin(kq_tolvenar_top, kq_tolvenar_margintop);
    // The right pane comes first because its margin decides the width of the panes made in the
    // rebuild.
    if (kq_tolvenar_resized())
        kq_tolvenar_buildright();
    // A null left window is how the Zoom button asks for a new layout.
    if (t.leftwindow == nullptr || kq_tolvenar_resized())
        kq_tolvenar_rebuild();
    if (t.flags != 0)
        kq_tolvenar_editorupdate();
    const int r = kq_tolvenar_margin(kq_tolvenar_right);
    // The field pane's box stands in for its window until it has one.
    if (r != 0)
        kq_tolvenar_panebackground(w - r, kq_tolvenar_bandtop, r, h - kq_tolvenar_bandtop);
    if (r != 0 && t.rightwindow != nullptr) {
        kq_winbox_windowdisplay(t.rightwindow);
        if ((t.rightmode & 2) != 0 && (t.rightmode & 1) == 0)
            kq_tolvenar_displayplugin();
    }
    const bool alone = kq_tolvenar_editorviewmode() == kq_tolvenar_viewalone;
    if (!alone) {
        if (t.leftwindow != nullptr)
            kq_winbox_windowdisplay(t.leftwindow);
        if ((t.leftmode & 1) != 0)
            kq_tolvenar_displaybasetree();
        else if ((t.leftmode & 2) != 0)
            kq_tolvenar_displayfilebrowser();
        else if ((t.leftmode & 4) != 0)
            kq_tolvenar_displayhelp();
        kq_tolvenar_displaytopicon();
    }
    // The 3D view is the costly part and is drawn on request, not on each call. The engine and the
    // sound are set up around it and taken down in the reverse order.
    if ((t.flags & kq_tolvenar_flagredraw) != 0) {
        kq_winbox_drawmenu(t.menubar);
        kq_tolvenar_displaytopwindow();
        kq_tolvenar_displaybottom();
        if ((t.centremode & kq_tolvenar_centre3d) != 0 || alone) {
            kq_tolvenar_installeng3d(0);
            kq_sound_init();
            kq_tolvenar_editordisplay();
            kq_sound_reset();
            kq_tolvenar_uninstalleng3d();
        }
    }
    if ((t.centremode & kq_tolvenar_centremaintext) != 0)
        kq_tolvenar_displaytext(t.maintexteditor);
    if ((t.centremode & kq_tolvenar_centredoctext) != 0)
        kq_tolvenar_displaytext(t.doctexteditor);
    // Drawn once more after the text panes, so that they do not cover it. Only the redraw flag is
    // cleared below; other flags stay for whoever handles them.
    kq_winbox_drawmenu(t.menubar);
    t.flags &= ~kq_tolvenar_flagredraw;
    return 0;
}

int kq_tolvenar_managedesktop()
{
    kq_ttolvenar &t = ptr_ttolvenar;
    if ((t.centremode & kq_tolvenar_centre3d) != 0 && kq_tolvenar_editorupdatecursorpos() != 0)
        t.flags |= kq_tolvenar_flagredraw;
    if (kq_tolvenar_editorviewmode() == kq_tolvenar_viewalone)
        return 0;
    // The text editors run on each call, before the test for a pressed button, because they also
    // have to work when no button is down.
    if ((t.centremode & kq_tolvenar_centremaintext) != 0 && t.maintexteditor != nullptr)
        kq_winbox_texteditormanage(&t.maintexteditor);
    if ((t.centremode & kq_tolvenar_centredoctext) != 0 && t.doctexteditor != nullptr)
        kq_winbox_texteditormanage(&t.doctexteditor);
    if (!kq_tolvenar_pressed())
        return 0;
    const int x = kq_mouse_getposx(0), y = kq_mouse_getposy(0);
    // Tested before the panes, so row 45, which the strip and the band share, belongs to the
    // icons.
    if (y >= kq_tolvenar_icontop && y <= kq_tolvenar_bandtop) {
        kq_tolvenar_managetopicon();
        return 0;
    }
    // The chain stops at the first pane that takes the press. This matters because a pane may have
    // rebuilt the windows by then.
    if (kq_tolvenar_manageleft(x, y) || kq_tolvenar_manageright(x, y) || kq_tolvenar_managetop(x, y))
        return 0;
    const int l = kq_tolvenar_margin(kq_tolvenar_left), r = kq_tolvenar_margin(kq_tolvenar_right);
    if (x >= l && x <= kq_screen_getsizex() - r - 1 && y >= kq_screen_getsizey() - kq_tolvenar_marginbottom)
        kq_tolvenar_managebottomwindow();
    return 0;
}

int kq_tolvenar_mainuninstall()
{
    kq_ttolvenar &t = ptr_ttolvenar;
    kq_tolvenar_editorexit();
    // The list's cells hold mere pointers, so each bitmap is freed before the list that leads to
    // it.
    if (t.iconlist != nullptr) {
        const int n = kq_xarray_getnbcell(t.iconlist);
        for (int i = 0; i < n; i++) {
            kq_tbitmap *icon = *static_cast<kq_tbitmap **>(kq_xarray_getcell(t.iconlist, i, 0));
            if (icon != nullptr)
                kq_bitmap_free(icon);
        }
    }
    kq_tolvenar_freelist(t.iconlist);
    kq_tolvenar_kill(t.topwindow);
    kq_tolvenar_kill(t.leftwindow);
    kq_tolvenar_kill(t.bottomwindow);
    kq_tolvenar_setfieldproperty(nullptr, nullptr);
    kq_tolvenar_kill(t.rightwindow);
    // A next desktop lays its panes out afresh, the right one included.
    t.previouswidth = t.previousheight = 0;
    // Each document is released from its window and then freed, and its slot cleared so that no
    // later desktop finds the old pointer.
    for (kq_twbtexteditor **slot : {&t.maintexteditor, &t.doctexteditor})
        if (*slot != nullptr) {
            kq_winbox_texteditorrelease(*slot);
            kq_winbox_texteditorfree(*slot);
            *slot = nullptr;
        }
    if (t.menubar != nullptr)
        kq_winbox_freemenu(t.menubar);
    t.menubar = nullptr;
    kq_tolvenar_freebrowserlists();
    if (t.helptree != nullptr)
        kq_winbox_closetreeselect(t.helptree);
    t.helptree = nullptr;
    if (t.helpstrings != nullptr)
        kq_stringarray_free(t.helpstrings);
    t.helpstrings = nullptr;
    kq_filememory_uninstall("../doc/tolvenar.hlp");
    return 0;
}
