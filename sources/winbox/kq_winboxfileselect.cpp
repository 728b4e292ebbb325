// The file selector and its sorted name lists.
#include "kq_winboxfileselect.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "kq_bitmap.h"
#include "kq_drawmode.h"
#include "kq_file.h"
#include "kq_keyboard.h"
#include "kq_mouse.h"
#include "kq_screen.h"
#include "kq_str.h"
#include "kq_winboxdialog.h"
#include "kq_winboxmenu.h"
#include "kq_winboxprint.h"
#include "kq_winboxselect.h"
#include "kq_winboxwindow.h"
#include "kq_xarray.h"
#include "kq_zovline.h"

namespace {

constexpr int kq_wbfile_rows = 24;
// 24 rows of 12 pixels make 288, twice the 144 units given to the "Selector" box. Changing either
// constant means resizing that box.
constexpr int kq_wbfile_rowheight = 12;
constexpr int kq_wbfile_chars = 60;
constexpr int kq_wbfile_margin = 3;
constexpr int kq_wbfile_stripwidth = 478;
constexpr int kq_wbfile_rowzone = 478; // from the margin on, the width a row answers to
constexpr int kq_wbfile_font = 1;
constexpr int kq_wbfile_hrange = 512;
constexpr int kq_wbfile_page = 8;
constexpr int kq_wbfile_kilo = 1024;
constexpr int kq_wbfile_maxfield = kq_winbox_filenamesize;
// Bits of one options word. The two check boxes and kq_wbfile_finish share them, so each option
// needs its own bit.
constexpr int kq_wbfile_optionrestore = 1;
constexpr int kq_wbfile_optionabsolute = 2;
// As a filter it lets every file through, and kq_wbfile_finish then leaves the typed name's
// extension alone.
constexpr const char *kq_wbfile_all = "*";
constexpr const char *kq_wbfile_menu = "Submenu";

bool kq_wbfile_installed()
{
    // The logo serves as the sign that the toolkit is set up; without it no listing is made and no
    // window opened.
    return ptr_twinbox.logo != nullptr;
}

// The three listings of the file layer share one enumeration state.
struct kq_tfilelister {
    // first and next write a name into the buffer given to them, and an empty name marks the end.
    // close must follow each first before another listing begins, as kq_wbfile_list does on both
    // of its ways out.
    void (*first)(char *);
    void (*next)(char *);
    void (*close)();
};
constexpr kq_tfilelister kq_wbfile_volumes{kq_file_getfirstvolume, kq_file_getnextvolume, kq_file_closegetvolume};
constexpr kq_tfilelister kq_wbfile_directories{kq_file_getfirstdirectory, kq_file_getnextdirectory,
                                               kq_file_closegetdirectory};
constexpr kq_tfilelister kq_wbfile_files{kq_file_getfirstfile, kq_file_getnextfile, kq_file_closegetfile};

// Null extension: every name.
kq_txarray *kq_wbfile_list(const kq_tfilelister &l, const char *extension)
{
    if (!kq_wbfile_installed())
        return nullptr;
    char name[kq_winbox_filenamesize] = {};
    l.first(name);
    // Nothing to enumerate gives null, whereas names that all fail the filter give an array
    // without cells. The enumeration is closed in either case.
    if (name[0] == 0) {
        l.close();
        return nullptr;
    }
    kq_txarray *names = kq_xarray_newarray(kq_winbox_filenamesize);
    char ext[kq_winbox_filenamesize];
    for (; name[0] != 0; l.next(name)) {
        // The skip goes through the loop's own step, so next still runs for a rejected name.
        if (extension != nullptr) {
            kq_str_getfileextension(ext, name);
            if (kq_str_cmpcase(ext, extension) != 0)
                continue;
        }
        if (auto *cell = static_cast<char *>(kq_xarray_insertcellend(names)))
            kq_str_copy(cell, name);
    }
    l.close();
    // Sorting waits until the enumeration is closed and the array complete. The caller owns the
    // result and has to free it.
    kq_winbox_sortfilenames(names);
    return names;
}

const char *kq_wbfile_name(kq_txarray *names, int i)
{
    return static_cast<const char *>(kq_xarray_getcell(names, i, 0));
}

// Row kinds in display order, with their kind text and colour.
enum kq_tfilekind : int { kq_wbfile_dir = 0, kq_wbfile_file = 1, kq_wbfile_vol = 2, kq_wbfile_nbkind = 3 };
// Indexed by kind, so the entries of kq_wbfile_look must keep the enum's order, as must the lists
// in kq_tfileselect and in kq_winbox_fileselectrows.
struct kq_tfilekindlook {
    const char *kind; // null: the size in Ko
    int r, g, b;
};
constexpr kq_tfilekindlook kq_wbfile_look[kq_wbfile_nbkind] = {
    {"Directory", 128, 128, 0}, {nullptr, 0, 0, 0}, {"Volume", 128, 0, 0}};

// State of one dialog. The window's controls hold pointers to its members, so it may not move or
// end before the window is killed. path is the caller's buffer, used directly as the text of the
// "Input" control. opened is the directory at the start, current the one shown now. list keeps the
// bare names by kind, rows the same entries as display text.
struct kq_tfileselect {
    kq_twbwindow *window = nullptr;
    const char *extensions = "";
    char *path = nullptr;
    char filter[kq_winbox_filenamesize] = {};
    char current[kq_winbox_filenamesize] = {};
    char opened[kq_winbox_filenamesize] = {};
    kq_txarray *list[kq_wbfile_nbkind] = {};
    kq_txarray *rows = nullptr;
    int first = 0, target = 0, hoffset = 0, htarget = 0, options = 0, count = 0, zero = 0,
        hmax = kq_wbfile_hrange;
};

// Field n of the extension list ("" when absent) into a 512-byte buffer.
void kq_wbfile_field(char *out, const char *extensions, int n)
{
    kq_zov_getfield(out, extensions, n);
}

void kq_wbfile_freelists(kq_tfileselect &s)
{
    // The pointers are set to null along with the free, so a later listing or the end of the
    // dialog can call this again without freeing an array twice.
    for (kq_txarray *&l : s.list) {
        kq_xarray_free(l);
        l = nullptr;
    }
    kq_xarray_free(s.rows);
    s.rows = nullptr;
    s.count = 0;
}

void kq_wbfile_listing(kq_tfileselect &s)
{
    // Reads the directory back from the file layer instead of trusting what was typed, so the
    // "Currentdir" input shows where the dialog really is after a change that did not succeed.
    kq_file_getcurrentdirectory(s.current);
    kq_wbfile_freelists(s);
    s.list[kq_wbfile_dir] = kq_winbox_getdir();
    s.list[kq_wbfile_file] = kq_winbox_getfile(s.filter);
    s.list[kq_wbfile_vol] = kq_winbox_getvol();
    // Built last, from the three lists. The order directories, files, volumes has to match
    // kq_wbfile_kind, which finds the name behind a row by counting through the same lists.
    s.rows = kq_winbox_fileselectrows(s.list[kq_wbfile_dir], s.list[kq_wbfile_file], s.list[kq_wbfile_vol]);
    s.count = kq_xarray_getnbcell(s.rows);
    // The press that caused the new listing must not count again on whatever entry now lies under
    // the mouse.
    kq_mouse_setleftbutton(0, kq_button_statepressed);
}

// The kind and name of display row i.
int kq_wbfile_kind(const kq_tfileselect &s, int i, const char **name)
{
    // Walks the lists in display order and subtracts each length that i lies beyond. With 3
    // directories and 5 files, row 4 is past the directories, 4 - 3 = 1, hence the second file.
    // The name returned points into the list, so it dies with the next listing.
    for (int k = 0; k < kq_wbfile_nbkind; k++) {
        const int n = kq_xarray_getnbcell(s.list[k]);
        if (i < n) {
            *name = kq_wbfile_name(s.list[k], i);
            return k;
        }
        i -= n;
    }
    *name = "";
    // An index past the last list counts as a file with an empty name.
    return kq_wbfile_file;
}

void kq_wbfile_relist(kq_tfileselect &s)
{
    // For a new directory or filter, where the old scroll position means nothing. Both values go
    // back to 0, since with the target left behind the list would be asked to scroll again.
    // Creating or deleting an entry calls kq_wbfile_listing directly and keeps the position.
    s.first = 0;
    s.target = 0;
    kq_wbfile_listing(s);
}

void kq_wbfile_highlight(int x, int y)
{
    kq_tbitmap *strip = ptr_twinbox.submenuselect;
    if (strip == nullptr || strip->sizex <= 0)
        return;
    // The strip's middle column at every x keeps it inside the list box.
    for (int i = x; i < x + kq_wbfile_stripwidth; i++)
        kq_screen_drawbitmapblock(i, y, strip->sizex / 2, 0, 1, strip->sizey, strip, kq_drawmode_blend, 255, 255,
                                  255, 255);
}

// Draws the rows and answers a press on one: true when a file was chosen.
bool kq_wbfile_rowsstep(kq_tfileselect &s)
{
    // Draws every visible row first and acts after the loop. Entering a directory frees the very
    // arrays the loop reads, so the press is only noted in chosen until then.
    kq_twbwindow *w = s.window;
    const int bx = kq_winbox_windowgetrealposxressource(w, "Selector") + kq_wbfile_margin;
    const int by = kq_winbox_windowgetrealposyressource(w, "Selector") + kq_wbfile_margin;
    const int mx = kq_mouse_getposx(0), my = kq_mouse_getposy(0);
    int chosen = -1;
    for (int r = 0; r < kq_wbfile_rows && s.first >= 0 && s.first + r < s.count; r++) {
        // The row text carries the padding and the kind column; name is the bare name, and that is
        // what must go into the path.
        const char *text = kq_wbfile_name(s.rows, s.first + r), *name = nullptr;
        const kq_tfilekindlook &look = kq_wbfile_look[kq_wbfile_kind(s, s.first + r, &name)];
        const int top = by + kq_wbfile_rowheight * r;
        char shown[kq_winbox_filenamesize];
        // The horizontal scroller slides a view of 60 characters over the row: at offset 10 the
        // text starts with its eleventh character.
        kq_str_middle(shown, text, s.hoffset, kq_wbfile_chars);
        if (mx >= bx && mx < bx + kq_wbfile_rowzone && my >= top && my < top + kq_wbfile_rowheight) {
            kq_wbfile_highlight(bx, top);
            if (kq_mouse_getleftbutton(0) == kq_button_statetriggered)
                chosen = s.first + r;
            // The middle button puts a name into the path without opening or choosing it. For
            // directories and volumes this is the way to pick an entry from the list, for "Delete"
            // for example, as the left button enters them.
            if (kq_mouse_getmiddlebutton(0) == kq_button_statetriggered)
                kq_str_copy(s.path, name);
        }
        kq_winbox_printfont(shown, bx, top, kq_wbfile_font, kq_bitmap_pixelconvert24to16(look.r, look.g, look.b));
    }
    if (chosen < 0)
        return false;
    const char *chosenname = nullptr;
    const int kind = kq_wbfile_kind(s, chosen, &chosenname);
    // A copy of its own, so the name no longer depends on list cells that a new listing frees.
    char name[kq_winbox_filenamesize];
    kq_str_copy(name, chosenname);
    switch (kind) {
    case kq_wbfile_dir:
        kq_file_setcurrentdirectory(name);
        break;
    case kq_wbfile_vol:
        kq_file_setcurrentvolume(name);
        break;
    default:
        // A file ends the dialog with its name alone. kq_wbfile_finish adds the extension or the
        // directory afterwards.
        kq_str_copy(s.path, name);
        return true;
    }
    // Reached for directories and volumes: the place has changed, so the list is read again from
    // the top and the dialog goes on.
    kq_wbfile_relist(s);
    return false;
}

bool kq_wbfile_clicked(kq_tfileselect &s, const char *name)
{
    return kq_winbox_windowtestressource(s.window, name) != 0;
}

void kq_wbfile_extension(kq_tfileselect &s)
{
    kq_twinboxmenu *menu = kq_winbox_createmenu();
    char field[kq_winbox_filenamesize];
    // One menu entry per extension, in the order of the list, until a field is missing. The bound
    // ends the loop even if none ever is.
    for (int n = 0; n < kq_wbfile_maxfield && kq_zov_getfield(field, s.extensions, n) != -1; n++)
        kq_winbox_addmenu(menu, kq_wbfile_menu, field);
    kq_twbwindow *w = s.window;
    const int x = kq_winbox_windowgetrealposxressource(w, "Extension");
    // The menu opens just below the control. The sum is made in 64 bits, so it cannot overflow
    // before kq_winbox_saturate brings it back to an int.
    const int y = kq_winbox_saturate(int64_t(kq_winbox_windowgetrealposyressource(w, "Extension")) +
                                     kq_winbox_windowgetsizeyressource(w, "Extension"));
    const int n = kq_winbox_rollmenu(menu, kq_winbox_getmenu(menu, kq_wbfile_menu, ""), x, y);
    // Menu answers count from 1 and fields from 0: answer 2 takes field 1. An answer of 0 or less
    // falls back to the first extension, not to the one set before.
    kq_wbfile_field(s.filter, s.extensions, n > 0 ? n - 1 : 0);
    kq_winbox_freemenu(menu);
    kq_wbfile_relist(s);
}

void kq_wbfile_createdir(kq_tfileselect &s)
{
    // path is borrowed as the input buffer, so a name already chosen is lost. It is emptied again
    // at the end, or the new directory's name would remain as the selection.
    kq_str_clear(s.path);
    kq_winbox_stringmodify("Create dir", s.path, -1, -1);
    if (s.path[0] != 0)
        kq_file_createdirectory(s.path);
    kq_str_clear(s.path);
    kq_wbfile_listing(s);
}

// True when it acted; an existing non-empty file is never overwritten.
bool kq_wbfile_createfile(kq_tfileselect &s)
{
    if (!kq_wbfile_clicked(s, "Create file"))
        return false;
    kq_str_clear(s.path);
    kq_winbox_stringmodify("Create file", s.path, -1, -1);
    // No name given: false lets kq_wbfile_controlsstep go on to the remaining tests in the same
    // pass.
    if (s.path[0] == 0)
        return false;
    if (kq_file_getsize(s.path) > 0) {
        kq_winbox_request("File allready exist.", -1, -1);
        kq_str_clear(s.path);
        return false;
    }
    // A handle that is still negative after the open means failure; then nothing is written, and
    // the fresh listing simply does not show the file.
    int handle = -1;
    kq_file_open(s.path, &handle, 0);
    if (handle >= 0) {
        // One byte gives the file a size above 0, so the test above recognises it and refuses to
        // create it a second time.
        kq_file_write(handle, " ", 1);
        kq_file_close(handle);
    }
    kq_str_clear(s.path);
    kq_wbfile_listing(s);
    return true;
}

// The entry goes both as a directory and as a file, whichever it is.
bool kq_wbfile_delete(kq_tfileselect &s)
{
    // With an empty path the button does nothing, not even ask. The path can come from the input
    // line or from a middle press on a row.
    if (!kq_wbfile_clicked(s, "Delete") || s.path[0] == 0)
        return false;
    char question[kq_winbox_filenamesize];
    kq_str_copy(question, "Do you want to delete ");
    kq_str_append(question, s.path);
    kq_str_append(question, "?");
    if (kq_winbox_request(question, -1, -1) == kq_winbox_requestok) {
        kq_file_deletedirectory(s.path);
        kq_file_kill(s.path);
    }
    // Listed again whatever the answer was, at the same scroll position.
    kq_wbfile_listing(s);
    return true;
}

// The control tests of one pass, in order; true when the dialog ends.
bool kq_wbfile_controlsstep(kq_tfileselect &s)
{
    if (kq_wbfile_clicked(s, "Select"))
        return true;
    if (kq_wbfile_clicked(s, "Cancel")) {
        // An empty path is the sign of a cancel: kq_wbfile_finish adds nothing to it, and callers
        // such as the field editor test for it.
        kq_str_clear(s.path);
        return true;
    }
    if (kq_wbfile_clicked(s, "Currentdir")) {
        // The input has written the typed directory into current. The relist then reads it back,
        // so a refused directory is replaced by the real one.
        kq_file_setcurrentdirectory(s.current);
        kq_wbfile_relist(s);
    } else if (kq_wbfile_clicked(s, "Parent")) {
        kq_file_setparentdirectory();
        kq_wbfile_relist(s);
    } else if (kq_wbfile_clicked(s, "Root")) {
        kq_file_setrootdirectory();
        kq_wbfile_relist(s);
    } else if (kq_wbfile_clicked(s, "Create dir")) {
        kq_wbfile_createdir(s);
    } else if (kq_wbfile_createfile(s) || kq_wbfile_delete(s)) {
        // Listed again; the next pass shows it.
    } else if (kq_wbfile_clicked(s, "Extension")) {
        kq_wbfile_extension(s);
    } else {
        kq_wbfile_clicked(s, "Back");
        // Reached only in a pass where no control tested before it acted. Since an action returns
        // after a new listing, the next pass redraws the window before the pointer is shown and
        // the closing is tested.
        kq_mouse_displaydynamic();
        int cx = 0, cy = 0;
        return kq_winbox_windowtestdynamic(s.window, &cx, &cy) == -1;
    }
    return false;
}

// Name, label and position of the buttons in the column beside the list. The names are those
// tested in kq_wbfile_controlsstep.
struct kq_tfilebutton {
    const char *name;
    const char *text;
    int x, y;
};
constexpr kq_tfilebutton kq_wbfile_buttons[] = {
    {"Root", "   Root    ", 264, 3},          {"Parent", "  Parent   ", 264, 16},
    {"Create dir", "Create dir ", 264, 29},   {"Create file", "Create file", 264, 42},
    {"Delete", "  Delete   ", 264, 55},
};

kq_twbwindow *kq_wbfile_window(kq_tfileselect &s, const char *title)
{
    kq_tbitmap *b = kq_winbox_windowcreatebitmap(title, 319, 190, nullptr, kq_winbox_getcolor1(),
                                                 kq_winbox_getcolor2(), kq_winbox_getcolor3());
    kq_twbwindow *w = kq_winbox_windowcreate(title, b, nullptr, kq_wbwindow_flagnone, -1, -1);
    if (w == nullptr) {
        // Without a window nobody else holds the bitmap. The caller sees null and gives up before
        // any list has been made.
        kq_bitmap_free(b);
        return nullptr;
    }
    kq_winbox_windowcreatecharinputressource(w, "Currentdir", "", 2, 3, 60, s.current, 0);
    kq_winbox_windowcreatecustombuttonressource(w, "Back", "", 246, 2, 1, 0);
    // The first table entry is created here, ahead of the list box, and the loop below therefore
    // starts at 1. Putting another entry first would change which button is created early.
    kq_winbox_windowcreatebuttonressource(w, kq_wbfile_buttons[0].name, kq_wbfile_buttons[0].text, nullptr,
                                          kq_wbfile_buttons[0].x, kq_wbfile_buttons[0].y, 0, 0, 0);
    kq_winbox_windowcreatewhiteboxressource(w, "Selector", "", 2, 13, 240, 144, 0);
    kq_winbox_windowcreatevscrollerressource(w, "Vscroller", "", 246, 13, 15, &s.zero, &s.count, kq_wbfile_page,
                                             &s.first, &s.target, 0);
    for (size_t i = 1; i < std::size(kq_wbfile_buttons); i++)
        kq_winbox_windowcreatebuttonressource(w, kq_wbfile_buttons[i].name, kq_wbfile_buttons[i].text, nullptr,
                                              kq_wbfile_buttons[i].x, kq_wbfile_buttons[i].y, 0, 0, 0);
    // Both boxes write to s.options, each with its own bit. They start cleared, so by default the
    // dialog returns a bare name and leaves the current directory where the user went, where that
    // name can be opened.
    kq_winbox_windowcreatecheckboxressource(w, "Restore dir", "Restore dir", 259, 144, kq_wbfile_optionrestore, 0,
                                            &s.options, 0);
    kq_winbox_windowcreatecheckboxressource(w, "Absolute", "Absolute", 259, 151, kq_wbfile_optionabsolute, 0,
                                            &s.options, 0);
    kq_winbox_windowcreatehscrollerressource(w, "Hscroller", "", 2, 161, 0, &s.zero, &s.hmax, kq_wbfile_page,
                                             &s.hoffset, &s.htarget, 0);
    kq_winbox_windowcreatedroplistressource(w, "Extension", "", 252, 161, s.filter, 0);
    kq_winbox_windowcreatecharinputressource(w, "Input", "", 87, 162, 40, s.path, 0);
    kq_winbox_windowcreatelineressource(w, "Line", "", 1, 173, 319, 0);
    kq_winbox_windowcreatebuttonressource(w, "Select", "  Select   ", nullptr, 221, 177, 0, 0, 0);
    kq_winbox_windowcreatebuttonressource(w, "Cancel", "  Cancel  ", nullptr, 272, 177, 0, 0, 0);
    return w;
}

// The filter wins over a typed extension; then the directory in front.
void kq_wbfile_finish(kq_tfileselect &s)
{
    char *path = s.path;
    char text[kq_winbox_filenamesize];
    // Skipped for "*" and for a cancelled path. With the filter "fld" a typed "map" becomes
    // "map.fld", while a name that already has the extension is left as typed.
    if (kq_str_cmp(s.filter, kq_wbfile_all) != 0 && path[0] != 0) {
        kq_str_getfileextension(text, path);
        if (kq_str_cmpcase(text, s.filter) != 0) {
            kq_str_getfilename(text, path);
            kq_str_appendchar(text, '.');
            kq_str_append(text, s.filter);
            kq_str_copy(path, text);
        }
    }
    // Must come before the directory is restored below, since the prefix is the directory in which
    // the file was chosen.
    if (path[0] != 0 && (s.options & kq_wbfile_optionabsolute) != 0) {
        kq_file_getcurrentdirectory(text);
        kq_str_appenddirseparator(text);
        kq_str_append(text, path);
        kq_str_copy(path, text);
    }
    if ((s.options & kq_wbfile_optionrestore) != 0)
        kq_file_setcurrentdirectory(s.opened);
}

} // namespace

kq_txarray *kq_winbox_getvol()
{
    return kq_wbfile_list(kq_wbfile_volumes, nullptr);
}

kq_txarray *kq_winbox_getdir()
{
    return kq_wbfile_list(kq_wbfile_directories, nullptr);
}

kq_txarray *kq_winbox_getfile(const char *extension)
{
    // Null is treated as an empty extension and not as a request for every file; for that the
    // caller has to pass "*".
    const char *e = extension != nullptr ? extension : "";
    return kq_wbfile_list(kq_wbfile_files, kq_str_cmp(e, kq_wbfile_all) == 0 ? nullptr : e);
}

void kq_winbox_sortfilenames(kq_txarray *names)
{
    const int n = kq_xarray_getnbcell(names);
    // Covers the empty list as well, before the first cell is touched.
    if (n < 2)
        return;
    // Whole cells are moved, not just the text up to its end, so the array itself stays the same
    // and pointers to it remain valid.
    const size_t size = static_cast<size_t>(names->cellsize);
    // Insertion sort puts each name before the equal ones already placed:
    // a stable sort of the reversed list gives the same order.
    std::vector<int> order(static_cast<size_t>(n));
    // Indices in reverse: three names give 2, 1, 0. If cells 0 and 1 hold equal names, 1 comes
    // before 0 here and the stable sort leaves it so.
    for (int i = 0; i < n; i++)
        order[static_cast<size_t>(i)] = n - 1 - i;
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        // A result of 0 means that the first name goes before the second. std::stable_sort needs a
        // strict order, so two equal names must not compare as 0.
        return kq_winbox_sortfileselect(kq_wbfile_name(names, a), kq_wbfile_name(names, b)) == 0;
    });
    // The cells are gathered in a second buffer first, because writing them in place would
    // overwrite names still to be read.
    std::vector<char> sorted(size * static_cast<size_t>(n));
    for (int k = 0; k < n; k++)
        std::memcpy(&sorted[size * static_cast<size_t>(k)], kq_wbfile_name(names, order[static_cast<size_t>(k)]),
                    size);
    for (int k = 0; k < n; k++)
        std::memcpy(kq_xarray_getcell(names, k, 0), &sorted[size * static_cast<size_t>(k)], size);
}

kq_txarray *kq_winbox_fileselectrows(kq_txarray *directories, kq_txarray *files, kq_txarray *volumes)
{
    kq_txarray *rows = kq_xarray_newarray(kq_winbox_filenamesize);
    // Same order as the enum and as kq_wbfile_kind, so row i and the name found for it always
    // belong together.
    kq_txarray *lists[kq_wbfile_nbkind] = {directories, files, volumes};
    char kind[kq_winbox_filenamesize];
    for (int k = 0; k < kq_wbfile_nbkind; k++)
        for (int i = 0; i < kq_xarray_getnbcell(lists[k]); i++) {
            const char *name = kq_wbfile_name(lists[k], i);
            if (kq_wbfile_look[k].kind != nullptr) {
                kq_str_copy(kind, kq_wbfile_look[k].kind);
            } else {
                // Whole kilobytes, rounded down: 2500 bytes give "2 Ko", and anything under 1024
                // gives "0 Ko". The names carry no directory, so the sizes are right only while
                // the listed directory is still the current one.
                kq_str_inttodec(kind, kq_file_getsize(name) / kq_wbfile_kilo);
                kq_str_append(kind, " Ko");
            }
            if (auto *row = static_cast<char *>(kq_xarray_insertcellend(rows)))
                kq_winbox_fileselectrow(row, name, kind);
        }
    return rows;
}

void kq_winbox_fileselectrow(char *row, const char *name, const char *kind)
{
    kq_str_copy(row, name);
    // At least one space is added even when the name already reaches the kind column, so name and
    // kind never run together. The second limit stops the padding before the end of the row's
    // buffer.
    do
        kq_str_appendchar(row, ' ');
    while (kq_str_getsize(row) < kq_winbox_filekindcolumn && kq_str_getsize(row) < kq_winbox_filenamesize - 1);
    kq_str_append(row, kind);
}

void kq_winbox_fileselect(const char *title, const char *extensions, char *path, int, int)
{
    if (path == nullptr)
        return;
    if (!kq_wbfile_installed()) {
        // An empty path tells the caller that nothing was chosen, just as a cancel does.
        kq_str_clear(path);
        return;
    }
    kq_tfileselect s;
    s.extensions = extensions != nullptr ? extensions : "";
    s.path = path;
    // The first extension of the list is the filter at the start, before the window shows it and
    // the first listing uses it.
    kq_wbfile_field(s.filter, s.extensions, 0);
    // Kept for the whole dialog, because moving through the list changes the current directory of
    // the program itself. "Restore dir" returns here.
    kq_file_getcurrentdirectory(s.opened);
    kq_file_getcurrentdirectory(s.current);
    s.window = kq_wbfile_window(s, title != nullptr ? title : "");
    if (s.window == nullptr)
        return;
    kq_wbfile_listing(s);
    for (;;) {
        kq_winbox_windowdisplay(s.window);
        kq_keyboard_inkey();
        // The rows come first, and a file chosen there ends the dialog without testing the
        // controls in that pass.
        if (kq_wbfile_rowsstep(s) || kq_wbfile_controlsstep(s))
            break;
    }
    kq_wbfile_freelists(s);
    // The window has to go before s does, since its controls point into it. kq_wbfile_finish needs
    // neither window nor lists, just the path, the filter, the options and the opening directory.
    kq_winbox_windowkill(s.window);
    kq_wbfile_finish(s);
}
