// The event box tools: the "Eventbox property" dialog on the property
// dialog frame, the insert at the placement point and the copy.
#include "kq_base.h"
#include "kq_baseed.h"
#include "kq_baseed_local.h"
#include "kq_eventbox.h"
#include "kq_field.h"
#include "kq_texteditorview.h"
#include "kq_winboxdialog.h"

namespace {

// Edits an event box through a table-driven dialog and adds new or copied boxes to the level. The
// control table names the inputs and their slots in d.value, the action table ties a control name
// to a handler, and the kind at the end hands both to the shared dialog frame. Data goes round in
// a circle: read copies the box into d.value and d.text, and the set handlers write those copies
// back and ask for a redraw. Insert and copy first append the box, then place it, then open the
// same dialog on it.
constexpr int kq_baseed_kindeventbox = 2;

// The copies: position, half sizes, angles, type; the name is text 0.
enum { vposx = 0, vsizex = 3, vangx = 6, vtype = 9 };

// Both limits lie one inside the range of a 32-bit int, which runs from -2147483648 to 2147483647.
constexpr int posmin = -2147483647, posmax = 2147483646;
constexpr int m = kq_baseed_slotmask;

// The last number is the slot of the copy. Move x, y and z share the mask slot with the bits 1, 2
// and 4, so x and z together make 5. Cube and Sphere share vtype with the values 0 and 1, the
// latter being the type that dragsize tests for.
const kq_tbaseedcontrol kq_baseed_eventboxcontrols[] = {
    {"Name", nullptr, kq_baseed_controltext, 2, 2, 64, 0, 0, 0},
    {"Edit field", nullptr, kq_baseed_controlbutton, 259, 42, 0, 0, 0, 0},
    {"Posx", nullptr, kq_baseed_controlint, 2, 19, 10, posmin, posmax, vposx},
    {"Posy", nullptr, kq_baseed_controlint, 2, 31, 10, posmin, posmax, vposx + 1},
    {"Posz", nullptr, kq_baseed_controlint, 2, 43, 10, posmin, posmax, vposx + 2},
    {"Sizex", nullptr, kq_baseed_controlint, 79, 19, 5, 0, 32767, vsizex},
    {"Sizey", nullptr, kq_baseed_controlint, 79, 31, 5, 0, 32767, vsizex + 1},
    {"Sizez", nullptr, kq_baseed_controlint, 79, 43, 5, 0, 32767, vsizex + 2},
    {"Move x", nullptr, kq_baseed_controlcheck, 197, 19, 0, 1, 0, m},
    {"Move y", nullptr, kq_baseed_controlcheck, 197, 31, 0, 2, 0, m},
    {"Move z", nullptr, kq_baseed_controlcheck, 197, 43, 0, 4, 0, m},
    {"Move", nullptr, kq_baseed_controlbutton, 2, 55, 0, 0, 0, 0},
    {"Goto camera", nullptr, kq_baseed_controlbutton, 79, 55, 0, 0, 0, 0},
    {"Locate", nullptr, kq_baseed_controlbutton, 228, 55, 0, 0, 0, 0},
    {"Size", nullptr, kq_baseed_controlbutton, 25, 55, 0, 0, 0, 0},
    {"Copy field", nullptr, kq_baseed_controlbutton, 259, 55, 0, 0, 0, 0},
    {"Line", nullptr, kq_baseed_controlline, 2, 14, 304, 0, 0, 0},
    {"Find floor", nullptr, kq_baseed_controlbutton, 130, 55, 0, 0, 0, 0},
    {"Cursor cast", nullptr, kq_baseed_controlbutton, 177, 55, 0, 0, 0, 0},
    {"Angx", nullptr, kq_baseed_controlint, 130, 19, 5, -8192, 8192, vangx},
    {"Cube", nullptr, kq_baseed_controlcheck, 259, 19, 0, 0, 0, vtype},
    {"Sphere", nullptr, kq_baseed_controlcheck, 259, 29, 0, 0, 1, vtype},
    {"Rotate", nullptr, kq_baseed_controlbutton, 48, 55, 0, 0, 0, 0},
    {"Angy", nullptr, kq_baseed_controlint, 130, 31, 5, -8192, 8192, vangx + 1},
    {"Angz", nullptr, kq_baseed_controlint, 130, 43, 5, -8192, 8192, vangx + 2},
    {"Id", nullptr, kq_baseed_controlbutton, 244, 42, 0, 0, 0, 0},
};

// d.object carries no type. The cast holds because edit, the one place that uses this dialog kind
// here, passes an event box.
kq_teventbox *boxof(const kq_tbaseeddialog &d)
{
    return static_cast<kq_teventbox *>(d.object);
}

kq_tbaseedpoint firstpos(kq_teventbox *box)
{
    kq_tbaseedpoint p{};
    kq_eventbox_getfirstpos(box, &p.x, &p.y, &p.z);
    return p;
}

void setfirstpos(kq_teventbox *box, const kq_tbaseedpoint &p)
{
    kq_eventbox_setfirstpos(box, p.x, p.y, p.z);
}

kq_tbaseedpoint getpos(kq_tbaseeddialog &d)
{
    return firstpos(boxof(d));
}

void setpos(kq_tbaseeddialog &d, const kq_tbaseedpoint &p)
{
    setfirstpos(boxof(d), p);
}

bool find(kq_tbaseeddialog &d)
{
    // The index is looked up again from the pointer, and a negative one means that the level does
    // not hold this box.
    d.index = kq_base_geteventboxindex(d.base, boxof(d));
    return d.index >= 0;
}

void read(kq_tbaseeddialog &d, bool opening)
{
    kq_teventbox *box = boxof(d);
    int *v = d.value;
    // The name is copied only on opening, so a later refresh does not overwrite text that is being
    // typed.
    if (opening)
        kq_str_copysize(d.text[0], kq_eventbox_getname(box), kq_str_size);
    const kq_tbaseedpoint p = firstpos(box);
    float s[3] = {};
    kq_eventbox_getsize(box, &s[0], &s[1], &s[2]);
    const float f[6] = {p.x, p.y, p.z, s[0], s[1], s[2]};
    // Fills slots 0 to 5, the position and then the half sizes. The cast cuts the fraction off
    // towards zero: 12.7 becomes 12 and -12.7 becomes -12.
    for (int k = 0; k < 6; k++)
        v[vposx + k] = static_cast<int>(f[k]);
    kq_eventbox_getang(box, &v[vangx], &v[vangx + 1], &v[vangx + 2]);
    v[vtype] = kq_eventbox_gettype(box);
}

void setname(kq_tbaseeddialog &d)
{
    kq_eventbox_setname(boxof(d), d.text[0]);
    kq_baseed_dialogredraw(d);
}

void setsize(kq_tbaseeddialog &d)
{
    const int *v = d.value + vsizex;
    // All three half sizes go back together, whichever of them was edited.
    kq_eventbox_setsize(boxof(d), static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2]));
    kq_baseed_dialogredraw(d);
}

void setang(kq_tbaseeddialog &d)
{
    const int *v = d.value + vangx;
    kq_eventbox_setang(boxof(d), v[0], v[1], v[2]);
    kq_baseed_dialogredraw(d);
}

void settype(kq_tbaseeddialog &d)
{
    kq_eventbox_settype(boxof(d), d.value[vtype]);
    kq_baseed_dialogredraw(d);
}

void setid(kq_tbaseeddialog &d)
{
    int id = kq_eventbox_getcollisionid(boxof(d));
    // The id has no slot in d.value, so it is read, edited and written back within this one call.
    kq_winbox_idmodify("Collision id", &id, -1, -1);
    kq_eventbox_setcollisionid(boxof(d), id);
    kq_baseed_dialogredraw(d);
}

// A sphere's radius follows any drag; a box's half size that of the axis.
void dragsize(void *user, int axis, int delta)
{
    kq_teventbox *box = boxof(*static_cast<kq_tbaseeddialog *>(user));
    // Type 1 is the sphere. The axis plays no part, so a delta of 5 takes a radius of 20 to 25.
    if (kq_eventbox_gettype(box) == 1) {
        kq_eventbox_setradius(box, kq_eventbox_getradius(box) + static_cast<float>(delta));
        return;
    }
    // A negative axis stands for no axis chosen and would index before the start of s.
    if (axis < 0)
        return;
    float s[3] = {};
    kq_eventbox_getsize(box, &s[0], &s[1], &s[2]);
    s[axis] += static_cast<float>(delta);
    kq_eventbox_setsize(box, s[0], s[1], s[2]);
}

void dragang(void *user, int axis, int delta)
{
    kq_teventbox *box = boxof(*static_cast<kq_tbaseeddialog *>(user));
    int a[3] = {};
    kq_eventbox_getang(box, &a[0], &a[1], &a[2]);
    a[axis] += delta;
    kq_eventbox_setang(box, a[0], a[1], a[2]);
}

void size(kq_tbaseeddialog &d)
{
    // The flag is true for a sphere alone, whose drag needs no axis.
    kq_baseed_dialoglive(d, dragsize, kq_eventbox_gettype(boxof(d)) == 1);
}

void rotate(kq_tbaseeddialog &d)
{
    // dragang uses the axis as an index, so a rotation passes false whatever the type of the box.
    kq_baseed_dialoglive(d, dragang, false);
}

// The copy is taken before the old field goes: choosing this box itself
// leaves it an equal copy of its own field.
void copyfield(kq_tbaseeddialog &d)
{
    // Passing -1 makes the list open, and a cancel leaves the field alone.
    const int from = kq_baseed_pick(-1, "Select eventbox", kq_base_getnbeventbox(d.base), kq_baseed_eventboxname,
                                    d.base);
    if (from >= 0) {
        kq_tfield *source = kq_eventbox_getfield(kq_base_getindexedeventbox(d.base, from));
        kq_tfield *copy = source != nullptr ? kq_field_copy(source) : nullptr;
        if (kq_tfield *old = kq_eventbox_getfield(boxof(d)))
            kq_field_free(old);
        // When the chosen box has no field, copy is null and this box ends up without one too.
        kq_eventbox_setfield(boxof(d), copy);
    }
    kq_baseed_dialogredraw(d);
}

void editfield(kq_tbaseeddialog &d)
{
    kq_teventbox *box = boxof(d);
    // The box must take the returned pointer, since the editor may have freed the old field and
    // given back null.
    kq_eventbox_setfield(box, kq_baseed_editfield(kq_eventbox_getfield(box), "Eventbox field",
                                                  kq_winbox_texteditorcreatetreeselect(nullptr)));
    kq_baseed_dialogredraw(d);
}

// The names must match those in the control table. The kq_baseed_dialog handlers know nothing of
// event boxes and reach the position through getpos and setpos in the kind below.
const kq_tbaseedaction kq_baseed_eventboxactions[] = {
    {"Name", setname},
    {"Posx", kq_baseed_dialogsetpos},
    {"Posy", kq_baseed_dialogsetpos},
    {"Posz", kq_baseed_dialogsetpos},
    {"Sizex", setsize},
    {"Sizey", setsize},
    {"Sizez", setsize},
    {"Angx", setang},
    {"Angy", setang},
    {"Angz", setang},
    {"Cube", settype},
    {"Sphere", settype},
    {"Id", setid},
    {"Move", kq_baseed_dialogmove},
    {"Size", size},
    {"Rotate", rotate},
    {"Goto camera", kq_baseed_dialoggotocamera},
    {"Find floor", kq_baseed_dialogfindfloor},
    {"Cursor cast", kq_baseed_dialogcursorcast},
    {"Locate", kq_baseed_dialoglocate},
    {"Copy field", copyfield},
    {"Edit field", editfield},
};

// The values are matched by position, so their order must follow the struct. Both counts are
// computed from the tables and follow when a row is added.
constexpr kq_tbaseeddialogkind kq_baseed_eventboxkind{
    "Eventbox property",
    305,
    67,
    kq_baseed_eventboxcontrols,
    sizeof kq_baseed_eventboxcontrols / sizeof kq_baseed_eventboxcontrols[0],
    kq_baseed_eventboxactions,
    sizeof kq_baseed_eventboxactions / sizeof kq_baseed_eventboxactions[0],
    true,
    true,
    find,
    read,
    nullptr,
    getpos,
    setpos,
    vposx,
    false,
    true,
};

// The dialog over the box, the level's camera read first.
void edit(kq_tbase *base, kq_teventbox *box)
{
    kq_baseed_dialogedit(&kq_baseed_eventboxkind, base, box, true);
}

// Appended and placed; false (the box freed) when the level took none.
bool append(kq_tbase *base, kq_teventbox *box)
{
    if (kq_base_inserteventbox(base, box) < 0) {
        kq_eventbox_free(box);
        return false;
    }
    // The level holds the box now, and the callers go on using the same pointer to open the
    // dialog.
    setfirstpos(box, kq_baseed_placement(base));
    return true;
}

int pick(kq_tbase *base, int index)
{
    return kq_baseed_pick(index, "Select eventbox", kq_base_getnbeventbox(base), kq_baseed_eventboxname, base);
}

} // namespace

void kq_baseed_eventboxproperty(kq_tbase *base, int index)
{
    if (base == nullptr)
        return;
    index = pick(base, index);
    if (index >= 0)
        edit(base, kq_base_getindexedeventbox(base, index));
}

void kq_baseed_eventboxinsert(kq_tbase *base)
{
    if (base == nullptr)
        return;
    kq_teventbox *box = kq_eventbox_new();
    // When append fails it has already freed the box, so there is nothing left to release here.
    if (box == nullptr || !append(base, box))
        return;
    kq_baseed_redrawide();
    edit(base, box);
}

void kq_baseed_eventboxcopy(kq_tbase *base, int index)
{
    if (base == nullptr)
        return;
    index = pick(base, index);
    if (index < 0)
        return;
    kq_teventbox *copy = kq_eventbox_copy(kq_base_getindexedeventbox(base, index));
    if (copy == nullptr || !append(base, copy))
        return;
    // The copy was appended, so its index is the count less one: with 4 boxes after the insert it
    // is 3.
    kq_baseed_selectone(kq_base_getnbeventbox(base) - 1, kq_baseed_kindeventbox);
    kq_baseed_redrawide();
    edit(base, copy);
}
