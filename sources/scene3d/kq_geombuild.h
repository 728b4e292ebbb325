#ifndef KQ_GEOMBUILD_H
#define KQ_GEOMBUILD_H

// Render geometry made from a scene and read through it: here beside the
// scenes, since the geometry module below them cannot read a scene, an
// object or a material.

#include "kq_geom.h"

// One mesh per object with the static or dynamic geometry flag, in one of
// the build modes kq_geom_mode*; null for a null scene or mode 0.
kq_tgeom *kq_geom_new(kq_tscn3d *scn3d, int mode);
// Re-points the geometry at the scene: each mesh's object and each face
// list's material from its index. 0 for a null argument, at the first index
// that resolves to nothing, and at the first vertex whose face, corner,
// point or channel lies outside its object (what was set so far stays);
// else 1.
int kq_geom_updatescn3d(kq_tgeom *geom, kq_tscn3d *scn3d);

// The object's source normal of the vertex's point; zeros without normals,
// object or vertex.
void kq_geom_vertexgetnormal(kq_tgeommesh *mesh, kq_tgeomvertex *vertex, float *x, float *y, float *z);
// Addresses in the mesh's object for the driver's dynamic path: its
// transformed point and normal of the vertex's point, the face's channel-0
// colour bytes, the corner's per-frame colour bytes and its channel-0 u
// (the four v follow the four u). Null when the object, the vertex or the
// array is missing or an index lies outside it.
void *kq_geom_vertexgetpospointer(kq_tgeommesh *mesh, kq_tgeomvertex *vertex);
void *kq_geom_vertexgetnormalpointer(kq_tgeommesh *mesh, kq_tgeomvertex *vertex);
void *kq_geom_vertexgetfacecolorpointer(kq_tgeommesh *mesh, kq_tgeomvertex *vertex);
void *kq_geom_vertexgetcolorpointer(kq_tgeommesh *mesh, kq_tgeomvertex *vertex);
void *kq_geom_vertexgetcoordmappointer(kq_tgeommesh *mesh, kq_tgeomvertex *vertex);

#endif
