#ifndef KQ_GEOM_H
#define KQ_GEOM_H

// Render geometry: a render-ready copy of a scene's static and dynamic
// objects that the hardware back end uploads. One mesh per object, face
// lists of one shader type and material per channel-pass run, three vertex
// lists per face list (separate triangles, fans, strips). The records keep
// indexes as the truth; scene, object and material pointers are filled by
// kq_geom_updatescn3d (sources/scene3d/kq_geombuild.h, which also builds
// the geometry), driver ids and pointers are only stored. Main thread only.

#include <cstdint>

#include "kq_parentclass.h"

struct kq_txarray;
struct kq_tscn3d;
struct kq_tobj3d;
struct kq_tmaterial3d;

// One vertex of a primitive, in object space; 14 values when stored.
struct kq_tgeomvertex {
    int32_t flag;           // 0 starts a primitive, 1 continues it
    int32_t faceindex;      // the object's face
    int32_t pointfaceindex; // the corner within the face
    int32_t pointindex;     // the object's point of that corner
    int32_t channel;        // 0 .. 3
    float x, y, z;
    float alpha, red, green, blue; // 0 .. 255
    float u, v;                    // texels
};

// Faces of one channel-pass run sharing shader type and material. A vertex
// list left empty is released (null) and reads as empty.
struct kq_tgeomfacelist {
    int32_t render;      // shader type, 1 (wire) under the wireframe flag
    int32_t nummaterial3d;
    kq_tmaterial3d *material3d; // null until updatescn3d
    kq_txarray *triangle;
    kq_txarray *fan;
    kq_txarray *strip;
    int32_t triangleid, fanid, stripid; // the driver's
    void *trianglepointer, *fanpointer, *strippointer; // the driver's
    kq_txarray *owner; // the mesh's face lists: where getnextfacelist stops
};

struct kq_tgeommesh {
    int32_t numobj3d;
    kq_tobj3d *obj3d; // null until updatescn3d
    int32_t nbface;   // modes 3 and 4: the primitives of the mesh
    int32_t nbtriangle;
    kq_txarray *facelist; // contiguous kq_tgeomfacelist cells; null when none
};

// The parent pair and the count first, as every shared record has them.
struct kq_tgeom {
    void *parentvalue;
    kq_tparentcallback parentcallback;
    int32_t ref;
    kq_tscn3d *scn3d; // built from or last re-pointed to; null after loading
    kq_txarray *mesh; // kq_tgeommesh cells; null when none
};

// Build modes of kq_geom_new.
constexpr int kq_geom_modenone = 0;
constexpr int kq_geom_modetriangle = 1;
constexpr int kq_geom_modefan = 2;
constexpr int kq_geom_modestrip = 3;
constexpr int kq_geom_modefanstrip = 4;

// Bytes of one stored vertex (14 values of 4 bytes).
constexpr int kq_geom_storedvertex = 56;

// A zeroed record with no meshes, reference count 0.
kq_tgeom *kq_geom_create();
// The count left; below 0 every list and the record go and the parent
// callback runs once, without touching driver handles (the scene's
// uninstall unloads those first).
int kq_geom_free(kq_tgeom *geom);
// The three vertex lists of every face list released (read as empty).
void kq_geom_freevertex(kq_tgeom *geom);
void kq_geom_meshfreevertex(kq_tgeommesh *mesh);
// Selects the driver shader of the list, double-sided off.
void kq_geom_facelistshader(kq_tgeomfacelist *facelist);

// Null records give 0, null or zero outputs; setters return the record.
void *kq_geom_getparentclass(kq_tgeom *geom);
kq_tgeom *kq_geom_setparentclass(kq_tgeom *geom, void *value, kq_tparentcallback callback);
kq_tgeom *kq_geom_addref(kq_tgeom *geom);
int kq_geom_getref(kq_tgeom *geom);
kq_tscn3d *kq_geom_getscn3d(kq_tgeom *geom);
int kq_geom_getnbface(kq_tgeom *geom);
int kq_geom_getnbtriangle(kq_tgeom *geom);
int kq_geom_getnbmesh(kq_tgeom *geom);
kq_tgeommesh *kq_geom_getindexedmesh(kq_tgeom *geom, int index);

int kq_geom_meshgetnumobj3d(kq_tgeommesh *mesh);
kq_tobj3d *kq_geom_meshgetobj3d(kq_tgeommesh *mesh);
int kq_geom_meshgetnbface(kq_tgeommesh *mesh);
int kq_geom_meshgetnbtriangle(kq_tgeommesh *mesh);
int kq_geom_meshgetnbfacelist(kq_tgeommesh *mesh);
kq_tgeomfacelist *kq_geom_meshgetindexedfacelist(kq_tgeommesh *mesh, int index);

// The following face list of the same mesh; null past the last one.
kq_tgeomfacelist *kq_geom_getnextfacelist(kq_tgeomfacelist *facelist);
int kq_geom_facelistgetrender(kq_tgeomfacelist *facelist);
int kq_geom_facelistgetnummaterial3d(kq_tgeomfacelist *facelist);
kq_tmaterial3d *kq_geom_facelistgetmaterial3d(kq_tgeomfacelist *facelist);
int kq_geom_facelistgetnbtriangle(kq_tgeomfacelist *facelist);
int kq_geom_facelistgetnbfan(kq_tgeomfacelist *facelist);
int kq_geom_facelistgetnbstrip(kq_tgeomfacelist *facelist);
kq_tgeomvertex *kq_geom_facelistgetindexedtriangle(kq_tgeomfacelist *facelist, int index);
kq_tgeomvertex *kq_geom_facelistgetindexedfan(kq_tgeomfacelist *facelist, int index);
kq_tgeomvertex *kq_geom_facelistgetindexedstrip(kq_tgeomfacelist *facelist, int index);
// Vertices of the primitive starting at vertex index (up to the next flag
// 0 or the end); 0 for a missing or continuing vertex.
int kq_geom_facelistgettriangleprimitivecount(kq_tgeomfacelist *facelist, int index);
int kq_geom_facelistgetfanprimitivecount(kq_tgeomfacelist *facelist, int index);
int kq_geom_facelistgetstripprimitivecount(kq_tgeomfacelist *facelist, int index);
int kq_geom_facelistgettriangleid(kq_tgeomfacelist *facelist);
kq_tgeomfacelist *kq_geom_facelistsettriangleid(kq_tgeomfacelist *facelist, int id);
int kq_geom_facelistgetfanid(kq_tgeomfacelist *facelist);
kq_tgeomfacelist *kq_geom_facelistsetfanid(kq_tgeomfacelist *facelist, int id);
int kq_geom_facelistgetstripid(kq_tgeomfacelist *facelist);
kq_tgeomfacelist *kq_geom_facelistsetstripid(kq_tgeomfacelist *facelist, int id);
void *kq_geom_facelistgettrianglepointer(kq_tgeomfacelist *facelist);
kq_tgeomfacelist *kq_geom_facelistsettrianglepointer(kq_tgeomfacelist *facelist, void *pointer);
void *kq_geom_facelistgetfanpointer(kq_tgeomfacelist *facelist);
kq_tgeomfacelist *kq_geom_facelistsetfanpointer(kq_tgeomfacelist *facelist, void *pointer);
void *kq_geom_facelistgetstrippointer(kq_tgeomfacelist *facelist);
kq_tgeomfacelist *kq_geom_facelistsetstrippointer(kq_tgeomfacelist *facelist, void *pointer);

int kq_geom_vertexgetflag(kq_tgeomvertex *vertex);
int kq_geom_vertexgetfaceindex(kq_tgeomvertex *vertex);
int kq_geom_vertexgetpointfaceindex(kq_tgeomvertex *vertex);
int kq_geom_vertexgetpointindex(kq_tgeomvertex *vertex);
int kq_geom_vertexgetchannel(kq_tgeomvertex *vertex);
void kq_geom_vertexgetpos(kq_tgeomvertex *vertex, float *x, float *y, float *z);
void kq_geom_vertexgetcolor(kq_tgeomvertex *vertex, float *alpha, float *red, float *green, float *blue);
void kq_geom_vertexgetcoordmap(kq_tgeomvertex *vertex, float *u, float *v);

// ---- GEOM chunk ----

// Writer versions: below this one the reader has no layout.
constexpr int kq_geom_versionfirst = 8529;

// VERS, PACK and MESH (a STRM of the big-endian geometry stream); a null
// geometry writes the header only. The chunk's length, header included.
int kq_geom_savechunck(kq_tgeom *geom, int file);
// The first GEOM chunk inside the open chunk from offset on; counts bounded
// by the bytes left. Scene, object, material and driver pointers are null
// until kq_geom_updatescn3d.
kq_tgeom *kq_geom_loadchunck(int file, int end, int offset);
// -1 and nothing written for null; 0 when saved, -1 when the old file was
// kept.
int kq_geom_save(kq_tgeom *geom, const char *path);
// Null when the file is missing or empty.
kq_tgeom *kq_geom_load(const char *path);

#endif
