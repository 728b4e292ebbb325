#ifndef KQ_IMPORTER3D_BIND_H
#define KQ_IMPORTER3D_BIND_H

// The script binding of the scene-assembly record: beside the module, above
// the application whose import list it answers in.

struct kq_tzovbinding;
struct kq_tbindheader;

// The answer to "kq_zov_importcb" for "tolvenarkq.kq_importer3d" (also
// "tolvenarkq" and "all", any case): 1 when the class matched, else 0.
int kq_importer3d_ginstall();
// Its table: the 123 script functions in the header's order.
const kq_tzovbinding *kq_importer3d_getbinding(int *count);
// The header as its documentation writes it, for the header tool.
const kq_tbindheader *kq_importer3d_getheader();

#endif
