#ifndef KQ_CONVERTER3D_BIND_H
#define KQ_CONVERTER3D_BIND_H

// The script binding of the converter front end: beside the module, above
// the application whose import list it answers in.

struct kq_tzovbinding;
struct kq_tbindheader;

// The answer to "kq_zov_importcb" for "tolvenarkq.kq_converter3d" (also
// "tolvenarkq" and "all", any case): 1 when the class matched, else 0.
int kq_converter3d_ginstall();
// Its table: the entry points built so far, in the header's order.
const kq_tzovbinding *kq_converter3d_getbinding(int *count);
// The header as its documentation writes it, for the header tool.
const kq_tbindheader *kq_converter3d_getheader();

#endif
