// The path tools on the property dialog frame: the "Path key property" and
// "Path property" dialogs, the key and path inserts, the import of a
// scene's camera animation and the path editor that lays keys in flight.
#include <string>

#include "kq_base.h"
#include "kq_baseed.h"
#include "kq_baseed_local.h"
#include "kq_baseedbasic.h"
#include "kq_math.h"
#include "kq_path.h"
#include "kq_scn3d.h"
#include "kq_str.h"
#include "kq_winboxdialog.h"
#include "kq_winboxselect.h"

namespace {

// Character codes that editorframe compares with the key it is handed each frame.
constexpr int kq_baseed_space = 32;
constexpr int kq_baseed_enter = 13;
constexpr uint32_t kq_baseed_newpathspeed = 256;

// One inside each end of a 32-bit int; both dialogs' integer fields take their limits from the
// table rows.
constexpr int posmin = -2147483647, posmax = 2147483646;
constexpr int m = kq_baseed_slotmask;

// An unchecked cast: it holds only for dialogs whose object is a kq_tpath, as editkey and editpath
// set it up.
kq_tpath *pathof(const kq_tbaseeddialog &d)
{
    return static_cast<kq_tpath *>(d.object);
}

// The path pointer is the identity and the index is looked up anew from it. A negative index means
// the level does not hold the path, and editkey then opens no dialog.
bool find(kq_tbaseeddialog &d)
{
    d.index = kq_base_getpathindex(d.base, pathof(d));
    return d.index >= 0;
}

// The result goes straight to kq_base_getindexedpath, and each caller tests that pointer for null
// rather than checking the index here.
int pickpath(kq_tbase *base, int index)
{
    return kq_baseed_pick(index, "Select path", kq_base_getnbpath(base), kq_baseed_pathname, base);
}

// The key's position and angles.
struct kq_tbaseedkey {
    kq_tbaseedpoint p;
    int a[3];
};
kq_tbaseedkey getkey(kq_tpath *path, int key)
{
    // Zeroed first, so whatever kq_path_getkey leaves unwritten reads as 0 instead of an
    // indeterminate value.
    kq_tbaseedkey k{};
    kq_path_getkey(path, key, &k.p.x, &k.p.y, &k.p.z, &k.a[0], &k.a[1], &k.a[2]);
    return k;
}
void setkey(kq_tpath *path, int key, const kq_tbaseedpoint &p, int ax, int ay, int az)
{
    kq_path_setkey(path, key, p.x, p.y, p.z, ax, ay, az);
}

// ---- "Path key property" ----

// The copies: position, angles, the key's index; the index shown is text 0.
enum { kpos = 0, kang = 3, kkey = 6 };

// In the integer rows the last number is the slot of d.value that the field edits: "Angy" has kang
// + 1 = 4, the slot readkey fills and writecopies reads. The three check boxes share slot m and
// differ by their bits 1, 2 and 4. Slot kkey has no row, so the user cannot change which key is
// edited.
const kq_tbaseedcontrol kq_baseed_keycontrols[] = {
    {"Index", nullptr, kq_baseed_controltext, 2, 2, 48, 0, 0, 0},
    {"Posx", nullptr, kq_baseed_controlint, 2, 19, 10, posmin, posmax, kpos},
    {"Posy", nullptr, kq_baseed_controlint, 2, 31, 10, posmin, posmax, kpos + 1},
    {"Posz", nullptr, kq_baseed_controlint, 2, 43, 10, posmin, posmax, kpos + 2},
    {"Angx", nullptr, kq_baseed_controlint, 108, 19, 5, 0, 8191, kang},
    {"Angy", nullptr, kq_baseed_controlint, 108, 31, 5, 0, 8191, kang + 1},
    {"Angz", nullptr, kq_baseed_controlint, 108, 43, 5, 0, 8191, kang + 2},
    {"Move x", nullptr, kq_baseed_controlcheck, 195, 19, 0, 1, 0, m},
    {"Move y", nullptr, kq_baseed_controlcheck, 195, 31, 0, 2, 0, m},
    {"Move z", nullptr, kq_baseed_controlcheck, 195, 43, 0, 4, 0, m},
    {"Move", nullptr, kq_baseed_controlbutton, 2, 55, 0, 0, 0, 0},
    {"Goto camera", nullptr, kq_baseed_controlbutton, 56, 55, 0, 0, 0, 0},
    {"Locate", nullptr, kq_baseed_controlbutton, 205, 55, 0, 0, 0, 0},
    {"Rotate", nullptr, kq_baseed_controlbutton, 25, 55, 0, 0, 0, 0},
    {"Line", nullptr, kq_baseed_controlline, 2, 14, 233, 0, 0, 0},
    {"Find floor", nullptr, kq_baseed_controlbutton, 107, 55, 0, 0, 0, 0},
    {"Cursor cast", nullptr, kq_baseed_controlbutton, 154, 55, 0, 0, 0, 0},
};

// Unlike readpath this ignores the opening flag and reloads the copies from the key on each call.
// The casts cut towards zero, so 12.7 shows as 12 and -12.7 as -12.
void readkey(kq_tbaseeddialog &d, bool)
{
    int *v = d.value;
    const kq_tbaseedkey k = getkey(pathof(d), v[kkey]);
    v[kpos] = static_cast<int>(k.p.x);
    v[kpos + 1] = static_cast<int>(k.p.y);
    v[kpos + 2] = static_cast<int>(k.p.z);
    for (int a = 0; a < 3; a++)
        v[kang + a] = k.a[a];
    kq_str_copysize(d.text[0], std::to_string(v[kkey]).c_str(), kq_str_size);
}

// The key from the six int copies.
void writecopies(kq_tbaseeddialog &d)
{
    const int *v = d.value;
    // A float holds whole numbers exactly only up to 16777216, so a typed 16777217 reaches the key
    // as 16777216.
    const kq_tbaseedpoint p{static_cast<float>(v[kpos]), static_cast<float>(v[kpos + 1]),
                            static_cast<float>(v[kpos + 2])};
    setkey(pathof(d), v[kkey], p, v[kang], v[kang + 1], v[kang + 2]);
}

// One function serves all six number fields: it need not know which one changed, because the whole
// key is written from the copies before the redraw.
void setcopies(kq_tbaseeddialog &d)
{
    writecopies(d);
    kq_baseed_dialogredraw(d);
}

// "Locate" and "Find floor" start from the position the dialog shows.
kq_tbaseedpoint keypos(kq_tbaseeddialog &d)
{
    const int *v = d.value + kpos;
    return {static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2])};
}

// The angles the key holds stay.
void setkeypos(kq_tbaseeddialog &d, const kq_tbaseedpoint &p)
{
    // Only the key in the path changes here; the copies in d.value keep their old numbers until
    // readkey runs again.
    const kq_tbaseedkey k = getkey(pathof(d), d.value[kkey]);
    setkey(pathof(d), d.value[kkey], p, k.a[0], k.a[1], k.a[2]);
}

void keygotocamera(kq_tbaseeddialog &d)
{
    // Has to come first: the position and angles used below are the editor's camera fields, which
    // this call brings up to date from the level's camera.
    kq_baseed_readcamera(d.base, true);
    const float *c = ptr_tbaseed.camerapos;
    const int32_t *a = ptr_tbaseed.cameraang;
    setkey(pathof(d), d.value[kkey], {c[0], c[1], c[2]}, a[0], a[1], a[2]);
    kq_baseed_dialogredraw(d);
}

// The dragged copy grows and the key takes all six at once.
template <int from> void dragcopy(void *user, int axis, int delta)
{
    // The template argument picks the group of three slots. With dragcopy<kang>, axis 1 and delta
    // 5, the 5 is added to d.value[4], the copy behind "Angy".
    kq_tbaseeddialog &d = *static_cast<kq_tbaseeddialog *>(user);
    d.value[from + axis] += delta;
    writecopies(d);
}

void keymove(kq_tbaseeddialog &d)
{
    kq_baseed_dialoglive(d, dragcopy<kpos>, false);
}

void keyrotate(kq_tbaseeddialog &d)
{
    kq_baseed_dialoglive(d, dragcopy<kang>, false);
}

// The label is all that ties an entry to its control, so it must match the text in
// kq_baseed_keycontrols exactly.
const kq_tbaseedaction kq_baseed_keyactions[] = {
    {"Posx", setcopies},
    {"Posy", setcopies},
    {"Posz", setcopies},
    {"Angx", setcopies},
    {"Angy", setcopies},
    {"Angz", setcopies},
    {"Move", keymove},
    {"Goto camera", keygotocamera},
    {"Locate", kq_baseed_dialoglocate},
    {"Rotate", keyrotate},
    {"Find floor", kq_baseed_dialogfindfloor},
    {"Cursor cast", kq_baseed_dialogcursorcast},
};

} // namespace

// Filled by position, so the values must follow the field order of kq_tbaseeddialogkind. The table
// lengths are computed, so rows can be added without touching this.
constexpr kq_tbaseeddialogkind kq_baseed_keykind{
    "Path key property",
    235,
    67,
    kq_baseed_keycontrols,
    sizeof kq_baseed_keycontrols / sizeof kq_baseed_keycontrols[0],
    kq_baseed_keyactions,
    sizeof kq_baseed_keyactions / sizeof kq_baseed_keyactions[0],
    true,
    false,
    find,
    readkey,
    nullptr,
    keypos,
    setkeypos,
    kpos,
    true,
    true,
};

namespace {

void editkey(kq_tbase *base, kq_tpath *path, int key)
{
    kq_tbaseeddialog d;
    d.kind = &kq_baseed_keykind;
    d.base = base;
    d.object = path;
    // readkey, writecopies and setkeypos all find their key through this slot, so it must be
    // filled before the dialog runs.
    d.value[kkey] = key;
    if (find(d))
        kq_baseed_dialogrun(d);
}

// "Key 0" to "Key n-1" into the choice list.
void addkeys(kq_tpath *path)
{
    // Each label carries the key's own index as its value, which lets the callers use the answer
    // of kq_winbox_select directly as a key index.
    for (int k = 0; k < kq_path_getnbkey(path); k++)
        kq_winbox_addselect(k, ("Key " + std::to_string(k)).c_str(), 0);
}

// ---- "Path property" ----

enum { pspeed = 0 };

const kq_tbaseedcontrol kq_baseed_pathcontrols[] = {
    {"Name", nullptr, kq_baseed_controltext, 2, 2, 40, 0, 0, 0},
    {"Move x", nullptr, kq_baseed_controlcheck, 2, 27, 0, 1, 0, m},
    {"Move y", nullptr, kq_baseed_controlcheck, 61, 27, 0, 2, 0, m},
    {"Move z", nullptr, kq_baseed_controlcheck, 114, 27, 0, 4, 0, m},
    {"Move", nullptr, kq_baseed_controlbutton, 2, 37, 0, 0, 0, 0},
    {"Animation speed", nullptr, kq_baseed_controlint, 2, 14, 5, 0, 65535, pspeed},
    {"Goto camera", nullptr, kq_baseed_controlbutton, 24, 37, 0, 0, 0, 0},
    {"Locate", nullptr, kq_baseed_controlbutton, 173, 37, 0, 0, 0, 0},
    {"Find floor", nullptr, kq_baseed_controlbutton, 75, 37, 0, 0, 0, 0},
    {"Cursor cast", nullptr, kq_baseed_controlbutton, 122, 37, 0, 0, 0, 0},
    {"Collision ID", nullptr, kq_baseed_controlbutton, 148, 14, 0, 0, 0, 0},
};

// Read once, when the window opens.
void readpath(kq_tbaseeddialog &d, bool opening)
{
    // Later calls leave the copies alone, so they keep what the user entered; setpathname and
    // setspeed carry those entries to the path.
    if (!opening)
        return;
    kq_str_copysize(d.text[0], kq_path_getname(pathof(d)), kq_str_size);
    d.value[pspeed] = static_cast<int>(kq_path_getanimationspeed(pathof(d)));
}

// The path stands where its first key stands (the origin without keys);
// placing it translates every key.
kq_tbaseedpoint pathpos(kq_tbaseeddialog &d)
{
    return getkey(pathof(d), 0).p;
}

void setpathpos(kq_tbaseeddialog &d, const kq_tbaseedpoint &p)
{
    // The move is the difference to the first key. With that key at (100, 0, 50) and p at (130, 0,
    // 40) the path moves by (30, 0, -10), so a key at (200, 0, 0) ends at (230, 0, -10).
    const kq_tbaseedpoint o = pathpos(d);
    kq_path_move(pathof(d), p.x - o.x, p.y - o.y, p.z - o.z);
}

void setpathname(kq_tbaseeddialog &d)
{
    kq_path_setname(pathof(d), d.text[0]);
    kq_baseed_dialogredraw(d);
}

void setspeed(kq_tbaseeddialog &d)
{
    // The control's range of 0 to 65535 keeps the value non-negative, so the cast to unsigned
    // changes nothing.
    kq_path_setanimationspeed(pathof(d), static_cast<uint32_t>(d.value[pspeed]));
    kq_baseed_dialogredraw(d);
}

// To the editor camera as it is: the level's is not read.
void pathgotocamera(kq_tbaseeddialog &d)
{
    const float *c = ptr_tbaseed.camerapos;
    setpathpos(d, {c[0], c[1], c[2]});
    kq_baseed_dialogredraw(d);
}

void pathfindfloor(kq_tbaseeddialog &d)
{
    // Hands over the whole path, where the key dialog's "Find floor" deals with a single position.
    kq_path_recaletofloor(pathof(d), kq_base_getworld3d(d.base), 1.0f, 0);
    kq_baseed_dialogredraw(d);
}

void collisionid(kq_tbaseeddialog &d)
{
    // The window gets the address of the path's own field, so no copy in d.value has to be kept in
    // step.
    kq_winbox_idmodify("Collision ID", &pathof(d)->collisionid, -1, -1);
}

const kq_tbaseedaction kq_baseed_pathactions[] = {
    {"Name", setpathname},
    {"Move", kq_baseed_dialogmove},
    {"Animation speed", setspeed},
    {"Goto camera", pathgotocamera},
    {"Locate", kq_baseed_dialoglocate},
    {"Find floor", pathfindfloor},
    {"Cursor cast", kq_baseed_dialogcursorcast},
    {"Collision ID", collisionid},
};

} // namespace

// With pathpos and setpathpos as its position functions, the shared handlers shift the path as a
// whole instead of one key.
constexpr kq_tbaseeddialogkind kq_baseed_pathkind{
    "Path property",
    204,
    49,
    kq_baseed_pathcontrols,
    sizeof kq_baseed_pathcontrols / sizeof kq_baseed_pathcontrols[0],
    kq_baseed_pathactions,
    sizeof kq_baseed_pathactions / sizeof kq_baseed_pathactions[0],
    true,
    false,
    find,
    readpath,
    nullptr,
    pathpos,
    setpathpos,
    0,
    false,
    true,
};

namespace {

void editpath(kq_tbase *base, kq_tpath *path)
{
    kq_baseed_dialogedit(&kq_baseed_pathkind, base, path, false);
}

// A new path appended under "New path" with the speed of new paths. The
// level replaces a path of the same name on insertion, so the new one goes
// in under a name no path holds and is named after.
kq_tpath *newpath(kq_tbase *base)
{
    kq_tpath *path = kq_path_new();
    if (path == nullptr)
        return nullptr;
    std::string free = "New path";
    // If "New path" and "New path 0" are both taken, the loop tries "New path 0", finds it held
    // and stops at "New path 1".
    for (int n = 0; kq_base_getnamedpath(base, free.c_str()) != nullptr; n++)
        free = "New path " + std::to_string(n);
    kq_path_setname(path, free.c_str());
    // A failed insertion leaves the path with this function, which frees it. After a successful
    // one the level holds it and callers must not free it.
    if (kq_base_insertpath(base, path) < 0) {
        kq_path_free(path);
        return nullptr;
    }
    kq_path_setname(path, "New path");
    kq_path_setanimationspeed(path, kq_baseed_newpathspeed);
    return path;
}

// ---- the path editor ----

struct kq_tbaseedpatheditor {
    kq_tpath *path;
    float squared; // the key distance squared
    // Switched by Enter and kept from frame to frame, since one struct serves the whole edit loop.
    bool automatic = false;
};

// No key nearer to p than the square root of limit.
bool clear(kq_tpath *path, const kq_tbaseedpoint &p, float limit)
{
    // A path without keys is clear everywhere, so the first key can go anywhere. A key exactly at
    // the limit does not block, as the test is strict.
    for (int k = 0; k < kq_path_getnbkey(path); k++) {
        const kq_tbaseedpoint q = getkey(path, k).p;
        if (kq_math_getvectorsquaresize(q.x - p.x, q.y - p.y, q.z - p.z) < limit)
            return false;
    }
    return true;
}

void laykey(kq_tpath *path, const kq_tbaseedpoint &p)
{
    const int n = kq_path_getnbkey(path);
    // The index equal to the key count appends. The key must exist before setkey can fill it, so a
    // failed insertion ends here.
    if (kq_path_insertkey(path, n) == nullptr)
        return;
    const int32_t *a = ptr_tbaseed.cameraang;
    setkey(path, n, p, a[0], a[1], a[2]);
}

// The spacing is measured from where the key would go, so that a walking
// eye standing still does not lay a key 170 below itself every frame.
void editorframe(void *user, int key, int mode)
{
    auto &e = *static_cast<kq_tbaseedpatheditor *>(user);
    const kq_tbaseedpoint p = kq_baseed_editpoint(mode);
    // An eighth of the square lets keys laid by hand stand closer than automatic ones: a distance
    // of 512 gives 262144 / 8 = 32768, about 181 units.
    if (key == kq_baseed_space && clear(e.path, p, e.squared / 8.0f))
        laykey(e.path, p);
    else if (key == kq_baseed_enter)
        e.automatic = !e.automatic;
    // Tested after the key handling, so Enter can lay a key in the same frame. A key just laid by
    // space stands at p and blocks a second one here.
    if (e.automatic && clear(e.path, p, e.squared))
        laykey(e.path, p);
}

} // namespace

void kq_baseed_pathkeyproperty(kq_tbase *base, int path, int key)
{
    if (base == nullptr)
        return;
    path = pickpath(base, path);
    kq_tpath *p = kq_base_getindexedpath(base, path);
    if (p == nullptr)
        return;
    // Only -1 brings up the list; any other value goes to the range check below, which also covers
    // the list's answer.
    if (key == -1) {
        addkeys(p);
        key = kq_winbox_select("Select path key to edit", nullptr, nullptr, -1, -1, 0);
    }
    if (key >= 0 && key < kq_path_getnbkey(p))
        editkey(base, p, key);
}

void kq_baseed_pathinsertkey(kq_tbase *base, int path)
{
    if (base == nullptr)
        return;
    kq_tpath *p = kq_base_getindexedpath(base, pickpath(base, path));
    if (p == nullptr)
        return;
    addkeys(p);
    // The list offers places to insert at, one more than there are keys: with three keys "Key
    // last" stands for 3, which appends.
    kq_winbox_addselect(kq_path_getnbkey(p), "Key last", 0);
    const int key = kq_winbox_select("Select path key to insert", nullptr, nullptr, -1, -1, 0);
    if (key < 0 || kq_path_insertkey(p, key) == nullptr)
        return;
    const int32_t *a = ptr_tbaseed.cameraang;
    // Takes two angles from the editor camera and sets the third to 0, where laykey copies all
    // three.
    setkey(p, key, kq_baseed_placement(base), a[0], a[1], 0);
    kq_baseed_redrawide();
    editkey(base, p, key);
}

void kq_baseed_patheditor(kq_tbase *base, int path)
{
    if (base == nullptr)
        return;
    // The distance is still 0 here; it is set below, before the loop starts, once the path is
    // known to exist.
    kq_tbaseedpatheditor e{kq_base_getindexedpath(base, pickpath(base, path)), 0.0f};
    if (e.path == nullptr)
        return;
    kq_baseed_projectgotoworkingdirectory();
    kq_winbox_request("Press space to insert a new key, enter to activate auto creation.", -1, -1);
    float distance = 512.0f;
    kq_winbox_floatmodify("Key distance", &distance, 128.0f, 65536.0f, -1, -1);
    // Squared once, so that clear can compare squared lengths without taking roots each frame.
    e.squared = distance * distance;
    kq_baseed_editloop(base, editorframe, &e);
}

void kq_baseed_pathproperty(kq_tbase *base, int path)
{
    if (base == nullptr)
        return;
    if (kq_tpath *p = kq_base_getindexedpath(base, pickpath(base, path)))
        editpath(base, p);
}

void kq_baseed_pathimport(kq_tbase *base)
{
    char file[kq_str_size] = {};
    // The level is tested first, so no file box opens without one.
    if (base == nullptr || !kq_baseed_filename("", "Select scene", "scn", file))
        return;
    kq_tscn3d *scene = kq_scn3d_load(file);
    if (scene == nullptr)
        return;
    // A scene without camera animation creates no path, so nothing empty is added to the level.
    kq_tpath *path = kq_scn3d_getnbcameraanim(scene) != 0 ? newpath(base) : nullptr;
    if (path != nullptr)
        kq_path_importscn3d(path, scene);
    // Freed whether or not a path was made, but only after the import has read from it.
    kq_scn3d_free(scene);
    if (path != nullptr)
        editpath(base, path);
}

void kq_baseed_pathinsert(kq_tbase *base)
{
    if (base == nullptr)
        return;
    kq_tpath *path = newpath(base);
    if (path == nullptr || kq_path_insertkey(path, 0) == nullptr)
        return;
    const int32_t *a = ptr_tbaseed.cameraang;
    // The path is already in the level at this point; its first key also becomes the position that
    // pathpos reports.
    setkey(path, 0, kq_baseed_placement(base), a[0], a[1], 0);
    kq_baseed_redrawide();
    editpath(base, path);
}

namespace {

// The tools return void, so the comma expression supplies the 0 each entry returns. The level is
// fetched when the entry runs, not when the table is built, and -1 leaves the choice of path or
// key to the user.
const kq_tbaseedmenuitem kq_baseed_pathtoolitems[] = {
    {"Edit/Path", "Insert", [] { return kq_baseed_pathinsert(kq_baseed_getptrbase()), 0; }},
    {"Edit/Path", "Import", [] { return kq_baseed_pathimport(kq_baseed_getptrbase()), 0; }},
    {"Edit/Path", "Property", [] { return kq_baseed_pathproperty(kq_baseed_getptrbase(), -1), 0; }},
    {"Edit/Path", "Edit", [] { return kq_baseed_patheditor(kq_baseed_getptrbase(), -1), 0; }},
    {"Edit/Path", "Insert key", [] { return kq_baseed_pathinsertkey(kq_baseed_getptrbase(), -1), 0; }},
    {"Edit/Path", "Key property", [] { return kq_baseed_pathkeyproperty(kq_baseed_getptrbase(), -1, -1), 0; }},
};
// The initialiser does the work: it hands the table over during static initialisation, and the
// variable exists only to make that call happen.
[[maybe_unused]] const bool kq_baseed_pathtoollent =
    kq_baseed_lendmenus(kq_baseed_pathtoolitems, sizeof kq_baseed_pathtoolitems / sizeof kq_baseed_pathtoolitems[0]);

} // namespace
