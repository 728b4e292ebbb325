// The left pane's second mode: the current directory's way to the root and
// up, its subdirectories, files and the volumes, one line each in the base
// tree's geometry. Moving here moves the whole program's current directory.
#include "kq_tolvenar.h"

#include <cstdio>
#include <cstring>

#include "kq_bitmap.h"
#include "kq_file.h"
#include "kq_mouse.h"
#include "kq_texteditor.h"
#include "kq_tolvenar_local.h"
#include "kq_winbox.h"
#include "kq_winboxfileselect.h"
#include "kq_winboxmenu.h"
#include "kq_winboxprint.h"
#include "kq_winboxwindow.h"
#include "kq_xarray.h"

namespace {

// Row height shared by drawing and hit testing; the two must agree or clicks land on the wrong
// line.
constexpr int kq_tolvenar_browserlineh = 12;

// A list that is null counts as empty, so callers need no test of their own.
int kq_tolvenar_count(kq_txarray *list)
{
    return list != nullptr ? kq_xarray_getnbcell(list) : 0;
}

const char *kq_tolvenar_listname(kq_txarray *list, int i)
{
    return static_cast<const char *>(kq_xarray_getcell(list, i, 0));
}

// Takes the pointer by reference and clears it, so freeing twice does no harm and the lazy listing
// can tell that nothing is loaded.
void kq_tolvenar_freenames(kq_txarray *&list)
{
    if (list != nullptr)
        kq_xarray_free(list);
    list = nullptr;
}

// Replaces all three lists with those of the current directory. Any name pointer taken from the
// old lists is dead afterwards.
void kq_tolvenar_listdirectory()
{
    kq_ttolvenar &t = ptr_ttolvenar;
    kq_tolvenar_freenames(t.directorylist);
    kq_tolvenar_freenames(t.filelist);
    kq_tolvenar_freenames(t.volumelist);
    t.directorylist = kq_winbox_getdir();
    t.filelist = kq_winbox_getfile("*");
    t.volumelist = kq_winbox_getvol();
}

// The "Tree" box of the left window: its place, size and the lines that fit.
struct kq_ttolvenarbrowserarea {
    int x = 0, y = 0, w = 0, h = 0;
};

// Returns false and leaves the area untouched when the left window or its box is missing. The real
// positions are used because the area is compared directly with the mouse position.
bool kq_tolvenar_browserarea(kq_ttolvenarbrowserarea *a)
{
    kq_twbwindow *win = ptr_ttolvenar.leftwindow;
    if (win == nullptr || kq_winbox_windowgetressource(win, "Tree") == nullptr)
        return false;
    a->x = kq_winbox_windowgetrealposxressource(win, "Tree");
    a->y = kq_winbox_windowgetrealposyressource(win, "Tree");
    a->w = kq_winbox_windowgetsizexressource(win, "Tree");
    a->h = kq_winbox_windowgetsizeyressource(win, "Tree");
    return true;
}

// What line n is: 0 root, 1 parent, then the three lists; the index in its list.
enum kq_ttolvenarbrowserkind { kq_browser_root, kq_browser_parent, kq_browser_dir, kq_browser_file, kq_browser_vol, kq_browser_none };

kq_ttolvenarbrowserkind kq_tolvenar_browserline(int n, int *index)
{
    const kq_ttolvenar &t = ptr_ttolvenar;
    if (n == 0 || n == 1)
        return *index = 0, n == 0 ? kq_browser_root : kq_browser_parent;
    const int d = kq_tolvenar_count(t.directorylist), f = kq_tolvenar_count(t.filelist);
    const int v = kq_tolvenar_count(t.volumelist);
    *index = n - 2;
    if (*index < d)
        return kq_browser_dir;
    // The subtraction inside the test is kept, so the next comparison already works on an index
    // relative to the following list.
    if ((*index -= d) < f)
        return kq_browser_file;
    if ((*index -= f) < v)
        return kq_browser_vol;
    return kq_browser_none;
}

// The file name is run as a command, and the redraw flag is raised because that command may change
// what is shown.
void kq_tolvenar_openfile(const char *name)
{
    kq_tolvenar_command(name);
    ptr_ttolvenar.flags |= kq_tolvenar_flagredraw;
}

// "Edit" or "Open" below the cursor for file name.
void kq_tolvenar_filemenu(const char *name)
{
    kq_twinboxmenu *set = kq_winbox_createmenu();
    kq_winbox_addmenu(set, "Submenu", "Edit");
    kq_winbox_addmenu(set, "Submenu", "Open");
    // Blocks until the user picks an entry, then yields a code that is compared with the codes of
    // both entries.
    const int code = kq_winbox_rollmenu(set, kq_winbox_getmenu(set, "Submenu", ""), kq_mouse_getposx(0),
                                        kq_mouse_getposy(0));
    // Looked up before the menu is freed, as the lookup needs it.
    const int edit = kq_winbox_getmenu(set, "Submenu", "Edit"), open = kq_winbox_getmenu(set, "Submenu", "Open");
    kq_winbox_freemenu(set);
    if (code > 0 && code == edit) {
        kq_twbtexteditor *doc = kq_winbox_texteditorloadtxt(name);
        // A file that cannot be loaded leaves the main editor as it was.
        if (doc == nullptr)
            return;
        kq_tolvenar_setmaintexteditor(doc);
        kq_winbox_texteditorsetname(doc, name);
        kq_winbox_texteditorfree(doc);
    } else if (code > 0 && code == open) {
        kq_tolvenar_openfile(name);
    }
}

} // namespace

void kq_tolvenar_displayfilebrowser()
{
    kq_ttolvenar &t = ptr_ttolvenar;
    // The lists are read on first use and then kept; drawing does not read the directory again as
    // long as one of them exists.
    if (t.directorylist == nullptr && t.filelist == nullptr && t.volumelist == nullptr)
        kq_tolvenar_listdirectory();
    kq_ttolvenarbrowserarea a;
    if (!kq_tolvenar_browserarea(&a))
        return;
    // scroller[6] is the first visible line and scroller[5] the number of characters skipped on
    // the left. A line shows 16 characters, or 32 in the wide pane.
    const int s = t.scroller[6], skip = t.scroller[5], width = 16 << (t.widepane != 0 ? 1 : 0);
    // The 2 counts the root and parent lines, which are there even in an empty directory.
    const int total = 2 + kq_tolvenar_count(t.directorylist) + kq_tolvenar_count(t.filelist) +
                      kq_tolvenar_count(t.volumelist);
    const int dircolour = kq_bitmap_pixelconvert24to16(128, 128, 0);
    const int filecolour = kq_bitmap_pixelconvert24to16(0, 64, 128);
    const int volcolour = kq_bitmap_pixelconvert24to16(128, 0, 0);
    // Only whole rows are drawn: a box 130 high shows 130 / 12 = 10 lines.
    for (int n = s; n < total && n < s + a.h / kq_tolvenar_browserlineh; n++) {
        if (n < 0)
            continue;
        int i = 0;
        char text[512];
        int colour = dircolour;
        switch (kq_tolvenar_browserline(n, &i)) {
        case kq_browser_root: std::snprintf(text, sizeof text, "- [Root]"); break;
        case kq_browser_parent: std::snprintf(text, sizeof text, "- [Parent]"); break;
        case kq_browser_dir: std::snprintf(text, sizeof text, "+ %s", kq_tolvenar_listname(t.directorylist, i)); break;
        case kq_browser_file:
            std::snprintf(text, sizeof text, "  %s", kq_tolvenar_listname(t.filelist, i));
            colour = filecolour;
            break;
        // Only volumes arrive here, since n stays below total.
        default:
            std::snprintf(text, sizeof text, "+ %s", kq_tolvenar_listname(t.volumelist, i));
            colour = volcolour;
            break;
        }
        char cut[512] = {};
        // A line shorter than the skip is printed empty; without this test the pointer would run
        // past its terminator.
        if (std::strlen(text) > size_t(skip < 0 ? 0 : skip))
            std::snprintf(cut, sizeof cut, "%.*s", width, text + (skip < 0 ? 0 : skip));
        kq_winbox_printfont(cut, a.x + 8, a.y + 2 + (n - s) * kq_tolvenar_browserlineh, 1, colour);
    }
    // Stored after drawing so that the scroller state holds the current line count.
    t.scroller[7] = total;
}

int kq_tolvenar_managefilebrowser()
{
    kq_ttolvenar &t = ptr_ttolvenar;
    kq_ttolvenarbrowserarea a;
    if (!kq_tolvenar_browserarea(&a))
        return 0;
    // The lists may not exist yet if the pane is handled before it is first drawn.
    if (t.directorylist == nullptr && t.filelist == nullptr && t.volumelist == nullptr)
        kq_tolvenar_listdirectory();
    const int mx = kq_mouse_getposx(0), my = kq_mouse_getposy(0);
    // Rounds the height down to whole rows, 130 to 120, so the strip below the last drawn line
    // does not react.
    const int fit = a.h / kq_tolvenar_browserlineh * kq_tolvenar_browserlineh;
    if (mx < a.x + 8 || mx >= a.x + a.w + 8 || my < a.y + 2 || my >= a.y + 2 + fit)
        return 0;
    const int n = (my - a.y - 2) / kq_tolvenar_browserlineh + t.scroller[6];
    const bool left = kq_mouse_getleftbutton(0) == 1;
    int i = 0;
    switch (kq_tolvenar_browserline(n, &i)) {
    case kq_browser_root:
        if (!left)
            return 0;
        kq_file_setrootdirectory();
        break;
    case kq_browser_parent:
        kq_file_setparentdirectory();
        break;
    case kq_browser_dir:
        kq_file_setcurrentdirectory(kq_tolvenar_listname(t.directorylist, i));
        // The new directory is shown from its top, because the old scroll position could lie
        // beyond its end.
        t.scroller[6] = 0;
        break;
    case kq_browser_file: {
        // Copied out of the list first: the command that runs next may lead to a new listing,
        // which frees the list's names.
        char name[512];
        std::snprintf(name, sizeof name, "%s", kq_tolvenar_listname(t.filelist, i));
        if (left)
            kq_tolvenar_openfile(name);
        else
            kq_tolvenar_filemenu(name);
        // Opening or editing a file is no move, so the listing below is skipped.
        return 0;
    }
    case kq_browser_vol:
        kq_file_setcurrentvolume(kq_tolvenar_listname(t.volumelist, i));
        break;
    // A click below the last entry changes nothing.
    default:
        return 0;
    }
    // Reached only after a change of directory or volume, when the old names no longer fit.
    kq_tolvenar_listdirectory();
    return 0;
}
