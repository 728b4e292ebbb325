/*
 * Wraps a kq_tskin record in a C++ object whose methods swap object arguments for their records
 * and call the matching kq_skin function. The link runs both ways: the object holds the record
 * pointer, and the constructor stores the object's address in the record. That stored address is
 * what lets a record coming back from a kq_skin call be turned into its object again, as load and
 * getscn3d do. The object keeps no other state, so results and failures are those of the kq_skin
 * functions. Releasing goes through free, not through the destructor.
 */
#ifndef KQ_SKIN_HPP
#define KQ_SKIN_HPP

// The skin as an object: one object per record, holding only the record
// pointer, the record's parent with deleteclass as the callback, so the
// skin's last release frees the object; its level scenes' objects go with
// the scenes.

#include "kq_base.hpp"
#include "kq_parentclass.hpp"
#include "kq_scn3d.hpp"
#include "kq_skin.h"
#include "kq_skin_bind.h"
#include "kq_world3d.hpp"

class kq_skin {
public:
    using record = kq_tskin;
    static constexpr const char *source = "kq_skin_hpp";

    // An object without a record: nothing is attached, and the other methods then pass a null skin
    // on. No method assigns the pointer later, so such an object stays empty.
    kq_skin() : skin(nullptr) {}
    // The record keeps this object's address, so the object has to stay where it is for as long as
    // the record points to it. A later setparentclass call goes to the same kq_skin_setparentclass
    // and puts another value and callback in place of this pair.
    explicit kq_skin(kq_tskin *record) : skin(record) { kq_skin_setparentclass(record, this, kq_skin::deleteclass); }
    // Neither frees nor detaches the record.
    ~kq_skin() {}

    // Hands out the held pointer as it is; no reference is added, so a caller that keeps it needs
    // its own addref.
    kq_tskin *getbaseclass() { return skin; }
    static kq_skin *getparentclass(kq_tskin *record) { return wrapper::getparentclass(record); }
    // Static because it is passed as the record's callback: a plain function pointer taking void *
    // cannot carry a this pointer.
    static void deleteclass(void *object) { wrapper::deleteclass(object); }
    static int ginstall() { return kq_skin_ginstall(); }

    // ---- factories: null when no record is made ----

    static kq_skin *newskin() { return wrapper::bind(kq_skin_new()); }
    // The new record gets an object of its own through bind; this object stays tied to the record
    // it had.
    kq_skin *copy() { return wrapper::bind(kq_skin_copy(skin)); }
    static kq_skin *loadchunck(kq_world3d *world, int file, int filelen, int offset)
    {
        // Asks the record for its parent, where newskin and copy bind an object to a fresh record.
        return getparentclass(kq_skin_loadchunck(worldof(world), file, filelen, offset));
    }
    static kq_skin *load(kq_world3d *world, const char *filename)
    {
        // Same route as loadchunck: the object returned is the one getparentclass finds for the
        // loaded record.
        return getparentclass(kq_skin_load(worldof(world), filename));
    }

    // ---- with other objects (their records in their place) ----

    // Below 0 the skin goes, its level scenes out of the world, and this
    // object with it.
    int free(kq_world3d *world) { return kq_skin_free(worldof(world), skin); }
    void install(kq_world3d *world) { kq_skin_install(worldof(world), skin); }
    void uninstall(kq_world3d *world) { kq_skin_uninstall(worldof(world), skin); }
    // The result is the object belonging to the level's scene record, not a wrapper made for this
    // call.
    kq_scn3d *getscn3d(int level) { return kq_scn3d::getparentclass(kq_skin_getscn3d(skin, level)); }
    void setscn3d(kq_world3d *world, kq_scn3d *scn3d) { kq_skin_setscn3d(worldof(world), skin, sceneof(scn3d)); }
    // Here the skin comes before the world, while the other calls that take a world want the world
    // first. Keep the order when editing.
    void generatelod(kq_world3d *world, kq_scn3d *scn3d) { kq_skin_generatelod(skin, worldof(world), sceneof(scn3d)); }
    void freelod(kq_world3d *world, int level) { kq_skin_freelod(worldof(world), skin, level); }
    void freescn3d(kq_world3d *world) { kq_skin_freescn3d(worldof(world), skin); }
    void insertanim(kq_scn3d *scn3d, const char *name) { kq_skin_insertanim(skin, sceneof(scn3d), name); }
    void replaceanim(int numanim, kq_scn3d *scn3d, const char *name)
    {
        kq_skin_replaceanim(skin, numanim, sceneof(scn3d), name);
    }
    void cloneanim(kq_skin *target) { kq_skin_cloneanim(skin, wrapper::base(target)); }
    void process(kq_base *base, int level, float posx, float posy, float posz, int angx, int angy, int angz,
                 kq_tmatrix *matrix, int posanim, int blendanim, float blendfactor, int mode)
    {
        // The skin's record leads and base follows as its own record; matrix is already a record
        // pointer and passes through unchanged.
        kq_skin_process(skin, kq_parentwrapper<kq_base>::base(base), level, posx, posy, posz, angx, angy, angz, matrix,
                        posanim, blendanim, blendfactor, mode);
    }

    // ---- the record ----

    void setparentclass(void *value, kq_tdeleteparentclass callback) { kq_skin_setparentclass(skin, value, callback); }
    int initanimblendanim(int lastanim, int nextanim) { return kq_skin_initanimblendanim(skin, lastanim, nextanim); }
    void setanimblendanim(int anim, int blendanim) { kq_skin_setanimblendanim(skin, anim, blendanim); }
    int getanimblendanim(int anim) { return kq_skin_getanimblendanim(skin, anim); }
    float initanimblend(int lastanim, int nextanim) { return kq_skin_initanimblend(skin, lastanim, nextanim); }
    void setanimblend(int index, int type) { kq_skin_setanimblend(skin, index, type); }
    int getanimblend(int index) { return kq_skin_getanimblend(skin, index); }
    void setanimevent(int index, int event) { kq_skin_setanimevent(skin, index, event); }
    int getanimevent(int index) { return kq_skin_getanimevent(skin, index); }
    int getanimsize(int index) { return kq_skin_getanimsize(skin, index); }
    int getanimstart(int index) { return kq_skin_getanimstart(skin, index); }
    void setanimname(int index, const char *animname) { kq_skin_setanimname(skin, index, animname); }
    char *getanimname(int index) { return kq_skin_getanimname(skin, index); }
    int getnamedanim(const char *name) { return kq_skin_getnamedanim(skin, name); }
    int getnbanim() { return kq_skin_getnbanim(skin); }
    // Two results: the return value, and the new track position written through newpostrack.
    int updateanim(int numanim, int lastpostrack, int *newpostrack)
    {
        return kq_skin_updateanim(skin, numanim, lastpostrack, newpostrack);
    }
    int initanim(int numanim) { return kq_skin_initanim(skin, numanim); }
    void optimizeanim(int numanim) { kq_skin_optimizeanim(skin, numanim); }
    void deleteanim(int numanim) { kq_skin_deleteanim(skin, numanim); }
    void uncloneanim() { kq_skin_uncloneanim(skin); }
    void clonelodanim() { kq_skin_clonelodanim(skin); }
    int weldgetdstvertexlink(int level, int weld, int index)
    {
        return kq_skin_weldgetdstvertexlink(skin, level, weld, index);
    }
    int weldgetsrcvertexlink(int level, int weld, int index)
    {
        return kq_skin_weldgetsrcvertexlink(skin, level, weld, index);
    }
    int weldgetnbvertexlink(int level, int weld) { return kq_skin_weldgetnbvertexlink(skin, level, weld); }
    int weldgetdstobj3d(int level, int weld) { return kq_skin_weldgetdstobj3d(skin, level, weld); }
    int weldgetsrcobj3d(int level, int weld) { return kq_skin_weldgetsrcobj3d(skin, level, weld); }
    int getnbweld(int level) { return kq_skin_getnbweld(skin, level); }
    void deleteweld(int level, int numobj) { kq_skin_deleteweld(skin, level, numobj); }
    // Only C++ callers can leave depth out; the script declaration lists it as a third int to be
    // given.
    void makeweld(int level, int numobj, int depth = 0) { kq_skin_makeweld(skin, level, numobj, depth); }
    int getnblod() { return kq_skin_getnblod(skin); }
    void check() { kq_skin_check(skin); }
    int getref() { return kq_skin_getref(skin); }
    // Pairs with free: every reference added here needs its own free before the skin, and this
    // object with it, can go.
    int addref() { return kq_skin_addref(skin); }
    int savechunck(int file) { return kq_skin_savechunck(skin, file); }
    int save(const char *filename) { return kq_skin_save(skin, filename); }

private:
    using wrapper = kq_parentwrapper<kq_skin>;
    // Set once by a constructor and never released by the destructor.
    kq_tskin *skin;

    // Gives the C side the record it expects in place of the world object.
    static kq_tworld3d *worldof(kq_world3d *world) { return kq_parentwrapper<kq_world3d>::base(world); }
    static kq_tscn3d *sceneof(kq_scn3d *scn3d) { return kq_parentwrapper<kq_scn3d>::base(scn3d); }
};

// The world's members that take a skin, now that its class is complete.
inline void kq_world3d::uninstallskin(kq_skin *skin, int level)
{
    // Here world is the kq_world3d member holding its record, not a parameter. The definition must
    // stay inline, since a header included by several sources would otherwise define the function
    // more than once.
    kq_world3d_uninstallskin(world, kq_parentwrapper<kq_skin>::base(skin), level);
}

inline void kq_world3d::installskin(kq_skin *skin, int level)
{
    // The mirror of uninstallskin, with the same argument order: world record, skin record, level.
    kq_world3d_installskin(world, kq_parentwrapper<kq_skin>::base(skin), level);
}

#endif
