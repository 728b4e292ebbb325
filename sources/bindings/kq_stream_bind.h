#ifndef KQ_STREAM_BIND_H
#define KQ_STREAM_BIND_H

// The script binding of kq_stream: its import callback and its table.

struct kq_tzovbinding;

// The import callback of "tolvenarkq.kq_stream": 61 thunks; each reports a
// null stream (argument 0) instead of calling the operation.
int kq_stream_ginstall();
const kq_tzovbinding *kq_stream_getbinding(int *count);

#endif
