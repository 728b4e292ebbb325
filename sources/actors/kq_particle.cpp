// Particles: the emitter record, its lifecycle and accessors.
#include "kq_particle.h"

#include <cstring>

#include "kq_mem.h"
#include "kq_recordfield.h"
#include "kq_str.h"

// Creates, copies, frees and configures particle emitters, each a single flat record. emitternew
// fills in working defaults, after which callers change fields one by one through the accessors.
// Single values go through kq_recordget and kq_recordset, while small arrays go through the local
// read and write templates. Two independent flag bits, stopped and disabled, hold the run state,
// and restart also rewinds the timers. Nothing here moves or draws particles.
kq_tglobalparticle ptr_tglobalparticle;

namespace {

// Passed with the line number to the allocation calls, to name where a block was allocated or
// released.
constexpr char kq_particle_source[] = "kq_particle";

using E = kq_tparticleemitter;

// Getters of several values read a null emitter as this zeroed record.
const kq_tparticleemitter kq_particle_zero{};

// Null turns into the shared zero record, so read copies zeros instead of branching for each
// value.
const E &orzero(const E *emitter)
{
    return emitter != nullptr ? *emitter : kq_particle_zero;
}

// Copies an array field into separate outputs. The field is given as a member pointer, from which
// the element type and N are deduced. The output pointers are written unchecked, so all of them
// must be valid, even for a null emitter.
template <typename T, int N, typename... P> void read(const E *emitter, T (E::*field)[N], P *...out)
{
    // A wrong number of outputs fails to compile instead of leaving elements unread or running
    // past the array.
    static_assert(sizeof...(P) == N);
    const T *v = orzero(emitter).*field;
    // The comma fold runs left to right, so i++ pairs the first output with element 0, the second
    // with element 1 and so on.
    int i = 0;
    ((*out = v[i++]), ...);
}

// The counterpart of read: a null emitter is ignored, otherwise the arguments go into the array in
// order. Values are stored without any range check.
template <typename T, int N, typename... P> void write(E *emitter, T (E::*field)[N], P... in)
{
    static_assert(sizeof...(P) == N);
    if (emitter == nullptr)
        return;
    T *v = emitter->*field;
    int i = 0;
    ((v[i++] = in), ...);
}

} // namespace

// Returns null when the allocation fails. Fields not set below keep the zero of the cleared block,
// among them the flags, so a new emitter counts as both running and enabled.
kq_tparticleemitter *kq_particle_emitternew()
{
    auto *e = static_cast<E *>(kq_mem_clearallocdebug(sizeof(E), kq_particle_source, __LINE__));
    if (e == nullptr)
        return nullptr;
    // Of the switches, gravity, the random angle, scale and rotation, and the x and y angle locks
    // start on. Collision, random direction, random vector, the z lock and the camera lock stay 0.
    e->gravity = 1;
    e->randomang = 1;
    e->randomscale = 1;
    e->randomrotation = 1;
    e->lockangx = 1;
    e->lockangy = 1;
    e->lifecount = 600;
    e->maxspeed = 10.0f;
    e->render = 25;
    e->sizemap = 255.0f;
    e->size = 50.0f;
    // Already within the range that emittersetperiod enforces.
    e->period = 100;
    for (float &b : e->boxsize)
        b = 10.0f;
    for (int32_t &c : e->globalcolor)
        c = 255;
    // Four elements because these colours start with alpha; globalcolor above has three and no
    // alpha. Start and end are equal here, as are the two scales below, so a new emitter describes
    // no change of colour or size.
    for (int i = 0; i < 4; i++) {
        e->startcolor[i] = 255;
        e->endcolor[i] = 255;
    }
    e->startscale = 1.0f;
    e->endscale = 1.0f;
    e->gravityspeed = 0.1f;
    e->gravityfactor = -0.0001f;
    e->nbparticle = 10;
    e->distancemax = 4096.0f;
    return e;
}

// Returns a second record that the caller frees separately, or null for a null source or a failed
// allocation.
kq_tparticleemitter *kq_particle_emittercopy(kq_tparticleemitter *emitter)
{
    if (emitter == nullptr)
        return nullptr;
    auto *e = static_cast<E *>(kq_mem_clearallocdebug(sizeof(E), kq_particle_source, __LINE__));
    // A plain byte copy, so flags and timers come along: a stopped emitter gives a stopped copy.
    // Actor, model, bitmap and user pointers are copied as pointers, and both records then refer
    // to the same objects.
    if (e != nullptr)
        std::memcpy(e, emitter, sizeof(E));
    return e;
}

// Releases the record alone. The actor, model, bitmap and user pointer it holds are left to their
// owners.
void kq_particle_emitterfree(kq_tparticleemitter *emitter)
{
    if (emitter != nullptr)
        kq_mem_deallocdebug(emitter, kq_particle_source, __LINE__);
}

// Clears the stopped bit and rewinds both timers, but leaves the disabled bit, so a disabled
// emitter stays disabled after a restart.
void kq_particle_emitterrestart(kq_tparticleemitter *emitter)
{
    if (emitter == nullptr)
        return;
    emitter->flags &= ~kq_particle_emitterflagstopped;
    // Not the same as in a new record, where this timer is 0.
    emitter->periodtimer = -1;
    emitter->lifetimer = 0;
}

// Sets the bit and leaves the timers as they are. Clearing it again goes through restart, which
// rewinds them, so stop and restart do not act as a pause.
void kq_particle_emitterstop(kq_tparticleemitter *emitter)
{
    if (emitter != nullptr)
        emitter->flags |= kq_particle_emitterflagstopped;
}

// Looks at the stopped bit alone: a disabled emitter can still report 1. A null emitter reports 0.
int kq_particle_emitterisrunning(kq_tparticleemitter *emitter)
{
    return emitter != nullptr && (emitter->flags & kq_particle_emitterflagstopped) == 0 ? 1 : 0;
}

// Unlike stop and restart this leaves the timers untouched, so switching off and on again keeps
// their values. Any non-zero flag counts as on.
void kq_particle_emitterenable(kq_tparticleemitter *emitter, int flag)
{
    if (emitter == nullptr)
        return;
    if (flag != 0)
        emitter->flags &= ~kq_particle_emitterflagdisabled;
    else
        emitter->flags |= kq_particle_emitterflagdisabled;
}

// Independent of the stopped bit; callers that need both conditions must ask isrunning as well.
int kq_particle_emitterisenabled(kq_tparticleemitter *emitter)
{
    return emitter != nullptr && (emitter->flags & kq_particle_emitterflagdisabled) == 0 ? 1 : 0;
}

// Both outputs are written unconditionally, so neither pointer may be null.
void kq_particle_emittergetcoordmap(kq_tparticleemitter *emitter, float *mapx, float *mapy)
{
    *mapx = kq_recordget(emitter, &E::mapx);
    *mapy = kq_recordget(emitter, &E::mapy);
}

void kq_particle_emittersetcoordmap(kq_tparticleemitter *emitter, float mapx, float mapy)
{
    kq_recordset(emitter, &E::mapx, mapx);
    kq_recordset(emitter, &E::mapy, mapy);
}

// Needs two valid pointers, like emittergetcoordmap. Both times are 0 in a new emitter.
void kq_particle_emittergetstartcolortime(kq_tparticleemitter *emitter, int *alphatime, int *colortime)
{
    *alphatime = kq_recordget(emitter, &E::alphatime);
    *colortime = kq_recordget(emitter, &E::colortime);
}

void kq_particle_emittersetstartcolortime(kq_tparticleemitter *emitter, int alphatime, int colortime)
{
    kq_recordset(emitter, &E::alphatime, alphatime);
    kq_recordset(emitter, &E::colortime, colortime);
}

int kq_particle_emittergetlocktocamera(kq_tparticleemitter *emitter)
{
    return kq_recordget(emitter, &E::locktocamera);
}

// The switch setters from here on hand the integer over as given, without reducing it to 0 or 1.
void kq_particle_emittersetlocktocamera(kq_tparticleemitter *emitter, int value)
{
    kq_recordset(emitter, &E::locktocamera, value);
}

int kq_particle_emittergetcollision(kq_tparticleemitter *emitter)
{
    return kq_recordget(emitter, &E::collision);
}

void kq_particle_emittersetcollision(kq_tparticleemitter *emitter, int value)
{
    kq_recordset(emitter, &E::collision, value);
}

int kq_particle_emittergetgravity(kq_tparticleemitter *emitter)
{
    return kq_recordget(emitter, &E::gravity);
}

// Changes the switch alone. Gravity speed, factor and ground keep their values while it is off and
// apply unchanged when it is set again.
void kq_particle_emittersetgravity(kq_tparticleemitter *emitter, int value)
{
    kq_recordset(emitter, &E::gravity, value);
}

int kq_particle_emittergetrandomdirection(kq_tparticleemitter *emitter)
{
    return kq_recordget(emitter, &E::randomdirection);
}

void kq_particle_emittersetrandomdirection(kq_tparticleemitter *emitter, int value)
{
    kq_recordset(emitter, &E::randomdirection, value);
}

int kq_particle_emittergetrandomang(kq_tparticleemitter *emitter)
{
    return kq_recordget(emitter, &E::randomang);
}

void kq_particle_emittersetrandomang(kq_tparticleemitter *emitter, int value)
{
    kq_recordset(emitter, &E::randomang, value);
}

int kq_particle_emittergetrandomscale(kq_tparticleemitter *emitter)
{
    return kq_recordget(emitter, &E::randomscale);
}

void kq_particle_emittersetrandomscale(kq_tparticleemitter *emitter, int value)
{
    kq_recordset(emitter, &E::randomscale, value);
}

int kq_particle_emittergetrandomvector(kq_tparticleemitter *emitter)
{
    return kq_recordget(emitter, &E::randomvector);
}

void kq_particle_emittersetrandomvector(kq_tparticleemitter *emitter, int value)
{
    kq_recordset(emitter, &E::randomvector, value);
}

int kq_particle_emittergetrandomrotation(kq_tparticleemitter *emitter)
{
    return kq_recordget(emitter, &E::randomrotation);
}

void kq_particle_emittersetrandomrotation(kq_tparticleemitter *emitter, int value)
{
    kq_recordset(emitter, &E::randomrotation, value);
}

int kq_particle_emittergetlockangx(kq_tparticleemitter *emitter)
{
    return kq_recordget(emitter, &E::lockangx);
}

// The three angle locks are separate fields; a new emitter has x and y set and z clear.
void kq_particle_emittersetlockangx(kq_tparticleemitter *emitter, int value)
{
    kq_recordset(emitter, &E::lockangx, value);
}

int kq_particle_emittergetlockangy(kq_tparticleemitter *emitter)
{
    return kq_recordget(emitter, &E::lockangy);
}

void kq_particle_emittersetlockangy(kq_tparticleemitter *emitter, int value)
{
    kq_recordset(emitter, &E::lockangy, value);
}

int kq_particle_emittergetlockangz(kq_tparticleemitter *emitter)
{
    return kq_recordget(emitter, &E::lockangz);
}

void kq_particle_emittersetlockangz(kq_tparticleemitter *emitter, int value)
{
    kq_recordset(emitter, &E::lockangz, value);
}

int kq_particle_emittergetlifecount(kq_tparticleemitter *emitter)
{
    return kq_recordget(emitter, &E::lifecount);
}

// A field of its own beside life: a new emitter has a life count of 600 and a life of 0, and
// setting one does not change the other.
void kq_particle_emittersetlifecount(kq_tparticleemitter *emitter, int value)
{
    kq_recordset(emitter, &E::lifecount, value);
}

int kq_particle_emittergetrender(kq_tparticleemitter *emitter)
{
    return kq_recordget(emitter, &E::render);
}

void kq_particle_emittersetrender(kq_tparticleemitter *emitter, int value)
{
    kq_recordset(emitter, &E::render, value);
}

int kq_particle_emittergetperiod(kq_tparticleemitter *emitter)
{
    return kq_recordget(emitter, &E::period);
}

void kq_particle_emittersetperiod(kq_tparticleemitter *emitter, int value)
{
    // Raises zero and negative periods to 1: 0 and -5 both become 1, while 250 is kept. The other
    // setters here pass their values on without such a limit.
    kq_recordset(emitter, &E::period, value > 0 ? value : 1);
}

int kq_particle_emittergetlife(kq_tparticleemitter *emitter)
{
    return kq_recordget(emitter, &E::life);
}

// Does not touch lifetimer, so a change here does not restart the emitter's timing; emitterrestart
// does that.
void kq_particle_emittersetlife(kq_tparticleemitter *emitter, int value)
{
    kq_recordset(emitter, &E::life, value);
}

int kq_particle_emittergetpause(kq_tparticleemitter *emitter)
{
    return kq_recordget(emitter, &E::pause);
}

void kq_particle_emittersetpause(kq_tparticleemitter *emitter, int value)
{
    kq_recordset(emitter, &E::pause, value);
}

int kq_particle_emittergetnbparticle(kq_tparticleemitter *emitter)
{
    return kq_recordget(emitter, &E::nbparticle);
}

// Not limited here: zero or a negative count is passed on as it is.
void kq_particle_emittersetnbparticle(kq_tparticleemitter *emitter, int value)
{
    kq_recordset(emitter, &E::nbparticle, value);
}

int kq_particle_emittergetmaterial(kq_tparticleemitter *emitter)
{
    return kq_recordget(emitter, &E::material);
}

// Sets the number without updating the material name, which has its own setter. The two can
// therefore disagree unless the caller changes both.
void kq_particle_emittersetmaterial(kq_tparticleemitter *emitter, int value)
{
    kq_recordset(emitter, &E::material, value);
}

int kq_particle_emittergetuserid(kq_tparticleemitter *emitter)
{
    return kq_recordget(emitter, &E::userid);
}

// A value for the caller's own use; apart from emittercopy and these two accessors nothing here
// looks at it.
void kq_particle_emittersetuserid(kq_tparticleemitter *emitter, int value)
{
    kq_recordset(emitter, &E::userid, value);
}

float kq_particle_emittergetcameraheight(kq_tparticleemitter *emitter)
{
    return kq_recordget(emitter, &E::cameraheight);
}

void kq_particle_emittersetcameraheight(kq_tparticleemitter *emitter, float value)
{
    kq_recordset(emitter, &E::cameraheight, value);
}

float kq_particle_emittergetmaxspeed(kq_tparticleemitter *emitter)
{
    return kq_recordget(emitter, &E::maxspeed);
}

// A new emitter starts at 10.
void kq_particle_emittersetmaxspeed(kq_tparticleemitter *emitter, float value)
{
    kq_recordset(emitter, &E::maxspeed, value);
}

float kq_particle_emittergetsizemap(kq_tparticleemitter *emitter)
{
    return kq_recordget(emitter, &E::sizemap);
}

void kq_particle_emittersetsizemap(kq_tparticleemitter *emitter, float value)
{
    kq_recordset(emitter, &E::sizemap, value);
}

float kq_particle_emittergetsize(kq_tparticleemitter *emitter)
{
    return kq_recordget(emitter, &E::size);
}

void kq_particle_emittersetsize(kq_tparticleemitter *emitter, float value)
{
    kq_recordset(emitter, &E::size, value);
}

float kq_particle_emittergetstartscale(kq_tparticleemitter *emitter)
{
    return kq_recordget(emitter, &E::startscale);
}

// Start and end scale are set separately and are both 1 in a new emitter, so changing one alone
// makes them differ.
void kq_particle_emittersetstartscale(kq_tparticleemitter *emitter, float value)
{
    kq_recordset(emitter, &E::startscale, value);
}

float kq_particle_emittergetendscale(kq_tparticleemitter *emitter)
{
    return kq_recordget(emitter, &E::endscale);
}

void kq_particle_emittersetendscale(kq_tparticleemitter *emitter, float value)
{
    kq_recordset(emitter, &E::endscale, value);
}

float kq_particle_emittergetgravityspeed(kq_tparticleemitter *emitter)
{
    return kq_recordget(emitter, &E::gravityspeed);
}

void kq_particle_emittersetgravityspeed(kq_tparticleemitter *emitter, float value)
{
    kq_recordset(emitter, &E::gravityspeed, value);
}

float kq_particle_emittergetgravityfactor(kq_tparticleemitter *emitter)
{
    return kq_recordget(emitter, &E::gravityfactor);
}

// Takes either sign; the default is the small negative value -0.0001.
void kq_particle_emittersetgravityfactor(kq_tparticleemitter *emitter, float value)
{
    kq_recordset(emitter, &E::gravityfactor, value);
}

float kq_particle_emittergetgravityground(kq_tparticleemitter *emitter)
{
    return kq_recordget(emitter, &E::gravityground);
}

// Stays 0 until set, as emitternew gives it no value of its own.
void kq_particle_emittersetgravityground(kq_tparticleemitter *emitter, float value)
{
    kq_recordset(emitter, &E::gravityground, value);
}

float kq_particle_emittergetdistancemax(kq_tparticleemitter *emitter)
{
    return kq_recordget(emitter, &E::distancemax);
}

void kq_particle_emittersetdistancemax(kq_tparticleemitter *emitter, float value)
{
    kq_recordset(emitter, &E::distancemax, value);
}

kq_tactor *kq_particle_emittergetactor(kq_tparticleemitter *emitter)
{
    return kq_recordget(emitter, &E::actor);
}

// The emitter does not own the actor: emitterfree leaves it alone, so the caller must keep it
// alive or clear the pointer here. The actor name is not updated.
void kq_particle_emittersetactor(kq_tparticleemitter *emitter, kq_tactor *actor)
{
    kq_recordset(emitter, &E::actor, actor);
}

kq_tmodel *kq_particle_emittergetmodel(kq_tparticleemitter *emitter)
{
    return kq_recordget(emitter, &E::model);
}

// Held like the actor: not released with the emitter, and separate from the model name.
void kq_particle_emittersetmodel(kq_tparticleemitter *emitter, kq_tmodel *model)
{
    kq_recordset(emitter, &E::model, model);
}

kq_tbitmap *kq_particle_emittergetbitmap(kq_tparticleemitter *emitter)
{
    return kq_recordget(emitter, &E::bitmap);
}

// The same holds for the bitmap, which copies of the emitter share.
void kq_particle_emittersetbitmap(kq_tparticleemitter *emitter, kq_tbitmap *bitmap)
{
    kq_recordset(emitter, &E::bitmap, bitmap);
}

void *kq_particle_emittergetuserpointer(kq_tparticleemitter *emitter)
{
    return kq_recordget(emitter, &E::userpointer);
}

// Never followed here. After emittercopy both emitters hold the same pointer, so whoever frees the
// data must allow for both.
void kq_particle_emittersetuserpointer(kq_tparticleemitter *emitter, void *pointer)
{
    kq_recordset(emitter, &E::userpointer, pointer);
}

// For this and the array getters below, a null emitter yields zeros, and every output pointer must
// be valid.
void kq_particle_emittergetboxsize(kq_tparticleemitter *emitter, float *x, float *y, float *z)
{
    read(emitter, &E::boxsize, x, y, z);
}

// Each side is 10 in a new emitter. The three values are replaced together, so to change one side
// read the others first.
void kq_particle_emittersetboxsize(kq_tparticleemitter *emitter, float x, float y, float z)
{
    write(emitter, &E::boxsize, x, y, z);
}

void kq_particle_emittergetvector(kq_tparticleemitter *emitter, float *x, float *y, float *z)
{
    read(emitter, &E::vector, x, y, z);
}

// Stored as given, without normalising its length. A new emitter has a zero vector.
void kq_particle_emittersetvector(kq_tparticleemitter *emitter, float x, float y, float z)
{
    write(emitter, &E::vector, x, y, z);
}

void kq_particle_emittergetrotation(kq_tparticleemitter *emitter, float *x, float *y, float *z)
{
    read(emitter, &E::rotation, x, y, z);
}

void kq_particle_emittersetrotation(kq_tparticleemitter *emitter, float x, float y, float z)
{
    write(emitter, &E::rotation, x, y, z);
}

void kq_particle_emittergetpos(kq_tparticleemitter *emitter, float *x, float *y, float *z)
{
    read(emitter, &E::pos, x, y, z);
}

// Independent of the actor pointer: setting a position does not detach or move the actor.
void kq_particle_emittersetpos(kq_tparticleemitter *emitter, float x, float y, float z)
{
    write(emitter, &E::pos, x, y, z);
}

void kq_particle_emittergetang(kq_tparticleemitter *emitter, float *x, float *y, float *z)
{
    read(emitter, &E::ang, x, y, z);
}

void kq_particle_emittersetang(kq_tparticleemitter *emitter, float x, float y, float z)
{
    write(emitter, &E::ang, x, y, z);
}

void kq_particle_emittergetglobalcolor(kq_tparticleemitter *emitter, int *red, int *green, int *blue)
{
    read(emitter, &E::globalcolor, red, green, blue);
}

// Red, green and blue without alpha, all 255 by default. Values are not clamped, so 300 is stored
// as 300.
void kq_particle_emittersetglobalcolor(kq_tparticleemitter *emitter, int red, int green, int blue)
{
    write(emitter, &E::globalcolor, red, green, blue);
}

void kq_particle_emittergetstartcolor(kq_tparticleemitter *emitter, int *alpha, int *red, int *green, int *blue)
{
    read(emitter, &E::startcolor, alpha, red, green, blue);
}

// Alpha comes first: element 0 is alpha and elements 1 to 3 are red, green and blue. getstartcolor
// uses the same order.
void kq_particle_emittersetstartcolor(kq_tparticleemitter *emitter, int alpha, int red, int green, int blue)
{
    write(emitter, &E::startcolor, alpha, red, green, blue);
}

void kq_particle_emittergetendcolor(kq_tparticleemitter *emitter, int *alpha, int *red, int *green, int *blue)
{
    read(emitter, &E::endcolor, alpha, red, green, blue);
}

// Same layout as the start colour, so values read from one can be passed straight to the other.
void kq_particle_emittersetendcolor(kq_tparticleemitter *emitter, int alpha, int red, int green, int blue)
{
    write(emitter, &E::endcolor, alpha, red, green, blue);
}

// Returns the emitter's own text, not a copy, so writing through the pointer changes the emitter.
// A null emitter gives null, not an empty string, and callers must check before using it as text.
char *kq_particle_emittergetactorname(kq_tparticleemitter *emitter)
{
    return emitter != nullptr ? emitter->actorname : nullptr;
}

// Changes the text and leaves the actor pointer as it was; nothing here looks the actor up by
// name.
void kq_particle_emittersetactorname(kq_tparticleemitter *emitter, const char *name)
{
    kq_recordsettext(emitter, &E::actorname, name);
}

char *kq_particle_emittergetmodelname(kq_tparticleemitter *emitter)
{
    return emitter != nullptr ? emitter->modelname : nullptr;
}

// As with the actor, the model pointer does not follow the name.
void kq_particle_emittersetmodelname(kq_tparticleemitter *emitter, const char *name)
{
    kq_recordsettext(emitter, &E::modelname, name);
}

char *kq_particle_emittergetmaterialname(kq_tparticleemitter *emitter)
{
    return emitter != nullptr ? emitter->materialname : nullptr;
}

// Leaves the material number alone; emittersetmaterial sets that.
void kq_particle_emittersetmaterialname(kq_tparticleemitter *emitter, const char *name)
{
    kq_recordsettext(emitter, &E::materialname, name);
}

