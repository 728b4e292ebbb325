#ifndef KQ_DRIVER_BIND_H
#define KQ_DRIVER_BIND_H

// The script binding of kq_driver: its import callback and its table.

struct kq_tzov;
struct kq_tzovbinding;

// The module's answer to "kq_zov_importcb" for "tolvenarkq.kq_driver" (also
// "tolvenarkq" and "all", any case): 1 when the class matched, else 0.
int kq_driver_ginstall();
// The binding table behind it: script name, result type and thunk of each
// script function the driver serves so far (116, the socket layer's 11
// names among them; the 3D back end's and its depth limit join with their
// modules).
const kq_tzovbinding *kq_driver_getbinding(int *count);
// The platform's hook for script functions of its own, run after phase 1
// with the class being compiled; this platform has none.
int kq_driver_ginstalldriver(kq_tzov *cls);

#endif
