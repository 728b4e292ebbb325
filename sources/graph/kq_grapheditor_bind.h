#ifndef KQ_GRAPHEDITOR_BIND_H
#define KQ_GRAPHEDITOR_BIND_H

// The script binding of graph documents: beside the module, above the
// application whose import list it answers in.

struct kq_tzovbinding;
struct kq_tbindheader;

// The answer to "kq_zov_importcb" for "tolvenarkq.kq_grapheditor" (also
// "tolvenarkq" and "all", any case): 1 when the class matched, else 0.
int kq_grapheditor_ginstall();
// Its table: the script functions with a native operation behind them.
const kq_tzovbinding *kq_grapheditor_getbinding(int *count);
// The header as its documentation writes it, for the header tool.
const kq_tbindheader *kq_grapheditor_getheader();

#endif
