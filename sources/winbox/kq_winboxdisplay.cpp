// A window on the screen: the saved background back, the frame from single
// columns and rows of the skin pictures (so any picture stretches to any
// window), the client bitmap, the menu titles and the controls' live parts.

#include <algorithm>
#include <cstdint>

#include "kq_bitmap.h"
#include "kq_drawmode.h"
#include "kq_screen.h"
#include "kq_str.h"
#include "kq_winboxmenu.h"
#include "kq_winboxprint.h"
#include "kq_winboxwindow.h"

namespace {

constexpr int kq_wbdisplay_opaque = 255;
constexpr int kq_wbdisplay_textfont = 1;
constexpr int kq_wbdisplay_titlefont = 2;
// Characters of a drop list value kept by the first cut; the pixel width of the field can shorten
// it further.
constexpr int kq_wbdisplay_dropshown = 16;
constexpr int kq_wbdisplay_dropinset = 5;
// Pixel width reckoned for one character when an input's text is cut to its field.
constexpr int kq_wbdisplay_inputcell = 8;
constexpr int kq_wbdisplay_track = 52;     // scroller arrows and pages before the thumb track
// Pixels a slider's thumb travels from min to max, whatever the control's own width.
constexpr int kq_wbdisplay_slidertrack = 64;
constexpr int kq_wbdisplay_menux = 10;
// Width of one menu title's cell, counted in characters of the title font; the title is centred in
// it.
constexpr int kq_wbdisplay_menutitlecells = 7;

// A block of a skin picture in alpha blend.
void kq_wbdisplay_block(int64_t x, int64_t y, int srcx, int w, int h, kq_tbitmap *picture)
{
    // Callers add window positions and sizes in 64 bits so that the sums cannot overflow an int;
    // narrowing happens only at the draw call. The source row is fixed at 0, so a block always
    // starts at the top of its picture.
    kq_screen_drawbitmapblock(kq_winbox_saturate(x), kq_winbox_saturate(y), srcx, 0, w, h, picture, kq_drawmode_blend,
                              kq_wbdisplay_opaque, kq_wbdisplay_opaque, kq_wbdisplay_opaque, kq_wbdisplay_opaque);
}

void kq_wbdisplay_picture(int64_t x, int64_t y, kq_tbitmap *picture, int mode)
{
    kq_screen_drawbitmap(kq_winbox_saturate(x), kq_winbox_saturate(y), picture, mode, kq_wbdisplay_opaque,
                         kq_wbdisplay_opaque, kq_wbdisplay_opaque, kq_wbdisplay_opaque);
}

void kq_wbdisplay_side(int64_t x, int64_t y, int64_t rows, kq_tbitmap *picture)
{
    // Besides a missing picture, this skips a piece lying wholly above the screen: with y at -5
    // and 4 rows to draw, -5 + 4 is not above 0. A piece that crosses the top edge is still passed
    // on.
    if (picture == nullptr || y + std::min<int64_t>(rows, picture->sizey) <= 0)
        return;
    kq_screen_drawbitmapblock(kq_winbox_saturate(x), kq_winbox_saturate(y), 0, 0, picture->sizex,
                              static_cast<int>(std::min<int64_t>(rows, picture->sizey)), picture, kq_drawmode_blend,
                              kq_wbdisplay_opaque, kq_wbdisplay_opaque, kq_wbdisplay_opaque, kq_wbdisplay_opaque);
}

void kq_wbdisplay_frame(const kq_twbwindow *window)
{
    const int64_t x = window->posx, y = window->posy, b = window->bordersize, h = window->headsize;
    const int64_t cw = window->clientsizex, ch = window->clientsizey, fw = cw + 2 * b;
    kq_tbitmap *button = ptr_twinbox.winbutton;
    const int split = ptr_twinbox.titlesplit;
    const int hh = static_cast<int>(h);
    if (button != nullptr) {
        const int bw = button->sizex;
        // Columns 0 to split - 1 form the left cap, column split is repeated across the middle,
        // and the columns after it form the right cap. With a 64-pixel picture, split 20 and a
        // 300-pixel frame, the caps cover 0 to 19 and 257 to 299 and the loop fills 20 to 256. In
        // a frame narrower than the picture the loop does nothing and the right cap is drawn over
        // the left.
        for (int64_t i = split; i <= fw - (bw - split); i++)
            kq_wbdisplay_block(x + i, y, split, 1, hh, button);
        kq_wbdisplay_block(x, y, 0, split, hh, button);
        kq_wbdisplay_block(x + fw - (bw - split - 1), y, split + 1, bw - split - 1, hh, button);
        // A title that does not fit is left out rather than cut.
        const int64_t room = cw - bw - 5;
        if (int64_t(kq_str_getsize(window->title)) * kq_winbox_getfontsizex(kq_wbdisplay_textfont) < room)
            kq_winbox_printfontextended(window->title, kq_winbox_saturate(x + 27),
                                        kq_winbox_saturate(y + 3 + h / 2 -
                                                         kq_winbox_getfontsizey(kq_wbdisplay_titlefont) / 2),
                                        kq_wbdisplay_titlefont, ptr_twinbox.color[4].value,
                                        ptr_twinbox.color[0].value, ptr_twinbox.color[0].value,
                                        kq_winbox_printshadow);
    }
    // A border picture is drawn at every client row; one taller than a row
    // is cut at the client's last row, so that it never covers the bottom
    // border nor the screen below the frame (which no save holds).
    const int sh = kq_screen_getsizey();
    for (int64_t i = 0; i < ch; i++) {
        // Rows only go down from here, so the first one below the screen ends the loop. Rows above
        // the screen are passed over one by one in kq_wbdisplay_side instead, since later ones may
        // be visible.
        if (y + h + i >= sh)
            break;
        // ch - i is the number of client rows left, which is what cuts a tall picture: with 100
        // client rows and a picture 4 rows high, the piece at row 98 draws only 2.
        kq_wbdisplay_side(x, y + h + i, ch - i, ptr_twinbox.winborderleft);
        kq_wbdisplay_side(x + cw + b, y + h + i, ch - i, ptr_twinbox.winborderright);
    }
    kq_tbitmap *bottom = ptr_twinbox.winborderbottom;
    if (bottom != nullptr) {
        // The bottom picture is split in the middle: its left half, column hb stretched between,
        // then hb columns starting at hb. The rows drawn come from the window's footsize, not from
        // the picture's height.
        const int hb = bottom->sizex / 2, f = window->footsize;
        const int64_t yb = y + h + ch;
        for (int64_t i = hb; i <= fw - hb; i++)
            kq_wbdisplay_block(x + i, yb, hb, 1, f, bottom);
        kq_wbdisplay_block(x, yb, 0, hb, f, bottom);
        kq_wbdisplay_block(x + fw - hb, yb, hb, hb, f, bottom);
    }
}

void kq_wbdisplay_menu(const kq_twbwindow *window)
{
    const kq_twinboxmenu *menu = window->menu;
    const int64_t perpage = ptr_twinbox.menutitlesperpage;
    int64_t first = int64_t(ptr_twinbox.menupage) * perpage;
    // A page past the last menu steps back by one and the shared menupage keeps the change. With 9
    // menus, 4 per page and page 3, first would be 12, so page 2 is shown from menu 8. A page
    // still too far gives an empty loop below, and the next display steps back again.
    if (first >= menu->nbmenu) {
        ptr_twinbox.menupage = std::max(ptr_twinbox.menupage - 1, 0);
        first = int64_t(ptr_twinbox.menupage) * perpage;
    }
    const int w2 = kq_winbox_getfontsizex(kq_wbdisplay_titlefont);
    const int64_t cell = int64_t(kq_wbdisplay_menutitlecells) * w2;
    // A font without width would make the division below divide by zero.
    if (cell <= 0)
        return;
    const int64_t last = std::min<int64_t>(first + (window->clientsizex - 16) / cell, menu->nbmenu);
    const int64_t x0 = int64_t(window->posx) + window->bordersize + kq_wbdisplay_menux + cell / 2;
    const int64_t y = int64_t(window->posy) + window->headsize + 4;
    for (int64_t k = first; k < last; k++) {
        const char *name = menu->menu[k].name;
        // x0 already points to the middle of the first cell, so half the text's width is taken
        // off. With a font 10 pixels wide the cell is 70; a 4-letter name starts 35 - 20 = 15
        // pixels into it, and the next cell begins 73 pixels further right.
        const int64_t x = x0 + (k - first) * (cell + 3) - (int64_t(w2) * kq_str_getsize(name)) / 2;
        kq_winbox_printfontextended(name, kq_winbox_saturate(x), kq_winbox_saturate(y), kq_wbdisplay_titlefont,
                                    ptr_twinbox.color[4].value, ptr_twinbox.color[0].value,
                                    ptr_twinbox.color[4].value, kq_winbox_printshadow);
    }
}

// A value's text cut to the characters the field shows.
void kq_wbdisplay_cut(char *text, int64_t n)
{
    // Fields too narrow for their margins can give a negative count; it becomes 0, which empties
    // the text instead of writing before the buffer.
    if (n < 0)
        n = 0;
    if (kq_str_getsize(text) > n)
        text[n] = 0;
}

void kq_wbdisplay_input(kq_twbwindow *window, const kq_twbressource &r, bool password)
{
    // The value is formatted or copied here first, so the cut for display never shortens what the
    // control points to.
    char text[kq_winbox_textmax];
    if (r.type == kq_wbressource_intinput) {
        if (r.ptrlong == nullptr)
            return;
        kq_str_inttodec(text, *r.ptrlong);
    } else {
        if (r.ptrchar == nullptr)
            return;
        kq_str_copy(text, r.ptrchar);
    }
    // The 6 pixels are the 3-pixel margin on both sides. A field 70 wide shows 64 / 8 = 8
    // characters; one narrower than 14 shows none. The start of the text is what stays visible.
    kq_wbdisplay_cut(text, (int64_t(r.sizex) - 6) / kq_wbdisplay_inputcell);
    const int x = kq_winbox_saturate(int64_t(r.posx) + 3), y = kq_winbox_saturate(int64_t(r.posy) + 3);
    if (password)
        kq_winbox_windowprintpassword(window, text, x, y, kq_wbdisplay_textfont, 0);
    else
        kq_winbox_windowprint(window, text, x, y, kq_wbdisplay_textfont, 0);
}

// A quarter of the distance, rounded down, then one unit more.
void kq_wbdisplay_ease(int32_t *value, int32_t target)
{
    // Going from 0 to 100 gives 25, then 26; from 100 to 0 it gives 75, then 74. The extra unit is
    // what lets the value arrive: from 99 towards 100 the shift alone gives 99 again and would
    // stay there forever. The sum is taken in 64 bits because three times a large value does not
    // fit in 32.
    int64_t v = (3 * int64_t(*value) + target) >> 2;
    if (v < target)
        v++;
    else if (v > target)
        v--;
    *value = static_cast<int32_t>(v);
}

void kq_wbdisplay_scroller(kq_twbwindow *window, const kq_twbressource &r)
{
    if (r.ptrlong == nullptr || r.inertia == nullptr || r.ptrmin == nullptr || r.ptrmax == nullptr)
        return;
    // Displaying moves the caller's value: each display brings *ptrlong closer to the target held
    // in *inertia, so the pace depends on how often the window is displayed. This comes before the
    // range test and the thumb lookup, so the value moves even when no thumb is drawn.
    kq_wbdisplay_ease(r.ptrlong, *r.inertia);
    const int64_t lo = *r.ptrmin, hi = *r.ptrmax, v = *r.inertia;
    // The maximum is exclusive, unlike the slider's. The test also turns away an empty range,
    // which keeps hi - lo above zero for the division below.
    if (v < lo || v >= hi)
        return;
    const bool across = r.type == kq_wbressource_hscroller;
    kq_tbitmap *thumb = across ? ptr_twinbox.hcursor : ptr_twinbox.vcursor;
    if (thumb == nullptr)
        return;
    // Skins whose thumb fills the track keep it at the track start.
    const int64_t track = (across ? int64_t(r.sizex) - thumb->sizex : int64_t(r.sizey) - thumb->sizey) -
                          2 * kq_wbdisplay_track;
    // The thumb stands at the target, not at the value still easing towards it. With a height of
    // 200 and a thumb of 16 the track is 200 - 16 - 104 = 80; in a range of 0 to 10, target 5
    // gives 52 + 40 = 92.
    const int64_t along = kq_wbdisplay_track + (track > 0 ? track * (v - lo) / (hi - lo) : 0);
    const int64_t x = across ? r.posx + along : int64_t(r.posx) + 2;
    const int64_t y = across ? int64_t(r.posy) + 2 : r.posy + along;
    kq_winbox_windowdrawbitmap(window, kq_winbox_saturate(x), kq_winbox_saturate(y), thumb, kq_drawmode_blend,
                               kq_wbdisplay_opaque, kq_wbdisplay_opaque, kq_wbdisplay_opaque, kq_wbdisplay_opaque);
}

void kq_wbdisplay_slider(kq_twbwindow *window, const kq_twbressource &r)
{
    kq_tbitmap *thumb = ptr_twinbox.slider;
    // Left open by the layout: an empty range shows no thumb.
    if (r.ptrlong == nullptr || thumb == nullptr || r.max == r.min)
        return;
    const int64_t v = *r.ptrlong;
    // Both ends are allowed here. A reversed range rejects every value, so the division below
    // always has a positive divisor.
    if (v < r.min || v > r.max)
        return;
    // Half the thumb's width is taken off to centre it on the value: in a range of 0 to 100, value
    // 50 lies 32 pixels in, and a thumb 10 wide starts at posx + 27.
    const int64_t x = r.posx + (v - r.min) * kq_wbdisplay_slidertrack / (int64_t(r.max) - r.min) - thumb->sizex / 2;
    kq_winbox_windowdrawbitmap(window, kq_winbox_saturate(x), r.posy, thumb, kq_drawmode_alphatest, kq_wbdisplay_opaque,
                               kq_wbdisplay_opaque, kq_wbdisplay_opaque, kq_wbdisplay_opaque);
}

void kq_wbdisplay_color(kq_twbwindow *window, const kq_twbressource &r)
{
    if (r.red == nullptr || r.green == nullptr || r.blue == nullptr)
        return;
    // The swatch is filled 2 pixels inside the control on every side, so a 20 by 20 control gets a
    // 16 by 16 fill and its painted edge stays. It goes into the client bitmap, not straight to
    // the screen.
    kq_bitmap_drawbox(window->bitmap, kq_winbox_saturate(int64_t(r.posx) + 2), kq_winbox_saturate(int64_t(r.posy) + 2),
                      kq_winbox_saturate(int64_t(r.sizex) - 4), kq_winbox_saturate(int64_t(r.sizey) - 4),
                      ptr_twinbox.color[4].a, *r.red, *r.green, *r.blue, kq_drawmode_copy, kq_wbdisplay_opaque,
                      kq_wbdisplay_opaque, kq_wbdisplay_opaque, kq_wbdisplay_opaque);
}

void kq_wbdisplay_toggle(kq_twbwindow *window, const kq_twbressource &r)
{
    kq_tbitmap *face = kq_winbox_ressourceison(&r) != 0 ? ptr_twinbox.togglebutton : ptr_twinbox.button;
    // The face is painted before the text, which would otherwise be covered. Both go into the
    // client bitmap, whose pixels last from one display to the next, so the face is drawn anew
    // each time.
    kq_winbox_drawthreeslice(window->bitmap, face, r.posx, r.posy, r.sizex);
    // Placed on the button picture whichever face is shown, as the creator does.
    const kq_tbitmap *b = ptr_twinbox.button;
    const int64_t x = int64_t(r.posx) + 2 + (kq_winbox_picturesizex(b) - 1) / 2;
    const int64_t y = int64_t(r.posy) + kq_winbox_picturesizey(b) / 2 - kq_winbox_getfontsizey(kq_wbdisplay_textfont) / 2;
    const kq_twinboxcolor &c = ptr_twinbox.color[4];
    kq_bitmap_drawtext(window->bitmap, kq_winbox_saturate(x), kq_winbox_saturate(y), r.text, kq_wbdisplay_textfont,
                       kq_drawmode_blendmod, c.a, c.r, c.g, c.b);
}

void kq_wbdisplay_droplist(kq_twbwindow *window, const kq_twbressource &r)
{
    char text[kq_winbox_textmax];
    // A control without a text pointer shows the word "null". As with the inputs, a local copy
    // takes the cuts.
    kq_str_copy(text, r.ptrchar != nullptr ? r.ptrchar : "null");
    kq_wbdisplay_cut(text, kq_wbdisplay_dropshown);
    // A value wider than the field is cut again, so that it never runs over
    // the arrow or the label beside the picture.
    const int64_t room = int64_t(r.sizex) - kq_wbdisplay_dropinset - kq_winbox_droplistarrow;
    // The text is measured again after each character removed, and the loop ends at an empty text
    // even when room is negative.
    for (int64_t n = kq_str_getsize(text); n > 0 && kq_winbox_getfonttextsize(kq_wbdisplay_titlefont, text) > room;)
        text[--n] = 0;
    kq_winbox_windowprint(window, text, kq_winbox_saturate(int64_t(r.posx) + kq_wbdisplay_dropinset),
                          kq_winbox_saturate(int64_t(r.posy) + kq_wbdisplay_dropinset), kq_wbdisplay_titlefont,
                          ptr_twinbox.color[4].value);
}

// Tells which controls paint into the window's client bitmap. Both passes of
// kq_winbox_windowdisplay divide the controls by this test, so a new type that paints there must
// be added here, or its changes would reach the screen one display late.
bool kq_wbdisplay_inbitmap(const kq_twbressource &r)
{
    return r.type == kq_wbressource_color || r.type == kq_wbressource_togglebutton ||
           r.type == kq_wbressource_invtogglebutton;
}

void kq_wbdisplay_control(kq_twbwindow *window, kq_twbressource &r)
{
    switch (r.type) {
    case kq_wbressource_checkbox:
    case kq_wbressource_invcheckbox: {
        if (r.ptrlong == nullptr || ptr_twinbox.togglecheckbox == nullptr)
            break;
        const bool on = kq_winbox_ressourceison(&r) != 0;
        // A check box gets the mark when its state is on, an inverted one when it is off. Nothing
        // is drawn otherwise: the unmarked box is already in the client bitmap.
        if (on == (r.type == kq_wbressource_checkbox))
            kq_winbox_windowdrawbitmap(window, r.posx, r.posy, ptr_twinbox.togglecheckbox, kq_drawmode_blend,
                                       kq_wbdisplay_opaque, kq_wbdisplay_opaque, kq_wbdisplay_opaque,
                                       kq_wbdisplay_opaque);
        break;
    }
    case kq_wbressource_intinput:
    case kq_wbressource_charinput:
        kq_wbdisplay_input(window, r, false);
        break;
    case kq_wbressource_charinputpassword:
        kq_wbdisplay_input(window, r, true);
        break;
    case kq_wbressource_color:
        kq_wbdisplay_color(window, r);
        break;
    case kq_wbressource_hscroller:
    case kq_wbressource_vscroller:
        kq_wbdisplay_scroller(window, r);
        break;
    case kq_wbressource_togglebutton:
    case kq_wbressource_invtogglebutton:
        kq_wbdisplay_toggle(window, r);
        break;
    case kq_wbressource_slider:
        kq_wbdisplay_slider(window, r);
        break;
    case kq_wbressource_droplist:
        kq_wbdisplay_droplist(window, r);
        break;
    default:
        // The rest look as their creator painted them into the client bitmap.
        break;
    }
}

} // namespace

// Draws the window in layers from back to front, so the order of the steps matters. It also
// changes state: scroller values ease towards their targets and the shared menu page may step
// back. Nothing happens while ptr_twinbox.logo is null.
void kq_winbox_windowdisplay(kq_twbwindow *window)
{
    if (ptr_twinbox.logo == nullptr || window == nullptr)
        return;
    // The frame pictures are blended, so they need the saved background beneath them; blended over
    // the previous frame, their translucent parts would build up with each display.
    kq_winbox_windowrestorebackground(window);
    // The flag leaves out the whole frame, side and bottom borders included. The client bitmap is
    // still placed by bordersize and headsize.
    if ((window->flags & kq_wbwindow_flagnoheader) == 0)
        kq_wbdisplay_frame(window);
    // Swatches and toggle faces repaint the client bitmap: before it is put
    // on the screen, so that the first display shows their values.
    for (int i = 0; i < window->nbressource; i++)
        if (kq_wbdisplay_inbitmap(window->ressource[i]))
            kq_wbdisplay_control(window, window->ressource[i]);
    // Copy mode replaces the whole client area, which wipes the marks, texts and thumbs of the
    // last display. Menu titles and the remaining controls must therefore follow it.
    if (window->bitmap != nullptr)
        kq_wbdisplay_picture(int64_t(window->posx) + window->bordersize, int64_t(window->posy) + window->headsize,
                             window->bitmap, kq_drawmode_copy);
    if (window->menu != nullptr)
        kq_wbdisplay_menu(window);
    for (int i = 0; i < window->nbressource; i++)
        if (!kq_wbdisplay_inbitmap(window->ressource[i]))
            kq_wbdisplay_control(window, window->ressource[i]);
}
