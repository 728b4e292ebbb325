#ifndef KQ_SKIN_BIND_H
#define KQ_SKIN_BIND_H

// The script binding of the skin module: its import callback, its table,
// the blend types, clip flags and process modes, and the header as written
// out.

struct kq_tzovbinding;
struct kq_tbindheader;
struct kq_tbindconstant;

// The module's answer to "kq_zov_importcb" for "tolvenarkq.kq_skin" (also
// "tolvenarkq" and "all", any case): 1 when the class matched, else 0.
int kq_skin_ginstall();
// The binding table behind it: the 53 script functions (45 int, 7 pointer,
// 1 float).
const kq_tzovbinding *kq_skin_getbinding(int *count);
// The twelve definitions of the header.
const kq_tbindconstant *kq_skin_getconstants(int *count);
// The header as its documentation writes it, for the header tool.
const kq_tbindheader *kq_skin_getheader();

#endif
