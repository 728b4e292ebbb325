#ifndef KQ_DRIVERGL3DGEOM_LOCAL_H
#define KQ_DRIVERGL3DGEOM_LOCAL_H

// What the static and the dynamic scene geometry of the OpenGL back end
// share: the conversion of fans and strips, the lists of scenes kept for a
// full-screen switch and the record of what each load saw.

#include <cstdint>

#include "kq_drivergl.h"

struct kq_tgeom;
struct kq_tgeomfacelist;
struct kq_tgeomvertex;
struct kq_tobj3d;
struct kq_tscn3d;

// The list kinds of a face list, in drawing order.
constexpr int kq_drivergl_kindtriangle = 0;
constexpr int kq_drivergl_kindfan = 1;
constexpr int kq_drivergl_kindstrip = 2;
constexpr int kq_drivergl_nbkind = 3;

int kq_drivergl_kindcount(kq_tgeomfacelist *list, int kind);
kq_tgeomvertex *kq_drivergl_kindvertex(kq_tgeomfacelist *list, int kind, int index);
void *kq_drivergl_kindpointer(kq_tgeomfacelist *list, int kind);
void kq_drivergl_setkindpointer(kq_tgeomfacelist *list, int kind, void *pointer);

// The render vertices of a list kind in the order OpenGL draws them, each
// handed to emit: separate triangles once; fans as separate triangles
// (centre, previous, current); strips joined into one strip by repeated
// vertices that keep every strip's winding. Returns the number handed.
typedef void (*kq_tdriverglemit)(void *user, kq_tgeomvertex *vertex);
int kq_drivergl_walklist(kq_tgeomfacelist *list, int kind, kq_tdriverglemit emit, void *user);

// What a load saw of one mesh's object. The draws follow the object and
// the arrays the sources point into: a scene edited since, whose object
// moved (or, for dynamic meshes, whose arrays moved), is not drawn.
struct kq_tdriverglmesh {
    int32_t loaded; // the load made card copies of it
    kq_tobj3d *obj3d;
    const void *points, *faces, *corners;
    int32_t nbpoint, nbface, nbcorner;
};

// One handle: its geometry, the scene, and per mesh what the load saw.
struct kq_tdriverglgeom {
    kq_tgeom *geom;
    kq_tscn3d *scene;
    int32_t built;  // the load made the geometry: the unload frees it
    int32_t warned; // the changed scene was reported
    int32_t nbmesh;
    kq_tdriverglmesh *meshes;
    kq_tdriverglgeom *next;
};

// The scene's own geometry re-pointed at it, or one built for the card;
// null when neither can be had.
kq_tgeom *kq_drivergl_scenegeom(kq_tscn3d *scene, int *built);

// A scene list of the driver record (static or dynamic): an xarray of
// scene addresses made on first use; a list left empty is freed.
void kq_drivergl_listscene(void **list, kq_tscn3d *scene);
void kq_drivergl_unlistscene(void **list, kq_tscn3d *scene);

kq_tdriverglgeom *kq_drivergl_findgeom(kq_tdriverglgeom *head, kq_tgeom *geom);
// A record of the scene's: a scene stays listed while it has one.
kq_tdriverglgeom *kq_drivergl_findscene(kq_tdriverglgeom *head, kq_tscn3d *scene);
// A record of every mesh of geom, none loaded yet, at the head of the list.
kq_tdriverglgeom *kq_drivergl_newgeom(kq_tdriverglgeom **head, kq_tgeom *geom, kq_tscn3d *scene, int built);
// The record of a new load: a second load of the scene's own geometry
// first lets the copies of the first go (release), then the scene is
// listed. Null without a scene or a geometry: nothing listed.
kq_tdriverglgeom *kq_drivergl_beginload(kq_tscn3d *scene, kq_tdriverglgeom **head, void **scenes,
                                        void (*release)(kq_tdriverglgeom *record));
// Out of the list and freed, with the geometry when the load built it.
void kq_drivergl_freegeom(kq_tdriverglgeom **head, kq_tdriverglgeom *record);
// What the load saw of mesh index: its object and the object's arrays.
void kq_drivergl_notemesh(kq_tdriverglgeom *record, int index, kq_tobj3d *obj3d);
// The mesh's object when it is still the one the load saw (with its arrays
// in place when arrays is set); null otherwise, reported once a handle.
kq_tobj3d *kq_drivergl_meshobject(kq_tdriverglgeom *record, int index, bool arrays, const char *warning);

// The estimate the unloads leave: the window's own buffers.
int kq_drivergl_windowmemory();

// A render vertex as the card takes it: colours truncated to bytes, u and
// v in texture sides.
kq_tdriverglvertex kq_drivergl_cardvertex(kq_tgeomvertex *vertex);
// The vertex, colour and texture-coordinate arrays back on the batch.
void kq_drivergl_batcharrays();
// Back faces culled, counter-clockwise the front.
void kq_drivergl_cullback();

#endif
