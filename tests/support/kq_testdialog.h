#ifndef KQ_TESTDIALOG_H
#define KQ_TESTDIALOG_H

// Clicks into the toolkit's centred modal dialogs for tests whose code asks
// the user: the selector, the list selector, the file selector's rows, the
// request box and the value editors. Each point is found the way the dialog places it: a throwaway
// window of the dialog's size with the same control, asked with the
// toolkit's position queries. The clicks go either into the scripted host
// (the null present) or into the scripted pump of a real window
// (kq_testglscript.h); each takes three frames and gives the next free one.

#include <string>

#include "kq_testhost.h"
#include "kq_winbox.h"
#include "kq_winboxwindow.h"

struct kq_ttestdialogpoint {
    int x = 0, y = 0;
};

// What a dialog's window is: its title, its client size in units.
struct kq_ttestdialogsize {
    const char *title;
    int sizex, sizey;
};
constexpr kq_ttestdialogsize kq_testdialog_selector{"Selector", 319, 205};
constexpr kq_ttestdialogsize kq_testdialog_listselector{"List selector", 177, 96};
constexpr kq_ttestdialogsize kq_testdialog_requestbox{"Request", 286, 72};
constexpr kq_ttestdialogsize kq_testdialog_valuebox{"Value", 136, 26};
constexpr kq_ttestdialogsize kq_testdialog_fileselector{"File selector", 319, 190};
constexpr kq_ttestdialogsize kq_testdialog_console{"Winbox console", 298, 195};

// Where control name stands on the screen (left, top, width, height in
// pixels), made by make in a centred probe of the dialog's size; the
// probe's close box when make gives null.
struct kq_ttestdialogrect {
    int x = 0, y = 0, w = 0, h = 0;
};
template <typename M> kq_ttestdialogrect kq_testdialog_probe(const kq_ttestdialogsize &d, M make)
{
    kq_ttestdialogrect r;
    kq_tbitmap *b = kq_winbox_windowcreatebitmap(d.title, d.sizex, d.sizey, nullptr, 0, 0, 0);
    kq_twbwindow *win = kq_winbox_windowcreate(d.title, b, nullptr, kq_wbwindow_flagnone, -1, -1);
    if (win == nullptr)
        return r;
    const char *name = make(win);
    if (name == nullptr) {
        r.x = win->posx + win->clientsizex + 2 * win->bordersize - 3;
        r.y = win->posy + 3;
    } else {
        r.x = kq_winbox_windowgetrealposxressource(win, name);
        r.y = kq_winbox_windowgetrealposyressource(win, name);
        r.w = kq_winbox_windowgetsizexressource(win, name);
        r.h = kq_winbox_windowgetsizeyressource(win, name);
    }
    kq_winbox_windowkill(win);
    return r;
}

inline kq_ttestdialogpoint kq_testdialog_close(const kq_ttestdialogsize &d)
{
    const kq_ttestdialogrect r = kq_testdialog_probe(d, [](kq_twbwindow *) -> const char * { return nullptr; });
    return {r.x, r.y};
}

// The middle of a push button of the dialog at units (x, y).
inline kq_ttestdialogpoint kq_testdialog_button(const kq_ttestdialogsize &d, const char *label, int x, int y)
{
    const kq_ttestdialogrect r = kq_testdialog_probe(d, [&](kq_twbwindow *w) {
        kq_winbox_windowcreatebuttonressource(w, label, label, nullptr, x, y, 0, 0, 0);
        return label;
    });
    return {r.x + r.w / 2, r.y + r.h / 2};
}

// Row r (from the first shown) of a selector's list box at units (x, y):
// rows of 12 pixels from 3 pixels inside the box.
inline kq_ttestdialogpoint kq_testdialog_row(const kq_ttestdialogsize &d, int x, int y, int w, int h, int r)
{
    const kq_ttestdialogrect box = kq_testdialog_probe(d, [&](kq_twbwindow *win) {
        kq_winbox_windowcreatewhiteboxressource(win, "Selector", "", x, y, w, h, 0);
        return "Selector";
    });
    return {box.x + 3 + 8, box.y + 3 + 12 * r + 5};
}

inline kq_ttestdialogpoint kq_testdialog_selectrow(int r)
{
    return kq_testdialog_row(kq_testdialog_selector, 2, 8, 280, 168, r);
}

inline kq_ttestdialogpoint kq_testdialog_listrow(int r)
{
    return kq_testdialog_row(kq_testdialog_listselector, 2, 2, 160, 78, r);
}

// Row r of the file selector's list (directories, then files, then
// volumes): a file's row chooses it.
inline kq_ttestdialogpoint kq_testdialog_filerow(int r)
{
    return kq_testdialog_row(kq_testdialog_fileselector, 2, 13, 280, 156, r);
}

// The file selector's name input and its "Select" (which reaches under
// "Cancel": a click goes on its left end).
inline kq_ttestdialogrect kq_testdialog_fileinput()
{
    return kq_testdialog_probe(kq_testdialog_fileselector, [](kq_twbwindow *w) {
        static char text[kq_winbox_pathsize];
        kq_winbox_windowcreatecharinputressource(w, "Input", "", 87, 162, 40, text, 0);
        return "Input";
    });
}

inline kq_ttestdialogrect kq_testdialog_fileselectbutton()
{
    return kq_testdialog_probe(kq_testdialog_fileselector, [](kq_twbwindow *w) {
        kq_winbox_windowcreatebuttonressource(w, "Select", "  Select   ", nullptr, 221, 177, 0, 0, 0);
        return "Select";
    });
}

// The input at units (2, 2) of a value dialog sizex units wide (136 for a
// number, 264 for a text).
inline kq_ttestdialogrect kq_testdialog_valueinput(int sizex)
{
    return kq_testdialog_probe({"Probe", sizex, 26}, [](kq_twbwindow *w) {
        kq_winbox_windowcreatebuttonressource(w, "At", "At", nullptr, 2, 2, 0, 0, 0);
        return "At";
    });
}

// The scripted host: the pointer placed the frame before the press.
struct kq_ttestdialoghost {
    kq_testhost *host = nullptr;
    int click(int n, kq_ttestdialogpoint p) const
    {
        host->pointer(n - 1, p.x, p.y);
        host->button(n, 1, true);
        host->button(n + 1, 1, false);
        return n + 3;
    }
    // Into an input clicked at frame n - 3: backspaces, the text, Return;
    // the next free frame.
    int type(int n, int backspaces, const std::string &text) const
    {
        constexpr int hostreturn = 40, hostbackspace = 42;
        n -= 2;
        for (int k = 0; k < backspaces; k++)
            host->key(n++, hostbackspace, true);
        for (char c : text)
            host->text(n++, std::string(1, c).c_str());
        host->key(n++, hostreturn, true);
        return n + 1;
    }
};

#ifdef KQ_TESTGLSCRIPT_H
// A real window's scripted pump (kq_testglscript.h included first): frame n
// counts from the next pump; the pointer stays on the point from the frame
// before the press to the release, whatever the idle pointer does.
struct kq_ttestdialoggl {
    int click(int n, kq_ttestdialogpoint p) const
    {
        const int frame = kq_testglscript_later(n);
        kq_testglscript_clickafter(frame, p.x, p.y);
        kq_testglscript.pointer[frame] = kq_testglscript.pointer[frame + 1] = {p.x, p.y};
        return n + 3;
    }
};
#endif

// The dialogs by what they answer, over either clicker: n is the frame of
// the press (at least 1), the result the next free frame.
template <typename C> struct kq_ttestdialog {
    C clicker;

    int click(int n, kq_ttestdialogpoint p) const { return clicker.click(n, p); }
    // The selector: a row chooses its entry; the close box cancels.
    int select(int n, int row) const { return click(n, kq_testdialog_selectrow(row)); }
    int selectcancel(int n) const { return click(n, kq_testdialog_close(kq_testdialog_selector)); }
    // The list selector, untitled: the same.
    int listselect(int n, int row) const { return click(n, kq_testdialog_listrow(row)); }
    int listcancel(int n) const { return click(n, kq_testdialog_close(kq_testdialog_listselector)); }
    // The file selector: a file's row chooses it.
    int file(int n, int row) const { return click(n, kq_testdialog_filerow(row)); }
    // The request box: Ok at units (2, 60), Cancel at (256, 60).
    int request(int n, bool ok) const
    {
        return click(n, ok ? kq_testdialog_button(kq_testdialog_requestbox, "Ok", 2, 60)
                           : kq_testdialog_button(kq_testdialog_requestbox, "Cancel", 256, 60));
    }
    // A value dialog (sizex units wide) answered by a clicker that types:
    // its input clicked, the preset rubbed out, the text typed, Return, Ok.
    int answer(int n, int sizex, const std::string &text) const
    {
        const kq_ttestdialogrect input = kq_testdialog_valueinput(sizex);
        const int next = clicker.type(click(n, {input.x + 4, input.y + 4}), 16, text);
        return click(next, kq_testdialog_button({"Probe", sizex, 26}, "Ok", sizex == 136 ? 3 : 2, 14));
    }
    // A value editor (int, float, text): Ok at units (3, 14), Cancel at (106, 14).
    int value(int n, bool ok) const
    {
        return click(n, ok ? kq_testdialog_button(kq_testdialog_valuebox, "Ok", 3, 14)
                           : kq_testdialog_button(kq_testdialog_valuebox, "Cancel", 106, 14));
    }
};

using kq_ttestdialoghostdriver = kq_ttestdialog<kq_ttestdialoghost>;
#ifdef KQ_TESTGLSCRIPT_H
using kq_ttestdialogwindowdriver = kq_ttestdialog<kq_ttestdialoggl>;
#endif

#endif
