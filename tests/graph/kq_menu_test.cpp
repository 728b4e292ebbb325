// In-game menus: the records and their defaults, the manage step driven by
// action values frame by frame (sounds heard through the mixer's voices),
// the game cursor, and the drawing through the pipeline's recorder.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kq_bitmap.h"
#include "kq_cursor.h"
#include "kq_eng3d.h"
#include "kq_font.h"
#include "kq_input.h"
#include "kq_lowmem.h"
#include "kq_menu.h"
#include "kq_render.h"
#include "kq_testeng3d.h"
#include "kq_testgolden3d.h"
#include "kq_testwinbox.h"
#include "kq_testsound.h"

namespace {

// Gives each test an installed menu module in input mode 1 and one empty menu that is not yet
// current. Set-up goes sound, input, menu, and tear-down runs the other way round. The cursor is
// uninstalled here too, even though a single test installs it.
class Menus : public kq_soundtest {
protected:
    void SetUp() override
    {
        kq_soundtest::SetUp();
        kq_input_install();
        // Both sounds must outlast the frames a test runs, because playing() sees a voice just
        // while it sounds.
        move = file("move.wav", wave(samples(20000, 100)));
        limit = file("limit.wav", wave(samples(20000, 100)));
        ASSERT_NE(kq_menu_install(), nullptr);
        kq_menu_setinputmode(1);
        m = kq_menu_new();
    }
    void TearDown() override
    {
        kq_menu_uninstall();
        kq_cursor_uninstall();
        kq_input_uninstall();
        kq_soundtest::TearDown();
    }
    // Voices playing now.
    static int playing()
    {
        // Counts voices and not files, so the same sound started twice while the first still runs
        // gives 2.
        int n = 0;
        for (int v = 0; v < 16; v++)
            n += kq_sound_getstate(v) == kq_soundstate_playing ? 1 : 0;
        return n;
    }
    // One frame with the action down, one with it up.
    static void tap(int action)
    {
        // The frame with the action up is needed: in mode 1 an action that stays down moves the
        // selection once, so a second tap without a release between would do nothing.
        kq_input_setkeyvalue(action, 1);
        kq_menu_manage();
        kq_input_setkeyvalue(action, 0);
        kq_menu_manage();
    }
    // Appends n entries of one type to the fixture's menu and makes it current, since the manage
    // step works on the current menu.
    int entries(int n, int type = 0)
    {
        for (int i = 0; i < n; i++)
            kq_menu_setentrytype(m, kq_menu_insertentry(m), type);
        kq_menu_setcurrentmenu(m);
        return n;
    }
    std::string move, limit;
    kq_tmenu *m = nullptr;
};

TEST_F(Menus, a_new_menu_has_its_defaults_and_the_cursor_keeps_halves)
{
    EXPECT_EQ(kq_menu_install(), ptr_tglobalmenu); // a second install gives the first record
    EXPECT_EQ(std::vector<float>({m->titlex, m->titley}), (std::vector<float>{128, 5}));
    EXPECT_EQ(std::vector<int>({m->titlealign, m->titlewidth}), (std::vector<int>{1, 512}));
    EXPECT_EQ(std::vector<float>({m->entryx, m->entryy, m->entryspacing}), (std::vector<float>{10, 10, 8}));
    EXPECT_EQ(m->visiblerows, 6);
    // The half width of 112 is what gives the bar its 224 units in the drawing test below.
    EXPECT_EQ(std::vector<float>({m->cursory, m->cursorhalfwidth, m->cursorhalfheight}),
              (std::vector<float>{0, 112, 5}));
    // In order these are previous 0, next 1, decrease 6, increase 7 and activate 12, followed by
    // 13. The tests below press these numbers directly, so changing a default here breaks them as
    // well.
    EXPECT_EQ(std::vector<int>(m->input, m->input + 6), (std::vector<int>{0, 1, 6, 7, 12, 13}));
    EXPECT_EQ(std::vector<int>({m->current, m->activated, m->backgroundmaterial, m->backgroundrender, m->animrender}),
              (std::vector<int>{0, -1, -1, 0, 0}));
    // The setter takes the full size and the record keeps half of it: 100 by 20 is stored as 50 by
    // 10.
    kq_menu_setcursor(m, 2, 100, 20);
    EXPECT_EQ(std::vector<float>({m->cursory, m->cursorhalfwidth, m->cursorhalfheight}),
              (std::vector<float>{2, 50, 10}));
    const int e = kq_menu_insertentry(m);
    EXPECT_EQ(kq_menu_isentryenabled(m, e), 1);
    EXPECT_EQ(kq_menu_getnbentrylist(m, e), 0);
    // Both fields are spoiled first to show that an insertion resets them, the selection from 3 to
    // 0 and the mark from 2 to -1.
    m->current = 3;
    m->activated = 2;
    EXPECT_EQ(kq_menu_insertentry(m), 1);
    EXPECT_EQ(kq_menu_getcurrententry(m), 0);
    EXPECT_EQ(kq_menu_getactivatedentry(m), -1);
    // Freeing a menu that holds a reference takes the count from 1 to 0 and leaves the record
    // alive, which is why it can still be read afterwards.
    kq_menu_addref(m);
    kq_menu_free(m);
    EXPECT_EQ(kq_menu_getref(m), 0); // still there
}

TEST_F(Menus, before_install_and_after_uninstall_everything_is_a_no_op)
{
    kq_menu_uninstall();
    EXPECT_EQ(kq_menu_new(), nullptr);
    kq_menu_setinputmode(2);
    EXPECT_EQ(kq_menu_getinputmode(), 0);
    kq_menu_setcurrentmenu(nullptr);
    EXPECT_EQ(kq_menu_getcurrentmenu(), nullptr);
    kq_menu_manage();
    kq_menu_display();
    kq_menu_uninstall();
    ASSERT_NE(kq_menu_install(), nullptr); // for the fixture's uninstall
}

// Values after one tap of increase (7) or decrease (6).
TEST_F(Menus, value_keys_step_each_type_and_wrap)
{
    // Type 2 moves in tens from 0 to 100: 90 goes up to 100, while 95 would pass the top and so
    // wraps to 0, and 0 goes down to 100. Type 1 flips between 0 and 1. Type 3 walks the item
    // indices, so with 3 items 2 wraps to 0 and 0 wraps to 2, and with no items it stays at 0.
    // Types 0 and 7 keep their value of 5.
    const struct {
        int type, items, value, action, expected;
    } cases[] = {
        {2, 0, 95, 7, 0},  {2, 0, 90, 7, 100}, {2, 0, 100, 7, 0}, {2, 0, 0, 6, 100}, {2, 0, 10, 6, 0},
        {1, 0, 0, 7, 1},   {1, 0, 1, 6, 0},    {3, 0, 0, 6, 0},   {3, 3, 0, 6, 2},   {3, 3, 2, 7, 0},
        {3, 3, 1, 7, 2},   {0, 0, 5, 7, 5},    {7, 0, 5, 7, 5},
    };
    for (const auto &c : cases) {
        // Deleting entry 0 keeps each case on a menu of one entry with index 0. In the first case
        // the menu is still empty, so the call must also accept an index that does not exist.
        kq_menu_deleteentry(m, 0);
        const int e = kq_menu_insertentry(m);
        kq_menu_setentrytype(m, e, c.type);
        kq_menu_setentryvalue(m, e, c.value);
        for (int i = 0; i < c.items; i++)
            kq_menu_insertentrylist(m, e, 40 + i);
        kq_menu_setcurrentmenu(m);
        kq_input_setkeyvalue(c.action, 1);
        kq_menu_manage();
        EXPECT_EQ(kq_menu_getentryvalue(m, e), c.expected) << c.type << " " << c.value << " " << c.action;
        // The mark is set for types 0 to 4 even when the value stays the same, as it does for type
        // 0. Type 7 is outside that range and leaves the mark at -1.
        EXPECT_EQ(kq_menu_getactivatedentry(m), c.type <= 4 ? 0 : -1) << c.type;
        kq_input_setkeyvalue(c.action, 0);
        kq_menu_manage();
        kq_menu_manage();
    }
}

TEST_F(Menus, a_disabled_entry_is_selected_but_ignores_value_and_activate_keys)
{
    entries(2, 1);
    kq_menu_disableentry(m, 0);
    // A real move sound is set so that the silence checked below comes from the disabled entry and
    // not from a missing file.
    kq_menu_setsound(m, move.c_str(), "");
    kq_input_setkeyvalue(12, 1);
    kq_menu_manage();
    EXPECT_EQ(kq_menu_getentryvalue(m, 0), 0);
    EXPECT_EQ(kq_menu_getactivatedentry(m), -1);
    EXPECT_EQ(playing(), 0);
}

TEST_F(Menus, activate_on_a_switch_toggles_it_marks_it_and_plays_twice)
{
    entries(1, 1);
    kq_menu_setsound(m, move.c_str(), limit.c_str());
    kq_input_setkeyvalue(12, 1);
    kq_menu_manage();
    EXPECT_EQ(kq_menu_getentryvalue(m, 0), 1);
    EXPECT_EQ(kq_menu_getactivatedentry(m), 0);
    EXPECT_EQ(playing(), 2);
    // The mark lasts for the frame of the press; the next manage step, with the action up, puts it
    // back to -1. A caller has to read it between two steps.
    kq_input_setkeyvalue(12, 0);
    kq_menu_manage();
    EXPECT_EQ(kq_menu_getactivatedentry(m), -1);
}

TEST_F(Menus, next_and_previous_stop_at_the_ends_with_the_limit_sound)
{
    entries(2);
    // With the move sound empty, each voice counted below is a step refused at one end of the
    // list.
    kq_menu_setsound(m, "", limit.c_str());
    tap(1);
    EXPECT_EQ(kq_menu_getcurrententry(m), 1);
    EXPECT_EQ(playing(), 0); // the move sound is empty
    tap(1);
    EXPECT_EQ(kq_menu_getcurrententry(m), 1);
    EXPECT_EQ(playing(), 1);
    // The phase stands at 512 after the refused step, the value at which the drawing test finds
    // the bar at full brightness.
    EXPECT_EQ(ptr_tglobalmenu->phase, 512);
    // The first tap goes from 1 back to 0 in silence and the second is refused. The earlier limit
    // sound is still running, so the count rises from 1 to 2.
    tap(0);
    tap(0);
    EXPECT_EQ(kq_menu_getcurrententry(m), 0);
    EXPECT_EQ(playing(), 2);
}

TEST_F(Menus, a_submenu_door_opens_at_its_first_entry_and_the_parent_keeps_its_mark)
{
    entries(3);
    kq_tmenu *sub = kq_menu_new();
    kq_menu_insertentry(sub);
    kq_menu_insertentry(sub);
    // The submenu starts with its second entry selected and marked, so the checks after opening
    // prove that both are reset to 0 and -1.
    sub->current = 1;
    sub->activated = 1;
    ASSERT_NE(kq_menu_setentrysubmenu(m, 2, sub), nullptr);
    EXPECT_EQ(kq_menu_getentrytype(m, 2), 4);
    EXPECT_EQ(sub->parentmenu, m);
    tap(1);
    tap(1);
    kq_input_setkeyvalue(12, 1);
    kq_menu_manage();
    EXPECT_EQ(kq_menu_getcurrentmenu(), sub);
    EXPECT_EQ(kq_menu_getcurrententry(sub), 0);
    EXPECT_EQ(kq_menu_getactivatedentry(sub), -1);
    EXPECT_EQ(kq_menu_getactivatedentry(m), 2);
    // Replaced by nothing: a plain choice, the old link cleared.
    kq_menu_setentrysubmenu(m, 2, nullptr);
    EXPECT_EQ(kq_menu_getentrytype(m, 2), 0);
    EXPECT_EQ(sub->parentmenu, nullptr);
}

TEST_F(Menus, a_door_without_its_menu_keeps_the_current_one)
{
    // Type 4 is set by hand here, without kq_menu_setentrysubmenu, so the door has no menu behind
    // it. Activating it must not make a null menu current, yet the entry is still marked.
    entries(1, 4);
    kq_input_setkeyvalue(12, 1);
    kq_menu_manage();
    EXPECT_EQ(kq_menu_getcurrentmenu(), m);
    EXPECT_EQ(kq_menu_getactivatedentry(m), 0);
}

TEST_F(Menus, freeing_a_menu_clears_the_current_menu_and_every_door_to_it)
{
    entries(1);
    kq_tmenu *sub = kq_menu_new();
    kq_menu_setentrysubmenu(m, 0, sub);
    // The submenu is now held in two places, as the current menu and by the parent's entry.
    // Freeing it has to clear both, or the next manage step would work on a freed record.
    kq_menu_setcurrentmenu(sub);
    kq_menu_free(sub);
    EXPECT_EQ(kq_menu_getcurrentmenu(), nullptr);
    EXPECT_EQ(kq_menu_getentrysubmenu(m, 0), nullptr);
    EXPECT_EQ(kq_menu_getentrytype(m, 0), 0);
    kq_menu_manage(); // nothing current
}

TEST_F(Menus, the_visible_rows_scroll_with_the_selection)
{
    // Six rows show by default. Five taps select entry 5, the last row of the window 0 to 5, so
    // nothing scrolls; the sixth selects 6 and the window becomes 1 to 6. On the way back,
    // reaching entry 0 brings the window back to 0.
    entries(10);
    for (int i = 0; i < 5; i++)
        tap(1);
    EXPECT_EQ(m->firstvisible, 0);
    tap(1);
    EXPECT_EQ(kq_menu_getcurrententry(m), 6);
    EXPECT_EQ(m->firstvisible, 1);
    for (int i = 0; i < 6; i++)
        tap(0);
    EXPECT_EQ(kq_menu_getcurrententry(m), 0);
    EXPECT_EQ(m->firstvisible, 0);
}

TEST_F(Menus, frames_allocate_nothing)
{
    entries(8, 3);
    kq_menu_insertentrylist(m, 0, 1);
    kq_menu_setanim(m, 100, 9, 255, 1, 2, 3, 10);
    kq_menu_setbackground(m, -1, 8, 255, 1, 2, 3, 10);
    kq_menu_setinputmode(2);
    // The count is taken after the set-up, whose own allocations are allowed; from here on the
    // number of used blocks must not change.
    const int blocks = kq_lowmem_getnbusedblock();
    for (int f = 0; f < 20; f++) {
        // The two actions are pressed and never released. In mode 2 a held action works in each
        // frame, so selection and value handling keep running through the loop.
        kq_input_setkeyvalue(f % 2 == 0 ? 1 : 7, 1);
        kq_menu_manage();
        kq_menu_display();
    }
    EXPECT_EQ(kq_lowmem_getnbusedblock(), blocks);
}

TEST_F(Menus, input_modes_choose_the_frames_a_tap_moves_in)
{
    entries(6);
    // Each row lists the selection after the frames down, down, up, up. Mode 0 moves on the
    // release, mode 1 on the press, and mode 2 in both frames that find the action down as well as
    // the first one after it, giving 1, 2, 3, 3.
    const std::vector<std::vector<int>> moves = {{0, 0, 1, 1}, {1, 1, 1, 1}, {1, 2, 3, 3}};
    for (int mode = 0; mode < 3; mode++) {
        kq_menu_setinputmode(mode);
        // Starting again from entry 0 keeps one mode's moves out of the next one's expected
        // numbers.
        m->current = 0;
        std::vector<int> got;
        for (const int v : {1, 1, 0, 0}) {
            kq_input_setkeyvalue(1, v);
            kq_menu_manage();
            got.push_back(kq_menu_getcurrententry(m));
        }
        EXPECT_EQ(got, moves[mode]) << "mode " << mode;
    }
}

TEST_F(Menus, in_mode_3_the_keys_are_dead_and_the_cursor_still_selects)
{
    entries(3);
    kq_menu_setinputmode(3);
    tap(1);
    EXPECT_EQ(kq_menu_getcurrententry(m), 0);
    kq_cursor_install();
    kq_cursor_insert(kq_bitmap_create("c", 4, 4, 16), nullptr, 4, 4, 0, 0, 0);
    kq_cursor_enable();
    // Without an entry font the rows have no height: below the list the
    // last row is taken, above it the first.
    kq_cursor_setpos(0, 20, 200);
    kq_menu_manage();
    EXPECT_EQ(kq_menu_getcurrententry(m), 2);
    kq_cursor_setpos(0, 20, 2);
    kq_menu_manage();
    EXPECT_EQ(kq_menu_getcurrententry(m), 0);
    // The same place again is no motion.
    m->current = 1;
    // A resting cursor must not pull the selection back to row 0 in each frame, or a selection
    // made in another way would be lost at once.
    kq_menu_manage();
    EXPECT_EQ(kq_menu_getcurrententry(m), 1);
}

TEST_F(Menus, the_value_list_items_read_and_write_in_range_only)
{
    entries(1, 3);
    EXPECT_EQ(kq_menu_insertentrylist(m, 0, 70), 0);
    EXPECT_EQ(kq_menu_insertentrylist(m, 0, 71), 1);
    // Item 5 does not exist in a list of two, so the write is dropped. Reading outside the list,
    // or from an entry that is not there, gives 0.
    kq_menu_setentrylist(m, 0, 5, 99);
    kq_menu_setentrylist(m, 0, 1, 72);
    EXPECT_EQ(kq_menu_getentrylist(m, 0, 1), 72);
    EXPECT_EQ(kq_menu_getentrylist(m, 0, -1), 0);
    // The items behind a deleted one move down, so the 72 that was item 1 is now read as item 0.
    kq_menu_deleteentrylist(m, 0, 0);
    EXPECT_EQ(kq_menu_getentrylist(m, 0, 0), 72);
    kq_menu_deleteallentrylist(m, 0);
    EXPECT_EQ(kq_menu_getnbentrylist(m, 0), 0);
    EXPECT_EQ(kq_menu_getentrylist(m, 3, 0), 0);
    EXPECT_EQ(kq_menu_getentryname(m, 3), nullptr);
    const uint16_t name[] = {'P', 'l', 'a', 'y', 0};
    kq_menu_setentryname(m, 0, name);
    EXPECT_EQ(kq_menu_getentryname(m, 0)[3], 'y');
}

// Texts through a font of solid 4 x 4 cells into a bitmap target: the
// current row white, the others grey, the value column by enabled and
// current, a list value as its localized text's length.
TEST_F(Menus, rows_and_values_are_printed_in_their_colours)
{
    kq_bitmap_install();
    kq_font_install();
    kq_tbitmap *sheet = kq_bitmap_create("s", 16, 96, 32);
    // With each pixel opaque white, whatever cell a character picks prints as a solid block, and
    // one sampled pixel tells its colour.
    for (int y = 0; y < 96; y++)
        for (int x = 0; x < 16; x++)
            kq_bitmap_setpixel(sheet, x, y, 255, 255, 255, 255);
    kq_tfont *font = kq_font_new("cells", sheet, nullptr, nullptr, 32, 96, 4, 4, 0, 0, 4, kq_font_typefixed);
    kq_tbitmap *target = kq_bitmap_create("t", 256, 256, 32);
    kq_font_settarget(target);
    kq_menu_setfont(m, nullptr, font, font, 0);
    // Rows start at x 10, y 20 and are 10 apart, with the value column at x 100. The sampling
    // below repeats these numbers, so they must change together.
    kq_menu_setentryformat(m, 10, 20, 0, 512, 10, 6);
    kq_menu_setentrylistformat(m, 100, 0);
    const uint16_t name[] = {'A', 0};
    // Entry 0 current and enabled; 1 enabled; 2 and 3 disabled, 3 made current later.
    for (int i = 0; i < 4; i++) {
        const int e = kq_menu_insertentry(m);
        kq_menu_setentryname(m, e, name);
        kq_menu_setentrytype(m, e, 1);
        kq_menu_insertentrylist(m, e, 0);
    }
    kq_menu_disableentry(m, 2);
    kq_menu_disableentry(m, 3);
    kq_menu_setcurrentmenu(m);
    // Reads one byte of a pixel just inside a cell of the 256-wide, four-byte target. For x 10 in
    // row 0 that is pixel (11, 21), at byte (21 * 256 + 11) * 4 + 1 = 21549.
    auto grey = [&](int x, int row) {
        return static_cast<int>(target->picture[((20 + 10 * row + 1) * 256 + x + 1) * 4 + 1]);
    };
    // What the font itself makes of a grey, printed by hand at row 20.
    auto printed = [&](int c) {
        // Comparing with the font's own output, instead of the bare grey, keeps the test free of
        // how the font rounds colours.
        std::fill(target->picture, target->picture + target->size, uint8_t{0});
        kq_font_unicodeprintwrap(font, name, 10, 220, 255, c, c, c, 512, 0);
        return grey(10, 20);
    };
    std::vector<int> want;
    // In order: the current enabled row, the names of other rows, an enabled value, a disabled
    // value, and the value of a row that is both disabled and current. Names do not show the
    // disabled state, so rows 1 and 2 share want[1] while their values differ.
    for (const int c : {255, 128, 192, 64, 96})
        want.push_back(printed(c));
    // The last sample printed is still in the target at row 0, so it is wiped before the menu is
    // drawn.
    std::fill(target->picture, target->picture + target->size, uint8_t{0});
    kq_menu_display();
    EXPECT_EQ(std::vector<int>({grey(10, 0), grey(10, 1), grey(10, 2)}),
              (std::vector<int>{want[0], want[1], want[1]}));
    EXPECT_EQ(std::vector<int>({grey(100, 0), grey(100, 1), grey(100, 2)}),
              (std::vector<int>{want[0], want[2], want[3]}));
    m->current = 2;
    std::fill(target->picture, target->picture + target->size, uint8_t{0});
    kq_menu_display();
    EXPECT_EQ(grey(100, 2), want[4]);
    // An empty value list shows no value.
    kq_menu_deleteallentrylist(m, 1);
    std::fill(target->picture, target->picture + target->size, uint8_t{0});
    kq_menu_display();
    EXPECT_EQ(grey(100, 1), 0);
    // The font lets go of the target before that bitmap is freed further down.
    kq_font_settarget(nullptr);
    kq_font_uninstall();
    kq_bitmap_free(target);
}

// The drawing through the pipeline's recorder: no fonts, so only the
// cursor bar's quads and the bands reach it.
class MenuDrawing : public kq_testeng3d {
protected:
    void SetUp() override
    {
        kq_testeng3d::SetUp();
        install(0, 90);
        // The view is 640 pixels wide, which the expected width and the centre at 320 in the bar
        // test rely on.
        kq_eng3d_setclipping(0, 639, 0, 479, 32767);
        kq_menu_install();
        m = kq_menu_new();
        kq_menu_insertentry(m);
        kq_menu_setcurrentmenu(m);
    }
    void TearDown() override
    {
        kq_menu_uninstall();
        kq_testeng3d::TearDown();
    }
    // The recorded faces: each "begin" with its vertices.
    static std::vector<std::vector<std::vector<float>>> faces()
    {
        // Groups the flat list of calls into faces: a "begin" opens one and the vertices after it
        // join it. A vertex seen before the first "begin" is dropped. Seven values are kept for
        // each, of which the bar test uses x at 0, alpha at 3 and red at 4.
        std::vector<std::vector<std::vector<float>>> out;
        for (const kq_teng3dcall &c : kq_testeng3d_calls) {
            if (c.name == "begin")
                out.emplace_back();
            else if (c.name == "vertex" && !out.empty())
                out.back().push_back(std::vector<float>(c.value, c.value + 7));
        }
        return out;
    }
    kq_tmenu *m = nullptr;
};

TEST_F(MenuDrawing, the_cursor_bar_is_four_quads_symmetric_about_the_centre)
{
    // The frame adds the timer to the phase, so it is taken off beforehand: with a timer of 20 the
    // phase starts at 492 and ends at 512, whatever the machine's speed.
    ptr_tglobalmenu->phase = 512 - kq_driver_gettimer();
    kq_eng3d_begin3d();
    kq_menu_display();
    kq_eng3d_end3d();
    EXPECT_EQ(ptr_tglobalmenu->phase, 512);
    const auto f = faces();
    ASSERT_EQ(f.size(), 4u);
    float left = 1e9f, right = -1e9f, brightest = 0;
    std::vector<float> ends;
    for (const auto &face : f)
        for (const auto &v : face) {
            left = std::min(left, v[0]);
            right = std::max(right, v[0]);
            // Red against alpha (255): the vertex's brightness.
            brightest = std::max(brightest, v[4] / v[3]);
            // Vertices away from the centre line are the outer ones, two for each of the four
            // quads. That gives the eight zeros expected below: the bar is bright in the middle
            // and fades out to both sides.
            if (v[0] != 320)
                ends.push_back(v[4]);
        }
    // 224 of 256 units across 640 pixels, centred on 320.
    EXPECT_FLOAT_EQ(320 - left, right - 320);
    // This comes to 560 pixels, so the bar runs from x 40 to x 600.
    EXPECT_FLOAT_EQ(right - left, 224.0f * 640.0f / 256.0f);
    EXPECT_FLOAT_EQ(brightest, 1.0f);
    EXPECT_EQ(ends, std::vector<float>(8, 0.0f)); // nothing at the bar's ends
}

TEST_F(MenuDrawing, bands_add_twenty_four_quads)
{
    kq_menu_setanim(m, 128, 3, 255, 200, 100, 50, 10);
    kq_eng3d_begin3d();
    kq_menu_display();
    kq_eng3d_end3d();
    // The bands come on top of the bar's four quads and do not replace them, so 28 faces are
    // recorded.
    EXPECT_EQ(faces().size(), 4u + 24u);
}

// A menu of every entry type drawn by the software renderer under the
// null present: the cursor bar on the third row, bands about the middle
// and the gradient background with its two lines.
class MenuPicture : public kq_testgolden3d {};

TEST_F(MenuPicture, a_menu_frame_equals_its_golden_picture)
{
    kq_eng3d_install(0, 200);
    kq_eng3d_setbackgroundcolor(0, 0, 0);
    kq_menu_install();
    kq_tmenu *m = kq_menu_new();
    // One entry of each type from 0 to 4, which fits in the six visible rows set below without
    // scrolling.
    for (int type = 0; type < 5; type++)
        kq_menu_setentrytype(m, kq_menu_insertentry(m), type);
    kq_menu_setentryformat(m, 10, 40, 0, 512, 30, 6);
    kq_menu_setcursor(m, 0, 200, 24);
    kq_menu_setanim(m, 200, 9, 255, 40, 120, 200, 20);
    kq_menu_setbackground(m, -1, 8, 255, 90, 60, 140, 50);
    kq_menu_setcurrentmenu(m);
    kq_input_install();
    for (int k = 0; k < 2; k++) { // two steps down, in the press frames
        kq_menu_setinputmode(1);
        kq_input_setkeyvalue(1, 1);
        kq_menu_manage();
        kq_input_setkeyvalue(1, 0);
        kq_menu_manage();
    }
    // The picture depends on the selected row, so a wrong selection stops the test here instead of
    // showing up as a picture difference.
    ASSERT_EQ(kq_menu_getcurrententry(m), 2);
    // Fixes the bar's brightness; without it the picture would change with the timer.
    ptr_tglobalmenu->phase = 512 - kq_driver_gettimer();
    // Frames presented earlier are thrown away so that the single frame counted after the flush is
    // the menu's.
    present->frames.clear();
    kq_eng3d_clearscreen();
    kq_eng3d_begin3d();
    kq_menu_display();
    kq_eng3d_end3d();
    kq_eng3d_flush();
    ASSERT_EQ(present->frames.size(), 1u);
    EXPECT_TRUE(kq_testwinbox_checkgolden(present->frames[0], "graph", "menu"));
    kq_input_uninstall();
    kq_menu_uninstall();
    kq_eng3d_uninstall();
}

} // namespace
