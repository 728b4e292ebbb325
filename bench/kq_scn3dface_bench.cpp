// The display's face pass over 1000 objects of 500 triangles each (flat
// grids of 25 x 10 quads), most of them across a screen edge, each with a
// face octree: kq_scn3d_displayobj3dface walking the octrees against the
// same pass over every face (scene flag 2 forbids the walk), in the same
// run, both through a pipeline lend whose four entries only count. The
// points are transformed once, before the timed frames. The octree builder
// may file a face in several leaves: "submitted/frame" shows how often the
// walk offers faces.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "kq_benchscn3d.h"
#include "kq_eng3d.h"
#include "kq_mem.h"
#include "kq_obj3d.h"
#include "kq_octree.h"
#include "kq_scn3d.h"

namespace {

constexpr int heapbytes = 1 << 29;
constexpr int nbobject = 1000;
constexpr int gridw = 25, gridh = 10; // quads: 500 triangles
constexpr float spacing = 40.0f;
constexpr float octreeminimum = 64.0f;

long submitted = 0;
void count(kq_tobj3d *, kq_tobj3dface *)
{
    submitted++;
}

struct lcg {
    uint32_t seed;
    float next(float lo, float hi)
    {
        seed = seed * 1103515245u + 12345u;
        return lo + (hi - lo) * float(seed >> 8) * (1.0f / 16777216.0f);
    }
};

// Clip 0 .. 640 x 0 .. 480, far 20000, centre (320, 240); the screen edge
// at x = 0.77 z.
void setview()
{
    kq_benchscn3d_setview(20000);
}

void grid(kq_tobj3d *o)
{
    for (int y = 0; y <= gridh; y++)
        for (int x = 0; x <= gridw; x++)
            // A relief, so that the builder's ties (a face kept by two
            // leaves) stay rare.
            kq_obj3d_insertpoint(o, spacing * (float(x) - 0.5f * gridw), spacing * (float(y) - 0.5f * gridh),
                                 7.0f * float((x * 7 + y * 3) % 5));
    for (int y = 0; y < gridh; y++)
        for (int x = 0; x < gridw; x++) {
            const int a = y * (gridw + 1) + x;
            kq_obj3d_insertface(o, a, a + gridw + 1, a + 1);
            kq_obj3d_insertface(o, a + 1, a + gridw + 1, a + gridw + 2);
        }
}

// The octree moves into the object, as the scene's own build does.
void addoctree(kq_tscn3d *s, kq_tobj3d *o)
{
    kq_toctree *t = kq_octree_new(o->posx + o->sphereposx, o->posy + o->sphereposy, o->posz + o->sphereposz,
                                  o->sizex, o->sizey, o->sizez, octreeminimum, kq_scn3d_insertoctreecallback, o);
    if (t == nullptr)
        return;
    o->octree = *t;
    o->octree.parentvalue = nullptr;
    o->octree.parentcallback = nullptr;
    o->octree.ref = 0;
    kq_mem_deallocdebug(t, "bench", __LINE__);
    kq_obj3d_makepointer(o, s);
}

struct facescene : kq_benchscn3d {
    kq_tobj3dpipelinelend lend;
    const kq_tobj3dpipelinelend *saved;
    facescene() : kq_benchscn3d(heapbytes), saved(kq_obj3d_getpipelinelend())
    {
        setview();
        lend = *saved;
        lend.render3d = lend.render3dnoclip = lend.render4d = lend.render4dnoclip = count;
        kq_obj3d_setpipelinelend(&lend);
        scn3d->matrix1 = {{1, 0, 0, 0, 1, 0, 0, 0, 1}};
        scn3d->matrix2 = scn3d->matrix1;
        for (int i = 1; i < nbobject; i++)
            kq_scn3d_insertobj3d(scn3d, "o", 0, 0, 0);
        lcg r{7};
        for (int i = 0; i < nbobject; i++) {
            kq_tobj3d *o = &scn3d->obj3d[i];
            const float z = r.next(3000, 15000);
            const float side = (i & 1) != 0 ? 1.0f : -1.0f;
            // Across the left or right edge, one in eight wholly inside.
            const float x = i % 8 == 0 ? r.next(-0.3f, 0.3f) * z : side * (0.77f * z + r.next(-400, 400));
            o->posx = x, o->posy = r.next(-0.4f, 0.4f) * z, o->posz = z;
            grid(o);
            kq_obj3d_makesphere(o);
            kq_obj3d_makepointer(o, scn3d);
            addoctree(scn3d, o);
        }
        kq_scn3d_display(scn3d);
    }
    ~facescene() { kq_obj3d_setpipelinelend(saved); }
    facescene(const facescene &) = delete;
    facescene &operator=(const facescene &) = delete;
};

// Built once for both passes: the octree builds dominate the setup.
facescene &shared()
{
    static facescene sc;
    return sc;
}

void runpass(benchmark::State &state, bool octree)
{
    kq_tscn3d *s = shared().scn3d;
    s->flags = octree ? 0 : kq_scn3d_flagmatrixmul;
    int edges = 0, withoctree = 0;
    for (int i = 0; i < s->nbobj3d; i++) {
        edges += (s->obj3d[i].flags & (kq_obj3d_flagclipx | kq_obj3d_flagclipy)) != 0;
        withoctree += s->obj3d[i].octree.nbnode > 0;
    }
    long frames = 0;
    submitted = 0;
    for (auto _ : state) {
        for (int i = s->nbobj3d - 1; i >= 0; i--)
            kq_scn3d_displayobj3dface(s, &s->obj3d[i]);
        frames++;
    }
    state.counters["faces"] = double(nbobject) * gridw * gridh * 2;
    state.counters["submitted/frame"] = frames > 0 ? double(submitted) / double(frames) : 0.0;
    state.counters["acrossedge"] = edges;
    state.counters["octrees"] = withoctree;
}

void BM_facepass_octree(benchmark::State &state)
{
    runpass(state, true);
}

void BM_facepass_everyface(benchmark::State &state)
{
    runpass(state, false);
}

} // namespace

BENCHMARK(BM_facepass_octree)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_facepass_everyface)->Unit(benchmark::kMicrosecond)->UseRealTime();
