#ifndef KQ_PROJECTILE_H
#define KQ_PROJECTILE_H

// Projectiles: short-lived actors launched by weapons, cells of the
// installed level's projectile list. A cell begins with a whole actor, so
// whatever takes an actor takes a projectile.

#include <cstdint>

#include "kq_actor.h"

struct kq_tweapon;
struct kq_tzov;

struct kq_tprojectile {
    kq_tactor actor;
    kq_tweapon *weapon; // all tuning is read from it every frame
    int32_t age;        // milliseconds since launch
    float directionx, directionz;
    int32_t spinx, spiny, spinz; // angle units per millisecond, -16 .. 16
    float gravityspeed;          // of the current arc, upward positive
    float speed;                 // horizontal, units per millisecond
    float starty;                // where the current arc began
    int32_t gravitytime;         // milliseconds into the current arc
};

constexpr int kq_projectile_spinmax = 16;

// A new cell at the front of the installed level's list, its install
// label run; null for a model index outside the level's table or a null
// weapon.
kq_tprojectile *kq_projectile_create(int modelindex, kq_tweapon *weapon, kq_tzov *cls, int labelinstall,
                                     int labeluninstall, int labelmanage, float x, float y, float z, int angx,
                                     int angy, int angz);
// Runs the uninstall label and marks the cell removed (the level releases
// it); the label's result.
int kq_projectile_delete(kq_tprojectile *projectile);
// The frame's step over every projectile of the installed level: age,
// flight, bounces, strikes and area damage.
void kq_projectile_manage();
// Called as a weapon is released: the installed level's projectiles that
// name it keep flying no more (their labels still run; the weapon is null).
void kq_projectile_forgetweapon(const kq_tweapon *weapon);
kq_tactor *kq_projectile_getactor(kq_tprojectile *projectile);
kq_tweapon *kq_projectile_getweapon(kq_tprojectile *projectile);

#endif
