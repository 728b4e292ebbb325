#ifndef KQ_PHYSIC_BIND_H
#define KQ_PHYSIC_BIND_H

// The script binding of the physics bodies: their import callback, their
// table, constants and the header as written out.

struct kq_tzovbinding;
struct kq_tbindconstant;
struct kq_tbindheader;

// The module's answer to "kq_zov_importcb" for "tolvenarkq.kq_physic" (also
// "tolvenarkq" and "all", any case): 1 when the class matched, else 0.
int kq_physic_ginstall();
// The binding table behind it: 15 of the module's 16 script functions
// (11 int, 3 pointer, 1 float); the frame step is the level's.
const kq_tzovbinding *kq_physic_getbinding(int *count);
// The body types.
const kq_tbindconstant *kq_physic_getconstants(int *count);
// The header as its documentation writes it, for the header tool.
const kq_tbindheader *kq_physic_getheader();

#endif
