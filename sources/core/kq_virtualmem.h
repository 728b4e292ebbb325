#ifndef KQ_VIRTUALMEM_H
#define KQ_VIRTUALMEM_H

// Sub-allocator: hands out pieces of an address range that its owner
// supplies and never touches the range itself. Pieces are described by
// descriptors from a fixed cell pool, which bounds their number. Best fit,
// lowest address on ties, merging with free neighbours on release; nothing
// is reported: a request that cannot be met gives 0.

#include <cstdint>
#include <source_location>

#include "kq_memarray.h"
#include "kq_parentclass.h"

constexpr int kq_virtualmem_filesize = 16;

// One piece of the range, used or free.
struct kq_tvirtualmemblock {
    kq_tvirtualmemblock *previous;          // in its list (used or free)
    kq_tvirtualmemblock *next;
    kq_tvirtualmemblock *previousphysical;  // the piece just below
    kq_tvirtualmemblock *nextphysical;      // the piece just above
    int32_t used;
    uintptr_t address;
    uint32_t size;
    int32_t id;
    char file[kq_virtualmem_filesize];      // tail of the allocating source file
    int32_t line;
};

struct kq_tvirtualmem {
    void *parentvalue;
    kq_tparentcallback parentcallback;
    int32_t ref;
    uintptr_t base;
    uint32_t size;
    uintptr_t highest;                // highest piece address handed out
    int32_t nextid;
    kq_tvirtualmemblock *usedlist;    // newest first
    kq_tvirtualmemblock *freelist;    // ascending addresses
    kq_tmemarray *descriptors;
};

// One free piece over the whole range; descriptors bounds the pieces.
kq_tvirtualmem *kq_virtualmem_new(uintptr_t base, unsigned size, int descriptors);
// Drops a holder; below 0 the owner is told and the record goes (the range stays).
int kq_virtualmem_free(kq_tvirtualmem *heap);
kq_tvirtualmem *kq_virtualmem_addref(kq_tvirtualmem *heap);
int kq_virtualmem_getref(kq_tvirtualmem *heap);
void *kq_virtualmem_getparentclass(kq_tvirtualmem *heap);
void kq_virtualmem_setparentclass(kq_tvirtualmem *heap, void *value, kq_tparentcallback callback);

// The piece's address (size rounded up to a multiple of 4) and its
// descriptor; 0 and null when size is 0, nothing fits or no descriptor is left.
uintptr_t kq_virtualmem_allocdebug(kq_tvirtualmem *heap, kq_tvirtualmemblock **out, unsigned size,
                                   const char *file, int line);
// size + align bytes, the result moved up to the next multiple of align.
uintptr_t kq_virtualmem_allocaligndebug(kq_tvirtualmem *heap, kq_tvirtualmemblock **out, int size, int align,
                                        const char *file, int line);
// A null descriptor, or one not in use in this heap, is ignored. The aligned
// form is the same release: its descriptor holds the whole piece.
void kq_virtualmem_deallocdebug(kq_tvirtualmem *heap, kq_tvirtualmemblock *block);
void kq_virtualmem_deallocaligndebug(kq_tvirtualmem *heap, kq_tvirtualmemblock *block);
inline void kq_virtualmem_dealloc(kq_tvirtualmem *heap, kq_tvirtualmemblock *block)
{
    kq_virtualmem_deallocdebug(heap, block);
}
inline void kq_virtualmem_deallocalign(kq_tvirtualmem *heap, kq_tvirtualmemblock *block)
{
    kq_virtualmem_deallocaligndebug(heap, block);
}

inline uintptr_t kq_virtualmem_alloc(kq_tvirtualmem *heap, kq_tvirtualmemblock **out, unsigned size,
                                     std::source_location at = std::source_location::current())
{
    return kq_virtualmem_allocdebug(heap, out, size, at.file_name(), static_cast<int>(at.line()));
}

inline uintptr_t kq_virtualmem_allocalign(kq_tvirtualmem *heap, kq_tvirtualmemblock **out, int size, int align,
                                          std::source_location at = std::source_location::current())
{
    return kq_virtualmem_allocaligndebug(heap, out, size, align, at.file_name(), static_cast<int>(at.line()));
}

// Statistics.
unsigned kq_virtualmem_gettotal(kq_tvirtualmem *heap);
uintptr_t kq_virtualmem_getmaxused(kq_tvirtualmem *heap);
unsigned kq_virtualmem_getfree(kq_tvirtualmem *heap);
unsigned kq_virtualmem_getused(kq_tvirtualmem *heap);
unsigned kq_virtualmem_getlargest(kq_tvirtualmem *heap);
int kq_virtualmem_getnbusedblock(kq_tvirtualmem *heap);
int kq_virtualmem_getnbfreeblock(kq_tvirtualmem *heap);

// The piece at position n of the used list (newest first, from 0): its id
// and line, -1 when there is none; its file tail copied into out (16 bytes),
// 0, or -1 when there is none.
int kq_virtualmem_getid(kq_tvirtualmem *heap, int n);
int kq_virtualmem_getline(kq_tvirtualmem *heap, int n);
int kq_virtualmem_getfile(kq_tvirtualmem *heap, char *out, int n);
// An empty query kept for its script name: 0 whatever it is given (a
// piece's size is the size field of its descriptor).
int kq_virtualmem_getsize(kq_tvirtualmem *heap, kq_tvirtualmemblock *block);

// The last 15 characters of file (all of it when shorter) into field.
void kq_virtualmem_assignfile(char *field, const char *file);

#endif
