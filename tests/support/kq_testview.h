#ifndef KQ_TESTVIEW_H
#define KQ_TESTVIEW_H

#include "kq_eng3d.h"

// The pipeline's view for the object, scene and visibility tests, put back
// when it goes: clip 0 .. 640 x 0 .. 480, far 1000, centre (320, 240) and
// factor 1/64, so that depth 64 scales by exactly 1. Flags and the welding
// distance are put back too.
class kq_testview {
public:
    kq_testview() : saved(ptr_teng3d)
    {
        ptr_teng3d.clipleft = 0;
        ptr_teng3d.clipright = 640;
        ptr_teng3d.cliptop = 0;
        ptr_teng3d.clipbottom = 480;
        ptr_teng3d.farz = 1000;
        ptr_teng3d.farzf = 1000;
        ptr_teng3d.centrex = 320;
        ptr_teng3d.centrey = 240;
        ptr_teng3d.genericfov = 1.0f / 64.0f;
    }
    ~kq_testview()
    {
        ptr_teng3d.clipleft = saved.clipleft;
        ptr_teng3d.clipright = saved.clipright;
        ptr_teng3d.cliptop = saved.cliptop;
        ptr_teng3d.clipbottom = saved.clipbottom;
        ptr_teng3d.farz = saved.farz;
        ptr_teng3d.farzf = saved.farzf;
        ptr_teng3d.centrex = saved.centrex;
        ptr_teng3d.centrey = saved.centrey;
        ptr_teng3d.genericfov = saved.genericfov;
        ptr_teng3d.flags = saved.flags;
        ptr_teng3d.weldingsize = saved.weldingsize;
    }
    kq_testview(const kq_testview &) = delete;
    kq_testview &operator=(const kq_testview &) = delete;

private:
    kq_teng3d saved;
};

#endif
