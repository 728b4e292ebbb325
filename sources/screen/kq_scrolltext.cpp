// The scrolling credits: the line list, its fonts and the per-frame roll.
#include "kq_scrolltext.h"

#include "kq_driver.h"
#include "kq_font.h"
#include "kq_mem.h"
#include "kq_str.h"
#include "kq_sys.h"
#include "kq_xarray.h"

// Null while not installed. The functions below test it before touching any state.
kq_tscrolltext *ptr_tscrolltext = nullptr;

namespace {

constexpr const char *kq_scrolltext_sourcename = "kq_scrolltext";
constexpr float kq_scrolltext_defaultwidth = 256.0f;
constexpr int kq_scrolltext_defaulttype = 1;
constexpr int kq_scrolltext_fullfactor = 255;
constexpr int kq_scrolltext_centred = 1;

// A zeroed line of that kind, or null while not installed.
kq_tscrolltextline *appendline(int kind)
{
    if (ptr_tscrolltext == nullptr)
        return nullptr;
    auto *line = static_cast<kq_tscrolltextline *>(kq_xarray_insertcellend(ptr_tscrolltext->lines));
    // The line joins the list before its text is set, so it takes up a row in the roll whatever
    // text follows.
    if (line != nullptr)
        line->kind = kind;
    return line;
}

void insertstr(int kind, const char *text)
{
    if (kq_tscrolltextline *line = appendline(kind))
        kq_str_convertunicode(line->text, text);
}

void insertunicode(int kind, const uint16_t *text)
{
    if (kq_tscrolltextline *line = appendline(kind))
        kq_unicode_copy(line->text, text);
}

void setstate(int bit, bool on)
{
    if (ptr_tscrolltext == nullptr)
        return;
    if (on)
        ptr_tscrolltext->state |= bit;
    else
        ptr_tscrolltext->state &= ~bit;
}

// Gives 1 or 0 and not the bit itself: the looped bit has the value 2, yet a query returns 1.
int hasstate(int bit)
{
    return ptr_tscrolltext != nullptr && (ptr_tscrolltext->state & bit) != 0 ? 1 : 0;
}

} // namespace

void kq_scrolltext_install()
{
    // Further installs only count; the lines, fonts and position already set are kept.
    if (ptr_tscrolltext != nullptr) {
        ptr_tscrolltext->installcount++;
        return;
    }
    // Starts zeroed, so the count, the elapsed time, the fonts and the viewport's origin need no
    // assignment. With the default width the centre is 0 + 256 * 0.5 = 128.
    auto *s = static_cast<kq_tscrolltext *>(
        kq_mem_clearallocdebug(static_cast<int>(sizeof(kq_tscrolltext)), kq_scrolltext_sourcename, __LINE__));
    s->viewportw = kq_scrolltext_defaultwidth;
    s->viewporth = kq_scrolltext_height;
    s->centrex = s->viewportx + s->viewportw * 0.5f;
    s->type = kq_scrolltext_defaulttype;
    s->state = kq_scrolltext_stateenabled;
    s->lines = kq_xarray_newarray(static_cast<int>(sizeof(kq_tscrolltextline)));
    ptr_tscrolltext = s;
}

void kq_scrolltext_uninstall()
{
    if (ptr_tscrolltext == nullptr) {
        kq_sys_interrupt("kq_scrolltext::uninstall() error: kq_scrolltext::install() missing.",
                         kq_scrolltext_sourcename, __LINE__);
        return;
    }
    // The count starts at 0, so the last uninstall is the one that takes it to -1. After three
    // installs it is 2, and the uninstalls bring it to 1, 0 and then -1, which frees.
    if (--ptr_tscrolltext->installcount >= 0)
        return;
    kq_xarray_free(ptr_tscrolltext->lines);
    kq_mem_deallocdebug(ptr_tscrolltext, kq_scrolltext_sourcename, __LINE__);
    // Back to null, so later calls do nothing and a new install starts from a fresh record.
    ptr_tscrolltext = nullptr;
}

void kq_scrolltext_setfont(kq_tfont *titlefont, kq_tfont *textfont)
{
    if (ptr_tscrolltext == nullptr)
        return;
    // The pointers are only stored, so the fonts must stay valid for as long as display runs.
    ptr_tscrolltext->titlefont = titlefont;
    ptr_tscrolltext->textfont = textfont;
}

void kq_scrolltext_setviewport(float x, float y, float w, float h)
{
    if (ptr_tscrolltext == nullptr)
        return;
    ptr_tscrolltext->viewportx = x;
    ptr_tscrolltext->viewporty = y;
    ptr_tscrolltext->viewportw = w;
    ptr_tscrolltext->viewporth = h;
    // Kept in step with x and w here because display reads only centrex: x = 20 and w = 100 give
    // 70.
    ptr_tscrolltext->centrex = x + w * 0.5f;
}

void kq_scrolltext_settype(int type)
{
    if (ptr_tscrolltext != nullptr)
        ptr_tscrolltext->type = type;
}

void kq_scrolltext_inserttitlestr(const char *text) { insertstr(kq_scrolltext_kindtitle, text); }
void kq_scrolltext_inserttextstr(const char *text) { insertstr(kq_scrolltext_kindtext, text); }
void kq_scrolltext_inserttitleunicode(const uint16_t *text) { insertunicode(kq_scrolltext_kindtitle, text); }
void kq_scrolltext_inserttextunicode(const uint16_t *text) { insertunicode(kq_scrolltext_kindtext, text); }

namespace {

// Kept outside the record, so it may be set before the install and outlasts an uninstall.
uint16_t *(*kq_scrolltext_localizer)(int index) = nullptr;

const uint16_t *localized(int id)
{
    // Null without a localizer; insertunicode still appends a line for it.
    return kq_scrolltext_localizer != nullptr ? kq_scrolltext_localizer(id) : nullptr;
}

} // namespace

void kq_scrolltext_setlocalizer(uint16_t *(*getunicode)(int index))
{
    kq_scrolltext_localizer = getunicode;
}

void kq_scrolltext_inserttitlelocaleid(int id)
{
    insertunicode(kq_scrolltext_kindtitle, localized(id));
}

void kq_scrolltext_inserttextlocaleid(int id)
{
    insertunicode(kq_scrolltext_kindtext, localized(id));
}

void kq_scrolltext_enable() { setstate(kq_scrolltext_stateenabled, true); }
// Display returns before it advances the time, so this pauses the roll and enabling it again goes
// on from the same place.
void kq_scrolltext_disable() { setstate(kq_scrolltext_stateenabled, false); }
int kq_scrolltext_isenabled() { return hasstate(kq_scrolltext_stateenabled); }
int kq_scrolltext_haslooped() { return hasstate(kq_scrolltext_statelooped); }

void kq_scrolltext_restart()
{
    if (ptr_tscrolltext == nullptr)
        return;
    // Rewinds only the time. The lines stay, and a disabled roll stays disabled.
    ptr_tscrolltext->elapsed = 0;
    setstate(kq_scrolltext_statelooped, false);
}

void kq_scrolltext_display()
{
    kq_tscrolltext *s = ptr_tscrolltext;
    if (s == nullptr || (s->state & kq_scrolltext_stateenabled) == 0)
        return;
    kq_font_setdepth(kq_driver_getznearlimit());
    // Every line, title or text, takes twice the title font's cell height.
    const float step = 2.0f * kq_font_getscreensizey(s->titlefont);
    // Top of the first line: 256 at 0 ms, 156 after 6400 ms, 0 after 16384 ms. It is worked out
    // afresh from the elapsed time each frame, so rounding does not build up.
    float y = kq_scrolltext_height - static_cast<float>(s->elapsed) * kq_scrolltext_speed;
    const int n = kq_xarray_getnbcell(s->lines);
    for (int i = 0; i < n; i++) {
        auto *line = static_cast<kq_tscrolltextline *>(kq_xarray_getcell(s->lines, i, 0));
        // A line is still printed until its top is a whole step above the screen, so it slides out
        // and does not vanish when its top reaches the edge.
        if (y >= -step && y <= kq_scrolltext_height) {
            kq_tfont *font = line->kind == kq_scrolltext_kindtitle ? s->titlefont : s->textfont;
            kq_font_unicodeprintwrap(font, line->text, s->centrex, y, kq_scrolltext_fullfactor,
                                     kq_scrolltext_fullfactor, kq_scrolltext_fullfactor, kq_scrolltext_fullfactor,
                                     0, kq_scrolltext_centred);
        }
        // Advances for lines that were not printed too, since y must end one step below the last
        // line for the loop test.
        y = y + step;
    }
    // Wraps rather than overflows for a text that never leaves the top.
    s->elapsed = static_cast<int32_t>(static_cast<uint32_t>(s->elapsed) + static_cast<uint32_t>(kq_sys_gettimer()));
    // y now lies below the last line: once it has left the top the next
    // frame starts again from the bottom.
    if (y > 0.0f) {
        // Reached on the frame after a restart, when y is positive again, so the bit lasts for one
        // display interval.
        s->state &= ~kq_scrolltext_statelooped;
    } else {
        // Drops the time just added, so the roll begins exactly at the bottom. Ten lines with a
        // step of 32 get here once 256 + 320 = 576 units have passed, at 576 * 64 = 36864 ms.
        s->elapsed = 0;
        s->state |= kq_scrolltext_statelooped;
    }
}
