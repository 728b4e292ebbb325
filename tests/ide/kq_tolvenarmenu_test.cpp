/*
 * Drives the IDE's menu bar with scripted clicks and with direct command codes, then checks what
 * ran, whether a redraw was asked for and what the options hold. The fixture lends recording
 * functions to seven rows and takes them back at the end; the derived fixture also starts the IDE.
 * Input is queued by frame number before the call that pumps those frames, so the order of
 * scripting and running matters. A row's code is its bar menu times 256 plus its item, and a
 * pop-up entry's code is that value times 256 plus the entry. The later tests give the start a
 * command line or open the tools' windows, and count frames to show that a window really ran.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "kq_baseed.h"
#include "kq_bitmap.h"
#include "kq_fieldchunck.h"
#include "kq_driver.h"
#include "kq_field.h"
#include "kq_file.h"
#include "kq_keyboard.h"
#include "kq_mouse.h"
#include "kq_screen.h"
#include "kq_sys.h"
#include "kq_texteditor.h"
#include "kq_texteditorview.h"
#include "kq_testidewindow.h"
#include "kq_testmenubar.h"
#include "kq_testtexteditor.h"
#include "kq_tolvenar.h"
#include "kq_tolvenar_local.h"
#include "kq_winbox.h"
#include "kq_winboxmenu.h"
#include "kq_winboxwindow.h"
#include "kq_zovcall.h"
#include "kq_zovcompile.h"
#include "kq_zovtools.h"

namespace fs = std::filesystem;

namespace {

using Lines = std::vector<std::string>;

// What the lent rows of a test were asked to do, in order.
Lines calls;

// N picks the text to record, so it must stay below the number of names. A template is used
// because a lent action takes no arguments and could not be told its row otherwise.
template <int N> int record()
{
    static const char *const names[] = {"model delete grpanim", "project import", "basic compile", "file test base",
                                        "scene edit set name", "unlink", "import all"};
    calls.push_back(names[N]);
    return 0;
}

// A slash in the menu path leads to a pop-up: "Edit/Model" is the one that "Model" opens in
// "Edit".
struct kq_ttestlend {
    const char *menu, *item;
    kq_ttolvenarmenuaction action;
};
// The N of each row must match its text in record's names, as nothing else ties the two together.
const kq_ttestlend kq_test_lends[] = {
    {"Edit/Model", "Delete grpanim", record<0>}, {"Project", "Import", record<1>},
    {"Project/Basic", "Compile & run", record<2>}, {"File", "Test base", record<3>},
    {"Scene/Edit", "Set name", record<4>},       {"Edit/Pathfind", "Unlink node", record<5>},
    {"Project/Basic", "Import all", record<6>},
};

// A window start on the null present with the scripted host, the IDE
// started; the rows of the test lent and taken back after.
class kq_tolvenarmenu : public kq_testidewindow {
protected:
    kq_tolvenarmenu() : kq_testidewindow(300) {}

    // Lends before any start of the IDE and leaves that start to the test, which can first set
    // options or a command line. The calls are emptied because they outlive a single test.
    void SetUp() override
    {
        kq_testidewindow::SetUp();
        for (const kq_ttestlend &l : kq_test_lends)
            ASSERT_EQ(kq_tolvenar_lendmenu(l.menu, l.item, l.action), 0) << l.item;
        calls.clear();
    }
    // Takes the lends back and ends the IDE while the window of the base fixture still exists, so
    // the base's own teardown comes last.
    void TearDown() override
    {
        for (const kq_ttestlend &l : kq_test_lends)
            kq_tolvenar_lendmenu(l.menu, l.item, nullptr);
        kq_tolvenar_mainuninstall();
        kq_testidewindow::TearDown();
    }
    // One IDE frame in which the user picks item number of bar menu k:
    // the title pressed in the frame before, the row in the menu's loop.
    // The next free frame, counted from the pump manage begins with.
    int pick(int k, int number)
    {
        // The title's press is used up by the two presents here, so the frame that follows finds
        // it done. The row is queued only afterwards, since its frame number counts from there.
        // Callers script their next input at the returned number plus 1.
        dialog.click(1, kq_ttestmenu::title(k));
        kq_mouse_displaydynamic();
        kq_mouse_displaydynamic();
        return dialog.click(2, kq_ttestmenu::item(k, number)) - 1;
    }
    // The same, then entry number of the pop-up that the item opens.
    int pickentry(int k, int number, int entry)
    {
        // The pop-up's entries are placed from the height of the item that opened it, so the
        // item's y goes into the click.
        const int n = pick(k, number);
        return dialog.click(n + 1, kq_ttestmenu::entry(k, kq_ttestmenu::item(k, number).y, entry));
    }
    // Clears the flags first, so that redrawn() afterwards speaks of this frame alone.
    int manage()
    {
        ptr_ttolvenar.flags = 0;
        return kq_tolvenar_manage();
    }
    bool redrawn() const { return (ptr_ttolvenar.flags & kq_tolvenar_flagredraw) != 0; }
};

// The IDE started from a console start: menus and options without a window.
class kq_tolvenarmenustart : public kq_tolvenarmenu {
protected:
    // The start must answer 1, which means that the IDE loop may run; 0 would mean that the
    // command line or the console mode took the start.
    void SetUp() override
    {
        kq_tolvenarmenu::SetUp();
        ASSERT_EQ(kq_tolvenar_maininstall(), 1);
    }
};

} // namespace

// "Model" is item 1 of menu 1, so 1 * 256 + 1 = 257; "Basic" is item 17 of menu 2, so 2 * 256 + 17
// = 529. An item looked for in the wrong menu gives -1, and an empty item gives the menu's base, 6
// * 256 = 1536 for "Help".
TEST_F(kq_tolvenarmenustart, the_bar_counts_codes_by_menu_and_item_separators_included)
{
    const struct {
        const char *menu, *item;
        int code;
    } cases[] = {
        {"File", "Exit", 20},           {"Edit", "Model        >", 257}, {"Project", "Basic        >", 529},
        {"View", "Change render", 777}, {"Scene", "Edit          >", 1029}, {"Tools", "Launch plugin", 1303},
        {"Help", "Browse help", 1537},  {"Scene", "Change hierarchy", -1},  {"Help", "", 1536},
    };
    for (const auto &c : cases)
        EXPECT_EQ(kq_winbox_getmenu(ptr_ttolvenar.menubar, c.menu, c.item), c.code) << c.menu << "/" << c.item;
    ASSERT_EQ(ptr_ttolvenar.menubar->nbmenu, 7);
    // Items count from 1, so the last code of a menu ends in its count: "Exit" is 20 of 20 in
    // "File". A row added to a menu moves the codes below it, here and in the tests that write
    // codes out.
    const int items[] = {20, 9, 17, 9, 18, 23, 1};
    for (int i = 0; i < 7; i++)
        EXPECT_EQ(ptr_ttolvenar.menubar->menu[i].nbitem, items[i]) << i;
    // A second start builds the bar anew, not twice over.
    ASSERT_EQ(kq_tolvenar_maininstall(), 1);
    EXPECT_EQ(ptr_ttolvenar.menubar->nbmenu, 7);
    EXPECT_EQ(ptr_ttolvenar.menubar->menu[0].nbitem, 20);
}

// A lend needs the exact path of the row and a row without an action of its own; letter case does
// not matter.
TEST_F(kq_tolvenarmenustart, a_lend_reaches_only_rows_that_wait_for_one)
{
    EXPECT_EQ(kq_tolvenar_lendmenu("Edit/Model", "delete GRPANIM", record<0>), 0);
    // "Text editor" runs its own window, so it takes no lend.
    EXPECT_EQ(kq_tolvenar_lendmenu("Tools", "Text editor", record<0>), -1);
    // The entry lies in the pop-up, so "Edit" without "/Model" does not reach it.
    EXPECT_EQ(kq_tolvenar_lendmenu("Edit", "Delete grpanim", record<0>), -1);
    EXPECT_EQ(kq_tolvenar_lendmenu(nullptr, "Exit", record<0>), -1);
    // Entry 24 of the model pop-up under "Edit" item 1: 257 * 256 + 24.
    EXPECT_EQ(kq_tolvenar_menucommand(257 * 256 + 24), 0);
    EXPECT_EQ(calls, Lines{"model delete grpanim"});
    EXPECT_TRUE(redrawn());
    // "Unlink single" runs what "Unlink node" was lent; one not lent only redraws.
    calls.clear();
    ptr_ttolvenar.flags = 0;
    // 264 is item 8 of menu 1, the pop-up of "Edit/Pathfind". Its entry 14 has no lend of its own
    // in the table and still records "unlink"; entry 16 below adds nothing to the list.
    EXPECT_EQ(kq_tolvenar_menucommand(264 * 256 + 14), 0);
    EXPECT_EQ(calls, Lines{"unlink"});
    ptr_ttolvenar.flags = 0;
    EXPECT_EQ(kq_tolvenar_menucommand(264 * 256 + 16), 0);
    EXPECT_EQ(calls, Lines{"unlink"});
    EXPECT_TRUE(redrawn());
    // No row: nothing changes.
    ptr_ttolvenar.flags = 0;
    // Neither an item 0 nor an item 21 exists in "File", 7 is one past the last bar menu, and the
    // last code asks for an entry under "Browse help".
    for (int code : {-1, 0, 21, 7 * 256 + 1, 1537 * 256 + 1})
        EXPECT_EQ(kq_tolvenar_menucommand(code), 0) << code;
    EXPECT_FALSE(redrawn());
}

// A screen option with a missing or zero size leaves the screen as it was. The second half starts
// the IDE three times to show that the help archive depends on the open project's field.
TEST_F(kq_tolvenarmenu, the_start_takes_the_screen_from_its_option_and_help_only_from_the_project)
{
    const struct {
        const char *screen;
        int w, h;
    } cases[] = {{"800,600,32,", 800, 600}, {"abc", -1, -1}, {"0,600,32,", -1, -1}, {"640,0,32,", -1, -1}};
    const int w0 = kq_screen_getsizex(), h0 = kq_screen_getsizey();
    // Without this the first case could pass on a screen that already had the wanted width.
    ASSERT_NE(w0, 800);
    for (const auto &c : cases) {
        // Back to the default before each case, so that a refused option is not judged against the
        // 800 by 600 of the first one.
        kq_driver_screensetdefaultmode();
        kq_field_setnamedkeyvalue(kq_sys_getfield(), "tolvenar_startupscreen", c.screen);
        // Saved as well as set, so the value holds whether the start takes it from the field or
        // from the slot.
        kq_tolvenar_saveoption();
        ASSERT_EQ(kq_tolvenar_maininstall(), 1);
        EXPECT_EQ(kq_screen_getsizex(), c.w < 0 ? w0 : c.w) << c.screen;
        EXPECT_EQ(kq_screen_getsizey(), c.h < 0 ? h0 : c.h) << c.screen;
    }
    // The options ask for the help archive by default; only an open
    // project's field makes the start read it.
    fs::create_directories(dir / "doc");
    // The start runs from "bin", with the archive in "doc" beside it.
    fs::create_directories(dir / "bin");
    writeall(dir / "doc" / "tolvenar.hlp", "archive");
    fs::current_path(dir / "bin");
    ASSERT_EQ(kq_tolvenar_maininstall(), 1);
    EXPECT_EQ(kq_filememory_isinstalled(kq_tolvenar_helparchive), 0);
    kq_tfield *project = kq_field_new();
    kq_field_insertkey(project, "tolvenar_autoloadhelp", "0", "bool");
    // The test still owns this field and only lends it to the shared project state, so it must be
    // taken out again before it is freed.
    ptr_tbaseedproject.projectfield = project;
    ASSERT_EQ(kq_tolvenar_maininstall(), 1);
    EXPECT_EQ(kq_filememory_isinstalled(kq_tolvenar_helparchive), 0);
    kq_field_setnamedkeyvalue(project, "tolvenar_autoloadhelp", "1");
    ASSERT_EQ(kq_tolvenar_maininstall(), 1);
    EXPECT_NE(kq_filememory_isinstalled(kq_tolvenar_helparchive), 0);
    // Cleared before the free, since the state would otherwise point to a freed field when the
    // fixture ends the IDE.
    ptr_tbaseedproject.projectfield = nullptr;
    kq_field_free(project);
    kq_filememory_uninstall(kq_tolvenar_helparchive);
}

namespace {

// Counts lines equal to the whole text; a line that only contains it does not count.
int count(const Lines &lines, const std::string &line)
{
    int n = 0;
    for (const std::string &l : lines)
        n += l == line ? 1 : 0;
    return n;
}

} // namespace

// A result of 1 from the frame ends the IDE, 0 goes on. Cancel asks for a redraw, Ok does not.
TEST_F(kq_tolvenarmenustart, exit_asks_and_ok_ends_the_ide_unredrawn_while_cancel_redraws)
{
    int n = pick(0, 20);
    dialog.request(n + 1, false);
    EXPECT_EQ(manage(), 0);
    EXPECT_TRUE(redrawn());
    EXPECT_EQ(count(capture.console, "Do you want to quit Tolvenar?"), 1);
    n = pick(0, 20);
    dialog.request(n + 1, true);
    EXPECT_EQ(manage(), 1);
    EXPECT_FALSE(redrawn());
    // The capture is not emptied between the two rounds, so the count is the sum of both.
    EXPECT_EQ(count(capture.console, "Do you want to quit Tolvenar?"), 2);
    EXPECT_TRUE(calls.empty());
}

// Cancel here asks for no redraw, unlike the Cancel of "Exit", and the lent action must not have
// run by then.
TEST_F(kq_tolvenarmenustart, project_import_asks_first_and_cancel_changes_nothing)
{
    int n = pick(2, 10);
    dialog.request(n + 1, false);
    EXPECT_EQ(manage(), 0);
    EXPECT_FALSE(redrawn());
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(count(capture.console, "Do you want to import project field?"), 1);
    n = pick(2, 10);
    dialog.request(n + 1, true);
    EXPECT_EQ(manage(), 0);
    EXPECT_TRUE(redrawn());
    EXPECT_EQ(calls, Lines{"project import"});
}

// Each case opens a pop-up and then clicks an entry or a point outside it. The pop-ups of "Scene",
// items 5 and 6, redraw even without a choice; those of "Edit" and "Project" do not.
TEST_F(kq_tolvenarmenustart, popups_run_the_chosen_entry_and_only_a_scene_one_redraws_without_a_choice)
{
    const struct {
        int menu, item, entry; // entry 0: a click beside the pop-up
        const char *call;
        bool redraw;
    } cases[] = {
        {1, 1, 24, "model delete grpanim", true}, {1, 1, 0, nullptr, false}, {1, 8, 0, nullptr, false},
        {2, 17, 0, nullptr, false},               {4, 5, 0, nullptr, true},  {4, 6, 0, nullptr, true},
        {4, 5, 1, "scene edit set name", true},   {1, 8, 15, "unlink", true}, {1, 8, 14, "unlink", true},
    };
    for (const auto &c : cases) {
        calls.clear();
        const int n = pick(c.menu, c.item);
        // The pop-up is open only once the item's click has been handled, hence the frame after
        // it. The point at 1000, 700 serves as the place beside it.
        dialog.click(n + 1, c.entry > 0 ? kq_ttestmenu::entry(c.menu, kq_ttestmenu::item(c.menu, c.item).y, c.entry)
                                        : kq_ttestdialogpoint{1000, 700});
        EXPECT_EQ(manage(), 0);
        EXPECT_EQ(redrawn(), c.redraw) << c.menu << " " << c.item << " " << c.entry;
        EXPECT_EQ(calls, c.call != nullptr ? Lines{c.call} : Lines{}) << c.menu << " " << c.item << " " << c.entry;
    }
}

// The order is zbuffer, wireframe, mixed, notexture and round again. An unknown value such as
// "FOO" starts over at zbuffer, while "WireFrame" is found despite its capitals and moves on to
// mixed.
TEST_F(kq_tolvenarmenustart, change_render_cycles_the_mode_in_any_case_and_saves_it_each_time)
{
    const struct {
        const char *from, *to;
    } cases[] = {{"zbuffer", "wireframe"}, {"wireframe", "mixed"}, {"mixed", "notexture"},
                 {"notexture", "zbuffer"}, {"FOO", "zbuffer"},      {"WireFrame", "mixed"}};
    for (const auto &c : cases) {
        // A free control lets a value outside the list in, as a slot of
        // another version may hold.
        kq_field_setnamedkeycontrol(kq_sys_getfield(), "render_mode", "string");
        kq_field_setnamedkeyvalue(kq_sys_getfield(), "render_mode", c.from);
        // Makes sure that the odd value was accepted; otherwise the case would test the mode left
        // by the one before.
        ASSERT_STREQ(kq_field_getnamedkeyvalue(kq_sys_getfield(), "render_mode"), c.from);
        pick(3, 9);
        EXPECT_EQ(manage(), 0);
        EXPECT_TRUE(redrawn());
        EXPECT_STREQ(kq_field_getnamedkeyvalue(kq_sys_getfield(), "render_mode"), c.to) << c.from;
        // What the slot holds comes back over a changed value.
        kq_field_setnamedkeyvalue(kq_sys_getfield(), "render_mode", "other");
        kq_tolvenar_loadoption();
        EXPECT_STREQ(kq_field_getnamedkeyvalue(kq_sys_getfield(), "render_mode"), c.to) << c.from;
    }
}

// The lent compile only records its call and compiles nothing, so the error count alone decides
// whether "Test base" follows.
TEST_F(kq_tolvenarmenustart, compile_and_run_tests_only_after_a_clean_compile_and_close_plugin_rebuilds)
{
    // The count of errors is shared by the whole process, and one left over from another test
    // would hold back the test run.
    kq_zov_clearerrorfound();
    // "Basic        >" is item 17 of "Project"; "Compile & run" its entry 7.
    EXPECT_EQ(kq_tolvenar_menucommand(529 * 256 + 7), 0);
    EXPECT_EQ(calls, (Lines{"basic compile", "file test base"}));
    EXPECT_TRUE(redrawn());
    // Without a plugin the close dialog has nothing to offer; the pane is
    // made again without a selection.
    ptr_ttolvenar.selectedplugin = 3;
    ptr_ttolvenar.flags = 0;
    EXPECT_EQ(kq_tolvenar_menucommand(kq_winbox_getmenu(ptr_ttolvenar.menubar, "Tools", "Close plugin")), 0);
    EXPECT_EQ(ptr_ttolvenar.selectedplugin, -1);
    // Compared as a whole, so a further flag would fail the test too.
    EXPECT_EQ(ptr_ttolvenar.flags, kq_tolvenar_flagredraw | kq_tolvenar_flagrebuild);
}

// A frame without a menu choice presents once, copies scroller 1 into 6 and scroller 4 into 5, and
// asks for no redraw.
TEST_F(kq_tolvenarmenustart, manage_presents_clears_the_typed_key_and_copies_the_scrollers_into_the_offsets)
{
    ptr_ttolvenar.scroller[1] = 37;
    ptr_ttolvenar.scroller[4] = 55;
    kq_keyboard_setlastkey('a');
    const size_t presents = present->count;
    EXPECT_EQ(manage(), 0);
    EXPECT_EQ(present->count, presents + 1);
    EXPECT_EQ(kq_keyboard_getlastkey(), 0);
    EXPECT_EQ(ptr_ttolvenar.scroller[6], 37);
    EXPECT_EQ(ptr_ttolvenar.scroller[5], 55);
    EXPECT_FALSE(redrawn());
}

// This fixture does not start the IDE: main builds the bar that the clicks land on, and has
// dropped it by the time it returns.
TEST_F(kq_tolvenarmenu, main_runs_frames_until_exit_is_confirmed_then_saves_the_options)
{
    kq_field_setnamedkeyvalue(kq_sys_getfield(), "render_mode", "zbuffer");
    // Puts "zbuffer" into the slot, so that "mixed" can only come from the save at the end of
    // main.
    kq_tolvenar_saveoption();
    // "Test base" changes an option without saving it; "Exit" then "Ok".
    ASSERT_EQ(kq_tolvenar_lendmenu("File", "Test base",
                                   [] {
                                       kq_field_setnamedkeyvalue(kq_sys_getfield(), "render_mode", "mixed");
                                       return 0;
                                   }),
              0);
    // The numbers are frames counted from here: title, row, title, row, then the answer to the
    // question. The last is 12, so the limit of 20 below shows that the loop ended on the answer.
    dialog.click(1, kq_ttestmenu::title(0));
    dialog.click(4, kq_ttestmenu::item(0, 17));
    dialog.click(6, kq_ttestmenu::title(0));
    dialog.click(9, kq_ttestmenu::item(0, 20));
    dialog.request(12, true);
    EXPECT_EQ(kq_tolvenar_main(), 0);
    EXPECT_EQ(ptr_ttolvenar.menubar, nullptr);
    EXPECT_EQ(count(capture.console, "Do you want to quit Tolvenar?"), 1);
    EXPECT_LT(host->framesbegun, 20);
    // Overwrites the value in memory, so that the load has something to put back.
    kq_field_setnamedkeyvalue(kq_sys_getfield(), "render_mode", "wireframe");
    kq_tolvenar_loadoption();
    EXPECT_STREQ(kq_field_getnamedkeyvalue(kq_sys_getfield(), "render_mode"), "mixed");
}

// The start answers 0 when a tool opened the file and 1 when the IDE should run. Each tool's
// window has to be closed by input queued before the start, because the start returns only after
// the window is gone.
TEST_F(kq_tolvenarmenu, a_file_on_the_command_line_opens_in_its_tool_and_the_ide_runs_only_when_none_took_it)
{
    // Files no tool takes now, or could not read: the IDE loop runs.
    writeall(dir / "x.wav", "not a sound at all");
    for (const char *line : {"x.wav", "", "missing.txt"}) {
        kq_sys_setcommandline(line);
        EXPECT_EQ(kq_tolvenar_maininstall(), 1) << line;
    }
    // None of the three lines opened a window, not even for a moment.
    EXPECT_EQ(host->framesbegun, 0);

    // A text file in "Text file", closed by its close box and confirmed.
    writeall(dir / "a.txt", "hello\n");
    // A probe of the same window is made and released just to learn where the start will put it,
    // so that the click does not rest on fixed coordinates.
    kq_twbtexteditor *probe = kq_winbox_texteditornew();
    kq_winbox_texteditorcreate("Text file", &probe, -1, -1, -1, -1, 0, 0);
    // Copied by value, because the numbers are needed after the probe and its window are released.
    const kq_twbwindow w = *probe->view.window;
    kq_winbox_texteditorrelease(probe);
    kq_winbox_texteditorfree(probe);
    // The close box lies 3 pixels inside the top right corner, borders included: a window at 100
    // with a client width of 200 and borders of 2 is clicked at x = 100 + 200 + 4 - 3 = 301.
    dialog.click(2, {w.posx + w.clientsizex + 2 * w.bordersize - 3, w.posy + 3});
    dialog.request(5, true);
    kq_sys_setcommandline("a.txt");
    EXPECT_EQ(kq_tolvenar_maininstall(), 0);
    EXPECT_EQ(count(capture.console, "Do you want to quit text editor?"), 1);
    // One in another directory is read where it lies: the directory stays.
    fs::create_directories(dir / "sub");
    writeall(dir / "sub" / "b.TXT", "other\n");
    // Queued again for the second start. The capitals in "b.TXT" show that the extension is
    // matched in any case.
    dialog.click(2, {w.posx + w.clientsizex + 2 * w.bordersize - 3, w.posy + 3});
    dialog.request(5, true);
    kq_sys_setcommandline("sub/b.TXT");
    EXPECT_EQ(kq_tolvenar_maininstall(), 0);
    EXPECT_EQ(count(capture.console, "Do you want to quit text editor?"), 2);
    EXPECT_EQ(fs::current_path(), dir);

    // A field in the centred "Field editor", closed the same way.
    kq_tfield *field = kq_field_new();
    kq_field_insertkey(field, "name", "value", "string");
    kq_field_save(field, "a.fld");
    kq_field_free(field);
    // A save that wrote nothing would make the start's answer say little about the editor.
    ASSERT_GT(fs::file_size(dir / "a.fld"), 0u);
    dialog.click(2, kq_testdialog_close({"Field editor", 307, 236}));
    dialog.request(5, true);
    kq_sys_setcommandline("a.fld");
    EXPECT_EQ(kq_tolvenar_maininstall(), 0);

    // A picture on a cleared screen-sized canvas at 0,0 until a press.
    kq_tbitmap *picture = kq_bitmap_create("p", 4, 4, 16);
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++)
            kq_bitmap_setpixel(picture, x, y, 255, 255, 255, 255);
    kq_bitmap_save(picture, "p.bvf");
    kq_bitmap_free(picture);
    ASSERT_GT(fs::file_size(dir / "p.bvf"), 0u);
    kq_screen_clear();
    dialog.click(2, {500, 400});
    kq_sys_setcommandline("p.bvf");
    const size_t before = present->frames.size();
    EXPECT_EQ(kq_tolvenar_maininstall(), 0);
    // Guards the back() below, which needs a frame, and makes sure that it is one from this start.
    ASSERT_GT(present->frames.size(), before);
    const kq_ttestframe &f = present->frames.back();
    // White at 0,0 and 3,3 and black at 10,10 show the picture unscaled in the corner. A pixel's
    // index is y * width + x.
    EXPECT_EQ(f.pixels[0], 0xffff);
    EXPECT_EQ(f.pixels[static_cast<size_t>(3 * f.width + 3)], 0xffff);
    EXPECT_EQ(f.pixels[static_cast<size_t>(10 * f.width + 10)], 0);

    // In console mode the start never leads to the IDE loop.
    ptr_ttolvenar.consolemode = 1;
    kq_sys_setcommandline("echo \"hi\"");
    EXPECT_EQ(kq_tolvenar_maininstall(), 0);
    // The mode is shared state, so it is put back for whatever starts next.
    ptr_ttolvenar.consolemode = 0;
    EXPECT_EQ(count(capture.console, "hi"), 1);
}

// The loader of "Project" / "Load" runs in the project's directory; its
// level is the editor's and the IDE loop runs on an emptied command line.
TEST_F(kq_tolvenarmenu, a_project_on_the_command_line_runs_the_project_loader_in_its_directory)
{
    // Static because the lent action is a plain function pointer: its lambda cannot capture, so it
    // reports through these.
    static fs::path where;
    static int runs = 0;
    // The loader already lent here is not the test's own, so it is kept and lent again at the end
    // instead of being set to null.
    const kq_ttolvenarmenuaction lent = kq_tolvenar_getlentmenu("Project", "Load");
    ASSERT_NE(lent, nullptr) << "the editor lends it";
    kq_tolvenar_lendmenu("Project", "Load", [] {
        where = fs::current_path();
        runs++;
        return 0;
    });
    fs::create_directories(dir / "game");
    writeall(dir / "game" / "x.prj", "not a project either");
    kq_sys_setcommandline("game/x.prj");
    EXPECT_EQ(kq_tolvenar_maininstall(), 1);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(where, dir / "game");
    EXPECT_STREQ(kq_sys_getcommandline(), "");
    EXPECT_EQ(host->framesbegun, 0);
    kq_tolvenar_lendmenu("Project", "Load", lent);
    // Leaves "game" again, so the teardown runs from the fixture's directory.
    fs::current_path(dir);
}

// Both ways to the console window are taken in one test: an error count above 0 after "Compile &
// run", and the plain end of "Import all".
TEST_F(kq_tolvenarmenustart, after_a_compile_with_errors_and_after_import_all_the_console_window_opens)
{
    const kq_ttestdialogpoint close =
        kq_testdialog_button({"Winbox console", 298, 195}, "Close", 272, 183);
    // A compile that failed leaves its errors counted: no test run.
    writeall(dir / "bad.zov", "label main\nnosuchinstruction 1,2,3\nreturn\n");
    kq_zov_clearerrorfound();
    // A real compile of an unknown instruction raises the shared error count, which the recording
    // "basic compile" then leaves as it is.
    EXPECT_EQ(kq_zov_compile("bad.zov"), nullptr);
    kq_zov_freelink(nullptr);
    ASSERT_GT(kq_zov_getnberrorfound(), 0);
    // Queued before the command, which returns only after this click has closed the console
    // window.
    dialog.click(3, close);
    EXPECT_EQ(kq_tolvenar_menucommand(529 * 256 + 7), 0);
    EXPECT_EQ(calls, Lines{"basic compile"});
    EXPECT_GE(host->framesbegun, 4) << "the console window ran until its Close";
    // The count would otherwise reach "Import all" and later tests.
    kq_zov_clearerrorfound();
    calls.clear();
    capture.console.clear();
    // The host counts frames from its start, so the second window is measured from here.
    const int begun = host->framesbegun;
    dialog.click(3, close);
    EXPECT_EQ(kq_tolvenar_menucommand(529 * 256 + 11), 0);
    EXPECT_EQ(calls, Lines{"import all"});
    EXPECT_EQ(count(capture.console, "Press close to continue."), 1);
    EXPECT_GE(host->framesbegun, begun + 4);
    EXPECT_TRUE(redrawn());
}

// Each row must run its window until the scripted click and then ask for a redraw. The two editors
// in the list also put a question before they close, which needs an answer of its own.
TEST_F(kq_tolvenarmenustart, the_tools_rows_open_their_windows_and_free_what_they_give_back)
{
    const kq_ttestdialogpoint consolclose =
        kq_testdialog_button({"Winbox console", 298, 195}, "Close", 272, 183);
    const kq_ttestdialogpoint systemok = kq_testdialog_button({"System", 256, 231}, "Ok", 2, 219);
    const kq_ttestdialogpoint fieldclose = kq_testdialog_close({"Field editor", 307, 236});
    // The sound editor's window has a menu bar, which moves its centred place.
    kq_ttestdialogpoint soundclose;
    {
        // Any single menu will do: the bar is there only so that the probe window gets the place
        // and size of the real one.
        kq_twinboxmenu *bar = kq_winbox_createmenu();
        kq_winbox_addmenu(bar, "File", "New");
        kq_tbitmap *b = kq_winbox_windowcreatebitmap("Sound editor", 267, 163, bar, 0, 0, 0);
        kq_twbwindow *w = kq_winbox_windowcreate("Sound editor", b, bar, kq_wbwindow_flagnone, -1, -1);
        ASSERT_NE(w, nullptr);
        soundclose = {w->posx + w->clientsizex + 2 * w->bordersize - 3, w->posy + 3};
        // Killed before the cases run, so that the probe is not on the screen when the real editor
        // opens.
        kq_winbox_windowkill(w);
    }
    const struct {
        const char *item;
        kq_ttestdialogpoint click;
        bool confirm; // the editor asks before it closes
    } cases[] = {{"Console", consolclose, false}, {"System", systemok, false}, {"Field editor", fieldclose, true},
                 {"Sound editor", soundclose, true}};
    for (const auto &c : cases) {
        const int begun = host->framesbegun;
        // Frame 3 gives the window time to open; the question can only come after the click, so
        // its answer goes one frame later.
        const int n = dialog.click(3, c.click);
        if (c.confirm)
            dialog.request(n + 1, true);
        ptr_ttolvenar.flags = 0;
        EXPECT_EQ(kq_tolvenar_menucommand(kq_winbox_getmenu(ptr_ttolvenar.menubar, "Tools", c.item)), 0) << c.item;
        EXPECT_TRUE(redrawn()) << c.item;
        EXPECT_GE(host->framesbegun, begun + 4) << c.item << ": its window ran until the click";
    }
}

// The editor is left through its own "File" / "Exit" here, not through the close box, and still
// asks before it goes.
TEST_F(kq_tolvenarmenustart, the_text_editor_row_edits_a_new_document_at_the_top_left_until_its_own_exit)
{
    // Where its own "File" / "Exit" lies, on a probe of the same window.
    kq_twbtexteditor *probe = kq_winbox_texteditornew();
    kq_winbox_texteditorcreate("Text editor", &probe, 0, 0, -1, -1, 0, 7);
    ASSERT_NE(probe->view.window, nullptr);
    EXPECT_EQ(probe->view.window->posx, 0);
    EXPECT_EQ(probe->view.window->posy, 0);
    kq_ttestpoint title{}, row{};
    // Looks up where the bar title 0 and its row 10 lie on the probe; both points stay valid
    // because the real window opens at 0,0 too.
    kq_testtexteditor_menu(probe->view.window, 0, 10, &title, &row);

    kq_winbox_texteditorrelease(probe);
    kq_winbox_texteditorfree(probe);
    // Each call gives the frame from which the next input can be queued, so title, row and answer
    // follow one another without fixed numbers.
    int n = dialog.click(2, {title.x, title.y});
    n = dialog.click(n, {row.x, row.y});
    dialog.request(n, true);
    ptr_ttolvenar.flags = 0;
    EXPECT_EQ(kq_tolvenar_menucommand(kq_winbox_getmenu(ptr_ttolvenar.menubar, "Tools", "Text editor")), 0);
    EXPECT_TRUE(redrawn());
    EXPECT_EQ(count(capture.console, "Do you want to quit text editor?"), 1);
}

// The editor draws a bar of its own on the screen, so the clicks use the same title and row places
// as the IDE's bar. No question follows its "Exit".
TEST_F(kq_tolvenarmenustart, the_particle_edit_row_frees_the_emitter_its_editor_gives_back)
{
    // The editor's own bar on the screen: "File", then its row 8, "Exit".
    const int n = dialog.click(3, kq_ttestmenu::title(0));
    dialog.click(n, kq_ttestmenu::item(0, 8));
    const int begun = host->framesbegun;
    EXPECT_EQ(kq_tolvenar_menucommand(kq_winbox_getmenu(ptr_ttolvenar.menubar, "Tools", "Particle edit")), 0);
    // Two clicks from frame 3 on need more frames than a window closed by one click, hence 6 here
    // and not 4.
    EXPECT_GE(host->framesbegun, begun + 6);
    EXPECT_TRUE(redrawn());
}
