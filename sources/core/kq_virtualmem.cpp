/*
 * Divides an address range into pieces, with the bookkeeping in descriptors outside the range, so
 * addresses are plain numbers here. A piece sits in two chains at once: the physical chain links
 * neighbours in address order, whether free or used, while next and previous link it into either
 * the free list or the used list. Allocation picks a free piece, splits off what is left over and
 * moves the piece to the used list. Release moves it back and merges it with free pieces that
 * touch it, which relies on the free list staying in address order.
 */
#include "kq_virtualmem.h"

#include <cstring>

#include "kq_lowmem.h"
#include "kq_mem.h"

namespace {

// Must stay a power of two, because the rounding in the allocation masks with this value minus
// one.
constexpr uint32_t kq_virtualmem_granule = 4;

kq_tvirtualmemblock *kq_virtualmem_newblock(kq_tvirtualmem *heap)
{
    return static_cast<kq_tvirtualmemblock *>(kq_memarray_clearalloc(heap->descriptors));
}

// Ids come from one running counter shared by handed-out pieces and split remainders, so the ids
// of successive allocations can have gaps. A null file becomes an empty text because
// kq_virtualmem_assignfile measures its argument with strlen.
void kq_virtualmem_stamp(kq_tvirtualmem *heap, kq_tvirtualmemblock *b, const char *file, int line)
{
    b->id = heap->nextid++;
    kq_virtualmem_assignfile(b->file, file != nullptr ? file : "");
    b->line = line;
}

// Unlinks b from the free list.
void kq_virtualmem_unlinkfree(kq_tvirtualmem *heap, kq_tvirtualmemblock *b)
{
    if (b->previous != nullptr)
        b->previous->next = b->next;
    else
        heap->freelist = b->next;
    if (b->next != nullptr)
        b->next->previous = b->previous;
    b->previous = b->next = nullptr;
}

// b takes over its physical successor s (free, starting at b's end).
void kq_virtualmem_absorb(kq_tvirtualmem *heap, kq_tvirtualmemblock *b, kq_tvirtualmemblock *s)
{
    // Only the physical chain is mended here. The caller must already have s out of the free list,
    // since its descriptor goes back to the pool at the end and a list still naming it would
    // dangle.
    b->size += s->size;
    b->nextphysical = s->nextphysical;
    if (s->nextphysical != nullptr)
        s->nextphysical->previousphysical = b;
    kq_memarray_dealloc(heap->descriptors, s);
}

} // namespace

void kq_virtualmem_assignfile(char *field, const char *file)
{
    constexpr int keep = kq_virtualmem_filesize - 1;
    // A name of 20 characters is copied from its character 5 on, which leaves 15 and the
    // terminating 0 for the 16-byte field.
    int n = static_cast<int>(std::strlen(file));
    const char *tail = n > keep ? file + (n - keep) : file;
    std::strcpy(field, tail);
}

kq_tvirtualmem *kq_virtualmem_new(uintptr_t base, unsigned size, int descriptors)
{
    auto *heap = static_cast<kq_tvirtualmem *>(
        kq_mem_clearallocdebug(static_cast<int>(sizeof(kq_tvirtualmem)), __FILE__, __LINE__));
    heap->base = base;
    heap->size = size;
    heap->descriptors = kq_memarray_new(static_cast<int>(sizeof(kq_tvirtualmemblock)), descriptors);
    // A descriptor count no block can hold gives no sub-allocator at all.
    if (heap->descriptors == nullptr) {
        kq_mem_deallocdebug(heap, __FILE__, __LINE__);
        return nullptr;
    }
    kq_tvirtualmemblock *whole = kq_virtualmem_newblock(heap);
    // Without a first descriptor the heap is still returned, but its free list is empty and
    // allocations give 0.
    if (whole != nullptr) {
        whole->address = base;
        whole->size = size;
        kq_virtualmem_assignfile(whole->file, __FILE__);
        whole->line = __LINE__;
        heap->freelist = whole;
    }
    return heap;
}

int kq_virtualmem_free(kq_tvirtualmem *heap)
{
    if (heap == nullptr)
        return 0;
    int left = kq_parentclass_release(heap);
    if (left >= 0)
        return left;
    // The callback runs while the heap and its descriptors still exist; they are released only
    // after it returns. The negative count returned tells the caller that the heap is gone.
    kq_parentclass_notify(heap);
    kq_memarray_free(heap->descriptors);
    kq_mem_deallocdebug(heap, __FILE__, __LINE__);
    return left;
}

kq_tvirtualmem *kq_virtualmem_addref(kq_tvirtualmem *heap)
{
    return kq_parentclass_addref(heap);
}

int kq_virtualmem_getref(kq_tvirtualmem *heap)
{
    return kq_parentclass_getref(heap);
}

void *kq_virtualmem_getparentclass(kq_tvirtualmem *heap)
{
    return kq_parentclass_getparentclass(heap);
}

void kq_virtualmem_setparentclass(kq_tvirtualmem *heap, void *value, kq_tparentcallback callback)
{
    kq_parentclass_setparentclass(heap, value, callback);
}

uintptr_t kq_virtualmem_allocdebug(kq_tvirtualmem *heap, kq_tvirtualmemblock **out, unsigned size,
                                   const char *file, int line)
{
    if (out != nullptr)
        *out = nullptr;
    if (heap == nullptr || size == 0)
        return 0;
    // Computed in 64 bits so that a size near the 32-bit limit cannot wrap to a small one: 10
    // becomes 12, while 0xFFFFFFFE becomes 0x100000000 and is refused below.
    uint64_t rounded = (static_cast<uint64_t>(size) + kq_virtualmem_granule - 1) & ~uint64_t{kq_virtualmem_granule - 1};
    if (rounded > UINT32_MAX)
        return 0;
    uint32_t request = static_cast<uint32_t>(rounded);
    // Only a strictly smaller piece replaces the candidate: the lowest address wins ties.
    kq_tvirtualmemblock *c = nullptr;
    for (kq_tvirtualmemblock *f = heap->freelist; f != nullptr; f = f->next)
        if (f->size >= request && (c == nullptr || f->size < c->size))
            c = f;
    if (c == nullptr)
        return 0;
    if (c->size > request) {
        // The remainder's descriptor is taken before any link changes, so running out of
        // descriptors leaves the heap as it was. An exact fit needs no new descriptor and can
        // still succeed then.
        kq_tvirtualmemblock *r = kq_virtualmem_newblock(heap);
        if (r == nullptr)
            return 0;
        // A candidate at 1000 with 100 bytes and a request of 12 leaves a remainder at 1012 with
        // 88 bytes. It starts above the old piece and ends where that ended, so taking over its
        // list place keeps the addresses ascending.
        r->address = c->address + request;
        r->size = c->size - request;
        // The remainder takes the candidate's place in the free list.
        r->previous = c->previous;
        r->next = c->next;
        if (r->previous != nullptr)
            r->previous->next = r;
        else
            heap->freelist = r;
        if (r->next != nullptr)
            r->next->previous = r;
        c->previous = c->next = nullptr;
        r->previousphysical = c;
        // The old upper neighbour has to be read from c before c is pointed at the remainder, or
        // the rest of the physical chain would be lost.
        r->nextphysical = c->nextphysical;
        if (c->nextphysical != nullptr)
            c->nextphysical->previousphysical = r;
        c->nextphysical = r;
        kq_virtualmem_stamp(heap, r, file, line);
        c->size = request;
    } else {
        kq_virtualmem_unlinkfree(heap, c);
    }
    c->used = 1;
    // Both branches above leave c with null list links, so c can become the head without touching
    // its previous field.
    c->next = heap->usedlist;
    if (heap->usedlist != nullptr)
        heap->usedlist->previous = c;
    heap->usedlist = c;
    kq_virtualmem_stamp(heap, c, file, line);
    // Tracks the start of a piece, not its end, and a release does not lower it.
    if (c->address > heap->highest)
        heap->highest = c->address;
    if (out != nullptr)
        *out = c;
    return c->address;
}

uintptr_t kq_virtualmem_allocaligndebug(kq_tvirtualmem *heap, kq_tvirtualmemblock **out, int size, int align,
                                        const char *file, int line)
{
    if (size < 0 || align < 0) {
        if (out != nullptr)
            *out = nullptr;
        return 0;
    }
    // The extra align bytes leave room for moving the result up. Size 100 with align 16 takes 116
    // bytes; a piece at 1004 gives 1008, and 1008 + 100 stays below its end at 1120. Two
    // non-negative ints added as unsigned cannot wrap. The descriptor keeps the unaligned address.
    uintptr_t a = kq_virtualmem_allocdebug(heap, out, static_cast<unsigned>(size) + static_cast<unsigned>(align),
                                           file, line);
    if (a == 0)
        return 0;
    uintptr_t u = static_cast<uintptr_t>(align);
    // Testing align first also keeps an align of 0 away from the modulo.
    if (align > 1 && a % u != 0)
        a += u - a % u;
    return a;
}

void kq_virtualmem_deallocdebug(kq_tvirtualmem *heap, kq_tvirtualmemblock *block)
{
    if (heap == nullptr || block == nullptr)
        return;
    // The block is looked up by pointer before any of its fields are read, so a second release
    // finds nothing in the used list and changes nothing. The cost grows with the number of used
    // pieces.
    kq_tvirtualmemblock *b = heap->usedlist;
    while (b != nullptr && b != block)
        b = b->next;
    if (b == nullptr)
        return;
    if (b->previous != nullptr)
        b->previous->next = b->next;
    else
        heap->usedlist = b->next;
    if (b->next != nullptr)
        b->next->previous = b->previous;
    b->previous = b->next = nullptr;
    b->used = 0;

    if (heap->freelist == nullptr) {
        heap->freelist = b;
        return;
    }
    if (heap->freelist->address > b->address) {
        b->next = heap->freelist;
        heap->freelist->previous = b;
        heap->freelist = b;
    } else {
        // The head of the free list does not lie above b here, so a free piece below b exists and
        // p can be read without a null test.
        kq_tvirtualmemblock *p = kq_lowmem_findfreebelow(b);
        if (p->address + p->size == b->address) {
            kq_virtualmem_absorb(heap, p, b);
            // The lower piece keeps its place in the free list and b's own descriptor is gone, so
            // the merge upwards has to go on with p.
            b = p;
        } else {
            b->previous = p;
            b->next = p->next;
            if (p->next != nullptr)
                p->next->previous = b;
            p->next = b;
        }
    }
    // Reached with either b or the piece that absorbed it, so a release between two free
    // neighbours ends as one piece. The upper one leaves the free list before its descriptor is
    // given back.
    kq_tvirtualmemblock *s = b->next;
    if (s != nullptr && b->address + b->size == s->address) {
        b->next = s->next;
        if (s->next != nullptr)
            s->next->previous = b;
        kq_virtualmem_absorb(heap, b, s);
    }
}

void kq_virtualmem_deallocaligndebug(kq_tvirtualmem *heap, kq_tvirtualmemblock *block)
{
    kq_virtualmem_deallocdebug(heap, block);
}

unsigned kq_virtualmem_gettotal(kq_tvirtualmem *heap)
{
    return heap != nullptr ? heap->size : 0;
}

uintptr_t kq_virtualmem_getmaxused(kq_tvirtualmem *heap)
{
    return heap != nullptr ? heap->highest : 0;
}

namespace {

// The next link is read after f has run, so f must not unlink or release the piece it is given.
template <typename F> void kq_virtualmem_each(kq_tvirtualmemblock *b, F f)
{
    for (; b != nullptr; b = b->next)
        f(b);
}

} // namespace

unsigned kq_virtualmem_getfree(kq_tvirtualmem *heap)
{
    unsigned n = 0;
    if (heap != nullptr)
        kq_virtualmem_each(heap->freelist, [&](kq_tvirtualmemblock *b) { n += b->size; });
    return n;
}

unsigned kq_virtualmem_getused(kq_tvirtualmem *heap)
{
    unsigned n = 0;
    if (heap != nullptr)
        kq_virtualmem_each(heap->usedlist, [&](kq_tvirtualmemblock *b) { n += b->size; });
    return n;
}

// A request whose rounded size is above this value cannot be met, even when the free total is
// larger, because free pieces that do not touch are not joined.
unsigned kq_virtualmem_getlargest(kq_tvirtualmem *heap)
{
    unsigned n = 0;
    if (heap != nullptr)
        kq_virtualmem_each(heap->freelist, [&](kq_tvirtualmemblock *b) { n = b->size > n ? b->size : n; });
    return n;
}

int kq_virtualmem_getnbusedblock(kq_tvirtualmem *heap)
{
    int n = 0;
    if (heap != nullptr)
        kq_virtualmem_each(heap->usedlist, [&](kq_tvirtualmemblock *) { n++; });
    return n;
}

int kq_virtualmem_getnbfreeblock(kq_tvirtualmem *heap)
{
    int n = 0;
    if (heap != nullptr)
        kq_virtualmem_each(heap->freelist, [&](kq_tvirtualmemblock *) { n++; });
    return n;
}

namespace {

// Positions count from the newest piece, so an allocation shifts them all by one. A position past
// the end runs into the null link and gives null.
kq_tvirtualmemblock *kq_virtualmem_usedat(kq_tvirtualmem *heap, int n)
{
    if (heap == nullptr || n < 0)
        return nullptr;
    kq_tvirtualmemblock *b = heap->usedlist;
    for (; b != nullptr && n > 0; n--)
        b = b->next;
    return b;
}

} // namespace

int kq_virtualmem_getid(kq_tvirtualmem *heap, int n)
{
    kq_tvirtualmemblock *b = kq_virtualmem_usedat(heap, n);
    return b != nullptr ? b->id : -1;
}

int kq_virtualmem_getline(kq_tvirtualmem *heap, int n)
{
    kq_tvirtualmemblock *b = kq_virtualmem_usedat(heap, n);
    return b != nullptr ? b->line : -1;
}

int kq_virtualmem_getfile(kq_tvirtualmem *heap, char *out, int n)
{
    kq_tvirtualmemblock *b = kq_virtualmem_usedat(heap, n);
    if (b == nullptr || out == nullptr)
        return -1;
    std::strcpy(out, b->file);
    return 0;
}

int kq_virtualmem_getsize(kq_tvirtualmem *, kq_tvirtualmemblock *)
{
    return 0;
}
