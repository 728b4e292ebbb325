/*
 * Builds small worlds of linked sectors in memory, runs display passes over them and checks the
 * frame presented and the flags left on sectors, portals, objects and occluders. The fixture sets
 * a 64x48 screen; box, portalquad and link feed build, and draw wraps install, build, pass and
 * teardown into one frame. Objects are addressed by insertion index, so the order of calls in
 * build is part of what the tests rely on. Threads and engine go up before a world is displayed
 * and come down after it is freed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kq_array.h"
#include "kq_eng3d.h"
#include "kq_obj3d.h"
#include "kq_scn3d.h"
#include "kq_screen.h"
#include "kq_testgolden3d.h"
#include "kq_testscn3d.h"
#include "kq_testwinbox.h"
#include "kq_testworld3d.h"
#include "kq_thread.h"
#include "kq_world3d.h"
#include "kq_xarray.h"

namespace {

constexpr int textured = 19;
// Both bits of a displayed sector. The light test writes them back by hand to make the room count
// as displayed again.
constexpr uint32_t sectorflags = kq_world3dsector_flagreached | kq_world3dsector_flagdisplayed;

// Two sectors seen from the origin down -z: the room (sector 0) holds the
// camera, a pillar and the portal quad at z = -5 facing away; the hall
// (sector 1) behind it holds a back wall, a box beside the portal's axis,
// a box behind a sphere occluder and a box outside the portal's circle.
class kq_world3ddisplaytest : public kq_testgolden3d {
protected:
    // The base fixture comes first, then the mode list is emptied and refilled with the one mode
    // that setmode asks for. The assertion is fatal, so without a screen buffer the test body does
    // not run at all.
    void SetUp() override
    {
        kq_testgolden3d::SetUp();
        kq_screen_freemode();
        kq_screen_insertmode(64, 48, 32, kq_screendriver_opengl1, nullptr, nullptr, "opengl1");
        kq_screen_setmode(64, 48, 32, -1, "opengl1");
        ASSERT_NE(kq_screen_getbuffer(), nullptr);
    }

    // The new object is the scene's last, hence nbobj3d - 1. The object's position carries the
    // place and h is the half size around it, so h = 5 at z = -15 spans -20 to -10.
    static void box(kq_tscn3d *s, const char *name, float x, float y, float z, float h, int material)
    {
        kq_scn3d_insertobj3d(s, name, x, y, z);
        kq_testworld3d_addbox(s, s->nbobj3d - 1, h, material, textured);
    }

    // A single quad turned away from the camera: in view, never drawn.
    static void portalquad(kq_tscn3d *s, float z, int material)
    {
        kq_scn3d_insertobj3d(s, "portal_", 0, 0, z);
        kq_tstream *st = kq_scn3d_startinsertobj3dsimpleface(s, 4);
        // This corner order turns the quad away: the first edge is (0, 4), the second (4, 0), and
        // their cross product has z = 0 * 0 - 4 * 4 = -16, so the normal points down -z, away from
        // a camera at the origin. Reversing the order would make the quad visible and change the
        // flags expected of it.
        const float quad[4][2] = {{-2, -2}, {-2, 2}, {2, 2}, {2, -2}};
        for (const auto &c : quad)
            kq_scn3d_insertobj3dsimplepoint(s, st, c[0], c[1], 0, 255, 255, 255, 255, 0, 0);
        kq_scn3d_insertobj3dsimpleface(s, st, s->nbobj3d - 1, 0, 0, material, 255, 255, 255, 255, textured, 0);
        kq_obj3d_makesphere(&s->obj3d[s->nbobj3d - 1]);
    }
    // Gives sector from a portal array of exactly one cell, so it serves one link per sector. The
    // link is one way, and object is an index into the scene of from, not of to.
    static void link(kq_tworld3d *w, int from, int to, int object)
    {
        kq_tworld3dsector &r = w->sector[from];
        kq_array_createdebug(&r.nbportal, kq_testscn3d_cells(&r.portal), sizeof(kq_tworld3dportal), 1, "test",
                             __LINE__);
        r.portal[0] = {0, to, object};
    }

    // Object indices follow from the order of the inserts: in the room 0 is the volume, 1 the
    // portal quad, 2 the pillar; in the hall 0 is the volume, 1 wall, 2 beside, 3 behind, 4
    // outside. The tests and the link below use these numbers, so a new object belongs at the end
    // of its scene.
    kq_tworld3d *build(bool octree)
    {
        kq_tworld3d *w = kq_world3d_new("portals");
        kq_tscn3d *room = kq_scn3d_new();
        kq_scn3d_setname(room, "room");
        const int stone = kq_scn3d_insertmaterial3d(room, picture("stone", 16, 4, 0xb4a0, 0x7a00, 0x4100), 0);
        box(room, "sector_room", 0, 0, 0, 5, stone);
        portalquad(room, -5, stone);
        box(room, "pillar", -3.2f, 0.5f, -4, 0.6f, stone);

        kq_tscn3d *hall = kq_scn3d_new();
        kq_scn3d_setname(hall, "hall");
        const int brick = kq_scn3d_insertmaterial3d(hall, picture("brick", 16, 4, 0x03df, 0x0010, 0xffff), 0);
        box(hall, "sector_hall", 0, 0, -15, 5, brick);
        hall->obj3d[0].flags |= kq_obj3d_flaghidden;
        // Corners sample texel (0, 0): each box shows its picture's frame colour.
        const int marker = kq_scn3d_insertmaterial3d(hall, picture("marker", 16, 4, 0x07e0, 0x0320, 0xf800), 0);
        box(hall, "wall", 0, 0, -24, 4, brick);
        box(hall, "beside", -1.2f, 0, -12, 0.5f, marker);
        box(hall, "behind", 0.6f, 0, -14, 0.4f, marker);
        box(hall, "outside", 9, 0, -12, 0.5f, marker);
        // The pointers are made once both scenes have their last object, and before the sectors
        // take the scenes.
        for (kq_tscn3d *s : {room, hall})
            for (int i = 0; i < s->nbobj3d; i++)
                kq_obj3d_makepointer(&s->obj3d[i], s);
        kq_world3d_insertsector(w, room);
        kq_world3d_insertsector(w, hall);
        link(w, 0, 1, 1);
        w->sector[1].occluder = kq_xarray_newarray(sizeof(kq_tworld3doccluder));
        auto *o = static_cast<kq_tworld3doccluder *>(kq_xarray_insertcellenddebug(w->sector[1].occluder, "test", 0));
        *o = {};
        // The sphere's shadow from the origin reaches z = -14 with centre x = 0.6 * 14 / 11 = 0.76
        // and radius 0.8 * 14 / 11 = 1.02. The box "behind" is 0.16 off that centre with a
        // bounding radius of 0.69, so 0.85 stays inside and the box is covered whole.
        o->type = kq_world3doccludertype_sphere;
        o->posx = 0.6f;
        o->posz = -11;
        o->radius = o->sizex = o->sizey = o->sizez = 0.8f;
        if (octree)
            kq_world3d_insertoctree(w);
        return w;
    }

    // One pass from the origin: the frame shown.
    kq_ttestframe pass(kq_tworld3d *w)
    {
        // The camera is set before the start, and the old frames are dropped so that the count of
        // 1 below proves this pass presented exactly once. The check is not fatal, which is why
        // the return still guards against an empty list.
        kq_world3d_setcamera(w, 0, 0, 0, 0, 0, 0);
        present->frames.clear();
        kq_eng3d_clearscreen();
        kq_world3d_startdisplay(w, 0);
        kq_world3d_enddisplay(w, 1);
        kq_eng3d_flush();
        EXPECT_EQ(present->frames.size(), 1u);
        return present->frames.empty() ? kq_ttestframe{} : present->frames.back();
    }

    void install(int slots)
    {
        // The slot count is forced before the thread system is installed, so that the installation
        // sees it. uninstall goes the opposite way and sets the count back to 0, which keeps a
        // four-slot test from affecting the next one.
        kq_thread_forcenbcore(slots);
        kq_thread_install();
        kq_eng3d_install(0, 200);
        kq_eng3d_setbackgroundcolor(30, 40, 70);
    }
    void uninstall()
    {
        kq_eng3d_uninstall();
        kq_thread_uninstall();
        kq_thread_forcenbcore(0);
    }

    // A complete life from install to uninstall for each frame, so two calls share no world,
    // texture or thread. That lets tests compare frames that differ in slot count or octree use
    // alone.
    kq_ttestframe draw(int slots, bool octree)
    {
        install(slots);
        kq_tworld3d *w = build(octree);
        kq_world3d_installmaterial3d(w);
        kq_world3d_install(w);
        const kq_ttestframe frame = pass(w);
        kq_world3d_uninstall(w);
        kq_world3d_uninstallmaterial3d(w);
        kq_world3d_free(w);
        uninstall();
        return frame;
    }

    // Masks out the object's other flags, such as hidden, so that a test can compare with an exact
    // value: 0 for rejected before drawing, inview for in view but with nothing drawn, drawn for
    // both bits.
    static int flags(kq_tworld3d *w, int sector, int object)
    {
        const uint32_t f = w->sector[sector].scn3d->obj3d[object].flags;
        return static_cast<int>(f & (kq_obj3d_flaginview | kq_obj3d_flagisdisplay));
    }
};

constexpr int inview = static_cast<int>(kq_obj3d_flaginview);
constexpr int drawn = static_cast<int>(kq_obj3d_flaginview | kq_obj3d_flagisdisplay);

} // namespace

TEST_F(kq_world3ddisplaytest, APassShowsTheHallThroughThePortalAndHidesWhatTheOccluderCovers)
{
    install(1);
    kq_tworld3d *w = build(true);
    pass(w);
    EXPECT_EQ(w->currentsector, 0);
    EXPECT_EQ(w->sector[0].flags, 3u);
    EXPECT_EQ(w->sector[1].flags, 3u);
    EXPECT_EQ(w->sector[0].portal[0].flags, uint32_t(kq_world3dportal_flagpassed));
    EXPECT_EQ(kq_world3d_issectorrendered(w, 1), 2);
    EXPECT_EQ(kq_world3d_issectorrendered(w, -1), 2);
    EXPECT_EQ(flags(w, 0, 1), inview) << "the portal quad turns away";
    EXPECT_EQ(flags(w, 0, 2), drawn) << "pillar";
    EXPECT_EQ(flags(w, 1, 1), drawn) << "wall";
    EXPECT_EQ(flags(w, 1, 2), drawn) << "beside";
    EXPECT_EQ(flags(w, 1, 3), 0) << "behind the occluder";
    EXPECT_EQ(flags(w, 1, 4), 0) << "outside the portal";
    const kq_tworld3doccluder *o =
        static_cast<const kq_tworld3doccluder *>(kq_xarray_getcell(w->sector[1].occluder, 0, 0));
    // build zeroes the occluder, so this 1 was written by the pass.
    EXPECT_EQ(o->frameflags, 1u);
    float x, y, z, r;
    kq_world3d_getsectorlastportalparam(w, 1, &x, &y, &z, &r);
    // The circle the hall was seen through is the bounding sphere of the portal object, in world
    // space: the object's position plus its sphere offset. Equality is exact because the values
    // are taken over without further rounding.
    EXPECT_EQ(x, w->sector[0].scn3d->obj3d[1].posx + w->sector[0].scn3d->obj3d[1].sphereposx);
    EXPECT_EQ(z, -5.0f);
    EXPECT_EQ(r, w->sector[0].scn3d->obj3d[1].sphere);

    // The tests after the pass, each against the boxes of the hall.
    const struct {
        // The three answers are 0 for hidden, 1 for partly visible and 2 for not cut at all. In
        // these rows the combined answer is the smaller of the other two. The first two rows lie
        // outside the portal's cone and behind the occluder, yet give 2, because the camera's own
        // sector and sector -1 are not clipped. At z = -12 the cone has radius 2.83 * 12 / 5 =
        // 6.79, so a box at x = 6.8 straddles its edge and one at x = 9 is clear of it.
        const char *what;
        int sector;
        float x, y, z, h;
        int portal, occluder, both;
    } cases[] = {
        {"camera's sector", 0, 9, 0, -12, 0.5f, 2, 2, 2},
        {"no sector", -1, 0.6f, 0, -14, 0.4f, 2, 2, 2},
        {"beside", 1, -1.2f, 0, -12, 0.5f, 2, 2, 2},
        {"behind the occluder", 1, 0.6f, 0, -14, 0.4f, 2, 0, 0},
        {"half behind it", 1, 1.5f, 0, -14, 0.4f, 2, 1, 1},
        {"outside the portal", 1, 9, 0, -12, 0.5f, 0, 2, 0},
        {"across the portal's edge", 1, 6.8f, 0, -12, 0.5f, 1, 2, 1},
    };
    for (const auto &c : cases) {
        // Half the diagonal of a cube of half size h, which is h times the square root of 3: 0.5
        // gives 0.866. The tests take this sphere together with the box.
        const float radius = c.h * 1.7320508f;
        EXPECT_EQ(kq_world3d_issphereboxsectorvisible(w, c.sector, c.x, c.y, c.z, radius, c.h, c.h, c.h), c.portal)
            << c.what;
        EXPECT_EQ(kq_world3d_issphereboxoccludervisible(w, c.sector, c.x, c.y, c.z, radius, c.h, c.h, c.h),
                  c.occluder)
            << c.what;
        EXPECT_EQ(kq_world3d_issphereboxvisible(w, c.sector, c.x, c.y, c.z, radius, c.h, c.h, c.h), c.both)
            << c.what;
    }
    // The camera looks down -z, so z = 12 is behind it. The next line asks the same of a null
    // world, which answers 0 too.
    EXPECT_EQ(kq_world3d_issphereboxvisible(w, 1, 0, 0, 12, 1, 1, 1, 1), 0) << "behind the camera";
    EXPECT_EQ(kq_world3d_issphereboxvisible(nullptr, 1, 0, 0, -12, 1, 1, 1, 1), 0);
    kq_world3d_free(w);
    uninstall();
}

// A world whose textures the driver loaded (the pipeline on the card when
// they were installed) and that the software renderer now draws: its pass
// loads them again for the renderer and shares them with the sectors, so
// the frame is the one of a world installed under the renderer.
TEST_F(kq_world3ddisplaytest, AWorldLoadedUnderTheCardIsLoadedAgainWhenTheSoftwareRendererDrawsIt)
{
    // The reference is drawn and torn down completely before the second world exists.
    const kq_ttestframe want = draw(1, true);
    install(1);
    kq_tworld3d *w = build(true);
    kq_world3d_install(w);
    // The card's handles as its installation leaves them, shared by bitmap.
    std::vector<int> card(static_cast<size_t>(w->nbmaterial));
    w->flags |= kq_world3d_flagmaterialinstalled;
    for (int i = 0; i < w->nbmaterial; i++) {
        kq_material3d_setcardhandle3d(&w->material[i], &card[static_cast<size_t>(i)]);
        // Each scene has its own material records, so the matching ones are found by their bitmap
        // and get the same handle as the world's material.
        for (int k = 0; k < w->nbsector; k++)
            for (int j = 0; j < w->sector[k].scn3d->nbmaterial; j++)
                if (w->sector[k].scn3d->material[j].bitmap == w->material[i].bitmap)
                    kq_material3d_setcardhandle3d(&w->sector[k].scn3d->material[j], &card[static_cast<size_t>(i)]);
    }
    const kq_ttestframe got = pass(w);
    EXPECT_TRUE(got.pixels == want.pixels);
    for (int k = 0; k < w->nbsector; k++)
        for (int j = 0; j < w->sector[k].scn3d->nbmaterial; j++) {
            // After the pass each sector material must have a handle without the card flag, and
            // the same one as the world's material of that bitmap. A pass that reloaded the
            // world's materials alone would leave the stored addresses in the sectors.
            const kq_tmaterial3d &m = w->sector[k].scn3d->material[j];
            EXPECT_NE(m.handle3d, nullptr) << k << " " << j;
            EXPECT_EQ(m.flags & kq_material3d_flagcardhandle, 0u) << k << " " << j;
            for (int i = 0; i < w->nbmaterial; i++)
                if (w->material[i].bitmap == m.bitmap) {
                    EXPECT_EQ(m.handle3d, w->material[i].handle3d) << k << " " << j;
                }
        }
    kq_world3d_uninstall(w);
    kq_world3d_uninstallmaterial3d(w);
    kq_world3d_free(w);
    uninstall();
}

TEST_F(kq_world3ddisplaytest, NestedPassesBeginAndEndThePipelineFrameOnce)
{
    // The world counts its nested starts itself and the engine's displaydepth stays at 1
    // throughout. Display happens at the outermost end, which is why the hall's flags are still 0
    // after the inner one.
    install(1);
    kq_tworld3d *w = build(false);
    kq_world3d_setcamera(w, 0, 0, 0, 0, 0, 0);
    kq_world3d_startdisplay(w, 5);
    EXPECT_EQ(ptr_teng3d.displaydepth, 1);
    kq_world3d_startdisplay(w, 6);
    EXPECT_EQ(ptr_teng3d.displaydepth, 1);
    EXPECT_EQ(kq_world3d_isdisplaying(w), 1);
    kq_world3d_enddisplay(w, 1);
    EXPECT_EQ(ptr_teng3d.displaydepth, 1);
    EXPECT_EQ(w->sector[1].flags, 0u) << "an inner end displays nothing";
    kq_world3d_enddisplay(w, 1);
    EXPECT_EQ(ptr_teng3d.displaydepth, 0);
    EXPECT_EQ(kq_world3d_isdisplaying(w), 0);
    EXPECT_EQ(w->sector[1].flags, 3u);
    // The scene holds the count of the inner start, 6, rather than the 5 of the outer one.
    EXPECT_EQ(w->sector[1].scn3d->count, 6u);

    // Flag 0 ends the frame without displaying; flags stay from the last pass.
    w->sector[1].flags = 0;
    kq_world3d_startdisplay(w, 7);
    kq_world3d_enddisplay(w, 0);
    EXPECT_EQ(ptr_teng3d.displaydepth, 0);
    EXPECT_EQ(w->sector[1].flags, 0u);

    // Outside every sector: all of them, unclipped.
    kq_world3d_setcamera(w, 0, 0, 40, 0, 0, 0);
    EXPECT_EQ(w->currentsector, -1);
    kq_world3d_startdisplay(w, 8);
    kq_world3d_enddisplay(w, 1);
    EXPECT_EQ(w->sector[0].flags, 3u);
    EXPECT_EQ(w->sector[1].flags, 3u);
    EXPECT_EQ(w->sector[0].portal[0].flags, uint32_t(kq_world3dportal_flagpassed)) << "left from the last pass";

    // A locked link: the hall is reached, never displayed.
    kq_world3d_setcamera(w, 0, 0, 0, 0, 0, 0);
    // The assignment replaces the passed flag left by the earlier passes, so the link is locked
    // and nothing else.
    w->sector[0].portal[0].flags = kq_world3dportal_flaglocked;
    kq_world3d_startdisplay(w, 9);
    kq_world3d_enddisplay(w, 1);
    EXPECT_EQ(w->sector[0].flags, 3u);
    EXPECT_EQ(w->sector[1].flags, uint32_t(kq_world3dsector_flagreached));
    EXPECT_EQ(kq_world3d_issphereboxsectorvisible(w, 1, 0, 0, -12, 1, 1, 1, 1), 0);

    // An end without a start: the fatal report, the nesting back at 0.
    kq_world3d_enddisplay(w, 1);
    EXPECT_EQ(w->displaynesting, 0);
    const std::vector<std::string> fatal = kq_testhooks_messages(capture);
    // Fatal on purpose, because reading fatal[0] from an empty list would be undefined.
    ASSERT_EQ(fatal.size(), 1u);
    EXPECT_NE(fatal[0].find("Error, kq_world3d::startdisplay() was not called!"), std::string::npos);
    capture.console.clear();
    kq_world3d_free(w);
    uninstall();
}

// Three rooms in a row down -z, each a volume box with the portal quad to
// the next one 5 units ahead of its centre.
TEST_F(kq_world3ddisplaytest, TheNoSubSectorFlagAndAHiddenPortalStopTheTraversalAfterOneStep)
{
    install(1);
    kq_tworld3d *w = kq_world3d_new("row");
    for (int k = 0; k < 3; k++) {
        kq_tscn3d *s = kq_scn3d_new();
        const int m = kq_scn3d_insertmaterial3d(s, picture("stone", 16, 4, 0xb4a0, 0x7a00, 0x4100), 0);
        // Centres at 0, -10 and -20 with half size 5 make the rooms touch, and the quads sit in
        // the shared walls at z = -5 and -15. The last room gets no quad. In the other two it is
        // object 1, the index both links use.
        box(s, "sector_", 0, 0, -10.0f * float(k), 5, m);
        if (k < 2)
            portalquad(s, -10.0f * float(k) - 5, m);
        for (int i = 0; i < s->nbobj3d; i++)
            kq_obj3d_makepointer(&s->obj3d[i], s);
        kq_world3d_insertsector(w, s);
    }
    link(w, 0, 1, 1);
    link(w, 1, 2, 1);
    kq_world3d_setcamera(w, 0, 0, 0, 0, 0, 0);
    auto run = [&]() {
        kq_world3d_startdisplay(w, 0);
        kq_world3d_enddisplay(w, 1);
        return std::vector<uint32_t>{w->sector[0].flags, w->sector[1].flags, w->sector[2].flags};
    };
    EXPECT_EQ(run(), (std::vector<uint32_t>{3, 3, 3}));
    EXPECT_GT(w->sector[2].portalsphereradius, 0.0f) << "seen through a portal";
    w->flags |= kq_world3d_flagnosubsector;
    EXPECT_EQ(run(), (std::vector<uint32_t>{3, 3, 0}));
    // Taken off again before the next case, otherwise this flag and not the hidden quad would stop
    // the traversal.
    w->flags &= ~kq_world3d_flagnosubsector;
    // Through a hidden opening: unclipped, and nothing beyond.
    w->sector[0].scn3d->obj3d[1].flags |= kq_obj3d_flaghidden;
    EXPECT_EQ(run(), (std::vector<uint32_t>{3, 3, 0}));
    // A radius of 0 marks a sector as reached without a clipping circle. That is why x = 40 still
    // answers 2 below, though it is far outside the 6.79 that the quad would allow at z = -12.
    EXPECT_EQ(w->sector[1].portalsphereradius, 0.0f);
    EXPECT_EQ(w->sector[0].portal[0].flags, uint32_t(kq_world3dportal_flagpassed));
    EXPECT_EQ(kq_world3d_issphereboxsectorvisible(w, 1, 40, 0, -12, 1, 1, 1, 1), 2) << "unclipped";
    kq_world3d_free(w);
    uninstall();
}

TEST_F(kq_world3ddisplaytest, FrameLightsReachOnlyTheSectorsDisplayed)
{
    install(1);
    kq_tworld3d *w = build(true);
    pass(w);
    // Lights are added between start and end, and they go by the sector flags of the pass before.
    // The room is reduced to reached by hand, so its objects must stay unlit until the displayed
    // bit is back.
    kq_world3d_startdisplay(w, 0);
    w->sector[0].flags = kq_world3dsector_flagreached;
    const auto lit = [&](int sector) {
        const kq_tscn3d *s = w->sector[sector].scn3d;
        int n = 0;
        for (int i = 0; i < s->nbobj3d; i++)
            n += (s->obj3d[i].flags & kq_obj3d_flagdynamiclightset) != 0 ? 1 : 0;
        return n;
    };
    kq_world3d_addambient(w, 40, 40, 40, 0, 0, -12, 100);
    EXPECT_EQ(lit(0), 0) << "reached, not displayed";
    EXPECT_GT(lit(1), 0);
    w->sector[0].flags = sectorflags;
    kq_world3d_addomni(w, 40, 40, 40, 0, 0, -2, 100);
    EXPECT_GT(lit(0), 0);
    // A null world has only to be accepted; the end with 0 then closes the frame without drawing
    // it.
    kq_world3d_addomni(nullptr, 40, 40, 40, 0, 0, -2, 100);
    kq_world3d_enddisplay(w, 0);
    kq_world3d_free(w);
    uninstall();
}

TEST_F(kq_world3ddisplaytest, PrintStatusReportsTheCountsAndEachSectorsLinks)
{
    kq_tworld3d *w = build(false);
    capture.console.clear();
    kq_world3d_printstatus(w);
    // Seven boxes of 6 faces and one quad make 43 faces, each with 2 triangles and 4 vertices: 86
    // and 172. The room brings 3 objects and the hall 5. The room's 1/1 is its link to sector 1
    // through object 1, and the hall has no link to list.
    const std::vector<std::string> lines = {"",
                                            "World3d status",
                                            "----------------",
                                            "World3d name:portals",
                                            "Nb textures:3",
                                            "Total objects:8",
                                            "Total faces:43",
                                            "Total triangles:86",
                                            "Total vertexs:172",
                                            "Nb sector:2",
                                            "  world3dsector 0 room link: 1/1 ",
                                            "  world3dsector 1 hall link: "};
    EXPECT_EQ(capture.console, lines);
    capture.console.clear();
    kq_world3d_printstatus(nullptr);
    EXPECT_EQ(capture.console, std::vector<std::string>{"No world3d in memory"});
    capture.console.clear();
    kq_world3d_free(w);
}

TEST_F(kq_world3ddisplaytest, GoldenPictureThroughThePortalIsTheSameWithOneAndFourSlots)
{
    // One slot is checked against the stored picture and the other two runs against this frame, so
    // a mismatch tells whether the picture itself changed or just the threading or the octree.
    const kq_ttestframe one = draw(1, true);
    EXPECT_EQ(one.width, 64);
    EXPECT_TRUE(kq_testwinbox_checkgolden(one, "render", "world3dportal"));
    const kq_ttestframe four = draw(4, true);
    EXPECT_TRUE(four.pixels == one.pixels) << "4 slots";
    const kq_ttestframe flat = draw(4, false);
    EXPECT_TRUE(flat.pixels == one.pixels) << "without octrees";
}
