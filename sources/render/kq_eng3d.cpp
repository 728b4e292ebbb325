/*
 * Keeps the state of the 3D engine: the view and its clipping, the projection factor, the face and
 * point pools, the depth buckets and the table of drawing functions for software or hardware.
 * Installing lays the view over the screen, settles which flags the driver can honour, picks the
 * drawing table and allocates the memory; uninstalling takes this down again. At start-up the code
 * also lends its transform kernels to the object module and its camera and material readers to the
 * driver. The kernels read the factor and centre values prepared here, so changes of clipping or
 * field of view recompute the factor at once.
 */
#include "kq_eng3d.h"

#include <climits>

#include "kq_driver.h"
#include "kq_dsp.h"
#include "kq_field.h"
#include "kq_math.h"
#include "kq_eng3d_local.h"
#include "kq_mem.h"
#include "kq_profile.h"
#include "kq_render.h"
#include "kq_screen.h"
#include "kq_str.h"
#include "kq_sys.h"

// constinit makes this a constant initialisation, so the state is ready before any dynamic
// initialiser runs, including the two lending calls below.
constinit kq_teng3d ptr_teng3d{};

namespace {

// A clip rectangle of zero or negative height (bottom above top) must not
// divide the factor by 0 or turn it over.
void kq_eng3d_setfactor(int halfangle)
{
    int height = ptr_teng3dview.clipymax + 1 - ptr_teng3dview.clipymin;
    if (height < 1)
        height = 1;
    // Turns the half angle into a scale per row, shared by x and y. For rows 0 to 479 and a
    // tangent of 1 it is 2 / 480 = 1 / 240, so a point at depth 240 is projected one pixel per
    // unit. Callers must set the clip rows first.
    ptr_teng3dview.genericfov = 2.0f * kq_math_getftan(halfangle) / static_cast<float>(height);
}

// The entries are matched by position with the fields of the structure, so their order must not
// change. The table is static because its address is handed to the object module.
const kq_tobj3dpipelinelend kq_eng3d_obj3dlend = {
    kq_eng3d_rotatepts3d,
    kq_eng3d_rotatepts3dfix,
    kq_eng3d_rotateblendpts3d,
    kq_eng3d_rotateblendpts3dfix,
    kq_eng3d_rotatepts2d,
    kq_eng3d_rotatepts2dfix,
    kq_eng3d_rotateblendpts2d,
    kq_eng3d_rotateblendpts2dfix,
    kq_eng3d_rotatenorm3d,
    kq_eng3d_rotateblendnorm3d,
    kq_eng3d_morph3d,
    kq_eng3d_checkspherevisibility,
    kq_eng3d_checkboxvisibility,
    kq_eng3d_render3d,
    kq_eng3d_render3dnoclip,
    kq_eng3d_render4d,
    kq_eng3d_render4dnoclip,
};

// The object's rotation, M p.
inline void rotate(const kq_tmatrix *m, const kq_tvector3 &p, float &x, float &y, float &z)
{
    // The nine cells are read row by row. The results go to separate variables, since writing them
    // into p would spoil the inputs of the next row.
    const float *c = m->cell;
    x = c[0] * p.x + c[1] * p.y + c[2] * p.z;
    y = c[3] * p.x + c[4] * p.y + c[5] * p.z;
    z = c[6] * p.x + c[7] * p.y + c[8] * p.z;
}

inline void project(const kq_teng3drotate *b, float factor, const kq_tvector3 &q, kq_tvector3 &out)
{
    // Depths of 1 or less divide as if they were 1, which avoids a division by zero and a mirrored
    // image behind the eye. With factor 1 / 240, x = 10 and z = 100, s is 2.4 and the point lands
    // 24 pixels right of the centre.
    const float s = 1.0f / ((q.z > 1.0f ? q.z : 1.0f) * factor);
    out.x = q.x * s + b->centrex;
    out.y = q.y * s + b->centrey;
    // The true depth is passed on, not the one limited to 1, so later steps can still tell a point
    // in front of the near limit.
    out.z = q.z;
}

// One loop for the ten transform kernels: the new camera value of each
// point, blended or not, then projected or not. Scripts build blocks too:
// one missing an array or matrix that the kernel uses does nothing.
template <bool rotated, bool translated, bool blended, bool projected>
void transform(const kq_teng3drotate *b)
{
    // A kernel asks only for what it uses: the matrix when it rotates, the projected array when it
    // projects. An empty or negative count simply runs no loop.
    if (b == nullptr || b->source == nullptr || b->camera == nullptr || (projected && b->projected == nullptr) ||
        (rotated && b->matrix == nullptr))
        return;
    const int n = b->count;
    const kq_tvector3 *src = b->source;
    kq_tvector3 *dst = b->camera;
    kq_tvector3 *out = b->projected;
    const float factor = ptr_teng3dview.genericfov;
    const float tx = b->translationx, ty = b->translationy, tz = b->translationz;
    for (int i = 0; i < n; i++) {
        // The new value is built in locals before the camera array is written, so an unblended
        // kernel can have source and camera on the same array.
        float x, y, z;
        if (rotated)
            rotate(b->matrix, src[i], x, y, z);
        else
            x = src[i].x, y = src[i].y, z = src[i].z;
        // Not adding 0 keeps a normal's -0.
        if (translated) {
            x += tx;
            y += ty;
            z += tz;
        }
        if (blended) {
            // The camera array must already hold the previous pose, since it is both read and
            // written. An old 8, a new 16 and a blend of 0.25 give 10; a blend of 0 keeps the old
            // value. Projection comes afterwards and therefore uses the blended point.
            dst[i].x += (x - dst[i].x) * b->blend;
            dst[i].y += (y - dst[i].y) * b->blend;
            dst[i].z += (z - dst[i].z) * b->blend;
        } else {
            dst[i] = {x, y, z};
        }
        if (projected)
            project(b, factor, dst[i], out[i]);
    }
}

} // namespace

// The object module runs the kernels, asks the visibility tests and hands
// faces over.
[[maybe_unused]] const bool kq_eng3d_obj3dlent = (kq_obj3d_setpipelinelend(&kq_eng3d_obj3dlend), true);

namespace {

kq_tbitmap *kq_eng3d_asbitmap(void *picture)
{
    // The lending table passes pictures as untyped pointers, so its entries cast back here. It may
    // be given only pointers that came from bitmaps.
    return static_cast<kq_tbitmap *>(picture);
}

// The driver's OpenGL back end reads the frame's camera and clipping and
// the materials' textures through these.
const kq_tdriverrender3dlend kq_eng3d_driverlend = {
    kq_eng3d_getflag,
    kq_eng3d_getfov,
    [](int *xmin, int *ymin, int *xmax, int *ymax) {
        *xmin = ptr_teng3dview.clipxmin;
        *ymin = ptr_teng3dview.clipymin;
        *xmax = ptr_teng3dview.clipxmax;
        *ymax = ptr_teng3dview.clipymax;
    },
    kq_eng3d_getclippingzmax,
    kq_eng3d_getbackgroundcolor,
    kq_math_getftan,
    kq_material3d_arraygetmaterial,
    kq_material3d_getmipmap,
    kq_material3d_getfiltering,
    kq_material3d_getcompression,
    kq_material3d_isdynamic,
    kq_material3d_getcardhandle3d,
    kq_material3d_setcardhandle3d,
    kq_material3d_getcachedtextureinfo,
    [](kq_tmaterial3d *material) -> void * { return kq_material3d_opencachedtexturequality(material); },
    [](void *quality, int type) {
        // The handle is the one returned by the opening entry above, and is released by the
        // closing entry that follows.
        return kq_material3d_readtexturequality(static_cast<kq_ttexturequality *>(quality), type);
    },
    [](void *quality) { kq_material3d_closetexturequality(static_cast<kq_ttexturequality *>(quality)); },
    [](kq_tmaterial3d *material, int type, int side) -> void * {
        return kq_material3d_getcachedtexture(material, type, side);
    },
    [](void *picture) -> const void * {
        // Null is answered here with null, and with size 0 in the next entry, so the driver may
        // ask about a texture that could not be made.
        return picture != nullptr ? kq_bitmap_getpicture(kq_eng3d_asbitmap(picture)) : nullptr;
    },
    [](void *picture) { return picture != nullptr ? kq_bitmap_getsize(kq_eng3d_asbitmap(picture)) : 0; },
    [](void *picture) {
        if (picture != nullptr)
            kq_bitmap_free(kq_eng3d_asbitmap(picture));
    },
};

} // namespace

// The registration is the side effect of initialising this constant, and the comma makes its value
// true. It runs before main code uses the engine, so the setter must work without anything being
// installed.
[[maybe_unused]] const bool kq_eng3d_driverlent = (kq_driver_setrender3dlend(&kq_eng3d_driverlend), true);

namespace {

// The face and point pools, and each growth by a quarter, stay within
// what one block (and an int byte count) can hold.
constexpr int64_t kq_eng3d_poolbytesmax =
    static_cast<int64_t>(INT32_MAX) < static_cast<int64_t>(kq_mem_sizemax) ? INT32_MAX : kq_mem_sizemax;
// Dividing the byte limit by the cell size gives the largest pool that fits one block. The same is
// done for faces, whose cells have another size.
constexpr int kq_eng3d_pointcellmax = static_cast<int>(kq_eng3d_poolbytesmax / sizeof(kq_teng3dpoint));
constexpr int kq_eng3d_facecellmax = static_cast<int>(kq_eng3d_poolbytesmax / sizeof(kq_teng3dface));
// n + n / 4 of a budget b must stay below both limits: 3b points, b faces.
constexpr int kq_eng3d_budgetmaxof(int cellmax, int per)
{
    // Four fifths leave room for one growth by a quarter. With cellmax 1000 and 3 cells per face
    // the budget is 800 / 3 = 266: that is 798 points, and 798 + 199 = 997 still fits.
    return static_cast<int>((static_cast<int64_t>(cellmax) * 4 / 5) / per);
}
// The smaller of the two budgets wins, because one face budget sizes both pools.
constexpr int kq_eng3d_budgetmax = kq_eng3d_budgetmaxof(kq_eng3d_pointcellmax, 3) <
                                           kq_eng3d_budgetmaxof(kq_eng3d_facecellmax, 1)
                                       ? kq_eng3d_budgetmaxof(kq_eng3d_pointcellmax, 3)
                                       : kq_eng3d_budgetmaxof(kq_eng3d_facecellmax, 1);
// Stops the build if a change of the point structure or the limits breaks the promise above. The
// 64-bit casts keep the check itself from overflowing.
static_assert(static_cast<int64_t>(kq_eng3d_budgetmax) * 3 * 5 / 4 * static_cast<int64_t>(sizeof(kq_teng3dpoint)) <=
              kq_eng3d_poolbytesmax);

int kq_eng3d_clamp(int value, int low, int high)
{
    return value < low ? low : (value > high ? high : value);
}

void kq_eng3d_softstart()
{
    // This and the following small functions give the software renderer the shape of the drawing
    // table, so faces can be sent without asking which renderer is in use.
    kq_render_start();
}

void kq_eng3d_softstop()
{
    kq_render_stop();
}

void kq_eng3d_softshader(kq_tmaterial3d *material, int type, int doubleside)
{
    kq_render_polygonshader(material, type, doubleside);
}

void kq_eng3d_softbegin(int nbvertex)
{
    kq_render_polygonbegin(nbvertex);
}

void kq_eng3d_softvertex(float x, float y, float depth, float a, float r, float g, float b, float u, float v)
{
    kq_render_polygonvertex(x, y, depth, a, r, g, b, u, v);
}

void kq_eng3d_softend()
{
    kq_render_polygonend();
}

void kq_eng3d_softflush()
{
    kq_render_flush();
}

void kq_eng3d_softclearscreen()
{
    kq_render_clearscreen();
}

void kq_eng3d_hardflush()
{
    kq_driver_screenflush3d();
}

// Filled by position, in the same order as the hardware table below: start, stop, shader, begin,
// vertex, end, flush, clear. Swapping two entries with the same signature would still compile.
const kq_teng3dbackend kq_eng3d_softcolumn = {
    kq_eng3d_softstart, kq_eng3d_softstop, kq_eng3d_softshader, kq_eng3d_softbegin,
    kq_eng3d_softvertex, kq_eng3d_softend, kq_eng3d_softflush,  kq_eng3d_softclearscreen,
};

const kq_teng3dbackend kq_eng3d_hardcolumn = {
    kq_driver_render3dstart,  kq_driver_render3dstop,   kq_driver_render3dshader, kq_driver_render3dbegin,
    kq_driver_render3dvertex, kq_driver_render3dend,    kq_eng3d_hardflush,       kq_driver_render3dclearscreen,
};

// The frame buffer and the view over the whole screen of the current mode.
void kq_eng3d_layoutscreen()
{
    // Only the address is stored; the buffer belongs to the screen module. kq_eng3d_followscreen
    // fetches it again because it can change without a change of size.
    ptr_teng3d.screenbuffer = kq_screen_getbuffer();
    ptr_teng3dview.flags |= kq_eng3d_flagoutput;
    const int sizex = kq_screen_getsizex();
    const int sizey = kq_screen_getsizey();
    ptr_teng3dview.clipxmin = 0;
    ptr_teng3dview.clipxmax = sizex - 1;
    ptr_teng3dview.clipymin = 0;
    ptr_teng3dview.clipymax = sizey - 1;
    // Two bytes per pixel, as in rowpitch: a 640 by 480 screen gives 614400 bytes.
    ptr_teng3d.clipareabytes = (ptr_teng3dview.clipymax - ptr_teng3dview.clipymin + 1) *
                               (ptr_teng3dview.clipxmax + 1 - ptr_teng3dview.clipxmin) * 2;
    ptr_teng3dview.clipleft = static_cast<float>(ptr_teng3dview.clipxmin);
    ptr_teng3dview.cliptop = static_cast<float>(ptr_teng3dview.clipymin);
    // The integer limits include the last pixel, while the float right and bottom edges lie one
    // past it: width 640 gives clipxmax 639 and clipright 640.
    ptr_teng3dview.clipright = static_cast<float>(ptr_teng3dview.clipxmax + 1);
    ptr_teng3dview.clipbottom = static_cast<float>(ptr_teng3dview.clipymax + 1);
    // These two sizes are what kq_eng3d_followscreen compares with the current mode to notice a
    // change.
    ptr_teng3d.rowlength = sizex;
    ptr_teng3d.rowcount = sizey;
    ptr_teng3d.rowpitch = sizex * 2;
    ptr_teng3dview.centrex = static_cast<float>(sizex >> 1);
    ptr_teng3dview.centrey = static_cast<float>(sizey >> 1);
}

kq_teng3dpoint *kq_eng3d_newbuffer()
{
    // The cells start zeroed. kq_eng3d_uninstall releases both buffers made this way.
    return static_cast<kq_teng3dpoint *>(kq_mem_clearallocdebug(
        static_cast<int>(kq_eng3d_nbbufferpoint * sizeof(kq_teng3dpoint)), __FILE__, __LINE__));
}

} // namespace

int kq_eng3d_getfacebudgetmax()
{
    return kq_eng3d_budgetmax;
}

int kq_eng3d_getpoolgrowth(int nbcell, int cellsize)
{
    // Senseless arguments give 0, which kq_eng3d_growpool takes as no growth.
    if (nbcell < 0 || cellsize <= 0)
        return 0;
    // 1000 cells become 1250, but fewer than 4 cells add nothing. The sum is 64 bits wide and is
    // then held to what one block can contain, so the result fits an int.
    const int64_t grown = static_cast<int64_t>(nbcell) + (nbcell >> 2);
    const int64_t cellmax = kq_eng3d_poolbytesmax / cellsize;
    return static_cast<int>(grown < cellmax ? grown : cellmax);
}

// Grows a pool by a quarter after a frame that ran out of it; the old pool
// stays when the larger one cannot be made.
static void kq_eng3d_growpool(kq_tmemarray **pool, int cellsize)
{
    const int n = kq_memarray_getnbcell(*pool);
    const int grown = kq_eng3d_getpoolgrowth(n, cellsize);
    // Covers a pool already at its limit as well as one too small to gain a cell.
    if (grown <= n)
        return;
    kq_tmemarray *larger = kq_memarray_new(cellsize, grown);
    if (larger == nullptr)
        return;
    // The cells are not copied, so nothing may still point into the old pool. The new one is made
    // first, which is why a failed allocation leaves a usable pool.
    kq_memarray_free(*pool);
    *pool = larger;
}

void kq_eng3d_growpools()
{
    if (ptr_teng3d.pointoverflow != 0) {
        kq_eng3d_growpool(&ptr_teng3d.pointpool, sizeof(kq_teng3dpoint));
        // Cleared even when no larger pool could be made. Another attempt then waits until a later
        // frame runs short again. Points and faces are handled apart, since one can run out
        // without the other.
        ptr_teng3d.pointoverflow = 0;
    }
    if (ptr_teng3d.faceoverflow != 0) {
        kq_eng3d_growpool(&ptr_teng3d.facepool, sizeof(kq_teng3dface));
        ptr_teng3d.faceoverflow = 0;
    }
}

void kq_eng3d_followscreen()
{
    // Changing the layout during an open frame would mix two sizes in one picture, so the check
    // waits until the frame is closed.
    if (ptr_teng3dview.installed == 0 || ptr_teng3d.displaydepth != 0)
        return;
    if (kq_screen_getsizex() == ptr_teng3d.rowlength && kq_screen_getsizey() == ptr_teng3d.rowcount) {
        ptr_teng3d.screenbuffer = kq_screen_getbuffer();
        return;
    }
    // The rows, runs and depths of the old size go with it; the field of
    // view stays, spread over the new height.
    kq_render_sync();
    // The clip rectangle goes back to the whole screen, so one set earlier by kq_eng3d_setclipping
    // must be set again by its owner. The factor is computed next because it needs the new height.
    kq_eng3d_layoutscreen();
    kq_eng3d_setfactor((ptr_teng3dview.fov + 1) >> 1);
    kq_render_uninstall();
    kq_render_install();
}

void kq_eng3d_install(uint32_t flags, int facebudget)
{
    if (ptr_teng3dview.installed != 0) {
        kq_sys_interrupt("Error, eng3d is allready installed!", __FILE__, __LINE__);
        return;
    }
    // Must come before the layout, which adds the output flag to this word; storing the caller's
    // flags later would erase it.
    ptr_teng3dview.flags = flags;
    ptr_teng3dcol3dinfo = kq_teng3dcol3dinfo{};
    ptr_teng3dview.installed = 1;
    ptr_teng3d.displaydepth = 0;
    kq_eng3d_layoutscreen();

    ptr_teng3dview.farz = 32767;
    ptr_teng3dview.farzf = 32767.0f;
    ptr_teng3dview.fov = 2048;
    // Half of the 2048 stored above. It comes after the layout so that the height is the real one.
    kq_eng3d_setfactor(1024);

    ptr_teng3d.backgroundred = 0;
    ptr_teng3d.backgroundgreen = 0;
    ptr_teng3d.backgroundblue = 0;
    ptr_teng3d.brightness = 0;
    ptr_teng3d.contrast = 0;

    // A wish for hardware is dropped when the driver has none. This is decided before the later
    // steps, which test the flag to choose the tables, the pools' partner and the driver's
    // installation.
    if (kq_driver_extgetint(kq_driverext_hardware) == 0)
        ptr_teng3dview.flags &= ~kq_eng3d_flaghardware;

    // Zeroed memory makes each bucket an empty list.
    ptr_teng3d.bucket = static_cast<kq_teng3dface **>(kq_mem_clearallocdebug(
        static_cast<int>(kq_eng3d_nbbucket * sizeof(kq_teng3dface *)), __FILE__, __LINE__));
    ptr_teng3d.bucketmin = kq_eng3d_bucketminreset;
    ptr_teng3d.bucketmax = kq_eng3d_bucketmaxreset;

    kq_render_install();

    // Without hardware the camera-space and geometry flags are removed whatever the caller asked
    // for.
    if ((ptr_teng3dview.flags & kq_eng3d_flaghardware) == 0)
        ptr_teng3dview.flags &= ~(kq_eng3d_flagcameraspace | kq_eng3d_flagstaticgeom | kq_eng3d_flagdynamicgeom);
    if ((ptr_teng3dview.flags & (kq_eng3d_flagwireframe | kq_eng3d_flagnotexture)) != 0)
        ptr_teng3dview.flags |= kq_eng3d_flagsinglechannel;

    // Camera space follows the driver alone, so it can be switched on here unasked. Static and
    // dynamic geometry can only be removed, so they need both the caller's flag and the driver's
    // support.
    if ((ptr_teng3dview.flags & kq_eng3d_flaghardware) != 0) {
        if (kq_driver_extgetint(kq_driverext_immediatefaces) != 0)
            ptr_teng3dview.flags |= kq_eng3d_flagcameraspace;
        else
            ptr_teng3dview.flags &= ~kq_eng3d_flagcameraspace;
        if (kq_driver_extgetint(kq_driverext_staticgeometry) == 0)
            ptr_teng3dview.flags &= ~kq_eng3d_flagstaticgeom;
        if (kq_driver_extgetint(kq_driverext_dynamicgeometry) == 0)
            ptr_teng3dview.flags &= ~kq_eng3d_flagdynamicgeom;
        ptr_teng3d.backend = kq_eng3d_hardcolumn;
    } else {
        ptr_teng3d.backend = kq_eng3d_softcolumn;
    }

    // The upper limit guarantees that the pools, and one growth of each, fit a block. The point
    // pool gets three cells per face: a budget of 4000 makes 12000 points.
    ptr_teng3d.facebudget = kq_eng3d_clamp(facebudget, kq_eng3d_facebudgetmin, kq_eng3d_budgetmax);
    ptr_teng3d.pointpool = kq_memarray_new(sizeof(kq_teng3dpoint), 3 * ptr_teng3d.facebudget);
    ptr_teng3d.pointoverflow = 0;
    ptr_teng3d.facepool = kq_memarray_new(sizeof(kq_teng3dface), ptr_teng3d.facebudget);
    ptr_teng3d.faceoverflow = 0;
    ptr_teng3d.nbbatch = 0;

    ptr_teng3d.clipbuffer = kq_eng3d_newbuffer();
    ptr_teng3d.vertexbuffer = kq_eng3d_newbuffer();
    ptr_teng3d.nbvertex = 0;

    // The driver starts last, when the view, flags and pools it may ask for are in place.
    // Uninstalling stops it first.
    if (kq_driver_extgetint(kq_driverext_hardware) != 0 && (ptr_teng3dview.flags & kq_eng3d_flaghardware) != 0)
        kq_driver_render3dinstall();
}

void kq_eng3d_uninstall()
{
    if (ptr_teng3dview.installed == 0) {
        kq_sys_interrupt("Error, eng3d is not installed!", __FILE__, __LINE__);
        return;
    }
    // A frame left open ends here: its faces go with the pools, and the
    // next installation opens frames again.
    if (ptr_teng3d.displaydepth != 0) {
        ptr_teng3d.displaydepth = 0;
        // Closes the time measurement along with the frame, so that the render element is not left
        // running.
        kq_profile_endelementtime(kq_profile_elementrender);
    }
    // Tests the hardware flag, so it must run before the flags are cleared at the end, and before
    // the memory of the engine is released.
    if (kq_driver_extgetint(kq_driverext_hardware) != 0 && (ptr_teng3dview.flags & kq_eng3d_flaghardware) != 0)
        kq_driver_render3duninstall();
    kq_mem_deallocdebug(ptr_teng3d.bucket, __FILE__, __LINE__);
    ptr_teng3d.bucket = nullptr;
    ptr_teng3d.bucketmin = kq_eng3d_bucketminreset;
    ptr_teng3d.bucketmax = kq_eng3d_bucketmaxreset;
    kq_render_uninstall();
    kq_memarray_free(ptr_teng3d.pointpool);
    ptr_teng3d.pointpool = nullptr;
    kq_memarray_free(ptr_teng3d.facepool);
    ptr_teng3d.facepool = nullptr;
    ptr_teng3d.pointoverflow = 0;
    ptr_teng3d.faceoverflow = 0;
    ptr_teng3d.nbbatch = 0;
    kq_mem_deallocdebug(ptr_teng3d.clipbuffer, __FILE__, __LINE__);
    ptr_teng3d.clipbuffer = nullptr;
    kq_mem_deallocdebug(ptr_teng3d.vertexbuffer, __FILE__, __LINE__);
    ptr_teng3d.vertexbuffer = nullptr;
    ptr_teng3d.nbvertex = 0;
    ptr_teng3dview.installed = 0;
    ptr_teng3dview.flags = 0;
    // Every entry a no-op until the next install.
    ptr_teng3d.backend = kq_teng3dbackend{};
}

int kq_eng3d_isinstalled()
{
    return ptr_teng3dview.installed;
}

int kq_eng3d_isdisplaying()
{
    // Gives the depth itself, so any value but 0 means a frame is open.
    return ptr_teng3d.displaydepth;
}

void kq_eng3d_switchtowireframe()
{
    // Only a software installation can be switched; with hardware the call leaves the flags alone.
    if (ptr_teng3dview.installed != 0 && (ptr_teng3dview.flags & (kq_eng3d_flaghardware | kq_eng3d_flagwireframe)) == 0)
        ptr_teng3dview.flags |= kq_eng3d_flagwireframe;
}

void kq_eng3d_switchtozbuffer()
{
    // The reverse of the wireframe switch, again for software only. It also removes the no-texture
    // flag, since either one would keep surfaces from being drawn normally.
    if (ptr_teng3dview.installed != 0 && (ptr_teng3dview.flags & kq_eng3d_flaghardware) == 0 &&
        (ptr_teng3dview.flags & (kq_eng3d_flagwireframe | kq_eng3d_flagnotexture)) != 0)
        ptr_teng3dview.flags &= ~(kq_eng3d_flagwireframe | kq_eng3d_flagnotexture);
}

void kq_eng3d_getbackgroundcolor(int *red, int *green, int *blue)
{
    // A caller may pass null for a part it does not need. The driver reads the colour through this
    // same function.
    if (red != nullptr)
        *red = ptr_teng3d.backgroundred;
    if (green != nullptr)
        *green = ptr_teng3d.backgroundgreen;
    if (blue != nullptr)
        *blue = ptr_teng3d.backgroundblue;
}

void kq_eng3d_setbackgroundcolor(int red, int green, int blue)
{
    // Out-of-range parts are limited one by one: 300 becomes 255 and -5 becomes 0.
    ptr_teng3d.backgroundred = kq_eng3d_clamp(red, 0, 255);
    ptr_teng3d.backgroundgreen = kq_eng3d_clamp(green, 0, 255);
    ptr_teng3d.backgroundblue = kq_eng3d_clamp(blue, 0, 255);
}

int kq_eng3d_getbrightness()
{
    return ptr_teng3d.brightness;
}

void kq_eng3d_setbrightness(int value)
{
    // Negative values are allowed, down to -255; installing sets 0 again. Contrast follows the
    // same rule.
    ptr_teng3d.brightness = kq_eng3d_clamp(value, -255, 255);
}

int kq_eng3d_getcontrast()
{
    return ptr_teng3d.contrast;
}

void kq_eng3d_setcontrast(int value)
{
    ptr_teng3d.contrast = kq_eng3d_clamp(value, -255, 255);
}

float kq_eng3d_convertscreentorenderx(float x)
{
    const int w = kq_screen_getsizex();
    // Render units span 256 across the screen at any resolution: pixel 320 of 640 is 128. A width
    // of 0 gives 0 instead of a division by zero.
    return w != 0 ? x * 256.0f / static_cast<float>(w) : 0.0f;
}

float kq_eng3d_convertscreentorendery(float y)
{
    const int h = kq_screen_getsizey();
    return h != 0 ? y * 256.0f / static_cast<float>(h) : 0.0f;
}

float kq_eng3d_convertrendertoscreenx(float x)
{
    // The way back, where 128 on a 640 wide screen is 320. There is no division by the size, so a
    // size of 0 needs no test.
    return static_cast<float>(kq_screen_getsizex()) * x / 256.0f;
}

float kq_eng3d_convertrendertoscreeny(float y)
{
    return static_cast<float>(kq_screen_getsizey()) * y / 256.0f;
}

int kq_eng3d_getvramusage()
{
    if (ptr_teng3dview.installed == 0)
        return 0;
    // The driver knows the figure for hardware; in software it is the renderer's own count of
    // texture memory.
    if ((ptr_teng3dview.flags & kq_eng3d_flaghardware) != 0)
        return kq_driver_extgetint(kq_driverext_videomemory);
    return ptr_tglobalrender.texturememory;
}

uint32_t kq_eng3d_getflag()
{
    return ptr_teng3dview.flags;
}

void kq_eng3d_setclipping(int left, int right, int top, int bottom, int far)
{
    kq_render_sync();
    const int sizex = kq_screen_getsizex();
    const int sizey = kq_screen_getsizey();
    // First the rectangle is only trimmed where it sticks out of the screen. It can become empty
    // here, and that must be seen before the limits are pulled back inside.
    if (left < 0)
        left = 0;
    if (top < 0)
        top = 0;
    if (right >= sizex)
        right = sizex - 1;
    if (bottom >= sizey)
        bottom = sizey - 1;
    // On a 640 wide screen, left 700 and right 800 become 700 and 639, so output is switched off.
    // Testing after the next step would see 639 to 639, a visible column.
    if (right < left || bottom < top)
        ptr_teng3dview.flags &= ~kq_eng3d_flagoutput;
    else
        ptr_teng3dview.flags |= kq_eng3d_flagoutput;
    // Even a rectangle with output off is brought back onto the screen, so the values stored below
    // are coordinates inside it.
    if (right < 0)
        right = 0;
    if (bottom < 0)
        bottom = 0;
    if (left >= sizex)
        left = sizex - 1;
    if (top >= sizey)
        top = sizey - 1;

    // The projection centre moves to the middle of the rectangle, so a partial view is centred in
    // itself: 100 to 299 gives 199, the half being dropped.
    ptr_teng3dview.centrex = static_cast<float>((left + right) >> 1);
    ptr_teng3dview.centrey = static_cast<float>((top + bottom) >> 1);
    ptr_teng3dview.clipxmin = left;
    ptr_teng3dview.clipleft = static_cast<float>(left);
    ptr_teng3dview.clipxmax = right;
    ptr_teng3dview.clipright = static_cast<float>(right + 1);
    ptr_teng3dview.clipymin = top;
    ptr_teng3dview.cliptop = static_cast<float>(top);
    ptr_teng3dview.clipymax = bottom;
    ptr_teng3dview.clipbottom = static_cast<float>(bottom + 1);
    // The field of view is unchanged but the height may not be, so the factor is made again from
    // the new rows.
    kq_eng3d_setfactor((ptr_teng3dview.fov + 1) >> 1);

    // Every depth below the far distance must fall into one of the 32767
    // buckets after the shift.
    float f = static_cast<float>(far);
    // Finds the smallest shift that fits: for 100000, 32767 and 65534 are too small and 131068 is
    // enough, so the shift is 2 and the farthest depth lands at 25000. Distances below 1 become 1
    // with no shift.
    int shift = 0;
    if (f > static_cast<float>(kq_eng3d_farmax)) {
        far = kq_eng3d_farmax;
        shift = 8;
    } else if (f < 1.0f) {
        far = 1;
    } else {
        while (shift < 8 && far > (32767 << shift))
            shift++;
    }
    ptr_teng3dview.farz = far;
    ptr_teng3dview.farzf = static_cast<float>(far);
    ptr_teng3d.bucketshift = shift;
}

int kq_eng3d_getclippingxmin()
{
    return ptr_teng3dview.clipxmin;
}

int kq_eng3d_getclippingxmax()
{
    return ptr_teng3dview.clipxmax;
}

int kq_eng3d_getclippingymin()
{
    return ptr_teng3dview.clipymin;
}

int kq_eng3d_getclippingymax()
{
    return ptr_teng3dview.clipymax;
}

int kq_eng3d_getclippingzmax()
{
    return ptr_teng3dview.farz;
}

void kq_eng3d_setfov(int fov)
{
    // The factor may not change inside a frame, as points already projected would no longer match
    // later ones.
    if (ptr_teng3d.displaydepth != 0) {
        kq_sys_interrupt("Error, eng3d is allready started!", __FILE__, __LINE__);
        return;
    }
    int half;
    if (fov > 3000) {
        fov = 3000;
        half = 1500;
    } else if (fov < 256) {
        fov = 256;
        half = 128;
    } else {
        // Halves round up: 1001 gives 501. The limits 256 and 3000 are applied first, and the same
        // rounding is used where the factor is rebuilt from the stored value.
        half = (fov + 1) >> 1;
    }
    ptr_teng3dview.fov = fov;
    kq_eng3d_setfactor(half);
}

int kq_eng3d_getfov()
{
    return ptr_teng3dview.fov;
}

float kq_eng3d_getgenericfov()
{
    return ptr_teng3dview.genericfov;
}

void kq_eng3d_setweldingsize(float distance)
{
    // Written as a negated comparison so that a NaN also becomes 0, which a plain test for less
    // than 0 would let through.
    if (!(distance >= 0.0f))
        distance = 0.0f;
    else if (distance > 256.0f)
        distance = 256.0f;
    ptr_teng3dview.weldingsize = distance;
    char text[kq_str_size];
    // Stored in 1/256 steps as a whole number: 0.5 is written as "128". The getter returns the
    // float kept in the view, without this rounding.
    kq_str_inttodec(text, kq_math_floattoint(distance * 256.0f));
    kq_field_setnamedkeyvalue(kq_sys_getfield(), "importer_weldingsize", text);
}

float kq_eng3d_getweldingsize()
{
    return ptr_teng3dview.weldingsize;
}

void kq_eng3d_rotatepts3d(const kq_teng3drotate *block)
{
    // The four switches are rotated, translated, blended and projected, in that order, for this
    // and the kernels below.
    transform<true, true, false, false>(block);
}

void kq_eng3d_rotatepts3dfix(const kq_teng3drotate *block)
{
    // Leaves out the rotation, so the block needs no matrix.
    transform<false, true, false, false>(block);
}

void kq_eng3d_rotateblendpts3d(const kq_teng3drotate *block)
{
    transform<true, true, true, false>(block);
}

void kq_eng3d_rotateblendpts3dfix(const kq_teng3drotate *block)
{
    transform<false, true, true, false>(block);
}

void kq_eng3d_rotatepts2d(const kq_teng3drotate *block)
{
    transform<true, true, false, true>(block);
}

void kq_eng3d_rotatepts2dfix(const kq_teng3drotate *block)
{
    transform<false, true, false, true>(block);
}

void kq_eng3d_rotateblendpts2d(const kq_teng3drotate *block)
{
    transform<true, true, true, true>(block);
}

void kq_eng3d_rotateblendpts2dfix(const kq_teng3drotate *block)
{
    transform<false, true, true, true>(block);
}

void kq_eng3d_rotatenorm3d(const kq_teng3drotate *block)
{
    // Normals are directions, so they are rotated without the translation; adding it would change
    // where they point.
    transform<true, false, false, false>(block);
}

void kq_eng3d_rotateblendnorm3d(const kq_teng3drotate *block)
{
    transform<true, false, true, false>(block);
}

void kq_eng3d_morph3d(const kq_teng3drotate *block)
{
    // This kernel uses the block's arrays in other roles: source receives the result, camera is
    // the start shape and projected the end shape.
    if (block == nullptr || block->source == nullptr || block->camera == nullptr || block->projected == nullptr)
        return;
    const int n = block->count;
    const float f = block->factor;
    kq_tvector3 *out = block->source;
    const kq_tvector3 *a = block->camera;
    const kq_tvector3 *b = block->projected;
    for (int i = 0; i < n; i++) {
        // A factor of 0 gives the start, 1 the end, and 0.25 between 8 and 16 gives 10. The factor
        // is not limited, so values outside 0 to 1 go past the two shapes.
        out[i].x = a[i].x + (b[i].x - a[i].x) * f;
        out[i].y = a[i].y + (b[i].y - a[i].y) * f;
        out[i].z = a[i].z + (b[i].z - a[i].z) * f;
    }
}

int kq_eng3d_getcol3dtype()
{
    // The values read and set from here on live in one shared record, so a getter returns what was
    // stored last, by whichever caller. Installing the engine resets the record; uninstalling
    // leaves it.
    return ptr_teng3dcol3dinfo.type;
}

void kq_eng3d_setcol3dtype(int type)
{
    ptr_teng3dcol3dinfo.type = type;
}

int kq_eng3d_getcol3dactor()
{
    return ptr_teng3dcol3dinfo.actor;
}

void kq_eng3d_setcol3dactor(int actor)
{
    ptr_teng3dcol3dinfo.actor = actor;
}

int kq_eng3d_getcol3deventbox()
{
    return ptr_teng3dcol3dinfo.eventbox;
}

void kq_eng3d_setcol3deventbox(int eventbox)
{
    ptr_teng3dcol3dinfo.eventbox = eventbox;
}

int kq_eng3d_getcol3dsector()
{
    return ptr_teng3dcol3dinfo.sector;
}

void kq_eng3d_setcol3dsector(int sector)
{
    ptr_teng3dcol3dinfo.sector = sector;
}

int kq_eng3d_getcol3dobj3d()
{
    return ptr_teng3dcol3dinfo.obj3d;
}

void kq_eng3d_setcol3dobj3d(int obj3d)
{
    ptr_teng3dcol3dinfo.obj3d = obj3d;
}

int kq_eng3d_getcol3dface()
{
    return ptr_teng3dcol3dinfo.face;
}

void kq_eng3d_setcol3dface(int face)
{
    ptr_teng3dcol3dinfo.face = face;
}

void kq_eng3d_getcol3dpos(float *x, float *y, float *z)
{
    *x = ptr_teng3dcol3dinfo.posx;
    *y = ptr_teng3dcol3dinfo.posy;
    *z = ptr_teng3dcol3dinfo.posz;
}

void kq_eng3d_setcol3dpos(float x, float y, float z)
{
    // The three parts are stored together but apart from the type, actor and face, so a caller
    // describing a new result has to set those as well.
    ptr_teng3dcol3dinfo.posx = x;
    ptr_teng3dcol3dinfo.posy = y;
    ptr_teng3dcol3dinfo.posz = z;
}

void kq_eng3d_getcol3dnorm(float *x, float *y, float *z)
{
    *x = ptr_teng3dcol3dinfo.normx;
    *y = ptr_teng3dcol3dinfo.normy;
    *z = ptr_teng3dcol3dinfo.normz;
}

void kq_eng3d_setcol3dnorm(float x, float y, float z)
{
    // Stored as given, with no scaling to unit length.
    ptr_teng3dcol3dinfo.normx = x;
    ptr_teng3dcol3dinfo.normy = y;
    ptr_teng3dcol3dinfo.normz = z;
}
