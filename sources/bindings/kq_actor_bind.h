#ifndef KQ_ACTOR_BIND_H
#define KQ_ACTOR_BIND_H

// The script binding of the actors: their import callback, their table,
// constants and the header as written out.

struct kq_tzovbinding;
struct kq_tbindconstant;
struct kq_tbindheader;

// The module's answer to "kq_zov_importcb" for "tolvenarkq.kq_actor" (also
// "tolvenarkq" and "all", any case): 1 when the class matched, else 0.
int kq_actor_ginstall();
// The binding table behind it: the module's 138 script functions (112 int,
// 19 pointer, 6 float, 1 long).
const kq_tzovbinding *kq_actor_getbinding(int *count);
// The perception flags of checkactorvisible.
const kq_tbindconstant *kq_actor_getconstants(int *count);
// The header as its documentation writes it, for the header tool.
const kq_tbindheader *kq_actor_getheader();

#endif
