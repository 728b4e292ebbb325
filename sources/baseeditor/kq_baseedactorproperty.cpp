// The actor tools on the property dialog frame: the "Actor property"
// dialog, the copy of the selected actors to the placement point and the
// insert of a new actor of a chosen model.
#include <cstdio>
#include <vector>

#include "kq_actor.h"
#include "kq_base.h"
#include "kq_baseed.h"
#include "kq_baseed_local.h"
#include "kq_baseedbasic.h"
#include "kq_consolprint.h"
#include "kq_field.h"
#include "kq_model.h"
#include "kq_str.h"
#include "kq_texteditor.h"
#include "kq_texteditorview.h"
#include "kq_winbox.h"
#include "kq_winboxselect.h"

namespace {

constexpr int kq_baseed_kindactor = 0;

// The copies: first position, first angles, bounding size x, y, z, r; the
// texts name, class and model.
enum { vpos = 0, vang = 3, vbound = 6 };
// Slots in d.text, as the ones above are slots in d.value. A control names its slot in the last
// column of its row.
enum { tname = 0, tclass, tmodel };

// One step inside the limits of a 32-bit int at either end.
constexpr int posmin = -2147483647, posmax = 2147483646;
constexpr int m = kq_baseed_slotmask;

// The first string ties a row to its entry in kq_baseed_actoractions, so the two tables must spell
// it alike. The second is the caption where it differs: "Modelselect" shows "Model", a name the
// text row already uses. The three Move checks share one slot and carry the bits 1, 2 and 4.
const kq_tbaseedcontrol kq_baseed_actorcontrols[] = {
    {"Name", nullptr, kq_baseed_controltext, 2, 2, 64, 0, 0, tname},
    {"Class", nullptr, kq_baseed_controltext, 2, 13, 64, 0, 0, tclass},
    {"Edit field", nullptr, kq_baseed_controlbutton, 254, 51, 0, 0, 0, 0},
    {"Posx", nullptr, kq_baseed_controlint, 2, 38, 10, posmin, posmax, vpos},
    {"Posy", nullptr, kq_baseed_controlint, 2, 48, 10, posmin, posmax, vpos + 1},
    {"Posz", nullptr, kq_baseed_controlint, 2, 58, 10, posmin, posmax, vpos + 2},
    {"Angx", nullptr, kq_baseed_controlint, 74, 38, 5, 0, 8191, vang},
    {"Angy", nullptr, kq_baseed_controlint, 74, 48, 5, 0, 8191, vang + 1},
    {"Angz", nullptr, kq_baseed_controlint, 74, 58, 5, 0, 8191, vang + 2},
    {"Move x", nullptr, kq_baseed_controlcheck, 135, 38, 0, 1, 0, m},
    {"Move y", nullptr, kq_baseed_controlcheck, 135, 48, 0, 2, 0, m},
    {"Move z", nullptr, kq_baseed_controlcheck, 135, 58, 0, 4, 0, m},
    {"Move", nullptr, kq_baseed_controlbutton, 2, 80, 0, 0, 0, 0},
    {"Goto camera", nullptr, kq_baseed_controlbutton, 56, 80, 0, 0, 0, 0},
    {"Locate", nullptr, kq_baseed_controlbutton, 205, 80, 0, 0, 0, 0},
    {"Rotate", nullptr, kq_baseed_controlbutton, 25, 80, 0, 0, 0, 0},
    {"Export field", nullptr, kq_baseed_controlbutton, 246, 77, 0, 0, 0, 0},
    {"Copy field", nullptr, kq_baseed_controlbutton, 254, 64, 0, 0, 0, 0},
    {"Modelselect", "Model", kq_baseed_controlbutton, 274, 38, 0, 0, 0, 0},
    {"Model", nullptr, kq_baseed_controltext, 2, 24, 64, 0, 0, tmodel},
    {"Line", nullptr, kq_baseed_controlline, 2, 34, 298, 0, 0, 0},
    {"Find floor", nullptr, kq_baseed_controlbutton, 107, 80, 0, 0, 0, 0},
    {"Cursor cast", nullptr, kq_baseed_controlbutton, 154, 80, 0, 0, 0, 0},
    {"Classselect", "Class", kq_baseed_controlbutton, 248, 38, 0, 0, 0, 0},
    {"Boundingx", nullptr, kq_baseed_controlint, 182, 38, 5, 0, 65536, vbound},
    {"Boundingy", nullptr, kq_baseed_controlint, 182, 48, 5, 0, 65536, vbound + 1},
    {"Boundingz", nullptr, kq_baseed_controlint, 182, 58, 5, 0, 65536, vbound + 2},
    {"Boundingr", nullptr, kq_baseed_controlint, 182, 68, 5, 0, 65536, vbound + 3},
};

// The cast holds because edit opens this kind of dialog with an actor as its object.
kq_tactor *actorof(const kq_tbaseeddialog &d)
{
    return static_cast<kq_tactor *>(d.object);
}

// The dialog and the copy tool work on the first position, not on the one the actor holds at the
// moment.
kq_tbaseedpoint firstpos(kq_tactor *actor)
{
    kq_tbaseedpoint p{};
    kq_actor_getfirstpos(actor, &p.x, &p.y, &p.z);
    return p;
}

kq_tbaseedpoint getpos(kq_tbaseeddialog &d)
{
    return firstpos(actorof(d));
}

// The first and the current position.
void setpos(kq_tbaseeddialog &d, const kq_tbaseedpoint &p)
{
    kq_actor_setfirstpos(actorof(d), p.x, p.y, p.z);
}

// The pointer identifies the actor while its index may change, so the index is looked up anew. A
// negative one means that the level does not hold the actor, and the answer is false.
bool find(kq_tbaseeddialog &d)
{
    d.index = kq_base_getactorindex(d.base, actorof(d));
    return d.index >= 0;
}

// A null name becomes an empty text, so the boxes have a string to show in either case.
void text(char *to, const char *from)
{
    kq_str_copysize(to, from != nullptr ? from : "", kq_str_size);
}

// The bounding size only at opening: the user's typing there stays.
void read(kq_tbaseeddialog &d, bool opening)
{
    kq_tactor *actor = actorof(d);
    int *v = d.value;
    text(d.text[tname], kq_actor_getname(actor));
    text(d.text[tclass], kq_actor_getclassname(actor));
    text(d.text[tmodel], kq_actor_getmodelname(d.base, actor));
    const kq_tbaseedpoint p = firstpos(actor);
    // The casts cut towards zero: 12.7 shows as 12 and -12.7 as -12. Reading leaves the actor's
    // own fractions alone.
    v[vpos] = static_cast<int>(p.x);
    v[vpos + 1] = static_cast<int>(p.y);
    v[vpos + 2] = static_cast<int>(p.z);
    kq_actor_getfirstang(actor, &v[vang], &v[vang + 1], &v[vang + 2]);
    if (!opening)
        return;
    // The four sizes x, y, z and r go to the slots from vbound on, cut to whole numbers like the
    // position.
    float b[4] = {};
    kq_actor_getboundingsize(actor, &b[0], &b[1], &b[2], &b[3]);
    for (int k = 0; k < 4; k++)
        v[vbound + k] = static_cast<int>(b[k]);
}

// Takes the name as typed; the search for a free number belongs to the copy and insert tools.
void setname(kq_tbaseeddialog &d)
{
    kq_actor_setname(actorof(d), d.text[tname]);
    kq_baseed_dialogredraw(d);
}

void setclass(kq_tbaseeddialog &d)
{
    kq_actor_setclassname(actorof(d), d.text[tclass]);
    kq_baseed_dialogredraw(d);
}

// The first and the current angles from the three copies.
void writeangles(kq_tbaseeddialog &d)
{
    // Takes all three copies at once, so they must be current before the call. dragangle changes
    // one of them and then calls this.
    const int *a = d.value + vang;
    kq_actor_setfirstang(actorof(d), a[0], a[1], a[2]);
    kq_actor_setang(actorof(d), a[0], a[1], a[2]);
}

// One angle from its copy, the other two as the actor holds them.
template <int axis> void setangle(kq_tbaseeddialog &d)
{
    // Starting from the actor's angles keeps a half-typed value in another box out of it: with 10,
    // 20, 30 held and 2048 entered for axis 1, the actor gets 10, 2048, 30.
    int a[3] = {};
    kq_actor_getfirstang(actorof(d), &a[0], &a[1], &a[2]);
    a[axis] = d.value[vang + axis];
    kq_actor_setfirstang(actorof(d), a[0], a[1], a[2]);
    kq_actor_setang(actorof(d), a[0], a[1], a[2]);
    kq_baseed_dialogredraw(d);
}

// The axis is a template argument because the action table takes functions that receive the dialog
// alone.
template <int axis> void setposition(kq_tbaseeddialog &d)
{
    kq_baseed_dialogsetposaxis(d, axis);
}

template <int axis> void setbounding(kq_tbaseeddialog &d)
{
    // The other three sizes come from the actor rather than from the copies, which were cut to
    // whole numbers: with 10.5 held in x, a new y leaves x at 10.5.
    float b[4] = {};
    kq_actor_getboundingsize(actorof(d), &b[0], &b[1], &b[2], &b[3]);
    b[axis] = static_cast<float>(d.value[vbound + axis]);
    kq_actor_setboundingsize(actorof(d), b[0], b[1], b[2], b[3]);
    kq_baseed_dialogredraw(d);
}

// The project's script classes by their file names; the typed line or the
// entry chosen becomes the class, and a cancel clears it.
void classselect(kq_tbaseeddialog &d)
{
    for (int i = 0; i < kq_baseed_getnbbasic(); i++) {
        char name[kq_str_size] = {};
        kq_twbtexteditor *doc = kq_baseed_getindexedbasic(i);
        // A slot without a document still adds a row, with whatever file name an empty path gives,
        // so row numbers keep matching the script indices.
        kq_str_getfilename(name, doc != nullptr ? kq_winbox_texteditorgetname(doc) : "");
        kq_winbox_addselect(i, name, 0);
    }
    // Starts empty, which is what makes a cancel clear the class. Only this text is used
    // afterwards, not the row number.
    char chosen[kq_str_size] = {};
    int id = 0;
    kq_winbox_select("Select class", &id, chosen, -1, -1, kq_winbox_selectsort);
    kq_actor_setclassname(actorof(d), chosen);
    text(d.text[tclass], chosen);
    kq_baseed_dialogredraw(d);
}

// Serves as the row callback of the model list and is also called directly by
// kq_baseed_insertactor, so base must be a kq_tbase in both cases.
const char *modelname(void *base, int i)
{
    return kq_model_getname(kq_base_getindexedmodel(static_cast<kq_tbase *>(base), i));
}

// Passes -1 so that the list is offered; the callers treat a negative result as no choice.
int pickmodel(kq_tbase *base)
{
    return kq_baseed_pick(-1, "Select model", kq_base_getnbmodel(base), modelname, base);
}

void modelselect(kq_tbaseeddialog &d)
{
    const int model = pickmodel(d.base);
    // Without a choice the actor keeps its model, and only the redraw below takes place.
    if (model >= 0)
        kq_actor_setmodelindex(d.base, actorof(d), model);
    kq_baseed_dialogredraw(d);
}

// The sheet replaced by a copy of from's (none for none).
void takesheet(kq_tactor *to, kq_tactor *from)
{
    kq_tfield *source = kq_actor_getfield(from);
    // The copy is made before the old sheet is freed, so the call would hold even if both were the
    // same actor. Each actor gets a sheet of its own; a shared one would be freed twice when both
    // are replaced.
    kq_tfield *copy = source != nullptr ? kq_field_copy(source) : nullptr;
    if (kq_tfield *old = kq_actor_getfield(to))
        kq_field_free(old);
    kq_actor_setfield(to, copy);
}

void copyfield(kq_tbaseeddialog &d)
{
    const int from = kq_baseed_pick(-1, "Select actor", kq_base_getnbactor(d.base), kq_baseed_actorname, d.base);
    // Choosing the actor itself changes nothing. d.index has to be current for this test, which is
    // what find provides.
    if (from >= 0 && from != d.index)
        takesheet(actorof(d), kq_base_getindexedactor(d.base, from));
    kq_baseed_dialogredraw(d);
}

void editfield(kq_tbaseeddialog &d)
{
    kq_tactor *actor = actorof(d);
    // The pointer the editor returns is the one the actor keeps, whether or not it is the one
    // passed in.
    kq_actor_setfield(actor, kq_baseed_editfield(kq_actor_getfield(actor), "Actor field",
                                                 kq_winbox_texteditorcreatetreeselect(nullptr)));
    kq_baseed_dialogredraw(d);
}

// Gives this actor's sheet to the others of the same kind and reports how many were reached.
void exportfield(kq_tbaseeddialog &d)
{
    kq_tactor *actor = actorof(d);
    int count = 0;
    for (int a = 0; a < kq_base_getnbactor(d.base); a++) {
        kq_tactor *other = kq_base_getindexedactor(d.base, a);
        // Both the model and the class must match, the class in any case. An actor of the same
        // model with a different class keeps its sheet.
        if (other == actor || kq_actor_getmodelindex(other) != kq_actor_getmodelindex(actor) ||
            kq_str_cmpcase(kq_actor_getclassname(other), kq_actor_getclassname(actor)) != 0)
            continue;
        // Each match gets a separate copy. If this actor has no sheet, the others lose theirs and
        // still count.
        takesheet(other, actor);
        count++;
    }
    char line[kq_str_size];
    std::snprintf(line, sizeof line, "Number of exported field to actor: %d", count);
    kq_winbox_printconsol(line);
    kq_winbox_consol(-1, -1);
    kq_baseed_dialogredraw(d);
}

// Callback of the live drag: user is the dialog that rotate passed on. The change goes into the
// copy first, then all three angles go to the actor, so the figures and the actor move together.
void dragangle(void *user, int axis, int delta)
{
    kq_tbaseeddialog &d = *static_cast<kq_tbaseeddialog *>(user);
    d.value[vang + axis] += delta;
    writeangles(d);
}

void rotate(kq_tbaseeddialog &d)
{
    kq_baseed_dialoglive(d, dragangle, false);
}

// The position buttons go to the dialog functions shared with other kinds; the rest go to the
// functions above. A new button needs a row here and one in the controls with the same name.
const kq_tbaseedaction kq_baseed_actoractions[] = {
    {"Name", setname},
    {"Class", setclass},
    {"Posx", setposition<0>},
    {"Posy", setposition<1>},
    {"Posz", setposition<2>},
    {"Angx", setangle<0>},
    {"Angy", setangle<1>},
    {"Angz", setangle<2>},
    {"Boundingx", setbounding<0>},
    {"Boundingy", setbounding<1>},
    {"Boundingz", setbounding<2>},
    {"Boundingr", setbounding<3>},
    {"Classselect", classselect},
    {"Modelselect", modelselect},
    {"Copy field", copyfield},
    {"Edit field", editfield},
    {"Export field", exportfield},
    {"Move", kq_baseed_dialogmove},
    {"Rotate", rotate},
    {"Goto camera", kq_baseed_dialoggotocamera},
    {"Find floor", kq_baseed_dialogfindfloor},
    {"Cursor cast", kq_baseed_dialogcursorcast},
    {"Locate", kq_baseed_dialoglocate},
};

} // namespace

// Filled by position, so the order must follow the struct's members. The row counts are computed
// from the tables and follow them when rows are added. vpos tells where the three position copies
// begin in d.value.
constexpr kq_tbaseeddialogkind kq_baseed_actorkind{
    "Actor property",
    300,
    92,
    kq_baseed_actorcontrols,
    sizeof kq_baseed_actorcontrols / sizeof kq_baseed_actorcontrols[0],
    kq_baseed_actoractions,
    sizeof kq_baseed_actoractions / sizeof kq_baseed_actoractions[0],
    false,
    true,
    find,
    read,
    kq_baseed_dialogrestore,
    getpos,
    setpos,
    vpos,
    true,
    true,
};

namespace {

// Followed by pointer: the redraw before it may re-sort the actors.
void edit(kq_tbase *base, kq_tactor *actor)
{
    kq_baseed_dialogedit(&kq_baseed_actorkind, base, actor, true);
}

} // namespace

void kq_baseed_actorproperty(kq_tbase *base, int index)
{
    if (base == nullptr)
        return;
    // An index of -1 brings up the list; a negative result means there is nothing to edit.
    index = kq_baseed_pick(index, "Select actor", kq_base_getnbactor(base), kq_baseed_actorname, base);
    if (index >= 0)
        edit(base, kq_base_getindexedactor(base, index));
}

void kq_baseed_copyactor(kq_tbase *base, int index)
{
    if (base == nullptr || index < -1 || index >= kq_base_getnbactor(base))
        return;
    // The list is offered only when neither an index nor a selection says what to copy.
    if (index == -1 && kq_baseed_getnbselected(kq_baseed_kindactor) == 0)
        index = kq_baseed_choose("Select actor to copy", kq_base_getnbactor(base), kq_baseed_actorname, base);
    // An actor outside the selection replaces it; one inside leaves it as it is, so the whole
    // group is copied.
    if (index >= 0 && kq_baseed_isselected(index, kq_baseed_kindactor) == 0)
        kq_baseed_selectone(index, kq_baseed_kindactor);
    // The sources before any copy joins the list.
    std::vector<kq_tactor *> sources;
    for (int n = 0; n < kq_baseed_getnbselected(kq_baseed_kindactor); n++)
        if (kq_tactor *a = kq_base_getindexedactor(base, kq_baseed_getindexedselected(n, kq_baseed_kindactor)))
            sources.push_back(a);
    // Also the end of a cancelled list, since nothing was selected then.
    if (sources.empty())
        return;
    const kq_tbaseedpoint p = kq_baseed_placement(base);
    const kq_tbaseedpoint first = firstpos(sources[0]);
    // One offset, measured from the first source, moves the whole group and keeps its shape. With
    // the placement at 100, 0, 50 and the first source at 40, 0, 50 it is 60, 0, 0, so a source at
    // 70, 0, 80 gets its copy at 130, 0, 80.
    const kq_tbaseedpoint offset{p.x - first.x, p.y - first.y, p.z - first.z};
    kq_tactor *last = nullptr;
    for (kq_tactor *source : sources) {
        char name[kq_str_size] = {};
        int number = 0;
        kq_baseed_newactorname(base, kq_actor_getmodelname(base, source), number, name);
        // The source's index is looked up from its pointer each time, because the copies made so
        // far may have moved it.
        kq_tactor *copy = kq_base_getindexedactor(base, kq_base_copyactor(base, kq_base_getactorindex(base, source)));
        if (copy == nullptr)
            continue;
        kq_actor_setname(copy, name);
        const kq_tbaseedpoint s = firstpos(source);
        kq_actor_setfirstpos(copy, s.x + offset.x, s.y + offset.y, s.z + offset.z);
        // Only a copy that was made counts, so a failure at the end still leaves an earlier one to
        // edit.
        last = copy;
    }
    if (last == nullptr)
        return;
    // The selection passes from the sources to the last copy. This stands before the redraw, while
    // the index just looked up still fits.
    kq_baseed_selectone(kq_base_getactorindex(base, last), kq_baseed_kindactor);
    kq_baseed_redrawide();
    edit(base, last);
}

void kq_baseed_insertactor(kq_tbase *base)
{
    if (base == nullptr)
        return;
    const int model = pickmodel(base);
    // Without a model no actor is made, and neither a name nor a place is worked out.
    if (model < 0)
        return;
    char name[kq_str_size] = {};
    int number = 0;
    kq_baseed_newactorname(base, modelname(base, model), number, name);
    const kq_tbaseedpoint p = kq_baseed_placement(base);
    // The new actor takes the editor camera's heading, with the other two angles at zero. The
    // index returned is turned into a pointer at once, because the redraw below may reorder the
    // actors.
    kq_tactor *actor = kq_base_getindexedactor(
        base, kq_base_insertactor(base, name, model, p.x, p.y, p.z, 0, ptr_tbaseed.cameraang[1], 0));
    if (actor == nullptr)
        return;
    kq_baseed_redrawide();
    edit(base, actor);
}

namespace {

// The tools return nothing, so the comma supplies the 0 that a menu entry has to return. With -1,
// Copy works on the selection and falls back to the list.
const kq_tbaseedmenuitem kq_baseed_actortoolitems[] = {
    {"Edit/Actor", "Insert", [] { return kq_baseed_insertactor(kq_baseed_getptrbase()), 0; }},
    {"Edit/Actor", "Copy", [] { return kq_baseed_copyactor(kq_baseed_getptrbase(), -1), 0; }},
    {"Edit/Actor", "Property", [] { return kq_baseed_actorproperty(kq_baseed_getptrbase(), -1), 0; }},
};
// Runs during static initialization, after the table above it in the same file; the bool only
// gives the call a place to stand.
[[maybe_unused]] const bool kq_baseed_actortoollent =
    kq_baseed_lendmenus(kq_baseed_actortoolitems, sizeof kq_baseed_actortoolitems / sizeof kq_baseed_actortoolitems[0]);

} // namespace
