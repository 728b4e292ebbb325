#ifndef KQ_TESTENG3DRESET_H
#define KQ_TESTENG3DRESET_H

#include "kq_eng3d.h"

// The pipeline's records as at program load: its own, and the view,
// material table and texture cache kept beneath it.
inline void kq_test_reseteng3d()
{
    ptr_teng3d = kq_teng3d{};
    ptr_teng3dview = kq_teng3dview{};
    ptr_tmaterial3dpipeline = kq_tmaterial3dpipeline{};
    ptr_ttexturecache = kq_ttexturecache{};
}

#endif
