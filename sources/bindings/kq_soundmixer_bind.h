#ifndef KQ_SOUNDMIXER_BIND_H
#define KQ_SOUNDMIXER_BIND_H

// The script binding of the software mixer: its import callback, its table
// and the voice flags of its header.

struct kq_tzovbinding;
struct kq_tbindheader;
struct kq_tbindconstant;

// The module's answer to "kq_zov_importcb" for "tolvenarkq.kq_soundmixer"
// (also "tolvenarkq" and "all", any case): 1 when the class matched, else 0.
int kq_soundmixer_ginstall();
// The binding table behind it: the 18 script functions.
const kq_tzovbinding *kq_soundmixer_getbinding(int *count);
const kq_tbindconstant *kq_soundmixer_getconstants(int *count);
// The header as its documentation writes it, for the header tool.
const kq_tbindheader *kq_soundmixer_getheader();

#endif
