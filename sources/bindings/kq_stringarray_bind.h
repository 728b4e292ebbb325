#ifndef KQ_STRINGARRAY_BIND_H
#define KQ_STRINGARRAY_BIND_H

// The script binding of kq_stringarray: its import callback and its table.

struct kq_tzovbinding;

// The import callback of "tolvenarkq.kq_stringarray": 33 thunks; a null
// table is reported and gives 0 (-1 for the two index lookups).
int kq_stringarray_ginstall();
const kq_tzovbinding *kq_stringarray_getbinding(int *count);

#endif
