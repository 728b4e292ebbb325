#ifndef KQ_ENG3D_BIND_H
#define KQ_ENG3D_BIND_H

// The script binding of the 3D pipeline: its import callback, its table and
// the header as written out.

struct kq_tzovbinding;
struct kq_tbindheader;

// The module's answer to "kq_zov_importcb" for "tolvenarkq.kq_eng3d" (also
// "tolvenarkq" and "all", any case): 1 when the class matched, else 0.
int kq_eng3d_ginstall();
// The binding table behind it: the 77 script functions (69 int, 6 float,
// 2 pointer).
const kq_tzovbinding *kq_eng3d_getbinding(int *count);
// The header as its documentation writes it, for the header tool.
const kq_tbindheader *kq_eng3d_getheader();

#endif
