/*
 * Gives scripts access to the heap manager through a constant table of named rows. Most rows bind
 * a kq_lowmem function directly, but those that allocate, free, check, initialise or reset go
 * through local thunks. The thunks either add the script's position to the call or refuse work
 * that would pull the heap from under the running script. kq_lowmem_ginstall passes the table to
 * the importer, and kq_lowmem_getbinding returns the same table to callers that want to read it.
 */
#include "kq_lowmem_bind.h"

#include <cstdint>

#include "kq_bindrow.h"
#include "kq_lowmem.h"
#include "kq_lowmemgraph.h"
#include "kq_zov.h"

namespace {

// A named array is needed because a string literal cannot itself be a template argument of
// kq_bind_row. The refusals in init and reset report under the same name.
constexpr char kq_lowmem_sourcename[] = "sources/bindings/kq_lowmem_bind";

// One row: bit i of checked refuses a null argument i (the call then gives
// failure), bit i of out writes argument i back.
template <auto F, unsigned checked = 0, unsigned out = 0, int failure = 0, int line = 0>
constexpr kq_tzovbinding kq_glowmem(const char *name)
{
    return kq_bind_row<kq_lowmem_sourcename, F, checked, out, failure, line>(name);
}

// The allocating and freeing thunks record the running script's class and
// line as the block's file and line.
void *kq_glowmem_alloc(int size)
{
    // Built inside the call, so each allocation gets the position current at that moment; a shared
    // or static object would keep the first one.
    kq_tbindwhere at;
    return kq_lowmem_allocdebug(size, at.file, at.line);
}
void *kq_glowmem_allocalign(int size, int align)
{
    kq_tbindwhere at;
    return kq_lowmem_allocaligndebug(size, align, at.file, at.line);
}
void *kq_glowmem_clearalloc(int size)
{
    kq_tbindwhere at;
    return kq_lowmem_clearallocdebug(size, at.file, at.line);
}
void *kq_glowmem_clearallocalign(int size, int align)
{
    kq_tbindwhere at;
    return kq_lowmem_clearallocaligndebug(size, align, at.file, at.line);
}
void *kq_glowmem_realloc(void *p, int size)
{
    kq_tbindwhere at;
    // The script side passes an int while the debug call takes unsigned, so the cast makes the
    // conversion explicit. A negative size turns into a very large one: -1 becomes 4294967295 with
    // a 32-bit int.
    return kq_lowmem_reallocdebug(p, static_cast<unsigned>(size), at.file, at.line);
}
void *kq_glowmem_copyalloc(void *source, int size)
{
    kq_tbindwhere at;
    return kq_lowmem_copyallocdebug(source, size, at.file, at.line);
}
int kq_glowmem_dealloc(void *p)
{
    kq_tbindwhere at;
    return kq_lowmem_deallocdebug(p, at.file, at.line);
}
int kq_glowmem_deallocalign(void *q)
{
    kq_tbindwhere at;
    return kq_lowmem_deallocaligndebug(q, at.file, at.line);
}
int kq_glowmem_checkall()
{
    kq_tbindwhere at;
    return kq_lowmem_checkalldebug(at.file, at.line);
}

// A script runs on the heap: replacing or emptying it would free the
// script's own class under it. Refused while a heap is in use.
int kq_glowmem_init(unsigned size)
{
    // The heap count decides, not who made the heap: with one heap present the script gets -1 and
    // the heap stays as it was, while with none the call goes through. The error carries this
    // source's name and line, not the script's.
    if (kq_lowmem_getnbheap() > 0) {
        kq_zov_error(kq_lowmem_sourcename, __LINE__);
        return -1;
    }
    return kq_lowmem_init(size);
}
int kq_glowmem_reset()
{
    // Same guard as in kq_glowmem_init, and it has to come before the reset, since the running
    // class lives in the memory that would be emptied.
    if (kq_lowmem_getnbheap() > 0) {
        kq_zov_error(kq_lowmem_sourcename, __LINE__);
        return -1;
    }
    return kq_lowmem_reset();
}

// Bits 1 and 2, 2 + 4 = 6: arguments 1 and 2 are written back to the script, argument 0 is not.
// Shared by the getheap and getvalidaddress rows.
constexpr unsigned kq_glowmem_outputs12 = 6;

constexpr const char *kq_lowmem_ginstallwords[] = {"int"};

} // namespace

// Weak symbols resolve to null addresses when nothing defines them, so the size is passed on by
// address instead of being read here.
extern const uint8_t kq_lowmem_zhz[] __attribute__((weak));
extern const int kq_lowmem_zhzsize __attribute__((weak));

// The string is the name a script uses, and the template argument is what runs. Where the two
// differ, as in kq_lowmem_alloc running kq_glowmem_alloc, binding the plain function instead would
// lose the script position or the heap guard. No row sets a checked bit, so null arguments are
// left to the bound function.
const kq_tzovbinding kq_lowmem_binding[] = {
    kq_zov_bindwords("kq_lowmem_ginstall", kq_lowmem_ginstall, kq_lowmem_ginstallwords),
    kq_glowmem<kq_lowmem_getprimaryheap>("kq_lowmem_getprimaryheap"),
    kq_glowmem<kq_glowmem_alloc>("kq_lowmem_alloc"),
    kq_glowmem<kq_glowmem_allocalign>("kq_lowmem_allocalign"),
    kq_glowmem<kq_glowmem_clearalloc>("kq_lowmem_clearalloc"),
    kq_glowmem<kq_glowmem_clearallocalign>("kq_lowmem_clearallocalign"),
    kq_glowmem<kq_glowmem_realloc>("kq_lowmem_realloc"),
    kq_glowmem<kq_glowmem_copyalloc>("kq_lowmem_copyalloc"),
    kq_glowmem<kq_lowmem_getblock>("kq_lowmem_getblock"),
    kq_glowmem<kq_lowmem_getblockfile>("kq_lowmem_getblockfile"),
    kq_glowmem<kq_glowmem_init>("kq_lowmem_init"),
    kq_glowmem<kq_glowmem_reset>("kq_lowmem_reset"),
    kq_glowmem<kq_lowmem_addcustomheap>("kq_lowmem_addcustomheap"),
    kq_glowmem<kq_lowmem_setprimaryheap>("kq_lowmem_setprimaryheap"),
    kq_glowmem<kq_glowmem_checkall>("kq_lowmem_checkall"),
    kq_glowmem<kq_glowmem_dealloc>("kq_lowmem_dealloc"),
    kq_glowmem<kq_glowmem_deallocalign>("kq_lowmem_deallocalign"),
    kq_glowmem<kq_lowmem_getsize>("kq_lowmem_getsize"),
    kq_glowmem<kq_lowmem_getsizealign>("kq_lowmem_getsizealign"),
    kq_glowmem<kq_lowmem_getnbheap>("kq_lowmem_getnbheap"),
    kq_glowmem<kq_lowmem_getheap, 0, kq_glowmem_outputs12>("kq_lowmem_getheap"),
    kq_glowmem<kq_lowmem_gettotal>("kq_lowmem_gettotal"),
    kq_glowmem<kq_lowmem_gettotalmax>("kq_lowmem_gettotalmax"),
    kq_glowmem<kq_lowmem_getmaxused>("kq_lowmem_getmaxused"),
    kq_glowmem<kq_lowmem_getfree>("kq_lowmem_getfree"),
    kq_glowmem<kq_lowmem_getlargest>("kq_lowmem_getlargest"),
    kq_glowmem<kq_lowmem_getused>("kq_lowmem_getused"),
    kq_glowmem<kq_lowmem_getnbusedblock>("kq_lowmem_getnbusedblock"),
    kq_glowmem<kq_lowmem_getnbfreeblock>("kq_lowmem_getnbfreeblock"),
    kq_glowmem<kq_lowmem_getblocksize>("kq_lowmem_getblocksize"),
    kq_glowmem<kq_lowmem_getblockid>("kq_lowmem_getblockid"),
    kq_glowmem<kq_lowmem_getblockline>("kq_lowmem_getblockline"),
    kq_glowmem<kq_lowmem_printblock>("kq_lowmem_printblock"),
    kq_glowmem<kq_lowmem_getheapmaxused>("kq_lowmem_getheapmaxused"),
    kq_glowmem<kq_lowmem_getheapfree>("kq_lowmem_getheapfree"),
    kq_glowmem<kq_lowmem_getheaplargest>("kq_lowmem_getheaplargest"),
    kq_glowmem<kq_lowmem_getheapused>("kq_lowmem_getheapused"),
    kq_glowmem<kq_lowmem_getheapnbusedblock>("kq_lowmem_getheapnbusedblock"),
    kq_glowmem<kq_lowmem_getheapnbfreeblock>("kq_lowmem_getheapnbfreeblock"),
    kq_glowmem<kq_lowmem_setidcallback>("kq_lowmem_setidcallback"),
    kq_glowmem<kq_lowmem_idcallback>("kq_lowmem_idcallback"),
    kq_glowmem<kq_lowmem_setcrccallback>("kq_lowmem_setcrccallback"),
    kq_glowmem<kq_lowmem_getfile>("kq_lowmem_getfile"),
    kq_glowmem<kq_lowmem_getline>("kq_lowmem_getline"),
    kq_glowmem<kq_lowmem_printstatus>("kq_lowmem_printstatus"),
    kq_glowmem<kq_lowmem_getvalidaddress, 0, kq_glowmem_outputs12>("kq_lowmem_getvalidaddress"),
    kq_glowmem<kq_lowmem_drawheap>("kq_lowmem_drawheap"),
};
constexpr int kq_lowmem_nbbinding = static_cast<int>(sizeof kq_lowmem_binding / sizeof kq_lowmem_binding[0]);
// Stops the build when a row is added or dropped without this number being changed, which is the
// reminder to update the count given in the header too.
static_assert(kq_lowmem_nbbinding == 47);

int kq_lowmem_ginstall()
{
    return kq_bind_import("tolvenarkq.kq_lowmem", kq_lowmem_binding, kq_lowmem_nbbinding, kq_lowmem_zhz,
                          &kq_lowmem_zhzsize);
}

const kq_tzovbinding *kq_lowmem_getbinding(int *count)
{
    // The count is optional: a null pointer skips it and the table is still returned.
    if (count != nullptr)
        *count = kq_lowmem_nbbinding;
    return kq_lowmem_binding;
}
