// The editor's selection: cells (index, kind) in the order they were
// added, no two equal. A cell names its object by index alone, so whoever
// removes an object must drop or lower the cells behind it.
#include "kq_base.h"
#include "kq_baseed.h"
#include "kq_obj3d.h"
#include "kq_scn3d.h"
#include "kq_xarray.h"

namespace {

constexpr int kq_baseed_nbselectkind = 6;
constexpr int kq_baseed_selectkindobj3d = 5;

kq_txarray *selection()
{
    return ptr_tbaseed.selection;
}

int nbcell()
{
    return selection() != nullptr ? kq_xarray_getnbcell(selection()) : 0;
}

// Null outside the list.
kq_tbaseedselection *cell(int n)
{
    return static_cast<kq_tbaseedselection *>(kq_xarray_getcell(selection(), n, 0));
}

int deletecell(int n)
{
    return kq_xarray_deletecelldebug(selection(), n, __FILE__, __LINE__);
}

// The position of the n-th cell of the kind (from 0) in the whole list,
// -1 when there are not that many.
int kindposition(int n, int kind)
{
    for (int i = 0; i < nbcell(); i++) {
        const kq_tbaseedselection *c = cell(i);
        if (c->kind == kind && n-- == 0)
            return i;
    }
    return -1;
}

int position(int index, int kind)
{
    for (int i = 0; i < nbcell(); i++) {
        const kq_tbaseedselection *c = cell(i);
        if (c->index == index && c->kind == kind)
            return i;
    }
    return -1;
}

// The number of objects of the kind where the editor stands now; 0 for a
// kind outside 0 to 5.
int nbobject(int kind)
{
    kq_tbase *level = ptr_tbaseed.ptrbase;
    switch (kind) {
    case 0: return kq_base_getnbactor(level);
    case 1: return kq_base_getnblight(level);
    case 2: return kq_base_getnbeventbox(level);
    case 3: return kq_base_getnbpath(level);
    case 4: return kq_base_getnbpathfind(level);
    case kq_baseed_selectkindobj3d: return kq_scn3d_getnbobj3d(ptr_tbaseed.ptrscn3d);
    default: return 0;
    }
}

bool exists(const kq_tbaseedselection &c)
{
    kq_tbase *level = ptr_tbaseed.ptrbase;
    switch (c.kind) {
    case 0: return kq_base_getindexedactor(level, c.index) != nullptr;
    case 1: return kq_base_getindexedlight(level, c.index) != nullptr;
    case 2: return kq_base_getindexedeventbox(level, c.index) != nullptr;
    case 3: return kq_base_getindexedpath(level, c.index) != nullptr;
    case 4: return kq_base_getindexedpathfind(level, c.index) != nullptr;
    case kq_baseed_selectkindobj3d: return kq_scn3d_getindexedobj3d(ptr_tbaseed.ptrscn3d, c.index) != nullptr;
    default: return false;
    }
}

void selectflagged(kq_tscn3d *scene, int hidden)
{
    if (scene == nullptr)
        return;
    kq_baseed_selectnone();
    for (int i = 0; i < kq_scn3d_getnbobj3d(scene); i++)
        if (kq_obj3d_ishidden(kq_scn3d_getindexedobj3d(scene, i)) == hidden)
            kq_baseed_selectmore(i, kq_baseed_selectkindobj3d);
}

} // namespace

int kq_baseed_getnballselected()
{
    return nbcell();
}

int kq_baseed_getallselectedtype(int n)
{
    const kq_tbaseedselection *c = cell(n);
    return c != nullptr ? c->kind : -1;
}

int kq_baseed_getallselectedindex(int n)
{
    const kq_tbaseedselection *c = cell(n);
    return c != nullptr ? c->index : -1;
}

int kq_baseed_getnbselected(int kind)
{
    int n = 0;
    for (int i = 0; i < nbcell(); i++)
        n += cell(i)->kind == kind;
    return n;
}

int kq_baseed_getindexedselected(int n, int kind)
{
    const int at = n >= 0 ? kindposition(n, kind) : -1;
    return at >= 0 ? cell(at)->index : -1;
}

int kq_baseed_getcurrentselected(int kind)
{
    return kq_baseed_getindexedselected(0, kind);
}

int kq_baseed_isselected(int index, int kind)
{
    return position(index, kind) >= 0 ? 1 : 0;
}

int kq_baseed_updateselection()
{
    for (int i = 0; i < nbcell();)
        if (exists(*cell(i)))
            i++;
        else
            deletecell(i);
    return nbcell();
}

int kq_baseed_selectmore(int index, int kind)
{
    if (selection() == nullptr)
        return 0;
    if (kq_baseed_isselected(index, kind))
        return 1;
    auto *c = static_cast<kq_tbaseedselection *>(kq_xarray_insertcellenddebug(selection(), __FILE__, __LINE__));
    if (c != nullptr)
        *c = {index, kind};
    return kq_baseed_updateselection();
}

int kq_baseed_selectone(int index, int kind)
{
    kq_baseed_selectnone();
    return kq_baseed_selectmore(index, kind);
}

int kq_baseed_unselect(int index, int kind)
{
    const int at = position(index, kind);
    if (at >= 0)
        deletecell(at);
    return 0;
}

int kq_baseed_selectnone()
{
    if (selection() != nullptr)
        kq_xarray_deletealldebug(selection(), __FILE__, __LINE__);
    return 0;
}

int kq_baseed_selectinvert(int index, int kind)
{
    if (kq_baseed_isselected(index, kind))
        kq_baseed_unselect(index, kind);
    else
        kq_baseed_selectmore(index, kind);
    return 0;
}

int kq_baseed_selectall(int kind)
{
    if (kind < 0 || kind >= kq_baseed_nbselectkind)
        return 0;
    kq_baseed_selectnone();
    for (int i = 0; i < nbobject(kind); i++)
        kq_baseed_selectmore(i, kind);
    return 0;
}

int kq_baseed_selectinvertall(int kind)
{
    if (kind < 0 || kind >= kq_baseed_nbselectkind)
        return 0;
    for (int i = 0; i < nbobject(kind); i++)
        kq_baseed_selectinvert(i, kind);
    return 0;
}

int kq_baseed_scn3dobj3dselecthidden(kq_tscn3d *scene)
{
    selectflagged(scene, 1);
    return 0;
}

int kq_baseed_scn3dobj3dselectvisible(kq_tscn3d *scene)
{
    selectflagged(scene, 0);
    return 0;
}

int kq_baseed_selectionremove(int index, int kind)
{
    if (index < 0)
        return 0;
    for (int i = 0; i < nbcell();) {
        kq_tbaseedselection *c = cell(i);
        if (c->kind != kind || c->index < index) {
            i++;
        } else if (c->index == index) {
            deletecell(i);
        } else {
            c->index--;
            i++;
        }
    }
    return 0;
}
