#ifndef KQ_PATH_H
#define KQ_PATH_H

// Paths: named lists of keys (a position and three table angles) laid
// through a level, played by the camera and the automats.

#include <cstdint>

#include "kq_material3d.h"
#include "kq_math.h"

struct kq_tscn3d;
struct kq_tworld3d;

constexpr int kq_path_namesize = 512;

struct kq_tpath {
    char name[kq_path_namesize];
    void *parentvalue;
    kq_tdeleteparentclass parentcallback;
    int32_t ref;         // extra holders; free below 0 destroys
    int32_t collisionid; // bit mask; 0 never collides
    int32_t sector;      // in the level's world; not stored
    uint32_t animationspeed; // key position = speed x count / 65536
    float count;         // set by the path's player
    int32_t nbkey;
    kq_tquatern *key; // owned; angles in x, y, z as whole table angles
};

// ---- lifecycle ----

// Every field 0.
kq_tpath *kq_path_new();
// The whole record with its own keys; no parent, count 0. Null for null.
kq_tpath *kq_path_copy(kq_tpath *path);
// Drops one holder and returns the count left; below 0 the keys go, the
// parent callback runs and the record is released.
int kq_path_free(kq_tpath *path);
kq_tpath *kq_path_addref(kq_tpath *path);
int kq_path_getref(kq_tpath *path);
void *kq_path_getparentclass(kq_tpath *path);
kq_tpath *kq_path_setparentclass(kq_tpath *path, void *value, kq_tdeleteparentclass callback);

// One PT3D chunk (empty for null) / the first PT3D into a new path.
int kq_path_savechunck(kq_tpath *path, int file);
kq_tpath *kq_path_loadchunck(int file, int end, int offset);

// The name buffer; null for null. setname copies at most 511 characters.
char *kq_path_getname(kq_tpath *path);
void kq_path_setname(kq_tpath *path, const char *name);
int kq_path_getnbkey(kq_tpath *path);

// ---- keys ----

void kq_path_deleteall(kq_tpath *path);
// The scene's camera keys, angles made whole and reduced to one turn.
void kq_path_importscn3d(kq_tpath *path, kq_tscn3d *scn3d);
void kq_path_move(kq_tpath *path, float deltax, float deltay, float deltaz);
// A zeroed key at numkey (0..count); null outside.
kq_tquatern *kq_path_insertkey(kq_tpath *path, int numkey);
void kq_path_deletekey(kq_tpath *path, int numkey);
uint32_t kq_path_getanimationspeed(kq_tpath *path);
void kq_path_setanimationspeed(kq_tpath *path, uint32_t speed);
float kq_path_getcount(kq_tpath *path);
void kq_path_setcount(kq_tpath *path, float count);
// Outside the keys all six outputs are 0.
void kq_path_getkey(kq_tpath *path, int numkey, float *posx, float *posy, float *posz, int *angx, int *angy,
                    int *angz);
void kq_path_setkey(kq_tpath *path, int numkey, float posx, float posy, float posz, int angx, int angy,
                    int angz);
int kq_path_getcollisionid(kq_tpath *path);
void kq_path_setcollisionid(kq_tpath *path, int collisionid);
int kq_path_getsector(kq_tpath *path);
void kq_path_setsector(kq_tpath *path, int sector);

// ---- playback ----

// The length on the count axis; the loop adds the way back to key 0.
float kq_path_getmaxcount(kq_tpath *path, int flagloop);
// The key interpolated at the count; without keys the outputs stay.
void kq_path_getcurrentkey(kq_tpath *path, float *posx, float *posy, float *posz, int *angx, int *angy,
                           int *angz);
// Halves, once per call, every segment at least twice distancemax long.
void kq_path_tessellate(kq_tpath *path, float distancemax);
// Every key onto the floor below it; the radius has no effect.
void kq_path_recaletofloor(kq_tpath *path, kq_tworld3d *world, float radius, int collisionid);

// ---- walls ----

// The nearest point on the segments (the earlier one on a tie).
float kq_path_getdistancefrompoint(kq_tpath *path, float *posx, float *posy, float *posz, int *keysegment);
int kq_path_testcol3dsphere(kq_tpath *path, int id, float startx, float starty, float startz, float radius,
                            float *endx, float *endy, float *endz, float *normx, float *normy, float *normz);
int kq_path_testcol3dcylinder(kq_tpath *path, int id, float startx, float starty, float startz, float radius,
                              float *endx, float *endy, float *endz, float *normx, float *normy, float *normz);

// ---- files and dialog ----

// 0 when saved; -1 keeps the old file.
int kq_path_save(kq_tpath *path, const char *filename);
kq_tpath *kq_path_load(const char *filename);
void kq_path_property(kq_tpath *path);

#endif
