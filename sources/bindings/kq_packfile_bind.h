#ifndef KQ_PACKFILE_BIND_H
#define KQ_PACKFILE_BIND_H

// The script binding of pack files.

struct kq_tzovbinding;
struct kq_tbindheader;

// The answer to "kq_zov_importcb" for "tolvenarkq.kq_packfile" (also
// "tolvenarkq" and "all", any case): 1 when the class matched, else 0.
int kq_packfile_ginstall();
// Its table: 6 script functions in registration order.
const kq_tzovbinding *kq_packfile_getbinding(int *count);
// The header as its documentation writes it, for the header tool.
const kq_tbindheader *kq_packfile_getheader();

#endif
