#ifndef KQ_MATH_BIND_H
#define KQ_MATH_BIND_H

// The script binding of the math module: its import callback, its table of
// 288 script functions and the header written from it.

struct kq_tzovbinding;
struct kq_tbindheader;

// The module's answer to "kq_zov_importcb" for "tolvenarkq.kq_math" (also
// "tolvenarkq" and "all", any case): 1 when the class matched, else 0.
int kq_math_ginstall();
// The binding table behind it: script name, result type and thunk of each
// of the 288 script functions, in the header's order.
const kq_tzovbinding *kq_math_getbinding(int *count);
// The header as its documentation writes it, for the header tool.
const kq_tbindheader *kq_math_getheader();

#endif
