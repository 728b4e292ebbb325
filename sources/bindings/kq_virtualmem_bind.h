#ifndef KQ_VIRTUALMEM_BIND_H
#define KQ_VIRTUALMEM_BIND_H

// The script binding of kq_virtualmem: its import callback and its table.

struct kq_tzovbinding;

// The module's answer to "kq_zov_importcb" for "tolvenarkq.kq_virtualmem" (also
// "tolvenarkq" and "all", any case); the table behind it (22 functions).
int kq_virtualmem_ginstall();
const kq_tzovbinding *kq_virtualmem_getbinding(int *count);

#endif
