#ifndef KQ_MEMARRAY_H
#define KQ_MEMARRAY_H

// Fixed pool of equal cells: one zeroed data block cut into count cells and
// a stack of free cell addresses. Taking and giving back a cell are a pop
// and a push. No operation checks its pool argument.

#include <cstdint>

#include "kq_parentclass.h"

struct kq_tmemarray {
    void *parentvalue;                 // owner value, stored only
    kq_tparentcallback parentcallback; // stored, never called
    void **stack;                      // free cells below nbfree
    int32_t nbfree;
    uint8_t *data;
    int32_t cellsize;
    int32_t nbcell;
};

// All cells free; the first allocation returns the last cell.
kq_tmemarray *kq_memarray_new(int cellsize, int count);
void kq_memarray_free(kq_tmemarray *pool);
// Every cell free again, the stack in its initial order.
void kq_memarray_reinit(kq_tmemarray *pool);
// Null when no cell is free.
void *kq_memarray_alloc(kq_tmemarray *pool);
void *kq_memarray_clearalloc(kq_tmemarray *pool);
// A push onto a full stack is the fatal "Error found in kq_memarray_dealloc().".
void kq_memarray_dealloc(kq_tmemarray *pool, void *cell);
int kq_memarray_getnbcell(kq_tmemarray *pool);
int kq_memarray_getnbusedcell(kq_tmemarray *pool);
int kq_memarray_getnbfreecell(kq_tmemarray *pool);
// The address at that position of the free stack; null outside 0 .. count-1.
void *kq_memarray_getcell(kq_tmemarray *pool, int index);
void *kq_memarray_getparentclass(kq_tmemarray *pool);
void kq_memarray_setparentclass(kq_tmemarray *pool, void *value, kq_tparentcallback callback);

#endif
