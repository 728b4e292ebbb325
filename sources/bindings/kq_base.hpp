/*
 * Gives C++ code a level to work on. Calls go from the object to a kq_base_ function with the
 * level's record in front, and the state stays in that record. Element look-ups fetch the
 * element's record and then ask the element's class for its object; element arguments travel the
 * other way, from object to record. The memory card stream, the sequences and the installed level
 * are reached through static calls that need no object. The closing includes bring in the path,
 * pathfind and world classes, whose headers complete this class with methods only declared here.
 */
#ifndef KQ_BASE_HPP
#define KQ_BASE_HPP

// The level as an object: one object per record, holding only the record
// pointer, the record's parent with deleteclass as the callback, so the
// level's last release frees the object and its elements' objects with
// their elements. Element look-ups give the elements' objects; those of
// the classes that reach this header (worlds, paths, graphs, models,
// actors) are defined after their classes, in their headers.

#include <cstdint>

#include "kq_base.h"
#include "kq_base_bind.h"
#include "kq_parentclass.hpp"
#include "kq_bitmap.hpp"
#include "kq_eventbox.hpp"
#include "kq_field.hpp"
#include "kq_light.hpp"
#include "kq_material3d.hpp"
#include "kq_stream.hpp"
#include "kq_xarray.hpp"

// These classes depend on this header in turn, so including their headers up here would make a
// circle in which one side sees the other unfinished. Declaring the names is enough for pointers
// in signatures. The include guards end the circle when the headers are pulled in at the bottom.
class kq_actor;
class kq_model;
class kq_path;
class kq_pathfind;
class kq_world3d;

class kq_base {
public:
    using record = kq_tbase;
    static constexpr const char *source = "kq_base_hpp";

    // Sets nothing: an object from cleared memory holds null.
    kq_base() {}
    // The record is stored first and then told about its object, which lets getparentclass find
    // the way back. Explicit, because a temporary made by conversion would leave its dead address
    // in the record.
    explicit kq_base(kq_tbase *record) : level(record) { kq_base_setparentclass(record, this, kq_base::deleteclass); }
    // Neither frees nor detaches the record.
    ~kq_base() {}

    // Adds no reference: the pointer is good for as long as the level is. The inline methods
    // further down use the same accessor on element objects to get the record the C functions
    // expect.
    kq_tbase *getbaseclass() { return level; }
    // The way back from record to object. It relies on the parent set by the constructor, so a
    // different value given to setparentclass would come out here as if it were a kq_base.
    static kq_base *getparentclass(kq_tbase *record) { return wrapper::getparentclass(record); }
    // Takes a void pointer and is static so that its address fits the record's callback. It runs
    // as part of the level's release, so calling it directly would leave the record with a freed
    // parent.
    static void deleteclass(void *object) { wrapper::deleteclass(object); }
    static int ginstall() { return kq_base_ginstall(); }

    // ---- factories and the installed level ----

    static kq_base *newbase() { return wrapper::bind(kq_base_new()); }
    // Like newbase, this goes through bind, because a freshly loaded record has no object yet and
    // one must be made for it.
    static kq_base *load(const char *name) { return wrapper::bind(kq_base_load(name)); }
    // Uses getparentclass and not bind: the installed level is an existing record, and binding it
    // again would give it a second object and lose the first as its parent.
    static kq_base *getinstalledbase() { return getparentclass(kq_base_getinstalledbase()); }
    // The level chunk inside a world's user chunk: no level record.
    static int savechunck(kq_world3d *world, int file);
    // Mind the order: end comes before start. Both are plain ints, as is file, so swapped
    // arguments still compile.
    static int loadchunck(kq_world3d *world, int file, int end, int start);
    // The wrapper of kq_stream is spelled out because the short name wrapper means kq_base's own.
    // Its base turns the object into its record and, unlike a call on the pointer itself, also
    // takes a null stream.
    static void setmemorycardstream(kq_stream *stream)
    {
        kq_base_setmemorycardstream(kq_parentwrapper<kq_stream>::base(stream));
    }
    static kq_stream *getmemorycardstream() { return kq_stream::getparentclass(kq_base_getmemorycardstream()); }

    // ---- the sequences, shared by every level ----

    static void setnextsequence(const char *name, int type, int id) { kq_base_setnextsequence(name, type, id); }
    // The next sequence and the current one are two separate triples of name, type and id, with
    // the same three getters. Setting one through this class doesn't touch the other; both setters
    // take name, type and id in that order.
    static int getnextsequenceid() { return kq_base_getnextsequenceid(); }
    static int getnextsequencetype() { return kq_base_getnextsequencetype(); }
    static char *getnextsequencename() { return kq_base_getnextsequencename(); }
    static void setsequence(const char *name, int type, int id) { kq_base_setsequence(name, type, id); }
    static int getsequenceid() { return kq_base_getsequenceid(); }
    static int getsequencetype() { return kq_base_getsequencetype(); }
    static char *getsequencename() { return kq_base_getsequencename(); }

    // ---- element look-ups as objects ----

    kq_actor *getindexedactor(int index);
    kq_actor *getnamedactor(const char *name);
    // Element look-ups come in pairs, by index and by name, and both end in the object already
    // registered with the element's record. Asking twice for the same element gives the same
    // pointer, not a second object.
    kq_model *getindexedmodel(int index);
    kq_model *getnamedmodel(const char *name);
    kq_light *getindexedlight(int index);
    kq_light *getnamedlight(const char *name);
    kq_path *getindexedpath(int index);
    kq_path *getnamedpath(const char *name);
    kq_pathfind *getindexedpathfind(int index);
    kq_pathfind *getnamedpathfind(const char *name);
    kq_eventbox *getindexedeventbox(int index);
    kq_eventbox *getnamedeventbox(const char *name);
    kq_bitmap *getindexedbitmap(int index);
    kq_bitmap *getnamedbitmap(const char *name);
    kq_material3d *getindexedbitmapmaterial3d(int index);
    kq_material3d *getnamedbitmapmaterial3d(const char *name);
    // Declared here but defined in the world's header, since the body has to call a method of
    // kq_world3d, which is still incomplete at this point.
    kq_world3d *getworld3d();
    kq_field *getfield();
    kq_field *getbundlefield(int index);
    kq_xarray *getprojectilexarray();
    kq_xarray *getimmediatelightxarray();

    // ---- element objects as arguments (their records in their place) ----

    // A null object is in no level: 0, not the operation's -1 for a stranger.
    int geteventboxindex(kq_eventbox *box);
    // For a null box this answers -1, while the index look-up above answers 0. A caller that tests
    // for -1 thus sees a null at insertion but not in the look-up.
    int inserteventbox(kq_eventbox *box);
    int getpathfindindex(kq_pathfind *pathfind);
    int getbitmapmaterial3dindex(kq_material3d *material);
    // These need valid objects.
    int insertpathfind(kq_pathfind *pathfind);
    // These methods call getbaseclass on the argument at once, so a null pointer fails before the
    // C function is reached. Test the pointer at the call if it came from a look-up.
    int getpathindex(kq_path *path);
    int insertpath(kq_path *path);
    int getbitmapindex(kq_bitmap *bitmap);
    int insertbitmap(kq_bitmap *bitmap);
    int getlightindex(kq_light *light);
    int getactorindex(kq_actor *actor);
    int getmodelindex(kq_model *model);
    void insertworld3d(kq_world3d *world);
    // Both levels are given by their records; the other level's object is only read for its record
    // here. Nothing in this method frees it.
    void merge(kq_base *other);
    void setfield(kq_field *field);
    void setbundlefield(int index, kq_field *field);
    void launchimmediatelight(kq_light *light, int sector, float x, float y, float z, int red, int green, int blue,
                              float radius, uint32_t flags);

    // ---- the record ----

    void memorycardsave() { kq_base_memorycardsave(level); }
    void memorycardload() { kq_base_memorycardload(level); }
    void printstatus() { kq_base_printstatus(level); }
    // The global shadow settings take no index. The methods such as setshadowdistance further down
    // set the same kind of property for one shadow, chosen by its index.
    void setglobalshadowdistance(float distance) { kq_base_setglobalshadowdistance(level, distance); }
    float getglobalshadowdistance() { return kq_base_getglobalshadowdistance(level); }
    void setglobalshadowprecision(float precision) { kq_base_setglobalshadowprecision(level, precision); }
    float getglobalshadowprecision() { return kq_base_getglobalshadowprecision(level); }
    void setglobalshadowcollisionid(int id) { kq_base_setglobalshadowcollisionid(level, id); }
    int getglobalshadowcollisionid() { return kq_base_getglobalshadowcollisionid(level); }
    void setglobalshadowmaterial(int material) { kq_base_setglobalshadowmaterial(level, material); }
    int getglobalshadowmaterial() { return kq_base_getglobalshadowmaterial(level); }
    void setglobalshadowrender(int render) { kq_base_setglobalshadowrender(level, render); }
    int getglobalshadowrender() { return kq_base_getglobalshadowrender(level); }
    void setglobalshadowcolor(int alpha, int red, int green, int blue)
    {
        kq_base_setglobalshadowcolor(level, alpha, red, green, blue);
    }
    void getglobalshadowcolor(int *alpha, int *red, int *green, int *blue)
    {
        kq_base_getglobalshadowcolor(level, alpha, red, green, blue);
    }
    // The point and radius go in by value, while six floats are passed by address so that the C
    // function can report through them. All six must point to floats of the caller's, as this
    // method puts nothing in their place.
    int testcol3dsphere(int mask, float x, float y, float z, float radius, float *ox, float *oy, float *oz, float *nx,
                        float *ny, float *nz, int flags)
    {
        return kq_base_testcol3dsphere(level, mask, x, y, z, radius, ox, oy, oz, nx, ny, nz, flags);
    }
    // Takes its arguments in the same order as the sphere test, so the two calls are easy to
    // exchange. Only the return value and the pointed-to floats carry the result back.
    int testcol3dcylinder(int mask, float x, float y, float z, float radius, float *ex, float *ey, float *ez, float *nx,
                          float *ny, float *nz, int flags)
    {
        return kq_base_testcol3dcylinder(level, mask, x, y, z, radius, ex, ey, ez, nx, ny, nz, flags);
    }
    int getnbeventbox() { return kq_base_getnbeventbox(level); }
    void freeeventbox() { kq_base_freeeventbox(level); }
    // Deletes by index, not by object. A pointer got earlier from a look-up goes stale once its
    // element is released, because the element's object is freed along with it.
    void deleteeventbox(int index) { kq_base_deleteeventbox(level, index); }
    int getnbpathfind() { return kq_base_getnbpathfind(level); }
    void freepathfind() { kq_base_freepathfind(level); }
    void deletepathfind(int index) { kq_base_deletepathfind(level, index); }
    int getnbpath() { return kq_base_getnbpath(level); }
    void freepath() { kq_base_freepath(level); }
    // The copy comes back as a kq_tpath record and not as a kq_path object, so it can't be passed
    // straight to insertpath, which takes the object.
    kq_tpath *copypath(int index) { return kq_base_copypath(level, index); }
    void deletepath(int index) { kq_base_deletepath(level, index); }
    int getnbbitmap() { return kq_base_getnbbitmap(level); }
    void freebitmap() { kq_base_freebitmap(level); }
    void deletebitmap(int index) { kq_base_deletebitmap(level, index); }
    // Returns the bare record: this class has no object type for particle emitters, neither here
    // nor among its element look-ups.
    kq_tparticleemitter *createparticleemitterfrombundle(int index)
    {
        return kq_base_createparticleemitterfrombundle(level, index);
    }
    void setbundleuserpointer(int index, void *pointer) { kq_base_setbundleuserpointer(level, index, pointer); }
    void *getbundleuserpointer(int index) { return kq_base_getbundleuserpointer(level, index); }
    void setbundleuserid(int index, int id) { kq_base_setbundleuserid(level, index, id); }
    int getbundleuserid(int index) { return kq_base_getbundleuserid(level, index); }
    void crunchbundle(int index, int method) { kq_base_crunchbundle(level, index, method); }
    int getbundlecrunch(int index) { return kq_base_getbundlecrunch(level, index); }
    // The size travels apart from the data and isn't checked here, so it must match the buffer.
    // Note that data comes before size, the reverse of setzoz.
    void setbundledata(int index, uint8_t *data, int size) { kq_base_setbundledata(level, index, data, size); }
    // A bare pointer without a length; getbundlesize with the same index gives the size to go with
    // it. Fetch both again after the bundle's data has been set or crunched.
    uint8_t *getbundlepointer(int index) { return kq_base_getbundlepointer(level, index); }
    int getbundlesize(int index) { return kq_base_getbundlesize(level, index); }
    void setbundletype(int index, const char *type) { kq_base_setbundletype(level, index, type); }
    char *getbundletype(int index) { return kq_base_getbundletype(level, index); }
    void setbundlename(int index, const char *name) { kq_base_setbundlename(level, index, name); }
    char *getbundlename(int index) { return kq_base_getbundlename(level, index); }
    // Bundles have no object class here, so the look-up by name answers with an int where the
    // other named look-ups give an object. The other bundle methods are addressed by index in the
    // same way.
    int getnamedbundle(const char *name) { return kq_base_getnamedbundle(level, name); }
    int getnbbundle() { return kq_base_getnbbundle(level); }
    void freebundle() { kq_base_freebundle(level); }
    void deletebundle(int index) { kq_base_deletebundle(level, index); }
    int insertbundle(const char *name) { return kq_base_insertbundle(level, name); }
    void setshadowdistance(int index, float distance) { kq_base_setshadowdistance(level, index, distance); }
    float getshadowdistance(int index) { return kq_base_getshadowdistance(level, index); }
    void setshadowcolor(int index, int alpha, int red, int green, int blue)
    {
        kq_base_setshadowcolor(level, index, alpha, red, green, blue);
    }
    void getshadowcolor(int index, int *alpha, int *red, int *green, int *blue)
    {
        kq_base_getshadowcolor(level, index, alpha, red, green, blue);
    }
    void setshadowang(int index, int x, int y, int z) { kq_base_setshadowang(level, index, x, y, z); }
    void getshadowang(int index, int *x, int *y, int *z) { kq_base_getshadowang(level, index, x, y, z); }
    void setshadowpos(int index, float x, float y, float z) { kq_base_setshadowpos(level, index, x, y, z); }
    void getshadowpos(int index, float *x, float *y, float *z) { kq_base_getshadowpos(level, index, x, y, z); }
    void setshadowrender(int index, int render) { kq_base_setshadowrender(level, index, render); }
    int getshadowrender(int index) { return kq_base_getshadowrender(level, index); }
    void setshadowmaterialname(int index, const char *name) { kq_base_setshadowmaterialname(level, index, name); }
    char *getshadowmaterialname(int index) { return kq_base_getshadowmaterialname(level, index); }
    // A shadow is identified by two names together, sector first and object second. The order is
    // the same in insertshadow, setshadowname and getshadowname, and a swap would compile because
    // both are strings.
    int getshadowindex(const char *sectorname, const char *objectname)
    {
        return kq_base_getshadowindex(level, sectorname, objectname);
    }
    void setshadowname(int index, const char *sectorname, const char *objectname)
    {
        kq_base_setshadowname(level, index, sectorname, objectname);
    }
    // The caller supplies both buffers, and no sizes are passed along. They must have room for the
    // names as they were given to insertshadow or setshadowname.
    void getshadowname(int index, char *sectorname, char *objectname)
    {
        kq_base_getshadowname(level, index, sectorname, objectname);
    }
    int getnbshadow() { return kq_base_getnbshadow(level); }
    void freeshadow() { kq_base_freeshadow(level); }
    void deleteshadow(int index) { kq_base_deleteshadow(level, index); }
    int insertshadow(const char *sectorname, const char *objectname)
    {
        return kq_base_insertshadow(level, sectorname, objectname);
    }
    void scalelight(float factor) { kq_base_scalelight(level, factor); }
    void optimizelight(int keep, float divisor) { kq_base_optimizelight(level, keep, divisor); }
    int getnblight() { return kq_base_getnblight(level); }
    // Gives back a light record, whereas copyactor below gives an int. Neither returns an object.
    kq_tlight *copylight(int index) { return kq_base_copylight(level, index); }
    void freelight() { kq_base_freelight(level); }
    void deletelight(int index) { kq_base_deletelight(level, index); }
    int insertlight(const char *name) { return kq_base_insertlight(level, name); }
    int getnbactor() { return kq_base_getnbactor(level); }
    int copyactor(int index) { return kq_base_copyactor(level, index); }
    void deleteactor(int index) { kq_base_deleteactor(level, index); }
    // The model is given by number. With a kq_model in hand, call getmodelindex first and pass its
    // result on. The position is in floats and the angles are in ints, so a mix-up between the two
    // groups would be converted silently.
    int insertactor(const char *name, int modelindex, float x, float y, float z, int angx, int angy, int angz)
    {
        return kq_base_insertactor(level, name, modelindex, x, y, z, angx, angy, angz);
    }
    int getnbmodel() { return kq_base_getnbmodel(level); }
    void deletemodel(int index) { kq_base_deletemodel(level, index); }
    int insertmodel(const char *name) { return kq_base_insertmodel(level, name); }
    // Here the position goes by address and the angles by value, so the position is what the C
    // function can change for the caller.
    void setcamerafollow(float *x, float *y, float *z, int angx, int angy, int angz, float height, float distance)
    {
        kq_base_setcamerafollow(level, x, y, z, angx, angy, angz, height, distance);
    }
    // The reverse of setcamerafollow: the position and target go by value, and angx and angy by
    // address. The third angle, angz, is a plain input, so only two angles can come back.
    void setcameratarget(float x, float y, float z, float targetx, float targety, float targetz, int *angx, int *angy,
                         int angz)
    {
        kq_base_setcameratarget(level, x, y, z, targetx, targety, targetz, angx, angy, angz);
    }
    void movecamera(float a, float b, float c) { kq_base_movecamera(level, a, b, c); }
    int getcamerasector() { return kq_base_getcamerasector(level); }
    void setcameraang(int x, int y, int z) { kq_base_setcameraang(level, x, y, z); }
    void getcameraang(int *x, int *y, int *z) { kq_base_getcameraang(level, x, y, z); }
    void setcamerapos(float x, float y, float z) { kq_base_setcamerapos(level, x, y, z); }
    void getcamerapos(float *x, float *y, float *z) { kq_base_getcamerapos(level, x, y, z); }
    // The display lock has its own three calls, apart from getlock, unlock and lock below. Locking
    // one through this class makes no call for the other.
    int getlockdisplay() { return kq_base_getlockdisplay(level); }
    void unlockdisplay() { kq_base_unlockdisplay(level); }
    void lockdisplay() { kq_base_lockdisplay(level); }
    int getlock() { return kq_base_getlock(level); }
    void unlock() { kq_base_unlock(level); }
    void lock() { kq_base_lock(level); }
    void setblendmode(int on) { kq_base_setblendmode(level, on); }
    int getblendmode() { return kq_base_getblendmode(level); }
    void setflagquit(int value) { kq_base_setflagquit(level, value); }
    int getflagquit() { return kq_base_getflagquit(level); }
    void setname(const char *name) { kq_base_setname(level, name); }
    char *getname() { return kq_base_getname(level); }
    void savesequence() { kq_base_savesequence(level); }
    void loadsequence() { kq_base_loadsequence(level); }
    void disablefog() { kq_base_disablefog(level); }
    // Nine ints in a row, so the compiler can't catch a wrong order. Note that densitystart stands
    // before density, and that the colour sits between step and fadefactor.
    void enablefog(int depth, int densitystart, int density, int start, int step, int red, int green, int blue,
                   int fadefactor)
    {
        kq_base_enablefog(level, depth, densitystart, density, start, step, red, green, blue, fadefactor);
    }
    int ismanaging() { return kq_base_ismanaging(level); }
    int isinstalled() { return kq_base_isinstalled(level); }
    void forcedisplay() { kq_base_forcedisplay(level); }
    void forcemanageautomat() { kq_base_forcemanageautomat(level); }
    int flush() { return kq_base_flush(level); }
    void multipassdisplay() { kq_base_multipassdisplay(level); }
    // Start and end are separate calls, and this class keeps no note of which has been made. The
    // caller has to keep them in order and give both the intended sequence.
    void enddisplay(int sequence) { kq_base_enddisplay(level, sequence); }
    void startdisplay(int sequence) { kq_base_startdisplay(level, sequence); }
    void endmanage() { kq_base_endmanage(level); }
    void startmanage() { kq_base_startmanage(level); }
    int manage() { return kq_base_manage(level); }
    void restart() { kq_base_restart(level); }
    int uninstall() { return kq_base_uninstall(level); }
    // Acts on this object's level, while the static getinstalledbase asks for the installed one
    // without needing an object.
    void install() { kq_base_install(level); }
    void setworld3drendersequence(int mask) { kq_base_setworld3drendersequence(level, mask); }
    int getworld3drendersequence() { return kq_base_getworld3drendersequence(level); }
    int generategeom(int type) { return kq_base_generategeom(level, type); }
    void optimizetexture(int shift, int colours) { kq_base_optimizetexture(level, shift, colours); }
    void optimizeanim(int minimum) { kq_base_optimizeanim(level, minimum); }
    void importtexture(const char *directory) { kq_base_importtexture(level, directory); }
    // The size comes first here and the bytes second, unlike setbundledata.
    void setzoz(int size, uint8_t *bytes) { kq_base_setzoz(level, size, bytes); }
    // The second argument is the address of a pointer, so the caller passes no buffer, only a
    // place for the size and a place for the bytes' address.
    void getzoz(int *size, uint8_t **bytes) { kq_base_getzoz(level, size, bytes); }
    void purgeworld3d() { kq_base_purgeworld3d(level); }
    void check() { kq_base_check(level); }
    int getref() { return kq_base_getref(level); }
    // Returns the record and not this object. The extra reference is held on the record, and the
    // object lasts as long as the record does.
    kq_tbase *addref() { return kq_base_addref(level); }
    int save(const char *name) { return kq_base_save(level, name); }

    // Frees the level with its elements, and their objects and this one.
    void free() { kq_base_free(level); }
    // Overrides the pair the constructor registered. With another callback, the level's release no
    // longer goes through deleteclass, and freeing this object becomes the caller's task.
    void setparentclass(void *value, kq_tdeleteparentclass callback)
    {
        kq_base_setparentclass(level, value, callback);
    }

private:
    using wrapper = kq_parentwrapper<kq_base>;
    // The object's only data member, set by the constructor that takes a record and not changed by
    // the methods here. Since the level can free this object, no method may be called on it after
    // the last release.
    kq_tbase *level;
};

// The look-ups from here on share one pattern: the C function finds the element's record in the
// level, then the element class turns that record into its object. They can be defined here
// because these element classes were included in full at the top.
inline kq_light *kq_base::getindexedlight(int index)
{
    return kq_light::getparentclass(kq_base_getindexedlight(level, index));
}
inline kq_light *kq_base::getnamedlight(const char *name)
{
    return kq_light::getparentclass(kq_base_getnamedlight(level, name));
}
inline kq_eventbox *kq_base::getindexedeventbox(int index)
{
    return kq_eventbox::getparentclass(kq_base_getindexedeventbox(level, index));
}
inline kq_eventbox *kq_base::getnamedeventbox(const char *name)
{
    return kq_eventbox::getparentclass(kq_base_getnamedeventbox(level, name));
}
inline kq_bitmap *kq_base::getindexedbitmap(int index)
{
    return kq_bitmap::getparentclass(kq_base_getindexedbitmap(level, index));
}
inline kq_bitmap *kq_base::getnamedbitmap(const char *name)
{
    return kq_bitmap::getparentclass(kq_base_getnamedbitmap(level, name));
}
inline kq_material3d *kq_base::getindexedbitmapmaterial3d(int index)
{
    return kq_material3d::getparentclass(kq_base_getindexedbitmapmaterial3d(level, index));
}
inline kq_material3d *kq_base::getnamedbitmapmaterial3d(const char *name)
{
    return kq_material3d::getparentclass(kq_base_getnamedbitmapmaterial3d(level, name));
}
// The field object returned is the one registered with the field's record; no reference is added
// for the caller in this method.
inline kq_field *kq_base::getfield()
{
    return kq_field::getparentclass(kq_base_getfield(level));
}
inline kq_field *kq_base::getbundlefield(int index)
{
    return kq_field::getparentclass(kq_base_getbundlefield(level, index));
}
inline kq_xarray *kq_base::getprojectilexarray()
{
    return kq_xarray::getparentclass(kq_base_getprojectilexarray(level));
}
inline kq_xarray *kq_base::getimmediatelightxarray()
{
    return kq_xarray::getparentclass(kq_base_getimmediatelightxarray(level));
}
// The test comes before getbaseclass, which would otherwise read through a null pointer. With null
// the level isn't asked at all and the answer is 0; with a box the C function's own answer passes
// through, including its -1.
inline int kq_base::geteventboxindex(kq_eventbox *box)
{
    return box != nullptr ? kq_base_geteventboxindex(level, box->getbaseclass()) : 0;
}
// Null gives -1 without touching the level, so nothing is inserted.
inline int kq_base::inserteventbox(kq_eventbox *box)
{
    return box != nullptr ? kq_base_inserteventbox(level, box->getbaseclass()) : -1;
}
// Follows the event box look-up: 0 for null, otherwise the C function's result. The bitmap look-up
// below has no such test and needs a real object.
inline int kq_base::getbitmapmaterial3dindex(kq_material3d *material)
{
    return material != nullptr ? kq_base_getbitmapmaterial3dindex(level, material->getbaseclass()) : 0;
}
inline int kq_base::getbitmapindex(kq_bitmap *bitmap)
{
    return kq_base_getbitmapindex(level, bitmap->getbaseclass());
}
inline int kq_base::insertbitmap(kq_bitmap *bitmap)
{
    return kq_base_insertbitmap(level, bitmap->getbaseclass());
}
inline int kq_base::getlightindex(kq_light *light)
{
    return kq_base_getlightindex(level, light->getbaseclass());
}
inline void kq_base::merge(kq_base *other)
{
    kq_base_merge(level, other->getbaseclass());
}
// With no null test, this can set a field but can't be used to take one away. The same goes for
// setbundlefield.
inline void kq_base::setfield(kq_field *field)
{
    kq_base_setfield(level, field->getbaseclass());
}
inline void kq_base::setbundlefield(int index, kq_field *field)
{
    kq_base_setbundlefield(level, index, field->getbaseclass());
}
// The light's object is replaced by its record and placed right after the level; the remaining
// arguments follow in their given order. The light must be a valid object, even though position,
// colour and radius are given separately.
inline void kq_base::launchimmediatelight(kq_light *light, int sector, float x, float y, float z, int red, int green,
                                          int blue, float radius, uint32_t flags)
{
    kq_base_launchimmediatelight(level, light->getbaseclass(), sector, x, y, z, red, green, blue, radius, flags);
}

// These end with this class's methods on their objects.
#include "kq_path.hpp"
#include "kq_pathfind.hpp"
#include "kq_world3d.hpp"

#endif
