#ifndef KQ_FIELD_BIND_H
#define KQ_FIELD_BIND_H

// The script binding of kq_field: its import callback and its table.

struct kq_tzovbinding;

// The import callback of "tolvenarkq.kq_field": one thunk per operation of
// kq_field.h (70); each reports a null field (argument 0) instead of
// calling it, except new, load, loadchunck, free and startheader.
int kq_field_ginstall();
const kq_tzovbinding *kq_field_getbinding(int *count);

#endif
