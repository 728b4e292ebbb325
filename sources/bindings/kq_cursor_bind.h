#ifndef KQ_CURSOR_BIND_H
#define KQ_CURSOR_BIND_H

// The script binding of the game cursor: the import callback and its table.

struct kq_tzovbinding;
struct kq_tbindheader;

// The module's answer to "kq_zov_importcb" for "tolvenarkq.kq_cursor"
// (also "tolvenarkq" and "all", any case): 1 when the class matched, else 0.
int kq_cursor_ginstall();
// The binding table behind it: the 23 script functions.
const kq_tzovbinding *kq_cursor_getbinding(int *count);
// The header as its documentation writes it, for the header tool.
const kq_tbindheader *kq_cursor_getheader();

#endif
