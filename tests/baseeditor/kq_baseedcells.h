#ifndef KQ_BASEEDCELLS_H
#define KQ_BASEEDCELLS_H

// The editor's selection as a test sees it: the cells (index, kind) in
// list order, and a selection made from such a list.

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "kq_baseed.h"

using Cells = std::vector<std::pair<int, int>>;

inline Cells cells()
{
    Cells c;
    for (int n = 0; n < kq_baseed_getnballselected(); n++)
        c.emplace_back(kq_baseed_getallselectedindex(n), kq_baseed_getallselectedtype(n));
    return c;
}

// Every cell must name an object of the editor's level or scene.
inline void select(const Cells &c)
{
    kq_baseed_selectnone();
    for (const auto &[index, kind] : c)
        kq_baseed_selectmore(index, kind);
    ASSERT_EQ(cells(), c);
}

#endif
