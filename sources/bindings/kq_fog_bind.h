#ifndef KQ_FOG_BIND_H
#define KQ_FOG_BIND_H

// The script binding of the fog layers: their import callback, their table
// and their header.

struct kq_tzovbinding;
struct kq_tbindheader;

// The module's answer to "kq_zov_importcb" for "tolvenarkq.kq_fog" (also
// "tolvenarkq" and "all", any case): 1 when the class matched, else 0.
int kq_fog_ginstall();
// Its table: 6 script functions in registration order, all int.
const kq_tzovbinding *kq_fog_getbinding(int *count);
// The header as written out: the 6 declarations with their parameters'
// names.
const kq_tbindheader *kq_fog_getheader();

#endif
