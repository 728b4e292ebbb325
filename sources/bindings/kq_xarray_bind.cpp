/*
 * Publishes the array functions to scripts as one table of names and functions, and installs that
 * table under a single module name. A row binds a library function directly, or a small thunk
 * where the call needs a file and line that the script does not pass, or where a 64-bit result has
 * to be narrowed. Null checks are not written in the thunks: they sit in the row's template
 * arguments and apply before the thunk is entered. kq_xarray_ginstall hands the table to the
 * binding layer, and kq_xarray_getbinding gives the same table to C++ callers.
 */
#include "kq_xarray_bind.h"

#include <cstdint>

#include "kq_bindrow.h"
#include "kq_xarray.h"

namespace {

// Declared as an array because it is used as a template argument below: the address of a static
// array is allowed there, a string literal is not.
constexpr char kq_xarray_sourcename[] = "sources/bindings/kq_xarray_bind";

// One row: bit i of checked refuses a null argument i (the call then gives
// failure), bit i of out writes argument i back.
template <auto F, unsigned checked = 0, unsigned out = 0, int failure = 0, int line = 0>
constexpr kq_tzovbinding kq_gxarray(const char *name)
{
    // Only the name is a run-time value; the function, masks, failure value and line are fixed in
    // the instantiation. With the defaults no argument is refused, so a null reaches F itself.
    return kq_bind_row<kq_xarray_sourcename, F, checked, out, failure, line>(name);
}

// The allocating and freeing thunks record the running script's class and
// line as file and line; the dynamic free list records this unit's own.

int kq_gxarray_setnbcell(kq_txarray *xa, int n)
{
    // Built inside each call, so the place is that of the call in progress, and kept as a named
    // local so that it lives until the library function returns.
    kq_tbindwhere at;
    return kq_xarray_setnbcelldebug(xa, n, at.file, at.line);
}

int kq_gxarray_setnbcellnz(kq_txarray *xa, int n)
{
    kq_tbindwhere at;
    return kq_xarray_setnbcellnzdebug(xa, n, at.file, at.line);
}

int kq_gxarray_purge(kq_txarray *xa)
{
    kq_tbindwhere at;
    return kq_xarray_purgedebug(xa, at.file, at.line);
}

int kq_gxarray_deleteall(kq_txarray *xa)
{
    kq_tbindwhere at;
    return kq_xarray_deletealldebug(xa, at.file, at.line);
}

// The row for this thunk sets no mask: a null array and whatever index and n the script gave go on
// to the library unchanged.
int kq_gxarray_deleteblock(kq_txarray *xa, int index, int n)
{
    kq_tbindwhere at;
    return kq_xarray_deleteblockdebug(xa, index, n, at.file, at.line);
}

int kq_gxarray_deletecell(kq_txarray *xa, int index)
{
    kq_tbindwhere at;
    return kq_xarray_deletecelldebug(xa, index, at.file, at.line);
}

int kq_gxarray_deletecellfirst(kq_txarray *xa)
{
    kq_tbindwhere at;
    return kq_xarray_deletecellfirstdebug(xa, at.file, at.line);
}

int kq_gxarray_deletecellend(kq_txarray *xa)
{
    kq_tbindwhere at;
    return kq_xarray_deletecellenddebug(xa, at.file, at.line);
}

// Works from a cell's address instead of its index, so the row refuses a null cell as well as a
// null array.
int kq_gxarray_deletecurrentcell(kq_txarray *xa, void *cell)
{
    kq_tbindwhere at;
    return kq_xarray_deletecurrentcelldebug(xa, cell, at.file, at.line);
}

// Bound without a null check, so the answer for a null array is the one kq_xarray_freedebug gives,
// not the row's failure value.
int kq_gxarray_free(kq_txarray *xa)
{
    kq_tbindwhere at;
    return kq_xarray_freedebug(xa, at.file, at.line);
}

// Argument 0 is a size here, not an array, so the container mask has no place in this row.
kq_txarray *kq_gxarray_newarray(int cellsize)
{
    kq_tbindwhere at;
    return kq_xarray_newarraydebug(cellsize, at.file, at.line);
}

kq_txarray *kq_gxarray_newfreelist(int cellsize)
{
    kq_tbindwhere at;
    return kq_xarray_newfreelistdebug(cellsize, at.file, at.line);
}

kq_txarray *kq_gxarray_newdynamicfreelist(int cellsize)
{
    // All lists made through this thunk share one recorded place, whichever script asked for them.
    // The number follows this statement when code above it grows or shrinks.
    return kq_xarray_newdynamicfreelistdebug(cellsize, kq_xarray_sourcename, __LINE__);
}

void *kq_gxarray_insertblock(kq_txarray *xa, int index, int n)
{
    kq_tbindwhere at;
    return kq_xarray_insertblockdebug(xa, index, n, at.file, at.line);
}

void *kq_gxarray_insertblocknz(kq_txarray *xa, int index, int n)
{
    kq_tbindwhere at;
    return kq_xarray_insertblocknzdebug(xa, index, n, at.file, at.line);
}

void *kq_gxarray_insertcell(kq_txarray *xa, int index)
{
    kq_tbindwhere at;
    return kq_xarray_insertcelldebug(xa, index, at.file, at.line);
}

void *kq_gxarray_insertcellnz(kq_txarray *xa, int index)
{
    kq_tbindwhere at;
    return kq_xarray_insertcellnzdebug(xa, index, at.file, at.line);
}

void *kq_gxarray_insertcellfirst(kq_txarray *xa)
{
    kq_tbindwhere at;
    return kq_xarray_insertcellfirstdebug(xa, at.file, at.line);
}

void *kq_gxarray_insertcellfirstnz(kq_txarray *xa)
{
    kq_tbindwhere at;
    return kq_xarray_insertcellfirstnzdebug(xa, at.file, at.line);
}

void *kq_gxarray_insertcellend(kq_txarray *xa)
{
    kq_tbindwhere at;
    return kq_xarray_insertcellenddebug(xa, at.file, at.line);
}

void *kq_gxarray_insertcellendnz(kq_txarray *xa)
{
    kq_tbindwhere at;
    return kq_xarray_insertcellendnzdebug(xa, at.file, at.line);
}

// The position is given by a neighbouring cell's address, so this row and the three like it check
// both pointers, where the inserts by index check neither.
void *kq_gxarray_insertlastcurrentcell(kq_txarray *xa, void *cell)
{
    kq_tbindwhere at;
    return kq_xarray_insertlastcurrentcelldebug(xa, cell, at.file, at.line);
}

void *kq_gxarray_insertlastcurrentcellnz(kq_txarray *xa, void *cell)
{
    kq_tbindwhere at;
    return kq_xarray_insertlastcurrentcellnzdebug(xa, cell, at.file, at.line);
}

void *kq_gxarray_insertnextcurrentcell(kq_txarray *xa, void *cell)
{
    kq_tbindwhere at;
    return kq_xarray_insertnextcurrentcelldebug(xa, cell, at.file, at.line);
}

void *kq_gxarray_insertnextcurrentcellnz(kq_txarray *xa, void *cell)
{
    kq_tbindwhere at;
    return kq_xarray_insertnextcurrentcellnzdebug(xa, cell, at.file, at.line);
}

// source is argument 2, which would be bit value 4 in a mask; the row sets none, so either array
// may arrive null at the library.
void *kq_gxarray_insertxarray(kq_txarray *xa, int index, kq_txarray *source)
{
    kq_tbindwhere at;
    return kq_xarray_insertxarraydebug(xa, index, source, at.file, at.line);
}

kq_txarray *kq_gxarray_copy(kq_txarray *xa)
{
    kq_tbindwhere at;
    return kq_xarray_copydebug(xa, at.file, at.line);
}

// A getter that still needs a thunk, because its library function takes a file and line as the
// allocating ones do.
void *kq_gxarray_dynamicgetcell(kq_txarray *xa, int index, int offset)
{
    kq_tbindwhere at;
    return kq_xarray_dynamicgetcelldebug(xa, index, offset, at.file, at.line);
}

// 64-bit cells read into an int result, as scripts declare them.
int kq_gxarray_getcellint64(kq_txarray *xa, int index, int offset)
{
    // Keeps the low 32 bits: a cell holding 4294967297 reads as 1, and one holding 4294967296
    // reads as 0, so a zero result does not prove that the cell is zero.
    return static_cast<int>(kq_xarray_getcellint64(xa, index, offset));
}

int kq_gxarray_getcelluint64(kq_txarray *xa, int index, int offset)
{
    // Values above 2147483647 change sign on the way: 4294967295 reads as -1.
    return static_cast<int>(kq_xarray_getcelluint64(xa, index, offset));
}

// Bit 0 alone, the array in argument 0.
constexpr unsigned kq_gxarray_container = 1;
// Bits 0 and 1 (1 + 2), for functions whose second argument is a cell address. Rows whose second
// argument is an index or a count use the container mask or none.
constexpr unsigned kq_gxarray_containerandcell = 3;

// Word list for the install row, agreeing with that function's int result and empty parameter
// list.
constexpr const char *kq_xarray_ginstallwords[] = {"int"};

} // namespace

// Weak, so the program links even when no object defines the symbol; its address is then null.
extern const uint8_t kq_xarray_zhz[] __attribute__((weak));
// Only the address of this one may be taken before its presence is known, since reading the value
// of an undefined weak symbol would go through a null pointer.
extern const int kq_xarray_zhzsize __attribute__((weak));

// Thunks are listed under the library function's name, so scripts do not see the difference.
// Checked rows pass their own __LINE__, which lets a refused call be tied to its row, and 0 as
// failure; no row writes an argument back. The install row goes through kq_zov_bindwords instead
// and so carries no masks. A row added or removed here must be matched in the count asserted
// below.
const kq_tzovbinding kq_xarray_binding[] = {
    kq_zov_bindwords("kq_xarray_ginstall", kq_xarray_ginstall, kq_xarray_ginstallwords),
    kq_gxarray<kq_bind_int<kq_xarray_setparentclass>>("kq_xarray_setparentclass"),
    kq_gxarray<kq_xarray_getnbcell>("kq_xarray_getnbcell"),
    kq_gxarray<kq_gxarray_setnbcell, kq_gxarray_container, 0, 0, __LINE__>("kq_xarray_setnbcell"),
    kq_gxarray<kq_gxarray_setnbcellnz, kq_gxarray_container, 0, 0, __LINE__>("kq_xarray_setnbcellnz"),
    kq_gxarray<kq_xarray_getsize>("kq_xarray_getsize"),
    kq_gxarray<kq_xarray_gettype, kq_gxarray_container, 0, 0, __LINE__>("kq_xarray_gettype"),
    kq_gxarray<kq_xarray_addref, kq_gxarray_container, 0, 0, __LINE__>("kq_xarray_addref"),
    kq_gxarray<kq_xarray_getref, kq_gxarray_container, 0, 0, __LINE__>("kq_xarray_getref"),
    kq_gxarray<kq_gxarray_purge, kq_gxarray_container, 0, 0, __LINE__>("kq_xarray_purge"),
    kq_gxarray<kq_gxarray_deleteall, kq_gxarray_container, 0, 0, __LINE__>("kq_xarray_deleteall"),
    kq_gxarray<kq_gxarray_deleteblock>("kq_xarray_deleteblock"),
    kq_gxarray<kq_gxarray_deletecell>("kq_xarray_deletecell"),
    kq_gxarray<kq_gxarray_deletecellfirst>("kq_xarray_deletecellfirst"),
    kq_gxarray<kq_gxarray_deletecellend>("kq_xarray_deletecellend"),
    kq_gxarray<kq_gxarray_deletecurrentcell, kq_gxarray_containerandcell, 0, 0, __LINE__>(
        "kq_xarray_deletecurrentcell"),
    kq_gxarray<kq_xarray_sort>("kq_xarray_sort"),
    kq_gxarray<kq_xarray_bubblesort>("kq_xarray_bubblesort"),
    kq_gxarray<kq_gxarray_free>("kq_xarray_free"),
    kq_gxarray<kq_xarray_getcellindex, kq_gxarray_containerandcell, 0, 0, __LINE__>("kq_xarray_getcellindex"),
    kq_gxarray<kq_xarray_currentcelladdref, kq_gxarray_containerandcell, 0, 0, __LINE__>("kq_xarray_currentcelladdref"),
    kq_gxarray<kq_xarray_currentcellgetref, kq_gxarray_containerandcell, 0, 0, __LINE__>("kq_xarray_currentcellgetref"),
    kq_gxarray<kq_xarray_getcellint8>("kq_xarray_getcellint8"),
    kq_gxarray<kq_xarray_setcellint8>("kq_xarray_setcellint8"),
    kq_gxarray<kq_xarray_getcelluint8>("kq_xarray_getcelluint8"),
    kq_gxarray<kq_xarray_getcellint16>("kq_xarray_getcellint16"),
    kq_gxarray<kq_xarray_setcellint16>("kq_xarray_setcellint16"),
    kq_gxarray<kq_xarray_getcelluint16>("kq_xarray_getcelluint16"),
    kq_gxarray<kq_xarray_getcellint32>("kq_xarray_getcellint32"),
    kq_gxarray<kq_xarray_setcellint32>("kq_xarray_setcellint32"),
    kq_gxarray<kq_xarray_getcelluint32>("kq_xarray_getcelluint32"),
    kq_gxarray<kq_gxarray_getcellint64>("kq_xarray_getcellint64"),
    kq_gxarray<kq_xarray_setcellint64>("kq_xarray_setcellint64"),
    kq_gxarray<kq_gxarray_getcelluint64>("kq_xarray_getcelluint64"),
    kq_gxarray<kq_xarray_setcellfloat32>("kq_xarray_setcellfloat32"),
    kq_gxarray<kq_xarray_setcellfloat64>("kq_xarray_setcellfloat64"),
    kq_gxarray<kq_xarray_getcellint>("kq_xarray_getcellint"),
    kq_gxarray<kq_xarray_setcellint>("kq_xarray_setcellint"),
    kq_gxarray<kq_xarray_setcellfloat>("kq_xarray_setcellfloat"),
    kq_gxarray<kq_xarray_setcelllong, kq_gxarray_container, 0, 0, __LINE__>("kq_xarray_setcelllong"),
    kq_gxarray<kq_xarray_setcellvoid>("kq_xarray_setcellvoid"),
    kq_gxarray<kq_xarray_getparentclass>("kq_xarray_getparentclass"),
    kq_gxarray<kq_gxarray_newarray>("kq_xarray_newarray"),
    kq_gxarray<kq_gxarray_newfreelist>("kq_xarray_newfreelist"),
    kq_gxarray<kq_gxarray_newdynamicfreelist>("kq_xarray_newdynamicfreelist"),
    kq_gxarray<kq_xarray_getptrcell>("kq_xarray_getptrcell"),
    kq_gxarray<kq_gxarray_insertblock>("kq_xarray_insertblock"),
    kq_gxarray<kq_gxarray_insertblocknz>("kq_xarray_insertblocknz"),
    kq_gxarray<kq_gxarray_insertcell>("kq_xarray_insertcell"),
    kq_gxarray<kq_gxarray_insertcellnz>("kq_xarray_insertcellnz"),
    kq_gxarray<kq_gxarray_insertcellfirst>("kq_xarray_insertcellfirst"),
    kq_gxarray<kq_gxarray_insertcellfirstnz>("kq_xarray_insertcellfirstnz"),
    kq_gxarray<kq_gxarray_insertcellend>("kq_xarray_insertcellend"),
    kq_gxarray<kq_gxarray_insertcellendnz>("kq_xarray_insertcellendnz"),
    kq_gxarray<kq_gxarray_insertlastcurrentcell, kq_gxarray_containerandcell, 0, 0, __LINE__>(
        "kq_xarray_insertlastcurrentcell"),
    kq_gxarray<kq_gxarray_insertlastcurrentcellnz, kq_gxarray_containerandcell, 0, 0, __LINE__>(
        "kq_xarray_insertlastcurrentcellnz"),
    kq_gxarray<kq_gxarray_insertnextcurrentcell, kq_gxarray_containerandcell, 0, 0, __LINE__>(
        "kq_xarray_insertnextcurrentcell"),
    kq_gxarray<kq_gxarray_insertnextcurrentcellnz, kq_gxarray_containerandcell, 0, 0, __LINE__>(
        "kq_xarray_insertnextcurrentcellnz"),
    kq_gxarray<kq_gxarray_insertxarray>("kq_xarray_insertxarray"),
    kq_gxarray<kq_gxarray_copy>("kq_xarray_copy"),
    kq_gxarray<kq_xarray_sortedsearch>("kq_xarray_sortedsearch"),
    kq_gxarray<kq_xarray_getcell>("kq_xarray_getcell"),
    kq_gxarray<kq_gxarray_dynamicgetcell, kq_gxarray_container, 0, 0, __LINE__>("kq_xarray_dynamicgetcell"),
    kq_gxarray<kq_xarray_getcellfirst>("kq_xarray_getcellfirst"),
    kq_gxarray<kq_xarray_getcellend>("kq_xarray_getcellend"),
    kq_gxarray<kq_xarray_getlastcell, kq_gxarray_containerandcell, 0, 0, __LINE__>("kq_xarray_getlastcell"),
    kq_gxarray<kq_xarray_getnextcell, kq_gxarray_containerandcell, 0, 0, __LINE__>("kq_xarray_getnextcell"),
    kq_gxarray<kq_xarray_getcellvoid>("kq_xarray_getcellvoid"),
    kq_gxarray<kq_xarray_getcellfloat32>("kq_xarray_getcellfloat32"),
    kq_gxarray<kq_xarray_getcellfloat64>("kq_xarray_getcellfloat64"),
    kq_gxarray<kq_xarray_getcellfloat>("kq_xarray_getcellfloat"),
    kq_gxarray<kq_xarray_getcelllong, kq_gxarray_container, 0, 0, __LINE__>("kq_xarray_getcelllong"),
};
// The division works only where the array's bound is visible; other units have to ask
// kq_xarray_getbinding for the count.
constexpr int kq_xarray_nbbinding = static_cast<int>(sizeof kq_xarray_binding / sizeof kq_xarray_binding[0]);
// Stops the build when a row is lost or added without this number being changed on purpose.
static_assert(kq_xarray_nbbinding == 72);

// Also the first row of the table it installs, so a script can call it by name.
int kq_xarray_ginstall()
{
    // The size goes by address, not by value, so that an undefined weak symbol arrives as a null
    // pointer instead of being read here.
    return kq_bind_import("tolvenarkq.kq_xarray", kq_xarray_binding, kq_xarray_nbbinding, kq_xarray_zhz,
                          &kq_xarray_zhzsize);
}

const kq_tzovbinding *kq_xarray_getbinding(int *count)
{
    // The count is optional: a caller that wants only the table may pass null. The table is
    // static, so the pointer stays valid for the whole run and must not be freed.
    if (count != nullptr)
        *count = kq_xarray_nbbinding;
    return kq_xarray_binding;
}
