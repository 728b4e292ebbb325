#ifndef KQ_BASEED_LOCAL_H
#define KQ_BASEED_LOCAL_H

// What the editor's units share beside their header: the property
// dialog's window, built without its loop so that its controls can be
// read.

#include "kq_obj3d.h"
#include "kq_str.h"

struct kq_tscn3d;
struct kq_twbwindow;

// What the controls are bound to.
struct kq_tbaseedobj3dproperty {
    int twosided, sprite, lod, smoothlight, hidden, simplelight, forcenormal, dynamic;
    int envlight, envmap, absmap, refmap, embossbumpmap;
    int zlimitmin, zlimitmax, effectchannel;
    int color[kq_obj3d_nbchannel][4];
    int channel[kq_obj3d_nbchannel];
    char name[kq_str_size];
    char render[kq_obj3d_nbchannel][kq_str_size];
    char material[kq_obj3d_nbchannel][kq_str_size];
    char parent[kq_str_size];
};

// The "Obj3d property" window over the scene's current object, its
// controls in their order bound to values (which must outlive it) and
// filled from that object; null without a current object or window.
kq_twbwindow *kq_baseed_obj3dpropertywindow(kq_tscn3d *scene, kq_tbaseedobj3dproperty *values);

#endif
