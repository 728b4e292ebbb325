#ifndef KQ_VIDEOSTREAM_BIND_H
#define KQ_VIDEOSTREAM_BIND_H

// The script binding of video streams: its import callback, its table and
// the player flags of its header.

struct kq_tzovbinding;
struct kq_tbindheader;
struct kq_tbindconstant;

// The module's answer to "kq_zov_importcb" for "tolvenarkq.kq_videostream"
// (also "tolvenarkq" and "all", any case): 1 when the class matched, else 0.
int kq_videostream_ginstall();
// The binding table behind it: the 46 stream functions (the player's join
// with the player).
const kq_tzovbinding *kq_videostream_getbinding(int *count);
const kq_tbindconstant *kq_videostream_getconstants(int *count);
// The header as its documentation writes it, for the header tool.
const kq_tbindheader *kq_videostream_getheader();

#endif
