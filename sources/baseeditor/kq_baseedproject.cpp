/*
 * Carries a project through choosing, reading, saving and freeing, on the state shared in
 * ptr_tbaseedproject (file name, working directory, key field) and ptr_tbaseed (level, level file
 * name, helper model). Loading closes what is open first, so the save question comes before
 * anything is freed; the keys then read offer the levels to open. Saving writes the project, then
 * the level, each repeated for as long as the user agrees. Static initializers lend these
 * operations to the IDE's menu and to the executable compiler.
 */
#include "kq_baseedproject.h"

#include <string>

#include "kq_base.h"
#include "kq_baseed.h"
#include "kq_baseedbasic.h"
#include "kq_baseedleveltext.h"
#include "kq_baseedprojectfield.h"
#include "kq_baseedprojectfile.h"
#include "kq_consolprint.h"
#include "kq_field.h"
#include "kq_file.h"
#include "kq_material3d.h"
#include "kq_scn3d.h"
#include "kq_str.h"
#include "kq_texteditor.h"
#include "kq_tolvenar.h"
#include "kq_tolvenarexec.h"
#include "kq_winboxdialog.h"
#include "kq_winboxfileselect.h"
#include "kq_winboxselect.h"
#include "kq_zovline.h"

namespace {

constexpr int kq_baseedproject_red = 0xF800; // red 255, green 0, blue 0 in 16 bits
constexpr char kq_baseedproject_projectquestion[] = "Project is read only, do you want to retry?";
constexpr char kq_baseedproject_basequestion[] = "Base is read only, do you want to retry?";

void copyname(char *to, const char *from)
{
    // The target must have room for kq_baseed_namesize characters; the name fields of both shared
    // structures are filled through here.
    kq_str_copysize(to, from, kq_baseed_namesize);
}

// Saves until the file was replaced or the user stops retrying; then the
// old file stays, and the console says which.
template <typename F> void saveretrying(const char *name, const char *question, F save)
{
    // A result of 0 means saved. Each Ok runs save again from the start, so it must be repeatable.
    while (save() != 0)
        if (kq_winbox_request(question, -1, -1) != kq_winbox_requestok) {
            kq_winbox_printcolorconsol((std::string("Warning, file not saved: ") + name).c_str(), kq_baseedproject_red);
            return;
        }
}

void saveprojectas(const char *name)
{
    saveretrying(name, kq_baseedproject_projectquestion, [name] { return kq_baseed_saveproject(name); });
}

bool autoloadconfig()
{
    // Any result but 0 switches the texts on, and that includes -1, the value handed in here.
    return kq_field_getnamedkeyint(ptr_tbaseedproject.projectfield, "autoloadconfig", -1) != 0;
}

void closebase()
{
    // The level is taken out of the shared state before it is freed, so nothing that looks there
    // meanwhile finds a dying level.
    kq_tbase *base = ptr_tbaseed.ptrbase;
    ptr_tbaseed.ptrbase = nullptr;
    ptr_tbaseed.basefilename[0] = 0;
    if (base != nullptr)
        kq_base_free(base);
}

// The values of "level0", "level1", ... in the selector's list, up to the
// first missing key; how many.
int addlevels()
{
    kq_tfield *field = ptr_tbaseedproject.projectfield;
    int n = 0;
    // The numbering must be without gaps: with "level0" and "level2" but no "level1", only the
    // first is offered.
    for (;; n++) {
        char key[kq_str_size] = "level";
        kq_str_appenddec(key, n);
        const int index = field != nullptr ? kq_field_getkeyindex(field, key) : -1;
        if (index < 0)
            return n;
        // The entry carries n itself, from which kq_baseed_loadprojectfile builds the key again.
        kq_winbox_addselect(n, kq_field_getindexedkeyvalue(field, index), 0);
    }
}

// A level value: its file, then the helper model's scene.
void openlevel(const char *value)
{
    char file[kq_str_size] = {};
    kq_zov_getfield(file, value, 0);
    // The name is set before the load and stays even when no level comes back; saving then skips
    // the level, because it needs both.
    copyname(ptr_tbaseed.basefilename, file);
    kq_baseed_setptrbase(kq_base_load(file));
    char helper[kq_str_size] = {};
    // The helper is optional: a missing or empty second field leaves the helper model as it is.
    if (kq_zov_getfield(helper, value, 1) >= 0 && helper[0] != 0)
        kq_baseed_sethelpermodel(kq_scn3d_load(helper));
}

} // namespace

int kq_baseed_saveasprojectfile()
{
    kq_baseed_projectgotoworkingdirectory();
    char name[kq_str_size] = {};
    kq_winbox_fileselect("Save project", "prj", name, -1, -1);
    if (name[0] == 0)
        return 0;
    saveprojectas(name);
    // The name is taken over even if the user gave up on the save, since saveretrying tells only
    // the console.
    copyname(ptr_tbaseedproject.projectfilename, name);
    char current[kq_str_size] = {};
    kq_file_getcurrentdirectory(current);
    kq_baseed_projectsetworkingdirectory(current);
    return 0;
}

int kq_baseed_saveprojectfile()
{
    kq_baseed_projectgotoworkingdirectory();
    const char *name = ptr_tbaseedproject.projectfilename;
    if (name[0] != 0 && kq_file_getsize(name) > 0) {
        kq_file_backup(name);
        saveprojectas(name);
    } else {
        // A cancel in there also gives 0, so the level below is saved all the same.
        kq_baseed_saveasprojectfile();
    }
    kq_tbase *base = ptr_tbaseed.ptrbase;
    const char *basename = ptr_tbaseed.basefilename;
    if (base != nullptr && basename[0] != 0) {
        if (kq_file_getsize(basename) > 0)
            kq_file_backup(basename);
        saveretrying(basename, kq_baseedproject_basequestion, [&] { return kq_base_save(base, basename); });
    }
    if (autoloadconfig()) {
        kq_baseed_exportprojectfield(base);
        kq_baseed_exportlevel(base);
    }
    return 0;
}

kq_tbase *kq_baseed_loadproject(kq_tbase *base, const char *path)
{
    if (path == nullptr || kq_file_getsize(path) <= 0)
        return base;
    // This comparison has to precede the closing, which frees the current level and clears
    // ptrbase; afterwards the stale pointer could no longer be recognised.
    if (base == ptr_tbaseed.ptrbase)
        base = nullptr;
    kq_baseed_closeproject();
    if (kq_baseedprojectfile_read(path) == 0)
        kq_baseed_update(base);
    return base;
}

kq_tbase *kq_baseed_loadprojectfile(kq_tbase *base)
{
    char name[kq_str_size] = {};
    kq_winbox_fileselect("Load project", "prj", name, -1, -1);
    if (name[0] == 0)
        return base;
    // Only a chosen file closes what is open.
    if (base == ptr_tbaseed.ptrbase)
        base = nullptr;
    // Closing here as well covers a chosen file that is missing or empty, for which
    // kq_baseed_loadproject returns early and closes nothing.
    kq_baseed_closeproject();
    kq_baseed_loadproject(base, name);
    copyname(ptr_tbaseedproject.projectfilename, name);
    char current[kq_str_size] = {};
    kq_file_getcurrentdirectory(current);
    kq_baseed_projectsetworkingdirectory(current);
    // Stays -1, meaning no level, when there is nothing to list or the selection is cancelled.
    int chosen = -1;
    if (addlevels() > 0 && kq_winbox_select("Select level", &chosen, nullptr, -1, -1, 0) < 0)
        chosen = -1;
    kq_winbox_freeselect();
    if (chosen >= 0) {
        // Entry 2 becomes "level2", the key addlevels listed it under.
        char key[kq_str_size] = "level";
        kq_str_appenddec(key, chosen);
        openlevel(kq_field_getnamedkeyvalue(ptr_tbaseedproject.projectfield, key));
    }
    // The texts come last because they go into the level openlevel has just put in ptrbase; base
    // no longer says which level is current.
    if (autoloadconfig()) {
        kq_baseed_importprojectfield(ptr_tbaseed.ptrbase);
        kq_baseed_importlevel(ptr_tbaseed.ptrbase);
    }
    return ptr_tbaseed.ptrbase;
}

int kq_baseed_closeproject()
{
    if (ptr_tbaseedproject.projectfield != nullptr &&
        kq_winbox_request("Do you want to save your project and level?", -1, -1) == kq_winbox_requestok)
        kq_baseed_saveprojectfile();
    // The outcome of the save is not looked at: the project is freed after a save the user gave
    // up, too.
    kq_baseed_freeproject();
    return 0;
}

int kq_baseed_freeproject()
{
    kq_baseedprojectfile_free();
    kq_tscn3d *helper = ptr_tbaseed.helpermodel;
    ptr_tbaseed.helpermodel = nullptr;
    if (helper != nullptr)
        kq_scn3d_free(helper);
    closebase();
    ptr_tbaseedproject.workingdirectory[0] = 0;
    kq_material3d_setcachedtexturememory(0);
    kq_material3d_setcachedtexturedirectory("");
    return 0;
}

namespace {

int kq_baseedproject_loadmenu()
{
    // On cancel the same pointer comes back and is simply set again.
    kq_baseed_setptrbase(kq_baseed_loadprojectfile(kq_baseed_getptrbase()));
    return 0;
}

// The IDE's "Project" rows whose operations are these; the command line
// opens a project through the first.
[[maybe_unused]] const bool kq_baseedproject_menulent =
    (kq_tolvenar_lendmenu("Project", "Load", kq_baseedproject_loadmenu),
     kq_tolvenar_lendmenu("Project", "Save", kq_baseed_saveprojectfile),
     kq_tolvenar_lendmenu("Project", "Save as", kq_baseed_saveasprojectfile),
     kq_tolvenar_lendmenu("Project", "Close", kq_baseed_closeproject), true);

} // namespace

// ---- the executable compiler's new project ----

namespace {

int kq_baseed_newclass(const char *name)
{
    // The index is handed back because the caller may need it for further flags, as
    // kq_baseed_newproject does for the compiled class.
    const int n = kq_baseed_insertbasic();
    kq_winbox_texteditorsetname(kq_baseed_getindexedbasic(n), name);
    kq_baseed_basicsetflagautosave(n);
    return n;
}

const kq_ttolvenarprojectlend kq_baseed_newprojectlend = {kq_baseed_closeproject, kq_baseed_newproject};
[[maybe_unused]] const bool kq_baseed_newprojectlent = (kq_tolvenar_setprojectlend(&kq_baseed_newprojectlend), true);
} // namespace

int kq_baseed_newproject(const char *projectfile)
{
    kq_str_copysize(ptr_tbaseedproject.projectfilename, projectfile, kq_baseed_namesize);
    char directory[kq_file_namesize];
    kq_file_getcurrentdirectory(directory);
    kq_baseed_projectsetworkingdirectory(directory);
    // The previous key field is dropped without a save question.
    kq_field_free(kq_baseed_projectgetfield());
    kq_baseed_projectsetfield(kq_field_new());
    kq_baseed_projectupdate();
    kq_baseed_newclass("basic/level1.zoh");
    const int level = kq_baseed_newclass("basic/level1.zov");
    kq_baseed_basicsetflagcompile(level);
    kq_baseed_basicsetlevel(level, "level1");
    // The result is kept across the freeing, whose own result is always 0.
    const int saved = kq_baseed_saveproject(projectfile);
    kq_baseed_freeproject();
    return saved;
}
