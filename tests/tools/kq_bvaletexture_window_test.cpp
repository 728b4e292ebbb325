// The paint tool's player drawing a video through a 3D material on a real
// window with a software OpenGL: the texture side follows the frame's
// larger side, the engine's "video" material is dynamic while it plays,
// and the temporary level and the 3D engine are gone afterwards. CTest runs this
// binary through scripts/run-engine.sh, which starts a virtual display.
#include <gtest/gtest.h>

#include <string>

// first: the window script's hooks
#include "kq_testglscript.h"
#include "kq_bitmap.h"
#include "kq_bvale.h"
#include "kq_driver.h"
#include "kq_eng3d.h"
#include "kq_material3d.h"
#include "kq_testfixtures.h"

namespace {

// What the player's pumps see of the engine's "video" material.
int side = 0;
bool dynamic = false;

int watchpoll(void *user, kq_tdriverevent *event)
{
    if (kq_eng3d_isinstalled() != 0) {
        kq_tmaterial3d *m = kq_eng3d_getnamedmaterial3d("video");
        kq_tbitmap *b = m != nullptr ? kq_material3d_getbitmap(m) : nullptr;
        if (b != nullptr) {
            side = kq_bitmap_getsizex(b) == kq_bitmap_getsizey(b) ? kq_bitmap_getsizex(b) : -1;
            dynamic = kq_material3d_isdynamic(m) != 0;
        }
    }
    return kq_testglscript_pollhook(user, event);
}

using kq_bvaletexturewindow = kq_testglscriptdirwindow;

TEST_F(kq_bvaletexturewindow, the_texture_side_follows_the_larger_side_and_nothing_is_left_after)
{
    kq_tdriverhooks h = *kq_driver_gethooks();
    h.pollevent = watchpoll;
    kq_driver_sethooks(&h);
    ASSERT_NE(kq_driver_extgetint(1), 0) << "the window has OpenGL";
    const int cases[][3] = {{320, 240, 256}, {640, 480, 512}, {800, 600, 1024}, {300, 600, 512}};
    char letter = 'a';
    for (const auto &c : cases) {
        // A sequence's frames are numbered after a name without digits.
        const std::string name = std::string("clip") + letter++;
        for (int i = 0; i < 3; i++) {
            kq_tbitmap *b = kq_bitmap_create("f", c[0], c[1], 24);
            kq_bitmap_drawbox(b, 0, 0, c[0], c[1], 255, 200, 60 * i, 40, 0, 255, 255, 255, 255);
            ASSERT_EQ(kq_bitmap_saveall(b, (name + std::to_string(i) + ".tga").c_str()), 0);
            kq_bitmap_free(b);
        }
        kq_tbvalevideo v{};
        v.crunch = 9;
        v.fps = 15;
        const std::string in = name + "0.tga", out = name + ".vid";
        v.input = in.c_str();
        v.output = out.c_str();
        ASSERT_EQ(kq_bvale_convertvideo(&v, nullptr), 3) << c[0] << " x " << c[1];
        side = 0;
        dynamic = false;
        const int before = liveblocks();
        kq_bvale_viewvideo(out.c_str(), "", 0x40);
        EXPECT_EQ(side, c[2]) << c[0] << " x " << c[1];
        EXPECT_TRUE(dynamic) << c[0] << " x " << c[1] << ": the frames' material is dynamic";
        EXPECT_EQ(kq_eng3d_isinstalled(), 0) << name;
        EXPECT_LE(liveblocks(), before) << name << ": no tracked block left";
    }
}

} // namespace
