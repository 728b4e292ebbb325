/*
 * Fills a level from two sources. For the project's keys, a list of entries is built from the
 * project field, one is picked by text or by dialog, and its files are loaded into the base; this
 * repeats until the user cancels or a field error stops it, while a missing file is only reported.
 * For a marked-up scene, three passes over its objects read each name and create or update the
 * light, actor, path key, pathfind node or event box it describes. Both paths look assets up by
 * name in the base, and the key helpers need a non-null project field, which the two key entry
 * points test first.
 */
#include "kq_baseedasset.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "kq_actor.h"
#include "kq_base.h"
#include "kq_baseedbasic.h"
#include "kq_bitmap.h"
#include "kq_consolprint.h"
#include "kq_eventbox.h"
#include "kq_field.h"
#include "kq_file.h"
#include "kq_light.h"
#include "kq_mem.h"
#include "kq_model.h"
#include "kq_obj3d.h"
#include "kq_path.h"
#include "kq_pathfind.h"
#include "kq_scn3d.h"
#include "kq_skin.h"
#include "kq_str.h"
#include "kq_sys.h"
#include "kq_winbox.h"
#include "kq_winboxfileselect.h"
#include "kq_winboxselect.h"
#include "kq_world3d.h"
#include "kq_xarray.h"
#include "kq_zovline.h"

namespace {

constexpr int kq_baseedasset_red = 0xF800; // red 255, green 0, blue 0 in 16 bits
constexpr char kq_baseedasset_mark[] = " (*)";
constexpr int kq_baseedasset_forcedbitmap = 8; // 8 x 8 at 16 bits
constexpr int kq_baseedasset_forcedbits = 16;
constexpr int kq_baseedasset_newbitmap = 64; // 64 x 64 at 8 bits
constexpr int kq_baseedasset_newbits = 8;

enum kq_tbaseedassetkind { kq_assetall, kq_assettextures, kq_assetworld, kq_assetmodel, kq_assetbitmap, kq_assetbundle };

// One entry of the list: its kind and the key it stands for.
struct kq_tbaseedassetentry {
    kq_tbaseedassetkind kind;
    // Index of the key in the project field, or -1 for "All assets" and "Textures", which stand
    // for no single key. It holds only while the field keeps its order.
    int key;
};

// The import stops at a field error, wherever it was met.
enum kq_tbaseedassetresult { kq_assetgoon, kq_assetstop };

kq_tfield *field()
{
    return ptr_tbaseedproject.projectfield;
}

// The range test comes first so callers may ask about a key past the end, as importmodel does with
// i + 1: the answer is false, and a run of keys ends there.
bool iskey(int i, const char *name)
{
    return i >= 0 && i < kq_field_getnbkey(field()) && kq_str_cmpcase(kq_field_getindexedkeyname(field(), i), name) == 0;
}

const char *value(int i)
{
    return kq_field_getindexedkeyvalue(field(), i);
}

// Field n of key i's value; "" when absent.
bool fieldof(int i, int n, char *out)
{
    // Cleared before the lookup, because several callers ignore the result and count on an absent
    // field reading as empty text.
    out[0] = 0;
    return kq_zov_getfield(out, value(i), n) >= 0;
}

// The flag names this base: "all" or its name, any case.
bool forced(kq_tbase *base, int i, int n)
{
    char flag[kq_str_size];
    fieldof(i, n, flag);
    return kq_str_cmpcase(flag, "all") == 0 || kq_str_cmpcase(flag, kq_base_getname(base)) == 0;
}

// A "world" key belongs to the level named in its field 0; those of other levels are neither
// listed nor loaded.
bool worldofbase(kq_tbase *base, int i)
{
    char name[kq_str_size];
    return iskey(i, "world") && fieldof(i, 0, name) && kq_str_cmpcase(name, kq_base_getname(base)) == 0;
}

void print(const char *text)
{
    kq_winbox_printconsol(text);
}
void printred(const char *text)
{
    kq_winbox_printcolorconsol(text, kq_baseedasset_red);
}
// Reports and yields the stop code together, so a caller can leave with a single return.
kq_tbaseedassetresult fielderror()
{
    printred("Field error found.");
    return kq_assetstop;
}
// Reports without stopping: after a missing file the import goes on with the next clip, key or
// choice.
void notfound(const char *file)
{
    printred("Error, file not found:");
    print(file);
}

// Gives a name a bitmap in the base before any picture is loaded, so that lookups by that name
// succeed.
kq_tbitmap *placeholder(const char *name, int side, int bits)
{
    kq_tbitmap *b = kq_bitmap_create(name, side, side, bits);
    kq_bitmap_setname(b, name);
    return b;
}

// Once, in field order: the models, bitmaps and bundles forced for this
// base that it lacks.
void forcecreate(kq_tbase *base)
{
    char name[kq_str_size];
    for (int i = 0; i < kq_field_getnbkey(field()); i++) {
        if (!fieldof(i, 0, name))
            continue;
        // The flag stands after the fields its kind needs: field 1 for a model (name), 2 for a
        // bitmap (name, file), 3 for a bundle (name, type, file). Testing for absence keeps a
        // repeated key, or a later import, from adding the same name twice.
        if (iskey(i, "model") && forced(base, i, 1) && kq_base_getnamedmodel(base, name) == nullptr)
            kq_base_insertmodel(base, name);
        else if (iskey(i, "bitmap") && forced(base, i, 2) && kq_base_getnamedbitmap(base, name) == nullptr)
            kq_base_insertbitmap(base, placeholder(name, kq_baseedasset_forcedbitmap, kq_baseedasset_forcedbits));
        else if (iskey(i, "bundle") && forced(base, i, 3) && kq_base_getnamedbundle(base, name) < 0)
            kq_base_insertbundle(base, name);
    }
}

// Tells whether some actor uses the model, which is stricter than the base merely holding it.
// Actors whose index yields no model are passed over.
bool modelused(kq_tbase *base, const char *name)
{
    for (int i = 0; i < kq_base_getnbactor(base); i++) {
        kq_tmodel *m = kq_base_getindexedmodel(base, kq_actor_getmodelindex(kq_base_getindexedactor(base, i)));
        if (m != nullptr && kq_str_cmpcase(kq_model_getname(m), name) == 0)
            return true;
    }
    return false;
}

// The fixed entries come first, then this level's worlds, then models, bitmaps and bundles, each
// group in field order. With keys 0 bitmap, 1 model, 2 skin the list is all, textures, model (key
// 1), bitmap (key 0); skin and anim keys get no row, as they are reached through their model.
std::vector<kq_tbaseedassetentry> entries(kq_tbase *base)
{
    std::vector<kq_tbaseedassetentry> list = {{kq_assetall, -1}, {kq_assettextures, -1}};
    const int n = kq_field_getnbkey(field());
    for (int i = 0; i < n; i++)
        if (worldofbase(base, i))
            list.push_back({kq_assetworld, i});
    const struct {
        const char *key;
        kq_tbaseedassetkind kind;
    } kinds[] = {{"model", kq_assetmodel}, {"bitmap", kq_assetbitmap}, {"bundle", kq_assetbundle}};
    for (const auto &k : kinds)
        for (int i = 0; i < n; i++)
            if (iskey(i, k.key))
                list.push_back({k.kind, i});
    return list;
}

// With marked false the text is the bare label that choose compares a given name with, so
// "Model:tree" matches whether or not the asset would carry the mark.
void entrytext(kq_tbase *base, const kq_tbaseedassetentry &e, char *text, bool marked)
{
    char name[kq_str_size];
    fieldof(e.key, 0, name);
    // The mark differs by kind: for a model it means an actor uses it, for a bitmap or bundle that
    // the base holds one of that name.
    bool mark = false;
    switch (e.kind) {
    case kq_assetall:
        kq_str_copy(text, "All assets");
        return;
    case kq_assettextures:
        kq_str_copy(text, "Textures");
        return;
    case kq_assetworld:
        kq_str_copy(text, "World:");
        // The base's own name serves here, since entries only lists worlds whose field 0 equals
        // it.
        kq_str_append(text, kq_base_getname(base));
        return;
    case kq_assetmodel:
        kq_str_copy(text, "Model:");
        mark = modelused(base, name);
        break;
    case kq_assetbitmap:
        kq_str_copy(text, "Bitmap:");
        mark = kq_base_getnamedbitmap(base, name) != nullptr;
        break;
    case kq_assetbundle:
        kq_str_copy(text, "Bundle:");
        mark = kq_base_getnamedbundle(base, name) >= 0;
        break;
    }
    kq_str_append(text, name);
    if (mark && marked)
        kq_str_append(text, kq_baseedasset_mark);
}

kq_tbaseedassetresult importworld(kq_tbase *base, int i)
{
    char file[kq_str_size];
    // A key without a file field is a field error and ends the import, whereas a file that cannot
    // be loaded is reported and the import continues.
    if (!fieldof(i, 1, file))
        return fielderror();
    kq_tworld3d *world = kq_world3d_load(file, nullptr);
    if (world == nullptr) {
        notfound(file);
        return kq_assetgoon;
    }
    print(file);
    kq_base_insertworld3d(base, world);
    return kq_assetgoon;
}

// One "anim" key: the clip appended under field 1, then, when the skin took
// it, its group, blend and blend clip.
void importanim(kq_tmodel *model, int i, bool printfile)
{
    char file[kq_str_size], clip[kq_str_size], group[kq_str_size], blend[kq_str_size], with[kq_str_size];
    fieldof(i, 0, file);
    fieldof(i, 1, clip);
    fieldof(i, 2, group);
    fieldof(i, 3, blend);
    fieldof(i, 4, with);
    if (printfile)
        print(file);
    kq_tscn3d *anim = kq_scn3d_load(file);
    if (anim == nullptr) {
        notfound(file);
        return;
    }
    // The count before the insertion is the new clip's index if the skin takes it. With 3 clips
    // the new one is number 3 and the count becomes 4; if it still reads 3, nothing was added and
    // the settings below must not touch another clip.
    const int c = kq_skin_getnbanim(kq_model_getskin(model));
    kq_model_insertanim(model, anim, clip);
    kq_tskin *skin = kq_model_getskin(model);
    if (kq_skin_getnbanim(skin) <= c)
        return;
    kq_model_insertgroupanim(model, group, c);
    kq_skin_setanimblend(skin, c, kq_str_dectoint(blend));
    // The blend clip is found by name among the clips the skin holds at this moment, so its key
    // has to come earlier in the field; an empty or unknown name leaves it unset.
    const int other = with[0] != 0 ? kq_skin_getnamedanim(skin, with) : -1;
    if (other >= 0)
        kq_skin_setanimblendanim(skin, c, other);
}

// Key i is the model's; the next must be its skin, the "anim" keys after
// that its clips.
kq_tbaseedassetresult importmodel(kq_tbase *base, kq_tmodel *model, int i, bool printfile)
{
    // The skin is recognised by position alone: any other key right after the model's is a field
    // error, and so is a model key that ends the field.
    const bool lod = iskey(i + 1, "skinlod");
    if (!lod && !iskey(i + 1, "skin"))
        return fielderror();
    // The whole value is the file name here; unlike the other keys it is not split into fields.
    const char *file = value(i + 1);
    if (printfile)
        print(file);
    if (kq_tscn3d *scene = kq_scn3d_load(file)) {
        if (lod)
            kq_model_insertskinlod(base, model, scene);
        else
            kq_model_insertskin(base, model, scene);
    } else {
        notfound(file);
    }
    // Clips run up to the first key that is not "anim". With the model at 4, its skin at 5, clips
    // at 6 and 7 and a bitmap at 8, the loop takes 6 and 7. They are tried even when the skin's
    // file was missing.
    for (int k = i + 2; iskey(k, "anim"); k++)
        importanim(model, k, printfile);
    return kq_assetgoon;
}

// The loaded picture, named after its file, replaces the bitmap.
void importbitmap(kq_tbase *base, int i, bool printfile)
{
    char name[kq_str_size], file[kq_str_size];
    fieldof(i, 0, name);
    fieldof(i, 1, file);
    if (printfile)
        print(file);
    // Loaded before the old bitmap is deleted, so a missing file leaves the base with the bitmap
    // it had.
    kq_tbitmap *picture = kq_bitmap_loadall(file);
    if (picture == nullptr) {
        notfound(file);
        return;
    }
    const int old = kq_base_getbitmapindex(base, kq_base_getnamedbitmap(base, name));
    if (old >= 0)
        kq_base_deletebitmap(base, old);
    kq_base_insertbitmap(base, picture);
}

void importbundle(kq_tbase *base, int i)
{
    char name[kq_str_size], type[kq_str_size], file[kq_str_size];
    fieldof(i, 0, name);
    fieldof(i, 1, type);
    fieldof(i, 2, file);
    // The bundle must already exist, as the index is used unchecked: importall passes over absent
    // names and importentry inserts them first.
    const int b = kq_base_getnamedbundle(base, name);
    // Set ahead of the load, so the type changes even when the file turns out to be missing.
    kq_base_setbundletype(base, b, type);
    void *bytes = nullptr;
    // An empty file is treated like a missing one, and the bundle then keeps its earlier data.
    const int size = kq_file_getsize(file) > 0 ? kq_file_load(file, &bytes) : 0;
    if (size <= 0) {
        notfound(file);
        return;
    }
    // The base takes the new block without freeing the old one.
    auto *cell = static_cast<kq_tbasebundle *>(kq_xarray_getcell(base->bundle, b, 0));
    // Must come before kq_base_setbundledata replaces the pointer, or the old block could no
    // longer be reached. Between the two calls the cell points at freed memory, so nothing may
    // read it there.
    kq_mem_dealloc(cell->data);
    kq_base_setbundledata(base, b, static_cast<uint8_t *>(bytes), size);
    kq_base_crunchbundle(base, b, kq_sys_getpack());
}

// "All assets": what the base holds, read anew, kind by kind.
kq_tbaseedassetresult importall(kq_tbase *base)
{
    const int n = kq_field_getnbkey(field());
    char name[kq_str_size];
    // Worlds are loaded without asking whether the base has one; the loops below take only names
    // the base already holds. A stop ends everything at once but keeps what was loaded before it.
    for (int i = 0; i < n; i++)
        if (worldofbase(base, i) && importworld(base, i) == kq_assetstop)
            return kq_assetstop;
    for (int i = 0; i < n; i++) {
        kq_tmodel *model = iskey(i, "model") && fieldof(i, 0, name) ? kq_base_getnamedmodel(base, name) : nullptr;
        if (model == nullptr)
            continue;
        print(kq_model_getname(model));
        // The name was printed just above, so the file names are kept quiet; missing files are
        // still reported.
        if (importmodel(base, model, i, false) == kq_assetstop)
            return kq_assetstop;
    }
    for (int i = 0; i < n; i++)
        if (iskey(i, "bitmap") && fieldof(i, 0, name) && kq_base_getnamedbitmap(base, name) != nullptr) {
            print(name);
            importbitmap(base, i, false);
        }
    for (int i = 0; i < n; i++)
        if (iskey(i, "bundle") && fieldof(i, 0, name) && kq_base_getnamedbundle(base, name) >= 0) {
            print(name);
            importbundle(base, i);
        }
    return kq_assetgoon;
}

// One entry, its asset created when missing.
kq_tbaseedassetresult importentry(kq_tbase *base, const kq_tbaseedassetentry &e)
{
    print("");
    print("Importing asset...");
    char name[kq_str_size];
    fieldof(e.key, 0, name);
    switch (e.kind) {
    case kq_assetall:
        return importall(base);
    case kq_assettextures: {
        // One key serves the whole project, and its value is passed on unsplit. Without it the
        // choice does nothing and the dialog comes back.
        const int k = kq_field_getkeyindex(field(), "texturedir");
        if (k >= 0)
            kq_base_importtexture(base, value(k));
        return kq_assetgoon;
    }
    case kq_assetworld:
        return importworld(base, e.key);
    case kq_assetmodel: {
        // Inserted under the key's name and then looked up again, so importmodel gets the base's
        // own model in both cases.
        if (kq_base_getnamedmodel(base, name) == nullptr)
            kq_base_insertmodel(base, name);
        return importmodel(base, kq_base_getnamedmodel(base, name), e.key, true);
    }
    case kq_assetbitmap:
        // The placeholder is what importbitmap then replaces. If the picture cannot be loaded it
        // stays, 64 x 64, and the name still resolves.
        if (kq_base_getnamedbitmap(base, name) == nullptr)
            kq_base_insertbitmap(base, placeholder(name, kq_baseedasset_newbitmap, kq_baseedasset_newbits));
        importbitmap(base, e.key, true);
        return kq_assetgoon;
    case kq_assetbundle:
        if (kq_base_getnamedbundle(base, name) < 0)
            kq_base_insertbundle(base, name);
        importbundle(base, e.key);
        return kq_assetgoon;
    }
    return kq_assetgoon;
}

// The entry named, or the one chosen; -1 for none.
int choose(kq_tbase *base, const std::vector<kq_tbaseedassetentry> &list, const char *name)
{
    char text[kq_str_size];
    const int n = static_cast<int>(list.size());
    // A given name never opens the dialog: no match gives -1, and of several equal labels the
    // first in list order wins.
    if (name != nullptr && name[0] != 0) {
        for (int i = 0; i < n; i++) {
            entrytext(base, list[static_cast<size_t>(i)], text, false);
            if (kq_str_cmpcase(text, name) == 0)
                return i;
        }
        return -1;
    }
    for (int i = 0; i < n; i++) {
        entrytext(base, list[static_cast<size_t>(i)], text, true);
        kq_winbox_addselect(i, text, 0);
    }
    // The answer is used directly as an index into list, so the rows must be added in list order
    // and the dialog must not sort them.
    return kq_winbox_select("Select asset", nullptr, nullptr, -1, -1, 0);
}

} // namespace

// The count is returned for any n, so a caller can pass null text to learn it first. An n out of
// range leaves text untouched; without a base or field the answer is 0, otherwise at least 2.
int kq_baseed_getassetentry(kq_tbase *base, int n, char *text)
{
    if (base == nullptr || field() == nullptr)
        return 0;
    const std::vector<kq_tbaseedassetentry> list = entries(base);
    if (text != nullptr && n >= 0 && n < static_cast<int>(list.size()))
        entrytext(base, list[static_cast<size_t>(n)], text, true);
    return static_cast<int>(list.size());
}

int kq_baseed_importasset(kq_tbase *base, const char *name)
{
    // Comes before any load, because file names in the keys may be relative to this directory.
    kq_baseed_projectgotoworkingdirectory();
    if (base == nullptr || field() == nullptr)
        return 0;
    // Done once before the first list is built, so forced bitmaps and bundles already show their
    // mark in it.
    forcecreate(base);
    const bool once = name != nullptr && name[0] != 0;
    for (;;) {
        // Rebuilt each round, since an import can add assets and so change the marks; the chosen
        // index belongs to this round's list only.
        const std::vector<kq_tbaseedassetentry> list = entries(base);
        const int chosen = choose(base, list, name);
        // The order of the tests matters: a negative choice must be caught before it indexes the
        // list, and once comes last so that a named entry is imported before the loop ends.
        if (chosen < 0 || importentry(base, list[static_cast<size_t>(chosen)]) == kq_assetstop || once)
            return 0;
    }
}

// ---- the scene's objects ----

namespace {

bool hasprefix(const char *name, const char *prefix)
{
    const size_t n = std::strlen(prefix);
    char head[kq_str_size];
    // The second test keeps room for the closing zero. For "Light_sun" and "light_", n is 6, head
    // becomes "Light_" and the caseless comparison succeeds.
    if (std::strlen(name) < n || n >= sizeof head)
        return false;
    std::memcpy(head, name, n);
    head[n] = 0;
    return kq_str_cmpcase(head, prefix) == 0;
}

// The object's name split at every "-": the number of fields, at most
// three kept (kind, name, model / index / node).
int dashfields(const char *name, char fields[3][kq_str_size])
{
    // n counts the dashes met and is also the field being filled; at is the place in it.
    // "path-door-12" gives "path", "door", "12" and 3, while "actor-a-b-c" gives 4 with the last
    // field counted but not kept.
    int n = 0, at = 0;
    for (int k = 0; k < 3; k++)
        fields[k][0] = 0;
    for (int i = 0; i < kq_str_size - 1 && name[i] != 0; i++) {
        if (name[i] == '-') {
            n++;
            at = 0;
            continue;
        }
        if (n < 3 && at < kq_str_size - 1) {
            fields[n][at++] = name[i];
            fields[n][at] = 0;
        }
    }
    return n + 1;
}

void importlight(kq_tbase *base, kq_tobj3d *object)
{
    const char *name = kq_obj3d_getname(object);
    // The 6 skips "light_", which the caller has already matched; "light_sun" becomes the light
    // "sun".
    kq_tlight *light = kq_base_getnamedlight(base, name + 6);
    if (light == nullptr) {
        light = kq_base_getindexedlight(base, kq_base_insertlight(base, name + 6));
        kq_light_setactor(light);
        // Decided only at creation: a light that already exists gets a new position, radius and
        // colour but keeps its kind.
        if (hasprefix(name, "light_ambient"))
            kq_light_setambient(light);
    }
    float x = 0, y = 0, z = 0;
    kq_obj3d_getpos(object, &x, &y, &z);
    kq_light_setfirstpos(light, x, y, z);
    kq_light_setradius(light, kq_obj3d_getsphere(object));
    // The colour is read from the first face, so an object without faces leaves the light's colour
    // as it was.
    if (kq_obj3d_getnbface(object) > 0) {
        int a = 0, r = 0, g = 0, b = 0;
        kq_obj3d_getfacecolor(object, 0, 0, &a, &r, &g, &b);
        kq_light_setcolor(light, r, g, b);
    }
}

void importactor(kq_tbase *base, const char *name, const char *modelname, float x, float y, float z)
{
    const int model = kq_base_getmodelindex(base, kq_base_getnamedmodel(base, modelname));
    // The model has to be in the base already; otherwise the object is passed over without a
    // message.
    if (model < 0)
        return;
    // A name already present is moved and given the model instead of being inserted twice, so
    // importing a scene again updates the level.
    if (kq_tactor *actor = kq_base_getnamedactor(base, name)) {
        kq_actor_setfirstpos(actor, x, y, z);
        kq_actor_setmodelindex(base, actor, model);
        return;
    }
    kq_base_insertactor(base, name, model, x, y, z, 0, 0, 0);
}

void importpathkey(kq_tbase *base, const char *object, const char *name, const char *index, float x, float y,
                   float z)
{
    // Every "-" splits, so an index is digits alone; anything else names no key.
    // The number held at one past the limit, so a long one cannot wrap.
    int key = 0;
    for (int i = 0; index[i] != 0; i++) {
        if (index[i] < '0' || index[i] > '9')
            return;
        // At the cap of 65536 the next step is at most 655369, which fits an int. "70000" ends at
        // 65536 and is refused below; "12" goes 1, then 12.
        key = std::min(key * 10 + (index[i] - '0'), kq_baseed_pathkeymax + 1);
    }
    // An empty index, as in "path-door-", passes the digit loop and would otherwise count as key
    // 0.
    if (index[0] == 0)
        return;
    if (key > kq_baseed_pathkeymax) {
        char line[kq_str_size * 2];
        kq_str_copy(line, "Warning, path key index too large: ");
        kq_str_append(line, object);
        kq_winbox_printcolorconsol(line, kq_baseedasset_red);
        return;
    }
    // Looked up only after the index has passed, so a bad name creates no empty path.
    kq_tpath *path = kq_base_getnamedpath(base, name);
    if (path == nullptr) {
        path = kq_path_new();
        kq_path_setname(path, name);
        kq_base_insertpath(base, path);
    }
    // Fills up to the index, so the objects may come in any order. With 2 keys and index 5, keys 2
    // to 5 are appended and key 5 is then set; 2 to 4 keep what the insertion gave them until
    // their own objects arrive.
    while (kq_path_getnbkey(path) <= key)
        if (kq_path_insertkey(path, kq_path_getnbkey(path)) == nullptr)
            return;
    kq_path_setkey(path, key, x, y, z, 0, 0, 0);
}

// Objects sharing the second field gather in one pathfind, one node per distinct third field. Only
// position and radius are set here, no links between nodes.
void importnode(kq_tbase *base, kq_tobj3d *object, const char *name, const char *node, float x, float y, float z)
{
    kq_tpathfind *pathfind = kq_base_getnamedpathfind(base, name);
    if (pathfind == nullptr) {
        pathfind = kq_pathfind_new();
        kq_pathfind_setname(pathfind, name);
        kq_base_insertpathfind(base, pathfind);
    }
    int n = kq_pathfind_getnamednode(pathfind, node);
    if (n < 0) {
        n = kq_pathfind_insertnode(pathfind);
        kq_pathfind_setnodename(pathfind, n, node);
    }
    kq_pathfind_setnodepos(pathfind, n, x, y, z);
    kq_pathfind_setnoderadius(pathfind, n, kq_obj3d_getsphere(object));
}

void importdashform(kq_tbase *base, kq_tobj3d *object)
{
    const char *name = kq_obj3d_getname(object);
    char fields[3][kq_str_size];
    // Two fields are too few, as in "actor-guard"; a fourth and later ones are ignored.
    if (dashfields(name, fields) < 3)
        return;
    float x = 0, y = 0, z = 0;
    kq_obj3d_getpos(object, &x, &y, &z);
    // The first field is compared whole, so "path" does not also catch "pathfind".
    if (kq_str_cmpcase(fields[0], "actor") == 0)
        importactor(base, fields[1], fields[2], x, y, z);
    else if (kq_str_cmpcase(fields[0], "path") == 0)
        importpathkey(base, name, fields[1], fields[2], x, y, z);
    else if (kq_str_cmpcase(fields[0], "pathfind") == 0)
        importnode(base, object, fields[1], fields[2], x, y, z);
}

void importeventbox(kq_tbase *base, kq_tobj3d *object)
{
    // Skips the 9 characters of "eventbox_", matched by the caller.
    const char *name = kq_obj3d_getname(object) + 9;
    kq_teventbox *box = kq_base_getnamedeventbox(base, name);
    if (box == nullptr) {
        box = kq_eventbox_new();
        kq_eventbox_setname(box, name);
        kq_base_inserteventbox(base, box);
    }
    float x0 = 0, x1 = 0, y0 = 0, y1 = 0, z0 = 0, z1 = 0;
    kq_obj3d_calculatebox(object, &x0, &x1, &y0, &y1, &z0, &z1);
    // The box is stored as centre and half extents: x from 2 to 10 gives centre 6 and size 4.
    kq_eventbox_setfirstpos(box, (x0 + x1) * 0.5f, (y0 + y1) * 0.5f, (z0 + z1) * 0.5f);
    kq_eventbox_setsize(box, (x1 - x0) * 0.5f, (y1 - y0) * 0.5f, (z1 - z0) * 0.5f);
}

} // namespace

int kq_baseed_importassetfromscn3d(kq_tbase *base, kq_tscn3d *scene)
{
    if (base == nullptr)
        return 0;
    if (scene == nullptr) {
        char path[kq_winbox_pathsize] = {};
        kq_winbox_fileselect("Select scene to import", "scn", path, -1, -1);
        // A cancelled dialog leaves path empty, which ends the import just as an unreadable file
        // does.
        scene = path[0] != 0 ? kq_scn3d_load(path) : nullptr;
        if (scene == nullptr)
            return 0;
    }
    const int n = kq_scn3d_getnbobj3d(scene);
    for (int i = 0; i < n; i++) {
        kq_tobj3d *object = kq_scn3d_getindexedobj3d(scene, i);
        if (hasprefix(kq_obj3d_getname(object), "light_"))
            importlight(base, object);
    }
    for (int i = 0; i < n; i++)
        importdashform(base, kq_scn3d_getindexedobj3d(scene, i));
    for (int i = 0; i < n; i++) {
        kq_tobj3d *object = kq_scn3d_getindexedobj3d(scene, i);
        if (hasprefix(kq_obj3d_getname(object), "eventbox_"))
            importeventbox(base, object);
    }
    kq_scn3d_free(scene);
    return 0;
}
