// The display of the running level: render sequences 0 to 31, each a whole
// 3D frame with the level's lights, labels, actors, projectiles and fog.

#include <cmath>
#include <cstdint>

#include "kq_actor.h"
#include "kq_base.h"
#include "kq_base_local.h"
#include "kq_eng3d.h"
#include "kq_fog.h"
#include "kq_light.h"
#include "kq_math.h"
#include "kq_model.h"
#include "kq_particle.h"
#include "kq_plugin.h"
#include "kq_profile.h"
#include "kq_scn3d.h"
#include "kq_shadow3d.h"
#include "kq_skin.h"
#include "kq_sys.h"
#include "kq_world3d.h"
#include "kq_xarray.h"
#include "kq_zovcall.h"

using kq_baselocal::has;
using kq_baselocal::notinstalled;
using kq_baselocal::source;

namespace {

constexpr const char *invalidsequence = "Error, invalid sequence number!";
constexpr const char *allreadycalled = "Error, kq_base::startdisplay() was allready called!";
constexpr const char *notcalled = "Error, kq_base::startdisplay() was not called!";
constexpr int lastsequence = 31;
// The skin's display types: the transformed scene, with the model's
// dynamic geometry, the last pose alone; type 1 poses without drawing.
constexpr int poseonly = 1;
constexpr int drawstatic = 2;
constexpr int drawdynamic = 3;
constexpr int drawlit = 4;

// Scripts and callbacks can lock the display in the middle of a sequence, so the drawing code asks
// again before its steps and does not keep one answer for the whole sequence.
bool locked(const kq_tbase *level)
{
    return has(level, kq_base_flaglockdisplay);
}

// Reports an uninstalled level and a sequence out of 0..31; both go on.
void reportsequence(kq_tbase *level, int sequence)
{
    if (!has(level, kq_base_flaginstalled))
        kq_sys_interrupt(notinstalled, source, __LINE__);
    // The cast folds both bounds into one test: -1 becomes 4294967295, which is above 31 just as
    // 32 is.
    if (static_cast<uint32_t>(sequence) > lastsequence)
        kq_sys_interrupt(invalidsequence, source, __LINE__);
}

float cameradistance(const kq_tbase *level, const kq_tactor *a)
{
    const float dx = a->pos[0] - level->camerax;
    const float dy = a->pos[1] - level->cameray;
    const float dz = a->pos[2] - level->cameraz;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Runs one of the level's plugin callbacks with the level as parameter 0 and the sequence as
// parameter 1. A callback that is not set is skipped, and the result of one that runs is dropped.
void runcallback(kq_tbase *level, int which, int sequence)
{
    if (kq_tplugincallback *cb = level->callback[which]) {
        kq_plugin_callbacksetvoidparameter(0, level);
        kq_plugin_callbacksetintparameter(1, sequence);
        kq_plugin_callbackrunintfunction(cb);
    }
}

// Like runcallback, with the actor as parameter 1 and the sequence moved to parameter 2. Without a
// callback the answer is 0, which drawobject takes as no request for dynamic geometry.
int runactorcallback(kq_tbase *level, int which, kq_tactor *a, int sequence)
{
    kq_tplugincallback *cb = level->callback[which];
    if (cb == nullptr)
        return 0;
    kq_plugin_callbacksetvoidparameter(0, level);
    kq_plugin_callbacksetvoidparameter(1, a);
    kq_plugin_callbacksetintparameter(2, sequence);
    return kq_plugin_callbackrunintfunction(cb);
}

// Calls f for the lights launched for the current sequence. The next cell is looked up from the
// current one after f returns, so f must not remove the light it is given.
template <typename F> void eachimmediatelight(kq_tbase *level, F &&f)
{
    for (void *cell = kq_xarray_getptrcell(level->immediatelight); cell != nullptr;
         cell = kq_xarray_getnextcell(level->immediatelight, cell))
        f(static_cast<kq_tlight *>(cell));
}

float distance(const kq_tactor *a, const kq_tlight *l)
{
    const float dx = l->posx - a->pos[0];
    const float dy = l->posy - a->pos[1];
    const float dz = l->posz - a->pos[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The immediate lights that light the actor, with their distance to it.
template <typename F> void eachactorlight(kq_tbase *level, kq_tactor *a, F &&f)
{
    // The larger side of the collision cylinder stands for the actor's size. With height 180 and
    // radius 40, a light of radius 500 counts for distances below 680.
    const float reach = a->colcylinderheight > a->colcylinderradius ? a->colcylinderheight : a->colcylinderradius;
    eachimmediatelight(level, [&](kq_tlight *l) {
        // Leaving out lights of radius 0 also protects sumlights, which divides by the radius.
        if ((l->flags & kq_light_flagdisabled) != 0 || l->radius == 0.0f || (l->flags & kq_light_flagactor) == 0)
            return;
        if (kq_world3d_issectorlinked(level->world, a->currentsector, l->currentsector) == 0)
            return;
        const float d = distance(a, l);
        if (d < reach + l->radius) // a NaN distance takes no light
            f(l, d);
    });
}

struct lightsum {
    float r = 0.0f, g = 0.0f, b = 0.0f;
};

// Adds up the actor's lights as factors where 1.0 is a full channel. The sum has no upper limit,
// so several strong lights can take a channel above 1.
lightsum sumlights(kq_tbase *level, kq_tactor *a)
{
    lightsum sum;
    eachactorlight(level, a, [&](kq_tlight *l, float d) {
        float k = 1.0f;
        if ((l->flags & kq_light_flagambient) == 0) {
            // The light falls off linearly: at distance 125 from a light of radius 500 the factor
            // is 0.75, so a red of 200 adds 200 * 0.75 / 255, about 0.59. A negative radius would
            // raise the factor above 1, and the next line holds it at 1. Ambient lights skip this
            // and count in full at any distance that eachactorlight lets through.
            const float fade = 1.0f - d / l->radius;
            k = fade < 1.0f ? fade : 1.0f;
        }
        sum.r += static_cast<float>(l->red) * k / 255.0f;
        sum.g += static_cast<float>(l->green) * k / 255.0f;
        sum.b += static_cast<float>(l->blue) * k / 255.0f;
    });
    return sum;
}

// The one place where an actor's pose goes to its skin. The light pass and the final draw both
// come through here with the same pose and differ only in the display type.
void process(kq_tbase *level, kq_tactor *a, kq_tskin *skin, int lod, int type)
{
    kq_skin_process(skin, level, lod, a->pos[0], a->pos[1], a->pos[2], a->ang[0], a->ang[1], a->ang[2],
                    a->custommatrix, a->lastcount, a->blendanimcount, a->blendanimfactor, type);
}

void addlights(kq_tbase *level, kq_tactor *a, kq_tscn3d *scene, const kq_tmatrix *matrix, bool omni)
{
    // Works on copies, because the projection overwrites the point it is given and the actor's own
    // position must stay in world space. It is done once, since the camera does not change between
    // the lights.
    float ax = a->pos[0], ay = a->pos[1], az = a->pos[2];
    kq_math_projectpointtocamera3d(level->camerax, level->cameray, level->cameraz, matrix, &ax, &ay, &az);
    eachactorlight(level, a, [&](kq_tlight *l, float) {
        if ((l->flags & kq_light_flagambient) != 0) {
            kq_scn3d_addambientdst(scene, l->red, l->green, l->blue);
            return;
        }
        float lx = l->posx, ly = l->posy, lz = l->posz;
        kq_math_projectpointtocamera3d(level->camerax, level->cameray, level->cameraz, matrix, &lx, &ly, &lz);
        if (omni)
            kq_scn3d_addomnidst(scene, l->red, l->green, l->blue, lx, ly, lz, l->radius);
        else
            kq_scn3d_addparallelomnidst(scene, ax, ay, az, l->red, l->green, l->blue, lx, ly, lz, l->radius);
    });
}

// The light pass of the model's type; the display type of the final draw.
int lightpass(kq_tbase *level, kq_tactor *a, kq_tskin *skin, int lod, const kq_tmatrix *matrix)
{
    // The skin may have no scene for this level of detail. The branches below then leave out the
    // light calls but still return their display type, so the draw goes on.
    kq_tscn3d *scene = kq_skin_getscn3d(skin, lod);
    // Reads a model flag that the actor-begin callback may have caused drawobject to set a moment
    // before, so that callback has to run before this pass.
    const int plain = (a->model->flags & kq_model_flagdynamicgeom) != 0 ? drawdynamic : drawstatic;
    switch (a->model->dynamiclighttype) {
    case kq_modeldynamiclighttype_envlight: {
        const lightsum sum = sumlights(level, a);
        // The environment colour is set on the scene without a pose pass, so the final draw still
        // has to do the posing and uses the plain type.
        if (scene != nullptr)
            kq_scn3d_setenvlightcolor(scene, 255.0f * sum.r, 255.0f * sum.g, 255.0f * sum.b);
        return plain;
    }
    case kq_modeldynamiclighttype_mullight: {
        const lightsum sum = sumlights(level, a);
        // The pose comes first and the light is then applied to the scene it leaves. drawlit draws
        // that pose without computing it again, which would be wasted work.
        process(level, a, skin, lod, poseonly);
        if (scene != nullptr)
            kq_scn3d_mulambientdst(scene, static_cast<int>(255.0f * sum.r), static_cast<int>(255.0f * sum.g),
                                   static_cast<int>(255.0f * sum.b));
        return drawlit;
    }
    case kq_modeldynamiclighttype_parallellight:
    case kq_modeldynamiclighttype_fulllight:
        process(level, a, skin, lod, poseonly);
        if (scene != nullptr)
            addlights(level, a, scene, matrix,
                      a->model->dynamiclighttype == kq_modeldynamiclighttype_fulllight);
        return drawlit;
    default:
        return plain;
    }
}

// Draws one actor or projectile of sequence s; the mask and the shadow are
// the actors' only.
void drawobject(kq_tbase *level, kq_tactor *a, int s, const kq_tmatrix *matrix, bool actor)
{
    if (actor && !kq_baselocal::isrendersequence(a->rendersequence, s))
        return;
    // An actor gets its new camera distance even if it turns out to have no model or skin. A
    // projectile gets one further down, once it is known to be drawable.
    if (actor)
        a->cameradistance = cameradistance(level, a);
    kq_tskin *skin = kq_actor_getskin(a);
    if (a->model == nullptr || skin == nullptr || a->model->customskin != nullptr)
        return;
    if (!actor)
        a->cameradistance = cameradistance(level, a);
    // The flag tested next is the outcome of this call, so the two must stay together and in this
    // order.
    kq_actor_computevisibility(level, a);
    if ((a->flags & kq_actor_flagvisible) == 0)
        return;
    // Clips are numbered from 0: with 4 clips, playedanim 4 is already out of range and the object
    // is not drawn. A skin without clips is drawn whatever playedanim says.
    const int clips = kq_skin_getnbanim(skin);
    if (clips > 0 && a->playedanim >= clips)
        return;
    // The flag is set on the model and not on the actor, so it holds for the other actors that
    // share the model, and nothing in the display clears it again.
    if (runactorcallback(level, kq_base_callbackdisplay3dactorbegin, a, s) != 0)
        a->model->flags |= kq_model_flagdynamicgeom;
    const int lod = kq_baselocal::getlod(kq_skin_getscn3d(skin, 1) != nullptr, kq_skin_getscn3d(skin, 2) != nullptr,
                                   a->loddistance, a->cameradistance);
    // The light pass is an argument of the draw and so runs completely before it. Its return value
    // decides whether the draw poses again or uses the pose just lit.
    process(level, a, skin, lod, lightpass(level, a, skin, lod, matrix));
    // The shadow needs the flag on both the level and the actor, and the actor must be strictly
    // nearer than shadowdistance. It uses the cameradistance set above.
    if (actor && has(level, kq_base_flagshadow) && (a->flags & kq_actor_flagshadow) != 0 &&
        level->shadowdistance > a->cameradistance)
        kq_baselocal::displayactorshadow(level, a);
    // Runs only for objects that got as far as the begin callback, so the two callbacks come in
    // pairs.
    runactorcallback(level, kq_base_callbackdisplay3dactorend, a, s);
}

void displayfog(kq_tbase *level)
{
    // The fog's fields as member pointers, so that one loop fades them all by the same rule.
    int32_t kq_tbasefog::*const value[] = {&kq_tbasefog::depth, &kq_tbasefog::densitystart, &kq_tbasefog::density,
                                           &kq_tbasefog::start, &kq_tbasefog::step,         &kq_tbasefog::red,
                                           &kq_tbasefog::green, &kq_tbasefog::blue};
    if (level->fogstate == kq_base_fogfading) {
        // g is what is left of the fade on the timer and is held at 1 or more, which also keeps
        // the division below valid. With fogfadefactor 1000 and the timer at 907, g is 100: a
        // field at 50 with target 200 moves by 150 / 100 = 1 to 51. At g = 1 the step is the whole
        // difference.
        int32_t g = kq_math_wrapsub(kq_math_wrapadd(level->fogfadefactor, 7), kq_sys_gettimer());
        if (g < 1)
            g = 1;
        bool moved = false;
        for (auto v : value) {
            const int32_t step = kq_math_wrapsub(level->fogtarget.*v, level->fog.*v) / g;
            level->fog.*v = kq_math_wrapadd(level->fog.*v, step);
            moved = moved || step != 0;
        }
        // Integer division gives 0 for a difference smaller than g. Once no field moves any more,
        // the target is taken over exactly and the fade ends, on or off by the target's depth. The
        // fog is still displayed in this frame.
        if (!moved) {
            level->fog = level->fogtarget;
            level->fogstate = level->fogtarget.depth != 0 ? kq_base_fogon : kq_base_fogoff;
        }
    } else if (level->fogstate != kq_base_fogon) {
        return;
    }
    const kq_tbasefog &f = level->fog;
    kq_fog_display(f.depth, f.densitystart, f.density, f.start, f.step, f.red, f.green, f.blue);
}

// Steps 4 to 14 of a sequence's end; the world flag of its display.
int drawsequence(kq_tbase *level, int s, bool selected)
{
    // The lock is read once for all the labels: a script that locks the display in its label does
    // not keep the remaining actors' labels from running, but it does stop the drawing after them.
    const bool labels = !locked(level);
    for (int i = 0; labels && i < level->nbactor; i++) {
        kq_tactor *a = level->actor[i];
        if (a == nullptr || a->scriptclass == nullptr || a->label[kq_actor_labeldisplay3d] < 0 ||
            !kq_actor_isinmanagedrange(a))
            continue;
        // The sequence is pushed before the label runs, because the script takes it from there as
        // its argument.
        kq_zov_pushint(s);
        kq_baselocal::runlabel(a->scriptclass, a->label[kq_actor_labeldisplay3d], a);
    }
    const bool shadows = has(level, kq_base_flagshadow);
    if (!locked(level) && selected)
        kq_baselocal::displaylights(level);
    const kq_tmatrix *matrix = kq_world3d_getmatrix(level->world);
    if (shadows)
        kq_shadow3d_setcollisionid(level->shadowcollisionid);
    if (!locked(level) && selected && shadows)
        kq_baselocal::displaysceneshadows(level);
    // Visibility starts afresh with sequence 0 only. The passes from 1 to 31 leave the flags of
    // actors they do not draw as they were.
    for (int i = 0; s == 0 && i < level->nbactor; i++)
        if (level->actor[i] != nullptr)
            level->actor[i]->flags &= ~kq_actor_flagvisible;
    // Here the lock is tested before the loop and not inside it, so an actor callback that locks
    // the display takes effect after the last actor.
    if (!locked(level))
        for (int i = 0; i < level->nbactor; i++)
            if (level->actor[i] != nullptr)
                drawobject(level, level->actor[i], s, matrix, true);
    if (s == 0)
        kq_baselocal::eachprojectile(level, [](kq_tactor *a) { a->flags &= ~kq_actor_flagvisible; });
    if (!locked(level))
        kq_baselocal::eachprojectile(level, [&](kq_tactor *a) { drawobject(level, a, s, matrix, false); });
    if (locked(level))
        return 0;
    if (selected) {
        kq_particle_managerdisplay();
        displayfog(level);
    }
    if (locked(level))
        return 0;
    // This callback runs for a sequence the level's mask leaves out as well. It may lock the
    // display itself, hence the test after it.
    runcallback(level, kq_base_callbackdisplay3dend, s);
    if (locked(level))
        return 0;
    return selected ? 1 : 0;
}

} // namespace

// Bit n of the mask stands for sequence n, and an empty mask means sequence 0 alone. Mask 5 gives
// sequences 0 and 2; mask 2 gives sequence 1 and no longer sequence 0. The & 31 keeps the shift
// defined for a sequence out of range, which callers report but still pass on.
bool kq_baselocal::isrendersequence(int32_t mask, int sequence)
{
    if (sequence == 0 && mask == 0)
        return true;
    return ((static_cast<uint32_t>(mask) >> (static_cast<uint32_t>(sequence) & 31u)) & 1u) != 0;
}

// Picks the level of detail from the distance. With all levels present and lod 300, a distance
// below 300 gives 0, from 300 to below 600 gives 1, and from 600 on gives 2. Without level 2,
// level 1 serves everything from 300 on. A lod below 1 keeps the full model.
int kq_baselocal::getlod(bool haslevel1, bool haslevel2, float lod, float distance)
{
    // Comparisons with NaN are false, so without this test a NaN distance would fall through to
    // the coarsest level.
    if (std::isnan(lod) || std::isnan(distance))
        return 0;
    if (haslevel2) {
        if (lod < 1.0f || distance < lod)
            return 0;
        return distance < 2.0f * lod ? 1 : 2;
    }
    return haslevel1 && lod >= 1.0f && distance >= lod ? 1 : 0;
}

// Opens a sequence and is paired with kq_base_enddisplay for the same sequence: lights launched
// here or by scripts in between collect in immediatelight, and the end of the sequence draws with
// them and empties the list.
void kq_base_startdisplay(kq_tbase *level, int sequence)
{
    if (level == nullptr)
        return;
    kq_profile_beginelementtime(kq_profile_elementbase);
    reportsequence(level, sequence);
    if (has(level, kq_base_flagforcedisplay)) {
        kq_sys_interrupt(allreadycalled, source, __LINE__);
        kq_profile_endelementtime(kq_profile_elementbase);
        return;
    }
    // Remembered for kq_base_forcedisplay, which has no sequence parameter and must end the one
    // begun here.
    ptr_tglobalbase.displaysequence = sequence;
    // The level's own lights are launched again in each sequence, because the end of the previous
    // one has emptied the list.
    for (int i = 0; !locked(level) && i < level->nblight; i++)
        if (level->light[i] != nullptr)
            kq_base_launchimmediatelight(level, level->light[i], 0, 0.0f, 0.0f, 0.0f, 0, 0, 0, 0.0f, 0);
    kq_world3d_setcamera(level->world, level->camerax, level->cameray, level->cameraz, level->cameraanglex,
                         level->cameraangley, level->cameraanglez);
    kq_world3d_startdisplay(level->world, level->clock);
    if (!locked(level))
        runcallback(level, kq_base_callbackdisplay3dbegin, sequence);
    kq_profile_endelementtime(kq_profile_elementbase);
}

void kq_base_enddisplay(kq_tbase *level, int sequence)
{
    if (level == nullptr)
        return;
    kq_profile_beginelementtime(kq_profile_elementbase);
    reportsequence(level, sequence);
    if (has(level, kq_base_flagforcedisplay)) {
        kq_sys_interrupt(notcalled, source, __LINE__);
        kq_profile_endelementtime(kq_profile_elementbase);
        return;
    }
    const bool selected = kq_baselocal::isrendersequence(level->rendersequence, sequence);
    // Sequence 0 hands over the camera fields again, so a camera moved since the start of the
    // display still counts for this frame.
    if (sequence == 0)
        kq_world3d_setcamera(level->world, level->camerax, level->cameray, level->cameraz, level->cameraanglex,
                             level->cameraangley, level->cameraanglez);
    // Runs even when the display is locked and before the lock is first read for drawing, so this
    // label can still lock or unlock the sequence.
    if (level->scriptclass != nullptr && level->label[kq_base_labeldisplay3d] >= 0) {
        kq_zov_pushint(sequence);
        kq_baselocal::runlabel(level->scriptclass, level->label[kq_base_labeldisplay3d], nullptr);
    }
    // All drawing happens while the argument is computed, and so before the world ends its display
    // with the resulting flag.
    kq_world3d_enddisplay(level->world, drawsequence(level, sequence, selected));
    // Dropped only after the drawing has used them. If they stayed, each sequence would add the
    // level's lights once more.
    if (level->immediatelight != nullptr)
        kq_xarray_deletealldebug(level->immediatelight, source, __LINE__);
    if (level->scriptclass != nullptr)
        kq_baselocal::runlabel(level->scriptclass, level->label[kq_base_labeldisplay2d], nullptr);
    runcallback(level, kq_base_callbackdisplay2d, sequence);
    kq_profile_endelementtime(kq_profile_elementbase);
}

// Runs sequences 1 to 31; sequence 0 is left to the caller's own start and end. With an empty
// level mask there is nothing to do. Otherwise all 31 run, also those whose bit is not set, with
// their scripts and callbacks.
void kq_base_multipassdisplay(kq_tbase *level)
{
    if (level == nullptr)
        return;
    if (!has(level, kq_base_flaginstalled))
        kq_sys_interrupt(notinstalled, source, __LINE__);
    if (has(level, kq_base_flagforcedisplay)) {
        kq_sys_interrupt(allreadycalled, source, __LINE__);
        return;
    }
    if (level->rendersequence == 0)
        return;
    for (int s = 1; s <= lastsequence; s++) {
        kq_base_startdisplay(level, s);
        kq_base_enddisplay(level, s);
    }
}

void kq_base_forcedisplay(kq_tbase *level)
{
    if (level == nullptr)
        return;
    if (!has(level, kq_base_flaginstalled))
        kq_sys_interrupt(notinstalled, source, __LINE__);
    // The flag must be set after this call, since kq_base_enddisplay reports and returns once it
    // finds it. With the flag set, later starts and ends do nothing but report.
    kq_base_enddisplay(level, ptr_tglobalbase.displaysequence);
    level->flags |= kq_base_flagforcedisplay;
}

// Shows the finished frame first and clears the screen for the next one after that. The result is
// the level's quit flag, or -1 without a level.
int kq_base_flush(kq_tbase *level)
{
    if (level == nullptr)
        return -1;
    if (!has(level, kq_base_flaginstalled))
        kq_sys_interrupt(notinstalled, source, __LINE__);
    kq_eng3d_flush();
    kq_eng3d_clearscreen();
    return kq_base_getflagquit(level);
}
