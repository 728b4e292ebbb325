#include "kq_baseed.h"

#include "kq_texteditorview.h"

kq_tbaseed ptr_tbaseed;

int kq_baseed_getnbbasic()
{
    return ptr_tbaseed.basic != nullptr ? ptr_tbaseed.nbbasic : 0;
}

kq_twbtexteditor *kq_baseed_getindexedbasic(int n)
{
    if (n < 0 || n >= kq_baseed_getnbbasic())
        return nullptr;
    return ptr_tbaseed.basic[n].document;
}

kq_tbase *kq_baseed_getptrbase()
{
    return ptr_tbaseed.base;
}

namespace {

// The text editor's symbol tree lists the project's basics through these;
// lent when the program loads.
[[maybe_unused]] const bool kq_baseed_basicslent =
    (kq_winbox_texteditorsetprojectbasics(kq_baseed_getnbbasic, kq_baseed_getindexedbasic), true);

} // namespace
