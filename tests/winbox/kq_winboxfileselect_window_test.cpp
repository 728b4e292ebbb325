// The file selector over a fixed tree and the colour picker on a real
// window with a software OpenGL: CTest runs this binary through
// scripts/run-engine.sh, which starts a virtual display when none is set.
// Mouse buttons go through SDL's event queue frame by frame as the driver's
// pump begins each frame; the pointer position is scripted alongside.
#include <gtest/gtest.h>

#include <SDL.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "kq_bitmap.h"
#include "kq_driver.h"
#include "kq_driverhost.h"
#include "kq_driversdl.h"
#include "kq_file.h"
#include "kq_mouse.h"
#include "kq_screen.h"
#include "kq_str.h"
#include "kq_testglwindow.h"
#include "kq_testwinbox.h"
#include "kq_winbox.h"
#include "kq_winboxcolor.h"
#include "kq_winboxfileselect.h"
#include "kq_winboxwindow.h"

namespace fs = std::filesystem;

namespace {

constexpr int framecap = 200;
// Both dialogs whole on the screen (the picker's client is 700 pixels wide).
constexpr int screenw = 800, screenh = 600;
// The tree is at a fixed place: the dialog shows the current directory.
constexpr const char *fixedtree = "/tmp/kq_fileselect_golden";

struct kq_tpickscript {
    std::map<int, std::vector<SDL_Event>> events;
    std::map<int, std::pair<int, int>> pointer;
    std::map<int, std::vector<uint16_t> *> snapshots; // the frame buffer as presented before that pump
    int frame = -1;
    bool drained = true;
    int x = 0, y = 0;
};
kq_tpickscript script;

void click(int frame, int x, int y)
{
    script.pointer[frame - 1] = {x, y};
    for (int k = 0; k < 2; k++) {
        SDL_Event e{};
        e.type = k == 0 ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = k == 0 ? SDL_PRESSED : SDL_RELEASED;
        script.events[frame + k].push_back(e);
    }
}

int pollhook(void *, kq_tdriverevent *event)
{
    if (script.drained) {
        script.drained = false;
        script.frame++;
        if (script.frame > framecap)
            throw std::runtime_error("dialog script: frame cap passed");
        auto shot = script.snapshots.find(script.frame);
        if (shot != script.snapshots.end())
            shot->second->assign(kq_screen_getbuffer(), kq_screen_getbuffer() + screenw * screenh);
        auto at = script.pointer.find(script.frame);
        if (at != script.pointer.end()) {
            script.x = at->second.first;
            script.y = at->second.second;
        }
        static auto push = KQ_SDLFUNCTION(SDL_PushEvent);
        for (SDL_Event &e : script.events[script.frame])
            push(&e);
    }
    const int r = kq_driverhost_pollevent(event);
    if (r == 0)
        script.drained = true;
    return r;
}

int pointerhook(void *, int *x, int *y)
{
    *x = script.x;
    *y = script.y;
    return 0;
}

kq_ttestframe framefrom(const std::vector<uint16_t> &pixels)
{
    kq_ttestframe f;
    f.width = screenw;
    f.height = screenh;
    f.pixels = pixels;
    return f;
}

// The client's top-left corner of a centred window over this bitmap; the
// frame's corner and width in the last three.
struct kq_tplace {
    int x, y, wx, wy, ww;
};
kq_tplace place(kq_tbitmap *b)
{
    kq_twbwindow *w = kq_winbox_windowcreate("Probe", b, nullptr, kq_wbwindow_flagnone, -1, -1);
    if (w == nullptr)
        return {};
    const kq_tplace p{w->posx + w->bordersize, w->posy + w->headsize, w->posx, w->posy,
                      w->clientsizex + 2 * w->bordersize};
    kq_winbox_windowkill(w);
    return p;
}

class kq_winboxfileselectwindow : public kq_testglwindow {
protected:
    void SetUp() override
    {
        kq_testglwindow::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        kq_screen_setmode(screenw, screenh, 32, -1, "opengl1");
        ASSERT_EQ(kq_screen_getsizex(), screenw);
        kq_mouse_resetclipping();
        kq_tdriverhooks h = *kq_driver_gethooks();
        h.pollevent = pollhook;
        h.getpointer = pointerhook;
        kq_driver_sethooks(&h);
        script = kq_tpickscript{};
    }
};

TEST_F(kq_winboxfileselectwindow, the_file_selector_over_a_fixed_tree_matches_its_golden_picture)
{
    const fs::path base = fixedtree, saved = fs::current_path();
    fs::remove_all(base);
    fs::create_directories(base / "tree" / "levels");
    fs::create_directories(base / "tree" / "Sounds");
    fs::create_directories(base / "volumes" / "cdrom");
    const std::pair<const char *, size_t> files[] = {
        {"main.zov", 5000}, {"Menu.ZOV", 100}, {"intro.zox", 2048}, {"readme.txt", 10}};
    for (const auto &f : files)
        std::ofstream(base / "tree" / f.first, std::ios::binary) << std::string(f.second, 'x');
    kq_driver_setvolumeroot((base / "volumes").c_str());
    kq_file_setcurrentdirectory((base / "tree/").c_str());

    kq_screen_clear();
    const kq_tplace p = place(kq_winbox_windowcreatebitmap("Probe", 319, 190, nullptr, 0, 0, 0));
    // The pointer over row 1, the picture, then "Cancel" on its own part.
    script.pointer[0] = {p.x + 60, p.y + 26 + 3 + 12 + 5};
    std::vector<uint16_t> shot;
    script.snapshots[3] = &shot;
    click(6, p.x + 2 * 272 + 60, p.y + 2 * 177 + 4);
    char path[kq_winbox_pathsize] = "level1";
    kq_winbox_fileselect("Load script", "zov,zox", path, 0, 0);
    EXPECT_STREQ(path, "");

    fs::current_path(saved);
    kq_driver_setvolumeroot(nullptr);
    fs::remove_all(base);
    ASSERT_EQ(shot.size(), static_cast<size_t>(screenw * screenh));
    EXPECT_TRUE(kq_testwinbox_checkgolden(framefrom(shot), "fileselect"));
}

TEST_F(kq_winboxfileselectwindow, the_colour_picker_matches_its_golden_picture)
{
    kq_screen_clear();
    const kq_tplace p = place(kq_bitmap_copy(ptr_twinbox.colorpck));
    // A sample from one of the swatches, the picture with the pointer away, then the close box.
    click(2, p.x + 55, p.y + 50);
    std::vector<uint16_t> shot;
    script.snapshots[5] = &shot;
    script.pointer[4] = {p.x + 600, p.y + 100};
    click(8, p.wx + p.ww - 3, p.wy + 3);
    int a = 200, r = 10, g = 20, b = 30;
    EXPECT_EQ(kq_winbox_selectcolor(&a, &r, &g, &b), 0);
    kq_tbitmap *skin = kq_bitmap_copy(ptr_twinbox.colorpck);
    kq_bitmap_decrunch(skin);
    int pa = 0, pr = 0, pg = 0, pb = 0;
    kq_bitmap_getpixel(skin, 55, 50, &pa, &pr, &pg, &pb);
    kq_bitmap_free(skin);
    // The screen holds RGB565: the top bits of each channel.
    pr &= 0xF8;
    pg &= 0xFC;
    pb &= 0xF8;
    EXPECT_EQ(a, 200);
    EXPECT_EQ(r, pr + (pr >> 5));
    EXPECT_EQ(g, pg + (pg >> 6));
    EXPECT_EQ(b, pb + (pb >> 5));
    EXPECT_GT(r, 200);
    ASSERT_EQ(shot.size(), static_cast<size_t>(screenw * screenh));
    EXPECT_TRUE(kq_testwinbox_checkgolden(framefrom(shot), "selectcolor"));
}

} // namespace
