#ifndef KQ_TESTVIEW_H
#define KQ_TESTVIEW_H

#include "kq_eng3d.h"

// The pipeline's view for the object, scene and visibility tests, put back
// when it goes: clip 0 .. 640 x 0 .. 480, far 1000, centre (320, 240) and
// factor 1/64, so that depth 64 scales by exactly 1. Flags and the welding
// distance are put back too, with the rest of the view.
class kq_testview {
public:
    kq_testview() : saved(ptr_teng3dview)
    {
        ptr_teng3dview.clipleft = 0;
        ptr_teng3dview.clipright = 640;
        ptr_teng3dview.cliptop = 0;
        ptr_teng3dview.clipbottom = 480;
        ptr_teng3dview.farz = 1000;
        ptr_teng3dview.farzf = 1000;
        ptr_teng3dview.centrex = 320;
        ptr_teng3dview.centrey = 240;
        ptr_teng3dview.genericfov = 1.0f / 64.0f;
    }
    ~kq_testview() { ptr_teng3dview = saved; }
    kq_testview(const kq_testview &) = delete;
    kq_testview &operator=(const kq_testview &) = delete;

private:
    kq_teng3dview saved;
};

#endif
