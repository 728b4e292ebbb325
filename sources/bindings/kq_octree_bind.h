#ifndef KQ_OCTREE_BIND_H
#define KQ_OCTREE_BIND_H

// The script binding of the octree module: its import callback, its table,
// the callback-mode constants and the header as written out.

struct kq_tzovbinding;
struct kq_tbindheader;
struct kq_tbindconstant;

// The module's answer to "kq_zov_importcb" for "tolvenarkq.kq_octree" (also
// "tolvenarkq" and "all", any case): 1 when the class matched, else 0.
int kq_octree_ginstall();
// The binding table behind it: the 32 script functions (26 int, 5 pointer,
// 1 float).
const kq_tzovbinding *kq_octree_getbinding(int *count);
// kq_octree_callbackparamnode, ...position, ...size: 0, 1, 2.
const kq_tbindconstant *kq_octree_getconstants(int *count);
// The header as its documentation writes it, for the header tool.
const kq_tbindheader *kq_octree_getheader();

#endif
