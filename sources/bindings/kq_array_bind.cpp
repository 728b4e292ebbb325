/*
 * Lets scripts work on arrays that they hold as a separate count and block pointer. Rows for
 * operations that may change either one receive both by address and have them written back;
 * wrappers in between refuse a block too small for its count and attach the script's position to
 * the call. Sorting and searching go through a bridge that runs a script label for each
 * comparison, with the label kept in one shared variable set just before the array function is
 * called. The finished table is handed to the importer by kq_array_ginstall and can be fetched
 * through kq_array_getbinding.
 */
#include "kq_array_bind.h"

#include <cstdint>

#include "kq_bindrow.h"
#include "kq_array.h"

namespace {

// Needs static storage as it is used as a template argument; the row builder, kq_bind_room and the
// direct error reports share it.
constexpr char kq_array_sourcename[] = "sources/bindings/kq_array_bind";

// One row: bit i of checked refuses a null argument i (the call then gives
// failure), bit i of out writes argument i back.
template <auto F, unsigned checked = 0, unsigned out = 0, int failure = 0, int line = 0>
constexpr kq_tzovbinding kq_garray(const char *name)
{
    // Every row in the table below leaves checked at 0, so a test for null is up to F, as in
    // kq_garray_refused. The out bits suit an F that takes the argument by address, since a change
    // to a plain value would be lost.
    return kq_bind_row<kq_array_sourcename, F, checked, out, failure, line>(name);
}

// A count above 0 without a block, or with a block the script heap knows
// to hold fewer cells: the operation would reach through the null pointer
// or move cells past the block's end, so the call is reported and refused.
bool kq_garray_refused(const int *count, void *const *cells, int cellsize, int line)
{
    // A count of 0 passes even with a null pointer, so an empty array can still grow through the
    // insert calls. The null test comes first, so kq_bind_holds is not asked about a null block.
    // With a count of 10 and cells of 4 bytes, 40 bytes are needed; a block known to have 32 holds
    // 8 cells and is refused.
    if (*count <= 0 || (*cells != nullptr && kq_bind_holds(*cells, *count, cellsize)))
        return false;
    // The line comes from the caller, so the report points at the operation that was refused and
    // not at this shared helper.
    kq_zov_error(kq_array_sourcename, line);
    return true;
}

// The changing operations work on the script's count and pointer (written
// back into arguments 0 and 1) and record the running script's class and
// line as file and line.
int kq_garray_aquire(int count, void **cells, int cellsize)
{
    // The count comes by value because this call cannot change it; its row accordingly writes back
    // argument 1 alone.
    kq_tbindwhere at;
    kq_array_aquiredebug(count, cells, cellsize, at.file, at.line);
    return 0;
}

int kq_garray_setnbcell(int *count, void **cells, int cellsize, int n)
{
    // The guard stands before any change, so after a refusal the script gets its old count and
    // pointer back along with -1.
    if (kq_garray_refused(count, cells, cellsize, __LINE__))
        return -1;
    kq_tbindwhere at;
    return kq_array_setnbcelldebug(count, cells, cellsize, n, at.file, at.line);
}

int kq_garray_setnbcellnz(int *count, void **cells, int cellsize, int n)
{
    if (kq_garray_refused(count, cells, cellsize, __LINE__))
        return -1;
    kq_tbindwhere at;
    // Count and pointer are handed over by address, so whatever size and place the block ends up
    // with reaches the script through the write-back.
    return kq_array_setnbcellnzdebug(count, cells, cellsize, n, at.file, at.line);
}

int kq_garray_deletecell(int *count, void **cells, int cellsize, int index)
{
    // The guard compares the block with the current count; the index is not part of that test and
    // goes on to the array function as given.
    if (kq_garray_refused(count, cells, cellsize, __LINE__))
        return -1;
    kq_tbindwhere at;
    return kq_array_deletecelldebug(count, cells, cellsize, index, at.file, at.line);
}

int kq_garray_deletecellfirst(int *count, void **cells, int cellsize)
{
    if (kq_garray_refused(count, cells, cellsize, __LINE__))
        return -1;
    kq_tbindwhere at;
    return kq_array_deletecellfirstdebug(count, cells, cellsize, at.file, at.line);
}

int kq_garray_deletecellend(int *count, void **cells, int cellsize)
{
    if (kq_garray_refused(count, cells, cellsize, __LINE__))
        return -1;
    kq_tbindwhere at;
    return kq_array_deletecellenddebug(count, cells, cellsize, at.file, at.line);
}

int kq_garray_deleteblock(int *count, void **cells, int cellsize, int index, int n)
{
    // As with a single cell, index and n are left to the array function; the guard vouches just
    // for the cells counted so far.
    if (kq_garray_refused(count, cells, cellsize, __LINE__))
        return -1;
    kq_tbindwhere at;
    return kq_array_deleteblockdebug(count, cells, cellsize, index, n, at.file, at.line);
}

int kq_garray_copy(int *count, void **cells, int cellsize, int n, const void *source)
{
    kq_tbindwhere at;
    return kq_array_copydebug(count, cells, cellsize, n, source, at.file, at.line);
}

int kq_garray_free(int *count, void **cells)
{
    // No cell size comes with this call, so the size test of kq_garray_refused cannot be made
    // here.
    kq_tbindwhere at;
    return kq_array_freedebug(count, cells, at.file, at.line);
}

void *kq_garray_insertblock(int *count, void **cells, int cellsize, int index, int n)
{
    // The result is a pointer, so a refusal shows as null where the int operations give -1.
    if (kq_garray_refused(count, cells, cellsize, __LINE__))
        return nullptr;
    kq_tbindwhere at;
    return kq_array_insertblockdebug(count, cells, cellsize, index, n, at.file, at.line);
}

void *kq_garray_insertblocknz(int *count, void **cells, int cellsize, int index, int n)
{
    if (kq_garray_refused(count, cells, cellsize, __LINE__))
        return nullptr;
    kq_tbindwhere at;
    return kq_array_insertblocknzdebug(count, cells, cellsize, index, n, at.file, at.line);
}

void *kq_garray_insertcell(int *count, void **cells, int cellsize, int index)
{
    // The guard measures the cells present before the insertion, not the room for the new one;
    // making that room is the business of the array function.
    if (kq_garray_refused(count, cells, cellsize, __LINE__))
        return nullptr;
    kq_tbindwhere at;
    return kq_array_insertcelldebug(count, cells, cellsize, index, at.file, at.line);
}

void *kq_garray_insertcellnz(int *count, void **cells, int cellsize, int index)
{
    if (kq_garray_refused(count, cells, cellsize, __LINE__))
        return nullptr;
    kq_tbindwhere at;
    return kq_array_insertcellnzdebug(count, cells, cellsize, index, at.file, at.line);
}

void *kq_garray_insertcellfirst(int *count, void **cells, int cellsize)
{
    // For a first insertion, with count 0 and a null pointer, the guard lets the call through.
    if (kq_garray_refused(count, cells, cellsize, __LINE__))
        return nullptr;
    kq_tbindwhere at;
    return kq_array_insertcellfirstdebug(count, cells, cellsize, at.file, at.line);
}

void *kq_garray_insertcellfirstnz(int *count, void **cells, int cellsize)
{
    if (kq_garray_refused(count, cells, cellsize, __LINE__))
        return nullptr;
    kq_tbindwhere at;
    return kq_array_insertcellfirstnzdebug(count, cells, cellsize, at.file, at.line);
}

void *kq_garray_insertcellend(int *count, void **cells, int cellsize)
{
    if (kq_garray_refused(count, cells, cellsize, __LINE__))
        return nullptr;
    kq_tbindwhere at;
    return kq_array_insertcellenddebug(count, cells, cellsize, at.file, at.line);
}

void *kq_garray_insertcellendnz(int *count, void **cells, int cellsize)
{
    if (kq_garray_refused(count, cells, cellsize, __LINE__))
        return nullptr;
    kq_tbindwhere at;
    return kq_array_insertcellendnzdebug(count, cells, cellsize, at.file, at.line);
}

void *kq_garray_insertarray(int *count, void **cells, int cellsize, int index, int n, const void *source)
{
    // The guard covers the receiving array; source and n describe a second block and are passed on
    // unmeasured.
    if (kq_garray_refused(count, cells, cellsize, __LINE__))
        return nullptr;
    kq_tbindwhere at;
    return kq_array_insertarraydebug(count, cells, cellsize, index, n, source, at.file, at.line);
}

// Though it reads like a getter, it takes count and pointer by address and its row writes both
// back, so treat it as a changing operation: a pointer copied earlier may no longer be the array's
// block.
void *kq_garray_dynamicgetcell(int *count, void **cells, int cellsize, int index, int offset)
{
    if (kq_garray_refused(count, cells, cellsize, __LINE__))
        return nullptr;
    kq_tbindwhere at;
    return kq_array_dynamicgetcelldebug(count, cells, cellsize, index, offset, at.file, at.line);
}

// A cell size or count of 0 is refused like a null handle.
int kq_garray_create(int *count, void **cells, int cellsize, int n)
{
    // The old count and pointer are not examined, unlike in the changing operations, because this
    // call is the one that sets them up.
    if (cellsize == 0 || n == 0) {
        kq_zov_error(kq_array_sourcename, __LINE__);
        return -1;
    }
    kq_tbindwhere at;
    kq_array_createdebug(count, cells, cellsize, n, at.file, at.line);
    // Says that the request was passed on; the outcome itself is found in the count and pointer
    // written back.
    return 0;
}

// The comparator bridge: the script class and label of the running sort or
// search, module-wide, so that a nested sort replaces them.
struct kq_tarraycomparator {
    // Borrowed from the script call that started the sort or search; nothing here frees it.
    kq_tzov *cls;
    int label;
};
// The null class is just a starting value: the three functions that pass kq_garray_compare on set
// both fields first.
kq_tarraycomparator kq_array_comparator = {nullptr, 0};

// Has the comparator shape the array functions expect. The last parameter is their user pointer,
// which is ignored here, so a script comparator sees the two cells and nothing else.
int kq_garray_compare(const void *a, const void *b, void *)
{
    // Both cell addresses must be pushed before the class runs, a before b; swapping them would
    // reverse the order of a sort. The casts are needed because the push takes a plain pointer,
    // and the script could write through it.
    kq_zov_pushvoid(const_cast<void *>(a));
    kq_zov_pushvoid(const_cast<void *>(b));
    kq_zov_execute(kq_array_comparator.cls, kq_array_comparator.label, 0, 0.0f, nullptr);
    // Has to be read right after the run, before another script call can leave a result of its
    // own.
    return kq_zov_getvariabledresult();
}

int kq_garray_sort(int count, void *cells, int cellsize, kq_tzov *cls, int label, void *scratch, void *user)
{
    // Must come before the sort, whose comparisons read these fields from the first one on.
    kq_array_comparator = {cls, label};
    return kq_array_sort(count, cells, cellsize, kq_garray_compare, scratch, user);
}

int kq_garray_bubblesort(int count, void *cells, int cellsize, kq_tzov *cls, int label, void *scratch, void *user)
{
    kq_array_comparator = {cls, label};
    return kq_array_bubblesort(count, cells, cellsize, kq_garray_compare, scratch, user);
}

void *kq_garray_sortedsearch(int count, void *cells, int cellsize, const void *key, kq_tzov *cls, int label,
                             void *user)
{
    // The same bridge serves the search, so a search started inside a script comparator replaces
    // the label of the sort around it too.
    kq_array_comparator = {cls, label};
    return kq_array_sortedsearch(count, cells, cellsize, key, kq_garray_compare, user);
}

// 64-bit cells read into an int result, as scripts declare them.
int kq_garray_getcellint64(int count, void *cells, int cellsize, int index, int offset)
{
    // Keeps the low bits alone: with a 32-bit int, a cell holding 4294967301, which is 2 to the
    // 32nd plus 5, comes back as 5.
    return static_cast<int>(kq_array_getcellint64(count, cells, cellsize, index, offset));
}

int kq_garray_getcelluint64(int count, void *cells, int cellsize, int index, int offset)
{
    // Large unsigned values can turn negative: with a 32-bit int, 4294967295 comes back as -1.
    return static_cast<int>(kq_array_getcelluint64(count, cells, cellsize, index, offset));
}

// Binary 11, so bits 0 and 1 are set and both the count and the block pointer are written back.
constexpr unsigned kq_garray_countandcells = 3;
// Binary 10: argument 1, the block pointer, is written back and the count in argument 0 is left
// alone.
constexpr unsigned kq_garray_cellsonly = 2;

// A single word, the result, in contrast to a row that also lists an argument.
constexpr const char *kq_array_ginstallwords[] = {"int"};

} // namespace

// Weak, so the build links without them and their addresses are then null; this is why
// kq_array_ginstall passes the address of the size and does not read it.
extern const uint8_t kq_array_zhz[] __attribute__((weak));
extern const int kq_array_zhzsize __attribute__((weak));

const kq_tzovbinding kq_array_binding[] = {
    kq_zov_bindwords("kq_array_ginstall", kq_array_ginstall, kq_array_ginstallwords),
    kq_garray<kq_garray_create, 0, kq_garray_countandcells>("kq_array_create"),
    kq_garray<kq_garray_aquire, 0, kq_garray_cellsonly>("kq_array_aquire"),
    kq_garray<kq_garray_setnbcell, 0, kq_garray_countandcells>("kq_array_setnbcell"),
    kq_garray<kq_garray_setnbcellnz, 0, kq_garray_countandcells>("kq_array_setnbcellnz"),
    kq_garray<kq_garray_deletecell, 0, kq_garray_countandcells>("kq_array_deletecell"),
    kq_garray<kq_garray_deletecellfirst, 0, kq_garray_countandcells>("kq_array_deletecellfirst"),
    kq_garray<kq_garray_deletecellend, 0, kq_garray_countandcells>("kq_array_deletecellend"),
    kq_garray<kq_garray_deleteblock, 0, kq_garray_countandcells>("kq_array_deleteblock"),
    kq_garray<kq_garray_copy, 0, kq_garray_countandcells>("kq_array_copy"),
    kq_garray<kq_bind_room<kq_array_sourcename, __LINE__, kq_garray_sort, 1, 0, 1, 2>>("kq_array_sort"),
    kq_garray<kq_bind_room<kq_array_sourcename, __LINE__, kq_garray_bubblesort, 1, 0, 1, 2>>("kq_array_bubblesort"),
    kq_garray<kq_garray_free, 0, kq_garray_countandcells>("kq_array_free"),
    kq_garray<kq_array_getcellindex>("kq_array_getcellindex"),
    kq_garray<kq_array_getcellint8>("kq_array_getcellint8"),
    kq_garray<kq_bind_room<kq_array_sourcename, __LINE__, kq_array_setcellint8, 1, 0, 1, 2>>("kq_array_setcellint8"),
    kq_garray<kq_array_getcelluint8>("kq_array_getcelluint8"),
    kq_garray<kq_array_getcellint16>("kq_array_getcellint16"),
    kq_garray<kq_bind_room<kq_array_sourcename, __LINE__, kq_array_setcellint16, 1, 0, 1, 2>>("kq_array_setcellint16"),
    kq_garray<kq_array_getcelluint16>("kq_array_getcelluint16"),
    kq_garray<kq_array_getcellint32>("kq_array_getcellint32"),
    kq_garray<kq_bind_room<kq_array_sourcename, __LINE__, kq_array_setcellint32, 1, 0, 1, 2>>("kq_array_setcellint32"),
    kq_garray<kq_array_getcelluint32>("kq_array_getcelluint32"),
    kq_garray<kq_garray_getcellint64>("kq_array_getcellint64"),
    kq_garray<kq_bind_room<kq_array_sourcename, __LINE__, kq_array_setcellint64, 1, 0, 1, 2>>("kq_array_setcellint64"),
    kq_garray<kq_garray_getcelluint64>("kq_array_getcelluint64"),
    kq_garray<kq_bind_room<kq_array_sourcename, __LINE__, kq_array_setcellfloat32, 1, 0, 1, 2>>("kq_array_setcellfloat32"),
    kq_garray<kq_bind_room<kq_array_sourcename, __LINE__, kq_array_setcellfloat64, 1, 0, 1, 2>>("kq_array_setcellfloat64"),
    kq_garray<kq_array_getcellint>("kq_array_getcellint"),
    kq_garray<kq_bind_room<kq_array_sourcename, __LINE__, kq_array_setcellint, 1, 0, 1, 2>>("kq_array_setcellint"),
    kq_garray<kq_bind_room<kq_array_sourcename, __LINE__, kq_array_setcellfloat, 1, 0, 1, 2>>("kq_array_setcellfloat"),
    kq_garray<kq_bind_room<kq_array_sourcename, __LINE__, kq_array_setcelllong, 1, 0, 1, 2>>("kq_array_setcelllong"),
    kq_garray<kq_bind_room<kq_array_sourcename, __LINE__, kq_array_setcellvoid, 1, 0, 1, 2>>("kq_array_setcellvoid"),
    kq_garray<kq_garray_insertblock, 0, kq_garray_countandcells>("kq_array_insertblock"),
    kq_garray<kq_garray_insertblocknz, 0, kq_garray_countandcells>("kq_array_insertblocknz"),
    kq_garray<kq_garray_insertcell, 0, kq_garray_countandcells>("kq_array_insertcell"),
    kq_garray<kq_garray_insertcellnz, 0, kq_garray_countandcells>("kq_array_insertcellnz"),
    kq_garray<kq_garray_insertcellfirst, 0, kq_garray_countandcells>("kq_array_insertcellfirst"),
    kq_garray<kq_garray_insertcellfirstnz, 0, kq_garray_countandcells>("kq_array_insertcellfirstnz"),
    kq_garray<kq_garray_insertcellend, 0, kq_garray_countandcells>("kq_array_insertcellend"),
    kq_garray<kq_garray_insertcellendnz, 0, kq_garray_countandcells>("kq_array_insertcellendnz"),
    kq_garray<kq_garray_insertarray, 0, kq_garray_countandcells>("kq_array_insertarray"),
    kq_garray<kq_garray_sortedsearch>("kq_array_sortedsearch"),
    kq_garray<kq_array_getcell>("kq_array_getcell"),
    kq_garray<kq_garray_dynamicgetcell, 0, kq_garray_countandcells>("kq_array_dynamicgetcell"),
    kq_garray<kq_array_getcellfirst>("kq_array_getcellfirst"),
    kq_garray<kq_array_getcellend>("kq_array_getcellend"),
    kq_garray<kq_array_getcellvoid>("kq_array_getcellvoid"),
    kq_garray<kq_array_getcellfloat32>("kq_array_getcellfloat32"),
    kq_garray<kq_array_getcellfloat64>("kq_array_getcellfloat64"),
    kq_garray<kq_array_getcellfloat>("kq_array_getcellfloat"),
    kq_garray<kq_array_getcelllong>("kq_array_getcelllong"),
};
// Has to follow the table, whose size is known once its last row has been read.
constexpr int kq_array_nbbinding = static_cast<int>(sizeof kq_array_binding / sizeof kq_array_binding[0]);
// Fails the build when the number of rows changes, so adding a function means updating this number
// on purpose.
static_assert(kq_array_nbbinding == 52);

int kq_array_ginstall()
{
    return kq_bind_import("tolvenarkq.kq_array", kq_array_binding, kq_array_nbbinding, kq_array_zhz,
                          &kq_array_zhzsize);
}

const kq_tzovbinding *kq_array_getbinding(int *count)
{
    // The count is optional; with null the table is still returned.
    if (count != nullptr)
        *count = kq_array_nbbinding;
    // The table is static and shared with the importer, so the caller neither frees nor changes
    // it.
    return kq_array_binding;
}
