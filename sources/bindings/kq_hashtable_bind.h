#ifndef KQ_HASHTABLE_BIND_H
#define KQ_HASHTABLE_BIND_H

// The script binding of kq_hashtable: its import callback and its table.

struct kq_tzovbinding;

// The module's answer to "kq_zov_importcb" for "tolvenarkq.kq_hashtable" (also
// "tolvenarkq" and "all", any case); the table behind it (21 functions).
int kq_hashtable_ginstall();
const kq_tzovbinding *kq_hashtable_getbinding(int *count);

#endif
