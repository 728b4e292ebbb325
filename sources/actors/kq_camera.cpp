// The game camera: install, manage (fixed cameras, following, smoothing,
// shock) and the accessors.
#include "kq_camera.h"
#include "kq_camera_local.h"

#include <cmath>
#include <cstdio>

#include "kq_actor.h"
#include "kq_automat.h"
#include "kq_base.h"
#include "kq_driver.h"
#include "kq_eng3d.h"
#include "kq_eventbox.h"
#include "kq_field.h"
#include "kq_math.h"
#include "kq_mem.h"
#include "kq_str.h"
#include "kq_sys.h"
#include "kq_xarray.h"

// Null until kq_camera_install() and again after kq_camera_uninstall(); the camera it points to
// belongs to this module. The accessors tolerate null, returning zeros or ignoring the call, but
// kq_camera_smoothpos() and kq_camera_smoothang() use it unchecked and need an installed camera.
kq_tcamera *ptr_tcamera = nullptr;

namespace {

constexpr char kq_camera_source[] = "kq_camera";
constexpr char kq_camera_fixedprefix[] = "fixedcamera_";
// Must equal the length of the prefix above, because isfixedcamera() copies exactly that many
// characters before comparing.
constexpr int kq_camera_fixedprefixsize = 12;
constexpr int kq_camera_maxeventbox = 256;
// Share of the offset that survives a shock step. Values nearer 1 let the swing last longer.
constexpr float kq_camera_shockattenuation = 0.9f;
// Divisor of the pull back toward the centre: a larger value pulls more weakly and makes the swing
// slower and wider.
constexpr float kq_camera_shockcorrection = 16.0f;
constexpr float kq_camera_shockrest = 0.1f;
constexpr int kq_camera_shockstepms = 14;
constexpr int kq_camera_shockmaxsteps = 100;
// Reduces an angle to 0 to 8191, one full turn.
constexpr int kq_camera_angmask = 8191;
constexpr float kq_camera_eventboxradius = 1.0f;

// A floating-point NaN fails both comparisons and comes back unchanged.
template <typename T> T clamp(T v, T lo, T hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

// Lets callers of the angle getters pass null for the parts they do not want.
template <typename T> void put(T *to, T value)
{
    if (to != nullptr)
        *to = value;
}

// ---- install ----

// The nine settings in one declaration pass of the level's sheet.
void readsettings(kq_tcamera *c, kq_tfield *field)
{
    char text[512];
    kq_field_startheader(field);
    kq_field_forcegetnamedkeyvalue(field, "camera_mode", -1, "first", "list(first,third,iso)", text);
    // Text that matches neither of the two names selects the first-person mode.
    c->mode = kq_str_cmpcase(text, "third") == 0 ? kq_camera_modethird
              : kq_str_cmpcase(text, "iso") == 0 ? kq_camera_modeiso
                                                 : kq_camera_modefirst;
    c->height = kq_field_forcegetnamedkeyfloat(field, "camera_height", -1, "-180.0", "float1");
    c->distance = kq_field_forcegetnamedkeyfloat(field, "camera_distance", -1, "200.0", "float1");
    c->colcylinder = kq_field_forcegetnamedkeyfloat(field, "camera_cylinder", -1, "10.0", "float1");
    c->colsphere = kq_field_forcegetnamedkeyfloat(field, "camera_sphere", -1, "-100.0", "float1");
    // The weight, out of 256, that the new position gets in each frame. The default of 256 follows
    // without delay, while the 192 for angles covers three quarters of the gap.
    c->inertiapos = kq_field_forcegetnamedkeyfloat(field, "camera_inertiapos", -1, "256", "int1limit(0,256)");
    c->inertiaang = kq_field_forcegetnamedkeyfloat(field, "camera_inertiaang", -1, "192", "int1limit(0,256)");
    c->fov = kq_field_forcegetnamedkeyint(field, "camera_fov", -1, "1536", "int1limit(512,3000)");
    constexpr char offsetcontrol[] = "int3limit(-4096,4096,-4096,4096,-4096,4096)";
    // The first call carries the default and the limits for the three values together; the two
    // plain reads after it depend on that, so it has to stay first.
    c->offsetang[0] = kq_field_forcegetnamedkeyint(field, "camera_offsetangle", 0, "0,0,0", offsetcontrol);
    c->offsetang[1] = kq_field_getnamedkeyint(field, "camera_offsetangle", 1);
    c->offsetang[2] = kq_field_getnamedkeyint(field, "camera_offsetangle", 2);
    kq_field_insertheader(field);
}

// An actor counts when its name begins with the prefix and it has a sheet to read the boxes from.
// The name is cut to 12 characters so that a plain string comparison tests the beginning alone:
// "fixedcamera_hall" matches, "fixedcam" does not.
bool isfixedcamera(kq_tactor *actor)
{
    const char *name = kq_actor_getname(actor);
    if (name == nullptr || kq_actor_getfield(actor) == nullptr)
        return false;
    char head[kq_camera_fixedprefixsize + 1] = {};
    for (int i = 0; i < kq_camera_fixedprefixsize && name[i] != 0; i++)
        head[i] = name[i];
    return kq_str_cmpcase(head, kq_camera_fixedprefix) == 0;
}

// The trigger boxes of keys "eventbox0" on, up to the first missing key or
// unknown box.
void readeventboxes(kq_tbase *level, kq_tfield *field, kq_txarray *boxes)
{
    for (int i = 0; i < kq_camera_maxeventbox; i++) {
        char key[32];
        std::snprintf(key, sizeof key, "eventbox%d", i);
        const int index = kq_field_getkeyindex(field, key);
        // The numbering must have no gaps. With eventbox0 and eventbox2 present, the list ends
        // after the first.
        if (index < 0)
            return;
        kq_teventbox *box = kq_base_getnamedeventbox(level, kq_field_getindexedkeyvalue(field, index));
        if (box == nullptr)
            return;
        auto **cell = static_cast<kq_teventbox **>(kq_xarray_insertcellenddebug(boxes, kq_camera_source, __LINE__));
        if (cell == nullptr)
            return;
        *cell = box;
    }
}

kq_tcamerafixed *fixedcell(kq_tcamera *c, int i)
{
    return static_cast<kq_tcamerafixed *>(kq_xarray_getcell(c->fixed, i, 0));
}

// Reads the boxes before reserving a cell, so an actor without a usable box leaves no entry
// behind. The box array is freed on that path; otherwise the new entry takes it over and
// freefixed() releases it.
void addfixedcamera(kq_tcamera *c, kq_tactor *actor)
{
    kq_txarray *boxes = kq_xarray_newarraydebug(sizeof(kq_teventbox *), kq_camera_source, __LINE__);
    if (boxes == nullptr)
        return;
    kq_tfield *field = kq_actor_getfield(actor);
    const int locked = kq_field_forcegetnamedkeyint(field, "locked", -1, "0", "bool");
    readeventboxes(c->level, field, boxes);
    auto *f = static_cast<kq_tcamerafixed *>(
        kq_xarray_getnbcell(boxes) > 0 ? kq_xarray_insertcellenddebug(c->fixed, kq_camera_source, __LINE__)
                                       : nullptr);
    if (f == nullptr) {
        kq_xarray_freedebug(boxes, kq_camera_source, __LINE__);
        return;
    }
    f->locked = locked != 0 ? 1 : 0;
    // Uses the actor's initial placement, so the view stays put even if the actor has moved since.
    kq_actor_getfirstpos(actor, &f->pos[0], &f->pos[1], &f->pos[2]);
    kq_actor_getfirstang(actor, &f->ang[0], &f->ang[1], &f->ang[2]);
    f->boxes = boxes;
}

// The inner arrays go first, as the cells of the outer one hold the pointers to them. The event
// boxes themselves are merely referenced and are not freed here.
void freefixed(kq_tcamera *c)
{
    for (int i = 0; i < kq_xarray_getnbcell(c->fixed); i++)
        kq_xarray_freedebug(fixedcell(c, i)->boxes, kq_camera_source, __LINE__);
    kq_xarray_freedebug(c->fixed, kq_camera_source, __LINE__);
    c->fixed = nullptr;
}

// ---- manage ----

void shockstop(kq_tcamera *c)
{
    // The offset is cleared along with the flag because the smoothing and the locked cameras add
    // it without looking at the flag; a remainder would shift the view for good.
    c->shockactive = 0;
    for (int k = 0; k < 3; k++) {
        c->shockoffset[k] = 0.0f;
        c->shockimpulse[k] = 0.0f;
    }
}

// Offset and impulse must both be small on the three axes. A swing passes through offset zero at
// full speed, so the offset alone would stop it halfway.
bool shockatrest(const kq_tcamera *c)
{
    for (int k = 0; k < 3; k++)
        if (std::fabs(c->shockoffset[k]) > kq_camera_shockrest || std::fabs(c->shockimpulse[k]) > kq_camera_shockrest)
            return false;
    return true;
}

// One 14 ms step per 14 ms of the frame, at least one, at most 100.
void shockrun(kq_tcamera *c, int frame)
{
    if (c->shockactive == 0)
        return;
    // Integer division sets the count: a frame of 33 gives 2 steps, one of 5 is raised to 1, and
    // one of 2000 would give 142 and is cut to 100.
    const int n = clamp(frame / kq_camera_shockstepms, 1, kq_camera_shockmaxsteps);
    for (int s = 0; s < n; s++) {
        // A damped spring. With impulse 8, attenuation 0.9 and correction 16, the first step gives
        // offset 8 and impulse 7.5; the second gives 7.2 plus 7.5, offset 14.7, and impulse about
        // 6.58. The offset must be updated before the impulse, which is reduced by the new value.
        for (int k = 0; k < 3; k++)
            c->shockoffset[k] = c->shockoffset[k] * c->shockattenuation + c->shockimpulse[k];
        for (int k = 0; k < 3; k++)
            c->shockimpulse[k] -= c->shockoffset[k] / c->shockcorrection;
        if (shockatrest(c)) {
            shockstop(c);
            return;
        }
    }
}

// A fixed camera whose box holds the parent actor takes the view.
bool fixedview(kq_tcamera *c)
{
    kq_tactor *actor = c->parentactor;
    // The first match in level order wins where boxes overlap, so the order of the actors decides.
    for (int i = 0; i < kq_xarray_getnbcell(c->fixed); i++) {
        kq_tcamerafixed *f = fixedcell(c, i);
        for (int b = 0; b < kq_xarray_getnbcell(f->boxes); b++) {
            // The cell holds a pointer to a box, hence the extra indirection.
            auto *box = *static_cast<kq_teventbox **>(kq_xarray_getcell(f->boxes, b, 0));
            if (kq_actor_testeventbox(actor, box, kq_camera_eventboxradius) == 0)
                continue;
            // A locked camera keeps its own angles and shows the shock as a shift of position. The
            // other kind stays in place and turns toward the parent actor, raised by the camera
            // height.
            if (f->locked != 0) {
                kq_base_setcamerapos(c->level, f->pos[0] + c->shockoffset[0], f->pos[1] + c->shockoffset[1],
                                     f->pos[2] + c->shockoffset[2]);
                kq_base_setcameraang(c->level, f->ang[0], f->ang[1], f->ang[2]);
            }
            else {
                float p[3];
                kq_actor_getpos(actor, &p[0], &p[1], &p[2]);
                // These receive the computed angles and are dropped. The current angles stay as
                // they were, and the following modes resume from them when the actor leaves the
                // box.
                int ax = 0, ay = 0;
                kq_base_setcameratarget(c->level, f->pos[0], f->pos[1], f->pos[2], p[0], p[1] + c->height, p[2], &ax,
                                        &ay, 0);
            }
            return true;
        }
    }
    return false;
}

// The shock comes in through kq_camera_smoothpos(), so the following modes must not add it
// themselves.
void placesmoothed(kq_tcamera *c, const float old[3], const float target[3])
{
    float p[3];
    kq_camera_smoothpos(old, target, p);
    kq_base_setcamerapos(c->level, p[0], p[1], p[2]);
}

// Looks from the actor's position, at head height when it has an automat. Pitch comes from the
// head and yaw from the body.
void followfirst(kq_tcamera *c, const float old[3])
{
    kq_tactor *actor = c->parentactor;
    float p[3];
    int head[3], ang[3];
    kq_actor_getpos(actor, &p[0], &p[1], &p[2]);
    kq_tautomat *automat = kq_actor_getptrautomat(actor);
    if (automat != nullptr)
        p[1] += kq_automat_getheadstandardheight(automat);
    kq_actor_getheadang(actor, &head[0], &head[1], &head[2]);
    kq_actor_getang(actor, &ang[0], &ang[1], &ang[2]);
    // Pitch and yaw are reduced to one turn before smoothing; roll is passed on as it is.
    const int target[3] = {head[0] & kq_camera_angmask, ang[1] & kq_camera_angmask, ang[2]};
    kq_camera_smoothang(target);
    placesmoothed(c, old, p);
    kq_base_setcameraang(c->level, c->currentang[0], c->currentang[1], c->currentang[2]);
}

void followthird(kq_tcamera *c, const float old[3])
{
    kq_tactor *actor = c->parentactor;
    float a[3];
    int head[3], ang[3];
    kq_actor_getpos(actor, &a[0], &a[1], &a[2]);
    kq_actor_getheadang(actor, &head[0], &head[1], &head[2]);
    kq_actor_getang(actor, &ang[0], &ang[1], &ang[2]);
    // The offset is added after the mask, so a target may lie outside one turn;
    // kq_camera_smoothang() prepares the pair before mixing them.
    const int target[3] = {(head[0] & kq_camera_angmask) + c->offsetang[0],
                           (ang[1] & kq_camera_angmask) + c->offsetang[1], 0};
    kq_camera_smoothang(target);
    float p[3] = {a[0], a[1], a[2]};
    // Places the level camera behind the actor from the smoothed angles and hands the resulting
    // position back through p.
    kq_base_setcamerafollow(c->level, &p[0], &p[1], &p[2], c->currentang[0], c->currentang[1], c->currentang[2],
                            c->height, c->distance);
    // Swept from the point looked at, then kept out of the world.
    const float eye[3] = {a[0], a[1] + c->height, a[2]};
    float n[3];
    // Sweeps from the point looked at toward the wanted position, so a wall between the two is
    // found and p can be drawn in front of it.
    const int swept = kq_base_testcol3dcylinder(c->level, 1, eye[0], eye[1], eye[2], c->colcylinder, &p[0], &p[1],
                                                &p[2], &n[0], &n[1], &n[2], -1);
    // The sphere test takes the swept position as its start and works on a copy of it.
    float o[3] = {p[0], p[1], p[2]};
    const int placed =
        kq_base_testcol3dsphere(c->level, 1, p[0], p[1], p[2], c->colsphere, &o[0], &o[1], &o[2], &n[0], &n[1], &n[2], -1);
    // Once the position has been corrected, the old angles would miss the point looked at. The
    // camera is aimed anew, and the new pitch and yaw become the base for the next frame's
    // smoothing.
    if (swept != 0 || placed != 0)
        kq_base_setcameratarget(c->level, o[0], o[1], o[2], eye[0], eye[1], eye[2], &c->currentang[0],
                                &c->currentang[1], c->currentang[2]);
    float q[3];
    // Reads back whichever position was set last, by the follow call or by the correction, and
    // smooths that.
    kq_base_getcamerapos(c->level, &q[0], &q[1], &q[2]);
    placesmoothed(c, old, q);
}

// The angles come straight from the offsets, so the view does not turn with the actor. Position is
// smoothed, while the current angles are neither read nor changed.
void followiso(kq_tcamera *c, const float old[3])
{
    float p[3];
    kq_actor_getpos(c->parentactor, &p[0], &p[1], &p[2]);
    kq_base_setcamerafollow(c->level, &p[0], &p[1], &p[2], c->offsetang[0], c->offsetang[1], c->offsetang[2],
                            c->height, c->distance);
    kq_base_getcamerapos(c->level, &p[0], &p[1], &p[2]);
    placesmoothed(c, old, p);
}

} // namespace

// ---- lifecycle ----

void kq_camera_install(kq_tbase *level)
{
    if (level == nullptr)
        return;
    // There is one camera at a time; installing again, even for the same level, discards the
    // previous one with its settings and parent.
    if (ptr_tcamera != nullptr)
        kq_camera_uninstall();
    // Cleared memory means no parent actor, no running shock and zero angles, so
    // kq_camera_manage() does nothing until a parent is set.
    auto *c = static_cast<kq_tcamera *>(kq_mem_clearallocdebug(sizeof(kq_tcamera), kq_camera_source, __LINE__));
    if (c == nullptr)
        return;
    c->level = level;
    c->enabled = 1;
    readsettings(c, kq_base_getfield(level));
    c->shockattenuation = kq_camera_shockattenuation;
    c->shockcorrection = kq_camera_shockcorrection;
    c->message = kq_xarray_newfreelistdebug(sizeof(kq_tcameramessage), kq_camera_source, __LINE__);
    c->fixed = kq_xarray_newarraydebug(sizeof(kq_tcamerafixed), kq_camera_source, __LINE__);
    ptr_tcamera = c;
    const int n = kq_base_getnbactor(level);
    // If the array could not be made, the camera still works, merely without fixed views.
    for (int i = 0; c->fixed != nullptr && i < n; i++) {
        kq_tactor *actor = kq_base_getindexedactor(level, i);
        if (actor != nullptr && isfixedcamera(actor))
            addfixedcamera(c, actor);
    }
}

void kq_camera_uninstall()
{
    kq_tcamera *c = ptr_tcamera;
    if (c == nullptr)
        return;
    // The parts are released while the camera still holds their pointers, and the global is
    // cleared before the camera itself is freed.
    freefixed(c);
    kq_xarray_freedebug(c->message, kq_camera_source, __LINE__);
    ptr_tcamera = nullptr;
    kq_mem_deallocdebug(c, kq_camera_source, __LINE__);
}

// To be called when a level goes away, as the camera keeps a bare pointer to it. A camera that
// belongs to another level is left alone.
void kq_camera_forgetlevel(kq_tbase *level)
{
    if (ptr_tcamera != nullptr && level != nullptr && ptr_tcamera->level == level)
        kq_camera_uninstall();
}

void kq_camera_forgeteventbox(kq_teventbox *box)
{
    kq_tcamera *c = ptr_tcamera;
    if (c == nullptr || box == nullptr)
        return;
    // Both loops run backward, so deleting a cell does not shift the ones still to be visited.
    for (int i = kq_xarray_getnbcell(c->fixed) - 1; i >= 0; i--) {
        kq_tcamerafixed *f = fixedcell(c, i);
        for (int b = kq_xarray_getnbcell(f->boxes) - 1; b >= 0; b--)
            if (*static_cast<kq_teventbox **>(kq_xarray_getcell(f->boxes, b, 0)) == box)
                kq_xarray_deletecelldebug(f->boxes, b, kq_camera_source, __LINE__);
        // A fixed camera needs a box, as at install.
        if (kq_xarray_getnbcell(f->boxes) == 0) {
            // The box array must go before its cell, which holds the pointer to it.
            kq_xarray_freedebug(f->boxes, kq_camera_source, __LINE__);
            kq_xarray_deletecelldebug(c->fixed, i, kq_camera_source, __LINE__);
        }
    }
}

// Drops the references to an actor that is about to disappear. If it was the parent, the view
// stays still until another one is set.
void kq_camera_forgetactor(kq_tactor *actor)
{
    if (ptr_tcamera == nullptr || actor == nullptr)
        return;
    if (ptr_tcamera->parentactor == actor)
        ptr_tcamera->parentactor = nullptr;
    kq_camera_forgetmessageactor(actor);
}

void kq_camera_manage()
{
    kq_tcamera *c = ptr_tcamera;
    if (c == nullptr || c->enabled == 0 || c->parentactor == nullptr)
        return;
    kq_eng3d_setfov(c->fov);
    // Advances the shock before a view is chosen, so fixed and following cameras both use this
    // frame's offset. It stands still while the camera is disabled or has no parent.
    shockrun(c, kq_driver_gettimer());
    // A fixed view ends the frame here: neither following nor camera messages run.
    if (fixedview(c))
        return;
    float old[3];
    // Taken before the mode runs, because the follow calls overwrite the level camera and the
    // smoothing needs the earlier position. After a fixed view this is the fixed position, so the
    // camera glides from there.
    kq_base_getcamerapos(c->level, &old[0], &old[1], &old[2]);
    switch (c->mode) {
    case kq_camera_modefirst:
        followfirst(c, old);
        break;
    case kq_camera_modethird:
        followthird(c, old);
        break;
    case kq_camera_modeiso:
        followiso(c, old);
        break;
    // kq_camera_setmode() stores its argument unchecked; an unknown mode leaves the camera where
    // it is.
    default:
        break;
    }
    // Comes after the mode, so a message has the last word on the view, and it receives the same
    // earlier position to smooth from.
    if (c->currentmessage != nullptr)
        kq_camera_managemessage(old);
}

// ---- smoothing ----

void kq_camera_smoothpos(const float old[3], const float target[3], float out[3])
{
    const kq_tcamera *c = ptr_tcamera;
    // A weight out of 256, applied per call and not scaled by the frame time. With 64, old 100,
    // target 200 and no shock, the result is 75 plus 50, that is 125.
    const float p = c->inertiapos;
    for (int k = 0; k < 3; k++)
        out[k] = (256.0f - p) * old[k] * (1.0f / 256.0f) + p * (target[k] + c->shockoffset[k]) * (1.0f / 256.0f);
}

// Mixes like the position but keeps its result in the camera, so successive calls approach the
// target. With 192, going from 0 to 100 gives 75, then 93.75, stored as 93 because the cast drops
// the fraction.
void kq_camera_smoothang(const int target[3])
{
    kq_tcamera *c = ptr_tcamera;
    const float a = c->inertiaang;
    for (int k = 0; k < 3; k++) {
        int goal = target[k];
        int current = c->currentang[k];
        // Prepares both copies as a pair before they are mixed; without it a turn across the end
        // of the range, say from 8100 to 50, would be averaged the long way round.
        kq_math_prepinterpolang(&goal, &current);
        const float v = (256.0f - a) * static_cast<float>(current) * (1.0f / 256.0f) +
                        a * static_cast<float>(goal) * (1.0f / 256.0f);
        // A NaN inertia leaves the angle where it was rather than casting garbage.
        c->currentang[k] = std::isfinite(v) ? static_cast<int>(v) : current;
    }
}

// ---- properties ----

void kq_camera_enable()
{
    if (ptr_tcamera != nullptr)
        ptr_tcamera->enabled = 1;
}

void kq_camera_disable()
{
    if (ptr_tcamera != nullptr)
        ptr_tcamera->enabled = 0;
}

int kq_camera_isenabled()
{
    return ptr_tcamera != nullptr ? ptr_tcamera->enabled : 0;
}

int kq_camera_getmode()
{
    return ptr_tcamera != nullptr ? ptr_tcamera->mode : 0;
}

void kq_camera_setmode(int mode)
{
    if (ptr_tcamera != nullptr)
        ptr_tcamera->mode = mode;
}

kq_tactor *kq_camera_getparentactor()
{
    return ptr_tcamera != nullptr ? ptr_tcamera->parentactor : nullptr;
}

// Keeps a bare pointer without owning the actor, so kq_camera_forgetactor() has to be called
// before the actor is freed. Null suspends the camera.
void kq_camera_setparentactor(kq_tactor *actor)
{
    if (ptr_tcamera != nullptr)
        ptr_tcamera->parentactor = actor;
}

// Generates the plain getters, which return 0 when no camera is installed. A caller cannot tell
// that from a real zero.
#define KQ_CAMERA_FLOAT(name, field)                                                                                   \
    float kq_camera_get##name()                                                                                        \
    {                                                                                                                  \
        return ptr_tcamera != nullptr ? ptr_tcamera->field : 0.0f;                                                     \
    }
KQ_CAMERA_FLOAT(height, height)
KQ_CAMERA_FLOAT(distance, distance)
KQ_CAMERA_FLOAT(colcylinder, colcylinder)
KQ_CAMERA_FLOAT(colsphere, colsphere)
KQ_CAMERA_FLOAT(inertiapos, inertiapos)
KQ_CAMERA_FLOAT(inertiaang, inertiaang)
#undef KQ_CAMERA_FLOAT

void kq_camera_setheight(float height)
{
    if (ptr_tcamera != nullptr)
        ptr_tcamera->height = height;
}

void kq_camera_setdistance(float distance)
{
    if (ptr_tcamera != nullptr)
        ptr_tcamera->distance = distance;
}

void kq_camera_setcolcylinder(float radius)
{
    if (ptr_tcamera != nullptr)
        ptr_tcamera->colcylinder = radius;
}

void kq_camera_setcolsphere(float radius)
{
    if (ptr_tcamera != nullptr)
        ptr_tcamera->colsphere = radius;
}

// The comparisons leave a NaN as it came.
void kq_camera_setinertiapos(float value)
{
    // At 0 the position does not move at all; at 256 it reaches the target in a single frame.
    if (ptr_tcamera != nullptr)
        ptr_tcamera->inertiapos = value < 0.0f ? 0.0f : value > 256.0f ? 256.0f : value;
}

void kq_camera_setinertiaang(float value)
{
    if (ptr_tcamera != nullptr)
        ptr_tcamera->inertiaang = value < 0.0f ? 0.0f : value > 256.0f ? 256.0f : value;
}

int kq_camera_getfov()
{
    return ptr_tcamera != nullptr ? ptr_tcamera->fov : 0;
}

void kq_camera_setfov(int fov)
{
    // The same range that the level sheet allows for camera_fov, so code cannot go beyond what the
    // sheet permits.
    if (ptr_tcamera != nullptr)
        ptr_tcamera->fov = clamp(fov, 512, 3000);
}

// Null pointers are allowed, and those given receive 0 when there is no camera.
void kq_camera_getcurrentang(int *angx, int *angy, int *angz)
{
    const kq_tcamera *c = ptr_tcamera;
    put(angx, c != nullptr ? c->currentang[0] : 0);
    put(angy, c != nullptr ? c->currentang[1] : 0);
    put(angz, c != nullptr ? c->currentang[2] : 0);
}

// Sets the base from which the next smoothing starts. In the first-person and third-person modes
// the view then moves on toward the actor's angles.
void kq_camera_setcurrentang(int angx, int angy, int angz)
{
    if (ptr_tcamera == nullptr)
        return;
    ptr_tcamera->currentang[0] = angx;
    ptr_tcamera->currentang[1] = angy;
    ptr_tcamera->currentang[2] = angz;
}

void kq_camera_getoffsetang(int *angx, int *angy, int *angz)
{
    const kq_tcamera *c = ptr_tcamera;
    put(angx, c != nullptr ? c->offsetang[0] : 0);
    put(angy, c != nullptr ? c->offsetang[1] : 0);
    put(angz, c != nullptr ? c->offsetang[2] : 0);
}

// Stores the values as given; the limits of -4096 to 4096 apply to the level sheet alone.
void kq_camera_setoffsetang(int angx, int angy, int angz)
{
    if (ptr_tcamera == nullptr)
        return;
    ptr_tcamera->offsetang[0] = angx;
    ptr_tcamera->offsetang[1] = angy;
    ptr_tcamera->offsetang[2] = angz;
}

void kq_camera_shock(int power, float attenuation, float correction)
{
    kq_tcamera *c = ptr_tcamera;
    // Each step divides by the correction: 0, a negative or a NaN one
    // would throw the camera to infinity.
    if (c == nullptr || !(correction > 0.0f))
        return;
    c->shockactive = 1;
    // Draws a separate push per axis between -power and power. The offset is not reset, so a shock
    // during another one builds on the swing already under way.
    for (int k = 0; k < 3; k++)
        c->shockimpulse[k] = static_cast<float>(kq_sys_getsegmentrandom(-power, power));
    c->shockattenuation = attenuation;
    c->shockcorrection = correction;
}
