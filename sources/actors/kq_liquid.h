#ifndef KQ_LIQUID_H
#define KQ_LIQUID_H

// Liquid surfaces: a square grid of heights that ripples by a damped wave
// rule with random drops, drawn as textured quads with a scrolling base
// layer and a reflection layer. Scripts alone drive them: manage, then
// display inside the level's open 3D frame, once per frame.

#include <cstdint>

#include "kq_material3d.h"

struct kq_tbase;
struct kq_txarray;

constexpr uint32_t kq_liquid_flagvisible = 0x1; // set by manage, read by display

// One grid point: height (kept within -1 .. 1), velocity, and the
// reflection coordinates the last display computed.
struct kq_tliquidpoint {
    float h;
    float v;
    float u;
    float w;
};

struct kq_tliquid {
    void *parentclass;
    kq_tdeleteparentclass deleteparentclass;
    int32_t ref; // extra holders; free below 0 destroys
    uint32_t flags;
    float pos[3]; // centre; y is the rest height
    int32_t sector; // hint of the next sector test
    float sizex, sizez; // half width and half depth of a cell
    int32_t subdivx, subdivz; // 2 x subdiv + 1 points along each axis
    int32_t diffusecolor[4]; // a, r, g, b
    int32_t diffusematerial;
    int32_t specularcolor[4]; // its alpha is kept, never drawn
    int32_t specularmaterial;
    kq_txarray *grid; // points row by row (rows along z); null when none
    float wavesize;
    int32_t scroll[2];
    int32_t scrolloffset[2]; // 16 bits each
    int32_t wavephase;       // 31 bits
};

// ---- lifecycle ----

// Zeroed, without a grid.
kq_tliquid *kq_liquid_new();
// Drops one holder and returns the count left; below 0 the parent callback
// runs and the grid and the record go.
int kq_liquid_free(kq_tliquid *liquid);
kq_tliquid *kq_liquid_addref(kq_tliquid *liquid);
int kq_liquid_getref(kq_tliquid *liquid);
void *kq_liquid_getparentclass(kq_tliquid *liquid);
kq_tliquid *kq_liquid_setparentclass(kq_tliquid *liquid, void *parentclass,
                                     kq_tdeleteparentclass deleteparentclass);

// ---- frame ----

// Visibility in the level's world, scroll and one wave step: non-zero when
// the surface shows this frame. 0 for a null surface.
int kq_liquid_manage(kq_tliquid *liquid, kq_tbase *level);
// The quads of a surface manage found visible, into the open 3D frame.
void kq_liquid_display(kq_tliquid *liquid, kq_tbase *level);

// ---- properties ----
// Getters write zeros for a null surface; setters ignore one.

void kq_liquid_getpos(kq_tliquid *liquid, float *x, float *y, float *z);
void kq_liquid_setpos(kq_tliquid *liquid, float x, float y, float z);
void kq_liquid_getsize(kq_tliquid *liquid, float *sizex, float *sizez);
void kq_liquid_setsize(kq_tliquid *liquid, float sizex, float sizez);
void kq_liquid_getsubdiv(kq_tliquid *liquid, int *subdivx, int *subdivz);
// A new flat, still grid of (2 sz + 1) x (2 sx + 1) points and the scroll
// offsets back to 0; negative subdivisions count as 0. A grid past
// INT32_MAX bytes, or one that cannot be allocated, leaves no grid and both
// subdivisions 0.
void kq_liquid_setsubdiv(kq_tliquid *liquid, int subdivx, int subdivz);
void kq_liquid_getdiffusecolor(kq_tliquid *liquid, int *a, int *r, int *g, int *b);
void kq_liquid_setdiffusecolor(kq_tliquid *liquid, int a, int r, int g, int b);
int kq_liquid_getdiffusematerial(kq_tliquid *liquid);
void kq_liquid_setdiffusematerial(kq_tliquid *liquid, int material);
void kq_liquid_getspecularcolor(kq_tliquid *liquid, int *a, int *r, int *g, int *b);
void kq_liquid_setspecularcolor(kq_tliquid *liquid, int a, int r, int g, int b);
int kq_liquid_getspecularmaterial(kq_tliquid *liquid);
void kq_liquid_setspecularmaterial(kq_tliquid *liquid, int material);
float kq_liquid_getwavesize(kq_tliquid *liquid);
void kq_liquid_setwavesize(kq_tliquid *liquid, float wavesize);
void kq_liquid_getscroll(kq_tliquid *liquid, int *x, int *z);
void kq_liquid_setscroll(kq_tliquid *liquid, int x, int z);

// The grid point at row and point, null outside the grid.
kq_tliquidpoint *kq_liquid_getpoint(kq_tliquid *liquid, int row, int point);

#endif
