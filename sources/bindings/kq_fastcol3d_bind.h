#ifndef KQ_FASTCOL3D_BIND_H
#define KQ_FASTCOL3D_BIND_H

// The script binding of the collision mesh module: its import callback, its
// table and the header as written out.

struct kq_tzovbinding;
struct kq_tbindheader;

// The module's answer to "kq_zov_importcb" for "tolvenarkq.kq_fastcol3d"
// (also "tolvenarkq" and "all", any case): 1 when the class matched, else 0.
int kq_fastcol3d_ginstall();
// The binding table behind it: the 23 script functions (18 int, 5 pointer).
const kq_tzovbinding *kq_fastcol3d_getbinding(int *count);
// The header as its documentation writes it, for the header tool.
const kq_tbindheader *kq_fastcol3d_getheader();

#endif
