// Automats: the handlers of the orders that take more than one frame
// (wait, anim, the moves, followpath, the turns and fire). Each keeps its
// progress in the message's own slots.
#include <cmath>

#include "kq_automat.h"
#include "kq_automat_local.h"
#include "kq_math.h"
#include "kq_path.h"
#include "kq_pathfind.h"
#include "kq_sys.h"
#include "kq_weapon.h"

using namespace kq_automatlocal;

namespace {

// Ends the order: its message is popped and the 0 tells the caller so, while a handler still at
// work returns 1. After this call the handlers leave the message's slots alone, and new code
// should do the same.
int finish(kq_tautomat *automat)
{
    kq_actor_popmessage(automat->actor, ptr_tglobalautomat.messageid);
    automat->state = kq_automat_statewait;
    return 0;
}

// The product is cut toward zero: a frame time of 16 at speed 2.5 gives 40, but at speed 0.05 it
// gives 0.
int steptime(float speed)
{
    return static_cast<int>(static_cast<float>(frametime()) * speed);
}

bool blocked(const kq_tautomat *automat)
{
    return (automat->actor->flags & kq_actor_flagcollided) != 0;
}

// A group of -1 leaves the choice to the fallback; other values are taken as the group as they
// are, without a range check.
void groupor(kq_tautomat *automat, int group, void (*fallback)(kq_tautomat *))
{
    if (group == -1)
        fallback(automat);
    else
        automat->nextgroupanim = group;
}

void moveanim(kq_tautomat *automat, int group, int flags)
{
    if (group == -1)
        chaseanim(automat, (flags & kq_automatmessage_flagrun) != 0);
    else
        automat->nextgroupanim = group;
}

// Shoots without touching the heading, so a moving automat fires when the target happens to lie
// within fireanglemax of where it faces. The target is checked for null before sightclear needs
// it.
void fireontheway(kq_tautomat *automat, int flags)
{
    if ((flags & kq_automatmessage_flagfire) == 0 || automat->target == nullptr || kq_automat_isarmed(automat) == 0 ||
        automat->targetdeltaangy >= automat->fireanglemax || !sightclear(automat))
        return;
    fireattarget(automat);
    if ((draw() & 1) == 0)
        playsound(automat, kq_automat_soundfire);
}

// True once the goal angles are reached, which is what ends a turn in the handlers below.
bool turntogoal(kq_tautomat *automat, int step)
{
    return kq_automat_interpolang(automat, automat->goalangx, automat->goalangy, automat->goalangz, step) != 0;
}

// ---- the way of a move order, on the pathfind it names ----

struct way {
    // Null when neither the order nor the automat has a pathfind; moveto then keeps to modes 0 and
    // 1.
    kq_tpathfind *pathfind;
    float gx, gy, gz;
};

// Looks for a way with the straight distance d as the limit. With d at 1000, nodes 200 from the
// goal and 300 from the actor sum to 500 and pass; 600 and 500 make 1100 and are refused, as the
// detour to the nodes would outweigh the straight line.
bool searchway(kq_tautomat *automat, const way &w, float d)
{
    const float goal[3] = {w.gx, w.gy, w.gz};
    int destination = -1, start = -1;
    if (!findway(automat, w.pathfind, goal, automat->actor->pos, d, &destination, &start))
        return false;
    beginway(automat, w.pathfind, destination, start);
    return true;
}

void onfloor(kq_tautomat *automat)
{
    automat->actor->pos[1] = automat->actor->colpos[1] + 0.1f;
}

// Mode 0: heads straight for the goal. When blocked it may switch to a way (mode 2) or to a random
// heading (mode 1); a search that finds no way falls through to the new aim below.
int straight(kq_tautomat *automat, const way &w, float d, int *mode)
{
    const int t = frametime();
    if (blocked(automat)) {
        if (chance(19)) {
            if (w.pathfind != nullptr && searchway(automat, w, d)) {
                *mode = 2;
                return 1;
            }
        } else {
            if (chance(20)) {
                automat->goalangy = draw() & 0x1fff;
                *mode = 1;
                return 1;
            }
        }
    }
    // The shift leaves 9 bits, 0 to 511, so the heading is corrected with a chance of t / 512: at
    // a frame time of 16, about one frame in 32.
    if ((draw() >> 22) < t) {
        automat->goalangy = angletoward(automat, w.gx, w.gz);
        *mode = 1;
    }
    return 1;
}

// Mode 2: walks the way node by node. Past the destination node the rest is walked straight in
// mode 0; past another node the automat turns to the next in mode 3.
int alongway(kq_tautomat *automat, const way &w, float d, int *mode)
{
    const int node = nodeinwork(automat, w.pathfind);
    if (nodereached(automat, w.pathfind, node)) {
        if (node == automat->destinationnode) {
            *mode = 0;
            return 1;
        }
        passnode(automat, w.pathfind, node);
        *mode = 3;
        return 1;
    }
    if (blocked(automat)) {
        // moveto leaves the height alone in mode 2, so a blocked automat is put back on the floor
        // here.
        onfloor(automat);
        // When blocked, three draws are tried in turn, and a later one is made when the earlier
        // ones fail: a new search, falling back to mode 0 without a way, then a random heading,
        // then a new aim at the node.
        if (chance(19)) {
            *mode = searchway(automat, w, d) ? 2 : 0;
            return 1;
        }
        if (chance(20)) {
            automat->goalangy = draw() & 0x1fff;
            automat->state = kq_automat_stateturnrunpathfind;
            // Marks the way node as pending again, so after the random detour nodeinwork gives
            // that node instead of the one after it.
            automat->flags |= kq_automat_flagfirstnode;
            *mode = 3;
            return 1;
        }
        if (chance(20)) {
            goaltowardnode(automat, w.pathfind, node);
            *mode = 3;
            return 1;
        }
    }
    // About t / 32, far more often than the other corrections: at a frame time of 16, every second
    // frame or so turns the goal back to the node.
    if (chance(26)) {
        goaltowardnode(automat, w.pathfind, node);
        *mode = 3;
    }
    return 1;
}

// Mode 3: keeps walking while turning toward the node. Once the turn is done the heading is set
// exactly and mode 2 takes over.
int towardnode(kq_tautomat *automat, const way &w, int *mode)
{
    const int node = nodeinwork(automat, w.pathfind);
    if (nodereached(automat, w.pathfind, node)) {
        if (node == automat->destinationnode)
            return 1;
        passnode(automat, w.pathfind, node);
        automat->state = kq_automat_stateturnrunpathfind;
    }
    if (turntogoal(automat, turnstep(automat))) {
        automat->angy = automat->goalangy;
        *mode = 2;
    }
    return 1;
}

// Movetoactor and movetopos from the slot of the arrival distance on: the
// slots that follow it are the same for both.
int moveto(kq_tautomat *automat, kq_tbasemessage *message, const float *g, int base, bool topos)
{
    kq_tactor *actor = automat->actor;
    const int t = frametime();
    // The height counts too: a goal straight above or below is not reached until the vertical gap
    // is within the arrival distance.
    const float dx = g[0] - actor->pos[0], dy = g[1] - actor->pos[1], dz = g[2] - actor->pos[2];
    const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (d <= kq_actor_readmessagefloat(message, base)) {
        if (topos)
            automat->goalangy = angletoward(automat, g[0], g[2]);
        return finish(automat);
    }
    // A duration of 0 sets no time limit. With 1000, 984 elapsed and a frame time of 16, the sum
    // reaches 1000 and the order ends before this frame's step.
    const int duration = kq_actor_readmessageint(message, base + 3);
    if (duration != 0) {
        const int elapsed = kq_actor_readmessageint(message, base + 7);
        if (duration <= t + elapsed)
            return finish(automat);
        kq_actor_writemessageint(message, base + 7, elapsed + t);
    }
    const int flags = kq_actor_readmessageint(message, base + 4);
    moveanim(automat, kq_actor_readmessageint(message, base + 1), flags);
    auto *given = static_cast<kq_tpathfind *>(kq_actor_readmessagevoid(message, base + 2));
    const way w = {given != nullptr ? given : automat->pathfind, g[0], g[1], g[2]};
    int mode = kq_actor_readmessageint(message, base + 5);
    // Modes 2 and 3 need nodes, so without a pathfind they fall back to the straight walk.
    if (w.pathfind == nullptr) {
        if (mode > 1)
            mode = 0;
    } else if (kq_actor_readmessageint(message, base + 6) == 0) {
        // The mark is set before the outcome is known: a failed first search is not repeated on
        // the next frame, and later ones come from being blocked.
        kq_actor_writemessageint(message, base + 6, 1);
        if (searchway(automat, w, d))
            mode = 3;
    }
    fireontheway(automat, flags);
    // The step comes before the mode's handler, because nodereached judges the step just made.
    chasemove(automat, (flags & kq_automatmessage_flagrun) != 0 ? automat->speedrun : automat->speedwalk);
    if (mode == 0 || mode == 1 || mode == 3)
        onfloor(automat);
    switch (mode) {
    case 0:
        straight(automat, w, d, &mode);
        break;
    case 1:
        if (turntogoal(automat, turnstep(automat)))
            mode = 0;
        break;
    case 2:
        alongway(automat, w, d, &mode);
        break;
    case 3:
        towardnode(automat, w, &mode);
        break;
    default:
        break;
    }
    kq_actor_writemessageint(message, base + 5, mode);
    return 1;
}

// Turntoactor and turntopos once the goal's angles are known.
int turnto(kq_tautomat *automat, kq_tbasemessage *message, int angy)
{
    const int t = frametime();
    const int group = kq_actor_readmessageint(message, 2);
    const int hold = kq_actor_readmessageint(message, 3);
    if (kq_actor_readmessageint(message, 5) == 0) {
        automat->goalangy = angy;
        if (turntogoal(automat, steptime(kq_actor_readmessagefloat(message, 1)))) {
            if (hold == -2)
                return finish(automat);
            kq_actor_writemessageint(message, 5, 1);
            return 1;
        }
        groupor(automat, group, walkanim);
        return 1;
    }
    // Set afresh from the caller's angle on each holding frame, so an actor that moves stays in
    // front of the automat.
    automat->angy = angy;
    if (hold >= 0) {
        const int elapsed = kq_actor_readmessageint(message, 4);
        // With a hold of 100 and a frame time of 40, elapsed goes to 40, then 80, and the third
        // holding frame ends the order at 120.
        if (hold < t + elapsed)
            return finish(automat);
        kq_actor_writemessageint(message, 4, elapsed + t);
    }
    groupor(automat, group, waitanim);
    return 1;
}

void fightorweaponanim(kq_tautomat *automat)
{
    if (kq_automat_isarmed(automat) != 0)
        waitanim(automat);
    else
        automat->nextgroupanim = automat->groupanim[kq_automatgroupanim_fight];
}

} // namespace

// Slot 0 is the duration, slot 1 the time elapsed. The comparison is strict: with a duration of
// 100 and a frame time of 50 the first two frames store 50 and 100, and the third ends the wait.
int kq_automat_managemessagewait(kq_tautomat *automat, kq_tbasemessage *message)
{
    waitanim(automat);
    const int t = frametime();
    const int elapsed = kq_actor_readmessageint(message, 1);
    if (kq_actor_readmessageint(message, 0) < t + elapsed)
        return finish(automat);
    kq_actor_writemessageint(message, 1, elapsed + t);
    return 1;
}

// Slots 0 to 3 hold the group, the plays, the duration and a counter. With plays at -1 the counter
// adds up frame time, and a duration of 0 goes on without end; otherwise it counts 0x4 events.
int kq_automat_managemessageanim(kq_tautomat *automat, kq_tbasemessage *message)
{
    automat->nextgroupanim = kq_actor_readmessageint(message, 0);
    const int plays = kq_actor_readmessageint(message, 1);
    const int counter = kq_actor_readmessageint(message, 3);
    if (plays == -1) {
        const int duration = kq_actor_readmessageint(message, 2);
        if (duration == 0)
            return 1;
        if (counter < duration) {
            kq_actor_writemessageint(message, 3, counter + frametime());
            return 1;
        }
    } else {
        if ((kq_actor_getanimevent(automat->actor) & 0x4) == 0)
            return 1;
        // The order ends on the event that finds the counter already at plays: with plays at 2,
        // two events raise it to 1 and 2 and the third finishes.
        if (counter + 1 <= plays) {
            kq_actor_writemessageint(message, 3, counter + 1);
            return 1;
        }
    }
    finish(automat);
    waitanim(automat);
    // Clears the event that ended this order, so that whatever reads the events next does not take
    // it for its own.
    kq_actor_resetanimevent(automat->actor);
    return 0;
}

int kq_automat_managemessagemovetoactor(kq_tautomat *automat, kq_tbasemessage *message)
{
    // The push thunk cannot refuse a null actor: the order has nowhere to go.
    const auto *goal = static_cast<kq_tactor *>(kq_actor_readmessagevoid(message, 0));
    if (goal == nullptr)
        return finish(automat);
    // The position is read from the actor on each call, so the arrival test and the straight walk
    // follow a goal that moves.
    return moveto(automat, message, goal->pos, 1, false);
}

int kq_automat_managemessagemovetopos(kq_tautomat *automat, kq_tbasemessage *message)
{
    const float g[3] = {kq_actor_readmessagefloat(message, 0), kq_actor_readmessagefloat(message, 1),
                        kq_actor_readmessagefloat(message, 2)};
    return moveto(automat, message, g, 3, true);
}

// Slots 0 to 3 hold the path, group, flags and the time along the path. The order ends once the
// next time would pass the path's last count, before the actor is moved.
int kq_automat_managemessagefollowpath(kq_tautomat *automat, kq_tbasemessage *message)
{
    auto *path = static_cast<kq_tpath *>(kq_actor_readmessagevoid(message, 0));
    if (path == nullptr)
        return finish(automat);
    kq_tactor *actor = automat->actor;
    const int flags = kq_actor_readmessageint(message, 2);
    moveanim(automat, kq_actor_readmessageint(message, 1), flags);
    fireontheway(automat, flags);
    const float time = kq_actor_readmessagefloat(message, 3);
    kq_path_setcount(path, time);
    float p[3] = {actor->pos[0], actor->pos[1], actor->pos[2]};
    int ax = 0, ay = 0, az = 0;
    kq_path_getcurrentkey(path, &p[0], &p[1], &p[2], &ax, &ay, &az);
    const float next = time + static_cast<float>(frametime());
    if (next > kq_path_getmaxcount(path, 0))
        return finish(automat);
    // The actor covers half the gap to the key each frame, which smooths its entry onto the path:
    // from x 0 with the key at 10 it goes to 5, then with the key at 12 to 8.5.
    const float m[3] = {(actor->pos[0] + p[0]) * 0.5f, (actor->pos[1] + p[1]) * 0.5f, (actor->pos[2] + p[2]) * 0.5f};
    // The present angles become the goal first, since just the y angle is replaced below and the x
    // angle goes to a variable that is not used.
    kq_actor_getang(actor, &automat->goalangx, &automat->goalangy, &automat->goalangz);
    int towardx = 0;
    kq_math_vectortoangle(m[0], m[1], m[2], p[0], p[1], p[2], &towardx, &automat->goalangy);
    kq_actor_setpos(actor, m[0], m[1], m[2]);
    kq_actor_resetpos(actor);
    // With this flag the height comes from the collision test instead of the path, while x and z
    // still start from the path's midpoint.
    if ((flags & kq_automatmessage_flagfollowfloor) != 0) {
        kq_actor_testcol2d(actor, actor->colcylinderid, automat->colposition, automat->colcylinder,
                           automat->colsphere);
        actor->pos[1] = actor->colpos[1];
        kq_actor_resetpos(actor);
    }
    turntogoal(automat, turnstep(automat));
    kq_actor_writemessagefloat(message, 3, next);
    return 1;
}

int kq_automat_managemessageturntoang(kq_tautomat *automat, kq_tbasemessage *message)
{
    const int step = steptime(kq_actor_readmessagefloat(message, 3));
    if (kq_automat_interpolang(automat, kq_actor_readmessageint(message, 0), kq_actor_readmessageint(message, 1),
                               kq_actor_readmessageint(message, 2), step) != 0)
        return finish(automat);
    walkanim(automat);
    return 1;
}

int kq_automat_managemessageturntoactor(kq_tautomat *automat, kq_tbasemessage *message)
{
    auto *goal = static_cast<kq_tactor *>(kq_actor_readmessagevoid(message, 0));
    if (goal == nullptr)
        return finish(automat);
    int ax = 0, dx = 0, ay = 0, dy = 0;
    kq_actor_getactorangdelta(automat->actor, goal, &ax, &dx, &ay, &dy);
    return turnto(automat, message, ay);
}

int kq_automat_managemessageturntopos(kq_tautomat *automat, kq_tbasemessage *message)
{
    // Slot 0 stands for all three coordinates: the slots hold no more.
    const float c = kq_actor_readmessagefloat(message, 0);
    int ax = 0, dx = 0, ay = 0, dy = 0;
    kq_actor_getangdelta(automat->actor, c, c, c, &ax, &dx, &ay, &dy);
    return turnto(automat, message, ay);
}

// Slots 0 to 2 hold the group, the duration and the time elapsed. The attack comes before the time
// test, so even a duration of 0 allows one attempt, and the time runs on without a target.
int kq_automat_managemessagefire(kq_tautomat *automat, kq_tbasemessage *message)
{
    groupor(automat, kq_actor_readmessageint(message, 0), fightorweaponanim);
    kq_tautomat *target = automat->target;
    if (target != nullptr) {
        // targetdeltaangy is not measured again after this, so the angle test below still judges
        // the heading from before the snap.
        automat->angy = automat->targetangy;
        if (kq_automat_isarmed(automat) == 0) {
            if ((kq_actor_getanimevent(automat->actor) & 0x2) != 0 &&
                automat->targetdistance2d < automat->distancetargetfight) {
                kq_automat_killlife(target, automat, automat->power, 1);
                if ((draw() & 1) == 0)
                    playsound(automat, kq_automat_soundfight);
            }
        } else if (automat->targetdeltaangy < automat->fireanglemax && sightclear(automat)) {
            fireattarget(automat);
            if ((draw() & 1) == 0)
                playsound(automat, kq_automat_soundfire);
        }
    }
    const int t = frametime();
    const int elapsed = kq_actor_readmessageint(message, 2);
    if (t + elapsed <= kq_actor_readmessageint(message, 1)) {
        kq_actor_writemessageint(message, 2, elapsed + t);
        return 1;
    }
    return finish(automat);
}
