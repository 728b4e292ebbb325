#ifndef KQ_SCN3D_BIND_H
#define KQ_SCN3D_BIND_H

// The script binding of the scene module: its import callback, its table,
// the updatematrix modes and scene flags, and the header as written out.

struct kq_tzovbinding;
struct kq_tbindheader;
struct kq_tbindconstant;

// The module's answer to "kq_zov_importcb" for "tolvenarkq.kq_scn3d" (also
// "tolvenarkq" and "all", any case): 1 when the class matched, else 0.
int kq_scn3d_ginstall();
// The binding table behind it, in registration order: 144 script functions
// (128 int, 16 pointer).
const kq_tzovbinding *kq_scn3d_getbinding(int *count);
// The five updatematrix modes and the seven scene flags.
const kq_tbindconstant *kq_scn3d_getconstants(int *count);
// The header as its documentation writes it, for the header tool.
const kq_tbindheader *kq_scn3d_getheader();

#endif
