/*
 * Checks how a scene is drawn through portal display: which objects get tested, flagged and sent
 * to the pipeline, and in what order. The fixture lends the scene a set of world functions that
 * take their answers from maps filled by the test and log each question as text. Results are then
 * read from that log, the objects' flag bits and the recorded face calls. The lent functions reach
 * the maps through one global pointer, so it must be set before a display call and cleared only
 * after the lend is withdrawn.
 */
#include <gtest/gtest.h>

#include "kq_testfixtures.h"

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "kq_eng3d.h"
#include "kq_obj3d.h"
#include "kq_octree.h"
#include "kq_scn3d.h"
#include "kq_scratchbuffer.h"
#include "kq_stream.h"
#include "kq_thread.h"
#include "kq_testfacelend.h"
#include "kq_testview.h"
#include "kq_testpipeline.h"

namespace {

constexpr uint32_t inview = kq_obj3d_flaginview;
constexpr uint32_t drawn = kq_obj3d_flagisdisplay;

// A world standing in for the level's: each test answers by the tested
// centre's x (rounded), 2 for anything not listed; every call recorded.
struct fakeworld {
    std::map<int, int> sector, occluder, combined;
    std::vector<std::string> calls;
    kq_toctree *octree = nullptr;
};
fakeworld *current = nullptr;

int answer(const char *name, const std::map<int, int> &m, float x)
{
    // The cast cuts towards zero, so half is taken away below zero: -200 gives -200.5 and then
    // -200, where adding half would give -199.
    const int key = static_cast<int>(x < 0 ? x - 0.5f : x + 0.5f);
    current->calls.push_back(std::string(name) + " " + std::to_string(key));
    const auto it = m.find(key);
    return it == m.end() ? 2 : it->second;
}
int sectortest(kq_tworld3d *, int, float x, float, float, float, float, float, float)
{
    return answer("sector", current->sector, x);
}
int occludertest(kq_tworld3d *, int, float x, float, float, float, float, float, float)
{
    return answer("occluder", current->occluder, x);
}
int combinedtest(kq_tworld3d *, int, float x, float, float, float, float, float, float)
{
    return answer("combined", current->combined, x);
}
// Only sector 3 has an octree; a test that passes sector 0 gets null here and has its objects
// tested one by one.
kq_toctree *sectoroctree(kq_tworld3d *, int sector)
{
    return sector == 3 ? current->octree : nullptr;
}
// The three tests share one signature, so swapping two of them here would still compile and only
// show up as wrong names in the call log.
const kq_tscn3dworldlend fake = {sectoroctree, combinedtest, sectortest, occludertest};

// Serves the octree in three ways by mode: it searches for an object that fits a box, reports an
// object's place, or reports its size. A search starts at *index itself, or at 0 when that is
// negative, and writes back the index it found, so asking for the next object means passing a
// number one higher.
void *objectsinbox(float posx, float posy, float posz, float *sizex, float *sizey, float *sizez, float *radius,
                   int32_t *index, void *user, int mode)
{
    auto *s = static_cast<kq_tscn3d *>(user);
    if (index == nullptr || sizex == nullptr || sizey == nullptr || sizez == nullptr || radius == nullptr)
        return nullptr;
    if (mode == kq_octree_callbackparamnode) {
        for (int i = *index < 0 ? 0 : *index; i < s->nbobj3d; i++) {
            const kq_tobj3d &o = s->obj3d[i];
            // The half size needed from the box centre: an object at x 8 in a box centred on 5
            // needs 3 + 1 = 4.
            const float ex = std::abs(o.posx - posx) + 1, ey = std::abs(o.posy - posy) + 1,
                        ez = std::abs(o.posz - posz) + 1;
            // Written as a negated test so that a NaN extent counts as not fitting.
            if (!(ex <= *sizex && ey <= *sizey && ez <= *sizez))
                continue;
            *index = i;
            *sizex = ex;
            *sizey = ey;
            *sizez = ez;
            *radius = ex + ey + ez;
            return &s->obj3d[i];
        }
        return nullptr;
    }
    kq_tobj3d *o = &s->obj3d[*index];
    if (mode == kq_octree_callbackparamposition) {
        *sizex = o->posx;
        *sizey = o->posy;
        *sizez = o->posz;
    } else {
        *sizex = *sizey = *sizez = 1;
        *radius = 1.8f;
    }
    return o;
}

// The view of kq_testview (camera at the origin looking down +z); objects
// of two triangles each, one every 2 units along x at depth 40.
class kq_scn3dportaltest : public kq_thread_pool {
protected:
    void SetUp() override
    {
        kq_thread_pool::SetUp();
        kq_scratchbuffer_install();
        kq_stream_install();
        ptr_teng3dview.flags = kq_eng3d_flagoutput;
        current = &world;
        kq_scn3d_setworldlend(&fake);
        scene = kq_scn3d_new();
        scene->matrix1 = {{1, 0, 0, 0, 1, 0, 0, 0, 1}};
    }
    void TearDown() override
    {
        // The world functions are withdrawn while current still points at the maps. The octree
        // goes before the scene because it was built with the scene as its user pointer.
        kq_scn3d_setworldlend(nullptr);
        if (world.octree != nullptr)
            kq_octree_free(world.octree);
        kq_scn3d_free(scene);
        current = nullptr;
        kq_stream_uninstall();
        kq_scratchbuffer_uninstall();
        kq_thread_pool::TearDown();
    }
    // Object i stands at x = 2i, which is also the key its answers are looked up by: object 3
    // answers to key 6.
    void addobjects(int n)
    {
        for (int i = 0; i < n; i++) {
            kq_scn3d_insertobj3d(scene, "o", float(2 * i), 0, 40);
            for (int f = 0; f < 2; f++) {
                kq_tstream *st = kq_scn3d_startinsertobj3dsimpleface(scene, 3);
                kq_scn3d_insertobj3dsimplepoint(scene, st, -0.5f, -0.5f, 0, 255, 255, 255, 255, 0, 0);
                kq_scn3d_insertobj3dsimplepoint(scene, st, 0.5f, -0.5f + 0.1f * float(f), 0, 255, 255, 255, 255, 0,
                                                0);
                kq_scn3d_insertobj3dsimplepoint(scene, st, 0, 0.5f, 0, 255, 255, 255, 255, 0, 0);
                kq_scn3d_insertobj3dsimpleface(scene, st, i, 0, 0, 0, 255, 128, 128, 128, 2, 1);
            }
        }
        for (int i = 0; i < scene->nbobj3d; i++) {
            kq_obj3d_makesphere(&scene->obj3d[i]);
            kq_obj3d_makepointer(&scene->obj3d[i], scene);
        }
    }
    // The objects whose faces went to the pipeline, in order of submission.
    std::vector<int> submitted() const
    {
        std::vector<int> r;
        for (const kq_testfacecall &c : kq_testfacelend::calls()) {
            const int i = static_cast<int>(c.obj3d - scene->obj3d);
            // A run of one object counts once: faces of 2, 2, 0, 0 give {2, 0}. An object sent in
            // two separate runs would appear twice, so an interleaved order stays visible.
            if (r.empty() || r.back() != i)
                r.push_back(i);
        }
        return r;
    }
    kq_testview view;
    kq_testfacelend lend;
    fakeworld world;
    kq_tscn3d *scene = nullptr;
};

} // namespace

TEST_F(kq_scn3dportaltest, WithoutAnOctreeEveryObjectLastToFirstMeetsTheSectorAndOccluderTests)
{
    addobjects(4);
    world.sector = {{2, 0}};   // object 1
    world.occluder = {{4, 0}}; // object 2
    scene->obj3d[3].flags |= kq_obj3d_flagstaticgeom;
    kq_scn3d_portaldisplay(scene, 0, 0, 0, 0, nullptr, 0);
    // Object 1 gets 0 from the sector test, so the occluder is not asked about it; object 2 passes
    // the sector test and is stopped by the occluder.
    const std::vector<std::string> calls = {"sector 6", "occluder 6", "sector 4", "occluder 4", "sector 2",
                                            "sector 0", "occluder 0"};
    EXPECT_EQ(world.calls, calls);
    EXPECT_EQ(scene->obj3d[0].flags & (inview | drawn), inview | drawn);
    EXPECT_EQ(scene->obj3d[1].flags & (inview | drawn), 0u);
    EXPECT_EQ(scene->obj3d[2].flags & (inview | drawn), 0u);
    EXPECT_EQ(scene->obj3d[3].flags & (inview | drawn), inview | drawn) << "static geometry only";
    EXPECT_EQ(submitted(), std::vector<int>{0});
    EXPECT_EQ(scene->displaycount, scene->count);
}

TEST_F(kq_scn3dportaltest, BitsSixteenAndSeventeenAreClearedAndNothingHappensWithoutOutput)
{
    addobjects(2);
    for (int i = 0; i < 2; i++)
        scene->obj3d[i].flags |= inview | drawn;
    // Both objects fail, so the bits set above can only vanish if display clears them itself.
    world.sector = {{0, 0}, {2, 0}};
    kq_scn3d_portaldisplay(scene, 0, 0, 0, 0, nullptr, 0);
    EXPECT_EQ(scene->obj3d[0].flags & (inview | drawn), 0u);
    EXPECT_EQ(scene->obj3d[1].flags & (inview | drawn), 0u);
    scene->obj3d[0].flags |= inview;
    world.calls.clear();
    // Without the output flag the call must return before the clearing step too, so the bit put
    // back by hand survives.
    ptr_teng3dview.flags = 0;
    kq_scn3d_portaldisplay(scene, 0, 0, 0, 0, nullptr, 0);
    EXPECT_TRUE(world.calls.empty());
    EXPECT_NE(scene->obj3d[0].flags & inview, 0u);
}

TEST_F(kq_scn3dportaltest, TheSectorOctreeSkipsNodesAtZeroTakesThemWholeAtTwoAndDescendsOtherwise)
{
    addobjects(6);
    world.octree = kq_octree_new(5, 0, 40, 8, 2, 2, 1.0f, objectsinbox, scene);
    ASSERT_NE(world.octree, nullptr);
    // With a single node there would be nothing to descend into, and the node counts below could
    // not differ.
    ASSERT_GT(world.octree->nbnode, 1);
    // Nodes answer by their centre's x: those left of x = 5 give the answer.
    struct outcome {
        std::vector<int> seen;
        int nodes; // node tests asked
    };
    // Gives nodes left of 5 one answer and the rest another, displays through sector 3, and
    // reports the objects flagged in view and how many nodes were asked about. A centre at 5
    // itself counts as right.
    auto run = [&](int left, int right) {
        world.calls.clear();
        world.combined.clear();
        for (int x = -20; x <= 20; x++)
            world.combined[x] = x < 5 ? left : right;
        kq_scn3d_portaldisplay(scene, 0, 0, 0, 0, nullptr, 3);
        outcome r = {{}, 0};
        for (int i = 0; i < scene->nbobj3d; i++)
            if ((scene->obj3d[i].flags & inview) != 0)
                r.seen.push_back(i);
        for (const std::string &c : world.calls)
            r.nodes += c.rfind("combined", 0) == 0 ? 1 : 0;
        return r;
    };
    const std::vector<int> all = {0, 1, 2, 3, 4, 5};
    const outcome whole = run(2, 2);
    EXPECT_EQ(whole.seen, all);
    const outcome descend = run(1, 1);
    EXPECT_EQ(descend.seen, all);
    EXPECT_GT(descend.nodes, whole.nodes) << "nodes taken whole ask nothing below them";
    // The root's centre at 5 takes the right-hand answer, 1, so it is opened. Nodes further left
    // answer 0 and lose their objects, while object 5 at x 10 stays.
    const outcome half = run(0, 1);
    EXPECT_FALSE(half.seen.empty());
    EXPECT_LT(half.seen.size(), all.size());
    EXPECT_EQ(half.seen.back(), 5);
    EXPECT_TRUE(run(0, 0).seen.empty());
}

TEST_F(kq_scn3dportaltest, TheFaceNodeTestAddsBothSectorChecks)
{
    addobjects(1);
    kq_tscn3dportaldisplaycb cb = {};
    kq_scn3d_setdisplaycb(&cb.display, scene, &scene->obj3d[0]);
    kq_scn3d_updatematrix(scene, 0, 0.0f, kq_scn3d_updatematrixblendnone);
    // A 0 from either check rejects the node with -1, a 1 from either turns a full 1 into 0, and
    // two 2s leave the view's own verdict.
    const struct {
        int sector, occluder;
        float x; // a node wholly in view at x = 0, across the left edge at x = -200
        int result;
    } rows[] = {
        {2, 2, 0, 1}, {1, 2, 0, 0}, {2, 1, 0, 0}, {0, 2, 0, -1}, {2, 0, 0, -1}, {2, 2, -200, 0},
    };
    for (const auto &r : rows) {
        const int key = static_cast<int>(r.x);
        world.sector = {{key, r.sector}};
        world.occluder = {{key, r.occluder}};
        EXPECT_EQ(kq_scn3d_portaldisplaycbk(r.x, 0, 40, 1, 1, 1, 1.8f, nullptr, &cb), r.result)
            << r.sector << " " << r.occluder << " at " << r.x;
    }
    EXPECT_EQ(kq_scn3d_portaldisplaycbk(0, 0, 40, 1, 1, 1, 1.8f, nullptr, nullptr), -1);
}

TEST_F(kq_scn3dportaltest, OneAndFourSlotsSubmitTheSameFacesLastToFirst)
{
    addobjects(7);
    world.sector = {{6, 0}};
    auto run = [&](int cores) {
        install(cores);
        kq_testfacelend::calls().clear();
        kq_scn3d_portaldisplay(scene, 0, 0, 0, 0, nullptr, 0);
        std::vector<std::pair<int, int>> faces;
        for (const kq_testfacecall &c : kq_testfacelend::calls())
            faces.emplace_back(static_cast<int>(c.obj3d - scene->obj3d), c.face);
        std::vector<float> points;
        // The projected x values are compared for exact equality below, so sharing the work among
        // slots must not change the arithmetic.
        for (int i = 0; i < scene->nbobj3d; i++)
            for (int p = 0; p < scene->obj3d[i].nbpoint; p++)
                points.push_back(scene->obj3d[i].pointdst2d[p].x);
        kq_thread_uninstall();
        return std::make_pair(faces, points);
    };
    const auto one = run(1);
    // Objects run backwards, but the two faces inside each object keep their order.
    const std::vector<std::pair<int, int>> order = {{6, 0}, {6, 1}, {5, 0}, {5, 1}, {4, 0}, {4, 1},
                                                    {2, 0}, {2, 1}, {1, 0}, {1, 1}, {0, 0}, {0, 1}};
    EXPECT_EQ(one.first, order) << "object 3 fails the sector test";
    const auto four = run(4);
    EXPECT_EQ(four.first, one.first);
    EXPECT_EQ(four.second, one.second);
}
