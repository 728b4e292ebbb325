// Fonts: the font list, glyph widths, links, the effect table, and text
// measured, wrapped and printed in 8-bit and 16-bit twins.
#include "kq_font.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "kq_bitmap.h"
#include "kq_drawmode.h"
#include "kq_driver.h"
#include "kq_str.h"
#include "kq_unicode.h"
#include "kq_xarray.h"

// Creates fonts whose characters sit in a grid of cells on a bitmap or on a material's sheet, then
// measures, wraps and prints text with them. kq_font_install has to run first, because kq_font_new
// puts its fonts in the list made there. Printing picks a font for each character, possibly a
// linked one, and sends the glyph to a bitmap, the screen hook, single points or a textured quad.
// Target, depth, italic offset and effect table are global and shared by all fonts. Measuring and
// printing repeat the same font choice and advances, so a change to one needs the same change in
// the other.
kq_tglobalfont ptr_tglobalfont;

namespace {

// Null until kq_font_setscreenblit is called, and kq_font_screenblock draws nothing while it is
// null. It lives outside ptr_tglobalfont, so install and uninstall leave it as it is.
kq_tfontscreenblit kq_font_screenblit = nullptr;

kq_tbitmap *nosheet(kq_tworld3d *, const char *, int *)
{
    return nullptr;
}
void noshader(int, int, int, int, int, int, int) {}
void nobegin(int) {}
void novertex(float, float, float, float, float, float, float) {}
void nomapchannel(float, float) {}
void noend() {}
void nopoint(float, float, float) {}

const kq_tfontmateriallend kq_font_nomaterial = {nosheet};
const kq_tfontrenderlend kq_font_norender = {noshader, nobegin, novertex, nomapchannel, noend, nopoint};
const kq_tfontmateriallend *kq_font_material = &kq_font_nomaterial;
const kq_tfontrenderlend *kq_font_render = &kq_font_norender;

// The space is handled apart from the glyphs: it is never drawn, even when the font's range
// includes 32, and its width comes from spacesizex.
constexpr int kq_font_space = 32;
// Alpha above which a sheet pixel makes its column visible to the scan.
constexpr int kq_font_visiblealpha = 15;

// The two text kinds: character codes and their working strings.
template <typename C> struct kq_tfonttext;

template <> struct kq_tfonttext<char> {
    using line = kq_tstr;
    // Going through unsigned char keeps bytes above 127 positive: byte 0xE9 gives 233, not -23,
    // and so can match a font's range.
    static int code(char c) { return static_cast<unsigned char>(c); }
    static void append(char *dst, const char *src) { kq_str_append(dst, src); }
    static void appendchar(char *s, int c) { kq_str_appendchar(s, c); }
    static void copy(char *dst, const char *src) { kq_str_copy(dst, src); }
};

template <> struct kq_tfonttext<uint16_t> {
    using line = kq_tunicode;
    // Each 16-bit unit is one character code; surrogate pairs are not joined.
    static int code(uint16_t c) { return c; }
    static void append(uint16_t *dst, const uint16_t *src) { kq_unicode_append(dst, src); }
    static void appendchar(uint16_t *s, int c) { kq_unicode_appendchar(s, c); }
    static void copy(uint16_t *dst, const uint16_t *src) { kq_unicode_copy(dst, src); }
};

bool isfixed(const kq_tfont *font)
{
    return font->type == kq_font_typefixed || font->type == kq_font_typematerialfixed;
}

// These types draw from font->bitmap and free it with the font. The material types draw through
// materialindex instead.
bool isbitmapfont(int type)
{
    return type == kq_font_typefixed || type == kq_font_typeproportional;
}

bool inrange(const kq_tfont *font, int c)
{
    // The end is computed in 64 bits so that a large startchar plus nbchar cannot overflow. With
    // startchar 32 and nbchar 96 the range is 32 to 127.
    return c >= font->startchar && static_cast<int64_t>(c) < static_cast<int64_t>(font->startchar) + font->nbchar;
}

// Does no range check: c must already have passed inrange for this same font, or the pointer falls
// outside the array of nbchar entries.
kq_tfontglyph *glyph(const kq_tfont *font, int c)
{
    return static_cast<kq_tfontglyph *>(kq_xarray_getptrcell(font->glyphs)) + (c - font->startchar);
}

kq_tfont *linkedat(const kq_tfont *font, int index)
{
    auto *cell = static_cast<kq_tfont **>(kq_xarray_getcell(font->linkedfonts, index, 0));
    return cell != nullptr ? *cell : nullptr;
}

// The font that draws c: the font itself for its range and the space, else
// the last linked font that holds c, else the font itself (c missing).
kq_tfont *choosefont(kq_tfont *font, int c)
{
    if (c == kq_font_space || inrange(font, c))
        return font;
    // Walking backwards lets the most recently added link win. Only direct links are searched, not
    // the links of linked fonts, so two fonts may link to each other without a loop.
    for (int i = kq_xarray_getnbcell(font->linkedfonts) - 1; i >= 0; i--) {
        kq_tfont *other = linkedat(font, i);
        if (inrange(other, c))
            return other;
    }
    return font;
}

// choosefont also returns the main font when nobody holds c, so the range has to be tested again
// before a glyph is read.
bool isdrawn(const kq_tfont *chosen, int c)
{
    return c != kq_font_space && inrange(chosen, c);
}

// Sheet pixels of a space or missing character of the main font.
int64_t spaceadvance(const kq_tfont *font)
{
    return static_cast<int64_t>(font->spacesizex) + font->symbolspacing;
}

// Adds up advances in sheet pixels, not screen units, over at most kq_font_maxchar characters.
// Symbol spacing is counted after the last character too: with cells and spaces 8 wide and a
// spacing of 1, "a b" measures 3 * 9 = 27.
template <typename C> int textsize(kq_tfont *font, const C *text)
{
    if (font == nullptr || text == nullptr)
        return 0;
    uint32_t size = 0; // wraps as the engine's int sum does
    for (int i = 0; i < kq_font_maxchar && text[i] != 0; i++) {
        const int c = kq_tfonttext<C>::code(text[i]);
        kq_tfont *chosen = choosefont(font, c);
        // Spaces and missing characters take the main font's space width and spacing; a drawn
        // character takes both from the font that draws it, as in printline.
        int64_t w = spaceadvance(font);
        if (isdrawn(chosen, c))
            w = static_cast<int64_t>(isfixed(chosen) ? chosen->charsizex : glyph(chosen, c)->width) +
                chosen->symbolspacing;
        size += static_cast<uint32_t>(w);
    }
    return static_cast<int>(size);
}

// Geometry that places every glyph: the cell divisions never meet a zero.
bool isgeometryvalid(int nbchar, int charsizex, int charsizey, int nbcharx, int sheetwidth)
{
    // A sheet at least one cell wide also guarantees one or more cells per row in
    // kq_font_scanwidths, which divides by that count.
    return nbchar > 0 && charsizex > 0 && charsizey > 0 && nbcharx > 0 && sheetwidth >= charsizex;
}

// What a font holds besides its cell: bitmap reference, glyphs and links.
void releaseparts(kq_tfont *font)
{
    // Only the bitmap types own a reference to free. A material font may carry a bitmap pointer
    // from kq_font_new, but it is just cleared.
    if (isbitmapfont(font->type) && font->bitmap != nullptr)
        kq_bitmap_free(font->bitmap);
    font->bitmap = nullptr;
    kq_xarray_free(font->glyphs);
    font->glyphs = nullptr;
    kq_xarray_free(font->linkedfonts);
    font->linkedfonts = nullptr;
}

kq_tfont *fontat(void *cell)
{
    return static_cast<kq_tfont *>(cell);
}

// ---- printing ----

struct kq_tfontpen {
    // What one glyph is drawn with: the call's arguments, or an effect cell that replaces all six
    // values at once.
    float yoffset = 0.0f;
    int a, r, g, b;
    float slant = 0.0f; // shift of a material glyph's bottom edge
};

void kq_font_screenblock(int px, int py, int srcx, int srcy, int w, int h, kq_tbitmap *bitmap, const kq_tfontpen &pen)
{
    if (kq_font_screenblit != nullptr)
        kq_font_screenblit(px, py, srcx, srcy, w, h, bitmap, kq_font_drawmode, pen.a, pen.r, pen.g, pen.b);
}

// A textured quad of the 2D mode, texel coordinates of the 256-texel
// sheet; the slant shears the bottom edge only.
void drawmaterialglyph(kq_tfont *chosen, int w, int srcx, int srcy, float x, float y, const kq_tfontpen &pen)
{
    const kq_tfontrenderlend *r = kq_font_render;
    const float depth = ptr_tglobalfont.depth;
    // The glyph's width is scaled from sheet pixels to screen units, while the height is always
    // the full screensizey.
    const float sw = kq_font_pixeltoscreenx(chosen, static_cast<float>(w));
    const float top = y + pen.yoffset;
    const float bottom = y + chosen->screensizey + pen.yoffset;
    // The far texel coordinates name the last texel inside the glyph, hence the minus one: srcx 16
    // and width 8 give 16 to 23.
    const float u0 = static_cast<float>(srcx), u1 = static_cast<float>(static_cast<int64_t>(srcx) + w - 1);
    const float v0 = static_cast<float>(srcy);
    const float v1 = static_cast<float>(static_cast<int64_t>(srcy) + chosen->charsizey - 1);
    const float corners[4][4] = {{x, top, u0, v0},
                                 {x + sw, top, u1, v0},
                                 {x + sw + pen.slant, bottom, u1, v1},
                                 {x + pen.slant, bottom, u0, v1}};
    // The pen's colour goes in through the shader call alone; the vertices below carry a constant
    // 255 in each component.
    r->shader(0, chosen->materialindex, pen.a, pen.r, pen.g, pen.b, kq_font_materialshader);
    r->begin(0);
    for (const auto &c : corners) {
        r->vertex(c[0], c[1], depth, 255, 255, 255, 255);
        r->mapchannel(c[2], c[3]);
    }
    r->end();
}

// One point per sheet pixel that shows, in the pen's colour at full alpha.
void drawglyphpoints(kq_tfont *chosen, int w, int srcx, int srcy, float x, float y, const kq_tfontpen &pen)
{
    const kq_tfontrenderlend *r = kq_font_render;
    const float depth = ptr_tglobalfont.depth;
    // The pen's alpha is not used here. Sheet alpha only decides, against kq_font_pointalpha,
    // whether a pixel gets a point.
    r->shader(0, 0, 255, pen.r, pen.g, pen.b, kq_font_pointshader);
    for (int j = 0; j < chosen->charsizey; j++)
        for (int k = 0; k < w; k++) {
            int a = 0, cr = 0, cg = 0, cb = 0;
            kq_bitmap_getpixel(chosen->bitmap, srcx + k, srcy + j, &a, &cr, &cg, &cb);
            if (a >= kq_font_pointalpha)
                r->point(x + static_cast<float>(k), y + pen.yoffset + static_cast<float>(j), depth);
        }
}

// Turns glyph index i into a sheet position and draws according to font type and target. With 16
// cells per row, cells of 8 by 12 and startx 1, index 33 is column 1 of row 2, so srcx is 1 + 8 =
// 9 and srcy is 24.
void drawglyph(kq_tfont *chosen, const kq_tfontglyph *g, int i, float x, float y, const kq_tfontpen &pen)
{
    const int srcx = g->startx + (i % chosen->nbcharx) * chosen->charsizex;
    const int srcy = (i / chosen->nbcharx) * chosen->charsizey;
    // Material glyphs go to the render table whatever the target is; the target only matters for
    // bitmap fonts.
    if (!isbitmapfont(chosen->type)) {
        drawmaterialglyph(chosen, g->width, srcx, srcy, x, y, pen);
        return;
    }
    const int px = kq_drawline_trunc(x);
    const int py = kq_drawline_trunc(y + pen.yoffset);
    // The target doubles as a mode: two reserved values mean screen and points, and anything else
    // is used as a kq_tbitmap pointer.
    void *target = ptr_tglobalfont.target;
    if (reinterpret_cast<uintptr_t>(target) == kq_font_targetscreen)
        kq_font_screenblock(px, py, srcx, srcy, g->width, chosen->charsizey, chosen->bitmap, pen);
    else if (reinterpret_cast<uintptr_t>(target) == kq_font_targetpoints)
        drawglyphpoints(chosen, g->width, srcx, srcy, x, y, pen);
    else
        kq_bitmap_drawbitmapblock(static_cast<kq_tbitmap *>(target), px, py, srcx, srcy, g->width,
                                  chosen->charsizey, chosen->bitmap, kq_font_drawmode, pen.a, pen.r, pen.g, pen.b);
}

// Prints one line, moving x along by the same advances textsize adds up, but in screen units.
// Unlike textsize it runs to the terminating zero without a character limit.
template <typename C> void printline(kq_tfont *font, const C *text, float x, float y, int a, int r, int g, int b)
{
    if (font == nullptr || text == nullptr)
        return;
    kq_tfontpen pen{0.0f, a, r, g, b, ptr_tglobalfont.italicoffset};
    const bool effects = ptr_tglobalfont.effecttableenabled != 0;
    const int nbeffect = kq_xarray_getnbcell(ptr_tglobalfont.effecttable);
    const auto *cells = static_cast<const kq_tfonteffect *>(kq_xarray_getptrcell(ptr_tglobalfont.effecttable));
    // The effect index starts at 0 on every call, so each line printed by printwrap begins again
    // at the first effect cell.
    int e = 0;
    for (int i = 0; text[i] != 0; i++) {
        const int c = kq_tfonttext<C>::code(text[i]);
        kq_tfont *chosen = choosefont(font, c);
        // Every character takes a cell; past the end the last values stay.
        if (effects) {
            if (e < nbeffect)
                pen = kq_tfontpen{cells[e].yoffset, cells[e].a, cells[e].r, cells[e].g, cells[e].b,
                                  cells[e].italicoffset};
            e++;
        }
        if (!isdrawn(chosen, c)) {
            // The main font's scale is used because its space width is used too. The character
            // still consumed an effect cell above, which keeps cells lined up with text positions.
            x += kq_font_pixeltoscreenx(font, static_cast<float>(spaceadvance(font)));
            continue;
        }
        const kq_tfontglyph *gl = glyph(chosen, c);
        drawglyph(chosen, gl, c - chosen->startchar, x, y, pen);
        // A fixed font advances a whole cell even if its glyph entry was narrowed; a proportional
        // one advances by the glyph's width.
        if (isfixed(chosen))
            x += chosen->screensizex + kq_font_pixeltoscreenx(chosen, static_cast<float>(chosen->symbolspacing));
        else
            x += kq_font_pixeltoscreenx(chosen,
                                        static_cast<float>(static_cast<int64_t>(gl->width) + chosen->symbolspacing));
    }
}

// ---- wrapping ----

int64_t wrapwidth(const kq_tfont *font, int width)
{
    // Width 0 means practically unlimited: as many cells as the character limit allows. The
    // product is taken in 64 bits.
    return width == 0 ? static_cast<int64_t>(font->charsizex) * kq_font_maxchar : width;
}

// The wrap steps over the first kq_font_maxchar characters; emit(line, k,
// justify) receives each line, justify set for lines broken before a word
// that does not fit. Returns the number of lines.
template <typename C, typename Emit> int wrap(kq_tfont *font, const C *text, int64_t width, Emit emit)
{
    using T = kq_tfonttext<C>;
    // Text collects in word until a space, the separator or the end, then moves to line if both
    // fit. At one pixel per character and width 4, "aa bbb" puts "aa " in line, finds 3 + 3 > 4
    // for "bbb", emits "aa " with justify set and ends with "bbb" unjustified, so it returns 2.
    typename T::line line{}, word{};
    int n = 0;
    if (text == nullptr)
        return 0;
    // Reads the font's current space width each time, so emit must leave the font as it found it.
    auto fits = [&] { return static_cast<int64_t>(textsize(font, line)) + textsize(font, word) <= width; };
    auto joinword = [&] {
        T::append(line, word);
        word[0] = 0;
    };
    int p = 0;
    for (;;) {
        const int ch = T::code(text[p]);
        const bool separator = ch == font->separator;
        // A space is kept at the end of its word and so counts in the fit test; the separator is
        // not stored at all.
        if (ch != 0 && !separator)
            T::appendchar(word, ch);
        if (ch != kq_font_space && ch != 0 && !separator) {
            if (++p >= kq_font_maxchar)
                break;
            continue;
        }
        if (!fits() || separator) {
            // With nothing in line, the word is emitted alone even when it is too wide, because
            // words are never split. Two separators in a row also come through here with an empty
            // word and give a blank line.
            if (line[0] == 0) {
                T::copy(line, word);
                word[0] = 0;
            } else if (separator) {
                if (!fits())
                    p--; // the separator is read again after this line
                else
                    joinword();
            }
            emit(static_cast<const C *>(line), n++, !separator);
            // Carries the word that did not fit over to the next line. After a separator or a lone
            // word it is already empty, and so line becomes empty.
            T::copy(line, word);
            word[0] = 0;
        } else {
            joinword();
        }
        if (ch == 0 || ++p >= kq_font_maxchar)
            break;
    }
    // A word is pending here only when the character limit cut it off; on every other way out it
    // is empty and nothing changes.
    joinword();
    // An empty remainder is not emitted, so empty text gives 0 lines and a single trailing
    // separator adds none.
    if (line[0] != 0)
        emit(static_cast<const C *>(line), n++, false);
    return n;
}

template <typename C> int wrapnbline(kq_tfont *font, const C *text, int width)
{
    if (font == nullptr)
        return 0;
    // Runs the same steps as printwrap with an emit that does nothing, so the count equals the
    // lines printwrap would place.
    return wrap(font, text, wrapwidth(font, width), [](const C *, int, bool) {});
}

template <typename C>
void printwrap(kq_tfont *font, const C *text, float x, float y, int a, int r, int g, int b, int width, int align)
{
    if (font == nullptr)
        return;
    const int64_t w = wrapwidth(font, width);
    const float h = kq_font_pixeltoscreeny(font, static_cast<float>(font->spacesizey));
    // Case 3 changes the space width for one line; this is the value it puts back.
    const int saved = font->spacesizex;
    wrap(font, text, w, [&](const C *emitted, int k, bool justify) {
        typename kq_tfonttext<C>::line line;
        // Works on a copy, because wrap still owns the emitted buffer. One trailing space is cut
        // so that it does not shift centred or right-aligned text.
        kq_tfonttext<C>::copy(line, emitted);
        int len = 0;
        while (line[len] != 0)
            len++;
        if (len > 0 && line[len - 1] == kq_font_space)
            line[--len] = 0;
        const int s = textsize(font, static_cast<const C *>(line));
        const float ly = y + static_cast<float>(k) * h;
        // Align 0 starts the line at x, 1 centres it on x, 2 ends it at x, and 3 starts at x with
        // widened spaces.
        switch (align) {
        case 0:
            printline(font, static_cast<const C *>(line), x, ly, a, r, g, b);
            break;
        case 1:
            printline(font, static_cast<const C *>(line), x - 0.5f * kq_font_pixeltoscreenx(font, float(s)), ly, a,
                      r, g, b);
            break;
        case 2:
            printline(font, static_cast<const C *>(line), x - kq_font_pixeltoscreenx(font, float(s)), ly, a, r, g,
                      b);
            break;
        case 3: {
            int m = 0;
            for (int i = 0; i < kq_font_maxchar && line[i] != 0; i++)
                m += line[i] == kq_font_space ? 1 : 0;
            // The space width never shrinks, even when the line is wider than w and the difference
            // is negative. Writing the field directly bypasses the charsizex cap of
            // kq_font_setspacesizex. Lines ended by a separator, the last remainder and lines
            // without spaces keep their normal spaces.
            if (justify && m > 0)
                font->spacesizex = static_cast<int>(
                    std::min<int64_t>(std::max<int64_t>(font->spacesizex, (w - s) / m), INT32_MAX));
            printline(font, static_cast<const C *>(line), x, ly, a, r, g, b);
            // Has to happen before returning to wrap, which measures the next words with this same
            // field.
            font->spacesizex = saved;
            break;
        }
        default:
            break; // the line only counts
        }
    });
}

} // namespace

// ---- module ----

void kq_font_install()
{
    // A second install drops every existing font and setting before starting afresh.
    if (ptr_tglobalfont.fonts != nullptr)
        kq_font_uninstall();
    ptr_tglobalfont = kq_tglobalfont{};
    ptr_tglobalfont.fonts = kq_xarray_newdynamicfreelist(static_cast<int>(sizeof(kq_tfont)));
    ptr_tglobalfont.depth = kq_driver_getznearlimit();
}

void kq_font_uninstall()
{
    kq_txarray *list = ptr_tglobalfont.fonts;
    // Every font is released whatever its reference count, and without the parent notification
    // kq_font_free gives. Font pointers held elsewhere must not be used afterwards.
    for (void *cell = kq_xarray_getcellfirst(list, 0); cell != nullptr; cell = kq_xarray_getnextcell(list, cell))
        releaseparts(fontat(cell));
    kq_xarray_free(ptr_tglobalfont.effecttable);
    kq_xarray_free(list);
    ptr_tglobalfont = kq_tglobalfont{};
}

// ---- record and list ----

// Cells are placed by the sheet's width here, not by the cells-per-row value.
void kq_font_scanwidths(kq_tfont *font, kq_tbitmap *sheet)
{
    // Fixed fonts keep their full-cell entries. The other tests ensure that perrow is at least 1
    // and that glyphs has an entry for each index written below.
    if (font == nullptr || sheet == nullptr || isfixed(font) || font->charsizex <= 0 || sheet->sizex < font->charsizex ||
        kq_xarray_getnbcell(font->glyphs) < font->nbchar)
        return;
    // The material type counts one texel more.
    const int extra = font->type == kq_font_typematerialproportional ? 2 : 1;
    const int perrow = sheet->sizex / font->charsizex;
    auto *glyphs = static_cast<kq_tfontglyph *>(kq_xarray_getptrcell(font->glyphs));
    for (int i = 0; i < font->nbchar; i++) {
        const int x0 = font->charsizex * (i % perrow);
        const int64_t y0 = static_cast<int64_t>(font->charsizey) * (i / perrow);
        // Tells whether a column of the current cell has a pixel above the alpha limit. Alpha
        // starts at 0, so a pixel that is not read counts as invisible.
        auto visible = [&](int col) {
            for (int r = 0; r < font->charsizey; r++) {
                int a = 0, cr, cg, cb;
                const int64_t y = std::min<int64_t>(y0 + r, sheet->sizey);
                kq_bitmap_getpixel(sheet, x0 + col, static_cast<int>(y), &a, &cr, &cg, &cb);
                if (a > kq_font_visiblealpha)
                    return true;
            }
            return false;
        };
        int left = 0;
        while (left < font->charsizex && !visible(left))
            left++;
        int width = font->spacesizex;
        // A cell with no visible column gets the space width, starting at its left edge.
        if (left == font->charsizex) {
            left = 0;
        } else {
            int right = font->charsizex - 1;
            while (right > left && !visible(right))
                right--;
            // With visible columns 2 to 6 the width is 5 for a bitmap font and 6 for a material
            // one.
            width = right - left + extra;
        }
        // Keeps the glyph inside its cell, which the extra texel could otherwise leave: cell 8,
        // columns 2 to 7 on a material gives 7, cut to 6.
        if (left + width > font->charsizex)
            width = font->charsizex - left;
        glyphs[i] = kq_tfontglyph{left, width};
    }
}

namespace {

// The material's texture as a 256 x 256 sheet, or null.
kq_tbitmap *materialsheet(kq_tworld3d *world, const char *materialname, int *index)
{
    if (world == nullptr || materialname == nullptr)
        return nullptr;
    kq_tbitmap *sheet = kq_font_material->sheet(world, materialname, index);
    if (sheet == nullptr)
        return nullptr;
    if (sheet->sizex != kq_font_materialsheetsize || sheet->sizey != kq_font_materialsheetsize)
        kq_bitmap_changesize(sheet, kq_font_materialsheetsize, kq_font_materialsheetsize);
    // Checked after the resize, so a sheet that could not be brought to size is freed here. A
    // sheet that is returned belongs to the caller.
    if (sheet->picture == nullptr || sheet->sizex != kq_font_materialsheetsize) {
        kq_bitmap_free(sheet);
        return nullptr;
    }
    return sheet;
}

} // namespace

kq_tfont *kq_font_new(const char *name, kq_tbitmap *bitmap, kq_tworld3d *world, const char *materialname,
                      int startchar, int nbchar, int charsizex, int charsizey, float screensizex, float screensizey,
                      int nbcharx, int type)
{
    const bool material = type == kq_font_typematerialfixed || type == kq_font_typematerialproportional;
    // Null is returned for an unknown type or before kq_font_install has made the list.
    if ((!isbitmapfont(type) && !material) || ptr_tglobalfont.fonts == nullptr)
        return nullptr;
    if (!material && bitmap == nullptr)
        return nullptr;
    const int sheetwidth = material ? kq_font_materialsheetsize : bitmap->sizex;
    if (!isgeometryvalid(nbchar, charsizex, charsizey, nbcharx, sheetwidth))
        return nullptr;
    // Nothing changes until the material's sheet is in hand.
    int materialindex = 0;
    kq_tbitmap *sheet = bitmap;
    if (material && (sheet = materialsheet(world, materialname, &materialindex)) == nullptr)
        return nullptr;
    // A material's sheet is needed only for the width scan, so every exit from here on frees it.
    // The caller's bitmap is left alone on failure; on success a bitmap font frees it when it is
    // released.
    auto dropsheet = [&] {
        if (material)
            kq_bitmap_free(sheet);
    };
    kq_txarray *glyphs = kq_xarray_newarray(static_cast<int>(sizeof(kq_tfontglyph)));
    // Glyphs are allocated before the list cell, so a failure here leaves the font list unchanged.
    if (kq_xarray_insertblock(glyphs, 0, nbchar) == nullptr) {
        kq_xarray_free(glyphs);
        dropsheet();
        return nullptr;
    }
    auto *font = static_cast<kq_tfont *>(kq_xarray_insertcellend(ptr_tglobalfont.fonts));
    if (font == nullptr) {
        kq_xarray_free(glyphs);
        dropsheet();
        return nullptr;
    }
    kq_str_copy(font->name, name);
    font->type = type;
    // A proportional font starts with half a cell as its space, rounded down: 9 gives 4. This must
    // be set before the scan, which uses it for empty cells.
    font->spacesizex = isfixed(font) ? charsizex : charsizex >> 1;
    font->spacesizey = charsizey;
    font->bitmap = bitmap;
    font->materialindex = materialindex;
    font->startchar = startchar;
    font->nbchar = nbchar;
    font->charsizex = charsizex;
    font->charsizey = charsizey;
    // Bitmap fonts ignore the screen size arguments and stay at one screen unit per sheet pixel.
    font->screensizex = material ? screensizex : static_cast<float>(charsizex);
    font->screensizey = material ? screensizey : static_cast<float>(charsizey);
    font->nbcharx = nbcharx;
    font->separator = kq_font_defaultseparator;
    font->glyphs = glyphs;
    if (isfixed(font)) {
        auto *g = static_cast<kq_tfontglyph *>(kq_xarray_getptrcell(glyphs));
        std::fill(g, g + nbchar, kq_tfontglyph{0, charsizex});
    } else {
        kq_font_scanwidths(font, sheet);
    }
    dropsheet();
    // Each new font resets the shared depth, so a value from kq_font_setdepth has to be set again
    // afterwards.
    ptr_tglobalfont.depth = kq_driver_getznearlimit();
    return font;
}

int kq_font_free(kq_tfont *font)
{
    if (font == nullptr)
        return 0;
    // A result of 0 or more means references remain and the font stays alive. Only a negative
    // result goes on to the teardown, and that value is returned.
    const int left = kq_parentclass_release(&font->parent);
    if (left >= 0)
        return left;
    // No font may keep printing through a link to this one.
    kq_txarray *list = ptr_tglobalfont.fonts;
    // Links are plain pointers without a reference, so each other font must drop its link before
    // this cell goes away.
    for (void *cell = kq_xarray_getcellfirst(list, 0); cell != nullptr; cell = kq_xarray_getnextcell(list, cell))
        if (fontat(cell) != font)
            kq_font_unlinkfont(fontat(cell), font);
    releaseparts(font);
    // The parent data sits inside the font's cell, so the notification has to come before the cell
    // is deleted.
    kq_parentclass_notify(&font->parent);
    kq_xarray_deletecurrentcell(list, font);
    return left;
}

kq_tfont *kq_font_addref(kq_tfont *font)
{
    return font != nullptr ? (kq_parentclass_addref(&font->parent), font) : nullptr;
}

int kq_font_getref(kq_tfont *font)
{
    return font != nullptr ? kq_parentclass_getref(&font->parent) : 0;
}

void *kq_font_getparentclass(kq_tfont *font)
{
    return font != nullptr ? kq_parentclass_getparentclass(&font->parent) : nullptr;
}

kq_tfont *kq_font_setparentclass(kq_tfont *font, void *value, kq_tparentcallback callback)
{
    if (font != nullptr)
        kq_parentclass_setparentclass(&font->parent, value, callback);
    return font;
}

int kq_font_getnbfont()
{
    return kq_xarray_getnbcell(ptr_tglobalfont.fonts);
}

kq_tfont *kq_font_getindexedfont(int index)
{
    // Negative indexes are raised to 0, so -1 gives the first font.
    return fontat(kq_xarray_getcell(ptr_tglobalfont.fonts, std::max(index, 0), 0));
}

kq_tfont *kq_font_getnextfont(kq_tfont *font)
{
    return fontat(kq_xarray_getnextcell(ptr_tglobalfont.fonts, font));
}

kq_tfont *kq_font_getnamedfont(const char *name)
{
    if (name == nullptr)
        return nullptr;
    kq_txarray *list = ptr_tglobalfont.fonts;
    // With duplicate names the first match in list order is returned.
    for (void *cell = kq_xarray_getcellfirst(list, 0); cell != nullptr; cell = kq_xarray_getnextcell(list, cell))
        if (kq_str_cmpcase(fontat(cell)->name, name) == 0)
            return fontat(cell);
    return nullptr;
}

// ---- links ----

void kq_font_linkfont(kq_tfont *font, kq_tfont *other)
{
    if (font == nullptr || other == nullptr || font == other)
        return;
    // Refusing duplicates lets kq_font_unlinkfont stop at its first match. Linking an already
    // linked font does not move it, so its priority in choosefont stays.
    for (int i = 0; i < kq_xarray_getnbcell(font->linkedfonts); i++)
        if (linkedat(font, i) == other)
            return;
    if (font->linkedfonts == nullptr)
        font->linkedfonts = kq_xarray_newarray(static_cast<int>(sizeof(kq_tfont *)));
    auto *cell = static_cast<kq_tfont **>(kq_xarray_insertcellend(font->linkedfonts));
    if (cell != nullptr)
        *cell = other;
}

void kq_font_unlinkfont(kq_tfont *font, kq_tfont *other)
{
    if (font == nullptr || other == nullptr)
        return;
    for (int i = 0; i < kq_xarray_getnbcell(font->linkedfonts); i++)
        if (linkedat(font, i) == other) {
            kq_xarray_deletecell(font->linkedfonts, i);
            break;
        }
    // The array is dropped with its last link, and kq_font_linkfont creates it again when needed.
    if (font->linkedfonts != nullptr && kq_xarray_getnbcell(font->linkedfonts) == 0) {
        kq_xarray_free(font->linkedfonts);
        font->linkedfonts = nullptr;
    }
}

int kq_font_getnblinkedfont(kq_tfont *font)
{
    return font != nullptr ? kq_xarray_getnbcell(font->linkedfonts) : 0;
}

kq_tfont *kq_font_getlinkedfont(kq_tfont *font, int index)
{
    return font != nullptr ? linkedat(font, index) : nullptr;
}

// ---- accessors ----

char *kq_font_getfontname(kq_tfont *font)
{
    // Returns the font's own buffer, not a copy, so it is valid only as long as the font.
    return font != nullptr ? font->name : nullptr;
}

void kq_font_setfontname(kq_tfont *font, const char *name)
{
    if (font != nullptr)
        kq_str_copy(font->name, name);
}

int kq_font_gettype(kq_tfont *font)
{
    return font != nullptr ? font->type : 0;
}

kq_tbitmap *kq_font_getbitmap(kq_tfont *font)
{
    return font != nullptr ? font->bitmap : nullptr;
}

void kq_font_setbitmap(kq_tfont *font, kq_tbitmap *bitmap)
{
    // Widths are not scanned again; call kq_font_scanwidths if the new sheet has other glyph
    // shapes. A bitmap font frees whichever bitmap it holds at release.
    if (font != nullptr)
        font->bitmap = bitmap;
}

int kq_font_getmaterial(kq_tfont *font)
{
    return kq_font_getmaterialindex(font);
}

int kq_font_getmaterialindex(kq_tfont *font)
{
    return font != nullptr ? font->materialindex : 0;
}

void kq_font_setmaterial(kq_tfont *font, int index)
{
    if (font != nullptr)
        font->materialindex = index;
}

int kq_font_getstartchar(kq_tfont *font)
{
    return font != nullptr ? font->startchar : 0;
}

int kq_font_getnbchar(kq_tfont *font)
{
    return font != nullptr ? font->nbchar : 0;
}

int kq_font_getcharsizex(kq_tfont *font)
{
    return font != nullptr ? font->charsizex : 0;
}

int kq_font_getcharsizey(kq_tfont *font)
{
    return font != nullptr ? font->charsizey : 0;
}

float kq_font_getscreensizex(kq_tfont *font)
{
    return font != nullptr ? font->screensizex : 0.0f;
}

float kq_font_getscreensizey(kq_tfont *font)
{
    return font != nullptr ? font->screensizey : 0.0f;
}

void kq_font_setscreensize(kq_tfont *font, float x, float y)
{
    // Bitmap fonts keep the screen size equal to the cell size set in kq_font_new.
    if (font == nullptr || isbitmapfont(font->type))
        return;
    font->screensizex = x;
    font->screensizey = y;
}

int kq_font_getnbcharx(kq_tfont *font)
{
    return font != nullptr ? font->nbcharx : 0;
}

int kq_font_getspacesizex(kq_tfont *font)
{
    return font != nullptr ? font->spacesizex : 0;
}

int kq_font_setspacesizex(kq_tfont *font, int size)
{
    if (font == nullptr)
        return 0;
    // Limited to one cell: with charsizex 8, asking for 20 stores and returns 8.
    font->spacesizex = std::clamp(size, 0, std::max(font->charsizex, 0));
    return font->spacesizex;
}

int kq_font_getspacesizey(kq_tfont *font)
{
    return font != nullptr ? font->spacesizey : 0;
}

int kq_font_setspacesizey(kq_tfont *font, int size)
{
    if (font == nullptr)
        return 0;
    // No upper limit: this is the line step in printwrap, and larger values spread the lines
    // apart.
    font->spacesizey = std::max(size, 0);
    return font->spacesizey;
}

int kq_font_getseparator(kq_tfont *font)
{
    return font != nullptr ? font->separator : 0;
}

void kq_font_setseparator(kq_tfont *font, int c)
{
    // Only wrapping looks at the separator. printline treats the same code as an ordinary
    // character.
    if (font != nullptr)
        font->separator = c;
}

int kq_font_getsymbolspacing(kq_tfont *font)
{
    return font != nullptr ? font->symbolspacing : 0;
}

void kq_font_setsymbolspacing(kq_tfont *font, int spacing)
{
    // Not clamped, so a negative value pulls characters together.
    if (font != nullptr)
        font->symbolspacing = spacing;
}

int kq_font_getproportionnalstartx(kq_tfont *font, int c)
{
    // Looks at this font alone; links are not searched.
    if (font == nullptr || c == kq_font_space || !inrange(font, c))
        return 0;
    return glyph(font, c)->startx;
}

int kq_font_getproportionnalsizex(kq_tfont *font, int c)
{
    if (font == nullptr)
        return 0;
    if (c == kq_font_space || !inrange(font, c))
        return font->spacesizex;
    return glyph(font, c)->width;
}

void kq_font_setproportionnalstartx(kq_tfont *font, int c, int x)
{
    if (font == nullptr || !inrange(font, c))
        return;
    kq_tfontglyph *g = glyph(font, c);
    // Moving the start to the right shrinks the width so that the glyph stays in its cell: with
    // charsizex 8 and width 6, x 5 leaves a width of 3. Moving it back does not restore the width.
    x = std::clamp(x, 0, font->charsizex - 1);
    if (static_cast<int64_t>(x) + g->width > font->charsizex)
        g->width = font->charsizex - x;
    g->startx = x;
}

void kq_font_setproportionnalsizex(kq_tfont *font, int c, int width)
{
    if (font == nullptr)
        return;
    // For the space this sets the width used for layout. The glyph entry is changed as well if the
    // range includes 32.
    if (c == kq_font_space)
        kq_font_setspacesizex(font, width);
    if (!inrange(font, c))
        return;
    kq_tfontglyph *g = glyph(font, c);
    // The width is cut at the cell's right edge, then kept from going negative: charsizex 8 and
    // startx 3 turn 9 into 5.
    if (static_cast<int64_t>(g->startx) + width > font->charsizex)
        width = font->charsizex - g->startx;
    g->width = std::max(width, 0);
}

float kq_font_pixeltoscreenx(kq_tfont *font, float p)
{
    // With charsizex 8 and screensizex 16, 3 sheet pixels become 6 screen units. Bitmap fonts have
    // equal sizes, so their values pass through unchanged.
    return font != nullptr ? p * font->screensizex / static_cast<float>(font->charsizex) : 0.0f;
}

float kq_font_pixeltoscreeny(kq_tfont *font, float p)
{
    return font != nullptr ? p * font->screensizey / static_cast<float>(font->charsizey) : 0.0f;
}

float kq_font_screentopixelx(kq_tfont *font, float s)
{
    return font != nullptr ? static_cast<float>(font->charsizex) * s / font->screensizex : 0.0f;
}

float kq_font_screentopixely(kq_tfont *font, float s)
{
    return font != nullptr ? static_cast<float>(font->charsizey) * s / font->screensizey : 0.0f;
}

// ---- module settings ----

void *kq_font_gettarget()
{
    return ptr_tglobalfont.target;
}

void kq_font_setscreenblit(kq_tfontscreenblit blit)
{
    kq_font_screenblit = blit;
}

void kq_font_setmateriallend(const kq_tfontmateriallend *lend)
{
    kq_font_material = lend != nullptr ? lend : &kq_font_nomaterial;
}

void kq_font_setrenderlend(const kq_tfontrenderlend *lend)
{
    kq_font_render = lend != nullptr ? lend : &kq_font_norender;
}

const kq_tfontmateriallend *kq_font_getmateriallend()
{
    return kq_font_material;
}

const kq_tfontrenderlend *kq_font_getrenderlend()
{
    return kq_font_render;
}

void kq_font_settarget(void *target)
{
    ptr_tglobalfont.target = target;
}

float kq_font_getdepth()
{
    return ptr_tglobalfont.depth;
}

void kq_font_setdepth(float depth)
{
    ptr_tglobalfont.depth = depth;
}

float kq_font_getitalicoffset()
{
    return ptr_tglobalfont.italicoffset;
}

void kq_font_setitalicoffset(float offset)
{
    // Used only while the effect table is off or has no cells, since each cell brings its own
    // offset. It shows only on material glyphs.
    ptr_tglobalfont.italicoffset = offset;
}

void kq_font_seteffecttablesize(int n)
{
    // Any resize discards the old cells and turns effects off, so the order is size, then cells,
    // then kq_font_enableeffecttable. Size 0 leaves no table.
    ptr_tglobalfont.effecttableenabled = 0;
    n = std::clamp(n, 0, kq_font_maxeffect);
    kq_xarray_free(ptr_tglobalfont.effecttable);
    ptr_tglobalfont.effecttable = nullptr;
    if (n == 0)
        return;
    ptr_tglobalfont.effecttable = kq_xarray_newarray(static_cast<int>(sizeof(kq_tfonteffect)));
    kq_xarray_insertblock(ptr_tglobalfont.effecttable, 0, n);
}

int kq_font_geteffecttablesize()
{
    return kq_xarray_getnbcell(ptr_tglobalfont.effecttable);
}

void kq_font_enableeffecttable()
{
    // Without a table the flag stays 0.
    if (ptr_tglobalfont.effecttable != nullptr)
        ptr_tglobalfont.effecttableenabled = 1;
}

void kq_font_disableeffecttable()
{
    ptr_tglobalfont.effecttableenabled = 0;
}

void kq_font_seteffecttablecell(int n, float yoffset, int a, int r, int g, int b, float italicoffset)
{
    auto *cell = static_cast<kq_tfonteffect *>(kq_xarray_getcell(ptr_tglobalfont.effecttable, n, 0));
    if (cell != nullptr)
        *cell = kq_tfonteffect{yoffset, a, r, g, b, italicoffset};
}

// ---- measuring and printing ----

int kq_font_strgettextsize(kq_tfont *font, const char *text)
{
    // The result is in sheet pixels; kq_font_pixeltoscreenx converts it to screen units.
    return textsize(font, text);
}

int kq_font_unicodegettextsize(kq_tfont *font, const uint16_t *text)
{
    return textsize(font, text);
}

int kq_font_strgetwrapnbline(kq_tfont *font, const char *text, int width)
{
    return wrapnbline(font, text, width);
}

int kq_font_unicodegetwrapnbline(kq_tfont *font, const uint16_t *text, int width)
{
    return wrapnbline(font, text, width);
}

void kq_font_strprint(kq_tfont *font, const char *text, float x, float y, int a, int r, int g, int b)
{
    printline(font, text, x, y, a, r, g, b);
}

void kq_font_unicodeprint(kq_tfont *font, const uint16_t *text, float x, float y, int a, int r, int g, int b)
{
    printline(font, text, x, y, a, r, g, b);
}

void kq_font_strprintwrap(kq_tfont *font, const char *text, float x, float y, int a, int r, int g, int b, int width,
                          int align)
{
    // The width is in sheet pixels, while x and y are in screen units.
    printwrap(font, text, x, y, a, r, g, b, width, align);
}

void kq_font_unicodeprintwrap(kq_tfont *font, const uint16_t *text, float x, float y, int a, int r, int g, int b,
                              int width, int align)
{
    printwrap(font, text, x, y, a, r, g, b, width, align);
}
