/*
 * Tests the fog layers by recording two frames: one holds the back-end calls that a fog function
 * causes, the other those of the same polygons queued by hand through the immediate mode, and both
 * lists must match line for line. The frames share ptr_trenderdirect, so the second is seen
 * through the camera the fog call left there. The shader channel has to be checked between the
 * two, because the second frame's own shader calls overwrite it.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "kq_eng3d.h"
#include "kq_fog.h"
#include "kq_math.h"
#include "kq_render.h"
#include "kq_testeng3d.h"

namespace {

using kq_tpoint = std::array<float, 3>;
using kq_tpolygon = std::vector<kq_tpoint>;

constexpr int red = 11, green = 22, blue = 33;
constexpr int flattrans = 3;
constexpr kq_tmatrix identity = {{1, 0, 0, 0, 1, 0, 0, 0, 1}};
// Looks back along -z, so what one camera sees from the front the other
// sees from behind.
constexpr kq_tmatrix turned = {{-1, 0, 0, 0, 1, 0, 0, 0, -1}};

class kq_fogtest : public kq_testeng3d {
protected:
    void SetUp() override
    {
        kq_testeng3d::SetUp();
        install(kq_eng3d_flagoutput, 500);
        // This state is global, so a camera or shader left by an earlier test would otherwise
        // still be set here.
        ptr_trenderdirect = kq_trenderdirect{};
    }
    void TearDown() override
    {
        ptr_trenderdirect = kq_trenderdirect{};
        kq_testeng3d::TearDown();
    }
    // Every back-end call of one frame that queues what draw queues, floats
    // in hexadecimal so that equal lines are equal bits.
    static std::vector<std::string> frame(const std::function<void()> &draw)
    {
        // The list is cleared after the frame is opened and read after it is closed, so calls made
        // by opening it are dropped and those made by closing it are kept.
        kq_eng3d_begin3d();
        kq_testeng3d_calls.clear();
        draw();
        kq_eng3d_end3d();
        std::vector<std::string> out;
        for (const kq_teng3dcall &c : kq_testeng3d_calls) {
            char line[400];
            const float *v = c.value;
            // Equal bits are stricter than equal values: 0 and -0 print differently. The material
            // is printed as its address, which compares only within one run.
            std::snprintf(line, sizeof line, "%s %d %d %p %a %a %a %a %a %a %a %a %a", c.name.c_str(), c.type,
                          c.count, static_cast<void *>(c.material), v[0], v[1], v[2], v[3], v[4], v[5], v[6],
                          v[7], v[8]);
            out.emplace_back(line);
        }
        return out;
    }
    // Lines start with the call's name and a space, so the prefix with its space leaves out longer
    // names that begin the same way.
    static int polygons(const std::vector<std::string> &calls)
    {
        int n = 0;
        for (const std::string &c : calls)
            n += c.rfind("begin ", 0) == 0 ? 1 : 0;
        return n;
    }
    // The fog layer as a caller of the immediate mode would queue it.
    static void layer(int mode, int alpha, const kq_tpolygon &points)
    {
        kq_render_shader(0, 0, alpha, red, green, blue, flattrans);
        kq_render_begin(mode);
        for (const kq_tpoint &p : points)
            kq_render_vertex(p[0], p[1], p[2], 255, 255, 255, 255);
        kq_render_end();
    }
    static void expectchannel(int alpha)
    {
        const kq_trendershader &s = ptr_trenderdirect.channel[0];
        EXPECT_EQ(s.material, 0);
        EXPECT_EQ(s.alpha, alpha);
        EXPECT_EQ(s.red, red);
        EXPECT_EQ(s.green, green);
        EXPECT_EQ(s.blue, blue);
        EXPECT_EQ(s.render, flattrans);
    }
};

TEST_F(kq_fogtest, ScreenLayersStepAlphaAndDepthUntilTheClampedOne)
{
    // Alpha is stepped before a layer is drawn, depth after it: start 20 and step 40 give 60 at
    // depth 100. The first row asks for 10 layers, but the sixth comes to 20 + 6 * 40 = 260, is
    // drawn at 255 and ends the stack. A start alpha of 0 draws nothing, although its first step
    // would reach 10.
    struct {
        int layers, startalpha, alphastep, startdepth, depthstep;
        std::vector<int> alpha, depth;
    } cases[] = {
        {10, 20, 40, 100, 50, {60, 100, 140, 180, 220, 255}, {100, 150, 200, 250, 300, 350}},
        {3, 20, 40, 100, 50, {60, 100, 140}, {100, 150, 200}},
        // 255 itself does not end the stack; the first alpha above it does.
        {9, 15, 60, 400, -20, {75, 135, 195, 255, 255}, {400, 380, 360, 340, 320}},
        // A falling alpha reaches the face as it is (low 8 bits there).
        {3, 100, -40, 1000, 1, {60, 20, -20}, {1000, 1001, 1002}},
        {3, 0, 10, 100, 50, {}, {}},
        {0, 20, 40, 100, 50, {}, {}},
        {-1, 20, 40, 100, 50, {}, {}},
    };
    for (const auto &c : cases) {
        // Without this reset the shader of the previous row would remain, and the rows that draw
        // nothing could not be told by a render of 0.
        ptr_trenderdirect = kq_trenderdirect{};
        const std::vector<std::string> fog = frame([&] {
            kq_fog_display(c.layers, c.startalpha, c.alphastep, c.startdepth, c.depthstep, red, green, blue);
        });
        if (c.alpha.empty())
            EXPECT_EQ(ptr_trenderdirect.channel[0].render, 0) << c.layers << " " << c.startalpha;
        else
            expectchannel(c.alpha.back());
        const std::vector<std::string> expected = frame([&] {
            for (size_t i = 0; i < c.alpha.size(); i++) {
                const auto z = static_cast<float>(c.depth[i]);
                layer(kq_render_modescreen, c.alpha[i], {{0, 0, z}, {0, 256, z}, {256, 256, z}, {256, 0, z}});
            }
        });
        // Two frames that had both lost polygons would still be equal, so the count is checked
        // against the table as well.
        EXPECT_EQ(polygons(fog), static_cast<int>(c.alpha.size())) << c.layers << " " << c.startalpha;
        EXPECT_EQ(fog, expected) << c.layers << " " << c.startalpha;
    }
}

TEST_F(kq_fogtest, BoxLayersRunFromMinusHalfToOneStepBeforePlusHalfSeenFromBothSides)
{
    using kq_tbox = void (*)(const kq_tmatrix *, float, float, float, float, float, float, int, int, int, int,
                             int);
    struct {
        const char *name;
        kq_tbox box;
        // The step is the full size over the layers: 2 * 100 / 4 = 50 along z, 30 along y and 20
        // along x.
        std::vector<float> at;
        std::function<kq_tpolygon(float)> quad;
    } cases[] = {
        // Half sizes 40, 60, 100 in x, y, z, 4 layers.
        {"z", kq_fog_displayboxz, {-100, -50, 0, 50},
         [](float c) { return kq_tpolygon{{-40, -60, c}, {-40, 60, c}, {40, 60, c}, {40, -60, c}}; }},
        {"y", kq_fog_displayboxy, {-60, -30, 0, 30},
         [](float c) { return kq_tpolygon{{-40, c, -100}, {40, c, -100}, {40, c, 100}, {-40, c, 100}}; }},
        {"x", kq_fog_displayboxx, {-40, -20, 0, 20},
         [](float c) { return kq_tpolygon{{c, -60, -100}, {c, 60, -100}, {c, 60, 100}, {c, -60, 100}}; }},
    };
    // Both cameras have the box in front of them: a z layer at c lies at depth c + 1000 for the
    // first and 1000 - c for the second.
    struct {
        const kq_tmatrix *matrix;
        float z;
    } cameras[] = {{&identity, -1000}, {&turned, 1000}};
    for (const auto &c : cases)
        for (const auto &camera : cameras) {
            const std::vector<std::string> fog = frame([&] {
                // The camera's x of 30 and y of -20 fall on none of the layer positions, so no
                // layer is seen edge on.
                c.box(camera.matrix, 30, -20, camera.z, 40, 60, 100, 4, 90, red, green, blue);
            });
            expectchannel(90);
            EXPECT_EQ(ptr_trenderdirect.cameraz, camera.z);
            const std::vector<std::string> expected = frame([&] {
                for (float at : c.at)
                    layer(kq_render_modetwoside, 90, c.quad(at));
            });
            EXPECT_EQ(polygons(fog), 4) << c.name << " " << camera.z;
            EXPECT_EQ(fog, expected) << c.name << " " << camera.z;
        }
}

TEST_F(kq_fogtest, SphereShellsShrinkByRadiusOverLayersWhileAboveOne)
{
    // With one segment a shell is the one closing triangle from the pole
    // (0, R, 0) to the opposite one.
    struct {
        float radius;
        int layers;
        // The step is radius / layers: 3 over 4 layers shrinks by 0.75, so 3, 2.25 and 1.5 are
        // drawn and 0.75 is not. A radius of exactly 1 already draws nothing.
        std::vector<float> shells;
    } cases[] = {
        {10, 4, {10, 7.5f, 5, 2.5f}}, {3, 4, {3, 2.25f, 1.5f}}, {10, 1, {10}}, {1, 4, {}}, {0.5f, 4, {}},
    };
    for (const auto &c : cases) {
        const std::vector<std::string> fog = frame([&] {
            kq_fog_displaysphere(&identity, 0, 0, -100, c.radius, c.layers, 70, 1, red, green, blue);
        });
        // The shader is set even for the radii that draw no shell.
        expectchannel(70);
        const std::vector<std::string> expected = frame([&] {
            for (float r : c.shells) {
                // Entry 4096 is half a turn. The sine is read from the table instead of being
                // written as 0, so that the reference carries the same bits. Two of the three
                // points coincide, yet the triangle must still reach the back end.
                const float s = kq_math_fsin[4096], k = kq_math_fcos[4096];
                layer(kq_render_modetwoside, 70, {{0, r, 0}, {0, r, 0}, {r * s, r * k, r * 0.0f * s}});
            }
        });
        EXPECT_EQ(polygons(fog), static_cast<int>(c.shells.size())) << c.radius;
        EXPECT_EQ(fog, expected) << c.radius;
    }
}

TEST_F(kq_fogtest, ASphereShellIsTheSphereTessellationWithoutRaisingItsSegments)
{
    // Polygons as (i, j) pairs of P(i, j) = (R sin t(i) cos p(j), R cos t(i),
    // R sin p(j) sin t(i)); the longitudes are listed from j = -1.
    struct {
        int segments;
        // Angles are cut to whole table steps, 8192 to a turn: with 3 segments theta is 4096 / 3 =
        // 1365 and phi 8192 / 3 = 2730. Longitude -1 is -2730 wrapped to 5462, one step away from
        // the 5461 of longitude 2, so the two cannot be exchanged.
        std::vector<int> theta, phi;
        std::vector<std::vector<std::array<int, 2>>> polygons;
    } cases[] = {
        {2,
         {0, 2048, 4096},
         {4096, 0, 4096, 0},
         {{{1, 0}, {1, -1}, {0, -1}}, {{1, 1}, {1, 0}, {0, 0}}, {{1, 0}, {1, 1}, {2, 1}}, {{1, 1}, {1, 2}, {2, 2}}}},
        {3,
         {0, 1365, 2730, 4096},
         {5462, 0, 2730, 5461, 0},
         {{{1, 0}, {1, -1}, {0, -1}},
          {{1, 1}, {1, 0}, {0, 0}},
          {{1, 2}, {1, 1}, {0, 1}},
          {{2, 0}, {2, -1}, {1, -1}, {1, 0}},
          {{2, 1}, {2, 0}, {1, 0}, {1, 1}},
          {{2, 2}, {2, 1}, {1, 1}, {1, 2}},
          {{2, 0}, {2, 1}, {3, 1}},
          {{2, 1}, {2, 2}, {3, 2}},
          {{2, 2}, {2, 3}, {3, 3}}}},
        {0, {}, {}, {}},
        {-3, {}, {}, {}},
    };
    constexpr float r = 10;
    for (const auto &c : cases) {
        const std::vector<std::string> fog =
            frame([&] { kq_fog_displaysphere(&identity, 0, 0, -100, r, 1, 70, c.segments, red, green, blue); });
        const std::vector<std::string> expected = frame([&] {
            for (const auto &polygon : c.polygons) {
                kq_tpolygon points;
                for (const auto &ij : polygon) {
                    const float st = kq_math_fsin[c.theta[ij[0]]], ct = kq_math_fcos[c.theta[ij[0]]];
                    // The + 1 is there because the list of longitudes starts at j = -1.
                    const float sp = kq_math_fsin[c.phi[ij[1] + 1]], cp = kq_math_fcos[c.phi[ij[1] + 1]];
                    // The order of the factors matters: float products round at each step, and
                    // another order could change the last bit.
                    points.push_back({r * st * cp, r * ct, r * sp * st});
                }
                layer(kq_render_modetwoside, 70, points);
            }
        });
        EXPECT_EQ(polygons(fog), static_cast<int>(c.polygons.size())) << c.segments;
        EXPECT_EQ(fog, expected) << c.segments;
    }
}

TEST_F(kq_fogtest, BoxesAndShellsWithoutAMatrixLayersOrAlphaDrawNothingAndKeepTheState)
{
    struct {
        const char *name;
        std::function<void()> draw;
    } cases[] = {
        {"boxx null", [] { kq_fog_displayboxx(nullptr, 0, 0, -1000, 40, 60, 100, 4, 90, red, green, blue); }},
        {"boxy null", [] { kq_fog_displayboxy(nullptr, 0, 0, -1000, 40, 60, 100, 4, 90, red, green, blue); }},
        {"boxz null", [] { kq_fog_displayboxz(nullptr, 0, 0, -1000, 40, 60, 100, 4, 90, red, green, blue); }},
        {"sphere null", [] { kq_fog_displaysphere(nullptr, 0, 0, -100, 10, 4, 70, 3, red, green, blue); }},
        {"boxz no layer", [] { kq_fog_displayboxz(&turned, 0, 0, -1000, 40, 60, 100, 0, 90, red, green, blue); }},
        {"boxz no alpha", [] { kq_fog_displayboxz(&turned, 0, 0, -1000, 40, 60, 100, 4, 0, red, green, blue); }},
        {"sphere no layer", [] { kq_fog_displaysphere(&turned, 0, 0, -100, 10, -1, 70, 3, red, green, blue); }},
        {"sphere no alpha", [] { kq_fog_displaysphere(&turned, 0, 0, -100, 10, 4, -5, 3, red, green, blue); }},
    };
    for (const auto &c : cases) {
        // These values differ from what the rows pass, so a call that stored its camera or shader
        // before giving up would show: cameraz 3 against -1000 or -100, cell[0] 1 against the -1
        // of turned, alpha 5 against 90, 70, 0 or -5.
        kq_render_camera(1, 2, 3, &identity);
        kq_render_shader(0, 0, 5, 6, 7, 8, 9);
        EXPECT_EQ(polygons(frame(c.draw)), 0) << c.name;
        EXPECT_EQ(ptr_trenderdirect.cameraz, 3) << c.name;
        EXPECT_EQ(ptr_trenderdirect.cameramatrix.cell[0], 1) << c.name;
        EXPECT_EQ(ptr_trenderdirect.channel[0].alpha, 5) << c.name;
        EXPECT_EQ(ptr_trenderdirect.channel[0].render, 9) << c.name;
    }
}

} // namespace
