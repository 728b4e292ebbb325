#ifndef KQ_BASE_BIND_H
#define KQ_BASE_BIND_H

// The script binding of the levels: their import callback, their table, the
// collision-test flags and the header as written out.

struct kq_tzovbinding;
struct kq_tbindheader;
struct kq_tbindconstant;

// The module's answer to "kq_zov_importcb" for "tolvenarkq.kq_base" (also
// "tolvenarkq" and "all", any case): 1 when the class matched, else 0.
int kq_base_ginstall();
// The binding table behind it: 189 script functions (152 int, 3 float, 34
// pointer); the header's particle emitter of a bundle has no row yet.
const kq_tzovbinding *kq_base_getbinding(int *count);
// The five collision-test flags of the header.
const kq_tbindconstant *kq_base_getconstants(int *count);
// The header as its documentation writes it, for the header tool.
const kq_tbindheader *kq_base_getheader();

#endif
