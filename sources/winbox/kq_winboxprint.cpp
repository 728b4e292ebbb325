// Text in the toolkit's fonts, one block blit per character, with the
// script source colouring, and the line editors built on it.
#include "kq_winboxprint.h"

#include <climits>
#include <cstdint>
#include <cstring>

#include "kq_bitmap.h"
#include "kq_drawmode.h"
#include "kq_keyboard.h"
#include "kq_mouse.h"
#include "kq_screen.h"
#include "kq_winbox.h"

namespace {

constexpr int kq_winboxprint_full = 255;
constexpr int kq_winboxprint_star = '*';
constexpr int kq_winboxprint_control = '.';
constexpr int kq_winboxprint_lastprintable = 127;
// Characters kept, and the length a text is cut to before a character goes in.
constexpr int kq_winboxprint_keep = kq_winbox_inputsize - 1;
constexpr int kq_winboxprint_cut = kq_winbox_inputsize - 2;
// The cursor shows while the frame counter is at most 16 of 32.
constexpr int kq_winboxprint_blinkperiod = 32;
constexpr int kq_winboxprint_blinkshown = 16;
// Fonts this low get the lower cursor row only.
constexpr int kq_winboxprint_thincursor = 6;

struct kq_tprintrgb {
    int r, g, b;
};

// The components drawing uses for an RGB565 word.
kq_tprintrgb kq_winboxprint_rgb(int value)
{
    const auto v = static_cast<uint32_t>(value);
    return {static_cast<int>((v >> 8) & 0xf8), static_cast<int>((v >> 3) & 0xfc), static_cast<int>((v << 3) & 0xf8)};
}

// Positions wrap as the engine's 32-bit arithmetic does.
int kq_winboxprint_add(int a, int64_t b)
{
    return static_cast<int>(static_cast<uint32_t>(a) + static_cast<uint32_t>(static_cast<uint64_t>(b)));
}

int kq_winboxprint_clamp(int64_t v)
{
    return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
}

// A font that printing can step over: in range, with a sheet holding a cell.
const kq_twinboxfont *kq_winboxprint_font(int index)
{
    if (index < 0 || index >= ptr_twinbox.nbfont || ptr_twinbox.font == nullptr)
        return nullptr;
    const kq_twinboxfont *f = &ptr_twinbox.font[index];
    if (f->bitmap == nullptr || f->sizex <= 0 || f->sizey <= 0 || f->bitmap->sizex < f->sizex)
        return nullptr;
    return f;
}

// ---- syntax colouring ----

enum kq_tsyntaxstate : int { kq_syntax_normal, kq_syntax_comment, kq_syntax_string, kq_syntax_literal };

constexpr kq_tprintrgb kq_winboxprint_digit = {0xf8, 0, 0};   // 0xF800
constexpr kq_tprintrgb kq_winboxprint_other = {0, 0, 0xf8};   // 0x001F
constexpr kq_tprintrgb kq_winboxprint_quote = {0, 0, 248};    // a closing quote
constexpr kq_tprintrgb kq_winboxprint_comment = {0, 128, 0};
constexpr kq_tprintrgb kq_winboxprint_string = {0, 128, 128};
constexpr kq_tprintrgb kq_winboxprint_black = {0, 0, 0};

bool kq_winboxprint_isletter(int c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

// A star before this slash closes a comment; the first character has none.
bool kq_winboxprint_closes(const unsigned char *text, int i)
{
    return text[i] == '/' && i > 0 && text[i - 1] == '*';
}

// The colour of character i and the state after it. No escapes: a quote
// always ends a string of its kind.
kq_tprintrgb kq_winboxprint_syntax(int *state, const unsigned char *text, int i)
{
    const int c = text[i];
    switch (*state) {
    case kq_syntax_comment:
        if (kq_winboxprint_closes(text, i))
            *state = kq_syntax_normal;
        return kq_winboxprint_comment;
    case kq_syntax_string:
    case kq_syntax_literal:
        if (c == (*state == kq_syntax_string ? '"' : '\'')) {
            *state = kq_syntax_normal;
            return kq_winboxprint_quote;
        }
        return kq_winboxprint_string;
    default:
        break;
    }
    if (kq_winboxprint_isletter(c)) {
        const kq_twinboxcolor &ink = ptr_twinbox.color[0];
        return {ink.r, ink.g, ink.b};
    }
    if (c >= '0' && c <= '9')
        return kq_winboxprint_digit;
    if (c == '/' && (text[i + 1] == '*' || text[i + 1] == '/')) {
        if (!kq_winboxprint_closes(text, i))
            *state = kq_syntax_comment;
        return kq_winboxprint_comment;
    }
    if (c == '"')
        *state = kq_syntax_string;
    else if (c == '\'')
        *state = kq_syntax_literal;
    return kq_winboxprint_other;
}

bool kq_winboxprint_issyntax(int colour)
{
    return colour >= kq_winbox_syntaxliteral && colour <= kq_winbox_syntaxnormal;
}

// ---- printing ----

// Every glyph is the block of its cell blended with the colour. Past the
// right edge nothing more shows, but the last advance is still the result.
template <bool Password> int kq_winboxprint_run(const char *text, int x, int y, int font, int colour)
{
    const kq_twinboxfont *f = kq_winboxprint_font(font);
    if (f == nullptr || text == nullptr)
        return 0;
    const int w = f->sizex;
    const int h = f->sizey;
    const int perrow = f->bitmap->sizex / w;
    const bool syntax = !Password && kq_winboxprint_issyntax(colour);
    int state = kq_winbox_syntaxnormal - colour;
    kq_tprintrgb rgb = Password && kq_winboxprint_issyntax(colour) ? kq_winboxprint_black : kq_winboxprint_rgb(colour);
    const auto *t = reinterpret_cast<const unsigned char *>(text);
    const int64_t right = kq_screen_getsizex();
    int64_t px = x;
    int advance = 0;
    for (int i = 0; t[i] != 0; i++) {
        int c = t[i] < kq_winbox_firstglyph ? kq_winboxprint_control : t[i];
        if (Password)
            c = kq_winboxprint_star;
        if (px < right) {
            if (syntax)
                rgb = kq_winboxprint_syntax(&state, t, i);
            const int g = c - kq_winbox_firstglyph;
            kq_screen_drawbitmapblock(static_cast<int>(px), y, w * (g % perrow), h * (g / perrow), w, h, f->bitmap,
                                      kq_drawmode_blendmod, kq_winboxprint_full, rgb.r, rgb.g, rgb.b);
        }
        advance = f->cellsize[c];
        px += advance;
    }
    return advance;
}

// One pass of the extended print: an offset and which colour it takes.
struct kq_tprintpass {
    int dx, dy;
    int colour; // 1 or 2
};

// The extended styles in the order they are tried. A style whose test is
// exact matches those flags only, the others any flags holding the bit.
struct kq_tprintstyle {
    int test;
    bool exact;
    int nbpass;
    kq_tprintpass pass[2];
    int underline; // rows below the cell; -1 for none
};

constexpr kq_tprintstyle kq_winboxprint_style[] = {
    {0, true, 0, {}, -1},
    {kq_winbox_printhalo, false, 2, {{-1, -1, 2}, {1, 1, 2}}, 2},
    {kq_winbox_printshadow, false, 1, {{1, 1, 1}}, 2},
    {kq_winbox_printengraved, false, 2, {{-1, -1, 1}, {1, 1, 2}}, 2},
    {kq_winbox_printunderline, true, 0, {}, 1},
};

// ---- line input ----

struct kq_tlineedit {
    char *text;
    int length;
    int cursor;
    int v;         // field width less two cells
    int64_t first; // first character shown
};

kq_tlineedit kq_winboxprint_start(char *text, int width)
{
    kq_tlineedit e{};
    e.text = text;
    // The buffer holds 512 bytes: a longer text is cut where it must end.
    e.length = static_cast<int>(strnlen(text, kq_winboxprint_keep));
    if (text[e.length] != 0)
        text[e.length] = 0;
    e.cursor = e.length;
    e.v = width < kq_winbox_inputmaxwidth ? width : kq_winbox_inputmaxwidth;
    e.first = int64_t(e.length) - e.v - 1;
    if (e.first > e.length)
        e.first = int64_t(e.length) - 2;
    if (e.first < 0)
        e.first = 0;
    return e;
}

// The cursor stays inside the field.
void kq_winboxprint_follow(kq_tlineedit *e)
{
    if (e->first > e->cursor)
        e->first = e->cursor;
    if (e->cursor > e->first + e->v + 1)
        e->first = int64_t(e->cursor) - e->v - 1;
}

// The field, the shown part of the text and, when asked, the cursor.
void kq_winboxprint_field(const kq_tlineedit &e, int x, int y, int boxcolour, int font, int textcolour,
                          bool password, bool cursor)
{
    const kq_twinboxfont *f = kq_winboxprint_font(font);
    const int w = f->sizex;
    const int h = f->sizey;
    const int64_t cells = int64_t(e.v) + 2;
    const kq_tprintrgb box = kq_winboxprint_rgb(boxcolour);
    kq_screen_drawbox(x, y, kq_winboxprint_clamp(cells * w), h, kq_winboxprint_full, box.r, box.g, box.b,
                      kq_drawmode_copy, kq_winboxprint_full, kq_winboxprint_full, kq_winboxprint_full,
                      kq_winboxprint_full);
    if (cells > 0 && e.first <= e.length) {
        char shown[kq_winbox_inputsize];
        const int64_t rest = e.length - e.first;
        const auto n = static_cast<size_t>(cells < rest ? cells : rest);
        std::memcpy(shown, e.text + e.first, n);
        shown[n] = 0;
        if (password)
            kq_winbox_printpasswordfont(shown, x, y, font, textcolour);
        else
            kq_winbox_printfont(shown, x, y, font, textcolour);
    }
    // Cells of the cell width, also for proportional fonts.
    const int cx = kq_winboxprint_add(x, (int64_t(e.cursor) - e.first) * w);
    if (e.cursor == e.length)
        kq_winbox_printfont(" ", cx, y, font, textcolour);
    if (!cursor)
        return;
    const kq_tprintrgb ink = kq_winboxprint_rgb(textcolour);
    const auto x1 = static_cast<float>(cx);
    const auto x2 = static_cast<float>(int64_t(cx) + w);
    for (int row = h > kq_winboxprint_thincursor ? 2 : 1; row >= 1; row--) {
        const auto ry = static_cast<float>(int64_t(y) + h - row);
        kq_screen_drawline(x1, ry, x2, ry, kq_winboxprint_full, ink.r, ink.g, ink.b, kq_drawmode_copy,
                           kq_winboxprint_full, kq_winboxprint_full, kq_winboxprint_full, kq_winboxprint_full);
    }
}

// A text of 511 characters takes none at its end; inside it, its last
// character makes room.
void kq_winboxprint_insert(kq_tlineedit *e, int c)
{
    if (e->cursor > kq_winboxprint_cut)
        return;
    if (e->length > kq_winboxprint_cut) {
        e->length = kq_winboxprint_cut;
        e->text[e->length] = 0;
    }
    std::memmove(e->text + e->cursor + 1, e->text + e->cursor, static_cast<size_t>(e->length - e->cursor + 1));
    e->text[e->cursor] = static_cast<char>(c);
    e->length++;
    e->cursor++;
}

void kq_winboxprint_remove(kq_tlineedit *e, int at)
{
    std::memmove(e->text + at, e->text + at + 1, static_cast<size_t>(e->length - at));
    e->length--;
}

bool kq_winboxprint_isprintable(int key)
{
    return key >= kq_keyboard_keyspace && key <= kq_winboxprint_lastprintable;
}

// Frames until Return, Escape or a left press; the edits stay in the text.
template <bool Password>
int kq_winboxprint_input(char *text, int width, int x, int y, int boxcolour, int font, int textcolour)
{
    if (text == nullptr || kq_winboxprint_font(font) == nullptr)
        return 0;
    kq_tlineedit e = kq_winboxprint_start(text, width);
    bool insert = true;
    int blink = 0;
    for (;;) {
        kq_winboxprint_follow(&e);
        blink = (blink + 1) % kq_winboxprint_blinkperiod;
        kq_winboxprint_field(e, x, y, boxcolour, font, textcolour, Password, blink <= kq_winboxprint_blinkshown);
        kq_mouse_displaydynamic();
        const int key = kq_keyboard_inkey();
        // A key shows the cursor at once.
        if (key != 0)
            blink = 0;
        if (kq_mouse_getleftbutton(0) == kq_button_statetriggered)
            return 0;
        switch (key) {
        case kq_keyboard_keyenter:
        case kq_keyboard_keyesc:
            return 0;
        case kq_keyboard_keybackspace:
            if (e.cursor > 0)
                kq_winboxprint_remove(&e, --e.cursor);
            break;
        case kq_keyboard_keydelete:
            if (e.cursor < e.length)
                kq_winboxprint_remove(&e, e.cursor);
            break;
        case kq_keyboard_keyinsert:
            insert = !insert;
            break;
        case kq_keyboard_keyarrowleft:
            if (e.cursor > 0)
                e.cursor--;
            break;
        case kq_keyboard_keyarrowright:
            if (e.cursor < e.length)
                e.cursor++;
            break;
        case kq_keyboard_keyhome:
            e.cursor = 0;
            break;
        case kq_keyboard_keyend:
            e.cursor = e.length;
            break;
        default:
            if (!kq_winboxprint_isprintable(key))
                break;
            // Overwriting at the end appends.
            if (insert || e.cursor == e.length)
                kq_winboxprint_insert(&e, key);
            else
                e.text[e.cursor++] = static_cast<char>(key);
            break;
        }
    }
}

} // namespace

int kq_winbox_printfont(const char *text, int x, int y, int font, int colour)
{
    return kq_winboxprint_run<false>(text, x, y, font, colour);
}

int kq_winbox_printpasswordfont(const char *text, int x, int y, int font, int colour)
{
    return kq_winboxprint_run<true>(text, x, y, font, colour);
}

int kq_winbox_printfontextended(const char *text, int x, int y, int font, int colour, int colour1, int colour2,
                                int flags)
{
    const kq_twinboxfont *f = kq_winboxprint_font(font);
    if (f == nullptr || text == nullptr)
        return 0;
    if (colour1 == -1)
        colour1 = ptr_twinbox.color[0].value;
    if (colour2 == -1)
        colour2 = ptr_twinbox.color[3].value;
    for (const kq_tprintstyle &s : kq_winboxprint_style) {
        if (s.exact ? flags != s.test : (flags & s.test) == 0)
            continue;
        for (int i = 0; i < s.nbpass; i++) {
            const kq_tprintpass &p = s.pass[i];
            kq_winbox_printfont(text, kq_winboxprint_add(x, p.dx), kq_winboxprint_add(y, p.dy), font,
                                p.colour == 1 ? colour1 : colour2);
        }
        const int advance = kq_winbox_printfont(text, x, y, font, colour);
        if (s.underline >= 0 && (flags & kq_winbox_printunderline) != 0) {
            const kq_tprintrgb rgb = kq_winboxprint_rgb(colour);
            const int64_t length = static_cast<int64_t>(std::strlen(text)) * f->sizex;
            kq_screen_drawbox(x, kq_winboxprint_add(y, int64_t(f->sizey) + s.underline),
                              kq_winboxprint_clamp(length), 1, kq_winboxprint_full, rgb.r, rgb.g, rgb.b,
                              kq_drawmode_copy, kq_winboxprint_full, kq_winboxprint_full, kq_winboxprint_full,
                              kq_winboxprint_full);
        }
        return advance;
    }
    return 0;
}

int kq_winbox_inputfont(char *text, int width, int x, int y, int boxcolour, int font, int textcolour)
{
    return kq_winboxprint_input<false>(text, width, x, y, boxcolour, font, textcolour);
}

int kq_winbox_inputpasswordfont(char *text, int width, int x, int y, int boxcolour, int font, int textcolour)
{
    return kq_winboxprint_input<true>(text, width, x, y, boxcolour, font, textcolour);
}

int kq_winbox_inputfontdynamic(char *text, int width, int x, int y, int boxcolour, int font, int textcolour)
{
    if (text == nullptr || kq_winboxprint_font(font) == nullptr)
        return 0;
    kq_tlineedit e = kq_winboxprint_start(text, width);
    kq_winboxprint_follow(&e);
    // No blinking: the caller's loop decides how often this is drawn.
    kq_winboxprint_field(e, x, y, boxcolour, font, textcolour, false, true);
    const int key = kq_keyboard_inkey();
    if (key == kq_keyboard_keyenter)
        return 1;
    if (key == kq_keyboard_keybackspace && e.length > 0)
        kq_winboxprint_remove(&e, e.length - 1);
    else if (kq_winboxprint_isprintable(key))
        kq_winboxprint_insert(&e, key);
    return 0;
}
