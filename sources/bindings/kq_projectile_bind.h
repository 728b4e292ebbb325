#ifndef KQ_PROJECTILE_BIND_H
#define KQ_PROJECTILE_BIND_H

// The script binding of the projectiles: their import callback, their
// table and the header as written out.

struct kq_tzovbinding;
struct kq_tbindheader;

// The module's answer to "kq_zov_importcb" for "tolvenarkq.kq_projectile"
// (also "tolvenarkq" and "all", any case): 1 when the class matched, else 0.
int kq_projectile_ginstall();
// The binding table behind it: the 6 script functions (3 int, 3 pointer).
const kq_tzovbinding *kq_projectile_getbinding(int *count);
// The header as its documentation writes it, for the header tool.
const kq_tbindheader *kq_projectile_getheader();

#endif
