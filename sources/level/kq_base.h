#ifndef KQ_BASE_H
#define KQ_BASE_H

// Levels (bases): the one installed level and the sequence descriptors
// that scripts hand from one level to the next.

#include <cstdint>

struct kq_tbase;
struct kq_tstream;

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
