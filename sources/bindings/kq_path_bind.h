#ifndef KQ_PATH_BIND_H
#define KQ_PATH_BIND_H

// The script binding of the paths: their import callback, their table and
// the header as written out.

struct kq_tzovbinding;
struct kq_tbindheader;

// The module's answer to "kq_zov_importcb" for "tolvenarkq.kq_path" (also
// "tolvenarkq" and "all", any case): 1 when the class matched, else 0.
int kq_path_ginstall();
// The binding table behind it: the 38 script functions (29 int, 6 pointer,
// 3 float).
const kq_tzovbinding *kq_path_getbinding(int *count);
// The header as its documentation writes it, for the header tool.
const kq_tbindheader *kq_path_getheader();

#endif
