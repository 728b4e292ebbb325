#ifndef KQ_WORLD3D_BIND_H
#define KQ_WORLD3D_BIND_H

// The script binding of the worlds: their import callback, their table, the
// occluder types and the header as written out.

struct kq_tzovbinding;
struct kq_tbindheader;
struct kq_tbindconstant;

// The module's answer to "kq_zov_importcb" for "tolvenarkq.kq_world3d" (also
// "tolvenarkq" and "all", any case): 1 when the class matched, else 0.
int kq_world3d_ginstall();
// The binding table behind it, in registration order; addref and getref
// come twice. The header declares names whose operations are not there yet
// without a row.
const kq_tzovbinding *kq_world3d_getbinding(int *count);
// The two occluder types.
const kq_tbindconstant *kq_world3d_getconstants(int *count);
// The header as its documentation writes it, for the header tool.
const kq_tbindheader *kq_world3d_getheader();

#endif
