#ifndef KQ_KEYBOARD_BIND_H
#define KQ_KEYBOARD_BIND_H

// The script binding of kq_keyboard: its import callback and its table.

struct kq_tzovbinding;
struct kq_tbindconstant;

// The module's answer to "kq_zov_importcb" for "tolvenarkq.kq_keyboard" (also
// "tolvenarkq" and "all", any case): 1 when the class matched, else 0.
int kq_keyboard_ginstall();
// The binding table behind it: script name, result type and thunk of each
// of the 16 script functions.
const kq_tzovbinding *kq_keyboard_getbinding(int *count);
// The constants its header declares, in order.
const kq_tbindconstant *kq_keyboard_getconstants(int *count);

#endif
