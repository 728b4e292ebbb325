#ifndef KQ_BASEED_BIND_H
#define KQ_BASEED_BIND_H

// The script binding of the base editor: beside the editor, above the
// application whose import list it answers in.

struct kq_tzovbinding;
struct kq_tbindheader;
struct kq_tbindconstant;

// The answer to "kq_zov_importcb" for "tolvenarkq.kq_baseed" (also
// "tolvenarkq" and "all", any case): 1 when the class matched, else 0.
int kq_baseed_ginstall();
// Its table: the script functions in registration order.
const kq_tzovbinding *kq_baseed_getbinding(int *count);
// The six selection kinds of the header.
const kq_tbindconstant *kq_baseed_getconstants(int *count);
// The header as its documentation writes it, for the header tool.
const kq_tbindheader *kq_baseed_getheader();

#endif
