// The debugger of script breaks: the console form and the modal window.
#include "kq_zovdebugger.h"

#include <cstring>
#include <string>

#include "kq_bitmap.h"
#include "kq_mouse.h"
#include "kq_str.h"
#include "kq_stringarray.h"
#include "kq_sys.h"
#include "kq_winbox.h"
#include "kq_winboxdialog.h"
#include "kq_winboxmenu.h"
#include "kq_winboxprint.h"
#include "kq_winboxselect.h"
#include "kq_winboxwindow.h"
#include "kq_zov.h"

namespace {

constexpr int kq_zovdebugger_textsize = 512;
// One byte of each text buffer is kept for the terminating zero, so 512 bytes hold at most 511
// characters.
constexpr int kq_zovdebugger_textmax = kq_zovdebugger_textsize - 1;
constexpr const char *kq_zovdebugger_title = "Zov debugger";
constexpr int kq_zovdebugger_sizex = 318; // client units
constexpr int kq_zovdebugger_sizey = 217;
constexpr const char *kq_zovdebugger_menu = "Debug";
constexpr const char *kq_zovdebugger_changeclass = "Change class";
constexpr const char *kq_zovdebugger_quit = "Quit";
constexpr const char *kq_zovdebugger_box = "Disassembly";
// The answer that lets the script run on. Besides the Run button it is what the Quit entry, a
// closed window, a window that could not be created and the console form give back.
constexpr int kq_zovdebugger_answerrun = -2;
// The scrollers' ranges: the vertical maximum grows with the code seen.
constexpr int kq_zovdebugger_vmax = kq_zov_debuggerrows;
constexpr int kq_zovdebugger_hmax = 204;
constexpr int kq_zovdebugger_page = 8;
// How many rows past the last disassembled one the vertical range reaches, so there is always a
// little further to scroll while code is still being found.
constexpr int kq_zovdebugger_beyond = 8;
constexpr int kq_zovdebugger_buttony = 214;

// Fills the line with spaces up to width, but only when it holds at most upto characters. A longer
// column is left whole and pushes the next ones to the right instead of being cut.
void kq_zovdebugger_pad(std::string &line, size_t upto, size_t width)
{
    if (line.size() <= upto && line.size() < width)
        line.append(width - line.size(), ' ');
}

// The window and what its controls are bound to, for one call.
struct kq_tzovdebuggerview {
    kq_twbwindow *window;
    // The scrollers take their bounds by address, so even the fixed lower bound of 0 needs a
    // variable that lives as long as the window.
    int zero;
    // The vertical scroller is bound to these fields by address; vposition is the instruction
    // index shown in the top row.
    int vmax, vposition, vtarget;
    int hmax, hposition, htarget;
    // Menu codes, compared with the event the window test returns.
    int changecode, quitcode;
};

// The rows of the viewed class; only the running class marks its break.
void kq_zovdebugger_rows(kq_tzovdebuggerview &v, kq_tzov *viewed, kq_tzov *cls, int address)
{
    const kq_twbressource *box = kq_winbox_windowgetressource(v.window, kq_zovdebugger_box);
    const int h = kq_winbox_getfontsizey(kq_zov_debuggerfont);
    char row[kq_zovdebugger_textsize];
    for (int d = 0; d < kq_zov_debuggerrows; d++) {
        const int i = v.vposition + d;
        // A result of 0 from the row widens the scroll range. With vmax at 305, such a row at
        // index 300 raises it to 308; the scroller sees this at once because it is bound to vmax.
        if (kq_zov_debuggerrow(viewed, i, v.hposition, row) == 0 && v.vmax < i + kq_zovdebugger_beyond)
            v.vmax = i + kq_zovdebugger_beyond;
        const int colour =
            i == address && viewed == cls ? kq_zov_debuggercurrentcolour : kq_zov_debuggerlinecolour;
        kq_winbox_windowprint(v.window, row, box->posx + 3, box->posy + d * h + 3, kq_zov_debuggerfont, colour);
    }
}

// Another class to view, or the one viewed when none is chosen.
kq_tzov *kq_zovdebugger_chooseclass(kq_tzov *viewed)
{
    // The list is filled in class index order because the answer is used directly as a class index
    // below; skipping a class here would shift the choice.
    for (int i = 0; i < kq_zov_getnbclass(); i++)
        kq_winbox_addselect(0, kq_zov_getindexedclass(i)->name, 0);
    const int n = kq_winbox_select("Select class", nullptr, nullptr, -1, -1, kq_winbox_selectsort);
    kq_tzov *chosen = n != -1 ? kq_zov_getindexedclass(n) : nullptr;
    return chosen != nullptr ? chosen : viewed;
}

void kq_zovdebugger_registers()
{
    char line[kq_zovdebugger_textsize];
    for (int i = 0; i < ptr_tzovcontainer.nbvariable; i++) {
        kq_zov_debuggerregister(i, line);
        kq_winbox_addselect(0, line, 0);
    }
    kq_winbox_select("View registers", nullptr, nullptr, -1, -1, 0);
}

// The buttons in creation order: each ends the window with its answer or
// opens its view over it.
struct kq_tzovdebuggerbutton {
    const char *name;
    int x;
    // Read only when view is null, so the 0 of Memory, Consol and Registers is never returned and
    // does not clash with the 0 of Trace into.
    int answer;
    void (*view)();
};
constexpr kq_tzovdebuggerbutton kq_zovdebugger_buttons[] = {
    {"Run", 2, kq_zovdebugger_answerrun, nullptr},
    {"Trace into", 21, 0, nullptr},
    {"Trace over", 68, -1, nullptr},
    {"Terminate", 115, -3, nullptr},
    {"Memory", 158, 0, [] { kq_winbox_memoryedit(nullptr); }},
    {"Consol", 189, 0, [] { kq_winbox_consol(-1, -1); }},
    {"Registers", 220, 0, kq_zovdebugger_registers},
};

// Builds the menu, bitmap, window and controls, and fills the view. The controls keep addresses of
// fields of v, so v must not move or go away before the window is killed. Returns false with
// nothing left allocated here when the window cannot be created.
bool kq_zovdebugger_open(kq_tzovdebuggerview &v, int address)
{
    kq_twinboxmenu *menu = kq_winbox_createmenu();
    kq_winbox_addmenu(menu, kq_zovdebugger_menu, kq_zovdebugger_changeclass);
    kq_winbox_addmenu(menu, kq_zovdebugger_menu, kq_winbox_menuseparator);
    kq_winbox_addmenu(menu, kq_zovdebugger_menu, kq_zovdebugger_quit);
    v.changecode = kq_winbox_getmenu(menu, kq_zovdebugger_menu, kq_zovdebugger_changeclass);
    v.quitcode = kq_winbox_getmenu(menu, kq_zovdebugger_menu, kq_zovdebugger_quit);
    kq_tbitmap *b = kq_winbox_windowcreatebitmap(kq_zovdebugger_title, kq_zovdebugger_sizex, kq_zovdebugger_sizey,
                                                 menu, kq_winbox_getcolor1(), kq_winbox_getcolor2(),
                                                 kq_winbox_getcolor3());
    v.window = kq_winbox_windowcreate(kq_zovdebugger_title, b, menu, kq_wbwindow_flagnone, -1, -1);
    if (v.window == nullptr) {
        // Without a window, the bitmap and the menu still belong to this function and are released
        // here; after success it no longer frees them.
        if (b != nullptr)
            kq_bitmap_free(b);
        kq_winbox_freemenu(menu);
        return false;
    }
    kq_twbwindow *w = v.window;
    v.zero = 0;
    v.vmax = kq_zovdebugger_vmax;
    // The view opens kq_zov_debuggerabove rows before the break, so the instructions leading to it
    // are visible too.
    v.vposition = v.vtarget = address - kq_zov_debuggerabove;
    v.hmax = kq_zovdebugger_hmax;
    v.hposition = v.htarget = 0;
    kq_winbox_windowcreatewhiteboxressource(w, kq_zovdebugger_box, "", 2, 11, 300, 186, 0);
    kq_winbox_windowcreatevscrollerressource(w, "Vscroller_disassembly", "", 307, 11, 0, &v.zero, &v.vmax,
                                             kq_zovdebugger_page, &v.vposition, &v.vtarget, 0);
    kq_winbox_windowcreatehscrollerressource(w, "Hscroller_disassembly", "", 2, 202, 0, &v.zero, &v.hmax,
                                             kq_zovdebugger_page, &v.hposition, &v.htarget, 0);
    // The table name serves as both the control's name and its caption, and the event loop tests
    // the button by that same name, so names must stay unique.
    for (const kq_tzovdebuggerbutton &k : kq_zovdebugger_buttons)
        kq_winbox_windowcreatebuttonressource(w, k.name, k.name, nullptr, k.x, kq_zovdebugger_buttony, 0, 0, 0);
    return true;
}

int kq_zovdebugger_close(kq_tzovdebuggerview &v, int answer)
{
    kq_winbox_windowkill(v.window);
    return answer;
}

} // namespace

// Builds the complete line first and then cuts the visible part, starting at column first, so
// horizontal scrolling moves all columns together. Returns the disassembler's result, which the
// window uses to extend its range.
int kq_zov_debuggerrow(kq_tzov *cls, int index, int first, char *row)
{
    char position[kq_zovdebugger_textsize], instruction[kq_zovdebugger_textsize];
    char operands[kq_zovdebugger_textsize], source[kq_zovdebugger_textsize];
    const int result = kq_zov_disassemble(cls, index, position, instruction, operands, source);
    std::string line = position;
    // The position is padded to 11 characters and a space follows, so the instruction starts at
    // column 12. A 5-character instruction then ends at 17, is padded to 21, and the operands
    // start at column 22.
    kq_zovdebugger_pad(line, 10, 11);
    line += std::string(" ") + instruction;
    kq_zovdebugger_pad(line, 20, 21);
    line += std::string(" ") + operands;
    if (source[0] != 0)
        line += std::string(" ;") + source;
    // The core's strings hold 511 characters.
    if (line.size() > kq_zovdebugger_textmax)
        line.resize(kq_zovdebugger_textmax);
    kq_str_middle(row, line.c_str(), first, kq_zov_debuggerwidth);
    return result;
}

// Writes name, type and value of variable i, such as "x=(int)5" for an int x holding 5. An index
// out of range gives an empty line. The caller's buffer must hold 512 bytes, as longer text is cut
// to 511 characters plus the zero.
void kq_zov_debuggerregister(int i, char *line)
{
    line[0] = 0;
    const kq_tzovcontainer &c = ptr_tzovcontainer;
    if (i < 0 || i >= c.nbvariable)
        return;
    const char *name = kq_stringarray_getstring(c.variablenames, i);
    std::string text = name != nullptr ? name : "";
    const kq_tzovvariable &v = c.variables[i];
    char number[kq_zovdebugger_textsize];
    if (v.type == kq_zov_typefloat) {
        kq_str_floattodec(number, v.value.f);
        text += "=(float)";
    } else if (v.type == kq_zov_typelong) {
        // Long values are shown in hexadecimal, unlike the int and float forms, which are decimal.
        kq_str_longtohex(number, v.value.l);
        text += "=(longvoid)";
    } else {
        kq_str_inttodec(number, v.value.i);
        text += "=(int)";
    }
    text += number;
    const size_t n = text.size() < kq_zovdebugger_textmax ? text.size() : kq_zovdebugger_textmax;
    std::memcpy(line, text.data(), n);
    line[n] = 0;
}

int kq_zov_debuggerconsole(kq_tzov *cls, int address)
{
    kq_winbox_printcolorconsol("Breakpoint detected, displaying information:", kq_zov_debuggernoticecolour);
    kq_zov_displaystatus();
    // The listing around the break is printed only in debug mode 2; the status is printed in every
    // mode.
    if (kq_sys_getdebugmode() == 2)
        kq_zov_printlisting(cls, address);
    // In console mode nothing can wait for the programmer: the script runs on.
    return kq_zovdebugger_answerrun;
}

// Each pass draws the window, prints the rows over its box, handles the previous event and the
// buttons, then reads the next event. Every way out after a successful open goes through
// kq_zovdebugger_close, which kills the window while v still exists.
int kq_zov_debuggerwindow(kq_tzov *cls, int address)
{
    kq_winbox_printcolorconsol("Breakpoint detected, calling debugger.", kq_zov_debuggernoticecolour);
    kq_tzovdebuggerview v{};
    if (!kq_zovdebugger_open(v, address))
        return kq_zovdebugger_answerrun;
    kq_tzov *viewed = cls;
    // No event has been read on the first pass, so it starts at -1; the check for a closed window
    // comes only after a real read.
    int event = -1, sx = -1, sy = -1;
    for (;;) {
        kq_winbox_windowdisplay(v.window);
        kq_zovdebugger_rows(v, viewed, cls, address);
        if (event == v.quitcode)
            return kq_zovdebugger_close(v, kq_zovdebugger_answerrun);
        // The rows of this pass are already printed, so the chosen class appears on the next one,
        // at the same scroll position.
        if (event == v.changecode)
            viewed = kq_zovdebugger_chooseclass(viewed);
        for (const kq_tzovdebuggerbutton &k : kq_zovdebugger_buttons) {
            if (kq_winbox_windowtestressource(v.window, k.name) == 0)
                continue;
            // A button without a view ends the loop at once with its answer; after a view the loop
            // goes on and the next pass redraws the window.
            if (k.view == nullptr)
                return kq_zovdebugger_close(v, k.answer);
            k.view();
        }
        kq_mouse_displaydynamic();
        event = kq_winbox_windowtestdynamic(v.window, &sx, &sy);
        if (event == -1)
            return kq_zovdebugger_close(v, kq_zovdebugger_answerrun);
    }
}
