// The light tools: the "Light property" dialog on the property dialog
// frame, and the light inserted or copied at the editor camera.
#include "kq_actor.h"
#include "kq_base.h"
#include "kq_baseed.h"
#include "kq_baseed_local.h"
#include "kq_light.h"
#include "kq_str.h"
#include "kq_texteditorview.h"
#include "kq_winboxfield.h"
#include "kq_winboxmenu.h"
#include "kq_winboxselect.h"

namespace {

// Describes the "Light property" dialog to the shared dialog frame through tables, and opens it
// for a light that is picked, copied or newly inserted. The control table binds each input to a
// slot in the dialog's value or text copies, and the action table names the function that carries
// a changed slot to the light. Loading goes the other way, from the light into the copies, fully
// at opening and in part after a pass. The editor state in ptr_tbaseed supplies the camera, which
// places new lights and is written to the base when the dialog closes.
constexpr int kq_baseed_kindlight = 1;
constexpr int kq_baseed_alphaopaque = 255;

// The copies; texts 0 name, 1 halo material, 2 animation, 3 lens flare material.
enum {
    // Slots in d.value. A colour takes four in a row, alpha first and then its three components,
    // so vcolor covers 1 to 4, vlow 9 to 12 and vhigh 13 to 16; the position takes 5 to 7. A new
    // slot must not land inside one of these runs.
    vradius = 0, vcolor = 1, vpos = 5, vflags = 8, vlow = 9, vhigh = 13, vfrequency = 17, vhaloradius, vhalodistance,
    vlensradius, vlensx, vlensy
};
enum { tname = 0, thalo, tanim, tlens };

// The position in this table is the light's animation type, so "Fire" is type 2. The order must
// stay in step with the numbers kq_light_getanimtype gives.
constexpr const char *kq_baseed_animname[] = {"None", "Random", "Fire", "Pulse"};
// Must equal the length of the name table, since it bounds both the lookup in animname and the
// choice taken from the menu.
constexpr int kq_baseed_nbanim = 4;

// The position limits stay one step inside the int range at either end.
constexpr int posmin = -2147483647, posmax = 2147483646, intmax = 2147483647;
constexpr int m = kq_baseed_slotmask;

// The last column is the slot. Text controls count in the text copies and the others in the value
// copies, so "Name" and "Radius" can both use 0. Check boxes carry their bit in the column where
// number inputs carry their minimum, which lets five boxes share vflags. The first column is the
// key the action table uses, so a rename has to be made in both.
const kq_tbaseedcontrol kq_baseed_lightcontrols[] = {
    {"Name", nullptr, kq_baseed_controltext, 2, 2, 64, 0, 0, tname},
    {"Radius", nullptr, kq_baseed_controlint, 2, 18, 5, 0, intmax, vradius},
    {"Color", nullptr, kq_baseed_controlcolor, 74, 18, 0, 0, 0, vcolor},
    {"Posx", nullptr, kq_baseed_controlint, 2, 30, 10, posmin, posmax, vpos},
    {"Posy", nullptr, kq_baseed_controlint, 2, 42, 10, posmin, posmax, vpos + 1},
    {"Posz", nullptr, kq_baseed_controlint, 2, 54, 10, posmin, posmax, vpos + 2},
    {"Move x", nullptr, kq_baseed_controlcheck, 74, 30, 0, 1, 0, m},
    {"Move y", nullptr, kq_baseed_controlcheck, 74, 42, 0, 2, 0, m},
    {"Move z", nullptr, kq_baseed_controlcheck, 74, 54, 0, 4, 0, m},
    {"Move", nullptr, kq_baseed_controlbutton, 51, 119, 0, 0, 0, 0},
    {"Goto camera", nullptr, kq_baseed_controlbutton, 74, 119, 0, 0, 0, 0},
    {"Locate", nullptr, kq_baseed_controlbutton, 223, 119, 0, 0, 0, 0},
    {"Project to world", nullptr, kq_baseed_controlcheck, 223, 18, 0, kq_light_flagworld, 0, vflags},
    {"Project to actor", nullptr, kq_baseed_controlcheck, 223, 28, 0, kq_light_flagactor, 0, vflags},
    {"Project shadow", nullptr, kq_baseed_controlcheck, 223, 38, 0, kq_light_flagshadow, 0, vflags},
    {"Disabled", nullptr, kq_baseed_controlcheck, 149, 18, 0, kq_light_flagdisabled, 0, vflags},
    {"Line", nullptr, kq_baseed_controlline, 1, 13, 298, 0, 0, 0},
    {"Edit field", nullptr, kq_baseed_controlbutton, 254, 119, 0, 0, 0, 0},
    {"Ambient", nullptr, kq_baseed_controlcheck, 149, 28, 0, kq_light_flagambient, 0, vflags},
    {"Line2", nullptr, kq_baseed_controlline, 1, 64, 298, 0, 0, 0},
    {"Halomaterial", "Halo material", kq_baseed_controltext, 121, 67, 32, 0, 0, thalo},
    {"Line3", nullptr, kq_baseed_controlline, 1, 116, 298, 0, 0, 0},
    {"Animation", "", kq_baseed_controldroplist, 2, 68, 0, 0, 0, tanim},
    {"Lowcolor", nullptr, kq_baseed_controlcolor, 2, 80, 0, 0, 0, vlow},
    {"Highcolor", nullptr, kq_baseed_controlcolor, 51, 80, 0, 0, 0, vhigh},
    {"Frequency", nullptr, kq_baseed_controlint, 2, 89, 10, 0, 65535, vfrequency},
    {"Haloradius", "Halo radius", kq_baseed_controlint, 121, 77, 10, 0, 65535, vhaloradius},
    {"Halodistance", "Halo distance", kq_baseed_controlint, 209, 77, 10, 0, 65535, vhalodistance},
    {"Lensflarematerial", "Lens material", kq_baseed_controltext, 121, 87, 32, 0, 0, tlens},
    {"Lensflareradius", "Lens radius", kq_baseed_controlint, 121, 97, 10, 0, 65535, vlensradius},
    {"Lensflareanglex", "Lens angx", kq_baseed_controlint, 121, 107, 10, 0, 8191, vlensx},
    {"Lensflareangley", "Lens angy", kq_baseed_controlint, 209, 107, 10, 0, 8191, vlensy},
    {"Cursor cast", nullptr, kq_baseed_controlbutton, 172, 119, 0, 0, 0, 0},
    {"Find floor", nullptr, kq_baseed_controlbutton, 125, 119, 0, 0, 0, 0},
};

// The cast holds because edit is what opens this dialog kind here, and it hands over a kq_tlight.
kq_tlight *lightof(const kq_tbaseeddialog &d)
{
    return static_cast<kq_tlight *>(d.object);
}

kq_tbaseedpoint firstpos(kq_tlight *light)
{
    kq_tbaseedpoint p{};
    kq_light_getfirstpos(light, &p.x, &p.y, &p.z);
    return p;
}

void setfirstpos(kq_tlight *light, const kq_tbaseedpoint &p)
{
    kq_light_setfirstpos(light, p.x, p.y, p.z);
}

kq_tbaseedpoint getpos(kq_tbaseeddialog &d)
{
    return firstpos(lightof(d));
}

// The first and the current position.
void setpos(kq_tbaseeddialog &d, const kq_tbaseedpoint &p)
{
    setfirstpos(lightof(d), p);
}

// Takes the editor's camera from ptr_tbaseed, not a camera read from the base.
void setcamerapos(kq_tlight *light)
{
    const float *c = ptr_tbaseed.camerapos;
    setfirstpos(light, {c[0], c[1], c[2]});
}

// Looks the index up again from the light's pointer, as an index can go stale when the base's
// lights change. A negative result makes this false, meaning the light is no longer in the base.
bool find(kq_tbaseeddialog &d)
{
    d.index = kq_base_getlightindex(d.base, lightof(d));
    return d.index >= 0;
}

// Fills one run of four slots. The getter is passed in so that the main, low and high colours
// share this code: with v + vlow, alpha goes to slot 9 and the components to 10, 11 and 12.
void colour(int *v, void (*get)(kq_tlight *, int *, int *, int *), kq_tlight *light)
{
    v[0] = kq_baseed_alphaopaque;
    get(light, &v[1], &v[2], &v[3]);
}

void animname(kq_tbaseeddialog &d)
{
    // A type outside the table is shown as "None": 7 fails the range test and falls back to entry
    // 0. The light's own type is left alone.
    const int type = kq_light_getanimtype(lightof(d));
    kq_str_copysize(d.text[tanim], kq_baseed_animname[type >= 0 && type < kq_baseed_nbanim ? type : 0], kq_str_size);
}

// After a pass only the position and the radius: a live view moves them.
void read(kq_tbaseeddialog &d, bool opening)
{
    kq_tlight *light = lightof(d);
    int *v = d.value;
    const kq_tbaseedpoint p = firstpos(light);
    // The casts drop the fraction, so a coordinate of 10.7 is shown as 10 and -0.5 as 0.
    v[vpos] = static_cast<int>(p.x);
    v[vpos + 1] = static_cast<int>(p.y);
    v[vpos + 2] = static_cast<int>(p.z);
    v[vradius] = static_cast<int>(kq_light_getradius(light));
    // The slots below are loaded at opening alone, so a later pass does not write over them.
    if (!opening)
        return;
    kq_str_copysize(d.text[tname], kq_light_getname(light), kq_str_size);
    colour(v + vcolor, kq_light_getcolor, light);
    colour(v + vlow, kq_light_getanimlowcolor, light);
    colour(v + vhigh, kq_light_getanimhighcolor, light);
    // The whole flag word is copied, including bits that have no check box, because setflags
    // writes the whole word back.
    v[vflags] = static_cast<int>(light->flags);
    kq_str_copysize(d.text[thalo], kq_light_gethalomaterialname(light), kq_str_size);
    animname(d);
    v[vfrequency] = kq_light_getanimfrequency(light);
    v[vhaloradius] = static_cast<int>(kq_light_gethaloradius(light));
    v[vhalodistance] = static_cast<int>(kq_light_gethalodistance(light));
    kq_str_copysize(d.text[tlens], kq_light_getlensflarematerialname(light), kq_str_size);
    v[vlensradius] = static_cast<int>(kq_light_getlensflareradius(light));
    kq_light_getlensflareangle(light, &v[vlensx], &v[vlensy]);
}

void setname(kq_tbaseeddialog &d)
{
    kq_light_setname(lightof(d), d.text[tname]);
    kq_baseed_dialogredraw(d);
}

void setradius(kq_tbaseeddialog &d)
{
    kq_light_setradius(lightof(d), static_cast<float>(d.value[vradius]));
    kq_baseed_dialogredraw(d);
}

void setcolor(kq_tbaseeddialog &d)
{
    int *v = d.value + vcolor;
    // The alpha is reset in the copy only; the light is given just the three components.
    v[0] = kq_baseed_alphaopaque;
    kq_light_setcolor(lightof(d), v[1], v[2], v[3]);
    kq_baseed_dialogredraw(d);
}

void setflags(kq_tbaseeddialog &d)
{
    // One action serves the five flag boxes, since they all edit bits of the same slot.
    lightof(d)->flags = static_cast<uint32_t>(d.value[vflags]);
    kq_baseed_dialogredraw(d);
}

void editfield(kq_tbaseeddialog &d)
{
    // The tree is made for this one call of the field editor and closed after it. The field the
    // editor returns replaces the one the light had.
    kq_twinboxtreeselect *tree = kq_winbox_texteditorcreatetreeselect(nullptr);
    kq_tlight *light = lightof(d);
    light->field = kq_winbox_field(light->field, "Light field", tree, -1, -1);
    kq_winbox_closetreeselect(tree);
    kq_baseed_dialogredraw(d);
}

void sethalo(kq_tbaseeddialog &d)
{
    kq_light_sethalomaterialname(lightof(d), d.text[thalo]);
    // The name is read back so that the input shows what the light now holds, which may differ
    // from the typed text.
    kq_str_copysize(d.text[thalo], kq_light_gethalomaterialname(lightof(d)), kq_str_size);
}

void setanimation(kq_tbaseeddialog &d)
{
    kq_twinboxmenu *set = kq_winbox_createmenu();
    for (const char *name : kq_baseed_animname)
        kq_winbox_addmenu(set, "Submenu", name);
    // Menu choices count from 1 while types count from 0: choosing "Fire", the third entry, sets
    // type 2. A choice outside 1 to 4 leaves the type as it was.
    const int chosen = kq_baseed_rollunder(d.window, "Animation", set);
    if (chosen >= 1 && chosen <= kq_baseed_nbanim)
        kq_light_setanimtype(lightof(d), chosen - 1);
    animname(d);
}

void setlow(kq_tbaseeddialog &d)
{
    int *v = d.value + vlow;
    v[0] = kq_baseed_alphaopaque;
    kq_light_setanimlowcolor(lightof(d), v[1], v[2], v[3]);
}

void sethigh(kq_tbaseeddialog &d)
{
    int *v = d.value + vhigh;
    v[0] = kq_baseed_alphaopaque;
    kq_light_setanimhighcolor(lightof(d), v[1], v[2], v[3]);
}

void setfrequency(kq_tbaseeddialog &d)
{
    kq_light_setanimfrequency(lightof(d), d.value[vfrequency]);
}

void sethaloradius(kq_tbaseeddialog &d)
{
    kq_light_sethaloradius(lightof(d), static_cast<float>(d.value[vhaloradius]));
}

void sethalodistance(kq_tbaseeddialog &d)
{
    kq_light_sethalodistance(lightof(d), static_cast<float>(d.value[vhalodistance]));
}

void setlens(kq_tbaseeddialog &d)
{
    kq_light_setlensflarematerialname(lightof(d), d.text[tlens]);
    kq_str_copysize(d.text[tlens], kq_light_getlensflarematerialname(lightof(d)), kq_str_size);
}

void setlensradius(kq_tbaseeddialog &d)
{
    kq_light_setlensflareradius(lightof(d), static_cast<float>(d.value[vlensradius]));
}

void setlensangle(kq_tbaseeddialog &d)
{
    // The light takes both angles in one call, so a change to either input sends the other's copy
    // along with it.
    kq_light_setlensflareangle(lightof(d), d.value[vlensx], d.value[vlensy]);
}

// Every actor shown again and the level's camera where the dialog left it.
void close(kq_tbaseeddialog &d)
{
    for (int a = 0; a < kq_base_getnbactor(d.base); a++)
        kq_actor_setdisplayon(kq_base_getindexedactor(d.base, a));
    const float *p = ptr_tbaseed.camerapos;
    const int32_t *g = ptr_tbaseed.cameraang;
    kq_base_setcamerapos(d.base, p[0], p[1], p[2]);
    kq_base_setcameraang(d.base, g[0], g[1], g[2]);
}

// Rows are tied to controls by name. The "Move x", "Move y" and "Move z" boxes and the lines have
// no row, so no function listed here runs for them.
const kq_tbaseedaction kq_baseed_lightactions[] = {
    {"Name", setname},
    {"Radius", setradius},
    {"Color", setcolor},
    {"Posx", kq_baseed_dialogsetpos},
    {"Posy", kq_baseed_dialogsetpos},
    {"Posz", kq_baseed_dialogsetpos},
    {"Move", kq_baseed_dialogmove},
    {"Goto camera", kq_baseed_dialoggotocamera},
    {"Locate", kq_baseed_dialoglocate},
    {"Project to world", setflags},
    {"Project to actor", setflags},
    {"Project shadow", setflags},
    {"Disabled", setflags},
    {"Edit field", editfield},
    {"Ambient", setflags},
    {"Halomaterial", sethalo},
    {"Animation", setanimation},
    {"Lowcolor", setlow},
    {"Highcolor", sethigh},
    {"Frequency", setfrequency},
    {"Haloradius", sethaloradius},
    {"Halodistance", sethalodistance},
    {"Lensflarematerial", setlens},
    {"Lensflareradius", setlensradius},
    {"Lensflareanglex", setlensangle},
    {"Lensflareangley", setlensangle},
    {"Cursor cast", kq_baseed_dialogcursorcast},
    {"Find floor", kq_baseed_dialogfindfloor},
};

// The values are matched to the struct's fields by position, so their order matters: two swapped
// booleans would still compile. The table lengths are worked out with sizeof and follow added rows
// by themselves.
constexpr kq_tbaseeddialogkind kq_baseed_lightkind{
    "Light property",
    300,
    131,
    kq_baseed_lightcontrols,
    sizeof kq_baseed_lightcontrols / sizeof kq_baseed_lightcontrols[0],
    kq_baseed_lightactions,
    sizeof kq_baseed_lightactions / sizeof kq_baseed_lightactions[0],
    true,
    false,
    find,
    read,
    close,
    getpos,
    setpos,
    vpos,
    true,
    false,
};

void edit(kq_tbase *base, kq_tlight *light)
{
    // The kind has static storage, so its address stays valid however long the frame keeps it.
    kq_baseed_dialogedit(&kq_baseed_lightkind, base, light, true);
}

} // namespace

void kq_baseed_lightproperty(kq_tbase *base, int index)
{
    if (base == nullptr)
        return;
    index = kq_baseed_pick(index, "Select light", kq_base_getnblight(base), kq_baseed_lightname, base);
    // A negative index from the pick ends the tool without opening anything.
    if (index >= 0)
        edit(base, kq_base_getindexedlight(base, index));
}

void kq_baseed_copylight(kq_tbase *base, int index)
{
    if (base == nullptr)
        return;
    index = kq_baseed_pick(index, "Select light to copy", kq_base_getnblight(base), kq_baseed_lightname, base);
    // A cancelled pick and a failed copy both end up as null, so the single test below covers
    // them.
    kq_tlight *copy = index >= 0 ? kq_base_copylight(base, index) : nullptr;
    if (copy == nullptr)
        return;
    // The copy is moved before the dialog opens, because opening loads the position into the
    // inputs.
    setcamerapos(copy);
    // The selection works with indices, so the copy's index is looked up from its pointer.
    kq_baseed_selectone(kq_base_getlightindex(base, copy), kq_baseed_kindlight);
    kq_baseed_redrawide();
    edit(base, copy);
}

void kq_baseed_insertlight(kq_tbase *base)
{
    if (base == nullptr)
        return;
    // The index of the new light goes straight into the lookup, and the null test below stands for
    // a failed insert as well.
    kq_tlight *light = kq_base_getindexedlight(base, kq_base_insertlight(base, "No_name"));
    if (light == nullptr)
        return;
    setcamerapos(light);
    kq_baseed_redrawide();
    edit(base, light);
}
