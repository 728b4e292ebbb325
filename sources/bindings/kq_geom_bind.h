#ifndef KQ_GEOM_BIND_H
#define KQ_GEOM_BIND_H

// The script binding of the render geometry module: its import callback,
// its table and the header as written out.

struct kq_tzovbinding;
struct kq_tbindheader;

// The module's answer to "kq_zov_importcb" for "tolvenarkq.kq_geom" (also
// "tolvenarkq" and "all", any case): 1 when the class matched, else 0.
int kq_geom_ginstall();
// The binding table behind it: the 65 script functions (44 int, 21 pointer).
const kq_tzovbinding *kq_geom_getbinding(int *count);
// The header as its documentation writes it, for the header tool.
const kq_tbindheader *kq_geom_getheader();

#endif
