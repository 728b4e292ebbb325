#ifndef KQ_THREAD_BIND_H
#define KQ_THREAD_BIND_H

// The script binding of kq_thread: its import callback and its table.

struct kq_tzovbinding;

// The module's answer to "kq_zov_importcb" for "tolvenarkq.kq_thread" (also
// "tolvenarkq" and "all", any case); the table behind it (31 functions).
int kq_thread_ginstall();
const kq_tzovbinding *kq_thread_getbinding(int *count);

#endif
