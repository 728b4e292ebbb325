#ifndef KQ_FILECHUNCK_BIND_H
#define KQ_FILECHUNCK_BIND_H

// The script binding of chunk files, the chunk finders and XML files.

struct kq_tzovbinding;
struct kq_tbindheader;
struct kq_tbindconstant;

// The answer to "kq_zov_importcb" for "tolvenarkq.kq_filechunck" (also
// "tolvenarkq" and "all", any case): 1 when the class matched, else 0.
int kq_filechunck_ginstall();
// Its table: 61 script functions in registration order; each XML thunk
// reports a null context instead of calling the operation.
const kq_tzovbinding *kq_filechunck_getbinding(int *count);
// The XML element kinds its header declares.
const kq_tbindconstant *kq_filechunck_getconstants(int *count);
// The header as its documentation writes it, for the header tool.
const kq_tbindheader *kq_filechunck_getheader();

#endif
