/*
 * Keeps a two-level list behind one global: an outer list with one cell per pool, each cell
 * pointing to that pool's own list of block addresses. The allocation calls look up the current
 * pool's list first, pass the request to kq_mem, then append the address they got. Resizing and
 * freeing search that same list for the address, so a block is found only while the pool that
 * recorded it is current. A pool must be inserted before any of these calls.
 */
#include "kq_memsecure.h"

#include "kq_lowmem.h"
#include "kq_mem.h"

// Index 0 with a null list is the state without a pool; deleting the last pool restores it.
kq_tmemsecure ptr_tmemsecure = {0, nullptr};

namespace {

// The current pool's record list; fatal without a pool or with a current
// index that names none.
kq_txarray *kq_memsecure_records(const char *nopool)
{
    if (ptr_tmemsecure.pools == nullptr) {
        kq_lowmem_error(nopool, nullptr);
        return nullptr;
    }
    int i = ptr_tmemsecure.currentpool;
    // Checked at each use and not only when set, because deleting a pool changes both the count
    // and the index.
    if (i < 0 || i >= kq_xarray_getnbcell(ptr_tmemsecure.pools)) {
        kq_lowmem_error("kq_memsecure_setcurrentpool() error: Invalid pool index!", nullptr);
        return nullptr;
    }
    return *static_cast<kq_txarray **>(kq_xarray_getcell(ptr_tmemsecure.pools, i, 0));
}

void kq_memsecure_record(kq_txarray *records, void *block, const char *file, int line)
{
    auto **cell = static_cast<void **>(kq_xarray_insertcellenddebug(records, file, line));
    if (cell != nullptr)
        *cell = block;
}

// Linear scan from the oldest record, so the cost grows with the pool's block count. The first
// match wins, which matters for null: several records may hold it.
int kq_memsecure_find(kq_txarray *records, void *p)
{
    int n = kq_xarray_getnbcell(records);
    for (int i = 0; i < n; i++)
        if (*static_cast<void **>(kq_xarray_getcell(records, i, 0)) == p)
            return i;
    return -1;
}

} // namespace

int kq_memsecure_insertpooldebug(const char *file, int line)
{
    if (ptr_tmemsecure.pools == nullptr)
        ptr_tmemsecure.pools = kq_xarray_newarraydebug(static_cast<int>(sizeof(kq_txarray *)), file, line);
    kq_txarray *records = kq_xarray_newarraydebug(static_cast<int>(sizeof(void *)), file, line);
    auto **cell = static_cast<kq_txarray **>(kq_xarray_insertcellenddebug(ptr_tmemsecure.pools, file, line));
    if (cell != nullptr)
        *cell = records;
    // The new pool sits at the end: with two pools already there the count becomes 3 and the index
    // 2.
    ptr_tmemsecure.currentpool = kq_xarray_getnbcell(ptr_tmemsecure.pools) - 1;
    return ptr_tmemsecure.currentpool;
}

void kq_memsecure_deletepooldebug(const char *file, int line)
{
    kq_txarray *records = kq_memsecure_records("kq_memsecure_deletepooldebug() error: No pool is present!");
    if (records == nullptr)
        return;
    int n = kq_xarray_getnbcell(records);
    for (int i = 0; i < n; i++) {
        void *block = *static_cast<void **>(kq_xarray_getcell(records, i, 0));
        // A request that yielded no block, such as one of size 0, left a null record.
        if (block != nullptr)
            kq_mem_deallocdebug(block, file, line);
    }
    // The list goes only after its blocks, since their addresses are read from it.
    kq_xarray_freedebug(records, file, line);
    kq_xarray_deletecelldebug(ptr_tmemsecure.pools, ptr_tmemsecure.currentpool, file, line);
    if (kq_xarray_getnbcell(ptr_tmemsecure.pools) == 0) {
        kq_xarray_freedebug(ptr_tmemsecure.pools, __FILE__, __LINE__);
        ptr_tmemsecure.pools = nullptr;
        ptr_tmemsecure.currentpool = 0;
        return;
    }
    // With pools 0 to 2 and 2 current, pool 1 becomes current.
    ptr_tmemsecure.currentpool--;
}

int kq_memsecure_getnbpool()
{
    return kq_xarray_getnbcell(ptr_tmemsecure.pools);
}

int kq_memsecure_getcurrentpool()
{
    return ptr_tmemsecure.currentpool;
}

void kq_memsecure_setcurrentpool(int index)
{
    if (index < 0 || index >= kq_memsecure_getnbpool()) {
        kq_lowmem_error("kq_memsecure_setcurrentpool() error: Invalid pool index!", nullptr);
        return;
    }
    ptr_tmemsecure.currentpool = index;
}

void *kq_memsecure_allocdebug(unsigned size, const char *file, int line)
{
    // Looked up before allocating, so that no block is made without a pool to record it in.
    kq_txarray *records = kq_memsecure_records("kq_memsecure_allocdebug() error: No pool is present!");
    if (records == nullptr)
        return nullptr;
    void *block = kq_mem_allocdebug(size, file, line);
    kq_memsecure_record(records, block, file, line);
    return block;
}

void *kq_memsecure_clearallocdebug(int size, const char *file, int line)
{
    kq_txarray *records = kq_memsecure_records("kq_memsecure_clearallocdebug() error: No pool is present!");
    if (records == nullptr)
        return nullptr;
    void *block = kq_mem_clearallocdebug(size, file, line);
    kq_memsecure_record(records, block, file, line);
    return block;
}

void *kq_memsecure_copyallocdebug(const void *source, int size, const char *file, int line)
{
    kq_txarray *records = kq_memsecure_records("kq_memsecure_copyallocdebug() error: No pool is present!");
    if (records == nullptr)
        return nullptr;
    void *block = kq_mem_copyallocdebug(source, size, file, line);
    kq_memsecure_record(records, block, file, line);
    return block;
}

void *kq_memsecure_reallocdebug(void *p, unsigned size, const char *file, int line)
{
    kq_txarray *records = kq_memsecure_records("kq_memsecure_reallocdebug() error: No pool is present!");
    if (records == nullptr)
        return nullptr;
    int i = kq_memsecure_find(records, p);
    if (i < 0) {
        kq_lowmem_error("kq_memsecure_reallocdebug() error: Block not allocated!", nullptr);
        return nullptr;
    }
    // The resize may move the block, so its record is overwritten in place; index i still holds
    // because kq_mem does not touch the records.
    void *block = kq_mem_reallocdebug(p, size, file, line);
    *static_cast<void **>(kq_xarray_getcell(records, i, 0)) = block;
    return block;
}

void kq_memsecure_deallocdebug(void *p, const char *file, int line)
{
    kq_txarray *records = kq_memsecure_records("kq_memsecure_deallocdebug() error: No pool is present!");
    if (records == nullptr)
        return;
    int i = kq_memsecure_find(records, p);
    if (i < 0) {
        kq_lowmem_error("kq_memsecure_deallocdebug() error: Block not allocated!", nullptr);
        return;
    }
    kq_mem_deallocdebug(p, file, line);
    // A record left behind would make the pool's deletion free the same address again.
    kq_xarray_deletecelldebug(records, i, file, line);
}
