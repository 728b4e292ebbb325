#ifndef KQ_MEM_H
#define KQ_MEM_H

// The tracked allocator every module calls. A class word precedes each
// block: 0 to 3 for a cell of one of the four small-block pools, -1 for a
// heap-manager block. Only heap blocks record the caller's file and line;
// pool cells are recorded under this module's own.

#include <climits>
#include <cstdint>
#include <source_location>

#include "kq_lowmem.h"

// The class word is padded so that the data behind it stays aligned; it sits
// in the last four bytes of the padding, right before the data.
constexpr uint32_t kq_mem_headersize = kq_lowmem_roundup(sizeof(int32_t));
constexpr int32_t kq_mem_classheap = -1;
constexpr int kq_mem_nbpool = 4;
// Pool cells hold 128, 256, 384 and 512 bytes, class word included.
constexpr uint32_t kq_mem_poolstep = 128;
constexpr uint32_t kq_mem_poolcellmax = kq_mem_poolstep * kq_mem_nbpool;
// Largest request served by a pool cell.
constexpr uint32_t kq_mem_poolsizemax = kq_mem_poolcellmax - kq_mem_headersize;

// The driver's sizes are ints, so no heap region is larger than INT32_MAX
// bytes: the most one heap block can hold is such a region less the heap
// and block headers, cut to the data alignment.
constexpr uint32_t kq_mem_blockmax =
    ((static_cast<uint32_t>(INT32_MAX) - kq_lowmem_heapheadersize) & ~(kq_lowmem_align - 1)) -
    kq_lowmem_blockheadersize;
// Largest request this allocator can serve: a heap block less its class word.
constexpr uint32_t kq_mem_sizemax = kq_mem_blockmax - kq_mem_headersize;

// Bytes of n cells of cellsize bytes, computed in 64 bits; -1 when either is
// negative or the total is more than one block can hold. Containers refuse
// such a size instead of letting it wrap.
constexpr int64_t kq_mem_getcellbytes(int64_t n, int64_t cellsize)
{
    if (n < 0 || cellsize < 0)
        return -1;
    if (n == 0 || cellsize == 0)
        return 0;
    return n > static_cast<int64_t>(kq_mem_sizemax) / cellsize ? -1 : n * cellsize;
}

// Pool class of a request of 1 .. kq_mem_poolsizemax bytes: the smallest cell
// that holds it with its class word.
constexpr int kq_mem_getclass(uint32_t size)
{
    return static_cast<int>((size + kq_mem_headersize - 1) / kq_mem_poolstep);
}
// Usable bytes of a pool cell of class k.
constexpr int kq_mem_getclasssize(int k)
{
    return static_cast<int>(kq_mem_poolstep * static_cast<uint32_t>(k + 1) - kq_mem_headersize);
}

// State flags.
constexpr uint32_t kq_mem_flagnofreelist = 1;   // pools off, every block from the heap
constexpr uint32_t kq_mem_flagnoreallocresize = 2; // the heap manager never resizes in place

void *kq_mem_allocdebug(unsigned size, const char *file, int line);
int kq_mem_deallocdebug(void *p, const char *file, int line);
void *kq_mem_clearallocdebug(int size, const char *file, int line);
// A block whose caller writes every byte before any is read (a record read
// whole from a file): not filled first at the debug levels.
void *kq_mem_allocwrittendebug(unsigned size, const char *file, int line);
void *kq_mem_copyallocdebug(const void *source, int size, const char *file, int line);
void *kq_mem_reallocdebug(void *p, unsigned size, const char *file, int line);
// Usable bytes of a block of this allocator; 0 for null.
int kq_mem_getsize(void *p);
// Bytes a caller may write from p on, to the end of the block or pool cell
// that holds it: 0 inside a header or a free block, -1 where the allocator
// cannot tell (outside its heaps, or while the heap manager is off).
int64_t kq_mem_getroom(const void *p);

// Called by the heap manager's init and reset.
int kq_mem_install();
// Frees the pools that hold no cell; pools with live cells stay.
int kq_mem_uninstall();

int kq_mem_usefreelist();
int kq_mem_nofreelist();
// 1 while the pools are switched off (after kq_mem_nofreelist).
int kq_mem_isfreelistused();
int kq_mem_enablereallocresize(int flag);
int kq_mem_isreallocresizeenabled();

// Plain forms recording the calling source location.
inline void *kq_mem_alloc(unsigned size, std::source_location at = std::source_location::current())
{
    return kq_mem_allocdebug(size, at.file_name(), static_cast<int>(at.line()));
}
inline int kq_mem_dealloc(void *p, std::source_location at = std::source_location::current())
{
    return kq_mem_deallocdebug(p, at.file_name(), static_cast<int>(at.line()));
}
inline void *kq_mem_allocwritten(unsigned size, std::source_location at = std::source_location::current())
{
    return kq_mem_allocwrittendebug(size, at.file_name(), static_cast<int>(at.line()));
}
inline void *kq_mem_clearalloc(int size, std::source_location at = std::source_location::current())
{
    return kq_mem_clearallocdebug(size, at.file_name(), static_cast<int>(at.line()));
}
inline void *kq_mem_copyalloc(const void *source, int size,
                              std::source_location at = std::source_location::current())
{
    return kq_mem_copyallocdebug(source, size, at.file_name(), static_cast<int>(at.line()));
}
inline void *kq_mem_realloc(void *p, unsigned size, std::source_location at = std::source_location::current())
{
    return kq_mem_reallocdebug(p, size, at.file_name(), static_cast<int>(at.line()));
}

#endif
