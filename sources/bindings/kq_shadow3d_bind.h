#ifndef KQ_SHADOW3D_BIND_H
#define KQ_SHADOW3D_BIND_H

// The script binding of the planar shadows: their import callback, their
// table and their header.

struct kq_tzovbinding;
struct kq_tbindheader;

// The module's answer to "kq_zov_importcb" for "tolvenarkq.kq_shadow3d"
// (also "tolvenarkq" and "all", any case): 1 when the class matched, else 0.
int kq_shadow3d_ginstall();
// Its table: 13 script functions in registration order (12 int, 1 float).
const kq_tzovbinding *kq_shadow3d_getbinding(int *count);
// The header as written out: the 13 declarations with their parameters'
// names.
const kq_tbindheader *kq_shadow3d_getheader();

#endif
