#ifndef KQ_SOUND_BIND_H
#define KQ_SOUND_BIND_H

// The script binding of the sound module: its import callback, its table
// and the voice constants of its header.

struct kq_tzovbinding;
struct kq_tbindheader;
struct kq_tbindconstant;

// The module's answer to "kq_zov_importcb" for "tolvenarkq.kq_sound" (also
// "tolvenarkq" and "all", any case): 1 when the class matched, else 0.
int kq_sound_ginstall();
// The binding table behind it: the 98 script functions with a native
// operation (the sound editor's four join with the editor).
const kq_tzovbinding *kq_sound_getbinding(int *count);
const kq_tbindconstant *kq_sound_getconstants(int *count);
// The header as its documentation writes it, for the header tool.
const kq_tbindheader *kq_sound_getheader();

#endif
