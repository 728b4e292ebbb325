// The frame cycle and the depth-bucket face queue: opaque faces are drawn
// at once, blended ones wait in one of 32767 buckets and are drawn from the
// farthest bucket to the nearest when the frame closes.
#include "kq_eng3d.h"

#include <cstdint>

#include "kq_driver.h"
#include "kq_eng3d_local.h"
#include "kq_profile.h"
#include "kq_profile3d.h"
#include "kq_render.h"
#include "kq_sys.h"

namespace {

inline bool kq_eng3d_isopaque(const kq_teng3dface *face)
{
    const unsigned t = face->shader[0];
    return t >= static_cast<unsigned>(kq_render_nbflag) || (kq_render_flag[t] & 2) == 0;
}

// Back to the pools: the face's points by its vertex count along their
// links, then the face.
void kq_eng3d_freeface(kq_teng3dface *face)
{
    kq_teng3dpoint *p = face->point;
    for (int i = 0; i < face->nbvertex && p != nullptr; i++) {
        kq_teng3dpoint *next = p->next;
        kq_memarray_dealloc(ptr_teng3d.pointpool, p);
        p = next;
    }
    kq_memarray_dealloc(ptr_teng3d.facepool, face);
}

void kq_eng3d_count(const kq_teng3dface *face, int nbchannel)
{
    const int triangles = face->nbvertex > 2 ? face->nbvertex - 2 : 0;
    kq_profile_addelementcount(kq_profile_elementnbtriangle, triangles * nbchannel);
    kq_profile_addelementcount(kq_profile_elementnbfacefan, 1);
}

// A face holds at most four channels, whatever its count says.
inline int kq_eng3d_getnbchannel(const kq_teng3dface *face)
{
    return face->nbchannel < kq_eng3d_nbchannel ? face->nbchannel : kq_eng3d_nbchannel;
}

// Every channel in order.
void kq_eng3d_drawchannels(const kq_teng3dface *face)
{
    const int n = kq_eng3d_getnbchannel(face);
    for (int c = 0; c < n; c++)
        kq_eng3d_draw3d(face, c);
    kq_eng3d_count(face, n);
}

// Every channel, then the face goes back to the pools.
void kq_eng3d_drawall(kq_teng3dface *face)
{
    kq_eng3d_drawchannels(face);
    kq_eng3d_freeface(face);
}

void kq_eng3d_drawlist(kq_teng3dface *face)
{
    while (face != nullptr) {
        kq_teng3dface *next = face->next;
        kq_eng3d_drawall(face);
        face = next;
    }
}

// The faces of the used buckets, farthest first: each head is cleared as
// it is taken, so none is left on a freed cell.
struct kq_teng3dwalk {
    int bucket = ptr_teng3d.bucketmax + 1;
    kq_teng3dface *next(const kq_teng3dface *face)
    {
        if (face != nullptr && face->next != nullptr)
            return face->next;
        while (--bucket >= ptr_teng3d.bucketmin) {
            kq_teng3dface *head = ptr_teng3d.bucket[bucket];
            if (head != nullptr) {
                ptr_teng3d.bucket[bucket] = nullptr;
                return head;
            }
        }
        return nullptr;
    }
};

// The walk is a chain of dependent loads through cells scattered by depth:
// two faces ahead are fetched early, and the points of the next one.
void kq_eng3d_drawbuckets()
{
    kq_teng3dwalk walk;
    kq_teng3dface *face = walk.next(nullptr);
    kq_teng3dface *ahead = face != nullptr ? walk.next(face) : nullptr;
    while (face != nullptr) {
        kq_teng3dface *further = ahead != nullptr ? walk.next(ahead) : nullptr;
        if (further != nullptr)
            __builtin_prefetch(further);
        // The pool hands out its cells from the top down, so a face's later
        // points lie below its first.
        if (ahead != nullptr && ahead->point != nullptr) {
            const uintptr_t p = reinterpret_cast<uintptr_t>(ahead->point);
            __builtin_prefetch(reinterpret_cast<const void *>(p));
            __builtin_prefetch(reinterpret_cast<const void *>(p - sizeof(kq_teng3dpoint)));
            __builtin_prefetch(reinterpret_cast<const void *>(p - 2 * sizeof(kq_teng3dpoint)));
        }
        kq_eng3d_drawall(face);
        face = ahead;
        ahead = further;
    }
}

// The brightness and contrast overlays: flat quads over the whole clip
// rectangle at the near limit, blended like the frame's other faces.
constexpr int kq_eng3d_overlaydead = 15;
constexpr int kq_eng3d_typeflatadd = 4;
constexpr int kq_eng3d_typeflatsub = 5;
constexpr int kq_eng3d_typeflatmul = 6;

void kq_eng3d_overlay(int v, int type)
{
    kq_render_shader(0, 0, 255, v, v, v, type);
    kq_render_sprite(128.0f, 128.0f, kq_driver_getznearlimit(), 256.0f, 256.0f);
}

} // namespace

void kq_eng3d_draw3d(const kq_teng3dface *face, int c)
{
    const kq_teng3dbackend &be = ptr_teng3d.backend;
    if (face == nullptr || c < 0 || c >= kq_eng3d_nbchannel || be.shader == nullptr || be.begin == nullptr ||
        be.vertex == nullptr || be.end == nullptr)
        return;
    const int t = face->shader[c];
    const uint8_t *col = face->color[c];
    be.shader(face->material[c], t, 1);
    be.begin(face->nbvertex);
    const kq_teng3dpoint *p = face->point;
    if (kq_eng3d_isgouraud(t)) {
        constexpr float k = 1.0f / 255.0f;
        const float fa = static_cast<float>(col[0]) * k, fr = static_cast<float>(col[1]) * k;
        const float fg = static_cast<float>(col[2]) * k, fb = static_cast<float>(col[3]) * k;
        for (int i = 0; i < face->nbvertex && p != nullptr; i++, p = p->next)
            be.vertex(p->x, p->y, p->depth, fa * p->a, fr * p->r, fg * p->g, fb * p->b, p->u[c], p->v[c]);
    } else {
        const float a = col[0], r = col[1], g = col[2], b = col[3];
        if ((ptr_teng3dview.flags & kq_eng3d_flagcameraspace) != 0) {
            for (int i = 0; i < face->nbvertex && p != nullptr; i++, p = p->next)
                be.vertex(p->x, p->y, p->depth, a, r, g, b, p->u[c], p->v[c]);
        } else {
            // The spans take colours multiplied by 65536 x w.
            for (int i = 0; i < face->nbvertex && p != nullptr; i++, p = p->next) {
                const float k = 65536.0f * p->depth;
                be.vertex(p->x, p->y, p->depth, a * k, r * k, g * k, b * k, p->u[c], p->v[c]);
            }
        }
    }
    be.end();
}

void kq_eng3d_begin3d()
{
    if (ptr_teng3d.displaydepth == 0)
        kq_eng3d_followscreen();
    if (ptr_teng3d.displaydepth++ != 0)
        return;
    kq_profile_beginelementtime(kq_profile_elementflush);
    if (ptr_teng3d.bucket != nullptr) {
        ptr_teng3d.bucket[0] = nullptr;
        if (ptr_teng3d.bucketmax >= ptr_teng3d.bucketmin)
            for (int b = ptr_teng3d.bucketmin; b <= ptr_teng3d.bucketmax; b++)
                ptr_teng3d.bucket[b] = nullptr;
    }
    ptr_teng3d.bucketmin = kq_eng3d_bucketminreset;
    ptr_teng3d.bucketmax = kq_eng3d_bucketmaxreset;
    const bool pointsleft = kq_memarray_getnbusedcell(ptr_teng3d.pointpool) != 0;
    const bool facesleft = kq_memarray_getnbusedcell(ptr_teng3d.facepool) != 0;
    // Every frame takes its cells in address order again: a face's points
    // side by side, not scattered by the order the last frame freed them.
    kq_memarray_reinit(ptr_teng3d.pointpool);
    kq_memarray_reinit(ptr_teng3d.facepool);
    if (pointsleft)
        kq_sys_interrupt("Error detected, eng3d pointglobal not empty!", __FILE__, __LINE__);
    if (facesleft)
        kq_sys_interrupt("Error detected, eng3d faceglobal not empty!", __FILE__, __LINE__);
    ptr_teng3d.nbbatch = 0;
    kq_eng3d_growpools();
    kq_profile_endelementtime(kq_profile_elementflush);
    kq_profile_beginelementtime(kq_profile_elementrender);
    if (ptr_teng3d.backend.start != nullptr)
        ptr_teng3d.backend.start();
    // Both land in one bucket, drawn last queued first: the brightness goes
    // in first so that the contrast is drawn before it.
    const int brightness = ptr_teng3d.brightness;
    if (brightness <= -kq_eng3d_overlaydead - 1)
        kq_eng3d_overlay(-brightness, kq_eng3d_typeflatsub);
    else if (brightness > kq_eng3d_overlaydead)
        kq_eng3d_overlay(brightness, kq_eng3d_typeflatadd);
    const int contrast = ptr_teng3d.contrast;
    if (contrast < -kq_eng3d_overlaydead || contrast > kq_eng3d_overlaydead)
        kq_eng3d_overlay((contrast + 255) >> 1, kq_eng3d_typeflatmul);
}

bool kq_eng3d_drawopaque(const kq_teng3dface *face)
{
    if (!kq_eng3d_isopaque(face) || (ptr_teng3dview.flags & kq_eng3d_flagcameraspace) != 0)
        return false;
    kq_eng3d_drawchannels(face);
    return true;
}

void kq_eng3d_addfacetowzlist(kq_teng3dface *face, int key)
{
    if (face == nullptr)
        return;
    int bucket = (key > 1 ? key : 1) >> ptr_teng3d.bucketshift;
    // A key at or past the far distance would address past the last bucket.
    if (bucket > kq_eng3d_lastbucket)
        bucket = kq_eng3d_lastbucket;
    const bool opaque = kq_eng3d_isopaque(face);
    if (opaque) {
        if ((ptr_teng3dview.flags & kq_eng3d_flagcameraspace) != 0) {
            if (kq_eng3d_getnbchannel(face) < 2) {
                kq_eng3d_draw3d(face, 0);
                kq_eng3d_count(face, 1);
                kq_eng3d_freeface(face);
                return;
            }
            // Later channels blend over the first ones: all first channels
            // of the batch go before any second one.
            if (ptr_teng3d.bucket == nullptr) {
                kq_eng3d_freeface(face);
                return;
            }
            face->next = ptr_teng3d.bucket[0];
            ptr_teng3d.bucket[0] = face;
            if (++ptr_teng3d.nbbatch >= ptr_teng3d.facebudget) {
                kq_eng3d_update3d();
                ptr_teng3d.nbbatch = 0;
            }
            return;
        }
        kq_eng3d_drawall(face);
        return;
    }
    if (ptr_teng3d.bucket == nullptr) {
        kq_eng3d_freeface(face);
        return;
    }
    if (bucket > ptr_teng3d.bucketmax)
        ptr_teng3d.bucketmax = bucket;
    if (bucket < ptr_teng3d.bucketmin)
        ptr_teng3d.bucketmin = bucket;
    face->next = ptr_teng3d.bucket[bucket];
    ptr_teng3d.bucket[bucket] = face;
}

void kq_eng3d_update3d()
{
    if (ptr_teng3d.bucket == nullptr)
        return;
    kq_teng3dface *list = ptr_teng3d.bucket[0];
    ptr_teng3d.bucket[0] = nullptr;
    if ((ptr_teng3dview.flags & kq_eng3d_flaghardware) == 0) {
        kq_eng3d_drawlist(list);
        return;
    }
    // Channel passes: pass c draws channel c of every face still having it;
    // the faces with more channels go on to the next pass, reversed.
    for (int c = 0; c < kq_eng3d_nbchannel && list != nullptr; c++) {
        kq_teng3dface *next = nullptr;
        while (list != nullptr) {
            kq_teng3dface *face = list;
            list = face->next;
            kq_eng3d_draw3d(face, c);
            kq_eng3d_count(face, 1);
            if (kq_eng3d_getnbchannel(face) > c + 1) {
                face->next = next;
                next = face;
            } else {
                kq_eng3d_freeface(face);
            }
        }
        list = next;
    }
}

void kq_eng3d_end3d()
{
    if (--ptr_teng3d.displaydepth < 0) {
        ptr_teng3d.displaydepth = 0;
        kq_sys_interrupt("Error, kq_eng3d::start3d() was not called!", __FILE__, __LINE__);
        return;
    }
    if (ptr_teng3d.displaydepth > 0)
        return;
    kq_eng3d_update3d();
    if (ptr_teng3d.bucket != nullptr)
        kq_eng3d_drawbuckets();
    if (ptr_teng3d.backend.stop != nullptr)
        ptr_teng3d.backend.stop();
    kq_profile_endelementtime(kq_profile_elementrender);
}

void kq_eng3d_flush()
{
    kq_render_sync();
    kq_eng3d_followscreen();
    if (ptr_teng3d.displaydepth != 0)
        kq_sys_interrupt("kq_eng3d::flush() error, kq_eng3d::end3d() was not called!", __FILE__, __LINE__);
    if (kq_profile_isenabled() != 0) {
        kq_profile_setelementcount(kq_profile_elementvram, kq_eng3d_getvramusage());
        kq_profile_beginelementtime(kq_profile_elementprofile);
        kq_profile_lock();
        if ((ptr_teng3dview.flags & kq_eng3d_flaghardware) != 0) {
            kq_eng3d_begin3d();
            kq_profile_display3d();
            kq_eng3d_end3d();
        } else {
            kq_profile_fastdisplay3d();
        }
        kq_profile_unlock();
        kq_profile_endelementtime(kq_profile_elementprofile);
    }
    kq_profile_clear();
    kq_profile_beginelementtime(kq_profile_elementflush);
    kq_profile_lock();
    if (ptr_teng3d.backend.flush != nullptr)
        ptr_teng3d.backend.flush();
    kq_profile_unlock();
    kq_profile_endelementtime(kq_profile_elementflush);
    ptr_teng3d.printline = 0;
}

void kq_eng3d_clearscreen()
{
    kq_render_sync();
    kq_eng3d_followscreen();
    kq_profile_beginelementtime(kq_profile_elementflush);
    if (ptr_teng3dview.installed != 0 && (ptr_teng3dview.flags & kq_eng3d_flaghardware) == 0)
        kq_render_zbufferreset();
    if (ptr_teng3d.backend.clearscreen != nullptr)
        ptr_teng3d.backend.clearscreen();
    kq_profile_endelementtime(kq_profile_elementflush);
}
