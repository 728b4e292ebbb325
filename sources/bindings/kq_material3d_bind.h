#ifndef KQ_MATERIAL3D_BIND_H
#define KQ_MATERIAL3D_BIND_H

// The script binding of the material module: its import callback, its
// table, the texture-type definitions and the header as written out.

struct kq_tzovbinding;
struct kq_tbindheader;
struct kq_tbindconstant;

// The module's answer to "kq_zov_importcb" for "tolvenarkq.kq_material3d"
// (also "tolvenarkq" and "all", any case): 1 when the class matched, else 0.
int kq_material3d_ginstall();
// The binding table behind it: the 72 script functions (56 int, 16 pointer).
const kq_tzovbinding *kq_material3d_getbinding(int *count);
// The texture types and their counts, numbered as the texture cache knows them.
const kq_tbindconstant *kq_material3d_getconstants(int *count);
// The header as its documentation writes it, for the header tool.
const kq_tbindheader *kq_material3d_getheader();

#endif
