#ifndef KQ_FASTCOL3D_H
#define KQ_FASTCOL3D_H

// The fast collision mesh: the floor triangles an actor walks over, linked
// edge to edge in the horizontal plane, stored as FCOL chunks.

#include <cstdint>

struct kq_tworld3d;

// ---- the world's sector location, lent by kq_world3d.cpp ----

// The sector holding a point, -1 for none; hint -1 or a sector index.
typedef int (*kq_tfastcol3dtestsector)(kq_tworld3d *world, int hint, float x, float y, float z);
// Unset, every face's sector is -1.
void kq_fastcol3d_settestsectorlend(kq_tfastcol3dtestsector testsector);
kq_tfastcol3dtestsector kq_fastcol3d_gettestsectorlend();

#endif
