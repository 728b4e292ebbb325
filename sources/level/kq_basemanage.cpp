// The frame of the installed level: the clock, the script passes, the
// actors' and projectiles' animation and 3D sound, the lights' colours.

#include <cmath>
#include <cstdint>

#include "kq_actor.h"
#include "kq_automat.h"
#include "kq_base.h"
#include "kq_base_local.h"
#include "kq_driver.h"
#include "kq_eventbox.h"
#include "kq_light.h"
#include "kq_math.h"
#include "kq_model.h"
#include "kq_particle.h"
#include "kq_physic.h"
#include "kq_player.h"
#include "kq_plugin.h"
#include "kq_profile.h"
#include "kq_projectile.h"
#include "kq_skin.h"
#include "kq_sound.h"
#include "kq_sys.h"
#include "kq_world3d.h"
#include "kq_xarray.h"
#include "kq_zovcall.h"

using kq_baselocal::has;
using kq_baselocal::notinstalled;
using kq_baselocal::source;

namespace {

constexpr const char *allreadymanaging = "Error, base is allready managing!";
constexpr const char *notmanaging = "Error, base is not managing!";
// Passes run from 0 to 255, so a frame has at most 256 of them before managepasses reports an
// error.
constexpr int lastpass = 255;
// The blend factor grows to full in about 333 ms.
constexpr float blendpermillisecond = 0.003f;
// Bit in soundflags: a sound that falls out of earshot goes back to waiting instead of ending.
constexpr uint32_t soundplayagain = 0x4;
// The soundstate values that sound3d acts on; with 0 it neither starts nor updates a sound.
constexpr int soundwaiting = 1;
constexpr int soundplaying = 2;

// A loddistance below 1 exempts the actor from the linked-sector test in runobjects, so its script
// runs wherever the camera is.
bool unlimited(const kq_tactor *a)
{
    return a->loddistance < 1.0f;
}

bool inrange(const kq_tactor *a)
{
    return kq_actor_isinmanagedrange(a);
}

// The actor's "manage" label in pass p, while its last answer asked for it.
int runmanage(kq_tactor *a, int p)
{
    const int address = a->label[kq_actor_labelmanage];
    // Pass 0 runs whatever the last answer was. Later passes need a non-zero labelresult, so a
    // label answering 1, 1, 0 runs in passes 0, 1 and 2 and then drops out.
    if (a->scriptclass == nullptr || address < 0 || (p != 0 && a->labelresult == 0))
        return 0;
    // The pass number is the label's argument and has to be pushed before the label runs.
    kq_zov_pushint(p);
    a->labelresult = kq_baselocal::runlabel(a->scriptclass, address, a);
    return a->labelresult;
}

// The sound is stopped first, while the actor still belongs to the level and its voice can be
// reached.
void removeprojectile(kq_tbase *level, kq_tactor *a)
{
    kq_actor_stopsound(a);
    kq_baselocal::releaseprojectile(level, a);
}

// Runs pass p for the actors, then the projectiles, and ORs their answers; a non-zero result asks
// managepasses for another pass.
int runobjects(kq_tbase *level, int p)
{
    int request = 0;
    for (int i = 0; i < level->nbactor; i++) {
        kq_tactor *a = level->actor[i];
        if (a == nullptr || !inrange(a))
            continue;
        if (!unlimited(a) && kq_world3d_issectorlinked(level->world, level->camerasector, a->currentsector) == 0)
            continue;
        request |= runmanage(a, p);
    }
    // Projectiles get no sector test, only the range test. The callback may release the very
    // projectile it was given, so the walk must not depend on it afterwards.
    kq_baselocal::eachprojectile(level, [&](kq_tactor *a) {
        if (!inrange(a))
            return;
        request |= runmanage(a, p);
        // Tested after the script, so a projectile that its label kills goes in the same pass, yet
        // its answer still counts in request. A dead one out of range is not reached here.
        if ((a->flags & kq_actor_flagdead) != 0)
            removeprojectile(level, a);
    });
    return request;
}

// Repeats the level's label, the plugin callback and the objects until a whole pass asks for
// nothing more. One object that keeps asking holds the loop open, but the others run again only if
// they asked too.
void managepasses(kq_tbase *level)
{
    const int address = level->label[kq_base_labelmanage];
    kq_tplugincallback *callback = level->callback[kq_base_callbackmanage];
    int callbackresult = 0;
    for (int p = 0; p <= lastpass; p++) {
        int request = 0;
        // scriptpass holds the level label's last answer. Once that is 0 the label sits out the
        // remaining passes, even if objects or the callback keep them going.
        if (level->scriptclass != nullptr && address >= 0 && (p == 0 || level->scriptpass != 0)) {
            kq_zov_pushint(p);
            level->scriptpass = kq_baselocal::runlabel(level->scriptclass, address, nullptr);
            request = level->scriptpass;
        }
        if (callback != nullptr && (p == 0 || callbackresult != 0)) {
            kq_plugin_callbacksetvoidparameter(0, level);
            kq_plugin_callbacksetintparameter(1, p);
            callbackresult = kq_plugin_callbackrunintfunction(callback);
            request |= callbackresult;
        } else {
            callbackresult = 0;
        }
        // The lock is read again in each pass, so a script that sets it stops the objects from the
        // next check on. The level's own label and callback run regardless.
        if (!has(level, kq_base_flaglock))
            request |= runobjects(level, p);
        if (request == 0)
            return;
    }
    // Reached only when pass 255 still asked for another.
    kq_zov_error(source, __LINE__);
}

bool pluginanimated(kq_tactor *a)
{
    return a->model != nullptr && a->model->customskin != nullptr;
}

// Returns null for a model without a custom skin or when the slot is empty; the callers then fall
// back on the built-in kq_skin functions.
kq_tplugincallback *skincallback(kq_tbase *level, kq_tactor *a, int which)
{
    return pluginanimated(a) ? level->callback[which] : nullptr;
}

int startcount(kq_tbase *level, kq_tactor *a, int anim)
{
    if (kq_tplugincallback *cb = skincallback(level, a, kq_base_callbackskininitanim)) {
        kq_plugin_callbacksetvoidparameter(0, a->model);
        kq_plugin_callbacksetintparameter(1, anim);
        return kq_plugin_callbackrunintfunction(cb);
    }
    return kq_skin_initanim(kq_actor_getskin(a), anim);
}

int updatecount(kq_tbase *level, kq_tactor *a)
{
    if (kq_tplugincallback *cb = skincallback(level, a, kq_base_callbackskinupdateanim)) {
        kq_plugin_callbacksetvoidparameter(0, a);
        kq_plugin_callbacksetintparameter(1, a->playedanim);
        kq_plugin_callbacksetintparameter(2, a->lastcount);
        // The count goes by address so that the callee can rewrite it, just as in the
        // kq_skin_updateanim call below.
        kq_plugin_callbacksetvoidparameter(3, &a->animcount);
        return kq_plugin_callbackrunintfunction(cb);
    }
    return kq_skin_updateanim(kq_actor_getskin(a), a->playedanim, a->lastcount, &a->animcount);
}

// played0 and last0 are the clip and lastcount from before this frame's switch; comparing played0
// with playedanim is how a switch is noticed.
void blend(kq_tactor *a, int t, int played0, int last0)
{
    if ((a->flags & kq_actor_flagblendanim) == 0) {
        a->blendanimfactor = 1.0f;
        return;
    }
    // The clamp comes one call after the overshoot: 0.98 with t = 16 becomes 1.028 and is set to 1
    // the next time. A paused actor keeps its factor.
    if (a->blendanimfactor >= 1.0f)
        a->blendanimfactor = 1.0f;
    else if ((a->flags & kq_actor_flagpauseanim) == 0)
        a->blendanimfactor += static_cast<float>(t) * blendpermillisecond;
    if (a->playedanim == played0)
        return;
    kq_tskin *skin = kq_actor_getskin(a);
    a->blendanimnumber = kq_skin_initanimblendanim(skin, played0, a->playedanim);
    // The skin chose the new clip itself as the one to blend from, so there is nothing to mix and
    // the factor is full at once.
    if (a->blendanimnumber == a->playedanim) {
        a->blendanimfactor = 1.0f;
        return;
    }
    // The outgoing clip carries on from its old count; any other clip chosen for the blend begins
    // at its own start.
    a->blendanimcount = a->blendanimnumber == played0 ? last0 : kq_skin_initanim(skin, a->blendanimnumber);
    // This replaces whatever growth was added above, so a new blend starts growing in the next
    // frame.
    a->blendanimfactor = kq_skin_initanimblend(skin, a->blendanimnumber, a->playedanim);
}

void sound3d(kq_tbase *level, kq_tactor *a)
{
    const float dx = a->pos[0] - level->camerax;
    const float dy = a->pos[1] - level->cameray;
    const float dz = a->pos[2] - level->cameraz;
    const float d2 = dx * dx + dy * dy + dz * dz;
    const float r = a->sounddistance;
    // Squares are compared to spare a root. The limit itself is out of earshot: with r = 10, d2 =
    // 99 is heard and 100 is not.
    const bool heard = r * r > d2;
    if (a->soundstate == soundwaiting) {
        if (r < 1.0f || !heard)
            return;
        a->soundvoice = kq_sound_play3d(a->soundname, level->camerax, level->cameray, level->cameraz,
                                        level->cameraanglex, level->cameraangley, level->cameraanglez, a->pos[0],
                                        a->pos[1], a->pos[2], a->soundvolume, a->soundpitch, r, a->soundflags);
        // A voice of -1 means the sound did not start; it stays waiting and is tried again next
        // frame.
        a->soundstate = a->soundvoice == -1 ? soundwaiting : soundplaying;
    } else if (a->soundstate == soundplaying) {
        if (heard) {
            kq_sound_update3d(a->soundvoice, level->camerax, level->cameray, level->cameraz, level->cameraanglex,
                              level->cameraangley, level->cameraanglez, a->pos[0], a->pos[1], a->pos[2],
                              a->soundvolume, a->soundpitch, r);
            return;
        }
        kq_sound_stop(a->soundvoice);
        // Without the play-again bit, leaving the range ends the sound for good, until something
        // sets soundstate anew.
        a->soundstate = (static_cast<uint32_t>(a->soundflags) & soundplayagain) != 0 ? soundwaiting : 0;
    }
}

int32_t between(int32_t low, int32_t high, int32_t k)
{
    // k is in 256ths: 0 gives low, 256 gives high. From 40 to 200 with k = 128, 160 * 128 >> 8 =
    // 80, giving 120. High may lie below low.
    return kq_math_wrapadd(low, kq_math_wrapmul(kq_math_wrapadd(high, -low), k) >> 8);
}

// The clock, the clip switch and the blend of one frame.
void animate(kq_tbase *level, kq_tactor *actor)
{
    const int t = kq_sys_gettimer();
    // Both are kept before the lines below overwrite them, because blend needs the old clip and
    // count.
    const int played0 = actor->playedanim;
    const int last0 = actor->lastcount;
    actor->lastcount = actor->animcount;
    // timefactor is in 256ths, so 256 is normal speed; t = 16 with 128 advances the count by 8. A
    // pause stops the advance but not a clip switch.
    if ((actor->flags & kq_actor_flagpauseanim) == 0)
        actor->animcount = kq_math_wrapadd(actor->animcount, kq_math_wrapmul(t, actor->timefactor) >> 8);
    actor->animevent = 0;
    // A switch throws away the advance just made and starts both counts at the same value, so the
    // new clip's first update covers no elapsed time.
    if (actor->currentanim != actor->playedanim) {
        actor->playedanim = actor->currentanim;
        actor->animevent = 1;
        actor->lastcount = startcount(level, actor, actor->playedanim);
        actor->animcount = actor->lastcount;
    }
    blend(actor, t, played0, last0);
    // ORed in, so the 1 set by a clip switch survives beside the events of the update.
    actor->animevent |= updatecount(level, actor);
}

// One k for all three channels keeps the colour on the straight line between the low and high
// colours.
void setcolor(kq_tlight *l, int32_t k)
{
    l->red = between(l->animlowred, l->animhighred, k);
    l->green = between(l->animlowgreen, l->animhighgreen, k);
    l->blue = between(l->animlowblue, l->animhighblue, k);
}

// Emitters that follow an actor emit while it shows or a player drives it,
// placed on it; they are managed here once more than the others.
void followactors(kq_tbase *level)
{
    for (int i = kq_particle_managergetnbemitter() - 1; i >= 0; i--) {
        kq_tparticleemitter *e = kq_particle_managergetindexedemitter(i);
        kq_tactor *a = kq_particle_emittergetactor(e);
        if (a == nullptr)
            continue;
        // Both bits must be set for the actor to count as shown.
        const uint32_t shown = kq_actor_flagdisplay | kq_actor_flagvisible;
        const bool played = a->automat != nullptr && a->automat->player != nullptr;
        if ((a->flags & shown) != shown && !played) {
            kq_particle_emitterenable(e, 0);
            continue;
        }
        kq_particle_emitterenable(e, 1);
        kq_particle_emittersetpos(e, a->pos[0], a->pos[1], a->pos[2]);
        kq_particle_emittersetang(e, static_cast<float>(a->ang[0]), static_cast<float>(a->ang[1]),
                                  static_cast<float>(a->ang[2]));
        kq_particle_emittermanage(e, level);
    }
}

} // namespace

// One whole frame. The start opens the managing state and the display, and the end closes both
// before the multipass display and the flush.
int kq_base_manage(kq_tbase *level)
{
    kq_base_startmanage(level);
    kq_base_endmanage(level);
    kq_base_multipassdisplay(level);
    return kq_base_flush(level);
}

void kq_base_startmanage(kq_tbase *level)
{
    if (level == nullptr)
        return;
    kq_profile_beginelementtime(kq_profile_elementbase);
    if (!has(level, kq_base_flaginstalled))
        kq_sys_interrupt(notinstalled, source, __LINE__);
    if (has(level, kq_base_flagmanaging))
        kq_sys_interrupt(allreadymanaging, source, __LINE__);
    // A display forced in the last frame refuses only the rest of that frame.
    level->flags &= ~(kq_base_flagautomatmanaged | kq_base_flagforcedisplay);
    level->flags |= kq_base_flagmanaging;
    level->clock = kq_math_wrapadd(level->clock, kq_sys_gettimer());
    // Taken before any script, physics or automat step, so previouspos holds where each object
    // stood when the frame began.
    for (int i = 0; i < level->nbactor; i++)
        for (int c = 0; c < 3 && level->actor[i] != nullptr; c++)
            level->actor[i]->previouspos[c] = level->actor[i]->pos[c];
    kq_baselocal::eachprojectile(level, [](kq_tactor *a) {
        for (int c = 0; c < 3; c++)
            a->previouspos[c] = a->pos[c];
    });
    // Each box's sector is searched from its last one and refreshed before the passes, so scripts
    // see where the box is now.
    for (int i = kq_xarray_getnbcell(level->eventbox) - 1; i >= 0; i--) {
        auto *box = static_cast<kq_teventbox *>(kq_xarray_getcellvoid(level->eventbox, i, 0));
        if (box != nullptr)
            box->currentsector = kq_world3d_testsector(level->world, box->currentsector, box->posx, box->posy, box->posz);
    }
    kq_sound_mixer();
    managepasses(level);
    // Read after the passes, since a script may have changed the lock during them.
    if (!has(level, kq_base_flaglock)) {
        // Does nothing if a script already forced this step during the passes. It precedes the
        // actors' loop so that 3D sound uses the moved positions.
        kq_base_forcemanageautomat(level);
        for (int i = 0; i < level->nbactor; i++)
            kq_base_manageactor(level, level->actor[i]);
        kq_projectile_manage();
        kq_baselocal::eachprojectile(level, [&](kq_tactor *a) { kq_base_manageactor(level, a); });
        followactors(level);
        kq_particle_managermanage();
        for (int i = 0; i < level->nblight; i++)
            kq_base_managelight(level, level->light[i]);
    }
    // Closed before the display starts, so drawing is not counted in the base's time.
    kq_profile_endelementtime(kq_profile_elementbase);
    kq_base_startdisplay(level, 0);
}

void kq_base_endmanage(kq_tbase *level)
{
    if (level == nullptr)
        return;
    if (!has(level, kq_base_flaginstalled))
        kq_sys_interrupt(notinstalled, source, __LINE__);
    if (!has(level, kq_base_flagmanaging))
        kq_sys_interrupt(notmanaging, source, __LINE__);
    // The display opened at the end of startmanage is closed while the level still counts as
    // managing.
    kq_base_enddisplay(level, 0);
    level->flags &= ~kq_base_flagmanaging;
}

// Runs at most once a frame, as the flag it raises is lowered only by startmanage here. A call
// refused by the lock leaves the flag down, so a later call can still do the work.
void kq_base_forcemanageautomat(kq_tbase *level)
{
    if (level == nullptr)
        return;
    if (!has(level, kq_base_flaginstalled))
        kq_sys_interrupt(notinstalled, source, __LINE__);
    if (has(level, kq_base_flagautomatmanaged) || has(level, kq_base_flaglock))
        return;
    for (int i = 0; i < level->nbactor; i++) {
        kq_tactor *actor = level->actor[i];
        if (actor == nullptr || !inrange(actor))
            continue;
        // Physics goes first, then the automat, then its player, so each works on what the one
        // before left.
        if (actor->physic != nullptr)
            kq_physic_manage(actor->physic);
        if (actor->automat == nullptr)
            continue;
        kq_automat_manage(actor->automat);
        // The automat's step may have let its player go.
        if (actor->automat != nullptr && actor->automat->player != nullptr)
            kq_player_manage(actor->automat->player);
    }
    level->flags |= kq_base_flagautomatmanaged;
}

// Null actors are accepted because the frame's loop hands over empty slots unchecked. Sound is
// handled even without a model.
void kq_base_manageactor(kq_tbase *level, kq_tactor *actor)
{
    if (level == nullptr || actor == nullptr || !inrange(actor))
        return;
    // A model a damaged file lost leaves the actor without clips.
    if (actor->model != nullptr)
        animate(level, actor);
    sound3d(level, actor);
}

void kq_base_managelight(kq_tbase *level, kq_tlight *light)
{
    if (level == nullptr || light == nullptr || (light->flags & kq_light_flagdisabled) != 0)
        return;
    const int32_t t = kq_driver_gettimer();
    const int32_t f = light->animfrequency;
    // The mask drops the sign and the shift leaves 11 bits, so r lies between 0 and 2047.
    const int32_t r = static_cast<int32_t>((static_cast<uint32_t>(kq_sys_getrandom()) & 0x7fffffffu) >> 20);
    // The chance of a change grows with the time passed: t = 16 and f = 32 give 512 in 2048, one
    // in four. A product of 2048 or more changes every time, and f = 0 gives no change.
    const bool change = r < kq_math_wrapmul(t, f);
    switch (light->animtype) {
    case kq_light_animrandom:
        if (!change)
            break;
        // The state tells which colour shows: 1 for high. Any other value switches to high, so a
        // fresh state of 0 goes there first.
        if (light->animstate == 1) {
            light->red = light->animlowred;
            light->green = light->animlowgreen;
            light->blue = light->animlowblue;
            light->animstate = 0;
        } else {
            light->red = light->animhighred;
            light->green = light->animhighgreen;
            light->blue = light->animhighblue;
            light->animstate = 1;
        }
        break;
    case kq_light_animfire:
        if (change)
            setcolor(light, kq_sys_getsegmentrandom(0, 256));
        break;
    case kq_light_animpulse: {
        // Here animstate is running time, not a switch. Keeping 24 bits makes it non-negative and
        // lets the product with f fit in 32 bits for f from 0 to 128.
        light->animstate = kq_math_wrapadd(light->animstate, t) & 0xffffff;
        // The absolute value folds the negative half of the cosine up, giving two pulses a turn
        // and a k from 0 to 256; c = 0.5 gives 128, halfway between the colours.
        const float c = std::fabs(kq_math_getfcos(kq_math_wrapmul(light->animstate, f) >> 8));
        setcolor(light, static_cast<int32_t>(c * 256.0f));
        break;
    }
    default:
        break;
    }
}
