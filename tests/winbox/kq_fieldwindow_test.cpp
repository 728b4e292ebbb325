/*
 * Checks how a field, a list of keys with a name, value and control, becomes window elements and
 * how edits return to it. kq_field_windowcreate places the elements and returns an array with a
 * cell for each key; kq_field_windowmanage takes the elements whose state is set and writes their
 * cells into the keys. The tests act as the user in two ways: they fill a cell and mark its
 * element, or they queue mouse events on the host before the call that consumes them. The array
 * fits the field only while the number of keys stays the same.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kq_bitmap.h"
#include "kq_field.h"
#include "kq_fieldwindow.h"
#include "kq_scratchbuffer.h"
#include "kq_str.h"
#include "kq_testfixtures.h"
#include "kq_testwinbox.h"
#include "kq_winbox.h"
#include "kq_winboxwindow.h"
#include "kq_xarray.h"

namespace {

constexpr int left = 1;

class kq_fieldwindow : public kq_winboxtest {
protected:
    kq_fieldwindow() : kq_winboxtest(600) {}
    void SetUp() override
    {
        kq_winboxtest::SetUp();
        // The pictures are unpacked and the scratch buffers emptied before the live blocks are
        // counted, so that this memory does not show up later as a change against the baseline.
        kq_bitmap_decrunch(ptr_twinbox.mainmenu);
        kq_bitmap_decrunch(ptr_twinbox.submenuselect);
        kq_scratchbuffer_purge();
        blocks = liveblocks();
    }
    void TearDown() override
    {
        kq_scratchbuffer_purge();
        kq_winboxtest::TearDown();
    }
    // A pane of the modal editor's width at (0, 0).
    kq_twbwindow *pane(int sizey = 200)
    {
        kq_tbitmap *b = kq_winbox_windowcreatebitmap("Pane", kq_field_windowsizex, sizey, nullptr, 0, 0, 0);
        return kq_winbox_windowcreate("Pane", b, nullptr, kq_wbwindow_flagnone, 0, 0);
    }
    static kq_tfield *make(const std::vector<std::vector<const char *>> &keys)
    {
        // Each row must hold three strings, name, value and control, since k[0] to k[2] are read
        // without a check. The caller frees the field.
        kq_tfield *f = kq_field_new();
        for (const auto &k : keys)
            kq_field_insertkey(f, k[0], k[1], k[2]);
        return f;
    }
    // The element marked as the toolkit marks a change by the user.
    static void touch(kq_twbwindow *w, const char *name)
    {
        // ASSERT_NE leaves only this helper: on a missing element the failure is recorded and the
        // calling test runs on.
        kq_twbressource *r = kq_winbox_windowgetressource(w, name);
        ASSERT_NE(r, nullptr) << name;
        r->state = 1;
    }
    // Raw memory of key i's cell. Integer controls keep an int32_t for each component there; text
    // controls keep a string, for which the tests cast the pointer to char.
    static int32_t *cell(kq_txarray *buffer, int i) { return static_cast<int32_t *>(kq_xarray_getcell(buffer, i, 0)); }
    // Queues the move at n - 1, the press at n and the release at n + 1, so n must be at least 1
    // and clicks for one loop need values three or more apart.
    void click(int n, int x, int y)
    {
        host->pointer(n - 1, x, y);
        host->button(n, left, true);
        host->button(n + 1, left, false);
    }
};

TEST(kq_fieldwindowsize, each_control_takes_its_height)
{
    // Names match in either case, and intN takes 14 + 10 * (N - 1), with or without a limit: int3
    // gives 14 + 20 = 34. Text that matches no special control, such as plain int or separator(x),
    // falls back to 20.
    struct {
        const char *control;
        int height;
    } cases[] = {
        {"separator", 8},    {"SEPARATOR", 8},       {"separator(x)", 20},   {"bool", 10},        {"bool(x)", 20},
        {"int1", 14},        {"int2", 24},           {"int3", 34},           {"int4", 44},        {"int1limit(0,9)", 14},
        {"int2limit", 24},   {"int3limit,0,1", 34},  {"INT4LIMIT(0,1)", 44}, {"list(a,b)", 14},   {"color", 14},
        {"id", 14},          {"button", 14},         {"button(x)", 14},      {"label", 14},       {"string", 20},
        {"float2", 20},      {"envvar", 20},         {"", 20},               {"int", 20},         {"intlimit(0,8)", 20},
    };
    for (const auto &c : cases) {
        kq_tfield *f = kq_field_new();
        kq_field_insertkey(f, "k", "", c.control);
        EXPECT_EQ(kq_field_windowcalculatesizey(f), c.height) << c.control;
        kq_field_free(f);
    }
    EXPECT_EQ(kq_field_windowcalculatesizey(nullptr), 0);
    kq_tfield *f = kq_field_new();
    for (const char *control :
         {"separator", "bool", "int3limit(-4096,4096,-4096,4096,-4096,4096)", "list(2d,3d)", "string"})
        kq_field_insertkey(f, "k", "", control);
    // Heights add up without gaps: 8 + 10 + 34 + 14 + 20 = 86.
    EXPECT_EQ(kq_field_windowcalculatesizey(f), 86);
    kq_field_free(f);
}

TEST_F(kq_fieldwindow, the_elements_are_named_placed_and_filled_by_control)
{
    kq_twbwindow *w = pane();
    ASSERT_NE(w, nullptr);
    // Building starts at y = 4 and each key begins where the one before ends. The separator's 8
    // puts the bool at 12, its 10 puts pos at 22, and the 34 of pos puts fov at 56.
    kq_tfield *f = make({{"line", "", "separator"},
                         {"on", "1", "bool"},
                         {"pos", "1,2,3", "int3"},
                         {"fov", "2048", "int1limit(256,3000)"},
                         {"mode", "3d", "list(2d,3d)"},
                         {"tint", "255,1,2,3", "color"},
                         {"tag", "42", "id"},
                         {"go", "1", "button"},
                         {"title", "hello", "label"},
                         {"path", "a/b", "string"}});
    kq_txarray *buffer = kq_field_windowcreate(f, w, 4);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(kq_xarray_getnbcell(buffer), 10);
    // Names carry the key's index and, for several components, an underscore and the component.
    // Components lie 10 units apart, so pos has rows at 22, 32 and 42.
    struct {
        const char *name;
        int type, ux, uy;
    } elements[] = {
        {"fieldkeyvalue0", kq_wbressource_line, 2, 4},
        {"fieldkeyvalue1", kq_wbressource_checkbox, 4, 12},
        {"fieldkeyspinner2_0", kq_wbressource_spinner, 4, 22},
        {"fieldkeyvalue2_1", kq_wbressource_intinput, 12, 32},
        {"fieldkeyvalue2_2", kq_wbressource_intinput, 12, 42},
        {"fieldkeyspinner3", kq_wbressource_spinner, 4, 56},
        {"fieldkeyvalue3", kq_wbressource_intinput, 12, 56},
        {"fieldkeyslider3", kq_wbressource_slider, 39, 56},
        {"fieldkeyvalue4", kq_wbressource_droplist, 4, 70},
        {"fieldkeyvalue5", kq_wbressource_color, 4, 84},
        {"fieldkeytext6", kq_wbressource_text, 20, 101},
        {"fieldkeyvalue6", kq_wbressource_button, 4, 98},
        {"fieldkeyvalue7", kq_wbressource_button, 4, 112},
        {"fieldkeytext9", kq_wbressource_text, 4, 140},
        {"fieldkeyvalue9", kq_wbressource_charinput, 4, 146},
    };
    for (const auto &e : elements) {
        const kq_twbressource *r = kq_winbox_windowgetressource(w, e.name);
        ASSERT_NE(r, nullptr) << e.name;
        EXPECT_EQ(r->type, e.type) << e.name;
        // A layout unit is two pixels, hence the doubling.
        EXPECT_EQ(kq_winbox_windowgetposyressource(w, e.name), 2 * e.uy) << e.name;
        EXPECT_EQ(kq_winbox_windowgetposxressource(w, e.name), 2 * e.ux) << e.name;
    }
    EXPECT_EQ(kq_winbox_windowgetressource(w, "fieldkeyvalue8"), nullptr);
    const kq_twbressource *label = kq_winbox_windowgetressource(w, "fieldkeytext8");
    ASSERT_NE(label, nullptr);
    // The text is centred: half the space left beside its five characters is the margin in pixels,
    // a quarter is the margin in units. Dividing before doubling keeps the rounding to a whole
    // unit.
    EXPECT_EQ(label->posx, 2 * ((kq_winbox_windowgetsizex(w) - 5 * kq_winbox_getfontsizex(1)) / 4));
    EXPECT_STREQ(label->text, "hello");
    EXPECT_STREQ(kq_winbox_windowgetressource(w, "fieldkeytext9")->text, "path:");
    EXPECT_STREQ(kq_winbox_windowgetressource(w, "fieldkeyvalue6")->text, "ID");
    EXPECT_EQ(kq_winbox_windowgetressource(w, "fieldkeyslider3")->min, 256);
    EXPECT_EQ(kq_winbox_windowgetressource(w, "fieldkeyslider3")->max, 3000);
    // Cells: ints of the value's components, or its text.
    EXPECT_EQ(cell(buffer, 1)[0], 1);
    EXPECT_EQ(std::vector<int>(cell(buffer, 2), cell(buffer, 2) + 3), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(cell(buffer, 3)[0], 2048);
    EXPECT_STREQ(reinterpret_cast<char *>(cell(buffer, 4)), "3d");
    EXPECT_EQ(std::vector<int>(cell(buffer, 5), cell(buffer, 5) + 4), (std::vector<int>{255, 1, 2, 3}));
    EXPECT_STREQ(reinterpret_cast<char *>(cell(buffer, 9)), "a/b");
    // A button key reads "0" after every build.
    EXPECT_STREQ(kq_field_getindexedkeyvalue(f, 7), "0");
    EXPECT_EQ(kq_field_windowcheckvalidity(f, buffer), 1);
    // An eleventh key puts the field out of step with the ten cells of the buffer.
    kq_field_insertkey(f, "more", "", "");
    EXPECT_EQ(kq_field_windowcheckvalidity(f, buffer), 0);
    EXPECT_EQ(kq_field_windowcheckvalidity(nullptr, buffer), 0);
    EXPECT_EQ(kq_field_windowcreate(nullptr, w, 0), nullptr);
    EXPECT_EQ(kq_field_windowcreate(f, nullptr, 0), nullptr);
    kq_xarray_free(buffer);
    kq_field_free(f);
    kq_winbox_windowkill(w);
}

TEST_F(kq_fieldwindow, manage_writes_each_changed_element_back_normalised)
{
    kq_twbwindow *w = pane();
    ASSERT_NE(w, nullptr);
    kq_tfield *f = make({{"pos", "1,2,3", "int3"},
                         {"fov", "50", "int1limit(0,100)"},
                         {"go", "0", "button"},
                         {"other", "0", "button(x)"},
                         {"tint", "255,0,0,0", "color"},
                         {"on", "0", "bool"},
                         {"path", "", "float2"},
                         {"box", "0,0", "int2limit(-10,10,0,5)"}});
    kq_txarray *buffer = kq_field_windowcreate(f, w, 4);
    ASSERT_NE(buffer, nullptr);
    // Only one component is edited, yet the whole value is rebuilt from the cell: 1,2,3 becomes
    // 1,5,3.
    cell(buffer, 0)[1] = 5;
    touch(w, "fieldkeyvalue0_1");
    cell(buffer, 1)[0] = 500;
    touch(w, "fieldkeyvalue1");
    // A touched button key turns to 1, but the next one, whose control is button(x), keeps its 0.
    touch(w, "fieldkeyvalue2");
    touch(w, "fieldkeyvalue3");
    cell(buffer, 4)[2] = 128;
    touch(w, "fieldkeyvalue4");
    cell(buffer, 5)[0] = 1;
    touch(w, "fieldkeyvalue5");
    // Text for a float control is parsed and printed again with five decimals.
    kq_str_copy(reinterpret_cast<char *>(cell(buffer, 6)), "1,2");
    touch(w, "fieldkeyvalue6");
    // The limits come in pairs, -10 to 10 and then 0 to 5, so 40 is cut to 10 and 3 stays. Marking
    // the first slider alone writes both components.
    cell(buffer, 7)[0] = 40;
    cell(buffer, 7)[1] = 3;
    touch(w, "fieldkeyslider7_0");
    EXPECT_EQ(kq_field_windowmanage(f, w, buffer), 0);
    const std::vector<std::string> want{"1,5,3", "100", "1", "0", "255,0,128,0", "1", "1.00000,2.00000", "10,3"};
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(kq_field_getindexedkeyvalue(f, i), want[i]) << i;
    // The limit key's elements show the clamped value; every mark is cleared.
    EXPECT_EQ(cell(buffer, 1)[0], 100);
    for (const char *name : {"fieldkeyvalue0_1", "fieldkeyvalue1", "fieldkeyvalue2", "fieldkeyslider7_0"})
        EXPECT_EQ(kq_winbox_windowgetressource(w, name)->state, 0) << name;
    // Untouched, the key changes only by the read back of its limit.
    kq_field_setindexedkeyvalue(f, 1, "7");
    kq_field_windowmanage(f, w, buffer);
    EXPECT_EQ(cell(buffer, 1)[0], 7);
    EXPECT_STREQ(kq_field_getindexedkeyvalue(f, 0), "1,5,3");
    kq_xarray_free(buffer);
    // Building again resets the button key, which the touch above had set to 1.
    buffer = kq_field_windowcreate(f, w, 4);
    EXPECT_STREQ(kq_field_getindexedkeyvalue(f, 2), "0");
    // A stale buffer is left alone.
    kq_field_insertkey(f, "new", "", "");
    // Nine keys now face eight cells. The edit is marked like a real one, so the unchanged value
    // shows that manage refused the buffer.
    touch(w, "fieldkeyvalue0_1");
    cell(buffer, 0)[1] = 9;
    kq_field_windowmanage(f, w, buffer);
    EXPECT_STREQ(kq_field_getindexedkeyvalue(f, 0), "1,5,3");
    kq_xarray_free(buffer);
    kq_field_free(f);
    kq_winbox_windowkill(w);
}

TEST_F(kq_fieldwindow, a_list_key_pops_up_its_choices_under_the_drop_list)
{
    kq_twbwindow *w = pane();
    ASSERT_NE(w, nullptr);
    kq_tfield *f = make({{"mode", "2d", "list(2d,3d)"}});
    kq_txarray *buffer = kq_field_windowcreate(f, w, 4);
    const int x = kq_winbox_windowgetrealposxressource(w, "fieldkeyvalue0");
    const int y = kq_winbox_windowgetrealposyressource(w, "fieldkeyvalue0") +
                  kq_winbox_windowgetsizeyressource(w, "fieldkeyvalue0");
    // Outside the pop-up: nothing chosen.
    click(2, 600, 400);
    touch(w, "fieldkeyvalue0");
    kq_field_windowmanage(f, w, buffer);
    EXPECT_STREQ(kq_field_getindexedkeyvalue(f, 0), "2d");
    // The second row.
    const int fh = kq_winbox_getfontsizey(2);
    // Aims at the middle of the second row: 10 pixels to the first row, one row height past it and
    // half a row more. A height of 16 would give 34 pixels below the drop list.
    click(2, x + 20, y + 10 + fh + fh / 2);
    touch(w, "fieldkeyvalue0");
    kq_field_windowmanage(f, w, buffer);
    EXPECT_STREQ(kq_field_getindexedkeyvalue(f, 0), "3d");
    EXPECT_STREQ(reinterpret_cast<char *>(cell(buffer, 0)), "3d");
    kq_xarray_free(buffer);
    kq_field_free(f);
    kq_winbox_windowkill(w);
    kq_scratchbuffer_purge();
}

TEST_F(kq_fieldwindow, the_modal_window_keeps_every_change_when_closed)
{
    kq_tfield *f = make({{"on", "0", "bool"}, {"go", "1", "button"}});
    const int h = kq_field_windowcalculatesizey(f);
    kq_tbitmap *b = kq_winbox_windowcreatebitmap("Edit", kq_field_windowsizex, h, nullptr, 0, 0, 0);
    // A throwaway window of the same title and size shows where the modal one will lie, so the
    // clicks need no fixed screen coordinates.
    kq_twbwindow *probe = kq_winbox_windowcreate("Edit", b, nullptr, kq_wbwindow_flagnone, -1, -1);
    ASSERT_NE(probe, nullptr);
    const int ox = probe->posx + probe->bordersize, oy = probe->posy + probe->headsize;
    const int right = probe->posx + probe->clientsizex + 2 * probe->bordersize, top = probe->posy;
    kq_winbox_windowkill(probe);
    kq_scratchbuffer_purge();
    // The checkbox at (4, 4) units, the button at (4, 14), then the close box.
    click(3, ox + 2 * 4 + 4, oy + 2 * 4 + 4);
    click(9, ox + 2 * 4 + 6, oy + 2 * 14 + 6);
    click(15, right - 3, top + 3);
    EXPECT_EQ(kq_field_window(f, "Edit"), 0);
    EXPECT_STREQ(kq_field_getindexedkeyvalue(f, 0), "1");
    // The build sets a button key back to 0, so this 1 comes from the click and not from the
    // starting value.
    EXPECT_STREQ(kq_field_getindexedkeyvalue(f, 1), "1");
    EXPECT_EQ(kq_field_window(nullptr, "Edit"), 0);
    kq_field_free(f);
}

} // namespace
