// The terrain generator's window on a real window with a software OpenGL:
// what a person sees (empty, and with four pictures and two models), and a
// session of clicks that chooses a height bitmap, inserts a model,
// generates twice into the base editor and saves a ".gnd" file that the
// command line opens again. CTest runs this binary through
// scripts/run-engine.sh, which starts a virtual display when none is set.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// first: the dialog driver for real windows needs it
#include "kq_testglscript.h"
#include "kq_baseed.h"
#include "kq_bitmap.h"
#include "kq_groundgenerator.h"
#include "kq_scn3d.h"
#include "kq_testdialog.h"
#include "kq_testscn3d.h"
#include "kq_testwinbox.h"
#include "kq_tolvenar.h"

namespace {

kq_ttestglscript &script = kq_testglscript;
constexpr kq_ttestdialogsize kWindow{"Ground generator", 156, 126};

// What the test reads of the run at every pump.
std::function<void()> watch;

int watchpoll(void *user, kq_tdriverevent *event)
{
    if (watch)
        watch();
    return kq_testglscript_pollhook(user, event);
}

kq_ttestdialogpoint button(const char *text, int x, int y)
{
    return kq_testdialog_button(kWindow, text, x, y);
}

// A picture of bands: red along x, green along y, blue as given.
kq_tbitmap *bands(const char *name, int w, int h, int blue)
{
    kq_tbitmap *b = kq_bitmap_create(name, w, h, 24);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            kq_bitmap_setpixel(b, x, y, 255, x * 255 / (w - 1), y * 255 / (h - 1), blue);
    return b;
}

bool samepixels(kq_tbitmap *a, kq_tbitmap *b)
{
    if (a == nullptr || b == nullptr || a->sizex != b->sizex || a->sizey != b->sizey)
        return false;
    kq_bitmap_decrunch(a);
    kq_bitmap_decrunch(b);
    for (int y = 0; y < a->sizey; y++)
        for (int x = 0; x < a->sizex; x++) {
            int pa[4], pb[4];
            kq_bitmap_getpixel(a, x, y, &pa[0], &pa[1], &pa[2], &pa[3]);
            kq_bitmap_getpixel(b, x, y, &pb[0], &pb[1], &pb[2], &pb[3]);
            if (pa[1] != pb[1] || pa[2] != pb[2] || pa[3] != pb[3])
                return false;
        }
    return true;
}

class GroundGeneratorWindow : public kq_testglscriptdirwindow {
protected:
    void SetUp() override
    {
        kq_testglscriptdirwindow::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        kq_tdriverhooks h = *kq_driver_gethooks();
        h.pollevent = watchpoll;
        kq_driver_sethooks(&h);
        watch = nullptr;
        // The program's lends: the "gnd" row of the command line.
        kq_groundgenerator_lend();
        kq_groundgenerator_install();
        kq_testglscript_idleincorner(kq_testglscript_later(900));
        kq_screen_clear();
    }
    void TearDown() override
    {
        watch = nullptr;
        if (hooks != nullptr) {
            kq_groundgenerator_free();
            kq_scn3d_free(kq_baseed_getptrscn3d());
            kq_baseed_setptrscn3d(nullptr);
        }
        kq_testglscriptdirwindow::TearDown();
    }
    kq_ttestdialogwindowdriver dialog;
};

} // namespace

// Four pictures and two models saved as a ".gnd" file: the command line
// opens it in the window, which shows their thumbnails.
TEST_F(GroundGeneratorWindow, a_gnd_file_of_four_pictures_and_two_models_opens_as_its_golden_picture)
{
    kq_groundgenerator_setbitmapheight(bands("h", 16, 16, 0));
    kq_groundgenerator_setbitmapground(bands("g", 40, 24, 255));
    kq_groundgenerator_setbitmapheightceiling(bands("hc", 8, 8, 128));
    kq_tbitmap *gc = kq_bitmap_create("gc", 32, 32, 24);
    for (int y = 0; y < 32; y++)
        for (int x = 0; x < 32; x++)
            kq_bitmap_setpixel(gc, x, y, 255, ((x ^ y) & 8) != 0 ? 255 : 0, 160, 0);
    kq_groundgenerator_setbitmapgroundceiling(gc);
    for (const char *name : {"tree", "rock"}) {
        kq_groundgenerator_insertmodel();
        kq_groundgenerator_setmodelscn3d(kq_groundgenerator_getnbmodel() - 1, kq_testscn3d_bare({name}));
    }
    ASSERT_EQ(kq_groundgenerator_save("four.gnd"), 0);
    kq_groundgenerator_free();
    int models = -1;
    watch = [&models] {
        if (models < 0 && kq_groundgenerator_getbitmapheight() != nullptr)
            models = kq_groundgenerator_getnbmodel();
    };
    std::vector<uint16_t> shown;
    script.snapshots[kq_testglscript_later(8)] = &shown;
    dialog.click(12, kq_testdialog_close(kWindow));
    EXPECT_EQ(kq_tolvenar_command("four.gnd"), 1);
    EXPECT_EQ(models, 2);
    EXPECT_EQ(kq_groundgenerator_getbitmapheight(), nullptr) << "closing freed the pictures";
    ASSERT_EQ(shown.size(), static_cast<size_t>(kq_testwinbox_width * kq_testwinbox_height));
    EXPECT_TRUE(kq_testwinbox_checkgolden(kq_testglscript_frame(shown), "tools", "groundgenerator-full"));
}

// A person's session: "Height bitmap" and "Insert model" through their file
// selectors, Generate twice (the editor's first scene freed by the second),
// Save as "map.gnd"; the command line opens that file with the same picture
// and model.
TEST_F(GroundGeneratorWindow, a_session_generates_into_the_base_editor_and_saves_a_gnd_the_command_line_opens)
{
    kq_tbitmap *height = bands("h", 16, 16, 40);
    ASSERT_EQ(kq_bitmap_saveall(height, "h.bvf"), 0);
    kq_tscn3d *tree = kq_testscn3d_bare({"tree"});
    ASSERT_EQ(kq_scn3d_save(tree, "tree.scn"), 0);
    kq_scn3d_free(tree);

    std::vector<uint16_t> empty;
    script.snapshots[kq_testglscript_later(4)] = &empty;
    int n = dialog.click(6, button("Height bitmap ", 4, 42));
    n = dialog.file(n + 4, 0);
    n = dialog.click(n + 4, button("Insert model", 101, 72));
    n = dialog.file(n + 4, 0);
    dialog.click(n + 4, button("  Generate  ", 101, 114));
    // Generation shows its progress over a number of frames: each next step
    // is scheduled once the editor's scene changed.
    std::vector<kq_tscn3d *> scenes;
    bool firstfreed = false;
    const kq_ttestdialogpoint generate = button("  Generate  ", 101, 114), save = button("Save", 25, 114);
    const kq_ttestdialogpoint close = kq_testdialog_close(kWindow);
    const kq_ttestdialogrect input = kq_testdialog_fileinput();
    const kq_ttestdialogrect select = kq_testdialog_fileselectbutton();
    watch = [&] {
        kq_tscn3d *s = kq_baseed_getptrscn3d();
        if (s == nullptr || (!scenes.empty() && scenes.back() == s))
            return;
        scenes.push_back(s);
        if (scenes.size() == 1) {
            ASSERT_EQ(kq_scn3d_getparentclass(s), nullptr);
            kq_scn3d_setparentclass(s, &firstfreed, [](void *p) { *static_cast<bool *>(p) = true; });
            dialog.click(4, generate);
            return;
        }
        int k = dialog.click(4, save);
        // The selector shows the last path chosen ("h.bvf"): rubbed out first.
        k = dialog.click(k + 4, {input.x + 4, input.y + input.h / 2});
        for (int b = 0; b < 6; b++)
            kq_testglscript_key(kq_testglscript_later(k + 2 + 2 * b), SDL_SCANCODE_BACKSPACE);
        k += 14;
        kq_testglscript_text(kq_testglscript_later(k), "map.gnd");
        kq_testglscript_key(kq_testglscript_later(k + 10), SDL_SCANCODE_RETURN);
        k = dialog.click(k + 14, {select.x + 6, select.y + select.h / 2});
        dialog.click(k + 6, close);
    };
    kq_groundgenerator_launch();
    watch = nullptr;
    ASSERT_EQ(empty.size(), static_cast<size_t>(kq_testwinbox_width * kq_testwinbox_height));
    EXPECT_TRUE(kq_testwinbox_checkgolden(kq_testglscript_frame(empty), "tools", "groundgenerator-empty"));
    ASSERT_EQ(scenes.size(), 2u);
    EXPECT_TRUE(firstfreed) << "the second Generate freed the first scene";
    EXPECT_EQ(kq_baseed_getptrscn3d(), scenes[1]) << "the scene stays with the base editor";
    EXPECT_STREQ(kq_scn3d_getname(scenes[1]), "Groundgenerator");
    ASSERT_TRUE(std::filesystem::exists("map.gnd"));

    bool same = false;
    int models = -1;
    std::string model;
    watch = [&] {
        kq_tbitmap *b = kq_groundgenerator_getbitmapheight();
        if (models >= 0 || b == nullptr)
            return;
        same = samepixels(b, height);
        models = kq_groundgenerator_getnbmodel();
        if (models > 0 && kq_groundgenerator_getmodelscn3d(0) != nullptr)
            model = kq_scn3d_getname(kq_groundgenerator_getmodelscn3d(0));
    };
    dialog.click(6, kq_testdialog_close(kWindow));
    EXPECT_EQ(kq_tolvenar_command("map.gnd"), 1);
    EXPECT_TRUE(same) << "the height bitmap came back pixel for pixel";
    EXPECT_EQ(models, 1);
    EXPECT_EQ(model, "tree");
    kq_bitmap_free(height);
}
