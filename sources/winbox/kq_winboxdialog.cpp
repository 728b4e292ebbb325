#include "kq_winboxdialog.h"

#include <cstring>

#include "kq_bitmap.h"
#include "kq_driver.h"
#include "kq_str.h"
#include "kq_winbox.h"
#include "kq_winboxprint.h"
#include "kq_winboxwindow.h"

namespace {

constexpr int kq_wbdialog_linefont = 1;
constexpr int kq_wbdialog_keep = kq_winbox_textmax - 1;

const char *kq_wbdialog_text(const char *s)
{
    return s != nullptr ? s : "";
}

// A window of the given client units in the theme's grey; null when it
// cannot be made (not installed among others).
kq_twbwindow *kq_wbdialog_open(const char *title, int sizex, int sizey, int x, int y)
{
    title = kq_wbdialog_text(title);
    kq_tbitmap *b = kq_winbox_windowcreatebitmap(title, sizex, sizey, nullptr, kq_winbox_getcolor1(),
                                                 kq_winbox_getcolor2(), kq_winbox_getcolor3());
    kq_twbwindow *w = kq_winbox_windowcreate(title, b, nullptr, kq_wbwindow_flagnone, x, y);
    if (w == nullptr && b != nullptr)
        kq_bitmap_free(b);
    return w;
}

// The blocking test; true when the window was closed.
bool kq_wbdialog_closed(kq_twbwindow *w)
{
    int cx = 0, cy = 0;
    return kq_winbox_windowtest(w, &cx, &cy) == -1;
}

bool kq_wbdialog_clicked(kq_twbwindow *w, const char *name)
{
    return kq_winbox_windowtestressource(w, name) != 0;
}

// Bounded copies between the callers' 512-byte buffers.
void kq_wbdialog_copy(char *dst, const char *src)
{
    const size_t n = strnlen(src, kq_wbdialog_keep);
    std::memcpy(dst, src, n);
    dst[n] = 0;
}

// The console's last lines in a box, each in its own colour.
void kq_wbdialog_consoltail(kq_twbwindow *w, const char *box)
{
    if (ptr_twinbox.consoltext == nullptr)
        return;
    ptr_twinbox.consolfirstline = kq_winbox_requesttail;
    const kq_twbressource *c = kq_winbox_windowgetressource(w, box);
    const int h = kq_winbox_getfontsizey(kq_wbdialog_linefont);
    char line[kq_winbox_consollinesize + 1];
    for (int i = kq_winbox_requesttail; i < kq_winbox_consolnbline; i++) {
        int colour = 0;
        kq_winbox_getconsolline(i, line, &colour);
        kq_winbox_windowprint(w, line, c->posx + 3, c->posy + 3 + (i - kq_winbox_requesttail) * h, kq_wbdialog_linefont,
                              colour);
    }
}

void kq_wbdialog_okcancel(kq_twbwindow *w, int okx, int cancelx, int y)
{
    kq_winbox_windowcreatebuttonressource(w, "Ok", "Ok", nullptr, okx, y, 0, 0, 0);
    kq_winbox_windowcreatebuttonressource(w, "Cancel", "Cancel", nullptr, cancelx, y, 0, 0, 0);
}

template <bool Password> int kq_wbdialog_textmodify(const char *title, char *text, int x, int y)
{
    if (text == nullptr)
        return 0;
    kq_twbwindow *w = kq_wbdialog_open(title, 264, 26, x, y);
    if (w == nullptr)
        return 0;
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
    int (*apply)(int work);
};
constexpr kq_tflagaction kq_wbdialog_flagactions[] = {
    {"None", 22, [](int) { return 0; }},
    {"All", 45, [](int) { return -1; }},
    {"Invert", 64, [](int v) { return ~v; }},
};

} // namespace

int kq_winbox_request(const char *text, int x, int y)
{
    text = kq_wbdialog_text(text);
    if (kq_driver_isconsolemode() != 0) {
        kq_winbox_printconsol(text);
        kq_winbox_printconsol("Ok.");
        return kq_winbox_requestok;
    }
    kq_winbox_printconsol("");
    kq_winbox_printconsol(text);
    kq_twbwindow *w = kq_wbdialog_open("Request", 286, 72, x, y);
    if (w == nullptr)
        return kq_winbox_requestcancel;
    kq_winbox_windowcreatewhiteboxressource(w, "Consol", "", 2, 2, 280, 48, 0);
    kq_winbox_windowcreatebuttonressource(w, "Cancel", "Cancel", nullptr, 256, 60, 0, 0, 0);
    kq_winbox_windowcreatelineressource(w, "Line", "", 2, 55, 284, 0);
    kq_winbox_windowcreatebuttonressource(w, "Ok", "Ok", nullptr, 2, 60, 0, 0, 0);
    int result = kq_winbox_requestok;
    for (;;) {
        kq_winbox_windowdisplay(w);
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
    int work = *value;
    kq_winbox_windowcreateintinputressource(w, "Value", "", 2, 2, 32, min, max, &work, 0);
    kq_wbdialog_okcancel(w, 3, 106, 14);
    for (;;) {
        if (kq_wbdialog_clicked(w, "Ok"))
            break;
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
        if (kq_wbdialog_clicked(w, "Value")) {
            work = kq_str_dectofloat(shown);
            if (work > max)
                work = max;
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
        const char name[3] = {static_cast<char>('0' + n / 10), static_cast<char>('0' + n % 10), 0};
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
