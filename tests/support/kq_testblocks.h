#ifndef KQ_TESTBLOCKS_H
#define KQ_TESTBLOCKS_H

#include <cstring>

#include "kq_lowmem.h"

// Tracked blocks under one unit's name, as the heap keeps it (its tail).
inline int blocksof(const char *file)
{
    char tail[sizeof(kq_tlowmemblock::file)];
    kq_lowmem_assignfile(tail, file);
    int n = 0;
    for (int i = 0; i < kq_lowmem_getnbusedblock(); i++)
        n += std::strcmp(kq_lowmem_getblockfile(i), tail) == 0;
    return n;
}

#endif
