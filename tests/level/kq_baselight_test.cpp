#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "kq_actor.h"
#include "kq_base.h"
#include "kq_base_local.h"
#include "kq_eng3d.h"
#include "kq_light.h"
#include "kq_math.h"
#include "kq_model.h"
#include "kq_render.h"
#include "kq_scn3d.h"
#include "kq_shadow3d.h"
#include "kq_skin.h"
#include "kq_testgolden3d.h"
#include "kq_testwinbox.h"
#include "kq_thread.h"
#include "kq_world3d.h"
#include "kq_xarray.h"

namespace {

constexpr int kq_baselight_gourmap = 19;
constexpr int kq_baselight_flattrans = 3;
constexpr float k = 64.0f; // lengths of the shadow scenes

// A running level's drawing steps, from an immediate light list filled by
// hand, drawn by the software renderer on a 64 x 48 screen under the null
// present.
class kq_baselight : public kq_testgolden3d {
protected:
    void SetUp() override
    {
        kq_testgolden3d::SetUp();
        smallscreen();
        ASSERT_EQ(kq_screen_getsizex(), 64);
        level = kq_base_new();
        level->immediatelight = kq_xarray_newfreelistdebug(static_cast<int>(sizeof(kq_tlight)), __FILE__, __LINE__);
        look(0);
        // The empty world's one sector, drawn in this frame.
        ASSERT_EQ(level->world->nbsector, 1);
        level->world->sector[0].flags = kq_world3dsector_flagdisplayed;
        ptr_tglobalbase.displaysequence = 0;
    }
    void TearDown() override
    {
        kq_base_free(level);
        ptr_tglobalbase.displaysequence = 0;
        ptr_tshadow3d = kq_tshadow3d{};
        kq_testgolden3d::TearDown();
    }

    // The camera at the origin looking down +z (half a turn about y),
    // pitched toward +y (down the screen); the world's matrix to match.
    void look(int pitch)
    {
        level->cameraanglex = (8192 - pitch) & 0x1fff;
        level->cameraangley = 4096;
        kq_math_angletomatrixxzy(&level->world->matrix, level->cameraanglex, level->cameraangley, 0);
    }

    kq_tlight *light(float x, float y, float z, int red, int green, int blue)
    {
        auto *l = static_cast<kq_tlight *>(kq_xarray_insertcellfirstdebug(level->immediatelight, __FILE__, __LINE__));
        *l = kq_tlight{};
        l->posx = x;
        l->posy = y;
        l->posz = z;
        l->radius = 1000;
        l->red = red;
        l->green = green;
        l->blue = blue;
        l->currentsector = -1;
        l->halomaterial = halomaterial;
        l->lensflarematerial = flarematerial;
        return l;
    }

    // The one frame presented while draw runs, the test pictures installed
    // as materials 0 (ground), halomaterial and flarematerial.
    kq_ttestframe frame(const std::function<void()> &draw)
    {
        kq_thread_forcenbcore(1);
        kq_thread_install();
        kq_eng3d_install(0, 200);
        kq_eng3d_setbackgroundcolor(0, 0, 0);
        kq_tscn3d *s = kq_scn3d_new();
        kq_scn3d_insertmaterial3d(s, picture("ground", 32, 4, 0x8410, 0x4208, 0xc618), 0);
        halomaterial = kq_scn3d_insertmaterial3d(s, rings("halo", 32), 0);
        flarematerial = kq_scn3d_insertmaterial3d(s, picture("flare", 32, 8, 0xffff, 0x07ff, 0xf800), 0);
        kq_scn3d_install(s);
        present->frames.clear();
        kq_eng3d_clearscreen();
        kq_eng3d_begin3d();
        draw();
        kq_eng3d_end3d();
        kq_eng3d_flush();
        kq_scn3d_uninstall(s);
        kq_scn3d_free(s);
        kq_eng3d_uninstall();
        kq_thread_uninstall();
        kq_thread_forcenbcore(0);
        EXPECT_EQ(present->frames.size(), 1u);
        return present->frames.empty() ? kq_ttestframe{} : present->frames[0];
    }

    // Camera-space x of a point at depth z that projects px pixels right of
    // the centre (a power of two: the projection gives px back exactly).
    static float offset(float px, float z) { return px * (z * ptr_teng3dview.genericfov); }
    void clearlights() { kq_xarray_deletealldebug(level->immediatelight, __FILE__, __LINE__); }

    kq_tbase *level = nullptr;
    int halomaterial = 1;
    int flarematerial = 2;
};

TEST_F(kq_baselight, Halo)
{
    const kq_ttestframe f = frame([&] {
        kq_tlight *l = light(0, 0, 1000, 200, 120, 60);
        l->posx = offset(8, 1000);
        l->haloradius = 96;
        kq_baselocal::displaylights(level);
    });
    EXPECT_TRUE(kq_testwinbox_checkgolden(f, "render", "basehalo"));
}

// A halo within its distance H of the camera is dimmed by d / H, at most to
// an eighth; H 0 keeps the full colour at any distance.
TEST_F(kq_baselight, HaloDimsWithinItsDistance)
{
    struct {
        float distance;
        int red, green, blue; // the colour it draws with from 1000 units
    } const cases[] = {{0, 200, 120, 64}, {500, 200, 120, 64}, {4000, 50, 30, 16}, {100000, 25, 15, 8}};
    for (const auto &c : cases) {
        const kq_ttestframe dimmed = frame([&] {
            kq_tlight *l = light(0, 0, 1000, 200, 120, 64);
            l->haloradius = 128;
            l->halodistance = c.distance;
            kq_baselocal::displaylights(level);
        });
        clearlights();
        const kq_ttestframe plain = frame([&] {
            light(0, 0, 1000, c.red, c.green, c.blue)->haloradius = 128;
            kq_baselocal::displaylights(level);
        });
        clearlights();
        EXPECT_TRUE(dimmed.pixels == plain.pixels) << c.distance;
        EXPECT_NE(plain.pixels[24 * 64 + 32], 0) << c.distance;
    }
}

// A flare at the centre: intensity 1, the eight sprites on the centre and
// the glare; 64 units off: intensity 0.5, the ghosts along the line.
TEST_F(kq_baselight, LensFlare)
{
    for (const float px : {0.0f, 16.0f}) {
        const kq_ttestframe f = frame([&] {
            kq_tlight *l = light(offset(px, 1000), 0, 1000, 120, 200, 255);
            l->lensflareradius = 64;
            l->haloradius = 64;
            kq_baselocal::displaylights(level);
        });
        EXPECT_TRUE(kq_testwinbox_checkgolden(f, "render", px == 0 ? "baseflarecentre" : "baseflareoff")) << px;
        clearlights();
    }
}

// A sun's flare follows its angles, not its position: straight ahead it is
// the flare at the centre.
TEST_F(kq_baselight, DirectionalLensFlare)
{
    const kq_ttestframe f = frame([&] {
        kq_tlight *l = light(offset(16, 1000), 300, -1000, 120, 200, 255);
        l->lensflareradius = 64;
        l->lensflareangley = 4096;
        kq_baselocal::displaylights(level);
    });
    EXPECT_TRUE(kq_testwinbox_checkgolden(f, "render", "baseflarecentre"));
}

// 128 units from the centre a flare vanishes, and its halo stays replaced.
TEST_F(kq_baselight, LensFlareAtTheEdgeAddsNothing)
{
    const kq_ttestframe none = frame([] {});
    const kq_ttestframe f = frame([&] {
        kq_tlight *l = light(offset(32, 1000), 0, 1000, 255, 255, 255);
        l->lensflareradius = 64;
        l->haloradius = 64;
        kq_baselocal::displaylights(level);
    });
    EXPECT_TRUE(f.pixels == none.pixels);
}

// An actor's box over the ground, its shadow cast by the one enabled
// shadow light of three, from the global settings onto the plane under its
// collision cylinder, or from a plane entry of its sector. Two sectors are
// drawn, and the blended shadow is still cast once.
class kq_baselightactor : public kq_baselight {
protected:
    void SetUp() override
    {
        kq_baselight::SetUp();
        look(600);
        ASSERT_NE(kq_world3d_insertsector(level->world, kq_scn3d_new()), nullptr);
        level->world->sector[1].flags = kq_world3dsector_flagdisplayed;
        kq_base_setglobalshadowcolor(level, 150, 0, 0, 0);
        kq_base_setglobalshadowrender(level, kq_baselight_flattrans);
        kq_base_setglobalshadowmaterial(level, 0);
        kq_base_setglobalshadowprecision(level, 0.2f * k);
        kq_base_setglobalshadowdistance(level, 1000 * k);
    }

    void ground() { groundquad(&level->world->matrix, 0, kq_baselight_gourmap, 3.2f * k, k); }

    // The ground, then the actor's shadow unless cast is false; planes
    // holds the sectors of the plane entries.
    kq_ttestframe draw(std::initializer_list<int> planes, bool cast = true)
    {
        std::vector<kq_tbaseshadow> entries;
        for (const int sector : planes) {
            kq_tbaseshadow e{};
            e.sectorindex = sector;
            e.objectindex = -1;
            e.posy = 3.2f * k;
            e.alpha = 200;
            e.red = 120;
            e.render = kq_baselight_flattrans;
            e.precision = 0.2f * k;
            entries.push_back(e);
        }
        return frame([&] {
            kq_tscn3d *box = kq_scn3d_new();
            kq_scn3d_createbox(box, "box", 0, -1.3f * k, 0, 0.8f * k, 0.8f * k, 0.8f * k, 0, kq_baselight_gourmap,
                               255, 255, 255, 255);
            kq_tskin *skin = kq_skin_new();
            skin->scn3d[0] = box;
            kq_tmodel *model = kq_model_new();
            model->skin = skin;
            model->flags = kq_model_flagmirrorcolcylinder;
            kq_tactor *actor = kq_actor_new();
            actor->model = model;
            actor->currentsector = 0;
            actor->colcylinderheight = 0.8f * k;
            actor->pos[0] = 1.5f * k;
            actor->pos[1] = 2.8f * k; // raised by half the height onto the ground
            actor->pos[2] = 6 * k;
            actor->colnorm[1] = -1;
            actor->blendanimfactor = 1;
            for (kq_tbaseshadow &e : entries)
                e.scn3d = box;
            level->nbshadow = static_cast<int>(entries.size());
            level->shadow = entries.empty() ? nullptr : entries.data();
            light(-8 * k, -7 * k, 6 * k, 0, 0, 0)->flags = 0x8;
            light(8 * k, -7 * k, 6 * k, 0, 0, 0)->flags = 0x8 | 0x1;
            light(0, -7 * k, 6 * k, 0, 0, 0)->flags = 0x2;
            ground();
            if (cast)
                kq_baselocal::displayactorshadow(level, actor);
            level->nbshadow = 0;
            level->shadow = nullptr;
            skin->scn3d[0] = nullptr; // a skin without a world leaves its scenes
            kq_scn3d_free(box);
            kq_actor_free(actor);
            kq_model_free(model, nullptr);
            clearlights();
        });
    }
};

TEST_F(kq_baselightactor, ShadowOnTheGroundAndOnAPlaneEntry)
{
    EXPECT_TRUE(kq_testwinbox_checkgolden(draw({}), "render", "baseshadowground"));
    EXPECT_TRUE(kq_testwinbox_checkgolden(draw({0}), "render", "baseshadowplane"));
}

// Plane entries only of another sector: no shadow. In a sequence the
// level's mask leaves out, the scene shadows did not run and the global
// settings cast it.
TEST_F(kq_baselightactor, PlaneEntriesOfOtherSectorsOrSequences)
{
    const kq_ttestframe ground = draw({});
    EXPECT_TRUE(draw({1}).pixels == draw({}, false).pixels);
    EXPECT_FALSE(draw({1}).pixels == ground.pixels);
    level->rendersequence = 0x1;
    ptr_tglobalbase.displaysequence = 1;
    EXPECT_TRUE(draw({0}).pixels == ground.pixels);
    ptr_tglobalbase.displaysequence = 0;
    EXPECT_FALSE(draw({0}).pixels == ground.pixels);
}

// A scene object's shadow from its entry, once for the one enabled shadow
// light, onto the entry's plane turned by its angles; none beyond the
// entry's distance, for a plane entry, or without a shadow light.
TEST_F(kq_baselightactor, SceneObjectShadow)
{
    struct {
        float distance;
        int objectindex;
        uint32_t lightflags;
        bool cast;
    } const cases[] = {{100 * k, 0, 0x8, true}, {2 * k, 0, 0x8, false}, {100 * k, -1, 0x8, false},
                       {100 * k, 0, 0x8 | 0x1, false}, {100 * k, 0, 0x2, false}};
    const kq_ttestframe bare = frame([&] { ground(); });
    for (const auto &c : cases) {
        kq_ttestframe got[2];
        for (const bool bylevel : {true, false}) {
            got[bylevel ? 0 : 1] = frame([&] {
                kq_tscn3d *box = kq_scn3d_new();
                kq_scn3d_createbox(box, "box", 1.5f * k, 1.5f * k, 6 * k, 0.8f * k, 0.8f * k, 0.8f * k, 0,
                                   kq_baselight_gourmap, 255, 255, 255, 255);
                kq_tbaseshadow entry{};
                entry.scn3d = box;
                entry.objectindex = c.objectindex;
                entry.posy = 3.2f * k;
                entry.angz = 200;
                entry.alpha = 200;
                entry.blue = 120;
                entry.render = kq_baselight_flattrans;
                entry.precision = 0.2f * k;
                entry.distance = c.distance;
                kq_tlight *l = light(-8 * k, -7 * k, 6 * k, 0, 0, 0);
                l->flags = c.lightflags;
                ground();
                if (bylevel) {
                    level->nbshadow = 1;
                    level->shadow = &entry;
                    kq_baselocal::displaysceneshadows(level);
                    level->nbshadow = 0;
                    level->shadow = nullptr;
                } else if (c.cast) {
                    kq_shadow3d_setcolor(200, 0, 0, 120);
                    kq_shadow3d_setrender(kq_baselight_flattrans);
                    kq_shadow3d_setmaterial(0);
                    kq_shadow3d_setprecision(0.2f * k);
                    float nx = 0, ny = 0, nz = 0;
                    kq_math_rotatepoint3d(0, -1, 0, 0, 0, 200, &nx, &ny, &nz);
                    kq_shadow3d_projectsrc(0, 0, 0, &level->world->matrix, 0, box, 0, 3.2f * k, 0, nx, ny, nz,
                                           l->posx, l->posy, l->posz, l->radius);
                }
                clearlights();
                kq_scn3d_free(box);
            });
        }
        EXPECT_TRUE(got[0].pixels == got[1].pixels) << c.distance << " " << c.objectindex;
        EXPECT_EQ(got[0].pixels == bare.pixels, !c.cast) << c.distance << " " << c.objectindex;
    }
}

} // namespace
