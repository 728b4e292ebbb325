/*
 * Describes a weapon as one flat record, with the functions that work on it. A weapon is created,
 * given its actor and automat, then installed, which caches script labels from the actor's class;
 * after that it is managed each frame and fired on demand. The actor's script hears the events
 * while the automat's actor does the shooting, so the two links are set separately. Firing depends
 * on the flags, the reload counter and the ammunition, and the projectile fields describe what a
 * shot launches. The record is reference counted and ends in kq_weapon_free.
 */
#ifndef KQ_WEAPON_H
#define KQ_WEAPON_H

// Weapons: held by automats, they reload, count their ammunition, tell the
// owner actor's script about installing, enabling, disabling and firing,
// and describe the projectiles they launch.

#include <cstdint>

#include "kq_parentclass.h"

// Only pointers to these are held here, so their headers are not needed.
struct kq_tactor;
struct kq_tautomat;
struct kq_tzov;

// Size of each text field, final zero included. The record holds six of them, 3072 bytes in all.
constexpr int kq_weapon_namesize = 512;

// The bit means disabled, so that a zeroed record is an enabled weapon.
constexpr int kq_weapon_flagdisabled = 0x1;
// Independent of the disabled bit; the two are set and cleared separately.
constexpr int kq_weapon_flagdisplayproj = 0x2;

// What a call to fire came to: none when the weapon is null, disabled or without a shooter, wait
// while it reloads, empty without ammunition, proj once a shot was made.
enum kq_tweaponfiretype : int {
    kq_weapon_firetypenone = 0,
    kq_weapon_firetypewait = 1,
    kq_weapon_firetypeempty = 2,
    kq_weapon_firetypeproj = 3
};

// The owner's labels, cached by install.
enum kq_tweaponlabel : int { kq_weapon_labelfire, kq_weapon_labelenable, kq_weapon_labeldisable, kq_weapon_nblabel };
// The projectile class's labels.
enum kq_tweaponprojlabel : int {
    kq_weapon_projlabelinstall,
    kq_weapon_projlabeluninstall,
    kq_weapon_projlabelmanage,
    // Not a label but their count, which sizes projectilelabel; it has to stay last.
    kq_weapon_nbprojlabel
};

// Allocated as cleared memory without a constructor, so the fields must remain plain data for
// which zero is a valid start, or be set in kq_weapon_new.
struct kq_tweapon {
    char name[kq_weapon_namesize]; // first: the record is its name
    // This pair and ref are worked through the kq_parentclass calls.
    void *parentvalue;
    kq_tparentcallback parentcallback;
    int32_t ref;
    // Combination of the kq_weapon_flag bits.
    int32_t flags;
    kq_tactor *ptractor;     // its class hears the labels
    int32_t id;
    kq_tautomat *ptrautomat; // its actor is the shooter
    kq_tactor *actorlink;
    // Index into the installed level's model table.
    int32_t projectilemodel;
    int32_t frequency;     // ms between shots
    int32_t reloadcounter; // ms since the last shot, 31 bits
    float power;
    // Offset from the shooter before it is turned; the launch turns it about the head.
    float projectilepos[3];
    int32_t nbfirstproj; // 0: unlimited
    // Shots left; it counts down only when nbfirstproj is not 0.
    int32_t nbproj;
    kq_tzov *projectileclass;
    // Addresses in projectileclass, indexed by kq_tweaponprojlabel.
    int32_t projectilelabel[kq_weapon_nbprojlabel];
    int32_t projectilelife;
    float projectilespeed;
    float projectilespeedenergylost;
    float projectilegravityspeed;
    float projectilegravityfactor;
    float projectilegravityenergylost;
    float projectiledamagedistance;
    int32_t projectileparticlehit;
    int32_t projectileparticleimpact;
    // Used for the fire and the empty sound alike.
    float sounddistance;
    char soundfire[kq_weapon_namesize];
    char soundempty[kq_weapon_namesize];
    char soundrebound[kq_weapon_namesize];
    char soundimpact[kq_weapon_namesize];
    char soundhit[kq_weapon_namesize];
    int32_t label[kq_weapon_nblabel]; // -1 absent
    // Result of the latest fire, cleared by install.
    int32_t lastfiretype;
    void *userpointer;
};

// ---- lifecycle ----

// Zeroed, both particle indexes -1.
kq_tweapon *kq_weapon_new();
// A negative result means the weapon was destroyed; 0 or more means it lives on.
int kq_weapon_free(kq_tweapon *weapon);
kq_tweapon *kq_weapon_addref(kq_tweapon *weapon);
int kq_weapon_getref(kq_tweapon *weapon);
void *kq_weapon_getparentclass(kq_tweapon *weapon);
kq_tweapon *kq_weapon_setparentclass(kq_tweapon *weapon, void *value, kq_tparentcallback callback);

// Caches the owner's labels and runs its "weapon_install" with the weapon.
void kq_weapon_install(kq_tweapon *weapon);
// Runs the owner's "weapon_uninstall"; it frees nothing and keeps the cached labels.
void kq_weapon_uninstall(kq_tweapon *weapon);
// Each tells the owner once per change.
void kq_weapon_enable(kq_tweapon *weapon);
// A disabled weapon still reloads, since manage does not look at the flag.
void kq_weapon_disable(kq_tweapon *weapon);
// 0 for a null weapon.
int kq_weapon_isenabled(kq_tweapon *weapon);
// The fire type (also kept as lastfiretype).
int kq_weapon_fire(kq_tweapon *weapon, float x, float y, float z, int angx, int angy, int angz);
// Advances the reload counter by the frame time.
void kq_weapon_manage(kq_tweapon *weapon);

// ---- accessors ----

char *kq_weapon_getname(kq_tweapon *weapon);
void kq_weapon_setname(kq_tweapon *weapon, const char *name);
int kq_weapon_getid(kq_tweapon *weapon);
void kq_weapon_setid(kq_tweapon *weapon, int id);
void *kq_weapon_getuserpointer(kq_tweapon *weapon);
void kq_weapon_setuserpointer(kq_tweapon *weapon, void *pointer);
kq_tactor *kq_weapon_getptractor(kq_tweapon *weapon);
// Set before install, which takes the labels from this actor's class.
void kq_weapon_setptractor(kq_tweapon *weapon, kq_tactor *actor);
kq_tautomat *kq_weapon_getptrautomat(kq_tweapon *weapon);
// A weapon needs an automat with an actor before it can launch anything.
void kq_weapon_setptrautomat(kq_tweapon *weapon, kq_tautomat *automat);
kq_tactor *kq_weapon_getactorlink(kq_tweapon *weapon);
void kq_weapon_setactorlink(kq_tweapon *weapon, kq_tactor *actor);
int kq_weapon_getnbfirstproj(kq_tweapon *weapon);
// Sets the remaining count too.
void kq_weapon_setnbfirstproj(kq_tweapon *weapon, int count);
int kq_weapon_getnbproj(kq_tweapon *weapon);
// Leaves nbfirstproj alone, so it cannot turn an unlimited weapon into a limited one.
void kq_weapon_setnbproj(kq_tweapon *weapon, int count);
int kq_weapon_getfrequency(kq_tweapon *weapon);
// Restarts the reload counter.
void kq_weapon_setfrequency(kq_tweapon *weapon, int ms);
float kq_weapon_getpower(kq_tweapon *weapon);
void kq_weapon_setpower(kq_tweapon *weapon, float power);
int kq_weapon_getlastfiretype(kq_tweapon *weapon);
void kq_weapon_setlastfiretype(kq_tweapon *weapon, int type);
float kq_weapon_getsounddistance(kq_tweapon *weapon);
void kq_weapon_setsounddistance(kq_tweapon *weapon, float distance);
char *kq_weapon_getsoundfire(kq_tweapon *weapon);
void kq_weapon_setsoundfire(kq_tweapon *weapon, const char *name);
char *kq_weapon_getsoundempty(kq_tweapon *weapon);
void kq_weapon_setsoundempty(kq_tweapon *weapon, const char *name);
char *kq_weapon_getsoundrebound(kq_tweapon *weapon);
void kq_weapon_setsoundrebound(kq_tweapon *weapon, const char *name);
char *kq_weapon_getsoundimpact(kq_tweapon *weapon);
void kq_weapon_setsoundimpact(kq_tweapon *weapon, const char *name);
char *kq_weapon_getsoundhit(kq_tweapon *weapon);
void kq_weapon_setsoundhit(kq_tweapon *weapon, const char *name);
int kq_weapon_getprojectilemodel(kq_tweapon *weapon);
void kq_weapon_setprojectilemodel(kq_tweapon *weapon, int model);
kq_tzov *kq_weapon_getprojectileclass(kq_tweapon *weapon);
// Looks the projectile labels up in the class (0 without one).
void kq_weapon_setprojectileclass(kq_tweapon *weapon, kq_tzov *projectileclass);
int kq_weapon_getprojectiledisplay(kq_tweapon *weapon);
void kq_weapon_setprojectiledisplay(kq_tweapon *weapon, int flag);
// Writes zeros for a null weapon.
void kq_weapon_getprojectilepos(kq_tweapon *weapon, float *x, float *y, float *z);
void kq_weapon_setprojectilepos(kq_tweapon *weapon, float x, float y, float z);
int kq_weapon_getprojectilelife(kq_tweapon *weapon);
void kq_weapon_setprojectilelife(kq_tweapon *weapon, int ms);
float kq_weapon_getprojectilespeed(kq_tweapon *weapon);
void kq_weapon_setprojectilespeed(kq_tweapon *weapon, float value);
float kq_weapon_getprojectilespeedenergylost(kq_tweapon *weapon);
void kq_weapon_setprojectilespeedenergylost(kq_tweapon *weapon, float value);
float kq_weapon_getprojectilegravityspeed(kq_tweapon *weapon);
void kq_weapon_setprojectilegravityspeed(kq_tweapon *weapon, float value);
float kq_weapon_getprojectilegravityfactor(kq_tweapon *weapon);
void kq_weapon_setprojectilegravityfactor(kq_tweapon *weapon, float value);
float kq_weapon_getprojectilegravityenergylost(kq_tweapon *weapon);
void kq_weapon_setprojectilegravityenergylost(kq_tweapon *weapon, float value);
float kq_weapon_getprojectiledamagedistance(kq_tweapon *weapon);
void kq_weapon_setprojectiledamagedistance(kq_tweapon *weapon, float value);
// -1 for null.
int kq_weapon_getprojectileparticlehit(kq_tweapon *weapon);
// Stores the index unchecked; -1 is the value of a new weapon.
void kq_weapon_setprojectileparticlehit(kq_tweapon *weapon, int index);
int kq_weapon_getprojectileparticleimpact(kq_tweapon *weapon);
void kq_weapon_setprojectileparticleimpact(kq_tweapon *weapon, int index);

#endif
