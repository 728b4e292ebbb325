#ifndef KQ_SCN3D_H
#define KQ_SCN3D_H

// Scenes: a named, shared container of materials, inline mesh objects with
// their hierarchy, camera keys and the state of the current frame. Every
// array is a count and contiguous cells from the tracked heap; growing one
// moves its cells, so objects are referred to by index. Main thread only,
// except the per-object colour workers.

#include <cstdint>

#include "kq_material3d.h"
#include "kq_math.h"
#include "kq_obj3d.h"

struct kq_tgeom;

// ---- scene flags ----

constexpr uint32_t kq_scn3d_flagnone = 0x0;
// Keys are parent-relative (animated through the hierarchy); setflag keeps it.
constexpr uint32_t kq_scn3d_flaghierarchyanim = 0x1;
constexpr uint32_t kq_scn3d_flagmatrixmul = 0x2;
constexpr uint32_t kq_scn3d_flagnoloadmat = 0x4;
constexpr uint32_t kq_scn3d_flagnoloadstaticgeom = 0x8;
constexpr uint32_t kq_scn3d_flagnoloaddynamicgeom = 0x10;
constexpr uint32_t kq_scn3d_flagcustommatrixreplace = 0x20;
constexpr uint32_t kq_scn3d_flagcustommatrixmultiply = 0x40;

constexpr int kq_scn3d_namesize = 512;

struct kq_tscn3d {
    char name[kq_scn3d_namesize];
    uint32_t flags;
    void *parentvalue;
    kq_tdeleteparentclass parentcallback;
    int32_t ref; // extra holders; free below 0 destroys
    uint32_t nbmaxanim;
    uint32_t cameraspeed;  // 16.16, clock to key position
    uint32_t quaternspeed;
    uint32_t morphspeed;
    int32_t nbmaterial;
    kq_tmaterial3d *material;
    int32_t nbobj3d;
    kq_tobj3d *obj3d;
    int32_t nbparent; // roots, in hierarchy order
    int32_t *parent;
    int32_t nbcamera;
    kq_tquatern *camera; // x, y, z, angles x, y, z in table units, w unused
    uint32_t displaycount;
    uint32_t count; // the animation clock
    float camerax, cameray, cameraz;
    kq_tmatrix matrix1; // world to camera
    kq_tmatrix matrix2; // the scene's own placement (flag 0x2)
    float envlightr, envlightg, envlightb;
    kq_tgeom *geom; // owned; null when none
    void *staticgeomhandle;
    void *dynamicgeomhandle;
};

// ---- tracks ----

// Where a track of nbkey keys stands at a clock: key, the key it blends
// into (wrapping to 0) and the fraction 0 .. 255/256. p = clock x speed in
// 32 bits; key (p >> 16) mod nbkey. All 0 for no keys.
void kq_scn3d_gettrackkey(uint32_t count, uint32_t speed, int nbkey, int *key, int *next, float *fraction);
// (speed x clock) >> 16, and the clock for such a count (0 for speed 0).
int kq_scn3d_gettrackcount(uint32_t count, uint32_t speed);
uint32_t kq_scn3d_gettrackclock(int n, uint32_t speed);

// ---- flags (0 / nothing for null) ----

uint32_t kq_scn3d_getflag(kq_tscn3d *scn3d);
void kq_scn3d_setflag(kq_tscn3d *scn3d, uint32_t flags);
void kq_scn3d_forcehierarchyanim(kq_tscn3d *scn3d, int flag);
int kq_scn3d_isanimhierarchised(kq_tscn3d *scn3d);
// 32 or 64 picks a type; any other value leaves neither set.
void kq_scn3d_setcustommatrixtype(kq_tscn3d *scn3d, int type);

#endif
