#include "kq_memarray.h"

#include "kq_dsp.h"
#include "kq_lowmem.h"
#include "kq_mem.h"

namespace {

void kq_memarray_fillstack(kq_tmemarray *pool)
{
    for (int i = 0; i < pool->nbcell; i++)
        pool->stack[i] = pool->data + static_cast<size_t>(i) * static_cast<size_t>(pool->cellsize);
    pool->nbfree = pool->nbcell;
}

} // namespace

kq_tmemarray *kq_memarray_new(int cellsize, int count)
{
    if (cellsize < 0)
        cellsize = 0;
    if (count < 0)
        count = 0;
    auto *pool = static_cast<kq_tmemarray *>(
        kq_mem_clearallocdebug(static_cast<int>(sizeof(kq_tmemarray)), __FILE__, __LINE__));
    pool->stack = static_cast<void **>(
        kq_mem_allocdebug(static_cast<unsigned>(sizeof(void *)) * static_cast<unsigned>(count), __FILE__,
                          __LINE__));
    pool->data = static_cast<uint8_t *>(kq_mem_clearallocdebug(cellsize * count, __FILE__, __LINE__));
    pool->cellsize = cellsize;
    pool->nbcell = count;
    kq_memarray_fillstack(pool);
    return pool;
}

void kq_memarray_free(kq_tmemarray *pool)
{
    if (pool == nullptr)
        return;
    kq_mem_deallocdebug(pool->stack, __FILE__, __LINE__);
    kq_mem_deallocdebug(pool->data, __FILE__, __LINE__);
    kq_mem_deallocdebug(pool, __FILE__, __LINE__);
}

void kq_memarray_reinit(kq_tmemarray *pool)
{
    kq_memarray_fillstack(pool);
}

void *kq_memarray_alloc(kq_tmemarray *pool)
{
    if (pool->nbfree <= 0)
        return nullptr;
    return pool->stack[--pool->nbfree];
}

void *kq_memarray_clearalloc(kq_tmemarray *pool)
{
    void *cell = kq_memarray_alloc(pool);
    if (cell != nullptr)
        kq_dsp_fill(cell, 0, pool->cellsize);
    return cell;
}

void kq_memarray_dealloc(kq_tmemarray *pool, void *cell)
{
    // The report ends the process; when a test hook lets it return, the
    // stack stays as it was rather than being written past its end.
    if (pool->nbfree >= pool->nbcell) {
        kq_lowmem_error("Error found in kq_memarray_dealloc().", nullptr);
        return;
    }
    pool->stack[pool->nbfree++] = cell;
}

int kq_memarray_getnbcell(kq_tmemarray *pool)
{
    return pool->nbcell;
}

int kq_memarray_getnbusedcell(kq_tmemarray *pool)
{
    return pool->nbcell - pool->nbfree;
}

int kq_memarray_getnbfreecell(kq_tmemarray *pool)
{
    return pool->nbfree;
}

void *kq_memarray_getcell(kq_tmemarray *pool, int index)
{
    if (index < 0 || index >= pool->nbcell)
        return nullptr;
    return pool->stack[index];
}

void *kq_memarray_getparentclass(kq_tmemarray *pool)
{
    return kq_parentclass_getparentclass(pool);
}

void kq_memarray_setparentclass(kq_tmemarray *pool, void *value, kq_tparentcallback callback)
{
    kq_parentclass_setparentclass(pool, value, callback);
}
