// Levels: the object lists (models, actors, lights, paths, pathfinding
// graphs, trigger boxes and base bitmaps).
#include "kq_array.h"
#include "kq_base.h"
#include "kq_base_local.h"
#include "kq_eventbox.h"
#include "kq_light.h"
#include "kq_path.h"
#include "kq_pathfind.h"
#include "kq_world3d.h"
#include "kq_xarray.h"

using namespace kq_baselocal;

namespace {

// Frees every record from index 0 on, then the array.
template <typename T, typename F> void freeall(kq_tbase *level, int32_t *count, T ***cells, F &&free)
{
    reportinstalled(level, __LINE__);
    for (int i = 0; *cells != nullptr && i < *count; i++)
        free((*cells)[i]);
    kq_array_freedebug(count, asarray(cells), source, __LINE__);
}

} // namespace

void kq_base_freelight(kq_tbase *level)
{
    if (level != nullptr)
        freeall(level, &level->nblight, &level->light, kq_light_free);
}

void kq_base_freepath(kq_tbase *level)
{
    if (level != nullptr)
        freeall(level, &level->nbpath, &level->path, kq_path_free);
}

void kq_base_freepathfind(kq_tbase *level)
{
    if (level != nullptr)
        freeall(level, &level->nbpathfind, &level->pathfind, kq_pathfind_free);
}

void kq_base_freebitmap(kq_tbase *level)
{
    if (level != nullptr)
        freeall(level, &level->nbbitmap, &level->bitmap,
                [&](kq_tmaterial3d *m) { kq_world3d_deletematerial3d(level->world, m); });
}

void kq_base_freeeventbox(kq_tbase *level)
{
    if (level == nullptr)
        return;
    reportinstalled(level, __LINE__);
    for (int i = 0; i < kq_xarray_getnbcell(level->eventbox); i++)
        kq_eventbox_free(static_cast<kq_teventbox *>(kq_xarray_getcellvoid(level->eventbox, i, 0)));
    if (level->eventbox != nullptr)
        kq_xarray_freedebug(level->eventbox, source, __LINE__);
    level->eventbox = nullptr;
}
