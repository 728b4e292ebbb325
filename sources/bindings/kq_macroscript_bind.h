#ifndef KQ_MACROSCRIPT_BIND_H
#define KQ_MACROSCRIPT_BIND_H

// The script binding of macro programs: the import callback and its table.

struct kq_tzovbinding;
struct kq_tbindheader;

// The module's answer to "kq_zov_importcb" for "tolvenarkq.kq_macroscript"
// (also "tolvenarkq" and "all", any case): 1 when the class matched, else 0.
int kq_macroscript_ginstall();
// The binding table behind it: the 61 script functions.
const kq_tzovbinding *kq_macroscript_getbinding(int *count);
// The header as its documentation writes it, for the header tool.
const kq_tbindheader *kq_macroscript_getheader();

#endif
