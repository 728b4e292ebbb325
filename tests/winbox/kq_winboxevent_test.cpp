/*
 * Queues mouse, text and key events by frame number and then checks what a window's two hit tests
 * return and change. The blocking test runs display frames until the script has settled something,
 * so its events must be queued before the call, and the frame numbers start again at 0 for the
 * next call. The dynamic test works from mouse states written straight into the mouse record. The
 * fixture opens a window at (100, 80) and shares its client origin ox, oy with the tests, since
 * clicks are in screen pixels while rx, ry come back relative to the client.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "kq_bitmap.h"
#include "kq_mouse.h"
#include "kq_scratchbuffer.h"
#include "kq_screen.h"
#include "kq_testfixtures.h"
#include "kq_str.h"
#include "kq_testwinbox.h"
#include "kq_winbox.h"
#include "kq_winboxmenu.h"
#include "kq_winboxwindow.h"

namespace {

constexpr int hostreturn = 40;
constexpr int left = 1, right = 3;

// The menu skins are unpacked at their first blit and kept by the toolkit:
// unpacked before the heap is counted.
void unpackmenuskins(int *blocks)
{
    kq_bitmap_decrunch(ptr_twinbox.mainmenu);
    kq_bitmap_decrunch(ptr_twinbox.submenuselect);
    // Scratch memory is dropped before counting, so that the number holds just what stays
    // allocated.
    kq_scratchbuffer_purge();
    *blocks = liveblocks();
}

// Where a window of these client units opens centred: its frame's corner,
// its client's and the frame's width.
struct kq_tcentred {
    int wx, wy, ox, oy, fw;
};
// Opens a throwaway window with position -1, -1, which centres it, and reads the geometry off it.
// A test can so aim clicks at a dialog that will open later, while the blocking test is already
// running.
kq_tcentred centred(int sizex, int sizey)
{
    kq_tbitmap *b = kq_winbox_windowcreatebitmap("Probe", sizex, sizey, nullptr, 0, 0, 0);
    kq_twbwindow *p = kq_winbox_windowcreate("Probe", b, nullptr, kq_wbwindow_flagnone, -1, -1);
    const kq_tcentred c{p->posx, p->posy, p->posx + p->bordersize, p->posy + p->headsize,
                        p->clientsizex + 2 * p->bordersize};
    // The numbers are copied out before the kill, since p is not to be read afterwards.
    kq_winbox_windowkill(p);
    kq_scratchbuffer_purge();
    return c;
}

// SetUp works in a fixed order: the skins are unpacked and the blocks counted, then the screen is
// filled and its checksum taken, and after that the window opens. So before describes the screen
// without the window, and a test can kill the window and compare.
class kq_winboxevent : public kq_winboxtest {
protected:
    void SetUp() override
    {
        kq_winboxtest::SetUp();
        unpackmenuskins(&blocks);
        // Called from SetUp and not from a constructor, so the override in the derived fixture is
        // the one that runs.
        menu = makemenu();
        fillscreen(11);
        before = screencrc();
        kq_tbitmap *b = kq_winbox_windowcreatebitmap("Events", 149, 99, menu, kq_winbox_getcolor1(),
                                                     kq_winbox_getcolor2(), kq_winbox_getcolor3());
        w = kq_winbox_windowcreate("Events", b, menu, kq_wbwindow_flagnone, 100, 80);
        // A failure here skips the test body, but TearDown still runs.
        ASSERT_NE(w, nullptr);
        ox = w->posx + w->bordersize;
        oy = w->posy + w->headsize;
    }
    void TearDown() override
    {
        // Tests that kill the window themselves set w to null, so that this does not kill it a
        // second time.
        kq_winbox_windowkill(w);
        kq_winboxtest::TearDown();
    }
    virtual kq_twinboxmenu *makemenu()
    {
        return nullptr;
    }
    // A control's client rectangle by name.
    kq_twbressource &control(const char *name)
    {
        // The result is dereferenced at once, so the name must be that of a control already
        // created on w.
        return *kq_winbox_windowgetressource(w, name);
    }
    // The mouse as a pump leaves it after a left press in this frame.
    static void press(int x, int y, int button = left)
    {
        // Both buttons are written, so a right press also clears a left press that an earlier call
        // set.
        ptr_tmouse[0].posx = x;
        ptr_tmouse[0].posy = y;
        ptr_tmouse[0].leftbutton = button == left ? kq_button_statetriggered : 0;
        ptr_tmouse[0].rightbutton = button == right ? kq_button_statetriggered : 0;
    }
    int dynamic(int x, int y, int button = left)
    {
        press(x, y, button);
        return kq_winbox_windowtestdynamic(w, &rx, &ry);
    }
    // The button goes down in frame n and up in frame n + 1, so the next click can start at n + 2
    // at the earliest.
    void click(int n, int x, int y, int button = left)
    {
        host->pointer(n, x, y);
        host->button(n, button, true);
        host->button(n + 1, button, false);
    }
    // Pressed in frame n and held until up().
    void down(int n, int x, int y, int button = left)
    {
        host->pointer(n, x, y);
        host->button(n, button, true);
    }
    void up(int n, int button = left)
    {
        host->button(n, button, false);
    }
    int blocking()
    {
        // The states a direct press left are not the pump's.
        ptr_tmouse[0].leftbutton = 0;
        ptr_tmouse[0].rightbutton = 0;
        return kq_winbox_windowtest(w, &rx, &ry);
    }

    kq_twinboxmenu *menu = nullptr;
    kq_twbwindow *w = nullptr;
    // The 7 is none of the answers the early tests expect, so a result that was left untouched can
    // be told from a written one.
    int ox = 0, oy = 0, rx = 7, ry = 7;
    uint32_t before = 0;
};

class kq_winboxeventmenu : public kq_winboxevent {
protected:
    kq_twinboxmenu *makemenu() override
    {
        kq_twinboxmenu *set = kq_winbox_createmenu();
        kq_winbox_addmenu(set, "File", "Load");
        kq_winbox_addmenu(set, "File", "Save");
        kq_winbox_addmenu(set, "Edit", "Copy");
        return set;
    }
};

} // namespace

TEST_F(kq_winboxevent, a_null_window_or_no_toolkit_reads_as_closed)
{
    EXPECT_EQ(kq_winbox_windowtest(nullptr, &rx, &ry), -1);
    EXPECT_EQ(kq_winbox_windowtestdynamic(nullptr, &rx, &ry), -1);
    kq_tbitmap *logo = ptr_twinbox.logo;
    // Without its logo the toolkit counts as not opened. The pointer is put back before the
    // fixture tears down, which still needs the toolkit.
    ptr_twinbox.logo = nullptr;
    EXPECT_EQ(kq_winbox_windowtest(w, &rx, &ry), -1);
    EXPECT_EQ(kq_winbox_windowtestdynamic(w, &rx, &ry), -1);
    ptr_twinbox.logo = logo;
    // The early return leaves the outputs alone, and even the blocking test runs no frame.
    EXPECT_EQ(rx, 7);
    EXPECT_EQ(host->framesbegun, 0);
}

TEST_F(kq_winboxevent, no_press_gives_nothing)
{
    static int value = 0;
    kq_winbox_windowcreatecheckboxressource(w, "c", "C", 4, 4, 1, 0, &value, 0);
    ptr_tmouse[0].posx = ox + 10;
    ptr_tmouse[0].posy = oy + 10;
    // None of these states is a fresh press, so the pointer being over the client counts for
    // nothing and the position is reported as -1, -1.
    for (int held : {0, 2, 3}) {
        ptr_tmouse[0].leftbutton = held;
        EXPECT_EQ(kq_winbox_windowtestdynamic(w, &rx, &ry), 0);
        EXPECT_EQ(rx, -1);
        EXPECT_EQ(ry, -1);
    }
    EXPECT_EQ(value, 0);
    // A press outside the client and the boxes: nothing took it.
    EXPECT_EQ(dynamic(5, 5), 0);
    EXPECT_EQ(rx, -1);
    EXPECT_EQ(host->framesbegun, 0);
}

TEST_F(kq_winboxevent, an_unmoved_right_click_gives_the_button_back)
{
    click(0, ox + 50, oy + 50, right);
    // A right press that never moves is a drag of length zero. The result is -2, -2, and the right
    // button reads 1 afterwards, so the caller can still act on the click; a real drag leaves it
    // at 0.
    EXPECT_EQ(blocking(), 0);
    EXPECT_EQ(rx, -2);
    EXPECT_EQ(ry, -2);
    EXPECT_EQ(kq_mouse_getrightbutton(0), 1);
    EXPECT_EQ(w->posx, 100);
}

TEST_F(kq_winboxevent, both_locks_give_the_client_position_and_clear_states)
{
    static int value = 0;
    kq_winbox_windowcreatecheckboxressource(w, "a", "A", 4, 4, 1, 0, &value, 0);
    kq_winbox_windowcreatecheckboxressource(w, "b", "B", 40, 4, 1, 0, &value, 0);
    w->ressource[0].state = 1;
    w->ressource[1].state = 1;
    // With both positions locked a right press cannot become a drag, so it is reported as a plain
    // client position: ox + 9 gives 9.
    w->flags |= kq_wbwindow_flaglockposx | kq_wbwindow_flaglockposy;
    click(0, ox + 9, oy + 9, right);
    EXPECT_EQ(blocking(), 0);
    EXPECT_EQ(rx, 9);
    EXPECT_EQ(ry, 9);
    // The states set to 1 above are cleared by the test although no control was clicked, and the
    // right button flips no value.
    EXPECT_EQ(w->ressource[0].state, 0);
    EXPECT_EQ(w->ressource[1].state, 0);
    EXPECT_EQ(value, 0);
    // Dynamic: the same.
    w->ressource[0].state = 1;
    EXPECT_EQ(dynamic(ox + 20, oy + 30, right), 0);
    EXPECT_EQ(rx, 20);
    EXPECT_EQ(ry, 30);
    EXPECT_EQ(w->ressource[0].state, 0);
}

TEST_F(kq_winboxevent, check_controls_flip_by_mask_or_comp_edges_included)
{
    static int value = 0;
    kq_winbox_windowcreatecheckboxressource(w, "c", "C", 4, 4, 0, 5, &value, 0);
    kq_winbox_windowcreatetogglebuttonressource(w, "t", "T", 4, 40, 4, 0, &value, 0);
    // These copies keep the geometry for the table, while the loop changes mask and comp on the
    // live controls.
    const kq_twbressource c = control("c"), t = control("t");
    // With mask 0 the value goes between 0 and comp: 5 to 0, 0 to 5, 7 to 0. With a mask its bits
    // are flipped: 6 xor 4 is 2, and 2 xor 4 is 6. A mask of INT_MIN turns -1 into INT_MAX, the
    // sign bit alone. A click at sizex or sizey still hits, one pixel further misses.
    struct {
        const kq_twbressource *r;
        int mask, comp, dx, dy, from, to, state;
    } const cases[] = {
        {&c, 0, 5, 0, 0, 5, 0, 1},
        {&c, 0, 5, c.sizex, c.sizey, 0, 5, 1},
        {&c, 0, 5, c.sizex + 1, 0, 5, 5, 0},
        {&c, 0, 5, 0, c.sizey + 1, 5, 5, 0},
        {&c, 4, 0, 1, 1, 6, 2, 1},
        {&c, 4, 0, 1, 1, 2, 6, 1},
        {&t, 4, 0, t.sizex, 0, 6, 2, 1},
        {&t, 0, 7, 0, t.sizey, 7, 0, 1},
        {&c, INT_MIN, 0, 0, 0, -1, INT_MAX, 1},
    };
    for (const auto &k : cases) {
        kq_twbressource &r = k.r == &c ? control("c") : control("t");
        r.mask = k.mask;
        r.comp = k.comp;
        value = k.from;
        EXPECT_EQ(dynamic(ox + k.r->posx + k.dx, oy + k.r->posy + k.dy), 0);
        EXPECT_EQ(value, k.to) << k.mask << " " << k.comp << " " << k.from;
        // The two misses come after hits, so their state 0 also shows that a new test clears the
        // earlier click.
        EXPECT_EQ(r.state, k.state);
        EXPECT_EQ(rx, k.r->posx + k.dx);
        EXPECT_EQ(kq_winbox_windowtestressource(w, r.name), k.state);
    }
    // The blocking test too, with a display after the control.
    control("c").mask = 0;
    // comp is still 0 from the table's last row, so the toggle has 0 as its result and 5 must end
    // there.
    value = 5;
    click(0, ox + c.posx + 1, oy + c.posy + 1);
    EXPECT_EQ(blocking(), 0);
    EXPECT_EQ(value, 0);
}

TEST_F(kq_winboxevent, spinners_count_up_from_the_middle_row)
{
    static int value = 5;
    kq_winbox_windowcreatespinnerressource(w, "s", "", 4, 4, 0, 6, &value, 0);
    const kq_twbressource s = control("s");
    // The row at half the height still belongs to the upper half: mid counts up, mid + 1 counts
    // down.
    const int mid = s.posy + s.sizey / 2;
    // The range is 0 to 6, both ends included. 6 stays 6 on a step up and 0 stays 0 on a step
    // down, while -9 goes up to -8 and is then clamped to 0.
    struct {
        int y, from, to;
    } const cases[] = {{mid, 5, 6}, {mid, 6, 6}, {mid + 1, 6, 5}, {s.posy + s.sizey, 0, 0}, {s.posy, -9, 0}};
    for (const auto &k : cases) {
        value = k.from;
        dynamic(ox + s.posx + 2, oy + k.y);
        EXPECT_EQ(value, k.to) << k.y - s.posy;
    }
    // At the ends of int a step must be refused before it is added, or the sum would overflow.
    control("s").min = INT_MIN;
    control("s").max = INT_MAX;
    value = INT_MAX;
    dynamic(ox + s.posx + 2, oy + mid);
    EXPECT_EQ(value, INT_MAX);
    value = INT_MIN;
    dynamic(ox + s.posx + 2, oy + mid + 1);
    EXPECT_EQ(value, INT_MIN);
}

TEST_F(kq_winboxevent, scroller_zones_clamp_into_the_range)
{
    static int lo = 0, hi = 50, value = 0, target = 0;
    kq_winbox_windowcreatehscrollerressource(w, "h", "", 2, 2, 0, &lo, &hi, 10, &value, &target, 0);
    const kq_twbressource h = control("h");
    // L is the full width, so the right-hand zones are given as distances from the right edge. tw
    // is the thumb's width; half of it is added where the pointer should hold the thumb by its
    // middle.
    const int L = h.sizex, tw = ptr_twinbox.hcursor->sizex;
    // hi is exclusive, so the last position is 49. A page is 10: 20 goes to 10 or 30, and 45 + 10
    // = 55 is clamped to 49. The thumb track begins 52 pixels in from either side.
    struct {
        int dx, dy, from, to;
    } const cases[] = {
        {L - 10, 10, 49, 49},     // the arrow at ptrmax - 1 stays
        {L - 10, 10, 20, 21},     // right arrow
        {5, 10, 20, 19},          // left arrow
        {5, 10, 0, 0},
        {30, 10, 20, 10},         // page back
        {L - 30, 10, 20, 30},     // page on
        {L - 30, 10, 45, 49},
        {L - 10, 1, 20, 20},      // above the band
        {L - 10, 19, 20, 20},     // below it
        {1, 10, 70, 49},          // no zone, still clamped
        {52 + tw / 2, 10, 20, 0}, // the thumb at the track start
        {L - 53, 10, 20, 49},
    };
    for (const auto &k : cases) {
        target = k.from;
        // 1000 lies outside the range, so a copy or a clamp of value would show.
        value = 1000;
        EXPECT_EQ(dynamic(ox + h.posx + k.dx, oy + h.posy + k.dy), 0);
        EXPECT_EQ(target, k.to) << k.dx << "," << k.dy;
        EXPECT_EQ(value, 1000) << "the dynamic test leaves the value to the easing";
    }
    // The blocking test copies the position into the value.
    target = 20;
    click(0, ox + h.posx + 5, oy + h.posy + 10);
    EXPECT_EQ(blocking(), 0);
    EXPECT_EQ(target, 19);
    EXPECT_EQ(value, 19);
    // A held button over the thumb zone follows it; elsewhere it does not.
    target = 20;
    // A button that is held and not newly pressed drags the thumb but is no click, so rx stays -1.
    ptr_tmouse[0].leftbutton = kq_button_statepressed;
    ptr_tmouse[0].posx = ox + h.posx + 52 + tw / 2;
    ptr_tmouse[0].posy = oy + h.posy + 10;
    EXPECT_EQ(kq_winbox_windowtestdynamic(w, &rx, &ry), 0);
    EXPECT_EQ(target, 0);
    EXPECT_EQ(rx, -1);
    ptr_tmouse[0].posx = ox + h.posx + 5;
    // The pointer is now over the left arrow, where a fresh press would give 19; holding does not
    // repeat it.
    target = 20;
    kq_winbox_windowtestdynamic(w, &rx, &ry);
    EXPECT_EQ(target, 20);
}

TEST_F(kq_winboxevent, a_full_thumb_and_extreme_ranges_stay_defined)
{
    static int lo = INT_MIN, hi = INT_MAX, value = 0, target = 0;
    kq_winbox_windowcreatehscrollerressource(w, "h", "", 2, 2, 0, &lo, &hi, INT_MAX, &value, &target, 0);
    kq_twbressource &h = control("h");
    // Thumb zone with a range of 2^32 - 1.
    dynamic(ox + h.posx + h.sizex / 2, oy + h.posy + 10);
    // Where exactly the thumb lands depends on the skin's width, so just the bounds are checked.
    EXPECT_GE(target, lo);
    EXPECT_LT(target, hi);
    // One page of INT_MAX from here would pass the end of int. The position stays at hi - 1, and
    // likewise at lo when paging back from INT_MIN.
    target = INT_MAX - 1;
    dynamic(ox + h.posx + h.sizex - 30, oy + h.posy + 10);
    EXPECT_EQ(target, INT_MAX - 1);
    target = INT_MIN;
    dynamic(ox + h.posx + 30, oy + h.posy + 10);
    EXPECT_EQ(target, INT_MIN);
    // A 64-pixel thumb on a 168-pixel scroller fills the track: v stays.
    kq_tbitmap *thumb = ptr_twinbox.hcursor;
    kq_tbitmap *big = kq_bitmap_create("thumb", 64, 12, 16);
    ptr_twinbox.hcursor = big;
    // 168 less 52 at either side leaves a 64-pixel track, so the thumb has 0 pixels of travel and
    // a division by the travel has to be avoided.
    h.sizex = 168;
    lo = 0;
    hi = 100;
    target = 40;
    dynamic(ox + h.posx + 84, oy + h.posy + 10);
    EXPECT_EQ(target, 40);
    kq_winbox_windowdisplay(w);
    // The toolkit gets its own thumb back before the large one is freed, so hcursor does not point
    // at freed memory.
    ptr_twinbox.hcursor = thumb;
    kq_bitmap_free(big);
}

TEST_F(kq_winboxevent, sliders_follow_until_release_and_clamp)
{
    static int value = 0;
    kq_winbox_windowcreatesliderressource(w, "s", "", 20, 10, 10, 74, &value, 0);
    const kq_twbressource s = control("s");
    // The press lands 32 pixels in, then the held pointer moves 20 pixels left of the slider
    // before the release in frame 2. The slider follows it outside its own box and the value is
    // clamped to the minimum, 10.
    down(0, ox + s.posx + 32, oy + s.posy + 2);
    host->pointer(1, ox + s.posx - 20, oy + s.posy + 2);
    up(2);
    EXPECT_EQ(blocking(), 0);
    EXPECT_EQ(value, 10);
    // An empty range stores min; a range of INT_MIN .. INT_MAX stays in it.
    kq_twbressource &r = control("s");
    r.min = r.max = 33;
    click(0, ox + s.posx + 60, oy + s.posy + 2);
    EXPECT_EQ(blocking(), 0);
    EXPECT_EQ(value, 33);
    // Drawing has to place the knob in the empty range as well, where max - min is 0.
    kq_winbox_windowdisplay(w);
    r.min = INT_MIN;
    r.max = INT_MAX;
    click(0, ox + s.posx + 64, oy + s.posy + 2);
    EXPECT_EQ(blocking(), 0);
    EXPECT_EQ(value, INT_MAX);
    kq_winbox_windowdisplay(w);
}

TEST_F(kq_winboxevent, inputs_edit_their_values)
{
    static int number = 42;
    static char text[kq_winbox_textmax] = "";
    kq_winbox_windowcreateintinputressource(w, "i", "", 4, 4, 6, -5, 99, &number, 0);
    kq_winbox_windowcreatecharinputressource(w, "c", "", 4, 20, 3, text, 0);
    const kq_twbressource i = control("i"), c = control("c");
    click(0, ox + i.posx + 4, oy + i.posy + 4);
    // Three nines go beyond 99 whether they are added to the 42 or replace it, so the limit must
    // apply when Return ends the input.
    host->text(1, "9");
    host->text(2, "9");
    host->text(3, "9");
    host->key(4, hostreturn, true);
    EXPECT_EQ(blocking(), 0);
    EXPECT_EQ(number, 99) << "above max";

    const std::string typed = "abcdefghijklmnopqrst";
    click(0, ox + c.posx + 4, oy + c.posy + 4);
    // One letter a frame, in frames 1 to 20, with Return in frame 21. The width of 3 limits what
    // is shown and not what is stored.
    for (size_t k = 0; k < typed.size(); k++)
        host->text(static_cast<int>(k) + 1, typed.substr(k, 1).c_str());
    host->key(static_cast<int>(typed.size()) + 1, hostreturn, true);
    EXPECT_EQ(blocking(), 0);
    EXPECT_EQ(std::string(text), typed) << "a field three wide keeps what was typed";
}

TEST_F(kq_winboxevent, a_button_shows_its_pressed_face_until_release)
{
    kq_winbox_windowcreatebuttonressource(w, "b", "Push", nullptr, 4, 4, 0, 0, 0);
    kq_winbox_windowdisplay(w);
    const kq_twbressource b = control("b");
    // The index of one pixel inside the button, counted in whole screen rows. It is read after a
    // display, so raised is the colour of the released face.
    const int at = (oy + b.posy + 2) * kq_testwinbox_width + ox + b.posx + 4;
    const uint16_t raised = screen()[at];
    down(0, ox + b.posx + 3, oy + b.posy + 3);
    up(3);
    EXPECT_EQ(blocking(), 0);
    EXPECT_EQ(control("b").state, 1);
    // Guards the access to frames[1], a frame in which the button is still held, since the release
    // comes in frame 3.
    ASSERT_GE(presents->frames.size(), 3u);
    EXPECT_NE(presents->frames[1].pixels[at], raised);
    EXPECT_EQ(screen()[at], raised);
}

TEST_F(kq_winboxevent, the_close_box_and_close_end_the_window)
{
    const int fw = w->clientsizex + 2 * w->bordersize;
    click(0, w->posx + fw - 3, w->posy + 3);
    EXPECT_EQ(blocking(), -1);
    // The press is used up: state 2 is one of those a later test ignores, so the same click cannot
    // close another window.
    EXPECT_EQ(kq_mouse_getleftbutton(0), 2);
    EXPECT_EQ(dynamic(w->posx + fw - 3, w->posy + 3), -1);
    EXPECT_EQ(kq_mouse_getleftbutton(0), 2);

    // The title menu: "Close" is its fifth row.
    const int mx = w->posx + 5, my = w->posy + 3, h2 = kq_winbox_getfontsizey(2);
    click(0, mx, my);
    click(2, mx + 20, my + 10 + 4 * h2 + 1);
    EXPECT_EQ(blocking(), -1);
    EXPECT_EQ(kq_mouse_getleftbutton(0), 2);
    // "System" opens the system window, centred; there "Consol" opens the
    // console (which shows from its first line on) and "Ok" ends it. Then
    // the blocking test waits again, here for a close box click.
    const kq_tcentred sys = centred(256, 231), con = centred(298, 195);
    // Set to 0 so that the check at the end proves the console's opening wrote it.
    ptr_twinbox.consolfirstline = 0;
    click(0, mx, my);
    click(2, mx + 20, my + 11);
    // Button positions are in units of two pixels: 2 * 226 + 4 is a point a little inside the
    // button. The clicks then unwind the windows from the innermost out, as each one waits for its
    // own.
    click(4, sys.ox + 2 * 226 + 4, sys.oy + 2 * 219 + 4);
    click(7, con.wx + con.fw - 3, con.wy + 3);
    click(10, sys.ox + 2 * 2 + 4, sys.oy + 2 * 219 + 4);
    click(13, w->posx + fw - 3, w->posy + 3);
    EXPECT_EQ(blocking(), -1);
    EXPECT_EQ(ptr_twinbox.consolfirstline, kq_winbox_consolfirstshown);
    // The dynamic test goes on instead: a cancelled menu, then nothing
    // took the press. The pump's first frame sees the direct press as held.
    click(1, 5, 5);
    EXPECT_EQ(dynamic(mx, my), 0);
    EXPECT_EQ(rx, -1);
    EXPECT_EQ(ry, -1);
}

TEST_F(kq_winboxevent, the_title_menu_consol_runs_the_interactive_console)
{
    // Where the centred console window puts its "Close" button.
    kq_tbitmap *b = kq_winbox_windowcreatebitmap("Winbox console", 298, 195, nullptr, 0, 0, 0);
    kq_twbwindow *c = kq_winbox_windowcreate("Winbox console", b, nullptr, kq_wbwindow_flagnone, -1, -1);
    ASSERT_NE(c, nullptr);
    kq_winbox_windowcreatebuttonressource(c, "Close", "Close", nullptr, 272, 183, 0, 0, 0);
    // The real position is in screen pixels, so 4 more pixels are enough to land inside the
    // button.
    const int cx = kq_winbox_windowgetrealposxressource(c, "Close") + 4;
    const int cy = kq_winbox_windowgetrealposyressource(c, "Close") + 4;
    kq_winbox_windowkill(c);
    kq_scratchbuffer_purge();

    const int fw = w->clientsizex + 2 * w->bordersize;
    const int mx = w->posx + 5, my = w->posy + 3, h2 = kq_winbox_getfontsizey(2);
    click(0, mx, my);
    click(2, mx + 20, my + 10 + h2 + 1); // "Consol", the second row
    // The pointer swings between x 600 and 601, well away from the controls, so that every frame
    // has some movement. The click in frame 22 is queued after this loop.
    for (int n = 4; n < 40; n++)
        host->pointer(n, 600 + n % 2, 10);
    const std::string command = "echo hi";
    for (size_t k = 0; k < command.size(); k++)
        host->text(6 + static_cast<int>(k), command.substr(k, 1).c_str());
    // The seven letters take frames 6 to 12. Return follows in 16, the console's "Close" in 22,
    // and the close box of w in 40 ends the blocking test.
    host->key(16, hostreturn, true);
    host->key(17, hostreturn, false);
    click(22, cx, cy);
    click(40, w->posx + fw - 3, w->posy + 3);
    // Emptied just before the run, so index 0 is the echoed command and index 1 its output.
    capture.console.clear();
    EXPECT_EQ(blocking(), -1);
    ASSERT_GE(capture.console.size(), 2u);
    EXPECT_EQ(capture.console[0], "> echo hi");
    EXPECT_EQ(capture.console[1], "hi");
}

TEST_F(kq_winboxevent, a_title_drag_moves_the_window_and_kill_restores_the_screen)
{
    kq_winbox_windowdisplay(w);
    const int px = w->posx + 40, py = w->posy + 3;
    down(0, px, py);
    // Four moves of 10 pixels add up to 40, so the window goes from x 100 to 140 and keeps its y
    // of 80.
    for (int n = 1; n <= 4; n++)
        host->pointer(n, px + 10 * n, py);
    up(5);
    EXPECT_EQ(blocking(), 0);
    EXPECT_EQ(rx, -2);
    EXPECT_EQ(ry, -2);
    EXPECT_EQ(w->posx, 140);
    EXPECT_EQ(w->posy, 80);
    kq_winbox_windowkill(w);
    w = nullptr;
    // The window was dragged after it was opened, so the kill must restore what lies under its new
    // place, and the drag what lay under the old one.
    EXPECT_EQ(screencrc(), before);
}

TEST_F(kq_winboxeventmenu, a_menu_bar_choice_gives_its_code)
{
    kq_winbox_windowdisplay(w);
    const int w2 = kq_winbox_getfontsizex(2), h2 = kq_winbox_getfontsizey(2);
    ptr_twinbox.menupage = 0;
    // "Edit" is the second cell; its menu opens under the bar.
    const int cx = ox + 5 + (7 * w2 + 3) + 4;
    click(0, cx, oy + 4);
    // The menu hangs from the bar's lower edge at oy + h2 + 4, and its first row again begins 10
    // pixels lower. "Copy", the first entry of the second menu, gives 257.
    click(2, ox + 5 + (7 * w2 + 3) + 20, oy + h2 + 4 + 10 + 1);
    EXPECT_EQ(blocking(), 256 + 1);
    EXPECT_EQ(rx, -1);
    EXPECT_EQ(ry, -1);
    // Nothing chosen: dynamic gives 0, (-1, -1).
    host->pointer(0, cx, oy + 4);
    // A click far from the menu closes it without a choice.
    click(1, 5, 470);
    EXPECT_EQ(dynamic(cx, oy + 4), 0);
    EXPECT_EQ(rx, -1);
}

TEST_F(kq_winboxevent, controls_with_null_bindings_only_report_the_click)
{
    static int value = 3, lo = 0, hi = 10, target = 4;
    static char text[kq_winbox_textmax] = "";
    kq_winbox_windowcreatecheckboxressource(w, "c", "", 4, 4, 1, 0, &value, 0);
    kq_winbox_windowcreatehscrollerressource(w, "h", "", 2, 20, 0, &lo, &hi, 1, &value, &target, 0);
    kq_winbox_windowcreatesliderressource(w, "s", "", 4, 50, 0, 10, &value, 0);
    kq_winbox_windowcreatespinnerressource(w, "n", "", 60, 4, 0, 10, &value, 0);
    kq_winbox_windowcreatecharinputressource(w, "t", "", 60, 30, 8, text, 0);
    kq_winbox_windowcreatecolorressource(w, "k", "", 100, 50, &value, &value, &value, &value, 0);
    // Each kind of control loses its bindings after creation, so neither drawing nor a click may
    // follow them unchecked.
    for (int i = 0; i < w->nbressource; i++) {
        w->ressource[i].ptrlong = nullptr;
        w->ressource[i].ptrchar = nullptr;
        w->ressource[i].red = nullptr;
    }
    // The half-bound case: the scroller has its value back but no inertia. value must still be 3
    // at the end, so the click may not write there instead.
    control("h").ptrlong = &value;
    control("h").inertia = nullptr;
    kq_winbox_windowdisplay(w);
    for (int i = 0; i < w->nbressource; i++) {
        const kq_twbressource &r = w->ressource[i];
        EXPECT_EQ(dynamic(ox + r.posx + 3, oy + r.posy + 3), 0) << r.name;
        EXPECT_EQ(r.state, 1) << r.name;
    }
    kq_winbox_windowdisplay(w);
    EXPECT_EQ(value, 3);
    EXPECT_EQ(target, 4);
    // Without a binding the text and colour controls open no editing loop either, since no frame
    // was begun.
    EXPECT_EQ(host->framesbegun, 0);
}

TEST_F(kq_winboxevent, a_frameless_window_has_no_boxes_but_drags_with_the_right_button)
{
    // The fixture's window goes first, so the new one saves the plain filled screen and before
    // still applies. ox and oy keep the old window's client origin, which is why the positions
    // below are absolute.
    kq_winbox_windowkill(w);
    kq_tbitmap *b = kq_winbox_windowcreatebitmap("Bare", 60, 40, nullptr, kq_winbox_getcolor1(),
                                                 kq_winbox_getcolor2(), kq_winbox_getcolor3());
    w = kq_winbox_windowcreate("Bare", b, nullptr, kq_wbwindow_flagnoheader, 100, 80);
    ASSERT_NE(w, nullptr);
    kq_winbox_windowdisplay(w);
    // Where a frame's title menu and close box would be: client clicks.
    EXPECT_EQ(dynamic(105, 83), 0);
    EXPECT_EQ(rx, 5);
    EXPECT_EQ(ry, 3);
    EXPECT_EQ(dynamic(100 + w->clientsizex - 3, 83), 0);
    EXPECT_EQ(rx, w->clientsizex - 3);
    down(0, 130, 100, right);
    // Three moves of -5 and +4 shift the window by -15 and +12, from (100, 80) to (85, 92).
    for (int n = 1; n <= 3; n++)
        host->pointer(n, 130 - 5 * n, 100 + 4 * n);
    up(4, right);
    EXPECT_EQ(blocking(), 0);
    EXPECT_EQ(rx, -2);
    EXPECT_EQ(w->posx, 85);
    EXPECT_EQ(w->posy, 92);
    EXPECT_EQ(kq_mouse_getrightbutton(0), 0) << "a moved drag gives nothing back";
    kq_winbox_windowkill(w);
    w = nullptr;
    EXPECT_EQ(screencrc(), before);
}
