// The renderer's current material table, the animation of a queued face's
// texture coordinates by its material, and the picture services that move
// the rendered frame into textures through the active back end.
#include "kq_eng3d.h"

#include <cstdint>

#include "kq_bitmap.h"
#include "kq_driver.h"
#include "kq_math.h"
#include "kq_render.h"
#include "kq_str.h"

namespace {

// Shifts of the engine's 32-bit words: left shifts in unsigned so that no
// bit reaching the sign is undefined, right shifts of signed values
// arithmetic as C++20 defines them.
inline int32_t kq_eng3d_shl(int32_t value, int shift)
{
    return static_cast<int32_t>(static_cast<uint32_t>(value) << shift);
}

// The sum wraps modulo 2^32 instead of overflowing as signed. Angles and block offsets are masked
// afterwards, so they need only its low bits.
inline int32_t kq_eng3d_add(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// The mask folds an angle into the table, negative ones included, and this holds only while
// kq_math_nbangle is a power of two.
inline float kq_eng3d_cos(int32_t k)
{
    return kq_math_fcos[static_cast<uint32_t>(k) & (kq_math_nbangle - 1)];
}

inline float kq_eng3d_sin(int32_t k)
{
    return kq_math_fsin[static_cast<uint32_t>(k) & (kq_math_nbangle - 1)];
}

// One coordinate of a point as its 16.16 working value and back: software
// values carry 65536 x w, camera-space ones are the coordinate itself.
inline int32_t kq_eng3d_fixed(float t, float w, bool camera)
{
    // Software example: coordinate 10 at w = 0.5 is stored as 10 x 65536 x 0.5 = 327680, and
    // dividing by w gives 655360, which is 10 << 16.
    return camera ? kq_eng3d_shl(kq_math_floattoint(t), 16) : kq_math_floattoint(t / w);
}

// The inverse of kq_eng3d_fixed, given the same w and camera. The camera form drops the 16
// fraction bits, the software form keeps them.
inline float kq_eng3d_unfixed(int32_t value, float w, bool camera)
{
    return camera ? static_cast<float>(value >> 16) : w * static_cast<float>(value);
}

// The flip book: the block of the clock's frame, the fraction cut to whole
// texels.
void kq_eng3d_animblock(kq_teng3dpoint *p, int c, int32_t ts, int sizex, int sizey, bool camera)
{
    // A zero sizex turns the whole flip book off, v included; a zero sizey alone leaves a single
    // row of blocks stepping along u.
    if (sizex == 0)
        return;
    // Blocks are 1 << sizex texels wide in a span of 256: sizex = 6 gives four columns of 64.
    const int32_t nx = 256 >> sizex;
    const int32_t frame = (ts >> 16) & (nx - 1);
    // Keeps the position inside one block, fraction included, so a coordinate already in another
    // block is first brought back to block 0.
    const int32_t mask = kq_eng3d_shl(1, sizex + 16) - 1;
    const int32_t u = kq_eng3d_fixed(p->u[c], p->depth, camera);
    const int32_t uu = kq_eng3d_add(u & mask, kq_eng3d_shl(frame, sizex + 16)) & 0xff0000;
    p->u[c] = kq_eng3d_unfixed(uu, p->depth, camera);
    if (sizey == 0)
        return;
    const int32_t ny = 256 >> sizey;
    // Frames run along a row, then down. With both sizes 6, frame 6 is column 6 & 3 = 2 and row 6
    // / 4 = 1, so the point (10, 10) moves to (138, 74).
    const int32_t framey = ((ts >> 16) & (nx * ny - 1)) / nx;
    const int32_t masky = kq_eng3d_shl(1, sizey + 16) - 1;
    const int32_t v = kq_eng3d_fixed(p->v[c], p->depth, camera);
    const int32_t vv = kq_eng3d_add(kq_eng3d_shl(framey, sizey + 16), v & masky) & 0xff0000;
    p->v[c] = kq_eng3d_unfixed(vv, p->depth, camera);
}

// A scroll of d / 65536 coordinate units.
inline float kq_eng3d_scrolled(float t, float w, int32_t d, bool camera)
{
    if (camera)
        return t + static_cast<float>(d) / 65536.0f;
    // The offset is 16.16, so it is added after w is divided out and the sum is scaled again;
    // added directly, it would shift by an amount that varies with depth.
    return w * (t / w + static_cast<float>(d));
}

// Each step up in size doubles the speed, and size 0 holds that axis still. The 24-bit mask
// restarts the offset after 256 units; sizes 1 and 3 move 1 and 4 units per 65536 of ts.
void kq_eng3d_animscroll(kq_teng3dpoint *p, int c, int32_t ts, int sizex, int sizey, bool camera)
{
    if (sizex != 0)
        p->u[c] = kq_eng3d_scrolled(p->u[c], p->depth, kq_eng3d_shl(ts, sizex - 1) & 0xffffff, camera);
    if (sizey != 0)
        p->v[c] = kq_eng3d_scrolled(p->v[c], p->depth, kq_eng3d_shl(ts, sizey - 1) & 0xffffff, camera);
}

// Moves each coordinate by at most its amplitude in texels. Both angles come from the point's own
// position, so neighbouring points are displaced differently.
void kq_eng3d_animwave(kq_teng3dpoint *p, int c, int32_t phase, float ax, float ay, bool camera)
{
    if (camera) {
        // Sixteen angle steps per coordinate unit, the same scale as the software path's 16.16
        // value shifted right by 12.
        const int32_t i = static_cast<int32_t>(static_cast<uint32_t>(kq_math_floattoint(p->u[c])) * 16u);
        const int32_t j = static_cast<int32_t>(static_cast<uint32_t>(kq_math_floattoint(p->v[c])) * 16u);
        // Taken before u is written, so here the v offset depends on the unmoved u.
        const int32_t k = kq_eng3d_add(kq_eng3d_add(i, j), phase);
        p->u[c] = p->u[c] + kq_eng3d_cos(i) * kq_eng3d_cos(k) * ax;
        p->v[c] = p->v[c] + kq_eng3d_cos(j) * kq_eng3d_sin(k) * ay;
        return;
    }
    const float w = p->depth;
    const int32_t u = kq_math_floattoint(p->u[c] / w);
    const int32_t v = kq_math_floattoint(p->v[c] / w);
    const int32_t i = u >> 12, j = v >> 12;
    // The factor 65536 brings the texel offset to the 16.16 scale of u before the two are added.
    const int32_t du =
        kq_math_floattoint(kq_eng3d_cos(i) * kq_eng3d_cos(kq_eng3d_add(kq_eng3d_add(i, j), phase)) * 65536.0f * ax);
    const int32_t uu = kq_eng3d_add(du, u);
    // The v offset follows the already moved u.
    const int32_t dv = kq_math_floattoint(
        kq_eng3d_cos(j) * kq_eng3d_sin(kq_eng3d_add(kq_eng3d_add(j, phase), uu >> 12)) * 65536.0f * ay);
    const int32_t vv = kq_eng3d_add(dv, v);
    p->u[c] = w * static_cast<float>(uu);
    p->v[c] = w * static_cast<float>(vv);
}

inline float kq_eng3d_amplitude(int size)
{
    return static_cast<float>(1 << size);
}

} // namespace

int kq_eng3d_getnbmaterial3d()
{
    return ptr_tmaterial3dpipeline.nbmaterial;
}

kq_tmaterial3d *kq_eng3d_getindexedmaterial3d(int index)
{
    return kq_material3d_arraygetmaterial(ptr_tmaterial3dpipeline.nbmaterial, ptr_tmaterial3dpipeline.material, index);
}

int kq_eng3d_getmaterial3dindex(const kq_tmaterial3d *material)
{
    // An empty table answers -1 without a search.
    if (ptr_tmaterial3dpipeline.nbmaterial <= 0)
        return -1;
    return kq_material3d_arraygetmaterialindex(ptr_tmaterial3dpipeline.nbmaterial, ptr_tmaterial3dpipeline.material,
                                               const_cast<kq_tmaterial3d *>(material));
}

kq_tmaterial3d *kq_eng3d_getnamedmaterial3d(const char *name)
{
    if (name == nullptr || ptr_tmaterial3dpipeline.material == nullptr)
        return nullptr;
    // Table order decides between duplicates: the lowest index wins. Materials whose bitmap has no
    // name are skipped.
    for (int i = 0; i < ptr_tmaterial3dpipeline.nbmaterial; i++) {
        kq_tmaterial3d *m = &ptr_tmaterial3dpipeline.material[i];
        const char *own = kq_bitmap_getname(kq_material3d_getbitmap(m));
        if (own != nullptr && kq_str_cmpcase(own, name) == 0)
            return m;
    }
    return nullptr;
}

// Rewrites one channel's u and v in the face's own points, so it must run after they are filled
// and before the face is drawn. A second scroll or wave call on the same channel would add its
// offset again.
void kq_eng3d_updatematerialanim(kq_teng3dface *face, const kq_tmaterial3d *material, uint32_t clock, int channel)
{
    if (face == nullptr || material == nullptr || channel < 0 || channel >= kq_eng3d_nbchannel)
        return;
    // The product wraps modulo 2^32 and is then read as signed. At speed 65536, clock 5 gives 5 <<
    // 16, which is flip book frame 5.
    const int32_t ts = static_cast<int32_t>(clock * static_cast<uint32_t>(material->animationspeed));
    // The block sizes are 0 .. 7 by the material's setter; a record
    // written past it must not shift by more than a word.
    const int sizex = material->sizex & 7, sizey = material->sizey & 7;
    // Must match the form the points were built in: it decides whether u and v are divided by
    // depth, which holds 1 / z only in the software form.
    const bool camera = (ptr_teng3dview.flags & kq_eng3d_flagcameraspace) != 0;
    const int type = material->animationtype;
    kq_teng3dpoint *p = face->point;
    for (int n = 0; n < face->nbvertex && p != nullptr; n++, p = p->next) {
        switch (type) {
        case kq_material3d_animationblock:
            kq_eng3d_animblock(p, channel, ts, sizex, sizey, camera);
            break;
        case kq_material3d_animationscroll:
            // A scroll without sizes has no direction to move in and becomes a wave of fixed
            // amplitude 32, its phase running at half the rate of the wave type.
            if (sizex == 0 && sizey == 0)
                kq_eng3d_animwave(p, channel, ts >> 13, 32.0f, 32.0f, camera);
            else
                kq_eng3d_animscroll(p, channel, ts, sizex, sizey, camera);
            break;
        case kq_material3d_animationwave:
            // Size 0 still waves by one texel, since the amplitude is 1 << size, up to 128 at size
            // 7.
            kq_eng3d_animwave(p, channel, ts >> 12, kq_eng3d_amplitude(sizex), kq_eng3d_amplitude(sizey), camera);
            break;
        case kq_material3d_animationtexture:
            // Unlike the scroll type, this one leaves the points unchanged when both sizes are 0.
            kq_eng3d_animscroll(p, channel, ts, sizex, sizey, camera);
            break;
        default:
            // The type is the same for every point, so an unknown one ends the walk at the first.
            return;
        }
    }
}

// The card's column gives no result: 0.
int kq_eng3d_updatematerial(kq_tmaterial3d *material, const uint16_t *pixels, int width, int height)
{
    if ((ptr_teng3dview.flags & kq_eng3d_flaghardware) != 0) {
        kq_driver_render3dupdatematerial(material, pixels, width, height);
        return 0;
    }
    return kq_render_updatematerial(material, pixels, width, height);
}

int kq_eng3d_screencapture(uint16_t *pixels, int width, int height)
{
    // On the hardware path 0 is returned whatever the driver did, so only the software result
    // carries information.
    if ((ptr_teng3dview.flags & kq_eng3d_flaghardware) != 0) {
        kq_driver_render3dscreencapture(pixels, width, height);
        return 0;
    }
    return kq_render_screencapture(pixels, width, height);
}

int kq_eng3d_screentomaterial(kq_tmaterial3d *material)
{
    if ((ptr_teng3dview.flags & kq_eng3d_flaghardware) != 0) {
        kq_driver_render3dscreentomaterial(material);
        return 0;
    }
    return kq_render_screentomaterial(material);
}
