// Levels: the record, its release, its small accessors, fog, the sequence
// descriptors and the global record.
#include "kq_base.h"

#include <cstring>

#include "kq_actor.h"
#include "kq_array.h"
#include "kq_base_local.h"
#include "kq_bitmap.h"
#include "kq_camera.h"
#include "kq_cursor.h"
#include "kq_field.h"
#include "kq_math.h"
#include "kq_mem.h"
#include "kq_model.h"
#include "kq_particle.h"
#include "kq_recordfield.h"
#include "kq_render.h"
#include "kq_skin.h"
#include "kq_str.h"
#include "kq_sys.h"
#include "kq_world3d.h"
#include "kq_xarray.h"
#include "kq_zovcall.h"

// Creates a level, counts its references and tears it down, and gives other code access to its
// fields that copes with a null level. A new level gets an empty world at once;
// kq_base_insertworld3d swaps that world later and registers the models' scenes and the bitmap
// materials in the new one through attachworld. Operations that would disturb a running level
// first test the installed bit in its flags, either to report the call or to refuse it.
// ptr_tglobalbase holds what belongs to no single level: the installed level, the current and next
// sequence, and the memory card stream.
kq_tglobalbase ptr_tglobalbase;

using namespace kq_baselocal;

// Only reports: the caller carries on afterwards. The line is passed in so that the message names
// the place of the call rather than this helper.
void kq_baselocal::reportinstalled(kq_tbase *level, int line)
{
    if (kq_base_isinstalled(level) != 0)
        kq_sys_interrupt(kq_base_installedmessage, source, line);
}

// A true result means the caller must leave without changing the level. kq_base_setzoz uses
// reportinstalled instead, because it goes on and stores its value.
bool kq_baselocal::refuseinstalled(kq_tbase *level, int line)
{
    reportinstalled(level, line);
    return kq_base_isinstalled(level) != 0;
}

// level->world must already be the new world when this runs, since everything is inserted into it.
void kq_baselocal::attachworld(kq_tbase *level)
{
    // The list and cell tests sit in the loop conditions, so a level without models makes no pass
    // and a null cell is skipped. Each model's skin is asked for its scenes at levels of detail 0,
    // 1 and 2.
    for (int i = 0; level->model != nullptr && i < level->nbmodel; i++)
        for (int lod = 0; lod < 3 && level->model[i] != nullptr; lod++)
            kq_world3d_insertscn3d(level->world, kq_skin_getscn3d(level->model[i]->skin, lod));
    for (int i = 0; level->bitmap != nullptr && i < level->nbbitmap; i++)
        kq_world3d_insertmaterial3d(level->world, level->bitmap[i]);
}

// Copies the whole record byte for byte, then resets or duplicates the members that two actors
// must not share. A pointer member added to kq_tactor is shared by both actors unless it is
// handled here too.
kq_tactor *kq_baselocal::copyactor(const kq_tactor *from)
{
    kq_tactor *actor = kq_actor_new();
    if (actor == nullptr)
        return nullptr;
    std::memcpy(static_cast<void *>(actor), from, sizeof(kq_tactor));
    // The copy starts without a parent and with a count of 0, so releasing it neither calls the
    // source's parent nor depends on references held on the source.
    actor->parentvalue = nullptr;
    actor->parentcallback = nullptr;
    actor->ref = 0;
    // The field is duplicated, so editing or freeing one actor's field leaves the other's intact.
    actor->field = from->field != nullptr ? kq_field_copy(from->field) : nullptr;
    // What the source holds for its play stays its own: a copy sharing it
    // would release it a second time.
    actor->physic = nullptr;
    actor->automat = nullptr;
    actor->clonedvar = nullptr;
    actor->nbmessage = 0;
    actor->messagelist = nullptr;
    actor->messagecurrent = nullptr;
    actor->custommatrix = nullptr;
    actor->scriptclass = nullptr;
    for (int32_t &label : actor->label)
        label = 0;
    actor->soundvoice = 0;
    actor->soundstate = 0;
    return actor;
}

// Takes the address of the level's pointer so that it can null it: a second call on the same pool
// then does nothing.
void kq_baselocal::freepool(kq_txarray **pool)
{
    if (*pool != nullptr)
        kq_xarray_freedebug(*pool, source, __LINE__);
    *pool = nullptr;
}

// Runs one script label for an actor whose variables live in a clone: they are loaded into the
// class, the label executes on them, and they are written back when save is set. A null class or a
// negative address gives 0, which the caller cannot tell from a script that returned 0.
int kq_baselocal::runlabel(kq_tzov *cls, int address, kq_tactor *actor, bool save)
{
    if (cls == nullptr || address < 0)
        return 0;
    // Without an actor, or for an actor without a clone, the script works directly on the class's
    // current variables.
    auto *clone = actor != nullptr ? static_cast<kq_uzovvar *>(actor->clonedvar) : nullptr;
    if (clone != nullptr)
        kq_zov_restoreclonedvar(cls, clone);
    kq_zov_execute(cls, address, 0, 0.0f, nullptr);
    // The result is fetched before the variables are saved, so nothing done by the save can come
    // between the script and its return value.
    const int result = kq_zov_getvariabledresult();
    // With save false the actor's clone keeps its former values, and what the script changed is
    // lost to that actor at its next restore.
    if (clone != nullptr && save)
        kq_zov_clonevar(cls, clone);
    return result;
}

// Cuts the links that lead to a projectile, then gives its cell back to the level's pool. The
// pointer must not be used after this call.
void kq_baselocal::releaseprojectile(kq_tbase *level, kq_tactor *projectile)
{
    // The cell is reused: an emitter following it would follow the next one.
    for (int i = kq_particle_managergetnbemitter() - 1; i >= 0; i--) {
        kq_tparticleemitter *e = kq_particle_managergetindexedemitter(i);
        if (e != nullptr && kq_particle_emittergetactor(e) == projectile) {
            // The emitter is detached and disabled but not freed here.
            kq_particle_emittersetactor(e, nullptr);
            kq_particle_emitterenable(e, 0);
        }
    }
    kq_parentclass_releaseparent(projectile);
    kq_camera_forgetactor(projectile);
    // Its pending orders would stay taken in the pool until the stop.
    kq_actor_freemessage(projectile, -1);
    // The variables sit in a cell of a second pool, projectilevar. That cell goes first, because
    // the pointer to it is read from the projectile's own cell, deleted last.
    if (projectile->clonedvar != nullptr)
        kq_xarray_deletecurrentcell(level->projectilevar, projectile->clonedvar);
    projectile->clonedvar = nullptr;
    kq_xarray_deletecurrentcell(level->projectile, projectile);
}

namespace {

// Bounds-checked lookup shared by the getindexed functions: an index that valid() rejects gives
// null instead of a read outside the list.
template <typename T> T *indexed(int count, T **cells, int index)
{
    return valid(count, cells, index) ? cells[index] : nullptr;
}

// Linear search that returns the first match. A null object gives -1 at once, so an empty cell in
// the list is never reported as a find.
template <typename T> int indexof(int count, T **cells, const T *object)
{
    for (int i = 0; object != nullptr && cells != nullptr && i < count; i++)
        if (cells[i] == object)
            return i;
    return -1;
}

void setflag(kq_tbase *level, uint32_t bit, bool on)
{
    if (level == nullptr)
        return;
    if (on)
        level->flags |= bit;
    else
        level->flags &= ~bit;
}

// Reduces the bit to exactly 0 or 1, whatever its position in flags, and gives 0 for a null level.
int getflag(kq_tbase *level, uint32_t bit)
{
    return level != nullptr && (level->flags & bit) != 0 ? 1 : 0;
}

// The copy is bounded by kq_base_sequencenamesize, the limit applied to both the current and the
// next sequence name.
void copysequence(char *to, const char *name)
{
    kq_str_copysize(to, name, kq_base_sequencenamesize);
}

} // namespace

// ---- lifecycle ----

kq_tbase *kq_base_new()
{
    // The cleared record is a valid empty level: null lists and pools, counts of 0 and no flag
    // set. The insert below relies on this, as it walks the model and bitmap lists and looks at
    // the old world.
    auto *level = static_cast<kq_tbase *>(kq_mem_clearallocdebug(sizeof(kq_tbase), source, __LINE__));
    if (level == nullptr)
        return nullptr;
    kq_base_insertworld3d(level, kq_world3d_createemptyworld3d());
    return level;
}

kq_tbase *kq_base_addref(kq_tbase *level)
{
    return kq_parentclass_addref(level);
}

int kq_base_getref(kq_tbase *level)
{
    return kq_parentclass_getref(level);
}

// Drops one reference and frees the level only when the count falls below 0. A level with one
// added reference goes from 1 to 0 on the first call and survives; the second call takes it to -1
// and destroys it.
void kq_base_free(kq_tbase *level)
{
    if (level == nullptr || kq_parentclass_release(level) >= 0)
        return;
    kq_camera_forgetlevel(level);
    if (kq_base_isinstalled(level) != 0) {
        kq_sys_interrupt(kq_base_installedmessage, source, __LINE__);
        // Nothing may keep reaching a freed level, not even from a frame
        // it was freed in.
        level->flags &= ~kq_base_flagmanaging;
        kq_base_uninstall(level);
    }
    if (level->zoz != nullptr)
        kq_mem_deallocdebug(level->zoz, source, __LINE__);
    level->zoz = nullptr;
    level->zozsize = 0;
    kq_base_freeeventbox(level);
    kq_base_freepathfind(level);
    kq_base_freepath(level);
    kq_base_freebitmap(level);
    kq_base_freeshadow(level);
    kq_base_freebundle(level);
    kq_base_freelight(level);
    // Actors are released before the models, and both before the world.
    for (int i = 0; level->actor != nullptr && i < level->nbactor; i++)
        kq_actor_free(level->actor[i]);
    kq_array_freedebug(&level->nbactor, asarray(&level->actor), source, __LINE__);
    // Freeing a model needs the world, so the world is freed only after this loop.
    for (int i = 0; level->model != nullptr && i < level->nbmodel; i++)
        kq_model_free(level->model[i], level->world);
    kq_array_freedebug(&level->nbmodel, asarray(&level->model), source, __LINE__);
    // The pools of a level freed while running.
    freepool(&level->projectile);
    freepool(&level->projectilevar);
    freepool(&level->immediatelight);
    freepool(&level->message);
    if (level->field != nullptr)
        kq_field_free(level->field);
    level->field = nullptr;
    kq_world3d_free(level->world);
    level->world = nullptr;
    // The parent is told once the contents are gone but while the record still exists, because the
    // callback and its value are read from the record.
    kq_parentclass_notify(level);
    kq_mem_deallocdebug(level, source, __LINE__);
    kq_sys_purgeall();
}

void *kq_base_getparentclass(kq_tbase *level)
{
    return kq_parentclass_getparentclass(level);
}

void kq_base_setparentclass(kq_tbase *level, void *value, kq_tdeleteparentclass callback)
{
    kq_parentclass_setparentclass(level, value, callback);
}

// Replaces the level's world and takes ownership of the new one. Nothing happens for a null level
// or world, for the world already in place, which would otherwise be freed and then used, or for
// an installed level. In the refused case the world stays the caller's.
void kq_base_insertworld3d(kq_tbase *level, kq_tworld3d *world)
{
    if (level == nullptr || world == nullptr || world == level->world || refuseinstalled(level, __LINE__))
        return;
    // The old world takes its scenes and bitmaps with it: the models and
    // the bitmap materials keep copies of their own.
    for (int i = 0; level->model != nullptr && i < level->nbmodel; i++) {
        kq_tmodel *model = level->model[i];
        if (model == nullptr || model->skin == nullptr)
            continue;
        // The copy has to be made before the skin is released from the old world, which must still
        // be alive for both calls.
        kq_tskin *copy = kq_skin_copy(model->skin);
        kq_skin_free(level->world, model->skin);
        model->skin = copy;
    }
    for (int i = 0; level->bitmap != nullptr && i < level->nbbitmap; i++) {
        kq_tmaterial3d *material = level->bitmap[i];
        if (material != nullptr && material->bitmap != nullptr)
            material->bitmap = kq_bitmap_copy(material->bitmap);
    }
    // The old world can go only now that no model or bitmap material depends on its data.
    kq_world3d_free(level->world);
    level->world = world;
    // The world keeps a pointer back to its level, so code holding only the world can reach the
    // level.
    kq_world3d_setuserptr(world, level);
    // Comes last, since attachworld reads level->world and registers the copies made above.
    attachworld(level);
}

// ---- accessors ----

char *kq_base_getname(kq_tbase *level)
{
    return level != nullptr ? level->name : nullptr;
}

// A null name clears the stored one.
void kq_base_setname(kq_tbase *level, const char *name)
{
    if (level != nullptr)
        kq_str_copy(level->name, name != nullptr ? name : "");
}

kq_tworld3d *kq_base_getworld3d(kq_tbase *level)
{
    return kq_recordget(level, &kq_tbase::world);
}

kq_tfield *kq_base_getfield(kq_tbase *level)
{
    return kq_recordget(level, &kq_tbase::field);
}

// The level frees the field it holds when it is destroyed, so the caller must not free it while it
// is set.
void kq_base_setfield(kq_tbase *level, kq_tfield *field)
{
    kq_recordset(level, &kq_tbase::field, field);
}

// Both outputs are written even for a null level, as 0 and null, so neither pointer may be null.
// The bytes remain the level's.
void kq_base_getzoz(kq_tbase *level, int *size, uint8_t **bytes)
{
    *size = level != nullptr ? level->zozsize : 0;
    *bytes = level != nullptr ? level->zoz : nullptr;
}

// The level keeps the pointer itself, not a copy, and kq_base_free releases it with
// kq_mem_deallocdebug, so the buffer must come from the matching allocator. An installed level is
// reported, yet the new bytes are still stored.
void kq_base_setzoz(kq_tbase *level, int size, uint8_t *bytes)
{
    if (level == nullptr)
        return;
    reportinstalled(level, __LINE__);
    level->zozsize = size;
    level->zoz = bytes;
}

int kq_base_getworld3drendersequence(kq_tbase *level)
{
    return kq_recordget(level, &kq_tbase::rendersequence);
}

void kq_base_setworld3drendersequence(kq_tbase *level, int mask)
{
    kq_recordset(level, &kq_tbase::rendersequence, mask);
}

kq_tbase *kq_base_getinstalledbase()
{
    return ptr_tglobalbase.installedlevel;
}

namespace {

int cursorinstalled()
{
    return kq_base_getinstalledbase() != nullptr ? 1 : 0;
}

int cursormaterialindex(const char *name)
{
    return kq_world3d_getnamedmaterial3dindex(kq_base_getworld3d(kq_base_getinstalledbase()), name);
}

// With no level installed, the two getters write zeros for position and angles.
void cursorcamera(float *x, float *y, float *z, int *angx, int *angy, int *angz)
{
    kq_base_getcamerapos(kq_base_getinstalledbase(), x, y, z);
    kq_base_getcameraang(kq_base_getinstalledbase(), angx, angy, angz);
}

int cursortestcylinder(int mask, float x, float y, float z, float radius, float *ex, float *ey, float *ez,
                       float *nx, float *ny, float *nz)
{
    return kq_world3d_testcol3dcylinder(kq_base_getworld3d(kq_base_getinstalledbase()), mask, x, y, z, radius, ex,
                                        ey, ez, nx, ny, nz);
}

// The entries are positional and must follow the member order of kq_tcursorlevellend. The table
// has static storage, so the pointer handed over during start-up below stays valid for the whole
// run.
const kq_tcursorlevellend cursorlend = {cursorinstalled, cursormaterialindex,    kq_render_shader, kq_render_sprite,
                                        cursorcamera,    kq_math_invertcamera2d, cursortestcylinder};

} // namespace

// The game cursor sits in the screen layer: its material sprites and the
// point under them need the installed level, its world and the pipeline.
[[maybe_unused]] const bool kq_base_cursorlent = (kq_cursor_setlevellend(&cursorlend), true);

int kq_base_isinstalled(kq_tbase *level)
{
    return getflag(level, kq_base_flaginstalled);
}

int kq_base_ismanaging(kq_tbase *level)
{
    return getflag(level, kq_base_flagmanaging);
}

// Raises the quit bit whatever the value, 0 included, so passing 0 is a request to quit with
// result 0 and does not cancel an earlier one. A later call replaces the value.
void kq_base_setflagquit(kq_tbase *level, int value)
{
    if (level == nullptr)
        return;
    level->flags |= kq_base_flagquit;
    level->quitvalue = value;
}

// Gives -1 while no quit was requested. After kq_base_setflagquit(level, 0) it gives 0, so callers
// must compare with -1 rather than test for nonzero.
int kq_base_getflagquit(kq_tbase *level)
{
    return getflag(level, kq_base_flagquit) != 0 ? level->quitvalue : -1;
}

void kq_base_setblendmode(kq_tbase *level, int on)
{
    setflag(level, kq_base_flagblendmode, on != 0);
}

int kq_base_getblendmode(kq_tbase *level)
{
    return getflag(level, kq_base_flagblendmode);
}

// The lock is one bit, not a counter: after two locks a single unlock releases it.
void kq_base_lock(kq_tbase *level)
{
    setflag(level, kq_base_flaglock, true);
}

void kq_base_unlock(kq_tbase *level)
{
    setflag(level, kq_base_flaglock, false);
}

int kq_base_getlock(kq_tbase *level)
{
    return getflag(level, kq_base_flaglock);
}

// A separate bit from kq_base_lock; neither lock affects the other.
void kq_base_lockdisplay(kq_tbase *level)
{
    setflag(level, kq_base_flaglockdisplay, true);
}

void kq_base_unlockdisplay(kq_tbase *level)
{
    setflag(level, kq_base_flaglockdisplay, false);
}

int kq_base_getlockdisplay(kq_tbase *level)
{
    return getflag(level, kq_base_flaglockdisplay);
}

void kq_base_setcamerapos(kq_tbase *level, float x, float y, float z)
{
    if (level == nullptr)
        return;
    level->camerax = x;
    level->cameray = y;
    level->cameraz = z;
}

// Writes zeros for a null level; the three output pointers themselves must not be null.
void kq_base_getcamerapos(kq_tbase *level, float *x, float *y, float *z)
{
    *x = level != nullptr ? level->camerax : 0.0f;
    *y = level != nullptr ? level->cameray : 0.0f;
    *z = level != nullptr ? level->cameraz : 0.0f;
}

void kq_base_setcameraang(kq_tbase *level, int x, int y, int z)
{
    if (level == nullptr)
        return;
    level->cameraanglex = x;
    level->cameraangley = y;
    level->cameraanglez = z;
}

void kq_base_getcameraang(kq_tbase *level, int *x, int *y, int *z)
{
    *x = level != nullptr ? level->cameraanglex : 0;
    *y = level != nullptr ? level->cameraangley : 0;
    *z = level != nullptr ? level->cameraanglez : 0;
}

int kq_base_getcamerasector(kq_tbase *level)
{
    return kq_recordget(level, &kq_tbase::camerasector);
}

// ---- list counts, indexed lookups and indexes ----

int kq_base_getnbmodel(kq_tbase *level)
{
    return kq_recordget(level, &kq_tbase::nbmodel);
}

int kq_base_getnbactor(kq_tbase *level)
{
    return kq_recordget(level, &kq_tbase::nbactor);
}

int kq_base_getnblight(kq_tbase *level)
{
    return kq_recordget(level, &kq_tbase::nblight);
}

int kq_base_getnbbitmap(kq_tbase *level)
{
    return kq_recordget(level, &kq_tbase::nbbitmap);
}

int kq_base_getnbpath(kq_tbase *level)
{
    return kq_recordget(level, &kq_tbase::nbpath);
}

int kq_base_getnbpathfind(kq_tbase *level)
{
    return kq_recordget(level, &kq_tbase::nbpathfind);
}

int kq_base_getnbshadow(kq_tbase *level)
{
    return kq_recordget(level, &kq_tbase::nbshadow);
}

// This and the lookups that follow hand out the level's own pointer without adding a reference,
// and give null for a null level or an index out of range.
kq_tmodel *kq_base_getindexedmodel(kq_tbase *level, int index)
{
    return level != nullptr ? indexed(level->nbmodel, level->model, index) : nullptr;
}

kq_tactor *kq_base_getindexedactor(kq_tbase *level, int index)
{
    return level != nullptr ? indexed(level->nbactor, level->actor, index) : nullptr;
}

kq_tlight *kq_base_getindexedlight(kq_tbase *level, int index)
{
    return level != nullptr ? indexed(level->nblight, level->light, index) : nullptr;
}

kq_tmaterial3d *kq_base_getindexedbitmapmaterial3d(kq_tbase *level, int index)
{
    return level != nullptr ? indexed(level->nbbitmap, level->bitmap, index) : nullptr;
}

kq_tpath *kq_base_getindexedpath(kq_tbase *level, int index)
{
    return level != nullptr ? indexed(level->nbpath, level->path, index) : nullptr;
}

kq_tpathfind *kq_base_getindexedpathfind(kq_tbase *level, int index)
{
    return level != nullptr ? indexed(level->nbpathfind, level->pathfind, index) : nullptr;
}

// The index searches return -1 for a null level, a null object or one that is not in the list. A
// found index holds only until the list changes.
int kq_base_getmodelindex(kq_tbase *level, kq_tmodel *model)
{
    return level != nullptr ? indexof(level->nbmodel, level->model, model) : -1;
}

int kq_base_getactorindex(kq_tbase *level, kq_tactor *actor)
{
    return level != nullptr ? indexof(level->nbactor, level->actor, actor) : -1;
}

int kq_base_getlightindex(kq_tbase *level, kq_tlight *light)
{
    return level != nullptr ? indexof(level->nblight, level->light, light) : -1;
}

int kq_base_getbitmapmaterial3dindex(kq_tbase *level, kq_tmaterial3d *material)
{
    return level != nullptr ? indexof(level->nbbitmap, level->bitmap, material) : -1;
}

int kq_base_getpathindex(kq_tbase *level, kq_tpath *path)
{
    return level != nullptr ? indexof(level->nbpath, level->path, path) : -1;
}

int kq_base_getpathfindindex(kq_tbase *level, kq_tpathfind *pathfind)
{
    return level != nullptr ? indexof(level->nbpathfind, level->pathfind, pathfind) : -1;
}

// Null when the level has no such pool, since freepool clears the pointer when it frees one.
kq_txarray *kq_base_getprojectilexarray(kq_tbase *level)
{
    return kq_recordget(level, &kq_tbase::projectile);
}

kq_txarray *kq_base_getimmediatelightxarray(kq_tbase *level)
{
    return kq_recordget(level, &kq_tbase::immediatelight);
}

// ---- global shadow settings ----

void kq_base_setglobalshadowcolor(kq_tbase *level, int alpha, int red, int green, int blue)
{
    if (level == nullptr)
        return;
    level->shadowalpha = alpha;
    level->shadowred = red;
    level->shadowgreen = green;
    level->shadowblue = blue;
}

// A null level reads as 0 in all four components; the output pointers must not be null.
void kq_base_getglobalshadowcolor(kq_tbase *level, int *alpha, int *red, int *green, int *blue)
{
    *alpha = level != nullptr ? level->shadowalpha : 0;
    *red = level != nullptr ? level->shadowred : 0;
    *green = level != nullptr ? level->shadowgreen : 0;
    *blue = level != nullptr ? level->shadowblue : 0;
}

void kq_base_setglobalshadowrender(kq_tbase *level, int render)
{
    kq_recordset(level, &kq_tbase::shadowrender, render);
}

int kq_base_getglobalshadowrender(kq_tbase *level)
{
    return kq_recordget(level, &kq_tbase::shadowrender);
}

void kq_base_setglobalshadowmaterial(kq_tbase *level, int material)
{
    kq_recordset(level, &kq_tbase::shadowmaterial, material);
}

int kq_base_getglobalshadowmaterial(kq_tbase *level)
{
    return kq_recordget(level, &kq_tbase::shadowmaterial);
}

void kq_base_setglobalshadowcollisionid(kq_tbase *level, int id)
{
    kq_recordset(level, &kq_tbase::shadowcollisionid, id);
}

int kq_base_getglobalshadowcollisionid(kq_tbase *level)
{
    return kq_recordget(level, &kq_tbase::shadowcollisionid);
}

void kq_base_setglobalshadowprecision(kq_tbase *level, float precision)
{
    kq_recordset(level, &kq_tbase::shadowprecision, precision);
}

float kq_base_getglobalshadowprecision(kq_tbase *level)
{
    return kq_recordget(level, &kq_tbase::shadowprecision);
}

void kq_base_setglobalshadowdistance(kq_tbase *level, float distance)
{
    kq_recordset(level, &kq_tbase::shadowdistance, distance);
}

float kq_base_getglobalshadowdistance(kq_tbase *level)
{
    return kq_recordget(level, &kq_tbase::shadowdistance);
}

// ---- fog ----

void kq_base_enablefog(kq_tbase *level, int depth, int densitystart, int density, int start, int step, int red,
                       int green, int blue, int fadefactor)
{
    if (level == nullptr)
        return;
    // Positional initialisation: the values must stay in the member order of kq_tbasefog.
    level->fogtarget = {depth, densitystart, density, start, step, red, green, blue};
    level->fogfadefactor = fadefactor;
    // In a fade, level->fog keeps its present values as the starting point and only the target
    // changes. The state is fading even when depth is 0, so a fade toward no fog is not yet fogoff
    // here.
    if (fadefactor != 0) {
        level->fogstate = kq_base_fogfading;
        return;
    }
    // Without a fade the depth alone decides: depth 0 gives fogoff and any other depth fogon, and
    // the current fog jumps to the target.
    level->fogstate = depth != 0 ? kq_base_fogon : kq_base_fogoff;
    level->fog = level->fogtarget;
}

// Fades the fog out instead of cutting it: the target has depth 0 and a black colour, and the
// factor 16 sends kq_base_enablefog down its fading branch. For an immediate stop, call
// kq_base_enablefog with depth 0 and fadefactor 0.
void kq_base_disablefog(kq_tbase *level)
{
    if (level == nullptr)
        return;
    // Density, start and step are taken from the fog as it is now, not from an earlier target, so
    // an interrupted fade continues from its present values.
    const kq_tbasefog &f = level->fog;
    kq_base_enablefog(level, 0, f.densitystart, f.density, f.start, f.step, 0, 0, 0, 16);
}

// ---- sequences and the memory card ----

void kq_base_setsequence(const char *name, int type, int id)
{
    copysequence(ptr_tglobalbase.sequencename, name);
    ptr_tglobalbase.sequencetype = type;
    ptr_tglobalbase.sequenceid = id;
}

// Returns the global buffer itself: its text changes with the next kq_base_setsequence.
char *kq_base_getsequencename()
{
    return ptr_tglobalbase.sequencename;
}

int kq_base_getsequencetype()
{
    return ptr_tglobalbase.sequencetype;
}

int kq_base_getsequenceid()
{
    return ptr_tglobalbase.sequenceid;
}

// Stored apart from the current sequence, which this call leaves untouched.
void kq_base_setnextsequence(const char *name, int type, int id)
{
    copysequence(ptr_tglobalbase.nextsequencename, name);
    ptr_tglobalbase.nextsequencetype = type;
    ptr_tglobalbase.nextsequenceid = id;
}

char *kq_base_getnextsequencename()
{
    return ptr_tglobalbase.nextsequencename;
}

int kq_base_getnextsequencetype()
{
    return ptr_tglobalbase.nextsequencetype;
}

int kq_base_getnextsequenceid()
{
    return ptr_tglobalbase.nextsequenceid;
}

// Only the pointer is kept, and freeing a level does not touch it, so the stream must outlive its
// use here or be replaced with null first.
void kq_base_setmemorycardstream(kq_tstream *stream)
{
    ptr_tglobalbase.memorycard = stream;
}

kq_tstream *kq_base_getmemorycardstream()
{
    return ptr_tglobalbase.memorycard;
}
