// Liquid surfaces: the record, its grid, the wave step and the quads.
#include "kq_liquid.h"

#include "kq_base.h"
#include "kq_driver.h"
#include "kq_math.h"
#include "kq_mem.h"
#include "kq_render.h"
#include "kq_sys.h"
#include "kq_world3d.h"
#include "kq_xarray.h"

namespace {

// Simulates a rippling liquid surface and draws it as quads. setsubdiv builds the height grid,
// manage tests visibility and advances scroll and waves, and display turns heights into reflection
// coordinates and vertices. The two frame calls share the visible flag: manage clears it first and
// sets it again once both visibility tests pass, so display must follow manage in the same frame.
// The private helpers go through points(), which yields null when grid and subdivisions disagree,
// and callers then skip the wave or the quads.
constexpr char kq_liquid_source[] = "kq_liquid";
// Keeps the point count within an int as well: at 16 bytes a point the limit is 134217727 points,
// so the cast in setsubdiv cannot overflow.
constexpr int64_t kq_liquid_maxgridbytes = 2147483647;
constexpr int kq_liquid_shaderdiffuse = 20; // gourmaptrans
constexpr int kq_liquid_shaderspecular = 21; // gourmapadd
// Upper bound of the wave factor, so one long frame cannot push the heights too hard. With the
// formula in manage it takes over from a timer value of 94 on.
constexpr float kq_liquid_maxstep = 0.4f;
// Share of the old velocity that survives a step; below 1, so ripples die down when no drops fall.
constexpr float kq_liquid_damping = 0.9f;
// A drop falls when the low seven bits of the random number are all zero, about one point in 128
// if those bits are evenly spread.
constexpr int kq_liquid_dropmask = 0x7f;
constexpr int kq_liquid_droprange = 256;
// Turns the integer drop range into a velocity: 256 / 2048 gives at most 0.125 either way.
constexpr float kq_liquid_dropscale = 2048.0f;

// Getters of several values read a null surface as this zeroed record.
const kq_tliquid kq_liquid_zero{};

// The reference is either the caller's record or the shared constant, so getters need no null
// branch of their own.
const kq_tliquid &orzero(const kq_tliquid *liquid)
{
    return liquid != nullptr ? *liquid : kq_liquid_zero;
}

// Lets callers pass null for values they don't want. T is deduced from both arguments, which must
// therefore agree exactly; the integer getters cast to int for that reason.
template <typename T> void put(T *to, T value)
{
    if (to != nullptr)
        *to = value;
}

float clamp(float x, float lo, float hi)
{
    return x < lo ? lo : x > hi ? hi : x;
}

// Points along x, one more than the cells: subdivx 2 gives 4 cells and 5 points. It is also the
// stride from one row to the next.
int columns(const kq_tliquid *liquid)
{
    return 2 * liquid->subdivx + 1;
}

// The grid's points as one block, null without a grid of the expected size
// (type-0 arrays keep their cells contiguous).
kq_tliquidpoint *points(const kq_tliquid *liquid)
{
    if (liquid->grid == nullptr)
        return nullptr;
    // Widened before multiplying so the expected count cannot overflow. Comparing it with the real
    // cell count keeps index arithmetic inside the block even if the subdivision fields were
    // changed without setsubdiv.
    const int64_t n = static_cast<int64_t>(2 * liquid->subdivz + 1) * columns(liquid);
    if (kq_xarray_getnbcell(liquid->grid) != n)
        return nullptr;
    return static_cast<kq_tliquidpoint *>(kq_xarray_getptrcell(liquid->grid));
}

void freegrid(kq_tliquid *liquid)
{
    if (liquid->grid != nullptr)
        kq_xarray_freedebug(liquid->grid, kq_liquid_source, __LINE__);
    // Clearing the pointer makes a second call harmless and lets setsubdiv return early with no
    // grid left behind. The subdivisions are not reset here.
    liquid->grid = nullptr;
}

// The damped wave rule over the inner points, row after row, so that the
// left and upper neighbours already hold this frame's values.
void wavestep(kq_tliquidpoint *p, int rows, int cols, float k)
{
    // Border points are skipped because they lack a neighbour, so their heights stay as they are.
    // A grid with a single row or column has no inner points and the loops do nothing.
    for (int z = 1; z < rows - 1; z++)
        for (int x = 1; x < cols - 1; x++) {
            kq_tliquidpoint &c = p[z * cols + x];
            kq_tliquidpoint &l = p[z * cols + x - 1];
            kq_tliquidpoint &r = p[z * cols + x + 1];
            kq_tliquidpoint &u = p[(z - 1) * cols + x];
            kq_tliquidpoint &d = p[(z + 1) * cols + x];
            // The sum times 0.125 is half the neighbours' average. With four neighbours at 0.8,
            // c.h 0.1, k 0.2 and no velocity, v is (0.4 - 0.1) * 0.2 = 0.06 and the height becomes
            // 0.16.
            float v = ((l.h + r.h + u.h + d.h) * 0.125f - c.h) * k + kq_liquid_damping * c.v;
            if ((kq_sys_getrandom() & kq_liquid_dropmask) == 0) {
                v += static_cast<float>(kq_sys_getsegmentrandom(-kq_liquid_droprange, kq_liquid_droprange)) /
                     kq_liquid_dropscale;
                // The drop spreads to the four neighbours. Right and lower inner points are still
                // to be stepped and use this velocity in the same pass; left and upper ones have
                // been stepped and use it next frame.
                l.v = r.v = u.v = d.v = v;
            }
            c.v = v;
            // Limits the height but leaves the velocity alone. The grey shading and the vertical
            // box in manage count on this range.
            c.h = clamp(c.h + v, -1.0f, 1.0f);
        }
}

// One corner of a cell: the grid point and its offset from the centre.
struct corner {
    kq_tliquidpoint *p;
    float lx, lz;
};

// The cell at (xi, zi) of the loops: P1, P2, P3, P4.
void cellcorners(const kq_tliquid *liquid, kq_tliquidpoint *grid, int xi, int zi, corner (&c)[4])
{
    const int cols = columns(liquid);
    // Loop indices run from -subdiv, grid indices from 0: with subdivx 2, xi -2 is column 0 and xi
    // 1 is column 3, whose right corner is column 4.
    const int row = zi + liquid->subdivz, point = xi + liquid->subdivx;
    const float cx = 2.0f * static_cast<float>(xi) * liquid->sizex;
    const float cz = 2.0f * static_cast<float>(zi) * liquid->sizez;
    const float left = cx - liquid->sizex, right = cx + liquid->sizex;
    const float top = cz - liquid->sizez, bottom = cz + liquid->sizez;
    // The corners go round the cell, not row by row, so they can be sent as one quad in this
    // order. The cell at (0, 0) is centred on the surface position.
    c[0] = {&grid[row * cols + point], left, top};
    c[1] = {&grid[row * cols + point + 1], right, top};
    c[2] = {&grid[(row + 1) * cols + point + 1], right, bottom};
    c[3] = {&grid[(row + 1) * cols + point], left, bottom};
}

// Calls f with the four corners of each cell, rows outermost. The corner array is reused, so f
// must not keep it, though the point pointers in it stay good as long as the grid does. Zero
// subdivisions on either axis mean no calls.
template <typename F> void forcells(const kq_tliquid *liquid, kq_tliquidpoint *grid, F &&f)
{
    corner c[4];
    for (int zi = -liquid->subdivz; zi < liquid->subdivz; zi++)
        for (int xi = -liquid->subdivx; xi < liquid->subdivx; xi++) {
            cellcorners(liquid, grid, xi, zi, c);
            f(c);
        }
}

// Shared by reflect and vertex so that reflections are computed for the heights drawn. With y 100,
// wavesize 20 and h -0.5 the result is 90.
float worldheight(const kq_tliquid *liquid, const kq_tliquidpoint *p)
{
    return liquid->pos[1] + liquid->wavesize * p->h;
}

// The eye's reflection coordinates: P1 to P3 from the first triangle, P4
// alone from the second; a shared point keeps the last cell's values.
void reflect(const kq_tliquid *liquid, kq_tliquidpoint *grid, float ex, float ey, float ez)
{
    const float x = liquid->pos[0], z = liquid->pos[2];
    // Cells run towards higher x and z, so an inner point gets its final coordinates from the cell
    // in which it is P1.
    forcells(liquid, grid, [&](corner(&c)[4]) {
        kq_math_facerefmap(ex, ey, ez, x + c[0].lx, worldheight(liquid, c[0].p), z + c[0].lz, x + c[1].lx,
                           worldheight(liquid, c[1].p), z + c[1].lz, x + c[2].lx, worldheight(liquid, c[2].p),
                           z + c[2].lz, &c[0].p->u, &c[0].p->w, &c[1].p->u, &c[1].p->w, &c[2].p->u, &c[2].p->w);
        // Throwaway results for P1 and P2, so the second triangle does not overwrite what the
        // first one stored.
        float u1, w1, u2, w2;
        kq_math_facerefmap(ex, ey, ez, x + c[0].lx, worldheight(liquid, c[0].p), z + c[0].lz, x + c[1].lx,
                           worldheight(liquid, c[1].p), z + c[1].lz, x + c[3].lx, worldheight(liquid, c[3].p),
                           z + c[3].lz, &u1, &w1, &u2, &w2, &c[3].p->u, &c[3].p->w);
    });
}

// One corner of the draw pass: the grey of its height, the wobbling base
// layer, the reflection.
void vertex(const kq_tliquid *liquid, const corner &c)
{
    // Rest height gives 128; crests darken and troughs brighten. The value saturates at 0 from h
    // 0.5 up and at 255 just before h -0.5.
    const float grey = clamp(128.0f - 256.0f * c.p->h, 0.0f, 255.0f);
    kq_render_vertex(liquid->pos[0] + c.lx, worldheight(liquid, c.p), liquid->pos[2] + c.lz, 255.0f, grey, grey,
                     grey);
    const float u0 = c.lx * 0.25f, w0 = c.lz * 0.25f;
    // The wobble angles come from the corner's offset and the shared phase, not from the cell. An
    // offset of 40 gives u0 10 and an angle of 160.
    const int a = kq_math_wrapmul(kq_math_floattoint(u0), 16);
    const int b = kq_math_wrapmul(kq_math_floattoint(w0), 16);
    const int wobble = kq_math_wrapadd(kq_math_wrapadd(b, liquid->wavephase), a);
    // The low eight bits of the offset are a fraction that is dropped here, so the layer moves in
    // whole units: 0x1234 gives 18.
    const float su = static_cast<float>(liquid->scrolloffset[0] >> 8);
    const float sw = static_cast<float>(liquid->scrolloffset[1] >> 8);
    kq_render_mapchannel(su + u0 + kq_math_getfcos(a) * kq_math_getfcos(wobble) * liquid->sizex * 0.25f,
                         sw + w0 + kq_math_getfcos(b) * kq_math_getfsin(wobble) * liquid->sizez * 0.25f);
    kq_render_mapchannel(c.p->u, c.p->w);
}

int scrollstep(int offset, int speed, int dt)
{
    // The mask wraps both ways: offset 0 with speed -1 and dt 1 becomes 65535.
    return kq_math_wrapadd(offset, kq_math_wrapmul(speed, dt)) & 0xffff;
}

} // namespace

// ---- lifecycle ----

kq_tliquid *kq_liquid_new()
{
    return static_cast<kq_tliquid *>(kq_mem_clearallocdebug(sizeof(kq_tliquid), kq_liquid_source, __LINE__));
}

// A new record has ref 0, so its first free gives -1 and destroys it; after one addref the first
// free returns 0 and the record lives on.
int kq_liquid_free(kq_tliquid *liquid)
{
    if (liquid == nullptr)
        return 0;
    const int ref = --liquid->ref;
    if (ref >= 0)
        return ref;
    // Runs before anything is released, so the grid and the record still exist during the
    // callback. It receives the parent, not the liquid.
    if (liquid->parentclass != nullptr && liquid->deleteparentclass != nullptr)
        liquid->deleteparentclass(liquid->parentclass);
    freegrid(liquid);
    kq_mem_deallocdebug(liquid, kq_liquid_source, __LINE__);
    return ref;
}

kq_tliquid *kq_liquid_addref(kq_tliquid *liquid)
{
    if (liquid != nullptr)
        liquid->ref++;
    return liquid;
}

int kq_liquid_getref(kq_tliquid *liquid)
{
    return orzero(liquid).ref;
}

void *kq_liquid_getparentclass(kq_tliquid *liquid)
{
    return orzero(liquid).parentclass;
}

// Replaces the pair without calling the previous callback.
kq_tliquid *kq_liquid_setparentclass(kq_tliquid *liquid, void *parentclass, kq_tdeleteparentclass deleteparentclass)
{
    if (liquid != nullptr) {
        liquid->parentclass = parentclass;
        liquid->deleteparentclass = deleteparentclass;
    }
    return liquid;
}

// ---- frame ----

int kq_liquid_manage(kq_tliquid *liquid, kq_tbase *level)
{
    if (liquid == nullptr)
        return 0;
    // Cleared before the tests so that either early return leaves the surface undrawn.
    liquid->flags &= ~kq_liquid_flagvisible;
    const int dt = kq_driver_gettimer();
    const float k = static_cast<float>(dt) * 0.03f / 7.0f;
    const float step = k < kq_liquid_maxstep ? k : kq_liquid_maxstep;
    kq_tworld3d *world = kq_base_getworld3d(level);
    // Stored even if the sector turns out not to be rendered, so the next test starts from an
    // up-to-date hint.
    liquid->sector = kq_world3d_testsector(world, liquid->sector, liquid->pos[0], liquid->pos[1], liquid->pos[2]);
    if (kq_world3d_issectorrendered(world, liquid->sector) == 0)
        return 0;
    // Wider than the drawn surface: subdivx 2 and sizex 10 give 80, while the farthest corner lies
    // 50 from the position.
    const float bx = static_cast<float>(liquid->subdivx) * liquid->sizex * 4.0f;
    const float by = liquid->wavesize * 4.0f;
    const float bz = static_cast<float>(liquid->subdivz) * liquid->sizez * 4.0f;
    const float radius = kq_driver_sqrt(bx * bx + by * by + bz * bz);
    if (kq_world3d_issphereboxvisible(world, liquid->sector, liquid->pos[0], liquid->pos[1], liquid->pos[2], radius,
                                      bx, by, bz) == 0)
        return 0;
    liquid->flags |= kq_liquid_flagvisible;
    // Past both tests, so scroll and waves stand still while the surface is out of view.
    liquid->scrolloffset[0] = scrollstep(liquid->scrolloffset[0], liquid->scroll[0], kq_driver_gettimer());
    liquid->scrolloffset[1] = scrollstep(liquid->scrolloffset[1], liquid->scroll[1], kq_driver_gettimer());
    if (kq_tliquidpoint *grid = points(liquid))
        wavestep(grid, 2 * liquid->subdivz + 1, columns(liquid), step);
    return 1;
}

void kq_liquid_display(kq_tliquid *liquid, kq_tbase *level)
{
    if (liquid == nullptr || (liquid->flags & kq_liquid_flagvisible) == 0)
        return;
    float ex = 0.0f, ey = 0.0f, ez = 0.0f;
    kq_base_getcamerapos(level, &ex, &ey, &ez);
    kq_render_camera(ex, ey, ez, kq_world3d_getmatrix(kq_base_getworld3d(level)));
    const int32_t *d = liquid->diffusecolor, *s = liquid->specularcolor;
    kq_render_shader(0, liquid->diffusematerial, d[0], d[1], d[2], d[3], kq_liquid_shaderdiffuse);
    kq_render_shader(1, liquid->specularmaterial, 255, s[1], s[2], s[3], kq_liquid_shaderspecular);
    kq_tliquidpoint *grid = points(liquid);
    // A full pass before drawing, since cells overwrite the coordinates of shared points; drawing
    // in the same loop would give neighbouring quads different values at one point.
    if (grid != nullptr)
        reflect(liquid, grid, ex, ey, ez);
    // The phase moves on when the surface is displayed, even without a grid, and the mask keeps it
    // from going negative.
    liquid->wavephase = kq_math_wrapadd(liquid->wavephase, kq_math_wrapmul(kq_sys_gettimer(), 2)) & 0x7fffffff;
    if (grid == nullptr)
        return;
    forcells(liquid, grid, [&](corner(&c)[4]) {
        kq_render_begin(kq_render_modetwoside);
        for (const corner &k : c)
            vertex(liquid, k);
        kq_render_end();
    });
}

// ---- properties ----

void kq_liquid_getpos(kq_tliquid *liquid, float *x, float *y, float *z)
{
    const kq_tliquid &l = orzero(liquid);
    put(x, l.pos[0]);
    put(y, l.pos[1]);
    put(z, l.pos[2]);
}

void kq_liquid_setpos(kq_tliquid *liquid, float x, float y, float z)
{
    if (liquid == nullptr)
        return;
    liquid->pos[0] = x;
    liquid->pos[1] = y;
    liquid->pos[2] = z;
}

void kq_liquid_getsize(kq_tliquid *liquid, float *sizex, float *sizez)
{
    put(sizex, orzero(liquid).sizex);
    put(sizez, orzero(liquid).sizez);
}

void kq_liquid_setsize(kq_tliquid *liquid, float sizex, float sizez)
{
    if (liquid == nullptr)
        return;
    liquid->sizex = sizex;
    liquid->sizez = sizez;
}

void kq_liquid_getsubdiv(kq_tliquid *liquid, int *subdivx, int *subdivz)
{
    put(subdivx, static_cast<int>(orzero(liquid).subdivx));
    put(subdivz, static_cast<int>(orzero(liquid).subdivz));
}

// The old grid goes before the new size is checked, so a refused size or failed allocation ends
// without a grid. Pointers from getpoint are invalid afterwards.
void kq_liquid_setsubdiv(kq_tliquid *liquid, int subdivx, int subdivz)
{
    if (liquid == nullptr)
        return;
    freegrid(liquid);
    liquid->scrolloffset[0] = liquid->scrolloffset[1] = 0;
    liquid->subdivx = liquid->subdivz = 0;
    const int64_t cols = 2 * static_cast<int64_t>(subdivx > 0 ? subdivx : 0) + 1;
    const int64_t rows = 2 * static_cast<int64_t>(subdivz > 0 ? subdivz : 0) + 1;
    // Counted in 64 bits, one factor at a time: the product itself can
    // pass what 64 bits hold.
    const int64_t maxpoints = kq_liquid_maxgridbytes / static_cast<int64_t>(sizeof(kq_tliquidpoint));
    // cols is at least 1, so the division is defined, and comparing rows with the quotient
    // replaces the product that might overflow.
    if (cols > maxpoints || rows > maxpoints / cols)
        return;
    kq_txarray *grid = kq_xarray_newarraydebug(sizeof(kq_tliquidpoint), kq_liquid_source, __LINE__);
    if (grid == nullptr)
        return;
    if (kq_xarray_insertblockdebug(grid, 0, static_cast<int>(rows * cols), kq_liquid_source, __LINE__) == nullptr) {
        kq_xarray_freedebug(grid, kq_liquid_source, __LINE__);
        return;
    }
    liquid->grid = grid;
    // Recovers the clamped subdivisions: 5 columns give 2 and a negative request gives 0. Set
    // last, so they change together with the grid.
    liquid->subdivx = static_cast<int32_t>((cols - 1) / 2);
    liquid->subdivz = static_cast<int32_t>((rows - 1) / 2);
}

void kq_liquid_getdiffusecolor(kq_tliquid *liquid, int *a, int *r, int *g, int *b)
{
    const int32_t *c = orzero(liquid).diffusecolor;
    put(a, static_cast<int>(c[0]));
    put(r, static_cast<int>(c[1]));
    put(g, static_cast<int>(c[2]));
    put(b, static_cast<int>(c[3]));
}

void kq_liquid_setdiffusecolor(kq_tliquid *liquid, int a, int r, int g, int b)
{
    if (liquid == nullptr)
        return;
    liquid->diffusecolor[0] = a;
    liquid->diffusecolor[1] = r;
    liquid->diffusecolor[2] = g;
    liquid->diffusecolor[3] = b;
}

int kq_liquid_getdiffusematerial(kq_tliquid *liquid)
{
    return orzero(liquid).diffusematerial;
}

void kq_liquid_setdiffusematerial(kq_tliquid *liquid, int material)
{
    if (liquid != nullptr)
        liquid->diffusematerial = material;
}

void kq_liquid_getspecularcolor(kq_tliquid *liquid, int *a, int *r, int *g, int *b)
{
    const int32_t *c = orzero(liquid).specularcolor;
    put(a, static_cast<int>(c[0]));
    put(r, static_cast<int>(c[1]));
    put(g, static_cast<int>(c[2]));
    put(b, static_cast<int>(c[3]));
}

void kq_liquid_setspecularcolor(kq_tliquid *liquid, int a, int r, int g, int b)
{
    if (liquid == nullptr)
        return;
    liquid->specularcolor[0] = a;
    liquid->specularcolor[1] = r;
    liquid->specularcolor[2] = g;
    liquid->specularcolor[3] = b;
}

int kq_liquid_getspecularmaterial(kq_tliquid *liquid)
{
    return orzero(liquid).specularmaterial;
}

void kq_liquid_setspecularmaterial(kq_tliquid *liquid, int material)
{
    if (liquid != nullptr)
        liquid->specularmaterial = material;
}

float kq_liquid_getwavesize(kq_tliquid *liquid)
{
    return orzero(liquid).wavesize;
}

void kq_liquid_setwavesize(kq_tliquid *liquid, float wavesize)
{
    if (liquid != nullptr)
        liquid->wavesize = wavesize;
}

void kq_liquid_getscroll(kq_tliquid *liquid, int *x, int *z)
{
    put(x, static_cast<int>(orzero(liquid).scroll[0]));
    put(z, static_cast<int>(orzero(liquid).scroll[1]));
}

// Speeds per timer unit in 1/256 steps of the base layer: speed 8 over 32 units adds 256, one
// whole step.
void kq_liquid_setscroll(kq_tliquid *liquid, int x, int z)
{
    if (liquid == nullptr)
        return;
    liquid->scroll[0] = x;
    liquid->scroll[1] = z;
}

kq_tliquidpoint *kq_liquid_getpoint(kq_tliquid *liquid, int row, int point)
{
    // Both upper bounds are inclusive, as 2 * subdiv is the last index. Without a grid, row 0 and
    // point 0 pass this test and points() supplies the null.
    if (liquid == nullptr || row < 0 || point < 0 || row > 2 * liquid->subdivz || point > 2 * liquid->subdivx)
        return nullptr;
    kq_tliquidpoint *grid = points(liquid);
    return grid != nullptr ? &grid[static_cast<int64_t>(row) * columns(liquid) + point] : nullptr;
}
