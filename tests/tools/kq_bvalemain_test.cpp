// The paint tool's window on the toolkit's bench, driven by pushed host
// events: the quit question, the dispatch of buttons and menu items by
// title and text, the field reactions, a nested run refused, and what is
// left once the run ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "kq_bitmap.h"
#include "kq_bvale.h"
#include "kq_material3d.h"
#include "kq_particle.h"
#include "kq_texteditor.h"
#include "kq_texteditorview.h"
#include "kq_driver.h"
#include "kq_scratchbuffer.h"
#include "kq_screen.h"
#include "kq_testbvale.h"
#include "kq_testdialog.h"
#include "kq_testfixtures.h"
#include "kq_testwinbox.h"
#include "kq_winbox.h"
#include "kq_winboxmenu.h"
#include "kq_winboxwindow.h"

namespace {

constexpr int left = 1, right = 3;

// What a plug-in does once the run is up (during, once) and what the test
// reads of the run at each pump while it lasts (watch).
std::function<void()> during, watch;
// The poll hook that SetUp found in place. duringpoll passes each call on to it, so it must be set
// before the first poll.
int (*hostpoll)(void *, kq_tdriverevent *) = nullptr;

// Stands in for the driver's pollevent, which puts test code inside a blocking run. Both callbacks
// wait for the tool's window, so they see a record that is in use, and the event itself still
// comes from hostpoll.
int duringpoll(void *user, kq_tdriverevent *event)
{
    if (during && ptr_tbvale.window != nullptr) {
        // Taken out and cleared before the call, because the callback may itself poll, as a nested
        // run could. With during still set, such a poll would start it again.
        auto once = during;
        during = nullptr;
        once();
    }
    // Comes after during in the same poll, so watch already sees what during changed.
    if (watch && ptr_tbvale.window != nullptr)
        watch();
    return hostpoll(user, event);
}

// The menus and rows the tests use, as the tool lists them.
enum { menufile, menudraw, menubrush };
enum { fileundo = 15, filesetsize = 1, filenewpicture = 0 };
enum { brushsetsize = 9 };

// The fixture for runs of the tool. Since kq_bvale_main returns only when the run ends, a test
// first queues its whole input by step number, the quit included, and then makes the call. The
// helpers take the step to start at and most return a later one with room for the next action, so
// calls can be chained.
class kq_bvalemain : public kq_winboxtest {
protected:
    kq_bvalemain() : kq_winboxtest(600) {}
    void SetUp() override
    {
        kq_winboxtest::SetUp();
        // The table is copied and only pollevent is swapped, so the other hooks stay as they were.
        // The hook saved here must not be duringpoll itself, or it would call itself without end.
        kq_tdriverhooks h = *kq_driver_gethooks();
        hostpoll = h.pollevent;
        h.pollevent = duringpoll;
        kq_driver_sethooks(&h);
        during = watch = nullptr;
        dialog = kq_ttestdialoghostdriver{{host.get()}};
        // Skins are unpacked ahead of the block count below, so memory this takes belongs to the
        // baseline and is not charged to the test.
        for (const kq_twinboxskin &skin : kq_winbox_skin)
            if (ptr_twinbox.*skin.slot != nullptr)
                kq_bitmap_decrunch(ptr_twinbox.*skin.slot);
        // The heap's pools keep a page of each size class once used.
        kq_twinboxmenu *warm = kq_winbox_createmenu();
        // Spreads 80 entries over seven titles: entry 9 goes under "2", and titles "0" to "2" get
        // 12 entries while the others get 11.
        for (int i = 0; i < 80; i++)
            kq_winbox_addmenu(warm, std::to_string(i % 7).c_str(), std::to_string(i).c_str());
        kq_winbox_freemenu(warm);
        kq_bitmap_free(kq_winbox_createicon(0));
        kq_testbvale_warmpools();
        // The purge and then the count close the set-up. Anything allocated by the warm-up after
        // the count would look like a block the test left behind.
        kq_scratchbuffer_purge();
        blocks = liveblocks();
    }
    void TearDown() override
    {
        // The callbacks hold references to locals of the test body, which are gone by now, so they
        // are dropped before anything can poll again.
        during = watch = nullptr;
        kq_scratchbuffer_purge();
        kq_winboxtest::TearDown();
    }
    // Uses three steps: the pointer arrives at n - 1, the button goes down at n and up at n + 1.
    // The pointer is thus in place before the press.
    void click(int n, kq_ttestbvalepoint p, int button = left)
    {
        host->pointer(n - 1, p.x, p.y);
        host->button(n, button, true);
        host->button(n + 1, button, false);
    }
    // A click at n ends at n + 1 and the next one, at n + 4, moves the pointer at n + 3, which
    // leaves step n + 2 free between them.
    int icon(int n, int ux, int uy)
    {
        click(n, kq_testbvale_icon(ux, uy));
        return n + 4;
    }
    // Positions are in units of two pixels from the place's origin, plus 4 pixels to land inside
    // the control: ux 40 gives ox + 84.
    int press(int n, const kq_ttestbvaleplace &p, int ux, int uy)
    {
        click(n, {p.ox + 2 * ux + 4, p.oy + 2 * uy + 4});
        return n + 4;
    }
    int closebox(int n)
    {
        click(n, kq_testbvale_closebox());
        return n + 4;
    }
    // The row is clicked two steps after the title, so the pointer moves to the row in the same
    // step, n + 1, that releases the title.
    int menu(int n, int m, int row)
    {
        click(n, kq_testbvale_title(m));
        click(n + 2, kq_testbvale_row(m, row));
        return n + 6;
    }
    int request(int n, bool ok)
    {
        click(n, kq_testbvale_request(ok));
        return n + 4;
    }
    // Asks to quit and confirms it: quit(2) clicks the icon at step 2, answers OK at step 6 and
    // returns 10.
    int quit(int n) { return request(icon(n, 2, 10), true); }
    int field(int n, int ux, int uy)
    {
        click(n, kq_testbvale_control(ux, uy));
        return n + 3;
    }
    kq_ttestdialoghostdriver dialog;
    // Counts whole console lines equal to the text; a line that merely contains it does not count.
    int count(const std::string &line) const
    {
        return static_cast<int>(std::count(capture.console.begin(), capture.console.end(), line));
    }
};

TEST_F(kq_bvalemain, a_closed_window_asks_cancel_goes_on_and_quit_ok_returns_a_new_bvale_of_the_screens_size)
{
    // The question is expected twice: the close box asks at step 2 and is cancelled at step 6,
    // then the icon asks at step 12 and is confirmed at step 16.
    int n = request(closebox(2), false);
    quit(n + 2);
    kq_tbitmap *b = kq_bvale_main(nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(kq_bitmap_getname(b), "Bvale");
    EXPECT_EQ(kq_bitmap_getbitpixel(b), 24);
    EXPECT_EQ(kq_bitmap_getsizex(b), kq_screen_getsizex());
    EXPECT_EQ(kq_bitmap_getsizey(b), kq_screen_getsizey());
    EXPECT_EQ(count("Do you want to quit Brushvale?"), 2);
    EXPECT_EQ(count("Cancel."), 1);
    // The caller owns it: outside a run the operations leave it alone.
    EXPECT_EQ(ptr_tbvale.picture, nullptr);
    EXPECT_EQ(ptr_tbvale.window, nullptr);
    EXPECT_EQ(kq_bvale_getbitmap(), nullptr);
    kq_bvale_recordundo();
    EXPECT_EQ(ptr_tbvale.undopicture, nullptr);
    kq_bitmap_free(b);
}

TEST_F(kq_bvalemain, the_start_sets_the_record_and_the_given_picture_comes_back)
{
    kq_tbitmap *given = kq_bitmap_create("mine", 40, 30, 32);
    // The start values of -1 match none of the expected ones, so the checks fail if the callback
    // never ran.
    int drawmode = -1, flags = -1, precision = -1;
    kq_tbitmap *seen = nullptr;
    // The record is read while the run lasts, because its picture and window are null again
    // afterwards.
    during = [&] {
        drawmode = ptr_tbvale.drawmode;
        flags = ptr_tbvale.flags;
        precision = ptr_tbvale.precision;
        seen = ptr_tbvale.picture;
    };
    quit(2);
    kq_tbitmap *b = kq_bvale_main(given);
    EXPECT_EQ(b, given);
    EXPECT_EQ(seen, given);
    EXPECT_EQ(drawmode, 10);
    EXPECT_EQ(flags, 0x78);
    EXPECT_EQ(precision, 255);
    kq_bitmap_free(b);
}

TEST_F(kq_bvalemain, a_nested_run_is_refused_with_the_warning_and_gets_its_argument_back)
{
    kq_tbitmap *other = kq_bitmap_create("other", 4, 4, 24);
    kq_tbitmap *back = nullptr;
    kq_tbitmap *running = nullptr;
    // The second call is made from inside a poll of the first run. The running picture is noted
    // before it, so the comparison at the end shows whether the refused call replaced it.
    during = [&] {
        running = ptr_tbvale.picture;
        back = kq_bvale_main(other);
    };
    quit(2);
    kq_tbitmap *b = kq_bvale_main(nullptr);
    EXPECT_EQ(back, other);
    EXPECT_EQ(b, running) << "the running tool's record was kept";
    EXPECT_EQ(count("kq_bvale_main() warning: already running."), 1);
    kq_bitmap_free(b);
    kq_bitmap_free(other);
}

TEST_F(kq_bvalemain, draw_box_two_clicks_and_a_right_click_leave_the_box_in_the_returned_picture)
{
    during = [] { kq_bvale_setbrushcolor(255, 255, 0, 0); };
    int n = icon(2, 2, 101);
    click(n + 4, {100, 100});
    click(n + 8, {200, 150});
    click(n + 12, {300, 300}, right);
    quit(n + 18);
    kq_tbitmap *b = kq_bvale_main(nullptr);
    ASSERT_NE(b, nullptr);
    int a = 0, r = 0, g = 0, bl = 0;
    // The box has corners (100, 100) and (200, 150), so (150, 125) is its centre and (50, 50) lies
    // clear of it. Alpha is read but not compared.
    kq_bitmap_getpixel(b, 150, 125, &a, &r, &g, &bl);
    EXPECT_EQ(std::vector<int>({r, g, bl}), std::vector<int>({255, 0, 0})) << "inside the box";
    kq_bitmap_getpixel(b, 50, 50, &a, &r, &g, &bl);
    EXPECT_EQ(std::vector<int>({r, g, bl}), std::vector<int>({0, 0, 0})) << "outside it";
    kq_bitmap_free(b);
}

TEST_F(kq_bvalemain, new_picture_answered_ok_then_undo_brings_the_old_picture_back)
{
    kq_tbitmap *given = kq_testbvale_pattern("mine", 40, 30, 24);
    // The hash is taken before the run, and the returned picture is recognised by name, width and
    // content instead of by its pointer.
    const uint32_t hash = kq_testbvale_hash(given);
    int n = request(icon(2, 15, 10), true);
    // The size dialogs of the new picture answered as they stand.
    n = dialog.value(n + 2, true);
    n = dialog.value(n + 2, true);
    n = dialog.value(n + 2, true);
    bool renewed = false;
    // Latched with "or", since the new picture exists only until Undo. The given picture is 40
    // wide, so the screen's width tells the two apart.
    watch = [&] { renewed = renewed || kq_bitmap_getsizex(ptr_tbvale.picture) == kq_screen_getsizex(); };
    n = icon(n + 4, 2, 49);
    quit(n + 4);
    kq_tbitmap *b = kq_bvale_main(given);
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(kq_bitmap_getname(b), "mine");
    EXPECT_EQ(kq_bitmap_getsizex(b), 40);
    EXPECT_EQ(kq_testbvale_hash(b), hash);
    EXPECT_EQ(count("Delete current picture?"), 1);
    EXPECT_TRUE(renewed) << "the new picture was there before Undo";
    kq_bitmap_free(b);
}

TEST_F(kq_bvalemain, new_picture_answered_cancel_changes_nothing)
{
    kq_tbitmap *given = kq_testbvale_pattern("mine", 40, 30, 24);
    bool undone = false;
    // Looks at every poll of the run, because the undo picture could not be seen once the run has
    // ended.
    watch = [&] { undone = undone || ptr_tbvale.undopicture != nullptr; };
    int n = request(icon(2, 15, 10), false);
    quit(n + 4);
    kq_tbitmap *b = kq_bvale_main(given);
    EXPECT_EQ(b, given);
    EXPECT_FALSE(undone) << "no undo step";
    kq_bitmap_free(b);
}

TEST_F(kq_bvalemain, a_depth_of_13_typed_into_bit_per_pixel_snaps_back_with_an_undo_step)
{
    int bits = 0;
    bool undone = false;
    // bits is overwritten at each poll and so ends as the last value of the run, while undone
    // keeps a step seen at any time.
    watch = [&] {
        bits = ptr_tbvale.bitpixel;
        undone = undone || ptr_tbvale.undopicture != nullptr;
    };
    int n = dialog.clicker.type(field(2, 176, 22) + 2, 4, "13");
    quit(n + 4);
    kq_tbitmap *b = kq_bvale_main(nullptr);
    EXPECT_EQ(bits, 24);
    EXPECT_TRUE(undone);
    EXPECT_EQ(kq_bitmap_getbitpixel(b), 24);
    kq_bitmap_free(b);
}

TEST_F(kq_bvalemain, brush_set_size_resizes_the_brush_not_the_picture_of_file_set_size)
{
    // The brush is handed to the tool and the test does not free it.
    during = [] { kq_bvale_setbrush(kq_testbvale_pattern("Brush", 4, 4, 32)); };
    int brushx = 0, brushy = 0;
    // Keeps the last size seen. A poll without a brush leaves the numbers alone, so they survive
    // until the checks after the run.
    watch = [&] {
        if (ptr_tbvale.brush != nullptr) {
            brushx = kq_bitmap_getsizex(ptr_tbvale.brush);
            brushy = kq_bitmap_getsizey(ptr_tbvale.brush);
        }
    };
    int n = menu(2, menubrush, brushsetsize);
    n = dialog.answer(n + 2, 136, "8");
    n = dialog.answer(n + 2, 136, "6");
    n = dialog.value(n + 2, true);
    quit(n + 4);
    kq_tbitmap *b = kq_bvale_main(nullptr);
    EXPECT_EQ(brushx, 8);
    EXPECT_EQ(brushy, 6);
    EXPECT_EQ(kq_bitmap_getsizex(b), kq_screen_getsizex()) << "the picture keeps its size";
    kq_bitmap_free(b);
}

// The media viewer: a picture typed into "File" shown stretched to the
// screen until a click; a file no reader takes shows nothing and the
// dialog stays for "Cancel".
TEST_F(kq_bvalemain, the_media_viewer_shows_a_picture_stretched_until_a_click_and_stays_for_an_unreadable_file)
{
    // The box fills the whole 8 by 6 picture, so every pixel is red and any corner of the
    // stretched result can be tested.
    kq_tbitmap *red = kq_bitmap_create("red", 8, 6, 24);
    kq_bitmap_drawbox(red, 0, 0, 8, 6, 255, 255, 0, 0, 0, 255, 255, 255, 255);
    ASSERT_EQ(kq_bitmap_saveall(red, "red.bvf"), 0);
    kq_bitmap_free(red);
    {
        FILE *f = std::fopen("bad.bvf", "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("not a picture", f);
        std::fclose(f);
    }
    const kq_ttestbvaleplace d = kq_testbvale_place(204, 71, false);
    int n = press(2, d, 40, 40);
    n = dialog.clicker.type(n + 2, 0, "bad.bvf");
    n = press(n + 2, d, 2, 59);
    // The second name goes into the same dialog. This works only if the unreadable file left it
    // open.
    n = press(n + 4, d, 40, 40);
    n = dialog.clicker.type(n + 2, 8, "red.bvf");
    n = press(n + 2, d, 2, 59);
    // The picture waits for a press, anywhere.
    click(n + 6, {320, 240});
    press(n + 12, d, 174, 59);
    // Cleared just before the viewer starts, so a match below can come only from a frame it
    // presented.
    presents->frames.clear();
    kq_bvale_viewpict();
    // One matching frame is enough. The first and last pixels are opposite corners of the frame,
    // both pure red in 16-bit 5-6-5 form, which an unstretched 8 by 6 picture could not cover.
    bool stretched = false;
    for (const kq_ttestframe &f : presents->frames)
        stretched = stretched || (f.pixels.size() == static_cast<size_t>(f.width) * f.height &&
                                  f.pixels[0] == 0xf800 && f.pixels[f.pixels.size() - 1] == 0xf800);
    EXPECT_TRUE(stretched) << "the picture covered the screen";
    std::remove("red.bvf");
    std::remove("bad.bvf");
}

// The editors below the tools reach the tool through what it lends: a
// copy of their picture edited, the result taken.
class kq_bvalelent : public kq_bvalemain {
protected:
    void SetUp() override
    {
        // The base set-up takes its count before the tool is lent, so the count is taken again
        // afterwards to include whatever lending allocates.
        kq_bvalemain::SetUp();
        kq_bvale_lend();
        kq_scratchbuffer_purge();
        blocks = liveblocks();
    }
    void TearDown() override
    {
        // Withdraws the lent functions before the base tear-down, so later tests in this binary do
        // not start with them installed.
        kq_winbox_setpictureload(nullptr);
        kq_winbox_setpictureedit(nullptr);
        kq_particle_editorsetlend(nullptr);
        kq_bvalemain::TearDown();
    }
    // A run that paints a red box at the top left and quits.
    int paintandquit(int n)
    {
        // Runs after this function has returned, so it captures nothing. It paints straight into
        // the picture without clicks, and its 4 by 4 box covers the pixel (1, 1) that the tests
        // read.
        during = [] {
            kq_bitmap_drawbox(ptr_tbvale.picture, 0, 0, 4, 4, 255, 255, 0, 0, 0, 255, 255, 255, 255);
        };
        return quit(n);
    }
    static std::vector<int> pixel(kq_tbitmap *b, int x, int y)
    {
        int a = 0, r = 0, g = 0, bl = 0;
        kq_bitmap_getpixel(b, x, y, &a, &r, &g, &bl);
        return {r, g, bl};
    }
};

TEST_F(kq_bvalelent, the_text_editors_bitmap_edit_item_inserts_the_edited_copy_under_its_name)
{
    // The editor's own warm-up allocates too, so the baseline is taken once more after it.
    kq_testbvale_warmtexteditor();
    blocks = liveblocks();
    kq_twbtexteditor *doc = kq_winbox_texteditornew();
    kq_winbox_texteditorcreate("Text", &doc, 0, 0, 60, 20, 0, 0);
    ASSERT_NE(doc->view.window, nullptr);
    kq_winbox_texteditorinsertbitmap(doc, kq_testbvale_pattern("pic", 16, 16, 24));
    const kq_twbwindow *w = doc->view.window;
    const int fw = kq_winbox_getfontsizex(2), fh = kq_winbox_getfontsizey(2);
    // Skips four slots of seven characters plus 3 pixels each. With a font 8 pixels wide that is 4
    // * 59 = 236, so the click lands 245 pixels past the border.
    const int at = w->posx + w->bordersize + 5 + 4 * (7 * fw + 3);
    const int bar = w->posy + w->headsize;
    click(2, {at + 4, bar + 2});
    click(4, {at + 20, bar + fh + 4 + 10 + 2 * fh + fh / 2});
    int n = dialog.select(8, 0);
    paintandquit(n + 4);
    // The test supplies the editor's frames itself, showing and then managing it each time, so
    // that the queued clicks are reached.
    for (int frame = 0; frame < 8; frame++) {
        kq_winbox_texteditordisplay(doc);
        kq_mouse_displaydynamic();
        kq_winbox_texteditormanage(&doc);
    }
    // One picture was inserted, so a count of 1 means the edited copy took its place and was not
    // added beside it.
    ASSERT_EQ(kq_winbox_texteditorgetnbbitmap(doc), 1);
    kq_tbitmap *b = kq_winbox_texteditorgetptrbitmap(doc, 0);
    EXPECT_STREQ(kq_bitmap_getname(b), "pic");
    EXPECT_EQ(pixel(b, 1, 1), std::vector<int>({255, 0, 0})) << "the edited copy";
    kq_winbox_texteditorrelease(doc);
    kq_winbox_texteditorfree(doc);
}

TEST_F(kq_bvalelent, the_material_dialogs_edit_texture_takes_the_edited_picture)
{
    kq_tmaterial3d *m = kq_material3d_new();
    kq_tbitmap *texture = kq_testbvale_pattern("tex", 16, 16, 24);
    kq_material3d_setbitmap(m, texture);
    const kq_ttestbvaleplace d = kq_testbvale_place(200, 88, false);
    // Here the material dialog does the waiting: the press at step 2 opens the tool, whose quit
    // starts at step 10, and the press at step 22 then leaves the dialog.
    int n = press(2, d, 2, 75);
    n = paintandquit(n + 4);
    press(n + 4, d, 174, 75);
    kq_material3d_edit(m);
    ASSERT_EQ(kq_material3d_getbitmap(m), texture) << "its own bitmap, which other holders share";
    // Unpacked first, as the pixels are read directly afterwards and the bitmap may have been left
    // crunched.
    kq_bitmap_decrunch(texture);
    EXPECT_EQ(pixel(texture, 1, 1), std::vector<int>({255, 0, 0}));
    kq_material3d_free(m);
}

} // namespace
