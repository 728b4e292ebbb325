/*
 * Drives the scene display and checks what it leaves behind: object flags, projected points,
 * corner colours and coordinates, and the scene's display clock. A test adds objects through the
 * face stream, then finish builds their runtime arrays and fills the projected points with a
 * marker, so that a changed marker afterwards shows that the transform ran. The hardware geometry
 * functions are replaced by recorders that append to one shared list, which SetUp empties. The
 * second fixture builds one mixed scene and compares byte snapshots of it across thread slot
 * counts. Lights, flags and effects have to be set after finish and before the display call.
 */
#include <gtest/gtest.h>

#include "kq_testfixtures.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "kq_eng3d.h"
#include "kq_obj3d.h"
#include "kq_scn3d.h"
#include "kq_scratchbuffer.h"
#include "kq_stream.h"
#include "kq_thread.h"
#include "kq_testfacelend.h"
#include "kq_testview.h"
#include "kq_testpipeline.h"

namespace {

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr uint32_t inview = kq_obj3d_flaginview;
constexpr uint32_t drawn = kq_obj3d_flagisdisplay;
constexpr uint32_t lit = kq_obj3d_flagdynamiclightset;
constexpr uint32_t reset = kq_obj3d_flagresetdynamiclightset;
constexpr uint32_t uvset = kq_obj3d_flagdynamicuvset;
// Marker for a projected x that nothing has written. The comparison is exact, which holds because
// the value is only stored and read back, never computed.
constexpr float untouched = -12345.0f;

// What the hardware geometry lend was asked, in order.
std::vector<std::string> geometrycalls;
// Gives no handle, so a handle in these tests is one that the test itself stored in the scene.
void *loadnone(kq_tscn3d *)
{
    return nullptr;
}
// The handle is printed as a number and never dereferenced, which is why the tests can use 1 and 2
// as handles: they appear in the list as "static 1" and "dynamic 2".
void drawstatic(void *handle)
{
    geometrycalls.push_back("static " + std::to_string(reinterpret_cast<uintptr_t>(handle)));
}
void drawdynamic(void *handle)
{
    geometrycalls.push_back("dynamic " + std::to_string(reinterpret_cast<uintptr_t>(handle)));
}
void unloadnone(void *) {}
// The fields are filled by position. The two draw functions have the same signature, so swapping
// them would still compile and would only show up as wrong names in geometrycalls.
const kq_tscn3dgeometrylend recording = {loadnone, loadnone, drawstatic, drawdynamic, unloadnone, unloadnone};

// A view of 640 x 480 pixels, far 1000, factor 1/64; the camera at the
// origin looking down +z; objects of triangles around their positions.
class kq_scn3ddisplaytest : public kq_thread_pool {
protected:
    // The scratch buffer and the stream are installed before the scene is made, and TearDown
    // undoes this in reverse. The output flag is set here because display does nothing without it;
    // tests that write the flags again must include it themselves.
    void SetUp() override
    {
        kq_thread_pool::SetUp();
        kq_scratchbuffer_install();
        kq_stream_install();
        ptr_teng3dview.flags = kq_eng3d_flagoutput;
        geometrycalls.clear();
        scene = newscene();
    }
    void TearDown() override
    {
        // The scene goes first, while the stream, the scratch buffer and the geometry functions
        // set by the test are still in place.
        kq_scn3d_free(scene);
        kq_scn3d_setgeometrylend(nullptr);
        kq_stream_uninstall();
        kq_scratchbuffer_uninstall();
        kq_thread_pool::TearDown();
    }
    static kq_tscn3d *newscene()
    {
        kq_tscn3d *s = kq_scn3d_new();
        // The identity is written straight into the matrix. Going through kq_scn3d_setcamera with
        // zero angles would give -1 for the x and z terms, and objects at positive z would no
        // longer be in front.
        s->matrix1 = {{1, 0, 0, 0, 1, 0, 0, 0, 1}};
        return s;
    }
    // nbface triangles, each corner with a colour and coordinates of its own.
    static void addobject(kq_tscn3d *s, float x, float y, float z, int nbface)
    {
        kq_scn3d_insertobj3d(s, "o", x, y, z);
        // A new object is appended, so it is the last one. All objects are named "o", and the
        // tests tell them apart by index alone.
        const int index = s->nbobj3d - 1;
        for (int f = 0; f < nbface; f++) {
            // One stream carries one face: it is opened for three corners, takes exactly three
            // points, and is closed by the face insertion that names the object.
            kq_tstream *stream = kq_scn3d_startinsertobj3dsimpleface(s, 3);
            // Shifts one coordinate of each corner per face, so that faces do not coincide. Face 1
            // has d = 0.1 and its first corner at x = -0.9, where face 0 has it at -1.
            const float d = 0.1f * float(f);
            kq_scn3d_insertobj3dsimplepoint(s, stream, -1.0f + d, -1.0f, 0.0f, 255, 10 + f, 20, 30, 1, 2);
            kq_scn3d_insertobj3dsimplepoint(s, stream, 1.0f, -1.0f + d, 0.5f, 200, 40, 50 + f, 60, 3, 4);
            kq_scn3d_insertobj3dsimplepoint(s, stream, 0.0f, 1.0f, -0.5f - d, 100, 70, 80, 90 + f, 5, 6);
            kq_scn3d_insertobj3dsimpleface(s, stream, index, 0, 1, 0, 255, 128, 128, 128, 2, 0);
        }
    }
    // Normals, bounds and the runtime arrays of every object.
    static void finish(kq_tscn3d *s)
    {
        // mark comes last because it writes into the destination arrays, which makepointer sets
        // up. The point count guards makenormpts, since a test adds an object without faces.
        for (int i = 0; i < s->nbobj3d; i++) {
            kq_tobj3d *o = &s->obj3d[i];
            if (o->nbpoint > 0)
                kq_obj3d_makenormpts(o);
            kq_obj3d_makesphere(o);
            kq_obj3d_makepointer(o, s);
            mark(o);
        }
    }
    // Projected points that show whether the transform ran.
    static void mark(kq_tobj3d *o)
    {
        // The null checks sit in the loop conditions, so an object without destination arrays is
        // passed over. Only the 2D points get the marker; the 3D points and normals are zeroed,
        // which gives them known bytes.
        for (int p = 0; o->pointdst2d != nullptr && p < o->nbpoint; p++)
            o->pointdst2d[p] = {untouched, untouched, untouched};
        for (int p = 0; o->pointdst3d != nullptr && p < o->nbpoint; p++)
            o->pointdst3d[p] = {0, 0, 0};
        for (int p = 0; o->normaldst != nullptr && p < o->nbnormal; p++)
            o->normaldst[p] = {0, 0, 0};
    }
    static bool transformed(const kq_tobj3d *o)
    {
        // Looks at the first point only. An object without points counts as not transformed, so
        // the index is never read on an empty array.
        return o->nbpoint > 0 && o->pointdst2d[0].x != untouched;
    }
    kq_tobj3d *obj(int i) { return &scene->obj3d[i]; }
    kq_testview view;
    kq_testfacelend lend; // faces recorded, whatever the pipeline lends
    kq_tscn3d *scene = nullptr;
};

TEST_F(kq_scn3ddisplaytest, WithoutOutputNothingHappensNotEvenTheReset)
{
    addobject(scene, 0, 0, 10, 2);
    finish(scene);
    // Both geometry flags are on and both handles are set, so the missing output flag is the only
    // thing that can keep the recorders silent.
    ptr_teng3dview.flags = kq_eng3d_flagstaticgeom | kq_eng3d_flagdynamicgeom;
    kq_scn3d_setgeometrylend(&recording);
    scene->staticgeomhandle = reinterpret_cast<void *>(1);
    scene->dynamicgeomhandle = reinterpret_cast<void *>(2);
    // Differs from the display clock's 0, so a display that ran would be seen in displaycount.
    scene->count = 77;
    kq_scn3d_addambientdstobj3d(obj(0), 30, 30, 30);
    obj(0)->flags |= drawn | uvset;
    const uint32_t flags = obj(0)->flags;
    // Without the lit bit the display would have no colours to take back, and the unchanged
    // corners would prove nothing about the reset.
    ASSERT_NE(flags & lit, 0u);
    std::vector<kq_tobj3dpointface> corners(obj(0)->pointface, obj(0)->pointface + obj(0)->nbpointface);
    kq_scn3d_display(scene);
    EXPECT_EQ(obj(0)->flags, flags);
    EXPECT_FALSE(transformed(obj(0)));
    EXPECT_EQ(std::memcmp(corners.data(), obj(0)->pointface, corners.size() * sizeof corners[0]), 0);
    EXPECT_EQ(scene->displaycount, 0u);
    EXPECT_TRUE(geometrycalls.empty());
    // The values 1 and 2 point at no memory, so they are removed before TearDown frees the scene.
    scene->staticgeomhandle = scene->dynamicgeomhandle = nullptr;
}

TEST_F(kq_scn3ddisplaytest, ObjectStates)
{
    // The flags set before the display, the flags expected after it, and whether the points must
    // have been projected.
    struct row {
        const char *what;
        float z;
        uint32_t before;
        uint32_t after;
        bool transforms;
    };
    // The row number is also the object index, as all rows are displayed in one scene. The old
    // in-view and drawn bits are stale on purpose: the visible row starts with drawn and must end
    // with in-view alone. In the lit row the lit bit turns into the reset bit, and the object is
    // transformed although it is static geometry.
    const row rows[] = {
        {"visible", 10, drawn, inview, true},
        {"hidden in view", 10, kq_obj3d_flaghidden | drawn, kq_obj3d_flaghidden | inview, false},
        {"hidden culled", -50, kq_obj3d_flaghidden | inview, kq_obj3d_flaghidden, false},
        {"behind the camera", -50, inview | drawn, 0, false},
        {"beyond the far distance", 5000, inview | drawn, 0, false},
        {"static geometry only", 10, kq_obj3d_flagstaticgeom, kq_obj3d_flagstaticgeom | inview | drawn, false},
        // Per-frame colours are drawn by the software path.
        {"static geometry, lit", 10, kq_obj3d_flagstaticgeom | lit | drawn, kq_obj3d_flagstaticgeom | inview | reset,
         true},
    };
    for (const row &r : rows)
        addobject(scene, 0, 0, r.z, 2);
    finish(scene);
    for (int i = 0; i < scene->nbobj3d; i++)
        obj(i)->flags |= rows[i].before;
    kq_scn3d_display(scene);
    for (int i = 0; i < scene->nbobj3d; i++) {
        // The clip bits depend on which borders an object touches, which is not the subject here.
        // Masking them leaves an exact comparison of the whole remaining flag word.
        constexpr uint32_t clip = kq_obj3d_flagclipx | kq_obj3d_flagclipy | kq_obj3d_flagclipz;
        EXPECT_EQ(obj(i)->flags & ~clip, rows[i].after) << rows[i].what;
        EXPECT_EQ(transformed(obj(i)), rows[i].transforms) << rows[i].what;
    }
}

TEST_F(kq_scn3ddisplaytest, AfterLightsAndADisplayTheFrameColoursAreTheStaticOnes)
{
    addobject(scene, 0, 0, 10, 3);
    addobject(scene, 2, 0, 12, 2);
    addobject(scene, 0, 0, -40, 2); // culled, yet lit
    finish(scene);
    kq_scn3d_addambientdstobj3d(obj(0), 60, 70, 80);
    kq_scn3d_addambientdstobj3d(obj(2), 60, 70, 80);
    // Object 1 carries marks as if left by an earlier frame, but is not lit in this one.
    obj(1)->flags |= reset | uvset;
    // The lights must really have changed the colours, or the equality checked after the display
    // would hold without any reset. The comparison starts at byte 1 because byte 0 is the alpha,
    // which the lights leave alone.
    for (int i : {0, 2})
        for (int k = 0; k < obj(i)->nbpointface; k++)
            ASSERT_NE(std::memcmp(obj(i)->pointface[k].color + 1, obj(i)->pointface[k].colordst + 1, 3), 0);
    // An alpha the lights never write comes back too.
    obj(0)->pointface[0].colordst[0] = 7;
    kq_scn3d_display(scene);
    for (int i : {0, 2}) {
        // For a lit object the lit and coordinate bits go and the reset bit stays as a sign that
        // its colours were taken back. This holds for object 2 as well, although it is behind the
        // camera.
        EXPECT_EQ(obj(i)->flags & (lit | reset | uvset), reset) << i;
        for (int k = 0; k < obj(i)->nbpointface; k++)
            EXPECT_EQ(std::memcmp(obj(i)->pointface[k].color, obj(i)->pointface[k].colordst, 4), 0) << i << " " << k;
    }
    // Not lit this frame: 19 and 20 go.
    EXPECT_EQ(obj(1)->flags & (lit | reset | uvset), 0u);
}

TEST_F(kq_scn3ddisplaytest, ResetLightUvIsTimedAsLightAndTakesNothingWithout18)
{
    addobject(scene, 0, 0, 10, 1);
    finish(scene);
    // No colour component given by addobject is 9, so a copy from the static colours would
    // overwrite it visibly.
    obj(0)->pointface[0].colordst[1] = 9;
    obj(0)->flags |= reset | uvset;
    kq_scn3d_resetlightuv(scene);
    EXPECT_EQ(obj(0)->flags & (lit | reset | uvset), 0u);
    EXPECT_EQ(obj(0)->pointface[0].colordst[1], 9) << "only lit objects get their colours back";
    kq_scn3d_resetlightuv(nullptr);
    kq_tscn3d *empty = kq_scn3d_new();
    kq_scn3d_resetlightuv(empty);
    kq_scn3d_free(empty);
}

TEST_F(kq_scn3ddisplaytest, TheDisplayClockIsTheClock)
{
    addobject(scene, 0, 0, 10, 1);
    finish(scene);
    for (uint32_t count : {0u, 1234u, 0xffffffffu}) {
        scene->count = count;
        // The 5 is none of the three counts, so the clock must be written on each pass, also for a
        // count of 0 and for the largest 32-bit value.
        scene->displaycount = 5;
        kq_scn3d_display(scene);
        EXPECT_EQ(scene->displaycount, count);
    }
    // An empty scene keeps its clock too.
    kq_tscn3d *empty = newscene();
    empty->count = 99;
    kq_scn3d_display(empty);
    EXPECT_EQ(empty->displaycount, 99u);
    kq_scn3d_free(empty);
}

TEST_F(kq_scn3ddisplaytest, HardwareGeometryIsDrawnUnderItsFlagWithAHandle)
{
    struct row {
        uint32_t flags;
        uintptr_t staticgeom, dynamicgeom;
        std::vector<std::string> calls;
    };
    const uint32_t both = kq_eng3d_flagstaticgeom | kq_eng3d_flagdynamicgeom;
    // A draw needs its own flag and a handle that is not null, and the static geometry comes
    // before the dynamic one. With both flags on and a static handle of 0, only "dynamic 2" is
    // expected.
    const row rows[] = {
        {both, 1, 2, {"static 1", "dynamic 2"}},
        {kq_eng3d_flagstaticgeom, 1, 2, {"static 1"}},
        {kq_eng3d_flagdynamicgeom, 1, 2, {"dynamic 2"}},
        {both, 0, 2, {"dynamic 2"}},
        {both, 1, 0, {"static 1"}},
        {0, 1, 2, {}},
    };
    addobject(scene, 0, 0, 10, 1);
    finish(scene);
    kq_scn3d_setgeometrylend(&recording);
    for (const row &r : rows) {
        geometrycalls.clear();
        // The output flag is added to each row's flags, so even the row with 0 runs a display and
        // shows that no geometry is drawn without its flag.
        ptr_teng3dview.flags = kq_eng3d_flagoutput | r.flags;
        scene->staticgeomhandle = reinterpret_cast<void *>(r.staticgeom);
        scene->dynamicgeomhandle = reinterpret_cast<void *>(r.dynamicgeom);
        kq_scn3d_display(scene);
        EXPECT_EQ(geometrycalls, r.calls) << r.flags << " " << r.staticgeom << " " << r.dynamicgeom;
    }
    scene->staticgeomhandle = scene->dynamicgeomhandle = nullptr;
}

// The mapping effects share the effect channel: the last one run is what
// stays, so an object with several shows their order.
TEST_F(kq_scn3ddisplaytest, EffectsRunEnvMapThenRefMapThenAbsMap)
{
    addobject(scene, 1, 2, 10, 3);
    finish(scene);
    scene->camerax = -3; // the reflection sees the camera off the axis
    // Displays object 0 with just the given effects and returns channel 0 as u, v pairs, one pair
    // per corner. The coordinates are zeroed first, so nothing from the previous run can pass for
    // the result of this one.
    auto uvs = [&](uint32_t effects) {
        kq_tobj3d *o = obj(0);
        o->flags = (o->flags & ~kq_obj3d_maskeffect) | effects;
        for (int k = 0; k < o->nbpointface; k++)
            o->pointface[k].u[0] = o->pointface[k].v[0] = 0;
        kq_scn3d_display(scene);
        std::vector<float> r;
        for (int k = 0; k < o->nbpointface; k++) {
            r.push_back(o->pointface[k].u[0]);
            r.push_back(o->pointface[k].v[0]);
        }
        return r;
    };
    const uint32_t env = kq_obj3d_flagenvmap, ref = kq_obj3d_flagrefmap, abs = kq_obj3d_flagabsmap;
    const std::vector<float> none = uvs(0), envonly = uvs(env), refonly = uvs(ref), absonly = uvs(abs);
    // Each effect writes something of its own, else the order is not seen.
    EXPECT_NE(envonly, none);
    EXPECT_NE(envonly, refonly);
    EXPECT_NE(envonly, absonly);
    EXPECT_NE(refonly, absonly);
    // If both effects of a pair run, the later one overwrites the earlier. The result of env with
    // ref must therefore equal that of ref alone, and whatever includes abs must equal abs alone.
    EXPECT_EQ(uvs(env | ref), refonly);
    EXPECT_EQ(uvs(ref | abs), absonly);
    EXPECT_EQ(uvs(env | abs), absonly);
    EXPECT_EQ(uvs(env | ref | abs), absonly);
    // Environment light writes the frame colours; the reset at the end of the
    // display takes them back and marks the object.
    obj(0)->flags &= ~(reset | uvset);
    uvs(kq_obj3d_flagenvlight);
    EXPECT_NE(obj(0)->flags & reset, 0u);
}

TEST_F(kq_scn3ddisplaytest, TheWorkerEntryDisplaysItsSliceFromItsSlotParameters)
{
    install(1);
    for (int i = 0; i < 4; i++)
        addobject(scene, 0, 0, 10, 1);
    finish(scene);
    // Slot 0 takes the scene, the index of the last object and a count, and the worker goes
    // downwards from there. Last 2 with count 2 means objects 2 and 1, so 0 and 3 keep their
    // markers. The entry is called directly here, on the test's own thread.
    kq_thread_setvoidparameter(0, 0, scene);
    kq_thread_setintparameter(0, 1, 2);
    kq_thread_setintparameter(0, 2, 2);
    EXPECT_EQ(kq_scn3d_displayobj3dthread(0), 0);
    EXPECT_FALSE(transformed(obj(0)));
    EXPECT_TRUE(transformed(obj(1)));
    EXPECT_TRUE(transformed(obj(2)));
    EXPECT_FALSE(transformed(obj(3)));
    // A last object past the end or a count running below 0 stays inside.
    for (int i = 0; i < 4; i++)
        mark(obj(i));
    // A last index of 9 in a scene of four displays nothing at all; it is not pulled back to
    // object 3.
    kq_thread_setintparameter(0, 1, 9);
    kq_thread_setintparameter(0, 2, 9);
    kq_scn3d_displayobj3dthread(0);
    for (int i = 0; i < 4; i++)
        EXPECT_FALSE(transformed(obj(i))) << i;
    // From object 1 with a count of 9 the worker does 1 and 0 and stops there, instead of going on
    // to negative indexes.
    kq_thread_setintparameter(0, 1, 1);
    kq_thread_setintparameter(0, 2, 9);
    kq_scn3d_displayobj3dthread(0);
    EXPECT_TRUE(transformed(obj(0)));
    EXPECT_TRUE(transformed(obj(1)));
    EXPECT_FALSE(transformed(obj(2)));
    kq_thread_setvoidparameter(0, 0, nullptr);
    EXPECT_EQ(kq_scn3d_displayobj3dthread(0), 0);
}

TEST_F(kq_scn3ddisplaytest, NullScenesEmptyObjectsAndNanPositionsAreHarmless)
{
    kq_scn3d_display(nullptr);
    kq_scn3d_displayobj3d(nullptr, nullptr);
    kq_scn3d_displayobj3d(scene, nullptr);
    addobject(scene, 0, 0, 10, 0);   // no points, no faces
    addobject(scene, nan, 0, 10, 2); // culled
    addobject(scene, 0, nan, nan, 2);
    addobject(scene, 0, 0, 10, 2);
    finish(scene);
    // The position is a normal one in view, so the NaN radius alone must lead to the cull.
    obj(3)->sphere = nan;
    // The in-view bit is set beforehand so that its absence afterwards shows that the display
    // decided on these objects.
    for (int i = 0; i < scene->nbobj3d; i++)
        obj(i)->flags |= inview | lit;
    kq_scn3d_display(scene);
    // Starts at 1 because object 0 has no points and would read as not transformed in any case.
    for (int i = 1; i < scene->nbobj3d; i++) {
        EXPECT_EQ(obj(i)->flags & inview, 0u) << i;
        EXPECT_FALSE(transformed(obj(i))) << i;
    }
    kq_scn3d_displayobj3d(nullptr, obj(0));
}

// One scene of every kind of object, displayed on 1, 2 and 4 slots and
// without a pool: the same bytes everywhere.
class kq_scn3ddisplaycores : public kq_scn3ddisplaytest {
protected:
    static kq_tscn3d *build()
    {
        kq_tscn3d *s = newscene();
        s->count = 300;
        s->morphspeed = 0x9000;
        // Objects 0 to 12 spread over x from -6 to 6, y from -1 to 1 and z from 8 to 20, with 3 to
        // 6 faces. Object 7, for example, lands at (0, 0, 15) with 6 faces. The uneven sizes give
        // the slots unequal work.
        for (int i = 0; i < 13; i++)
            addobject(s, float(i % 5) * 3.0f - 6.0f, float(i % 3) - 1.0f, 8.0f + float(i), 3 + i % 4);
        addobject(s, 0, 0, -30, 2);  // culled
        addobject(s, 60, 0, 10, 2);  // across the right border
        addobject(s, 0, 0, 1.2f, 2); // across the near plane
        finish(s);
        const uint32_t effects[] = {kq_obj3d_flagenvmap, kq_obj3d_flagrefmap,     kq_obj3d_flagabsmap,
                                    kq_obj3d_flagenvlight, kq_obj3d_flagenvmap | kq_obj3d_flagabsmap,
                                    kq_obj3d_flaganimtexture};
        // The indexes have fixed roles that the core test relies on: 0 to 5 take the effects, 6 is
        // hidden, 7 static geometry, 8 a sprite, 9 morphs, 10 to 12 are lit, and 13 is the culled
        // one.
        for (int i = 0; i < 6; i++)
            s->obj3d[i].flags |= effects[i];
        s->obj3d[6].flags |= kq_obj3d_flaghidden;
        s->obj3d[7].flags |= kq_obj3d_flagstaticgeom;
        s->obj3d[8].flags |= kq_obj3d_flagsprite;
        kq_tobj3d *m = &s->obj3d[9];
        kq_obj3d_insertmorphanim(m, 0);
        kq_obj3d_insertmorphanim(m, 1);
        for (int p = 0; p < m->nbpoint; p++)
            kq_obj3d_setindexedmorphanim(m, 1, p, float(p), 0.5f * float(p), 1.0f);
        // finish called makepointer before the morph keys existed, so it is repeated for this
        // object now that it has them.
        kq_obj3d_makepointer(m, s);
        for (int i = 10; i < 13; i++)
            kq_scn3d_addambientdstobj3d(&s->obj3d[i], 20 * i, 10, 5);
        return s;
    }
    static std::vector<uint8_t> snapshot(const kq_tscn3d *s)
    {
        // Fields are appended one by one because an object also holds pointers, whose values
        // differ from run to run even when the results are the same.
        std::vector<uint8_t> r;
        auto add = [&r](const void *p, size_t n) {
            const auto *b = static_cast<const uint8_t *>(p);
            r.insert(r.end(), b, b + n);
        };
        for (int i = 0; i < s->nbobj3d; i++) {
            const kq_tobj3d &o = s->obj3d[i];
            add(&o.flags, sizeof o.flags);
            add(o.pointdst2d, sizeof(kq_tvector3) * size_t(o.nbpoint));
            add(o.pointdst3d, sizeof(kq_tvector3) * size_t(o.nbpoint));
            add(o.normaldst, sizeof(kq_tvector3) * size_t(o.nbnormal));
            add(o.pointface, sizeof(kq_tobj3dpointface) * size_t(o.nbpointface));
            for (int f = 0; f < o.nbface; f++)
                add(o.face[f].material, sizeof o.face[f].material);
        }
        return r;
    }
};

TEST_F(kq_scn3ddisplaycores, OneTwoAndFourSlotsGiveTheSameBytes)
{
    // Builds a new scene for each run, since a display changes flags, points and colours. With 0
    // cores no pool is installed; otherwise the pool is removed again, so that the next run starts
    // without one.
    auto run = [&](int cores) {
        if (cores > 0)
            install(cores);
        kq_tscn3d *s = build();
        kq_scn3d_display(s);
        std::vector<uint8_t> r = snapshot(s);
        // The lit objects are back to their own colours, the culled one
        // is out of view.
        EXPECT_NE(s->obj3d[11].flags & reset, 0u) << cores;
        EXPECT_EQ(s->obj3d[13].flags & inview, 0u) << cores;
        EXPECT_NE(s->obj3d[0].flags & inview, 0u) << cores;
        EXPECT_TRUE(transformed(&s->obj3d[9])) << cores;
        kq_scn3d_free(s);
        if (cores > 0)
            kq_thread_uninstall();
        return r;
    };
    const std::vector<uint8_t> alone = run(0);
    for (int cores : {1, 2, 4}) {
        const std::vector<uint8_t> r = run(cores);
        // The sizes must agree first, as memcmp reads r.size() bytes from both vectors.
        ASSERT_EQ(r.size(), alone.size()) << cores;
        EXPECT_EQ(std::memcmp(r.data(), alone.data(), r.size()), 0) << cores << " cores";
    }
}

} // namespace
