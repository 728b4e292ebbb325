#ifndef KQ_SCREEN_BIND_H
#define KQ_SCREEN_BIND_H

// The script binding of the screen: modes, the frame buffer, drawing and
// blits. Its thunks check nothing; the operations' own rules meet a null
// bitmap or a mode index out of range.

struct kq_tzovbinding;
struct kq_tbindheader;

// The answer to "kq_zov_importcb" for "tolvenarkq.kq_screen" (also
// "tolvenarkq" and "all", any case): 1 when the class matched, else 0.
int kq_screen_ginstall();
// Its table: 44 script functions in registration order.
const kq_tzovbinding *kq_screen_getbinding(int *count);
// The header as its documentation writes it, for the header tool.
const kq_tbindheader *kq_screen_getheader();

#endif
