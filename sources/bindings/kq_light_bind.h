#ifndef KQ_LIGHT_BIND_H
#define KQ_LIGHT_BIND_H

// The script binding of the lights: their import callback, their table, the
// animation types and the header as written out.

struct kq_tzovbinding;
struct kq_tbindheader;
struct kq_tbindconstant;

// The module's answer to "kq_zov_importcb" for "tolvenarkq.kq_light" (also
// "tolvenarkq" and "all", any case): 1 when the class matched, else 0. It
// does not register itself.
int kq_light_ginstall();
// The binding table behind it, in registration order.
const kq_tzovbinding *kq_light_getbinding(int *count);
// The four animation types.
const kq_tbindconstant *kq_light_getconstants(int *count);
// The header as its documentation writes it, for the header tool.
const kq_tbindheader *kq_light_getheader();

#endif
