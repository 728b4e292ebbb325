#ifndef KQ_RENDERREFERENCE_H
#define KQ_RENDERREFERENCE_H

// The software spans' formulas transcribed pixel by pixel: every pixel's
// depth, run, block, coordinates and colour are worked out on their own
// from the row's edge values, with the same float operations in the same
// order, so the fast routines can be compared bit for bit. The blended
// routines add their own output stage (kq_trefroutine::output).

#include <cstdint>

#include "kq_render.h"

// Where the reference draws: an RGB565 picture and its depth values, rows
// of rowlength pixels, and the clip rectangle (inclusive).
struct kq_trefframe {
    uint16_t *pixels;
    int32_t pitch; // bytes per row
    uint32_t *depth;
    int32_t rowlength;
    int32_t clipxmin, clipxmax, clipymin, clipymax;
};

enum class kq_trefshade {
    flat,   // the first vertex's colour
    gour,   // interpolated, float step, c >> 16
    map,    // texel times the first vertex's colour
    gourmap // texel times the interpolated colour
};

// What the skeleton has for one pixel before its output stage.
struct kq_trefpixel {
    int32_t x, y;
    int32_t k;                         // dither column
    int32_t ui, vi;                    // texture coordinates before the jitter
    const kq_trendermiplevel *level;   // null without texture
    int32_t a, r, g, b;                // the colour: 16.16 when interpolated, else the constant 0 .. 255
    int32_t r8, g8, b8;                // the jittered texel (textured routines)
    int32_t mr, mg, mb;                // modulated (or the plain colour), before dither
    uint32_t depth;                    // what the depth span computed for the pixel
    uint16_t behind;                   // the picture's pixel before the span
};

struct kq_trefroutine {
    const char *name;
    kq_trefshade shade;
    int32_t ending;  // texture format: 16, 15, 12, 8, 4; 0 without texture
    bool masked;     // the modulation factor is (c >> 16) & 0xff, else c >> 16
    bool depthwrite; // the writing depth span, else the read-only twin
    // The pixel to write (may also write the frame's depth), or false to
    // leave it.
    bool (*output)(const kq_trefpixel &p, kq_trefframe &frame, uint16_t *out);
};

// Dither, clamp (upper bound first) and pack: the opaque output.
bool kq_refrender_opaqueoutput(const kq_trefpixel &p, kq_trefframe &frame, uint16_t *out);

// The 8-bit channel with dither added, clamped to at most 255, then at least 0.
int32_t kq_refrender_clamp(int32_t c);

// The twelve opaque routines in the order flat16, gour16, map4, map8,
// map16, map12, map15, gourmap4, gourmap8, gourmap16, gourmap12, gourmap15.
constexpr int kq_refrender_nbopaque = 12;
extern const kq_trefroutine kq_refrender_opaque[kq_refrender_nbopaque];

// The stored depth of pixel i of a span of n pixels from firstw to lastw.
uint32_t kq_refrender_depth(float firstw, float lastw, int32_t n, int32_t i);

// Visibility of pixels firstx .. lastx of row y (written into visible, one
// per pixel), storing the visible depths when write is set; the count of
// runs.
int kq_refrender_depthrow(kq_trefframe &frame, int32_t firstx, float firstw, int32_t lastx, float lastw, int32_t y,
                          bool write, bool *visible);

// R8, G8 and B8 of the texel at (ui, vi) with jitter offset off.
void kq_refrender_texel(int32_t ending, const kq_trendermiplevel &level, int32_t ui, int32_t vi, int32_t off,
                        int32_t *r8, int32_t *g8, int32_t *b8);

// The alpha of the nearest texel (no jitter offset) at (ui, vi), 0 .. 255.
int32_t kq_refrender_texelalpha(int32_t ending, const kq_trendermiplevel &level, int32_t ui, int32_t vi);

// The sixteen alpha-tested and alpha-blended routines in the order
// mapbinary4, 8, 12, 15, gourmapbinary4, 8, 12, 15, mapalpha4, 8, 12, 15,
// gourmapalpha4, 8, 12, 15.
constexpr int kq_refrender_nbalpha = 16;
extern const kq_trefroutine kq_refrender_alpha[kq_refrender_nbalpha];

// The triangle's rows firstrow .. endrow - 1 of polygon that belong to slot
// index of nbslot, from the edge table indexed by absolute y; level is the
// chosen mip level (unused without texture).
void kq_refrender_triangle(const kq_trefroutine &routine, const kq_trenderpolygon &polygon,
                           const kq_trenderedgerow *edge, const kq_trendermiplevel *level, kq_trefframe &frame,
                           int32_t index = 0, int32_t nbslot = 1);

// The 48 combining routines: flattrans16, flatadd16, flatsub16, flatmul16,
// gourtrans16 .. gourmul16, then maptrans, mapadd, mapsub, mapmul,
// gourmaptrans, gourmapadd, gourmapsub and gourmapmul, each in the formats
// 4, 8, 16, 12, 15.
constexpr int kq_refrender_nbcombine = 48;
extern const kq_trefroutine kq_refrender_combine[kq_refrender_nbcombine];

// A combining routine's triangle, with the hand-over of flattrans16 and the
// maptrans routines to their opaque twin when the polygon alpha is 255.
void kq_refrender_combinetriangle(int which, const kq_trenderpolygon &polygon, const kq_trenderedgerow *edge,
                                  const kq_trendermiplevel *level, kq_trefframe &frame, int32_t index = 0,
                                  int32_t nbslot = 1);

#endif
