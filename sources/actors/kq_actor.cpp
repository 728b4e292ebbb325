// Actors: the record, its lifecycle, its model binding and its plain
// accessors.
#include "kq_actor.h"

#include "kq_automat.h"
#include "kq_base.h"
#include "kq_camera.h"
#include "kq_consolprint.h"
#include "kq_field.h"
#include "kq_mem.h"
#include "kq_model.h"
#include "kq_fastcol3d.h"
#include "kq_parentclass.h"
#include "kq_particle.h"
#include "kq_physic.h"
#include "kq_player.h"
#include "kq_plugin.h"
#include "kq_recordfield.h"
#include "kq_skin.h"
#include "kq_sound.h"
#include "kq_str.h"
#include "kq_sys.h"
#include "kq_world3d.h"
#include "kq_zovcall.h"

namespace {

// Passed with __LINE__ to the debug allocator and to kq_sys_interrupt, so that a block or an error
// can be traced to its place here.
constexpr char kq_actor_source[] = "kq_actor";
constexpr const char *kq_actor_notinstalled = kq_base_notinstalled;
constexpr char kq_actor_badmodel[] = "kq_actor_install() warning: invalid model index.";
// Time factors are in 256ths of the normal pace: reset gives 256, and kq_actor_settimefactor
// accepts 0 up to 65536, which is 256 times normal.
constexpr int kq_actor_timefactornormal = 256;
constexpr int kq_actor_timefactormax = 65536;
// A mask of two bits tested with != 0, so either one makes a sound persistent. The loop bit 0x4 is
// inside it: a looping sound is therefore always persistent, while flags of 0x2 give a persistent
// sound that does not loop.
constexpr int kq_actor_soundpersistent = 0x6;
constexpr int kq_actor_soundloop = 0x4;
// Assigned whole by reset, not merged, so that every other flag, the three no-collision bits
// included, starts clear at each install.
constexpr uint32_t kq_actor_installflags = kq_actor_flagdisplay | kq_actor_flagblendanim;
// The sheet's "collisionid" default: an actor without a sheet collides
// (with projectiles and actors) as one with a default sheet does.
constexpr int kq_actor_installcollisionid = 0x1;

// Getters of several values read a null actor as this zeroed record.
const kq_tactor kq_actor_zero{};

// The result refers to the caller's record or to the shared constant one, so it is for reading;
// writers test for null themselves.
const kq_tactor &orzero(const kq_tactor *actor)
{
    return actor != nullptr ? *actor : kq_actor_zero;
}

// The member pointer picks which three-element array is copied, so one body serves positions
// (float) and angles (int). A null actor writes three zeros; the three output pointers are written
// without a test and must be valid.
template <typename T> void read3(const kq_tactor *actor, T (kq_tactor::*field)[3], T *x, T *y, T *z)
{
    const T (&v)[3] = orzero(actor).*field;
    *x = v[0];
    *y = v[1];
    *z = v[2];
}

// The counterpart of read3: a null actor is ignored. T is deduced from the field and from each
// value, so passing a float for an angle fails to compile instead of being converted.
template <typename T> void write3(kq_tactor *actor, T (kq_tactor::*field)[3], T x, T y, T z)
{
    if (actor == nullptr)
        return;
    T (&v)[3] = actor->*field;
    v[0] = x;
    v[1] = y;
    v[2] = z;
}

// With 3 models the valid indices are 0 to 2. A level that has no model table accepts none, so
// callers may index the table right after a true result.
bool inlevel(const kq_tbase *level, int index)
{
    return level != nullptr && level->model != nullptr && index >= 0 && index < level->nbmodel;
}

kq_tmodel *levelmodel(kq_tbase *level, int index)
{
    return inlevel(level, index) ? level->model[index] : nullptr;
}

// Null actors are ignored here, so the one-line flag setters further down need no test of their
// own.
void setbit(kq_tactor *actor, uint32_t bit, bool on)
{
    if (actor == nullptr)
        return;
    if (on)
        actor->flags |= bit;
    else
        actor->flags &= ~bit;
}

// Returns exactly 1 or 0 whatever the position of the bit, which the collision getters rely on
// when they compute 1 - hasbit.
int hasbit(const kq_tactor *actor, uint32_t bit)
{
    return (orzero(actor).flags & bit) != 0 ? 1 : 0;
}

// The clock at the start of the played clip: the level's plugin callback
// for a model animated by a plugin, else the skin's.
int startcount(const kq_tbase *level, const kq_tactor *actor)
{
    // The level is read without a test: reset gets here only from kq_actor_install, which has
    // already refused a missing level.
    kq_tplugincallback *callback = level->callback[kq_base_callbackskininitanim];
    if (actor->model != nullptr && actor->model->customskin != nullptr && callback != nullptr) {
        // The callback takes its arguments from numbered slots, so both must be filled before it
        // runs. Slot 1 carries playedanim, which reset has to set before calling startcount.
        kq_plugin_callbacksetvoidparameter(0, actor->model);
        kq_plugin_callbacksetintparameter(1, actor->playedanim);
        return kq_plugin_callbackrunintfunction(callback);
    }
    return kq_skin_initanim(kq_model_getskin(actor->model), 0);
}

// Puts the record in its starting state for a play. The model must already be bound, because the
// collision cylinder and the animation clock are taken from it. Physic, automat, clone buffer and
// message pointers are overwritten, so kq_actor_uninstall has to release an earlier play before
// the next install. Fields not named here, such as loddistance, rendersequence and the user
// pointer, keep their values.
void reset(const kq_tbase *level, kq_tactor *actor)
{
    actor->flags = kq_actor_installflags;
    actor->scriptclass = nullptr;
    float height = 0.0f;
    float radius = 0.0f;
    kq_model_getcolcylinder(actor->model, &height, &radius);
    actor->colcylinderheight = height;
    actor->colcylinderradius = radius;
    actor->colcylinderid = kq_actor_installcollisionid;
    // Whatever an earlier play left is not released here.
    actor->physic = nullptr;
    actor->automat = nullptr;
    actor->currentanim = 0;
    actor->blendanimfactor = 1.0f;
    // kq_actor_computevisibility hands this value to kq_world3d_testsector as the previous sector
    // and stores the answer back, so -1 starts the search without one.
    actor->currentsector = -1;
    actor->clonedvar = nullptr;
    actor->nbmessage = 0;
    actor->messagelist = nullptr;
    actor->messagecurrent = nullptr;
    actor->soundstate = 0;
    actor->playedanim = 0;
    // Must come after playedanim is cleared, since the plugin path reads it. Both counters then
    // start equal, with no time elapsed between them.
    actor->lastcount = startcount(level, actor);
    actor->animcount = actor->lastcount;
    actor->timefactor = kq_actor_timefactornormal;
    for (int i = 0; i < 3; i++) {
        // All three positions start at the same point, so the first step sees no displacement that
        // the actor did not make.
        actor->colpos[i] = actor->firstpos[i];
        actor->pos[i] = actor->firstpos[i];
        actor->previouspos[i] = actor->firstpos[i];
        actor->ang[i] = actor->firstang[i];
    }
    kq_fastcol3d_resettest(&actor->colface);
    write3(actor, &kq_tactor::colnorm, 0.0f, -1.0f, 0.0f);
    for (int32_t &label : actor->label)
        label = 0;
}

// The default is given as text, like the key itself. The result is the raw integer, not reduced to
// 0 or 1, so callers choose their own comparison.
int readbool(kq_tfield *field, const char *name, const char *defaultvalue)
{
    return kq_field_forcegetnamedkeyint(field, name, -1, defaultvalue, "bool");
}

// 32 times the larger cylinder dimension, a centred cylinder's height
// counted twice, as the key's text.
void defaultloddistance(kq_tmodel *model, char *text)
{
    float height = 0.0f;
    float radius = 0.0f;
    kq_model_getcolcylinder(model, &height, &radius);
    if (kq_model_getflagmirrorcolcylinder(model) != 0)
        height = height * 2.0f;
    // A plain cylinder of height 50 and radius 20 gives 32 * 50 = 1600. If it is centred the
    // height counts as 100 and the result is 3200. It is written as text because the field reader
    // takes its default in that form.
    kq_str_floattodec(text, 32.0f * (radius > height ? radius : height));
}

// A name that matches no group leaves currentanim at the 0 set by reset. A matching group yields
// one of its clips at random, which kq_actor_setnextanim still clamps to the skin's range.
void startfirstanim(kq_tactor *actor, const char *name)
{
    const int group = kq_model_getnamedgroupanim(actor->model, name);
    if (group >= 0)
        kq_actor_setnextanim(actor, kq_model_getrandomgroupanim(actor->model, group));
}

// The sheet's keys, declared in their order; whether an automat is asked for.
bool readsheet(kq_tbase *level, kq_tactor *actor)
{
    kq_tfield *field = actor->field;
    char text[kq_actor_namesize];
    // Paired with kq_field_insertheader at the end. Every forced read lies between the two calls,
    // and the function has a single exit so that no path skips the second one.
    kq_field_startheader(field);
    setbit(actor, kq_actor_flagblendanim, readbool(field, "blendanim", "1") != 0);
    setbit(actor, kq_actor_flagdisplay, readbool(field, "display", "1") != 0);
    actor->colcylinderid = kq_field_forcegetnamedkeyint(field, "collisionid", -1, "0x1", "id");
    // The key says "collide" while the flag says "do not". reset left the three no-collision bits
    // clear, so they only need setting when a key is 0.
    if (readbool(field, "collision2d", "1") == 0)
        actor->flags |= kq_actor_flagnocollision2d;
    if (readbool(field, "collision3d", "1") == 0)
        actor->flags |= kq_actor_flagnocollision3d;
    if (readbool(field, "collisionactor", "1") == 0)
        actor->flags |= kq_actor_flagnocollisionactor;
    setbit(actor, kq_actor_flagshadow, readbool(field, "shadow", "0") != 0);
    actor->rendersequence = kq_field_forcegetnamedkeyint(field, "rendersequence", -1, "0", "id");
    kq_field_forcegetnamedkeyvalue(field, "firstanim", -1, "", "string", text);
    // Must run before the next read, which reuses the same text buffer for the sound's file name.
    startfirstanim(actor, text);
    // The key holds four comma-separated parts: 0 the file, 1 the volume, 2 the pitch, 3 the
    // distance. A bare ".snd" in part 0 is the default and stands for no sound.
    kq_field_forcegetnamedkeyvalue(field, "sound3d", 0, ".snd,255,256,2048.0", "", text);
    if (kq_str_cmpcase(text, ".snd") != 0) {
        const float distance = kq_field_getnamedkeyfloat(field, "sound3d", 3);
        const int pitch = kq_field_getnamedkeyint(field, "sound3d", 2);
        const int volume = kq_field_getnamedkeyint(field, "sound3d", 1);
        // The loop flag makes the sound persistent: its settings stay in the actor, and if the
        // camera is too far away it is marked as waiting instead of dropped. The distance is
        // measured from pos, which reset has just set to the first position.
        kq_actor_playsound(level, actor, text, volume, pitch, distance, kq_actor_soundloop);
    }
    char lod[kq_actor_namesize];
    defaultloddistance(actor->model, lod);
    actor->loddistance = kq_field_forcegetnamedkeyfloat(field, "loddistance", -1, lod, "float1");
    // Compared with 1 and not merely with non-zero: a key of 2 would turn the shadow on, yet asks
    // for no automat.
    const bool automat = readbool(field, "createautomat", "0") == 1;
    // The automat is left to the caller, which creates it once the sheet has been read to the end.
    kq_field_insertheader(field);
    return automat;
}

// Whatever follows the actor or aims at it would read the freed record:
// emitters stop following, the level's automats drop a target standing on
// it, and its own automat and that automat's player are left without it.
void unbind(kq_tactor *actor)
{
    for (int i = kq_particle_managergetnbemitter() - 1; i >= 0; i--) {
        kq_tparticleemitter *e = kq_particle_managergetindexedemitter(i);
        if (e != nullptr && kq_particle_emittergetactor(e) == actor) {
            kq_particle_emittersetactor(e, nullptr);
            kq_particle_emitterenable(e, 0);
        }
    }
    kq_tbase *level = kq_base_getinstalledbase();
    for (int i = 0; i < kq_base_getnbactor(level); i++) {
        kq_tactor *other = kq_base_getindexedactor(level, i);
        // The dying actor's own automat is passed over here and handled below. For the others the
        // test goes through the target record to the actor it stands on; only the link is dropped,
        // the target record itself is not freed.
        kq_tautomat *aimer = other != nullptr && other != actor ? other->automat : nullptr;
        if (aimer != nullptr && aimer->target != nullptr && aimer->target->actor == actor)
            aimer->target = nullptr;
    }
    // The back pointer is cleared only if it still names this actor, so an automat that has since
    // been tied to another one keeps its link.
    kq_tautomat *own = actor->automat;
    if (own != nullptr && own->actor == actor)
        own->actor = nullptr;
    // The automat still owns its player and frees it; the player only
    // loses the actor it drove.
    if (own != nullptr && own->player != nullptr && own->player->actor == actor)
        own->player->actor = nullptr;
}

} // namespace

// ---- lifecycle ----

kq_tactor *kq_actor_new()
{
    // The record comes back cleared. The starting values that are not zero, such as a time factor
    // of 256 and a sector of -1, arrive with kq_actor_install.
    return static_cast<kq_tactor *>(kq_mem_clearallocdebug(sizeof(kq_tactor), kq_actor_source, __LINE__));
}

// Drops one reference. A result of 0 or more means other holders remain: it is returned and the
// record stays untouched. Only a negative result destroys the actor. What a play adds, such as the
// physic, the automat, the messages and the custom matrix, is released by kq_actor_uninstall and
// not here, so that call comes first.
int kq_actor_free(kq_tactor *actor)
{
    if (actor == nullptr)
        return 0;
    const int ref = kq_parentclass_release(actor);
    if (ref >= 0)
        return ref;
    // The outside links are cut and the notification sent while the record and its sheet still
    // exist; the memory goes last. Moving the release up would let these calls read a freed actor.
    kq_camera_forgetactor(actor);
    unbind(actor);
    kq_parentclass_notify(actor);
    if (actor->field != nullptr)
        kq_field_free(actor->field);
    kq_mem_deallocdebug(actor, kq_actor_source, __LINE__);
    return ref;
}

kq_tactor *kq_actor_addref(kq_tactor *actor)
{
    return kq_parentclass_addref(actor);
}

int kq_actor_getref(kq_tactor *actor)
{
    return kq_parentclass_getref(actor);
}

void *kq_actor_getparentclass(kq_tactor *actor)
{
    return kq_parentclass_getparentclass(actor);
}

kq_tactor *kq_actor_setparentclass(kq_tactor *actor, void *value, kq_tdeleteparentclass callback)
{
    return kq_parentclass_setparentclass(actor, value, callback);
}

// ---- properties ----

char *kq_actor_getname(kq_tactor *actor)
{
    // Points into the record itself, so it is valid only as long as the actor, and a later
    // kq_actor_setname changes the text it shows.
    return actor != nullptr ? actor->name : nullptr;
}

void kq_actor_setname(kq_tactor *actor, const char *name)
{
    if (actor != nullptr)
        kq_str_copy(actor->name, name);
}

char *kq_actor_getclassname(kq_tactor *actor)
{
    return actor != nullptr ? actor->classname : nullptr;
}

void kq_actor_setclassname(kq_tactor *actor, const char *name)
{
    if (actor != nullptr)
        kq_str_copy(actor->classname, name);
}

kq_tfield *kq_actor_getfield(kq_tactor *actor)
{
    return actor != nullptr ? actor->field : nullptr;
}

// The actor takes the sheet over: kq_actor_free releases whichever one it holds at the end. A
// sheet that is replaced here is not released, so the caller must keep track of it. The keys take
// effect at the next kq_actor_install.
void kq_actor_setfield(kq_tactor *actor, kq_tfield *field)
{
    if (actor != nullptr)
        actor->field = field;
}

// Index and pointer change together or, for an index outside the level, not at all. The collision
// cylinder and the animation clock still describe the former model until the next install.
void kq_actor_setmodelindex(kq_tbase *level, kq_tactor *actor, int index)
{
    if (actor == nullptr || !inlevel(level, index))
        return;
    actor->modelindex = index;
    actor->model = levelmodel(level, index);
}

int kq_actor_getmodelindex(kq_tactor *actor)
{
    return actor != nullptr ? actor->modelindex : 0;
}

kq_tmodel *kq_actor_getmodel(kq_tactor *actor)
{
    return actor != nullptr ? actor->model : nullptr;
}

// Goes through the index and the given level, not through the bound pointer, so it also answers
// for an actor that has an index but has not been installed yet.
char *kq_actor_getmodelname(kq_tbase *level, kq_tactor *actor)
{
    return actor != nullptr ? kq_model_getname(levelmodel(level, actor->modelindex)) : nullptr;
}

kq_tskin *kq_actor_getskin(kq_tactor *actor)
{
    return kq_model_getskin(kq_actor_getmodel(actor));
}

void kq_actor_getfirstpos(kq_tactor *actor, float *x, float *y, float *z)
{
    read3(actor, &kq_tactor::firstpos, x, y, z);
}

// Moves the actor as well as its starting point. previouspos and colpos are left alone;
// kq_actor_resetpos or an install brings them in line.
void kq_actor_setfirstpos(kq_tactor *actor, float x, float y, float z)
{
    write3(actor, &kq_tactor::firstpos, x, y, z);
    kq_actor_setpos(actor, x, y, z);
}

void kq_actor_getfirstang(kq_tactor *actor, int *x, int *y, int *z)
{
    read3(actor, &kq_tactor::firstang, x, y, z);
}

// Turns the actor at once too, and reset copies the same angles back at each install.
void kq_actor_setfirstang(kq_tactor *actor, int x, int y, int z)
{
    write3(actor, &kq_tactor::firstang, x, y, z);
    kq_actor_setang(actor, x, y, z);
}

void kq_actor_getpos(kq_tactor *actor, float *x, float *y, float *z)
{
    read3(actor, &kq_tactor::pos, x, y, z);
}

void kq_actor_setpos(kq_tactor *actor, float x, float y, float z)
{
    write3(actor, &kq_tactor::pos, x, y, z);
}

void kq_actor_getang(kq_tactor *actor, int *x, int *y, int *z)
{
    read3(actor, &kq_tactor::ang, x, y, z);
}

void kq_actor_setang(kq_tactor *actor, int x, int y, int z)
{
    write3(actor, &kq_tactor::ang, x, y, z);
}

// Starts an actor in the installed level. The order matters: the model is bound first because
// reset measures it, reset runs before the sheet so that the sheet's keys override the defaults,
// and the automat comes last because reset clears that pointer. Without a sheet the actor plays on
// the defaults alone.
void kq_actor_install(kq_tactor *actor)
{
    if (actor == nullptr)
        return;
    kq_tbase *level = kq_base_getinstalledbase();
    if (level == nullptr) {
        kq_sys_interrupt(kq_actor_notinstalled, kq_actor_source, __LINE__);
        return;
    }
    // A damaged file keeps a stray index until the next check: the actor
    // plays without a model.
    if (!inlevel(level, actor->modelindex))
        kq_winbox_printcolorconsol(kq_actor_badmodel, kq_winbox_warningcolor);
    // Looked up again from the index each time, so a pointer bound under another level does not
    // survive; a stray index gives null.
    actor->model = levelmodel(level, actor->modelindex);
    reset(level, actor);
    if (actor->field == nullptr)
        return;
    if (readsheet(level, actor))
        kq_actor_createautomat(actor);
}

kq_tautomat *kq_actor_createautomat(kq_tactor *actor)
{
    if (actor == nullptr)
        return nullptr;
    // The new automat is not stored here: kq_automat_setptractor is relied on to tie the two
    // together, which is why the result is read back from the actor. An actor that already has one
    // keeps it, so repeated calls are harmless.
    if (actor->automat == nullptr)
        kq_automat_setptractor(kq_automat_new(), actor);
    return actor->automat;
}

// A player hangs on the automat, not on the actor, so asking for one creates the automat as well
// when there is none. As above, the link is made by the setter and then read back.
kq_tplayer *kq_actor_createplayer(kq_tactor *actor)
{
    kq_tautomat *automat = kq_actor_createautomat(actor);
    if (automat == nullptr)
        return nullptr;
    if (automat->player == nullptr)
        kq_player_setactor(kq_player_new(), actor);
    return automat->player;
}

// Releases what a play attached to the actor, while the actor, its sheet and its model binding
// remain for the next install. Each pointer is set to null once its object is freed, so a second
// call finds nothing left to free. The result is 1 if a custom matrix was deleted, otherwise 0.
int kq_actor_uninstall(kq_tactor *actor)
{
    if (actor == nullptr)
        return 0;
    if (kq_base_getinstalledbase() == nullptr) {
        kq_sys_interrupt(kq_actor_notinstalled, kq_actor_source, __LINE__);
        return 0;
    }
    // From here on kq_actor_freeclonedvar would return 0 without freeing, since it wants a class;
    // that is why the buffer is released directly below.
    actor->scriptclass = nullptr;
    for (int32_t &label : actor->label)
        label = 0;
    kq_actor_freemessage(actor, -1);
    // The buffer was sized by the class now unbound: it goes all the same.
    if (actor->clonedvar != nullptr)
        kq_mem_deallocdebug(actor->clonedvar, kq_actor_source, __LINE__);
    actor->clonedvar = nullptr;
    if (actor->physic != nullptr)
        kq_physic_free(actor->physic);
    actor->physic = nullptr;
    if (actor->automat != nullptr)
        kq_automat_free(actor->automat);
    actor->automat = nullptr;
    return kq_actor_deletecustommatrix(actor);
}

// ---- clone buffer ----

void *kq_actor_clonevar(kq_tactor *actor)
{
    if (actor == nullptr || actor->scriptclass == nullptr)
        return nullptr;
    const int size = kq_zov_getsizeclonedvar(actor->scriptclass);
    // A class that reports no size, or a negative one, asks for an empty block. The pointer is
    // overwritten, so a buffer from an earlier call has to go through kq_actor_freeclonedvar
    // first.
    actor->clonedvar = kq_mem_clearallocdebug(size > 0 ? size : 0, kq_actor_source, __LINE__);
    return actor->clonedvar;
}

int kq_actor_freeclonedvar(kq_tactor *actor)
{
    // The class must still be bound: free the buffer before kq_actor_setclass(actor, nullptr), or
    // this returns 0 and leaves it in place.
    if (actor == nullptr || actor->scriptclass == nullptr || actor->clonedvar == nullptr)
        return 0;
    const int result = kq_mem_deallocdebug(actor->clonedvar, kq_actor_source, __LINE__);
    actor->clonedvar = nullptr;
    return result;
}

void *kq_actor_getclonedvar(kq_tactor *actor)
{
    return kq_recordget(actor, &kq_tactor::clonedvar);
}

// ---- frame accessors ----

kq_tzov *kq_actor_getclass(kq_tactor *actor)
{
    return kq_recordget(actor, &kq_tactor::scriptclass);
}

void kq_actor_setclass(kq_tactor *actor, kq_tzov *scriptclass)
{
    kq_recordset(actor, &kq_tactor::scriptclass, scriptclass);
}

kq_tphysic *kq_actor_getphysic(kq_tactor *actor)
{
    return kq_recordget(actor, &kq_tactor::physic);
}

kq_tautomat *kq_actor_getptrautomat(kq_tactor *actor)
{
    return kq_recordget(actor, &kq_tactor::automat);
}

void *kq_actor_getuserpointer(kq_tactor *actor)
{
    return kq_recordget(actor, &kq_tactor::userpointer);
}

// The pointer is only kept: install, uninstall and kq_actor_free neither clear nor release what it
// points to, so its lifetime is the caller's business.
void kq_actor_setuserpointer(kq_tactor *actor, void *pointer)
{
    kq_recordset(actor, &kq_tactor::userpointer, pointer);
}

kq_tmatrix *kq_actor_getcustommatrix(kq_tactor *actor)
{
    return kq_recordget(actor, &kq_tactor::custommatrix);
}

int kq_actor_getcurrentsector(kq_tactor *actor)
{
    return kq_recordget(actor, &kq_tactor::currentsector);
}

float kq_actor_getloddistance(kq_tactor *actor)
{
    return kq_recordget(actor, &kq_tactor::loddistance);
}

void kq_actor_setloddistance(kq_tactor *actor, float distance)
{
    kq_recordset(actor, &kq_tactor::loddistance, distance);
}

float kq_actor_getcameradistance(kq_tactor *actor)
{
    return kq_recordget(actor, &kq_tactor::cameradistance);
}

// A loddistance below 1 means no limit. Otherwise the limit is three times that distance: 1600
// keeps the actor in range while the camera is nearer than 4800, and exactly 4800 is out. It
// depends on cameradistance having been brought up to date beforehand.
bool kq_actor_isinmanagedrange(const kq_tactor *actor)
{
    if (actor == nullptr)
        return false;
    return actor->loddistance < 1.0f || actor->cameradistance < 3.0f * actor->loddistance;
}

void kq_actor_computevisibility(kq_tbase *level, kq_tactor *actor)
{
    if (level == nullptr || actor == nullptr)
        return;
    // Cleared first, so that each early exit leaves the actor invisible. The sector is updated
    // before those exits: a hidden or distant actor keeps a current sector too, and the next
    // search starts from it.
    actor->flags &= ~kq_actor_flagvisible;
    actor->currentsector =
        kq_world3d_testsector(level->world, actor->currentsector, actor->pos[0], actor->pos[1], actor->pos[2]);
    if ((actor->flags & kq_actor_flagdisplay) == 0 || !kq_actor_isinmanagedrange(actor))
        return;
    const float r = actor->colcylinderradius;
    float h = actor->colcylinderheight;
    float y = actor->pos[1];
    // A mirrored cylinder has its centre at the position and its height is already a half. For the
    // other kind, a height of 100 at y = 10 gives h = 50 and a centre at y = -40.
    if (kq_model_getflagmirrorcolcylinder(actor->model) == 0) {
        // Not centred: the box holds the cylinder's half below the position.
        h = h / 2.0f;
        y = y - h;
    }
    // Uses h after the halving above, so it compares two half sizes.
    const float radius = h > r ? h : r;
    if (kq_world3d_issphereboxvisible(level->world, actor->currentsector, actor->pos[0], y, actor->pos[2], radius, r,
                                      h, r) != 0)
        actor->flags |= kq_actor_flagvisible;
}

int kq_actor_getrendersequence(kq_tactor *actor)
{
    return kq_recordget(actor, &kq_tactor::rendersequence);
}

void kq_actor_setrendersequence(kq_tactor *actor, int sequence)
{
    kq_recordset(actor, &kq_tactor::rendersequence, sequence);
}

// A null actor leaves both outputs as they were, unlike the getters built on read3, which write
// zeros; callers that may pass null should set them first.
void kq_actor_getcolcylinder(kq_tactor *actor, float *height, float *radius)
{
    if (actor == nullptr)
        return;
    *height = actor->colcylinderheight;
    *radius = actor->colcylinderradius;
}

void kq_actor_setcolcylinder(kq_tactor *actor, float height, float radius)
{
    if (actor == nullptr)
        return;
    actor->colcylinderheight = height;
    actor->colcylinderradius = radius;
}

int kq_actor_getcolcylinderid(kq_tactor *actor)
{
    return kq_recordget(actor, &kq_tactor::colcylinderid);
}

void kq_actor_setcolcylinderid(kq_tactor *actor, int id)
{
    kq_recordset(actor, &kq_tactor::colcylinderid, id);
}

void kq_actor_getboundingsize(kq_tactor *actor, float *x, float *y, float *z, float *radius)
{
    const float(&b)[4] = orzero(actor).boundingsize;
    *x = b[0];
    *y = b[1];
    *z = b[2];
    *radius = b[3];
}

void kq_actor_setboundingsize(kq_tactor *actor, float x, float y, float z, float radius)
{
    if (actor == nullptr)
        return;
    actor->boundingsize[0] = x;
    actor->boundingsize[1] = y;
    actor->boundingsize[2] = z;
    actor->boundingsize[3] = radius;
}

// For a null actor the outputs keep the caller's values, where kq_actor_getpos would write zeros.
void kq_actor_getcolpos(kq_tactor *actor, float *x, float *y, float *z)
{
    if (actor != nullptr)
        read3(actor, &kq_tactor::colpos, x, y, z);
}

void kq_actor_setcolpos(kq_tactor *actor, float x, float y, float z)
{
    write3(actor, &kq_tactor::colpos, x, y, z);
}

void kq_actor_getcolnorm(kq_tactor *actor, float *x, float *y, float *z)
{
    read3(actor, &kq_tactor::colnorm, x, y, z);
}

void kq_actor_setcolnorm(kq_tactor *actor, float x, float y, float z)
{
    write3(actor, &kq_tactor::colnorm, x, y, z);
}

void kq_actor_getcol3dnorm(kq_tactor *actor, float *x, float *y, float *z)
{
    read3(actor, &kq_tactor::col3dnorm, x, y, z);
}

void kq_actor_getheadang(kq_tactor *actor, int *x, int *y, int *z)
{
    read3(actor, &kq_tactor::headang, x, y, z);
}

void kq_actor_setheadang(kq_tactor *actor, int x, int y, int z)
{
    write3(actor, &kq_tactor::headang, x, y, z);
}

// Shifts pos alone. previouspos and colpos stay behind, so the displacement can still be measured
// against them.
void kq_actor_move(kq_tactor *actor, float dx, float dy, float dz)
{
    if (actor == nullptr)
        return;
    actor->pos[0] += dx;
    actor->pos[1] += dy;
    actor->pos[2] += dz;
}

void kq_actor_addang(kq_tactor *actor, int dx, int dy, int dz)
{
    if (actor == nullptr)
        return;
    // Unsigned: the sum may leave the int range without being undefined.
    const int d[3] = {dx, dy, dz};
    // Angles wrap instead of saturating: 2147483647 plus 1 becomes -2147483648.
    for (int i = 0; i < 3; i++)
        actor->ang[i] = static_cast<int32_t>(static_cast<uint32_t>(actor->ang[i]) + static_cast<uint32_t>(d[i]));
}

// Makes the current position count as settled: no displacement remains, the collision normal
// returns to its install value and a requested forced collision is dropped. Useful after
// kq_actor_setpos has placed the actor elsewhere, so that the jump is not taken for a movement.
// The result is always 0.
int kq_actor_resetpos(kq_tactor *actor)
{
    if (actor == nullptr)
        return 0;
    for (int i = 0; i < 3; i++) {
        actor->previouspos[i] = actor->pos[i];
        actor->colpos[i] = actor->pos[i];
    }
    write3(actor, &kq_tactor::colnorm, 0.0f, -1.0f, 0.0f);
    actor->flags &= ~kq_actor_flagforcecollision;
    return 0;
}

// ---- animation and sound fields ----

int kq_actor_getcurrentanim(kq_tactor *actor)
{
    return kq_recordget(actor, &kq_tactor::currentanim);
}

int kq_actor_getplayedanim(kq_tactor *actor)
{
    return kq_recordget(actor, &kq_tactor::playedanim);
}

int kq_actor_getanimcount(kq_tactor *actor)
{
    return kq_recordget(actor, &kq_tactor::animcount);
}

void kq_actor_setanimcount(kq_tactor *actor, int count)
{
    kq_recordset(actor, &kq_tactor::animcount, count);
}

int kq_actor_getlastcount(kq_tactor *actor)
{
    return kq_recordget(actor, &kq_tactor::lastcount);
}

int kq_actor_getblendanimnumber(kq_tactor *actor)
{
    return kq_recordget(actor, &kq_tactor::blendanimnumber);
}

int kq_actor_getblendanimcount(kq_tactor *actor)
{
    return kq_recordget(actor, &kq_tactor::blendanimcount);
}

float kq_actor_getblendanimfactor(kq_tactor *actor)
{
    return kq_recordget(actor, &kq_tactor::blendanimfactor);
}

// A null actor reads as the normal pace of 256; zero would look like stopped time.
int kq_actor_gettimefactor(kq_tactor *actor)
{
    return actor != nullptr ? actor->timefactor : kq_actor_timefactornormal;
}

int kq_actor_settimefactor(kq_tactor *actor, int factor)
{
    // -5 becomes 0 and 100000 becomes 65536. The clamped value is returned even when there is no
    // actor to store it in.
    const int clamped = factor < 0 ? 0 : (factor > kq_actor_timefactormax ? kq_actor_timefactormax : factor);
    kq_recordset(actor, &kq_tactor::timefactor, clamped);
    return clamped;
}

// Reading does not consume the event: it stays until it is overwritten or kq_actor_resetanimevent
// sets it back to 0.
int kq_actor_getanimevent(kq_tactor *actor)
{
    return kq_recordget(actor, &kq_tactor::animevent);
}

void kq_actor_resetanimevent(kq_tactor *actor)
{
    kq_recordset(actor, &kq_tactor::animevent, 0);
}

// 0 means no positioned sound, 1 a looping one that is remembered but has no voice, 2 a 3D voice
// that was started. Only in state 2 does kq_actor_stopsound stop a voice.
int kq_actor_getsoundstate(kq_tactor *actor)
{
    return kq_recordget(actor, &kq_tactor::soundstate);
}

// ---- flags ----

void kq_actor_setdisplayon(kq_tactor *actor)
{
    setbit(actor, kq_actor_flagdisplay, true);
}

void kq_actor_setdisplayoff(kq_tactor *actor)
{
    setbit(actor, kq_actor_flagdisplay, false);
}

int kq_actor_getdisplaystate(kq_tactor *actor)
{
    return hasbit(actor, kq_actor_flagdisplay);
}

void kq_actor_enableblendanim(kq_tactor *actor)
{
    setbit(actor, kq_actor_flagblendanim, true);
}

void kq_actor_disableblendanim(kq_tactor *actor)
{
    setbit(actor, kq_actor_flagblendanim, false);
}

int kq_actor_isblendanim(kq_tactor *actor)
{
    return hasbit(actor, kq_actor_flagblendanim);
}

// There is no matching function to turn this off: kq_actor_resetpos clears the bit, and so does an
// install.
void kq_actor_forcecollision(kq_tactor *actor)
{
    setbit(actor, kq_actor_flagforcecollision, true);
}

void kq_actor_enablecollision2d(kq_tactor *actor)
{
    setbit(actor, kq_actor_flagnocollision2d, false);
}

void kq_actor_disablecollision2d(kq_tactor *actor)
{
    setbit(actor, kq_actor_flagnocollision2d, true);
}

int kq_actor_iscollision2d(kq_tactor *actor)
{
    // Null is tested apart because hasbit reads it as 0, which the inversion would turn into
    // "collides". The 3D and actor versions below do the same.
    return actor != nullptr ? 1 - hasbit(actor, kq_actor_flagnocollision2d) : 0;
}

void kq_actor_enablecollision3d(kq_tactor *actor)
{
    setbit(actor, kq_actor_flagnocollision3d, false);
}

void kq_actor_disablecollision3d(kq_tactor *actor)
{
    setbit(actor, kq_actor_flagnocollision3d, true);
}

int kq_actor_iscollision3d(kq_tactor *actor)
{
    return actor != nullptr ? 1 - hasbit(actor, kq_actor_flagnocollision3d) : 0;
}

void kq_actor_enablecollisionactor(kq_tactor *actor)
{
    setbit(actor, kq_actor_flagnocollisionactor, false);
}

void kq_actor_disablecollisionactor(kq_tactor *actor)
{
    setbit(actor, kq_actor_flagnocollisionactor, true);
}

int kq_actor_iscollisionactor(kq_tactor *actor)
{
    return actor != nullptr ? 1 - hasbit(actor, kq_actor_flagnocollisionactor) : 0;
}

void kq_actor_enableshadow(kq_tactor *actor)
{
    setbit(actor, kq_actor_flagshadow, true);
}

void kq_actor_disableshadow(kq_tactor *actor)
{
    setbit(actor, kq_actor_flagshadow, false);
}

int kq_actor_isshadowenabled(kq_tactor *actor)
{
    return hasbit(actor, kq_actor_flagshadow);
}

int kq_actor_getlastcollision(kq_tactor *actor)
{
    return hasbit(actor, kq_actor_flagcollided);
}

// Reports what the last kq_actor_computevisibility found; moving the actor does not change it
// until that runs again.
int kq_actor_isvisible(kq_tactor *actor)
{
    return hasbit(actor, kq_actor_flagvisible);
}

void kq_actor_pauseanim(kq_tactor *actor)
{
    setbit(actor, kq_actor_flagpauseanim, true);
}

void kq_actor_resumeanim(kq_tactor *actor)
{
    setbit(actor, kq_actor_flagpauseanim, false);
}

int kq_actor_isanimpaused(kq_tactor *actor)
{
    return hasbit(actor, kq_actor_flagpauseanim);
}

// Created on first use and then shared by later calls. It starts as the identity, so it has no
// effect until the caller edits it. The actor owns it: the pointer is dead after
// kq_actor_deletecustommatrix or kq_actor_uninstall.
kq_tmatrix *kq_actor_insertcustommatrix(kq_tactor *actor)
{
    if (actor == nullptr)
        return nullptr;
    if (actor->custommatrix == nullptr) {
        actor->custommatrix = kq_math_matrixnew();
        if (actor->custommatrix != nullptr)
            kq_math_matrixsetidentity(actor->custommatrix);
    }
    return actor->custommatrix;
}

int kq_actor_deletecustommatrix(kq_tactor *actor)
{
    if (actor == nullptr || actor->custommatrix == nullptr)
        return 0;
    kq_math_matrixfree(actor->custommatrix);
    actor->custommatrix = nullptr;
    return 1;
}

// ---- animation clips ----

int kq_actor_getnbanim(kq_tactor *actor)
{
    return actor != nullptr ? kq_skin_getnbanim(kq_model_getskin(actor->model)) : 0;
}

int kq_actor_setnextanim(kq_tactor *actor, int clip)
{
    if (actor == nullptr)
        return 0;
    const int last = kq_actor_getnbanim(actor) - 1;
    // The upper bound is applied before the lower one, which matters for a skin without clips:
    // last is -1, the clip drops to -1 and the next test raises it to 0. With 10 clips, 12 becomes
    // 9.
    if (clip > last)
        clip = last;
    if (clip < 0)
        clip = 0;
    // Only the requested clip changes here; playedanim and the counters are left as they are.
    actor->currentanim = clip;
    return clip;
}

// ---- sound ----

int kq_actor_playsound(kq_tbase *level, kq_tactor *actor, const char *file, int volume, int pitch, float distance,
                       int flags)
{
    // The result depends on the flags: a sound that is not persistent returns its voice, while a
    // persistent one returns 0 and keeps its voice in the record. 0 also stands for refused
    // arguments and for a sound out of range.
    if (level == nullptr || actor == nullptr || file == nullptr || file[0] == 0)
        return 0;
    const bool persistent = (flags & kq_actor_soundpersistent) != 0;
    const bool loop = (flags & kq_actor_soundloop) != 0;
    if (persistent) {
        // Must precede the new settings: it stops the old voice using the state and voice number
        // still in the record, then leaves state 0 and voice -1 as the starting point for what
        // follows.
        kq_actor_stopsound(actor);
        kq_str_copysize(actor->soundname, file, kq_actor_namesize);
        actor->soundvolume = volume;
        actor->sounddistance = distance;
        actor->soundpitch = pitch;
        actor->soundflags = flags;
    }
    // A distance below 1 means the sound has no place in the world, so the camera is not
    // consulted.
    if (distance < 1.0f) {
        const int voice = kq_sound_play2d(file, volume, pitch, 0, flags);
        if (!persistent)
            return voice;
        // A 2D voice is no positioned sound: the level's step leaves it.
        actor->soundvoice = voice;
        return 0;
    }
    const float dx = actor->pos[0] - level->camerax;
    const float dy = actor->pos[1] - level->cameray;
    const float dz = actor->pos[2] - level->cameraz;
    // Squares are compared to avoid a root: for a distance of 2048 the limit is 4194304. A sound
    // exactly at the limit is out of range and gets no voice. If persistent and looping it is
    // marked as waiting, whereas a one-shot is forgotten.
    if (dx * dx + dy * dy + dz * dz >= distance * distance) {
        if (persistent)
            actor->soundstate = loop ? 1 : 0;
        return 0;
    }
    const int voice = kq_sound_play3d(file, level->camerax, level->cameray, level->cameraz, level->cameraanglex,
                                      level->cameraangley, level->cameraanglez, actor->pos[0], actor->pos[1],
                                      actor->pos[2], volume, pitch, distance, flags);
    if (!persistent)
        return voice;
    actor->soundvoice = voice;
    // A voice of -1 means none could be started: a loop then waits in state 1 just as if it were
    // out of range, and a one-shot ends in state 0.
    actor->soundstate = voice != -1 ? 2 : (loop ? 1 : 0);
    return 0;
}

// Changes the stored settings only; no call is made to the voice already playing.
void kq_actor_updatesound(kq_tactor *actor, int volume, int pitch, float distance)
{
    if (actor == nullptr)
        return;
    actor->soundvolume = volume;
    actor->soundpitch = pitch;
    actor->sounddistance = distance;
}

int kq_actor_stopsound(kq_tactor *actor)
{
    if (actor == nullptr)
        return 0;
    // The voice number is used only in state 2, since in the others it does not belong to a
    // positioned sound. The file name and settings are kept; only state and voice are cleared.
    const int result = actor->soundstate == 2 ? kq_sound_stop(actor->soundvoice) : 0;
    actor->soundstate = 0;
    actor->soundvoice = -1;
    return result;
}
