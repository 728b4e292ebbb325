#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kq_bitmap.h"
#include "kq_mouse.h"
#include "kq_scratchbuffer.h"
#include "kq_screen.h"
#include "kq_testfixtures.h"
#include "kq_testwinbox.h"
#include "kq_winbox.h"
#include "kq_winboxmenu.h"
#include "kq_winboxwindow.h"

namespace {

// The menu skins are unpacked at their first blit and kept by the toolkit:
// unpacked before the heap is counted.
void unpackmenuskins(int *blocks)
{
    kq_bitmap_decrunch(ptr_twinbox.mainmenu);
    kq_bitmap_decrunch(ptr_twinbox.submenuselect);
    kq_scratchbuffer_purge();
    *blocks = liveblocks();
}

class kq_winboxmenutest : public kq_winboxtest {
protected:
    void SetUp() override
    {
        kq_winboxtest::SetUp();
        // The low heap keeps the chunks that a set of a few kilobytes
        // first needs: made once before the count.
        kq_twinboxmenu *set = kq_winbox_createmenu();
        for (int i = 0; i < 64; i++)
            kq_winbox_addmenu(set, std::to_string(i).c_str(), std::to_string(i).c_str());
        kq_winbox_freemenu(set);
        unpackmenuskins(&blocks);
    }
};

int fw()
{
    return kq_winbox_getfontsizex(2);
}

int fh()
{
    return kq_winbox_getfontsizey(2);
}

// The pointer pinned at (x, y) for frames [from, to).
void hold(kq_testhost &host, int from, int to, int x, int y)
{
    for (int n = from; n < to; n++)
        host.pointer(n, x, y);
}

void click(kq_testhost &host, int n, int x, int y, int button = 1)
{
    host.pointer(n, x, y);
    host.button(n, button, true);
    host.button(n + 1, button, false);
}

// The mouse as the pump would leave it after a left press in this frame.
void press(int x, int y)
{
    ptr_tmouse[0].posx = x;
    ptr_tmouse[0].posy = y;
    ptr_tmouse[0].leftbutton = kq_button_statetriggered;
}

kq_twinboxmenu *named(int count)
{
    kq_twinboxmenu *set = kq_winbox_createmenu();
    for (int i = 0; i < count; i++)
        kq_winbox_addmenu(set, ("M" + std::to_string(i)).c_str(), "Item");
    return set;
}

} // namespace

TEST_F(kq_winboxmenutest, items_names_and_codes)
{
    kq_twinboxmenu *set = kq_winbox_createmenu();
    ASSERT_NE(set, nullptr);
    kq_winbox_addmenu(set, "File", "Load");
    kq_winbox_addmenu(set, "file", "LOAD");
    kq_winbox_addmenu(set, "File", "----------------");
    kq_winbox_addmenu(set, "FILE", "----------------");
    kq_winbox_addmenu(set, "File", "Save");
    kq_winbox_addmenu(set, "Edit", "Copy");
    kq_winbox_addmenu(set, "Edit", "abcdefghijklmnopqrst");
    kq_winbox_addmenu(set, "Sixteen_letters!", "A");
    kq_winbox_addmenu(set, "Sixteen_letters!", "B");
    ASSERT_EQ(set->nbmenu, 4);
    EXPECT_EQ(set->menu[0].nbitem, 4);
    EXPECT_STREQ(set->menu[0].item[2], "----------------");
    EXPECT_STREQ(set->menu[1].item[1], "abcdefghijklmnop");
    EXPECT_STREQ(set->menu[2].name, "Sixteen_letter");
    EXPECT_STREQ(set->menu[3].name, "Sixteen_letter");
    struct {
        const char *name, *item;
        int code;
    } const cases[] = {
        {"File", "Load", 1},
        {"FILE", "load", 1},
        {"File", "----------------", 2},
        {"File", "Save", 4},
        {"File", "", 0},
        {"Edit", "", 256},
        {"Edit", "Copy", 257},
        {"Edit", "abcdefghijklmnopXYZW", 258},
        {"Edit", "abcdefghijklmno", -1},
        {"Sixteen_letters!", "A", -1},
        {"Sixteen_letter", "B", 3 * 256 + 1},
        {"Nothing", "", -1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(kq_winbox_getmenu(set, c.name, c.item), c.code) << c.name << " / " << c.item;
    kq_winbox_freemenu(set);

    // A menu's own code needs items: a second menu without any has none.
    set = kq_winbox_createmenu();
    kq_winbox_addmenu(set, "File", "Load");
    EXPECT_EQ(kq_winbox_getmenu(set, "Edit", ""), -1);
    kq_winbox_freemenu(set);
}

TEST_F(kq_winboxmenutest, null_sets_give_neutral_values)
{
    const std::vector<uint16_t> before = screencopy();
    kq_winbox_freemenu(nullptr);
    kq_winbox_addmenu(nullptr, "File", "Load");
    EXPECT_EQ(kq_winbox_getmenu(nullptr, "File", "Load"), -1);
    kq_winbox_drawmenu(nullptr);
    press(30, 5);
    EXPECT_EQ(kq_winbox_menudynamic(nullptr), -1);
    EXPECT_EQ(kq_winbox_menu(nullptr), -1);
    EXPECT_EQ(kq_winbox_rollmenu(nullptr, 0, 10, 10), 0);
    EXPECT_EQ(kq_winbox_rollchildmenu(nullptr, 0, nullptr, 0), 0);
    EXPECT_EQ(kq_winbox_rollsubmenu(nullptr, 10, 10), 0);
    kq_winbox_drawsubmenu(nullptr, 10, 10);
    kq_twinboxmenu *set = named(2);
    // A parent code naming no menu, a child code past the child set.
    EXPECT_EQ(kq_winbox_rollchildmenu(set, 5 * 256, set, 0), 0);
    EXPECT_EQ(kq_winbox_rollchildmenu(set, -256, set, 0), 0);
    EXPECT_EQ(kq_winbox_rollmenu(set, 2 * 256, 10, 10), 0);
    kq_winbox_freemenu(set);
    EXPECT_EQ(host->framesbegun, 0);
    EXPECT_TRUE(screencopy() == before);
}

TEST_F(kq_winboxmenutest, a_popup_at_the_right_edge_moves_left_to_touch_it)
{
    kq_twinboxmenu *set = kq_winbox_createmenu();
    for (int i = 0; i < 10; i++)
        kq_winbox_addmenu(set, "Submenu", ("Item " + std::to_string(i)).c_str());
    fillscreen(3);
    const std::vector<uint16_t> before = screencopy();
    const int sw = kq_screen_getsizex(), y = 100;
    const int width = 14 * fw() + 26, x = sw - width;
    hold(*host, 0, 2, 5, 5);
    click(*host, 2, 5, 5);
    EXPECT_EQ(kq_winbox_rollmenu(set, 0, sw - 20, y), 0);
    ASSERT_GE(presents->frames.size(), 1u);
    const std::vector<uint16_t> &shown = presents->frames.front().pixels;
    const int row = y + 20; // inside panel and shadow
    EXPECT_NE(shown[row * sw + sw - 1], before[row * sw + sw - 1]) << "the shadow reaches the edge";
    EXPECT_NE(shown[row * sw + x], before[row * sw + x]) << "the panel starts at the moved x";
    EXPECT_EQ(shown[row * sw + x - 1], before[row * sw + x - 1]);
    EXPECT_EQ(shown[(y - 1) * sw + x + 10], before[(y - 1) * sw + x + 10]) << "no vertical move";
    EXPECT_TRUE(screencopy() == before) << "the screen comes back";
    kq_winbox_freemenu(set);
}

TEST_F(kq_winboxmenutest, a_row_click_gives_its_number_separators_included)
{
    kq_twinboxmenu *set = kq_winbox_createmenu();
    kq_winbox_addmenu(set, "Submenu", "One");
    kq_winbox_addmenu(set, "Submenu", "----------------");
    kq_winbox_addmenu(set, "Submenu", "Three >");
    const int x = 100, y = 80, h = fh();
    struct {
        int px, py, want;
    } const cases[] = {
        {x + 10, y + 10, 1},
        {x + 10 + 14 * fw(), y + 10 + h + h / 2, 2},
        {x + 40, y + 10 + 3 * h - 1, 3},
        {x + 40, y + 10 + 3 * h, 0},
        {x + 9, y + 12, 0},
        {x + 11 + 14 * fw(), y + 12, 0},
        {x + 40, y + 9, 0},
        {400, 400, 0},
    };
    for (const auto &c : cases) {
        fillscreen(1);
        const uint32_t crc = screencrc();
        // Frames count from the next pump: each case scripts its own.
        hold(*host, 0, 1, c.px, c.py);
        click(*host, 1, c.px, c.py);
        EXPECT_EQ(kq_winbox_rollmenu(set, 0, x, y), c.want) << c.px << "," << c.py;
        EXPECT_EQ(screencrc(), crc);
    }
    kq_winbox_freemenu(set);
}

TEST_F(kq_winboxmenutest, a_right_drag_moves_the_popup_and_the_screen_comes_back)
{
    kq_twinboxmenu *set = kq_winbox_createmenu();
    kq_winbox_addmenu(set, "Submenu", "One");
    kq_winbox_addmenu(set, "Submenu", "Two");
    fillscreen(7);
    const uint32_t crc = screencrc();
    const int x = 200, y = 100;
    hold(*host, 0, 1, 300, 300);
    host->button(1, 3, true);
    for (int n = 1; n <= 5; n++)
        host->pointer(n, 300, 300 + 7 * n);
    host->button(6, 3, false);
    hold(*host, 6, 8, 300, 335);
    // The menu now lies 35 pixels lower: its first row is under this click.
    click(*host, 8, x + 20, y + 35 + 10 + 1);
    EXPECT_EQ(kq_winbox_rollmenu(set, 0, x, y), 1);
    EXPECT_EQ(screencrc(), crc);
    kq_winbox_freemenu(set);
}

TEST_F(kq_winboxmenutest, bar_pages_advance_wrap_and_stay_for_the_system_box)
{
    // Three menus fit one page: a click below the bar gives -1 on page 0.
    kq_twinboxmenu *set = named(3);
    ptr_twinbox.menupage = 0;
    press(100, 200);
    EXPECT_EQ(kq_winbox_menudynamic(set), -1);
    EXPECT_EQ(ptr_twinbox.menupage, 0);
    kq_winbox_freemenu(set);

    const int perpage = std::max(1, (kq_screen_getsizex() - 18) / (7 * fw()));
    set = named(2 * perpage + 1);
    std::vector<int> pages;
    for (int i = 0; i < 4; i++) {
        press(100, 200);
        EXPECT_EQ(kq_winbox_menudynamic(set), -1);
        EXPECT_EQ(ptr_twinbox.menutitlesperpage, perpage);
        pages.push_back(ptr_twinbox.menupage);
    }
    EXPECT_EQ(pages, (std::vector<int>{1, 2, 0, 1}));
    // Without a press nothing moves.
    ptr_tmouse[0].leftbutton = kq_button_statepressed;
    EXPECT_EQ(kq_winbox_menudynamic(set), -1);
    EXPECT_EQ(ptr_twinbox.menupage, 1);
    // The system box opens the system window (centred, here answered with
    // its "Ok") and keeps the page.
    EXPECT_EQ(host->framesbegun, 0);
    kq_tbitmap *b = kq_winbox_windowcreatebitmap("Probe", 256, 231, nullptr, 0, 0, 0);
    kq_twbwindow *probe = kq_winbox_windowcreate("Probe", b, nullptr, kq_wbwindow_flagnone, -1, -1);
    ASSERT_NE(probe, nullptr);
    click(*host, 1, probe->posx + probe->bordersize + 2 * 2 + 4, probe->posy + probe->headsize + 2 * 219 + 4);
    kq_winbox_windowkill(probe);
    kq_scratchbuffer_purge();
    press(10, 5);
    EXPECT_EQ(kq_winbox_menudynamic(set), -1);
    EXPECT_EQ(ptr_twinbox.menupage, 1);
    EXPECT_EQ(host->framesbegun, 3) << "the system window read its Ok";
    const int begun = host->framesbegun;
    // A page past the last menu goes back to 0 before the test.
    ptr_twinbox.menupage = 9;
    ptr_tmouse[0].leftbutton = 0;
    EXPECT_EQ(kq_winbox_menudynamic(set), -1);
    EXPECT_EQ(ptr_twinbox.menupage, 0);
    // Drawing steps a page past the end back by one.
    ptr_twinbox.menupage = 4;
    kq_winbox_drawmenu(set);
    EXPECT_EQ(ptr_twinbox.menupage, 3);
    EXPECT_EQ(ptr_twinbox.menutitlesperpage, std::max(1, (kq_screen_getsizex() - 16) / (7 * fw())));
    kq_winbox_freemenu(set);
    EXPECT_EQ(host->framesbegun, begun);
}

TEST_F(kq_winboxmenutest, a_title_click_opens_its_menu_and_gives_the_code)
{
    kq_twinboxmenu *set = kq_winbox_createmenu();
    kq_winbox_addmenu(set, "File", "Load");
    kq_winbox_addmenu(set, "Edit", "Copy");
    kq_winbox_addmenu(set, "Edit", "Paste");
    ptr_twinbox.menupage = 0;
    kq_winbox_drawmenu(set);
    const int step = 7 * fw() + 3, tx = 17 + step + 5;
    press(tx, 5);
    // The menu opens under the bar at (17 + step, 18): its second row.
    hold(*host, 0, 2, tx, 5);
    click(*host, 2, 17 + step + 20, 18 + 10 + fh() + 1);
    EXPECT_EQ(kq_winbox_menudynamic(set), 256 + 2);
    // One page: the page stays 0.
    EXPECT_EQ(ptr_twinbox.menupage, 0);
    kq_winbox_freemenu(set);
}

TEST_F(kq_winboxmenutest, a_child_menu_opens_beside_its_parent)
{
    kq_twinboxmenu *parent = kq_winbox_createmenu();
    kq_winbox_addmenu(parent, "File", "Open");
    kq_winbox_addmenu(parent, "Edit", "Recent >");
    kq_twinboxmenu *child = kq_winbox_createmenu();
    kq_winbox_addmenu(child, "Submenu", "First");
    kq_winbox_addmenu(child, "Submenu", "Second");
    fillscreen(12);
    const uint32_t crc = screencrc();
    const int step = 7 * fw() + 3, my = 60;
    ptr_tmouse[0].posy = my;
    // Parent "Edit" (code 256) under the bar at 17 + step; the child at
    // 17 + 3 step, 12 pixels above the pointer.
    hold(*host, 0, 1, 17 + 3 * step + 20, my);
    click(*host, 1, 17 + 3 * step + 20, my - 12 + 10 + fh() + 1);
    EXPECT_EQ(kq_winbox_rollchildmenu(parent, kq_winbox_getmenu(parent, "Edit", ""), child, 0), 2);
    ASSERT_FALSE(presents->frames.empty());
    // The parent's panel was on screen as a still picture.
    const std::vector<uint16_t> &f = presents->frames.front().pixels;
    const std::vector<uint16_t> now = screencopy();
    EXPECT_NE(f[30 * kq_testwinbox_width + 17 + step + 3], now[30 * kq_testwinbox_width + 17 + step + 3]);
    EXPECT_EQ(screencrc(), crc);
    kq_winbox_freemenu(child);
    kq_winbox_freemenu(parent);
}
