// Automats: finding, keeping and losing a target, taking damage and
// striking back, and the combat states.
#include "kq_automat.h"

#include "kq_automat_local.h"
#include "kq_base.h"
#include "kq_math.h"
#include "kq_player.h"
#include "kq_world3d.h"

using namespace kq_automatlocal;

namespace {

// The angles toward the other and what is left to turn, kept unsigned.
void aim(kq_tautomat *automat, kq_tactor *other)
{
    int ax = 0, dx = 0, ay = 0, dy = 0;
    kq_actor_getactorangdelta(automat->actor, other, &ax, &dx, &ay, &dy);
    automat->targetangx = ax;
    automat->targetdeltaangx = kq_math_iabsolute(dx);
    automat->targetangy = ay;
    automat->targetdeltaangy = kq_math_iabsolute(dy);
}

// Refreshes the stored distances and angles toward the other. The fight and fire handlers read
// these fields without measuring again, so they work with the values of the last call.
void measure(kq_tautomat *automat, kq_tactor *other)
{
    automat->targetdistance2d = kq_actor_getactordistance2d(automat->actor, other);
    automat->targetdistance3d = kq_actor_getactordistance3d(automat->actor, other);
    aim(automat, other);
}

int relation(int family, int other)
{
    return kq_automat_getfamilyflag(family, other);
}

// A driving player holds the turn back.
bool mayturn(const kq_tautomat *automat)
{
    return (automat->flags & kq_automat_flagwaitturntarget) != 0 &&
           (automat->state == kq_automat_statesleep || automat->state == kq_automat_statewait) &&
           kq_player_isenabled(automat->player) == 0;
}

// Takes the first actor in index order that passes the tests, not the nearest one: a living
// automat of a family flagged for search, in a linked sector and visible. It is entered with no
// target set, so the final return gives null when nobody is seen.
kq_tautomat *search(kq_tautomat *automat)
{
    kq_tbase *level = kq_base_getinstalledbase();
    kq_tactor *actor = automat->actor;
    // Zero means that no hidden candidate has been measured in this pass yet; the 0.0001 test
    // below then lets the first one through whatever its distance.
    automat->targetdistance2d = 0.0f;
    for (int i = 0; i < kq_base_getnbactor(level); i++) {
        kq_tactor *candidate = kq_base_getindexedactor(level, i);
        kq_tautomat *other = candidate != nullptr ? candidate->automat : nullptr;
        if (other == nullptr || other->life <= 0.0f ||
            (relation(automat->family, other->family) & kq_automatfamily_flagsearch) == 0 ||
            kq_world3d_issectorlinked(level->world, actor->currentsector, candidate->currentsector) == 0)
            continue;
        if (kq_actor_checkactorvisible(actor, candidate, automat->distancetargetdetectmin,
                                       automat->distancetargetdetectmax, automat->visionanglemax,
                                       automat->headheight, other->headheight, automat->visibilityradius,
                                       actor->colcylinderid, 3) != 0) {
            automat->target = other;
            playsound(automat, kq_automat_soundsurprise);
            measure(automat, candidate);
            return other;
        }
        if (!mayturn(automat))
            continue;
        const float d = kq_actor_getactordistance2d(actor, candidate);
        if (automat->targetdistance2d <= 0.0001f || d > automat->targetdistance2d) {
            automat->targetdistance2d = d;
            aim(automat, candidate);
            kq_automat_setang(automat, automat->angx, automat->targetangy, automat->angz);
        }
    }
    return automat->target;
}

void shoot(kq_tautomat *automat)
{
    fireattarget(automat);
    if ((draw() & 3) == 0)
        playsound(automat, kq_automat_soundfire);
}

} // namespace

// Keeps, drops or finds the target. A target already set is measured again and may be dropped;
// without one a search runs, provided there are families. A dropped target is not replaced in the
// same call, the search waits for the next one.
kq_tautomat *kq_automat_checktarget(kq_tautomat *automat)
{
    if (automat == nullptr || automat->actor == nullptr)
        return nullptr;
    kq_tautomat *target = automat->target;
    if (target == nullptr)
        return ptr_tglobalautomat.nbfamily > 0 ? search(automat) : nullptr;
    measure(automat, target->actor);
    // Death is tested ahead of distance, so a target killed from beyond the lost distance still
    // gets its one in four chance of the happy sound.
    if (target->life <= 0.0f) {
        automat->target = nullptr;
        if ((draw() & 3) == 0)
            playsound(automat, kq_automat_soundhappy);
    } else if (automat->targetdistance3d >= automat->distancetargetlost) {
        automat->target = nullptr;
    }
    return automat->target;
}

// Takes numlife from the automat and may turn it against the attacker. A numlife of 0 does no harm
// but can still provoke: an enemy may become the target and the automat starts to run. A null
// attacker is accepted and leaves out the retaliation.
void kq_automat_killlife(kq_tautomat *automat, kq_tautomat *attacker, float numlife, int flaghit)
{
    // Further hits on a dead automat stop here, so they do not repeat the death sound or restart
    // the death state.
    if (automat == nullptr || automat->life <= 0.0f)
        return;
    automat->life -= numlife;
    if (automat->life <= 0.0f) {
        playsound(automat, kq_automat_sounddead);
        automat->state = kq_automat_statedeath;
        // Leaving here keeps the death state from being overwritten by the hit or run state below.
        return;
    }
    if (numlife != 0.0f && flaghit != 0) {
        automat->state = kq_automat_statehit;
        if (automat->player != nullptr)
            kq_player_setstate(automat->player, kq_player_statehit);
        playsound(automat, kq_automat_soundhit);
    }
    if (attacker == nullptr || ptr_tglobalautomat.nbfamily <= 0)
        return;
    if ((relation(automat->family, attacker->family) & kq_automatfamily_flagenemi) == 0)
        return;
    // Even where a family counts itself as an enemy, two automats of the same model do not turn on
    // one another.
    if (automat->family == attacker->family &&
        kq_actor_getmodelindex(automat->actor) == kq_actor_getmodelindex(attacker->actor))
        return;
    // With no target the attacker is taken outright; otherwise the low bit of a draw decides, so
    // the present target is kept about half the time.
    if (automat->target == nullptr || (draw() & 1) == 0)
        automat->target = attacker;
    if (numlife == 0.0f)
        automat->state = kq_automat_staterun;
}

// Close combat, and shooting when the automat is armed and the target out of reach. The turn at
// the end runs even when the state has just changed to run.
void kq_automat_managefight(kq_tautomat *automat)
{
    kq_tautomat *target = automat->target;
    if (!aggressive(automat) || target == nullptr) {
        automat->state = kq_automat_statewait;
        return;
    }
    kq_tactor *actor = automat->actor;
    automat->goalangy = automat->targetangy;
    const int event = kq_actor_getanimevent(actor);
    // An unarmed automat comes here at whatever distance, so the strike tests the reach itself.
    // With a reach of 100 and a distance of 100 the fight group plays, the strict test denies the
    // strike and event 0x4 hands over to the chase; at 99 the strike can land and the fight goes
    // on.
    if (automat->targetdistance2d <= automat->distancetargetfight || kq_automat_isarmed(automat) == 0) {
        automat->nextgroupanim = automat->groupanim[kq_automatgroupanim_fight];
        if ((event & 0x2) != 0 && automat->targetdistance2d < automat->distancetargetfight &&
            kq_actor_checkactorvisible(actor, target->actor, automat->distancetargetfight,
                                       automat->distancetargetdetectmax, automat->visionanglemax, 0.0f, 0.0f, 0.0f,
                                       0, 1) != 0) {
            // A target killed here stays in automat->target until kq_automat_checktarget finds its
            // life used up and drops it.
            kq_automat_killlife(target, automat, automat->power, 1);
            if ((draw() & 1) == 0)
                playsound(automat, kq_automat_soundfight);
        }
    } else if (automat->targetdeltaangy < automat->fireanglemax) {
        automat->nextgroupanim = automat->groupanim[kq_automatgroupanim_waitweapon];
        if (sightclear(automat)) {
            // The angle still left, below fireanglemax, is closed in one go before the shot rather
            // than by the gradual turn below.
            automat->angy = automat->targetangy;
            shoot(automat);
        }
    }
    if ((event & 0x4) != 0 && automat->distancetargetfight <= automat->targetdistance2d) {
        automat->state = kq_automat_staterun;
        chaseanim(automat, far(automat));
    }
    kq_automat_interpolang(automat, automat->goalangx, automat->goalangy, automat->goalangz, turnstep(automat));
}

// Standing fire. It gives way to a run when the automat is not aggressive or the sight is blocked,
// to a turning run by chance, and to a wait when the target is gone.
void kq_automat_managefire(kq_tautomat *automat)
{
    if (automat->target == nullptr) {
        automat->state = kq_automat_statewait;
        return;
    }
    automat->goalangy = automat->targetangy;
    waitanim(automat);
    if (!aggressive(automat)) {
        turnaway(automat);
        automat->state = kq_automat_staterun;
        return;
    }
    if (kq_automat_isarmed(automat) != 0 && automat->targetdeltaangy < automat->fireanglemax) {
        if (!sightclear(automat)) {
            automat->state = kq_automat_staterun;
            return;
        }
        shoot(automat);
    }
    if (chance(17))
        playsound(automat, kq_automat_soundruntalk);
    kq_automat_interpolang(automat, automat->goalangx, automat->goalangy, automat->goalangz, turnstep(automat));
    // The chance is about t / 2048: with a frame time of 16, roughly one frame in 128 breaks off
    // the standing fire.
    if (chance(20)) {
        if (!aggressive(automat))
            turnaway(automat);
        automat->state = kq_automat_stateturnrun;
    }
}

// Holds the protect group until the animation raises 0x4, the bit by which the anim order counts
// its plays, then returns to the chase.
void kq_automat_manageprotect(kq_tautomat *automat)
{
    automat->nextgroupanim = automat->groupanim[kq_automatgroupanim_protect];
    if (automat->target == nullptr) {
        automat->state = kq_automat_statewait;
        return;
    }
    if ((kq_actor_getanimevent(automat->actor) & 0x4) != 0) {
        automat->state = kq_automat_staterun;
        chaseanim(automat, far(automat));
    }
}

// Asks for the hit group until event 0x4, so the reaction that kq_automat_killlife started plays
// out first; walkanim or chaseanim then replaces the group chosen here.
void kq_automat_managehit(kq_tautomat *automat)
{
    automat->nextgroupanim = automat->groupanim[kq_automatgroupanim_hit];
    if ((kq_actor_getanimevent(automat->actor) & 0x4) == 0)
        return;
    if (automat->target == nullptr) {
        automat->state = kq_automat_statewalk;
        walkanim(automat);
        return;
    }
    automat->state = kq_automat_staterun;
    chaseanim(automat, far(automat));
}
