#ifndef KQ_BVALE_BIND_H
#define KQ_BVALE_BIND_H

// The script binding of the paint-and-video tool: beside the module, above
// the application whose import list it answers in.

struct kq_tzovbinding;
struct kq_tbindheader;

// The answer to "kq_zov_importcb" for "tolvenarkq.kq_bvale" (also
// "tolvenarkq" and "all", any case): 1 when the class matched, else 0.
int kq_bvale_ginstall();
int kq_gbvale_ginstall();
// Its table: 69 functions, four of them with pointer results.
const kq_tzovbinding *kq_bvale_getbinding(int *count);
// The header as its documentation writes it, for the header tool.
const kq_tbindheader *kq_bvale_getheader();

#endif
