// Interface screens on the toolkit's bench (640 x 480, null present): the
// widgets built from a graph, the keys read at install, the navigation by
// actions and pointer, and the 2D drawing probed pixel by pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "kq_base.h"
#include "kq_baseed.h"
#include "kq_bitmap.h"
#include "kq_eng3d.h"
#include "kq_field.h"
#include "kq_font.h"
#include "kq_grapheditor.h"
#include "kq_input.h"
#include "kq_interface.h"
#include "kq_localizer.h"
#include "kq_lowmem.h"
#include "kq_mouse.h"
#include "kq_path.h"
#include "kq_scratchbuffer.h"
#include "kq_screen.h"
#include "kq_testeng3d.h"
#include "kq_testfixtures.h"
#include "kq_testwinbox.h"
#include "kq_xarray.h"

namespace {

using keys = std::vector<std::pair<const char *, const char *>>;

// Packs a colour as the 16-bit screen stores it: 5 bits red, 6 green, 5 blue. For 150, 75, 30 the
// parts are 18, 18 and 3, giving 18 * 2048 + 18 * 32 + 3 = 37443.
uint16_t rgb565(int r, int g, int b)
{
    return static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}

// Builds a new field from name and value pairs; the control is the same for each key, as these
// tests look just at names and values.
kq_tfield *field(const keys &k)
{
    kq_tfield *f = kq_field_new();
    for (const auto &[name, value] : k)
        kq_field_insertkey(f, name, value, "string");
    return f;
}

// Null and an empty text both come back as an empty string, so a test that must tell them apart
// has to check the pointer as well.
std::u16string text(const uint16_t *t)
{
    std::u16string w;
    for (; t != nullptr && *t != 0; t++)
        w.push_back(*t);
    return w;
}

class InterfaceScreen : public kq_winboxtest {
protected:
    void SetUp() override
    {
        kq_winboxtest::SetUp();
        kq_input_install();
        graph = kq_grapheditor_new();
        ui = kq_interface_new();
        // The screen takes over the graph's reference here, which is why the teardown frees the
        // screen and not the graph.
        kq_interface_setgrapheditor(ui, graph);
        // The mouse rests away from every widget unless a test moves it.
        kq_mouse_setposx(0, 639);
        kq_mouse_setposy(0, 479);
    }
    void TearDown() override
    {
        // Runs after each test, whatever state it left: never installed, already uninstalled, or
        // with ui set to null by the test that frees it. The screen goes before the level it was
        // installed on.
        kq_interface_uninstall(ui, level);
        kq_interface_postuninstall(ui, level);
        kq_interface_free(ui);
        if (level != nullptr)
            kq_base_free(level);
        kq_input_uninstall();
        kq_winboxtest::TearDown();
    }
    // The design is 512 x 512 on a 640 x 480 screen, so a 2D screen scales x by 640 / 512 = 1.25
    // and y by 480 / 512 = 0.9375. Expected positions in the tests follow from these two factors.
    void design(const char *type)
    {
        keys k = {{"interfacesize", "512,512"}};
        if (type != nullptr)
            k.push_back({"interfacetype", type});
        kq_grapheditor_setfield(graph, field(k));
    }
    // The fixed colour 255, 200, 100, 40 is what the drawing test derives its pixels from. Null
    // keys leave the event with no field at all, which install treats differently from an empty
    // one.
    kq_tgrapheditorevent *event(const char *name, int x, int y, int w, int h, const keys *k = nullptr)
    {
        kq_tgrapheditorevent *e = kq_grapheditor_insertevent(graph);
        kq_grapheditor_eventsetname(e, name);
        kq_grapheditor_eventsetpos(e, x, y);
        kq_grapheditor_eventsetsize(e, w, h);
        kq_grapheditor_eventsetcolor(e, 255, 200, 100, 40);
        if (k != nullptr)
            kq_grapheditor_eventsetfield(e, field(*k));
        return e;
    }
    // Three enabled buttons in a row on a 2D ui of the design's size.
    void row()
    {
        design("2d");
        const keys button = {{"type", "button"}, {"enabled", "1"}, {"render", "m"}};
        // Scaled to the screen, the buttons start at x 0, 250 and 500, y 187.5, and each is 80 x
        // 30.
        event("left", 0, 200, 64, 32, &button);
        event("middle", 200, 200, 64, 32, &button);
        event("right", 400, 200, 64, 32, &button);
        kq_interface_preinstall(ui, nullptr);
        kq_interface_install(ui, nullptr);
    }
    // Fills four floats: the position x and y, then the width and height. On a 2D screen the
    // position is the corner, on a 3D one the centre.
    void attribute(int index, float *v)
    {
        kq_interface_widgetgetattribute(ui, index, &v[0], &v[1], &v[2], &v[3]);
    }
    kq_tgrapheditor *graph = nullptr;
    kq_tinterface *ui = nullptr;
    kq_tbase *level = nullptr;
};

TEST_F(InterfaceScreen, a_new_screen_starts_with_its_stated_values)
{
    EXPECT_EQ(ui->inputmode, 0);
    EXPECT_EQ(ui->backgroundindex, -1);
    EXPECT_EQ(ui->backgroundrender, -1);
    EXPECT_EQ(ui->animrender, 0);
    EXPECT_EQ(ui->ref, 0);
    EXPECT_EQ(kq_interface_getnbwidget(ui), 0);
}

TEST_F(InterfaceScreen, preinstall_scales_2d_corners_3d_centres_and_the_paths)
{
    design("2D");
    event("e", 256, 256, 128, 64);
    kq_tpath *path = kq_path_new();
    kq_path_insertkey(path, 0);
    // A path runs over the ground plane: x becomes 100 * 1.25 = 125 and z 50 * 0.9375 = 46.875,
    // while the height 7 and the three angles are kept.
    kq_path_setkey(path, 0, 100, 7, 50, 1, 2, 3);
    kq_grapheditor_insertpath(graph, path);
    kq_interface_preinstall(ui, nullptr);
    ASSERT_EQ(kq_interface_getnbwidget(ui), 1);
    float v[4];
    attribute(0, v);
    // 256 * 1.25 = 320, 256 * 0.9375 = 240, 128 * 1.25 = 160 and 64 * 0.9375 = 60.
    EXPECT_EQ(std::vector<float>(v, v + 4), (std::vector<float>{320, 240, 160, 60}));
    EXPECT_TRUE(kq_interface_widgetisenabled(ui, 0));
    int c[4];
    kq_interface_widgetgetcolor(ui, 0, &c[0], &c[1], &c[2], &c[3]);
    EXPECT_EQ(std::vector<int>(c, c + 4), (std::vector<int>{255, 200, 100, 40}));
    float x, y, z;
    int ax, ay, az;
    kq_path_getkey(path, 0, &x, &y, &z, &ax, &ay, &az);
    EXPECT_EQ(std::vector<float>({x, y, z}), (std::vector<float>{125, 7, 46.875f}));
    EXPECT_EQ(std::vector<int>({ax, ay, az}), (std::vector<int>{1, 2, 3}));

    // The same event on a 3D ui of a running level.
    kq_interface_postuninstall(ui, nullptr);
    // The old field is freed by hand before design() puts a new one in its place.
    kq_field_free(kq_grapheditor_getfield(graph));
    design("3d");
    level = kq_base_new();
    kq_interface_preinstall(ui, level);
    attribute(0, v);
    // A 3D screen is 256 units wide and high, so the factor is 256 / 512 = 0.5. The size becomes
    // 64 x 32 and the centre 128 + 32 = 160, 128 + 16 = 144. The event itself must have kept its
    // design units through the first preinstall for this to hold.
    EXPECT_EQ(std::vector<float>(v, v + 4), (std::vector<float>{160, 144, 64, 32}));
}

TEST_F(InterfaceScreen, without_a_type_the_screen_is_3d_and_needs_its_level)
{
    // With no interfacetype key the screen counts as 3D, and with a null level neither preinstall
    // nor install may build anything.
    kq_grapheditor_setfield(graph, field({{"interfacesize", "512,512"}}));
    event("e", 0, 0, 10, 10);
    kq_interface_preinstall(ui, nullptr);
    kq_interface_install(ui, nullptr);
    EXPECT_EQ(kq_interface_getnbwidget(ui), 0);
    EXPECT_EQ(ui->action[4], 0); // install did nothing
}

TEST_F(InterfaceScreen, a_missing_design_size_keeps_the_graph_units)
{
    // Neither zero nor a negative size can be divided by to get a scale, so both axes stay at a
    // factor of 1.
    kq_grapheditor_setfield(graph, field({{"interfacetype", "2d"}, {"interfacesize", "0,-5"}}));
    event("e", 30, 40, 50, 60);
    kq_interface_preinstall(ui, nullptr);
    float v[4];
    attribute(0, v);
    EXPECT_EQ(std::vector<float>(v, v + 4), (std::vector<float>{30, 40, 50, 60}));
}

TEST_F(InterfaceScreen, install_reads_each_widgets_keys)
{
    const char16_t table[] = u"\xfeffgreet(\"\",\"Welcome\",1500)\n";
    // The file starts with a byte order mark and holds the raw 16-bit characters. The 2 taken off
    // sizeof drops the terminating zero character.
    writeall("t.txt", std::string(reinterpret_cast<const char *>(table), sizeof table - 2));
    kq_localizer_install();
    kq_localizer_load("t.txt");
    design("2d");
    kq_tbitmap *b0 = kq_bitmap_create("b0", 4, 4, 16);
    kq_tbitmap *b1 = kq_bitmap_create("b1", 4, 4, 16);
    kq_grapheditor_insertbitmap(graph, b0);
    kq_grapheditor_insertbitmap(graph, b1);

    // nofield makes an event without any field, as opposed to one with a field and no keys.
    // ownbitmap is the index set on the event itself, with -1 for none.
    struct Case {
        keys k;
        bool nofield;
        int ownbitmap;
        int type, enabled, hidden, bitmap, render, align;
        std::u16string text;
    };
    // Without a field a widget is enabled and has render 0; with one it needs the enabled key, and
    // render is -1 unless its letters are known. The bitmap column is what the bitmap key resolved
    // to: B1 gives 1, an unknown name gives -1. It stays 0 in the two rows whose event has its own
    // bitmap, even where the key says b1. A text key wins over localeid, and an unknown alignment
    // such as middle falls back to 0.
    const std::vector<Case> cases = {
        {{}, true, -1, 0, 1, 0, 0, 0, 0, u""},
        {{{"type", "weird"}}, false, -1, 0, 0, 0, 0, -1, 0, u""},
        {{{"type", "Button"}, {"enabled", "1"}, {"bitmap", "B1"}, {"render", "GMH"}}, false, -1, 2, 1, 0, 1, 11, 0, u""},
        {{{"type", "invisiblebutton"}, {"hidden", "0,1"}, {"render", "xx"}}, false, -1, 3, 0, 1, 0, -1, 0, u""},
        {{{"bitmap", "b1"}, {"render", "n"}}, false, 0, 0, 0, 0, 0, -1, 0, u""},
        {{{"render", "ms"}}, false, 1, 0, 0, 0, 0, 4, 0, u""},
        {{{"bitmap", "none"}}, false, -1, 0, 0, 0, -1, -1, 0, u""},
        {{{"type", "label"}, {"text", "Hi"}, {"localeid", "greet"}, {"textalign", "Justified"}}, false, -1, 1, 0, 0, 0,
         -1, 3, u"Hi"},
        {{{"type", "label"}, {"localeid", "greet"}, {"textalign", "middle"}}, false, -1, 1, 0, 0, 0, -1, 0,
         u"Welcome"},
        {{{"type", "label"}, {"localeid", "nothing"}, {"textalign", "right"}}, false, -1, 1, 0, 0, 0, -1, 2, u""},
    };
    for (size_t i = 0; i < cases.size(); i++) {
        kq_tgrapheditorevent *e = event("w", 0, 0, 8, 8, cases[i].nofield ? nullptr : &cases[i].k);
        kq_grapheditor_eventsetbitmap(graph, e, cases[i].ownbitmap);
    }
    kq_interface_preinstall(ui, nullptr);
    kq_interface_install(ui, nullptr);
    for (size_t i = 0; i < cases.size(); i++) {
        const int n = static_cast<int>(i);
        const Case &c = cases[i];
        // Bitmap, render, alignment and font are read from the widget cell itself, the rest
        // through the getters.
        const kq_tinterfacewidget *w = static_cast<kq_tinterfacewidget *>(kq_xarray_getcell(ui->widgets, n, 0));
        EXPECT_EQ(kq_interface_widgetgettype(ui, n), c.type) << i;
        EXPECT_EQ(kq_interface_widgetisenabled(ui, n), c.enabled) << i;
        EXPECT_EQ(kq_interface_widgetishidden(ui, n), c.hidden) << i;
        EXPECT_EQ(w->bitmap, c.bitmap) << i;
        EXPECT_EQ(w->render, c.render) << i;
        EXPECT_EQ(w->textalign, c.align) << i;
        EXPECT_EQ(w->font, nullptr) << i;
        EXPECT_EQ(text(kq_interface_widgetgetunicodetext(ui, n)), c.text) << i;
        // A label has a text buffer even when nothing was found for it, as in the last row, where
        // the text is empty but the pointer is not null. Other types have none.
        EXPECT_EQ(kq_interface_widgetgetunicodetext(ui, n) != nullptr, c.type == 1) << i;
    }
    // Texts only on labels; reading back through 8 bits.
    kq_interface_widgetsettext(ui, 0, "no");
    EXPECT_EQ(kq_interface_widgetgetunicodetext(ui, 0), nullptr);
    // Widget 8 is the label that read Welcome from the localizer, so this also replaces an
    // existing text.
    kq_interface_widgetsettext(ui, 8, "Start");
    char back[512] = "x";
    kq_interface_widgetgettext(ui, 8, back);
    EXPECT_STREQ(back, "Start");
    kq_interface_uninstall(ui, nullptr);
    // Uninstall releases the label texts, so the getter must now return null instead of the freed
    // buffer.
    EXPECT_EQ(kq_interface_widgetgetunicodetext(ui, 8), nullptr);
    kq_localizer_uninstall();
}

TEST_F(InterfaceScreen, missing_widgets_read_as_zero_and_setters_keep_eight_bits)
{
    row();
    int c[4] = {7, 7, 7, 7};
    // Index 3 is one past the last button. The 7s put in beforehand show that the outputs are
    // really set to zero, not just left alone.
    kq_interface_widgetgetcolor(ui, 3, &c[0], &c[1], &c[2], &c[3]);
    EXPECT_EQ(std::vector<int>(c, c + 4), (std::vector<int>{0, 0, 0, 0}));
    kq_interface_widgetsetcolor(ui, 1, 256 + 5, -1, 300, 17);
    kq_interface_widgetgetcolor(ui, 1, &c[0], &c[1], &c[2], &c[3]);
    // Each part is cut to its low 8 bits, not clamped: 261 gives 5, -1 gives 255 and 300 gives 44.
    EXPECT_EQ(std::vector<int>(c, c + 4), (std::vector<int>{5, 255, 44, 17}));
    EXPECT_EQ(kq_interface_widgetgettype(ui, -1), 0);
    EXPECT_EQ(kq_interface_widgetgetvalue(ui, 9), 0);
    EXPECT_EQ(kq_interface_widgetgetname(ui, 9), nullptr);
    EXPECT_STREQ(kq_interface_widgetgetname(ui, 2), "right");
    EXPECT_EQ(kq_interface_getnamedwidget(ui, "MIDDLE"), 1);
    EXPECT_EQ(kq_interface_getnamedwidget(ui, "none"), -1);
    EXPECT_EQ(kq_interface_getnbwidget(nullptr), 0);
    EXPECT_EQ(kq_interface_getselectedwidget(nullptr), -1);
}

// One action's values frame by frame: 1, 1, 0 on Left from the middle
// button; the frames in which the selection moves to the left one.
TEST_F(InterfaceScreen, the_input_mode_chooses_the_frames_an_action_moves_in)
{
    row();
    // Mode 0 moves in the release frame, mode 1 in the first frame of the press, and mode 2 in
    // each of the three frames, the release included.
    const std::vector<std::vector<int>> moved = {{0, 0, 1}, {1, 0, 0}, {1, 1, 1}};
    for (int mode = 0; mode < 3; mode++) {
        kq_interface_setinputmode(ui, mode);
        std::vector<int> got;
        const int values[3] = {1, 1, 0};
        for (const int v : values) {
            // The selection is put back on the middle button before each frame, so each frame is
            // judged alone and an earlier move cannot hide a later one.
            kq_interface_setselectedwidget(ui, 1);
            kq_input_setkeyvalue(6, v);
            kq_interface_manage(ui);
            got.push_back(kq_interface_getselectedwidget(ui) == 0 ? 1 : 0);
        }
        kq_interface_manage(ui); // the state back to 0
        EXPECT_EQ(got, moved[mode]) << "mode " << mode;
    }
    // Mode 3 matches none of the three, so even a fresh press must leave the selection where it
    // is.
    kq_interface_setinputmode(ui, 3);
    kq_interface_setselectedwidget(ui, 1);
    kq_input_setkeyvalue(6, 1);
    kq_interface_manage(ui);
    EXPECT_EQ(kq_interface_getselectedwidget(ui), 1);
}

TEST_F(InterfaceScreen, searches_go_to_the_nearest_enabled_button_on_their_side)
{
    design("2d");
    const keys button = {{"type", "button"}, {"enabled", "1"}};
    const keys off = {{"type", "button"}};
    const keys picture = {{"type", "picture"}, {"enabled", "1"}};
    event("centre", 200, 200, 10, 10, &button);   // 0
    event("above", 200, 100, 10, 10, &button);    // 1
    event("below", 200, 300, 10, 10, &button);    // 2
    event("leftnear", 150, 200, 10, 10, &off);    // 3: disabled
    event("leftpic", 160, 200, 10, 10, &picture); // 4: not a button
    event("leftfar", 100, 200, 10, 10, &button);  // 5
    event("tie", 100, 200, 10, 10, &button);      // 6: same place, higher index
    // This button is also a little higher than the centre and, at about 75.6 scaled units, closer
    // than the one above at 93.75. Action 0 must still pick the one above, so nearness alone does
    // not decide: a button that lies mostly sideways does not count as up.
    event("rightup", 260, 190, 10, 10, &button);  // 7: dx 60, dy -10
    event("right", 240, 200, 10, 10, &button);    // 8: dx 40
    kq_interface_preinstall(ui, nullptr);
    kq_interface_install(ui, nullptr);
    kq_interface_setinputmode(ui, 1);
    // The pairs show the directions: action 0 goes up, 1 down, 6 left and 7 right. For 6 the
    // disabled button and the picture are nearer but skipped, and of the two at the same place the
    // lower index, 5, wins.
    const struct {
        int action, expected;
    } cases[] = {{0, 1}, {1, 2}, {6, 5}, {7, 8}};
    for (const auto &c : cases) {
        kq_interface_setselectedwidget(ui, 0);
        kq_input_setkeyvalue(c.action, 1);
        kq_interface_manage(ui);
        EXPECT_EQ(kq_interface_getselectedwidget(ui), c.expected) << c.action;
        // Mode 1 reacts to the start of a press, so the value has to go back to 0 and be seen by a
        // frame before the next case presses again.
        kq_input_setkeyvalue(c.action, 0);
        kq_interface_manage(ui);
    }
}

TEST_F(InterfaceScreen, the_pointer_selects_any_enabled_widget_and_validate_activates_it)
{
    design("2d");
    const keys hiddenbutton = {{"type", "button"}, {"enabled", "1"}, {"hidden", "1"}};
    const keys label = {{"type", "label"}, {"enabled", "1"}};
    const keys off = {{"type", "button"}};
    event("hidden", 100, 100, 40, 40, &hiddenbutton);
    event("label", 300, 100, 40, 40, &label);
    event("off", 300, 300, 40, 40, &off);
    kq_interface_preinstall(ui, nullptr);
    kq_interface_install(ui, nullptr);
    kq_interface_setinputmode(ui, 1);
    // A bound of the hidden button: selected, and activated in the press frame only.
    kq_mouse_setposx(0, 175);
    kq_mouse_setposy(0, 100);
    kq_input_setkeyvalue(12, 1);
    kq_interface_manage(ui);
    EXPECT_EQ(kq_interface_getselectedwidget(ui), 0);
    EXPECT_EQ(kq_interface_getactivatedwidget(ui), 0);
    // The key is still down, so the selection stays but the activation must be gone: in mode 1 one
    // press activates once.
    kq_interface_manage(ui);
    EXPECT_EQ(kq_interface_getselectedwidget(ui), 0);
    EXPECT_EQ(kq_interface_getactivatedwidget(ui), -1);
    kq_input_setkeyvalue(12, 0);
    // A label: selected, pulse at rest.
    ui->pulse = 5;
    kq_mouse_setposx(0, 400);
    kq_interface_manage(ui);
    EXPECT_EQ(kq_interface_getselectedwidget(ui), 1);
    EXPECT_EQ(ui->pulse, 1024);
    // A disabled button is not hit: the keys' choice, none here, holds.
    kq_mouse_setposy(0, 300);
    // Starting from no selection shows that the pointer, which is inside the disabled button's box
    // of 375 to 425 by 281.25 to 318.75, adds none.
    kq_interface_setselectedwidget(ui, -1);
    kq_interface_manage(ui);
    EXPECT_EQ(kq_interface_getselectedwidget(ui), -1);
}

TEST_F(InterfaceScreen, a_script_selection_outside_the_widgets_reads_as_none)
{
    kq_interface_setselectedwidget(ui, 4);
    kq_interface_manage(ui); // before preinstall: no widgets at all
    kq_interface_display(ui);
    EXPECT_EQ(kq_interface_getselectedwidget(ui), -1);
    row();
    // One past the last widget, a negative index, and one so large that multiplying it by a cell
    // size would overflow an int.
    for (const int bad : {3, -7, 1 << 30}) {
        kq_interface_setselectedwidget(ui, bad);
        kq_interface_setactivatedwidget(ui, bad);
        // Drawing comes before the first manage, so display meets the bad indices before they have
        // been reset to -1.
        kq_interface_display(ui);
        // Left is pressed and released with a bad selection, since depending on the input mode
        // either frame may start a search from the selected widget.
        kq_input_setkeyvalue(6, 1);
        kq_interface_manage(ui);
        kq_input_setkeyvalue(6, 0);
        kq_interface_manage(ui);
        EXPECT_EQ(kq_interface_getselectedwidget(ui), -1) << bad;
        EXPECT_EQ(kq_interface_getactivatedwidget(ui), -1) << bad;
    }
}

// The bench's leak check sees the widgets and texts of a ui freed
// straight after install.
TEST_F(InterfaceScreen, free_takes_what_uninstall_left_and_the_graphs_reference)
{
    design("2d");
    const keys label = {{"type", "label"}, {"text", "x"}};
    event("l", 0, 0, 10, 10, &label);
    // A reference of the test's own keeps the graph alive after the screen is freed, so that its
    // count can be read below.
    kq_grapheditor_addref(graph);
    kq_interface_preinstall(ui, nullptr);
    kq_interface_install(ui, nullptr);
    static int called = 0;
    kq_interface_setparentclass(ui, &called, [](void *v) { ++*static_cast<int *>(v); });
    // With two references the first free just drops one, and the parent's callback must not run
    // until the second.
    kq_interface_addref(ui);
    kq_interface_free(ui);
    EXPECT_EQ(called, 0);
    kq_interface_free(ui);
    // The teardown still calls the interface functions, so the freed pointer must not be left for
    // it to use.
    ui = nullptr;
    EXPECT_EQ(called, 1);
    // The screen has given back its reference, so what remains is the test's graph, which it frees
    // itself.
    EXPECT_EQ(kq_grapheditor_getref(graph), 0);
    kq_grapheditor_free(graph);
}

// Pulse 1024: the selected button at full colour, half while validate is
// down; the others at three quarters.
TEST_F(InterfaceScreen, buttons_are_drawn_in_their_highlight_colours)
{
    row();
    // The right button covers x 500 to 580 and y 187.5 to 217.5, so the pointer selects widget 2.
    kq_mouse_setposx(0, 520); // over the right button
    kq_mouse_setposy(0, 200);
    kq_interface_manage(ui);
    ASSERT_EQ(kq_interface_getselectedwidget(ui), 2);
    ui->pulse = 1024;
    const int w = kq_screen_getsizex();
    // Reads the screen pixel 4 to the right of and 4 below a widget's corner, inside its face.
    auto probe = [&](int index) {
        float v[4];
        attribute(index, v);
        return screen()[static_cast<int>(v[1] + 4) * w + static_cast<int>(v[0] + 4)];
    };
    fillscreen();
    kq_interface_display(ui);
    // Full colour is a factor of 255 / 256 with the fraction dropped, so 200, 100, 40 become 199,
    // 99, 39. Three quarters of the same colour gives 150, 75, 30 for the others.
    EXPECT_EQ(probe(2), rgb565(255 * 200 >> 8, 255 * 100 >> 8, 255 * 40 >> 8));
    EXPECT_EQ(probe(0), rgb565(150, 75, 30));
    EXPECT_EQ(probe(1), rgb565(150, 75, 30));
    // State 2 in this slot stands for validate being held, which halves the selected button's
    // colour to 100, 50, 20. It is set directly, without another manage.
    ui->state[4] = 2;
    kq_interface_display(ui);
    EXPECT_EQ(probe(2), rgb565(100, 50, 20));
    // Hidden: the ui under it stays.
    kq_interface_widgethide(ui, 0, 1);
    // The screen is refilled with another pattern, because the earlier frames left the button's
    // own colour at the probed pixel.
    fillscreen(3);
    const uint16_t before = probe(0);
    kq_interface_display(ui);
    EXPECT_EQ(probe(0), before);
}

// Labels printed with a font of solid 4 x 4 cells: the text's lit box
// starts at the corner, centres on the middle or ends at the right edge.
TEST_F(InterfaceScreen, labels_place_their_text_by_their_alignment)
{
    kq_font_install();
    kq_tbitmap *sheet = kq_bitmap_create("s", 16, 96, 32);
    for (int y = 0; y < 96; y++)
        for (int x = 0; x < 16; x++)
            kq_bitmap_setpixel(sheet, x, y, 255, 255, 255, 255);
    ASSERT_NE(kq_font_new("cells", sheet, nullptr, nullptr, 32, 96, 4, 4, 0, 0, 4, kq_font_typefixed), nullptr);
    kq_tbitmap *target = kq_bitmap_create("t", 640, 480, 32);
    kq_font_settarget(target);
    // 2D: the corner at (100, 100), 200 x 40; 3D: the centre at (120, 110),
    // 40 x 20.
    level = kq_base_new();
    // AB fills two cells, 8 x 4 pixels. Centred in the 2D label it starts at 100 + 100 - 4 = 196,
    // 100 + 20 - 2 = 118; at the right it starts at 300 - 8 = 292. The 3D label spans 100 to 140,
    // so its centred text starts at 116, 108 and the right one at 132.
    const struct {
        bool flat;
        const char *align;
        int left, top, right, bottom; // the lit box, bounds included
    } cases[] = {
        {true, "left", 100, 100, 107, 103},   {true, "center", 196, 118, 203, 121},
        {true, "right", 292, 100, 299, 103},  {false, "left", 100, 100, 107, 103},
        {false, "center", 116, 108, 123, 111}, {false, "right", 132, 100, 139, 103},
    };
    for (const auto &c : cases) {
        kq_field_free(kq_grapheditor_getfield(graph));
        // The design sizes equal the screen of each type, 640 x 480 for 2D and 256 x 256 for 3D,
        // so both factors are 1 and the positions in the table can be read directly.
        kq_grapheditor_setfield(graph, field({{"interfacetype", c.flat ? "2d" : "3d"},
                                              {"interfacesize", c.flat ? "640,480" : "256,256"}}));
        const keys label = {{"type", "label"}, {"text", "AB"}, {"font", "CELLS"}, {"textalign", c.align}};
        if (c.flat)
            event("l", 100, 100, 200, 40, &label);
        else
            event("l", 100, 100, 40, 20, &label);
        kq_interface_preinstall(ui, level);
        kq_interface_install(ui, level);
        // The target keeps its pixels from one case to the next, so it is cleared or the lit box
        // would take in the previous text.
        std::fill(target->picture, target->picture + target->size, uint8_t{0});
        kq_interface_display(ui);
        // The box starts inside out, so the first lit pixel sets all four sides. If nothing was
        // drawn it stays 640, 480, -1, -1 and the comparison fails.
        int box[4] = {640, 480, -1, -1};
        for (int y = 0; y < 480; y++)
            for (int x = 0; x < 640; x++)
                if (target->picture[(y * 640 + x) * 4 + 1] != 0) {
                    // One of the pixel's four bytes is enough to find the text, as the font's
                    // cells are solid white and the target was zeroed.
                    box[0] = std::min(box[0], x), box[1] = std::min(box[1], y);
                    box[2] = std::max(box[2], x), box[3] = std::max(box[3], y);
                }
        EXPECT_EQ(std::vector<int>(box, box + 4), (std::vector<int>{c.left, c.top, c.right, c.bottom}))
            << c.align << (c.flat ? " 2D" : " 3D");
        kq_interface_uninstall(ui, level);
        kq_interface_postuninstall(ui, level);
        // The event is removed so that the next case's label is again the graph's one widget.
        kq_grapheditor_deleteevent(graph, 0);
    }
    // The font layer is made to let go of the target before the bitmap is freed.
    kq_font_settarget(nullptr);
    kq_font_uninstall();
    kq_bitmap_free(target);
}

// Damaged saved screens: every truncation and one bit flipped at each of
// a spread of offsets load, install, run and free without fault.
TEST_F(InterfaceScreen, truncated_and_flipped_screen_graphs_run_without_fault)
{
    design("2d");
    const keys label = {{"type", "label"}, {"enabled", "1"}, {"text", "Play"}, {"textalign", "center"}};
    const keys button = {{"type", "button"}, {"enabled", "1"}, {"bitmap", "face"}, {"render", "mh"}};
    kq_grapheditor_insertbitmap(graph, kq_bitmap_create("face", 4, 4, 16));
    event("l", 40, 40, 100, 30, &label);
    event("b", 200, 40, 100, 30, &button);
    // The first save makes what the file layer keeps from then on (a
    // second save adds nothing): counted as the bench's own.
    kq_scratchbuffer_purge();
    const int unsaved = kq_lowmem_getnbusedblock();
    ASSERT_EQ(kq_grapheditor_save(graph, "screen.grp"), 0);
    // Scratch buffers are purged before both counts, so the difference holds just the blocks the
    // save left behind.
    kq_scratchbuffer_purge();
    blocks += kq_lowmem_getnbusedblock() - unsaved;
    const std::string whole = readall("screen.grp");
    // Takes one damaged file through a screen's whole life. A load that returns null is an
    // accepted outcome. After a successful load the screen owns the graph, so the single free at
    // the end has to release the graph, the widgets and the texts without an uninstall.
    auto run = [&](const std::string &bytes) {
        writeall("damaged.grp", bytes);
        kq_tgrapheditor *g = kq_grapheditor_load("damaged.grp");
        if (g == nullptr)
            return;
        kq_tinterface *d = kq_interface_new();
        kq_interface_setgrapheditor(d, g);
        kq_interface_preinstall(d, nullptr);
        kq_interface_install(d, nullptr);
        // Starts on the button, so that the Right action below has a selected widget to search
        // from, if the damaged graph still has one.
        kq_interface_setselectedwidget(d, 1);
        for (int frame = 0; frame < 3; frame++) {
            // The three frames see 0, 1 and 0, so both the press and the release are run.
            kq_input_setkeyvalue(7, frame & 1);
            kq_interface_manage(d);
            kq_interface_display(d);
        }
        kq_interface_free(d);
    };
    // The lengths start at 0, so the empty file is tried too, then 7, 14 and on.
    for (size_t n = 0; n < whole.size(); n += 7)
        run(whole.substr(0, n));
    for (size_t at = 0; at < whole.size(); at += 5) {
        std::string flipped = whole;
        // The offsets rise by 5, so at % 8 runs through 0, 5, 2, 7, 4, 1, 6, 3 and each bit
        // position gets its turn in eight steps.
        flipped[at] = static_cast<char>(flipped[at] ^ (1 << (at % 8)));
        run(flipped);
    }
}

// A 3D screen of a running level drawn through the pipeline's recorder.
class InterfaceOverlay : public kq_testeng3d {
protected:
    void SetUp() override
    {
        kq_testeng3d::SetUp();
        // A level's first making leaves the pools it keeps: counted as the
        // bench's own.
        kq_base_free(kq_base_new());
        blocks = kq_lowmem_getnbusedblock();
        install(0, 90);
        kq_eng3d_setclipping(0, 639, 0, 479, 32767);
        level = kq_base_new();
        graph = kq_grapheditor_new();
        kq_grapheditor_setfield(graph, field({{"interfacetype", "3d"}, {"interfacesize", "256,256"}}));
        // The events start at x 40, 90 and 140; the design is 256 x 256 like the 3D screen, so the
        // units are kept as they are.
        for (int i = 0; i < 3; i++) {
            kq_tgrapheditorevent *e = kq_grapheditor_insertevent(graph);
            kq_grapheditor_eventsetpos(e, 40 + 50 * i, 100);
            kq_grapheditor_eventsetsize(e, 20, 20);
            kq_grapheditor_eventsetfield(e, field({{"type", "picture"}, {"enabled", "1"}, {"render", "F"}}));
        }
        ui = kq_interface_new();
        kq_interface_setgrapheditor(ui, graph);
        kq_interface_preinstall(ui, level);
        kq_interface_install(ui, level);
    }
    void TearDown() override
    {
        kq_interface_uninstall(ui, level);
        kq_interface_postuninstall(ui, level);
        // Freeing the screen also releases the graph it was given, so the graph has no free of its
        // own here. The level is freed after the screen that was installed on it.
        kq_interface_free(ui);
        kq_base_free(level);
        kq_testeng3d::TearDown();
    }
    // The first corner's x of every face drawn, in drawing order.
    static std::vector<float> faces()
    {
        // A begin call raises the flag and the next vertex takes it down again, so each face adds
        // one entry however many vertices it has. The size of the result is thus the number of
        // faces drawn.
        std::vector<float> x;
        bool first = false;
        for (const kq_teng3dcall &c : kq_testeng3d_calls) {
            if (c.name == "begin")
                first = true;
            else if (c.name == "vertex" && first) {
                x.push_back(c.value[0]);
                first = false;
            }
        }
        return x;
    }
    void frame()
    {
        // The recorder adds to its list, so it is emptied first and faces() then sees just this
        // frame.
        kq_testeng3d_calls.clear();
        kq_eng3d_begin3d();
        kq_interface_display(ui);
        kq_eng3d_end3d();
    }
    kq_tbase *level = nullptr;
    kq_tgrapheditor *graph = nullptr;
    kq_tinterface *ui = nullptr;
};

TEST_F(InterfaceOverlay, widgets_are_drawn_from_the_last_and_the_wave_adds_twenty_four_quads)
{
    ASSERT_EQ(kq_interface_getnbwidget(ui), 3);
    // The render key F reads as 2.
    EXPECT_EQ(static_cast<kq_tinterfacewidget *>(kq_xarray_getcell(ui->widgets, 0, 0))->render,
              2);
    frame();
    // Sprites of 20 units centred on 50, 100 and 150: left edges in pixels.
    const std::vector<float> widgets = {140.0f * 2.5f, 90.0f * 2.5f, 40.0f * 2.5f};
    std::vector<float> x = faces();
    ASSERT_EQ(x.size(), 3u);
    for (int i = 0; i < 3; i++)
        EXPECT_NEAR(x[i], widgets[i], 1.0f) << i;
    kq_interface_setanim(ui, 128, 2, 255, 10, 20, 30, 10);
    frame();
    EXPECT_EQ(faces().size(), 3u + 24u);
    // The gradient background: two lines and two halves.
    kq_interface_setbackground(ui, -1, 8, 255, 100, 100, 100, 10);
    frame();
    EXPECT_EQ(faces().size(), 3u + 24u + 4u);
    kq_interface_widgethide(ui, 1, 1);
    frame();
    // The wave and the background stay on from frame to frame; hiding one of the three widgets
    // takes away one face, from 31 to 30.
    EXPECT_EQ(faces().size(), 2u + 24u + 4u);
}

} // namespace
