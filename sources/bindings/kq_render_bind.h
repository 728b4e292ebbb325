#ifndef KQ_RENDER_BIND_H
#define KQ_RENDER_BIND_H

// The script binding of the renderer's immediate-mode drawing, shapes and
// direct debug drawing: its import callback, its table and the header as
// written out.

struct kq_tzovbinding;
struct kq_tbindheader;

// The module's answer to "kq_zov_importcb" for "tolvenarkq.kq_render" (also
// "tolvenarkq" and "all", any case): 1 when the class matched, else 0.
int kq_render_ginstall();
// The binding table behind it: int functions that give 0.
const kq_tzovbinding *kq_render_getbinding(int *count);
// The header as its documentation writes it, for the header tool.
const kq_tbindheader *kq_render_getheader();

#endif
