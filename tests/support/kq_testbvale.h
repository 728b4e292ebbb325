#ifndef KQ_TESTBVALE_H
#define KQ_TESTBVALE_H

// The paint tool's runs for tests: a run started as the tool starts one
// (record zeroed, the picture set, all channels, draw mode 10), pictures
// of a fixed pattern, and the view scenes whose frames are golden pictures
// in tests/golden/tools/, shown on the null present and on a real window.

#include <cstdint>
#include <functional>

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

// The frames a drawing session scripts, each counted from the next pump:
// a left click pressed in frame n and released in n + 1, the pointer moved
// in frame n, a right click, and (on a real window) the frame presented
// before frame n kept as preview k.
struct kq_ttestbvalescript {
    std::function<void(int n, int x, int y)> click;
    std::function<void(int n, int x, int y)> move;
    std::function<void(int n)> right;
    std::function<void(int n, int k)> snapshot;
};

constexpr int kq_testbvale_nbpreview = 3;

// A person drawing at zoom 1 with a view offset: a line, a box, a circle
// with a brush (each caught mid-drag), a fill inside the box and a Smooth
// rectangle across the line and the circle. Each tool ends with a right click, and the
// next one starts after the frame that releases it.
inline void kq_testbvale_session(const kq_ttestbvalescript &s)
{
    kq_testbvale_run(kq_testbvale_pattern("session", 400, 300, 24));
    ptr_tbvale.zoom = 1;
    ptr_tbvale.viewx = 60;
    ptr_tbvale.viewy = 40;
    ptr_tbvale.drawmode = 0;

    kq_bvale_setbrushcolor(255, 255, 255, 0);
    s.click(1, 100, 100);
    s.move(3, 200, 150);
    s.snapshot(4, 0);
    s.click(5, 300, 200);
    s.right(7);
    kq_bvale_drawline();

    kq_bvale_setbrushcolor(255, 0, 0, 255);
    s.click(1, 320, 60);
    s.move(3, 400, 140);
    s.snapshot(4, 1);
    s.click(5, 420, 160);
    s.right(7);
    kq_bvale_drawbox();

    kq_tbitmap *brush = kq_bitmap_create("Brush", 5, 5, 32);
    kq_bitmap_drawbox(brush, 1, 0, 3, 5, 255, 255, 255, 255, 0, 255, 255, 255, 255);
    kq_bitmap_drawbox(brush, 0, 1, 5, 3, 255, 255, 255, 255, 0, 255, 255, 255, 255);
    kq_bvale_setbrush(brush);
    kq_bvale_setbrushcolor(255, 255, 0, 0);
    ptr_tbvale.drawmode = 10;
    s.click(1, 200, 300);
    s.move(3, 240, 330);
    s.snapshot(4, 2);
    s.click(5, 250, 340);
    s.right(7);
    kq_bvale_drawcircle();
    kq_bvale_setbrush(nullptr);
    ptr_tbvale.drawmode = 0;

    kq_bvale_setbrushcolor(255, 0, 255, 0);
    s.click(1, 370, 110);
    s.right(3);
    kq_bvale_drawfill();

    s.click(1, 150, 90);
    s.click(3, 280, 280);
    s.right(5);
    kq_bvale_filtersmooth();

    // The result seen with the pointer over the picture's middle.
    kq_mouse_setposx(0, 320);
    kq_mouse_setposy(0, 240);
    kq_bvale_display();
}

// FNV-1a of the picture's bytes: the session gives this on the scripted
// host and on a real window alike.
constexpr uint32_t kq_testbvale_sessionhash = 2418595351u;

inline uint32_t kq_testbvale_hash(kq_tbitmap *b)
{
    kq_bitmap_decrunch(b);
    uint32_t h = 2166136261u;
    for (int i = 0; i < b->size; i++)
        h = (h ^ b->picture[i]) * 16777619u;
    return h;
}

#endif
