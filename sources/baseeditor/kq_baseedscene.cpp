/*
 * Loads, merges, saves and closes the editor's scene and world, picking a scene's reader or writer
 * by file extension from a table whose gaps a lent lookup can fill. Scene and world share the same
 * templates for load, save and save as, differing only in the functions passed in. The operations
 * take the object as an argument but keep the file names in ptr_tbaseed. The menu functions tie
 * both together by storing a load's result, or null after a close, as the editor's current object.
 */
#include <cstring>
#include <string>

#include "kq_baseed.h"
#include "kq_baseed_local.h"
#include "kq_consolprint.h"
#include "kq_file.h"
#include "kq_material3d.h"
#include "kq_mem.h"
#include "kq_scn3d.h"
#include "kq_str.h"
#include "kq_tolvenar.h"
#include "kq_winboxfileselect.h"
#include "kq_world3d.h"

namespace {

constexpr int kq_baseedscene_red = 0xF800; // red 255, green 0, blue 0 in 16 bits
// This list and the next must agree with the readable and writable flags in the format table: an
// extension offered without a usable row would load nothing, or end in the console warning on
// saving.
constexpr char kq_baseedscene_loadlist[] = "scn,anm,ixo,obj,3ds,ms3d,lwo,lxo,b3d,off,dae";
constexpr char kq_baseedscene_savelist[] = "scn,anm,ixo,obj,asc,ms3d,lwo,b3d,dae";
constexpr char kq_baseedscene_worldlist[] = "wld";

// One extension: whether it is read and written at all, and by what. The
// converters' rows stay empty until the importer lends them.
struct kq_tbaseedscn3dformat {
    const char *extension;
    bool readable, writable;
    kq_tbaseedscn3dread read;
    kq_tbaseedscn3dwrite write;
};
kq_tbaseedscn3dformat kq_baseedscene_formats[] = {
    {"scn", true, true, kq_scn3d_load, kq_scn3d_save},
    {"anm", true, true, kq_scn3d_load, kq_scn3d_exportanim},
    {"ixo", true, true, nullptr, nullptr},
    {"obj", true, true, nullptr, nullptr},
    {"3ds", true, false, nullptr, nullptr},
    {"ms3d", true, true, nullptr, nullptr},
    {"lwo", true, true, nullptr, nullptr},
    {"lxo", true, false, nullptr, nullptr},
    {"b3d", true, true, nullptr, nullptr},
    {"off", true, false, nullptr, nullptr},
    {"dae", true, true, nullptr, nullptr},
    {"asc", false, true, nullptr, nullptr},
};

// Null until a lookup is lent; rows without functions of their own then read and write nothing.
kq_tbaseedscn3dlookup kq_baseedscene_lookup = nullptr;

// The row's own reader and writer, else the lent table's for the directions
// the extension is offered in.
kq_tbaseedscn3dformat resolved(const kq_tbaseedscn3dformat &f)
{
    // Works on a copy, so what the lookup gives is not stored in the table and is asked for afresh
    // each time.
    kq_tbaseedscn3dformat r = f;
    kq_tbaseedscn3dread read = nullptr;
    kq_tbaseedscn3dwrite write = nullptr;
    if ((r.read == nullptr || r.write == nullptr) && kq_baseedscene_lookup != nullptr &&
        kq_baseedscene_lookup(f.extension, &read, &write) == 0) {
        // The flags decide over what the lookup offers: "asc" gets no reader and "3ds" no writer,
        // even if one is supplied.
        if (r.read == nullptr && r.readable)
            r.read = read;
        if (r.write == nullptr && r.writable)
            r.write = write;
    }
    return r;
}

// Gives the table's own row, not a copy, or null for an extension that is not listed.
kq_tbaseedscn3dformat *format(const char *path)
{
    char extension[kq_str_size] = {};
    kq_str_getfileextension(extension, path);
    for (kq_tbaseedscn3dformat &f : kq_baseedscene_formats)
        if (kq_str_cmpcase(extension, f.extension) == 0)
            return &f;
    return nullptr;
}

void copyname(char *to, const char *from)
{
    kq_str_copysize(to, from, kq_baseed_namesize);
}

// The chooser at the default place; empty on cancel.
std::string choose(const char *title, const char *extensions)
{
    char path[kq_str_size] = {};
    kq_winbox_fileselect(title, extensions, path, -1, -1);
    return path;
}

bool hascontent(const char *name)
{
    return name[0] != 0 && kq_file_getsize(name) > 0;
}

kq_tscn3d *read(const char *path, bool merge)
{
    const kq_tbaseedscn3dformat *row = format(path);
    // An unlisted extension loads nothing, but a merge still tries it as the engine's own scene
    // format.
    if (row == nullptr)
        return merge ? kq_scn3d_load(path) : nullptr;
    const kq_tbaseedscn3dformat f = resolved(*row);
    return f.read != nullptr ? f.read(path) : nullptr;
}

// A path without a writer is said so on the console; nothing is written,
// nothing backed up.
void write(kq_tscn3d *scene, const char *path, bool backup)
{
    const kq_tbaseedscn3dformat *row = format(path);
    // An unlisted extension becomes an empty row, so it meets the same warning as a listed one
    // without a writer.
    const kq_tbaseedscn3dformat f = row != nullptr ? resolved(*row) : kq_tbaseedscn3dformat{};
    if (f.write == nullptr) {
        kq_winbox_printcolorconsol((std::string("Warning, no writer for this extension: ") + path).c_str(),
                                   kq_baseedscene_red);
        return;
    }
    // The backup waits until a writer is known, so a refused path leaves the old file untouched.
    if (backup)
        kq_file_backup(path);
    f.write(scene, path);
}

void saveworld(kq_tworld3d *world, const char *path, bool backup)
{
    if (backup)
        kq_file_backup(path);
    kq_world3d_save(world, path, nullptr);
}

// The chooser comes first: a cancel gives the current one back with its
// name. A chosen file releases it, then reads; the path is kept even when
// nothing came back.
template <typename T>
T *loadfile(const char *title, const char *list, T *current, char *name, T *(*load)(const char *),
            int (*release)(T *))
{
    const std::string path = choose(title, list);
    kq_material3d_setcachedtexturememory(1);
    // A cancel leaves by here, with current still valid and its name unchanged, but with the
    // texture memory already set.
    if (path.empty())
        return current;
    // From here on the caller's pointer is dead. It must be replaced by the result even when that
    // is null, as the menu functions do.
    if (current != nullptr)
        release(current);
    T *loaded = load(path.c_str());
    copyname(name, path.c_str());
    kq_material3d_setcachedtexturememory(1);
    return loaded;
}

// Save as names the file before writing it.
template <typename T>
int saveas(T *x, const char *title, const char *list, char *name, void (*put)(T *, const char *, bool))
{
    if (x == nullptr)
        return 0;
    const std::string path = choose(title, list);
    if (path.empty())
        return 0;
    copyname(name, path.c_str());
    // The stored name is passed, not the chosen path, so the file written is the one a later Save
    // looks for, even if copying shortened the name. No backup is made of a file already there.
    put(x, name, false);
    return 0;
}

// Without a file of content under the name, save as.
template <typename T>
int save(T *x, const char *name, int (*asksaveas)(T *), void (*put)(T *, const char *, bool))
{
    if (x == nullptr)
        return 0;
    // A name whose file is missing or empty asks again instead of writing; so does an object that
    // never had a name.
    if (!hascontent(name))
        return asksaveas(x);
    put(x, name, true);
    return 0;
}

// The IDE's "Scene" items on what the editor holds; a load's result
// becomes the editor's.
int kq_baseedscene_loadmenu()
{
    kq_baseed_setptrscn3d(kq_baseed_loadscn3d(ptr_tbaseed.ptrscn3d));
    return 0;
}
int kq_baseedscene_closemenu()
{
    kq_baseed_closescn3d(ptr_tbaseed.ptrscn3d);
    // The close frees the scene but leaves the editor's pointer alone, so it has to be cleared
    // here; kq_baseedscene_closeworldmenu does the same for the world.
    kq_baseed_setptrscn3d(nullptr);
    return 0;
}
int kq_baseedscene_loadworldmenu()
{
    kq_baseed_setptrworld3d(kq_baseed_loadworld3d(ptr_tbaseed.ptrworld3d));
    return 0;
}
int kq_baseedscene_closeworldmenu()
{
    kq_baseed_closeworld3d(ptr_tbaseed.ptrworld3d);
    kq_baseed_setptrworld3d(nullptr);
    return 0;
}
const struct {
    const char *menu, *item;
    kq_ttolvenarmenuaction action;
} kq_baseedscene_items[] = {
    {"Scene", "Load", kq_baseedscene_loadmenu},
    {"Scene", "Save", kq_baseed_oneditorscene<kq_baseed_savescn3d>},
    {"Scene", "Save as", kq_baseed_oneditorscene<kq_baseed_saveasscn3d>},
    {"Scene", "Merge", kq_baseed_oneditorscene<kq_baseed_mergescn3d>},
    {"Scene", "Close", kq_baseedscene_closemenu},
    {"Scene", "Load world3d", kq_baseedscene_loadworldmenu},
    {"Scene", "Save world3d", kq_baseed_oneditorworld<kq_baseed_saveworld3d>},
    {"Scene", "Save as wld3d", kq_baseed_oneditorworld<kq_baseed_saveasworld3d>},
    {"Scene", "Merge wld user", kq_baseed_oneditorworld<kq_baseed_mergeworld3duserdata>},
    {"Scene", "Close world3d", kq_baseedscene_closeworldmenu},
    {"Project", "Helper model", kq_baseed_loadhelpermodel},
};
[[maybe_unused]] const bool kq_baseedscene_lent = [] {
    for (const auto &i : kq_baseedscene_items)
        kq_tolvenar_lendmenu(i.menu, i.item, i.action);
    return true;
}();

} // namespace

int kq_baseed_setscn3dformat(const char *extension, kq_tbaseedscn3dread read, kq_tbaseedscn3dwrite write)
{
    // A null extension matches no row and ends in -1, like an unlisted one.
    for (kq_tbaseedscn3dformat &f : kq_baseedscene_formats)
        if (extension != nullptr && kq_str_cmpcase(extension, f.extension) == 0) {
            // This also replaces the built-in functions of "scn" and "anm". Passing null empties
            // the direction, which leaves it to the lookup again.
            f.read = f.readable ? read : nullptr;
            f.write = f.writable ? write : nullptr;
            return 0;
        }
    return -1;
}

void kq_baseed_setscn3dlookup(kq_tbaseedscn3dlookup lookup)
{
    kq_baseedscene_lookup = lookup;
}

kq_tscn3d *kq_baseed_readscn3d(const char *path, int merge)
{
    return path != nullptr ? read(path, merge != 0) : nullptr;
}

kq_tscn3d *kq_baseed_loadscn3d(kq_tscn3d *current)
{
    // T is spelled out because a lambda converts to the function pointer only when the parameter's
    // type is already known; it cannot be deduced from the lambda.
    return loadfile<kq_tscn3d>("Load scn3d", kq_baseedscene_loadlist, current, ptr_tbaseed.scn3dfilename,
                               [](const char *path) { return read(path, false); }, kq_scn3d_free);
}

int kq_baseed_mergescn3d(kq_tscn3d *scene)
{
    const std::string path = choose("Select scene", kq_baseedscene_loadlist);
    if (path.empty())
        return 0;
    kq_tscn3d *other = read(path.c_str(), true);
    if (other == nullptr)
        return 0;
    // Without a scene the file is still chosen and read, then just freed.
    if (scene != nullptr) {
        kq_scn3d_mergescn3d(scene, other);
        // Purging and checking follow the merge, because they are to cover what it brought in.
        kq_scn3d_purgematerial3d(scene);
        kq_scn3d_check(scene);
    }
    // The scene read stays this function's own after the merge and is freed in either case.
    kq_scn3d_free(other);
    return 0;
}

int kq_baseed_saveasscn3d(kq_tscn3d *scene)
{
    return saveas<kq_tscn3d>(scene, "Save scn3d", kq_baseedscene_savelist, ptr_tbaseed.scn3dfilename, write);
}

int kq_baseed_savescn3d(kq_tscn3d *scene)
{
    return save<kq_tscn3d>(scene, ptr_tbaseed.scn3dfilename, kq_baseed_saveasscn3d, write);
}

int kq_baseed_closescn3d(kq_tscn3d *scene)
{
    if (scene != nullptr) {
        kq_scn3d_free(scene);
        ptr_tbaseed.scn3dfilename[0] = 0;
    }
    // The texture memory is reset even without a scene, unlike in kq_baseed_closeworld3d, which
    // returns before that for null.
    kq_material3d_setcachedtexturememory(0);
    return 0;
}

kq_tworld3d *kq_baseed_loadworld3d(kq_tworld3d *current)
{
    return loadfile<kq_tworld3d>("Load world3d", kq_baseedscene_worldlist, current, ptr_tbaseed.world3dfilename,
                                 [](const char *path) { return kq_world3d_load(path, nullptr); }, kq_world3d_free);
}

int kq_baseed_saveasworld3d(kq_tworld3d *world)
{
    return saveas<kq_tworld3d>(world, "Save world3d", kq_baseedscene_worldlist, ptr_tbaseed.world3dfilename,
                               saveworld);
}

int kq_baseed_saveworld3d(kq_tworld3d *world)
{
    return save<kq_tworld3d>(world, ptr_tbaseed.world3dfilename, kq_baseed_saveasworld3d, saveworld);
}

int kq_baseed_closeworld3d(kq_tworld3d *world)
{
    if (world == nullptr)
        return 0;
    kq_world3d_free(world);
    ptr_tbaseed.world3dfilename[0] = 0;
    kq_material3d_setcachedtexturememory(0);
    return 0;
}

int kq_baseed_mergeworld3duserdata(kq_tworld3d *world)
{
    if (world == nullptr)
        return 0;
    const std::string path = choose("Select world3d", kq_baseedscene_worldlist);
    if (path.empty())
        return 0;
    int file = -1;
    // The file is opened only to learn whether it can be; the handle is closed again before the
    // world is loaded by path.
    kq_file_open(path.c_str(), &file, 1);
    if (file < 0)
        return 0;
    kq_file_close(file);
    kq_tworld3d *other = kq_world3d_load(path.c_str(), nullptr);
    if (other == nullptr)
        return 0;
    // These stay 0 and null if the other world reports nothing, which then counts as empty user
    // data.
    int size = 0;
    void *bytes = nullptr;
    kq_world3d_getuserdata(other, &size, &bytes);
    // The editor's world owns a copy; the other one frees its own.
    void *copy = size > 0 && bytes != nullptr ? kq_mem_copyalloc(bytes, size) : nullptr;
    // Size and pointer go together: without a copy the size is 0 as well. A file with no user data
    // therefore clears what the world had.
    kq_world3d_setuserdata(world, copy != nullptr ? size : 0, copy);
    // Must come after the copying, since bytes belongs to this world.
    kq_world3d_free(other);
    return 0;
}

int kq_baseed_loadhelpermodel()
{
    if (ptr_tbaseed.helpermodel != nullptr)
        kq_scn3d_free(ptr_tbaseed.helpermodel);
    // The pointer is cleared before the chooser opens, so it does not keep the freed model; a
    // cancel therefore leaves the editor without a helper model.
    kq_baseed_sethelpermodel(nullptr);
    const std::string path = choose("Load helper model", "scn");
    if (!path.empty())
        kq_baseed_sethelpermodel(kq_scn3d_load(path.c_str()));
    return 0;
}

int kq_baseed_setbasefilename(const char *path)
{
    // Null is taken as an empty name, and with an empty name kq_baseed_saveprojectfile does not
    // save the level.
    copyname(ptr_tbaseed.basefilename, path != nullptr ? path : "");
    return 0;
}
