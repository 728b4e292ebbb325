// The pathfind tools: pathfinds named, deleted, loaded and saved; nodes
// deleted and linked by hand from the choosers; and the graph operations
// against the level's world. Index -1 asks with the sorted chooser.
#include "kq_base.h"
#include "kq_baseed.h"
#include "kq_baseed_local.h"
#include "kq_pathfind.h"
#include "kq_str.h"
#include "kq_tolvenar.h"
#include "kq_winbox.h"
#include "kq_winboxdialog.h"
#include "kq_winboxselect.h"

namespace {

// Carries out the pathfind menu commands that need only choosers and short prompts. A command
// usually resolves its base and index through pickpathfind, asks for nodes, a radius or a
// collision id, and hands the change to the kq_pathfind or kq_base calls. The node commands loop
// and list the nodes afresh each round until a chooser is cancelled. The result is 0 even when
// nothing was done, and -1 only when the second choice of a link or unlink pair gives no usable
// entry. The table at the end lends the commands to the editor's menus during static
// initialisation.
constexpr int kq_baseed_kindpathfind = 4;

// The chooser knows its list only as a void pointer and an index, so the pathfind passed to
// kq_baseed_choose must be the one cast back here.
const char *nodename(void *pathfind, int i)
{
    return kq_pathfind_getnodename(static_cast<kq_tpathfind *>(pathfind), i);
}

// The pathfind at the index, asked for -1; null on a cancel or a bad index.
kq_tpathfind *pickpathfind(kq_tbase *base, int index)
{
    // This test has to come first, because the chooser below counts and names its entries through
    // base. Callers can then use base freely once they hold a non-null pathfind.
    if (base == nullptr)
        return nullptr;
    if (index == -1)
        index = kq_baseed_choose("Select pathfind", kq_base_getnbpathfind(base), kq_baseed_pathfindname, base);
    return kq_base_getindexedpathfind(base, index);
}

int picknode(kq_tpathfind *p, const char *title)
{
    return kq_baseed_choose(title, kq_pathfind_getnbnode(p), nodename, p);
}

// Starts at 50 and asks for a whole number from 1 to 32767. If the dialog leaves the value alone,
// 50 is what the caller gets.
int linkradius()
{
    int radius = 50;
    kq_winbox_modify("Link radius", &radius, 1, 32767, -1, -1);
    return radius;
}

int collisionid()
{
    int mask = 1;
    kq_winbox_idmodify("Collision id", &mask, -1, -1);
    return mask;
}

// The unlink loop: a parent, then one of its links in link order; both
// ways, or only parent to target.
int unlinkloop(kq_tbase *base, int index, bool bothways)
{
    kq_tpathfind *p = pickpathfind(base, index);
    if (p == nullptr)
        return 0;
    for (;;) {
        const int parent = picknode(p, "Select parent node to unlink");
        if (parent < 0)
            return 0;
        // The row number l doubles as the entry's id, so the value the select returns can be used
        // directly as a link index of the parent.
        for (int l = 0; l < kq_pathfind_getnodenblink(p, parent); l++) {
            const char *name = kq_pathfind_getnodename(p, kq_pathfind_getnodelink(p, parent, l));
            kq_winbox_addselect(l, name != nullptr ? name : "", 0);
        }
        const int link = kq_winbox_select("Select target node to unlink", nullptr, nullptr, -1, -1,
                                          kq_winbox_selectsort);
        // A negative result is a cancel. The upper bound also covers a parent without links, where
        // the count is 0 and no index is valid.
        if (link < 0 || link >= kq_pathfind_getnodenblink(p, parent))
            return -1;
        // The target is read before the unlink, because the link index may mean another node, or
        // none, once the parent's list has changed. The way back is then cut by node index, not by
        // link index.
        const int target = kq_pathfind_getnodelink(p, parent, link);
        kq_pathfind_unlinknode(p, parent, target);
        if (bothways)
            kq_pathfind_unlinknode(p, target, parent);
    }
}

} // namespace

// ---- names and files ----

const char *kq_baseed_pathfindname(void *base, int i)
{
    // Serves as the name callback of the pathfind choosers, so the void pointer must be a
    // kq_tbase.
    return kq_pathfind_getname(kq_base_getindexedpathfind(static_cast<kq_tbase *>(base), i));
}

// The name prompt starts empty and its result is not looked at, so a pathfind is created and
// inserted whatever name comes back.
int kq_baseed_pathfindinsert(kq_tbase *base)
{
    if (base == nullptr)
        return 0;
    char name[kq_winbox_textmax] = {};
    kq_winbox_stringmodify("Pathfind name", name, -1, -1);
    kq_tpathfind *p = kq_pathfind_new();
    kq_pathfind_setname(p, name);
    kq_base_insertpathfind(base, p);
    return 0;
}

int kq_baseed_pathfindrename(kq_tbase *base, int pathfind)
{
    if (kq_tpathfind *p = pickpathfind(base, pathfind)) {
        char name[kq_winbox_textmax] = {};
        // The buffer is filled with the present name first, so the prompt opens on it and an
        // unedited text writes the same name back, up to kq_winbox_textmax.
        kq_str_copysize(name, kq_pathfind_getname(p), kq_winbox_textmax);
        kq_winbox_stringmodify("Pathfind name", name, -1, -1);
        kq_pathfind_setname(p, name);
    }
    return 0;
}

int kq_baseed_pathfinddelete(kq_tbase *base, int pathfind)
{
    if (base == nullptr)
        return 0;
    // The index is resolved here and not through pickpathfind, since both the deletion and the
    // selection need the number and not the pointer.
    if (pathfind == -1)
        pathfind = kq_baseed_choose("Select pathfind", kq_base_getnbpathfind(base), kq_baseed_pathfindname, base);
    // Catches a cancelled chooser as well as a bad index from the caller, so the selection is
    // touched only when a pathfind was really there to delete.
    if (pathfind < 0 || pathfind >= kq_base_getnbpathfind(base))
        return 0;
    kq_base_deletepathfind(base, pathfind);
    kq_baseed_selectionremove(pathfind, kq_baseed_kindpathfind);
    return 0;
}

int kq_baseed_pathfindload(kq_tbase *base, const char *file)
{
    char name[kq_str_size];
    // The file name is settled before anything is loaded; when kq_baseed_filename gives false the
    // base stays unchanged.
    if (base == nullptr || !kq_baseed_filename(file, "Load pathfind", "pfd", name))
        return 0;
    if (kq_tpathfind *p = kq_pathfind_load(name))
        kq_base_insertpathfind(base, p);
    return 0;
}

int kq_baseed_pathfindsave(kq_tbase *base, int pathfind, const char *file)
{
    kq_tpathfind *p = pickpathfind(base, pathfind);
    char name[kq_str_size];
    // The pathfind is tested first, so no file name is asked for when there is nothing to save.
    if (p != nullptr && kq_baseed_filename(file, "Save pathfind", "pfd", name))
        kq_pathfind_save(p, name);
    return 0;
}

// ---- nodes and links ----

int kq_baseed_pathfinddeletenode(kq_tbase *base, int pathfind)
{
    kq_tpathfind *p = pickpathfind(base, pathfind);
    if (p == nullptr)
        return 0;
    for (;;) {
        // The node is picked again after each deletion, so no index is carried over from the list
        // as it stood before.
        const int node = picknode(p, "Select node to delete");
        if (node < 0)
            return 0;
        kq_pathfind_deletenode(p, node);
    }
}

int kq_baseed_pathfindlinknode(kq_tbase *base, int pathfind)
{
    kq_tpathfind *p = pickpathfind(base, pathfind);
    if (p == nullptr)
        return 0;
    for (;;) {
        const int parent = picknode(p, "Select parent node");
        if (parent < 0)
            return 0;
        const int target = picknode(p, "Select target node to link");
        // Cancelling the parent ends the command with 0, while cancelling here, with a parent
        // already chosen, ends it with -1.
        if (target < 0)
            return -1;
        // A node is not linked to itself; the loop goes back to the choice of the parent without
        // asking for a radius.
        if (target == parent)
            continue;
        // An existing link keeps its radius: the pathfind refuses a second one.
        const float radius = static_cast<float>(linkradius());
        kq_pathfind_linknode(p, parent, target, radius);
        // A link runs one way, so the second call adds the way back with the same radius.
        kq_pathfind_linknode(p, target, parent, radius);
    }
}

int kq_baseed_pathfindunlinknode(kq_tbase *base, int pathfind)
{
    return unlinkloop(base, pathfind, true);
}

int kq_baseed_pathfindunlinksinglenode(kq_tbase *base, int pathfind)
{
    return unlinkloop(base, pathfind, false);
}

// ---- graph operations ----

int kq_baseed_pathfindunlinkall(kq_tbase *base, int pathfind)
{
    if (kq_tpathfind *p = pickpathfind(base, pathfind))
        kq_pathfind_unlinkall(p);
    return 0;
}

int kq_baseed_pathfindautolink(kq_tbase *base, int pathfind)
{
    kq_tpathfind *p = pickpathfind(base, pathfind);
    if (p == nullptr)
        return 0;
    const int radius = linkradius();
    const int mask = collisionid();
    // base is known to be non-null here, since pickpathfind gives no pathfind without one. The
    // radius was asked as a whole number and becomes a float only for this call.
    kq_pathfind_autolink(p, kq_base_getworld3d(base), static_cast<float>(radius), mask);
    return 0;
}

int kq_baseed_pathfindtessellate(kq_tbase *base, int pathfind)
{
    kq_tpathfind *p = pickpathfind(base, pathfind);
    if (p == nullptr)
        return 0;
    const int mask = collisionid();
    kq_pathfind_tessellate(p, kq_base_getworld3d(base), mask);
    return 0;
}

int kq_baseed_pathfindcleanup(kq_tbase *base, int pathfind)
{
    if (kq_tpathfind *p = pickpathfind(base, pathfind))
        kq_pathfind_cleanup(p);
    return 0;
}

int kq_baseed_pathfindbuildway(kq_tbase *base, int pathfind)
{
    if (kq_tpathfind *p = pickpathfind(base, pathfind))
        kq_pathfind_buildway(p);
    return 0;
}

namespace {

// Asked when a menu entry runs and not when the table is built, so the commands act on the base
// being edited at that moment.
kq_tbase *edited()
{
    return kq_baseed_getptrbase();
}

// "Unlink node" is lent to "Unlink single" as well: both unlink two ways.
const kq_tbaseedmenuitem kq_baseed_pathfinditems[] = {
    {"Edit/Pathfind", "Insert", [] { return kq_baseed_pathfindinsert(edited()); }},
    {"Edit/Pathfind", "Delete", [] { return kq_baseed_pathfinddelete(edited(), -1); }},
    {"Edit/Pathfind", "Load", [] { return kq_baseed_pathfindload(edited(), ""); }},
    {"Edit/Pathfind", "Save", [] { return kq_baseed_pathfindsave(edited(), -1, ""); }},
    {"Edit/Pathfind", "Rename", [] { return kq_baseed_pathfindrename(edited(), -1); }},
    {"Edit/Pathfind", "Delete node", [] { return kq_baseed_pathfinddeletenode(edited(), -1); }},
    {"Edit/Pathfind", "Link node", [] { return kq_baseed_pathfindlinknode(edited(), -1); }},
    {"Edit/Pathfind", "Unlink node", [] { return kq_baseed_pathfindunlinknode(edited(), -1); }},
    {"Edit/Pathfind", "Unlink all", [] { return kq_baseed_pathfindunlinkall(edited(), -1); }},
    {"Edit/Pathfind", "Tessellate", [] { return kq_baseed_pathfindtessellate(edited(), -1); }},
    {"Edit/Pathfind", "Auto link", [] { return kq_baseed_pathfindautolink(edited(), -1); }},
    {"Edit/Pathfind", "Cleanup", [] { return kq_baseed_pathfindcleanup(edited(), -1); }},
    {"Edit/Pathfind", "Build way", [] { return kq_baseed_pathfindbuildway(edited(), -1); }},
};
// The flag exists for its initialiser: the call lends the table during static initialisation, with
// no explicit registration call. It must stay below the table, and the count follows the table's
// size when entries are added.
[[maybe_unused]] const bool kq_baseed_pathfindlent = kq_baseed_lendmenus(
    kq_baseed_pathfinditems, sizeof kq_baseed_pathfinditems / sizeof kq_baseed_pathfinditems[0]);

} // namespace
