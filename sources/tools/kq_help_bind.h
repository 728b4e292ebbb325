#ifndef KQ_HELP_BIND_H
#define KQ_HELP_BIND_H

// The script binding of the help generator and browser: beside the module,
// above the application whose import list it answers in.

struct kq_tzovbinding;
struct kq_tbindheader;

// The answer to "kq_zov_importcb" for "tolvenarkq.kq_help" (also
// "tolvenarkq" and "all", any case): 1 when the class matched, else 0.
int kq_help_ginstall();
int kq_ghelp_ginstall();
// Its table: the 44 int functions, in the header's order.
const kq_tzovbinding *kq_help_getbinding(int *count);
// The header as its documentation writes it, for the header tool.
const kq_tbindheader *kq_help_getheader();

#endif
