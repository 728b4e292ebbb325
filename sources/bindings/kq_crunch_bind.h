#ifndef KQ_CRUNCH_BIND_H
#define KQ_CRUNCH_BIND_H

// The script binding of the compressor.

struct kq_tzovbinding;
struct kq_tbindheader;
struct kq_tbindconstant;

// The answer to "kq_zov_importcb" for "tolvenarkq.kq_crunch" (also
// "tolvenarkq" and "all", any case): 1 when the class matched, else 0.
int kq_crunch_ginstall();
// Its table (4 script functions) and the crunch levels its header declares.
const kq_tzovbinding *kq_crunch_getbinding(int *count);
const kq_tbindconstant *kq_crunch_getconstants(int *count);
// The header as its documentation writes it, for the header tool.
const kq_tbindheader *kq_crunch_getheader();

#endif
