#ifndef KQ_GROUNDGENERATOR_BIND_H
#define KQ_GROUNDGENERATOR_BIND_H

// The script binding of the terrain generator: beside the module, above the
// application whose import list it answers in.

struct kq_tzovbinding;
struct kq_tbindheader;

// The answer to "kq_zov_importcb" for "tolvenarkq.kq_groundgenerator" (also
// "tolvenarkq" and "all", any case): 1 when the class matched, else 0.
int kq_groundgenerator_ginstall();
int kq_ggroundgenerator_ginstall();
// Its table: 28 functions, six of them with pointer results.
const kq_tzovbinding *kq_groundgenerator_getbinding(int *count);
// The header as its documentation writes it, for the header tool.
const kq_tbindheader *kq_groundgenerator_getheader();

#endif
