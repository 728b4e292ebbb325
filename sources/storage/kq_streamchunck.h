#ifndef KQ_STREAMCHUNCK_H
#define KQ_STREAMCHUNCK_H

// A stream's stored form, the STRM chunk. Its unit also defines the
// whole-content transforms of kq_stream.h, which pack and cipher with this
// layer's coders.

#include "kq_stream.h"

// ---- storage: one STRM chunk ----

// Writer versions that stored the name plainly (up to this one) and in
// the older packed form (the next one).
constexpr int kq_stream_versionplainname = 8528;
constexpr int kq_stream_versionpackedname21 = 8529;

// A null stream writes an empty chunk.
void kq_stream_savechunck(kq_tstream *stream, int file);
void kq_stream_save(kq_tstream *stream, const char *name);
// The first STRM chunk between start and end; a new live stream or null.
kq_tstream *kq_stream_loadchunck(int file, int end, int start);
kq_tstream *kq_stream_load(const char *name);

#endif
