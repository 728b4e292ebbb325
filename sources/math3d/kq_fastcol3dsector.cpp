/*
 * Keeps the sector locator that kq_fastcol3d_buildsector calls; lending null restores the default,
 * which answers -1.
 */
#include "kq_fastcol3d.h"

namespace {

int nosector(kq_tworld3d *, int, float, float, float)
{
    return -1;
}

kq_tfastcol3dtestsector testsector = nosector;

} // namespace

void kq_fastcol3d_settestsectorlend(kq_tfastcol3dtestsector lend)
{
    testsector = lend != nullptr ? lend : nosector;
}

kq_tfastcol3dtestsector kq_fastcol3d_gettestsectorlend()
{
    return testsector;
}
