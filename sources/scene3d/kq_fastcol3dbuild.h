#ifndef KQ_FASTCOL3DBUILD_H
#define KQ_FASTCOL3DBUILD_H

// A fast collision mesh made from a mesh object: here beside the objects,
// since the mesh module below them cannot read an object.

#include "kq_fastcol3d.h"

struct kq_tobj3d;

// One fan of cells per face (its corners' world places), linked in XZ;
// null for a null object.
kq_tfastcol3d *kq_fastcol3d_new(kq_tobj3d *obj3d);

#endif
