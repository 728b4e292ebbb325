/*
 * Runs the toolkit's ready-made modal dialogs: a question with two answers, editors for an
 * integer, a float, a text and a set of flags, a system information window and a memory viewer.
 * The editors bind their controls to local working copies, loop over display, button tests and a
 * blocking window test, and write the result back after the loop. Because the controls hold
 * pointers to those locals, the window is killed before the function returns. Closing an editor's
 * window keeps the edits just as Ok does. The system window is destroyed and rebuilt around the
 * screen and console dialogs it opens.
 */
#include "kq_winboxdialog.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "kq_bitmap.h"
#include "kq_drawmode.h"
#include "kq_driver.h"
#include "kq_keyboard.h"
#include "kq_lowmem.h"
#include "kq_screen.h"
#include "kq_str.h"
#include "kq_version.h"
#include "kq_winbox.h"
#include "kq_winboxprint.h"
#include "kq_winboxselect.h"
#include "kq_winboxwindow.h"

namespace {

constexpr int kq_wbdialog_linefont = 1;
// The longest text that still leaves room for the final zero in a buffer of kq_winbox_textmax
// bytes.
constexpr int kq_wbdialog_keep = kq_winbox_textmax - 1;

// Lets callers pass a null title or text, which then counts as empty.
const char *kq_wbdialog_text(const char *s)
{
    return s != nullptr ? s : "";
}

// A window of the given client units in the theme's grey; null when it
// cannot be made (not installed among others).
kq_twbwindow *kq_wbdialog_open(const char *title, int sizex, int sizey, int x, int y)
{
    return kq_winbox_windowcreatedialog(kq_wbdialog_text(title), sizex, sizey, x, y);
}

// The blocking test; true when the window was closed.
bool kq_wbdialog_closed(kq_twbwindow *w)
{
    // The test wants somewhere to put two coordinates; the dialogs have no use for them.
    int cx = 0, cy = 0;
    return kq_winbox_windowtest(w, &cx, &cy) == -1;
}

// Controls are found by the name they were created with, so the strings used here and in the
// creators must stay the same.
bool kq_wbdialog_clicked(kq_twbwindow *w, const char *name)
{
    return kq_winbox_windowtestressource(w, name) != 0;
}

// Bounded copies between the callers' 512-byte buffers.
void kq_wbdialog_copy(char *dst, const char *src)
{
    // Longer text is cut and the result always ends in a zero. dst must have room for
    // kq_winbox_textmax bytes and must not overlap src, since memcpy is used.
    const size_t n = strnlen(src, kq_wbdialog_keep);
    std::memcpy(dst, src, n);
    dst[n] = 0;
}

// The console's last lines in a box, each in its own colour.
void kq_wbdialog_consoltail(kq_twbwindow *w, const char *box)
{
    if (ptr_twinbox.consoltext == nullptr)
        return;
    // Moves the first line of the shared console state to the tail as well, and leaves it there
    // after the dialog has closed.
    ptr_twinbox.consolfirstline = kq_winbox_requesttail;
    // box must name a control already created on w, because its position is read at once.
    const kq_twbressource *c = kq_winbox_windowgetressource(w, box);
    const int h = kq_winbox_getfontsizey(kq_wbdialog_linefont);
    char line[kq_winbox_consollinesize + 1];
    for (int i = kq_winbox_requesttail; i < kq_winbox_consolnbline; i++) {
        int colour = 0;
        kq_winbox_getconsolline(i, line, &colour);
        // The tail's first line lands three pixels inside the box, and each following line one
        // font height lower.
        kq_winbox_windowprint(w, line, c->posx + 3, c->posy + 3 + (i - kq_winbox_requesttail) * h, kq_wbdialog_linefont,
                              colour);
    }
}

void kq_wbdialog_okcancel(kq_twbwindow *w, int okx, int cancelx, int y)
{
    // Positions are in units of two pixels. The zero sizes do not matter, since buttons without a
    // picture are sized by their text.
    kq_winbox_windowcreatebuttonressource(w, "Ok", "Ok", nullptr, okx, y, 0, 0, 0);
    kq_winbox_windowcreatebuttonressource(w, "Cancel", "Cancel", nullptr, cancelx, y, 0, 0, 0);
}

template <bool Password> int kq_wbdialog_textmodify(const char *title, char *text, int x, int y)
{
    // Password only chooses which input is created; the rest is shared. text must have room for
    // kq_winbox_textmax bytes, because the copy back may fill that much.
    if (text == nullptr)
        return 0;
    kq_twbwindow *w = kq_wbdialog_open(title, 264, 26, x, y);
    if (w == nullptr)
        return 0;
    // work is bound to the input and changes as the user types, while opening keeps the original
    // for Cancel.
    char opening[kq_winbox_textmax], work[kq_winbox_textmax];
    kq_wbdialog_copy(opening, text);
    kq_wbdialog_copy(work, text);
    if constexpr (Password)
        kq_winbox_windowcreatecharpasswordinputressource(w, "Name", "", 2, 2, 64, work, 0);
    else
        kq_winbox_windowcreatecharinputressource(w, "Name", "", 2, 2, 64, work, 0);
    kq_wbdialog_okcancel(w, 2, 234, 14);
    for (;;) {
        kq_winbox_windowdisplay(w);
        if (kq_wbdialog_clicked(w, "Ok"))
            break;
        // Cancel puts the original text back but leaves the window open; Ok or closing the window
        // ends the loop.
        if (kq_wbdialog_clicked(w, "Cancel")) {
            kq_wbdialog_copy(work, opening);
            kq_winbox_windowdisplay(w);
        }
        if (kq_wbdialog_closed(w))
            break;
    }
    kq_wbdialog_copy(text, work);
    kq_winbox_windowkill(w);
    return 0;
}

// The flag editor's buttons and what each does to the working copy.
struct kq_tflagaction {
    const char *name;
    int x;
    // Takes the current flags and returns the new ones, so a further button needs only another row
    // in the table below.
    int (*apply)(int work);
};
// -1 has all 32 bits set, which turns every flag on.
constexpr kq_tflagaction kq_wbdialog_flagactions[] = {
    {"None", 22, [](int) { return 0; }},
    {"All", 45, [](int) { return -1; }},
    {"Invert", 64, [](int v) { return ~v; }},
};

// ---- the system window ----

constexpr int kq_wbsystem_barlength = 250;
// Fills the inside of the 8 unit boxes: 2 * 8 + 4 = 20 pixels, less two frame pixels above and
// below.
constexpr int kq_wbsystem_barheight = 16;
constexpr int kq_wbsystem_intmax = 2147483647;

// What the window shows, refreshed each pass; the inputs are bound to it.
struct kq_tsystemvalues {
    char version[kq_winbox_textmax];
    char machine[kq_winbox_textmax];
    char screen[kq_winbox_textmax];
    int total, nbheap, blocks, freeblocks, usedblocks, freebytes, usedbytes, largest, maxused, minfree;
    // Kept at full width since no input is bound to it; it serves the bar and the minfree figure.
    int64_t totalmax;
};

// The heap manager's figures are unsigned: kept in int range for the inputs.
int kq_wbsystem_int(int64_t v)
{
    // A figure of 3000000000 shows as 2147483647, and a negative difference shows as 0.
    return static_cast<int>(std::clamp<int64_t>(v, 0, kq_wbsystem_intmax));
}

void kq_wbsystem_refresh(kq_tsystemvalues *v)
{
    // The inputs can write into these fields, but whatever was typed is replaced at the next
    // refresh.
    kq_wbdialog_copy(v->version, kq_wbdialog_text(kq_tolvenar_getname()));
    kq_wbdialog_copy(v->machine, kq_wbdialog_text(kq_driver_getmachinename()));
    // Gives a text such as 640 * 480 * 32.
    const std::string mode = std::to_string(kq_screen_getsizex()) + " * " + std::to_string(kq_screen_getsizey()) +
                             " * " + std::to_string(kq_screen_getbitpixel());
    kq_wbdialog_copy(v->screen, mode.c_str());
    const int64_t total = kq_lowmem_gettotal(), freebytes = kq_lowmem_getfree();
    const int64_t used = kq_lowmem_getnbusedblock(), freeblocks = kq_lowmem_getnbfreeblock();
    // Set before minfree, which is worked out from it at the end.
    v->totalmax = kq_lowmem_gettotalmax();
    v->total = kq_wbsystem_int(total);
    v->nbheap = kq_wbsystem_int(kq_lowmem_getnbheap());
    v->blocks = kq_wbsystem_int(used + freeblocks);
    v->freeblocks = kq_wbsystem_int(freeblocks);
    v->usedblocks = kq_wbsystem_int(used);
    v->freebytes = kq_wbsystem_int(freebytes);
    v->usedbytes = kq_wbsystem_int(total - freebytes);
    v->largest = kq_wbsystem_int(kq_lowmem_getlargest());
    v->maxused = kq_wbsystem_int(kq_lowmem_getmaxused());
    v->minfree = kq_wbsystem_int(v->totalmax - int64_t(kq_lowmem_getmaxused()));
}

// The text inputs, bound to version, machine and screen in this order.
struct kq_tsystemtext {
    const char *name;
    int y;
};
// The rows must keep the order of the texts array in kq_wbsystem_window, since the same index is
// used for both.
constexpr kq_tsystemtext kq_wbsystem_texts[] = {{"Version", 69}, {"System name", 81}, {"Screen mode", 93}};

struct kq_tsystemint {
    const char *name;
    const char *label;
    int x, y, length;
    // A pointer to member, so the table can be constant while the input is bound to the field of
    // whichever values object the window gets.
    int kq_tsystemvalues::*value;
};
// kq_wbsystem_window takes these rows by index range: 0 to 1, 2 to 4, 5 to 6, 7, and 8 to 9.
// Inserting a row shifts the ranges that follow it.
constexpr kq_tsystemint kq_wbsystem_ints[] = {
    {"Total memory", "Total memory", 2, 110, 10, &kq_tsystemvalues::total},
    {"Nbheap", "", 109, 110, 4, &kq_tsystemvalues::nbheap},
    {"Total block", "Total block", 140, 110, 10, &kq_tsystemvalues::blocks},
    {"Free block", "Free block", 2, 122, 10, &kq_tsystemvalues::freeblocks},
    {"Allocated block", "Allocated block", 140, 122, 10, &kq_tsystemvalues::usedblocks},
    {"Free memory", "Free memory", 2, 139, 10, &kq_tsystemvalues::freebytes},
    {"Allocated memory", "Allocated memory", 140, 139, 10, &kq_tsystemvalues::usedbytes},
    {"Largest block", "Largest block", 2, 164, 10, &kq_tsystemvalues::largest},
    {"Max used memory", "Max used memory", 2, 189, 10, &kq_tsystemvalues::maxused},
    {"Min free memory", "Min free memory", 140, 189, 10, &kq_tsystemvalues::minfree},
};

// v must stay in place for as long as the window exists, because its inputs point into it.
kq_twbwindow *kq_wbsystem_window(kq_tsystemvalues *v)
{
    kq_twbwindow *w = kq_wbdialog_open("Tolvenar Kq", 256, 231, -1, -1);
    if (w == nullptr)
        return nullptr;
    char *texts[] = {v->version, v->machine, v->screen};
    kq_winbox_windowcreateinvisiblebuttonressource(w, "Tolvenar", "", ptr_twinbox.logo, 1, 1, 256, 62, 0);
    kq_winbox_windowcreatelineressource(w, "line00", "", 2, 64, 254, 0);
    for (int i = 0; i < 3; i++)
        kq_winbox_windowcreatecharinputressource(w, kq_wbsystem_texts[i].name, kq_wbsystem_texts[i].name, 2,
                                                 kq_wbsystem_texts[i].y, 48, texts[i], 0);
    kq_winbox_windowcreatelineressource(w, "line01", "", 2, 105, 254, 0);
    // Creates rows from up to but not including to, so the lines, boxes and the Heap text can be
    // placed between groups of figures.
    auto ints = [&](int from, int to) {
        for (int i = from; i < to; i++) {
            const kq_tsystemint &c = kq_wbsystem_ints[i];
            kq_winbox_windowcreateintinputressource(w, c.name, c.label, c.x, c.y, c.length, 0, kq_wbsystem_intmax,
                                                    &(v->*c.value), 0);
        }
    };
    ints(0, 2);
    kq_winbox_windowcreatetextressource(w, "Heap", "Heap", 112, 122, 0);
    ints(2, 5);
    kq_winbox_windowcreatelineressource(w, "line02", "", 2, 134, 254, 0);
    ints(5, 7);
    // The names of the three boxes leave out the spaces, which sets them apart from inputs such as
    // "Free memory" when kq_wbsystem_bar looks them up.
    kq_winbox_windowcreateboxressource(w, "Freememory", "", 2, 151, 250, 8, 0);
    ints(7, 8);
    kq_winbox_windowcreateboxressource(w, "Largestblock", "", 2, 176, 250, 8, 0);
    ints(8, 10);
    kq_winbox_windowcreateboxressource(w, "Maxusedmemory", "", 2, 201, 250, 8, 0);
    kq_winbox_windowcreatelineressource(w, "line03", "", 2, 214, 254, 0);
    kq_winbox_windowcreatebuttonressource(w, "Ok", "  Ok  ", nullptr, 2, 219, 0, 0, 'O');
    kq_winbox_windowcreatebuttonressource(w, "Screen", "Screen", nullptr, 115, 219, 0, 0, 'S');
    kq_winbox_windowcreatebuttonressource(w, "Consol", "Consol", nullptr, 226, 219, 0, 0, 'C');
    return w;
}

// Columns 0, 1 and 2 of the progress-bar skin: its left end, body and right end.
void kq_wbsystem_bar(kq_twbwindow *w, const char *box, int width)
{
    const kq_twbressource *b = kq_winbox_windowgetressource(w, box);
    if (b == nullptr)
        return;
    // Two pixels in, past the frame of the box.
    const int x = b->posx + 2, y = b->posy + 2;
    auto column = [&](int at, int c) {
        kq_winbox_windowdrawbitmapblock(w, at, y, c, 0, 1, kq_wbsystem_barheight, ptr_twinbox.progressbar,
                                        kq_drawmode_copy, 255, 255, 255, 255);
    };
    if (width > 0)
        column(x, 0);
    // The body leaves out both ends. Width 5 draws the left end at x, the body at x + 1 to x + 3
    // and the right end at x + 4; width 1 draws the left end only, and width 0 nothing.
    for (int i = 1; i <= width - 2; i++)
        column(x + i, 1);
    if (width > 1)
        column(x + width - 1, 2);
}

// ---- the memory viewer ----

constexpr int kq_wbmemory_font = 1;
constexpr int kq_wbmemory_stripe = 240;

// The part of the checked bytes the memory manager reports, kept inside
// the heap that holds the address: the report clips by the heap's size,
// not by where the address lies in it.
void kq_wbmemory_readable(const void *address, int *from, int *to)
{
    // Asks about kq_winbox_memorychecked bytes from the address; the manager then changes offset
    // and length to what it reports.
    int offset = 0, length = kq_winbox_memorychecked;
    kq_lowmem_getvalidaddress(const_cast<void *>(address), &offset, &length);
    int64_t end = int64_t(offset) + length;
    const auto a = reinterpret_cast<uintptr_t>(address);
    for (int n = 0; n < kq_lowmem_getnbheap(); n++) {
        kq_tlowmemheap *heap = nullptr;
        int size = 0;
        kq_lowmem_getheap(n, &heap, &size);
        const auto s = reinterpret_cast<uintptr_t>(heap);
        // Limits the end to what is left of the heap: an address 4000 bytes into a heap of 4096
        // leaves 96. The size is read as unsigned so that a heap of 2 GB or more does not turn
        // negative. An address in no heap keeps the manager's figures.
        if (heap != nullptr && a >= s && a < s + static_cast<uint32_t>(size))
            end = std::min<int64_t>(end, int64_t(s + static_cast<uint32_t>(size) - a));
    }
    *from = offset;
    *to = static_cast<int>(std::max<int64_t>(end, offset));
}

// hex and text each need 2 * kq_winbox_memorygroupsize + 1 characters. Both give a byte two
// columns, so a character stands under its hex pair: 0x41 is written as "41" and "A ".
void kq_wbmemory_group(const void *address, int from, int to, int group, char *hex, char *text)
{
    static constexpr char digits[] = "0123456789abcdef";
    const auto *bytes = static_cast<const uint8_t *>(address);
    for (int i = 0; i < kq_winbox_memorygroupsize; i++) {
        const int k = group * kq_winbox_memorygroupsize + i;
        // The range takes in from but not to. Bytes outside it are never read and show as question
        // marks in both lines.
        const bool readable = k >= from && k < to;
        // Headers and free blocks are the heap's own: read them raw.
        uint8_t c = 0;
        if (readable)
            kq_lowmem_copyraw(&c, bytes + k, 1);
        // The high four bits come first, then the low four.
        hex[2 * i] = readable ? digits[c >> 4] : '?';
        hex[2 * i + 1] = readable ? digits[c & 15] : '?';
        // A zero byte would end the line: it shows as the other control codes do.
        text[2 * i] = !readable ? '?' : c != 0 ? static_cast<char>(c) : '.';
        text[2 * i + 1] = ' ';
    }
    hex[2 * kq_winbox_memorygroupsize] = 0;
    text[2 * kq_winbox_memorygroupsize] = 0;
}

} // namespace

kq_twbwindow *kq_winbox_windowcreatedialog(const char *title, int sizex, int sizey, int x, int y)
{
    kq_tbitmap *b = kq_winbox_windowcreatebitmap(title, sizex, sizey, nullptr, kq_winbox_getcolor1(),
                                                 kq_winbox_getcolor2(), kq_winbox_getcolor3());
    kq_twbwindow *w = kq_winbox_windowcreate(title, b, nullptr, kq_wbwindow_flagnone, x, y);
    // The bitmap is released here only if no window was made to take it.
    if (w == nullptr && b != nullptr)
        kq_bitmap_free(b);
    return w;
}

int kq_winbox_request(const char *text, int x, int y)
{
    text = kq_wbdialog_text(text);
    // Without a graphical screen nobody can press a button, so the request is answered Ok at once
    // and both lines go to the console.
    if (kq_driver_isconsolemode() != 0) {
        kq_winbox_printconsol(text);
        kq_winbox_printconsol("Ok.");
        return kq_winbox_requestok;
    }
    kq_winbox_printconsol("");
    // The question itself goes through the console: the dialog shows it as part of the console
    // tail, so it must be printed before the loop.
    kq_winbox_printconsol(text);
    kq_twbwindow *w = kq_wbdialog_open("Request", 286, 72, x, y);
    // When no window can be made, the answer is Cancel.
    if (w == nullptr)
        return kq_winbox_requestcancel;
    kq_winbox_windowcreatewhiteboxressource(w, "Consol", "", 2, 2, 280, 48, 0);
    kq_winbox_windowcreatebuttonressource(w, "Cancel", "Cancel", nullptr, 256, 60, 0, 0, 0);
    kq_winbox_windowcreatelineressource(w, "Line", "", 2, 55, 284, 0);
    kq_winbox_windowcreatebuttonressource(w, "Ok", "Ok", nullptr, 2, 60, 0, 0, 0);
    int result = kq_winbox_requestok;
    for (;;) {
        kq_winbox_windowdisplay(w);
        // Printed again after each display, so the text lands on top of the freshly shown window.
        kq_wbdialog_consoltail(w, "Consol");
        if (kq_wbdialog_clicked(w, "Ok")) {
            kq_winbox_printconsol("Ok.");
            break;
        }
        if (kq_wbdialog_clicked(w, "Cancel")) {
            kq_winbox_printconsol("Cancel.");
            result = kq_winbox_requestcancel;
            break;
        }
        // Only the two buttons answer: a closed window asks again.
        kq_wbdialog_closed(w);
    }
    kq_winbox_windowkill(w);
    return result;
}

int kq_winbox_modify(const char *title, int *value, int min, int max, int x, int y)
{
    if (value == nullptr)
        return 0;
    kq_twbwindow *w = kq_wbdialog_open(title, 136, 26, x, y);
    if (w == nullptr)
        return 0;
    // The input edits work, and the caller's variable is written only once, after the loop.
    int work = *value;
    kq_winbox_windowcreateintinputressource(w, "Value", "", 2, 2, 32, min, max, &work, 0);
    kq_wbdialog_okcancel(w, 3, 106, 14);
    for (;;) {
        if (kq_wbdialog_clicked(w, "Ok"))
            break;
        // Unlike in the text and flag editors, Cancel also ends the dialog here, with the caller's
        // value restored.
        if (kq_wbdialog_clicked(w, "Cancel")) {
            work = *value;
            break;
        }
        kq_winbox_windowdisplay(w);
        if (kq_wbdialog_closed(w))
            break;
    }
    *value = work;
    kq_winbox_windowkill(w);
    return 0;
}

int kq_winbox_floatmodify(const char *title, float *value, float min, float max, int x, int y)
{
    if (value == nullptr)
        return 0;
    kq_twbwindow *w = kq_wbdialog_open(title, 136, 26, x, y);
    if (w == nullptr)
        return 0;
    const float opening = *value;
    float work = opening;
    char shown[kq_winbox_textmax];
    kq_str_floattodec(shown, work);
    kq_winbox_windowcreatecharinputressource(w, "Value", "", 2, 1, 32, shown, 0);
    kq_wbdialog_okcancel(w, 3, 106, 14);
    for (;;) {
        // The input holds text, so its content is parsed, limited and written back when it reports
        // a change. With limits 0 and 1, a typed 3.5 becomes 1. This comes before the Ok test so
        // that the last entry is already in work when Ok ends the loop.
        if (kq_wbdialog_clicked(w, "Value")) {
            work = kq_str_dectofloat(shown);
            if (work > max)
                work = max;
            // Tested after max, so min wins if the limits are given the wrong way round.
            if (work < min)
                work = min;
            kq_str_floattodec(shown, work);
        }
        if (kq_wbdialog_clicked(w, "Ok"))
            break;
        if (kq_wbdialog_clicked(w, "Cancel")) {
            work = opening;
            break;
        }
        kq_winbox_windowdisplay(w);
        if (kq_wbdialog_closed(w))
            break;
    }
    *value = work;
    kq_winbox_windowkill(w);
    return 0;
}

int kq_winbox_stringmodify(const char *title, char *text, int x, int y)
{
    return kq_wbdialog_textmodify<false>(title, text, x, y);
}

int kq_winbox_passwordmodify(const char *title, char *text, int x, int y)
{
    return kq_wbdialog_textmodify<true>(title, text, x, y);
}

int kq_winbox_idmodify(const char *title, int *flags, int x, int y)
{
    if (flags == nullptr)
        return 0;
    kq_twbwindow *w = kq_wbdialog_open(title, 130, 101, x, y);
    if (w == nullptr)
        return 0;
    int work = *flags;
    for (int n = 0; n < 32; n++) {
        // Two-digit names from 00 to 31, used both as the label and as the name the control is
        // found by.
        const char name[3] = {static_cast<char>('0' + n / 10), static_cast<char>('0' + n % 10), 0};
        // Four columns of eight rows: n = 13 is column 1, row 3, so x = 34 and y = 32, and its
        // mask is bit 13. The shift is unsigned because bit 31 does not fit in a signed 1.
        kq_winbox_windowcreatecheckboxressource(w, name, name, 2 + 32 * (n % 4), 2 + 10 * (n / 4),
                                                static_cast<int>(1u << n), 0, &work, 0);
    }
    kq_winbox_windowcreatelineressource(w, "Name", "", 2, 83, 128, 0);
    kq_winbox_windowcreatebuttonressource(w, "Ok", "Ok", nullptr, 1, 89, 0, 0, 0);
    for (const kq_tflagaction &a : kq_wbdialog_flagactions)
        kq_winbox_windowcreatebuttonressource(w, a.name, a.name, nullptr, a.x, 89, 0, 0, 0);
    kq_winbox_windowcreatebuttonressource(w, "Cancel", "Cancel", nullptr, 100, 89, 0, 0, 0);
    for (;;) {
        kq_winbox_windowdisplay(w);
        if (kq_wbdialog_clicked(w, "Ok"))
            break;
        // Puts back the caller's flags, which are untouched until the loop ends, and keeps the
        // window open.
        if (kq_wbdialog_clicked(w, "Cancel")) {
            work = *flags;
            kq_winbox_windowdisplay(w);
        }
        for (const kq_tflagaction &a : kq_wbdialog_flagactions)
            if (kq_wbdialog_clicked(w, a.name)) {
                work = a.apply(work);
                kq_winbox_windowdisplay(w);
            }
        if (kq_wbdialog_closed(w))
            break;
    }
    *flags = work;
    kq_winbox_windowkill(w);
    return 0;
}

int kq_winbox_systembarwidth(int64_t part, int64_t whole)
{
    // An empty whole gives no bar and avoids a division by zero.
    if (whole <= 0)
        return 0;
    const float share = float(kq_wbsystem_barlength) * float(part) / float(whole);
    const int t = static_cast<int>(std::clamp(share, 0.0f, float(kq_wbsystem_barlength)));
    // The bar shows what part leaves over, in steps of two pixels. part = 0 gives 500, the full
    // inside of the box; a quarter gives 62.5, cut to 62, and so 2 * 188 = 376; part = whole gives
    // 0.
    return 2 * (kq_wbsystem_barlength - t);
}

int kq_winbox_system()
{
    enum { stay, end, screen, consol } next = stay;
    // Declared outside the loop so that the values outlive each window bound to them.
    kq_tsystemvalues v{};
    while (next != end) {
        kq_wbsystem_refresh(&v);
        kq_twbwindow *w = kq_wbsystem_window(&v);
        if (w == nullptr)
            return 0;
        for (next = stay; next == stay;) {
            kq_wbsystem_refresh(&v);
            kq_winbox_windowdisplay(w);
            // Taken afresh and not from v.total, which is cut to the int range.
            const int64_t total = kq_lowmem_gettotal();
            // Passes the used bytes so that the bar, which shows the remainder, stands for the
            // free ones. The largest block is handled the same way below.
            kq_wbsystem_bar(w, "Freememory", kq_winbox_systembarwidth(total - int64_t(kq_lowmem_getfree()), total));
            kq_wbsystem_bar(w, "Largestblock",
                            kq_winbox_systembarwidth(total - int64_t(kq_lowmem_getlargest()), total));
            kq_wbsystem_bar(w, "Maxusedmemory", kq_winbox_systembarwidth(kq_lowmem_getmaxused(), v.totalmax));
            if (kq_wbdialog_clicked(w, "Ok"))
                next = end;
            else if (kq_wbdialog_clicked(w, "Screen"))
                next = screen;
            else if (kq_wbdialog_clicked(w, "Consol"))
                next = consol;
            else if (kq_wbdialog_closed(w))
                next = end;
        }
        // The window goes before another dialog or a mode change; the outer loop then builds a new
        // one with fresh values.
        kq_winbox_windowkill(w);
        if (next == screen) {
            const int mode = kq_winbox_screenselect(-1, -1);
            // Only a mode that was really chosen is set; a negative result leaves the screen as it
            // is.
            if (mode >= 0)
                kq_screen_setmode(0, 0, 0, mode, nullptr);
        } else if (next == consol) {
            kq_winbox_consol(-1, -1);
        }
    }
    return 0;
}

int kq_winbox_memoryedit(void *address)
{
    kq_twbwindow *w = kq_wbdialog_open("Memory editor", 298, 187, -1, -1);
    if (w == nullptr)
        return 0;
    int zero = 0, position = 0, target = 0;
    char typed[kq_winbox_textmax];
    kq_str_longtohex(typed, reinterpret_cast<long>(address));
    kq_winbox_windowcreatewhiteboxressource(w, "Memory", "", 1, 15, 280, 168, 0);
    kq_winbox_windowcreatevscrollerressource(w, "Scroller", "", 286, 14, 22, &zero, &zero, 1, &position, &target, 0);
    kq_winbox_windowcreatecharinputressource(w, "Address", "Address", 1, 2, 32, typed, 0);
    // Fetched after the last creator, because each new control may move the array this points
    // into.
    const kq_twbressource *box = kq_winbox_windowgetressource(w, "Memory");
    const int cw = kq_winbox_getfontsizex(kq_wbmemory_font), h = kq_winbox_getfontsizey(kq_wbmemory_font);
    // Every second byte column on a light background.
    for (int i = 1; i < kq_winbox_memorygroupsize; i += 2)
        kq_bitmap_drawbox(kq_winbox_windowgetbitmap(w), box->posx + 2 + 2 * cw * i, box->posy + 3, 2 * cw,
                          box->sizey - 6, 255, kq_wbmemory_stripe, kq_wbmemory_stripe, kq_wbmemory_stripe,
                          kq_drawmode_copy, 255, 255, 255, 255);
    char hex[2 * kq_winbox_memorygroupsize + 1], text[2 * kq_winbox_memorygroupsize + 1];
    for (;;) {
        kq_keyboard_inkey();
        if (kq_wbdialog_clicked(w, "Address")) {
            address = reinterpret_cast<void *>(kq_str_dectolong(typed));
            kq_str_longtohex(typed, reinterpret_cast<long>(address));
        }
        kq_winbox_windowdisplay(w);
        int from = 0, to = 0;
        // Worked out again in each pass, as the address may have been edited and the heaps may
        // have changed meanwhile.
        kq_wbmemory_readable(address, &from, &to);
        for (int g = 0; g < kq_winbox_memorygroups; g++) {
            kq_wbmemory_group(address, from, to, g, hex, text);
            // Each group takes two text rows, hex on row 2 * g and characters on row 2 * g + 1.
            kq_winbox_windowprint(w, hex, box->posx + 3, box->posy + 3 + 2 * g * h, kq_wbmemory_font,
                                  ptr_twinbox.color[0].value);
            kq_winbox_windowprint(w, text, box->posx + 3, box->posy + 3 + (2 * g + 1) * h, kq_wbmemory_font,
                                  ptr_twinbox.color[0].value);
        }
        if (kq_wbdialog_closed(w))
            break;
    }
    kq_winbox_windowkill(w);
    return 0;
}

void kq_winbox_memorygroup(const void *address, int group, char *hex, char *text)
{
    // Works out the readable range for this one group, whereas the viewer does so once for all its
    // groups. hex and text have the same size rule as in kq_wbmemory_group.
    int from = 0, to = 0;
    kq_wbmemory_readable(address, &from, &to);
    kq_wbmemory_group(address, from, to, group, hex, text);
}
