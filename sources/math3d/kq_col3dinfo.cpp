/*
 * Holds the single shared hit record and hands out its address.
 */
#include "kq_col3dinfo.h"

kq_teng3dcol3dinfo ptr_teng3dcol3dinfo;

kq_teng3dcol3dinfo *kq_col3dinfo_get()
{
    return &ptr_teng3dcol3dinfo;
}
