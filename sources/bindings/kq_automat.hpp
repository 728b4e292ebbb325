/*
 * Lets C++ code drive automat records through method calls. A method puts the stored record in
 * front of its arguments and hands the work to a kq_automat_ function, so the state lives in the
 * record and nothing is cached here. Objects passed in are swapped for their records before the
 * call, and automats, actors and pathfinds that come back are swapped for their objects after it.
 * Creation runs from kq_automat_new through the wrapper's bind; destruction runs the other way,
 * from the record's last release back through deleteclass.
 */
#ifndef KQ_AUTOMAT_HPP
#define KQ_AUTOMAT_HPP

// The automat as an object: one object per record, holding only the record
// pointer, the record's parent with deleteclass as the callback, so the
// automat's last release frees the object (and its weapons' with them).
// The message id and the family table are shared by all automats: their
// methods take no record. The weapon and player methods are defined after those
// classes.

#include "kq_actor.hpp"
#include "kq_automat.h"
#include "kq_automat_bind.h"
#include "kq_parentclass.hpp"
#include "kq_pathfind.hpp"

// Only pointers to these two classes appear below, so a declaration is enough. The bodies that
// call into them need the full classes and therefore can't be written inside this class.
class kq_player;
class kq_weapon;

class kq_automat {
public:
    using record = kq_tautomat;
    static constexpr const char *source = "kq_automat_hpp";

    // Sets nothing: an object from cleared memory holds null.
    kq_automat() {}
    // Explicit, so a bare record pointer never turns into a temporary object by conversion. Such a
    // temporary would register its own address with the record and then vanish, leaving the record
    // with a dead parent.
    explicit kq_automat(kq_tautomat *record) : automat(record)
    {
        // From here on the record knows its object, which is what lets getparentclass go from
        // record to object. The object must therefore stay at this address: a copy would hold the
        // same record without being its parent.
        kq_automat_setparentclass(record, this, kq_automat::deleteclass);
    }
    // Neither frees nor detaches the record.
    ~kq_automat() {}

    // Hands out the stored pointer as it is and adds no reference. Code that keeps the record
    // beyond the life of its owner should call addref and later free.
    kq_tautomat *getbaseclass() { return automat; }
    static kq_automat *getparentclass(kq_tautomat *record) { return wrapper::getparentclass(record); }
    // Static with a void pointer argument because the record stores its address as a plain
    // callback. It belongs to the record's release; calling it by hand would free the object while
    // the record still names it as parent.
    static void deleteclass(void *object) { wrapper::deleteclass(object); }
    static int ginstall() { return kq_automat_ginstall(); }

    // ---- factory: a fresh object, or null when no record is made ----

    static kq_automat *newautomat() { return wrapper::bind(kq_automat_new()); }

    // ---- shared by every automat ----

    void setmessageid(int id) { kq_automat_setmessageid(id); }
    static int getmessageid() { return kq_automat_getmessageid(); }
    static void setfamilyflag(int family, int targetfamily, int flag)
    {
        kq_automat_setfamilyflag(family, targetfamily, flag);
    }
    static int getfamilyflag(int family, int targetfamily) { return kq_automat_getfamilyflag(family, targetfamily); }
    // No record is passed, so this drops the family table for all automats at once, not just the
    // entries of one automat's family.
    static void freefamily() { kq_automat_freefamily(); }
    static int insertfamily() { return kq_automat_insertfamily(); }

    // ---- the records it points to, as objects ----

    kq_pathfind *getpathfind() { return kq_pathfind::getparentclass(kq_automat_getpathfind(automat)); }
    kq_weapon *getnamedweapon(const char *name);
    kq_weapon *getindexedweapon(int index);
    // The C call gives a record, and getparentclass then gives the object registered with it. No
    // new object is made, so two calls that find the same target give the same pointer.
    kq_automat *gettarget() { return getparentclass(kq_automat_gettarget(automat)); }
    kq_automat *checktarget() { return getparentclass(kq_automat_checktarget(automat)); }
    kq_actor *getptractor() { return kq_actor::getparentclass(kq_automat_getptractor(automat)); }
    kq_player *getptrplayer();

    // ---- with other objects (their records in their place) ----

    // Null for no killer, and null clears the target.
    void killlife(kq_automat *killer, float numlife, int flaghit)
    {
        kq_automat_killlife(automat, wrapper::base(killer), numlife, flaghit);
    }
    // Uses the wrapper's base instead of target->getbaseclass() because null is a legal argument
    // here and must reach the C function as a null record.
    void settarget(kq_automat *target) { kq_automat_settarget(automat, wrapper::base(target)); }
    // These need valid objects.
    void setpathfind(kq_pathfind *pathfind) { kq_automat_setpathfind(automat, pathfind->getbaseclass()); }
    int getweaponindex(kq_weapon *weapon);
    // Reads the record out of the actor directly, with no null test, so unlike settarget this
    // can't be used to clear the link.
    void setptractor(kq_actor *actor) { kq_automat_setptractor(automat, actor->getbaseclass()); }

    // ---- the record ----

#define KQ_AUTOMAT_FORWARDFLOAT(f)                                                                                    \
    float get##f() { return kq_automat_get##f(automat); }                                                              \
    void set##f(float value) { kq_automat_set##f(automat, value); }
// Token pasting builds both names from one list entry. An entry abc gives getabc(), which calls
// kq_automat_getabc(automat), and setabc(value), which calls kq_automat_setabc(automat, value).
// The float macro above works the same way, with float in place of int.
#define KQ_AUTOMAT_FORWARDINT(f)                                                                                      \
    int get##f() { return kq_automat_get##f(automat); }                                                                \
    void set##f(int value) { kq_automat_set##f(automat, value); }
// Sounds get a setter only: an entry abc gives setsoundabc(name) and no matching getter.
#define KQ_AUTOMAT_FORWARDSOUND(s)                                                                                    \
    void setsound##s(const char *name) { kq_automat_setsound##s(automat, name); }
    // The lists apply the macro they are given to their entries, so a new entry adds its methods
    // here without an edit to this class. The C functions with the pasted names must exist as
    // well, or the expansion won't compile.
    KQ_AUTOMAT_FLOATFIELDS(KQ_AUTOMAT_FORWARDFLOAT)
    KQ_AUTOMAT_INTFIELDS(KQ_AUTOMAT_FORWARDINT)
    KQ_AUTOMAT_SOUNDS(KQ_AUTOMAT_FORWARDSOUND)
#undef KQ_AUTOMAT_FORWARDFLOAT
#undef KQ_AUTOMAT_FORWARDINT
#undef KQ_AUTOMAT_FORWARDSOUND
    void resetjump() { kq_automat_resetjump(automat); }
    void resetinertiapos() { kq_automat_resetinertiapos(automat); }
    void project(float speed, float speedgravity, int angy) { kq_automat_project(automat, speed, speedgravity, angy); }
    void setgroupanim(int slot, int value) { kq_automat_setgroupanim(automat, slot, value); }
    int getgroupanim(int slot) { return kq_automat_getgroupanim(automat, slot); }
    void updategroupanim() { kq_automat_updategroupanim(automat); }
    int getcurrentgroupanim() { return kq_automat_getcurrentgroupanim(automat); }
    void setnextgroupanim(int group) { kq_automat_setnextgroupanim(automat, group); }
    int getnextgroupanim() { return kq_automat_getnextgroupanim(automat); }
    void resetlastjumplevel() { kq_automat_resetlastjumplevel(automat); }
    float getlastjumplevel() { return kq_automat_getlastjumplevel(automat); }
    void setcurrentweapon(int index) { kq_automat_setcurrentweapon(automat, index); }
    int getcurrentweapon() { return kq_automat_getcurrentweapon(automat); }
    int getnbweapon() { return kq_automat_getnbweapon(automat); }
    void freeweapon() { kq_automat_freeweapon(automat); }
    void deleteweapon(int index) { kq_automat_deleteweapon(automat, index); }
    // Returns the weapon's record, not a kq_weapon. Use getnamedweapon or getindexedweapon where
    // the object is wanted.
    kq_tweapon *insertweapon(const char *name) { return kq_automat_insertweapon(automat, name); }
    void sethiddenwhendead(int flag) { kq_automat_sethiddenwhendead(automat, flag); }
    int gethiddenwhendead() { return kq_automat_gethiddenwhendead(automat); }
    void setperpendicularangz(int flag) { kq_automat_setperpendicularangz(automat, flag); }
    int getperpendicularangz() { return kq_automat_getperpendicularangz(automat); }
    void setperpendicularangx(int flag) { kq_automat_setperpendicularangx(automat, flag); }
    int getperpendicularangx() { return kq_automat_getperpendicularangx(automat); }
    void setfamily(int family) { kq_automat_setfamily(automat, family); }
    int getfamily() { return kq_automat_getfamily(automat); }
    void setlife(float life) { kq_automat_setlife(automat, life); }
    float getlife() { return kq_automat_getlife(automat); }
    void setfirstlife(float life) { kq_automat_setfirstlife(automat, life); }
    float getfirstlife() { return kq_automat_getfirstlife(automat); }
    void resetflagagressive() { kq_automat_resetflagagressive(automat); }
    void setflagagressive() { kq_automat_setflagagressive(automat); }
    int getflagagressive() { return kq_automat_getflagagressive(automat); }
    int interpolang(int angx, int angy, int angz, int step)
    {
        return kq_automat_interpolang(automat, angx, angy, angz, step);
    }
    void transformvector3d(float *x, float *y, float *z) { kq_automat_transformvector3d(automat, x, y, z); }
    void transformvector2d(float *x, float *z) { kq_automat_transformvector2d(automat, x, z); }
    void setuserpointer(void *pointer) { kq_automat_setuserpointer(automat, pointer); }
    void *getuserpointer() { return kq_automat_getuserpointer(automat); }
    int isfirewhenrun() { return kq_automat_isfirewhenrun(automat); }
    void dontfirewhenrun() { kq_automat_dontfirewhenrun(automat); }
    void firewhenrun() { kq_automat_firewhenrun(automat); }
    int getdeltaanglook() { return kq_automat_getdeltaanglook(automat); }
    int islookingtarget() { return kq_automat_islookingtarget(automat); }
    void dontlooktarget() { kq_automat_dontlooktarget(automat); }
    void looktarget() { kq_automat_looktarget(automat); }
    void setwaitturntarget(int flag) { kq_automat_setwaitturntarget(automat, flag); }
    int getwaitturntarget() { return kq_automat_getwaitturntarget(automat); }
    void gettargetdeltaang(int *deltaangx, int *deltaangy)
    {
        kq_automat_gettargetdeltaang(automat, deltaangx, deltaangy);
    }
    void gettargetang(int *angx, int *angy) { kq_automat_gettargetang(automat, angx, angy); }
    void setang(int angx, int angy, int angz) { kq_automat_setang(automat, angx, angy, angz); }
    void getang(int *angx, int *angy, int *angz) { kq_automat_getang(automat, angx, angy, angz); }
    int issleeping() { return kq_automat_issleeping(automat); }
    void unsleep() { kq_automat_unsleep(automat); }
    void sleep() { kq_automat_sleep(automat); }
    void disable() { kq_automat_disable(automat); }
    void enable() { kq_automat_enable(automat); }
    int isenabled() { return kq_automat_isenabled(automat); }
    void setstate(int state) { kq_automat_setstate(automat, state); }
    int getstate() { return kq_automat_getstate(automat); }
    int getref() { return kq_automat_getref(automat); }
    // The count belongs to the record, not to this object, and the record is what comes back.
    // Balance the call with free(), since the object lives until the record's last release.
    kq_tautomat *addref() { return kq_automat_addref(automat); }
    // Below 0 the automat goes with its weapons, and their objects with it.
    int free() { return kq_automat_free(automat); }
    // The constructor has already made this call with the object and deleteclass. Registering
    // another value or callback changes what the record's last release calls, and then this object
    // is no longer freed by it.
    kq_tautomat *setparentclass(void *value, kq_tparentcallback callback)
    {
        return kq_automat_setparentclass(automat, value, callback);
    }

private:
    using wrapper = kq_parentwrapper<kq_automat>;
    // The only data member. The constructor that takes a record sets it and no method changes it
    // later, so an object stays with one record for life. Methods pass it on without a null test.
    kq_tautomat *automat;
};

// The actor's automat, now that automats are objects.
inline kq_automat *kq_actor::createautomat() { return kq_automat::getparentclass(kq_actor_createautomat(actor)); }
// Written here because it needs the whole kq_automat class, while kq_actor's own header comes
// earlier. It is inline so that several sources can include this header without defining the
// method twice.
inline kq_automat *kq_actor::getptrautomat() { return kq_automat::getparentclass(kq_actor_getptrautomat(actor)); }

#endif
