// The level tools of the project lent to the IDE, on the editor's level.
#include "kq_baseedlevelasset.h"

#include "kq_baseed.h"
#include "kq_baseedasset.h"
#include "kq_baseedoptimize.h"
#include "kq_baseedtexture.h"
#include "kq_tolvenar.h"

// Runs the import, optimize and texture tools on the level the editor holds at the moment of the
// call, so one swapped in by a load is picked up, and wraps them as functions without arguments
// for the menu.
int kq_baseed_projectimportasset(const char *name)
{
    return kq_baseed_importasset(kq_baseed_getptrbase(), name);
}

namespace {

int kq_baseed_importbasemenu()
{
    return kq_baseed_importassetfromscn3d(kq_baseed_getptrbase(), nullptr);
}
int kq_baseed_optimizebasemenu()
{
    kq_baseed_optimize(kq_baseed_getptrbase());
    return 0;
}
int kq_baseed_texturemenu()
{
    return kq_baseed_textureeditor(kq_baseed_getptrbase());
}
int kq_baseed_importassetmenu()
{
    return kq_baseed_projectimportasset(nullptr);
}
// The commas lend the four items in order, and the closing true gives the constant its value.
[[maybe_unused]] const bool kq_baseed_levelassetlent =
    (kq_tolvenar_lendmenu("File", "Import base", kq_baseed_importbasemenu),
     kq_tolvenar_lendmenu("File", "Optimize base", kq_baseed_optimizebasemenu),
     kq_tolvenar_lendmenu("File", "Edit texture", kq_baseed_texturemenu),
     kq_tolvenar_lendmenu("Project", "Import asset", kq_baseed_importassetmenu), true);

} // namespace
