/*
 * Renders one fixed scene through the whole 3D pipeline and compares the result with a stored
 * picture and with itself. The draw method brings up threads, engine and world, builds the scene
 * and the skin, displays both in one frame, then takes everything down again and returns the
 * pixels with a CRC of the depths. Since each call starts from fresh state, the test can vary one
 * thing at a time: the number of slots, which must change nothing, or the clock, which must change
 * only the scrolled quad.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kq_base.h"
#include "kq_eng3d.h"
#include "kq_material3d.h"
#include "kq_math.h"
#include "kq_obj3d.h"
#include "kq_render.h"
#include "kq_scn3d.h"
#include "kq_skin.h"
#include "kq_testgolden3d.h"
#include "kq_testwinbox.h"
#include "kq_thread.h"
#include "kq_world3d.h"

namespace {

// Colours run from 0 to 255, and 256 in u or v spans the texture once, whatever its size in
// texels.
struct corner {
    float x, y, z;
    int a, r, g, b;
    float u, v;
};

// A frame of the whole display, through the pipeline and the software
// renderer under the null present: a textured cube across the near plane, a
// quad whose material scrolls, a blended sprite and a posed skin, all under
// a camera turned about y.
class kq_scn3dgolden : public kq_testgolden3d {
protected:
    static void face(kq_tscn3d *s, int obj, const std::vector<corner> &c, int material, int shader, int doubleside)
    {
        // The stream is opened with the exact number of corners, filled in order, and then
        // consumed by the call that adds the face to object obj, which must already be in the
        // scene.
        kq_tstream *stream = kq_scn3d_startinsertobj3dsimpleface(s, static_cast<int>(c.size()));
        for (const corner &k : c)
            kq_scn3d_insertobj3dsimplepoint(s, stream, k.x, k.y, k.z, k.a, k.r, k.g, k.b, k.u, k.v);
        kq_scn3d_insertobj3dsimpleface(s, stream, obj, 0, 0, material, 255, 255, 255, 255, shader, doubleside);
    }
    static void finish(kq_tscn3d *s)
    {
        // Runs over every object, so it is called once the last face has been added.
        for (int i = 0; i < s->nbobj3d; i++) {
            kq_obj3d_makenormpts(&s->obj3d[i]);
            kq_obj3d_makesphere(&s->obj3d[i]);
            kq_obj3d_makepointer(&s->obj3d[i], s);
        }
    }
    // A camera turned about y: the sprite keeps facing it, the rest turns.
    static kq_tmatrix camera()
    {
        // The tables take 8192 steps per turn, as 1024 is 45 degrees, so 160 is about 7 degrees.
        const float c = kq_math_fcos[160], s = kq_math_fsin[160];
        return {{c, 0, -s, 0, 1, 0, s, 0, c}};
    }

    kq_tscn3d *buildscene(uint32_t clock)
    {
        kq_tscn3d *s = kq_scn3d_new();
        s->matrix1 = camera();
        // The clock reaches the scene only here; draw passes 9 by default and the test compares
        // that with 0.
        s->count = clock;
        const int crate = kq_scn3d_insertmaterial3d(s, picture("crate", 64, 8, 0xb4a0, 0x7a00, 0x4100), 0);
        const int water = kq_scn3d_insertmaterial3d(s, picture("water", 32, 4, 0x03df, 0x0010, 0xffff), 0);
        const int flare = kq_scn3d_insertmaterial3d(s, rings("flare", 32), 0);
        kq_tmaterial3d *scroll = &s->material[water];
        kq_material3d_setanimationtypescroll(scroll);
        kq_material3d_setanimationspeed(scroll, 4096);
        kq_material3d_setanimationsize(scroll, 7, 5);

        // The cube turned 45 degrees about y and 25 about x, its nearest
        // corners at depth below 1.
        kq_scn3d_insertobj3d(s, "cube", -0.55f, 0.05f, 1.8f);
        const float cy = kq_math_fcos[1024], sy = kq_math_fsin[1024];
        const float cx = kq_math_fcos[569], sx = kq_math_fsin[569];
        auto turn = [&](float x, float y, float z) {
            // Turns about y first, then about x, then halves, so corners at plus or minus 1 give a
            // cube with edges of length 1. The nearest corner comes to z = -0.85, which with the
            // object at 1.8 is a depth near 0.95 before the camera's own turn.
            const float x1 = x * cy + z * sy, z1 = -x * sy + z * cy;
            return kq_tvector3{0.5f * x1, 0.5f * (y * cx - z1 * sx), 0.5f * (y * sx + z1 * cx)};
        };
        // Each side by its normal n and two tangents with a x b = n.
        const kq_tvector3 sides[6][3] = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},  {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
                                         {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},  {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
                                         {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}}};
        const float signs[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        const float uvs[4][2] = {{0, 0}, {256, 0}, {256, 256}, {0, 256}};
        for (int f = 0; f < 6; f++) {
            std::vector<corner> c;
            for (int k = 0; k < 4; k++) {
                const kq_tvector3 &n = sides[f][0], &a = sides[f][1], &b = sides[f][2];
                const float sa = signs[k][0], sb = signs[k][1];
                // Because a x b = n on every side, the four sign pairs go round each face the same
                // way as seen from outside. The faces are inserted single-sided, so a side with
                // its tangents swapped would face the wrong way.
                const kq_tvector3 p = turn(n.x + sa * a.x + sb * b.x, n.y + sa * a.y + sb * b.y,
                                           n.z + sa * a.z + sb * b.z);
                // Gives every corner its own shade while staying in range: the lowest is 50 at f =
                // 0, k = 3 and the highest 240 at f = 5, k = 0.
                const int light = 140 + 20 * f - 30 * k;
                c.push_back({p.x, p.y, p.z, 255, light, light, 255 - 10 * f, uvs[k][0], uvs[k][1]});
            }
            face(s, 0, c, crate, 19, 0);
        }

        // The quad, two repeats of the water texture.
        kq_scn3d_insertobj3d(s, "water", 1.4f, -0.8f, 4.0f);
        // Object 1, as it is the second inserted. The 512 in u makes the two repeats, while 384 in
        // v is one and a half.
        face(s, 1,
             {{-1, -0.7f, 0, 255, 255, 255, 255, 0, 0},
              {1, -0.7f, 0, 255, 200, 255, 255, 512, 0},
              {1, 0.7f, 0.3f, 255, 255, 200, 255, 512, 384},
              {-1, 0.7f, 0.3f, 255, 255, 255, 200, 0, 384}},
             water, 19, 1);

        // The sprite, blended at two thirds.
        kq_scn3d_insertobj3d(s, "sprite", 1.6f, 1.1f, 5.0f);
        // Alpha 170 out of 255 is the two thirds.
        face(s, 2,
             {{-0.8f, -0.8f, 0, 170, 255, 255, 255, 0, 0},
              {0.8f, -0.8f, 0, 170, 255, 255, 255, 256, 0},
              {0.8f, 0.8f, 0, 170, 255, 255, 255, 256, 256},
              {-0.8f, 0.8f, 0, 170, 255, 255, 255, 0, 256}},
             flare, 20, 1);
        finish(s);
        kq_obj3d_setsprite(&s->obj3d[2]);
        return s;
    }

    // A skin of one level: a four-sided pyramid.
    kq_tskin *buildskin()
    {
        // Needs world to be set, because the skin is attached through it; draw creates the world
        // before calling this.
        kq_tscn3d *s = kq_scn3d_new();
        const int stripes = kq_scn3d_insertmaterial3d(s, picture("stripes", 32, 16, 0x07e0, 0x0320, 0xffe0), 0);
        kq_scn3d_insertobj3d(s, "body", 0, 0, 0);
        const corner top = {0, -0.9f, 0, 255, 255, 255, 255, 128, 0};
        const float base[4][2] = {{-0.6f, -0.6f}, {0.6f, -0.6f}, {0.6f, 0.6f}, {-0.6f, 0.6f}};
        for (int k = 0; k < 4; k++) {
            const int light = 120 + 40 * k;
            const corner a = {base[k][0], 0.6f, base[k][1], 255, light, light, light, 0, 256};
            // The modulo closes the ring: the fourth side runs from base corner 3 back to corner
            // 0. No face covers the base, and the sides are double-sided.
            const corner b = {base[(k + 1) % 4][0], 0.6f, base[(k + 1) % 4][1], 255, light, 255, light, 256, 256};
            face(s, 0, {top, a, b}, stripes, 19, 1);
        }
        finish(s);
        kq_tskin *skin = kq_skin_new();
        // The scene becomes the skin's scn3d[0]. It is not freed separately in draw, which frees
        // only the skin.
        kq_skin_setscn3d(world, skin, s);
        return skin;
    }

    // The frame drawn with n slots: the frame and the z-buffer's CRC.
    std::pair<kq_ttestframe, uint32_t> draw(int slots, uint32_t clock = 9)
    {
        // The count is forced before the threads are installed, and the check below makes sure
        // that the run really uses that many slots.
        kq_thread_forcenbcore(slots);
        kq_thread_install();
        EXPECT_EQ(kq_thread_getnbcore(), slots);
        kq_eng3d_install(0, 200);
        kq_eng3d_setbackgroundcolor(30, 40, 70);
        world = kq_world3d_new("w");
        world->matrix = camera();
        base.world = world;
        kq_tscn3d *scene = buildscene(clock);
        kq_tskin *skin = buildskin();
        // Both scenes are installed before anything is displayed and uninstalled before they are
        // freed.
        kq_scn3d_install(skin->scn3d[0]);
        kq_scn3d_install(scene);
        // Emptied here so that the count checked at the end covers this frame alone.
        present->frames.clear();

        kq_eng3d_clearscreen();
        kq_eng3d_begin3d();
        kq_scn3d_display(scene);
        // A matrix given: posed, then the transformed scene displayed.
        kq_tmatrix identity;
        kq_math_matrixsetidentity(&identity);
        kq_skin_process(skin, &base, 0, 0.3f, 0.75f, 3.4f, 0, 700, 0, &identity, 0, 0, 1.0f,
                        kq_skinprocessmode_display);
        kq_eng3d_end3d();
        kq_eng3d_flush();

        // Some corners of the cube lie before the near plane: its faces are cut.
        float nearest = 1e9f;
        // Reads the transformed points, so it has to follow the display call. A minimum between 0
        // and 1 shows that the cube crosses the near plane without reaching behind the eye.
        for (int p = 0; p < scene->obj3d[0].nbpoint; p++)
            nearest = scene->obj3d[0].pointdst3d[p].z < nearest ? scene->obj3d[0].pointdst3d[p].z : nearest;
        EXPECT_LT(nearest, 1.0f);
        EXPECT_GT(nearest, 0.0f);
        // Taken after the flush and before the engine is uninstalled, while the z-buffer still
        // holds this frame. Depths are 32 bits wide but the CRC counts 16-bit words, hence the
        // factor 2.
        const uint32_t crc = kq_testwinbox_crc(reinterpret_cast<const uint16_t *>(kq_render_zbuffer), 640 * 480 * 2);

        kq_scn3d_uninstall(scene);
        kq_scn3d_uninstall(skin->scn3d[0]);
        kq_skin_free(world, skin);
        kq_scn3d_free(scene);
        kq_world3d_free(world);
        world = nullptr;
        base.world = nullptr;
        kq_eng3d_uninstall();
        kq_thread_uninstall();
        kq_thread_forcenbcore(0);
        EXPECT_EQ(present->frames.size(), 1u);
        // An empty frame is returned when nothing was presented, since calling back() on an empty
        // vector is undefined; the check above has already failed the test by then.
        return {present->frames.empty() ? kq_ttestframe{} : present->frames.back(), crc};
    }

    // Set only while draw runs, and null again once it returns.
    kq_tworld3d *world = nullptr;
    kq_tbase base = {};
};

TEST_F(kq_scn3dgolden, CubeAcrossTheNearPlaneScrolledQuadSpriteAndSkin)
{
    const auto one = draw(1);
    EXPECT_TRUE(kq_testwinbox_checkgolden(one.first, "render", "scene"));
    const auto four = draw(4);
    // Splitting the work over four slots must give the same pixels and, through the CRC, the same
    // depths as one slot.
    EXPECT_TRUE(four.first.pixels == one.first.pixels) << "4 slots";
    EXPECT_EQ(four.second, one.second) << "4 slots";
    // The clock moves the scrolled texture alone: every other pixel stays.
    const auto still = draw(1, 0);
    // The box starts inverted. If no pixel differs, the four bounds checks below pass, but the
    // width is -1 - 640 = -641 and the last check fails, so a texture that stands still is caught.
    int minx = 640, maxx = -1, miny = 480, maxy = -1;
    // Bounded by both sizes, so a missing frame does not cause a read past the end.
    for (size_t i = 0; i < still.first.pixels.size() && i < one.first.pixels.size(); i++)
        if (still.first.pixels[i] != one.first.pixels[i]) {
            const int x = static_cast<int>(i % 640), y = static_cast<int>(i / 640);
            minx = x < minx ? x : minx;
            maxx = x > maxx ? x : maxx;
            miny = y < miny ? y : miny;
            maxy = y > maxy ? y : maxy;
        }
    // Changes must stay inside the box that holds the quad, columns 310 to 430 and rows 150 to
    // 236; one beyond it would mean that the clock affects something else.
    EXPECT_GE(minx, 310);
    EXPECT_LE(maxx, 430);
    EXPECT_GE(miny, 150);
    EXPECT_LE(maxy, 236);
    EXPECT_GT(maxx - minx, 80) << "the quad's texture moved";
}

} // namespace
