#ifndef KQ_PARTICLE_BIND_H
#define KQ_PARTICLE_BIND_H

// The script binding of the particles: their import callback, their table,
// their flag constants and the header as written out.

struct kq_tzovbinding;
struct kq_tbindconstant;
struct kq_tbindheader;

// The module's answer to "kq_zov_importcb" for "tolvenarkq.kq_particle"
// (also "tolvenarkq" and "all", any case): 1 when the class matched, else 0.
int kq_particle_ginstall();
// The binding table behind it: the 163 script functions (13 float, 19
// pointer, 131 int), then the particle list again as "kq_particle_getlist".
const kq_tzovbinding *kq_particle_getbinding(int *count);
// The 11 launch flags.
const kq_tbindconstant *kq_particle_getconstants(int *count);
// The header as its documentation writes it, for the header tool.
const kq_tbindheader *kq_particle_getheader();

#endif
