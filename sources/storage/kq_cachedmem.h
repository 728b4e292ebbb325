#ifndef KQ_CACHEDMEM_H
#define KQ_CACHEDMEM_H

// Swap-backed memory blocks: a block's bytes live in a swap file of the
// process's own swap directory while nobody maps it, and in a scratch buffer
// while mapped. Without a swap directory, or when its file cannot be made,
// the block simply stays in memory. Main thread only.

#include <cstdint>

#include "kq_parentclass.h"

// Map modes: read in without writing back, write back without reading in;
// any other non-zero mode does both, 0 is refused.
constexpr int kq_cachedmem_mapread = 1;
constexpr int kq_cachedmem_mapwrite = 2;
constexpr uint32_t kq_cachedmem_swapmask = 0x7fffffff;

struct kq_tcachedmem {
    void *parentvalue;
    kq_tparentcallback parentcallback;
    int32_t ref;
    int32_t size;
    void *memory;   // the bytes of a block kept in memory, null when swap-backed
    int32_t mapmode; // 0 while not mapped
    int32_t handle;  // the open swap file
    int32_t swapnumber;
    void *buffer;   // the scratch buffer of a mapped swap-backed block
};

struct kq_tglobalcachedmem {
    int32_t nbblock;    // live blocks
    int32_t nextswap;   // wraps to 0 after 0x7fffffff
};

extern kq_tglobalcachedmem ptr_tglobalcachedmem;

// A block of size zero bytes, unmapped.
kq_tcachedmem *kq_cachedmem_new(int size);
// Drops a holder; below 0 the owner is told, the swap file closed and deleted.
int kq_cachedmem_free(kq_tcachedmem *block);
kq_tcachedmem *kq_cachedmem_addref(kq_tcachedmem *block);
int kq_cachedmem_getref(kq_tcachedmem *block);
void *kq_cachedmem_getparentclass(kq_tcachedmem *block);
void kq_cachedmem_setparentclass(kq_tcachedmem *block, void *value, kq_tparentcallback callback);

// The block's bytes until unmapped; null for a null block, mode 0, a block
// already mapped (reported) or a swap file that reads short (left unmapped).
void *kq_cachedmem_mappointer(kq_tcachedmem *block, int mode);
// Writes the bytes back unless mapped for reading only; a block that is not
// mapped is reported. A failed write-back keeps the bytes in memory instead.
void kq_cachedmem_unmappointer(kq_tcachedmem *block);
// An empty query kept for its script name: 0 whatever it is given.
int kq_cachedmem_getsize(kq_tcachedmem *block);

// The swap file's path of a number into a 512-byte buffer; "" without a
// swap directory.
void kq_cachedmem_getswapname(char *path, int number);

#endif
