// Weapons: lifecycle, the owner's labels, reload, ammunition and the shot,
// and the plain accessors.
#include "kq_recordfield.h"
#include "kq_weapon.h"

#include "kq_actor.h"
#include "kq_automat.h"
#include "kq_base.h"
#include "kq_mem.h"
#include "kq_projectile.h"
#include "kq_sound.h"
#include "kq_str.h"
#include "kq_sys.h"
#include "kq_zovcall.h"

namespace {

// Passed with the line number to the allocation and release calls, so both report the same source
// name.
constexpr char kq_weapon_source[] = "sources/kq_weapon";
// Order follows kq_tweaponlabel: install stores the address found for entry i in label[i], so a
// new label needs its name and its enumerator at the same place.
constexpr const char *kq_weapon_labelname[kq_weapon_nblabel] = {"weapon_fire", "weapon_enable", "weapon_disable"};
// Order follows kq_tweaponprojlabel, since kq_weapon_setprojectileclass fills projectilelabel by
// the same index.
constexpr const char *kq_weapon_projlabelname[kq_weapon_nbprojlabel] = {"install", "uninstall", "manage"};

// The class is read from the actor at each call, so a weapon with no actor, or whose actor has no
// class, simply has nobody to tell.
kq_tzov *ownerclass(const kq_tweapon *weapon)
{
    return weapon->ptractor != nullptr ? weapon->ptractor->scriptclass : nullptr;
}

// A label of the owner's class run with its own variables in place; push
// runs first so that the label finds its arguments on the stack.
template <typename P> void runowner(kq_tweapon *weapon, int address, P &&push)
{
    kq_tzov *cls = ownerclass(weapon);
    // Leaving before push matters: arguments pushed for a label that never runs would stay on the
    // script stack. A negative address is an absent label, while 0 is a valid one.
    if (cls == nullptr || address < 0)
        return;
    // One class can serve several actors, so an actor may carry its own copy of the class
    // variables. That copy is put into the class before the label runs; an actor without one works
    // on the class's variables directly.
    auto *clone = static_cast<kq_uzovvar *>(weapon->ptractor->clonedvar);
    if (clone != nullptr)
        kq_zov_restoreclonedvar(cls, clone);
    push();
    kq_zov_execute(cls, address, 0, 0.0f, nullptr);
    // Saves what the script changed back into the actor's copy; without it the changes would be
    // lost at the next restore.
    if (clone != nullptr)
        kq_zov_clonevar(cls, clone);
}

// For labels without arguments: the empty push leaves the stack as it was.
void runowner(kq_tweapon *weapon, int address)
{
    runowner(weapon, address, [] {});
}

// Heard from the level's camera, at the shooter.
void playsound(const kq_tweapon *weapon, const kq_tactor *shooter, const char *name)
{
    kq_tbase *level = kq_base_getinstalledbase();
    // An empty name means the weapon has no such sound, and without an installed level there is no
    // camera to hear it from.
    if (name[0] == 0 || level == nullptr)
        return;
    float cx = 0.0f, cy = 0.0f, cz = 0.0f;
    int ax = 0, ay = 0, az = 0;
    kq_base_getcamerapos(level, &cx, &cy, &cz);
    kq_base_getcameraang(level, &ax, &ay, &az);
    // The listener's position and angles come first, then the source's position; the weapon's
    // sounddistance goes with the sound as it is.
    kq_sound_play3d(name, cx, cy, cz, ax, ay, az, shooter->pos[0], shooter->pos[1], shooter->pos[2], 255, 256,
                    weapon->sounddistance, 0);
}

// The start pivots about the head: the offset is taken from there, turned
// by the shooter's angles with the aim's x in place, and the angles come
// back right after the turn.
void launchprojectile(kq_tweapon *weapon, kq_tactor *shooter, int angx)
{
    // The caller has already reached the shooter through ptrautomat, so it is not null here.
    const float head = weapon->ptrautomat->headheight;
    float x = weapon->projectilepos[0];
    // With a start height of 1.5 and a head at 1.75, y becomes -0.25: only that quarter unit below
    // the head swings with the aim, and the head height is added back after the turn.
    float y = weapon->projectilepos[1] - head;
    float z = weapon->projectilepos[2];
    // Body pitch, head pitch and the caller's angx add up, so 100, 20 and 10 give 130. The sum is
    // made unsigned because angles may wrap around, and signed overflow is undefined in C++.
    const auto aimx = static_cast<int32_t>(static_cast<uint32_t>(angx) + static_cast<uint32_t>(shooter->ang[0]) +
                                           static_cast<uint32_t>(shooter->headang[0]));
    const int32_t kept = shooter->ang[0];
    // The transform reads the angles from the actor itself, so the aim is lent to it for this one
    // call; leaving it there would tilt the shooter's body with each shot.
    shooter->ang[0] = aimx;
    kq_actor_transformvector3d(shooter, &x, &y, &z);
    shooter->ang[0] = kept;
    y += head;
    const int32_t *l = weapon->projectilelabel;
    // The projectile takes the combined pitch but the shooter's own other two angles; the start is
    // the shooter's position plus the turned offset.
    kq_projectile_create(weapon->projectilemodel, weapon, weapon->projectileclass, l[kq_weapon_projlabelinstall],
                         l[kq_weapon_projlabeluninstall], l[kq_weapon_projlabelmanage], shooter->pos[0] + x,
                         shooter->pos[1] + y, shooter->pos[2] + z, aimx, shooter->ang[1], shooter->ang[2]);
}

} // namespace

// ---- lifecycle ----

kq_tweapon *kq_weapon_new()
{
    // Cleared memory gives the remaining defaults: enabled, no actor or automat, unlimited
    // ammunition, and a frequency of 0, which lets the weapon fire at each call.
    auto *weapon =
        static_cast<kq_tweapon *>(kq_mem_clearallocdebug(sizeof(kq_tweapon), kq_weapon_source, __LINE__));
    if (weapon == nullptr)
        return nullptr;
    weapon->projectileparticlehit = -1;
    weapon->projectileparticleimpact = -1;
    // Address 0 is a label: none may run before install looks them up.
    for (int32_t &label : weapon->label)
        label = -1;
    return weapon;
}

// Gives up one reference and destroys the weapon only when the count falls below zero. The result
// is the count after the release, so a negative value says the record is gone and the pointer must
// not be used again; a null weapon gives 0. It does not call kq_weapon_uninstall, so a caller that
// wants the owner's script told must do that first.
int kq_weapon_free(kq_tweapon *weapon)
{
    if (weapon == nullptr)
        return 0;
    const int ref = kq_parentclass_release(weapon);
    // Others still hold the weapon: neither the parent nor the projectiles hear of this release.
    if (ref >= 0)
        return ref;
    // The parent is told while the record is still whole, so its callback can read the weapon.
    kq_parentclass_notify(weapon);
    // Its projectiles read their tuning from it every frame.
    kq_projectile_forgetweapon(weapon);
    kq_mem_deallocdebug(weapon, kq_weapon_source, __LINE__);
    return ref;
}

kq_tweapon *kq_weapon_addref(kq_tweapon *weapon)
{
    return kq_parentclass_addref(weapon);
}

int kq_weapon_getref(kq_tweapon *weapon)
{
    return kq_parentclass_getref(weapon);
}

void *kq_weapon_getparentclass(kq_tweapon *weapon)
{
    return kq_parentclass_getparentclass(weapon);
}

kq_tweapon *kq_weapon_setparentclass(kq_tweapon *weapon, void *value, kq_tparentcallback callback)
{
    return kq_parentclass_setparentclass(weapon, value, callback);
}

// Needs ptractor set beforehand, since the labels come from its class. Without a class the cached
// labels are left as they were, which on a new weapon means absent.
void kq_weapon_install(kq_tweapon *weapon)
{
    if (weapon == nullptr)
        return;
    if (kq_tzov *cls = ownerclass(weapon); cls != nullptr) {
        // Cached before "weapon_install" runs, so that a script which enables, disables or fires
        // the weapon from there already finds its labels.
        for (int i = 0; i < kq_weapon_nblabel; i++)
            weapon->label[i] = kq_zov_getlabeladress(cls, kq_weapon_labelname[i]);
        runowner(weapon, kq_zov_getlabeladress(cls, "weapon_install"), [weapon] { kq_zov_pushvoid(weapon); });
    }
    // Reset last, so a shot tried inside the install script leaves no trace in the fire type.
    weapon->lastfiretype = kq_weapon_firetypenone;
}

// The label is looked up by name at each call because it is not among the cached ones.
void kq_weapon_uninstall(kq_tweapon *weapon)
{
    if (weapon != nullptr)
        runowner(weapon, kq_zov_getlabeladress(ownerclass(weapon), "weapon_uninstall"));
}

void kq_weapon_enable(kq_tweapon *weapon)
{
    if (weapon == nullptr || (weapon->flags & kq_weapon_flagdisabled) == 0)
        return;
    // The flag changes before the script runs, so a script that calls enable again from its label
    // returns at the test above instead of recursing.
    weapon->flags &= ~kq_weapon_flagdisabled;
    runowner(weapon, weapon->label[kq_weapon_labelenable]);
}

// Mirror of kq_weapon_enable. A new weapon starts enabled, so the first call of disable is the one
// that reaches the script.
void kq_weapon_disable(kq_tweapon *weapon)
{
    if (weapon == nullptr || (weapon->flags & kq_weapon_flagdisabled) != 0)
        return;
    weapon->flags |= kq_weapon_flagdisabled;
    runowner(weapon, weapon->label[kq_weapon_labeldisable]);
}

int kq_weapon_isenabled(kq_tweapon *weapon)
{
    return weapon != nullptr && (weapon->flags & kq_weapon_flagdisabled) == 0 ? 1 : 0;
}

// The position and angles go to the owner's "weapon_fire" label; the shot itself uses only angx
// and takes its place and other angles from the shooter. The script hears each call on an enabled
// weapon, even one that ends in waiting or empty.
int kq_weapon_fire(kq_tweapon *weapon, float x, float y, float z, int angx, int angy, int angz)
{
    if (weapon == nullptr)
        return kq_weapon_firetypenone;
    // Cleared before the label runs, so the script sees no result left over from an earlier call.
    weapon->lastfiretype = kq_weapon_firetypenone;
    if ((weapon->flags & kq_weapon_flagdisabled) != 0)
        return weapon->lastfiretype;
    // The six arguments are pushed in the order x, y, z, then the three angles; the script's label
    // has to take them to match.
    runowner(weapon, weapon->label[kq_weapon_labelfire], [&] {
        kq_zov_pushfloat(x);
        kq_zov_pushfloat(y);
        kq_zov_pushfloat(z);
        kq_zov_pushint(angx);
        kq_zov_pushint(angy);
        kq_zov_pushint(angz);
    });
    // Read after the script has run, so an automat set or removed by the label counts for this
    // very call. Without a shooter the result stays firetypenone and neither the reload counter
    // nor the ammunition is touched.
    kq_tactor *shooter = weapon->ptrautomat != nullptr ? weapon->ptrautomat->actor : nullptr;
    if (shooter == nullptr)
        return weapon->lastfiretype;
    // With a frequency of 500 and frames of 16 ms, 31 frames give 496 and still wait, while the
    // 32nd gives 512 and fires.
    if (weapon->reloadcounter < weapon->frequency) {
        weapon->lastfiretype = kq_weapon_firetypewait;
        return weapon->lastfiretype;
    }
    // Restarted before the ammunition test, so an empty weapon also waits out the period between
    // two empty sounds. The excess is dropped: after 512 of 500 ms the count starts at 0, not 12.
    weapon->reloadcounter = 0;
    // An initial count of 0 skips the ammunition altogether, whatever nbproj holds. Otherwise a
    // count of 1 launches once and the next ready call answers firetypeempty.
    if (weapon->nbfirstproj != 0) {
        if (weapon->nbproj == 0) {
            playsound(weapon, shooter, weapon->soundempty);
            weapon->lastfiretype = kq_weapon_firetypeempty;
            return weapon->lastfiretype;
        }
        weapon->nbproj--;
    }
    // The result of the launch is not looked at: the sound and the fire type follow either way.
    launchprojectile(weapon, shooter, angx);
    playsound(weapon, shooter, weapon->soundfire);
    weapon->lastfiretype = kq_weapon_firetypeproj;
    return weapon->lastfiretype;
}

// Meant to run once per frame: each call adds the whole frame time, so a second call in the same
// frame would make the weapon reload twice as fast.
void kq_weapon_manage(kq_tweapon *weapon)
{
    if (weapon == nullptr)
        return;
    // Added unsigned and cut to 31 bits, so the counter never turns negative: 0x7ffffff0 plus 0x20
    // is 0x80000010, kept as 0x10. A negative counter would hold the weapon in firetypewait.
    const auto sum = static_cast<uint32_t>(weapon->reloadcounter) + static_cast<uint32_t>(kq_sys_gettimer());
    weapon->reloadcounter = static_cast<int32_t>(sum & 0x7fffffffu);
}

// ---- accessors ----

char *kq_weapon_getname(kq_tweapon *weapon)
{
    return kq_recordtext(weapon, &kq_tweapon::name);
}

void kq_weapon_setname(kq_tweapon *weapon, const char *name)
{
    kq_recordsettext(weapon, &kq_tweapon::name, name);
}

int kq_weapon_getid(kq_tweapon *weapon)
{
    return kq_recordget(weapon, &kq_tweapon::id);
}

void kq_weapon_setid(kq_tweapon *weapon, int id)
{
    kq_recordset(weapon, &kq_tweapon::id, id);
}

void *kq_weapon_getuserpointer(kq_tweapon *weapon)
{
    return kq_recordget(weapon, &kq_tweapon::userpointer);
}

// The pointer is only stored; kq_weapon_free does not release what it points to.
void kq_weapon_setuserpointer(kq_tweapon *weapon, void *pointer)
{
    kq_recordset(weapon, &kq_tweapon::userpointer, pointer);
}

kq_tactor *kq_weapon_getptractor(kq_tweapon *weapon)
{
    return kq_recordget(weapon, &kq_tweapon::ptractor);
}

// The cached label addresses still belong to the class seen by the last install. After a change to
// an actor of another class, run kq_weapon_install again, or enable, disable and fire would run
// the wrong addresses.
void kq_weapon_setptractor(kq_tweapon *weapon, kq_tactor *actor)
{
    kq_recordset(weapon, &kq_tweapon::ptractor, actor);
}

kq_tautomat *kq_weapon_getptrautomat(kq_tweapon *weapon)
{
    return kq_recordget(weapon, &kq_tweapon::ptrautomat);
}

// Setting null keeps the "weapon_fire" label running but stops the shots.
void kq_weapon_setptrautomat(kq_tweapon *weapon, kq_tautomat *automat)
{
    kq_recordset(weapon, &kq_tweapon::ptrautomat, automat);
}

kq_tactor *kq_weapon_getactorlink(kq_tweapon *weapon)
{
    return kq_recordget(weapon, &kq_tweapon::actorlink);
}

void kq_weapon_setactorlink(kq_tweapon *weapon, kq_tactor *actor)
{
    kq_recordset(weapon, &kq_tweapon::actorlink, actor);
}

int kq_weapon_getnbfirstproj(kq_tweapon *weapon)
{
    return kq_recordget(weapon, &kq_tweapon::nbfirstproj);
}

// Both counts move together, so a weapon starts full: 30 gives 30 of 30. A count of 0 makes it
// unlimited.
void kq_weapon_setnbfirstproj(kq_tweapon *weapon, int count)
{
    kq_recordset(weapon, &kq_tweapon::nbfirstproj, count);
    kq_recordset(weapon, &kq_tweapon::nbproj, count);
}

int kq_weapon_getnbproj(kq_tweapon *weapon)
{
    return kq_recordget(weapon, &kq_tweapon::nbproj);
}

// Refills or empties the weapon without touching its initial count; firing ignores the value while
// that count is 0.
void kq_weapon_setnbproj(kq_tweapon *weapon, int count)
{
    kq_recordset(weapon, &kq_tweapon::nbproj, count);
}

int kq_weapon_getfrequency(kq_tweapon *weapon)
{
    return kq_recordget(weapon, &kq_tweapon::frequency);
}

// The first shot after a change waits the whole new period, unless that is 0.
void kq_weapon_setfrequency(kq_tweapon *weapon, int ms)
{
    kq_recordset(weapon, &kq_tweapon::frequency, ms);
    kq_recordset(weapon, &kq_tweapon::reloadcounter, 0);
}

float kq_weapon_getpower(kq_tweapon *weapon)
{
    return kq_recordget(weapon, &kq_tweapon::power);
}

void kq_weapon_setpower(kq_tweapon *weapon, float power)
{
    kq_recordset(weapon, &kq_tweapon::power, power);
}

int kq_weapon_getlastfiretype(kq_tweapon *weapon)
{
    return kq_recordget(weapon, &kq_tweapon::lastfiretype);
}

// The value lasts until the next install or fire, which both overwrite it.
void kq_weapon_setlastfiretype(kq_tweapon *weapon, int type)
{
    kq_recordset(weapon, &kq_tweapon::lastfiretype, type);
}

float kq_weapon_getsounddistance(kq_tweapon *weapon)
{
    return kq_recordget(weapon, &kq_tweapon::sounddistance);
}

void kq_weapon_setsounddistance(kq_tweapon *weapon, float distance)
{
    kq_recordset(weapon, &kq_tweapon::sounddistance, distance);
}

char *kq_weapon_getsoundfire(kq_tweapon *weapon)
{
    return kq_recordtext(weapon, &kq_tweapon::soundfire);
}

// An empty name makes the shot silent.
void kq_weapon_setsoundfire(kq_tweapon *weapon, const char *name)
{
    kq_recordsettext(weapon, &kq_tweapon::soundfire, name);
}

char *kq_weapon_getsoundempty(kq_tweapon *weapon)
{
    return kq_recordtext(weapon, &kq_tweapon::soundempty);
}

void kq_weapon_setsoundempty(kq_tweapon *weapon, const char *name)
{
    kq_recordsettext(weapon, &kq_tweapon::soundempty, name);
}

char *kq_weapon_getsoundrebound(kq_tweapon *weapon)
{
    return kq_recordtext(weapon, &kq_tweapon::soundrebound);
}

void kq_weapon_setsoundrebound(kq_tweapon *weapon, const char *name)
{
    kq_recordsettext(weapon, &kq_tweapon::soundrebound, name);
}

char *kq_weapon_getsoundimpact(kq_tweapon *weapon)
{
    return kq_recordtext(weapon, &kq_tweapon::soundimpact);
}

void kq_weapon_setsoundimpact(kq_tweapon *weapon, const char *name)
{
    kq_recordsettext(weapon, &kq_tweapon::soundimpact, name);
}

char *kq_weapon_getsoundhit(kq_tweapon *weapon)
{
    return kq_recordtext(weapon, &kq_tweapon::soundhit);
}

void kq_weapon_setsoundhit(kq_tweapon *weapon, const char *name)
{
    kq_recordsettext(weapon, &kq_tweapon::soundhit, name);
}

int kq_weapon_getprojectilemodel(kq_tweapon *weapon)
{
    return kq_recordget(weapon, &kq_tweapon::projectilemodel);
}

void kq_weapon_setprojectilemodel(kq_tweapon *weapon, int model)
{
    kq_recordset(weapon, &kq_tweapon::projectilemodel, model);
}

kq_tzov *kq_weapon_getprojectileclass(kq_tweapon *weapon)
{
    return kq_recordget(weapon, &kq_tweapon::projectileclass);
}

// The only place that looks the projectile labels up; the launch just passes on the stored
// addresses, so the next shot uses the new class.
void kq_weapon_setprojectileclass(kq_tweapon *weapon, kq_tzov *projectileclass)
{
    if (weapon == nullptr)
        return;
    weapon->projectileclass = projectileclass;
    for (int i = 0; i < kq_weapon_nbprojlabel; i++)
        weapon->projectilelabel[i] =
            projectileclass != nullptr ? kq_zov_getlabeladress(projectileclass, kq_weapon_projlabelname[i]) : 0;
}

int kq_weapon_getprojectiledisplay(kq_tweapon *weapon)
{
    return weapon != nullptr && (weapon->flags & kq_weapon_flagdisplayproj) != 0 ? 1 : 0;
}

// Changes one bit only, so the enabled state stays as it is.
void kq_weapon_setprojectiledisplay(kq_tweapon *weapon, int flag)
{
    if (weapon == nullptr)
        return;
    if (flag != 0)
        weapon->flags |= kq_weapon_flagdisplayproj;
    else
        weapon->flags &= ~kq_weapon_flagdisplayproj;
}

// The three outputs are written unconditionally and must not be null; a null weapon gives the
// origin.
void kq_weapon_getprojectilepos(kq_tweapon *weapon, float *x, float *y, float *z)
{
    *x = weapon != nullptr ? weapon->projectilepos[0] : 0.0f;
    *y = weapon != nullptr ? weapon->projectilepos[1] : 0.0f;
    *z = weapon != nullptr ? weapon->projectilepos[2] : 0.0f;
}

// An offset from the shooter's position with the shooter unturned, the height counted from that
// position and not from the head.
void kq_weapon_setprojectilepos(kq_tweapon *weapon, float x, float y, float z)
{
    if (weapon == nullptr)
        return;
    weapon->projectilepos[0] = x;
    weapon->projectilepos[1] = y;
    weapon->projectilepos[2] = z;
}

int kq_weapon_getprojectilelife(kq_tweapon *weapon)
{
    return kq_recordget(weapon, &kq_tweapon::projectilelife);
}

// Projectiles read the weapon during flight, so a change here also reaches those already launched.
void kq_weapon_setprojectilelife(kq_tweapon *weapon, int ms)
{
    kq_recordset(weapon, &kq_tweapon::projectilelife, ms);
}

// Writes the getter and setter of one float field; the field's name becomes part of both function
// names, so it has to match the header's declarations letter for letter.
#define KQ_WEAPON_FLOATFIELD(f)                                                                                       \
    float kq_weapon_get##f(kq_tweapon *weapon)                                                                         \
    {                                                                                                                  \
        return kq_recordget(weapon, &kq_tweapon::f);                                                                            \
    }                                                                                                                  \
    void kq_weapon_set##f(kq_tweapon *weapon, float value)                                                             \
    {                                                                                                                  \
        kq_recordset(weapon, &kq_tweapon::f, value);                                                                            \
    }
KQ_WEAPON_FLOATFIELD(projectilespeed)
KQ_WEAPON_FLOATFIELD(projectilespeedenergylost)
KQ_WEAPON_FLOATFIELD(projectilegravityspeed)
KQ_WEAPON_FLOATFIELD(projectilegravityfactor)
KQ_WEAPON_FLOATFIELD(projectilegravityenergylost)
KQ_WEAPON_FLOATFIELD(projectiledamagedistance)
#undef KQ_WEAPON_FLOATFIELD

int kq_weapon_getprojectileparticlehit(kq_tweapon *weapon)
{
    // The fallback equals what kq_weapon_new stores, so a null weapon and one never given a
    // particle read alike.
    return kq_recordget(weapon, &kq_tweapon::projectileparticlehit, -1);
}

void kq_weapon_setprojectileparticlehit(kq_tweapon *weapon, int index)
{
    kq_recordset(weapon, &kq_tweapon::projectileparticlehit, index);
}

int kq_weapon_getprojectileparticleimpact(kq_tweapon *weapon)
{
    return kq_recordget(weapon, &kq_tweapon::projectileparticleimpact, -1);
}

void kq_weapon_setprojectileparticleimpact(kq_tweapon *weapon, int index)
{
    kq_recordset(weapon, &kq_tweapon::projectileparticleimpact, index);
}
