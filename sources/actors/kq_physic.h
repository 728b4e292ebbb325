#ifndef KQ_PHYSIC_H
#define KQ_PHYSIC_H

// Physics bodies: one actor is pushed out of the others, falls under
// gravity onto the floor its walking collision finds, stands on it and
// coasts with a damped horizontal velocity.

#include <cstdint>

#include "kq_actor.h"
#include "kq_parentclass.h"

struct kq_tbase;

enum kq_tphysictype : int {
    kq_physic_typerigidbodysphere = 0,
    kq_physic_typerigidbodycylinder = 1,
    kq_physic_typerigidbodybox = 2,
    kq_physic_typerigidbodyfull = 3
};

constexpr int kq_physic_flagenabled = 0x1;
constexpr int kq_physic_flagfalling = 0x2;

struct kq_tphysic {
    void *parentvalue;
    kq_tparentcallback parentcallback;
    int32_t ref;
    kq_tactor *actor; // not owned: the actor owns the record
    int32_t flags;
    int32_t type; // kept for scripts
    float colcylinder;
    float colsphere;
    float colposition;
    float speedx, speedz;   // units per ms
    float targetx, targetz; // what the inertia approaches while standing
    float inertiax, inertiaz;
    float gravity; // units per ms squared
    float fallspeed;
    float fallstart;
    float lastfallheight;
    int32_t falltime; // ms
};

// The level whose actor table the step scans.
struct kq_tglobalphysic {
    kq_tbase *level;
};
extern kq_tglobalphysic ptr_tglobalphysic;

kq_tphysic *kq_physic_new();
// Below 0 holders: the owner, then the actor's link when it still names
// this record.
int kq_physic_free(kq_tphysic *physic);
kq_tphysic *kq_physic_addref(kq_tphysic *physic);
int kq_physic_getref(kq_tphysic *physic);
void *kq_physic_getparentclass(kq_tphysic *physic);
kq_tphysic *kq_physic_setparentclass(kq_tphysic *physic, void *value, kq_tparentcallback callback);

// The previous actor, its link cleared; the new actor links back.
kq_tactor *kq_physic_setactor(kq_tphysic *physic, kq_tactor *actor);
kq_tactor *kq_physic_getactor(kq_tphysic *physic);
void kq_physic_settype(kq_tphysic *physic, int type);
int kq_physic_gettype(kq_tphysic *physic);
void kq_physic_setgravity(kq_tphysic *physic, float gravity);
float kq_physic_getgravity(kq_tphysic *physic);

// One frame: push-out, stand or fall, coast, walking collision. The
// walking collision's result, 0 when the record does nothing.
int kq_physic_manage(kq_tphysic *physic);

void kq_physic_install(kq_tbase *level);
// The level stays stored.
void kq_physic_uninstall();

#endif
