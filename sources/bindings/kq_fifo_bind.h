#ifndef KQ_FIFO_BIND_H
#define KQ_FIFO_BIND_H

// The script binding of kq_fifo: its import callback and its table.

struct kq_tzovbinding;

// The module's answer to "kq_zov_importcb" for "tolvenarkq.kq_fifo" (also
// "tolvenarkq" and "all", any case): 1 when the class matched, else 0.
int kq_fifo_ginstall();
// The binding table behind it: script name, result type and thunk of each
// of the 18 script functions.
const kq_tzovbinding *kq_fifo_getbinding(int *count);

#endif
