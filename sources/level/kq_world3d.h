#ifndef KQ_WORLD3D_H
#define KQ_WORLD3D_H

// Worlds: the static geometry of a level, a list of sectors each owning one
// scene, its octree, its portal links and occluders, and one material list
// that every sector scene shares (same bitmap pointers). Main thread only.

#include <cstdint>

#include "kq_material3d.h"
#include "kq_math.h"
#include "kq_octree.h"
#include "kq_scn3d.h"
#include "kq_xarray.h"

struct kq_tfastcol3d;
struct kq_tskin;

constexpr int kq_world3d_namesize = 512;

// ---- world flags ----

constexpr uint32_t kq_world3d_flagnostaticgeom = 0x1;
constexpr uint32_t kq_world3d_flagnodynamicgeom = 0x2;
constexpr uint32_t kq_world3d_flagmaterialinstalled = 0x4;
constexpr uint32_t kq_world3d_flaginstalled = 0x8;
constexpr uint32_t kq_world3d_flagnosubsector = 0x10;
constexpr uint32_t kq_world3d_flagnomaterialsort = 0x20;

// ---- sector and portal flags, rewritten by every display pass ----

constexpr uint32_t kq_world3dsector_flagreached = 0x1;
constexpr uint32_t kq_world3dsector_flagdisplayed = 0x2;
constexpr uint32_t kq_world3dportal_flaglocked = 0x1;
constexpr uint32_t kq_world3dportal_flagpassed = 0x2;

// Occluder types.
constexpr int kq_world3doccludertype_sphere = 0;
constexpr int kq_world3doccludertype_antiportal = 1;

// One outgoing link; at most one per target.
struct kq_tworld3dportal {
    uint32_t flags;
    int32_t target;    // the sector it leads to
    int32_t portalobj3d; // the object of this sector's scene forming the opening
};

// The first eight fields are stored; the rest is rewritten every frame.
struct kq_tworld3doccluder {
    int32_t type;
    float posx, posy, posz; // world space
    float radius;
    float sizex, sizey, sizez; // half sizes; the radius for a sphere
    uint32_t frameflags;       // 0x1 active this frame
    float spherex, spherey, spherez, sphereradius; // screen x, y, camera depth, screen radius
    float boxminx, boxmaxx, boxminy, boxmaxy, boxnear, boxfar;
};

// Held by value in the world's array: cells move when sectors come or go.
struct kq_tworld3dsector {
    uint32_t flags;
    kq_tscn3d *scn3d;   // owned
    kq_toctree octree;  // over the scene's objects; all zero when not built
    int32_t nbportal;
    kq_tworld3dportal *portal;
    kq_txarray *occluder; // cells kq_tworld3doccluder; null when none
    float portalspherex, portalspherey, portalspherez, portalsphereradius;
};

struct kq_tworld3d {
    char name[kq_world3d_namesize];
    void *parentvalue;
    kq_tdeleteparentclass parentcallback;
    int32_t ref; // extra holders; free below 0 destroys
    uint32_t flags;
    int32_t nbmaterial;
    kq_tmaterial3d *material; // the shared list; owns the cells and their bitmaps
    int32_t currentsector;    // -1 when none
    int32_t nbsector;
    kq_tworld3dsector *sector;
    kq_tfastcol3d *fastcol3d; // owned; null when none
    uint32_t displaycount;
    float camerax, cameray, cameraz;
    int32_t cameraanglex, cameraangley, cameraanglez; // 8192 a turn, masked 0x1fff
    kq_tmatrix matrix;
    void *userptr; // a level's record; not owned
    int32_t userdatasize;
    void *userdata; // owned
    int32_t displaynesting;
    kq_txarray *skinscn3d; // cells hold one scene pointer each; not owned
};

// ---- lifecycle ----

// Cleared, the name copied (at most 511 characters).
kq_tworld3d *kq_world3d_new(const char *name);
// Drops one holder and returns the count left; below 0 the sectors, their
// scenes, the materials and their bitmaps and the user block go, the parent
// callback runs once, and the deallocator's result is returned.
int kq_world3d_free(kq_tworld3d *world);

// Null for null; the setter does nothing for null.
void *kq_world3d_getparentclass(kq_tworld3d *world);
void kq_world3d_setparentclass(kq_tworld3d *world, void *value, kq_tdeleteparentclass callback);
kq_tworld3d *kq_world3d_addref(kq_tworld3d *world);
int kq_world3d_getref(kq_tworld3d *world);
// The name buffer; null for null. The setter copies at most 511 characters.
char *kq_world3d_getname(kq_tworld3d *world);
void kq_world3d_setname(kq_tworld3d *world, const char *name);

// "Emptyworld": one hidden sector box "sector_null" of six faces holding
// every point within 32767 of the origin.
kq_tworld3d *kq_world3d_createemptyworld3d();

// ---- sectors ----

// Appends a sector holding the scene (now the world's), purges the scene's
// unused materials and shares the rest; the scene, or null when either is
// null or the scene already is a sector's.
kq_tscn3d *kq_world3d_insertsector(kq_tworld3d *world, kq_tscn3d *scn3d);
// 1 for a null world, a below 0, a or b out of range, or a = b; else
// whether sector a has a link to b.
int kq_world3d_issectorlinked(kq_tworld3d *world, int a, int b);
// The sector whose volumes (its scene's roots) hold the point; hint -1 or a
// sector tried first. Outside every volume, the sector of the nearest
// bounding sphere holding it; else -1 (also for a null world).
int kq_world3d_testsector(kq_tworld3d *world, int hint, float x, float y, float z);
// The first sector whose scene has that name (any case); null when none.
kq_tworld3dsector *kq_world3d_getnamedsector(kq_tworld3d *world, const char *name);
// Index of a sector record of the world; -1 when it is none of them.
int kq_world3d_getsectorindex(kq_tworld3d *world, const kq_tworld3dsector *sector);
// Set only for exactly 1, cleared for any other value.
void kq_world3d_setflagnosubsector(kq_tworld3d *world, int on);
// 1 when set; 0 for a null world.
int kq_world3d_getflagnosubsector(kq_tworld3d *world);
// The index of the sector the camera is in; -1 when none (and for a null world).
int kq_world3d_getcurrentsector(kq_tworld3d *world);

// Links and occluders of sector i. Indexes outside the sectors, links or
// occluders read as nothing: 0, -1 for a link's target, a null name, zero
// outputs.
int kq_world3d_getnbportal(kq_tworld3d *world, int sector);
const char *kq_world3d_getportalname(kq_tworld3d *world, int sector, int link);
int kq_world3d_getportallink(kq_tworld3d *world, int sector, int link);
// The first link whose portal object has that name (any case); -1 when none.
int kq_world3d_getnamedportal(kq_tworld3d *world, int sector, const char *name);
// A locked link is never passed by the display.
void kq_world3d_lockportal(kq_tworld3d *world, int sector, int link);
void kq_world3d_unlockportal(kq_tworld3d *world, int sector, int link);
int kq_world3d_isportallocked(kq_tworld3d *world, int sector, int link);
int kq_world3d_getnboccluder(kq_tworld3d *world, int sector);
// kq_world3doccludertype_*; 0 (a sphere) for a missing occluder.
int kq_world3d_getoccludertype(kq_tworld3d *world, int sector, int occluder);
void kq_world3d_getoccluderpos(kq_tworld3d *world, int sector, int occluder, float *x, float *y, float *z);
float kq_world3d_getoccluderradius(kq_tworld3d *world, int sector, int occluder);
void kq_world3d_getoccludersize(kq_tworld3d *world, int sector, int occluder, float *x, float *y, float *z);

// ---- flags and the collision set ----

// 1 when the world's sectors may keep static (dynamic) geometry in the
// card, the default; on 0 forbids it.
int kq_world3d_getflagstaticgeom(kq_tworld3d *world);
void kq_world3d_setflagstaticgeom(kq_tworld3d *world, int on);
int kq_world3d_getflagdynamicgeom(kq_tworld3d *world);
void kq_world3d_setflagdynamicgeom(kq_tworld3d *world, int on);
// 1 unless material sorting is off (1 for a null world too).
int kq_world3d_ismaterialsortenabled(kq_tworld3d *world);
void kq_world3d_enablematerialsort(kq_tworld3d *world, int on);
// The floor-walk mesh; the world owns a set given to it, and the one it
// held passes back to the caller unfreed.
kq_tfastcol3d *kq_world3d_getfastcol3d(kq_tworld3d *world);
void kq_world3d_setfastcol3d(kq_tworld3d *world, kq_tfastcol3d *set);
// 0 / null for a null world, a null record or an index outside the list.
int kq_world3d_getnbsector(kq_tworld3d *world);
kq_tworld3dsector *kq_world3d_getindexedsector(kq_tworld3d *world, int index);
kq_tscn3d *kq_world3d_getindexedsectorscn3d(kq_tworld3d *world, int index);
kq_tscn3d *kq_world3d_getsectorscn3d(kq_tworld3dsector *sector);
// Every sector scene's render geometry freed and built anew in the mode
// (kq_geom_mode*); 0.
int kq_world3d_generategeom(kq_tworld3d *world, int mode);

// ---- the shared material list ----

// Each material with a bitmap takes the world material of its bitmap's name
// (any case), merged, or becomes a new one; its own bitmap is then the
// world's. Reference cells (the caller's pixels) stay the scene's. Owners of
// the world's cells are let go before the list grows. The scene; null for a
// null world.
kq_tscn3d *kq_world3d_insertscn3d(kq_tworld3d *world, kq_tscn3d *scn3d);
// Lets go of the world's bitmaps (bitmaps the world does not hold go with
// the scene), takes the scene off the installed skin scenes, then frees the
// scene; its result.
int kq_world3d_deletescn3d(kq_tworld3d *world, kq_tscn3d *scn3d);

int kq_world3d_getnbmaterial3d(kq_tworld3d *world);
// Address of cell i (null out of range); valid until the list next grows.
kq_tmaterial3d *kq_world3d_getindexedmaterial3d(kq_tworld3d *world, int i);
// Index of a cell address; -1 when it is not one of the world's.
int kq_world3d_getmaterial3dindex(kq_tworld3d *world, kq_tmaterial3d *material);
// First cell whose bitmap's name equals the name (any case).
kq_tmaterial3d *kq_world3d_getnamedmaterial3d(kq_tworld3d *world, const char *name);
int kq_world3d_getnamedmaterial3dindex(kq_tworld3d *world, const char *name);
// For a material that is not the world's: merged into the cell of its
// bitmap's name (then propagated) or appended; its own bitmap is freed and
// it shows the cell's. The cell's index (a cell of the list gives its own);
// 0 without a bitmap or for a reference cell, which stays its owner's.
int kq_world3d_insertmaterial3d(kq_tworld3d *world, kq_tmaterial3d *material);
// Merged into the cell of its bitmap's name and propagated; nothing when
// no cell has that name.
void kq_world3d_updatematerial3d(kq_tworld3d *world, kq_tmaterial3d *material);
void kq_world3d_updatescn3d(kq_tworld3d *world, kq_tscn3d *scn3d);
// Leaves the bitmap to the world (one it does not hold goes too) and frees
// the separate record; nothing without a bitmap or for a cell of the list
// or of a sector scene.
void kq_world3d_deletematerial3d(kq_tworld3d *world, kq_tmaterial3d *material);
// Rebuilds the list from the sector scenes, in their order.
void kq_world3d_purgematerial3d(kq_tworld3d *world);
// By bitmap name, any case, unless material sorting is off; owners of the
// cells are let go when the order changes.
void kq_world3d_sortmaterial3d(kq_tworld3d *world);
int kq_world3d_sortmaterial3dcallback(const void *a, const void *b, void *user);

// ---- user pointer and block ----

void kq_world3d_setuserptr(kq_tworld3d *world, void *pointer);
void *kq_world3d_getuserptr(kq_tworld3d *world);
// Frees the current block (unless it is the given one), then owns the
// given tracked block.
void kq_world3d_setuserdata(kq_tworld3d *world, int size, void *bytes);
// Writes size and pointer (0 and null for null) and returns the pointer.
void *kq_world3d_getuserdata(kq_tworld3d *world, int *size, void **bytes);
void kq_world3d_freeuserdata(kq_tworld3d *world);

// ---- files ----

// The level's part of a world file: written while the USER chunk is open,
// read with USER open (start 0, end the file size).
typedef int (*kq_tworld3dusersave)(kq_tworld3d *world, int file);
typedef int (*kq_tworld3duserload)(kq_tworld3d *world, int file, int end, int start);

// One WRLD chunk at the file's position; without a writer the user block
// goes into USER. 0 and nothing written for a null world.
int kq_world3d_savechunck(kq_tworld3d *world, int file, kq_tworld3dusersave writer);
// Replaces the file; a failed save keeps the old one.
int kq_world3d_save(kq_tworld3d *world, const char *name, kq_tworld3dusersave writer);
// The first WRLD between start and end; every older layout read. Without a
// reader USER becomes the user block. Null after a console line.
kq_tworld3d *kq_world3d_loadchunck(int file, int end, int start, kq_tworld3duserload reader);
// Null for a missing or empty file; an unnamed world takes the first 15
// characters of the file name.
kq_tworld3d *kq_world3d_load(const char *name, kq_tworld3duserload reader);

// ---- sector links and octrees ----

// A new world named name built from the scene, which it consumes; null for
// a null scene.
kq_tworld3d *kq_world3d_build(const char *name, kq_tscn3d *scn3d);
// Appends a link to target through the portal object unless the sector
// already has one to that target.
void kq_world3d_linksector(kq_tworld3dsector *sector, int target, int portalobj3d);
// Removes the first link to target; nothing when there is none.
void kq_world3d_unlinksector(kq_tworld3dsector *sector, int target);
// Removes sector index with its scene and octree; the sector count, unchanged
// for an index outside the sectors.
int kq_world3d_deletesector(kq_tworld3d *world, int index);
// A new scene holding copies of every sector scene merged; null without
// sectors.
kq_tscn3d *kq_world3d_converttoscn3d(kq_tworld3d *world);
// Rebuilds every sector's octree over its scene's objects; the sector count.
int kq_world3d_insertoctree(kq_tworld3d *world);
// Empties every sector octree and every scene's face octrees.
void kq_world3d_deleteoctree(kq_tworld3d *world);
void *kq_world3d_insertoctreecallback(float posx, float posy, float posz, float *sizex, float *sizey, float *sizez,
                                      float *radius, int32_t *index, void *user, int mode);
// The octree's items are object indexes of the scene given as user.
void *kq_world3d_updateoctreecallback(int32_t id, void *user);
// Drops links to missing sectors or portal objects (a console line each)
// and rebinds the octrees.
void kq_world3d_check(kq_tworld3d *world);

// ---- installation ----

// Every sector scene installed for display (static and dynamic hardware
// geometry as the world's flags say); the installed skin scene list made.
void kq_world3d_install(kq_tworld3d *world);
void kq_world3d_uninstall(kq_tworld3d *world);
// Sorted, loaded into the renderer, and the handles shared with every sector
// and installed skin scene material of the same bitmap.
void kq_world3d_installmaterial3d(kq_tworld3d *world);
void kq_world3d_uninstallmaterial3d(kq_tworld3d *world);
int kq_world3d_ismaterial3dinstalled(kq_tworld3d *world);
int kq_world3d_isinstalled(kq_tworld3d *world);

// ---- display through portals ----

// Stores the camera (angles masked 0x1fff), locates its sector, builds the
// matrix.
void kq_world3d_setcamera(kq_tworld3d *world, float x, float y, float z, int angx, int angy, int angz);
// Zeros for null.
void kq_world3d_getcamera(kq_tworld3d *world, float *x, float *y, float *z, int *angx, int *angy, int *angz);
kq_tmatrix *kq_world3d_getmatrix(kq_tworld3d *world);
// Nested passes: the outermost start begins the 3D frame; the outermost end
// draws the sectors through the visible portals (with a non-zero flag) and
// ends it.
void kq_world3d_startdisplay(kq_tworld3d *world, int count);
void kq_world3d_enddisplay(kq_tworld3d *world, int flag);
int kq_world3d_isdisplaying(kq_tworld3d *world);
// One sector of the traversal of the world the outermost enddisplay shows
// (from -1 and portal null for the camera's sector), then its portals.
void kq_world3d_displayportal(int sector, int from, kq_tobj3d *portal);
// Frame flag 0x1 and the screen projections of the sector's occluders seen
// through its portal and lying between depth 1 and the far distance.
void kq_world3d_updateoccluder(kq_tworld3d *world, int sector);
// The traversal's state, meaningful only inside the outermost enddisplay:
// the world, the scene being set up, the portal object under test and the
// camera sector's portal the current branch left through.
extern kq_tworld3d *kq_world3d_portaltworld3d;
extern kq_tscn3d *kq_world3d_portaltscn3d;
extern kq_tobj3d *kq_world3d_portaltobj3d;
extern kq_tobj3d *kq_world3d_portalmaintobj3d;
// 2 for -1; else the sector's displayed flag (0 or 2).
int kq_world3d_issectorrendered(kq_tworld3d *world, int sector);
// 0 not visible, 1 partly, 2 wholly; half sizes of the box.
int kq_world3d_issphereboxsectorvisible(kq_tworld3d *world, int sector, float x, float y, float z, float radius,
                                        float sizex, float sizey, float sizez);
int kq_world3d_issphereboxoccludervisible(kq_tworld3d *world, int sector, float x, float y, float z, float radius,
                                          float sizex, float sizey, float sizez);
int kq_world3d_issphereboxvisible(kq_tworld3d *world, int sector, float x, float y, float z, float radius,
                                  float sizex, float sizey, float sizez);
void kq_world3d_getsectorlastportalparam(kq_tworld3d *world, int sector, float *x, float *y, float *z,
                                         float *radius);
void kq_world3d_printstatus(kq_tworld3d *world);
// A light of this frame for every sector displayed, last sector first.
void kq_world3d_addomni(kq_tworld3d *world, int red, int green, int blue, float x, float y, float z, float radius);
void kq_world3d_addambient(kq_tworld3d *world, int red, int green, int blue, float x, float y, float z,
                           float radius);

// ---- collision ----

// Against the scenes of the sectors linked to the sphere's sector: the OR of
// the hits; the corrected centre and the last normal written (the centre and
// 0 first); the last hit recorded as type 1 with its sector.
int kq_world3d_testcol3dsphere(kq_tworld3d *world, int mask, float x, float y, float z, float radius, float *ox,
                               float *oy, float *oz, float *nx, float *ny, float *nz);
// The swept twin: the end point corrected.
int kq_world3d_testcol3dcylinder(kq_tworld3d *world, int mask, float x, float y, float z, float radius, float *ex,
                                 float *ey, float *ez, float *nx, float *ny, float *nz);

// ---- skins ----

// Installs the skin's scene of that level (0 .. 2) and puts it first in the
// installed skin scenes (the list made when missing); nothing without it.
void kq_world3d_installskin(kq_tworld3d *world, kq_tskin *skin, int level);
// Uninstalls that scene and clears its scene flags; it stays listed until
// the world is uninstalled.
void kq_world3d_uninstallskin(kq_tworld3d *world, kq_tskin *skin, int level);

#endif
