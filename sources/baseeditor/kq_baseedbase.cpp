// The level as a whole: new, load, merge, save and rename it, its field,
// its world, and the IDE's "File" items that do so on the editor's level.
#include <string>

#include "kq_base.h"
#include "kq_baseed.h"
#include "kq_baseed_local.h"
#include "kq_baseedbasic.h"
#include "kq_consolprint.h"
#include "kq_file.h"
#include "kq_mem.h"
#include "kq_str.h"
#include "kq_texteditorview.h"
#include "kq_tolvenar.h"
#include "kq_winboxdialog.h"
#include "kq_winboxfileselect.h"
#include "kq_world3d.h"

namespace {

// Replaces, changes and stores the level as one unit. Functions that exchange the level free the
// one they were given and return the new one, so the caller has to take over the result. The file
// that a plain save writes to is kept in ptr_tbaseed.basefilename: a load that succeeds and a save
// under a chosen name set it, and closing or replacing a level with a new one clears it. The menu
// table at the end calls the same functions and stores each returned level with
// kq_baseed_setptrbase.
constexpr char kq_baseed_levelextensions[] = "bse,wld";

// The name given, else the one the user picks; empty when cancelled.
void kq_baseed_levelname(char *name, const char *file, const char *title)
{
    // A null file is treated like an empty one, so both lead to the selector. The buffer must hold
    // kq_baseed_namesize characters.
    kq_str_copysize(name, file != nullptr ? file : "", kq_baseed_namesize);
    if (name[0] == 0)
        kq_winbox_fileselect(title, kq_baseed_levelextensions, name, -1, -1);
}

// The given level goes only once the new one is in: a cancel or a file
// that holds no level hands it back unchanged, its file name kept.
kq_tbase *kq_baseed_loadlevel(kq_tbase *base, const char *file, bool safe)
{
    char name[kq_baseed_namesize];
    kq_baseed_levelname(name, file, "Load base");
    if (name[0] == 0)
        return base;
    kq_tbase *level = kq_base_load(name);
    if (level == nullptr) {
        kq_winbox_printcolorconsol((std::string("Warning, base not loaded: ") + name).c_str(), kq_winbox_warningcolor);
        return base;
    }
    // From here on the caller's old pointer is dead, and only the returned level may be used.
    if (base != nullptr)
        kq_base_free(base);
    kq_str_copysize(ptr_tbaseed.basefilename, name, kq_baseed_namesize);
    kq_base_check(level);
    kq_world3d_check(kq_base_getworld3d(level));
    // A safe load brings the level in without its zoz data: the bytes handed out are released
    // here, then size 0 and null are set in the level.
    if (safe) {
        int size = 0;
        uint8_t *bytes = nullptr;
        kq_base_getzoz(level, &size, &bytes);
        if (bytes != nullptr)
            kq_mem_deallocdebug(bytes, __FILE__, __LINE__);
        kq_base_setzoz(level, 0, nullptr);
    }
    // View and selection still describe the previous level. Selection cells hold indexes, which
    // would now mean other objects or none.
    kq_baseed_resetview();
    kq_baseed_selectnone();
    return level;
}

} // namespace

int kq_baseed_closebase(kq_tbase *base)
{
    if (base == nullptr)
        return 0;
    kq_base_free(base);
    // The closed level's file must not stay the target of a later save.
    ptr_tbaseed.basefilename[0] = 0;
    return 0;
}

int kq_baseed_editbasefield(kq_tbase *base)
{
    if (base == nullptr)
        return 0;
    // The result has to be stored even when it is null, because kq_baseed_editfield frees a field
    // that ends up empty and the old pointer would dangle.
    kq_base_setfield(base, kq_baseed_editfield(kq_base_getfield(base), "Base field",
                                               kq_winbox_texteditorcreatetreeselect(nullptr)));
    return 0;
}

int kq_baseed_insertworld3d(kq_tbase *base, kq_tworld3d *world)
{
    if (base == nullptr)
        return 0;
    // Marks a world that was loaded here, which this function must free if the level does not take
    // it. A world passed in is not freed here.
    bool loaded = false;
    if (world == nullptr) {
        char name[kq_baseed_namesize] = {};
        kq_winbox_fileselect("Select world3d", "wld", name, -1, -1);
        if (name[0] != 0 && kq_file_getsize(name) > 0) {
            world = kq_world3d_load(name, nullptr);
            loaded = world != nullptr;
        }
    }
    // A cancel or a file that does not load keeps the level's world.
    if (world != nullptr) {
        kq_base_insertworld3d(base, world);
        // A running level keeps its world and gives the new one back.
        if (loaded && kq_base_getworld3d(base) != world)
            kq_world3d_free(world);
    }
    kq_baseed_projectgotoworkingdirectory();
    return 0;
}

// Gives back a fresh level that already holds an empty world, and frees the given one first if
// there is one.
kq_tbase *kq_baseed_newbase(kq_tbase *base)
{
    if (base != nullptr) {
        kq_base_free(base);
        ptr_tbaseed.basefilename[0] = 0;
    }
    kq_tbase *level = kq_base_new();
    kq_base_insertworld3d(level, kq_world3d_createemptyworld3d());
    return level;
}

kq_tbase *kq_baseed_loadbase(kq_tbase *base, const char *file)
{
    return kq_baseed_loadlevel(base, file, false);
}

kq_tbase *kq_baseed_safeloadbase(kq_tbase *base, const char *file)
{
    return kq_baseed_loadlevel(base, file, true);
}

int kq_baseed_mergebase(kq_tbase *base, const char *file)
{
    if (base == nullptr)
        return 0;
    char name[kq_baseed_namesize];
    kq_baseed_levelname(name, file, "Select base");
    if (name[0] == 0)
        return 0;
    kq_tbase *other = kq_base_load(name);
    if (other == nullptr)
        return 0;
    kq_base_merge(base, other);
    // The second level only serves as a source. The base keeps its own file name, so a plain save
    // writes the merged level there.
    kq_base_free(other);
    return 0;
}

int kq_baseed_saveasbase(kq_tbase *base, const char *file)
{
    if (base == nullptr)
        return 0;
    char name[kq_baseed_namesize];
    kq_baseed_levelname(name, file, "Save base");
    if (name[0] == 0)
        return 0;
    kq_base_check(base);
    kq_base_save(base, name);
    kq_str_copysize(ptr_tbaseed.basefilename, name, kq_baseed_namesize);
    return 0;
}

int kq_baseed_savebase(kq_tbase *base)
{
    const char *name = ptr_tbaseed.basefilename;
    // A name without a file of at least one byte behind it goes through the save dialog instead,
    // which also sets the name for the next save.
    if (kq_file_getsize(name) <= 0)
        return kq_baseed_saveasbase(base, "");
    // The backup must come before the save, which writes to the same name.
    kq_file_backup(name);
    kq_base_check(base);
    kq_base_save(base, name);
    return 0;
}

int kq_baseed_setbasename(kq_tbase *base)
{
    if (base == nullptr)
        return 0;
    char name[kq_baseed_namesize];
    kq_str_copysize(name, kq_base_getname(base), kq_baseed_namesize);
    kq_winbox_stringmodify("Base name", name, -1, -1);
    kq_base_setname(base, name);
    return 0;
}

namespace {

// The IDE's "File" items on the editor's level; a level they make takes
// its place.
kq_tbase *current()
{
    return kq_baseed_getptrbase();
}

// Where a level is returned, the comma stores it and then yields 0 as the menu's result. "Close
// base" frees the level before the editor's pointer is set to null, because the pointer is read to
// find it.
const kq_tbaseedmenuitem kq_baseed_fileitems[] = {
    {"File", "New base", [] { return kq_baseed_setptrbase(kq_baseed_newbase(current())), 0; }},
    {"File", "Set name", [] { return kq_baseed_setbasename(current()); }},
    {"File", "Load base", [] { return kq_baseed_setptrbase(kq_baseed_loadbase(current(), "")), 0; }},
    {"File", "Safe load", [] { return kq_baseed_setptrbase(kq_baseed_safeloadbase(current(), "")), 0; }},
    {"File", "Save base", [] { return kq_baseed_savebase(current()); }},
    {"File", "Save as base", [] { return kq_baseed_saveasbase(current(), ""); }},
    {"File", "Merge base", [] { return kq_baseed_mergebase(current(), ""); }},
    {"File", "Close base", [] { return kq_baseed_closebase(current()), kq_baseed_setptrbase(nullptr), 0; }},
    {"File", "Edit field", [] { return kq_baseed_editbasefield(current()); }},
    {"File", "Insert world3d", [] { return kq_baseed_insertworld3d(current(), nullptr); }},
};
// The initialiser makes the call that lends the items during static initialisation. The value
// itself is not used.
[[maybe_unused]] const bool kq_baseed_filelent =
    kq_baseed_lendmenus(kq_baseed_fileitems, sizeof kq_baseed_fileitems / sizeof kq_baseed_fileitems[0]);

} // namespace
