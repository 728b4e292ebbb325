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
struct kq_txarray;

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

// ---- lifecycle ----

// Zero-filled: no name, flags 0, count 0, nothing held.
kq_tscn3d *kq_scn3d_new();
kq_tscn3d *kq_scn3d_addref(kq_tscn3d *scn3d);
int kq_scn3d_getref(kq_tscn3d *scn3d);
// Drops one holder and returns the count left; below 0 every owner callback
// runs once (materials, octrees, objects, the scene) and everything goes.
int kq_scn3d_free(kq_tscn3d *scn3d);
void *kq_scn3d_getparentclass(kq_tscn3d *scn3d);
void kq_scn3d_setparentclass(kq_tscn3d *scn3d, void *value, kq_tdeleteparentclass callback);

// ---- accessors: a null scene or an index out of range gives 0, null or -1
// as each says, and changes nothing ----

char *kq_scn3d_getname(kq_tscn3d *scn3d);
// At most 511 characters are kept.
void kq_scn3d_setname(kq_tscn3d *scn3d, const char *name);

uint32_t kq_scn3d_getcount(kq_tscn3d *scn3d);
void kq_scn3d_setcount(kq_tscn3d *scn3d, uint32_t count);
void kq_scn3d_addcount(kq_tscn3d *scn3d, uint32_t count);
uint32_t kq_scn3d_getcameraspeed(kq_tscn3d *scn3d);
void kq_scn3d_setcameraspeed(kq_tscn3d *scn3d, uint32_t speed);
uint32_t kq_scn3d_getquaternspeed(kq_tscn3d *scn3d);
void kq_scn3d_setquaternspeed(kq_tscn3d *scn3d, uint32_t speed);
uint32_t kq_scn3d_getmorphspeed(kq_tscn3d *scn3d);
void kq_scn3d_setmorphspeed(kq_tscn3d *scn3d, uint32_t speed);
int kq_scn3d_getcameracount(kq_tscn3d *scn3d);
int kq_scn3d_getquaterncount(kq_tscn3d *scn3d);
int kq_scn3d_getmorphcount(kq_tscn3d *scn3d);
void kq_scn3d_setcameracount(kq_tscn3d *scn3d, int n);
void kq_scn3d_setquaterncount(kq_tscn3d *scn3d, int n);
void kq_scn3d_setmorphcount(kq_tscn3d *scn3d, int n);

int kq_scn3d_getnbmaxanim(kq_tscn3d *scn3d);
void kq_scn3d_updatenbmaxanim(kq_tscn3d *scn3d);
int kq_scn3d_getnbcameraanim(kq_tscn3d *scn3d);
// Angles truncated toward zero; all 0 for an invalid key.
void kq_scn3d_getcameraanimangle(kq_tscn3d *scn3d, int index, float *x, float *y, float *z, int *ax, int *ay,
                                 int *az);
void kq_scn3d_getcamera(kq_tscn3d *scn3d, float *x, float *y, float *z);
kq_tmatrix *kq_scn3d_getmatrix1(kq_tscn3d *scn3d);
kq_tmatrix *kq_scn3d_getmatrix2(kq_tscn3d *scn3d);
void kq_scn3d_getenvlightcolor(kq_tscn3d *scn3d, float *r, float *g, float *b);
// Each within 0 .. 255 (a NaN as 0).
void kq_scn3d_setenvlightcolor(kq_tscn3d *scn3d, float r, float g, float b);

int kq_scn3d_getnbmaterial3d(kq_tscn3d *scn3d);
kq_tmaterial3d *kq_scn3d_getindexedmaterial3d(kq_tscn3d *scn3d, int index);
int kq_scn3d_getmaterial3dindex(kq_tscn3d *scn3d, kq_tmaterial3d *material);
int kq_scn3d_getnbobj3d(kq_tscn3d *scn3d);
kq_tobj3d *kq_scn3d_getindexedobj3d(kq_tscn3d *scn3d, int index);
int kq_scn3d_getobj3dindex(kq_tscn3d *scn3d, kq_tobj3d *obj3d);

// The hierarchy; -1 stands for the roots where an object index is asked.
int kq_scn3d_getnbparentobj3d(kq_tscn3d *scn3d);
int kq_scn3d_getindexedparentobj3d(kq_tscn3d *scn3d, int n);
int kq_scn3d_getobj3dparent(kq_tscn3d *scn3d, int index);
int kq_scn3d_getobj3dnbchild(kq_tscn3d *scn3d, int index);
// 0 when n is past the end; -1 for a bad index or n below 0.
int kq_scn3d_getobj3dchild(kq_tscn3d *scn3d, int index, int n);
// 1 when b is an ancestor of a.
int kq_scn3d_isparentobj3d(kq_tscn3d *scn3d, int a, int b);

kq_tgeom *kq_scn3d_getgeom(kq_tscn3d *scn3d);
// The scene takes the geometry (kq_scn3d_free releases it); the one it held
// before stays the caller's to free.
void kq_scn3d_setgeom(kq_tscn3d *scn3d, kq_tgeom *geom);
void *kq_scn3d_getstaticgeomhandle(kq_tscn3d *scn3d);
void kq_scn3d_setstaticgeomhandle(kq_tscn3d *scn3d, void *handle);
void *kq_scn3d_getdynamicgeomhandle(kq_tscn3d *scn3d);
void kq_scn3d_setdynamicgeomhandle(kq_tscn3d *scn3d, void *handle);

int kq_scn3d_isngonifyed(kq_tscn3d *scn3d);
int kq_scn3d_iswelded(kq_tscn3d *scn3d);
// Points of the visible objects offset by their positions; the bounds start
// at 0, so the box holds the origin.
void kq_scn3d_calculatebox(kq_tscn3d *scn3d, float *minx, float *maxx, float *miny, float *maxy, float *minz,
                           float *maxz);
// The octree's re-pointing callback (user: the object): face id's cell,
// null for an id outside the faces.
void *kq_scn3d_updateoctreecallback(int32_t id, void *obj3d);

// ---- corner colours ----

void kq_scn3d_clearlight(kq_tscn3d *scn3d);
void kq_scn3d_addambient(kq_tscn3d *scn3d, int r, int g, int b);
void kq_scn3d_mulambient(kq_tscn3d *scn3d, float r, float g, float b);
// The per-frame workers, one object per call; hidden objects are left
// alone, the others get flag bit 18.
void kq_scn3d_addambientdstobj3d(kq_tobj3d *obj3d, int r, int g, int b);
void kq_scn3d_mulambientdstobj3d(kq_tobj3d *obj3d, int r, int g, int b);
void kq_scn3d_addparallelomnidstobj3d(kq_tobj3d *obj3d, float dirx, float diry, float dirz, float r, float g,
                                      float b, int flatr, int flatg, int flatb, float posx, float posy,
                                      float posz, float radius);

// 0 when (px, pz) is inside or on the triangle seen from above (x-z), else -1.
int kq_eng3d_testcol2dface(float x0, float y0, float z0, float x1, float y1, float z1, float x2, float y2,
                           float z2, float px, float pz);

// ---- building: objects, links and the face stream ----
//
// A face stream holds one face, big-endian 32-bit values from its start:
// nbpoint (3 .. 256), nbchannel (0 .. 4); per corner x, y, z (floats),
// a, r, g, b (ints), then u, v (floats) per channel; the effect channel,
// the smoothing group, double-sided (non-zero: face flag 1); per channel
// material, shader type, a, r, g, b (ints). Every corner gets a point of
// its own.

struct kq_tstream;

constexpr int kq_scn3d_facestreamnbpointmin = 3;
constexpr int kq_scn3d_facestreamnbpointmax = 256;
// A stored shader type the renderer has no entry for reads as this one.
constexpr int kq_scn3d_facestreamshaderunknown = 12;

// What follows a face's corners in its stream: the face's effect channel,
// smoothing group, double-sided flag and nbchannel channels, for the units
// that rebuild faces from existing ones.
void kq_scn3d_writefacestreamattributes(kq_tstream *stream, const kq_tobj3dface &face, int nbchannel);

// A new stream holding nbpoint and one channel; null for a null scene.
kq_tstream *kq_scn3d_startinsertobj3dsimpleface(kq_tscn3d *scn3d, int nbpoint);
void kq_scn3d_insertobj3dsimplepoint(kq_tscn3d *scn3d, kq_tstream *stream, float x, float y, float z, int a,
                                     int r, int g, int b, float u, float v);
// Ends the one-channel face, inserts it and frees the stream.
void kq_scn3d_insertobj3dsimpleface(kq_tscn3d *scn3d, kq_tstream *stream, int index, int effectchannel,
                                    int smoothinggroup, int material, int a, int r, int g, int b, int shader,
                                    int doubleside);
// Appends the stream's face to the object; the stream is read from its
// start and left as it was. The face octree is dropped first. A bad object,
// stream or count is a fatal report and nothing is inserted.
void kq_scn3d_insertobj3dface(kq_tscn3d *scn3d, int index, kq_tstream *stream);

// Appends an empty root object; every object's owner pairs are released,
// since the cells move.
void kq_scn3d_insertobj3d(kq_tscn3d *scn3d, const char *name, float x, float y, float z);
// Parent -1 unlinks; refused for bad indexes, a child equal to its parent
// or a parent that descends from the child.
void kq_scn3d_linkobj3d(kq_tscn3d *scn3d, int child, int parent);
void kq_scn3d_unlinkobj3d(kq_tscn3d *scn3d, int index);
// The first object of that name, in any case; null when none.
kq_tobj3d *kq_scn3d_getnamedobj3d(kq_tscn3d *scn3d, const char *name);
// The material a face channel is painted with: null (no material, not
// animated, untextured) for an index outside the scene's materials.
kq_tmaterial3d *kq_scn3d_getfacematerial3d(kq_tscn3d *scn3d, kq_tobj3d *obj3d, int face, int channel);

// ---- worker slices of the per-frame object loops ----

typedef int (*kq_tscn3dslicefunction)(int slot);
// One object loop: worker reads its slice from a worker slot's parameters
// (set by setparameters: the slice's last object and object count, plus the
// loop's own); run does a slice on the calling thread without the pool.
struct kq_tscn3dslices {
    kq_tscn3dslicefunction worker;
    void (*setparameters)(int slot, int last, int nb, const void *context);
    void (*run)(int last, int nb, const void *context);
    const void *context;
};
// Under two cores run(n - 1, n) on the calling thread. Otherwise s = n / c:
// when s is not 0, c slices of s objects from the last one down, each on
// the waiting slot (slot 0, the caller, when every worker is busy); then
// the rest, the lowest n - s x c objects, on slot 0; then every worker is
// waited for. Workers walk their slice from its last object down.
void kq_scn3d_runslices(int nbobj3d, const kq_tscn3dslices *slices);

// ---- matrices and per-frame transforms ----

constexpr int kq_scn3d_updatematrixcamera = 0;
constexpr int kq_scn3d_updatematrixcamerablend = 1;
constexpr int kq_scn3d_updatematrixblendnone = 2;
constexpr int kq_scn3d_updatematrixblendquatern = 3;
constexpr int kq_scn3d_updatematrixblendmorph = 4;

// Modes 0 and 1 the camera (only with camera keys; angles truncated by
// kq_math_floattoint and masked, the stored keys left as they are), 2 and
// above the objects: last to first, or with scene flag 1 each root followed
// by its children. Main thread only.
void kq_scn3d_updatematrix(kq_tscn3d *scn3d, int frame, float blend, int mode);
void kq_scn3d_updateobj3dmatrix(kq_tscn3d *scn3d, kq_tobj3d *obj3d, int frame, float blend, int mode);
// Bit 17 cleared, bit 16 by the sphere test; culled objects are transformed
// all the same (a display of the transformed scene tests their faces).
void kq_scn3d_transform2d(kq_tscn3d *scn3d);
void kq_scn3d_transform3d(kq_tscn3d *scn3d);
void kq_scn3d_blend2d(kq_tscn3d *scn3d, int frame, float blend, int mode);
void kq_scn3d_blend3d(kq_tscn3d *scn3d, int frame, float blend, int mode);
// The per-object pieces and their worker entries (slot parameters: 0 the
// scene, 1 the slice's last object, 2 its object count; the blend loops 3
// the frame, 4 the blend, 5 the mode).
void kq_scn3d_transform2dobj3d(kq_tscn3d *scn3d, kq_tobj3d *obj3d);
void kq_scn3d_transform3dobj3d(kq_tscn3d *scn3d, kq_tobj3d *obj3d);
void kq_scn3d_blend2dobj3d(kq_tscn3d *scn3d, kq_tobj3d *obj3d, float blend, int mode);
void kq_scn3d_blend3dobj3d(kq_tscn3d *scn3d, kq_tobj3d *obj3d, float blend, int mode);
int kq_scn3d_transform2dobj3dthread(int slot);
int kq_scn3d_transform3dobj3dthread(int slot);
int kq_scn3d_blend2dobj3dthread(int slot);
int kq_scn3d_blend3dobj3dthread(int slot);

// ---- the per-frame display (the object pass) ----

// Nothing without the pipeline's 3D output: matrices at the clock, every
// object culled, transformed and given its effects, its faces submitted
// (last to first; with one core right after each object's pass), the
// hardware geometry, the display clock, the frame colours reset.
void kq_scn3d_display(kq_tscn3d *scn3d);
void kq_scn3d_displayobj3d(kq_tscn3d *scn3d, kq_tobj3d *obj3d);
int kq_scn3d_displayobj3dthread(int slot);
// Bits 19 and 20 cleared; objects with bit 18 get bit 19 and their static
// colours back as frame colours.
void kq_scn3d_resetlightuv(kq_tscn3d *scn3d);

// ---- the per-frame display (the face pass, calling thread only) ----

// What the face tests share over one object: the clip mask holds the
// bits 0x2000 and 0x4000 that still need x or y clipping; the rest is read
// from the pipeline once per object (a null entry submits nothing).
struct kq_tscn3ddisplaycb {
    kq_tscn3d *scn3d;
    kq_tobj3d *obj3d;
    uint32_t clip;
    uint32_t pipelineflags;
    kq_tobj3dview view;
    void (*render3d)(kq_tobj3d *obj3d, kq_tobj3dface *face);
    void (*render3dnoclip)(kq_tobj3d *obj3d, kq_tobj3dface *face);
    void (*render4d)(kq_tobj3d *obj3d, kq_tobj3dface *face);
    void (*render4dnoclip)(kq_tobj3d *obj3d, kq_tobj3dface *face);
};
// Scene and object, the pipeline's flags, view and entries; clip mask 0.
void kq_scn3d_setdisplaycb(kq_tscn3ddisplaycb *cb, kq_tscn3d *scn3d, kq_tobj3d *obj3d);
// The visible faces of an object in view, not hidden and not drawn by the
// static geometry alone; dynamic-geometry objects are only marked drawn.
// Crossing a screen edge, through the face octree (not with scene flag 2).
// Bit 15 ends or-ed with its value before.
void kq_scn3d_displayobj3dface(kq_tscn3d *scn3d, kq_tobj3d *obj3d);
// The octree callback of the face pass, user a kq_tscn3ddisplaycb: without
// an item the node test (-1 skip, 0 descend, 1 take all; the object's bit
// 15 and the clip mask from the node's box), with one the face test, which
// stores the face's depth key and submits it; always 0 then.
int32_t kq_scn3d_displaycbk(float posx, float posy, float posz, float sizex, float sizey, float sizez, float radius,
                            void *item, void *user);
// The faces of a scene the caller transformed (transform2d, blend2d):
// objects last to first, then the dynamic geometry, the display clock and
// the colour reset. Nothing without the pipeline's 3D output.
void kq_scn3d_displaytransform(kq_tscn3d *scn3d);
// Not hidden: the per-frame effects, then every face through the near and
// far tests whatever bit 16 says (dynamic geometry: bit 17 when in view);
// never the software no-clip entry. Bit 15 comes back as it was.
void kq_scn3d_displaytransformobj3d(kq_tscn3d *scn3d, kq_tobj3d *obj3d);
// The effects of one object's display, each when its flag is set.
void kq_scn3d_runeffects(kq_tscn3d *scn3d, kq_tobj3d *obj3d);
// An object's frame: morph, points, normals when present, effects.
void kq_scn3d_transformobj3dframe(kq_tscn3d *scn3d, kq_tobj3d *obj3d);
// What begins every display: the pipeline's flags after the camera's
// matrix update; 0, and nothing done, for null or without 3D output.
uint32_t kq_scn3d_begindisplay(kq_tscn3d *scn3d);
// What ends every display: the hardware geometry under the pipeline's
// flags, the display clock, the frame colours reset.
void kq_scn3d_enddisplay(kq_tscn3d *scn3d, uint32_t pipelineflags);
// The cell of cells[0 .. count) that item points at, or null.
template <typename T> T *kq_scn3d_cellof(T *cells, int count, void *item)
{
    if (cells == nullptr || count <= 0)
        return nullptr;
    const auto offset = static_cast<const char *>(item) - reinterpret_cast<const char *>(cells);
    if (offset < 0 || offset % static_cast<long>(sizeof(T)) != 0 || offset / static_cast<long>(sizeof(T)) >= count)
        return nullptr;
    return static_cast<T *>(item);
}
// The face pass of kq_scn3d_displayobj3dface for cb's object (set by
// kq_scn3d_setdisplaycb), its face-octree nodes tested by callback (user
// given to it); the faces go through kq_scn3d_displaycbk's face test.
void kq_scn3d_facepass(kq_tscn3ddisplaycb *cb, kq_toctreetestcallback callback, void *user);

// ---- the per-frame display of a world sector (portal display) ----

struct kq_tworld3d;
// What the world lends the portal display (kq_world3d.cpp): the sector's
// object octree (null when it has none) and the three visibility tests of
// a sphere and box, 0 hidden, 1 partly, 2 wholly seen. Unset: no octree and
// everything wholly seen.
struct kq_tscn3dworldlend {
    kq_toctree *(*getsectoroctree)(kq_tworld3d *world, int sector);
    int (*issphereboxvisible)(kq_tworld3d *world, int sector, float x, float y, float z, float radius,
                              float sizex, float sizey, float sizez);
    int (*issphereboxsectorvisible)(kq_tworld3d *world, int sector, float x, float y, float z, float radius,
                                    float sizex, float sizey, float sizez);
    int (*issphereboxoccludervisible)(kq_tworld3d *world, int sector, float x, float y, float z, float radius,
                                      float sizex, float sizey, float sizez);
};
void kq_scn3d_setworldlend(const kq_tscn3dworldlend *lend);
const kq_tscn3dworldlend *kq_scn3d_getworldlend();

// As kq_scn3d_display, for the scene of one sector of a world: the objects
// the sector's octree (or, without one, every object last to first) lets
// through the sector and occluder tests, one per worker slot, then their
// faces last to first with the sector tests on each face-octree node. The
// viewer sphere (x, y, z, radius) is accepted and not used.
void kq_scn3d_portaldisplay(kq_tscn3d *scn3d, float x, float y, float z, float radius, kq_tworld3d *world,
                            int sector);
// Matrices at the clock, the sphere test, the world's sector and occluder
// tests; bit 16 when all pass (static-geometry-only objects bits 16, 17).
void kq_scn3d_portaldisplayobj3dvisibility(kq_tscn3d *scn3d, kq_tobj3d *obj3d, float x, float y, float z,
                                           float radius, kq_tworld3d *world, int sector);
// Morph, points, normals and effects of an object in view (any slot).
void kq_scn3d_portaldisplayobj3d(kq_tscn3d *scn3d, kq_tobj3d *obj3d);
// Slot parameters: 0 the scene, 1 the object's index.
int kq_scn3d_portaldisplayobj3dthread(int slot);
// The face pass of kq_scn3d_displayobj3dface through kq_scn3d_portaldisplaycbk.
void kq_scn3d_portaldisplayobj3dface(kq_tscn3d *scn3d, kq_tobj3d *obj3d, float x, float y, float z, float radius,
                                     kq_tworld3d *world, int sector);
// user a kq_tscn3dportaldisplaycb; faces as kq_scn3d_displaycbk, nodes
// also through the sector and occluder tests (1 only when both give 2 and
// the clip mask is 0).
struct kq_tscn3dportaldisplaycb {
    kq_tscn3ddisplaycb display;
    kq_tworld3d *world;
    int32_t sector;
    float x, y, z, radius; // the viewer sphere
};
int32_t kq_scn3d_portaldisplaycbk(float posx, float posy, float posz, float sizex, float sizey, float sizez,
                                  float radius, void *item, void *user);
// The sector's object octree walk: user a kq_tscn3dportaldisplaycb (its
// display.scn3d the scene); nodes by the combined test (0 skip, 2 take all,
// else descend), objects through the visibility check.
int32_t kq_scn3d_portaldisplayobj3dcbk(float posx, float posy, float posz, float sizex, float sizey, float sizez,
                                       float radius, void *item, void *user);

// ---- per-frame lights (frame colours only; timed as "Light") ----

// The sector lights' context, filled at the start of each call.
struct kq_tscn3daddomnicb {
    kq_tscn3d *scn3d; // the ambient only
    float camerax, cameray, cameraz;
    kq_tmatrix *matrix;
    int32_t r, g, b;
    float posx, posy, posz;
    float radius;
};
extern kq_tscn3daddomnicb ptr_tscn3daddomnicb;

void kq_scn3d_addambientdst(kq_tscn3d *scn3d, int r, int g, int b);
// Factors 256 = 1.0.
void kq_scn3d_mulambientdst(kq_tscn3d *scn3d, int r, int g, int b);
void kq_scn3d_addomnidst(kq_tscn3d *scn3d, int r, int g, int b, float x, float y, float z, float radius);
void kq_scn3d_addparallelomnidst(kq_tscn3d *scn3d, float refx, float refy, float refz, int r, int g, int b, float x,
                                 float y, float z, float radius);
// On the visible objects of a sector, through its object octree (items: the
// scene's own objects; any other item is passed over) or, null or empty,
// every object. The ambient hands each object to the highest idle worker.
// Main thread only: the context above is shared.
void kq_scn3d_addomnistatic(kq_tscn3d *scn3d, kq_toctree *octree, float camerax, float cameray, float cameraz,
                            kq_tmatrix *matrix, int r, int g, int b, float x, float y, float z, float radius);
void kq_scn3d_addambientstatic(kq_tscn3d *scn3d, kq_toctree *octree, float camerax, float cameray, float cameraz,
                               kq_tmatrix *matrix, int r, int g, int b, float x, float y, float z, float radius);
// Camera points and the camera position + placed sphere centre; the static
// form source points + position and the sphere seen from the camera. The
// Lambert factor needs the point-normal flags and a camera normal per point.
void kq_scn3d_addomnidstobj3d(kq_tobj3d *obj3d, int r, int g, int b, float x, float y, float z, float radius);
void kq_scn3d_addomnistaticobj3d(kq_tobj3d *obj3d, float camerax, float cameray, float cameraz, kq_tmatrix *matrix,
                                 float r, float g, float b, float x, float y, float z, float radius);
// Slot parameters: 0 the slice's last object, 1 its object count, then the
// per-object operation's own in its order (the parallel light's colour as
// floats, then as ints).
int kq_scn3d_addomnidstobj3dthread(int slot);
int kq_scn3d_addparallelomnidstobj3dthread(int slot);
int kq_scn3d_addambientdstobj3dthread(int slot);
int kq_scn3d_mulambientdstobj3dthread(int slot);
int32_t kq_scn3d_addomnistaticcbk(float posx, float posy, float posz, float sizex, float sizey, float sizez,
                                  float radius, void *item, void *user);
int32_t kq_scn3d_addambientstaticcbk(float posx, float posy, float posz, float sizex, float sizey, float sizez,
                                     float radius, void *item, void *user);

// ---- install ----

// The driver's hardware geometry: unset (or set to null) the driver's
// dispatch, which uploads on the OpenGL modes and elsewhere gives null
// handles that draw and unload nothing. Tests lend their own.
struct kq_tscn3dgeometrylend {
    void *(*loadstaticgeom)(kq_tscn3d *scn3d);
    void *(*loaddynamicgeom)(kq_tscn3d *scn3d);
    void (*drawstaticgeom)(void *handle);
    void (*drawdynamicgeom)(void *handle);
    void (*unloadstaticgeom)(void *handle);
    void (*unloaddynamicgeom)(void *handle);
};
void kq_scn3d_setgeometrylend(const kq_tscn3dgeometrylend *lend);
const kq_tscn3dgeometrylend *kq_scn3d_getgeometrylend();

// Readies a loaded scene for display: frame colours reset, objects
// classified, the driver's uploads under the pipeline's flags (an earlier
// upload is let go first), the materials loaded, the texture-animation
// rings built. Uninstall undoes it under the same flags.
void kq_scn3d_install(kq_tscn3d *scn3d);
void kq_scn3d_uninstall(kq_tscn3d *scn3d);
// Object flags 21 .. 23 for the hardware geometry paths; the object count.
// A face channel naming no material of the scene rules its object out.
int kq_scn3d_checkgeom(kq_tscn3d *scn3d);

// ---- cells that move ----

// index names an object of the scene.
inline bool kq_scn3d_isobj3dindex(const kq_tscn3d *scn3d, int index)
{
    return scn3d != nullptr && scn3d->obj3d != nullptr && index >= 0 && index < scn3d->nbobj3d;
}
// Frees a material cell's bitmap; a reference cell's pixels stay its caller's.
void kq_scn3d_freematerial3dbitmap(kq_tmaterial3d *material);

// Every object's owner (and its face octree's) is let go: the object array
// is about to move. The material form likewise for the material array.
void kq_scn3d_releaseobj3downers(kq_tscn3d *scn3d);
void kq_scn3d_releasematerial3downers(kq_tscn3d *scn3d);
// Frees an object cell's arrays, octree and custom matrix and lets its
// owner go; the cell itself stays its array's.
void kq_scn3d_freeobj3dcell(kq_tobj3d *obj3d);
// dst becomes src with arrays of its own (children, points, normals, faces,
// corners, keys, morph frames and normals, custom matrix) and a copy of the
// face octree; no owner, no scene, no camera or projected points (the
// caller re-links with kq_obj3d_makepointer).
void kq_scn3d_copyobj3dcell(kq_tobj3d *dst, const kq_tobj3d *src);

// ---- editing ----
//
// Null scenes do nothing (lookups null). Operations that insert or delete
// objects release every object owner first and re-link the moved cells;
// those on materials release every material owner. Refusals are silent.

// Console statistics, the console shown after each line with a value.
void kq_scn3d_printstatus(kq_tscn3d *scn3d);
// Angles masked by 0x1fff; tells the driver under the pipeline's hardware
// static geometry (flag 0x100); publishes "Campos".
void kq_scn3d_setcamera(kq_tscn3d *scn3d, float x, float y, float z, int ax, int ay, int az);
// Its children move, last first, to its parent (or the roots); every index
// above it goes down by one.
void kq_scn3d_deleteobj3d(kq_tscn3d *scn3d, int index);
// Appends a copy with arrays of its own, a sibling of the source.
void kq_scn3d_copyobj3d(kq_tscn3d *scn3d, int index);
// A material's name is its bitmap's; case does not count.
kq_tmaterial3d *kq_scn3d_getnamedmaterial3d(kq_tscn3d *scn3d, const char *name);
// The scene takes the bitmap (a null scene frees it); a namesake material
// gets it with the compression, else a new one. The material's index.
int kq_scn3d_insertmaterial3d(kq_tscn3d *scn3d, kq_tbitmap *bitmap, int compression);
void kq_scn3d_replacematerial3d(kq_tscn3d *scn3d, kq_tbitmap *bitmap, int index);
// replacement outside the materials: none. Slots never go below 0.
void kq_scn3d_deletematerial3d(kq_tscn3d *scn3d, int index, int replacement);
// A new scene sharing nothing with the source (no owner, no render
// geometry, no driver handles); null for null.
kq_tscn3d *kq_scn3d_copy(kq_tscn3d *scn3d);
void kq_scn3d_scale(kq_tscn3d *scn3d, float sx, float sy, float sz);
void kq_scn3d_weld(kq_tscn3d *scn3d);
void kq_scn3d_snap(kq_tscn3d *scn3d);
void kq_scn3d_facemap(kq_tscn3d *scn3d);
void kq_scn3d_cubemap(kq_tscn3d *scn3d);
void kq_scn3d_spheremap(kq_tscn3d *scn3d);
void kq_scn3d_deleteoctree(kq_tscn3d *scn3d);

// ---- animation, hierarchy and merging ----
//
// Every operation that changes key counts recomputes nbmaxanim.

void kq_scn3d_hierarchyquatern(kq_tscn3d *scn3d);
void kq_scn3d_unhierarchyquatern(kq_tscn3d *scn3d);
// The only one of the three that changes flag bit 0.
void kq_scn3d_hierarchyanim(kq_tscn3d *scn3d, int status);
// Another scene's keys, object by object by name (the console says what
// did not match); nothing when both are the same scene.
void kq_scn3d_insertanim(kq_tscn3d *scn3d, int index, kq_tscn3d *anim);
// Null for a null scene or an index outside 0 .. camera key count.
kq_tquatern *kq_scn3d_insertcameraanimangle(kq_tscn3d *scn3d, int index, float x, float y, float z, int ax, int ay,
                                            int az);
void kq_scn3d_insertcameraanim(kq_tscn3d *scn3d, int index, kq_tscn3d *anim);
void kq_scn3d_insertcameraanimarray(kq_tscn3d *scn3d, int index, int nb, const kq_tquatern *keys);
// Index 0 is refused here, not in deleteanim.
void kq_scn3d_deletecameraanim(kq_tscn3d *scn3d, int index, int nb);
void kq_scn3d_freecameraanim(kq_tscn3d *scn3d);
void kq_scn3d_deleteanim(kq_tscn3d *scn3d, int index, int nb);
void kq_scn3d_freeanim(kq_tscn3d *scn3d);
// Halves the keys (speeds first); 1 when keys were merged.
int kq_scn3d_optimizeanim(kq_tscn3d *scn3d);
// Appends copies of the other scene's objects, materials and camera keys;
// the other scene is left as it was. Nothing when both are the same.
void kq_scn3d_mergescn3d(kq_tscn3d *scn3d, kq_tscn3d *other);
// Faces sorted, then objects by (first face material, shader type).
void kq_scn3d_sortobj3d(kq_tscn3d *scn3d);
// Internal steps, visible for the tests: the parent-first object list
// (list holds int object indexes), the recursive absolute conversion, and
// the sort's comparator (user: the scene), which renumbers every reference
// to the two indexes before answering 1.
void kq_scn3d_hierarchyquaterncb(kq_tscn3d *scn3d, int index, kq_txarray *list);
void kq_scn3d_unhierarchyquaterncb(kq_tscn3d *scn3d, int index);
int kq_scn3d_sortobj3dcb(const void *a, const void *b, void *scn3d);

// ---- repair and face octrees ----

// Faces sorted; every object without keys or morph frames gets a new face
// octree (minimum node 1.0 under "importer_optimizationlevel" 2, else 256.0).
void kq_scn3d_insertoctree(kq_tscn3d *scn3d);
// Material indexes clamped and face shaders simplified by the alpha they
// can show; prints the fixes when there were any.
void kq_scn3d_cleanupfacematerial(kq_tscn3d *scn3d);
// Point normals made or dropped by each object's flags (mask 0x87c).
void kq_scn3d_rebuildnormal(kq_tscn3d *scn3d);
// The repair pass every load, save and import ends with.
void kq_scn3d_check(kq_tscn3d *scn3d);

// ---- purge ----

// Every material owner is let go; then each material that is not a texture
// animation and that no face names in any of its four slots goes (its
// bitmap too), the slots above it renumbered down (never below 0).
void kq_scn3d_purgematerial3d(kq_tscn3d *scn3d);

// ---- collision ----
//
// Sphere and swept-segment ("cylinder") queries against the scene's
// triangles: a face of n corners is the fan (c0, ck+1, ck+2), its normal
// (p1 - p0) x (p2 - p1). "dst" forms test the camera points the last
// transform left (an object is reached by its sphere centre turned by its
// matrix as those points are, a sprite's only moved), "src" forms the
// source points plus each object's position (through its face octree when
// it has one), "portal" forms walk
// an octree of the scene's objects first (used only when it has nodes and
// the object index is -1). Object index -1 tests every object, any other
// only that object and the face named by the face index. Id mask 0 tests
// unhidden objects and their faces without flag bit 1; a non-zero mask the
// objects sharing a collision-id bit with it, all their faces. Results are
// 1 on a contact, which is also published once per query as the pipeline's
// last hit (type 6). Outputs may be null. Main thread only: the "src" and
// "portal" forms share the context below and are not reentrant.

struct kq_tscn3dcol3dcb {
    kq_tscn3d *scn3d;
    kq_tobj3d *obj3d; // the object whose faces are walked
    int32_t id;       // collision id mask
    float x, y, z;    // sphere centre (moved by each push) or segment start
    float radius;
    float *resultx, *resulty, *resultz; // sphere: the centre; segment: the current end
    int32_t *obj3dindex;
    int32_t *faceindex;
    float *normx, *normy, *normz;
    int32_t flag; // a contact was found (for the object, or so far in portal forms)
};
extern kq_tscn3dcol3dcb ptr_tscn3dcol3dcb;

// Centre of the kq_scn3d_calculatebox box, half its diagonal; zeros for null.
void kq_scn3d_calculatesphere(kq_tscn3d *scn3d, float *x, float *y, float *z, float *radius);

// The outputs start as the centre; each penetrated triangle pushes the
// sphere out at once (centre = contact + r N), in object, face and fan
// order; the last contact's object, face and normal are reported. The
// "src" forms use a radius of at least 1.0.
int kq_scn3d_testcol3dspheredst(kq_tscn3d *scn3d, int id, float x, float y, float z, float radius,
                                float *resultx, float *resulty, float *resultz, int32_t *obj3dindex,
                                int32_t *faceindex, float *normx, float *normy, float *normz);
int kq_scn3d_testcol3dspheresrc(kq_tscn3d *scn3d, int id, float x, float y, float z, float radius,
                                float *resultx, float *resulty, float *resultz, int32_t *obj3dindex,
                                int32_t *faceindex, float *normx, float *normy, float *normz);
int kq_scn3d_portaltestcol3dspheresrc(kq_tscn3d *scn3d, kq_toctree *octree, int id, float x, float y,
                                      float z, float radius, float *resultx, float *resulty, float *resultz,
                                      int32_t *obj3dindex, int32_t *faceindex, float *normx, float *normy,
                                      float *normz);
// The segment from (x, y, z) to the end (in/out) swept by the radius: the
// end becomes the nearest contact pushed r off the face towards the start,
// or stays the caller's end on a miss.
int kq_scn3d_testcol3dcylinderdst(kq_tscn3d *scn3d, int id, float x, float y, float z, float radius,
                                  float *endx, float *endy, float *endz, int32_t *obj3dindex, int32_t *faceindex,
                                  float *normx, float *normy, float *normz);
int kq_scn3d_testcol3dcylindersrc(kq_tscn3d *scn3d, int id, float x, float y, float z, float radius,
                                  float *endx, float *endy, float *endz, int32_t *obj3dindex, int32_t *faceindex,
                                  float *normx, float *normy, float *normz);
int kq_scn3d_portaltestcol3dcylindersrc(kq_tscn3d *scn3d, kq_toctree *octree, int id, float x, float y,
                                        float z, float radius, float *endx, float *endy, float *endz,
                                        int32_t *obj3dindex, int32_t *faceindex, float *normx, float *normy,
                                        float *normz);
// The octree walks of the "src" and "portal" forms (context above): a node
// box gives -1 to skip it, 0 to descend; an item (a face of the context's
// object, or an object of the context's scene) is tested and gives 0.
int32_t kq_scn3d_testcol3dspheresrccbk(float posx, float posy, float posz, float sizex, float sizey, float sizez,
                                       float radius, void *item, void *user);
int32_t kq_scn3d_portaltestcol3dspheresrccbk(float posx, float posy, float posz, float sizex, float sizey,
                                             float sizez, float radius, void *item, void *user);
int32_t kq_scn3d_testcol3dcylindersrccbk(float posx, float posy, float posz, float sizex, float sizey,
                                         float sizez, float radius, void *item, void *user);
int32_t kq_scn3d_portaltestcol3dcylindersrccbk(float posx, float posy, float posz, float sizex, float sizey,
                                               float sizez, float radius, void *item, void *user);

// The face octree's insert callback (user: the object), faces measured on
// source points plus the position: mode 0 the first face from *index that
// fits the box, mode 1 a face's box centre into the size slots, mode 2 its
// half extents and radius. Null without a radius slot or for another mode.
void *kq_scn3d_insertoctreecallback(float posx, float posy, float posz, float *sizex, float *sizey, float *sizez,
                                    float *radius, int32_t *index, void *obj3d, int mode);

// ---- restructuring and shapes ----
//
// Null scenes and objects outside the scene do nothing. They run on the
// main thread, report in the progress window and on the console, and
// rebuild faces through the face stream: new corners get points of their
// own until the closing weld shares them.

// One texture channel of the renderer's immediate-mode drawing, declared
// here below the renderer: material index, alpha, red, green, blue, type.
struct kq_trendershader {
    int32_t material;
    int32_t alpha, red, green, blue;
    int32_t render;
};

// What the renderer lends the shapes (kq_render.cpp): its channel setter
// and its channels. Unset, the scene module keeps four channels of its
// own under the same rule, as with no material loaded.
struct kq_tscn3drenderlend {
    void (*shader)(int channel, int material, int alpha, int red, int green, int blue, int render);
    const kq_trendershader *(*getchannel)(int channel); // 0 .. 3; null outside
};
void kq_scn3d_setrenderlend(const kq_tscn3drenderlend *lend);
const kq_tscn3drenderlend *kq_scn3d_getrenderlend();

// Fans of triangles (0, k, k + 1) in place of every face (faces of 2 points
// or fewer go); objects with morph frames keep their faces. Then the weld.
void kq_scn3d_trianglify(kq_tscn3d *scn3d, int index);
// Neighbouring faces of one look merged into flat polygons; full mode
// (fulloptimization 1) tries every edge and rotates concave merges.
void kq_scn3d_ngonify(kq_tscn3d *scn3d, int index, int fulloptimization);
// nbsegment below 3 counts as 3; the faces take immediate channel 0 once
// mat, the colour and render are set on it.
void kq_scn3d_createsphere(kq_tscn3d *scn3d, const char *name, float posx, float posy, float posz, float radius,
                           int nbsegment, int mat, int render, int alpha, int red, int green, int blue);
// The sizes are half extents.
void kq_scn3d_createbox(kq_tscn3d *scn3d, const char *name, float posx, float posy, float posz, float sizex,
                        float sizey, float sizez, int mat, int render, int alpha, int red, int green, int blue);
// Smallest faces collapsed until nbface faces are left (or nothing more
// goes); sizemin of 1.0 or more is the distance of one closing weld.
void kq_scn3d_optimizeobj3dface(kq_tscn3d *scn3d, int index, int nbface, float sizemin);
void kq_scn3d_optimizeface(kq_tscn3d *scn3d, int nbface, float sizemin);
// Pieces of the faces whose centres lie within radius of a seed's; every
// face a seed with optimize non-zero. Nothing for a radius of 1.0 or less.
void kq_scn3d_explodeobj3d(kq_tscn3d *scn3d, int index, float radius, int optimize);
// Large objects exploded, two level-of-detail copies of small ones.
void kq_scn3d_optimize(kq_tscn3d *scn3d, int sizeratio, int explodesize, int minimumface, int maximumsize,
                       int hideonly);

// ---- baked light ----
//
// Baking writes the static corner colours (red, green, blue; alpha stays),
// adding integer parts clamped at 255. Null scenes do nothing. Each pass
// shows its text in a progress window, per object 256 x index / count.

// A point light on the camera points the last transform left: corners
// closer than the radius get colour x (1 - d / radius), x 0.5 on simple-
// light objects, else x the Lambert factor of the owning face's normal
// over its first three camera points. Objects are passed over by their
// sphere in camera space. Radius below 0.1: nothing at all.
void kq_scn3d_addomni(kq_tscn3d *scn3d, int r, int g, int b, float x, float y, float z, float radius);
// The same with a shadow segment (radius 0, id mask 0) towards each lit
// corner: a contact farther than the welding distance from the corner
// shadows it. The segment starts the welding distance off the light, so a
// light on a surface is not shadowed by that surface.
void kq_scn3d_addomniraytrace(kq_tscn3d *scn3d, int r, int g, int b, float x, float y, float z, float radius);
void kq_scn3d_smoothlight(kq_tscn3d *scn3d);
// Every unblended fan triangle of the unhidden objects becomes a light of
// its mean colour x intensity at the mean of its camera points (camera at
// the origin, clock 0); the intensity halves per pass; light smoothed last.
void kq_scn3d_addradiosity(kq_tscn3d *scn3d, int passes, float sizefactor, float intensity, int raytrace);
// Splits one-channel gouraud triangles (shader 19) while an edge is longer
// than 4 x size, or longer than size between corners whose colours differ
// by 64 or more; size 0 or below does nothing.
void kq_scn3d_lighttesselate(kq_tscn3d *scn3d, int size);
// Under "importer_optimizationlevel" 2 only: lit gouraud faces get a second,
// additive channel of the "lightmap" material facing their strongest
// hidden "light_" object.
void kq_scn3d_addlightmap(kq_tscn3d *scn3d);

// ---- files ----
//
// A scene is one SCEN chunk tree: alone in .scn and .anm files, embedded in
// skins and levels. The writer stores the current layout; the reader takes
// every version from 4096 on. Saves keep the old file when a write fails.

// The repair pass (kq_scn3d_check), then the tree at the file's position;
// a null scene gives an empty SCEN. The SCEN length, header included.
int kq_scn3d_savechunck(kq_tscn3d *scn3d, int file);
// 0 when saved, -1 when the old file was kept (also for a null scene).
int kq_scn3d_save(kq_tscn3d *scn3d, const char *path);
// The first SCEN among the chunks from offset inside the open chunk (the
// file up to end at the top); null on every error, with every chunk it
// opened closed again.
kq_tscn3d *kq_scn3d_loadchunck(int file, int end, int offset);
// An unnamed scene is named after the file (no directories, no extension).
kq_tscn3d *kq_scn3d_load(const char *path);
// The animation file: a copy with names, hierarchy, keys and speeds, four
// points and four triangles per object, no materials. As kq_scn3d_save.
int kq_scn3d_exportanim(kq_tscn3d *scn3d, const char *path);

#endif
