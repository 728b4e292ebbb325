#ifndef KQ_NETWORK_BIND_H
#define KQ_NETWORK_BIND_H

// The script binding of kq_network: its import callback and its table, and
// the rows of the socket layer's driver names.

struct kq_tzovbinding;

// The module's answer to "kq_zov_importcb" for "tolvenarkq.kq_network" (also
// "tolvenarkq" and "all", any case); the table behind it (67 functions).
int kq_network_ginstall();
const kq_tzovbinding *kq_network_getbinding(int *count);
// The 11 "kq_driver_network" functions in the driver binding's order: nine
// with int results, then the server and client connects.
const kq_tzovbinding *kq_network_getdriverbinding(int *count);

#endif
