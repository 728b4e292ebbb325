/*
 * Runs the modal field editor against input that is queued in full beforehand, then inspects the
 * field it leaves behind. The helpers turn rows, buttons and typed names into events and move the
 * shared frame counter n along, so the order of the calls is the order of the actions. The script
 * has to close the windows it opens, innermost first, because run() returns when the editor itself
 * is closed. Dialog positions come from probe windows that SetUp opens and kills, and each test
 * works in its own directory, which also serves as HOME.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "kq_bitmap.h"
#include "kq_field.h"
#include "kq_fieldchunck.h"
#include "kq_mem.h"
#include "kq_file.h"
#include "kq_filememorycard.h"
#include "kq_mouse.h"
#include "kq_scratchbuffer.h"
#include "kq_str.h"
#include "kq_stream.h"
#include "kq_sys.h"
#include "kq_testfixtures.h"
#include "kq_testwinbox.h"
#include "kq_texteditor.h"
#include "kq_texteditorview.h"
#include "kq_tolvenar.h"
#include "kq_winbox.h"
#include "kq_winboxfield.h"
#include "kq_winboxselect.h"
#include "kq_winboxwindow.h"

namespace fs = std::filesystem;

namespace {

constexpr int hostreturn = 40;
constexpr int left = 1;

// The frame's corner wx, wy and width fw locate the close box; the client corner ox, oy is the
// origin for buttons and rows.
struct kq_tplace {
    int wx, wy, ox, oy, fw;
};

class kq_winboxfield : public kq_winboxtest {
protected:
    kq_winboxfield() : kq_winboxtest(3000) {}
    void SetUp() override
    {
        kq_winboxtest::SetUp();
        saved = fs::current_path();
        // Each test gets a directory named after itself under TMPDIR, which has to be set. It is
        // emptied first, so no file of an earlier run can be found by a load.
        root = fs::path(std::getenv("TMPDIR")) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(root);
        fs::create_directories(root);
        // The options' save slot lives under HOME.
        savedhome = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "";
        // Changed before anything touches the options, so their saves land in the test's directory
        // and not in the user's.
        setenv("HOME", root.c_str(), 1);
        kq_file_setcurrentdirectory((root.string() + "/").c_str());
        // Every block straight from the heap, so that the count at the end
        // does not hang on the size classes the pools keep.
        kq_mem_nofreelist();
        // Skins unpacked at their first blit stay unpacked, as do those a
        // first text editor unpacks.
        kq_bitmap_decrunch(ptr_twinbox.mainmenu);
        kq_bitmap_decrunch(ptr_twinbox.submenuselect);
        // A first text editor is opened and dropped before the blocks are counted, so what it
        // leaves unpacked does not look like a leak later.
        kq_twbtexteditor *warm = nullptr;
        kq_winbox_texteditorcreate("Warm", &warm, -1, -1, -1, -1, 0, 0);
        kq_winbox_texteditordisplay(warm);
        // A copy of the whole window record, taken before the release. Just its position and sizes
        // are read later; its pointers are not to be followed.
        textwindow = *warm->view.window;
        kq_winbox_texteditorrelease(warm);
        kq_winbox_texteditorfree(warm);
        // Position 0, 0 is the one run() opens the editor at, while the dialogs use -1, -1 and
        // open centred.
        editor = place(307, 236, 0, 0);
        shown = editor;
        request = place(286, 72, -1, -1);
        selector = place(319, 205, -1, -1);
        files = place(319, 190, -1, -1);
        kq_scratchbuffer_purge();
        // Counted last, after the warm-up and the probes have been purged.
        blocks = liveblocks();
    }
    void TearDown() override
    {
        // The process leaves the test's directory before that is removed.
        fs::current_path(saved);
        setenv("HOME", savedhome.c_str(), 1);
        std::error_code e;
        fs::remove_all(root, e);
        // The packers' scratch buffers and the stream pool are kept for the next file.
        kq_scratchbuffer_purge();
        kq_stream_purgeall();
        kq_winboxtest::TearDown();
    }
    kq_tplace place(int sizex, int sizey, int x, int y)
    {
        kq_tbitmap *b = kq_winbox_windowcreatebitmap("Probe", sizex, sizey, nullptr, 0, 0, 0);
        kq_twbwindow *w = kq_winbox_windowcreate("Probe", b, nullptr, kq_wbwindow_flagnone, x, y);
        // An ASSERT cannot be used in a function that returns a value, hence the check and the
        // empty result.
        EXPECT_NE(w, nullptr);
        if (w == nullptr)
            return {};
        const kq_tplace p{w->posx, w->posy, w->posx + w->bordersize, w->posy + w->headsize,
                          w->clientsizex + 2 * w->bordersize};
        kq_winbox_windowkill(w);
        kq_scratchbuffer_purge();
        return p;
    }
    // Actions one after another, far enough apart for any dialog to open.
    void click(int x, int y)
    {
        // The pointer arrives one frame before the press. With n at 2 it moves in frame 1, the
        // button goes down in 2 and up in 3, and the next press is in frame 8.
        host->pointer(n - 1, x, y);
        host->button(n, left, true);
        host->button(n + 1, left, false);
        n += 6;
    }
    // Button positions are in units of two pixels, and 4 more pixels land inside: "Save" at (285,
    // 189) is clicked at 574, 382 from the client corner.
    void press(const kq_tplace &p, int ux, int uy) { click(p.ox + 2 * ux + 4, p.oy + 2 * uy + 4); }
    // Row r of the list, in the name or the value column.
    void row(int r, bool value = false) { click(shown.ox + 4 + (value ? 320 : 20), shown.oy + 4 + 12 * r + 7); }
    void closebox(const kq_tplace &p) { click(p.wx + p.fw - 3, p.wy + 3); }
    // The request dialog has its two buttons on one line, confirm at unit 2 and cancel at unit
    // 256.
    void answer(bool ok) { press(request, ok ? 2 : 256, 60); }
    // Closes the outermost editor and confirms.
    void quit()
    {
        // Aims at shown and not at editor, because the options editor opens centred instead of at
        // 0, 0.
        closebox(shown);
        answer(true);
    }
    // A name typed into the file selector's input, then "Select".
    void choosefile(const std::string &name)
    {
        press(files, 87, 162);
        // Typing uses one frame a letter and moves n on by one, unlike the six frames of a click.
        for (char c : name)
            host->text(n++, std::string(1, c).c_str());
        host->key(n++, hostreturn, true);
        n += 4;
        press(files, 221, 177);
    }
    kq_tfield *run(kq_tfield *field) { return kq_winbox_field(field, "Props", nullptr, 0, 0); }
    // Each entry must have three strings, in the order name, value, control.
    static kq_tfield *make(const std::vector<std::vector<const char *>> &keys)
    {
        kq_tfield *f = kq_field_new();
        for (const auto &k : keys)
            kq_field_insertkey(f, k[0], k[1], k[2]);
        return f;
    }
    // The key names in their order, joined by commas, so one comparison covers count and order.
    static std::string names(kq_tfield *f)
    {
        std::string s;
        for (int i = 0; i < kq_field_getnbkey(f); i++)
            s += std::string(i > 0 ? "," : "") + kq_field_getindexedkeyname(f, i);
        return s;
    }
    // Counts exact lines of the captured console, where the dialogs' questions and answers appear.
    long said(const char *line) { return std::count(capture.console.begin(), capture.console.end(), line); }
    // The frame of the next press. A test that calls run() again sets it back to 2, as the frames
    // are counted afresh.
    int n = 2;
    fs::path saved, root;
    std::string savedhome;
    kq_tplace editor{}, request{}, selector{}, files{};
    kq_tplace shown{}; // where the editor under test lies
    kq_twbwindow textwindow{};
};

// Editor buttons, in units; "Move up" and "Move down" begin under the
// buttons left of them.
constexpr int insertnew[] = {2, 224}, deletecurrent[] = {60, 224}, movedown[] = {262, 189}, moveup[] = {262, 176};
constexpr int save[] = {285, 189}, load[] = {285, 176}, childfield[] = {191, 176};

TEST(kq_winboxfieldrow, names_are_cut_and_padded_and_the_row_cut_to_69)
{
    // A row is a name column of 34, a space and up to 34 characters of the value, 69 in all. "fov"
    // is padded with 32 spaces so its value starts at column 35, where the long name's value
    // starts too. Row 3 is past the last key and gives an empty string.
    kq_tfield *f = kq_field_new();
    const std::string forty(40, 'n'), long_value(100, 'v');
    kq_field_insertkey(f, forty.c_str(), "1", "");
    kq_field_insertkey(f, "fov", long_value.c_str(), "");
    kq_field_insertkey(f, "", "x", "");
    char row[kq_winbox_textmax];
    kq_winbox_fieldrow(f, 0, row);
    EXPECT_EQ(std::string(row), std::string(34, 'n') + " 1");
    kq_winbox_fieldrow(f, 1, row);
    EXPECT_EQ(std::string(row), "fov" + std::string(32, ' ') + std::string(34, 'v'));
    kq_winbox_fieldrow(f, 2, row);
    EXPECT_EQ(std::string(row), std::string(35, ' ') + "x");
    kq_winbox_fieldrow(f, 3, row);
    EXPECT_STREQ(row, "");
    kq_field_free(f);
}

TEST_F(kq_winboxfield, a_null_field_closed_gives_a_new_empty_one_after_a_cancel)
{
    // The cancelled question leaves the editor open, so it has to be closed again; hence two
    // questions, one "Cancel." and one "Ok.".
    closebox(editor);
    answer(false);
    quit();
    kq_tfield *f = run(nullptr);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(kq_field_getnbkey(f), 0);
    EXPECT_EQ(said("Do you want to quit field editor?"), 2);
    EXPECT_EQ(said("Cancel."), 1);
    EXPECT_EQ(said("Ok."), 1);
    // The depth counter returns to 0 once the outermost editor is gone.
    EXPECT_EQ(ptr_twinbox.fieldeditordepth, 0);
    kq_field_free(f);
}

TEST_F(kq_winboxfield, a_second_click_edits_the_value_by_its_control)
{
    // The number of entries in after is the number of clicks on the value, and its last entry is
    // what is compared. "yes" counts as on, so it goes to 0 and then to 1. A list of two swaps its
    // entries and ignores case, so "GREEN" becomes "red". Lists of one or three open a select
    // list, where a pick stores the entry as the control spells it.
    struct {
        const char *control, *value;
        int pick; // the select list's row to click; -1 when none opens
        std::vector<const char *> after;
    } cases[] = {
        {"bool", "yes", -1, {"0", "1"}},
        {"list(red,green)", "red", -1, {"green", "red"}},
        {"list(red,green)", "GREEN", -1, {"red"}},
        {"list(red,green,blue)", "red", 2, {"blue"}},
        {"list(red)", "RED", 0, {"red"}},
        {"button", "0", -1, {"1"}},
    };
    for (const auto &c : cases) {
        capture.console.clear();
        n = 2;
        kq_tfield *f = make({{"first", "", ""}, {"key", "", c.control}});
        // Stored as read from a file: not normalised.
        kq_str_copy(f->key[1].value, c.value);
        // This click selects the row; the clicks on the value column that follow do the editing.
        row(1);
        for (size_t k = 0; k < c.after.size(); k++) {
            row(1, true);
            if (c.pick >= 0)
                click(selector.ox + 4 + 3 + 40, selector.oy + 16 + 3 + 12 * c.pick + 5);
        }
        quit();
        kq_tfield *r = run(f);
        EXPECT_EQ(r, f);
        EXPECT_STREQ(kq_field_getindexedkeyvalue(f, 1), c.after.back()) << c.control << " " << c.value;
        kq_field_free(f);
    }
}

TEST_F(kq_winboxfield, insert_delete_and_move_follow_the_selection)
{
    // An insert goes before the selected key, or to the end without a selection, and the new key
    // becomes the selected one: "null" added after d moves up to a,b,c,null,d. With nothing
    // selected two presses of "Move down" shift the first key by one place, to b,a,c,d. The same
    // holds after a delete: b,c,d becomes c,b,d.
    struct {
        std::vector<std::vector<int>> steps; // a row to select ({r}) or a button ({x, y})
        const char *keys;
    } cases[] = {
        {{{2}, {insertnew[0], insertnew[1]}}, "a,b,null,c,d"},
        {{{2}, {insertnew[0], insertnew[1]}, {moveup[0], moveup[1]}}, "a,null,b,c,d"},
        {{{insertnew[0], insertnew[1]}, {moveup[0], moveup[1]}}, "a,b,c,null,d"},
        {{{0}, {deletecurrent[0], deletecurrent[1]}, {movedown[0], movedown[1]}, {movedown[0], movedown[1]}},
         "c,b,d"},
        {{{movedown[0], movedown[1]}, {movedown[0], movedown[1]}}, "b,a,c,d"},
    };
    for (const auto &c : cases) {
        n = 2;
        kq_tfield *f = make({{"a", "", ""}, {"b", "", ""}, {"c", "", ""}, {"d", "", ""}});
        for (const auto &s : c.steps)
            if (s.size() == 1)
                row(s[0]);
            else
                press(editor, s[0], s[1]);
        quit();
        run(f);
        EXPECT_EQ(names(f), c.keys);
        kq_field_free(f);
    }
}

TEST_F(kq_winboxfield, button_keys_read_0_on_entry)
{
    kq_tfield *f = make({{"go", "1", "button"}, {"other", "1", "button(x)"}});
    quit();
    run(f);
    // The reset applies to a control that is exactly "button"; "button(x)" keeps its 1.
    EXPECT_STREQ(kq_field_getindexedkeyvalue(f, 0), "0");
    EXPECT_STREQ(kq_field_getindexedkeyvalue(f, 1), "1");
    kq_field_free(f);
}

TEST_F(kq_winboxfield, save_without_a_path_asks_for_one_and_load_fills_the_same_record)
{
    kq_tfield *f = make({{"fov", "2048", "int1limit(256,3000)"}, {"flag", "1", "bool"}});
    press(editor, save[0], save[1]);
    choosefile("out");
    quit();
    run(f);
    // The name was typed as "out", so the save added the extension. This local hides the fixture's
    // member of the same name.
    kq_tfield *saved = kq_field_load("out.fld");
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(names(saved), "fov,flag");

    // Loading into another record keeps that record, its holders and wrapper.
    kq_tfield *g = make({{"old", "", ""}});
    int owner = 0;
    kq_field_setparentclass(g, &owner, nullptr);
    // A second holder, so that a load which replaced the record instead of refilling it would show
    // in the count and the pointer.
    kq_field_addref(g);
    n = 2;
    press(editor, load[0], load[1]);
    choosefile("out");
    quit();
    EXPECT_EQ(run(g), g);
    EXPECT_EQ(names(g), "fov,flag");
    EXPECT_STREQ(kq_field_getindexedkeyvalue(g, 0), "2048");
    EXPECT_EQ(kq_field_getref(g), 1);
    EXPECT_EQ(kq_field_getparentclass(g), &owner);
    // One free for the added holder, one for the record itself.
    kq_field_free(g);
    kq_field_free(g);
    kq_field_free(saved);
    kq_field_free(f);
}

TEST_F(kq_winboxfield, a_child_editor_closes_without_asking_and_an_empty_child_is_dropped)
{
    kq_tfield *f = make({{"a", "", ""}, {"b", "", ""}});
    // Key 0 gets a child with one key; key 1 a child left empty.
    row(0);
    press(editor, childfield[0], childfield[1]);
    press(editor, insertnew[0], insertnew[1]);
    // The child editor opens at the same place as its parent, so the same position serves both. No
    // answer is queued, since a question here would swallow the clicks meant for the parent.
    closebox(editor);
    row(1);
    press(editor, childfield[0], childfield[1]);
    closebox(editor);
    quit();
    run(f);
    // The single question belongs to the outermost editor.
    EXPECT_EQ(said("Do you want to quit field editor?"), 1);
    kq_tfield *child = kq_field_getindexedkeyfield(f, 0);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(names(child), "null");
    EXPECT_EQ(kq_field_getindexedkeyfield(f, 1), nullptr);
    kq_field_free(f);
}

TEST_F(kq_winboxfield, text_edition_goes_through_the_text_editor_and_back)
{
    const kq_twbwindow &w = textwindow;
    kq_tfield *f = make({{"fov", "2048", "int1limit(256,3000)"}, {"name", "a \"b\"", ""}});
    // The field starts with a document of its own, so the null at the end means it was really
    // removed.
    kq_field_settexteditor(f, kq_winbox_texteditornew());
    press(editor, 2, 211);
    n += 20;
    // The place is built from the copied record. closebox() reads just the corner and the width,
    // so the client corner can stay 0.
    closebox({w.posx, w.posy, 0, 0, w.clientsizex + 2 * w.bordersize});
    answer(true);
    quit();
    run(f);
    EXPECT_EQ(said("Do you want to quit text editor?"), 1);
    EXPECT_EQ(names(f), "fov,name");
    // The values went out as text and were parsed back, so the quotes inside the second value and
    // the comma in the control test the escaping.
    EXPECT_STREQ(kq_field_getindexedkeyvalue(f, 0), "2048");
    EXPECT_STREQ(kq_field_getindexedkeycontrol(f, 0), "int1limit(256,3000)");
    EXPECT_STREQ(kq_field_getindexedkeyvalue(f, 1), "a \"b\"");
    // The whole field was replaced from the text, its document with it.
    EXPECT_EQ(kq_field_gettexteditor(f), nullptr);
    kq_field_free(f);
}

TEST_F(kq_winboxfield, the_wheel_scrolls_four_keys_a_step_and_the_child_buttons_follow_the_list)
{
    kq_tfield *f = kq_field_new();
    for (int k = 0; k < 40; k++)
        kq_field_insertkey(f, ("k" + std::to_string(k)).c_str(), "", "");
    // A pointer that keeps moving keeps the present from idling over frames.
    for (int k = 0; k < 40; k++)
        host->pointer(k, 300 + k % 2, 300);
    // One step moves the list by four keys, so row 0 then shows "k4", and that is the key deleted
    // below.
    host->wheel(n, -1);
    n += 40; // the scroller eases the first row to its target
    row(0);
    press(editor, deletecurrent[0], deletecurrent[1]);
    // "Child2" beside row 2: key 6, "k7", once "k4" is gone.
    press(editor, 287, 4 + 6 * 2);
    press(editor, insertnew[0], insertnew[1]);
    closebox(editor);
    quit();
    run(f);
    // With "k4" gone, index 4 holds "k5" and index 6 holds "k7". Row 2 of a list starting at key 4
    // is index 6, so the child belongs there and index 5 must have none.
    EXPECT_EQ(kq_field_getnbkey(f), 39);
    EXPECT_STREQ(kq_field_getindexedkeyname(f, 0), "k0");
    EXPECT_STREQ(kq_field_getindexedkeyname(f, 4), "k5");
    EXPECT_EQ(kq_field_getindexedkeyfield(f, 5), nullptr);
    EXPECT_STREQ(kq_field_getindexedkeyname(f, 6), "k7");
    kq_tfield *child = kq_field_getindexedkeyfield(f, 6);
    EXPECT_EQ(names(child), "null");
    kq_field_free(f);
}

TEST_F(kq_winboxfield, tree_selection_puts_the_chosen_text_into_the_selected_value)
{
    const kq_tplace list = place(177, 96, -1, -1);
    kq_twinboxtreeselect *tree = kq_winbox_createtreeselect();
    for (const char *text : {"alpha", "beta", "gamma"})
        kq_winbox_addtreeselect(tree, 0, text, -1);
    kq_tfield *f = make({{"pick", "none", "string"}, {"keep", "x", ""}});
    // Without a selection nothing opens; then key 0 takes the second entry.
    press(editor, 245, 215);
    row(0);
    press(editor, 245, 215);
    // List rows are 12 pixels high, so the added 12 reaches the second entry, "beta".
    click(list.ox + 4 + 3 + 20, list.oy + 4 + 3 + 12 + 5);
    quit();
    // Called directly because run() passes no tree. The tree still belongs to the test, which
    // closes it afterwards.
    kq_winbox_field(f, "Props", tree, 0, 0);
    EXPECT_STREQ(kq_field_getindexedkeyvalue(f, 0), "beta");
    EXPECT_STREQ(kq_field_getindexedkeycontrol(f, 0), "string");
    EXPECT_STREQ(kq_field_getindexedkeyvalue(f, 1), "x");
    kq_winbox_closetreeselect(tree);
    kq_field_free(f);
}

TEST_F(kq_winboxfield, the_title_menus_options_item_opens_the_options_and_saves_them)
{
    kq_tfield *before = kq_sys_getfield();
    // With no system field the options editor has to build one with its defaults. The earlier
    // field is kept in before and put back at the end.
    kq_sys_setfield(nullptr);
    const kq_tplace host_window = place(100, 50, 200, 200);
    kq_tbitmap *b = kq_winbox_windowcreatebitmap("Host", 100, 50, nullptr, 0, 0, 0);
    kq_twbwindow *w = kq_winbox_windowcreate("Host", b, nullptr, kq_wbwindow_flagnone, 200, 200);
    ASSERT_NE(w, nullptr);
    // The title menu, its third item; then the centred options editor.
    const int mx = host_window.wx + 5, my = host_window.wy + 3;
    click(mx, my);
    // Two row heights down from the first row is the third item.
    click(mx + 20, my + 10 + 2 * kq_winbox_getfontsizey(2) + 1);
    n += 10;
    // From here quit() aims at the centred options editor.
    shown = place(307, 236, -1, -1);
    quit();
    // The host window's own test is still waiting once the options close, so it needs a click to
    // end it with -1.
    closebox(host_window);
    int x = 0, y = 0;
    EXPECT_EQ(kq_winbox_windowtest(w, &x, &y), -1);
    kq_winbox_windowkill(w);
    EXPECT_EQ(said("Do you want to quit field editor?"), 1);
    ASSERT_NE(kq_sys_getfield(), nullptr);
    EXPECT_STREQ(kq_field_getnamedkeyvalue(kq_sys_getfield(), "tolvenar_pack"), "6");
    // The file lies in the test's directory because HOME points there.
    EXPECT_TRUE(fs::exists(root / "tolvenarkq31.sav"));
    kq_field_free(kq_sys_getfield());
    kq_sys_setfield(before);
}

TEST_F(kq_winboxfield, the_options_dialog_edits_the_system_field_and_saves_it)
{
    kq_tfield *before = kq_sys_getfield();
    shown = place(307, 236, -1, -1);
    kq_sys_setfield(nullptr);
    kq_tolvenar_updateoption();
    kq_tfield *system = kq_sys_getfield();
    const int i = kq_field_getkeyindex(system, "tolvenar_autoloadhelp");
    ASSERT_GT(i, 0);
    // The row is clicked by its index, so the key must be among those shown before any scrolling.
    ASSERT_LT(i, 28);
    row(i);
    row(i, true);
    quit();
    EXPECT_EQ(kq_tolvenar_option(), 0);
    // The dialog edits the system field in place, so the pointer is unchanged. The single click on
    // the value turned the option from on to "0".
    EXPECT_EQ(kq_sys_getfield(), system);
    EXPECT_STREQ(kq_field_getnamedkeyvalue(system, "tolvenar_autoloadhelp"), "0");
    // What the slot holds comes back over an edit that was not saved.
    kq_field_setnamedkeyvalue(system, "tolvenar_autoloadhelp", "1");
    kq_tolvenar_loadoption();
    EXPECT_STREQ(kq_field_getnamedkeyvalue(kq_sys_getfield(), "tolvenar_autoloadhelp"), "0");
    // The field is fetched again rather than taken from system, as the load may have put another
    // record in its place.
    kq_field_free(kq_sys_getfield());
    kq_sys_setfield(before);
}

} // namespace
