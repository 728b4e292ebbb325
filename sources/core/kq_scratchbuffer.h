#ifndef KQ_SCRATCHBUFFER_H
#define KQ_SCRATCHBUFFER_H

// Temporary buffers for the length of one operation. A released buffer is
// kept in the pool of its size class and handed out again by the next
// request of that class; kq_scratchbuffer_purge (once a frame) frees every
// buffer not in use. Main thread only.

#include <cstdint>

#include "kq_lowmem.h"
#include "kq_memarray.h"

constexpr int kq_scratchbuffer_nbclass = 8;
constexpr int kq_scratchbuffer_nbcell = 256;

// In front of every buffer; the caller gets the address behind it.
struct kq_tscratchbuffer {
    void **cell;    // the pool cell holding this block; null when unpooled
    void *stream;   // the stream holding an unpooled buffer
    int32_t capacity;
    int32_t inuse;
    int32_t type;   // the class whose pool gave the cell
};
constexpr uint32_t kq_scratchbuffer_headersize = kq_lowmem_roundup(sizeof(kq_tscratchbuffer));

struct kq_tglobalscratchbuffer {
    kq_tmemarray *pool[kq_scratchbuffer_nbclass];
};

// Size class of a request of len >= 1 bytes: 0 up to 1023, then one class
// per factor of 4, 7 from 4194304 on.
int kq_scratchbuffer_getclass(int len);

void kq_scratchbuffer_install();
void kq_scratchbuffer_uninstall();
// At least len bytes, not cleared; null for len <= 0.
void *kq_scratchbuffer_alloc(int len);
void *kq_scratchbuffer_clearalloc(int len);
// Null is ignored.
void kq_scratchbuffer_dealloc(void *buffer);
void kq_scratchbuffer_purge();
// The pool of a class, null until first used (for inspection).
kq_tmemarray *kq_scratchbuffer_getpool(int type);

#endif
