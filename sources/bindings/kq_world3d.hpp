/*
 * Wraps the C functions for a world in a thin C++ class, where a method hands the stored record to
 * the matching kq_world3d_ call and returns its result. Scene and material arguments are turned
 * into their records on the way in, and records coming back are turned into objects through the
 * parent class lookup. The parent link is set when an object is built on a record, so the lookup
 * works from then on. The end of the file gives kq_base its methods that take or return worlds.
 */
#ifndef KQ_WORLD3D_HPP
#define KQ_WORLD3D_HPP

// The world as an object: one object per record, holding only the record
// pointer, the record's parent with deleteclass as the callback, so the
// world's last release frees the object. Sectors stay records; scenes,
// materials and the collision mesh cross as their objects.

#include "kq_material3d.hpp"
#include "kq_parentclass.hpp"
#include "kq_scn3d.hpp"
#include "kq_world3d.h"
#include "kq_world3d_bind.h"

// Names are enough here because the class uses these two types just as pointers in declarations.
// Their full headers need this class first, so including them up here would break the cycle that
// the includes after the class resolve.
class kq_fastcol3d;
class kq_skin;

class kq_world3d {
public:
    using record = kq_tworld3d;
    static constexpr const char *source = "kq_world3d_hpp";

    // Sets nothing: an object from cleared memory holds null.
    kq_world3d() {}
    // Explicit, so that a record pointer is not silently converted where an object is expected.
    // Such a temporary would register itself as the record's parent and then die, and since the
    // destructor does not detach, the record would be left pointing at a dead object.
    explicit kq_world3d(kq_tworld3d *record) : world(record)
    {
        // From here the record can reach this object and hand it to deleteclass. The object must
        // therefore be one that deleteclass can free, not a local variable or a member of
        // something else.
        kq_world3d_setparentclass(record, this, kq_world3d::deleteclass);
    }
    // Neither frees nor detaches the record.
    ~kq_world3d() {}

    // Lends the record without taking a reference, so the pointer is good for as long as the world
    // itself lives.
    kq_tworld3d *getbaseclass() { return world; }
    // The way back from getbaseclass, from record to object. It is static because the caller has a
    // record and no object yet.
    static kq_world3d *getparentclass(kq_tworld3d *record) { return wrapper::getparentclass(record); }
    // Static and taking a void pointer so that it fits the callback type; an ordinary member
    // function could not be passed to kq_world3d_setparentclass.
    static void deleteclass(void *object) { wrapper::deleteclass(object); }
    static int ginstall() { return kq_world3d_ginstall(); }

    // ---- factories: null when no record is made ----

    static kq_world3d *newworld3d(const char *name) { return wrapper::bind(kq_world3d_new(name)); }
    static kq_world3d *createemptyworld3d() { return wrapper::bind(kq_world3d_createemptyworld3d()); }
    // Goes through getparentclass, not through bind as the two factories above do. The other
    // loader and build take the same route.
    static kq_world3d *load(const char *name, kq_tworld3duserload reader)
    {
        return getparentclass(kq_world3d_load(name, reader));
    }
    // The end comes before the start, and both are int, so swapped arguments compile without a
    // warning.
    static kq_world3d *loadchunck(int file, int end, int start, kq_tworld3duserload reader)
    {
        return getparentclass(kq_world3d_loadchunck(file, end, start, reader));
    }
    // Static, so the scene is the sole input object. sceneof has to be static as well to be
    // callable from here.
    static kq_world3d *build(const char *name, kq_scn3d *scene)
    {
        return getparentclass(kq_world3d_build(name, sceneof(scene)));
    }
    kq_scn3d *converttoscn3d() { return kq_scn3d::getparentclass(kq_world3d_converttoscn3d(world)); }

    // ---- with other objects (their records in their place) ----

    int getmaterial3dindex(kq_material3d *material)
    {
        // materialof swaps the object for its record, as the C side knows nothing of the C++
        // classes.
        return kq_world3d_getmaterial3dindex(world, materialof(material));
    }
    void updatematerial3d(kq_material3d *material) { kq_world3d_updatematerial3d(world, materialof(material)); }
    void deletematerial3d(kq_material3d *material) { kq_world3d_deletematerial3d(world, materialof(material)); }
    int insertmaterial3d(kq_material3d *material) { return kq_world3d_insertmaterial3d(world, materialof(material)); }
    kq_material3d *getindexedmaterial3d(int index)
    {
        return kq_material3d::getparentclass(kq_world3d_getindexedmaterial3d(world, index));
    }
    kq_material3d *getnamedmaterial3d(const char *name)
    {
        return kq_material3d::getparentclass(kq_world3d_getnamedmaterial3d(world, name));
    }
    // With the classes of the collision mesh and the skin (after theirs).
    void setfastcol3d(kq_fastcol3d *fastcol3d);
    kq_fastcol3d *getfastcol3d();
    void uninstallskin(kq_skin *skin, int level);
    void installskin(kq_skin *skin, int level);
    // The world keeps the scene's record: its result is the record.
    kq_tscn3d *insertsector(kq_scn3d *scene) { return kq_world3d_insertsector(world, sceneof(scene)); }
    void updatescn3d(kq_scn3d *scene) { kq_world3d_updatescn3d(world, sceneof(scene)); }
    int deletescn3d(kq_scn3d *scene) { return kq_world3d_deletescn3d(world, sceneof(scene)); }
    // Gives back a scene record, as insertsector does. A caller that wants the object passes the
    // result to kq_scn3d::getparentclass.
    kq_tscn3d *insertscn3d(kq_scn3d *scene) { return kq_world3d_insertscn3d(world, sceneof(scene)); }
    // Finds the sector by its index in this world, where getsectorscn3d takes the sector's record
    // and does not use this world at all.
    kq_scn3d *getindexedsectorscn3d(int index)
    {
        return kq_scn3d::getparentclass(kq_world3d_getindexedsectorscn3d(world, index));
    }

    // ---- on a sector, whose record knows its world ----

    kq_scn3d *getsectorscn3d(kq_tworld3dsector *sector)
    {
        return kq_scn3d::getparentclass(kq_world3d_getsectorscn3d(sector));
    }
    void unlinksector(kq_tworld3dsector *sector, int target) { kq_world3d_unlinksector(sector, target); }
    // The object's own record is not passed on. With a sector that belongs to another world, the
    // call works on that sector, whichever object it was made through.
    void linksector(kq_tworld3dsector *sector, int target, int portalobj3d)
    {
        kq_world3d_linksector(sector, target, portalobj3d);
    }

    // ---- the record ----

    void getoccludersize(int sector, int occluder, float *x, float *y, float *z)
    {
        kq_world3d_getoccludersize(world, sector, occluder, x, y, z);
    }
    float getoccluderradius(int sector, int occluder) { return kq_world3d_getoccluderradius(world, sector, occluder); }
    void getoccluderpos(int sector, int occluder, float *x, float *y, float *z)
    {
        kq_world3d_getoccluderpos(world, sector, occluder, x, y, z);
    }
    int getoccludertype(int sector, int occluder) { return kq_world3d_getoccludertype(world, sector, occluder); }
    int getnboccluder(int sector) { return kq_world3d_getnboccluder(world, sector); }
    int isportallocked(int sector, int link) { return kq_world3d_isportallocked(world, sector, link); }
    void unlockportal(int sector, int link) { kq_world3d_unlockportal(world, sector, link); }
    void lockportal(int sector, int link) { kq_world3d_lockportal(world, sector, link); }
    // Portals are addressed by a sector index and then a link number. Both are int, so keep the
    // order: (2, 5) means link 5 of sector 2, not the reverse.
    int getportallink(int sector, int link) { return kq_world3d_getportallink(world, sector, link); }
    const char *getportalname(int sector, int link) { return kq_world3d_getportalname(world, sector, link); }
    int getnamedportal(int sector, const char *name) { return kq_world3d_getnamedportal(world, sector, name); }
    int getnbportal(int sector) { return kq_world3d_getnbportal(world, sector); }
    void getsectorlastportalparam(int sector, float *x, float *y, float *z, float *radius)
    {
        kq_world3d_getsectorlastportalparam(world, sector, x, y, z, radius);
    }
    int getnamedmaterial3dindex(const char *name) { return kq_world3d_getnamedmaterial3dindex(world, name); }
    int getnbmaterial3d() { return kq_world3d_getnbmaterial3d(world); }
    void purgematerial3d() { kq_world3d_purgematerial3d(world); }
    kq_tmatrix *getmatrix() { return kq_world3d_getmatrix(world); }
    // Positions are float but angles are int. A fractional angle is cut on the way in, so 1.9
    // arrives as 1.
    void setcamera(float x, float y, float z, int angx, int angy, int angz)
    {
        kq_world3d_setcamera(world, x, y, z, angx, angy, angz);
    }
    void getcamera(float *x, float *y, float *z, int *angx, int *angy, int *angz)
    {
        kq_world3d_getcamera(world, x, y, z, angx, angy, angz);
    }
    void setname(const char *name) { kq_world3d_setname(world, name); }
    char *getname() { return kq_world3d_getname(world); }
    void freeuserdata() { kq_world3d_freeuserdata(world); }
    void setuserdata(int size, void *bytes) { kq_world3d_setuserdata(world, size, bytes); }
    void *getuserdata(int *size, void **bytes) { return kq_world3d_getuserdata(world, size, bytes); }
    void *getuserptr() { return kq_world3d_getuserptr(world); }
    void setuserptr(void *pointer) { kq_world3d_setuserptr(world, pointer); }
    // The six pointers go on in the same order, the o triple before the n triple. They share one
    // type, so a mix-up would go unnoticed by the compiler.
    int testcol3dsphere(int mask, float x, float y, float z, float radius, float *ox, float *oy, float *oz, float *nx,
                        float *ny, float *nz)
    {
        return kq_world3d_testcol3dsphere(world, mask, x, y, z, radius, ox, oy, oz, nx, ny, nz);
    }
    int testcol3dcylinder(int mask, float x, float y, float z, float radius, float *ex, float *ey, float *ez, float *nx,
                          float *ny, float *nz)
    {
        return kq_world3d_testcol3dcylinder(world, mask, x, y, z, radius, ex, ey, ez, nx, ny, nz);
    }
    void printstatus() { kq_world3d_printstatus(world); }
    // Colours are int while position and radius are float, so a colour given as 0.5 arrives as 0.
    void addomni(int red, int green, int blue, float x, float y, float z, float radius)
    {
        kq_world3d_addomni(world, red, green, blue, x, y, z, radius);
    }
    void addambient(int red, int green, int blue, float x, float y, float z, float radius)
    {
        kq_world3d_addambient(world, red, green, blue, x, y, z, radius);
    }
    int isdisplaying() { return kq_world3d_isdisplaying(world); }
    void enddisplay(int flag) { kq_world3d_enddisplay(world, flag); }
    void startdisplay(int count) { kq_world3d_startdisplay(world, count); }
    int isinstalled() { return kq_world3d_isinstalled(world); }
    int ismaterial3dinstalled() { return kq_world3d_ismaterial3dinstalled(world); }
    void uninstallmaterial3d() { kq_world3d_uninstallmaterial3d(world); }
    void installmaterial3d() { kq_world3d_installmaterial3d(world); }
    void sortmaterial3d() { kq_world3d_sortmaterial3d(world); }
    void uninstall() { kq_world3d_uninstall(world); }
    void install() { kq_world3d_install(world); }
    void enablematerialsort(int on) { kq_world3d_enablematerialsort(world, on); }
    int ismaterialsortenabled() { return kq_world3d_ismaterialsortenabled(world); }
    void setflagnosubsector(int on) { kq_world3d_setflagnosubsector(world, on); }
    int getflagnosubsector() { return kq_world3d_getflagnosubsector(world); }
    void setflagdynamicgeom(int on) { kq_world3d_setflagdynamicgeom(world, on); }
    int getflagdynamicgeom() { return kq_world3d_getflagdynamicgeom(world); }
    void setflagstaticgeom(int on) { kq_world3d_setflagstaticgeom(world, on); }
    int getflagstaticgeom() { return kq_world3d_getflagstaticgeom(world); }
    void check() { kq_world3d_check(world); }
    int issphereboxoccludervisible(int sector, float x, float y, float z, float radius, float sizex, float sizey,
                                   float sizez)
    {
        return kq_world3d_issphereboxoccludervisible(world, sector, x, y, z, radius, sizex, sizey, sizez);
    }
    int issphereboxsectorvisible(int sector, float x, float y, float z, float radius, float sizex, float sizey,
                                 float sizez)
    {
        return kq_world3d_issphereboxsectorvisible(world, sector, x, y, z, radius, sizex, sizey, sizez);
    }
    // The radius stands between the position and the three box sizes. All seven are float, so a
    // sphere radius put last would compile and be taken as sizez.
    int issphereboxvisible(int sector, float x, float y, float z, float radius, float sizex, float sizey, float sizez)
    {
        return kq_world3d_issphereboxvisible(world, sector, x, y, z, radius, sizex, sizey, sizez);
    }
    int issectorlinked(int a, int b) { return kq_world3d_issectorlinked(world, a, b); }
    int issectorrendered(int sector) { return kq_world3d_issectorrendered(world, sector); }
    int getcurrentsector() { return kq_world3d_getcurrentsector(world); }
    int testsector(int hint, float x, float y, float z) { return kq_world3d_testsector(world, hint, x, y, z); }
    // Joins the two ways of naming a sector: linksector and getsectorscn3d take the record, while
    // the portal and occluder methods take the index. getindexedsector goes the other way.
    int getsectorindex(const kq_tworld3dsector *sector) { return kq_world3d_getsectorindex(world, sector); }
    kq_tworld3dsector *getnamedsector(const char *name) { return kq_world3d_getnamedsector(world, name); }
    kq_tworld3dsector *getindexedsector(int index) { return kq_world3d_getindexedsector(world, index); }
    int getnbsector() { return kq_world3d_getnbsector(world); }
    int deletesector(int index) { return kq_world3d_deletesector(world, index); }
    int generategeom(int mode) { return kq_world3d_generategeom(world, mode); }
    void deleteoctree() { kq_world3d_deleteoctree(world); }
    int insertoctree() { return kq_world3d_insertoctree(world); }
    int getref() { return kq_world3d_getref(world); }
    // The count belongs to the record, not to this object, and the result is the record too. A
    // matching free gives the reference back.
    kq_tworld3d *addref() { return kq_world3d_addref(world); }
    // Below 0 the world goes, and with it this object.
    int free() { return kq_world3d_free(world); }
    int savechunck(int file, kq_tworld3dusersave writer) { return kq_world3d_savechunck(world, file, writer); }
    int save(const char *name, kq_tworld3dusersave writer) { return kq_world3d_save(world, name, writer); }
    // Uses the same call as the constructor, so another value takes this object's place as the
    // record's parent. The record would then no longer lead back here, nor free this object
    // through deleteclass.
    void setparentclass(void *value, kq_tdeleteparentclass callback)
    {
        kq_world3d_setparentclass(world, value, callback);
    }

private:
    using wrapper = kq_parentwrapper<kq_world3d>;
    // In this class just the constructor taking a record sets it, and the methods pass it on
    // unchecked. An object made by the default constructor has no world to work on.
    kq_tworld3d *world;

    // Asks the wrapper for the record in place of calling a method on the scene pointer, which
    // keeps the unwrapping in one place for build and the scene methods.
    static kq_tscn3d *sceneof(kq_scn3d *scene) { return kq_parentwrapper<kq_scn3d>::base(scene); }
    static kq_tmaterial3d *materialof(kq_material3d *material)
    {
        return kq_parentwrapper<kq_material3d>::base(material);
    }
};

// After the class: these two headers use this one, and end it with the
// members above that take their objects.
#include "kq_fastcol3d.hpp"
#include "kq_skin.hpp"
#include "kq_base.hpp"

// The level's methods on worlds, now that both classes are whole.
inline int kq_base::savechunck(kq_world3d *world, int file)
{
    // The level's own record plays no part: the world's record and the file are all that is
    // passed.
    return kq_base_savechunck(kq_parentwrapper<kq_world3d>::base(world), file);
}
// Same argument order as the world's loadchunck, end before start. It loads into a world that
// already exists, where the world's version returns one.
inline int kq_base::loadchunck(kq_world3d *world, int file, int end, int start)
{
    return kq_base_loadchunck(kq_parentwrapper<kq_world3d>::base(world), file, end, start);
}
inline kq_world3d *kq_base::getworld3d()
{
    // The level holds a record, so the object is found through the record's parent. No reference
    // is added here, so a caller that keeps the world must take its own with addref.
    return kq_world3d::getparentclass(kq_base_getworld3d(level));
}
inline void kq_base::insertworld3d(kq_world3d *world)
{
    // The world is read directly through the pointer, so it must be a live object; null is not
    // accepted here. The level receives the record, not the object.
    kq_base_insertworld3d(level, world->getbaseclass());
}

#endif
