#ifndef KQ_JOYSTICK_BIND_H
#define KQ_JOYSTICK_BIND_H

// The script binding of kq_joystick: its import callback and its table.

struct kq_tzovbinding;
struct kq_tbindconstant;

// The module's answer to "kq_zov_importcb" for "tolvenarkq.kq_joystick" (also
// "tolvenarkq" and "all", any case): 1 when the class matched, else 0.
int kq_joystick_ginstall();
// The binding table behind it: script name, result type and thunk of each
// of the 9 script functions.
const kq_tzovbinding *kq_joystick_getbinding(int *count);
// The constants its header declares, in order.
const kq_tbindconstant *kq_joystick_getconstants(int *count);

#endif
