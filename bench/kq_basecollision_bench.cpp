// Level collision queries: the sphere (flags 0x2) and swept (flags 0x4)
// queries over 500 solid trigger boxes and 200 actors whose models carry a
// skinned collision mesh, against a brute-force pass that tests the same
// boxes and poses and mesh-tests every actor, without the axis-distance
// filter. Each iteration is one query; "hits" the hit bits set per query.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "kq_actor.h"
#include "kq_base.h"
#include "kq_eng3d.h"
#include "kq_eventbox.h"
#include "kq_lowmem.h"
#include "kq_model.h"
#include "kq_obj3d.h"
#include "kq_profile.h"
#include "kq_scn3d.h"
#include "kq_skin.h"
#include "kq_stream.h"
#include "kq_sys.h"
#include "kq_xarray.h"
#include "kq_testworld3d.h"

namespace {

// Changing one of these counts also changes what is drawn after it, because boxes, actors and
// queries take their numbers from one random sequence.
constexpr int kq_bench_boxes = 500;
constexpr int kq_bench_actors = 200;
constexpr int kq_bench_models = 4;
constexpr int kq_bench_queries = 1024;
constexpr float kq_bench_area = 2000.0f;

// A start point, a radius and the end of a sweep. The sphere queries use x, y, z as the centre and
// ignore the end.
struct query {
    float x, y, z, r, ex, ey, ez;
};

// A closed box of half size h as a skin's one object.
kq_tscn3d *skinbox(float h)
{
    kq_tscn3d *s = kq_scn3d_new();
    kq_scn3d_insertobj3d(s, "body", 0, 0, 0);
    kq_testworld3d_addbox(s, 0, h, 0);
    // The id has to match the 1 that the queries pass as their collision id.
    s->obj3d[0].collisionid = 1;
    return s;
}

// The level and the query list that all four passes share. Building it in one place makes the
// filtered and brute-force figures cover the same geometry.
struct scene {
    kq_tbase *level = nullptr;
    std::vector<query> queries;

    scene()
    {
        kq_sys_setdebugmode(0);
        kq_lowmem_init(256u << 20);
        kq_stream_install();
        kq_profile_install();
        ptr_teng3dview.flags = kq_eng3d_flagoutput;
        level = kq_base_new();
        std::mt19937 random(131);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        for (int i = 0; i < kq_bench_boxes; i++) {
            kq_teventbox *b = kq_eventbox_new();
            // One in four is a sphere, so 125 spheres and 375 boxes.
            kq_eventbox_settype(b, i % 4 == 0 ? kq_eventboxtype_sphere : kq_eventboxtype_box);
            kq_eventbox_setcollisionid(b, 1);
            kq_eventbox_setfirstpos(b, unit(random) * kq_bench_area, unit(random) * 100.0f,
                                    unit(random) * kq_bench_area);
            // Each size lies between 5 and 25, drawn separately per axis.
            kq_eventbox_setsize(b, 5.0f + unit(random) * 20.0f, 5.0f + unit(random) * 20.0f,
                                5.0f + unit(random) * 20.0f);
            kq_eventbox_setang(b, static_cast<int>(unit(random) * 8192.0f), 0, 0);
            kq_eventbox_enable(b);
            kq_base_inserteventbox(level, b);
        }
        for (int m = 0; m < kq_bench_models; m++) {
            const std::string name = "m" + std::to_string(m);
            const int index = kq_base_insertmodel(level, name.c_str());
            kq_tmodel *model = level->model[index];
            model->flags = 0x4;
            model->skin = kq_skin_new();
            kq_skin_setscn3d(level->world, model->skin, skinbox(15.0f));
            // Slot 0 is also the one that pose() reads, so the scene prepared here is the one the
            // brute passes test.
            kq_tscn3d *s = kq_skin_getscn3d(model->skin, 0);
            kq_obj3d_makepointer(&s->obj3d[0], s);
        }
        for (int i = 0; i < kq_bench_actors; i++) {
            const float x = unit(random) * kq_bench_area, y = unit(random) * 100.0f, z = unit(random) * kq_bench_area;
            // Four models serve 200 actors, so 50 actors share each skin.
            const int index = kq_base_insertactor(level, "a", i % kq_bench_models, x, y, z, 0, 0, 0);
            kq_tactor *a = level->actor[index];
            a->pos[0] = x, a->pos[1] = y, a->pos[2] = z;
            a->ang[1] = static_cast<int>(unit(random) * 8192.0f);
            // The cylinder carries the same id as the mesh and the boxes, so one query id covers
            // them all.
            a->colcylinderid = 1;
            a->colcylinderheight = 30.0f;
            a->colcylinderradius = 20.0f;
            a->blendanimfactor = 1.0f;
        }
        for (int i = 0; i < kq_bench_queries; i++) {
            // The sweep end keeps the start's y and moves up to 50 units along x and z, so sweeps
            // are horizontal and at most about 71 units long.
            const float x = unit(random) * kq_bench_area, y = unit(random) * 100.0f, z = unit(random) * kq_bench_area;
            queries.push_back({x, y, z, 10.0f, x + (unit(random) - 0.5f) * 100.0f, y,
                               z + (unit(random) - 0.5f) * 100.0f});
        }
    }
};

scene &shared()
{
    // The first benchmark to run pays for the building, outside its timed loop.
    static scene s;
    return s;
}

// The moved centre and the normal go to locals and are dropped; only the hit bits are returned.
int spherequery(kq_tbase *level, const query &q)
{
    float ox, oy, oz, nx, ny, nz;
    return kq_base_testcol3dsphere(level, 1, q.x, q.y, q.z, q.r, &ox, &oy, &oz, &nx, &ny, &nz, 0x2);
}

int sweepquery(kq_tbase *level, const query &q)
{
    // The end is copied because the sweep takes it by pointer, while the query must stay unchanged
    // for its next turn.
    float ex = q.ex, ey = q.ey, ez = q.ez, nx, ny, nz;
    return kq_base_testcol3dcylinder(level, 1, q.x, q.y, q.z, q.r, &ex, &ey, &ez, &nx, &ny, &nz, 0x4);
}

// The actor's skin scene posed where it stands.
kq_tscn3d *pose(kq_tbase *level, kq_tactor *a)
{
    // Actors of one model share this skin, so a caller must test the returned scene before it
    // poses another actor.
    kq_tskin *skin = a->model->skin;
    kq_skin_process(skin, level, 0, a->pos[0], a->pos[1], a->pos[2], a->ang[0], a->ang[1], a->ang[2], nullptr,
                    a->lastcount, a->blendanimcount, a->blendanimfactor, kq_skinprocessmode_transform3d);
    return kq_skin_getscn3d(skin, 0);
}

// Every box, then every actor posed and its mesh tested.
int brutesphere(kq_tbase *level, const query &q)
{
    int hits = 0;
    // The centre is both input and output of each test, so a position changed by one box or actor
    // is what the next one is tested against.
    float cx = q.x, cy = q.y, cz = q.z, nx, ny, nz;
    for (int i = 0; i < kq_xarray_getnbcell(level->eventbox); i++) {
        auto *b = static_cast<kq_teventbox *>(kq_xarray_getcellvoid(level->eventbox, i, 0));
        hits |= kq_eventbox_testcol3dsphere(b, 1, cx, cy, cz, q.r, &cx, &cy, &cz, &nx, &ny, &nz);
    }
    for (int i = 0; i < level->nbactor; i++) {
        kq_tscn3d *s = pose(level, level->actor[i]);
        // Both indices start again at -1 for each actor, so nothing found in one mesh carries over
        // to the next.
        int32_t object = -1, face = -1;
        hits |= kq_scn3d_testcol3dspheredst(s, 1, cx, cy, cz, q.r, &cx, &cy, &cz, &object,
                                            &face, &nx, &ny, &nz);
    }
    return hits;
}

int brutesweep(kq_tbase *level, const query &q)
{
    int hits = 0;
    // The start stays fixed while the end is carried from test to test, so a sweep cut short by
    // one object is tested only up to there against the rest.
    float ex = q.ex, ey = q.ey, ez = q.ez, nx, ny, nz;
    for (int i = 0; i < kq_xarray_getnbcell(level->eventbox); i++) {
        auto *b = static_cast<kq_teventbox *>(kq_xarray_getcellvoid(level->eventbox, i, 0));
        hits |= kq_eventbox_testcol3dcylinder(b, 1, q.x, q.y, q.z, q.r, &ex, &ey, &ez, &nx, &ny, &nz);
    }
    // No distance check precedes the posing, so each query pays for 200 poses and mesh tests.
    for (int i = 0; i < level->nbactor; i++) {
        kq_tscn3d *s = pose(level, level->actor[i]);
        int32_t object = -1, face = -1;
        hits |= kq_scn3d_testcol3dcylinderdst(s, 1, q.x, q.y, q.z, q.r, &ex, &ey, &ez,
                                              &object, &face, &nx, &ny, &nz);
    }
    return hits;
}

// The pass is a template argument, so each one gets its own loop with the call known at compile
// time.
template <int (*pass)(kq_tbase *, const query &)> void BM_pass(benchmark::State &state)
{
    scene &s = shared();
    size_t i = 0;
    long hits = 0;
    long runs = 0;
    for (auto _ : state) {
        // A query counts as one hit however many bits it returns, so the counter is the share of
        // queries that hit something, from 0 to 1.
        hits += pass(s.level, s.queries[i]) != 0 ? 1 : 0;
        runs++;
        // After query 1023 the index returns to 0, so runs longer than the list repeat it in the
        // same order.
        i = i + 1 == s.queries.size() ? 0 : i + 1;
    }
    benchmark::DoNotOptimize(hits);
    state.SetItemsProcessed(state.iterations());
    state.counters["hits"] = runs > 0 ? static_cast<double>(hits) / static_cast<double>(runs) : 0.0;
}

// Each filtered query is followed by its brute-force counterpart, so the pairs stand together in
// the report.
BENCHMARK_TEMPLATE(BM_pass, spherequery)->Name("BM_LevelSphereQuery");
BENCHMARK_TEMPLATE(BM_pass, brutesphere)->Name("BM_LevelSphereBrute");
BENCHMARK_TEMPLATE(BM_pass, sweepquery)->Name("BM_LevelSweepQuery");
BENCHMARK_TEMPLATE(BM_pass, brutesweep)->Name("BM_LevelSweepBrute");

} // namespace
