// The shadow tools: the "Shadow property" dialog on the property dialog
// frame, and the shadow inserted at the placement point. A shadow lives
// inline in the level's list and has no pointer of its own to follow, so
// the dialog follows its pair of names.
#include <cstdio>

#include "kq_base.h"
#include "kq_baseed.h"
#include "kq_baseed_local.h"
#include "kq_str.h"
#include "kq_texteditorview.h"
#include "kq_winboxselect.h"

namespace {

constexpr float kq_baseed_shadowfloor = 32768.0f;
constexpr char kq_baseed_newsector[] = "Null_sector";
constexpr char kq_baseed_newobject[] = "Null_obj3d";
constexpr int kq_baseed_newnumbermax = 65535;

// The copies; texts 0 sector, 1 object, 2 material, 3 shader short name,
// 4 and 5 the pair the dialog follows.
enum { vpos = 0, vang = 3, vcolor = 6, vdistance = 10 };
enum { tsector = 0, tobject, tmaterial, trender, tkeysector, tkeyobject };

constexpr int posmin = -2147483647, posmax = 2147483646;
constexpr int m = kq_baseed_slotmask;

const kq_tbaseedcontrol kq_baseed_shadowcontrols[] = {
    {"Sectorname", nullptr, kq_baseed_controltext, 2, 2, 48, 0, 0, tsector},
    {"Obj3dname", nullptr, kq_baseed_controltext, 2, 15, 48, 0, 0, tobject},
    {"Browsename", "Browse", kq_baseed_controlbutton, 250, 2, 0, 0, 0, 0},
    {"Browseobj3d", "Browse", kq_baseed_controlbutton, 250, 15, 0, 0, 0, 0},
    {"Posx", nullptr, kq_baseed_controlint, 2, 47, 10, posmin, posmax, vpos},
    {"Posy", nullptr, kq_baseed_controlint, 2, 59, 10, posmin, posmax, vpos + 1},
    {"Posz", nullptr, kq_baseed_controlint, 2, 71, 10, posmin, posmax, vpos + 2},
    {"Angx", nullptr, kq_baseed_controlint, 74, 47, 5, 0, 8191, vang},
    {"Angy", nullptr, kq_baseed_controlint, 74, 59, 5, 0, 8191, vang + 1},
    {"Angz", nullptr, kq_baseed_controlint, 74, 71, 5, 0, 8191, vang + 2},
    {"Move x", nullptr, kq_baseed_controlcheck, 145, 47, 0, 1, 0, m},
    {"Move y", nullptr, kq_baseed_controlcheck, 145, 59, 0, 2, 0, m},
    {"Move z", nullptr, kq_baseed_controlcheck, 145, 71, 0, 4, 0, m},
    {"Move", nullptr, kq_baseed_controlbutton, 2, 87, 0, 0, 0, 0},
    {"Goto camera", nullptr, kq_baseed_controlbutton, 56, 87, 0, 0, 0, 0},
    {"Locate", nullptr, kq_baseed_controlbutton, 205, 87, 0, 0, 0, 0},
    {"Rotate", nullptr, kq_baseed_controlbutton, 25, 87, 0, 0, 0, 0},
    {"Find floor", nullptr, kq_baseed_controlbutton, 107, 87, 0, 0, 0, 0},
    {"Cursor cast", nullptr, kq_baseed_controlbutton, 154, 87, 0, 0, 0, 0},
    {"Line", nullptr, kq_baseed_controlline, 2, 41, 278, 0, 0, 0},
    {"Line2", nullptr, kq_baseed_controlline, 2, 82, 278, 0, 0, 0},
    {"Color", nullptr, kq_baseed_controlcolor, 203, 47, 0, 0, 0, vcolor},
    {"Distance", nullptr, kq_baseed_controlint, 203, 71, 5, 0, 2147483647, vdistance},
    {"Materialname", nullptr, kq_baseed_controltext, 2, 28, 48, 0, 0, tmaterial},
    {"Browsematerial", "Browse", kq_baseed_controlbutton, 250, 28, 0, 0, 0, 0},
    {"Render", nullptr, kq_baseed_controltext, 203, 59, 4, 0, 0, trender},
    {"Select render", "Select", kq_baseed_controlbutton, 248, 58, 0, 0, 0, 0},
};

bool find(kq_tbaseeddialog &d)
{
    d.index = kq_base_getshadowindex(d.base, d.text[tkeysector], d.text[tkeyobject]);
    return d.index >= 0;
}

// The pair followed from now on: the one the shadow holds at index.
void follow(kq_tbaseeddialog &d, int index)
{
    kq_base_getshadowname(d.base, index, d.text[tkeysector], d.text[tkeyobject]);
}

kq_tbaseedpoint pos(kq_tbaseeddialog &d)
{
    kq_tbaseedpoint p{};
    kq_base_getshadowpos(d.base, d.index, &p.x, &p.y, &p.z);
    return p;
}

void setpoint(kq_tbaseeddialog &d, const kq_tbaseedpoint &p)
{
    kq_base_setshadowpos(d.base, d.index, p.x, p.y, p.z);
}

// Every copy, each pass: the first drawing already shows the shadow.
void read(kq_tbaseeddialog &d, bool)
{
    int *v = d.value;
    kq_base_getshadowname(d.base, d.index, d.text[tsector], d.text[tobject]);
    kq_str_copysize(d.text[tmaterial], kq_base_getshadowmaterialname(d.base, d.index), kq_str_size);
    const kq_tbaseedpoint p = pos(d);
    v[vpos] = static_cast<int>(p.x);
    v[vpos + 1] = static_cast<int>(p.y);
    v[vpos + 2] = static_cast<int>(p.z);
    kq_base_getshadowang(d.base, d.index, &v[vang], &v[vang + 1], &v[vang + 2]);
    kq_base_getshadowcolor(d.base, d.index, &v[vcolor], &v[vcolor + 1], &v[vcolor + 2], &v[vcolor + 3]);
    kq_baseed_getindexedrendershortname(static_cast<uint32_t>(kq_base_getshadowrender(d.base, d.index)),
                                        d.text[trender]);
    v[vdistance] = static_cast<int>(kq_base_getshadowdistance(d.base, d.index));
}

// A rename onto a later shadow's pair removes that one; onto an earlier
// one's, this one goes and the dialog follows the pair to the one kept.
void setnames(kq_tbaseeddialog &d)
{
    kq_base_setshadowname(d.base, d.index, d.text[tsector], d.text[tobject]);
    kq_str_copysize(d.text[tkeysector], d.text[tsector], kq_str_size);
    kq_str_copysize(d.text[tkeyobject], d.text[tobject], kq_str_size);
    d.gone = !find(d);
}

// The text chosen in the script constants' tree into a copy; false on a cancel.
bool browse(char *text)
{
    kq_twinboxtreeselect *tree = kq_winbox_texteditorcreatetreeselect(nullptr);
    char chosen[kq_str_size] = {};
    int index = -1;
    const bool ok = kq_winbox_treeselect(tree, "Tree selection", &index, chosen, -1, -1) != -1;
    kq_winbox_closetreeselect(tree);
    if (ok)
        kq_str_copysize(text, chosen, kq_str_size);
    return ok;
}

void browsesector(kq_tbaseeddialog &d)
{
    if (browse(d.text[tsector]))
        setnames(d);
}

void browseobject(kq_tbaseeddialog &d)
{
    if (browse(d.text[tobject]))
        setnames(d);
}

void setmaterial(kq_tbaseeddialog &d)
{
    kq_base_setshadowmaterialname(d.base, d.index, d.text[tmaterial]);
}

void browsematerial(kq_tbaseeddialog &d)
{
    if (browse(d.text[tmaterial]))
        setmaterial(d);
}

void setang(kq_tbaseeddialog &d)
{
    const int *v = d.value + vang;
    kq_base_setshadowang(d.base, d.index, v[0], v[1], v[2]);
    kq_baseed_dialogredraw(d);
}

void setcolor(kq_tbaseeddialog &d)
{
    const int *v = d.value + vcolor;
    kq_base_setshadowcolor(d.base, d.index, v[0], v[1], v[2], v[3]);
    kq_baseed_dialogredraw(d);
}

// A short name of no shader type keeps the type the shadow has.
void setrender(kq_tbaseeddialog &d)
{
    const int type = kq_baseed_getrendershortnameindex(d.text[trender]);
    if (type >= 0)
        kq_base_setshadowrender(d.base, d.index, type);
}

void selectrender(kq_tbaseeddialog &d)
{
    kq_base_setshadowrender(d.base, d.index, kq_baseed_selectshortnamedrender());
}

void setdistance(kq_tbaseeddialog &d)
{
    kq_base_setshadowdistance(d.base, d.index, static_cast<float>(d.value[vdistance]));
    kq_baseed_dialogredraw(d);
}

// The level keeps 13 bits of each angle: past 8191 it goes on from 0.
void dragang(void *user, int axis, int delta)
{
    kq_tbaseeddialog &d = *static_cast<kq_tbaseeddialog *>(user);
    int a[3] = {};
    kq_base_getshadowang(d.base, d.index, &a[0], &a[1], &a[2]);
    a[axis] += delta;
    kq_base_setshadowang(d.base, d.index, a[0], a[1], a[2]);
}

void rotate(kq_tbaseeddialog &d)
{
    kq_baseed_dialoglive(d, dragang, false);
}

// From the copies, 32768 down.
void findfloor(kq_tbaseeddialog &d)
{
    const int *v = d.value + vpos;
    kq_tbaseedpoint p{static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2])};
    if (kq_baseed_findfloor(d.base, p, kq_baseed_shadowfloor, &p.y))
        setpoint(d, p);
    kq_baseed_dialogredraw(d);
}

const kq_tbaseedaction kq_baseed_shadowactions[] = {
    {"Sectorname", setnames},
    {"Obj3dname", setnames},
    {"Browsename", browsesector},
    {"Browseobj3d", browseobject},
    {"Materialname", setmaterial},
    {"Browsematerial", browsematerial},
    {"Posx", kq_baseed_dialogsetpos},
    {"Posy", kq_baseed_dialogsetpos},
    {"Posz", kq_baseed_dialogsetpos},
    {"Angx", setang},
    {"Angy", setang},
    {"Angz", setang},
    {"Color", setcolor},
    {"Render", setrender},
    {"Select render", selectrender},
    {"Distance", setdistance},
    {"Move", kq_baseed_dialogmove},
    {"Rotate", rotate},
    {"Goto camera", kq_baseed_dialoggotocamera},
    {"Locate", kq_baseed_dialoglocate},
    {"Find floor", findfloor},
    {"Cursor cast", kq_baseed_dialogcursorcast},
};

constexpr kq_tbaseeddialogkind kq_baseed_shadowkind{
    "Shadow property",
    280,
    99,
    kq_baseed_shadowcontrols,
    sizeof kq_baseed_shadowcontrols / sizeof kq_baseed_shadowcontrols[0],
    kq_baseed_shadowactions,
    sizeof kq_baseed_shadowactions / sizeof kq_baseed_shadowactions[0],
    false,
    true,
    find,
    read,
    nullptr,
    pos,
    setpoint,
    vpos,
    false,
    true,
};

const char *shadowname(void *base, int i)
{
    static char text[kq_str_size];
    kq_baseed_shadowlabel(static_cast<kq_tbase *>(base), i, text);
    return text;
}

// The object name of a new shadow: "Null_obj3d" while the pair is free,
// else followed by the smallest free number, so no insert replaces an
// earlier one.
void newobjectname(kq_tbase *base, char *name)
{
    kq_str_copysize(name, kq_baseed_newobject, kq_str_size);
    for (int n = 1; n <= kq_baseed_newnumbermax && kq_base_getshadowindex(base, kq_baseed_newsector, name) >= 0; n++)
        std::snprintf(name, kq_str_size, "%s%d", kq_baseed_newobject, n);
}

} // namespace

void kq_baseed_shadowproperty(kq_tbase *base, int index)
{
    if (base == nullptr)
        return;
    index = kq_baseed_pick(index, "Select shadow", kq_base_getnbshadow(base), shadowname, base);
    if (index < 0)
        return;
    kq_tbaseeddialog d;
    d.kind = &kq_baseed_shadowkind;
    d.base = base;
    follow(d, index);
    if (find(d))
        kq_baseed_dialogrun(d);
}

void kq_baseed_insertshadow(kq_tbase *base)
{
    if (base == nullptr)
        return;
    char object[kq_str_size];
    newobjectname(base, object);
    const int index = kq_base_insertshadow(base, kq_baseed_newsector, object);
    if (index < 0)
        return;
    const kq_tbaseedpoint p = kq_baseed_placement(base);
    kq_base_setshadowpos(base, index, p.x, p.y, p.z);
    kq_baseed_redrawide();
    const int placed = kq_base_getshadowindex(base, kq_baseed_newsector, object);
    if (placed >= 0)
        kq_baseed_shadowproperty(base, placed);
}
