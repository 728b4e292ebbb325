#ifndef KQ_PATH_H
#define KQ_PATH_H

// Paths: named lists of keys (a position and three table angles) laid
// through a level, played by the camera and the automats.

#include <cstdint>

#include "kq_material3d.h"
#include "kq_math.h"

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

#endif
