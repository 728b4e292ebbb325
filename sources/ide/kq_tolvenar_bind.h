#ifndef KQ_TOLVENAR_BIND_H
#define KQ_TOLVENAR_BIND_H

// The script binding of the application: beside the application, above the
// bindings of the modules it imports.

struct kq_tzovbinding;
struct kq_tbindheader;

// The answer to "kq_zov_importcb" for "tolvenarkq.kq_tolvenar" (also
// "tolvenarkq" and "all", any case): 1 when the class matched, else 0.
int kq_tolvenar_ginstall();
// Its table: the script functions in registration order.
const kq_tzovbinding *kq_tolvenar_getbinding(int *count);
// The header as its documentation writes it, for the header tool; the
// functions of tools not built yet are declared without a row.
const kq_tbindheader *kq_tolvenar_getheader();

#endif
