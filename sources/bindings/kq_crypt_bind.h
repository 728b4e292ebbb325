#ifndef KQ_CRYPT_BIND_H
#define KQ_CRYPT_BIND_H

// The script binding of the ciphers.

struct kq_tzovbinding;
struct kq_tbindheader;
struct kq_tbindconstant;

// The answer to "kq_zov_importcb" for "tolvenarkq.kq_crypt" (also
// "tolvenarkq" and "all", any case): 1 when the class matched, else 0.
int kq_crypt_ginstall();
// Its table (9 script functions) and the cipher types its header declares.
const kq_tzovbinding *kq_crypt_getbinding(int *count);
const kq_tbindconstant *kq_crypt_getconstants(int *count);
// The header as its documentation writes it, for the header tool.
const kq_tbindheader *kq_crypt_getheader();

#endif
