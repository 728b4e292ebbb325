/*
 * Checks a fixed-size cell pool through its public calls: cells are handed out, given back, reset
 * and counted, and the results are compared with addresses computed from the pool's data pointer.
 * The pool keeps its free cells as a stack, so the order of calls decides which address comes
 * next, and the expectations depend on that order. Misuse is observed by hooking the fatal exit
 * and recording error messages in a list that outlives a single test. The later tests cover sizes
 * at the edges of int and calls on a null pool.
 */
#include <gtest/gtest.h>

#include "kq_testfixtures.h"

#include <string>
#include <vector>

#include "kq_lowmem.h"
#include "kq_memarray.h"
#include "kq_testhooks.h"

namespace {

class MemarrayTest : public kq_heaptest {};

std::vector<std::string> errors;
// Stands in for the error callback so a test can read the messages afterwards. The list is global,
// so a test that installs this clears the list first.
void recorderror(const char *message, kq_tlowmemblock *)
{
    // Building a std::string from a null pointer is undefined, so a null message is stored as an
    // empty string.
    errors.emplace_back(message != nullptr ? message : "");
}

TEST_F(MemarrayTest, CellsComeFromTheTopAndReturnLastInFirstOut)
{
    // Three cells of 16 bytes sit at offsets 0, 16 and 32. The highest is on top of the free
    // stack, so allocations give 32, 16, 0 and then null.
    kq_tmemarray *pool = kq_memarray_new(16, 3);
    uint8_t *data = pool->data;
    EXPECT_EQ(kq_memarray_alloc(pool), data + 32);
    EXPECT_EQ(kq_memarray_alloc(pool), data + 16);
    EXPECT_EQ(kq_memarray_alloc(pool), data);
    EXPECT_EQ(kq_memarray_alloc(pool), nullptr);
    EXPECT_EQ(kq_memarray_getnbusedcell(pool), 3);
    // The middle cell goes back while the other two stay in use, so it is the only free one and
    // must be the next handed out.
    kq_memarray_dealloc(pool, data + 16);
    EXPECT_EQ(kq_memarray_getnbfreecell(pool), 1);
    EXPECT_EQ(kq_memarray_alloc(pool), data + 16);
    kq_memarray_free(pool);
}

TEST_F(MemarrayTest, ReinitFreesEveryCellInStackOrder)
{
    kq_tmemarray *pool = kq_memarray_new(8, 4);
    kq_memarray_alloc(pool);
    kq_memarray_alloc(pool);
    kq_memarray_reinit(pool);
    EXPECT_EQ(kq_memarray_getnbusedcell(pool), 0);
    EXPECT_EQ(kq_memarray_getnbcell(pool), 4);
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(kq_memarray_getcell(pool, i), pool->data + 8 * i);
    // Valid indexes run from 0 to 3 for four cells; the count itself and negative values give
    // null.
    EXPECT_EQ(kq_memarray_getcell(pool, 4), nullptr);
    EXPECT_EQ(kq_memarray_getcell(pool, -1), nullptr);
    kq_memarray_free(pool);
}

TEST_F(MemarrayTest, ClearAllocZeroesTheCell)
{
    kq_tmemarray *pool = kq_memarray_new(8, 1);
    auto *cell = static_cast<uint8_t *>(kq_memarray_alloc(pool));
    // Dirties the cell before giving it back. With a single cell in the pool, the next allocation
    // must return this same memory, so a zero there proves it was cleared.
    cell[3] = 7;
    kq_memarray_dealloc(pool, cell);
    cell = static_cast<uint8_t *>(kq_memarray_clearalloc(pool));
    EXPECT_EQ(cell[3], 0);
    kq_memarray_free(pool);
}

TEST_F(MemarrayTest, OneCellTooManyIsFatalAndLeavesTheStack)
{
    kq_ttestcapture cap;
    // With the hooks in place a fatal error is counted in cap.exits and control returns here, so
    // the pool can still be inspected.
    kq_testhooks hooks(cap);
    errors.clear();
    kq_lowmem_setcrccallback(recorderror);
    kq_tmemarray *pool = kq_memarray_new(4, 2);
    // Both cells of the new pool are already free, so this would push a third entry on a stack
    // with room for two. The free count must still be 2 afterwards.
    kq_memarray_dealloc(pool, pool->data);
    // Removed before the first ASSERT, which would leave the test at once on failure and keep the
    // callback installed.
    kq_lowmem_setcrccallback(nullptr);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "Error found in kq_memarray_dealloc().");
    EXPECT_EQ(cap.exits, 1);
    EXPECT_EQ(kq_memarray_getnbfreecell(pool), 2);
    kq_memarray_free(pool);
}

TEST_F(MemarrayTest, ParentPair)
{
    EXPECT_EQ(kq_memarray_getparentclass(nullptr), nullptr);
    // A null pool is accepted and ignored. The fixture's own address serves below as a
    // recognisable owner.
    kq_memarray_setparentclass(nullptr, this, nullptr);
    kq_tmemarray *pool = kq_memarray_new(4, 1);
    kq_memarray_setparentclass(pool, this, nullptr);
    EXPECT_EQ(kq_memarray_getparentclass(pool), this);
    kq_memarray_free(pool);
}

} // namespace

// A pool whose cells or free stack no heap block holds is refused: the
// sizes were 32-bit products that wrapped into a tiny stack, which filling
// it then overran.
TEST_F(MemarrayTest, CountsNoBlockHoldsGiveNoPool)
{
    // Several products wrap in 32 bits: 8 x 0x20000001 is 0x100000008, which wraps to 8. Others,
    // such as 4 x 0x10000000, fit in an int, so checking only the cell product for wrapping would
    // not refuse them.
    const struct {
        int cellsize, count;
    } cases[] = {{8, 0x20000001}, {16, 0x20000001}, {1, 0x7fffffff}, {0x7fffffff, 0x7fffffff},
                 {0x20000001, 8}, {0x20000001, 0x20000001}, {52, 0x7fffffff}, {4, 0x10000000}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.cellsize) + " x " + std::to_string(c.count));
        EXPECT_EQ(kq_memarray_new(c.cellsize, c.count), nullptr);
        // A refusal must also give back whatever was allocated on the way to it.
        EXPECT_EQ(liveblocks(), 0);
    }
    // Negative sizes still make an empty pool, and a big possible one works.
    kq_tmemarray *empty = kq_memarray_new(-1, -1);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(kq_memarray_getnbcell(empty), 0);
    EXPECT_EQ(kq_memarray_alloc(empty), nullptr);
    kq_memarray_free(empty);
    kq_tmemarray *big = kq_memarray_new(16, 1 << 20);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(kq_memarray_getnbfreecell(big), 1 << 20);
    // The top cell starts at 16 x 1048575 = 16777200 bytes, so the address arithmetic is checked
    // at the far end of the block.
    EXPECT_EQ(kq_memarray_alloc(big), static_cast<uint8_t *>(big->data) + 16 * ((1 << 20) - 1));
    kq_memarray_free(big);
    EXPECT_EQ(liveblocks(), 0);
}

// What a refused pool leaves its caller reads as an exhausted pool.
TEST_F(MemarrayTest, NullPoolIsExhausted)
{
    EXPECT_EQ(kq_memarray_alloc(nullptr), nullptr);
    EXPECT_EQ(kq_memarray_clearalloc(nullptr), nullptr);
    EXPECT_EQ(kq_memarray_getcell(nullptr, 0), nullptr);
    EXPECT_EQ(kq_memarray_getnbcell(nullptr), 0);
    EXPECT_EQ(kq_memarray_getnbusedcell(nullptr), 0);
    EXPECT_EQ(kq_memarray_getnbfreecell(nullptr), 0);
    int cell = 0;
    kq_memarray_dealloc(nullptr, &cell);
    kq_memarray_reinit(nullptr);
    kq_memarray_free(nullptr);
}
