#ifndef KQ_SCRATCHBUFFER_BIND_H
#define KQ_SCRATCHBUFFER_BIND_H

// The script binding of kq_scratchbuffer: its import callback and its table.

struct kq_tzovbinding;

// The import callback of "tolvenarkq.kq_scratchbuffer" (7 thunks; arguments pass
// straight through).
int kq_scratchbuffer_ginstall();
const kq_tzovbinding *kq_scratchbuffer_getbinding(int *count);

#endif
