// Player control: the record, its binding to an automat, the frame step
// and the message dispatch.
#include "kq_player.h"

#include "kq_automat.h"
#include "kq_base.h"
#include "kq_field.h"
#include "kq_math.h"
#include "kq_mem.h"
#include "kq_sound.h"
#include "kq_sys.h"

// Lets a player's key fields and queued messages drive the automat of an actor. Creating a player
// fills the handler tables, and binding it to an actor links player and automat both ways. Each
// frame first settles falling, standing or death, then lets messages act, and runs the state
// handler only if no message holds the frame. After that the actor coasts, is tested for collision
// and receives its angles. Message handlers are given only the automat, so the player being
// stepped is kept here as current.
kq_tglobalplayer ptr_tglobalplayer = {};

namespace {

constexpr char source[] = "sources/kq_player";
constexpr const char *notinstalled = kq_base_notinstalled;

// Runs for each new player and writes the same entries every time. Most messages go to the
// automat's own handlers; disable and killlife have versions here because they must also change
// the player.
void fillhandlers()
{
    kq_tglobalplayer &g = ptr_tglobalplayer;
    g.state[kq_player_statestandard] = kq_player_managestandard;
    g.state[kq_player_statejumpstart] = kq_player_managejumpstart;
    g.state[kq_player_statejump] = kq_player_managejump;
    g.state[kq_player_statejumpend] = kq_player_managejumpend;
    g.state[kq_player_statefight] = kq_player_managefight;
    g.state[kq_player_statehit] = kq_player_managehit;
    g.state[kq_player_statedeath] = kq_player_managedeath;
    g.state[kq_player_statedead] = kq_player_managedead;
    g.message[kq_basemessage_disable] = kq_player_managemessagedisable;
    g.message[kq_basemessage_sleep] = kq_automat_managemessagesleep;
    g.message[kq_basemessage_wait] = kq_automat_managemessagewait;
    g.message[kq_basemessage_anim] = kq_automat_managemessageanim;
    g.message[kq_basemessage_killlife] = kq_player_managemessagekilllife;
    g.message[kq_basemessage_settarget] = kq_automat_managemessagesettarget;
    g.message[kq_basemessage_movetoactor] = kq_automat_managemessagemovetoactor;
    g.message[kq_basemessage_movetopos] = kq_automat_managemessagemovetopos;
    g.message[kq_basemessage_followpath] = nullptr;
    g.message[kq_basemessage_turntoang] = kq_automat_managemessageturntoang;
    g.message[kq_basemessage_turntoactor] = kq_automat_managemessageturntoactor;
    g.message[kq_basemessage_turntopos] = kq_automat_managemessageturntopos;
    g.message[kq_basemessage_fire] = kq_automat_managemessagefire;
}

// Reports the missing base through the interrupt, then returns false so that the caller can back
// out.
bool installed()
{
    if (kq_base_getinstalledbase() != nullptr)
        return true;
    kq_sys_interrupt(notinstalled, source, __LINE__);
    return false;
}

kq_tautomat *automatof(const kq_tplayer *player)
{
    // Null for a player without an actor, which callers take as not bound.
    return player->actor != nullptr ? player->actor->automat : nullptr;
}

void fallorstand(kq_tplayer *player, kq_tautomat *automat)
{
    kq_tactor *actor = player->actor;
    const float floor = actor->colpos[1];
    if (automat->life > 0.0f) {
        // The jump states look after the height themselves, so the floor must not pull the actor
        // back.
        if (player->state == kq_player_statejumpstart || player->state == kq_player_statejump)
            return;
        // A drop deeper than colposition allows turns into a jump with no upward speed. With -80
        // and a floor at 500, an actor at 400 begins to fall and one at 450 is put on the floor.
        if (floor + automat->colposition > actor->pos[1]) {
            player->state = kq_player_statejump;
            automat->jumplevel = actor->pos[1];
            automat->jumpspeed = 0.0f;
            automat->jumptime = 0;
        } else {
            actor->pos[1] = floor;
        }
        return;
    }
    // Without life the actor is set on the floor even in mid-jump. The death state is set again
    // each frame until the state has become dead, which is then left alone.
    actor->pos[1] = floor;
    if (player->state != kq_player_statedead)
        player->state = kq_player_statedeath;
}

void settle(float *v)
{
    // Cuts off the tail of the decay, so a released key ends in a real standstill.
    if (*v > -0.001f && *v < 0.001f)
        *v = 0.0f;
}

void coast(kq_tautomat *automat, kq_tactor *actor, int t)
{
    float sx = 0.0f, sz = 0.0f;
    for (int i = 0; i < t; i++) {
        // One round per millisecond, so the path does not hang on the frame rate. The inertia
        // closes in on movex and movez, covering about 63 percent of the gap in 100 rounds, and
        // runs out the same way once they are 0.
        automat->inertiax = automat->inertiax * 99.0f / 100.0f + automat->movex * 0.01f;
        automat->inertiaz = automat->inertiaz * 99.0f / 100.0f + automat->movez * 0.01f;
        sx += automat->inertiax;
        sz += automat->inertiaz;
    }
    settle(&automat->inertiax);
    settle(&automat->inertiaz);
    kq_actor_move(actor, sx, 0.0f, sz);
}

void aligntoground(kq_tautomat *automat, kq_tactor *actor)
{
    const int both = kq_automat_flagperpendicularangx | kq_automat_flagperpendicularangz;
    // The slope is taken relative to the heading angy. If just one of the flags is set, the other
    // axis is levelled to 0; if neither is, angx and angz pass through as they are.
    if ((automat->flags & both) != 0) {
        int ax = 0, az = 0;
        kq_math_normaltoangle(actor->colnorm[0], actor->colnorm[1], actor->colnorm[2], &ax, automat->angy, &az);
        automat->angx = (automat->flags & kq_automat_flagperpendicularangx) != 0 ? ax : 0;
        automat->angz = (automat->flags & kq_automat_flagperpendicularangz) != 0 ? az : 0;
    }
    // The heading the handlers turned reaches the actor here.
    kq_actor_setang(actor, automat->angx, automat->angy, automat->angz);
}

} // namespace

// ---- lifecycle ----

kq_tplayer *kq_player_new()
{
    if (!installed())
        return nullptr;
    fillhandlers();
    // The cleared record has no disabled flag, so a player starts enabled, but it does nothing
    // until it is bound to an actor.
    return static_cast<kq_tplayer *>(kq_mem_clearallocdebug(sizeof(kq_tplayer), source, __LINE__));
}

int kq_player_free(kq_tplayer *player)
{
    if (player == nullptr)
        return 0;
    // Without an installed base nothing is released, and the result is 0 as for a null player.
    if (!installed())
        return 0;
    const int ref = kq_parentclass_release(player);
    // Others still hold the player, so its links must stay intact.
    if (ref >= 0)
        return ref;
    kq_parentclass_releaseparent(player);
    // The automat would otherwise step or free a released player.
    kq_tautomat *automat = automatof(player);
    // The automat may have been given another player since; only a link to this one is cleared.
    if (automat != nullptr && automat->player == player)
        automat->player = nullptr;
    // Message handlers reach the player through this pointer, so it must not outlive the record.
    if (ptr_tglobalplayer.current == player)
        ptr_tglobalplayer.current = nullptr;
    kq_mem_deallocdebug(player, source, __LINE__);
    return ref;
}

kq_tplayer *kq_player_addref(kq_tplayer *player)
{
    return kq_parentclass_addref(player);
}

int kq_player_getref(kq_tplayer *player)
{
    return kq_parentclass_getref(player);
}

void *kq_player_getparentclass(kq_tplayer *player)
{
    return kq_parentclass_getparentclass(player);
}

kq_tplayer *kq_player_setparentclass(kq_tplayer *player, void *value, kq_tparentcallback callback)
{
    return kq_parentclass_setparentclass(player, value, callback);
}

void kq_player_setactor(kq_tplayer *player, kq_tactor *actor)
{
    // The actor must already have its automat. Otherwise the call changes nothing, and an earlier
    // binding stays.
    if (player == nullptr || actor == nullptr || actor->automat == nullptr)
        return;
    // The automat driven before would free the player with itself.
    kq_tautomat *previous = automatof(player);
    if (previous != nullptr && previous != actor->automat && previous->player == player)
        previous->player = nullptr;
    // The one it drove is only unlinked: whoever made it may still free it.
    kq_tplayer *replaced = actor->automat->player;
    if (replaced != nullptr && replaced != player) {
        actor->automat->player = nullptr;
        // Without an actor the replaced player finds no automat, so its frame step returns at
        // once.
        replaced->actor = nullptr;
    }
    player->actor = actor;
    actor->automat->player = player;
    kq_tfield *field = actor->field;
    // The binding is complete by now; a missing field only means that the head limits are left as
    // they were.
    if (field == nullptr)
        return;
    const char def[] = "-1024,1024";
    const char control[] = "int2limit(-2048,0,0,2048)";
    // Index 0 reads the lower limit and index 1 the upper one, with -1024 and 1024 as the default
    // pair.
    const int min = kq_field_forcegetnamedkeyint(field, "angxlimit", 0, def, control);
    const int max = kq_field_forcegetnamedkeyint(field, "angxlimit", 1, def, control);
    kq_player_setheadangxlimit(player, min, max);
    kq_field_insertheader(field);
}

void kq_player_setheadangxlimit(kq_tplayer *player, int min, int max)
{
    if (player == nullptr)
        return;
    // The limits are kept as angles within one turn: -1024 becomes 7168 while 1024 stays. The
    // minimum can therefore be the larger number, and a plain min-to-max comparison does not work
    // on them.
    player->headangxmin = min & 0x1fff;
    player->headangxmax = max & 0x1fff;
}

void kq_player_enable(kq_tplayer *player)
{
    if (player != nullptr)
        player->flags &= ~kq_player_flagdisabled;
}

void kq_player_disable(kq_tplayer *player)
{
    // The frame step returns before it rebuilds the flags, so this bit lasts until the player is
    // enabled again.
    if (player != nullptr)
        player->flags |= kq_player_flagdisabled;
}

int kq_player_isenabled(kq_tplayer *player)
{
    return player != nullptr && (player->flags & kq_player_flagdisabled) == 0 ? 1 : 0;
}

void kq_player_ressurect(kq_tplayer *player, float life)
{
    if (player == nullptr || automatof(player) == nullptr)
        return;
    // Both parts are needed: with a life of 0 or less, the next frame would send the player
    // straight back to death.
    automatof(player)->life = life;
    player->state = kq_player_statestandard;
}

int kq_player_getflag(kq_tplayer *player)
{
    // This and the plain accessors below expect a valid player; unlike enable and disable they do
    // not test for null.
    return player->flags;
}

int kq_player_getstate(kq_tplayer *player)
{
    return player->state;
}

void kq_player_setstate(kq_tplayer *player, int state)
{
    // Any value is stored, but the frame step calls no handler for a state outside the table.
    player->state = state;
}

kq_tactor *kq_player_getactor(kq_tplayer *player)
{
    return player->actor;
}

// Makes one getter and one setter per key by pasting the key's name onto both function names and
// the field. A new key is added to KQ_PLAYER_KEYS, not here.
#define KQ_PLAYER_DEFINEKEY(k)                                                                                         \
    int kq_player_getkey##k(kq_tplayer *player)                                                                        \
    {                                                                                                                  \
        return player->key##k;                                                                                         \
    }                                                                                                                  \
    void kq_player_setkey##k(kq_tplayer *player, int value)                                                            \
    {                                                                                                                  \
        player->key##k = value;                                                                                        \
    }
KQ_PLAYER_KEYS(KQ_PLAYER_DEFINEKEY)
#undef KQ_PLAYER_DEFINEKEY

// ---- the frame step ----

void kq_player_manage(kq_tplayer *player)
{
    if (player == nullptr || (player->flags & kq_player_flagdisabled) != 0)
        return;
    kq_tactor *actor = player->actor;
    kq_tautomat *automat = automatof(player);
    if (automat == nullptr)
        return;
    // The flags are rebuilt from the keys each frame. The disabled bit is known to be clear at
    // this point, so nothing lasting is lost.
    player->flags = 0;
    if (player->keyup != 0 || player->keydown != 0 || player->keyleft != 0 || player->keyright != 0)
        player->flags |= kq_player_flagmove;
    if (player->keyrun != 0)
        player->flags |= kq_player_flagrun;
    // Comes before the messages and the state handler, so both see the state that the floor and
    // the life call for.
    fallorstand(player, automat);
    if (kq_player_managemessage(player) == 0) {
        const int s = player->state;
        // The state may have been set from outside, so it is checked before it indexes the table.
        if (s >= 0 && s < kq_player_numstate)
            ptr_tglobalplayer.state[s](player);
    } else {
        kq_automat_updategroupanim(automat);
    }
    kq_automat_updategroupanim(automat);
    // Coasting follows the handlers and uses movex and movez as they left them.
    coast(automat, actor, kq_sys_gettimer());
    // Tested after the move, and before the alignment, which reads the actor's collision normal.
    kq_actor_testcol2d(actor, actor->colcylinderid, automat->colposition, automat->colcylinder, automat->colsphere);
    aligntoground(automat, actor);
}

// Codes without a handler (followpath among them) are dropped: left at the
// head they would hold every later order.
int kq_player_managemessage(kq_tplayer *player)
{
    // Set before any handler runs, as disable and killlife look the player up here.
    ptr_tglobalplayer.current = player;
    kq_tactor *actor = player->actor;
    kq_tautomat *automat = automatof(player);
    const int mine = ptr_tglobalautomat.messageid;
    for (;;) {
        int type = 0, priority = 0, id = -1;
        kq_tbasemessage *m = kq_actor_getnextmessage(actor, &type, &priority, &id);
        // A message with another id at the head is not this code's to take, so it ends the loop
        // like an empty queue.
        if (m == nullptr || id != mine)
            return 0;
        kq_tplayermessagehandler handler =
            type >= 0 && type < kq_automatmessage_number ? ptr_tglobalplayer.message[type] : nullptr;
        // Once life is gone, only messages of priority 0 still get through; the rest are thrown
        // away unread.
        if ((automat->life <= 0.0f && priority != 0) || handler == nullptr) {
            kq_actor_popmessage(actor, mine);
            continue;
        }
        // A result of 0 means go on to the next message, so such a handler must have popped its
        // own or the loop would meet it again. Any other result keeps the message and claims the
        // frame.
        if (handler(automat, m) != 0)
            return 1;
    }
}

int kq_player_managemessagedisable(kq_tautomat *automat, kq_tbasemessage *)
{
    // Player and automat are switched off together. The frame under way still runs to its end,
    // including later messages, because the flag is only looked at when the next one begins.
    kq_player_disable(ptr_tglobalplayer.current);
    kq_automat_disable(automat);
    kq_actor_popmessage(automat->actor, ptr_tglobalautomat.messageid);
    return 0;
}

int kq_player_managemessagekilllife(kq_tautomat *automat, kq_tbasemessage *message)
{
    kq_tplayer *player = ptr_tglobalplayer.current;
    // Both values are read before the pop, after which the message must not be touched.
    const float numlife = kq_actor_readmessagefloat(message, 1);
    const int flaghit = kq_actor_readmessageint(message, 2);
    kq_actor_popmessage(automat->actor, ptr_tglobalautomat.messageid);
    automat->life -= numlife;
    if (automat->life > 0.0f) {
        // A survivor with flaghit 0 loses the life silently, with no hit state, animation or
        // sound.
        if (flaghit == 0)
            return 0;
        // A fight is not broken off by a hit, though the sound still plays.
        if (player != nullptr && player->state != kq_player_statefight) {
            player->state = kq_player_statehit;
            kq_automat_setnextgroupanim(automat, automat->groupanim[kq_automatgroupanim_hit]);
        }
        kq_player_playsound(automat, kq_automat_soundhit);
        return 0;
    }
    // Any excess damage is forgotten: life 5 less 20 ends at -1, not -15. The death state is not
    // set here but by the next frame's floor check.
    automat->life = -1.0f;
    kq_player_playsound(automat, kq_automat_sounddead);
    return 0;
}

void kq_player_playsound(kq_tautomat *automat, int sound)
{
    kq_tbase *level = kq_base_getinstalledbase();
    const kq_tactor *actor = automat->actor;
    float x = 0.0f, y = 0.0f, z = 0.0f;
    int ax = 0, ay = 0, az = 0;
    // The camera is the listener and the actor the source, so the sound is heard from where the
    // player looks on.
    kq_base_getcamerapos(level, &x, &y, &z);
    kq_base_getcameraang(level, &ax, &ay, &az);
    kq_sound_play3d(automat->sound[sound], x, y, z, ax, ay, az, actor->pos[0], actor->pos[1], actor->pos[2], 255, 256,
                    2000.0f, 0);
}
