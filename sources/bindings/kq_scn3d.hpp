/*
 * Wraps a scene record in an object that holds nothing but the record pointer. Instance methods
 * pass that pointer first to the kq_scn3d_ function of the same name. Where a method takes another
 * object, kq_parentwrapper's base turns it into its record; where one returns another object, that
 * class's getparentclass turns the record back. Factories build new objects through bind, and the
 * record's parent link ties the object's life to the record, so objects are released with free()
 * and not with delete. Calls on the geometry and mesh classes are defined after the class, once
 * those types are complete.
 */
#ifndef KQ_SCN3D_HPP
#define KQ_SCN3D_HPP

// The scene as an object: one object per record, holding only the record
// pointer, the record's parent with deleteclass as the callback, so the
// scene's last release frees the object; the objects of its materials and
// mesh objects go with their cells.

#include "kq_bitmap.hpp"
#include "kq_material3d.hpp"
#include "kq_octree.hpp"
#include "kq_parentclass.hpp"
#include "kq_scn3d.h"
#include "kq_scn3d_bind.h"
#include "kq_stream.hpp"

// Only declared here, which is enough for pointers in signatures. Their headers use this one, so
// including them at the top could bring them in before kq_scn3d is defined.
class kq_geom;
class kq_obj3d;

class kq_scn3d {
public:
    using record = kq_tscn3d;
    static constexpr const char *source = "kq_scn3d_hpp";

    // An object made this way has no record and is nobody's parent; its methods would pass null
    // on.
    kq_scn3d() : scn3d(nullptr) {}
    // The record keeps the address of this object and deleteclass frees it at the end, so the
    // object must come from new and must not live on the stack. A plain C++ copy would share the
    // record without being its parent; copy() makes a new record with its own object.
    explicit kq_scn3d(kq_tscn3d *record) : scn3d(record)
    {
        kq_scn3d_setparentclass(record, this, kq_scn3d::deleteclass);
    }
    // Neither frees nor detaches the record.
    ~kq_scn3d() {}

    // Gives the record for use with the C functions directly. No reference is added, so the
    // pointer is good only as long as the scene is.
    kq_tscn3d *getbaseclass() { return scn3d; }
    // The private alias wrapper is declared at the end of the class but can be used here, because
    // member bodies are compiled as if the class were complete.
    static kq_scn3d *getparentclass(kq_tscn3d *record) { return wrapper::getparentclass(record); }
    // Static and untyped so that it can serve as the record's callback. Calling it by hand would
    // leave the record pointing at a freed object.
    static void deleteclass(void *object) { wrapper::deleteclass(object); }
    static int ginstall() { return kq_scn3d_ginstall(); }

    // ---- factories: null when no record is made ----

    static kq_scn3d *newscn3d() { return wrapper::bind(kq_scn3d_new()); }
    // Copies the record, not this object: the result is a separate object bound to the new record,
    // with its own release.
    kq_scn3d *copy() { return wrapper::bind(kq_scn3d_copy(scn3d)); }
    static kq_scn3d *loadchunck(int file, int end, int offset)
    {
        return wrapper::bind(kq_scn3d_loadchunck(file, end, offset));
    }
    static kq_scn3d *load(const char *path) { return wrapper::bind(kq_scn3d_load(path)); }

    // ---- with other objects (their records in their place) ----

    void setgeom(kq_geom *geom);
    // Defined after the class, like the other methods here that use kq_geom or kq_obj3d, since the
    // conversion needs those classes complete.
    kq_geom *getgeom();
    int getobj3dindex(kq_obj3d *obj3d);
    kq_obj3d *getindexedobj3d(int index);
    kq_obj3d *getnamedobj3d(const char *name);
    int getmaterial3dindex(kq_material3d *material)
    {
        // The search compares records, so the object is first turned into the one it wraps.
        return kq_scn3d_getmaterial3dindex(scn3d, kq_parentwrapper<kq_material3d>::base(material));
    }
    kq_material3d *getindexedmaterial3d(int index)
    {
        // The object belongs to the material, which belongs to the scene: don't delete it, and
        // drop the pointer once the material is gone.
        return kq_material3d::getparentclass(kq_scn3d_getindexedmaterial3d(scn3d, index));
    }
    kq_material3d *getnamedmaterial3d(const char *name)
    {
        return kq_material3d::getparentclass(kq_scn3d_getnamedmaterial3d(scn3d, name));
    }
    // The scene takes the bitmap, and its object with it.
    int insertmaterial3d(kq_bitmap *bitmap, int compression)
    {
        return kq_scn3d_insertmaterial3d(scn3d, kq_parentwrapper<kq_bitmap>::base(bitmap), compression);
    }
    // The index comes after the bitmap here, while insertanim and insertcameraanim take it first.
    void replacematerial3d(kq_bitmap *bitmap, int index)
    {
        kq_scn3d_replacematerial3d(scn3d, kq_parentwrapper<kq_bitmap>::base(bitmap), index);
    }
    // The second integer is not used.
    void insertobj3dface(int index, int, kq_stream *stream)
    {
        kq_scn3d_insertobj3dface(scn3d, index, kq_parentwrapper<kq_stream>::base(stream));
    }
    // First of three steps for adding a face from single points. The stream returned here is the
    // one to pass to insertobj3dsimplepoint for the points and then to insertobj3dsimpleface. For
    // a triangle that means nbpoint 3, three points and one closing call.
    kq_stream *startinsertobj3dsimpleface(int nbpoint)
    {
        return kq_stream::getparentclass(kq_scn3d_startinsertobj3dsimpleface(scn3d, nbpoint));
    }
    void insertobj3dsimplepoint(kq_stream *stream, float x, float y, float z, int a, int r, int g, int b, float u,
                                float v)
    {
        kq_scn3d_insertobj3dsimplepoint(scn3d, kq_parentwrapper<kq_stream>::base(stream), x, y, z, a, r, g, b, u, v);
    }
    // Ten plain integers follow the stream, so the compiler can't notice two of them swapped. Keep
    // the order index, effect channel, smoothing group, material, then a, r, g, b, shader and
    // doubleside.
    void insertobj3dsimpleface(kq_stream *stream, int index, int effectchannel, int smoothinggroup, int material, int a,
                               int r, int g, int b, int shader, int doubleside)
    {
        kq_scn3d_insertobj3dsimpleface(scn3d, kq_parentwrapper<kq_stream>::base(stream), index, effectchannel,
                                       smoothinggroup, material, a, r, g, b, shader, doubleside);
    }
    // The animation comes in as a whole scene object, of which only the record is passed on. This
    // wrapper does not free it.
    void insertcameraanim(int index, kq_scn3d *anim) { kq_scn3d_insertcameraanim(scn3d, index, wrapper::base(anim)); }
    void insertanim(int index, kq_scn3d *anim) { kq_scn3d_insertanim(scn3d, index, wrapper::base(anim)); }
    void mergescn3d(kq_scn3d *other) { kq_scn3d_mergescn3d(scn3d, wrapper::base(other)); }
    // Unlike addomni, this takes an octree, a camera position and a matrix ahead of the light
    // itself. The light's values keep the same order in both: colour as integers, position, then
    // radius.
    void addomnistatic(kq_octree *octree, float camerax, float cameray, float cameraz, kq_tmatrix *matrix, int r, int g,
                       int b, float x, float y, float z, float radius)
    {
        kq_scn3d_addomnistatic(scn3d, kq_parentwrapper<kq_octree>::base(octree), camerax, cameray, cameraz, matrix, r,
                               g, b, x, y, z, radius);
    }
    void addambientstatic(kq_octree *octree, float camerax, float cameray, float cameraz, kq_tmatrix *matrix, int r,
                          int g, int b, float x, float y, float z, float radius)
    {
        kq_scn3d_addambientstatic(scn3d, kq_parentwrapper<kq_octree>::base(octree), camerax, cameray, cameraz, matrix,
                                  r, g, b, x, y, z, radius);
    }

    // ---- the record ----

    void setparentclass(void *value, kq_tdeleteparentclass callback)
    {
        // Replaces the link the constructor made. Afterwards the record's last release calls the
        // given callback with the given value, so this object is no longer freed with the scene
        // unless it is passed again with deleteclass.
        kq_scn3d_setparentclass(scn3d, value, callback);
    }
    // The sphere goes in by value and the answers come back through eight pointers: the resulting
    // position, the mesh object and face indices, and the normal. The indices are int32_t, so the
    // variables behind them must have exactly that width.
    int testcol3dspheredst(int id, float x, float y, float z, float radius, float *resultx, float *resulty,
                           float *resultz, int32_t *obj3dindex, int32_t *faceindex, float *normx, float *normy,
                           float *normz)
    {
        return kq_scn3d_testcol3dspheredst(scn3d, id, x, y, z, radius, resultx, resulty, resultz, obj3dindex, faceindex,
                                           normx, normy, normz);
    }
    // Has the same parameter list as testcol3dspheredst, so calling the wrong one of the two
    // compiles without complaint.
    int testcol3dspheresrc(int id, float x, float y, float z, float radius, float *resultx, float *resulty,
                           float *resultz, int32_t *obj3dindex, int32_t *faceindex, float *normx, float *normy,
                           float *normz)
    {
        return kq_scn3d_testcol3dspheresrc(scn3d, id, x, y, z, radius, resultx, resulty, resultz, obj3dindex, faceindex,
                                           normx, normy, normz);
    }
    // Where the sphere tests have result pointers, this has the end point by non-const pointer.
    // The call can therefore change the end point in place; keep a copy if the original is needed
    // afterwards.
    int testcol3dcylinderdst(int id, float x, float y, float z, float radius, float *endx, float *endy, float *endz,
                             int32_t *obj3dindex, int32_t *faceindex, float *normx, float *normy, float *normz)
    {
        return kq_scn3d_testcol3dcylinderdst(scn3d, id, x, y, z, radius, endx, endy, endz, obj3dindex, faceindex, normx,
                                             normy, normz);
    }
    int testcol3dcylindersrc(int id, float x, float y, float z, float radius, float *endx, float *endy, float *endz,
                             int32_t *obj3dindex, int32_t *faceindex, float *normx, float *normy, float *normz)
    {
        return kq_scn3d_testcol3dcylindersrc(scn3d, id, x, y, z, radius, endx, endy, endz, obj3dindex, faceindex, normx,
                                             normy, normz);
    }
    void printstatus() { kq_scn3d_printstatus(scn3d); }
    // The handle is an untyped pointer that this object neither keeps nor frees, since its
    // destructor does nothing.
    void setdynamicgeomhandle(void *handle) { kq_scn3d_setdynamicgeomhandle(scn3d, handle); }
    void *getdynamicgeomhandle() { return kq_scn3d_getdynamicgeomhandle(scn3d); }
    void setstaticgeomhandle(void *handle) { kq_scn3d_setstaticgeomhandle(scn3d, handle); }
    void *getstaticgeomhandle() { return kq_scn3d_getstaticgeomhandle(scn3d); }
    void setcamera(float x, float y, float z, int ax, int ay, int az)
    {
        kq_scn3d_setcamera(scn3d, x, y, z, ax, ay, az);
    }
    // Gives back only the position, although setcamera also takes three angles.
    void getcamera(float *x, float *y, float *z) { kq_scn3d_getcamera(scn3d, x, y, z); }
    void setmorphcount(int n) { kq_scn3d_setmorphcount(scn3d, n); }
    int getmorphcount() { return kq_scn3d_getmorphcount(scn3d); }
    void setquaterncount(int n) { kq_scn3d_setquaterncount(scn3d, n); }
    int getquaterncount() { return kq_scn3d_getquaterncount(scn3d); }
    void setcameracount(int n) { kq_scn3d_setcameracount(scn3d, n); }
    int getcameracount() { return kq_scn3d_getcameracount(scn3d); }
    // The count is unsigned, so a negative argument wraps: -1 arrives as 4294967295.
    void addcount(uint32_t count) { kq_scn3d_addcount(scn3d, count); }
    void setcount(uint32_t count) { kq_scn3d_setcount(scn3d, count); }
    uint32_t getcount() { return kq_scn3d_getcount(scn3d); }
    int getnbmaxanim() { return kq_scn3d_getnbmaxanim(scn3d); }
    void setmorphspeed(uint32_t speed) { kq_scn3d_setmorphspeed(scn3d, speed); }
    uint32_t getmorphspeed() { return kq_scn3d_getmorphspeed(scn3d); }
    void setquaternspeed(uint32_t speed) { kq_scn3d_setquaternspeed(scn3d, speed); }
    uint32_t getquaternspeed() { return kq_scn3d_getquaternspeed(scn3d); }
    void setcameraspeed(uint32_t speed) { kq_scn3d_setcameraspeed(scn3d, speed); }
    uint32_t getcameraspeed() { return kq_scn3d_getcameraspeed(scn3d); }
    kq_tmatrix *getmatrix2() { return kq_scn3d_getmatrix2(scn3d); }
    kq_tmatrix *getmatrix1() { return kq_scn3d_getmatrix1(scn3d); }
    void setflag(uint32_t flags) { kq_scn3d_setflag(scn3d, flags); }
    uint32_t getflag() { return kq_scn3d_getflag(scn3d); }
    void setname(const char *name) { kq_scn3d_setname(scn3d, name); }
    char *getname() { return kq_scn3d_getname(scn3d); }
    void createsphere(const char *name, float posx, float posy, float posz, float radius, int nbsegment, int mat,
                      int render, int alpha, int red, int green, int blue)
    {
        kq_scn3d_createsphere(scn3d, name, posx, posy, posz, radius, nbsegment, mat, render, alpha, red, green, blue);
    }
    void createbox(const char *name, float posx, float posy, float posz, float sizex, float sizey, float sizez, int mat,
                   int render, int alpha, int red, int green, int blue)
    {
        kq_scn3d_createbox(scn3d, name, posx, posy, posz, sizex, sizey, sizez, mat, render, alpha, red, green, blue);
    }
    // The limits go in pairs per axis, not as two corners: for a scene reaching from -1 to 2 along
    // x, the first two pointers receive -1 and 2. All six have the same type, so a wrong order
    // compiles.
    void calculatebox(float *minx, float *maxx, float *miny, float *maxy, float *minz, float *maxz)
    {
        kq_scn3d_calculatebox(scn3d, minx, maxx, miny, maxy, minz, maxz);
    }
    void calculatesphere(float *x, float *y, float *z, float *radius)
    {
        kq_scn3d_calculatesphere(scn3d, x, y, z, radius);
    }
    // The mesh object's wrapper goes with its cell, so a pointer got earlier from getindexedobj3d
    // or getnamedobj3d for this index must not be used afterwards.
    void deleteobj3d(int index) { kq_scn3d_deleteobj3d(scn3d, index); }
    void insertobj3d(const char *name, float x, float y, float z) { kq_scn3d_insertobj3d(scn3d, name, x, y, z); }
    int getnbmaterial3d() { return kq_scn3d_getnbmaterial3d(scn3d); }
    void purgematerial3d() { kq_scn3d_purgematerial3d(scn3d); }
    void deletematerial3d(int index, int replacement) { kq_scn3d_deletematerial3d(scn3d, index, replacement); }
    void freecameraanim() { kq_scn3d_freecameraanim(scn3d); }
    void deletecameraanim(int index, int nb) { kq_scn3d_deletecameraanim(scn3d, index, nb); }
    // Writes six values: the position as floats and the angles as ints. insertcameraanimangle
    // takes the same six by value in the same order, so a key can be read and inserted again.
    void getcameraanimangle(int index, float *x, float *y, float *z, int *ax, int *ay, int *az)
    {
        kq_scn3d_getcameraanimangle(scn3d, index, x, y, z, ax, ay, az);
    }
    kq_tquatern *insertcameraanimangle(int index, float x, float y, float z, int ax, int ay, int az)
    {
        return kq_scn3d_insertcameraanimangle(scn3d, index, x, y, z, ax, ay, az);
    }
    // The length travels apart from the array, so nb must not exceed the number of keys that the
    // pointer leads to.
    void insertcameraanimarray(int index, int nb, const kq_tquatern *keys)
    {
        kq_scn3d_insertcameraanimarray(scn3d, index, nb, keys);
    }
    int getnbcameraanim() { return kq_scn3d_getnbcameraanim(scn3d); }
    void freeanim() { kq_scn3d_freeanim(scn3d); }
    void deleteanim(int index, int nb) { kq_scn3d_deleteanim(scn3d, index, nb); }
    void optimizeobj3dface(int index, int nbface, float sizemin)
    {
        kq_scn3d_optimizeobj3dface(scn3d, index, nbface, sizemin);
    }
    void optimizeface(int nbface, float sizemin) { kq_scn3d_optimizeface(scn3d, nbface, sizemin); }
    void scale(float sx, float sy, float sz) { kq_scn3d_scale(scn3d, sx, sy, sz); }
    int iswelded() { return kq_scn3d_iswelded(scn3d); }
    void weld() { kq_scn3d_weld(scn3d); }
    void snap() { kq_scn3d_snap(scn3d); }
    int optimizeanim() { return kq_scn3d_optimizeanim(scn3d); }
    int exportanim(const char *path) { return kq_scn3d_exportanim(scn3d, path); }
    void updatenbmaxanim() { kq_scn3d_updatenbmaxanim(scn3d); }
    void smoothlight() { kq_scn3d_smoothlight(scn3d); }
    void lighttesselate(int size) { kq_scn3d_lighttesselate(scn3d, size); }
    void addlightmap() { kq_scn3d_addlightmap(scn3d); }
    void addradiosity(int passes, float sizefactor, float intensity, int raytrace)
    {
        kq_scn3d_addradiosity(scn3d, passes, sizefactor, intensity, raytrace);
    }
    void addomniraytrace(int r, int g, int b, float x, float y, float z, float radius)
    {
        kq_scn3d_addomniraytrace(scn3d, r, g, b, x, y, z, radius);
    }
    void addparallelomnidst(float refx, float refy, float refz, int r, int g, int b, float x, float y, float z,
                            float radius)
    {
        kq_scn3d_addparallelomnidst(scn3d, refx, refy, refz, r, g, b, x, y, z, radius);
    }
    void addomnidst(int r, int g, int b, float x, float y, float z, float radius)
    {
        kq_scn3d_addomnidst(scn3d, r, g, b, x, y, z, radius);
    }
    void addomni(int r, int g, int b, float x, float y, float z, float radius)
    {
        kq_scn3d_addomni(scn3d, r, g, b, x, y, z, radius);
    }
    // Takes integers, whereas mulambient takes floats. A fraction passed here is cut off by the
    // conversion, so 0.5 arrives as 0.
    void mulambientdst(int r, int g, int b) { kq_scn3d_mulambientdst(scn3d, r, g, b); }
    void mulambient(float r, float g, float b) { kq_scn3d_mulambient(scn3d, r, g, b); }
    void addambientdst(int r, int g, int b) { kq_scn3d_addambientdst(scn3d, r, g, b); }
    void addambient(int r, int g, int b) { kq_scn3d_addambient(scn3d, r, g, b); }
    void clearlight() { kq_scn3d_clearlight(scn3d); }
    void setenvlightcolor(float r, float g, float b) { kq_scn3d_setenvlightcolor(scn3d, r, g, b); }
    void getenvlightcolor(float *r, float *g, float *b) { kq_scn3d_getenvlightcolor(scn3d, r, g, b); }
    void spheremap() { kq_scn3d_spheremap(scn3d); }
    void cubemap() { kq_scn3d_cubemap(scn3d); }
    void facemap() { kq_scn3d_facemap(scn3d); }
    void explodeobj3d(int index, float radius, int optimize) { kq_scn3d_explodeobj3d(scn3d, index, radius, optimize); }
    void copyobj3d(int index) { kq_scn3d_copyobj3d(scn3d, index); }
    void setcustommatrixtype(int type) { kq_scn3d_setcustommatrixtype(scn3d, type); }
    void unhierarchyquatern() { kq_scn3d_unhierarchyquatern(scn3d); }
    void hierarchyquatern() { kq_scn3d_hierarchyquatern(scn3d); }
    int isanimhierarchised() { return kq_scn3d_isanimhierarchised(scn3d); }
    void forcehierarchyanim(int flag) { kq_scn3d_forcehierarchyanim(scn3d, flag); }
    void hierarchyanim(int status) { kq_scn3d_hierarchyanim(scn3d, status); }
    void unlinkobj3d(int index) { kq_scn3d_unlinkobj3d(scn3d, index); }
    // The child comes first. Both are plain integers, so swapped arguments compile and ask for the
    // opposite link.
    void linkobj3d(int child, int parent) { kq_scn3d_linkobj3d(scn3d, child, parent); }
    int isparentobj3d(int a, int b) { return kq_scn3d_isparentobj3d(scn3d, a, b); }
    // The second argument picks one of the children that getobj3dnbchild counts for the same mesh
    // object.
    int getobj3dchild(int index, int n) { return kq_scn3d_getobj3dchild(scn3d, index, n); }
    int getobj3dnbchild(int index) { return kq_scn3d_getobj3dnbchild(scn3d, index); }
    int getobj3dparent(int index) { return kq_scn3d_getobj3dparent(scn3d, index); }
    int getnbobj3d() { return kq_scn3d_getnbobj3d(scn3d); }
    // Here n picks among the parents that getnbparentobj3d counts, not among all the mesh objects
    // that getnbobj3d counts.
    int getindexedparentobj3d(int n) { return kq_scn3d_getindexedparentobj3d(scn3d, n); }
    int getnbparentobj3d() { return kq_scn3d_getnbparentobj3d(scn3d); }
    void optimize(int sizeratio, int explodesize, int minimumface, int maximumsize, int hideonly)
    {
        kq_scn3d_optimize(scn3d, sizeratio, explodesize, minimumface, maximumsize, hideonly);
    }
    void sortobj3d() { kq_scn3d_sortobj3d(scn3d); }
    int isngonifyed() { return kq_scn3d_isngonifyed(scn3d); }
    void ngonify(int index, int fulloptimization) { kq_scn3d_ngonify(scn3d, index, fulloptimization); }
    void trianglify(int index) { kq_scn3d_trianglify(scn3d, index); }
    void deleteoctree() { kq_scn3d_deleteoctree(scn3d); }
    void insertoctree() { kq_scn3d_insertoctree(scn3d); }
    void cleanupfacematerial() { kq_scn3d_cleanupfacematerial(scn3d); }
    void check() { kq_scn3d_check(scn3d); }
    void rebuildnormal() { kq_scn3d_rebuildnormal(scn3d); }
    void displaytransform() { kq_scn3d_displaytransform(scn3d); }
    // The same frame, blend and mode triple is taken by blend2d and updatematrix. Blend is the
    // only float, so a value put in the place of frame or mode loses its fraction.
    void blend3d(int frame, float blend, int mode) { kq_scn3d_blend3d(scn3d, frame, blend, mode); }
    void transform3d() { kq_scn3d_transform3d(scn3d); }
    void blend2d(int frame, float blend, int mode) { kq_scn3d_blend2d(scn3d, frame, blend, mode); }
    void transform2d() { kq_scn3d_transform2d(scn3d); }
    void updatematrix(int frame, float blend, int mode) { kq_scn3d_updatematrix(scn3d, frame, blend, mode); }
    void display() { kq_scn3d_display(scn3d); }
    int getref() { return kq_scn3d_getref(scn3d); }
    // Returns the record, not this object. An extra reference needs a matching free(): at a count
    // of 0 one free() goes below 0 and ends the scene, while after one addref() it takes two.
    kq_tscn3d *addref() { return kq_scn3d_addref(scn3d); }
    // Below 0 the scene goes, and with it this object and those of its mesh
    // objects and materials; not its geometry's, whose module frees it
    // without the parent callback.
    int free() { return kq_scn3d_free(scn3d); }
    int savechunck(int file) { return kq_scn3d_savechunck(scn3d, file); }
    int save(const char *path) { return kq_scn3d_save(scn3d, path); }
    void uninstall() { kq_scn3d_uninstall(scn3d); }
    void install() { kq_scn3d_install(scn3d); }
    int checkgeom() { return kq_scn3d_checkgeom(scn3d); }

private:
    using wrapper = kq_parentwrapper<kq_scn3d>;
    // The object's only data. Once a free() has ended the scene, this object is gone as well, so
    // not even the pointer may be read.
    kq_tscn3d *scn3d;
};

// After the class: the headers of the geometry and the mesh objects use
// this one.
#include "kq_geom.hpp"
#include "kq_obj3d.hpp"

// The scene takes the geometry, and its object with it.
inline void kq_scn3d::setgeom(kq_geom *geom)
{
    // Defined inline because the header can be included in several sources, where ordinary
    // definitions would clash when linking.
    kq_scn3d_setgeom(scn3d, kq_parentwrapper<kq_geom>::base(geom));
}

inline kq_geom *kq_scn3d::getgeom()
{
    // Asks the geometry class for the object that belongs to the record, so the conversion rules
    // are those of kq_geom and not of this class.
    return kq_geom::getparentclass(kq_scn3d_getgeom(scn3d));
}

inline int kq_scn3d::getobj3dindex(kq_obj3d *obj3d)
{
    // Takes the object and looks up its record, the reverse of getindexedobj3d, which goes from an
    // index to the object.
    return kq_scn3d_getobj3dindex(scn3d, kq_parentwrapper<kq_obj3d>::base(obj3d));
}

inline kq_obj3d *kq_scn3d::getindexedobj3d(int index)
{
    // The object belongs to the mesh object's record in the scene; the caller borrows it and must
    // not delete it.
    return kq_obj3d::getparentclass(kq_scn3d_getindexedobj3d(scn3d, index));
}

inline kq_obj3d *kq_scn3d::getnamedobj3d(const char *name)
{
    // Follows the same path as the lookup by index, with the name search done on the record's
    // side, and the result is borrowed in the same way.
    return kq_obj3d::getparentclass(kq_scn3d_getnamedobj3d(scn3d, name));
}

#endif
