#ifndef KQ_ZOV_BIND_H
#define KQ_ZOV_BIND_H

// The script binding of the language itself: its import callback, its
// table and the constants of its header.

struct kq_tzovbinding;
struct kq_tbindheader;
struct kq_tbindconstant;

// The module's answer to "kq_zov_importcb" for "tolvenarkq.kq_zov" (also
// "tolvenarkq" and "all", any case): 1 when the class matched, else 0.
int kq_zov_ginstall();
// The binding table behind it: script name, result type and thunk of each
// of the 128 script functions (the converter and the template processor
// join with their operations).
const kq_tzovbinding *kq_zov_getbinding(int *count);
// The header's own defines (debugger answers, import phases, argument,
// variable and language codes), in order.
const kq_tbindconstant *kq_zov_getconstants(int *count);
// The header as its documentation writes it, for the header tool.
const kq_tbindheader *kq_zov_getheader();

#endif
