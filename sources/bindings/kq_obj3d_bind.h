#ifndef KQ_OBJ3D_BIND_H
#define KQ_OBJ3D_BIND_H

// The script binding of the object module: its import callback, its table
// and the header as written out.

struct kq_tzovbinding;
struct kq_tbindheader;

// The module's answer to "kq_zov_importcb" for "tolvenarkq.kq_obj3d" (also
// "tolvenarkq" and "all", any case): 1 when the class matched, else 0.
int kq_obj3d_ginstall();
// The binding table behind it: the 151 script functions (145 int, 5
// pointer, 1 float).
const kq_tzovbinding *kq_obj3d_getbinding(int *count);
// The header as its documentation writes it, for the header tool.
const kq_tbindheader *kq_obj3d_getheader();

#endif
