// The model tools: models made, deleted, loaded, saved and exported and
// edited in "Model property"; skins, their levels and welds; the clips
// with their group animations and the "Animation property" dialog. A model
// index of -1 asks with the sorted chooser; a cancel ends the tool.
#include <cstdio>
#include <cstring>
#include <vector>

#include "kq_actor.h"
#include "kq_base.h"
#include "kq_baseed.h"
#include "kq_baseed_local.h"
#include "kq_bitmap.h"
#include "kq_field.h"
#include "kq_keyboard.h"
#include "kq_model.h"
#include "kq_scn3d.h"
#include "kq_skin.h"
#include "kq_str.h"
#include "kq_sys.h"
#include "kq_winbox.h"
#include "kq_winboxdialog.h"
#include "kq_winboxfield.h"
#include "kq_winboxfileselect.h"
#include "kq_winboxselect.h"
#include "kq_winboxwindow.h"

namespace {

// Carries out the model, skin and clip tools and lends them to the "Edit/Model" menu. A tool first
// settles its model, then any file, level or clip it needs, and only then calls the model, skin or
// scene functions. The two dialogs bind their inputs to a struct owned by the caller and run in a
// shared frame loop. The model dialog writes changed values to the model as the loop runs, while
// the animation dialog holds the clip's name and blend until it ends.
constexpr int kq_baseed_kindactor = 0;
// The export list and the weld tools look at levels 0 to 2. Deleting a level goes by the skin's
// own count instead.
constexpr int kq_baseed_nblod = 3;
constexpr char kq_baseed_modeltitle[] = "Model property";
constexpr char kq_baseed_animtitle[] = "Animation property";
constexpr char kq_baseed_nogroup[] = "No groupanim assigned";
constexpr char kq_baseed_noblend[] = "No forced blend animation assigned";

// The chooser passes its owner as an untyped pointer, so this must be paired with a kq_tbase, and
// clipname below with a kq_tskin.
const char *modelname(void *base, int i)
{
    return kq_model_getname(kq_base_getindexedmodel(static_cast<kq_tbase *>(base), i));
}
const char *clipname(void *skin, int i)
{
    return kq_skin_getanimname(static_cast<kq_tskin *>(skin), i);
}

// The model at the index, asked for -1; null on a cancel or a bad index.
kq_tmodel *pickmodel(kq_tbase *base, int index)
{
    if (base == nullptr)
        return nullptr;
    if (index == -1)
        index = kq_baseed_choose("Select model", kq_base_getnbmodel(base), modelname, base);
    // There is no range test here: a cancelled choice and a bad index both go to the lookup, and
    // callers test the pointer that comes back.
    return kq_base_getindexedmodel(base, index);
}

kq_tskin *skinof(kq_tbase *base, int index)
{
    // A null model is passed straight on to kq_model_getskin, so callers need to test only the
    // skin.
    return kq_model_getskin(pickmodel(base, index));
}

// A clip of the skin from the sorted list; -1 on a cancel.
int pickclip(kq_tskin *skin, const char *title)
{
    return kq_baseed_choose(title, kq_skin_getnbanim(skin), clipname, skin);
}

bool usesmodel(kq_tbase *base, int model)
{
    for (int a = 0; a < kq_base_getnbactor(base); a++)
        if (kq_actor_getmodelindex(kq_base_getindexedactor(base, a)) == model)
            return true;
    return false;
}

// The model and its actors; the actors' cells go, highest index first.
void deletemodel(kq_tbase *base, int model)
{
    // The actor indices are collected before the model is deleted, because afterwards the actors
    // that used it can no longer be found by its index.
    std::vector<int> gone;
    for (int a = kq_base_getnbactor(base) - 1; a >= 0; a--)
        if (kq_actor_getmodelindex(kq_base_getindexedactor(base, a)) == model)
            gone.push_back(a);
    kq_base_deletemodel(base, model);
    // Going down keeps the remaining indices valid. For actors 2 and 5 the list is 5, 2: removing
    // 5 cannot shift 2, whereas removing 2 first could turn 5 into 4.
    for (int a : gone)
        kq_baseed_selectionremove(a, kq_baseed_kindactor);
}

// A group name: chosen or typed in the group selector when the model has
// groups, else asked as text with the preset; "" on a cancel.
void groupname(kq_tmodel *model, const char *preset, char *name)
{
    // The buffer must hold kq_winbox_textmax characters. It is emptied first so that a selector
    // left without a choice yields "", which callers take as no group.
    name[0] = 0;
    const int nb = kq_model_getnbgroupanim(model);
    if (nb > 0) {
        // The added entries feed the kq_winbox_select call that follows. The preset plays no part
        // in this branch.
        for (int g = 0; g < nb; g++)
            kq_winbox_addselect(g, kq_model_getindexedgroupanim(model, g), 0);
        kq_winbox_select("Select groupanim", nullptr, name, -1, -1, kq_winbox_selectsort);
        return;
    }
    kq_str_copysize(name, preset, kq_winbox_textmax);
    kq_winbox_stringmodify("Groupanim name", name, -1, -1);
}

// A clip's name asked as text with the preset; Cancel keeps the preset.
void clipnamed(const char *preset, char *name)
{
    kq_str_copysize(name, preset, kq_winbox_textmax);
    kq_winbox_stringmodify("Animation name", name, -1, -1);
}

int modelflags(kq_tmodel *m)
{
    // Packs the five switches into one int for the check boxes. A model with mirror collision and
    // dynamic geometry gives 1 | 8 = 9.
    return (kq_model_getflagmirrorcolcylinder(m) != 0 ? 1 : 0) | (kq_model_getflagdynamiccolcylinder(m) != 0 ? 2 : 0) |
           (kq_model_getflagdynamiccollision(m) != 0 ? 4 : 0) | (kq_model_getflagdynamicgeom(m) != 0 ? 8 : 0) |
           (kq_model_getflagnostaticgeom(m) != 0 ? 16 : 0);
}

void setmodelflags(kq_tmodel *m, int flags)
{
    // The inverse of modelflags, with the same bits: 9 turns the first and fourth switches on and
    // the other three off. All five are written on each call.
    kq_model_setflagmirrorcolcylinder(m, (flags & 1) != 0);
    kq_model_setflagdynamiccolcylinder(m, (flags & 2) != 0);
    kq_model_setflagdynamiccollision(m, (flags & 4) != 0);
    kq_model_setflagdynamicgeom(m, (flags & 8) != 0);
    kq_model_setflagnostaticgeom(m, (flags & 16) != 0);
}

void readmodel(kq_tbaseedmodelproperty &v)
{
    kq_tmodel *m = v.model;
    kq_str_copysize(v.name, kq_model_getname(m), 64);
    float size = 0, radius = 0;
    kq_model_getcolcylinder(m, &size, &radius);
    // The cylinder is held in floats but edited as whole numbers, so a size of 12.75 is shown as
    // 12. The apply step takes care not to write that loss back.
    v.size = static_cast<int>(size);
    v.radius = static_cast<int>(radius);
    v.mass = kq_model_getmass(m);
    v.light = kq_model_getdynamiclighttype(m);
    v.flags = modelflags(m);
    // Keeps the value part of v as the state last known to match the model; later edits are found
    // by comparing against it.
    v.shown = v;
}

// Runs a dialog's frames until its window is closed or step says stop.
template <typename F> void dialogloop(kq_twbwindow *w, F step)
{
    // The step runs before the window is drawn and tested, so it runs at least once and sees the
    // input of the round before.
    for (;;) {
        // A key typed into an input must not reach the IDE after the dialog.
        kq_keyboard_inkey();
        if (!step())
            return;
        kq_winbox_windowdisplay(w);
        int x = 0, y = 0;
        // A result of -1 means the window was closed.
        if (kq_winbox_windowtest(w, &x, &y) == -1)
            return;
    }
}

} // namespace

// ---- models ----

int kq_baseed_newmodel(kq_tbase *base)
{
    if (base == nullptr)
        return 0;
    kq_base_insertmodel(base, "New_model");
    // Relies on the new model being added at the end: with four models before, the count is now
    // five and the new index is 4.
    return kq_baseed_modelproperty(base, kq_base_getnbmodel(base) - 1);
}

int kq_baseed_deletemodel(kq_tbase *base, int model)
{
    if (base == nullptr)
        return 0;
    // A given index deletes that model without asking, and one out of range does nothing. Only -1
    // leads to the list below.
    if (model != -1) {
        if (model >= 0 && model < kq_base_getnbmodel(base))
            deletemodel(base, model);
        return 0;
    }
    // The list is built anew on each round, because a deletion changes both the indices and the
    // marks. A cancel ends the loop.
    for (;;) {
        for (int i = 0; i < kq_base_getnbmodel(base); i++) {
            char text[kq_str_size] = {};
            kq_baseed_append(text, modelname(base, i));
            // The mark warns that at least one actor uses the model, as those actors are deleted
            // along with it.
            if (usesmodel(base, i))
                kq_baseed_append(text, " (*)");
            // The entry carries the model index, so the result stays right although the list is
            // shown sorted.
            kq_winbox_addselect(i, text, 0);
        }
        const int chosen = kq_winbox_select("Select model to delete", nullptr, nullptr, -1, -1, kq_winbox_selectsort);
        if (chosen < 0 || chosen >= kq_base_getnbmodel(base))
            return 0;
        deletemodel(base, chosen);
    }
}

// The inputs keep pointers into v, so v must stay in place until the window is killed.
kq_twbwindow *kq_baseed_modelpropertywindow(kq_tbase *base, int model, kq_tbaseedmodelproperty *v)
{
    kq_tmodel *m = kq_base_getindexedmodel(base, model);
    if (m == nullptr || v == nullptr)
        return nullptr;
    // The window is made before v is reset, so on failure v is left as the caller had it.
    kq_twbwindow *w = kq_winbox_windowcreatedialog(kq_baseed_modeltitle, 300, 60, -1, -1);
    if (w == nullptr)
        return nullptr;
    *v = kq_tbaseedmodelproperty{};
    v->model = m;
    v->window = w;
    // Needs v->model to be set already, and must come before the inputs are created so that they
    // start with the model's values.
    readmodel(*v);
    kq_winbox_windowcreatecharinputressource(w, "Name", "Name", 2, 2, 64, v->name, 0);
    kq_winbox_windowcreateintinputressource(w, "Size", "Size", 2, 14, 10, 0, 32768, &v->size, 0);
    kq_winbox_windowcreateintinputressource(w, "Radius", "Radius", 88, 14, 10, 0, 32768, &v->radius, 0);
    kq_winbox_windowcreateintinputressource(w, "Mass", "Mass", 169, 14, 10, 0, 255, &v->mass, 0);
    const struct {
        const char *name;
        int x, y;
    } lights[] = {{"Static light", 2, 26}, {"Envlight", 88, 26}, {"Mullight", 169, 26}, {"Parallellight", 239, 26},
                  {"Fulllight", 239, 36}};
    // The five boxes share v->light and stand for the modes 0 to 4, so the order of the table is
    // the mode number: "Static light" is 0 and "Fulllight" is 4.
    for (int mode = 0; mode < 5; mode++)
        kq_winbox_windowcreatecheckboxressource(w, lights[mode].name, lights[mode].name, lights[mode].x,
                                                lights[mode].y, 0, mode, &v->light, 0);
    const struct {
        const char *name;
        // These bits must agree with modelflags and setmodelflags.
        int bit, x, y;
    } flags[] = {{"Mirror collision", 1, 2, 36},
                 {"Dynamic colcylinder", 2, 2, 46},
                 {"Dynamic collision", 4, 88, 46},
                 {"Dynamic geom", 8, 169, 36},
                 {"No static geom", 16, 88, 36}};
    for (const auto &f : flags)
        kq_winbox_windowcreatecheckboxressource(w, f.name, f.name, f.x, f.y, f.bit, 0, &v->flags, 0);
    kq_winbox_windowcreatebuttonressource(w, "Edit field", "Edit field", nullptr, 254, 48, 0, 0, 0);
    return w;
}

void kq_baseed_modelpropertyapply(kq_tbaseedmodelproperty *v)
{
    kq_tmodel *m = v->model;
    kq_tbaseedmodelvalues &was = v->shown;
    // Only values that differ from the last known state are written, so an untouched field does
    // not overwrite the model.
    if (std::strcmp(v->name, was.name) != 0)
        kq_model_setname(m, v->name);
    if (v->size != was.size || v->radius != was.radius) {
        float size = 0, radius = 0;
        // Both floats are read again and just the edited one is replaced. With a size of 12.75
        // shown as 12, changing the radius to 5 writes 12.75 and 5, not 12 and 5.
        kq_model_getcolcylinder(m, &size, &radius);
        if (v->size != was.size)
            size = static_cast<float>(v->size);
        if (v->radius != was.radius)
            radius = static_cast<float>(v->radius);
        kq_model_setcolcylinder(m, size, radius);
    }
    if (v->mass != was.mass)
        kq_model_setmass(m, v->mass);
    if (v->light != was.light)
        kq_model_setdynamiclighttype(m, v->light);
    if (v->flags != was.flags)
        setmodelflags(m, v->flags);
    // The copies become the new last known state, so the same edit is not written again on the
    // next round.
    kq_str_copysize(was.name, v->name, kq_str_size);
    was.size = v->size;
    was.radius = v->radius;
    was.mass = v->mass;
    was.light = v->light;
    was.flags = v->flags;
    if (kq_winbox_windowtestressource(v->window, "Edit field") != 0) {
        kq_twinboxtreeselect *tree = kq_winbox_createtreeselect();
        // The field editor's result is stored as the model's field; the tree it used is closed
        // right after.
        kq_model_setfield(m, kq_winbox_field(kq_model_getfield(m), "Model field", tree, -1, -1));
        kq_winbox_closetreeselect(tree);
    }
}

int kq_baseed_modelproperty(kq_tbase *base, int model)
{
    if (base == nullptr)
        return 0;
    if (model == -1)
        model = kq_baseed_choose("Select model", kq_base_getnbmodel(base), modelname, base);
    // Lives in this frame because the window's inputs point into it, and the window is killed
    // before the function returns.
    kq_tbaseedmodelproperty v{};
    kq_twbwindow *w = kq_baseed_modelpropertywindow(base, model, &v);
    if (w == nullptr)
        return 0;
    // The step never asks to stop, so the dialog ends when its window is closed.
    dialogloop(w, [&] {
        kq_baseed_modelpropertyapply(&v);
        return true;
    });
    kq_winbox_windowkill(w);
    return 0;
}

// ---- files ----

int kq_baseed_loadmodel(kq_tbase *base, const char *file)
{
    char name[kq_str_size];
    // The buffer is used only after kq_baseed_filename has reported success; otherwise it holds
    // nothing usable.
    if (base != nullptr && kq_baseed_filename(file, "Load model", "mdl", name))
        kq_model_load(base, name);
    return 0;
}

int kq_baseed_savemodel(kq_tbase *base, int model, const char *file)
{
    // The model is settled first, so a cancelled model choice never brings up the file question.
    kq_tmodel *m = pickmodel(base, model);
    char name[kq_str_size];
    if (m != nullptr && kq_baseed_filename(file, "Save model", "mdl", name))
        kq_model_save(m, name);
    return 0;
}

int kq_baseed_exportmodel(kq_tbase *base, int model, int level, const char *file)
{
    kq_tskin *skin = skinof(base, model);
    if (skin == nullptr)
        return 0;
    if (level == -1) {
        for (int l = 0; l < kq_baseed_nblod; l++) {
            // Levels without a scene are left out but the numbers are kept: scenes at 0 and 2 give
            // "Lod 0" and "Lod 2", with the values 0 and 2.
            if (kq_skin_getscn3d(skin, l) == nullptr)
                continue;
            char text[16];
            std::snprintf(text, sizeof text, "Lod %d", l);
            kq_winbox_addselect(l, text, 0);
        }
        if (kq_winbox_select("Select lod", &level, nullptr, -1, -1, kq_winbox_selectsort) < 0)
            return 0;
    }
    // The range test also covers a level given by the caller: 3 yields no scene and ends the tool.
    kq_tscn3d *scene = level >= 0 && level < kq_baseed_nblod ? kq_skin_getscn3d(skin, level) : nullptr;
    char name[kq_str_size];
    if (scene == nullptr || !kq_baseed_filename(file, "Export scene", "scn", name))
        return 0;
    // The result of the save is handed on here, while the earlier exits return 0.
    return kq_scn3d_save(scene, name);
}

// ---- skins ----

namespace {

template <void (*insert)(kq_tbase *, kq_tmodel *, kq_tscn3d *)>
int insertskin(kq_tbase *base, int model, const char *file)
{
    // The insert function is a template argument, so a whole skin and a single level share these
    // steps: model, file name, load, insert.
    kq_tmodel *m = pickmodel(base, model);
    char name[kq_str_size];
    if (m == nullptr || !kq_baseed_filename(file, "Select scene", "scn", name))
        return 0;
    // The scene is loaded last, so a cancel at either question leaves none behind. A failed load
    // skips the insert.
    if (kq_tscn3d *scene = kq_scn3d_load(name))
        insert(base, m, scene);
    return 0;
}

// Every object of every level of the model's skin.
template <typename F> void eachobject(kq_tbase *base, int model, F f)
{
    kq_tskin *skin = skinof(base, model);
    if (skin == nullptr)
        return;
    for (int level = 0; level < kq_baseed_nblod; level++)
        for (int j = 0; j < kq_scn3d_getnbobj3d(kq_skin_getscn3d(skin, level)); j++)
            f(skin, level, j);
}

} // namespace

int kq_baseed_insertskin(kq_tbase *base, int model, const char *file)
{
    return insertskin<kq_model_insertskin>(base, model, file);
}

int kq_baseed_insertskinlod(kq_tbase *base, int model, const char *file)
{
    return insertskin<kq_model_insertskinlod>(base, model, file);
}

int kq_baseed_deleteskin(kq_tbase *base, int model)
{
    if (kq_tmodel *m = pickmodel(base, model))
        kq_model_deleteskin(base, m);
    return 0;
}

int kq_baseed_deleteskinlod(kq_tbase *base, int model, int level)
{
    kq_tskin *skin = skinof(base, model);
    if (skin == nullptr)
        return 0;
    // The skin's own number of levels bounds both the list and the test before the delete, so a
    // given level outside it changes nothing.
    const int nb = kq_skin_getnblod(skin);
    if (level == -1) {
        for (int l = 0; l < nb; l++) {
            char text[32];
            std::snprintf(text, sizeof text, "Skin lod %d", l);
            kq_winbox_addselect(l, text, 0);
        }
        if (kq_winbox_select("Select skin lod to delete", &level, nullptr, -1, -1, kq_winbox_selectsort) < 0)
            return 0;
    }
    if (level >= 0 && level < nb)
        kq_skin_freelod(kq_base_getworld3d(base), skin, level);
    return 0;
}

int kq_baseed_weldmodelobject(kq_tbase *base, int model)
{
    // The depth is read at every object: the option may be edited meanwhile.
    eachobject(base, model, [](kq_tskin *skin, int level, int j) {
        // The depth falls back to -1 when the option "importer_skindepth" is absent.
        kq_skin_makeweld(skin, level, j, kq_field_getnamedkeyint(kq_sys_getfield(), "importer_skindepth", -1));
    });
    return 0;
}

int kq_baseed_unweldmodelobject(kq_tbase *base, int model)
{
    eachobject(base, model, [](kq_tskin *skin, int level, int j) { kq_skin_deleteweld(skin, level, j); });
    return 0;
}

// ---- clips ----

int kq_baseed_insertmodelanim(kq_tbase *base, int model)
{
    kq_tmodel *m = pickmodel(base, model);
    if (m == nullptr)
        return 0;
    // Takes one clip per round, so several can be added in a row. It ends when no file is chosen,
    // a scene fails to load or the insert adds no clip.
    for (;;) {
        char file[kq_str_size];
        if (!kq_baseed_filename(nullptr, "Select scene", "scn,anm", file))
            return 0;
        kq_tscn3d *scene = kq_scn3d_load(file);
        if (scene == nullptr)
            return 0;
        char name[kq_winbox_textmax];
        // The chosen file's name is offered as the clip's name.
        clipnamed(file, name);
        const int before = kq_skin_getnbanim(kq_model_getskin(m));
        kq_model_insertanim(m, scene, name);
        // A new clip is expected at the end. With six clips before, success gives 7 - 1 = 6; a
        // failed insert leaves 6 - 1 = 5, which is below the old count and ends the tool.
        const int clip = kq_skin_getnbanim(kq_model_getskin(m)) - 1;
        if (clip < before)
            return 0;
        char group[kq_winbox_textmax];
        // For a model that has no groups yet, the clip's name is offered as the group's name. An
        // empty result leaves the clip out of any group.
        groupname(m, name, group);
        if (group[0] != 0)
            kq_model_insertgroupanim(m, group, clip);
    }
}

int kq_baseed_replacemodelanim(kq_tbase *base, int model)
{
    kq_tmodel *m = pickmodel(base, model);
    char file[kq_str_size];
    if (m == nullptr || !kq_baseed_filename(nullptr, "Select scene", "scn", file))
        return 0;
    kq_tscn3d *scene = kq_scn3d_load(file);
    if (scene == nullptr)
        return 0;
    const int clip = pickclip(kq_model_getskin(m), "Select anim to replace");
    if (clip < 0) {
        // The scene was loaded before the clip was asked for, so a cancel has to free it here.
        // Past this point it is handed to the replace call.
        kq_scn3d_free(scene);
        return 0;
    }
    char name[kq_winbox_textmax];
    clipnamed(file, name);
    kq_model_replaceanim(m, scene, clip, name);
    return 0;
}

int kq_baseed_deletemodelanim(kq_tbase *base, int model)
{
    kq_tmodel *m = pickmodel(base, model);
    if (m == nullptr)
        return 0;
    for (;;) {
        // The clips are listed again on each round, since a deletion can shift the indices of
        // those that remain.
        const int clip = pickclip(kq_model_getskin(m), "Select anim to delete");
        if (clip < 0)
            return 0;
        kq_model_deleteanim(m, clip);
    }
}

int kq_baseed_renamemodelanim(kq_tbase *base, int model)
{
    kq_tmodel *m = pickmodel(base, model);
    kq_tskin *skin = kq_model_getskin(m);
    // A missing model, a missing skin and a cancelled choice all come out as a negative clip, so
    // one test ends the tool for all three.
    const int clip = skin != nullptr ? pickclip(skin, "Select anim to rename") : -1;
    if (clip < 0)
        return 0;
    char name[kq_winbox_textmax];
    // The current name fills the buffer first, so leaving the text unchanged writes the same name
    // back.
    kq_str_copysize(name, kq_skin_getanimname(skin, clip), kq_winbox_textmax);
    kq_winbox_stringmodify("Animation name", name, -1, -1);
    kq_skin_setanimname(skin, clip, name);
    return 0;
}

int kq_baseed_insertgroupanim(kq_tbase *base, int model)
{
    kq_tmodel *m = pickmodel(base, model);
    if (m == nullptr)
        return 0;
    char group[kq_winbox_textmax];
    // With an empty preset, a text left untouched counts as no group and ends the tool before a
    // clip is asked for.
    groupname(m, "", group);
    if (group[0] == 0)
        return 0;
    const int clip = pickclip(kq_model_getskin(m), "Select anim");
    if (clip >= 0)
        kq_model_insertgroupanim(m, group, clip);
    return 0;
}

int kq_baseed_deletegroupanim(kq_tbase *base, int model)
{
    kq_tmodel *m = pickmodel(base, model);
    if (m == nullptr)
        return 0;
    kq_tskin *skin = kq_model_getskin(m);
    for (;;) {
        // The groups are listed afresh on each round, because the delete at the end of the last
        // one may have changed them.
        for (int g = 0; g < kq_model_getnbgroupanim(m); g++)
            kq_winbox_addselect(g, kq_model_getindexedgroupanim(m, g), 0);
        int group = -1;
        if (kq_winbox_select("Select groupanim", &group, nullptr, -1, -1, kq_winbox_selectsort) < 0)
            return 0;
        // The group's name is copied now, since the delete call identifies the group by name and
        // not by index.
        char name[kq_str_size] = {};
        kq_baseed_append(name, kq_model_getindexedgroupanim(m, group));
        for (int e = 0; e < kq_model_getgroupanimnbanim(m, group); e++) {
            const int clip = kq_model_getgroupanimindexanim(m, group, e);
            const char *text = kq_skin_getanimname(skin, clip);
            // The entry's value is the clip index, not its place in the group: a group of clips 4
            // and 9 returns 4 or 9. A clip without a name is listed as blank.
            kq_winbox_addselect(clip, text != nullptr ? text : "", 0);
        }
        int clip = -1;
        // A cancel here goes back to the list of groups; a cancel in that list ends the tool.
        if (kq_winbox_select("Select anim to delete", &clip, nullptr, -1, -1, kq_winbox_selectsort) >= 0)
            kq_model_deletegroupanim(m, name, clip);
    }
}

// ---- the "Animation property" dialog ----

void kq_baseed_animpropertyrefresh(kq_tbaseedanimproperty *v)
{
    kq_tmodel *m = v->model;
    // The fallback text goes in first and a match overwrites it. As the search does not stop
    // early, a clip held by groups 1 and 3 shows the name of group 3.
    kq_str_copysize(v->group, kq_baseed_nogroup, sizeof v->group);
    // The last group that holds the clip.
    for (int g = 0; g < kq_model_getnbgroupanim(m); g++)
        for (int e = 0; e < kq_model_getgroupanimnbanim(m, g); e++)
            if (kq_model_getgroupanimindexanim(m, g, e) == v->clip)
                kq_str_copysize(v->group, kq_model_getindexedgroupanim(m, g), sizeof v->group);
    kq_tskin *skin = kq_model_getskin(m);
    // A negative index means that no blend animation is set, and the fallback text is shown. An
    // index whose clip has no name is shown the same way.
    const int blend = kq_skin_getanimblendanim(skin, v->clip);
    const char *name = blend >= 0 ? kq_skin_getanimname(skin, blend) : nullptr;
    kq_str_copysize(v->blendanim, name != nullptr ? name : kq_baseed_noblend, sizeof v->blendanim);
}

void kq_baseed_animpropertygroupanim(kq_tbaseedanimproperty *v)
{
    char group[kq_winbox_textmax];
    groupname(v->model, "", group);
    // A name adds the clip to that group, while an empty one is the way to take it out of the
    // group shown in the dialog.
    if (group[0] != 0)
        kq_model_insertgroupanim(v->model, group, v->clip);
    else
        kq_model_deletegroupanim(v->model, v->group, v->clip);
}

void kq_baseed_animpropertyblendanim(kq_tbaseedanimproperty *v)
{
    kq_tskin *skin = kq_model_getskin(v->model);
    // A cancelled choice is stored as -1, which the refresh shows as no blend animation.
    // Cancelling therefore clears an earlier setting.
    kq_skin_setanimblendanim(skin, v->clip, pickclip(skin, "Select blend anim"));
}

kq_twbwindow *kq_baseed_animpropertywindow(kq_tbase *base, int model, int clip, kq_tbaseedanimproperty *v)
{
    kq_tmodel *m = kq_base_getindexedmodel(base, model);
    kq_tskin *skin = kq_model_getskin(m);
    // This test also stops a cancelled clip choice, which arrives as a negative index.
    if (skin == nullptr || v == nullptr || clip < 0 || clip >= kq_skin_getnbanim(skin))
        return nullptr;
    kq_twbwindow *w = kq_winbox_windowcreatedialog(kq_baseed_animtitle, 260, 83, -1, -1);
    if (w == nullptr)
        return nullptr;
    *v = kq_tbaseedanimproperty{};
    v->model = m;
    v->clip = clip;
    v->window = w;
    kq_str_copysize(v->name, kq_skin_getanimname(skin, clip), 48);
    v->blend = kq_skin_getanimblend(skin, clip);
    // Reads v->model and v->clip, so both have to be set before this call.
    kq_baseed_animpropertyrefresh(v);
    kq_winbox_windowcreatecharinputressource(w, "Name", "Name", 2, 2, 48, v->name, 0);
    // The group and blend names are for display: the refresh in each round writes over text typed
    // there, and changes go through the two buttons.
    kq_winbox_windowcreatecharinputressource(w, "Groupanimname", "Groupanimname", 2, 14, 48, v->group, 0);
    kq_winbox_windowcreatecharinputressource(w, "Blendanimname", "Blendanimname", 2, 26, 48, v->blendanim, 0);
    kq_winbox_windowcreatelineressource(w, "Line", "", 2, 39, 258, 0);
    const char *const blends[] = {"Full blend", "Half blend", "Quarter blend", "No blend"};
    // The box's place in the table is the blend value stored in v->blend, from 0 for "Full blend"
    // to 3 for "No blend". The boxes stand ten units apart, at 45, 55, 65 and 75.
    for (int b = 0; b < 4; b++)
        kq_winbox_windowcreatecheckboxressource(w, blends[b], blends[b], 2, 45 + 10 * b, 0, b, &v->blend, 0);
    kq_winbox_windowcreatebuttonressource(w, "Groupanim", "Groupanim", nullptr, 218, 45, 0, 0, 0);
    kq_winbox_windowcreatebuttonressource(w, "Blendanim", "Blendanim", nullptr, 218, 58, 0, 0, 0);
    kq_winbox_windowcreatebuttonressource(w, "Close", "Close", nullptr, 234, 71, 0, 0, 0);
    return w;
}

void kq_baseed_animpropertyend(kq_tbaseedanimproperty *v)
{
    kq_tskin *skin = kq_model_getskin(v->model);
    // The name and blend reach the skin only here, so this must run while v is still filled, once
    // the loop has ended.
    kq_skin_setanimname(skin, v->clip, v->name);
    kq_skin_setanimblend(skin, v->clip, v->blend);
}

int kq_baseed_modelanimproperty(kq_tbase *base, int model, int clip)
{
    if (base == nullptr)
        return 0;
    if (model == -1)
        model = kq_baseed_choose("Select model", kq_base_getnbmodel(base), modelname, base);
    kq_tskin *skin = kq_model_getskin(kq_base_getindexedmodel(base, model));
    if (skin == nullptr)
        return 0;
    if (clip == -1)
        clip = pickclip(skin, "Select anim");
    kq_tbaseedanimproperty v{};
    kq_twbwindow *w = kq_baseed_animpropertywindow(base, model, clip, &v);
    if (w == nullptr)
        return 0;
    // The buttons are handled before the refresh, so a new group or blend animation shows in the
    // same round. "Close" stops the loop ahead of the refresh.
    dialogloop(w, [&] {
        if (kq_winbox_windowtestressource(w, "Groupanim") != 0)
            kq_baseed_animpropertygroupanim(&v);
        if (kq_winbox_windowtestressource(w, "Blendanim") != 0)
            kq_baseed_animpropertyblendanim(&v);
        if (kq_winbox_windowtestressource(w, "Close") != 0)
            return false;
        kq_baseed_animpropertyrefresh(&v);
        return true;
    });
    // Both ways out, the "Close" button and closing the window, pass through here, so either one
    // stores the name and blend.
    kq_baseed_animpropertyend(&v);
    kq_winbox_windowkill(w);
    return 0;
}

namespace {

kq_tbase *edited()
{
    return kq_baseed_getptrbase();
}

// Each entry calls edited() when it is run, so it works on the base open at that moment. The -1
// arguments make the tools ask for the model, level or clip.
const kq_tbaseedmenuitem kq_baseed_modelitems[] = {
    {"Edit/Model", "Insert", [] { return kq_baseed_newmodel(edited()); }},
    {"Edit/Model", "Delete", [] { return kq_baseed_deletemodel(edited(), -1); }},
    {"Edit/Model", "Property", [] { return kq_baseed_modelproperty(edited(), -1); }},
    {"Edit/Model", "Load model", [] { return kq_baseed_loadmodel(edited(), ""); }},
    {"Edit/Model", "Save model", [] { return kq_baseed_savemodel(edited(), -1, ""); }},
    {"Edit/Model", "Export model", [] { return kq_baseed_exportmodel(edited(), -1, -1, ""); }},
    {"Edit/Model", "Insert skin", [] { return kq_baseed_insertskin(edited(), -1, nullptr); }},
    {"Edit/Model", "Insert lod", [] { return kq_baseed_insertskinlod(edited(), -1, nullptr); }},
    {"Edit/Model", "Delete skin", [] { return kq_baseed_deleteskin(edited(), -1); }},
    {"Edit/Model", "Delete lod", [] { return kq_baseed_deleteskinlod(edited(), -1, -1); }},
    {"Edit/Model", "Insert anim", [] { return kq_baseed_insertmodelanim(edited(), -1); }},
    {"Edit/Model", "Replace anim", [] { return kq_baseed_replacemodelanim(edited(), -1); }},
    {"Edit/Model", "Delete anim", [] { return kq_baseed_deletemodelanim(edited(), -1); }},
    {"Edit/Model", "Rename anim", [] { return kq_baseed_renamemodelanim(edited(), -1); }},
    {"Edit/Model", "Anim property", [] { return kq_baseed_modelanimproperty(edited(), -1, -1); }},
    {"Edit/Model", "Weld object", [] { return kq_baseed_weldmodelobject(edited(), -1); }},
    {"Edit/Model", "Unweld object", [] { return kq_baseed_unweldmodelobject(edited(), -1); }},
    {"Edit/Model", "Insert grpanim", [] { return kq_baseed_insertgroupanim(edited(), -1); }},
    {"Edit/Model", "Delete grpanim", [] { return kq_baseed_deletegroupanim(edited(), -1); }},
};
// The initialiser is here for its call, which lends the menu entries while the program's static
// objects are set up. Nothing reads the constant, hence the attribute.
[[maybe_unused]] const bool kq_baseed_modellent =
    kq_baseed_lendmenus(kq_baseed_modelitems, sizeof kq_baseed_modelitems / sizeof kq_baseed_modelitems[0]);

} // namespace
