/*
 * Declares operations on arrays that live in two caller variables, a count and a block pointer,
 * and defines inline the search probe and the plain call forms. Calls that may replace the block
 * take the address of its pointer, while the reading, typed access, sorting and searching calls
 * take it by value and so cannot move it. Each plain form captures its caller's file and line and
 * forwards them with its arguments to the matching debug function. Since insertions and deletions
 * reallocate, a cell pointer obtained earlier must be fetched again after one. A sorted search
 * relies on the cells already being in the order its compare function expects.
 */
#ifndef KQ_ARRAY_H
#define KQ_ARRAY_H

// Caller-owned arrays: a count and a block of exactly count cells that the
// caller keeps wherever it likes. No reserve: every insertion and deletion
// reallocates the block (through the tracked allocator, under the caller's
// file and line). Out-of-range arguments change nothing and give null, 0
// or -1.

#include <cstdint>
#include <source_location>

// Sorts: compare(earlier cell, later cell, user) non-zero means the earlier
// cell must go after the later one. Searches: compare(cell, key, user) is 0
// for a match, positive when the cell sorts after the key.
typedef int (*kq_tarraycompare)(const void *a, const void *b, void *user);

// Making and releasing.
int kq_array_createdebug(int *count, void **cells, int cellsize, int n, const char *file, int line);
// The source supplies n cells of cellsize bytes, so 3 cells of 8 bytes need 24 readable bytes
// there.
int kq_array_copydebug(int *count, void **cells, int cellsize, int n, const void *source,
                       const char *file, int line);
// The count comes by value here, so unlike the create and copy calls this one cannot update the
// caller's count; the caller must keep count and block in step itself.
void *kq_array_aquiredebug(int count, void **cells, int cellsize, const char *file, int line);
int kq_array_freedebug(int *count, void **cells, const char *file, int line);

// Inserting: the first inserted cell, null when nothing was inserted.
void *kq_array_insertblockdebug(int *count, void **cells, int cellsize, int index, int n,
                                const char *file, int line);
void *kq_array_insertblocknzdebug(int *count, void **cells, int cellsize, int index, int n,
                                  const char *file, int line);
void *kq_array_insertcelldebug(int *count, void **cells, int cellsize, int index, const char *file, int line);
void *kq_array_insertcellnzdebug(int *count, void **cells, int cellsize, int index, const char *file, int line);
void *kq_array_insertcellfirstdebug(int *count, void **cells, int cellsize, const char *file, int line);
void *kq_array_insertcellfirstnzdebug(int *count, void **cells, int cellsize, const char *file, int line);
// Adding 100 cells one at a time costs 100 reallocations, so when the number is known beforehand a
// single block insertion is cheaper.
void *kq_array_insertcellenddebug(int *count, void **cells, int cellsize, const char *file, int line);
void *kq_array_insertcellendnzdebug(int *count, void **cells, int cellsize, const char *file, int line);
// The source must not lie inside the array's own block.
void *kq_array_insertarraydebug(int *count, void **cells, int cellsize, int index, int n, const void *source,
                                const char *file, int line);
int kq_array_setnbcelldebug(int *count, void **cells, int cellsize, int n, const char *file, int line);
int kq_array_setnbcellnzdebug(int *count, void **cells, int cellsize, int n, const char *file, int line);
// Takes the count and the block by address, with a file and line, as the reallocating calls do and
// kq_array_getcell does not. Treat cell pointers held from before the call as stale.
void *kq_array_dynamicgetcelldebug(int *count, void **cells, int cellsize, int index, int offset,
                                   const char *file, int line);

// Deleting.
int kq_array_deleteblockdebug(int *count, void **cells, int cellsize, int index, int n, const char *file,
                              int line);
// The block has no spare cells, so the ones behind the deleted cell move down: after deleting cell
// 1 of 5, the former cell 2 is cell 1. A loop that deletes by index should run from the end
// downwards, or it skips the cell that moved into the gap.
int kq_array_deletecelldebug(int *count, void **cells, int cellsize, int index, const char *file, int line);
int kq_array_deletecellfirstdebug(int *count, void **cells, int cellsize, const char *file, int line);
int kq_array_deletecellenddebug(int *count, void **cells, int cellsize, const char *file, int line);

// Reading.
void *kq_array_getcell(int count, void *cells, int cellsize, int index, int offset);
void *kq_array_getcellfirst(int count, void *cells, int cellsize, int offset);
void *kq_array_getcellend(int count, void *cells, int cellsize, int offset);
int kq_array_getcellindex(int count, const void *cells, int cellsize, const void *address);

// Typed values at a byte offset inside cell index, read and written as the
// system's typed access does; a missing cell reads 0 and ignores the write.
int kq_array_getcellint8(int count, void *cells, int cellsize, int index, int offset);
// A 0 from the getters can be a stored 0 or a missing cell; where the difference matters, check
// the index against the count first.
int kq_array_getcelluint8(int count, void *cells, int cellsize, int index, int offset);
int kq_array_setcellint8(int count, void *cells, int cellsize, int index, int offset, int value);
int kq_array_getcellint16(int count, void *cells, int cellsize, int index, int offset);
int kq_array_getcelluint16(int count, void *cells, int cellsize, int index, int offset);
int kq_array_setcellint16(int count, void *cells, int cellsize, int index, int offset, int value);
int kq_array_getcellint32(int count, void *cells, int cellsize, int index, int offset);
unsigned kq_array_getcelluint32(int count, void *cells, int cellsize, int index, int offset);
int kq_array_setcellint32(int count, void *cells, int cellsize, int index, int offset, int value);
// The 64-bit accessors carry their value in a long, so the full range passes only where long is 64
// bits wide.
long kq_array_getcellint64(int count, void *cells, int cellsize, int index, int offset);
unsigned long kq_array_getcelluint64(int count, void *cells, int cellsize, int index, int offset);
int kq_array_setcellint64(int count, void *cells, int cellsize, int index, int offset, long value);
float kq_array_getcellfloat32(int count, void *cells, int cellsize, int index, int offset);
int kq_array_setcellfloat32(int count, void *cells, int cellsize, int index, int offset, float value);
// The value passes through a float on the way out and on the way in, so it keeps only float
// precision: 16777217.0 comes back as 16777216.0.
float kq_array_getcellfloat64(int count, void *cells, int cellsize, int index, int offset);
int kq_array_setcellfloat64(int count, void *cells, int cellsize, int index, int offset, float value);
int kq_array_getcellint(int count, void *cells, int cellsize, int index, int offset);
int kq_array_setcellint(int count, void *cells, int cellsize, int index, int offset, int value);
float kq_array_getcellfloat(int count, void *cells, int cellsize, int index, int offset);
int kq_array_setcellfloat(int count, void *cells, int cellsize, int index, int offset, float value);
long kq_array_getcelllong(int count, void *cells, int cellsize, int index, int offset);
int kq_array_setcelllong(int count, void *cells, int cellsize, int index, int offset, long value);
void *kq_array_getcellvoid(int count, void *cells, int cellsize, int index, int offset);
int kq_array_setcellvoid(int count, void *cells, int cellsize, int index, int offset, void *value);

// Sorting and searching; scratch holds one cell.
int kq_array_sort(int count, void *cells, int cellsize, kq_tarraycompare compare, void *scratch, void *user);
// Any non-zero answer asks for a swap, a negative one included. A three-way compare written for
// the search, which gives -1 for a pair already in order, therefore cannot be passed to a sort
// unchanged; it must answer non-zero only for pairs in the wrong order.
int kq_array_bubblesort(int count, void *cells, int cellsize, kq_tarraycompare compare, void *scratch,
                        void *user);
void *kq_array_sortedsearch(int count, void *cells, int cellsize, const void *key, kq_tarraycompare compare,
                            void *user);

// The sorted search's probe sequence over any cell lookup cell(index):
// halving steps that keep the odd remainder as a carry, then single steps
// locked to the first direction taken. Shared with the xarray's free lists.
template <typename Cell>
void *kq_array_probe(int count, const Cell &cell, const void *key, kq_tarraycompare compare, void *user)
{
    // An empty or negative count finds nothing, and neither cell nor compare is called.
    if (count <= 0)
        return nullptr;
    // One or two cells are scanned from the front using only the zero result, so here order does
    // not matter and the first of two equal cells wins.
    if (count <= 2) {
        for (int i = 0; i < count; i++) {
            void *c = cell(i);
            if (compare(c, key, user) == 0)
                return c;
        }
        return nullptr;
    }
    // Until the halving ends, the steps still to come add up to s + carry - 1. With count 5, p
    // starts at 2 and s + carry is 3, leaving steps of 1 and 1, so the furthest upward probe is
    // cell 4, the last one.
    int p = count / 2, s = count / 2, carry = count % 2;
    int lock = 0; // 0 unset, -1 down, 1 up
    for (;;) {
        // The lookup result goes to compare unchecked, so cell must give a usable pointer for each
        // index from 0 to count - 1. With duplicates, whichever equal cell is probed first is
        // returned: five equal cells give cell 2, not cell 0.
        void *c = cell(p);
        int r = compare(c, key, user);
        if (r == 0)
            return c;
        // Adding the remainder back keeps odd halves from losing a cell. With count 11, s = 5 and
        // carry = 1 give steps 3, 1, 1, so upward probes visit 5, 8, 9 and 10. Once s reaches 0,
        // carry stays 1 and the halving never resumes.
        int t = carry + s;
        s = t / 2;
        carry = t % 2;
        // A positive result means the cell sorts after the key, so the key can only be lower down.
        int direction = r > 0 ? -1 : 1;
        if (s > 0) {
            p += direction * s;
        } else {
            // Single steps reach what halving leaves over: with count 6 the downward probes are 3,
            // 2, 1, and only this step gets to cell 0.
            p += direction;
            // Without the lock, a key that falls between two neighbours would bounce between them
            // forever. With five cells and a key between cells 3 and 4, the probes are 2, 3, 4, 3;
            // the next step turns upward against the downward lock, and the search ends with null.
            if (lock == 0)
                lock = direction;
            else if (lock != direction)
                return nullptr;
        }
        // Halving steps stay inside the array, so only a single step can leave it, which means the
        // key sorts before the first cell or after the last. The test must come before the next
        // lookup.
        if (p < 0 || p >= count)
            return nullptr;
    }
}

// Plain forms recording the calling source location.
#define KQ_ARRAY_AT std::source_location at = std::source_location::current()
// Expands to two arguments, file and line, matching the last two parameters of the debug
// functions.
#define KQ_ARRAY_FL at.file_name(), static_cast<int>(at.line())
// A default argument is evaluated where the call is written, so the location is the caller's line
// and not this one. A helper that wants its own caller reported can take a source_location itself
// and pass it on as the last argument.
inline int kq_array_create(int *count, void **cells, int cellsize, int n, KQ_ARRAY_AT)
{
    return kq_array_createdebug(count, cells, cellsize, n, KQ_ARRAY_FL);
}
inline int kq_array_copy(int *count, void **cells, int cellsize, int n, const void *source, KQ_ARRAY_AT)
{
    return kq_array_copydebug(count, cells, cellsize, n, source, KQ_ARRAY_FL);
}
inline void *kq_array_aquire(int count, void **cells, int cellsize, KQ_ARRAY_AT)
{
    return kq_array_aquiredebug(count, cells, cellsize, KQ_ARRAY_FL);
}
inline int kq_array_free(int *count, void **cells, KQ_ARRAY_AT)
{
    return kq_array_freedebug(count, cells, KQ_ARRAY_FL);
}
inline void *kq_array_insertblock(int *count, void **cells, int cellsize, int index, int n, KQ_ARRAY_AT)
{
    return kq_array_insertblockdebug(count, cells, cellsize, index, n, KQ_ARRAY_FL);
}
inline void *kq_array_insertblocknz(int *count, void **cells, int cellsize, int index, int n, KQ_ARRAY_AT)
{
    return kq_array_insertblocknzdebug(count, cells, cellsize, index, n, KQ_ARRAY_FL);
}
inline void *kq_array_insertcell(int *count, void **cells, int cellsize, int index, KQ_ARRAY_AT)
{
    return kq_array_insertcelldebug(count, cells, cellsize, index, KQ_ARRAY_FL);
}
inline void *kq_array_insertcellnz(int *count, void **cells, int cellsize, int index, KQ_ARRAY_AT)
{
    return kq_array_insertcellnzdebug(count, cells, cellsize, index, KQ_ARRAY_FL);
}
inline void *kq_array_insertcellfirst(int *count, void **cells, int cellsize, KQ_ARRAY_AT)
{
    return kq_array_insertcellfirstdebug(count, cells, cellsize, KQ_ARRAY_FL);
}
inline void *kq_array_insertcellfirstnz(int *count, void **cells, int cellsize, KQ_ARRAY_AT)
{
    return kq_array_insertcellfirstnzdebug(count, cells, cellsize, KQ_ARRAY_FL);
}
inline void *kq_array_insertcellend(int *count, void **cells, int cellsize, KQ_ARRAY_AT)
{
    return kq_array_insertcellenddebug(count, cells, cellsize, KQ_ARRAY_FL);
}
inline void *kq_array_insertcellendnz(int *count, void **cells, int cellsize, KQ_ARRAY_AT)
{
    return kq_array_insertcellendnzdebug(count, cells, cellsize, KQ_ARRAY_FL);
}
// The source has to stay outside the block because growing it may move it, leaving a pointer into
// the old cells dangling. To duplicate a cell, copy it to separate storage first.
inline void *kq_array_insertarray(int *count, void **cells, int cellsize, int index, int n, const void *source,
                                  KQ_ARRAY_AT)
{
    return kq_array_insertarraydebug(count, cells, cellsize, index, n, source, KQ_ARRAY_FL);
}
inline int kq_array_setnbcell(int *count, void **cells, int cellsize, int n, KQ_ARRAY_AT)
{
    return kq_array_setnbcelldebug(count, cells, cellsize, n, KQ_ARRAY_FL);
}
inline int kq_array_setnbcellnz(int *count, void **cells, int cellsize, int n, KQ_ARRAY_AT)
{
    return kq_array_setnbcellnzdebug(count, cells, cellsize, n, KQ_ARRAY_FL);
}
inline void *kq_array_dynamicgetcell(int *count, void **cells, int cellsize, int index, int offset, KQ_ARRAY_AT)
{
    return kq_array_dynamicgetcelldebug(count, cells, cellsize, index, offset, KQ_ARRAY_FL);
}
inline int kq_array_deleteblock(int *count, void **cells, int cellsize, int index, int n, KQ_ARRAY_AT)
{
    return kq_array_deleteblockdebug(count, cells, cellsize, index, n, KQ_ARRAY_FL);
}
inline int kq_array_deletecell(int *count, void **cells, int cellsize, int index, KQ_ARRAY_AT)
{
    return kq_array_deletecelldebug(count, cells, cellsize, index, KQ_ARRAY_FL);
}
inline int kq_array_deletecellfirst(int *count, void **cells, int cellsize, KQ_ARRAY_AT)
{
    return kq_array_deletecellfirstdebug(count, cells, cellsize, KQ_ARRAY_FL);
}
inline int kq_array_deletecellend(int *count, void **cells, int cellsize, KQ_ARRAY_AT)
{
    return kq_array_deletecellenddebug(count, cells, cellsize, KQ_ARRAY_FL);
}
#undef KQ_ARRAY_AT
#undef KQ_ARRAY_FL

#endif
