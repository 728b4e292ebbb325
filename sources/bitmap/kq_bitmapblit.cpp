// Picture-to-picture blits: the block blit, and the brush line, text,
// mirrors and shifts built on it. The mode and both formats are chosen once
// per call; each (mode, source, target) triple runs its own loop. The zoom
// and the turned blit are in kq_bitmapblitzoom.cpp and kq_bitmapblitrotate.cpp.
#include "kq_bitmap.h"
#include "kq_bitmaptheme.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "kq_drawmode.h"
#include "kq_dsp.h"
#include "kq_scratchbuffer.h"
#include "kq_bitmapblit_local.h"

namespace {

// Draws rectangles of one picture into another, converting between pixel formats on the way.
// kq_bitmap_drawbitmapblock does the real work: it unpacks and checks both pictures, clips the
// rectangle against both, prepares the colour factors and walks the rows in the loop the dispatch
// picked. The line, text, mirror and shift functions work out positions and go through it, so they
// do no clipping of their own. The fast mirrors and shift read from a separate source, while
// kq_bitmap_vflip, kq_bitmap_hflip and kq_bitmap_shift work in place by taking a copy first.
template <int Mode, typename Src, typename Dst>
void kq_bitmapblit_blockrows(kq_tdrawtarget &dt, const kq_tdrawtarget &st, kq_tdrawparam &p, const kq_tdrawblitrect &r)
{
    kq_drawblit_blockrows<Src::bytes, Dst::bytes>(
        dt, st, r, [&](const uint8_t *s, uint8_t *d) { kq_bitmapblit_pixel<Mode, Src, Dst>(dt, st, p, s, d); });
}

} // namespace

// Tells whether the pixels can be read and written directly. b must not be null;
// kq_bitmapblit_open calls this after unpacking, so a picture that is still packed is refused
// here.
bool kq_bitmap_isaddressable(const kq_tbitmap *b)
{
    if (b->crunch != kq_bitmap_crunchraw || b->picture == nullptr || b->sizex <= 0 || b->sizey <= 0)
        return false;
    // Pixels of 8 bits are looked up through the palette, so they cannot be drawn without one.
    if (b->bitpixel == 8 && b->palette == nullptr)
        return false;
    // The buffer may be larger than the pixels need, but not smaller.
    int64_t n = kq_bitmap_calculatepixelsize(b->sizex, b->sizey, b->bitpixel);
    return n > 0 && n <= b->size;
}

void kq_bitmap_drawbitmapblock(kq_tbitmap *target, int x, int y, int srcx, int srcy, int w, int h,
                               kq_tbitmap *source, int mode, int a, int r, int g, int b)
{
    // Opening unpacks both pictures in place, and they stay unpacked even if the block then turns
    // out to lie outside.
    if (!kq_bitmapblit_open(target, source) || srcx >= source->sizex || srcy >= source->sizey)
        return;
    // i runs over the offsets inside the block, the target and the source.
    const int64_t i0 = std::max({int64_t(0), -int64_t(x), -int64_t(srcx)});
    // The 64-bit operands keep the sums from overflowing for extreme positions. With x = -3, srcx
    // = 0, w = 8, a source 8 wide and a target 100 wide, i0 is 3 and i1 is min(8, 103, 8) = 8, so
    // 5 columns are drawn at target 0 from source 3.
    const int64_t i1 = std::min({int64_t(w), int64_t(target->sizex) - x, int64_t(source->sizex) - srcx});
    const int64_t j0 = std::max({int64_t(0), -int64_t(y), -int64_t(srcy)});
    const int64_t j1 = std::min({int64_t(h), int64_t(target->sizey) - y, int64_t(source->sizey) - srcy});
    if (i0 >= i1 || j0 >= j1)
        return;
    kq_tdrawparam p;
    // mode goes in by address, so the dispatch below must use the value it holds after this call.
    if (!kq_drawblit_prepare(&p, &mode, a, r, g, b, kq_drawmode_copy))
        return;
    // After clipping, the values lie inside both pictures, so narrowing them to 32 bits loses
    // nothing.
    const kq_tdrawblitrect rect = {int32_t(x + i0),  int32_t(y + j0),    int32_t(i1 - i0),
                                     int32_t(j1 - j0), int32_t(srcx + i0), int32_t(srcy + j0)};
    kq_tdrawtarget dt, st;
    kq_bitmapblit_side(&dt, target);
    kq_bitmapblit_side(&st, source);
    kq_bitmapblit_dispatch(mode, source->bitpixel, target->bitpixel, [&]<int Mode, typename Src, typename Dst>() {
        kq_bitmapblit_blockrows<Mode, Src, Dst>(dt, st, p, rect);
    });
}

void kq_bitmap_drawbitmap(kq_tbitmap *target, int x, int y, kq_tbitmap *source, int mode, int a, int r, int g,
                          int b)
{
    // The source is checked here because its size is read for the call; the target is checked when
    // the block opens.
    if (source == nullptr)
        return;
    kq_bitmap_drawbitmapblock(target, x, y, 0, 0, source->sizex, source->sizey, source, mode, a, r, g, b);
}

// ---- brush line, text, mirrors and shift ----

void kq_bitmap_drawbitmapline(kq_tbitmap *target, float x1, float y1, float x2, float y2, kq_tbitmap *brush, int mode,
                              int a, int r, int g, int b)
{
    // The ends are passed by address and may be changed, so the length and the steps are taken
    // from them after this call.
    if (target == nullptr || brush == nullptr ||
        !kq_drawline_clipends(&x1, &y1, &x2, &y2, target->sizex, target->sizey))
        return;
    const float dx = x2 - x1;
    const float dy = y2 - y1;
    const int32_t side = brush->sizex >= brush->sizey ? brush->sizey : brush->sizex;
    // Stamps about a quarter of the smaller side apart.
    const int32_t n = kq_drawline_trunc(std::sqrt(dx * dx + dy * dy)) / ((side >> 2) + 1);
    // A count of zero or less must not reach the divisions below.
    if (n < 0)
        return;
    // For a 16 by 16 brush and a length of 100, the spacing is (16 >> 2) + 1 = 5, n is 20 and
    // count is 21. The stamps then lie about 4.76 apart, starting on the first end and stopping
    // one step before the second.
    const int32_t count = n + 1;
    const float sx = dx / static_cast<float>(count);
    const float sy = dy / static_cast<float>(count);
    float px = x1, py = y1;
    // Each stamp is centred on the point and drawn as a full blit, so in blending modes
    // overlapping stamps add up.
    for (int32_t i = 0; i < count; i++, px += sx, py += sy)
        kq_bitmap_drawbitmap(target, kq_drawline_trunc(px) - (brush->sizex >> 1),
                             kq_drawline_trunc(py) - (brush->sizey >> 1), brush, mode, a, r, g, b);
}

void kq_bitmap_drawtext(kq_tbitmap *target, int x, int y, const char *text, int font, int mode, int a, int r, int g,
                        int b)
{
    const kq_twinboxfont *themefont = kq_bitmap_getthemefont(font);
    if (target == nullptr || text == nullptr || themefont == nullptr)
        return;
    const kq_twinboxfont &f = *themefont;
    if (f.bitmap == nullptr || f.sizex <= 0 || f.sizey <= 0)
        return;
    // The glyphs lie in the font picture in rows of cols cells, beginning with code 32.
    const int cols = f.bitmap->sizex / f.sizex;
    if (cols <= 0)
        return;
    constexpr int first = 32, last = 127, dot = '.';
    // The pen is kept in 64 bits so the loop can stop before a position no longer fits the int
    // cast below.
    int64_t px = x;
    for (const char *c = text; *c != '\0' && px <= INT32_MAX; c++) {
        // Through unsigned char, bytes above 127 become 128 to 255 instead of negative numbers.
        // They fall outside the range and are drawn as a dot, as are control codes such as a
        // newline.
        const int code = static_cast<unsigned char>(*c);
        const bool shown = code >= first && code <= last;
        // With 16 columns, 'A' (65) gives glyph 33, which is column 1 of row 2.
        const int glyph = (shown ? code : dot) - first;
        kq_bitmap_drawbitmapblock(target, static_cast<int>(px), y, (glyph % cols) * f.sizex, (glyph / cols) * f.sizey,
                                  f.sizex, f.sizey, f.bitmap, mode, a, r, g, b);
        // cellsize is indexed by character code, not by glyph number, and a replaced character
        // advances by the width of the dot.
        px += f.cellsize[shown ? code : dot];
    }
}

namespace {

constexpr int kq_bitmapblit_opaque = 255;

void kq_bitmapblit_copyblock(kq_tbitmap *target, int x, int y, int srcx, int srcy, int w, int h, kq_tbitmap *source)
{
    kq_bitmap_drawbitmapblock(target, x, y, srcx, srcy, w, h, source, kq_drawmode_copy, kq_bitmapblit_opaque,
                              kq_bitmapblit_opaque, kq_bitmapblit_opaque, kq_bitmapblit_opaque);
}

// One cyclic pass along x (or y when vertical) by a non-zero offset.
void kq_bitmapblit_shiftpass(kq_tbitmap *target, kq_tbitmap *source, int offset, int w, int h, bool vertical)
{
    // offset must be smaller than side in magnitude, or the run lengths go negative. On a side of
    // 10, offset 3 moves 0..6 to 3..9 and 7..9 to 0..2; offset -3 moves 3..9 to 0..6 and 0..2 to
    // 7..9.
    const int side = vertical ? h : w;
    const int n = offset > 0 ? offset : -offset;
    // (to, from, length) along the axis.
    const int runs[2][3] = {{offset > 0 ? n : 0, offset > 0 ? 0 : n, side - n},
                            {offset > 0 ? 0 : side - n, offset > 0 ? side - n : 0, n}};
    for (const auto &run : runs) {
        if (vertical)
            kq_bitmapblit_copyblock(target, 0, run[0], 0, run[1], w, run[2], source);
        else
            kq_bitmapblit_copyblock(target, run[0], 0, run[1], 0, run[2], h, source);
    }
}

} // namespace

// Mirrors left to right: column i takes source column sizex - 1 - i, so in a width of 5 column 0
// takes column 4 and column 2 takes itself. The source must be a different picture of the same
// size, since the second half would otherwise read columns already overwritten.
void kq_bitmap_fastvflip(kq_tbitmap *target, kq_tbitmap *source)
{
    if (target == nullptr || source == nullptr)
        return;
    for (int i = 0; i < target->sizex; i++)
        kq_bitmapblit_copyblock(target, i, 0, target->sizex - 1 - i, 0, 1, target->sizey, source);
}

// Mirrors top to bottom in the same way, one row at a time, and needs a separate source for the
// same reason.
void kq_bitmap_fasthflip(kq_tbitmap *target, kq_tbitmap *source)
{
    if (target == nullptr || source == nullptr)
        return;
    for (int i = 0; i < target->sizey; i++)
        kq_bitmapblit_copyblock(target, 0, i, 0, target->sizey - 1 - i, target->sizex, 1, source);
}

// Rolls the source by (dx, dy) into the target, so that what leaves at one edge comes back at the
// other. Both passes take their size from the target, so the source should have the same size.
void kq_bitmap_fastshift(kq_tbitmap *target, kq_tbitmap *source, int dx, int dy)
{
    if (target == nullptr || source == nullptr || target->sizex <= 0 || target->sizey <= 0)
        return;
    const int w = target->sizex, h = target->sizey;
    // C++ remainders keep the sign of the dividend.
    const int ox = dx % w, oy = dy % h;
    if (ox == 0 && oy == 0)
        return;
    // A shift along one axis needs a single pass, straight from source to target.
    if (ox == 0 || oy == 0) {
        kq_bitmapblit_shiftpass(target, source, ox != 0 ? ox : oy, w, h, ox == 0);
        return;
    }
    // Both passes: the horizontal one into a scratch copy of the raw target.
    if (target->crunch != kq_bitmap_crunchraw)
        kq_bitmap_decrunch(target);
    auto *copy = static_cast<kq_tbitmap *>(kq_scratchbuffer_alloc(static_cast<int>(sizeof(kq_tbitmap))));
    // The structure is copied byte for byte and still points to the target's own palette and
    // pixels. Both pointers must be replaced before the first pass, or it would write into the
    // target.
    kq_dsp_move(target, copy, static_cast<int>(sizeof(kq_tbitmap)));
    copy->parentvalue = nullptr;
    copy->parentcallback = nullptr;
    copy->ref = 0;
    copy->palette = static_cast<uint8_t *>(kq_scratchbuffer_alloc(kq_bitmap_palettesize));
    // An 8-bit copy needs a palette of its own, because kq_bitmap_isaddressable refuses one
    // without it.
    if (target->palette != nullptr)
        kq_dsp_move(target->palette, copy->palette, kq_bitmap_palettesize);
    copy->picture = static_cast<uint8_t *>(kq_scratchbuffer_alloc(target->size));
    if (target->picture != nullptr && copy->picture != nullptr)
        kq_dsp_move(target->picture, copy->picture, target->size);
    if (copy->picture != nullptr) {
        // The order matters: the first pass fills the copy from the source, the second reads it
        // back. For a shift by (1, 1), pixel (0, 0) goes to (1, 0) in the copy and then to (1, 1)
        // in the target.
        kq_bitmapblit_shiftpass(copy, source, ox, w, h, false);
        kq_bitmapblit_shiftpass(target, copy, oy, w, h, true);
    }
    // The structure goes last because it holds the pointers to the other two blocks.
    kq_scratchbuffer_dealloc(copy->picture);
    kq_scratchbuffer_dealloc(copy->palette);
    kq_scratchbuffer_dealloc(copy);
}

void kq_bitmap_vflip(kq_tbitmap *bitmap)
{
    // The copy keeps the old pixels readable while bitmap is being overwritten.
    kq_tbitmap *copy = kq_bitmap_copy(bitmap);
    kq_bitmap_fastvflip(bitmap, copy);
    kq_bitmap_free(copy);
}

void kq_bitmap_hflip(kq_tbitmap *bitmap)
{
    kq_tbitmap *copy = kq_bitmap_copy(bitmap);
    kq_bitmap_fasthflip(bitmap, copy);
    kq_bitmap_free(copy);
}

void kq_bitmap_shift(kq_tbitmap *bitmap, int dx, int dy)
{
    kq_tbitmap *copy = kq_bitmap_copy(bitmap);
    kq_bitmap_fastshift(bitmap, copy, dx, dy);
    kq_bitmap_free(copy);
}
