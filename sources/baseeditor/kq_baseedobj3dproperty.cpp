// The "Obj3d property" dialog: the values of the current object and its
// face 0 shown, every change written at once into all selected objects of
// the scene (the name into the current one alone). No Cancel: closing the
// window ends it, and the scene check then re-derives what the faces imply.
#include <algorithm>
#include <cstring>

#include "kq_baseed.h"
#include "kq_baseed_local.h"
#include "kq_bitmap.h"
#include "kq_keyboard.h"
#include "kq_material3d.h"
#include "kq_obj3d.h"
#include "kq_scn3d.h"
#include "kq_str.h"
#include "kq_winbox.h"
#include "kq_winboxdialog.h"
#include "kq_winboxmenu.h"
#include "kq_winboxwindow.h"

namespace {

// Shows an object's properties in a window and writes changes straight into the scene. The
// controls are bound to the fields of one values struct, which the caller owns and which must
// outlive the window. kq_baseed_obj3dpropertywindow fills the struct through readvalues and then
// creates the controls. The dialog's loop calls apply, which finds a used control by its resource
// name, takes the new value from the struct and passes it on to the selected objects or their
// faces. The names are the link between creating a control and handling it, so both places must
// spell them alike.
constexpr char kq_baseed_obj3dtitle[] = "Obj3d property";
constexpr int kq_baseed_obj3dsizex = 300;
constexpr int kq_baseed_obj3dsizey = 130;
// The largest 32-bit int, so the z limits have no practical upper bound.
constexpr int kq_baseed_inputmax = 0x7fffffff;
// Characters without the closing zero; the buffer calls pass one more, 64.
constexpr int kq_baseed_namemax = 63;

// What the dialog's helpers share. v is a reference, so a value written through it is the same one
// the controls show.
struct kq_tbaseedobj3ddialog {
    kq_tscn3d *scene;
    kq_twbwindow *window;
    kq_tbaseedobj3dproperty &v; // what the controls are bound to
    kq_tobj3d *current() const
    {
        // Can be null, so the window is refused and the dialog's loop stops when there is no
        // current object.
        return kq_scn3d_getindexedobj3d(scene, kq_baseed_getcurrentselected(kq_baseed_selectkindobj3d));
    }
    // Every selected object of the scene, in selection order.
    template <typename F> void each(F f) const
    {
        // The selection can mix kinds, so other kinds are skipped, as are indexes with no object
        // behind them.
        for (int n = 0; n < kq_baseed_getnballselected(); n++)
            if (kq_baseed_getallselectedtype(n) == kq_baseed_selectkindobj3d)
                if (kq_tobj3d *o = kq_scn3d_getindexedobj3d(scene, kq_baseed_getallselectedindex(n)))
                    f(o);
    }
    // Every face of every selected object.
    template <typename F> void faces(F f) const
    {
        // An object without faces gets no call.
        each([&](kq_tobj3d *o) {
            for (int face = 0; face < kq_obj3d_getnbface(o); face++)
                f(o, face);
        });
    }
    bool used(const char *name) const { return kq_winbox_windowtestressource(window, name) != 0; }
};

const char *materialname(kq_tscn3d *scene, int index)
{
    // A material goes by the name of its bitmap. The result is never null: a missing bitmap or a
    // bitmap without a name gives an empty string, which the copying and menu calls can take as it
    // is.
    kq_tbitmap *b = kq_material3d_getbitmap(kq_scn3d_getindexedmaterial3d(scene, index));
    return b != nullptr && kq_bitmap_getname(b) != nullptr ? kq_bitmap_getname(b) : "";
}

void parentname(kq_tscn3d *scene, kq_tobj3d *o, char *out)
{
    // Goes from the object to its index, to the parent's index, to the parent. No parent gives an
    // empty string. out must hold kq_str_size characters.
    const int parent = kq_scn3d_getobj3dparent(scene, kq_scn3d_getobj3dindex(scene, o));
    kq_tobj3d *p = kq_scn3d_getindexedobj3d(scene, parent);
    kq_str_copysize(out, p != nullptr ? kq_obj3d_getname(p) : "", kq_str_size);
}

void readvalues(kq_tbaseedobj3ddialog &d)
{
    // The callers must have made sure that there is a current object, as o is used unchecked.
    kq_tobj3d *o = d.current();
    kq_tbaseedobj3dproperty &v = d.v;
    v = {};
    // Bit 0 of the face flags is the two-sided bit. Only face 0 is looked at, so the box says
    // nothing about faces that differ.
    v.twosided = (kq_obj3d_getfaceflag(o, 0) & 1u) != 0;
    v.sprite = kq_obj3d_issprite(o);
    v.lod = kq_obj3d_getlod(o);
    v.smoothlight = kq_obj3d_getsmoothlight(o);
    v.hidden = kq_obj3d_ishidden(o);
    v.simplelight = kq_obj3d_getsimplelight(o);
    v.forcenormal = kq_obj3d_getforcenormal(o);
    v.dynamic = kq_obj3d_getdynamic(o);
    v.envlight = kq_obj3d_getenvlight(o);
    v.envmap = kq_obj3d_getenvmap(o);
    v.absmap = kq_obj3d_getabsmap(o);
    v.refmap = kq_obj3d_getrefmap(o);
    v.embossbumpmap = kq_obj3d_getembossbumpmap(o);
    kq_str_copysize(v.name, kq_obj3d_getname(o), kq_baseed_namemax + 1);
    v.zlimitmin = kq_obj3d_getzlimitmin(o);
    v.zlimitmax = kq_obj3d_getzlimitmax(o);
    v.effectchannel = kq_obj3d_getfaceeffectchannel(o, 0);
    for (int c = 0; c < kq_obj3d_nbchannel; c++) {
        int *k = v.color[c];
        kq_obj3d_getfacecolor(o, 0, c, &k[0], &k[1], &k[2], &k[3]);
        // The struct holds render modes and materials as names, because the drop lists show text;
        // the numbers stay in the faces.
        kq_baseed_getindexedrendername(static_cast<uint32_t>(kq_obj3d_getfacerender(o, 0, c)), v.render[c]);
        kq_str_copysize(v.material[c], materialname(d.scene, kq_obj3d_getfacematerial(o, 0, c)), kq_str_size);
    }
    parentname(d.scene, o, v.parent);
    // Channel 0 always; the others as far as any face has them.
    int most = 1;
    // Takes the largest channel count of all faces and stops early once it reaches the maximum.
    // Faces with 1, 3 and 2 channels give 3, so boxes 0 to 2 are ticked and the rest are clear.
    for (int face = 0; face < kq_obj3d_getnbface(o) && most < kq_obj3d_nbchannel; face++)
        most = std::max(most, kq_obj3d_getfacenbchannel(o, face));
    for (int c = 0; c < kq_obj3d_nbchannel; c++)
        v.channel[c] = c < most ? 1 : 0;
}

// The names of channel c's controls: "Render1" and so on.
struct kq_tbaseedchannelnames {
    char render[16] = "Render", material[16] = "Material", color[16] = "Color", box[16] = "Channel";
    explicit kq_tbaseedchannelnames(int c)
    {
        // Makes one digit only, so c must stay below 10. For c = 2 the names are Render2,
        // Material2, Color2 and Channel2. The longest takes 10 characters with its zero and fits
        // the 16.
        const char digit[2] = {static_cast<char>('0' + c), 0};
        for (char *n : {render, material, color, box})
            kq_str_append(n, digit);
    }
};

void createcontrols(kq_twbwindow *w, kq_tbaseedobj3dproperty &v)
{
    // The name serves as both the resource name and the label, so changing a label here also
    // changes what apply must ask for.
    auto check = [&](const char *name, int x, int y, int *value) {
        kq_winbox_windowcreatecheckboxressource(w, name, name, x, y, 0, 1, value, 0);
    };
    auto button = [&](const char *name, const char *label, int x, int y) {
        kq_winbox_windowcreatebuttonressource(w, name, label, nullptr, x, y, 0, 0, 0);
    };
    // One channel's row. The colour and the box sit one unit below the drop lists: channel(1, 94)
    // puts the lists at 94 and the other two at 95.
    auto channel = [&](int c, int y) {
        const kq_tbaseedchannelnames n(c);
        kq_winbox_windowcreatedroplistressource(w, n.render, n.render, 185, y, v.render[c], 0);
        kq_winbox_windowcreatedroplistressource(w, n.material, n.material, 85, y, v.material[c], 0);
        int *k = v.color[c];
        kq_winbox_windowcreatecolorressource(w, n.color, n.color, 43, y + 1, &k[0], &k[1], &k[2], &k[3], 0);
        check(n.box, 2, y + 1, &v.channel[c]);
    };
    check("Two sided", 2, 36, &v.twosided);
    check("Sprite", 2, 60, &v.sprite);
    check("Lod", 2, 12, &v.lod);
    check("Smoothlight", 2, 44, &v.smoothlight);
    kq_winbox_windowcreatecharinputressource(w, "Name", "name", 2, 2, kq_baseed_namemax + 1, v.name, 0);
    button("Collision ID", " Collision ID ", 234, 12);
    check("Hidden", 2, 28, &v.hidden);
    check("Simplelight", 2, 52, &v.simplelight);
    button("Facemap UV", "  Facemap UV  ", 234, 25);
    button("Cubemap UV", "  Cubemap UV  ", 234, 38);
    button("Spheremap UV", " Spheremap UV ", 234, 51);
    check("Force normal", 2, 68, &v.forcenormal);
    check("Dynamic", 2, 20, &v.dynamic);
    check("Envlight", 83, 12, &v.envlight);
    check("Envmap", 83, 20, &v.envmap);
    check("Absmap", 83, 36, &v.absmap);
    check("Refmap", 83, 28, &v.refmap);
    check("Embossbumpmap", 83, 44, &v.embossbumpmap);
    kq_winbox_windowcreateintinputressource(w, "Zlimitmin", "Zlimitmin", 159, 12, 5, 0, kq_baseed_inputmax,
                                            &v.zlimitmin, 0);
    kq_winbox_windowcreateintinputressource(w, "Zlimitmax", "Zlimitmax", 159, 22, 5, 0, kq_baseed_inputmax,
                                            &v.zlimitmax, 0);
    // The range ends at the last channel, and apply clamps to the same range again.
    kq_winbox_windowcreateintinputressource(w, "Effect channel", "Effect channel", 159, 32, 5, 0,
                                            kq_obj3d_nbchannel - 1, &v.effectchannel, 0);
    // Channel 0 has the same layout as channel(0, 82) would give, but its controls are created one
    // by one, in another order.
    int *k = v.color[0];
    kq_winbox_windowcreatecolorressource(w, "Color0", "Color0", 43, 83, &k[0], &k[1], &k[2], &k[3], 0);
    button("Smoothinggroup", "Smoothinggroup", 234, 64);
    check("Channel0", 2, 83, &v.channel[0]);
    kq_winbox_windowcreatedroplistressource(w, "Render0", "Render0", 185, 82, v.render[0], 0);
    kq_winbox_windowcreatedroplistressource(w, "Material0", "Material0", 85, 82, v.material[0], 0);
    channel(1, 94);
    kq_winbox_windowcreatelineressource(w, "Line0", "", 1, 78, 298, 0);
    channel(2, 106);
    channel(3, 118);
    button("Link", " Link ", 159, 50);
    button("Unlink", "Unlink", 159, 63);
    kq_winbox_windowcreatecharinputressource(w, "Parent obj3d", "Parent", 159, 41, 12, v.parent, 0);
    button("Flatlight", "Flatlight", 83, 52);
}

// A drop list's pop-up below it: the item chosen (from 1), 0 for none.
int droplist(kq_tbaseedobj3ddialog &d, const char *name, bool materials)
{
    // Items are added in index order and none is left out, even a material with an empty name.
    // That is why the item chosen minus 1 is the index that applychannel writes into the faces.
    // For render modes it also means that the order of kq_baseed_rendername must match the mode
    // numbers.
    kq_twinboxmenu *set = kq_winbox_createmenu();
    const char *menu = "Submenu";
    if (materials) {
        for (int m = 0; m < kq_scn3d_getnbmaterial3d(d.scene); m++)
            kq_winbox_addmenu(set, menu, materialname(d.scene, m));
    } else {
        for (const kq_tbaseedrendername &r : kq_baseed_rendername)
            kq_winbox_addmenu(set, menu, r.name);
    }
    return kq_baseed_rollunder(d.window, name, set);
}

void setchannels(kq_tbaseedobj3ddialog &d, int count)
{
    // Every face gets the same count, even if the faces differed before.
    d.faces([&](kq_tobj3d *o, int face) { kq_obj3d_setfacenbchannel(o, face, count); });
}

// The object flags: each box sets or clears its flag on all selected.
struct kq_tbaseedobj3dflag {
    // The name must match the check box made in createcontrols, and value is the field that box is
    // bound to. A new flag needs a row in the table, a box there and a line in readvalues.
    const char *name;
    int kq_tbaseedobj3dproperty::*value;
    void (*set)(kq_tobj3d *);
    void (*unset)(kq_tobj3d *);
};
void clearforcenormal(kq_tobj3d *o)
{
    o->flags &= ~kq_obj3d_flagforcenormal;
}
// The table takes functions with the object as their only parameter. These small wrappers fix the
// second argument at 1 or 0 for the setters that want a value.
void setforcenormal(kq_tobj3d *o)
{
    kq_obj3d_setforcenormal(o, 1);
}
void setlod(kq_tobj3d *o)
{
    kq_obj3d_setlod(o, 1);
}
void unsetlod(kq_tobj3d *o)
{
    kq_obj3d_setlod(o, 0);
}
void setdynamic(kq_tobj3d *o)
{
    kq_obj3d_setdynamic(o, 1);
}
void unsetdynamic(kq_tobj3d *o)
{
    kq_obj3d_setdynamic(o, 0);
}
// Two sided is not in the table because it is a flag of each face, not of the object.
const kq_tbaseedobj3dflag kq_baseed_obj3dflags[] = {
    {"Sprite", &kq_tbaseedobj3dproperty::sprite, kq_obj3d_setsprite, kq_obj3d_resetsprite},
    {"Lod", &kq_tbaseedobj3dproperty::lod, setlod, unsetlod},
    {"Smoothlight", &kq_tbaseedobj3dproperty::smoothlight, kq_obj3d_setsmoothlight, kq_obj3d_unsetsmoothlight},
    {"Hidden", &kq_tbaseedobj3dproperty::hidden, kq_obj3d_hide, kq_obj3d_unhide},
    {"Simplelight", &kq_tbaseedobj3dproperty::simplelight, kq_obj3d_setsimplelight, kq_obj3d_unsetsimplelight},
    {"Force normal", &kq_tbaseedobj3dproperty::forcenormal, setforcenormal, clearforcenormal},
    {"Dynamic", &kq_tbaseedobj3dproperty::dynamic, setdynamic, unsetdynamic},
    {"Envlight", &kq_tbaseedobj3dproperty::envlight, kq_obj3d_setenvlight, kq_obj3d_unsetenvlight},
    {"Envmap", &kq_tbaseedobj3dproperty::envmap, kq_obj3d_setenvmap, kq_obj3d_unsetenvmap},
    {"Absmap", &kq_tbaseedobj3dproperty::absmap, kq_obj3d_setabsmap, kq_obj3d_unsetabsmap},
    {"Refmap", &kq_tbaseedobj3dproperty::refmap, kq_obj3d_setrefmap, kq_obj3d_unsetrefmap},
    {"Embossbumpmap", &kq_tbaseedobj3dproperty::embossbumpmap, kq_obj3d_setembossbumpmap,
     kq_obj3d_unsetembossbumpmap},
};

// One control of channel c: a drop list, a colour or its box.
bool applychannel(kq_tbaseedobj3ddialog &d, int c)
{
    // Returns true if a control of this channel was used, even if nothing changed, so that apply
    // stops looking.
    kq_tbaseedobj3dproperty &v = d.v;
    const kq_tbaseedchannelnames n(c);
    const char *render = n.render, *material = n.material, *color = n.color, *box = n.box;
    if (d.used(render)) {
        const int chosen = droplist(d, render, false);
        // 0 means that the pop-up closed without a choice, and both faces and text stay as they
        // were. Item 3 stands for render mode 2: its name goes into the bound text and the number
        // into every selected face.
        if (chosen > 0) {
            kq_baseed_getindexedrendername(static_cast<uint32_t>(chosen - 1), v.render[c]);
            d.faces([&](kq_tobj3d *o, int face) { kq_obj3d_setfacerender(o, face, c, chosen - 1); });
        }
        return true;
    }
    if (d.used(material)) {
        const int chosen = droplist(d, material, true);
        if (chosen > 0) {
            kq_str_copysize(v.material[c], materialname(d.scene, chosen - 1), kq_str_size);
            d.faces([&](kq_tobj3d *o, int face) { kq_obj3d_setfacematerial(o, face, c, chosen - 1); });
        }
        return true;
    }
    if (d.used(color)) {
        // The control has already put the new colour into the struct, so it only has to be passed
        // on to the faces.
        const int *k = v.color[c];
        d.faces([&](kq_tobj3d *o, int face) { kq_obj3d_setfacecolor(o, face, c, k[0], k[1], k[2], k[3]); });
        return true;
    }
    if (!d.used(box))
        return false;
    // A face stores a channel count, not single switches, so the ticked boxes must form a run from
    // 0 without gaps. Ticking box 3 also ticks 1 and 2 and sets the count to 4; clearing box 1
    // also clears those above it and sets the count to 1.
    int *ch = v.channel;
    if (c == 0) {
        // Only the box is put back; the faces keep their count.
        ch[0] = 1; // channel 0 always exists
    } else if (ch[c] != 0) {
        for (int lower = 1; lower < c; lower++)
            ch[lower] = 1;
        setchannels(d, c + 1);
    } else {
        for (int upper = c + 1; upper < kq_obj3d_nbchannel; upper++)
            ch[upper] = 0;
        setchannels(d, c);
    }
    return true;
}

// The control used this frame, applied; false when none was.
bool apply(kq_tbaseedobj3ddialog &d)
{
    // Handles one control per call and returns at the first match; the dialog calls it again until
    // it returns false.
    kq_tbaseedobj3dproperty &v = d.v;
    if (d.used("Two sided")) {
        d.faces([&](kq_tobj3d *o, int face) {
            // Each face keeps its other flags: 6 becomes 7 when the box is ticked, and 7 becomes 6
            // when it is cleared.
            const uint32_t f = kq_obj3d_getfaceflag(o, face);
            kq_obj3d_setfaceflag(o, face, v.twosided != 0 ? f | 1u : f & ~1u);
        });
        return true;
    }
    for (const kq_tbaseedobj3dflag &f : kq_baseed_obj3dflags)
        if (d.used(f.name)) {
            // The box has already changed its field; its new state picks the function, which then
            // runs on all selected objects whatever state each was in.
            const bool on = v.*f.value != 0;
            d.each([&](kq_tobj3d *o) { (on ? f.set : f.unset)(o); });
            return true;
        }
    if (d.used("Name")) {
        // Puts a zero in the last of the 64 characters, so the name ends inside the buffer
        // whatever was typed.
        v.name[kq_baseed_namemax] = 0;
        kq_obj3d_setname(d.current(), v.name);
        return true;
    }
    if (d.used("Collision ID")) {
        // The edit starts from the current object's mask. The result goes to all selected objects,
        // so afterwards they share one mask even if they differed before.
        int mask = static_cast<int>(kq_obj3d_getcollisionid(d.current()));
        kq_winbox_idmodify("Collision ID", &mask, -1, -1);
        d.each([&](kq_tobj3d *o) { kq_obj3d_setcollisionid(o, static_cast<uint32_t>(mask)); });
        return true;
    }
    // The three buttons differ only in the mapping function, which runs once on each selected
    // object.
    const struct {
        const char *name;
        void (*map)(kq_tobj3d *, int);
    } maps[] = {{"Facemap UV", kq_obj3d_facemap}, {"Cubemap UV", kq_obj3d_cubemap}, {"Spheremap UV", kq_obj3d_spheremap}};
    for (const auto &m : maps)
        if (d.used(m.name)) {
            d.each([&](kq_tobj3d *o) { m.map(o, 0); });
            return true;
        }
    if (d.used("Zlimitmin")) {
        d.each([&](kq_tobj3d *o) { kq_obj3d_setzlimitmin(o, v.zlimitmin); });
        return true;
    }
    if (d.used("Zlimitmax")) {
        d.each([&](kq_tobj3d *o) { kq_obj3d_setzlimitmax(o, v.zlimitmax); });
        return true;
    }
    if (d.used("Effect channel")) {
        // The clamped value is stored back into the struct, so the input shows the same number the
        // faces get.
        v.effectchannel = std::clamp(v.effectchannel, 0, kq_obj3d_nbchannel - 1);
        d.faces([&](kq_tobj3d *o, int face) { kq_obj3d_setfaceeffectchannel(o, face, v.effectchannel); });
        return true;
    }
    if (d.used("Smoothinggroup")) {
        // Starts from the group of the current object's face 0 and gives the result to all faces
        // of all selected objects.
        int group = kq_obj3d_getfacesmoothinggroup(d.current(), 0);
        kq_winbox_idmodify("Smoothing group", &group, -1, -1);
        d.faces([&](kq_tobj3d *o, int face) { kq_obj3d_setfacesmoothinggroup(o, face, group); });
        return true;
    }
    for (int c = 0; c < kq_obj3d_nbchannel; c++)
        if (applychannel(d, c))
            return true;
    if (d.used("Link")) {
        int parent = -1;
        // Nothing is linked when the selection of a parent returns 0. The name shown is read back
        // from the scene, so it tells the link the current object really has.
        if (kq_baseed_scn3dobj3dselectparent(d.scene, &parent) != 0) {
            d.each([&](kq_tobj3d *o) { kq_scn3d_linkobj3d(d.scene, kq_scn3d_getobj3dindex(d.scene, o), parent); });
            parentname(d.scene, d.current(), v.parent);
        }
        return true;
    }
    if (d.used("Unlink")) {
        // A parent index of -1 takes the link away. The text can be emptied directly, as no parent
        // is left to look up.
        d.each([&](kq_tobj3d *o) { kq_scn3d_linkobj3d(d.scene, kq_scn3d_getobj3dindex(d.scene, o), -1); });
        v.parent[0] = 0;
        return true;
    }
    if (d.used("Parent obj3d")) {
        parentname(d.scene, d.current(), v.parent); // read-only
        return true;
    }
    if (d.used("Flatlight")) {
        d.each([](kq_tobj3d *o) { kq_obj3d_flatlight(o); });
        return true;
    }
    return false;
}

} // namespace

kq_twbwindow *kq_baseed_obj3dpropertywindow(kq_tscn3d *scene, kq_tbaseedobj3dproperty *values)
{
    if (values == nullptr)
        return nullptr;
    // The window is still null here; current needs only the scene, so the object can be checked
    // before anything is created.
    kq_tbaseedobj3ddialog d{scene, nullptr, *values};
    if (d.current() == nullptr)
        return nullptr;
    kq_tbitmap *b = kq_winbox_windowcreatebitmap(kq_baseed_obj3dtitle, kq_baseed_obj3dsizex, kq_baseed_obj3dsizey,
                                                 nullptr, kq_winbox_getcolor1(), kq_winbox_getcolor2(),
                                                 kq_winbox_getcolor3());
    d.window = kq_winbox_windowcreate(kq_baseed_obj3dtitle, b, nullptr, kq_wbwindow_flagnone, -1, -1);
    if (d.window == nullptr) {
        // The bitmap is freed here only if no window was made from it.
        kq_bitmap_free(b);
        return nullptr;
    }
    // The values are read first, so that the controls are created on a filled struct.
    readvalues(d);
    createcontrols(d.window, *values);
    return d.window;
}

int kq_baseed_scn3dobj3dproperty(kq_tscn3d *scene, int index)
{
    if (scene == nullptr)
        return 0;
    // An index of -1 works on the selection as it is. Any other index must exist. If that object
    // is already selected the whole selection stays, so a change reaches all of it; if not, it
    // becomes the only one selected.
    if (index != -1) {
        if (kq_scn3d_getindexedobj3d(scene, index) == nullptr)
            return 0;
        if (!kq_baseed_isselected(index, kq_baseed_selectkindobj3d))
            kq_baseed_selectone(index, kq_baseed_selectkindobj3d);
    }
    // Declared before the window is made, and the window is killed before the function returns, so
    // the controls never point at a struct that is gone.
    kq_tbaseedobj3dproperty values{};
    kq_tbaseedobj3ddialog d{scene, kq_baseed_obj3dpropertywindow(scene, &values), values};
    if (d.window == nullptr)
        return 0;
    for (;;) {
        // A key typed into an input must not reach the IDE after the dialog.
        kq_keyboard_inkey();
        // Applies until no control reports use, and stops early if no current object is left,
        // since readers such as the name and mask need one.
        while (apply(d) && d.current() != nullptr) {
        }
        kq_winbox_windowdisplay(d.window);
        int x = 0, y = 0;
        // -1 means that the window was closed.
        if (kq_winbox_windowtest(d.window, &x, &y) == -1)
            break;
    }
    // The window goes first, so the check runs after the last change the dialog can make.
    kq_winbox_windowkill(d.window);
    kq_scn3d_check(scene);
    return 0;
}
