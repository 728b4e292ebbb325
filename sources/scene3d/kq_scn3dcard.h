#ifndef KQ_SCN3DCARD_H
#define KQ_SCN3DCARD_H

// The card's copies of a scene's geometry, made from its render geometry:
// static objects as display lists or buffer objects drawn under each
// object's own transform, dynamic objects as client arrays refreshed from
// the scene each frame. What the driver's geometry entry points do, lent to
// them (kq_driver_setgeometrylend); the card calls on plain arrays are the
// driver's (kq_driver.h). Also the record of what each load saw and the
// scene lists kept for a full-screen switch.

#include <cstdint>

#include "kq_driver.h"

struct kq_tgeom;
struct kq_tgeommesh;
struct kq_tgeomfacelist;
struct kq_tgeomvertex;
struct kq_tobj3d;
struct kq_tscn3d;
struct kq_txarray;

// The list kinds of a face list, in drawing order.
constexpr int kq_scn3d_cardkindtriangle = 0;
constexpr int kq_scn3d_cardkindfan = 1;
constexpr int kq_scn3d_cardkindstrip = 2;
constexpr int kq_scn3d_cardnbkind = 3;

int kq_scn3d_cardkindcount(kq_tgeomfacelist *list, int kind);
kq_tgeomvertex *kq_scn3d_cardkindvertex(kq_tgeomfacelist *list, int kind, int index);
void *kq_scn3d_cardkindpointer(kq_tgeomfacelist *list, int kind);
void kq_scn3d_cardsetkindpointer(kq_tgeomfacelist *list, int kind, void *pointer);

// The render vertices of a list kind in the order the card draws them,
// each handed to emit: separate triangles once; fans as separate triangles
// (centre, previous, current); strips joined into one strip by repeated
// vertices that keep every strip's winding. Returns the number handed.
typedef void (*kq_tscn3dcardemit)(void *user, kq_tgeomvertex *vertex);
int kq_scn3d_cardwalklist(kq_tgeomfacelist *list, int kind, kq_tscn3dcardemit emit, void *user);

// A render vertex as the card takes it: colours truncated to bytes, u and
// v in texture sides.
kq_tdriverglvertex kq_scn3d_cardvertex(kq_tgeomvertex *vertex);

// What a load saw of one mesh's object. The draws follow the object and
// the arrays the sources point into: a scene edited since, whose object
// moved (or, for dynamic meshes, whose arrays moved), is not drawn.
struct kq_tscn3dcardmesh {
    int32_t loaded; // the load made card copies of it
    kq_tobj3d *obj3d;
    const void *points, *faces, *corners;
    int32_t nbpoint, nbface, nbcorner;
};

// One handle: its geometry, the scene, and per mesh what the load saw.
struct kq_tscn3dcardgeom {
    kq_tgeom *geom;
    kq_tscn3d *scene;
    int32_t built;  // the load made the geometry: the unload frees it
    int32_t warned; // the changed scene was reported
    int32_t nbmesh;
    kq_tscn3dcardmesh *meshes;
    kq_tscn3dcardgeom *next;
};

// One list kind of a dynamic face list, the list kind's pointer while it
// is loaded: the vertices as drawn and, per vertex, where the scene keeps
// what changes. Cells of the sources are addresses.
struct kq_tscn3dcardarray {
    kq_txarray *vertices;  // kq_tdriverglvertex
    kq_txarray *positions; // three camera-space floats
    kq_txarray *lights;    // two a vertex: the face's colour, then the corner's light (alpha, red, green, blue)
    kq_txarray *textures;  // the corner's u; its v is 16 bytes on
};

// The records of the loads, one a handle, and the scenes listed for a
// full-screen switch: xarrays of scene addresses made on first use, freed
// once empty.
struct kq_tscn3dcard {
    kq_tscn3dcardgeom *staticgeoms;
    kq_tscn3dcardgeom *dynamicgeoms;
    kq_txarray *staticscenes;
    kq_txarray *dynamicscenes;
};
extern kq_tscn3dcard ptr_tscn3dcard;

kq_tscn3dcardgeom *kq_scn3d_cardfindgeom(kq_tscn3dcardgeom *head, kq_tgeom *geom);
// The record of a new load: a second load of the scene's own geometry
// first lets the copies of the first go (release), then the scene is
// listed. Null without a scene or a geometry: nothing listed.
kq_tscn3dcardgeom *kq_scn3d_cardbeginload(kq_tscn3d *scene, kq_tscn3dcardgeom **head, kq_txarray **scenes,
                                          void (*release)(kq_tscn3dcardgeom *record));
// What the load saw of mesh index: its object and the object's arrays.
void kq_scn3d_cardnotemesh(kq_tscn3dcardgeom *record, int index, kq_tobj3d *obj3d);
// Each face list of the meshes the load copied to release, then the meshes
// are marked not loaded.
void kq_scn3d_cardreleasemeshes(kq_tscn3dcardgeom *record, void (*release)(kq_tgeomfacelist *list));
// The load's meshes whose object takes them: each noted, its face lists
// handed to upload (which gives the vertices the card got), its vertices
// freed when the load built the geometry; the card's memory grows by them.
kq_tgeom *kq_scn3d_cardloadmeshes(kq_tscn3d *scene, kq_tscn3dcardgeom *record,
                                  bool (*takes)(kq_tgeommesh *mesh, kq_tobj3d *obj3d),
                                  int64_t (*upload)(kq_tgeommesh *mesh, kq_tgeomfacelist *list));
// The mesh's object when it is still the one the load saw (with its arrays
// in place when arrays is set); null otherwise, reported once a handle.
kq_tobj3d *kq_scn3d_cardmeshobject(kq_tscn3dcardgeom *record, int index, bool arrays, const char *warning);
// The copies go (release), the record is freed, with the geometry when the
// load built it, and with the screen active a scene without another record
// leaves the list; the video memory estimate is the window's own again.
void kq_scn3d_cardunload(kq_tgeom *handle, kq_tscn3dcardgeom **head, kq_txarray **scenes,
                         void (*release)(kq_tscn3dcardgeom *record));

// A scene's static objects in display lists (driver 2) or buffer objects
// (driver 3), drawn under each object's own transform; the render
// geometry used is the handle. A null scene, or one without geometry,
// gives null and is not listed.
kq_tgeom *kq_scn3d_cardloadstatic(kq_tscn3d *scene);
void kq_scn3d_carddrawstatic(kq_tgeom *handle);
void kq_scn3d_cardunloadstatic(kq_tgeom *handle);
// A scene's dynamic objects in client arrays whose positions, lights and
// texture coordinates are refreshed from the scene every frame.
kq_tgeom *kq_scn3d_cardloaddynamic(kq_tscn3d *scene);
void kq_scn3d_carddrawdynamic(kq_tgeom *handle);
void kq_scn3d_cardunloaddynamic(kq_tgeom *handle);
// The full-screen switch: every listed scene's geometry out of the card
// through the driver's unloads (the lists kept) and its handles cleared;
// once the context is there again, loaded anew with the new handles stored.
void kq_scn3d_cardclose();
void kq_scn3d_cardopen();

// All of it, as the driver's geometry lend.
extern const kq_tdrivergeometrylend kq_scn3d_cardlend;

#endif
