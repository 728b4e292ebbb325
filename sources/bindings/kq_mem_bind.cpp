/*
 * Binds the tracked allocator to scripts. Operations that allocate or free go through small thunks
 * that pass the script's position to the module's debug variants, while settings and queries are
 * bound to the module functions directly. One import callback hands the whole table and the packed
 * header to kq_bind_import.
 */
#include "kq_mem_bind.h"

#include <cstdint>

#include "kq_bindrow.h"
#include "kq_mem.h"

namespace {

constexpr char kq_mem_sourcename[] = "sources/bindings/kq_mem_bind";

// The allocating and freeing thunks record the running script's class and
// line as the block's file and line.
void *kq_gmem_alloc(int size)
{
    kq_tbindwhere at;
    // The script's int becomes unsigned here, so a negative size arrives as a very large one: -1
    // turns into 4294967295.
    return kq_mem_allocdebug(static_cast<unsigned>(size), at.file, at.line);
}

void *kq_gmem_clearalloc(int size)
{
    kq_tbindwhere at;
    return kq_mem_clearallocdebug(size, at.file, at.line);
}

void *kq_gmem_realloc(void *p, int size)
{
    kq_tbindwhere at;
    return kq_mem_reallocdebug(p, static_cast<unsigned>(size), at.file, at.line);
}

void *kq_gmem_copyalloc(void *source, int size)
{
    kq_tbindwhere at;
    return kq_mem_copyallocdebug(source, size, at.file, at.line);
}

// Freeing also takes the script's position, and the module's own result goes back to the script
// unchanged.
int kq_gmem_dealloc(void *p)
{
    kq_tbindwhere at;
    return kq_mem_deallocdebug(p, at.file, at.line);
}

template <auto F> constexpr kq_tzovbinding kq_gmem(const char *name)
{
    return kq_bind_row<kq_mem_sourcename, F>(name);
}

// The result type alone, as the function takes no arguments.
constexpr const char *kq_mem_ginstallwords[] = {"int"};

} // namespace

extern const uint8_t kq_mem_zhz[] __attribute__((weak));
extern const int kq_mem_zhzsize __attribute__((weak));

// The five rows with a kq_gmem_ thunk must keep it: bound straight to the module function, they
// would lose the script's class and line. The first row spells out its words instead of going
// through kq_gmem.
const kq_tzovbinding kq_mem_binding[] = {
    kq_zov_bindwords("kq_mem_ginstall", kq_mem_ginstall, kq_mem_ginstallwords),
    kq_gmem<kq_mem_install>("kq_mem_install"),
    kq_gmem<kq_mem_uninstall>("kq_mem_uninstall"),
    kq_gmem<kq_mem_usefreelist>("kq_mem_usefreelist"),
    kq_gmem<kq_mem_nofreelist>("kq_mem_nofreelist"),
    kq_gmem<kq_mem_isfreelistused>("kq_mem_isfreelistused"),
    kq_gmem<kq_mem_isreallocresizeenabled>("kq_mem_isreallocresizeenabled"),
    kq_gmem<kq_mem_enablereallocresize>("kq_mem_enablereallocresize"),
    kq_gmem<kq_gmem_alloc>("kq_mem_alloc"),
    kq_gmem<kq_gmem_clearalloc>("kq_mem_clearalloc"),
    kq_gmem<kq_gmem_realloc>("kq_mem_realloc"),
    kq_gmem<kq_gmem_copyalloc>("kq_mem_copyalloc"),
    kq_gmem<kq_gmem_dealloc>("kq_mem_dealloc"),
    kq_gmem<kq_mem_getsize>("kq_mem_getsize"),
};
constexpr int kq_mem_nbbinding = static_cast<int>(sizeof kq_mem_binding / sizeof kq_mem_binding[0]);
static_assert(kq_mem_nbbinding == 14);

int kq_mem_ginstall()
{
    // The size is passed by address, not by value, since the weak symbol may be absent and reading
    // it here would then fail.
    return kq_bind_import("tolvenarkq.kq_mem", kq_mem_binding, kq_mem_nbbinding, kq_mem_zhz, &kq_mem_zhzsize);
}

const kq_tzovbinding *kq_mem_getbinding(int *count)
{
    if (count != nullptr)
        *count = kq_mem_nbbinding;
    return kq_mem_binding;
}
