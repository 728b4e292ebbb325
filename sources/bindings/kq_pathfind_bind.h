#ifndef KQ_PATHFIND_BIND_H
#define KQ_PATHFIND_BIND_H

// The script binding of the pathfinding graphs: their import callback,
// their table and the header as written out.

struct kq_tzovbinding;
struct kq_tbindheader;

// The module's answer to "kq_zov_importcb" for "tolvenarkq.kq_pathfind"
// (also "tolvenarkq" and "all", any case): 1 when the class matched, else 0.
int kq_pathfind_ginstall();
// The binding table behind it: the 45 script functions (36 int, 7 pointer,
// 2 float).
const kq_tzovbinding *kq_pathfind_getbinding(int *count);
// The header as its documentation writes it, for the header tool.
const kq_tbindheader *kq_pathfind_getheader();

#endif
