/*
 * Checks a growable array kept as a bare pair of an int count and an untyped block pointer, with
 * the cell size passed again on each call. Calls that may move the block take the pointer's
 * address, while reading, sorting and searching take it by value. The fixture owns one such pair,
 * which the tests fill, change and read back as ints. Several tests pass counts, positions or
 * sizes that must be refused, then check that the pair and its contents are as before.
 */
#include <gtest/gtest.h>

#include "kq_testfixtures.h"

#include <cstring>
#include <vector>

#include "kq_array.h"
#include "kq_lowmem.h"
#include "kq_sys.h"

namespace {

class ArrayTest : public kq_heaptest {
protected:
    void TearDown() override
    {
        // The pair is released before the base class finishes, so a block still held by a test is
        // gone by then.
        kq_array_free(&count, &cells);
        kq_heaptest::TearDown();
    }
    // Reads the block as count ints, so it only fits while the cells are 4 bytes wide. An empty
    // pair gives an empty vector.
    std::vector<int> values() const
    {
        return std::vector<int>(static_cast<int *>(cells), static_cast<int *>(cells) + count);
    }
    void fill(const std::vector<int> &v)
    {
        // Freeing first brings the count back to 0, so the appended values are the whole content
        // and not a tail after older cells.
        kq_array_free(&count, &cells);
        for (int x : v)
            *static_cast<int *>(kq_array_insertcellend(&count, &cells, 4)) = x;
    }
    int count = 0;
    void *cells = nullptr;
};

// Answers only 1 or 0, so equal and smaller look the same to the sort. It reads just the first int
// of a cell, which keeps the position stored behind the key out of the ordering.
int greater(const void *a, const void *b, void *)
{
    return static_cast<const int *>(a)[0] > static_cast<const int *>(b)[0] ? 1 : 0;
}

// Raised by each searchint call; a test that counts comparisons must set it to 0 first.
int calls = 0;
int searchint(const void *cell, const void *key, void *)
{
    calls++;
    // The cell comes first and the key second, so a positive result means the cell lies past the
    // key. Comparing instead of subtracting cannot overflow.
    int c = *static_cast<const int *>(cell), k = *static_cast<const int *>(key);
    return c > k ? 1 : (c < k ? -1 : 0);
}

} // namespace

TEST_F(ArrayTest, NoReserveAndExactBlocks)
{
    void *first = kq_array_insertcellend(&count, &cells, 4);
    EXPECT_EQ(first, cells);
    EXPECT_EQ(count, 1);
    fill({1, 2, 3, 4});
    // Cells 3 and 4 are asked for but only 3 exists. The deletion is refused as a whole, not cut
    // down to the one cell that is there.
    kq_array_deleteblock(&count, &cells, 4, 3, 2);
    EXPECT_EQ(values(), (std::vector<int>{1, 2, 3, 4}));
    kq_array_setnbcell(&count, &cells, 4, 10);
    EXPECT_EQ(values(), (std::vector<int>{1, 2, 3, 4, 0, 0, 0, 0, 0, 0}));
    kq_array_setnbcell(&count, &cells, 4, 2);
    EXPECT_EQ(values(), (std::vector<int>{1, 2}));
    kq_array_insertblock(&count, &cells, 4, 1, 2);
    EXPECT_EQ(values(), (std::vector<int>{1, 0, 0, 2}));
    int more[] = {7, 8};
    // Position 4 equals the count, so this appends and gives {1, 0, 0, 2, 7, 8}; dropping the
    // first cell then leaves five.
    kq_array_insertarray(&count, &cells, 4, 4, 2, more);
    kq_array_deletecellfirst(&count, &cells, 4);
    EXPECT_EQ(values(), (std::vector<int>{0, 0, 2, 7, 8}));
    kq_array_deleteblock(&count, &cells, 4, 0, 5);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(cells, nullptr);
    // Asking for index 3 of the emptied array grows it to four cells, where kq_array_getcell would
    // answer null.
    EXPECT_NE(kq_array_dynamicgetcell(&count, &cells, 4, 3, 0), nullptr);
    EXPECT_EQ(count, 4);
}

TEST_F(ArrayTest, CellAccessAndIndexes)
{
    fill({5, 6, 7, 8});
    EXPECT_EQ(kq_array_getcell(count, cells, 4, 4, 0), nullptr);
    EXPECT_EQ(kq_array_getcell(count, cells, 4, -1, 0), nullptr);
    // The last cell starts at byte 12, and offset 2 inside it gives 14. The index lookup below
    // undoes this: 14 / 4 is 3.
    EXPECT_EQ(kq_array_getcellend(count, cells, 4, 2), static_cast<char *>(cells) + 14);
    EXPECT_EQ(kq_array_getcellindex(count, cells, 4, static_cast<char *>(cells) + 14), 3);
    // One byte before the block needs its own check, since -1 / 4 rounds to 0 in C++ and would
    // pass for the first cell.
    EXPECT_EQ(kq_array_getcellindex(count, cells, 4, static_cast<char *>(cells) - 1), -1);
    EXPECT_EQ(kq_array_getcellindex(count, cells, 4, static_cast<char *>(cells) + 16), -1);
    // Writes the upper half of cell 1 on a little-endian machine: -2 is 0xfffe, so the 6 stored
    // there becomes 0xfffe0006.
    kq_array_setcellint16(count, cells, 4, 1, 2, -2);
    EXPECT_EQ(kq_array_getcellint16(count, cells, 4, 1, 2), -2);
    EXPECT_EQ(kq_array_getcelluint16(count, cells, 4, 1, 2), 65534);
    // Index 4 is one past the end: the write is dropped and the read answers 0.
    kq_array_setcellint(count, cells, 4, 4, 0, 1);
    EXPECT_EQ(kq_array_getcellint(count, cells, 4, 4, 0), 0);
    EXPECT_EQ(values(), (std::vector<int>{5, static_cast<int>(0xfffe0006u), 7, 8}));
}

TEST_F(ArrayTest, SortIsStableInsertion)
{
    struct sortcase {
        std::vector<int> keys, sorted;
    } cases[] = {{{3, 1, 2, 1}, {1, 1, 2, 3}},
                 {{}, {}},
                 {{4}, {4}},
                 {{5, 4, 3, 2, 1}, {1, 2, 3, 4, 5}},
                 {{1, 2, 2, 1, 0}, {0, 1, 1, 2, 2}}};
    for (const sortcase &c : cases) {
        // Each cell is key and original position, so stability shows.
        std::vector<int> pairs;
        for (size_t i = 0; i < c.keys.size(); i++)
            pairs.insert(pairs.end(), {c.keys[i], static_cast<int>(i)});
        // Room for exactly one 8-byte cell, which the sort gets as its working space.
        int scratch[2];
        kq_array_sort(static_cast<int>(c.keys.size()), pairs.data(), 8, greater, scratch, nullptr);
        for (size_t i = 0; i < c.keys.size(); i++) {
            EXPECT_EQ(pairs[2 * i], c.sorted[i]);
            // For equal neighbours the original positions must still rise. Keys {3, 1, 2, 1} give
            // (1,1), (1,3), (2,2), (3,0), so 1 is compared with 3.
            if (i > 0 && pairs[2 * i] == pairs[2 * i - 2]) {
                EXPECT_LT(pairs[2 * i - 1], pairs[2 * i + 1]);
            }
        }
        // The input is already in order here, so this checks that the second sort keeps it so.
        kq_array_bubblesort(static_cast<int>(c.keys.size()), pairs.data(), 8, greater, scratch, nullptr);
        for (size_t i = 0; i < c.keys.size(); i++)
            EXPECT_EQ(pairs[2 * i], c.sorted[i]);
    }
}

TEST_F(ArrayTest, SortedSearchFindsEveryKeyAndNoOther)
{
    for (int n = 0; n <= 40; n++) {
        std::vector<int> keys;
        for (int i = 0; i < n; i++)
            keys.push_back(10 * i);
        // Steps of 5 hit each stored key, each gap and both outsides. With n = 3 the keys are 0,
        // 10 and 20, and the probes run from -5 to 35; 30 is a multiple of 10 but must miss.
        for (int key = -5; key <= 10 * n + 5; key += 5) {
            void *found = kq_array_sortedsearch(n, keys.data(), 4, &key, searchint, nullptr);
            if (key >= 0 && key % 10 == 0 && key < 10 * n) {
                ASSERT_EQ(found, &keys[key / 10]) << n << " " << key;
            } else {
                ASSERT_EQ(found, nullptr) << n << " " << key;
            }
        }
    }
    int one = 3, key = 3;
    calls = 0;
    EXPECT_EQ(kq_array_sortedsearch(1, &one, 4, &key, searchint, nullptr), &one);
    EXPECT_EQ(calls, 1);
    // Among equal cells the probe takes the first it meets: the middle one.
    int same[] = {1, 1, 1, 1, 1};
    key = 1;
    EXPECT_EQ(kq_array_sortedsearch(5, same, 4, &key, searchint, nullptr), &same[2]);
}

TEST_F(ArrayTest, BadInputChangesNothing)
{
    fill({1, 2, 3});
    void *block = cells;
    // Position 3 would append to three cells; 4 would leave a hole, so it is refused.
    EXPECT_EQ(kq_array_insertblock(&count, &cells, 4, 4, 1), nullptr);
    EXPECT_EQ(kq_array_insertblock(&count, &cells, 4, -1, 1), nullptr);
    EXPECT_EQ(kq_array_insertblock(&count, &cells, 0, 0, 1), nullptr);
    EXPECT_EQ(kq_array_insertblock(&count, &cells, 4, 0, 0), nullptr);
    EXPECT_EQ(kq_array_insertarray(&count, &cells, 4, 0, 1, nullptr), nullptr);
    // A source inside the array's own block is refused.
    EXPECT_EQ(kq_array_insertarray(&count, &cells, 4, 0, 2, static_cast<char *>(cells) + 4), nullptr);
    kq_array_deleteblock(&count, &cells, 4, 2, 2);
    kq_array_deleteblock(&count, &cells, 4, -1, 1);
    kq_array_deleteblock(&count, &cells, -4, 0, 1);
    // The same address as before shows that none of the refused calls moved the block.
    EXPECT_EQ(cells, block);
    EXPECT_EQ(values(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(kq_array_insertcell(nullptr, &cells, 4, 0), nullptr);
    EXPECT_EQ(kq_array_insertcell(&count, nullptr, 4, 0), nullptr);
    EXPECT_EQ(kq_array_getcell(3, nullptr, 4, 0, 0), nullptr);
    EXPECT_EQ(kq_array_getcellindex(3, cells, 4, nullptr), -1);
    // The count says 3 but there is neither an array nor a scratch cell, so the call must return
    // without touching either.
    kq_array_sort(3, nullptr, 4, greater, nullptr, nullptr);

    int n = 7;
    // The pair starts with a stack address as its pointer, so create must overwrite it and not
    // free it, even when cell size 0 makes it fail.
    void *p = &n;
    kq_array_create(&n, &p, 0, 5);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(p, nullptr);
    kq_array_copy(&n, &p, 4, 3, nullptr);
    EXPECT_EQ(n, 0);
    kq_array_free(&n, &p);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(p, nullptr);
}

TEST_F(ArrayTest, CreateCopyAquire)
{
    kq_array_create(&count, &cells, 4, 3);
    EXPECT_EQ(values(), (std::vector<int>{0, 0, 0}));
    kq_array_free(&count, &cells);
    int source[] = {4, 5};
    kq_array_copy(&count, &cells, 4, 2, source);
    EXPECT_EQ(values(), (std::vector<int>{4, 5}));
    // The count goes in by value, so the caller has to set it after the block has grown to five
    // cells. Only then may the new cells be read.
    void *p = kq_array_aquire(5, &cells, 4);
    EXPECT_EQ(p, cells);
    count = 5;
    EXPECT_EQ(values()[1], 5);
}

// Counts and cell sizes whose product no heap block holds, and negative
// ones, leave the pair and the heap as they were.
TEST_F(ArrayTest, HugeAndNegativeCountsAreRefused)
{
    // The first count is picked to wrap: 0x20000001 * 8 is 0x100000008, which leaves 8 in 32 bits
    // and would pass for a single cell.
    const int counts[] = {0x20000001, 0x7fffffff, -1, INT32_MIN};
    const int cellsizes[] = {8, 16, 1024};
    for (int cellsize : cellsizes) {
        kq_array_free(&count, &cells);
        kq_array_insertblock(&count, &cells, cellsize, 0, 3);
        for (int i = 0; i < 3; i++)
            kq_array_setcellint(count, cells, cellsize, i, 0, 11 * (i + 1));
        // Taken once the three cells exist, so a leaked or lost block shows as a difference.
        const int blocks = kq_lowmem_getnbusedblock();
        for (int n : counts) {
            SCOPED_TRACE("size " + std::to_string(cellsize) + " count " + std::to_string(n));
            void *before = cells;
            EXPECT_EQ(kq_array_insertblock(&count, &cells, cellsize, 3, n), nullptr);
            EXPECT_EQ(kq_array_insertblocknz(&count, &cells, cellsize, 1, n), nullptr);
            // The source is a single int, which is enough only because the call must be refused
            // before it reads n cells.
            EXPECT_EQ(kq_array_insertarray(&count, &cells, cellsize, 0, n, &blocks), nullptr);
            kq_array_setnbcell(&count, &cells, cellsize, n);
            kq_array_setnbcellnz(&count, &cells, cellsize, n);
            EXPECT_EQ(kq_array_dynamicgetcell(&count, &cells, cellsize, n, 0), nullptr);
            // The count needed would be INT32_MAX + 1, which does not fit an int.
            EXPECT_EQ(kq_array_dynamicgetcell(&count, &cells, cellsize, INT32_MAX, 0), nullptr);
            kq_array_deleteblock(&count, &cells, cellsize, 1, n);
            EXPECT_EQ(count, 3);
            EXPECT_EQ(cells, before);
            for (int i = 0; i < 3; i++)
                EXPECT_EQ(kq_array_getcellint(count, cells, cellsize, i, 0), 11 * (i + 1));
            EXPECT_EQ(kq_lowmem_getnbusedblock(), blocks);

            int n2 = 5;
            void *p = &n2;
            kq_array_create(&n2, &p, cellsize, n);
            EXPECT_EQ(n2, 0);
            EXPECT_EQ(p, nullptr);
            kq_array_copy(&n2, &p, cellsize, n, cells);
            EXPECT_EQ(n2, 0);
            EXPECT_EQ(p, nullptr);
            // A second pointer to the fixture's block: the refused call must not free it, as the
            // fixture still owns it.
            p = cells;
            EXPECT_EQ(kq_array_aquire(n, &p, cellsize), nullptr);
            EXPECT_EQ(kq_lowmem_getnbusedblock(), blocks);
        }
    }
}

// A count that comes without a block (a script's variables, say) is no
// array: nothing is moved through the null pointer.
TEST_F(ArrayTest, CountWithoutBlockIsNotAnArray)
{
    for (int n : {1, 16, 1000, 0x7fffffff}) {
        SCOPED_TRACE(n);
        int c = n;
        void *p = nullptr;
        kq_array_deleteblock(&c, &p, 8, 0, 1);
        kq_array_deletecell(&c, &p, 8, 0);
        kq_array_deletecellend(&c, &p, 8);
        kq_array_setnbcell(&c, &p, 8, 0);
        // Null with count 0 is a valid empty array and accepts an insertion; null with any other
        // count is not, so even insertion is refused.
        EXPECT_EQ(kq_array_insertblock(&c, &p, 8, 0, 1), nullptr);
        EXPECT_EQ(kq_array_insertcellend(&c, &p, 8), nullptr);
        EXPECT_EQ(kq_array_dynamicgetcell(&c, &p, 8, 0, 0), nullptr);
        EXPECT_EQ(c, n);
        EXPECT_EQ(p, nullptr);
        EXPECT_EQ(liveblocks(), 0);
    }
}

// A real block under a count and cell size whose product no block holds
// (a script's words): the deletion used to multiply them in an int, and
// the resize to the wrapped size lost the block.
TEST_F(ArrayTest, CountBeyondAnyBlockIsNotResized)
{
    // In 32 bits the first product wraps to 1, the third to 8 and the last to 0. The second fits
    // an int, yet is still refused.
    const struct {
        int count, cellsize;
    } cases[] = {{0x7fffffff, 0x7fffffff}, {0x7fffffff, 1}, {0x20000001, 8}, {0x10000000, 16}};
    fill({1, 2, 3});
    void *block = cells;
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + " x " + std::to_string(c.cellsize));
        int n = c.count;
        // Count and pointer are copies, so the fixture's pair stays right for the final check, but
        // the block behind them is the real one.
        void *p = cells;
        kq_array_deletecellend(&n, &p, c.cellsize);
        kq_array_deletecell(&n, &p, c.cellsize, 0);
        kq_array_deleteblock(&n, &p, c.cellsize, 1, 2);
        kq_array_setnbcell(&n, &p, c.cellsize, 1);
        EXPECT_EQ(kq_array_dynamicgetcell(&n, &p, c.cellsize, INT32_MAX, 0), nullptr);
        EXPECT_EQ(kq_array_insertcellend(&n, &p, c.cellsize), nullptr);
        EXPECT_EQ(n, c.count);
        EXPECT_EQ(p, block);
    }
    EXPECT_EQ(values(), (std::vector<int>{1, 2, 3}));
}
