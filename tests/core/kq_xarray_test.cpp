/*
 * Checks the kq_xarray containers (plain array, fast array, free list and dynamic free list)
 * through their calls, and looks into fields such as capacity, cells and usedblocks where the
 * memory layout itself is under test. Many tests repeat the same steps in a loop over a type
 * number, so one expected result has to hold for several kinds of container. Expected values are
 * worked out by hand, taken from a small model of the growth rule, or kept in a std::vector that
 * receives the same edits. The helpers at the top fill a container and read it back as a vector,
 * so contents and order are compared in one step.
 */
#include <gtest/gtest.h>

#include "kq_testfixtures.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "kq_lowmem.h"
#include "kq_mem.h"
#include "kq_sys.h"
#include "kq_testhooks.h"
#include "kq_xarray.h"

namespace {

class XarrayTest : public kq_heaptest {};

// Returns 1 only when a has to come after b. Smaller and equal both give 0, so a sort driven by it
// has no reason to exchange equal cells.
int ascending(const void *a, const void *b, void *)
{
    return *static_cast<const int *>(a) > *static_cast<const int *>(b) ? 1 : 0;
}

// Orders by the first int only, so the second tells equal keys apart.
int byfirst(const void *a, const void *b, void *)
{
    return static_cast<const int *>(a)[0] > static_cast<const int *>(b)[0] ? 1 : 0;
}

// Unlike the sort callbacks this one is three-way, because a search must know which side to go on
// with: cell 3 against key 4 gives -1, cell 5 gives 1, and 0 means found. The cell comes first and
// the key second.
int searchint(const void *cell, const void *key, void *)
{
    int c = *static_cast<const int *>(cell), k = *static_cast<const int *>(key);
    return c > k ? 1 : (c < k ? -1 : 0);
}

// Follows the container from cell to cell instead of by index, so for a free list it also checks
// how the cells are chained.
std::vector<int> ints(kq_txarray *xa)
{
    std::vector<int> out;
    // The size test ends the walk after as many cells as the container reports, so a chain that
    // runs on too long cannot loop forever.
    for (void *c = kq_xarray_getptrcell(xa); c != nullptr && (int)out.size() < kq_xarray_getnbcell(xa);
         c = kq_xarray_getnextcell(xa, c))
        out.push_back(*static_cast<int *>(c));
    return out;
}

// Appends the values in order and hands back the pointer it was given, so that a constructor call
// can be wrapped in it. The result of each insertion is dereferenced unchecked, so the container
// must be able to take the cells.
kq_txarray *filled(kq_txarray *xa, const std::vector<int> &values)
{
    for (int v : values)
        *static_cast<int *>(kq_xarray_insertcellend(xa)) = v;
    return xa;
}

// Written by countparent and read by the test that frees containers. The count is global, so that
// test sets it back to 0 before each round.
int callbacks = 0;
void *lastparent = nullptr;
void countparent(void *value)
{
    callbacks++;
    lastparent = value;
}

// Capacity after each one-by-one append by the growth rule: a sixteenth of
// the count as reserve, capped for type 0, dropped when smaller than the
// one cell appended.
int expectedcapacity(int type, int appends, int cap)
{
    // Replays the appends one at a time, because the capacity depends on when the last growth took
    // place and not on the final count alone.
    int capacity = 0;
    for (int count = 1; count <= appends; count++) {
        // The cell still fits in the reserve, so the block does not grow and the capacity stays as
        // it is.
        if (count <= capacity)
            continue;
        int reserve = count >> 4;
        if (type == 0 && reserve > cap)
            reserve = cap;
        // Count 15 gives 15 >> 4 = 0 spare cells and capacity 15; count 16 gives one spare cell
        // and capacity 17, so count 17 fits and the next growth comes at 18.
        capacity = count + (reserve < 1 ? 0 : reserve);
    }
    return capacity;
}

} // namespace

TEST_F(XarrayTest, CapacityOfOneByOneAppends)
{
    // The literal capacities hold the rule in place independently of expectedcapacity. For example
    // 32 cells get 32 >> 4 = 2 spare ones, capacity 34; the 35th no longer fits and gives 35 + 2 =
    // 37.
    struct anchor {
        int type, count, capacity;
    } anchors[] = {{0, 15, 15}, {0, 16, 17}, {0, 17, 17}, {0, 32, 34}, {0, 35, 37},
                   {1, 16, 17}, {1, 32, 34}, {0, 600, expectedcapacity(0, 600, 32)}};
    for (int type = 0; type <= 1; type++) {
        kq_txarray *xa = type == 0 ? kq_xarray_newarray(4) : kq_xarray_newfastarray(4);
        // The capacity is compared after every single append, so a growth that comes one cell too
        // early or too late is caught at the count where it happens.
        for (int n = 1; n <= 600; n++) {
            kq_xarray_insertcellend(xa);
            ASSERT_EQ(xa->capacity, expectedcapacity(type, n, 32)) << "type " << type << " count " << n;
            for (const anchor &a : anchors) {
                if (a.type == type && a.count == n) {
                    EXPECT_EQ(xa->capacity, a.capacity) << "type " << type << " count " << n;
                }
            }
        }
        EXPECT_EQ(kq_xarray_getnbcell(xa), 600);
        kq_xarray_free(xa);
    }
    // Beyond 512 cells type 0 keeps a reserve of 32 while type 1's grows.
    EXPECT_LT(expectedcapacity(0, 600, 32) - 600, 33);
    EXPECT_GT(expectedcapacity(1, 2000, 32) - 2000, 33);
}

TEST_F(XarrayTest, BlockInsertDropsSmallReserve)
{
    kq_txarray *xa = kq_xarray_newarray(8);
    // A sixteenth of 100 would be 6 spare cells, fewer than the 100 just inserted, so the reserve
    // is dropped and the block fits exactly.
    kq_xarray_insertblock(xa, 0, 100);
    EXPECT_EQ(xa->capacity, 100);
    EXPECT_EQ(kq_xarray_getnbcell(xa), 100);
    kq_xarray_free(xa);
}

TEST_F(XarrayTest, DeletionShrinksOnlyPastTheCap)
{
    kq_txarray *xa = kq_xarray_newarray(4);
    // The block insertion leaves capacity 998 without a reserve. The first append then needs 999
    // cells, whose sixteenth, 62, is capped at 32, giving 999 + 32 = 1031; the second append goes
    // into that reserve.
    kq_xarray_insertblock(xa, 0, 998);
    kq_xarray_insertcellend(xa);
    kq_xarray_insertcellend(xa);
    ASSERT_EQ(kq_xarray_getnbcell(xa), 1000);
    ASSERT_EQ(xa->capacity, 1031);
    void *block = xa->cells;
    // 999 cells in 1031 leave 32 spare, exactly the cap, so neither the capacity nor the address
    // of the block may change.
    kq_xarray_deletecellend(xa);
    EXPECT_EQ(xa->capacity, 1031);
    EXPECT_EQ(xa->cells, block);
    // Now 33 cells would be spare, one more than the cap, and the block is cut to the 998 cells in
    // use.
    kq_xarray_deletecellend(xa);
    EXPECT_EQ(xa->capacity, 998);
    EXPECT_EQ(kq_xarray_getnbcell(xa), 998);

    kq_txarray *fast = kq_xarray_newfastarray(4);
    kq_xarray_insertblock(fast, 0, 100);
    // A fast array keeps its whole block on deletion, even with 10 of 100 cells left; only the
    // purge below trims it to the count.
    kq_xarray_deleteblock(fast, 0, 90);
    EXPECT_EQ(fast->capacity, 100);
    kq_xarray_purge(fast);
    EXPECT_EQ(fast->capacity, 10);
    kq_xarray_free(fast);
    kq_xarray_free(xa);
}

TEST_F(XarrayTest, ReserveCapRisesWhilePoolsAreOff)
{
    kq_mem_nofreelist();
    kq_txarray *xa = kq_xarray_newarray(4);
    kq_xarray_insertblock(xa, 0, 5000);
    kq_xarray_insertcellend(xa);
    // A sixteenth of 5001 is 312, which the cap of 256 cuts down. With the usual cap of 32 the
    // capacity would be 5033.
    EXPECT_EQ(xa->capacity, 5001 + 256);
    kq_xarray_insertcellend(xa);
    // 256 spare cells stay, the 257th shrinks the block.
    kq_xarray_deleteblock(xa, 0, 1);
    EXPECT_EQ(xa->capacity, 5257);
    kq_xarray_deleteblock(xa, 0, 1);
    EXPECT_EQ(xa->capacity, 5000);
    // The cap is read at each deletion.
    kq_xarray_insertcellend(xa);
    ASSERT_EQ(xa->capacity, 5257);
    kq_mem_usefreelist();
    kq_xarray_deleteblock(xa, 0, 1);
    EXPECT_EQ(xa->capacity, 5000);
    kq_xarray_free(xa);
}

TEST_F(XarrayTest, ReserveIsFilledInDebugMode)
{
    kq_sys_setdebugmode(1);
    kq_txarray *xa = kq_xarray_newarray(4);
    for (int i = 0; i < 16; i++)
        *static_cast<int *>(kq_xarray_insertcellend(xa)) = i;
    // Sixteen appends leave exactly one spare cell, the one at byte offset 16 * 4 that is read
    // next.
    ASSERT_EQ(xa->capacity, 17);
    uint32_t reserve;
    std::memcpy(&reserve, static_cast<char *>(xa->cells) + 16 * 4, 4);
    EXPECT_EQ(reserve, 0x88888888u);

    // A copy takes the whole block, reserve included, as a fast array.
    kq_txarray *copy = kq_xarray_copy(xa);
    EXPECT_EQ(kq_xarray_gettype(copy), 1);
    EXPECT_EQ(copy->capacity, 17);
    EXPECT_EQ(kq_xarray_getnbcell(copy), 16);
    EXPECT_EQ(std::memcmp(copy->cells, xa->cells, 17 * 4), 0);
    EXPECT_NE(copy->cells, xa->cells);
    kq_xarray_free(copy);
    kq_xarray_free(xa);
}

// A freed array's cells read the fill afterwards at debug level 1, small
// (a pool cell) and large (a heap block) alike.
TEST_F(XarrayTest, FreedCellsReadTheFillInDebugMode)
{
    kq_sys_setdebugmode(1);
    // 8 cells take 32 bytes and 40000 cells take 160000, so the two rounds go through different
    // allocation paths.
    for (int n : {8, 40000}) {
        kq_txarray *xa = kq_xarray_newarray(4);
        for (int i = 0; i < n; i++)
            *static_cast<int *>(kq_xarray_insertcellend(xa)) = 0x11111111;
        // The address has to be taken before the free, since xa must not be read afterwards.
        void *cells = xa->cells;
        kq_xarray_free(xa);
        std::vector<unsigned char> raw(static_cast<size_t>(4 * n));
        kq_lowmem_copyraw(raw.data(), cells, static_cast<int>(raw.size()));
        for (size_t i = 0; i < raw.size(); i++)
            ASSERT_EQ(raw[i], 0x88) << n << " " << i;
    }
}

TEST_F(XarrayTest, InsertionsKeepOrderAndClear)
{
    for (int type = 0; type <= 2; type++) {
        kq_txarray *xa = type == 0 ? kq_xarray_newarray(4)
                                   : (type == 1 ? kq_xarray_newfastarray(4) : kq_xarray_newfreelist(4));
        filled(xa, {1, 2, 3});
        // A cell inserted between others must read 0 and not the old value of the cell that was
        // shifted away from there.
        int *c = static_cast<int *>(kq_xarray_insertcell(xa, 1));
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(*c, 0);
        *c = 9;
        *static_cast<int *>(kq_xarray_insertcellfirst(xa)) = 7;
        // Fetched only now because the earlier insertions may have moved the block of an array
        // type; an older pointer could be stale. The list is 7, 1, 9, 2, 3 here, so index 3 holds
        // the 2, and the 5 goes after it. The next line puts 6 in front of cell 0, "last" meaning
        // the previous position.
        void *two = kq_xarray_getcell(xa, 3, 0);
        *static_cast<int *>(kq_xarray_insertnextcurrentcell(xa, two)) = 5;
        *static_cast<int *>(kq_xarray_insertlastcurrentcell(xa, kq_xarray_getcell(xa, 0, 0))) = 6;
        EXPECT_EQ(ints(xa), (std::vector<int>{6, 7, 1, 9, 2, 5, 3})) << "type " << type;
        int *block = static_cast<int *>(kq_xarray_insertblock(xa, 2, 2));
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(kq_xarray_getcellindex(xa, block), 2);
        EXPECT_EQ(ints(xa), (std::vector<int>{6, 7, 0, 0, 1, 9, 2, 5, 3})) << "type " << type;
        // Removes 7, 0, 0 and leaves 6, 1, 9, 2, 5, 3. The two deletions after it take the 6 at
        // the front and the 3 at the end.
        kq_xarray_deleteblock(xa, 1, 3);
        kq_xarray_deletecellfirst(xa);
        kq_xarray_deletecurrentcell(xa, kq_xarray_getcellend(xa, 0));
        EXPECT_EQ(ints(xa), (std::vector<int>{1, 9, 2, 5})) << "type " << type;
        EXPECT_EQ(kq_xarray_getnextcell(xa, kq_xarray_getcellend(xa, 0)), nullptr);
        EXPECT_EQ(kq_xarray_getlastcell(xa, kq_xarray_getcellfirst(xa, 0)), nullptr);
        EXPECT_EQ(*static_cast<int *>(kq_xarray_getlastcell(xa, kq_xarray_getcell(xa, 2, 0))), 9);
        // Raising the count appends cleared cells, and lowering it further down cuts cells off the
        // end.
        kq_xarray_setnbcell(xa, 6);
        EXPECT_EQ(ints(xa), (std::vector<int>{1, 9, 2, 5, 0, 0})) << "type " << type;
        kq_xarray_setnbcell(xa, 2);
        EXPECT_EQ(ints(xa), (std::vector<int>{1, 9})) << "type " << type;
        // Asking for index 4 in a container of two cells creates the missing ones, so the count
        // becomes 5 and not 3.
        EXPECT_NE(kq_xarray_dynamicgetcell(xa, 4, 0), nullptr);
        EXPECT_EQ(kq_xarray_getnbcell(xa), 5);
        kq_xarray_deleteall(xa);
        EXPECT_EQ(kq_xarray_getnbcell(xa), 0);
        kq_xarray_free(xa);
    }
}

TEST_F(XarrayTest, TypedAccess)
{
    kq_txarray *xa = kq_xarray_newfreelist(24);
    kq_xarray_insertblock(xa, 0, 2);
    int v = 0;
    // The values are packed without padding: one byte at 0, two at 1, four at 3, eight at 7 and a
    // pointer at 15. Most offsets are therefore unaligned, and an access of the wrong width would
    // damage a neighbour.
    kq_xarray_setcellint8(xa, 1, 0, -2);
    kq_xarray_setcellint16(xa, 1, 1, -3);
    kq_xarray_setcellint32(xa, 1, 3, -4);
    kq_xarray_setcelllong(xa, 1, 7, -5);
    kq_xarray_setcellvoid(xa, 1, 15, &v);
    EXPECT_EQ(kq_xarray_getcellint8(xa, 1, 0), -2);
    // The same bits read unsigned: -2 in 8 bits is 256 - 2 = 254, and -3 in 16 bits is 65536 - 3 =
    // 65533.
    EXPECT_EQ(kq_xarray_getcelluint8(xa, 1, 0), 254);
    EXPECT_EQ(kq_xarray_getcellint16(xa, 1, 1), -3);
    EXPECT_EQ(kq_xarray_getcelluint16(xa, 1, 1), 65533);
    EXPECT_EQ(kq_xarray_getcellint32(xa, 1, 3), -4);
    EXPECT_EQ(kq_xarray_getcelllong(xa, 1, 7), -5);
    EXPECT_EQ(kq_xarray_getcellvoid(xa, 1, 15), &v);
    kq_xarray_setcellfloat(xa, 0, 0, 1.5f);
    EXPECT_EQ(kq_xarray_getcellfloat(xa, 0, 0), 1.5f);
    // A missing cell reads 0 and ignores the write.
    kq_xarray_setcellint(xa, 2, 0, 5);
    EXPECT_EQ(kq_xarray_getcellint(xa, 2, 0), 0);
    EXPECT_EQ(kq_xarray_getcellint(xa, -1, 0), 0);
    kq_xarray_free(xa);
}

// A value reaching outside its cell reads 0 and ignores the write, as a
// missing cell does: a script's huge offset wrote far past the block.
TEST_F(XarrayTest, TypedAccessOutsideTheCellIsIgnored)
{
    for (int type = 0; type <= 1; type++) {
        // In this loop type 1 stands for a free list, not for a fast array as in other tests.
        kq_txarray *xa = type == 0 ? kq_xarray_newarray(12) : kq_xarray_newfreelist(12);
        kq_xarray_insertblock(xa, 0, 2);
        // With 12-byte cells, offset 12 starts past the end, 9 starts inside but even four bytes
        // would end at 13, and -1 starts before the cell. INT32_MAX plus the value size would
        // overflow in 32 bits, so a plain 32-bit sum cannot decide this case.
        for (int offset : {12, 9, -1, INT32_MAX, INT32_MIN}) {
            kq_xarray_setcelllong(xa, 0, offset, -5);
            kq_xarray_setcellint(xa, 0, offset, 7);
            EXPECT_EQ(kq_xarray_getcelllong(xa, 0, offset), 0) << offset;
            EXPECT_EQ(kq_xarray_getcellfloat64(xa, 0, offset), 0.0f) << offset;
        }
        // Eight bytes at offset 4 end exactly at 12, the size of the cell, so this is the highest
        // offset a long may have.
        kq_xarray_setcelllong(xa, 0, 4, -5);
        EXPECT_EQ(kq_xarray_getcelllong(xa, 0, 4), -5) << "the last whole value";
        kq_xarray_setcellint8(xa, 0, 11, 2);
        EXPECT_EQ(kq_xarray_getcellint8(xa, 0, 11), 2);
        EXPECT_EQ(kq_xarray_getcellint(xa, 1, 0), 0) << "the next cell untouched";
        kq_xarray_free(xa);
    }
}

TEST_F(XarrayTest, FreeEmptiesFirstAndCallsParentOnce)
{
    for (int type = 0; type <= 2; type++) {
        callbacks = 0;
        kq_txarray *xa = type == 2 ? kq_xarray_newfreelist(4) : kq_xarray_newarray(4);
        int owner = 0;
        kq_xarray_setparentclass(xa, &owner, countparent);
        EXPECT_EQ(kq_xarray_getparentclass(xa), &owner);
        filled(xa, {1, 2, 3});
        // A free list counts its live cells as references too: three cells plus the added one give
        // 4. An array counts only the added reference.
        EXPECT_EQ(kq_xarray_addref(xa), type == 2 ? 4 : 1);
        // This call uses up the added reference: the cells go, but the container itself stays
        // valid, which is why it can still be queried and the parent has not been called yet.
        kq_xarray_free(xa);
        EXPECT_EQ(kq_xarray_getnbcell(xa), 0);
        EXPECT_EQ(kq_xarray_getref(xa), 0);
        EXPECT_EQ(callbacks, 0);
        // No reference is left, so this call releases the container and passes the owner to the
        // callback.
        kq_xarray_free(xa);
        EXPECT_EQ(callbacks, 1);
        EXPECT_EQ(lastparent, &owner);
    }
}

TEST_F(XarrayTest, InsertXarray)
{
    kq_txarray *a = filled(kq_xarray_newarray(4), {1, 2});
    kq_txarray *fast = filled(kq_xarray_newfastarray(4), {8, 9});
    kq_txarray *list = filled(kq_xarray_newfreelist(4), {5, 6});
    EXPECT_EQ(*static_cast<int *>(kq_xarray_insertxarray(a, 1, fast)), 8);
    EXPECT_EQ(ints(a), (std::vector<int>{1, 8, 9, 2}));
    // The source is copied and not emptied: list still holds 5 and 6 when it becomes the target
    // below.
    kq_xarray_insertxarray(a, 4, list);
    EXPECT_EQ(ints(a), (std::vector<int>{1, 8, 9, 2, 5, 6}));
    kq_xarray_insertxarray(list, 1, fast);
    EXPECT_EQ(ints(list), (std::vector<int>{5, 8, 9, 6}));
    // Into the reserve of a fast array.
    kq_xarray_insertblock(fast, 2, 30);
    // Inserting 30 cells and deleting them again leaves a fast array with room for 32, since
    // deletion does not shrink it. The four cells of list then fit behind the two present ones,
    // and the block has to stay where it is.
    kq_xarray_deleteblock(fast, 2, 30);
    void *block = fast->cells;
    kq_xarray_insertxarray(fast, 2, list);
    EXPECT_EQ(fast->cells, block);
    EXPECT_EQ(ints(fast), (std::vector<int>{8, 9, 5, 8, 9, 6}));
    kq_xarray_free(a);
    kq_xarray_free(fast);
    kq_xarray_free(list);
}

TEST_F(XarrayTest, InsertXarrayOfOtherCellSizeIsFatalAndChangesNothing)
{
    // Declared before hooks, which is built from it, so that it is destroyed after it.
    kq_ttestcapture capture;
    kq_testhooks hooks(capture);
    kq_txarray *a = filled(kq_xarray_newarray(4), {1, 2});
    kq_txarray *b = kq_xarray_newarray(8);
    kq_xarray_insertblock(b, 0, 3);
    EXPECT_EQ(kq_xarray_insertxarray(a, 0, b), nullptr);
    EXPECT_EQ(ints(a), (std::vector<int>{1, 2}));
    EXPECT_EQ(kq_xarray_getnbcell(b), 3);
    // All captured lines are searched because the message need not be the only one or stand at a
    // fixed place.
    bool found = false;
    for (const std::string &line : capture.console)
        found |= line == "Message: kq_xarray_insertxarraydebug error: xarray cell sizes are not equals!";
    EXPECT_TRUE(found);
    kq_xarray_free(a);
    kq_xarray_free(b);
}

TEST_F(XarrayTest, SortIsStableOnEveryType)
{
    for (int type = 0; type <= 2; type++) {
        kq_txarray *xa = type == 0 ? kq_xarray_newarray(8)
                                   : (type == 1 ? kq_xarray_newfastarray(8) : kq_xarray_newfreelist(8));
        int pairs[][2] = {{3, 0}, {1, 1}, {2, 2}, {1, 3}, {0, 4}, {3, 5}};
        for (auto &p : pairs)
            std::memcpy(kq_xarray_insertcellend(xa), p, 8);
        // The addresses are noted before sorting, since a sort has to move the contents and leave
        // the cells in place. This matters for the free list, where relinking the cells would give
        // the same order but change which address holds which value.
        std::vector<void *> addresses;
        for (int i = 0; i < 6; i++)
            addresses.push_back(kq_xarray_getcell(xa, i, 0));
        // Two ints, as large as one whole 8-byte cell, handed to the sort as its working space.
        int scratch[2];
        kq_xarray_sort(xa, byfirst, scratch, nullptr);
        int expected[][2] = {{0, 4}, {1, 1}, {1, 3}, {2, 2}, {3, 0}, {3, 5}};
        for (int i = 0; i < 6; i++) {
            EXPECT_EQ(std::memcmp(kq_xarray_getcell(xa, i, 0), expected[i], 8), 0) << "type " << type << " " << i;
            EXPECT_EQ(kq_xarray_getcell(xa, i, 0), addresses[i]);
        }
        // The cells are already in order by their first int here, so this run must keep them so;
        // the search below depends on it.
        kq_xarray_bubblesort(xa, ascending, scratch, nullptr);
        // Keys 1 and 3 each occur twice. Only the key of the cell found is compared, so the search
        // may return either of the equal cells.
        for (int key = 0; key <= 3; key++)
            EXPECT_EQ(*static_cast<int *>(kq_xarray_sortedsearch(xa, &key, searchint, nullptr)), key);
        int missing = 4;
        EXPECT_EQ(kq_xarray_sortedsearch(xa, &missing, searchint, nullptr), nullptr);
        kq_xarray_free(xa);
    }
}

TEST_F(XarrayTest, FreeListGeometry)
{
    // Sizes are rounded up to a multiple of 4. The expected counts for a plain free list are 65536
    // divided by the rounded size, but at least 32: 65536 / 8 = 8192, while 65536 / 3000 = 21 is
    // raised to 32. A dynamic free list takes 16 cells per block whatever the size.
    struct geometry {
        int size, roundedsize, perblock;
        bool dynamic;
    } cases[] = {{5, 8, 8192, false}, {3000, 3000, 32, false}, {2048, 2048, 32, false},
                 {4, 4, 16384, false}, {1, 4, 16, true},       {5000, 5000, 16, true}};
    for (const geometry &g : cases) {
        kq_txarray *xa = g.dynamic ? kq_xarray_newdynamicfreelist(g.size) : kq_xarray_newfreelist(g.size);
        EXPECT_EQ(kq_xarray_getsize(xa), g.roundedsize) << g.size;
        EXPECT_EQ(xa->cellsperblock, g.perblock) << g.size;
        EXPECT_EQ(kq_xarray_gettype(xa), 2);
        char *first = static_cast<char *>(kq_xarray_insertcellend(xa));
        char *second = static_cast<char *>(kq_xarray_insertcellend(xa));
        // The last cell of a new block comes first, then the one below it.
        EXPECT_EQ(first - second, (long)kq_xarray_getcellstride(g.roundedsize)) << g.size;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % kq_lowmem_align, 0u);
        auto *block = static_cast<kq_txarrayblock *>(xa->usedblocks->pointer);
        // Cells are handed out from the top of the block, so the first one lies perblock - 1
        // strides up. The header size is added because each cell has a header in front of it and
        // callers get the address behind that header.
        EXPECT_EQ(first, static_cast<char *>(block->cellmemory) +
                             (g.perblock - 1) * kq_xarray_getcellstride(g.roundedsize) + kq_xarray_cellheadersize);
        kq_xarray_free(xa);
    }
}

TEST_F(XarrayTest, FreeListReusesLastFreedCellAndCountsReferences)
{
    kq_txarray *xa = kq_xarray_newfreelist(16);
    void *a = kq_xarray_insertcellend(xa);
    void *b = kq_xarray_insertcellend(xa);
    void *c = kq_xarray_insertcellend(xa);
    // Freed cells are reused last in, first out: a is released and then c, so the next insertion
    // gets c and the one after it gets a. The index order is then c, b, a.
    kq_xarray_deletecurrentcell(xa, a);
    kq_xarray_deletecurrentcell(xa, c);
    EXPECT_EQ(kq_xarray_insertcellfirst(xa), c);
    EXPECT_EQ(kq_xarray_insertcellend(xa), a);

    // The extra reference on b counts for the list as well: three live cells plus one give 4.
    EXPECT_EQ(kq_xarray_currentcelladdref(xa, b), 1);
    EXPECT_EQ(kq_xarray_currentcellgetref(xa, b), 1);
    EXPECT_EQ(kq_xarray_getref(xa), 4);
    // The first deletion only takes back the extra reference, so b keeps its index 1 and the count
    // stays at 3. It takes the second one to release the cell.
    kq_xarray_deletecurrentcell(xa, b);
    EXPECT_EQ(kq_xarray_getnbcell(xa), 3);
    EXPECT_EQ(kq_xarray_getcellindex(xa, b), 1);
    kq_xarray_deletecurrentcell(xa, b);
    EXPECT_EQ(kq_xarray_getnbcell(xa), 2);
    EXPECT_EQ(kq_xarray_getcellindex(xa, b), -1);
    EXPECT_EQ(kq_xarray_insertcellend(xa), b);

    // Releasing a cell that is already free changes nothing.
    kq_xarray_deletecurrentcell(xa, c);
    // A cell that is free takes no reference either, hence the 0 from the call below.
    kq_xarray_deletecurrentcell(xa, c);
    EXPECT_EQ(kq_xarray_getnbcell(xa), 2);
    EXPECT_EQ(kq_xarray_currentcelladdref(xa, c), 0);
    EXPECT_EQ(kq_xarray_insertcellend(xa), c);
    // Had the second release queued c again, it would be handed out twice and two users would
    // share one cell. The first insertion may return c, the next must not.
    EXPECT_NE(kq_xarray_insertcellend(xa), c);
    kq_xarray_deletecellend(xa);
    kq_xarray_deletecellend(xa);

    // An extra cell reference keeps the free list alive past its release.
    kq_xarray_currentcelladdref(xa, a);
    // The first free releases b but only takes the extra reference from a, so one cell remains and
    // the list stays valid. The second free releases both the cell and the list.
    kq_xarray_free(xa);
    EXPECT_EQ(kq_xarray_getnbcell(xa), 1);
    kq_xarray_free(xa);
}

TEST_F(XarrayTest, FreeListBlockInsertAndCopy)
{
    kq_txarray *xa = kq_xarray_newfreelist(4);
    int *first = static_cast<int *>(kq_xarray_insertblock(xa, 0, 5));
    EXPECT_EQ(kq_xarray_getnbcell(xa), 5);
    EXPECT_EQ(first, kq_xarray_getcell(xa, 0, 0));
    // Values are written by index, because neighbouring cells of a free list do not follow each
    // other upwards in memory; running on from first as if it were an array would miss them.
    for (int i = 0; i < 5; i++)
        kq_xarray_setcellint(xa, i, 0, i);
    void *appended = kq_xarray_insertblock(xa, 5, 2);
    EXPECT_EQ(appended, kq_xarray_getcell(xa, 5, 0));
    // The two new cells go between 0 and 1 and must be cleared, like the two appended before them.
    void *inside = kq_xarray_insertblock(xa, 1, 2);
    EXPECT_EQ(inside, kq_xarray_getcell(xa, 1, 0));
    EXPECT_EQ(ints(xa), (std::vector<int>{0, 0, 0, 1, 2, 3, 4, 0, 0}));
    // The extra reference belongs to the cell in xa alone. The copy below must start its own cell
    // with none, or freeing the copy once would not release it.
    kq_xarray_currentcelladdref(xa, first);
    kq_txarray *copy = kq_xarray_copy(xa);
    EXPECT_EQ(ints(copy), ints(xa));
    EXPECT_EQ(kq_xarray_currentcellgetref(copy, kq_xarray_getcell(copy, 0, 0)), 0);
    EXPECT_EQ(copy->cellsperblock, 65536 / 4);
    kq_txarray *empty = kq_xarray_copy(kq_xarray_newfreelist(4));
    EXPECT_EQ(kq_xarray_getnbcell(empty), 0);
    kq_xarray_free(empty);
    kq_xarray_free(copy);
    // Takes back the extra reference, so that the single free after it is enough to release the
    // list.
    kq_xarray_deletecurrentcell(xa, first);
    kq_xarray_free(xa);
}

TEST_F(XarrayTest, FreeListAddressesStayStableOverRandomEdits)
{
    kq_txarray *xa = kq_xarray_newdynamicfreelist(8);
    std::vector<int> model; // ids in index order
    std::map<int, void *> where;
    // A fixed seed makes each run perform the same edits, so a failure can be repeated.
    std::mt19937 random(1234);
    int next = 0;
    for (int step = 0; step < 10000; step++) {
        int n = static_cast<int>(model.size());
        // Insertions are slightly more frequent than deletions, 55 to 45, so the list grows over
        // many blocks of 16 while cells are reused all the time. An empty list has to insert.
        if (n == 0 || random() % 100 < 55) {
            // Position n is allowed and means an append, hence the modulus n + 1; a deletion uses
            // n because it needs an existing cell.
            int index = static_cast<int>(random() % (n + 1));
            void *cell = kq_xarray_insertcellnz(xa, index);
            ASSERT_NE(cell, nullptr);
            *static_cast<int *>(cell) = next;
            model.insert(model.begin() + index, next);
            where[next++] = cell;
        } else {
            int index = static_cast<int>(random() % n);
            kq_xarray_deletecell(xa, index);
            where.erase(model[index]);
            model.erase(model.begin() + index);
        }
        // Comparing the whole list costs time proportional to its length, so it is done only every
        // 500 steps and after the last one.
        if (step % 500 == 0 || step == 9999) {
            ASSERT_EQ(kq_xarray_getnbcell(xa), static_cast<int>(model.size()));
            int i = 0;
            for (void *c = kq_xarray_getptrcell(xa); c != nullptr; c = kq_xarray_getnextcell(xa, c), i++) {
                ASSERT_EQ(*static_cast<int *>(c), model[i]);
                // Neither later insertions nor deletions around a cell may move it: its address is
                // still the one handed out when its id was stored.
                ASSERT_EQ(c, where[model[i]]);
            }
        }
    }
    kq_xarray_free(xa);
}

TEST_F(XarrayTest, PurgeGivesBackOnlyEmptyBlocks)
{
    kq_txarray *xa = kq_xarray_newdynamicfreelist(100);
    kq_xarray_insertblock(xa, 0, 40); // three blocks of 16
    unsigned full = kq_lowmem_getused();
    // 39 of the 40 cells go, so the one left keeps a single block in use and the purge can return
    // the others.
    kq_xarray_deleteblock(xa, 0, 39);
    kq_xarray_purge(xa);
    EXPECT_LT(kq_lowmem_getused(), full);
    EXPECT_EQ(kq_xarray_getnbcell(xa), 1);
    EXPECT_NE(xa->usedblocks, nullptr);
    EXPECT_EQ(xa->emptyblocks, nullptr);
    unsigned one = kq_lowmem_getused();
    // With no cell left, the last block can go back as well.
    kq_xarray_deleteall(xa);
    kq_xarray_purge(xa);
    EXPECT_LT(kq_lowmem_getused(), one);
    EXPECT_EQ(xa->usedblocks, nullptr);
    // The free cells lie inside the blocks, so once the blocks are returned this chain must be
    // empty or it would point into released memory.
    EXPECT_EQ(xa->freecells, nullptr);
    kq_xarray_free(xa);
}

TEST_F(XarrayTest, BadInputGivesFailureValues)
{
    EXPECT_EQ(kq_xarray_newarray(0), nullptr);
    EXPECT_EQ(kq_xarray_newfastarray(-4), nullptr);
    EXPECT_EQ(kq_xarray_newfreelist(0), nullptr);
    EXPECT_EQ(kq_xarray_newdynamicfreelist(-1), nullptr);

    EXPECT_EQ(kq_xarray_getnbcell(nullptr), 0);
    EXPECT_EQ(kq_xarray_getcell(nullptr, 0, 0), nullptr);
    EXPECT_EQ(kq_xarray_getcellindex(nullptr, nullptr), -1);
    EXPECT_EQ(kq_xarray_insertcellend(nullptr), nullptr);
    EXPECT_EQ(kq_xarray_insertblock(nullptr, 0, 1), nullptr);
    EXPECT_EQ(kq_xarray_copy(nullptr), nullptr);
    EXPECT_EQ(kq_xarray_getparentclass(nullptr), nullptr);
    EXPECT_EQ(kq_xarray_addref(nullptr), 0);
    EXPECT_EQ(kq_xarray_sortedsearch(nullptr, nullptr, searchint, nullptr), nullptr);
    EXPECT_EQ(kq_xarray_dynamicgetcell(nullptr, 3, 0), nullptr);
    kq_xarray_setnbcell(nullptr, 3);
    kq_xarray_deleteall(nullptr);
    kq_xarray_free(nullptr);
    kq_xarray_purge(nullptr);

    for (int type = 0; type <= 2; type++) {
        kq_txarray *xa = type == 0 ? kq_xarray_newarray(4)
                                   : (type == 1 ? kq_xarray_newfastarray(4) : kq_xarray_newfreelist(4));
        filled(xa, {1, 2, 3});
        // With three cells, index 3 is the append position and the highest one allowed; 4 would
        // leave a gap. A count of 0 is refused too, as the third call shows.
        EXPECT_EQ(kq_xarray_insertblock(xa, 4, 1), nullptr);
        EXPECT_EQ(kq_xarray_insertblock(xa, -1, 1), nullptr);
        EXPECT_EQ(kq_xarray_insertblock(xa, 1, 0), nullptr);
        EXPECT_EQ(kq_xarray_insertcell(xa, 4), nullptr);
        EXPECT_EQ(kq_xarray_getcell(xa, 3, 0), nullptr);
        EXPECT_EQ(kq_xarray_getcell(xa, -1, 0), nullptr);
        EXPECT_EQ(kq_xarray_insertnextcurrentcell(xa, nullptr), nullptr);
        // A container cannot be inserted into itself: the source would change while it is being
        // read.
        EXPECT_EQ(kq_xarray_insertxarray(xa, 0, xa), nullptr);
        kq_xarray_deletecell(xa, 3);
        kq_xarray_deletecell(xa, -1);
        // Two cells from index 2 would reach past the end. The call is ignored as a whole and not
        // cut down to the one cell that exists.
        kq_xarray_deleteblock(xa, 2, 2);
        kq_xarray_deletecurrentcell(xa, nullptr);
        EXPECT_EQ(kq_xarray_currentcelladdref(xa, nullptr), 0);
        EXPECT_EQ(ints(xa), (std::vector<int>{1, 2, 3})) << "type " << type;
        int outside = 0;
        // A free list cell carries a header in front of it, which a plain local int lacks, so only
        // the array types are asked about a foreign address.
        if (type != 2) {
            EXPECT_EQ(kq_xarray_getcellindex(xa, &outside), -1);
        }
        kq_xarray_free(xa);
    }
}

// ---- sizes in 64 bits ----

kq_txarray *maketype(int type, int cellsize)
{
    // Number 3 exists only in these tests: kq_xarray_gettype reports a dynamic free list as type
    // 2, like a plain one.
    switch (type) {
    case 0:
        return kq_xarray_newarray(cellsize);
    case 1:
        return kq_xarray_newfastarray(cellsize);
    case 2:
        return kq_xarray_newfreelist(cellsize);
    default:
        return kq_xarray_newdynamicfreelist(cellsize);
    }
}

// Reads by index, where ints goes from cell to cell, and takes the first four bytes of each cell
// whatever its size.
std::vector<int> firstints(kq_txarray *xa)
{
    std::vector<int> out;
    for (int i = 0; i < kq_xarray_getnbcell(xa); i++)
        out.push_back(kq_xarray_getcellint(xa, i, 0));
    return out;
}

// Every spare cell of both array types holds 0x88 in debug mode after any
// mix of appends, inner insertions, blocks and deletions; the contents stay
// in order.
TEST_F(XarrayTest, EverySpareCellHoldsThePatternInDebugMode)
{
    struct step {
        int index; // -1 appends
        int n;     // negative deletes -n cells at index
    };
    // The fourth case shows the difference between the types: 600 cells and one append give
    // capacity 633 for type 0 and 638 for type 1, and the 30 inner cells fit in both. Deleting 40
    // leaves 591 cells, so type 0 shrinks while type 1 keeps 47 spare cells, among them freed ones
    // that must read the fill again.
    const std::vector<std::vector<step>> cases = {
        {{-1, 1}, {-1, 1}, {-1, 1}},
        {{-1, 40}, {0, 1}, {5, 3}, {-1, 1}, {-1, 1}},
        {{-1, 16}, {-1, 1}, {3, 1}, {-1, 2}, {0, -2}, {-1, 1}},
        {{-1, 600}, {-1, 1}, {100, 30}, {0, -40}, {-1, 5}, {7, 1}},
        {{-1, 100}, {50, 100}, {-1, 200}, {0, -150}, {-1, 1}},
    };
    kq_sys_setdebugmode(1);
    for (int type = 0; type <= 1; type++) {
        for (size_t c = 0; c < cases.size(); c++) {
            SCOPED_TRACE("type " + std::to_string(type) + " case " + std::to_string(c));
            kq_txarray *xa = maketype(type, 4);
            std::vector<int> model;
            int next = 1;
            for (const step &s : cases[c]) {
                int at = s.index < 0 ? static_cast<int>(model.size()) : s.index;
                if (s.n < 0) {
                    kq_xarray_deleteblock(xa, at, -s.n);
                    // s.n is negative here, so subtracting it gives the end of the deleted range.
                    model.erase(model.begin() + at, model.begin() + at - s.n);
                    continue;
                }
                // This insertion does not promise cleared cells, so each one is written at once.
                // Running on through cells[k] is valid only because both types in this loop keep
                // their cells side by side.
                auto *cells = static_cast<int *>(kq_xarray_insertblocknz(xa, at, s.n));
                ASSERT_NE(cells, nullptr);
                for (int k = 0; k < s.n; k++) {
                    cells[k] = next;
                    model.insert(model.begin() + at + k, next++);
                }
            }
            EXPECT_EQ(ints(xa), model);
            const auto *bytes = static_cast<const uint8_t *>(xa->cells);
            for (int64_t b = static_cast<int64_t>(xa->nbcell) * 4; b < static_cast<int64_t>(xa->capacity) * 4; b++)
                ASSERT_EQ(bytes[b], 0x88) << "byte " << b << " of " << xa->capacity * 4;
            kq_xarray_free(xa);
        }
    }
}

// An append that fits in the reserve writes only its own cell: the spare
// cells behind it are not filled again at each insertion.
TEST_F(XarrayTest, AnAppendIntoTheReserveLeavesTheOtherSpareCells)
{
    kq_sys_setdebugmode(1);
    for (int type = 0; type <= 1; type++) {
        kq_txarray *xa = maketype(type, 4);
        filled(xa, std::vector<int>(600, 7));
        // Two insertions follow, so at least three spare cells are needed for the last one to stay
        // outside of both.
        ASSERT_GE(xa->capacity - xa->nbcell, 3);
        // The marker replaces the fill in the last spare cell. If an insertion filled the reserve
        // again, the marker would be gone.
        int *last = static_cast<int *>(xa->cells) + xa->capacity - 1;
        *last = 0x1234;
        *static_cast<int *>(kq_xarray_insertcellend(xa)) = 8;
        *static_cast<int *>(kq_xarray_insertcellnz(xa, 0)) = 9;
        EXPECT_EQ(*last, 0x1234) << "type " << type;
        EXPECT_EQ(kq_xarray_getcellint(xa, 0, 0), 9);
        // The insertion at the front has shifted everything by one, so the 8 appended at index 600
        // is now at 601.
        EXPECT_EQ(kq_xarray_getcellint(xa, 601, 0), 8);
        kq_xarray_free(xa);
    }
}

// A reserve makes the room at once: appends up to it keep the block where
// it is, the cells keep their values and every spare cell reads the fill
// in debug mode. A free list and a smaller reserve change nothing.
TEST_F(XarrayTest, AReserveTakesItsAppendsWithoutAMove)
{
    kq_sys_setdebugmode(1);
    for (int type = 0; type <= 3; type++) {
        SCOPED_TRACE("type " + std::to_string(type));
        kq_txarray *xa = maketype(type, 4);
        for (int v : {11, 22, 33})
            *static_cast<int *>(kq_xarray_insertcellend(xa)) = v;
        const int capacity = xa->capacity;
        // Three cells are already held, so a reserve for two is met as it stands and counts as
        // success.
        EXPECT_EQ(kq_xarray_reserve(xa, 2), 0);
        EXPECT_EQ(xa->capacity, capacity);
        // The argument is the total number of cells and not an addition to the three held: the
        // capacity becomes 1000, not 1003.
        EXPECT_EQ(kq_xarray_reserve(xa, 1000), 0);
        EXPECT_EQ(kq_xarray_getnbcell(xa), 3);
        EXPECT_EQ(firstints(xa), (std::vector<int>{11, 22, 33}));
        // Free lists accept the call and report success, but it has no effect on their capacity.
        if (type >= 2) {
            EXPECT_EQ(xa->capacity, capacity);
            kq_xarray_free(xa);
            continue;
        }
        ASSERT_EQ(xa->capacity, 1000);
        const auto *bytes = static_cast<const uint8_t *>(xa->cells);
        for (int b = 3 * 4; b < 1000 * 4; b++)
            ASSERT_EQ(bytes[b], 0x88) << "byte " << b;
        // The 997 appends that follow fill the reserve to its last cell, and the block must still
        // be at this address afterwards.
        const void *block = xa->cells;
        for (int i = 3; i < 1000; i++)
            *static_cast<int *>(kq_xarray_insertcellend(xa)) = i;
        EXPECT_EQ(xa->cells, block);
        EXPECT_EQ(kq_xarray_getcellint(xa, 999, 0), 999);
        EXPECT_EQ(kq_xarray_getcellint(xa, 2, 0), 33);
        kq_xarray_free(xa);
    }
    EXPECT_EQ(kq_xarray_reserve(nullptr, 10), 0);
}

// Counts whose cells no heap block can hold, or negative ones: every
// operation that takes a count refuses them and leaves the container, its
// cells and the heap as they were (no wrapped size, no partial growth).
TEST_F(XarrayTest, HugeAndNegativeCountsAreRefusedOnEveryType)
{
    // The values are picked to wrap in 32 bits: 0x20000001 cells of 8 bytes are 0x100000008 bytes,
    // which would be cut down to 8, and 0x10000001 cells of 16 bytes would be cut down to 16.
    const int counts[] = {0x20000001, 0x7fffffff, 0x10000001, -1, INT32_MIN};
    const int cellsizes[] = {8, 16, 36, 1024};
    kq_sys_setdebugmode(1);
    for (int type = 0; type <= 3; type++) {
        for (int cellsize : cellsizes) {
            kq_txarray *xa = maketype(type, cellsize);
            ASSERT_NE(xa, nullptr);
            for (int v : {11, 22, 33})
                *static_cast<int *>(kq_xarray_insertcellend(xa)) = v;
            // Taken after the three cells are in, so any block left behind by a refused call shows
            // as a difference.
            const int blocks = kq_lowmem_getnbusedblock();
            for (int n : counts) {
                SCOPED_TRACE("type " + std::to_string(type) + " size " + std::to_string(cellsize) + " count " +
                             std::to_string(n));
                // The positions cover an append at 3, an inner insertion at 1 and the front at 0,
                // since each may compute the new size on its own path.
                EXPECT_EQ(kq_xarray_insertblock(xa, 3, n), nullptr);
                EXPECT_EQ(kq_xarray_insertblocknz(xa, 3, n), nullptr);
                EXPECT_EQ(kq_xarray_insertblock(xa, 1, n), nullptr);
                EXPECT_EQ(kq_xarray_insertblocknz(xa, 0, n), nullptr);
                // These three calls give no result to test; the comparison of contents and heap at
                // the end of the loop body covers them.
                kq_xarray_setnbcell(xa, n);
                kq_xarray_setnbcellnz(xa, n);
                kq_xarray_setnbcellwritten(xa, n);
                EXPECT_EQ(kq_xarray_dynamicgetcell(xa, n, 0), nullptr);
                // Index INT32_MAX would need INT32_MAX + 1 cells, a count that no longer fits in
                // an int.
                EXPECT_EQ(kq_xarray_dynamicgetcell(xa, INT32_MAX, 0), nullptr);
                kq_xarray_deleteblock(xa, 1, n);
                // Only an array asked for more than its three cells has anything to refuse. A
                // negative count is below what it holds and so counts as met, and a free list
                // returns 0 for any count.
                EXPECT_EQ(kq_xarray_reserve(xa, n), type <= 1 && n > 3 ? -1 : 0);
                EXPECT_EQ(firstints(xa), (std::vector<int>{11, 22, 33}));
                EXPECT_EQ(kq_lowmem_getnbusedblock(), blocks);
                EXPECT_EQ(kq_lowmem_checkall(), 0);
            }
            kq_xarray_free(xa);
        }
    }
}

// A count whose cells the caller writes: an empty array takes exactly
// those cells, and keeps growing as any array after; a container with cells,
// or a free list, takes the count as kq_xarray_setnbcellnz does.
TEST_F(XarrayTest, WrittenCountOfAnEmptyArrayTakesExactlyItsCells)
{
    kq_sys_setdebugmode(1);
    for (int type = 0; type <= 3; type++) {
        SCOPED_TRACE(type);
        kq_txarray *empty = maketype(type, 4);
        kq_xarray_setnbcellwritten(empty, 40);
        ASSERT_EQ(kq_xarray_getnbcell(empty), 40);
        if (type <= 1) {
            EXPECT_EQ(empty->capacity, 40);
        }
        // Every one of the 40 cells is written before it is read, since the call leaves their
        // contents to the caller.
        for (int i = 0; i < 40; i++)
            kq_xarray_setcellint(empty, i, 0, i * 3);
        *static_cast<int *>(kq_xarray_insertcellend(empty)) = 7;
        std::vector<int> expected;
        for (int i = 0; i < 40; i++)
            expected.push_back(i * 3);
        expected.push_back(7);
        EXPECT_EQ(firstints(empty), expected);
        kq_xarray_free(empty);

        kq_txarray *held = filled(maketype(type, 4), {5, 6});
        // The third cell is never read, because its contents are up to the caller; only the old
        // cells are checked.
        kq_xarray_setnbcellwritten(held, 3);
        ASSERT_EQ(kq_xarray_getnbcell(held), 3);
        EXPECT_EQ(kq_xarray_getcellint(held, 1, 0), 6);
        kq_xarray_setnbcellwritten(held, 1);
        EXPECT_EQ(firstints(held), (std::vector<int>{5}));
        kq_xarray_free(held);
        EXPECT_EQ(kq_lowmem_checkall(), 0);
    }
    kq_xarray_setnbcellwritten(nullptr, 4);
}

// A cell size whose block of cells no heap block holds, or that rounding to
// a multiple of 4 would overflow, gives no free list: its first insertion
// would otherwise carve cells out of a wrapped, far too small block.
TEST_F(XarrayTest, FreeListOfCellsNoBlockHoldsIsRefused)
{
    // 0x7fffffff and 0x7ffffffd would overflow when rounded up to a multiple of 4. 0x8000001
    // rounds to 0x8000004, and 32 such cells are 0x100000080 bytes, which would wrap to 128.
    const int sizes[] = {0x20000001, 0x7fffffff, 0x7ffffffd, 0x7ffffffc, 0x8000001, INT32_MIN};
    for (int size : sizes) {
        SCOPED_TRACE(size);
        EXPECT_EQ(kq_xarray_newfreelist(size), nullptr);
        EXPECT_EQ(kq_xarray_newdynamicfreelist(size), nullptr);
    }
    // 32 cells of 64 MiB are more than a block, 16 of them are not.
    EXPECT_EQ(kq_xarray_newfreelist(0x4000000), nullptr);
    kq_txarray *d = kq_xarray_newdynamicfreelist(0x4000000);
    EXPECT_NE(d, nullptr);
    kq_xarray_free(d);
    // Neither the refused lists nor the one just freed may leave a block on the heap.
    EXPECT_EQ(liveblocks(), 0);
    // 32 cells of 1 MiB, or 16 of 8 MiB, fit a block.
    kq_txarray *a = kq_xarray_newfreelist(1 << 20);
    kq_txarray *b = kq_xarray_newdynamicfreelist(8 << 20);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(kq_xarray_getsize(a), 1 << 20);
    void *cell = kq_xarray_insertcellend(a);
    ASSERT_NE(cell, nullptr);
    // Writing the last byte shows that the cell really has its full size.
    static_cast<char *>(cell)[(1 << 20) - 1] = 7;
    EXPECT_EQ(kq_xarray_getcelluint8(a, 0, (1 << 20) - 1), 7);
    kq_xarray_free(a);
    kq_xarray_free(b);
    // Arrays of such cells exist; only a count that no block holds fails.
    kq_txarray *c = kq_xarray_newarray(0x7fffffff);
    ASSERT_NE(c, nullptr);
    // Even one cell of this size is more than a block holds, so the single append below fails just
    // like the four cells here.
    EXPECT_EQ(kq_xarray_insertblock(c, 0, 4), nullptr);
    EXPECT_EQ(kq_xarray_insertcellend(c), nullptr);
    EXPECT_EQ(kq_xarray_getnbcell(c), 0);
    kq_xarray_free(c);
}

// What one block can hold still goes in whole.
TEST_F(XarrayTest, BigButPossibleCountsStillWork)
{
    constexpr int n = 1 << 20;
    for (int type = 0; type <= 3; type++) {
        SCOPED_TRACE(type);
        const int cellsize = type < 2 ? 16 : 4;
        // An array gets 1048576 cells of 16 bytes in one block; a free list gets 65536 cells,
        // spread over many blocks.
        const int many = type < 2 ? n : n / 16;
        kq_txarray *xa = maketype(type, cellsize);
        filled(xa, {5, 6});
        ASSERT_NE(kq_xarray_insertblock(xa, 1, many), nullptr);
        EXPECT_EQ(kq_xarray_getnbcell(xa), many + 2);
        EXPECT_EQ(kq_xarray_getcellint(xa, 0, 0), 5);
        // The new cells take indexes 1 to many, so this is the last of them and must be cleared.
        // The 6 that stood at index 1 has moved to many + 1.
        EXPECT_EQ(kq_xarray_getcellint(xa, many, 0), 0);
        EXPECT_EQ(kq_xarray_getcellint(xa, many + 1, 0), 6);
        kq_xarray_setnbcell(xa, 1);
        EXPECT_EQ(ints(xa), (std::vector<int>{5}));
        kq_xarray_free(xa);
    }
    // The largest size is accepted and one byte more gives -1. The product is formed in 64 bits:
    // 0x20000001 cells of 8 bytes are refused instead of wrapping to 8, while the same number of
    // single bytes passes.
    EXPECT_EQ(kq_mem_getcellbytes(kq_mem_sizemax, 1), static_cast<int64_t>(kq_mem_sizemax));
    EXPECT_EQ(kq_mem_getcellbytes(static_cast<int64_t>(kq_mem_sizemax) + 1, 1), -1);
    EXPECT_EQ(kq_mem_getcellbytes(0x20000001, 8), -1);
    EXPECT_EQ(kq_mem_getcellbytes(0x20000001, 1), 0x20000001);
    EXPECT_EQ(kq_mem_getcellbytes(-1, 8), -1);
    EXPECT_EQ(kq_mem_getcellbytes(8, -1), -1);
}
