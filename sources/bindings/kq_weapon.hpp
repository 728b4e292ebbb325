/*
 * Gives C++ code an object view of the kq_tweapon record. Methods forward to the C function of the
 * same name with the stored record, so the state lives in the record and not in the object. Where
 * another object is involved, the class translates: arguments are unwrapped with getbaseclass
 * before the call, and returned records are turned back into objects with getparentclass. The end
 * of the header completes three kq_automat methods that need the full kq_weapon class.
 */
#ifndef KQ_WEAPON_HPP
#define KQ_WEAPON_HPP

// The weapon as an object: one object per record, holding only the record
// pointer, the record's parent with deleteclass as the callback, so the
// weapon's last release (its own, or its automat's) frees the object. The
// projectile class stays a record.

#include "kq_actor.hpp"
#include "kq_automat.hpp"
#include "kq_parentclass.hpp"
#include "kq_weapon.h"
#include "kq_weapon_bind.h"

// Not meant to be copied: the implicit copy would hold the same record pointer, but the record's
// parent would still be the first object, so the copy would not be told when the record goes.
class kq_weapon {
public:
    using record = kq_tweapon;
    static constexpr const char *source = "kq_weapon_hpp";

    // Sets nothing: an object from cleared memory holds null.
    kq_weapon() {}
    // Binds an existing record. There is no null test here; the pointer goes straight to
    // kq_weapon_setparentclass.
    explicit kq_weapon(kq_tweapon *record) : weapon(record)
    {
        // From here the record can destroy this object through deleteclass, so the object must
        // have been allocated in the way deleteclass releases, not on the stack or inside another
        // object.
        kq_weapon_setparentclass(record, this, kq_weapon::deleteclass);
    }
    // Neither frees nor detaches the record.
    ~kq_weapon() {}

    // Hands out the bare record without adding a reference; a caller that keeps it should use
    // addref.
    kq_tweapon *getbaseclass() { return weapon; }
    // Works through the parent link made in the constructor, so it is meant for records that were
    // bound to a kq_weapon.
    static kq_weapon *getparentclass(kq_tweapon *record) { return wrapper::getparentclass(record); }
    // Static, so it has no hidden object argument and can be given to the C code as a plain
    // callback.
    static void deleteclass(void *object) { wrapper::deleteclass(object); }
    static int ginstall() { return kq_weapon_ginstall(); }

    // ---- factory: a fresh object, or null when no record is made ----

    static kq_weapon *newweapon() { return wrapper::bind(kq_weapon_new()); }

    // ---- the records it points to, as objects ----

    kq_automat *getptrautomat() { return kq_automat::getparentclass(kq_weapon_getptrautomat(weapon)); }
    // A separate link from getactorlink: each has its own getter and setter in the C interface,
    // and setting one here does not call the setter of the other.
    kq_actor *getptractor() { return kq_actor::getparentclass(kq_weapon_getptractor(weapon)); }
    kq_actor *getactorlink() { return kq_actor::getparentclass(kq_weapon_getactorlink(weapon)); }

    // ---- with other objects (valid ones; their records in their place) ----

    void setactorlink(kq_actor *actor) { kq_weapon_setactorlink(weapon, actor->getbaseclass()); }
    // getbaseclass is called on the argument before the C function runs, so null cannot be passed
    // here to clear the link. The same holds for the two actor setters.
    void setptrautomat(kq_automat *automat) { kq_weapon_setptrautomat(weapon, automat->getbaseclass()); }
    void setptractor(kq_actor *actor) { kq_weapon_setptractor(weapon, actor->getbaseclass()); }

    // ---- the record ----

    void manage() { kq_weapon_manage(weapon); }
    // Takes an index, not a particle object, and forwards it without a range test. The hit version
    // below works the same way on its own setting.
    void setprojectileparticleimpact(int index) { kq_weapon_setprojectileparticleimpact(weapon, index); }
    int getprojectileparticleimpact() { return kq_weapon_getprojectileparticleimpact(weapon); }
    void setprojectileparticlehit(int index) { kq_weapon_setprojectileparticlehit(weapon, index); }
    int getprojectileparticlehit() { return kq_weapon_getprojectileparticlehit(weapon); }
    void setprojectiledamagedistance(float value) { kq_weapon_setprojectiledamagedistance(weapon, value); }
    float getprojectiledamagedistance() { return kq_weapon_getprojectiledamagedistance(weapon); }
    void setprojectilegravityenergylost(float value) { kq_weapon_setprojectilegravityenergylost(weapon, value); }
    float getprojectilegravityenergylost() { return kq_weapon_getprojectilegravityenergylost(weapon); }
    void setprojectilegravityfactor(float value) { kq_weapon_setprojectilegravityfactor(weapon, value); }
    float getprojectilegravityfactor() { return kq_weapon_getprojectilegravityfactor(weapon); }
    void setprojectilegravityspeed(float value) { kq_weapon_setprojectilegravityspeed(weapon, value); }
    float getprojectilegravityspeed() { return kq_weapon_getprojectilegravityspeed(weapon); }
    void setprojectilespeedenergylost(float value) { kq_weapon_setprojectilespeedenergylost(weapon, value); }
    float getprojectilespeedenergylost() { return kq_weapon_getprojectilespeedenergylost(weapon); }
    void setprojectilespeed(float value) { kq_weapon_setprojectilespeed(weapon, value); }
    float getprojectilespeed() { return kq_weapon_getprojectilespeed(weapon); }
    // In milliseconds, going by the parameter, as is setfrequency.
    void setprojectilelife(int ms) { kq_weapon_setprojectilelife(weapon, ms); }
    int getprojectilelife() { return kq_weapon_getprojectilelife(weapon); }
    void setprojectiledisplay(int flag) { kq_weapon_setprojectiledisplay(weapon, flag); }
    int getprojectiledisplay() { return kq_weapon_getprojectiledisplay(weapon); }
    void setprojectilepos(float x, float y, float z) { kq_weapon_setprojectilepos(weapon, x, y, z); }
    // Results come back through the three pointers, which are forwarded untested.
    void getprojectilepos(float *x, float *y, float *z) { kq_weapon_getprojectilepos(weapon, x, y, z); }
    // Takes and returns the script record itself, so no translation through getbaseclass or
    // getparentclass happens here.
    void setprojectileclass(kq_tzov *projectileclass) { kq_weapon_setprojectileclass(weapon, projectileclass); }
    kq_tzov *getprojectileclass() { return kq_weapon_getprojectileclass(weapon); }
    void setprojectilemodel(int model) { kq_weapon_setprojectilemodel(weapon, model); }
    int getprojectilemodel() { return kq_weapon_getprojectilemodel(weapon); }
    void setsoundhit(const char *name) { kq_weapon_setsoundhit(weapon, name); }
    // The setter takes const text but the getter returns plain char *, so the compiler will not
    // stop a caller from writing through the result. The other sound getters and getname are
    // alike.
    char *getsoundhit() { return kq_weapon_getsoundhit(weapon); }
    void setsoundimpact(const char *name) { kq_weapon_setsoundimpact(weapon, name); }
    char *getsoundimpact() { return kq_weapon_getsoundimpact(weapon); }
    void setsoundrebound(const char *name) { kq_weapon_setsoundrebound(weapon, name); }
    char *getsoundrebound() { return kq_weapon_getsoundrebound(weapon); }
    void setsoundempty(const char *name) { kq_weapon_setsoundempty(weapon, name); }
    char *getsoundempty() { return kq_weapon_getsoundempty(weapon); }
    void setsoundfire(const char *name) { kq_weapon_setsoundfire(weapon, name); }
    char *getsoundfire() { return kq_weapon_getsoundfire(weapon); }
    void setsounddistance(float distance) { kq_weapon_setsounddistance(weapon, distance); }
    float getsounddistance() { return kq_weapon_getsounddistance(weapon); }
    void setlastfiretype(int type) { kq_weapon_setlastfiretype(weapon, type); }
    int getlastfiretype() { return kq_weapon_getlastfiretype(weapon); }
    void setpower(float power) { kq_weapon_setpower(weapon, power); }
    float getpower() { return kq_weapon_getpower(weapon); }
    void setfrequency(int ms) { kq_weapon_setfrequency(weapon, ms); }
    int getfrequency() { return kq_weapon_getfrequency(weapon); }
    // An int used as a flag, as the C interface returns it; enable and disable change it.
    int isenabled() { return kq_weapon_isenabled(weapon); }
    void disable() { kq_weapon_disable(weapon); }
    void enable() { kq_weapon_enable(weapon); }
    // The position is given in floats but the angles in whole numbers, so a float angle loses its
    // fraction on the way in. The result of kq_weapon_fire is returned as it is.
    int fire(float x, float y, float z, int angx, int angy, int angz)
    {
        return kq_weapon_fire(weapon, x, y, z, angx, angy, angz);
    }
    void uninstall() { kq_weapon_uninstall(weapon); }
    void install() { kq_weapon_install(weapon); }
    void setnbproj(int count) { kq_weapon_setnbproj(weapon, count); }
    int getnbproj() { return kq_weapon_getnbproj(weapon); }
    void setnbfirstproj(int count) { kq_weapon_setnbfirstproj(weapon, count); }
    int getnbfirstproj() { return kq_weapon_getnbfirstproj(weapon); }
    // The place for a caller's own data. The parent value is not free for that, since it holds
    // this object.
    void setuserpointer(void *pointer) { kq_weapon_setuserpointer(weapon, pointer); }
    void *getuserpointer() { return kq_weapon_getuserpointer(weapon); }
    void setid(int id) { kq_weapon_setid(weapon, id); }
    int getid() { return kq_weapon_getid(weapon); }
    void setname(const char *name) { kq_weapon_setname(weapon, name); }
    char *getname() { return kq_weapon_getname(weapon); }
    int getref() { return kq_weapon_getref(weapon); }
    // Returns the record, not the object. The count belongs to the record, so each addref needs a
    // matching free.
    kq_tweapon *addref() { return kq_weapon_addref(weapon); }
    // Below 0 the weapon goes, and with it this object.
    int free() { return kq_weapon_free(weapon); }
    // Overrides the link set by the constructor. With another value or callback, getparentclass no
    // longer finds this object and the last release no longer frees it, so the caller takes over
    // both duties.
    kq_tweapon *setparentclass(void *value, kq_tparentcallback callback)
    {
        return kq_weapon_setparentclass(weapon, value, callback);
    }

private:
    using wrapper = kq_parentwrapper<kq_weapon>;
    // Left unset by the default constructor and passed on unchecked by the methods, so such an
    // object needs a record before use. Once free has released the record for good, neither this
    // pointer nor the object may be used.
    kq_tweapon *weapon;
};

// The automat's weapons, now that weapons are objects.
inline kq_weapon *kq_automat::getnamedweapon(const char *name)
{
    // Defined here because the conversion needs the complete kq_weapon class; code calling these
    // three methods must include this header. They are inline so that several source files can do
    // so without duplicate definitions.
    return kq_weapon::getparentclass(kq_automat_getnamedweapon(automat, name));
}
inline kq_weapon *kq_automat::getindexedweapon(int index)
{
    // The index is forwarded without a range test, and the record found is turned into its object.
    return kq_weapon::getparentclass(kq_automat_getindexedweapon(automat, index));
}
inline int kq_automat::getweaponindex(kq_weapon *weapon)
{
    // The automat knows records, so the object is unwrapped first; a null weapon is not allowed.
    return kq_automat_getweaponindex(automat, weapon->getbaseclass());
}

#endif
