#ifndef KQ_PLUGIN_BIND_H
#define KQ_PLUGIN_BIND_H

// The script binding of kq_plugin: its import callback and its table.

struct kq_tzovbinding;

// The module's answer to "kq_zov_importcb" for "tolvenarkq.kq_plugin" (also
// "tolvenarkq" and "all", any case); the table behind it (28 functions).
int kq_plugin_ginstall();
const kq_tzovbinding *kq_plugin_getbinding(int *count);

#endif
