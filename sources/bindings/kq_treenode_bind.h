#ifndef KQ_TREENODE_BIND_H
#define KQ_TREENODE_BIND_H

// The script binding of kq_treenode: its import callback and its table.

struct kq_tzovbinding;

// The module's answer to "kq_zov_importcb" for "tolvenarkq.kq_treenode" (also
// "tolvenarkq" and "all", any case); the table behind it (23 functions).
int kq_treenode_ginstall();
const kq_tzovbinding *kq_treenode_getbinding(int *count);

#endif
