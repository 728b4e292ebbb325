#ifndef KQ_MODEL_BIND_H
#define KQ_MODEL_BIND_H

// The script binding of the models: their import callback, their table, the
// dynamic light types and the header as written out.

struct kq_tzovbinding;
struct kq_tbindheader;
struct kq_tbindconstant;

// The module's answer to "kq_zov_importcb" for "tolvenarkq.kq_model" (also
// "tolvenarkq" and "all", any case): 1 when the class matched, else 0.
int kq_model_ginstall();
// The binding table behind it, in registration order.
const kq_tzovbinding *kq_model_getbinding(int *count);
// The five dynamic light types.
const kq_tbindconstant *kq_model_getconstants(int *count);
// The header as its documentation writes it, for the header tool.
const kq_tbindheader *kq_model_getheader();

#endif
