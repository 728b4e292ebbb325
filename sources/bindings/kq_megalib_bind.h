#ifndef KQ_MEGALIB_BIND_H
#define KQ_MEGALIB_BIND_H

// The script binding of the PNG, JPEG and zlib module. Its callbacks are
// appended by kq_megalib_install under "kq_externplugin_ginstallcb" and
// "kq_externplugin_gimportprecompiledheadercb", not "kq_zov_importcb". A
// null bitmap given to a save is reported and gives 0; the int functions
// give 0, the loads the bitmap or null.

struct kq_tzovbinding;
struct kq_tbindheader;

// For "tolvenarkq.kq_megalib" (also "tolvenarkq" and "all", any case) in
// slot 1: phase 0 loads the packed header, phase 1 registers install and
// uninstall into the class of slot 0, then runs the four groups. 1 when the
// class matched, else 0.
int kq_megalib_ginstall();
// Only for "tolvenarkq.kq_megalib" (any case): loads the header, unpacked
// here, as a plain precompiled header; 1, else 0.
int kq_megalib_loadprecompiledheader();
// Each registers its group's functions into the class of slot 0, whatever
// the other slots hold; 1.
int kq_megalib_pngginstall();
int kq_megalib_jpegginstall();
int kq_megalib_zlipginstall();
int kq_megalib_tokamakginstall();
// The whole table, which the header declares: 20 script functions.
const kq_tzovbinding *kq_megalib_getbinding(int *count);
// The header as its documentation writes it, for the header tool.
const kq_tbindheader *kq_megalib_getheader();

#endif
