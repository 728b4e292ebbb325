// Running a level: install, start, stop, uninstall and restart of the one
// installed level, its plugin callbacks, script labels and property keys.
#include "kq_base.h"

#include <cstdio>

#include "kq_actor.h"
#include "kq_base_local.h"
#include "kq_baseed.h"
#include "kq_driver.h"
#include "kq_eng3d.h"
#include "kq_eventbox.h"
#include "kq_field.h"
#include "kq_file.h"
#include "kq_light.h"
#include "kq_mem.h"
#include "kq_model.h"
#include "kq_packfile.h"
#include "kq_particle.h"
#include "kq_physic.h"
#include "kq_plugin.h"
#include "kq_projectile.h"
#include "kq_scn3d.h"
#include "kq_screen.h"
#include "kq_skin.h"
#include "kq_str.h"
#include "kq_sys.h"
#include "kq_world3d.h"
#include "kq_xarray.h"
#include "kq_zovcall.h"
#include "kq_zovtools.h"

using namespace kq_baselocal;

namespace {

// Takes a level from loaded data to running play and back again. Install claims the single global
// slot, loads the script package, prepares world, skins, materials and physics, then calls start,
// which sets up what belongs to one play: presets, actors, lights, shadows, event boxes, script
// bindings, pools, emitters, install passes and property keys. Stop undoes the play and uninstall
// the rest. Restart is stop and start around a fresh load of the package, with world, skins and
// materials left in place. The labels that bindclasses stores drive the install passes, so binding
// has to come first.
constexpr const char *managingmessage = "Error, base is managing!";
constexpr const char *notinstalledmessage = kq_base_notinstalled;

// Passes are numbered from 0, so 255 as the last one allows 256 rounds before installpasses
// reports an error.
constexpr int lastpass = 255;
constexpr int nbskinmessage = 10;

// In the order of kq_tbaselabel, which the actors' labels share.
constexpr const char *labelnames[kq_base_nblabel] = {
    "install", "uninstall", "manage", "display3d", "display2d", "memorycardload", "memorycardsave"};

// In the order of kq_tbasecallback.
constexpr const char *callbacknames[kq_base_nbcallback] = {
    "kq_base_managecb",           "kq_base_display2dcb",           "kq_base_display3dbegincb",
    "kq_base_display3dendcb",     "kq_base_display3dactorbegincb", "kq_base_display3dactorendcb",
    "kq_skin_initanimcb",         "kq_skin_updateanimcb",          "kq_skin_getnbanimcb",
    "kq_base_testcol3dcylindercb", "kq_base_testcol3dspherecb"};

void progress(int sequence, const char *message)
{
    kq_sys_setprogressbarsequence(sequence);
    kq_sys_launchprogressbar(message);
}

// The editor's fast rendering while editing shows the level without its
// scripts.
bool scriptsskipped()
{
    // Both conditions must hold, so the key has no effect outside edit mode. Install and restart
    // each ask anew, which lets a changed key take effect at the next restart.
    return kq_baseed_geteditmode() != 0 &&
           kq_field_getnamedkeyint(kq_sys_getfield(), "baseeditor_fastrendering", -1) != 0;
}

// Runs the named callback with the level in slot 0; absent, nothing.
void runcallback(const char *name, kq_tbase *level)
{
    // The lookup comes before the parameter is set, so slot 0 stays untouched when no plugin
    // offers the function.
    kq_tplugincallback *entry = kq_plugin_callbackgetnamedfunction(name);
    if (entry == nullptr)
        return;
    kq_plugin_callbacksetvoidparameter(0, level);
    kq_plugin_callbackrunintfunction(entry);
}

bool islevelclass(kq_tzov *cls)
{
    // A class without a name counts as not being the level class and never reaches the compare.
    const char *name = kq_zov_getclassname(cls);
    return name != nullptr && kq_str_cmpcase(name, "base") == 0;
}

// Writes kq_base_nblabel entries into the caller's array, which may be the level's or an actor's;
// both must have room for that many. A negative address is read elsewhere in this code as "the
// class has no such label".
void storelabels(kq_tzov *cls, int32_t *labels)
{
    for (int i = 0; i < kq_base_nblabel; i++)
        labels[i] = kq_zov_getlabeladress(cls, labelnames[i]);
}

// Leaves the state that the install passes read as "no script": a null class and -1 in every
// label. It must run before the linked classes are freed, or the labels would be addresses into a
// class that is gone.
void clearscript(kq_tbase *level)
{
    level->scriptclass = nullptr;
    for (int32_t &label : level->label)
        label = -1;
}

// The package as a memory file of that name, loaded as a class file.
kq_tzov *loadfrom(const char *name, const void *bytes, int size)
{
    // The name is registered just for the duration of the load. The bytes stay the caller's:
    // loadunpacked frees its buffer straight after this returns, while the level keeps its packed
    // one for the next restart.
    kq_filememory_directinstall(name, bytes, size);
    kq_tzov *cls = kq_zov_load(name);
    kq_filememory_uninstall(name);
    return cls;
}

bool haspackage(kq_tbase *level)
{
    return level->zoz != nullptr && level->zozsize > 0;
}

// Works in two stages through memory files: the stored package is opened as a pack, which yields a
// newly allocated buffer, and that buffer is then loaded as a class file. Returns null when
// nothing could be unpacked, and the level then runs without a linked package.
kq_tzov *loadunpacked(kq_tbase *level)
{
    kq_filememory_directinstall("base.pak", level->zoz, level->zozsize);
    void *bytes = nullptr;
    int size = 0;
    kq_packfile_load("base.pak", nullptr, &bytes, &size, "");
    kq_filememory_uninstall("base.pak");
    if (bytes == nullptr)
        return nullptr;
    kq_tzov *cls = loadfrom("base.zox", bytes, size);
    // The unpacked buffer belongs to this function and is needed no longer once the class file is
    // loaded; level->zoz itself is not freed here.
    kq_mem_deallocdebug(bytes, source, __LINE__);
    return cls;
}

// Hands any earlier pool to freepool before overwriting the pointer, so a start that finds one
// still in place does not lose it.
void newpool(kq_txarray **pool, int cellsize)
{
    freepool(pool);
    *pool = kq_xarray_newfreelistdebug(cellsize, source, __LINE__);
}

int materialindex(kq_tworld3d *world, const char *name)
{
    return kq_world3d_getmaterial3dindex(world, kq_world3d_getnamedmaterial3d(world, name));
}

// Chooses the render flags of up to three detail scenes per model and installs the skins. The
// flags are written before kq_skin_install is called for that skin, and an empty model slot is
// skipped without shifting the indices of the later ones.
void prepareskins(kq_tbase *level)
{
    const bool hardware = kq_driver_extgetint(kq_driverext_gpuskin) != 0;
    int messages = 0;
    for (int j = 0; level->model != nullptr && j < level->nbmodel; j++) {
        // Spreads at most ten messages over the models. With 25 models they come at j = 0, 3, 5, 8
        // and so on, since 10 * 3 / 25 = 1 reaches the count of one message already sent; with 4
        // models there is one per model.
        if (10 * j / level->nbmodel >= messages && messages < nbskinmessage) {
            kq_sys_launchprogressbar("Installing skins...");
            messages++;
        }
        kq_tmodel *model = level->model[j];
        if (model == nullptr)
            continue;
        for (int lod = 0; lod < 3; lod++) {
            kq_tscn3d *scene = kq_skin_getscn3d(model->skin, lod);
            if (scene == nullptr)
                continue;
            kq_scn3d_setflag(scene, 0);
            // One reason is enough to go the software way: no driver support, welds in this detail
            // level, or either of the model flags 0x8 and 0x10. Welds are asked per detail level,
            // so the scenes of one model can differ.
            const bool software =
                !hardware || kq_skin_getnbweld(model->skin, lod) != 0 || (model->flags & 0x18u) != 0;
            // If the cleared flags read back as 0, a plain hardware model ends with 4 | 2 = 6, one
            // with model flag 0x10 with 12 | 2 = 14, and one with model flag 0x8 with 12 | 16 | 2
            // = 30.
            uint32_t flags = kq_scn3d_getflag(scene) | (software ? 12u : 4u);
            if ((model->flags & 0x8u) != 0)
                flags |= 0x10u;
            else
                flags &= ~0x10u;
            kq_scn3d_setflag(scene, flags | 2u);
        }
        kq_skin_install(level->world, model->skin);
        // Stores the position in the level's model table, counted with the empty slots, so
        // level->model[modelindex] leads back to this model.
        model->modelindex = j;
    }
}

// Puts the level's play state back to presets, so that nothing set during an earlier play carries
// over. The property keys may replace several of these values at the end of start; a level without
// a field keeps them.
void resetplay(kq_tbase *level)
{
    // Clears the whole word, kq_base_flaginstalled included. That is why install and restart raise
    // that flag after start has returned; raised earlier, it would be lost here.
    level->flags = 0;
    if (kq_field_getnamedkeyint(kq_sys_getfield(), "render_shadow", -1) != 0)
        level->flags |= kq_base_flagshadow;
    level->clock = 0;
    // -1 stands for no sector yet, as it does for lights and event boxes; 0 would be a usable
    // index.
    level->camerasector = -1;
    kq_base_setglobalshadowcolor(level, 255, 128, 128, 128);
    level->shadowrender = 2;
    level->shadowmaterial = 0;
    level->shadowcollisionid = 1;
    level->shadowprecision = 3.0f;
    level->shadowdistance = 1024.0f;
    level->fogstate = kq_base_fogoff;
    level->fogfadefactor = 0;
    level->fog = {};
    level->fogtarget = {};
    kq_base_setcamerapos(level, 0.0f, 0.0f, 0.0f);
    kq_base_setcameraang(level, 0, 0, 0);
}

// Returns lights to their first positions and resolves material names to indices again. An empty
// name gives index 0 without a lookup. The names are looked up in level->world, so its materials
// must be in place by then.
void placelights(kq_tbase *level)
{
    for (int i = 0; level->light != nullptr && i < level->nblight; i++) {
        kq_tlight *light = level->light[i];
        if (light == nullptr)
            continue;
        kq_light_setpos(light, light->firstposx, light->firstposy, light->firstposz);
        light->currentsector = -1;
        light->animstate = 0;
        light->halomaterial = light->halomaterialname[0] != 0 ? materialindex(level->world, light->halomaterialname) : 0;
        light->lensflarematerial =
            light->lensflarematerialname[0] != 0 ? materialindex(level->world, light->lensflarematerialname) : 0;
    }
}

// Resolves the names of sector, object and material to pointers and indices. This is done at each
// start, so a scene pointer cleared in an earlier play is set again if its object can now be
// found.
void placeshadows(kq_tbase *level)
{
    for (int i = 0; level->shadow != nullptr && i < level->nbshadow; i++) {
        kq_tbaseshadow &shadow = level->shadow[i];
        kq_tworld3dsector *sector = kq_world3d_getnamedsector(level->world, shadow.sectorname);
        // With no such sector the entry is left exactly as it was, material index included.
        if (sector == nullptr)
            continue;
        shadow.scn3d = sector->scn3d;
        shadow.sectorindex = kq_world3d_getsectorindex(level->world, sector);
        kq_tobj3d *object = kq_scn3d_getnamedobj3d(shadow.scn3d, shadow.objectname);
        shadow.objectindex = object != nullptr ? kq_scn3d_getobj3dindex(shadow.scn3d, object) : -1;
        // A named object that is missing draws nothing; no name is the
        // sector's receiving plane.
        if (object == nullptr && shadow.objectname[0] != 0)
            shadow.scn3d = nullptr;
        shadow.materialindex = materialindex(level->world, shadow.materialname);
    }
}

// Moves the boxes back to their first positions and enables them all, so a box switched off during
// the last play is active again after a restart.
void placeeventboxes(kq_tbase *level)
{
    for (int i = 0; i < kq_base_getnbeventbox(level); i++) {
        kq_teventbox *box = kq_base_getindexedeventbox(level, i);
        if (box == nullptr)
            continue;
        box->posx = box->firstposx;
        box->posy = box->firstposy;
        box->posz = box->firstposz;
        box->currentsector = -1;
        kq_eventbox_enable(box);
    }
}

// The level class is the last "base"; actors take the class of their class
// name. The projectile variables' cell size comes back.
int bindclasses(kq_tbase *level)
{
    clearscript(level);
    int projectilecell = 0;
    for (int c = 0; c < kq_zov_getnbclass(); c++) {
        kq_tzov *cls = kq_zov_getindexedclass(c);
        // One pool serves the variables of all projectile classes, so its cell must fit the
        // largest. Classes of 40, 96 and 64 give 96; with no projectile class the result is 0.
        if (kq_zov_getlabeladress(cls, "base::classprojectile") >= 0 && kq_zov_getsizeclonedvar(cls) > projectilecell)
            projectilecell = kq_zov_getsizeclonedvar(cls);
        if (islevelclass(cls)) {
            level->scriptclass = cls;
            storelabels(cls, level->label);
        }
        const char *name = kq_zov_getclassname(cls);
        for (int i = 0; name != nullptr && level->actor != nullptr && i < level->nbactor; i++) {
            kq_tactor *actor = level->actor[i];
            // Several actors may share one class, and each gets its own copy of the label
            // addresses. If two loaded classes bear the same name, the later one overwrites the
            // earlier, as with the level class.
            if (actor != nullptr && kq_str_cmpcase(kq_actor_getclassname(actor), name) == 0) {
                actor->scriptclass = cls;
                storelabels(cls, actor->label);
            }
        }
    }
    return projectilecell;
}

// Each participant reruns only while its own last answer asked for it.
void installpasses(kq_tbase *level)
{
    int callbackresult = 0;
    for (int pass = 0; pass <= lastpass; pass++) {
        int request = 0;
        if (pass == 0 || callbackresult != 0) {
            kq_tplugincallback *entry = kq_plugin_callbackgetnamedfunction("kq_base_installcb");
            // Reset before the call, so a callback that cannot be found counts as having no
            // further request instead of repeating its last answer.
            callbackresult = 0;
            if (entry != nullptr) {
                kq_plugin_callbacksetvoidparameter(0, level);
                kq_plugin_callbacksetintparameter(1, pass);
                callbackresult = kq_plugin_callbackrunintfunction(entry);
            }
            request = callbackresult;
        }
        const int address = level->label[kq_base_labelinstall];
        // In pass 0 scriptpass is not looked at, since it may still hold an answer from an earlier
        // play. The same goes for an actor's labelresult below.
        if (level->scriptclass != nullptr && address >= 0 && (pass == 0 || level->scriptpass != 0)) {
            // The pass number is pushed before the pointer, and both pushes stand behind the
            // checks above, so no parameters are left on the stack without a call to use them.
            kq_zov_pushint(pass);
            kq_zov_pushvoid(level);
            level->scriptpass = runlabel(level->scriptclass, address, nullptr);
            request |= level->scriptpass;
        }
        for (int i = 0; level->actor != nullptr && i < level->nbactor; i++) {
            kq_tactor *actor = level->actor[i];
            if (actor == nullptr || actor->scriptclass == nullptr || actor->label[kq_actor_labelinstall] < 0 ||
                (pass != 0 && actor->labelresult == 0))
                continue;
            kq_zov_pushint(pass);
            kq_zov_pushvoid(actor);
            actor->labelresult = runlabel(actor->scriptclass, actor->label[kq_actor_labelinstall], actor);
            request |= actor->labelresult;
        }
        if (request == 0)
            return;
        // Reached when someone still asks after pass 255. The error is reported and the loop ends
        // by its own bound, so endless requests cannot hang the install.
        if (pass == lastpass)
            kq_zov_error(source, __LINE__);
    }
}

// Reads one component of a four-part colour value. Elements 1 to 3 are passed on as red, green and
// blue; element 0 comes first in the text and is used here for the shadow colour alone.
int colorkey(kq_tfield *field, const char *name, int element, const char *defaultvalue)
{
    return kq_field_forcegetnamedkeyint(field, name, element, defaultvalue, "color");
}

// Called when the "fog" key is not 0; otherwise the fog stays off as resetplay left it. The values
// go to kq_base_enablefog as a row of plain ints, so a swapped pair would still compile.
void readfog(kq_tbase *level, kq_tfield *field)
{
    const int depth = kq_field_forcegetnamedkeyint(field, "fogdepth", -1, "16", "int1");
    const int densitystart = kq_field_forcegetnamedkeyint(field, "fogdensitystart", -1, "4", "int1");
    const int density = kq_field_forcegetnamedkeyint(field, "fogdensity", -1, "4", "int1");
    const int start = kq_field_forcegetnamedkeyint(field, "fogstart", -1, "200", "int1");
    const int step = kq_field_forcegetnamedkeyint(field, "fogstep", -1, "200", "int1");
    const char *white = "255,255,255,255";
    const int red = colorkey(field, "fogcolor", 1, white);
    const int green = colorkey(field, "fogcolor", 2, white);
    const int blue = colorkey(field, "fogcolor", 3, white);
    const int fade = kq_field_forcegetnamedkeyint(field, "fogfadefactor", -1, "16", "int1");
    kq_base_enablefog(level, depth, densitystart, density, start, step, red, green, blue, fade);
}

// Runs after the install passes, so for the settings read here the keys win over what an install
// script has set. Without a field it returns at once and the presets or the scripts' values stand.
void readkeys(kq_tbase *level)
{
    kq_tfield *field = level->field;
    if (field == nullptr)
        return;
    // The reads below sit between kq_field_startheader and kq_field_insertheader on the same
    // field; a new key belongs inside that pair.
    kq_field_startheader(field);
    const int far = kq_field_forcegetnamedkeyint(field, "farclipping", -1, "32767", "int1limit(17,8388607)");
    // The limits are the last pixel, not the size: a 640 by 480 screen gives 0 to 639 and 0 to
    // 479.
    kq_eng3d_setclipping(0, kq_screen_getsizex() - 1, 0, kq_screen_getsizey() - 1, far);
    const char *black = "255,0,0,0";
    const int red = colorkey(field, "backgroundcolor", 1, black);
    const int green = colorkey(field, "backgroundcolor", 2, black);
    const int blue = colorkey(field, "backgroundcolor", 3, black);
    kq_eng3d_setbackgroundcolor(red, green, blue);
    kq_base_setworld3drendersequence(level,
                                     kq_field_forcegetnamedkeyint(field, "world3drendersequence", -1, "0", "id"));
    kq_world3d_setflagnosubsector(level->world, kq_field_forcegetnamedkeyint(field, "nosubsector", -1, "0", "bool"));
    // With a field but no "shadowcolor" key, the default here is 255,0,0,0, which replaces the
    // grey 128 preset of resetplay.
    kq_base_setglobalshadowcolor(level, colorkey(field, "shadowcolor", 0, black),
                                 colorkey(field, "shadowcolor", 1, black), colorkey(field, "shadowcolor", 2, black),
                                 colorkey(field, "shadowcolor", 3, black));
    // The buffer is used for two keys in turn, so the render name has to be turned into its index
    // before the material name is read over it.
    char text[kq_base_namesize] = "";
    kq_field_forcegetnamedkeyvalue(field, "shadowrender", -1, "f", "string", text);
    // A name of no shader type keeps the flat preset.
    const int render = kq_baseed_getrendershortnameindex(text);
    if (render >= 0)
        kq_base_setglobalshadowrender(level, render);
    kq_field_forcegetnamedkeyvalue(field, "shadowmaterial", -1, "", "string", text);
    const int material = kq_world3d_getnamedmaterial3dindex(level->world, text);
    // An unknown material name falls back to index 0, the same value as the preset, so a negative
    // index is never stored.
    kq_base_setglobalshadowmaterial(level, material >= 0 ? material : 0);
    kq_base_setglobalshadowcollisionid(level,
                                       kq_field_forcegetnamedkeyint(field, "shadowcollisionid", -1, "0x1", "int1"));
    kq_base_setglobalshadowprecision(level,
                                     kq_field_forcegetnamedkeyfloat(field, "shadowprecision", -1, "3.0", "float1"));
    kq_base_setglobalshadowdistance(level,
                                    kq_field_forcegetnamedkeyfloat(field, "shadowdistance", 0, "1024.0", "float1"));
    if (kq_field_forcegetnamedkeyint(field, "fog", -1, "0", "bool") != 0)
        readfog(level, field);
    kq_field_insertheader(field);
}

// Install loads the package as a packed class file, restart as a pack of a
// linked one: both accept the same bytes.
void loadpackage(kq_tbase *level, bool unpacked)
{
    // Without a package zovlink is left alone. Restart and uninstall set it to null after freeing
    // it, so no stale link remains here.
    if (!haspackage(level))
        return;
    level->zovlink = unpacked ? loadunpacked(level) : loadfrom("base.zoz", level->zoz, level->zozsize);
}

// Refuses, after its report, the work that needs a running level outside a
// frame.
bool refuserunning(kq_tbase *level, int line)
{
    // The frame check comes first, so a call made from inside a frame is reported as such. The
    // line is passed in so that the report points at the caller.
    if (kq_base_ismanaging(level) != 0) {
        kq_sys_interrupt(managingmessage, source, line);
        return true;
    }
    if (kq_base_isinstalled(level) == 0) {
        kq_sys_interrupt(notinstalledmessage, source, line);
        return true;
    }
    return false;
}

// One emitter per actor a "particleemitter" bundle names with its keys
// "actor0", "actor1" ... up to the first missing one.
void makeemitters(kq_tbase *level)
{
    for (int b = 0; b < kq_base_getnbbundle(level); b++) {
        kq_tfield *field = kq_base_getbundlefield(level, b);
        if (field == nullptr || kq_str_cmpcase(kq_base_getbundletype(level, b), "particleemitter") != 0)
            continue;
        // The number of keys bounds the search, since there cannot be more "actorN" keys than
        // keys. With actor0, actor1 and actor3 present, the loop stops at the missing actor2 and
        // actor3 gets no emitter.
        for (int j = 0; j < kq_field_getnbkey(field); j++) {
            char key[32];
            std::snprintf(key, sizeof key, "actor%d", j);
            if (kq_field_getkeyindex(field, key) < 0)
                break;
            kq_tactor *actor = kq_base_getnamedactor(level, kq_field_getnamedkeyvalue(field, key));
            kq_tparticleemitter *emitter = actor != nullptr ? kq_base_createparticleemitterfrombundle(level, b) : nullptr;
            // An actor name that matches nobody, or an emitter that cannot be made, costs just
            // this key; the numbering goes on with the next.
            if (emitter == nullptr)
                continue;
            if (kq_particle_managerinsertemitter(emitter, b) < 0) {
                // A negative result means the manager did not take the emitter, so it is still
                // owned here and has to be freed.
                kq_particle_emitterfree(emitter);
                continue;
            }
            kq_particle_emittersetactor(emitter, actor);
            kq_particle_emitterrestart(emitter);
        }
    }
}

} // namespace

void kq_base_install(kq_tbase *level)
{
    if (level == nullptr)
        return;
    // One slot holds the installed level: a second one would leave the
    // first flagged installed and unreachable.
    if (kq_base_isinstalled(level) != 0 || ptr_tglobalbase.installedlevel != nullptr) {
        kq_sys_interrupt(kq_base_installedmessage, source, __LINE__);
        return;
    }
    // The slot is taken before any callback or script runs, so a nested install from one of them
    // is refused by the check above.
    ptr_tglobalbase.installedlevel = level;
    level->flags &= ~kq_base_flagquit;
    runcallback("kq_base_preinstallcb", level);
    progress(3, "Installing base classes...");
    if (!scriptsskipped()) {
        loadpackage(level, false);
        // Runs "preinstall" in each loaded class named "base", not just the last. The address is
        // looked up directly because level->label is not filled until bindclasses runs in start.
        // World, skins and materials are not yet installed at this point.
        for (int c = 0; c < kq_zov_getnbclass(); c++) {
            kq_tzov *cls = kq_zov_getindexedclass(c);
            const int address = islevelclass(cls) ? kq_zov_getlabeladress(cls, "preinstall") : -1;
            if (address < 0)
                continue;
            kq_zov_pushvoid(level);
            runlabel(cls, address, nullptr);
        }
    }
    // Looked up once per install; restart does not repeat it, so these pointers must stay valid
    // until uninstall. A function no plugin offers is stored as whatever the lookup returns, null
    // in that case.
    for (int i = 0; i < kq_base_nbcallback; i++)
        level->callback[i] = kq_plugin_callbackgetnamedfunction(callbacknames[i]);
    progress(4, "Installing base bitmaps...");
    for (int i = 0; level->bitmap != nullptr && i < level->nbbitmap; i++)
        kq_world3d_updatematerial3d(level->world, level->bitmap[i]);
    kq_sys_launchprogressbar("Installing world3d...");
    kq_world3d_install(level->world);
    progress(5, "Installing base models...");
    prepareskins(level);
    progress(6, "Installing materials...");
    kq_world3d_installmaterial3d(level->world);
    kq_physic_install(level);
    kq_base_start(level);
    level->flags |= kq_base_flaginstalled;
}

// Builds one play on a world that is already installed; install and restart both end in it. It
// makes no check of the level's state and does not raise the installed flag, which is left to
// those callers.
void kq_base_start(kq_tbase *level)
{
    if (level == nullptr)
        return;
    progress(7, "Installing base...");
    kq_sys_launchprogressbar("Installing base parameters...");
    resetplay(level);
    kq_sys_launchprogressbar("Installing base actors...");
    newpool(&level->message, static_cast<int>(sizeof(kq_tbasemessage)));
    for (int i = 0; level->actor != nullptr && i < level->nbactor; i++)
        kq_actor_install(level->actor[i]);
    kq_sys_launchprogressbar("Installing base lights...");
    placelights(level);
    kq_sys_launchprogressbar("Installing base shadows...");
    placeshadows(level);
    kq_sys_launchprogressbar("Installing base eventboxes...");
    placeeventboxes(level);
    kq_sys_launchprogressbar("Installing base Zov classes...");
    // Comes after the actors are installed and before the projectile pools, because it yields the
    // cell size of the variable pool. The install passes further down need the labels it stores.
    const int projectilecell = bindclasses(level);
    kq_sys_launchprogressbar("Installing base projectiles...");
    newpool(&level->projectile, static_cast<int>(sizeof(kq_tprojectile)));
    newpool(&level->projectilevar, projectilecell);
    kq_sys_launchprogressbar("Installing base particles...");
    kq_particle_managerinstall(level);
    // Needs the particle manager installed just before, as it inserts its emitters there, and the
    // actors installed above, which it looks up by name.
    makeemitters(level);
    newpool(&level->immediatelight, static_cast<int>(sizeof(kq_tlight)));
    kq_sys_launchprogressbar("Executing base Zov classes...");
    installpasses(level);
    readkeys(level);
    kq_sys_purgeall();
    progress(8, "Base install finished...");
}

// Ends a play in the reverse spirit of start: callbacks and scripts first, while actors,
// projectiles and pools still exist, then the pools. World, skins, materials and the linked
// classes are not touched, which is what lets restart build on them.
void kq_base_stop(kq_tbase *level)
{
    if (level == nullptr)
        return;
    runcallback("kq_base_uninstallcb", level);
    runlabel(level->scriptclass, level->label[kq_base_labeluninstall], nullptr);
    for (int i = 0; level->actor != nullptr && i < level->nbactor; i++) {
        kq_tactor *actor = level->actor[i];
        if (actor == nullptr)
            continue;
        // The buffer goes with the play: nothing is kept of this run.
        runlabel(actor->scriptclass, actor->label[kq_actor_labeluninstall], actor, false);
        kq_actor_uninstall(actor);
    }
    // The uninstall label runs before the release, since it is handed the projectile that the next
    // call gives back. The pools are freed after this walk for the same reason.
    eachprojectile(level, [&](kq_tactor *projectile) {
        runlabel(projectile->scriptclass, projectile->label[kq_actor_labeluninstall], projectile, false);
        releaseprojectile(level, projectile);
    });
    freepool(&level->message);
    freepool(&level->projectile);
    freepool(&level->projectilevar);
    kq_particle_manageruninstall();
    freepool(&level->immediatelight);
    kq_sys_purgeall();
}

// Returns 0 on every path, refused or done, so the result does not tell the caller which it was.
int kq_base_uninstall(kq_tbase *level)
{
    if (level == nullptr || refuserunning(level, __LINE__))
        return 0;
    level->flags &= ~kq_base_flaginstalled;
    kq_base_stop(level);
    kq_physic_uninstall();
    kq_world3d_uninstallmaterial3d(level->world);
    kq_world3d_uninstall(level->world);
    for (int i = 0; level->model != nullptr && i < level->nbmodel; i++)
        if (level->model[i] != nullptr)
            kq_skin_uninstall(level->world, level->model[i]->skin);
    // Plugin and script get a last call after world and skins are uninstalled. The linked package
    // is still loaded here, since the "postuninstall" label needs its class; it is freed
    // afterwards.
    runcallback("kq_base_postuninstallcb", level);
    const int address = kq_zov_getlabeladress(level->scriptclass, "postuninstall");
    if (level->scriptclass != nullptr && address >= 0) {
        kq_zov_pushvoid(level);
        runlabel(level->scriptclass, address, nullptr);
    }
    // The package's classes go; nothing of the level may still name them.
    clearscript(level);
    kq_zov_freelink(level->zovlink);
    level->zovlink = nullptr;
    if (ptr_tglobalbase.installedlevel == level)
        ptr_tglobalbase.installedlevel = nullptr;
    kq_sys_purgeall();
    return 0;
}

// Replays the level without touching world, skins, materials, physics or the global slot. The
// "preinstall" and "postuninstall" labels and their plugin counterparts do not run.
void kq_base_restart(kq_tbase *level)
{
    if (level == nullptr || refuserunning(level, __LINE__))
        return;
    kq_base_stop(level);
    // Stop has to come first because it still runs the uninstall labels of the old classes; only
    // then may the labels be cleared and the package freed and loaded anew.
    clearscript(level);
    kq_zov_freelink(level->zovlink);
    level->zovlink = nullptr;
    if (!scriptsskipped())
        loadpackage(level, true);
    kq_base_start(level);
    level->flags |= kq_base_flaginstalled;
}
