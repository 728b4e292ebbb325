// Levels: the bundles, named and typed blocks of bytes kept packed or not.
#include "kq_base.h"
#include "kq_base_local.h"
#include "kq_field.h"
#include "kq_mem.h"
#include "kq_xarray.h"

using namespace kq_baselocal;

namespace {

kq_tbasebundle *cell(kq_tbase *level, int index)
{
    if (level == nullptr || index < 0 || index >= kq_xarray_getnbcell(level->bundle))
        return nullptr;
    return static_cast<kq_tbasebundle *>(kq_xarray_getcell(level->bundle, index, 0));
}

void release(kq_tbasebundle *bundle)
{
    if (bundle->data != nullptr)
        kq_mem_deallocdebug(bundle->data, source, __LINE__);
    bundle->data = nullptr;
    if (bundle->field != nullptr)
        kq_field_free(bundle->field);
    bundle->field = nullptr;
}

} // namespace

void kq_base_freebundle(kq_tbase *level)
{
    if (level == nullptr)
        return;
    for (int i = 0; i < kq_xarray_getnbcell(level->bundle); i++)
        release(cell(level, i));
    if (level->bundle != nullptr)
        kq_xarray_freedebug(level->bundle, source, __LINE__);
    level->bundle = nullptr;
}
