#include "kq_memarray.h"

#include "kq_dsp.h"
#include "kq_lowmem.h"
#include "kq_mem.h"
#include "kq_zov.h"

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

// ---- script binding ----

namespace {

constexpr char kq_memarray_scriptsource[] = "sources/core/kq_memarray";

// The pool of argument 0; null is reported.
kq_tmemarray *kq_gmemarray_pool(int line)
{
    void *pool = nullptr;
    kq_zov_getargumentvoid(0, &pool);
    if (pool == nullptr)
        kq_zov_error(kq_memarray_scriptsource, line);
    return static_cast<kq_tmemarray *>(pool);
}

int kq_gmemarray_new()
{
    int cellsize = 0;
    int count = 0;
    kq_zov_getargumentint(1, &cellsize);
    kq_zov_getargumentint(2, &count);
    if (cellsize <= 0 || count < 0) {
        kq_zov_setargumentvoid(0, nullptr);
        kq_zov_error(kq_memarray_scriptsource, __LINE__);
        return -1;
    }
    kq_zov_setargumentvoid(0, kq_memarray_new(cellsize, count));
    return 0;
}

template <void (*F)(kq_tmemarray *)> int kq_gmemarray_apply()
{
    kq_tmemarray *pool = kq_gmemarray_pool(__LINE__);
    if (pool == nullptr)
        return -1;
    F(pool);
    return 0;
}

template <void *(*F)(kq_tmemarray *)> int kq_gmemarray_take()
{
    kq_tmemarray *pool = kq_gmemarray_pool(__LINE__);
    if (pool == nullptr)
        return -1;
    kq_zov_setargumentvoid(1, F(pool));
    return 0;
}

int kq_gmemarray_dealloc()
{
    kq_tmemarray *pool = kq_gmemarray_pool(__LINE__);
    void *cell = nullptr;
    kq_zov_getargumentvoid(1, &cell);
    if (pool == nullptr)
        return -1;
    if (cell == nullptr) {
        kq_zov_error(kq_memarray_scriptsource, __LINE__);
        return -1;
    }
    kq_memarray_dealloc(pool, cell);
    return 0;
}

template <int (*F)(kq_tmemarray *)> int kq_gmemarray_count()
{
    kq_tmemarray *pool = kq_gmemarray_pool(__LINE__);
    return pool != nullptr ? F(pool) : 0;
}

void *kq_gmemarray_getcell()
{
    kq_tmemarray *pool = kq_gmemarray_pool(__LINE__);
    int index = 0;
    kq_zov_getargumentint(1, &index);
    return pool != nullptr ? kq_memarray_getcell(pool, index) : nullptr;
}

// The owner pair passes a null pool on, as the operations allow.
void *kq_gmemarray_getparentclass()
{
    void *pool = nullptr;
    kq_zov_getargumentvoid(0, &pool);
    return kq_memarray_getparentclass(static_cast<kq_tmemarray *>(pool));
}

int kq_gmemarray_setparentclass()
{
    void *pool = nullptr;
    void *value = nullptr;
    void *callback = nullptr;
    kq_zov_getargumentvoid(0, &pool);
    kq_zov_getargumentvoid(1, &value);
    kq_zov_getargumentvoid(2, &callback);
    kq_memarray_setparentclass(static_cast<kq_tmemarray *>(pool), value,
                               reinterpret_cast<kq_tparentcallback>(callback));
    return 0;
}

const kq_tzovbinding kq_memarray_binding[] = {
    kq_zov_bind("kq_memarray_getparentclass", kq_gmemarray_getparentclass),
    kq_zov_bind("kq_memarray_getcell", kq_gmemarray_getcell),
    kq_zov_bind("kq_memarray_ginstall", kq_memarray_ginstall),
    kq_zov_bind("kq_memarray_setparentclass", kq_gmemarray_setparentclass),
    kq_zov_bind("kq_memarray_new", kq_gmemarray_new),
    kq_zov_bind("kq_memarray_reinit", kq_gmemarray_apply<kq_memarray_reinit>),
    kq_zov_bind("kq_memarray_free", kq_gmemarray_apply<kq_memarray_free>),
    kq_zov_bind("kq_memarray_alloc", kq_gmemarray_take<kq_memarray_alloc>),
    kq_zov_bind("kq_memarray_clearalloc", kq_gmemarray_take<kq_memarray_clearalloc>),
    kq_zov_bind("kq_memarray_dealloc", kq_gmemarray_dealloc),
    kq_zov_bind("kq_memarray_getnbcell", kq_gmemarray_count<kq_memarray_getnbcell>),
    kq_zov_bind("kq_memarray_getnbusedcell", kq_gmemarray_count<kq_memarray_getnbusedcell>),
    kq_zov_bind("kq_memarray_getnbfreecell", kq_gmemarray_count<kq_memarray_getnbfreecell>),
};
constexpr int kq_memarray_nbbinding = static_cast<int>(sizeof kq_memarray_binding / sizeof kq_memarray_binding[0]);

} // namespace

int kq_memarray_ginstall()
{
    return kq_zov_importmodule("tolvenarkq.kq_memarray", kq_memarray_binding, kq_memarray_nbbinding);
}

const kq_tzovbinding *kq_memarray_getbinding(int *count)
{
    if (count != nullptr)
        *count = kq_memarray_nbbinding;
    return kq_memarray_binding;
}
