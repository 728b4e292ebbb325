// Automats: the frame step, the movement states, the message dispatch and
// the handlers of the quick messages, and the blocks they share.
#include "kq_automat.h"

#include <cmath>

#include "kq_automat_local.h"
#include "kq_base.h"
#include "kq_math.h"
#include "kq_model.h"
#include "kq_pathfind.h"
#include "kq_player.h"
#include "kq_sys.h"
#include "kq_weapon.h"
#include "kq_world3d.h"

namespace kq_automatlocal {

// Clearing the top bit keeps the draw in 0 to 0x7fffffff, so the shifts in chance() and the
// low-bit tests elsewhere work on a value that cannot be negative.
int draw()
{
    return static_cast<int>(static_cast<uint32_t>(kq_sys_getrandom()) & 0x7fffffffu);
}

// Length of the current frame. movement() runs one inertia step per unit of it, and chance(),
// turnstep() and facing() scale with it so that behaviour does not depend on the frame rate.
int frametime()
{
    return kq_sys_gettimer();
}

// Higher shifts make the event likelier, and the odds grow with the frame time. With evenly spread
// draws, shift 17 leaves 0 to 16383, so a frame of 16 passes 16 times in 16384; shift 20 leaves 0
// to 2047, so the same frame passes once in 128.
bool chance(int r, int shift)
{
    return (r >> shift) < frametime();
}

// Takes a fresh draw per call. Use the other overload when several tests or a later choice must
// share one number.
bool chance(int shift)
{
    return chance(draw(), shift);
}

void playsound(kq_tautomat *automat, int sound)
{
    kq_actor_playsound(kq_base_getinstalledbase(), automat->actor, automat->sound[sound], automat->soundvolume,
                       automat->soundpitch, automat->sounddistance, 0);
}

// Sweeps a cylinder of visibilityradius from head height here to the target's head height; a
// result of 0 means that nothing was hit. Without an actor or a target the answer is false, so
// callers need no check of their own before it.
bool sightclear(kq_tautomat *automat)
{
    kq_tactor *actor = automat->actor;
    kq_tautomat *target = automat->target;
    if (actor == nullptr || target == nullptr || target->actor == nullptr)
        return false;
    const kq_tactor *other = target->actor;
    // Local copies, because the collision call receives these by address and must not get at the
    // target's own position.
    float ex = other->pos[0], ey = other->pos[1] + target->headheight, ez = other->pos[2];
    float nx = 0.0f, ny = 0.0f, nz = 0.0f;
    return kq_base_testcol3dcylinder(kq_base_getinstalledbase(), actor->colcylinderid, actor->pos[0],
                                     actor->pos[1] + automat->headheight, actor->pos[2], automat->visibilityradius,
                                     &ex, &ey, &ez, &nx, &ny, &nz, -1) == 0;
}

bool aggressive(const kq_tautomat *automat)
{
    return (automat->flags & kq_automat_flagagressive) != 0;
}

// Records the wanted group and nothing more; kq_automat_updategroupanim() compares it with the
// current one later in the same frame and starts the animation.
void waitanim(kq_tautomat *automat)
{
    const bool armed = kq_automat_isarmed(automat) != 0;
    automat->nextgroupanim = automat->groupanim[armed ? kq_automatgroupanim_waitweapon : kq_automatgroupanim_wait];
}

void walkanim(kq_tautomat *automat)
{
    const bool armed = kq_automat_isarmed(automat) != 0;
    automat->nextgroupanim = automat->groupanim[armed ? kq_automatgroupanim_walkweapon : kq_automatgroupanim_walk];
}

namespace {

// Slots of the chase directions: forward, up-left, left, down-left, down.
constexpr int chaseslots[2][2][5] = {
    {{2, 6, 4, 7, 3}, {10, 14, 12, 15, 11}},
    {{21, 25, 23, 26, 22}, {29, 33, 31, 34, 30}},
};

// Cuts the angle into sectors 1024 wide, centred on 0, 1024, 2048 and 3072; whatever lies outside
// those four gives 4. A difference of 700 falls in 513 to 1536 and gives 1. The result is the last
// index of chaseslots, so it must stay within 0 to 4.
int direction(int d)
{
    if (d >= -512 && d <= 512)
        return 0;
    if (d >= 513 && d <= 1536)
        return 1;
    if (d >= 1537 && d <= 2560)
        return 2;
    if (d >= 2561 && d <= 3584)
        return 3;
    return 4;
}

} // namespace

// The angle is the gap between the direction of travel and the way the actor faces, so an automat
// that looks at its target while moving elsewhere gets a sideways or backward animation.
void chaseanim(kq_tautomat *automat, bool run)
{
    // Used directly as an array index, so kq_automat_isarmed() has to return exactly 0 or 1 here.
    // Running, armed and with a difference of 1000, the lookup is chaseslots[1][1][1], slot 33.
    const int armed = kq_automat_isarmed(automat);
    const int slot = chaseslots[run ? 1 : 0][armed][direction(kq_automat_getdeltaanglook(automat))];
    automat->nextgroupanim = automat->groupanim[slot];
}

// A distance equal to runlimit counts as far. The callers take both the running animation and
// speedrun from this one answer, so the two cannot disagree within a frame.
bool far(const kq_tautomat *automat)
{
    return automat->runlimit <= automat->targetdistance3d;
}

// Pitch and yaw come from the direction to the target, not from the automat's own heading, so a
// shot can leave at an angle to the movement; the roll is the automat's own.
void fireattarget(kq_tautomat *automat)
{
    const kq_tactor *actor = automat->actor;
    kq_weapon_fire(kq_automat_getcurrentweaponptr(automat), actor->pos[0], actor->pos[1], actor->pos[2],
                   automat->targetangx, automat->targetangy, automat->angz);
}

// Shared by the chase handlers, which go on after it returns. The fight state set here can
// therefore be replaced by a later transition in the same frame. An automat without the aggressive
// flag leaves at once and neither fights nor shoots.
void chaseattack(kq_tautomat *automat)
{
    if (!aggressive(automat))
        return;
    const bool close = automat->targetdistance2d < automat->distancetargetfight;
    if (close && sightclear(automat))
        automat->state = kq_automat_statefight;
    // Shooting on the move needs the flag, while a target within fighting distance is enough by
    // itself.
    const bool firing = (automat->flags & kq_automat_flagfirewhenrun) != 0 || close;
    // The collision test comes last, so it is skipped when the weapon or the angle already rules
    // the shot out.
    if (firing && kq_automat_isarmed(automat) != 0 && automat->targetdeltaangy < automat->fireanglemax &&
        sightclear(automat)) {
        fireattarget(automat);
        // About one shot in four is accompanied by the sound.
        if ((draw() & 3) == 0)
            playsound(automat, kq_automat_soundfire);
    }
}

// Puts the speed on the local forward axis and has it rotated into the world. The result is a
// wanted velocity per time unit, not a displacement: movement() lets the inertia approach it.
void chasemove(kq_tautomat *automat, float speed)
{
    automat->movex = 0.0f;
    automat->movez = speed;
    kq_automat_transformvector2d(automat, &automat->movex, &automat->movez);
}

// Angle units to turn in this frame. With speedrot 2.0 a frame of 16 gives 32; the cast drops the
// fraction, so a product below 1 gives no turn.
int turnstep(const kq_tautomat *automat)
{
    return static_cast<int>(static_cast<float>(frametime()) * automat->speedrot);
}

// Adds half a turn, 4096 of 8192 units, with up to 512 either way. It works on goalangy as it
// stands, so the caller must first point that at what is to be left behind.
void turnaway(kq_tautomat *automat)
{
    automat->goalangy += 4096 + kq_sys_getsegmentrandom(-512, 512);
}

// The added 2048 is a quarter turn, which takes the angle from kq_math_getargument() to the
// automat's heading convention.
int angletoward(const kq_tautomat *automat, float x, float z)
{
    return kq_math_getargument(x - automat->actor->pos[0], z - automat->actor->pos[2]) + 2048;
}

// Changes the heading goal alone; the pitch and roll goals stay as movement() left them, and the
// turn itself is made by turngoal() over later calls.
void goaltowardnode(kq_tautomat *automat, kq_tpathfind *pathfind, int node)
{
    float x = 0.0f, y = 0.0f, z = 0.0f;
    kq_pathfind_getnodepos(pathfind, node, &x, &y, &z);
    automat->goalangy = angletoward(automat, x, z);
}

// Asks for the step after waynode on the way to destinationnode. The radius and distance are
// required by the call but not used.
int nextwaynode(const kq_tautomat *automat, kq_tpathfind *pathfind)
{
    int next = -1;
    float radius = 0.0f, d = 0.0f;
    kq_pathfind_getnodeway(pathfind, automat->waynode, automat->destinationnode, &next, &radius, &d);
    return next;
}

// While the first-node flag is set, waynode is still ahead and is itself the goal. Once it is
// cleared, waynode is the last node passed and the goal is the one after it.
int nodeinwork(const kq_tautomat *automat, kq_tpathfind *pathfind)
{
    return (automat->flags & kq_automat_flagfirstnode) != 0 ? automat->waynode : nextwaynode(automat, pathfind);
}

// Accepts a way when both ends have a node, the nodes differ, and the two distances to the nodes
// add up to less than limit. With a limit of 1000, 300 plus 400 passes and 500 plus 600 does not.
// The outputs may be written even on failure, so use them after true only.
bool findway(kq_tautomat *automat, kq_tpathfind *pathfind, const float goal[3], const float start[3], float limit,
             int *destination, int *way)
{
    const int cylinder = automat->actor->colcylinderid;
    float radius = 0.0f, dd = 0.0f, ds = 0.0f;
    *destination = kq_pathfind_findnode2d(pathfind, nullptr, goal[0], goal[1], goal[2], cylinder, &radius, &dd);
    if (*destination < 0)
        return false;
    *way = kq_pathfind_findnode2d(pathfind, nullptr, start[0], start[1], start[2], cylinder, &radius, &ds);
    return *way >= 0 && *way != *destination && dd + ds < limit;
}

// Expects the two nodes of a successful findway(). It sets the heading and route but not the
// state, which is left to the caller.
void beginway(kq_tautomat *automat, kq_tpathfind *pathfind, int destination, int way)
{
    automat->destinationnode = destination;
    automat->waynode = way;
    // Tells nodeinwork() to head for the entry node itself rather than for the one after it.
    automat->flags |= kq_automat_flagfirstnode;
    goaltowardnode(automat, pathfind, way);
}

// Measures from the node to the segment walked since the previous position, so a long frame cannot
// step over a node. If the segment passes 5 away and the radius is 20, the node counts as reached
// although both ends may lie 100 away.
bool nodereached(const kq_tautomat *automat, kq_tpathfind *pathfind, int node)
{
    const kq_tactor *actor = automat->actor;
    float x = 0.0f, y = 0.0f, z = 0.0f;
    kq_pathfind_getnodepos(pathfind, node, &x, &y, &z);
    const float d = kq_math_getdistpointsegment(x, y, z, actor->previouspos[0], actor->previouspos[1],
                                                actor->previouspos[2], actor->pos[0], actor->pos[1], actor->pos[2]);
    return d <= kq_pathfind_getnoderadius(pathfind, node);
}

// Call it for an intermediate node, not the destination, since it looks up a further one. On a way
// 4, 7, 9, reaching 4 clears the flag and aims at 7 with waynode still 4; reaching 7 moves waynode
// to 7 and aims at 9.
void passnode(kq_tautomat *automat, kq_tpathfind *pathfind, int node)
{
    if ((automat->flags & kq_automat_flagfirstnode) != 0)
        automat->flags &= ~kq_automat_flagfirstnode;
    else
        automat->waynode = node;
    goaltowardnode(automat, pathfind, nextwaynode(automat, pathfind));
}

} // namespace kq_automatlocal

using namespace kq_automatlocal;

namespace {

// The state handlers run before movement(), so they see the flag as it stood before this frame's
// move.
bool blocked(const kq_tautomat *automat)
{
    return (automat->actor->flags & kq_actor_flagcollided) != 0;
}

// Dead automats do not push. A living one counts when it is enabled itself or when an enabled
// player drives it. Null is accepted, because not every actor has an automat.
bool pushable(const kq_tautomat *other)
{
    if (other == nullptr || other->life <= 0.0f)
        return false;
    return (other->flags & kq_automat_flagenabled) != 0 || kq_player_isenabled(other->player) != 0;
}

// Tests this actor against the displayed, living ones in linked sectors and marks both sides of a
// contact for a forced collision, so that the other one reacts too.
void pushout(kq_tbase *level, kq_tautomat *automat)
{
    kq_tactor *actor = automat->actor;
    for (int i = 0; i < kq_base_getnbactor(level); i++) {
        kq_tactor *other = kq_base_getindexedactor(level, i);
        if (other == nullptr || !pushable(other->automat) || (other->flags & kq_actor_flagdisplay) == 0 ||
            kq_world3d_issectorlinked(level->world, actor->currentsector, other->currentsector) == 0)
            continue;
        if (kq_actor_recalecol2dactor(actor, other) != 0) {
            actor->flags |= kq_actor_flagforcecollision;
            other->flags |= kq_actor_flagforcecollision;
        }
    }
}

// Y grows downward here, as the landing test in kq_automat_managejump() shows. With colposition
// -50 and the actor at 100, a floor at 160 gives 110 and starts a fall, while a floor at 140 gives
// 90 and the actor is simply set down on it.
void falltest(kq_tautomat *automat)
{
    kq_tactor *actor = automat->actor;
    if (automat->life > 0.0f && automat->state != kq_automat_statejump &&
        actor->colpos[1] + automat->colposition > actor->pos[1]) {
        automat->state = kq_automat_statejump;
        automat->jumplevel = actor->pos[1];
        // Zero speed and time make this a drop from rest, starting at the height stored in
        // jumplevel.
        automat->jumpspeed = 0.0f;
        automat->jumptime = 0;
        return;
    }
    // During a living jump the height belongs to kq_automat_managejump(); snapping to the floor
    // here would end the jump at once. A dead automat is put on the floor whatever its state.
    if (automat->state != kq_automat_statejump || automat->life <= 0.0f)
        actor->pos[1] = actor->colpos[1];
}

// Looks at the head of the queue without popping it.
bool queueempty(kq_tactor *actor)
{
    int type = 0, priority = 0, id = -1;
    return kq_actor_getnextmessage(actor, &type, &priority, &id) == nullptr;
}

float distance(const float *a, float x, float y, float z)
{
    const float dx = a[0] - x, dy = a[1] - y, dz = a[2] - z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Sends the automat home by queuing a message to itself. The queue has already been handled when
// this runs, so the walk begins in a later frame, and the caller's queueempty() test keeps a
// second order from piling up behind the first.
void areareturn(kq_tautomat *automat)
{
    kq_tactor *actor = automat->actor;
    if (distance(actor->pos, actor->firstpos[0], actor->firstpos[1], actor->firstpos[2]) <= automat->arearadius)
        return;
    kq_tbasemessage *m =
        kq_actor_pushmessage(actor, kq_basemessage_movetopos, 1, ptr_tglobalautomat.messageid);
    for (int c = 0; c < 3; c++)
        kq_actor_writemessagefloat(m, c, actor->firstpos[c]);
    kq_actor_writemessagefloat(m, 3, 400.0f);
    kq_actor_writemessageint(m, 4, -1);
    kq_actor_writemessagevoid(m, 5, nullptr);
    kq_actor_writemessageint(m, 6, 0);
    // Reads the target before it is cleared below: an automat called off a chase runs home, an
    // idle one walks.
    kq_actor_writemessageint(m, 7, automat->target != nullptr ? kq_automatmessage_flagrun : 0);
    automat->target = nullptr;
}

// Compares the distance to the level camera with autosleepdistance, and calls sleep or unsleep
// when the current condition differs, not in each frame.
void autosleep(kq_tbase *level, kq_tautomat *automat)
{
    float x = 0.0f, y = 0.0f, z = 0.0f;
    kq_base_getcamerapos(level, &x, &y, &z);
    if (distance(automat->actor->pos, x, y, z) > automat->autosleepdistance) {
        if (kq_automat_issleeping(automat) == 0)
            kq_automat_sleep(automat);
    } else if (kq_automat_issleeping(automat) != 0) {
        kq_automat_unsleep(automat);
    }
}

// With the look flag, the actor turns toward the target at 8 units per time unit while the
// automat's own angles keep the direction of travel. chaseanim() relies on that difference.
// Otherwise the actor takes the automat's angles directly.
void facing(kq_tautomat *automat)
{
    kq_tactor *actor = automat->actor;
    if (automat->target != nullptr && (automat->flags & kq_automat_flaglooktarget) != 0) {
        // A dead automat that still has a target keeps the angle it had.
        if (automat->life > 0.0f)
            kq_actor_interpolang(actor, automat->angx, automat->targetangy, automat->angz, frametime() * 8);
        return;
    }
    kq_actor_setang(actor, automat->angx, automat->angy, automat->angz);
}

void walkcollision(kq_tautomat *automat)
{
    kq_tactor *actor = automat->actor;
    kq_actor_testcol2d(actor, actor->colcylinderid, automat->colposition, automat->colcylinder, automat->colsphere);
}

// Inertia once a millisecond, so that the path does not hang on the frame
// rate.
void movement(kq_tautomat *automat)
{
    kq_tactor *actor = automat->actor;
    const int t = frametime();
    // Asleep or dead, the automat is neither moved nor tested against the walls.
    if (automat->state == kq_automat_statesleep || automat->state == kq_automat_statedead)
        return;
    float sx = 0.0f, sz = 0.0f;
    const bool jumping = automat->state == kq_automat_statejump;
    // The rest limit is ten times larger in the air, where speed fades more slowly.
    const float floor = jumping ? 0.01f : 0.001f;
    for (int i = 0; i < t; i++) {
        // In the air the wanted move is ignored and speed loses 0.3 percent a step, so a jump
        // keeps the momentum it started with.
        if (jumping) {
            automat->inertiax = automat->inertiax * 99.7f / 100.0f;
            automat->inertiaz = automat->inertiaz * 99.7f / 100.0f;
        } else {
            // Keeps 99 percent and adds 1 percent of the wanted move, so inertia settles at movex
            // itself. From rest with a wanted 0.2, it is 0.002 after one step and about 0.127
            // after 100.
            automat->inertiax = automat->inertiax * 99.0f / 100.0f + automat->movex * 0.01f;
            automat->inertiaz = automat->inertiaz * 99.0f / 100.0f + automat->movez * 0.01f;
        }
        sx += automat->inertiax;
        sz += automat->inertiaz;
    }
    // Settled after the frame: within a frame a slow wanted move builds up
    // from below the limit.
    if (automat->inertiax > -floor && automat->inertiax < floor)
        automat->inertiax = 0.0f;
    if (automat->inertiaz > -floor && automat->inertiaz < floor)
        automat->inertiaz = 0.0f;
    // No vertical part is passed, since falltest() and kq_automat_managejump() set the height.
    kq_actor_move(actor, sx, 0.0f, sz);
    walkcollision(automat);
    if (jumping || (automat->flags & (kq_automat_flagperpendicularangx | kq_automat_flagperpendicularangz)) == 0)
        return;
    int ax = 0, az = 0;
    // The floor normal gives the tilt for the current heading. Only the goals are set; turngoal()
    // brings the angles there, and an axis without its flag goes back to level.
    kq_math_normaltoangle(actor->colnorm[0], actor->colnorm[1], actor->colnorm[2], &ax, automat->angy, &az);
    automat->goalangx = (automat->flags & kq_automat_flagperpendicularangx) != 0 ? ax : 0;
    automat->goalangz = (automat->flags & kq_automat_flagperpendicularangz) != 0 ? az : 0;
}

// A state out of range or without a handler does nothing and is left as it is.
void runstate(kq_tautomat *automat)
{
    const int s = automat->state;
    if (s < 0 || s >= kq_automat_numstate || ptr_tglobalautomat.state[s] == nullptr)
        return;
    ptr_tglobalautomat.state[s](automat);
}

// With a target: run toward it, or fight it when it is close in sight.
bool engage(kq_tautomat *automat)
{
    if (automat->target == nullptr)
        return false;
    // An automat that is not aggressive goes to the run state at whatever distance. An aggressive
    // one that is near but has no clear sight keeps its state, yet the result is still true, so
    // the caller ends its handler without a move.
    if (automat->distancetargetfight < automat->targetdistance2d || !aggressive(automat))
        automat->state = kq_automat_staterun;
    else if (sightclear(automat))
        automat->state = kq_automat_statefight;
    return true;
}

void walkforward(kq_tautomat *automat)
{
    automat->movex = 0.0f;
    automat->movez = automat->speedwalk;
    kq_automat_transformvector2d(automat, &automat->movex, &automat->movez);
}

// True once pitch, yaw and roll have all arrived; one lagging axis holds back the caller's change
// of state.
bool turngoal(kq_tautomat *automat)
{
    return kq_automat_interpolang(automat, automat->goalangx, automat->goalangy, automat->goalangz,
                                  turnstep(automat)) != 0;
}

// The aggressive automat turns to face the target, the other one turns its back to it with some
// scatter.
void turntowardtarget(kq_tautomat *automat)
{
    automat->goalangy = automat->targetangy;
    if (!aggressive(automat))
        turnaway(automat);
    automat->state = kq_automat_stateturnrun;
}

// Needs a target with an actor. The distance comparison comes first and spares the visibility test
// for targets that are too far off.
bool targetseen(kq_tautomat *automat)
{
    const kq_tautomat *target = automat->target;
    return automat->targetdistance2d < automat->distancetargetdetectmax &&
           kq_actor_checkactorvisible(automat->actor, target->actor, automat->distancetargetdetectmin,
                                      automat->distancetargetdetectmax, 0, automat->headheight, target->headheight,
                                      automat->visibilityradius, automat->actor->colcylinderid, 2) != 0;
}

// The way from here to the target: state 8 toward its first node.
bool searchway(kq_tautomat *automat, bool visibility)
{
    const kq_tautomat *target = automat->target;
    const float *p = target->actor->pos, *q = automat->actor->pos;
    // Both ends are shifted by their own colposition before nodes are sought.
    const float goal[3] = {p[0], p[1] + target->colposition, p[2]};
    const float start[3] = {q[0], q[1] + automat->colposition, q[2]};
    int destination = -1, way = -1;
    if (!findway(automat, automat->pathfind, goal, start, automat->targetdistance2d, &destination, &way))
        return false;
    // The run state asks for this check, because a target in view needs no detour. The path states
    // pass false, as pathfindhead() has already left them when the target is seen.
    if (visibility && targetseen(automat))
        return false;
    // Nothing on the automat has changed before this point, so a failed search leaves the state
    // and any earlier way intact.
    automat->state = kq_automat_stateturnrunpathfind;
    beginway(automat, automat->pathfind, destination, way);
    return true;
}

// 1 when the node was reached and the handler ends there.
bool atwaynode(kq_tautomat *automat, int node)
{
    if (!nodereached(automat, automat->pathfind, node))
        return false;
    // At the end of the way the chase goes on directly toward the target.
    if (node == automat->destinationnode) {
        automat->state = kq_automat_staterun;
        return true;
    }
    passnode(automat, automat->pathfind, node);
    automat->state = kq_automat_stateturnrunpathfind;
    return false;
}

} // namespace

// ---- the frame step ----

void kq_automat_manage(kq_tautomat *automat)
{
    if (automat == nullptr)
        return;
    // The wanted move lasts one frame. A state that sets none lets the inertia run down, so the
    // automat glides to a stop.
    automat->movex = 0.0f;
    automat->movez = 0.0f;
    kq_tactor *actor = automat->actor;
    kq_tbase *level = kq_base_getinstalledbase();
    if ((automat->flags & kq_automat_flagenabled) == 0 || actor == nullptr || level == nullptr)
        return;
    // Contacts and weapons come before the player test, so they are also run for an automat that a
    // player drives.
    if (automat->life > 0.0f) {
        pushout(level, automat);
        for (int i = 0; automat->life > 0.0f && i < automat->nbweapon; i++)
            kq_weapon_manage(automat->weapon[i]);
    }
    // An enabled player drives the actor.
    if (kq_player_isenabled(automat->player) != 0)
        return;
    // Comes before the messages, because a fall begun here must hold them back in this same frame.
    falltest(automat);
    bool busy = false;
    if (automat->life > 0.0f) {
        kq_automat_checktarget(automat);
        // Messages wait in the queue until the landing. A busy result skips the state handler but
        // not the animation, facing and movement below.
        busy = automat->state != kq_automat_statejump && kq_automat_managemessage(automat) != 0;
    } else {
        kq_actor_freemessage(actor, -1);
    }
    if (!busy) {
        // Both steps look at the queue separately, so the walk home queued by the first keeps the
        // second from putting the automat to sleep.
        if (automat->life > 0.0f && automat->arearadius >= 1.0f && queueempty(actor))
            areareturn(automat);
        if (automat->life > 0.0f && automat->autosleepdistance >= 1.0f && queueempty(actor))
            autosleep(level, automat);
        // The dead state is left out, otherwise the death animation would start over in each
        // frame.
        if (automat->life <= 0.0f && automat->state != kq_automat_statedead)
            automat->state = kq_automat_statedeath;
        runstate(automat);
    }
    // Runs after the state handler, so a group chosen in this frame also starts in it.
    kq_automat_updategroupanim(automat);
    facing(automat);
    movement(automat);
}

void kq_automat_updategroupanim(kq_tautomat *automat)
{
    if (automat == nullptr || automat->actor == nullptr)
        return;
    kq_tactor *actor = automat->actor;
    // A new group starts at once, cutting off the old one. An unchanged group gets a new random
    // animation on the 0x4 event, the one that also ends the death animation, and then about one
    // time in four.
    if (automat->nextgroupanim != automat->currentgroupanim) {
        automat->currentgroupanim = automat->nextgroupanim;
        kq_actor_setnextanim(actor, kq_model_getrandomgroupanim(actor->model, automat->currentgroupanim));
    } else if ((kq_actor_getanimevent(actor) & 0x4) != 0 && (draw() & 3) == 0) {
        kq_actor_setnextanim(actor, kq_model_getrandomgroupanim(actor->model, automat->currentgroupanim));
    }
}

// Moves each axis by step and snaps it to its goal once it is within step of it. From 0 to 100
// with step 32 the angle goes 32, 64, then 96, which is 4 away and becomes 100. Axes arrive
// separately, but 1 is returned only when all three have done so in the same call.
int kq_automat_interpolang(kq_tautomat *automat, int angx, int angy, int angz, int step)
{
    if (automat == nullptr)
        return 0;
    const int goal[3] = {angx, angy, angz};
    int32_t *ang[3] = {&automat->angx, &automat->angy, &automat->angz};
    bool reached[3];
    for (int i = 0; i < 3; i++) {
        int g = goal[i];
        kq_math_prepinterpolang(&g, ang[i]);
        *ang[i] += g >= *ang[i] ? step : -step;
        // Works on a copy, so that preparing the comparison does not alter the stored angle.
        int left = *ang[i];
        kq_math_prepinterpolang(&left, &g);
        reached[i] = kq_math_iabsolute(left - g) <= step;
    }
    for (int i = 0; i < 3; i++)
        if (reached[i])
            *ang[i] = goal[i];
    return reached[0] && reached[1] && reached[2] ? 1 : 0;
}

// Despite being a query, it hands the stored angles of both automat and actor to
// kq_math_prepinterpolang() by address, which may rewrite them.
int kq_automat_getdeltaanglook(kq_tautomat *automat)
{
    if (automat == nullptr || automat->actor == nullptr)
        return 0;
    kq_math_prepinterpolang(&automat->angy, &automat->actor->ang[1]);
    return automat->angy - automat->actor->ang[1];
}

// ---- movement states ----

void kq_automat_managesleep(kq_tautomat *automat)
{
    waitanim(automat);
    // Leaves by way of the wait state, whose handler then picks the run or fight state.
    if (automat->target != nullptr)
        automat->state = kq_automat_statewait;
}

void kq_automat_managewait(kq_tautomat *automat)
{
    waitanim(automat);
    if (engage(automat))
        return;
    // The two draws are independent. Shift 18 makes setting off twice as likely as the sound.
    if (chance(17))
        playsound(automat, kq_automat_soundruntalk);
    if (chance(18))
        automat->state = kq_automat_statewalk;
}

void kq_automat_managewalk(kq_tautomat *automat)
{
    walkanim(automat);
    if (engage(automat))
        return;
    walkforward(automat);
    // Against an obstacle the automat keeps pushing until a draw gives it a new heading from 0 to
    // 8191; in the open, a draw sends it back to waiting instead.
    if (blocked(automat)) {
        if (chance(19)) {
            automat->goalangy = draw() & 0x1fff;
            automat->state = kq_automat_stateturnwalk;
        }
    } else if (chance(20)) {
        automat->state = kq_automat_statewait;
    }
}

void kq_automat_manageturnwalk(kq_tautomat *automat)
{
    walkanim(automat);
    if (engage(automat))
        return;
    // Goes on walking while it turns, so the path is a curve rather than a turn on the spot.
    walkforward(automat);
    if (turngoal(automat))
        automat->state = kq_automat_statewalk;
}

void kq_automat_managejump(kq_tautomat *automat)
{
    kq_tactor *actor = automat->actor;
    automat->nextgroupanim = automat->groupanim[kq_automatgroupanim_jump];
    // Computes the height from the start level and the elapsed time, which the call receives by
    // address, instead of adding up small steps.
    const float y = kq_math_getgravity(automat->jumplevel, automat->jumpspeed, &automat->jumptime, automat->gravity,
                                       frametime());
    if (y >= actor->colpos[1]) {
        actor->pos[1] = actor->colpos[1];
        // Signed height of the drop: from 100 down to a floor at 400 it is -300, because Y grows
        // downward.
        automat->lastjumplevel = automat->jumplevel - actor->colpos[1];
        automat->state = automat->target != nullptr ? kq_automat_staterun : kq_automat_statewait;
        return;
    }
    actor->pos[1] = y;
}

void kq_automat_managerun(kq_tautomat *automat)
{
    if (automat->target == nullptr) {
        automat->state = kq_automat_statewait;
        return;
    }
    const bool run = far(automat);
    chaseanim(automat, run);
    chaseattack(automat);
    chasemove(automat, run ? automat->speedrun : automat->speedwalk);
    if (!blocked(automat)) {
        if (chance(17))
            playsound(automat, kq_automat_soundruntalk);
        // One draw serves several tests. Its high bits decide whether something happens, its low
        // bit to which side.
        int last = draw();
        if (chance(last, 20)) {
            const int step = turnstep(automat);
            kq_actor_addang(automat->actor, 0, (last & 1) == 0 ? step : -step, 0);
            return;
        }
        if (aggressive(automat) && kq_automat_isarmed(automat) != 0) {
            // The new draw replaces the old one for the test at shift 22 as well.
            last = draw();
            if (chance(last, 21)) {
                automat->goalangy = automat->targetangy;
                automat->state = kq_automat_statefire;
                return;
            }
        }
        // Tests a number that has already failed a stricter test. At a frame time of 16, a draw
        // that failed at shift 20 passes here when its value shifted by 20 lies in 16 to 63, which
        // is 48 chances in 2048.
        if (chance(last, 22))
            turntowardtarget(automat);
        return;
    }
    if (chance(19)) {
        if (automat->pathfind != nullptr)
            searchway(automat, true);
        return;
    }
    if (chance(20)) {
        turntowardtarget(automat);
        return;
    }
    const int r = draw();
    if (chance(r, 20)) {
        automat->goalangy = r;
        automat->state = kq_automat_stateturnrun;
    }
}

void kq_automat_manageturnrun(kq_tautomat *automat)
{
    if (automat->target == nullptr) {
        automat->state = kq_automat_statewait;
        return;
    }
    const bool run = far(automat);
    chaseanim(automat, run);
    chaseattack(automat);
    chasemove(automat, run ? automat->speedrun : automat->speedwalk);
    if (turngoal(automat))
        automat->state = kq_automat_staterun;
}

namespace {

// The common head of states 7 and 8: false when the handler ends.
bool pathfindhead(kq_tautomat *automat)
{
    // Without path data or a target the way is given up before anything reads them.
    if (automat->pathfind == nullptr) {
        automat->state = kq_automat_staterun;
        return false;
    }
    if (automat->target == nullptr) {
        automat->state = kq_automat_statewait;
        return false;
    }
    const bool run = far(automat);
    chaseanim(automat, run);
    chaseattack(automat);
    // Seeing the target ends the way at once, even if nodes remain. This also replaces a fight
    // state set just above.
    if (targetseen(automat)) {
        automat->state = kq_automat_staterun;
        return false;
    }
    chasemove(automat, run ? automat->speedrun : automat->speedwalk);
    return true;
}

} // namespace

// Walks straight toward the node in work. The heading is corrected by passing through the turning
// state, which keeps moving as well.
void kq_automat_managerunpathfind(kq_tautomat *automat)
{
    if (!pathfindhead(automat))
        return;
    const int node = nodeinwork(automat, automat->pathfind);
    if (atwaynode(automat, node))
        return;
    if (blocked(automat)) {
        if (chance(19)) {
            // A new way starts from the present position; when none is found, the old one stays in
            // force.
            if (searchway(automat, false))
                return;
        } else if (chance(20)) {
            automat->goalangy = draw() & 0x1fff;
            automat->state = kq_automat_stateturnrunpathfind;
            // Makes waynode the node in work again, so after the random sidestep the automat first
            // heads for it before going further along the way.
            automat->flags |= kq_automat_flagfirstnode;
            return;
        } else if (chance(20)) {
            goaltowardnode(automat, automat->pathfind, node);
            automat->state = kq_automat_stateturnrunpathfind;
        }
    }
    if (chance(17))
        playsound(automat, kq_automat_soundruntalk);
    // Shift 26 leaves 0 to 31, so a frame of 16 passes half the time and one of 32 or more does so
    // without fail. The heading is thus renewed almost continuously.
    if (chance(26)) {
        goaltowardnode(automat, automat->pathfind, node);
        automat->state = kq_automat_stateturnrunpathfind;
    }
}

void kq_automat_manageturnrunpathfind(kq_tautomat *automat)
{
    if (!pathfindhead(automat))
        return;
    if (atwaynode(automat, nodeinwork(automat, automat->pathfind)))
        return;
    if (turngoal(automat)) {
        automat->angy = automat->goalangy;
        automat->state = kq_automat_staterunpathfind;
    }
}

void kq_automat_managedeath(kq_tautomat *automat)
{
    automat->nextgroupanim = automat->groupanim[kq_automatgroupanim_death];
    // The state changes when the animation reports its 0x4 event, so the death animation plays out
    // first.
    if ((kq_actor_getanimevent(automat->actor) & 0x4) != 0) {
        automat->state = kq_automat_statedead;
        automat->nextgroupanim = automat->groupanim[kq_automatgroupanim_dead];
    }
}

void kq_automat_managedead(kq_tautomat *automat)
{
    // Restoring life is enough to bring the automat back; it starts again from the wait state. The
    // display flag cleared below is not set again here.
    if (automat->life > 0.0f) {
        automat->state = kq_automat_statewait;
        return;
    }
    automat->life = 0.0f;
    automat->target = nullptr;
    automat->nextgroupanim = automat->groupanim[kq_automatgroupanim_dead];
    if ((automat->flags & kq_automat_flaghiddenwhendead) != 0)
        automat->actor->flags &= ~kq_actor_flagdisplay;
}

// ---- messages ----

int kq_automat_managemessage(kq_tautomat *automat)
{
    if (automat == nullptr || automat->actor == nullptr)
        return 0;
    kq_tactor *actor = automat->actor;
    const int mine = ptr_tglobalautomat.messageid;
    int type = 0, priority = 0, id = -1;
    kq_tbasemessage *m = kq_actor_getnextmessage(actor, &type, &priority, &id);
    if (m == nullptr)
        return 0;
    // The message at the head belongs to another receiver. Reporting busy holds the state handler
    // back until that one has been taken off.
    if (id != mine)
        return 1;
    // An order interrupts whatever the automat was doing. Sleep is excepted, since its handler may
    // need the present state to tell whether it must sleep or wake.
    if (type != kq_basemessage_sleep)
        automat->state = kq_automat_statewait;
    // A handler that returns 0 must have popped its message, otherwise it would be handed the same
    // one again without end. A nonzero result means the order is still running and ends the loop
    // for this frame.
    while (m != nullptr && id == mine) {
        kq_tautomatmessagehandler handler =
            type >= 0 && type < kq_automatmessage_number ? ptr_tglobalautomat.message[type] : nullptr;
        // A code without a handler would block the queue for good.
        if ((automat->life <= 0.0f && priority != 0) || handler == nullptr)
            kq_actor_popmessage(actor, mine);
        else if (handler(automat, m) != 0)
            return 1;
        // Reset before the next look, so that an id from the previous message cannot be taken for
        // the new one.
        id = -1;
        m = kq_actor_getnextmessage(actor, &type, &priority, &id);
    }
    return 0;
}

int kq_automat_managemessagedisable(kq_tautomat *automat, kq_tbasemessage *)
{
    kq_automat_disable(automat);
    kq_actor_popmessage(automat->actor, ptr_tglobalautomat.messageid);
    return 0;
}

// The first field chooses: 1 sleeps, 0 wakes, 2 switches to the opposite. Other values change
// nothing, but the message is popped all the same so that the queue moves on.
int kq_automat_managemessagesleep(kq_tautomat *automat, kq_tbasemessage *message)
{
    switch (kq_actor_readmessageint(message, 0)) {
    case 1:
        kq_automat_sleep(automat);
        break;
    case 2:
        if (kq_automat_issleeping(automat) != 0)
            kq_automat_unsleep(automat);
        else
            kq_automat_sleep(automat);
        break;
    case 0:
        kq_automat_unsleep(automat);
        break;
    default:
        break;
    }
    kq_actor_popmessage(automat->actor, ptr_tglobalautomat.messageid);
    return 0;
}

// The fields are copied out before the pop, and the message is not touched after it. The pop also
// comes before the damage is dealt, so the order is off the queue whatever that leads to.
int kq_automat_managemessagekilllife(kq_tautomat *automat, kq_tbasemessage *message)
{
    auto *attacker = static_cast<kq_tautomat *>(kq_actor_readmessagevoid(message, 0));
    const float numlife = kq_actor_readmessagefloat(message, 1);
    const int flaghit = kq_actor_readmessageint(message, 2);
    kq_actor_popmessage(automat->actor, ptr_tglobalautomat.messageid);
    kq_automat_killlife(automat, attacker, numlife, flaghit);
    return 0;
}

// A null target is accepted: the run state it sets finds no target and falls back to waiting.
int kq_automat_managemessagesettarget(kq_tautomat *automat, kq_tbasemessage *message)
{
    auto *target = static_cast<kq_tautomat *>(kq_actor_readmessagevoid(message, 0));
    kq_actor_popmessage(automat->actor, ptr_tglobalautomat.messageid);
    automat->target = target;
    automat->state = kq_automat_staterun;
    return 0;
}
