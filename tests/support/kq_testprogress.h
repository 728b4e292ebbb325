#ifndef KQ_TESTPROGRESS_H
#define KQ_TESTPROGRESS_H

// The progress reports of a texture upload: for each "Uploading textures..."
// the number of watched materials that had their texture by then. Pass
// kq_testprogress_onupload to kq_sys_setprogressbar.

#include <gtest/gtest.h>

#include <vector>

#include "kq_material3d.h"

inline std::vector<int> kq_testprogress_counts;
inline std::vector<kq_tmaterial3d> *kq_testprogress_cells = nullptr;

inline int kq_testprogress_onupload(const char *message)
{
    EXPECT_STREQ(message, "Uploading textures...");
    int built = 0;
    for (const kq_tmaterial3d &m : *kq_testprogress_cells)
        built += m.handle3d != nullptr ? 1 : 0;
    kq_testprogress_counts.push_back(built);
    return 0;
}

#endif
