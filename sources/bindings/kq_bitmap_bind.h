#ifndef KQ_BITMAP_BIND_H
#define KQ_BITMAP_BIND_H

// The script binding of the bitmap module: its import callback and its
// table.

struct kq_tzovbinding;
struct kq_tbindheader;

// The module's answer to "kq_zov_importcb" for "tolvenarkq.kq_bitmap" (also
// "tolvenarkq" and "all", any case): 1 when the class matched, else 0.
int kq_bitmap_ginstall();
// The binding table behind it: 158 script functions.
const kq_tzovbinding *kq_bitmap_getbinding(int *count);
// The header as its documentation writes it, for the header tool.
const kq_tbindheader *kq_bitmap_getheader();

#endif
