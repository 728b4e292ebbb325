#ifndef KQ_TESTMATHVIEW_H
#define KQ_TESTMATHVIEW_H

#include "kq_view3d.h"

// The pipeline's view as the math projections read it: centre (320, 240),
// clip 0 .. 639 x 0 .. 479 and the factor given; put back when it goes.
class kq_testmathview {
public:
    explicit kq_testmathview(float factor) : saved(ptr_teng3dview)
    {
        ptr_teng3dview.genericfov = factor;
        ptr_teng3dview.centrex = 320.0f;
        ptr_teng3dview.centrey = 240.0f;
        ptr_teng3dview.clipxmin = 0;
        ptr_teng3dview.clipxmax = 639;
        ptr_teng3dview.clipymin = 0;
        ptr_teng3dview.clipymax = 479;
    }
    ~kq_testmathview() { ptr_teng3dview = saved; }
    kq_testmathview(const kq_testmathview &) = delete;
    kq_testmathview &operator=(const kq_testmathview &) = delete;

private:
    kq_teng3dview saved;
};

#endif
