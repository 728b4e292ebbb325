#ifndef KQ_PROJECTILE_H
#define KQ_PROJECTILE_H

// Projectiles: short-lived actors launched by weapons, cells of the
// installed level's projectile list. A cell begins with a whole actor, so
// whatever takes an actor takes a projectile.

#include <cstdint>

#include "kq_actor.h"

struct kq_tweapon;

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

#endif
