// Levels: the installed level.
#include "kq_base.h"

kq_tglobalbase ptr_tglobalbase;

kq_tbase *kq_base_getinstalledbase()
{
    return ptr_tglobalbase.installedlevel;
}

kq_tworld3d *kq_base_getworld3d(kq_tbase *level)
{
    return level != nullptr ? level->world : nullptr;
}

void *kq_base_getparentclass(kq_tbase *level)
{
    return level != nullptr ? level->parentvalue : nullptr;
}

void kq_base_setparentclass(kq_tbase *level, void *value, kq_tdeleteparentclass callback)
{
    if (level == nullptr)
        return;
    level->parentvalue = value;
    level->parentcallback = callback;
}

void kq_base_setblendmode(kq_tbase *level, int on)
{
    if (level == nullptr)
        return;
    if (on != 0)
        level->flags |= kq_base_flagblendmode;
    else
        level->flags &= ~kq_base_flagblendmode;
}

int kq_base_getblendmode(kq_tbase *level)
{
    return level != nullptr && (level->flags & kq_base_flagblendmode) != 0 ? 1 : 0;
}
