#ifndef KQ_STR_BIND_H
#define KQ_STR_BIND_H

// The script binding of kq_str: its import callback and its table.

struct kq_tzovbinding;

// The module's answer to "kq_zov_importcb" for "tolvenarkq.kq_str" (also
// "tolvenarkq" and "all", any case): 1 when the class matched, else 0.
int kq_str_ginstall();
// The binding table behind it: script name, result type and thunk of each
// of the 49 script functions.
const kq_tzovbinding *kq_str_getbinding(int *count);

#endif
