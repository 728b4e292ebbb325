#ifndef KQ_FONT_BIND_H
#define KQ_FONT_BIND_H

// The script binding of the fonts. A null font where a thunk's first
// argument is a font is reported and gives 0 without the call; the target a
// script sets is such a handle too, so a script cannot select the screen.
// Setters and prints give 0.

struct kq_tzovbinding;
struct kq_tbindheader;

// The answer to "kq_zov_importcb" for "tolvenarkq.kq_font" (also
// "tolvenarkq" and "all", any case): 1 when the class matched, else 0.
int kq_font_ginstall();
// Its table: 68 script functions in registration order (float, pointer,
// then int results).
const kq_tzovbinding *kq_font_getbinding(int *count);
// The header as its documentation writes it, for the header tool.
const kq_tbindheader *kq_font_getheader();

#endif
