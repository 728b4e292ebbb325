#ifndef KQ_MODEL_H
#define KQ_MODEL_H

// Models: the templates actors are placed from, a skin with named groups of
// its animations, a collision cylinder, a mass and a dynamic light type.

#include <cstdint>

#include "kq_material3d.h"

struct kq_tbase;
struct kq_tfield;
struct kq_tscn3d;
struct kq_tskin;
struct kq_tworld3d;

constexpr int kq_model_namesize = 512;

// ---- flags ----

constexpr uint32_t kq_model_flagmirrorcolcylinder = 0x1;
constexpr uint32_t kq_model_flagdynamiccolcylinder = 0x2;
constexpr uint32_t kq_model_flagdynamiccollision = 0x4;
constexpr uint32_t kq_model_flagdynamicgeom = 0x8;
constexpr uint32_t kq_model_flagnostaticgeom = 0x10;

// Dynamic light types.
constexpr int kq_modeldynamiclighttype_none = 0;
constexpr int kq_modeldynamiclighttype_envlight = 1;
constexpr int kq_modeldynamiclighttype_mullight = 2;
constexpr int kq_modeldynamiclighttype_parallellight = 3;
constexpr int kq_modeldynamiclighttype_fulllight = 4;

struct kq_tmodelgroupanim {
    char name[kq_model_namesize];
    int32_t nbanim;
    int32_t *anim; // clip indexes of the skin
};

struct kq_tmodel {
    char name[kq_model_namesize];
    void *parentvalue;
    kq_tdeleteparentclass parentcallback;
    int32_t ref; // extra holders; free below 0 destroys
    uint32_t flags;
    int32_t modelindex; // place in the level's list, kept by the level
    kq_tfield *field;   // owned; null when none
    kq_tskin *skin;     // owned; its scenes are the level world's
    void *customskin;   // for scripts and plugins; never stored
    int32_t nbgroupanim;
    kq_tmodelgroupanim *groupanim;
    float colcylindersize;
    float colcylinderradius;
    int32_t mass; // 0 .. 255
    int32_t dynamiclighttype;
};

// ---- lifecycle ----

// Every field 0.
kq_tmodel *kq_model_new();
// Drops one holder and returns the count left; below 0 the parent callback
// runs, the groups, the skin (its scenes leave the world) and the sheet go
// and the record is released.
int kq_model_free(kq_tmodel *model, kq_tworld3d *world);
kq_tmodel *kq_model_addref(kq_tmodel *model);
int kq_model_getref(kq_tmodel *model);
void *kq_model_getparentclass(kq_tmodel *model);
kq_tmodel *kq_model_setparentclass(kq_tmodel *model, void *value, kq_tdeleteparentclass callback);

// One MDEL chunk, every child written (empty SKIN and FIEL when none).
int kq_model_savechunck(kq_tmodel *model, int file);
// The first MDEL between offset and end, appended to the level's models
// (its skin's scenes in the level's world); null after a console line,
// the list then as it was.
kq_tmodel *kq_model_loadchunck(kq_tbase *level, int file, int end, int offset);
// One MDEL chunk as a whole file; 0 when saved, -1 with the old file kept.
int kq_model_save(kq_tmodel *model, const char *filename);
// Null for a missing or empty file.
kq_tmodel *kq_model_load(kq_tbase *level, const char *filename);

// ---- properties ----

// The record itself; null for null. setname copies at most 511 characters.
char *kq_model_getname(kq_tmodel *model);
void kq_model_setname(kq_tmodel *model, const char *name);
kq_tfield *kq_model_getfield(kq_tmodel *model);
// Stores the pointer, null included; the old sheet is not freed.
void kq_model_setfield(kq_tmodel *model, kq_tfield *field);
kq_tskin *kq_model_getskin(kq_tmodel *model);
int kq_model_getdynamiclighttype(kq_tmodel *model);
void kq_model_setdynamiclighttype(kq_tmodel *model, int type);
// Nothing written for null.
void kq_model_getcolcylinder(kq_tmodel *model, float *size, float *radius);
void kq_model_setcolcylinder(kq_tmodel *model, float size, float radius);
int kq_model_getmass(kq_tmodel *model);
// Clamped to 0 .. 255.
void kq_model_setmass(kq_tmodel *model, int mass);
int kq_model_getnbgroupanim(kq_tmodel *model);
// Index of the first group of that name (any case); -1 when none.
int kq_model_getnamedgroupanim(kq_tmodel *model, const char *name);
// The group's name; null outside 0 .. count - 1.
char *kq_model_getindexedgroupanim(kq_tmodel *model, int numgroupanim);
char *kq_model_getgroupanimname(kq_tmodel *model, int index);
// A random member of the group; 0 outside the range or for an empty group.
int kq_model_getrandomgroupanim(kq_tmodel *model, int numgroup);
// The cylinder is centred on the position (0 or 1).
int kq_model_getflagmirrorcolcylinder(kq_tmodel *model);
// Setters set the bit for non-zero, clear it for zero; getters give 0 or 1.
void kq_model_setflagmirrorcolcylinder(kq_tmodel *model, int flag);
int kq_model_getflagdynamiccolcylinder(kq_tmodel *model);
void kq_model_setflagdynamiccolcylinder(kq_tmodel *model, int flag);
int kq_model_getflagdynamiccollision(kq_tmodel *model);
void kq_model_setflagdynamiccollision(kq_tmodel *model, int flag);
int kq_model_getflagdynamicgeom(kq_tmodel *model);
void kq_model_setflagdynamicgeom(kq_tmodel *model, int flag);
int kq_model_getflagnostaticgeom(kq_tmodel *model);
void kq_model_setflagnostaticgeom(kq_tmodel *model, int flag);
void *kq_model_getcustomskin(kq_tmodel *model);
void kq_model_setcustomskin(kq_tmodel *model, void *customskin);

// Size the larger y extent of the scene's box, radius the largest x or z
// extent, each + 0.5; mirrored unless the scene reaches mostly below.
void kq_model_autocol3dcylinder(kq_tmodel *model, kq_tscn3d *scene);

// ---- skin ----
// The scenes passed in belong to the call: kept by the skin or freed.

// A new skin from a scene holding its levels of detail, in the level's world.
void kq_model_insertskin(kq_tbase *level, kq_tmodel *model, kq_tscn3d *scene);
// A new skin whose levels of detail are generated from the scene.
void kq_model_insertskinlod(kq_tbase *level, kq_tmodel *model, kq_tscn3d *scene);
// Scenes out of the level's world, the skin and every group freed.
void kq_model_deleteskin(kq_tbase *level, kq_tmodel *model);
void kq_model_insertweld(kq_tmodel *model);
void kq_model_deleteweld(kq_tmodel *model);

// ---- clips ----

// Only into a skin with a level-of-detail scene 0.
void kq_model_insertanim(kq_tmodel *model, kq_tscn3d *scene, const char *name);
void kq_model_replaceanim(kq_tmodel *model, kq_tscn3d *scene, int numanim, const char *name);
// The groups lose the clip and the indexes above it move down.
void kq_model_deleteanim(kq_tmodel *model, int numanim);
// The target skin shares the source's clips; the groups are copied even
// when the skin refuses.
void kq_model_cloneanim(kq_tmodel *source, kq_tmodel *target);
void kq_model_uncloneanim(kq_tmodel *model);

// ---- groups ----

// Ignored for a null name or an index outside the clips; never twice.
void kq_model_insertgroupanim(kq_tmodel *model, const char *group, int numanim);
// The first occurrence in the first matching group; an emptied group goes.
void kq_model_deletegroupanim(kq_tmodel *model, const char *group, int numanim);
void kq_model_freegroupanim(kq_tmodel *model);
// Entries past the clip count and empty groups dropped.
void kq_model_checkgroupanim(kq_tmodel *model);
int kq_model_getgroupanimindex(kq_tmodel *model, const char *group);
int kq_model_getgroupanimnbanim(kq_tmodel *model, int numgroup);
// 0 outside the group or its entries.
int kq_model_getgroupanimindexanim(kq_tmodel *model, int numgroup, int index);

#endif
