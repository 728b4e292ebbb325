/*
 * Wraps the C geometry functions in a class whose methods mostly forward to the function of the
 * same name. Factories make a record with a C call and hand it to the wrapper, which gives back an
 * object; the constructor registers the object on the record, so a record met later leads back to
 * its object through getparentclass. Where a C function takes or returns a scene, mesh object or
 * material, the methods translate between record and object. Those that need the full scene and
 * mesh object classes are defined at the end, once those headers are included.
 */
#ifndef KQ_GEOM_HPP
#define KQ_GEOM_HPP

// The render geometry as an object: one object per record, holding only
// the record pointer, the record's parent with deleteclass as the callback.
// The mesh, face list and vertex methods read only their arguments.

#include "kq_geom.h"
#include "kq_geom_bind.h"
#include "kq_geombuild.h"
#include "kq_material3d.hpp"
#include "kq_parentclass.hpp"

// Only named here, which is enough for the pointers in the declarations. The full headers come
// after kq_geom because they use it in turn; included here, they would meet a kq_geom that is not
// yet defined.
class kq_obj3d;
class kq_scn3d;

// The object is meant to end with its record: free lets the record's callback release it, whereas
// deleting the object alone leaves the record with a parent pointer to it. A copy shares the
// record, but the record's parent remains the first object.
class kq_geom {
public:
    using record = kq_tgeom;
    static constexpr const char *source = "kq_geom_hpp";

    // An object without a record. No method sets geom later, so the methods that work on the
    // record pass null to the C functions.
    kq_geom() : geom(nullptr) {}
    // This ties both ways: the object holds the record and the record its object. It is explicit
    // so that a kq_tgeom pointer is not silently turned into a temporary object that becomes the
    // record's parent.
    explicit kq_geom(kq_tgeom *record) : geom(record) { kq_geom_setparentclass(record, this, kq_geom::deleteclass); }
    // Neither frees nor detaches the record.
    ~kq_geom() {}

    kq_tgeom *getbaseclass() { return geom; }
    static kq_geom *getparentclass(kq_tgeom *record) { return wrapper::getparentclass(record); }
    // Static and taking a void pointer because it is passed to the C side as a plain callback,
    // where no object type is known.
    static void deleteclass(void *object) { wrapper::deleteclass(object); }
    static int ginstall() { return kq_geom_ginstall(); }

    // ---- factories: null when no record is made ----

    static kq_geom *newgeom(kq_scn3d *scn3d, int mode);
    // The second argument is the one the script header calls filelen, so end here and filelen
    // there are the same value.
    static kq_geom *loadchunck(int file, int end, int offset)
    {
        return wrapper::bind(kq_geom_loadchunck(file, end, offset));
    }
    static kq_geom *load(const char *path) { return wrapper::bind(kq_geom_load(path)); }

    // ---- the record ----

    kq_scn3d *getscn3d();
    int updatescn3d(kq_scn3d *scn3d);
    // Replaces the parent and callback set by the constructor. After that the record no longer
    // leads to this object, so freeing the record does not release it through deleteclass.
    kq_tgeom *setparentclass(void *value, kq_tparentcallback callback)
    {
        return kq_geom_setparentclass(geom, value, callback);
    }
    // When the record goes, its parent callback releases this object.
    int free() { return kq_geom_free(geom); }
    kq_tgeommesh *getindexedmesh(int index) { return kq_geom_getindexedmesh(geom, index); }
    int getnbmesh() { return kq_geom_getnbmesh(geom); }
    int getnbtriangle() { return kq_geom_getnbtriangle(geom); }
    int getnbface() { return kq_geom_getnbface(geom); }
    void freevertex() { kq_geom_freevertex(geom); }
    int getref() { return kq_geom_getref(geom); }
    kq_tgeom *addref() { return kq_geom_addref(geom); }
    int savechunck(int file) { return kq_geom_savechunck(geom, file); }
    int save(const char *path) { return kq_geom_save(geom, path); }

    // ---- meshes, face lists and vertices ----

    kq_obj3d *meshgetobj3d(kq_tgeommesh *mesh);
    kq_material3d *facelistgetmaterial3d(kq_tgeomfacelist *facelist)
    {
        return kq_material3d::getparentclass(kq_geom_facelistgetmaterial3d(facelist));
    }
    void *vertexgetnormalpointer(kq_tgeommesh *mesh, kq_tgeomvertex *vertex)
    {
        return kq_geom_vertexgetnormalpointer(mesh, vertex);
    }
    void *vertexgetcoordmappointer(kq_tgeommesh *mesh, kq_tgeomvertex *vertex)
    {
        return kq_geom_vertexgetcoordmappointer(mesh, vertex);
    }
    void *vertexgetcolorpointer(kq_tgeommesh *mesh, kq_tgeomvertex *vertex)
    {
        return kq_geom_vertexgetcolorpointer(mesh, vertex);
    }
    void *vertexgetfacecolorpointer(kq_tgeommesh *mesh, kq_tgeomvertex *vertex)
    {
        return kq_geom_vertexgetfacecolorpointer(mesh, vertex);
    }
    void *vertexgetpospointer(kq_tgeommesh *mesh, kq_tgeomvertex *vertex)
    {
        return kq_geom_vertexgetpospointer(mesh, vertex);
    }
    // Needs the mesh as well as the vertex, unlike the position, colour and coordmap reads below,
    // which take the vertex alone.
    void vertexgetnormal(kq_tgeommesh *mesh, kq_tgeomvertex *vertex, float *x, float *y, float *z)
    {
        kq_geom_vertexgetnormal(mesh, vertex, x, y, z);
    }
    void vertexgetcoordmap(kq_tgeomvertex *vertex, float *u, float *v) { kq_geom_vertexgetcoordmap(vertex, u, v); }
    void vertexgetcolor(kq_tgeomvertex *vertex, float *alpha, float *red, float *green, float *blue)
    {
        kq_geom_vertexgetcolor(vertex, alpha, red, green, blue);
    }
    void vertexgetpos(kq_tgeomvertex *vertex, float *x, float *y, float *z) { kq_geom_vertexgetpos(vertex, x, y, z); }
    int vertexgetchannel(kq_tgeomvertex *vertex) { return kq_geom_vertexgetchannel(vertex); }
    int vertexgetpointindex(kq_tgeomvertex *vertex) { return kq_geom_vertexgetpointindex(vertex); }
    int vertexgetpointfaceindex(kq_tgeomvertex *vertex) { return kq_geom_vertexgetpointfaceindex(vertex); }
    int vertexgetfaceindex(kq_tgeomvertex *vertex) { return kq_geom_vertexgetfaceindex(vertex); }
    int vertexgetflag(kq_tgeomvertex *vertex) { return kq_geom_vertexgetflag(vertex); }
    void facelistshader(kq_tgeomfacelist *facelist) { kq_geom_facelistshader(facelist); }
    // Like the other face list setters, it passes on the face list pointer the C function returns;
    // the script rows of these setters give 0 instead.
    kq_tgeomfacelist *facelistsetstrippointer(kq_tgeomfacelist *facelist, void *pointer)
    {
        return kq_geom_facelistsetstrippointer(facelist, pointer);
    }
    void *facelistgetstrippointer(kq_tgeomfacelist *facelist) { return kq_geom_facelistgetstrippointer(facelist); }
    kq_tgeomfacelist *facelistsetfanpointer(kq_tgeomfacelist *facelist, void *pointer)
    {
        return kq_geom_facelistsetfanpointer(facelist, pointer);
    }
    void *facelistgetfanpointer(kq_tgeomfacelist *facelist) { return kq_geom_facelistgetfanpointer(facelist); }
    kq_tgeomfacelist *facelistsettrianglepointer(kq_tgeomfacelist *facelist, void *pointer)
    {
        return kq_geom_facelistsettrianglepointer(facelist, pointer);
    }
    void *facelistgettrianglepointer(kq_tgeomfacelist *facelist)
    {
        return kq_geom_facelistgettrianglepointer(facelist);
    }
    kq_tgeomfacelist *facelistsetstripid(kq_tgeomfacelist *facelist, int id)
    {
        return kq_geom_facelistsetstripid(facelist, id);
    }
    int facelistgetstripid(kq_tgeomfacelist *facelist) { return kq_geom_facelistgetstripid(facelist); }
    kq_tgeomfacelist *facelistsetfanid(kq_tgeomfacelist *facelist, int id)
    {
        return kq_geom_facelistsetfanid(facelist, id);
    }
    int facelistgetfanid(kq_tgeomfacelist *facelist) { return kq_geom_facelistgetfanid(facelist); }
    kq_tgeomfacelist *facelistsettriangleid(kq_tgeomfacelist *facelist, int id)
    {
        return kq_geom_facelistsettriangleid(facelist, id);
    }
    int facelistgettriangleid(kq_tgeomfacelist *facelist) { return kq_geom_facelistgettriangleid(facelist); }
    int facelistgetstripprimitivecount(kq_tgeomfacelist *facelist, int index)
    {
        return kq_geom_facelistgetstripprimitivecount(facelist, index);
    }
    int facelistgetfanprimitivecount(kq_tgeomfacelist *facelist, int index)
    {
        return kq_geom_facelistgetfanprimitivecount(facelist, index);
    }
    int facelistgettriangleprimitivecount(kq_tgeomfacelist *facelist, int index)
    {
        return kq_geom_facelistgettriangleprimitivecount(facelist, index);
    }
    kq_tgeomvertex *facelistgetindexedstrip(kq_tgeomfacelist *facelist, int index)
    {
        return kq_geom_facelistgetindexedstrip(facelist, index);
    }
    int facelistgetnbstrip(kq_tgeomfacelist *facelist) { return kq_geom_facelistgetnbstrip(facelist); }
    kq_tgeomvertex *facelistgetindexedfan(kq_tgeomfacelist *facelist, int index)
    {
        return kq_geom_facelistgetindexedfan(facelist, index);
    }
    int facelistgetnbfan(kq_tgeomfacelist *facelist) { return kq_geom_facelistgetnbfan(facelist); }
    kq_tgeomvertex *facelistgetindexedtriangle(kq_tgeomfacelist *facelist, int index)
    {
        return kq_geom_facelistgetindexedtriangle(facelist, index);
    }
    int facelistgetnbtriangle(kq_tgeomfacelist *facelist) { return kq_geom_facelistgetnbtriangle(facelist); }
    int facelistgetnummaterial3d(kq_tgeomfacelist *facelist) { return kq_geom_facelistgetnummaterial3d(facelist); }
    int facelistgetrender(kq_tgeomfacelist *facelist) { return kq_geom_facelistgetrender(facelist); }
    kq_tgeomfacelist *getnextfacelist(kq_tgeomfacelist *facelist) { return kq_geom_getnextfacelist(facelist); }
    kq_tgeomfacelist *meshgetindexedfacelist(kq_tgeommesh *mesh, int index)
    {
        return kq_geom_meshgetindexedfacelist(mesh, index);
    }
    int meshgetnbfacelist(kq_tgeommesh *mesh) { return kq_geom_meshgetnbfacelist(mesh); }
    int meshgetnbtriangle(kq_tgeommesh *mesh) { return kq_geom_meshgetnbtriangle(mesh); }
    int meshgetnbface(kq_tgeommesh *mesh) { return kq_geom_meshgetnbface(mesh); }
    int meshgetnumobj3d(kq_tgeommesh *mesh) { return kq_geom_meshgetnumobj3d(mesh); }
    void meshfreevertex(kq_tgeommesh *mesh) { kq_geom_meshfreevertex(mesh); }

private:
    using wrapper = kq_parentwrapper<kq_geom>;
    // Set in the constructors only. free does not clear it, and the object may itself be gone by
    // then, so nothing is to be called on the object after free.
    kq_tgeom *geom;
};

// After the class: the headers of the scenes and the mesh objects use this
// one.
#include "kq_obj3d.hpp"
#include "kq_scn3d.hpp"

// base takes the scene's record out of its object for the C call, and bind gives the new record
// its object. inline is needed because the definition sits in a header that several source files
// may include.
inline kq_geom *kq_geom::newgeom(kq_scn3d *scn3d, int mode)
{
    return wrapper::bind(kq_geom_new(kq_parentwrapper<kq_scn3d>::base(scn3d), mode));
}

// Calling the static getparentclass needs the complete kq_scn3d, which is why the body stands here
// and not in the class.
inline kq_scn3d *kq_geom::getscn3d()
{
    return kq_scn3d::getparentclass(kq_geom_getscn3d(geom));
}

// Both sides go in as records, this object's own and the one behind the scene object; the int of
// the C function comes back unchanged.
inline int kq_geom::updatescn3d(kq_scn3d *scn3d)
{
    return kq_geom_updatescn3d(geom, kq_parentwrapper<kq_scn3d>::base(scn3d));
}

// Depends on the mesh alone, not on this object's record, and needs the complete kq_obj3d for its
// getparentclass.
inline kq_obj3d *kq_geom::meshgetobj3d(kq_tgeommesh *mesh)
{
    return kq_obj3d::getparentclass(kq_geom_meshgetobj3d(mesh));
}

#endif
