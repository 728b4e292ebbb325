// The control creators: append a control to a window and paint what never
// changes of it into the client bitmap. Sizes and positions from scripts may
// be anything: they are worked out in 64 bits, stored saturated, and every
// loop over rows or columns runs only inside the client bitmap.

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "kq_bitmap.h"
#include "kq_drawmode.h"
#include "kq_mem.h"
#include "kq_str.h"
#include "kq_winboxwindow.h"

namespace {

// Creators take positions and sizes in units of two client pixels, so an x of 256 is stored as
// 512.
constexpr int kq_wbcontrol_unit = 2;
constexpr int kq_wbcontrol_textwidth = 8; // per character of a Text, and per cell of an input
constexpr int kq_wbcontrol_textheight = 12;
// Two frame rows, the 13 shaded rows and two more frame rows: 2 + 13 + 2 = 17. A change to
// kq_wbcontrol_inputrows has to be matched here.
constexpr int kq_wbcontrol_inputheight = 17;
constexpr int kq_wbcontrol_scrollerbase = 168;
constexpr int kq_wbcontrol_scrollerside = 22;
constexpr int kq_wbcontrol_scrollerend = 52; // track columns kept clear of the middle stretch
constexpr int kq_wbcontrol_sliderwidth = 64;
// Two frame lines, four filled rows and two more frame lines make up the 8 rows of a slider's
// groove.
constexpr int kq_wbcontrol_groove = 8;
constexpr int kq_wbcontrol_invcheckbox = 14;
constexpr int kq_wbcontrol_colorx = 30;
constexpr int kq_wbcontrol_colory = 16;
constexpr int kq_wbcontrol_inputrows = 13;
// Row 8 still takes the fade branch of the white box, but its fade is 8 * (8 - 8) = 0, so the ramp
// ends on the plain colour.
constexpr int kq_wbcontrol_fadedrows = 8;
constexpr int kq_wbcontrol_band = 12;
// Taken off red and green but not off blue, which shifts the band toward blue.
constexpr int kq_wbcontrol_bandtint = 16;
constexpr int kq_wbcontrol_labelfont = 2;
constexpr int kq_wbcontrol_captionfont = 1;
constexpr int kq_wbcontrol_opaque = 255;

// ---- painting into the client bitmap ----

// Box (x, y, w, h) in theme colour n, lowered by dr, dg, db; clipped here in
// 64 bits so that no sum overflows on the way to the primitive.
void kq_wbcontrol_box(kq_tbitmap *t, int64_t x, int64_t y, int64_t w, int64_t h, int n, int dr = 0, int dg = 0,
                      int db = 0)
{
    // A negative width or height is accepted: the edges are put in order before clipping, so x =
    // 10 with w = -4 covers columns 6 to 9.
    int64_t l = x, r = x + w, u = y, d = y + h;
    if (r < l)
        std::swap(l, r);
    if (d < u)
        std::swap(u, d);
    // On a bitmap 10 wide, x = -5 and w = 20 give the edges -5 and 15, which become 0 and 10.
    // Because this comes before the casts, the narrowing to int in the call below loses nothing.
    l = std::max<int64_t>(l, 0);
    u = std::max<int64_t>(u, 0);
    r = std::min<int64_t>(r, t->sizex);
    d = std::min<int64_t>(d, t->sizey);
    if (l >= r || u >= d)
        return;
    // Only red, green and blue are lowered; alpha passes through as the theme has it.
    const kq_twinboxcolor &c = ptr_twinbox.color[n];
    kq_bitmap_drawbox(t, static_cast<int>(l), static_cast<int>(u), static_cast<int>(r - l), static_cast<int>(d - u),
                      c.a, c.r - dr, c.g - dg, c.b - db, kq_drawmode_copy, kq_wbcontrol_opaque, kq_wbcontrol_opaque,
                      kq_wbcontrol_opaque, kq_wbcontrol_opaque);
}

// A box of a frame pattern: x = X + ax + bx W, y = Y + ay + by H,
// w = cw W + dw, h = ch H + dh, in colour n.
struct kq_twbpiece {
    // ax, ay, dw and dh are fixed pixels, while bx, by, cw and ch multiply the frame's size, so
    // one table serves frames of different sizes. With W = 100, ax = -1 and bx = 1 place a box at
    // X + 99, the last column.
    int8_t ax, bx, ay, by, cw, dw, ch, dh, colour;
};

// The array is taken by reference so that N comes from its type and no count has to be passed.
// Pieces are painted in table order and later ones cover earlier ones, so the order inside a table
// is part of the picture.
template <size_t N> void kq_wbcontrol_pattern(kq_tbitmap *t, const kq_twbpiece (&p)[N], int64_t x, int64_t y,
                                              int64_t w, int64_t h)
{
    for (const kq_twbpiece &q : p)
        kq_wbcontrol_box(t, x + q.ax + q.bx * w, y + q.ay + q.by * h, q.cw * w + q.dw, q.ch * h + q.dh, q.colour);
}

// Colour 3 runs along the top and left, colour 1 along the bottom and right. The last two pieces
// set the top right and bottom left pixels to colour 2, where the two colours meet; they must stay
// last because the rows and columns before them cover those pixels too.
constexpr kq_twbpiece kq_wbcontrol_raised[] = {
    {0, 0, 0, 0, 1, 0, 0, 1, 3},  {0, 0, -1, 1, 1, 0, 0, 1, 1}, {0, 0, 1, 0, 0, 1, 1, -1, 3},
    {-1, 1, 1, 0, 0, 1, 1, -1, 1}, {-1, 1, 0, 0, 0, 1, 0, 1, 2}, {0, 0, -1, 1, 0, 1, 0, 1, 2},
};
// Same geometry as the raised frame with colours 1 and 3 exchanged.
constexpr kq_twbpiece kq_wbcontrol_sunken[] = {
    {0, 0, 0, 0, 1, 0, 0, 1, 1},  {0, 0, -1, 1, 1, 0, 0, 1, 3}, {0, 0, 1, 0, 0, 1, 1, -1, 1},
    {-1, 1, 1, 0, 0, 1, 1, -1, 3}, {-1, 1, 0, 0, 0, 1, 0, 1, 2}, {0, 0, -1, 1, 0, 1, 0, 1, 2},
};
// A line in colour 2, one pixel in from each edge, meant to sit inside an outer frame. The top and
// bottom lines already hold rows 1 and H - 2, so the sides are only H - 4 high: for H = 17 they
// cover rows 2 to 14.
constexpr kq_twbpiece kq_wbcontrol_ring[] = {
    {1, 0, 1, 0, 1, -2, 0, 1, 2},
    {1, 0, -2, 1, 1, -2, 0, 1, 2},
    {1, 0, 2, 0, 0, 1, 1, -4, 2},
    {-2, 1, 2, 0, 0, 1, 1, -4, 2},
};
// Two nested frames with opposite colours: the outer one has colour 1 at the top and left and 3 at
// the bottom and right, the inner one the reverse. The last four pieces put colour 2 on the
// corners where the colours change, so they have to follow the sides.
constexpr kq_twbpiece kq_wbcontrol_etched[] = {
    {0, 0, 0, 0, 1, 0, 0, 1, 1},   {1, 0, 1, 0, 1, -2, 0, 1, 3},  {0, 0, -1, 1, 1, 0, 0, 1, 3},
    {1, 0, -2, 1, 1, -2, 0, 1, 1}, {0, 0, 1, 0, 0, 1, 1, -1, 1},  {1, 0, 2, 0, 0, 1, 1, -3, 3},
    {-1, 1, 1, 0, 0, 1, 1, -1, 3}, {-2, 1, 2, 0, 0, 1, 1, -3, 1}, {-1, 1, 0, 0, 0, 1, 0, 1, 2},
    {-2, 1, 1, 0, 0, 1, 0, 1, 2},  {0, 0, -1, 1, 0, 1, 0, 1, 2},  {1, 0, -2, 1, 0, 1, 0, 1, 2},
};

// Text positions such as x + w + 4 are added up in 64 bits and narrowed only here, at the last
// step before the primitive.
int kq_wbcontrol_int(int64_t v)
{
    return kq_winbox_saturate(v);
}

void kq_wbcontrol_text(kq_tbitmap *t, int64_t x, int64_t y, const char *text, int font, int n)
{
    const kq_twinboxcolor &c = ptr_twinbox.color[n];
    kq_bitmap_drawtext(t, kq_wbcontrol_int(x), kq_wbcontrol_int(y), text, font, kq_drawmode_blendmod, c.a, c.r, c.g,
                       c.b);
}

// Font 2 with its black shadow one pixel down and right.
void kq_wbcontrol_label(kq_tbitmap *t, const kq_twbressource &r, int64_t x, int64_t y)
{
    // The shadow goes first so that the text in colour 4 covers it where the two overlap.
    kq_wbcontrol_text(t, x + 1, y + 1, r.text, kq_wbcontrol_labelfont, 0);
    kq_wbcontrol_text(t, x, y, r.text, kq_wbcontrol_labelfont, 4);
}

// Measured on the button picture whatever face the control shows.
void kq_wbcontrol_caption(kq_tbitmap *t, const kq_twbressource &r)
{
    const kq_tbitmap *b = ptr_twinbox.button;
    // (width - 1) / 2 is the width of the left end that kq_wbcontrol_threeslice keeps, so the
    // caption starts two pixels past that end. With a button picture 21 wide it starts at posx +
    // 10 + 2.
    const int64_t x = int64_t(r.posx) + (kq_winbox_picturesizex(b) - 1) / 2 + 2;
    const int64_t y = int64_t(r.posy) + kq_winbox_picturesizey(b) / 2 - kq_winbox_getfontsizey(kq_wbcontrol_captionfont) / 2;
    kq_wbcontrol_text(t, x, y, r.text, kq_wbcontrol_captionfont, 4);
}

void kq_wbcontrol_block(kq_tbitmap *t, int64_t x, int64_t y, int sx, int sy, int w, int h, kq_tbitmap *p)
{
    // A block wholly outside the bitmap is dropped here. Whatever passes has x below sizex and
    // above -w, and y likewise, so both fit in an int and the casts below are exact. A block that
    // is only partly inside goes to the primitive unclipped.
    if (x >= t->sizex || y >= t->sizey || x + w <= 0 || y + h <= 0)
        return;
    kq_bitmap_drawbitmapblock(t, static_cast<int>(x), static_cast<int>(y), sx, sy, w, h, p, kq_drawmode_blend,
                              kq_wbcontrol_opaque, kq_wbcontrol_opaque, kq_wbcontrol_opaque, kq_wbcontrol_opaque);
}

// A skin picture drawn from a copy, so that the toolkit's own stays packed.
void kq_wbcontrol_picture(kq_tbitmap *t, int64_t x, int64_t y, kq_tbitmap *skin)
{
    // A missing skin, like a failed copy, just leaves the picture out; the control's record exists
    // all the same.
    if (skin == nullptr)
        return;
    kq_tbitmap *copy = kq_bitmap_copy(skin);
    if (copy == nullptr)
        return;
    kq_wbcontrol_block(t, x, y, 0, 0, copy->sizex, copy->sizey, copy);
    kq_bitmap_free(copy);
}

void kq_wbcontrol_threeslice(kq_tbitmap *t, kq_tbitmap *p, int64_t x, int64_t y, int64_t w)
{
    // k is the width of each end and also the index of the one column repeated between them. A
    // picture 21 wide with w = 100 gives ends of 10 columns, column 10 repeated 80 times at x + 10
    // to x + 89, and the right end from x + 90.
    const int pw = p->sizex, ph = p->sizey, k = (pw - 1) / 2;
    kq_wbcontrol_block(t, x, y, 0, 0, k, ph, p);
    // Only the copies of the middle column that land in the picture.
    const int64_t last = w - pw;
    // The limits keep x + k + i between 0 and sizex - 1, so a huge width from a script costs at
    // most one block per bitmap column. With x = -500 and k = 10 the loop starts at i = 490.
    const int64_t from = std::max<int64_t>(0, -(x + k));
    const int64_t to = std::min<int64_t>(last, t->sizex - 1 - (x + k));
    for (int64_t i = from; i <= to; i++)
        kq_wbcontrol_block(t, x + k + i, y, k, 0, 1, ph, p);
    // When w is smaller than the picture the loop has not run and the max puts the right end
    // straight after the left one, so the control is then drawn 2 * k wide.
    kq_wbcontrol_block(t, x + k + std::max<int64_t>(0, w - pw + 1), y, k + 1, 0, k, ph, p);
}

void kq_wbcontrol_threeslicecopy(kq_tbitmap *t, kq_tbitmap *skin, int64_t x, int64_t y, int64_t w)
{
    if (skin == nullptr)
        return;
    // One copy serves all the blocks of the three slices and is freed once they are drawn.
    kq_tbitmap *copy = kq_bitmap_copy(skin);
    if (copy == nullptr)
        return;
    kq_wbcontrol_threeslice(t, copy, x, y, w);
    kq_bitmap_free(copy);
}

// The scroller tracks: the middle column (row) from 52 to the length - 53,
// then the first half at the start and the second half at the end.
void kq_wbcontrol_track(kq_tbitmap *t, kq_tbitmap *p, int64_t x, int64_t y, int64_t length, bool across)
{
    if (p == nullptr)
        return;
    const int pw = p->sizex, ph = p->sizey;
    if (across) {
        // m is both the width of each half and the index of the column that is repeated.
        const int m = pw / 2;
        // A track of length 344 at x = 0 repeats the column for i from 52 to 291, cut short where
        // the bitmap ends. The -x and sizex - 1 - x limits skip columns that would fall outside
        // it.
        const int64_t from = std::max<int64_t>(kq_wbcontrol_scrollerend, -x);
        const int64_t to = std::min<int64_t>(length - kq_wbcontrol_scrollerend - 1, t->sizex - 1 - x);
        for (int64_t i = from; i <= to; i++)
            kq_wbcontrol_block(t, x + i, y, m, 0, 1, ph, p);
        // The halves are drawn after the middle, so a half wider than 52 columns lies over the
        // repeated column and not under it.
        kq_wbcontrol_block(t, x, y, 0, 0, m, ph, p);
        kq_wbcontrol_block(t, x + length - m, y, m, 0, m, ph, p);
    } else {
        // The same steps with rows in place of columns; a change to one branch usually belongs in
        // the other as well.
        const int m = ph / 2;
        const int64_t from = std::max<int64_t>(kq_wbcontrol_scrollerend, -y);
        const int64_t to = std::min<int64_t>(length - kq_wbcontrol_scrollerend - 1, t->sizey - 1 - y);
        for (int64_t i = from; i <= to; i++)
            kq_wbcontrol_block(t, x, y + i, 0, m, pw, 1, p);
        kq_wbcontrol_block(t, x, y, 0, 0, pw, m, p);
        kq_wbcontrol_block(t, x, y + length - m, 0, m, pw, m, p);
    }
}

// The caller's picture, from a copy: smoothed at 32 bits when shown
// narrower than it is.
void kq_wbcontrol_userpicture(kq_tbitmap *t, int64_t x, int64_t y, kq_tbitmap *bitmap, bool smooth)
{
    kq_tbitmap *copy = kq_bitmap_copy(bitmap);
    if (copy == nullptr)
        return;
    // Only the copy is converted and smoothed, so the caller's bitmap keeps its depth and pixels.
    if (smooth) {
        kq_bitmap_convert(copy, 32);
        kq_bitmap_smooth(copy);
    }
    // The block takes the copy's own size. The units given to the creator set the size of the
    // control and do not scale the picture.
    kq_wbcontrol_block(t, x, y, 0, 0, copy->sizex, copy->sizey, copy);
    kq_bitmap_free(copy);
}

// ---- the control record ----

struct kq_twbparam {
    // Every member has a default, so a creator fills in only what its type uses and {} is enough
    // for a text. These two are 64 bits wide so that 2 * sizex + 4 cannot overflow for any int
    // given.
    int64_t sizex = 0, sizey = 0; // units, as given
    kq_tbitmap *bitmap = nullptr;
    // length counts characters for an input, two-pixel units for a line and steps of 8 pixels for
    // a scroller. index is used by the custom button alone.
    int32_t length = 0, min = 0, max = 0, mask = 0, comp = 0, index = 0;
    // These pointers stay the caller's. The record stores them and copies nothing they point to,
    // so the variables must outlive the use of the window.
    int32_t *ptrmin = nullptr, *ptrmax = nullptr, *ptrlong = nullptr, *inertia = nullptr;
    int32_t *alpha = nullptr, *red = nullptr, *green = nullptr, *blue = nullptr;
    char *ptrchar = nullptr;
};

// The position in this table is the index a custom button is created with: 0 up, 1 down, 2 left, 3
// right. Pointers to members are kept rather than pictures, so the skin is looked up in
// ptr_twinbox at the moment it is needed.
kq_tbitmap *const kq_twinbox::*const kq_wbcontrol_arrow[] = {&kq_twinbox::buttonup, &kq_twinbox::buttondown,
                                                             &kq_twinbox::buttonleft, &kq_twinbox::buttonright};
// Must equal the number of entries above, since kq_wbcontrol_refused checks an index against it
// before kq_wbcontrol_size and kq_wbcontrol_paint read the table.
constexpr int kq_wbcontrol_nbarrow = 4;

// Runs before anything is appended, so a refused control leaves the window as it was. The size and
// paint steps rely on it for a valid arrow index.
bool kq_wbcontrol_refused(int type, const char *text, const kq_twbparam &p)
{
    switch (type) {
    case kq_wbressource_checkbox:
    case kq_wbressource_invcheckbox:
    case kq_wbressource_togglebutton:
    case kq_wbressource_invtogglebutton:
    case kq_wbressource_slider:
    case kq_wbressource_spinner:
        return p.ptrlong == nullptr;
    // An empty but non-null text is enough for a button, which has a face of its own. The
    // invisible button below has none and needs a picture or at least one character.
    case kq_wbressource_button:
        return text == nullptr && p.bitmap == nullptr;
    case kq_wbressource_invisiblebutton:
        return (text == nullptr || text[0] == 0) && p.bitmap == nullptr;
    case kq_wbressource_intinput:
        return p.length == 0 || p.ptrlong == nullptr;
    case kq_wbressource_charinput:
    case kq_wbressource_charinputpassword:
        // kq_wbcontrol_chars allows length - 2 characters, so 3 is the smallest length that leaves
        // room for one.
        return p.length <= 2 || p.ptrchar == nullptr;
    case kq_wbressource_line:
        return p.length <= 0;
    case kq_wbressource_custombutton:
        return p.index < 0 || p.index >= kq_wbcontrol_nbarrow;
    default:
        return false;
    }
}

// Width and height in pixels by the type's rule.
void kq_wbcontrol_size(int type, const kq_twbressource &r, const kq_twbparam &p, int64_t *w, int64_t *h)
{
    // Measured on the copy in the record and not on the creator's argument, so r.text has to be
    // filled before this is called.
    const int64_t len = kq_str_getsize(r.text);
    const int64_t fw1 = kq_winbox_getfontsizex(kq_wbcontrol_captionfont);
    const int64_t fh1 = kq_winbox_getfontsizey(kq_wbcontrol_captionfont);
    // The 4 is the two-pixel frame on both sides: 280 units make 564 pixels, 560 of them inside
    // the frame.
    const int64_t box = kq_wbcontrol_unit * p.sizex + 4, boy = kq_wbcontrol_unit * p.sizey + 4;
    // An input of 64 characters comes to 8 * 64 + 6 = 518 pixels.
    const int64_t cells = kq_wbcontrol_textwidth * int64_t(p.length) + 6;
    // A negative length counts as 0, so a track is at least 168 long and its repeated stretch
    // always has room, from 52 to 115 at the shortest.
    const int64_t track = kq_wbcontrol_textwidth * std::max<int64_t>(p.length, 0) + kq_wbcontrol_scrollerbase;
    const kq_twinbox &t = ptr_twinbox;
    switch (type) {
    case kq_wbressource_text:
        *w = kq_wbcontrol_textwidth * len, *h = kq_wbcontrol_textheight;
        break;
    case kq_wbressource_checkbox:
        *w = kq_winbox_picturesizex(t.checkbox), *h = kq_winbox_picturesizey(t.checkbox);
        break;
    case kq_wbressource_invcheckbox:
        *w = *h = kq_wbcontrol_invcheckbox;
        break;
    // The given units matter only with a picture. Otherwise the text decides: a button picture 21
    // wide, a font 6 wide and "Cancel" give 21 + 36 + 3 = 60 pixels.
    case kq_wbressource_button:
        if (p.bitmap != nullptr)
            *w = kq_winbox_picturesizex(t.button) + kq_wbcontrol_unit * p.sizex - 1, *h = kq_wbcontrol_unit * p.sizey + 8;
        else
            *w = kq_winbox_picturesizex(t.button) + len * fw1 + 3, *h = fh1 + 8;
        break;
    case kq_wbressource_invisiblebutton:
        if (p.bitmap != nullptr)
            *w = kq_wbcontrol_unit * p.sizex + 6, *h = kq_wbcontrol_unit * p.sizey + 6;
        else
            *w = len * fw1 + 6, *h = fh1 + 6;
        break;
    case kq_wbressource_intinput:
    case kq_wbressource_charinput:
    case kq_wbressource_charinputpassword:
        *w = cells, *h = kq_wbcontrol_inputheight;
        break;
    case kq_wbressource_line:
        *w = kq_wbcontrol_unit * int64_t(p.length), *h = 4;
        break;
    case kq_wbressource_color:
        *w = kq_wbcontrol_colorx, *h = kq_wbcontrol_colory;
        break;
    // Zero or negative units still give a 4 by 4 frame, the smallest in which the inner sides of
    // the etched pattern, H - 3 high, have a positive height.
    case kq_wbressource_box:
    case kq_wbressource_groupbox:
    case kq_wbressource_simplebutton:
        *w = std::max<int64_t>(box, 4), *h = std::max<int64_t>(boy, 4);
        break;
    case kq_wbressource_blackbox:
    case kq_wbressource_whitebox:
        *w = box, *h = boy;
        break;
    case kq_wbressource_hscroller:
        *w = track, *h = kq_wbcontrol_scrollerside;
        break;
    case kq_wbressource_vscroller:
        *w = kq_wbcontrol_scrollerside, *h = track;
        break;
    case kq_wbressource_togglebutton:
    case kq_wbressource_invtogglebutton:
        *w = kq_winbox_picturesizex(t.togglebutton) + len * fw1 + 3, *h = fh1 + 8;
        break;
    case kq_wbressource_slider:
        *w = kq_wbcontrol_sliderwidth, *h = kq_winbox_picturesizey(t.slider);
        break;
    case kq_wbressource_spinner:
        *w = kq_winbox_picturesizex(t.spinner), *h = kq_winbox_picturesizey(t.spinner);
        break;
    case kq_wbressource_droplist:
        *w = kq_winbox_picturesizex(t.droplist), *h = kq_winbox_picturesizey(t.droplist);
        break;
    case kq_wbressource_custombutton: {
        const kq_tbitmap *b = t.*kq_wbcontrol_arrow[p.index];
        *w = kq_winbox_picturesizex(b), *h = kq_winbox_picturesizey(b);
        break;
    }
    default:
        *w = *h = 0;
        break;
    }
}

void kq_wbcontrol_paint(kq_tbitmap *t, const kq_twbressource &r, const kq_twbparam &p)
{
    // The saturated values of the record, widened again so that sums such as x + w + 4 cannot
    // overflow.
    const int64_t x = r.posx, y = r.posy, w = r.sizex, h = r.sizey;
    const kq_twinbox &s = ptr_twinbox;
    switch (r.type) {
    case kq_wbressource_text:
        kq_wbcontrol_label(t, r, x, y);
        break;
    // Both kinds show the same picture. The label's place differs, since w is the picture's width
    // for one and the fixed 14 for the other.
    case kq_wbressource_checkbox:
    case kq_wbressource_invcheckbox:
        kq_wbcontrol_picture(t, x, y, s.checkbox);
        kq_wbcontrol_label(t, r, x + w + 4, y + 2);
        break;
    // Drawn from back to front: face, then the caller's picture two pixels in, then the caption
    // over both.
    case kq_wbressource_button:
        kq_wbcontrol_threeslicecopy(t, s.button, x, y, w);
        if (p.bitmap != nullptr)
            kq_wbcontrol_userpicture(t, x + 2, y + 2, p.bitmap, false);
        kq_wbcontrol_caption(t, r);
        break;
    // The picture is smoothed when the units make it narrower than it is: 10 units against a
    // bitmap 32 wide gives 20 < 32, so it is. There is no face to draw, only picture and text.
    case kq_wbressource_invisiblebutton:
        if (p.bitmap != nullptr)
            kq_wbcontrol_userpicture(t, x, y, p.bitmap, kq_wbcontrol_unit * p.sizex < p.bitmap->sizex);
        kq_wbcontrol_text(t, x + 3, y + 3, r.text, kq_wbcontrol_captionfont, 4);
        break;
    case kq_wbressource_intinput:
    case kq_wbressource_charinput:
        // Darker toward the top.
        for (int i = 0; i < kq_wbcontrol_inputrows; i++) {
            // Row 0 is lowered by 4 * 12 = 48 and row 12 by 0, so the last row shows the plain
            // colour 4.
            const int d = 4 * (kq_wbcontrol_inputrows - 1 - i);
            kq_wbcontrol_box(t, x + 2, y + 2 + i, w - 4, 1, 4, d, d, d);
        }
        kq_wbcontrol_pattern(t, kq_wbcontrol_sunken, x, y, w, h);
        kq_wbcontrol_pattern(t, kq_wbcontrol_ring, x, y, w, h);
        kq_wbcontrol_label(t, r, x + w + 4, y + 3);
        break;
    // Framed like the inputs above but filled flat. The fill follows the control's height: 13 rows
    // for the password input's 17, 12 for the colour's 16.
    case kq_wbressource_charinputpassword:
    case kq_wbressource_color:
        kq_wbcontrol_box(t, x + 2, y + 2, w - 4, h - 4, 4);
        kq_wbcontrol_pattern(t, kq_wbcontrol_sunken, x, y, w, h);
        kq_wbcontrol_pattern(t, kq_wbcontrol_ring, x, y, w, h);
        kq_wbcontrol_label(t, r, x + w + 4, y + 3);
        break;
    // Only rows 1 and 2 of the four that the control occupies are painted; rows 0 and 3 keep what
    // the client bitmap holds.
    case kq_wbressource_line:
        kq_wbcontrol_box(t, x, y + 1, w, 1, 1);
        kq_wbcontrol_box(t, x, y + 2, w, 1, 3);
        break;
    case kq_wbressource_box:
        kq_wbcontrol_pattern(t, kq_wbcontrol_sunken, x, y, w, h);
        break;
    case kq_wbressource_blackbox:
        kq_wbcontrol_box(t, x + 2, y + 2, w - 4, h - 4, 0);
        kq_wbcontrol_pattern(t, kq_wbcontrol_sunken, x, y, w, h);
        kq_wbcontrol_pattern(t, kq_wbcontrol_ring, x, y, w, h);
        break;
    case kq_wbressource_whitebox: {
        // Faded in over the first rows, then bands of a blue tint.
        const int64_t from = std::max<int64_t>(0, -(y + 2));
        // The frame takes two rows at the top and two at the bottom, so the inside has h - 4 rows
        // and the last index is h - 5.
        const int64_t to = std::min<int64_t>(h - 5, t->sizey - 1 - (y + 2));
        for (int64_t i = from; i <= to; i++) {
            // The fade goes from 64 at row 0 to 0 at row 8. After that the odd bands of 12 are
            // tinted: rows 9 to 11 are plain, 12 to 23 tinted, 24 to 35 plain. The cast to int is
            // used only where i is at most 8.
            int d = 0, tint = 0;
            if (i <= kq_wbcontrol_fadedrows)
                d = 8 * (kq_wbcontrol_fadedrows - static_cast<int>(i));
            else if ((i / kq_wbcontrol_band) % 2 != 0)
                tint = kq_wbcontrol_bandtint;
            kq_wbcontrol_box(t, x + 2, y + 2 + i, w - 4, 1, 4, d + tint, d + tint, d);
        }
        kq_wbcontrol_pattern(t, kq_wbcontrol_sunken, x, y, w, h);
        kq_wbcontrol_pattern(t, kq_wbcontrol_ring, x, y, w, h);
        break;
    }
    case kq_wbressource_groupbox:
        kq_wbcontrol_pattern(t, kq_wbcontrol_etched, x, y, w, h);
        kq_wbcontrol_label(t, r, x + 3, y + 3);
        break;
    case kq_wbressource_hscroller:
        kq_wbcontrol_track(t, s.hscroller, x, y, w, true);
        break;
    case kq_wbressource_vscroller:
        kq_wbcontrol_track(t, s.vscroller, x, y, h, false);
        break;
    case kq_wbressource_simplebutton:
        kq_wbcontrol_pattern(t, kq_wbcontrol_raised, x, y, w, h);
        break;
    case kq_wbressource_togglebutton:
    case kq_wbressource_invtogglebutton:
        // The bound value is read once, at creation, so ptrlong, mask and comp must already be in
        // the record. Later changes of the value do not repaint this face here.
        kq_wbcontrol_threeslicecopy(t, kq_winbox_ressourceison(&r) != 0 ? s.togglebutton : s.button, x, y, w);
        kq_wbcontrol_caption(t, r);
        break;
    case kq_wbressource_slider: {
        // Centres the groove in the height of the slider picture: for h = 20 it starts 6 rows
        // down.
        const int64_t groove = y + (h - kq_wbcontrol_groove) / 2;
        kq_wbcontrol_box(t, x + 2, groove + 2, w - 4, 4, 2);
        kq_wbcontrol_pattern(t, kq_wbcontrol_sunken, x, groove, w, kq_wbcontrol_groove);
        kq_wbcontrol_pattern(t, kq_wbcontrol_ring, x, groove, w, kq_wbcontrol_groove);
        // The label is moved on by half the slider picture's width: a picture 10 wide puts it at x
        // + 64 + 4 + 5.
        kq_wbcontrol_label(t, r, x + w + 4 + kq_winbox_picturesizex(s.slider) / 2,
                           y + 1 + (h - kq_winbox_getfontsizey(kq_wbcontrol_labelfont)) / 2);
        break;
    }
    case kq_wbressource_spinner:
    case kq_wbressource_droplist:
    case kq_wbressource_custombutton: {
        // The arrow table is read in the last branch alone, because for the other two types index
        // is just its default 0.
        kq_tbitmap *b = r.type == kq_wbressource_spinner    ? s.spinner
                        : r.type == kq_wbressource_droplist ? s.droplist
                                                            : s.*kq_wbcontrol_arrow[p.index];
        kq_wbcontrol_picture(t, x, y, b);
        kq_wbcontrol_label(t, r, x + w + 4, y + (h - kq_winbox_getfontsizey(kq_wbcontrol_labelfont)) / 2);
        break;
    }
    default:
        break;
    }
}

// The steps every creator shares: refuse, append, fill, paint.
int kq_wbcontrol_create(kq_twbwindow *window, int type, const char *name, const char *text, int x, int y,
                        const kq_twbparam &p, int shortcut)
{
    if (window == nullptr || kq_wbcontrol_refused(type, text, p))
        return 0;
    // The new count and the byte size are worked out in 64 bits and held to INT32_MAX, so the
    // casts below cannot change them.
    const int64_t n = int64_t(window->nbressource) + 1;
    const int64_t bytes = n * int64_t(sizeof(kq_twbressource));
    if (bytes > INT32_MAX)
        return 0;
    // The array may move when it grows. A record pointer taken from the window earlier must be
    // fetched again after any creator has run.
    auto *block = static_cast<kq_twbressource *>(kq_mem_realloc(window->ressource, static_cast<unsigned>(bytes)));
    if (block == nullptr)
        return 0;
    window->ressource = block;
    window->nbressource = static_cast<int32_t>(n);
    kq_twbressource &r = block[n - 1];
    // The new slot has no defined content, so it is cleared first. Fields not set below stay zero,
    // like the bitmap of a control that is not one of the two button types.
    std::memset(&r, 0, sizeof(r));
    r.type = type;
    kq_str_copy(r.name, name);
    kq_str_copy(r.text, text);
    // The record keeps the caller's pointer itself, although what is painted below comes from a
    // copy.
    if (type == kq_wbressource_button || type == kq_wbressource_invisiblebutton)
        r.bitmap = p.bitmap;
    r.posx = kq_winbox_saturate(kq_wbcontrol_unit * int64_t(x));
    r.posy = kq_winbox_saturate(kq_wbcontrol_unit * int64_t(y));
    int64_t w = 0, h = 0;
    kq_wbcontrol_size(type, r, p, &w, &h);
    r.sizex = kq_winbox_saturate(w);
    r.sizey = kq_winbox_saturate(h);
    r.min = p.min;
    r.max = p.max;
    r.ptrmin = p.ptrmin;
    r.ptrmax = p.ptrmax;
    r.mask = p.mask;
    r.comp = p.comp;
    r.ptrlong = p.ptrlong;
    r.ptrchar = p.ptrchar;
    r.inertia = p.inertia;
    r.alpha = p.alpha;
    r.red = p.red;
    r.green = p.green;
    r.blue = p.blue;
    r.shortcut = shortcut;
    // Comes last because painting reads the finished record. A window without a client bitmap
    // still gets its control; only the painting is left out.
    if (window->bitmap != nullptr)
        kq_wbcontrol_paint(window->bitmap, r, p);
    // The result is 0 for a created control as well as for a refused one, so it does not tell the
    // caller which happened.
    return 0;
}

// For the types that are on or off; kq_winbox_ressourceison shows how mask and comp decide it.
kq_twbparam kq_wbcontrol_check(int mask, int comp, int *value)
{
    kq_twbparam p;
    p.mask = mask;
    p.comp = comp;
    p.ptrlong = value;
    return p;
}

kq_twbparam kq_wbcontrol_sized(int sizex, int sizey, kq_tbitmap *bitmap = nullptr)
{
    kq_twbparam p;
    p.sizex = sizex;
    p.sizey = sizey;
    p.bitmap = bitmap;
    return p;
}

// A length of 64 gives a maximum of 62 characters. The subtraction is made in 64 bits so that it
// cannot wrap for the lowest int.
kq_twbparam kq_wbcontrol_chars(int length, char *value)
{
    kq_twbparam p;
    p.length = length;
    p.min = 0;
    p.max = kq_winbox_saturate(int64_t(length) - 2);
    p.ptrchar = value;
    return p;
}

kq_twbparam kq_wbcontrol_ranged(int min, int max, int *value)
{
    kq_twbparam p;
    p.min = min;
    p.max = max;
    p.ptrlong = value;
    return p;
}

// The limits are passed as pointers, unlike those of kq_wbcontrol_ranged, so the range can change
// after the scroller has been created.
kq_twbparam kq_wbcontrol_scroller(int length, int *ptrmin, int *ptrmax, int comp, int *value, int *inertia)
{
    kq_twbparam p;
    p.length = length;
    p.ptrmin = ptrmin;
    p.ptrmax = ptrmax;
    p.comp = comp;
    p.ptrlong = value;
    p.inertia = inertia;
    return p;
}

} // namespace

// Lets other code draw a stretched face as the buttons here do; null arguments draw nothing.
void kq_winbox_drawthreeslice(kq_tbitmap *target, kq_tbitmap *picture, int x, int y, int w)
{
    if (target != nullptr && picture != nullptr)
        kq_wbcontrol_threeslicecopy(target, picture, x, y, w);
}

// A null record, or one with no value bound to it, counts as off.
int kq_winbox_ressourceison(const kq_twbressource *r)
{
    if (r == nullptr || r->ptrlong == nullptr)
        return 0;
    // A nonzero mask takes precedence over comp, and one shared bit is enough: mask 6 with value 4
    // is on. With mask 0 the value must equal comp, so several controls on one variable can each
    // stand for one of its values.
    if (r->mask != 0)
        return (*r->ptrlong & r->mask) != 0 ? 1 : 0;
    return *r->ptrlong == r->comp ? 1 : 0;
}

int kq_winbox_windowcreatetextressource(kq_twbwindow *window, const char *name, const char *text, int x, int y,
                                        int shortcut)
{
    return kq_wbcontrol_create(window, kq_wbressource_text, name, text, x, y, {}, shortcut);
}

int kq_winbox_windowcreatecheckboxressource(kq_twbwindow *window, const char *name, const char *text, int x, int y,
                                            int mask, int comp, int *value, int shortcut)
{
    return kq_wbcontrol_create(window, kq_wbressource_checkbox, name, text, x, y,
                               kq_wbcontrol_check(mask, comp, value), shortcut);
}

int kq_winbox_windowcreateinvcheckboxressource(kq_twbwindow *window, const char *name, const char *text, int x, int y,
                                               int mask, int comp, int *value, int shortcut)
{
    return kq_wbcontrol_create(window, kq_wbressource_invcheckbox, name, text, x, y,
                               kq_wbcontrol_check(mask, comp, value), shortcut);
}

// sizex and sizey have an effect only together with a bitmap; with a null bitmap the size comes
// from the text and the button picture.
int kq_winbox_windowcreatebuttonressource(kq_twbwindow *window, const char *name, const char *text, kq_tbitmap *bitmap,
                                          int x, int y, int sizex, int sizey, int shortcut)
{
    return kq_wbcontrol_create(window, kq_wbressource_button, name, text, x, y,
                               kq_wbcontrol_sized(sizex, sizey, bitmap), shortcut);
}

int kq_winbox_windowcreateinvisiblebuttonressource(kq_twbwindow *window, const char *name, const char *text,
                                                   kq_tbitmap *bitmap, int x, int y, int sizex, int sizey,
                                                   int shortcut)
{
    return kq_wbcontrol_create(window, kq_wbressource_invisiblebutton, name, text, x, y,
                               kq_wbcontrol_sized(sizex, sizey, bitmap), shortcut);
}

// min and max go into the record as given; here only a zero length or a null value keeps the input
// from being created.
int kq_winbox_windowcreateintinputressource(kq_twbwindow *window, const char *name, const char *text, int x, int y,
                                            int length, int min, int max, int *value, int shortcut)
{
    kq_twbparam p = kq_wbcontrol_ranged(min, max, value);
    p.length = length;
    return kq_wbcontrol_create(window, kq_wbressource_intinput, name, text, x, y, p, shortcut);
}

int kq_winbox_windowcreatecharinputressource(kq_twbwindow *window, const char *name, const char *text, int x, int y,
                                             int length, char *value, int shortcut)
{
    return kq_wbcontrol_create(window, kq_wbressource_charinput, name, text, x, y, kq_wbcontrol_chars(length, value),
                               shortcut);
}

int kq_winbox_windowcreatelineressource(kq_twbwindow *window, const char *name, const char *text, int x, int y,
                                        int length, int shortcut)
{
    kq_twbparam p;
    p.length = length;
    return kq_wbcontrol_create(window, kq_wbressource_line, name, text, x, y, p, shortcut);
}

// The four component pointers are only stored. What is painted here is the frame, a fill in colour
// 4 and the label.
int kq_winbox_windowcreatecolorressource(kq_twbwindow *window, const char *name, const char *text, int x, int y,
                                         int *alpha, int *red, int *green, int *blue, int shortcut)
{
    kq_twbparam p;
    p.alpha = alpha;
    p.red = red;
    p.green = green;
    p.blue = blue;
    return kq_wbcontrol_create(window, kq_wbressource_color, name, text, x, y, p, shortcut);
}

int kq_winbox_windowcreateboxressource(kq_twbwindow *window, const char *name, const char *text, int x, int y,
                                       int sizex, int sizey, int shortcut)
{
    return kq_wbcontrol_create(window, kq_wbressource_box, name, text, x, y, kq_wbcontrol_sized(sizex, sizey),
                               shortcut);
}

int kq_winbox_windowcreateblackboxressource(kq_twbwindow *window, const char *name, const char *text, int x, int y,
                                            int sizex, int sizey, int shortcut)
{
    return kq_wbcontrol_create(window, kq_wbressource_blackbox, name, text, x, y, kq_wbcontrol_sized(sizex, sizey),
                               shortcut);
}

int kq_winbox_windowcreatewhiteboxressource(kq_twbwindow *window, const char *name, const char *text, int x, int y,
                                            int sizex, int sizey, int shortcut)
{
    return kq_wbcontrol_create(window, kq_wbressource_whitebox, name, text, x, y, kq_wbcontrol_sized(sizex, sizey),
                               shortcut);
}

int kq_winbox_windowcreategroupboxressource(kq_twbwindow *window, const char *name, const char *text, int x, int y,
                                            int sizex, int sizey, int shortcut)
{
    return kq_wbcontrol_create(window, kq_wbressource_groupbox, name, text, x, y, kq_wbcontrol_sized(sizex, sizey),
                               shortcut);
}

// length adds steps of 8 pixels to the base of 168, so 22 gives a track of 344 pixels.
int kq_winbox_windowcreatehscrollerressource(kq_twbwindow *window, const char *name, const char *text, int x, int y,
                                             int length, int *ptrmin, int *ptrmax, int comp, int *value, int *inertia,
                                             int shortcut)
{
    return kq_wbcontrol_create(window, kq_wbressource_hscroller, name, text, x, y,
                               kq_wbcontrol_scroller(length, ptrmin, ptrmax, comp, value, inertia), shortcut);
}

int kq_winbox_windowcreatevscrollerressource(kq_twbwindow *window, const char *name, const char *text, int x, int y,
                                             int length, int *ptrmin, int *ptrmax, int comp, int *value, int *inertia,
                                             int shortcut)
{
    return kq_wbcontrol_create(window, kq_wbressource_vscroller, name, text, x, y,
                               kq_wbcontrol_scroller(length, ptrmin, ptrmax, comp, value, inertia), shortcut);
}

// Paints the raised frame only; the text is stored in the record but not drawn.
int kq_winbox_windowcreatesimplebuttonressource(kq_twbwindow *window, const char *name, const char *text, int x, int y,
                                                int sizex, int sizey, int shortcut)
{
    return kq_wbcontrol_create(window, kq_wbressource_simplebutton, name, text, x, y,
                               kq_wbcontrol_sized(sizex, sizey), shortcut);
}

// Takes the same length rule as the plain character input and differs here in its type and its
// flat background.
int kq_winbox_windowcreatecharpasswordinputressource(kq_twbwindow *window, const char *name, const char *text, int x,
                                                     int y, int length, char *value, int shortcut)
{
    return kq_wbcontrol_create(window, kq_wbressource_charinputpassword, name, text, x, y,
                               kq_wbcontrol_chars(length, value), shortcut);
}

int kq_winbox_windowcreatetogglebuttonressource(kq_twbwindow *window, const char *name, const char *text, int x, int y,
                                                int mask, int comp, int *value, int shortcut)
{
    return kq_wbcontrol_create(window, kq_wbressource_togglebutton, name, text, x, y,
                               kq_wbcontrol_check(mask, comp, value), shortcut);
}

int kq_winbox_windowcreateinvtogglebuttonressource(kq_twbwindow *window, const char *name, const char *text, int x,
                                                   int y, int mask, int comp, int *value, int shortcut)
{
    return kq_wbcontrol_create(window, kq_wbressource_invtogglebutton, name, text, x, y,
                               kq_wbcontrol_check(mask, comp, value), shortcut);
}

int kq_winbox_windowcreatesliderressource(kq_twbwindow *window, const char *name, const char *text, int x, int y,
                                          int min, int max, int *value, int shortcut)
{
    return kq_wbcontrol_create(window, kq_wbressource_slider, name, text, x, y, kq_wbcontrol_ranged(min, max, value),
                               shortcut);
}

int kq_winbox_windowcreatespinnerressource(kq_twbwindow *window, const char *name, const char *text, int x, int y,
                                           int min, int max, int *value, int shortcut)
{
    return kq_wbcontrol_create(window, kq_wbressource_spinner, name, text, x, y, kq_wbcontrol_ranged(min, max, value),
                               shortcut);
}

int kq_winbox_windowcreatedroplistressource(kq_twbwindow *window, const char *name, const char *text, int x, int y,
                                            char *value, int shortcut)
{
    kq_twbparam p;
    p.ptrchar = value;
    return kq_wbcontrol_create(window, kq_wbressource_droplist, name, text, x, y, p, shortcut);
}

// An index outside 0 to 3 adds no control.
int kq_winbox_windowcreatecustombuttonressource(kq_twbwindow *window, const char *name, const char *text, int x, int y,
                                                int index, int shortcut)
{
    kq_twbparam p;
    p.index = index;
    return kq_wbcontrol_create(window, kq_wbressource_custombutton, name, text, x, y, p, shortcut);
}
