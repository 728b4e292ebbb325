#ifndef KQ_WINBOX_BIND_H
#define KQ_WINBOX_BIND_H

// The script binding of the window toolkit: the import callback, its table
// and the script header as the toolkit writes it.

struct kq_tzovbinding;
struct kq_tbindheader;

// The toolkit's answer to "kq_zov_importcb" for "tolvenarkq.kq_winbox"
// (also "tolvenarkq" and "all", any case): 1 when the class matched, else 0.
int kq_winbox_ginstall();
// The binding table behind it, int and pointer functions interleaved.
const kq_tzovbinding *kq_winbox_getbinding(int *count);
// The script header: the handle types and one declaration per row.
const kq_tbindheader *kq_winbox_getheader();

#endif
