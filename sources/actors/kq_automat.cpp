// Automats: the record, the module's table and families, the settings read
// from the actor's sheet, the weapon list and the plain accessors.
#include "kq_automat.h"

#include "kq_automat_local.h"
#include "kq_base.h"
#include "kq_field.h"
#include "kq_math.h"
#include "kq_mem.h"
#include "kq_model.h"
#include "kq_player.h"
#include "kq_recordfield.h"
#include "kq_str.h"
#include "kq_sys.h"
#include "kq_weapon.h"
#include "kq_zovcall.h"

// Creates, sets up and releases automats, and keeps the handler tables, the family matrix and a
// message id in one global that they all share. A new automat starts from built-in defaults;
// binding it to an actor then resolves its animation slots and reads the actor's sheet over those
// defaults, which may also add a weapon and a player. A level has to be installed before an
// automat is made or released, and families have to be inserted before a sheet can assign them.
// Releasing the last reference undoes the links with weapons, player, actor and other automats
// before the memory goes.
kq_tglobalautomat ptr_tglobalautomat = {};

using kq_automatlocal::notinstalled;
using kq_automatlocal::source;

namespace {

// A slot's group name and the slot whose value it takes when the model
// lacks the group (-1: none, the slot stays -1).
struct slotname {
    const char *name;
    int fallback;
};

// The row number is the slot number, so rows must stay in the order of the slot constants, and the
// fallback numbers must follow if a row is added. Fallbacks chain: walkdownleftweapon is slot 15
// and falls to 11, then 10, then 2, then 0.
constexpr slotname slotnames[kq_automatgroupanim_number] = {
    {"wait", -1},
    {"waitweapon", 0},
    {"walk", 0},
    {"walkdown", 2},
    {"walkleft", 2},
    {"walkright", 2},
    {"walkupleft", 2},
    {"walkdownleft", 3},
    {"walkupright", 2},
    {"walkdownright", 3},
    {"walkweapon", 2},
    {"walkdownweapon", 10},
    {"walkleftweapon", 10},
    {"walkrightweapon", 10},
    {"walkupleftweapon", 10},
    {"walkdownleftweapon", 11},
    {"walkuprightweapon", 10},
    {"walkdownrightweapon", 11},
    {"jumpstart", 19},
    {"jump", 0},
    {"jumpend", 19},
    {"run", 2},
    {"rundown", 21},
    {"runleft", 21},
    {"runright", 21},
    {"runupleft", 21},
    {"rundownleft", 22},
    {"runupright", 21},
    {"rundownright", 22},
    {"runweapon", 21},
    {"rundownweapon", 29},
    {"runleftweapon", 29},
    {"runrightweapon", 29},
    {"runupleftweapon", 29},
    {"rundownleftweapon", 30},
    {"runuprightweapon", 29},
    {"rundownrightweapon", 30},
    {"turnleft", 2},
    {"turnright", 2},
    {"turnleftweapon", 10},
    {"turnrightweapon", 10},
    {"fight", 2},
    {"protect", 0},
    {"hit", 0},
    {"death", 0},
    {"dead", 0},
};

// Runs at each kq_automat_new and writes the same entries again, so a handler replaced in the
// table lasts only until the next automat is made. Entries not named here are left as they are.
void fillhandlers()
{
    kq_tglobalautomat &g = ptr_tglobalautomat;
    g.state[kq_automat_statesleep] = kq_automat_managesleep;
    g.state[kq_automat_statewait] = kq_automat_managewait;
    g.state[kq_automat_statewalk] = kq_automat_managewalk;
    g.state[kq_automat_stateturnwalk] = kq_automat_manageturnwalk;
    g.state[kq_automat_statejump] = kq_automat_managejump;
    g.state[kq_automat_staterun] = kq_automat_managerun;
    g.state[kq_automat_stateturnrun] = kq_automat_manageturnrun;
    g.state[kq_automat_staterunpathfind] = kq_automat_managerunpathfind;
    g.state[kq_automat_stateturnrunpathfind] = kq_automat_manageturnrunpathfind;
    g.state[kq_automat_statefight] = kq_automat_managefight;
    g.state[kq_automat_statefire] = kq_automat_managefire;
    g.state[kq_automat_stateprotect] = kq_automat_manageprotect;
    g.state[kq_automat_statehit] = kq_automat_managehit;
    g.state[kq_automat_statedeath] = kq_automat_managedeath;
    g.state[kq_automat_statedead] = kq_automat_managedead;
    g.message[kq_basemessage_disable] = kq_automat_managemessagedisable;
    g.message[kq_basemessage_sleep] = kq_automat_managemessagesleep;
    g.message[kq_basemessage_killlife] = kq_automat_managemessagekilllife;
    g.message[kq_basemessage_settarget] = kq_automat_managemessagesettarget;
    g.message[kq_basemessage_wait] = kq_automat_managemessagewait;
    g.message[kq_basemessage_anim] = kq_automat_managemessageanim;
    g.message[kq_basemessage_movetoactor] = kq_automat_managemessagemovetoactor;
    g.message[kq_basemessage_movetopos] = kq_automat_managemessagemovetopos;
    g.message[kq_basemessage_followpath] = kq_automat_managemessagefollowpath;
    g.message[kq_basemessage_turntoang] = kq_automat_managemessageturntoang;
    g.message[kq_basemessage_turntoactor] = kq_automat_managemessageturntoactor;
    g.message[kq_basemessage_turntopos] = kq_automat_managemessageturntopos;
    g.message[kq_basemessage_fire] = kq_automat_managemessagefire;
}

void setdefaults(kq_tautomat *a)
{
    a->firstlife = 255.0f;
    a->life = 255.0f;
    a->targetdistance2d = 1000.0f;
    a->targetdistance3d = 1000.0f;
    a->headheight = -180.0f;
    a->headstandardheight = 180.0f;
    a->visibilityradius = 1.0f;
    a->speedwalk = a->speedwalkdown = a->speedwalkleft = a->speedwalkright = 0.1f;
    a->speedrun = a->speedrundown = a->speedrunleft = a->speedrunright = 0.5f;
    a->runlimit = 32768.0f;
    a->power = 10.0f;
    a->colsphere = 40.0f;
    a->colcylinder = 10.0f;
    a->colposition = -80.0f;
    a->distancetargetfight = 200.0f;
    a->distancetargetdetectmin = 200.0f;
    a->distancetargetdetectmax = 2000.0f;
    a->visionanglemax = 1536;
    a->distancetargetlost = 5000.0f;
    a->fireanglemax = 256;
    a->soundvolume = 255;
    a->soundpitch = 256;
    a->sounddistance = 2000.0f;
}

// The one place where the flag setters meet, so a null automat is ignored for all of them.
void setflag(kq_tautomat *automat, int bit, bool on)
{
    if (automat == nullptr)
        return;
    if (on)
        automat->flags |= bit;
    else
        automat->flags &= ~bit;
}

// Gives 1 or 0 whatever the position of the bit, so callers can compare the result with 1.
int hasflag(const kq_tautomat *automat, int bit)
{
    return automat != nullptr && (automat->flags & bit) != 0 ? 1 : 0;
}

// Slot 19 before 18 and 20, whose fallback it is.
void fillslots(kq_tautomat *automat, kq_tmodel *model)
{
    int order[kq_automatgroupanim_number];
    int n = 0;
    order[n++] = kq_automatgroupanim_wait;
    for (int s = 1; s < kq_automatgroupanim_number; s++) {
        // Jump goes in just ahead of jumpstart, giving the order 0 to 17, 19, 18, 20 and on.
        if (s == kq_automatgroupanim_jumpstart)
            order[n++] = kq_automatgroupanim_jump;
        // Jump is skipped at its own place, so each slot enters once and the array is filled
        // exactly.
        if (s != kq_automatgroupanim_jump)
            order[n++] = s;
    }
    for (int s : order) {
        const int group = kq_model_getnamedgroupanim(model, slotnames[s].name);
        const int fallback = slotnames[s].fallback;
        // The fallback's slot has been settled by now, because order puts it first. If the model
        // has walk as group 4 and no walkdown, slot 3 gets 4 too. If wait itself is missing it
        // stays -1, and that -1 passes down to the slots that end up at it.
        automat->groupanim[s] = group >= 0 ? group : fallback >= 0 ? automat->groupanim[fallback] : -1;
    }
}

int readbool(kq_tfield *field, const char *name, const char *value)
{
    return kq_field_forcegetnamedkeyint(field, name, -1, value, "bool");
}

// Most keys use the float1 control; a few callers pass another one.
float readfloat(kq_tfield *field, const char *name, const char *value, const char *control = "float1")
{
    return kq_field_forcegetnamedkeyfloat(field, name, -1, value, control);
}

// The sheet's keys in their order with their defaults and controls.
void readsheet(kq_tbase *level, kq_tautomat *a, kq_tfield *field)
{
    if (readbool(field, "enabled", "1") != 0)
        kq_automat_enable(a);
    else
        kq_automat_disable(a);
    // kq_automat_setptractor has just set the sleep state, so 1 changes nothing here, while 0
    // moves a living automat to the wait state.
    if (readbool(field, "sleep", "1") != 0)
        kq_automat_sleep(a);
    else
        kq_automat_unsleep(a);
    // A family number that has not been inserted is refused and the automat keeps the one it had.
    kq_automat_setfamily(a, kq_field_forcegetnamedkeyint(field, "family", -1, "0", "int1"));
    setflag(a, kq_automat_flagagressive, readbool(field, "agressive", "1") != 0);
    // This sets the current life as well, so binding an automat again brings it back to full life.
    kq_automat_setfirstlife(a, readfloat(field, "firstlife", "255.0"));
    a->headheight = readfloat(field, "headheight", "-180.0");
    a->headstandardheight = readfloat(field, "headstandardheight", "-180.0");
    a->visibilityradius = readfloat(field, "visibilityradius", "0.0");
    setflag(a, kq_automat_flagwaitturntarget, readbool(field, "waitturntarget", "1") != 0);
    setflag(a, kq_automat_flaglooktarget, readbool(field, "looktarget", "0") != 0);
    a->speedwalk = readfloat(field, "speedwalk", "0.2");
    a->speedwalkdown = readfloat(field, "speedwalkdown", "0.2");
    a->speedwalkleft = readfloat(field, "speedwalkleft", "0.2");
    a->speedwalkright = readfloat(field, "speedwalkright", "0.2");
    a->speedrun = readfloat(field, "speedrun", "0.5");
    a->speedrundown = readfloat(field, "speedrundown", "0.5");
    a->speedrunleft = readfloat(field, "speedrunleft", "0.5");
    a->speedrunright = readfloat(field, "speedrunright", "0.5");
    a->runlimit = readfloat(field, "runlimit", "32768.0");
    a->power = readfloat(field, "power", "64.0");
    a->colcylinder = readfloat(field, "colcylinder", "16.0");
    a->colsphere = readfloat(field, "colsphere", "24.0");
    a->colposition = readfloat(field, "colposition", "-64.0");
    // Both flags come from one key holding two integers, component 0 for x and component 1 for z.
    // With "1,0" only the x flag is set.
    setflag(a, kq_automat_flagperpendicularangx,
            kq_field_forcegetnamedkeyint(field, "perpendicularangxz", 0, "0,0", "int2") != 0);
    setflag(a, kq_automat_flagperpendicularangz,
            kq_field_forcegetnamedkeyint(field, "perpendicularangxz", 1, "0,0", "int2") != 0);
    setflag(a, kq_automat_flaghiddenwhendead, readbool(field, "hiddenwhendead", "1") != 0);
    a->arearadius = readfloat(field, "arearadius", "0.0", "float");
    a->autosleepdistance = readfloat(field, "autosleepdistance", "0.0", "float");
    char text[kq_automat_namesize];
    kq_field_forcegetnamedkeyvalue(field, "pathfind", -1, "automat", "string", text);
    // The sheet holds a name. It is looked up once in the level, and only the resulting pointer is
    // kept.
    a->pathfind = kq_base_getnamedpathfind(level, text);
    a->speedrot = readfloat(field, "speedrot", "8.0");
    a->jumpsize = readfloat(field, "jumpsize", "1.1");
    a->gravity = readfloat(field, "gravity", "0.002");
    a->distancetargetfight = readfloat(field, "distancetargetfight", "256.0");
    a->distancetargetdetectmin = readfloat(field, "distancetargetdetectmin", "512.0");
    a->distancetargetdetectmax = readfloat(field, "distancetargetdetectmax", "1024.0");
    a->visionanglemax = kq_field_forcegetnamedkeyint(field, "visionanglemax", -1, "1536", "int1limit(0,8191)");
    a->distancetargetlost = readfloat(field, "distancetargetlost", "4096.0");
    a->fireanglemax = kq_field_forcegetnamedkeyint(field, "fireanglemax", -1, "256", "int1limit(0,4095)");
    a->sounddistance = readfloat(field, "sounddistance", "1024.0");
    // The position in this list is the index into the automat's sounds, so the keys must follow
    // the order of the sound constants.
    constexpr const char *soundkeys[kq_automat_nbsound] = {"soundsurprise", "soundfight",   "soundfire",
                                                            "soundtalk",     "soundruntalk", "soundhappy",
                                                            "soundhit",      "sounddead"};
    // The value is written straight into the automat's own buffer. Only the talk sound uses
    // another control, string0.
    for (int s = 0; s < kq_automat_nbsound; s++)
        kq_field_forcegetnamedkeyvalue(field, soundkeys[s], -1, "", s == kq_automat_soundtalk ? "string0" : "string",
                                       a->sound[s]);
}

// Makes a weapon named "weapon" and fills it from the weapon keys of the sheet, turning model and
// class names into an index and a class on the way. It runs only when the sheet sets autoweapon.
void readweapon(kq_tbase *level, kq_tautomat *a, kq_tfield *field)
{
    kq_tweapon *w = kq_automat_insertweapon(a, "weapon");
    kq_field_insertheader(field);
    char text[kq_automat_namesize];
    kq_field_forcegetnamedkeyvalue(field, "weaponprojectilemodel", -1, "projectile", "string", text);
    // The model goes from name to pointer to index, as the weapon is given the model's index in
    // the level.
    kq_weapon_setprojectilemodel(w, kq_base_getmodelindex(level, kq_base_getnamedmodel(level, text)));
    kq_weapon_setfrequency(w, kq_field_forcegetnamedkeyint(field, "weaponfrequency", -1, "500", "int1"));
    float pos[3];
    // The position is one key with three components, read one at a time with the same default
    // string. By default that gives 50, -100 and 50.
    for (int c = 0; c < 3; c++)
        pos[c] = kq_field_forcegetnamedkeyfloat(field, "weaponprojectilepos", c, "50.0,-100.0,50.0", "float3");
    kq_weapon_setprojectilepos(w, pos[0], pos[1], pos[2]);
    kq_field_forcegetnamedkeyvalue(field, "weaponprojectileclass", -1, "projectile", "string", text);
    kq_weapon_setprojectileclass(w, kq_zov_getnamedclass(text));
    kq_weapon_setpower(w, readfloat(field, "weaponpower", "10.0"));
    kq_weapon_setprojectiledisplay(w, readbool(field, "weapondisplayproj", "1"));
    kq_weapon_setprojectilelife(w, kq_field_forcegetnamedkeyint(field, "weaponprojlife", -1, "3000", "int1"));
    kq_weapon_setprojectilespeed(w, readfloat(field, "weaponprojspeed", "5.0"));
    kq_weapon_setprojectilespeedenergylost(w, readfloat(field, "weaponprojspeedenergylost", "2.0"));
    kq_weapon_setprojectilegravityspeed(w, readfloat(field, "weaponprojgravityspeed", "0.0"));
    kq_weapon_setprojectilegravityfactor(w, readfloat(field, "weaponprojgravityfactor", "0.0005"));
    kq_weapon_setprojectilegravityenergylost(w, readfloat(field, "weaponprojgravityenergylost", "4.0"));
    kq_weapon_setprojectiledamagedistance(w, readfloat(field, "weaponprojdamagedistance", "0.0"));
    kq_weapon_setsounddistance(w, readfloat(field, "weaponsounddistance", "1000.0"));
    using setter = void (*)(kq_tweapon *, const char *);
    // Pairs each sound key with the setter that takes its value. The loop reads the keys in this
    // order, and a new sound needs only one more row.
    constexpr struct {
        const char *key;
        setter set;
    } sounds[] = {{"weaponsoundfire", kq_weapon_setsoundfire},
                  {"weaponsoundempty", kq_weapon_setsoundempty},
                  {"weaponsoundrebound", kq_weapon_setsoundrebound},
                  {"weaponsoundimpact", kq_weapon_setsoundimpact},
                  {"weaponsoundhit", kq_weapon_setsoundhit}};
    for (const auto &s : sounds) {
        kq_field_forcegetnamedkeyvalue(field, s.key, -1, "", "string", text);
        s.set(w, text);
    }
    kq_weapon_setnbfirstproj(w, kq_field_forcegetnamedkeyint(field, "weaponnbproj", -1, "10", "int1"));
    kq_weapon_setptractor(w, a->actor);
    a->currentweapon = 0;
    kq_weapon_install(kq_automat_getnamedweapon(a, "weapon"));
}

// Whoever aims at a released automat would read freed memory next step.
void forgettarget(kq_tautomat *gone)
{
    kq_tbase *level = kq_base_getinstalledbase();
    for (int i = 0; i < kq_base_getnbactor(level); i++) {
        kq_tactor *actor = kq_base_getindexedactor(level, i);
        // The level's actors are the way to the other automats, and those without one are passed
        // over.
        kq_tautomat *other = actor != nullptr ? actor->automat : nullptr;
        if (other != nullptr && other->target == gone)
            other->target = nullptr;
    }
}

// A weapon a script still holds outlives the list: it no longer names the
// automat as its shooter.
void letgo(kq_tautomat *automat, kq_tweapon *weapon)
{
    if (weapon != nullptr && weapon->ptrautomat == automat)
        weapon->ptrautomat = nullptr;
    // The link is cleared before this call, since the weapon may no longer exist after it.
    kq_weapon_free(weapon);
}

} // namespace

// ---- lifecycle ----

kq_tautomat *kq_automat_new()
{
    fillhandlers();
    // An automat depends on the installed level, so without one the call interrupts and gives
    // null, and nothing is allocated.
    if (kq_base_getinstalledbase() == nullptr) {
        kq_sys_interrupt(notinstalled, source, __LINE__);
        return nullptr;
    }
    auto *automat = static_cast<kq_tautomat *>(kq_mem_clearallocdebug(sizeof(kq_tautomat), source, __LINE__));
    if (automat != nullptr)
        setdefaults(automat);
    return automat;
}

// Gives up one reference and tears the automat down only when the last one goes. The result is the
// remaining count, or a negative number once the automat is gone, after which the pointer must not
// be used.
int kq_automat_free(kq_tautomat *automat)
{
    if (automat == nullptr)
        return 0;
    if (kq_base_getinstalledbase() == nullptr) {
        kq_sys_interrupt(notinstalled, source, __LINE__);
        return 0;
    }
    const int ref = kq_parentclass_release(automat);
    // A count of 0 or more means that someone still holds the automat, so nothing is touched.
    if (ref >= 0)
        return ref;
    kq_automat_freeweapon(automat);
    if (automat->player != nullptr)
        kq_player_free(automat->player);
    // Cleared so that nothing run during the rest of the release can reach the freed player
    // through the automat.
    automat->player = nullptr;
    // The actor may have been bound to another automat since. Its pointer is cleared only when it
    // still names this one, otherwise the newer binding would be lost.
    if (automat->actor != nullptr && automat->actor->automat == automat)
        automat->actor->automat = nullptr;
    kq_parentclass_releaseparent(automat);
    // Has to come before the memory is freed: from then on any target still naming this automat
    // would dangle.
    forgettarget(automat);
    kq_mem_deallocdebug(automat, source, __LINE__);
    kq_automat_freefamily();
    return ref;
}

kq_tautomat *kq_automat_addref(kq_tautomat *automat)
{
    return kq_parentclass_addref(automat);
}

int kq_automat_getref(kq_tautomat *automat)
{
    return kq_parentclass_getref(automat);
}

void *kq_automat_getparentclass(kq_tautomat *automat)
{
    return kq_parentclass_getparentclass(automat);
}

kq_tautomat *kq_automat_setparentclass(kq_tautomat *automat, void *value, kq_tparentcallback callback)
{
    return kq_parentclass_setparentclass(automat, value, callback);
}

// Binds automat and actor to each other, then sets the automat up from the actor. The order
// matters: the slots are filled before the next animation is picked from them, and the state is
// set to sleep before the sheet may wake it. A null actor is ignored, so this call cannot be used
// to unbind.
void kq_automat_setptractor(kq_tautomat *automat, kq_tactor *actor)
{
    if (automat == nullptr || actor == nullptr)
        return;
    kq_tbase *level = kq_base_getinstalledbase();
    // The actor bound before would release it too at its uninstall.
    if (automat->actor != nullptr && automat->actor != actor && automat->actor->automat == automat)
        automat->actor->automat = nullptr;
    automat->actor = actor;
    actor->automat = automat;
    // Goals equal to the current angles mean that no turn is pending after the binding.
    automat->angx = automat->goalangx = actor->ang[0];
    automat->angy = automat->goalangy = actor->ang[1];
    automat->angz = automat->goalangz = actor->ang[2];
    fillslots(automat, actor->model);
    automat->state = kq_automat_statesleep;
    // The choice depends on the weapons already in the list at this point: a current weapon with
    // projectiles gives the armed wait.
    automat->nextgroupanim = automat->groupanim[kq_automat_isarmed(automat) != 0 ? kq_automatgroupanim_waitweapon
                                                                               : kq_automatgroupanim_wait];
    kq_tfield *field = actor->field;
    // Without a sheet the automat keeps the values it has, and no weapon or player is made.
    if (field == nullptr)
        return;
    readsheet(level, automat, field);
    if (readbool(field, "autoweapon", "0") != 0)
        readweapon(level, automat, field);
    const bool player = readbool(field, "createplayer", "0") != 0;
    kq_field_insertheader(field);
    // A second binding keeps the player made at the first.
    if (player && automat->player == nullptr)
        kq_player_setactor(kq_player_new(), actor);
}

// ---- families and message id ----

// Sizes from 64 bits; a growth the heap refuses leaves the matrix as it was
// (rows already grown only have room to spare) and gives -1.
int kq_automat_insertfamily()
{
    kq_tglobalautomat &g = ptr_tglobalautomat;
    const int n = g.nbfamily;
    // The matrix is square. With two families, inserting a third makes a row of 3 integers, grows
    // the table to 3 pointers, widens both old rows to 3 and returns 2.
    const int64_t rowbytes = kq_mem_getcellbytes(int64_t{n} + 1, sizeof(int32_t));
    const int64_t tablebytes = kq_mem_getcellbytes(int64_t{n} + 1, sizeof(int32_t *));
    if (rowbytes < 0 || tablebytes < 0)
        return -1;
    // The new row is allocated cleared, so the new family starts with flag 0 towards every family,
    // itself included.
    auto *row = static_cast<int32_t *>(kq_mem_clearallocdebug(static_cast<int>(rowbytes), source, __LINE__));
    if (row == nullptr)
        return -1;
    auto **table = static_cast<int32_t **>(
        kq_mem_reallocdebug(g.family, static_cast<unsigned>(tablebytes), source, __LINE__));
    if (table == nullptr) {
        kq_mem_deallocdebug(row, source, __LINE__);
        return -1;
    }
    // Stored at once: the old table pointer may be invalid after the reallocation, even if a later
    // step fails.
    g.family = table;
    for (int f = 0; f < n; f++) {
        auto *grown = static_cast<int32_t *>(
            kq_mem_reallocdebug(g.family[f], static_cast<unsigned>(rowbytes), source, __LINE__));
        if (grown == nullptr) {
            // Only the new row is given back. The count has not been raised, so the wider table
            // and rows are never read past their old size.
            kq_mem_deallocdebug(row, source, __LINE__);
            return -1;
        }
        g.family[f] = grown;
        // The added column holds whatever was in the grown memory, so each old family's flag
        // towards the new one is set to 0.
        grown[n] = 0;
    }
    g.family[n] = row;
    // Raised last, so the new number becomes valid only when its row and all columns are in place.
    g.nbfamily = n + 1;
    return n;
}

// Frees the rows before the table that points to them. Automats keep their family numbers, but
// with a count of 0 those are no longer valid, and flags read as 0 until families are inserted
// again.
void kq_automat_freefamily()
{
    kq_tglobalautomat &g = ptr_tglobalautomat;
    for (int f = 0; f < g.nbfamily; f++)
        kq_mem_deallocdebug(g.family[f], source, __LINE__);
    if (g.family != nullptr)
        kq_mem_deallocdebug(g.family, source, __LINE__);
    g.family = nullptr;
    g.nbfamily = 0;
}

namespace {

// Guards each access to the matrix. With no family inserted, even 0 is refused.
bool isfamily(int f)
{
    return f >= 0 && f < ptr_tglobalautomat.nbfamily;
}

} // namespace

// An unknown family gives 0, the same as a flag that was never set.
int kq_automat_getfamilyflag(int family, int targetfamily)
{
    return isfamily(family) && isfamily(targetfamily) ? ptr_tglobalautomat.family[family][targetfamily] : 0;
}

// Sets one direction only: a flag from 1 to 2 leaves the one from 2 to 1 as it was. A mutual
// relation needs two calls.
void kq_automat_setfamilyflag(int family, int targetfamily, int flag)
{
    if (isfamily(family) && isfamily(targetfamily))
        ptr_tglobalautomat.family[family][targetfamily] = flag;
}

int kq_automat_getmessageid()
{
    return ptr_tglobalautomat.messageid;
}

// The id is one value shared by all automats, not one for each.
void kq_automat_setmessageid(int id)
{
    ptr_tglobalautomat.messageid = id;
}

// ---- weapons ----

// The list grows first: when the heap refuses, no weapon is made and the
// list stays as it was. A list grown with no weapon only has room to spare.
kq_tweapon *kq_automat_insertweapon(kq_tautomat *automat, const char *name)
{
    if (automat == nullptr)
        return nullptr;
    const int n = automat->nbweapon;
    const int64_t bytes = kq_mem_getcellbytes(int64_t{n} + 1, sizeof(kq_tweapon *));
    if (bytes < 0)
        return nullptr;
    auto **list = static_cast<kq_tweapon **>(
        kq_mem_reallocdebug(automat->weapon, static_cast<unsigned>(bytes), source, __LINE__));
    if (list == nullptr)
        return nullptr;
    // Kept even if the weapon cannot be made, because the old list pointer may be invalid after
    // the reallocation.
    automat->weapon = list;
    kq_tweapon *weapon = kq_weapon_new();
    if (weapon == nullptr)
        return nullptr;
    kq_weapon_setname(weapon, name);
    weapon->ptrautomat = automat;
    list[n] = weapon;
    // The count rises only once the weapon is in its place, so loops over the list never meet an
    // empty entry.
    automat->nbweapon = n + 1;
    return weapon;
}

// Closes the gap, so weapons after the deleted one move down by one: from A, B, C, deleting 1
// leaves A, C. Indices held by callers may then name another weapon, and so may currentweapon. The
// memory of the list is not shrunk.
void kq_automat_deleteweapon(kq_tautomat *automat, int index)
{
    if (automat == nullptr || index < 0 || index >= automat->nbweapon)
        return;
    letgo(automat, automat->weapon[index]);
    for (int i = index; i + 1 < automat->nbweapon; i++)
        automat->weapon[i] = automat->weapon[i + 1];
    automat->nbweapon--;
}

// Lets go of each weapon and then of the list itself. The pointer and the count are reset, so the
// automat can take weapons again and a second call does nothing.
void kq_automat_freeweapon(kq_tautomat *automat)
{
    if (automat == nullptr)
        return;
    for (int i = 0; i < automat->nbweapon; i++)
        letgo(automat, automat->weapon[i]);
    if (automat->weapon != nullptr)
        kq_mem_deallocdebug(automat->weapon, source, __LINE__);
    automat->weapon = nullptr;
    automat->nbweapon = 0;
}

int kq_automat_getnbweapon(kq_tautomat *automat)
{
    return kq_recordget(automat, &kq_tautomat::nbweapon);
}

// An index out of range gives null, which the calls built on this one rely on.
kq_tweapon *kq_automat_getindexedweapon(kq_tautomat *automat, int index)
{
    return automat != nullptr && index >= 0 && index < automat->nbweapon ? automat->weapon[index] : nullptr;
}

// The first match wins, so a second weapon with the same name can be reached only by its index.
kq_tweapon *kq_automat_getnamedweapon(kq_tautomat *automat, const char *name)
{
    for (int i = 0; automat != nullptr && name != nullptr && i < automat->nbweapon; i++)
        if (kq_str_cmpcase(automat->weapon[i]->name, name) == 0)
            return automat->weapon[i];
    return nullptr;
}

// Looks for the pointer itself, not for the name. The result holds only until a weapon before it
// is deleted.
int kq_automat_getweaponindex(kq_tautomat *automat, kq_tweapon *weapon)
{
    for (int i = 0; automat != nullptr && weapon != nullptr && i < automat->nbweapon; i++)
        if (automat->weapon[i] == weapon)
            return i;
    return -1;
}

int kq_automat_getcurrentweapon(kq_tautomat *automat)
{
    return kq_recordget(automat, &kq_tautomat::currentweapon);
}

// An index out of range is ignored and the current weapon stays, so -1 does not put the weapon
// away.
void kq_automat_setcurrentweapon(kq_tautomat *automat, int index)
{
    if (automat != nullptr && index >= 0 && index < automat->nbweapon)
        automat->currentweapon = index;
}

// Deletes leave the index as it was: one past the list names no weapon.
kq_tweapon *kq_automat_getcurrentweaponptr(kq_tautomat *automat)
{
    return kq_automat_getindexedweapon(automat, kq_recordget(automat, &kq_tautomat::currentweapon));
}

// Having a weapon is not enough: one with no projectiles left counts as unarmed. Any other count,
// even a negative one, counts as armed.
int kq_automat_isarmed(kq_tautomat *automat)
{
    kq_tweapon *weapon = kq_automat_getcurrentweaponptr(automat);
    return weapon != nullptr && weapon->nbproj != 0 ? 1 : 0;
}

// ---- motion ----

void kq_automat_project(kq_tautomat *automat, float speed, float speedgravity, int angy)
{
    // A jump under way is not restarted, so a second call before it ends changes neither its
    // direction nor its speed.
    if (automat == nullptr || automat->state == kq_automat_statejump || automat->actor == nullptr)
        return;
    automat->state = kq_automat_statejump;
    // The direction follows the usual sine and cosine: at angle 0 the sine is 0 and the cosine 1,
    // so a speed of 2 gives an inertia of 0 in x and -2 in z.
    automat->inertiax = kq_math_getfsin(angy) * speed;
    automat->inertiaz = -speed * kq_math_getfcos(angy);
    // The level is taken from the actor's height shifted by colposition. At height 100 with the
    // default of -80 it is 20.
    automat->jumplevel = automat->actor->pos[1] + automat->colposition;
    automat->jumpspeed = speedgravity;
    automat->jumptime = 0;
}

// Clears only the vertical part of a jump. The state stays as it is, and the horizontal push
// remains until kq_automat_resetinertiapos.
void kq_automat_resetjump(kq_tautomat *automat)
{
    if (automat == nullptr)
        return;
    automat->jumplevel = automat->actor != nullptr ? automat->actor->pos[1] : 0.0f;
    automat->jumpspeed = 0.0f;
    automat->jumptime = 0;
}

void kq_automat_resetinertiapos(kq_tautomat *automat)
{
    kq_recordset(automat, &kq_tautomat::inertiax, 0.0f);
    kq_recordset(automat, &kq_tautomat::inertiaz, 0.0f);
}

// Turns a vector by the automat's heading and reverses it, in place. At angle 0, (3, 4) becomes
// (-3, -4); after a quarter turn, with sine 1 and cosine 0, it becomes (4, -3). Both pointers are
// written even for a null automat, so they must be valid.
void kq_automat_transformvector2d(kq_tautomat *automat, float *x, float *z)
{
    if (automat == nullptr) {
        *x = *z = 0.0f;
        return;
    }
    const float c = kq_math_getfcos(automat->angy);
    const float s = kq_math_getfsin(automat->angy);
    // Both inputs are copied first, because writing x would otherwise spoil the sum for z.
    const float vx = *x;
    const float vz = *z;
    *x = -(c * vx - s * vz);
    *z = -(s * vx + c * vz);
}

// The same with all three angles. With x and z angles of 0 it gives the x and z of the 2D version
// and only reverses y; with all angles at 0, (1, 2, 3) becomes (-1, -2, -3).
void kq_automat_transformvector3d(kq_tautomat *automat, float *x, float *y, float *z)
{
    if (automat == nullptr) {
        *x = *y = *z = 0.0f;
        return;
    }
    const float ca = kq_math_getfcos(automat->angx), sa = kq_math_getfsin(automat->angx);
    const float cb = kq_math_getfcos(automat->angy), sb = kq_math_getfsin(automat->angy);
    const float cc = kq_math_getfcos(automat->angz), sc = kq_math_getfsin(automat->angz);
    const float vx = *x, vy = *y, vz = *z;
    *x = -(cb * cc * vx + (sa * sb * cc + ca * sc) * vy + (sa * sc - ca * sb * cc) * vz);
    *y = -(-cb * sc * vx + (ca * cc - sa * sb * sc) * vy + (sa * cc + ca * sb * sc) * vz);
    *z = -(sb * vx - sa * cb * vy + ca * cb * vz);
}

// ---- accessors ----

kq_tactor *kq_automat_getptractor(kq_tautomat *automat)
{
    return kq_recordget(automat, &kq_tautomat::actor);
}

kq_tplayer *kq_automat_getptrplayer(kq_tautomat *automat)
{
    return kq_recordget(automat, &kq_tautomat::player);
}

int kq_automat_getstate(kq_tautomat *automat)
{
    return kq_recordget(automat, &kq_tautomat::state);
}

// Writes the state and nothing else. It does not drop the target as kq_automat_sleep does, nor set
// up a jump as kq_automat_project does, and the number is not checked.
void kq_automat_setstate(kq_tautomat *automat, int state)
{
    kq_recordset(automat, &kq_tautomat::state, state);
}

int kq_automat_isenabled(kq_tautomat *automat)
{
    return hasflag(automat, kq_automat_flagenabled);
}

void kq_automat_enable(kq_tautomat *automat)
{
    setflag(automat, kq_automat_flagenabled, true);
}

void kq_automat_disable(kq_tautomat *automat)
{
    setflag(automat, kq_automat_flagenabled, false);
}

// Sleeping also drops the target, so an automat that wakes has none. One with no life left, or
// already asleep, is left alone.
void kq_automat_sleep(kq_tautomat *automat)
{
    if (automat == nullptr || automat->life <= 0.0f || automat->state == kq_automat_statesleep)
        return;
    automat->state = kq_automat_statesleep;
    automat->target = nullptr;
}

// Acts only on a living sleeper, so it cannot pull an automat out of a walk, a fight or death into
// the wait state.
void kq_automat_unsleep(kq_tautomat *automat)
{
    if (kq_automat_issleeping(automat) != 0)
        automat->state = kq_automat_statewait;
}

// The sleep state alone is not enough: an automat with life at 0 or below is not reported as
// sleeping.
int kq_automat_issleeping(kq_tautomat *automat)
{
    return automat != nullptr && automat->life > 0.0f && automat->state == kq_automat_statesleep ? 1 : 0;
}

// The three results are written without a check, so each pointer must be valid.
void kq_automat_getang(kq_tautomat *automat, int *angx, int *angy, int *angz)
{
    *angx = kq_recordget(automat, &kq_tautomat::angx);
    *angy = kq_recordget(automat, &kq_tautomat::angy);
    *angz = kq_recordget(automat, &kq_tautomat::angz);
}

// The goals move with the angles, otherwise the automat would go on turning towards its old goal.
// The actor gets the same angles, so the two stay in step.
void kq_automat_setang(kq_tautomat *automat, int angx, int angy, int angz)
{
    if (automat == nullptr)
        return;
    automat->angx = automat->goalangx = angx;
    automat->angy = automat->goalangy = angy;
    automat->angz = automat->goalangz = angz;
    kq_actor_setang(automat->actor, angx, angy, angz);
}

void kq_automat_gettargetang(kq_tautomat *automat, int *angx, int *angy)
{
    *angx = kq_recordget(automat, &kq_tautomat::targetangx);
    *angy = kq_recordget(automat, &kq_tautomat::targetangy);
}

void kq_automat_gettargetdeltaang(kq_tautomat *automat, int *deltaangx, int *deltaangy)
{
    *deltaangx = kq_recordget(automat, &kq_tautomat::targetdeltaangx);
    *deltaangy = kq_recordget(automat, &kq_tautomat::targetdeltaangy);
}

int kq_automat_getwaitturntarget(kq_tautomat *automat)
{
    return hasflag(automat, kq_automat_flagwaitturntarget);
}

void kq_automat_setwaitturntarget(kq_tautomat *automat, int flag)
{
    setflag(automat, kq_automat_flagwaitturntarget, flag != 0);
}

void kq_automat_looktarget(kq_tautomat *automat)
{
    setflag(automat, kq_automat_flaglooktarget, true);
}

void kq_automat_dontlooktarget(kq_tautomat *automat)
{
    setflag(automat, kq_automat_flaglooktarget, false);
}

int kq_automat_islookingtarget(kq_tautomat *automat)
{
    return hasflag(automat, kq_automat_flaglooktarget);
}

// The sheet has no key for this flag, so binding an actor leaves it as it was.
void kq_automat_firewhenrun(kq_tautomat *automat)
{
    setflag(automat, kq_automat_flagfirewhenrun, true);
}

void kq_automat_dontfirewhenrun(kq_tautomat *automat)
{
    setflag(automat, kq_automat_flagfirewhenrun, false);
}

int kq_automat_isfirewhenrun(kq_tautomat *automat)
{
    return hasflag(automat, kq_automat_flagfirewhenrun);
}

// Returns the bit itself, not 1 like the other flag getters, so test the result for non-zero.
int kq_automat_getflagagressive(kq_tautomat *automat)
{
    return automat != nullptr ? automat->flags & kq_automat_flagagressive : 0;
}

void kq_automat_setflagagressive(kq_tautomat *automat)
{
    setflag(automat, kq_automat_flagagressive, true);
}

void kq_automat_resetflagagressive(kq_tautomat *automat)
{
    setflag(automat, kq_automat_flagagressive, false);
}

int kq_automat_getperpendicularangx(kq_tautomat *automat)
{
    return hasflag(automat, kq_automat_flagperpendicularangx);
}

void kq_automat_setperpendicularangx(kq_tautomat *automat, int flag)
{
    setflag(automat, kq_automat_flagperpendicularangx, flag != 0);
}

int kq_automat_getperpendicularangz(kq_tautomat *automat)
{
    return hasflag(automat, kq_automat_flagperpendicularangz);
}

void kq_automat_setperpendicularangz(kq_tautomat *automat, int flag)
{
    setflag(automat, kq_automat_flagperpendicularangz, flag != 0);
}

int kq_automat_gethiddenwhendead(kq_tautomat *automat)
{
    return hasflag(automat, kq_automat_flaghiddenwhendead);
}

void kq_automat_sethiddenwhendead(kq_tautomat *automat, int flag)
{
    setflag(automat, kq_automat_flaghiddenwhendead, flag != 0);
}

void *kq_automat_getuserpointer(kq_tautomat *automat)
{
    return kq_recordget(automat, &kq_tautomat::userpointer);
}

// The pointer is only stored. Releasing the automat does not free it, so what it points to remains
// the caller's to manage.
void kq_automat_setuserpointer(kq_tautomat *automat, void *pointer)
{
    kq_recordset(automat, &kq_tautomat::userpointer, pointer);
}

float kq_automat_getfirstlife(kq_tautomat *automat)
{
    return kq_recordget(automat, &kq_tautomat::firstlife);
}

// Sets the starting life and the current life together; kq_automat_setlife changes the current one
// alone.
void kq_automat_setfirstlife(kq_tautomat *automat, float life)
{
    kq_recordset(automat, &kq_tautomat::firstlife, life);
    kq_recordset(automat, &kq_tautomat::life, life);
}

float kq_automat_getlife(kq_tautomat *automat)
{
    return kq_recordget(automat, &kq_tautomat::life);
}

// The value is not limited to firstlife and the state does not change. At 0 or below,
// kq_automat_sleep and kq_automat_unsleep stop having any effect.
void kq_automat_setlife(kq_tautomat *automat, float life)
{
    kq_recordset(automat, &kq_tautomat::life, life);
}

int kq_automat_getfamily(kq_tautomat *automat)
{
    return kq_recordget(automat, &kq_tautomat::family);
}

// Only an inserted family is accepted; otherwise the old number stays and the caller gets no sign
// of it.
void kq_automat_setfamily(kq_tautomat *automat, int family)
{
    if (isfamily(family))
        kq_recordset(automat, &kq_tautomat::family, family);
}

kq_tautomat *kq_automat_gettarget(kq_tautomat *automat)
{
    return kq_recordget(automat, &kq_tautomat::target);
}

// Takes no reference, so it does not keep the target alive. When a target is released,
// forgettarget clears this pointer in the automats of the level's actors.
void kq_automat_settarget(kq_tautomat *automat, kq_tautomat *target)
{
    kq_recordset(automat, &kq_tautomat::target, target);
}

float kq_automat_getlastjumplevel(kq_tautomat *automat)
{
    return kq_recordget(automat, &kq_tautomat::lastjumplevel);
}

void kq_automat_resetlastjumplevel(kq_tautomat *automat)
{
    kq_recordset(automat, &kq_tautomat::lastjumplevel, 0.0f);
}

kq_tpathfind *kq_automat_getpathfind(kq_tautomat *automat)
{
    return kq_recordget(automat, &kq_tautomat::pathfind);
}

// The automat only points to the pathfind, and kq_automat_free does not release it.
void kq_automat_setpathfind(kq_tautomat *automat, kq_tpathfind *pathfind)
{
    kq_recordset(automat, &kq_tautomat::pathfind, pathfind);
}

int kq_automat_getcurrentgroupanim(kq_tautomat *automat)
{
    return kq_recordget(automat, &kq_tautomat::currentgroupanim);
}

int kq_automat_getnextgroupanim(kq_tautomat *automat)
{
    return kq_recordget(automat, &kq_tautomat::nextgroupanim);
}

// Stored without a check, unlike kq_automat_setgroupanim, so the caller has to pass a group that
// the model has.
void kq_automat_setnextgroupanim(kq_tautomat *automat, int group)
{
    kq_recordset(automat, &kq_tautomat::nextgroupanim, group);
}

// A bad slot gives 0, which can also be a real group, so the result does not reveal the mistake. A
// valid slot gives -1 when neither its name nor its fallbacks were found.
int kq_automat_getgroupanim(kq_tautomat *automat, int slot)
{
    return automat != nullptr && slot >= 0 && slot < kq_automatgroupanim_number ? automat->groupanim[slot] : 0;
}

// Accepts groups of the actor's current model and -1 for none: with 3 groups that is -1 to 2.
// Other values leave the slot unchanged.
void kq_automat_setgroupanim(kq_tautomat *automat, int slot, int value)
{
    if (automat == nullptr || slot < 0 || slot >= kq_automatgroupanim_number || value < -1 ||
        value >= kq_model_getnbgroupanim(kq_actor_getmodel(automat->actor)))
        return;
    automat->groupanim[slot] = value;
}

// Makes a getter and a setter for one field, with the field's name as the end of both function
// names. The setter stores what it is given, with no range check.
#define KQ_AUTOMAT_DEFINEFIELD(T, f)                                                                                  \
    T kq_automat_get##f(kq_tautomat *automat)                                                                          \
    {                                                                                                                  \
        return kq_recordget(automat, &kq_tautomat::f);                                                                          \
    }                                                                                                                  \
    void kq_automat_set##f(kq_tautomat *automat, T value)                                                              \
    {                                                                                                                  \
        kq_recordset(automat, &kq_tautomat::f, value);                                                                          \
    }
#define KQ_AUTOMAT_DEFINEFLOAT(f) KQ_AUTOMAT_DEFINEFIELD(float, f)
#define KQ_AUTOMAT_DEFINEINT(f) KQ_AUTOMAT_DEFINEFIELD(int, f)
// The suffix picks both the function name and the sound constant used as index, so the two must
// match. The name is copied with the buffer's size as limit, so the caller may reuse its string.
#define KQ_AUTOMAT_DEFINESOUND(s)                                                                                     \
    void kq_automat_setsound##s(kq_tautomat *automat, const char *name)                                                \
    {                                                                                                                  \
        if (automat != nullptr)                                                                                        \
            kq_str_copysize(automat->sound[kq_automat_sound##s], name, kq_automat_namesize);                           \
    }
// Each list applies the macro it is given to its entries. An entry added to a list needs a field
// of that name and type in the record, or a sound constant with that suffix, and its functions
// then appear here.
KQ_AUTOMAT_FLOATFIELDS(KQ_AUTOMAT_DEFINEFLOAT)
KQ_AUTOMAT_INTFIELDS(KQ_AUTOMAT_DEFINEINT)
KQ_AUTOMAT_SOUNDS(KQ_AUTOMAT_DEFINESOUND)
#undef KQ_AUTOMAT_DEFINEFIELD
#undef KQ_AUTOMAT_DEFINEFLOAT
#undef KQ_AUTOMAT_DEFINEINT
#undef KQ_AUTOMAT_DEFINESOUND
