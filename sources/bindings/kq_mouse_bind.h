#ifndef KQ_MOUSE_BIND_H
#define KQ_MOUSE_BIND_H

// The script binding of kq_mouse: its import callback and its table.

struct kq_tzovbinding;
struct kq_tbindconstant;

// The module's answer to "kq_zov_importcb" for "tolvenarkq.kq_mouse" (also
// "tolvenarkq" and "all", any case): 1 when the class matched, else 0.
int kq_mouse_ginstall();
// The binding table behind it: script name, result type and thunk of each
// of the 40 script functions.
const kq_tzovbinding *kq_mouse_getbinding(int *count);
// The constants its header declares, in order.
const kq_tbindconstant *kq_mouse_getconstants(int *count);

#endif
