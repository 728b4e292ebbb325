#ifndef KQ_MODEL_H
#define KQ_MODEL_H

// Models: the templates actors are placed from, a skin with named groups of
// its animations, a collision cylinder, a mass and a dynamic light type.

#include <cstdint>

#include "kq_material3d.h"

struct kq_tbase;
struct kq_tfield;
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

#endif
