// Player control: the eight state handlers. Each reads the inputs and
// leaves the automat's group, move vector, heading and jump for the step.
#include <initializer_list>

#include "kq_automat.h"
#include "kq_base.h"
#include "kq_math.h"
#include "kq_player.h"
#include "kq_sys.h"
#include "kq_weapon.h"

namespace {

// Reads through the actor without a test, so the player needs both an actor and that actor's
// automat before any state handler runs.
kq_tautomat *automatof(kq_tplayer *player)
{
    return player->actor->automat;
}

// The slot is an index into the automat's groupanim table; the group stored there is what gets
// requested, so two automats can play different groups for the same slot.
void setgroup(kq_tautomat *automat, int slot)
{
    kq_automat_setnextgroupanim(automat, automat->groupanim[slot]);
}

// Folded to exactly 0 or 1 because callers use the result as the last index of the slot tables.
int armed(kq_tautomat *automat)
{
    return kq_automat_isarmed(automat) != 0 ? 1 : 0;
}

void waitgroup(kq_tautomat *automat)
{
    setgroup(automat, armed(automat) != 0 ? kq_automatgroupanim_waitweapon : kq_automatgroupanim_wait);
}

// Changes only the state and the requested group. The player's flags stay as they are, including
// the jump flag that the jump handlers set.
void tostandard(kq_tplayer *player)
{
    player->state = kq_player_statestandard;
    waitgroup(automatof(player));
}

int event(kq_tplayer *player)
{
    return kq_actor_getanimevent(player->actor);
}

// The slot of each input by run and armed, as the fight state picks them.
struct inputslot {
    int walk[2];
    int run[2];
};
// In all four rows the armed slot is the unarmed one plus 8: up gives 2 or 10 walking and 21 or 29
// running.
constexpr inputslot upslot = {{2, 10}, {21, 29}};
constexpr inputslot downslot = {{3, 11}, {22, 30}};
constexpr inputslot leftslot = {{4, 12}, {23, 31}};
constexpr inputslot rightslot = {{5, 13}, {24, 32}};

// The move vector in world axes; with pick, each pressed input also sets
// the group (the later ones win).
void movevector(kq_tplayer *player, bool pick)
{
    kq_tautomat *a = automatof(player);
    const bool run = player->keyrun != 0;
    const int w = armed(a);
    float x = 0.0f, z = 0.0f;
    auto pressed = [&](int key, const inputslot &slot) {
        if (key != 0 && pick)
            setgroup(a, run ? slot.run[w] : slot.walk[w]);
        // The result does not depend on pick, so a pressed key adds its speed even when the caller
        // chooses the group itself.
        return key != 0;
    };
    // Opposite keys are summed, not ranked: up and down together while walking give speedwalk -
    // speedwalkdown.
    if (pressed(player->keyup, upslot))
        z = run ? a->speedrun : a->speedwalk;
    if (pressed(player->keydown, downslot))
        z -= run ? a->speedrundown : a->speedwalkdown;
    if (pressed(player->keyleft, leftslot))
        x -= run ? a->speedrunleft : a->speedwalkleft;
    if (pressed(player->keyright, rightslot))
        x += run ? a->speedrunright : a->speedwalkright;
    // Up to here x is sideways and z ahead in the actor's own frame; the transform turns them by
    // the actor's heading.
    kq_actor_transformvector2d(player->actor, &x, &z);
    a->movex = x;
    a->movez = z;
}

// The factor is 1/256, so at a timer of 256 the step is key * speedrot. The cast truncates toward
// zero: key 1, speedrot 10 and timer 64 give 2.5, hence 2, and a product below 1 turns nothing in
// that frame.
int rate(int key, float speedrot)
{
    return static_cast<int>(static_cast<float>(key) * speedrot * static_cast<float>(kq_sys_gettimer()) *
                            0.00390625f);
}

void turning(kq_tplayer *player)
{
    kq_tautomat *a = automatof(player);
    int32_t &head = player->actor->headang[0];
    head += rate(player->keyturnx, a->speedrot);
    a->angy += rate(player->keyturny, a->speedrot);
    // Wraps the angle into 0 .. 8191, negative values too: -100 becomes 8092. The limit tests
    // below rely on that range.
    head &= 0x1fff;
    // The circle is split at 4096: the upper half stands for negative angles and is held by the
    // minimum, the lower half by the maximum. With limits 7500 and 700, a head at 7400 goes to
    // 7500, one at 900 goes to 700, and 8000 stays.
    if (head > 4096 && head < player->headangxmin)
        head = player->headangxmin;
    else if (head <= 4096 && head > player->headangxmax)
        head = player->headangxmax;
}

// The movement group table: rows up, down, left, right; columns plain,
// with left, with right; each cell unarmed and armed.
constexpr int walkgroups[4][3][2] = {
    {{2, 10}, {6, 14}, {8, 16}},
    {{3, 11}, {7, 15}, {9, 17}},
    {{4, 12}, {4, 12}, {4, 12}},
    {{5, 13}, {5, 13}, {5, 13}},
};
// Same layout as walkgroups. Up and right while armed and running reads [0][2][1], slot 35. The
// left and right rows repeat one cell, so the column does not matter there.
constexpr int rungroups[4][3][2] = {
    {{21, 29}, {25, 33}, {27, 35}},
    {{22, 30}, {26, 34}, {28, 36}},
    {{23, 31}, {23, 31}, {23, 31}},
    {{24, 32}, {24, 32}, {24, 32}},
};

void movementgroup(kq_tplayer *player)
{
    // One key picks the row, in the order up, down, left, right; a sideways key pressed with up or
    // down only picks the column.
    int row = -1;
    if (player->keyup != 0)
        row = 0;
    else if (player->keydown != 0)
        row = 1;
    else if (player->keyleft != 0)
        row = 2;
    else if (player->keyright != 0)
        row = 3;
    // Without a direction key the group requested earlier in the frame stands, which is the wait
    // group in the standard state.
    if (row < 0)
        return;
    const int column = player->keyleft != 0 ? 1 : player->keyright != 0 ? 2 : 0;
    kq_tautomat *a = automatof(player);
    const int w = armed(a);
    setgroup(a, player->keyrun != 0 ? rungroups[row][column][w] : walkgroups[row][column][w]);
}

// Compares group values, not slots. The hit group counts as well, so the standard state lets it
// play on like a turn.
bool turninggroup(kq_tautomat *a)
{
    const int c = a->currentgroupanim;
    for (int slot : {kq_automatgroupanim_turnleft, kq_automatgroupanim_turnright, kq_automatgroupanim_turnleftweapon,
                     kq_automatgroupanim_turnrightweapon, kq_automatgroupanim_hit})
        if (c == a->groupanim[slot])
            return true;
    return false;
}

// The jump time is passed by address, so the call may change it; each jump handler calls this just
// once a frame.
float jumpheight(kq_tautomat *a)
{
    return kq_math_getgravity(a->jumplevel, a->jumpspeed, &a->jumptime, a->gravity, kq_sys_gettimer());
}

// Hits one enemy at most: the first in the level's actor order that is nearer than
// distancetargetfight, not the nearest. The sound plays even when nobody is in reach.
void strike(kq_tplayer *player)
{
    kq_tautomat *a = automatof(player);
    kq_player_playsound(a, kq_automat_soundfight);
    kq_tbase *level = kq_base_getinstalledbase();
    for (int i = 0; i < kq_base_getnbactor(level); i++) {
        kq_tactor *other = kq_base_getindexedactor(level, i);
        if (other == nullptr || other == player->actor || other->automat == nullptr ||
            kq_actor_getactordistance3d(player->actor, other) >= a->distancetargetfight ||
            (kq_automat_getfamilyflag(a->family, other->automat->family) & kq_automatfamily_flagenemi) == 0)
            continue;
        kq_automat_killlife(other->automat, a, a->power, 1);
        return;
    }
}

} // namespace

void kq_player_managestandard(kq_tplayer *player)
{
    kq_tautomat *a = automatof(player);
    kq_tactor *actor = player->actor;
    // A turn or hit group is kept until its clip raises event 0x2 or 0x4; any other group gives
    // way to the wait group at once, which the movement below may replace.
    if (!turninggroup(a) || (event(player) & 0x6) != 0) {
        waitgroup(a);
        a->headheight = a->headstandardheight;
    }
    if ((player->flags & kq_player_flagdisabled) != 0)
        return;
    movevector(player, false);
    movementgroup(player);
    turning(player);
    // Comes after movementgroup so that its request is the later one; any remaining inertia keeps
    // the turn groups out.
    if (a->inertiax == 0.0f && a->inertiaz == 0.0f && player->keyturny != 0) {
        const bool left = player->keyturny < 0;
        const int w = armed(a);
        setgroup(a, left ? (w != 0 ? kq_automatgroupanim_turnleftweapon : kq_automatgroupanim_turnleft)
                         : (w != 0 ? kq_automatgroupanim_turnrightweapon : kq_automatgroupanim_turnright));
    }
    const float floor = actor->colpos[1];
    if (player->keyjump != 0 && actor->pos[1] >= floor + a->colposition) {
        player->state = kq_player_statejumpstart;
        player->flags |= kq_player_flagjump;
        setgroup(a, kq_automatgroupanim_jumpstart);
        // Clears events left by the previous clip; managejumpstart would take an old 0x4 for the
        // end of its own.
        kq_actor_resetanimevent(actor);
        actor->pos[1] = floor;
        // Height grows downward, so this starts the jump 10 units above the floor. Started on the
        // floor itself, it would already meet the landing test y >= floor.
        a->jumplevel = floor - 10.0f;
        a->jumpspeed = a->jumpsize;
        a->jumptime = kq_sys_gettimer();
    }
    if (player->keyfire == 0)
        return;
    if (a->nbweapon > 0 && a->currentweapon != -1) {
        // Firing a weapon leaves the player in the standard state; only the unarmed blow has a
        // state of its own, and it needs a player who is not moving.
        kq_weapon_fire(kq_automat_getcurrentweaponptr(a), actor->pos[0], actor->pos[1], actor->pos[2], a->angx,
                       a->angy, a->angz);
    } else if ((player->flags & kq_player_flagmove) == 0) {
        player->state = kq_player_statefight;
        setgroup(a, kq_automatgroupanim_fight);
    }
}

void kq_player_managejumpstart(kq_tplayer *player)
{
    kq_tautomat *a = automatof(player);
    kq_tactor *actor = player->actor;
    setgroup(a, kq_automatgroupanim_jumpstart);
    player->flags |= kq_player_flagjump;
    movevector(player, false);
    turning(player);
    const float y = jumpheight(a);
    // The floor or any collision ends the rise early and puts the actor back on its floor height.
    if (y >= actor->colpos[1] || kq_actor_getlastcollision(actor) != 0) {
        actor->pos[1] = actor->colpos[1];
        player->state = kq_player_statejumpend;
    } else {
        actor->pos[1] = y;
    }
    // Tested last, so it overrides a jumpend chosen above in the same frame; managejump then makes
    // its own floor test in the next one.
    if ((event(player) & 0x4) != 0) {
        player->state = kq_player_statejump;
        setgroup(a, kq_automatgroupanim_jump);
    }
}

void kq_player_managejump(kq_tplayer *player)
{
    kq_tautomat *a = automatof(player);
    kq_tactor *actor = player->actor;
    setgroup(a, kq_automatgroupanim_jump);
    player->flags |= kq_player_flagjump;
    movevector(player, false);
    turning(player);
    float y = jumpheight(a);
    const float floor = actor->colpos[1];
    if (y >= floor) {
        // Start height relative to the landing floor, negative when the start was higher: a jump
        // from floor 0 starts at -10, and landing on a floor at 200 stores -210.
        a->lastjumplevel = a->jumplevel - floor;
        actor->pos[1] = floor;
        player->state = kq_player_statejumpend;
        setgroup(a, kq_automatgroupanim_jumpend);
        kq_actor_resetanimevent(actor);
    } else if (kq_actor_getlastcollision(actor) != 0) {
        // A ceiling or a wall: the jump falls from there.
        const int t = kq_sys_gettimer();
        // Moves the actor down one unit per timer tick, away from the obstacle, then restarts the
        // curve from there with no upward speed.
        y += static_cast<float>(t);
        actor->pos[1] = y;
        a->jumplevel = y;
        a->jumpspeed = 0.0f;
        a->jumptime = t;
    } else {
        actor->pos[1] = y;
    }
}

void kq_player_managejumpend(kq_tplayer *player)
{
    kq_tautomat *a = automatof(player);
    setgroup(a, kq_automatgroupanim_jumpend);
    player->flags |= kq_player_flagjump;
    if ((event(player) & 0x4) != 0)
        tostandard(player);
    turning(player);
    // Any action cuts the landing clip short. A jump key only leads back to standard here; the
    // standard handler starts the new jump in a later frame.
    if (player->keyjump != 0 || player->keyfire != 0 || (player->flags & kq_player_flagmove) != 0)
        tostandard(player);
}

void kq_player_managefight(kq_tplayer *player)
{
    setgroup(automatof(player), kq_automatgroupanim_fight);
    // With pick set, a direction key replaces the fight group requested just above by a step
    // group.
    movevector(player, true);
    turning(player);
    // Event 0x2 of the clip marks the moment of the blow, 0x4 its end.
    if ((event(player) & 0x2) != 0)
        strike(player);
    // Holding fire keeps the player in this state, past the end of the clip and past movement or
    // jump keys.
    if (player->keyfire != 0)
        return;
    if ((event(player) & 0x4) != 0)
        tostandard(player);
    if ((player->flags & kq_player_flagmove) != 0 || player->keyjump != 0)
        tostandard(player);
}

void kq_player_managehit(kq_tplayer *player)
{
    setgroup(automatof(player), kq_automatgroupanim_hit);
    if ((event(player) & 0x4) != 0)
        tostandard(player);
    if ((player->flags & kq_player_flagmove) != 0 || player->keyjump != 0 || player->keyfire != 0)
        tostandard(player);
}

void kq_player_managedeath(kq_tplayer *player)
{
    kq_tautomat *a = automatof(player);
    setgroup(a, kq_automatgroupanim_death);
    if ((event(player) & 0x4) != 0) {
        player->state = kq_player_statedead;
        setgroup(a, kq_automatgroupanim_dead);
        kq_actor_freemessage(player->actor, 0);
    }
}

void kq_player_managedead(kq_tplayer *player)
{
    kq_tautomat *a = automatof(player);
    // Life above 0 is the only way out of this state. No group is requested here, as the standard
    // handler picks one on its next run.
    if (a->life > 0.0f) {
        player->state = kq_player_statestandard;
        return;
    }
    setgroup(a, kq_automatgroupanim_dead);
    kq_actor_freemessage(player->actor, 0);
    // Written each frame while dead, so life lost after death does not add up.
    a->life = -1.0f;
    if ((a->flags & kq_automat_flaghiddenwhendead) != 0)
        kq_actor_setdisplayoff(player->actor);
}
