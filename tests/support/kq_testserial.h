#ifndef KQ_TESTSERIAL_H
#define KQ_TESTSERIAL_H

// Whether a stretch of code took a heap block: the serial of a 16-byte block
// taken and given back moves by the same step from one such cycle to the
// next, and by more when anything else took a block in between. Run with the
// allocator's pools off (kq_mem_nofreelist), so that every block is the heap's.

#include "kq_lowmem.h"

inline int kq_testserial_cycle()
{
    void *p = kq_lowmem_alloc(16);
    int id = -1;
    for (int i = 0; i < kq_lowmem_getnbusedblock(); i++)
        if (kq_lowmem_getblock(i) == p)
            id = kq_lowmem_getblockid(i);
    kq_lowmem_dealloc(p);
    return id;
}

#endif
