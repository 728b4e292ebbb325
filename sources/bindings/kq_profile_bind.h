#ifndef KQ_PROFILE_BIND_H
#define KQ_PROFILE_BIND_H

// The script binding of kq_profile: its import callback, its table and
// its header.

struct kq_tzovbinding;
struct kq_tbindheader;

// The module's answer to "kq_zov_importcb" for "tolvenarkq.kq_profile"
// (also "tolvenarkq" and "all", any case): 1 when the class matched, else 0.
int kq_profile_ginstall();
// Its table: 25 script functions in registration order.
const kq_tzovbinding *kq_profile_getbinding(int *count);
// The header as written out: the 25 declarations with their parameters'
// names.
const kq_tbindheader *kq_profile_getheader();

#endif
