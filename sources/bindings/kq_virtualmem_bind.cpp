/*
 * Lets scripts use kq_virtualmem heaps. Most functions are bound through a thunk that tests the
 * heap, and for some also the block, before the call; a few small adapters convert addresses and
 * sizes between script and C++ types. The two allocators are written by hand because they read
 * their arguments themselves, record which script asked for the memory and write the block
 * descriptor back. The finished table is offered by kq_virtualmem_ginstall.
 */
#include "kq_virtualmem_bind.h"

#include "kq_str.h"
#include "kq_virtualmem.h"
#include "kq_zov.h"

namespace {

constexpr char kq_virtualmem_scriptsource[] = "sources/bindings/kq_virtualmem_bind";
constexpr unsigned kq_virtualmem_heaparg = 1u;
// Bits 0 and 1: the heap and the block descriptor must both be non-null.
constexpr unsigned kq_virtualmem_heapandblock = 3u;

// __LINE__ is expanded here, so the thunks share this line number, whatever function they wrap.
template <auto F, unsigned checked = kq_virtualmem_heaparg>
constexpr auto kq_gvirtualmem = kq_zov_thunk<kq_virtualmem_scriptsource, F, checked, __LINE__>;

kq_tvirtualmem *kq_gvirtualmem_newop(void *base, int size, int descriptors)
{
    // The cast lets a script int carry sizes of 2 GiB and more: -1073741824 arrives as 3221225472.
    // The row uses mask 0, so a null base is passed on.
    return kq_virtualmem_new(reinterpret_cast<uintptr_t>(base), static_cast<unsigned>(size), descriptors);
}

int kq_gvirtualmem_addrefop(kq_tvirtualmem *heap)
{
    kq_virtualmem_addref(heap);
    // A fixed 0, not the new count; a script reads that with kq_virtualmem_getref.
    return 0;
}

// Sizes and counts as script ints.
template <auto F> int kq_gvirtualmem_countop(kq_tvirtualmem *heap)
{
    // Values above 2147483647 turn negative: 3221225472 reaches the script as -1073741824.
    return static_cast<int>(F(heap));
}

// An address above 4 GiB reaches $a0 whole; $d0 keeps its low word.
void *kq_gvirtualmem_getmaxusedop(kq_tvirtualmem *heap)
{
    return reinterpret_cast<void *>(kq_virtualmem_getmaxused(heap));
}

// The piece is recorded under the running class's source and script line;
// the descriptor goes back into argument 1.
void *kq_gvirtualmem_allocwith(bool aligned)
{
    // Argument 1 is skipped because it is an output. The zeros stand if a getter writes nothing.
    void *heap = nullptr;
    int size = 0;
    int align = 0;
    kq_zov_getargumentvoid(0, &heap);
    kq_zov_getargumentint(2, &size);
    if (aligned)
        kq_zov_getargumentint(3, &align);
    // These rows have no thunk, so the null test is made here. On refusal argument 1 is left as it
    // was.
    if (heap == nullptr) {
        kq_zov_error(kq_virtualmem_scriptsource, __LINE__);
        return nullptr;
    }
    char name[kq_zov_stringcellsize];
    int line = 0;
    // An empty name first, so the append below has a terminated string even if no class name is
    // written.
    name[0] = 0;
    kq_zov_getcurrentclass(name, nullptr, nullptr, &line);
    kq_str_append(name, ".zov");
    // Starts null, so argument 1 gets null if the allocator leaves it alone.
    kq_tvirtualmemblock *block = nullptr;
    auto *h = static_cast<kq_tvirtualmem *>(heap);
    uintptr_t a = aligned ? kq_virtualmem_allocaligndebug(h, &block, size, align, name, line)
                          : kq_virtualmem_allocdebug(h, &block, static_cast<unsigned>(size), name, line);
    kq_zov_setargumentvoid(1, block);
    return reinterpret_cast<void *>(a);
}

void *kq_gvirtualmem_alloc()
{
    return kq_gvirtualmem_allocwith(false);
}

void *kq_gvirtualmem_allocalign()
{
    return kq_gvirtualmem_allocwith(true);
}

// The script names dealloc and deallocalign lead to the debug versions, matching the debug
// allocators used above. Keep each pair together when changing one.
const kq_tzovbinding kq_virtualmem_binding[] = {
    kq_zov_bind("kq_virtualmem_getparentclass", kq_gvirtualmem<kq_virtualmem_getparentclass>),
    kq_zov_bind("kq_virtualmem_new", kq_gvirtualmem<kq_gvirtualmem_newop, 0u>),
    kq_zov_bind("kq_virtualmem_alloc", kq_gvirtualmem_alloc),
    kq_zov_bind("kq_virtualmem_allocalign", kq_gvirtualmem_allocalign),
    kq_zov_bind("kq_virtualmem_ginstall", kq_virtualmem_ginstall),
    kq_zov_bind("kq_virtualmem_setparentclass", kq_gvirtualmem<kq_virtualmem_setparentclass>),
    kq_zov_bind("kq_virtualmem_free", kq_gvirtualmem<kq_virtualmem_free>),
    kq_zov_bind("kq_virtualmem_addref", kq_gvirtualmem<kq_gvirtualmem_addrefop>),
    kq_zov_bind("kq_virtualmem_getref", kq_gvirtualmem<kq_virtualmem_getref>),
    kq_zov_bind("kq_virtualmem_dealloc", kq_gvirtualmem<kq_virtualmem_deallocdebug, kq_virtualmem_heapandblock>),
    kq_zov_bind("kq_virtualmem_deallocalign",
                kq_gvirtualmem<kq_virtualmem_deallocaligndebug, kq_virtualmem_heapandblock>),
    kq_zov_bind("kq_virtualmem_getsize", kq_gvirtualmem<kq_virtualmem_getsize, kq_virtualmem_heapandblock>),
    kq_zov_bind("kq_virtualmem_gettotal", kq_gvirtualmem<kq_gvirtualmem_countop<kq_virtualmem_gettotal>>),
    kq_zov_bind("kq_virtualmem_getmaxused", kq_gvirtualmem<kq_gvirtualmem_getmaxusedop>),
    kq_zov_bind("kq_virtualmem_getfree", kq_gvirtualmem<kq_gvirtualmem_countop<kq_virtualmem_getfree>>),
    kq_zov_bind("kq_virtualmem_getlargest", kq_gvirtualmem<kq_gvirtualmem_countop<kq_virtualmem_getlargest>>),
    kq_zov_bind("kq_virtualmem_getused", kq_gvirtualmem<kq_gvirtualmem_countop<kq_virtualmem_getused>>),
    kq_zov_bind("kq_virtualmem_getnbusedblock", kq_gvirtualmem<kq_virtualmem_getnbusedblock>),
    kq_zov_bind("kq_virtualmem_getnbfreeblock", kq_gvirtualmem<kq_virtualmem_getnbfreeblock>),
    kq_zov_bind("kq_virtualmem_getid", kq_gvirtualmem<kq_virtualmem_getid>),
    kq_zov_bind("kq_virtualmem_getfile", kq_gvirtualmem<kq_virtualmem_getfile>),
    kq_zov_bind("kq_virtualmem_getline", kq_gvirtualmem<kq_virtualmem_getline>),
};
constexpr int kq_virtualmem_nbbinding =
    static_cast<int>(sizeof kq_virtualmem_binding / sizeof kq_virtualmem_binding[0]);
static_assert(kq_virtualmem_nbbinding == 22);

} // namespace

int kq_virtualmem_ginstall()
{
    return kq_zov_importmodule("tolvenarkq.kq_virtualmem", kq_virtualmem_binding, kq_virtualmem_nbbinding);
}

const kq_tzovbinding *kq_virtualmem_getbinding(int *count)
{
    // The count may be left out by passing null.
    if (count != nullptr)
        *count = kq_virtualmem_nbbinding;
    return kq_virtualmem_binding;
}
