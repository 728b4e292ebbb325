#ifndef KQ_LOCALIZER_BIND_H
#define KQ_LOCALIZER_BIND_H

// The script binding of the localized texts: beside the module, above the
// application whose import list it answers in.

struct kq_tzovbinding;
struct kq_tbindheader;

// The answer to "kq_zov_importcb" for "tolvenarkq.kq_localizer" (also
// "tolvenarkq" and "all", any case): 1 when the class matched, else 0.
int kq_localizer_ginstall();
const kq_tzovbinding *kq_localizer_getbinding(int *count);
// The header as its documentation writes it, for the header tool.
const kq_tbindheader *kq_localizer_getheader();

#endif
