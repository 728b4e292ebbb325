/*
 * Checks where sphere and sweep queries leave a moving sphere, and what contact they record, when
 * it meets event boxes, actors, a world or a plugin callback. The fixture builds small shapes
 * whose answers can be worked out by hand. spheretest and sweeptest run a query on the level and
 * pack its result, position and normal into an outcome, which expectv and expectrecord compare
 * with a row. The collision record is one shared object that outlives a query, so a test that
 * expects no contact has to empty it first. The last test asks a world directly, with no level in
 * between.
 */
#include <gtest/gtest.h>

#include <string>

#include "kq_actor.h"
#include "kq_base.h"
#include "kq_col3dinfo.h"
#include "kq_eng3d.h"
#include "kq_eventbox.h"
#include "kq_model.h"
#include "kq_obj3d.h"
#include "kq_plugin.h"
#include "kq_scn3d.h"
#include "kq_skin.h"
#include "kq_testlevel.h"
#include "kq_testworld3d.h"
#include "kq_world3d.h"

namespace {

struct v3 {
    float x, y, z;
};

// Not zero, so a sector taken from the actor can be told from an emptied record and from a world
// hit, which gives sector 0 here.
constexpr int kq_test_sector = 5;
// Model flags. With centred, the axis runs half the height above and half below the actor's
// position, so height 4 at the origin spans y -2 to 2; without it the axis hangs down from the
// position.
constexpr uint32_t centred = 0x1;
constexpr uint32_t cylinder = 0x2;
constexpr uint32_t mesh = 0x4;

// A world of one sector: a box volume of half size 10 at the origin.
kq_tworld3d *boxworld()
{
    kq_tworld3d *w = kq_world3d_new("w");
    kq_tscn3d *s = kq_scn3d_new();
    kq_scn3d_insertobj3d(s, "sector_v", 0, 0, 0);
    kq_testworld3d_addbox(s, 0, 10.0f, 0);
    kq_obj3d_makepointer(&s->obj3d[0], s);
    // An object is met when its id shares a bit with the query's mask, and the tests that expect a
    // wall hit ask with mask 1.
    s->obj3d[0].collisionid = 1;
    kq_world3d_insertsector(w, s);
    return w;
}

// For a sweep, o goes in as the end point and comes back as the place reached; for a sphere it is
// output alone.
struct outcome {
    int result;
    v3 o, n;
};

// What the sphere callback was handed, and what it answers.
struct callbackslots {
    void *level;
    int mask;
    // Slots 2 to 8 in order: the centre, the radius, then the centre once more as the starting
    // value of the answer.
    float in[7];
} seen;

int spherecallback()
{
    seen.level = kq_plugin_callbackgetvoidparameter(0);
    seen.mask = kq_plugin_callbackgetintparameter(1);
    // Slots 6 to 8 carry the incoming centre and also the answer, so they are read before the loop
    // below overwrites them.
    for (int k = 0; k < 7; k++)
        seen.in[k] = kq_plugin_callbackgetfloatparameter(2 + k);
    // The first three values go to slots 6 to 8 as the new position, the last three to slots 9 to
    // 11 as the normal.
    const float answer[6] = {1, 2, 3, 0, 1, 0};
    for (int k = 0; k < 6; k++)
        kq_plugin_callbacksetfloatparameter(6 + k, answer[k]);
    return 4;
}

class kq_basecollisiontest : public kq_testlevel {
protected:
    void SetUp() override
    {
        kq_testlevel::SetUp();
        ptr_teng3dview.flags = kq_eng3d_flagoutput;
        *kq_col3dinfo_get() = {};
    }
    void TearDown() override
    {
        kq_plugin_callbackfree();
        kq_testlevel::TearDown();
    }
    // Rows that reuse the level expect their new actor at index 0, so the old actors have to go
    // together with their models.
    void clear()
    {
        while (level->nbmodel > 0)
            kq_base_deletemodel(level, 0);
    }
    // Gives each actor a model of its own. The name comes from the model count, which cannot
    // repeat a live name because clear removes all the models at once.
    kq_tactor *actor(uint32_t modelflags, int id, v3 p, float h, float radius)
    {
        const std::string name = "m" + std::to_string(level->nbmodel);
        const int m = kq_base_insertmodel(level, name.c_str());
        level->model[m]->flags = modelflags;
        const int i = kq_base_insertactor(level, "a", m, p.x, p.y, p.z, 0, 0, 0);
        kq_tactor *a = level->actor[i];
        a->pos[0] = p.x, a->pos[1] = p.y, a->pos[2] = p.z;
        a->colcylinderid = id;
        a->colcylinderheight = h;
        a->colcylinderradius = radius;
        a->currentsector = kq_test_sector;
        a->blendanimfactor = 1.0f;
        return a;
    }
    // A meshed actor at the origin: a skin box of half size 2 whose one
    // object collides with id.
    kq_tobj3d *meshactor(uint32_t objectid)
    {
        // The mesh flag is set without the cylinder flag, so a hit on this actor comes from the
        // box and not from the cylinder of radius 3.
        kq_tactor *a = actor(mesh, 1, {0, 0, 0}, 2, 3);
        kq_tscn3d *s = kq_scn3d_new();
        kq_scn3d_insertobj3d(s, "body", 0, 0, 0);
        kq_testworld3d_addbox(s, 0, 2.0f, 0);
        a->model->skin = kq_skin_new();
        kq_skin_setscn3d(level->world, a->model->skin, s);
        // The object is fetched back from the skin instead of being taken from s, so the id lands
        // on the one the skin holds.
        kq_tobj3d *o = &kq_skin_getscn3d(a->model->skin, 0)->obj3d[0];
        o->collisionid = objectid;
        return o;
    }
    // Boxes are numbered in the order they are inserted, and that index is what the record's
    // eventbox field holds after a hit.
    kq_teventbox *sphere(int id, v3 c, float radius)
    {
        kq_teventbox *b = kq_eventbox_new();
        kq_eventbox_settype(b, kq_eventboxtype_sphere);
        kq_eventbox_setcollisionid(b, id);
        kq_eventbox_setfirstpos(b, c.x, c.y, c.z);
        kq_eventbox_setradius(b, radius);
        kq_eventbox_enable(b);
        kq_base_inserteventbox(level, b);
        return b;
    }
    outcome spheretest(int mask, v3 c, float r, int flags)
    {
        // Position and normal start at zero, so a miss that gives back the centre shows that the
        // query wrote it.
        outcome a{};
        a.result = kq_base_testcol3dsphere(level, mask, c.x, c.y, c.z, r, &a.o.x, &a.o.y, &a.o.z, &a.n.x, &a.n.y,
                                           &a.n.z, flags);
        return a;
    }
    outcome sweeptest(int mask, v3 s, v3 e, float r, int flags)
    {
        // The query reads the end of the sweep from o and may replace it. The 9s in the normal
        // show whether it was written: a miss has to turn them into zeros.
        outcome a{0, e, {9, 9, 9}};
        a.result = kq_base_testcol3dcylinder(level, mask, s.x, s.y, s.z, r, &a.o.x, &a.o.y, &a.o.z, &a.n.x, &a.n.y,
                                             &a.n.z, flags);
        return a;
    }
};

// The default tolerance of 0 asks for exact values, which the cylinder rows can meet; the box and
// mesh tests pass 1e-5 to allow for rounding.
void expectv(v3 got, v3 want, const std::string &what, float tolerance = 0.0f)
{
    EXPECT_NEAR(got.x, want.x, tolerance) << what;
    EXPECT_NEAR(got.y, want.y, tolerance) << what;
    EXPECT_NEAR(got.z, want.z, tolerance) << what;
}

void expectrecord(int type, int actor, int sector, const std::string &what)
{
    const kq_teng3dcol3dinfo *info = kq_col3dinfo_get();
    EXPECT_EQ(info->type, type) << what;
    EXPECT_EQ(info->actor, actor) << what;
    EXPECT_EQ(info->sector, sector) << what;
}

// An actor at the origin with h 4 and R 2, queried with radius 1.
TEST_F(kq_basecollisiontest, SphereAgainstActorCylinders)
{
    struct row {
        const char *what;
        uint32_t model;
        int mask, flags;
        v3 c, o, n;
        int result;
    } rows[] = {
        {"on the axis", cylinder | centred, 1, 2, {0, -2, 0}, {3, -2, 0}, {1, 0, 0}, 1},
        {"above the centred axis", cylinder | centred, 1, 2, {0, 2, 0}, {3, 2, 0}, {1, 0, 0}, 1},
        {"above a hanging axis", cylinder, 1, 2, {0, 2, 0}, {0, 3, 0}, {0, 1, 0}, 1},
        {"on a hanging axis", cylinder, 1, 2, {0, -3, 0}, {3, -3, 0}, {1, 0, 0}, 1},
        {"beside", cylinder, 3, 3, {0, -1, 1}, {0, -1, 3}, {0, 0, 1}, 1},
        {"exactly r + R away", cylinder, 1, 2, {3, -1, 0}, {3, -1, 0}, {0, 0, 0}, 0},
        {"no common mask bit", cylinder, 2, 2, {0, -1, 0}, {0, -1, 0}, {0, 0, 0}, 0},
        {"flags 0", cylinder, 1, 0, {0, -1, 0}, {0, -1, 0}, {0, 0, 0}, 0},
        {"cylinders not asked", cylinder, 1, 4, {0, -1, 0}, {0, -1, 0}, {0, 0, 0}, 0},
    };
    for (const row &w : rows) {
        clear();
        actor(w.model, 1, {0, 0, 0}, 4, 2);
        *kq_col3dinfo_get() = {};
        const outcome a = spheretest(w.mask, w.c, 1, w.flags);
        EXPECT_EQ(a.result, w.result) << w.what;
        expectv(a.o, w.o, w.what);
        expectv(a.n, w.n, w.what);
        if (w.result != 0) {
            expectrecord(kq_col3d_typeactor, 0, kq_test_sector, w.what);
            const kq_teng3dcol3dinfo *info = kq_col3dinfo_get();
            expectv({info->posx, info->posy, info->posz}, w.o, w.what);
            expectv({info->normx, info->normy, info->normz}, w.n, w.what);
        } else {
            // The record was emptied before the query, so zeros here show that a miss writes
            // nothing into it.
            expectrecord(0, 0, 0, w.what);
        }
    }
}

// The expected places follow from the point of the path nearest the axis. Passing at z 2, that
// point is (0, 0, 2), closer than 3, and moves out to z 3. A path through the axis is put at x -3,
// on the side it came from. At z 5 the sphere stays clear and keeps its end point.
TEST_F(kq_basecollisiontest, SweepAgainstActorCylinders)
{
    struct row {
        const char *what;
        int flags;
        v3 s, e, want, n;
        int result;
    } rows[] = {
        {"passing beside", 2, {-10, 0, 2}, {10, 0, 2}, {0, 0, 3}, {0, 0, 1}, 1},
        {"crossing the axis", 2, {-10, 0, -5}, {10, 0, 5}, {-3, 0, 0}, {-1, 0, 0}, 1},
        {"passing far", 2, {-10, 0, 5}, {10, 0, 5}, {10, 0, 5}, {0, 0, 0}, 0},
        {"flags 0", 0, {-10, 0, 2}, {10, 0, 2}, {10, 0, 2}, {0, 0, 0}, 0},
    };
    actor(cylinder | centred, 1, {0, 0, 0}, 4, 2);
    for (const row &w : rows) {
        const outcome a = sweeptest(1, w.s, w.e, 1, w.flags);
        EXPECT_EQ(a.result, w.result) << w.what;
        expectv(a.o, w.want, w.what);
        expectv(a.n, w.n, w.what);
    }
    // The last two rows miss and nothing empties the record between rows, so it still holds the
    // hit of the second row.
    expectrecord(kq_col3d_typeactor, 0, kq_test_sector, "last hit");
}

// A box of half size 2 around the actor: the sphere query meets it under
// flags 0x2, the sweep only under 0x4.
TEST_F(kq_basecollisiontest, MeshesUnderTheirFlags)
{
    meshactor(1);
    struct row {
        const char *what;
        bool sweep;
        int flags;
        v3 want, n;
        int result;
    } rows[] = {
        {"sphere, flags 0x2", false, 2, {0, 0, 3}, {0, 0, 1}, 1},
        {"sphere, flags 0x4", false, 4, {0, 0, 2.5f}, {0, 0, 0}, 0},
        {"sweep, flags 0x4", true, 4, {0, 0, 3}, {0, 0, 1}, 1},
        {"sweep, flags 0x2", true, 2, {0, 0, 0}, {0, 0, 0}, 0},
    };
    for (const row &w : rows) {
        *kq_col3dinfo_get() = {};
        const outcome a = w.sweep ? sweeptest(1, {0, 0, 10}, {0, 0, 0}, 1, w.flags)
                                  : spheretest(1, {0, 0, 2.5f}, 1, w.flags);
        EXPECT_EQ(a.result, w.result) << w.what;
        expectv(a.o, w.want, w.what, 1e-5f);
        expectv(a.n, w.n, w.what, 1e-5f);
        if (w.result != 0)
            expectrecord(kq_col3d_typeactormodel, 0, kq_test_sector, w.what);
    }
}

// A level 2 box of half size 3 over the level 0 one of half size 2: only the
// finer level reaches the sphere at 3.5.
TEST_F(kq_basecollisiontest, MeshTestTakesTheFinestLevel)
{
    meshactor(1);
    // The level 0 face at z 2 is 1.5 away from the centre, more than the radius of 1.
    const outcome coarse = spheretest(1, {0, 0, 3.5f}, 1, 2);
    EXPECT_EQ(coarse.result, 0);
    kq_tscn3d *s = kq_scn3d_new();
    kq_scn3d_insertobj3d(s, "lvod2_body", 0, 0, 0);
    kq_testworld3d_addbox(s, 0, 3.0f, 0);
    // This scene is stored straight into slot 2 and not through kq_skin_setscn3d, so its object
    // gets the explicit pointer call that boxworld makes too.
    kq_obj3d_makepointer(&s->obj3d[0], s);
    s->obj3d[0].collisionid = 1;
    level->actor[0]->model->skin->scn3d[2] = s;
    // The level 2 face at z 3 is 0.5 away, so the sphere goes out to 4.
    const outcome fine = spheretest(1, {0, 0, 3.5f}, 1, 2);
    EXPECT_EQ(fine.result, 1);
    expectv(fine.o, {0, 0, 4}, "level 2", 1e-5f);
}

// The collision id alone decides a hit: id 1 shares a bit with mask 1 and id 2 does not, shown or
// hidden. The query must also leave the hidden state as it found it.
TEST_F(kq_basecollisiontest, SkinObjectsKeepTheirVisibility)
{
    struct row {
        const char *what;
        uint32_t objectid;
        bool hidden;
        int result;
    } rows[] = {
        {"hidden, colliding", 1, true, 1},
        {"shown, not colliding", 2, false, 0},
        {"hidden, not colliding", 2, true, 0},
    };
    for (const row &w : rows) {
        clear();
        kq_tobj3d *o = meshactor(w.objectid);
        if (w.hidden)
            kq_obj3d_hide(o);
        EXPECT_EQ(spheretest(1, {0, 0, 2.5f}, 1, 2).result, w.result) << w.what;
        EXPECT_EQ(kq_obj3d_ishidden(o) != 0, w.hidden) << w.what;
    }
}

TEST_F(kq_basecollisiontest, TriggerBoxesAlwaysAndFirst)
{
    // Takes index 0 and does not match mask 1, so the index 1 expected below cannot be a field
    // left at zero.
    sphere(2, {0, 0, 40}, 1);
    sphere(1, {0, 0, 0}, 10);
    actor(cylinder, 1, {12, 0, 0}, 4, 2);
    // The wall at x 10 would also push a sphere of radius 5 out to 15, so it is the recorded type
    // that shows the box did it.
    kq_base_insertworld3d(level, boxworld());
    // Flags 0: the box alone pushes the centre out to 15.
    outcome a = spheretest(1, {12, 0, 0}, 5, 0);
    EXPECT_EQ(a.result, 1);
    expectv(a.o, {15, 0, 0}, "box", 1e-5f);
    expectv(a.n, {1, 0, 0}, "box", 1e-5f);
    EXPECT_EQ(kq_col3dinfo_get()->type, kq_col3d_typeeventbox);
    EXPECT_EQ(kq_col3dinfo_get()->eventbox, 1);
    // The actor then meets the corrected centre: 15 - 12 < 5 + 2.
    a = spheretest(1, {12, 0, 0}, 5, 2);
    expectv(a.o, {19, 0, 0}, "box then actor", 1e-5f);
    expectrecord(kq_col3d_typeactor, 0, kq_test_sector, "box then actor");
    // The actor's hit replaces the type but leaves the event box index in the record.
    EXPECT_EQ(kq_col3dinfo_get()->eventbox, 1);
}

TEST_F(kq_basecollisiontest, TheWorldMeetsTheCorrectedCentre)
{
    kq_base_insertworld3d(level, boxworld());
    // The start at 11 is just 1 from the wall, no overlap for radius 1. It is 9 from the box
    // centre, less than 8.5 + 1, so the box drives it in to 20 - 9.5 = 10.5.
    sphere(1, {0, 0, 20}, 8.5f);
    // The box puts the centre at 10.5 against the wall at 10: out to 11.
    const outcome a = spheretest(1, {0, 0, 11}, 1, 1);
    EXPECT_EQ(a.result & 1, 1);
    expectv(a.o, {0, 0, 11}, "world", 1e-5f);
    // The final position equals the starting one, so the normal tells who spoke last: the box
    // alone would give (0, 0, -1).
    expectv(a.n, {0, 0, 1}, "world", 1e-5f);
    EXPECT_EQ(kq_col3dinfo_get()->type, kq_col3d_typeworld);
    EXPECT_EQ(kq_col3dinfo_get()->sector, 0);
}

TEST_F(kq_basecollisiontest, CallbackNormalFromSlotsNineToEleven)
{
    level->callback[kq_base_callbacktestcol3dsphere] =
        kq_plugin_callbackinsert("kq_base_testcol3dspherecb", reinterpret_cast<kq_tpluginfunction>(spherecallback), 0);
    outcome a = spheretest(6, {4, 5, 6}, 7, 1);
    EXPECT_EQ(a.result, 4);
    expectv(a.o, {1, 2, 3}, "callback");
    expectv(a.n, {0, 1, 0}, "callback");
    EXPECT_EQ(seen.level, level);
    EXPECT_EQ(seen.mask, 6);
    // spheretest passes zeroed outputs, yet slots 6 to 8 hold 4, 5, 6: the query fills in the
    // position before it asks the callback.
    const float in[7] = {4, 5, 6, 7, 4, 5, 6};
    for (int k = 0; k < 7; k++)
        EXPECT_EQ(seen.in[k], in[k]) << "slot " << k + 2;
    // Not asked without flags 0x1.
    a = spheretest(6, {4, 5, 6}, 7, 2);
    EXPECT_EQ(a.result, 0);
    expectv(a.o, {4, 5, 6}, "no callback");
}

// The 9s and the -1 reveal outputs that were not written. With a null level the sphere query still
// writes its centre and a zero normal, while the sweep zeroes the normal and leaves the end point
// alone.
TEST_F(kq_basecollisiontest, NullLevelAndNoHit)
{
    outcome a{-1, {9, 9, 9}, {9, 9, 9}};
    a.result = kq_base_testcol3dsphere(nullptr, 1, 1, 2, 3, 1, &a.o.x, &a.o.y, &a.o.z, &a.n.x, &a.n.y, &a.n.z, 7);
    EXPECT_EQ(a.result, 0);
    expectv(a.o, {1, 2, 3}, "null sphere");
    expectv(a.n, {0, 0, 0}, "null sphere");
    a = {-1, {9, 9, 9}, {9, 9, 9}};
    a.result = kq_base_testcol3dcylinder(nullptr, 1, 1, 2, 3, 1, &a.o.x, &a.o.y, &a.o.z, &a.n.x, &a.n.y, &a.n.z, 7);
    EXPECT_EQ(a.result, 0);
    expectv(a.o, {9, 9, 9}, "null sweep");
    expectv(a.n, {0, 0, 0}, "null sweep");
    sphere(1, {100, 0, 0}, 1);
    a = sweeptest(1, {0, 0, 0}, {1, 2, 3}, 1, 7);
    EXPECT_EQ(a.result, 0);
    expectv(a.o, {1, 2, 3}, "miss");
    expectv(a.n, {0, 0, 0}, "miss");
}

// ---- the world's tests ----

TEST_F(kq_basecollisiontest, WorldSphereAndSweep)
{
    kq_tworld3d *w = boxworld();
    struct row {
        const char *what;
        kq_tworld3d *world;
        bool sweep;
        v3 c, e, want, n;
        int hit;
    } rows[] = {
        {"sphere outside the wall", w, false, {0, 0, 10.5f}, {}, {0, 0, 11}, {0, 0, 1}, 1},
        {"sphere clear", w, false, {0, 0, 30}, {}, {0, 0, 30}, {0, 0, 0}, 0},
        {"null world sphere", nullptr, false, {1, 2, 3}, {}, {1, 2, 3}, {0, 0, 0}, 0},
        {"sweep into the wall", w, true, {0, 0, 20}, {0, 0, 0}, {0, 0, 11}, {0, 0, 1}, 1},
        {"null world sweep", nullptr, true, {0, 0, 20}, {0, 0, 0}, {0, 0, 0}, {9, 9, 9}, 0},
    };
    for (const row &r : rows) {
        *kq_col3dinfo_get() = {};
        // The sphere rows have a zero e, so a returned centre was written by the query.
        outcome a{0, r.e, {9, 9, 9}};
        if (r.sweep)
            a.result = kq_world3d_testcol3dcylinder(r.world, 1, r.c.x, r.c.y, r.c.z, 1, &a.o.x, &a.o.y, &a.o.z,
                                                    &a.n.x, &a.n.y, &a.n.z);
        else
            a.result = kq_world3d_testcol3dsphere(r.world, 1, r.c.x, r.c.y, r.c.z, 1, &a.o.x, &a.o.y, &a.o.z,
                                                  &a.n.x, &a.n.y, &a.n.z);
        EXPECT_EQ(a.result != 0, r.hit != 0) << r.what;
        expectv(a.o, r.want, r.what, 1e-5f);
        expectv(a.n, r.n, r.what, 1e-5f);
        EXPECT_EQ(kq_col3dinfo_get()->type, r.hit != 0 ? kq_col3d_typeworld : 0) << r.what;
    }
    // No level was given this world, so the test frees it itself.
    kq_world3d_free(w);
    // No sectors: never a hit.
    kq_tworld3d *empty = kq_world3d_new("e");
    outcome a{};
    EXPECT_EQ(kq_world3d_testcol3dsphere(empty, 0, 0, 0, 0, 1, &a.o.x, &a.o.y, &a.o.z, &a.n.x, &a.n.y, &a.n.z), 0);
    kq_world3d_free(empty);
}

} // namespace
