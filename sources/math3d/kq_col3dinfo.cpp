#include "kq_col3dinfo.h"

namespace {

kq_teng3dcol3dinfo own;
kq_teng3dcol3dinfo *lent = &own;

} // namespace

void kq_col3dinfo_setlend(kq_teng3dcol3dinfo *info)
{
    lent = info != nullptr ? info : &own;
}

kq_teng3dcol3dinfo *kq_col3dinfo_get()
{
    return lent;
}
