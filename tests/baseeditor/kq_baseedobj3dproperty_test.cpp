/*
 * Plays scripted clicks and keys into the "Obj3d property" dialog and checks what they changed in
 * a scene of four objects. The free functions find where to click by making the same control in a
 * probe window and measuring it. A test first schedules its input by frame number, closing the
 * dialog last, then calls kq_baseed_scn3dobj3dproperty, which plays that input, and at the end
 * reads the scene. Objects 0 and 2 are selected, so 1 and 3 show whether a change spilled over.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "kq_baseed.h"
#include "kq_baseed_local.h"
#include "kq_bitmap.h"
#include "kq_obj3d.h"
#include "kq_scn3d.h"
#include "kq_testidewindow.h"
#include "kq_testscn3d.h"
#include "kq_winboxwindow.h"

namespace {

// The probes take this title and size, so the points they give fit the real dialog as long as both
// agree with it. A change of the dialog's size has to be made here too.
constexpr kq_ttestdialogsize kDialog{"Obj3d property", 300, 130};

// Where a control of the dialog stands: the same control made in a probe
// of the dialog's size.
kq_ttestdialogpoint checkbox(const char *name, int x, int y)
{
    // The callback makes the control and returns its name, which tells the probe what to measure.
    // The click then goes 4 pixels in from the top left corner of that rectangle.
    const kq_ttestdialogrect r = kq_testdialog_probe(kDialog, [&](kq_twbwindow *w) {
        int value = 0;
        kq_winbox_windowcreatecheckboxressource(w, name, name, x, y, 0, 1, &value, 0);
        return name;
    });
    return {r.x + 4, r.y + 4};
}

kq_ttestdialogpoint input(const char *name, const char *label, int x, int y, int length)
{
    const kq_ttestdialogrect r = kq_testdialog_probe(kDialog, [&](kq_twbwindow *w) {
        // Static, so that the buffer handed to the control outlives the callback: the probe
        // measures the control after the callback has returned.
        static char text[kq_winbox_textmax];
        kq_winbox_windowcreatecharinputressource(w, name, label, x, y, length, text, 0);
        return name;
    });
    // The right end of the field at half height: the tests follow this click with backspaces that
    // take away the old text.
    return {r.x + r.w - 6, r.y + r.h / 2};
}

kq_ttestdialogpoint intinput(const char *name, int x, int y, int max)
{
    const kq_ttestdialogrect r = kq_testdialog_probe(kDialog, [&](kq_twbwindow *w) {
        static int value;
        // The range 0 to max is the control's own limit on the number, so callers give the
        // dialog's value, such as 3 for "Effect channel".
        kq_winbox_windowcreateintinputressource(w, name, name, x, y, 5, 0, max, &value, 0);
        return name;
    });
    return {r.x + r.w - 6, r.y + r.h / 2};
}

// The size is a parameter because maskbutton measures in another dialog than kDialog. The label
// serves as the name too, so callers pass it with its padding spaces, as in " Link ".
kq_ttestdialogrect buttonrect(const kq_ttestdialogsize &d, const char *label, int x, int y)
{
    return kq_testdialog_probe(d, [&](kq_twbwindow *w) {
        kq_winbox_windowcreatebuttonressource(w, label, label, nullptr, x, y, 0, 0, 0);
        return label;
    });
}

// A button of the bit-mask dialog: its buttons overlap their neighbours, so
// the middle of the part that is its alone.
kq_ttestdialogpoint maskbutton(const char *label, int x, const char *before, int beforex, const char *after,
                               int afterx)
{
    constexpr kq_ttestdialogsize mask{"Smoothing group", 130, 101};
    const kq_ttestdialogrect r = buttonrect(mask, label, x, 89);
    // Both ends are inclusive. For a button at 40 that is 30 wide they start as 40 and 69; a left
    // neighbour ending before 46 and a right one starting at 60 narrow them to 46 and 59, and the
    // click goes to 52. A null neighbour leaves its end as it is.
    int from = r.x, to = r.x + r.w - 1;
    if (before != nullptr) {
        const kq_ttestdialogrect b = buttonrect(mask, before, beforex, 89);
        from = std::max(from, b.x + b.w);
    }
    if (after != nullptr)
        to = std::min(to, buttonrect(mask, after, afterx, 89).x - 1);
    return {(from + to) / 2, r.y + r.h / 2};
}

// A 4-object scene whose faces have 3 channels of a shader the scene check
// keeps (mapadd, on the scene's material), channel 2 mapped at (5, 7);
// objects 0 and 2 selected.
class kq_baseedobj3dproperty : public kq_testidewindow {
protected:
    void SetUp() override
    {
        kq_testidewindow::SetUp();
        scene = kq_testscn3d_triangles({"o0", "o1", "o2", "o3"});
        for (int i = 0; i < 4; i++) {
            kq_tobj3d *o = kq_scn3d_getindexedobj3d(scene, i);
            // Four channels are made first so that channel 3 gets its shader as well, and the
            // count is then cut to three. The tests start from that count, with "Channel3"
            // unticked.
            kq_obj3d_setfacenbchannel(o, 0, 4);
            for (int c = 0; c < 4; c++)
                kq_obj3d_setfacerender(o, 0, c, 14);
            kq_obj3d_setfacenbchannel(o, 0, 3);
            // The mapping goes on channel 2, the last one left, so that a channel added after it
            // can be recognised by the values 5 and 7.
            for (int corner = 0; corner < 3; corner++)
                kq_obj3d_setpointfacecoordmap(o, 0, corner, 2, 5, 7);
            kq_obj3d_setfaceeffectchannel(o, 0, 0);
            kq_obj3d_setzlimitmin(o, 1000);
            kq_obj3d_setfacesmoothinggroup(o, 0, 5);
        }
        kq_baseed_setptrscn3d(scene);
        // Of the two selected objects, 0 is the current one: the dialog is filled from it and a
        // typed name goes to it alone, while the other values go to both.
        kq_baseed_selectmore(0, 5);
        kq_baseed_selectmore(2, 5);
    }
    void TearDown() override
    {
        kq_baseed_exit();
        kq_testidewindow::TearDown();
    }
    // The input helpers take a frame number and return the one at which the next input may go, so
    // calls can be nested: close(click(1, p)) clicks first and then closes.
    int click(int n, kq_ttestdialogpoint p) { return dialog.click(n, p); }
    int type(int n, int backspaces, const std::string &text) { return dialog.clicker.type(n, backspaces, text); }
    // The closing point is worked out for kDialog, so this does not fit the mask dialog, which the
    // tests leave by its "Ok".
    void close(int n) { dialog.click(n, kq_testdialog_close(kDialog)); }
    kq_tobj3d *object(int i) { return kq_scn3d_getindexedobj3d(scene, i); }
    // Gives the channel counts of all four objects in one list, so a single comparison covers the
    // change in 0 and 2 and the lack of one in 1 and 3.
    std::vector<int> channels()
    {
        std::vector<int> r;
        for (int i = 0; i < 4; i++)
            r.push_back(kq_obj3d_getfacenbchannel(object(i), 0));
        return r;
    }
    kq_tscn3d *scene = nullptr;
};

// The controls in their order: name, kind, label, place in units.
TEST_F(kq_baseedobj3dproperty, the_window_holds_the_controls_in_order_filled_from_the_current_object)
{
    // Without a link the "Parent" field would have no name to show; with it, object 0 has "o3" as
    // its parent.
    kq_scn3d_linkobj3d(scene, 0, 3);
    const struct {
        const char *name;
        int type;
        const char *label;
        int x, y;
    } want[] = {
        {"Two sided", kq_wbressource_checkbox, "Two sided", 2, 36},
        {"Sprite", kq_wbressource_checkbox, "Sprite", 2, 60},
        {"Lod", kq_wbressource_checkbox, "Lod", 2, 12},
        {"Smoothlight", kq_wbressource_checkbox, "Smoothlight", 2, 44},
        {"Name", kq_wbressource_charinput, "name", 2, 2},
        {"Collision ID", kq_wbressource_button, " Collision ID ", 234, 12},
        {"Hidden", kq_wbressource_checkbox, "Hidden", 2, 28},
        {"Simplelight", kq_wbressource_checkbox, "Simplelight", 2, 52},
        {"Facemap UV", kq_wbressource_button, "  Facemap UV  ", 234, 25},
        {"Cubemap UV", kq_wbressource_button, "  Cubemap UV  ", 234, 38},
        {"Spheremap UV", kq_wbressource_button, " Spheremap UV ", 234, 51},
        {"Force normal", kq_wbressource_checkbox, "Force normal", 2, 68},
        {"Dynamic", kq_wbressource_checkbox, "Dynamic", 2, 20},
        {"Envlight", kq_wbressource_checkbox, "Envlight", 83, 12},
        {"Envmap", kq_wbressource_checkbox, "Envmap", 83, 20},
        {"Absmap", kq_wbressource_checkbox, "Absmap", 83, 36},
        {"Refmap", kq_wbressource_checkbox, "Refmap", 83, 28},
        {"Embossbumpmap", kq_wbressource_checkbox, "Embossbumpmap", 83, 44},
        {"Zlimitmin", kq_wbressource_intinput, "Zlimitmin", 159, 12},
        {"Zlimitmax", kq_wbressource_intinput, "Zlimitmax", 159, 22},
        {"Effect channel", kq_wbressource_intinput, "Effect channel", 159, 32},
        {"Color0", kq_wbressource_color, "Color0", 43, 83},
        {"Smoothinggroup", kq_wbressource_button, "Smoothinggroup", 234, 64},
        {"Channel0", kq_wbressource_checkbox, "Channel0", 2, 83},
        {"Render0", kq_wbressource_droplist, "Render0", 185, 82},
        {"Material0", kq_wbressource_droplist, "Material0", 85, 82},
        {"Render1", kq_wbressource_droplist, "Render1", 185, 94},
        {"Material1", kq_wbressource_droplist, "Material1", 85, 94},
        {"Color1", kq_wbressource_color, "Color1", 43, 95},
        {"Channel1", kq_wbressource_checkbox, "Channel1", 2, 95},
        {"Line0", kq_wbressource_line, "", 1, 78},
        {"Render2", kq_wbressource_droplist, "Render2", 185, 106},
        {"Material2", kq_wbressource_droplist, "Material2", 85, 106},
        {"Color2", kq_wbressource_color, "Color2", 43, 107},
        {"Channel2", kq_wbressource_checkbox, "Channel2", 2, 107},
        {"Render3", kq_wbressource_droplist, "Render3", 185, 118},
        {"Material3", kq_wbressource_droplist, "Material3", 85, 118},
        {"Color3", kq_wbressource_color, "Color3", 43, 119},
        {"Channel3", kq_wbressource_checkbox, "Channel3", 2, 119},
        {"Link", kq_wbressource_button, " Link ", 159, 50},
        {"Unlink", kq_wbressource_button, "Unlink", 159, 63},
        {"Parent obj3d", kq_wbressource_charinput, "Parent", 159, 41},
        {"Flatlight", kq_wbressource_button, "Flatlight", 83, 52},
    };
    // The window is made here without running the dialog, and the values it starts with can be
    // read from v.
    kq_tbaseedobj3dproperty v{};
    kq_twbwindow *w = kq_baseed_obj3dpropertywindow(scene, &v);
    ASSERT_NE(w, nullptr);
    EXPECT_STREQ(w->title, "Obj3d property");
    ASSERT_EQ(w->nbressource, static_cast<int>(std::size(want)));
    // The line at (1, 78) is the origin for the places below, with two pixels to a unit.
    // "Envlight" at (83, 12) is thus expected 2 * 82 = 164 pixels to the right of it and 2 * 66 =
    // 132 above it.
    const kq_ttestdialogrect probe = kq_testdialog_probe(kDialog, [](kq_twbwindow *p) {
        kq_winbox_windowcreatelineressource(p, "At", "", 1, 78, 298, 0);
        return "At";
    });
    for (size_t i = 0; i < std::size(want); i++) {
        const kq_twbressource &r = w->ressource[i];
        EXPECT_STREQ(r.name, want[i].name) << i;
        EXPECT_EQ(r.type, want[i].type) << want[i].name;
        EXPECT_STREQ(r.text, want[i].label) << want[i].name;
        EXPECT_EQ(kq_winbox_windowgetrealposxressource(w, want[i].name) - probe.x, 2 * (want[i].x - 1))
            << want[i].name;
        EXPECT_EQ(kq_winbox_windowgetrealposyressource(w, want[i].name) - probe.y, 2 * (want[i].y - 78))
            << want[i].name;
    }
    // Object 0's values, its face 0's, and channels as far as a face has them.
    EXPECT_STREQ(v.name, "o0");
    EXPECT_STREQ(v.parent, "o3");
    EXPECT_STREQ(v.render[2], "mapadd");
    EXPECT_STREQ(v.material[0], "skin");
    EXPECT_EQ(v.zlimitmin, 1000);
    EXPECT_EQ(v.effectchannel, 0);
    EXPECT_EQ(std::vector<int>(v.channel, v.channel + 4), (std::vector<int>{1, 1, 1, 0}));
    kq_winbox_windowkill(w);
}

TEST_F(kq_baseedobj3dproperty, unticking_channel1_leaves_every_selected_face_one_channel)
{
    // The faces have channels 0 to 2. Taking away channel 1 takes channel 2 with it, as channels
    // have no gaps, so one is left and not two.
    close(click(1, checkbox("Channel1", 2, 95)));
    EXPECT_EQ(kq_baseed_scn3dobj3dproperty(scene, -1), 0);
    EXPECT_EQ(channels(), (std::vector<int>{1, 3, 1, 3}));
}

TEST_F(kq_baseedobj3dproperty, ticking_channel3_gives_four_channels_mapped_as_the_last_one)
{
    close(click(1, checkbox("Channel3", 2, 119)));
    kq_baseed_scn3dobj3dproperty(scene, -1);
    EXPECT_EQ(channels(), (std::vector<int>{4, 3, 4, 3}));
    float u = 0, v = 0;
    // Read from object 2, which is not the current one, to show that the new channel copies the
    // mapping on each selected object and not just on the one displayed.
    kq_obj3d_getpointfacecoordmap(object(2), 0, 1, 3, &u, &v);
    EXPECT_EQ(u, 5.0f);
    EXPECT_EQ(v, 7.0f);
}

TEST_F(kq_baseedobj3dproperty, the_values_typed_go_to_all_selected_and_the_name_to_the_current_one)
{
    // Five backspaces are enough to empty either number field, which start as 0 and 1000. The 7 is
    // above the field's maximum of 3 and is expected to arrive as 3.
    int n = type(click(1, intinput("Effect channel", 159, 32, 3)), 5, "7");
    n = type(click(n, intinput("Zlimitmin", 159, 12, 0x7fffffff)), 5, "10");
    const std::string longname(80, 'n');
    // Two backspaces remove "o0". Of the 80 letters typed, 63 are kept, since the field's length
    // of 64 includes the closing null.
    n = type(click(n, input("Name", "name", 2, 2, 64)), 2, longname);
    close(n);
    kq_baseed_scn3dobj3dproperty(scene, -1);
    for (int i : {0, 2}) {
        EXPECT_EQ(kq_obj3d_getfaceeffectchannel(object(i), 0), 3) << i;
        EXPECT_EQ(kq_obj3d_getzlimitmin(object(i)), 0) << i;
    }
    EXPECT_EQ(kq_obj3d_getfaceeffectchannel(object(1), 0), 0);
    EXPECT_EQ(kq_obj3d_getzlimitmin(object(1)), 1000);
    const std::string name = kq_obj3d_getname(object(0));
    EXPECT_EQ(name.size(), 63u) << name;
    EXPECT_EQ(name.find_first_not_of('n'), std::string::npos) << name;
    EXPECT_STREQ(kq_obj3d_getname(object(2)), "o2");
}

TEST_F(kq_baseedobj3dproperty, all_in_the_smoothing_mask_stores_group_1_on_every_selected_face)
{
    const kq_ttestdialogrect group = buttonrect(kDialog, "Smoothinggroup", 234, 64);
    int n = click(1, {group.x + group.w / 2, group.y + group.h / 2});
    // A click that opens or closes a window is followed by two spare frames, hence n + 2 here and
    // at the close. "All" leaves the mask dialog open, so "Ok" goes in at n itself.
    n = click(n + 2, maskbutton("All", 45, "None", 22, "Invert", 64));
    n = click(n, maskbutton("Ok", 1, nullptr, 0, "None", 22));
    close(n + 2);
    kq_baseed_scn3dobj3dproperty(scene, -1);
    // The face ends up with group 1, though "All" was pressed; the objects not selected keep the 5
    // that SetUp gave them.
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(kq_obj3d_getfacesmoothinggroup(object(i), 0), i % 2 == 0 ? 1 : 5) << i;
}

// The pop-up below a drop list: row k (from 1) of its menu.
kq_ttestdialogpoint menurow(const kq_ttestdialogrect &list, int k)
{
    const int h = kq_winbox_getfontsizey(2);
    // The menu starts 10 pixels below the list and its rows are one line of text high. With a
    // height of 16, row 2 has its middle at 10 + 16 + 8 = 34 pixels below the list's lower edge.
    return {list.x + 40, list.y + list.h + 10 + (k - 1) * h + h / 2};
}

kq_ttestdialogrect droplist(const char *name, int x, int y)
{
    return kq_testdialog_probe(kDialog, [&](kq_twbwindow *w) {
        static char text[kq_winbox_textmax];
        kq_winbox_windowcreatedroplistressource(w, name, name, x, y, text, 0);
        return name;
    });
}

// The arrow of a drop list.
kq_ttestdialogpoint droparrow(const kq_ttestdialogrect &list)
{
    return {list.x + list.w - 6, list.y + list.h / 2};
}

TEST_F(kq_baseedobj3dproperty, the_shader_list_pops_the_long_names_in_type_order_and_a_dismissal_changes_nothing)
{
    const kq_ttestdialogrect list = droplist("Render0", 185, 82);
    const kq_ttestdialogpoint at = droparrow(list);
    // Row 10 is "gouradd", type 9; then a click beside the menu.
    int n = click(1, at);
    n = click(n + 2, menurow(list, 10));
    // The list is opened again when it already holds type 9, so a dismissal that wrote some value
    // of its own would show in the check below.
    n = click(n + 2, at);
    n = click(n + 2, {2, 2});
    close(n + 2);
    kq_baseed_scn3dobj3dproperty(scene, -1);
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(kq_obj3d_getfacerender(object(i), 0, 0), i % 2 == 0 ? 9 : 14) << i;
}

TEST_F(kq_baseedobj3dproperty, a_material_list_pops_the_bitmap_names_in_material_order_for_its_own_channel)
{
    // "skin" is material 0 and "rock" has to become 1, as the menu rows clicked below rest on that
    // order; the test stops here if it does not.
    ASSERT_EQ(kq_scn3d_insertmaterial3d(scene, kq_bitmap_create("rock", 8, 8, 24), 1), 1);
    // Row 2 of channel 1's list is "rock", material 1; channel 2's list is
    // then dismissed by a click beside its menu.
    const kq_ttestdialogrect one = droplist("Material1", 85, 94), two = droplist("Material2", 85, 106);
    int n = click(1, droparrow(one));
    n = click(n + 2, menurow(one, 2));
    n = click(n + 2, droparrow(two));
    n = click(n + 2, {2, 2});
    close(n + 2);
    kq_baseed_scn3dobj3dproperty(scene, -1);
    for (int i = 0; i < 4; i++) {
        // Just the middle channel of the selected objects may change: channel 0's list is not
        // touched and channel 2's is dismissed.
        const std::vector<int> want{0, i % 2 == 0 ? 1 : 0, 0};
        std::vector<int> got;
        for (int c = 0; c < 3; c++)
            got.push_back(kq_obj3d_getfacematerial(object(i), 0, c));
        EXPECT_EQ(got, want) << i;
    }
}

TEST_F(kq_baseedobj3dproperty, an_edit_of_the_parent_field_is_undone_and_links_or_renames_nothing)
{
    kq_scn3d_linkobj3d(scene, 0, 3);
    // The name of another object typed over "o3".
    const kq_ttestdialogpoint at = input("Parent obj3d", "Parent", 159, 41, 12);
    close(type(click(1, at), 2, "o1"));
    kq_baseed_scn3dobj3dproperty(scene, -1);
    // The field's text as first shown and as last shown, left of the
    // pointer that clicked it.
    ASSERT_GE(present->frames.size(), 3u);
    // Copies a strip 78 pixels wide and 8 high that ends just short of the click, so that the
    // pointer drawn there cannot make the two pictures differ.
    auto field = [&](const kq_ttestframe &f) {
        std::vector<uint16_t> p;
        for (int y = at.y - 4; y < at.y + 4; y++)
            for (int x = at.x - 80; x < at.x - 2; x++)
                p.push_back(f.pixels[static_cast<size_t>(y) * f.width + x]);
        return p;
    };
    EXPECT_TRUE(field(present->frames.back()) == field(present->frames.front()));
    std::vector<int> parents;
    std::vector<std::string> names;
    for (int i = 0; i < 4; i++) {
        parents.push_back(kq_scn3d_getobj3dparent(scene, i));
        names.push_back(kq_obj3d_getname(object(i)));
    }
    // Object 0 is still under 3 and not under the typed "o1"; -1 stands for an object without a
    // parent.
    EXPECT_EQ(parents, (std::vector<int>{3, -1, -1, -1}));
    EXPECT_EQ(names, (std::vector<std::string>{"o0", "o1", "o2", "o3"}));
}

TEST_F(kq_baseedobj3dproperty, flatlight_lights_the_faces_of_the_selected_objects_alone)
{
    auto colours = [&](int i) {
        std::vector<int> c(4);
        kq_obj3d_getfacecolor(object(i), 0, 0, &c[0], &c[1], &c[2], &c[3]);
        return c;
    };
    // Corners of a colour the flat light mixes into the face's.
    for (int i = 0; i < 4; i++) {
        kq_obj3d_setfacecolor(object(i), 0, 0, 255, 200, 200, 200);
        // The corners differ from the face's colour on purpose: the test needs the flat light to
        // alter the face, or changed and unchanged objects would look alike.
        for (int corner = 0; corner < 3; corner++)
            kq_obj3d_setpointfacecolor(object(i), 0, corner, 255, 100, 50, 20);
    }
    const std::vector<int> before = colours(1);
    const kq_ttestdialogrect r = buttonrect(kDialog, "Flatlight", 83, 52);
    close(click(1, {r.x + r.w / 2, r.y + r.h / 2}) + 2);
    kq_baseed_scn3dobj3dproperty(scene, -1);
    EXPECT_EQ(colours(1), before);
    EXPECT_EQ(colours(3), before);
    // Object 1 has the same colours as the selected ones, so lighting it directly gives the colour
    // they should have. This has to come after the check that the dialog left it alone, and the
    // assertion makes sure that the lighting changes something.
    kq_obj3d_flatlight(object(1));
    ASSERT_NE(colours(1), before);
    EXPECT_EQ(colours(0), colours(1));
    EXPECT_EQ(colours(2), colours(1));
}

TEST_F(kq_baseedobj3dproperty, link_puts_the_selected_under_the_chosen_parent_and_unlink_makes_them_roots)
{
    auto press = [&](int n, const char *label, int x, int y) {
        const kq_ttestdialogrect r = buttonrect(kDialog, label, x, y);
        return click(n, {r.x + r.w / 2, r.y + r.h / 2});
    };
    auto parents = [&] {
        std::vector<int> p;
        for (int i = 0; i < 4; i++)
            p.push_back(kq_scn3d_getobj3dparent(scene, i));
        return p;
    };
    // Rows: the scene, o0, o1, o2, o3; a cancelled chooser changes nothing.
    int n = press(1, " Link ", 159, 50);
    // Rows count from 0 with the scene first, so row 4 is "o3", which is object 3. The chooser
    // opened next is cancelled and must leave that parent in place.
    n = dialog.select(n + 2, 4);
    n = press(n + 2, " Link ", 159, 50);
    close(dialog.selectcancel(n + 2) + 2);
    kq_baseed_scn3dobj3dproperty(scene, -1);
    EXPECT_EQ(parents(), (std::vector<int>{3, -1, 3, -1}));
    // The input for a second run of the dialog is scheduled from frame 1 again, after the first
    // run has ended.
    close(press(1, "Unlink", 159, 63) + 2);
    kq_baseed_scn3dobj3dproperty(scene, -1);
    EXPECT_EQ(parents(), (std::vector<int>{-1, -1, -1, -1}));
}

TEST_F(kq_baseedobj3dproperty, each_flag_box_sets_its_flag_on_the_selected_objects_alone)
{
    const struct {
        const char *name;
        int x, y;
        // One signature fits all rows: the object getters are used as they are, and "Two sided",
        // which is bit 0 of a face's flags, gets a lambda without captures, which converts to the
        // same pointer type.
        int (*get)(kq_tobj3d *);
    } flags[] = {
        {"Two sided", 2, 36, [](kq_tobj3d *o) { return static_cast<int>(kq_obj3d_getfaceflag(o, 0) & 1u); }},
        {"Sprite", 2, 60, kq_obj3d_issprite},
        {"Lod", 2, 12, kq_obj3d_getlod},
        {"Smoothlight", 2, 44, kq_obj3d_getsmoothlight},
        {"Hidden", 2, 28, kq_obj3d_ishidden},
        {"Simplelight", 2, 52, kq_obj3d_getsimplelight},
        {"Force normal", 2, 68, kq_obj3d_getforcenormal},
        {"Dynamic", 2, 20, kq_obj3d_getdynamic},
        {"Envlight", 83, 12, kq_obj3d_getenvlight},
        {"Envmap", 83, 20, kq_obj3d_getenvmap},
        {"Absmap", 83, 36, kq_obj3d_getabsmap},
        {"Refmap", 83, 28, kq_obj3d_getrefmap},
        {"Embossbumpmap", 83, 44, kq_obj3d_getembossbumpmap},
    };
    // Each box has two runs of its own, one to tick and one to untick, so a flag left set by one
    // row cannot pass for the work of another.
    for (const auto &f : flags) {
        close(click(1, checkbox(f.name, f.x, f.y)));
        kq_baseed_scn3dobj3dproperty(scene, -1);
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(f.get(object(i)) != 0, i % 2 == 0) << f.name << " " << i;
        // Unticked again: cleared.
        close(click(1, checkbox(f.name, f.x, f.y)));
        kq_baseed_scn3dobj3dproperty(scene, -1);
        EXPECT_EQ(f.get(object(0)), 0) << f.name;
    }
}

TEST_F(kq_baseedobj3dproperty, the_collision_mask_dialog_sets_the_identifier_of_the_selected)
{
    const kq_ttestdialogrect id = buttonrect(kDialog, " Collision ID ", 234, 12);
    int n = click(1, {id.x + id.w / 2, id.y + id.h / 2});
    n = click(n + 2, maskbutton("All", 45, "None", 22, "Invert", 64));
    n = click(n, maskbutton("Ok", 1, nullptr, 0, "None", 22));
    close(n + 2);
    kq_baseed_scn3dobj3dproperty(scene, -1);
    // Here the whole mask is stored, so "All" gives all 32 bits, unlike the smoothing group, where
    // the same button leaves a 1.
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(kq_obj3d_getcollisionid(object(i)), i % 2 == 0 ? 0xffffffffu : 0u) << i;
}

TEST_F(kq_baseedobj3dproperty, a_given_object_becomes_the_selection_and_none_asks_nothing)
{
    close(1);
    // Index 3 replaces the selection of 0 and 2 made in SetUp instead of joining it, so one object
    // is left selected.
    EXPECT_EQ(kq_baseed_scn3dobj3dproperty(scene, 3), 0);
    EXPECT_EQ(kq_baseed_getnballselected(), 1);
    EXPECT_EQ(kq_baseed_getcurrentselected(5), 3);
    kq_baseed_selectnone();
    // No window opens: the frames scheduled for none stay unused.
    EXPECT_EQ(kq_baseed_scn3dobj3dproperty(scene, -1), 0);
    // The scene has objects 0 to 3, so 9 names none. Like the null scene after it, it returns 0
    // and leaves the selection empty.
    EXPECT_EQ(kq_baseed_scn3dobj3dproperty(scene, 9), 0);
    EXPECT_EQ(kq_baseed_scn3dobj3dproperty(nullptr, 0), 0);
    EXPECT_EQ(kq_baseed_getnballselected(), 0);
}

} // namespace
