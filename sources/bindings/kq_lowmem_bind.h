#ifndef KQ_LOWMEM_BIND_H
#define KQ_LOWMEM_BIND_H

// The script binding of kq_lowmem: its import callback and its table.

struct kq_tzovbinding;

// The module's answer to "kq_zov_importcb" for "tolvenarkq.kq_lowmem" (also
// "tolvenarkq" and "all", any case): 1 when the class matched, else 0.
int kq_lowmem_ginstall();
// The binding table behind it: script name, result type and thunk of each
// of the 47 script functions.
const kq_tzovbinding *kq_lowmem_getbinding(int *count);

#endif
