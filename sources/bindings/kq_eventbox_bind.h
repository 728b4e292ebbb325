#ifndef KQ_EVENTBOX_BIND_H
#define KQ_EVENTBOX_BIND_H

// The script binding of the trigger boxes: their import callback, their
// table and the header as written out.

struct kq_tzovbinding;
struct kq_tbindheader;

// The module's answer to "kq_zov_importcb" for "tolvenarkq.kq_eventbox"
// (also "tolvenarkq" and "all", any case): 1 when the class matched, else 0.
int kq_eventbox_ginstall();
// The binding table behind it: the 37 script functions (29 int, 7 pointer,
// 1 float).
const kq_tzovbinding *kq_eventbox_getbinding(int *count);
// The header as its documentation writes it, for the header tool.
const kq_tbindheader *kq_eventbox_getheader();

#endif
