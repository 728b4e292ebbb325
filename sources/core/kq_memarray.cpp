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

// Null when the cells or their stack are more than one block can hold:
// the sizes are computed in 64 bits, never wrapped into a small block that
// the stack would then be written past.
kq_tmemarray *kq_memarray_new(int cellsize, int count)
{
    if (cellsize < 0)
        cellsize = 0;
    if (count < 0)
        count = 0;
    const int64_t databytes = kq_mem_getcellbytes(count, cellsize);
    const int64_t stackbytes = kq_mem_getcellbytes(count, static_cast<int64_t>(sizeof(void *)));
    if (databytes < 0 || stackbytes < 0)
        return nullptr;
    auto *pool = static_cast<kq_tmemarray *>(
        kq_mem_clearallocdebug(static_cast<int>(sizeof(kq_tmemarray)), __FILE__, __LINE__));
    if (pool == nullptr)
        return nullptr;
    pool->stack = static_cast<void **>(kq_mem_allocdebug(static_cast<unsigned>(stackbytes), __FILE__, __LINE__));
    pool->data = static_cast<uint8_t *>(kq_mem_clearallocdebug(static_cast<int>(databytes), __FILE__, __LINE__));
    if ((stackbytes > 0 && pool->stack == nullptr) || (databytes > 0 && pool->data == nullptr)) {
        kq_memarray_free(pool);
        return nullptr;
    }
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

// A null pool (one that kq_memarray_new refused) is an exhausted one.
void kq_memarray_reinit(kq_tmemarray *pool)
{
    if (pool != nullptr)
        kq_memarray_fillstack(pool);
}

void *kq_memarray_alloc(kq_tmemarray *pool)
{
    if (pool == nullptr || pool->nbfree <= 0)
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
    if (pool == nullptr)
        return;
    if (pool->nbfree >= pool->nbcell) {
        kq_lowmem_error("Error found in kq_memarray_dealloc().", nullptr);
        return;
    }
    pool->stack[pool->nbfree++] = cell;
}

int kq_memarray_getnbcell(kq_tmemarray *pool)
{
    return pool != nullptr ? pool->nbcell : 0;
}

int kq_memarray_getnbusedcell(kq_tmemarray *pool)
{
    return pool != nullptr ? pool->nbcell - pool->nbfree : 0;
}

int kq_memarray_getnbfreecell(kq_tmemarray *pool)
{
    return pool != nullptr ? pool->nbfree : 0;
}

void *kq_memarray_getcell(kq_tmemarray *pool, int index)
{
    if (pool == nullptr || index < 0 || index >= pool->nbcell)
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
