#ifndef KQ_LIQUID_BIND_H
#define KQ_LIQUID_BIND_H

// The script binding of the liquid surfaces: their import callback, their
// table and the header as written out.

struct kq_tzovbinding;
struct kq_tbindheader;

// The module's answer to "kq_zov_importcb" for "tolvenarkq.kq_liquid" (also
// "tolvenarkq" and "all", any case): 1 when the class matched, else 0.
int kq_liquid_ginstall();
// The binding table behind it: the 27 script functions (24 int, 2 pointer,
// 1 float).
const kq_tzovbinding *kq_liquid_getbinding(int *count);
// The header as its documentation writes it, for the header tool.
const kq_tbindheader *kq_liquid_getheader();

#endif
