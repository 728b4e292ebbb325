// The object module's per-frame work and its weld, one run each:
// - the view test of 100k bounding spheres (kq_obj3d_checksphere) against
//   the same test written as a plain float loop over the same records;
// - kq_obj3d_rotatepts2d over 1M points and kq_obj3d_rotatenormpts over 1M
//   normals (one pipeline kernel each) against the same transform and
//   projection as plain float loops into arrays of their own;
// - kq_obj3d_weld of an object of 20k points, a grid whose triangles each
//   have points of their own (as the face stream builds them).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "kq_array.h"
#include "kq_benchscn3d.h"
#include "kq_eng3d.h"
#include "kq_lowmem.h"
#include "kq_obj3d.h"
#include "kq_scn3d.h"
#include "kq_stream.h"
#include "kq_sys.h"

namespace {

// Each library routine is timed beside a plain float loop that does the same arithmetic on the
// same input, except the weld, which runs alone. Inputs come from a generator with fixed seeds and
// one fixed rotation, so a pair of runs sees equal records. The view is global state: it has to be
// set before the sphere tests and projections, and the weld run changes one of its values and puts
// it back. Scenes own a heap and are built outside the timed part.
constexpr int heapbytes = 1 << 29;
constexpr int nbsphere = 100000;
constexpr int nbpoint = 1000000;

// A fixed view: clip 0 .. 640 x 0 .. 480, far 4000, centre (320, 240).
void setview()
{
    ptr_teng3dview.clipleft = 0;
    ptr_teng3dview.clipright = 640;
    ptr_teng3dview.cliptop = 0;
    ptr_teng3dview.clipbottom = 480;
    ptr_teng3dview.farz = 4000;
    ptr_teng3dview.centrex = 320;
    ptr_teng3dview.centrey = 240;
    // The factor is twice the tangent of 30 degrees over the height, a vertical field of 60
    // degrees. A unit at depth z covers 1 / (z * factor) pixels, about 4.16 at depth 100.
    ptr_teng3dview.genericfov = 2.0f * 0.57735f / 480.0f;
}

// A scene of one root object, on a fresh heap, under the fixed view.
struct scene : kq_benchscn3d {
    // The view is set after the base constructor has run, so these values stand whatever that
    // constructor did.
    scene() : kq_benchscn3d(heapbytes) { setview(); }
};

// The product wraps modulo 2^32 by the rules of unsigned arithmetic. Dropping the low 8 bits
// leaves 24, which a float holds exactly, and the scale is 2^-24. From seed 7 the first draw is
// about 0.7985, so a range of -5 to 5 gives about 2.99.
struct lcg {
    uint32_t seed;
    float next(float lo, float hi)
    {
        seed = seed * 1103515245u + 12345u;
        return lo + (hi - lo) * float(seed >> 8) * (1.0f / 16777216.0f);
    }
};

void turn(kq_tmatrix &m)
{
    kq_math_angletomatrixyzx(&m, 300, 700, 1100);
}

// ---- the view test ----

std::vector<kq_tobj3d> spheres()
{
    std::vector<kq_tobj3d> v(nbsphere);
    lcg r{7};
    for (kq_tobj3d &o : v) {
        turn(o.matrix);
        o.sphereposx = r.next(-5, 5);
        o.sphereposy = r.next(-5, 5);
        o.sphereposz = r.next(-5, 5);
        o.sphere = r.next(1, 50);
        o.posdstx = r.next(-1500, 1500);
        o.posdsty = r.next(-1000, 1000);
        o.posdstz = r.next(-200, 4200);
        // About a quarter of the records get the flag that enables the distance cut. This draw is
        // made for each record, so the sequence stays in step whatever its outcome.
        o.flags = r.next(0, 1) < 0.25f ? kq_obj3d_flaglod : 0;
    }
    return v;
}

// The count is from the last pass; it lets the library run and the plain loop be checked against
// each other.
void report(benchmark::State &state, int visible)
{
    state.counters["visible"] = visible;
    state.SetItemsProcessed(int64_t(state.iterations()) * nbsphere);
}

void BM_checksphere(benchmark::State &state)
{
    setview();
    std::vector<kq_tobj3d> v = spheres();
    int visible = 0;
    for (auto _ : state) {
        visible = 0;
        // A result of 0 counts as visible.
        for (kq_tobj3d &o : v)
            visible += kq_obj3d_checksphere(nullptr, &o) == 0;
        benchmark::ClobberMemory();
    }
    report(state, visible);
}

// The same steps inline, the view read once (the records have no depth
// limits, so that step is left out).
void BM_checksphere_plainloop(benchmark::State &state)
{
    setview();
    std::vector<kq_tobj3d> v = spheres();
    // The clip limits are exclusive on the right and bottom, so the last pixels are 639 and 479.
    const float left = ptr_teng3dview.clipleft, right = ptr_teng3dview.clipright - 1.0f;
    const float top = ptr_teng3dview.cliptop, bottom = ptr_teng3dview.clipbottom - 1.0f;
    const float farz = float(ptr_teng3dview.farz), f = ptr_teng3dview.genericfov;
    const float ocx = ptr_teng3dview.centrex, ocy = ptr_teng3dview.centrey;
    constexpr uint32_t clip = kq_obj3d_flagclipx | kq_obj3d_flagclipy | kq_obj3d_flagclipz;
    int visible = 0;
    for (auto _ : state) {
        visible = 0;
        for (kq_tobj3d &o : v) {
            const float *m = o.matrix.cell;
            const float sx = o.sphereposx, sy = o.sphereposy, sz = o.sphereposz;
            const float cx = m[0] * sx + m[1] * sy + m[2] * sz + o.posdstx;
            const float cy = m[3] * sx + m[4] * sy + m[5] * sz + o.posdsty;
            const float cz = m[6] * sx + m[7] * sy + m[8] * sz + o.posdstz;
            const float r = o.sphere;
            const float z0 = cz + r * 0.5f;
            // Flagged spheres are dropped once they are far for their size: a radius of 50 goes
            // beyond depth 1600, a radius of 1 beyond 32. This comes before the clip bits are
            // cleared, so a sphere dropped here keeps its old ones.
            if ((o.flags & kq_obj3d_flaglod) != 0 && z0 > 32.0f * r)
                continue;
            // Cleared before the depth tests, because the bits are only ever added below and would
            // otherwise survive from an earlier pass.
            o.flags &= ~clip;
            // Wholly in front of depth 1 or wholly beyond the far limit; a sphere that merely
            // crosses one of them goes on and is marked for depth clipping.
            if (cz + r <= 1.0f || cz - r >= farz)
                continue;
            if (cz - r <= 1.0f || cz + r >= farz)
                o.flags |= kq_obj3d_flagclipz;
            // Rejection projects at half a radius behind the centre, where the disc is smaller.
            // The depth is held at 1 or more, so the division never meets zero or a negative
            // depth.
            const float s0 = 1.0f / ((z0 > 1.0f ? z0 : 1.0f) * f);
            const float q0 = r * s0, x0 = cx * s0 + ocx, y0 = cy * s0 + ocy;
            if (left > x0 + q0 || x0 - q0 > right || top > y0 + q0 || y0 - q0 > bottom)
                continue;
            // The edge bits use the nearest depth, where the disc is largest. With radius 50 at x
            // 350 and depth 400, the first disc starts at about 613 and is kept, while this one
            // reaches about 795, past 639, and sets the x bit.
            const float z1 = cz - r;
            const float s1 = 1.0f / ((z1 > 1.0f ? z1 : 1.0f) * f);
            const float q1 = r * s1, x1 = cx * s1 + ocx, y1 = cy * s1 + ocy;
            if (left > x1 - q1 || x1 + q1 > right)
                o.flags |= kq_obj3d_flagclipx;
            if (top > y1 - q1 || y1 + q1 > bottom)
                o.flags |= kq_obj3d_flagclipy;
            visible++;
        }
        benchmark::ClobberMemory();
    }
    report(state, visible);
}

// ---- the transforms ----

// One object of 1M points and normals with its runtime arrays.
void fill(scene &sc)
{
    kq_tobj3d *o = sc.obj3d();
    kq_array_createdebug(&o->nbpoint, kq_benchscn3d_cells(&o->pointsrc3d), sizeof(kq_tvector3), nbpoint, "bench", __LINE__);
    kq_array_createdebug(&o->nbnormal, kq_benchscn3d_cells(&o->normalsrc), sizeof(kq_tvector3), nbpoint, "bench", __LINE__);
    lcg r{11};
    for (int i = 0; i < nbpoint; i++) {
        // Members in braces are evaluated left to right, so the order of the draws, and with it
        // the data, is fixed.
        o->pointsrc3d[i] = {r.next(-100, 100), r.next(-100, 100), r.next(-100, 100)};
        o->normalsrc[i] = {r.next(-1, 1), r.next(-1, 1), r.next(-1, 1)};
    }
    kq_obj3d_makepointer(o, sc.scn3d);
    turn(o->matrix);
    // A point of the cube lies at most 173.2 from its origin, and a pure rotation keeps that
    // distance. With the offset of 300 depths stay above 126, so the projection's lower limit of 1
    // is not reached.
    o->posdstx = 10, o->posdsty = -20, o->posdstz = 300;
}

void BM_rotatepts2d(benchmark::State &state)
{
    scene sc;
    fill(sc);
    kq_obj3d_rotatepts2d(sc.obj3d()); // the arrays' pages touched once, as the peer's
    for (auto _ : state) {
        kq_obj3d_rotatepts2d(sc.obj3d());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * nbpoint);
}

void BM_rotatepts2d_plainloop(benchmark::State &state)
{
    scene sc;
    fill(sc);
    const kq_tobj3d *o = sc.obj3d();
    // Constructing the vectors writes all their elements, so their pages are in memory before
    // timing, like those of the library run after its untimed first call.
    std::vector<kq_tvector3> camera(nbpoint), projected(nbpoint);
    const float *m = o->matrix.cell;
    const float tx = o->posdstx, ty = o->posdsty, tz = o->posdstz;
    const float f = ptr_teng3dview.genericfov, cx = ptr_teng3dview.centrex, cy = ptr_teng3dview.centrey;
    for (auto _ : state) {
        const kq_tvector3 *p = o->pointsrc3d;
        for (int i = 0; i < nbpoint; i++) {
            const float x = m[0] * p[i].x + m[1] * p[i].y + m[2] * p[i].z + tx;
            const float y = m[3] * p[i].x + m[4] * p[i].y + m[5] * p[i].z + ty;
            const float z = m[6] * p[i].x + m[7] * p[i].y + m[8] * p[i].z + tz;
            camera[size_t(i)] = {x, y, z};
            const float s = 1.0f / ((z > 1.0f ? z : 1.0f) * f);
            // The third member keeps the camera depth, not a projected value. At depth 300 the
            // scale is about 1.39 pixels per unit.
            projected[size_t(i)] = {x * s + cx, y * s + cy, z};
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * nbpoint);
}

void BM_rotatenormpts(benchmark::State &state)
{
    scene sc;
    fill(sc);
    // An untimed call first, so that the measured one does not pay for first use of the output
    // pages.
    kq_obj3d_rotatenormpts(sc.obj3d());
    for (auto _ : state) {
        kq_obj3d_rotatenormpts(sc.obj3d());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * nbpoint);
}

void BM_rotatenormpts_plainloop(benchmark::State &state)
{
    scene sc;
    fill(sc);
    const kq_tobj3d *o = sc.obj3d();
    std::vector<kq_tvector3> camera(nbpoint);
    const float *m = o->matrix.cell;
    for (auto _ : state) {
        const kq_tvector3 *n = o->normalsrc;
        // Directions take the matrix alone: no offset is added and nothing is projected.
        for (int i = 0; i < nbpoint; i++)
            camera[size_t(i)] = {m[0] * n[i].x + m[1] * n[i].y + m[2] * n[i].z,
                                 m[3] * n[i].x + m[4] * n[i].y + m[5] * n[i].z,
                                 m[6] * n[i].x + m[7] * n[i].y + m[8] * n[i].z};
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * nbpoint);
}

// ---- the weld ----

// A grid of side x side squares, two triangles each, every corner a point
// of its own: 6 points per square, (side + 1)^2 places after the weld.
void grid(kq_tobj3d *o, int side)
{
    // A side of 58 gives 6728 faces and 20184 points, which weld down to 59 * 59 = 3481.
    const int nbface = side * side * 2;
    kq_array_createdebug(&o->nbpoint, kq_benchscn3d_cells(&o->pointsrc3d), sizeof(kq_tvector3), nbface * 3, "bench", __LINE__);
    kq_array_createdebug(&o->nbpointface, kq_benchscn3d_cells(&o->pointface), sizeof(kq_tobj3dpointface), nbface * 3, "bench",
                         __LINE__);
    kq_array_createdebug(&o->nbface, kq_benchscn3d_cells(&o->face), sizeof(kq_tobj3dface), nbface, "bench", __LINE__);
    int k = 0, f = 0;
    for (int y = 0; y < side; y++)
        for (int x = 0; x < side; x++) {
            // Whole-number coordinates make the corners shared by neighbouring squares exactly
            // equal, while different places are at least 1 apart, well over the welding distance
            // of 0.125.
            const kq_tvector3 c[4] = {{float(x), 0, float(y)},
                                      {float(x + 1), 0, float(y)},
                                      {float(x + 1), 0, float(y + 1)},
                                      {float(x), 0, float(y + 1)}};
            // Both triangles contain the diagonal from corner 0 to corner 2, so these two corners
            // appear twice in each square.
            const int tri[2][3] = {{0, 1, 2}, {0, 2, 3}};
            for (const auto &t : tri) {
                o->face[f].nbpoint = 3;
                o->face[f].nbchannel = 1;
                // Taken before the corners advance k, so face f starts at entry 3 * f.
                o->face[f].firstpointface = k;
                for (int i : t) {
                    o->pointsrc3d[k] = c[i];
                    o->pointface[k].point = k;
                    k++;
                }
                f++;
            }
        }
}

void BM_weld(benchmark::State &state)
{
    const int side = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        {
            // A weld uses up its input, so each iteration builds a new object. The inner braces
            // end the scene's life while the timer is stopped, which keeps its teardown out of the
            // result.
            scene sc;
            grid(sc.obj3d(), side);
            const float weld = ptr_teng3dview.weldingsize;
            ptr_teng3dview.weldingsize = 0.125f;
            // Read before the weld, which lowers the count; the welded number is read from the
            // same field afterwards.
            state.counters["points"] = sc.obj3d()->nbpoint;
            state.ResumeTiming();
            kq_obj3d_weld(sc.obj3d());
            state.PauseTiming();
            ptr_teng3dview.weldingsize = weld;
            state.counters["welded"] = sc.obj3d()->nbpoint;
            state.counters["faces"] = sc.obj3d()->nbface;
        }
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(BM_checksphere)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_checksphere_plainloop)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_rotatepts2d)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_rotatepts2d_plainloop)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_rotatenormpts)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_rotatenormpts_plainloop)->Unit(benchmark::kMillisecond)->Iterations(1);
// 58 x 58 squares: 20184 points.
BENCHMARK(BM_weld)->Arg(58)->Unit(benchmark::kMillisecond)->Iterations(1);
