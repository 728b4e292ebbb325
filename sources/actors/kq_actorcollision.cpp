// Actors: walking and swept collision against the installed level, and the
// push-out and hit tests between actors.
#include "kq_actor.h"

#include <cmath>
#include <cstdint>

#include "kq_base.h"
#include "kq_eventbox.h"
#include "kq_fastcol3d.h"
#include "kq_math.h"
#include "kq_model.h"
#include "kq_world3d.h"

namespace {

// Every kind of obstacle.
constexpr int kq_actor_colflags = -1;
// How far the floor probe reaches up and down: 2^23 - 1.
constexpr float kq_actor_probe = 8388607.0f;

// Positions and normals as three floats in world axes. The floor probe below goes towards greater
// y and the default floor normal is (0, -1, 0), so y grows downwards here.
struct vec {
    float x, y, z;
};

// The end is passed by address and doubles as input and output: it goes in as the wanted place,
// and callers read the place reached from it after a non-zero result.
int sweep(kq_tbase *level, int mask, vec start, float radius, vec *end, vec *normal)
{
    return kq_base_testcol3dcylinder(level, mask, start.x, start.y, start.z, radius, &end->x, &end->y, &end->z,
                                     &normal->x, &normal->y, &normal->z, kq_actor_colflags);
}

// Unlike sweep there is no path: the centre serves as both input and output, so a push-out lands
// in the caller's vec.
int sphere(kq_tbase *level, int mask, vec *centre, float radius, vec *normal)
{
    return kq_base_testcol3dsphere(level, mask, centre->x, centre->y, centre->z, radius, &centre->x, &centre->y,
                                   &centre->z, &normal->x, &normal->y, &normal->z, kq_actor_colflags);
}

// A sweep from start to e at height y, e set back by the radius along the
// wall's normal on a hit, then the sphere pushed out at the end.
int sweepandpush(kq_tbase *level, int mask, vec start, float r, float y, float s, vec *e, vec *n)
{
    // Only y is set, so x and z come in as the caller left them. That lets two calls in a row
    // build on each other.
    e->y = y;
    int result = sweep(level, mask, start, r, e, n);
    if (result != 0) {
        e->x += r * n->x;
        e->z += r * n->z;
        // The hit may have changed y. It is put back so that the sphere test runs at the height
        // asked for.
        e->y = y;
    }
    // The sphere test runs even when the sweep met nothing, since an actor may already stand
    // within a wall. Either hit makes the result non-zero.
    result |= sphere(level, mask, e, s, n);
    return result;
}

// Floor under (x, z) from the sweep height: colpos y and colnorm.
void probefloor(kq_tbase *level, kq_tactor *actor, int mask, float x, float z, float h, float r)
{
    // With pos y 100 and h -50 the sweep starts at 50 and goes down to 8388657.
    const float top = actor->pos[1] + h;
    vec end = {x, top + kq_actor_probe, z};
    vec n = {0.0f, 0.0f, 0.0f};
    int hit = sweep(level, mask, {x, top, z}, r, &end, &n);
    // With nothing below, a second sweep comes down from far above and stops h on the other side
    // of pos y, at 150 in the same example. It finds a floor that the start height was already
    // under.
    if (hit == 0) {
        end = {x, actor->pos[1] - h, z};
        hit = sweep(level, mask, {x, top - kq_actor_probe, z}, r, &end, &n);
    }
    if (hit != 0) {
        actor->colpos[1] = end.y + r;
        actor->colnorm[0] = n.x;
        actor->colnorm[1] = n.y;
        actor->colnorm[2] = n.z;
    } else {
        // No floor either way gives level 0 and a normal pointing straight up, so colnorm never
        // keeps a stale slope.
        actor->colpos[1] = 0.0f;
        actor->colnorm[0] = 0.0f;
        actor->colnorm[1] = -1.0f;
        actor->colnorm[2] = 0.0f;
    }
}

// Consumes the forced-collision bit: 1 when it was set.
int takeforced(kq_tactor *actor)
{
    if ((actor->flags & kq_actor_flagforcecollision) == 0)
        return 0;
    actor->flags &= ~kq_actor_flagforcecollision;
    return 1;
}

void setcollided(kq_tactor *actor, bool hit)
{
    if (hit)
        actor->flags |= kq_actor_flagcollided;
    else
        actor->flags &= ~kq_actor_flagcollided;
}

bool centred(const kq_tactor *actor)
{
    return kq_model_getflagmirrorcolcylinder(actor->model) != 0;
}

// The ids work as bit masks: 6 and 3 share bit 2 and may collide, 4 and 3 share none. An id of 0
// matches nobody.
bool shares(const kq_tactor *a, const kq_tactor *b)
{
    return (static_cast<uint32_t>(a->colcylinderid) & static_cast<uint32_t>(b->colcylinderid)) != 0;
}

void push(kq_tactor *actor, float dx, float dz, float by)
{
    actor->pos[0] += dx * by;
    actor->pos[2] += dz * by;
}

} // namespace

int kq_actor_testcol2d(kq_tactor *actor, int id, float height, float cylinderradius, float sphereradius)
{
    if (actor == nullptr)
        return 0;
    int result = takeforced(actor);
    // The last resolved place is the start of the sweep, so it has to be saved before the loop
    // below overwrites colpos.
    const vec o = {actor->colpos[0], actor->colpos[1], actor->colpos[2]};
    for (int i = 0; i < 3; i++)
        actor->colpos[i] = actor->pos[i];
    if ((actor->flags & kq_actor_flagnocollision3d) != 0)
        return 0;
    // The comparison is exact and includes y. colpos y holds the floor height left by the previous
    // call, so an actor off its floor counts as moved even with x and z unchanged.
    const bool moved = o.x != actor->pos[0] || o.y != actor->pos[1] || o.z != actor->pos[2];
    kq_tbase *level = kq_base_getinstalledbase();
    const int ownid = actor->colcylinderid;
    // While the id is 0 the actor shares no bit with anyone. It is restored at the end, so a
    // return added in between must restore it too.
    actor->colcylinderid = 0;
    const float h = height;
    const float r = cylinderradius;
    const float s = sphereradius;
    vec e = {actor->pos[0], actor->pos[1] + h, actor->pos[2]};
    vec n = {0.0f, 0.0f, 0.0f};
    if ((actor->flags & kq_actor_flagnocollision2d) == 0 && moved) {
        const float body = actor->colcylinderheight;
        const vec legs = {o.x, o.y + h, o.z};
        if (s > 0.0f) {
            // The body sphere only when it reaches above the legs' sweep.
            if (body - s > s - h)
                result |= sweepandpush(level, id, {o.x, o.y - body + s * 0.5f, o.z}, r, actor->pos[1] - body + s,
                                       s, &e, &n);
            // e still carries the x and z the body sweep ended on, so the legs are swept to the
            // corrected place. With body 180, s 40 and h -50 the body is swept first, as 140 > 90;
            // with body 80 it is not, as 40 < 90.
            result |= sweepandpush(level, id, legs, r, actor->pos[1] + h, s, &e, &n);
        } else {
            result |= sweepandpush(level, id, legs, r, actor->pos[1] + h, actor->colcylinderradius, &e, &n);
        }
        if (kq_tfastcol3d *mesh = kq_world3d_getfastcol3d(level != nullptr ? level->world : nullptr))
            result |= kq_fastcol3d_test(mesh, &actor->colface, legs.x, legs.y, legs.z, &e.x, &e.y, &e.z);
    }
    // The floor is probed under the corrected x and z. Only those two go back to pos: the floor
    // height stays in colpos y and pos y is left alone.
    actor->colpos[0] = e.x;
    actor->colpos[2] = e.z;
    probefloor(level, actor, id, e.x, e.z, h, r);
    actor->pos[0] = actor->colpos[0];
    actor->pos[2] = actor->colpos[2];
    setcollided(actor, result != 0);
    actor->colcylinderid = ownid;
    return result;
}

// Sweeps from colpos to pos in all three axes and lets the test write the corrected place straight
// into pos. colpos then takes that place as the start of the next sweep, and col3dnorm keeps the
// last normal when nothing is hit.
int kq_actor_testcol3d(kq_tactor *actor, int id, float radius)
{
    if (actor == nullptr)
        return 0;
    const int forced = takeforced(actor);
    const int ownid = actor->colcylinderid;
    actor->colcylinderid = 0;
    vec n = {0.0f, 0.0f, 0.0f};
    const int hit = kq_base_testcol3dcylinder(kq_base_getinstalledbase(), id, actor->colpos[0], actor->colpos[1],
                                              actor->colpos[2], radius, &actor->pos[0], &actor->pos[1],
                                              &actor->pos[2], &n.x, &n.y, &n.z, kq_actor_colflags);
    if (hit != 0) {
        actor->col3dnorm[0] = n.x;
        actor->col3dnorm[1] = n.y;
        actor->col3dnorm[2] = n.z;
    }
    for (int i = 0; i < 3; i++)
        actor->colpos[i] = actor->pos[i];
    setcollided(actor, hit != 0 || forced != 0);
    actor->colcylinderid = ownid;
    return hit | forced;
}

int kq_actor_recalecol2dactor(kq_tactor *self, kq_tactor *other)
{
    if (self == nullptr || other == nullptr || self == other ||
        (self->flags & kq_actor_flagnocollisionactor) != 0 || !shares(self, other))
        return 0;
    const float hs = self->colcylinderheight;
    const float ho = other->colcylinderheight;
    const float dy = other->pos[1] - self->pos[1];
    // The height that counts belongs to the actor with the greater y. With hs 180, ho 100 and dy
    // 120 the two are apart, unless other is centred, when the limit is 280.
    if (dy > 0.0f ? dy > (centred(other) ? hs + ho : ho) : -dy > (centred(self) ? hs + ho : hs))
        return 0;
    float dx = other->pos[0] - self->pos[0];
    float dz = other->pos[2] - self->pos[2];
    const float d = std::sqrt(dx * dx + dz * dz);
    // Two actors on the same spot have no direction. Dividing by 0 would put NaN in both
    // positions.
    if (d != 0.0f) {
        dx /= d;
        dz /= d;
    }
    // Radii of 30 and 20 at a distance of 40 overlap by 10, which the pushes below share out.
    const float depth = other->colcylinderradius + self->colcylinderradius - d;
    if (depth <= 0.0f)
        return 0;
    const int ms = kq_model_getmass(self->model);
    const int mo = kq_model_getmass(other->model);
    // An actor that takes no part in actor collision is not moved, so self backs off by the whole
    // depth.
    if ((other->flags & kq_actor_flagnocollisionactor) != 0) {
        push(self, dx, dz, -depth);
    } else if (ms == mo) {
        push(self, dx, dz, -depth / 2.0f);
        push(other, dx, dz, depth / 2.0f);
    } else if (ms == 0) {
        push(other, dx, dz, depth);
    } else if (mo == 0) {
        push(self, dx, dz, -depth);
    } else {
        const float sum = static_cast<float>(ms + mo);
        push(self, dx, dz, -depth * static_cast<float>(ms) / sum);
        push(other, dx, dz, depth * static_cast<float>(mo) / sum);
    }
    return 1;
}

int kq_actor_testcol2dactor(kq_tactor *self, kq_tactor *other)
{
    if (self == nullptr || other == nullptr || (self->flags & kq_actor_flagnocollisionactor) != 0 ||
        !shares(self, other))
        return 0;
    const float h = other->colcylinderheight;
    const float top = centred(other) ? other->pos[1] + h : other->pos[1];
    // Measures from other's vertical axis to the whole step self made, so a fast mover cannot jump
    // across. With radii 10 and 20, a step from x -100 to 100 past an actor at 0 hits, though both
    // ends are 100 away.
    const float d = kq_math_getdistsegment(other->pos[0], top, other->pos[2], other->pos[0], other->pos[1] - h,
                                           other->pos[2], self->previouspos[0], self->previouspos[1],
                                           self->previouspos[2], self->pos[0], self->pos[1], self->pos[2]);
    return d < self->colcylinderradius + other->colcylinderradius ? 1 : 0;
}

int kq_actor_testeventbox(kq_tactor *actor, kq_teventbox *box, float radius)
{
    if (actor == nullptr || box == nullptr)
        return 0;
    return kq_eventbox_test(box, actor->previouspos[0], actor->previouspos[1], actor->previouspos[2], actor->pos[0],
                            actor->pos[1], actor->pos[2], radius);
}
