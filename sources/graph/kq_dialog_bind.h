#ifndef KQ_DIALOG_BIND_H
#define KQ_DIALOG_BIND_H

// The script binding of dialogues: beside the module, above the application
// whose import list it answers in.

struct kq_tzovbinding;
struct kq_tbindheader;

// The answer to "kq_zov_importcb" for "tolvenarkq.kq_dialog" (also
// "tolvenarkq" and "all", any case): 1 when the class matched, else 0.
int kq_dialog_ginstall();
const kq_tzovbinding *kq_dialog_getbinding(int *count);
// The header as its documentation writes it, for the header tool.
const kq_tbindheader *kq_dialog_getheader();

#endif
