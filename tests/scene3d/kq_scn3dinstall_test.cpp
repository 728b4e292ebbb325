/*
 * Exercises the life of a scene in the renderer: installing it, classifying its objects,
 * uninstalling it and freeing it. The driver's geometry functions are replaced by fakes that log
 * each load and unload and hand out made-up handles, and progress messages are logged as well, so
 * a test can compare the exact order of events. The fixture builds a small scene from named
 * materials and triangle objects, and the tests then set flags on the global view, the scene or
 * single objects before calling install. Results are read back from object flags, scene handles,
 * the global material table and the two logs. Since the view and the material table are
 * process-wide, they are saved before each test and put back after it.
 */
#include <gtest/gtest.h>

#include "kq_testfixtures.h"

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "kq_array.h"
#include "kq_bitmap.h"
#include "kq_eng3d.h"
#include "kq_material3d.h"
#include "kq_obj3d.h"
#include "kq_scn3d.h"
#include "kq_scratchbuffer.h"
#include "kq_stream.h"
#include "kq_sys.h"
#include "kq_testscn3d.h"
#include "kq_testpipeline.h"

namespace {

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr uint32_t staticgeom = kq_obj3d_flagstaticgeom;
constexpr uint32_t dynamicgeom = kq_obj3d_flagdynamicgeom;
constexpr uint32_t fastgeom = kq_obj3d_flagfastgeom;
// Tests mask an object's flags with these three bits before comparing, so unrelated flags on the
// object cannot upset the result. They are object flags; the pair in hardware below belongs to the
// pipeline and must not be mixed with them.
constexpr uint32_t geombits = staticgeom | dynamicgeom | fastgeom;
constexpr uint32_t hardware = kq_eng3d_flagstaticgeom | kq_eng3d_flagdynamicgeom;

// What the driver's geometry was asked, in order, and what it answers.
std::vector<std::string> calls;
// Handles are plain numbers cast to pointers and are not dereferenced by the fakes. They appear in
// decimal in the log, so 0x10 is logged as 16 and 0x20 as 32. A test sets one to 0 to imitate an
// upload that fails.
uintptr_t statichandle = 0x10, dynamichandle = 0x20;
void *loadstatic(kq_tscn3d *)
{
    calls.push_back("load static");
    return reinterpret_cast<void *>(statichandle);
}
void *loaddynamic(kq_tscn3d *)
{
    calls.push_back("load dynamic");
    return reinterpret_cast<void *>(dynamichandle);
}
void drawnone(void *) {}
void unloadstatic(void *handle)
{
    calls.push_back("unload static " + std::to_string(reinterpret_cast<uintptr_t>(handle)));
}
void unloaddynamic(void *handle)
{
    calls.push_back("unload dynamic " + std::to_string(reinterpret_cast<uintptr_t>(handle)));
}
// Initialised by position: loads, draws, then unloads, with static before dynamic in each pair.
// Swapping two entries of the same type would still compile but would log the wrong path.
const kq_tscn3dgeometrylend recording = {loadstatic, loaddynamic, drawnone, drawnone, unloadstatic, unloaddynamic};

std::vector<std::string> texts;
int onprogress(const char *message)
{
    texts.push_back(message);
    return 0;
}

// Owns the scene under test and isolates the global state. Each test starts with the view marked
// installed, only the output flag set, an empty material table and empty logs, so a test that
// wants hardware geometry has to add those flags itself.
class kq_scn3dinstalltest : public kq_streamtest {
protected:
    void SetUp() override
    {
        // The base fixture is set up first and torn down last, so its state surrounds everything
        // done here. The globals are copied before they are overwritten, or TearDown would restore
        // the test values.
        kq_streamtest::SetUp();
        savedview = ptr_teng3dview;
        savedmaterial = ptr_tmaterial3dpipeline;
        ptr_teng3dview.installed = 1;
        ptr_teng3dview.flags = kq_eng3d_flagoutput;
        ptr_tmaterial3dpipeline = {0, nullptr};
        calls.clear();
        texts.clear();
        statichandle = 0x10;
        dynamichandle = 0x20;
        kq_scn3d_setgeometrylend(&recording);
        kq_sys_setprogressbar(nullptr, 0, onprogress);
        scene = kq_scn3d_new();
    }
    void TearDown() override
    {
        // The fakes are withdrawn before the scene is freed, so unloads caused by this cleanup do
        // not reach the log. The saved material table is put back after the free, because freeing
        // a scene clears the table when it is the scene's own.
        kq_scn3d_setgeometrylend(nullptr);
        kq_scn3d_free(scene);
        kq_sys_setprogressbar(nullptr, 0, nullptr);
        // Only the two view fields that the tests write are restored; the rest of the view is left
        // as it is.
        ptr_teng3dview.installed = savedview.installed;
        ptr_teng3dview.flags = savedview.flags;
        ptr_tmaterial3dpipeline = savedmaterial;
        kq_streamtest::TearDown();
    }
    // Appends a material, so its index is the number of materials added before it, and tests refer
    // to it by that number.
    void material(const char *name, int type = kq_material3d_animationnone)
    {
        kq_material3d_arrayinsert(&scene->nbmaterial, &scene->material, kq_bitmap_create("m", 8, 8, 24));
        // The reference is taken after the insert, which receives the address of the array pointer
        // and may replace the array.
        kq_tmaterial3d &m = scene->material[scene->nbmaterial - 1];
        kq_bitmap_setname(m.bitmap, name);
        m.animationtype = type;
    }
    // One object of nbface triangles, painted with material 0 and shader 2.
    int object(int nbface = 1, float x = 0, float y = 0, float z = 10)
    {
        kq_scn3d_insertobj3d(scene, "o", x, y, z);
        const int index = scene->nbobj3d - 1;
        // Each triangle is built in its own stream: start it, add three corners, then turn it into
        // a face. The corners are (0,0,0), (1,1,0) and (2,0,0), so the triangle has a real area.
        for (int f = 0; f < nbface; f++) {
            kq_tstream *stream = kq_scn3d_startinsertobj3dsimpleface(scene, 3);
            for (int k = 0; k < 3; k++)
                kq_scn3d_insertobj3dsimplepoint(scene, stream, float(k), float(k == 1), 0, 255, 10 * k, 20, 30, 0, 0);
            kq_scn3d_insertobj3dsimpleface(scene, stream, index, 0, 1, 0, 255, 1, 2, 3, 2, 0);
            // Faces start with no flags, so a test that sets the blend or double-sided flag
            // changes exactly one property.
            scene->obj3d[index].face[f].flags = 0;
        }
        kq_obj3d_makepointer(&scene->obj3d[index], scene);
        // An index is returned instead of a pointer, since adding another object can move the
        // array. obj() looks the address up again on each call.
        return index;
    }
    kq_tobj3d *obj(int i) { return &scene->obj3d[i]; }
    int nextframe(int i) { return scene->material[i].nextframe; }
    kq_teng3dview savedview;
    kq_tmaterial3dpipeline savedmaterial;
    kq_tscn3d *scene = nullptr;
};

TEST_F(kq_scn3dinstalltest, TextureAnimationRingsRunFromZeroToTheFirstGapInAnyCase)
{
    material("water", kq_material3d_animationtexture); // 0
    material("WATER0");                                // 1
    material("stone");                                 // 2
    material("Water1");                                // 3
    material("water3");                                // 4
    material("lava", kq_material3d_animationtexture);  // 5: no frames
    material("stone0");                                // 6: stone is not animated
    material("Fire", kq_material3d_animationtexture);  // 7
    material("fire0");                                 // 8
    kq_scn3d_install(scene);
    // Water is material 0 and its frames are 1 and 3, so the ring is 0 to 1 to 3 and back to 0.
    // There is no water2, so water3 at index 4 stays outside with -1. Fire at 7 and fire0 at 8
    // point at each other. Lava has no frames and stone is not animated, so they and stone0 get
    // -1.
    const int expected[] = {1, 3, -1, 0, -1, -1, -1, 8, 7};
    for (int i = 0; i < scene->nbmaterial; i++) {
        EXPECT_EQ(nextframe(i), expected[i]) << scene->material[i].bitmap->name;
        EXPECT_EQ(scene->material[i].handle3dindex, i);
    }
    // A second install builds the same rings from scratch.
    scene->material[4].nextframe = 2;
    // The 2 just planted in water3 must go back to -1, which shows that install also rewrites
    // materials that belong to no ring.
    kq_scn3d_install(scene);
    for (int i = 0; i < scene->nbmaterial; i++)
        EXPECT_EQ(nextframe(i), expected[i]) << i;
}

TEST_F(kq_scn3dinstalltest, RingsSurviveNamesAtTheNameSizeAndMaterialsWithoutBitmaps)
{
    // Both names have kq_bitmap_namesize - 1 characters. The first frame of the long name would
    // need one character more, so the second material, which swaps the last w for a 0, is not its
    // frame and no ring forms.
    std::string longname(kq_bitmap_namesize - 1, 'w');
    material(longname.c_str(), kq_material3d_animationtexture);
    material((longname.substr(0, kq_bitmap_namesize - 2) + "0").c_str());
    material("x", kq_material3d_animationtexture);
    // The pointer is cleared along with the bitmap, leaving an animated material that has no name
    // to search frames for.
    kq_bitmap_free(scene->material[2].bitmap);
    scene->material[2].bitmap = nullptr;
    kq_scn3d_install(scene);
    EXPECT_EQ(nextframe(0), -1);
    EXPECT_EQ(nextframe(2), -1);
    EXPECT_EQ(nextframe(1), -1);
}

TEST_F(kq_scn3dinstalltest, AnimTextureBitFollowsTheNextFramesAsTheyStand)
{
    material("water", kq_material3d_animationtexture); // 0
    material("water0");                                // 1
    material("lava", kq_material3d_animationtexture);  // 2: no frames
    const int plain = object();
    const int water = object();
    // object() paints with material 0, which is water here, so every object in this test names its
    // material explicitly.
    obj(water)->face[0].material[0] = 0;
    const int lava = object();
    obj(lava)->face[0].material[0] = 2;
    const int unused = object(); // the animated material on a channel not in use
    obj(unused)->face[0].material[0] = 1;
    obj(unused)->face[0].material[1] = 0;
    const int bad = object(2); // an animated face and a face naming no material
    obj(bad)->face[0].material[0] = 0;
    // Only materials 0 to 2 exist, so 7 is out of range. One such face costs the whole object the
    // bit, even though its other face is animated.
    obj(bad)->face[1].material[0] = 7;
    obj(plain)->face[0].material[0] = 1;
    // The bit is set by hand on an object without animation, so the test sees install clear it and
    // not merely leave it unset.
    obj(plain)->flags |= kq_obj3d_flaganimtexture;
    // Freshly loaded, every next frame is 0: every type-4 face counts.
    for (int i = 0; i < 3; i++)
        scene->material[i].nextframe = 0;
    kq_scn3d_install(scene);
    EXPECT_EQ(obj(plain)->flags & kq_obj3d_flaganimtexture, 0u);
    EXPECT_NE(obj(water)->flags & kq_obj3d_flaganimtexture, 0u);
    // Lava has no frames, yet it counts on the first install: the bit is decided from the next
    // frames as they stood on entry, before the rings are rebuilt. The -1 written by this install
    // takes effect on the next one.
    EXPECT_NE(obj(lava)->flags & kq_obj3d_flaganimtexture, 0u);
    EXPECT_EQ(obj(unused)->flags & kq_obj3d_flaganimtexture, 0u);
    EXPECT_EQ(obj(bad)->flags & kq_obj3d_flaganimtexture, 0u);
    // Now lava's chain is -1: only water's ring animates.
    kq_scn3d_install(scene);
    EXPECT_NE(obj(water)->flags & kq_obj3d_flaganimtexture, 0u);
    EXPECT_EQ(obj(lava)->flags & kq_obj3d_flaganimtexture, 0u);
}

TEST_F(kq_scn3dinstalltest, InstallResetsTheFrameColoursClearsTheNodeFlagsAndLinksTheObjects)
{
    material("a");
    const int i = object(2);
    kq_tobj3d *o = obj(i);
    // Stale bits are planted so that install has something to clear; the same goes for the lost
    // scene link and the tinted environment light below.
    o->flags |= kq_obj3d_flagdynamicuvset | kq_obj3d_flaganimtexture | geombits;
    // The 0x5a fill differs from every component of the corner colours, so the later comparison
    // passes only if colordst was really copied from color.
    for (int k = 0; k < o->nbpointface; k++)
        std::memset(o->pointface[k].colordst, 0x5a, 4);
    kq_array_createdebug(&o->octree.nbnode, kq_testscn3d_cells(&o->octree.node), sizeof(kq_toctreenode), 3, "test",
                         __LINE__);
    for (int n = 0; n < 3; n++)
        o->octree.node[n].flags = kq_octree_flagskip | 0x100;
    o->scn3d = nullptr;
    scene->envlightr = 3;
    kq_scn3d_install(scene);
    float r, g, b;
    kq_scn3d_getenvlightcolor(scene, &r, &g, &b);
    EXPECT_EQ(r, 255.0f);
    EXPECT_EQ(g, 255.0f);
    EXPECT_EQ(b, 255.0f);
    EXPECT_EQ(o->scn3d, scene);
    // Of these three bits only the reset request may remain; the dynamic UV bit planted above has
    // to be gone.
    EXPECT_EQ(o->flags & (kq_obj3d_flagdynamiclightset | kq_obj3d_flagresetdynamiclightset | kq_obj3d_flagdynamicuvset),
              kq_obj3d_flagresetdynamiclightset);
    for (int k = 0; k < o->nbpointface; k++)
        EXPECT_EQ(std::memcmp(o->pointface[k].color, o->pointface[k].colordst, 4), 0) << k;
    // Only the skip bit is removed. The unrelated 0x100 must survive, so the flags are masked and
    // not zeroed.
    for (int n = 0; n < 3; n++)
        EXPECT_EQ(o->octree.node[n].flags, 0x100u) << n;
    EXPECT_EQ(o->flags & kq_obj3d_flaganimtexture, 0u);
}

TEST_F(kq_scn3dinstalltest, HardwareFlagsClearLeaveBothPathsOffAndBothHandlesNull)
{
    material("a");
    object();
    object();
    // In this state a plain object is classified as static whatever the pipeline flags say. The
    // bits missing after install were therefore taken away because nothing was uploaded.
    ptr_teng3dview.installed = 0; // checkgeom classifies for every path
    scene->staticgeomhandle = nullptr;
    kq_scn3d_install(scene);
    for (int i = 0; i < scene->nbobj3d; i++)
        EXPECT_EQ(obj(i)->flags & (staticgeom | dynamicgeom), 0u) << i;
    EXPECT_EQ(scene->staticgeomhandle, nullptr);
    EXPECT_EQ(scene->dynamicgeomhandle, nullptr);
    EXPECT_TRUE(calls.empty());
    // The software renderer builds the textures.
    EXPECT_EQ(texts, std::vector<std::string>{"Uploading textures..."});
}

TEST_F(kq_scn3dinstalltest, GeometryIsUploadedOnlyUnderItsFlagsWithItsProgressText)
{
    struct row {
        uint32_t pipeline, scene;
        uintptr_t statichandle, dynamichandle;
        std::vector<std::string> calls, texts;
        uint32_t staticobject, dynamicobject; // the flags each object keeps
    };
    // The software renderer's textures follow the geometry, except in
    // wireframe, which loads none.
    const std::string s = "Uploading static geom...", d = "Uploading dynamic geom...", t = "Uploading textures...";
    // A refusal and a failure differ. With the static path refused by the scene, the still object
    // moves to the dynamic path. When the static load is attempted and returns 0, the object loses
    // its static bit and is not moved.
    const row rows[] = {
        {0, 0, 0x10, 0x20, {}, {t}, 0, 0},
        {kq_eng3d_flagstaticgeom, 0, 0x10, 0x20, {"load static"}, {s, t}, staticgeom, 0},
        {kq_eng3d_flagdynamicgeom, 0, 0x10, 0x20, {"load dynamic"}, {d, t}, 0, dynamicgeom},
        {hardware, 0, 0x10, 0x20, {"load static", "load dynamic"}, {s, d, t}, staticgeom, dynamicgeom},
        {hardware | kq_eng3d_flagwireframe, 0, 0x10, 0x20, {}, {}, 0, 0},
        // Refused the static path, the still object is drawn as dynamic.
        {hardware, kq_scn3d_flagnoloadstaticgeom, 0x10, 0x20, {"load dynamic"}, {d, t}, dynamicgeom, dynamicgeom},
        {hardware, kq_scn3d_flagnoloaddynamicgeom, 0x10, 0x20, {"load static"}, {s, t}, staticgeom, 0},
        // A failed upload leaves the objects on the software path.
        {hardware, 0, 0, 0x20, {"load static", "load dynamic"}, {s, d, t}, 0, dynamicgeom},
        {hardware, 0, 0x10, 0, {"load static", "load dynamic"}, {s, d, t}, staticgeom, 0},
    };
    material("a");
    const int still = object();
    const int moving = object();
    obj(moving)->flags |= kq_obj3d_flagdynamic;
    ptr_teng3dview.installed = 0;
    for (const row &r : rows) {
        const std::string what = std::to_string(r.pipeline) + " " + std::to_string(r.scene);
        scene->flags = r.scene;
        ptr_teng3dview.flags = kq_eng3d_flagoutput | r.pipeline;
        statichandle = r.statichandle;
        dynamichandle = r.dynamichandle;
        // Install unloads a handle that is still set, so both are cleared between rows; otherwise
        // unload entries from the previous row would appear in the log.
        scene->staticgeomhandle = scene->dynamicgeomhandle = nullptr;
        calls.clear();
        texts.clear();
        kq_scn3d_install(scene);
        EXPECT_EQ(calls, r.calls) << what;
        EXPECT_EQ(texts, r.texts) << what;
        EXPECT_EQ(obj(still)->flags & (staticgeom | dynamicgeom), r.staticobject) << what;
        EXPECT_EQ(obj(moving)->flags & (staticgeom | dynamicgeom), r.dynamicobject) << what;
        // A static load is logged before a dynamic one, so the first and the last entry tell which
        // uploads were tried. The empty check guards both accesses. A path that was not tried must
        // leave a null handle.
        const bool staticload = !r.calls.empty() && r.calls[0] == "load static";
        EXPECT_EQ(scene->staticgeomhandle, reinterpret_cast<void *>(staticload ? r.statichandle : 0)) << what;
        const bool dynamicload = !r.calls.empty() && r.calls.back() == "load dynamic";
        EXPECT_EQ(scene->dynamicgeomhandle, reinterpret_cast<void *>(dynamicload ? r.dynamichandle : 0)) << what;
    }
    scene->staticgeomhandle = scene->dynamicgeomhandle = nullptr;
}

TEST_F(kq_scn3dinstalltest, ASecondInstallLetsTheFirstUploadGo)
{
    material("a");
    object();
    ptr_teng3dview.flags = kq_eng3d_flagoutput | hardware;
    kq_scn3d_install(scene);
    calls.clear();
    // A new value tells the second static upload from the first: the log must release 16, and the
    // scene must end up holding 0x11.
    statichandle = 0x11;
    kq_scn3d_install(scene);
    // Each path releases its old handle before loading again, with static done first. The dynamic
    // path is loaded although the only object is static, because uploads follow the pipeline flags
    // and not what the objects need.
    const std::vector<std::string> expected = {"unload static 16", "load static", "unload dynamic 32", "load dynamic"};
    EXPECT_EQ(calls, expected);
    EXPECT_EQ(scene->staticgeomhandle, reinterpret_cast<void *>(0x11));
    kq_scn3d_uninstall(scene);
}

TEST_F(kq_scn3dinstalltest, MaterialsAreLoadedAndUnloadedUnlessFlag4)
{
    material("a");
    material("b");
    kq_scn3d_install(scene);
    // The global table points at the scene's own array, not at a copy, so it must be let go before
    // that array disappears.
    EXPECT_EQ(ptr_tmaterial3dpipeline.material, scene->material);
    EXPECT_EQ(ptr_tmaterial3dpipeline.nbmaterial, 2);
    kq_scn3d_uninstall(scene);
    EXPECT_EQ(ptr_tmaterial3dpipeline.material, nullptr);
    EXPECT_EQ(ptr_tmaterial3dpipeline.nbmaterial, 0);
    scene->flags = kq_scn3d_flagnoloadmat;
    // A foreign table shows that with the no-load flag neither install nor uninstall touches the
    // global.
    kq_tmaterial3d other[1] = {};
    ptr_tmaterial3dpipeline = {1, other};
    kq_scn3d_install(scene);
    kq_scn3d_uninstall(scene);
    EXPECT_EQ(ptr_tmaterial3dpipeline.material, other);
    // The local array ends with this test, so the global must stop pointing at it.
    ptr_tmaterial3dpipeline = {0, nullptr};
}

TEST_F(kq_scn3dinstalltest, UninstallUnloadsUnderTheFlagsAndDropsFastGeometryAndCustomMatrices)
{
    material("a");
    const int i = object();
    ptr_teng3dview.flags = kq_eng3d_flagoutput | hardware;
    kq_scn3d_install(scene);
    ASSERT_EQ(obj(i)->flags & (staticgeom | fastgeom), staticgeom | fastgeom);
    // A plain object carries only the static and fast bits. Adding the dynamic bit gives uninstall
    // all three to deal with.
    obj(i)->flags |= dynamicgeom;
    kq_obj3d_insertcustommatrix(obj(i));
    calls.clear();
    // Without the static flag the static handle stays (the driver keeps it).
    ptr_teng3dview.flags = kq_eng3d_flagoutput | kq_eng3d_flagdynamicgeom;
    kq_scn3d_uninstall(scene);
    EXPECT_EQ(calls, std::vector<std::string>{"unload dynamic 32"});
    EXPECT_EQ(scene->staticgeomhandle, reinterpret_cast<void *>(0x10));
    EXPECT_EQ(scene->dynamicgeomhandle, nullptr);
    // The dynamic and fast bits are gone, while the static bit stays together with its handle
    // because the static flag was off.
    EXPECT_EQ(obj(i)->flags & geombits, staticgeom);
    EXPECT_EQ(obj(i)->custommatrix, nullptr);
    calls.clear();
    ptr_teng3dview.flags = kq_eng3d_flagoutput | hardware;
    kq_scn3d_uninstall(scene);
    // With both flags on again only the static handle is left. The dynamic one is already null and
    // is not unloaded a second time.
    EXPECT_EQ(calls, std::vector<std::string>{"unload static 16"});
    EXPECT_EQ(scene->staticgeomhandle, nullptr);
    EXPECT_EQ(obj(i)->flags & geombits, 0u);
}

TEST_F(kq_scn3dinstalltest, CheckGeomClassifiesEachObject)
{
    struct row {
        const char *what;
        void (*change)(kq_tscn3d *, kq_tobj3d *);
        uint32_t expected;
    };
    const uint32_t notstatic = dynamicgeom | fastgeom;
    // Object-wide traits such as sprite or morph keys trade static for dynamic and keep fast. Face
    // traits are set on the middle of three faces, so looking at the first face alone would not
    // pass. Double-sided faces and untextured shaders leave only fast, while blending, animation
    // or a bad material index leaves nothing.
    const row rows[] = {
        {"plain", [](kq_tscn3d *, kq_tobj3d *) {}, staticgeom | fastgeom},
        {"sprite", [](kq_tscn3d *, kq_tobj3d *o) { o->flags |= kq_obj3d_flagsprite; }, notstatic},
        {"env light", [](kq_tscn3d *, kq_tobj3d *o) { o->flags |= kq_obj3d_flagenvlight; }, notstatic},
        {"env map", [](kq_tscn3d *, kq_tobj3d *o) { o->flags |= kq_obj3d_flagenvmap; }, notstatic},
        {"ref map", [](kq_tscn3d *, kq_tobj3d *o) { o->flags |= kq_obj3d_flagrefmap; }, notstatic},
        {"abs map", [](kq_tscn3d *, kq_tobj3d *o) { o->flags |= kq_obj3d_flagabsmap; }, notstatic},
        {"emboss", [](kq_tscn3d *, kq_tobj3d *o) { o->flags |= kq_obj3d_flagembossbumpmap; }, notstatic},
        {"dynamic", [](kq_tscn3d *, kq_tobj3d *o) { o->flags |= kq_obj3d_flagdynamic; }, notstatic},
        {"morph keys", [](kq_tscn3d *, kq_tobj3d *o) { kq_obj3d_insertmorphanim(o, 0); }, notstatic},
        {"double-sided", [](kq_tscn3d *, kq_tobj3d *o) { o->face[1].flags |= kq_obj3d_faceflagdoubleside; },
         fastgeom},
        {"blended", [](kq_tscn3d *, kq_tobj3d *o) { o->face[1].flags |= kq_obj3d_faceflagblend; }, 0},
        {"animated material", [](kq_tscn3d *, kq_tobj3d *o) { o->face[1].material[0] = 1; }, 0},
        {"texture animation", [](kq_tscn3d *, kq_tobj3d *o) { o->face[1].material[0] = 2; }, 0},
        {"untextured shader", [](kq_tscn3d *, kq_tobj3d *o) { o->face[1].render[0] = 1; }, fastgeom},
        {"shader past 25", [](kq_tscn3d *, kq_tobj3d *o) { o->face[1].render[0] = 26; }, 0},
        {"two still channels", [](kq_tscn3d *, kq_tobj3d *o) {
             // A second channel costs the fast bit but not the static one, as long as both
             // channels use still materials.
             o->face[1].nbchannel = 2;
             o->face[1].render[1] = 5;
             o->face[1].material[1] = 0;
         },
         staticgeom},
        {"animated second channel",
         [](kq_tscn3d *, kq_tobj3d *o) {
             // Differs from the row above only in the material of channel 1, so the second channel
             // must be checked too.
             o->face[1].nbchannel = 2;
             o->face[1].render[1] = 5;
             o->face[1].material[1] = 1;
         },
         0},
        {"material past the end", [](kq_tscn3d *, kq_tobj3d *o) { o->face[1].material[0] = 3; }, 0},
        {"material -1", [](kq_tscn3d *, kq_tobj3d *o) { o->face[1].material[0] = -1; }, 0},
        {"huge material", [](kq_tscn3d *, kq_tobj3d *o) { o->face[1].material[0] = 0x7fffffff; }, 0},
        {"second channel past the end",
         [](kq_tscn3d *, kq_tobj3d *o) {
             o->face[1].nbchannel = 2;
             o->face[1].render[1] = 5;
             o->face[1].material[1] = -5;
         },
         0},
    };
    // The order gives the indices used in the rows: 0 is still, 1 is block animated and 2 is
    // texture animated. Index 3 is the first one past the end.
    material("still");
    material("block", kq_material3d_animationblock);
    material("water", kq_material3d_animationtexture);
    // Object i is built from row i, which lets the check below pair them by index.
    for (const row &r : rows) {
        const int i = object(3);
        r.change(scene, obj(i));
    }
    ptr_teng3dview.installed = 0;
    // The return value counts all objects, including those that end up with no geometry bit.
    EXPECT_EQ(kq_scn3d_checkgeom(scene), int(sizeof rows / sizeof rows[0]));
    for (int i = 0; i < scene->nbobj3d; i++)
        EXPECT_EQ(obj(i)->flags & geombits, rows[i].expected) << rows[i].what;

    // The pipeline's flags and the scene's refusals, installed.
    struct paths {
        uint32_t pipeline, scene;
        uint32_t plain, sprite;
    };
    const paths table[] = {
        {0, 0, fastgeom, fastgeom},
        {kq_eng3d_flagstaticgeom, 0, staticgeom | fastgeom, fastgeom},
        {kq_eng3d_flagdynamicgeom, 0, dynamicgeom | fastgeom, dynamicgeom | fastgeom},
        {hardware, 0, staticgeom | fastgeom, dynamicgeom | fastgeom},
        {hardware, kq_scn3d_flagnoloadstaticgeom, dynamicgeom | fastgeom, dynamicgeom | fastgeom},
        {hardware, kq_scn3d_flagnoloaddynamicgeom, staticgeom | fastgeom, fastgeom},
    };
    ptr_teng3dview.installed = 1;
    // The same objects are classified again under each row, so bits from the row before must be
    // replaced. Object 0 is static in the second row and dynamic in the third. The fast bit does
    // not depend on these flags and stays throughout.
    for (const paths &p : table) {
        ptr_teng3dview.flags = kq_eng3d_flagoutput | p.pipeline;
        scene->flags = p.scene;
        kq_scn3d_checkgeom(scene);
        EXPECT_EQ(obj(0)->flags & geombits, p.plain) << p.pipeline << " " << p.scene;
        EXPECT_EQ(obj(1)->flags & geombits, p.sprite) << p.pipeline << " " << p.scene;
    }
}

TEST_F(kq_scn3dinstalltest, FreeingAnInstalledSceneLetsGoOfTheTableAndTheGeometry)
{
    material("a");
    object();
    ptr_teng3dview.flags = kq_eng3d_flagoutput | hardware;
    kq_scn3d_install(scene);
    ASSERT_EQ(ptr_tmaterial3dpipeline.material, scene->material);
    calls.clear();
    // An extra holder keeps everything.
    kq_scn3d_addref(scene);
    // While another holder remains, free returns 0 and leaves the material table and both uploads
    // alone. The next call drops the last hold and does the real release.
    EXPECT_EQ(kq_scn3d_free(scene), 0);
    EXPECT_EQ(ptr_tmaterial3dpipeline.material, scene->material);
    EXPECT_TRUE(calls.empty());
    kq_scn3d_free(scene);
    scene = nullptr;
    EXPECT_EQ(ptr_tmaterial3dpipeline.material, nullptr);
    EXPECT_EQ(ptr_tmaterial3dpipeline.nbmaterial, 0);
    const std::vector<std::string> expected = {"unload static 16", "unload dynamic 32"};
    EXPECT_EQ(calls, expected);

    // Another scene's table stays where it is.
    scene = kq_scn3d_new();
    material("b");
    kq_tscn3d *other = kq_scn3d_new();
    // Inserted directly, because the material() helper always writes to the fixture's scene.
    kq_material3d_arrayinsert(&other->nbmaterial, &other->material, kq_bitmap_create("c", 8, 8, 24));
    kq_scn3d_install(scene);
    // The second install takes over the global table, so freeing the first scene must not clear
    // it.
    kq_scn3d_install(other);
    kq_scn3d_free(scene);
    // The surviving scene is handed to the fixture, whose TearDown frees it.
    scene = other;
    EXPECT_EQ(ptr_tmaterial3dpipeline.material, other->material);
}

TEST_F(kq_scn3dinstalltest, NullScenesEmptyObjectsAndNanPositionsAreHarmless)
{
    kq_scn3d_install(nullptr);
    kq_scn3d_uninstall(nullptr);
    EXPECT_EQ(kq_scn3d_checkgeom(nullptr), 0);
    ptr_teng3dview.flags = kq_eng3d_flagoutput | hardware;
    // No materials, no objects.
    kq_scn3d_install(scene);
    EXPECT_EQ(kq_scn3d_checkgeom(scene), 0);
    kq_scn3d_uninstall(scene);
    kq_scn3d_insertobj3d(scene, "empty", 0, 0, 0);
    kq_obj3d_makepointer(obj(0), scene);
    object(2, nan, nan, nan);
    // The bounding sphere is made NaN as well as the corner position, so no comparison on either
    // gives a usable order.
    obj(1)->sphere = nan;
    calls.clear();
    kq_scn3d_install(scene);
    // No materials at all: material 0 is past the end.
    EXPECT_EQ(obj(1)->flags & geombits, 0u);
    // An object without faces has nothing that rules out a path, so it is classified like a plain
    // one.
    EXPECT_EQ(obj(0)->flags & geombits, staticgeom | fastgeom);
    EXPECT_EQ(kq_scn3d_checkgeom(scene), 2);
    kq_scn3d_uninstall(scene);
}

} // namespace
