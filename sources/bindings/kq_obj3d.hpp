/*
 * Wraps a mesh record in a small C++ object whose methods pass the stored pointer to the matching
 * kq_obj3d_ operation and hand its result straight back, with no test or cached value in between.
 * Building an object from a record also enters that object as the record's parent, which is how
 * code holding only the record finds the object again. Methods that take another object first swap
 * it for its record through the wrapper template. An object built without a record holds null, and
 * its methods hand that null on to the operations. The two methods that need the scene class get
 * their bodies below the class, once the scene's header has been read.
 */
#ifndef KQ_OBJ3D_HPP
#define KQ_OBJ3D_HPP

// The mesh object as an object: one object per record, holding only the
// record pointer, the record's parent with deleteclass as the callback.
// Records are cells of their scene's object array: the scene lets their
// objects go before the cells move, and when it frees them.

#include "kq_obj3d.h"
#include "kq_obj3d_bind.h"
#include "kq_parentclass.hpp"

// A bare declaration is enough here, since the class body only names pointers to the scene object.
// Including the scene's header at this point instead would put it ahead of the class it uses.
class kq_scn3d;

// The object has no state of its own beyond the record pointer, so two objects on one record see
// the same mesh. A copy carries the pointer but does not run the registering constructor, so the
// record goes on naming the first object as its parent.
class kq_obj3d {
public:
    using record = kq_tobj3d;
    // No method of the class reads this name; it is public, beside the record alias, so that code
    // outside the class can take both from the type.
    static constexpr const char *source = "kq_obj3d_hpp";

    // Registers nothing, as there is no record to hold the parent. With no method to set the
    // pointer later, such an object gets a record only by being assigned from another one.
    kq_obj3d() : obj3d(nullptr) {}
    // Explicit, so that a plain record pointer passed where an object is expected does not
    // silently build a temporary and register its address as the parent.
    explicit kq_obj3d(kq_tobj3d *record) : obj3d(record)
    {
        // The record keeps the address of this object, not a copy, so the object has to stay at
        // that address for as long as the record names it. The callback can be given as a plain
        // function pointer because deleteclass is static.
        kq_obj3d_setparentclass(record, this, kq_obj3d::deleteclass);
    }
    // Neither frees nor detaches the record.
    ~kq_obj3d() {}

    // The pointer is lent, not handed over: the scene owns the cell behind it. It is null for an
    // object built without a record.
    kq_tobj3d *getbaseclass() { return obj3d; }
    // The way back from getbaseclass: it asks the record for the parent that the constructor
    // stored there. Static, since the caller has a record and no object yet.
    static kq_obj3d *getparentclass(kq_tobj3d *record) { return wrapper::getparentclass(record); }
    // Has the shape of a parent callback: it receives the object as an untyped pointer, because
    // the record knows nothing of this class. The wrapper does the work.
    static void deleteclass(void *object) { wrapper::deleteclass(object); }
    // Concerns the whole module and no single mesh, hence static; it can be called before any
    // object exists.
    static int ginstall() { return kq_obj3d_ginstall(); }

    // ---- with other objects (their records in their place) ----

    void facetesselate(kq_scn3d *scn3d, int face, int type);
    // Only declared here. The body has to turn the scene object into its record, which needs the
    // scene's header, so it follows the class.
    void smoothlight(kq_scn3d *scn3d);
    int insertmorphanimobj3d(int frame, kq_obj3d *other)
    {
        // The frame stands between the two records, as in insertanim, where the index does. The
        // int result is that of the operation, unchanged.
        return kq_obj3d_insertmorphanimobj3d(obj3d, frame, wrapper::base(other));
    }
    void insertanim(int index, kq_obj3d *other) { kq_obj3d_insertanim(obj3d, index, wrapper::base(other)); }
    void snapobj3d(kq_obj3d *other) { kq_obj3d_snapobj3d(obj3d, wrapper::base(other)); }

    // ---- the record ----

    void setparentclass(void *value, kq_tdeleteparentclass callback)
    {
        // The same operation the constructor calls, but with a value and callback of the caller's
        // choice. After it the record need no longer name this object, so getparentclass on the
        // record may not lead back here.
        kq_obj3d_setparentclass(obj3d, value, callback);
    }
    int testcol3dinsidedst(float x, float y, float z) { return kq_obj3d_testcol3dinsidedst(obj3d, x, y, z); }
    int testcol3dinsidesrc(float x, float y, float z) { return kq_obj3d_testcol3dinsidesrc(obj3d, x, y, z); }
    void faceinvertnormal(int face) { kq_obj3d_faceinvertnormal(obj3d, face); }
    void invertnormal() { kq_obj3d_invertnormal(obj3d); }
    void setpointfacecolor(int face, int corner, int a, int r, int g, int b)
    {
        // Alpha comes first, then red, green and blue, in all the colour methods. The four are
        // plain ints, so a call written in red, green, blue, alpha order compiles without
        // complaint.
        kq_obj3d_setpointfacecolor(obj3d, face, corner, a, r, g, b);
    }
    void getpointfacecolor(int face, int corner, int *a, int *r, int *g, int *b)
    {
        kq_obj3d_getpointfacecolor(obj3d, face, corner, a, r, g, b);
    }
    void setpointfacecoordmap(int face, int corner, int channel, float u, float v)
    {
        // The channel comes after face and corner here, while the face methods, such as
        // setfacecolor, have it directly after the face.
        kq_obj3d_setpointfacecoordmap(obj3d, face, corner, channel, u, v);
    }
    void getpointfacecoordmap(int face, int corner, int channel, float *u, float *v)
    {
        kq_obj3d_getpointfacecoordmap(obj3d, face, corner, channel, u, v);
    }
    int getpointfaceindex(int face, int corner) { return kq_obj3d_getpointfaceindex(obj3d, face, corner); }
    void getnormalface(int face, float *x, float *y, float *z) { kq_obj3d_getnormalface(obj3d, face, x, y, z); }
    void getnormalfacepoint(int face, int corner, float *x, float *y, float *z)
    {
        kq_obj3d_getnormalfacepoint(obj3d, face, corner, x, y, z);
    }
    void getpointface(int face, int corner, float *x, float *y, float *z)
    {
        kq_obj3d_getpointface(obj3d, face, corner, x, y, z);
    }
    int getnbpointface(int face) { return kq_obj3d_getnbpointface(obj3d, face); }
    void deletefacepoint(int face, int corner) { kq_obj3d_deletefacepoint(obj3d, face, corner); }
    void getfacecenter(int face, float *x, float *y, float *z) { kq_obj3d_getfacecenter(obj3d, face, x, y, z); }
    void setfaceflag(int face, uint32_t flags) { kq_obj3d_setfaceflag(obj3d, face, flags); }
    uint32_t getfaceflag(int face) { return kq_obj3d_getfaceflag(obj3d, face); }
    void setfacematerial(int face, int channel, int material)
    {
        kq_obj3d_setfacematerial(obj3d, face, channel, material);
    }
    int getfacematerial(int face, int channel) { return kq_obj3d_getfacematerial(obj3d, face, channel); }
    void setfacecolor(int face, int channel, int a, int r, int g, int b)
    {
        kq_obj3d_setfacecolor(obj3d, face, channel, a, r, g, b);
    }
    void getfacecolor(int face, int channel, int *a, int *r, int *g, int *b)
    {
        kq_obj3d_getfacecolor(obj3d, face, channel, a, r, g, b);
    }
    void setfacesmoothinggroup(int face, int group) { kq_obj3d_setfacesmoothinggroup(obj3d, face, group); }
    int getfacesmoothinggroup(int face) { return kq_obj3d_getfacesmoothinggroup(obj3d, face); }
    void setfaceeffectchannel(int face, int channel) { kq_obj3d_setfaceeffectchannel(obj3d, face, channel); }
    int getfaceeffectchannel(int face) { return kq_obj3d_getfaceeffectchannel(obj3d, face); }
    void setfacenbchannel(int face, int nbchannel) { kq_obj3d_setfacenbchannel(obj3d, face, nbchannel); }
    int getfacenbchannel(int face) { return kq_obj3d_getfacenbchannel(obj3d, face); }
    void setfacerender(int face, int channel, int shader) { kq_obj3d_setfacerender(obj3d, face, channel, shader); }
    int getfacerender(int face, int channel) { return kq_obj3d_getfacerender(obj3d, face, channel); }
    int getnbface() { return kq_obj3d_getnbface(obj3d); }
    void deleteface(int face) { kq_obj3d_deleteface(obj3d, face); }
    void insertface(int a, int b, int c) { kq_obj3d_insertface(obj3d, a, b, c); }
    int getnbtriangle() { return kq_obj3d_getnbtriangle(obj3d); }
    void setnormaldst(int index, float x, float y, float z) { kq_obj3d_setnormaldst(obj3d, index, x, y, z); }
    void getnormaldst(int index, float *x, float *y, float *z) { kq_obj3d_getnormaldst(obj3d, index, x, y, z); }
    void setnormalsrc(int index, float x, float y, float z) { kq_obj3d_setnormalsrc(obj3d, index, x, y, z); }
    void getnormalsrc(int index, float *x, float *y, float *z) { kq_obj3d_getnormalsrc(obj3d, index, x, y, z); }
    void setpointdst2d(int index, float x, float y, float z) { kq_obj3d_setpointdst2d(obj3d, index, x, y, z); }
    void getpointdst2d(int index, float *x, float *y, float *z) { kq_obj3d_getpointdst2d(obj3d, index, x, y, z); }
    void setpointdst3d(int index, float x, float y, float z) { kq_obj3d_setpointdst3d(obj3d, index, x, y, z); }
    void getpointdst3d(int index, float *x, float *y, float *z) { kq_obj3d_getpointdst3d(obj3d, index, x, y, z); }
    void setpointsrc3d(int index, float x, float y, float z) { kq_obj3d_setpointsrc3d(obj3d, index, x, y, z); }
    void getpointsrc3d(int index, float *x, float *y, float *z) { kq_obj3d_getpointsrc3d(obj3d, index, x, y, z); }
    int getnbpoint() { return kq_obj3d_getnbpoint(obj3d); }
    void deletepoint(int point) { kq_obj3d_deletepoint(obj3d, point); }
    void insertpoint(float x, float y, float z) { kq_obj3d_insertpoint(obj3d, x, y, z); }
    void calculatebox(float *minx, float *maxx, float *miny, float *maxy, float *minz, float *maxz)
    {
        // The bounds go axis by axis, lowest then highest, not as two corners. A box from (-1, 0,
        // 4) to (2, 3, 5) comes back as -1, 2, 0, 3, 4, 5. All six are float pointers, so the
        // compiler cannot notice a swapped pair.
        kq_obj3d_calculatebox(obj3d, minx, maxx, miny, maxy, minz, maxz);
    }
    void setzlimitmax(int limit) { kq_obj3d_setzlimitmax(obj3d, limit); }
    int getzlimitmax() { return kq_obj3d_getzlimitmax(obj3d); }
    void setzlimitmin(int limit) { kq_obj3d_setzlimitmin(obj3d, limit); }
    int getzlimitmin() { return kq_obj3d_getzlimitmin(obj3d); }
    void setdynamic(int flag) { kq_obj3d_setdynamic(obj3d, flag); }
    int getdynamic() { return kq_obj3d_getdynamic(obj3d); }
    void setlod(int flag) { kq_obj3d_setlod(obj3d, flag); }
    int getlod() { return kq_obj3d_getlod(obj3d); }
    void setcollisionid(uint32_t id) { kq_obj3d_setcollisionid(obj3d, id); }
    uint32_t getcollisionid() { return kq_obj3d_getcollisionid(obj3d); }
    int ismarker() { return kq_obj3d_ismarker(obj3d); }
    void resetmarker() { kq_obj3d_resetmarker(obj3d); }
    void setmarker() { kq_obj3d_setmarker(obj3d); }
    void unsetsimplelight() { kq_obj3d_unsetsimplelight(obj3d); }
    void setsimplelight() { kq_obj3d_setsimplelight(obj3d); }
    int getsimplelight() { return kq_obj3d_getsimplelight(obj3d); }
    void unsetsmoothlight() { kq_obj3d_unsetsmoothlight(obj3d); }
    void setsmoothlight() { kq_obj3d_setsmoothlight(obj3d); }
    int getsmoothlight() { return kq_obj3d_getsmoothlight(obj3d); }
    void unsetembossbumpmap() { kq_obj3d_unsetembossbumpmap(obj3d); }
    void setembossbumpmap() { kq_obj3d_setembossbumpmap(obj3d); }
    int getembossbumpmap() { return kq_obj3d_getembossbumpmap(obj3d); }
    void unsetabsmap() { kq_obj3d_unsetabsmap(obj3d); }
    void setabsmap() { kq_obj3d_setabsmap(obj3d); }
    int getabsmap() { return kq_obj3d_getabsmap(obj3d); }
    void unsetrefmap() { kq_obj3d_unsetrefmap(obj3d); }
    void setrefmap() { kq_obj3d_setrefmap(obj3d); }
    int getrefmap() { return kq_obj3d_getrefmap(obj3d); }
    void unsetenvmap() { kq_obj3d_unsetenvmap(obj3d); }
    void setenvmap() { kq_obj3d_setenvmap(obj3d); }
    int getenvmap() { return kq_obj3d_getenvmap(obj3d); }
    void unsetenvlight() { kq_obj3d_unsetenvlight(obj3d); }
    void setenvlight() { kq_obj3d_setenvlight(obj3d); }
    int getenvlight() { return kq_obj3d_getenvlight(obj3d); }
    void setforcenormal(int value) { kq_obj3d_setforcenormal(obj3d, value); }
    int getforcenormal() { return kq_obj3d_getforcenormal(obj3d); }
    int isdynamicuvset() { return kq_obj3d_isdynamicuvset(obj3d); }
    int isresetdynamiclightset() { return kq_obj3d_isresetdynamiclightset(obj3d); }
    int isdynamiclightset() { return kq_obj3d_isdynamiclightset(obj3d); }
    int isfastgeom() { return kq_obj3d_isfastgeom(obj3d); }
    void unsetfastgeom() { kq_obj3d_unsetfastgeom(obj3d); }
    void setfastgeom() { kq_obj3d_setfastgeom(obj3d); }
    int isdynamicgeom() { return kq_obj3d_isdynamicgeom(obj3d); }
    void unsetdynamicgeom() { kq_obj3d_unsetdynamicgeom(obj3d); }
    void setdynamicgeom() { kq_obj3d_setdynamicgeom(obj3d); }
    int isstaticgeom() { return kq_obj3d_isstaticgeom(obj3d); }
    void unsetstaticgeom() { kq_obj3d_unsetstaticgeom(obj3d); }
    void setstaticgeom() { kq_obj3d_setstaticgeom(obj3d); }
    int issprite() { return kq_obj3d_issprite(obj3d); }
    void resetsprite() { kq_obj3d_resetsprite(obj3d); }
    void setsprite() { kq_obj3d_setsprite(obj3d); }
    int ishidden() { return kq_obj3d_ishidden(obj3d); }
    void unhide() { kq_obj3d_unhide(obj3d); }
    void hide() { kq_obj3d_hide(obj3d); }
    int isdisplay() { return kq_obj3d_isdisplay(obj3d); }
    kq_tmatrix *getcustommatrix() { return kq_obj3d_getcustommatrix(obj3d); }
    void deletecustommatrix() { kq_obj3d_deletecustommatrix(obj3d); }
    // C++ callers receive the matrix pointer directly. The script row of the same operation gives
    // 0, so a script has to ask getcustommatrix afterwards.
    kq_tmatrix *insertcustommatrix() { return kq_obj3d_insertcustommatrix(obj3d); }
    kq_tmatrix *getabsmatrix() { return kq_obj3d_getabsmatrix(obj3d); }
    void getabspos(float *x, float *y, float *z) { kq_obj3d_getabspos(obj3d, x, y, z); }
    kq_tmatrix *getmatrix() { return kq_obj3d_getmatrix(obj3d); }
    void getsphereposdst(float *x, float *y, float *z) { kq_obj3d_getsphereposdst(obj3d, x, y, z); }
    void getposdst(float *x, float *y, float *z) { kq_obj3d_getposdst(obj3d, x, y, z); }
    void getsize(float *x, float *y, float *z) { kq_obj3d_getsize(obj3d, x, y, z); }
    void getspherepos(float *x, float *y, float *z) { kq_obj3d_getspherepos(obj3d, x, y, z); }
    float getsphere() { return kq_obj3d_getsphere(obj3d); }
    void setpos(float x, float y, float z) { kq_obj3d_setpos(obj3d, x, y, z); }
    void getpos(float *x, float *y, float *z) { kq_obj3d_getpos(obj3d, x, y, z); }
    void setname(const char *name) { kq_obj3d_setname(obj3d, name); }
    char *getname() { return kq_obj3d_getname(obj3d); }
    void sortface() { kq_obj3d_sortface(obj3d); }
    void spheremap(int channel) { kq_obj3d_spheremap(obj3d, channel); }
    void cubemap(int channel) { kq_obj3d_cubemap(obj3d, channel); }
    void facemap(int channel) { kq_obj3d_facemap(obj3d, channel); }
    void flatlight() { kq_obj3d_flatlight(obj3d); }
    void setindexedmorphanim(int frame, int point, float x, float y, float z)
    {
        kq_obj3d_setindexedmorphanim(obj3d, frame, point, x, y, z);
    }
    void getindexedmorphanim(int frame, int point, float *x, float *y, float *z)
    {
        kq_obj3d_getindexedmorphanim(obj3d, frame, point, x, y, z);
    }
    int getnbmorphanim() { return kq_obj3d_getnbmorphanim(obj3d); }
    void freemorphanim() { kq_obj3d_freemorphanim(obj3d); }
    void deletemorphanim(int first, int nb) { kq_obj3d_deletemorphanim(obj3d, first, nb); }
    void insertmorphanim(int frame) { kq_obj3d_insertmorphanim(obj3d, frame); }
    // The key is const here and in insertquaternanim but not in getindexedquaternanim, which fills
    // the caller's record.
    void setindexedquaternanim(int index, const kq_tquatern *key) { kq_obj3d_setindexedquaternanim(obj3d, index, key); }
    void getindexedquaternanim(int index, kq_tquatern *key) { kq_obj3d_getindexedquaternanim(obj3d, index, key); }
    int getnbquaternanim() { return kq_obj3d_getnbquaternanim(obj3d); }
    void freequaternanim() { kq_obj3d_freequaternanim(obj3d); }
    // Takes a single index, unlike deleteanim and deletemorphanim, which take a first frame and a
    // count.
    void deletequaternanim(int index) { kq_obj3d_deletequaternanim(obj3d, index); }
    void insertquaternanim(int index, const kq_tquatern *key) { kq_obj3d_insertquaternanim(obj3d, index, key); }
    void freeanim() { kq_obj3d_freeanim(obj3d); }
    void deleteanim(int first, int nb) { kq_obj3d_deleteanim(obj3d, first, nb); }
    void rotate(float cx, float cy, float cz, int ax, int ay, int az)
    {
        // The centre is given in floats but the angles in ints, so a fractional angle loses its
        // fraction on the way in: 22.5 arrives as 22.
        kq_obj3d_rotate(obj3d, cx, cy, cz, ax, ay, az);
    }
    void centerpivoty() { kq_obj3d_centerpivoty(obj3d); }
    void centerpivot() { kq_obj3d_centerpivot(obj3d); }
    void changepivot(float x, float y, float z) { kq_obj3d_changepivot(obj3d, x, y, z); }
    void scale(float sx, float sy, float sz) { kq_obj3d_scale(obj3d, sx, sy, sz); }
    void weld() { kq_obj3d_weld(obj3d); }
    // Takes the scene's record and not the scene object, unlike smoothlight and facetesselate.
    // That is why its body can stand inside the class, where the scene class is still incomplete.
    void makepointer(kq_tscn3d *scn3d) { kq_obj3d_makepointer(obj3d, scn3d); }

private:
    using wrapper = kq_parentwrapper<kq_obj3d>;
    // Set by the constructors and by no method. An object therefore cannot follow its record to
    // another cell, which is why it has to be let go before the scene moves its array.
    kq_tobj3d *obj3d;
};

// After the class: the scene's header uses this one.
#include "kq_scn3d.hpp"

// Marked inline because the body stands outside the class in a header; without it, two sources
// including the header would each define the function and the link would fail.
inline void kq_obj3d::facetesselate(kq_scn3d *scn3d, int face, int type)
{
    // The scene's record goes first and the mesh second, the reverse of the usual order in which
    // the mesh leads. The script row has the same order.
    kq_obj3d_facetesselate(kq_parentwrapper<kq_scn3d>::base(scn3d), obj3d, face, type);
}

inline void kq_obj3d::smoothlight(kq_scn3d *scn3d)
{
    // Scene first here too. The scene object goes through the wrapper of its own class, not the
    // private alias of this one, which is bound to the mesh class.
    kq_obj3d_smoothlight(kq_parentwrapper<kq_scn3d>::base(scn3d), obj3d);
}

#endif
