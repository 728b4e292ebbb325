#ifndef KQ_FASTCOL3D_H
#define KQ_FASTCOL3D_H

// The fast collision mesh: the floor triangles an actor walks over, linked
// edge to edge in the horizontal plane, stored as FCOL chunks.

#include <cstdint>

#include "kq_parentclass.h"

struct kq_tworld3d;

// ---- the world's sector location, lent by kq_world3d.cpp ----

// The sector holding a point, -1 for none; hint -1 or a sector index.
typedef int (*kq_tfastcol3dtestsector)(kq_tworld3d *world, int hint, float x, float y, float z);
// Unset, every face's sector is -1.
void kq_fastcol3d_settestsectorlend(kq_tfastcol3dtestsector testsector);
kq_tfastcol3dtestsector kq_fastcol3d_gettestsectorlend();

// ---- the mesh ----

// One triangle. Edge 0 runs V0 -> V1, edge 1 V1 -> V2, edge 2 V2 -> V0.
struct kq_tfastcol3dface {
    float pos[3][3];    // V0, V1, V2 as x, y, z
    int32_t link[3];    // the face across each edge, -1 open
    int32_t sector;     // -1 none
    uint32_t lock;      // bit k locks edge k
    int32_t userid;     // -1 unset
    void *userpointer;  // never stored
};

struct kq_tfastcol3d {
    kq_tparentclass parent;
    int32_t nbface;
    kq_tfastcol3dface *face;
};

constexpr int kq_fastcol3d_maxstep = 20;

// A zeroed record without faces (reference count 0, no parent).
kq_tfastcol3d *kq_fastcol3d_create();
// Appends a polygon of nbcorner corners (x, y, z each) as its fan cells
// (c0, ck-1, ck); fewer than 3 corners append nothing. Links are left -1.
void kq_fastcol3d_addpolygon(kq_tfastcol3d *mesh, int nbcorner, const float *corner);
// Recomputes every link: flag non-zero matches corners in XZ only.
void kq_fastcol3d_makelink(kq_tfastcol3d *mesh, int flag);
// Sectors of the face centroids through the lent sector location; null
// when either argument is null.
kq_tfastcol3d *kq_fastcol3d_buildsector(kq_tfastcol3d *mesh, kq_tworld3d *world);

// Below 0 the record is released after the parent callback.
void kq_fastcol3d_free(kq_tfastcol3d *mesh);
void kq_fastcol3d_addref(kq_tfastcol3d *mesh);
int kq_fastcol3d_getref(kq_tfastcol3d *mesh);
void *kq_fastcol3d_getparentclass(kq_tfastcol3d *mesh);
void kq_fastcol3d_setparentclass(kq_tfastcol3d *mesh, void *parentclass, kq_tparentcallback deleteparentclass);
int kq_fastcol3d_getnbface(kq_tfastcol3d *mesh);

// An invalid face writes 0 to x0, y0 and z0 only.
void kq_fastcol3d_getfacepos(kq_tfastcol3d *mesh, int numface, float *x0, float *y0, float *z0, float *x1,
                             float *y1, float *z1, float *x2, float *y2, float *z2);
int kq_fastcol3d_isfacelocked(kq_tfastcol3d *mesh, int numface, int numedge);
void kq_fastcol3d_lockface(kq_tfastcol3d *mesh, int numface, int numedge, int flag);
int kq_fastcol3d_getfacesector(kq_tfastcol3d *mesh, int numface);
void kq_fastcol3d_setfacesector(kq_tfastcol3d *mesh, int numface, int sector);
int kq_fastcol3d_getfaceuserid(kq_tfastcol3d *mesh, int numface);
void kq_fastcol3d_setfaceuserid(kq_tfastcol3d *mesh, int numface, int id);
void *kq_fastcol3d_getfaceuserpointer(kq_tfastcol3d *mesh, int numface);
void kq_fastcol3d_setfaceuserpointer(kq_tfastcol3d *mesh, int numface, void *pointer);

// ---- walking ----

// 0 when (x, z) lies inside or on the border of the face's XZ triangle.
int kq_fastcol3d_testface(const kq_tfastcol3dface *face, float x, float z);
// 1 when the walk was deflected (blocked, slid or stopped by the step
// limit), 0 when the end was reached or the walker only placed. A null
// mesh or output changes nothing; a remembered face outside the mesh is
// placed again.
int kq_fastcol3d_test(kq_tfastcol3d *mesh, int *lastface, float startx, float starty, float startz, float *endx,
                      float *endy, float *endz);
void kq_fastcol3d_resettest(int *lastface);

// ---- FCOL chunk ----

constexpr int kq_fastcol3d_headsize = 20;
constexpr int kq_fastcol3d_headcount = 12; // the face count's offset in HEAD
constexpr int kq_fastcol3d_storedface = 64;
constexpr int kq_fastcol3d_versionabsent = 1024;

// The closing length of FCOL (no children for a null mesh).
int kq_fastcol3d_savechunck(kq_tfastcol3d *mesh, int filenum);
kq_tfastcol3d *kq_fastcol3d_loadchunck(int filenum, int filelen, int offset);
// 0 when saved, -1 when the old file was kept.
int kq_fastcol3d_save(kq_tfastcol3d *mesh, const char *filename);
kq_tfastcol3d *kq_fastcol3d_load(const char *filename);

#endif
