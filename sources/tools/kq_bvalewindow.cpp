// The paint tool's window and main loop, its video maker, media viewer and
// player.

#include <cstring>
#include <iterator>

#include "kq_base.h"
#include "kq_bitmap.h"
#include "kq_bvale.h"
#include "kq_consolprint.h"
#include "kq_driver.h"
#include "kq_eng3d.h"
#include "kq_joystick.h"
#include "kq_keyboard.h"
#include "kq_material3d.h"
#include "kq_mouse.h"
#include "kq_screen.h"
#include "kq_sound.h"
#include "kq_str.h"
#include "kq_tolvenar.h"
#include "kq_videostream.h"
#include "kq_winbox.h"
#include "kq_winboxdialog.h"
#include "kq_winboxfileselect.h"
#include "kq_winboxmenu.h"
#include "kq_winboxprogress.h"
#include "kq_winboxselect.h"
#include "kq_winboxwindow.h"
#include "kq_world3d.h"

namespace {

// Runs a paint program's window loop and, further down, the dialogs that inspect, convert and play
// video. The paint state sits in the record s, which the main run zeroes and fills and whose
// fields the window's controls edit in place. Constant tables tie menu texts and button names to
// actions. A pass of the loop applies edited fields, runs the chosen action, redraws and then
// waits on the window test, whose result feeds the next pass. The video functions keep out of s:
// they open streams of their own and must close and free them on the way out.
kq_tbvale &s = ptr_tbvale;

constexpr char kq_bvale_title[] = "Brushvale";
constexpr char kq_bvale_newname[] = "Bvale";
constexpr char kq_bvale_quitquestion[] = "Do you want to quit Brushvale?";
constexpr char kq_bvale_deletequestion[] = "Delete current picture?";
constexpr char kq_bvale_nestedwarning[] = "kq_bvale_main() warning: already running.";
constexpr char kq_bvale_separator[] = "----------------";
constexpr int kq_bvale_sizex = 315;
constexpr int kq_bvale_sizey = 208;
constexpr int kq_bvale_iconsize = 12;
// Sizes both the icon table and the bitmap array of the main run, which are walked with one index.
// A table with fewer rows would still compile and leave rows with a null name.
constexpr int kq_bvale_nbicon = 49;
constexpr int kq_bvale_startdrawmode = 10;
constexpr int kq_bvale_startprecision = 255;
constexpr int kq_bvale_nbpalette = 256;
constexpr int kq_bvale_paletterow = 64;
// The "Palette" group's place in units; its boxes lie inside it.
constexpr int kq_bvale_palettex = 53, kq_bvale_palettey = 195;

// A run of kq_bvale_main is under way: a nested call would zero its record.
bool kq_bvale_inmain = false;

// ---- menus ----

struct kq_tbvalemenu {
    const char *title;
    // Points at one of the constant lists below; the structure owns nothing, so a list has to have
    // static storage.
    const char *const *items;
    int nbitem;
};

// The separator text has no row in the action table. The other texts are looked up again from that
// table, so a changed spelling has to be changed in both places.
constexpr const char *kq_bvale_filemenu[] = {
    "New picture", "Set size",   "Change size", kq_bvale_separator, "Load",          "Save",
    "Save as",     kq_bvale_separator, "Load brush", "Save brush", kq_bvale_separator, "Option",
    "View file",   "Shift view", "Shift picture", "Undo", kq_bvale_separator, "Quit bvale"};
constexpr const char *kq_bvale_drawmenu[] = {"Point",  "Line",   "Square", "Box",         "Curve",
                                             "Circle", "Elipse", "Fill",   "Fill h line", "Fill v line"};
constexpr const char *kq_bvale_brushmenu[] = {"Get point", "Get color", "Create",   "Create smooth", "Move",
                                              "Copy",      "Mirror h",  "Mirror v", "Rotate",        "Set size",
                                              "Change size", "Set small text", "Set text"};
constexpr const char *kq_bvale_colorsmenu[] = {"Import", "Default", "Copy",       "Gradient", "Scan",
                                               "Monochrome", "Adjust", "Copy block", "Reduce", "Organize"};
constexpr const char *kq_bvale_filtermenu[] = {"Smooth",        "Adjust gamma", "Monochrome",     "Add color",
                                               "Replace color", "Rgb to alpha", "Alpha to rgb",   "Height to norm",
                                               "Norm to height", "Height to bmp1", "Height to bmp2"};
constexpr const char *kq_bvale_videomenu[] = {"Make video", "Video info"};
constexpr const char *kq_bvale_pluginmenu[] = {"Load", "Close", "Launch"};

// Takes the item count from the array's type, so a list can grow without a separate number to keep
// in step: the File list gives N = 18.
template <size_t N> constexpr kq_tbvalemenu menuof(const char *title, const char *const (&items)[N])
{
    return {title, items, static_cast<int>(N)};
}

constexpr kq_tbvalemenu kq_bvale_menus[] = {
    menuof("File", kq_bvale_filemenu),     menuof("Draw", kq_bvale_drawmenu),
    menuof("Brush", kq_bvale_brushmenu),   menuof("Colors", kq_bvale_colorsmenu),
    menuof("Filter", kq_bvale_filtermenu), menuof("Video", kq_bvale_videomenu),
    menuof("Plugin", kq_bvale_pluginmenu),
};

// ---- icons ----

struct kq_tbvaleicon {
    // The resource name under which the button is created and later tested. It has to equal the
    // button text of a row in the action table; "Empty" has no such row, so pressing it starts no
    // action.
    const char *name;
    int icon;
    int x, y;
};

// The left block uses columns at x 2 and 15 and rows 13 apart, so buttons of 12 units leave a gap
// of one. Row order fixes which created bitmap goes with which button, but not which action runs.
constexpr kq_tbvaleicon kq_bvale_icons[kq_bvale_nbicon] = {
    {"Quit", 56, 2, 10},
    {"New", 18, 15, 10},
    {"Change size", 19, 2, 23},
    {"Set size", 20, 15, 23},
    {"Load", 16, 2, 36},
    {"Save", 17, 15, 36},
    {"Undo", 39, 2, 49},
    {"Option", 27, 15, 49},
    {"View", 28, 2, 62},
    {"Shift picture", 48, 15, 62},
    {"Get point", 0, 2, 75},
    {"Draw point", 1, 15, 75},
    {"Draw line", 2, 2, 88},
    {"Draw square", 3, 15, 88},
    {"Draw box", 4, 2, 101},
    {"Draw curve", 5, 15, 101},
    {"Draw circle", 6, 2, 114},
    {"Draw elipse", 7, 15, 114},
    {"Fill", 8, 2, 127},
    {"Fillh", 9, 15, 127},
    {"Fillv", 9, 2, 140},
    {"Draw text", 11, 15, 140},
    {"Load brush", 16, 2, 153},
    {"Save brush", 17, 15, 153},
    {"Move", 23, 2, 166},
    {"Copy", 22, 15, 166},
    {"Mirrorh", 24, 2, 179},
    {"Mirrorv", 25, 15, 179},
    {"Rotate", 26, 2, 192},
    {"Empty", 79, 15, 192},
    {"Brush set size", 20, 2, 205},
    {"Brush change size", 19, 15, 205},
    {"Shift view", 48, 161, 159},
    {"Make video", 12, 229, 154},
    {"Video info", 15, 242, 154},
    {"Filter smooth", 37, 261, 154},
    {"Filter monochrome", 32, 274, 154},
    {"Filter add color", 33, 287, 154},
    {"Filter replace color", 29, 300, 154},
    {"Color import", 16, 183, 179},
    {"Color default", 21, 196, 179},
    {"Color copy", 29, 209, 179},
    {"Color gradient", 30, 222, 179},
    {"Color scan", 31, 235, 179},
    {"Color monochrome", 32, 248, 179},
    {"Color adjust", 33, 261, 179},
    {"Color copy block", 34, 274, 179},
    {"Color reduce", 35, 287, 179},
    {"Color organize", 36, 300, 179},
};

// ---- dispatch ----

// What an action asks of the loop.
enum kq_tbvaleresult { kq_bvale_stay, kq_bvale_leave };
// One plain signature for every row of the action table. Functions with other signatures are
// wrapped by the templates and small functions below.
typedef kq_tbvaleresult (*kq_tbvaleaction)();

// Makes a separate function for each F at compile time, so a table row can hold an ordinary
// pointer although F itself returns nothing. The loop goes on after it.
template <void (*F)()> kq_tbvaleresult act()
{
    F();
    return kq_bvale_stay;
}
// The same for operations that return an int. The number is dropped, so whatever such an operation
// reports cannot end the loop.
template <int (*F)()> kq_tbvaleresult actint()
{
    F();
    return kq_bvale_stay;
}
// An undo step, then the bitmap module's filter on the picture.
template <void (*F)(kq_tbitmap *)> kq_tbvaleresult filter()
{
    // Has to come before F, which is handed the picture itself and not a copy; recorded
    // afterwards, the step would hold the filtered picture.
    kq_bvale_recordundo();
    F(s.picture);
    return kq_bvale_stay;
}

// The blank picture for a start without a bitmap and for a load that brought none. It can return
// null, which makes the main run give up before it has built anything. Whoever receives it owns
// it.
kq_tbitmap *newscreenpicture()
{
    return kq_bitmap_create(kq_bvale_newname, kq_screen_getsizex(), kq_screen_getsizey(), 24);
}

// Shared by the Quit action and by the window test's -1, so both ways out ask the same question.
bool askquit()
{
    return kq_winbox_request(kq_bvale_quitquestion, -1, -1) == kq_winbox_requestok;
}

// The one action in the table that can end the loop, and then only after a confirmed question. The
// clean-up is left to the main run.
kq_tbvaleresult quit()
{
    return askquit() ? kq_bvale_leave : kq_bvale_stay;
}

kq_tbvaleresult newpicture()
{
    if (kq_winbox_request(kq_bvale_deletequestion, -1, -1) == kq_winbox_requestok)
        kq_bvale_newpicture();
    return kq_bvale_stay;
}

kq_tbvaleresult load()
{
    // Recorded while the old picture still exists; the next call frees it.
    kq_bvale_recordundo();
    kq_bitmap_free(s.picture);
    // While the loader runs, the record holds null and not a pointer to freed memory.
    s.picture = nullptr;
    kq_tbitmap *b = kq_bvale_load();
    // A null result means that nothing was loaded. The old picture has been freed by then, so a
    // blank one of screen size takes its place and s.picture is not left null merely because the
    // user chose no file.
    if (b != nullptr)
        kq_bitmap_crunch(b, 0);
    else
        b = newscreenpicture();
    s.picture = b;
    return kq_bvale_stay;
}

// F is the save or the save-as operation. The crunch value 0 is set again afterwards, as it is
// after a load, so the picture in the record is left with the same setting whichever path it took.
template <void (*F)(kq_tbitmap *)> kq_tbvaleresult savepicture()
{
    F(s.picture);
    kq_bitmap_crunch(s.picture, 0);
    return kq_bvale_stay;
}

kq_tbvaleresult loadbrush()
{
    kq_bitmap_free(s.brush);
    s.brush = kq_bvale_load();
    // Null is a valid state here and means that there is no brush; the save action tests for it
    // too. Unlike the picture, the brush gets no blank replacement.
    if (s.brush != nullptr)
        kq_bitmap_crunch(s.brush, 0);
    return kq_bvale_stay;
}

kq_tbvaleresult savebrush()
{
    if (s.brush != nullptr) {
        kq_bvale_saveas(s.brush);
        kq_bitmap_crunch(s.brush, 0);
    }
    return kq_bvale_stay;
}

// Needs its own wrapper because the launch function takes arguments, which the templates above
// cannot supply.
kq_tbvaleresult pluginlaunch()
{
    kq_tolvenar_pluginlaunch("", nullptr, nullptr, nullptr);
    return kq_bvale_stay;
}

struct kq_tbvaleitem {
    // Menu title and item text together identify the menu entry. Both have to match the menu lists
    // letter for letter, since the lookup is by text.
    const char *title;
    const char *item;
    const char *button; // null: menu only
    kq_tbvaleaction action;
};

// Joins a menu entry and a button to one action. The two texts may differ: the item "Set text"
// goes with the button "Draw text", and "Mirror h" with "Mirrorh". A new entry needs its text in a
// menu list as well, and a new button needs a row in the icon table.
const kq_tbvaleitem kq_bvale_items[] = {
    {"File", "New picture", "New", newpicture},
    {"File", "Set size", "Set size", act<kq_bvale_setsize>},
    {"File", "Change size", "Change size", act<kq_bvale_changesize>},
    {"File", "Load", "Load", load},
    {"File", "Save", "Save", savepicture<kq_bvale_save>},
    {"File", "Save as", nullptr, savepicture<kq_bvale_saveas>},
    {"File", "Load brush", "Load brush", loadbrush},
    {"File", "Save brush", "Save brush", savebrush},
    {"File", "Shift view", "Shift view", actint<kq_bvale_shiftview>},
    {"File", "Shift picture", "Shift picture", actint<kq_bvale_shiftpicture>},
    {"File", "Undo", "Undo", act<kq_bvale_undo>},
    {"File", "Option", "Option", actint<kq_tolvenar_option>},
    {"File", "View file", "View", act<kq_bvale_viewpict>},
    {"File", "Quit bvale", "Quit", quit},
    {"Draw", "Point", "Draw point", act<kq_bvale_drawpoint>},
    {"Draw", "Line", "Draw line", act<kq_bvale_drawline>},
    {"Draw", "Square", "Draw square", act<kq_bvale_drawsquare>},
    {"Draw", "Box", "Draw box", act<kq_bvale_drawbox>},
    {"Draw", "Curve", "Draw curve", act<kq_bvale_drawcurve>},
    {"Draw", "Circle", "Draw circle", act<kq_bvale_drawcircle>},
    {"Draw", "Elipse", "Draw elipse", act<kq_bvale_drawelipse>},
    {"Draw", "Fill", "Fill", act<kq_bvale_drawfill>},
    {"Draw", "Fill h line", "Fillh", act<kq_bvale_drawfillh>},
    {"Draw", "Fill v line", "Fillv", act<kq_bvale_drawfillv>},
    {"Brush", "Get point", "Get point", actint<kq_bvale_brushgetpoint>},
    {"Brush", "Get color", nullptr, act<kq_bvale_brushgetcolor>},
    {"Brush", "Create", nullptr, act<kq_bvale_brushcreate>},
    {"Brush", "Create smooth", nullptr, act<kq_bvale_brushcreatesmooth>},
    {"Brush", "Move", "Move", act<kq_bvale_brushmove>},
    {"Brush", "Copy", "Copy", act<kq_bvale_brushcopy>},
    {"Brush", "Mirror h", "Mirrorh", act<kq_bvale_brushmirrorh>},
    {"Brush", "Mirror v", "Mirrorv", act<kq_bvale_brushmirrorv>},
    {"Brush", "Rotate", "Rotate", act<kq_bvale_brushrotate>},
    {"Brush", "Set size", "Brush set size", act<kq_bvale_brushsetsize>},
    {"Brush", "Change size", "Brush change size", act<kq_bvale_brushchangesize>},
    {"Brush", "Set small text", nullptr, act<kq_bvale_brushsetsmalltext>},
    {"Brush", "Set text", "Draw text", act<kq_bvale_brushsettext>},
    {"Colors", "Import", "Color import", act<kq_bvale_colorsimport>},
    {"Colors", "Default", "Color default", act<kq_bvale_colorsdefault>},
    {"Colors", "Copy", "Color copy", act<kq_bvale_colorscopy>},
    {"Colors", "Gradient", "Color gradient", act<kq_bvale_colorsgradient>},
    {"Colors", "Scan", "Color scan", act<kq_bvale_colorsscan>},
    {"Colors", "Monochrome", "Color monochrome", act<kq_bvale_colorsmonochrome>},
    {"Colors", "Adjust", "Color adjust", actint<kq_bvale_colorsadjust>},
    {"Colors", "Copy block", "Color copy block", act<kq_bvale_colorscopyblock>},
    {"Colors", "Reduce", "Color reduce", act<kq_bvale_colorsreduce>},
    {"Colors", "Organize", "Color organize", act<kq_bvale_colorsorganize>},
    {"Filter", "Smooth", "Filter smooth", act<kq_bvale_filtersmooth>},
    {"Filter", "Adjust gamma", nullptr, filter<kq_bitmap_adjustgamma>},
    {"Filter", "Monochrome", "Filter monochrome", act<kq_bvale_filtermonochrome>},
    {"Filter", "Add color", "Filter add color", act<kq_bvale_filteraddcolor>},
    {"Filter", "Replace color", "Filter replace color", act<kq_bvale_filterreplacecolor>},
    {"Filter", "Rgb to alpha", nullptr, act<kq_bvale_filterrgbtoalpha>},
    {"Filter", "Alpha to rgb", nullptr, act<kq_bvale_filteralphatorgb>},
    {"Filter", "Height to norm", nullptr, filter<kq_bitmap_heighttonormalmap>},
    {"Filter", "Norm to height", nullptr, filter<kq_bitmap_normaltoheightmap>},
    {"Filter", "Height to bmp1", nullptr, filter<kq_bitmap_heighttoembossbumpmap1>},
    {"Filter", "Height to bmp2", nullptr, filter<kq_bitmap_heighttoembossbumpmap2>},
    {"Video", "Make video", "Make video", act<kq_bvale_createvideo>},
    {"Video", "Video info", "Video info", act<kq_bvale_printvideoinfo>},
    {"Plugin", "Load", nullptr, actint<kq_tolvenar_pluginload>},
    {"Plugin", "Close", nullptr, actint<kq_tolvenar_pluginclose>},
    {"Plugin", "Launch", nullptr, pluginlaunch},
};

// The first row, in table order, whose menu item is the window test's
// result or whose button was pressed; every button's report is read once.
kq_tbvaleaction chosen(int code)
{
    // Stays null when nothing was chosen, and the loop then just redraws. Once set it is not
    // replaced: if the menu gives "Undo" while the "New" button also reports, newpicture runs
    // because its row comes first, and the undo is dropped.
    kq_tbvaleaction found = nullptr;
    for (const kq_tbvaleitem &it : kq_bvale_items) {
        // The test for a positive code keeps the loop's starting value of -1, and a refused quit,
        // from being compared with the menu numbers at all.
        bool hit = code > 0 && code == kq_winbox_getmenu(s.menu, it.title, it.item);
        if (it.button != nullptr && kq_winbox_windowtestressource(s.window, it.button) != 0)
            hit = true;
        if (hit && found == nullptr)
            found = it.action;
    }
    return found;
}

// ---- window ----

void buildcontrols(kq_twbwindow *w)
{
    // Controls are given the addresses of fields in s, so typing changes the record directly. That
    // is why the record must not be zeroed or moved while the window lives, and why several fields
    // need no reaction code.
    kq_winbox_windowcreatecharinputressource(w, "Name", "Name", 28, 10, 64, s.name, 0);
    kq_winbox_windowcreatecolorressource(w, "Brush color", "Brush color", 247, 108, &s.a, &s.r, &s.g, &s.b, 0);
    kq_winbox_windowcreateintinputressource(w, "Size x", "Size x", 28, 22, 5, 0, 4096, &s.sizex, 0);
    kq_winbox_windowcreateintinputressource(w, "Size y", "Size y", 103, 22, 5, 0, 4096, &s.sizey, 0);
    // The range lets through depths such as 7 that the picture cannot take; bitperpixel sorts
    // those out after the edit.
    kq_winbox_windowcreateintinputressource(w, "Bit per pixel", "Bit per pixel", 176, 22, 5, 0, 32, &s.bitpixel, 0);
    kq_winbox_windowcreatelineressource(w, "Line0", "", 28, 34, 287, 0);
    kq_winbox_windowcreateboxressource(w, "Picture", "Picture", 28, 39, 128, 128, 0);
    kq_winbox_windowcreateboxressource(w, "Brush", "Brush", 247, 39, 64, 64, 0);
    // The check boxes of this window share the one word s.flags, each with its own bit, so a new
    // box needs a bit that no other box uses.
    kq_winbox_windowcreatecheckboxressource(w, "Draw bar", "Draw bar", 161, 39, kq_bvale_flagdrawbar, 0, &s.flags,
                                            0);
    kq_winbox_windowcreatecheckboxressource(w, "Coordinate", "Coordinate", 161, 49, kq_bvale_flagcoordinate, 0,
                                            &s.flags, 0);
    kq_winbox_windowcreateintinputressource(w, "Zoom", "Zoom", 161, 69, 5, 0, kq_bvale_maxzoom, &s.zoom, 0);
    kq_winbox_windowcreateintinputressource(w, "Precision", "Precision", 161, 81, 5, 0, 255, &s.precision, 0);
    kq_winbox_windowcreatecheckboxressource(w, "Change palette", "Change palette", 161, 59,
                                            kq_bvale_flagchangepalette, 0, &s.flags, 0);
    // The group's size follows from the boxes: 64 columns of 4 units plus 2 make 258, and 4 rows
    // of 4 plus 2 make 18. Changing the row length or the spacing means changing these numbers
    // too.
    kq_winbox_windowcreategroupboxressource(w, "Palette", "", kq_bvale_palettex, kq_bvale_palettey, 258, 18, 0);
    kq_winbox_windowcreategroupboxressource(w, "Filter", "Filter", 258, 145, 53, 20, 0);
    kq_winbox_windowcreategroupboxressource(w, "Video", "Video", 226, 145, 27, 20, 0);
    kq_winbox_windowcreategroupboxressource(w, "Color", "Color", 180, 170, 131, 20, 0);
    kq_winbox_windowcreatecharinputressource(w, "Render", "", 161, 93, 14, s.rendername, 0);
    kq_winbox_windowcreatebuttonressource(w, "Mode", "Mode", nullptr, 224, 93, 0, 0, 0);
    kq_winbox_windowcreatecheckboxressource(w, "Alpha", "Alpha", 161, 105, kq_bvale_flagalpha, 0, &s.flags, 0);
    kq_winbox_windowcreatecheckboxressource(w, "Red", "Red", 161, 115, kq_bvale_flagred, 0, &s.flags, 0);
    kq_winbox_windowcreatecheckboxressource(w, "Green", "Green", 161, 125, kq_bvale_flaggreen, 0, &s.flags, 0);
    kq_winbox_windowcreatecheckboxressource(w, "Blue", "Blue", 161, 135, kq_bvale_flagblue, 0, &s.flags, 0);
    const int px = kq_bvale_palettex, py = kq_bvale_palettey;
    for (int k = 0; k < kq_bvale_nbpalette; k++) {
        // The name is "Color" plus the index, for example "Color70". fieldreactions builds the
        // same names to test the boxes, so the two loops have to agree.
        char name[kq_str_size] = "Color";
        char number[kq_str_size];
        kq_str_inttodec(number, k);
        kq_str_append(name, number);
        // Entry 70 falls in row 1, column 6, and its box is placed at x = 53 + 24 + 2 = 79 and y =
        // 195 + 4 + 2 = 201.
        const int i = k / kq_bvale_paletterow, j = k % kq_bvale_paletterow;
        kq_winbox_windowcreateboxressource(w, name, "", px + 4 * j + 2, py + 4 * i + 2, 2, 2, 0);
    }
}

// Builds menu, bitmap and window in that order, since the bitmap call needs the menu and the
// window call needs both. Returns null on failure. The icons must exist beforehand and remain the
// caller's.
kq_twbwindow *buildwindow(kq_tbitmap **icons)
{
    kq_twinboxmenu *menu = kq_winbox_createmenu();
    for (const kq_tbvalemenu &m : kq_bvale_menus)
        for (int i = 0; i < m.nbitem; i++)
            kq_winbox_addmenu(menu, m.title, m.items[i]);
    kq_tbitmap *b = kq_winbox_windowcreatebitmap(kq_bvale_title, kq_bvale_sizex, kq_bvale_sizey, menu,
                                                 kq_winbox_getcolor1(), kq_winbox_getcolor2(), kq_winbox_getcolor3());
    kq_twbwindow *w = b != nullptr ? kq_winbox_windowcreate(kq_bvale_title, b, menu, 0, -1, -1) : nullptr;
    // Reached when either the bitmap or the window failed. Nothing has been stored in s yet, so
    // releasing the parts here leaves no stale pointer in the record, and the main run sees a null
    // s.window.
    if (w == nullptr) {
        kq_bitmap_free(b);
        kq_winbox_freemenu(menu);
        return nullptr;
    }
    s.windowbitmap = b;
    s.window = w;
    s.menu = menu;
    buildcontrols(w);
    for (int i = 0; i < kq_bvale_nbicon; i++) {
        // The same index picks the row and the bitmap, which holds because the main run creates
        // the bitmaps in table order.
        const kq_tbvaleicon &ic = kq_bvale_icons[i];
        kq_winbox_windowcreatebuttonressource(w, ic.name, "", icons[i], ic.x, ic.y, kq_bvale_iconsize,
                                              kq_bvale_iconsize, 0);
    }
    return w;
}

void bitperpixel()
{
    // Taken before the undo step and the conversion, so the choice below rests on the depth that
    // was typed even if one of those calls writes to the field.
    const int bits = s.bitpixel;
    kq_bvale_recordundo();
    if (bits == 8 || bits == 12 || bits == 15 || bits == 16) {
        // The conversion changes the picture in place, so the dithering needs this copy as its
        // source of the original colours. Without a copy the picture is still converted, just not
        // dithered.
        kq_tbitmap *copy = kq_bitmap_copy(s.picture);
        kq_bitmap_convert(s.picture, bits);
        if (copy != nullptr)
            kq_bitmap_dither(s.picture, copy);
        kq_bitmap_free(copy);
    } else if (bits == 24 || bits == 32) {
        // At 24 or 32 bits the picture is converted without a copy and without dithering.
        kq_bitmap_convert(s.picture, bits);
    } else {
        // Any other number, such as 7, leaves the picture alone, and the field goes back to the
        // depth the picture really has.
        s.bitpixel = kq_bitmap_getbitpixel(s.picture);
    }
}

void selectmode()
{
    // Entries are registered under their mode number, so the number that comes back is the mode
    // itself and needs no translation.
    for (int i = 0; i < kq_bvale_nbdrawmode; i++)
        kq_winbox_addselect(i, kq_bvale_getmodename(i), 0);
    const int chosen = kq_winbox_select(nullptr, nullptr, nullptr, -1, -1, 0);
    // A result outside the mode range, as when nothing is picked, keeps the current mode.
    if (chosen >= 0 && chosen < kq_bvale_nbdrawmode)
        s.drawmode = chosen;
}

// Runs before the action of the same pass, so a name typed just before Save is already set on the
// picture when saving starts. Size, zoom and precision have no branch here because their controls
// write to s directly.
void fieldreactions()
{
    kq_twbwindow *w = s.window;
    if (kq_winbox_windowtestressource(w, "Name") != 0)
        kq_bitmap_setname(s.picture, s.name);
    if (kq_winbox_windowtestressource(w, "Bit per pixel") != 0)
        bitperpixel();
    // The colour control has already changed s.a, s.r, s.g and s.b; this carries the result into
    // the palette entry that is currently selected.
    if (kq_winbox_windowtestressource(w, "Brush color") != 0)
        kq_bitmap_setpalette(s.picture, s.currentpalette, s.a, s.r, s.g, s.b);
    if (kq_winbox_windowtestressource(w, "Mode") != 0)
        selectmode();
    for (int k = 0; k < kq_bvale_nbpalette; k++) {
        char name[kq_str_size] = "Color";
        char number[kq_str_size];
        kq_str_inttodec(number, k);
        kq_str_append(name, number);
        if (kq_winbox_windowtestressource(w, name) != 0)
            kq_bvale_selectpalette(k);
    }
}

// ---- release wait ----

bool held()
{
    // Read once and then compared three times, so all the comparisons see the same key. 27, 32 and
    // 13 are the ASCII codes of Escape, space and carriage return.
    const int key = kq_keyboard_inkey();
    return key == 27 || key == 32 || key == 13 || kq_keyboard_getkey(0) != 0 || kq_keyboard_getkey(4) != 0 ||
           kq_keyboard_getkey(1) != 0 || kq_joystick_getbutton(0, 0) != 0 || kq_joystick_getbutton(0, 1) != 0 ||
           kq_mouse_getleftbutton(0) != 0 || kq_mouse_getrightbutton(0) != 0;
}

} // namespace

// Flushes the screen at least once before it looks at the input, and returns when no watched key
// or button is down. There is no time limit. The dialogs call it before playing, so the click that
// started the player has ended by then.
void kq_bvale_releasewait()
{
    do
        kq_screen_flush();
    while (held());
}

kq_tbitmap *kq_bvale_main(kq_tbitmap *bitmap)
{
    // The bitmap goes straight back, so the nested caller still owns what it passed, and the
    // running session's record is untouched.
    if (kq_bvale_inmain) {
        kq_winbox_printconsol(kq_bvale_nestedwarning);
        return bitmap;
    }
    kq_screen_clear();
    // Sets brush, undo picture, window and menu to null, and the clean-up at the end depends on
    // that when the window could not be built. Zeroing by bytes requires the record to stay plain
    // data.
    std::memset(&s, 0, sizeof s);
    kq_tbitmap *picture = bitmap != nullptr ? bitmap : newscreenpicture();
    // Leaves before the running flag is set and before any icon exists, so there is nothing to
    // undo.
    if (picture == nullptr)
        return nullptr;
    s.drawmode = kq_bvale_startdrawmode;
    s.flags = kq_bvale_flagchannels;
    kq_tbitmap *icons[kq_bvale_nbicon] = {};
    // Has to happen before the window is built, since the buttons are given these bitmaps. The
    // array stays owned here.
    for (int i = 0; i < kq_bvale_nbicon; i++)
        icons[i] = kq_winbox_createicon(kq_bvale_icons[i].icon);
    s.picture = picture;
    kq_bvale_inmain = true;
    // If the window cannot be built, the loop is skipped but the clean-up below still runs, and
    // the picture is returned as it came.
    if (buildwindow(icons) != nullptr) {
        s.precision = kq_bvale_startprecision;
        kq_bvale_displaywindow();
        // The starting -1 matches no menu entry. It does not raise the quit question either,
        // because that test comes after the window test has set a new value.
        int code = -1, x = -1, y = -1;
        for (;;) {
            fieldreactions();
            kq_tbvaleaction action = chosen(code);
            // An accepted quit leaves before the next redraw. Any other action falls through to
            // it, so its effect is shown before the program waits again.
            if (action != nullptr && action() == kq_bvale_leave)
                break;
            kq_bvale_displaywindow();
            code = kq_winbox_windowtest(s.window, &x, &y);
            // If the user declines, code stays -1 for the next pass, where it selects nothing, and
            // the loop carries on.
            if (code == -1 && askquit())
                break;
        }
    }
    kq_bitmap_free(s.brush);
    kq_bitmap_free(s.undopicture);
    s.brush = nullptr;
    s.undopicture = nullptr;
    // The window goes before the icons are freed, since its buttons were built with those bitmaps.
    // The pointer is null if building failed.
    if (s.window != nullptr)
        kq_winbox_windowkill(s.window);
    s.window = nullptr;
    s.windowbitmap = nullptr;
    s.menu = nullptr;
    for (kq_tbitmap *icon : icons)
        kq_bitmap_free(icon);
    // The caller owns it now: outside a run the operations leave it alone.
    kq_tbitmap *result = s.picture;
    s.picture = nullptr;
    kq_bvale_inmain = false;
    return result;
}

// ---- video ----

namespace {

constexpr char kq_bvale_infolist[] = "vid,spr,avi,bvf,bvo,tga,bmp,dds,gif,iff,lbm,pcx";
constexpr char kq_bvale_videolist[] = "vid,spr,avi,bvf,bvo,tga,bmp,dds,gif,iff,lbm,pcx,txc";
constexpr char kq_bvale_viewlist[] = "vid,spr,bvf,bvo,tga,iff,pcx,bmp,dds,*";
// One name links the steps in viewvideo: it names the bitmap, finds the material made from it in
// the level, and finds that material again in the engine after installation.
constexpr char kq_bvale_videomaterial[] = "video";
constexpr int kq_bvale_textureflag = kq_videostreamplayerflag_texturedisplay;

void printvalue(const char *label, int value)
{
    char line[kq_str_size];
    char number[kq_str_size];
    kq_str_copy(line, label);
    kq_str_inttodec(number, value);
    kq_str_append(line, number);
    kq_winbox_printconsol(line);
}

// The path without its extension, directory kept.
void basename(char *name, const char *path)
{
    kq_str_copy(name, path);
    char *dot = std::strrchr(name, '.');
    // A dot counts as the start of an extension only after the last slash: "clips/film.avi"
    // becomes "clips/film", while "clips.old/film" stays whole. Only the forward slash is taken as
    // a separator.
    char *slash = std::strrchr(name, '/');
    if (dot != nullptr && (slash == nullptr || dot > slash))
        *dot = 0;
}

// Creates, runs and frees a player. The stream stays the caller's to close, also when no player
// could be made. A negative material means that none is set.
void play(kq_tvideostream *stream, const char *path, const char *soundtrack, int flags, int material)
{
    char name[kq_videostream_namesize];
    basename(name, path);
    kq_videostream_setname(stream, name);
    kq_tvideostreamplayer *player = kq_videostream_newplayer(stream, flags);
    if (player == nullptr)
        return;
    if (material >= 0)
        kq_videostream_setplayermaterial(player, material);
    kq_videostream_setplayeraudiostream(player, soundtrack);
    kq_videostream_runplayer(player);
    kq_videostream_freeplayer(player);
}

} // namespace

// Goes by the longer side and switches halfway between the sizes, at 384 and 768. A 352 by 288
// video gets 256, 640 by 480 gets 512, and anything from 768 upwards gets 1024.
int kq_bvale_texturesize(int sizex, int sizey)
{
    const int side = sizex > sizey ? sizex : sizey;
    return side < 384 ? 256 : (side < 768 ? 512 : 1024);
}

void kq_bvale_printvideoinfo()
{
    char path[kq_videostream_namesize] = {};
    kq_winbox_fileselect("Select video", kq_bvale_infolist, path, -1, -1);
    // If the selection left the path empty, or the file could not be read, the console is not
    // opened, so there is no empty report.
    if (path[0] != 0 && kq_bvale_printstreaminfo(path) == 0)
        kq_winbox_consol(-1, -1);
}

int kq_bvale_printstreaminfo(const char *path)
{
    // A null path and a failed allocation end in the same way, with -1 and nothing to release.
    kq_tvideostream *stream = path != nullptr ? kq_videostream_new() : nullptr;
    if (stream == nullptr)
        return -1;
    if (kq_videostream_open(stream, path, 1) != 1) {
        kq_videostream_free(stream);
        return -1;
    }
    // Both belong to the stream and may be null when it has no picture or no sound; the values
    // below are then printed as 0. They must not be used after the stream is closed.
    kq_tbitmap *b = kq_videostream_getbitmap(stream);
    kq_tsound *sound = kq_videostream_getsound(stream);
    kq_winbox_printconsol("");
    kq_winbox_printconsol("Video informations:");
    // Longer than the usual line, because the stream's name can be a whole path and the label
    // stands before it.
    char line[kq_str_size + kq_videostream_namesize];
    kq_str_copy(line, "Name: ");
    kq_str_append(line, kq_videostream_getname(stream));
    kq_winbox_printconsol(line);
    printvalue("Nbframe: ", kq_videostream_getnbframe(stream));
    printvalue("Framepersecond: ", kq_videostream_getframepersecond(stream));
    printvalue("Sizex: ", b != nullptr ? kq_bitmap_getsizex(b) : 0);
    printvalue("Sizey: ", b != nullptr ? kq_bitmap_getsizey(b) : 0);
    printvalue("Frequency: ", sound != nullptr ? kq_sound_getfreq(sound) : 0);
    printvalue("Stereo: ", sound != nullptr ? kq_sound_getstereo(sound) : 0);
    kq_videostream_close(stream);
    kq_videostream_free(stream);
    return 0;
}

void kq_bvale_viewvideo(const char *path, const char *soundtrack, int flags)
{
    if (path == nullptr)
        path = "";
    if (soundtrack == nullptr)
        soundtrack = "";
    // Paired with kq_sound_reset on each way out of this function; a new early return needs that
    // call too.
    kq_sound_init();
    kq_tvideostream *stream = kq_videostream_new();
    if (stream == nullptr) {
        kq_sound_reset();
        return;
    }
    kq_videostream_open(stream, path, 1);
    if ((flags & kq_bvale_textureflag) != 0) {
        // Display through a texture brings zoom with it. If the driver query answers 0, the
        // texture bit is taken out again while zoom stays, which is why the bit is tested afresh
        // below.
        flags |= kq_videostreamplayerflag_zoom;
        if (kq_driver_extgetint(1) == 0)
            flags = (flags & ~kq_bvale_textureflag) | 2;
    }
    if ((flags & kq_bvale_textureflag) != 0) {
        const int t = kq_bvale_texturesize(kq_videostream_getsizex(stream), kq_videostream_getsizey(stream));
        kq_tbase *level = kq_base_new();
        // Without a level, control drops to the plain call at the end, which passes no material.
        if (level != nullptr) {
            kq_base_insertworld3d(level, kq_world3d_createemptyworld3d());
            kq_base_insertbitmap(level, kq_bitmap_create(kq_bvale_videomaterial, t, t, 16));
            kq_tmaterial3d *m = kq_base_getnamedbitmapmaterial3d(level, kq_bvale_videomaterial);
            // The player is handed this material to show changing pictures, so it is marked as one
            // whose content changes.
            if (m != nullptr)
                kq_material3d_setdynamic(m, 1);
            kq_tolvenar_installeng3d(kq_bvale_textureflag);
            kq_base_install(level);
            // Looked up again in the engine, because the player takes the engine's index, which
            // the level's own pointer does not give. If the lookup fails, -1 is passed and no
            // material is set.
            const kq_tmaterial3d *video = kq_eng3d_getnamedmaterial3d(kq_bvale_videomaterial);
            play(stream, path, soundtrack, flags, video != nullptr ? kq_eng3d_getmaterial3dindex(video) : -1);
            // The player is already gone here, so the stream can be closed before the level with
            // its texture is taken down. The level is then uninstalled, the engine after it, and
            // the level freed last, the reverse of the set-up.
            kq_videostream_close(stream);
            kq_videostream_free(stream);
            kq_sound_reset();
            kq_base_uninstall(level);
            kq_tolvenar_uninstalleng3d();
            kq_base_free(level);
            return;
        }
    }
    play(stream, path, soundtrack, flags, -1);
    kq_videostream_close(stream);
    kq_videostream_free(stream);
    kq_sound_reset();
}

// Shares a data rate out over the frames to give the limit per frame, rounded down: rate 800 at 15
// frames per second gives 53. Rate 0 is the unlimited preset and gives 0 whatever the frame rate.
int kq_bvale_presetsize(int rate, int fps, int current)
{
    // Frame rate 0 would divide by zero: the target stays.
    if (rate == 0)
        return 0;
    return fps > 0 ? rate / fps : current;
}

// Rounds down to a listed rate: 12000 becomes 11025, and an exact 11025 stays. Below 8000 the
// result is 0, which the conversion takes as keeping the input's own frequency.
int kq_bvale_snapfrequency(int freq)
{
    if (freq < 8000)
        return 0;
    if (freq < 11025)
        return 8000;
    if (freq < 16000)
        return 11025;
    if (freq < 22050)
        return 16000;
    if (freq < 44100)
        return 22050;
    return 44100;
}

// Returns the number of frames written, -1 when the input side failed and -2 when the output side
// failed. The dialog treats the two failures differently, so they must stay distinct. Both streams
// are released on every path.
int kq_bvale_convertvideo(const kq_tbvalevideo *v, int (*escape)())
{
    if (v == nullptr)
        return -1;
    kq_tvideostream *in = kq_videostream_new();
    if (in == nullptr)
        return -1;
    kq_videostream_setframepersecond(in, v->fps);
    if (kq_videostream_open(in, v->input, 1) != 1) {
        kq_videostream_free(in);
        return -1;
    }
    kq_tvideostream *out = kq_videostream_new();
    if (out == nullptr) {
        kq_videostream_close(in);
        kq_videostream_free(in);
        return -2;
    }
    // The settings from here on are made before the output is opened for writing.
    kq_videostream_setvideocrunch(out, v->crunch);
    kq_videostream_setsoundcrunch(out, 4);
    kq_videostream_setquantization(out, v->quantization);
    // The limit is entered in units of 1024 bytes, so 26 becomes 26624.
    kq_videostream_setmaxsizeperframe(out, v->komax * 1024);
    if (kq_tbitmap *b = kq_videostream_getbitmap(in); b != nullptr) {
        kq_videostream_setframepersecond(out, v->fps);
        // Both sides must be given. With 640 by 0 the input's own width and height are used, not a
        // mix of the two.
        const bool sized = v->sizex != 0 && v->sizey != 0;
        kq_videostream_setsizex(out, sized ? v->sizex : kq_bitmap_getsizex(b));
        kq_videostream_setsizey(out, sized ? v->sizey : kq_bitmap_getsizey(b));
    }
    if (kq_tsound *snd = kq_videostream_getsound(in); snd != nullptr) {
        kq_videostream_setsoundfrequency(out, v->frequency != 0 ? v->frequency : kq_sound_getfreq(snd));
        kq_videostream_setsoundstereo(out, kq_sound_getstereo(snd));
    }
    if (kq_videostream_open(out, v->output, 0) != 1) {
        kq_videostream_close(in);
        kq_videostream_free(in);
        kq_videostream_free(out);
        return -2;
    }
    kq_twbwindow *progress = v->progress ? kq_winbox_installprogress(-1, -1) : nullptr;
    if (progress != nullptr) {
        // Puts the progress window two units from the lower right corner, while converted frames
        // are drawn from the upper left.
        kq_winbox_windowsetpos(progress, kq_screen_getsizex() - kq_winbox_windowgetsizex(progress) - 2,
                               kq_screen_getsizey() - kq_winbox_windowgetsizey(progress) - 2);
        kq_winbox_progress(progress, "Crunching video...", 0, 0);
    }
    const int nbframe = kq_videostream_getnbframe(in);
    // End above 0 picks frames start..end; otherwise every frame.
    const bool ranged = v->end > 0;
    int written = 0;
    for (int i = 0; i < nbframe; i++) {
        // The product is taken in 64 bits, since i * 256 would overflow an int from frame 8388608
        // on. The value stays below 256 in the loop, and the full 256 is shown after it.
        if (progress != nullptr)
            kq_winbox_progress(progress, "Crunching video...", 0, static_cast<int>(int64_t(i) * 256 / nbframe));
        const int r = kq_videostream_read(in);
        // The first read may answer 0 and still count as a frame; from the second on, 0 ends the
        // loop as an error does.
        if ((i == 0 && r < 0) || (i > 0 && r <= 0))
            break;
        if (ranged && i > v->end)
            break;
        // Skipped frames have been read already, because the stream moves forward one read at a
        // time. Start 10 and end 12 write three frames, both ends included. With end 0, start has
        // no effect.
        if (ranged && i < v->start)
            continue;
        if (kq_tbitmap *b = kq_videostream_getbitmap(in); b != nullptr)
            kq_videostream_setbitmap(out, b);
        if (kq_tsound *snd = kq_videostream_getsound(in); snd != nullptr)
            kq_videostream_setsound(out, snd);
        kq_videostream_write(out);
        written++;
        if (v->draw) {
            if (kq_tbitmap *f = kq_videostream_getbitmap(out); f != nullptr)
                kq_screen_drawbitmap(0, 0, f, 0, 255, 255, 255, 255);
        }
        // Asked after a frame is written, so that frame is kept and counted. Code 27 is Escape.
        // Frames skipped before the start do not reach this test.
        if (escape != nullptr && escape() == 27)
            break;
    }
    if (progress != nullptr) {
        kq_winbox_progress(progress, "Crunching video...", 0, 256);
        kq_winbox_uninstallprogress(progress);
    }
    kq_videostream_close(in);
    kq_videostream_free(in);
    // Also reached after an early stop, so the frames written so far are closed off in the output.
    kq_videostream_close(out);
    kq_videostream_free(out);
    return written;
}

namespace {

struct kq_tbvalepreset {
    const char *name;
    int rate;
};
// Found by name without case: the buttons read "CD-Rom  1x" and so on.
constexpr kq_tbvalepreset kq_bvale_presets[] = {
    {"Unlimited ", 0},     {"CD-ROM  1X", 100}, {"CD-ROM  2X", 200},  {"CD-ROM  4X", 400},
    {"CD-ROM  6X", 600},   {"DVD-ROM 1X", 800}, {"BlueRay 1X", 1600},
};

struct kq_tbvalefield {
    const char *name;
    int y, width, max, start;
};
// The order has to match the rows of kq_bvale_fields: the values are filled in by row number and
// read back by these names.
enum { kq_bvale_fcrunch, kq_bvale_fquant, kq_bvale_ffps, kq_bvale_fko, kq_bvale_fsx, kq_bvale_fsy,
       kq_bvale_ffreq, kq_bvale_fstart, kq_bvale_fend, kq_bvale_nbfield };
constexpr kq_tbvalefield kq_bvale_fields[kq_bvale_nbfield] = {
    {"Crunch", 2, 4, 13, 9},          {"Quantization", 14, 4, 100, 4},
    {"Frame per second", 26, 4, 999, 15}, {"Ko max per frame", 38, 4, 9999, 26},
    {"Size x", 50, 4, 4096, 0},       {"Size y", 62, 4, 4096, 0},
    {"Sound frequency", 75, 4, 44100, 0}, {"Start frame", 87, 6, 2147483647, 0},
    {"End frame", 99, 6, 2147483647, 0},
};

int typedkey()
{
    return kq_keyboard_inkey();
}

void outputname(char *output, const char *input)
{
    const char *slash = std::strrchr(input, '/');
    // The directory is cut off first, so a dot in a directory name cannot be mistaken for the
    // extension: "my.clips/film.avi" becomes "film.vid". The result has no directory of its own.
    kq_str_copy(output, slash != nullptr ? slash + 1 : input);
    char *dot = std::strrchr(output, '.');
    if (dot != nullptr)
        *dot = 0;
    kq_str_append(output, ".vid");
}

} // namespace

void kq_bvale_createvideo()
{
    kq_twbwindow *w = kq_winbox_windowcreatedialog("Create video", 204, 137, -1, -1);
    if (w == nullptr)
        return;
    // The input controls write to these numbers by address, so the array has to live until the
    // window is killed.
    int f[kq_bvale_nbfield];
    for (int i = 0; i < kq_bvale_nbfield; i++) {
        const kq_tbvalefield &d = kq_bvale_fields[i];
        f[i] = d.start;
        kq_winbox_windowcreateintinputressource(w, d.name, d.name, 1, d.y, d.width, 0, d.max, &f[i], 0);
    }
    char input[kq_videostream_namesize] = {};
    char output[kq_videostream_namesize] = {};
    kq_winbox_windowcreatecharinputressource(w, "Inputentry", "", 1, 111, 24, input, 0);
    kq_winbox_windowcreatecharinputressource(w, "Outputentry", "", 1, 125, 24, output, 0);
    kq_winbox_windowcreatebuttonressource(w, "Input", "Input ", nullptr, 104, 111, 0, 0, 0);
    kq_winbox_windowcreatebuttonressource(w, "Output", "Output", nullptr, 104, 125, 0, 0, 0);
    kq_winbox_windowcreatebuttonressource(w, "Generate", "Generate", nullptr, 166, 2, 0, 0, 0);
    kq_winbox_windowcreatebuttonressource(w, "Abort", " Abort  ", nullptr, 166, 15, 0, 0, 0);
    kq_winbox_windowcreatebuttonressource(w, "View", "  View  ", nullptr, 166, 28, 0, 0, 0);
    kq_winbox_windowcreatebuttonressource(w, "Unlimited ", "Unlimited ", nullptr, 158, 47, 0, 0, 0);
    constexpr const char *texts[] = {"CD-Rom  1x", "CD-Rom  2x", "CD-Rom  4x", "CD-Rom  6x", "DVD-Rom 1x",
                                     "BlueRay 1x"};
    for (int i = 0; i < static_cast<int>(std::size(texts)); i++)
        kq_winbox_windowcreatebuttonressource(w, texts[i], texts[i], nullptr, 158, 60 + 13 * i, 0, 0, 0);
    bool open = true;
    while (open) {
        // Start may not pass End. With End still at its initial 0, a typed Start of 10 goes back
        // to 0, so End has to be entered first.
        if (kq_winbox_windowtestressource(w, "Start frame") != 0 && f[kq_bvale_fstart] > f[kq_bvale_fend])
            f[kq_bvale_fstart] = f[kq_bvale_fend];
        // The other direction moves the edited End up: with Start 10, an End of 5 becomes 10.
        if (kq_winbox_windowtestressource(w, "End frame") != 0 && f[kq_bvale_fend] < f[kq_bvale_fstart])
            f[kq_bvale_fend] = f[kq_bvale_fstart];
        for (const kq_tbvalepreset &p : kq_bvale_presets)
            if (kq_winbox_windowtestressource(w, p.name) != 0) {
                f[kq_bvale_fko] = kq_bvale_presetsize(p.rate, f[kq_bvale_ffps], f[kq_bvale_fko]);
                // The limit was changed by code and not by typing, so the window is refreshed to
                // show the new number.
                kq_winbox_windowrefresh(w);
            }
        if (kq_winbox_windowtestressource(w, "Input") != 0) {
            kq_winbox_fileselect("Select input", kq_bvale_videolist, input, -1, -1);
            outputname(output, input);
        }
        if (kq_winbox_windowtestressource(w, "Output") != 0)
            kq_winbox_fileselect("Select output", kq_bvale_videolist, output, -1, -1);
        if (kq_winbox_windowtestressource(w, "Generate") != 0) {
            kq_tbvalevideo v{};
            v.crunch = f[kq_bvale_fcrunch];
            v.quantization = f[kq_bvale_fquant];
            v.fps = f[kq_bvale_ffps];
            v.komax = f[kq_bvale_fko];
            v.sizex = f[kq_bvale_fsx];
            v.sizey = f[kq_bvale_fsy];
            v.frequency = f[kq_bvale_ffreq];
            v.start = f[kq_bvale_fstart];
            v.end = f[kq_bvale_fend];
            v.input = input;
            v.output = output;
            v.draw = true;
            v.progress = true;
            const int r = kq_bvale_convertvideo(&v, typedkey);
            // A failed output closes the dialog, while a failed input (-1) leaves it open so that
            // another file can be chosen.
            if (r == -2)
                open = false;
            if (r >= 0) {
                kq_winbox_printconsol("Press Ok to finish.");
                kq_winbox_consol(-1, -1);
            }
        }
        if (kq_winbox_windowtestressource(w, "Abort") != 0)
            open = false;
        // Tests open first, so nothing is played in the pass that is already closing the dialog.
        // It plays the output file, not the input.
        if (open && kq_winbox_windowtestressource(w, "View") != 0) {
            kq_bvale_releasewait();
            kq_bvale_viewvideo(output, "", 14);
        }
        if (kq_winbox_windowtestressource(w, "Sound frequency") != 0)
            f[kq_bvale_ffreq] = kq_bvale_snapfrequency(f[kq_bvale_ffreq]);
        // Leaves before the next display and window test, so a closed dialog does not wait for one
        // more event.
        if (!open)
            break;
        kq_winbox_windowdisplay(w);
        int x = -1, y = -1;
        if (kq_winbox_windowtest(w, &x, &y) == -1)
            open = false;
    }
    kq_winbox_windowkill(w);
}

void kq_bvale_viewpict()
{
    kq_twbwindow *w = kq_winbox_windowcreatedialog("Media viewer", 204, 71, -1, -1);
    if (w == nullptr)
        return;
    // The two values zoom and mode hold the real choice. The four others exist for the check boxes
    // and are worked out afresh from them in each pass.
    int zoom = 0, mode = 0, normal = 0, zoomed = 0, aspicture = 0, asvideo = 0;
    char path[kq_videostream_namesize] = {};
    kq_winbox_windowcreatecheckboxressource(w, "Normal", "Normal", 5, 5, 1, 0, &normal, 0);
    kq_winbox_windowcreatecheckboxressource(w, "Zoomed", "Zoomed", 5, 15, 1, 0, &zoomed, 0);
    kq_winbox_windowcreatecheckboxressource(w, "View as picture", "View as picture", 125, 5, 1, 0, &aspicture, 0);
    kq_winbox_windowcreatecheckboxressource(w, "View as video", "View as video", 125, 15, 1, 0, &asvideo, 0);
    kq_winbox_windowcreatecharinputressource(w, "File", "File", 33, 38, 36, path, 0);
    kq_winbox_windowcreatebuttonressource(w, "Select", "Select", nullptr, 2, 37, 0, 0, 0);
    kq_winbox_windowcreatebuttonressource(w, "View", "View", nullptr, 2, 59, 0, 0, 0);
    kq_winbox_windowcreatebuttonressource(w, "Cancel", "Cancel", nullptr, 174, 59, 0, 0, 0);
    kq_winbox_windowcreategroupboxressource(w, "Groupbox1", "", 2, 2, 197, 21, 0);
    kq_winbox_windowcreatelineressource(w, "Line0", "", 2, 30, 202, 0);
    kq_winbox_windowcreatelineressource(w, "Line1", "", 2, 52, 202, 0);
    for (;;) {
        if (kq_winbox_windowtestressource(w, "Normal") != 0)
            zoom = 0;
        // Toggles, so a second click on "Zoomed" goes back to normal size, whereas "Normal" clears
        // the value outright.
        if (kq_winbox_windowtestressource(w, "Zoomed") != 0)
            zoom ^= kq_bvale_textureflag;
        if (kq_winbox_windowtestressource(w, "View as picture") != 0)
            mode = 0;
        // A second click on "View as video" returns to picture mode, so one of the two modes is
        // set at any time.
        if (kq_winbox_windowtestressource(w, "View as video") != 0)
            mode = mode == 1 ? 0 : 1;
        // The boxes show the values, not their own clicks.
        normal = zoom == 0;
        zoomed = (zoom & kq_bvale_textureflag) != 0;
        aspicture = mode == 0;
        asvideo = mode == 1;
        if (kq_winbox_windowtestressource(w, "Cancel") != 0)
            break;
        if (kq_winbox_windowtestressource(w, "Select") != 0)
            kq_winbox_fileselect("Select bitmap file", kq_bvale_viewlist, path, -1, -1);
        if (kq_winbox_windowtestressource(w, "View") != 0 && path[0] != 0) {
            if (mode == 1) {
                kq_bvale_releasewait();
                kq_bvale_viewvideo(path, "", zoom | 6);
            } else if (kq_tbitmap *b = kq_bitmap_loadall(path); b != nullptr) {
                // Stretches to the full screen without keeping the proportions. This changes only
                // the bitmap just loaded, which is freed once it has been drawn.
                kq_bitmap_changesize(b, kq_screen_getsizex(), kq_screen_getsizey());
                kq_screen_drawbitmap(0, 0, b, 0, 255, 255, 255, 255);
                kq_mouse_display();
                kq_bitmap_free(b);
            }
        }
        kq_winbox_windowdisplay(w);
        int x = -1, y = -1;
        if (kq_winbox_windowtest(w, &x, &y) == -1)
            break;
    }
    kq_winbox_windowkill(w);
}
