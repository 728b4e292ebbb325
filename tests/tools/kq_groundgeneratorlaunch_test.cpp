// The terrain generator's window and its "Model property" dialog in the
// application's window start on the scripted host: the picture buttons and
// boxes, the model dialog's "Load model", and the state the window leaves.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "kq_baseed.h"
#include "kq_bitmap.h"
#include "kq_bvale.h"
#include "kq_groundgenerator.h"
#include "kq_scn3d.h"
#include "kq_screen.h"
#include "kq_testbvale.h"
#include "kq_testidewindow.h"
#include "kq_testscn3d.h"
#include "kq_tolvenar_local.h"

namespace {

constexpr kq_ttestdialogsize kWindow{"Ground generator", 156, 126};
constexpr kq_ttestdialogsize kModel{"Model property", 165, 52};

// What the test reads of the run at every pump while the window is up.
std::function<void()> watch;
int (*hostpoll)(void *, kq_tdriverevent *) = nullptr;

int watchpoll(void *user, kq_tdriverevent *event)
{
    if (watch)
        watch();
    return hostpoll(user, event);
}

// The middle of a button of text at units (x, y) of the window.
kq_ttestdialogpoint button(const char *text, int x, int y)
{
    return kq_testdialog_button(kWindow, text, x, y);
}

// The middle of the 32 x 32 unit box at units (x, 5).
kq_ttestdialogpoint box(int x)
{
    const kq_ttestdialogrect r = kq_testdialog_probe(kWindow, [x](kq_twbwindow *w) {
        kq_winbox_windowcreateblackboxressource(w, "Box", "", x, 5, 32, 32, 0);
        return "Box";
    });
    return {r.x + r.w / 2, r.y + r.h / 2};
}

kq_tbitmap *picture(const char *name, int w, int h, int r, int g, int b)
{
    kq_tbitmap *p = kq_bitmap_create(name, w, h, 24);
    kq_bitmap_drawbox(p, 0, 0, w, h, 255, r, g, b, 0, 255, 255, 255, 255);
    return p;
}

std::vector<int> pixel(kq_tbitmap *b, int x, int y)
{
    int a = 0, r = 0, g = 0, bl = 0;
    kq_bitmap_getpixel(b, x, y, &a, &r, &g, &bl);
    return {r, g, bl};
}

class kq_groundgeneratorlaunch : public kq_testidewindow {
protected:
    kq_groundgeneratorlaunch() : kq_testidewindow(400) {}
    void SetUp() override
    {
        // As the program lends it: the start installs the generator.
        kq_groundgenerator_lend();
        kq_testidewindow::SetUp();
        kq_tdriverhooks h = *kq_driver_gethooks();
        hostpoll = h.pollevent;
        h.pollevent = watchpoll;
        kq_driver_sethooks(&h);
        watch = nullptr;
    }
    void TearDown() override
    {
        watch = nullptr;
        kq_groundgenerator_free();
        kq_testidewindow::TearDown();
    }
    int click(int n, kq_ttestdialogpoint p) { return dialog.click(n, p); }
    int close(int n) { return click(n, kq_testdialog_close(kWindow)); }
    int cancelfile(int n) { return click(n, kq_testdialog_close(kq_testdialog_fileselector)); }
    // The paint tool's "Quit" icon, answered Ok.
    int quitpaint(int n)
    {
        const kq_ttestbvalepoint q = kq_testbvale_icon(2, 10), ok = kq_testbvale_request(true);
        n = click(n, {q.x, q.y});
        return click(n + 1, {ok.x, ok.y});
    }
};

// The start installed the generator: "World" set.
TEST_F(kq_groundgeneratorlaunch, the_start_installs_the_generator_with_world_set)
{
    EXPECT_EQ(kq_groundgenerator_getflag(), kq_groundgenerator_flagworld);
}

// Cancelling "Select height bitmap" frees the height bitmap and leaves none;
// a ground bitmap chosen then is refused and freed, and the old ground is
// freed too; closing frees the rest and keeps the flags.
TEST_F(kq_groundgeneratorlaunch, cancelling_select_height_bitmap_clears_it_and_a_refused_ground_is_freed)
{
    // The selector lists the first extension's files at first.
    kq_tbitmap *g = picture("g", 20, 20, 0, 200, 0);
    ASSERT_EQ(kq_bitmap_saveall(g, "g.bvf"), 0);
    kq_groundgenerator_setflag(0);
    kq_groundgenerator_setbitmapheight(picture("h", 16, 16, 90, 90, 90));
    ASSERT_NE(kq_groundgenerator_setbitmapground(g), nullptr);
    ASSERT_NE(kq_groundgenerator_setbitmapheightceiling(picture("c", 16, 16, 9, 9, 9)), nullptr);
    std::vector<std::string> seen;
    watch = [&seen] {
        std::string s = std::string(kq_groundgenerator_getbitmapheight() != nullptr ? "h" : "-") +
                        (kq_groundgenerator_getbitmapground() != nullptr ? "g" : "-") +
                        (kq_groundgenerator_getbitmapheightceiling() != nullptr ? "c" : "-");
        if (seen.empty() || seen.back() != s)
            seen.push_back(s);
    };
    int n = click(3, button("Height bitmap ", 4, 42));
    n = cancelfile(n + 3);
    n = click(n + 3, button("Ground bitmap ", 4, 55));
    n = dialog.file(n + 3, 0);
    close(n + 3);
    kq_groundgenerator_launch();
    EXPECT_EQ(seen, (std::vector<std::string>{"hgc", "-gc", "--c"}));
    EXPECT_EQ(kq_groundgenerator_getbitmapheightceiling(), nullptr) << "closing frees the rest";
    EXPECT_EQ(kq_groundgenerator_getflag(), 0) << "the flags stay";
}

// The height box in the paint tool: the state lets go of the picture while
// the tool runs and stores the painted one; a ground painted without a
// height bitmap is refused and freed.
TEST_F(kq_groundgeneratorlaunch, a_box_edited_in_the_paint_tool_comes_back_and_a_refused_one_is_freed)
{
    kq_groundgenerator_setbitmapheight(picture("h", 16, 16, 0, 0, 0));
    bool letgo = false, painted = false;
    std::vector<int> corner, far;
    watch = [&] {
        if (ptr_tbvale.window != nullptr) {
            letgo = letgo || kq_groundgenerator_getbitmapheight() == nullptr;
            if (!painted)
                kq_bitmap_drawbox(ptr_tbvale.picture, 0, 0, 4, 4, 255, 255, 0, 0, 0, 255, 255, 255, 255);
            painted = true;
        } else if (painted && corner.empty() && kq_groundgenerator_getbitmapheight() != nullptr) {
            kq_tbitmap *b = kq_groundgenerator_getbitmapheight();
            kq_bitmap_decrunch(b);
            corner = pixel(b, 1, 1);
            far = pixel(b, 10, 10);
        }
    };
    int n = click(3, box(4));
    n = quitpaint(n + 6);
    close(n + 6);
    kq_groundgenerator_launch();
    EXPECT_TRUE(letgo) << "no height bitmap while the paint tool held it";
    EXPECT_EQ(corner, (std::vector<int>{255, 0, 0})) << "the painted corner came back";
    EXPECT_EQ(far, (std::vector<int>{0, 0, 0}));

    // No height bitmap: the painted ground has nowhere to go.
    painted = false;
    watch = [&] { painted = painted || ptr_tbvale.window != nullptr; };
    n = click(3, box(41));
    n = quitpaint(n + 6);
    close(n + 6);
    kq_groundgenerator_launch();
    EXPECT_TRUE(painted);
    EXPECT_EQ(kq_groundgenerator_getbitmapground(), nullptr);
}

// Closed with pictures and models, the window opens again empty: its last
// frame is the empty window's.
TEST_F(kq_groundgeneratorlaunch, reopened_after_close_it_is_empty)
{
    // The screen as the last pump of a run saw it, the window still up.
    std::vector<uint16_t> last;
    watch = [&last] {
        const uint16_t *p = kq_screen_getbuffer();
        last.assign(p, p + kq_screen_getsizex() * kq_screen_getsizey());
    };
    const auto screen = [&last] { return last; };
    close(3);
    kq_groundgenerator_launch();
    const std::vector<uint16_t> empty = screen();
    kq_groundgenerator_setbitmapheight(picture("h", 16, 16, 200, 0, 0));
    kq_groundgenerator_setbitmapground(picture("g", 16, 16, 0, 200, 0));
    kq_groundgenerator_insertmodel();
    kq_groundgenerator_setmodelscn3d(0, kq_testscn3d_bare({"m"}));
    close(3);
    kq_groundgenerator_launch();
    EXPECT_FALSE(screen() == empty) << "the thumbnails were shown";
    EXPECT_EQ(kq_groundgenerator_getbitmapheight(), nullptr);
    EXPECT_EQ(kq_groundgenerator_getbitmapground(), nullptr);
    EXPECT_EQ(kq_groundgenerator_getnbmodel(), 0);
    EXPECT_EQ(kq_groundgenerator_getflag(), kq_groundgenerator_flagworld);
    close(3);
    kq_groundgenerator_launch();
    EXPECT_TRUE(screen() == empty);
}

// "Load model" stores the chosen scene and frees the one it replaces; the
// fields and check boxes go back into the cell, with the radius.
TEST_F(kq_groundgeneratorlaunch, load_model_frees_the_replaced_scene_and_close_writes_the_fields_back)
{
    kq_tscn3d *next = kq_testscn3d_bare({"walk"});
    ASSERT_EQ(kq_scn3d_save(next, "walk.scn"), 0);
    kq_scn3d_free(next);
    kq_groundgenerator_insertmodel();
    kq_tscn3d *old = kq_testscn3d_bare({"old"});
    kq_groundgenerator_setmodelscn3d(0, old);
    bool freed = false;
    kq_scn3d_setparentclass(old, &freed, [](void *p) { *static_cast<bool *>(p) = true; });
    const kq_ttestdialogpoint load = kq_testdialog_button(kModel, "Load model", 1, 2);
    const kq_ttestdialogrect check = kq_testdialog_probe(kModel, [](kq_twbwindow *w) {
        static int flags = 0;
        kq_winbox_windowcreatecheckboxressource(w, "No overap", "No overlap", 76, 27, 2, 0, &flags, 0);
        return "No overap";
    });
    int n = click(3, load);
    n = dialog.file(n + 3, 0);
    n = click(n + 3, {check.x + 4, check.y + check.h / 2});
    click(n + 3, kq_testdialog_button(kModel, "Close", 138, 39));
    kq_groundgenerator_editmodel(0);
    EXPECT_TRUE(freed) << "the replaced scene was freed";
    kq_tscn3d *now = kq_groundgenerator_getmodelscn3d(0);
    ASSERT_NE(now, nullptr);
    EXPECT_STREQ(kq_scn3d_getname(now), "walk");
    EXPECT_EQ(kq_groundgenerator_getmodelflag(0), kq_groundgenerator_modelnooverlap);
    EXPECT_FLOAT_EQ(kq_groundgenerator_getmodelradius(0), 0.5f) << "a box 1 wide, halved";
    EXPECT_EQ(kq_groundgenerator_getnbmodelinstance(0), kq_groundgenerator_newinstances);
}

// The model lists show the scenes' names sorted; the row chosen deletes its
// own cell, and a cancelled list deletes nothing.
TEST_F(kq_groundgeneratorlaunch, delete_model_deletes_the_chosen_name_and_a_cancel_nothing)
{
    for (const char *name : {"tree", "rock"}) {
        kq_groundgenerator_insertmodel();
        kq_tscn3d *s = kq_testscn3d_bare({name});
        kq_scn3d_setname(s, name);
        kq_groundgenerator_setmodelscn3d(kq_groundgenerator_getnbmodel() - 1, s);
    }
    std::vector<std::string> left;
    watch = [&left] {
        std::string names;
        for (int i = 0; i < kq_groundgenerator_getnbmodel(); i++)
            names += std::string(kq_scn3d_getname(kq_groundgenerator_getmodelscn3d(i))) + " ";
        if (left.empty() || left.back() != names)
            left.push_back(names);
    };
    const kq_ttestdialogpoint remove = button("Delete model", 101, 85);
    int n = click(3, remove);
    n = dialog.selectcancel(n + 3);
    n = click(n + 3, remove);
    n = dialog.select(n + 3, 0);
    close(n + 3);
    kq_groundgenerator_launch();
    EXPECT_EQ(left, (std::vector<std::string>{"tree rock ", "tree "})) << "\"rock\" lists first";
}

// Without a height bitmap "Generate" leaves the base editor's scene alone.
TEST_F(kq_groundgeneratorlaunch, generate_without_a_height_bitmap_keeps_the_editors_scene)
{
    kq_tscn3d *scene = kq_testscn3d_bare({"level"});
    kq_baseed_setptrscn3d(scene);
    close(click(3, button("  Generate  ", 101, 114)) + 3);
    kq_groundgenerator_launch();
    EXPECT_EQ(kq_baseed_getptrscn3d(), scene);
    EXPECT_EQ(kq_scn3d_getnbobj3d(scene), 1);
    kq_baseed_setptrscn3d(nullptr);
    kq_scn3d_free(scene);
}

// The shut-down frees what a script left in the generator.
TEST_F(kq_groundgeneratorlaunch, the_shut_down_frees_what_is_left_in_the_generator)
{
    const int before = liveblocks();
    kq_groundgenerator_setbitmapheight(picture("h", 16, 16, 1, 2, 3));
    kq_groundgenerator_insertmodel();
    kq_groundgenerator_setmodelscn3d(0, kq_testscn3d_bare({"m"}));
    kq_tolvenar_groundgeneratoruninstall();
    EXPECT_EQ(kq_groundgenerator_getbitmapheight(), nullptr);
    EXPECT_EQ(kq_groundgenerator_getnbmodel(), 0);
    EXPECT_EQ(kq_groundgenerator_getflag(), 0);
    EXPECT_EQ(liveblocks(), before);
}

} // namespace
