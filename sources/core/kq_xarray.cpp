/*
 * Keeps cells of one fixed size either side by side in a single block (arrays) or as linked cells
 * carved out of several blocks (free lists). The public calls look at the type and go to the
 * matching helpers. In an array nbcell counts the live cells and capacity the allocated ones, and
 * growth may move the block, so cell pointers do not outlast it. In a free list capacity is the
 * number of live cells, which stay in place while they move between the live and the free chain.
 * Emptied blocks wait for reuse until a purge.
 */
#include "kq_xarray.h"

#include <cstddef>
#include <cstdint>

#include "kq_dsp.h"
#include "kq_lowmem.h"
#include "kq_mem.h"
#include "kq_sys.h"

static_assert(offsetof(kq_txarraycell, node) + sizeof(kq_tlist) == sizeof(kq_txarraycell),
              "a free-list cell's node must end where its data begins");
// makeblock places the data this many bytes after a cell's start, so a header size off the
// alignment would shift the data off it too.
static_assert(kq_xarray_cellheadersize % kq_lowmem_align == 0, "cell data must stay aligned");

namespace {

// Written over deleted and spare cells while the debug mode is on, so that a read of such a cell
// shows up as this pattern.
constexpr int debugfill = 0x88;

bool debugmode()
{
    return kq_sys_getdebugmode() != 0;
}

bool isarray(const kq_txarray *xa)
{
    return xa->type != kq_xarray_typefreelist;
}

// The one place that hides the double meaning of capacity: allocated cells for an array, live
// cells for a free list. Code that serves both kinds has to ask here and not read either field.
int count(const kq_txarray *xa)
{
    return isarray(xa) ? xa->nbcell : xa->capacity;
}

// Reserve cap of an array: uncapped for fast arrays; for type 0 it depends
// on whether the tracked allocator's pools are on.
int reservecap(const kq_txarray *xa)
{
    if (xa->type == kq_xarray_typefastarray)
        return INT32_MAX;
    return kq_mem_isfreelistused() != 0 ? kq_xarray_reservecapnofreelist : kq_xarray_reservecap;
}

// ---- arrays (types 0 and 1) ----

char *arraycell(const kq_txarray *xa, int index)
{
    // The product is taken in 64 bits because an int would overflow: index 70000 with cells of
    // 40000 bytes lies 2800000000 bytes in.
    return static_cast<char *>(xa->cells) + static_cast<int64_t>(index) * xa->cellsize;
}

// Whether one block can hold n cells of the container: sizes are computed
// in 64 bits, so a huge count is refused instead of wrapping.
bool fits(const kq_txarray *xa, int64_t n)
{
    return n <= INT32_MAX && kq_mem_getcellbytes(n, xa->cellsize) >= 0;
}

// Only cells inside the block are filled, so the byte count fits an int.
void arrayfill(const kq_txarray *xa, int first, int n, int value)
{
    if (n > 0)
        kq_dsp_fill(arraycell(xa, first), value, static_cast<int>(static_cast<int64_t>(n) * xa->cellsize));
}

// The block grows by n cells at its end: the first allocation or a
// reallocation, through the caller-owned array operations. False when it
// could not grow; the container is then unchanged.
bool arraygrow(kq_txarray *xa, int n, bool clear, const char *file, int line)
{
    // The insertion point is capacity and not nbcell, so live and spare cells keep their indices.
    // nbcell is left alone; the caller decides how many of the new cells become live.
    if (clear)
        return kq_array_insertblockdebug(&xa->capacity, &xa->cells, xa->cellsize, xa->capacity, n, file, line) !=
               nullptr;
    return kq_array_insertblocknzdebug(&xa->capacity, &xa->cells, xa->cellsize, xa->capacity, n, file, line) !=
           nullptr;
}

// Gives back the spare cells behind the live ones. With nbcell set to 0 beforehand this removes
// the whole allocation, which is how clearing and freeing an array release its block.
void arraypurge(kq_txarray *xa, const char *file, int line)
{
    if (xa->capacity > xa->nbcell)
        kq_array_deleteblockdebug(&xa->capacity, &xa->cells, xa->cellsize, xa->nbcell, xa->capacity - xa->nbcell,
                                  file, line);
}

void *arrayinsert(kq_txarray *xa, int index, int n, bool clear, const char *file, int line)
{
    if (n <= 0 || index < 0 || index > xa->nbcell)
        return nullptr;
    int spare = xa->capacity - xa->nbcell;
    if (n <= spare) {
        // Runs from the last cell down, so that a cell is moved away before another lands on it.
        // With 5 live cells, index 2 and n 1, cell 4 goes to 5, then 3 to 4 and 2 to 3.
        for (int i = xa->nbcell - 1; i >= index; i--)
            kq_dsp_move(arraycell(xa, i), arraycell(xa, i + n), xa->cellsize);
        xa->nbcell += n;
        // Spare cells can hold old contents or the debug pattern, so they are cleared here when
        // they become live.
        if (clear)
            arrayfill(xa, index, n, 0);
        return arraycell(xa, index);
    }
    if (!fits(xa, static_cast<int64_t>(xa->capacity) + n))
        return nullptr;
    if (index == xa->nbcell) {
        int used = index + n;
        // An append that has to grow also takes a sixteenth of the new count as reserve. A full
        // array of 100 cells given one more asks for 1 + 6 and ends with 101 live cells in a
        // capacity of 107. For an append of 10 the reserve of 6 would be smaller than n and is
        // dropped.
        int reserve = used >> 4;
        if (reserve > reservecap(xa))
            reserve = reservecap(xa);
        // The reserve is dropped too when the block could not hold it.
        if (reserve < n || !fits(xa, static_cast<int64_t>(xa->capacity) + n + reserve))
            reserve = 0;
        if (!arraygrow(xa, n + reserve, clear, file, line))
            return nullptr;
        xa->nbcell = used;
        // The first of the n cells may come from the old reserve, which the growth did not clear,
        // so the whole range is cleared again.
        if (clear)
            arrayfill(xa, index, n, 0);
        // Every spare cell is new: the old reserve went into the n cells.
        if (debugmode())
            arrayfill(xa, xa->nbcell, xa->capacity - xa->nbcell, debugfill);
    } else {
        // In the middle the block itself is widened at index, so the spare cells move up along
        // with the live ones and an existing reserve keeps its size.
        void *first = clear ? kq_array_insertblockdebug(&xa->capacity, &xa->cells, xa->cellsize, index, n, file, line)
                            : kq_array_insertblocknzdebug(&xa->capacity, &xa->cells, xa->cellsize, index, n, file,
                                                          line);
        if (first == nullptr)
            return nullptr;
        xa->nbcell += n;
        // True only if there was no reserve before. The second growth is optional: when it fails
        // the insertion has still succeeded. It may move the block again, so the result is
        // computed afresh from the index at the end and first is not returned.
        if (xa->nbcell == xa->capacity) {
            int reserve = xa->capacity >> 4;
            if (reserve > reservecap(xa))
                reserve = reservecap(xa);
            if (reserve >= n && fits(xa, static_cast<int64_t>(xa->capacity) + reserve) &&
                arraygrow(xa, reserve, false, file, line) && debugmode())
                arrayfill(xa, xa->nbcell, reserve, debugfill);
        }
    }
    // An old reserve keeps the pattern it got when it was made spare: only
    // new spare cells are filled, so appends into the reserve stay cheap.
    return arraycell(xa, index);
}

void arraydelete(kq_txarray *xa, int index, int n, const char *file, int line)
{
    // Goes upwards, the reverse of the insertion, because the gap lies below the cells being
    // moved. Deleting 2 cells at index 1 of 5 moves cell 3 to 1 and cell 4 to 2, and leaves 3 live
    // cells.
    for (int i = index + n; i < xa->nbcell; i++)
        kq_dsp_move(arraycell(xa, i), arraycell(xa, i - n), xa->cellsize);
    // The count still holds its old value here, so the n cells before it are the ones the move
    // left unused.
    if (debugmode())
        arrayfill(xa, xa->nbcell - n, n, debugfill);
    xa->nbcell -= n;
    // The whole reserve goes, not just the part above the cap.
    if (xa->type == kq_xarray_typearray && xa->capacity - xa->nbcell > reservecap(xa))
        arraypurge(xa, file, line);
}

// Index of the array cell that contains address, -1 when none.
int arrayindex(const kq_txarray *xa, const void *cell)
{
    return kq_array_getcellindex(xa->nbcell, xa->cells, xa->cellsize, cell);
}

// ---- free lists (type 2) ----

kq_txarraycell *nodecell(kq_tlist *node)
{
    // Steps back from the link to the start of its header. Valid only for nodes embedded in a
    // cell, so the block nodes must not be passed here.
    return reinterpret_cast<kq_txarraycell *>(reinterpret_cast<char *>(node) - offsetof(kq_txarraycell, node));
}

char *celldata(kq_txarraycell *cell)
{
    return reinterpret_cast<char *>(cell) + sizeof(kq_txarraycell);
}

char *nodedata(kq_tlist *node)
{
    return node != nullptr ? celldata(nodecell(node)) : nullptr;
}

// The inverse of celldata. Nothing is checked: the pointer must be the exact start of a free-list
// cell's data, because an address further inside would read cell contents as a header.
kq_txarraycell *datacell(void *data)
{
    return reinterpret_cast<kq_txarraycell *>(static_cast<char *>(data) - sizeof(kq_txarraycell));
}

// Walks from the first live cell, so reaching index i costs i steps. Loops over a free list do
// better to follow the links.
kq_tlist *nodeat(const kq_txarray *xa, int index)
{
    if (index < 0 || index >= xa->capacity)
        return nullptr;
    kq_tlist *node = xa->livecells;
    for (int i = 0; i < index && node != nullptr; i++)
        node = node->next;
    return node;
}

kq_tlist *lastnode(const kq_txarray *xa)
{
    kq_tlist *node = xa->livecells;
    while (node != nullptr && node->next != nullptr)
        node = node->next;
    return node;
}

// Cells of a new block are pushed in ascending memory order, so the last
// cell in memory is handed out first.
void makeblock(kq_txarray *xa, const char *file, int line)
{
    // The block record and the cell memory are separate allocations. The record starts on the
    // empty list because none of its cells is live yet.
    auto *block = static_cast<kq_txarrayblock *>(kq_lowmem_clearallocdebug(sizeof(kq_txarrayblock), file, line));
    kq_list_setpointer(&block->node, block);
    kq_list_add(&xa->emptyblocks, &block->node);
    uint32_t stride = kq_xarray_getcellstride(xa->cellsize);
    // The constructors refused cell sizes whose block no heap block holds.
    block->cellmemory = kq_lowmem_allocdebug(
        static_cast<int>(kq_mem_getcellbytes(xa->cellsperblock, static_cast<int64_t>(stride))), file, line);
    char *start = static_cast<char *>(block->cellmemory);
    for (int i = 0; i < xa->cellsperblock; i++, start += stride) {
        // The header is pushed against the data: it ends at start plus the header size, where the
        // data begins. Any padding therefore lies in front of the header, and celldata can find
        // the data from the header's size alone.
        auto *cell = reinterpret_cast<kq_txarraycell *>(start + kq_xarray_cellheadersize - sizeof(kq_txarraycell));
        cell->block = block;
        // A count of -1 marks a free cell, as 0 already means one holder. releasecell and the
        // add-reference call test for it.
        cell->ref = -1;
        kq_list_setpointer(&cell->node, start);
        kq_list_add(&xa->freecells, &cell->node);
    }
}

// Takes the most recently freed cell (making a block when none is free);
// the caller links it into the live list.
kq_txarraycell *takecell(kq_txarray *xa, bool clear, const char *file, int line)
{
    if (xa->freecells == nullptr)
        makeblock(xa, file, line);
    kq_txarraycell *cell = nodecell(xa->freecells);
    kq_list_delete(&xa->freecells, &cell->node);
    cell->ref = 0;
    // A live cell also counts as a holder of the container, so the container's count is its own
    // holders plus the references on its cells. releasecell takes off the same amount.
    xa->ref++;
    xa->capacity++;
    kq_txarrayblock *block = cell->block;
    // The old value decides: the first live cell moves the block from the empty to the used list,
    // which keeps listpurge away from it.
    if (block->nblive++ == 0) {
        kq_list_delete(&xa->emptyblocks, &block->node);
        kq_list_add(&xa->usedblocks, &block->node);
    }
    if (clear)
        kq_dsp_fill(celldata(cell), 0, xa->cellsize);
    return cell;
}

// Drops one reference; below 0 the cell goes back to the free cells, first
// in line for reuse. No memory is given back here. A free cell (count below
// 0) released again is ignored, so a double release cannot tear the lists.
void releasecell(kq_txarray *xa, kq_txarraycell *cell)
{
    if (cell->ref < 0)
        return;
    // Both counts drop even if the cell stays live. With a count of 1 the first release leaves 0
    // and the cell in the list; the second gives -1 and frees it.
    cell->ref--;
    xa->ref--;
    if (cell->ref >= 0)
        return;
    if (debugmode())
        kq_dsp_fill(celldata(cell), debugfill, xa->cellsize);
    xa->capacity--;
    kq_txarrayblock *block = cell->block;
    if (--block->nblive == 0) {
        kq_list_delete(&xa->usedblocks, &block->node);
        kq_list_add(&xa->emptyblocks, &block->node);
    }
    // The node serves both chains, so it must leave the live list before it is added to the free
    // one.
    kq_list_delete(&xa->livecells, &cell->node);
    kq_list_add(&xa->freecells, &cell->node);
}

// Links a taken cell after / before a live node, or alone into an empty list.
char *linkafter(kq_txarray *xa, kq_tlist *after, bool clear, const char *file, int line)
{
    // Taking the cell can add a block, but existing cells do not move, so the neighbour pointer
    // held by the caller stays valid.
    kq_txarraycell *cell = takecell(xa, clear, file, line);
    if (after != nullptr)
        kq_list_addnext(after, &cell->node);
    else
        kq_list_add(&xa->livecells, &cell->node);
    return celldata(cell);
}

char *linkbefore(kq_txarray *xa, kq_tlist *before, bool clear, const char *file, int line)
{
    kq_txarraycell *cell = takecell(xa, clear, file, line);
    // The list head is passed along because a cell placed before the first one has to become the
    // new head.
    kq_list_addlast(&xa->livecells, before, &cell->node);
    return celldata(cell);
}

// Whether a free list can take n more cells: its live count is a 32-bit
// int, and one request may not ask for more cell memory than one block
// holds, so that a script's huge count is refused instead of taking cells
// until the heap gives out.
bool listfits(const kq_txarray *xa, int64_t n)
{
    return static_cast<int64_t>(xa->capacity) + n <= INT32_MAX &&
           kq_mem_getcellbytes(n, kq_xarray_getcellstride(xa->cellsize)) >= 0;
}

void *listinsert(kq_txarray *xa, int index, int n, bool clear, const char *file, int line)
{
    if (n <= 0 || index < 0 || index > xa->capacity || !listfits(xa, n))
        return nullptr;
    if (index == xa->capacity) {
        // Appending first walks to the last live cell, so the cost grows with the length even for
        // a single cell. Further cells of the same request are chained on directly.
        kq_tlist *after = lastnode(xa);
        char *first = linkafter(xa, after, clear, file, line);
        after = &datacell(first)->node;
        for (int i = 1; i < n; i++)
            after = &datacell(linkafter(xa, after, clear, file, line))->node;
        return first;
    }
    kq_tlist *before = nodeat(xa, index);
    // New cells go in front of one another, so the range is built backwards: for three cells the
    // last one made stands at index and is the one returned. Their order does not matter, since
    // none has caller data yet.
    for (int i = 0; i < n; i++)
        before = &datacell(linkbefore(xa, before, clear, file, line))->node;
    return nodedata(before);
}

void listpurge(kq_txarray *xa, const char *file, int line)
{
    uint32_t stride = kq_xarray_getcellstride(xa->cellsize);
    while (xa->emptyblocks != nullptr) {
        // A block on the empty list has no live cell, so all its cells must be on the free list.
        // They are unlinked one by one before the memory goes, because their links lie inside that
        // memory.
        auto *block = static_cast<kq_txarrayblock *>(xa->emptyblocks->pointer);
        kq_list_delete(&xa->emptyblocks, &block->node);
        char *start = static_cast<char *>(block->cellmemory);
        for (int i = 0; i < xa->cellsperblock; i++, start += stride) {
            // The same address arithmetic as in makeblock. The two must be changed together, or
            // the links would be looked for in the wrong place.
            auto *cell = reinterpret_cast<kq_txarraycell *>(start + kq_xarray_cellheadersize - sizeof(kq_txarraycell));
            kq_list_delete(&xa->freecells, &cell->node);
        }
        kq_lowmem_deallocdebug(block->cellmemory, file, line);
        kq_lowmem_deallocdebug(block, file, line);
    }
}

kq_txarray *newrecord(uint32_t type, int cellsize, int cellsperblock, const char *file, int line)
{
    if (cellsize <= 0)
        return nullptr;
    auto *xa = static_cast<kq_txarray *>(kq_lowmem_clearallocdebug(sizeof(kq_txarray), file, line));
    if (xa == nullptr)
        return nullptr;
    // The record comes cleared, so the remaining fields start as null or 0, and a reference count
    // of 0 means one holder.
    xa->type = type;
    xa->cellsize = cellsize;
    xa->cellsperblock = cellsperblock;
    return xa;
}

int roundcellsize(int cellsize)
{
    // Setting the two low bits and adding one gives the next multiple of 4: 5 becomes 7 and then
    // 8, while 8 is left as it is.
    return cellsize % 4 != 0 ? (cellsize | 3) + 1 : cellsize;
}

// A free list of a cell size whose block of cells no heap block can hold is
// refused like a cell size of 0; so is a size that rounding would overflow.
kq_txarray *newfreelist(int cellsize, int perblockfixed, const char *file, int line)
{
    if (cellsize <= 0 || static_cast<uint32_t>(cellsize) > kq_mem_blockmax)
        return nullptr;
    // Rounding comes after the upper limit was tested, and the block size is then worked out from
    // the rounded size, which is also the one stored.
    int size = roundcellsize(cellsize);
    // A fixed count wins. Otherwise small cells share a byte budget, so the number per block falls
    // as the size rises, and cells above the limit use a constant count because the division would
    // leave too few.
    int perblock = perblockfixed > 0                        ? perblockfixed
                   : size <= kq_xarray_freelistlargesize ? kq_xarray_freelistbytes / size
                                                          : kq_xarray_freelistlargecells;
    if (kq_mem_getcellbytes(perblock, kq_xarray_getcellstride(size)) < 0)
        return nullptr;
    return newrecord(kq_xarray_typefreelist, size, perblock, file, line);
}

// Shared by the insertions at a cell: after (1) or before (0) it.
void *insertatcell(kq_txarray *xa, void *cell, bool after, bool clear, const char *file, int line)
{
    if (xa == nullptr)
        return nullptr;
    // A null cell stands for no position, which makes sense only in an empty container. In a
    // filled one it is refused, so the caller cannot insert at an unintended place.
    if (cell == nullptr)
        return count(xa) == 0 ? (isarray(xa) ? arrayinsert(xa, 0, 1, clear, file, line)
                                             : linkafter(xa, nullptr, clear, file, line))
                              : nullptr;
    if (!isarray(xa)) {
        if (!listfits(xa, 1))
            return nullptr;
        // No search is made in a free list: the links next to the given cell are changed directly,
        // at a cost that does not depend on its length. An array has to turn the address into an
        // index first and refuses one outside its live cells.
        kq_tlist *node = &datacell(cell)->node;
        return after ? linkafter(xa, node, clear, file, line) : linkbefore(xa, node, clear, file, line);
    }
    int index = arrayindex(xa, cell);
    if (index < 0)
        return nullptr;
    return arrayinsert(xa, after ? index + 1 : index, 1, clear, file, line);
}

void *insert(kq_txarray *xa, int index, int n, bool clear, const char *file, int line)
{
    if (xa == nullptr)
        return nullptr;
    return isarray(xa) ? arrayinsert(xa, index, n, clear, file, line) : listinsert(xa, index, n, clear, file, line);
}

int setnbcell(kq_txarray *xa, int n, bool clear, const char *file, int line)
{
    if (xa == nullptr || n < 0)
        return 0;
    // Growth appends and shrinking deletes from the end, so cells below the smaller count keep
    // their contents. The result is 0 even when the growth was refused; a caller that must know
    // has to read the count afterwards.
    int now = count(xa);
    if (n > now)
        insert(xa, now, n - now, clear, file, line);
    else if (n < now)
        kq_xarray_deleteblockdebug(xa, n, now - n, file, line);
    return 0;
}

// The cell holding a value of the given bytes at offset, or null: a value
// reaching outside its cell reads as a missing cell.
void *valuecell(kq_txarray *xa, int index, int offset, int bytes)
{
    void *cell = kq_xarray_getcell(xa, index, 0);
    // The sum is made in 64 bits, so a huge offset cannot wrap past the test. In a cell of 8 bytes
    // a 4-byte value fits at offset 4, while at offset 6 it would end at 10 and is refused.
    if (cell == nullptr || offset < 0 || static_cast<int64_t>(offset) + bytes > xa->cellsize)
        return nullptr;
    return cell;
}

// Access function and width are template arguments, so the bounds test is written once for all
// value types. The two must agree, since the test knows only the width. A missing cell reads as
// zero of the getter's return type.
template <auto Get, int bytes> auto getvalue(kq_txarray *xa, int index, int offset)
{
    void *cell = valuecell(xa, index, offset, bytes);
    return cell != nullptr ? Get(cell, offset) : decltype(Get(cell, offset))(0);
}

// A write outside the cells is dropped without a sign: the result is 0 in both cases.
template <auto Set, int bytes, typename T> int setvalue(kq_txarray *xa, int index, int offset, T value)
{
    void *cell = valuecell(xa, index, offset, bytes);
    if (cell != nullptr)
        Set(cell, offset, value);
    return 0;
}

} // namespace

// ---- creation ----

kq_txarray *kq_xarray_newarraydebug(int cellsize, const char *file, int line)
{
    return newrecord(kq_xarray_typearray, cellsize, 0, file, line);
}

kq_txarray *kq_xarray_newfastarraydebug(int cellsize, const char *file, int line)
{
    return newrecord(kq_xarray_typefastarray, cellsize, 0, file, line);
}

kq_txarray *kq_xarray_newfreelistdebug(int cellsize, const char *file, int line)
{
    // A fixed count of 0 lets newfreelist work out the cells per block from the cell size; the
    // dynamic form passes a constant instead.
    return newfreelist(cellsize, 0, file, line);
}

kq_txarray *kq_xarray_newdynamicfreelistdebug(int cellsize, const char *file, int line)
{
    return newfreelist(cellsize, kq_xarray_dynamiccellsperblock, file, line);
}

// ---- header and size ----

void *kq_xarray_getparentclass(kq_txarray *xa)
{
    return kq_parentclass_getparentclass(xa);
}

kq_txarray *kq_xarray_setparentclass(kq_txarray *xa, void *value, kq_tparentcallback callback)
{
    return kq_parentclass_setparentclass(xa, value, callback);
}

int kq_xarray_addref(kq_txarray *xa)
{
    // Gives the count after the increment, so the first extra holder gets 1.
    return xa != nullptr ? kq_parentclass_getref(kq_parentclass_addref(xa)) : 0;
}

int kq_xarray_getref(kq_txarray *xa)
{
    return kq_parentclass_getref(xa);
}

int kq_xarray_gettype(kq_txarray *xa)
{
    return xa != nullptr ? static_cast<int>(xa->type) : 0;
}

int kq_xarray_getsize(kq_txarray *xa)
{
    return xa != nullptr ? xa->cellsize : 0;
}

int kq_xarray_getnbcell(kq_txarray *xa)
{
    return xa != nullptr ? count(xa) : 0;
}

void *kq_xarray_getptrcell(kq_txarray *xa)
{
    if (xa == nullptr)
        return nullptr;
    return isarray(xa) ? xa->cells : nodedata(xa->livecells);
}

// ---- cell access ----

void *kq_xarray_getcell(kq_txarray *xa, int index, int offset)
{
    // The index is checked but the offset is not: it is simply added to the cell's address. The
    // typed getters and setters go through valuecell, which does check it.
    if (xa == nullptr || index < 0 || index >= count(xa))
        return nullptr;
    if (isarray(xa))
        return xa->cells != nullptr ? arraycell(xa, index) + offset : nullptr;
    return nodedata(nodeat(xa, index)) + offset;
}

void *kq_xarray_getcellfirst(kq_txarray *xa, int offset)
{
    return kq_xarray_getcell(xa, 0, offset);
}

void *kq_xarray_getcellend(kq_txarray *xa, int offset)
{
    // An empty container asks for index -1, which kq_xarray_getcell turns into null.
    return xa != nullptr ? kq_xarray_getcell(xa, count(xa) - 1, offset) : nullptr;
}

void *kq_xarray_getnextcell(kq_txarray *xa, void *cell)
{
    if (xa == nullptr || cell == nullptr)
        return nullptr;
    if (!isarray(xa))
        return nodedata(datacell(cell)->node.next);
    // An array accepts an address anywhere inside a cell and answers with the start of the
    // following one. The spare cells are not reached, because the index is tested against the live
    // count.
    int index = arrayindex(xa, cell);
    return index >= 0 ? kq_xarray_getcell(xa, index + 1, 0) : nullptr;
}

void *kq_xarray_getlastcell(kq_txarray *xa, void *cell)
{
    if (xa == nullptr || cell == nullptr)
        return nullptr;
    // The link named last leads to the preceding cell, not to the end of the list.
    if (!isarray(xa))
        return nodedata(datacell(cell)->node.last);
    int index = arrayindex(xa, cell);
    return index >= 1 ? kq_xarray_getcell(xa, index - 1, 0) : nullptr;
}

int kq_xarray_getcellindex(kq_txarray *xa, void *cell)
{
    if (xa == nullptr || cell == nullptr)
        return -1;
    if (isarray(xa))
        return arrayindex(xa, cell);
    int index = 0;
    // The comparison is with the exact start of the data, so an address inside a free-list cell
    // gives -1, where an array would find its cell.
    for (kq_tlist *node = xa->livecells; node != nullptr; node = node->next, index++)
        if (nodedata(node) == cell)
            return index;
    return -1;
}

void *kq_xarray_dynamicgetcelldebug(kq_txarray *xa, int index, int offset, const char *file, int line)
{
    if (xa == nullptr)
        return nullptr;
    // index + 1 must not overflow; no container holds INT32_MAX + 1 cells.
    if (index >= count(xa) && index < INT32_MAX)
        kq_xarray_setnbcelldebug(xa, index + 1, file, line);
    return kq_xarray_getcell(xa, index, offset);
}

// ---- typed access ----

// clang-format off
int kq_xarray_getcellint8(kq_txarray *x, int i, int o) { return getvalue<kq_sys_getint8, 1>(x, i, o); }
int kq_xarray_getcelluint8(kq_txarray *x, int i, int o) { return getvalue<kq_sys_getuint8, 1>(x, i, o); }
int kq_xarray_setcellint8(kq_txarray *x, int i, int o, int v) { return setvalue<kq_sys_setint8, 1>(x, i, o, v); }
int kq_xarray_getcellint16(kq_txarray *x, int i, int o) { return getvalue<kq_sys_getint16, 2>(x, i, o); }
int kq_xarray_getcelluint16(kq_txarray *x, int i, int o) { return getvalue<kq_sys_getuint16, 2>(x, i, o); }
int kq_xarray_setcellint16(kq_txarray *x, int i, int o, int v) { return setvalue<kq_sys_setint16, 2>(x, i, o, v); }
int kq_xarray_getcellint32(kq_txarray *x, int i, int o) { return getvalue<kq_sys_getint32, 4>(x, i, o); }
unsigned kq_xarray_getcelluint32(kq_txarray *x, int i, int o) { return getvalue<kq_sys_getuint32, 4>(x, i, o); }
int kq_xarray_setcellint32(kq_txarray *x, int i, int o, int v) { return setvalue<kq_sys_setint32, 4>(x, i, o, v); }
long kq_xarray_getcellint64(kq_txarray *x, int i, int o) { return getvalue<kq_sys_getint64, 8>(x, i, o); }
unsigned long kq_xarray_getcelluint64(kq_txarray *x, int i, int o) { return getvalue<kq_sys_getuint64, 8>(x, i, o); }
int kq_xarray_setcellint64(kq_txarray *x, int i, int o, long v) { return setvalue<kq_sys_setint64, 8>(x, i, o, v); }
float kq_xarray_getcellfloat32(kq_txarray *x, int i, int o) { return getvalue<kq_sys_getfloat32, 4>(x, i, o); }
int kq_xarray_setcellfloat32(kq_txarray *x, int i, int o, float v) { return setvalue<kq_sys_setfloat32, 4>(x, i, o, v); }
float kq_xarray_getcellfloat64(kq_txarray *x, int i, int o) { return getvalue<kq_sys_getfloat64, 8>(x, i, o); }
int kq_xarray_setcellfloat64(kq_txarray *x, int i, int o, float v) { return setvalue<kq_sys_setfloat64, 8>(x, i, o, v); }
int kq_xarray_getcellint(kq_txarray *x, int i, int o) { return getvalue<kq_sys_getint, 4>(x, i, o); }
int kq_xarray_setcellint(kq_txarray *x, int i, int o, int v) { return setvalue<kq_sys_setint, 4>(x, i, o, v); }
float kq_xarray_getcellfloat(kq_txarray *x, int i, int o) { return getvalue<kq_sys_getfloat, 4>(x, i, o); }
int kq_xarray_setcellfloat(kq_txarray *x, int i, int o, float v) { return setvalue<kq_sys_setfloat, 4>(x, i, o, v); }
long kq_xarray_getcelllong(kq_txarray *x, int i, int o) { return getvalue<kq_sys_getlong, 8>(x, i, o); }
int kq_xarray_setcelllong(kq_txarray *x, int i, int o, long v) { return setvalue<kq_sys_setlong, 8>(x, i, o, v); }
void *kq_xarray_getcellvoid(kq_txarray *x, int i, int o) { return getvalue<kq_sys_getvoid, 8>(x, i, o); }
int kq_xarray_setcellvoid(kq_txarray *x, int i, int o, void *v) { return setvalue<kq_sys_setvoid, 8>(x, i, o, v); }
// clang-format on

// ---- insertion ----

void *kq_xarray_insertblockdebug(kq_txarray *xa, int index, int n, const char *file, int line)
{
    // The insertions below differ in the index they pass and in the clear flag. The nz forms leave
    // new cells uncleared, so the caller must write them before reading.
    return insert(xa, index, n, true, file, line);
}

void *kq_xarray_insertblocknzdebug(kq_txarray *xa, int index, int n, const char *file, int line)
{
    return insert(xa, index, n, false, file, line);
}

void *kq_xarray_insertcelldebug(kq_txarray *xa, int index, const char *file, int line)
{
    return insert(xa, index, 1, true, file, line);
}

void *kq_xarray_insertcellnzdebug(kq_txarray *xa, int index, const char *file, int line)
{
    return insert(xa, index, 1, false, file, line);
}

void *kq_xarray_insertcellfirstdebug(kq_txarray *xa, const char *file, int line)
{
    return insert(xa, 0, 1, true, file, line);
}

void *kq_xarray_insertcellfirstnzdebug(kq_txarray *xa, const char *file, int line)
{
    return insert(xa, 0, 1, false, file, line);
}

void *kq_xarray_insertcellenddebug(kq_txarray *xa, const char *file, int line)
{
    // The null test comes before count, which reads the container to find the end position.
    return xa != nullptr ? insert(xa, count(xa), 1, true, file, line) : nullptr;
}

void *kq_xarray_insertcellendnzdebug(kq_txarray *xa, const char *file, int line)
{
    return xa != nullptr ? insert(xa, count(xa), 1, false, file, line) : nullptr;
}

void *kq_xarray_insertnextcurrentcelldebug(kq_txarray *xa, void *cell, const char *file, int line)
{
    return insertatcell(xa, cell, true, true, file, line);
}

void *kq_xarray_insertnextcurrentcellnzdebug(kq_txarray *xa, void *cell, const char *file, int line)
{
    return insertatcell(xa, cell, true, false, file, line);
}

void *kq_xarray_insertlastcurrentcelldebug(kq_txarray *xa, void *cell, const char *file, int line)
{
    return insertatcell(xa, cell, false, true, file, line);
}

void *kq_xarray_insertlastcurrentcellnzdebug(kq_txarray *xa, void *cell, const char *file, int line)
{
    return insertatcell(xa, cell, false, false, file, line);
}

// A container given as its own source is refused: its cells would move or
// multiply while they are copied.
void *kq_xarray_insertxarraydebug(kq_txarray *xa, int index, kq_txarray *source, const char *file, int line)
{
    if (xa == nullptr || source == nullptr)
        return nullptr;
    if (xa->cellsize != source->cellsize) {
        kq_sys_interrupt("kq_xarray_insertxarraydebug error: xarray cell sizes are not equals!", __FILE__,
                         __LINE__);
        return nullptr;
    }
    if (index < 0 || index > count(xa) || xa == source)
        return nullptr;
    // An empty source gives null as well, so null does not by itself mean that the insertion
    // failed.
    int n = count(source);
    if (n == 0)
        return nullptr;
    if (isarray(xa) && isarray(source)) {
        // Appending into the reserve needs a single move for all cells and no reallocation.
        if (index == xa->nbcell && n <= xa->capacity - xa->nbcell) {
            char *first = arraycell(xa, index);
            kq_dsp_move(source->cells, first, static_cast<int>(static_cast<int64_t>(n) * xa->cellsize));
            xa->nbcell += n;
            return first;
        }
        // The block is widened by n cells even if there is a reserve, so the reserve stays behind
        // the live cells. The live count follows only on success.
        void *first = kq_array_insertarraydebug(&xa->capacity, &xa->cells, xa->cellsize, index, n, source->cells,
                                                file, line);
        if (first != nullptr)
            xa->nbcell += n;
        return first;
    }
    // If a free list is involved, room is made first and the cells are then copied pairwise. A
    // refused insertion leaves first null, which stops the loop before it starts.
    void *first = kq_xarray_insertblocknzdebug(xa, index, n, file, line);
    void *to = first;
    for (void *from = kq_xarray_getptrcell(source); from != nullptr && to != nullptr;
         from = kq_xarray_getnextcell(source, from), to = kq_xarray_getnextcell(xa, to))
        kq_dsp_move(from, to, xa->cellsize);
    return first;
}

// ---- deletion and size ----

int kq_xarray_deleteblockdebug(kq_txarray *xa, int index, int n, const char *file, int line)
{
    if (xa == nullptr || count(xa) == 0 || n <= 0 || index < 0 || static_cast<int64_t>(index) + n > count(xa))
        return 0;
    if (isarray(xa)) {
        arraydelete(xa, index, n, file, line);
        return 0;
    }
    kq_tlist *node = nodeat(xa, index);
    for (int i = 0; i < n && node != nullptr; i++) {
        // Read before the release, because a freed cell's links then belong to the free list. A
        // cell with further holders only loses one reference and stays in the list, so the count
        // can drop by less than n.
        kq_tlist *next = node->next;
        releasecell(xa, nodecell(node));
        node = next;
    }
    return 0;
}

int kq_xarray_deletecelldebug(kq_txarray *xa, int index, const char *file, int line)
{
    return kq_xarray_deleteblockdebug(xa, index, 1, file, line);
}

int kq_xarray_deletecellfirstdebug(kq_txarray *xa, const char *file, int line)
{
    return kq_xarray_deleteblockdebug(xa, 0, 1, file, line);
}

int kq_xarray_deletecellenddebug(kq_txarray *xa, const char *file, int line)
{
    return xa != nullptr ? kq_xarray_deleteblockdebug(xa, count(xa) - 1, 1, file, line) : 0;
}

int kq_xarray_deletecurrentcelldebug(kq_txarray *xa, void *cell, const char *file, int line)
{
    if (xa == nullptr || cell == nullptr)
        return 0;
    if (!isarray(xa)) {
        // The header is found from the pointer itself, so the container must be the one the cell
        // came from: its counts and lists are the ones changed.
        releasecell(xa, datacell(cell));
        return 0;
    }
    int index = arrayindex(xa, cell);
    return index >= 0 ? kq_xarray_deleteblockdebug(xa, index, 1, file, line) : 0;
}

int kq_xarray_deletealldebug(kq_txarray *xa, const char *file, int line)
{
    if (xa == nullptr)
        return 0;
    if (!isarray(xa)) {
        for (kq_tlist *node = xa->livecells; node != nullptr;) {
            kq_tlist *next = node->next;
            releasecell(xa, nodecell(node));
            node = next;
        }
        return 0;
    }
    if (debugmode())
        arrayfill(xa, 0, xa->nbcell, debugfill);
    xa->nbcell = 0;
    // A fast array keeps its block for refilling, while type 0 gives it back.
    if (xa->type == kq_xarray_typearray)
        arraypurge(xa, file, line);
    return 0;
}

int kq_xarray_setnbcelldebug(kq_txarray *xa, int n, const char *file, int line)
{
    return setnbcell(xa, n, true, file, line);
}

int kq_xarray_setnbcellnzdebug(kq_txarray *xa, int n, const char *file, int line)
{
    return setnbcell(xa, n, false, file, line);
}

int kq_xarray_setnbcellwrittendebug(kq_txarray *xa, int n, const char *file, int line)
{
    // Only an array with no allocation at all can take the direct route, because its block is
    // replaced and not extended. Other cases fall back to the ordinary resize without clearing.
    if (xa == nullptr || n <= 0 || !isarray(xa) || xa->nbcell != 0 || xa->capacity != 0 || xa->cells != nullptr ||
        !fits(xa, n))
        return setnbcell(xa, n, false, file, line);
    int64_t bytes = kq_mem_getcellbytes(n, xa->cellsize);
    void *cells = bytes > 0 && bytes <= UINT32_MAX ? kq_mem_allocwrittendebug(static_cast<unsigned>(bytes), file, line)
                                                   : nullptr;
    // A failed allocation tries the ordinary route too, so the caller sees the same effect either
    // way. The contents are left for the caller to write.
    if (cells == nullptr)
        return setnbcell(xa, n, false, file, line);
    xa->cells = cells;
    xa->capacity = xa->nbcell = n;
    return 0;
}

int kq_xarray_purgedebug(kq_txarray *xa, const char *file, int line)
{
    if (xa == nullptr)
        return 0;
    if (isarray(xa))
        arraypurge(xa, file, line);
    else
        listpurge(xa, file, line);
    return 0;
}

// Enlarges only the allocation; the live count stays, so later appends can use the room without
// moving the block. In a type 0 array a later deletion gives the room back if the spare cells
// exceed the reserve cap. Free lists ignore the call, and -1 means the array could not grow.
int kq_xarray_reservedebug(kq_txarray *xa, int n, const char *file, int line)
{
    if (xa == nullptr || !isarray(xa) || n <= xa->capacity)
        return 0;
    int old = xa->capacity;
    if (!fits(xa, n) || !arraygrow(xa, n - old, false, file, line))
        return -1;
    if (debugmode())
        arrayfill(xa, old, xa->capacity - old, debugfill);
    return 0;
}

// The container is emptied whatever its count; a free list whose cells
// still have holders keeps its count above 0 until they are gone.
int kq_xarray_freedebug(kq_txarray *xa, const char *file, int line)
{
    if (xa == nullptr)
        return 0;
    // An array's cells go back with its block, which the heap fills at the
    // debug levels: not filled here first.
    if (isarray(xa))
        xa->nbcell = 0;
    else
        kq_xarray_deletealldebug(xa, file, line);
    kq_xarray_purgedebug(xa, file, line);
    // Comes after the emptying, so the references dropped with the cells are already off the
    // count. Other holders therefore keep a valid but empty container.
    int left = kq_parentclass_release(xa);
    if (left >= 0)
        return left;
    kq_parentclass_notify(xa);
    kq_lowmem_deallocdebug(xa, file, line);
    return 0;
}

// ---- cell references ----

int kq_xarray_currentcelladdref(kq_txarray *xa, void *cell)
{
    if (xa == nullptr || cell == nullptr || isarray(xa))
        return 0;
    // A free cell is refused, since raising its count from -1 would make it look live while it
    // still sits on the free list. The container's count rises along with the cell's and falls
    // again when the cell is released.
    kq_txarraycell *header = datacell(cell);
    if (header->ref < 0)
        return 0;
    header->ref++;
    xa->ref++;
    return header->ref;
}

int kq_xarray_currentcellgetref(kq_txarray *xa, void *cell)
{
    if (xa == nullptr || cell == nullptr || isarray(xa))
        return 0;
    return datacell(cell)->ref;
}

// ---- copy, sort and search ----

kq_txarray *kq_xarray_copydebug(kq_txarray *xa, const char *file, int line)
{
    if (xa == nullptr)
        return nullptr;
    if (!isarray(xa)) {
        // A dynamic free list's copy gets the ordinary, larger blocks, which
        // a huge cell size may not fit.
        kq_txarray *copy = kq_xarray_newfreelistdebug(xa->cellsize, file, line);
        if (copy == nullptr)
            return nullptr;
        // Appending after the last copied cell keeps the order without walking the copy each time.
        // References are not carried over: the copied cells start with one holder.
        kq_tlist *after = nullptr;
        for (kq_tlist *node = xa->livecells; node != nullptr; node = node->next) {
            char *data = linkafter(copy, after, false, file, line);
            kq_dsp_move(nodedata(node), data, xa->cellsize);
            after = &datacell(data)->node;
        }
        return copy;
    }
    kq_txarray *copy = kq_xarray_newfastarraydebug(xa->cellsize, file, line);
    if (xa->capacity > 0) {
        // Copies the whole capacity, spare cells included, and the result is a fast array whatever
        // type the source had.
        kq_array_copydebug(&copy->capacity, &copy->cells, xa->cellsize, xa->capacity, xa->cells, file, line);
        copy->nbcell = xa->nbcell;
    }
    return copy;
}

int kq_xarray_sort(kq_txarray *xa, kq_tarraycompare compare, void *scratch, void *user)
{
    if (xa == nullptr || compare == nullptr || scratch == nullptr)
        return 0;
    if (isarray(xa))
        return kq_array_sort(xa->nbcell, xa->cells, xa->cellsize, compare, scratch, user);
    if (xa->livecells == nullptr)
        return 0;
    // An insertion sort in which a nonzero comparison means that the first cell belongs after the
    // second. Cells that compare as 0 keep their order. The contents move and the nodes do not, so
    // a cell pointer held from before may show another cell's data afterwards.
    for (kq_tlist *x = xa->livecells->next; x != nullptr; x = x->next) {
        char *data = nodedata(x);
        // The comparison with the direct predecessor settles a cell already in place, so a sorted
        // list costs one comparison per cell.
        if (compare(nodedata(x->last), data, user) == 0)
            continue;
        kq_tlist *m = x->last->last;
        while (m != nullptr && compare(nodedata(m), data, user) != 0)
            m = m->last;
        // For 1, 3, 2 in ascending order the cell with 2 stops at 1, so its place is the cell
        // holding 3. The 2 goes to scratch, the 3 moves one cell on and the 2 takes its place.
        // Scratch must hold one whole cell.
        kq_tlist *place = m != nullptr ? m->next : xa->livecells;
        kq_dsp_move(data, scratch, xa->cellsize);
        for (kq_tlist *c = x; c != place; c = c->last)
            kq_dsp_move(nodedata(c->last), nodedata(c), xa->cellsize);
        kq_dsp_move(scratch, nodedata(place), xa->cellsize);
    }
    return 0;
}

int kq_xarray_bubblesort(kq_txarray *xa, kq_tarraycompare compare, void *scratch, void *user)
{
    if (xa == nullptr || compare == nullptr || scratch == nullptr)
        return 0;
    if (isarray(xa))
        return kq_array_bubblesort(xa->nbcell, xa->cells, xa->cellsize, compare, scratch, user);
    // Compares a cell with all those behind it and exchanges at once, so after the inner loop cell
    // i is final. Four cells take six comparisons whatever their order.
    for (kq_tlist *i = xa->livecells; i != nullptr; i = i->next) {
        for (kq_tlist *j = i->next; j != nullptr; j = j->next) {
            if (compare(nodedata(i), nodedata(j), user) != 0) {
                kq_dsp_move(nodedata(i), scratch, xa->cellsize);
                kq_dsp_move(nodedata(j), nodedata(i), xa->cellsize);
                kq_dsp_move(scratch, nodedata(j), xa->cellsize);
            }
        }
    }
    return 0;
}

void *kq_xarray_sortedsearch(kq_txarray *xa, const void *key, kq_tarraycompare compare, void *user)
{
    if (xa == nullptr || compare == nullptr)
        return nullptr;
    if (isarray(xa))
        return kq_array_sortedsearch(xa->nbcell, xa->cells, xa->cellsize, key, compare, user);
    // A free list has no direct indexing, so the lookup is passed in as a function. A probe walks
    // from the first live cell to its index, which makes the search slower here than in an array.
    return kq_array_probe(
        xa->capacity, [xa](int index) { return kq_xarray_getcell(xa, index, 0); }, key, compare, user);
}
