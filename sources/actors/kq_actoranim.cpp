// Actors: clip clocks, perception, angle and distance measures, and the
// vectors turned by an actor's angles.
#include "kq_actor.h"

#include <cmath>
#include <cstdint>

#include "kq_base.h"
#include "kq_math.h"
#include "kq_model.h"
#include "kq_scn3d.h"
#include "kq_skin.h"
#include "kq_sys.h"

namespace {

// Ray tests of perception see the world, solid boxes and the game's
// callback, but no actors.
constexpr int kq_actor_rayflags = 1;

// Height of the cylinder centre above the feet: 0 for a centred cylinder.
float centreoffset(const kq_tactor *actor)
{
    // Heights grow toward negative y, so the centre is the feet's y minus this offset: with a
    // height of 180 and feet at y 0, centrey gives -90. The model's flag decides whether pos is
    // already the centre.
    return kq_model_getflagmirrorcolcylinder(actor->model) != 0 ? 0.0f : actor->colcylinderheight / 2.0f;
}

float centrey(const kq_tactor *actor)
{
    return actor->pos[1] - centreoffset(actor);
}

// Lets callers of the angle measures pass null for an output they do not want.
void put(int *out, int value)
{
    if (out != nullptr)
        *out = value;
}

// The angle toward (dx, dz) with vertical dy from the actor's cylinder
// centre; writes the four outputs, the actor's x and y angles reduced.
int angdelta(kq_tactor *actor, float dx, float dy, float dz, int *angx, int *deltaangx, int *angy, int *deltaangy)
{
    // Negated because up is negative y: a point 100 ahead and 100 above (dy -100) gives a pitch of
    // +1024, an eighth of the 8192-unit turn.
    int pitch = -kq_math_getargument(std::sqrt(dx * dx + dz * dz), dy);
    put(angx, pitch);
    // Brings both angles to values whose difference is the shorter turn. It rewrites them in
    // place, so the goal angle is handed out first, unreduced, and the actor's own angle is
    // changed.
    kq_math_prepinterpolang(&pitch, &actor->ang[0]);
    put(deltaangx, pitch - actor->ang[0]);
    // The quarter turn of 2048 matches kq_actor_getvector3d, where yaw 0 faces -z: a point toward
    // +x has argument 0 and so yaw 2048.
    int yaw = kq_math_getargument(dx, dz) + 2048;
    put(angy, yaw);
    kq_math_prepinterpolang(&yaw, &actor->ang[1]);
    const int delta = yaw - actor->ang[1];
    put(deltaangy, delta);
    return delta;
}

// The bearing toward the target within anglemax of the actor's yaw.
bool incone(const kq_tactor *actor, const kq_tactor *target, int anglemax)
{
    // Only the ground plane counts here; pitch plays no part.
    int bearing = kq_math_getargument(target->pos[0] - actor->pos[0], target->pos[2] - actor->pos[2]) + 2048;
    // A copy, since the reduction writes through its pointers and a perception test must leave the
    // actor's angle alone.
    int yaw = actor->ang[1];
    kq_math_prepinterpolang(&bearing, &yaw);
    const int off = bearing - yaw;
    // anglemax is a half width and is itself excluded: 1024 accepts up to 1023 units to either
    // side.
    return (off < 0 ? -off : off) < anglemax;
}

bool inview(const kq_tactor *actor, const kq_tactor *target, float headheight, float targetheadheight,
            float collisionradius, int collisionid)
{
    // The sweep takes its end point by address, so locals keep the target's position out of its
    // reach. Both head heights are plain y offsets: negative values raise the eye and the aimed
    // point above pos.
    float ex = target->pos[0];
    float ey = target->pos[1] + targetheadheight;
    float ez = target->pos[2];
    float nx, ny, nz;
    return kq_base_testcol3dcylinder(kq_base_getinstalledbase(), collisionid, actor->pos[0],
                                     actor->pos[1] + headheight, actor->pos[2], collisionradius, &ex, &ey, &ez, &nx,
                                     &ny, &nz, kq_actor_rayflags) == 0;
}

} // namespace

// ---- clips ----

int kq_actor_resetanimcount(kq_tactor *actor)
{
    if (actor == nullptr)
        return 0;
    // currentanim is the clip asked for, playedanim the one running. The switch is immediate: both
    // clocks take the new clip's start and factor 1.0 drops the blend.
    actor->playedanim = actor->currentanim;
    actor->animcount = kq_skin_initanim(kq_model_getskin(actor->model), actor->playedanim);
    actor->lastcount = actor->animcount;
    actor->blendanimfactor = 1.0f;
    return actor->animcount;
}

int kq_actor_randomanimcount(kq_tactor *actor)
{
    if (actor == nullptr)
        return 0;
    kq_tskin *skin = kq_model_getskin(actor->model);
    kq_tscn3d *scene = kq_skin_getscn3d(skin, 0);
    const int played = actor->playedanim;
    // This early exit leaves the blend as it was, unlike the zero speed case below, which keeps
    // the clock but still ends the blend.
    if (scene == nullptr || played < 0 || played >= kq_skin_getnbanim(skin))
        return actor->animcount;
    const kq_tskinanim &clip = skin->anim[played];
    const int64_t frame = int64_t{clip.start} + kq_sys_getsegmentrandom(0, clip.size > 0 ? clip.size - 1 : 0);
    // The morph speed serves only when the quaternion speed is 0.
    const uint32_t speed = scene->quaternspeed != 0 ? scene->quaternspeed : scene->morphspeed;
    if (speed != 0) {
        // Converts a frame to clock units, in 64 bits because the product can exceed 32. Frame 15
        // at speed 32768 gives 15 * 65536 / 32768 = 30.
        actor->animcount = static_cast<int32_t>(frame * 65536 / int64_t{speed});
        actor->lastcount = actor->animcount;
    }
    actor->blendanimfactor = 1.0f;
    return actor->animcount;
}

// ---- perception ----

int kq_actor_checkactorvisible(kq_tactor *actor, kq_tactor *target, float distancemin, float distancemax,
                               int anglemax, float headheight, float targetheadheight, float collisionradius,
                               int collisionid, int flag)
{
    if (actor == nullptr || target == nullptr || actor == target)
        return 0;
    const float dx = actor->pos[0] - target->pos[0];
    // Height differences weigh four times, so actors on other floors drop out of range sooner: 300
    // units of height alone count as 1200 and fail a distancemax of 1000. Distances stay squared
    // to spare the root.
    const float dy = 4.0f * (actor->pos[1] - target->pos[1]);
    const float dz = actor->pos[2] - target->pos[2];
    const float s = dx * dx + dy * dy + dz * dz;
    // Comes before the flag tests, so a target this close is perceived even from behind, behind a
    // wall or with flag 0.
    if (distancemin * distancemin > s)
        return 1;
    if (s > distancemax * distancemax)
        return 0;
    const bool cone = (flag & kq_actor_checkactorvisible_cone) != 0;
    const bool ray = (flag & kq_actor_checkactorvisible_ray) != 0;
    if (!cone && !ray)
        return 0;
    // With both flags set both tests must pass; the cheap angle test spares the ray for targets
    // outside the cone.
    if (cone && !incone(actor, target, anglemax))
        return 0;
    if (ray && !inview(actor, target, headheight, targetheadheight, collisionradius, collisionid))
        return 0;
    return 1;
}

// ---- measures ----

float kq_actor_getactordistance3d(kq_tactor *self, kq_tactor *other)
{
    // A null actor reads as distance 0, the same as two centres that coincide.
    if (self == nullptr || other == nullptr)
        return 0.0f;
    const float dx = other->pos[0] - self->pos[0];
    const float dy = centrey(other) - centrey(self);
    const float dz = other->pos[2] - self->pos[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

float kq_actor_getactordistance2d(kq_tactor *self, kq_tactor *other)
{
    if (self == nullptr || other == nullptr)
        return 0.0f;
    const float dx = other->pos[0] - self->pos[0];
    // Centres 3 apart in x and 1 in height measure sqrt(9 + 16) = 5.
    const float dy = 4.0f * (centrey(other) - centrey(self));
    const float dz = other->pos[2] - self->pos[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

int kq_actor_getangdelta(kq_tactor *actor, float posx, float posy, float posz, int *angx, int *deltaangx, int *angy,
                         int *deltaangy)
{
    if (actor == nullptr)
        return 0;
    // The vertical term is posy minus the cylinder centre's y, so a point level with the feet of
    // an uncentred cylinder lies below the centre and gives a negative pitch.
    return angdelta(actor, posx - actor->pos[0], centreoffset(actor) + (posy - actor->pos[1]), posz - actor->pos[2],
                    angx, deltaangx, angy, deltaangy);
}

int kq_actor_getactorangdelta(kq_tactor *actor, kq_tactor *target, int *angx, int *deltaangx, int *angy,
                              int *deltaangy)
{
    if (actor == nullptr || target == nullptr)
        return 0;
    // Equals centrey(target) - centrey(actor); for two uncentred cylinders of equal height the
    // offsets cancel.
    const float dy = target->pos[1] - actor->pos[1] + centreoffset(actor) - centreoffset(target);
    return angdelta(actor, target->pos[0] - actor->pos[0], dy, target->pos[2] - actor->pos[2], angx, deltaangx,
                    angy, deltaangy);
}

// The angles move on each call, so a turn is made by calling this until it returns 1. Null answers
// 1 so that such a wait ends.
int kq_actor_interpolang(kq_tactor *actor, int angx, int angy, int angz, int speedrot)
{
    if (actor == nullptr)
        return 1;
    const int goal[3] = {angx, angy, angz};
    bool reached[3];
    for (int i = 0; i < 3; i++) {
        int g = goal[i];
        // Makes the step take the short way round: from 8100 to 100 is 192 units forward, not 8000
        // back.
        kq_math_prepinterpolang(&g, &actor->ang[i]);
        const int a = g >= actor->ang[i] ? actor->ang[i] + speedrot : actor->ang[i] - speedrot;
        actor->ang[i] = a;
        // What is left is measured after the step, on copies so the stored angle is not shifted
        // again. At speed 100 from 0, a goal of 150 leaves 50 and is reached, as is an overshot
        // goal of 30; a goal of 250 leaves 150 and the axis stays at 100.
        int left = a;
        int target = g;
        kq_math_prepinterpolang(&left, &target);
        const int d = left - target;
        reached[i] = speedrot >= (d < 0 ? -d : d);
    }
    // Each axis lands on its own, without waiting for the others, and takes the caller's value
    // unreduced.
    for (int i = 0; i < 3; i++)
        if (reached[i])
            actor->ang[i] = goal[i];
    return reached[0] && reached[1] && reached[2] ? 1 : 0;
}

// ---- vectors and placing ----

void kq_actor_getvector3d(kq_tactor *actor, float *x, float *y, float *z)
{
    if (actor == nullptr)
        return;
    // With all angles 0 the result is (0, 0, -1); a positive pitch tips it up, toward negative y.
    // Roll has no effect.
    const int ax = actor->ang[0];
    const int ay = actor->ang[1];
    *x = -kq_math_getfsin(-ay) * kq_math_getfcos(-ax);
    *y = kq_math_getfsin(-ax);
    *z = -kq_math_getfcos(-ay) * kq_math_getfcos(-ax);
}

void kq_actor_transformvector2d(kq_tactor *actor, float *x, float *z)
{
    if (actor == nullptr)
        return;
    const int ay = actor->ang[1];
    // Both inputs are read first because the outputs overwrite them. The actor's own +z is
    // forward: (0, 1) becomes (0, -1) at yaw 0 and (1, 0) at yaw 2048.
    const float vx = *x;
    const float vz = *z;
    *x = -(kq_math_getfsin(2048 - ay) * vx + kq_math_getfsin(-ay) * vz);
    *z = -(kq_math_getfcos(2048 - ay) * vx + kq_math_getfcos(-ay) * vz);
}

void kq_actor_transformvector3d(kq_tactor *actor, float *x, float *y, float *z)
{
    if (actor == nullptr)
        return;
    const float sx = kq_math_getfsin(actor->ang[0]), cx = kq_math_getfcos(actor->ang[0]);
    const float sy = kq_math_getfsin(actor->ang[1]), cy = kq_math_getfcos(actor->ang[1]);
    const float sz = kq_math_getfsin(actor->ang[2]), cz = kq_math_getfcos(actor->ang[2]);
    // Copied for the same reason as in the 2d form, whose result this matches when pitch and roll
    // are 0, with y unchanged. With roll 0, (0, 0, 1) gives the vector of kq_actor_getvector3d.
    const float vx = *x, vy = *y, vz = *z;
    *x = -(cy * cz * vx - (sx * sy * cz + cx * sz) * vy + (sx * sz - cx * sy * cz) * vz);
    *y = -(-cy * sz * vx - (cx * cz - sx * sy * sz) * vy + (sx * cz + cx * sy * sz) * vz);
    *z = -(sy * vx + sx * cy * vy + cx * cy * vz);
}

void kq_actor_setcamerafollow(kq_tactor *actor, float posx, float posy, float posz, int angx, int angy, int angz,
                              float height, float distance)
{
    if (actor == nullptr)
        return;
    actor->ang[0] = angx;
    actor->ang[1] = angy;
    actor->ang[2] = angz;
    // The pitch's cosine shortens the ground offset while its sine moves y, so the offset keeps
    // the length distance before height is added. At angles 0 the actor stands at z - distance.
    actor->pos[0] = posx - kq_math_getfcos(angx) * kq_math_getfsin(angy) * distance;
    actor->pos[1] = posy + height + kq_math_getfsin(angx) * distance;
    actor->pos[2] = posz - kq_math_getfcos(angx) * kq_math_getfcos(angy) * distance;
}

void kq_actor_setcameratarget(kq_tactor *actor, float srcposx, float srcposy, float srcposz, float dstposx,
                              float dstposy, float dstposz, int angz)
{
    if (actor == nullptr)
        return;
    // Only pos and ang are written, here and in kq_actor_setcamerafollow; colpos keeps its old
    // value, so a later swept test would start from there unless kq_actor_resetpos is called.
    actor->pos[0] = srcposx;
    actor->pos[1] = srcposy;
    actor->pos[2] = srcposz;
    kq_math_vectortoangle(srcposx, srcposy, srcposz, dstposx, dstposy, dstposz, &actor->ang[0], &actor->ang[1]);
    // Two points fix only pitch and yaw, so the roll comes from the caller.
    actor->ang[2] = angz;
}
