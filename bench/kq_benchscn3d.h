/*
 * Builds the smallest scene an object benchmark can work on and fills the global 3D view for it.
 * The constructor opens the heap and the streams, then gives a new scene one object and one parent
 * entry; the destructor undoes this with the heap last. The view is set by a separate call, which
 * the constructor doesn't make.
 */
#ifndef KQ_BENCHSCN3D_H
#define KQ_BENCHSCN3D_H

// A scene of one root object on a fresh heap, for the scene and object
// benchmarks.

#include <cstdint>

#include "kq_array.h"
#include "kq_eng3d.h"
#include "kq_lowmem.h"
#include "kq_obj3d.h"
#include "kq_scn3d.h"
#include "kq_stream.h"
#include "kq_sys.h"

// 3D output on; clip 0 .. 640 x 0 .. 480, centre (320, 240), a 60 degree
// field of view over 480 lines, the far distance given.
inline void kq_benchscn3d_setview(int32_t farz)
{
    ptr_teng3dview.flags = kq_eng3d_flagoutput;
    ptr_teng3dview.clipleft = 0;
    ptr_teng3dview.clipright = 640;
    ptr_teng3dview.cliptop = 0;
    ptr_teng3dview.clipbottom = 480;
    ptr_teng3dview.farz = farz;
    ptr_teng3dview.farzf = static_cast<float>(farz);
    ptr_teng3dview.centrex = 320;
    ptr_teng3dview.centrey = 240;
    // 0.57735 is the tangent of 30 degrees, half the field of view, so this is the view's height
    // at distance 1 per line: 1.1547 / 480, about 0.0024.
    ptr_teng3dview.genericfov = 2.0f * 0.57735f / 480.0f;
}

// The array calls take a void ** whatever the element type, hence the cast.
template <typename T> void **kq_benchscn3d_cells(T **p)
{
    return reinterpret_cast<void **>(p);
}

struct kq_benchscn3d {
    kq_tscn3d *scn3d = nullptr;
    explicit kq_benchscn3d(int heapbytes)
    {
        kq_sys_setdebugmode(0);
        kq_lowmem_init(heapbytes);
        kq_stream_install();
        scn3d = kq_scn3d_new();
        kq_array_createdebug(&scn3d->nbobj3d, kq_benchscn3d_cells(&scn3d->obj3d), sizeof(kq_tobj3d), 1, "bench",
                             __LINE__);
        kq_array_createdebug(&scn3d->nbparent, kq_benchscn3d_cells(&scn3d->parent), sizeof(int32_t), 1, "bench",
                             __LINE__);
        // -1 means no parent, as index 0 would name the object itself.
        scn3d->obj3d[0].parent = -1;
        scn3d->obj3d[0].scn3d = scn3d;
    }
    ~kq_benchscn3d()
    {
        kq_scn3d_free(scn3d);
        kq_stream_uninstall();
        kq_lowmem_reset();
    }
    // A copy would free the same scene and reset the heap a second time.
    kq_benchscn3d(const kq_benchscn3d &) = delete;
    kq_benchscn3d &operator=(const kq_benchscn3d &) = delete;
    kq_tobj3d *obj3d() { return &scn3d->obj3d[0]; }
};

#endif
