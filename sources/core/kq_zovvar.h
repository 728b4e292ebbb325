#ifndef KQ_ZOVVAR_H
#define KQ_ZOVVAR_H

// The script value as a plain record: the callback registry's and the worker
// slots' cells hold it below the script layer.

#include <cstdint>

// The 8-byte script value: registers, stacks and plugin slots all carry it.
// The int and float forms share the first four bytes with the long form.
union kq_uzovvar {
    int32_t i;
    float f;
    long l;
    void *p;
    int32_t w[2];
};
static_assert(sizeof(kq_uzovvar) == 8);

#endif
