/*
 * Binds the cell pool to scripts with hand-made thunks that read their arguments by slot and write
 * results back by slot. The operations on an existing pool share one helper that fetches argument
 * 0 and reports null, except the owner pair, which forwards it. Actions answer 0 or -1, counts
 * answer 0 on a null pool, and a cell lookup answers null. The table joins each thunk to the words
 * that declare it, and the import callback registers the table as a whole.
 */
#include "kq_memarray_bind.h"

#include <cstdint>

#include "kq_memarray.h"
#include "kq_bindrow.h"
#include "kq_zov.h"

namespace {

constexpr char kq_memarray_scriptsource[] = "sources/bindings/kq_memarray_bind";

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
    // A cell size must be positive, but a count of zero is accepted: 16 and 0 pass, 0 and 10 are
    // refused.
    if (cellsize <= 0 || count < 0) {
        // Clears the script's variable before reporting, so that it does not keep an older pointer
        // that looks like a new pool.
        kq_zov_setargumentvoid(0, nullptr);
        kq_zov_error(kq_memarray_scriptsource, __LINE__);
        return -1;
    }
    kq_zov_setargumentvoid(0, kq_memarray_new(cellsize, count));
    return 0;
}

// One thunk for the operations that take only the pool, here reinit and free. Argument 0 is not
// written back, so the script's variable holds the same pointer afterwards, even after
// kq_memarray_free.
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
    // The cell goes out through argument 1, because the return value is already used for 0 or -1.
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
    // Reached only with a valid pool, so when both pointers are null just the pool is reported.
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
    // A null pool and a pool with nothing to count both give 0; only the error report tells them
    // apart.
    return pool != nullptr ? F(pool) : 0;
}

void *kq_gmemarray_getcell()
{
    kq_tmemarray *pool = kq_gmemarray_pool(__LINE__);
    int index = 0;
    kq_zov_getargumentint(1, &index);
    // The index is handed on as the script gave it; this thunk checks the pool alone. A missing
    // argument leaves it at the 0 set above.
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
    // The callback arrives as a plain pointer and is cast to a function pointer, so the script
    // must supply the address of a native function with the kq_tparentcallback signature. The
    // value is passed through without being looked at.
    kq_memarray_setparentclass(static_cast<kq_tmemarray *>(pool), value,
                               reinterpret_cast<kq_tparentcallback>(callback));
    return 0;
}

// The declarations of the hand-made thunks: result, then each argument.
constexpr const char *kq_gmemarray_getparentclasswords[] = {"void", "void"};
constexpr const char *kq_gmemarray_getcellwords[] = {"void", "void", "int"};
constexpr const char *kq_gmemarray_ginstallwords[] = {"int"};
constexpr const char *kq_gmemarray_setparentclasswords[] = {"int", "void", "void", "void"};
// rvoid marks an argument the thunk writes back: slot 0 for the new pool here, slot 1 for the cell
// in the two alloc lists. The words must follow the slots the thunk reads, since the thunks fetch
// by number.
constexpr const char *kq_gmemarray_newwords[] = {"int", "rvoid", "int", "int"};
constexpr const char *kq_gmemarray_reinitwords[] = {"int", "void"};
constexpr const char *kq_gmemarray_freewords[] = {"int", "void"};
constexpr const char *kq_gmemarray_allocwords[] = {"int", "void", "rvoid"};
constexpr const char *kq_gmemarray_clearallocwords[] = {"int", "void", "rvoid"};
constexpr const char *kq_gmemarray_deallocwords[] = {"int", "void", "void"};
constexpr const char *kq_gmemarray_getnbcellwords[] = {"int", "void"};
constexpr const char *kq_gmemarray_getnbusedcellwords[] = {"int", "void"};
constexpr const char *kq_gmemarray_getnbfreecellwords[] = {"int", "void"};

// Template thunks appear once for each operation they serve, so the function in the angle brackets
// has to agree with the script name beside it.
const kq_tzovbinding kq_memarray_binding[] = {
    kq_zov_bindwords("kq_memarray_getparentclass", kq_gmemarray_getparentclass, kq_gmemarray_getparentclasswords),
    kq_zov_bindwords("kq_memarray_getcell", kq_gmemarray_getcell, kq_gmemarray_getcellwords),
    kq_zov_bindwords("kq_memarray_ginstall", kq_memarray_ginstall, kq_gmemarray_ginstallwords),
    kq_zov_bindwords("kq_memarray_setparentclass", kq_gmemarray_setparentclass, kq_gmemarray_setparentclasswords),
    kq_zov_bindwords("kq_memarray_new", kq_gmemarray_new, kq_gmemarray_newwords),
    kq_zov_bindwords("kq_memarray_reinit", kq_gmemarray_apply<kq_memarray_reinit>, kq_gmemarray_reinitwords),
    kq_zov_bindwords("kq_memarray_free", kq_gmemarray_apply<kq_memarray_free>, kq_gmemarray_freewords),
    kq_zov_bindwords("kq_memarray_alloc", kq_gmemarray_take<kq_memarray_alloc>, kq_gmemarray_allocwords),
    kq_zov_bindwords("kq_memarray_clearalloc", kq_gmemarray_take<kq_memarray_clearalloc>,
                     kq_gmemarray_clearallocwords),
    kq_zov_bindwords("kq_memarray_dealloc", kq_gmemarray_dealloc, kq_gmemarray_deallocwords),
    kq_zov_bindwords("kq_memarray_getnbcell", kq_gmemarray_count<kq_memarray_getnbcell>, kq_gmemarray_getnbcellwords),
    kq_zov_bindwords("kq_memarray_getnbusedcell", kq_gmemarray_count<kq_memarray_getnbusedcell>,
                     kq_gmemarray_getnbusedcellwords),
    kq_zov_bindwords("kq_memarray_getnbfreecell", kq_gmemarray_count<kq_memarray_getnbfreecell>,
                     kq_gmemarray_getnbfreecellwords),
};
constexpr int kq_memarray_nbbinding = static_cast<int>(sizeof kq_memarray_binding / sizeof kq_memarray_binding[0]);

} // namespace

// The packed script header the build generates from the table.
extern const uint8_t kq_memarray_zhz[] __attribute__((weak));
// Weak for builds without the generated header; its address, not its value, is what the import
// callback passes on.
extern const int kq_memarray_zhzsize __attribute__((weak));

int kq_memarray_ginstall()
{
    return kq_bind_import("tolvenarkq.kq_memarray", kq_memarray_binding, kq_memarray_nbbinding, kq_memarray_zhz,
                          &kq_memarray_zhzsize);
}

// A caller that needs only the rows may pass null for count.
const kq_tzovbinding *kq_memarray_getbinding(int *count)
{
    if (count != nullptr)
        *count = kq_memarray_nbbinding;
    return kq_memarray_binding;
}
