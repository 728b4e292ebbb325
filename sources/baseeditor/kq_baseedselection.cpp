// The editor's selection: cells (index, kind) in the order they were
// added, no two equal. A cell names its object by index alone, so whoever
// removes an object must drop or lower the cells behind it.
#include <algorithm>
#include <cstring>

#include "kq_actor.h"
#include "kq_base.h"
#include "kq_baseed.h"
#include "kq_light.h"
#include "kq_obj3d.h"
#include "kq_scn3d.h"
#include "kq_str.h"
#include "kq_winboxdialog.h"
#include "kq_winboxfileselect.h"
#include "kq_winboxselect.h"
#include "kq_world3d.h"
#include "kq_xarray.h"
#include "kq_zovline.h"

namespace {

// May be null, and then nothing is selected: nbcell() answers 0, so the walks below never reach
// cell(), and selectmore and selectnone test for it themselves.
kq_txarray *selection()
{
    return ptr_tbaseed.selection;
}

int nbcell()
{
    return selection() != nullptr ? kq_xarray_getnbcell(selection()) : 0;
}

// Null outside the list.
kq_tbaseedselection *cell(int n)
{
    return static_cast<kq_tbaseedselection *>(kq_xarray_getcell(selection(), n, 0));
}

int deletecell(int n)
{
    return kq_xarray_deletecelldebug(selection(), n, __FILE__, __LINE__);
}

// The position of the n-th cell of the kind (from 0) in the whole list,
// -1 when there are not that many.
int kindposition(int n, int kind)
{
    // n counts down only on cells of the wanted kind, because the && stops before n-- on the
    // others. With kinds 5, 0, 5 and n = 1, cell 0 lowers n to 0, cell 1 leaves it alone and cell
    // 2 is returned. A negative n never meets 0 and ends in -1.
    for (int i = 0; i < nbcell(); i++) {
        const kq_tbaseedselection *c = cell(i);
        if (c->kind == kind && n-- == 0)
            return i;
    }
    return -1;
}

int position(int index, int kind)
{
    for (int i = 0; i < nbcell(); i++) {
        const kq_tbaseedselection *c = cell(i);
        if (c->index == index && c->kind == kind)
            return i;
    }
    return -1;
}

// The number of objects of the kind where the editor stands now; 0 for a
// kind outside 0 to 5.
int nbobject(int kind)
{
    // Kinds 0 to 4 live in the level, kind 5 in the editor's scene. exists() below has the same
    // split, so a new kind needs a case in both.
    kq_tbase *level = ptr_tbaseed.ptrbase;
    switch (kind) {
    case 0: return kq_base_getnbactor(level);
    case 1: return kq_base_getnblight(level);
    case 2: return kq_base_getnbeventbox(level);
    case 3: return kq_base_getnbpath(level);
    case 4: return kq_base_getnbpathfind(level);
    case kq_baseed_selectkindobj3d: return kq_scn3d_getnbobj3d(ptr_tbaseed.ptrscn3d);
    default: return 0;
    }
}

// Whether the cell still names an object where the editor stands now. It rests on the indexed
// getters giving null for an index outside their list.
bool exists(const kq_tbaseedselection &c)
{
    kq_tbase *level = ptr_tbaseed.ptrbase;
    switch (c.kind) {
    case 0: return kq_base_getindexedactor(level, c.index) != nullptr;
    case 1: return kq_base_getindexedlight(level, c.index) != nullptr;
    case 2: return kq_base_getindexedeventbox(level, c.index) != nullptr;
    case 3: return kq_base_getindexedpath(level, c.index) != nullptr;
    case 4: return kq_base_getindexedpathfind(level, c.index) != nullptr;
    case kq_baseed_selectkindobj3d: return kq_scn3d_getindexedobj3d(ptr_tbaseed.ptrscn3d, c.index) != nullptr;
    default: return false;
    }
}

// Starts the selection afresh with the objects whose hidden state equals the argument, 1 or 0. The
// indexes come from the scene passed, but selectmore checks them against the editor's own scene
// and drops those that name nothing there.
void selectflagged(kq_tscn3d *scene, int hidden)
{
    if (scene == nullptr)
        return;
    kq_baseed_selectnone();
    for (int i = 0; i < kq_scn3d_getnbobj3d(scene); i++)
        if (kq_obj3d_ishidden(kq_scn3d_getindexedobj3d(scene, i)) == hidden)
            kq_baseed_selectmore(i, kq_baseed_selectkindobj3d);
}

} // namespace

int kq_baseed_getnballselected()
{
    return nbcell();
}

int kq_baseed_getallselectedtype(int n)
{
    const kq_tbaseedselection *c = cell(n);
    return c != nullptr ? c->kind : -1;
}

int kq_baseed_getallselectedindex(int n)
{
    const kq_tbaseedselection *c = cell(n);
    return c != nullptr ? c->index : -1;
}

int kq_baseed_getnbselected(int kind)
{
    int n = 0;
    for (int i = 0; i < nbcell(); i++)
        n += cell(i)->kind == kind;
    return n;
}

// The object index held by the n-th selected cell of the kind, or -1. With cells (4, 5), (2, 0),
// (7, 5) as index and kind, n = 1 and kind 5 give 7.
int kq_baseed_getindexedselected(int n, int kind)
{
    const int at = n >= 0 ? kindposition(n, kind) : -1;
    return at >= 0 ? cell(at)->index : -1;
}

// The current object is the earliest added of its kind that is still selected; adding more does
// not change it, removing its cell passes the role to the next one.
int kq_baseed_getcurrentselected(int kind)
{
    return kq_baseed_getindexedselected(0, kind);
}

int kq_baseed_isselected(int index, int kind)
{
    return position(index, kind) >= 0 ? 1 : 0;
}

// Drops the cells that no longer name an object and returns how many are left. This only catches
// indexes past the end: after a removal in the middle of a list a cell can still name an object,
// but another one, which is what kq_baseed_selectionremove is for.
int kq_baseed_updateselection()
{
    // i moves on only past a cell that is kept. After a deletion the next cell has taken position
    // i, and stepping on would leave it unchecked.
    for (int i = 0; i < nbcell();)
        if (exists(*cell(i)))
            i++;
        else
            deletecell(i);
    return nbcell();
}

// Adds a cell at the end unless an equal one is there, which keeps the list free of duplicates.
// The result is a count, not a flag: 0 without a list, 1 when already selected, otherwise the
// number of cells after stale ones are dropped. The new cell can be among those dropped if its
// index names nothing.
int kq_baseed_selectmore(int index, int kind)
{
    if (selection() == nullptr)
        return 0;
    if (kq_baseed_isselected(index, kind))
        return 1;
    auto *c = static_cast<kq_tbaseedselection *>(kq_xarray_insertcellenddebug(selection(), __FILE__, __LINE__));
    if (c != nullptr)
        *c = {index, kind};
    return kq_baseed_updateselection();
}

int kq_baseed_selectone(int index, int kind)
{
    kq_baseed_selectnone();
    return kq_baseed_selectmore(index, kind);
}

// Returns 0 whether or not the cell was there. It has the same signature as kq_baseed_selectmore
// so that hierarchychooser can take either of them.
int kq_baseed_unselect(int index, int kind)
{
    const int at = position(index, kind);
    if (at >= 0)
        deletecell(at);
    return 0;
}

int kq_baseed_selectnone()
{
    if (selection() != nullptr)
        kq_xarray_deletealldebug(selection(), __FILE__, __LINE__);
    return 0;
}

// An object toggled off and on again comes back at the end of the order, so it may no longer be
// the current one of its kind.
int kq_baseed_selectinvert(int index, int kind)
{
    if (kq_baseed_isselected(index, kind))
        kq_baseed_unselect(index, kind);
    else
        kq_baseed_selectmore(index, kind);
    return 0;
}

int kq_baseed_selectall(int kind)
{
    // Tested before the selection is emptied, so an unknown kind changes nothing. A valid kind
    // replaces the whole selection, cells of other kinds included.
    if (kind < 0 || kind >= kq_baseed_nbselectkind)
        return 0;
    kq_baseed_selectnone();
    for (int i = 0; i < nbobject(kind); i++)
        kq_baseed_selectmore(i, kind);
    return 0;
}

int kq_baseed_selectinvertall(int kind)
{
    if (kind < 0 || kind >= kq_baseed_nbselectkind)
        return 0;
    // Cells of other kinds stay. With four objects and 1 and 3 selected, the walk leaves 0 and 2
    // selected, in that order.
    for (int i = 0; i < nbobject(kind); i++)
        kq_baseed_selectinvert(i, kind);
    return 0;
}

int kq_baseed_scn3dobj3dselecthidden(kq_tscn3d *scene)
{
    selectflagged(scene, 1);
    return 0;
}

int kq_baseed_scn3dobj3dselectvisible(kq_tscn3d *scene)
{
    selectflagged(scene, 0);
    return 0;
}

// Keeps the cells on their objects after one object has left its list. With cells 2, 5 and 7 of
// the kind and 5 removed, 2 stays, the cell of 5 goes and 7 becomes 6. No two cells can end up
// equal, as all the higher ones move down by the same one.
int kq_baseed_selectionremove(int index, int kind)
{
    // A negative index would otherwise count as lying before each cell of the kind and lower them
    // all.
    if (index < 0)
        return 0;
    for (int i = 0; i < nbcell();) {
        kq_tbaseedselection *c = cell(i);
        if (c->kind != kind || c->index < index) {
            i++;
        } else if (c->index == index) {
            deletecell(i);
        } else {
            c->index--;
            i++;
        }
    }
    return 0;
}

// ---- choosers: the selector gives the entry's place in the order added,
// sorted or not, so listing in list order makes it the object's index ----

namespace {

constexpr char kq_baseed_selecttitle[] = "Select object";

// The objects of one list, by name.
struct kq_tbaseedlist {
    // The name getter with its untyped owner lets the same choosers serve the level's lists and
    // the scene's objects. nb is counted once, when the list is built, so code that removes
    // objects must lower it or build the list again; names are read afresh at each call.
    int kind;
    int nb;
    const char *(*name)(void *owner, int i);
    void *owner;
    const char *get(int i) const
    {
        // An object without a name still gets an entry, with empty text. Skipping it would shift
        // the places of the entries after it, and those places are used as object indexes.
        const char *n = name(owner, i);
        return n != nullptr ? n : "";
    }
};

const char *actorname(void *base, int i)
{
    return kq_actor_getname(kq_base_getindexedactor(static_cast<kq_tbase *>(base), i));
}
const char *lightname(void *base, int i)
{
    return kq_light_getname(kq_base_getindexedlight(static_cast<kq_tbase *>(base), i));
}
const char *obj3dname(void *scene, int i)
{
    return kq_obj3d_getname(kq_scn3d_getindexedobj3d(static_cast<kq_tscn3d *>(scene), i));
}

kq_tbaseedlist actors(kq_tbase *base)
{
    return {0, kq_base_getnbactor(base), actorname, base};
}
kq_tbaseedlist lights(kq_tbase *base)
{
    return {1, kq_base_getnblight(base), lightname, base};
}
kq_tbaseedlist obj3ds(kq_tscn3d *scene)
{
    return {kq_baseed_selectkindobj3d, kq_scn3d_getnbobj3d(scene), obj3dname, scene};
}

// Names may fill the whole buffer: what does not fit is cut.
void append(char *text, const char *more)
{
    // The room left shrinks by what is already there, so repeated calls cannot run past a buffer
    // of kq_str_size. The text must be terminated beforehand, which is why callers start from a
    // zeroed or preset one.
    const int n = static_cast<int>(std::strlen(text));
    kq_str_copysize(text + n, more, kq_str_size - n);
}

// Every object by name, the selected ones marked when mark is set.
void addnames(const kq_tbaseedlist &l, bool mark)
{
    for (int i = 0; i < l.nb; i++) {
        char text[kq_str_size] = {};
        append(text, l.get(i));
        if (mark && kq_baseed_isselected(i, l.kind))
            append(text, " (*)");
        kq_winbox_addselect(i, text, 0);
    }
}

// A given index is toggled at once without a dialog. With -1 the user toggles one object after
// another until a cancel. Both ways return 0, so the result does not tell whether anything
// changed.
int togglechooser(const kq_tbaseedlist &l, int index)
{
    if (index != -1) {
        kq_baseed_selectinvert(index, l.kind);
        return 0;
    }
    for (;;) {
        // Listed again on each pass, since the mark is part of the entry's text and must show the
        // toggle just made.
        addnames(l, true);
        const int chosen = kq_winbox_select(kq_baseed_selecttitle, nullptr, nullptr, -1, -1, kq_winbox_selectsort);
        if (chosen < 0)
            return 0;
        kq_baseed_selectinvert(chosen, l.kind);
    }
}

// 1 when something was chosen (or given), 0 on a cancel.
int currentchooser(const kq_tbaseedlist &l, int index)
{
    // The old selection is replaced only after a choice, so a cancel leaves it as it was.
    if (index == -1) {
        addnames(l, false);
        index = kq_winbox_select(kq_baseed_selecttitle, nullptr, nullptr, -1, -1, kq_winbox_selectsort);
        if (index < 0)
            return 0;
    }
    kq_baseed_selectone(index, l.kind);
    return 1;
}

// The hierarchy in order: each object listed (when want says so) with two
// blanks per level below the roots; its children visited either way.
void addhierarchy(kq_tscn3d *scene, int object, int depth, int listselected)
{
    // Without a loop in the hierarchy no object can lie deeper than the number of objects, so this
    // ends the recursion if the links form a circle.
    if (depth > kq_scn3d_getnbobj3d(scene))
        return;
    // kq_baseed_isselected gives exactly 0 or 1, so it can be compared with listselected: 0 lists
    // what is not selected yet, 1 what is. A child can thus appear without its parent, still
    // indented by its true depth.
    if (kq_baseed_isselected(object, kq_baseed_selectkindobj3d) == listselected) {
        char text[kq_str_size] = {};
        for (int d = 0; d < depth; d++)
            append(text, "  ");
        append(text, obj3ds(scene).get(object));
        kq_winbox_addselect(object, text, 0);
    }
    for (int c = 0; c < kq_scn3d_getobj3dnbchild(scene, object); c++)
        addhierarchy(scene, kq_scn3d_getobj3dchild(scene, object, c), depth + 1, listselected);
}

// Applies the select or unselect call to the chosen object and to the objects tied to it through
// kq_scn3d_isparentobj3d, then offers what remains, until a cancel. The list is rebuilt on each
// pass because the call just made changes which objects belong in it.
int hierarchychooser(kq_tscn3d *scene, int listselected, const char *title, int (*apply)(int, int))
{
    if (scene == nullptr)
        return 0;
    for (;;) {
        for (int r = 0; r < kq_scn3d_getnbparentobj3d(scene); r++)
            addhierarchy(scene, kq_scn3d_getindexedparentobj3d(scene, r), 0, listselected);
        // Here the chosen entry's id is needed, not its place. Entries follow the hierarchy: if
        // root 0 has child 5 and root 1 comes next, the second entry is object 5. The return value
        // therefore only tells of a cancel, and no sort is asked for, since the indent has meaning
        // only in tree order.
        int id = -1;
        if (kq_winbox_select(title, &id, nullptr, -1, -1, 0) < 0)
            return 0;
        apply(id, kq_baseed_selectkindobj3d);
        for (int i = 0; i < kq_scn3d_getnbobj3d(scene); i++)
            if (kq_scn3d_isparentobj3d(scene, i, id))
                apply(i, kq_baseed_selectkindobj3d);
    }
}

// Each selected object of the kind from the highest index down, so the
// indexes still waiting stay valid, its cell removed after it; remove is
// given stale indexes too and must skip them.
template <typename F> void deletehighestfirst(int kind, F remove)
{
    // With cells 2, 7 and 4 the calls come as 7, 4, 2. The highest is searched anew each time
    // because the cells lie in the order added, not by index.
    for (;;) {
        int highest = -1;
        for (int n = 0; n < kq_baseed_getnbselected(kind); n++)
            highest = std::max(highest, kq_baseed_getindexedselected(n, kind));
        if (highest < 0)
            return;
        remove(highest);
        // This is what makes the loop end, also for a stale index that remove skipped. If the cell
        // is already gone the call does nothing.
        kq_baseed_unselect(highest, kind);
    }
}

// The selected objects of the kind from the highest index down; then the
// whole selection goes. With
// none selected and no index, the user picks objects to delete one by one.
int deleteselected(kq_tbase *base, const kq_tbaseedlist &l, int index, const char *title,
                   void (*remove)(kq_tbase *, int))
{
    if (base == nullptr)
        return 0;
    // An index that is already selected deletes all the selected objects of the kind, not just
    // that one. An index not yet selected first becomes the only selection, so only it is deleted.
    if (index != -1) {
        if (index < 0 || index >= l.nb)
            return 0;
        if (!kq_baseed_isselected(index, l.kind))
            kq_baseed_selectone(index, l.kind);
    } else if (kq_baseed_getnbselected(l.kind) == 0) {
        // The copy's count is lowered after each deletion so that the next list is one shorter. No
        // cell of this kind exists on this path, so none needs adjusting. It is left only by a
        // cancel, with -1, and cells of other kinds stay selected.
        for (kq_tbaseedlist left = l;; left.nb--) {
            addnames(left, false);
            const int chosen = kq_winbox_select(title, nullptr, nullptr, -1, -1, kq_winbox_selectsort);
            if (chosen < 0)
                return -1;
            remove(base, chosen);
        }
    }
    // Counts the objects left, so that cells past the end are skipped. With 5 objects and cells 9,
    // 4 and 2, 9 is passed over, 4 is removed and leaves 4 objects, then 2 is removed and leaves
    // 3.
    int nb = l.nb;
    deletehighestfirst(l.kind, [&](int i) {
        if (i < nb) {
            remove(base, i);
            nb--;
        }
    });
    kq_baseed_selectnone();
    return 0;
}

void rotateone(kq_tobj3d *object, const int angle[3])
{
    float x = 0, y = 0, z = 0;
    // Each object is turned with its own position as the point given, so several selected objects
    // do not swing around a common centre.
    kq_obj3d_getpos(object, &x, &y, &z);
    kq_obj3d_rotate(object, x, y, z, angle[0], angle[1], angle[2]);
}

} // namespace

int kq_baseed_actorselectmore(kq_tbase *base, int index)
{
    // The null test must come before actors(), which asks the level for its count while building
    // the list. The five wrappers that follow keep the same order.
    return base != nullptr ? togglechooser(actors(base), index) : 0;
}

int kq_baseed_lightselectmore(kq_tbase *base, int index)
{
    return base != nullptr ? togglechooser(lights(base), index) : 0;
}

int kq_baseed_scn3dobj3dselect(kq_tscn3d *scene, int index)
{
    return scene != nullptr ? togglechooser(obj3ds(scene), index) : 0;
}

int kq_baseed_actorselectcurrent(kq_tbase *base, int index)
{
    return base != nullptr ? currentchooser(actors(base), index) : 0;
}

int kq_baseed_lightselectcurrent(kq_tbase *base, int index)
{
    return base != nullptr ? currentchooser(lights(base), index) : 0;
}

int kq_baseed_scn3dobj3dselectcurrent(kq_tscn3d *scene, int index)
{
    return scene != nullptr ? currentchooser(obj3ds(scene), index) : 0;
}

int kq_baseed_scn3dobj3dselecthierarchy(kq_tscn3d *scene)
{
    return hierarchychooser(scene, 0, kq_baseed_selecttitle, kq_baseed_selectmore);
}

int kq_baseed_scn3dobj3dunselecthierarchy(kq_tscn3d *scene)
{
    // Lists only selected objects; each one unselected drops out of the next list together with
    // those tied to it.
    return hierarchychooser(scene, 1, "Unselect object", kq_baseed_unselect);
}

int kq_baseed_deleteactor(kq_tbase *base, int index)
{
    return deleteselected(base, actors(base), index, "Select actor to delete", kq_base_deleteactor);
}

int kq_baseed_deletelight(kq_tbase *base, int index)
{
    return deleteselected(base, lights(base), index, "Select light to delete", kq_base_deletelight);
}

// The angles are asked for once and used for all the objects turned.
int kq_baseed_scn3dobj3drotate(kq_tscn3d *scene, int index)
{
    if (scene == nullptr)
        return 0;
    // Cancel puts the preset back: a turn by nothing.
    char text[kq_str_size] = "0,0,0";
    kq_winbox_stringmodify("Angle", text, -1, -1);
    int angle[3] = {};
    // A field the text does not have leaves its angle at 0, so "0,2048" turns by 0, 2048, 0.
    for (int n = 0; n < 3; n++) {
        char field[kq_str_size];
        if (kq_zov_getfield(field, text, n) != -1)
            angle[n] = kq_str_dectoint(field);
    }
    // An index that names an object turns that one alone and leaves the selection untouched,
    // unlike the commands further down that go through takeindex. With -1 the selected objects are
    // turned instead.
    if (kq_tobj3d *object = kq_scn3d_getindexedobj3d(scene, index)) {
        rotateone(object, angle);
        return 0;
    }
    for (int n = 0; n < kq_baseed_getnballselected(); n++)
        if (kq_baseed_getallselectedtype(n) == kq_baseed_selectkindobj3d)
            if (kq_tobj3d *object = kq_scn3d_getindexedobj3d(scene, kq_baseed_getallselectedindex(n)))
                rotateone(object, angle);
    return 0;
}

// ---- commands on the scene's selected objects: a given index not yet
// selected becomes the only selection, -1 takes the selection as it is ----

namespace {

// The largest 32-bit signed value, used where a dialog field needs an upper bound but has no
// natural one.
constexpr int kq_baseed_valuemax = 0x7fffffff;

// False when the index names no object of the scene: nothing is done.
bool takeindex(kq_tscn3d *scene, int index)
{
    // With 3 and 8 selected, index 8 keeps both, so the command acts on both; index 5 makes 5 the
    // only one; -1 keeps both as well.
    if (index == -1)
        return true;
    if (kq_scn3d_getindexedobj3d(scene, index) == nullptr)
        return false;
    if (!kq_baseed_isselected(index, kq_baseed_selectkindobj3d))
        kq_baseed_selectone(index, kq_baseed_selectkindobj3d);
    return true;
}

// Each selected object of the scene, in selection order; cells naming
// nothing there are skipped.
template <typename F> void forselected(kq_tscn3d *scene, F f)
{
    // The list is walked by position while f runs, so f must not add, drop or reorder cells, nor
    // change which object an index names.
    for (int n = 0; n < kq_baseed_getnballselected(); n++) {
        const int index = kq_baseed_getallselectedindex(n);
        if (kq_baseed_getallselectedtype(n) == kq_baseed_selectkindobj3d &&
            kq_scn3d_getindexedobj3d(scene, index) != nullptr)
            f(index);
    }
}

} // namespace

// Lists what lies below the object, not the object itself; the caller adds that one first. The
// depth limit ends the recursion on circular links, as in addhierarchy.
int kq_baseed_scn3dobj3dlinkaddselect(kq_tscn3d *scene, int object, int depth)
{
    if (scene == nullptr || depth > kq_scn3d_getnbobj3d(scene))
        return 0;
    for (int c = 0; c < kq_scn3d_getobj3dnbchild(scene, object); c++) {
        const int child = kq_scn3d_getobj3dchild(scene, object, c);
        char text[kq_str_size] = {};
        // One level more than depth, because the scene's own name stands unindented at the top. A
        // root has two blanks, its children, listed with depth 1, have four, and theirs six.
        for (int d = 0; d <= depth; d++)
            append(text, "  ");
        append(text, obj3ds(scene).get(child));
        kq_winbox_addselect(child, text, 0);
        kq_baseed_scn3dobj3dlinkaddselect(scene, child, depth + 1);
    }
    return 0;
}

// Returns 1 on a choice and 0 on a cancel, with the chosen id in *parent. The result is needed to
// tell the two apart, since -1 is also a valid choice.
int kq_baseed_scn3dobj3dselectparent(kq_tscn3d *scene, int *parent)
{
    if (scene == nullptr)
        return 0;
    // The scene itself is offered first, under id -1, meaning no parent: objects linked to it
    // become roots.
    kq_winbox_addselect(-1, kq_scn3d_getname(scene) != nullptr ? kq_scn3d_getname(scene) : "", 0);
    for (int r = 0; r < kq_scn3d_getnbparentobj3d(scene); r++) {
        const int root = kq_scn3d_getindexedparentobj3d(scene, r);
        char text[kq_str_size] = "  ";
        append(text, obj3ds(scene).get(root));
        kq_winbox_addselect(root, text, 0);
        kq_baseed_scn3dobj3dlinkaddselect(scene, root, 1);
    }
    return kq_winbox_select("Select parent object to link", parent, nullptr, -1, -1, 0) >= 0 ? 1 : 0;
}

int kq_baseed_scn3dobj3doptimize(kq_tscn3d *scene, int index)
{
    if (scene == nullptr || !takeindex(scene, index))
        return 0;
    // Only the current object is worked on, even when several are selected, because the dialog
    // starts from the face count of a single one.
    const int current = kq_baseed_getcurrentselected(kq_baseed_selectkindobj3d);
    kq_tobj3d *object = kq_scn3d_getindexedobj3d(scene, current);
    if (object == nullptr)
        return 0;
    int faces = kq_obj3d_getnbface(object);
    int size = 0;
    kq_winbox_modify("Number of faces", &faces, 0, kq_baseed_valuemax, -1, -1);
    kq_winbox_modify("Size min", &size, 0, kq_baseed_valuemax, -1, -1);
    kq_scn3d_optimizeobj3dface(scene, current, faces, static_cast<float>(size));
    kq_scn3d_check(scene);
    return 0;
}

int kq_baseed_scn3dobj3ddelete(kq_tscn3d *scene, int index)
{
    if (scene == nullptr)
        return 0;
    if (index == -1 && kq_baseed_getnbselected(kq_baseed_selectkindobj3d) == 0) {
        for (;;) {
            // The list is built again from the scene on each pass, so its count follows the
            // deletions without a counter of its own.
            addnames(obj3ds(scene), false);
            const int chosen =
                kq_winbox_select("Select actor to delete", nullptr, nullptr, -1, -1, kq_winbox_selectsort);
            // Leaves the loop rather than the function: the material purge and the check below
            // must still run for what was deleted.
            if (chosen < 0)
                break;
            kq_scn3d_deleteobj3d(scene, chosen);
        }
    } else {
        if (!takeindex(scene, index))
            return 0;
        deletehighestfirst(kq_baseed_selectkindobj3d, [&](int i) {
            // Asked of the scene each time, so an index that no longer names an object is skipped
            // and its cell still goes.
            if (kq_scn3d_getindexedobj3d(scene, i) != nullptr)
                kq_scn3d_deleteobj3d(scene, i);
        });
    }
    kq_scn3d_purgematerial3d(scene);
    kq_scn3d_check(scene);
    kq_baseed_selectnone();
    return 0;
}

int kq_baseed_scn3dobj3dcopy(kq_tscn3d *scene, int index)
{
    if (scene == nullptr || !takeindex(scene, index))
        return 0;
    // Copies go to the end of the list: the cells keep naming their objects.
    forselected(scene, [&](int i) { kq_scn3d_copyobj3d(scene, i); });
    kq_scn3d_check(scene);
    return 0;
}

int kq_baseed_scn3dobj3dlink(kq_tscn3d *scene, int index)
{
    if (scene == nullptr || !takeindex(scene, index))
        return 0;
    // The parent is asked for once, after takeindex has settled the selection, and then serves all
    // the selected objects.
    int parent = -1;
    if (kq_baseed_scn3dobj3dselectparent(scene, &parent) == 0)
        parent = -1; // a cancel makes them roots
    forselected(scene, [&](int i) { kq_scn3d_linkobj3d(scene, i, parent); });
    return 0;
}

// ---- replacing the editor's scene: each empties the selection ----

int kq_baseed_convertworld3dtoscn3d(kq_tworld3d *world)
{
    if (world == nullptr)
        return 0;
    if (kq_tscn3d *old = kq_baseed_getptrscn3d()) {
        // Taken out of the editor before it is freed, so that the editor never holds a pointer to
        // a freed scene. The world below is handled in the same order.
        kq_baseed_setptrscn3d(nullptr);
        kq_scn3d_free(old);
    }
    // The conversion reads the world, so it has to come before the world is freed.
    kq_tscn3d *scene = kq_world3d_converttoscn3d(world);
    kq_baseed_setptrworld3d(nullptr);
    kq_world3d_free(world);
    kq_baseed_setptrscn3d(scene);
    return 0;
}

// Returns the world the caller must store from now on. When no scene can be had, through a cancel
// or a failed load, that is the one passed in, untouched; otherwise the old one has been freed and
// a new one is returned.
kq_tworld3d *kq_baseed_buildworld3d(kq_tworld3d *world)
{
    // The build consumes the editor's scene.
    kq_tscn3d *scene = kq_baseed_getptrscn3d();
    if (scene != nullptr) {
        // Detached but not freed, since the build takes the scene over.
        kq_baseed_setptrscn3d(nullptr);
    } else {
        char path[kq_str_size] = {};
        kq_winbox_fileselect("Load 3d scene", "scn", path, -1, -1);
        // The path starts empty and is still empty when no file was chosen.
        if (path[0] == 0)
            return world;
        scene = kq_scn3d_load(path);
        if (scene == nullptr)
            return world;
    }
    if (world != nullptr) {
        // Not left pointing at a freed world until the caller stores the new one.
        if (kq_baseed_getptrworld3d() == world)
            kq_baseed_setptrworld3d(nullptr);
        kq_world3d_free(world);
        // The name belonged to the world just freed and must not pass to the new one.
        ptr_tbaseed.world3dfilename[0] = 0;
    }
    // Copied into a local buffer because the name belongs to the scene, which is handed over in
    // the same call.
    char name[kq_str_size];
    kq_str_copy(name, kq_scn3d_getname(scene) != nullptr ? kq_scn3d_getname(scene) : "");
    return kq_world3d_build(name, scene);
}
