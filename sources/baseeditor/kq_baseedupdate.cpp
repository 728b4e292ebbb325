// The editor's lists kept in name order and the project's texture-cache
// keys applied, before every redraw of the desktop.
#include <algorithm>
#include <numeric>
#include <vector>

#include "kq_actor.h"
#include "kq_base.h"
#include "kq_baseed.h"
#include "kq_baseedbasic.h"
#include "kq_bitmap.h"
#include "kq_eventbox.h"
#include "kq_field.h"
#include "kq_light.h"
#include "kq_material3d.h"
#include "kq_model.h"
#include "kq_path.h"
#include "kq_pathfind.h"
#include "kq_texteditor.h"
#include "kq_xarray.h"

namespace {

// A key as its pieces one after the other: the shadows' key is the sector's
// name, ":" and the object's name, compared without being put together.
struct kq_tbaseedkey {
    const char *part[3] = {"", "", ""};
};

kq_tbaseedkey kq_baseedkey_of(const char *name)
{
    kq_tbaseedkey k;
    k.part[0] = name != nullptr ? name : "";
    return k;
}

// The bytes of a key in order, 0 once every piece has ended.
struct kq_tbaseedkeyreader {
    const kq_tbaseedkey &key;
    int piece = 0;
    const char *at;
    explicit kq_tbaseedkeyreader(const kq_tbaseedkey &k) : key(k), at(k.part[0]) {}
    unsigned next()
    {
        while (*at == 0) {
            if (++piece == 3)
                return 0;
            at = key.part[piece];
        }
        return static_cast<unsigned char>(*at++);
    }
};

unsigned kq_baseedkey_fold(unsigned c)
{
    return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
}

// Whether a sorts after b: lower-cased unsigned bytes over the 511
// characters a name buffer holds; a key sorts before every longer key that
// begins with it, and equal keys are not greater.
bool kq_baseedkey_after(const kq_tbaseedkey &a, const kq_tbaseedkey &b)
{
    // Names of one piece, nearly every key: a plain walk.
    if (a.part[1][0] == 0 && a.part[2][0] == 0 && b.part[1][0] == 0 && b.part[2][0] == 0) {
        const auto *x = reinterpret_cast<const unsigned char *>(a.part[0]);
        const auto *y = reinterpret_cast<const unsigned char *>(b.part[0]);
        for (int i = 0; i < kq_baseed_namesize - 1; i++) {
            if (x[i] == 0)
                return false;
            if (y[i] == 0)
                return true;
            if (x[i] != y[i]) {
                const unsigned fx = kq_baseedkey_fold(x[i]), fy = kq_baseedkey_fold(y[i]);
                if (fx != fy)
                    return fx > fy;
            }
        }
        return false;
    }
    kq_tbaseedkeyreader ra(a), rb(b);
    for (int i = 0; i < kq_baseed_namesize - 1; i++) {
        const unsigned x = ra.next(), y = rb.next();
        if (x == 0)
            return false;
        if (y == 0)
            return true;
        const unsigned fx = kq_baseedkey_fold(x), fy = kq_baseedkey_fold(y);
        if (fx != fy)
            return fx > fy;
    }
    return false;
}

// Whether the n keys that key(i) gives are in order already: a sorted list
// costs one comparison a cell and nothing kept.
template <typename K> bool kq_baseed_sorted(int n, K key)
{
    for (int i = 1; i < n; i++)
        if (kq_baseedkey_after(key(i - 1), key(i)))
            return false;
    return true;
}

// The list's new order (old index of each new place), empty when it is in
// order already.
template <typename K> std::vector<int> kq_baseed_order(int n, K key)
{
    if (n <= 1 || kq_baseed_sorted(n, key))
        return {};
    std::vector<kq_tbaseedkey> keys(n);
    for (int i = 0; i < n; i++)
        keys[i] = key(i);
    std::vector<int> order(n);
    std::iota(order.begin(), order.end(), 0);
    // Stable: equal keys keep their order.
    std::stable_sort(order.begin(), order.end(), [&](int x, int y) { return kq_baseedkey_after(keys[y], keys[x]); });
    return order;
}

template <typename T> void kq_baseed_permute(T *cells, const std::vector<int> &order)
{
    const std::vector<T> old(cells, cells + order.size());
    for (size_t i = 0; i < order.size(); i++)
        cells[i] = old[order[i]];
}

// The new place of each old index.
std::vector<int> kq_baseed_places(const std::vector<int> &order)
{
    std::vector<int> place(order.size());
    for (size_t i = 0; i < order.size(); i++)
        place[order[i]] = static_cast<int>(i);
    return place;
}

// Every cell of the kind follows its object to its new place; the cells
// keep their order. Only the editor's own level has cells.
void kq_baseed_follow(kq_tbase *base, int kind, const std::vector<int> &order)
{
    kq_txarray *selection = ptr_tbaseed.selection;
    if (base != ptr_tbaseed.ptrbase || selection == nullptr)
        return;
    const std::vector<int> place = kq_baseed_places(order);
    const int n = static_cast<int>(place.size());
    for (int i = 0; i < kq_xarray_getnbcell(selection); i++) {
        auto *cell = static_cast<kq_tbaseedselection *>(kq_xarray_getcell(selection, i, 0));
        if (cell->kind == kind && cell->index >= 0 && cell->index < n)
            cell->index = place[cell->index];
    }
}

// A list of object pointers sorted by the objects' names.
template <typename T, typename N>
std::vector<int> kq_baseed_sortlist(T **cells, int n, N name)
{
    if (cells == nullptr)
        return {};
    std::vector<int> order = kq_baseed_order(n, [&](int i) { return kq_baseedkey_of(name(cells[i])); });
    if (!order.empty())
        kq_baseed_permute(cells, order);
    return order;
}

template <typename T, typename N> void kq_baseed_sortselectable(kq_tbase *base, T **cells, int n, N name, int kind)
{
    const std::vector<int> order = kq_baseed_sortlist(cells, n, name);
    if (!order.empty())
        kq_baseed_follow(base, kind, order);
}

void kq_baseed_sortbasic()
{
    kq_tbaseedbasic *basic = ptr_tbaseedproject.basic;
    if (basic == nullptr)
        return;
    const std::vector<int> order = kq_baseed_order(kq_baseed_getnbbasic(), [&](int i) {
        return kq_baseedkey_of(basic[i].document != nullptr ? kq_winbox_texteditorgetname(basic[i].document) : nullptr);
    });
    if (!order.empty())
        kq_baseed_permute(basic, order);
}

constexpr const char *kq_baseed_cachemaskkey[] = {
    "cachedtexturepaletted4mask", "cachedtexturepaletted8mask", "cachedtextures3t1mask",
    "cachedtextures3t5mask",      "cachedtexture16bitmask",     "cachedtexture12bitmask",
    "cachedtexture15bitmask",     "cachedtexture24bitmask",     "cachedtexture32bitmask"};

void kq_baseed_applytexturecache()
{
    kq_tfield *field = ptr_tbaseedproject.projectfield;
    const int dir = field != nullptr ? kq_field_getkeyindex(field, "cachedtexturedir") : -1;
    if (dir < 0)
        return;
    kq_material3d_setcachedtexturedirectory(kq_field_getindexedkeyvalue(field, dir));
    for (int i = 0; i < static_cast<int>(sizeof kq_baseed_cachemaskkey / sizeof kq_baseed_cachemaskkey[0]); i++)
        kq_material3d_setcachedtexturedirectorymask(i, kq_field_getnamedkeyint(field, kq_baseed_cachemaskkey[i], 0));
}

// The models in name order; each actor stays on its own model through the
// permutation, also when two models share a name. An index naming no model
// is left as it is.
void kq_baseed_sortmodels(kq_tbase *base)
{
    const std::vector<int> order = kq_baseed_sortlist(base->model, base->nbmodel, kq_model_getname);
    if (order.empty())
        return;
    const std::vector<int> place = kq_baseed_places(order);
    for (int i = 0; i < base->nbactor; i++) {
        kq_tactor *actor = base->actor[i];
        const int model = kq_actor_getmodelindex(actor);
        if (model >= 0 && model < base->nbmodel)
            kq_actor_setmodelindex(base, actor, place[model]);
    }
}

void kq_baseed_sortshadows(kq_tbase *base)
{
    kq_tbaseshadow *shadow = base->shadow;
    if (shadow == nullptr)
        return;
    const std::vector<int> order = kq_baseed_order(base->nbshadow, [&](int i) {
        kq_tbaseedkey k;
        k.part[0] = shadow[i].sectorname, k.part[1] = ":", k.part[2] = shadow[i].objectname;
        return k;
    });
    if (!order.empty())
        kq_baseed_permute(shadow, order);
}

const char *kq_baseed_bitmapkey(kq_tmaterial3d *material)
{
    kq_tbitmap *bitmap = material != nullptr ? kq_material3d_getbitmap(material) : nullptr;
    return bitmap != nullptr ? kq_bitmap_getname(bitmap) : nullptr;
}

// The event boxes live in an xarray of pointers: sorted through a copy.
void kq_baseed_sorteventboxes(kq_tbase *base)
{
    kq_txarray *boxes = base->eventbox;
    const int n = boxes != nullptr ? kq_xarray_getnbcell(boxes) : 0;
    if (n <= 1)
        return;
    std::vector<kq_teventbox *> cells(n);
    for (int i = 0; i < n; i++)
        cells[i] = static_cast<kq_teventbox *>(kq_xarray_getcellvoid(boxes, i, 0));
    const std::vector<int> order = kq_baseed_sortlist(cells.data(), n, kq_eventbox_getname);
    if (order.empty())
        return;
    for (int i = 0; i < n; i++)
        kq_xarray_setcellvoid(boxes, i, 0, cells[i]);
    kq_baseed_follow(base, 2, order);
}

} // namespace

int kq_baseed_update(kq_tbase *base)
{
    kq_baseed_sortbasic();
    kq_baseed_applytexturecache();
    if (base == nullptr)
        return 0;
    kq_baseed_sortmodels(base);
    kq_baseed_sortselectable(base, base->actor, base->nbactor, kq_actor_getname, 0);
    kq_baseed_sortselectable(base, base->light, base->nblight, kq_light_getname, 1);
    kq_baseed_sortshadows(base);
    kq_baseed_sortlist(base->bitmap, base->nbbitmap, kq_baseed_bitmapkey);
    kq_baseed_sortselectable(base, base->path, base->nbpath, kq_path_getname, 3);
    kq_baseed_sortselectable(base, base->pathfind, base->nbpathfind, kq_pathfind_getname, 4);
    kq_baseed_sorteventboxes(base);
    return 0;
}
