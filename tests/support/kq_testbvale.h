#ifndef KQ_TESTBVALE_H
#define KQ_TESTBVALE_H

// The paint tool's runs for tests: a run started as the tool starts one
// (record zeroed, the picture set, all channels, draw mode 10), pictures
// of a fixed pattern, and the view scenes whose frames are golden pictures
// in tests/golden/tools/, shown on the null present and on a real window.

#include "kq_bitmap.h"
#include "kq_bvale.h"
#include "kq_mouse.h"

// Every pixel different along both axes, alpha falling to the right.
inline kq_tbitmap *kq_testbvale_pattern(const char *name, int w, int h, int bits)
{
    kq_tbitmap *b = kq_bitmap_create(name, w, h, bits);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            kq_bitmap_setpixel(b, x, y, 255 - (x * 255) / (w > 1 ? w - 1 : 1), (x * 37 + y * 11) & 255,
                               (y * 255) / (h > 1 ? h - 1 : 1), ((x ^ y) * 29) & 255);
    return b;
}

inline void kq_testbvale_run(kq_tbitmap *picture)
{
    ptr_tbvale = {};
    ptr_tbvale.picture = picture;
    ptr_tbvale.drawmode = 10;
    ptr_tbvale.flags = kq_bvale_flagchannels;
    ptr_tbvale.precision = 255;
}

// The run's bitmaps freed and the record zeroed.
inline void kq_testbvale_end()
{
    kq_bitmap_free(ptr_tbvale.picture);
    kq_bitmap_free(ptr_tbvale.brush);
    kq_bitmap_free(ptr_tbvale.undopicture);
    ptr_tbvale = {};
}

// A 100 x 50 picture at zoom 2 with an 8 x 6 brush, the cross-hair and the
// coordinates, the mouse over the upper half.
inline void kq_testbvale_zoomscene()
{
    kq_testbvale_run(kq_testbvale_pattern("zoom", 100, 50, 24));
    kq_tbitmap *brush = kq_bitmap_create("Brush", 8, 6, 32);
    kq_bitmap_drawbox(brush, 0, 0, 8, 6, 255, 250, 250, 40, 0, 255, 255, 255, 255);
    kq_bitmap_drawbox(brush, 2, 2, 4, 2, 255, 200, 20, 200, 0, 255, 255, 255, 255);
    kq_bvale_setbrush(brush);
    ptr_tbvale.zoom = 2;
    ptr_tbvale.flags |= kq_bvale_flagdrawbar | kq_bvale_flagcoordinate;
    kq_bvale_setbrushcolor(255, 0, 255, 255);
    kq_mouse_setposx(0, 300);
    kq_mouse_setposy(0, 150);
}

// A 32-bit picture with "Alpha" alone at zoom 1, the coordinates with the
// mouse in the lower half.
inline void kq_testbvale_alphascene()
{
    kq_testbvale_run(kq_testbvale_pattern("alpha", 120, 80, 32));
    ptr_tbvale.zoom = 1;
    ptr_tbvale.flags = kq_bvale_flagalpha | kq_bvale_flagcoordinate;
    kq_mouse_setposx(0, 101);
    kq_mouse_setposy(0, 300);
}

#endif
