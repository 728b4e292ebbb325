#ifndef KQ_XARRAY_H
#define KQ_XARRAY_H

// The engine's container of fixed-size cells, of three types:
// 0 array: contiguous cells with a reserve of a sixteenth of the count,
//   capped at 32 cells (256 while the tracked allocator's pools are off);
//   shrinks when a deletion leaves more spare cells than the cap;
// 1 fast array: the same with an uncapped reserve and no shrinking;
// 2 free list: cells carved out of blocks, each with its own reference
//   count, linked in index order; cells never move.
// A null container gives 0, null or -1 and changes nothing.

#include <cstdint>
#include <source_location>

#include "kq_array.h"
#include "kq_list.h"
#include "kq_lowmem.h"
#include "kq_parentclass.h"

constexpr uint32_t kq_xarray_typearray = 0;
constexpr uint32_t kq_xarray_typefastarray = 1;
constexpr uint32_t kq_xarray_typefreelist = 2;

struct kq_txarray {
    void *parentvalue;                 // owner object, null = none
    kq_tparentcallback parentcallback; // run with parentvalue at the final release
    uint32_t type;
    int32_t nbcell;   // types 0 and 1: cells in use
    int32_t capacity; // types 0 and 1: cells the block holds; type 2: live cells
    void *cells;      // types 0 and 1: the block, null while the capacity is 0
    int32_t cellsize; // free lists round it up to a multiple of 4
    int32_t ref;      // holders beyond the first; free lists add one per cell reference
    int32_t cellsperblock; // type 2 from here on
    kq_tlist *emptyblocks; // blocks without a live cell
    kq_tlist *usedblocks;  // blocks with at least one live cell
    kq_tlist *freecells;   // most recently freed first
    kq_tlist *livecells;   // index order
};

// Free-list block: its node (payload = the header) sits in the empty-block or
// used-block list.
struct kq_txarrayblock {
    kq_tlist node;
    int32_t nblive;
    void *cellmemory; // cellsperblock cells of kq_xarray_getcellstride bytes
};

// Free-list cell header; the cell's node ends right where its data begins.
// The header is padded in front so that every cell's data stays aligned.
struct kq_txarraycell {
    kq_txarrayblock *block;
    int32_t ref; // 0 when taken; a release below 0 frees the cell
    kq_tlist node; // payload = the start of the cell
};
constexpr uint32_t kq_xarray_cellheadersize = kq_lowmem_roundup(sizeof(kq_txarraycell));
// Bytes from one free-list cell to the next for a given cell size.
constexpr uint32_t kq_xarray_getcellstride(int cellsize)
{
    return kq_xarray_cellheadersize + kq_lowmem_roundup(static_cast<uint32_t>(cellsize));
}

// Reserve caps of type 0, while the tracked allocator's pools are on / off.
constexpr int kq_xarray_reservecap = 32;
constexpr int kq_xarray_reservecapnofreelist = 256;
// Cells per block of kq_xarray_newfreelistdebug: kq_xarray_freelistbytes /
// cell size, or kq_xarray_freelistlargecells above kq_xarray_freelistlargesize.
constexpr int kq_xarray_freelistbytes = 65536;
constexpr int kq_xarray_freelistlargesize = 2048;
constexpr int kq_xarray_freelistlargecells = 32;
constexpr int kq_xarray_dynamiccellsperblock = 16;

// Creation; null for a cell size of 0 or below.
kq_txarray *kq_xarray_newarraydebug(int cellsize, const char *file, int line);
kq_txarray *kq_xarray_newfastarraydebug(int cellsize, const char *file, int line);
kq_txarray *kq_xarray_newfreelistdebug(int cellsize, const char *file, int line);
kq_txarray *kq_xarray_newdynamicfreelistdebug(int cellsize, const char *file, int line);

// Header and size.
void *kq_xarray_getparentclass(kq_txarray *xa);
kq_txarray *kq_xarray_setparentclass(kq_txarray *xa, void *value, kq_tparentcallback callback);
int kq_xarray_addref(kq_txarray *xa); // the count after adding 1
int kq_xarray_getref(kq_txarray *xa);
int kq_xarray_gettype(kq_txarray *xa);
int kq_xarray_getsize(kq_txarray *xa);
int kq_xarray_getnbcell(kq_txarray *xa);
void *kq_xarray_getptrcell(kq_txarray *xa);

// Cell access; a cell address is the address of its data.
void *kq_xarray_getcell(kq_txarray *xa, int index, int offset);
void *kq_xarray_getcellfirst(kq_txarray *xa, int offset);
void *kq_xarray_getcellend(kq_txarray *xa, int offset);
void *kq_xarray_getnextcell(kq_txarray *xa, void *cell);
void *kq_xarray_getlastcell(kq_txarray *xa, void *cell);
int kq_xarray_getcellindex(kq_txarray *xa, void *cell);
// The container must not be null.
void *kq_xarray_dynamicgetcelldebug(kq_txarray *xa, int index, int offset, const char *file, int line);

// Typed values at a byte offset inside cell index; a missing cell reads 0
// and ignores the write.
int kq_xarray_getcellint8(kq_txarray *xa, int index, int offset);
int kq_xarray_getcelluint8(kq_txarray *xa, int index, int offset);
int kq_xarray_setcellint8(kq_txarray *xa, int index, int offset, int value);
int kq_xarray_getcellint16(kq_txarray *xa, int index, int offset);
int kq_xarray_getcelluint16(kq_txarray *xa, int index, int offset);
int kq_xarray_setcellint16(kq_txarray *xa, int index, int offset, int value);
int kq_xarray_getcellint32(kq_txarray *xa, int index, int offset);
unsigned kq_xarray_getcelluint32(kq_txarray *xa, int index, int offset);
int kq_xarray_setcellint32(kq_txarray *xa, int index, int offset, int value);
long kq_xarray_getcellint64(kq_txarray *xa, int index, int offset);
unsigned long kq_xarray_getcelluint64(kq_txarray *xa, int index, int offset);
int kq_xarray_setcellint64(kq_txarray *xa, int index, int offset, long value);
float kq_xarray_getcellfloat32(kq_txarray *xa, int index, int offset);
int kq_xarray_setcellfloat32(kq_txarray *xa, int index, int offset, float value);
float kq_xarray_getcellfloat64(kq_txarray *xa, int index, int offset);
int kq_xarray_setcellfloat64(kq_txarray *xa, int index, int offset, float value);
int kq_xarray_getcellint(kq_txarray *xa, int index, int offset);
int kq_xarray_setcellint(kq_txarray *xa, int index, int offset, int value);
float kq_xarray_getcellfloat(kq_txarray *xa, int index, int offset);
int kq_xarray_setcellfloat(kq_txarray *xa, int index, int offset, float value);
long kq_xarray_getcelllong(kq_txarray *xa, int index, int offset);
int kq_xarray_setcelllong(kq_txarray *xa, int index, int offset, long value);
void *kq_xarray_getcellvoid(kq_txarray *xa, int index, int offset);
int kq_xarray_setcellvoid(kq_txarray *xa, int index, int offset, void *value);

// Insertion: the first inserted cell or null; the nz forms leave the new
// cells uncleared.
void *kq_xarray_insertblockdebug(kq_txarray *xa, int index, int n, const char *file, int line);
void *kq_xarray_insertblocknzdebug(kq_txarray *xa, int index, int n, const char *file, int line);
void *kq_xarray_insertcelldebug(kq_txarray *xa, int index, const char *file, int line);
void *kq_xarray_insertcellnzdebug(kq_txarray *xa, int index, const char *file, int line);
void *kq_xarray_insertcellfirstdebug(kq_txarray *xa, const char *file, int line);
void *kq_xarray_insertcellfirstnzdebug(kq_txarray *xa, const char *file, int line);
void *kq_xarray_insertcellenddebug(kq_txarray *xa, const char *file, int line);
void *kq_xarray_insertcellendnzdebug(kq_txarray *xa, const char *file, int line);
void *kq_xarray_insertnextcurrentcelldebug(kq_txarray *xa, void *cell, const char *file, int line);
void *kq_xarray_insertnextcurrentcellnzdebug(kq_txarray *xa, void *cell, const char *file, int line);
void *kq_xarray_insertlastcurrentcelldebug(kq_txarray *xa, void *cell, const char *file, int line);
void *kq_xarray_insertlastcurrentcellnzdebug(kq_txarray *xa, void *cell, const char *file, int line);
// Copies of every cell of source before cell index; the cell sizes must match.
void *kq_xarray_insertxarraydebug(kq_txarray *xa, int index, kq_txarray *source, const char *file, int line);

// Deletion and size.
int kq_xarray_deleteblockdebug(kq_txarray *xa, int index, int n, const char *file, int line);
int kq_xarray_deletecelldebug(kq_txarray *xa, int index, const char *file, int line);
int kq_xarray_deletecellfirstdebug(kq_txarray *xa, const char *file, int line);
int kq_xarray_deletecellenddebug(kq_txarray *xa, const char *file, int line);
int kq_xarray_deletecurrentcelldebug(kq_txarray *xa, void *cell, const char *file, int line);
int kq_xarray_deletealldebug(kq_txarray *xa, const char *file, int line);
// The container must not be null.
int kq_xarray_setnbcelldebug(kq_txarray *xa, int n, const char *file, int line);
int kq_xarray_setnbcellnzdebug(kq_txarray *xa, int n, const char *file, int line);
// The same for a caller that writes every byte of the n cells at once:
// an empty array's block then takes exactly n cells, not filled first in
// debug mode. Any other container gets kq_xarray_setnbcellnzdebug.
int kq_xarray_setnbcellwrittendebug(kq_txarray *xa, int n, const char *file, int line);
int kq_xarray_purgedebug(kq_txarray *xa, const char *file, int line);
// Room for n cells in all (types 0 and 1; a free list is left as it is),
// so that appends up to n do not move the block; the count stays. New
// spare cells read the fill in debug mode. -1 when the block cannot grow.
int kq_xarray_reservedebug(kq_txarray *xa, int n, const char *file, int line);
// Empties the container, then drops a holder; the last release frees it.
int kq_xarray_freedebug(kq_txarray *xa, const char *file, int line);

// Cell references (free lists only).
int kq_xarray_currentcelladdref(kq_txarray *xa, void *cell);
int kq_xarray_currentcellgetref(kq_txarray *xa, void *cell);

// Copy, sort and search.
kq_txarray *kq_xarray_copydebug(kq_txarray *xa, const char *file, int line);
int kq_xarray_sort(kq_txarray *xa, kq_tarraycompare compare, void *scratch, void *user);
int kq_xarray_bubblesort(kq_txarray *xa, kq_tarraycompare compare, void *scratch, void *user);
void *kq_xarray_sortedsearch(kq_txarray *xa, const void *key, kq_tarraycompare compare, void *user);

// Plain forms recording the calling source location.
#define KQ_XARRAY_AT std::source_location at = std::source_location::current()
#define KQ_XARRAY_FL at.file_name(), static_cast<int>(at.line())
inline kq_txarray *kq_xarray_newarray(int cellsize, KQ_XARRAY_AT)
{
    return kq_xarray_newarraydebug(cellsize, KQ_XARRAY_FL);
}
inline kq_txarray *kq_xarray_newfastarray(int cellsize, KQ_XARRAY_AT)
{
    return kq_xarray_newfastarraydebug(cellsize, KQ_XARRAY_FL);
}
inline kq_txarray *kq_xarray_newfreelist(int cellsize, KQ_XARRAY_AT)
{
    return kq_xarray_newfreelistdebug(cellsize, KQ_XARRAY_FL);
}
inline kq_txarray *kq_xarray_newdynamicfreelist(int cellsize, KQ_XARRAY_AT)
{
    return kq_xarray_newdynamicfreelistdebug(cellsize, KQ_XARRAY_FL);
}
inline void *kq_xarray_dynamicgetcell(kq_txarray *xa, int index, int offset, KQ_XARRAY_AT)
{
    return kq_xarray_dynamicgetcelldebug(xa, index, offset, KQ_XARRAY_FL);
}
inline int kq_xarray_reserve(kq_txarray *xa, int n, KQ_XARRAY_AT)
{
    return kq_xarray_reservedebug(xa, n, KQ_XARRAY_FL);
}
inline void *kq_xarray_insertblock(kq_txarray *xa, int index, int n, KQ_XARRAY_AT)
{
    return kq_xarray_insertblockdebug(xa, index, n, KQ_XARRAY_FL);
}
inline void *kq_xarray_insertblocknz(kq_txarray *xa, int index, int n, KQ_XARRAY_AT)
{
    return kq_xarray_insertblocknzdebug(xa, index, n, KQ_XARRAY_FL);
}
inline void *kq_xarray_insertcell(kq_txarray *xa, int index, KQ_XARRAY_AT)
{
    return kq_xarray_insertcelldebug(xa, index, KQ_XARRAY_FL);
}
inline void *kq_xarray_insertcellnz(kq_txarray *xa, int index, KQ_XARRAY_AT)
{
    return kq_xarray_insertcellnzdebug(xa, index, KQ_XARRAY_FL);
}
inline void *kq_xarray_insertcellfirst(kq_txarray *xa, KQ_XARRAY_AT)
{
    return kq_xarray_insertcellfirstdebug(xa, KQ_XARRAY_FL);
}
inline void *kq_xarray_insertcellfirstnz(kq_txarray *xa, KQ_XARRAY_AT)
{
    return kq_xarray_insertcellfirstnzdebug(xa, KQ_XARRAY_FL);
}
inline void *kq_xarray_insertcellend(kq_txarray *xa, KQ_XARRAY_AT)
{
    return kq_xarray_insertcellenddebug(xa, KQ_XARRAY_FL);
}
inline void *kq_xarray_insertcellendnz(kq_txarray *xa, KQ_XARRAY_AT)
{
    return kq_xarray_insertcellendnzdebug(xa, KQ_XARRAY_FL);
}
inline void *kq_xarray_insertnextcurrentcell(kq_txarray *xa, void *cell, KQ_XARRAY_AT)
{
    return kq_xarray_insertnextcurrentcelldebug(xa, cell, KQ_XARRAY_FL);
}
inline void *kq_xarray_insertnextcurrentcellnz(kq_txarray *xa, void *cell, KQ_XARRAY_AT)
{
    return kq_xarray_insertnextcurrentcellnzdebug(xa, cell, KQ_XARRAY_FL);
}
inline void *kq_xarray_insertlastcurrentcell(kq_txarray *xa, void *cell, KQ_XARRAY_AT)
{
    return kq_xarray_insertlastcurrentcelldebug(xa, cell, KQ_XARRAY_FL);
}
inline void *kq_xarray_insertlastcurrentcellnz(kq_txarray *xa, void *cell, KQ_XARRAY_AT)
{
    return kq_xarray_insertlastcurrentcellnzdebug(xa, cell, KQ_XARRAY_FL);
}
inline void *kq_xarray_insertxarray(kq_txarray *xa, int index, kq_txarray *source, KQ_XARRAY_AT)
{
    return kq_xarray_insertxarraydebug(xa, index, source, KQ_XARRAY_FL);
}
inline int kq_xarray_deleteblock(kq_txarray *xa, int index, int n, KQ_XARRAY_AT)
{
    return kq_xarray_deleteblockdebug(xa, index, n, KQ_XARRAY_FL);
}
inline int kq_xarray_deletecell(kq_txarray *xa, int index, KQ_XARRAY_AT)
{
    return kq_xarray_deletecelldebug(xa, index, KQ_XARRAY_FL);
}
inline int kq_xarray_deletecellfirst(kq_txarray *xa, KQ_XARRAY_AT)
{
    return kq_xarray_deletecellfirstdebug(xa, KQ_XARRAY_FL);
}
inline int kq_xarray_deletecellend(kq_txarray *xa, KQ_XARRAY_AT)
{
    return kq_xarray_deletecellenddebug(xa, KQ_XARRAY_FL);
}
inline int kq_xarray_deletecurrentcell(kq_txarray *xa, void *cell, KQ_XARRAY_AT)
{
    return kq_xarray_deletecurrentcelldebug(xa, cell, KQ_XARRAY_FL);
}
inline int kq_xarray_deleteall(kq_txarray *xa, KQ_XARRAY_AT)
{
    return kq_xarray_deletealldebug(xa, KQ_XARRAY_FL);
}
inline int kq_xarray_setnbcell(kq_txarray *xa, int n, KQ_XARRAY_AT)
{
    return kq_xarray_setnbcelldebug(xa, n, KQ_XARRAY_FL);
}
inline int kq_xarray_setnbcellnz(kq_txarray *xa, int n, KQ_XARRAY_AT)
{
    return kq_xarray_setnbcellnzdebug(xa, n, KQ_XARRAY_FL);
}
inline int kq_xarray_setnbcellwritten(kq_txarray *xa, int n, KQ_XARRAY_AT)
{
    return kq_xarray_setnbcellwrittendebug(xa, n, KQ_XARRAY_FL);
}
inline int kq_xarray_purge(kq_txarray *xa, KQ_XARRAY_AT)
{
    return kq_xarray_purgedebug(xa, KQ_XARRAY_FL);
}
inline int kq_xarray_free(kq_txarray *xa, KQ_XARRAY_AT)
{
    return kq_xarray_freedebug(xa, KQ_XARRAY_FL);
}
inline kq_txarray *kq_xarray_copy(kq_txarray *xa, KQ_XARRAY_AT)
{
    return kq_xarray_copydebug(xa, KQ_XARRAY_FL);
}
#undef KQ_XARRAY_AT
#undef KQ_XARRAY_FL

#endif
