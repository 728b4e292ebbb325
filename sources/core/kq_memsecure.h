#ifndef KQ_MEMSECURE_H
#define KQ_MEMSECURE_H

// Allocation pools: a stack of pools, one of them current; every block
// allocated through them is recorded in the current pool, and deleting the
// pool frees all its blocks at once (an import that stops early leaks
// nothing). Recorded blocks must be freed only through
// kq_memsecure_deallocdebug. Every failure is fatal (kq_lowmem_error).
// Main thread only.

#include <source_location>

#include "kq_xarray.h"

struct kq_tmemsecure {
    int32_t currentpool;
    kq_txarray *pools; // cells: each pool's record list; null without a pool
};

extern kq_tmemsecure ptr_tmemsecure;

// A new empty pool, made current; its index.
int kq_memsecure_insertpooldebug(const char *file, int line);
// Frees every block of the current pool and the pool; the one below
// becomes current.
void kq_memsecure_deletepooldebug(const char *file, int line);
int kq_memsecure_getnbpool();
int kq_memsecure_getcurrentpool();
void kq_memsecure_setcurrentpool(int index);

void *kq_memsecure_allocdebug(unsigned size, const char *file, int line);
void *kq_memsecure_clearallocdebug(int size, const char *file, int line);
void *kq_memsecure_copyallocdebug(const void *source, int size, const char *file, int line);
void *kq_memsecure_reallocdebug(void *p, unsigned size, const char *file, int line);
void kq_memsecure_deallocdebug(void *p, const char *file, int line);

#define KQ_MEMSECURE_AT std::source_location at = std::source_location::current()
#define KQ_MEMSECURE_FL at.file_name(), static_cast<int>(at.line())
inline int kq_memsecure_insertpool(KQ_MEMSECURE_AT)
{
    return kq_memsecure_insertpooldebug(KQ_MEMSECURE_FL);
}
inline void kq_memsecure_deletepool(KQ_MEMSECURE_AT)
{
    kq_memsecure_deletepooldebug(KQ_MEMSECURE_FL);
}
inline void *kq_memsecure_alloc(unsigned size, KQ_MEMSECURE_AT)
{
    return kq_memsecure_allocdebug(size, KQ_MEMSECURE_FL);
}
inline void *kq_memsecure_clearalloc(int size, KQ_MEMSECURE_AT)
{
    return kq_memsecure_clearallocdebug(size, KQ_MEMSECURE_FL);
}
inline void *kq_memsecure_copyalloc(const void *source, int size, KQ_MEMSECURE_AT)
{
    return kq_memsecure_copyallocdebug(source, size, KQ_MEMSECURE_FL);
}
inline void *kq_memsecure_realloc(void *p, unsigned size, KQ_MEMSECURE_AT)
{
    return kq_memsecure_reallocdebug(p, size, KQ_MEMSECURE_FL);
}
inline void kq_memsecure_dealloc(void *p, KQ_MEMSECURE_AT)
{
    kq_memsecure_deallocdebug(p, KQ_MEMSECURE_FL);
}
#undef KQ_MEMSECURE_AT
#undef KQ_MEMSECURE_FL

#endif
