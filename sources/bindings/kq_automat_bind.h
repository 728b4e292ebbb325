#ifndef KQ_AUTOMAT_BIND_H
#define KQ_AUTOMAT_BIND_H

// The script binding of the automats: their import callback, their table,
// constants and the header as written out.

struct kq_tzovbinding;
struct kq_tbindconstant;
struct kq_tbindheader;

// The module's answer to "kq_zov_importcb" for "tolvenarkq.kq_automat"
// (also "tolvenarkq" and "all", any case): 1 when the class matched, else 0.
int kq_automat_ginstall();
// The binding table behind it: the 151 script functions (112 int, 10
// pointer, 29 float).
const kq_tzovbinding *kq_automat_getbinding(int *count);
// The states, message codes and flags, group slots and family flags.
const kq_tbindconstant *kq_automat_getconstants(int *count);
// The header as its documentation writes it, for the header tool.
const kq_tbindheader *kq_automat_getheader();

#endif
