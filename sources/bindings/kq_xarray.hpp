/*
 * Wraps a kq_txarray record in a C++ object whose methods forward to the kq_xarray functions and
 * return their results. A factory creates the record and passes it to the wrapper helper to be
 * tied to an object; from then on each finds the other, through getbaseclass in one direction and
 * getparentclass in the other. The object keeps no size, count or cells of its own, so changes
 * made directly on the record show through it at once. Its life ends through free, not through
 * delete, which would leave the record behind.
 */
#ifndef KQ_XARRAY_HPP
#define KQ_XARRAY_HPP

// The container as an object: one object per record, holding only the
// record pointer, the record's parent with deleteclass as the callback, so
// the record's last release frees the object. Every operation is a method
// on the record; the allocating ones record this unit's name and line.

#include "kq_parentclass.hpp"
#include "kq_xarray.h"
#include "kq_xarray_bind.h"

// Copying the C++ object duplicates only the pointer, and the record goes on naming the first
// object as its parent.
class kq_xarray {
public:
    using record = kq_txarray;
    // Passed with __LINE__, which expands inside the methods below. What gets recorded is
    // therefore a line of this header, not the line of the code that called the method.
    static constexpr const char *source = "kq_xarray_hpp";

    // Does nothing: an object from cleared memory holds null.
    kq_xarray() {}
    // Explicit, so that a bare record pointer is not turned into a temporary object, which would
    // register itself as the record's parent.
    explicit kq_xarray(kq_txarray *record) : xarray(record)
    {
        // The record keeps this object's address from here on, so the object must not move and
        // must live in storage that deleteclass can release; a local variable will not do.
        kq_xarray_setparentclass(record, this, kq_xarray::deleteclass);
    }
    // Neither frees nor detaches the record.
    ~kq_xarray() {}

    // Lends the record without adding a reference.
    kq_txarray *getbaseclass() { return xarray; }
    static kq_xarray *getparentclass(kq_txarray *record) { return wrapper::getparentclass(record); }
    // Static, so that it has no hidden object argument and can be passed as the record's plain
    // callback; the object arrives as the void pointer registered in the constructor.
    static void deleteclass(void *object) { wrapper::deleteclass(object); }

    // ---- factories: null when the cell size is refused ----

    static kq_xarray *newarray(int cellsize)
    {
        // The new record goes straight into bind without a test, so a refused cell size reaches
        // bind as a null record.
        return wrapper::bind(kq_xarray_newarraydebug(cellsize, source, __LINE__));
    }
    static kq_xarray *newfastarray(int cellsize)
    {
        return wrapper::bind(kq_xarray_newfastarraydebug(cellsize, source, __LINE__));
    }
    // Cells that need reference counts of their own call for a free list; the arrays from newarray
    // and newfastarray do not offer currentcelladdref and currentcellgetref.
    static kq_xarray *newfreelist(int cellsize)
    {
        return wrapper::bind(kq_xarray_newfreelistdebug(cellsize, source, __LINE__));
    }
    static kq_xarray *newdynamicfreelist(int cellsize)
    {
        return wrapper::bind(kq_xarray_newdynamicfreelistdebug(cellsize, source, __LINE__));
    }
    // The object for the new record comes from getparentclass here, not from bind as in the
    // factories.
    kq_xarray *copy() { return getparentclass(kq_xarray_copydebug(xarray, source, __LINE__)); }

    static int ginstall() { return kq_xarray_ginstall(); }

    // ---- header and size ----

    kq_txarray *setparentclass(void *value, kq_tparentcallback callback)
    {
        // Overwrites the link the constructor made. With another callback in place, the record's
        // last release no longer runs deleteclass, and freeing this object falls to the caller.
        return kq_xarray_setparentclass(xarray, value, callback);
    }
    // The count belongs to the record; the object has none. A reference added here is given back
    // with free.
    int addref() { return kq_xarray_addref(xarray); }
    int getref() { return kq_xarray_getref(xarray); }
    // The record's last release frees this object too: not to be used after.
    int free() { return kq_xarray_freedebug(xarray, source, __LINE__); }
    int gettype() { return kq_xarray_gettype(xarray); }
    int getsize() { return kq_xarray_getsize(xarray); }
    int getnbcell() { return kq_xarray_getnbcell(xarray); }
    void *getptrcell() { return kq_xarray_getptrcell(xarray); }

    // ---- cell access ----

    void *getcell(int index, int offset) { return kq_xarray_getcell(xarray, index, offset); }
    void *getcellfirst(int offset) { return kq_xarray_getcellfirst(xarray, offset); }
    void *getcellend(int offset) { return kq_xarray_getcellend(xarray, offset); }
    void *getnextcell(void *cell) { return kq_xarray_getnextcell(xarray, cell); }
    void *getlastcell(void *cell) { return kq_xarray_getlastcell(xarray, cell); }
    // Leads from the calls that work on cell pointers to those that take an index, such as
    // deletecell.
    int getcellindex(void *cell) { return kq_xarray_getcellindex(xarray, cell); }
    void *dynamicgetcell(int index, int offset)
    {
        // Unlike the other cell lookups it passes a source and line, because this one may
        // allocate.
        return kq_xarray_dynamicgetcelldebug(xarray, index, offset, source, __LINE__);
    }

    // Signed and unsigned getters share one setter per width, as the sign matters only when a
    // value is widened on reading: the byte 0xff gives -1 here and 255 from getcelluint8.
    int getcellint8(int index, int offset) { return kq_xarray_getcellint8(xarray, index, offset); }
    int getcelluint8(int index, int offset) { return kq_xarray_getcelluint8(xarray, index, offset); }
    int setcellint8(int index, int offset, int v) { return kq_xarray_setcellint8(xarray, index, offset, v); }
    int getcellint16(int index, int offset) { return kq_xarray_getcellint16(xarray, index, offset); }
    int getcelluint16(int index, int offset) { return kq_xarray_getcelluint16(xarray, index, offset); }
    int setcellint16(int index, int offset, int v) { return kq_xarray_setcellint16(xarray, index, offset, v); }
    int getcellint32(int index, int offset) { return kq_xarray_getcellint32(xarray, index, offset); }
    unsigned getcelluint32(int index, int offset) { return kq_xarray_getcelluint32(xarray, index, offset); }
    int setcellint32(int index, int offset, int v) { return kq_xarray_setcellint32(xarray, index, offset, v); }
    // Carries all 64 bits where long has eight bytes, as on 64-bit Linux.
    long getcellint64(int index, int offset) { return kq_xarray_getcellint64(xarray, index, offset); }
    unsigned long getcelluint64(int index, int offset) { return kq_xarray_getcelluint64(xarray, index, offset); }
    int setcellint64(int index, int offset, long v) { return kq_xarray_setcellint64(xarray, index, offset, v); }
    float getcellfloat32(int index, int offset) { return kq_xarray_getcellfloat32(xarray, index, offset); }
    int setcellfloat32(int index, int offset, float v) { return kq_xarray_setcellfloat32(xarray, index, offset, v); }
    // The value passes through float in both directions and keeps about seven significant digits:
    // 16777217 comes back as 16777216.
    float getcellfloat64(int index, int offset) { return kq_xarray_getcellfloat64(xarray, index, offset); }
    int setcellfloat64(int index, int offset, float v) { return kq_xarray_setcellfloat64(xarray, index, offset, v); }
    int getcellint(int index, int offset) { return kq_xarray_getcellint(xarray, index, offset); }
    int setcellint(int index, int offset, int v) { return kq_xarray_setcellint(xarray, index, offset, v); }
    float getcellfloat(int index, int offset) { return kq_xarray_getcellfloat(xarray, index, offset); }
    int setcellfloat(int index, int offset, float v) { return kq_xarray_setcellfloat(xarray, index, offset, v); }
    long getcelllong(int index, int offset) { return kq_xarray_getcelllong(xarray, index, offset); }
    int setcelllong(int index, int offset, long v) { return kq_xarray_setcelllong(xarray, index, offset, v); }
    void *getcellvoid(int index, int offset) { return kq_xarray_getcellvoid(xarray, index, offset); }
    int setcellvoid(int index, int offset, void *v) { return kq_xarray_setcellvoid(xarray, index, offset, v); }

    // ---- insertion: the first inserted cell or null ----

    void *insertblock(int index, int n) { return kq_xarray_insertblockdebug(xarray, index, n, source, __LINE__); }
    void *insertblocknz(int index, int n)
    {
        return kq_xarray_insertblocknzdebug(xarray, index, n, source, __LINE__);
    }
    void *insertcell(int index) { return kq_xarray_insertcelldebug(xarray, index, source, __LINE__); }
    void *insertcellnz(int index) { return kq_xarray_insertcellnzdebug(xarray, index, source, __LINE__); }
    void *insertcellfirst() { return kq_xarray_insertcellfirstdebug(xarray, source, __LINE__); }
    void *insertcellfirstnz() { return kq_xarray_insertcellfirstnzdebug(xarray, source, __LINE__); }
    void *insertcellend() { return kq_xarray_insertcellenddebug(xarray, source, __LINE__); }
    void *insertcellendnz() { return kq_xarray_insertcellendnzdebug(xarray, source, __LINE__); }
    void *insertnextcurrentcell(void *cell)
    {
        return kq_xarray_insertnextcurrentcelldebug(xarray, cell, source, __LINE__);
    }
    void *insertnextcurrentcellnz(void *cell)
    {
        return kq_xarray_insertnextcurrentcellnzdebug(xarray, cell, source, __LINE__);
    }
    void *insertlastcurrentcell(void *cell)
    {
        return kq_xarray_insertlastcurrentcelldebug(xarray, cell, source, __LINE__);
    }
    void *insertlastcurrentcellnz(void *cell)
    {
        return kq_xarray_insertlastcurrentcellnzdebug(xarray, cell, source, __LINE__);
    }
    void *insertxarray(int index, kq_xarray *other)
    {
        // The library works on records, so the other object is reduced to its record first.
        return kq_xarray_insertxarraydebug(xarray, index, wrapper::base(other), source, __LINE__);
    }

    // ---- deletion and size ----

    int deleteblock(int index, int n) { return kq_xarray_deleteblockdebug(xarray, index, n, source, __LINE__); }
    int deletecell(int index) { return kq_xarray_deletecelldebug(xarray, index, source, __LINE__); }
    int deletecellfirst() { return kq_xarray_deletecellfirstdebug(xarray, source, __LINE__); }
    int deletecellend() { return kq_xarray_deletecellenddebug(xarray, source, __LINE__); }
    int deletecurrentcell(void *cell) { return kq_xarray_deletecurrentcelldebug(xarray, cell, source, __LINE__); }
    int deleteall() { return kq_xarray_deletealldebug(xarray, source, __LINE__); }
    // The object must hold a record, as the plain operations need one.
    int setnbcell(int n) { return kq_xarray_setnbcelldebug(xarray, n, source, __LINE__); }
    int setnbcellnz(int n) { return kq_xarray_setnbcellnzdebug(xarray, n, source, __LINE__); }
    int purge() { return kq_xarray_purgedebug(xarray, source, __LINE__); }

    // ---- cell references (free lists only) ----

    int currentcelladdref(void *cell) { return kq_xarray_currentcelladdref(xarray, cell); }
    // This is the count of one cell, separate from the record's count that getref gives.
    int currentcellgetref(void *cell) { return kq_xarray_currentcellgetref(xarray, cell); }

    // ---- sort and search ----

    int sort(kq_tarraycompare compare, void *scratch, void *user)
    {
        // scratch and user are handed on as given; nothing is allocated for them here, so both
        // remain the caller's.
        return kq_xarray_sort(xarray, compare, scratch, user);
    }
    int bubblesort(kq_tarraycompare compare, void *scratch, void *user)
    {
        return kq_xarray_bubblesort(xarray, compare, scratch, user);
    }
    void *sortedsearch(const void *key, kq_tarraycompare compare, void *user)
    {
        // Expects the cells to be in the order compare defines already, as after sort with the
        // same compare and user.
        return kq_xarray_sortedsearch(xarray, key, compare, user);
    }

private:
    using wrapper = kq_parentwrapper<kq_xarray>;
    kq_txarray *xarray;
};

// Stops the build if a second field or a virtual function is added, since either would make the
// object larger than its record pointer.
static_assert(sizeof(kq_xarray) == sizeof(kq_txarray *));

#endif
