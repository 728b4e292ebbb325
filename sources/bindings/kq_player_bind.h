#ifndef KQ_PLAYER_BIND_H
#define KQ_PLAYER_BIND_H

// The script binding of the players: their import callback, their table,
// constants and the header as written out.

struct kq_tzovbinding;
struct kq_tbindconstant;
struct kq_tbindheader;

// The module's answer to "kq_zov_importcb" for "tolvenarkq.kq_player" (also
// "tolvenarkq" and "all", any case): 1 when the class matched, else 0.
int kq_player_ginstall();
// The binding table behind it: 35 of the module's 36 script functions
// (32 int, 3 pointer); the frame step is the level's.
const kq_tzovbinding *kq_player_getbinding(int *count);
// The states and the flags.
const kq_tbindconstant *kq_player_getconstants(int *count);
// The header as its documentation writes it, for the header tool.
const kq_tbindheader *kq_player_getheader();

#endif
