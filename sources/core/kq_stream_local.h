#ifndef KQ_STREAM_LOCAL_H
#define KQ_STREAM_LOCAL_H

// The stream record's own calls that its stored forms (kq_streamchunck.cpp)
// fill and read it with; nobody else uses them.

#include <cstdint>

#include "kq_stream.h"

// A new live stream, empty.
kq_tstream *kq_stream_allocate();
uint8_t *kq_stream_bytes(kq_tstream *stream);
// n more bytes at the end, their address; null when the stream cannot grow.
uint8_t *kq_stream_grow(kq_tstream *stream, int n);

#endif
