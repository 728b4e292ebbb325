// The paint tool on a real window with a software OpenGL: the view frames
// read back equal the golden frames of the null present, and a picture
// saved as a person saves it ("Save picture", a typed "x.BVF", a crunch
// level from the list) reloads pixel for pixel. CTest runs this binary
// through scripts/run-engine.sh, which starts a virtual display.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

// first: the dialog driver for real windows needs it
#include "kq_testglscript.h"
#include "kq_bitmap.h"
#include "kq_bvale.h"
#include "kq_str.h"
#include "kq_testbvale.h"
#include "kq_testdialog.h"
#include "kq_testfiletree.h"
#include "kq_testwinbox.h"
#include "kq_winbox.h"
#include "kq_winboxwindow.h"

namespace {

using kq_bvalewindow = kq_testglscriptidlewindow;

TEST_F(kq_bvalewindow, the_view_frames_shown_on_the_window_equal_the_golden_frames)
{
    const std::pair<void (*)(), const char *> scenes[] = {{kq_testbvale_zoomscene, "bvale-zoom2"},
                                                          {kq_testbvale_alphascene, "bvale-alpha"}};
    for (const auto &[scene, name] : scenes) {
        scene();
        kq_bvale_display();
        const kq_ttestframe shown = kq_testglscript_shown();
        const kq_ttestframe golden = kq_testwinbox_golden("tools", name);
        ASSERT_EQ(golden.pixels.size(), static_cast<size_t>(640 * 480)) << name;
        EXPECT_TRUE(shown.pixels == golden.pixels) << name << " " << kq_testpresent_writepng(shown, name);
        kq_testbvale_end();
    }
}

// The sandbox at a fixed place, since the selector shows its path.
struct kq_tfixedtree {
    std::string saved;
    std::unique_ptr<kq_ttestfiletree> tree;
    kq_tfixedtree()
    {
        const char *t = std::getenv("TMPDIR");
        saved = t != nullptr ? t : "";
        setenv("TMPDIR", "/tmp/kqbv", 1);
        std::filesystem::create_directories("/tmp/kqbv");
        tree = std::make_unique<kq_ttestfiletree>("tree");
    }
    ~kq_tfixedtree()
    {
        tree.reset();
        std::filesystem::remove_all("/tmp/kqbv");
        setenv("TMPDIR", saved.c_str(), 1);
    }
};

// A person draws a line, a box, a circle with a brush, a fill and a
// Smooth rectangle: the previews mid-drag and the result as the window
// shows them, and the picture the scripted host gives.
TEST_F(kq_bvalewindow, a_drawing_session_shows_its_previews_and_gives_the_scripted_hosts_picture)
{
    kq_testglscript.idle = false;
    std::vector<uint16_t> previews[kq_testbvale_nbpreview];
    kq_ttestbvalescript script;
    script.click = [](int n, int x, int y) { kq_testglscript_click(kq_testglscript_later(n), x, y); };
    script.move = [](int n, int x, int y) { kq_testglscript.pointer[kq_testglscript_later(n)] = {x, y}; };
    script.right = [](int n) {
        kq_testglscript_button(kq_testglscript_later(n), SDL_BUTTON_RIGHT, true);
        kq_testglscript_button(kq_testglscript_later(n + 1), SDL_BUTTON_RIGHT, false);
    };
    script.snapshot = [&previews](int n, int k) { kq_testglscript.snapshots[kq_testglscript_later(n)] = &previews[k]; };
    kq_testbvale_session(script);
    const kq_ttestframe shown = kq_testglscript_shown();
    kq_testglscript.snapshots.clear();
    EXPECT_EQ(kq_testbvale_hash(ptr_tbvale.picture), kq_testbvale_sessionhash);
    EXPECT_TRUE(kq_testwinbox_checkgolden(shown, "tools", "bvale-session"));
    const char *names[kq_testbvale_nbpreview] = {"bvale-session-line", "bvale-session-box", "bvale-session-circle"};
    for (int k = 0; k < kq_testbvale_nbpreview; k++) {
        ASSERT_EQ(previews[k].size(), static_cast<size_t>(640 * 480)) << names[k];
        EXPECT_TRUE(kq_testwinbox_checkgolden(kq_testglscript_frame(previews[k]), "tools", names[k]));
    }
    kq_testbvale_end();
}

// A typed "x.BVF" and level 6 from the list write a file that reloads the same.
TEST_F(kq_bvalewindow, saving_x_bvf_at_level_6)
{
    kq_tfixedtree fixed;
    const std::filesystem::path dir = fixed.tree->root / "tree";
    kq_tbitmap *other = kq_testbvale_pattern("brush", 4, 4, 32);
    ASSERT_EQ(kq_bitmap_saveall(other, (dir / "brush.bvf").c_str()), 0);
    kq_bitmap_free(other);
    kq_tbitmap *b = kq_testbvale_pattern("pic", 16, 16, 24);
    kq_bitmap_decrunch(b);
    const std::vector<uint8_t> pixels(b->picture, b->picture + b->size);

    // The name typed into the selector's input, Return, then "Select" on
    // its left end (it reaches under "Cancel"); level 6 from the list.
    const kq_ttestdialogrect input = kq_testdialog_fileinput();
    const kq_ttestdialogrect select = kq_testdialog_fileselectbutton();
    kq_ttestdialogwindowdriver dialog;
    std::vector<uint16_t> selector, levels;
    int n = dialog.click(4, {input.x + 4, input.y + input.h / 2});
    kq_testglscript_text(kq_testglscript_later(n + 2), "x.BVF");
    kq_testglscript_key(kq_testglscript_later(n + 10), SDL_SCANCODE_RETURN);
    kq_testglscript.snapshots[kq_testglscript_later(n + 15)] = &selector;
    n = dialog.click(n + 16, {select.x + 6, select.y + select.h / 2});
    kq_testglscript.snapshots[kq_testglscript_later(n + 8)] = &levels;
    dialog.listselect(n + 10, 6);
    ptr_tbvale = {};
    kq_bvale_saveas(b);
    kq_testglscript.snapshots.clear();
    EXPECT_STREQ(ptr_tbvale.filename, "x.BVF");
    kq_tbitmap *back = kq_bitmap_loadall((dir / "x.BVF").c_str());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(kq_bitmap_getcrunch(back), 6) << "stored at the chosen level";
    kq_bitmap_decrunch(back);
    EXPECT_TRUE(std::vector<uint8_t>(back->picture, back->picture + back->size) == pixels);
    kq_bitmap_free(back);
    kq_bitmap_free(b);
    ptr_tbvale = {};
    ASSERT_EQ(selector.size(), static_cast<size_t>(640 * 480));
    ASSERT_EQ(levels.size(), static_cast<size_t>(640 * 480));
    EXPECT_TRUE(kq_testwinbox_checkgolden(kq_testglscript_frame(selector), "tools", "bvale-savepicture"));
    EXPECT_TRUE(kq_testwinbox_checkgolden(kq_testglscript_frame(levels), "tools", "bvale-crunchlevels"));
}

} // namespace
