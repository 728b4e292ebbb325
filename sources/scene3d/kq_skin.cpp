// Skins: the record, its levels of detail, welds and posing.
#include "kq_skin.h"

#include "kq_array.h"
#include "kq_mem.h"
#include "kq_str.h"

namespace {

// Keeps a skin as up to three scenes, one per level of detail, with a list of welds for each
// level. kq_skin_setscn3d splits a scene by name prefix, passes the parts to the world through
// worldlend, then measures welds and strips the prefixes. kq_skin_process places and transforms
// one level, closes its seams with kq_skin_applyweld and draws it if the mode asks for it. Objects
// may point at rotation keys owned by level 0 or by another skin, so borrowed pointers have to be
// cleared before a scene is deleted. The worldlend table is shared by all skins.
constexpr const char *source = "kq_skin";
constexpr int weldcellsize = static_cast<int>(sizeof(kq_tskinweld));
constexpr int animcellsize = static_cast<int>(sizeof(kq_tskinanim));
constexpr int linkcellsize = static_cast<int>(sizeof(kq_tskinvertexlink));

// The level digit sits at index 4 in all three tables. kq_skin_generatelod relies on this when it
// turns a level 0 name into a level 1 or 2 name by writing that one character.
const char *const lodprefix[kq_skin_nblod] = {"lvod0_", "lvod1_", "lvod2_"};
const char *const weldprefix[kq_skin_nblod] = {"weld0_", "weld1_", "weld2_"};
const char *const mrphprefix[kq_skin_nblod] = {"mrph0_", "mrph1_", "mrph2_"};

// ---- the world lend and its defaults ----

kq_tscn3d *noinsert(kq_tworld3d *, kq_tscn3d *scn3d)
{
    // Handing the scene straight back lets kq_skin_setscn3d store the result the same way with or
    // without a world behind it.
    return scn3d;
}

int nodelete(kq_tworld3d *, kq_tscn3d *scn3d)
{
    // With no world to own the scene, deleting it means freeing it here.
    return kq_scn3d_free(scn3d);
}

void noinstall(kq_tworld3d *, kq_tskin *, int) {}

void nocamera(kq_tworld3d *, float *x, float *y, float *z, kq_tmatrix *matrix)
{
    *x = *y = *z = 0.0f;
    kq_math_matrixsetidentity(matrix);
}

uint32_t noflags(kq_tbase *)
{
    return 0;
}

kq_tworld3d *noworld(kq_tbase *)
{
    return nullptr;
}

// No entry is null, so the code below calls through worldlend without testing. The initialisers
// follow the field order of kq_tskinworldlend; noinstall stands for both install and uninstall.
const kq_tskinworldlend noworldlend = {noinsert, nodelete, noinstall, noinstall, nocamera, noflags, noworld};
kq_tskinworldlend worldlend = noworldlend;

// The array functions take the address of the cell pointer because they may move the block and
// must store its new address.
template <typename T> void **asarray(T **cells)
{
    return reinterpret_cast<void **>(cells);
}

// Leaves the count at 0 and the pointer null on return, so the same pair can be filled again or
// freed a second time.
template <typename T> void freearray(int32_t *count, T **cells, int line)
{
    kq_array_freedebug(count, asarray(cells), source, line);
    // A block left under a count of 0 is still ours.
    if (*cells != nullptr) {
        kq_mem_deallocdebug(*cells, source, line);
        *cells = nullptr;
    }
    *count = 0;
}

bool validlevel(int level)
{
    return level >= 0 && level < kq_skin_nblod;
}

// The returned address points into the level's weld array and holds until a weld is inserted or
// deleted there. A bad skin, level or index gives null.
kq_tskinweld *getweld(kq_tskin *skin, int level, int weld)
{
    if (skin == nullptr || !validlevel(level) || weld < 0 || weld >= skin->nbweld[level] ||
        skin->weld[level] == nullptr)
        return nullptr;
    return &skin->weld[level][weld];
}

// A null weld is accepted, so the result of getweld can be passed in without a test between the
// two.
kq_tskinvertexlink *getlink(kq_tskinweld *w, int index)
{
    if (w == nullptr || w->vertexlink == nullptr || index < 0 || index >= kq_xarray_getnbcell(w->vertexlink))
        return nullptr;
    return static_cast<kq_tskinvertexlink *>(kq_xarray_getcell(w->vertexlink, index, 0));
}

// The link lists go first, because the weld cells hold the pointers to them and are gone after
// freearray.
void freewelds(kq_tskin *skin, int level)
{
    for (int i = 0; skin->weld[level] != nullptr && i < skin->nbweld[level]; i++)
        if (skin->weld[level][i].vertexlink != nullptr)
            kq_xarray_freedebug(skin->weld[level][i].vertexlink, source, __LINE__);
    freearray(&skin->nbweld[level], &skin->weld[level], __LINE__);
}

// One of the three prefixes of that level.
bool haslevelprefix(const char *name, int level)
{
    return kq_skin_isprefix(name, lodprefix[level]) != 0 || kq_skin_isprefix(name, weldprefix[level]) != 0 ||
           kq_skin_isprefix(name, mrphprefix[level]) != 0;
}

// The prefix must have been checked before the call, since the copy starts kq_skin_prefixsize
// characters into the name. The local buffer is needed because the source text lies inside the
// very name being replaced: "lvod0_arm" becomes "arm".
void stripprefix(kq_tobj3d *obj3d)
{
    char name[kq_obj3d_namesize];
    kq_str_copy(name, obj3d->name + kq_skin_prefixsize);
    kq_obj3d_setname(obj3d, name);
}

// A deep copy holding only the objects of the level; null when none is left.
kq_tscn3d *copylevel(kq_tscn3d *scn3d, int level)
{
    kq_tscn3d *copy = kq_scn3d_copy(scn3d);
    if (copy == nullptr)
        return nullptr;
    // The index moves on only past an object that stays. After a deletion the next object has
    // taken place i and still has to be tested.
    for (int i = 0; i < copy->nbobj3d;) {
        if (!haslevelprefix(copy->obj3d[i].name, level))
            kq_scn3d_deleteobj3d(copy, i);
        else
            i++;
    }
    if (copy->nbobj3d <= 0) {
        kq_scn3d_free(copy);
        return nullptr;
    }
    return copy;
}

// Outside prefix mode the loop does not run: names stay as they are and no weld is made.
void setuplevel(kq_tskin *skin, int level, bool prefixmode)
{
    kq_tscn3d *s = skin->scn3d[level];
    if (s == nullptr)
        return;
    for (int i = 0; prefixmode && i < s->nbobj3d; i++) {
        // The weld test has to come before stripprefix, which removes the text it reads. The
        // object found here becomes the destination of its welds.
        if (kq_skin_isprefix(s->obj3d[i].name, weldprefix[level]) != 0)
            kq_skin_makeweld(skin, level, i, 0);
        if (haslevelprefix(s->obj3d[i].name, level))
            stripprefix(&s->obj3d[i]);
    }
    kq_scn3d_freeanim(s);
}

// Keys a level-1 or level-2 object borrows from level 0 (install) or any
// level plays from another skin (cloneanim): dropped, not freed.
bool borrowedfromlevel0(kq_tskin *skin, const kq_tquatern *keys)
{
    // Keys are compared by address, not by content: equal keys in a separate block are the
    // object's own and must still be freed with it.
    kq_tscn3d *s = skin->scn3d[0];
    for (int i = 0; s != nullptr && s->obj3d != nullptr && i < s->nbobj3d; i++)
        if (s->obj3d[i].quatern == keys)
            return true;
    return false;
}

// With all set, the scene gives up its keys whoever owns them. Without it, only keys also found on
// level 0 are dropped, so that form must not be run on level 0 itself: its keys would match
// themselves and be lost unfreed.
void dropkeys(kq_tscn3d *s, bool all, kq_tskin *skin)
{
    bool changed = false;
    for (int i = 0; s != nullptr && s->obj3d != nullptr && i < s->nbobj3d; i++) {
        kq_tobj3d &o = s->obj3d[i];
        if (o.quatern != nullptr && (all || borrowedfromlevel0(skin, o.quatern))) {
            // The pointer is cleared and the block left alone, because its owner still uses it and
            // will free it.
            o.quatern = nullptr;
            o.nbquatern = 0;
            changed = true;
        }
    }
    if (changed)
        kq_scn3d_updatenbmaxanim(s);
}

// A clone lets go of its source's keys and of its place in its list.
void detachclone(kq_tskin *skin)
{
    // Does nothing on a skin that is not a clone, and clears the flag at the end, so a second call
    // is harmless.
    if ((skin->flags & kq_skin_flagclonedanim) == 0)
        return;
    for (int n = 0; n < kq_skin_nblod; n++)
        dropkeys(skin->scn3d[n], true, skin);
    kq_tskin *src = skin->clonesource;
    if (src != nullptr && src->clonetarget != nullptr) {
        // The walk runs backwards so that deleting a cell does not shift those still to be looked
        // at.
        for (int i = kq_xarray_getnbcell(src->clonetarget) - 1; i >= 0; i--)
            if (kq_xarray_getcellvoid(src->clonetarget, i, 0) == skin)
                kq_xarray_deletecelldebug(src->clonetarget, i, source, __LINE__);
        if (kq_xarray_getnbcell(src->clonetarget) == 0) {
            kq_xarray_freedebug(src->clonetarget, source, __LINE__);
            src->clonetarget = nullptr;
        }
    }
    skin->clonesource = nullptr;
    skin->flags &= ~kq_skin_flagclonedanim;
}

// Borrowed keys must have been dropped from the level before this runs, or deleting the scene
// would free keys that belong to someone else. The slot ends up empty: no scene, no welds.
void deletelevelscene(kq_tworld3d *world, kq_tskin *skin, int level)
{
    freewelds(skin, level);
    if (skin->scn3d[level] != nullptr)
        worldlend.deletescn3d(world, skin->scn3d[level]);
    skin->scn3d[level] = nullptr;
}

kq_tvector3 average(const kq_tvector3 &a, const kq_tvector3 &b)
{
    return {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f};
}

bool pointok(const kq_tobj3d &o, int k)
{
    return k >= 0 && k < o.nbpoint;
}

// One pass over every link of the level: averaging, or copying the source.
void weldpass(kq_tskin *skin, int level, bool projected, bool smooth)
{
    // When smoothing, both linked points take their average; otherwise the destination takes the
    // source as it is. Welds whose objects are out of range or have no transformed points are
    // passed over, and so are links with bad point numbers.
    kq_tscn3d *s = skin->scn3d[level];
    for (int w = 0; w < skin->nbweld[level]; w++) {
        const kq_tskinweld &weld = skin->weld[level][w];
        if (weld.vertexlink == nullptr || weld.srcobj3d < 0 || weld.srcobj3d >= s->nbobj3d || weld.dstobj3d < 0 ||
            weld.dstobj3d >= s->nbobj3d)
            continue;
        kq_tobj3d &a = s->obj3d[weld.srcobj3d];
        kq_tobj3d &b = s->obj3d[weld.dstobj3d];
        if (a.pointdst3d == nullptr || b.pointdst3d == nullptr)
            continue;
        // Screen points are welded only on request and when both objects have them.
        const bool project = projected && a.pointdst2d != nullptr && b.pointdst2d != nullptr;
        const bool normals = a.nbnormal > 0 && b.nbnormal > 0 && a.normaldst != nullptr && b.normaldst != nullptr;
        const int nb = kq_xarray_getnbcell(weld.vertexlink);
        const auto *links = static_cast<const kq_tskinvertexlink *>(kq_xarray_getptrcell(weld.vertexlink));
        for (int i = 0; i < nb; i++) {
            const int k = links[i].srcpoint;
            const int l = links[i].dstpoint;
            if (!pointok(a, k) || !pointok(b, l))
                continue;
            if (smooth)
                a.pointdst3d[k] = average(a.pointdst3d[k], b.pointdst3d[l]);
            b.pointdst3d[l] = a.pointdst3d[k];
            if (project) {
                if (smooth)
                    a.pointdst2d[k] = average(a.pointdst2d[k], b.pointdst2d[l]);
                b.pointdst2d[l] = a.pointdst2d[k];
            }
            // An object may have fewer normals than points, so the point numbers are checked again
            // against the normal counts.
            if (normals && k < a.nbnormal && l < b.nbnormal) {
                if (smooth)
                    a.normaldst[k] = average(a.normaldst[k], b.normaldst[l]);
                b.normaldst[l] = a.normaldst[k];
            }
        }
    }
}

// With a count of 5, 7 becomes 4 and -2 becomes 0. A count of 0 also gives 0, which is not a valid
// index, so the caller must handle the empty case itself.
int clampindex(int value, int count)
{
    if (value >= count)
        value = count - 1;
    return value < 0 ? 0 : value;
}

// A negative src matches a weld from any source, which asks whether dst is welded at all.
bool hasweld(kq_tskin *skin, int level, int src, int dst)
{
    for (int i = 0; i < skin->nbweld[level]; i++)
        if (skin->weld[level][i].dstobj3d == dst && (src < 0 || skin->weld[level][i].srcobj3d == src))
            return true;
    return false;
}

// The copy of a clone plays the same borrowed keys, not copies of them
// that its unclone would drop unfreed, and joins the source's list.
void borrowlikesource(kq_tskin *skin, kq_tskin *c)
{
    // Objects are paired by index, which works because the target scenes were just copied from
    // these. The copy's own keys are freed before the borrowed pointer replaces them, or that
    // block would be lost.
    for (int n = 0; n < kq_skin_nblod; n++) {
        kq_tscn3d *from = skin->scn3d[n];
        kq_tscn3d *to = c->scn3d[n];
        for (int i = 0; from != nullptr && to != nullptr && i < to->nbobj3d && i < from->nbobj3d; i++) {
            kq_obj3d_freequaternanim(&to->obj3d[i]);
            to->obj3d[i].nbquatern = from->obj3d[i].nbquatern;
            to->obj3d[i].quatern = from->obj3d[i].quatern;
        }
    }
    kq_tskin *src = skin->clonesource;
    if (src == nullptr)
        return;
    if (src->clonetarget == nullptr)
        src->clonetarget = kq_xarray_newarraydebug(static_cast<int>(sizeof(kq_tskin *)), source, __LINE__);
    if (src->clonetarget != nullptr && kq_xarray_insertcellenddebug(src->clonetarget, source, __LINE__) != nullptr) {
        // The new cell was added at the end, so the last index is the one to fill. The list lets
        // detachclone find and remove this skin later.
        kq_xarray_setcellvoid(src->clonetarget, kq_xarray_getnbcell(src->clonetarget) - 1, 0, c);
        c->clonesource = src;
    }
}

} // namespace

// ---- the lend ----

void kq_skin_setworldlend(const kq_tskinworldlend *lend)
{
    // Starting again from the defaults means a null entry selects the default and not what an
    // earlier lend had set. The entries are copied, so the caller's table need not outlive the
    // call; a null lend restores all defaults.
    worldlend = noworldlend;
    if (lend == nullptr)
        return;
    if (lend->insertscn3d != nullptr)
        worldlend.insertscn3d = lend->insertscn3d;
    if (lend->deletescn3d != nullptr)
        worldlend.deletescn3d = lend->deletescn3d;
    if (lend->installskin != nullptr)
        worldlend.installskin = lend->installskin;
    if (lend->uninstallskin != nullptr)
        worldlend.uninstallskin = lend->uninstallskin;
    if (lend->getcamera != nullptr)
        worldlend.getcamera = lend->getcamera;
    if (lend->getbaseflags != nullptr)
        worldlend.getbaseflags = lend->getbaseflags;
    if (lend->getbaseworld != nullptr)
        worldlend.getbaseworld = lend->getbaseworld;
}

const kq_tskinworldlend *kq_skin_getworldlend()
{
    return &worldlend;
}

// ---- record ----

kq_tskin *kq_skin_new()
{
    // The record comes cleared: no scenes, no welds, no clone flag, and a reference count of 0
    // that the first kq_skin_addref raises to 1.
    return static_cast<kq_tskin *>(kq_mem_clearallocdebug(sizeof(kq_tskin), source, __LINE__));
}

int kq_skin_addref(kq_tskin *skin)
{
    if (skin == nullptr)
        return 0;
    return ++skin->ref;
}

int kq_skin_getref(kq_tskin *skin)
{
    return skin != nullptr ? skin->ref : 0;
}

void *kq_skin_getparentclass(kq_tskin *skin)
{
    return skin != nullptr ? skin->parentvalue : nullptr;
}

void kq_skin_setparentclass(kq_tskin *skin, void *value, kq_tdeleteparentclass callback)
{
    if (skin == nullptr)
        return;
    skin->parentvalue = value;
    skin->parentcallback = callback;
}

// ---- levels ----

kq_tscn3d *kq_skin_getscn3d(kq_tskin *skin, int level)
{
    if (skin == nullptr || !validlevel(level))
        return nullptr;
    return skin->scn3d[level];
}

// Level 0 is not looked at once level 1 is present. This relies on the levels being packed from 0
// up, which kq_skin_setscn3d keeps by refusing a level 2 without a level 1, and kq_skin_freelod by
// moving higher levels down.
int kq_skin_getnblod(kq_tskin *skin)
{
    if (skin == nullptr)
        return 0;
    if (skin->scn3d[1] != nullptr)
        return skin->scn3d[2] != nullptr ? 3 : 2;
    return skin->scn3d[0] != nullptr ? 1 : 0;
}

// Compares exactly kq_skin_prefixsize characters, ignoring the case of ASCII letters, so
// "LVOD0_arm" matches "lvod0_".
int kq_skin_isprefix(const char *name, const char *prefix)
{
    if (name == nullptr || prefix == nullptr)
        return 0;
    for (int i = 0; i < kq_skin_prefixsize; i++) {
        int a = static_cast<unsigned char>(name[i]);
        int b = static_cast<unsigned char>(prefix[i]);
        if (a >= 'A' && a <= 'Z')
            a += 'a' - 'A';
        if (b >= 'A' && b <= 'Z')
            b += 'a' - 'A';
        // The test for 0 stops at the end of a short name, which then counts as no match, and
        // keeps the loop from reading past the terminator.
        if (a != b || a == 0)
            return 0;
    }
    return 1;
}

// Fills an empty skin; one that already has a level 0 is left untouched and the scene stays the
// caller's. Otherwise the scene is taken over, and in prefix mode it is freed after being copied,
// so the caller must fetch the levels with kq_skin_getscn3d and not reuse its pointer.
void kq_skin_setscn3d(kq_tworld3d *world, kq_tskin *skin, kq_tscn3d *scn3d)
{
    if (world == nullptr || skin == nullptr || scn3d == nullptr || skin->scn3d[0] != nullptr)
        return;
    bool prefixmode = false;
    // One object with a level 0 prefix is enough to switch to prefix mode, and objects without a
    // level prefix then end up in no level. Prefixes of level 1 or 2 alone do not switch it: such
    // a scene becomes level 0 whole, names included.
    for (int i = 0; i < scn3d->nbobj3d && !prefixmode; i++)
        prefixmode = haslevelprefix(scn3d->obj3d[i].name, 0);
    if (prefixmode) {
        kq_tscn3d *level[kq_skin_nblod];
        for (int n = 0; n < kq_skin_nblod; n++)
            level[n] = copylevel(scn3d, n);
        kq_scn3d_free(scn3d);
        // Level 2 stands only on a level 1.
        if (level[1] == nullptr && level[2] != nullptr) {
            kq_scn3d_free(level[2]);
            level[2] = nullptr;
        }
        for (int n = 0; n < kq_skin_nblod; n++) {
            if (level[n] == nullptr)
                continue;
            kq_scn3d_purgematerial3d(level[n]);
            // The skin keeps what the world returns, which need not be the pointer passed in. That
            // is why setuplevel runs afterwards and works on skin->scn3d.
            skin->scn3d[n] = worldlend.insertscn3d(world, level[n]);
        }
    } else {
        kq_scn3d_purgematerial3d(scn3d);
        skin->scn3d[0] = worldlend.insertscn3d(world, scn3d);
    }
    for (int n = 0; n < kq_skin_nblod; n++)
        setuplevel(skin, n, prefixmode);
}

// Reduced copies are merged back into the one scene under level 1 and 2 names, and
// kq_skin_setscn3d then splits it as if it had been authored with three levels. A scene that
// already names a level 1 or 2 object is passed on without reduction.
void kq_skin_generatelod(kq_tskin *skin, kq_tworld3d *world, kq_tscn3d *scn3d)
{
    if (scn3d == nullptr)
        return;
    if (skin == nullptr || world == nullptr) {
        kq_scn3d_free(scn3d);
        return;
    }
    for (int i = 0; i < scn3d->nbobj3d; i++) {
        const char *name = scn3d->obj3d[i].name;
        if (haslevelprefix(name, 1) || haslevelprefix(name, 2)) {
            kq_skin_setscn3d(world, skin, scn3d);
            return;
        }
        if (!haslevelprefix(name, 0)) {
            char renamed[kq_obj3d_namesize + kq_skin_prefixsize];
            kq_str_copy(renamed, lodprefix[0]);
            kq_str_append(renamed, name);
            kq_obj3d_setname(&scn3d->obj3d[i], renamed);
        }
    }
    kq_tscn3d *copy[2] = {kq_scn3d_copy(scn3d), kq_scn3d_copy(scn3d)};
    for (int c = 0; c < 2; c++) {
        kq_tscn3d *s = copy[c];
        if (s == nullptr)
            continue;
        for (int i = 0; i < s->nbobj3d; i++) {
            kq_tobj3d &o = s->obj3d[i];
            // "lvod0_" -> "lvod1_": the digit is the fifth character.
            if (haslevelprefix(o.name, 0))
                o.name[4] = static_cast<char>('1' + c);
        }
    }
    int f = 0;
    // Faces are counted before kq_scn3d_trianglify splits them, so the targets are shares of the
    // original count: 1000 faces give 500 for level 1 and 250 for level 2.
    for (int i = 0; copy[0] != nullptr && i < copy[0]->nbobj3d; i++)
        f += copy[0]->obj3d[i].nbface;
    const int target[2] = {f / 2, f / 4};
    const float tolerance[2] = {1.0f, 2.0f};
    for (int c = 0; c < 2; c++) {
        if (copy[c] == nullptr)
            continue;
        // The reduction runs between splitting into triangles and joining faces again, so it works
        // on triangles while the finished level gets larger faces back.
        kq_scn3d_trianglify(copy[c], -1);
        kq_scn3d_optimizeface(copy[c], target[c], tolerance[c]);
        kq_scn3d_ngonify(copy[c], -1, 1);
        kq_scn3d_mergescn3d(scn3d, copy[c]);
        kq_scn3d_free(copy[c]);
    }
    kq_skin_setscn3d(world, skin, scn3d);
}

// Afterwards the skin's scenes can be deleted without freeing a block twice. A clone gives up its
// keys on all levels and stops being a clone; any other skin keeps level 0, the owner, as it is
// and clears what levels 1 and 2 borrow from it.
void kq_skin_dropsharedkeys(kq_tskin *skin)
{
    if (skin == nullptr)
        return;
    if ((skin->flags & kq_skin_flagclonedanim) != 0) {
        detachclone(skin);
        return;
    }
    for (int n = 1; n < kq_skin_nblod; n++)
        dropkeys(skin->scn3d[n], false, skin);
}

void kq_skin_freelod(kq_tworld3d *world, kq_tskin *skin, int level)
{
    if (world == nullptr || skin == nullptr || skin->scn3d[0] == nullptr || !validlevel(level) ||
        skin->scn3d[level] == nullptr)
        return;
    // Level 0 with nothing above it is the whole skin, so the full release runs, which also frees
    // the anim array.
    if (level == 0 && skin->scn3d[1] == nullptr) {
        kq_skin_freescn3d(world, skin);
        return;
    }
    // Keys levels 1 and 2 borrow would otherwise be freed twice; a clone's
    // level lets go of its source's keys and the clone stays one.
    const bool clone = (skin->flags & kq_skin_flagclonedanim) != 0;
    if (clone)
        dropkeys(skin->scn3d[level], true, skin);
    else
        kq_skin_dropsharedkeys(skin);
    // When level 0 goes and level 1 takes its place, the keys must move to level 1 or they would
    // be freed with the old scene. A clone is left out because it owns none.
    if (level == 0 && !clone) {
        kq_tscn3d *s0 = skin->scn3d[0];
        kq_tscn3d *s1 = skin->scn3d[1];
        for (int i = 0; i < s0->nbobj3d; i++) {
            kq_tobj3d &o = s0->obj3d[i];
            for (int j = 0; j < s1->nbobj3d; j++) {
                kq_tobj3d &t = s1->obj3d[j];
                // Objects are matched by name, which works across levels because setuplevel has
                // stripped the level prefixes.
                if (kq_str_cmpcase(o.name, t.name) != 0)
                    continue;
                // Borrowed keys were dropped above, so anything still here is the object's own and
                // is freed before being overwritten. The comparison keeps the block about to be
                // handed over from being freed.
                if (t.quatern != o.quatern)
                    kq_obj3d_freequaternanim(&t);
                t.nbquatern = o.nbquatern;
                t.quatern = o.quatern;
                // Clearing the old owner keeps deletelevelscene from freeing keys that level 1 now
                // holds. The break then leaves them with the first object of that name, so they
                // have one owner.
                o.nbquatern = 0;
                o.quatern = nullptr;
                break;
            }
        }
        kq_scn3d_updatenbmaxanim(s0);
        kq_scn3d_updatenbmaxanim(s1);
    }
    deletelevelscene(world, skin, level);
    // Closes the gap so that the levels stay packed. Freeing level 0 of three moves 1 to 0 and 2
    // to 1; freeing level 2 moves nothing.
    for (int n = level; n + 1 < kq_skin_nblod; n++) {
        skin->scn3d[n] = skin->scn3d[n + 1];
        skin->nbweld[n] = skin->nbweld[n + 1];
        skin->weld[n] = skin->weld[n + 1];
    }
    // After a move the last slot holds the same pointers as the one below it, and would lead to a
    // second free if it were not cleared.
    skin->scn3d[kq_skin_nblod - 1] = nullptr;
    skin->nbweld[kq_skin_nblod - 1] = 0;
    skin->weld[kq_skin_nblod - 1] = nullptr;
}

// Empties the skin but keeps the record, so kq_skin_setscn3d can fill it again.
void kq_skin_freescn3d(kq_tworld3d *world, kq_tskin *skin)
{
    if (world == nullptr || skin == nullptr || skin->scn3d[0] == nullptr)
        return;
    // Has to come before the scenes are deleted, while level 0 is still there to compare keys
    // with.
    kq_skin_dropsharedkeys(skin);
    freearray(&skin->nbanim, &skin->anim, __LINE__);
    for (int n = 0; n < kq_skin_nblod; n++)
        deletelevelscene(world, skin, n);
}

// ---- welds ----

int kq_skin_getnbweld(kq_tskin *skin, int level)
{
    if (skin == nullptr || !validlevel(level))
        return 0;
    return skin->nbweld[level];
}

// An invalid weld gives 0, which is also a valid object number, so callers must bound the index
// with kq_skin_getnbweld. The other weld getters below answer the same way.
int kq_skin_weldgetsrcobj3d(kq_tskin *skin, int level, int weld)
{
    const kq_tskinweld *w = getweld(skin, level, weld);
    return w != nullptr ? w->srcobj3d : 0;
}

int kq_skin_weldgetdstobj3d(kq_tskin *skin, int level, int weld)
{
    const kq_tskinweld *w = getweld(skin, level, weld);
    return w != nullptr ? w->dstobj3d : 0;
}

int kq_skin_weldgetnbvertexlink(kq_tskin *skin, int level, int weld)
{
    const kq_tskinweld *w = getweld(skin, level, weld);
    return w != nullptr && w->vertexlink != nullptr ? kq_xarray_getnbcell(w->vertexlink) : 0;
}

int kq_skin_weldgetsrcvertexlink(kq_tskin *skin, int level, int weld, int index)
{
    const kq_tskinvertexlink *l = getlink(getweld(skin, level, weld), index);
    return l != nullptr ? l->srcpoint : 0;
}

int kq_skin_weldgetdstvertexlink(kq_tskin *skin, int level, int weld, int index)
{
    const kq_tskinvertexlink *l = getlink(getweld(skin, level, weld), index);
    return l != nullptr ? l->dstpoint : 0;
}

// Makes numobj the destination and links its points to near points of the other objects, with one
// weld for each object that has any. If numobj is already a destination nothing happens, so
// kq_skin_deleteweld has to run first to measure again.
void kq_skin_makeweld(kq_tskin *skin, int level, int numobj, [[maybe_unused]] int depth)
{
    if (skin == nullptr || !validlevel(level) || skin->scn3d[level] == nullptr)
        return;
    kq_tscn3d *s = skin->scn3d[level];
    if (numobj < 0 || numobj >= s->nbobj3d || hasweld(skin, level, -1, numobj))
        return;
    // Count 0, a camera at the origin and identity matrices put all objects in one common pose, so
    // that distances between their points mean something. The scene's earlier placement is
    // overwritten; kq_skin_process sets it anew when it transforms.
    s->count = 0;
    s->camerax = s->cameray = s->cameraz = 0.0f;
    kq_math_matrixsetidentity(&s->matrix1);
    kq_math_matrixsetidentity(&s->matrix2);
    kq_scn3d_transform3d(s);
    const float d = kq_obj3d_getweldingsize();
    // Squared distances are compared, which avoids a square root. The reach is the diagonal of a
    // cube with side d: for d = 2 the limit is 12, so points up to about 3.46 apart are linked.
    const float limit = 3.0f * d * d;
    for (int j = 0; j < s->nbobj3d; j++) {
        if (j == numobj || hasweld(skin, level, j, numobj))
            continue;
        // The cell is made at the first close pair, so an object with no near point gets no weld.
        // The pointer stays good while this object is handled because no other weld is inserted
        // until the next one, where it starts at null again.
        kq_tskinweld *cell = nullptr;
        for (int k = 0; k < s->obj3d[j].nbpoint; k++) {
            for (int l = 0; l < s->obj3d[numobj].nbpoint; l++) {
                // Cells move as the arrays grow: address them afresh.
                const kq_tobj3d &a = s->obj3d[j];
                const kq_tobj3d &b = s->obj3d[numobj];
                if (a.pointdst3d == nullptr || b.pointdst3d == nullptr)
                    continue;
                const float dx = a.pointdst3d[k].x - b.pointdst3d[l].x;
                const float dy = a.pointdst3d[k].y - b.pointdst3d[l].y;
                const float dz = a.pointdst3d[k].z - b.pointdst3d[l].z;
                if (dx * dx + dy * dy + dz * dz > limit)
                    continue;
                if (cell == nullptr) {
                    cell = static_cast<kq_tskinweld *>(kq_array_insertcellfirstdebug(
                        &skin->nbweld[level], asarray(&skin->weld[level]), weldcellsize, source, __LINE__));
                    if (cell == nullptr)
                        return;
                    cell->srcobj3d = j;
                    cell->dstobj3d = numobj;
                    cell->vertexlink = nullptr;
                }
                if (cell->vertexlink == nullptr)
                    cell->vertexlink = kq_xarray_newarraydebug(linkcellsize, source, __LINE__);
                auto *link =
                    static_cast<kq_tskinvertexlink *>(kq_xarray_insertcellenddebug(cell->vertexlink, source, __LINE__));
                if (link == nullptr)
                    return;
                link->srcpoint = k;
                link->dstpoint = l;
            }
        }
    }
}

// Removes the welds that end on numobj; those where it is the source stay.
void kq_skin_deleteweld(kq_tskin *skin, int level, int numobj)
{
    if (skin == nullptr || !validlevel(level) || skin->scn3d[level] == nullptr || numobj < 0 ||
        numobj >= skin->scn3d[level]->nbobj3d)
        return;
    for (int i = 0; i < skin->nbweld[level];) {
        kq_tskinweld &w = skin->weld[level][i];
        if (w.dstobj3d != numobj) {
            i++;
            continue;
        }
        // The list must be freed before the cell that points to it is deleted. The index then
        // stays put, because the next weld moves into this place.
        if (w.vertexlink != nullptr)
            kq_xarray_freedebug(w.vertexlink, source, __LINE__);
        w.vertexlink = nullptr;
        kq_array_deletecelldebug(&skin->nbweld[level], asarray(&skin->weld[level]), weldcellsize, i, source,
                                 __LINE__);
    }
    if (skin->nbweld[level] == 0)
        freearray(&skin->nbweld[level], &skin->weld[level], __LINE__);
}

// Works on points already transformed, so it must follow a transform or blend of the same scene
// and be repeated after the next one.
void kq_skin_applyweld(kq_tskin *skin, int level, int projected)
{
    if (skin == nullptr || !validlevel(level) || skin->scn3d[level] == nullptr || skin->nbweld[level] <= 0 ||
        skin->weld[level] == nullptr)
        return;
    // Averages drift when points share a source. With source 0 and destinations 4 and 8, the first
    // pass leaves 5, 2 and 5; the second leaves 4.25, 3.5 and 4.25. The last pass only copies, so
    // all three end at 4.25 and the seam is closed.
    weldpass(skin, level, projected != 0, true);
    weldpass(skin, level, projected != 0, true);
    weldpass(skin, level, projected != 0, false);
}

// ---- lifecycle ----

void kq_skin_check(kq_tskin *skin)
{
    if (skin == nullptr || skin->scn3d[0] == nullptr)
        return;
    for (int n = 0; n < kq_skin_nblod; n++) {
        kq_tscn3d *s = skin->scn3d[n];
        if (s == nullptr)
            continue;
        kq_scn3d_check(s);
        // Bad indices are moved into range, not removed, so the number of welds and links stays
        // the same.
        for (int i = 0; skin->weld[n] != nullptr && i < skin->nbweld[n]; i++) {
            kq_tskinweld &w = skin->weld[n][i];
            w.srcobj3d = clampindex(w.srcobj3d, s->nbobj3d);
            w.dstobj3d = clampindex(w.dstobj3d, s->nbobj3d);
            // In an empty scene the clamped object number is 0 but there is no object 0 to read,
            // so the links are left alone.
            if (w.vertexlink == nullptr || s->nbobj3d <= 0)
                continue;
            const int nbsrc = s->obj3d[w.srcobj3d].nbpoint;
            const int nbdst = s->obj3d[w.dstobj3d].nbpoint;
            const int nb = kq_xarray_getnbcell(w.vertexlink);
            auto *links = static_cast<kq_tskinvertexlink *>(kq_xarray_getptrcell(w.vertexlink));
            for (int k = 0; k < nb; k++) {
                links[k].srcpoint = clampindex(links[k].srcpoint, nbsrc);
                links[k].dstpoint = clampindex(links[k].dstpoint, nbdst);
            }
        }
    }
}

// The reference count, parent value, parent callback and list of clones are not carried over; the
// copy starts with none of them.
kq_tskin *kq_skin_copy(kq_tskin *skin)
{
    if (skin == nullptr)
        return nullptr;
    kq_tskin *c = kq_skin_new();
    if (c == nullptr)
        return nullptr;
    c->flags = skin->flags;
    for (int n = 0; n < kq_skin_nblod; n++) {
        if (skin->scn3d[n] != nullptr)
            c->scn3d[n] = kq_scn3d_copy(skin->scn3d[n]);
        if (skin->weld[n] != nullptr && skin->nbweld[n] > 0) {
            kq_array_copydebug(&c->nbweld[n], asarray(&c->weld[n]), weldcellsize, skin->nbweld[n], skin->weld[n],
                               source, __LINE__);
            // The copied cells still point at the source's link lists. Each is replaced by a copy
            // of its own, or both skins would free the same list.
            for (int i = 0; c->weld[n] != nullptr && i < c->nbweld[n]; i++)
                if (skin->weld[n][i].vertexlink != nullptr)
                    c->weld[n][i].vertexlink = kq_xarray_copydebug(skin->weld[n][i].vertexlink, source, __LINE__);
        }
    }
    if (skin->anim != nullptr && skin->nbanim > 0)
        kq_array_copydebug(&c->nbanim, asarray(&c->anim), animcellsize, skin->nbanim, skin->anim, source,
                           __LINE__);
    // Has to follow the scene copies, whose objects it gives the borrowed keys.
    if ((skin->flags & kq_skin_flagclonedanim) != 0)
        borrowlikesource(skin, c);
    return c;
}

// ---- posing ----

void kq_skin_process(kq_tskin *skin, kq_tbase *base, int level, float posx, float posy, float posz, int angx,
                     int angy, int angz, kq_tmatrix *matrix, int posanim, int blendanim, float blendfactor,
                     int mode)
{
    if (skin == nullptr || base == nullptr || !validlevel(level) || skin->scn3d[level] == nullptr)
        return;
    kq_tscn3d *s = skin->scn3d[level];
    kq_tworld3d *world = worldlend.getbaseworld(base);
    const int m = (worldlend.getbaseflags(base) & 0x100) != 0 ? 3 : 4;
    // Draws the points left by an earlier call; position, angles and animation arguments are
    // ignored.
    if (mode == kq_skinprocessmode_displaytransform) {
        kq_scn3d_displaytransform(s);
        return;
    }
    if (mode < 0 || mode > kq_skinprocessmode_displaytransform)
        return;

    // The mask wraps the angle into 0 to 8191, so negative and large angles stay inside the
    // tables: 8192 reads entry 0 and -1 reads entry 8191.
    const float ca = kq_math_fcos[angx & 0x1fff], sa = kq_math_fsin[angx & 0x1fff];
    const float cb = kq_math_fcos[angy & 0x1fff], sb = kq_math_fsin[angy & 0x1fff];
    const float cc = kq_math_fcos[angz & 0x1fff], sc = kq_math_fsin[angz & 0x1fff];
    // The three rotations are multiplied out into one matrix. All angles 0 give the identity; angx
    // alone gives {1, 0, 0, 0, ca, sa, 0, -sa, ca}, which leaves the x axis in place.
    const kq_tmatrix r = {{cc * cb, ca * sc * cb + sa * sb, sa * sc * cb - ca * sb, -sc, ca * cc, sa * cc, cc * sb,
                           ca * sc * sb - sa * cb, sa * sc * sb + ca * cb}};
    if (matrix != nullptr)
        kq_math_matrixmul(matrix, &r, &s->matrix2);
    else
        s->matrix2 = r;
    // The placement applies only through the scene matrix.
    s->flags |= kq_scn3d_flagmatrixmul;
    if (mode == kq_skinprocessmode_transform3d) {
        // This equals the branch below with a world camera at the origin and no view rotation, so
        // the points come out in world space, independent of the camera.
        s->camerax = -posx;
        s->cameray = -posy;
        s->cameraz = -posz;
        kq_math_matrixsetidentity(&s->matrix1);
    } else {
        float cx = 0.0f, cy = 0.0f, cz = 0.0f;
        worldlend.getcamera(world, &cx, &cy, &cz, &s->matrix1);
        // The position is folded into the camera: with the camera at x 50 and the skin at x 10,
        // the scene sees a camera at 40.
        s->camerax = cx - posx;
        s->cameray = cy - posy;
        s->cameraz = cz - posz;
    }
    const bool hasweld = skin->nbweld[level] > 0;
    // At a factor of 1 or more blendanim has no effect and one transform is enough.
    if (blendfactor >= 1.0f) {
        s->count = static_cast<uint32_t>(posanim);
        if (mode == kq_skinprocessmode_transform3d) {
            kq_scn3d_transform3d(s);
        } else {
            // With no welds and no outer matrix nothing has to be done between transforming and
            // drawing, so the scene does both in one call. The other modes need the transformed
            // points to remain and take the longer path.
            if (mode == kq_skinprocessmode_display && !hasweld && matrix == nullptr) {
                kq_scn3d_display(s);
                return;
            }
            kq_scn3d_transform2d(s);
        }
    } else {
        // The blendanim pose is transformed first, then count is switched to posanim before the
        // blend. The order matters because both steps read the scene's count.
        s->count = static_cast<uint32_t>(blendanim);
        if (mode == kq_skinprocessmode_transform3d) {
            kq_scn3d_transform3d(s);
            s->count = static_cast<uint32_t>(posanim);
            kq_scn3d_blend3d(s, blendanim, blendfactor, m);
        } else {
            kq_scn3d_transform2d(s);
            s->count = static_cast<uint32_t>(posanim);
            kq_scn3d_blend2d(s, blendanim, blendfactor, m);
        }
    }
    // Welding comes after the transform and blend, which write the points, and before drawing,
    // which uses them. Screen points are left out in the 3D mode, which does not compute them.
    kq_skin_applyweld(skin, level, mode != kq_skinprocessmode_transform3d ? 1 : 0);
    // The remaining modes stop with the points ready, so a later call with the displaytransform
    // mode can draw them.
    if (mode == kq_skinprocessmode_display || mode == kq_skinprocessmode_displaydynamic)
        kq_scn3d_displaytransform(s);
}
