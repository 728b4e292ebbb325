// Particles: the emitter manager of the running level, which launches the
// particles of its emitters and recycles the finished ones by user id.
#include <cstdint>

#include "kq_base.h"
#include "kq_driver.h"
#include "kq_particle.h"
#include "kq_particle_local.h"
#include "kq_sys.h"
#include "kq_world3d.h"
#include "kq_xarray.h"


namespace {

constexpr char kq_particle_source[] = "kq_particlemanager";
// From here on the life timer of a cycle no longer grows.
constexpr int32_t kq_particle_lifetimermax = 0x70000000;

kq_tglobalparticle &g = ptr_tglobalparticle;

using E = kq_tparticleemitter;

// The list stores pointers, so a cell is the address of a pointer and has to be read once more to
// reach the emitter.
E *emitterat(int index)
{
    auto *cell = static_cast<E **>(kq_xarray_getcell(g.emitterlist, index, 0));
    return cell != nullptr ? *cell : nullptr;
}

// The last stopped emitter of the id, moved to the end of the list and
// restarted; null when there is none.
E *recycle(int id)
{
    // Searching from the end finds the latest match. With the ids 5, 7, 5, 7 and both 5s stopped,
    // the third cell is taken and the list becomes 5, 7, 7, 5. Indexes behind the removed cell
    // shift down by one.
    for (int i = kq_xarray_getnbcell(g.emitterlist) - 1; i >= 0; i--) {
        E *e = emitterat(i);
        if (e == nullptr || e->userid != id || (e->flags & kq_particle_emitterflagstopped) == 0)
            continue;
        kq_xarray_deletecelldebug(g.emitterlist, i, kq_particle_source, __LINE__);
        auto *cell = static_cast<E **>(kq_xarray_insertcellenddebug(g.emitterlist, kq_particle_source, __LINE__));
        if (cell == nullptr) {
            // The emitter has already left the list, so nothing else would free it.
            kq_particle_emitterfree(e);
            return nullptr;
        }
        *cell = e;
        kq_particle_emitterrestart(e);
        return e;
    }
    return nullptr;
}

// A new emitter joins the list enabled and restarted; it goes when the
// list cannot take it.
E *start(E *e, int id)
{
    // Lets the callers pass on the result of a create, copy or load without testing it. From here
    // on the emitter belongs to this function, which either hands it to the list or frees it.
    if (e == nullptr)
        return nullptr;
    kq_particle_emitterenable(e, 1);
    kq_particle_emitterrestart(e);
    if (kq_particle_managerinsertemitter(e, id) < 0) {
        kq_particle_emitterfree(e);
        return nullptr;
    }
    return e;
}

uint32_t launchflags(const E *e)
{
    // The position in this table is the bit number given to kq_particle_setflag(), so the order
    // must not change. Any non-zero field sets its bit: collision (bit 0) and lockangx (bit 7)
    // together give 1 + 128 = 129.
    const int32_t fields[] = {e->collision,   e->gravity,        e->randomdirection, e->randomang,
                              e->randomscale, e->randomvector,   e->randomrotation,  e->lockangx,
                              e->lockangy,    e->lockangz,       e->locktocamera};
    uint32_t flags = 0;
    for (int i = 0; i < static_cast<int>(sizeof fields / sizeof fields[0]); i++)
        if (fields[i] != 0)
            flags |= 1u << i;
    return flags;
}

void fillstate(const E *e)
{
    // These setters load the shared launch state that the following kq_particle_launch() works
    // from. It has to be refilled for each emitter, and only after near() and visible() have
    // updated the position and sector.
    kq_particle_setflag(launchflags(e), e->lifecount, e->maxspeed);
    kq_particle_setinstance(e->model, e->material, e->bitmap, e->render, e->mapx, e->mapy, e->sizemap, e->size);
    kq_particle_setpos(e->pos[0], e->pos[1], e->pos[2], e->sector);
    kq_particle_setang(e->ang[0], e->ang[1], e->ang[2]);
    kq_particle_setemittersize(e->boxsize[0], e->boxsize[1], e->boxsize[2]);
    kq_particle_setvector(e->vector[0], e->vector[1], e->vector[2]);
    kq_particle_setrotation(e->rotation[0], e->rotation[1], e->rotation[2]);
    kq_particle_setglobalcolor(e->globalcolor[0], e->globalcolor[1], e->globalcolor[2]);
    kq_particle_setstartcolor(e->alphatime, e->colortime);
    float c[8];
    for (int i = 0; i < 4; i++) {
        // The start colour goes to c[0] to c[3] and the end colour to c[4] to c[7], the argument
        // order used below.
        c[i] = static_cast<float>(e->startcolor[i]);
        c[i + 4] = static_cast<float>(e->endcolor[i]);
    }
    kq_particle_setcolor(c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7]);
    kq_particle_setscale(e->startscale, e->endscale);
    kq_particle_setgravity(e->gravityspeed, e->gravityfactor, e->gravityground);
}

// The emission cycle: false while it pauses or once it stopped.
bool emitting(E *e, int32_t t)
{
    // A life of 0 means emission without end; the life timer is not even advanced.
    if (e->life == 0)
        return true;
    // The mask keeps the timer from going negative if the addition wraps.
    if (e->lifetimer < kq_particle_lifetimermax)
        e->lifetimer = kq_math_wrapadd(e->lifetimer, t) & 0x7fffffff;
    if (e->lifetimer < e->life)
        return true;
    // Without a pause there is no next cycle. The flag makes kq_particle_emittermanage() skip the
    // emitter from now on and lets recycle() pick it up.
    if (e->pause == 0) {
        e->flags |= kq_particle_emitterflagstopped;
        return false;
    }
    // Summed in 64 bits, because a large life and a large pause together can exceed 32 bits.
    const int64_t cycle = int64_t(e->life) + e->pause;
    if (e->lifetimer < cycle)
        return false;
    // Keeps the overshoot. With life 100, pause 50 and steps of 40 from 0, the timer emits at 40
    // and 80, pauses at 120, and at 160 becomes 10; emission resumes on the next call. A negative
    // pause can cancel the life, hence the test for 0 before the division.
    e->lifetimer = cycle != 0 ? static_cast<int32_t>(e->lifetimer % cycle) : 0;
    return false;
}

bool near(E *e, kq_tbase *base)
{
    float x, y, z;
    kq_base_getcamerapos(base, &x, &y, &z);
    // A locked emitter is moved to the camera before the distance is measured, so only
    // cameraheight counts in the test. The new position stays in the emitter.
    if (e->locktocamera != 0) {
        e->pos[0] = x;
        e->pos[1] = y + e->cameraheight;
        e->pos[2] = z;
    }
    const float dx = e->pos[0] - x, dy = e->pos[1] - y, dz = e->pos[2] - z;
    // The limit itself is already too far: offsets of 30, 40 and 0 give 50, which fails a
    // distancemax of 50. A distancemax of 0 therefore never launches.
    return e->distancemax > kq_driver_sqrt(dx * dx + dy * dy + dz * dz);
}

bool due(E *e, int32_t t)
{
    const int32_t before = e->periodtimer;
    const int32_t sum = kq_math_wrapadd(before, t);
    e->periodtimer = sum;
    // A timer of -1 marks an emitter that is due at once, whatever its period.
    if (sum < e->period && before != -1)
        return false;
    // The remainder carries over, but missed periods are not made up: with period 100, a timer of
    // 90 and a step of 250 give 340, so one launch follows and 40 is kept.
    e->periodtimer = e->period != 0 ? static_cast<int32_t>(int64_t(sum) % e->period) : 0;
    return true;
}

bool visible(E *e, kq_tbase *base)
{
    kq_tworld3d *world = kq_base_getworld3d(base);
    // The previous sector goes in as the starting point and the result is stored, for the next
    // call and for fillstate().
    e->sector = kq_world3d_testsector(world, e->sector, e->pos[0], e->pos[1], e->pos[2]);
    return kq_world3d_issectorrendered(world, e->sector) != 0;
}

} // namespace

void kq_particle_managerinstall(kq_tbase *base)
{
    // Frees the emitters of an earlier install first, so installing twice does not leak the old
    // list.
    kq_particle_manageruninstall();
    kq_particle_install();
    g.managerbase = base;
    g.emitterlist = kq_xarray_newarraydebug(static_cast<int>(sizeof(E *)), kq_particle_source, __LINE__);
}

void kq_particle_manageruninstall()
{
    g.managerbase = nullptr;
    if (g.emitterlist != nullptr) {
        // The list owns its emitters, so pointers handed out by the launch functions are dead
        // after this.
        for (int i = 0; i < kq_xarray_getnbcell(g.emitterlist); i++)
            kq_particle_emitterfree(emitterat(i));
        kq_xarray_freedebug(g.emitterlist, kq_particle_source, __LINE__);
        g.emitterlist = nullptr;
    }
    kq_particle_uninstall();
}

// Scripts reach the manager outside a level: without its list nothing is
// kept.
int kq_particle_managerinsertemitter(kq_tparticleemitter *emitter, int id)
{
    if (emitter == nullptr || g.emitterlist == nullptr)
        return -1;
    // Once inserted, the emitter is freed along with the list, so the same one must not be
    // inserted twice. On -1 it remains the caller's.
    auto *cell = static_cast<E **>(kq_xarray_insertcellenddebug(g.emitterlist, kq_particle_source, __LINE__));
    if (cell == nullptr)
        return -1;
    emitter->userid = id;
    *cell = emitter;
    // The index holds only until recycle() moves an emitter.
    return kq_xarray_getnbcell(g.emitterlist) - 1;
}

int kq_particle_managergetnbemitter()
{
    return kq_xarray_getnbcell(g.emitterlist);
}

kq_tparticleemitter *kq_particle_managergetindexedemitter(int index)
{
    if (index < 0 || index >= kq_xarray_getnbcell(g.emitterlist))
        return nullptr;
    return emitterat(index);
}

kq_tparticleemitter *kq_particle_managerlaunchfrombundle(int index)
{
    if (g.emitterlist == nullptr)
        return nullptr;
    // The bundle index doubles as the user id, so a stopped emitter launched from the same index
    // is reused before a new one is created.
    if (E *e = recycle(index))
        return e;
    return start(kq_base_createparticleemitterfrombundle(g.managerbase, index), index);
}

kq_tparticleemitter *kq_particle_managerlaunchfromemitter(kq_tparticleemitter *emitter, int id)
{
    if (emitter == nullptr || g.emitterlist == nullptr)
        return nullptr;
    if (E *e = recycle(id))
        return e;
    // The list gets a copy and the caller keeps the original. When an emitter is recycled above,
    // the values of the one passed in are not used.
    return start(kq_particle_emittercopy(emitter), id);
}

kq_tparticleemitter *kq_particle_managerlaunchfromfile(const char *filename, int id)
{
    if (g.emitterlist == nullptr)
        return nullptr;
    // A recycled emitter spares the file access; filename is then not looked at.
    if (E *e = recycle(id))
        return e;
    return start(kq_particle_emitterload(filename), id);
}

void kq_particle_emittermanage(kq_tparticleemitter *emitter, kq_tbase *base)
{
    if (emitter == nullptr ||
        (emitter->flags & (kq_particle_emitterflagstopped | kq_particle_emitterflagdisabled)) != 0)
        return;
    const int32_t t = kq_sys_gettimer();
    // The order of the tests matters. The period timer stands still while the emitter pauses or is
    // too far away, but a launch that falls due in a sector that is not rendered is used up.
    // Without a base, the distance and sector tests are skipped.
    if (!emitting(emitter, t))
        return;
    if (base != nullptr && !near(emitter, base))
        return;
    if (!due(emitter, t))
        return;
    if (base != nullptr && !visible(emitter, base))
        return;
    fillstate(emitter);
    kq_particle_launch(base, emitter->nbparticle);
}

void kq_particle_managermanage()
{
    if (g.emitterlist == nullptr)
        return;
    const int n = kq_xarray_getnbcell(g.emitterlist);
    for (int i = 0; i < n; i++)
        kq_particle_emittermanage(kq_particle_managergetindexedemitter(i), g.managerbase);
    // Runs once, after all emitters have had their turn, so it comes after this call's launches.
    kq_particle_manage(g.managerbase);
}

void kq_particle_managerdisplay()
{
    if (g.emitterlist != nullptr)
        kq_particle_display(g.managerbase);
}
