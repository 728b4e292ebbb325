// Levels: the installed level.
#include "kq_base.h"

kq_tglobalbase ptr_tglobalbase;

kq_tbase *kq_base_getinstalledbase()
{
    return ptr_tglobalbase.installedlevel;
}
