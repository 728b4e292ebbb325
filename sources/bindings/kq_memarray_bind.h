#ifndef KQ_MEMARRAY_BIND_H
#define KQ_MEMARRAY_BIND_H

// The script binding of kq_memarray: its import callback and its table.

struct kq_tzovbinding;

// The import callback of "tolvenarkq.kq_memarray" (13 thunks): a null pool is
// reported and gives -1 (0 or null for the queries); new writes the pool
// into argument 0, alloc and clearalloc write the cell into argument 1.
int kq_memarray_ginstall();
const kq_tzovbinding *kq_memarray_getbinding(int *count);

#endif
