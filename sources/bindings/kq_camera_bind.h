#ifndef KQ_CAMERA_BIND_H
#define KQ_CAMERA_BIND_H

// The script binding of the game camera: its import callback, its table,
// its constants and the header as written out.

struct kq_tzovbinding;
struct kq_tbindconstant;
struct kq_tbindheader;

// The module's answer to "kq_zov_importcb" for "tolvenarkq.kq_camera" (also
// "tolvenarkq" and "all", any case): 1 when the class matched, else 0.
int kq_camera_ginstall();
// The binding table behind it: the 48 script functions (6 float, 1 pointer,
// 41 int).
const kq_tzovbinding *kq_camera_getbinding(int *count);
// The mode and message type constants of the header.
const kq_tbindconstant *kq_camera_getconstants(int *count);
// The header as its documentation writes it, for the header tool.
const kq_tbindheader *kq_camera_getheader();

#endif
