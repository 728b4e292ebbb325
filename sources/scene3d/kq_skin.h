#ifndef KQ_SKIN_H
#define KQ_SKIN_H

// Skins: the animated body of a model, up to three level-of-detail scenes,
// the welds that glue separately modelled body parts at their seams, and
// the named animation clips whose keys live in the level-0 scene. The
// level scenes are members of a world; a skin reaches the world and the
// level record only through the lend below (this layer sits under both).
// Main thread only; posing splits its object loops over the worker pool.

#include <cstdint>

#include "kq_math.h"
#include "kq_scn3d.h"
#include "kq_xarray.h"

struct kq_tworld3d;
struct kq_tbase;

constexpr int kq_skin_nblod = 3;
constexpr int kq_skin_animnamesize = 512;
constexpr int kq_skin_prefixsize = 6;

// ---- skin flags ----

// The level scenes' quaternion keys belong to another skin (cloneanim).
constexpr uint32_t kq_skin_flagclonedanim = 0x1;

// ---- updateanim result bits ----

constexpr int kq_skinanim_flagstart = 0x1; // named for scripts; never returned
constexpr int kq_skinanim_flagevent = 0x2;
constexpr int kq_skinanim_flagloop = 0x4;

// ---- clip blend modes ----

constexpr int kq_skinanim_blendtypefull = 0;
constexpr int kq_skinanim_blendtypehalf = 1;
constexpr int kq_skinanim_blendtypequarter = 2;
constexpr int kq_skinanim_blendtypenone = 3;

// ---- process modes ----

constexpr int kq_skinprocessmode_transform3d = 0;
constexpr int kq_skinprocessmode_transform2d = 1;
constexpr int kq_skinprocessmode_display = 2;
constexpr int kq_skinprocessmode_displaydynamic = 3;
constexpr int kq_skinprocessmode_displaytransform = 4;

// One link: a point of the source object holds a point of the weld object.
struct kq_tskinvertexlink {
    int32_t srcpoint;
    int32_t dstpoint;
};

struct kq_tskinweld {
    int32_t srcobj3d;        // the object whose points hold the weld object
    int32_t dstobj3d;        // the glued object (weld prefix)
    kq_txarray *vertexlink;  // cells kq_tskinvertexlink; null until the first link
};

struct kq_tskinanim {
    char name[kq_skin_animnamesize];
    int32_t blend;     // kq_skinanim_blendtype*
    int32_t blendanim; // the clip that follows through blending; -1 none
    int32_t start;     // first key in the level-0 tracks: sum of the sizes before
    int32_t size;      // keys
    int32_t event;     // frame 0 .. size - 1 reporting the event
};

struct kq_tskin {
    void *parentvalue;
    kq_tdeleteparentclass parentcallback;
    int32_t ref; // extra holders; free below 0 destroys
    uint32_t flags;
    kq_tscn3d *scn3d[kq_skin_nblod]; // null when absent; also the world's
    int32_t nbweld[kq_skin_nblod];
    kq_tskinweld *weld[kq_skin_nblod];
    int32_t nbanim;
    kq_tskinanim *anim;
    // Key sharing between skins: a source lists the skins playing its keys,
    // so that it can unclone them before its keys go.
    kq_txarray *clonetarget; // cells kq_tskin*; null when none
    kq_tskin *clonesource;   // set while kq_skin_flagclonedanim is
};

// ---- what a skin needs of the world and of the level ----

// Lent by the world module when the program loads. Unset: nothing is
// inserted into a world (deletescn3d frees the scene), installing does
// nothing, the camera stands at the origin with the identity matrix, the
// level's flags read 0 and it has no world.
struct kq_tskinworldlend {
    kq_tscn3d *(*insertscn3d)(kq_tworld3d *world, kq_tscn3d *scn3d);
    int (*deletescn3d)(kq_tworld3d *world, kq_tscn3d *scn3d);
    void (*installskin)(kq_tworld3d *world, kq_tskin *skin, int level);
    void (*uninstallskin)(kq_tworld3d *world, kq_tskin *skin, int level);
    void (*getcamera)(kq_tworld3d *world, float *x, float *y, float *z, kq_tmatrix *matrix);
    uint32_t (*getbaseflags)(kq_tbase *base);
    kq_tworld3d *(*getbaseworld)(kq_tbase *base);
};
void kq_skin_setworldlend(const kq_tskinworldlend *lend);
// The lent table, or the defaults above; never null, every entry set.
const kq_tskinworldlend *kq_skin_getworldlend();

// ---- record ----

// Zero-filled, from the tracked heap.
kq_tskin *kq_skin_new();
// Count after adding one; 0 for null.
int kq_skin_addref(kq_tskin *skin);
int kq_skin_getref(kq_tskin *skin);
void *kq_skin_getparentclass(kq_tskin *skin);
void kq_skin_setparentclass(kq_tskin *skin, void *value, kq_tdeleteparentclass callback);

// ---- levels ----

// Null outside 0 .. 2.
kq_tscn3d *kq_skin_getscn3d(kq_tskin *skin, int level);
// 3 with levels 1 and 2, 2 with level 1 alone, 1 with level 0 alone, else 0.
int kq_skin_getnblod(kq_tskin *skin);
// 1 when the first six characters of name are prefix, any case.
int kq_skin_isprefix(const char *name, const char *prefix);
// Splits a scene into the levels by the object-name prefixes and takes it;
// nothing unless all three are given and the skin has no level 0 yet.
void kq_skin_setscn3d(kq_tworld3d *world, kq_tskin *skin, kq_tscn3d *scn3d);
// Builds levels 1 and 2 by face reduction when the scene has none, then
// setscn3d. Without skin or world the scene is freed.
void kq_skin_generatelod(kq_tskin *skin, kq_tworld3d *world, kq_tscn3d *scn3d);
// Removes one level; level 0 hands its keys to the same-named level-1
// objects, higher levels move down.
void kq_skin_freelod(kq_tworld3d *world, kq_tskin *skin, int level);
// Removes every level and the clip table.
void kq_skin_freescn3d(kq_tworld3d *world, kq_tskin *skin);
// Levels 1 and 2 let go of the keys they borrow from level 0 (a clone: every
// level lets go of its source's keys and leaves the source's list). Freeing
// runs it first, so no key array is freed twice.
void kq_skin_dropsharedkeys(kq_tskin *skin);

// ---- welds ----

int kq_skin_getnbweld(kq_tskin *skin, int level);
int kq_skin_weldgetsrcobj3d(kq_tskin *skin, int level, int weld);
int kq_skin_weldgetdstobj3d(kq_tskin *skin, int level, int weld);
int kq_skin_weldgetnbvertexlink(kq_tskin *skin, int level, int weld);
int kq_skin_weldgetsrcvertexlink(kq_tskin *skin, int level, int weld, int index);
int kq_skin_weldgetdstvertexlink(kq_tskin *skin, int level, int weld, int index);
// Links every other object's points lying within the welding distance
// cube of the weld object's points, from the rest pose; once per weld
// object. depth is not used.
void kq_skin_makeweld(kq_tskin *skin, int level, int numobj, int depth = 0);
void kq_skin_deleteweld(kq_tskin *skin, int level, int numobj);
// Averages the linked points twice, then copies them onto the weld
// objects; projected points too when projected is non-zero.
void kq_skin_applyweld(kq_tskin *skin, int level, int projected);

// ---- lifecycle ----

// Checks the level scenes and clamps every weld and link index into them.
void kq_skin_check(kq_tskin *skin);
// Deep copy without parent and holders; flags kept (a clone's copy plays
// the same borrowed keys and joins the source's list). Null for null.
kq_tskin *kq_skin_copy(kq_tskin *skin);

// ---- animation clips and files ----

int kq_skin_getnbanim(kq_tskin *skin);
// First clip of that name, any case; -1 when none.
int kq_skin_getnamedanim(kq_tskin *skin, const char *name);
char *kq_skin_getanimname(kq_tskin *skin, int index);
void kq_skin_setanimname(kq_tskin *skin, int index, const char *animname);
int kq_skin_getanimstart(kq_tskin *skin, int index);
int kq_skin_getanimsize(kq_tskin *skin, int index);
int kq_skin_getanimevent(kq_tskin *skin, int index);
// Stored only when 0 <= event < size.
void kq_skin_setanimevent(kq_tskin *skin, int index, int event);
int kq_skin_getanimblend(kq_tskin *skin, int index);
void kq_skin_setanimblend(kq_tskin *skin, int index, int type);
int kq_skin_getanimblendanim(kq_tskin *skin, int anim);
// Stored when in -1 .. count - 1, else -1.
void kq_skin_setanimblendanim(kq_tskin *skin, int anim, int blendanim);
void kq_skin_insertanim(kq_tskin *skin, kq_tscn3d *scn3d, const char *name);
void kq_skin_replaceanim(kq_tskin *skin, int numanim, kq_tscn3d *scn3d, const char *name);
void kq_skin_deleteanim(kq_tskin *skin, int numanim);
void kq_skin_optimizeanim(kq_tskin *skin, int numanim);

// The clock value at which the clip starts.
int kq_skin_initanim(kq_tskin *skin, int numanim);
// Keeps *newpostrack inside the clip; kq_skinanim_flag* bits.
int kq_skin_updateanim(kq_tskin *skin, int numanim, int lastpostrack, int *newpostrack);
float kq_skin_initanimblend(kq_tskin *skin, int lastanim, int nextanim);
int kq_skin_initanimblendanim(kq_tskin *skin, int lastanim, int nextanim);

void kq_skin_clonelodanim(kq_tskin *skin);
void kq_skin_install(kq_tworld3d *world, kq_tskin *skin);
void kq_skin_uninstall(kq_tworld3d *world, kq_tskin *skin);
void kq_skin_cloneanim(kq_tskin *skin, kq_tskin *target);
void kq_skin_uncloneanim(kq_tskin *skin);

// Poses one level for one actor; allocates nothing. Modes 2 and 3 end in
// the transformed display, mode 4 draws the last pose alone.
void kq_skin_process(kq_tskin *skin, kq_tbase *base, int level, float posx, float posy, float posz, int angx,
                     int angy, int angz, kq_tmatrix *matrix, int posanim, int blendanim, float blendfactor,
                     int mode);

// Drops one holder and returns the count left; below 0 destroys (level
// scenes out of the world when one is given).
int kq_skin_free(kq_tworld3d *world, kq_tskin *skin);
int kq_skin_savechunck(kq_tskin *skin, int file);
int kq_skin_save(kq_tskin *skin, const char *filename);
kq_tskin *kq_skin_loadchunck(kq_tworld3d *world, int file, int filelen, int offset);
kq_tskin *kq_skin_load(kq_tworld3d *world, const char *filename);

#endif
