#ifndef KQ_BASE_H
#define KQ_BASE_H

// Levels (bases): the one installed level and the sequence descriptors
// that scripts hand from one level to the next.

#include <cstdint>

#include "kq_material3d.h"

struct kq_tstream;
struct kq_tworld3d;

// ---- level flags ----

constexpr uint32_t kq_base_flagquit = 0x1;
constexpr uint32_t kq_base_flaglock = 0x2;
constexpr uint32_t kq_base_flaglockdisplay = 0x4;
constexpr uint32_t kq_base_flagshadow = 0x8;
constexpr uint32_t kq_base_flagautomatmanaged = 0x10;
constexpr uint32_t kq_base_flagforcedisplay = 0x20;
constexpr uint32_t kq_base_flaginstalled = 0x40;
constexpr uint32_t kq_base_flagmanaging = 0x80;
// Skins pose without weighting the blend (rotate, not rotateblend).
constexpr uint32_t kq_base_flagblendmode = 0x100;

// The level record; the fields the skins read so far, in their order.
struct kq_tbase {
    uint32_t flags;
    void *parentvalue;
    kq_tdeleteparentclass parentcallback;
    kq_tworld3d *world; // owned
};

// Null for null.
kq_tworld3d *kq_base_getworld3d(kq_tbase *level);
void *kq_base_getparentclass(kq_tbase *level);
void kq_base_setparentclass(kq_tbase *level, void *value, kq_tdeleteparentclass callback);
// Bit 0x100: set when on is non-zero; get 0 or 1 (0 for null).
void kq_base_setblendmode(kq_tbase *level, int on);
int kq_base_getblendmode(kq_tbase *level);

constexpr int kq_base_sequencenamesize = 64;

struct kq_tglobalbase {
    kq_tbase *installedlevel; // null while no level runs
    char sequencename[kq_base_sequencenamesize];
    int32_t sequencetype;
    int32_t sequenceid;
    char nextsequencename[kq_base_sequencenamesize];
    int32_t nextsequencetype;
    int32_t nextsequenceid;
    kq_tstream *memorycard; // savegame state
    int32_t displaysequence;
};
extern kq_tglobalbase ptr_tglobalbase;

kq_tbase *kq_base_getinstalledbase();

#endif
