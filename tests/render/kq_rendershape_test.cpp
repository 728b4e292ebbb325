#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "kq_bitmap.h"
#include "kq_driver.h"
#include "kq_eng3d.h"
#include "kq_material3d.h"
#include "kq_render.h"
#include "kq_testeng3d.h"
#include "kq_videostream.h"

namespace {

constexpr int kq_shapetest_flat = 2; // opaque flat: drawn at once
constexpr int kq_shapetest_wire = 1;

// One polygon as the back end received it.
struct kq_tshapepolygon {
    int type = 0;
    kq_tmaterial3d *material = nullptr;
    std::vector<kq_teng3dcall> vertex;
};

// The pipeline with the recording back end, 3D output on, a 640 x 480 clip
// rectangle (2.5 pixels a render unit).
class kq_rendershapetest : public kq_testeng3d {
protected:
    void SetUp() override
    {
        kq_testeng3d::SetUp();
        saved = ptr_trenderdirect;
        ptr_trenderdirect = kq_trenderdirect{};
        install(kq_eng3d_flagoutput);
    }
    void TearDown() override
    {
        ptr_trenderdirect = saved;
        kq_testeng3d::TearDown();
    }
    // The polygons recorded since the last call.
    static std::vector<kq_tshapepolygon> polygons()
    {
        std::vector<kq_tshapepolygon> out;
        for (const kq_teng3dcall &c : kq_testeng3d_calls) {
            if (c.name == "shader")
                out.push_back({c.type, c.material, {}});
            else if (c.name == "vertex" && !out.empty())
                out.back().vertex.push_back(c);
        }
        kq_testeng3d_calls.clear();
        return out;
    }
    static bool same(const std::vector<kq_tshapepolygon> &a, const std::vector<kq_tshapepolygon> &b)
    {
        if (a.size() != b.size())
            return false;
        for (size_t i = 0; i < a.size(); i++) {
            if (a[i].type != b[i].type || a[i].vertex.size() != b[i].vertex.size())
                return false;
            for (size_t k = 0; k < a[i].vertex.size(); k++)
                if (!std::equal(a[i].vertex[k].value, a[i].vertex[k].value + 9, b[i].vertex[k].value))
                    return false;
        }
        return true;
    }
    // Seen from a point off every face's plane; the mirrored camera sees the
    // faces the first one drops, so the two together count every polygon.
    static std::vector<kq_tshapepolygon> sphere(int n, float mirror)
    {
        const kq_tmatrix camera = {{mirror, 0, 0, 0, 1, 0, 0, 0, 1}};
        kq_render_camera(3, 7, -200, &camera);
        kq_render_shader(0, 0, 255, 10, 20, 30, kq_shapetest_flat);
        kq_render_sphere(0, 0, 0, 50, n);
        return polygons();
    }
    // Render units of a screen x on this clip rectangle.
    static float units(float x) { return x / 2.5f; }
    kq_trenderdirect saved{};
};

TEST_F(kq_rendershapetest, SphereOfTwoSegmentsIsOneOfThreeBandsAndClosingTriangles)
{
    for (int n : {2, 3}) {
        int triangles = 0, quads = 0;
        for (float mirror : {1.0f, -1.0f})
            for (const kq_tshapepolygon &p : sphere(n, mirror)) {
                triangles += p.vertex.size() == 3;
                quads += p.vertex.size() == 4;
            }
        // First band 3 triangles, second band 3 quads, 3 closing triangles.
        EXPECT_EQ(triangles, 6) << n;
        EXPECT_EQ(quads, 3) << n;
    }
    const auto three = sphere(3, 1.0f);
    EXPECT_FALSE(three.empty());
    EXPECT_TRUE(same(sphere(2, 1.0f), three));
    EXPECT_FALSE(same(sphere(4, 1.0f), three));
}

TEST_F(kq_rendershapetest, RotozoomKeepsThePlainSizeOnlyNearZoomOne)
{
    const struct {
        float zoom;
        float halfwidth;
    } cases[] = {
        {1.0f, 32.0f},
        {1.0009f, 32.0f},
        {1.01f, 64.0f * (1.01f * 0.70710677f)},
        {0.5f, 64.0f * (0.5f * 0.70710677f)},
    };
    kq_render_shader(0, 0, 255, 255, 255, 255, kq_shapetest_flat);
    for (const auto &c : cases) {
        kq_render_spriterotozoom(128, 100, 10, 64, 64, c.zoom, 0);
        const auto p = polygons();
        ASSERT_EQ(p.size(), 1u) << c.zoom;
        ASSERT_EQ(p[0].vertex.size(), 4u);
        // Corner 0 lower left, corner 1 lower right (y grows downward).
        EXPECT_FLOAT_EQ(units(p[0].vertex[1].value[0] - p[0].vertex[0].value[0]) / 2.0f, c.halfwidth) << c.zoom;
        EXPECT_FLOAT_EQ(units(p[0].vertex[1].value[0]), 128.0f + c.halfwidth) << c.zoom;
        EXPECT_GT(p[0].vertex[0].value[1], p[0].vertex[2].value[1]);
    }
}

TEST_F(kq_rendershapetest, SpriteBlockTurnedByAWholeTurnIsTheUnturnedQuad)
{
    kq_render_shader(0, 0, 255, 255, 255, 255, kq_shapetest_flat);
    kq_render_spriteblock(100, 90, 10, 40, 20, 128, 128, 256, 256, 0);
    const auto unturned = polygons();
    ASSERT_EQ(unturned.size(), 1u);
    EXPECT_FLOAT_EQ(units(unturned[0].vertex[0].value[0]), 80.0f);
    kq_render_spriteblock(100, 90, 10, 40, 20, 128, 128, 256, 256, 8192);
    EXPECT_TRUE(same(polygons(), unturned));
    // Turned, the corners lie on the ellipse of the half sizes.
    kq_render_spriteblock(100, 90, 10, 40, 20, 128, 128, 256, 256, 2048);
    const auto turned = polygons();
    ASSERT_EQ(turned.size(), 1u);
    EXPECT_FALSE(same(turned, unturned));
}

TEST_F(kq_rendershapetest, BloomDrawsNothingAtLowIntensityAndRefusesBadIndices)
{
    kq_render_bloom(0, 12, 4, 0);
    EXPECT_TRUE(polygons().empty());
    for (int m : {-1, 2}) {
        ptr_tmaterial3dpipeline.nbmaterial = m < 0 ? 0 : 2;
        kq_render_bloom(m, 12, 200, 0);
        EXPECT_TRUE(polygons().empty()) << m;
        EXPECT_EQ(messages(), std::vector<std::string>{"kq_render_bloom() error, invalid material index!"}) << m;
        capture.console.clear();
    }
    ptr_tmaterial3dpipeline.nbmaterial = 0;
}

TEST_F(kq_rendershapetest, BloomWithNoTableCopiesIntoNothingAndSetsChannelZero)
{
    // No material is loaded: index 5 names nothing, so the screen copy has
    // no target, and the channel still takes the index.
    const struct {
        int type, intensity;
        kq_trendershader channel;
    } cases[] = {
        {13, 300, {5, 255, 255, 255, 255, 13}},
        {20, 100, {5, 100, 255, 255, 255, 20}},
        {14, 300, {5, 255, 255, 255, 255, 14}},
        {14, 5, {5, 255, 5, 5, 5, 14}},
    };
    for (const auto &c : cases) {
        kq_eng3d_begin3d();
        kq_render_bloom(5, c.type, c.intensity, 1000);
        const kq_trendershader &got = ptr_trenderdirect.channel[0];
        EXPECT_EQ(got.material, c.channel.material);
        EXPECT_EQ(got.alpha, c.channel.alpha) << c.type << " " << c.intensity;
        EXPECT_EQ(got.red, c.channel.red) << c.type << " " << c.intensity;
        EXPECT_EQ(got.blue, c.channel.blue);
        EXPECT_EQ(got.render, c.channel.render);
        kq_eng3d_end3d();
        const auto p = polygons();
        ASSERT_EQ(p.size(), 1u) << c.type;
        EXPECT_EQ(p[0].type, c.type);
        // Enlarged past the clip rectangle on every side.
        const auto [left, right] = std::minmax_element(p[0].vertex.begin(), p[0].vertex.end(),
                                                       [](const kq_teng3dcall &a, const kq_teng3dcall &b) {
                                                           return a.value[0] < b.value[0];
                                                       });
        EXPECT_EQ(left->value[0], 0.0f);
        EXPECT_EQ(right->value[0], 640.0f);
    }
}

TEST_F(kq_rendershapetest, OverlaysOfContrastThenBrightness)
{
    const struct {
        int contrast, brightness;
        std::vector<std::pair<int, int>> drawn; // shader type, v
    } cases[] = {
        {15, 15, {}},
        {-15, -15, {}},
        {16, 0, {{6, 135}}},
        {-16, 0, {{6, 119}}},
        {0, -16, {{5, 16}}},
        {0, 16, {{4, 16}}},
        {255, -255, {{6, 255}, {5, 255}}},
        {16, 40, {{6, 135}, {4, 40}}},
    };
    for (const auto &c : cases) {
        kq_eng3d_setcontrast(c.contrast);
        kq_eng3d_setbrightness(c.brightness);
        kq_eng3d_begin3d();
        kq_eng3d_end3d();
        const auto p = polygons();
        ASSERT_EQ(p.size(), c.drawn.size()) << c.contrast << " " << c.brightness;
        for (size_t i = 0; i < p.size(); i++) {
            EXPECT_EQ(p[i].type, c.drawn[i].first) << c.contrast << " " << c.brightness;
            ASSERT_EQ(p[i].vertex.size(), 4u);
            const float *v = p[i].vertex[0].value;
            const float k = 65536.0f * v[2];
            const float want = static_cast<float>(c.drawn[i].second);
            EXPECT_EQ(v[3], 255.0f * k);
            EXPECT_EQ(v[4], want * k) << c.contrast << " " << c.brightness;
            EXPECT_EQ(v[6], want * k);
            // Over the whole clip rectangle at the near limit.
            EXPECT_EQ(v[2], 1.0f);
            EXPECT_EQ(p[i].vertex[1].value[0], 640.0f);
        }
    }
    kq_eng3d_setcontrast(0);
    kq_eng3d_setbrightness(0);
}

// The software column draws into the frame buffer.
class kq_rendershapepixeltest : public kq_rendershapetest {
protected:
    void SetUp() override
    {
        kq_rendershapetest::SetUp();
        kq_eng3d_uninstall();
        kq_eng3d_install(kq_eng3d_flagoutput, 10);
    }
    // The pixels that differ from the background after a line of this type.
    static std::vector<int> line(int type)
    {
        kq_eng3d_clearscreen();
        const uint16_t background = ptr_teng3d.screenbuffer[0];
        kq_eng3d_begin3d();
        kq_render_shader(0, 0, 255, 255, 255, 255, type);
        kq_render_line2d(64, 128, 10, 192, 128, 10);
        kq_eng3d_end3d();
        kq_render_sync();
        std::vector<int> set;
        for (int i = 0; i < 640 * 480; i++)
            if (ptr_teng3d.screenbuffer[i] != background)
                set.push_back(i);
        return set;
    }
};

TEST_F(kq_rendershapepixeltest, LineShowsOnlyWithTheWireType)
{
    ASSERT_NE(ptr_teng3d.screenbuffer, nullptr);
    EXPECT_TRUE(line(kq_shapetest_flat).empty());
    EXPECT_TRUE(line(0).empty());
    const auto wire = line(kq_shapetest_wire);
    ASSERT_FALSE(wire.empty());
    // Along row 240 from x 160 to 480.
    for (int i : wire) {
        EXPECT_EQ(i / 640, 240) << i;
        EXPECT_GE(i % 640, 160) << i;
        EXPECT_LE(i % 640, 480) << i;
    }
    EXPECT_GE(wire.size(), 319u);
}

// Over a grey frame the overlays are the flat combining sprites they queue,
// pixel for pixel: an add and a contrast above 0 brighten the grey, a sub
// and a contrast below 0 darken it.
TEST_F(kq_rendershapepixeltest, OverlaysOverAGreyFrameAreTheirFlatSprites)
{
    ASSERT_NE(ptr_teng3d.screenbuffer, nullptr);
    kq_eng3d_setbackgroundcolor(128, 128, 128);
    // One frame with the overlays set, or with none and these sprites queued
    // in the overlays' own order.
    auto frame = [](int contrast, int brightness, const std::vector<std::pair<int, int>> &byhand) {
        kq_eng3d_setcontrast(contrast);
        kq_eng3d_setbrightness(brightness);
        kq_eng3d_clearscreen();
        kq_eng3d_begin3d();
        for (const auto &[type, v] : byhand) {
            kq_render_shader(0, 0, 255, v, v, v, type);
            kq_render_sprite(128, 128, kq_driver_getznearlimit(), 256, 256);
        }
        kq_eng3d_end3d();
        kq_render_sync();
        return std::vector<uint16_t>(ptr_teng3d.screenbuffer, ptr_teng3d.screenbuffer + 640 * 480);
    };
    const std::vector<uint16_t> grey = frame(0, 0, {});
    const auto red = [](uint16_t p) { return p >> 11; };
    const struct {
        int contrast, brightness;
        std::vector<std::pair<int, int>> sprites; // as queued
        int direction;                            // of red against the grey
    } cases[] = {
        {0, 40, {{4, 40}}, 1},
        {0, -40, {{5, 40}}, -1},
        {255, 0, {{6, 255}}, 1},
        {-255, 0, {{6, 0}}, -1},
        {16, 40, {{4, 40}, {6, 135}}, 1},
    };
    for (const auto &c : cases) {
        const std::vector<uint16_t> overlaid = frame(c.contrast, c.brightness, {});
        EXPECT_TRUE(overlaid == frame(0, 0, c.sprites)) << c.contrast << " " << c.brightness;
        const int d = red(overlaid[320 * 240]) - red(grey[320 * 240]);
        EXPECT_EQ(d > 0 ? 1 : d < 0 ? -1 : 0, c.direction) << c.contrast << " " << c.brightness;
    }
    kq_eng3d_setcontrast(0);
    kq_eng3d_setbrightness(0);
}

TEST_F(kq_rendershapepixeltest, TextureDisplayPutsTheFrameIntoTheMaterialAndOnTheScreen)
{
    kq_tbitmap *texture = kq_bitmap_create("t", 64, 64, 24);
    kq_tmaterial3d cell{};
    cell.bitmap = texture;
    cell.flags = kq_material3d_flagdynamic;
    kq_material3d_render3dloadmaterial(1, &cell);
    auto *handle = static_cast<kq_trendertexture *>(cell.handle3d);
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(handle->format, kq_render_format16);
    kq_tvideostream *s = kq_videostream_new();
    s->framepersecond = 25;
    s->nbframe = 2;
    s->bitmap = kq_bitmap_create("f", 64, 64, 16);
    auto *frame = reinterpret_cast<uint16_t *>(s->bitmap->picture);
    for (int i = 0; i < 64 * 64; i++)
        frame[i] = static_cast<uint16_t>((i % 64) << 5 | (i / 64 % 4) << 11); // green by column, red by row
    // The screen display asked for too: texture display clears it.
    kq_tvideostreamplayer *p = kq_videostream_newplayer(s, 0x42);
    EXPECT_EQ(p->flags & 0x2, 0);
    kq_videostream_setplayermaterial(p, 0);
    std::fill_n(ptr_teng3d.screenbuffer, 640 * 480, 0x5555);
    EXPECT_EQ(kq_videostream_streamplayer(p), 1);
    const auto *level = reinterpret_cast<const uint16_t *>(handle->firstlevel->picture->picture);
    EXPECT_TRUE(std::equal(frame, frame + 64 * 64, level));
    // The whole screen is the frame; texture v runs 0 .. 255 down the
    // screen, so the middle row samples texel row 31.
    EXPECT_EQ(ptr_teng3d.screenbuffer[0], frame[0]);
    EXPECT_EQ(ptr_teng3d.screenbuffer[240 * 640 + 639], frame[31 * 64 + 63]);
    kq_videostream_freeplayer(p);
    kq_bitmap_free(s->bitmap);
    s->bitmap = nullptr;
    kq_videostream_free(s);
    kq_material3d_render3dunloadmaterial(1, &cell);
    kq_bitmap_free(texture);
}

} // namespace
