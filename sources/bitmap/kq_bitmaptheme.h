#ifndef KQ_BITMAPTHEME_H
#define KQ_BITMAPTHEME_H

// The toolkit's theme colours and fonts as the drawings below the toolkit
// read them: the square drawings' bevels and picture text. The toolkit keeps
// them in its record (kq_winbox.h) and lends them when the program loads;
// without the toolkit the colours read 0 and there is no font.

#include <cstdint>

struct kq_tbitmap;

// A theme colour: its RGB565 word for the calls that take one, and its
// components 0..255 for those that take a, r, g, b.
struct kq_twinboxcolor {
    int32_t value;
    int32_t a;
    int32_t r;
    int32_t g;
    int32_t b;
};

// Theme colours 0 black, 1 dark grey, 2 grey, 3 light grey, 4 white; the
// bevels of the square drawings read colours 1 to 3 at every call.
constexpr int kq_winbox_nbcolor = 5;

// A font of the toolkit: a sheet of glyphs in a grid, rows of sheet width
// div glyph width, and the advance of every code.
constexpr int kq_winbox_nbcode = 256;
struct kq_twinboxfont {
    kq_tbitmap *bitmap; // the glyph sheet, owned by the toolkit
    int32_t sizex;      // glyph width
    int32_t sizey;      // glyph height
    int32_t type;
    uint8_t cellsize[kq_winbox_nbcode];
};

struct kq_tbitmaptheme {
    const kq_twinboxcolor *color; // kq_winbox_nbcolor colours
    const int32_t *nbfont;
    kq_twinboxfont *const *font;
};
extern kq_tbitmaptheme ptr_tbitmaptheme;

void kq_bitmap_settheme(const kq_twinboxcolor *color, const int32_t *nbfont, kq_twinboxfont *const *font);
// Theme colour index (0 to kq_winbox_nbcolor - 1); all zero when none is lent.
const kq_twinboxcolor &kq_bitmap_getthemecolor(int index);
// The font at index, or null when there is none.
const kq_twinboxfont *kq_bitmap_getthemefont(int index);

#endif
