/*
 * Plays scripted mouse input into the selection dialogs and checks what they answer. A dialog call
 * returns only with its answer, so clicks are queued on the host first, at positions worked out
 * from the measured window frame. The flat selectors read a shared list filled by
 * kq_winbox_addselect and leave it empty afterwards; the tree selector works on a tree the test
 * creates and closes. The list and tree widgets are also driven directly, by setting the mouse
 * record by hand.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kq_bitmap.h"
#include "kq_mouse.h"
#include "kq_screen.h"
#include "kq_scratchbuffer.h"
#include "kq_stringarray.h"
#include "kq_testfixtures.h"
#include "kq_testwinbox.h"
#include "kq_winbox.h"
#include "kq_winboxprint.h"
#include "kq_winboxselect.h"
#include "kq_winboxwindow.h"

namespace {

constexpr int left = 1, middle = 2;
constexpr int at = 20; // where the dialogs are opened

// Border width and title height of a framed window, which is how far its client area lies from the
// window's own corner.
struct kq_tframeoffset {
    int border, head;
};

// Measures the frame once per test, so that rows can be addressed by number instead of by fixed
// screen positions.
class kq_winboxselect : public kq_winboxtest {
protected:
    kq_winboxselect() : kq_winboxtest(400) {}
    void SetUp() override
    {
        kq_winboxtest::SetUp();
        // Unpacked ahead of the block count below, so that the memory this takes is already part
        // of the baseline.
        kq_bitmap_decrunch(ptr_twinbox.submenuselect);
        kq_scratchbuffer_purge();
        // A throwaway window tells where the dialogs' clients begin.
        kq_tbitmap *b = kq_winbox_windowcreatebitmap("Probe", 50, 50, nullptr, kq_winbox_getcolor1(),
                                                     kq_winbox_getcolor2(), kq_winbox_getcolor3());
        kq_twbwindow *w = kq_winbox_windowcreate("Probe", b, nullptr, kq_wbwindow_flagnone, at, at);
        ASSERT_NE(w, nullptr);
        frame = {w->bordersize, w->headsize};
        kq_winbox_windowkill(w);
        kq_scratchbuffer_purge();
        // Taken last: the probe window is gone and the scratch buffers are purged, so neither
        // weighs on the count.
        blocks = liveblocks();
    }
    // Screen position of row r of the selector dialog's list.
    int rowx() const
    {
        // The column lies 12 pixels inside the client area, counted from its left edge.
        return at + frame.border + 4 + 3 + 5;
    }
    // Rows are 12 pixels high and the final 5 lands inside one. The list box starts boxy pixels
    // down the client: 16 in the dialog with an input line, 4 in the plain list selector. Row 2
    // with the default is 16 + 3 + 24 + 5 = 48 pixels below the title.
    int rowy(int r, int boxy = 16) const
    {
        return at + frame.head + boxy + 3 + 12 * r + 5;
    }
    // Moves at n - 1, presses at n and releases at n + 1, so n starts at 1 and two clicks in one
    // script need numbers far enough apart not to interleave.
    void click(int n, int x, int y, int button = left)
    {
        host->pointer(n - 1, x, y);
        host->button(n, button, true);
        host->button(n + 1, button, false);
    }
    kq_tframeoffset frame{};
};

TEST_F(kq_winboxselect, entries_keep_their_number_through_the_case_blind_sort)
{
    kq_winbox_addselect(10, "beta", 0x1111);
    kq_winbox_addselect(11, "Alpha", 0x2222);
    kq_winbox_addselect(12, "alpha", 0x3333);
    int id = 7, colour = 7;
    char text[kq_winbox_textmax] = "x";
    kq_winbox_getselect(1, &id, text, &colour);
    EXPECT_EQ(id, 11);
    EXPECT_STREQ(text, "Alpha");
    EXPECT_EQ(colour, 0x2222);
    // Three entries have the numbers 0 to 2. A number outside that range overwrites the outputs
    // with 0 and an empty text instead of leaving the previous entry in them.
    kq_winbox_getselect(3, &id, text, &colour);
    EXPECT_EQ(id, 0);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(colour, 0);
    kq_winbox_getselect(-1, &id, text, &colour);
    EXPECT_EQ(id, 0);

    // Row 1 after sorting: equal texts end reversed, so "Alpha" (added as 1).
    click(1, rowx(), rowy(1));
    // Stale values, so that an output the dialog failed to write would show.
    id = -5;
    std::strcpy(text, "old");
    EXPECT_EQ(kq_winbox_select("Pick", &id, text, at, at, kq_winbox_selectsort), 1);
    EXPECT_EQ(id, 11);
    EXPECT_STREQ(text, "Alpha");
    EXPECT_EQ(kq_winbox_getnbselect(), 0);
}

TEST_F(kq_winboxselect, sorting_compares_greater_or_equal_without_case)
{
    // The answer is 1 when a is not less than b. Equal texts therefore give 1 as well, which is
    // why ties come out reversed in a sorted list. A prefix counts as smaller: "ab" against "abc"
    // gives 0.
    struct {
        const char *a, *b;
        int r;
    } cases[] = {{"a", "B", 0}, {"B", "a", 1}, {"abc", "ABC", 1}, {"", "", 1}, {"ab", "abc", 0}};
    for (const auto &c : cases)
        EXPECT_EQ(kq_winbox_sortfileselect(c.a, c.b), c.r) << c.a << " " << c.b;
}

TEST_F(kq_winboxselect, an_empty_list_or_no_toolkit_answers_at_once)
{
    // With no entries the answer is -1 before a frame is begun, and id keeps its 3.
    int id = 3;
    EXPECT_EQ(kq_winbox_select("Pick", &id, nullptr, at, at, 0), -1);
    EXPECT_EQ(kq_winbox_listselect(&id, nullptr, at, at, 0), -1);
    EXPECT_EQ(host->framesbegun, 0);
    EXPECT_EQ(id, 3);
}

TEST_F(kq_winboxselect, select_gives_the_typed_input_and_a_middle_click_fills_it)
{
    for (const char *t : {"first", "second", "third"})
        kq_winbox_addselect(0, t, 0);
    // A middle press on row 2 copies "third"; then "Select" answers with it.
    click(1, rowx(), rowy(2), middle);
    // A window built with the dialog's title and size, and a button at the same place, tells where
    // "Select" will lie on the screen. It is killed again before the dialog opens.
    kq_tbitmap *b = kq_winbox_windowcreatebitmap("Selector", 319, 205, nullptr, 0, 0, 0);
    kq_twbwindow *probe = kq_winbox_windowcreate("Selector", b, nullptr, kq_wbwindow_flagnone, at, at);
    ASSERT_NE(probe, nullptr);
    kq_winbox_windowcreatebuttonressource(probe, "Select", "Select", nullptr, 289, 193, 0, 0, 0);
    const int sx = kq_winbox_windowgetrealposxressource(probe, "Select") + 4;
    const int sy = kq_winbox_windowgetrealposyressource(probe, "Select") + 4;
    kq_winbox_windowkill(probe);
    // Number 5 leaves the middle click, which ends at 2, time to be handled first.
    click(5, sx, sy);
    int id = 9;
    char text[kq_winbox_textmax] = "";
    // Answering through the button returns the text but no entry, hence -1 and an id of 0,
    // although "third" came from row 2.
    EXPECT_EQ(kq_winbox_select("Pick", &id, text, at, at, 0), -1);
    EXPECT_EQ(id, 0);
    EXPECT_STREQ(text, "third");
    EXPECT_EQ(kq_winbox_getnbselect(), 0);
}

TEST_F(kq_winboxselect, the_list_selector_chooses_with_either_button)
{
    for (int button : {left, middle}) {
        for (const char *t : {"one", "two", "three"})
            kq_winbox_addselect(5, t, 0);
        // The list is refilled on each pass because the selector empties it on answering. Its box
        // starts at 4, as there is no input line above.
        click(1, rowx(), rowy(2, 4), button);
        int id = 0;
        char text[kq_winbox_textmax] = "stale";
        EXPECT_EQ(kq_winbox_listselect(&id, text, at, at, 0), 2) << button;
        EXPECT_EQ(id, 5);
        EXPECT_STREQ(text, "three");
        EXPECT_EQ(kq_winbox_getnbselect(), 0);
    }
}

TEST_F(kq_winboxselect, screen_modes_are_offered_sorted_and_answer_their_index)
{
    const int n = kq_screen_getnbmode();
    ASSERT_GT(n, 0);
    // Pick the entry that sorts first; it must come back as its mode index.
    std::vector<std::string> texts;
    // These texts have to be spelled as the dialog spells its rows, since the sort order, and with
    // it the expected index, depends on them.
    for (int i = 0; i < n; i++)
        texts.push_back(std::to_string(kq_screen_getmodesizex(i)) + " * " +
                        std::to_string(kq_screen_getmodesizey(i)) + " * " +
                        std::to_string(kq_screen_getmodebitpixel(i)) + " " + kq_screen_getmodedrivername(i));
    // Replacing on 1 means that a later equal text wins, which matches the reversed order of ties
    // in the sorted list. The click on row 0 must then answer this mode's own index, not its row.
    int best = 0;
    for (int i = 1; i < n; i++)
        if (kq_winbox_sortfileselect(texts[best].c_str(), texts[i].c_str()) == 1)
            best = i;
    click(1, rowx(), rowy(0));
    EXPECT_EQ(kq_winbox_screenselect(at, at), best);
    EXPECT_EQ(kq_winbox_getnbselect(), 0);
}

// Gathers the text of the visible items in index order, as the tree would show them. Hidden items
// are skipped, so a position in the result is a row and not an item number.
std::vector<std::string> rows(kq_twinboxtreeselect *t)
{
    std::vector<std::string> r;
    char row[kq_winbox_textmax];
    for (int i = 0; i < kq_winbox_getnbtreeselect(t); i++)
        if (kq_winbox_treeselectvisible(t, i)) {
            kq_winbox_treeselectrow(t, i, row);
            r.emplace_back(row);
        }
    return r;
}

TEST_F(kq_winboxselect, tree_items_levels_and_unknown_parents)
{
    kq_twinboxtreeselect *t = kq_winbox_createtreeselect();
    ASSERT_NE(t, nullptr);
    // A parent has to exist already, and -1 stands for the top level. The refused item takes no
    // number: the next one added still becomes 0.
    EXPECT_EQ(kq_winbox_addtreeselect(t, 100, "P", 5), -1);
    EXPECT_EQ(kq_winbox_addtreeselect(t, 100, "P", -1), 0);
    EXPECT_EQ(kq_winbox_addtreeselect(t, 101, "K1", 0), 1);
    EXPECT_EQ(kq_winbox_addtreeselect(t, 102, "K2", 0), 2);
    EXPECT_EQ(kq_winbox_addtreeselect(t, 103, "T", -1), 3);
    EXPECT_EQ(kq_winbox_addtreeselect(t, 104, "X", 9), -1);
    EXPECT_EQ(kq_winbox_getnbtreeselect(t), 4);
    EXPECT_EQ(kq_winbox_gettreeselectlevel(t, 2), 1);
    EXPECT_EQ(kq_winbox_gettreeselectindex(t, 3), 103);
    EXPECT_EQ(kq_winbox_gettreeselectindex(t, 4), 0);
    EXPECT_EQ(kq_winbox_gettreeselecttext(t, 4), nullptr);
    EXPECT_EQ(kq_winbox_gettreeselecttext(nullptr, 0), nullptr);
    EXPECT_EQ(kq_winbox_getnbtreeselect(nullptr), 0);
    EXPECT_EQ(rows(t), (std::vector<std::string>{"+ P", "  T"}));
    // A state other than 0 is stored as 1. Opening P changes its marker from "+" to "-" and brings
    // in its children, indented two spaces further than a top-level leaf such as "  T".
    kq_winbox_settreeselectstate(t, 0, 5);
    EXPECT_EQ(kq_winbox_gettreeselectstate(t, 0), 1);
    EXPECT_EQ(rows(t), (std::vector<std::string>{"- P", "    K1", "    K2", "  T"}));
    // A deeper last item has no marker; an orphan never shows.
    kq_winbox_addtreeselect(t, 0, "D", 3);
    // D hangs below T, so T has to be open before D can be the last visible row.
    kq_winbox_settreeselectstate(t, 3, 1);
    EXPECT_EQ(rows(t).back(), "    D");
    kq_twinboxtreeselect *o = kq_winbox_createtreeselect();
    kq_winbox_addtreeselect(o, 0, "A", -1);
    kq_winbox_addtreeselect(o, 0, "B", 0);
    // Levels are set directly here, because kq_winbox_addtreeselect refuses to build such a tree.
    o->item[0].level = 1; // a first item deeper than level 0 has no parent
    o->item[1].level = 0;
    EXPECT_EQ(rows(o), (std::vector<std::string>{"  B"}));
    kq_winbox_closetreeselect(o);
    kq_winbox_closetreeselect(t);
}

TEST_F(kq_winboxselect, the_tree_selector_opens_closes_and_answers)
{
    kq_twinboxtreeselect *t = kq_winbox_createtreeselect();
    kq_winbox_addtreeselect(t, 100, "P", -1);
    kq_winbox_addtreeselect(t, 101, "K1", 0);
    kq_winbox_addtreeselect(t, 102, "K2", 0);
    kq_winbox_addtreeselect(t, 103, "T", -1);
    kq_winbox_settreeselectcolor(t, 1, 0x07e0);
    // The centred list selector: where its rows lie.
    kq_tbitmap *b = kq_winbox_windowcreatebitmap("List selector", 177, 96, nullptr, 0, 0, 0);
    // Opened at -1, -1 to find the centred place. The calls below pass 5, 5 and 0, 0 and are still
    // hit by these clicks, so the position given to the tree selector does not move it.
    kq_twbwindow *probe = kq_winbox_windowcreate("List selector", b, nullptr, kq_wbwindow_flagnone, -1, -1);
    ASSERT_NE(probe, nullptr);
    const int x = probe->posx + probe->bordersize + 4 + 3 + 5;
    const int y0 = probe->posy + probe->headsize + 4 + 3 + 5;
    kq_winbox_windowkill(probe);
    // Left on P opens it; left on K2 (row 2) answers the leaf.
    click(1, x, y0);
    // Once P is open the rows are P, K1, K2 and T, which puts K2 at 2 * 12 = 24 pixels below the
    // first.
    click(6, x, y0 + 24);
    int index = 0;
    char text[kq_winbox_textmax] = "";
    EXPECT_EQ(kq_winbox_treeselect(t, "ignored", &index, text, 5, 5), 2);
    EXPECT_EQ(index, 102);
    EXPECT_STREQ(text, "K2");
    EXPECT_EQ(kq_winbox_gettreeselectstate(t, 0), 1);
    EXPECT_EQ(kq_winbox_getnbselect(), 0);
    // Left on P closes it again; a middle press on P answers it at once.
    click(1, x, y0);
    // The same row with the other button: left toggles an item that has children, while middle
    // chooses it. The open state from the first call is kept in the tree, so this left click
    // closes it.
    click(6, x, y0, middle);
    EXPECT_EQ(kq_winbox_treeselect(t, nullptr, &index, text, 0, 0), 0);
    EXPECT_EQ(index, 100);
    EXPECT_EQ(kq_winbox_gettreeselectstate(t, 0), 0);
    EXPECT_EQ(kq_winbox_treeselect(nullptr, nullptr, &index, text, 0, 0), -1);
    kq_winbox_closetreeselect(t);
}

TEST_F(kq_winboxselect, the_text_list_widget_cuts_rows_to_its_width)
{
    kq_tbitmap *b = kq_winbox_windowcreatebitmap("Lists", 100, 60, nullptr, kq_winbox_getcolor1(),
                                                 kq_winbox_getcolor2(), kq_winbox_getcolor3());
    kq_twbwindow *w = kq_winbox_windowcreate("Lists", b, nullptr, kq_wbwindow_flagnone, 30, 30);
    ASSERT_NE(w, nullptr);
    kq_winbox_windowcreatewhiteboxressource(w, "List", "", 2, 2, 50, 40, 0); // 100 x 80 pixels
    kq_tstringarray *table = kq_stringarray_new();
    kq_stringarray_insertstring(table, "abcdefghijklmnopqrstuvwxyz");
    kq_stringarray_insertstring(table, "ab");
    const int x0 = kq_winbox_windowgetrealposxressource(w, "List") + 8;
    const int y0 = kq_winbox_windowgetrealposyressource(w, "List") + 2;
    kq_screen_clear();
    kq_winbox_windowdisplaytextlist(w, "List", table, 2, 0);
    // The same text printed directly: 11 characters from column 2.
    std::vector<uint16_t> shown = screencopy();
    kq_screen_clear();
    // The starting column 2 drops "ab", and the box has room for 11 of the remaining 24
    // characters.
    kq_winbox_printfont("cdefghijklm", x0, y0, 1, 0);
    EXPECT_EQ(shown, screencopy());
    // Row 1 ("ab") is no longer than the column: empty.
    kq_screen_clear();
    std::vector<uint16_t> empty = screencopy();
    kq_winbox_windowdisplaytextlist(w, "List", table, 2, 1);
    EXPECT_EQ(empty, screencopy());

    ptr_tmouse[0].posx = x0 + 1;
    // Thirteen pixels down is the second row, as rows are 12 high.
    ptr_tmouse[0].posy = y0 + 13;
    ptr_tmouse[0].rightbutton = kq_button_statetriggered;
    EXPECT_EQ(kq_winbox_windowmanagetextlist(w, "List", table, 0, 0), 1);
    // Only a fresh press picks a row; a button that is merely held answers -1.
    ptr_tmouse[0].rightbutton = kq_button_statepressed;
    EXPECT_EQ(kq_winbox_windowmanagetextlist(w, "List", table, 0, 0), -1);

    // The tree widget rebuilds the table and toggles on a click.
    kq_twinboxtreeselect *t = kq_winbox_createtreeselect();
    kq_winbox_addtreeselect(t, 0, "P", -1);
    kq_winbox_addtreeselect(t, 0, "K", 0);
    ptr_tmouse[0].rightbutton = 0;
    ptr_tmouse[0].middlebutton = 0;
    ptr_tmouse[0].posy = y0 + 1;
    ptr_tmouse[0].leftbutton = kq_button_statetriggered;
    // P has a child, so the click opens it and gives no choice, hence -1. The same kind of click
    // on the leaf K further down answers its row.
    EXPECT_EQ(kq_winbox_windowmanagetree(w, "List", t, table, 0, 0), -1);
    EXPECT_EQ(kq_winbox_gettreeselectstate(t, 0), 1);
    kq_winbox_windowdisplaytree(w, "List", t, table, 0, 0);
    ASSERT_EQ(kq_stringarray_getnbstring(table), 2);
    EXPECT_STREQ(kq_stringarray_getstring(table, 1), "    K");
    ptr_tmouse[0].posy = y0 + 13;
    EXPECT_EQ(kq_winbox_windowmanagetree(w, "List", t, table, 0, 0), 1);
    // The mouse record is global, so a button left down would reach whatever runs next.
    ptr_tmouse[0].leftbutton = 0;
    kq_winbox_closetreeselect(t);
    kq_stringarray_free(table);
    kq_winbox_windowkill(w);
}

// Last: the selector remembers its first row for the rest of the run.
TEST_F(kq_winboxselect, the_wheel_moves_four_rows_a_step_and_the_list_follows)
{
    for (int i = 0; i < 30; i++)
        kq_winbox_addselect(i, ("entry " + std::to_string(i)).c_str(), 0);
    // A pointer that keeps moving keeps the present from idling over frames.
    for (int n = 0; n < 59; n++)
        host->pointer(n, 600 + n % 2, 400);
    // Two steps of four rows bring entry 8 to the top, so the click on row 0 answers 8. That click
    // comes at 60, well after the wheel, to give the list time to follow.
    host->wheel(1, -2);
    click(60, rowx(), rowy(0));
    int id = -1;
    EXPECT_EQ(kq_winbox_select("Pick", &id, nullptr, at, at, 0), 8);
    EXPECT_EQ(id, 8);
}

} // namespace
