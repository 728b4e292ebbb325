#ifndef KQ_ANIMATEDSPRITE_BIND_H
#define KQ_ANIMATEDSPRITE_BIND_H

// The script binding of the animated sprites: the import callback, its
// table and the header as written out.

struct kq_tzovbinding;
struct kq_tbindheader;

// The module's answer to "kq_zov_importcb" for
// "tolvenarkq.kq_animatedsprite" (also "tolvenarkq" and "all", any case):
// 1 when the class matched, else 0.
int kq_animatedsprite_ginstall();
// The binding table behind it: the 28 script functions (21 int, 7 pointer).
const kq_tzovbinding *kq_animatedsprite_getbinding(int *count);
// The header as its documentation writes it, for the header tool.
const kq_tbindheader *kq_animatedsprite_getheader();

#endif
