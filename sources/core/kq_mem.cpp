#include "kq_mem.h"

#include <cstdint>

#include "kq_dsp.h"
#include "kq_lowmem.h"
#include "kq_xarray.h"

namespace {

struct ptr_tmem {
    uint32_t flags;
    kq_txarray *pools[kq_mem_nbpool]; // class k holds cells of kq_mem_poolstep * (k + 1) bytes
};

ptr_tmem mem;

static_assert(kq_mem_headersize % kq_lowmem_align == 0, "data behind the class word must stay aligned");
static_assert(kq_mem_getclass(1) == 0 && kq_mem_getclass(kq_mem_poolsizemax) == kq_mem_nbpool - 1,
              "the pool classes cover 1 .. kq_mem_poolsizemax bytes");

// Larger requests fit no heap block: they are refused rather than passed on
// as a size the heap manager's int would wrap.
constexpr unsigned heapsizemax = kq_mem_sizemax;
static_assert(static_cast<uint64_t>(kq_mem_sizemax) + kq_mem_headersize <= INT32_MAX);

bool initialised()
{
    return kq_lowmem_getnbheap() != 0;
}

int32_t *classword(void *p)
{
    return reinterpret_cast<int32_t *>(static_cast<char *>(p) - sizeof(int32_t));
}

char *blockstart(void *p)
{
    return static_cast<char *>(p) - kq_mem_headersize;
}

// Data of a block whose class word area starts at start.
void *withword(void *start, int32_t word)
{
    void *p = static_cast<char *>(start) + kq_mem_headersize;
    *classword(p) = word;
    return p;
}

// Blocks of this size come from the heap manager, not from a pool.
bool onheap(unsigned size)
{
    return (mem.flags & kq_mem_flagnofreelist) != 0 || size > kq_mem_poolsizemax;
}

enum class kq_tmemfirst { fill, clear, written };

// A heap block behind its class word; a cleared one is cleared as it is
// given out, in one pass over its bytes, and a written one's word and data
// are left to their writers.
void *heapblock(unsigned size, kq_tmemfirst first, const char *file, int line)
{
    if (size > heapsizemax)
        return nullptr;
    const int n = static_cast<int>(size + kq_mem_headersize);
    const int at = static_cast<int>(kq_mem_headersize);
    void *block = first == kq_tmemfirst::clear     ? kq_lowmem_clearallocfromdebug(n, at, file, line)
                  : first == kq_tmemfirst::written ? kq_lowmem_allocwrittendebug(n, at - static_cast<int>(sizeof(int32_t)),
                                                                                   file, line)
                                                   : kq_lowmem_allocdebug(n, file, line);
    return block != nullptr ? withword(block, kq_mem_classheap) : nullptr;
}

bool ispool(int32_t word)
{
    return word >= 0 && word < kq_mem_nbpool && mem.pools[word] != nullptr;
}

} // namespace

void *kq_mem_allocdebug(unsigned size, const char *file, int line)
{
    if (size == 0)
        return nullptr;
    if (!initialised())
        return size <= INT32_MAX ? kq_lowmem_allocdebug(static_cast<int>(size), file, line) : nullptr;
    if (onheap(size))
        return heapblock(size, kq_tmemfirst::fill, file, line);
    int k = kq_mem_getclass(size);
    if (mem.pools[k] == nullptr)
        mem.pools[k] = kq_xarray_newdynamicfreelistdebug(static_cast<int>(kq_mem_poolstep) * (k + 1), __FILE__,
                                                         __LINE__);
    void *cell = kq_xarray_insertcelldebug(mem.pools[k], 0, __FILE__, __LINE__);
    return cell != nullptr ? withword(cell, k) : nullptr;
}

void *kq_mem_allocwrittendebug(unsigned size, const char *file, int line)
{
    if (initialised() && size > 0 && onheap(size))
        return heapblock(size, kq_tmemfirst::written, file, line);
    return kq_mem_allocdebug(size, file, line);
}

// A class word other than a live pool or -1 is not a block of this
// allocator; it is left alone rather than handed to the wrong owner.
int kq_mem_deallocdebug(void *p, const char *file, int line)
{
    if (p == nullptr)
        return 0;
    if (!initialised())
        return kq_lowmem_deallocdebug(p, file, line);
    int32_t word = *classword(p);
    if (word == kq_mem_classheap)
        return kq_lowmem_deallocdebug(blockstart(p), file, line);
    if (ispool(word))
        kq_xarray_deletecurrentcelldebug(mem.pools[word], blockstart(p), __FILE__, __LINE__);
    return 0;
}

void *kq_mem_clearallocdebug(int size, const char *file, int line)
{
    if (size <= 0)
        return nullptr;
    if (!initialised())
        return kq_lowmem_clearallocdebug(size, file, line);
    if (onheap(static_cast<unsigned>(size)))
        return heapblock(static_cast<unsigned>(size), kq_tmemfirst::clear, file, line);
    void *p = kq_mem_allocdebug(static_cast<unsigned>(size), file, line);
    if (p != nullptr)
        kq_dsp_fill(p, 0, size);
    return p;
}

void *kq_mem_copyallocdebug(const void *source, int size, const char *file, int line)
{
    if (source == nullptr || size <= 0)
        return nullptr;
    if (!initialised())
        return kq_lowmem_copyallocdebug(source, size, file, line);
    void *p = kq_mem_allocdebug(static_cast<unsigned>(size), file, line);
    if (p != nullptr)
        kq_dsp_move(source, p, size);
    return p;
}

void *kq_mem_reallocdebug(void *p, unsigned size, const char *file, int line)
{
    if (!initialised())
        return kq_lowmem_reallocdebug(p, size, file, line);
    if (size == 0) {
        kq_mem_deallocdebug(p, file, line);
        return nullptr;
    }
    if (p == nullptr)
        return kq_mem_allocdebug(size, file, line);
    int32_t word = *classword(p);
    if (word == kq_mem_classheap) {
        // The heap manager resizes in place where it can; the word travels
        // with the block, which stays a heap block even when small.
        if (size > heapsizemax)
            return nullptr;
        void *block = kq_lowmem_reallocdebug(blockstart(p), size + kq_mem_headersize, file, line);
        return block != nullptr ? static_cast<char *>(block) + kq_mem_headersize : nullptr;
    }
    if (!ispool(word))
        return nullptr;
    void *q = kq_mem_allocdebug(size, file, line);
    if (q == nullptr)
        return nullptr;
    int keep = kq_mem_getsize(p);
    kq_dsp_move(p, q, static_cast<unsigned>(keep) < size ? keep : static_cast<int>(size));
    kq_mem_deallocdebug(p, file, line);
    return q;
}

// A pool cell lies inside its pool block's heap block: the room ends with
// the cell, not with the block that holds its neighbours. The pools' few
// blocks are looked at first, so a small array costs no search of the heap.
int64_t kq_mem_getroom(const void *p)
{
    if (p == nullptr || !initialised())
        return -1;
    const auto *a = static_cast<const char *>(p);
    for (const kq_txarray *pool : mem.pools) {
        if (pool == nullptr)
            continue;
        const int64_t stride = kq_xarray_getcellstride(pool->cellsize);
        const int64_t span = stride * pool->cellsperblock;
        for (const kq_tlist *n = pool->usedblocks; n != nullptr; n = n->next) {
            const auto *m = static_cast<const char *>(static_cast<kq_txarrayblock *>(n->pointer)->cellmemory);
            if (a < m || a >= m + span)
                continue;
            const int64_t at = (a - m) % stride;
            const int64_t first = kq_xarray_cellheadersize + kq_mem_headersize;
            const int64_t end = kq_xarray_cellheadersize + static_cast<int64_t>(pool->cellsize);
            return at >= first && at < end ? end - at : 0;
        }
    }
    const void *data = nullptr;
    const int64_t room = kq_lowmem_getroom(p, &data);
    if (room <= 0)
        return room;
    // A heap block of this allocator begins with its class word; one taken
    // from the heap manager directly has none.
    int32_t word = 0;
    const auto *start = static_cast<const char *>(data);
    kq_lowmem_copyraw(&word, start + kq_mem_headersize - sizeof(int32_t), sizeof(word));
    if (word == kq_mem_classheap && a < start + kq_mem_headersize)
        return 0;
    return room;
}

int kq_mem_getsize(void *p)
{
    if (p == nullptr)
        return 0;
    if (!initialised())
        return kq_lowmem_getsize(p);
    int32_t word = *classword(p);
    if (word == kq_mem_classheap)
        return kq_lowmem_getsize(blockstart(p)) - static_cast<int>(kq_mem_headersize);
    return ispool(word) ? kq_mem_getclasssize(word) : 0;
}

int kq_mem_install()
{
    mem = ptr_tmem{};
    return 0;
}

int kq_mem_uninstall()
{
    for (kq_txarray *&pool : mem.pools) {
        if (pool != nullptr && kq_xarray_getnbcell(pool) == 0) {
            kq_xarray_freedebug(pool, __FILE__, __LINE__);
            pool = nullptr;
        }
    }
    return 0;
}

int kq_mem_usefreelist()
{
    mem.flags &= ~kq_mem_flagnofreelist;
    return 0;
}

int kq_mem_nofreelist()
{
    mem.flags |= kq_mem_flagnofreelist;
    return 0;
}

int kq_mem_isfreelistused()
{
    return (mem.flags & kq_mem_flagnofreelist) != 0 ? 1 : 0;
}

int kq_mem_enablereallocresize(int flag)
{
    if (flag != 0)
        mem.flags &= ~kq_mem_flagnoreallocresize;
    else
        mem.flags |= kq_mem_flagnoreallocresize;
    return 0;
}

int kq_mem_isreallocresizeenabled()
{
    return (mem.flags & kq_mem_flagnoreallocresize) == 0 ? 1 : 0;
}
