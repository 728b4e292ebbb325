#ifndef KQ_CACHEDMEM_BIND_H
#define KQ_CACHEDMEM_BIND_H

// The script binding of kq_cachedmem: its import callback and its table.

struct kq_tzovbinding;

// The module's answer to "kq_zov_importcb" for "tolvenarkq.kq_cachedmem" (also
// "tolvenarkq" and "all", any case); the table behind it (10 functions).
int kq_cachedmem_ginstall();
const kq_tzovbinding *kq_cachedmem_getbinding(int *count);

#endif
