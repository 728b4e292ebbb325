// Pixels, lines, boxes and outlines of pictures in the draw modes.
#include "kq_bitmap.h"
#include "kq_bitmaptheme.h"

#include "kq_drawmode.h"

namespace {

// Unpacks, then tells whether the pixels can be addressed: a format, a
// palette for 8 bits and a picture that holds every pixel (a picture left
// packed, or shorter than its size says, is never written).
bool kq_bitmapdraw_ready(kq_tbitmap *b)
{
    if (b->crunch != kq_bitmap_crunchraw)
        kq_bitmap_decrunch(b);
    // The unpack is judged by what it leaves in crunch, so the field is tested a second time here.
    // Sizes of zero or less are refused before the byte count is worked out.
    if (b->crunch != kq_bitmap_crunchraw || b->picture == nullptr || b->sizex <= 0 || b->sizey <= 0)
        return false;
    if (b->bitpixel == 8 && b->palette == nullptr)
        return false;
    // A picture may hold more bytes than it needs: a raw .bvo picture keeps the file's trailer
    // behind its pixels. A count of zero or less is refused as well.
    int64_t n = kq_bitmap_calculatepixelsize(b->sizex, b->sizey, b->bitpixel);
    return n > 0 && n <= b->size;
}

// The target takes the picture pointer and sizes as they are at this moment, so callers run
// kq_bitmapdraw_ready first. A target set up over packed data would address the wrong bytes.
void kq_bitmapdraw_target(kq_tdrawtarget *t, kq_tbitmap *b)
{
    kq_drawtarget_init(t, b->picture, b->sizex, b->sizey, kq_bitmap_getbytepixel(b->bitpixel), b->palette);
}

uint8_t *kq_bitmapdraw_at(const kq_tdrawtarget &t, int x, int y, int bytes)
{
    // The pitch counts bytes, not pixels, so only x is multiplied by the pixel size. Both products
    // are widened to 64 bits before they are added to the pointer.
    return t.pixels + static_cast<int64_t>(y) * t.pitch + static_cast<int64_t>(x) * bytes;
}

bool kq_bitmapdraw_inside(const kq_tbitmap *b, int x, int y)
{
    // One unsigned comparison covers both ends of the range: x = -1 becomes 4294967295 and fails.
    // This relies on sizes that are not negative, which kq_bitmapdraw_ready checks before a pixel
    // is touched.
    return static_cast<unsigned>(x) < static_cast<unsigned>(b->sizex) &&
           static_cast<unsigned>(y) < static_cast<unsigned>(b->sizey);
}

// Channel values of (x, y), already inside; false for a bits value without a format.
bool kq_bitmapdraw_read(kq_tbitmap *b, int x, int y, int32_t d[4])
{
    kq_tdrawtarget t;
    kq_bitmapdraw_target(&t, b);
    // The bit depth picks the Format type, and the lambda is run for that type, so the byte step
    // and the decoding come from the same place.
    return kq_drawmode_byformat(b->bitpixel, [&]<typename Format>() {
        Format::read(kq_bitmapdraw_at(t, x, y, Format::bytes), t, d);
    });
}

void kq_bitmapdraw_write(kq_tbitmap *b, int x, int y, const int32_t v[4])
{
    kq_tdrawtarget t;
    kq_bitmapdraw_target(&t, b);
    kq_drawmode_byformat(b->bitpixel, [&]<typename Format>() {
        Format::store(kq_bitmapdraw_at(t, x, y, Format::bytes), Format::pack(v, t));
    });
}

void kq_bitmapdraw_out(int *out, int32_t v)
{
    // A null pointer means the caller does not want that channel.
    if (out != nullptr)
        *out = v;
}

} // namespace

void kq_bitmap_getpixel(kq_tbitmap *bitmap, int x, int y, int *a, int *r, int *g, int *b)
{
    if (bitmap == nullptr)
        return;
    // Reading clamps to the nearest edge pixel, whereas the writers drop points outside. With
    // sizex 64, x = 64 reads column 63; kq_bitmap_heighttonormalmap relies on this for its right
    // and lower neighbours. A zero size can give -1 here, but kq_bitmapdraw_ready then refuses the
    // picture.
    x = x < 0 ? 0 : (x >= bitmap->sizex ? bitmap->sizex - 1 : x);
    y = y < 0 ? 0 : (y >= bitmap->sizey ? bitmap->sizey - 1 : y);
    int32_t d[4];
    // On failure the four outputs keep their old values, so callers must set them beforehand if
    // they use them regardless.
    if (!kq_bitmapdraw_ready(bitmap) || !kq_bitmapdraw_read(bitmap, x, y, d))
        return;
    kq_bitmapdraw_out(a, d[0]);
    kq_bitmapdraw_out(r, d[1]);
    kq_bitmapdraw_out(g, d[2]);
    kq_bitmapdraw_out(b, d[3]);
}

void kq_bitmap_setpixel(kq_tbitmap *bitmap, int x, int y, int a, int r, int g, int b)
{
    // The bounds are tested before the unpack, so a point outside does not cause any unpacking.
    if (bitmap == nullptr || !kq_bitmapdraw_inside(bitmap, x, y) || !kq_bitmapdraw_ready(bitmap))
        return;
    const int32_t v[4] = {a, r, g, b};
    kq_bitmapdraw_write(bitmap, x, y, v);
}

// The source holds four bytes per pixel in the order a, r, g, b, and pitch is its row length in
// pixels, not bytes. Both paths clip the block to the picture.
void kq_bitmap_putblock(kq_tbitmap *bitmap, int x, int y, int w, int h, const uint8_t *argb, int pitch)
{
    if (bitmap == nullptr || w <= 0 || h <= 0)
        return;
    const bool direct = (bitmap->bitpixel == 24 || bitmap->bitpixel == 32) && kq_bitmap_isaddressable(bitmap);
    // Other depths, and pictures that cannot be addressed yet, go pixel by pixel through
    // kq_bitmap_setpixel, which unpacks, converts and drops points outside.
    if (!direct) {
        for (int j = 0; j < h; j++)
            for (int i = 0; i < w; i++) {
                const uint8_t *c = argb + 4 * (static_cast<int64_t>(j) * pitch + i);
                kq_bitmap_setpixel(bitmap, x + i, y + j, c[0], c[1], c[2], c[3]);
            }
        return;
    }
    const int bytes = bitmap->bitpixel / 8;
    // The loop bounds are block coordinates, cut to the part over the picture. With x = -3, w = 10
    // and sizex = 5, i runs from 3 to 7 and lands on columns 0 to 4. A block wholly outside leaves
    // an empty range.
    const int i0 = x < 0 ? -x : 0, j0 = y < 0 ? -y : 0;
    const int i1 = bitmap->sizex - x < w ? bitmap->sizex - x : w;
    const int j1 = bitmap->sizey - y < h ? bitmap->sizey - y : h;
    for (int j = j0; j < j1; j++) {
        const uint8_t *c = argb + 4 * (static_cast<int64_t>(j) * pitch + i0);
        uint8_t *p = bitmap->picture + ((static_cast<int64_t>(y) + j) * bitmap->sizex + x + i0) * bytes;
        for (int i = i0; i < i1; i++, c += 4) {
            // Four-byte pixels start with alpha; after that byte both depths store r, g, b alike.
            // In 24 bits the source alpha is dropped.
            if (bytes == 4)
                *p++ = c[0];
            p[0] = c[1];
            p[1] = c[2];
            p[2] = c[3];
            p += 3;
        }
    }
}

int kq_bitmap_getrawpixel(kq_tbitmap *bitmap, int x, int y)
{
    if (bitmap == nullptr || !kq_bitmapdraw_inside(bitmap, x, y) || !kq_bitmapdraw_ready(bitmap))
        return 0;
    int bytes = kq_bitmap_getbytepixel(bitmap->bitpixel);
    const uint8_t *p = bitmap->picture + (static_cast<int64_t>(y) * bitmap->sizex + x) * bytes;
    uint32_t v = 0;
    // The first byte in memory becomes the lowest byte of the value, whatever the machine's byte
    // order. A 24-bit pixel 11 22 33 (hex) gives ff332211 once the top byte is filled below.
    for (int i = 0; i < bytes; i++)
        v |= uint32_t(p[i]) << (8 * i);
    if (bytes == 3)
        v |= 0xff000000u;
    return static_cast<int>(v);
}

void kq_bitmap_setrawpixel(kq_tbitmap *bitmap, int x, int y, int value)
{
    if (bitmap == nullptr || !kq_bitmapdraw_inside(bitmap, x, y) || !kq_bitmapdraw_ready(bitmap))
        return;
    int bytes = kq_bitmap_getbytepixel(bitmap->bitpixel);
    uint8_t *p = bitmap->picture + (static_cast<int64_t>(y) * bitmap->sizex + x) * bytes;
    // Undoes the packing of kq_bitmap_getrawpixel. For three bytes the top byte of value is
    // ignored, so the ff added on reading does no harm; in 8 bits the value is stored as the index
    // itself.
    for (int i = 0; i < bytes; i++)
        p[i] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
}

void kq_bitmap_drawpixel(kq_tbitmap *bitmap, int x, int y, int a, int r, int g, int b, int mode, int fa, int fr,
                         int fg, int fb)
{
    if (bitmap == nullptr || !kq_bitmapdraw_inside(bitmap, x, y))
        return;
    kq_tdrawparam p;
    kq_drawmode_prepare(&p, a, r, g, b, fa, fr, fg, fb, true);
    int32_t d[4];
    int32_t v[4];
    // The old pixel is needed twice: the mode combines it with the colour, and the channel mask
    // below restores parts of it. If any of the three steps fails, nothing is written.
    if (!kq_bitmapdraw_ready(bitmap) || !kq_bitmapdraw_read(bitmap, x, y, d) ||
        !kq_drawmode_pixelresult(mode, p, d, v))
        return;
    // Bits 0 to 3 allow writing a, r, g and b in turn. A flag of 14 keeps the old alpha and writes
    // the three colours.
    const int flag = ptr_tglobalbitmap.flag;
    for (int ch = 0; ch < 4; ch++)
        if ((flag & (1 << ch)) == 0)
            v[ch] = d[ch];
    kq_bitmapdraw_write(bitmap, x, y, v);
}

void kq_bitmap_drawline(kq_tbitmap *bitmap, float x1, float y1, float x2, float y2, int a, int r, int g, int b,
                        int mode, int fa, int fr, int fg, int fb)
{
    if (bitmap == nullptr || !kq_bitmapdraw_ready(bitmap))
        return;
    kq_tdrawline line;
    if (!kq_drawline_clip(&line, x1, y1, x2, y2, bitmap->sizex, bitmap->sizey))
        return;
    kq_tdrawparam p;
    kq_drawmode_prepare(&p, a, r, g, b, fa, fr, fg, fb, false);
    kq_tdrawtarget t;
    kq_bitmapdraw_target(&t, bitmap);
    // The mode is reduced with the prepared parameters, so kq_drawmode_prepare has to run first.
    kq_drawmode_spanline(t, bitmap->bitpixel, kq_drawmode_reduce(mode, p), p, line);
}

void kq_bitmap_drawbox(kq_tbitmap *bitmap, int x, int y, int w, int h, int a, int r, int g, int b, int mode, int fa,
                       int fr, int fg, int fb)
{
    if (bitmap == nullptr || !kq_bitmapdraw_ready(bitmap))
        return;
    int x0, y0, x1, y1;
    if (!kq_drawbox_clip(x, y, w, h, bitmap->sizex, bitmap->sizey, &x0, &y0, &x1, &y1))
        return;
    kq_tdrawparam p;
    kq_drawmode_prepare(&p, a, r, g, b, fa, fr, fg, fb, false);
    kq_tdrawtarget t;
    kq_bitmapdraw_target(&t, bitmap);
    kq_drawmode_spanbox(t, bitmap->bitpixel, kq_drawmode_reduce(mode, p), p, x0, y0, x1, y1);
}

void kq_bitmap_drawsquare(kq_tbitmap *bitmap, int x, int y, int w, int h, int a, int r, int g, int b, int mode,
                          int fa, int fr, int fg, int fb)
{
    if (bitmap == nullptr)
        return;
    // Any mode but raised and sunken is an ordinary draw mode, applied to each side with the
    // caller's colours.
    if (mode != kq_drawsquare_raised && mode != kq_drawsquare_sunken) {
        kq_drawsquare_sides(x, y, w, h, [&](int, float x1, float y1, float x2, float y2) {
            kq_bitmap_drawline(bitmap, x1, y1, x2, y2, a, r, g, b, mode, fa, fr, fg, fb);
        });
        return;
    }
    // The two bevel modes take a theme colour for each side and ignore the caller's colours and
    // factors; the lines are plain copies.
    kq_drawsquare_sides(x, y, w, h, [&](int side, float x1, float y1, float x2, float y2) {
        const kq_twinboxcolor &c = kq_bitmap_getthemecolor(kq_drawsquare_sidecolor(mode, side));
        kq_bitmap_drawline(bitmap, x1, y1, x2, y2, c.a, c.r, c.g, c.b, kq_drawmode_copy, 255, 255, 255, 255);
    });
    const kq_twinboxcolor &c = kq_bitmap_getthemecolor(kq_drawsquare_cornercolor);
    // These are the top right and bottom left ends: x = 10, y = 20, w = 30, h = 5 gives (40, 20)
    // and (10, 25). The sums are 64-bit and tested against the picture before they are narrowed,
    // so a large x + w cannot wrap back inside. They are painted after the sides and win where
    // both cover a pixel.
    const int64_t corners[2][2] = {{int64_t(x) + w, y}, {x, int64_t(y) + h}};
    for (const auto &k : corners)
        if (k[0] >= 0 && k[0] < bitmap->sizex && k[1] >= 0 && k[1] < bitmap->sizey)
            kq_bitmap_setpixel(bitmap, static_cast<int>(k[0]), static_cast<int>(k[1]), c.a, c.r, c.g, c.b);
}

kq_tbitmaptheme ptr_tbitmaptheme;

void kq_bitmap_settheme(const kq_twinboxcolor *color, const int32_t *nbfont, kq_twinboxfont *const *font)
{
    // Only the pointers are kept, so the arrays must outlive their use here, and later changes to
    // the font count or table are seen without another call.
    ptr_tbitmaptheme = {color, nbfont, font};
}

const kq_twinboxcolor &kq_bitmap_getthemecolor(int index)
{
    // What the toolkit's record holds before any install: all zero.
    static constexpr kq_twinboxcolor none = {};
    // Callers get a reference they can use without a test; the fallback is static, so it stays
    // valid after the return.
    if (ptr_tbitmaptheme.color == nullptr || index < 0 || index >= kq_winbox_nbcolor)
        return none;
    return ptr_tbitmaptheme.color[index];
}

const kq_twinboxfont *kq_bitmap_getthemefont(int index)
{
    // The table is reached through a second pointer that may still be null after the theme is set,
    // so each level is tested before it is followed.
    if (ptr_tbitmaptheme.nbfont == nullptr || ptr_tbitmaptheme.font == nullptr || *ptr_tbitmaptheme.font == nullptr ||
        index < 0 || index >= *ptr_tbitmaptheme.nbfont)
        return nullptr;
    return &(*ptr_tbitmaptheme.font)[index];
}
