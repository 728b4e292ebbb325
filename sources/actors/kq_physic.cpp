// Physics bodies: the record, its actor link and the frame step.
#include "kq_physic.h"

#include "kq_automat.h"
#include "kq_base.h"
#include "kq_math.h"
#include "kq_mem.h"
#include "kq_sys.h"

// Steps physics bodies that are tied to an actor. Each frame pushes the actor away from enabled
// automats and bodies, then either holds it on the floor or carries on its fall, and ends with the
// walking collision. The falling flag in the record decides between the two and is switched by
// them for the following frame. The level stored here by the install supplies the actors to scan,
// so it must be set before a body is stepped.
kq_tglobalphysic ptr_tglobalphysic = {};

namespace {

constexpr char source[] = "sources/kq_physic";

bool displayed(const kq_tactor *actor)
{
    return (actor->flags & kq_actor_flagdisplay) != 0;
}

bool automatobstacle(const kq_tactor *other)
{
    return other->automat != nullptr && (other->automat->flags & kq_automat_flagenabled) != 0;
}

bool physicobstacle(const kq_tactor *other)
{
    return other->physic != nullptr && (other->physic->flags & kq_physic_flagenabled) != 0;
}

// Tests the actor against each displayed actor the filter accepts. Empty slots in the table are
// skipped, and a hit marks both sides for a forced collision. An actor with both an enabled
// automat and an enabled body is met in both passes.
void pushout(kq_tactor *actor, bool (*obstacle)(const kq_tactor *))
{
    kq_tbase *level = ptr_tglobalphysic.level;
    for (int i = 0; i < kq_base_getnbactor(level); i++) {
        kq_tactor *other = kq_base_getindexedactor(level, i);
        if (other == nullptr || !obstacle(other) || !displayed(other))
            continue;
        if (kq_actor_recalecol2dactor(actor, other) != 0) {
            actor->flags |= kq_actor_flagforcecollision;
            other->flags |= kq_actor_flagforcecollision;
        }
    }
}

// Ends the decay: repeated multiplication alone would leave an ever smaller drift.
void settle(float *v, float limit)
{
    if (*v > -limit && *v < limit)
        *v = 0.0f;
}

void stand(kq_tphysic *p, kq_tactor *actor, int t)
{
    const float floor = actor->colpos[1];
    // y grows downward and colposition is negative by default, so it is the drop the body still
    // steps down without falling. With -80 and a floor at 500, an actor at 400 starts to fall,
    // while one at 450 is set to 500.
    if (floor + p->colposition > actor->pos[1]) {
        // The fall starts from rest at the present height. Only the next frame runs it; this one
        // still finishes its horizontal move.
        p->flags |= kq_physic_flagfalling;
        p->fallstart = actor->pos[1];
        p->fallspeed = 0.0f;
        p->falltime = 0;
    } else {
        actor->pos[1] = floor;
    }
    float sx = 0.0f, sz = 0.0f;
    for (int i = 0; i < t; i++) {
        // One round per millisecond makes the result depend on elapsed time, not on the frame
        // rate. The inertia approaches the target itself: from 0 towards 1 it stands near 0.63
        // after 100 rounds.
        p->inertiax = p->inertiax * 99.0f / 100.0f + p->targetx * 0.01f;
        p->inertiaz = p->inertiaz * 99.0f / 100.0f + p->targetz * 0.01f;
        sx += p->inertiax;
        sz += p->inertiaz;
    }
    settle(&p->inertiax, 0.001f);
    settle(&p->inertiaz, 0.001f);
    const float ft = static_cast<float>(t);
    kq_actor_move(actor, ft * p->speedx + sx, 0.0f, ft * p->speedz + sz);
}

void fall(kq_tphysic *p, kq_tactor *actor, int t)
{
    const float floor = actor->colpos[1];
    // The height follows from the start of the fall and its running time, so fallstart must stay
    // fixed until the landing.
    const float y = kq_math_getgravity(p->fallstart, p->fallspeed, &p->falltime, p->gravity, t);
    if (y >= floor) {
        actor->pos[1] = floor;
        p->lastfallheight = p->fallstart - floor;
        p->flags &= ~kq_physic_flagfalling;
    } else {
        actor->pos[1] = y;
    }
    float sx = 0.0f, sz = 0.0f;
    for (int i = 0; i < t; i++) {
        // In the air nothing pulls towards a target. Each millisecond takes 0.3 percent, which
        // leaves about 74 percent after 100.
        p->inertiax = p->inertiax * 99.7f / 100.0f;
        p->inertiaz = p->inertiaz * 99.7f / 100.0f;
        sx += p->inertiax;
        sz += p->inertiaz;
    }
    settle(&p->inertiax, 0.01f);
    settle(&p->inertiaz, 0.01f);
    // The constant velocity goes by the square of the frame time here.
    const float ft2 = static_cast<float>(t) * static_cast<float>(t);
    kq_actor_move(actor, p->speedx * ft2 + sx, 0.0f, p->speedz * ft2 + sz);
}

} // namespace

kq_tphysic *kq_physic_new()
{
    auto *p = static_cast<kq_tphysic *>(kq_mem_clearallocdebug(sizeof(kq_tphysic), source, __LINE__));
    if (p == nullptr)
        return nullptr;
    // The allocation is cleared, so only the fields that differ from zero are set: the body starts
    // enabled, standing and without an actor.
    p->flags = kq_physic_flagenabled;
    p->colcylinder = 10.0f;
    p->colsphere = 40.0f;
    p->colposition = -80.0f;
    p->gravity = 0.002f;
    return p;
}

int kq_physic_free(kq_tphysic *physic)
{
    if (physic == nullptr)
        return 0;
    const int ref = kq_parentclass_release(physic);
    // 0 or more means that others still hold the record, so nothing is torn down yet.
    if (ref >= 0)
        return ref;
    kq_parentclass_releaseparent(physic);
    // After a rebinding the actor holds another record: its link stays.
    if (physic->actor != nullptr && physic->actor->physic == physic)
        physic->actor->physic = nullptr;
    kq_mem_deallocdebug(physic, source, __LINE__);
    return ref;
}

kq_tphysic *kq_physic_addref(kq_tphysic *physic)
{
    return kq_parentclass_addref(physic);
}

int kq_physic_getref(kq_tphysic *physic)
{
    return kq_parentclass_getref(physic);
}

void *kq_physic_getparentclass(kq_tphysic *physic)
{
    return kq_parentclass_getparentclass(physic);
}

kq_tphysic *kq_physic_setparentclass(kq_tphysic *physic, void *value, kq_tparentcallback callback)
{
    return kq_parentclass_setparentclass(physic, value, callback);
}

kq_tactor *kq_physic_setactor(kq_tphysic *physic, kq_tactor *actor)
{
    if (physic == nullptr)
        return nullptr;
    kq_tactor *previous = physic->actor;
    // Unlinked before the new link is made, so binding the same actor again ends with the link in
    // place.
    if (previous != nullptr)
        previous->physic = nullptr;
    physic->actor = actor;
    if (actor != nullptr)
        actor->physic = physic;
    return previous;
}

kq_tactor *kq_physic_getactor(kq_tphysic *physic)
{
    return physic != nullptr ? physic->actor : nullptr;
}

void kq_physic_settype(kq_tphysic *physic, int type)
{
    if (physic != nullptr)
        physic->type = type;
}

int kq_physic_gettype(kq_tphysic *physic)
{
    return physic != nullptr ? physic->type : 0;
}

void kq_physic_setgravity(kq_tphysic *physic, float gravity)
{
    if (physic != nullptr)
        physic->gravity = gravity;
}

float kq_physic_getgravity(kq_tphysic *physic)
{
    return physic != nullptr ? physic->gravity : 0.0f;
}

// The record's own actor steps whether displayed or not: a hidden body
// still falls to where it will show.
int kq_physic_manage(kq_tphysic *physic)
{
    if (physic == nullptr || physic->actor == nullptr || (physic->flags & kq_physic_flagenabled) == 0)
        return 0;
    kq_tactor *actor = physic->actor;
    // Pushing comes before the move, so the step starts from the corrected place.
    pushout(actor, automatobstacle);
    pushout(actor, physicobstacle);
    const int t = kq_sys_gettimer();
    // The flag is read once, so a frame either stands or falls, never both.
    if ((physic->flags & kq_physic_flagfalling) == 0)
        stand(physic, actor, t);
    else
        fall(physic, actor, t);
    // Runs last so that it tests the place the actor has moved to.
    return kq_actor_testcol2d(actor, actor->colcylinderid, physic->colposition, physic->colcylinder,
                              physic->colsphere);
}

void kq_physic_install(kq_tbase *level)
{
    // Clears the state before storing the level; the push-out scans this level's actors.
    ptr_tglobalphysic = {};
    ptr_tglobalphysic.level = level;
}

void kq_physic_uninstall() {}
