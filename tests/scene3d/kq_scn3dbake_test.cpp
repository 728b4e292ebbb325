/*
 * Exercises the light that is baked into a scene's static corner colours: point lights plain and
 * raytraced, ambient, smoothing, tesselation, radiosity and the lightmap channel. A test builds
 * geometry through object(), face() and quad(), calls ready() to fill spheres and camera-space
 * points, runs one or more bakes, then reads the corners back through corner() and red(). Lines
 * captured from the console are the second output, and lines() drains them, so a test that
 * compares them first throws away what came before. The fixture changes two engine globals and may
 * install an option field, and TearDown() undoes both. Expected numbers are small hand
 * calculations, or the result of an equivalent sequence of simpler calls on a second scene.
 */
#include <gtest/gtest.h>

#include "kq_testfixtures.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "kq_bitmap.h"
#include "kq_eng3d.h"
#include "kq_field.h"
#include "kq_lowmem.h"
#include "kq_material3d.h"
#include "kq_math.h"
#include "kq_obj3d.h"
#include "kq_scn3d.h"
#include "kq_screen.h"
#include "kq_stream.h"
#include "kq_sys.h"
#include "kq_testscn3d.h"
#include "kq_testpipeline.h"

namespace {

constexpr float inf = std::numeric_limits<float>::infinity();
// Shader numbers for a face's first channel. Tesselation and the lightmap work on one-channel
// gourmap faces and leave map faces as they are.
constexpr int gourmap = 19;
constexpr int map = 12;

struct v3 {
    float x, y, z;
};

// Components are ints, not bytes, so a light can be given values outside 0 .. 255, such as 1000 or
// -50, to test the clamping.
struct rgb {
    int r, g, b;
};

// Scenes on streams with the console captured in console mode, where each
// progress update is a console line; afterwards no stream and no heap
// block is left.
class kq_scn3dbaketest : public kq_streamtest {
protected:
    void SetUp() override
    {
        // The base set-up runs first and its counterpart in TearDown() last, so everything made
        // here lives and dies between the two.
        kq_streamtest::SetUp();
        // The pipeline's lend: its kernels and its welding distance.
        welding = ptr_teng3dview.weldingsize;
        // 0.125 is a power of two and therefore exact in a float, which is why the next check can
        // compare with plain equality. The contact test below places its two gaps, 0.1 and 0.2, on
        // either side of this value.
        ptr_teng3dview.weldingsize = 0.125f;
        ASSERT_EQ(kq_obj3d_getweldingsize(), 0.125f);
        driver = ptr_tscreenbase.currentmode.driverid;
        ptr_tscreenbase.currentmode.driverid = kq_screendriver_console;
        hooks = new kq_testhooks(capture);
        scene = kq_scn3d_new();
    }
    void TearDown() override
    {
        // The scene is checked while it still exists, and again this covers only the scene a test
        // ends with. Tests that replace the scene in a loop have to check the earlier ones
        // themselves.
        EXPECT_TRUE(kq_testscn3d_invariants(scene, true));
        kq_scn3d_free(scene);
        delete hooks;
        ptr_tscreenbase.currentmode.driverid = driver;
        ptr_teng3dview.weldingsize = welding;
        // The field is uninstalled before it is freed, so the system never holds a pointer to
        // freed memory. It is null unless the test called setoption().
        if (options != nullptr) {
            kq_sys_setfield(nullptr);
            kq_field_free(options);
        }
        EXPECT_EQ(capture.exits, 0);
        kq_streamtest::TearDown();
    }
    // Returns the index of the new object, which is the last one after the insertion. The flags
    // are added to those the insertion set, not put in their place.
    int object(const char *name, float x, float y, float z, uint32_t flags = 0)
    {
        kq_scn3d_insertobj3d(scene, name, x, y, z);
        scene->obj3d[scene->nbobj3d - 1].flags |= flags;
        return scene->nbobj3d - 1;
    }
    // A one-channel face over the points (object space), every corner of
    // the colour given, alpha 77.
    int face(int index, std::vector<v3> points, rgb c = {0, 0, 0}, int shader = gourmap,
             std::vector<rgb> corners = {})
    {
        // The number of points is announced here, so the loop has to write exactly that many
        // before the closing call turns the stream into a face.
        kq_tstream *s = kq_scn3d_startinsertobj3dsimpleface(scene, static_cast<int>(points.size()));
        for (size_t k = 0; k < points.size(); k++) {
            // Corners past the end of the list take the single colour c, so an empty list gives a
            // face of one colour.
            const rgb k3 = k < corners.size() ? corners[k] : c;
            kq_scn3d_insertobj3dsimplepoint(scene, s, points[k].x, points[k].y, points[k].z, 77, k3.r, k3.g, k3.b,
                                            0, 0);
        }
        kq_scn3d_insertobj3dsimpleface(scene, s, index, 3, 1, 0, 255, 255, 255, 255, shader, 0);
        // The new face is the object's last, so its index is the count less one.
        return scene->obj3d[index].nbface - 1;
    }
    // A 2 x 2 quad in the plane y = h about (cx, cz), facing +y or -y.
    int quad(int index, float cx, float h, float cz, bool up, rgb c)
    {
        // In this order (p1 - p0) x (p2 - p0) is (0, 4, 0), which makes the quad face +y. Its
        // length 4 is also the figure the radiosity tests derive their radius from.
        std::vector<v3> p = {{cx - 1, h, cz - 1}, {cx - 1, h, cz + 1}, {cx + 1, h, cz + 1}, {cx + 1, h, cz - 1}};
        // Swapping corners 1 and 3 reverses the winding but leaves corners 0 and 2 where they
        // were, so tests can read corner 0 at (cx - 1, h, cz - 1) for either facing.
        if (!up)
            std::swap(p[1], p[3]);
        return face(index, p, c);
    }
    // Spheres made and camera space equal to world space, as a transform
    // with a camera of identity matrix leaves them.
    void ready()
    {
        // Call this after the last face is inserted and before baking: it works on the points
        // present now. It also recomputes each sphere, so a sphere set by hand has to be set
        // afterwards.
        for (int i = 0; i < scene->nbobj3d; i++) {
            kq_tobj3d *o = &scene->obj3d[i];
            kq_obj3d_makesphere(o);
            kq_obj3d_makepointer(o, scene);
            kq_math_matrixsetidentity(&o->matrix);
            o->posdstx = o->posx;
            o->posdsty = o->posy;
            o->posdstz = o->posz;
            // Copied without adding the position, unlike the points below: the sphere centre is
            // kept as an offset from the object's position.
            o->sphereposdstx = o->sphereposx;
            o->sphereposdsty = o->sphereposy;
            o->sphereposdstz = o->sphereposz;
            for (int k = 0; k < o->nbpoint; k++)
                o->pointdst3d[k] = {o->pointsrc3d[k].x + o->posx, o->pointsrc3d[k].y + o->posy,
                                    o->pointsrc3d[k].z + o->posz};
        }
    }
    // A face owns a run of consecutive corner entries starting at firstpointface, so corner k is a
    // plain offset and k is not checked against the face's size. The result is a reference into
    // the scene, and tests write through it as well as read.
    kq_tobj3dpointface &corner(int index, int face, int k)
    {
        kq_tobj3d &o = scene->obj3d[index];
        return o.pointface[o.face[face].firstpointface + k];
    }
    // Reads the static colour, which the bakes change, not the frame colour in colordst.
    int red(int index, int face, int k) { return corner(index, face, k).color[kq_obj3d_colorred]; }
    void setoption(const char *value)
    {
        // The field is made and installed on the first call only. Later calls change the value in
        // place, so a test can step through several values with one field for TearDown() to free.
        if (options == nullptr) {
            options = kq_field_new();
            kq_sys_setfield(options);
            kq_field_insertkey(options, "importer_optimizationlevel", value, "");
        }
        kq_field_setnamedkeyvalue(options, "importer_optimizationlevel", value);
    }
    // The console lines since the last call.
    std::vector<std::string> lines()
    {
        // Copies and then clears, so calling it and ignoring the result discards the lines printed
        // so far.
        std::vector<std::string> r = capture.console;
        capture.console.clear();
        return r;
    }
    // Owned by the fixture. A test may free it and store a new one, but must leave a valid scene
    // here for TearDown().
    kq_tscn3d *scene = nullptr;
    kq_ttestcapture capture;
    kq_testhooks *hooks = nullptr;
    kq_tfield *options = nullptr;
    // The two globals as SetUp() found them, kept so that TearDown() can put them back.
    int driver = 0;
    float welding = 0.0f;
};

// Gives one expected line per value, in the order given: "Smoothing light..." with {0, 100} yields
// "0 per cent - Smoothing light..." and "100 per cent - Smoothing light...". Any title line a bake
// prints before its progress is added by the caller.
std::vector<std::string> progresslines(const char *text, std::vector<int> percents)
{
    std::vector<std::string> r;
    for (int p : percents)
        r.push_back(std::to_string(p) + " per cent - " + text);
    return r;
}

// ---- point lights ----

TEST_F(kq_scn3dbaketest, NullScenesAndTinyLightsDoNothing)
{
    for (auto *f : {kq_scn3d_addomni, kq_scn3d_addomniraytrace})
        f(nullptr, 255, 255, 255, 0, 0, 0, 10);
    kq_scn3d_smoothlight(nullptr);
    kq_scn3d_addradiosity(nullptr, 3, 1.0f, 1.0f, 1);
    kq_scn3d_lighttesselate(nullptr, 10);
    kq_scn3d_addlightmap(nullptr);
    EXPECT_TRUE(lines().empty());

    const int o = object("floor", 0, 0, 0);
    quad(o, 0, 0, 0, true, {10, 10, 10});
    ready();
    // The corners lie about 1.41 from the light, so the two small radii could not reach them in
    // any case. It is the empty console that shows the bake returned before starting. NaN is in
    // the list because each ordered comparison with it is false, so a test written as "radius
    // below the limit" would let it through.
    for (float radius : {0.05f, 0.0999f, -3.0f, std::numeric_limits<float>::quiet_NaN()}) {
        kq_scn3d_addomni(scene, 255, 255, 255, 0, 0.01f, 0, radius);
        kq_scn3d_addomniraytrace(scene, 255, 255, 255, 0, 0.01f, 0, radius);
        EXPECT_TRUE(lines().empty()) << "no message and no progress window for radius " << radius;
        EXPECT_EQ(red(o, 0, 0), 10) << radius;
    }
    // A light at a NaN place reaches nothing (but says what it does).
    const float nan = std::numeric_limits<float>::quiet_NaN();
    kq_scn3d_addomni(scene, 255, 255, 255, nan, 0, 0, 10);
    kq_scn3d_addomniraytrace(scene, 255, 255, 255, 0, nan, 0, 10);
    EXPECT_EQ(red(o, 0, 0), 10);
    // Three lines for each of the two calls: the title, 0 per cent and 100 per cent, as the scene
    // holds a single object.
    EXPECT_EQ(lines().size(), 6u);
}

// With the light 5 away and radius 10 the falloff is 1 - 5 / 10 = 0.5. A facing corner straight
// below gets 255 x 0.5 = 127.5, stored as 127, while 100 gives 50 and 3 gives 1. Simple light ends
// at 63, a quarter of 255 cut to an integer, for either facing. In the clamping row 1000 counts as
// 255 and gives 127; unclamped it would give 500 and saturate. In the last row 200 + 127 and 250 +
// 127 stop at 255, while 100 + 127 is 227.
TEST_F(kq_scn3dbaketest, PointLightTable)
{
    // Corner 0 of each quad lies under the light at (0, 5, 0) or above it.
    struct {
        const char *what;
        uint32_t flags;
        bool up;
        rgb start, light;
        float y, radius;
        int want[3]; // red, green, blue of corner 0
    } const cases[] = {
        {"white at half radius, simple light", kq_obj3d_flagsimplelight, true, {0, 0, 0}, {255, 255, 255}, 5, 10,
         {63, 63, 63}},
        {"simple light ignores the facing", kq_obj3d_flagsimplelight, false, {0, 0, 0}, {255, 255, 255}, 5, 10,
         {63, 63, 63}},
        {"facing the light: f x Lambert 1", 0, true, {0, 0, 0}, {255, 100, 3}, 5, 10, {127, 50, 1}},
        {"facing away: nothing", 0, false, {0, 0, 0}, {255, 255, 255}, 5, 10, {0, 0, 0}},
        {"out of reach", 0, true, {0, 0, 0}, {255, 255, 255}, 5, 5, {0, 0, 0}},
        {"components clamped to 0 .. 255 first", 0, true, {0, 0, 0}, {1000, -50, 0x7fffffff}, 5, 10, {127, 0, 127}},
        {"sums clamp at 255", 0, true, {200, 100, 250}, {255, 255, 255}, 5, 10, {255, 227, 255}},
    };
    for (const auto &c : cases) {
        // A new scene for each row, so that light from one row cannot add to the next.
        kq_scn3d_free(scene);
        scene = kq_scn3d_new();
        const int o = object("o", 0, 0, 0, c.flags);
        // Centred on (1, 1), which puts corner 0 at the origin, straight below the light, where
        // the Lambert factor is exactly 1 for a facing quad.
        quad(o, 1, 0, 1, c.up, c.start);
        ready();
        lines();
        const uint8_t frame = corner(o, 0, 0).colordst[kq_obj3d_colorred];
        kq_scn3d_addomni(scene, c.light.r, c.light.g, c.light.b, 0, c.y, 0, c.radius);
        const kq_tobj3dpointface &k = corner(o, 0, 0);
        EXPECT_EQ(k.color[kq_obj3d_colorred], c.want[0]) << c.what;
        EXPECT_EQ(k.color[kq_obj3d_colorgreen], c.want[1]) << c.what;
        EXPECT_EQ(k.color[kq_obj3d_colorblue], c.want[2]) << c.what;
        EXPECT_EQ(k.color[kq_obj3d_coloralpha], 77) << "alpha untouched: " << c.what;
        EXPECT_EQ(k.colordst[kq_obj3d_colorred], frame) << "the frame colour is not baked: " << c.what;
    }
}

TEST_F(kq_scn3dbaketest, FartherCornersGetLessAndTwoLightsAdd)
{
    const int o = object("o", 0, 0, 0);
    quad(o, 1, 0, 1, true, {0, 0, 0});
    ready();
    kq_scn3d_addomni(scene, 255, 255, 255, 0, 5, 0, 10);
    // Corner 0 is 5 from the light; the neighbours are at sqrt(29) and the far corner at sqrt(33),
    // and they also see the light at a slant, so both factors shrink.
    const int near = red(o, 0, 0);
    for (int k = 1; k < 4; k++) {
        EXPECT_GT(red(o, 0, k), 0) << k;
        EXPECT_LT(red(o, 0, k), near) << k;
    }
    // The far corner (2, 0, 2): d = sqrt(33), Lambert 5 / d.
    const float d = std::sqrt(33.0f);
    // 255 x 0.4255 x 0.8704 is about 94.4. The stored colour is an integer, hence the tolerance of
    // 1.
    EXPECT_NEAR(red(o, 0, 2), 255.0f * (1.0f - d / 10.0f) * (5.0f / d), 1.0f);
    kq_scn3d_addomni(scene, 255, 255, 255, 0, 5, 0, 10);
    EXPECT_EQ(red(o, 0, 0), 254) << "127 twice";
    kq_scn3d_addomni(scene, 255, 255, 255, 0, 5, 0, 10);
    // 254 + 127 would be 381, so the third light shows the clamp.
    EXPECT_EQ(red(o, 0, 0), 255);
}

// Progress runs from 0 to 256 and is shown as a percentage: four objects start at 0, 64, 128 and
// 192, which gives 0, 25, 50 and 75, and the closing line is 100. Objects beyond the light's reach
// count too, since only the first of these, which stand 100 apart, is within radius 10.
TEST_F(kq_scn3dbaketest, ProgressShowsTheTextThenEachNewValueThenFull)
{
    for (int i = 0; i < 4; i++) {
        const int o = object("o", 100.0f * static_cast<float>(i), 0, 0);
        quad(o, 0, 0, 0, true, {0, 0, 0});
    }
    ready();
    lines();
    kq_scn3d_addomni(scene, 255, 255, 255, 0, 5, 0, 10);
    std::vector<std::string> want = {"Adding omni..."};
    for (const std::string &l : progresslines("Adding omni...", {0, 25, 50, 75, 100}))
        want.push_back(l);
    EXPECT_EQ(lines(), want);
    kq_scn3d_addomniraytrace(scene, 255, 255, 255, 0, 5, 0, 10);
    want = {"Adding raytraced omni..."};
    for (const std::string &l : progresslines("Adding raytraced omni...", {0, 25, 50, 75, 100}))
        want.push_back(l);
    EXPECT_EQ(lines(), want);
    // Three objects: 256 / 3 = 85 and 170, 33 and 66 per cent.
    kq_scn3d_free(scene);
    scene = kq_scn3d_new();
    // Objects without faces still advance the progress, so empty ones are enough here.
    for (int i = 0; i < 3; i++)
        object("o", 0, 0, 0);
    lines();
    kq_scn3d_smoothlight(scene);
    EXPECT_EQ(lines(), progresslines("Smoothing light...", {0, 33, 66, 100}));
}

TEST_F(kq_scn3dbaketest, RaytracedLightLeavesCornersBehindAFaceUnlit)
{
    // A floor under the light at (0, 5, 0); a blocker at y = 2 over
    // x, z in 2 .. 3 cuts only the ray to the floor corner (4, 0, 4).
    const int floor = object("floor", 0, 0, 0);
    // The ray from (0, 5, 0) to corner 2 at (4, 0, 4) passes y = 2 at three fifths of its way, at
    // (2.4, 2, 2.4), inside the blocker. The rays to the other three corners keep x or z at 0 and
    // miss it.
    face(floor, {{0, 0, 0}, {0, 0, 4}, {4, 0, 4}, {4, 0, 0}});
    const int blocker = object("blocker", 0, 0, 0);
    face(blocker, {{2, 2, 2}, {2, 2, 3}, {3, 2, 3}, {3, 2, 2}});
    ready();
    kq_scn3d_addomni(scene, 255, 255, 255, 0, 5, 0, 20);
    std::vector<int> plain;
    for (int k = 0; k < 4; k++)
        plain.push_back(red(floor, 0, k));
    // Makes sure the corner is within reach when nothing shadows it, so that the 0 expected later
    // can only come from the blocker.
    EXPECT_GT(plain[2], 0);
    // Takes the colours back to 0, so the raytraced result can be compared directly with the plain
    // one.
    kq_scn3d_clearlight(scene);
    kq_scn3d_addomniraytrace(scene, 255, 255, 255, 0, 5, 0, 20);
    EXPECT_EQ(red(floor, 0, 2), 0) << "the blocker lies between it and the light";
    for (int k : {0, 1, 3})
        EXPECT_EQ(red(floor, 0, k), plain[static_cast<size_t>(k)]) << "its only contact is its own face: " << k;
    for (int k = 0; k < 4; k++)
        EXPECT_GT(red(blocker, 0, k), 0) << "the blocker's own corners are lit " << k;
}

TEST_F(kq_scn3dbaketest, AContactWithinTheWeldingDistanceCountsAsTheCornersOwnSurface)
{
    // A second floor 0.1 above the first (within 0.125) and another 0.2
    // above (beyond it), each under the light: the lower floor's corners
    // meet them on the way.
    struct {
        float gap;
        // Whether the lower floor's corner 0 is expected to receive light through the upper floor.
        // Its ray is slightly slanted, so it meets the upper floor about 0.104 or 0.208 along the
        // way, still on either side of 0.125.
        bool lit;
    } const cases[] = {{0.1f, true}, {0.2f, false}};
    for (const auto &c : cases) {
        kq_scn3d_free(scene);
        scene = kq_scn3d_new();
        const int low = object("low", 0, 0, 0);
        quad(low, 0, 0, 0, true, {0, 0, 0});
        const int high = object("high", 0, 0, 0);
        quad(high, 0, c.gap, 0, true, {0, 0, 0});
        ready();
        kq_scn3d_addomniraytrace(scene, 255, 255, 255, 0, 5, 0, 20);
        EXPECT_EQ(red(low, 0, 0) > 0, c.lit) << c.gap;
        EXPECT_GT(red(high, 0, 0), 0) << c.gap;
    }
}

// ---- ambient ----

TEST_F(kq_scn3dbaketest, AmbientAddsClampedAndClearLightKeepsAlphaInTheFrameColour)
{
    const int o = object("o", 0, 0, 0);
    quad(o, 0, 0, 0, true, {100, 100, 100});
    ready();
    // Puts values in the frame colour that the clear has to replace, so the later checks of
    // colordst cannot pass by chance.
    corner(o, 0, 0).colordst[kq_obj3d_coloralpha] = 3;
    corner(o, 0, 0).colordst[kq_obj3d_colorgreen] = 9;
    kq_scn3d_addambient(scene, 200, -30, 0);
    // Red goes 100, 300 cut to 255, then 455 cut to 255. Green goes 100, 70, then below zero and
    // stops at 0. Blue stays at 100.
    kq_scn3d_addambient(scene, 200, -300, 0);
    EXPECT_EQ(red(o, 0, 0), 255) << "not a wrapped value";
    EXPECT_EQ(corner(o, 0, 0).color[kq_obj3d_colorgreen], 0);
    EXPECT_EQ(corner(o, 0, 0).color[kq_obj3d_coloralpha], 77);
    // Red becomes 127.5 and blue 99.9, and both lose their fraction. Alpha takes no part in either
    // ambient call.
    kq_scn3d_mulambient(scene, 0.5f, 2.0f, 0.999f);
    EXPECT_EQ(red(o, 0, 0), 127);
    EXPECT_EQ(corner(o, 0, 0).color[kq_obj3d_colorblue], 99) << "integer part";
    kq_scn3d_clearlight(scene);
    const kq_tobj3dpointface &k = corner(o, 0, 0);
    EXPECT_EQ(k.color[kq_obj3d_colorred], 0);
    EXPECT_EQ(k.color[kq_obj3d_coloralpha], 77);
    EXPECT_EQ(k.colordst[kq_obj3d_coloralpha], 77) << "frame colour (static alpha, 0, 0, 0)";
    EXPECT_EQ(k.colordst[kq_obj3d_colorgreen], 0);
    EXPECT_TRUE(lines().empty());
}

// ---- smoothing ----

TEST_F(kq_scn3dbaketest, SmoothLightAveragesCoincidentCornersOfFlaggedObjects)
{
    const int a = object("a", 0, 0, 0, kq_obj3d_flagsmoothlight);
    // Both triangles face +y and share the points (0, 0, 0) and (0, 0, 1), though at different
    // corner numbers. The average is therefore found by place and across objects: (100 + 200) / 2
    // = 150. Corner 2 of a is at a place of its own and keeps 100.
    face(a, {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}}, {100, 0, 0});
    const int b = object("b", 0, 0, 0, kq_obj3d_flagsmoothlight);
    face(b, {{0, 0, 0}, {-1, 0, 0}, {0, 0, 1}}, {200, 0, 0});
    const int c = object("c", 0, 0, 0);
    face(c, {{0, 5, 0}, {0, 6, 0}, {1, 6, 0}}, {30, 0, 0});
    ready();
    lines();
    kq_scn3d_smoothlight(scene);
    EXPECT_EQ(red(a, 0, 0), 150);
    EXPECT_EQ(red(b, 0, 0), 150);
    EXPECT_EQ(red(a, 0, 1), 150) << "(0, 0, 1) is b's too";
    EXPECT_EQ(red(a, 0, 2), 100);
    EXPECT_EQ(red(c, 0, 0), 30) << "an object without the normal flags is left alone";
    EXPECT_EQ(lines(), progresslines("Smoothing light...", {0, 85 * 100 / 256, 170 * 100 / 256, 100}));
}

// ---- light tesselation ----

TEST_F(kq_scn3dbaketest, TesselationTable)
{
    // With s = 10 an edge above 40 is split whatever its colours, and one above 10 only if its
    // ends differ enough. The colour rows fit a squared distance of 4096: 64 x 64 is 4096 and 3 x
    // 37 x 37 is 4107, which split, while 63 x 63 is 3969, which does not. Edge 45 splits into two
    // halves of 22.5, and with equal colours these need no further split, so the result is exactly
    // two faces.
    struct {
        const char *what;
        std::vector<v3> points;
        std::vector<rgb> corners;
        int shader, channels, size;
        uint32_t flags;
        int faces;
    } const cases[] = {
        {"an edge above 4s is split", {{0, 0, 0}, {45, 0, 0}, {22.5f, 1, 0}}, {}, gourmap, 1, 10, 0, 2},
        {"4s itself is not", {{0, 0, 0}, {40, 0, 0}, {20, 1, 0}}, {}, gourmap, 1, 10, 0, 1},
        {"between s and 4s with colours 64 apart",
         {{0, 0, 0}, {20, 0, 0}, {10, 1, 0}},
         {{0, 0, 0}, {64, 0, 0}, {32, 0, 0}},
         gourmap,
         1,
         10,
         0,
         2},
        {"colours 63 apart are not",
         {{0, 0, 0}, {20, 0, 0}, {10, 1, 0}},
         {{0, 0, 0}, {63, 0, 0}, {32, 0, 0}},
         gourmap,
         1,
         10,
         0,
         1},
        {"colours differ in all three", {{0, 0, 0}, {20, 0, 0}, {10, 1, 0}}, {{0, 0, 0}, {37, 37, 37}, {18, 18, 18}},
         gourmap, 1, 10, 0, 2},
        {"no longer than s, whatever the colours",
         {{0, 0, 0}, {10, 0, 0}, {5, 1, 0}},
         {{0, 0, 0}, {255, 255, 255}, {0, 0, 0}},
         gourmap,
         1,
         10,
         0,
         1},
        {"a quad is never split", {{0, 0, 0}, {0, 0, 100}, {100, 0, 100}, {100, 0, 0}}, {}, gourmap, 1, 10, 0, 1},
        {"nor a two-channel face", {{0, 0, 0}, {45, 0, 0}, {22.5f, 1, 0}}, {}, gourmap, 2, 10, 0, 1},
        {"nor a map face", {{0, 0, 0}, {45, 0, 0}, {22.5f, 1, 0}}, {}, map, 1, 10, 0, 1},
        {"size 0 does nothing", {{0, 0, 0}, {45, 0, 0}, {22.5f, 1, 0}}, {}, gourmap, 1, 0, 0, 1},
        {"nor size -3", {{0, 0, 0}, {45, 0, 0}, {22.5f, 1, 0}}, {}, gourmap, 1, -3, 0, 1},
        // 16 s^2 in 32 bits is 0 here, and every edge would split for ever.
        {"16 s^2 beyond an int", {{0, 0, 0}, {45, 0, 0}, {22.5f, 1, 0}}, {}, gourmap, 1, 16384, 0, 1},
        {"s^2 beyond an int", {{0, 0, 0}, {45, 0, 0}, {22.5f, 1, 0}}, {}, gourmap, 1, 0x7fffffff, 0, 1},
        {"hidden objects are skipped", {{0, 0, 0}, {45, 0, 0}, {22.5f, 1, 0}}, {}, gourmap, 1, 10,
         kq_obj3d_flaghidden, 1},
        {"and so are env-mapped ones", {{0, 0, 0}, {45, 0, 0}, {22.5f, 1, 0}}, {}, gourmap, 1, 10,
         kq_obj3d_flagenvmap, 1},
        {"but not smooth-lit ones", {{0, 0, 0}, {45, 0, 0}, {22.5f, 1, 0}}, {}, gourmap, 1, 10,
         kq_obj3d_flagsmoothlight, 2},
        {"an infinite edge is left as it is", {{0, 0, 0}, {inf, 0, 0}, {1, 1, 0}}, {}, gourmap, 1, 10, 0, 1},
    };
    for (const auto &c : cases) {
        kq_scn3d_free(scene);
        scene = kq_scn3d_new();
        // The object stands away from the origin while the points are given in object space, so
        // the expected counts depend on edge lengths and not on the position.
        const int o = object("o", 5, 6, 7, c.flags);
        face(o, c.points, {0, 0, 0}, c.shader, c.corners);
        if (c.channels == 2)
            kq_obj3d_setfacenbchannel(&scene->obj3d[o], 0, 2);
        ready();
        kq_scn3d_lighttesselate(scene, c.size);
        EXPECT_EQ(scene->obj3d[o].nbface, c.faces) << c.what;
        // Checked for each row because the next turn frees this scene before TearDown() could look
        // at it.
        EXPECT_TRUE(kq_testscn3d_invariants(scene, true)) << c.what;
    }
}

TEST_F(kq_scn3dbaketest, TesselationSplitsUntilEveryEdgeIsShortEnough)
{
    const int o = object("o", 0, 0, 0);
    // Legs of 50 and a long edge of about 70.7, all in the plane y = 0 and of one colour. With s =
    // 5 only the 4s rule can apply, so each edge has to end at 20 or less.
    face(o, {{0, 0, 0}, {0, 0, 50}, {50, 0, 0}});
    // A quad and a map face after it keep their indexes and shapes.
    face(o, {{0, 0, 0}, {0, 0, 100}, {100, 0, 100}, {100, 0, 0}});
    face(o, {{0, 0, 0}, {0, 0, 100}, {100, 0, 0}}, {0, 0, 0}, map);
    ready();
    lines();
    kq_scn3d_lighttesselate(scene, 5);
    EXPECT_EQ(lines(), progresslines("Light teselating...", {0, 100}));
    // Taken after the tesselation, which adds points and faces to the object.
    kq_tobj3d &b = scene->obj3d[o];
    ASSERT_GT(b.nbface, 3);
    EXPECT_EQ(b.face[1].nbpoint, 4);
    EXPECT_EQ(b.face[2].render[0], map);
    float area = 0.0f;
    // Faces 1 and 2 are the quad and the map face, which were not to be split. The pieces of the
    // triangle are face 0 and the faces from 3 on.
    for (int f = 0; f < b.nbface; f++) {
        if (f == 1 || f == 2)
            continue;
        const std::vector<int> p = kq_testobj3d_cornerpoints(&b, f);
        ASSERT_EQ(p.size(), 3u) << f;
        for (int e = 0; e < 3; e++) {
            const kq_tvector3 &u = b.pointsrc3d[p[static_cast<size_t>(e)]];
            const kq_tvector3 &v = b.pointsrc3d[p[static_cast<size_t>((e + 1) % 3)]];
            const float d2 = (u.x - v.x) * (u.x - v.x) + (u.y - v.y) * (u.y - v.y) + (u.z - v.z) * (u.z - v.z);
            // 400 is the square of 4s = 20; comparing squares avoids a root.
            EXPECT_LE(d2, 400.0f) << "face " << f << " edge " << e;
        }
        const kq_tvector3 &p0 = b.pointsrc3d[p[0]], &p1 = b.pointsrc3d[p[1]], &p2 = b.pointsrc3d[p[2]];
        // With y equal to 0 throughout, half the y component of the cross product is the area, and
        // fabs makes it independent of the winding. A lost or doubled piece would move the sum
        // away from 50 x 50 / 2 = 1250.
        area += std::fabs((p1.x - p0.x) * (p2.z - p0.z) - (p2.x - p0.x) * (p1.z - p0.z)) * 0.5f;
        EXPECT_EQ(b.face[f].render[0], gourmap);
    }
    EXPECT_FLOAT_EQ(area, 1250.0f) << "the pieces cover the triangle";
}

// ---- radiosity ----

class kq_scn3dradiositytest : public kq_scn3dbaketest {
protected:
    // Quad A (static grey 200) at y = 0 facing up under quad B (black,
    // hidden, so that it only receives) at y = 4 facing down, both about
    // x = 10, z = 3: the camera at the origin maps them to x = -10, z = -3.
    // The objects stand at the origin, so their sphere centres are off
    // their positions, unless centred.
    void build(uint32_t bflags = kq_obj3d_flaghidden, bool centred = false)
    {
        // The quad offsets undo the object position, 10 - x and 3 - z, so both variants give the
        // same world geometry. Only the place of the objects relative to their spheres differs.
        const float x = centred ? 10.0f : 0.0f, z = centred ? 3.0f : 0.0f;
        const int a = object("a", x, 0, z);
        quad(a, 10 - x, 0, 3 - z, true, {200, 200, 200});
        const int b = object("b", x, centred ? 4.0f : 0.0f, z, bflags);
        quad(b, 10 - x, centred ? 0.0f : 4.0f, 3 - z, false, {0, 0, 0});
        ready();
    }
    // Four values per object in object order, read from face 0, which has to be a quad. After
    // build() alone, 0 .. 3 are quad A and 4 .. 7 are quad B.
    std::vector<int> reds()
    {
        std::vector<int> r;
        for (int i = 0; i < scene->nbobj3d; i++)
            for (int k = 0; k < 4; k++)
                r.push_back(red(i, 0, k));
        return r;
    }
};

// Quad A's fan triangles (9, 0, 2) (9, 0, 4) (11, 0, 4) and (9, 0, 2)
// (11, 0, 4) (11, 0, 2): centroids (29/3, 0, 10/3) and (31/3, 0, 8/3),
// taken in camera space; |cross| = 4, so the radius is 2 x the factor.
void explicitlights(kq_tscn3d *s, int colour, float radius)
{
    // One light per fan triangle, at its centroid. A caller must have transformed the scene with
    // the camera at the origin first: otherwise the corners would still be near x = 10 and these
    // lights, near x = -10, would be out of reach.
    kq_scn3d_addomni(s, colour, colour, colour, -29.0f / 3.0f, 0.0f, -10.0f / 3.0f, radius);
    kq_scn3d_addomni(s, colour, colour, colour, -31.0f / 3.0f, 0.0f, -8.0f / 3.0f, radius);
}

TEST_F(kq_scn3dradiositytest, OnePassEqualsPointLightsAtTheCameraPointCentroids)
{
    build();
    lines();
    // Pass count 1, radius factor 3 and intensity 1, so each triangle of A emits its colour 200 x
    // 1 with radius 2 x 3 = 6, enough to reach B at a height of 4.
    kq_scn3d_addradiosity(scene, 1, 3.0f, 1.0f, 0);
    const std::vector<int> got = reds();
    const std::vector<std::string> console = lines();

    kq_scn3d_free(scene);
    scene = kq_scn3d_new();
    build();
    kq_scn3d_setcamera(scene, 0, 0, 0, 0, 0, 0);
    kq_scn3d_transform3d(scene);
    explicitlights(scene, 200, 6.0f);
    // A pass ends with smoothing, as the console lines below show, so the hand-made sequence does
    // the same.
    kq_scn3d_smoothlight(scene);
    EXPECT_EQ(got, reds());
    // The lights are where the corners are: quad B, 4 above, is lit.
    for (int k = 4; k < 8; k++)
        EXPECT_GT(got[static_cast<size_t>(k)], 0) << k;
    for (int k = 0; k < 4; k++)
        EXPECT_EQ(got[static_cast<size_t>(k)], 200) << "its own lights lie in its plane " << k;

    // Object A emits two lights, each printing its own title and progress over the two objects.
    // Then the outer progress reaches 50 per cent for object B, which is hidden and emits nothing,
    // and the smoothing follows before the final 100.
    std::vector<std::string> want = {"Rendering radiosity...", "0 per cent - Rendering radiosity..."};
    for (int light = 0; light < 2; light++) {
        want.push_back("Adding omni...");
        for (const std::string &l : progresslines("Adding omni...", {0, 50, 100}))
            want.push_back(l);
    }
    want.push_back("50 per cent - Rendering radiosity...");
    for (const std::string &l : progresslines("Smoothing light...", {0, 50, 100}))
        want.push_back(l);
    want.push_back("100 per cent - Rendering radiosity...");
    EXPECT_EQ(console, want);
}

TEST_F(kq_scn3dradiositytest, EachPassEmitsAtHalfTheIntensity)
{
    build();
    // The first pass emits 200 x 0.8 = 160 and the second 200 x 0.4 = 80. A still has colour 200
    // in the second pass, because B is hidden and sends nothing back and A's own lights lie in its
    // plane.
    kq_scn3d_addradiosity(scene, 2, 3.0f, 0.8f, 0);
    const std::vector<int> got = reds();

    kq_scn3d_free(scene);
    scene = kq_scn3d_new();
    build();
    kq_scn3d_setcamera(scene, 0, 0, 0, 0, 0, 0);
    kq_scn3d_transform3d(scene);
    explicitlights(scene, 160, 6.0f);
    explicitlights(scene, 80, 6.0f);
    EXPECT_EQ(got, reds());
}

TEST_F(kq_scn3dradiositytest, LitFacesEmitWhatEarlierTrianglesGaveThem)
{
    // B unhidden: lit by A's lights, it emits back onto A within the pass.
    build(0);
    // A comes before B in the scene, so by B's turn its corners already hold light from A, and B
    // emits that back in the same and only pass.
    kq_scn3d_addradiosity(scene, 1, 3.0f, 1.0f, 0);
    const std::vector<int> got = reds();
    for (int k = 0; k < 4; k++)
        EXPECT_GT(got[static_cast<size_t>(k)], 200) << k;
    // Hidden and blended faces neither emit nor change what others emit.
    kq_scn3d_free(scene);
    scene = kq_scn3d_new();
    build(0);
    // Blending B's face leaves it out as an emitter, so A falls back to exactly 200.
    scene->obj3d[1].face[0].flags |= kq_obj3d_faceflagblend;
    kq_scn3d_addradiosity(scene, 1, 3.0f, 1.0f, 0);
    for (int k = 0; k < 4; k++)
        EXPECT_EQ(red(0, 0, k), 200) << k;
}

TEST_F(kq_scn3dradiositytest, ARaytracedPassIsShadowedByAFaceBetween)
{
    // A black quad between them facing down, first so that it is lit only
    // after its turn to emit; objects at their centres, or at the origin
    // with their spheres off their positions (the camera turns those).
    for (bool centred : {true, false}) {
        kq_scn3d_free(scene);
        scene = kq_scn3d_new();
        // Inserted before build(), so c is object 0, A is 1 and B is 2. In the second half of the
        // loop there is no c, and A and B are 0 and 1.
        const int c = centred ? object("c", 10, 2, 3) : object("c", 0, 0, 0);
        quad(c, centred ? 0.0f : 10.0f, centred ? 0.0f : 2.0f, centred ? 0.0f : 3.0f, false, {0, 0, 0});
        build(kq_obj3d_flaghidden, centred);
        kq_scn3d_addradiosity(scene, 1, 3.0f, 1.0f, 1);
        for (int k = 0; k < 4; k++) {
            EXPECT_EQ(red(2, 0, k), 0) << "behind the middle quad " << k << " " << centred;
            EXPECT_GT(red(c, 0, k), 0) << "facing the emitter " << k << " " << centred;
            EXPECT_EQ(red(1, 0, k), 200) << "the emitter " << k << " " << centred;
        }
        // Without the middle quad the same rays reach quad B.
        kq_scn3d_free(scene);
        scene = kq_scn3d_new();
        build(kq_obj3d_flaghidden, centred);
        kq_scn3d_addradiosity(scene, 1, 3.0f, 1.0f, 1);
        // The rays start on A's own surface, so this also shows that the contact there does not
        // count as a shadow.
        for (int k = 0; k < 4; k++)
            EXPECT_GT(red(1, 0, k), 0) << "lit from the emitter's own surface " << k << " " << centred;
    }
}

TEST_F(kq_scn3dradiositytest, HugePassCountsEndOnceNothingCanEmit)
{
    build();
    // The intensity halves with each pass, and 200 falls below 1 after eight halvings (200 / 256
    // is about 0.78). The bake has to notice this and stop, as it could not run two thousand
    // million passes in a test.
    kq_scn3d_addradiosity(scene, 0x7fffffff, 3.0f, 1.0f, 0);
    for (int k = 0; k < 4; k++)
        EXPECT_GT(red(1, 0, k), 0) << k;
    const std::vector<std::string> console = lines();
    ASSERT_FALSE(console.empty());
    EXPECT_EQ(console.back(), "100 per cent - Rendering radiosity...");
    // Passes 0 or below, and a NaN intensity, emit nothing.
    for (int passes : {0, -5}) {
        kq_scn3d_clearlight(scene);
        // Gives both quads red 200 with no light pending, so a pass that did emit would lift B
        // above 200.
        kq_scn3d_addambient(scene, 200, 0, 0);
        kq_scn3d_addradiosity(scene, passes, 3.0f, 1.0f, 0);
        EXPECT_EQ(red(1, 0, 0), 200) << passes;
    }
    // B still holds 200 from the last turn of the loop, so an unchanged value means nothing was
    // added.
    kq_scn3d_addradiosity(scene, 3, 3.0f, std::numeric_limits<float>::quiet_NaN(), 0);
    EXPECT_EQ(red(1, 0, 0), 200);
}

// ---- the lightmap ----

class kq_scn3dlightmaptest : public kq_scn3dbaketest {
protected:
    // A lit gouraud quad at y = 0 facing up, a black one beside it, a map
    // quad, and the hidden light "Light_top" at (0, 10, 0), range 30, white.
    void build(uint32_t flags = 0)
    {
        const int o = object("floor", 0, 0, 0, flags);
        // Face 0 is the lit gouraud face, face 1 the black one and face 2 the map one. The tests
        // address them by these numbers, and faces added later follow from 3.
        quad(o, 0, 0, 0, true, {100, 50, 0});
        quad(o, 20, 0, 0, true, {0, 0, 0});
        face(o, {{-1, 0, -1}, {-1, 0, 1}, {1, 0, 1}, {1, 0, -1}}, {100, 100, 100}, map);
        const int l = object("Light_top", 0, 10, 0, kq_obj3d_flaghidden);
        face(l, {{-1, 0, 0}, {1, 0, 0}, {0, 0, 1}});
        // The light's colour is taken from its face, so the face is made white here instead of
        // keeping the black that face() gives it.
        kq_obj3d_setfacecolor(&scene->obj3d[l], 0, 0, 255, 255, 255, 255);
        ready();
        // Done after ready(), which derives the sphere from the small face. The sphere's radius
        // serves as the light's range and its centre as the light's place, so it is moved onto the
        // object's position.
        kq_tobj3d &light = scene->obj3d[l];
        light.sphereposx = light.sphereposy = light.sphereposz = 0.0f;
        light.sphere = 30.0f;
    }
    const kq_tobj3dface &floorface(int f) { return scene->obj3d[0].face[f]; }
};

TEST_F(kq_scn3dlightmaptest, NothingUnlessTheOptionIsTwo)
{
    build();
    for (const char *value : {"", "1", "0", "3"}) {
        if (*value != 0)
            setoption(value);
        lines();
        kq_scn3d_addlightmap(scene);
        EXPECT_EQ(scene->nbmaterial, 0) << value;
        EXPECT_EQ(floorface(0).nbchannel, 1) << value;
        EXPECT_TRUE(lines().empty()) << value;
    }
}

TEST_F(kq_scn3dlightmaptest, LitGouraudFacesGetTheLightmapChannel)
{
    build(kq_obj3d_flagsmoothlight);
    setoption("2");
    lines();
    kq_scn3d_addlightmap(scene);
    std::vector<std::string> want = {"Rendering lightmap..."};
    for (const std::string &l : progresslines("Adding lightmap...", {0, 50, 100}))
        want.push_back(l);
    EXPECT_EQ(lines(), want);
    ASSERT_EQ(scene->nbmaterial, 1);
    EXPECT_EQ(kq_bitmap_getsizex(kq_material3d_getbitmap(&scene->material[0])), 512);
    EXPECT_STREQ(kq_bitmap_getname(kq_material3d_getbitmap(&scene->material[0])), "lightmap");

    const kq_tobj3dface &lit = floorface(0);
    EXPECT_EQ(lit.nbchannel, 2);
    EXPECT_EQ(lit.render[0], gourmap);
    EXPECT_EQ(lit.render[1], 21);
    EXPECT_EQ(lit.material[1], 0);
    // Smooth light: V = unit(light - P) - the corner normal (0, 1, 0).
    kq_tobj3d &o = scene->obj3d[0];
    // Corner 0 at (-1, 0, -1) as an example: d is sqrt(102), about 10.1, so u is 127 x 0.099 +
    // 128, about 140.6, and v is 127 x (0.990 - 1) + 128, about 126.7.
    for (int k = 0; k < 4; k++) {
        float x, y, z, u, v;
        kq_obj3d_getpointface(&o, 0, k, &x, &y, &z);
        const float dx = -x, dy = 10.0f - y, dz = -z;
        const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
        kq_obj3d_getpointfacecoordmap(&o, 0, k, 1, &u, &v);
        EXPECT_NEAR(u, 127.0f * dx / d + 128.0f, 1e-3f) << k;
        EXPECT_NEAR(v, 127.0f * (dy / d - 1.0f) + 128.0f, 1e-3f) << k;
    }
    EXPECT_EQ(floorface(1).nbchannel, 1) << "black faces are left alone";
    EXPECT_EQ(floorface(2).nbchannel, 1) << "and so are map faces";
    EXPECT_EQ(scene->obj3d[1].face[0].nbchannel, 1) << "and the light itself";
}

// Without the smooth light flag the lightmap coordinates come from another formula: the face
// normal (0, 1, 0) is rotated by the angles of the direction between the light and the corner. Its
// x and y then become u and v, with -1 .. 1 mapped to 1 .. 255.
TEST_F(kq_scn3dlightmaptest, FlatObjectsTurnTheFaceNormalTowardsTheLight)
{
    build();
    setoption("2");
    kq_scn3d_addlightmap(scene);
    kq_tobj3d &o = scene->obj3d[0];
    ASSERT_EQ(floorface(0).nbchannel, 2);
    for (int k = 0; k < 4; k++) {
        float x, y, z, u, v;
        kq_obj3d_getpointface(&o, 0, k, &x, &y, &z);
        int ax = 0, ay = 0;
        kq_math_vectortoangle(0, 10, 0, x, y, z, &ax, &ay);
        kq_tmatrix m;
        kq_math_angletomatrixxzy(&m, ax, ay, 0);
        float vx, vy, vz;
        kq_math_matrixtransform3d(&m, 0, 1, 0, &vx, &vy, &vz);
        kq_obj3d_getpointfacecoordmap(&o, 0, k, 1, &u, &v);
        EXPECT_FLOAT_EQ(u, 127.0f * vx + 128.0f) << k;
        EXPECT_FLOAT_EQ(v, 127.0f * vy + 128.0f) << k;
    }
}

TEST_F(kq_scn3dlightmaptest, ASecondRunReusesTheMaterialAndTheDoneFaces)
{
    // Takes material index 0, so the lightmap has to find its own material by more than its
    // position, and faces must refer to index 1.
    kq_scn3d_insertmaterial3d(scene, kq_bitmap_create("brick", 8, 8, 24), 0);
    build();
    setoption("2");
    kq_scn3d_addlightmap(scene);
    ASSERT_EQ(scene->nbmaterial, 2);
    EXPECT_EQ(floorface(0).material[1], 1);
    float u0, v0;
    kq_obj3d_getpointfacecoordmap(&scene->obj3d[0], 0, 2, 1, &u0, &v0);
    // The light moves; a new black face is lit meanwhile.
    scene->obj3d[1].posx = 5.0f;
    // A single component of 1 at each corner is enough for the face to count as lit on the next
    // run.
    for (int k = 0; k < 4; k++)
        corner(0, 1, k).color[kq_obj3d_colorgreen] = 1;
    kq_scn3d_addlightmap(scene);
    EXPECT_EQ(scene->nbmaterial, 2) << "the lightmap material gets the new bitmap";
    float u1, v1;
    kq_obj3d_getpointfacecoordmap(&scene->obj3d[0], 0, 2, 1, &u1, &v1);
    // The light has moved in between, so recomputed coordinates would differ; exact equality shows
    // the face was skipped.
    EXPECT_EQ(u1, u0) << "a face with two channels is left alone";
    EXPECT_EQ(v1, v0);
    EXPECT_EQ(floorface(1).nbchannel, 2);
    EXPECT_EQ(floorface(1).material[1], 1);
}

TEST_F(kq_scn3dlightmaptest, TheStrongestReachingLightWins)
{
    build();
    // A red light nearer but behind the face, a dim one beside, a bright
    // unhidden "light_" object (not a light), and one out of range.
    struct {
        // The mixed case of the names, here and in build(), shows that the prefix is matched
        // without regard to case.
        const char *name;
        float x, y, z, range;
        int r, g, b;
        uint32_t flags;
    } const lights[] = {
        {"light_below", 0, -1, 0, 30, 255, 0, 0, kq_obj3d_flaghidden},
        {"light_dim", 0, 10, 0, 30, 10, 10, 10, kq_obj3d_flaghidden},
        {"light_shown", 0, 3, 0, 30, 255, 255, 255, 0},
        {"LIGHT_far", 0, 40, 0, 30, 255, 255, 255, kq_obj3d_flaghidden},
    };
    for (const auto &l : lights) {
        const int i = object(l.name, l.x, l.y, l.z, l.flags);
        face(i, {{-1, 0, 0}, {1, 0, 0}, {0, 0, 1}});
        kq_obj3d_setfacecolor(&scene->obj3d[i], 0, 0, 255, l.r, l.g, l.b);
    }
    ready();
    // Objects 0 and 1 are the floor and the light from build(), so lights[] starts at object 2.
    // The ranges have to be set after ready(), which recomputes the spheres.
    for (int i = 2; i < scene->nbobj3d; i++) {
        scene->obj3d[i].sphereposx = scene->obj3d[i].sphereposy = scene->obj3d[i].sphereposz = 0.0f;
        scene->obj3d[i].sphere = lights[i - 2].range;
    }
    setoption("2");
    kq_scn3d_addlightmap(scene);
    // "Light_top" at (0, 10, 0) wins: the flat face's V is the normal
    // turned towards the corner from there.
    kq_tobj3d &o = scene->obj3d[0];
    float x, y, z, u, v;
    kq_obj3d_getpointface(&o, 0, 0, &x, &y, &z);
    int ax = 0, ay = 0;
    kq_math_vectortoangle(0, 10, 0, x, y, z, &ax, &ay);
    kq_tmatrix m;
    kq_math_angletomatrixxzy(&m, ax, ay, 0);
    float vx, vy, vz;
    kq_math_matrixtransform3d(&m, 0, 1, 0, &vx, &vy, &vz);
    kq_obj3d_getpointfacecoordmap(&o, 0, 0, 1, &u, &v);
    EXPECT_FLOAT_EQ(u, 127.0f * vx + 128.0f);
    EXPECT_FLOAT_EQ(v, 127.0f * vy + 128.0f);
    // Without any light in reach the face keeps one channel.
    for (int i = 1; i < scene->nbobj3d; i++)
        scene->obj3d[i].sphere = 0.5f;
    // Face 0 has its second channel by now and would be skipped anyway, so a new lit gouraud
    // triangle is needed to show what happens with no light in reach. It becomes face 3, and the
    // lights now reach only 0.5, less than the distance to any of its corners.
    face(0, {{-1, 0, -1}, {-1, 0, 1}, {1, 0, 1}}, {9, 9, 9});
    // Repeated because ready() ran before this face was inserted.
    kq_obj3d_makepointer(&scene->obj3d[0], scene);
    kq_scn3d_addlightmap(scene);
    EXPECT_EQ(floorface(3).nbchannel, 1);
}

} // namespace

namespace {

// Emitters on tilted planes, their lights a little off them as floats
// fall, and a receiver facing each: nothing stands between them.
TEST_F(kq_scn3dradiositytest, ARaytracedLightIsNotShadowedByItsOwnTriangle)
{
    // Sum over all tilts. Two black results would also be equal, so the total has to show that
    // light did reach the receivers.
    int total = 0;
    // Tilts 10, 19, 20 and 22 met their own triangle at the light.
    for (int i = 0; i < 24; i++) {
        // Shifts the position and the slope a little each turn, so the centroid is rounded
        // differently against the plane of its triangle. The triangle faces upwards for all 24
        // values.
        const float t = 0.0137f * static_cast<float>(i);
        std::vector<int> plain;
        // The plain bake has to come first, since it fills the values the raytraced one is
        // compared with. With no face between emitter and receiver the two must agree exactly,
        // corner by corner.
        for (int raytrace : {0, 1}) {
            kq_scn3d_free(scene);
            scene = kq_scn3d_new();
            const int a = object("a", 3.1f + t, 0.7f, 1.3f - t);
            face(a, {{0.0f, 0.0f, 0.0f}, {0.31f + t, 0.93f, 1.7f}, {1.9f, 0.37f * t, 1.1f}}, {200, 200, 200});
            const int b = object("b", 3.9f, 4.0f, 2.1f, kq_obj3d_flaghidden);
            // Wound to face -y, towards the emitter below, and hidden so that it only receives.
            face(b, {{-3, 0, -3}, {3, 0, -3}, {3, 0, 3}, {-3, 0, 3}});
            ready();
            kq_scn3d_addradiosity(scene, 1, 3.0f, 1.0f, raytrace);
            std::vector<int> got;
            for (int k = 0; k < 4; k++)
                got.push_back(red(b, 0, k));
            if (raytrace == 0)
                plain = got;
            else
                EXPECT_EQ(got, plain) << i;
        }
        for (int v : plain)
            total += v;
    }
    EXPECT_GT(total, 0);
}

} // namespace
