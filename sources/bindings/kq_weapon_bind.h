#ifndef KQ_WEAPON_BIND_H
#define KQ_WEAPON_BIND_H

// The script binding of the weapons: their import callback, their table,
// the fire-type constants and the header as written out.

struct kq_tzovbinding;
struct kq_tbindheader;
struct kq_tbindconstant;

// The module's answer to "kq_zov_importcb" for "tolvenarkq.kq_weapon" (also
// "tolvenarkq" and "all", any case): 1 when the class matched, else 0.
int kq_weapon_ginstall();
// The binding table behind it: the 74 script functions (53 int, 13
// pointer, 8 float).
const kq_tzovbinding *kq_weapon_getbinding(int *count);
// The four fire types of the header.
const kq_tbindconstant *kq_weapon_getconstants(int *count);
// The header as its documentation writes it, for the header tool.
const kq_tbindheader *kq_weapon_getheader();

#endif
