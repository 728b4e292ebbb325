/*
 * Keeps cells in per-bucket arrays that the first insert creates and the removal of the last cell
 * drops, so a null slot means no cells. Field reads and writes share one lookup and tolerate a
 * missing cell. A cell holds one reference on its sub-table, so removing a cell or destroying a
 * table releases that reference too, and the release recurses down the tree.
 */
#include "kq_hashtable.h"

#include "kq_mem.h"

namespace {

constexpr uint32_t kq_hashtable_mask8 = kq_hashtable_nbbucket8 - 1;
constexpr uint32_t kq_hashtable_mask16 = kq_hashtable_nbbucket16 - 1;

int kq_hashtable_nbbucket(const kq_thashtable *t)
{
    return t->wide != 0 ? kq_hashtable_nbbucket16 : kq_hashtable_nbbucket8;
}

// Returns the slot itself by reference, so callers can create a container in it or null it. The
// unsigned cast makes negative hashes usable: -1 gives bucket 255 or 65535, while 0x12345 gives
// 0x45 in a narrow table and 0x2345 in a wide one. The table must not be null.
kq_txarray *&kq_hashtable_bucket(kq_thashtable *t, int hash)
{
    uint32_t h = static_cast<uint32_t>(hash);
    return t->buckets[h & (t->wide != 0 ? kq_hashtable_mask16 : kq_hashtable_mask8)];
}

kq_thashcell *kq_hashtable_cell(kq_thashtable *t, int hash, int index)
{
    if (t == nullptr)
        return nullptr;
    return static_cast<kq_thashcell *>(kq_xarray_getcell(kq_hashtable_bucket(t, hash), index, 0));
}

kq_thashtable *kq_hashtable_make(int wide)
{
    auto *t = static_cast<kq_thashtable *>(
        kq_mem_clearallocdebug(static_cast<int>(sizeof(kq_thashtable)), __FILE__, __LINE__));
    if (t == nullptr)
        return nullptr;
    // Set before the bucket array is sized, since the count is read from this field. The array
    // comes back cleared, so every bucket starts empty.
    t->wide = wide;
    t->buckets = static_cast<kq_txarray **>(kq_mem_clearallocdebug(
        static_cast<int>(sizeof(kq_txarray *)) * kq_hashtable_nbbucket(t), __FILE__, __LINE__));
    if (t->buckets == nullptr) {
        kq_mem_deallocdebug(t, __FILE__, __LINE__);
        return nullptr;
    }
    return t;
}

// Releases every cell's sub-table, then the bucket's container.
void kq_hashtable_clearbucket(kq_txarray *&bucket)
{
    if (bucket == nullptr)
        return;
    // The sub-tables go first because the container holds the table's pointers to them. One with
    // other holders survives and only loses this reference.
    for (void *c = kq_xarray_getptrcell(bucket); c != nullptr; c = kq_xarray_getnextcell(bucket, c))
        kq_hashtable_free(static_cast<kq_thashcell *>(c)->table);
    kq_xarray_freedebug(bucket, __FILE__, __LINE__);
    bucket = nullptr;
}

// A missing table or cell reads as zero or null, just like a cell that stores zero; compare the
// index with kq_hashtable_getnbcell to tell them apart.
template <typename V, V kq_thashcell::*field> V kq_hashtable_get(kq_thashtable *t, int hash, int index)
{
    kq_thashcell *c = kq_hashtable_cell(t, hash, index);
    return c != nullptr ? c->*field : V{};
}

template <typename V, V kq_thashcell::*field> void kq_hashtable_set(kq_thashtable *t, int hash, int index, V v)
{
    if (kq_thashcell *c = kq_hashtable_cell(t, hash, index))
        c->*field = v;
}

} // namespace

kq_thashtable *kq_hashtable_new8()
{
    return kq_hashtable_make(0);
}

kq_thashtable *kq_hashtable_new16()
{
    return kq_hashtable_make(1);
}

// Drops one holder and destroys the table only when the count goes negative, so a result of 0
// means that it is still held or that it was null.
int kq_hashtable_free(kq_thashtable *table)
{
    if (table == nullptr)
        return 0;
    int left = kq_parentclass_release(&table->header);
    if (left >= 0)
        return left;
    int n = kq_hashtable_nbbucket(table);
    for (int i = 0; i < n; i++)
        kq_hashtable_clearbucket(table->buckets[i]);
    kq_mem_deallocdebug(table->buckets, __FILE__, __LINE__);
    // Notified after the contents are gone but before the table is freed, because the header lies
    // in that memory.
    kq_parentclass_notify(&table->header);
    kq_mem_deallocdebug(table, __FILE__, __LINE__);
    return left;
}

kq_thashtable *kq_hashtable_addref(kq_thashtable *table)
{
    if (table != nullptr)
        kq_parentclass_addref(&table->header);
    return table;
}

int kq_hashtable_getref(kq_thashtable *table)
{
    return table != nullptr ? kq_parentclass_getref(&table->header) : 0;
}

void *kq_hashtable_getparentclass(kq_thashtable *table)
{
    return table != nullptr ? kq_parentclass_getparentclass(&table->header) : nullptr;
}

void kq_hashtable_setparentclass(kq_thashtable *table, void *value, kq_tparentcallback callback)
{
    if (table != nullptr)
        kq_parentclass_setparentclass(&table->header, value, callback);
}

kq_thashcell *kq_hashtable_insertcell(kq_thashtable *table, int hash, int id, int value, void *pointer)
{
    if (table == nullptr)
        return nullptr;
    kq_txarray *&bucket = kq_hashtable_bucket(table, hash);
    if (bucket == nullptr)
        bucket = kq_xarray_newarraydebug(static_cast<int>(sizeof(kq_thashcell)), __FILE__, __LINE__);
    auto *c = static_cast<kq_thashcell *>(kq_xarray_insertcellenddebug(bucket, __FILE__, __LINE__));
    if (c == nullptr)
        return nullptr;
    c->id = id;
    c->value = value;
    // Stored as given and not released with the cell, unlike the sub-table; the caller stays
    // responsible for what it points to.
    c->pointer = pointer;
    return c;
}

int kq_hashtable_getnbcell(kq_thashtable *table, int hash)
{
    return table != nullptr ? kq_xarray_getnbcell(kq_hashtable_bucket(table, hash)) : 0;
}

int kq_hashtable_getid(kq_thashtable *t, int hash, int index)
{
    return kq_hashtable_get<int32_t, &kq_thashcell::id>(t, hash, index);
}

int kq_hashtable_getvalue(kq_thashtable *t, int hash, int index)
{
    return kq_hashtable_get<int32_t, &kq_thashcell::value>(t, hash, index);
}

void *kq_hashtable_getpointer(kq_thashtable *t, int hash, int index)
{
    return kq_hashtable_get<void *, &kq_thashcell::pointer>(t, hash, index);
}

kq_thashtable *kq_hashtable_gethashtable(kq_thashtable *t, int hash, int index)
{
    return kq_hashtable_get<kq_thashtable *, &kq_thashcell::table>(t, hash, index);
}

void kq_hashtable_setid(kq_thashtable *t, int hash, int index, int id)
{
    kq_hashtable_set<int32_t, &kq_thashcell::id>(t, hash, index, id);
}

void kq_hashtable_setvalue(kq_thashtable *t, int hash, int index, int value)
{
    kq_hashtable_set<int32_t, &kq_thashcell::value>(t, hash, index, value);
}

void kq_hashtable_setpointer(kq_thashtable *t, int hash, int index, void *pointer)
{
    kq_hashtable_set<void *, &kq_thashcell::pointer>(t, hash, index, pointer);
}

void kq_hashtable_deletecell(kq_thashtable *table, int hash, int index)
{
    kq_thashcell *c = kq_hashtable_cell(table, hash, index);
    if (c == nullptr)
        return;
    // Must precede the deletion below, which takes away the cell and its pointer to the sub-table.
    kq_hashtable_free(c->table);
    kq_txarray *&bucket = kq_hashtable_bucket(table, hash);
    kq_xarray_deletecelldebug(bucket, index, __FILE__, __LINE__);
    // An emptied bucket goes back to a null slot, and the next insert gives it a new container.
    if (kq_xarray_getnbcell(bucket) == 0) {
        kq_xarray_freedebug(bucket, __FILE__, __LINE__);
        bucket = nullptr;
    }
}

void kq_hashtable_deleteallcell(kq_thashtable *table)
{
    if (table == nullptr)
        return;
    int n = kq_hashtable_nbbucket(table);
    for (int i = 0; i < n; i++)
        kq_hashtable_clearbucket(table->buckets[i]);
}

kq_thashtable *kq_hashtable_inserthashtable(kq_thashtable *table, int hash, int index)
{
    if (table == nullptr || table->wide == 0)
        return nullptr;
    kq_thashcell *c = kq_hashtable_cell(table, hash, index);
    if (c == nullptr)
        return nullptr;
    // Made before the old sub-table is released, so a failed allocation leaves the cell as it was.
    kq_thashtable *sub = kq_hashtable_new16();
    if (sub == nullptr)
        return nullptr;
    // The cell owned the old one: dropping the reference alone would leak it.
    kq_hashtable_free(c->table);
    c->table = sub;
    return sub;
}

void kq_hashtable_deletehashtable(kq_thashtable *table, int hash, int index)
{
    kq_thashcell *c = kq_hashtable_cell(table, hash, index);
    if (c == nullptr)
        return;
    kq_hashtable_free(c->table);
    // Cleared so that deleting the cell later does not release the same sub-table again.
    c->table = nullptr;
}
