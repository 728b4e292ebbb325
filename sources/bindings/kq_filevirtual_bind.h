#ifndef KQ_FILEVIRTUAL_BIND_H
#define KQ_FILEVIRTUAL_BIND_H

// The script binding of virtual files.

struct kq_tzovbinding;
struct kq_tbindheader;

// The answer to "kq_zov_importcb" for "tolvenarkq.kq_filevirtual" (also
// "tolvenarkq" and "all", any case): 1 when the class matched, else 0.
int kq_filevirtual_ginstall();
// Its table: 29 script functions in registration order; the thunks whose
// first argument is an image report a null one and give 0.
const kq_tzovbinding *kq_filevirtual_getbinding(int *count);
// The header as its documentation writes it, for the header tool.
const kq_tbindheader *kq_filevirtual_getheader();

#endif
