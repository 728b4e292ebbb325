#ifndef KQ_FIFO_H
#define KQ_FIFO_H

// First-in first-out ring of n pointer-size cells; one cell always stays
// empty, so a ring of n cells holds at most n - 1 values.

#include <cstdint>

#include "kq_parentclass.h"

struct kq_tfifo {
    kq_tparentclass parent;
    int32_t nbcell;  // n
    int32_t read;    // next cell to pop
    int32_t write;   // next cell to fill
    uint64_t *cells; // n cells wide enough for a pointer, not cleared
};

// Null for n below 1.
kq_tfifo *kq_fifo_new(int n);
// Drops a holder; returns the count left, 0 when the ring is destroyed or null.
int kq_fifo_free(kq_tfifo *fifo);
void *kq_fifo_getparentclass(kq_tfifo *fifo);
kq_tfifo *kq_fifo_setparentclass(kq_tfifo *fifo, void *value, kq_tparentcallback callback);
kq_tfifo *kq_fifo_addref(kq_tfifo *fifo);
int kq_fifo_getref(kq_tfifo *fifo);

int kq_fifo_getnbcell(kq_tfifo *fifo);
int kq_fifo_getnbusedcell(kq_tfifo *fifo);
int kq_fifo_getnbfreecell(kq_tfifo *fifo);

// Push results: the new write index. A float travels as its 32-bit pattern.
int kq_fifo_pushint(kq_tfifo *fifo, int value);
int kq_fifo_pushfloat(kq_tfifo *fifo, float value);
int kq_fifo_pushlong(kq_tfifo *fifo, long value);
int kq_fifo_pushvoid(kq_tfifo *fifo, void *value);
int kq_fifo_popint(kq_tfifo *fifo);
float kq_fifo_popfloat(kq_tfifo *fifo);
long kq_fifo_poplong(kq_tfifo *fifo);
void *kq_fifo_popvoid(kq_tfifo *fifo);

#endif
