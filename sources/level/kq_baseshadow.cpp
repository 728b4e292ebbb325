// Levels: the projected shadows.
#include "kq_array.h"
#include "kq_base.h"
#include "kq_base_local.h"

using namespace kq_baselocal;

void kq_base_freeshadow(kq_tbase *level)
{
    if (level == nullptr)
        return;
    reportinstalled(level, __LINE__);
    kq_array_freedebug(&level->nbshadow, asarray(&level->shadow), source, __LINE__);
}
