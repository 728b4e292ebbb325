#include "kq_array.h"

#include <cstdint>

#include "kq_dsp.h"
#include "kq_mem.h"
#include "kq_sys.h"

namespace {

// Byte size of n cells, or -1 when no block can hold them.
int64_t blockbytes(int64_t n, int cellsize)
{
    return kq_mem_getcellbytes(n, cellsize);
}

char *cellat(void *cells, int cellsize, int index)
{
    return static_cast<char *>(cells) + static_cast<int64_t>(index) * cellsize;
}

// Moves cells first .. last (inclusive) by shift cells, one cell at a time,
// the far end first so that no cell is overwritten before it moved.
void movecells(void *cells, int cellsize, int first, int last, int shift)
{
    if (shift > 0) {
        for (int i = last; i >= first; i--)
            kq_dsp_move(cellat(cells, cellsize, i), cellat(cells, cellsize, i + shift), cellsize);
    } else {
        for (int i = first; i <= last; i++)
            kq_dsp_move(cellat(cells, cellsize, i), cellat(cells, cellsize, i + shift), cellsize);
    }
}

bool overlaps(const void *source, int64_t bytes, const void *block, int64_t blockbytes)
{
    auto s = reinterpret_cast<uintptr_t>(source);
    auto b = reinterpret_cast<uintptr_t>(block);
    return block != nullptr && s < b + static_cast<uintptr_t>(blockbytes) &&
           b < s + static_cast<uintptr_t>(bytes);
}

void *insert(int *count, void **cells, int cellsize, int index, int n, bool clear, const char *file, int line)
{
    if (count == nullptr || cells == nullptr || cellsize <= 0 || n <= 0 || index < 0 || index > *count)
        return nullptr;
    // A count without a block is no array: its cells cannot be moved.
    if (*cells == nullptr && *count != 0)
        return nullptr;
    int old = *count;
    int64_t bytes = blockbytes(static_cast<int64_t>(old) + n, cellsize);
    if (bytes < 0)
        return nullptr;
    // A first block that is to be cleared comes cleared.
    bool fresh = old == 0 && clear;
    void *block = fresh      ? kq_mem_clearallocdebug(static_cast<int>(bytes), file, line)
                  : old == 0 ? kq_mem_allocdebug(static_cast<unsigned>(bytes), file, line)
                             : kq_mem_reallocdebug(*cells, static_cast<unsigned>(bytes), file, line);
    if (block == nullptr)
        return nullptr;
    *cells = block;
    *count = old + n;
    movecells(block, cellsize, index, old - 1, n);
    char *first = cellat(block, cellsize, index);
    if (clear && !fresh)
        kq_dsp_fill(first, 0, static_cast<int>(static_cast<int64_t>(n) * cellsize));
    return first;
}

int setnbcell(int *count, void **cells, int cellsize, int n, bool clear, const char *file, int line)
{
    if (count == nullptr || cells == nullptr || n < 0)
        return 0;
    if (n > *count)
        insert(count, cells, cellsize, *count, n - *count, clear, file, line);
    else if (n < *count)
        kq_array_deleteblockdebug(count, cells, cellsize, n, *count - n, file, line);
    return 0;
}

template <auto Get> auto getvalue(int count, void *cells, int cellsize, int index, int offset)
{
    void *cell = kq_array_getcell(count, cells, cellsize, index, 0);
    return cell != nullptr ? Get(cell, offset) : decltype(Get(cell, offset))(0);
}

template <auto Set, typename T> int setvalue(int count, void *cells, int cellsize, int index, int offset, T value)
{
    void *cell = kq_array_getcell(count, cells, cellsize, index, 0);
    if (cell != nullptr)
        Set(cell, offset, value);
    return 0;
}

} // namespace

int kq_array_createdebug(int *count, void **cells, int cellsize, int n, const char *file, int line)
{
    if (count == nullptr || cells == nullptr)
        return 0;
    *count = 0;
    *cells = nullptr;
    int64_t bytes = cellsize > 0 && n > 0 ? blockbytes(n, cellsize) : -1;
    if (bytes < 0)
        return 0;
    *cells = kq_mem_clearallocdebug(static_cast<int>(bytes), file, line);
    if (*cells != nullptr)
        *count = n;
    return 0;
}

int kq_array_copydebug(int *count, void **cells, int cellsize, int n, const void *source, const char *file,
                       int line)
{
    if (count == nullptr || cells == nullptr)
        return 0;
    *count = 0;
    *cells = nullptr;
    int64_t bytes = cellsize > 0 && n > 0 && source != nullptr ? blockbytes(n, cellsize) : -1;
    if (bytes < 0)
        return 0;
    *cells = kq_mem_copyallocdebug(source, static_cast<int>(bytes), file, line);
    if (*cells != nullptr)
        *count = n;
    return 0;
}

void *kq_array_aquiredebug(int count, void **cells, int cellsize, const char *file, int line)
{
    if (cells == nullptr)
        return nullptr;
    if (count <= 0 || cellsize <= 0) {
        *cells = nullptr;
        return nullptr;
    }
    int64_t bytes = blockbytes(count, cellsize);
    if (bytes < 0)
        return nullptr;
    *cells = kq_mem_reallocdebug(*cells, static_cast<unsigned>(bytes), file, line);
    return *cells;
}

int kq_array_freedebug(int *count, void **cells, const char *file, int line)
{
    if (count == nullptr || cells == nullptr)
        return 0;
    if (*count != 0 && *cells != nullptr)
        kq_mem_deallocdebug(*cells, file, line);
    *count = 0;
    *cells = nullptr;
    return 0;
}

void *kq_array_insertblockdebug(int *count, void **cells, int cellsize, int index, int n, const char *file,
                                int line)
{
    return insert(count, cells, cellsize, index, n, true, file, line);
}

void *kq_array_insertblocknzdebug(int *count, void **cells, int cellsize, int index, int n, const char *file,
                                  int line)
{
    return insert(count, cells, cellsize, index, n, false, file, line);
}

void *kq_array_insertcelldebug(int *count, void **cells, int cellsize, int index, const char *file, int line)
{
    return insert(count, cells, cellsize, index, 1, true, file, line);
}

void *kq_array_insertcellnzdebug(int *count, void **cells, int cellsize, int index, const char *file, int line)
{
    return insert(count, cells, cellsize, index, 1, false, file, line);
}

void *kq_array_insertcellfirstdebug(int *count, void **cells, int cellsize, const char *file, int line)
{
    return insert(count, cells, cellsize, 0, 1, true, file, line);
}

void *kq_array_insertcellfirstnzdebug(int *count, void **cells, int cellsize, const char *file, int line)
{
    return insert(count, cells, cellsize, 0, 1, false, file, line);
}

void *kq_array_insertcellenddebug(int *count, void **cells, int cellsize, const char *file, int line)
{
    return count != nullptr ? insert(count, cells, cellsize, *count, 1, true, file, line) : nullptr;
}

void *kq_array_insertcellendnzdebug(int *count, void **cells, int cellsize, const char *file, int line)
{
    return count != nullptr ? insert(count, cells, cellsize, *count, 1, false, file, line) : nullptr;
}

// A source inside the array's own block is refused: the block may move
// under it while it grows.
void *kq_array_insertarraydebug(int *count, void **cells, int cellsize, int index, int n, const void *source,
                                const char *file, int line)
{
    if (source == nullptr || count == nullptr || cells == nullptr || cellsize <= 0 || n <= 0)
        return nullptr;
    int64_t bytes = blockbytes(n, cellsize);
    if (bytes < 0 || overlaps(source, bytes, *cells, static_cast<int64_t>(*count) * cellsize))
        return nullptr;
    void *first = insert(count, cells, cellsize, index, n, false, file, line);
    if (first != nullptr)
        kq_dsp_move(source, first, static_cast<int>(bytes));
    return first;
}

int kq_array_setnbcelldebug(int *count, void **cells, int cellsize, int n, const char *file, int line)
{
    return setnbcell(count, cells, cellsize, n, true, file, line);
}

int kq_array_setnbcellnzdebug(int *count, void **cells, int cellsize, int n, const char *file, int line)
{
    return setnbcell(count, cells, cellsize, n, false, file, line);
}

void *kq_array_dynamicgetcelldebug(int *count, void **cells, int cellsize, int index, int offset,
                                   const char *file, int line)
{
    if (count == nullptr || cells == nullptr || index < 0 || index == INT32_MAX)
        return nullptr;
    if (index >= *count)
        kq_array_setnbcelldebug(count, cells, cellsize, index + 1, file, line);
    return kq_array_getcell(*count, *cells, cellsize, index, offset);
}

int kq_array_deleteblockdebug(int *count, void **cells, int cellsize, int index, int n, const char *file,
                              int line)
{
    if (count == nullptr || cells == nullptr || *cells == nullptr || *count == 0 || index < 0 || n <= 0 ||
        cellsize <= 0 || static_cast<int64_t>(index) + n > *count)
        return 0;
    if (n == *count) {
        kq_mem_deallocdebug(*cells, file, line);
        *count = 0;
        *cells = nullptr;
        return 0;
    }
    // A pair whose cells no block could hold is no array of this module
    // (a script's count, say): nothing is moved or resized on its word.
    if (blockbytes(*count, cellsize) < 0)
        return 0;
    movecells(*cells, cellsize, index + n, *count - 1, -n);
    *count -= n;
    void *block =
        kq_mem_reallocdebug(*cells, static_cast<unsigned>(blockbytes(*count, cellsize)), file, line);
    if (block != nullptr)
        *cells = block;
    return 0;
}

int kq_array_deletecelldebug(int *count, void **cells, int cellsize, int index, const char *file, int line)
{
    return kq_array_deleteblockdebug(count, cells, cellsize, index, 1, file, line);
}

int kq_array_deletecellfirstdebug(int *count, void **cells, int cellsize, const char *file, int line)
{
    return kq_array_deleteblockdebug(count, cells, cellsize, 0, 1, file, line);
}

int kq_array_deletecellenddebug(int *count, void **cells, int cellsize, const char *file, int line)
{
    return count != nullptr ? kq_array_deleteblockdebug(count, cells, cellsize, *count - 1, 1, file, line) : 0;
}

void *kq_array_getcell(int count, void *cells, int cellsize, int index, int offset)
{
    if (cells == nullptr || cellsize <= 0 || index < 0 || index >= count)
        return nullptr;
    return cellat(cells, cellsize, index) + offset;
}

void *kq_array_getcellfirst(int count, void *cells, int cellsize, int offset)
{
    return kq_array_getcell(count, cells, cellsize, 0, offset);
}

void *kq_array_getcellend(int count, void *cells, int cellsize, int offset)
{
    return kq_array_getcell(count, cells, cellsize, count - 1, offset);
}

int kq_array_getcellindex(int count, const void *cells, int cellsize, const void *address)
{
    if (cells == nullptr || cellsize <= 0 || address == nullptr)
        return -1;
    uintptr_t index = (reinterpret_cast<uintptr_t>(address) - reinterpret_cast<uintptr_t>(cells)) /
                      static_cast<uintptr_t>(cellsize);
    return index < static_cast<uintptr_t>(count > 0 ? count : 0) ? static_cast<int>(index) : -1;
}

// clang-format off
int kq_array_getcellint8(int c, void *p, int s, int i, int o) { return getvalue<kq_sys_getint8>(c, p, s, i, o); }
int kq_array_getcelluint8(int c, void *p, int s, int i, int o) { return getvalue<kq_sys_getuint8>(c, p, s, i, o); }
int kq_array_setcellint8(int c, void *p, int s, int i, int o, int v) { return setvalue<kq_sys_setint8>(c, p, s, i, o, v); }
int kq_array_getcellint16(int c, void *p, int s, int i, int o) { return getvalue<kq_sys_getint16>(c, p, s, i, o); }
int kq_array_getcelluint16(int c, void *p, int s, int i, int o) { return getvalue<kq_sys_getuint16>(c, p, s, i, o); }
int kq_array_setcellint16(int c, void *p, int s, int i, int o, int v) { return setvalue<kq_sys_setint16>(c, p, s, i, o, v); }
int kq_array_getcellint32(int c, void *p, int s, int i, int o) { return getvalue<kq_sys_getint32>(c, p, s, i, o); }
unsigned kq_array_getcelluint32(int c, void *p, int s, int i, int o) { return getvalue<kq_sys_getuint32>(c, p, s, i, o); }
int kq_array_setcellint32(int c, void *p, int s, int i, int o, int v) { return setvalue<kq_sys_setint32>(c, p, s, i, o, v); }
long kq_array_getcellint64(int c, void *p, int s, int i, int o) { return getvalue<kq_sys_getint64>(c, p, s, i, o); }
unsigned long kq_array_getcelluint64(int c, void *p, int s, int i, int o) { return getvalue<kq_sys_getuint64>(c, p, s, i, o); }
int kq_array_setcellint64(int c, void *p, int s, int i, int o, long v) { return setvalue<kq_sys_setint64>(c, p, s, i, o, v); }
float kq_array_getcellfloat32(int c, void *p, int s, int i, int o) { return getvalue<kq_sys_getfloat32>(c, p, s, i, o); }
int kq_array_setcellfloat32(int c, void *p, int s, int i, int o, float v) { return setvalue<kq_sys_setfloat32>(c, p, s, i, o, v); }
float kq_array_getcellfloat64(int c, void *p, int s, int i, int o) { return getvalue<kq_sys_getfloat64>(c, p, s, i, o); }
int kq_array_setcellfloat64(int c, void *p, int s, int i, int o, float v) { return setvalue<kq_sys_setfloat64>(c, p, s, i, o, v); }
int kq_array_getcellint(int c, void *p, int s, int i, int o) { return getvalue<kq_sys_getint>(c, p, s, i, o); }
int kq_array_setcellint(int c, void *p, int s, int i, int o, int v) { return setvalue<kq_sys_setint>(c, p, s, i, o, v); }
float kq_array_getcellfloat(int c, void *p, int s, int i, int o) { return getvalue<kq_sys_getfloat>(c, p, s, i, o); }
int kq_array_setcellfloat(int c, void *p, int s, int i, int o, float v) { return setvalue<kq_sys_setfloat>(c, p, s, i, o, v); }
long kq_array_getcelllong(int c, void *p, int s, int i, int o) { return getvalue<kq_sys_getlong>(c, p, s, i, o); }
int kq_array_setcelllong(int c, void *p, int s, int i, int o, long v) { return setvalue<kq_sys_setlong>(c, p, s, i, o, v); }
void *kq_array_getcellvoid(int c, void *p, int s, int i, int o) { return getvalue<kq_sys_getvoid>(c, p, s, i, o); }
int kq_array_setcellvoid(int c, void *p, int s, int i, int o, void *v) { return setvalue<kq_sys_setvoid>(c, p, s, i, o, v); }
// clang-format on

int kq_array_sort(int count, void *cells, int cellsize, kq_tarraycompare compare, void *scratch, void *user)
{
    if (cells == nullptr || cellsize <= 0 || compare == nullptr || scratch == nullptr)
        return 0;
    for (int j = 1; j < count; j++) {
        char *x = cellat(cells, cellsize, j);
        if (compare(cellat(cells, cellsize, j - 1), x, user) == 0)
            continue;
        int m = j - 2;
        while (m >= 0 && compare(cellat(cells, cellsize, m), x, user) != 0)
            m--;
        int k = m + 1;
        kq_dsp_move(x, scratch, cellsize);
        movecells(cells, cellsize, k, j - 1, 1);
        kq_dsp_move(scratch, cellat(cells, cellsize, k), cellsize);
    }
    return 0;
}

int kq_array_bubblesort(int count, void *cells, int cellsize, kq_tarraycompare compare, void *scratch,
                        void *user)
{
    if (cells == nullptr || cellsize <= 0 || compare == nullptr || scratch == nullptr)
        return 0;
    for (int i = 0; i < count - 1; i++) {
        char *a = cellat(cells, cellsize, i);
        for (int j = i + 1; j < count; j++) {
            char *b = cellat(cells, cellsize, j);
            if (compare(a, b, user) != 0) {
                kq_dsp_move(a, scratch, cellsize);
                kq_dsp_move(b, a, cellsize);
                kq_dsp_move(scratch, b, cellsize);
            }
        }
    }
    return 0;
}

namespace {
struct arrayprobe {
    void *cells;
    int cellsize;
    void *operator()(int index) const { return cellat(cells, cellsize, index); }
};
} // namespace

void *kq_array_sortedsearch(int count, void *cells, int cellsize, const void *key, kq_tarraycompare compare,
                            void *user)
{
    if (cells == nullptr || cellsize <= 0 || compare == nullptr)
        return nullptr;
    return kq_array_probe(count, arrayprobe{cells, cellsize}, key, compare, user);
}
