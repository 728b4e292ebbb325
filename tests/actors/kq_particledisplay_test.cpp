/*
 * Checks how particles are drawn, along three routes. With a null level they go to the 2D screen,
 * and the frame is compared with one drawn by direct rotozoom calls. With a level they go through
 * the 3D engine, where one fixture reads the recorded back end calls and another compares rendered
 * pictures. The tests launch particles through the same helper and then adjust the fields of the
 * returned record before displaying them. The fixtures install the particle module over a zeroed
 * global record and uninstall it before zeroing that record again, so the order in set-up and
 * tear-down matters.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "kq_base.h"
#include "kq_bitmap.h"
#include "kq_eng3d.h"
#include "kq_lowmem.h"
#include "kq_math.h"
#include "kq_model.h"
#include "kq_particle.h"
#include "kq_render.h"
#include "kq_scn3d.h"
#include "kq_screen.h"
#include "kq_skin.h"
#include "kq_testeng3d.h"
#include "kq_testgolden3d.h"
#include "kq_testwinbox.h"
#include "kq_thread.h"
#include "kq_world3d.h"
#include "kq_xarray.h"

namespace {

// One picture particle launched plainly, then placed by hand.
kq_tparticle *particle(float x, float y, float z, int render, kq_tbitmap *bitmap, int material = 0)
{
    // These setters fill shared launch settings that the launch then turns into a particle, so
    // they must come before it. Setting them again on each call keeps one test's choices out of
    // the next particle.
    kq_particle_setflag(0, 0, 1);
    kq_particle_setinstance(nullptr, material, bitmap, render, 0, 0, 32, 16);
    kq_particle_setpos(x, y, z, 0);
    kq_particle_setemittersize(0, 0, 0);
    kq_particle_setglobalcolor(255, 255, 255);
    kq_particle_setstartcolor(0, 0);
    kq_particle_setcolor(255, 255, 255, 255, 255, 255, 255, 255);
    kq_particle_setscale(1, 1);
    kq_particle_launch(nullptr, 1);
    return static_cast<kq_tparticle *>(kq_xarray_getptrcell(kq_particle_getxarray()));
}

// A 16 x 16 picture with its own alpha: a ramp across, colours down.
kq_tbitmap *ramp()
{
    kq_tbitmap *b = kq_bitmap_create("ramp", 16, 16, 32);
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++) {
            // Four bytes per pixel and 16 pixels per row: pixel (2, 1) starts at byte 4 * 18 = 72.
            uint8_t *p = b->picture + 4 * (y * 16 + x);
            // Steps of 17 reach exactly 255 at x 15. The alpha below, x * y, is 0 along the top
            // row and left column and reaches 225 in the far corner, so blends meet many
            // strengths.
            p[0] = static_cast<uint8_t>(x * 17);
            p[1] = static_cast<uint8_t>(y * 16);
            p[2] = 200;
            p[3] = static_cast<uint8_t>(x * y);
        }
    return b;
}

// ---- 2D: pictures on the 64 x 48 screen, presented by the null present ----

class ParticleDisplay2d : public kq_testgolden3d {
protected:
    void SetUp() override
    {
        kq_testgolden3d::SetUp();
        smallscreen();
        // Clears whatever an earlier test left in the global record before the module is installed
        // on it.
        ptr_tglobalparticle = kq_tglobalparticle{};
        ASSERT_NE(kq_particle_install(), nullptr);
        bitmap = ramp();
    }
    void TearDown() override
    {
        kq_particle_uninstall();
        ptr_tglobalparticle = kq_tglobalparticle{};
        kq_bitmap_free(bitmap);
        kq_testgolden3d::TearDown();
    }
    // The frame shown after draw, over a patterned screen.
    kq_ttestframe shown(const std::function<void()> &draw)
    {
        uint16_t *screen = ptr_tscreenbase.buffer;
        // The same pattern lies under each frame, so frames can be compared and a blend that reads
        // the screen shows its effect. The values wrap at 16 bits: pixel 1772 gives 65564, stored
        // as 28.
        for (int i = 0; i < 64 * 48; i++)
            screen[i] = static_cast<uint16_t>(i * 37);
        draw();
        // Frames presented while drawing are dropped, so the flush below must account for exactly
        // one.
        present->frames.clear();
        kq_driver_screenflush2d();
        EXPECT_EQ(present->frames.size(), 1u);
        // The check above does not end the test when it fails, so an empty list has to be handled
        // before taking its first element.
        return present->frames.empty() ? kq_ttestframe{} : present->frames[0];
    }
    kq_tbitmap *bitmap = nullptr;
};

// The draw mode of each shader type, as the editor's preview shows them.
TEST_F(ParticleDisplay2d, each_render_type_draws_with_its_mode_and_others_draw_nothing)
{
    // Indexed by render type, and several types share a mode: 3, 13 and 18 all draw with mode 10.
    const int modes[26] = {0, 0, 0, 10, 2, 4, 6, 1, 11, 3, 5, 7, 0, 10, 2, 4, 6, 8, 10, 1, 11, 3, 5, 7, 9, 11};
    for (int render = 0; render < 26; render++) {
        const kq_ttestframe drawn = shown([&] {
            kq_tparticle *p = particle(30, 20, 0, render, bitmap);
            p->globalcolor[0] = 200;
            p->color[0] = 180;
            kq_particle_display(nullptr);
        });
        // The particle would otherwise still be in the list and be drawn again in the next round.
        kq_particle_deleteall();
        const kq_ttestframe want = shown([&] {
            // A side of 16 centred on (30, 20) starts at (22, 12). Each colour is multiplied by
            // the global colour and shifted right by 8: 200 gives 199 and 255 gives 254. The alpha
            // of 180 goes through unchanged.
            kq_screen_drawbitmaprotozoom(22, 12, 16, 16, 0, 0, 16, 16, 0, bitmap, modes[render], 180,
                                         (200 * 255) >> 8, 254, 254);
        });
        EXPECT_TRUE(drawn.pixels == want.pixels) << render;
    }
    const kq_ttestframe none = shown([] {});
    // Tries the values just outside both ends of the table and one far beyond it.
    for (int render : {-1, 26, 1000}) {
        const kq_ttestframe drawn = shown([&] {
            particle(30, 20, 0, render, bitmap);
            kq_particle_display(nullptr);
        });
        kq_particle_deleteall();
        EXPECT_TRUE(drawn.pixels == none.pixels) << render;
    }
}

TEST_F(ParticleDisplay2d, full_colour_modulates_with_254_and_half_alpha_draws_127)
{
    const kq_ttestframe drawn = shown([&] {
        kq_tparticle *p = particle(20.7f, 30.2f, 0, 25, bitmap);
        p->alphafactor = 0.5f;
        p->scale = 1.5f; // a side of 24
        p->ang[2] = 1024.9f;
        kq_particle_display(nullptr);
    });
    const kq_ttestframe want = shown([&] {
        // Fractions are dropped: 20.7 - 12 gives 8, 30.2 - 12 gives 18, the angle 1024.9 gives
        // 1024 and the alpha 255 * 0.5 gives 127.
        kq_screen_drawbitmaprotozoom(8, 18, 24, 24, 0, 0, 16, 16, 1024, bitmap, 11, 127, 254, 254, 254);
    });
    EXPECT_TRUE(drawn.pixels == want.pixels);
    EXPECT_TRUE(kq_testpresent_checkcrc(drawn, kq_testpresent_crc(want), "particle2d"));
    // Guards against both frames being the bare background, which would also make them equal.
    EXPECT_FALSE(drawn.pixels == shown([] {}).pixels);
}

TEST_F(ParticleDisplay2d, a_depth_window_of_10_to_20_draws_its_ends_and_nothing_outside)
{
    kq_particle_setzlimit(10, 20);
    const kq_ttestframe drawn = shown([&] {
        // The centres lie at x 8, 24, 40 and 56, so the squares of 16 do not overlap and a
        // particle wrongly drawn shows up in a place of its own.
        const float z[4] = {5, 10, 20, 25};
        for (int i = 0; i < 4; i++)
            particle(8.0f + 16.0f * static_cast<float>(i), 24, z[i], 12, bitmap);
        kq_particle_display(nullptr);
    });
    const kq_ttestframe want = shown([&] {
        // Newest first: the particle at z 20, then the one at z 10.
        kq_screen_drawbitmaprotozoom(32, 16, 16, 16, 0, 0, 16, 16, 0, bitmap, 0, 255, 254, 254, 254);
        kq_screen_drawbitmaprotozoom(16, 16, 16, 16, 0, 0, 16, 16, 0, bitmap, 0, 255, 254, 254, 254);
    });
    EXPECT_TRUE(drawn.pixels == want.pixels);
}

TEST_F(ParticleDisplay2d, no_bitmap_or_a_scale_of_0_draws_nothing)
{
    const kq_ttestframe none = shown([] {});
    const kq_ttestframe drawn = shown([&] {
        particle(30, 20, 0, 12, nullptr);
        // Type 12 normally draws, so only the missing bitmap and the zero scale can account for
        // the blank result.
        particle(30, 20, 0, 12, bitmap)->scale = 0;
        kq_particle_display(nullptr);
    });
    EXPECT_TRUE(drawn.pixels == none.pixels);
}

// ---- 3D through the recording back end ----

class ParticleDisplay3d : public kq_testeng3d {
protected:
    void SetUp() override
    {
        kq_testeng3d::SetUp();
        // Streams and a level keep their small blocks once made: one round first.
        for (int round = 0; round < 2; round++) {
            kq_scratchbuffer_install();
            kq_stream_install();
            if (round == 0) {
                kq_base_free(kq_base_new());
                kq_stream_uninstall();
                kq_scratchbuffer_uninstall();
                // Taken after the first round is undone, so it counts just the blocks that stay.
                // The installs of the second round remain in place for the test.
                blocks = kq_lowmem_getnbusedblock();
            }
        }
        install(0, 50);
        level = kq_base_new();
        ASSERT_NE(level, nullptr);
        // The camera angle and the world matrix must describe the same half turn, 4096, so they
        // are set together.
        level->cameraangley = 4096;
        kq_math_angletomatrixxzy(&level->world->matrix, 0, 4096, 0);
        level->world->sector[0].flags = kq_world3dsector_flagdisplayed;
        ptr_tglobalparticle = kq_tglobalparticle{};
        ASSERT_NE(kq_particle_install(), nullptr);
        kq_testeng3d_calls.clear();
    }
    void TearDown() override
    {
        // Takes things down in reverse: particles first, then the level, the engine, and the
        // streams and scratch buffer set up before them.
        kq_particle_uninstall();
        ptr_tglobalparticle = kq_tglobalparticle{};
        kq_base_free(level);
        kq_eng3d_uninstall();
        kq_stream_uninstall();
        kq_scratchbuffer_uninstall();
        kq_testeng3d::TearDown();
    }
    // The back end's calls of one frame of the particles.
    std::vector<std::string> frame()
    {
        kq_testeng3d_calls.clear();
        kq_eng3d_begin3d();
        kq_particle_display(level);
        kq_eng3d_end3d();
        std::vector<std::string> out;
        // The start and stop entries are left out, and a begin carries its vertex count, so a test
        // can compare plain strings.
        for (const kq_teng3dcall &c : kq_testeng3d_calls)
            if (c.name != "start" && c.name != "stop")
                out.push_back(c.name == "begin" ? "begin " + std::to_string(c.count) : c.name);
        return out;
    }
    kq_tbase *level = nullptr;
};

TEST_F(ParticleDisplay3d, each_picture_particle_is_one_square_of_four_vertices)
{
    particle(-50, 0, 500, 12, nullptr)->ang[1] = 4096;
    particle(50, 0, 500, 12, nullptr)->ang[1] = 4096;
    const std::vector<std::string> square = {"shader", "begin 4", "vertex", "vertex", "vertex", "vertex", "end"};
    // Two particles must give 14 entries: the squares are not joined into one batch, and the
    // shader is sent again for the second.
    std::vector<std::string> two = square;
    two.insert(two.end(), square.begin(), square.end());
    EXPECT_EQ(frame(), two);
}

// Skins show their pose in the scene's camera offset from the particle
// (the world's camera stands at 0): set only when posed.
TEST_F(ParticleDisplay3d, model_particles_pose_their_skin_only_in_a_rendered_sector_and_never_a_custom_one)
{
    ASSERT_EQ(kq_base_insertmodel(level, "spark"), 0);
    kq_tmodel *model = kq_base_getindexedmodel(level, 0);
    model->skin = kq_skin_new();
    kq_tscn3d *scene = kq_scn3d_new();
    model->skin->scn3d[0] = scene;
    // The scene is empty, so no call to the back end can show that it was posed. Its camera x
    // tells instead: it becomes 0 - 2 = -2 when posed and keeps the marker -1234 otherwise.
    struct {
        bool custom, rendered, posed;
    } const cases[] = {{false, true, true}, {false, false, false}, {true, true, false}};
    for (const auto &c : cases) {
        scene->camerax = -1234;
        model->customskin = c.custom ? model : nullptr;
        level->world->sector[0].flags = c.rendered ? kq_world3dsector_flagdisplayed : 0;
        kq_tparticle *p = particle(2, 0, 100, 12, nullptr);
        p->model = model;
        p->sector = 0;
        EXPECT_TRUE(frame().empty()) << c.custom << c.rendered;
        EXPECT_EQ(scene->camerax, c.posed ? -2.0f : -1234.0f) << c.custom << c.rendered;
        kq_particle_deleteall();
    }
    // Picture particles are drawn in any sector.
    level->world->sector[0].flags = 0;
    kq_tparticle *p = particle(0, 0, 500, 12, nullptr);
    p->sector = 0;
    p->ang[1] = 4096;
    // One square makes seven entries: the shader, the begin, four vertices and the end.
    EXPECT_EQ(frame().size(), 7u);
    // The last case leaves customskin set, and the skin still points to the scene. Both are
    // cleared before the scene is freed, so that tear-down does not meet a stale pointer.
    model->customskin = nullptr;
    model->skin->scn3d[0] = nullptr;
    kq_scn3d_free(scene);
}


// The back end takes each colour as the vertex's times the shader's over
// 255, and u, v as given, all in one fixed unit k.
TEST_F(ParticleDisplay3d, a_picture_particle_sends_its_faded_colours_and_its_map_corners)
{
    kq_tparticle *p = particle(0, 0, 500, 19, nullptr);
    p->ang[1] = 4096;
    p->color[0] = 100;
    p->alphafactor = 0.5f;
    p->color[1] = 200;
    p->color[2] = 100;
    p->color[3] = 50;
    p->colorfactor = 0.5f;
    p->globalcolor[0] = 11;
    p->mapx = 3;
    p->mapy = 5;
    p->sizemap = 10;
    frame();
    std::vector<const kq_teng3dcall *> v;
    for (const kq_teng3dcall &c : kq_testeng3d_calls) {
        if (c.name == "shader") {
            EXPECT_EQ(c.type, 19);
        }
        if (c.name == "vertex")
            v.push_back(&c);
    }
    ASSERT_EQ(v.size(), 4u);
    // The fifth value after the position is u, which is 3 at the first corner, so dividing by 3
    // yields the unit without fixing it in the test.
    const float k = v[0]->value[7] / 3;
    const float uv[4][2] = {{3, 5}, {13, 5}, {13, 15}, {3, 15}};
    for (int i = 0; i < 4; i++) {
        const float *x = v[i]->value;
        // Alpha is 100 * 0.5 = 50. The colours 200, 100 and 50 are halved, and the first is then
        // scaled by 11 / 255 to about 4.3. The corners run from (3, 5) to (13, 15), the map size
        // of 10 added to each start.
        const float want[6] = {50, 100 * 11 / 255.0f, 50, 25, uv[i][0], uv[i][1]};
        for (int c = 0; c < 6; c++)
            EXPECT_NEAR(x[3 + c], want[c] * k, 1e-3f * k * 50) << i << " " << c;
    }
    // A square around the centre of the screen, its side 16 units.
    EXPECT_NEAR(v[0]->value[0] + v[1]->value[0], 640, 1e-2);
    EXPECT_NEAR(v[1]->value[1] + v[2]->value[1], 480, 1e-2);
}

// ---- 3D golden pictures from the software renderer ----

class ParticleGolden : public kq_testgolden3d {
protected:
    void SetUp() override
    {
        kq_testgolden3d::SetUp();
        smallscreen();
        // The engine is not installed here, because billboards installs and removes it on each run
        // with a different number of slots.
        level = kq_base_new();
        level->cameraangley = 4096;
        kq_math_angletomatrixxzy(&level->world->matrix, 0, 4096, 0);
        level->world->sector[0].flags = kq_world3dsector_flagdisplayed;
        ptr_tglobalparticle = kq_tglobalparticle{};
        kq_particle_install();
    }
    void TearDown() override
    {
        kq_particle_uninstall();
        ptr_tglobalparticle = kq_tglobalparticle{};
        kq_base_free(level);
        kq_testgolden3d::TearDown();
    }
    // Three billboards facing the camera: an opaque one turned about z, a blended one tinted
    // and faded, a small one turned about x; slots 0 runs without a pool.
    kq_ttestframe billboards(int slots)
    {
        if (slots > 0) {
            // The forced count is set before the pool is installed, and put back to 0 only after
            // the pool is gone.
            kq_thread_forcenbcore(slots);
            kq_thread_install();
        }
        kq_eng3d_install(0, 200);
        kq_eng3d_setbackgroundcolor(0, 0, 0);
        kq_tscn3d *s = kq_scn3d_new();
        const int material = kq_scn3d_insertmaterial3d(s, rings("rings", 32), 0);
        kq_scn3d_install(s);
        // Lengths in pixels at the depth z; half a turn about y faces the
        // camera, as a locked angle would.
        auto px = [](float v, float z) { return v * z * ptr_teng3dview.genericfov; };
        kq_tparticle *a = particle(px(-16, 1000), px(-8, 1000), 1000, 12, nullptr, material);
        a->size = px(20, 1000);
        a->ang[1] = 4096;
        a->ang[2] = 700;
        kq_tparticle *b = particle(px(10, 900), px(2, 900), 900, 20, nullptr, material);
        b->size = px(26, 900);
        b->ang[1] = 4096;
        b->color[0] = 200;
        b->color[1] = 255;
        b->color[2] = 120;
        b->color[3] = 60;
        // The colours 255, 120 and 60 become 191.25, 90 and 45, and the global colour then cuts
        // the last to about 22.6.
        b->colorfactor = 0.75f;
        b->globalcolor[2] = 128;
        kq_tparticle *c = particle(px(-6, 1000), px(14, 1000), 1000, 12, nullptr, material);
        c->size = px(24, 1000);
        // Halves the size of 24 pixels to 12. The map below runs across from 8 to 24, the middle
        // half of a picture 32 wide.
        c->scale = 0.5f;
        c->ang[0] = 1000;
        c->ang[1] = 4096;
        c->mapx = 8;
        c->sizemap = 16;
        present->frames.clear();
        kq_eng3d_clearscreen();
        kq_eng3d_begin3d();
        kq_particle_display(level);
        kq_eng3d_end3d();
        kq_eng3d_flush();
        // The particles refer to a material of this scene, so they go before it does.
        kq_particle_deleteall();
        kq_scn3d_uninstall(s);
        kq_scn3d_free(s);
        kq_eng3d_uninstall();
        if (slots > 0) {
            kq_thread_uninstall();
            kq_thread_forcenbcore(0);
        }
        EXPECT_EQ(present->frames.size(), 1u);
        return present->frames.empty() ? kq_ttestframe{} : present->frames[0];
    }
    kq_tbase *level = nullptr;
};

TEST_F(ParticleGolden, billboards_are_the_same_picture_with_one_slot_none_or_four)
{
    // Only this run is compared with the stored picture. The others must equal it pixel for pixel,
    // so splitting the work among threads may not change the result.
    const kq_ttestframe one = billboards(1);
    EXPECT_TRUE(kq_testwinbox_checkgolden(one, "render", "particlebillboards"));
    const kq_ttestframe none = billboards(0);
    const kq_ttestframe four = billboards(4);
    EXPECT_TRUE(none.pixels == one.pixels);
    EXPECT_TRUE(four.pixels == one.pixels);
}

} // namespace
