/*
 * Checks that the kq_xarray class gives the same results as the plain kq_xarray_ functions on the
 * same kinds of table. The fixture compares the number of live heap blocks before and after a
 * test, so a leaked record or object fails the test that made it. Two tests cover creation,
 * refused sizes and copying. The third runs a list of steps, each written once with plain calls
 * and once with methods, over two tables built alike, and compares both the returned number and
 * the cell bytes after each one. The steps build on the cells and reference counts left by earlier
 * ones, so their order matters.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "kq_lowmem.h"
#include "kq_mem.h"
#include "kq_testfixtures.h"
#include "kq_xarray.h"
#include "kq_xarray.hpp"

namespace {

// Every block from the heap, so that liveblocks counts objects and records
// and each block keeps the file that allocated it.
class kq_xarrayhpp : public kq_heaptest {
protected:
    // Taken after the free list is switched off, so blocks already live at that point are not
    // charged to the test.
    int baseline = 0;
    void SetUp() override
    {
        kq_heaptest::SetUp();
        kq_mem_nofreelist();
        baseline = liveblocks();
    }
    void TearDown() override
    {
        // Must run before the free list comes back and the base fixture tears down, since either
        // could change the count being compared.
        EXPECT_EQ(liveblocks(), baseline) << "every object and record released";
        kq_mem_usefreelist();
        kq_heaptest::TearDown();
    }
};

// Counts the blocks in use whose recorded file name equals the given one. The names are compared
// as text, so two copies of the same string at different addresses still match.
int blocksof(const char *file)
{
    int n = 0;
    for (int i = 0; i < kq_lowmem_getnbusedblock(); i++)
        n += std::strcmp(kq_lowmem_getblockfile(i), file) == 0;
    return n;
}

// The bytes of every cell, in index order.
std::vector<uint8_t> contents(kq_txarray *xa)
{
    std::vector<uint8_t> bytes;
    // Goes through the cell accessor for each index instead of copying one range, so it does not
    // depend on the cells lying side by side in memory. An empty table gives an empty vector.
    for (int i = 0; i < kq_xarray_getnbcell(xa); i++) {
        auto *p = static_cast<const uint8_t *>(kq_xarray_getcell(xa, i, 0));
        bytes.insert(bytes.end(), p, p + kq_xarray_getsize(xa));
    }
    return bytes;
}

// The nz forms leave whatever the cells held: cleared here so that both
// sides compare.
void *cleared(kq_txarray *xa, void *first, int n = 1)
{
    // Walks at most n cells from the first and stops early at the end of the table. A null first
    // cell skips the loop and is handed back, so a failed insertion still reaches the index
    // comparison as null.
    void *cell = first;
    for (int i = 0; i < n && cell != nullptr; i++, cell = kq_xarray_getnextcell(xa, cell))
        std::memset(cell, 0, static_cast<size_t>(kq_xarray_getsize(xa)));
    return first;
}

// Answers only 1 or 0: 5 against 3 gives 1, while 3 against 5 and 3 against 3 both give 0. Only
// the first four bytes of a cell count, so cells that differ further on are ties.
int byfirstint(const void *a, const void *b, void *)
{
    return *static_cast<const int32_t *>(a) > *static_cast<const int32_t *>(b);
}

// Takes the cell first and the key second, and returns cell minus key: a cell of 3 against a key
// of 5 gives -2, and equal values give 0.
int searchint(const void *cell, const void *key, void *)
{
    return *static_cast<const int32_t *>(cell) - *static_cast<const int32_t *>(key);
}

// Each factory is tried with sizes it must refuse and then with a good one. The second half
// matters: a factory that returned null for everything would pass the first half.
TEST_F(kq_xarrayhpp, a_refused_cell_size_gives_null_and_no_block)
{
    using factory = kq_xarray *(*)(int);
    struct {
        const char *what;
        factory make;
        // The value gettype must report. Both list factories report 2, so the type alone does not
        // tell them apart.
        int type;
    } const cases[] = {
        {"newarray", kq_xarray::newarray, 0},
        {"newfastarray", kq_xarray::newfastarray, 1},
        {"newfreelist", kq_xarray::newfreelist, 2},
        {"newdynamicfreelist", kq_xarray::newdynamicfreelist, 2},
    };
    for (const auto &c : cases) {
        // Covers zero, the nearest negative and the most negative int. The block count is checked
        // after each refusal, so a record allocated before the size is rejected would show up.
        for (int size : {0, -1, INT_MIN}) {
            EXPECT_EQ(c.make(size), nullptr) << c.what << " " << size;
            EXPECT_EQ(liveblocks(), baseline) << c.what << " " << size;
        }
        kq_xarray *o = c.make(6);
        ASSERT_NE(o, nullptr) << c.what;
        EXPECT_EQ(o->gettype(), c.type) << c.what;
        // The link from record back to object is checked through the plain function and the static
        // method; both must lead to the very object the factory returned.
        EXPECT_EQ(kq_xarray_getparentclass(o->getbaseclass()), o) << c.what;
        EXPECT_EQ(kq_xarray::getparentclass(o->getbaseclass()), o) << c.what;
        EXPECT_EQ(blocksof(kq_xarray::source), 2) << c.what << ": record and object under the unit's name";
        EXPECT_EQ(o->free(), 0) << c.what;
        EXPECT_EQ(liveblocks(), baseline) << c.what;
    }
}

// The source gets an extra reference before it is copied, so a copy that took over the source's
// count would show 1 instead of 0.
TEST_F(kq_xarrayhpp, copy_gives_a_new_object_over_a_new_record_with_count_0)
{
    kq_xarray *a = kq_xarray::newarray(4);
    // Fills the cells with 0, 10, 20, 30 and 40, so a missing or misplaced cell changes the
    // compared bytes.
    for (int i = 0; i < 5; i++)
        *static_cast<int32_t *>(a->insertcellend()) = 10 * i;
    // The count starts at 0 for a single holder, so this makes it 1 and the source needs two calls
    // to free below.
    a->addref();
    kq_xarray *c = a->copy();
    ASSERT_NE(c, nullptr);
    ASSERT_NE(c, a);
    ASSERT_NE(c->getbaseclass(), a->getbaseclass());
    EXPECT_EQ(c->getref(), 0);
    EXPECT_EQ(a->getref(), 1);
    EXPECT_EQ(kq_xarray_getparentclass(c->getbaseclass()), c);
    EXPECT_EQ(c->gettype(), 1) << "a copy is a fast array";
    EXPECT_EQ(contents(c->getbaseclass()), contents(a->getbaseclass()));
    // The copy goes first, while its source is still held. Both calls on the source return 0 as
    // well, so the return value does not show which one released it; the block count at the end
    // does.
    EXPECT_EQ(c->free(), 0);
    EXPECT_EQ(a->free(), 0);
    EXPECT_EQ(a->free(), 0);

    // An object on the stack with no record behind it: copying must give null and allocate
    // nothing, and there is nothing to free.
    kq_xarray none(nullptr);
    EXPECT_EQ(none.copy(), nullptr);
    EXPECT_EQ(liveblocks(), baseline);
}

// The same calls on a plain record and on an object give the same results
// and leave the same cells; cells are compared by index.
TEST_F(kq_xarrayhpp, a_table_of_methods_equals_the_plain_operations)
{
    EXPECT_EQ(kq_xarray::ginstall(), kq_xarray_ginstall()) << "outside an import: no answer";
    using plainstep = std::function<long(kq_txarray *, kq_txarray *)>;
    using methodstep = std::function<long(kq_xarray *, kq_xarray *)>;
    // Static, so that the lambdas with an empty capture list can name it too. It is the file name
    // passed to the debug forms, with 1 as the line.
    static const char *const f = "kq_xarrayhpp_test";
    // The two tables hold their cells at different addresses, so returned pointers cannot be
    // compared directly. This and its method twin below turn a cell into its index, which must
    // agree.
    auto pi = [](kq_txarray *x, void *cell) { return static_cast<long>(kq_xarray_getcellindex(x, cell)); };
    auto mi = [](kq_xarray *x, void *cell) { return static_cast<long>(x->getcellindex(cell)); };
    // One operation in two spellings. Each side receives the table under test and a second table,
    // which only the insertxarray step reads, and returns its results folded into one long.
    struct step {
        const char *what;
        plainstep plain;
        methodstep method;
    };
    // Later steps name cells by the indexes that earlier insertions and deletions produced, so
    // adding, removing or moving a step changes what the following ones work on.
    const std::vector<step> steps = {
        {"insertblock", [&](auto *x, auto *) { return pi(x, kq_xarray_insertblockdebug(x, 0, 3, f, 1)); },
         [&](auto *x, auto *) { return mi(x, x->insertblock(0, 3)); }},
        {"insertblock past the end", [&](auto *x, auto *) { return pi(x, kq_xarray_insertblockdebug(x, 9, 1, f, 1)); },
         [&](auto *x, auto *) { return mi(x, x->insertblock(9, 1)); }},
        {"insertblocknz",
         [&](auto *x, auto *) { return pi(x, cleared(x, kq_xarray_insertblocknzdebug(x, 1, 2, f, 1), 2)); },
         [&](auto *x, auto *) { return mi(x, cleared(x->getbaseclass(), x->insertblocknz(1, 2), 2)); }},
        {"setcellint32 five cells",
         [](auto *x, auto *) {
             // Writes 50, 43, 36, 29 and 22 to the first five cells and adds up the return values,
             // so each call's answer counts towards the comparison.
             long r = 0;
             for (int i = 0; i < 5; i++)
                 r += kq_xarray_setcellint32(x, i, 0, 50 - 7 * i);
             return r;
         },
         [](auto *x, auto *) {
             long r = 0;
             for (int i = 0; i < 5; i++)
                 r += x->setcellint32(i, 0, 50 - 7 * i);
             return r;
         }},
        {"insertcell", [&](auto *x, auto *) { return pi(x, kq_xarray_insertcelldebug(x, 2, f, 1)); },
         [&](auto *x, auto *) { return mi(x, x->insertcell(2)); }},
        {"insertcellnz", [&](auto *x, auto *) { return pi(x, cleared(x, kq_xarray_insertcellnzdebug(x, 0, f, 1))); },
         [&](auto *x, auto *) { return mi(x, cleared(x->getbaseclass(), x->insertcellnz(0))); }},
        {"setcellint8", [](auto *x, auto *) { return (long)kq_xarray_setcellint8(x, 0, 0, -3); },
         [](auto *x, auto *) { return (long)x->setcellint8(0, 0, -3); }},
        {"setcellint16", [](auto *x, auto *) { return (long)kq_xarray_setcellint16(x, 0, 1, -300); },
         [](auto *x, auto *) { return (long)x->setcellint16(0, 1, -300); }},
        {"setcellint64", [](auto *x, auto *) { return (long)kq_xarray_setcellint64(x, 2, 0, -5000000000L); },
         [](auto *x, auto *) { return (long)x->setcellint64(2, 0, -5000000000L); }},
        {"setcellfloat32", [](auto *x, auto *) { return (long)kq_xarray_setcellfloat32(x, 3, 0, 1.5f); },
         [](auto *x, auto *) { return (long)x->setcellfloat32(3, 0, 1.5f); }},
        {"setcellfloat64", [](auto *x, auto *) { return (long)kq_xarray_setcellfloat64(x, 4, 0, 2.25f); },
         [](auto *x, auto *) { return (long)x->setcellfloat64(4, 0, 2.25f); }},
        {"setcellint, setcellfloat, setcelllong, setcellvoid",
         [](auto *x, auto *) {
             // Cell 5 takes an int at offset 0 and a float at 4; cell 6 takes a long at 0 and a
             // pointer at 8, which fill its 16 bytes. The last write names index 99, beyond the
             // cells inserted so far, so the out-of-range answer is compared too.
             return (long)(kq_xarray_setcellint(x, 5, 0, 77) + kq_xarray_setcellfloat(x, 5, 4, -0.5f) +
                           kq_xarray_setcelllong(x, 6, 0, 123456789012L) +
                           kq_xarray_setcellvoid(x, 6, 8, reinterpret_cast<void *>(0x1234)) +
                           kq_xarray_setcellint(x, 99, 0, 1));
         },
         [](auto *x, auto *) {
             return (long)(x->setcellint(5, 0, 77) + x->setcellfloat(5, 4, -0.5f) +
                           x->setcelllong(6, 0, 123456789012L) +
                           x->setcellvoid(6, 8, reinterpret_cast<void *>(0x1234)) + x->setcellint(99, 0, 1));
         }},
        {"getters",
         [](auto *x, auto *) {
             // The signed reads carry a weight so that mixing up signed and unsigned getters
             // changes the sum. Byte 0 of cell 0 holds -3: -3 * 3 + 253 gives 244, whereas swapped
             // getters would give 253 * 3 - 3 = 756. Floats are scaled before the cast so their
             // fractions survive: 1.5 becomes 150. The read at index -1 compares the out-of-range
             // answer.
             return kq_xarray_getcellint8(x, 0, 0) * 3L + kq_xarray_getcelluint8(x, 0, 0) +
                    kq_xarray_getcellint16(x, 0, 1) * 5L + kq_xarray_getcelluint16(x, 0, 1) +
                    kq_xarray_getcellint32(x, 1, 0) * 7L + kq_xarray_getcelluint32(x, 1, 0) +
                    kq_xarray_getcellint64(x, 2, 0) + (long)kq_xarray_getcelluint64(x, 2, 0) +
                    (long)(kq_xarray_getcellfloat32(x, 3, 0) * 100) + (long)(kq_xarray_getcellfloat64(x, 4, 0) * 100) +
                    kq_xarray_getcellint(x, 5, 0) + (long)(kq_xarray_getcellfloat(x, 5, 4) * 10) +
                    kq_xarray_getcelllong(x, 6, 0) + (long)kq_xarray_getcellvoid(x, 6, 8) +
                    kq_xarray_getcellint(x, -1, 0);
         },
         [](auto *x, auto *) {
             return x->getcellint8(0, 0) * 3L + x->getcelluint8(0, 0) + x->getcellint16(0, 1) * 5L +
                    x->getcelluint16(0, 1) + x->getcellint32(1, 0) * 7L + x->getcelluint32(1, 0) +
                    x->getcellint64(2, 0) + (long)x->getcelluint64(2, 0) + (long)(x->getcellfloat32(3, 0) * 100) +
                    (long)(x->getcellfloat64(4, 0) * 100) + x->getcellint(5, 0) + (long)(x->getcellfloat(5, 4) * 10) +
                    x->getcelllong(6, 0) + (long)x->getcellvoid(6, 8) + x->getcellint(-1, 0);
         }},
        {"header",
         [](auto *x, auto *) {
             // Folds four header fields into one number. With type 2, size 16 and a count of 0 it
             // is 3600 plus the number of cells.
             return kq_xarray_gettype(x) * 1000L + kq_xarray_getsize(x) * 100L + kq_xarray_getnbcell(x) +
                    kq_xarray_getref(x) * 10000L;
         },
         [](auto *x, auto *) {
             return x->gettype() * 1000L + x->getsize() * 100L + x->getnbcell() + x->getref() * 10000L;
         }},
        {"getptrcell, first, end",
         [&](auto *x, auto *) {
             return pi(x, kq_xarray_getptrcell(x)) * 100 + pi(x, kq_xarray_getcellfirst(x, 0)) * 10 +
                    pi(x, kq_xarray_getcellend(x, 0));
         },
         [&](auto *x, auto *) {
             return mi(x, x->getptrcell()) * 100 + mi(x, x->getcellfirst(0)) * 10 + mi(x, x->getcellend(0));
         }},
        {"next, last",
         [&](auto *x, auto *) {
             void *c = kq_xarray_getcell(x, 3, 0);
             // The last term adds 100 when the end cell has no successor, so the stop condition of
             // a walk over the table is compared along with the neighbours.
             return pi(x, kq_xarray_getnextcell(x, c)) * 10 + pi(x, kq_xarray_getlastcell(x, c)) +
                    (kq_xarray_getnextcell(x, kq_xarray_getcellend(x, 0)) == nullptr) * 100;
         },
         [&](auto *x, auto *) {
             void *c = x->getcell(3, 0);
             return mi(x, x->getnextcell(c)) * 10 + mi(x, x->getlastcell(c)) +
                    (x->getnextcell(x->getcellend(0)) == nullptr) * 100;
         }},
        // Sequenced: each insertion moves the cells the next one names.
        {"insertnext, insertlast",
         [&](auto *x, auto *) {
             // Each statement shifts the earlier indexes one decimal place, so while they stay
             // below 10 every insertion keeps its own digit in the result.
             long r = pi(x, kq_xarray_insertnextcurrentcelldebug(x, kq_xarray_getcell(x, 1, 0), f, 1));
             r = r * 10 +
                 pi(x, cleared(x, kq_xarray_insertnextcurrentcellnzdebug(x, kq_xarray_getcell(x, 2, 0), f, 1)));
             r = r * 10 + pi(x, kq_xarray_insertlastcurrentcelldebug(x, kq_xarray_getcell(x, 4, 0), f, 1));
             return r * 10 +
                    pi(x, cleared(x, kq_xarray_insertlastcurrentcellnzdebug(x, kq_xarray_getcell(x, 0, 0), f, 1)));
         },
         [&](auto *x, auto *) {
             long r = mi(x, x->insertnextcurrentcell(x->getcell(1, 0)));
             r = r * 10 + mi(x, cleared(x->getbaseclass(), x->insertnextcurrentcellnz(x->getcell(2, 0))));
             r = r * 10 + mi(x, x->insertlastcurrentcell(x->getcell(4, 0)));
             return r * 10 + mi(x, cleared(x->getbaseclass(), x->insertlastcurrentcellnz(x->getcell(0, 0))));
         }},
        {"first, end inserts",
         [&](auto *x, auto *) {
             long r = pi(x, kq_xarray_insertcellfirstdebug(x, f, 1));
             r = r * 10 + pi(x, cleared(x, kq_xarray_insertcellfirstnzdebug(x, f, 1)));
             // Insertions at the end now land on two-digit indexes, hence the factor of 100 here
             // and in the next statement.
             r = r * 100 + pi(x, kq_xarray_insertcellenddebug(x, f, 1));
             return r * 100 + pi(x, cleared(x, kq_xarray_insertcellendnzdebug(x, f, 1)));
         },
         [&](auto *x, auto *) {
             long r = mi(x, x->insertcellfirst());
             r = r * 10 + mi(x, cleared(x->getbaseclass(), x->insertcellfirstnz()));
             r = r * 100 + mi(x, x->insertcellend());
             return r * 100 + mi(x, cleared(x->getbaseclass(), x->insertcellendnz()));
         }},
        {"fill nz cells",
         [](auto *x, auto *) {
             // Writes 0, 1, 4, 2, 2, 4, 1 and so on, repeating, into the last four bytes of the
             // 16-byte cells. Cells that were all zero become mostly distinguishable, so moving or
             // deleting the wrong one shows in the bytes, as does the order in which the sorts
             // leave ties.
             for (int i = 0; i < kq_xarray_getnbcell(x); i++)
                 kq_xarray_setcellint(x, i, 12, i * i % 7);
             return 0L;
         },
         [](auto *x, auto *) {
             for (int i = 0; i < x->getnbcell(); i++)
                 x->setcellint(i, 12, i * i % 7);
             return 0L;
         }},
        {"insertxarray",
         [&](auto *x, auto *other) {
             // Inserts the three cells of the second table at index 2, then adds 100 if a null
             // source gives a null result.
             return pi(x, kq_xarray_insertxarraydebug(x, 2, other, f, 1)) +
                    (kq_xarray_insertxarraydebug(x, 0, nullptr, f, 1) == nullptr) * 100;
         },
         [&](auto *x, auto *other) {
             return mi(x, x->insertxarray(2, other)) + (x->insertxarray(0, nullptr) == nullptr) * 100;
         }},
        {"dynamicgetcell", [&](auto *x, auto *) { return pi(x, kq_xarray_dynamicgetcelldebug(x, 24, 0, f, 1)); },
         [&](auto *x, auto *) { return mi(x, x->dynamicgetcell(24, 0)); }},
        {"deletes",
         [](auto *x, auto *) {
             // Names six cells in all. The calls depend on each other: every deletion moves the
             // cells behind it, and the cell at index 4 is looked up only after the others are
             // gone.
             kq_xarray_deleteblockdebug(x, 3, 2, f, 1);
             kq_xarray_deletecelldebug(x, 1, f, 1);
             kq_xarray_deletecellfirstdebug(x, f, 1);
             kq_xarray_deletecellenddebug(x, f, 1);
             kq_xarray_deletecurrentcelldebug(x, kq_xarray_getcell(x, 4, 0), f, 1);
             return (long)kq_xarray_getnbcell(x);
         },
         [](auto *x, auto *) {
             x->deleteblock(3, 2);
             x->deletecell(1);
             x->deletecellfirst();
             x->deletecellend();
             x->deletecurrentcell(x->getcell(4, 0));
             return (long)x->getnbcell();
         }},
        {"sort",
         [](auto *x, auto *) {
             // Four int32_t make 16 bytes, the size of one cell in the tables made below. Keep the
             // two in step if the cell size changes.
             int32_t scratch[4];
             kq_xarray_sort(x, byfirstint, scratch, nullptr);
             return 0L;
         },
         [](auto *x, auto *) {
             int32_t scratch[4];
             x->sort(byfirstint, scratch, nullptr);
             return 0L;
         }},
        {"sortedsearch",
         [&](auto *x, auto *) {
             // Relies on the sort step just before. The key is copied from a cell, so a match
             // exists, and where several cells share the value both sides must still settle on the
             // same index.
             int32_t key = kq_xarray_getcellint32(x, 6, 0);
             return pi(x, kq_xarray_sortedsearch(x, &key, searchint, nullptr));
         },
         [&](auto *x, auto *) {
             int32_t key = x->getcellint32(6, 0);
             return mi(x, x->sortedsearch(&key, searchint, nullptr));
         }},
        {"bubblesort",
         [](auto *x, auto *) {
             int32_t scratch[4];
             // The table is already sorted here, so the first cell is overwritten to give the
             // bubble sort something to move.
             kq_xarray_setcellint32(x, 0, 0, 1000);
             kq_xarray_bubblesort(x, byfirstint, scratch, nullptr);
             return 0L;
         },
         [](auto *x, auto *) {
             int32_t scratch[4];
             x->setcellint32(0, 0, 1000);
             x->bubblesort(byfirstint, scratch, nullptr);
             return 0L;
         }},
        // The extra cell reference is dropped again by the deletion.
        {"cell references",
         [](auto *x, auto *) {
             void *c = kq_xarray_getcell(x, 2, 0);
             long r = kq_xarray_currentcelladdref(x, c) * 10L;
             r += kq_xarray_currentcellgetref(x, c);
             kq_xarray_deletecurrentcelldebug(x, c, f, 1);
             // The cell count is read after the deletion, so the result also shows whether the
             // cell left the table or only lost a reference.
             return r + kq_xarray_getnbcell(x) * 100L;
         },
         [](auto *x, auto *) {
             void *c = x->getcell(2, 0);
             long r = x->currentcelladdref(c) * 10L;
             r += x->currentcellgetref(c);
             x->deletecurrentcell(c);
             return r + x->getnbcell() * 100L;
         }},
        {"addref", [](auto *x, auto *) { return (long)kq_xarray_addref(x); },
         [](auto *x, auto *) { return (long)x->addref(); }},
        {"setnbcell",
         [](auto *x, auto *) {
             // The clearing form grows the table and the nz form only shrinks it, from 30 to 12,
             // so no cell with leftover bytes enters the comparison.
             kq_xarray_setnbcelldebug(x, 30, f, 1);
             kq_xarray_setnbcellnzdebug(x, 12, f, 1);
             kq_xarray_purgedebug(x, f, 1);
             return (long)kq_xarray_getnbcell(x);
         },
         [](auto *x, auto *) {
             x->setnbcell(30);
             x->setnbcellnz(12);
             x->purge();
             return (long)x->getnbcell();
         }},
        {"free with a holder left", [](auto *x, auto *) { return (long)kq_xarray_freedebug(x, f, 1); },
         [](auto *x, auto *) { return (long)x->free(); }},
        {"deleteall", [](auto *x, auto *) { return (long)kq_xarray_deletealldebug(x, f, 1) + kq_xarray_getnbcell(x); },
         [](auto *x, auto *) { return (long)x->deleteall() + x->getnbcell(); }},
    };

    using maker = kq_txarray *(*)(int, const char *, int);
    // Runs the whole list once for each kind of table, starting from fresh, empty ones, so state
    // from one kind never reaches the next.
    for (maker make : {kq_xarray_newarraydebug, kq_xarray_newfastarraydebug, kq_xarray_newfreelistdebug,
                       kq_xarray_newdynamicfreelistdebug}) {
        kq_txarray *plain = make(16, f, 1);
        kq_txarray *plainother = make(16, f, 1);
        // Built by the plain maker as well and reached through the record's link to its object, so
        // both sides start from the same call.
        kq_xarray *object = kq_xarray::getparentclass(make(16, f, 1));
        kq_xarray *other = kq_xarray::getparentclass(make(16, f, 1));
        for (kq_txarray *o : {plainother, other->getbaseclass()})
            for (int i = 0; i < 3; i++) {
                // Gives both second tables the cells 900, 905 and 910, the source for the
                // insertxarray step.
                kq_xarray_insertcellend(o);
                kq_xarray_setcellint32(o, i, 0, 900 + i * 5);
            }
        const std::string type = std::to_string(kq_xarray_gettype(plain));
        for (const auto &s : steps) {
            // The two sides act on separate tables, so it does not matter which argument is
            // evaluated first. A mismatch does not stop the loop, so the first failing step is the
            // one to look at; later ones may only follow from it.
            EXPECT_EQ(s.method(object, other), s.plain(plain, plainother)) << s.what << ", type " << type;
            EXPECT_EQ(contents(object->getbaseclass()), contents(plain)) << s.what << ", type " << type;
        }
        // The addref step added one holder and the step that frees with a holder left dropped it
        // again, so this call releases the table. Without that addref, the earlier free would
        // already have done so and the deleteall step would work on a released table.
        EXPECT_EQ(kq_xarray_freedebug(plain, f, 1), 0);
        EXPECT_EQ(object->free(), 0);
        kq_xarray_freedebug(plainother, f, 1);
        other->free();
    }
}

} // namespace
