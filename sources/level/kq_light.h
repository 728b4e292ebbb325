#ifndef KQ_LIGHT_H
#define KQ_LIGHT_H

// Lights: the point lights a level places, with an optional colour
// animation, halo and lens flare. Setters store without checks or clamps;
// what the values do is the running level's business.

#include <cstdint>

#include "kq_material3d.h"

struct kq_tfield;

constexpr int kq_light_namesize = 512;
constexpr int kq_light_materialnamesize = 64;

// ---- flags ----

constexpr uint32_t kq_light_flagdisabled = 0x1;
constexpr uint32_t kq_light_flagworld = 0x2;
constexpr uint32_t kq_light_flagactor = 0x4;
constexpr uint32_t kq_light_flagshadow = 0x8;
constexpr uint32_t kq_light_flagambient = 0x10;

// Animation types.
constexpr int kq_light_animnone = 0;
constexpr int kq_light_animrandom = 1;
constexpr int kq_light_animfire = 2;
constexpr int kq_light_animpulse = 3;

struct kq_tlight {
    char name[kq_light_namesize];
    uint32_t flags;
    void *parentvalue;
    kq_tdeleteparentclass parentcallback;
    int32_t ref; // extra holders; free below 0 destroys
    kq_tfield *field; // owned; null when none
    float firstposx, firstposy, firstposz; // placed; the one files keep
    float posx, posy, posz;
    float radius;
    int32_t red, green, blue;
    int32_t currentsector;
    int32_t animtype;
    int32_t animlowred, animlowgreen, animlowblue;
    int32_t animhighred, animhighgreen, animhighblue;
    int32_t animfrequency;
    char halomaterialname[kq_light_materialnamesize];
    int32_t halomaterial; // world material index, resolved at the level start
    float haloradius;
    float halodistance;
    int32_t animstate; // the light manager's working word; never stored
    char lensflarematerialname[kq_light_materialnamesize];
    int32_t lensflarematerial;
    float lensflareradius;
    int32_t lensflareanglex, lensflareangley;
};

// ---- lifecycle ----

// Radius 1000.0, colour 255, 255, 255, every other field 0.
kq_tlight *kq_light_new();
// The whole record with its own copy of the sheet; no parent, count 0.
kq_tlight *kq_light_copy(kq_tlight *light);
// Name, flags, a copy of the sheet (the old pointer is let go unfreed),
// positions, radius, colour and sector; animation, halo and flare stay.
void kq_light_merge(kq_tlight *light, kq_tlight *src);
// Drops one holder and returns the count left; below 0 the sheet goes, the
// parent callback runs and the record is released.
int kq_light_free(kq_tlight *light);

// Need a light.
void *kq_light_getparentclass(kq_tlight *light);
kq_tlight *kq_light_setparentclass(kq_tlight *light, void *value, kq_tdeleteparentclass callback);
kq_tlight *kq_light_addref(kq_tlight *light);
int kq_light_getref(kq_tlight *light);

// One LIGH chunk at the file's position (an empty one for null); the
// position becomes the first position.
int kq_light_savechunck(kq_tlight *light, int file);
// The first LIGH between offset and end into a zeroed light; null after a
// console line.
kq_tlight *kq_light_loadchunck(int file, int end, int offset);
// The light alone in a file of one LIGH chunk, written to a temporary file
// renamed over the old one: 0 when saved, -1 (the old file kept) for a null
// light or a file that could not be written.
int kq_light_save(kq_tlight *light, const char *filename);
// Null when the file is missing or empty.
kq_tlight *kq_light_load(const char *filename);

// ---- properties ----

// The record itself; null for null. setname copies at most 511 characters.
char *kq_light_getname(kq_tlight *light);
kq_tlight *kq_light_setname(kq_tlight *light, const char *name);
kq_tfield *kq_light_getfield(kq_tlight *light);
// A null sheet keeps the old one; the old one is never freed here.
kq_tfield *kq_light_setfield(kq_tlight *light, kq_tfield *field);
// -1 for null.
int kq_light_getcurrentsector(kq_tlight *light);

kq_tlight *kq_light_enable(kq_tlight *light);
kq_tlight *kq_light_disable(kq_tlight *light);
int kq_light_isenabled(kq_tlight *light);
kq_tlight *kq_light_setworld(kq_tlight *light);
kq_tlight *kq_light_unsetworld(kq_tlight *light);
int kq_light_isworld(kq_tlight *light);
kq_tlight *kq_light_setactor(kq_tlight *light);
kq_tlight *kq_light_unsetactor(kq_tlight *light);
int kq_light_isactor(kq_tlight *light);
kq_tlight *kq_light_setshadow(kq_tlight *light);
kq_tlight *kq_light_unsetshadow(kq_tlight *light);
int kq_light_isshadow(kq_tlight *light);
kq_tlight *kq_light_setambient(kq_tlight *light);
kq_tlight *kq_light_unsetambient(kq_tlight *light);
int kq_light_isambient(kq_tlight *light);

// Getters of several values write zeros for null.
void kq_light_getfirstpos(kq_tlight *light, float *x, float *y, float *z);
// Sets the position too.
kq_tlight *kq_light_setfirstpos(kq_tlight *light, float x, float y, float z);
void kq_light_getpos(kq_tlight *light, float *x, float *y, float *z);
kq_tlight *kq_light_setpos(kq_tlight *light, float x, float y, float z);
// 0.0 / nothing for null.
float kq_light_getradius(kq_tlight *light);
kq_tlight *kq_light_setradius(kq_tlight *light, float radius);
void kq_light_getcolor(kq_tlight *light, int *red, int *green, int *blue);
kq_tlight *kq_light_setcolor(kq_tlight *light, int red, int green, int blue);

int kq_light_getanimtype(kq_tlight *light);
kq_tlight *kq_light_setanimtype(kq_tlight *light, int type);
void kq_light_getanimlowcolor(kq_tlight *light, int *red, int *green, int *blue);
kq_tlight *kq_light_setanimlowcolor(kq_tlight *light, int red, int green, int blue);
void kq_light_getanimhighcolor(kq_tlight *light, int *red, int *green, int *blue);
kq_tlight *kq_light_setanimhighcolor(kq_tlight *light, int red, int green, int blue);
int kq_light_getanimfrequency(kq_tlight *light);
kq_tlight *kq_light_setanimfrequency(kq_tlight *light, int frequency);

// The material names keep at most 63 characters.
char *kq_light_gethalomaterialname(kq_tlight *light);
kq_tlight *kq_light_sethalomaterialname(kq_tlight *light, const char *name);
int kq_light_gethalomaterial(kq_tlight *light);
kq_tlight *kq_light_sethalomaterial(kq_tlight *light, int material);
float kq_light_gethaloradius(kq_tlight *light);
kq_tlight *kq_light_sethaloradius(kq_tlight *light, float radius);
float kq_light_gethalodistance(kq_tlight *light);
kq_tlight *kq_light_sethalodistance(kq_tlight *light, float distance);

char *kq_light_getlensflarematerialname(kq_tlight *light);
kq_tlight *kq_light_setlensflarematerialname(kq_tlight *light, const char *name);
int kq_light_getlensflarematerial(kq_tlight *light);
kq_tlight *kq_light_setlensflarematerial(kq_tlight *light, int material);
float kq_light_getlensflareradius(kq_tlight *light);
kq_tlight *kq_light_setlensflareradius(kq_tlight *light, float radius);
void kq_light_getlensflareangle(kq_tlight *light, int *anglex, int *angley);
kq_tlight *kq_light_setlensflareangle(kq_tlight *light, int anglex, int angley);

#endif
