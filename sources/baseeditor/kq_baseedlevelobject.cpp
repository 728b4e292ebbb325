// The list-driven tools for a level's paths, event boxes, lights, shadows
// and bundles. Each acts on the given base at once; index -1 asks with the
// sorted selector, an empty file name with the file selector, and a cancel
// ends the tool. Removing an object drops its selection cells.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "kq_actor.h"
#include "kq_base.h"
#include "kq_baseed.h"
#include "kq_baseed_local.h"
#include "kq_bitmap.h"
#include "kq_eventbox.h"
#include "kq_field.h"
#include "kq_file.h"
#include "kq_keyboard.h"
#include "kq_light.h"
#include "kq_mem.h"
#include "kq_path.h"
#include "kq_str.h"
#include "kq_tolvenar.h"
#include "kq_winbox.h"
#include "kq_winboxdialog.h"
#include "kq_winboxfield.h"
#include "kq_winboxfileselect.h"
#include "kq_winboxselect.h"
#include "kq_winboxwindow.h"
#include "kq_xarray.h"

namespace {

// Turns an argument or a user's choice into a checked index or a file name, then makes the
// matching call on the level. The small helpers do the asking and are partly shared with other
// tools; they report a cancel as -1 or as an empty name. Bundles have their own dialog:
// kq_baseed_bundlepropertywindow fills a kq_tbaseedbundleproperty and ties the inputs to its
// fields, and the loop in kq_baseed_bundleproperty calls kq_baseed_bundlepropertyapply on each
// pass to carry edits into the level. The table at the end lends the tools to the menu.
constexpr int kq_baseed_kindeventbox = 2;
constexpr int kq_baseed_kindpath = 3;
constexpr char kq_baseed_bundletitle[] = "Bundle property";
constexpr int kq_baseed_bundlesizex = 300;
constexpr int kq_baseed_bundlesizey = 38;
// Limits both the copies into the dialog's texts and the inputs that edit them, so it must not
// exceed the size of those buffers.
constexpr int kq_baseed_bundletextmax = 64;
constexpr int kq_baseed_bundlesizemax = 0x7fffffff;
constexpr int kq_baseed_crunchmax = 6;

const char *pathname(void *base, int i)
{
    return kq_path_getname(kq_base_getindexedpath(static_cast<kq_tbase *>(base), i));
}

// The bundle's data unpacked; null when it holds none.
uint8_t *bundledata(kq_tbase *base, int index)
{
    return kq_base_getbundlesize(base, index) > 0 ? kq_base_getbundlepointer(base, index) : nullptr;
}

void bundlename(kq_tbase *base, int i, char *text)
{
    const char *name = kq_base_getbundlename(base, i);
    const char *type = kq_base_getbundletype(base, i);
    // The text must have room for kq_str_size characters, because kq_baseed_append reckons with
    // that size. A bundle "map" of type "txt" is listed as "map:txt".
    kq_str_copysize(text, name != nullptr ? name : "", kq_str_size);
    kq_baseed_append(text, ":");
    kq_baseed_append(text, type != nullptr ? type : "");
}

// The bundle chooser: name ":" type, sorted.
int pickbundle(kq_tbase *base, int index, const char *title)
{
    const int nb = kq_base_getnbbundle(base);
    // Only -1 opens the list. Any other index outside 0 to nb - 1 comes back as -1 without a
    // question, so -5 acts like a cancel.
    if (index == -1) {
        for (int i = 0; i < nb; i++) {
            char text[kq_str_size] = {};
            bundlename(base, i, text);
            kq_winbox_addselect(i, text, 0);
        }
        index = kq_winbox_select(title, nullptr, nullptr, -1, -1, kq_winbox_selectsort);
    }
    return index >= 0 && index < nb ? index : -1;
}

kq_tbasebundle *bundlecell(kq_tbase *base, int index)
{
    if (base == nullptr || index < 0 || index >= kq_base_getnbbundle(base))
        return nullptr;
    // This points into the level's own bundle array, so it should be fetched anew rather than kept
    // while bundles are inserted or deleted.
    return static_cast<kq_tbasebundle *>(kq_xarray_getcell(base->bundle, index, 0));
}

void readsizes(kq_tbaseedbundleproperty &d)
{
    // Each size is stored twice, in the field that the input edits and in shown, which
    // kq_baseed_bundlepropertyapply compares it with. Slot 0 of shown is the size, slot 1 the
    // crunched size and slot 2 the crunch level, which is left alone here.
    d.size = d.shown[0] = kq_base_getbundlesize(d.base, d.index);
    d.crunchsize = d.shown[1] = kq_baseed_getbundlecrunchsize(d.base, d.index);
}

int pathtool(kq_tbase *base, int index, const char *title)
{
    // A missing level gives -1 just like a cancel, so the callers need only one test.
    return base != nullptr ? kq_baseed_pick(index, title, kq_base_getnbpath(base), pathname, base) : -1;
}

} // namespace

// ---- shared by the level-object tools ----

bool kq_baseed_filename(const char *file, const char *title, const char *extension, char *name)
{
    // Cleared first, because a name that is still empty at the end is how a cancel is recognised.
    // The buffer must hold kq_str_size characters.
    name[0] = 0;
    if (file != nullptr && file[0] != 0)
        kq_str_copysize(name, file, kq_str_size);
    else
        kq_winbox_fileselect(title, extension, name, -1, -1);
    return name[0] != 0;
}

void kq_baseed_append(char *text, const char *more)
{
    const int n = static_cast<int>(std::strlen(text));
    // The room left is the full kq_str_size less what is already used, so text must be the start
    // of a buffer of that size, not a pointer into the middle of one. With 10 characters in it,
    // kq_str_size - 10 remain for the rest and its end mark.
    kq_str_copysize(text + n, more != nullptr ? more : "", kq_str_size - n);
}

int kq_baseed_choose(const char *title, int nb, const char *(*name)(void *, int), void *list)
{
    for (int i = 0; i < nb; i++) {
        // An object without a name is still listed, with an empty text, so it can be chosen.
        const char *text = name(list, i);
        kq_winbox_addselect(i, text != nullptr ? text : "", 0);
    }
    // The selector shows the entries sorted, yet the result is the i given with each entry, so it
    // still is the object's index in the level.
    return kq_winbox_select(title, nullptr, nullptr, -1, -1, kq_winbox_selectsort);
}

// The level comes as a void pointer because kq_baseed_choose takes name functions for lists of any
// kind.
const char *kq_baseed_eventboxname(void *base, int i)
{
    return kq_eventbox_getname(kq_base_getindexedeventbox(static_cast<kq_tbase *>(base), i));
}

const char *kq_baseed_lightname(void *base, int i)
{
    return kq_light_getname(kq_base_getindexedlight(static_cast<kq_tbase *>(base), i));
}

int kq_baseed_pick(int index, const char *title, int nb, const char *(*name)(void *, int), kq_tbase *base)
{
    if (index == -1)
        index = kq_baseed_choose(title, nb, name, base);
    // This also checks an index that the caller passed in. With an empty list nb is 0, so the
    // result is always -1.
    return index >= 0 && index < nb ? index : -1;
}

void kq_baseed_shadowlabel(kq_tbase *base, int i, char *text)
{
    // The text must hold kq_str_size characters. Sector "hall" and object "lamp" give
    // "hall::lamp".
    char sector[kq_base_namesize] = {}, object[kq_base_namesize] = {};
    kq_base_getshadowname(base, i, sector, object);
    text[0] = 0;
    kq_baseed_append(text, sector);
    kq_baseed_append(text, "::");
    kq_baseed_append(text, object);
}

bool kq_baseed_lendmenus(const kq_tbaseedmenuitem *items, int nb)
{
    for (int i = 0; i < nb; i++)
        kq_tolvenar_lendmenu(items[i].menu, items[i].item, items[i].action);
    // The result is there so that a constant can be initialised with this call, which is how the
    // menu tables get lent at start-up.
    return true;
}

// Takes over both the field and the tree. The caller must store the result in place of its old
// field pointer, which may have been freed, and must not use the tree again.
kq_tfield *kq_baseed_editfield(kq_tfield *field, const char *title, kq_twinboxtreeselect *tree)
{
    // An object without a field gets a new one to edit. If it is still empty afterwards it is
    // freed below, and the object stays without a field.
    if (field == nullptr)
        field = kq_field_new();
    field = kq_winbox_field(field, title, tree, -1, -1);
    kq_winbox_closetreeselect(tree);
    // An empty field is no field: the level would store it for nothing.
    if (field != nullptr && kq_field_getnbkey(field) == 0 && kq_field_getgrapheditor(field) == nullptr &&
        kq_field_gettexteditor(field) == nullptr) {
        kq_field_free(field);
        return nullptr;
    }
    return field;
}

// ---- paths ----

int kq_baseed_pathdelete(kq_tbase *base, int path)
{
    const int index = pathtool(base, path, "Select path to delete");
    if (index < 0)
        return 0;
    kq_base_deletepath(base, index);
    // The selection stores kind and index, so it must be told the same index that was just
    // deleted.
    kq_baseed_selectionremove(index, kq_baseed_kindpath);
    return 0;
}

int kq_baseed_pathcopy(kq_tbase *base, int path)
{
    if (base == nullptr)
        return 0;
    const int index = pathtool(base, path, "Select path to copy");
    if (index >= 0)
        kq_base_copypath(base, index);
    kq_baseed_selectone(kq_base_getnbpath(base) - 1, kq_baseed_kindpath);
    return 0;
}

int kq_baseed_pathload(kq_tbase *base, const char *file)
{
    char name[kq_str_size];
    if (base == nullptr || !kq_baseed_filename(file, "Load path", "pth", name))
        return 0;
    // A file that does not load changes nothing. One that does is handed to the level and not
    // freed here.
    if (kq_tpath *path = kq_path_load(name))
        kq_base_insertpath(base, path);
    return 0;
}

int kq_baseed_pathsave(kq_tbase *base, int path, const char *file)
{
    const int index = pathtool(base, path, "Select path");
    char name[kq_str_size];
    // The path is settled before the file is asked for, so a cancel in the path list opens no file
    // selector.
    if (index < 0 || !kq_baseed_filename(file, "Save path", "pth", name))
        return 0;
    kq_path_save(kq_base_getindexedpath(base, index), name);
    return 0;
}

int kq_baseed_pathtessellate(kq_tbase *base, int path)
{
    const int index = pathtool(base, path, "Select path");
    if (index < 0)
        return 0;
    // This is the value first shown. The input is given the limits 1 and 65536, which keep a
    // distance of 0 out.
    int distance = 50;
    kq_winbox_modify("Distance max", &distance, 1, 65536, -1, -1);
    kq_path_tessellate(kq_base_getindexedpath(base, index), static_cast<float>(distance));
    return 0;
}

int kq_baseed_pathdeletekey(kq_tbase *base, int path)
{
    const int index = pathtool(base, path, "Select path");
    kq_tpath *p = index >= 0 ? kq_base_getindexedpath(base, index) : nullptr;
    // The list opens only for a path that has at least two keys.
    if (kq_path_getnbkey(p) < 2)
        return 0;
    for (;;) {
        // The list is built anew on each pass because a delete renumbers the keys: once "Key 1" of
        // three is gone, the former "Key 2" is offered as "Key 1".
        for (int k = 0; k < kq_path_getnbkey(p); k++) {
            char text[kq_str_size];
            std::snprintf(text, sizeof text, "Key %d", k);
            kq_winbox_addselect(k, text, 0);
        }
        const int key = kq_winbox_select("Select path key to delete", nullptr, nullptr, -1, -1, 0);
        if (key < 0)
            return 0;
        kq_path_deletekey(p, key);
    }
}

// ---- event boxes ----

int kq_baseed_eventboxdelete(kq_tbase *base, int box)
{
    // The null test has to stand here and not in kq_baseed_pick, because the count is read from
    // the level before that call starts.
    const int index = base != nullptr ? kq_baseed_pick(box, "Select eventbox", kq_base_getnbeventbox(base), kq_baseed_eventboxname, base)
                                      : -1;
    if (index < 0)
        return 0;
    kq_base_deleteeventbox(base, index);
    // Kind 2 is the event box among the selection's kinds, so paths or lights with the same index
    // stay selected.
    kq_baseed_selectionremove(index, kq_baseed_kindeventbox);
    return 0;
}

int kq_baseed_eventboxload(kq_tbase *base, const char *file)
{
    char name[kq_str_size];
    if (base == nullptr || !kq_baseed_filename(file, "Load eventbox", "evb", name))
        return 0;
    if (kq_teventbox *box = kq_eventbox_load(name))
        kq_base_inserteventbox(base, box);
    return 0;
}

int kq_baseed_eventboxsave(kq_tbase *base, int box, const char *file)
{
    const int index = base != nullptr ? kq_baseed_pick(box, "Select eventbox", kq_base_getnbeventbox(base), kq_baseed_eventboxname, base)
                                      : -1;
    char name[kq_str_size];
    if (index < 0 || !kq_baseed_filename(file, "Save eventbox", "evb", name))
        return 0;
    kq_eventbox_save(kq_base_getindexedeventbox(base, index), name);
    return 0;
}

// ---- lights ----

int kq_baseed_loadlight(kq_tbase *base, const char *file)
{
    char name[kq_str_size];
    if (base == nullptr || !kq_baseed_filename(file, "Load light", "lgh", name))
        return 0;
    kq_tlight *loaded = kq_light_load(name);
    if (loaded == nullptr)
        return 0;
    const int index = kq_base_insertlight(base, "");
    // The level creates its own light, and the loaded one only lends its content to the merge, so
    // it is freed afterwards.
    kq_light_merge(kq_base_getindexedlight(base, index), loaded);
    kq_light_free(loaded);
    return 0;
}

int kq_baseed_savelight(kq_tbase *base, int light, const char *file)
{
    const int index = base != nullptr ? kq_baseed_pick(light, "Select light", kq_base_getnblight(base), kq_baseed_lightname, base) : -1;
    char name[kq_str_size];
    if (index < 0 || !kq_baseed_filename(file, "Save light", "lgh", name))
        return 0;
    kq_light_save(kq_base_getindexedlight(base, index), name);
    return 0;
}

int kq_baseed_scalelight(kq_tbase *base)
{
    if (base == nullptr)
        return 0;
    int factor = 100;
    kq_winbox_modify("Scale factor", &factor, 1, 100000, -1, -1);
    // The input is a percentage: 150 scales by 1.5, and the initial 100 gives a factor of 1.
    kq_base_scalelight(base, static_cast<float>(factor) / 100.0f);
    return 0;
}

// ---- shadows ----

int kq_baseed_deleteshadow(kq_tbase *base)
{
    if (base == nullptr)
        return 0;
    // The tool stays open for further deletes until the list is cancelled. The labels are
    // collected again each time, since the indexes after the deleted shadow have changed.
    for (;;) {
        for (int i = 0; i < kq_base_getnbshadow(base); i++) {
            char text[kq_str_size] = {};
            kq_baseed_shadowlabel(base, i, text);
            kq_winbox_addselect(i, text, 0);
        }
        const int chosen = kq_winbox_select("Select shadow to delete", nullptr, nullptr, -1, -1, kq_winbox_selectsort);
        if (chosen < 0 || chosen >= kq_base_getnbshadow(base))
            return 0;
        // Deleting a shadow re-lights the level; the camera must not move.
        float x = 0, y = 0, z = 0;
        int ax = 0, ay = 0, az = 0;
        // Position and angles are read before the delete and written back once the actors are
        // done.
        kq_base_getcamerapos(base, &x, &y, &z);
        kq_base_getcameraang(base, &ax, &ay, &az);
        kq_base_deleteshadow(base, chosen);
        // Display is switched on for each actor in the level, whether it was on before or not.
        for (int a = 0; a < kq_base_getnbactor(base); a++)
            kq_actor_setdisplayon(kq_base_getindexedactor(base, a));
        kq_base_setcamerapos(base, x, y, z);
        kq_base_setcameraang(base, ax, ay, az);
    }
}

// ---- bundles ----

int kq_baseed_insertbundle(kq_tbase *base)
{
    if (base == nullptr)
        return 0;
    // The bundle is in the level before the dialog opens, so closing the dialog without an edit
    // keeps it under this first name.
    return kq_baseed_bundleproperty(base, kq_base_insertbundle(base, "New_bundle"));
}

int kq_baseed_deletebundle(kq_tbase *base, int bundle)
{
    if (base == nullptr)
        return 0;
    const int index = pickbundle(base, bundle, "Select bundle to delete");
    if (index >= 0)
        kq_base_deletebundle(base, index);
    return 0;
}

int kq_baseed_getbundlecrunchsize(kq_tbase *base, int index)
{
    const kq_tbasebundle *b = bundlecell(base, index);
    // A missing level or an index out of range reads as 0.
    return b != nullptr ? b->packedsize : 0;
}

// Unlike the menu tools, this one does not ask for a bundle: an index of -1 simply fails. It
// returns 1 only when the data was replaced, and 0 on each earlier exit.
int kq_baseed_bundleload(kq_tbase *base, int index, const char *file)
{
    char name[kq_str_size];
    if (base == nullptr || index < 0 || index >= kq_base_getnbbundle(base) ||
        !kq_baseed_filename(file, "Load bundle", "*", name))
        return 0;
    // A missing or empty file ends the load here, so a bundle cannot be emptied this way.
    const int size = kq_file_getsize(name);
    if (size <= 0)
        return 0;
    int handle = -1;
    kq_file_open(name, &handle, 1);
    if (handle < 0)
        return 0;
    auto *data = static_cast<uint8_t *>(kq_mem_alloc(static_cast<unsigned>(size)));
    // A failed allocation counts as 0 bytes read. As size is above 0, it ends in the mismatch
    // branch below, and the file is closed in either case.
    const int read = data != nullptr ? kq_file_read(handle, data, size) : 0;
    kq_file_close(handle);
    // The old data is released only after the whole file has been read, so a short read leaves the
    // bundle as it was.
    if (read != size) {
        kq_mem_dealloc(data);
        return 0;
    }
    // The base takes the new block without freeing the old one.
    kq_mem_dealloc(bundlecell(base, index)->data);
    // The level holds the block from here on, so it must not be freed in this function.
    kq_base_setbundledata(base, index, data, size);
    return 1;
}

int kq_baseed_bundlesave(kq_tbase *base, int index, const char *file)
{
    // The size is tested before the name is asked for, so a bundle without data opens no file
    // selector.
    if (base == nullptr || index < 0 || index >= kq_base_getnbbundle(base) || kq_base_getbundlesize(base, index) <= 0)
        return 0;
    char name[kq_str_size];
    if (!kq_baseed_filename(file, "Load bundle", "*", name))
        return 0;
    uint8_t *data = bundledata(base, index);
    if (data == nullptr)
        return 0;
    char temporary[kq_str_size] = {};
    int handle = -1;
    kq_file_opensave(name, &handle, temporary);
    if (handle < 0)
        return 0;
    kq_file_write(handle, data, kq_base_getbundlesize(base, index));
    // The file was opened by kq_file_opensave with a temporary name beside the real one, and this
    // call gets both to finish the save. Only its result of 0 counts as success and becomes 1 for
    // the caller.
    return kq_file_closesave(handle, name, temporary) == 0 ? 1 : 0;
}

int kq_baseed_bundleeditfield(kq_tbase *base, int index)
{
    if (base == nullptr || index < 0 || index >= kq_base_getnbbundle(base))
        return 0;
    // A field left empty comes back as null, and storing that takes the field off the bundle.
    kq_base_setbundlefield(base, index, kq_baseed_editfield(kq_base_getbundlefield(base, index), "Actor field", kq_winbox_createtreeselect()));
    return 0;
}

kq_twbwindow *kq_baseed_bundlepropertywindow(kq_tbase *base, int index, kq_tbaseedbundleproperty *d)
{
    if (base == nullptr || d == nullptr || index < 0 || index >= kq_base_getnbbundle(base))
        return nullptr;
    kq_twbwindow *w =
        kq_winbox_windowcreatedialog(kq_baseed_bundletitle, kq_baseed_bundlesizex, kq_baseed_bundlesizey, -1, -1);
    if (w == nullptr)
        return nullptr;
    *d = kq_tbaseedbundleproperty{};
    // The struct was reset just above, so nothing from an earlier dialog remains. This happens
    // only once the window exists; on the failures before it, d is left untouched.
    d->base = base;
    d->index = index;
    d->window = w;
    kq_str_copysize(d->name, kq_base_getbundlename(base, index), kq_baseed_bundletextmax);
    const char *type = kq_base_getbundletype(base, index);
    kq_str_copysize(d->type, type != nullptr ? type : "", kq_baseed_bundletextmax);
    readsizes(*d);
    // The crunch level is noted here and in kq_baseed_bundlepropertyapply only, so reading the
    // sizes again does not disturb the input.
    d->crunch = d->shown[2] = kq_base_getbundlecrunch(base, index);
    // The inputs are given the addresses of fields in d, so d must stay where it is until the
    // window is killed.
    kq_winbox_windowcreatecharinputressource(w, "Name", "Name", 2, 2, kq_baseed_bundletextmax, d->name, 0);
    kq_winbox_windowcreatecharinputressource(w, "Type", "Type", 2, 12, kq_baseed_bundletextmax, d->type, 0);
    kq_winbox_windowcreatelineressource(w, "Line", "", 1, 22, 298, 0);
    // The first text is the name by which kq_baseed_bundlepropertyapply asks for the control, so a
    // rename has to be made in both places.
    kq_winbox_windowcreatebuttonressource(w, "View memory", "View memory", nullptr, 2, 26, 0, 0, 0);
    kq_winbox_windowcreateintinputressource(w, "Size", "Size", 53, 27, 5, 0, kq_baseed_bundlesizemax, &d->size, 0);
    kq_winbox_windowcreateintinputressource(w, "Crunchsize", "Crunchsize", 96, 27, 5, 0, kq_baseed_bundlesizemax,
                                            &d->crunchsize, 0);
    kq_winbox_windowcreateintinputressource(w, "Crunch", "Crunch", 160, 27, 5, 0, kq_baseed_crunchmax, &d->crunch, 0);
    kq_winbox_windowcreatebuttonressource(w, "Field", "Field", nullptr, 228, 26, 0, 0, 0);
    kq_winbox_windowcreatebuttonressource(w, "Load", "Load", nullptr, 255, 26, 0, 0, 0);
    kq_winbox_windowcreatebuttonressource(w, "Save", "Save", nullptr, 278, 26, 0, 0, 0);
    return w;
}

void kq_baseed_bundlepropertyload(kq_tbaseedbundleproperty *d, const char *file)
{
    // The sizes are read again; the level input keeps what it showed.
    kq_baseed_bundleload(d->base, d->index, file);
    readsizes(*d);
}

// Called once per pass of the dialog loop. Names and types go straight to the level when their
// input reports use, while numbers are also compared with shown, so a changed value is noticed
// even if the control reports nothing.
void kq_baseed_bundlepropertyapply(kq_tbaseedbundleproperty *d)
{
    kq_tbase *base = d->base;
    const int index = d->index;
    auto used = [&](const char *control) { return kq_winbox_windowtestressource(d->window, control) != 0; };
    if (used("Name"))
        kq_base_setbundlename(base, index, d->name);
    if (used("Type"))
        kq_base_setbundletype(base, index, d->type);
    // The sizes are the bundle's: an edit is put back at once.
    if (used("Size") || d->size != d->shown[0])
        d->size = d->shown[0];
    // With 120 shown, a typed 500 is turned back into 120 on this pass and never reaches the
    // level.
    if (used("Crunchsize") || d->crunchsize != d->shown[1])
        d->crunchsize = d->shown[1];
    // shown[2] takes the new level first, so the next pass finds no difference and does not crunch
    // the bundle again.
    if (used("Crunch") || d->crunch != d->shown[2]) {
        d->shown[2] = d->crunch;
        kq_base_crunchbundle(base, index, d->crunch);
        // Crunching changes the packed size. Field and shown are refreshed together, so the next
        // pass does not take the new size for a user's edit.
        readsizes(*d);
    }
    if (used("Load"))
        kq_baseed_bundlepropertyload(d, nullptr);
    if (used("Save"))
        kq_baseed_bundlesave(base, index, nullptr);
    // The memory editor gets the unpacked data itself, not a copy. A bundle without data opens
    // nothing.
    if (used("View memory"))
        if (uint8_t *data = bundledata(base, index))
            kq_winbox_memoryedit(data);
    if (used("Field"))
        kq_baseed_bundleeditfield(base, index);
}

int kq_baseed_bundleproperty(kq_tbase *base, int bundle)
{
    if (base == nullptr)
        return 0;
    const int index = pickbundle(base, bundle, "Select bundle");
    kq_tbaseedbundleproperty d{};
    // A cancelled choice and a window that could not be created share the exit below. The struct d
    // lives on this stack frame for as long as the window does.
    kq_twbwindow *window = index >= 0 ? kq_baseed_bundlepropertywindow(base, index, &d) : nullptr;
    if (window == nullptr)
        return 0;
    for (;;) {
        // A key typed into an input must not reach the IDE after the dialog.
        kq_keyboard_inkey();
        // Runs before the display, so what the window test picked up in one pass is applied at the
        // start of the next and drawn with its result.
        kq_baseed_bundlepropertyapply(&d);
        kq_winbox_windowdisplay(window);
        int x = 0, y = 0;
        // A result of -1 ends the dialog, and any other keeps the loop running.
        if (kq_winbox_windowtest(window, &x, &y) == -1)
            break;
    }
    kq_winbox_windowkill(window);
    return 0;
}

namespace {

// Each item fetches the editor's level when it is chosen, and an index of -1 makes the tool open
// its list. Tools without a result are followed by a comma and 0, because the menu expects an int.
const kq_tbaseedmenuitem kq_baseed_levelobjectitems[] = {
    {"Edit/Path", "Copy", [] { return kq_baseed_pathcopy(kq_baseed_getptrbase(), -1); }},
    {"Edit/Path", "Delete", [] { return kq_baseed_pathdelete(kq_baseed_getptrbase(), -1); }},
    {"Edit/Path", "Load", [] { return kq_baseed_pathload(kq_baseed_getptrbase(), ""); }},
    {"Edit/Path", "Save", [] { return kq_baseed_pathsave(kq_baseed_getptrbase(), -1, ""); }},
    {"Edit/Path", "Delete key", [] { return kq_baseed_pathdeletekey(kq_baseed_getptrbase(), -1); }},
    {"Edit/Path", "Tessellate", [] { return kq_baseed_pathtessellate(kq_baseed_getptrbase(), -1); }},
    {"Edit/Eventbox", "Insert", [] { return kq_baseed_eventboxinsert(kq_baseed_getptrbase()), 0; }},
    {"Edit/Eventbox", "Delete", [] { return kq_baseed_eventboxdelete(kq_baseed_getptrbase(), -1); }},
    {"Edit/Eventbox", "Load", [] { return kq_baseed_eventboxload(kq_baseed_getptrbase(), ""); }},
    {"Edit/Eventbox", "Save", [] { return kq_baseed_eventboxsave(kq_baseed_getptrbase(), -1, ""); }},
    {"Edit/Eventbox", "Copy", [] { return kq_baseed_eventboxcopy(kq_baseed_getptrbase(), -1), 0; }},
    {"Edit/Eventbox", "Property", [] { return kq_baseed_eventboxproperty(kq_baseed_getptrbase(), -1), 0; }},
    {"Edit/Light", "Insert", [] { return kq_baseed_insertlight(kq_baseed_getptrbase()), 0; }},
    {"Edit/Light", "Copy", [] { return kq_baseed_copylight(kq_baseed_getptrbase(), -1), 0; }},
    {"Edit/Light", "Property", [] { return kq_baseed_lightproperty(kq_baseed_getptrbase(), -1), 0; }},
    {"Edit/Light", "Load", [] { return kq_baseed_loadlight(kq_baseed_getptrbase(), ""); }},
    {"Edit/Light", "Save", [] { return kq_baseed_savelight(kq_baseed_getptrbase(), -1, ""); }},
    {"Edit/Light", "Scale", [] { return kq_baseed_scalelight(kq_baseed_getptrbase()); }},
    {"Edit/Shadow", "Insert", [] { return kq_baseed_insertshadow(kq_baseed_getptrbase()), 0; }},
    {"Edit/Shadow", "Delete", [] { return kq_baseed_deleteshadow(kq_baseed_getptrbase()); }},
    {"Edit/Shadow", "Property", [] { return kq_baseed_shadowproperty(kq_baseed_getptrbase(), -1), 0; }},
    {"Edit/Bundle", "Insert", [] { return kq_baseed_insertbundle(kq_baseed_getptrbase()); }},
    {"Edit/Bundle", "Delete", [] { return kq_baseed_deletebundle(kq_baseed_getptrbase(), -1); }},
    {"Edit/Bundle", "Property", [] { return kq_baseed_bundleproperty(kq_baseed_getptrbase(), -1); }},
};
// The item count comes from the table's size, so a new row needs no other change.
[[maybe_unused]] const bool kq_baseed_levelobjectlent = kq_baseed_lendmenus(
    kq_baseed_levelobjectitems, sizeof kq_baseed_levelobjectitems / sizeof kq_baseed_levelobjectitems[0]);

} // namespace
