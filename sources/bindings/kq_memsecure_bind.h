#ifndef KQ_MEMSECURE_BIND_H
#define KQ_MEMSECURE_BIND_H

// The script binding of kq_memsecure: its import callback and its table.

struct kq_tzovbinding;

// The import callback of "tolvenarkq.kq_memsecure" (11 thunks): the blocks are
// recorded under the binding's own source file and the thunk's line.
int kq_memsecure_ginstall();
const kq_tzovbinding *kq_memsecure_getbinding(int *count);

#endif
