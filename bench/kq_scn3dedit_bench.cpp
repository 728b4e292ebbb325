// The whole-scene passes on a scene of 100k triangles: the face octrees
// (kq_scn3d_insertoctree), the repair pass (kq_scn3d_check) and a merge of
// one such scene into another (kq_scn3d_mergescn3d).
//
// The octree build is set against its peer in the same run: one
// brute-force pass over every face, measuring each face with the same
// insert callback the build uses and testing it against a query box. The
// ratio says how many brute-force queries one build costs; the query
// through the built trees says what a build buys. The scene is cut into
// objects of 1000 triangles, and also of 10000: the scene's insert callback
// finds "the first face from an index on that fits" by a plain scan, which
// the build answers through an index of the face boxes, so that the cost
// follows the face count rather than its square.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "kq_array.h"
#include "kq_benchscn3d.h"
#include "kq_bitmap.h"
#include "kq_field.h"
#include "kq_lowmem.h"
#include "kq_material3d.h"
#include "kq_obj3d.h"
#include "kq_octree.h"
#include "kq_scn3d.h"
#include "kq_scratchbuffer.h"
#include "kq_sys.h"

namespace {

constexpr int heapbytes = 1 << 30;
constexpr int nbface = 100000;
constexpr int nbmaterial = 4;
constexpr float cell = 2.0f; // grid step of the meshes

// A grid mesh of n triangles (two per cell, 50 cells a row) on shared points,
// painted with one material and the map shader.
void fillobj3d(kq_tobj3d &o, int n, int material)
{
    const int columns = 50;
    const int rows = (n / 2 + columns - 1) / columns;
    kq_array_createdebug(&o.nbpoint, kq_benchscn3d_cells(&o.pointsrc3d), sizeof(kq_tvector3),
                         (rows + 1) * (columns + 1), "bench", __LINE__);
    for (int r = 0; r <= rows; r++)
        for (int c = 0; c <= columns; c++)
            o.pointsrc3d[r * (columns + 1) + c] = {c * cell, float((r * 7 + c * 3) % 5), r * cell};
    kq_array_createdebug(&o.nbface, kq_benchscn3d_cells(&o.face), sizeof(kq_tobj3dface), n, "bench", __LINE__);
    kq_array_createdebug(&o.nbpointface, kq_benchscn3d_cells(&o.pointface), sizeof(kq_tobj3dpointface), 3 * n,
                         "bench", __LINE__);
    for (int f = 0; f < n; f++) {
        const int q = f / 2, r = q / columns, c = q % columns;
        const int p00 = r * (columns + 1) + c, p01 = p00 + 1, p10 = p00 + columns + 1, p11 = p10 + 1;
        const int corners[2][3] = {{p00, p10, p01}, {p01, p10, p11}};
        kq_tobj3dface &face = o.face[f];
        face.nbpoint = 3;
        face.nbchannel = 1;
        face.effectchannel = 3;
        face.smoothinggroup = 1;
        face.render[0] = 12;
        face.material[0] = material;
        for (int b = 0; b < 4; b++)
            face.color[0][b] = 255;
        face.firstpointface = 3 * f;
        for (int k = 0; k < 3; k++) {
            kq_tobj3dpointface &corner = o.pointface[3 * f + k];
            corner.point = corners[f & 1][k];
            for (int b = 0; b < 4; b++)
                corner.color[b] = corner.colordst[b] = 255;
            corner.u[0] = float(k);
            corner.v[0] = float(k & 1);
        }
    }
}

// nbface triangles in objects of perobject each, side by side; root
// objects, materials by object.
kq_tscn3d *newscene(int perobject)
{
    kq_tscn3d *s = kq_scn3d_new();
    for (int m = 0; m < nbmaterial; m++) {
        kq_tbitmap *b = kq_bitmap_create("texture", 16, 16, 24);
        char name[16] = "texture0";
        name[7] = static_cast<char>('0' + m);
        kq_bitmap_setname(b, name);
        kq_material3d_arrayinsert(&s->nbmaterial, &s->material, b);
    }
    const int n = nbface / perobject;
    kq_array_createdebug(&s->nbobj3d, kq_benchscn3d_cells(&s->obj3d), sizeof(kq_tobj3d), n, "bench", __LINE__);
    kq_array_createdebug(&s->nbparent, kq_benchscn3d_cells(&s->parent), sizeof(int32_t), n, "bench", __LINE__);
    for (int i = 0; i < n; i++) {
        kq_tobj3d &o = s->obj3d[i];
        kq_obj3d_setname(&o, "grid");
        o.parent = -1;
        s->parent[i] = i;
        o.posx = float(i % 10) * 200.0f;
        o.posz = float(i / 10) * 200.0f;
        fillobj3d(o, perobject, (i * 7) % nbmaterial);
        kq_obj3d_makesphere(&o);
        kq_obj3d_makepointer(&o, s);
    }
    return s;
}

// The importers' fine octrees: "importer_optimizationlevel" 2, minimum
// node 1.0 (at 256.0 these objects are too small for any tree).
struct heap : kq_benchscn3d {
    kq_tfield *options = nullptr;
    heap() : kq_benchscn3d(heapbytes)
    {
        // The progress window's picture packs through scratch buffers: they
        // must not outlive this heap.
        kq_scratchbuffer_install();
        options = kq_field_new();
        kq_field_insertkey(options, "importer_optimizationlevel", "2", "");
        kq_sys_setfield(options);
    }
    ~heap()
    {
        kq_sys_setfield(nullptr);
        kq_field_free(options);
        kq_scratchbuffer_uninstall();
    }
    heap(const heap &) = delete;
    heap &operator=(const heap &) = delete;
};

int octreenodes(const kq_tscn3d *s)
{
    int n = 0;
    for (int i = 0; i < s->nbobj3d; i++)
        n += s->obj3d[i].octree.nbnode;
    return n;
}

void BM_insertoctree(benchmark::State &state)
{
    const int perobject = static_cast<int>(state.range(0));
    heap h;
    kq_tscn3d *s = newscene(perobject);
    kq_scn3d_insertoctree(s); // the first pass also sorts
    for (auto _ : state)
        kq_scn3d_insertoctree(s);
    state.counters["faces"] = nbface;
    state.counters["objects"] = s->nbobj3d;
    state.counters["nodes"] = octreenodes(s);
    state.SetItemsProcessed(state.iterations() * nbface);
    kq_scn3d_free(s);
}

// The peer: every face measured by the build's insert callback (its centre
// and half extents) and tested against a query box, once.
void BM_bruteforcepass(benchmark::State &state)
{
    const int perobject = static_cast<int>(state.range(0));
    heap h;
    kq_tscn3d *s = newscene(perobject);
    const float qx = 50.0f, qy = 2.0f, qz = 10.0f, half = 30.0f;
    int hits = 0;
    for (auto _ : state) {
        hits = 0;
        for (int i = 0; i < s->nbobj3d; i++) {
            kq_tobj3d &o = s->obj3d[i];
            for (int32_t f = 0; f < o.nbface; f++) {
                float cx, cy, cz, ex, ey, ez, r;
                int32_t index = f;
                kq_scn3d_insertoctreecallback(0, 0, 0, &cx, &cy, &cz, &r, &index, &o,
                                              kq_octree_callbackparamposition);
                kq_scn3d_insertoctreecallback(0, 0, 0, &ex, &ey, &ez, &r, &index, &o, kq_octree_callbackparamsize);
                if (cx - ex <= qx + half && cx + ex >= qx - half && cy - ey <= qy + half && cy + ey >= qy - half &&
                    cz - ez <= qz + half && cz + ez >= qz - half)
                    hits++;
            }
        }
        benchmark::DoNotOptimize(hits);
    }
    state.counters["faces"] = nbface;
    state.counters["hits"] = hits;
    state.SetItemsProcessed(state.iterations() * nbface);
    kq_scn3d_free(s);
}

// The same query box through the face octrees just built: what a build buys.
int32_t boxcallback(float px, float py, float pz, float sx, float sy, float sz, float, void *item, void *user)
{
    const float qx = 50.0f, qy = 2.0f, qz = 10.0f, half = 30.0f;
    const bool overlaps = px - sx <= qx + half && px + sx >= qx - half && py - sy <= qy + half &&
                          py + sy >= qy - half && pz - sz <= qz + half && pz + sz >= qz - half;
    if (item == nullptr)
        return overlaps ? 0 : -1;
    (*static_cast<int *>(user))++;
    return 0;
}

void BM_octreequery(benchmark::State &state)
{
    const int perobject = static_cast<int>(state.range(0));
    heap h;
    kq_tscn3d *s = newscene(perobject);
    kq_scn3d_insertoctree(s);
    int items = 0;
    for (auto _ : state) {
        items = 0;
        for (int i = 0; i < s->nbobj3d; i++)
            kq_octree_test(&s->obj3d[i].octree, boxcallback, &items);
        benchmark::DoNotOptimize(items);
    }
    state.counters["faces"] = nbface;
    state.counters["items"] = items;
    state.SetItemsProcessed(state.iterations() * nbface);
    kq_scn3d_free(s);
}

// A fresh scene each time, every object with forced normals: the pass
// builds the normals, the spheres and the runtime arrays, and runs the
// clean-up over every face.
void BM_check(benchmark::State &state)
{
    const int perobject = static_cast<int>(state.range(0));
    heap h;
    for (auto _ : state) {
        state.PauseTiming();
        kq_tscn3d *s = newscene(perobject);
        for (int i = 0; i < s->nbobj3d; i++)
            s->obj3d[i].flags |= kq_obj3d_flagforcenormal;
        state.ResumeTiming();
        kq_scn3d_check(s);
        state.PauseTiming();
        kq_scn3d_free(s);
        state.ResumeTiming();
    }
    state.counters["faces"] = nbface;
    state.SetItemsProcessed(state.iterations() * nbface);
}

// One 100k-triangle scene merged into another (materials matched by name).
void BM_mergescn3d(benchmark::State &state)
{
    const int perobject = static_cast<int>(state.range(0));
    heap h;
    kq_tscn3d *t = newscene(perobject);
    kq_scn3d_insertoctree(t);
    for (auto _ : state) {
        state.PauseTiming();
        kq_tscn3d *s = newscene(perobject);
        state.ResumeTiming();
        kq_scn3d_mergescn3d(s, t);
        state.PauseTiming();
        benchmark::DoNotOptimize(s->nbobj3d);
        kq_scn3d_free(s);
        state.ResumeTiming();
    }
    state.counters["faces"] = 2 * nbface;
    state.SetItemsProcessed(state.iterations() * nbface);
    kq_scn3d_free(t);
}

} // namespace

BENCHMARK(BM_insertoctree)->ArgName("perobject")->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_bruteforcepass)->ArgName("perobject")->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_octreequery)->ArgName("perobject")->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_check)->ArgName("perobject")->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_mergescn3d)->ArgName("perobject")->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
