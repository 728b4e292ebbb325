// Projectiles: creation from a weapon's shot, the uninstall, and the
// frame's flight, bounces, strikes and area damage.
#include "kq_projectile.h"

#include <cmath>
#include <cstdlib>

#include "kq_automat.h"
#include "kq_base.h"
#include "kq_math.h"
#include "kq_model.h"
#include "kq_particle.h"
#include "kq_skin.h"
#include "kq_sys.h"
#include "kq_weapon.h"
#include "kq_world3d.h"
#include "kq_xarray.h"
#include "kq_zovcall.h"

namespace {

constexpr char source[] = "sources/kq_projectile";
constexpr uint32_t createflags = kq_actor_flagdisplay | kq_actor_flagblendanim;
// A weapon whose projectilegravityspeed is above this flies its shots on a gravity curve with
// bounces; otherwise they go straight and end at the first collision with the level.
constexpr float ballisticlimit = 0.01f;
constexpr float areaminimum = 1.0f;
// Rebound volume is speed times this, and is played only above reboundaudible: speed 0.05 gives
// 150, speed 0.005 gives 15 and stays silent.
constexpr float reboundscale = 3000.0f;
constexpr float reboundaudible = 20.0f;
constexpr float rebounddistance = 4096.0f;
constexpr int fullvolume = 255;
constexpr int normalpitch = 256;
constexpr int32_t normaltime = 256;


// The spins are angle steps per time unit; ballistic multiplies them by the frame's time.
void newspins(kq_tprojectile *p)
{
    p->spinx = kq_sys_getsegmentrandom(-kq_projectile_spinmax, kq_projectile_spinmax);
    p->spiny = kq_sys_getsegmentrandom(-kq_projectile_spinmax, kq_projectile_spinmax);
    p->spinz = kq_sys_getsegmentrandom(-kq_projectile_spinmax, kq_projectile_spinmax);
}

// value less value / divisor; a divisor that is not above 0 (a fresh
// weapon's 0.0) takes nothing off instead of making inf or NaN.
float lose(float value, float divisor)
{
    // For example 12 with divisor 4 leaves 9, and divisor 1 leaves 0: a larger divisor loses less.
    return divisor > 0.0f ? value - value / divisor : value;
}

// Null when the weapon has no automat; then no actor is spared as the shooter.
kq_tactor *shooter(const kq_tweapon *weapon)
{
    return weapon->ptrautomat != nullptr ? weapon->ptrautomat->actor : nullptr;
}

void playsound(kq_tbase *level, kq_tprojectile *p, const char *name, int volume, float distance)
{
    if (name[0] != 0)
        kq_actor_playsound(level, &p->actor, name, volume, normalpitch, distance, 0);
}

// At full volume, heard as far as the weapon says.
void playsound(kq_tbase *level, kq_tprojectile *p, const char *name)
{
    playsound(level, p, name, fullvolume, p->weapon->sounddistance);
}

void launch(int bundle, float x, float y, float z)
{
    // -1 means the weapon has no such effect.
    if (bundle == -1)
        return;
    if (kq_tparticleemitter *e = kq_particle_managerlaunchfrombundle(bundle); e != nullptr)
        kq_particle_emittersetpos(e, x, y, z);
}

void launchat(int bundle, const kq_tactor *a)
{
    launch(bundle, a->pos[0], a->pos[1], a->pos[2]);
}

// A victim's point: half its cylinder up, unless the cylinder is centred.
void launchatvictim(int bundle, const kq_tactor *a)
{
    float y = a->pos[1];
    // Height grows downward, so subtracting goes up: position 0 and cylinder height 180 put the
    // effect at -90.
    if (kq_model_getflagmirrorcolcylinder(a->model) == 0)
        y -= a->colcylinderheight / 2.0f;
    launch(bundle, a->pos[0], y, a->pos[2]);
}

// A target needs an automat with life left, must not be the shooter, and must stand in a sector
// linked to the projectile's, so area damage does not reach into unlinked sectors.
bool living(kq_tbase *level, const kq_tprojectile *p, const kq_tactor *a, const kq_tactor *own)
{
    return a != nullptr && a != own && a->automat != nullptr && a->automat->life > 0.0f &&
           kq_world3d_issectorlinked(level->world, p->actor.currentsector, a->currentsector) != 0;
}

// Each actor is tested just before its turn, so one killed by an earlier call in the same walk is
// passed over.
template <typename F> void eachtarget(kq_tbase *level, const kq_tprojectile *p, F &&f)
{
    const kq_tactor *own = shooter(p->weapon);
    for (int i = 0; i < level->nbactor; i++)
        if (living(level, p, level->actor[i], own))
            f(level->actor[i]);
}

float positiondistance(const kq_tactor *a, const kq_tactor *b)
{
    const float dx = a->pos[0] - b->pos[0];
    const float dy = a->pos[1] - b->pos[1];
    const float dz = a->pos[2] - b->pos[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

void damage(kq_tbase *level, kq_tprojectile *p, kq_tactor *target, float amount, bool atvictim)
{
    kq_tweapon *w = p->weapon;
    // The shooter's automat is passed along with the damage; it is null for a weapon without one.
    kq_automat_killlife(target->automat, w->ptrautomat, amount, 0);
    playsound(level, p, w->soundhit);
    if (atvictim)
        launchatvictim(w->projectileparticlehit, target);
    else
        launchat(w->projectileparticlehit, &p->actor);
}

// Every living target nearer than the damage distance, by the measure.
template <typename M> void areadamage(kq_tbase *level, kq_tprojectile *p, M &&measure)
{
    const float reach = p->weapon->projectiledamagedistance;
    const float power = p->weapon->power;
    eachtarget(level, p, [&](kq_tactor *t) {
        const float d = measure(t);
        // Damage falls linearly from full power at 0 to nothing at the reach: power 100, reach 400
        // and distance 100 give 75. The test also keeps a reach of 0 from dividing, as the
        // measures are not negative.
        if (d < reach)
            damage(level, p, t, (reach - d) * power / reach, true);
    });
}

void impact(kq_tbase *level, kq_tprojectile *p)
{
    playsound(level, p, p->weapon->soundimpact);
    launchat(p->weapon->projectileparticleimpact, &p->actor);
}

void endoflife(kq_tbase *level, kq_tprojectile *p)
{
    if (p->weapon->projectiledamagedistance >= areaminimum)
        areadamage(level, p, [p](kq_tactor *t) {
            // Measured between the cylinders' surfaces. Overlapping ones would come out negative
            // and deal more than full power, hence the floor at 0.
            const float d = kq_actor_getactordistance3d(&p->actor, t) - p->actor.colcylinderradius -
                            t->colcylinderradius;
            return d > 0.0f ? d : 0.0f;
        });
    impact(level, p);
    kq_projectile_delete(p);
}

void bounce(kq_tbase *level, kq_tprojectile *p)
{
    const kq_tweapon *w = p->weapon;
    float nx = 0.0f, ny = 0.0f, nz = 0.0f;
    kq_actor_getcol3dnorm(&p->actor, &nx, &ny, &nz);
    // Floor and ceiling need a strictly dominant vertical normal; a 45 degree slope is handled as
    // a wall.
    const bool vertical = std::fabs(ny) > std::fabs(nx) && std::fabs(ny) > std::fabs(nz);
    // Height grows downward, so a negative ny faces up: this is a floor. Both speeds lose energy
    // and a new curve begins, lifted 0.01 off the surface so that it does not start in contact.
    if (vertical && ny < 0.0f) {
        p->speed = lose(p->speed, w->projectilespeedenergylost);
        p->gravityspeed = lose(p->gravityspeed, w->projectilegravityenergylost);
        p->gravitytime = 0;
        p->starty = p->actor.pos[1] - 0.01f;
    } else if (vertical) {
        // A ceiling: the rise stops and the projectile falls from just below it, with its
        // horizontal speed unchanged.
        p->gravityspeed = 0.0f;
        p->gravitytime = 0;
        p->starty = p->actor.pos[1] + 0.01f;
    } else {
        // A wall turns only the horizontal direction. The vertical part goes to a throwaway
        // variable because height comes from the gravity curve, which carries on.
        float dy = 0.0f;
        kq_math_getrebound(&p->directionx, &dy, &p->directionz, nx, ny, nz);
        p->speed = lose(p->speed, w->projectilespeedenergylost);
        newspins(p);
    }
    const float loud = reboundscale * p->speed;
    if (loud > reboundaudible)
        playsound(level, p, w->soundrebound, static_cast<int>(loud), rebounddistance);
}

void ballistic(kq_tbase *level, kq_tprojectile *p, int t)
{
    const kq_tweapon *w = p->weapon;
    kq_tactor *a = &p->actor;
    kq_actor_addang(a, kq_math_wrapmul(t, p->spinx), kq_math_wrapmul(t, p->spiny), kq_math_wrapmul(t, p->spinz));
    const float step = static_cast<float>(t) * p->speed;
    kq_actor_move(a, step * p->directionx, 0.0f, step * p->directionz);
    // Height is computed from the curve's start rather than added up per frame, which is why every
    // change of course in bounce that alters the height must reset starty and gravitytime
    // together.
    const float y = kq_math_getgravity(p->starty, p->gravityspeed, &p->gravitytime, w->projectilegravityfactor, t);
    kq_actor_setpos(a, a->pos[0], y, a->pos[2]);
    if (kq_actor_testcol3d(a, 1, 1.0f) != 0)
        bounce(level, p);
}

// True when the projectile struck the level.
bool straight(kq_tprojectile *p, int t)
{
    kq_tactor *a = &p->actor;
    // The step runs along the projectile's own z axis and takes its speed from the weapon;
    // p->speed serves only the ballistic flight.
    float x = 0.0f, y = 0.0f, z = static_cast<float>(t) * p->weapon->projectilespeed;
    kq_actor_transformvector3d(a, &x, &y, &z);
    kq_actor_move(a, x, y, z);
    if (kq_actor_testcol3d(a, 1, 1.0f) == 0)
        return false;
    launchat(p->weapon->projectileparticleimpact, a);
    return true;
}

// Every touched living target is struck; true when one was.
bool strikes(kq_tbase *level, kq_tprojectile *p)
{
    bool struck = false;
    kq_tweapon *w = p->weapon;
    eachtarget(level, p, [&](kq_tactor *target) {
        if (kq_actor_testcol2dactor(&p->actor, target) != 1)
            return;
        if (w->projectiledamagedistance >= areaminimum) {
            // Measured between positions, without the cylinder radii that endoflife takes off, so
            // a touched target usually gets less than full power: at 50 of a reach of 200 it takes
            // three quarters.
            areadamage(level, p, [p](kq_tactor *t) { return positiondistance(&p->actor, t); });
            impact(level, p);
        } else {
            damage(level, p, target, w->power, false);
        }
        struck = true;
    });
    return struck;
}

void manageone(kq_tbase *level, kq_tprojectile *p, int t)
{
    const kq_tweapon *w = p->weapon;
    p->age = kq_math_wrapadd(p->age, t);
    // Expiry comes before movement and returns at once, so the projectile is neither moved nor
    // deleted a second time in this frame.
    if (p->age > w->projectilelife) {
        endoflife(level, p);
        return;
    }
    bool marked = false;
    if (w->projectilegravityspeed > ballisticlimit)
        ballistic(level, p, t);
    else
        marked = straight(p, t);
    // Checked even after a hit on the level, so a target standing against the wall is still
    // struck. Both outcomes share one delete below, which runs the uninstall label once.
    if (strikes(level, p))
        marked = true;
    if (marked)
        kq_projectile_delete(p);
}

} // namespace

kq_tprojectile *kq_projectile_create(int modelindex, kq_tweapon *weapon, kq_tzov *cls, int labelinstall,
                                     int labeluninstall, int labelmanage, float x, float y, float z, int angx,
                                     int angy, int angz)
{
    // Gives null without an installed level, a projectile list or a weapon, or when the model
    // index is outside 0 .. nbmodel - 1.
    kq_tbase *level = kq_base_getinstalledbase();
    if (level == nullptr || level->projectile == nullptr || weapon == nullptr || modelindex < 0 ||
        modelindex >= level->nbmodel)
        return nullptr;
    auto *p = static_cast<kq_tprojectile *>(kq_xarray_insertcellfirstdebug(level->projectile, source, __LINE__));
    if (p == nullptr)
        return nullptr;
    kq_tactor *a = &p->actor;
    a->flags = createflags;
    kq_actor_setmodelindex(level, a, modelindex);
    kq_model_getcolcylinder(a->model, &a->colcylinderheight, &a->colcylinderradius);
    const float pos[3] = {x, y, z};
    const int32_t ang[3] = {angx, angy, angz};
    for (int c = 0; c < 3; c++) {
        a->firstpos[c] = a->pos[c] = a->previouspos[c] = a->colpos[c] = pos[c];
        a->firstang[c] = a->ang[c] = ang[c];
    }
    a->scriptclass = cls;
    // Address 0 is a label: the ones a projectile lacks must not run.
    for (int32_t &label : a->label)
        label = -1;
    a->label[kq_actor_labelinstall] = labelinstall;
    a->label[kq_actor_labeluninstall] = labeluninstall;
    a->label[kq_actor_labelmanage] = labelmanage;
    a->lastcount = a->animcount = kq_skin_initanim(kq_model_getskin(a->model), 0);
    a->blendanimfactor = 1.0f;
    // An installed actor's pace, so that its clips play.
    a->timefactor = normaltime;
    a->currentsector = -1;
    a->colcylinderid = 1;
    // Set before the install label runs, so a script can already ask the projectile for its
    // weapon.
    p->weapon = weapon;
    // A class bigger than the level's buffers gets none rather than overrun.
    if (level->projectilevar != nullptr && cls != nullptr &&
        kq_zov_getsizeclonedvar(cls) <= level->projectilevar->cellsize)
        a->clonedvar = kq_xarray_insertcellfirstdebug(level->projectilevar, source, __LINE__);
    if (cls != nullptr) {
        if (labelinstall >= 0) {
            // The install label receives the projectile as its argument, so the push must come
            // right before the execute.
            kq_zov_pushvoid(p);
            kq_zov_execute(cls, labelinstall, 0, 0.0f, nullptr);
        }
        // Done after the install label, so that the projectile's own buffer takes the variables as
        // that label left them; kq_projectile_delete restores them before the uninstall label.
        if (a->clonedvar != nullptr)
            kq_zov_clonevar(cls, static_cast<kq_uzovvar *>(a->clonedvar));
    }
    if (kq_weapon_getprojectiledisplay(weapon) != 0)
        kq_actor_setdisplayon(a);
    else
        kq_actor_setdisplayoff(a);
    // Flight values are set after the install label, so whatever a script wrote to them there is
    // replaced.
    p->speed = weapon->projectilespeed;
    // The pitch scales the launch: a sine of 0 gives half the weapon's value, 0.5 all of it, and
    // below -0.5 the sign turns.
    p->gravityspeed = weapon->projectilegravityspeed * (kq_math_getfsin(angx) + 0.5f);
    p->starty = y;
    // The forward axis turned by the launch angles. Its vertical part is dropped without rescaling
    // the rest, so a steep shot covers less ground per step.
    float dx = 0.0f, dy = 0.0f, dz = 1.0f;
    kq_actor_transformvector3d(a, &dx, &dy, &dz);
    p->directionx = dx;
    p->directionz = dz;
    newspins(p);
    p->age = 0;
    p->gravitytime = 0;
    return p;
}

// Only marks the projectile dead; its cell stays in the list, so callers may still read it
// afterwards. The result is the uninstall label's, or 0 when none ran.
int kq_projectile_delete(kq_tprojectile *projectile)
{
    if (projectile == nullptr)
        return 0;
    kq_tactor *a = &projectile->actor;
    int result = 0;
    kq_tzov *cls = a->scriptclass;
    const int address = a->label[kq_actor_labeluninstall];
    if (cls != nullptr && address >= 0) {
        // The class's variables are shared, so this projectile's own values must be back in place
        // before its label reads them.
        if (a->clonedvar != nullptr)
            kq_zov_restoreclonedvar(cls, static_cast<kq_uzovvar *>(a->clonedvar));
        kq_zov_execute(cls, address, 0, 0.0f, nullptr);
        result = kq_zov_getvariabledresult();
    }
    a->flags |= kq_actor_flagdead;
    return result;
}

void kq_projectile_manage()
{
    kq_tbase *level = kq_base_getinstalledbase();
    if (level == nullptr || level->projectile == nullptr)
        return;
    const int t = kq_sys_gettimer();
    for (void *cell = kq_xarray_getptrcell(level->projectile); cell != nullptr;) {
        // Taken before the projectile is handled, because that can run script labels and mark the
        // cell dead.
        void *next = kq_xarray_getnextcell(level->projectile, cell);
        auto *p = static_cast<kq_tprojectile *>(cell);
        // A removed one waits for the level's release: it neither flies,
        // strikes nor runs its uninstall label again.
        if ((p->actor.flags & kq_actor_flagdead) == 0 && p->weapon != nullptr)
            manageone(level, p, t);
        cell = next;
    }
}

// Must run before a weapon's memory goes, since each frame reads it through the projectile. Those
// it clears stay in the list, but kq_projectile_manage passes over them.
void kq_projectile_forgetweapon(const kq_tweapon *weapon)
{
    kq_tbase *level = kq_base_getinstalledbase();
    if (weapon == nullptr || level == nullptr || level->projectile == nullptr)
        return;
    for (void *cell = kq_xarray_getptrcell(level->projectile); cell != nullptr;
         cell = kq_xarray_getnextcell(level->projectile, cell)) {
        auto *p = static_cast<kq_tprojectile *>(cell);
        if (p->weapon == weapon)
            p->weapon = nullptr;
    }
}

kq_tactor *kq_projectile_getactor(kq_tprojectile *projectile)
{
    return projectile != nullptr ? &projectile->actor : nullptr;
}

// Null also for a projectile whose weapon has been forgotten, so callers must test the result.
kq_tweapon *kq_projectile_getweapon(kq_tprojectile *projectile)
{
    return projectile != nullptr ? projectile->weapon : nullptr;
}
